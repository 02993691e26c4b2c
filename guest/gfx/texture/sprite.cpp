// The pooled sprite: construction, reset to defaults, the deleting
// destructor, the per-frame completion of a pending texture size, the
// colour accessor, the two slot set-ups and the texture binding and release.
//
// The texture's size comes from the file cache into an out pair on the
// stack, zeroed before the query: the cache writes nothing for a hash it
// does not hold, and such a texture then sizes as 0 x 0.
//
// The load and reload by hash continue in pieces of their own that keep
// their state in a 32-byte frame (out pair at +0, s0-s3 at +8..+0x14, ra at
// +0x18): s0 = sprite, s1 = the bound hash, s2 = index of the state-table
// search, s3 = the state-table entry found or 0.
#include "guest/gfx/texture/texture.h"
#include "guest/files/cache/exports.h"
#include "guest/inline/exports.h"

namespace {

bool cache_call(uint32_t target, uint32_t a1, uint32_t a2, uint32_t ret, uint32_t* v0 = nullptr) {
    psp_set_args(files_cache::globals::FILE_CACHE, a1, a2);
    if (psp_call_ret(target, ret)) return false;
    if (v0) *v0 = psp_cpu.gpr[PSP_V0];
    return true;
}

// The size of a texture into the out pair at `pair`, zeroed first.
bool texture_size(uint32_t pair, uint32_t hash, uint32_t ret, uint32_t* w, uint32_t* h) {
    psp_write32(pair, 0);
    psp_write32(pair + 4, 0);
    if (!cache_call(files_cache::TEXTURE_SIZE, pair, hash, ret)) return false;
    *w = psp_read32(pair);
    *h = psp_read32(pair + 4);
    return true;
}

// The first state-table entry of a hash, or 0.
uint32_t find_state(uint32_t hash) {
    const int32_t count = (int32_t)psp_read32(files_cache::globals::FILE_CACHE_LOAD_COUNT);
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t e = files_cache::globals::FILE_CACHE_LOADS + 8u * (uint32_t)i;
        if (psp_read32(e) == hash) return e;
        psp_preempt_check();
    }
    return 0;
}

} // namespace

// ---- reset: a0 sprite --------------------------------------------------------------------------

void psp_func_0000C8A0() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t s = r[PSP_A0];
    psp_frame_enter(16, 0, 0, 12);
    psp_write32(s + SP_FLAGS, 0);
    psp_set_args(s + SP_HASH, 0, 16);
    if (psp_call_fn_ret(psp_import_000E4838, 0xC8A4)) return;
    for (uint32_t off = SP_POS; off < SP_COLOUR; off += 4) psp_write_f32(s + off, 0.0f);
    psp_write32(s + SP_COLOUR, 0xFFFFFFFFu);
    psp_write_f32(s + SP_ROTATION, 0.0f);
    for (uint32_t off = SP_SCALE; off <= SP_SCALE_Y; off += 4) psp_write_f32(s + off, 1.0f);
    const uint32_t q = s + SP_QUAD;
    psp_write32(q + SQ_BASE, 0);
    for (uint32_t off = SQ_C0; off < SQ_SOURCE; off += 4) psp_write_f32(q + off, 0.0f);
    psp_write_f32(q + SQ_C0 + 8, 1.0f);
    for (uint32_t i = 0; i < 4; ++i) psp_write16(q + SQ_SOURCE + 2 * i, 0);
    psp_write_f32(s + SP_SHIFT, 0.0f);
    psp_write_f32(s + SP_SHIFT + 4, 0.0f);
    psp_write8(s + SP_BLEND, 0);
    psp_write32(s + SP_PARTS, 0);
    psp_frame_leave(16, 0, 0, 12);
    psp_return();
}

// ---- construct: a0 sprite; v0 = a0 -------------------------------------------------------------

void psp_func_0000C988() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t s = r[PSP_A0];
    psp_frame_enter(16, 0, 0, 12);
    psp_write32(s + SP_VTABLE, SP_CLASS);
    r[PSP_A0] = s;
    if (psp_call_ret(inlined::STORE_ZERO_WORD, 0xC98C)) return;
    psp_write16(s + SP_SLOT, 0);
    r[PSP_A0] = s;
    if (psp_call_fn_ret(psp_func_0000C8A0, 0xC990)) return;
    r[PSP_V0] = s;
    psp_frame_leave(16, 0, 0, 12);
    psp_return();
}

// ---- destroy: a0 sprite or 0, a1 flags ---------------------------------------------------------

