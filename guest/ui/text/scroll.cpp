// Scrolling text: a text wider than its visible width waits at its start,
// runs towards its end one unit per step, holds, jumps back and waits
// again; a text that fits stands left-aligned, right-aligned or centred.
// One step per call; the three routines differ only in their alignment.
//
// Each runs in a 16-byte frame holding ra at +12; the flag call that raises
// the scroll bit returns to the routine's return entry, which closes it.
#include "guest/ui/text/text.h"

namespace {

constexpr int32_t kPauseEnd = 300, kScroll = 301, kHoldEnd = 480;
constexpr int32_t kExtraPause = 300, kMinRun = 181;
constexpr float kShortOverflow = 64.0f;

enum Align : uint32_t { LEFT, RIGHT, CENTRE };
struct Variant {
    uint32_t start, ret;
    Align align;
};
constexpr Variant kLeft = {0x987C, 0x99F8, LEFT};
constexpr Variant kRight = {0x96DC, 0x9870, RIGHT};
constexpr Variant kCentre = {0x9A04, 0x9BDC, CENTRE};

uint32_t* r = psp_cpu.gpr;

void finish() {
    psp_frame_leave(16, 0, 0, 12);
    psp_return();
}

int32_t get(uint32_t t, uint32_t off) { return (int32_t)psp_read32(t + off); }
void set(uint32_t t, uint32_t off, int32_t v) { psp_write32(t + off, (uint32_t)v); }

void write_offset(const Variant& v, uint32_t t, float o) {
    psp_write_f32(t + TXO_SCROLL, o);
    if (!txt_set_bits(t + TXO_FLAGS, TXF_SCROLL, 1, v.ret)) return;
    finish();
}

void step(const Variant& v) {
    const uint32_t t = r[PSP_A0];
    psp_frame_enter(16, 0, 0, 12);
    const int32_t s = get(t, TXO_SCROLL_PHASE);
    const float w = psp_read_f32(t + TXO_CLIP_WH);
    const float m = psp_read_f32(t + TXO_MEASURED_W);
    const float sx = v.align == CENTRE ? psp_read_f32(t + TXO_SCALE) : 1.0f;
    const float wu = v.align == CENTRE ? w / sx : w;
    const bool fits = m < wu;
    // The centred text's start when it overflows, in text units.
    const float centre_start = v.align == CENTRE ? (w * sx - w) * 0.5f / sx : 0.0f;
    if (s < kPauseEnd) {
        set(t, TXO_SCROLL_PHASE, s + 1);
        set(t, TXO_SCROLL_TIMER, 0);
        float start = 0.0f;
        bool longer = false;
        switch (v.align) {
        case LEFT: longer = m - w < kShortOverflow; break;
        case RIGHT:
            start = fits ? w - m : 0.0f;
            longer = !fits && m - w < kShortOverflow;
            break;
        case CENTRE:
            start = fits ? (w - m) * 0.5f : centre_start;
            longer = !fits && m - wu < kShortOverflow;
            break;
        }
        if (longer) set(t, TXO_SCROLL_TIMER, kExtraPause);
        return write_offset(v, t, start);
    }
    if (s == kPauseEnd) {
        const int32_t timer = get(t, TXO_SCROLL_TIMER) - 1;
        set(t, TXO_SCROLL_TIMER, timer);
        if (timer < 0) {
            set(t, TXO_SCROLL_PHASE, kScroll);
            set(t, TXO_SCROLL_TIMER, 0);
        }
        return finish();
    }
    if (s == kScroll) {
        if (fits) {
            const float fit = v.align == LEFT ? 0.0f : v.align == RIGHT ? w - m : (w - m) * 0.5f;
            return write_offset(v, t, fit);
        }
        const int32_t timer = get(t, TXO_SCROLL_TIMER) + 1;
        set(t, TXO_SCROLL_TIMER, timer);
        const int32_t pos = get(t, TXO_SCROLL_POS);
        const float p = (float)pos;
        set(t, TXO_SCROLL_POS, pos + 1);
        const float o = v.align == CENTRE ? centre_start - p / sx : -p;
        const bool reaches = v.align == CENTRE ? m - p / sx >= wu : m - p >= w;
        if (!reaches) {
            if (timer < kMinRun) {
                set(t, TXO_SCROLL_POS, pos);
            } else {
                set(t, TXO_SCROLL_POS, 0);
                set(t, TXO_SCROLL_PHASE, s + 1);
            }
        }
        return write_offset(v, t, o);
    }
    if (s < kHoldEnd) {
        set(t, TXO_SCROLL_PHASE, s + 1);
        return finish();
    }
    if (v.align == LEFT) {
        psp_func_000099F0();
        return;
    }
    set(t, TXO_SCROLL_PHASE, 0);
    set(t, TXO_SCROLL_POS, 0);
    finish();
}

} // namespace

void psp_func_0000987C() { step(kLeft); }
void psp_func_000096DC() { step(kRight); }
void psp_func_00009A04() { step(kCentre); }

// The left routine's restart: S and P back to 0, then its return.
void psp_func_000099F0() {
    set(r[PSP_A0], TXO_SCROLL_PHASE, 0);
    set(r[PSP_A0], TXO_SCROLL_POS, 0);
    finish();
}
void psp_at_000099F8() { finish(); }
void psp_at_00009870() { finish(); }
void psp_at_00009BDC() { finish(); }
