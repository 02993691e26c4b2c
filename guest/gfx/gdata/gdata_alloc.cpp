// The library's three allocators: pairs of guest functions (allocate, free)
// in the module's AllocatorTable, and pools carved from one block of an
// allocator in address order. Every piece keeps its state in registers and
// its 16-byte frame (ra at +12; the pool opener saves s0-s3 as well), so
// each entry runs on from what it finds there.
#include "guest/gfx/gdata/gdata.h"
#include "guest/crt/exports.h"

namespace {

uint32_t* const r = psp_cpu.gpr;

constexpr uint32_t kFrame = 16, kRa = 12;

// ---- setters: a0 allocate function, a1 free function (0: the default) ------

struct Setter {
    uint32_t first, second, alloc_default_at, free_default_at, store;
    uint32_t alloc_default, free_default;
    uint32_t from, to;  // allocators written
};
constexpr Setter k_setters[3] = {
    {0xC672C, 0xC6740, 0xC675C, 0xC6764, 0xC6748, crt::MALLOC, crt::FREE, 0, 2},
    {0xC6770, 0xC6778, 0xC6794, 0xC679C, 0xC6780, crt::MALLOC, crt::FREE, 1, 2},
    {0xC67A4, 0xC67AC, 0xC67C8, 0xC67D0, 0xC67B4, 0xC6C68, 0xC6C70, 2, 3},
};

void setter(const Setter& s, uint32_t entry) {
    if (entry == s.first) entry = r[PSP_A0] == 0 ? s.alloc_default_at : s.second;
    if (entry == s.alloc_default_at) {
        r[PSP_A0] = s.alloc_default;
        entry = s.second;
    }
    if (entry == s.second) entry = r[PSP_A1] == 0 ? s.free_default_at : s.store;
    if (entry == s.free_default_at) {
        r[PSP_A1] = s.free_default;
        entry = s.store;
    }
    for (uint32_t k = s.from; k < s.to; ++k) {
        psp_write32(GD_ALLOC_FN + 4 * k, r[PSP_A0]);
        psp_write32(GD_FREE_FN + 4 * k, r[PSP_A1]);
    }
    psp_return();
}

// ---- entry points: a0 size or address ---------------------------------------

struct EntryPoint {
    uint32_t start, resume, exit;  // exit unused by the frees
    uint32_t allocator;
};
constexpr EntryPoint k_allocs[3] = {
    {0xC6898, 0xC68BC, 0xC68C0, 0},
    {0xC68D0, 0xC68F4, 0xC68F8, 1},
    {0xC6908, 0xC692C, 0xC6930, 2},
};
constexpr EntryPoint k_frees[3] = {
    {0xC6940, 0xC6960, 0, 0},
    {0xC696C, 0xC698C, 0, 1},
    {0xC6998, 0xC69B8, 0, 2},
};

void allocate_entry(const EntryPoint& e, uint32_t entry) {
    if (entry == e.start) {
        psp_frame_enter(kFrame, 0, 0, kRa);
        if (r[PSP_A0] == 0) {
            r[PSP_V0] = 0;
        } else {
            r[PSP_A1] = r[PSP_A0];
            r[PSP_A0] = e.allocator;
            psp_call_fn_at(psp_func_000C6B10, e.resume);
            if (psp_cpu.unwind) return;
        }
    }
    psp_frame_leave(kFrame, 0, 0, kRa);
    psp_return();
}

void free_entry(const EntryPoint& e, uint32_t entry) {
    if (entry == e.start) {
        if (r[PSP_A0] == 0) {
            psp_return();
            return;
        }
        psp_frame_enter(kFrame, 0, 0, kRa);
        r[PSP_A1] = r[PSP_A0];
        r[PSP_A0] = e.allocator;
        psp_call_fn_at(psp_func_000C6BA8, e.resume);
        if (psp_cpu.unwind) return;
    }
    psp_frame_leave(kFrame, 0, 0, kRa);
    psp_return();
}

} // namespace

