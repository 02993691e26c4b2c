// The companion's two followers: each shown one trails the target point on
// the side away from the actor's facing, eases toward its place and turns
// with the actor through its turning element.
#include "guest/multiplayer/draw/draw.h"
#include "guest/inline/exports.h"
#include "guest/ui/layers/exports.h"

namespace {

// Runs one routine twice, once for each settings record, to move and animate two followers. A run
// takes the companion, the target point and the direction from s0 to s2, finds the side the
// follower belongs on, starts a turn if that side has changed, eases the stored position and then
// ends a finished turn. Both runs use the same flag word and manager, but with separate bits,
// positions and animation indexes. If the first run unwinds, the second is not started.
uint32_t* R = psp_cpu.gpr;

// handle, pos and index are offsets from the companion, while shown and facing are masks in its
// flag word. The r_ values are the return addresses handed to the calls in step, one for each call
// site, and they differ between A and B.
struct Follower {
    uint32_t shown, facing, handle;
    float side, height;
    bool divide; // A divides the difference by 5, B multiplies it by 0.125
    uint32_t pos, index;
    bool offset_b;
    uint32_t r_focus, r_turn_neg, r_clear, r_turn_pos, r_set, r_place, r_settled, r_rest;
};
constexpr Follower k_a = {0x4, 0x1, MAC_HANDLE_A, 16.0f, -72.0f, true, MAC_POS_A, MAC_INDEX_A, false,
                          0xB03B0, 0xB0434, 0xB0444, 0xB0478, 0xB0488, 0xB0508, 0xB0530, 0xB0574};
constexpr Follower k_b = {0x8, 0x2, MAC_HANDLE_B, 32.0f, -88.0f, false, MAC_POS_B, MAC_INDEX_B, true,
                          0xB0590, 0xB0620, 0xB0630, 0xB0670, 0xB0680, 0xB0700, 0xB0730, 0xB0778};

// Index 1 is the turn, and 0 and 2 are the two resting elements. The sum is cut to a signed 16-bit
// id, so with a base of 100 the turn of A is 101.
uint32_t element_id(uint32_t self, const Follower& p, uint32_t index) {
    const uint32_t base = psp_read16(self + MAC_BASE);
    return psp_s16(p.offset_b ? index + base + psp_read16(self + MAC_OFFSET_B) : base + index);
}

// false when an unwind passes.
bool step(const Follower& p) {
    const uint32_t self = R[PSP_S0], target = R[PSP_S1], dir = R[PSP_S2];
    if ((psp_read32(self + MAC_FLAGS) & p.shown) == 0) return true;
    if (psp_read32(self + p.handle) == 0) {
        mpd_guard("a shown follower has no element");
        return true;
    }
    const uint32_t mgr = psp_read32(self + MAC_MGR);
    psp_set_args(mgr, psp_read32(self + p.handle));
    if (psp_call_ret(ui_layers::FOCUS, p.r_focus)) return false;
    const float x = psp_read_f32(target), y = psp_read_f32(target + 4), z = psp_read_f32(target + 8);
    const float fx = psp_read_f32(dir);
    // A direction x of zero goes with the negative side. For a target x of 200, A aims at 184 when
    // the direction is positive and at 216 otherwise.
    const float xs = (0.0f >= fx) ? x + p.side : x - p.side;
    const float ys = y + p.height;
    const bool face_pos = x >= xs;
    const bool has_bit = psp_read32(self + MAC_FLAGS) & p.facing;
    // The bit holds the side last turned to, so a turn starts only when the side changes and is
    // not restarted while it plays. A reversal in mid-turn restarts it with the other last
    // argument.
    if (face_pos && !has_bit) {
        psp_write16(self + p.index, 1);
        psp_set_args(mgr, element_id(self, p, 1), 1);
        if (psp_call_ret(ui_layers::RESTART_ELEMENT, p.r_turn_pos)) return false;
        psp_set_args(self + MAC_FLAGS, p.facing, 1);
        if (psp_call_ret(inlined::SET_FLAGS32, p.r_set)) return false;
    } else if (!face_pos && has_bit) {
        psp_write16(self + p.index, 1);
        psp_set_args(mgr, element_id(self, p, 1), 0);
        if (psp_call_ret(ui_layers::RESTART_ELEMENT, p.r_turn_neg)) return false;
        psp_set_args(self + MAC_FLAGS, p.facing, 0);
        if (psp_call_ret(inlined::SET_FLAGS32, p.r_clear)) return false;
    }
    const float tx = xs - 48.0f, ty = ys - 48.0f;
    const float cx = psp_read_f32(self + p.pos), cy = psp_read_f32(self + p.pos + 4), cz = psp_read_f32(self + p.pos + 8);
    float nx, ny, nz;
    if (p.divide) {
        // A covers a fifth of the remaining distance per call: from 186 toward 136, x becomes 176.
        // The z follows the target without an offset.
        nx = cx + (tx - cx) / 5.0f;
        ny = cy + (ty - cy) / 5.0f;
        nz = cz + (z - cz) / 5.0f;
    } else {
        nx = cx + (tx - cx) * 0.125f;
        ny = cy + (ty - cy) * 0.125f;
        nz = cz + (z - cz) * 0.125f;
    }
    psp_write_f32(self + p.pos, nx);
    psp_write_f32(self + p.pos + 4, ny);
    psp_write_f32(self + p.pos + 8, nz);
    // Only the values passed on are whole numbers. The stored position keeps its fraction, without
    // which easing steps smaller than one unit would be lost.
    psp_set_args(mgr, mpd_trunc16(nx), mpd_trunc16(ny));
    if (psp_call_ret(ui_layers::SET_CURRENT_OFFSET, p.r_place)) return false;
    if ((int16_t)psp_read16(self + p.index) != 1) return true;
    psp_set_args(mgr, element_id(self, p, 1));
    if (psp_call_ret(ui_layers::ELEMENT_SETTLED, p.r_settled)) return false;
    if (R[PSP_V0] == 0) return true;
    // The flags are read again because this same call may have just changed the facing bit.
    const uint32_t index = (psp_read32(self + MAC_FLAGS) & p.facing) ? 2 : 0;
    psp_write16(self + p.index, index);
    psp_set_args(mgr, element_id(self, p, index), 0);
    return !psp_call_ret(ui_layers::RESTART_ELEMENT, p.r_rest);
}

} // namespace

