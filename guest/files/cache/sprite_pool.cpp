// The sprite pool: 640 fixed sprite slots with a compact table of the slots
// in use. It steps every sprite in use once a frame (after the file cache's
// frame step), draws them in depth order, and applies the after-draw rules
// (show once, free after draw).
#include "guest/files/cache/cache.h"
#include "guest/crt/exports.h"
#include "guest/gfx/texture/exports.h"
#include "guest/inline/exports.h"

namespace {

constexpr uint32_t kActive = 0x01;

uint32_t slot_at(uint32_t pool, uint32_t i) { return pool + SP_SLOT_SIZE * i; }
int32_t used_count(uint32_t pool) { return (int32_t)(int16_t)psp_read16(pool + SP_USED_COUNT); }
void set_used_count(uint32_t pool, int32_t n) { psp_write16(pool + SP_USED_COUNT, (uint32_t)n); }
uint32_t used_entry(uint32_t pool, uint32_t i) { return psp_read32(pool + SP_USED_SLOTS + 4 * i); }
bool active(uint32_t pool) { return (psp_read8(pool + SP_FLAGS) & kActive) != 0; }
bool in_use(uint32_t slot) { return (psp_read32(slot + SLOT_SPRITE) & gfx_texture::sprite::FLAG_IN_USE) != 0; }
float depth(uint32_t slot) {
    return psp_read_f32(slot + SLOT_SPRITE + 28) + psp_read_f32(slot + SLOT_SPRITE + 40);
}

// A slot just taken: its sprite pointer and its place at the end of the
// table. A table that is already full (only possible with a corrupt count)
// refuses the entry rather than write past its end.
void take_slot(uint32_t pool, uint32_t slot) {
    psp_write32(slot + SLOT_SPRITE_PTR, slot + SLOT_SPRITE);
    const int32_t n = used_count(pool);
    if ((uint32_t)n >= SP_SLOTS) {
        cache_refuse(CACHE_REFUSE_USED_FULL, slot, (uint32_t)n);
        return;
    }
    psp_write32(pool + SP_USED_SLOTS + 4 * (uint32_t)n, slot);
    set_used_count(pool, n + 1);
}

} // namespace

// ---- constructor, destructor, initialisation ---------------------------------------

// s0 the pool.
void psp_func_0000E570() {
    uint32_t* r = psp_cpu.gpr;
    psp_frame_enter_top(32, 6);
    r[PSP_S0] = r[PSP_A0];
    r[PSP_A1] = SP_SLOTS;
    r[PSP_A2] = SP_SLOT_SIZE;
    r[PSP_A3] = inlined::SPRITE_SLOT_CTOR;
    psp_call_addr_at(crt::ARRAY_CONSTRUCT, 0xE574);
    if (psp_cpu.unwind) return;
    psp_write8(r[PSP_S0] + SP_FLAGS, 0);
    set_used_count(r[PSP_S0], 0);
    r[PSP_V0] = r[PSP_S0];
    psp_frame_leave_top(32, 6);
    psp_return();
}

// The slots go through the array destruction.
static void pool_teardown() {
    uint32_t* r = psp_cpu.gpr;
    r[PSP_A1] = SP_SLOTS;
    r[PSP_A2] = SP_SLOT_SIZE;
    r[PSP_A3] = inlined::SPRITE_SLOT_DTOR;
    r[PSP_T0] = 0;
    psp_call_addr_at(crt::ARRAY_DESTROY, 0xE5C8);
}
void psp_func_0000E5C4() { cache_deleting_dtor(pool_teardown, 0xE5CC); }

// s0 the pool.
void psp_func_0000E62C() {
    uint32_t* r = psp_cpu.gpr;
    psp_frame_enter_top(32, 6);
    r[PSP_S0] = r[PSP_A0];
    r[PSP_A0] = FILE_CACHE;
    psp_call_fn_at(psp_func_0000EFC4, 0xE630);
    if (psp_cpu.unwind) return;
    psp_write8(r[PSP_S0] + SP_FLAGS, 0);
    set_used_count(r[PSP_S0], 0);
    psp_write8(r[PSP_S0] + SP_FLAGS, psp_read8(r[PSP_S0] + SP_FLAGS) | kActive);
    psp_frame_leave_top(32, 6);
    psp_return();
}

// ---- begin-frame step: s0 the pool, s1 i; 0xE7BC is the update loop's head -----------

