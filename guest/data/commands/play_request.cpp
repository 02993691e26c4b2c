// The play request set-up: fills the progress model's play request from
// the flow mode, the current progress step, script globals and the
// selection the flow controller saved in the save block.
#include "guest/data/commands/commands.h"
#include "guest/data/progress/exports.h"
#include "guest/data/tables/exports.h"
#include "guest/inline/exports.h"

namespace {

constexpr uint32_t fn = 0x000921B4;
constexpr uint32_t kSaved = CM_SAVE_BLOCK + 0x688; // the saved selection words
// Variable 63 picks one of these four: 0 gives 101, 1 gives 1101, 2 gives 102 and 3 gives 1102.
// Each alternate is its base plus 1000, and one mode 1 arm below folds it back.
constexpr uint32_t kChar = 101, kCharAlt = 1101, kChar2 = 102, kChar2Alt = 1102;

void w8(uint32_t off, uint32_t v) { psp_write8(CM_PM + off, v); }
void w16(uint32_t off, uint32_t v) { psp_write16(CM_PM + off, v); }
void w32(uint32_t off, uint32_t v) { psp_write32(CM_PM + off, v); }
uint32_t saved16(uint32_t off) { return psp_s16(psp_read16(kSaved + off)); }

// Used when there is no pair of items to carry over: both item halfwords get the no-item mark and
// both companion halfwords get 2.
void no_items() {
    w16(0x3A, NO_ITEM);
    w16(0x3E, NO_ITEM);
    w16(0x38, 2);
    w16(0x3C, 2);
}

// The step block that the progress model names, when it is one of the four.
bool block_index(uint32_t* k) {
    *k = psp_read32(CM_PM + data_progress::progress_model::STEP_BLOCK_INDEX);
    // *k is written before this test, so a caller may use it only after a true answer.
    if (*k < STEP_COUNT) return true;
    cm_guard(CM_GUARD_STEP, "a play request for a step block past the four");
    return false;
}

} // namespace

