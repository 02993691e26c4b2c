// The layout pass of one event object: the main display object follows
// its cell's anchor, raised objects lift and lean, counter gates, key
// locks and flag blocks adjust their own display, and the main object and
// the two extra objects take their layers from the event's row. Every
// entry resumes from s0-s3 and the frame (see objects.h); nothing between
// two calls lives only in host locals.
#include "guest/partymap/objects/objects.h"
#include "guest/gfx/display/exports.h"

using namespace pmo;
using namespace pmo::ds;

namespace {

// Recomputes one event object's place and layer on each pass, starting from its cell's anchor and
// not from the previous result. Events in a slot other than 0 are lifted and shifted by a stored
// lean, which then moves one step towards the requested side or back to zero. The kind then
// chooses a layer base in s3, a pending move request can replace it, and the main object gets its
// layer from base and row. The extra objects come last because they copy the main object's
// finished flags and position. States are guest return addresses, so an interrupted call resumes
// at the matching case.
enum : uint32_t {
    START = 0x000A3680,
    LEAN = 0x000A3714,       // after the animation-end check: the lean step
    LEAN_PLUS = 0x000A374C,  // request, toward +x, already leaning
    AFTER_PLUS = 0x000A375C, // after selection 12
    LEAN_MINUS = 0x000A3784, // request, toward -x
    MINUS_ON = 0x000A379C,   // request, toward -x, already leaning
    AFTER_MINUS = 0x000A37AC,
    BACK = 0x000A37D4,       // no request
    BACK_UP = 0x000A37FC,    // no request, lean not above 0
    REST = 0x000A3820,       // at rest: selection 9
    LEAN_DONE = 0x000A3830,  // the lean request cleared (and selection 9's return)
    KIND = 0x000A3840,
    BLOCK = 0x000A3870,
    AFTER_BLOCK = 0x000A3890,
    GATE = 0x000A3898,
    AFTER_GATE_OFFSET = 0x000A38BC,
    AFTER_GATE = 0x000A38D0,
    LOCK = 0x000A38D8,
    AFTER_LOCK_OFFSET = 0x000A38EC,
    ROW = 0x000A38F0,
    MOVE_7 = 0x000A393C,
    MOVE_10 = 0x000A3944,
    MOVE_6 = 0x000A394C,
    MOVE_11 = 0x000A3954,
    LAYER = 0x000A395C,
    AFTER_PRIORITY = 0x000A39A0,
    DIRECT = 0x000A39A8,
    EXTRA = 0x000A39B0,
    EXTRA2 = 0x000A39EC,
    LEAVE = 0x000A3A24,
};

// Sign-extends the stored half-word: 0xFFFE reads as -2, which the lean comparisons below rely on.
inline uint32_t field16(uint32_t object, uint32_t at) { return psp_s16(psp_read16(object + at)); }
inline uint32_t main_of(uint32_t ev) { return psp_read32(ev + EV_DISPLAY); }
inline uint32_t kind_of(uint32_t ev) { return psp_read16(ev + EV_KIND) & 0xFFF; }
inline int32_t lean_of(uint32_t ev) { return (int32_t)field16(ev, EV_LEAN); }
// Only the low 16 bits are stored; lean_of brings the sign back.
inline void set_lean(uint32_t ev, int32_t o) { psp_write16(ev + EV_LEAN, (uint32_t)o); }
inline void clear_request(uint32_t ev, uint32_t bit) { psp_write32(ev + EV_FLAGS, psp_read32(ev + EV_FLAGS) & ~bit); }
inline void set_flag(uint32_t object, uint32_t bit) {
    psp_write16(object + gfx_display::display_object::FLAGS,
                psp_read16(object + gfx_display::display_object::FLAGS) | bit);
}

// base - 4 x row + `top`, the row the event's posY truncated toward zero.
inline uint32_t layer_of(uint32_t ev, uint32_t base, uint32_t top) {
    // The coordinate is truncated, so 3.7 counts as row 3: with base 0 and top 120 the layer is
    // 120 - 12 = 108. A coordinate of -0.5 gives row 0. Rows lie 4 layers apart, which leaves room
    // for the tops 120, 119 and 118 of one event without touching the next row, as long as the
    // bases are equal.
    return base - 4 * psp_trunc_w_s(psp_read_f32(ev + EV_POS_Y)) + top;
}

// An extra object takes M's flag word, M's position plus its offset and
// its layer, written directly.
inline void place_extra(uint32_t ev, uint32_t field, uint32_t dx, uint32_t dy, uint32_t top, uint32_t base) {
    // An event without this extra object is skipped. Otherwise the main object must already have
    // its final flags and position, since both are copied here and not worked out again.
    const uint32_t x = psp_read32(ev + field);
    if (x == 0) return;
    const uint32_t m = main_of(ev);
    psp_write16(x + gfx_display::display_object::FLAGS, psp_read16(m + gfx_display::display_object::FLAGS));
    psp_write16(x + gfx_display::display_object::PLACE, psp_read16(m + gfx_display::display_object::PLACE) + dx);
    psp_write16(x + gfx_display::display_object::PLACE_Y, psp_read16(m + gfx_display::display_object::PLACE_Y) + dy);
    psp_write32(x + gfx_display::display_object::LAYER, layer_of(ev, base, top));
}

// display selection(s0, n), returning at `ret`.
inline bool select(uint32_t n, uint32_t ret) {
    // Takes the record from s0, so it may only be used once START has set that register. True
    // means the caller must return and let the stub for `ret` continue.
    psp_set_args(psp_cpu.gpr[PSP_S0], n);
    return psp_call_fn_ret(psp_func_000A2D44, ret);
}

} // namespace

