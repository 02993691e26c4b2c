// The companions of counter gates and flag blocks: the gate's label and
// two digits, the block's overlay and up to three digits. Each body
// resumes after every call from s0 (the record) and v0 (the new object).
#include "guest/partymap/objects/objects.h"
#include "guest/gfx/display/exports.h"

using namespace pmo;

namespace {

inline uint32_t current_bundle(uint32_t ev) { return psp_read32(ev + EV_BUNDLES + 4 * psp_read32(ev + EV_SLOT)); }

// create(current bundle, slot's object, element, layer 0), returning at `ret`.
inline bool create(uint32_t ev, uint32_t field, uint32_t element, uint32_t ret) {
    psp_set_args(current_bundle(ev), psp_read32(ev + field), element, 0);
    return psp_call_ret(gfx_display::CREATE_OBJECT, ret);
}

// The new object into its slot; its digit range when there is one. A pool
// that had no record leaves the slot empty and no field written. Returns
// true when the animation call was made (and an unwind may have passed).
inline bool store_and_show(uint32_t ev, uint32_t field, uint32_t first, uint32_t ret, bool* unwound) {
    const uint32_t object = psp_v0();
    psp_write32(ev + field, object);
    *unwound = false;
    if (object == 0) {
        guard(GUARD_NO_OBJECT, "no display object for a counter digit");
        return false;
    }
    psp_set_args(current_bundle(ev), object, first, first + 1);
    *unwound = psp_call_ret(gfx_display::SET_FRAME_RANGE, ret);
    return true;
}

} // namespace

// Counter gate: a0 = record. The threshold's two digits; a tens digit of
// 10 or more (a threshold of 100 and up) shows 9, the last the element has.
void psp_body_000A3294(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    if (entry == 0x000A3294) {
        psp_frame_enter(16, 1, 0, 4);
        r[PSP_S0] = r[PSP_A0];
    }
    const uint32_t ev = r[PSP_S0];
    const uint32_t v = psp_read16(ev + EV_PARAM) & 0xFF;
    const uint32_t ones = v % 10;
    uint32_t tens = v / 10;
    bool unwound = false;
    switch (entry) {
    case 0x000A3294:
        if (create(ev, EV_LABEL, EL_GATE_LABEL, 0x000A32E8)) return;
        [[fallthrough]];
    case 0x000A32E8:
        psp_write32(ev + EV_LABEL, psp_v0());
        if (psp_v0() == 0) guard(GUARD_NO_OBJECT, "no display object for a counter label");
        if (create(ev, EV_UNITS, EL_GATE_DIGIT, 0x000A3314)) return;
        [[fallthrough]];
    case 0x000A3314:
        store_and_show(ev, EV_UNITS, 4 * ones, 0x000A3350, &unwound);
        if (unwound) return;
        [[fallthrough]];
    case 0x000A3350:
        if (create(ev, EV_TENS, EL_GATE_DIGIT, 0x000A3370)) return;
        [[fallthrough]];
    case 0x000A3370:
        if (tens > 9) {
            guard(GUARD_TENS, "counter gate threshold above 99 shows a tens digit of 9");
            tens = 9;
        }
        store_and_show(ev, EV_TENS, 4 * tens, 0x000A33AC, &unwound);
        if (unwound) return;
        [[fallthrough]];
    default:
        psp_frame_leave(16, 1, 0, 4);
        psp_return();
    }
}
void psp_func_000A3294() { psp_body_000A3294(0x000A3294); }
void psp_at_000A32E8() { psp_body_000A3294(0x000A32E8); }
void psp_at_000A3314() { psp_body_000A3294(0x000A3314); }
void psp_at_000A3350() { psp_body_000A3294(0x000A3350); }
void psp_at_000A3370() { psp_body_000A3294(0x000A3370); }
void psp_at_000A33AC() { psp_body_000A3294(0x000A33AC); }

// Flag block: a0 = record, a1 = the main object's element (s16). The
// overlay, then the cost's digits without leading zeros.
void psp_body_000A3448(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    if (entry == 0x000A3448) {
        psp_frame_enter(16, 1, 0, 4);
        r[PSP_S0] = r[PSP_A0];
    }
    const uint32_t ev = r[PSP_S0];
    const uint32_t v = psp_read16(ev + EV_PARAM) >> 8;
    const uint32_t ones = v % 10, tens = (v / 10) % 10, hundreds = (v / 100) % 10;
    bool unwound = false;
    switch (entry) {
    case 0x000A3448: {
        const uint32_t element = psp_read32(OVERLAY_ELEMENTS + 4 * psp_s16(r[PSP_A1]));
        if (create(ev, EV_OVERLAY, element, 0x000A34F4)) return;
        [[fallthrough]];
    }
    case 0x000A34F4:
        psp_write32(ev + EV_OVERLAY, psp_v0());
        if (psp_v0() == 0) guard(GUARD_NO_OBJECT, "no display object for a flag-block overlay");
        if (create(ev, EV_UNITS, EL_BLOCK_DIGIT, 0x000A3520)) return;
        [[fallthrough]];
    case 0x000A3520:
        store_and_show(ev, EV_UNITS, 4 * ones + 4, 0x000A3560, &unwound);
        if (unwound) return;
        [[fallthrough]];
    case 0x000A3560:
        if (tens == 0 && hundreds == 0) break;
        if (create(ev, EV_TENS, EL_BLOCK_DIGIT, 0x000A358C)) return;
        [[fallthrough]];
    case 0x000A358C:
        store_and_show(ev, EV_TENS, 4 * tens + 4, 0x000A35CC, &unwound);
        if (unwound) return;
        [[fallthrough]];
    case 0x000A35CC:
        if (hundreds == 0) break;
        if (create(ev, EV_HUNDREDS, EL_BLOCK_DIGIT, 0x000A35F4)) return;
        [[fallthrough]];
    case 0x000A35F4:
        store_and_show(ev, EV_HUNDREDS, 4 * hundreds + 4, 0x000A3634, &unwound);
        if (unwound) return;
        break;
    default:
        break;
    }
    psp_frame_leave(16, 1, 0, 4);
    psp_return();
}
void psp_func_000A3448() { psp_body_000A3448(0x000A3448); }
void psp_at_000A34F4() { psp_body_000A3448(0x000A34F4); }
void psp_at_000A3520() { psp_body_000A3448(0x000A3520); }
void psp_at_000A3560() { psp_body_000A3448(0x000A3560); }
void psp_at_000A358C() { psp_body_000A3448(0x000A358C); }
void psp_at_000A35CC() { psp_body_000A3448(0x000A35CC); }
void psp_at_000A35F4() { psp_body_000A3448(0x000A35F4); }
void psp_at_000A3634() { psp_body_000A3448(0x000A3634); }
