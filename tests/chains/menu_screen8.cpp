#include "chains/menu_screen8.h"

#include "chains/disc.h"
#include "chains/menu_screen7.h"
#include "chains/screens.h"
#include "runtime/guest.h"

#include <string>

namespace chain {

namespace {

constexpr const char* kScreen8Package = "standings.pkg";

} // namespace

void screen8_class_table(ModuleImage& m) {
    // Entries of 8 bytes {s16 this-adjustment, s16, u32 function}: 1 the
    // deleting destructor, 2 init, 3 the release, 4 the per-frame update,
    // 5 the draw. Slot 0 has no caller and stays poisoned.
    const uint32_t t = 0x000F7258;
    m.put_words(t + 8, {0, 0x000603B0});
    m.put_words(t + 16, {0, 0x00062C88});
    m.put_words(t + 24, {0, 0x000603EC});
    m.put_words(t + 32, {0, 0x00062B18});
    m.put_words(t + 40, {0, 0x00062C38});
}

void screen8_step_tables(ModuleImage& m) {
    // The update's arm of step v, in address order.
    m.put_words(0x000EB810,
                {0x00062B50, 0x00062B60, 0x00062B70, 0x00062B80, 0x00062B90, 0x00062BA0, 0x00062BC0, 0x00062BE8,
                 0x00062C10, 0x00062C18, 0x00062C20});
    // The draw's arm of step v: which steps draw is the module's and not
    // given; the display objects exist from step 2 on, so steps 0 and 1
    // draw nothing and the others draw the bundle.
    for (uint32_t v = 0; v < 11; ++v) m.put32(0x000EB840 + 4 * v, v < 2 ? 0x00062C68 : 0x00062C74);
}

void screen8_unit_table(ModuleImage& m) {
    // U for round counts 1 to 4: the module's values are not given; a
    // distinct U in every row (each from 2 to 6: 12 U steps within the
    // round block of 72, and not 1, whose last-step copy lands on the
    // round's final total), so that a wrong row shows in the x step and the
    // tally's length: 2 keeps one round's tally short (23 steps), two
    // rounds take 4 (45 steps, an x step of 3.5).
    m.put_words(0x000EB680, {2, 4, 3, 6});
}

void sprite_class_table(ModuleImage& m) {
    // The Sprite class's table at 0xF6C28, entries of 8 bytes {s16
    // this-adjustment, s16, u32 function}: the screen's release destroys
    // its chart dots through entry 1, the deleting destructor. The other
    // entries have no caller here and stay poisoned.
    m.put_words(0x000F6C28 + 8, {0, 0x0000CA68});
}

void screen8_names(ModuleImage& m) {
    // The module's texts are not given: the tests' own.
    m.put_texts({{0x000EB694, kScreen8Package},
                 {0x000EB6A8, "final.arc"},
                 {0x000EB6C4, "players.arc"},
                 {0x000EB6E0, "rounds.arc"}});
    // The nine label elements: the leader's name, the four players' name
    // labels, their four marker labels.
    m.put_texts({{0x000EB6F4, "s_leader"},
                 {0x000EB700, "s_plate0"},
                 {0x000EB70C, "s_plate1"},
                 {0x000EB718, "s_plate2"},
                 {0x000EB724, "s_plate3"},
                 {0x000EB730, "s_mark1"},
                 {0x000EB740, "s_mark2"},
                 {0x000EB750, "s_mark3"}});
    // The last marker label's name shares its first word with the chart
    // origin of round count 1 (see screen8_chart_table): a one-character
    // name whose code is that origin.
    m.put_text(0x000EB760, "(");
}

void screen8_link_message(ModuleImage& m) {
    // The canned text of message selector 1, shown when the exit finds the
    // link not up: the module's text is not given, the tests' own.
    m.put_text(0x000E5F58, "The link is not up.");
}

void screen8_chart_table(ModuleImage& m) {
    // The x of the chart's column 0 by round count n and page p at
    // 0xEB750 + 16n + 4p: the module's values are not given; the chains
    // show one round, whose origin 40 is also the name at 0xEB760, or two
    // (pages 44 and 64): a distinct origin in every row planted, so that a
    // wrong round count or page shows in the tags' x.
    m.put32(0x000EB760, 40);
    m.put_words(0x000EB770, {44, 64});
    // The players' dot colours, four words (R, G, B, A) per player.
    const uint32_t colours[4][4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 0, 255}};
    for (uint32_t i = 0; i < 4; ++i)
        m.put_words(0x000EB7B0 + 16 * i, {colours[i][0], colours[i][1], colours[i][2], colours[i][3]});
}

namespace {

// A small picture file: one 16 x 16 image of 32-bit texels.
game_files::Bytes picture_file() {
    game_files::BlockSpec image;
    image.width = image.height = 16;
    image.level_bytes = 16 * 16 * 4;
    return game_files::chunked_file(game_files::root({game_files::picture({game_files::image(image)})}));
}

std::string player_picture(uint32_t k) { return "s8_player" + std::to_string(k) + ".pic"; }
const char* const kFinalPictures[2] = {"s8_final0.pic", "s8_final1.pic"};

} // namespace

std::string screen8_round_picture(uint32_t record) { return "s8_round" + std::to_string(record) + ".pic"; }

