// The free pan of the view: the scroll pixel offset moves by a delta in
// tiles, each whole tile it passes moves the target (the position the
// window follows during a pan) by one tile and slides the window one cell;
// and the gate reveal, which marks every tile in view of the reported gate.
#include "guest/partymap/view/view.h"
#include "guest/partymap/objects/exports.h"

using namespace mv;

namespace {

int32_t trunc_i(float f) { return (int32_t)psp_trunc_w_s(f); }

// ---- map pan: 32-byte frame, s0-s3 at +0, ra at +16. s2 the map object,
// then + 96 per slot; s3 the slot index; s1 the slot; s0 = mo + 10224 ----
constexpr uint32_t kPanFrame = 32;

void pan_body(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    switch (entry) {
    case 0xA1A00: {
        psp_frame_enter(kPanFrame, 4, 0, 16);
        const uint32_t mo = r[PSP_A0];
        r[PSP_S2] = mo;
        const float dx = psp_read_f32(r[PSP_A1]), dy = psp_read_f32(r[PSP_A1] + 4);
        psp_write_f32(mo + SCROLL_X, psp_read_f32(mo + SCROLL_X) + dx * 48.0f);
        psp_write_f32(mo + SCROLL_Y, psp_read_f32(mo + SCROLL_Y) + dy * 32.0f);
        r[PSP_A0] = mo;
        psp_call_fn_at(psp_func_000A18A8, 0xA1A5C);
        if (psp_cpu.unwind) return;
    }
        [[fallthrough]];
    case 0xA1A5C:
        r[PSP_A0] = r[PSP_S2];
        psp_call_fn_at(psp_func_000A0958, 0xA1A64);
        if (psp_cpu.unwind) return;
        [[fallthrough]];
    case 0xA1A64:
        r[PSP_S0] = r[PSP_S2] + OBJ_OFF_X;
        r[PSP_S3] = 0;
        [[fallthrough]];
    case 0xA1A70:
        while ((int32_t)r[PSP_S3] < (int32_t)SLOT_COUNT) {
            r[PSP_S1] = r[PSP_S2] + SLOTS;
            if (psp_read8(r[PSP_S2] + SLOTS + partymap_objects::map_event_object::IN_USE) != 0) {
                psp_set_args(r[PSP_S1], r[PSP_S0], 1);
                psp_call_addr_at(partymap_objects::EVENT_LAYOUT, 0xA1A88);
                if (psp_cpu.unwind) return;
            }
            [[fallthrough]];
        case 0xA1A88:
            r[PSP_S3] += 1;
            r[PSP_S2] += partymap_objects::map_event_object::SIZE;
            if (psp_preempt_req) psp_preempt_point();
        }
        psp_frame_leave(kPanFrame, 4, 0, 16);
        psp_return();
        return;
    default: psp_unresumable_entry(entry);
    }
}

// ---- pan tile steps: 16-byte frame, f20 at +0, f22 at +4, s0 at +8, ra at
// +12; s0 the map object, f22 = 48.0, f20 = 32.0 ----
constexpr uint32_t kStepFrame = 16;

// One step of an axis: the offset and target move first, then the origin
// is made from the target and the window slides.
struct AxisStep {
    uint32_t offset, target;
    float pitch, dir; // the offset changes by -dir * pitch, the target by dir
    uint32_t slide;
    uint32_t origin_ret, slide_ret;
};
constexpr AxisStep kSteps[4] = {
    {SCROLL_X, ORG_X, 48.0f, -1.0f, SLIDE_LEFT, 0xA190C, 0xA1914},
    {SCROLL_X, ORG_X, 48.0f, 1.0f, SLIDE_RIGHT, 0xA1950, 0xA1958},
    {SCROLL_Y, ORG_Y, 32.0f, -1.0f, SLIDE_UP, 0xA199C, 0xA19A4},
    {SCROLL_Y, ORG_Y, 32.0f, 1.0f, SLIDE_DOWN, 0xA19E0, 0xA19E8},
};

bool passes(const AxisStep& s, float offset) {
    return s.dir < 0 ? offset <= -s.pitch : !(offset < s.pitch);
}

void steps_body(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    uint32_t k = 0;
    bool at_slide = false;
    switch (entry) {
    case 0xA18A8: {
        r[PSP_SP] -= kStepFrame;
        const uint32_t sp = r[PSP_SP];
        psp_write32(sp + 0, psp_f2u(psp_cpu.fpr[20]));
        psp_write32(sp + 4, psp_f2u(psp_cpu.fpr[22]));
        psp_write32(sp + 8, r[PSP_S0]);
        psp_write32(sp + 12, r[PSP_RA]);
        r[PSP_S0] = r[PSP_A0];
        psp_cpu.fpr[22] = 48.0f;
        psp_cpu.fpr[20] = 32.0f;
        break;
    }
    case 0xA190C: at_slide = true; break;
    case 0xA1914:
    case 0xA1918: k = 1; break;
    case 0xA1950: k = 1, at_slide = true; break;
    case 0xA1958:
    case 0xA195C: k = 2; break;
    case 0xA199C: k = 2, at_slide = true; break;
    case 0xA19A4:
    case 0xA19A8: k = 3; break;
    case 0xA19E0: k = 3, at_slide = true; break;
    case 0xA19E8: k = 4; break;
    default: psp_unresumable_entry(entry);
    }
    const uint32_t mo = r[PSP_S0];
    for (; k < 4; ++k) {
        const AxisStep& s = kSteps[k];
        if (!at_slide) {
            const float off = psp_read_f32(mo + s.offset);
            if (!passes(s, off)) continue;
            psp_write_f32(mo + s.offset, off - s.dir * s.pitch);
            psp_write_f32(mo + s.target, psp_read_f32(mo + s.target) + s.dir);
            psp_set_args(mo, mo + ORG_X);
            psp_call_fn_at(psp_func_0009F520, s.origin_ret);
            if (psp_cpu.unwind) return;
        }
        at_slide = false;
        r[PSP_A0] = mo;
        psp_call_addr_at(s.slide, s.slide_ret);
        if (psp_cpu.unwind) return;
    }
    const uint32_t sp = r[PSP_SP];
    psp_cpu.fpr[20] = psp_u2f(psp_read32(sp + 0));
    psp_cpu.fpr[22] = psp_u2f(psp_read32(sp + 4));
    r[PSP_S0] = psp_read32(sp + 8);
    r[PSP_RA] = psp_read32(sp + 12);
    r[PSP_SP] = sp + kStepFrame;
    psp_return();
}

// ---- gate reveal: 32-byte frame, s0-s3 at +0, ra at +16; s0 the map
// object, s1 window row, s2 its map row, s3 window column ----
void gate_body(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    switch (entry) {
    case 0xA1AB8:
        psp_frame_enter(kPanFrame, 4, 0, 16);
        r[PSP_S0] = r[PSP_A0];
        r[PSP_S1] = 0;
        goto row_head;
    case 0xA1ADC: goto row_head;
    case 0xA1B10: goto column;
    case 0xA1B9C:
    case 0xA1BA0: goto column_next;
    case 0xA1BAC: goto next_row;
    case 0xA1BB0: goto row_test;
    default: psp_unresumable_entry(entry);
    }
row_head: {
    const uint32_t mo = r[PSP_S0];
    const int32_t my = trunc_i((float)(int32_t)r[PSP_S1] + psp_read_f32(mo + WIN_Y));
    r[PSP_S2] = (uint32_t)my;
    if (my < 0 || my >= (int32_t)psp_read16(psp_read32(mo + GRID) + GRID_HEIGHT)) goto next_row;
    r[PSP_S3] = 0;
}
column:
    for (;;) {
        {
            const uint32_t mo = r[PSP_S0], grid = psp_read32(mo + GRID);
            const int32_t mx = trunc_i((float)(int32_t)r[PSP_S3] + psp_read_f32(mo + WIN_X));
            if (mx >= 0 && mx < (int32_t)psp_read16(grid + GRID_WIDTH)) {
                const Cell c = cell_at(grid, (uint32_t)mx, r[PSP_S2]);
                const uint32_t w = c.tile, g = psp_read16(mo + REPORT_A);
                if (c.address != 0 && (w & 0xFF) != 0 && (w & 0xC000) == 0 && ((w >> 8) & 63) == g) {
                    psp_write16(c.address, w | 0x4000u);
                    psp_set_args(mo, r[PSP_S3], r[PSP_S1], 1);
                    psp_call_addr_at(CELL_ANIMATION, 0xA1B9C);
                    if (psp_cpu.unwind) return;
                }
            }
        }
    column_next:
        r[PSP_S3] += 1;
        if ((int32_t)r[PSP_S3] >= (int32_t)WIN_COLS) break;
        if (psp_preempt_req) psp_preempt_point();
    }
next_row:
    r[PSP_S1] += 1;
row_test:
    if ((int32_t)r[PSP_S1] < (int32_t)WIN_ROWS) {
        if (psp_preempt_req) psp_preempt_point();
        goto row_head;
    }
    psp_frame_leave(kPanFrame, 4, 0, 16);
    psp_return();
}

} // namespace

