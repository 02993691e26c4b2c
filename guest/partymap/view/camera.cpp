// The camera: the follow step, which sets the target after the party
// controller moved the party and either leaves a one-tile scroll pending
// (the window can move that way) or lands the party on the target at once
// (it cannot); and the camera move, which rebuilds the whole view around
// the party: window origin, every cell, the reveal, placing, every picture's
// transform, every event object and one update of the map.
#include "guest/partymap/view/view.h"
#include "guest/gfx/display/exports.h"
#include "guest/partymap/objects/exports.h"

using namespace mv;

namespace {

int32_t trunc_i(float f) { return (int32_t)psp_trunc_w_s(f); }

// ---- camera move: 32-byte frame, s0-s4 at +0, ra at +20 ----
// Cell fill: s1 window row, s3 window column, s2 map row. Transforms: s1
// window row, s2 window column, s3 = mo + 208 row, s4 = s3 + 16 column.
// Event objects: s1 slot index, s2 = mo + 96 index, s3 the slot, s4 = mo + 10224.
constexpr uint32_t kMoveFrame = 32;

void move_body(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t mo = entry == 0xA1554 ? r[PSP_A0] : r[PSP_S0];
    switch (entry) {
    case 0xA1554:
        psp_frame_enter(kMoveFrame, 5, 0, 20);
        r[PSP_S0] = mo;
        psp_set_args(mo, mo + CAM_X);
        psp_call_fn_at(psp_func_0009F520, 0xA157C);
        if (psp_cpu.unwind) return;
        [[fallthrough]];
    case 0xA157C:
    case 0xA1584: r[PSP_S1] = 0; goto fill_row;
    case 0xA15A0: goto fill_row;
    case 0xA15C8: goto fill_next;
    case 0xA1608: goto revealed;
    case 0xA1610: goto placed;
    case 0xA1618: goto transform_row;
    case 0xA1620: goto transform_cell;
    case 0xA1638: goto transform_overlay;
    case 0xA1650: goto transform_next;
    case 0xA1680: goto objects;
    case 0xA1698: goto object_next;
    case 0xA16B4: goto finish;
    default: psp_unresumable_entry(entry);
    }

fill_row:
    r[PSP_S2] = (uint32_t)trunc_i((float)(int32_t)r[PSP_S1] + psp_read_f32(mo + WIN_Y));
    r[PSP_S3] = 0;
    for (;;) {
        psp_set_args(mo, (uint32_t)trunc_i((float)(int32_t)r[PSP_S3] + psp_read_f32(mo + WIN_X)), r[PSP_S2],
                     r[PSP_S3]);
        r[PSP_T0] = r[PSP_S1];
        psp_call_addr_at(FILL_CELL, 0xA15C8);
        if (psp_cpu.unwind) return;
    fill_next:
        r[PSP_S3] += 1;
        if ((int32_t)r[PSP_S3] >= (int32_t)WIN_COLS) break;
        if (psp_preempt_req) psp_preempt_point();
    }
    r[PSP_S1] += 1;
    if ((int32_t)r[PSP_S1] < (int32_t)WIN_ROWS) {
        if (psp_preempt_req) psp_preempt_point();
        goto fill_row;
    }
    psp_set_args(mo, (uint32_t)trunc_i(psp_read_f32(mo + CAM_X)), (uint32_t)trunc_i(psp_read_f32(mo + CAM_Y)));
    psp_call_addr_at(REVEAL, 0xA1608);
    if (psp_cpu.unwind) return;
revealed:
    r[PSP_A0] = mo;
    psp_call_fn_at(psp_func_000A0958, 0xA1610);
    if (psp_cpu.unwind) return;
placed:
    r[PSP_S1] = 0;
transform_row:
    r[PSP_S3] = mo + WIN_ROW * r[PSP_S1];
    r[PSP_S2] = 0;
    for (;;) {
        r[PSP_S4] = r[PSP_S3] + WIN_CELL * r[PSP_S2];
    transform_cell:
        if (const uint32_t obj = psp_read32(r[PSP_S4] + WINDOW + WC_BASE); obj != 0) {
            psp_set_args(psp_read32(mo + MAP_ARC), obj, psp_read32(obj + 112));
            psp_call_addr_at(gfx_display::UPDATE_OBJECT, 0xA1638);
            if (psp_cpu.unwind) return;
        }
    transform_overlay:
        if (const uint32_t obj = psp_read32(r[PSP_S4] + WINDOW + WC_OVERLAY); obj != 0) {
            psp_set_args(psp_read32(mo + MAP_ARC), obj, psp_read32(obj + 112));
            psp_call_addr_at(gfx_display::UPDATE_OBJECT, 0xA1650);
            if (psp_cpu.unwind) return;
        }
    transform_next:
        r[PSP_S2] += 1;
        if ((int32_t)r[PSP_S2] >= (int32_t)WIN_COLS) break;
        if (psp_preempt_req) psp_preempt_point();
    }
    r[PSP_S1] += 1;
    if ((int32_t)r[PSP_S1] < (int32_t)WIN_ROWS) {
        if (psp_preempt_req) psp_preempt_point();
        goto transform_row;
    }
    r[PSP_S1] = 0;
    r[PSP_S2] = mo;
    r[PSP_S4] = mo + OBJ_OFF_X;
objects:
    for (;;) {
        r[PSP_S3] = r[PSP_S2] + SLOTS;
        if (psp_read8(r[PSP_S2] + SLOTS + partymap_objects::map_event_object::IN_USE) != 0) {
            psp_set_args(r[PSP_S3], r[PSP_S4], 1);
            psp_call_addr_at(partymap_objects::EVENT_LAYOUT, 0xA1698);
            if (psp_cpu.unwind) return;
        }
    object_next:
        r[PSP_S1] += 1;
        r[PSP_S2] += partymap_objects::map_event_object::SIZE;
        if ((int32_t)r[PSP_S1] >= (int32_t)SLOT_COUNT) break;
        if (psp_preempt_req) psp_preempt_point();
    }
    r[PSP_A0] = mo;
    psp_call_fn_at(psp_func_000A10E0, 0xA16B4);
    if (psp_cpu.unwind) return;
finish:
    psp_frame_leave(kMoveFrame, 5, 0, 20);
    psp_return();
}

// ---- follow step: 32-byte frame, the pair's x word at +8 and y word at
// +12, s0 at +16, ra at +20; s0 the map object ----
constexpr uint32_t kFollowFrame = 32;

// True when a one-tile move from `c` toward `t` changes the clamped
// position the window origin is made from: the window scrolls.
bool window_moves(float t, float c, uint32_t size) {
    if (t < c && c > 2.0f && c < (float)(int32_t)(size - 2)) return true;
    return t > c && c > 1.0f && c < (float)(int32_t)(size - 3);
}

void follow_body(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t mo = entry == 0xA16D4 ? r[PSP_A0] : r[PSP_S0];
    const uint32_t grid = psp_read32(mo + GRID);
    switch (entry) {
    case 0xA16D4: {
        const uint32_t x = psp_read32(r[PSP_A1]), y = psp_read32(r[PSP_A1] + 4);
        r[PSP_SP] -= kFollowFrame;
        const uint32_t sp = r[PSP_SP];
        psp_write32(sp + 8, x);
        psp_write32(sp + 12, y);
        psp_write32(sp + 16, r[PSP_S0]);
        psp_write32(sp + 20, r[PSP_RA]);
        r[PSP_S0] = mo;
        psp_write32(mo + SCROLL_FRAMES, 0);
        psp_write32(mo + ORG_X, x);
        psp_write32(mo + ORG_Y, y);
    }
        [[fallthrough]];
    case 0xA1704:
    case 0xA1774:
        if (window_moves(psp_read_f32(mo + ORG_X), psp_read_f32(mo + CAM_X), psp_read16(grid + GRID_WIDTH))) {
            psp_frame_leave(kFollowFrame, 1, 16, 20);
            psp_return();
            return;
        }
        [[fallthrough]];
    case 0xA17BC:
    case 0xA17C0:
    case 0xA180C:
        if (window_moves(psp_read_f32(mo + ORG_Y), psp_read_f32(mo + CAM_Y), psp_read16(grid + GRID_HEIGHT))) {
            psp_frame_leave(kFollowFrame, 1, 16, 20);
            psp_return();
            return;
        }
        [[fallthrough]];
    case 0xA1854:
        psp_write32(mo + CAM_X, psp_read32(mo + ORG_X));
        psp_write32(mo + CAM_Y, psp_read32(mo + ORG_Y));
        psp_set_args(mo, (uint32_t)trunc_i(psp_read_f32(mo + CAM_X)), (uint32_t)trunc_i(psp_read_f32(mo + CAM_Y)));
        psp_call_addr_at(REVEAL, 0xA1890);
        if (psp_cpu.unwind) return;
        [[fallthrough]];
    case 0xA1890:
        r[PSP_A0] = mo;
        psp_call_fn_at(psp_func_000A0958, 0xA1898);
        if (psp_cpu.unwind) return;
        [[fallthrough]];
    case 0xA1898:
    case 0xA1858: {
        psp_frame_leave(kFollowFrame, 1, 16, 20);
        psp_return();
        return;
    }
    default: psp_unresumable_entry(entry);
    }
}

} // namespace

