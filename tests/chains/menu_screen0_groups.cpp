#include "chains/menu_screen0_groups.h"

#include "chains/menu_screen0.h"

#include "game_files.h"
#include "runtime/hle/atrac_files.h"

#include <cstdio>
#include <string>

namespace chain {

namespace {

using game_files::Bytes;

void set16(Bytes& b, size_t at, uint16_t v) {
    b[at] = (uint8_t)v;
    b[at + 1] = (uint8_t)(v >> 8);
}

std::string format(const char* f, uint32_t n) {
    char b[64];
    std::snprintf(b, sizeof b, f, n, n);
    return b;
}

constexpr const char* kArchive = "RECORDS/%u/set%u.arc";
constexpr const char* kMembers[4] = {"rec%u.bin", "tab%u.bin", "grp%u.bin", "lst%u.bin"};

} // namespace

void record_set_names(ModuleImage& m) {
    // The module's texts are not given; the tests' own. An archive's folder
    // and the archive lie in the record-set directory; the folder's format
    // names the folder the archive's format names.
    m.put_text(0xEE620, "RECORDS/%d");
    m.put_text(0xEE62C, "RECORDS/%d/set%d.arc");
    m.put_texts({{0xEE648, "rec%d.bin"}, {0xEE664, "tab%d.bin"}, {0xEE680, "grp%d.bin"}, {0xEE6A0, "lst%d.bin"}});
}

std::string record_set_archive_name(uint32_t archive) { return format(kArchive, archive); }

Bytes record_set_archive(const RecordSetEntry& e, const std::vector<std::pair<uint32_t, uint32_t>>& words,
                         const std::vector<game_files::Member>& extra) {
    // The DataTable88 record (member 1), whose column 1 is the record's id,
    // the key the group list's preview looks its archive up by; the
    // DataTable40 record (member 2), all zero; the second 88-byte record
    // (member 3): the id, the group number, the sort words 3 and 4, word 8
    // (the row's animation in view mode 0, and list 0's sort word) and +56 =
    // 5 (below 1000); the list file (member 4): the key (the id) and five
    // lists of no entries (one u16 each, after the 22-byte head).
    Bytes rec(88, 0), tab(40, 0), grp(88, 0), lst(2 * 16, 0);
    game_files::set32(rec, 4, e.id);
    for (const auto& [at, v] : words) game_files::set32(rec, at, v);
    game_files::set32(grp, 4, e.id);
    game_files::set32(grp, 8, e.group);
    game_files::set32(grp, 12, e.order);
    game_files::set32(grp, 16, e.order);
    game_files::set32(grp, 32, e.order);
    game_files::set32(grp, 56, 5);
    set16(lst, 0, (uint16_t)e.id);
    for (uint32_t b = 0; b < 5; ++b) set16(lst, 2 + 4 * b, (uint16_t)(11 + b));
    const Bytes* data[4] = {&rec, &tab, &grp, &lst};
    std::vector<game_files::Member> members;
    for (uint32_t k = 0; k < 4; ++k) members.push_back({format(kMembers[k], e.archive), game_files::stored(*data[k])});
    members.insert(members.end(), extra.begin(), extra.end());
    return game_files::archive(members);
}

void record_set_archives(const Disc& disc) {
    // Per archive its file, whose folder makes the record-set directory, and
    // the group list's preview track of the archive: a short silent song.
    for (const RecordSetEntry& e : kRecordSet) {
        disc.put(record_set_archive_name(e.archive), record_set_archive(e));
        atrac_files::Track song;
        song.frames = 64;
        disc.put(format("g%u.at3", e.archive), atrac_files::riff(song));
    }
}

void list_choice_masks(ModuleImage& m) {
    // The module's masks are not given: each slot's mask is one bit of the
    // flag word's low word of its own (bits 0, 1, 2), compared with 0, so a
    // slot remembers the group list once its bit is set.
    m.put_words(0xE8838, {1, 0});
    m.put_words(0xE8840, {0, 0});
    m.put_words(0xE8848, {2, 0});
    m.put_words(0xE8850, {4, 0});
}

void group_item_sort_tables(ModuleImage& m) {
    // The item table's comparator record: the item table comparator as a
    // plain member function. Which sort-kind arm a view selector reaches
    // and which compare a sort kind takes are the module's and not given:
    // view selector v reaches the v-th arm in address order (sort kind
    // 8 + v); of the two compares a sort kind can take, the even kinds take
    // the record compare with tie-breaks and the odd ones the plain record
    // compare, so that neighbouring kinds differ.
    m.put_words(0xE7348, {0, 0x0002E160});
    for (uint32_t v = 0; v < 7; ++v) {
        m.put32(0xE75B0 + 4 * v, 0x0002C828 + 0x10 * v);
        m.put32(0xE76C8 + 4 * v, v % 2 == 0 ? 0x0002E1B8 : 0x0002E1BC);
    }
}

void plant_screen0_groups(ChainHost& host, const ScriptStep& before_open) {
    plant_screen0(host, ScreenFlow::restart, before_open);
    record_set_names(host.module());
    record_set_archives(host.disc());
    list_choice_masks(host.module());
    group_item_sort_tables(host.module());
}

} // namespace chain
