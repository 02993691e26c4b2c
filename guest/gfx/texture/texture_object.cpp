// The texture object: one picture from a texture image file ("PD" header,
// format, width, height, then the CLUT for the indexed formats and the
// pixels), held in video memory with its CLUT and 16 vertices scaled to the
// picture, plus its screen position, rotation and scale. Objects load
// through their own file request (state 0) or wait on another object's
// (state 3); the load step brings them to ready (2), failed (1) or gone (4).
//
// Create keeps the object in s0 across its frame (16 bytes: s0 at +0, ra at
// +4) and continues in the vertex-scaling piece 0xA944, which pops that
// frame; the load step's frame (16 bytes: s0, s1, s2 at +0..+8, ra at +12)
// is popped by its shared epilogue 0xABB0. Their other return points and
// branch targets keep their values in host locals and cannot be resumed.
#include "guest/gfx/texture/texture.h"
#include "guest/files/manager/exports.h"
#include "guest/system/exports.h"

namespace {

constexpr uint32_t kAlign = 64;
constexpr uint32_t kCreateFrame = 16, kCreateRa = 4;
constexpr uint32_t kStepFrame = 16, kStepRa = 12;

struct Format {
    uint32_t clut_size, clut_format, clut_blocks, tex_format;
};
constexpr Format k_formats[4] = {
    {512, 2, 16, 5},
    {1024, 3, 32, 5},
    {0, 0xFFFFFFFFu, 0, 2},
    {0, 0xFFFFFFFFu, 0, 3},
};

bool vram_alloc(uint32_t size, uint32_t ret, uint32_t* block) {
    psp_set_args(sys::globals::HEAP, size, kAlign);
    if (psp_call_ret(sys::HEAP_ALLOC_VRAM, ret)) return false;
    *block = psp_cpu.gpr[PSP_V0];
    return true;
}

void create_fails(uint32_t ra) {
    psp_cpu.gpr[PSP_V0] = 0;
    psp_cpu.gpr[PSP_RA] = ra;
    psp_frame_leave(kCreateFrame, 1, 0, kCreateRa);
    psp_return();
}

} // namespace

// ---- constructor and deleting destructor -------------------------------------------

void psp_func_0000A4E4() {
    const uint32_t o = psp_cpu.gpr[PSP_A0];
    psp_write32(o + TO_VTABLE, TO_CLASS);
    psp_write32(o + TO_CLUT, 0);
    psp_write32(o + TO_PIXELS, 0);
    psp_write32(o + TO_STATE, TO_EMPTY);
    psp_write32(o + TO_DRAW, 0);
    for (uint32_t off = TO_SCREEN; off < TO_SCALE; off += 4) psp_write_f32(o + off, 0.0f);
    for (uint32_t i = 0; i < 3; ++i) psp_write_f32(o + TO_SCALE + 4 * i, 1.0f);
    psp_cpu.gpr[PSP_V0] = o;
    psp_return();
}

static void psp_body_0000A58C(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    if (entry != 0xA58C) psp_unresumable_entry(entry);
    const uint32_t ra = r[PSP_RA];
    const uint32_t o = r[PSP_A0], flags = r[PSP_A1];
    if (o == 0) {
        psp_return();
        return;
    }
    psp_write32(o + TO_VTABLE, TO_CLASS);
    if (flags & 1) {
        if (!tex_heap_free(o, 0xA5BC)) return;
    }
    r[PSP_RA] = ra;
    psp_return();
}

void psp_func_0000A58C() { psp_body_0000A58C(0xA58C); }
void psp_at_0000A5BC() { psp_body_0000A58C(0xA5BC); }

// ---- open: a0 o, a1 name, a2 request parameter; v0 = status >= 0 ---------------------

static void psp_body_0000A5C8(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    if (entry != 0xA5C8) psp_unresumable_entry(entry);
    const uint32_t ra = r[PSP_RA];
    const uint32_t o = r[PSP_A0];
    psp_set_args(files_manager::globals::FILE_MANAGER, r[PSP_A1], r[PSP_A2], 0xFFFF);
    r[PSP_T0] = 0;
    if (psp_call_ret(files_manager::OPEN_MEMBER, 0xA5F4)) return;
    const uint32_t key = r[PSP_V0];
    psp_write32(o + TO_KEY, key);
    uint32_t status;
    if (!tex_fm(files_manager::STATUS, key, 0xA604, &status)) return;
    psp_write32(o + TO_STATE, TO_OPENED);
    r[PSP_V0] = (int32_t)status >= 0 ? 1 : 0;
    r[PSP_RA] = ra;
    psp_return();
}

void psp_func_0000A5C8() { psp_body_0000A5C8(0xA5C8); }
void psp_at_0000A5F4() { psp_body_0000A5C8(0xA5F4); }
void psp_at_0000A604() { psp_body_0000A5C8(0xA604); }

