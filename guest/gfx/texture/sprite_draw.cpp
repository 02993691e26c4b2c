// Drawing a sprite as one GE quad: the transform of its rectangle into
// four screen vertices (matrices in the scratchpad, so not re-entrant), the
// clip rectangle as a scissor, the texture coordinates, and the flat,
// textured and part-list routines.
//
// The part-list routine keeps a 0x60-byte frame: its local quad at +0, s0-s4
// at +0x48..+0x58, ra at +0x5C. Its node loop (0xD4A4) runs with s0 = sprite,
// s1 = index of the next node, s2 = the vertex type, s3 = the node drawn
// before it (index s1 - 1), s4 = the part-list owner; the loop's calls have
// return points inside it that nothing else reaches. The clip keeps a
// 0x20-byte frame (s0-s3 at +0..+0x0C, ra at +0x10) that its exit 0xD154
// pops; the other routines keep their values in host locals.
#include "guest/gfx/texture/texture.h"
#include "guest/gfx/texture/tex_steps.h"
#include "guest/gfx/displaylist/exports.h"
#include "guest/gfx/gdata/exports.h"

namespace {

// Seven 64-byte matrices followed by four 16-byte vectors, 0x200 bytes in all. kM starts as the
// identity that the translations and the rotation are built from, and ends as the finished
// product. kVec first holds translation vectors, then the four corners.
constexpr uint32_t kScratch = 0x00010000;
constexpr uint32_t kT2 = kScratch, kS = kScratch + 0x40, kR = kScratch + 0x80, kT1 = kScratch + 0xC0;
constexpr uint32_t kM = kScratch + 0x100, kTSR = kScratch + 0x140, kTS = kScratch + 0x180;
constexpr uint32_t kVec = kScratch + 0x1C0;

void put_vec(uint32_t at, float x, float y, float z, float w) {
    psp_write_f32(at, x);
    psp_write_f32(at + 4, y);
    psp_write_f32(at + 8, z);
    psp_write_f32(at + 12, w);
}

} // namespace

// ---- transform: a0 sprite, a1 vertex block, a2 quad -------------------------------------------------
//
// 0x20-byte frame: the transformed point at +0, ra at +0x10.

