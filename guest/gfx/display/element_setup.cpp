// The element set-up: a new child element bound to its part's element
// record, given its quads, the Sprite and texture of an image or the size
// and colour of a colour rectangle, its blend code from the label, its
// track data; then the kind handler's create function, the owner's set-up
// callback and, for a sound element, the sound hook.
#include "guest/gfx/display/display.h"
#include "guest/files/cache/exports.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/gfx/texture/exports.h"

namespace {

constexpr uint32_t kFrame = 32, kRa = 28;

bool call_v0(uint32_t target, uint32_t ret, uint32_t* out) {
    if (psp_call_ret(target, ret)) return false;
    *out = psp_v0();
    return true;
}

void write_quads(uint32_t e, uint32_t w, uint32_t h) {
    const uint32_t xs[4] = {0, 0, w, w}, ys[4] = {0, h, h, 0};
    for (uint32_t q : {CE_BASE_QUAD, CE_QUAD})
        for (uint32_t k = 0; k < 4; ++k) {
            psp_write16(e + q + 4 * k, xs[k]);
            psp_write16(e + q + 4 * k + 2, ys[k]);
        }
}

// Image: Sprite, texture and size. False when an unwind passes through.
bool image(uint32_t b, uint32_t e, uint32_t rec, uint32_t sx, uint32_t sy) {
    psp_write16(e + CE_TEXTURE, psp_read16(rec + gfx_bundles::element_record::SLOT));
    psp_write16(e + CE_WORD246, 0xFFFF);
    uint32_t sprite = 0;
    psp_set_args(files_cache::globals::SPRITE_POOL);
    if (!call_v0(files_cache::SPRITE_ALLOC, 0x684EC, &sprite)) return false;
    psp_write32(e + CE_SPRITE, sprite);
    if (sprite == 0) disp_refuse(DISP_REFUSE_NO_SPRITE, e, 0);
    int32_t w, h;
    const int32_t tex = s16_at(e + CE_TEXTURE);
    if (tex >= 0) {
        uint32_t hash = 0, v = 0;
        psp_set_args(b, (uint32_t)tex);
        if (!call_v0(gfx_bundles::SLOT_HASH, 0x684F0, &hash)) return false;
        if (sprite != 0) {
            psp_set_args(sprite, hash, 0);
            if (psp_call_ret(gfx_texture::SPRITE_SET_TEXTURE, 0x684F4)) return false;
            // The texture setter found no cache entry: no size to read, and
            // nothing to draw the Sprite with, so it goes back to the pool.
            if (psp_read32(sprite + gfx_texture::sprite::DATA) == 0) {
                disp_refuse(DISP_REFUSE_NO_TEXTURE, hash, e);
                psp_set_args(files_cache::globals::SPRITE_POOL, sprite);
                if (psp_call_ret(files_cache::SPRITE_FREE, 0x684F8)) return false;
                psp_write32(e + CE_SPRITE, 0);
                write_quads(e, 0, 0);
                return true;
            }
        }
        psp_set_args(files_cache::globals::FILE_CACHE, hash);
        if (!call_v0(files_cache::WIDTH, 0x684FC, &v)) return false;
        w = (int16_t)v;
        psp_set_args(files_cache::globals::FILE_CACHE, hash);
        if (!call_v0(files_cache::HEIGHT, 0x68500, &v)) return false;
        h = (int16_t)v;
    } else {
        w = (int16_t)psp_quot((int32_t)((uint32_t)s16_at(rec + gfx_bundles::element_record::WIDTH) * sx), 100);
        h = (int16_t)psp_quot((int32_t)((uint32_t)s16_at(rec + gfx_bundles::element_record::HEIGHT) * sy), 100);
    }
    write_quads(e, (uint32_t)w * 16, (uint32_t)h * 16);
    return true;
}

} // namespace