void psp_func_0000CA68() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t s = r[PSP_A0], flags = r[PSP_A1];
    if (s == 0) {
        psp_return();
        return;
    }
    psp_frame_enter(16, 0, 0, 12);
    psp_write32(s + SP_VTABLE, SP_CLASS);
    if ((flags & 1) != 0 && !tex_heap_free(s, 0xCA6C)) return;
    psp_frame_leave(16, 0, 0, 12);
    psp_return();
}

// ---- resolve a pending texture size: a0 sprite ---------------------------------------------------

void psp_func_0000CAA4() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t s = r[PSP_A0];
    const uint32_t flags = psp_read32(s + SP_FLAGS);
    if ((flags & (SPF_IN_USE | SPF_PENDING)) != (SPF_IN_USE | SPF_PENDING)) {
        psp_return();
        return;
    }
    const uint32_t hash = psp_read32(s + SP_HASH);
    const uint32_t e = find_state(hash);
    if (e != 0 && psp_read8(e + 4) == 0) {
        psp_return();
        return;
    }
    psp_frame_enter(16, 0, 0, 12);
    uint32_t w, h;
    if (!texture_size(r[PSP_SP], hash, 0xCAA8, &w, &h)) return;
    psp_write32(s + SP_TEX_W, w);
    psp_write32(s + SP_TEX_H, h);
    psp_write32(s + SP_FLAGS, psp_read32(s + SP_FLAGS) & ~SPF_PENDING);
    psp_frame_leave(16, 0, 0, 12);
    psp_return();
}

// ---- colour: a0 sprite; v0 = colour -------------------------------------------------------------

void psp_func_0000CB74() {
    psp_cpu.gpr[PSP_V0] = psp_read32(psp_cpu.gpr[PSP_A0] + SP_COLOUR);
    psp_return();
}

// ---- release the texture: a0 sprite ---------------------------------------------------------------

void psp_func_0000DB40() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t s = r[PSP_A0];
    const uint32_t flags = psp_read32(s + SP_FLAGS);
    if ((flags & SPF_IN_USE) == 0) {
        psp_return();
        return;
    }
    psp_frame_enter(16, 0, 0, 12);
    if ((flags & (SPF_UNTEXTURED | SPF_BORROWED | SPF_SHARED)) == 0) {
        if (!cache_call(files_cache::RELEASE, psp_read32(s + SP_HASH), 0, 0xDB44)) return;
        psp_write32(s + SP_DATA, 0);
    }
    psp_write32(s + SP_FLAGS, psp_read32(s + SP_FLAGS) & ~SPF_IN_USE);
    psp_frame_leave(16, 0, 0, 12);
    psp_return();
}

// ---- untextured set-up: a0 sprite, a1 slot index ----------------------------------------------------

void psp_func_0000E4B0() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t s = r[PSP_A0], index = r[PSP_A1];
    psp_frame_enter(16, 0, 0, 12);
    r[PSP_A0] = s;
    if (psp_call_fn_ret(psp_func_0000C8A0, 0xE4B4)) return;
    psp_write16(s + SP_SLOT, index);
    psp_write32(s + SP_FLAGS, psp_read32(s + SP_FLAGS) | SPF_IN_USE | SPF_UNTEXTURED);
    psp_frame_leave(16, 0, 0, 12);
    psp_return();
}

// ---- textured set-up: a0 sprite, a1 index, a2 name or 0, a3 hash, t0 archive ------------------------

void psp_func_0000DBB4() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t s = r[PSP_A0], index = r[PSP_A1], name = r[PSP_A2], hash = r[PSP_A3], archive = r[PSP_T0];
    psp_frame_enter(16, 0, 0, 12);
    r[PSP_A0] = s;
    if (psp_call_fn_ret(psp_func_0000C8A0, 0xDBB8)) return;
    psp_write16(s + SP_SLOT, index);
    uint32_t h, data;
    if (name != 0) {
        if (!cache_call(files_cache::GET_BY_NAME, name, archive, 0xDBBC, &h)) return;
    } else if (!cache_call(files_cache::GET_BY_HASH, hash, archive, 0xDBC0, &h)) {
        return;
    }
    psp_write32(s + SP_HASH, h);
    if (!cache_call(files_cache::DATA, h, 0, 0xDBC4, &data)) return;
    psp_write32(s + SP_DATA, data);
    psp_write32(s + SP_FLAGS, psp_read32(s + SP_FLAGS) | SPF_IN_USE | SPF_PENDING);
    psp_frame_leave(16, 0, 0, 12);
    psp_return();
}

// By name (a2 name, a3 archive) and by hash (a2 hash, a3 archive): the
// textured set-up with the slot index sign-extended.
namespace {
void slot_init_by(bool by_name, uint32_t ret) {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t key = r[PSP_A2], archive = r[PSP_A3];
    psp_frame_enter(16, 0, 0, 12);
    r[PSP_A1] = (uint32_t)(int32_t)(int16_t)r[PSP_A1];
    r[PSP_A2] = by_name ? key : 0;
    r[PSP_A3] = by_name ? 0 : key;
    r[PSP_T0] = archive;
    if (psp_call_fn_ret(psp_func_0000DBB4, ret)) return;
    psp_frame_leave(16, 0, 0, 12);
    psp_return();
}
} // namespace