void psp_func_0000CB7C() {
    // The finished matrix is the product, in operand order, of position, scale, rotation and
    // offset. Scale and rotation are left out when they would change nothing, with p and qm naming
    // the last product built, so the final multiply takes whichever one applies.
    uint32_t* r = psp_cpu.gpr;
    const uint32_t s = r[PSP_A0], vtx = r[PSP_A1], q = r[PSP_A2];
    psp_frame_enter(0x20, 0, 0, 0x10);
    const uint32_t slot = r[PSP_SP];
    r[PSP_A0] = kM;
    if (psp_call_ret(gfx_displaylist::MAT4_IDENTITY, 0xCB80)) return;
    put_vec(kVec, psp_read_f32(s + SP_POS), psp_read_f32(s + SP_POS + 4), 0.0f, 1.0f);
    if (psp_call_ret(gfx_displaylist::MAT4_TRANSLATE, 0xCB84, {kT1, kM, kVec, 0})) return;
    // SP_SCALE is common to both axes: with SP_SCALE 0.5, SP_SCALE_X 2 and SP_SCALE_Y 1, the
    // factors are 1 and 0.5. Only when both come out as exactly 1 is the scale step skipped.
    const float sx = psp_read_f32(s + SP_SCALE_X) * psp_read_f32(s + SP_SCALE);
    const float sy = psp_read_f32(s + SP_SCALE) * psp_read_f32(s + SP_SCALE_Y);
    uint32_t p = kT1;
    if (!(sx == 1.0f && sy == 1.0f)) {
        r[PSP_A0] = kS;
        if (psp_call_ret(gfx_displaylist::MAT4_IDENTITY, 0xCB88)) return;
        // Offsets 0, 20 and 40 are the diagonal of a matrix with 16-byte rows. The third entry
        // becomes 0, which does not disturb the depth because that is computed apart from the
        // matrix below.
        psp_write_f32(kS, sx);
        psp_write_f32(kS + 20, sy);
        psp_write_f32(kS + 40, 0.0f);
        if (psp_call_ret(gfx_displaylist::MAT4_MULTIPLY, 0xCB8C, {kTS, kT1, kS, 0})) return;
        p = kTS;
    }
    const float rot = psp_read_f32(s + SP_ROTATION);
    uint32_t qm = p;
    if (!(rot == 0.0f)) {
        // The rotation is kept in degrees and the matrix routine is given radians, in f12: 90
        // becomes about 1.5708.
        const float theta = (rot * 6.2831855f) / 360.0f;
        r[PSP_A0] = kR;
        // kM must still be the identity here, so the final product may be written into it only
        // after the second translation is built.
        r[PSP_A1] = kM;
        psp_cpu.fpr[12] = theta;
        if (psp_call_ret(gfx_displaylist::MAT4_ROTATE_Z, 0xCB90)) return;
        if (psp_call_ret(gfx_displaylist::MAT4_MULTIPLY, 0xCB94, {kTSR, p, kR, 0})) return;
        qm = kTSR;
    }
    // Only x and y are replaced; z and w are still the 0 and 1 stored with the position. The shift
    // moves the quad along x only.
    psp_write_f32(kVec, psp_read_f32(s + SP_OFFSET) + psp_read_f32(s + SP_SHIFT));
    psp_write_f32(kVec + 4, psp_read_f32(s + SP_OFFSET + 4));
    if (psp_call_ret(gfx_displaylist::MAT4_TRANSLATE, 0xCB98, {kT2, kM, kVec, 0})) return;
    if (psp_call_ret(gfx_displaylist::MAT4_MULTIPLY, 0xCB9C, {kM, qm, kT2, 0})) return;
    float w = psp_read_f32(q + SQ_SIZE), h = psp_read_f32(q + SQ_SIZE + 4);
    // If either dimension is zero, both are replaced by the texture's size, and the source extent
    // with them; the source origin stays. The result is written into the quad itself, so a caller
    // passing the sprite's own quad keeps it for later draws, while a 0 x 0 texture leaves the
    // size zero and the lookup happens again next time.
    if (w == 0.0f || h == 0.0f) {
        const uint32_t tw = psp_read32(s + SP_TEX_W), th = psp_read32(s + SP_TEX_H);
        w = (float)(int32_t)tw;
        h = (float)(int32_t)th;
        psp_write_f32(q + SQ_SIZE, w);
        psp_write_f32(q + SQ_SIZE + 4, h);
        psp_write16(q + SQ_SOURCE + 4, tw);
        psp_write16(q + SQ_SOURCE + 6, th);
    }
    const float x0 = psp_read_f32(q + SQ_C0), y0 = psp_read_f32(q + SQ_C0 + 4);
    // The order is top-left, bottom-left, top-right, bottom-right, which a strip needs and which
    // the texture coordinates repeat. A 32 x 16 quad at (0, 0) gives (0,0), (0,16), (32,0),
    // (32,16). The translation vector is overwritten here, after its last use.
    put_vec(kVec, x0, y0, 0.0f, 1.0f);
    put_vec(kVec + 16, x0, y0 + h, 0.0f, 1.0f);
    put_vec(kVec + 32, x0 + w, y0, 0.0f, 1.0f);
    put_vec(kVec + 48, x0 + w, y0 + h, 0.0f, 1.0f);
    // Depth is the plain sum of the three z values, cut to an integer once and shared by the four
    // vertices; rotation and scale do not touch it. A freshly reset sprite, with zero position and
    // offset and a quad z of 1, gets depth 1.
    const float zf = (psp_read_f32(s + SP_OFFSET + 8) + psp_read_f32(s + SP_POS + 8)) + psp_read_f32(q + SQ_C0 + 8);
    const uint32_t depth = psp_trunc_w_s(zf);
    for (uint32_t i = 0; i < 4; ++i) {
        if (psp_call_ret(gfx_displaylist::MAT4_TRANSFORM, 0xCBA0, {slot, kM, kVec + 16 * i, 0})) return;
        // A vertex is 16 bytes: u and v as floats at +0 and +4, then x, y and z as 16-bit integers
        // at +8, +10 and +12. Bytes +0 to +7 are left for the texture coordinate routine.
        // Truncation is toward zero, so 10.9 becomes 10 and -3.7 becomes -3.
        const uint32_t v = vtx + 16 * i;
        psp_write16(v + 12, depth);
        psp_write16(v + 8, psp_trunc_w_s(psp_read_f32(slot)));
        psp_write16(v + 10, psp_trunc_w_s(psp_read_f32(slot + 4)));
        psp_preempt_check();
    }
    psp_frame_leave(0x20, 0, 0, 0x10);
    psp_return();
}

