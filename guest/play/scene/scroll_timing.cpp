// The play timing state with its sorted element list, the scroll timing of
// scrolling play elements (the front-end's visual offset applied to the
// play time), and the package entry filters of the play's bundles.
#include "guest/play/scene/scene.h"
#include "guest/system/exports.h"

#include <initializer_list>

namespace {

// Moves play elements at a tempo-dependent rate, keeps elements in a list sorted by key, and
// decides which package entries load. The scroll update compares the offset play time with the
// element's end time, advances its offset by the rate, then places and shows or hides its display
// object. An element is released at its end time or once it passes the bottom limit. The working
// state stays in guest records and registers, so the update and the list search can be entered
// part-way.
constexpr float kStepScale = 0.03125f;

bool release_element(uint32_t element, uint32_t ret) {
    // Slot 0 goes in as a0 and the element as a1. A true result means an unwind passes, and the
    // caller must return without closing its frame.
    psp_set_args(sc_slot(0), element);
    return psp_call_fn_ret(psp_func_00069FF8, ret);
}

} // namespace

// ---- scroll rate: a0 object whose word +0 is the PlayContext, f12 speed ---------------
void psp_func_0006B31C() {
    const float tempo = (float)(int32_t)psp_read32(psp_read32(psp_cpu.gpr[PSP_A0]) + play_context::play_context::TEMPO);
    // The steps amount to tempo / 81 times the speed: at tempo 120, x runs 500, 30000, 30, 270,
    // and 400 / 270 is about 1.48. Each step rounds to single precision, so folding the constants
    // could change the last bits.
    float x = 60000.0f / tempo;
    x = x * 60.0f;
    x = x / 1000.0f;
    x = x * 9.0f;
    psp_cpu.fpr[0] = (400.0f / x) * psp_cpu.fpr[12];
    psp_return();
}

// ---- scroll update: a0 timing state, a1 element -----------------------------------------
//
// Frame (16 bytes): s0 = timing state +0, s1 = element +4, ra +8. The
// further entries resume with the frame in place (f0 = the rate after the
// rate call); the limit and the position are read again from the records.
namespace {

// The largest position an element may have without being released: 0 while STATE_LINE_ON is 0,
// otherwise the scaled field minus 1, so a field of 272 gives 271.
int32_t bottom_limit() {
    const uint32_t P = psp_read32(psp_cpu.gpr[PSP_S0] + TS_CONTEXT2);
    return psp_read32(P + play_context::play_context::STATE_LINE_ON) == 0
        ? 0
        : (int16_t)psp_read16(P + play_context::play_context::STATE_SCALED_FIELD) - 1;
}
// Adds the truncated offset to the 16-bit base and wraps: base 0xFFF0 (-16) with offset 20.7 gives
// 0x10004, cut to 4. Callers cast the result to int16_t to get the sign back.
uint32_t position16() {
    const uint32_t E = psp_cpu.gpr[PSP_S1];
    return (psp_read16(E + EL_BASE) + psp_trunc_w_s(psp_read_f32(E + EL_OFFSET))) & 0xFFFF;
}
// Prefers the position stored in the display object; without one, the position is worked out from
// the base and offset, so the bottom limit still applies.
int32_t shown_position() {
    const uint32_t object = psp_read32(psp_cpu.gpr[PSP_S1] + EL_OBJECT);
    return object != 0 ? (int16_t)psp_read16(object + gfx_display::display_object::PLACE_Y) : (int16_t)position16();
}

} // namespace

