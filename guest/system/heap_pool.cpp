// Arenas created and deleted while the game runs: pool-backed arenas (one
// firmware fixed-size pool block each) and sub-arenas (one block of a parent
// arena each). Deletion closes the gap, so arena indices stay dense and in
// creation order.
#include "guest/system/system.h"

namespace {

constexpr uint32_t kPoolName = 0xE5340;

uint32_t arena_record(uint32_t heap, uint32_t i) { return heap + HEAP_ARENAS + HEAP_ARENA_SIZE * i; }
uint32_t backing_record(uint32_t heap, uint32_t i) { return heap + HEAP_BACKING_SIZE * i; }

// Index of the first arena with this id, or count when none has it.
uint32_t scan_ids(uint32_t heap, uint32_t id) {
    const uint32_t count = psp_read32(heap + HEAP_COUNT);
    uint32_t i = 0;
    while (i < count && psp_read16(arena_record(heap, i) + 46) != id) {
        ++i;
        psp_preempt_check();
    }
    return i;
}

// Moves arenas i+1 .. count (and their backing records) down one slot; the
// records' class-table words stay where they are.
void compact_table(uint32_t heap, uint32_t i, uint32_t count) {
    for (uint32_t j = i; j < count; ++j) {
        const uint32_t to = arena_record(heap, j), from = arena_record(heap, j + 1);
        for (uint32_t off = 0; off <= 40; off += 4) psp_write32(to + off, psp_read32(from + off));
        psp_write16(to + 44, psp_read16(from + 44));
        psp_write16(to + 46, psp_read16(from + 46));
        psp_write32(to + 48, psp_read32(from + 48));
        const uint32_t bto = backing_record(heap, j), bfrom = backing_record(heap, j + 1);
        for (uint32_t off = 0; off < HEAP_BACKING_SIZE; off += 4) psp_write32(bto + off, psp_read32(bfrom + off));
        psp_preempt_check();
    }
}

} // namespace

// ---- heap_create_fpl_arena: frame 32, id at +0, size at +4, slot at +8, -----------
// s0 heap and s1 backing record at +16, ra at +28. 0x6D4 scans the ids,
// 0x6EC creates in slot count, 0x784 is the shared epilogue.

static void psp_body_000006AC(uint32_t entry) {
    uint32_t* const r = psp_cpu.gpr;
    uint32_t& heap = r[PSP_S0];
    uint32_t& backing = r[PSP_S1];
    switch (entry) {
    case 0x6AC:
        psp_frame_enter(32, 2, 16, 28);
        heap = r[PSP_A0];
        psp_write32(r[PSP_SP] + 0, r[PSP_A1] & 0xFFFF);
        psp_write32(r[PSP_SP] + 4, r[PSP_A2]);
        [[fallthrough]];
    case 0x6D4:
        if (scan_ids(heap, psp_read32(r[PSP_SP] + 0)) < psp_read32(heap + HEAP_COUNT)) goto done;
        [[fallthrough]];
    case 0x6EC: {
        const uint32_t slot = psp_read32(heap + HEAP_COUNT);
        if (slot >= HEAP_MAX_ARENAS) {
            heap_refuse(HEAP_REFUSE_TABLE_FULL, psp_read32(r[PSP_SP] + 0), HEAP_MAX_ARENAS);
            goto done;
        }
        psp_write32(r[PSP_SP] + 8, slot);
        backing = backing_record(heap, slot);
        psp_write32(backing + 8, 8);
        psp_write32(backing + 12, 64);
        r[PSP_A0] = kPoolName;
        r[PSP_A1] = 2;
        r[PSP_A2] = 0;
        r[PSP_A3] = psp_read32(r[PSP_SP] + 4);
        r[PSP_T0] = 1;
        r[PSP_T1] = backing + 8;
        psp_call_fn_at(psp_import_sceKernelCreateFpl, 0x740);
        if (psp_cpu.unwind) return;
    }
        [[fallthrough]];
    case 0x740:
        psp_write32(backing + 16, r[PSP_V0]);
        r[PSP_A0] = r[PSP_V0];
        r[PSP_A1] = backing;
        r[PSP_A2] = 0;
        psp_call_fn_at(psp_import_sceKernelAllocateFpl, 0x758);
        if (psp_cpu.unwind) return;
        [[fallthrough]];
    case 0x758:
        // Without a pool block the word still holds whatever the slot had;
        // an arena over that would write into someone else's memory.
        if (r[PSP_V0] != 0) {
            heap_refuse(HEAP_REFUSE_POOL, psp_read32(r[PSP_SP] + 0), r[PSP_V0]);
            psp_write32(backing + 0, 0);
        }
        r[PSP_A0] = arena_record(heap, psp_read32(r[PSP_SP] + 8));
        r[PSP_A1] = 0xFFFF;
        r[PSP_A2] = psp_read32(r[PSP_SP] + 0);
        r[PSP_A3] = psp_read32(backing + 0);
        r[PSP_T0] = psp_read32(r[PSP_SP] + 4);
        psp_call_fn_at(psp_func_000000A0, 0x774);
        if (psp_cpu.unwind) return;
        [[fallthrough]];
    case 0x774:
        psp_write32(heap + HEAP_COUNT, psp_read32(heap + HEAP_COUNT) + 1);
        [[fallthrough]];
    case 0x784: goto done;
    default: psp_unresumable_entry(entry);
    }
done:
    psp_frame_leave(32, 2, 16, 28);
    psp_return();
}

