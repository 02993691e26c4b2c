#include "chains/menu_screen0.h"
#include "chains/disc.h"

#include "chains/menu_shared_data.h"
#include "chains/module_tables.h"
#include "chains/start_up.h"

#include "game_files.h"
#include "host_files.h"
#include "runtime/hle/atrac_files.h"

#include <initializer_list>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace chain {

namespace {

// A class table's entries by byte offset: {this adjustment 0, function}.
void class_entries(ModuleImage& m, uint32_t table, std::initializer_list<std::pair<uint32_t, uint32_t>> slots) {
    for (const auto& [slot, fn] : slots) m.put_words(table + slot, {0, fn});
}

// The addresses of the part names the element build reads, in address
// order; part k is named "s0p<k>" (the tests' own names).
constexpr uint32_t kPartNames[] = {0xE86B8, 0xE86C8, 0xE86D8, 0xE86E0, 0xE86F4, 0xE8704, 0xE8718, 0xE872C, 0xE873C,
                                   0xE874C, 0xE8758, 0xE8760, 0xE8770, 0xE877C, 0xE878C, 0xE879C, 0xE87A8, 0xE87B8,
                                   0xE87C8, 0xE87D4, 0xE87E0, 0xE87EC, 0xE87F8, 0xE8810, 0xE8820};
constexpr size_t kParts = sizeof kPartNames / sizeof kPartNames[0];

// The animation numbers the screen plays: those of its element build (up
// to 13), the value maps' (up to 26) and the mode index (up to 6).
constexpr int16_t kAnimations = 27;

std::string part_name(size_t k) { return "s0p" + std::to_string(k); }

using game_files::Bytes;

constexpr uint32_t kSaveBlock = 0x133C70;
constexpr const char* kSaveFile = "ms/PSP/SAVEDATA/QKTZ04183/RIV2DAT";

// A record file of `size`-byte records: a u16 key, then text fields of 24
// bytes.
Bytes record_file(uint32_t size, const std::vector<std::pair<uint16_t, std::vector<std::string>>>& records) {
    Bytes b;
    for (const auto& [key, texts] : records) {
        const size_t at = b.size();
        b.resize(at + size, 0);
        b[at] = (uint8_t)key;
        b[at + 1] = (uint8_t)(key >> 8);
        for (size_t t = 0; t < texts.size(); ++t)
            for (size_t c = 0; c < texts[t].size() && c < 23; ++c) b[at + 2 + 24 * t + c] = (uint8_t)texts[t][c];
    }
    return b;
}

} // namespace

void screen0_class_table(ModuleImage& m) {
    // Deleting destructor, set-up, close, then entries 4 and 5, which the
    // page calls every frame from its list step and its draw step. The
    // per-frame method sits in entry 5; what entry 4 holds is the module's
    // and not given, so it takes the screen's empty routine, which returns
    // at once.
    class_entries(m, 0x000F7108,
                  {{8, 0x00050C1C}, {16, 0x00051178}, {24, 0x000513A8}, {32, 0x00051170}, {40, 0x00053F30}});
}

void screen0_names(ModuleImage& m) {
    // The layout bundle's name and the names of the parts the element build
    // creates: the module's texts are not given, these are the tests' own.
    m.put_text(0xE8678, "screen0.pkg");
    for (size_t k = 0; k < kParts; ++k) m.put_text(kPartNames[k], part_name(k));
}

game_files::Package screen0_layout() {
    // Every part named by the element build, each with the animations the
    // screen plays on it: animation n is the element record labelled
    // 0x200 + n, one frame long at frame n, so that a frame shows one record
    // of a part. The records have no kind of their own (no picture, no
    // sound): the chain checks no picture.
    game_files::Package layout;
    for (size_t k = 0; k < kParts; ++k) {
        game_files::PackageAnimation part{part_name(k), 16, 16, {}};
        for (int16_t n = 0; n < kAnimations; ++n) {
            game_files::PackageElement e;
            e.kind = 0;
            e.id = (int16_t)(0x200 + n);
            e.first = n;
            e.end = (int16_t)(n + 1);
            part.list.push_back((int16_t)layout.elements.size());
            layout.elements.push_back(e);
        }
        part.list.push_back(-1);
        layout.animations.push_back(part);
    }
    return layout;
}

void screen0_layout_bundle(const Disc& disc) {
    // The set-up loads the bundle from the hub's file the scene's request by
    // index names for the flow's selector byte, 0 while the flow's first
    // script runs: the file of the request +48, hub_b.bin.
    game_files::Package layout = screen0_layout();
    disc.put("hub_b.bin",
             game_files::archive({{"screen0.pkg", game_files::stored(layout.bundle_file("screen0.pkg"))}}));
}

void per_play_files(ChainHost& host) {
    // The game database's two per-play record files, members of the boot
    // archive (the archive its boot start keeps as its key), which the
    // screen's loading waits for; their names and texts are the tests' own.
    // The 50-byte record of key 1 names the preview track of item 1.
    host.module().put_texts({{0xEE35C, "play26.bin"}, {0xEE37C, "play50.bin"}});
    replace_in_archive(host, "boot.arc",
                       {{"play26.bin", game_files::stored(record_file(26, {{1, {"s0bundle"}}}))},
                        {"play50.bin", game_files::stored(record_file(50, {{1, {"s0songa", "s0songb"}}}))}});
}