// ---- clip: a0 sprite; v0 = 1 draw, 0 the window is empty ---------------------------------------------

namespace {

// One axis of a local or clamped window: start and extent against the
// screen's size.
void clamp_axis(int32_t& at, int32_t& extent, int32_t screen) {
    // A negative start is cut off the extent: start -10 with extent 50 becomes 0 and 40. The sums
    // are done unsigned so that an overflow wraps instead of being undefined.
    if (at < 0) {
        extent = (int32_t)((uint32_t)extent + (uint32_t)at);
        at = 0;
    } else if (at > screen) {
        extent = 0;
    }
    // The far edge is pulled back to the screen: on 480, start 470 with extent 20 keeps 10, and a
    // start of exactly 480 keeps 0.
    if (extent > 0 && (int32_t)((uint32_t)at + (uint32_t)extent) > screen) extent = screen - at;
}

// Cuts the fraction toward zero, so a window edge at 99.9 becomes 99.
int32_t trunc_at(uint32_t address) { return (int32_t)psp_trunc_w_s(psp_read_f32(address)); }

} // namespace

void psp_func_0000CEB4() {
    // There are four cases: no clipping, which turns the scissor off; a window that follows the
    // sprite; a fixed window passed on as it is; and a fixed window clamped horizontally when bit
    // 4 of the switch byte is set. A window found empty turns the scissor off and returns 0, so
    // the caller has to act on the result to skip drawing.
    uint32_t* r = psp_cpu.gpr;
    const uint32_t s = r[PSP_A0];
    // The frame layout must match the one popped in psp_func_0000D154, through which every
    // completed path leaves.
    psp_frame_enter(0x20, 4, 0, 0x10);
    const uint32_t f = psp_read32(s + SP_FLAGS);
    uint32_t result = 1;
    if ((f & SPF_CLIP) == 0) {
        r[PSP_A0] = DL_STATE_SCISSOR;
        if (psp_call_ret(gfx_displaylist::DISABLE, 0xCEB8)) return;
    } else if ((f & SPF_CLIP_LOCAL) != 0) {
        // The local window starts at position plus offset, and the sum is truncated, not each
        // term. Its size follows the sprite's scale: 100 wide with SP_SCALE 0.5 and SP_SCALE_X 1.5
        // gives 75. Rotation is not taken into account.
        int32_t x = (int32_t)psp_trunc_w_s(psp_read_f32(s + SP_POS) + psp_read_f32(s + SP_OFFSET));
        int32_t y = (int32_t)psp_trunc_w_s(psp_read_f32(s + SP_POS + 4) + psp_read_f32(s + SP_OFFSET + 4));
        const float scale = psp_read_f32(s + SP_SCALE);
        int32_t w = (int32_t)psp_trunc_w_s((psp_read_f32(s + SP_CLIP_SIZE) * scale) * psp_read_f32(s + SP_SCALE_X));
        int32_t h =
            (int32_t)psp_trunc_w_s((psp_read_f32(s + SP_CLIP_SIZE + 4) * scale) * psp_read_f32(s + SP_SCALE_Y));
        clamp_axis(x, w, 480);
        clamp_axis(y, h, 272);
        if (w == 0 || h == 0) {
            r[PSP_A0] = DL_STATE_SCISSOR;
            if (psp_call_ret(gfx_displaylist::DISABLE, 0xCEBC)) return;
            result = 0;
        } else {
            const TexStep steps[] = {
                {gfx_displaylist::ENABLE, 0xCEC0, DL_STATE_SCISSOR},
                {gfx_displaylist::SCISSOR, 0xCEC4, (uint32_t)x, (uint32_t)y, (uint32_t)w, (uint32_t)h},
            };
            if (!tex_run_steps(steps)) return;
        }
    } else if ((psp_read8(CLIP_SWITCH) & 4) == 0) {
        // Here the stored origin and size go to the scissor truncated but with no clamp to the
        // screen.
        const TexStep steps[] = {
            {gfx_displaylist::ENABLE, 0xCEC8, DL_STATE_SCISSOR},
            {gfx_displaylist::SCISSOR, 0xCECC, (uint32_t)trunc_at(s + SP_CLIP_ORIGIN),
             (uint32_t)trunc_at(s + SP_CLIP_ORIGIN + 4),
             (uint32_t)trunc_at(s + SP_CLIP_SIZE), (uint32_t)trunc_at(s + SP_CLIP_SIZE + 4)},
        };
        if (!tex_run_steps(steps)) return;
    } else {
        int32_t x = trunc_at(s + SP_CLIP_ORIGIN), w = trunc_at(s + SP_CLIP_SIZE);
        // Only the horizontal axis is clamped in this case; the vertical start and extent are
        // passed on as stored.
        clamp_axis(x, w, 480);
        // The extent can be negative as well as zero: start -60 with extent 50 leaves -10, a
        // window wholly left of the screen.
        if (w <= 0) {
            r[PSP_A0] = DL_STATE_SCISSOR;
            if (psp_call_ret(gfx_displaylist::DISABLE, 0xCED0)) return;
            result = 0;
        } else {
            const TexStep steps[] = {
                {gfx_displaylist::ENABLE, 0xCED4, DL_STATE_SCISSOR},
                {gfx_displaylist::SCISSOR, 0xCED8, (uint32_t)x, (uint32_t)trunc_at(s + SP_CLIP_ORIGIN + 4), (uint32_t)w,
                 (uint32_t)trunc_at(s + SP_CLIP_SIZE + 4)},
            };
            if (!tex_run_steps(steps)) return;
        }
    }
    r[PSP_V0] = result;
    // The result is already in v0, and the shared exit both pops the frame and returns to the
    // caller.
    psp_func_0000D154();
}

