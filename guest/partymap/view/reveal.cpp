// Paths: whether one step enters an open path tile (its gate's progress
// flag set, its direction matching the step), and the reveal around the
// party's tile, which marks the centre visited and walks every open,
// unmarked path to its end tile, marking it revealed. The marks live in the
// save's grid record, so a revealed path stays shown.
#include "guest/partymap/view/view.h"
#include "guest/data/progress/exports.h"

using namespace mv;

namespace {

int32_t trunc_i(float f) { return (int32_t)psp_trunc_w_s(f); }

// ---- the path-open test: 16-byte frame, s0 = dy, s1 = dx, s2 = the code ----
constexpr uint32_t kTestFrame = 16;

void test_leave(uint32_t v0) {
    psp_cpu.gpr[PSP_V0] = v0;
    psp_frame_leave(kTestFrame, 3, 0, 12);
    psp_return();
}

void test_body(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    switch (entry) {
    case 0xA0398: {
        psp_frame_enter(kTestFrame, 3, 0, 12);
        const uint32_t mo = r[PSP_A0];
        r[PSP_S0] = r[PSP_T0];
        r[PSP_S1] = r[PSP_A3];
        // A step off the map reads as a stop tile: it never opens.
        const Cell c = cell_at(psp_read32(mo + GRID), r[PSP_A1] + r[PSP_A3], r[PSP_A2] + r[PSP_T0]);
        const uint32_t w = c.tile;
        r[PSP_S2] = w & 0xFF;
        if (r[PSP_S2] < 128) {
            psp_func_000A0498();
            return;
        }
        const uint32_t g = (w >> 8) & 0x3F;
        if (g != 0) {
            const uint32_t base = psp_read32(GATE_BASES + 4 * psp_read8(mo + MAP_NUMBER));
            psp_set_args(data_progress::globals::PROGRESS_MODEL, (base + g - 1) & 0xFFFF);
            psp_call_addr_at(data_progress::TEST_FLAG, 0xA0430);
            if (psp_cpu.unwind) return;
            goto flag_tested;
        }
        goto direction;
    }
    case 0xA0430:
    flag_tested:
        if (r[PSP_V0] == 0) {
            psp_func_000A0498();
            return;
        }
        [[fallthrough]];
    case 0xA0438:
    direction:
        if (r[PSP_S0] != 0) {
            test_leave((r[PSP_S2] & 8) != 0 ? 1 : 0);
            return;
        }
        if (r[PSP_S1] == 0) {
            psp_func_000A0498();
            return;
        }
        [[fallthrough]];
    case 0xA0468: test_leave((r[PSP_S2] & 8) == 0 ? 1 : 0); return;
    default: psp_unresumable_entry(entry);
    }
}

// ---- the test at the party's tile: 16-byte frame, ra at +0 ----
void party_test_body(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    switch (entry) {
    case 0xA04B4: {
        psp_frame_enter(kTestFrame, 0, 0, 0);
        const uint32_t mo = r[PSP_A0], dx = r[PSP_A1], dy = r[PSP_A2];
        psp_set_args(mo, (uint32_t)trunc_i(psp_read_f32(mo + CAM_X)), (uint32_t)trunc_i(psp_read_f32(mo + CAM_Y)),
                     dx);
        r[PSP_T0] = dy;
        psp_call_fn_at(psp_func_000A0398, 0xA04E0);
        if (psp_cpu.unwind) return;
    }
        [[fallthrough]];
    case 0xA04E0:
        psp_frame_leave(kTestFrame, 0, 0, 0);
        psp_return();
        return;
    default: psp_unresumable_entry(entry);
    }
}

// ---- the reveal --------------------------------------------------------------
// 64-byte frame: +0 i, +4 the code last read, +8 the row argument, +12 the
// column argument, s0-s7 at +16, fp at +48, ra at +52. s4 the map object,
// s5 the column, s0 the row, s3/s7 the window column, s2/s6 the window row,
// s1 the marks of the current cell, fp = j, a2 = i; the walk pieces take
// a0 = the cell's address less 8 and a1 its new tile word.
constexpr uint32_t kRevealFrame = 64;
constexpr uint32_t F_I = 0, F_CODE = 4, F_ROW = 8, F_COL = 12;

uint32_t frame_word(uint32_t off) { return psp_read32(psp_cpu.gpr[PSP_SP] + off); }
void set_frame_word(uint32_t off, uint32_t v) { psp_write32(psp_cpu.gpr[PSP_SP] + off, v); }

bool in_window(uint32_t wc, uint32_t wr) { return wc < WIN_COLS && wr < WIN_ROWS; }

// The walk's cell: the next cell's marks and new word, or false past the
// map's edge (the walk ends there, writing nothing).
bool walk_load(uint32_t mo) {
    uint32_t* r = psp_cpu.gpr;
    const Cell c = cell_at(psp_read32(mo + GRID), r[PSP_S5], r[PSP_S0]);
    if (c.address == 0) return false;
    r[PSP_S1] = c.tile & 0xC000;
    r[PSP_A0] = c.address - 8;
    r[PSP_A1] = (c.tile | 0x4000u) & 0xFFFF;
    return true;
}

void reveal_body(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    uint32_t mo = r[PSP_S4];
    switch (entry) {
    case 0xA04EC: {
        r[PSP_SP] -= kRevealFrame;
        const uint32_t sp = r[PSP_SP];
        for (uint32_t i = 0; i < 8; ++i) psp_write32(sp + 16 + 4 * i, r[PSP_S0 + i]);
        psp_write32(sp + 48, r[PSP_FP]);
        psp_write32(sp + 52, r[PSP_RA]);
        psp_write32(sp + F_ROW, r[PSP_A2]);
        psp_write32(sp + F_COL, r[PSP_A1]);
        psp_write32(sp + F_I, (uint32_t)-1);
        r[PSP_S4] = mo = r[PSP_A0];
        goto outer_head;
    }
    case 0xA052C: goto outer_head;
    case 0xA0570: goto inner_body;
    case 0xA0608: goto next_j;
    case 0xA0610: goto diagonal;
    case 0xA0620: goto marks;
    case 0xA0638: goto opened;
    case 0xA0670: goto walk_step;
    case 0xA06A8:
    case 0xA06AC: goto walk_advance;
    case 0xA0724: goto walk_end;
    case 0xA075C: goto next_j;
    case 0xA0760: goto inner_test;
    case 0xA076C: goto outer_test;
    default: psp_unresumable_entry(entry);
    }

outer_head: {
    const int32_t col = (int32_t)(frame_word(F_COL) + frame_word(F_I));
    r[PSP_S5] = (uint32_t)col;
    r[PSP_S3] = r[PSP_S7] = (uint32_t)trunc_i((float)col - psp_read_f32(mo + WIN_X));
    if (col < 0 || col >= (int32_t)psp_read16(psp_read32(mo + GRID) + GRID_WIDTH)) goto outer_test;
    r[PSP_FP] = (uint32_t)-1;
}
inner_body: {
    r[PSP_A2] = frame_word(F_I);
    const int32_t row = (int32_t)(frame_word(F_ROW) + r[PSP_FP]);
    r[PSP_S0] = (uint32_t)row;
    r[PSP_S2] = r[PSP_S6] = (uint32_t)trunc_i((float)row - psp_read_f32(mo + WIN_Y));
    if (row < 0 || row >= (int32_t)psp_read16(psp_read32(mo + GRID) + GRID_HEIGHT)) goto next_j;
    const Cell c = cell_at(psp_read32(mo + GRID), r[PSP_S5], r[PSP_S0]);
    if (c.address == 0) goto next_j;
    set_frame_word(F_CODE, c.tile & 0xFF);
    r[PSP_S1] = c.tile & 0xC000;
    if ((c.tile & 0xFF) == 0 || (c.tile & 0x8000) != 0) goto next_j;
    if (r[PSP_A2] == 0 && r[PSP_FP] == 0) {
        psp_write16(c.address, c.tile | 0x8000u);
        psp_set_args(mo, r[PSP_S3], r[PSP_S2], 2);
        psp_call_addr_at(CELL_ANIMATION, 0xA0608);
        if (psp_cpu.unwind) return;
        goto next_j;
    }
}
diagonal:
    if (frame_word(F_I) != 0 && r[PSP_FP] != 0) goto next_j;
marks:
    if (r[PSP_S1] != 0) goto next_j;
    psp_set_args(mo, frame_word(F_I), r[PSP_FP]);
    psp_call_fn_at(psp_func_000A04B4, 0xA0638);
    if (psp_cpu.unwind) return;
opened:
    if (r[PSP_V0] == 0) goto next_j;
    if (!walk_load(mo)) goto next_j;
    // walk_load keeps the marks of the first read in s1 as well.
    if (frame_word(F_CODE) < 128) goto walk_end;

walk_step:
    for (;;) {
        psp_write16(r[PSP_A0] + 8, r[PSP_A1]);
        if (r[PSP_S1] == 0 && in_window(r[PSP_S7], r[PSP_S6])) {
            psp_set_args(mo, r[PSP_S7], r[PSP_S6], 1);
            psp_call_addr_at(CELL_ANIMATION, 0xA06A8);
            if (psp_cpu.unwind) return;
        }
    walk_advance:
        r[PSP_S5] += frame_word(F_I);
        r[PSP_S0] += r[PSP_FP];
        r[PSP_S3] = r[PSP_S7] = (uint32_t)trunc_i((float)(int32_t)r[PSP_S5] - psp_read_f32(mo + WIN_X));
        r[PSP_S2] = r[PSP_S6] = (uint32_t)trunc_i((float)(int32_t)r[PSP_S0] - psp_read_f32(mo + WIN_Y));
        if (!walk_load(mo)) goto next_j; // a path that runs off the map ends at its edge
        if ((psp_read16(r[PSP_A0] + 8) & 0x80) == 0) break;
        if (psp_preempt_req) psp_preempt_point();
    }

walk_end:
    psp_write16(r[PSP_A0] + 8, r[PSP_A1]);
    if (r[PSP_S1] == 0 && in_window(r[PSP_S7], r[PSP_S6])) {
        psp_set_args(mo, r[PSP_S7], r[PSP_S6], 1);
        psp_call_addr_at(CELL_ANIMATION, 0xA0728);
        if (psp_cpu.unwind) return;
    }
next_j:
    r[PSP_FP] += 1;
inner_test:
    if ((int32_t)r[PSP_FP] < 2) {
        if (psp_preempt_req) psp_preempt_point();
        goto inner_body;
    }
outer_test: {
    const uint32_t i = frame_word(F_I) + 1;
    set_frame_word(F_I, i);
    if ((int32_t)i < 2) {
        if (psp_preempt_req) psp_preempt_point();
        goto outer_head;
    }
    const uint32_t sp = r[PSP_SP];
    for (uint32_t k = 0; k < 8; ++k) r[PSP_S0 + k] = psp_read32(sp + 16 + 4 * k);
    r[PSP_FP] = psp_read32(sp + 48);
    r[PSP_RA] = psp_read32(sp + 52);
    r[PSP_SP] = sp + kRevealFrame;
    psp_return();
}
}

} // namespace