static void psp_body_0000E764(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    uint32_t& pool = r[PSP_S0];
    uint32_t& i = r[PSP_S1];
    if (entry == 0xE764) {
        if (!active(r[PSP_A0])) {
            psp_return();
            return;
        }
        psp_frame_enter_top(32, 6);
        pool = r[PSP_A0];
        r[PSP_A0] = FILE_CACHE;
        psp_call_fn_at(psp_func_0000FB7C, 0xE768);
        if (psp_cpu.unwind) return;
        i = 0;
    }
    while ((int32_t)i < used_count(pool)) {
        r[PSP_A0] = used_entry(pool, i) + SLOT_SPRITE;
        psp_call_addr_at(gfx_texture::SPRITE_RESOLVE_TEXTURE_SIZE, 0xE76C);
        if (psp_cpu.unwind) return;
        i = i + 1;
        psp_preempt_check();
    }
    psp_frame_leave_top(32, 6);
    psp_return();
}

void psp_func_0000E764() { psp_body_0000E764(0xE764); }
void psp_func_0000E7BC() { psp_body_0000E764(0xE7BC); }

// ---- draw: s0 the pool, s1 i, s2 the slot; 0xEA0C is the draw loop's head -------------

static void psp_body_0000E9B0(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    uint32_t& pool = r[PSP_S0];
    uint32_t& i = r[PSP_S1];
    uint32_t& slot = r[PSP_S2];
    if (entry == 0xE9B0) {
        if (!active(r[PSP_A0])) {
            psp_return();
            return;
        }
        psp_frame_enter_top(32, 6);
        pool = r[PSP_A0];
        psp_call_fn_at(psp_func_0000E8D8, 0xE9B4);
        if (psp_cpu.unwind) return;
        i = 0;
    }
    while ((int32_t)i < used_count(pool)) {
        slot = used_entry(pool, i);
        r[PSP_A0] = slot + SLOT_SPRITE;
        psp_call_addr_at(gfx_texture::SPRITE_DRAW, 0xE9B8);
        if (psp_cpu.unwind) return;
        if (psp_read8(slot + SLOT_SHOW_ONCE) != 0) {
            r[PSP_A0] = slot + SLOT_SPRITE;
            r[PSP_A1] = gfx_texture::sprite::FLAG_VISIBLE;
            r[PSP_A2] = 0;
            psp_call_addr_at(inlined::SET_FLAGS32, 0xE9BC);
            if (psp_cpu.unwind) return;
            r[PSP_A0] = slot + SLOT_SHOW_ONCE;
            psp_call_addr_at(inlined::STORE_ZERO_BYTE, 0xE9C0);
            if (psp_cpu.unwind) return;
        } else if (psp_read32(slot + SLOT_SPRITE) & gfx_texture::sprite::FLAG_FREE_AFTER) {
            // The free moves the last entry into position i; that sprite
            // waits for the next frame.
            r[PSP_A0] = pool;
            r[PSP_A1] = slot + SLOT_SPRITE;
            psp_call_fn_at(psp_func_0000E90C, 0xE9C4);
            if (psp_cpu.unwind) return;
        }
        i = i + 1;
        psp_preempt_check();
    }
    psp_frame_leave_top(32, 6);
    psp_return();
}

void psp_func_0000E9B0() { psp_body_0000E9B0(0xE9B0); }
void psp_func_0000EA0C() { psp_body_0000E9B0(0xEA0C); }

// ---- plain allocation from next_slot: s0 the pool, s1 i, s2 tries; 0xEB1C is
// the search loop's head -----------------------------------------------------------------

static void psp_body_0000EAE4(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    uint32_t& pool = r[PSP_S0];
    uint32_t& i = r[PSP_S1];
    uint32_t& tries = r[PSP_S2];
    if (entry == 0xEAE4) {
        psp_frame_enter_top(32, 6);
        pool = r[PSP_A0];
        i = psp_read32(pool + SP_NEXT_SLOT);
        tries = 0;
        if (i >= SP_SLOTS) {
            // Only this allocation writes next_slot, always below 640; any
            // other value would set up a sprite outside the pool.
            cache_refuse(CACHE_REFUSE_BAD_COUNT, i, SP_SLOTS);
            r[PSP_V0] = 0;
            psp_frame_leave_top(32, 6);
            psp_return();
            return;
        }
    }
    while (in_use(slot_at(pool, i))) {
        i = i + 1;
        if (i == SP_SLOTS) i = 0;
        tries = tries + 1;
        if (tries == SP_SLOTS) {
            r[PSP_V0] = 0;
            psp_frame_leave_top(32, 6);
            psp_return();
            return;
        }
        psp_preempt_check();
    }
    r[PSP_A0] = slot_at(pool, i) + SLOT_SPRITE;
    r[PSP_A1] = (uint32_t)(int32_t)(int16_t)i;
    psp_call_addr_at(gfx_texture::SPRITE_SLOT_INIT, 0xEAE8);
    if (psp_cpu.unwind) return;
    take_slot(pool, slot_at(pool, i));
    psp_write32(pool + SP_NEXT_SLOT, i + 1 == SP_SLOTS ? 0 : i + 1);
    r[PSP_V0] = slot_at(pool, i) + SLOT_SPRITE;
    psp_frame_leave_top(32, 6);
    psp_return();
}