void psp_func_0000DC78() { slot_init_by(true, 0xDC7C); }
void psp_func_0000DCA0() { slot_init_by(false, 0xDCA4); }

// ---- bind a texture: a0 sprite, a1 hash, a2 owned ------------------------------------------------

void psp_func_0000E504() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t s = r[PSP_A0], hash = r[PSP_A1], owned = r[PSP_A2];
    psp_frame_enter(16, 0, 0, 12);
    psp_write32(s + SP_HASH, hash);
    uint32_t data;
    if (!cache_call(files_cache::DATA, hash, 0, 0xE508, &data)) return;
    psp_write32(s + SP_DATA, data);
    uint32_t flags = psp_read32(s + SP_FLAGS) & ~SPF_UNTEXTURED;
    flags = owned == 0 ? flags | SPF_BORROWED : flags & ~SPF_BORROWED;
    psp_write32(s + SP_FLAGS, flags);
    psp_frame_leave(16, 0, 0, 12);
    psp_return();
}

// ---- load (0xDDEC) and reload (0xDEE8) by hash: a0 sprite, a1 hash, a2 archive ------------------

namespace {

constexpr uint32_t kFrame = 0x20, kSave = 0x08, kRa = 0x18;

struct LoadPieces {
    uint32_t start, loop, step, epilogue;
    bool skip_bound; // the load returns at once when the hash is already bound
};
constexpr LoadPieces kLoad = {0xDDEC, 0xDE5C, 0xDEA0, 0xDED4, true};
constexpr LoadPieces kReload = {0xDEE8, 0xDF40, 0xDF84, 0xDF84, false};

// The size-or-pending step: s0 sprite, s1 hash, s3 entry or 0.
void load_step(const LoadPieces& p) {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t s = r[PSP_S0];
    if (r[PSP_S3] != 0 && psp_read8(r[PSP_S3] + 4) == 0) {
        psp_write32(s + SP_FLAGS, psp_read32(s + SP_FLAGS) | SPF_PENDING);
    } else {
        uint32_t w, h;
        if (!texture_size(r[PSP_SP], r[PSP_S1], p.step + 4, &w, &h)) return;
        psp_write32(s + SP_TEX_W, w);
        psp_write32(s + SP_TEX_H, h);
    }
    psp_frame_leave(kFrame, 4, kSave, kRa);
    psp_return();
}

// The state-table search from index s2: s3 = the first entry of hash s1.
void load_loop(const LoadPieces& p) {
    uint32_t* r = psp_cpu.gpr;
    r[PSP_S3] = 0;
    for (;;) {
        if ((int32_t)r[PSP_S2] >= (int32_t)psp_read32(files_cache::globals::FILE_CACHE_LOAD_COUNT)) break;
        const uint32_t e = files_cache::globals::FILE_CACHE_LOADS + 8u * r[PSP_S2];
        if (psp_read32(e) == r[PSP_S1]) {
            r[PSP_S3] = e;
            break;
        }
        r[PSP_S2] += 1;
        psp_preempt_check();
    }
    load_step(p);
}

void load_start(const LoadPieces& p) {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t s = r[PSP_A0], hash = r[PSP_A1], archive = r[PSP_A2];
    if (p.skip_bound && psp_read32(s + SP_HASH) == hash) {
        psp_return();
        return;
    }
    psp_frame_enter(kFrame, 4, kSave, kRa);
    r[PSP_S0] = s;
    if (!cache_call(files_cache::GET_BY_HASH, hash, archive, p.start + 4, &r[PSP_S1])) return;
    psp_write32(s + SP_HASH, r[PSP_S1]);
    uint32_t data;
    if (!cache_call(files_cache::DATA, r[PSP_S1], 0, p.start + 8, &data)) return;
    psp_write32(s + SP_DATA, data);
    r[PSP_S2] = 0;
    load_loop(p);
}

} // namespace

void psp_func_0000DDEC() { load_start(kLoad); }
void psp_func_0000DE5C() { load_loop(kLoad); }
void psp_func_0000DEA0() { load_step(kLoad); }
void psp_func_0000DED4() {
    psp_frame_leave(kFrame, 4, kSave, kRa);
    psp_return();
}
void psp_func_0000DEE8() { load_start(kReload); }
void psp_func_0000DF40() { load_loop(kReload); }
void psp_func_0000DF84() { load_step(kReload); }
