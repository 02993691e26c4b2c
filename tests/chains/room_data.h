// The multiplayer scene's room mode (no link) for the chains: the scene's
// class table, the names of its files and scripts, the record board's
// tables and files, the characters' and the grid movement's tables, the
// room script that places the characters, and a hub script that hands
// over to the room.
#pragma once

#include "chains/chain_kit.h"
#include "chains/module_image.h"
#include "chains/start_up.h"
#include "game_files.h"

#include <cstdint>
#include <string>
#include <vector>

namespace chain {

// A character of the room: its code, its field position and its third
// value (the starting animation index).
struct RoomCharacter {
    uint16_t code;
    int16_t x, y;
    uint16_t third = 0;
};

// The room's cell grid (the board's grid file), 34 x 24 cells of 16 units,
// row by row. As the movement reads the values: 0 is free; a value below
// 1000 other than 0 and 2 blocks (the chains' walls are 3); 1, 2 and the
// codes of 1000 and more are also wall segments.
struct RoomGrid {
    static constexpr int kColumns = 34, kRows = 24;
    std::vector<int16_t> cells = std::vector<int16_t>(kColumns * kRows, 0);
    int16_t& at(int c, int r) { return cells[(size_t)r * kColumns + c]; }
};

// A footprint of the board's footprint file: its size in cells and its
// pattern, 8 rows of 10 cell values.
struct Footprint {
    int16_t columns = 0, rows = 0;
    int16_t pattern[8][10] = {};
};

// An item of the board's item file: its slot (0 to 31), its placement
// kind, footprint index, cell and name (an item without a name gets no
// element; items 0 and 18 take it as their part name).
struct BoardItem {
    uint32_t slot;
    int8_t kind, footprint;
    int16_t column, row;
    std::string name;
};

// What a chain's room holds: the characters the room script places, the
// local player's first, the grid, and the board's footprints and items.
struct RoomWorld {
    std::vector<RoomCharacter> characters{};
    RoomGrid grid{};
    std::vector<Footprint> footprints{};
    std::vector<BoardItem> items{};
    // Progress flags the room script sets before the placements are ready.
    std::vector<int16_t> flags{};
    // Walks the room script starts (opcode 182) once the gate is 2, each
    // by a character code and the distance (x, y) of the walk.
    std::vector<RoomCharacter> walks{};
    // The room script the room leaves to (the pending name the next room
    // starts its script by), with its characters; none: a plain leave.
    std::string next{};
    std::vector<RoomCharacter> next_characters{};
};

// The multiplayer scene's virtual table at 0xF6EC8.
void multiplayer_scene_class_table(ModuleImage& m, uint32_t request_getter = 0x000DF030);
// The room's file name and the room script's names at 0xE6F90..0xE6FDB,
// and the flag mask at 0xE6F88.
void room_names(ModuleImage& m);
// The names the room script start takes after a linked play and in the
// linked modes, at 0xE6FC8 and 0xE6FD0.
void linked_room_names(ModuleImage& m);
// The 64-bit mask at 0xE6F88 that the multiplayer scene's constructor
// clears in the save block's flag word.
void multiplayer_scene_flag_mask(ModuleImage& m);

// The board's part-name routine (the module's own code, at an address no
// translated function takes) and the registration of the chains' module
// routines: in the child, after `start`.
uint32_t board_part_name_routine();
void register_room_routines();
// The record board's class table at 0xF72A0: its part-name operation,
// answering `root0` and `root1` for the two layer roots.
void record_board_class_table(ModuleImage& m, const std::string& root0, const std::string& root1);
// The record board's class table at 0xF72A0, its item bundles' names,
// part names, zone cases, item arms and data files' names at
// 0xF0180..0xF0484, and those files on the disc: the grid and the world's
// footprints and items.
void record_board_data(ModuleImage& m, const Disc& disc, const RoomWorld& world);

// The names of the record board's 34 bundles (the tests' own, one per
// name address): the format of slot 0, of slots 1 to 17 (ids below 138
// and 138 or more), the fixed names of slots 18 to 24, the formats of
// slots 25 to 30, 31, 32 and 33. Each is a bundle file on the disc.
inline const ModuleImage::Text kBoardBundleNames[] = {
    {0x000F0180, "rb_base"},   {0x000F01C8, "rb_first"},  {0x000F01A0, "rb_firsthi"}, {0x000F01F0, "rb_sw1"},
    {0x000F020C, "rb_sw2"},    {0x000F022C, "rb_sw3"},    {0x000F024C, "rb_sw4"},     {0x000F026C, "rb_sw5"},
    {0x000F0290, "rb_sw6"},    {0x000F02B0, "rb_sw7"},    {0x000F02D0, "rb_second"},  {0x000F02F4, "rb_third0"},
    {0x000F0318, "rb_third1"}, {0x000F0338, "rb_third2"}};

// The colour of every texel of the board bundle kBoardBundleNames[k]:
// opaque, each channel exact in the frame buffer's five bits, one per
// bundle.
inline constexpr uint32_t board_bundle_colour(size_t k) {
    return 0xFF000000u | (uint32_t)(8 * (k + 1)) << 16 | 0x0000A020u;
}

// Character 1's bundle name (the tests' own); character 0 takes the party
// map's avatar bundle "pm_avatar". The colours of their texels, as above.
inline constexpr const char* kOtherCharacterBundle = "rm_other";
inline constexpr uint32_t kCharacterColour[2] = {0xFF2058F8, 0xFFF8C810};

// The character code resolver's cases at 0xE7108 and the names of the
// characters 0 and 1, whose bundle goes on the disc.
void room_character_tables(ModuleImage& m, const Disc& disc);

// The player actor's class table at 0xF7300 and its behaviour arms at
// 0xF09A0.
void player_actor_class_table(ModuleImage& m);

// The grid movement's case tables at 0xF042C, 0xF0488 and 0xF04A8.
void grid_case_tables(ModuleImage& m);

// The room's per-frame tail: the keep-apart width at 0xE70E0 and the
// event arms at 0xE70E8.
constexpr double kKeepApartWidth = 24.0;
void room_tail_data(ModuleImage& m);

// The plain scene of scene 4 (the relay back to scene 3): its virtual
// table at 0xF7590.
void relay_scene_class_table(ModuleImage& m);

// The room script: it sets the world's progress flags (opcode 227), places
// the characters (opcode 179), clears the event pending flag 644 so that
// the room takes input, sets flag 645; with walks it waits until the gate
// global is 2 and starts them; then it waits a frame at a time until the
// gate is 1; then it sets the gate to 0, leaves for scene
// 4 (opcode 39, with the world's next script name or none) and ends. Scene
// 4 changes to scene 3 again, and the new room's script waits at the gate
// anew.
game_files::Bytes room_script(const RoomWorld& world);

// The name of the next room's script file for the pending name `name`:
// the format 0xE6F9C of the room's names.
std::string pending_script_file(const std::string& name);

// The start-up files of a chain that goes from the hub to the room: the
// hub's first script hands over to the flow's course step with globals 49
// and 50 at 0 and 51 at 3, whose scene-3 entry fades out and requests the
// multiplayer scene.
StartUpFiles room_start_up(const RoomWorld& world);

// Everything a chain from the start-up to the room plants.
void plant_room(ChainHost& host, const RoomWorld& world);

// The multiplayer scene when it is the current scene, else 0; its state.
uint32_t room_scene();
uint32_t room_state();

} // namespace chain