void psp_func_000006AC() { psp_body_000006AC(0x6AC); }
void psp_func_000006D4() { psp_body_000006AC(0x6D4); }
void psp_at_000006EC() { psp_body_000006AC(0x6EC); }
void psp_at_00000740() { psp_body_000006AC(0x740); }
void psp_at_00000758() { psp_body_000006AC(0x758); }
void psp_at_00000774() { psp_body_000006AC(0x774); }
void psp_func_00000784() { psp_body_000006AC(0x784); }

// ---- heap_delete_fpl_arena: frame 32, s0-s4 at +0, ra at +28 ---------------------
// s0 heap, s1 id, s2 index, s3 arena record, s4 backing record. 0x980 scans
// the ids, 0x99C releases slot s2, 0xA00 compacts from it, 0xAD4 is the
// shared epilogue.

static void psp_body_00000948(uint32_t entry) {
    uint32_t* const r = psp_cpu.gpr;
    uint32_t& heap = r[PSP_S0];
    uint32_t& i = r[PSP_S2];
    uint32_t& backing = r[PSP_S4];
    switch (entry) {
    case 0x948:
        psp_frame_enter_top(32, 5);
        heap = r[PSP_A0];
        r[PSP_S1] = r[PSP_A1] & 0xFFFF;
        [[fallthrough]];
    case 0x980:
        i = scan_ids(heap, r[PSP_S1]);
        if (i >= psp_read32(heap + HEAP_COUNT)) goto done;
        [[fallthrough]];
    case 0x99C:
        r[PSP_S3] = arena_record(heap, i);
        backing = backing_record(heap, i);
        r[PSP_A0] = r[PSP_S3];
        psp_call_fn_at(psp_func_00000000, 0x9BC);
        if (psp_cpu.unwind) return;
        [[fallthrough]];
    case 0x9BC:
        r[PSP_A0] = psp_read32(backing + 16);
        r[PSP_A1] = psp_read32(backing + 0);
        psp_call_fn_at(psp_import_sceKernelFreeFpl, 0x9DC);
        if (psp_cpu.unwind) return;
        [[fallthrough]];
    case 0x9DC:
        r[PSP_A0] = psp_read32(backing + 16);
        psp_call_fn_at(psp_import_sceKernelDeleteFpl, 0x9E4);
        if (psp_cpu.unwind) return;
        [[fallthrough]];
    case 0x9E4: {
        const uint32_t count = psp_read32(heap + HEAP_COUNT) - 1;
        psp_write32(heap + HEAP_COUNT, count);
        if (!(i < count)) goto done;
    }
        [[fallthrough]];
    case 0xA00:
        compact_table(heap, i, psp_read32(heap + HEAP_COUNT));
        [[fallthrough]];
    case 0xAD4: goto done;
    default: psp_unresumable_entry(entry);
    }
done:
    psp_frame_leave_top(32, 5);
    psp_return();
}

