// Drawing an object: the draw entry appends, through the display-list
// library's cursor, the commands that select the object's texture, palette
// and sampling state for the next primitive; the emitter writes all of them
// or none. Also the sampling and blending commands.
#include "guest/gfx/gdata/gdata.h"
#include "guest/gfx/displaylist/exports.h"

namespace {

uint32_t* const r = psp_cpu.gpr;

constexpr uint32_t kNoLimit = 0xFFFFFFFC;

uint32_t word(uint32_t cmd, uint32_t arg) { return (cmd << 24) | arg; }

// Emitter frame, 48 bytes: the copy of P at +0, s0-s4 at +16 to +32, ra at
// +36. s0 = the object, s1 = the P word's address, s2 = the free count's
// address (or 0), s3 = the mask, s4 = the limit L; v1 the result.
constexpr uint32_t kEmitFrame = 48, kEmitSave = 16, kEmitRa = 36;

void emit_fail() {
    r[PSP_V1] = 0;
    psp_func_000C8604();
}

// Draw entry frame, 32 bytes: the free count at +0, the write pointer at
// +4, s0 at +16, ra at +20.
constexpr uint32_t kDrawFrame = 32, kDrawSave = 16, kDrawRa = 20;

} // namespace

// ---- draw entry: a0 object or 0 ------------------------------------------------------

static void psp_body_000C90D8(uint32_t entry) {
    switch (entry) {
    case 0xC90D8: break;
    case 0xC90F0: goto cursor_read;
    case 0xC9108: goto emitted;
    case 0xC9114: goto written;
    default: psp_unresumable_entry(entry);
    }
    psp_frame_enter(kDrawFrame, 1, kDrawSave, kDrawRa);
    r[PSP_S0] = r[PSP_A0];
    r[PSP_A0] = r[PSP_SP];
    psp_call_addr_at(gfx_displaylist::WRITE_POINTER, 0xC90F0);
    if (psp_cpu.unwind) return;
cursor_read:
    psp_write32(r[PSP_SP] + 4, r[PSP_V0]);
    r[PSP_A0] = r[PSP_S0];
    r[PSP_A1] = r[PSP_SP] + 4;
    r[PSP_A2] = r[PSP_SP];
    r[PSP_A3] = 0xFFFF;
    psp_call_fn_at(psp_func_000C8544, 0xC9108);
    if (psp_cpu.unwind) return;
emitted:
    r[PSP_S0] = r[PSP_V0];
    r[PSP_A0] = psp_read32(r[PSP_SP] + 4);
    psp_call_addr_at(gfx_displaylist::SET_WRITE_POINTER, 0xC9114);
    if (psp_cpu.unwind) return;
written:
    r[PSP_V0] = r[PSP_S0];
    psp_frame_leave(kDrawFrame, 1, kDrawSave, kDrawRa);
    psp_return();
}
void psp_func_000C90D8() { psp_body_000C90D8(0xC90D8); }
void psp_at_000C90F0() { psp_body_000C90D8(0xC90F0); }
void psp_at_000C9108() { psp_body_000C90D8(0xC9108); }
void psp_at_000C9114() { psp_body_000C90D8(0xC9114); }

// ---- command emitter: a0 object, a1 P word, a2 free count word or 0, a3 mask ---------

static void psp_body_000C8544(uint32_t entry) {
    uint32_t p = 0;
    switch (entry) {
    case 0xC8544: break;
    case 0xC858C: goto object_test;
    case 0xC8670: goto default_texture;
    case 0xC8680: goto defaulted;
    default: psp_unresumable_entry(entry);
    }
    psp_frame_enter(kEmitFrame, 5, kEmitSave, kEmitRa);
    r[PSP_S0] = r[PSP_A0];
    r[PSP_S1] = r[PSP_A1];
    r[PSP_S2] = r[PSP_A2];
    r[PSP_S3] = r[PSP_A3];
    p = psp_read32(r[PSP_S1]);
    psp_write32(r[PSP_SP], p);
    r[PSP_S4] = r[PSP_S2] != 0 ? p + (psp_read32(r[PSP_S2]) & ~3u) : kNoLimit;
object_test:
    if (r[PSP_S0] != 0) {
        psp_func_000C8594();
        return;
    }
default_texture:
    r[PSP_A0] = 0;
    r[PSP_A1] = r[PSP_SP];
    r[PSP_A2] = r[PSP_S4];
    psp_call_fn_at(psp_func_000C8690, 0xC8680);
    if (psp_cpu.unwind) return;
defaulted:
    if (r[PSP_V0] == 0) {
        emit_fail();
        return;
    }
    r[PSP_S3] = 0;
    psp_func_000C8594();
}
void psp_func_000C8544() { psp_body_000C8544(0xC8544); }
void psp_at_000C858C() { psp_body_000C8544(0xC858C); }
void psp_at_000C8670() { psp_body_000C8544(0xC8670); }
void psp_at_000C8680() { psp_body_000C8544(0xC8680); }

