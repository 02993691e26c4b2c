// The party map's module data and files for the chains: the scene's class
// and state tables, the names of the map's files, the maps the save block
// takes from the data archive, and a hub script that hands over to the
// party map.
#pragma once

#include "chains/chain_kit.h"
#include "chains/module_image.h"
#include "chains/start_up.h"
#include "game_files.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace chain {

// A party map as the save block keeps it: the map marker, width and height
// in cells, then per cell a tile word and an event code, row by row.
struct PartyMap {
    uint16_t width = 0, height = 0;
    std::vector<uint16_t> tiles, events; // width * height each
    PartyMap(uint16_t w, uint16_t h, uint16_t tile);
    uint16_t& tile(int c, int r) { return tiles[(size_t)r * width + c]; }
    uint16_t& event(int c, int r) { return events[(size_t)r * width + c]; }
    game_files::Bytes bytes() const;
};

// The tile codes the chains' maps use: the start tile, a stop tile, a
// horizontal and a vertical path tile.
constexpr uint16_t kStartTile = 0x30, kStopTile = 0x01, kAcrossTile = 0x80, kDownTile = 0x88;

// The tile-code tables' rows (the module's values are not given; every row
// its own): a code, the element of the tile package that shows it (its base
// picture) and its overlay element. Besides the three codes above, one stop
// code per map that only the start tile is drawn as (the start-tile table
// below), so that each map's start tile shows a picture of its own.
struct TileCodeRow {
    uint16_t code;
    int16_t base, overlay;
};
inline constexpr TileCodeRow kTileCodes[] = {{kStopTile, 0, 9},  {kAcrossTile, 1, 10}, {kDownTile, 2, 11},
                                             {0x31, 3, 12},      {0x32, 4, 13},        {0x33, 5, 14},
                                             {0x34, 6, 15},      {0x35, 7, 16},        {0x36, 8, 17}};
// The tile code the start tile is drawn as, per map number.
inline constexpr uint16_t kStartDrawn[6] = {0x31, 0x32, 0x33, 0x34, 0x35, 0x36};
// The gate base per map number: gate g of map n opens with progress flag
// base + g - 1. The module's values are not given: 1 + 63 n, the block of
// flags that the collectibles of group n set (item g sets flag g + 63 n),
// so that every map's gates open with its own collectibles.
inline constexpr uint32_t kGateBase[6] = {1, 64, 127, 190, 253, 316};
// The background's scroll factors (x, y) per background id (the map
// number); the module's are not given: a different pair for every id.
inline constexpr float kScrollFactor[6][2] = {{0.25f, 0.0625f},  {0.375f, 0.125f}, {0.5f, 0.1875f},
                                              {0.625f, 0.25f},   {0.75f, 0.3125f}, {0.875f, 0.375f}};
// The display element branches the kinds 1 to 30 take at 0xF0018 (kind k
// the branch k - 1 modulo 14 of these), with the element each answers for
// a parameter whose high byte is above 1 (the first two answer 10 and 11
// for a high byte of 0 or 1, the variant branch by the parameter's bits 4
// to 7). The branch of the two byte tables is left out: those tables are
// not planted.
struct DisplayBranch {
    uint32_t address;
    int16_t element;
};
inline constexpr DisplayBranch kDisplayBranches[14] = {
    {0x000A2FA8, 0}, {0x000A2FBC, 0},  {0x000A2FD0, 14}, {0x000A2FE4, 5}, {0x000A2FF8, 6},
    {0x000A300C, 7}, {0x000A3020, 4},  {0x000A3034, 8},  {0x000A3048, 9}, {0x000A305C, 12},
    {0x000A3070, 13}, {0x000A30C0, -1}, {0x000A30D4, 15}, {0x000A30E8, 14}};
inline constexpr const DisplayBranch& display_branch(uint32_t kind) { return kDisplayBranches[(kind - 1) % 14]; }

// The chains' first map, 20 x 16, empty but for a path network: the start
// tile at (6, 5), a path right to the stop at (9, 5), from there a path
// down to the stop at (9, 8).
PartyMap path_map();

