#include "chains/screens.h"

#include "chains/module_tables.h"
#include "chains/start_up.h"
#include "runtime/guest.h"
#include "runtime/hle/display.h"

#include <algorithm>
#include <iterator>

namespace chain {

namespace {

// The script holder's four runner slots (0x1328CC + 4); a runner's menu
// page at +80.
constexpr uint32_t kRunnerSlots = 0x1328CC + 4, kRunnerPage = 80;
// The heap (0x105BC0): arena records of 56 bytes from +1280, the number in
// use at +4908; a record's id at +46 and its bytes in use at +36.
constexpr uint32_t kHeap = 0x105BC0, kArenas = kHeap + 1280, kArenaCount = kHeap + 4908;
// The flow controller.
constexpr uint32_t kFlowController = 0x187E4C;

} // namespace

game_files::Bytes step_script() {
    // Script global 199, which no code of the chains uses, says the step
    // was taken. Opcode 35 (command 30) hands exit code 1 with argument 0
    // to the flow and ends the script.
    constexpr uint8_t kStepped = 199;
    Script s;
    const uint32_t check = s.here();
    s.jump_if_global(kStepped, 9, 0, 0).set_global(kStepped, 1).op(35, {0});
    s.patch_target(check, (uint16_t)s.here());
    s.op(9);
    return s.bytes();
}

void screen_flow(StartUpFiles& files, const game_files::Bytes& screen_script, ScreenFlow flow) {
    if (flow == ScreenFlow::restart) {
        files.first = screen_script;
        return;
    }
    files.restart_matches = true;
    files.first = step_script();
    files.shared.push_back({"k666DAAE8.scr", game_files::stored(screen_script)});
}

void plant_menu_screen(ChainHost& host, int16_t slot, const std::vector<game_files::Member>& boot, ScreenFlow flow,
                       const ScriptStep& before_open) {
    StartUpFiles files;
    screen_flow(files, menu_screen_script(slot, 64, before_open), flow);
    files.boot = boot;
    plant_start_up(host, files);
    screen_factory_slot_table(host.module());
}

namespace {

bool title_bank_asked() {
    // The BGM controller (0x187FB4): 8-byte slots from +12, a slot's key
    // number and bank key; the bank is listed by the voice player once the
    // key is there.
    return psp_read32(0x187FB4 + 12 + 8 * 1) == 6 && psp_read32(0x187FB4 + 12 + 8 * 1 + 4) != 0;
}

} // namespace

bool run_to_title_page(ChainHost& host, uint64_t frames) {
    if (!run_to_menu_page(host, frames) || !host.run_until(frames, title_bank_asked)) return false;
    host.run_frames(psp_display_vblanks() + 2);
    return true;
}

bool note_title_bank(std::vector<ArenaUse>& heap) {
    // The voice player (0x188948): its arena id (u16 +0), its bank list
    // (+4); an entry's successor at +4 and its finished flag at +12.
    constexpr uint32_t kVoicePlayer = 0x188948;
    for (uint32_t e = psp_read32(kVoicePlayer + 4); e != 0; e = psp_read32(e + 4))
        if (psp_read32(e + 12) == 0) return false;
    const uint32_t arena = psp_read16(kVoicePlayer);
    for (const ArenaUse& now : heap_use())
        for (ArenaUse& noted : heap)
            if (noted.id == arena && now.id == arena) noted.used = now.used;
    return true;
}

std::vector<uint32_t> flow_stack() {
    // The stack's entries from +4, the top's index at +68.
    const uint32_t count = psp_read32(kFlowController + 68);
    std::vector<uint32_t> out;
    for (uint32_t i = 0; i <= count && i < 15; ++i) out.push_back(psp_read32(kFlowController + 4 + 4 * i));
    return out;
}

int exit_code_seen(size_t depth) {
    const std::vector<uint32_t> stack = flow_stack();
    const auto states = [](size_t n) {
        return std::vector<uint32_t>(kTitleFlow, kTitleFlow + std::min(n, std::size(kTitleFlow)));
    };
    if (depth + 2 <= std::size(kTitleFlow) && stack == states(depth + 2)) return 1;
    if (stack == states(depth)) return 2;
    if (stack == states(depth + 1)) return 3;
    return 0;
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
