// Frame-temporary blocks: an arena's tracked-block list (head +12, tail +16,
// linked through header +8, tagged at header +12 with the generation +20),
// released once per frame by heap_check when the tag has grown old enough.
#include "guest/system/system.h"

// ---- arena_track_block (leaf): t0 hdr, t1 head, t2 tail ---------------------------
// 0x43C links from the old tail, 0x444 stores the new tail, 0x448 returns.

static void psp_body_00000418(uint32_t entry) {
    uint32_t* const r = psp_cpu.gpr;
    uint32_t& hdr = r[PSP_T0];
    uint32_t& tail = r[PSP_T2];
    const uint32_t arena = r[PSP_A0];
    switch (entry) {
    case 0x418:
        if (r[PSP_A1] == 0) goto done;
        if (arena == 0) {
            heap_refuse(HEAP_REFUSE_NO_ARENA, 0x418, 0);
            goto done;
        }
        hdr = r[PSP_A1] - 16;
        psp_write32(hdr + 8, 0);
        psp_write32(hdr + 12, psp_read32(arena + 20));
        r[PSP_T1] = psp_read32(arena + 12);
        tail = psp_read32(arena + 16);
        if (r[PSP_T1] == 0) psp_write32(arena + 12, hdr);
        [[fallthrough]];
    case 0x43C:
        if (tail != 0) psp_write32(tail + 8, hdr);
        [[fallthrough]];
    case 0x444:
        psp_write32(arena + 16, hdr);
        [[fallthrough]];
    case 0x448:
    default: break;
    }
done:
    psp_return();
}

void psp_func_00000418() { psp_body_00000418(0x418); }
void psp_at_0000043C() { psp_body_00000418(0x43C); }
void psp_at_00000444() { psp_body_00000418(0x444); }
void psp_at_00000448() { psp_body_00000418(0x448); }

// ---- arena_release_aged: frame 32, s0-s3 at +0, ra at +28 ----------------------
// s0 arena, s1 limit, s2 blocks freed, s3 the block examined (0x478) or,
// across the free (0x498), the one after it.

static void psp_body_00000450(uint32_t entry) {
    uint32_t* const r = psp_cpu.gpr;
    uint32_t& arena = r[PSP_S0];
    uint32_t& limit = r[PSP_S1];
    uint32_t& freed = r[PSP_S2];
    uint32_t& blk = r[PSP_S3];
    uint32_t steps = 0;
    switch (entry) {
    case 0x450: {
        if (r[PSP_A0] == 0) {
            heap_refuse(HEAP_REFUSE_NO_ARENA, 0x450, 0);
            r[PSP_V0] = 0;
            psp_return();
            return;
        }
        psp_frame_enter_top(32, 4);
        arena = r[PSP_A0];
        const uint32_t g = psp_read32(arena + 20);
        psp_write32(arena + 20, g + 1);
        limit = g - r[PSP_A1];
        freed = 0;
        blk = psp_read32(arena + 12);
        break;
    }
    case 0x478: break;
    case 0x498: goto returned;
    case 0x4A4: goto emptied;
    case 0x4B8: goto stop;
    default: psp_unresumable_entry(entry);
    }
    for (;;) {
        if (blk == 0) goto emptied;
        if ((int32_t)(psp_read32(blk + 12) - limit) > 0) goto stop;
        // Each tracked block is a distinct block of at least 16 bytes, so a
        // longer chain has a loop in it.
        if (++steps > (psp_read32(arena + 32) >> 4) + 1) {
            heap_refuse(HEAP_REFUSE_BAD_LIST, blk, arena);
            goto emptied;
        }
        r[PSP_A0] = arena;
        r[PSP_A1] = blk + 16;
        blk = psp_read32(blk + 8);
        psp_call_fn_at(psp_func_00000324, 0x498);
        if (psp_cpu.unwind) return;
    returned:
        freed = freed + 1;
        psp_preempt_check();
    }
emptied:
    psp_write32(arena + 16, 0);
    psp_write32(arena + 12, 0);
    r[PSP_V0] = freed;
    psp_frame_leave_top(32, 4);
    psp_return();
    return;
stop:
    psp_write32(arena + 12, blk);
    r[PSP_V0] = freed;
    psp_frame_leave_top(32, 4);
    psp_return();
}

void psp_func_00000450() { psp_body_00000450(0x450); }
void psp_func_00000478() { psp_body_00000450(0x478); }
void psp_at_00000498() { psp_body_00000450(0x498); }
void psp_at_000004A4() { psp_body_00000450(0x4A4); }
void psp_at_000004B8() { psp_body_00000450(0x4B8); }

// ---- heap_check: frame 32, s0-s3 at +0, ra at +28 --------------------------------
// s0 heap, s1 age, s2 index, s3 the arena record; 0x1054 is the loop head.

static void psp_body_00001020(uint32_t entry) {
    uint32_t* const r = psp_cpu.gpr;
    uint32_t& heap = r[PSP_S0];
    uint32_t& age = r[PSP_S1];
    uint32_t& i = r[PSP_S2];
    uint32_t& arena = r[PSP_S3];
    switch (entry) {
    case 0x1020:
        psp_frame_enter_top(32, 4);
        heap = r[PSP_A0];
        age = r[PSP_A1];
        i = 0;
        break;
    case 0x1054: break;
    case 0x105C: goto base_returned;
    case 0x106C: goto next_arena;
    case 0x1080: goto done;
    default: psp_unresumable_entry(entry);
    }
    for (;;) {
        if (i >= psp_read32(heap + HEAP_COUNT)) goto done;
        arena = heap + HEAP_ARENAS + HEAP_ARENA_SIZE * i;
        r[PSP_A0] = arena;
        psp_call_fn_at(psp_func_000004C8, 0x105C);
        if (psp_cpu.unwind) return;
    base_returned:
        if (r[PSP_V0] != 0) {
            r[PSP_A0] = arena;
            r[PSP_A1] = age;
            psp_call_fn_at(psp_func_00000450, 0x106C);
            if (psp_cpu.unwind) return;
        }
    next_arena:
        i = i + 1;
        psp_preempt_check();
    }
done:
    psp_frame_leave_top(32, 4);
    psp_return();
}

void psp_func_00001020() { psp_body_00001020(0x1020); }
void psp_func_00001054() { psp_body_00001020(0x1054); }
void psp_at_0000105C() { psp_body_00001020(0x105C); }
void psp_at_0000106C() { psp_body_00001020(0x106C); }
void psp_at_00001080() { psp_body_00001020(0x1080); }