void psp_func_000C672C() { setter(k_setters[0], 0xC672C); }
void psp_func_000C6740() { setter(k_setters[0], 0xC6740); }
void psp_at_000C675C() { setter(k_setters[0], 0xC675C); }
void psp_at_000C6764() { setter(k_setters[0], 0xC6764); }
void psp_func_000C6748() { setter(k_setters[0], 0xC6748); }
void psp_func_000C6770() { setter(k_setters[1], 0xC6770); }
void psp_func_000C6778() { setter(k_setters[1], 0xC6778); }
void psp_at_000C6794() { setter(k_setters[1], 0xC6794); }
void psp_at_000C679C() { setter(k_setters[1], 0xC679C); }
void psp_func_000C6780() { setter(k_setters[1], 0xC6780); }
void psp_func_000C67A4() { setter(k_setters[2], 0xC67A4); }
void psp_func_000C67AC() { setter(k_setters[2], 0xC67AC); }
void psp_at_000C67C8() { setter(k_setters[2], 0xC67C8); }
void psp_at_000C67D0() { setter(k_setters[2], 0xC67D0); }
void psp_func_000C67B4() { setter(k_setters[2], 0xC67B4); }

void psp_body_000C6898(uint32_t entry) { allocate_entry(k_allocs[0], entry); }
void psp_func_000C6898() { psp_body_000C6898(0xC6898); }
void psp_at_000C68BC() { psp_body_000C6898(0xC68BC); }
void psp_at_000C68C0() { psp_body_000C6898(0xC68C0); }
void psp_body_000C68D0(uint32_t entry) { allocate_entry(k_allocs[1], entry); }
void psp_func_000C68D0() { psp_body_000C68D0(0xC68D0); }
void psp_at_000C68F4() { psp_body_000C68D0(0xC68F4); }
void psp_at_000C68F8() { psp_body_000C68D0(0xC68F8); }
void psp_body_000C6908(uint32_t entry) { allocate_entry(k_allocs[2], entry); }
void psp_func_000C6908() { psp_body_000C6908(0xC6908); }
void psp_at_000C692C() { psp_body_000C6908(0xC692C); }
void psp_at_000C6930() { psp_body_000C6908(0xC6930); }

void psp_body_000C6940(uint32_t entry) { free_entry(k_frees[0], entry); }
void psp_func_000C6940() { psp_body_000C6940(0xC6940); }
void psp_at_000C6960() { psp_body_000C6940(0xC6960); }
void psp_body_000C696C(uint32_t entry) { free_entry(k_frees[1], entry); }
void psp_func_000C696C() { psp_body_000C696C(0xC696C); }
void psp_at_000C698C() { psp_body_000C696C(0xC698C); }
void psp_body_000C6998(uint32_t entry) { free_entry(k_frees[2], entry); }
void psp_func_000C6998() { psp_body_000C6998(0xC6998); }
void psp_at_000C69B8() { psp_body_000C6998(0xC69B8); }

// ---- allocation core: a0 allocator k, a1 size ----------------------------------
// 0xC6B84 takes a0 = k and a1 = the size to ask the allocator for; 0xC6B94
// a0 = that size and t9 = the allocate function.

static void psp_body_000C6B10(uint32_t entry) {
    uint32_t pool = 0, rounded = 0, end = 0, mask = 0;
    switch (entry) {
    case 0xC6B10: break;
    case 0xC6B84: goto table;
    case 0xC6B94: goto call;
    case 0xC6B98:
    case 0xC6BA0: goto leave;
    default: psp_unresumable_entry(entry);
    }
    psp_frame_enter(kFrame, 0, 0, kRa);
    pool = psp_read32(GD_POOL_CURRENT + 4 * r[PSP_A0]);
    if (pool != 0) {
        mask = psp_read16(pool + POOL_MASK);
        rounded = (r[PSP_A1] + mask) & ~mask;
        end = psp_read32(pool + POOL_FREE) + rounded;
        if (end > psp_read32(pool + POOL_END)) {
            r[PSP_A1] = rounded;  // a full pool passes the rounded size on
        } else {
            r[PSP_V0] = psp_read32(pool + POOL_FREE);
            psp_write32(pool + POOL_FREE, end);
            psp_write16(pool + POOL_REFS, psp_read16(pool + POOL_REFS) + 1);
            goto leave;
        }
    }
table:
    r[PSP_T9] = psp_read32(GD_ALLOC_FN + 4 * r[PSP_A0]);
    r[PSP_A0] = r[PSP_A1];
call:
    psp_call_addr_at(r[PSP_T9], 0xC6B98);
    if (psp_cpu.unwind) return;
leave:
    psp_frame_leave(kFrame, 0, 0, kRa);
    psp_return();
}
void psp_func_000C6B10() { psp_body_000C6B10(0xC6B10); }
void psp_func_000C6B84() { psp_body_000C6B10(0xC6B84); }
void psp_at_000C6B94() { psp_body_000C6B10(0xC6B94); }
void psp_at_000C6B98() { psp_body_000C6B10(0xC6B98); }
void psp_at_000C6BA0() { psp_body_000C6B10(0xC6BA0); }

