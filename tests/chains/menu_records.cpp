#include "chains/menu_records.h"

#include "chains/disc.h"
#include "chains/menu_hub_extra.h"
#include "chains/module_tables.h"
#include "host_files.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace chain {

namespace {

constexpr const char* kBundle = "records.pkg";

// The parts, by the address of their names, with the animation numbers
// bound or started on them.
struct Part {
    uint32_t at;
    const char* name;
    std::vector<int16_t> animations;
};
const Part kParts[] = {
    {0x000E85A8, "rec_a", {0, 1}},
    {0x000E85B8, "rec_b", {0, 1, 2, 3}},
    {0x000E85C4, "rec_4", {0}},
    {0x000E85D4, "rec_5", {0}},
    {0x000E85E8, "rec_6", {0}},
    {0x000E85F8, "rec_30", {0, 1}},
    {0x000E8604, "row0", {0}},
    {0x000E8610, "row", {0}},
    {0x000E861C, "rec_90", {0, 1}},
    {0x000E8628, "rec_31", {0, 1, 2, 3, 4, 5, 6}}, // the entry index
    {0x000E8634, "rec_40", {0}},
    {0x000E863C, "digit", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
    {0x000E864C, "entry", {0}},
    {0x000E865C, "rank", {0}},
    {0x000E866C, "icon", {0, 1, 2, 3, 4}}, // the levels
};

// The disc's archive `name` again, with its member `member` replaced by
// `data` (as it lies in the archive). An archive keeps its members' hashes
// only, so the directory is written here.
void replace_member(const ChainHost& host, const std::string& name, const std::string& member,
                    const game_files::Bytes& data) {
    const std::string file = read_file(host.data() / kDiscFolder / name).value_or("");
    const auto u32 = [&](size_t at) {
        return (uint32_t)(uint8_t)file.at(at) | (uint32_t)(uint8_t)file.at(at + 1) << 8 |
            (uint32_t)(uint8_t)file.at(at + 2) << 16 | (uint32_t)(uint8_t)file.at(at + 3) << 24;
    };
    const uint32_t count = (uint8_t)file.at(2) | (uint32_t)(uint8_t)file.at(3) << 8;
    std::vector<std::pair<uint32_t, game_files::Bytes>> members;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t hash = u32(8 + 12 * i), at = u32(12 + 12 * i), size = u32(16 + 12 * i);
        members.push_back({hash,
                           hash == game_files::name_hash(member)
                               ? data
                               : game_files::Bytes(file.begin() + at, file.begin() + at + size)});
    }
    game_files::Bytes b = {'A', 'C'};
    game_files::put16(b, count);
    const uint32_t directory = 8 + 12 * count;
    game_files::put32(b, directory);
    uint32_t at = directory;
    for (const auto& [hash, bytes] : members) {
        game_files::put32(b, hash);
        game_files::put32(b, at);
        game_files::put32(b, (uint32_t)bytes.size());
        at += (uint32_t)bytes.size();
    }
    for (const auto& m : members) b.insert(b.end(), m.second.begin(), m.second.end());
    host.disc().put(name, b);
}

constexpr uint32_t kRecordSize = 132, kRecordCount = 87;
constexpr uint32_t kSaveBlock = 0x00133C70, kSaveSize = 343864;
constexpr const char* kSaveFile = "ms/PSP/SAVEDATA/QKTZ04183/RIV2DAT";
// The progress flags (bit n & 31 of the word at 0x187A74 + 4 (n >> 5)).
constexpr uint32_t kProgressFlags = 0x00187A74, kSongFlagBase = 2017;
// A profile: the name at +0, the console's address at +14, song group g's
// entry e at +24 + 56 g + 8 e (best value +0, count +4, level +7).
constexpr uint32_t kAddress = 14, kGroups = 24, kGroupSize = 56;

} // namespace

void records_song_table(const ChainHost& host) {
    // The boot records without item ids; record 0 is never listed, records
    // past the songs keep id 0, whose flag is not set.
    game_files::Bytes table = boot_table132_without_items();
    for (uint32_t i = 1; i <= kRecordSongs; ++i) {
        game_files::set32(table, kRecordSize * i + 0, i); // song group
        game_files::set32(table, kRecordSize * i + 4, i); // item id
        game_files::set32(table, kRecordSize * i + 0x70, game_files::name_hash("song" + std::to_string(i)));
    }
    replace_member(host, "boot.arc", "table132.bin", game_files::stored(table));
}

void records_save(const ChainHost& host) {
    const std::filesystem::path path = host.data() / kSaveFile;
    std::string block = read_file(path).value_or("");
    if (block.size() != kSaveSize) throw std::logic_error("no save block on the stick");
    const auto at = [&](uint32_t address) -> char* { return &block[address - kSaveBlock]; };
    const auto put32 = [&](uint32_t address, uint32_t v) {
        for (int k = 0; k < 4; ++k) at(address)[k] = (char)(v >> (8 * k));
    };
    for (uint32_t i = 1; i <= kRecordSongs; ++i) {
        const uint32_t n = kSongFlagBase + i, word = kProgressFlags + 4 * (n >> 5);
        uint32_t v = 0;
        for (int k = 0; k < 4; ++k) v |= (uint32_t)(uint8_t)at(word)[k] << (8 * k);
        put32(word, v | 1u << (n & 31));
    }
    for (const ReceivedProfile& p : kReceived) {
        const uint32_t r = profile(p.slot);
        const char16_t name[] = u"AB";
        for (int k = 0; k < 3; ++k) {
            at(r)[2 * k] = (char)(name[k] & 0xFF);
            at(r)[2 * k + 1] = (char)(name[k] >> 8);
        }
        for (int k = 0; k < 6; ++k) at(r + kAddress)[k] = (char)p.address[k];
        for (uint32_t g = 1; g <= kRecordSongs; ++g) {
            put32(r + kGroups + kGroupSize * g, p.best + 10 * g);
            put32(r + kGroups + kGroupSize * g + 4, 1);
        }
    }
    write_file(path, block);
}

void records_class_table(ModuleImage& m) {
    menu_screen_class_table(m, 0x000F70D8, 0x0004EBEC, 0x0004EC28, 0x0004EE50, 0x0004FF0C);
}

void records_names(ModuleImage& m) {
    // The texts are the tests' own. The init prints two lines per profile,
    // one with each format (the profile's number, then its console address
    // or its record): a text of its own for each.
    m.put_texts({{0x000E8540, kBundle},
                 {0x000E8554, kProfileLineA},
                 {0x000E8568, kProfileLineB},
                 {0x000E8580, "rec_keep"},
                 {0x000E858C, "rec_drop"},
                 {0x000E8598, "rec_ask"}});
    // The empty text the confirmation's slots are drawn with.
    m.zero(0x000E857C, 4);
    for (const Part& p : kParts) m.put_text(p.at, p.name);
    // The text a name lookup falls back to when no table holds the name.
    fallback_text(m);
}

game_files::Bytes records_layout() {
    std::vector<PartSpec> parts;
    for (const Part& p : kParts) {
        parts.push_back({p.name, {}});
        for (int16_t n : p.animations) parts.back().labels.push_back((int16_t)(0x200 + n));
    }
    return parts_package(parts).bundle_file(kBundle);
}

void plant_records(ChainHost& host) {
    plant_menu_screen_on_hub(host, 2);
    ModuleImage& m = host.module();
    records_class_table(m);
    digit_writer_table(m);
    records_names(m);
    screen_bundle_archive(host.disc(), {{kBundle, game_files::stored(records_layout())}});
    records_song_table(host);
}

} // namespace chain