void psp_func_0000D154() {
    psp_frame_leave(0x20, 4, 0, 0x10);
    psp_return();
}

// ---- texture coordinates: a1 vertex block, a2 quad ----------------------------------------------

void psp_func_0000D230() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t vtx = r[PSP_A1], q = r[PSP_A2];
    // Coordinates stay in texels instead of being scaled to 0..1. The sums are made in 32 bits, so
    // an origin plus extent above 65535 does not wrap. The source extent is read here, so this
    // must run after the transform, which may fill it in from the texture's size.
    const uint32_t x = psp_read16(q + SQ_SOURCE), y = psp_read16(q + SQ_SOURCE + 2);
    const uint32_t w = psp_read16(q + SQ_SOURCE + 4), h = psp_read16(q + SQ_SOURCE + 6);
    const uint32_t uv[4][2] = {{x, y}, {x, y + h}, {x + w, y}, {x + w, y + h}};
    for (uint32_t i = 0; i < 4; ++i) {
        psp_write_f32(vtx + 16 * i, (float)(int32_t)uv[i][0]);
        psp_write_f32(vtx + 16 * i + 4, (float)(int32_t)uv[i][1]);
    }
    psp_return();
}

// ---- shared state of the textured routines ---------------------------------------------------------

namespace {

// Blend arguments by mode: the textured routine's column and the part
// list's, where only mode 1 is additive.
struct Blend {
    // Arguments of the blend call in the order they are passed. The additive and subtractive sets
    // share their factors and differ only in op.
    uint32_t op, src, dst, fix_src, fix_dst;
};
constexpr Blend kNormal = {0, 2, 3, 0, 0};
constexpr Blend kAdd = {0, 2, 10, 0, 0xFFFFFF};
constexpr Blend kSubtract = {2, 2, 10, 0, 0xFFFFFF};
Blend blend_for(uint32_t mode, bool parts) {
    // Any mode not matched here draws as normal, so a mode of 3 is normal everywhere, and mode 2
    // is normal in a part list but subtractive in the textured routine.
    if (mode == 1) return kAdd;
    if (mode == 2 && !parts) return kSubtract;
    return kNormal;
}

// Blending on with its function; `ret` numbers the two calls.
bool blend(const Blend& b, uint32_t ret) {
    // The steps take ret and ret + 4, so a caller's next number is ret + 8: the textured routine
    // blends at 0xD5B4 and clips at 0xD5BC.
    const TexStep steps[] = {
        {gfx_displaylist::ENABLE, ret, DL_STATE_BLEND},
        {gfx_displaylist::BLEND_FUNC, ret + 4, b.op, b.src, b.dst, b.fix_src, b.fix_dst},
    };
    return tex_run_steps(steps);
}

// Texturing on, linear filter, modulate RGBA, clamp; the texture object and
// the colour. Six calls numbered from `ret`.
bool texture_state(uint32_t data, uint32_t colour, uint32_t ret) {
    // The numbers run up to ret + 20. Started at 0xD5C0 they end at 0xD5D4, just before the
    // caller's own draw at 0xD5D8; adding a step would collide with it.
    const TexStep steps[] = {
        {gfx_displaylist::ENABLE, ret,
         DL_STATE_TEXTURE}, {gfx_displaylist::TEX_FILTER, ret + 4, 1, 1}, {gfx_displaylist::TEX_FUNC, ret + 8, 0, 1},
        {gfx_displaylist::TEX_WRAP, ret + 12, 1,
         1},      {gfx_gdata::DRAW, ret + 16, data},      {gfx_displaylist::SET_COLOUR, ret + 20, colour},
    };
    return tex_run_steps(steps);
}

// This helper and those after it return false when the guest call did not come back normally. The
// caller must then return at once, leaving the frame and guest registers as they are. A true
// result with a block of 0 means no memory was given, which callers test separately.
bool get_memory(uint32_t size, uint32_t ret, uint32_t* block) {
    psp_cpu.gpr[PSP_A0] = size;
    if (psp_call_ret(gfx_displaylist::GET_MEMORY, ret)) return false;
    *block = psp_cpu.gpr[PSP_V0];
    return true;
}
bool colour_of(uint32_t s, uint32_t ret, uint32_t* colour) {
    psp_cpu.gpr[PSP_A0] = s;
    if (psp_call_fn_ret(psp_func_0000CB74, ret)) return false;
    *colour = psp_cpu.gpr[PSP_V0];
    return true;
}
bool clip(uint32_t s, uint32_t ret, uint32_t* result) {
    psp_cpu.gpr[PSP_A0] = s;
    if (psp_call_fn_ret(psp_func_0000CEB4, ret)) return false;
    *result = psp_cpu.gpr[PSP_V0];
    return true;
}
// Transform, texture coordinates (when `uv`) and the strip: three calls
// numbered from `ret`.
bool quad(uint32_t s, uint32_t block, uint32_t q, bool uv, uint32_t ret) {
    // The arguments are set again before each call because a call may change the argument
    // registers. The transform has to come first, since it can replace a zero size and the source
    // extent that the texture coordinates are made from.
    psp_set_args(s, block, q);
    if (psp_call_fn_ret(psp_func_0000CB7C, ret)) return false;
    if (uv) {
        psp_set_args(s, block, q);
        if (psp_call_fn_ret(psp_func_0000D230, ret + 4)) return false;
    }
    psp_set_args(4, SP_VERTEX_TYPE, 4, 0);
    // The fifth argument, the vertex block, travels in t0.
    psp_cpu.gpr[PSP_T0] = block;
    return !psp_call_ret(gfx_displaylist::DRAW, ret + 8);
}

} // namespace

