// Heap arena: one range of guest memory carved into 16-byte-aligned blocks,
// next-fit over an address-ordered circular free list that ends in a
// permanent size-0 sentinel. Blocks are cut from the high end of a free
// block so a split never relinks the list.
//
// Record (56 bytes): +0 first block, +4 end sentinel, +8 rover, +12/+16
// tracked head/tail, +20 generation, +24 base, +28 size, +32 capacity,
// +36 bytes in use, +40 blocks in use, +44 u16 parent id, +46 u16 id,
// +48 reserved, +52 class table. Block header: +0 next free, +4 size.
#include "guest/system/system.h"
#include "guest/register.h"

namespace {

constexpr uint32_t kArenaClass = 0xF6B48;

// Refusal log: one line per kind, then only counted.
const char* const k_refusal_text[HEAP_REFUSE_KINDS] = {
    "system: heap: request of 0x%08X bytes in arena 0x%08X wraps; refused\n",
    "system: heap: no free block for 0x%08X bytes in arena 0x%08X\n",
    "system: heap: operation 0x%08X on arena record 0x%08X that holds no arena; refused\n",
    "system: heap: list walk at 0x%08X in arena 0x%08X does not end; stopped\n",
    "system: heap: enter of arena 0x%08X past depth %u; refused\n",
    "system: heap: leave at depth 0 (heap 0x%08X, %u); refused\n",
    "system: heap: arena 0x%08X past the table's %u arenas; refused\n",
    "system: heap: no pool block for arena 0x%08X (0x%08X); arena left empty\n",
};
uint32_t g_refusals[HEAP_REFUSE_KINDS];
const GuestHostState k_host_state([] { for (uint32_t& n : g_refusals) n = 0; });

// Most free blocks a walk can meet: every free block but the sentinel spans
// at least 16 bytes of the capacity.
uint32_t walk_bound(uint32_t arena) { return (psp_read32(arena + 32) >> 4) + 2; }

} // namespace

void heap_refuse(HeapRefusal kind, uint32_t a, uint32_t b) {
    if (g_refusals[kind]++ == 0) psp_log(k_refusal_text[kind], a, b);
}

uint32_t heap_refusals(HeapRefusal kind) { return g_refusals[kind]; }

// ---- arena_clear ------------------------------------------------------------

static void psp_body_00000000(uint32_t entry) {
    const uint32_t a0 = psp_cpu.gpr[PSP_A0];
    if (entry == 0x00) {
        for (uint32_t off = 0; off < 16; off += 4) psp_write32(a0 + off, 0);
    }
    // 0x10: second half
    for (uint32_t off = 16; off <= 40; off += 4) psp_write32(a0 + off, 0);
    psp_write16(a0 + 46, 0xFFFF);
    psp_return();
}

void psp_func_00000000() { psp_body_00000000(0x00); }
void psp_func_00000010() { psp_body_00000000(0x10); }

// ---- constructor: frame 16, s0 = record at +0, ra at +12 ----------------------

static void psp_body_00000038(uint32_t entry) {
    uint32_t* const r = psp_cpu.gpr;
    if (entry == 0x38) {
        psp_frame_enter_top(16, 1);
        r[PSP_S0] = r[PSP_A0];
        psp_write32(r[PSP_A0] + 52, kArenaClass);
        psp_call_fn_at(psp_func_00000000, 0x58);
        if (psp_cpu.unwind) return;
    }
    // 0x58
    r[PSP_V0] = r[PSP_S0];
    psp_frame_leave_top(16, 1);
    psp_return();
}

void psp_func_00000038() { psp_body_00000038(0x38); }
void psp_at_00000058() { psp_body_00000038(0x58); }

// ---- deleting destructor: frame 16, ra at +12 --------------------------------

static void psp_body_00000064(uint32_t entry) {
    uint32_t* const r = psp_cpu.gpr;
    if (entry == 0x64) {
        if (r[PSP_A0] == 0) {
            psp_return();
            return;
        }
        psp_frame_enter_top(16, 0);
        psp_write32(r[PSP_A0] + 52, kArenaClass);
        if (r[PSP_A1] & 1) {
            r[PSP_A1] = r[PSP_A0];
            r[PSP_A0] = HEAP_OBJECT;
            psp_call_fn_at(psp_func_00000534, 0x94);
            if (psp_cpu.unwind) return;
        }
    }
    // 0x94
    psp_frame_leave_top(16, 0);
    psp_return();
}

void psp_func_00000064() { psp_body_00000064(0x64); }
void psp_at_00000094() { psp_body_00000064(0x94); }

