// Number counters: build with their digit nodes, set, finish, arm and start,
// change to a new value, and the settled tests.
#include "guest/ui/windows/windows.h"
#include "guest/ui/layers/exports.h"

// Runs a page's numbered counters, each a record with a shown value, a target, a signed step and a
// state. A counter is built first, which creates its digit nodes and stores the anchor that the
// redraw needs. After that it can be set outright, started if it was built armed, or sent to a new
// value, which arms and starts it in one go. The page's MP_COUNTING word gates both the start and
// the settled tests. Incoming values below 0 are taken as 0.
MW_COUNTER_PIECES(MW_PIECE)

namespace {
// Does no range check, so valid must pass first.
uint32_t counter(uint32_t page, int32_t i) { return page + MP_COUNTERS + COUNTER_SIZE * (uint32_t)i; }
uint32_t clamp(uint32_t v) { return (int32_t)v < 0 ? 0 : v; }
bool valid(int32_t i) {
    if (i >= 0 && i < (int32_t)COUNTERS) return true;
    mw_guard(MW_GUARD_COUNTER, "counter number outside 0..19");
    return false;
}
bool redraw(uint32_t page, int32_t i, uint32_t fn, uint32_t site) {
    return psp_call_fn_site(psp_func_00041404, fn, site, {page, (uint32_t)i, 0, 0, 0, 0});
}
} // namespace

// Builds counter a1 and returns the address of its digit node array in v0, or 0 for a bad number.
// Without a layer manager the address is still returned, but the record is left untouched.
void psp_func_00041568() {
    constexpr uint32_t fn = 0x41568;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t page = r[PSP_A0], ra = r[PSP_RA], sp = r[PSP_SP];
    const int32_t i = s16(r[PSP_A1]);
    const uint32_t value = r[PSP_A2];
    // Tags of digits 0..5: the ninth argument, then t3, t2, t1, t0, a3.
    const uint32_t tags[NC_MAX_DIGITS] = {psp_read32(sp), r[PSP_T3], r[PSP_T2], r[PSP_T1], r[PSP_T0], r[PSP_A3]};
    const uint32_t name = psp_read32(sp + 4), base = psp_read32(sp + 8), armed = psp_read32(sp + 12);
    if (!valid(i)) {
        r[PSP_V0] = 0;
        psp_return();
        return;
    }
    const uint32_t k = counter(page, i);
    if (psp_read32(page + MP_MANAGER) == 0) {
        mw_guard(MW_GUARD_NO_MANAGER, "counter built on a page without a layer manager");
        r[PSP_V0] = k + NC_DIGITS;
        psp_return();
        return;
    }
    const uint32_t v = clamp(value);
    if (armed != 0) {
        psp_write32(page + MP_COUNTING, 1);
        psp_write32(k + NC_STATE, NC_ARMED);
        psp_write32(k + NC_SHOWN, 0);
        // An armed counter starts from 0, so the whole value is the distance: 1234 gets a step of
        // 200.
        if (psp_call_fn_site(psp_func_000413A8, fn, 1, {page, v, 0, 0, 0, 0})) return;
        psp_write32(k + NC_STEP, psp_v0());
    } else {
        psp_write32(k + NC_STATE, NC_SETTLED);
        psp_write32(k + NC_SHOWN, v);
        psp_write32(k + NC_STEP, 0);
    }
    const uint32_t m = psp_read32(page + MP_MANAGER);
    const uint32_t layer = psp_read32(m + ui_layers::ui_layer_manager::LAYERS +
                                      4u * psp_s16(psp_read16(m + ui_layers::ui_layer_manager::CURRENT)));
    psp_write32(k + NC_TARGET, v);
    // The layer's current node becomes the anchor, so it is read before the digits are created.
    psp_write32(k + NC_ANCHOR, psp_read32(layer + ui_layers::ui_layer::CURRENT));
    psp_write8(k + NC_INTERVAL, 2);
    psp_write8(k + NC_FRAMES, 0);
    psp_write8(k + NC_DIGIT_COUNT, 0);
    for (uint32_t d = 0; d < NC_MAX_DIGITS; ++d) {
        const uint32_t tag = psp_s16(tags[d]);
        // A negative tag ends the list, but digit 0, the units, is created whatever its tag.
        if (d > 0 && (int32_t)tag < 0) break;
        if (psp_call_site(ui_layers::CREATE_ATTACHED, fn, 2,
                          {psp_read32(page + MP_MANAGER), tag, name, 100u * base + d, 0, 0})) return;
        // The count is raised with each stored node, so it matches the nodes the redraw will walk.
        const uint32_t n = (uint32_t)(int32_t)(int8_t)psp_read8(k + NC_DIGIT_COUNT);
        psp_write8(k + NC_DIGIT_COUNT, n + 1);
        psp_write32(k + NC_DIGITS + 4 * n, psp_v0());
        psp_preempt_check();
    }
    if (redraw(page, i, fn, 3)) return;
    r[PSP_V0] = k + NC_DIGITS;
    psp_return_to(ra);
}

