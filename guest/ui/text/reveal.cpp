// Reveal and paging: the per-frame update that shows a text's elements one
// by one at its reveal speed, finishes a reveal or turns the page on an
// advance request, and the small steering operations around it.
//
// The update runs in a 16-byte frame (s0 at +0, s1 at +4, ra at +8) with
// s0 = the text object; the show-all walk of an advance request keeps the
// element in s0, the reveal step's walk keeps the element in t0 and its
// index in t1 (which the flag setter leaves alone) and the speed in s1.
#include "guest/ui/text/text.h"

namespace {

// Values that must outlive a guest call stay in these registers or in guest memory. An unwound
// call abandons the C++ locals, and the routine is later entered again at the return address,
// where only registers and memory are left to read.
uint32_t* r = psp_cpu.gpr;
uint32_t flags(uint32_t t) { return psp_read32(t + TXO_FLAGS); }
uint32_t speed(uint32_t t) { return psp_read16(t + TXO_SPEED); }
// The halfword is sign-extended, so comparisons against the counter are signed, while the speed
// above is read unsigned.
int32_t counter(uint32_t t) { return (int32_t)(int16_t)psp_read16(t + TXO_COUNTER); }

// Passing on = 0 hides and 1 shows. As with txt_set_bits, false means an unwind is passing through
// and the caller must return at once without touching the frame; ret names the case where it
// resumes.
bool show_hide_all(uint32_t t, uint32_t on, uint32_t ret) {
    psp_set_args(t, on);
    return !psp_call_fn_ret(psp_func_00007FB4, ret);
}

} // namespace

// ---- per-frame update: a0 text ----------------------------------------------------------------