// The 1 x 1 texel of format 0 in the module's data: a1 = the P word, a2 = L.
static void psp_body_000C8690(uint32_t entry) {
    if (entry == 0xC8690) {
        const uint32_t p = psp_read32(r[PSP_A1]);
        r[PSP_V0] = 0;
        if ((uint64_t)p + 24 <= r[PSP_A2]) {
            const uint32_t words[6] = {word(0xC2, 0), word(0xC3, 0), word(0xA0, GD_DEFAULT_TEXEL),
                                       word(0xA8, 8), word(0xB8, 0), word(0xCB, 0)};
            for (uint32_t i = 0; i < 6; ++i) psp_write32(p + 4 * i, words[i]);
            psp_write32(r[PSP_A1], p + 24);
            r[PSP_V0] = 1;
        }
    }
    psp_return();
}
void psp_func_000C8690() { psp_body_000C8690(0xC8690); }
void psp_at_000C871C() { psp_body_000C8690(0xC871C); }

// Step 3: the texture, from the prebuilt list or written inline.
static void psp_body_000C8594(uint32_t entry) {
    uint32_t p = 0, list = 0;
    switch (entry) {
    case 0xC8594: break;
    case 0xC864C: goto inline_cmds;
    case 0xC8660: goto inlined;
    default: psp_unresumable_entry(entry);
    }
    if ((r[PSP_S3] & 1) == 0) {
        psp_func_000C85E8();
        return;
    }
    list = psp_read32(r[PSP_S0] + GD_LIST);
    if (list != 0) {
        p = psp_read32(r[PSP_SP]);
        if ((uint64_t)p + 8 > r[PSP_S4]) {
            emit_fail();
            return;
        }
        psp_write32(p, word(0x10, (list >> 8) & 0xF0000));
        psp_write32(p + 4, word(0x0A, list & 0xFFFFFF));
        psp_write32(r[PSP_SP], p + 8);
        psp_func_000C85E8();
        return;
    }
inline_cmds:
    r[PSP_A0] = r[PSP_S0];
    r[PSP_A1] = r[PSP_SP];
    r[PSP_A2] = r[PSP_S4];
    psp_call_fn_at(psp_func_000C8724, 0xC8660);
    if (psp_cpu.unwind) return;
inlined:
    if (r[PSP_V0] == 0) {
        emit_fail();
        return;
    }
    psp_func_000C85E8();
}
void psp_func_000C8594() { psp_body_000C8594(0xC8594); }
void psp_at_000C864C() { psp_body_000C8594(0xC864C); }
void psp_at_000C8660() { psp_body_000C8594(0xC8660); }

// Step 4: the sampling and blending commands.
static void psp_body_000C85E8(uint32_t entry) {
    switch (entry) {
    case 0xC85E8: break;
    case 0xC8628: goto sampling;
    case 0xC863C: goto sampled;
    default: psp_unresumable_entry(entry);
    }
    if ((r[PSP_S3] & 2) == 0) {
        psp_func_000C85F0();
        return;
    }
sampling:
    r[PSP_A0] = r[PSP_S0];
    r[PSP_A1] = r[PSP_SP];
    r[PSP_A2] = r[PSP_S4];
    r[PSP_A3] = r[PSP_S3];
    psp_call_fn_at(psp_func_000C8DF4, 0xC863C);
    if (psp_cpu.unwind) return;
sampled:
    if (r[PSP_V0] == 0) {
        emit_fail();
        return;
    }
    psp_func_000C85F0();
}
void psp_func_000C85E8() { psp_body_000C85E8(0xC85E8); }
void psp_at_000C8628() { psp_body_000C85E8(0xC8628); }
void psp_at_000C863C() { psp_body_000C85E8(0xC863C); }

// Step 5: the caller's words take the new P and the room left.
static void psp_body_000C85F0(uint32_t) {
    const uint32_t p = psp_read32(r[PSP_SP]);
    psp_write32(r[PSP_S1], p);
    if (r[PSP_S2] != 0) psp_write32(r[PSP_S2], r[PSP_S4] - p);
    r[PSP_V1] = 1;
    psp_func_000C8604();
}
void psp_func_000C85F0() { psp_body_000C85F0(0xC85F0); }
void psp_at_000C8600() { psp_func_000C8604(); }

void psp_func_000C8604() {
    r[PSP_V0] = r[PSP_V1];
    psp_frame_leave(kEmitFrame, 5, kEmitSave, kEmitRa);
    psp_return();
}

// ---- sampling and blending: a0 object, a1 P word, a2 limit ------------------------------
// A leaf: t0 = the state word; P goes back to its word after every group, so
// each group's entry runs on from a0, a1 and the object.

