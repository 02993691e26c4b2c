// The package table accessors and the queries over one animation's element
// list. The accessors are leaf functions; the element-list queries keep
// their values in a3 and t0-t3 across the two accessors they call, which
// therefore change no register but the ones their contract names.
//
// Frames: the animation search keeps s0 (descriptor), s1 (name), s2 (index)
// at sp+0..sp+8 and ra at sp+12 in a 16-byte frame; its loop and its exit
// resume from them (the exit with v0 holding the result). The element-list
// queries push a 16-byte frame with ra at sp+12 and keep, for the count
// loop, the list in t1 and the count in t2; for the length loop, the base in
// t0, the list in t1, the position in t2 and the running end in t3; for the
// id search, the id in a3, the base in t0, the list in t1 and the position
// in t2.
#include "guest/gfx/bundles/bundles.h"
#include "guest/crt/exports.h"

void psp_func_00067614(); void psp_func_00067644(); void psp_func_00067690(); void psp_func_000676E8();
void psp_func_00067898();

// package_element_list: v0 = index block + list offset of animation a2.
void psp_func_0006757C() {
    uint32_t* r = psp_cpu.gpr;
    r[PSP_V0] = psp_read32(r[PSP_A0] + GB_INDEX) + psp_read32(psp_read32(r[PSP_A1] + PD_LISTS) + 4 * r[PSP_A2]);
    psp_return();
}

// package_element_base and package_attribute_base.
void psp_func_00067598() {
    psp_cpu.gpr[PSP_V0] = psp_read32(psp_cpu.gpr[PSP_A1] + PD_ELEMENT_BASE);
    psp_return();
}
void psp_func_000675A0() {
    psp_cpu.gpr[PSP_V0] = psp_read32(psp_cpu.gpr[PSP_A1] + PD_ATTR_BASE);
    psp_return();
}

// bundle_slot_hash: a1 = slot (low 16 bits, signed).
void psp_func_000675A8() {
    uint32_t* r = psp_cpu.gpr;
    r[PSP_V0] = psp_read32(r[PSP_A0] + GB_SLOTS + 4u * (uint32_t)(int32_t)(int16_t)r[PSP_A1]);
    psp_return();
}

// package_animation_entry: a2 = animation.
void psp_func_000675C0() {
    uint32_t* r = psp_cpu.gpr;
    r[PSP_V0] = psp_read32(r[PSP_A1] + PD_ENTRIES) + PK_ENTRY_BYTES * r[PSP_A2];
    psp_return();
}

// package_find_animation: a1 descriptor, a2 name; v0 = index or -1.
void psp_func_000675D8() {
    uint32_t* r = psp_cpu.gpr;
    psp_frame_enter(16, 3, 0, 12);
    r[PSP_S0] = r[PSP_A1];
    r[PSP_S1] = r[PSP_A2];
    r[PSP_S2] = 0;
    psp_func_00067614();
}
void psp_func_00067614() {
    uint32_t* r = psp_cpu.gpr;
    r[PSP_V0] = 0xFFFFFFFFu;
    while ((int32_t)r[PSP_S2] < (int32_t)psp_read32(r[PSP_S0] + PD_ANIMS)) {
        const uint32_t entry = psp_read32(r[PSP_S0] + PD_ENTRIES) + PK_ENTRY_BYTES * r[PSP_S2];
        if (psp_call_ret(crt::STRCMP, 0x00067618, {r[PSP_S1], entry})) return;
        if (psp_v0() == 0) {
            r[PSP_V0] = r[PSP_S2];
            break;
        }
        r[PSP_V0] = 0xFFFFFFFFu;
        r[PSP_S2] += 1;
        psp_preempt_check();
    }
    psp_func_00067644();
}
void psp_func_00067644() {
    psp_frame_leave(16, 3, 0, 12);
    psp_return();
}

// package_colour_record: a2 = halfword offset.
void psp_func_00067668() {
    uint32_t* r = psp_cpu.gpr;
    r[PSP_V0] = psp_read32(r[PSP_A1] + PD_COLOUR_BASE) + 2 * r[PSP_A2];
    psp_return();
}

// package_animation_width and package_animation_height.
void psp_func_0006783C() {
    uint32_t* r = psp_cpu.gpr;
    r[PSP_V0] = (uint32_t)bd_s16(psp_read32(r[PSP_A1] + PD_SIZES) + 4 * r[PSP_A2]);
    psp_return();
}
void psp_func_00067850() {
    uint32_t* r = psp_cpu.gpr;
    r[PSP_V0] = (uint32_t)bd_s16(psp_read32(r[PSP_A1] + PD_SIZES) + 4 * r[PSP_A2] + 2);
    psp_return();
}

// ---- element lists (a0 bundle, a1 descriptor, a2 animation) ------------------------------

namespace {

// Element list into t1 (and the element base into t0 when asked).
bool list_into_t1(uint32_t ret, bool with_base) {
    uint32_t* r = psp_cpu.gpr;
    if (with_base) {
        if (psp_call_fn_ret(psp_func_00067598, ret)) return false;
        r[PSP_T0] = r[PSP_V0];
    }
    if (psp_call_fn_ret(psp_func_0006757C, ret + 4)) return false;
    r[PSP_T1] = r[PSP_V0];
    return true;
}

uint32_t record_at(uint32_t base, uint32_t list, uint32_t position) {
    return base + 2u * (uint32_t)bd_s16(list + 2 * position);
}

} // namespace