// Each case is an address where the routine can be entered, and cases fall through in routine
// order. The locals start at 0 on every entry, so a case must reload what it needs from s0 and s1.
// The address given to a nested call must match the case that follows it.
static void psp_body_0006B374(uint32_t at) {
    uint32_t* r = psp_cpu.gpr;
    uint32_t object = 0, flags = 0;
    int32_t y = 0;
    switch (at) {
    case 0x6B374: {
        psp_frame_enter(16, 2, 0, 8);
        r[PSP_S0] = r[PSP_A0];
        r[PSP_S1] = r[PSP_A1];
        const uint32_t R = psp_read32(r[PSP_S0] + TS_RECORD);
        const int32_t t = rivo_overlay_apply_visual_offset(
            (int32_t)psp_read32(R + play_context::play_state_record::TIME_MS));
        // An element whose end time equals the offset play time is already due and is released
        // without being moved.
        if (t < (int32_t)psp_read32(r[PSP_S1] + EL_END_TIME)) goto scroll;
    }
        [[fallthrough]];
    case 0x6B3B8:
        if (release_element(r[PSP_S1], 0x6B3C4)) return;
        [[fallthrough]];
    case 0x6B3C4:
        break;
    case 0x6B3D0:
    scroll:
        // While RUN_STATE is 0 the offset stands still, but placement, visibility and the bottom
        // limit are still handled.
        if (psp_read8(psp_read32(r[PSP_S0] + TS_RECORD) + play_context::play_state_record::RUN_STATE) == 0)
            goto position;
        r[PSP_A0] = r[PSP_S0];
        psp_cpu.fpr[12] = psp_read_f32(r[PSP_S1] + EL_SPEED);
        if (psp_call_fn_ret(psp_func_0006B31C, 0x6B3E4)) return;
        [[fallthrough]];
    case 0x6B3E4: {
        const uint32_t E = r[PSP_S1];
        const float v = psp_cpu.fpr[0];
        // The scale is 1/32: a clock step of 16 at rate 2 adds 1.0. The offset stays a float, so
        // fractions build up across frames and are cut only in position16.
        psp_write_f32(
            E + EL_OFFSET,
            (psp_read_f32(audio_sound::globals::STREAM_CLOCK_STEP) * v) * kStepScale + psp_read_f32(E + EL_OFFSET));
    }
        [[fallthrough]];
    case 0x6B410:
    position:
        object = psp_read32(r[PSP_S1] + EL_OBJECT);
        if (object == 0) {
            // Without a display object the element is only timed and released.
            sc_guard(SC_GUARD_NO_OBJECT, "a scrolling element without a display object; only timed");
            goto limit;
        }
        psp_write16(object + gfx_display::display_object::PLACE_Y, position16());
        // Both ends of the visible range count as visible. With a range of -20 to 300, -20 and 300
        // are shown while -21 and 301 are hidden.
        if ((int16_t)psp_read16(object + gfx_display::display_object::PLACE_Y) < (int16_t)psp_read16(SC_VISIBLE_RANGE))
            goto hide;
        [[fallthrough]];
    case 0x6B46C:
        // Read again because an entry at this address arrives with the local still 0.
        object = psp_read32(r[PSP_S1] + EL_OBJECT);
        if (object == 0) goto limit;
        if ((int16_t)psp_read16(object + gfx_display::display_object::PLACE_Y) <=
            (int16_t)psp_read16(SC_VISIBLE_RANGE + 2))
            goto show;
    hide:
        // Hiding does not release: the element goes on to the limit test and can be shown again by
        // a later update.
        flags = psp_read16(object + gfx_display::display_object::FLAGS);
        psp_write16(object + gfx_display::display_object::FLAGS,
                    flags | gfx_display::display_object::FLAGS_NOT_STEPPED_OR_DRAWN);
        psp_write8(object + gfx_display::display_object::ALPHA, 0);
        goto limit;
    case 0x6B498:
        object = psp_read32(r[PSP_S1] + EL_OBJECT);
        if (object == 0) goto limit;
    show:
        flags = psp_read16(object + gfx_display::display_object::FLAGS);
        psp_write16(object + gfx_display::display_object::FLAGS,
                    flags & ~gfx_display::display_object::FLAGS_NOT_STEPPED_OR_DRAWN);
        psp_write8(object + gfx_display::display_object::ALPHA, 255);
        [[fallthrough]];
    case 0x6B4B8:
    limit:
        y = shown_position();
        // Strictly beyond the limit: at limit 271, position 271 stays and 272 is released.
        if (bottom_limit() < y && release_element(r[PSP_S1], 0x6B4CC)) return;
        [[fallthrough]];
    case 0x6B4CC:
        break;
    default:
        psp_unresumable_entry(at);
    }
    psp_frame_leave(16, 2, 0, 8);
    psp_return();
}

void psp_func_0006B374() { psp_body_0006B374(0x6B374); }
void psp_at_0006B3B8() { psp_body_0006B374(0x6B3B8); }
void psp_at_0006B3C4() { psp_body_0006B374(0x6B3C4); }
void psp_at_0006B3D0() { psp_body_0006B374(0x6B3D0); }
void psp_at_0006B3E4() { psp_body_0006B374(0x6B3E4); }
void psp_at_0006B410() { psp_body_0006B374(0x6B410); }
void psp_at_0006B46C() { psp_body_0006B374(0x6B46C); }
void psp_at_0006B498() { psp_body_0006B374(0x6B498); }
void psp_at_0006B4B8() { psp_body_0006B374(0x6B4B8); }
void psp_at_0006B4CC() { psp_body_0006B374(0x6B4CC); }