void psp_func_00000948() { psp_body_00000948(0x948); }
void psp_func_00000980() { psp_body_00000948(0x980); }
void psp_func_0000099C() { psp_body_00000948(0x99C); }
void psp_at_000009BC() { psp_body_00000948(0x9BC); }
void psp_at_000009DC() { psp_body_00000948(0x9DC); }
void psp_at_000009E4() { psp_body_00000948(0x9E4); }
void psp_func_00000A00() { psp_body_00000948(0xA00); }
void psp_func_00000AD4() { psp_body_00000948(0xAD4); }

// ---- heap_create_sub_arena: frame 32, heap +0, parent +4, id +8, size +12, -------
// slot +16, ra at +28. 0xB94 scans the ids, 0xBAC creates in slot count,
// 0xC24 is the shared epilogue.

static void psp_body_00000B6C(uint32_t entry) {
    uint32_t* const r = psp_cpu.gpr;
    const auto frame = [](uint32_t off) { return psp_read32(psp_cpu.gpr[PSP_SP] + off); };
    switch (entry) {
    case 0xB6C:
        psp_frame_enter_top(32, 0);
        psp_write32(r[PSP_SP] + 0, r[PSP_A0]);
        psp_write32(r[PSP_SP] + 4, r[PSP_A1]);
        psp_write32(r[PSP_SP] + 8, r[PSP_A2]);
        psp_write32(r[PSP_SP] + 12, r[PSP_A3]);
        [[fallthrough]];
    case 0xB94:
        if (scan_ids(frame(0), frame(8) & 0xFFFF) < psp_read32(frame(0) + HEAP_COUNT)) goto done;
        [[fallthrough]];
    case 0xBAC: {
        const uint32_t slot = psp_read32(frame(0) + HEAP_COUNT);
        if (slot >= HEAP_MAX_ARENAS) {
            heap_refuse(HEAP_REFUSE_TABLE_FULL, frame(8) & 0xFFFF, HEAP_MAX_ARENAS);
            goto done;
        }
        psp_write32(r[PSP_SP] + 16, slot);
        r[PSP_A1] = frame(12);
        r[PSP_A2] = 4;
        r[PSP_A3] = frame(4) & 0xFFFF;
        psp_call_fn_at(psp_func_00000B14, 0xBDC);
        if (psp_cpu.unwind) return;
    }
        [[fallthrough]];
    case 0xBDC: {
        const uint32_t heap = frame(0), slot = frame(16);
        psp_write32(backing_record(heap, slot) + 0, r[PSP_V0]);
        r[PSP_A0] = arena_record(heap, slot);
        r[PSP_A1] = frame(4);
        r[PSP_A2] = frame(8);
        r[PSP_A3] = r[PSP_V0];
        r[PSP_T0] = frame(12);
        psp_call_fn_at(psp_func_000000A0, 0xC14);
        if (psp_cpu.unwind) return;
    }
        [[fallthrough]];
    case 0xC14:
        psp_write32(frame(0) + HEAP_COUNT, psp_read32(frame(0) + HEAP_COUNT) + 1);
        [[fallthrough]];
    case 0xC24: goto done;
    default: psp_unresumable_entry(entry);
    }
done:
    psp_frame_leave_top(32, 0);
    psp_return();
}