namespace {

constexpr uint32_t kRoom = 44;

uint32_t float24(float v) { return psp_f2u(v) >> 8; }

// Appends words at the P word's pointer and stores the advanced pointer.
void put(std::initializer_list<uint32_t> words) {
    uint32_t p = psp_read32(r[PSP_A1]);
    for (uint32_t w : words) {
        psp_write32(p, w);
        p += 4;
    }
    psp_write32(r[PSP_A1], p);
}

} // namespace

static void psp_body_000C8DF4(uint32_t entry) {
    const uint32_t o = r[PSP_A0];
    if (entry == 0xC9030) {
        put({word(0xC8, 0)});
        psp_func_000C8E84();
        return;
    }
    if (o == 0) {
        r[PSP_V0] = 0;
        psp_return();
        return;
    }
    r[PSP_T0] = psp_read32(o + GD_STATE);
    r[PSP_V0] = 1;
    if (r[PSP_T0] == 0) {
        psp_return();
        return;
    }
    if ((uint64_t)psp_read32(r[PSP_A1]) + kRoom > r[PSP_A2]) {
        r[PSP_V0] = 0;
        psp_return();
        return;
    }
    if (r[PSP_T0] & 2) {
        if ((r[PSP_T0] & 1) == 0) {
            psp_body_000C8DF4(0xC9030);
            return;
        }
        int32_t b = (int32_t)psp_trunc_w_s(psp_read_f32(o + GD_BLEND) * psp_read_f32(GD_LEVEL_SCALE));
        if (b < -128) b = -128;
        if (b > 127) b = 127;
        put({word(0xC8, 1 | (((uint32_t)b & 0xFF) << 16))});
    }
    psp_func_000C8E84();
}
void psp_func_000C8DF4() { psp_body_000C8DF4(0xC8DF4); }
void psp_at_000C9030() { psp_body_000C8DF4(0xC9030); }

void psp_func_000C8E84() {
    r[PSP_T1] = psp_read32(r[PSP_A0] + GD_STATE) & 4;
    psp_func_000C8E88();
}

// Groups from 0xC8E88 (offset and scale), 0xC8EA8 (blend), 0xC8F14
// (function), 0xC8F8C (filters), 0xC8FC0 (wrap); 0xC8FF4 ends with 1.
static void psp_body_000C8E88(uint32_t entry) {
    const uint32_t o = r[PSP_A0], s = psp_read32(o + GD_STATE);
    switch (entry) {
    case 0xC8E88: break;
    case 0xC8EA8: goto blend;
    case 0xC8F14: goto function;
    case 0xC8F8C: goto filters;
    case 0xC8FC0: goto wrap;
    case 0xC8FF4: goto done;
    default: psp_unresumable_entry(entry);
    }
    if (s & 4) {
        const uint32_t src = (psp_read32(o + GD_FLAGS) & 0x20) ? o + GD_UV_OFFSET : GD_DEFAULT_UV;
        put({word(0x4A, float24(psp_read_f32(src))), word(0x4B, float24(psp_read_f32(src + 4))),
             word(0x48, float24(psp_read_f32(src + 8))), word(0x49, float24(psp_read_f32(src + 12)))});
    }
blend:
    if (s & 0x100) {
        const uint32_t preset = GD_BLEND_PRESETS + 16 * psp_read32(o + GD_BLEND_PRESET);
        put({word(0xDF, (psp_read32(preset) << 8) | (psp_read32(preset + 8) << 4) | psp_read32(preset + 4)),
             word(0xE0, 0xFFFFFF), word(0xE1, psp_read32(preset + 12) & 0xFFFFFF)});
    }
function:
    if (s & 0x200) put({word(0xC9, (psp_read32(o + GD_TEX_ALPHA) << 8) | psp_read32(o + GD_TEX_FUNCTION))});
filters:
    if (s & 0x400) put({word(0xC6, (psp_read32(o + GD_MAG_FILTER) << 8) | psp_read32(o + GD_MIN_FILTER))});
wrap:
    if (s & 0x800) put({word(0xC7, (psp_read32(o + GD_WRAP_V) << 8) | psp_read32(o + GD_WRAP_U))});
done:
    r[PSP_V1] = 1;
    psp_func_000C9028();
}
void psp_func_000C8E88() { psp_body_000C8E88(0xC8E88); }
void psp_at_000C8EA8() { psp_body_000C8E88(0xC8EA8); }
void psp_at_000C8F14() { psp_body_000C8E88(0xC8F14); }
void psp_at_000C8F8C() { psp_body_000C8E88(0xC8F8C); }
void psp_at_000C8FC0() { psp_body_000C8E88(0xC8FC0); }
void psp_at_000C8FF4() { psp_body_000C8E88(0xC8FF4); }

void psp_func_000C9028() {
    r[PSP_V0] = r[PSP_V1];
    psp_return();
}
