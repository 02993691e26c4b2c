// Texture parameters by number: the setter jumps through the module's table
// of 40 handlers, each of which stores the value into its field and leaves
// through the setter's 16-byte frame (ra at +0). The handlers find a1 = the
// integer part k, a2 = the image block (or 0), a3 = the object, f12 = the
// value.
#include "guest/gfx/gdata/gdata.h"

namespace {

uint32_t* const r = psp_cpu.gpr;
float* const f = psp_cpu.fpr;

constexpr uint32_t kParams = 40;
constexpr uint32_t kOwnCoords = 0x20;

// A texel handler: value / P(side) into a float field, flag 0x20 set.
struct TexelField {
    uint32_t side;   // IB_WIDTH or IB_HEIGHT
    uint32_t field;
};
constexpr TexelField k_texel[4] = {
    {IB_WIDTH, GD_UV_OFFSET}, {IB_HEIGHT, GD_UV_OFFSET + 4}, {IB_WIDTH, GD_UV_SCALE}, {IB_HEIGHT, GD_UV_SCALE + 4},
};

void texel_handler(const TexelField& t) {
    const uint32_t img = r[PSP_A2], o = r[PSP_A3];
    if (img != 0) {
        const uint32_t p = gd_next_pow2(psp_read16(img + t.side));
        psp_write32(o + GD_FLAGS, psp_read32(o + GD_FLAGS) | kOwnCoords);
        psp_write_f32(o + t.field, f[12] / (float)p);
    }
    psp_func_000C7F68();
}

// An integer handler: k into one field, or into both words of a frame pair.
struct IntField {
    uint32_t field;
    bool pair;
};
constexpr IntField k_int[9] = {
    {GD_FRAMES, true}, {GD_FRAMES + 8, true}, {GD_BLEND_PRESET, false}, {GD_TEX_FUNCTION, false},
    {GD_TEX_ALPHA, false}, {GD_MAG_FILTER, false}, {GD_MIN_FILTER, false}, {GD_WRAP_U, false},
    {GD_WRAP_V, false},
};

void int_handler(const IntField& h) {
    psp_write32(r[PSP_A3] + h.field, r[PSP_A1]);
    if (h.pair) psp_write32(r[PSP_A3] + h.field + 4, r[PSP_A1]);
    psp_func_000C7F68();
}

} // namespace

// ---- setter: a0 object, a1 number, f12 value ------------------------------------------

static void psp_body_000C7EE0(uint32_t entry) {
    if (entry == 0xC7EE0) {
        psp_frame_enter(16, 0, 0, 0);
        r[PSP_A3] = r[PSP_A0];
        r[PSP_V1] = r[PSP_A1];
        r[PSP_A2] = psp_read32(r[PSP_A0] + GD_IMAGE);
        if (f[12] >= 0.0f) {
            r[PSP_A1] = psp_trunc_w_s(f[12]);
            psp_func_000C7F08();
            return;
        }
    }
    r[PSP_A1] = psp_trunc_w_s(f[12] + psp_read_f32(GD_PARAM_ADDEND)) - 0x800000u;
    psp_func_000C7F08();
}
void psp_func_000C7EE0() { psp_body_000C7EE0(0xC7EE0); }
void psp_at_000C8088() { psp_body_000C7EE0(0xC8088); }

void psp_func_000C7F08() {
    if (r[PSP_V1] >= kParams) {
        psp_func_000C7F68();
        return;
    }
    psp_dispatch(psp_read32(GD_PARAM_HANDLERS + 4 * r[PSP_V1]));
}

void psp_func_000C7F68() {
    r[PSP_RA] = psp_read32(r[PSP_SP]);
    psp_func_000C7F6C();
}
void psp_func_000C7F6C() {
    r[PSP_SP] += 16;
    psp_return();
}

static void psp_body_000C7F74(uint32_t entry) {
    if (entry == 0xC7F74) {
        r[PSP_A0] = r[PSP_A3];
        psp_call_fn_at(psp_func_000C7BAC, 0xC7F7C);
        if (psp_cpu.unwind) return;
    }
    psp_func_000C7F68();
}
void psp_func_000C7F74() { psp_body_000C7F74(0xC7F74); }
void psp_at_000C7F7C() { psp_body_000C7F74(0xC7F7C); }

void psp_func_000C7F30() { texel_handler(k_texel[0]); }
void psp_func_000C7F9C() { texel_handler(k_texel[1]); }
void psp_func_000C7FD8() { texel_handler(k_texel[2]); }
void psp_func_000C8014() { texel_handler(k_texel[3]); }
void psp_func_000C7F84() { int_handler(k_int[0]); }
void psp_func_000C7F90() { int_handler(k_int[1]); }
void psp_func_000C8050() { int_handler(k_int[2]); }
void psp_func_000C8058() { int_handler(k_int[3]); }
void psp_func_000C8060() { int_handler(k_int[4]); }
void psp_func_000C8068() { int_handler(k_int[5]); }
void psp_func_000C8070() { int_handler(k_int[6]); }
void psp_func_000C8078() { int_handler(k_int[7]); }
void psp_func_000C8080() { int_handler(k_int[8]); }
