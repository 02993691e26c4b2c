// The play element pool: two arrays of short-lived screen records (84-byte
// elements with one display object, 68-byte groups with up to eleven),
// handed out first-fit, updated through their callbacks and released with
// their display objects taken off their layers.
//
// The walks run in a 16-byte frame (s0 +0, s1 +4, s2 +8, ra +12) with s0
// = the pool, s1 = the index and s2 = the record, and their loops are the
// pieces the first record jumps to.
#include "guest/play/scene/scene.h"
#include "guest/gfx/display/exports.h"
#include "guest/system/exports.h"

namespace {

// One array of the pool: the count and pointer words, the record size, the
// in-use flag's width and the callback's offset.
struct Array {
    uint32_t count, base, size, flag_width, update;
};
constexpr Array kElements = {EP_ELEMENT_COUNT, EP_ELEMENTS, EL_SIZE, 1, EL_UPDATE};
constexpr Array kGroups = {EP_GROUP_COUNT, EP_GROUPS, EG_SIZE, 2, EG_UPDATE};

uint32_t in_use(const Array& a, uint32_t rec) {
    return a.flag_width == 1 ? psp_read8(rec) : psp_read16(rec);
}

// The owner bundle of a display object and its unlink.
bool unlink(uint32_t object, uint32_t ret) {
    psp_set_args(
        psp_read32(gfx_bundles::globals::LAYER_TABLE + 4 * psp_read8(object + gfx_display::display_object::LT_LAYER)),
        object);
    return psp_call_ret(gfx_display::UNLINK_OBJECT, ret);
}

// The callback walk from the record in s1/s2: calls each in-use record's
// update, the count re-read before every record.
void update_walk(const Array& a, uint32_t after_call, bool step_first = false) {
    uint32_t* r = psp_cpu.gpr;
    if (step_first) {
        r[PSP_S1] += 1;
        r[PSP_S2] += a.size;
    }
    while ((int32_t)r[PSP_S1] < (int32_t)psp_read32(r[PSP_S0] + a.count)) {
        const uint32_t rec = r[PSP_S2];
        const uint32_t cb = psp_read32(rec + a.update);
        if (in_use(a, rec) != 0 && cb != 0) {
            r[PSP_A0] = rec;
            r[PSP_A1] = cb;
            if (psp_call_ret(cb, after_call)) return;
        }
        r[PSP_S1] += 1;
        r[PSP_S2] += a.size;
        psp_preempt_check();
    }
    psp_frame_leave_packed(16, 3);
    psp_return();
}

// Release of every in-use record from s1/s2 with `release`.
void release_walk(const Array& a, psp_fn release, uint32_t after_call, bool step_first = false) {
    uint32_t* r = psp_cpu.gpr;
    if (step_first) {
        r[PSP_S1] += 1;
        r[PSP_S2] += a.size;
    }
    while ((int32_t)r[PSP_S1] < (int32_t)psp_read32(r[PSP_S0] + a.count)) {
        const uint32_t rec = r[PSP_S2];
        if (in_use(a, rec) != 0) {
            psp_set_args(r[PSP_S0], rec);
            if (psp_call_fn_ret(release, after_call)) return;
        }
        r[PSP_S1] += 1;
        r[PSP_S2] += a.size;
        psp_preempt_check();
    }
    psp_frame_leave_packed(16, 3);
    psp_return();
}

// The walk's head: nothing without the array, else the loop from record 0.
void walk_head(const Array& a, psp_fn loop) {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t pool = r[PSP_A0], base = psp_read32(pool + a.base);
    if (base == 0) return psp_return();
    psp_frame_enter_packed(16, 3);
    r[PSP_S0] = pool;
    r[PSP_S1] = 0;
    r[PSP_S2] = base;
    loop();
}

// The take's loop from the record in s1/s2: the first free record cleared,
// flagged and returned in v0; 0 when none is free.
void take_loop(const Array& a, uint32_t after_clear) {
    uint32_t* r = psp_cpu.gpr;
    const int32_t n = (int32_t)r[PSP_S0];
    while ((int32_t)r[PSP_S1] < n) {
        const uint32_t rec = r[PSP_S2];
        if (in_use(a, rec) == 0) {
            if (psp_call_fn_ret(psp_import_000E4838, after_clear, {rec, 0, a.size, 0})) return;
            if (a.flag_width == 1) psp_write8(rec, 1);
            else psp_write16(rec, 1);
            r[PSP_V0] = rec;
            psp_frame_leave_packed(16, 3);
            psp_return();
            return;
        }
        r[PSP_S1] += 1;
        r[PSP_S2] += a.size;
        psp_preempt_check();
    }
    r[PSP_V0] = 0;
    psp_frame_leave_packed(16, 3);
    psp_return();
}

// The take's head; s0 holds the count read once.
void take_head(const Array& a, psp_fn loop) {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t pool = r[PSP_A0], base = psp_read32(pool + a.base);
    const int32_t n = (int32_t)psp_read32(pool + a.count);
    if (base == 0 || n <= 0) {
        r[PSP_V0] = 0;
        return psp_return();
    }
    psp_frame_enter_packed(16, 3);
    r[PSP_S0] = (uint32_t)n;
    r[PSP_S1] = 0;
    r[PSP_S2] = base;
    loop();
}

} // namespace