// ---- free core: a0 allocator k, a1 address ---------------------------------------
// The search keeps t0 = the pool it looks at, t1 = the one before it (0 at
// the head); a free call takes a0 = k and a1 = the address to hand over.

namespace {

// Calls the free function of allocator a0 with a1; returns to 0xC6C0C or
// 0xC6C58, both of which leave through the exit.
void call_free(uint32_t ret) {
    r[PSP_T9] = psp_read32(GD_FREE_FN + 4 * r[PSP_A0]);
    r[PSP_A0] = r[PSP_A1];
    psp_call_addr_at(r[PSP_T9], ret);
}

} // namespace

static void psp_body_000C6BA8(uint32_t entry) {
    if (entry == 0xC6BA8) {
        if (r[PSP_A1] == 0) {
            psp_func_000C6C28();
            return;
        }
        psp_frame_enter(kFrame, 0, 0, kRa);
        r[PSP_T0] = psp_read32(GD_POOL_LIST + 4 * r[PSP_A0]);
        r[PSP_T1] = 0;
        if (r[PSP_T0] != 0) {
            psp_func_000C6BE4();
            return;
        }
        call_free(0xC6C0C);
        if (psp_cpu.unwind) return;
    }
    psp_func_000C6C24();
}
void psp_func_000C6BA8() { psp_body_000C6BA8(0xC6BA8); }
void psp_at_000C6C0C() { psp_body_000C6BA8(0xC6C0C); }

static void psp_body_000C6BE4(uint32_t entry) {
    uint32_t pool = 0, refs = 0;
    switch (entry) {
    case 0xC6BE4: break;
    case 0xC6C00: goto advance;
    case 0xC6C30: goto found;
    case 0xC6C60: goto not_held;
    default: psp_unresumable_entry(entry);
    }
    for (;;) {
        pool = r[PSP_T0];
        if (pool <= r[PSP_A1] && r[PSP_A1] < psp_read32(pool + POOL_END)) goto found;
    advance:
        r[PSP_T1] = r[PSP_T0];
        r[PSP_T0] = psp_read32(r[PSP_T0] + POOL_NEXT);
        if (r[PSP_T0] == 0) goto not_held;
        psp_preempt_check();
    }
found:
    pool = r[PSP_T0];
    refs = (psp_read16(pool + POOL_REFS) - 1) & 0xFFFF;
    psp_write16(pool + POOL_REFS, refs);
    if (refs != 0) {
        psp_func_000C6C24();
        return;
    }
    psp_func_000C6C4C();
    return;
not_held:
    call_free(0xC6C0C);
    if (psp_cpu.unwind) return;
    psp_func_000C6C24();
}
void psp_func_000C6BE4() { psp_body_000C6BE4(0xC6BE4); }
void psp_at_000C6C00() { psp_body_000C6BE4(0xC6C00); }
void psp_at_000C6C30() { psp_body_000C6BE4(0xC6C30); }
void psp_at_000C6C60() { psp_body_000C6BE4(0xC6C60); }

// Unlinks the empty pool t0 (t1 the pool before it) and frees its block.
static void psp_body_000C6C4C(uint32_t entry) {
    if (entry == 0xC6C4C) {
        const uint32_t next = psp_read32(r[PSP_T0] + POOL_NEXT);
        if (r[PSP_T1] != 0) psp_write32(r[PSP_T1] + POOL_NEXT, next);
        else psp_write32(GD_POOL_LIST + 4 * r[PSP_A0], next);
        r[PSP_A1] = r[PSP_T0];
        call_free(0xC6C58);
        if (psp_cpu.unwind) return;
    }
    psp_func_000C6C24();
}
void psp_func_000C6C4C() { psp_body_000C6C4C(0xC6C4C); }
void psp_at_000C6C58() { psp_body_000C6C4C(0xC6C58); }

void psp_func_000C6C24() {
    psp_frame_leave(kFrame, 0, 0, kRa);
    psp_return();
}
void psp_func_000C6C28() { psp_return(); }

// ---- opening a pool: a0 allocator k, a1 size, a2 alignment -------------------------
// Frame of 32 bytes: s0-s3 at +0 to +12, ra at +16. s0 = k, s1 = the size
// (then the block size), s2 = the alignment, s3 = the mask.

namespace {
constexpr uint32_t kOpenFrame = 32, kOpenRa = 16;
}

