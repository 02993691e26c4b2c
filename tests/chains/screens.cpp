#include "chains/screens.h"

#include "chains/module_tables.h"
#include "chains/start_up.h"
#include "runtime/guest.h"
#include "runtime/hle/display.h"

namespace chain {

namespace {

// The script holder's four runner slots (0x1328CC + 4); a runner's menu
// page at +80.
constexpr uint32_t kRunnerSlots = 0x1328CC + 4, kRunnerPage = 80;
// The heap (0x105BC0): arena records of 56 bytes from +1280, the number in
// use at +4908; a record's id at +46 and its bytes in use at +36.
constexpr uint32_t kHeap = 0x105BC0, kArenas = kHeap + 1280, kArenaCount = kHeap + 4908;

} // namespace

void plant_menu_screen(ChainHost& host, int16_t slot, const std::vector<game_files::Member>& boot) {
    StartUpFiles files;
    files.first = menu_screen_script(slot);
    files.boot = boot;
    plant_start_up(host, files);
    screen_factory_slot_table(host.module());
}

bool run_to_menu_page(ChainHost& host, uint64_t frames) {
    return host.run_until(frames, [] { return menu_page() != 0; });
}

bool open_screen(ChainHost& host, uint64_t frames) {
    psp_write32(kGateWord, 1);
    const bool open = host.run_until(psp_display_vblanks() + frames, [] { return page_screen() != 0; });
    // The gate closes behind the script: a script the flow starts after the
    // screen's exit waits at it instead of opening the screen again.
    if (open) psp_write32(kGateWord, 0);
    return open;
}

void let_script_end() { psp_write32(kGateWord, 2); }

uint32_t menu_page() {
    for (uint32_t i = 0; i < 4; ++i) {
        const uint32_t runner = psp_read32(kRunnerSlots + 4 * i);
        if (runner != 0 && psp_read32(runner + kRunnerPage) != 0) return psp_read32(runner + kRunnerPage);
    }
    return 0;
}

uint32_t page_screen() {
    const uint32_t page = menu_page();
    return page ? psp_read32(page + 0x14) : 0;
}

bool page_screen_closed() {
    const uint32_t page = menu_page();
    return page != 0 && psp_read32(page + 0x6D0) != 0;
}

std::vector<ArenaUse> heap_use() {
    std::vector<ArenaUse> out;
    const uint32_t count = psp_read32(kArenaCount);
    for (uint32_t i = 0; i < count && i < 64; ++i) {
        const uint32_t rec = kArenas + 56 * i;
        out.push_back({psp_read16(rec + 46), psp_read32(rec + 36)});
    }
    return out;
}

} // namespace chain