// ---- placement: the screen position as a translation from the screen centre -----------

void psp_func_0000A624() {
    const uint32_t o = psp_cpu.gpr[PSP_A0];
    const uint32_t w = psp_read16(o + TO_WIDTH), h = psp_read16(o + TO_HEIGHT);
    const float fw = (float)(int32_t)w, fh = (float)(int32_t)h;
    const float dx = (float)(int32_t)(w - 480), dy = (float)(int32_t)(h - 272);
    const float px = psp_read_f32(o + TO_SCREEN), py = psp_read_f32(o + TO_SCREEN + 4);
    const float x = psp_read_f32(o + TO_HALF_W) * (dx + px * 2.0f) / fw;
    const float y = psp_read_f32(o + TO_HALF_H) * -(py * 2.0f + dy) / fh;
    psp_write_f32(o + TO_TRANSLATE, x);
    psp_write_f32(o + TO_TRANSLATE + 4, y);
    psp_return();
}

// ---- create: a0 o, a1 data, a2 size, a3 CLUT to adopt, t0 pixels to adopt, t1 their size

static void psp_body_0000A69C(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    if (entry == 0xA824) {
        create_fails(r[PSP_RA]);
        return;
    }
    if (entry != 0xA69C) psp_unresumable_entry(entry);
    const uint32_t ra = r[PSP_RA];
    const uint32_t o = r[PSP_A0], d = r[PSP_A1], n = r[PSP_A2], k = r[PSP_A3];
    const uint32_t p = r[PSP_T0], m = r[PSP_T1];
    psp_frame_enter(kCreateFrame, 1, 0, kCreateRa);
    if (psp_call_fn_ret(psp_import_000E4840, 0xA6F0, {o, d, 8, 0})) return;
    if (psp_read8(o) != 0x50 || psp_read8(o + 1) != 0x44) {
        create_fails(ra);
        return;
    }
    const uint32_t format = psp_read8(o + TO_FORMAT);
    if (format >= 4) {
        create_fails(ra);
        return;
    }
    const Format& f = k_formats[format];
    psp_write32(o + TO_CLUT_SIZE, f.clut_size);
    psp_write32(o + TO_CLUT_FORMAT, f.clut_format);
    psp_write32(o + TO_CLUT_BLOCKS, f.clut_blocks);
    psp_write32(o + TO_TEX_FORMAT, f.tex_format);
    // Pixels taken from the data need the data to reach past the CLUT; a
    // shorter file would give a negative pixel size.
    if (p == 0 && n < 8 + f.clut_size) {
        tex_refuse(TEX_REFUSE_SHORT, o, n);
        create_fails(ra);
        return;
    }
    const uint32_t old_clut = psp_read32(o + TO_CLUT);
    uint32_t own_clut = 0;
    if (k != 0) {
        psp_write32(o + TO_CLUT, k);
    } else if (f.clut_size != 0) {
        if (!vram_alloc(f.clut_size, 0xA894, &own_clut)) return;
        if (own_clut == 0) {
            tex_refuse(TEX_REFUSE_VRAM, o, f.clut_size);
            create_fails(ra);
            return;
        }
        psp_write32(o + TO_CLUT, own_clut);
        if (psp_call_fn_ret(psp_import_000E4840, 0xA8A8, {own_clut, d + 8, f.clut_size, 0})) return;
    }
    if (p != 0) {
        psp_write32(o + TO_PIXEL_SIZE, m);
        psp_write32(o + TO_PIXELS, p);
    } else {
        const uint32_t size = n - f.clut_size - 8;
        uint32_t block;
        if (!vram_alloc(size, 0xA8E8, &block)) return;
        if (block == 0) {
            // Give back what this create took, so the object is as before.
            tex_refuse(TEX_REFUSE_VRAM, o, size);
            if (own_clut != 0 && !tex_heap_free(own_clut, 0xA6B0)) return;
            psp_write32(o + TO_CLUT, old_clut);
            create_fails(ra);
            return;
        }
        psp_write32(o + TO_PIXEL_SIZE, size);
        psp_write32(o + TO_PIXELS, block);
        if (psp_call_fn_ret(psp_import_000E4840, 0xA904, {block, d + 8 + f.clut_size, size, 0})) return;
    }
    if (psp_call_fn_ret(psp_import_000E4840, 0xA91C, {o + TO_VERTICES, TO_TEMPLATE, 512, 0})) return;
    r[PSP_S0] = o;
    r[PSP_RA] = ra;
    psp_func_0000A944();
}

