#include "chains/menu_screen3.h"
#include "chains/menu_shared_data.h"

#include "chains/menu_name_entry.h"
#include "chains/module_tables.h"
#include "chains/start_up.h"
#include "host_files.h"

#include <initializer_list>
#include <string>
#include <vector>

namespace chain {

namespace {

// The part names the layout build creates objects from, by their address;
// the texts are the tests' own.
const std::vector<ModuleImage::Text> kPartNames = {
    {0x000EAFC4, "s3_base"},   {0x000EAFD4, "s3_columns"}, {0x000EAFE8, "s3_obj7"},  {0x000EB000, "s3_obj8"},
    {0x000EB010, "s3_obj9"},   {0x000EB024, "s3_obj24"},   {0x000EB038, "s3_obj25"}, {0x000EB04C, "s3_panel"},
    {0x000EB060, "s3_row"},    {0x000EB070, "s3_slot"},    {0x000EB07C, "s3_obj1"},  {0x000EB08C, "s3_list0"},
    {0x000EB0A0, "s3_spanel"}, {0x000EB0B4, "s3_rowb"},    {0x000EB0C4, "s3_obj5"},  {0x000EB0DC, "s3_rowa"},
};

constexpr const char* kBundleName = "screen3.pkg";
constexpr const char* kListPicture = "s3_list.bin";
// A picture's bytes: no image the graphics library reads; nothing draws
// them, the file cache only holds them.
const game_files::Bytes kPictureBytes(64, 0x5A);

// A picture the graphics library reads (one 16 x 16 image of 32-bit
// texels): list source 0's pictures stay in the file cache for the
// exchanges that move them into place.
game_files::Bytes picture_file() {
    game_files::BlockSpec image;
    image.width = image.height = 16;
    image.level_bytes = 16 * 16 * 4;
    return game_files::chunked_file(game_files::root({game_files::picture({game_files::image(image)})}));
}

// A jump table of `count` arms 8 bytes apart from `first`, in address
// order.
struct ArmTable {
    uint32_t table, count, first;
};
void plant_arm_tables(ModuleImage& m, std::initializer_list<ArmTable> tables) {
    for (const ArmTable& t : tables)
        for (uint32_t k = 0; k < t.count; ++k) m.put32(t.table + 4 * k, t.first + 8 * k);
}

} // namespace

void screen3_class_table(ModuleImage& m) {
    // 8-byte entries {s16 this-adjustment, s16, u32 function}; entries 1 to
    // 5: the deleting destructor, the initialisation, then the entries in
    // which the screen does nothing (3 and 4) and the per-frame method (5).
    // The screen has one empty method: entry 3 takes it, entry 4 another
    // routine of the module that returns at once, so that no two entries
    // hold the same. Entry 0 is never called and stays poisoned.
    const uint32_t table = 0x000F7168;
    const uint32_t entries[5] = {0x00055C70, 0x00055CDC, 0x00055E5C, kReturnsAtOnce, 0x0005738C};
    for (uint32_t k = 0; k < 5; ++k) m.put_words(table + 8 * (k + 1), {0, entries[k]});
}

void screen3_jump_tables(ModuleImage& m) {
    // The pick slot's column arms, column 0 to 7, in address order (arm c
    // at 0x55F58 + 16 c).
    for (uint32_t c = 0; c < 8; ++c) m.put32(0x000EB0F8 + 4 * c, 0x00055F58 + 16 * c);
    // The threshold arms by entry id 1 to 24: which id leads to which arm
    // is the module's and not given; the first 24 arms in address order.
    const uint32_t arms[24] = {0x00056280, 0x0005628C, 0x00056294, 0x000562A8, 0x000562BC, 0x000562D0,
                               0x000562E4, 0x000562F8, 0x0005630C, 0x00056320, 0x00056334, 0x00056348,
                               0x0005635C, 0x00056370, 0x00056384, 0x00056398, 0x000563AC, 0x000563C0,
                               0x000563D4, 0x000563E8, 0x000563FC, 0x00056410, 0x00056424, 0x00056438};
    for (uint32_t i = 0; i < 24; ++i) m.put32(0x000EB118 + 4 * i, arms[i]);
}

void screen3_texts(ModuleImage& m) {
    m.put_texts(kPartNames);
    // The bundle, the list source's file, the two diagnostic formats (the
    // module's wording is not given: empty formats print nothing) and the
    // second text of entry 94.
    m.put_texts({{0x000EAF70, kBundleName}, {0x000EAFB8, kListPicture}, {0x000EAF8C, ""}, {0x000EAF9C, ""}});
    m.put_text(0x000EB0F0, "-");
    // The redraw's row offsets around the cursor, rows 0 to 11: the
    // module's values are not given; the cursor's row is row 6, so the
    // offsets -6 to 5.
    for (uint32_t k = 0; k < 12; ++k) m.put16(0x000F3D00 + 2 * k, (uint16_t)(int16_t)((int)k - 6));
}

game_files::Bytes screen3_bundle() {
    // Every part lists sixteen elements, labelled as animations 0 to 15
    // (0x200 + n; the column part binds fifteen), frame n each; they draw
    // nothing. No part lists a text anchor (0x800 + offset): binding a page
    // text to an object whose part has none hides the object and rewinds
    // it to its whole animation, so the page draws no text and needs no
    // font pictures.
    game_files::Package p;
    std::vector<int16_t> list;
    for (int16_t n = 0; n < 16; ++n) {
        game_files::PackageElement e;
        e.kind = 0;
        e.id = (int16_t)(0x200 + n);
        e.first = n;
        e.end = (int16_t)(n + 1);
        p.elements.push_back(e);
        list.push_back(n);
    }
    list.push_back(-1);
    // The row objects play their whole animation (rewound by the text
    // binding); the choice state waits while a row's animation-1 element
    // has reached its first frame. The row part's animation 1 is an element
    // of no frames after every frame the part plays, reached only when the
    // element is restarted itself.
    game_files::PackageElement marker;
    marker.kind = 0;
    marker.id = 0x201;
    marker.first = marker.end = 40;
    p.elements.push_back(marker);
    const std::vector<int16_t> row_list = {0, 16, 2, -1};
    for (const ModuleImage::Text& t : kPartNames)
        p.animations.push_back({t.text, 8, 8, std::string(t.text) == "s3_row" ? row_list : list});
    // The picture the screen hands to list source 0 (the file named at
    // 0xEAFB8): member 2 of the bundle, named by two textured elements that
    // no part lists, so that the bundle's read takes it into the file cache
    // with two holders (its bytes are no image: the image load fails and
    // gives up one holder, and the entry stays).
    game_files::PackageElement picture;
    picture.kind = 1;
    picture.arg = 2;
    p.elements.push_back(picture);
    p.elements.push_back(picture);
    p.build();
    return game_files::archive({{"elements", game_files::stored(p.element_block)},
                                {"index", game_files::stored(p.index_block)},
                                {kListPicture, game_files::stored(kPictureBytes)}});
}

void screen3_files(ModuleImage& m, const fs::path& data) {
    const Disc disc(data);
    // The hub answers the screen's bundle source (its entry 6 with 0, flow
    // layer 0) with its second archive, hub_b.bin.
    disc.put("hub_b.bin", game_files::archive({{kBundleName, game_files::stored(screen3_bundle())}}));
    // List source 0's two files (the names are the tests' own), members of
    // the archive the hub answers with 1: its shared request, shared.bin.
    // Each is an archive of the pictures the source takes from it by the
    // hashes of the 88-byte record the flow's step key (1) selects: record
    // 1's words 8 and 9 from the first, its word 16 from the second. No
    // other record's pictures are there, so reading a neighbouring record
    // misses its member.
    m.put_texts({{0x000E7F78, "src0_a.bin"}, {0x000E7F94, "src0_b.bin"}});
    const auto pictures = [](std::initializer_list<uint32_t> words) {
        std::vector<game_files::Member> members;
        for (uint32_t w : words) members.push_back({boot_picture(kScreen3StepKey, w), game_files::stored(picture_file())});
        return game_files::stored(game_files::archive(members));
    };
    replace_in_archive_file(data / kDiscFolder / "shared.bin",
                            {{"src0_a.bin", pictures({8, 9})}, {"src0_b.bin", pictures({16})}});
    // The loading step's count, word 18 of the 132-byte record of the step
    // key (selection 0): kScreen3Count there, below every threshold but
    // the always-open arm's as no count at all would be; every other
    // record's at least 1,500, which opens every threshold, so that a
    // neighbouring record's count unlocks the locked entries.
    game_files::Bytes table = boot_table132();
    for (uint32_t r = 0; r < 87; ++r)
        game_files::set32(table, 132 * r + 72, r == kScreen3StepKey ? kScreen3Count : 1500 + r);
    replace_in_archive_file(data / kDiscFolder / "boot.arc", {{"table132.bin", game_files::stored(table)}});
}

void item_map_tables(ModuleImage& m) {
    // The group dispatch: group g's case entry at 0x8C850 + 20 g, in
    // address order.
    for (uint32_t g = 0; g < 8; ++g) m.put32(0x000EE5E0 + 4 * g, 0x0008C850 + 20 * g);
    // The seven code tables {table, items, first case entry}: which item
    // reaches which case entry is the module's and not given; item k the
    // k-th entry in address order, so group results run 1 to 81 in item
    // order.
    plant_arm_tables(m,
                     {{0x000EE490, 18, 0x0008C3F4},
                      {0x000EE4D8, 8, 0x0008C4B8},
                      {0x000EE4F8, 10, 0x0008C52C},
                      {0x000EE520, 12, 0x0008C5B0},
                      {0x000EE550, 13, 0x0008C644},
                      {0x000EE588, 11, 0x0008C6E0},
                      {0x000EE5B8, 9, 0x0008C76C}});
}

void pick_id_map_tables(ModuleImage& m) {
    // Groups 0 to 6 {table, ids, first arm}: the arms in address order, so
    // that id k gives the group's k-th value.
    plant_arm_tables(m,
                     {{0x000EF090, 18, 0x00097E44},
                      {0x000EF0D8, 8, 0x00097F40},
                      {0x000EF0F8, 10, 0x00097FEC},
                      {0x000EF120, 12, 0x000980A8},
                      {0x000EF150, 13, 0x00098174},
                      {0x000EF188, 11, 0x00098248},
                      {0x000EF1B8, 9, 0x0009830C}});
}

void screen3_data(ModuleImage& m, const fs::path& data) {
    pick_id_map_tables(m);
    item_map_tables(m);
    screen3_class_table(m);
    screen3_jump_tables(m);
    screen3_texts(m);
    screen3_files(m, data);
}

void plant_screen3(ChainHost& host, int16_t screens) {
    StartUpFiles files;
    screen_flow(files, guarded_menu_script(3, screens), ScreenFlow::title);
    plant_start_up(host, files);
    screen_factory_slot_table(host.module());
    screen3_data(host.module(), host.data());
}

} // namespace chain