// ---- arena_init: frame 16, s0 = record at +0, ra at +12 -----------------------
// 0xF8 clears (a0 = record), 0x108 is its return, 0x110 returns 0;
// 0x120 lays out the blocks from s0, a3 = base, t0 = size.

static void psp_body_000000A0(uint32_t entry) {
    uint32_t* const r = psp_cpu.gpr;
    switch (entry) {
    case 0xA0:
        psp_frame_enter_top(16, 1);
        r[PSP_S0] = r[PSP_A0];
        if (r[PSP_A3] == 0 || r[PSP_T0] == 0) goto clear_path;
        psp_write16(r[PSP_A0] + 46, r[PSP_A2] & 0xFFFF);
        psp_write16(r[PSP_A0] + 44, r[PSP_A1] & 0xFFFF);
        goto second_half;
    case 0xF8: goto clear_path;
    case 0x108: goto cleared;
    case 0x110: goto fail;
    case 0x120: goto second_half;
    default: psp_unresumable_entry(entry);
    }
clear_path:
    r[PSP_A0] = r[PSP_S0];
    psp_call_fn_at(psp_func_00000000, 0x108);
    if (psp_cpu.unwind) return;
cleared:
fail:
    r[PSP_V0] = 0;
    psp_frame_leave_top(16, 1);
    psp_return();
    return;
second_half: {
    const uint32_t arena = r[PSP_S0], base = r[PSP_A3], size = r[PSP_T0];
    const uint32_t first = (base + 15) & ~15u;
    const uint32_t sentinel = ((base + size) & ~15u) - 16;
    if (sentinel < first + 16) goto clear_path;
    psp_write32(first + 0, sentinel);
    psp_write32(first + 4, sentinel - first);
    psp_write32(sentinel + 0, first);
    psp_write32(sentinel + 4, 0);
    psp_write32(arena + 0, first);
    psp_write32(arena + 4, sentinel);
    psp_write32(arena + 8, sentinel);
    psp_write32(arena + 12, 0);
    psp_write32(arena + 16, 0);
    psp_write32(arena + 20, 0);
    psp_write32(arena + 24, base);
    psp_write32(arena + 28, size);
    psp_write32(arena + 32, sentinel - first);
    psp_write32(arena + 36, 0);
    psp_write32(arena + 40, 0);
    r[PSP_V0] = 1;
    psp_frame_leave_top(16, 1);
    psp_return();
}
}

void psp_func_000000A0() { psp_body_000000A0(0xA0); }
void psp_at_000000F8() { psp_body_000000A0(0xF8); }
void psp_at_00000108() { psp_body_000000A0(0x108); }
void psp_at_00000110() { psp_body_000000A0(0x110); }
void psp_func_00000120() { psp_body_000000A0(0x120); }

// ---- arena_alloc (leaf) ---------------------------------------------------------
// a0 arena, a2 alignment, t0 need, t1 mask, t2 prev, t3 cur, t4 user, t5 hdr.
// 0x260 / 0x268 set the mask (15 / alignment - 1) and start the search.

