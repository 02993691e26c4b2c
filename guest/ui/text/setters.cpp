// Attribute setters: each stores its values in the text object and raises
// its pending-change bit for the apply step; the alignment operations turn
// the measured size into an alignment offset.
//
// Every setter runs in a 16-byte frame holding ra at +12; its return point
// after the flag setter closes the frame. The display switch keeps the text
// in t0 across its first flag call.
#include "guest/ui/text/text.h"

namespace {

uint32_t* r = psp_cpu.gpr;

void finish() {
    psp_frame_leave(16, 0, 0, 12);
    psp_return();
}
void raise_then_finish(uint32_t t, uint32_t bit, uint32_t ret) {
    if (!txt_set_bits(t + TXO_FLAGS, bit, 1, ret)) return;
    finish();
}

// ---- stores from caller arrays ----

struct Store {
    uint32_t start, ret;
    uint32_t first, n_first;  // floats from a1 to this field
    uint32_t second, n_second; // floats from a2 (0 = none)
    uint32_t bit;
};
constexpr Store kStores[] = {
    {0x9534, 0x956C, TXO_CLIP_XY, 2, TXO_CLIP_WH, 2, TXF_CLIP},
    {0x9578, 0x95A8, TXO_POS, 3, 0, 0, TXF_POS},
    {0x95B4, 0x95E4, TXO_OFFSET, 3, 0, 0, TXF_OFFSET},
    {0x961C, 0x9644, TXO_SCALE, 2, 0, 0, TXF_SCALE},
};

void store_body(const Store& s, uint32_t entry) {
    if (entry == s.ret) return finish();
    psp_frame_enter(16, 0, 0, 12);
    const uint32_t t = r[PSP_A0];
    for (uint32_t i = 0; i < s.n_first; ++i) psp_write_f32(t + s.first + 4 * i, psp_read_f32(r[PSP_A1] + 4 * i));
    for (uint32_t i = 0; i < s.n_second; ++i) psp_write_f32(t + s.second + 4 * i, psp_read_f32(r[PSP_A2] + 4 * i));
    raise_then_finish(t, s.bit, s.ret);
}

// ---- alignment: the area width or height against the measured size ----

enum : uint32_t { ALIGN_CENTRE, ALIGN_RIGHT };
struct Align {
    uint32_t start, ret, area, measured, offset, kind;
};
constexpr Align kAligns[] = {
    {0x9410, 0x946C, TXO_AREA_W, TXO_MEASURED_W, TXO_ALIGN, ALIGN_CENTRE},
    {0x9478, 0x94D4, TXO_AREA_H, TXO_MEASURED_H, TXO_ALIGN + 4, ALIGN_CENTRE},
    {0x94E0, 0x9528, TXO_AREA_W, TXO_MEASURED_W, TXO_ALIGN, ALIGN_RIGHT},
};

void align_body(const Align& a, uint32_t entry) {
    if (entry == a.ret) return finish();
    const uint32_t t = r[PSP_A0];
    psp_frame_enter(16, 0, 0, 12);
    const float area = psp_read_f32(t + a.area);
    if (area == 0.0f) return finish();
    const float m = psp_read_f32(t + a.measured);
    if (a.kind == ALIGN_CENTRE) {
        if (m > area) return finish();
        psp_write_f32(t + a.offset, (area - m) * 0.5f);
    } else {
        psp_cpu.fpr[0] = m < area ? area - m : 0.0f;
        psp_write_f32(t + a.offset, psp_cpu.fpr[0]);
    }
    raise_then_finish(t, TXF_OFFSET, a.ret);
}

} // namespace

void psp_func_00009410() { align_body(kAligns[0], 0x9410); }
void psp_at_0000946C() { align_body(kAligns[0], 0x946C); }
void psp_func_00009478() { align_body(kAligns[1], 0x9478); }
void psp_at_000094D4() { align_body(kAligns[1], 0x94D4); }
void psp_func_000094E0() { align_body(kAligns[2], 0x94E0); }
void psp_at_00009528() { align_body(kAligns[2], 0x9528); }

// The right alignment's store: f0 = the offset, a0 = the text.
void psp_at_00009514() {
    const uint32_t t = r[PSP_A0];
    psp_write_f32(t + TXO_ALIGN, psp_cpu.fpr[0]);
    raise_then_finish(t, TXF_OFFSET, 0x9528);
}

void psp_func_00009534() { store_body(kStores[0], 0x9534); }
void psp_at_0000956C() { store_body(kStores[0], 0x956C); }
void psp_func_00009578() { store_body(kStores[1], 0x9578); }
void psp_at_000095A8() { store_body(kStores[1], 0x95A8); }
void psp_func_000095B4() { store_body(kStores[2], 0x95B4); }
void psp_at_000095E4() { store_body(kStores[2], 0x95E4); }
void psp_func_0000961C() { store_body(kStores[3], 0x961C); }
void psp_at_00009644() { store_body(kStores[3], 0x9644); }

// ---- colour: a1 the colour, into the colour and the base colour ------------------------------

void psp_func_00009678() {
    psp_frame_enter(16, 0, 0, 12);
    const uint32_t t = r[PSP_A0];
    psp_write32(t + TXO_COLOUR, r[PSP_A1]);
    psp_write32(t + TXO_BASE_COLOUR, r[PSP_A1]);
    raise_then_finish(t, TXF_COLOUR, 0x9698);
}
void psp_at_00009698() { finish(); }

// ---- display switch: a1 on ----------------------------------------------------------------------

void psp_func_000096A4() {
    psp_frame_enter(16, 0, 0, 12);
    r[PSP_T0] = r[PSP_A0];
    if (!txt_set_bits(r[PSP_T0] + TXO_FLAGS, TXF_DISPLAY, r[PSP_A1], 0x96C0)) return;
    psp_at_000096C0();
}
void psp_at_000096C0() { raise_then_finish(r[PSP_T0], TXF_DISPLAY_CHANGED, 0x96D0); }
void psp_at_000096D0() { finish(); }