void psp_body_000A1A00(uint32_t entry) { pan_body(entry); }
void psp_func_000A1A00() { pan_body(0xA1A00); }
void psp_at_000A1A5C() { pan_body(0xA1A5C); }
void psp_at_000A1A64() { pan_body(0xA1A64); }
void psp_body_000A1A70(uint32_t entry) { pan_body(entry); }
void psp_func_000A1A70() { pan_body(0xA1A70); }
void psp_at_000A1A88() { pan_body(0xA1A88); }

void psp_body_000A18A8(uint32_t entry) { steps_body(entry); }
void psp_func_000A18A8() { steps_body(0xA18A8); }
#define MV_STEPS_AT(a) \
    void psp_at_##a() { steps_body(0x##a); }
MV_STEPS_AT(000A190C) MV_STEPS_AT(000A1914) MV_STEPS_AT(000A1918) MV_STEPS_AT(000A1950) MV_STEPS_AT(000A1958)
MV_STEPS_AT(000A195C) MV_STEPS_AT(000A199C) MV_STEPS_AT(000A19A4) MV_STEPS_AT(000A19A8) MV_STEPS_AT(000A19E0)
MV_STEPS_AT(000A19E8)
#undef MV_STEPS_AT

void psp_func_000A1AB8() { gate_body(0xA1AB8); }
void psp_func_000A1ADC() { gate_body(0xA1ADC); }
void psp_body_000A1B10(uint32_t entry) { gate_body(entry); }
void psp_func_000A1B10() { gate_body(0xA1B10); }
void psp_at_000A1B9C() { gate_body(0xA1B9C); }
void psp_at_000A1BA0() { gate_body(0xA1BA0); }
void psp_func_000A1BAC() { gate_body(0xA1BAC); }
void psp_func_000A1BB0() { gate_body(0xA1BB0); }