// a0 = record, a1 = address of the lean direction (f32), a2 = direct layer
// flag (low byte).
void psp_body_000A3680(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    uint32_t pc = entry;
    for (;;) {
        // Read anew on each pass of the loop; in START it is still the caller's s0, which is why
        // that case uses its own copy.
        const uint32_t ev = r[PSP_S0];
        switch (pc) {
        case START: {
            psp_frame_enter(LAYOUT_FRAME, 4, 0, LAYOUT_RA);
            r[PSP_S0] = r[PSP_A0];
            r[PSP_S1] = r[PSP_A1];
            // Kept in a saved register because the flag is not looked at until LAYER, after
            // several calls.
            r[PSP_S2] = r[PSP_A2] & 0xFF;
            const uint32_t e = r[PSP_S0];
            // The direction is copied into the frame, so LEAN uses the value from the start of the
            // pass even when it is entered through a resume.
            psp_write_f32(r[PSP_SP] + LAYOUT_LEAN, psp_read_f32(r[PSP_S1]));
            const uint32_t m = main_of(e);
            // Without a main object the pass ends at once: the extra objects are not moved, and
            // pending lean and move requests stay set.
            if (m == 0) {
                pc = LEAVE;
                continue;
            }
            // Flags and position are overwritten from the anchor on each pass. Lift and lean are
            // thus added to a fresh position and cannot build up from pass to pass.
            const uint32_t a = psp_read32(e + EV_ANCHOR);
            psp_write16(m + gfx_display::display_object::FLAGS, psp_read16(a + gfx_display::display_object::FLAGS));
            psp_write16(m + gfx_display::display_object::PLACE, psp_read16(a + gfx_display::display_object::PLACE));
            psp_write16(m + gfx_display::display_object::PLACE_Y, psp_read16(a + gfx_display::display_object::PLACE_Y));
            // Events in slot 0 are neither lifted nor leaned and go straight on to the steps by
            // kind.
            if (psp_read32(e + EV_SLOT) == 0) {
                pc = KIND;
                continue;
            }
            // The addition wraps at 16 bits, so a negative lean works without sign extension: 100
            // + 0xFFFE stores 98. The lean used is the one from the previous pass; the step taken
            // below shows in the next.
            psp_write16(m + gfx_display::display_object::PLACE,
                        psp_read16(m + gfx_display::display_object::PLACE) + psp_read16(e + EV_LEAN));
            psp_write16(m + gfx_display::display_object::PLACE_Y,
                        psp_read16(m + gfx_display::display_object::PLACE_Y) - RAISE);
            psp_set_args(e);
            psp_call_fn_at(psp_func_000A3654, LEAN);
            if (psp_cpu.unwind) return;
            pc = LEAN;
            continue;
        }
        case LEAN: {
            if ((psp_read32(ev + EV_FLAGS) & REQ_LEAN) == 0) {
                pc = BACK;
                continue;
            }
            // Written as a negated comparison, so a direction of exactly zero takes the minus side
            // along with negative ones.
            if (!(psp_read_f32(r[PSP_SP] + LAYOUT_LEAN) > 0.0f)) {
                pc = LEAN_MINUS;
                continue;
            }
            // From upright, the first pass only sets one step and leaves the selection alone. The
            // plus selection follows on the next requested pass, when the lean is no longer zero.
            if (lean_of(ev) != 0) {
                pc = LEAN_PLUS;
                continue;
            }
            set_lean(ev, (int32_t)LEAN_STEP);
            pc = LEAN_DONE;
            continue;
        }
        case LEAN_PLUS:
            if (select(SEL_PLUS, AFTER_PLUS)) return;
            [[fallthrough]];
        case AFTER_PLUS:
            // Also reached from a lean to the other side. At minus one step the sum is 0, and the
            // next requested pass then starts again from upright.
            set_lean(ev, lean_of(ev) + (int32_t)LEAN_STEP);
            // Caps the lean at the limit, so a request that is kept up holds the object there.
            if (lean_of(ev) >= (int32_t)LEAN_LIMIT) set_lean(ev, (int32_t)LEAN_LIMIT);
            pc = LEAN_DONE;
            continue;
        case LEAN_MINUS:
            if (lean_of(ev) != 0) {
                pc = MINUS_ON;
                continue;
            }
            set_lean(ev, -(int32_t)LEAN_STEP);
            pc = LEAN_DONE;
            continue;
        case MINUS_ON:
            if (select(SEL_MINUS, AFTER_MINUS)) return;
            [[fallthrough]];
        case AFTER_MINUS:
            // Mirrors the plus side: one step further down, held at the negative limit.
            set_lean(ev, lean_of(ev) - (int32_t)LEAN_STEP);
            if (lean_of(ev) <= -(int32_t)LEAN_LIMIT) set_lean(ev, -(int32_t)LEAN_LIMIT);
            pc = LEAN_DONE;
            continue;
        case BACK:
            // Without a request the lean returns by one step per pass. Zero passes this test and
            // the one in BACK_UP, and so ends in REST.
            if (lean_of(ev) <= 0) {
                pc = BACK_UP;
                continue;
            }
            set_lean(ev, lean_of(ev) - (int32_t)LEAN_STEP);
            // Stops at zero if the step would cross it, so the object does not swing to the other
            // side. The rest selection comes one pass later, when the lean is found at zero.
            if (lean_of(ev) <= 0) set_lean(ev, 0);
            pc = LEAN_DONE;
            continue;
        case BACK_UP:
            if (lean_of(ev) >= 0) {
                pc = REST;
                continue;
            }
            set_lean(ev, lean_of(ev) + (int32_t)LEAN_STEP);
            if (lean_of(ev) >= 0) set_lean(ev, 0);
            pc = LEAN_DONE;
            continue;
        case REST:
            // The call returns at LEAN_DONE, the state the other lean paths jump to, so it needs
            // no state of its own.
            if (select(SEL_REST, LEAN_DONE)) return;
            [[fallthrough]];
        case LEAN_DONE:
            // A request lasts for one pass. To keep leaning, the event must have it raised again
            // before the next pass; otherwise the object starts to move back.
            clear_request(ev, REQ_LEAN);
            [[fallthrough]];
        case KIND:
            // s3 is the layer base from here to the end. It has to be reset because kinds without
            // an adjustment go to ROW without writing it.
            r[PSP_S3] = 0;
            switch (kind_of(ev)) {
            case KIND_GATE: pc = GATE; continue;
            case KIND_LOCK: pc = LOCK; continue;
            case KIND_BLOCK: pc = BLOCK; continue;
            default: pc = ROW; continue;
            }
        case BLOCK:
            // START has just replaced the flag word with the anchor's, so the bit must be set
            // again on each pass.
            set_flag(main_of(ev), gfx_display::display_object::FLAG_START_HIDDEN);
            psp_set_args(ev, r[PSP_S3]);
            psp_call_fn_at(psp_func_000A33C8, AFTER_BLOCK);
            if (psp_cpu.unwind) return;
            [[fallthrough]];
        case AFTER_BLOCK:
            pc = ROW;
            continue;
        case GATE:
            set_flag(main_of(ev), gfx_display::display_object::FLAG_START_HIDDEN);
            // Only the parameter's high byte chooses the offset: 0x0203 is passed as 0x0200.
            psp_set_args(ev, psp_read16(ev + EV_PARAM) & 0xFF00);
            psp_call_fn_at(psp_func_000A30FC, AFTER_GATE_OFFSET);
            if (psp_cpu.unwind) return;
            [[fallthrough]];
        case AFTER_GATE_OFFSET:
            // The offset serves twice: as argument for the gate's own display step and as layer
            // base for the main and extra objects.
            r[PSP_S3] = psp_v0();
            psp_set_args(ev, r[PSP_S3]);
            psp_call_fn_at(psp_func_000A3144, AFTER_GATE);
            if (psp_cpu.unwind) return;
            [[fallthrough]];
        case AFTER_GATE:
            pc = ROW;
            continue;
        case LOCK:
            psp_set_args(ev, psp_read16(ev + EV_PARAM) & 0xFF00);
            psp_call_fn_at(psp_func_000A30FC, AFTER_LOCK_OFFSET);
            if (psp_cpu.unwind) return;
            [[fallthrough]];
        case AFTER_LOCK_OFFSET:
            // A lock takes only the layer base from its parameter; unlike a gate it has no further
            // display call here.
            r[PSP_S3] = psp_v0();
            [[fallthrough]];
        case ROW:
            // While a move is requested, kinds 6, 7, 10 and 11 replace the base with a fixed one.
            // Kind 7 in row 5 gets 160 - 20 + 120 = 260, against 100 with a base of 0. Other kinds
            // keep the base they have.
            if (psp_read32(ev + EV_FLAGS) & REQ_MOVE) {
                switch (kind_of(ev)) {
                case 7: pc = MOVE_7; continue;
                case 10: pc = MOVE_10; continue;
                case 6: pc = MOVE_6; continue;
                case 11: pc = MOVE_11; continue;
                default: break;
                }
            }
            pc = LAYER;
            continue;
        case MOVE_7: r[PSP_S3] = 160; pc = LAYER; continue;
        case MOVE_10: r[PSP_S3] = 180; pc = LAYER; continue;
        case MOVE_6: r[PSP_S3] = 200; pc = LAYER; continue;
        case MOVE_11: r[PSP_S3] = 240; pc = LAYER; continue;
        case LAYER: {
            // Cleared for all kinds, including those that got no raised base, so the request
            // affects a single pass.
            clear_request(ev, REQ_MOVE);
            // With the direct flag the layer is written into the object; without it the owning
            // bundle sets it through SET_PRIORITY. Both ways use the same layer value.
            if (r[PSP_S2] != 0) {
                pc = DIRECT;
                continue;
            }
            const uint32_t bundle = psp_read32(ev + EV_BUNDLES + 4 * psp_read32(ev + EV_SLOT));
            // 120 is the main object's top within its row; the extra objects use 119 and 118 with
            // the same base and so stay just below it in number.
            psp_set_args(bundle, main_of(ev), layer_of(ev, r[PSP_S3], 120));
            psp_call_addr_at(gfx_display::SET_PRIORITY, AFTER_PRIORITY);
            if (psp_cpu.unwind) return;
            [[fallthrough]];
        }
        case AFTER_PRIORITY:
            pc = EXTRA;
            continue;
        case DIRECT:
            psp_write32(main_of(ev) + gfx_display::display_object::LAYER, layer_of(ev, r[PSP_S3], 120));
            [[fallthrough]];
        case EXTRA:
            // Offsets are relative to the main object: with the main object at (100, 50) this one
            // lands at (116, 110). Its layer is written directly even when the main one went
            // through the bundle.
            place_extra(ev, EV_EXTRA, 16, 60, 119, r[PSP_S3]);
            [[fallthrough]];
        case EXTRA2:
            place_extra(ev, EV_EXTRA2, 40, 48, 118, r[PSP_S3]);
            [[fallthrough]];
        // Shared by the early exit for a missing main object and by entry values that have no
        // case; each of them closes the frame.
        case LEAVE:
        default:
            // Must mirror the frame opened in START, as this restores s0-s3 and the return address
            // for the caller.
            psp_frame_leave(LAYOUT_FRAME, 4, 0, LAYOUT_RA);
            psp_return();
            return;
        }
    }
}

void psp_func_000A3680() { psp_body_000A3680(0x000A3680); }
#define PMO_STUB(a)                                                                                            \
    void psp_at_##a() { psp_body_000A3680(0x##a); }
// One stub per address in the list; each re-enters the loop at that state. A new call with a
// return state needs an enum value, a case and an entry here.
PMO_LAYOUT_ENTRIES(PMO_STUB)
#undef PMO_STUB