// a0 companion, a1 target point, a2 direction vector (x read).
void psp_func_000B0368() {
    R[PSP_SP] -= 32;
    const uint32_t sp = R[PSP_SP];
    for (int i = 0; i < 3; ++i) psp_write_f32(sp + 4u * (uint32_t)i, psp_cpu.fpr[20 + 2 * i]);
    for (int i = 0; i < 4; ++i) psp_write32(sp + 12 + 4u * (uint32_t)i, R[PSP_S0 + i]);
    psp_write32(sp + 28, R[PSP_RA]);
    R[PSP_S0] = R[PSP_A0];
    R[PSP_S1] = R[PSP_A1];
    R[PSP_S2] = R[PSP_A2];
    // On an unwind the frame stays open and the saved registers stay on the guest stack, so this
    // path must not run the restore below.
    if (!step(k_a)) return;
    if (!step(k_b)) return;
    const uint32_t at = R[PSP_SP];
    for (int i = 0; i < 3; ++i) psp_cpu.fpr[20 + 2 * i] = psp_read_f32(at + 4u * (uint32_t)i);
    for (int i = 0; i < 4; ++i) R[PSP_S0 + i] = psp_read32(at + 12 + 4u * (uint32_t)i);
    R[PSP_RA] = psp_read32(at + 28);
    R[PSP_SP] = at + 32;
    psp_return();
}