// a0 bundle, a1 element, a2 package entry, a3 animation, t0 layer, t1 part,
// t3 x size factor; stack: y size factor, binding address, callback. v0 = 1.
void psp_func_000684E8() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t b = r[PSP_A0], e = r[PSP_A1], entry = r[PSP_A2], anim = r[PSP_A3] & 0xFFFF;
    const uint32_t layer = r[PSP_T0], part = r[PSP_T1] & 0xFFFF, sx = r[PSP_T3];
    const uint32_t sy = psp_read32(r[PSP_SP]), binding = psp_read32(r[PSP_SP] + 4);
    const uint32_t callback = psp_read32(r[PSP_SP] + 8);
    psp_frame_enter(kFrame, 0, 0, kRa);
    psp_write32(e + CE_CALLBACK, callback);
    psp_write16(e + CE_ANIM, anim);
    psp_write32(e + CE_LAYER, layer);
    psp_write16(e + CE_PART, part);
    psp_write32(e + CE_ENTRY, entry);
    uint32_t base = 0, off = 0;
    psp_set_args(b, entry);
    if (!call_v0(gfx_bundles::PACKAGE_ELEMENT_BASE, 0x6852C, &base)) return;
    psp_set_args(b, entry, (uint32_t)(int32_t)(int16_t)anim, (uint32_t)(int32_t)(int16_t)part);
    if (!call_v0(gfx_bundles::ANIMATION_ELEMENT_OFFSET, 0x68530, &off)) return;
    off = (uint32_t)(int32_t)(int16_t)off;
    psp_write32(e + CE_OFFSET, off);
    const uint32_t rec = base + 2 * off;
    psp_write32(e + CE_RECORD, rec);
    psp_write16(e + CE_TIME_SCALE, psp_read16(rec + gfx_bundles::element_record::TIME_SCALE));
    psp_write16(e + CE_SIZE_X, sx);
    psp_write16(e + CE_SIZE_Y, sy);
    const int32_t kind = s16_at(rec + gfx_bundles::element_record::KIND);
    if (kind == (int32_t)gfx_bundles::element_record::TEXTURED) {
        if (!image(b, e, rec, sx, sy)) return;
    } else if (kind == (int32_t)gfx_bundles::element_record::COLOUR) {
        uint32_t cr = 0;
        psp_set_args(b, psp_read32(e + CE_ENTRY), (uint32_t)s16_at(rec + gfx_bundles::element_record::ARG));
        if (!call_v0(gfx_bundles::PACKAGE_COLOUR_RECORD, 0x68534, &cr)) return;
        psp_write16(e + CE_TEXTURE, 0xFFFF);
        psp_write16(e + CE_WORD246, 0xFFFF);
        write_quads(e, (uint32_t)s16_at(cr) * 16, (uint32_t)s16_at(cr + 2) * 16);
        psp_write32(e + CE_COLOUR, (uint32_t)s16_at(cr + 4) << 16 | (uint32_t)s16_at(cr + 6) << 8 |
                                       (uint32_t)s16_at(cr + 8));
    }
    // Blend codes 0x400..0x409: even ones 1..5, odd ones the same with bit 7.
    if (const int32_t label = s16_at(rec + gfx_bundles::element_record::ID); label >= 0x400 && label <= 0x409) {
        const uint32_t k = (uint32_t)(label - 0x400);
        psp_write8(e + CE_BLEND, (k >> 1) + 1 + ((k & 1) ? 0x80 : 0));
    }
    uint32_t tracks = 0;
    psp_set_args(b, entry);
    if (!call_v0(gfx_bundles::PACKAGE_ATTRIBUTE_BASE, 0x68538, &tracks)) return;
    psp_write32(e + CE_TRACKS, tracks);
    psp_set_args(binding, e);
    if (psp_call_fn_ret(psp_func_000689CC, 0x6853C)) return;
    if (const uint32_t cb = psp_read32(e + CE_CALLBACK); cb != 0) {
        psp_set_args(e, 1);
        if (psp_call_ret(cb, 0x68540)) return;
    }
    const uint32_t again = psp_read32(e + CE_RECORD);
    if (s16_at(again + gfx_bundles::element_record::KIND) == (int32_t)gfx_bundles::element_record::CALLBACK) {
        if (const uint32_t hook = psp_read32(gfx_bundles::globals::CUE_HOOK); hook != 0) {
            psp_set_args((uint32_t)s16_at(again + gfx_bundles::element_record::ARG));
            if (psp_call_ret(hook, 0x68544)) return;
        }
    }
    r[PSP_V0] = 1;
    psp_frame_leave(kFrame, 0, 0, kRa);
    psp_return();
}
