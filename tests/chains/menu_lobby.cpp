#include "chains/menu_lobby.h"

#include "chains/menu_screen7.h"
#include "chains/menu_shared_data.h"
#include "chains/module_tables.h"
#include "chains/screens.h"
#include "chains/start_up.h"

namespace chain {

namespace {

// The lobby's part names (the module's texts are not given: the tests'
// own), by address.
const ModuleImage::Text kLobbyParts[] = {
    {0x000EB2C4, "l_list_row"}, {0x000EB2D4, "l_frame"},    {0x000EB2E0, "l_title"},  {0x000EB2F0, "l_option"},
    {0x000EB328, "l_list"},     {0x000EB334, "l_host_row"}, {0x000EB340, "l_number"}, {0x000EB34C, "l_colour_a"},
    {0x000EB35C, "l_colour_b"}, {0x000EB368, "l_full"},
};
constexpr const char* kLobbyBundle = "lobby.pkg";

} // namespace

void lobby_class_table(ModuleImage& m) {
    // Entries of 8 bytes {s16 this-adjustment, s16, u32 function}: slot 1
    // the deleting destructor, 2 init, 5 (the page's draw step) the
    // per-frame step. The class's one empty method fills a hook slot the
    // code does not tell; the close hook (slot 3) and the page refresh's
    // per-frame slot 4 both have callers here: slot 3 takes it, slot 4
    // another routine of the module that returns at once, so that no two
    // slots hold the same. Slot 0 has no caller and stays poisoned.
    const uint32_t t = 0x000F71C8;
    m.put_words(t + 8, {0, 0x0005A8E8});
    m.put_words(t + 16, {0, 0x0005A924});
    m.put_words(t + 24, {0, 0x0005AA54});
    m.put_words(t + 32, {0, kReturnsAtOnce});
    m.put_words(t + 40, {0, 0x0005C078});
}

void lobby_names(ModuleImage& m) {
    // The bundle, the text of an empty host row and the two options'
    // texts: the module's texts are not given, these are the tests' own.
    m.put_texts(
        {{0x000EB2A0, kLobbyBundle}, {0x000EB2B4, "l_no_host"}, {0x000EB308, "l_host"}, {0x000EB318, "l_join"}});
    for (const ModuleImage::Text& t : kLobbyParts) m.put_text(t.at, t.text);
}

void lobby_bundle(ChainHost& host) {
    // Every part's animation lists the markers of animations 0 to 5: the
    // frame's and the list frame's four looks, the options' two and the
    // number marks' one per host row.
    std::vector<std::string> names;
    for (const ModuleImage::Text& t : kLobbyParts) names.push_back(t.text);
    hub_screen_archive(host, {{kLobbyBundle, game_files::stored(marker_package(kLobbyBundle, names, 6))}});
}

void plant_lobby(ChainHost& host) {
    // Bank 1 holds a wave for the cancel's cue (sound 1002), so that a
    // chain hears it.
    StartUpFiles files;
    screen_flow(files, menu_screen_script(12), ScreenFlow::title);
    files.sounds = {{kLobbyCancelCue}};
    plant_start_up(host, files);
    screen_factory_slot_table(host.module());
    lobby_class_table(host.module());
    lobby_names(host.module());
    lobby_bundle(host);
}

} // namespace chain