static void psp_body_00008D1C(uint32_t entry) {
    uint32_t at = entry;
    for (;;) {
        switch (at) {
        case 0x8D1C:
            psp_frame_enter(16, 2, 0, 8);
            r[PSP_S0] = r[PSP_A0];
            // The hide request is served before the enabled test, so it also takes effect on a
            // text whose reveal has not been started.
            if (psp_read32(r[PSP_S0] + TXO_HIDE) != 0) {
                if (!show_hide_all(r[PSP_S0], 0, 0x8D44)) return;
            }
            [[fallthrough]];
        case 0x8D44: {
            const uint32_t t = r[PSP_S0], f = flags(t);
            if ((f & TXF_ENABLED) == 0) {
                at = 0x8ED8;
                continue;
            }
            // A text without a speed, or one whose reveal is over, has nothing left to uncover, so
            // an advance request means a page turn for it. During a reveal the same request only
            // completes the current page.
            if (speed(t) == 0 || (f & TXF_REVEALING) == 0) {
                at = 0x8E6C;
                continue;
            }
            if ((f & TXF_ADVANCE) == 0) {
                // The reveal step is also an entry of its own and takes its inputs from a0 and a1,
                // so they are loaded here rather than kept in locals.
                psp_set_args(speed(t), psp_read32(t + TXO_COUNT));
                at = 0x8DD0;
                continue;
            }
            // Both flags drop together. The request is used up by finishing the reveal, and the
            // next call does not turn the page as well.
            psp_write16(t + TXO_COUNTER, 0);
            if (!txt_set_bits(t + TXO_FLAGS, TXF_ADVANCE | TXF_REVEALING, 0, 0x8D88)) return;
            [[fallthrough]];
        }
        case 0x8D88:
            // From here s0 is the element and no longer the text. This path must therefore leave
            // through 0x8ED8, which needs only the frame, and not through a case that reads text
            // fields from s0.
            r[PSP_S0] = psp_read32(r[PSP_S0] + TXO_FIRST);
            [[fallthrough]];
        case 0x8D98:
            if (r[PSP_S0] == 0) {
                at = 0x8ED8;
                continue;
            }
            if (!txt_set_bits(r[PSP_S0] + TXE_FLAGS, TXE_VISIBLE, 1, 0x8DA4)) return;
            [[fallthrough]];
        case 0x8DA4:
            // An element may have no sprite of its own; its visible bit is set all the same and
            // only the sprite's flag is skipped.
            if (const uint32_t s = psp_read32(r[PSP_S0] + TXE_OWN_SPRITE); s != 0) {
                if (!txt_set_bits(s + gfx_texture::sprite::FLAGS, gfx_texture::sprite::FLAG_VISIBLE, 1, 0x8DB8)) return;
            }
            [[fallthrough]];
        case 0x8DB8:
            r[PSP_S0] = psp_read32(r[PSP_S0] + TXE_NEXT);
            psp_preempt_check();
            at = 0x8D98;
            continue;

        // ---- one reveal step: a0 = speed, a1 = element count ----
        case 0x8DD0: {
            const uint32_t t = r[PSP_S0];
            r[PSP_S1] = r[PSP_A0];
            // Element i appears once the counter reaches speed * i, and the reveal ends at speed *
            // count. With speed 3 and 4 elements, they appear at counters 0, 3, 6 and 9, and the
            // call that finds 12 ends the reveal. An empty text at counter 0 ends at once.
            if (counter(t) >= (int32_t)(r[PSP_A0] * r[PSP_A1])) {
                at = 0x8E50;
                continue;
            }
            r[PSP_T0] = psp_read32(t + TXO_FIRST);
            r[PSP_T1] = 0;
            r[PSP_A0] = (uint32_t)counter(t);
            at = r[PSP_A1] == 0 ? 0x8E44 : 0x8DF4;
            continue;
        }
        case 0x8DF4:
            // Unlike the show-all walk, which runs to the null link, this one is bounded by the
            // count. A list that ends early is reported, and the counter still moves on so that
            // the reveal can reach its end.
            if (r[PSP_T0] == 0) {
                txt_refuse(TXT_REFUSE_SHORT_LIST, r[PSP_S0], r[PSP_T1]);
                at = 0x8E44;
                continue;
            }
            // Elements not yet due are stepped over without leaving the loop. Those shown by
            // earlier calls pass the test again, and setting their bits a second time changes
            // nothing.
            if ((int32_t)r[PSP_A0] < (int32_t)(r[PSP_S1] * r[PSP_T1])) {
                at = 0x8E2C;
                continue;
            }
            if (!txt_set_bits(r[PSP_T0] + TXE_FLAGS, TXE_VISIBLE, 1, 0x8E18)) return;
            [[fallthrough]];
        case 0x8E18:
            if (const uint32_t s = psp_read32(r[PSP_T0] + TXE_OWN_SPRITE); s != 0) {
                if (!txt_set_bits(s + gfx_texture::sprite::FLAGS, gfx_texture::sprite::FLAG_VISIBLE, 1, 0x8E2C)) return;
            }
            [[fallthrough]];
        case 0x8E2C:
            r[PSP_T0] = psp_read32(r[PSP_T0] + TXE_NEXT);
            r[PSP_T1] += 1;
            // The flag setter's arguments have overwritten a0, so the counter is loaded again for
            // the next element's test.
            r[PSP_A0] = (uint32_t)counter(r[PSP_S0]);
            if (r[PSP_T1] < psp_read32(r[PSP_S0] + TXO_COUNT)) {
                psp_preempt_check();
                at = 0x8DF4;
                continue;
            }
            [[fallthrough]];
        case 0x8E44:
            // The counter grows by one per call, after the walk, so the first call of a reveal
            // tests against 0 and shows the first element.
            psp_write16(r[PSP_S0] + TXO_COUNTER, (uint32_t)counter(r[PSP_S0]) + 1);
            at = 0x8ED8;
            continue;
        case 0x8E50:
            // The counter returns to 0 here, as it does when an advance cuts the reveal short,
            // because the paging path starts a new reveal without resetting it.
            psp_write16(r[PSP_S0] + TXO_COUNTER, 0);
            if (!txt_set_bits(r[PSP_S0] + TXO_FLAGS, TXF_REVEALING, 0, 0x8E64)) return;
            [[fallthrough]];
        case 0x8E64:
            at = 0x8ED8;
            continue;

        // ---- paging ----
        case 0x8E6C: {
            const uint32_t t = r[PSP_S0];
            if ((flags(t) & TXF_ADVANCE) == 0) {
                at = 0x8ED8;
                continue;
            }
            const uint32_t n = psp_read8(t + TXO_PAGES);
            // The page index counts from 0. With 3 pages, page 1 gives 2 < 3 and turns, while page
            // 2 gives 3 >= 3 and only drops the request.
            if (n < 2 || psp_read8(t + TXO_PAGE) + 1 >= n) {
                at = 0x8ECC;
                continue;
            }
            r[PSP_A0] = t;
            if (psp_call_fn_ret(psp_func_00008CF4, 0x8EA0)) return;
            [[fallthrough]];
        }
        case 0x8EA0:
            // Without a speed the new page needs no reveal, so the flag and the hiding are both
            // skipped.
            if (speed(r[PSP_S0]) == 0) {
                at = 0x8ECC;
                continue;
            }
            if (!txt_set_bits(r[PSP_S0] + TXO_FLAGS, TXF_REVEALING, 1, 0x8EBC)) return;
            [[fallthrough]];
        case 0x8EBC:
            if (!show_hide_all(r[PSP_S0], 0, 0x8EC8)) return;
            [[fallthrough]];
        case 0x8EC8:
        case 0x8ECC:
            // Turned or not, the request is cleared here; left standing, it would be served again
            // by the next call.
            if (!txt_set_bits(r[PSP_S0] + TXO_FLAGS, TXF_ADVANCE, 0, 0x8ED8)) return;
            [[fallthrough]];
        case 0x8ED8:
            psp_frame_leave(16, 2, 0, 8);
            psp_return();
            return;
        default:
            psp_unresumable_entry(entry);
        }
    }
}

