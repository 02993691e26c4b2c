#include "chains/menu_screen5.h"
#include "chains/disc.h"

#include "chains/menu_shared_data.h"
#include "chains/module_tables.h"
#include "chains/start_up.h"

namespace chain {

using game_files::Bytes;

namespace {

// The slot-5 screen's parts: the address of the name (the texts are the
// tests' own) and the animation numbers the set-up binds on the part.
struct Screen5Part {
    uint32_t at;
    const char* name;
    int numbers;
};
const Screen5Part kScreen5Parts[] = {
    {0x000EB19C, "s5frame", 3}, {0x000EB1A8, "s5base", 5},   {0x000EB1B4, "s5list", 11},  {0x000EB1C0, "s5cat", 12},
    {0x000EB1D0, "s5tog_a", 1}, {0x000EB1E4, "s5tog_b", 1},  {0x000EB1F8, "s5tog_c", 1},  {0x000EB20C, "s5detail", 2},
    {0x000EB21C, "s5row", 3},   {0x000EB228, "s5marks", 6},  {0x000EB238, "s5tab0", 2},   {0x000EB248, "s5tab1", 2},
    {0x000EB258, "s5tab2", 2},  {0x000EB268, "s5dgroup", 1}, {0x000EB280, "s5rgroup", 1},
};

} // namespace

void menu_screen5_class_table(ModuleImage& m) {
    // Deleting destructor, init, the close hook (the screen's empty method)
    // and entry 4, which the page's refresh calls every frame (another
    // routine of the module that returns at once, so that no two entries
    // hold the same), the per-frame update, which the page's draw calls.
    class_table_entries(m, 0x000F7198,
                        {{8, 0x000582EC}, {16, 0x00058328}, {24, 0x0005843C}, {32, kReturnsAtOnce}, {40, 0x00059D84}});
}

void menu_screen5_bundle(ChainHost& host) {
    host.module().put_text(0x000EB178, "screen5.pkg");
    std::vector<NumberedPart> parts;
    for (const Screen5Part& p : kScreen5Parts) {
        host.module().put_text(p.at, p.name);
        parts.push_back({p.name, p.numbers});
    }
    // In the hub's file that the scene's request by index names (hub_b.bin).
    replace_in_archive(host, "hub_b.bin",
                       {{"screen5.pkg", game_files::stored(numbered_parts_bundle("screen5.pkg", parts))}});
}

void menu_screen5_texts(ModuleImage& m) {
    // Texts of the tests' own; the two diagnostic lines print nothing.
    m.put_texts({{0x000EB188, ""}, {0x000EB18C, ""}, {0x000EB294, ""}});
}

int screen5_record(int group, int category, int k) {
    static constexpr int kFirst[6] = {37, 49, 62, 73, 82, 87};
    return kFirst[category] + (k == 0 ? group : 2 + k);
}

void screen5_record_table(ChainHost& host) {
    // 96 records of 436 bytes (the table's count is its size), the boot
    // records' words but: group field (+32) -1, listed nowhere, but for one
    // record per group and category (screen5_record), and two more in group
    // 0's category 0; none needs an unlock (+40 is 1 in none).
    Bytes table = boot_records(0x36, 436, 96);
    auto group = [&table](int record, uint32_t value) { game_files::set32(table, 436 * (size_t)record + 32, value); };
    for (int i = 0; i < 96; ++i) group(i, 0xFFFFFFFFu);
    for (int g = 0; g < 3; ++g)
        for (int c = 0; c < 6; ++c) group(screen5_record(g, c, 0), (uint32_t)g + 1);
    for (int k = 1; k <= 2; ++k) group(screen5_record(0, 0, k), 1);
    replace_in_archive(host, "boot.arc", {{"table436.bin", game_files::stored(table)}});
}

void plant_menu_screen5(ChainHost& host) {
    StartUpFiles files;
    screen_flow(files, menu_screen_script(5, kScreen5Elements), ScreenFlow::title);
    plant_start_up(host, files);
    screen_factory_slot_table(host.module());
    menu_screen5_class_table(host.module());
    menu_screen5_bundle(host);
    menu_screen5_texts(host.module());
    screen5_record_table(host);
}

} // namespace chain
