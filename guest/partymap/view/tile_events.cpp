// Tile events. The trigger runs the event step of the path tile the party
// is about to enter: the step may refuse the entry, give the tile a new
// code and report to the party controller; a change to the definition's
// follow-up code runs on along the path to its end. The activation starts
// the event of the party's own tile on the confirm button.
#include "guest/partymap/view/view.h"
#include "guest/partymap/objects/exports.h"

using namespace mv;

namespace {

int32_t trunc_i(float f) { return (int32_t)psp_trunc_w_s(f); }

// ---- the trigger: 64-byte frame, +0 the may-enter byte, +4 oy, +8 ox,
// +12 4 tx, s0-s7 at +16, fp at +48, ra at +52. s0 the map object, s1 ty,
// s2 tx, s3 = 1000, s4 the result word's address and then the step's
// result, s5 the event object and from the path walk on oy, s6 the
// follow-up code, s7 dy, fp dx ----
constexpr uint32_t kTriggerFrame = 64;
constexpr uint32_t F_MAY = 0, F_OY = 4, F_OX = 8, F_TX4 = 12;

uint32_t fw(uint32_t off) { return psp_read32(psp_cpu.gpr[PSP_SP] + off); }

uint32_t rec16(uint32_t mo, uint32_t code, uint32_t off) {
    const uint32_t rec = event_record(psp_read32(mo + EVENT_TABLE), code);
    return rec == 0 ? 0 : psp_read16(rec + off);
}

// The object on the window cell (wc, wr) given the new definition `code`.
bool redraw(uint32_t mo, uint32_t obj, uint32_t code, uint32_t ret) {
    psp_set_args(obj, psp_read8(mo + MAP_NUMBER), code, rec16(mo, code, 0));
    psp_cpu.gpr[PSP_T0] = rec16(mo, code, 2);
    return psp_call_ret(partymap_objects::EVENT_DISPLAY_SETUP, ret);
}

void trigger_body(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    switch (entry) {
    case 0xA1BD8: {
        r[PSP_SP] -= kTriggerFrame;
        const uint32_t sp = r[PSP_SP];
        for (uint32_t i = 0; i < 8; ++i) psp_write32(sp + 16 + 4 * i, r[PSP_S0 + i]);
        psp_write32(sp + 48, r[PSP_FP]);
        psp_write32(sp + 52, r[PSP_RA]);
        const uint32_t mo = r[PSP_A0];
        r[PSP_S0] = mo;
        r[PSP_S4] = r[PSP_A1];
        r[PSP_FP] = r[PSP_A2];
        r[PSP_S7] = r[PSP_A3];
        r[PSP_S3] = 1000;
        r[PSP_S1] = (uint32_t)trunc_i(psp_read_f32(mo + CAM_Y) + (float)(int32_t)r[PSP_S7]);
        r[PSP_S2] = (uint32_t)trunc_i(psp_read_f32(mo + CAM_X) + (float)(int32_t)r[PSP_FP]);
        const uint32_t code = cell_at(psp_read32(mo + GRID), r[PSP_S2], r[PSP_S1]).code;
        const int32_t oy = trunc_i(psp_read_f32(mo + WIN_Y)), ox = trunc_i(psp_read_f32(mo + WIN_X));
        psp_write32(sp + F_OY, (uint32_t)oy);
        psp_write32(sp + F_OX, (uint32_t)ox);
        psp_write32(sp + F_TX4, 4 * r[PSP_S2]);
        r[PSP_S6] = rec16(mo, code, 6);
        const uint32_t second = rec16(mo, code, 4);
        psp_write8(sp + F_MAY, 1);
        // A target whose window cell lies outside the window sets nothing off.
        const uint32_t wcell = window_cell_of(mo, (int32_t)r[PSP_S2], (int32_t)r[PSP_S1]);
        if (wcell == 0) guard(GUARD_CELL_OUTSIDE, "a tile outside the window runs no event");
        if (wcell == 0 || psp_read32(wcell + WC_BASE) == 0 || psp_read32(wcell + WC_OBJECT) == 0) {
            psp_func_000A1E6C();
            return;
        }
        r[PSP_S5] = psp_read32(wcell + WC_OBJECT);
        psp_set_args(r[PSP_S5], r[PSP_FP], r[PSP_S7], 0xFFFF);
        r[PSP_T0] = r[PSP_S6];
        r[PSP_T1] = second;
        r[PSP_T2] = sp + F_MAY;
        r[PSP_T3] = r[PSP_S4];
        psp_call_addr_at(partymap_objects::EVENT_STEP, 0xA1D14);
        if (psp_cpu.unwind) return;
    }
        [[fallthrough]];
    case 0xA1D14:
        r[PSP_S4] = r[PSP_V0];
        if (r[PSP_S4] != 0xFFFF) {
            const uint32_t mo = r[PSP_S0];
            const Cell c = cell_at(psp_read32(mo + GRID), r[PSP_S2], r[PSP_S1]);
            if (c.address != 0) psp_write16(c.address + 2, r[PSP_S4]);
            if (redraw(mo, r[PSP_S5], r[PSP_S4], 0xA1D88)) return;
        }
        [[fallthrough]];
    case 0xA1D88:
        if (r[PSP_S4] == r[PSP_S6]) {
            r[PSP_S5] = fw(F_OY);
            r[PSP_A0] = psp_read32(r[PSP_S0] + GRID);
            psp_func_000A1D94();
            return;
        }
        psp_func_000A1E6C();
        return;
    default: psp_unresumable_entry(entry);
    }
}

// The path walk, one tile further each time until a tile that ends the path
// (or the map's edge: a path that runs off the map stops there).
void walk_body(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    if (entry != 0xA1D94 && entry != 0xA1E64) psp_unresumable_entry(entry);
    const uint32_t mo = r[PSP_S0];
    for (;;) {
        if (entry == 0xA1D94) {
            r[PSP_S1] += r[PSP_S7];
            r[PSP_S2] += r[PSP_FP];
            const Cell c = cell_at(psp_read32(mo + GRID), r[PSP_S2], r[PSP_S1]);
            if (c.address == 0 || (c.tile & 0x80) == 0) break;
            if (c.code != 0) {
                const uint32_t g = rec16(mo, c.code, 6);
                psp_write16(c.address + 2, g);
                const int32_t wc = (int32_t)(r[PSP_S2] - fw(F_OX)), wr = (int32_t)(r[PSP_S1] - r[PSP_S5]);
                if (wc >= 0 && wc < (int32_t)WIN_COLS && wr >= 0 && wr < (int32_t)WIN_ROWS) {
                    const uint32_t obj =
                        psp_read32(mo + WINDOW + WIN_ROW * (uint32_t)wr + WIN_CELL * (uint32_t)wc + WC_OBJECT);
                    if (obj != 0 && redraw(mo, obj, g, 0xA1E64)) return;
                }
            }
        }
        entry = 0xA1D94;
        if (psp_preempt_req) psp_preempt_point();
    }
    psp_func_000A1E6C();
}

// ---- the activation: 32-byte frame, s0-s5 at +0, ra at +24 ----
constexpr uint32_t kActivationFrame = 32;

void activation_body(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    switch (entry) {
    case 0xA1EA0: {
        psp_frame_enter(kActivationFrame, 6, 0, 24);
        const uint32_t mo = r[PSP_A0];
        r[PSP_S0] = mo;
        r[PSP_S1] = r[PSP_A1];
        const int32_t ty = trunc_i(psp_read_f32(mo + CAM_Y)), tx = trunc_i(psp_read_f32(mo + CAM_X));
        const uint32_t code = cell_at(psp_read32(mo + GRID), (uint32_t)tx, (uint32_t)ty).code;
        const uint32_t wcell = window_cell_of(mo, tx, ty);
        if (wcell == 0) guard(GUARD_CELL_OUTSIDE, "a tile outside the window runs no event");
        if (wcell == 0 || psp_read32(wcell + WC_BASE) == 0 || psp_read32(wcell + WC_OBJECT) == 0) break;
        psp_set_args(psp_read32(wcell + WC_OBJECT), code, rec16(mo, code, 6), rec16(mo, code, 4));
        r[PSP_T0] = r[PSP_S1];
        psp_call_addr_at(partymap_objects::EVENT_START, 0xA1F90);
        if (psp_cpu.unwind) return;
        break;
    }
    case 0xA1F90: break;
    default: psp_unresumable_entry(entry);
    }
    psp_frame_leave(kActivationFrame, 6, 0, 24);
    psp_return();
}

} // namespace

void psp_body_000A1BD8(uint32_t entry) { trigger_body(entry); }
void psp_func_000A1BD8() { trigger_body(0xA1BD8); }
void psp_at_000A1D14() { trigger_body(0xA1D14); }
void psp_at_000A1D88() { trigger_body(0xA1D88); }
void psp_body_000A1D94(uint32_t entry) { walk_body(entry); }
void psp_func_000A1D94() { walk_body(0xA1D94); }
void psp_at_000A1E64() { walk_body(0xA1E64); }

// The trigger's shared exit: the may-enter byte, and the frame popped.
void psp_func_000A1E6C() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t sp = r[PSP_SP];
    r[PSP_V0] = psp_read8(sp + F_MAY);
    for (uint32_t i = 0; i < 8; ++i) r[PSP_S0 + i] = psp_read32(sp + 16 + 4 * i);
    r[PSP_FP] = psp_read32(sp + 48);
    r[PSP_RA] = psp_read32(sp + 52);
    r[PSP_SP] = sp + kTriggerFrame;
    psp_return();
}

void psp_body_000A1EA0(uint32_t entry) { activation_body(entry); }
void psp_func_000A1EA0() { activation_body(0xA1EA0); }
void psp_at_000A1F90() { activation_body(0xA1F90); }