void psp_func_0000EAE4() { psp_body_0000EAE4(0xEAE4); }
void psp_func_0000EB1C() { psp_body_0000EAE4(0xEB1C); }

// ---- allocations of the lowest free slot, textured from a file by name or by
// key: s0 the pool, s1 the name or key, s2 the archive key, s3 i; the loop
// entry resumes at the search's head ------------------------------------------------------

struct FileAllocation {
    uint32_t start, loop;
    uint32_t set_up; // the sprite set-up from a name or from a key
};
static const FileAllocation kAllocByName = {0xEC08, 0xEC38, gfx_texture::SPRITE_SLOT_INIT_BY_NAME};
static const FileAllocation kAllocByKey = {0xECEC, 0xED1C, gfx_texture::SPRITE_SLOT_INIT_BY_HASH};

static void allocate_from_file(const FileAllocation& k, uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    uint32_t& pool = r[PSP_S0];
    uint32_t& file = r[PSP_S1];
    uint32_t& archive = r[PSP_S2];
    uint32_t& i = r[PSP_S3];
    if (entry == k.start) {
        psp_frame_enter_top(32, 6);
        pool = r[PSP_A0];
        file = r[PSP_A1];
        archive = r[PSP_A2];
        i = 0;
    }
    for (;; i = i + 1) {
        if (i >= SP_SLOTS) {
            r[PSP_V0] = 0;
            psp_frame_leave_top(32, 6);
            psp_return();
            return;
        }
        if (!in_use(slot_at(pool, i))) break;
        psp_preempt_check();
    }
    r[PSP_A0] = slot_at(pool, i) + SLOT_SPRITE;
    r[PSP_A1] = (uint32_t)(int32_t)(int16_t)i;
    r[PSP_A2] = file;
    r[PSP_A3] = archive;
    psp_call_addr_at(k.set_up, k.start + 4);
    if (psp_cpu.unwind) return;
    take_slot(pool, slot_at(pool, i));
    r[PSP_V0] = slot_at(pool, i) + SLOT_SPRITE;
    psp_frame_leave_top(32, 6);
    psp_return();
}

void psp_func_0000EC08() { allocate_from_file(kAllocByName, 0xEC08); }
void psp_func_0000EC38() { allocate_from_file(kAllocByName, 0xEC38); }
void psp_func_0000ECEC() { allocate_from_file(kAllocByKey, 0xECEC); }
void psp_func_0000ED1C() { allocate_from_file(kAllocByKey, 0xED1C); }

// ---- free: s0 the pool, s1 the sprite, s2 i, s3 the count at the start.
// 0xE948 is the search's head, 0xE994 the release and removal of entry s2 --------------

static void psp_body_0000E90C(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    uint32_t& pool = r[PSP_S0];
    uint32_t& sprite = r[PSP_S1];
    uint32_t& i = r[PSP_S2];
    uint32_t& n = r[PSP_S3];
    switch (entry) {
    case 0xE90C: break;
    case 0xE948: goto search;
    case 0xE994: goto remove;
    default: psp_unresumable_entry(entry);
    }
    psp_frame_enter_top(32, 6);
    pool = r[PSP_A0];
    sprite = r[PSP_A1];
    n = (uint32_t)used_count(pool);
    if ((int32_t)n <= 0) goto leave;
    if (n > SP_SLOTS) {
        cache_refuse(CACHE_REFUSE_BAD_COUNT, n, SP_SLOTS);
        goto leave;
    }
    i = 0;
search:
    for (;;) {
        if ((int32_t)i >= (int32_t)n) goto leave;
        if (used_entry(pool, i) + SLOT_SPRITE == sprite) break;
        i = i + 1;
        psp_preempt_check();
    }
remove:
    r[PSP_A0] = sprite;
    psp_call_addr_at(gfx_texture::SPRITE_RELEASE_TEXTURE, 0xE910);
    if (psp_cpu.unwind) return;
    {
        const int32_t last = used_count(pool) - 1;
        set_used_count(pool, last);
        psp_write32(pool + SP_USED_SLOTS + 4 * i, used_entry(pool, (uint32_t)last));
    }
leave:
    psp_frame_leave_top(32, 6);
    psp_return();
}

void psp_func_0000E90C() { psp_body_0000E90C(0xE90C); }
void psp_func_0000E948() { psp_body_0000E90C(0xE948); }
void psp_func_0000E994() { psp_body_0000E90C(0xE994); }

// ---- release all: s0 the pool, s1 i; 0xE6BC is the loop's head, 0xE6F0 its end ----------

