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
// of the package's one texture. As the bundle file `name`.
game_files::Member package(const std::string& name, int labels, std::vector<std::string> parts, size_t count = 0,
                           bool textured = false);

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