// ---- constructor, destructor, init, counts --------------------------------------------
void psp_func_00069C3C() {
    psp_cpu.gpr[PSP_V0] = psp_cpu.gpr[PSP_A0];
    psp_return();
}

void psp_func_00069C44() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], pool = r[PSP_A0];
    if (pool != 0 && (r[PSP_A1] & 1)) {
        psp_set_args(sys::globals::HEAP, pool);
        if (psp_call_ret(sys::HEAP_DELETE, 0x69C68)) return;
    }
    psp_return_to(ra);
}

void psp_func_00069C74() {
    const uint32_t ra = psp_cpu.gpr[PSP_RA];
    if (psp_call_fn_ret(psp_import_000E4838, 0x69C88, {psp_cpu.gpr[PSP_A0], 0, 16, 0})) return;
    psp_return_to(ra);
}

void psp_func_0006A1CC() {
    psp_write32(psp_cpu.gpr[PSP_A0] + EP_ELEMENT_COUNT, psp_cpu.gpr[PSP_A1]);
    psp_return();
}

void psp_func_0006A258() {
    psp_write32(psp_cpu.gpr[PSP_A0] + EP_GROUP_COUNT, psp_cpu.gpr[PSP_A1]);
    psp_return();
}

// ---- allocate ------------------------------------------------------------------------------
//
// Frame (16 bytes): s0 = pool at +0, ra at +4. An array the heap cannot give
// is left absent (pointer 0), which every other routine treats as no records.
void psp_func_00069C94() {
    uint32_t* r = psp_cpu.gpr;
    psp_frame_enter(16, 1, 0, 4);
    const uint32_t pool = r[PSP_A0];
    r[PSP_S0] = pool;
    struct Step {
        const Array& a;
        uint32_t enter, alloc, clear, leave;
    };
    const Step steps[2] = {{kElements, 0x69CC4, 0x69CE8, 0x69D10, 0x69D18},
                           {kGroups, 0x69D40, 0x69D60, 0x69D84, 0x69D8C}};
    for (const Step& s : steps) {
        const uint32_t n = psp_read32(pool + s.a.count);
        if (n == 0) continue;
        psp_set_args(sys::globals::HEAP, SC_PLAY_ARENA);
        if (psp_call_ret(sys::HEAP_ENTER_ARENA, s.enter)) return;
        psp_set_args(sys::globals::HEAP, n * s.a.size, 4);
        if (psp_call_ret(sys::HEAP_ALLOC, s.alloc)) return;
        const uint32_t p = psp_v0();
        psp_write32(pool + s.a.base, p);
        if (p != 0) {
            if (psp_call_fn_ret(psp_import_000E4838, s.clear, {p, 0, n * s.a.size, 0})) return;
        } else {
            sc_guard(SC_GUARD_NO_ARRAY, "no room for a play element array; the array stays absent");
        }
        psp_set_args(sys::globals::HEAP);
        if (psp_call_ret(sys::HEAP_LEAVE_ARENA, s.leave)) return;
    }
    psp_frame_leave(16, 1, 0, 4);
    psp_return();
}

