// The slot-6 menu screen's module data and disc files.
#include "chains/menu_screen6.h"

#include "chains/disc.h"
#include "chains/screens.h"
#include "game_files.h"

#include <algorithm>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace chain {

using game_files::Bytes;
using game_files::Member;
using game_files::Package;
using game_files::PackageAnimation;
using game_files::PackageElement;

namespace {

// 8-byte class-table entries {s16 this-adjustment, s16, u32 function} at
// the given entry numbers; the others stay poisoned.
void class_entries(ModuleImage& m, uint32_t table, std::initializer_list<std::pair<uint32_t, uint32_t>> entries) {
    for (const auto& [entry, fn] : entries) m.put_words(table + 8 * entry, {0, fn});
}

// The screen's package and the names of its parts, as the page builder of
// modes 0 and 1 names them; the texts are the tests' own.
struct Part {
    uint32_t name_at;
    const char* name;
};
const Part kParts[] = {
    // modes 0 and 1
    {0x000E82DC, "root"},
    {0x000E8304, "node4"},
    {0x000E8318, "node8"},
    {0x000E8324, "node9"},
    {0x000E8330, "slot"},
    {0x000E833C, "node19"},
    {0x000E834C, "node20"},
    {0x000E835C, "node23"},
    {0x000E8370, "n21"},
    {0x000E8378, "tog_a"},
    {0x000E8384, "tog_b"},
    {0x000E8390, "n30"},
    // modes 2 and 3, with the parts of the page's two number rows
    {0x000E83A8, "root23"},
    {0x000E83BC, "n45"},
    {0x000E83C4, "node6"},
    {0x000E83D8, "node7"},
    {0x000E83E8, "slot23"},
    {0x000E83F8, "node13"},
    {0x000E8408, "node20b"},
    {0x000E841C, "node30"},
    {0x000E842C, "node14"},
    {0x000E843C, "node15"},
    {0x000E844C, "row0"},
    {0x000E8458, "row1"},
};

// The part board button k's bundle holds, which the item file's record of
// the button names.
std::string button_part(uint32_t k) { return "button" + std::to_string(k); }

// An element of kind 0: no texture to load, no callback.
PackageElement plain_element() {
    PackageElement e;
    e.kind = 0;
    return e;
}

// The catalog's groups: rows each scans, from row 8 on.
constexpr uint32_t kGroupRows[7] = {32, 32, 32, 41, 58, 27, 34};
constexpr uint32_t kFirstGroupRow = 8, kCatalogRows = kFirstGroupRow + 256;
// The choice id of each group's first entry, and of group 5's second.
constexpr uint32_t kChoiceId[7] = {1, 2, 3, 4, 5, 6, 7};
constexpr uint32_t kSecondChoiceId5 = 16;

// The labels the code looks parts' frames up by: 0x200 + k for the
// animations k that the screens and the board's display states start,
// 0x800 for the position the row refresh reads.
constexpr int16_t kLabels[] = {0x200, 0x201, 0x202, 0x203, 0x204, 0x205, 0x206, 0x207,
                               0x208, 0x209, 0x20A, 0x20B, 0x20C, 0x20D, 0x800};

// The package as a bundle file whose two members are named after the
// bundle: the file cache keeps members by their name, so bundles whose
// members share names would read each other's.
Bytes bundle_file(Package& pkg, const std::string& bundle) {
    pkg.build();
    return game_files::archive({{bundle + ".elm", game_files::stored(pkg.element_block)},
                                {bundle + ".idx", game_files::stored(pkg.index_block)}});
}

// A package whose parts (animations of those names) each list a plain
// element and one element per label. A label's clip runs 40 frames: the
// value step's transition, which masks a held up or down while it runs,
// lasts that long.
constexpr int16_t kLabelFrames = 40;
Bytes labelled_package(const std::string& bundle, const std::vector<std::string>& parts) {
    Package pkg;
    pkg.elements.push_back(plain_element());
    for (int16_t label : kLabels) {
        PackageElement e = plain_element();
        e.id = label;
        e.end = kLabelFrames;
        pkg.elements.push_back(e);
    }
    for (const std::string& part : parts) {
        PackageAnimation a{part, 8, 8, {}};
        for (int16_t i = 0; i <= (int16_t)std::size(kLabels); ++i) a.list.push_back(i);
        a.list.push_back(-1);
        pkg.animations.push_back(a);
    }
    return bundle_file(pkg, bundle);
}

} // namespace

void item_value_arms_table(ModuleImage& m) {
    // Item i's arm, the seven arms in address order.
    m.put_words(0x000E8480, {0x0004BFD8, 0x0004BFF4, 0x0004C010, 0x0004C02C, 0x0004C048, 0x0004C064, 0x0004C080});
}

void menu_screen6_class_table(ModuleImage& m) {
    // Entry 0 is called by no code and stays poisoned.
    class_entries(m, 0x000F7048, {{1, 0x0004B134}, {2, 0x0004BCF8}, {3, 0x0004B0D8}, {4, 0x0004D444}, {5, 0x0004B1A8}});
}