void psp_body_000A1554(uint32_t entry) { move_body(entry); }
void psp_func_000A1554() { move_body(0xA1554); }
void psp_func_000A1584() { move_body(0xA1584); }
void psp_body_000A15A0(uint32_t entry) { move_body(entry); }
void psp_func_000A15A0() { move_body(0xA15A0); }
void psp_func_000A1618() { move_body(0xA1618); }
void psp_body_000A1620(uint32_t entry) { move_body(entry); }
void psp_func_000A1620() { move_body(0xA1620); }
void psp_body_000A1680(uint32_t entry) { move_body(entry); }
void psp_func_000A1680() { move_body(0xA1680); }
void psp_body_000A16D4(uint32_t entry) { follow_body(entry); }
void psp_func_000A16D4() { follow_body(0xA16D4); }
#define MV_MOVE_AT(a) \
    void psp_at_##a() { move_body(0x##a); }
MV_MOVE_AT(000A157C) MV_MOVE_AT(000A15C8) MV_MOVE_AT(000A1608) MV_MOVE_AT(000A1610) MV_MOVE_AT(000A1638)
MV_MOVE_AT(000A1650) MV_MOVE_AT(000A1698) MV_MOVE_AT(000A16B4)
#undef MV_MOVE_AT
#define MV_FOLLOW_AT(a) \
    void psp_at_##a() { follow_body(0x##a); }
MV_FOLLOW_AT(000A1704) MV_FOLLOW_AT(000A1774) MV_FOLLOW_AT(000A17BC) MV_FOLLOW_AT(000A17C0) MV_FOLLOW_AT(000A180C)
MV_FOLLOW_AT(000A1854) MV_FOLLOW_AT(000A1858) MV_FOLLOW_AT(000A1890) MV_FOLLOW_AT(000A1898)
#undef MV_FOLLOW_AT
