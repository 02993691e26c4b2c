// What the chains of the menu screens of slots 1, 5 and 9 share: bundles
// of numbered parts, archives written again, the hub's layout ready step,
// the element kind-handler row, and the queries of the page's manager and
// heap their checks use.
#pragma once

#include "chains/chain_kit.h"
#include "chains/screens.h"
#include "game_files.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace chain {

// A part of a graphics bundle (one of its animations) that lists one element
// record per animation number 0..numbers-1, labelled 0x200 + n (the label
// the layer manager's element binding looks for) and playing frame n.
struct NumberedPart {
    std::string name;
    int numbers;
};
game_files::Bytes numbered_parts_bundle(const std::string& bundle, const std::vector<NumberedPart>& parts);

// Writes the disc's archive `name` (as the start-up's builders wrote it)
// again: each of `members` replaces the member of its name or is added.
void replace_in_archive_file(const std::filesystem::path& path, const std::vector<game_files::Member>& members);
void replace_in_archive(const ChainHost& host, const std::string& name, const std::vector<game_files::Member>& members);

// A class table's entries {this-adjustment 0, function} at byte offsets.
void class_table_entries(ModuleImage& m, uint32_t table, std::initializer_list<std::pair<uint32_t, uint32_t>> entries);
// A routine of the module that returns at once, for the class-table
// entries that the page calls and the module's data fills with a routine
// no Part names.
constexpr uint32_t kReturnsAtOnce = 0x000A2754;

// The script runners in the script holder's four slots.
uint32_t script_runners();

// The elements of a UI layer manager that are bound to an object.
uint32_t bound_elements(uint32_t mgr);
// Bytes in use in arena `id`, 0 when there is none.
uint32_t arena_used(const std::vector<ArenaUse>& use, uint32_t id);
// A gtest failure for every arena whose bytes in use differ, but for the
// arenas `besides`.
void expect_arenas_as_before(const std::vector<ArenaUse>& before, const std::vector<ArenaUse>& after,
                             std::initializer_list<uint32_t> besides);
// The bytes a heap block of `size` takes in its arena (with its header,
// at the default alignment).
constexpr uint32_t heap_block(uint32_t size) { return ((size + 15) & ~15u) + 16; }

} // namespace chain