void psp_func_0006B4D8() {
    const uint32_t ra = psp_cpu.gpr[PSP_RA];
    // The element arrives in a0 and moves to a1, with slot 5 taking its place as the timing state.
    // The caller's ra waits in a local because the nested call has its own return address.
    psp_set_args(sc_slot(5), psp_cpu.gpr[PSP_A0]);
    if (psp_call_fn_ret(psp_func_0006B374, 0x6B4F4)) return;
    psp_return_to(ra);
}

// ---- timing state ---------------------------------------------------------------------------
void psp_func_0006B5A4() {
    psp_cpu.gpr[PSP_V0] = psp_cpu.gpr[PSP_A0];
    psp_return();
}

void psp_func_0006B5AC() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], obj = r[PSP_A0];
    // A null object or a clear bit 0 makes this a no-op.
    if (obj != 0 && (r[PSP_A1] & 1)) {
        psp_set_args(sys::globals::HEAP, obj);
        if (psp_call_ret(sys::HEAP_DELETE, 0x6B5D0)) return;
    }
    psp_return_to(ra);
}

// ---- stable sorted insert: a0 owner (head at +44), a1 element ----------------------------
//
// Leaf. The search loop 0x6B2A4 runs with a0 = owner, a1 = element, a2 =
// its key, a3 = the previous element (0 = the head word) and t0 = current.
void psp_func_0006B274() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t owner = r[PSP_A0], n = r[PSP_A1];
    const uint32_t head = psp_read32(owner + TS_LIST);
    if (head == 0) {
        psp_write32(owner + TS_LIST, n);
        psp_write32(n + EL_NEXT, 0);
        return psp_return();
    }
    // The search takes all its state from registers, so they are loaded before the loop is
    // entered; a3 = 0 marks that no element has been passed yet.
    r[PSP_A2] = psp_read32(n + EL_KEY);
    r[PSP_A3] = 0;
    r[PSP_T0] = head;
    psp_func_0006B2A4();
}

void psp_func_0006B2A4() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t owner = r[PSP_A0], n = r[PSP_A1];
    const int32_t k = (int32_t)r[PSP_A2];
    for (;;) {
        const uint32_t cur = r[PSP_T0];
        // The signed test is strict, so equal keys keep their order of arrival: inserting 20 into
        // 10, 20, 20, 30 passes both 20s and links in front of 30.
        if (k < (int32_t)psp_read32(cur + EL_KEY)) {
            psp_write32(r[PSP_A3] == 0 ? owner + TS_LIST : r[PSP_A3] + EL_NEXT, n);
            psp_write32(n + EL_NEXT, cur);
            return psp_return();
        }
        const uint32_t next = psp_read32(cur + EL_NEXT);
        // No larger key was found, so the element becomes the tail and its own link is cleared to
        // end the list.
        if (next == 0) {
            psp_write32(cur + EL_NEXT, n);
            psp_write32(n + EL_NEXT, 0);
            return psp_return();
        }
        // Both registers advance before the preempt check, so they describe a consistent position
        // whenever the loop is left there.
        r[PSP_A3] = cur;
        r[PSP_T0] = next;
        psp_preempt_check();
    }
}

void psp_func_0006B2F4() {
    const uint32_t ra = psp_cpu.gpr[PSP_RA];
    psp_set_args(sc_slot(5), psp_cpu.gpr[PSP_A0]);
    if (psp_call_fn_ret(psp_func_0006B274, 0x6B310)) return;
    psp_return_to(ra);
}

// ---- package entry filters: a0 entry key; v0 = 0 skip, 1 load ---------------------------
namespace {

void entry_filter(std::initializer_list<uint32_t> skipped) {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t key = r[PSP_A0];
    r[PSP_V0] = 1;
    for (uint32_t k : skipped) {
        // a1 keeps the last key compared. With the list 3, 6, 8, 10, key 8 leaves v0 = 0 and a1 =
        // 8, while key 7 leaves v0 = 1 and a1 = 10.
        r[PSP_A1] = k;
        if (key == k) {
            r[PSP_V0] = 0;
            break;
        }
    }
    psp_return();
}

} // namespace

void psp_func_0006B500() { entry_filter({0x7C5FED6C, 0x7C6E04ED}); }
// Begins with the two keys of psp_func_0006B500, so whatever that filter skips is skipped here
// too.
void psp_func_0006B52C() { entry_filter({0x7C5FED6C, 0x7C6E04ED, 0xF17D6CB7, 0xF18B8438}); }
void psp_func_0006B570() { entry_filter({3, 6, 8, 10}); }