// animation_element_count: v0 = values before the terminator, at most 1000.
void psp_func_00067678() {
    psp_frame_enter(16, 0, 0, 12);
    if (!list_into_t1(0x00067678, false)) return;
    psp_cpu.gpr[PSP_T2] = 0;
    psp_func_00067690();
}
void psp_func_00067690() {
    uint32_t* r = psp_cpu.gpr;
    while (bd_s16(r[PSP_T1] + 2 * r[PSP_T2]) >= 0) {
        r[PSP_T2] += 1;
        if (r[PSP_T2] >= PK_LIST_SCAN) break;
        psp_preempt_check();
    }
    r[PSP_V0] = r[PSP_T2];
    psp_frame_leave(16, 0, 0, 12);
    psp_return();
}

// animation_length: v0 = 32 x (largest end frame - 1), at least 0.
void psp_func_000676B8() {
    psp_frame_enter(16, 0, 0, 12);
    if (!list_into_t1(0x000676BC, true)) return;
    psp_cpu.gpr[PSP_T2] = 0;
    psp_cpu.gpr[PSP_T3] = 0;
    psp_func_000676E8();
}
void psp_func_000676E8() {
    uint32_t* r = psp_cpu.gpr;
    while (r[PSP_T2] < PK_LIST_SCAN && bd_s16(r[PSP_T1] + 2 * r[PSP_T2]) >= 0) {
        const int32_t end = bd_s16(record_at(r[PSP_T0], r[PSP_T1], r[PSP_T2]) + ER_END);
        if ((int32_t)r[PSP_T3] < end) r[PSP_T3] = (uint32_t)(int32_t)(int16_t)(end - 1);
        r[PSP_T2] += 1;
        psp_preempt_check();
    }
    r[PSP_V0] = r[PSP_T3] * 32;
    psp_frame_leave(16, 0, 0, 12);
    psp_return();
}

// animation_element_active: a3 position, t0 frame; v0 = 1 when visible.
void psp_func_00067730() {
    uint32_t* r = psp_cpu.gpr;
    psp_frame_enter(16, 0, 0, 12);
    r[PSP_T2] = (uint32_t)(int32_t)(int16_t)r[PSP_T0];
    if (!list_into_t1(0x00067734, true)) return;
    const uint32_t rec = record_at(r[PSP_T0], r[PSP_T1], r[PSP_A3]);
    const int32_t f = (int32_t)r[PSP_T2];
    r[PSP_V0] = f < bd_s16(rec + ER_FIRST) ? 0 : f < bd_s16(rec + ER_END) ? 1 : 0;
    psp_frame_leave(16, 0, 0, 12);
    psp_return();
}

// animation_element_offset: a3 position; v0 = the list value there.
void psp_func_000677B4() {
    uint32_t* r = psp_cpu.gpr;
    psp_frame_enter(16, 0, 0, 12);
    if (!list_into_t1(0x000677B4, false)) return;
    r[PSP_V0] = (uint32_t)bd_s16(r[PSP_T1] + 2 * r[PSP_A3]);
    psp_frame_leave(16, 0, 0, 12);
    psp_return();
}

// animation_element_frames: a3 position, t0 two s16 (first, last visible).
void psp_func_000677DC() {
    uint32_t* r = psp_cpu.gpr;
    psp_frame_enter(16, 0, 0, 12);
    r[PSP_T2] = r[PSP_T0];
    if (!list_into_t1(0x000677E0, true)) return;
    const uint32_t rec = record_at(r[PSP_T0], r[PSP_T1], r[PSP_A3]);
    psp_write16(r[PSP_T2], psp_read16(rec + ER_FIRST));
    psp_write16(r[PSP_T2] + 2, (uint16_t)(psp_read16(rec + ER_END) - 1));
    psp_frame_leave(16, 0, 0, 12);
    psp_return();
}

// animation_find_element: a3 element id; v0 = position or -1.
void psp_func_00067864() {
    uint32_t* r = psp_cpu.gpr;
    psp_frame_enter(16, 0, 0, 12);
    if (!list_into_t1(0x00067868, true)) return;
    r[PSP_T2] = 0;
    if (bd_s16(r[PSP_T1]) < 0) {
        r[PSP_V0] = 0xFFFFFFFFu;
        psp_frame_leave(16, 0, 0, 12);
        psp_return();
        return;
    }
    psp_func_00067898();
}
void psp_func_00067898() {
    uint32_t* r = psp_cpu.gpr;
    for (;;) {
        const uint32_t rec = record_at(r[PSP_T0], r[PSP_T1], r[PSP_T2]);
        if ((uint32_t)bd_s16(rec + ER_ID) == r[PSP_A3]) {
            r[PSP_V0] = r[PSP_T2];
            break;
        }
        r[PSP_T2] += 1;
        if (bd_s16(r[PSP_T1] + 2 * r[PSP_T2]) < 0) {
            r[PSP_V0] = 0xFFFFFFFFu;
            break;
        }
        psp_preempt_check();
    }
    psp_frame_leave(16, 0, 0, 12);
    psp_return();
}
