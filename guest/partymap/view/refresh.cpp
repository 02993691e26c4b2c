// Tile picture refresh: once a window cell's base picture has played to
// its end, its resting animation starts again (visited tiles, then
// revealed ones). One function split at its loop heads; the pieces share
// a 32-byte frame (s0-s5 at +0, ra at +24) and hold s0 the map object,
// s1 the window row, s2 the map row and s3 the window column.
#include "guest/partymap/view/view.h"

using namespace mv;

namespace {

constexpr uint32_t kRefreshFrame = 32;

int32_t map_index(uint32_t window, float origin) {
    return (int32_t)psp_trunc_w_s((float)(int32_t)window + origin);
}

} // namespace

void psp_func_000A0F7C() {
    uint32_t* r = psp_cpu.gpr;
    psp_frame_enter(kRefreshFrame, 6, 0, 24);
    r[PSP_S0] = r[PSP_A0];
    r[PSP_S1] = 0;
    psp_func_000A0FA8();
}

// Row head: a row off the map is passed over before its columns.
void psp_func_000A0FA8() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t mo = r[PSP_S0];
    const int32_t row = map_index(r[PSP_S1], psp_read_f32(mo + WIN_Y));
    r[PSP_S2] = (uint32_t)row;
    if (row < 0 || row >= (int32_t)psp_read16(psp_read32(mo + GRID) + GRID_HEIGHT)) {
        psp_func_000A10AC();
        return;
    }
    r[PSP_S3] = 0;
    psp_func_000A0FE0();
}

namespace {

// One window cell: true when an unwind passes.
bool refresh_cell(uint32_t mo, uint32_t wc, uint32_t wr, uint32_t map_row) {
    const uint32_t grid = psp_read32(mo + GRID);
    const int32_t col = map_index(wc, psp_read_f32(mo + WIN_X));
    if (col < 0 || col >= (int32_t)psp_read16(grid + GRID_WIDTH)) return false;
    const uint32_t tile = cell_at(grid, (uint32_t)col, map_row).tile;
    if ((tile & 0xFF) == 0) return false;
    const uint32_t obj = psp_read32(mo + WINDOW + 208 * wr + 16 * wc + 4);
    if (obj == 0) return false;
    if ((int32_t)psp_read32(obj + 436) < (int32_t)psp_read32(obj + 432)) return false;
    const uint32_t n = (tile & 0x8000) ? 4 : (tile & 0x4000) ? 3 : 0;
    if (n == 0) return false;
    psp_set_args(mo, wc, wr, n);
    return psp_call_ret(CELL_ANIMATION, n == 4 ? 0xA1078 : 0xA109C);
}

} // namespace

// Column loop.
void psp_body_000A0FE0(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    if (entry != 0xA0FE0) psp_unresumable_entry(entry);
    while ((int32_t)r[PSP_S3] < 13) {
        if (refresh_cell(r[PSP_S0], r[PSP_S3], r[PSP_S1], r[PSP_S2])) return;
        r[PSP_S3] += 1;
        if (psp_preempt_req) psp_preempt_point();
    }
    psp_func_000A10AC();
}
void psp_func_000A0FE0() { psp_body_000A0FE0(0xA0FE0); }
void psp_at_000A1078() { psp_body_000A0FE0(0xA1078); }
void psp_at_000A1084() { psp_body_000A0FE0(0xA1084); }
void psp_at_000A109C() { psp_body_000A0FE0(0xA109C); }
void psp_at_000A10A0() { psp_body_000A0FE0(0xA10A0); }

void psp_func_000A10AC() {
    psp_cpu.gpr[PSP_S1] += 1;
    psp_func_000A10B0();
}

void psp_func_000A10B0() {
    if ((int32_t)psp_cpu.gpr[PSP_S1] < 12) {
        psp_func_000A0FA8();
        return;
    }
    psp_frame_leave(kRefreshFrame, 6, 0, 24);
    psp_return();
}