// ---- flat colour: a0 sprite ----------------------------------------------------------------------------

void psp_func_0000D170() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t s = r[PSP_A0];
    psp_frame_enter(16, 0, 0, 12);
    uint32_t block, colour, ignored;
    // 64 bytes are four vertices of 16 bytes. With no block the sprite is skipped and the routine
    // still returns normally.
    if (!get_memory(64, 0xD174, &block)) return;
    if (block != 0) {
        if (!colour_of(s, 0xD178, &colour)) return;
        // Alpha is the top byte, so 0x00FFFFFF draws nothing while 0x01FFFFFF is drawn.
        if ((colour & 0xFF000000u) != 0) {
            // The sprite's own quad is passed, so a size taken from the texture stays in the
            // sprite.
            psp_set_args(s, block, s + SP_QUAD);
            if (psp_call_fn_ret(psp_func_0000CB7C, 0xD17C)) return;
            if (!blend(kNormal, 0xD180)) return;
            if (!clip(s, 0xD188, &ignored)) return;
            const TexStep steps[] = {
                {gfx_displaylist::DISABLE, 0xD18C, DL_STATE_TEXTURE},
                {gfx_displaylist::SET_COLOUR, 0xD190, colour},
                {gfx_displaylist::DRAW, 0xD194, 4, SP_VERTEX_TYPE, 4, 0, block},
            };
            if (!tex_run_steps(steps)) return;
        }
    }
    psp_frame_leave(16, 0, 0, 12);
    psp_return();
}

