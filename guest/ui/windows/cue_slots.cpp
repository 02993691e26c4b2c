// Cue slots (a first element restarted at once, a follow-up once its
// animation has ended), the counting step and the digit redraw of a
// number counter.
#include "guest/ui/windows/windows.h"
#include "guest/crt/exports.h"
#include "guest/inline/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/layers/exports.h"

// Starts and reports cue slots, and does the arithmetic and drawing for number counters. Fixed
// slots lie inside the page, dynamic ones in an array that psp_func_00041250 must build before
// psp_func_00041300 can start one. Both go through start_slot, which stores the pair of elements,
// marks the slot pending and restarts the first. For counters, psp_func_000413A8 turns a distance
// into a step and psp_func_00041404 puts the shown value on the digit nodes.
MW_SLOT_PIECES(MW_PIECE)

namespace {
// Stores a slot's chain and restarts its first element.
bool start_slot(uint32_t page, uint32_t slot, int32_t first, int32_t next, uint32_t first_flag,
                uint32_t next_flag, uint32_t fn) {
    psp_write16(slot + CS_FIRST, (uint32_t)first);
    psp_write16(slot + CS_NEXT, (uint32_t)next);
    psp_write32(slot + CS_FLAG, next_flag);
    // The slot is complete and pending before the restart call. That call's result goes back to
    // the caller, which must return at once when it is true.
    psp_write32(slot + CS_PENDING, 1);
    // fn also tells the kind of slot: only the fixed ones raise the page word that
    // psp_func_0004121C tests, while dynamic slots are gated by their array pointer.
    if (fn == 0x41130) psp_write32(page + MP_SLOTS_USED, 1);
    return psp_call_site(ui_layers::RESTART_ELEMENT, fn, 1,
                         {psp_read32(page + MP_MANAGER), (uint32_t)first, first_flag, 0, 0, 0});
}
} // namespace

void psp_func_00041130() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t page = r[PSP_A0], ra = r[PSP_RA];
    const int32_t i = s16(r[PSP_A1]), first = s16(r[PSP_A2]), next = s16(r[PSP_T0]);
    const uint32_t first_flag = r[PSP_A3], next_flag = r[PSP_T1];
    if (i < 0 || i >= (int32_t)FIXED_SLOTS) {
        mw_guard(MW_GUARD_SLOT, "fixed cue slot number outside 0..15");
        psp_return();
        return;
    }
    if (psp_read32(page + MP_MANAGER) == 0) {
        mw_guard(MW_GUARD_NO_MANAGER, "cue slot started on a page without a layer manager");
        psp_return();
        return;
    }
    const uint32_t slot = page + MP_SLOTS + SLOT_SIZE * (uint32_t)i;
    // A negative element number cancels the slot: it stops being pending, nothing is restarted and
    // its old chain stays stored.
    if (first < 0 || next < 0) {
        psp_write32(slot + CS_PENDING, 0);
        psp_return();
        return;
    }
    if (start_slot(page, slot, first, next, first_flag, next_flag, 0x41130)) return;
    psp_return_to(ra);
}

// Returns the pending word of fixed slot a1. While MP_SLOTS_USED is 0 the answer is 0 and the
// number is not checked; a bad number also gives 0.
void psp_func_0004121C() {
    const uint32_t page = psp_cpu.gpr[PSP_A0];
    const int32_t i = s16(psp_cpu.gpr[PSP_A1]);
    uint32_t v0 = 0;
    if (psp_read32(page + MP_SLOTS_USED) != 0) {
        if (i < 0 || i >= (int32_t)FIXED_SLOTS) mw_guard(MW_GUARD_SLOT, "fixed cue slot number outside 0..15");
        else v0 = psp_read32(page + MP_SLOTS + SLOT_SIZE * (uint32_t)i + CS_PENDING);
    }
    psp_cpu.gpr[PSP_V0] = v0;
    psp_return();
}