static void psp_body_00000234(uint32_t entry) {
    uint32_t* const r = psp_cpu.gpr;
    uint32_t& need = r[PSP_T0];
    uint32_t& mask = r[PSP_T1];
    uint32_t& prev = r[PSP_T2];
    uint32_t& cur = r[PSP_T3];
    uint32_t& user = r[PSP_T4];
    uint32_t& hdr = r[PSP_T5];
    const uint32_t bound = walk_bound(r[PSP_A0]);
    uint32_t steps = 0;
    switch (entry) {
    case 0x234: {
        const uint32_t size = r[PSP_A1], align = r[PSP_A2];
        if (size > 0xFFFFFFE0u) {
            heap_refuse(HEAP_REFUSE_SIZE_WRAPS, size, r[PSP_A0]);
            r[PSP_V0] = 0;
            psp_return();
            return;
        }
        need = ((size + 15) & ~15u) + 16;
        if (align < 16 || (align & (align - 1)) != 0) goto mask_small;
        goto mask_align;
    }
    case 0x260: goto mask_small;
    case 0x268: goto mask_align;
    case 0x274: goto search;
    case 0x2AC: goto take_whole;
    case 0x2CC: goto split;
    case 0x2E4: goto tail;
    case 0x2FC: goto advance;
    case 0x300: goto advance_cur;
    default: psp_unresumable_entry(entry);
    }
mask_small:
    mask = 15;
    goto start;
mask_align:
    mask = r[PSP_A2] - 1;
start:
    if (r[PSP_A0] == 0 || psp_read32(r[PSP_A0] + 8) == 0) {
        heap_refuse(HEAP_REFUSE_NO_ARENA, 0x234, r[PSP_A0]);
        r[PSP_V0] = 0;
        psp_return();
        return;
    }
    prev = psp_read32(r[PSP_A0] + 8);
    cur = psp_read32(prev);
search:
    for (;;) {
        if (psp_read32(cur + 4) < need) goto advance;
        user = (cur + psp_read32(cur + 4) - need + 16) & ~mask;
        hdr = user - 16;
        if (hdr == cur) goto take_whole;
        // A user below 16 wrapped the header round to the top of memory.
        if (hdr < cur + 16 || user < 16) goto advance;
        goto split;
    advance:
        // The rover's own block is examined last: past it the walk has gone
        // round the whole list.
        if (cur == psp_read32(r[PSP_A0] + 8)) {
            heap_refuse(HEAP_REFUSE_NO_FIT, need, r[PSP_A0]);
            r[PSP_V0] = 0;
            psp_return();
            return;
        }
        if (++steps > bound) {
            heap_refuse(HEAP_REFUSE_BAD_LIST, cur, r[PSP_A0]);
            r[PSP_V0] = 0;
            psp_return();
            return;
        }
        prev = cur;
    advance_cur:
        cur = psp_read32(cur);
        psp_preempt_check();
    }
take_whole:
    psp_write32(prev, psp_read32(cur));
    goto tail;
split: {
    const uint32_t remainder = hdr - cur;
    psp_write32(hdr + 4, psp_read32(cur + 4) - remainder);
    psp_write32(cur + 4, remainder);
}
tail: {
    const uint32_t arena = r[PSP_A0];
    psp_write32(arena + 8, prev);
    psp_write32(arena + 40, psp_read32(arena + 40) + 1);
    psp_write32(arena + 36, psp_read32(arena + 36) + psp_read32(hdr + 4));
    r[PSP_V0] = user;
    psp_return();
}
}

void psp_func_00000234() { psp_body_00000234(0x234); }
void psp_at_00000260() { psp_body_00000234(0x260); }
void psp_at_00000268() { psp_body_00000234(0x268); }
void psp_func_00000274() { psp_body_00000234(0x274); }
void psp_at_000002AC() { psp_body_00000234(0x2AC); }
void psp_at_000002CC() { psp_body_00000234(0x2CC); }
void psp_at_000002E4() { psp_body_00000234(0x2E4); }
void psp_at_000002FC() { psp_body_00000234(0x2FC); }
void psp_at_00000300() { psp_body_00000234(0x300); }

// ---- arena_alloc_call: frame 16, ra at +12 ------------------------------------

static void psp_body_00000308(uint32_t entry) {
    if (entry == 0x308) {
        psp_frame_enter_top(16, 0);
        psp_call_fn_at(psp_func_00000234, 0x318);
        if (psp_cpu.unwind) return;
    }
    // 0x318
    psp_frame_leave_top(16, 0);
    psp_return();
}

void psp_func_00000308() { psp_body_00000308(0x308); }
void psp_at_00000318() { psp_body_00000308(0x318); }

// ---- arena_free (leaf) ----------------------------------------------------------
// a0 arena, t0 blk, t1 prev, t2 cur. 0x34C is the search head (prev < cur
// tested there, the ordinary step's blk < cur at 0x378), 0x388 / 0x38C the
// wrap tests, 0x394 the step, 0x398 the insertion, 0x3E4 the unmerged link
// to cur, 0x3E8 the merge with prev, 0x3F0 the unmerged link from prev.