void psp_func_00041810() {
    const uint32_t page = psp_cpu.gpr[PSP_A0], ra = psp_cpu.gpr[PSP_RA];
    const int32_t i = s16(psp_cpu.gpr[PSP_A1]);
    const uint32_t v = clamp(psp_cpu.gpr[PSP_A2]);
    if (!valid(i)) { psp_return(); return; }
    const uint32_t k = counter(page, i);
    psp_write32(k + NC_STATE, NC_SETTLED);
    psp_write32(k + NC_SHOWN, v);
    psp_write32(k + NC_TARGET, v);
    if (redraw(page, i, 0x41810, 1)) return;
    psp_return_to(ra);
}

// Jumps to the target without passing the values between.
void psp_func_00041868() {
    const uint32_t page = psp_cpu.gpr[PSP_A0], ra = psp_cpu.gpr[PSP_RA];
    const int32_t i = s16(psp_cpu.gpr[PSP_A1]);
    if (!valid(i)) { psp_return(); return; }
    const uint32_t k = counter(page, i);
    psp_write32(k + NC_STATE, NC_SETTLED);
    psp_write32(k + NC_SHOWN, psp_read32(k + NC_TARGET));
    if (redraw(page, i, 0x41868, 1)) return;
    psp_return_to(ra);
}

void psp_func_000418AC() {
    const uint32_t page = psp_cpu.gpr[PSP_A0];
    const int32_t i = s16(psp_cpu.gpr[PSP_A1]);
    const uint32_t interval = psp_cpu.gpr[PSP_A2];
    if (!valid(i)) { psp_return(); return; }
    const uint32_t k = counter(page, i);
    // Starts only an armed counter; one that is settled or already counting keeps its interval and
    // frame count.
    if (psp_read32(page + MP_COUNTING) != 0 && psp_read32(k + NC_STATE) == NC_ARMED) {
        psp_write32(k + NC_STATE, NC_COUNTING);
        psp_write8(k + NC_INTERVAL, interval);
        psp_write8(k + NC_FRAMES, 0);
    }
    psp_return();
}

// Sends a counter from the value shown to a new one; equal values change nothing more. From 1500
// to 300 the distance is 1200 and the step 200, stored as -200 because the count goes down.
void psp_func_000418F8() {
    constexpr uint32_t fn = 0x418F8;
    const uint32_t page = psp_cpu.gpr[PSP_A0], ra = psp_cpu.gpr[PSP_RA];
    const int32_t i = s16(psp_cpu.gpr[PSP_A1]);
    const uint32_t value = psp_cpu.gpr[PSP_A2];
    if (!valid(i)) { psp_return(); return; }
    const uint32_t k = counter(page, i);
    if (psp_read32(k + NC_STATE) == NC_SETTLED) {
        if (psp_call_fn_site(psp_func_00041868, fn, 1, {page, (uint32_t)i, 0, 0, 0, 0})) return;
    }
    const int32_t v = (int32_t)clamp(value), s = (int32_t)psp_read32(k + NC_SHOWN);
    if (v == s) { psp_return_to(ra); return; }
    const int32_t direction = v < s ? -1 : 1;
    const uint32_t distance = v < s ? (uint32_t)s - (uint32_t)v : (uint32_t)v - (uint32_t)s;
    psp_write32(page + MP_COUNTING, 1);
    psp_write16(page + MP_TICK, 0);
    // Must be set before the call to psp_func_000418AC, which does nothing unless the counter is
    // armed and the page is counting.
    psp_write32(k + NC_STATE, NC_ARMED);
    if (psp_call_fn_site(psp_func_000413A8, fn, 2, {page, distance, 0, 0, 0, 0})) return;
    const uint32_t p = psp_v0();
    psp_write32(k + NC_TARGET, (uint32_t)v);
    psp_write8(k + NC_FRAMES, 0);
    psp_write32(k + NC_STEP, direction < 0 ? 0u - p : p);
    // Passes back the interval the counter already has, so a change of value keeps its pace.
    psp_set_arg_list({page, (uint32_t)i, (uint32_t)(int32_t)(int8_t)psp_read8(k + NC_INTERVAL), 0, 0, 0});
    if (psp_call_fn_site(psp_func_000418AC, fn, 3)) return;
    psp_return_to(ra);
}

void psp_func_000419F0() {
    const uint32_t page = psp_cpu.gpr[PSP_A0];
    const int32_t i = s16(psp_cpu.gpr[PSP_A1]);
    // While the page is not counting the answer is 1 and the number is not checked.
    uint32_t v0 = 1;
    if (psp_read32(page + MP_COUNTING) != 0) {
        // A counter that does not exist has nothing to wait for.
        if (valid(i)) v0 = psp_read32(counter(page, i) + NC_STATE) == NC_SETTLED ? 1 : 0;
    }
    psp_cpu.gpr[PSP_V0] = v0;
    psp_return();
}

void psp_func_00041A38() {
    const uint32_t page = psp_cpu.gpr[PSP_A0];
    uint32_t v0 = 1;
    if (psp_read32(page + MP_COUNTING) != 0) {
        for (int32_t i = 0; i < (int32_t)COUNTERS; ++i) {
            // One armed or counting counter is enough to answer 0, so the walk stops there.
            const uint32_t state = psp_read32(counter(page, i) + NC_STATE);
            if (state == NC_ARMED || state == NC_COUNTING) { v0 = 0; break; }
            psp_preempt_check();
        }
    }
    psp_cpu.gpr[PSP_V0] = v0;
    psp_return();
}

// The loop's exit: v0 is the result already.
void psp_func_00041A70() { psp_return(); }