void psp_func_00008D1C() { psp_body_00008D1C(0x8D1C); }
// Only 0x8D1C opens the frame. The other entries expect it to be open already, with the registers
// of their case set.
void psp_func_00008D98() { psp_body_00008D1C(0x8D98); }
void psp_func_00008DD0() { psp_body_00008D1C(0x8DD0); }
void psp_func_00008DF4() { psp_body_00008D1C(0x8DF4); }
void psp_func_00008E44() { psp_body_00008D1C(0x8E44); }
void psp_func_00008E50() { psp_body_00008D1C(0x8E50); }
void psp_func_00008E6C() { psp_body_00008D1C(0x8E6C); }
void psp_func_00008ED8() { psp_body_00008D1C(0x8ED8); }
// The pasted 0x prefix turns the eight-digit name into the case value, so 00008D44 becomes 0x8D44.
#define TXT_UPDATE_AT(a) void psp_at_##a() { psp_body_00008D1C(0x##a); }
TXT_UPDATE_AT(00008D44) TXT_UPDATE_AT(00008D88) TXT_UPDATE_AT(00008DA4) TXT_UPDATE_AT(00008DB8)
TXT_UPDATE_AT(00008E18) TXT_UPDATE_AT(00008E2C) TXT_UPDATE_AT(00008E64) TXT_UPDATE_AT(00008EA0)
TXT_UPDATE_AT(00008EBC) TXT_UPDATE_AT(00008EC8) TXT_UPDATE_AT(00008ECC)
#undef TXT_UPDATE_AT

// ---- set the reveal speed: a0 text, a1 speed (low 16 bits, signed) ---------------------------
//
// 16-byte frame as the update's; s0 = text, s1 = the speed.

static void psp_body_00008EEC(uint32_t entry) {
    switch (entry) {
    case 0x8EEC:
        psp_frame_enter(16, 2, 0, 8);
        r[PSP_S0] = r[PSP_A0];
        // Only the low half counts: 0x10003 gives speed 3, and 0x10000 gives 0 and takes the
        // show-at-once path.
        r[PSP_S1] = (uint32_t)(int32_t)(int16_t)(r[PSP_A1] & 0xFFFF);
        if (r[PSP_S1] != 0) goto reveal;
        if (!txt_set_bits(r[PSP_S0] + TXO_FLAGS, TXF_ENABLED, 1, 0x8F18)) return;
        [[fallthrough]];
    case 0x8F18:
        if (!txt_set_bits(r[PSP_S0] + TXO_FLAGS, TXF_REVEALING, 0, 0x8F24)) return;
        [[fallthrough]];
    case 0x8F24:
        if (!show_hide_all(r[PSP_S0], 1, 0x8F34)) return;
        [[fallthrough]];
    case 0x8F34:
        psp_write16(r[PSP_S0] + TXO_SPEED, 0);
        goto done;
    reveal:
        // A nonzero speed only prepares the reveal. The text is hidden and stays disabled until
        // the start step at 0x8F70 raises both flags again.
        if (!txt_set_bits(r[PSP_S0] + TXO_FLAGS, TXF_ENABLED | TXF_REVEALING, 0, 0x8F44)) return;
        [[fallthrough]];
    case 0x8F44:
        if (!show_hide_all(r[PSP_S0], 0, 0x8F54)) return;
        [[fallthrough]];
    case 0x8F54:
        psp_write16(r[PSP_S0] + TXO_SPEED, r[PSP_S1]);
        [[fallthrough]];
    case 0x8F60:
    done:
        psp_frame_leave(16, 2, 0, 8);
        psp_return();
        return;
    default:
        psp_unresumable_entry(entry);
    }
}

