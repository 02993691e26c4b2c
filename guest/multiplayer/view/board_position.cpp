// Keeping the board's elements in step with the scene's scroll position, and
// the two facing functions that mirror an item standing in the room's left
// part and answer the x correction that goes with it.
#include "guest/multiplayer/view/view.h"
#include "guest/ui/layers/exports.h"

// Moves the board's built elements when the scroll position changes. The two roots go straight to
// the converted position; items follow, some with an offset from their grid cell and a mirrored
// scale. The layer calls act on the manager's current element, so each handle is focused before
// its scale or offset is set. The new position is recorded last, which lets the next call skip the
// work if nothing moved.
MV_POSITION_PIECES(MV_UNRESUMABLE)

namespace {

constexpr uint32_t kPosition = 0xA6CA4;

// Mirrors the current element for an item left of column 13: v0 = the
// correction trunc(width * scale x), else 0.
void facing(uint32_t fn, float width) {
    // Works on whichever element is current, so the caller focuses the item first. With width 52
    // and scale 1.0, column 12 gets x scale -1.0 and answers 52; column 13 keeps 1.0 and answers
    // 0.
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], b = r[PSP_A0], i = r[PSP_A1];
    const int32_t col = (int16_t)psp_read16(rb_item(b, i) + BI_COLUMN);
    const float sx = psp_read_f32(b + RB_SCALE_X), sy = psp_read_f32(b + RB_SCALE_Y);
    const bool mirror = col < 13;
    psp_cpu.fpr[12] = mirror ? -sx : sx;
    psp_cpu.fpr[13] = sy;
    if (psp_call_site(ui_layers::SET_CURRENT_SCALE, fn, 1, {psp_read32(b + RB_MANAGER), 0, 0, 0})) return;
    // Written after the layer call, which may leave its own value in v0.
    r[PSP_V0] = mirror ? psp_s16(psp_trunc_w_s(width * sx)) : 0;
    psp_return_to(ra);
}

// Uses two call sites, site and site + 1, so the roots take 1 to 4 and the item loop starts at 5.
// False means an unwind is passing.
bool place(uint32_t m, uint32_t handle, uint32_t x, uint32_t y, uint32_t site) {
    if (psp_call_site(ui_layers::FOCUS, kPosition, site, {m, handle, 0, 0})) return false;
    return !psp_call_site(ui_layers::SET_CURRENT_OFFSET, kPosition, site + 1, {m, psp_s16(x), psp_s16(y), 0});
}

} // namespace

void psp_func_000A6B7C() { facing(0xA6B7C, 52.0f); }
void psp_func_000A6C10() { facing(0xA6C10, 68.0f); }

// record_board_position_elements(a0 board, a1 scroll position).
void psp_func_000A6CA4() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], b = r[PSP_A0], p = r[PSP_A1];
    // Below step 6 the element build has not finished, so there is nothing to move yet.
    if ((int32_t)psp_read32(b + RB_STEP) < 6) { psp_return(); return; }
    const float px = psp_read_f32(p), py = psp_read_f32(p + 4);
    // Only x and y are compared; a change in the third float alone moves nothing and is not
    // stored.
    if (px == psp_read_f32(b + RB_PLACED) && py == psp_read_f32(b + RB_PLACED + 4)) { psp_return(); return; }
    const uint32_t x = mv_screen(px), y = mv_screen(py);
    const uint32_t m = psp_read32(b + RB_MANAGER);
    for (uint32_t k = 0; k < 2; ++k) {
        const uint32_t h = psp_read32(b + RB_ROOTS + 4 * k);
        if (h != 0 && !place(m, h, x, y, 1 + 2 * k)) return;
    }
    const uint32_t n = mv_item_count(b);
    const float sx = psp_read_f32(b + RB_SCALE_X), sy = psp_read_f32(b + RB_SCALE_Y);
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t h = psp_read32(rb_handle(b, i));
        if (h == 0) continue;
        if (psp_call_site(ui_layers::FOCUS, kPosition, 5, {m, h, 0, 0})) return;
        const uint32_t item = rb_item(b, i);
        uint32_t ex = x, ey = y;
        // Items of kind 0, or with a nonzero foot byte, skip this and sit at the plain scroll
        // position.
        if (psp_read8(item + BI_KIND) != 0 && psp_read8(item + BI_FOOT) == 0) {
            const int32_t col = (int16_t)psp_read16(item + BI_COLUMN), row = (int16_t)psp_read16(item + BI_ROW);
            // Cells are 16 units wide before scaling. With x 100, y 20, scale 1.0, column 10 and
            // row 5, the cell is at (260, 100). A small item subtracts (8, 16) and adds the
            // correction 52, ending at (304, 84); a large one subtracts (16, 32) and adds 68,
            // ending at (312, 68).
            const uint32_t X = psp_s16(x + psp_trunc_w_s((float)(col * 16) * sx));
            const uint32_t Y = psp_s16(y + psp_trunc_w_s((float)(row * 16) * sy));
            const bool large = (psp_read16(rb_flags(b, i)) & IF_LARGE) != 0;
            const uint32_t dx = large ? 16 : 8, dy = large ? 32 : 16;
            psp_set_args(b, i);
            if (psp_call_fn_site(large ? psp_func_000A6C10 : psp_func_000A6B7C, kPosition, large ? 7 : 6)) return;
            ex = psp_s16(psp_s16(X - dx) + psp_v0());
            ey = psp_s16(Y - dy);
        }
        if (psp_call_site(ui_layers::SET_CURRENT_OFFSET, kPosition, 8, {m, psp_s16(ex), psp_s16(ey), 0})) return;
        psp_preempt_check();
    }
    // Stored only once the loop is through. A call that leaves early keeps the old position, so
    // the next one places the elements again.
    psp_write_f32(b + RB_PLACED, px);
    psp_write_f32(b + RB_PLACED + 4, py);
    psp_write_f32(b + RB_PLACED + 8, psp_read_f32(p + 8));
    psp_return_to(ra);
}