void psp_func_0000A69C() { psp_body_0000A69C(0xA69C); }
void psp_at_0000A6F0() { psp_body_0000A69C(0xA6F0); }
void psp_at_0000A774() { psp_body_0000A69C(0xA774); }
void psp_at_0000A7C4() { psp_body_0000A69C(0xA7C4); }
void psp_at_0000A7E4() { psp_body_0000A69C(0xA7E4); }
void psp_at_0000A824() { psp_body_0000A69C(0xA824); }
void psp_at_0000A860() { psp_body_0000A69C(0xA860); }
void psp_at_0000A870() { psp_body_0000A69C(0xA870); }
void psp_at_0000A894() { psp_body_0000A69C(0xA894); }
void psp_at_0000A8A8() { psp_body_0000A69C(0xA8A8); }
void psp_at_0000A8B0() { psp_body_0000A69C(0xA8B0); }
void psp_at_0000A8C4() { psp_body_0000A69C(0xA8C4); }
void psp_at_0000A8E8() { psp_body_0000A69C(0xA8E8); }
void psp_at_0000A904() { psp_body_0000A69C(0xA904); }
void psp_at_0000A90C() { psp_body_0000A69C(0xA90C); }
void psp_at_0000A91C() { psp_body_0000A69C(0xA91C); }

// The end of create, entered with s0 = the object in create's frame: scale
// the template to the picture, write the cache back once, place it.
static void psp_body_0000A944(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t o = r[PSP_S0];
    switch (entry) {
    case 0xA944: {
        const float w = (float)(int32_t)psp_read16(o + TO_WIDTH);
        const float h = (float)(int32_t)psp_read16(o + TO_HEIGHT);
        const float sx = w * 0.015625f, sy = 0.015625f * h;
        for (uint32_t i = 0; i < 16; ++i) {
            const uint32_t v = o + TO_VERTICES + 32 * i;
            psp_write_f32(v + 20, psp_read_f32(v + 20) * sx);
            psp_write_f32(v + 24, psp_read_f32(v + 24) * sy);
            psp_preempt_check();
        }
        psp_write_f32(o + TO_HALF_W, (w * 0.5f) * 0.015625f);
        psp_write_f32(o + TO_HALF_H, (0.5f * h) * 0.015625f);
        if (psp_call_fn_ret(psp_import_000E46A0, 0xA990)) return;
    }
        [[fallthrough]];
    case 0xA990:
        r[PSP_A0] = o;
        if (psp_call_fn_ret(psp_func_0000A624, 0xA998)) return;
        [[fallthrough]];
    case 0xA998:
        psp_write32(o + TO_STATE, TO_READY);
        r[PSP_V0] = 1;
        psp_frame_leave(kCreateFrame, 1, 0, kCreateRa);
        psp_return();
        return;
    default:
        psp_unresumable_entry(entry);
    }
}

void psp_func_0000A944() { psp_body_0000A944(0xA944); }
void psp_at_0000A990() { psp_body_0000A944(0xA990); }
void psp_at_0000A998() { psp_body_0000A944(0xA998); }

// ---- create from caller buffers: a0 o, a1 header, a2 CLUT, a3 pixels, t0 their size -----

static void psp_body_0000A9D8(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    if (entry != 0xA9D8) psp_unresumable_entry(entry);
    const uint32_t ra = r[PSP_RA];
    const uint32_t clut = r[PSP_A2], pixels = r[PSP_A3], size = r[PSP_T0];
    r[PSP_A2] = 0;
    r[PSP_A3] = clut;
    r[PSP_T0] = pixels;
    r[PSP_T1] = size;
    if (psp_call_fn_ret(psp_func_0000A69C, 0xA9F4)) return;
    r[PSP_RA] = ra;
    psp_return();
}

void psp_func_0000A9D8() { psp_body_0000A9D8(0xA9D8); }
void psp_at_0000A9F4() { psp_body_0000A9D8(0xA9F4); }

// ---- reset and release ------------------------------------------------------------------

void psp_func_0000AA00() {
    const uint32_t o = psp_cpu.gpr[PSP_A0];
    for (uint32_t off : {TO_CLUT, TO_CLUT_SIZE, TO_PIXELS, TO_PIXEL_SIZE}) psp_write32(o + off, 0);
    psp_write32(o + TO_STATE, TO_EMPTY);
    psp_return();
}

static void psp_body_0000AA1C(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    if (entry != 0xAA1C) psp_unresumable_entry(entry);
    const uint32_t ra = r[PSP_RA];
    const uint32_t o = r[PSP_A0];
    for (uint32_t off : {TO_PIXELS, TO_CLUT}) {
        const uint32_t block = psp_read32(o + off);
        if (block == 0) continue;
        if (!tex_heap_free(block, off == TO_PIXELS ? 0xAA44 : 0xAA60)) return;
        psp_write32(o + off, 0);
    }
    r[PSP_A0] = o;
    if (psp_call_fn_ret(psp_func_0000AA00, 0xAA6C)) return;
    r[PSP_RA] = ra;
    psp_return();
}