static void psp_body_0000E688(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    uint32_t& pool = r[PSP_S0];
    uint32_t& i = r[PSP_S1];
    switch (entry) {
    case 0xE688: break;
    case 0xE6BC: goto loop;
    case 0xE6F0: goto done;
    default: psp_unresumable_entry(entry);
    }
    psp_frame_enter_top(32, 6);
    pool = r[PSP_A0];
    i = 0;
loop:
    while ((int32_t)i < used_count(pool)) {
        const uint32_t slot = used_entry(pool, i);
        if (in_use(slot)) {
            r[PSP_A0] = slot + SLOT_SPRITE;
            psp_call_addr_at(gfx_texture::SPRITE_RELEASE_TEXTURE, 0xE68C);
            if (psp_cpu.unwind) return;
        }
        i = i + 1;
        psp_preempt_check();
    }
done:
    set_used_count(pool, 0);
    r[PSP_A0] = FILE_CACHE;
    psp_call_fn_at(psp_func_0000F13C, 0xE690);
    if (psp_cpu.unwind) return;
    psp_frame_leave_top(32, 6);
    psp_return();
}

void psp_func_0000E688() { psp_body_0000E688(0xE688); }
void psp_func_0000E6BC() { psp_body_0000E688(0xE6BC); }
void psp_func_0000E6F0() { psp_body_0000E688(0xE6F0); }

// ---- depth sort ---------------------------------------------------------------------------

void psp_func_0000E8D8() {
    uint32_t* r = psp_cpu.gpr;
    psp_frame_enter_top(32, 6);
    const int32_t n = used_count(r[PSP_A0]);
    if (n >= 2) {
        r[PSP_A1] = (uint32_t)n;
        psp_call_fn_at(psp_func_0000E7F4, 0xE8DC);
        if (psp_cpu.unwind) return;
    }
    psp_frame_leave_top(32, 6);
    psp_return();
}

// Shell sort of the first n table entries into descending depth; equal
// depths are never exchanged. a0 the pool, a1 n, t0 the gap h, t1 i, t2 j.
// Entries: 0xE808 the gap's growth, 0xE81C the next smaller gap, 0xE82C the
// pass over i, 0xE83C the inner loop's test, 0xE84C the exchange at j, 0xE8C0
// the return.
static void psp_body_0000E7F4(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t pool = r[PSP_A0];
    const int32_t n = (int32_t)r[PSP_A1];
    uint32_t& h = r[PSP_T0];
    uint32_t& i = r[PSP_T1];
    uint32_t& j = r[PSP_T2];
    const uint32_t table = pool + SP_USED_SLOTS;
    switch (entry) {
    case 0xE7F4: break;
    case 0xE808: goto grow;
    case 0xE81C: goto next_gap;
    case 0xE82C: goto pass;
    case 0xE83C: goto inner;
    case 0xE84C: goto exchange;
    case 0xE8C0: goto done;
    default: psp_unresumable_entry(entry);
    }
    if (n > (int32_t)SP_SLOTS) {
        cache_refuse(CACHE_REFUSE_BAD_COUNT, (uint32_t)n, SP_SLOTS);
        goto done;
    }
    h = 1;
grow:
    while ((int32_t)h < n) {
        h = 3 * h + 1;
        psp_preempt_check();
    }
next_gap:
    for (;;) {
        h = (uint32_t)((int32_t)h / 3);
        if ((int32_t)h <= 0) goto done;
        i = h;
    pass:
        for (; (int32_t)i < n; i = i + 1) {
            j = i;
        inner:
            while ((int32_t)j >= (int32_t)h) {
                {
                    const uint32_t a = psp_read32(table + 4 * (j - h)), b = psp_read32(table + 4 * j);
                    if (!(depth(b) > depth(a))) break;
                }
            exchange:
                {
                    const uint32_t a = psp_read32(table + 4 * (j - h)), b = psp_read32(table + 4 * j);
                    psp_write32(table + 4 * j, a);
                    psp_write32(table + 4 * (j - h), b);
                }
                j = j - h;
                psp_preempt_check();
            }
            psp_preempt_check();
        }
        psp_preempt_check();
    }
done:
    psp_return();
}

void psp_func_0000E7F4() { psp_body_0000E7F4(0xE7F4); }
void psp_func_0000E808() { psp_body_0000E7F4(0xE808); }
void psp_at_0000E81C() { psp_body_0000E7F4(0xE81C); }
void psp_func_0000E82C() { psp_body_0000E7F4(0xE82C); }
void psp_func_0000E83C() { psp_body_0000E7F4(0xE83C); }
void psp_func_0000E84C() { psp_body_0000E7F4(0xE84C); }
void psp_func_0000E8C0() { psp_body_0000E7F4(0xE8C0); }
