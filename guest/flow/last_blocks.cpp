// The last group of the dispatcher's handler blocks: the next-play state,
// the special stage, the records state (dropped without a run), the restart
// and list states, the return pseudo-state and the stack rebuild.
#include "guest/flow/handler.h"

namespace {

constexpr FlAction kNothing{FlStep::None, 0, nullptr};
constexpr FlAction kDropRun{FlStep::DropRun, 0, nullptr};

const FlSimpleBlock kBlocks[] = {
    {0x9B594, 0, {9, 0, 0}, 0, 0, false, kNothing, {FlStep::Routine, 0, psp_func_0009885C}}, // 0xC93FBEFC
    {0x9B5E0, 30, {2, 1, 0}, 0, 0, false, kNothing, kDropRun},                               // 0x8C1BCB4A
    {0x9B638, 27, {2, 0, 0}, 0, 0, false, kNothing, {FlStep::Routine, 0, psp_func_0009774C}}, // 0xBD997FF8
    {0x9B684, 2, {3, 3, 0}, 0, 0, false, kNothing, kDropRun},                                 // 0x1067D82E
    // 0x67497648: nothing shown; any other code drops, and no command runs.
    {0x9B564, -1, {0, 0, 0}, 0, 0, false, {FlStep::Drop, 0, nullptr}, {FlStep::Drop, 0, nullptr}},
};

void run(uint32_t body, uint32_t entry) {
    fl_simple_entry(kBlocks, sizeof kBlocks / sizeof kBlocks[0], body, entry);
}

void begin(uint32_t body, uint32_t entry) {
    if (entry != body) psp_unresumable_entry(entry);
}

} // namespace

void psp_body_0009B594(uint32_t e) { run(0x9B594, e); }
void psp_body_0009B5E0(uint32_t e) { run(0x9B5E0, e); }
void psp_body_0009B638(uint32_t e) { run(0x9B638, e); }
void psp_body_0009B684(uint32_t e) { run(0x9B684, e); }
void psp_body_0009B564(uint32_t e) { run(0x9B564, e); }

// 0x3A96E02E: the play copied into the save record, then the push that the
// argument chooses.
void psp_body_0009B3C4(uint32_t entry) {
    begin(0x9B3C4, entry);
    FlBlock k(0x9B3C4);
    const int32_t code = FlBlock::code();
    bool unwound = false;
    if (code == 0) {
        unwound = k.song(2) || k.focus(3, 1, 0, 0);
    } else if (code == 3) {
        unwound = k.reset() || k.push_run(FS_SCENE3);
    } else {
        if (k.call(psp_func_00098ECC)) return;
        const int32_t a = FlBlock::arg();
        const uint32_t key = a == 4 ? 0xF80684B9 : a == 5 ? 0xE3D4AAE5 : a == 6 ? 0x91AEB1CE : 0;
        unwound = (key != 0 && k.push(key)) || k.run();
    }
    if (unwound) return;
    fl_block_end();
}

// 0x74808859: back when global 50 holds the 4 that the switch left in a3.
void psp_body_0009B4C8(uint32_t entry) {
    begin(0x9B4C8, entry);
    FlBlock k(0x9B4C8);
    const int32_t code = FlBlock::code();
    bool unwound = false;
    if (code == 0) {
        unwound = k.song(4) || k.focus(4, 0, 0, 0);
    } else if (code == 3) {
        unwound = k.drop_run();
    } else {
        const bool back = psp_read32(fl_global(50)) == psp_cpu.gpr[PSP_A3];
        unwound = (back ? k.drop() : k.push(FS_SCENE3)) || k.run();
    }
    if (unwound) return;
    fl_block_end();
}

// 0x720A6DBA: drop itself and continue at the state kept at +64; the
// count is the one the switch left in a1.
void psp_body_0009B6DC(uint32_t entry) {
    begin(0x9B6DC, entry);
    FlBlock k(0x9B6DC);
    const uint32_t fc = FlBlock::fc();
    const uint32_t follow = psp_read32(fc + FL_FOLLOW);
    const int32_t count = (int32_t)psp_cpu.gpr[PSP_A1];
    if (count > 0) psp_write32(fc + FL_COUNT, (uint32_t)(count - 1));
    const bool unwound = follow == FS_SECTION45 ? k.call(psp_func_0009757C) : k.push_run(follow);
    if (unwound) return;
    fl_block_end();
}

// 0x7F0F7D25: on code 1 only, a new stack under 0xF8005D85.
void psp_body_0009B728(uint32_t entry) {
    begin(0x9B728, entry);
    FlBlock k(0x9B728);
    if (FlBlock::code() == 1) {
        if (k.reset()) return;
        const uint32_t fc = FlBlock::fc();
        fl_chain(fc, {FS_SCENE3, FS_SECTION47, FS_LIST});
        if (k.run()) return;
    }
    fl_block_end();
}
