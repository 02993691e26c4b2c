/*
 * Packs the bundle and archive bytes that menu screen chains put on the disc, and reads back what
 * a running page holds. An archive is edited by splitting it into pairs of name hash and data,
 * changing the pairs and packing the whole set again. The counts of elements and runners are taken
 * from guest memory at the moment of the call, while the arena helpers work on snapshots the
 * caller took.
 */
#include "chains/menu_shared_data.h"

#include "chains/disc.h"
#include "host_files.h"
#include "runtime/guest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

namespace chain {

using game_files::Bytes;

namespace {

// Each byte goes through uint8_t first: where char is signed, a byte of 0x80 or more would
// otherwise spread its sign over the higher bytes.
uint32_t le32(const std::string& b, size_t at) {
    return (uint8_t)b[at] | (uint32_t)(uint8_t)b[at + 1] << 8 | (uint32_t)(uint8_t)b[at + 2] << 16 |
        (uint32_t)(uint8_t)b[at + 3] << 24;
}

} // namespace

void replace_in_archive(const ChainHost& host, const std::string& name,
                        const std::vector<game_files::Member>& members) {
    replace_in_archive_file(host.data() / kDiscFolder / name, members);
}

void replace_in_archive_file(const std::filesystem::path& path, const std::vector<game_files::Member>& members) {
    const std::string file = read_file(path).value_or("");
    // A file that cannot be read counts as empty and stops here as well, before the count at bytes
    // 2 and 3 is read.
    if (file.size() < 8) throw std::runtime_error("no archive " + path.string());
    const uint32_t count = (uint8_t)file[2] | (uint32_t)(uint8_t)file[3] << 8;
    std::vector<std::pair<uint32_t, Bytes>> entries;
    for (uint32_t i = 0; i < count; ++i) {
        // The 12-byte records (hash, offset from the start of the file, size) follow an 8-byte
        // header, so record 2 starts at byte 32.
        const size_t e = 8 + 12 * (size_t)i;
        const uint32_t at = le32(file, e + 4), size = le32(file, e + 8);
        entries.push_back({le32(file, e), Bytes(file.begin() + at, file.begin() + at + size)});
    }
    for (const game_files::Member& m : members) {
        const uint32_t hash = game_files::name_hash(m.name);
        bool replaced = false;
        // No early exit: every entry with this hash takes the new data. Of two members with one
        // name, the later wins.
        for (auto& e : entries)
            if (e.first == hash) {
                e.second = m.data;
                replaced = true;
            }
        if (!replaced) entries.push_back({hash, m.data});
    }
    const Bytes b = game_files::hashed_archive(entries);
    write_file(path, std::string(b.begin(), b.end()));
}

Bytes numbered_parts_bundle(const std::string& bundle, const std::vector<NumberedPart>& parts) {
    game_files::Package p;
    int most = 0;
    for (const NumberedPart& part : parts) most = std::max(most, part.numbers);
    // The parts share one set of elements, as many as the largest part needs: parts of 3 and 5
    // make five, and the first lists 0, 1, 2, -1.
    for (int n = 0; n < most; ++n) {
        game_files::PackageElement e;
        e.kind = 4; // a plain coloured quad: no texture member to load
        e.id = (int16_t)(0x200 + n);
        // Animation n plays frame n alone: the animations of a part do not
        // overlap, so an element's position test tells them apart.
        e.first = (int16_t)n;
        e.end = (int16_t)(n + 1);
        p.elements.push_back(e);
    }
    for (const NumberedPart& part : parts) {
        std::vector<int16_t> list;
        for (int n = 0; n < part.numbers; ++n) list.push_back((int16_t)n);
        list.push_back(-1);
        p.animations.push_back({part.name, 16, 16, list});
    }
    return p.bundle_file(bundle);
}

void class_table_entries(ModuleImage& m, uint32_t table, std::initializer_list<std::pair<uint32_t, uint32_t>> entries) {
    // Each entry takes 8 bytes, the function landing at slot + 4.
    for (const auto& [slot, fn] : entries) m.put_words(table + slot, {0, fn});
}

uint32_t bound_elements(uint32_t mgr) {
    // The element table at +0x1004, its size at +0x3006; an element's
    // object at +20.
    uint32_t n = 0;
    const uint32_t count = psp_read16(mgr + 0x3006);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t e = psp_read32(mgr + 0x1004 + 4 * i);
        if (e != 0 && psp_read32(e + 20) != 0) ++n;
    }
    return n;
}

uint32_t script_runners() {
    // The script holder's runner slots at 0x1328CC + 4.
    uint32_t n = 0;
    for (uint32_t i = 0; i < 4; ++i) n += psp_read32(0x001328CC + 4 + 4 * i) != 0;
    return n;
}

uint32_t arena_used(const std::vector<ArenaUse>& use, uint32_t id) {
    for (const ArenaUse& a : use)
        if (a.id == id) return a.used;
    return 0;
}

void expect_arenas_as_before(const std::vector<ArenaUse>& before, const std::vector<ArenaUse>& after,
                             std::initializer_list<uint32_t> besides) {
    // Stops this function before after[i] could run past the end; the caller carries on. Arenas
    // are paired by index, so both snapshots need the same order.
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < before.size(); ++i) {
        if (std::find(besides.begin(), besides.end(), before[i].id) != besides.end()) continue;
        EXPECT_EQ(after[i], before[i]) << "arena " << before[i].id;
    }
}

} // namespace chain