void psp_body_000A0398(uint32_t entry) { test_body(entry); }
void psp_func_000A0398() { test_body(0xA0398); }
void psp_at_000A0430() { test_body(0xA0430); }
void psp_at_000A0438() { test_body(0xA0438); }
void psp_at_000A0468() { test_body(0xA0468); }
void psp_func_000A0498() { test_leave(0); }

void psp_body_000A04B4(uint32_t entry) { party_test_body(entry); }
void psp_func_000A04B4() { party_test_body(0xA04B4); }
void psp_at_000A04E0() { party_test_body(0xA04E0); }

void psp_func_000A04EC() { reveal_body(0xA04EC); }
void psp_func_000A052C() { reveal_body(0xA052C); }
void psp_body_000A0570(uint32_t entry) { reveal_body(entry); }
void psp_func_000A0570() { reveal_body(0xA0570); }
void psp_at_000A0608() { reveal_body(0xA0608); }
void psp_at_000A0610() { reveal_body(0xA0610); }
void psp_at_000A0620() { reveal_body(0xA0620); }
void psp_at_000A0638() { reveal_body(0xA0638); }
void psp_body_000A0670(uint32_t entry) { reveal_body(entry); }
void psp_func_000A0670() { reveal_body(0xA0670); }
void psp_at_000A06A8() { reveal_body(0xA06A8); }
void psp_at_000A06AC() { reveal_body(0xA06AC); }
void psp_body_000A0724(uint32_t entry) { reveal_body(entry); }
void psp_func_000A0724() { reveal_body(0xA0724); }
void psp_func_000A075C() { reveal_body(0xA075C); }
void psp_body_000A0760(uint32_t entry) { reveal_body(entry); }
void psp_func_000A0760() { reveal_body(0xA0760); }
void psp_body_000A076C(uint32_t entry) { reveal_body(entry); }
void psp_func_000A076C() { reveal_body(0xA076C); }