// Replaces the page's dynamic slots with a1 new ones; the old array is destroyed first, so its
// chains and pending marks are lost.
void psp_func_00041250() {
    constexpr uint32_t fn = 0x41250;
    const uint32_t page = psp_cpu.gpr[PSP_A0], count = psp_cpu.gpr[PSP_A1];
    const uint32_t ra = psp_cpu.gpr[PSP_RA];
    const uint32_t old = psp_read32(page + MP_DYN_SLOTS);
    if (old != 0) {
        if (psp_call_site(crt::ARRAY_DESTROY, fn, 1, {old, 0xFFFFFFFFu, SLOT_SIZE, 0, 1, 0})) return;
        psp_write32(page + MP_DYN_SLOTS, 0);
    }
    psp_write16(page + MP_DYN_COUNT, count);
    const uint32_t arena = psp_read16(page + MP_ARENA);
    // The page's arena is entered just for the construction and left again after it. With
    // MW_NO_ARENA both calls are skipped, and testing the same local twice keeps them paired.
    if (arena != MW_NO_ARENA) {
        if (psp_call_site(sys::HEAP_ENTER_ARENA, fn, 2, {sys::globals::HEAP, arena, 0, 0, 0, 0})) return;
    }
    // The count is kept in 16 bits and read back signed, so 0x10003 becomes 3.
    psp_set_arg_list({0, psp_s16(psp_read16(page + MP_DYN_COUNT)), SLOT_SIZE, inlined::LIST_ROW_CTOR, 0, 0});
    if (psp_call_site(crt::ARRAY_CONSTRUCT, fn, 3)) return;
    psp_write32(page + MP_DYN_SLOTS, psp_v0());
    if (arena != MW_NO_ARENA) {
        if (psp_call_site(sys::HEAP_LEAVE_ARENA, fn, 4, {sys::globals::HEAP, 0, 0, 0, 0, 0})) return;
    }
    psp_return_to(ra);
}

void psp_func_00041300() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t page = r[PSP_A0], ra = r[PSP_RA];
    const int32_t i = s16(r[PSP_A1]), first = s16(r[PSP_A2]), next = s16(r[PSP_T0]);
    const uint32_t first_flag = r[PSP_A3], next_flag = r[PSP_T1];
    const uint32_t slots = psp_read32(page + MP_DYN_SLOTS);
    if (slots == 0) {
        mw_guard(MW_GUARD_NO_ARRAY, "dynamic cue slot started without its array");
        psp_return();
        return;
    }
    if (i < 0 || i >= s16(psp_read16(page + MP_DYN_COUNT))) {
        mw_guard(MW_GUARD_SLOT, "dynamic cue slot number outside the count");
        psp_return();
        return;
    }
    if (psp_read32(page + MP_MANAGER) == 0) {
        mw_guard(MW_GUARD_NO_MANAGER, "cue slot started on a page without a layer manager");
        psp_return();
        return;
    }
    if (start_slot(page, slots + SLOT_SIZE * (uint32_t)i, first, next, first_flag, next_flag, 0x41300)) return;
    psp_return_to(ra);
}

void psp_func_00041378() {
    const uint32_t page = psp_cpu.gpr[PSP_A0];
    const int32_t i = s16(psp_cpu.gpr[PSP_A1]);
    const uint32_t slots = psp_read32(page + MP_DYN_SLOTS);
    uint32_t v0 = 0;
    if (slots != 0) {
        if (i < 0 || i >= s16(psp_read16(page + MP_DYN_COUNT)))
            mw_guard(MW_GUARD_SLOT, "dynamic cue slot number outside the count");
        else v0 = psp_read32(slots + SLOT_SIZE * (uint32_t)i + CS_PENDING);
    }
    psp_cpu.gpr[PSP_V0] = v0;
    psp_return();
}

// Picks a step that is a fifth of the largest power of ten within the distance: 1234 gives 200,
// about six steps, and 99 gives 2, about fifty. From 1 to 9 the step is 1, for 0 or less it is 0,
// and from 100000 up it stays at 20000.
void psp_func_000413A8() {
    const int32_t d = (int32_t)psp_cpu.gpr[PSP_A1];
    uint32_t step = 0;
    if (d >= 100000) step = 20000;
    else if (d >= 10000) step = 2000;
    else if (d >= 1000) step = 200;
    else if (d >= 100) step = 20;
    else if (d >= 10) step = 2;
    else if (d >= 1) step = 1;
    psp_cpu.gpr[PSP_V0] = step;
    psp_return();
}

