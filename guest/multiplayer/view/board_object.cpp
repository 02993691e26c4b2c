// The record board's object: constructor, reset, release of its file
// requests and the deleting destructor; and the refusal log that the
// board's guards share.
#include "guest/multiplayer/view/view.h"
#include "guest/register.h"
#include "guest/files/manager/exports.h"
#include "guest/inline/exports.h"
#include "guest/system/exports.h"

#include <cstdio>

namespace {

// Sets the board's block to its starting state, gives back its file requests and frees it.
// Construction clears the fields that a reset leaves alone and then runs the reset; deletion runs
// the release before the block can go to the heap. The refusal counters are host-side state shared
// by the guards: a guard reports a bad value here and carries on with its own fallback. A call
// that answers true means an unwind is passing, so the caller returns at once without touching
// registers.
uint32_t s_refusals[MV_REFUSE_COUNT];
// Zeroing the counters also re-arms the log, since a message is printed only when its counter
// stands at 0.
const GuestHostState k_host_state([] { for (uint32_t& n : s_refusals) n = 0; });

} // namespace

void mv_refuse(MvRefusal what, uint32_t value) {
    // Indexed by MvRefusal, so the texts must stay in the enum's order, and each takes exactly one
    // 32-bit value.
    static const char* const text[MV_REFUSE_COUNT] = {
        "footprint cell outside the grids (row/column 0x%08X): not written\n",
        "item count %d outside 0..32: kept to that range\n",
        "board file of %u bytes shorter than its block: the rest left as reset\n",
        "progress record %d outside 0..19: copy refused\n",
        "zero element handle (item %u): not focused\n",
    };
    // Counts each refusal but logs just the first of its kind, so a guard that trips every frame
    // does not flood the log.
    if (s_refusals[what]++ == 0) {
        char line[160];
        std::snprintf(line, sizeof line, text[what], value);
        psp_log("mpview: %s", line);
    }
}

uint32_t mv_refusals(MvRefusal what) { return s_refusals[what]; }

uint32_t mv_item_count(uint32_t board) {
    // The count is a signed halfword: 0xFFFF reads as -1 and gives 0, while 40 gives 32. Loops
    // over items take their bound from here, which keeps their index below 32.
    const int32_t n = (int16_t)psp_read16(board + RB_ITEM_COUNT);
    if (n < 0) { mv_refuse(MV_REFUSE_ITEM_COUNT, (uint32_t)n); return 0; }
    if (n > (int32_t)RB_MAX_ITEMS) { mv_refuse(MV_REFUSE_ITEM_COUNT, (uint32_t)n); return RB_MAX_ITEMS; }
    return (uint32_t)n;
}

// record_board_reset(a0).
void psp_func_000A5DA4() {
    constexpr uint32_t F = 0xA5DA4;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], b = r[PSP_A0];
    // 0xFFFF stands for no arena; the resource set-up then opens the files without entering one.
    psp_write16(b + RB_ARENA, 0xFFFF);
    psp_write32(b + RB_MANAGER, 0);
    psp_write16(b + RB_SECOND_ARG, 0);
    psp_write16(b + RB_FIRST_LAYER, 0);
    for (uint32_t k = 0; k < 3; ++k) {
        // The keys are dropped without closing their requests. A board that still holds some must
        // go through the release first, which finds them by these keys.
        psp_write32(b + RB_FILE_KEYS + 4 * k, 0);
        psp_write32(b + RB_FILE_DATA + 4 * k, 0);
    }
    psp_write_f32(b + RB_SCALE_Y, 1.0f);
    psp_write_f32(b + RB_SCALE_X, 1.0f);
    psp_write32(b + RB_ITEM24_VARIANT, 0);
    psp_write32(b + RB_ITEM18_STATE, 1);
    psp_write16(b + RB_ITEM24_COUNTDOWN, 0);
    psp_write16(b + RB_RESET_HALF, 0);
    psp_write32(b + RB_ITEM18_VARIANT, 0);
    psp_write32(b + RB_PENDING, 0);
    if (psp_call_site(inlined::STEP3_SET, F, 1, {b + RB_STEP, 0, 0, 0})) return;
    // Eight bytes cover the two root handles. A zero handle means no element, and the position and
    // refresh code skip such entries.
    if (psp_call_fn_site(psp_import_000E4838, F, 2, {b + RB_ROOTS, 0, 8, 0})) return;
    if (psp_call_fn_site(psp_import_000E4838, F, 3, {b + RB_HANDLES, 0, 128, 0})) return;
    if (psp_call_fn_site(psp_import_000E4838, F, 4, {b + RB_GRID_HEADER, 0, 3268, 0})) return;
    if (psp_call_fn_site(psp_import_000E4838, F, 5, {b + RB_FOOT_HEADER, 0, 2632, 0})) return;
    if (psp_call_fn_site(psp_import_000E4838, F, 6, {b + RB_ITEM_HEADER, 0, 4612, 0})) return;
    psp_return_to(ra);
}

