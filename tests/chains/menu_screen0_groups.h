// The slot-0 screen's group list as the menu-screen chains need it: the
// game database's archive record set that the start-up loads from the disc
// and the cursor memory's list-choice masks, one builder per table or file.
#pragma once

#include "chains/chain_kit.h"
#include "chains/disc.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace chain {

// One archive of the record set: its number, and of its second 88-byte
// record the id (+4), the group number (+8) and the value of its sort
// words 3, 4 and 8.
struct RecordSetEntry {
    uint32_t archive, id, group, order;
};
inline constexpr RecordSetEntry kRecordSet[] = {{1, 11, 1, 3}, {2, 12, 1, 2}, {3, 13, 2, 1}};

// The record set's names: the folder format at 0xEE620, the archive format
// at 0xEE62C and the four member formats at 0xEE648, 0xEE664, 0xEE680 and
// 0xEE6A0.
void record_set_names(ModuleImage& m);
// The path of archive `archive` in the record-set directory (named at
// 0xE6EA8), by the archive format of record_set_names, and the archive of
// an entry: its four members, of the member formats' names, then `extra`;
// `words` are further words of its DataTable88 record, by byte offset.
std::string record_set_archive_name(uint32_t archive);
game_files::Bytes record_set_archive(const RecordSetEntry& e, const std::vector<std::pair<uint32_t, uint32_t>>& words = {},
                                     const std::vector<game_files::Member>& extra = {});
// The record-set directory with a folder, an archive and a preview track
// per entry of kRecordSet.
void record_set_archives(const Disc& disc);
// The cursor memory's list-choice masks at 0xE8838, 0xE8848 and 0xE8850 and
// their comparison value at 0xE8840.
void list_choice_masks(ModuleImage& m);

// The group item table's sort: its comparator record at 0xE7348, the
// sort-kind arms by view selector at 0xE75B0 and the compares by sort kind
// at 0xE76C8.
void group_item_sort_tables(ModuleImage& m);

// Everything the slot-0 screen's group list reads beyond the category
// list's chain (plant_screen0, whose script runs `before_open` before each
// open of the screen).
void plant_screen0_groups(ChainHost& host, const ScriptStep& before_open = {});

} // namespace chain
