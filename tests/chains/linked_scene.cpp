#include "chains/linked_scene.h"

#include "chains/menu_screen0.h"
#include "chains/menu_screen7.h"
#include "chains/message_window.h"
#include "chains/partymap_data.h"
#include "chains/room_data.h"
#include "chains/start_up.h"

#include "guest/register.h"
#include "guest/multiplayer/adhoc/exports.h"
#include "guest/shell/exports.h"
#include "runtime/guest.h"
#include "runtime/hle/atrac_files.h"

#include <utility>

namespace chain {

namespace {

constexpr const char* kRoomFile = "mproom.arc";
constexpr const char* kNetworkText0 = "The link was cut.";
constexpr const char* kNetworkText1 = "No link could be made.";
constexpr const char* kWindowLayout = "mpwindow";
// The one part of every record board bundle.
constexpr const char* kBoardPart = "part";

// The record board's bundle names per slot group (formats of the item's
// number, or fixed names) and its three data files, by address; the
// module's names are not given: the tests' own.
const ModuleImage::Text kBoardNames[] = {
    {0x000F0180, "mb_base%d"}, {0x000F01C8, "mb_a%d"}, {0x000F01A0, "mb_b%d"},  {0x000F01F0, "mb_sw1"},
    {0x000F020C, "mb_sw2"},    {0x000F022C, "mb_sw3"}, {0x000F024C, "mb_sw4"},  {0x000F026C, "mb_sw5"},
    {0x000F0290, "mb_sw6"},    {0x000F02B0, "mb_sw7"}, {0x000F02D0, "mb_c%d"},  {0x000F02F4, "mb_d%d"},
    {0x000F0318, "mb_e%d"},    {0x000F0338, "mb_f%d"}, {0x000F0358, "mb_grid"}, {0x000F0374, "mb_foot"},
    {0x000F0390, "mb_item"},
};

// The scene's request getter: the scene's virtual entry 6, which the
// message window's load (index 1) and the record board's set-up (index 3)
// call for the key of the file request their files come from. The class's
// entry is the module's own code and is not described; the least they need
// is the key of the scene's requests by index, the room file's (0) and the
// carried one (1), which holds the hub's shared files, and none (0) for
// any other index, so that the board's files are files of their own.
void request_getter() {
    uint32_t* r = psp_cpu.gpr;
    r[PSP_V0] = r[PSP_A1] < 2 ? psp_read32(r[PSP_A0] + 228 + 4 * r[PSP_A1]) : 0;
    psp_return();
}

uint32_t request_getter_routine() {
    static const uint32_t at = free_code_address(board_part_name_routine() + 4);
    return at;
}

} // namespace

void register_multiplayer_scene_routines() {
    const PspRecompEntry rows[] = {{request_getter_routine(), request_getter, false}};
    psp_register_table(rows, 1);
    register_room_routines();
}

void multiplayer_scene_names(ModuleImage& m) {
    // The module's names are not given: the tests' own.
    m.put_texts({{0x000E6F90, kRoomFile}, {0x000E71D0, kWindowLayout}});
    linked_room_names(m);
    multiplayer_scene_flag_mask(m);
}

void record_board_names(ModuleImage& m) {
    for (const ModuleImage::Text& t : kBoardNames) m.put_text(t.at, t.text);
}

void record_board_files(const Disc& disc) {
    // The new save block's record gives every slot item id 0, whose number
    // is 0, but the third group, whose ids 0xFFFF are in no row of the
    // database's table and take its first row's number, -1: one bundle per
    // name.
    for (const char* name : {"mb_base0", "mb_a0", "mb_sw1", "mb_sw2", "mb_sw3", "mb_sw4", "mb_sw5", "mb_sw6", "mb_sw7",
                             "mb_c0", "mb_d-1", "mb_e-1", "mb_f-1"})
        disc.put(name, marker_package(name, {kBoardPart}, 1));
    // The grid, footprint and item files at their blocks' sizes, empty.
    disc.put("mb_grid", game_files::Bytes(1636, 0));
    disc.put("mb_foot", game_files::Bytes(2632, 0));
    disc.put("mb_item", game_files::Bytes(4484, 0));
}

void player_character_names(ModuleImage& m) {
    // Characters 0 and 1, variants 0 and 1, the four the linked roster's
    // choices map to: the party map's tables and its avatar's names for
    // character 0 variant 0, the tests' own names for the other three.
    character_name_tables(m);
    m.put_texts({{0x000F0C18, "mp_c0v1"}, {0x000F0C30, "mp_c1"}, {0x000F0C4C, "mp_c1v1"}});
    m.put_texts({{0x000F0EB8, "c0v1"}, {0x000F0EC8, "c1"}, {0x000F0EDC, "c1v1"}});
}

std::vector<game_files::Member> player_character_files() {
    // Each bundle's part lists the markers of the actor's 47 motion clips.
    std::vector<game_files::Member> members;
    for (const auto& [bundle, part] : {std::pair<const char*, const char*>{"pm_avatar", "avatar"},
                                       {"mp_c0v1", "c0v1"},
                                       {"mp_c1", "c1"},
                                       {"mp_c1v1", "c1v1"}})
        members.push_back({bundle, game_files::stored(marker_package(bundle, {part}, 47))});
    return members;
}

void network_dialog_texts(ModuleImage& m) { m.put_texts({{0x000E5F24, kNetworkText0}, {0x000E5F58, kNetworkText1}}); }

void plain_scene_class_table(ModuleImage& m) {
    // Scene 4, where the linked modes' way out leads. Which of the plain
    // scenes' functions stands behind which slot is the module's and not
    // told; the chains end once scene 4 is current, so the calls the holder
    // makes of a current scene (enter, update, draw) take a function that
    // returns at once.
    for (uint32_t slot : {16u, 32u, 40u}) m.put_words(0x000F7590 + slot, {0, 0x000DF028});
}

void plant_multiplayer_scene(ChainHost& host) {
    StartUpFiles files;
    files.shared = message_window_files();
    for (game_files::Member& member : player_character_files()) files.shared.push_back(std::move(member));
    plant_start_up(host, files);
    message_window_data(host.module());
    multiplayer_scene_class_table(host.module(), request_getter_routine());
    multiplayer_scene_names(host.module());
    record_board_names(host.module());
    // Both layer roots take the one part of the board's bundles.
    record_board_class_table(host.module(), kBoardPart, kBoardPart);
    player_character_names(host.module());
    player_actor_class_table(host.module());
    grid_case_tables(host.module());
    network_dialog_texts(host.module());
    plain_scene_class_table(host.module());
    record_board_files(host.disc());
    // The room file, which the linked modes open but do not read.
    host.disc().put(kRoomFile, game_files::archive({}));
    // Song 7, which the field starts: a short silent track, and the stream
    // player's table.
    stream_player_class_table(host.module());
    atrac_files::Track song;
    song.frames = 64;
    host.disc().put("song07.at3", atrac_files::riff(song));
}

std::string network_dialog_text(uint32_t choice) { return choice == 1 ? kNetworkText1 : kNetworkText0; }

void hand_over_as_host() {
    // The game leaves this state in the link set-up scene's host wait (or
    // the lobby's host exit) once the link's job code is 19, the host's
    // group open, and no group ever opens in this system (the set-up chain
    // shows the attempt end in the connect dialog); the flow's request of
    // scene 3 after a linked play's last stage needs the same link. So the
    // chain writes what those steps write: the roster, the link mode byte
    // and the request, and the link's host flag that the start of hosting
    // set before them.
    // The host-alone roster: present, own slot 0, entry 0 present in slot
    // 0 at (272, 128).
    constexpr uint32_t kRoster = 0x00132A7C, kEntry0 = kRoster + 4;
    psp_write8(kRoster, 1);
    psp_write8(kRoster + 1, 0);
    psp_write8(kEntry0, 2);
    psp_write8(kEntry0 + 1, 0);
    psp_write32(kEntry0 + 4, 0);
    psp_write16(kEntry0 + 8, 0x110);
    psp_write16(kEntry0 + 10, 0x80);
    psp_write8(0x00132928 + 258, 1);
    psp_write32(multiplayer_adhoc::globals::IS_HOST, 1);
    const uint32_t level = psp_read32(shell::globals::SCENE_HOLDER_LEVEL);
    psp_write32(shell::globals::SCENE_HOLDER_REQUESTED + 4 * level, 3);
}

} // namespace chain