void list_source4_file(ChainHost& host) {
    // The picture archive of the page's fourth list source, opened inside
    // the scene's archive of resource kind 1 (the hub's shared file); its
    // name is the tests' own and it holds no picture yet.
    host.module().put_text(0xE7F94, "pics4.arc");
    replace_in_archive(host, "shared.bin", {{"pics4.arc", game_files::stored(game_files::archive({}))}});
}

void item_records(ChainHost& host) {
    // The game database's 132-byte records (the item lists' ListRecords),
    // 87 of them as the item list walks expect: the boot records without
    // item ids, records 1 to 3 the screen's items.
    Bytes table = boot_table132_without_items();
    for (const Screen0Item& item : kScreen0Items) {
        const size_t at = 132 * (size_t)item.record;
        game_files::set32(table, at + 4, item.id);
        game_files::set32(table, at + 8, item.in_list2 ? 1 : 0);
        game_files::set32(table, at + 12, item.order); // sort words 3 and 4
        game_files::set32(table, at + 16, item.order);
        for (uint32_t n = 0; n < 7; ++n) game_files::set32(table, at + 44 + 4 * n, n); // present columns
    }
    replace_in_archive(host, "boot.arc", {{"table132.bin", game_files::stored(table)}});
}

const std::string& new_save_block() {
    static const std::string block = [] {
        ChainHost first("rivo2_screen0_save");
        plant_start_up(first);
        first.in_child([&] {
            first.start();
            first.run_until(900, [] { return in_scene(7); });
        });
        return read_file(first.data() / kSaveFile).value_or("");
    }();
    return block;
}

void screen0_save(ChainHost& host) {
    // The memory stick holds the block a first start made, with the
    // progress flags of the screen's items (id + 2017) set: the item lists
    // hold the items whose flag is set. Progress flag n is bit n & 31 of the
    // word 0x187A74 + 4 (n >> 5).
    std::string block = new_save_block();
    if (block.empty()) throw std::runtime_error("the first start made no save");
    for (const Screen0Item& item : kScreen0Items) {
        const uint32_t flag = item.id + 2017, at = 0x187A74 + 4 * (flag >> 5) - kSaveBlock;
        block[at + ((flag & 31) >> 3)] = (char)((uint8_t)block[at + ((flag & 31) >> 3)] | (1u << (flag & 7)));
    }
    write_file(host.data() / kSaveFile, block);
}

void screen0_value_map_tables(ModuleImage& m) {
    // The value maps' jump tables: three tables of three-digit keys (first
    // digit 0, 1, 2) and one of two-digit keys per map, the arms of a map's
    // own groups. Which arm a key reaches is the module's and not given; the
    // least the code needs is the words its keys reach (each digit 0 to 2),
    // and each of them takes the arm that returns the key read in base 3:
    // three-digit arm k returns k (arm 2 its preset 2), two-digit arms 0 to
    // 8 return 0, 1 (a2), 2 (the preset), 3, ... 8.
    struct Map {
        uint32_t tables, arms3, arms2;
    };
    for (const Map& map : {Map{0xE8858, 0x51A88, 0x51BF8}, Map{0xE89D8, 0x51D28, 0x51E98}})
        for (uint32_t x = 0; x < 3; ++x)
            for (uint32_t y = 0; y < 3; ++y)
                for (uint32_t z = 0; z < 3; ++z) {
                    m.put32(map.tables + 0x60 * x + 4 * (10 * y + z), map.arms3 + 8 * (9 * x + 3 * y + z));
                    if (z == 0) m.put32(map.tables + 0x60 * 3 + 4 * (10 * x + y), map.arms2 + 8 * (3 * x + y));
                }
}

void stream_player_class_table(ModuleImage& m) {
    // The stream player's class table: the entries its own code calls, in
    // the order of their argument lists: open (+0x10), start (+0x28), stop
    // with a fade (+0x30) and pause (+0x38).
    class_entries(m, 0x000F6C68, {{0x10, 0x00015BA8}, {0x28, 0x00015D24}, {0x30, 0x00015DD4}, {0x38, 0x00015E54}});
}

void preview_tracks(ChainHost& host) {
    // The formats of the preview track's file name: of the 50-byte record's
    // first name for the category list, of a group number for the group
    // list (the module's texts are not given; these are the tests' own),
    // and the track of the one 50-byte record: a short silent song.
    host.module().put_texts({{0xE86A8, "%s.at3"}, {0xE8688, "g%u.at3"}});
    atrac_files::Track song;
    song.frames = 64;
    host.disc().put("s0songa.at3", atrac_files::riff(song));
}

void plant_screen0(ChainHost& host, ScreenFlow flow, const ScriptStep& before_open) {
    // The start-up with the hub's first script opening slot 0 on a manager
    // of 96 elements: the screen's element build hands out ids up to 66.
    StartUpFiles files;
    screen_flow(files, menu_screen_script(0, 96, before_open), flow);
    plant_start_up(host, files);
    screen_factory_slot_table(host.module());
    screen0_class_table(host.module());
    screen0_names(host.module());
    screen0_layout_bundle(host.disc());
    per_play_files(host);
    list_source4_file(host);
    item_records(host);
    screen0_save(host);
    screen0_value_map_tables(host.module());
    preview_tracks(host);
    stream_player_class_table(host.module());
}

} // namespace chain