// ---- textured: a0 sprite ------------------------------------------------------------------------------------

namespace {

// The right and bottom limits are exclusive: x 479.9 counts as on the screen and 480 does not.
bool on_screen(float x, float y) { return x >= 0.0f && x < 480.0f && y >= 0.0f && y < 272.0f; }

// Corner mode: the vertices straight from the corners, with the half-texel
// inset on the right and bottom edges.
void fill_corners(uint32_t s, uint32_t block, bool two) {
    // The stored corners are already screen coordinates, so position, offset, scale and rotation
    // do not move them in x or y; position and offset add only to the depth.
    const uint32_t q = s + SP_QUAD;
    const float zf = (psp_read_f32(s + SP_POS + 8) + psp_read_f32(s + SP_OFFSET + 8)) + psp_read_f32(q + SQ_C0 + 8);
    const uint32_t z = psp_trunc_w_s(zf);
    const uint32_t rx = psp_read16(q + SQ_SOURCE), ry = psp_read16(q + SQ_SOURCE + 2);
    const float l = (float)(int32_t)rx, t = (float)(int32_t)ry;
    // With source x 16 and width 32, the left edge samples at 16 and the right edge at 47.5
    // instead of 48, which keeps the sampling off the neighbouring texel. The left and top edges
    // are not moved.
    const float rgt = (float)(int32_t)(rx + psp_read16(q + SQ_SOURCE + 4)) - 0.5f;
    const float bot = (float)(int32_t)(ry + psp_read16(q + SQ_SOURCE + 6)) - 0.5f;
    struct V {
        uint32_t corner;
        float u, v;
    };
    // The corners are numbered in strip order: top-left, bottom-left, top-right, bottom-right. The
    // two-vertex form needs only the first and last of them.
    const V four[4] = {{SQ_C0, l, t}, {SQ_C1, l, bot}, {SQ_C2, rgt, t}, {SQ_C3, rgt, bot}};
    const V pair[2] = {{SQ_C0, l, t}, {SQ_C3, rgt, bot}};
    const V* list = two ? pair : four;
    const uint32_t n = two ? 2 : 4, base = psp_read32(q + SQ_BASE);
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t v = block + 16 * (base + i);
        psp_write_f32(v, list[i].u);
        psp_write_f32(v + 4, list[i].v);
        psp_write16(v + 8, psp_trunc_w_s(psp_read_f32(q + list[i].corner)));
        psp_write16(v + 10, psp_trunc_w_s(psp_read_f32(q + list[i].corner + 4)));
        psp_write16(v + 12, z);
    }
}

} // namespace