void psp_func_0000AA1C() { psp_body_0000AA1C(0xAA1C); }
void psp_at_0000AA44() { psp_body_0000AA1C(0xAA44); }
void psp_at_0000AA48() { psp_body_0000AA1C(0xAA48); }
void psp_at_0000AA60() { psp_body_0000AA1C(0xAA60); }
void psp_at_0000AA64() { psp_body_0000AA1C(0xAA64); }
void psp_at_0000AA6C() { psp_body_0000AA1C(0xAA6C); }

// ---- busy and ready tests -----------------------------------------------------------------

static void psp_body_0000AA7C(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    switch (entry) {
    case 0xAA7C: {
        const uint32_t s = psp_read32(r[PSP_A0] + TO_STATE);
        r[PSP_V0] = 0;
        if (s != TO_OPENED && s != TO_SHARED) break;
    }
        [[fallthrough]];
    case 0xAA94:
        r[PSP_V0] = 1;
        break;
    case 0xAA98:
        break;
    default:
        psp_unresumable_entry(entry);
    }
    psp_return();
}

void psp_func_0000AA7C() { psp_body_0000AA7C(0xAA7C); }
void psp_at_0000AA94() { psp_body_0000AA7C(0xAA94); }
void psp_at_0000AA98() { psp_body_0000AA7C(0xAA98); }

void psp_func_0000AAA0() {
    psp_cpu.gpr[PSP_V0] = psp_read32(psp_cpu.gpr[PSP_A0] + TO_STATE) == TO_READY ? 1 : 0;
    psp_return();
}

// ---- load step: a0 o -----------------------------------------------------------------------
// s0 holds the object across the step's frame; every path leaves through
// the shared epilogue.

static void psp_body_0000AAB0(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    if (entry != 0xAAB0) psp_unresumable_entry(entry);
    const uint32_t o = r[PSP_A0];
    psp_frame_enter(kStepFrame, 3, 0, kStepRa);
    r[PSP_S0] = o;
    const int32_t s = (int32_t)psp_read32(o + TO_STATE);
    const uint32_t key = psp_read32(o + TO_KEY);
    if (s == (int32_t)TO_OPENED) {
        uint32_t status;
        if (!tex_fm(files_manager::STATUS, key, 0xAB18, &status)) return;
        if (status == 1) {
            uint32_t data, size;
            if (!tex_fm(files_manager::DATA, key, 0xAB3C, &data)) return;
            if (!tex_fm(files_manager::SIZE, key, 0xAB4C, &size)) return;
            psp_set_args(o, data, size, 0);
            r[PSP_T0] = 0;
            r[PSP_T1] = 0;
            if (psp_call_fn_ret(psp_func_0000A69C, 0xAB68)) return;
            const uint32_t made = r[PSP_V0];
            uint32_t ignored;
            if (!tex_fm(files_manager::CLOSE, key, 0xAB74, &ignored)) return;
            psp_write32(o + TO_KEY, 0);
            // A failed create would leave the object open on a closed key.
            if (made == 0) psp_write32(o + TO_STATE, TO_FAILED);
        } else if (status != 0) {
            psp_write32(o + TO_STATE, TO_FAILED);
        }
    } else if (s == (int32_t)TO_SHARED) {
        uint32_t exists;
        if (!tex_fm(files_manager::IS_LISTED, key, 0xABA4, &exists)) return;
        if (exists == 0) psp_write32(o + TO_STATE, TO_GONE);
    }
    psp_func_0000ABB0();
}

void psp_func_0000AAB0() { psp_body_0000AAB0(0xAAB0); }
void psp_at_0000AAEC() { psp_body_0000AAB0(0xAAEC); }
void psp_at_0000AB08() { psp_body_0000AAB0(0xAB08); }
void psp_at_0000AB18() { psp_body_0000AAB0(0xAB18); }
void psp_at_0000AB3C() { psp_body_0000AAB0(0xAB3C); }
void psp_at_0000AB4C() { psp_body_0000AAB0(0xAB4C); }
void psp_at_0000AB68() { psp_body_0000AAB0(0xAB68); }
void psp_at_0000AB74() { psp_body_0000AAB0(0xAB74); }
void psp_at_0000AB7C() { psp_body_0000AAB0(0xAB7C); }
void psp_at_0000AB98() { psp_body_0000AAB0(0xAB98); }
void psp_at_0000ABA4() { psp_body_0000AAB0(0xABA4); }

void psp_func_0000ABB0() {
    psp_frame_leave(kStepFrame, 3, 0, kStepRa);
    psp_return();
}
