#include "chains/room_data.h"

#include "chains/disc.h"
#include "chains/menu_screen0.h"
#include "chains/partymap_data.h"
#include "guest/register.h"
#include "guest/shell/exports.h"
#include "runtime/guest.h"
#include "runtime/hle/atrac_files.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

namespace chain {

using game_files::Bytes;
using game_files::Member;
using game_files::stored;

namespace {

constexpr uint32_t kMultiplayerScene = 3;

// The format of the room script's name for a pending name (the tests' own).
constexpr const char* kPendingFormat = "r_%s.scr";

// The part names of the board's two layer roots (the tests' own), where
// the module keeps no text.
uint32_t root_part[2];

void set16(Bytes& b, size_t at, uint16_t v) {
    b[at] = (uint8_t)v;
    b[at + 1] = (uint8_t)(v >> 8);
}

// The board's part-name operation, the module's own code, which no
// translated function stands for: the name of root 0 or 1.
void board_part_name() {
    psp_cpu.gpr[PSP_V0] = root_part[psp_cpu.gpr[PSP_A1] & 1];
    psp_return();
}

} // namespace

void multiplayer_scene_class_table(ModuleImage& m, uint32_t request_getter) {
    // Deleting destructor, enter, leave, update, draw, the hand-over of the
    // extra file request and its release. The class defines no request
    // getter (+48) and the base class's entry is the module's and not
    // given: the chain's (by default the module's function that answers 0,
    // so that the room's scripts are opened by path).
    const std::pair<uint32_t, uint32_t> slots[] = {{8, 0x00021BB4},  {16, 0x00021CB4}, {24, 0x00022034},
                                                   {32, 0x00022F5C}, {40, 0x00022FE0}, {48, request_getter},
                                                   {64, 0x000230B0}, {72, 0x00023154}};
    for (const auto& [slot, fn] : slots) m.put_words(0x000F6EC8 + slot, {0, fn});
}

void multiplayer_scene_flag_mask(ModuleImage& m) {
    // The bits the scene's constructor clears in the save block's flag word
    // (low word, then high word). The module's are not given: the lowest,
    // one of those a new block starts with, so that a save shows it.
    m.put_words(0x000E6F88, {0x00000001, 0});
}

void linked_room_names(ModuleImage& m) {
    // After a linked play (progress flag 657) the room script start takes
    // the second pair of names, as the linked modes do, which keep the name
    // in the save block without starting a script. The module's names are
    // not given: the tests' own.
    m.put_texts({{0x000E6FC8, "linked"}, {0x000E6FD0, "linked.scr"}});
}

void room_names(ModuleImage& m) {
    // The room file and the room script's names (the tests' own): for a
    // pending name, else the room's own and the name kept as the last room
    // script's. The extra file's name at 0xE6FE4 is not planted: the scene
    // holder hands the room the hub's shared request, so the room opens no
    // file for it.
    m.put_texts(
        {{0x000E6F90, "room.arc"}, {0x000E6F9C, kPendingFormat}, {0x000E6FAC, "room.scr"}, {0x000E6FC0, "room"}});
    linked_room_names(m);
    multiplayer_scene_flag_mask(m);
}

uint32_t board_part_name_routine() {
    static const uint32_t at = free_code_address(ChainHost::entry() + 4);
    return at;
}

void register_room_routines() {
    const PspRecompEntry rows[] = {{board_part_name_routine(), board_part_name, false}};
    psp_register_table(rows, 1);
}

void record_board_class_table(ModuleImage& m, const std::string& root0, const std::string& root1) {
    // Only the part-name operation (+40), which the board's own code
    // calls; the routine behind it is the module's own code (see
    // board_part_name), answering the part names given.
    m.put_words(0x000F72A0 + 40, {0, board_part_name_routine()});
    root_part[0] = m.place_text(root0);
    root_part[1] = root1 == root0 ? root_part[0] : m.place_text(root1);
}

void record_board_data(ModuleImage& m, const Disc& disc, const RoomWorld& world) {
    record_board_class_table(m, "rbroot", "rbroot2");
    // The item bundles' name formats and the switches' fixed names (the
    // tests' own, see kBoardBundleNames): every one its own, so that each
    // slot's layer shows which name it took; the formats take no number, so
    // that a formatted slot loads its format's bundle whatever its item.
    for (const ModuleImage::Text& t : kBoardBundleNames) m.put_text(t.at, t.text);
    // The board's data files: the grid, the footprints and the items.
    m.put_texts({{0x000F0358, "rb_grid"}, {0x000F0374, "rb_foot"}, {0x000F0390, "rb_items"}});
    // The items' part names (the tests' own), large and small, and the
    // name of the script the first active spot waits for: the room's own.
    m.put_texts({{0x000F03AC, "rblarge"}, {0x000F03B8, "rbsmall"}, {0x000F03C4, "room.scr"}});
    // The zone case per zone code 2 to 8: cases 1 to 7 in order.
    m.put_words(0x000F03E0, {0x000A74B4, 0x000A74E0, 0x000A7508, 0x000A7530, 0x000A7558, 0x000A7580, 0x000A75A0});
    // The case arm per item 18 to 30, as the items' drawers go.
    m.put_words(0x000F0450,
                {0x000A91F4, 0x000A91C0, 0x000A9208, 0x000A921C, 0x000A9230, 0x000A9304, 0x000A91E0, 0x000A9244,
                 0x000A9264, 0x000A9284, 0x000A92A4, 0x000A92C4, 0x000A92E4});
    const std::vector<std::string> parts = {"rbroot", "rbroot2", "rblarge", "rbsmall"};
    // The items' bundles: the parts 0x200 to 0x20B of the spots' variants.
    for (size_t k = 0; k < std::size(kBoardBundleNames); ++k) {
        const char* name = kBoardBundleNames[k].text;
        disc.put(name, package(name, 12, parts, 0, true, board_bundle_colour(k)).data);
    }
    Bytes cells = {0, 0, 0, 0};
    for (int16_t v : world.grid.cells) game_files::put16(cells, (uint16_t)v);
    disc.put("rb_grid", cells);
    Bytes foot(8, 0), patterns;
    for (size_t n = 0; n < 16; ++n) {
        const Footprint f = n < world.footprints.size() ? world.footprints[n] : Footprint{};
        game_files::put16(foot, (uint16_t)f.columns);
        game_files::put16(foot, (uint16_t)f.rows);
        for (const auto& row : f.pattern)
            for (int16_t v : row) game_files::put16(patterns, (uint16_t)v);
    }
    foot.insert(foot.end(), patterns.begin(), patterns.end());
    disc.put("rb_foot", foot);
    Bytes items(4484, 0);
    // The count the views walk the items by: up to the last slot used.
    uint16_t count = 0;
    for (const BoardItem& it : world.items) count = std::max<uint16_t>(count, (uint16_t)(it.slot + 1));
    set16(items, 2, count);
    for (const BoardItem& it : world.items) {
        const size_t at = 4 + 140 * it.slot;
        items[at + 4] = (uint8_t)it.kind;
        items[at + 5] = (uint8_t)it.footprint;
        set16(items, at + 6, (uint16_t)it.column);
        set16(items, at + 8, (uint16_t)it.row);
        std::copy(it.name.begin(), it.name.end(), items.begin() + (long)at + 12);
    }
    disc.put("rb_items", items);
}

void room_character_tables(ModuleImage& m, const Disc& disc) {
    // The character code resolver's case per code 256 to 265: which code
    // reaches which case is the module's and not given; the cases in their
    // address order. Code 256 is then the player's character (101 with
    // global 63 below 2), 257 the other one (102).
    m.put_words(0x000E7108,
                {0x000231BC, 0x000231E0, 0x00023204, 0x00023214, 0x00023224, 0x00023234, 0x00023244, 0x00023254,
                 0x00023264, 0x00023274});
    // Character 0 (code 101) takes the party map's avatar bundle and part
    // names, character 1 (code 102) names of its own (the tests' own), so
    // that each actor's layer shows whose bundle it loaded; the bundles are
    // files of their own on the disc (the scene answers no archive).
    character_name_tables(m);
    m.put_text(0x000F0C30, kOtherCharacterBundle);
    m.put_text(0x000F0EC8, "other");
    disc.put("pm_avatar", package("pm_avatar", 47, {"avatar"}, 0, true, kCharacterColour[0]).data);
    disc.put(kOtherCharacterBundle, package(kOtherCharacterBundle, 47, {"other"}, 0, true, kCharacterColour[1]).data);
}

void grid_case_tables(ModuleImage& m) {
    // The one-cell step's diagonal case per direction index 1 to 7 (0 up,
    // then clockwise by 45 degrees): each diagonal its own quadrant's case;
    // the module's entries for the axis directions are not given, they take
    // the case that makes no step. Five cases for seven rows: the four
    // quadrants belong to their diagonals, so the three axis rows can only
    // share the fifth; no two neighbouring rows are alike.
    m.put_words(0x000F042C + 4, {0x000A80D4, 0x000A811C, 0x000A8080, 0x000A811C, 0x000A80AC, 0x000A811C, 0x000A80FC});
    // The edge probes' case per direction index 0 to 7: the side or the two
    // sides that lead in that direction.
    m.put_words(0x000F0488,
                {0x000A973C, 0x000A993C, 0x000A98BC, 0x000A99F8, 0x000A97BC, 0x000A9B70, 0x000A983C, 0x000A9AB4});
    // The corner comparison per direction index 1 to 7: the diagonals'
    // leading corners; the axis directions' entries are never used, they
    // take the common comparison (five comparisons for seven rows, as
    // above: no two neighbouring rows alike).
    m.put_words(0x000F04A8, {0x000AB178, 0x000AB1E4, 0x000AB194, 0x000AB1E4, 0x000AB1CC, 0x000AB1E4, 0x000AB1B0});
}

void player_actor_class_table(ModuleImage& m) {
    // Entry 1 the deleting destructor; entry 2 the pose count, the size of
    // the pose table (38): which function the module names is not given,
    // the one of the module's functions that answers 38.
    m.put_words(0x000F7300 + 8, {0, 0x000AE6F4, 0, 0x000DF7EC});
    // The behaviour arm per mode -1 to 12, each of the fourteen arms once.
    // The module's order is not given; what the code fixes: mode -1 is the
    // walk to the walk target (the walk target setter's mode). Modes 0 and
    // 1 stand, each by one of the two standing arms: mode 0 is the room's
    // characters' mode, mode 1 the one the linked set-up gives every actor.
    // The other arms follow in their address order.
    m.put_words(0x000F09A0,
                {0x000AF398, 0x000AF494, 0x000AF578, 0x000AF380, 0x000AF49C, 0x000AF4D4, 0x000AF50C, 0x000AF544,
                 0x000AF580, 0x000AF59C, 0x000AF5B8, 0x000AF5D4, 0x000AF5F0, 0x000AF608});
}

void room_tail_data(ModuleImage& m) {
    // The keep-apart width D, a double (the tests' own: 24 units).
    uint64_t bits;
    std::memcpy(&bits, &kKeepApartWidth, sizeof bits);
    m.put_words(0x000E70E0, {(uint32_t)bits, (uint32_t)(bits >> 32)});
    // The event arm per action code 1 to 7: which code reaches which arm is
    // the module's and not given; the arms in their address order.
    m.put_words(0x000E70E8, {0x00022CC8, 0x00022CF4, 0x00022D30, 0x00022D68, 0x00022DA0, 0x00022DD8, 0x00022E10});
}

namespace {

Bytes room_script_of(const std::vector<int16_t>& flags, const std::vector<RoomCharacter>& characters,
                     const std::vector<RoomCharacter>& walks, const std::string& next) {
    Script s(next.empty() ? std::vector<std::string>{} : std::vector<std::string>{next});
    for (int16_t flag : flags) s.op(227, {flag});
    for (size_t i = 0; i < characters.size(); ++i) {
        const RoomCharacter& c = characters[i];
        s.op(179, {(int16_t)(i + 1), (int16_t)c.code, c.x, c.y, (int16_t)c.third});
    }
    s.op(228, {644}).op(227, {645});
    if (!walks.empty()) {
        s.wait_for_global(kGateGlobal, 2);
        for (const RoomCharacter& w : walks) s.op(182, {(int16_t)w.code, w.x, w.y});
    }
    s.wait_for_global(kGateGlobal, 1);
    s.set_global(kGateGlobal, 0);
    const uint32_t leave = s.here();
    s.op(39, {(int16_t)(next.empty() ? 0 : s.string_at(0))}).op(9);
    Bytes b = s.bytes();
    // The instruction's byte +3 tells whether it names a script.
    b[leave + 3] = next.empty() ? 0 : 1;
    return b;
}

} // namespace

Bytes room_script(const RoomWorld& world) {
    return room_script_of(world.flags, world.characters, world.walks, world.next);
}

std::string pending_script_file(const std::string& name) {
    char file[64];
    std::snprintf(file, sizeof file, kPendingFormat, name.c_str());
    return file;
}

void relay_scene_class_table(ModuleImage& m) {
    // The plain scenes' tables hold the module's functions, and which of
    // the two tables takes which is not given: in their address order, the
    // first takes the functions of the lower addresses, the deleting
    // destructor and the save and change to scene 3 (its enter); leave,
    // update and draw return at once. Of the group two functions return at
    // once, for three slots: leave and draw take the first, update the
    // second, so that no two neighbouring slots are alike.
    const std::pair<uint32_t, uint32_t> slots[] = {
        {8, 0x000DF078}, {16, 0x000DF0B4}, {24, 0x000DF10C}, {32, 0x000DF114}, {40, 0x000DF10C}};
    for (const auto& [slot, fn] : slots) m.put_words(0x000F7590 + slot, {0, fn});
}

StartUpFiles room_start_up(const RoomWorld& world) {
    StartUpFiles files;
    Script s;
    s.set_global(49, 0).set_global(50, 0).set_global(51, 3).op(53);
    files.first = s.bytes();
    // The map menu's package comes from the shared archive the hub hands on.
    files.shared = party_map_shared_files(PartyMapWorld{});
    return files;
}

void plant_room(ChainHost& host, const RoomWorld& world) {
    plant_start_up(host, room_start_up(world));
    ModuleImage& m = host.module();
    multiplayer_scene_class_table(m);
    room_names(m);
    room_character_tables(m, host.disc());
    player_actor_class_table(m);
    grid_case_tables(m);
    room_tail_data(m);
    relay_scene_class_table(m);
    stream_player_class_table(m);
    map_menu_names(m);
    record_board_data(m, host.disc(), world);
    // The room file: the room waits for it before its song starts, and
    // nothing of it is read.
    host.disc().put("room.arc", game_files::archive({{"room.bin", stored(Bytes(16, 0))}}));
    host.disc().put("room.scr", room_script(world));
    if (!world.next.empty())
        host.disc().put(pending_script_file(world.next), room_script_of(world.flags, world.next_characters, {}, ""));
    // The room's song, song 7: a short silent track.
    atrac_files::Track song;
    song.frames = 64;
    host.disc().put("song07.at3", atrac_files::riff(song));
}

uint32_t room_scene() { return in_scene(kMultiplayerScene) ? psp_read32(shell::globals::CURRENT_SCENE) : 0; }
uint32_t room_state() { return in_scene(kMultiplayerScene) ? scene_state() : 0xFFFFFFFFu; }

} // namespace chain
