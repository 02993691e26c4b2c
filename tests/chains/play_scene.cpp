#include "chains/play_scene.h"

#include "chains/menu_screen0.h"
#include "runtime/hle/atrac_files.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>

namespace chain {

namespace {

// An archive of named members followed by members named by their hashes
// alone, as the code names them.
game_files::Bytes archive_with(const std::vector<game_files::Member>& named,
                               const std::vector<std::pair<uint32_t, game_files::Bytes>>& hashed) {
    std::vector<game_files::Member> all = named;
    for (const auto& [hash, data] : hashed) all.push_back({"", game_files::stored(data)});
    game_files::Bytes b = game_files::archive(all);
    for (size_t i = 0; i < hashed.size(); ++i) game_files::set32(b, 8 + 12 * (named.size() + i), hashed[i].first);
    return b;
}

// The module's names of the play screen's packages and pictures, by their
// addresses: the layer-37 package, the renderer's twelve packages and the
// linked play's two, the renderer's texture, the key guide's icons, the
// layer-5 package, flow A's layer-4 package, the first picture package,
// rows 17 and 0 of the four theme name tables (the parameter row of the
// linked plays, and of the third flow's plays, which leave it as the
// PlayContext's allocation left it), and
// the exit menu's package of modes 1, 3 and 5 (the third flow's plays).
// The module's names are not given; the tests' own, each within the room
// its address has.
struct ScreenFile {
    uint32_t at;
    std::string name;
    bool picture;
};
std::vector<ScreenFile> screen_files() {
    std::vector<ScreenFile> files;
    auto add = [&files](uint32_t at, bool picture = false) {
        char name[16];
        std::snprintf(name, sizeof name, "g%05X.%s", at, picture ? "pic" : "pkg");
        files.push_back({at, name, picture});
    };
    add(0x000EBB10);
    for (uint32_t k = 0; k < 14; ++k) add(0x000EC120 + 32 * k);
    add(0x000EC2E0, true);
    add(0x000EC430, true);
    add(0x000EC488);
    add(0x000EC4E0);
    add(0x000EC640);
    for (uint32_t table : {0x000ED5E8u, 0x000EC970u, 0x000EDE90u, 0x000EDBB8u})
        for (uint32_t row : {17u, 0u}) add(table + 32 * row);
    add(0x000EE200);
    return files;
}

// The four textures linked play's set-up takes by hash from the archive of
// the database's slot 3.
constexpr uint32_t kScreenPictureHashes[4] = {0xE361D22E, 0xE36FE9AF, 0xE37E0130, 0xE38C18B1};

// A package of one element without a kind and kPlayAnimations animations of it, the
// first named `root`: a bundle the play loads and places, whose picture
// the chains do not check.
game_files::Bytes small_package(const std::string& name, const std::string& root) {
    game_files::Package p;
    game_files::PackageElement element;
    element.kind = 0;
    p.elements.push_back(element);
    // The play places objects by element numbers of its tables; every
    // number the tables hold names an animation of the same element.
    p.animations.push_back({root, 16, 16, {0, -1}});
    for (uint32_t i = 1; i < kPlayAnimations; ++i) p.animations.push_back({root + std::to_string(i), 16, 16, {0, -1}});
    return p.bundle_file(name);
}

// The package of theme part 0 in the plays that are not linked (row 0 of
// its name table at 0xED5E8): small_package's, but each of its animations,
// whichever element number of the theme's tables the play takes, also
// holds three nested elements labelled 0x201, 0x202 and 0x203, the play
// frame's anchor and its two linked objects, each nesting the animation
// after them, the one element alone.
game_files::Bytes frame_package(const std::string& name) {
    game_files::Package p;
    p.elements.push_back(game_files::PackageElement{.kind = 0});
    for (int16_t label : {0x201, 0x202, 0x203})
        p.elements.push_back(game_files::PackageElement{.kind = 3, .id = label, .arg = (int16_t)kPlayAnimations});
    p.animations.push_back({"root", 16, 16, {0, 1, 2, 3, -1}});
    for (uint32_t i = 1; i < kPlayAnimations; ++i) p.animations.push_back({"root" + std::to_string(i), 16, 16, {0, 1, 2, 3, -1}});
    p.animations.push_back({"nested", 16, 16, {0, -1}});
    return p.bundle_file(name);
}

// The exit menu's package: small_package's, but its element 0, the
// intro, runs 300 frames, past the chains' small songs, so that the menu
// opens when the play is quit, which marks the intro ended, or after the
// song.
game_files::Bytes exit_menu_package(const std::string& name) {
    game_files::Package p;
    p.elements.push_back(game_files::PackageElement{.kind = 0, .end = 300});
    p.elements.push_back(game_files::PackageElement{.kind = 0});
    p.animations.push_back({"root", 16, 16, {0, -1}});
    for (uint32_t i = 1; i < kPlayAnimations; ++i) p.animations.push_back({"root" + std::to_string(i), 16, 16, {1, -1}});
    return p.bundle_file(name);
}

// A picture of 8 x 8 texels of 32 bits: a file the play binds to a
// bundle's slot, whose texels the chains do not check.
game_files::Bytes small_picture() {
    game_files::BlockSpec page;
    page.width = page.height = 8;
    page.level_bytes = 8 * 8 * 4;
    return game_files::chunked_file(game_files::root({game_files::picture({game_files::image(page)})}));
}

} // namespace

void gameplay_scene_data(ModuleImage& m) {
    // Deleting destructor, start (the play set-up), leave (the teardown),
    // update. The play is drawn from inside its flows, so the draw slot
    // takes a function that returns at once (the module's entry is not
    // given). The hand-over slots stay unplanted: the scene holder calls
    // them only for a switch into ids 3, 5 and 7 or from this scene to a
    // second play, which the chains do not make.
    constexpr uint32_t kTable = 0x000F6F18;
    for (const auto& [slot, fn] : {std::pair<uint32_t, uint32_t>{8, 0x00026474},
                                   {16, 0x00026AD8},
                                   {24, 0x00026F6C},
                                   {32, 0x00027924},
                                   {40, 0x000DF028}})
        m.put_words(kTable + slot, {0, fn});
}

void play_slot_name_formats(ModuleImage& m) {
    // The module's wording is not given; each name fits the 264-byte
    // buffer and the room up to the next format.
    m.put_texts(
        {{0x000EC580, "sa%d.pic"}, {0x000EC58C, "sb%d.pic"}, {0x000EC59C, "sc%d.pic"}, {0x000EC5A8, "s%d_%d.pic"}});
}

void layout_variant_table(ModuleImage& m) {
    // Arm per chart index 0 to 6. Which index takes which variant is the
    // module's: indices 0, 1 and 2 take variants 0, 1 and 2, index 3 the
    // plain return, indices 4, 5 and 6 variants 2, 1 and 0 again. There are
    // four arms for seven rows: no two neighbouring rows share one.
    m.put_words(0x000EC4B0, {0x0007C098, 0x0007C088, 0x0007C078, 0x0007C0A4, 0x0007C078, 0x0007C088, 0x0007C098});
}

void gameplay_state_table(ModuleImage& m) {
    // The update's routine per state 0 to 6, in the order of the states.
    m.put_words(0x000E7210, {0x00027970, 0x000279D4, 0x00027A5C, 0x00027B34, 0x00027B84, 0x00027C74, 0x00027CC8});
}

namespace {

// The cached archives by the address of their names: the play's package
// for play mode 0 and for the others, the two further packages, and the
// files kept at the database's +80 and +76.
const std::vector<ModuleImage::Text> kCachedArchives = {
    {0x000EE3C4, "play0.arc"}, {0x000EE398, "play1.arc"}, {0x000EE3D4, "playa.arc"},
    {0x000EE3E4, "playb.arc"}, {0x000EE3F8, "play7.arc"}, {0x000EE404, "play6.arc"},
};

} // namespace

std::string song_file_name(uint32_t k) { return "song" + std::to_string(k) + ".pic"; }

std::string chart_name(uint32_t variant) { return "chart" + std::to_string(variant) + ".evt"; }

void per_play_file_data(ModuleImage& m, const Disc& disc, const game_files::Bytes& chart) {
    // The tests' own names, each within the room up to the next name.
    m.put_texts({{0x000EE35C, "play26.bin"}, {0x000EE37C, "play50.bin"}, {0x000EE3AC, "linkpart.bin"}});
    m.put_texts(kCachedArchives);
    // The play screen's packages and pictures, named in the module by the
    // addresses below, lie in each of the archives of the layers' groups
    // (the database's slots 2, 3 and 4), wherever a layer takes its
    // package from.
    std::vector<game_files::Member> screen;
    for (uint32_t row = 0; row < 12; ++row)
        if (const std::string name = play_package_name(row); !name.empty())
            screen.push_back({name, game_files::stored(small_package(name, "root"))});
    screen.push_back({kOtherPartName, game_files::stored(small_package(kOtherPartName, "part"))});
    for (const ScreenFile& f : screen_files()) {
        m.put_text(f.at, f.name);
        const game_files::Bytes file = f.picture ? small_picture()
            : f.at == 0x000ED5E8                 ? frame_package(f.name)
            : f.at == 0x000EE200                 ? exit_menu_package(f.name)
                                                 : small_package(f.name, "root");
        screen.push_back({f.name, game_files::stored(file)});
    }
    std::vector<std::pair<uint32_t, game_files::Bytes>> by_hash;
    for (uint32_t hash : kScreenPictureHashes) by_hash.push_back({hash, small_picture()});
    for (const ModuleImage::Text& t : kCachedArchives) {
        const std::string name = t.text;
        std::vector<game_files::Member> members;
        if (name == "play0.arc" || name == "play1.arc" || name == "playa.arc" || name == "playb.arc") members = screen;
        // The archive of the database's slot 7 holds the song's external
        // files.
        if (name == "play7.arc")
            for (uint32_t k = 0; k < 4; ++k)
                members.push_back({song_file_name(k), game_files::stored(small_picture())});
        // The archive of the database's slot 6 holds the charts (every
        // variant plays the chain's chart) and the play's sound bank.
        if (name == "play6.arc") {
            for (uint32_t v = 0; v < 7; ++v) members.push_back({chart_name(v), game_files::stored(chart)});
            // The play's sound bank: no sound.
            members.push_back({kPlayBank, game_files::stored(sound_bank(kPlayBank, {}))});
        }
        game_files::Bytes bytes = game_files::archive(members);
        // The members named by hash alone go after the named ones.
        if (name == "playa.arc") bytes = archive_with(members, by_hash);
        disc.put(t.text, bytes);
    }
}

std::vector<game_files::Member> per_play_tables() {
    // DataTable26: the record of the other players' part key, naming their
    // package.
    game_files::Bytes t26(26, 0), t50(50, 0);
    game_files::set32(t26, 0, kOtherPartKey); // a u16 key, then the name
    t26.resize(26, 0);
    const std::string part = kOtherPartName;
    std::copy(part.begin(), part.end(), t26.begin() + 2);
    // DataTable50: record 0, the fallback of every key, names the song.
    const std::string song = kSongName;
    std::copy(song.begin(), song.end(), t50.begin() + 2);
    // DataTable88, two records (the game database's boot tables hold two):
    // a key no record holds selects record 0, whose column 4 (+16) is the
    // part key of a player the play does not know; no record holds that key
    // in column 2 or 3, so the play loads the part by its name.
    // Its words +48 to +60 name the song's four external files, pictures
    // of the archive of the database's slot 7.
    game_files::Bytes t88(2 * 88, 0);
    game_files::set32(t88, 16, kOtherPartKey);
    for (uint32_t k = 0; k < 4; ++k) game_files::set32(t88, 48 + 4 * k, game_files::name_hash(song_file_name(k)));
    // The linked play's archive holds the per-play action table, which
    // every linked play requests (hash 0x02267CDA): no action.
    const game_files::Bytes link = archive_with({}, {{0x02267CDA, game_files::Bytes(16, 0)}});
    // DataTable40, two records: record 0, which record 0 of DataTable88
    // selects (its word 1 is 0, record 0's column 0), names the chart file
    // of each chart variant 0 to 6 by its hash (+12 + 4 v).
    game_files::Bytes t40(2 * 40, 0);
    for (uint32_t v = 0; v < 7; ++v) game_files::set32(t40, 12 + 4 * v, game_files::name_hash(chart_name(v)));
    // Its words +4 and +8 name the play's sound bank, for the chart's
    // variants without and with the song row's alternative bit.
    game_files::set32(t40, 4, game_files::name_hash(kPlayBank));
    game_files::set32(t40, 8, game_files::name_hash(kPlayBank));
    return {{"play26.bin", game_files::stored(t26)},
            {"play50.bin", game_files::stored(t50)},
            {"table88.bin", game_files::stored(t88)},
            {"table40.bin", game_files::stored(t40)},
            {"linkpart.bin", game_files::stored(link)}};
}

void play_package_tables(ModuleImage& m) {
    // Twelve 32-byte name rows for layers 11 to 22 and their {load flags,
    // state} rows. The module's rows are not given: rows 0 to 5 are the
    // layers the notes and effects go to (11 to 16), which the common pass
    // creates (load bit set); the loaders address rows 6 (the players'
    // package, layer 17) and 7 to 10 (one figure package per player, layers
    // 18 on) directly, and their load bits are clear; row 11 is empty and
    // ends the pass. Only bit 0 of the load flags is read: the bits above
    // it hold the row's number, so that every row differs. The state byte
    // is the program's own, cleared at every load.
    for (uint32_t row = 0; row < 12; ++row) {
        const uint32_t at = 0x000F3D60 + 32 * row;
        const std::string name = play_package_name(row);
        const uint32_t used = name.empty() ? 0 : (uint32_t)name.size() + 1;
        if (!name.empty()) m.put_text(at, name);
        m.zero(at + used, 32 - used);
        m.put8(0x000F3EE0 + 2 * row, (uint8_t)((row < 6 ? 1 : 0) | row << 1));
        m.put8(0x000F3EE0 + 2 * row + 1, 0);
    }
}

std::string play_package_name(uint32_t row) {
    if (row < 6) return "layer" + std::to_string(11 + row) + ".pkg";
    if (row == 6) return "players.pkg";
    if (row >= 7 && row <= 10) return "figure" + std::to_string(row - 7) + ".pkg";
    return "";
}

void flow_b_event_table(ModuleImage& m) {
    // Case arm per play event 0 to 7.
    m.put_words(0x000EC5B8,
                {0x00081BE0, 0x00081BF4, 0x00081C08, 0x00081C1C, 0x00081C30, 0x00081C44, 0x00081C58, 0x00081C6C});
}

void play_member_event_tables(ModuleImage& m) {
    // Routine per play event 0 to 7 (set-up, load, prepare, start, update,
    // input, late update, release) of the three members every flow hands
    // the event to. Which event runs which routine is the module's; the
    // events' own meanings choose it. Each member has one routine that does
    // nothing, so the events that do nothing share it.
    // The layer table: every layer's bundle updated on the update, drawn on
    // the late update, released on the release; nothing on the others.
    constexpr uint32_t kLayerNothing = 0x00069434;
    m.put_words(0x000EB890,
                {kLayerNothing, kLayerNothing, kLayerNothing, kLayerNothing, 0x00069448, kLayerNothing, 0x0006945C,
                 0x00069420});
    // The element pool: its arrays allocated on the set-up (after the flow
    // has set the counts), the elements run on the update, released on the
    // release.
    constexpr uint32_t kPoolNothing = 0x0006A168;
    m.put_words(
        0x000EB8B0,
        {0x0006A174, kPoolNothing, kPoolNothing, kPoolNothing, 0x0006A188, kPoolNothing, kPoolNothing, 0x0006A19C});
    // The sound member: reset on the set-up, the song cued on the start,
    // the per-frame update on the update, the handle cleared on the release.
    constexpr uint32_t kSoundReturn = 0x0008A95C;
    m.put_words(
        0x000EE308,
        {0x0008A90C, kSoundReturn, kSoundReturn, 0x0008A91C, 0x0008A93C, kSoundReturn, kSoundReturn, 0x0008A92C});
}

void play_link_event_table(ModuleImage& m) {
    // Arm per play event 0 to 7; the module's rows are not given. The
    // start action goes with the start (before the first play frame), the
    // frame action with the update; the other events take the one arm that
    // returns.
    constexpr uint32_t kReturn = 0x0007E0C0;
    m.put_words(0x000EC510, {kReturn, kReturn, kReturn, 0x0007E0A4, 0x0007E0B8, kReturn, kReturn, kReturn});
}

// The look table's rows. The module's rows are not given. Each row has a
// key of its own and, as far as the spawners go round, a look function of
// its own: rows 0 to 11 the twelve spawners that take (object, column) and
// place on a layer each (16, 14, 12, 15, 13 with group 1, 11 by the play's
// spawner byte, 11 sized to the lane's element, 14 through the keyed
// spawner, the play-mode layer, 17 from the element list, 14 by the keyed
// spawner itself, a random lane), rows 12 to 18 seven of them again. The
// look flags take the values 0x2, 0x4 and 0x6 that the two bits read
// allow, no two neighbouring rows alike, and row 2 none. A note of look
// key 0 with no play flags takes row 2, the first row whose key is 0:
// layer 12 with the lane's element of group 0, and no flags, so that the
// row's neighbours differ from it in layer and flags alike.
const std::array<LookRow, kLookRows> kLookTable = {{
    {0x31, 0x0006A9E4, 0x2}, {0x32, 0x0006AB64, 0x4}, {0x00, 0x0006A46C, 0x0}, {0x33, 0x0006B130, 0x2},
    {0x34, 0x0006ACCC, 0x6}, {0x35, 0x0006A434, 0x4}, {0x36, 0x0006A4DC, 0x2}, {0x37, 0x0006B110, 0x6},
    {0x38, 0x0006A5E8, 0x4}, {0x39, 0x0006B224, 0x2}, {0x3A, 0x0006B01C, 0x6}, {0x3B, 0x0006AA54, 0x2},
    {0x3C, 0x0006A9E4, 0x4}, {0x3D, 0x0006AB64, 0x6}, {0x3E, 0x0006B130, 0x2}, {0x3F, 0x0006A4DC, 0x4},
    {0x40, 0x0006ACCC, 0x6}, {0x41, 0x0006A434, 0x2}, {0x42, 0x0006B224, 0x4},
}};

void timed_object_tables(ModuleImage& m) {
    for (uint32_t row = 0; row < kLookRows; ++row) {
        const LookRow& r = kLookTable[row];
        m.put_words(0x000F3EF8 + 12 * row, {r.key, r.look, r.flags});
    }
    // The effect element table (seven groups of four rows of nine lanes)
    // and the element list behind it: the module's numbers are not given;
    // every entry a number of its own (effect_element, effect_list_element),
    // each an animation of the chains' packages.
    for (uint32_t g = 0; g < 7; ++g)
        for (uint32_t row = 0; row < 4; ++row)
            for (uint32_t lane = 0; lane < 9; ++lane)
                m.put16(0x000EB8D0 + 72 * g + 18 * row + 2 * lane, (uint16_t)effect_element(g, row, lane));
    for (uint32_t i = 0; i < 36; ++i) m.put16(0x000EBAC8 + 2 * i, (uint16_t)effect_list_element(i));
    // The key of each column's anchor in the play frame: the module's keys
    // are not given; a key of its own for each column (column_key). The
    // frames play's frame has an anchor for each; the other plays' frame
    // packages have none, and their notes keep the position they were
    // given (the lookup finds nothing).
    for (uint32_t c = 0; c < 9; ++c) m.put16(0x000EC2F0 + 2 * c, (uint16_t)column_key(c));
}

void speed_table(ModuleImage& m) {
    // The module's rows are not given: a factor of its own in every row.
    for (uint32_t row = 0; row < 12; ++row) {
        const uint32_t at = 0x000EC870 + 16 * row;
        const float f = speed_factor(row);
        m.put_f32(at, f);
        m.put_f32(at + 4, f - 0.125f);
        m.put_f32(at + 8, f + 0.125f);
        m.zero(at + 12, 4);
    }
}

// The module's rows are not given: row 1, which the plays take (the
// set-up's appearance option 1), shows a note from the top of the screen
// (y 0) and fades it only below the bottom (y 320); rows 0, 2 and 3 hide a
// note down to 64, 128 and 192 and fade it below 336, 352 and 368.
const std::array<FadeZone, 4> kFadeZones = {{{64, 336}, {0, 320}, {128, 352}, {192, 368}}};

void fade_zone_table(ModuleImage& m) {
    for (uint32_t row = 0; row < 4; ++row) {
        m.put16(0x000EC860 + 4 * row, (uint16_t)kFadeZones[row].hide);
        m.put16(0x000EC860 + 4 * row + 2, (uint16_t)kFadeZones[row].fade_out);
    }
}

void parameter_tables(ModuleImage& m) {
    // The theme's element numbers: the ParameterTables (19 s16 element
    // numbers each, one per theme row) and the lane element tables of theme
    // part 1 up to them. Their values are the module's and not given: each
    // s16 a number of its own by its address (theme_element), 1 to 319 in
    // turn, so that entries of neighbouring rows and tables differ and only
    // entries 638 bytes apart share a number.
    const auto plant = [&m](uint32_t from, uint32_t bytes) {
        for (uint32_t at = from; at < from + bytes; at += 2) m.put16(at, (uint16_t)theme_element(at));
    };
    plant(0x000ECBD0, 0x000ED5E8 - 0x000ECBD0);
    for (uint32_t at = 0x000ED848; at <= 0x000EDACE; at += 38) plant(at, 38);
    for (uint32_t at : {0x000EDB66u, 0x000EDB8Cu, 0x000EDE18u, 0x000EDE3Eu, 0x000EDE64u}) plant(at, 38);
    for (uint32_t at = 0x000EE0F0; at <= 0x000EE1D4; at += 38) plant(at, 38);
}

game_files::Bytes song_file(uint32_t ms) {
    // Frames of silence in ATRAC3+ (2,048 samples at 44,100 Hz each), which
    // the stand-in's decoder takes.
    atrac_files::Track song;
    song.frames = (uint32_t)((uint64_t)ms * 44100 / 1000 / 2048) + 1;
    return atrac_files::riff(song);
}

void song_name_formats(ModuleImage& m) {
    // The song's stream names: from the archive record set's number and a
    // text, from the first or second name of the song's DataTable50 record,
    // and the menu's. The module's formats are not given; the tests' own.
    m.put_texts({{0x000EE2D8, "s%u%s.at3"}, {0x000EE2E8, "%s.at3"}, {0x000EE2F4, "m%s.at3"}});
}

void player_panel_tables(ModuleImage& m) {
    // The panel element of each player 0 to 3, the other players' (0xF42D0)
    // and the local player's (0xF42D8). The module's numbers are not given:
    // a number of its own in each, 21 to 24 and 25 to 28, animations of
    // the chains' packages.
    for (uint32_t i = 0; i < 4; ++i) {
        m.put16(0x000F42D0 + 2 * i, (uint16_t)(21 + i));
        m.put16(0x000F42D8 + 2 * i, (uint16_t)(25 + i));
    }
}

void chart_event_handler_records(ModuleImage& m) {
    // Nine member-function records {this-adjustment, virtual index 0,
    // function}. Which kind takes which handler is the module's; the
    // kinds' own meanings choose it: the record of the unused kinds does
    // nothing; a note plays its lane's sounds; kind 2 sets a lane's sound
    // id; the song start does nothing; a tempo event sets the tempo; the end
    // of the chart stops the dispatch; kind 7 plays a sound event; kind 8
    // sets a timing bound; a bar line sets the step counter to its number.
    const uint32_t fns[9] = {0x0007163C, 0x00071644, 0x000716FC, 0x00071790, 0x00071824,
                             0x00071798, 0x000717A0, 0x000717D0, 0x0007183C};
    for (uint32_t k = 0; k < 9; ++k) m.put_words(0x000EBB68 + 8 * k, {0, fns[k]});
}

void flag_object_table(ModuleImage& m) {
    // Eight rows {layer, element, mask of flag word 0, mask of word 1,
    // slot}: the module's rows are not given; no row's masks name a flag,
    // so no row shows its object (no chain sets the play flags), and row k
    // keeps slot k, layer 11 + k and element 41 + k.
    for (uint32_t k = 0; k < 8; ++k) m.put_words(0x000F4044 + 20 * k, {11 + k, 41 + k, 0, 0, k});
    // The restart rotation's cursor just before it: whose turn it is, 0 to
    // 9, kept from frame to frame. Its value in the module is not given:
    // the first object's turn.
    m.put32(0x000F4040, 0);
}

void lane_mask_table(ModuleImage& m) {
    // The lanes each play style uses, bit i for lane i: style 0 all nine,
    // style 1 lanes 1 to 7, style 2 lanes 2 to 6, as the default key layouts
    // give buttons to (the module's masks are not given).
    m.put16(0x000EC394, 0x1FF);
    m.put16(0x000EC396, 0x0FE);
    m.put16(0x000EC398, 0x07C);
}

void lane_column_table(ModuleImage& m) {
    // The screen column (0 to 8, three to a lane group) of each lane, nine
    // bytes per play style. The module's columns are not given: style s
    // turns the lanes on by 3 s columns (style 0 lane i in column i), so
    // every lane of a style has a column of its own and each style its own
    // groups.
    for (uint32_t style = 0; style < 3; ++style)
        for (uint32_t lane = 0; lane < 9; ++lane) m.put8(0x000EC39C + 9 * style + lane, (uint8_t)((lane + 3 * style) % 9));
}

void timing_bound_table(ModuleImage& m, const TimingBounds& bounds) {
    // Six s16 frame counts offset by 128, earliest bound first. The
    // module's values are not given; each chain's own.
    for (uint32_t i = 0; i < 6; ++i) m.put16(0x000F3FF0 + 2 * i, (uint16_t)(128 + bounds[i]));
}

void start_decoration_table(ModuleImage& m) {
    // A byte per chart index 0 to 7, up to the sort keys at 0xF42C0. The
    // module's bytes are not given: elements 31 to 38, an animation of its
    // own of the chains' packages for each index.
    for (uint32_t i = 0; i < 8; ++i) m.put8(0x000F42B8 + i, (uint8_t)(31 + i));
}

void gameplay_data(ModuleImage& m, const Disc& disc, const game_files::Bytes& chart, uint32_t song_ms,
                   const TimingBounds& bounds) {
    per_play_file_data(m, disc, chart);
    disc.put(std::string(kSongName) + ".at3", song_file(song_ms));
    gameplay_scene_data(m);
    play_slot_name_formats(m);
    layout_variant_table(m);
    gameplay_state_table(m);
    flow_b_event_table(m);
    play_member_event_tables(m);
    play_link_event_table(m);
    play_package_tables(m);
    timed_object_tables(m);
    speed_table(m);
    fade_zone_table(m);
    parameter_tables(m);
    song_name_formats(m);
    player_panel_tables(m);
    chart_event_handler_records(m);
    timing_bound_table(m, bounds);
    lane_mask_table(m);
    lane_column_table(m);
    flag_object_table(m);
    stream_player_class_table(m);
    start_decoration_table(m);
}

} // namespace chain
