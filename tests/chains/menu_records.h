// The records screen's module tables and layout bundle (factory slot 2),
// for the chains that open it from the menu hub.
#pragma once

#include "chains/chain_kit.h"
#include "game_files.h"

#include <cstdint>

namespace chain {

// The screen's class table at 0xF70D8.
void records_class_table(ModuleImage& m);
// The layout bundle's name at 0xE8540, the init's two print formats at
// 0xE8554 and 0xE8568, the empty text at 0xE857C, the confirmation's text
// names at 0xE8580, 0xE858C and 0xE8598, and the fifteen part names from
// 0xE85A8 to 0xE866C.
void records_names(ModuleImage& m);
// The layout bundle: a package with the fifteen parts.
game_files::Bytes records_layout();

// The songs of the hub's song list: ListRecords 1 to kRecordSongs of the
// game database's 132-byte table (table132.bin in the boot archive), each
// of song group and item id equal to its index, listed once its progress
// flag (id + 2017) is set.
constexpr uint32_t kRecordSongs = 3;
void records_song_table(const ChainHost& host);

// ProfileRecord p of the save block, and the chains' two received
// profiles: slots 1 and 2, with a best value in entry 0 of every song's
// group, each group's its own (`best` + 10 x group; slot 2's the higher).
constexpr uint32_t kProfiles = 0x0014C414, kProfileSize = 5960;
constexpr uint32_t profile(uint32_t p) { return kProfiles + kProfileSize * p; }
struct ReceivedProfile {
    uint32_t slot;
    uint8_t address[6];
    uint32_t best;
};
constexpr ReceivedProfile kReceived[] = {{1, {1, 2, 3, 4, 5, 6}, 500}, {2, {6, 5, 4, 3, 2, 1}, 700}};
// Writes the songs' progress flags and the received profiles into the save
// file a first start left on the memory stick.
void records_save(const ChainHost& host);

// The formats of the two lines the screen's init prints for each profile
// (at 0xE8554 and 0xE8568).
inline constexpr const char* kProfileLineA = "profile %d address\n";
inline constexpr const char* kProfileLineB = "profile %d record\n";

// plant_menu_screen_on_hub for slot 2 with all of the above but the save.
void plant_records(ChainHost& host);

} // namespace chain