void menu_screen6_names(ModuleImage& m) {
    // The bundle, the parts of the page builder of modes 0 and 1, the
    // item number's format and text name, and the names of the texts for
    // a position without a choice and for a choice not available; the
    // texts are the tests' own.
    m.put_text(0x000E82C8, "screen6.pkg");
    for (const Part& p : kParts) m.put_text(p.name_at, p.name);
    m.put_text(0x000E82B8, "%d");
    m.put_text(0x000E8398, "number");
    m.put_text(0x000E8464, "nochoice");
    m.put_text(0x000E8474, "locked");
}

Bytes menu_screen6_package() {
    std::vector<std::string> parts;
    for (const Part& p : kParts) parts.push_back(p.name);
    return labelled_package("screen6", parts);
}

Bytes menu_screen6_catalog_rows() {
    // Row 0's +16 is the row count; rows 1 to 7 are the seven groups'
    // header rows, whose +12 names the group's first row. The groups' rows
    // lie back to back from row 8, each as many as the group scans, so
    // that no scan reaches past the table or into another group. The first
    // row of group k is its one entry row (+16 = 1): choice id 1 + k (+4),
    // bundle number k (+8), its sort key (+24, the column the groups are
    // sorted by), the name hash of "choice<id>" (+56); group 5 has a second
    // entry row after it, choice id 16, bundle number 15, a higher key. Each
    // entry row has a progress flag of its own (+20 = the flag number minus
    // 1311): group k's first row flag 1311 + k, group 5's second row flag
    // 1318. None of them is set in a new save. The sort keys are the
    // tests' own, one for each row: 1 + 2 k for group k's first row, 12 for
    // group 5's second.
    Bytes b(60 * kCatalogRows, 0);
    game_files::set32(b, 16, kCatalogRows);
    auto entry = [&](uint32_t row_index, uint32_t id, uint32_t bundle, uint32_t key) {
        const size_t row = 60 * (size_t)row_index;
        game_files::set32(b, row + 4, id);
        game_files::set32(b, row + 8, bundle);
        game_files::set32(b, row + 16, 1);
        game_files::set32(b, row + 20, catalog_row_flag(id) - 1311);
        game_files::set32(b, row + 24, key);
        game_files::set32(b, row + 56, game_files::name_hash("choice" + std::to_string(id)));
    };
    uint32_t first = kFirstGroupRow;
    for (uint32_t g = 0; g < 7; ++g) {
        game_files::set32(b, 60 * (g + 1) + 12, first);
        entry(first, kChoiceId[g], g, 1 + 2 * g);
        if (g == 5) entry(first + 1, kSecondChoiceId5, 15, 12);
        first += kGroupRows[g];
    }
    return b;
}

void item_catalog_jump_tables(ModuleImage& m) {
    // The group arms of the catalog's sort, column search and the two
    // cursor slot reads, group k to the k-th arm in address order; the id
    // search's arms as listed.
    for (uint32_t k = 0; k < 7; ++k) {
        m.put32(0x000E75D0 + 4 * k, 0x0002CD54 + 8 * k);
        m.put32(0x000E75F0 + 4 * k, 0x0002CE04 + 8 * k);
        m.put32(0x000E7630 + 4 * k, 0x0002D070 + 8 * k);
        m.put32(0x000E7650 + 4 * k, 0x0002D170 + 8 * k);
    }
    m.put_words(0x000E7610, {0x0002CEC8, 0x0002CED0, 0x0002CEDC, 0x0002CEE8, 0x0002CEF4, 0x0002CF00, 0x0002CF0C});
    // The groups' sort compares through the record at 0xE7350: no
    // this-adjustment, no class-table slot, the catalog comparator.
    m.put_words(0x000E7350, {0, 0x0002E288});
}

void record_board_files(ModuleImage& m, std::vector<Member>& menu) {
    // Names of the tests' own at 0xF04C8, 0xF04E4 and 0xF0500. The grid
    // (1,636 bytes) and the footprints (2,632 bytes) are all zero, a board
    // of empty cells; the item file (4,484 bytes) has no items in use, and
    // the records of the seven buttons (18 to 24) name the part their
    // bundles hold, each a part of its own.
    Bytes items(4484, 0);
    for (uint32_t i = 18; i < 25; ++i) {
        const std::string part = button_part(i - 18);
        std::copy(part.begin(), part.end(), items.begin() + 4 + 140 * i + 12);
    }
    const std::pair<const char*, Bytes> files[] = {
        {"grid.bin", Bytes(1636, 0)}, {"foot.bin", Bytes(2632, 0)}, {"items.bin", items}};
    for (uint32_t i = 0; i < 3; ++i) {
        m.put_text(0x000F04C8 + 28 * i, files[i].first);
        menu.push_back({files[i].first, game_files::stored(files[i].second)});
    }
}