// An event definition of the map's event table: the kind word (its low 12
// bits the kind, bit 15 builds the event object's pictures and enables a
// script event), the parameter, the second code (the code a refused step
// leaves in the tile) and the follow-up code (the code a used event
// leaves).
struct EventRecord {
    uint16_t kind = 0, param = 0, second = 0, follow = 0;
};

// What a chain's party map holds: the first maps of the save block (the
// others are the start-up's filler maps), the event table (record i for
// the event codes i, 1000 + i, ...) and the script the script events below
// 20000 start.
struct PartyMapWorld {
    PartyMapWorld(std::vector<PartyMap> m = {}) : maps(std::move(m)) {}
    std::vector<PartyMap> maps;
    std::vector<EventRecord> events;
    game_files::Bytes event_script;
};

// A package whose animations (its parts) each list the same elements, one
// per label 0x200 + n for n below `labels`; one animation per name of
// `parts`, then unnamed ones up to `count`; `textured`: 16 x 16 pictures
// of the package's one texture, whose texels are all `colour` (R, G, B, A
// bytes, red lowest) when it is not 0. As the bundle file `name`.
game_files::Member package(const std::string& name, int labels, std::vector<std::string> parts, size_t count = 0,
                           bool textured = false, uint32_t colour = 0);

// The colour of every texel of the party map's tile package: opaque, each
// channel exact in the frame buffer's five bits.
inline constexpr uint32_t kTileColour = 0xFF30A058;

// The party map scene's virtual table at 0xF6D88 and its handler per state
// at 0xE6E20.
void party_map_scene_data(ModuleImage& m);

// The party map manager's file names at 0xEFCB0 and 0xEFCBC, its song per
// map at 0xEFCC8 and the region focus's arm per phase at 0xEFCF0.
void party_manager_data(ModuleImage& m);
// The map object's bundle and file names from 0xEFDA0, its gate bases at
// 0xEFE20, tile-code tables at 0xEFE38 to 0xEFF10, window template at
// 0xF5E28 and backgrounds' names and scroll factors at 0xF5E10 and 0xEFD10.
void party_map_view_data(ModuleImage& m);
// The event objects' display element branch per kind at 0xF0018, handler
// per kind at 0xF0090 and the script events' names at 0xEFFBC to 0xEFFEC.
void event_object_tables(ModuleImage& m);
// The character resource names' jump tables at 0xF1020 and 0xF1080 and the
// names of the chains' avatar.
void character_name_tables(ModuleImage& m);
// The first code address from `from` on that no translated function takes.
uint32_t free_code_address(uint32_t from);
// The avatar's class table at 0xF7288.
void avatar_class_table(ModuleImage& m);
// The map menu's package and part names at 0xF0100 to 0xF0154.
void map_menu_names(ModuleImage& m);
// Everything above, and the party map's files on the disc: the map's
// archive (the tile package and the world's event table) and the
// backgrounds' archive.
void party_map_data(ModuleImage& m, const Disc& disc, const PartyMapWorld& world);
// The members of the scripts' archive (which the scene holder hands to the
// party map as its shared file): the map's layers, object file, avatar and
// menu, and the event script.
std::vector<game_files::Member> party_map_shared_files(const PartyMapWorld& world);

// The start-up files of a chain that goes from the hub to the party map:
// the hub's first script hands over to the flow's course step with global
// 50 = 1 and global 52 = 0, whose scene-5 entry fades out and requests the
// party map; the world's maps are the six maps of the new save block.
StartUpFiles party_map_start_up(const PartyMapWorld& world);

// Everything a chain from the start-up to the party map plants.
void plant_party_map(ChainHost& host, const PartyMapWorld& world);

// The party map scene's queries: its state (all ones when the current
// scene is no party map), its manager, party controller and map object.
uint32_t party_map_state();
uint32_t party_manager();
uint32_t party_controller();
uint32_t party_map_object();

} // namespace chain
