#include "chains/menu_screen8.h"

#include "chains/disc.h"
#include "chains/menu_screen7.h"
#include "chains/screens.h"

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
    // U for round counts 1 to 4: the module's values are not given; 2 keeps
    // a round's tally short (23 steps) and its 12 U steps within the
    // round block of 72.
    m.put_words(0x000EB680, {2, 2, 2, 2});
}

void screen8_names(ModuleImage& m) {
    // The module's texts are not given: the tests' own.
    m.put_texts({{0x000EB694, kScreen8Package},
                 {0x000EB6A8, "final.arc"},
                 {0x000EB6C4, "players.arc"},
                 {0x000EB6E0, "rounds.arc"}});
    // The nine label elements: the leader's label, three marker labels,
    // four name plates, one more marker label.
    m.put_texts({{0x000EB6F4, "s_leader"},
                 {0x000EB700, "s_plate0"},
                 {0x000EB70C, "s_plate1"},
                 {0x000EB718, "s_plate2"},
                 {0x000EB724, "s_plate3"},
                 {0x000EB730, "s_mark1"},
                 {0x000EB740, "s_mark2"},
                 {0x000EB750, "s_mark3"},
                 {0x000EB760, "s_mark4"}});
}

void screen8_files(ChainHost& host) {
    // The three files are opened as members of the shared archive (the
    // hub's request index 1), each an archive of its own.
    std::vector<game_files::Member> files;
    for (const char* name : {"final.arc", "players.arc", "rounds.arc"})
        files.push_back({name, game_files::stored(game_files::archive({}))});
    menu_hub_data(host.module(), host.disc(), menu_screen_script(8), {}, files);
    hub_screen_archive(host, {{kScreen8Package, game_files::stored(marker_package(kScreen8Package, {"s_base"}, 4))}});
}

void plant_screen8(ChainHost& host) {
    plant_menu_screen(host, 8);
    screen8_class_table(host.module());
    screen8_step_tables(host.module());
    screen8_unit_table(host.module());
    screen8_names(host.module());
    screen8_files(host);
}

} // namespace chain