void psp_func_00000B6C() { psp_body_00000B6C(0xB6C); }
void psp_func_00000B94() { psp_body_00000B6C(0xB94); }
void psp_at_00000BAC() { psp_body_00000B6C(0xBAC); }
void psp_at_00000BDC() { psp_body_00000B6C(0xBDC); }
void psp_at_00000C14() { psp_body_00000B6C(0xC14); }
void psp_func_00000C24() { psp_body_00000B6C(0xC24); }

// ---- heap_delete_sub_arenas: frame 32, s0-s5 at +0, ra at +28 ---------------------
// s0 heap, s1 parent id, s2 parent record, s3 index, s4 arena record, s5
// backing record. 0xE5C finds the parent, 0xE78 starts and 0xEA4 runs the
// child scan, 0xF08 compacts, 0xFE0 steps past a slot, 0xFE8 / 0xFEC loop
// back to examine slot s3, 0xFFC is the shared epilogue.

static void psp_body_00000E20(uint32_t entry) {
    uint32_t* const r = psp_cpu.gpr;
    uint32_t& heap = r[PSP_S0];
    uint32_t& parent_id = r[PSP_S1];
    uint32_t& i = r[PSP_S3];
    uint32_t& arena = r[PSP_S4];
    switch (entry) {
    case 0xE20:
        psp_frame_enter_top(32, 6);
        heap = r[PSP_A0];
        parent_id = r[PSP_A1] & 0xFFFF;
        [[fallthrough]];
    case 0xE5C: {
        const uint32_t p = scan_ids(heap, parent_id);
        if (p >= psp_read32(heap + HEAP_COUNT)) goto done;
        r[PSP_S2] = arena_record(heap, p);
    }
        [[fallthrough]];
    case 0xE78:
        i = 0;
        break;
    case 0xEA4: break;
    case 0xEBC: goto freed;
    case 0xEC4: goto cleared;
    case 0xF08: goto compact;
    case 0xFE0: goto step;
    case 0xFE8:
    case 0xFEC: goto again;
    case 0xFFC: goto done;
    default: psp_unresumable_entry(entry);
    }
    for (;;) {
        if (i >= psp_read32(heap + HEAP_COUNT)) goto done;
        arena = arena_record(heap, i);
        if (psp_read16(arena + 44) != parent_id) goto step;
        r[PSP_S5] = backing_record(heap, i);
        r[PSP_A0] = r[PSP_S2];
        r[PSP_A1] = psp_read32(r[PSP_S5] + 0);
        psp_call_fn_at(psp_func_00000324, 0xEBC);
        if (psp_cpu.unwind) return;
    freed:
        r[PSP_A0] = arena;
        psp_call_fn_at(psp_func_00000000, 0xEC4);
        if (psp_cpu.unwind) return;
    cleared: {
        const uint32_t count = psp_read32(heap + HEAP_COUNT) - 1;
        psp_write32(heap + HEAP_COUNT, count);
        if (!(i < count)) goto done;
    }
    compact:
        compact_table(heap, i, psp_read32(heap + HEAP_COUNT));
        goto again;
    step:
        i = i + 1;
    again:
        psp_preempt_check();
    }
done:
    psp_frame_leave_top(32, 6);
    psp_return();
}

void psp_func_00000E20() { psp_body_00000E20(0xE20); }
void psp_func_00000E5C() { psp_body_00000E20(0xE5C); }
void psp_func_00000E78() { psp_body_00000E20(0xE78); }
void psp_func_00000EA4() { psp_body_00000E20(0xEA4); }
void psp_at_00000EBC() { psp_body_00000E20(0xEBC); }
void psp_at_00000EC4() { psp_body_00000E20(0xEC4); }
void psp_func_00000F08() { psp_body_00000E20(0xF08); }
void psp_func_00000FE0() { psp_body_00000E20(0xFE0); }
void psp_func_00000FE8() { psp_body_00000E20(0xFE8); }
void psp_func_00000FEC() { psp_body_00000E20(0xFEC); }
void psp_func_00000FFC() { psp_body_00000E20(0xFFC); }