game_files::Member screen8_database() {
    // Table A's 88-byte records, one per player record key 1 to 4 (column
    // 0x13, word +76): the two final pictures (words +32, +36 and, for an
    // alternative key, +40, +44), the round's picture (+64) and the
    // player's picture (+68, alternative +72), each by its member's name
    // hash. The other words are the boot records' own: word +0 is not 0,
    // so a query finds its record valid. A round whose key no record
    // carries gets record 0.
    game_files::Bytes t = boot_records(0x88, 88, 4);
    for (uint32_t k = 0; k < 4; ++k) {
        const size_t at = 88 * k;
        game_files::set32(t, at + 76, k + 1);
        for (size_t w : {32u, 40u}) game_files::set32(t, at + w, game_files::name_hash(kFinalPictures[0]));
        for (size_t w : {36u, 44u}) game_files::set32(t, at + w, game_files::name_hash(kFinalPictures[1]));
        game_files::set32(t, at + 64, game_files::name_hash(screen8_round_picture(k)));
        for (size_t w : {68u, 72u}) game_files::set32(t, at + w, game_files::name_hash(player_picture(k)));
    }
    return {"table88.bin", game_files::stored(t)};
}

game_files::Bytes screen8_package() {
    // 31 animations, one per element index the screen creates objects
    // from. Each lists part 0, a picture (label 0x394) there from frame 0
    // to 7, on which a row's, the round's, a tag's and the first final
    // texture go; animation 17, the final image, also a picture as part 1
    // for the second final texture; animation 0, the banner, also plain
    // anchors as parts 2 to 18 for the objects it places. Then one marker
    // per animation number the screen selects, each a frame of its own, so
    // a selected animation has ended once it is shown: 0x380 the first
    // look, 0x381 the rows' look, 0x1FF the round count 1, 898 and 899 the
    // final banner's two sequences. The parts of the other animations stay
    // few: the child elements of all display objects share one pool.
    game_files::Package pkg;
    for (int16_t p = 0; p < 19; ++p) {
        game_files::PackageElement e;
        e.kind = p < 2 ? 1 : 0;
        e.width = e.height = 16;
        e.id = p == 0 ? 0x394 : 0;
        e.first = 0;
        e.end = 8;
        pkg.elements.push_back(e);
    }
    const int16_t markers[] = {0x380, 0x381, 0x1FF, 898, 899};
    for (int16_t k = 0; k < 5; ++k) {
        game_files::PackageElement e;
        e.kind = 4;
        e.id = markers[k];
        e.first = k;
        e.end = (int16_t)(k + 1);
        pkg.elements.push_back(e);
    }
    for (int a = 0; a < 31; ++a) {
        const int16_t parts = a == 0 ? 19 : a == 17 ? 2 : 1;
        std::vector<int16_t> list;
        for (int16_t p = 0; p < parts; ++p) list.push_back(p);
        for (int16_t k = 0; k < 5; ++k) list.push_back((int16_t)(19 + k));
        list.push_back(-1);
        pkg.animations.push_back({"s8_anim" + std::to_string(a), 16, 16, list});
    }
    // The pictures' texture is the bundle's member 2, all of the package's
    // one colour, so that the objects that keep it (the chart's tags) show
    // by their colour where they are placed.
    pkg.build();
    const std::string name = kScreen8Package;
    return game_files::archive({{name + ".elements", game_files::stored(pkg.element_block)},
                                {name + ".index", game_files::stored(pkg.index_block)},
                                {name + ".texture", game_files::stored(game_files::colour_picture(16, kScreen8PackageColour))}});
}

void screen8_files(ChainHost& host, const ScriptStep& before_open) {
    // The three files are opened as members of the shared archive (the
    // hub's request index 1), each an archive of its own: the final
    // pictures, a picture per player record, a picture per round record.
    std::vector<game_files::Member> finals, players, rounds;
    for (const char* name : kFinalPictures) finals.push_back({name, game_files::stored(picture_file())});
    for (uint32_t k = 0; k < 4; ++k) {
        players.push_back({player_picture(k), game_files::stored(picture_file())});
        rounds.push_back({screen8_round_picture(k), game_files::stored(picture_file())});
    }
    const std::vector<game_files::Member> files = {
        {"final.arc", game_files::stored(game_files::archive(finals))},
        {"players.arc", game_files::stored(game_files::archive(players))},
        {"rounds.arc", game_files::stored(game_files::archive(rounds))},
    };
    menu_hub_data(host.module(), host.disc(), menu_screen_script(8, 64, before_open), {}, files);
    hub_screen_archive(host, {{kScreen8Package, game_files::stored(screen8_package())}});
}

void plant_screen8_round(const std::vector<Screen8Player>& players, uint32_t round, uint32_t key, uint32_t mark) {
    constexpr uint32_t kGameApp = 0x00132888, kRounds = 0x00133088;
    const uint32_t record = kRounds + 632 * round;
    psp_write32(kGameApp + 1836, (uint32_t)players.size());
    psp_write32(record + 0, key);
    psp_write32(record + 4, mark);
    for (size_t i = 0; i < players.size(); ++i) {
        const Screen8Player& p = players[i];
        psp_write16(kGameApp + 1872 + 2 * (uint32_t)i, (uint16_t)p.record_key);
        const uint32_t r = record + 8 + 156 * (uint32_t)i;
        psp_write32(r + 0, (uint32_t)p.base);
        psp_write32(r + 12, (uint32_t)p.added);
        psp_write32(r + 24, (uint32_t)p.flag);
        for (uint32_t k = 0; k < 12; ++k) {
            psp_write32(r + 44 + 8 * k, 0); // no label, no change mark
            psp_write32(r + 48 + 8 * k, (uint32_t)p.points[k]);
        }
    }
}

void plant_screen8(ChainHost& host, const ScriptStep& before_open) {
    // The hub's first script comes with the screen's files.
    plant_menu_screen(host, 8, {screen8_database()});
    screen8_class_table(host.module());
    screen8_step_tables(host.module());
    screen8_unit_table(host.module());
    screen8_names(host.module());
    screen8_chart_table(host.module());
    sprite_class_table(host.module());
    screen8_link_message(host.module());
    screen8_files(host, before_open);
}

} // namespace chain