static void psp_body_00000324(uint32_t entry) {
    uint32_t* const r = psp_cpu.gpr;
    uint32_t& blk = r[PSP_T0];
    uint32_t& prev = r[PSP_T1];
    uint32_t& cur = r[PSP_T2];
    const uint32_t bound = walk_bound(r[PSP_A0]);
    uint32_t steps = 0;
    switch (entry) {
    case 0x324:
        if (r[PSP_A1] == 0) goto done;
        if (r[PSP_A0] == 0) {
            heap_refuse(HEAP_REFUSE_NO_ARENA, 0x324, 0);
            goto done;
        }
        if (psp_read32(r[PSP_A0] + 8) == 0) goto done;
        blk = r[PSP_A1] - 16;
        prev = psp_read32(r[PSP_A0] + 8);
        cur = psp_read32(prev);
        goto search;
    case 0x34C: goto search;
    case 0x378: goto ordinary_upper;
    case 0x388: goto wrap;
    case 0x38C: goto wrap_upper;
    case 0x394: goto step;
    case 0x398: goto insert;
    case 0x3E4: goto link_cur;
    case 0x3E8: goto merge_prev;
    case 0x3F0: goto link_prev;
    default: psp_unresumable_entry(entry);
    }
search:
    for (;;) {
        if (!(prev < cur)) goto wrap;
        if (!(prev < blk)) goto step;
    ordinary_upper:
        if (blk < cur) goto insert;
        goto step;
    wrap:
        if (blk < cur) goto insert;
    wrap_upper:
        if (blk > prev) goto insert;
    step:
        // A block that is already free (or none of this arena's) finds no
        // gap; the walk would go on for ever.
        if (++steps > bound) {
            heap_refuse(HEAP_REFUSE_BAD_LIST, blk + 16, r[PSP_A0]);
            goto done;
        }
        prev = cur;
        cur = psp_read32(cur);
        psp_preempt_check();
    }
insert: {
    const uint32_t arena = r[PSP_A0];
    const uint32_t size = psp_read32(blk + 4);
    psp_write32(arena + 8, prev);
    psp_write32(arena + 40, psp_read32(arena + 40) - 1);
    psp_write32(arena + 36, psp_read32(arena + 36) - size);
    if (blk + size == cur && psp_read32(cur + 4) != 0) {
        psp_write32(blk + 4, size + psp_read32(cur + 4));
        psp_write32(blk, psp_read32(cur));
        goto merge_prev;
    }
}
link_cur:
    psp_write32(blk, cur);
merge_prev: {
    const uint32_t prev_size = psp_read32(prev + 4);
    if (prev + prev_size == blk) {
        psp_write32(prev + 4, prev_size + psp_read32(blk + 4));
        psp_write32(prev, psp_read32(blk));
        goto done;
    }
}
link_prev:
    psp_write32(prev, blk);
done:
    psp_return();
}

void psp_func_00000324() { psp_body_00000324(0x324); }
void psp_func_0000034C() { psp_body_00000324(0x34C); }
void psp_at_00000378() { psp_body_00000324(0x378); }
void psp_at_00000388() { psp_body_00000324(0x388); }
void psp_at_0000038C() { psp_body_00000324(0x38C); }
void psp_at_00000394() { psp_body_00000324(0x394); }
void psp_at_00000398() { psp_body_00000324(0x398); }
void psp_at_000003E4() { psp_body_00000324(0x3E4); }
void psp_at_000003E8() { psp_body_00000324(0x3E8); }
void psp_at_000003F0() { psp_body_00000324(0x3F0); }

// ---- the empty routine and the record accessors --------------------------------

void psp_func_00000410() { psp_return(); }

void psp_func_000004C8() {
    psp_cpu.gpr[PSP_V0] = psp_read32(psp_cpu.gpr[PSP_A0] + 24);
    psp_return();
}

void psp_func_000004D0() {
    psp_cpu.gpr[PSP_V0] = psp_read32(psp_cpu.gpr[PSP_A0] + 28);
    psp_return();
}

void psp_func_000004E0() {
    const uint32_t a0 = psp_cpu.gpr[PSP_A0];
    psp_cpu.gpr[PSP_V0] = psp_read32(a0 + 32) - psp_read32(a0 + 36);
    psp_return();
}

void psp_func_000004F0() {
    psp_cpu.gpr[PSP_V0] = psp_read32(psp_cpu.gpr[PSP_A0] + 36);
    psp_return();
}

// ---- arena_walk_free_list (leaf): t0 first, t1 prev, t2 next -------------------
// 0x50C tests for the way back to the first block, 0x524 steps, 0x52C returns.

static void psp_body_00000500(uint32_t entry) {
    uint32_t* const r = psp_cpu.gpr;
    uint32_t& first = r[PSP_T0];
    uint32_t& prev = r[PSP_T1];
    uint32_t& next = r[PSP_T2];
    const uint32_t bound = walk_bound(r[PSP_A0]);
    uint32_t steps = 0;
    switch (entry) {
    case 0x500:
        first = psp_read32(r[PSP_A0]);
        prev = first;
        next = psp_read32(first);
        break;
    case 0x50C: break;
    case 0x524: goto step;
    case 0x52C: goto done;
    default: psp_unresumable_entry(entry);
    }
    for (;;) {
        if (next < prev && next == first) goto done;
    step:
        if (++steps > bound) {
            heap_refuse(HEAP_REFUSE_BAD_LIST, next, r[PSP_A0]);
            goto done;
        }
        prev = next;
        next = psp_read32(next);
        psp_preempt_check();
    }
done:
    psp_return();
}

void psp_func_00000500() { psp_body_00000500(0x500); }
void psp_func_0000050C() { psp_body_00000500(0x50C); }
void psp_at_00000524() { psp_body_00000500(0x524); }
void psp_at_0000052C() { psp_body_00000500(0x52C); }