void psp_func_0000D5A8() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t s = r[PSP_A0];
    const uint32_t q = s + SP_QUAD;
    const bool corners = (psp_read32(s + SP_FLAGS) & SPF_CORNERS) != 0;
    bool two = false;
    if (corners) {
        // Corner mode draws only if at least one corner is on the screen. This is decided before
        // the frame is entered, so the early exit has nothing to pop.
        bool any = false;
        for (uint32_t c : {SQ_C0, SQ_C1, SQ_C2, SQ_C3})
            any = any || on_screen(psp_read_f32(q + c), psp_read_f32(q + c + 4));
        if (!any) {
            psp_return();
            return;
        }
        const float x0 = psp_read_f32(q + SQ_C0), y0 = psp_read_f32(q + SQ_C0 + 4);
        // Two vertices are used when the first two corners share their x and the last lies
        // strictly right of and below the first: (10,10), (10,42) and (74,42) qualify. A mirrored
        // quad, whose last corner is left of the first, keeps four vertices.
        two = x0 == psp_read_f32(q + SQ_C1) && psp_read_f32(q + SQ_C3) > x0 && psp_read_f32(q + SQ_C3 + 4) > y0;
    }
    psp_frame_enter(16, 0, 0, 12);
    uint32_t colour, block, ignored;
    if (!colour_of(s, 0xD5AC, &colour)) return;
    if ((colour & 0xFF000000u) != 0) {
        // Two vertices need 32 bytes and four need 64. Memory is asked for only after the alpha
        // test, so a fully transparent sprite takes none.
        if (!get_memory(two ? 32 : 64, 0xD5B0, &block)) return;
        if (block != 0) {
            if (!blend(blend_for(psp_read8(s + SP_BLEND), false), 0xD5B4)) return;
            if (!clip(s, 0xD5BC, &ignored)) return;
            if (!texture_state(psp_read32(s + SP_DATA), colour, 0xD5C0)) return;
            if (corners) {
                fill_corners(s, block, two);
                // The primitive and vertex count must agree with the number of vertices
                // fill_corners wrote for the same value of two.
                psp_set_args(two ? 6 : 4, SP_VERTEX_TYPE, two ? 2 : 4, 0);
                r[PSP_T0] = block;
                if (psp_call_ret(gfx_displaylist::DRAW, 0xD5D8)) return;
            } else if (!quad(s, block, q, true, 0xD5DC)) {
                return;
            }
        }
    }
    psp_frame_leave(16, 0, 0, 12);
    psp_return();
}

// ---- part list: a0 sprite -----------------------------------------------------------------------------------

namespace {
// The local quad lies at +0 and the saved registers begin at +0x48, so SQ_BYTES must not exceed
// 0x48 or the copy would overwrite them.
constexpr uint32_t kPartsFrame = 0x60, kPartsSave = 0x48, kPartsRa = 0x5C;
// PN_X, PN_W and PN_TEXEL each name a pair of 16-bit values, the second at +2: x and y, width and
// height, and the source origin.
enum : uint32_t { PN_NEXT = 4, PN_FLAGS = 8, PN_X = 16, PN_W = 20, PN_OBJECT = 24, PN_TEXEL = 28, PN_COLOUR = 32 };
enum : uint32_t { PO_HEAD = 16, PO_COUNT = 28 };
} // namespace