// record_board_construct(a0): v0 = a0.
void psp_func_000A5E7C() {
    constexpr uint32_t F = 0xA5E7C;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], b = r[PSP_A0];
    psp_write32(b + RB_CLASS, RB_CLASS_BOARD);
    // The scales are 0 only until the reset below sets them to 1.0, so the reset has to come after
    // this loop. The placed position is not touched by the reset and keeps its value through later
    // ones.
    for (uint32_t at : {RB_PLACED, RB_PLACED + 4, RB_PLACED + 8, RB_SCALE_X, RB_SCALE_Y}) psp_write_f32(b + at, 0.0f);
    psp_write32(b + RB_MARKER, 0);
    psp_write32(b + RB_MARKER + 4, 0);
    psp_write16(b + RB_MARKER + 8, 0);
    psp_write16(b + RB_MARKER + 12, 0);
    psp_write16(b + RB_MARKER + 10, 0);
    if (psp_call_fn_site(psp_import_000E4838, F, 1, {b + RB_RECORD, 0, 34, 0})) return;
    r[PSP_A0] = b;
    if (psp_call_fn_site(psp_func_000A5DA4, F, 2)) return;
    r[PSP_V0] = b;
    psp_return_to(ra);
}

// record_board_release(a0): closes each listed file request the board holds.
void psp_func_000A5F10() {
    constexpr uint32_t F = 0xA5F10;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], b = r[PSP_A0];
    for (uint32_t k = 0; k < 3; ++k) {
        const uint32_t key = psp_read32(b + RB_FILE_KEYS + 4 * k);
        // A key the manager no longer lists is skipped, and the loop goes on to the next one. The
        // keys stay in the block after closing, so this question also guards a second release.
        if (psp_call_site(files_manager::IS_LISTED, F, 1 + 2 * k, {files_manager::globals::FILE_MANAGER, key, 0, 0}))
            return;
        if (psp_v0() == 0) continue;
        if (psp_call_site(files_manager::CLOSE, F, 2 + 2 * k,
                          {files_manager::globals::FILE_MANAGER, psp_read32(b + RB_FILE_KEYS + 4 * k), 0, 0}))
            return;
    }
    psp_return_to(ra);
}

// record_board_delete(a0 board or 0, a1 flags).
void psp_func_000A5FA0() {
    constexpr uint32_t F = 0xA5FA0;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], b = r[PSP_A0], flags = r[PSP_A1];
    // Deleting a null board does nothing; no call has been made yet, so ra still holds the return
    // address.
    if (b == 0) { psp_return(); return; }
    psp_write32(b + RB_CLASS, RB_CLASS_BOARD);
    r[PSP_A0] = b;
    if (psp_call_fn_site(psp_func_000A5F10, F, 1)) return;
    // Bit 0 asks for the memory to be freed as well. The release must run earlier because it reads
    // the keys from this block.
    if (flags & 1) {
        if (psp_call_site(sys::HEAP_DELETE, F, 2, {sys::globals::HEAP, b, 0, 0})) return;
    }
    psp_return_to(ra);
}