// ---- update ----------------------------------------------------------------------------------
//
// Frame (16 bytes): s0 = pool at +0, ra at +4. The play's timing state keeps
// a sorted list of this pool's records that only the callbacks of this walk
// fill; it is emptied first, so no record stays linked from an earlier walk
// (a second link would close a cycle) or after its release.
void psp_func_00069E9C() {
    uint32_t* r = psp_cpu.gpr;
    psp_frame_enter(16, 1, 0, 4);
    const uint32_t pool = r[PSP_A0];
    r[PSP_S0] = pool;
    const uint32_t timing = sc_slot(5);
    if (timing != 0 && pool == sc_slot(0)) psp_write32(timing + TS_LIST, 0);
    psp_set_args(pool);
    if (psp_call_fn_ret(psp_func_00069D9C, 0x69EB0)) return;
    psp_set_args(r[PSP_S0]);
    if (psp_call_fn_ret(psp_func_00069E1C, 0x69EB8)) return;
    psp_frame_leave(16, 1, 0, 4);
    psp_return();
}

void psp_func_00069D9C() { walk_head(kElements, psp_func_00069DD0); }
void psp_func_00069DD0() { update_walk(kElements, 0x69DF0); }
void psp_func_00069E1C() { walk_head(kGroups, psp_func_00069E50); }
void psp_func_00069E50() { update_walk(kGroups, 0x69E70); }
// After a callback, and the step to the next record: the walk goes on from
// s1/s2 with its frame in place.
void psp_at_00069DF0() { update_walk(kElements, 0x69DF0, true); }
void psp_at_00069DF4() { update_walk(kElements, 0x69DF0, true); }
void psp_at_00069E70() { update_walk(kGroups, 0x69E70, true); }
void psp_at_00069E74() { update_walk(kGroups, 0x69E70, true); }
void psp_at_00069E04() {
    psp_frame_leave_packed(16, 3);
    psp_return();
}
void psp_at_00069E84() {
    psp_frame_leave_packed(16, 3);
    psp_return();
}

// ---- release one -------------------------------------------------------------------------------
void psp_func_00069FF8() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], rec = r[PSP_A1];
    psp_frame_enter(16, 1, 0, 4);
    r[PSP_S0] = rec;
    const uint32_t object = psp_read32(rec + EL_OBJECT);
    if (object != 0 && unlink(object, 0x6A038)) return;
    psp_write8(rec + EL_IN_USE, 0);
    psp_write32(rec + EL_OBJECT, 0);
    psp_write32(rec + EL_UPDATE, 0);
    psp_frame_leave(16, 1, 0, 4);
    psp_return_to(ra);
}

// Frame (16 bytes): s0 = record +0, s1 = part counter +4, ra +8; the part
// loop 0x69F20 runs from s1.
void psp_func_00069EC8() {
    uint32_t* r = psp_cpu.gpr;
    psp_frame_enter(16, 2, 0, 8);
    const uint32_t rec = r[PSP_A1];
    r[PSP_S0] = rec;
    const uint32_t object = psp_read32(rec + EG_OBJECT);
    if (object != 0) {
        if (unlink(object, 0x69F14)) return;
        psp_write32(r[PSP_S0] + EG_OBJECT, 0);
    }
    r[PSP_S1] = 0;
    psp_func_00069F20();
}

void psp_func_00069F20() {
    uint32_t* r = psp_cpu.gpr;
    while (r[PSP_S1] < EG_PART_COUNT) {
        const uint32_t at = r[PSP_S0] + EG_PARTS + 4 * r[PSP_S1];
        const uint32_t part = psp_read32(at);
        if (part != 0) {
            if (unlink(part, 0x69F4C)) return;
            psp_write32(r[PSP_S0] + EG_PARTS + 4 * r[PSP_S1], 0);
        }
        r[PSP_S1] += 1;
        psp_preempt_check();
    }
    psp_write16(r[PSP_S0] + EG_IN_USE, 0);
    psp_frame_leave(16, 2, 0, 8);
    psp_return();
}