void psp_func_0000D294() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t s = r[PSP_A0];
    psp_frame_enter(kPartsFrame, 5, kPartsSave, kPartsRa);
    r[PSP_S0] = s;
    uint32_t colour, block, drawn;
    if (!colour_of(s, 0xD298, &colour)) return;
    if ((colour & 0xFF000000u) == 0) {
        // The frame is already entered, so every early end goes through the epilogue instead of
        // returning directly.
        psp_func_0000D588();
        return;
    }
    if (!get_memory(64, 0xD29C, &block)) return;
    if (block == 0) {
        psp_func_0000D588();
        return;
    }
    if (!blend(blend_for(psp_read8(s + SP_BLEND), true), 0xD2A0)) return;
    if (!clip(s, 0xD2A8, &drawn)) return;
    // An empty window ends the whole list here, before texture state is set or any node is read.
    if (drawn == 0) {
        psp_func_0000D588();
        return;
    }
    if (!texture_state(psp_read32(s + SP_DATA), colour, 0xD2AC)) return;
    const uint32_t owner = psp_read32(s + SP_PARTS);
    const uint32_t local = r[PSP_SP];
    r[PSP_S4] = owner;
    // The head node counts as index 0, but its place is taken by the sprite's own quad, drawn
    // below. With a count of 3, the loop then visits the two nodes after the head.
    r[PSP_S3] = psp_read32(owner + PO_HEAD);
    // Drawing works on a copy because each node overwrites the rectangle and source, and the
    // transform may fill in the size. Whatever a node does not set, such as the quad's z, carries
    // over from the sprite to all the parts.
    for (uint32_t i = 0; i < SQ_BYTES; i += 4) psp_write32(local + i, psp_read32(s + SP_QUAD + i));
    if (!quad(s, block, local, true, 0xD2C4)) return;
    r[PSP_S1] = 1;
    r[PSP_S2] = SP_VERTEX_TYPE;
    psp_func_0000D4A4();
}

void psp_func_0000D4A4() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t s = r[PSP_S0], local = r[PSP_SP];
    // The loop's state lives in guest registers and on the guest stack, so it can be entered here
    // as a function of its own. The count is read again on each pass and alone bounds the walk;
    // the next link is not tested for 0.
    while (r[PSP_S1] < psp_read32(r[PSP_S4] + PO_COUNT)) {
        const uint32_t node = psp_read32(r[PSP_S3] + PN_NEXT);
        r[PSP_S3] = node;
        r[PSP_S1] += 1;
        // A node without this bit is not drawn but still uses up one of the count.
        if ((psp_read32(node + PN_FLAGS) & 2) != 0) {
            uint32_t block;
            if (!get_memory(64, 0xD4A8, &block)) return;
            // Running out of memory ends the list, not just this node; the parts already drawn
            // remain.
            if (block == 0) break;
            // Positions are signed: 0xFFF0 places the part at -16, relative to the sprite, whose
            // transform applies to every part.
            const float x = (float)(int32_t)(int16_t)psp_read16(node + PN_X);
            const float y = (float)(int32_t)(int16_t)psp_read16(node + PN_X + 2);
            const uint32_t w = psp_read16(node + PN_W), h = psp_read16(node + PN_W + 2);
            psp_write_f32(local + SQ_C0, x);
            psp_write_f32(local + SQ_C0 + 4, y);
            // A node with a zero width or height is given the sprite's texture size by the
            // transform: 0 x 16 on a 64 x 64 texture draws as 64 x 64, from the node's own source
            // origin.
            psp_write_f32(local + SQ_SIZE, (float)(int32_t)(int16_t)w);
            psp_write_f32(local + SQ_SIZE + 4, (float)(int32_t)(int16_t)h);
            psp_write16(local + SQ_SOURCE, psp_read16(node + PN_TEXEL));
            psp_write16(local + SQ_SOURCE + 2, psp_read16(node + PN_TEXEL + 2));
            psp_write16(local + SQ_SOURCE + 4, w);
            psp_write16(local + SQ_SOURCE + 6, h);
            // Each node brings its own colour and texture object, while the blend, scissor, filter
            // and wrap set up before the loop are not sent again.
            const TexStep steps[] = {
                {gfx_displaylist::SET_COLOUR, 0xD4AC, psp_read32(node + PN_COLOUR)},
                {gfx_gdata::DRAW, 0xD4B0, psp_read32(node + PN_OBJECT)},
            };
            if (!tex_run_steps(steps)) return;
            if (!quad(s, block, local, true, 0xD4B4)) return;
        }
        psp_preempt_check();
    }
    psp_func_0000D588();
}

void psp_func_0000D588() {
    psp_frame_leave(kPartsFrame, 5, kPartsSave, kPartsRa);
    psp_return();
}