// Works in layers: defaults from the step table and script globals go in first, then the arm for
// the play mode overwrites what it needs, and the selection setters run last. A helper call that
// answers true ends the procedure at once, with the request half filled. a0 and ra are copied at
// the top because the calls reuse the registers.
void psp_func_000921B4() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], fc = r[PSP_A0];
    // Must precede the read of the play mode below: variable 49 = 1 forces the mode 0 arm.
    if (cm_sg(49) == 1) psp_write32(fc + flow::flow_controller::PLAY_MODE, 0);
    if (psp_call_site(inlined::SET_FLAGS16, fn, 1, {CM_PM + PM_SELECTION_FLAGS, 2, 0, 0, 0})) return;

    // This flow mode returns before the step table and the selection setters are touched. The byte
    // at 0x6C gets the halfword plus one, cut to eight bits: 0 stores 1, and -1 stores 0.
    if (cm_sg(49) == 0 && cm_sg(50) == 4) {
        w8(0x24, 0);
        w8(0x6C, (psp_s16(psp_read16(fc + 0x112)) + 1) & 0xFF);
        for (uint32_t off : {0x64u, 0x58u, 0x5Cu, 0x68u}) w32(off, 0);
        return psp_return_to(ra);
    }

    const int32_t step = (int32_t)cm_sg(88);
    const uint32_t entry87 = cm_sg(87);
    // Variable 88 counts steps from 1, the table from 0: step 3 uses entry 2, while steps 0 and 1
    // both use entry 0.
    const uint32_t i = step > 0 ? (uint32_t)(step - 1) : 0;
    const uint32_t e = fc + flow::flow_controller::STEPS + flow::flow_controller::STEP_SIZE * i;
    w32(0x2C, psp_read32(e + 0));
    w32(0x34, cm_sg(210));
    w32(0x28, entry87);
    // Any other value of variable 63 leaves the word at 0x20 as an earlier request set it. Modes 0
    // and 5 replace it in any case.
    switch ((int32_t)cm_sg(63)) {
    case 0: w32(0x20, kChar); break;
    case 1: w32(0x20, kCharAlt); break;
    case 2: w32(0x20, kChar2); break;
    case 3: w32(0x20, kChar2Alt); break;
    default: break;
    }
    w8(0x6C, 0);
    w32(0x64, 0);

    const uint32_t mode = psp_read32(fc + flow::flow_controller::PLAY_MODE);
    uint32_t k;
    if (mode == 0) {
        w8(0x24, 0);
        w32(0x20, psp_s16(psp_read16(fc + 0x78)));
    } else if (mode == 1 && cm_sg(51) == 1) {
        // The block's own key replaces the step table's key stored above. With an index out of
        // range the table's key stays and no block is written.
        if (block_index(&k)) {
            const uint32_t key = psp_read32(cm_step_block(k) + 0);
            psp_write32(cm_step_block(k) + 4, entry87);
            w32(0x2C, key);
        }
        w32(0x34, 0);
        w8(0x24, 1);
    } else if (mode == 1) {
        // Reads back what the switch left: variable 63 = 1 stored 1101, which becomes 101 here,
        // before the value is copied to the slot and passed to the key setter.
        uint32_t p = psp_read32(CM_PM + 0x20);
        if (p == kCharAlt) {
            w32(0x20, kChar);
            p = kChar;
        } else if (p == kChar2Alt) {
            w32(0x20, kChar2);
            p = kChar2;
        }
        w16(PM_SLOT_VALUES, p);
        if (psp_call_site(data_tables::SET_PLAYER_KEYS, fn, 2, {CM_PM, 0, p, 0, 0})) return;
        if (block_index(&k)) psp_write32(cm_step_block(k) + 4, cm_sg(87));
        w8(0x24, 2);
    } else if (mode == 3) {
        const uint32_t v = psp_read32(CM_PM + 0x70);
        w8(0x24, 0);
        w32(data_progress::progress_model::STEP_BLOCK_INDEX, v);
    } else if (mode == 5) {
        // The saved selection replaces the character word, key and entry that were filled in
        // above.
        w32(0x20, saved16(0x04));
        w32(0x2C, psp_read32(kSaved));
        w32(0x28, saved16(0x06));
        const uint32_t x = psp_read32(kSaved + 0x08);
        const uint32_t v215 = cm_sg(215), v216 = cm_sg(216), v217 = cm_sg(217);
        const uint32_t s94 = saved16(0x0C), s96 = saved16(0x0E);
        // A zero word here means that no items were saved, so the four halfwords behind it are not
        // read.
        if (x != 0) {
            w16(0x3A, psp_read16(kSaved + 0x10));
            w16(0x3E, psp_read16(kSaved + 0x12));
            w16(0x38, psp_read16(kSaved + 0x14));
            w16(0x3C, psp_read16(kSaved + 0x16));
        } else {
            no_items();
        }
        w32(0x54, x);
        w32(0x58, v215);
        w32(0x5C, v216);
        w32(0x68, v217);
        w16(0x60, s94);
        w16(0x62, s96);
        // The one arm that sets this word; the other paths through the procedure leave it 0.
        w32(0x64, 1);
        w8(0x24, 0);
    } else if (mode == NO_ITEM) {
        // The step's position becomes the block index. Past the four blocks, the model keeps its
        // former index.
        if (i < STEP_COUNT)
            w32(data_progress::progress_model::STEP_BLOCK_INDEX, i);
        else cm_guard(CM_GUARD_STEP, "a play request for a step past the four");
        no_items();
        w8(0x24, 0);
    } else {
        w8(0x24, 0);
    }

    const uint32_t m = psp_read32(fc + flow::flow_controller::PLAY_MODE);
    // Mode 2 has no arm of its own above but takes part here. Each pair is passed with the later
    // word of the entry first: +16 before +12, then +24 before +20.
    if (m >= 1 && m <= 3) {
        if (psp_call_site(data_progress::SET_SELECTION_PAIR, 0x0009250C, 1,
                          {CM_PM, 0, psp_read32(e + 16), psp_read32(e + 12), 0})) return;
        if (psp_call_site(data_progress::SET_SELECTION_PAIR, 0x0009250C, 2,
                          {CM_PM, 1, psp_read32(e + 24), psp_read32(e + 20), 0})) return;
    }
    const uint32_t setters[4] = {data_progress::SET_SELECTION, data_progress::SET_SELECTION_BYTE_0,
                                 data_progress::SET_SELECTION_BYTE_1, data_progress::SET_SELECTION_BYTE_2};
    for (uint32_t j = 0; j < 4; ++j) {
        const uint32_t v = psp_s16(psp_read16(fc + 0xF8 + 2 * j));
        // The first of the four halfwords is passed plus one, the others unchanged: 0 at 0xF8
        // arrives as 1, 0 at 0xFA as 0.
        psp_set_arg_list({CM_PM, j == 0 ? v + 1 : v, 0, 0, 0});
        if (psp_call_site(setters[j], 0x0009250C, 3 + j)) return;
    }
    psp_return_to(ra);
}

CM_REQUEST_PIECES(CM_PIECE)