void page_row_bundles(ModuleImage& m, std::vector<Member>& menu) {
    // The format of a row's bundle name for page k (0xF0560 on) and the
    // formatting arms' table at 0xF0960 (arm k formats page k, in address
    // order); the part an item's elements are made of (0xF051C on) and the
    // part-name arms' table at 0xF08C0 (arm k names item k). A row's
    // bundle is "page<k>_<bundle number>.pkg", holding the part "item<k>".
    constexpr uint32_t kFormats[7] = {0xF0560, 0xF0580, 0xF05A0, 0xF05C4, 0xF05EC, 0xF0614, 0xF0634};
    constexpr uint32_t kPartNames[7] = {0xF051C, 0xF0524, 0xF052C, 0xF0534, 0xF0540, 0xF054C, 0xF0554};
    for (uint32_t k = 0; k < 7; ++k) {
        const std::string page = "page" + std::to_string(k), part = "item" + std::to_string(k);
        m.put_text(kFormats[k], page + "_%d.pkg");
        m.put32(0x000F0960 + 4 * k, 0x000ADE30 + 0x18 * k);
        m.put_text(kPartNames[k], part);
        m.put32(0x000F08C0 + 4 * k, 0x000ADAC4 + 0xC * k);
        std::vector<uint32_t> numbers = {k};
        if (k == 5) numbers.push_back(15);
        for (uint32_t n : numbers) {
            const std::string bundle = page + "_" + std::to_string(n);
            menu.push_back({bundle + ".pkg", game_files::stored(labelled_package(bundle, {part}))});
        }
    }
}

void board_button_bundles(ModuleImage& m, std::vector<Member>& menu) {
    // The seven board buttons' bundles and the marker's (0xF0658 on), the
    // marker's part (0xF0758), and the handler per element at 0xF0980:
    // entry i is the arm whose element is button i, entry 7 the marker's.
    constexpr uint32_t kButtons[8] = {0xF0658, 0xF0674, 0xF0694, 0xF06B4, 0xF06D4, 0xF06F8, 0xF0718, 0xF0738};
    for (uint32_t k = 0; k < 8; ++k) {
        const std::string bundle = k < 7 ? "button" + std::to_string(k) : "marker";
        m.put_text(kButtons[k], bundle + ".pkg");
        const Bytes file = labelled_package(bundle, {k < 7 ? button_part(k) : "marker"});
        menu.push_back({bundle + ".pkg", game_files::stored(file)});
    }
    m.put_text(0x000F0758, "marker");
    m.put_words(0x000F0980,
                {0x000AE468, 0x000AE440, 0x000AE47C, 0x000AE490, 0x000AE4A4, 0x000AE4D4, 0x000AE454, 0x000AE4B8});
}

void list_pages_tables(ModuleImage& m) {
    // The page operations' jump tables by page, the release's (0xF0760),
    // the display's (0xF0780) and the commit's (0xF07A0): their arms in
    // address order serve pages 0 to 6. The board has no rows in use, so
    // the per-row tables (0xF07C0, 0xF0840, 0xF08E0) are not read.
    m.put_words(0x000F0760, {0x000AC064, 0x000AC070, 0x000AC07C, 0x000AC084, 0x000AC09C, 0x000AC0B4, 0x000AC0BC});
    m.put_words(0x000F0780, {0x000ACA60, 0x000ACA6C, 0x000ACA78, 0x000ACA84, 0x000ACA9C, 0x000ACAB4, 0x000ACAC0});
    m.put_words(0x000F07A0, {0x000AD01C, 0x000AD028, 0x000AD034, 0x000AD03C, 0x000AD054, 0x000AD06C, 0x000AD074});
    // The list pages' class: entry 5 is the part-name operation; the
    // others are called by no code of these chains and stay poisoned.
    class_entries(m, 0x000F72D0, {{5, 0x000ADA9C}});
}

void plant_menu_screen6(ChainHost& host, const ScriptStep& before_open) {
    plant_menu_screen(host, 6, {}, ScreenFlow::restart, before_open);
    ModuleImage& m = host.module();
    const Disc disc = host.disc();
    menu_screen6_class_table(m);
    menu_screen6_names(m);
    item_value_arms_table(m);
    item_catalog_jump_tables(m);
    list_pages_tables(m);
    // Everything the list pages load is a member of the hub's menu file,
    // the file of the scene's request by index 4.
    std::vector<Member> menu;
    record_board_files(m, menu);
    page_row_bundles(m, menu);
    board_button_bundles(m, menu);
    disc.put("menu.bin", game_files::archive(menu));
    // The hub's request by index 0 (the flow's layer byte, 0 here) is its
    // second file: the screen's bundle comes from there.
    disc.put("hub_b.bin", game_files::archive({{"screen6.pkg", game_files::stored(menu_screen6_package())}}));
    disc.put("boot.arc", boot_archive(menu_screen6_catalog_rows()));
}

} // namespace chain
