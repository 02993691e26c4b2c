#include "chains/menu_screen9.h"
#include "chains/disc.h"

#include "chains/menu_shared_data.h"
#include "chains/module_tables.h"
#include "chains/screens.h"
#include "chains/start_up.h"
#include "host_files.h"
#include "runtime/hle/atrac_files.h"

#include <stdexcept>

namespace chain {

using game_files::Bytes;

namespace {

// The slot-9 screen's part names by address; the texts are the tests' own.
const ModuleImage::Text kScreen9Parts[] = {
    {0x000EB588, "s9opts"},  {0x000EB598, "s9ostat"}, {0x000EB5A0, "s9panel"}, {0x000EB5AC, "s9stat0"},
    {0x000EB5C4, "s9stat1"}, {0x000EB5DC, "s9leave"}, {0x000EB5F0, "s9entry"}, {0x000EB5FC, "s9capa"},
    {0x000EB608, "s9capb"},  {0x000EB614, "s9list"},  {0x000EB620, "s9head"},  {0x000EB62C, "s9irow"},
    {0x000EB638, "s9mode"},  {0x000EB640, "s9stop"},  {0x000EB650, "s9play"},
};

} // namespace

void menu_screen9_class_table(ModuleImage& m) {
    // Deleting destructor, init, release, the per-frame update (which the
    // page's refresh calls), and entry 5, which the page's draw calls: the
    // module's and not given; it takes a routine of the module that returns
    // at once.
    class_table_entries(m, 0x000F7228,
                        {{8, 0x0005D730}, {16, 0x0005D76C}, {24, 0x0005D8B4}, {32, 0x0005F00C}, {40, kReturnsAtOnce}});
}

void menu_screen9_bundle(ChainHost& host) {
    host.module().put_text(0x000EB510, "screen9.pkg");
    std::vector<NumberedPart> parts;
    for (const ModuleImage::Text& t : kScreen9Parts) {
        host.module().put_text(t.at, t.text);
        parts.push_back({t.text, 13});
    }
    // In the hub's file that the scene's request by index names (hub_b.bin).
    replace_in_archive(host, "hub_b.bin",
                       {{"screen9.pkg", game_files::stored(numbered_parts_bundle("screen9.pkg", parts))}});
}

void menu_screen9_texts(ModuleImage& m) {
    // Texts of the tests' own.
    m.put_texts({{0x000EB524, ""},
                 {0x000EB528, "undo"},
                 {0x000EB538, "fill"},
                 {0x000EB548, "clear"},
                 {0x000EB558, "s%d"},
                 {0x000EB578, "%s.at3"},
                 {0x000EB65C, "capa"},
                 {0x000EB66C, "capb"}});
}

namespace {

Bytes record_file(uint32_t size, const std::vector<std::pair<uint16_t, std::vector<std::string>>>& records) {
    Bytes b;
    for (const auto& [key, texts] : records) {
        const size_t at = b.size();
        b.resize(at + size, 0);
        game_files::poke16(b, at, key);
        for (size_t t = 0; t < texts.size(); ++t)
            for (size_t c = 0; c < texts[t].size() && c < 23; ++c) b[at + 2 + 24 * t + c] = (uint8_t)texts[t][c];
    }
    return b;
}

void per_play_files(ChainHost& host) {
    // The game database's two per-play record files, members of the boot
    // archive (the archive its boot start keeps as its key); names of the
    // tests' own; record 0 of each, the fallback of the look-ups.
    host.module().put_texts({{0x000EE35C, "play26.bin"}, {0x000EE37C, "play50.bin"}});
    replace_in_archive(host, "boot.arc",
                       {{"play26.bin", game_files::stored(record_file(26, {{0, {"s9bundle"}}}))},
                        {"play50.bin", game_files::stored(record_file(50, {{0, {"s9songa", "s9songb"}}}))}});
}

void list_source4_file(ChainHost& host) {
    // The picture archive of the page's fourth list source, opened inside
    // the scene's archive of resource kind 1 (the hub's shared file); its
    // name is the tests' own and it holds no picture.
    host.module().put_text(0x000E7F94, "pics4.arc");
    replace_in_archive(host, "shared.bin", {{"pics4.arc", game_files::stored(game_files::archive({}))}});
}

} // namespace

void screen9_song_items(ChainHost& host) {
    // The game database's 132-byte records (the item lists' ListRecords),
    // 87 of them as the item list walks expect: the boot records without
    // item ids, records 1 to 3 the song items: item id (+4, also the record id) and sort words 3 and 4
    // (+12, +16) in record order.
    Bytes table = boot_table132_without_items();
    for (uint32_t k = 0; k < kScreen9Items; ++k) {
        const size_t at = 132 * (size_t)(k + 1);
        game_files::set32(table, at + 4, screen9_item_id(k));
        game_files::set32(table, at + 12, k);
        game_files::set32(table, at + 16, k);
    }
    replace_in_archive(host, "boot.arc", {{"table132.bin", game_files::stored(table)}});
}

namespace {

const std::string& first_start_save() {
    static const std::string block = [] {
        ChainHost first("rivo2_screen9_save");
        plant_start_up(first);
        first.in_child([&] {
            first.start();
            first.run_until(900, [] { return in_scene(7); });
        });
        return read_file(first.data() / kScreen9SaveFile).value_or("");
    }();
    return block;
}

} // namespace

void screen9_save(ChainHost& host) {
    // The memory stick holds the block a first start made, with the
    // progress flags of the song items (id + 2017) set: the item lists hold
    // the items whose flag is set. Flag n is bit n & 31 of the word
    // 0x187A74 + 4 (n >> 5); the save file is the save block (0x133C70).
    std::string block = first_start_save();
    if (block.empty()) throw std::runtime_error("the first start made no save");
    for (uint32_t k = 0; k < kScreen9Items; ++k) {
        const uint32_t flag = screen9_item_id(k) + 2017, at = 0x187A74 + 4 * (flag >> 5) - 0x133C70;
        block[at + ((flag & 31) >> 3)] = (char)((uint8_t)block[at + ((flag & 31) >> 3)] | (1u << (flag & 7)));
    }
    write_file(host.data() / kScreen9SaveFile, block);
}

namespace {

void stream_player_class_table(ModuleImage& m) {
    // The stream player's class table: the entries its own code calls, in
    // the order of their argument lists: open (+0x10), start (+0x28), stop
    // with a fade (+0x30) and pause (+0x38).
    class_table_entries(m, 0x000F6C68,
                        {{0x10, 0x00015BA8}, {0x28, 0x00015D24}, {0x30, 0x00015DD4}, {0x38, 0x00015E54}});
}

} // namespace

void screen9_preview_track(ChainHost& host) {
    // The preview's file name is the 50-byte record's first name with the
    // format 0xEB578 ("%s.at3", planted by menu_screen9_texts); every id
    // falls back to record 0, whose track is a short silent song.
    atrac_files::Track song;
    song.frames = 64;
    host.disc().put("s9songa.at3", atrac_files::riff(song));
}

namespace {

void number_text_digit_writers(ModuleImage& m) {
    // The number text's writer per digit: 0 the zero-digit writer, 1 to 9
    // the writers of '1' to '9' (0x44528 down to 0x444E8).
    m.put32(0x000E8100, 0x0004453C);
    for (uint32_t d = 1; d < 10; ++d) m.put32(0x000E8100 + 4 * d, 0x00044530 - 8 * d);
}

} // namespace

void plant_menu_screen9(ChainHost& host) {
    plant_menu_screen(host, 9, {}, ScreenFlow::title);
    menu_screen9_class_table(host.module());
    menu_screen9_bundle(host);
    menu_screen9_texts(host.module());
    per_play_files(host);
    list_source4_file(host);
    screen9_song_items(host);
    screen9_save(host);
    stream_player_class_table(host.module());
    screen9_preview_track(host);
    number_text_digit_writers(host.module());
}

} // namespace chain