void psp_func_00041404() {
    constexpr uint32_t fn = 0x41404, loop = 0x41480;
    const uint32_t page = psp_cpu.gpr[PSP_A0];
    const int32_t i = s16(psp_cpu.gpr[PSP_A1]);
    const uint32_t ra = psp_cpu.gpr[PSP_RA];
    if (i < 0 || i >= (int32_t)COUNTERS) {
        mw_guard(MW_GUARD_COUNTER, "counter number outside 0..19");
        psp_return();
        return;
    }
    const uint32_t m = psp_read32(page + MP_MANAGER);
    if (m == 0) {
        mw_guard(MW_GUARD_NO_MANAGER, "counter redrawn on a page without a layer manager");
        psp_return();
        return;
    }
    const uint32_t rec = page + MP_COUNTERS + COUNTER_SIZE * (uint32_t)i;
    // A counter never built has no digit nodes (and no anchor to take the
    // priority from): there is nothing to redraw.
    if (psp_read32(rec + NC_ANCHOR) == 0) {
        mw_guard(MW_GUARD_UNBUILT, "redraw of a counter whose digits were never built");
        psp_return();
        return;
    }
    const uint32_t layer = psp_read32(m + ui_layers::ui_layer_manager::LAYERS +
                                      4u * psp_s16(psp_read16(m + ui_layers::ui_layer_manager::CURRENT)));
    // The loop focuses each digit node in turn, so the layer's current node is saved here and
    // focused again at the end.
    const uint32_t remembered = psp_read32(layer + ui_layers::ui_layer::CURRENT);
    int32_t n = (int8_t)psp_read8(rec + NC_DIGIT_COUNT);
    // Six is the size of the node array, and the limit also keeps mod within 32 bits.
    if (n > (int32_t)NC_MAX_DIGITS) {
        mw_guard(MW_GUARD_DIGITS, "digit count above six");
        n = NC_MAX_DIGITS;
    }
    int32_t d = 1, mod = 10;
    constexpr uint32_t site = 1;
    for (int32_t k = 0; k < n; ++k) {
        const int32_t v = (int32_t)psp_read32(rec + NC_SHOWN);
        // Digit k counts from the units: 345 gives 345 % 10 / 1 = 5, then 345 % 100 / 10 = 4, then
        // 3, and 0 for further nodes. Digits beyond the last node are dropped, so 1234 on three
        // nodes shows 234.
        const int32_t digit = (v % mod) / d;
        psp_set_arg_list({m, psp_read32(rec + NC_DIGITS + 4u * (uint32_t)k), 0, 0, 0, 0});
        if (psp_call_site(ui_layers::FOCUS, loop, site)) return;
        if (psp_call_site(ui_layers::RESTART_CURRENT, loop, site + 1, {m, 1, 0, 0, 0, 0})) return;
        if (psp_call_site(ui_layers::RESTART_CURRENT_ANIMATION, loop, site + 2,
                          {m, (uint32_t)digit, 1, 0, 0, 0})) return;
        if (psp_call_site(ui_layers::OBJECT_DISPLAY_OBJECT, loop, site + 3,
                          {m, psp_read32(rec + NC_ANCHOR), 0, 0, 0, 0})) return;
        const uint32_t object = psp_v0();
        if (object == 0) {
            mw_guard(MW_GUARD_MISSING, "counter anchor without a display object");
        } else {
            // Each digit's priority is the anchor object's layer value less 2, so 10 becomes 8.
            psp_set_arg_list({m, (psp_read32(object + gfx_display::display_object::LAYER) - 2) & 0xFFFF, 0, 0, 0, 0});
            if (psp_call_site(ui_layers::SET_CURRENT_PRIORITY, loop, site + 4)) return;
        }
        d *= 10;
        mod *= 10;
        psp_preempt_check();
    }
    if (psp_call_site(ui_layers::FOCUS, fn, 1, {m, remembered, 0, 0, 0, 0})) return;
    psp_return_to(ra);
}