static void psp_body_000C69C4(uint32_t entry) {
    uint32_t align = 0, block = 0, mask = 0;
    switch (entry) {
    case 0xC69C4: break;
    case 0xC69F0: goto closed;
    case 0xC6A18: goto default_mask;
    case 0xC6A20: goto allocate;
    case 0xC6A3C: goto allocated;
    case 0xC6A98: goto leave;
    default: psp_unresumable_entry(entry);
    }
    psp_frame_enter(kOpenFrame, 4, 0, kOpenRa);
    r[PSP_S0] = r[PSP_A0];
    r[PSP_S1] = r[PSP_A1];
    r[PSP_S2] = r[PSP_A2];
    psp_call_fn_at(psp_func_000C6AB8, 0xC69F0);
    if (psp_cpu.unwind) return;
closed:
    if (r[PSP_S1] == 0) {
        r[PSP_V0] = 0;
        goto leave;
    }
    align = r[PSP_S2];
    if (align >= 4 && (align & (align - 1)) == 0) {
        r[PSP_S3] = align - 1;
        goto allocate;
    }
default_mask:
    r[PSP_S3] = 3;
allocate:
    mask = r[PSP_S3];
    r[PSP_S1] = (r[PSP_S1] + 2 * mask + POOL_HEADER) & ~mask;
    r[PSP_A0] = r[PSP_S1];
    psp_call_addr_at(psp_read32(GD_ALLOC_FN + 4 * r[PSP_S0]), 0xC6A3C);
    if (psp_cpu.unwind) return;
allocated:
    block = r[PSP_V0];
    if (block != 0) {
        mask = r[PSP_S3];
        psp_write16(block + POOL_REFS, 1);
        psp_write32(block + POOL_NEXT, psp_read32(GD_POOL_LIST + 4 * r[PSP_S0]));
        psp_write32(block + POOL_END, block + r[PSP_S1]);
        psp_write32(block + POOL_FREE, (block + POOL_HEADER + mask) & ~mask);
        psp_write16(block + POOL_MASK, mask);
        psp_write32(GD_POOL_LIST + 4 * r[PSP_S0], block);
        psp_write32(GD_POOL_CURRENT + 4 * r[PSP_S0], block);
    }
leave:
    psp_frame_leave(kOpenFrame, 4, 0, kOpenRa);
    psp_return();
}
void psp_func_000C69C4() { psp_body_000C69C4(0xC69C4); }
void psp_at_000C69F0() { psp_body_000C69C4(0xC69F0); }
void psp_at_000C6A18() { psp_body_000C69C4(0xC6A18); }
void psp_at_000C6A20() { psp_body_000C69C4(0xC6A20); }
void psp_at_000C6A3C() { psp_body_000C69C4(0xC6A3C); }
void psp_at_000C6A98() { psp_body_000C69C4(0xC6A98); }

// ---- closing the current pool: a0 allocator k; v0 bytes used ----------------------
// Frame of 16 bytes: s0 at +0 (the bytes used), ra at +12.

static void psp_body_000C6AB8(uint32_t entry) {
    uint32_t pool = 0;
    switch (entry) {
    case 0xC6AB8: break;
    case 0xC6AF0: goto freed;
    case 0xC6AFC: goto leave;
    default: psp_unresumable_entry(entry);
    }
    psp_frame_enter(kFrame, 1, 0, kRa);
    pool = psp_read32(GD_POOL_CURRENT + 4 * r[PSP_A0]);
    if (pool == 0) {
        r[PSP_V0] = 0;
        goto leave;
    }
    r[PSP_S0] = psp_read32(pool + POOL_FREE) - pool;
    psp_write32(GD_POOL_CURRENT + 4 * r[PSP_A0], 0);
    r[PSP_A1] = pool;
    psp_call_fn_at(psp_func_000C6BA8, 0xC6AF0);
    if (psp_cpu.unwind) return;
freed:
    r[PSP_V0] = r[PSP_S0];
leave:
    psp_frame_leave(kFrame, 1, 0, kRa);
    psp_return();
}
void psp_func_000C6AB8() { psp_body_000C6AB8(0xC6AB8); }
void psp_at_000C6AF0() { psp_body_000C6AB8(0xC6AF0); }
void psp_at_000C6AFC() { psp_body_000C6AB8(0xC6AFC); }

// ---- default pair of allocator 2: nothing to allocate from ---------------------

void psp_func_000C6C68() {
    r[PSP_V0] = 0;
    psp_return();
}
void psp_func_000C6C70() { psp_return(); }