// ---- release all and the release action ------------------------------------------------------------
void psp_func_0006A054() { walk_head(kElements, psp_func_0006A088); }
void psp_func_0006A088() { release_walk(kElements, psp_func_00069FF8, 0x6A09C); }
void psp_func_00069F80() { walk_head(kGroups, psp_func_00069FB4); }
void psp_func_00069FB4() { release_walk(kGroups, psp_func_00069EC8, 0x69FC8); }
void psp_at_0006A09C() { release_walk(kElements, psp_func_00069FF8, 0x6A09C, true); }
void psp_at_00069FC8() { release_walk(kGroups, psp_func_00069EC8, 0x69FC8, true); }
void psp_at_00069FCC() { release_walk(kGroups, psp_func_00069EC8, 0x69FC8, true); }
void psp_at_0006A0B0() {
    psp_frame_leave_packed(16, 3);
    psp_return();
}
void psp_at_00069FE0() {
    psp_frame_leave_packed(16, 3);
    psp_return();
}

// Frame (16 bytes): s0 = pool +0, ra +4.
void psp_func_0006A0C8() {
    uint32_t* r = psp_cpu.gpr;
    psp_frame_enter(16, 1, 0, 4);
    const uint32_t pool = r[PSP_A0];
    r[PSP_S0] = pool;
    psp_set_args(pool);
    if (psp_call_fn_ret(psp_func_00069F80, 0x6A0DC)) return;
    psp_set_args(pool);
    if (psp_call_fn_ret(psp_func_0006A054, 0x6A0E4)) return;
    if (const uint32_t g = psp_read32(pool + EP_GROUPS); g != 0) {
        psp_set_args(sys::globals::HEAP, g);
        if (psp_call_ret(sys::HEAP_DELETE, 0x6A0FC)) return;
        psp_write32(pool + EP_GROUPS, 0);
    }
    if (const uint32_t e = psp_read32(pool + EP_ELEMENTS); e != 0) {
        psp_set_args(sys::globals::HEAP, e);
        if (psp_call_ret(sys::HEAP_DELETE, 0x6A118)) return;
        psp_write32(pool + EP_ELEMENTS, 0);
    }
    if (psp_call_fn_ret(psp_import_000E4838, 0x6A12C, {pool, 0, 16, 0})) return;
    psp_frame_leave(16, 1, 0, 4);
    psp_return();
}

// ---- event switch and handler ------------------------------------------------------------------------
//
// Switch frame (16 bytes): s0 = pool +0, ra +4; the four cases run in it
// and return from it.
void psp_func_0006A13C() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t event = r[PSP_A1];
    psp_frame_enter(16, 1, 0, 4);
    r[PSP_S0] = r[PSP_A0];
    if (event >= 8) {
        psp_at_0006A1A4();
        return;
    }
    psp_dispatch(psp_read32(SC_POOL_EVENTS + 4 * event));
}

void psp_func_0006A168() { psp_at_0006A1A4(); }
void psp_func_0006A174() {
    if (psp_call_fn_ret(psp_func_00069C94, 0x6A17C)) return;
    psp_func_0006A17C();
}
void psp_func_0006A17C() { psp_at_0006A1A4(); }
void psp_func_0006A188() {
    if (psp_call_fn_ret(psp_func_00069E9C, 0x6A190)) return;
    psp_func_0006A190();
}
void psp_func_0006A190() { psp_at_0006A1A4(); }
void psp_func_0006A19C() {
    if (psp_call_fn_ret(psp_func_0006A0C8, 0x6A1A4)) return;
    psp_at_0006A1A4();
}
void psp_at_0006A1A4() {
    psp_frame_leave(16, 1, 0, 4);
    psp_return();
}

void psp_func_0006A1B0() {
    const uint32_t ra = psp_cpu.gpr[PSP_RA];
    if (psp_call_fn_ret(psp_func_0006A13C, 0x6A1C0)) return;
    psp_return_to(ra);
}

// ---- takes -------------------------------------------------------------------------------------------
void psp_func_0006A1D4() { take_head(kElements, psp_func_0006A200); }
void psp_func_0006A200() { take_loop(kElements, 0x6A23C); }
void psp_func_0006A260() { take_head(kGroups, psp_func_0006A28C); }
void psp_func_0006A28C() { take_loop(kGroups, 0x6A2C8); }