void psp_func_00008EEC() { psp_body_00008EEC(0x8EEC); }
#define TXT_SPEED_AT(a) void psp_at_##a() { psp_body_00008EEC(0x##a); }
TXT_SPEED_AT(00008F18) TXT_SPEED_AT(00008F24) TXT_SPEED_AT(00008F34) TXT_SPEED_AT(00008F44)
TXT_SPEED_AT(00008F54) TXT_SPEED_AT(00008F60)
#undef TXT_SPEED_AT

// ---- the small steps: a0 text; 16-byte frame, s0 = text at +0, ra at +4 -----------------------

namespace {

enum : uint32_t { STEP_BITS, STEP_HIDE };
// A step makes one call from start, and ret is where it continues if that call unwound; mask is
// used by STEP_BITS alone.
struct Step {
    uint32_t start, ret, kind, mask;
};
constexpr Step kSteps[] = {
    {0x8F70, 0x8F88, STEP_BITS, TXF_ENABLED | TXF_REVEALING}, // start the reveal
    {0x8FA0, 0x8FB4, STEP_HIDE, 0},                           // hide now and next frame
    {0x8FC8, 0x8FE0, STEP_BITS, TXF_ADVANCE},                 // request an advance
};

void step_body(const Step& s, uint32_t entry) {
    if (entry == s.start) {
        psp_frame_enter(16, 1, 0, 4);
        r[PSP_S0] = r[PSP_A0];
        if (s.kind == STEP_BITS) {
            if (!txt_set_bits(r[PSP_S0] + TXO_FLAGS, s.mask, 1, s.ret)) return;
        } else if (!show_hide_all(r[PSP_S0], 0, s.ret)) {
            return;
        }
    } else if (entry != s.ret) {
        psp_unresumable_entry(entry);
    }
    // The direct path and the resumed one meet here, so the text is taken from s0, which the frame
    // saved for the caller.
    if (s.kind == STEP_HIDE) psp_write32(r[PSP_S0] + TXO_HIDE, 1);
    psp_frame_leave(16, 1, 0, 4);
    psp_return();
}

} // namespace

void psp_func_00008F70() { step_body(kSteps[0], 0x8F70); }
void psp_at_00008F88() { step_body(kSteps[0], 0x8F88); }
void psp_func_00008FA0() { step_body(kSteps[1], 0x8FA0); }
void psp_at_00008FB4() { step_body(kSteps[1], 0x8FB4); }
void psp_func_00008FC8() { step_body(kSteps[2], 0x8FC8); }
void psp_at_00008FE0() { step_body(kSteps[2], 0x8FE0); }

// ---- queries: a0 text ----------------------------------------------------------------------------

void psp_func_00008F94() {
    // The counter is also 0 before the first step of a reveal, so this answers 1 only once a step
    // has been counted.
    psp_cpu.gpr[PSP_V0] = counter(psp_cpu.gpr[PSP_A0]) != 0 ? 1 : 0;
    psp_return();
}

void psp_func_00008FEC() {
    const uint32_t t = psp_cpu.gpr[PSP_A0];
    // A text with no pages or a single one counts as being on its last page.
    psp_cpu.gpr[PSP_V0] = psp_read8(t + TXO_PAGE) + 1 >= psp_read8(t + TXO_PAGES) ? 1 : 0;
    psp_return();
}
