// The player actor's per-frame update: the view origin, the wait for its
// bundles, the build of its elements on the first frame after loading, and
// the state step (movement, pose choice, companion). All pieces share the
// 128-byte frame the first piece opens: f20 at sp+84, s0..s5 at sp+88..108,
// ra at sp+112.
#include "guest/multiplayer/draw/draw.h"
#include "guest/data/progress/exports.h"
#include "guest/inline/exports.h"
#include "guest/multiplayer/view/exports.h"
#include "guest/ui/layers/exports.h"

namespace {

// Advances one actor by a frame through pieces that hand over to each other without returning to
// the caller in between. The first piece either leaves early, builds the elements and goes on, or
// jumps straight to the state step. Between pieces the actor stays in s0 and the origin in s1, and
// the frame stays open until leave_with restores the registers and sets the result. After a call
// that unwinds, a piece must return at once and leave that frame alone.
uint32_t* R = psp_cpu.gpr;
constexpr uint32_t k_frame = 128, k_save_f20 = 84, k_save_s = 88, k_save_ra = 112;

// This closes the frame opened at 0x000AF620, so it must run once per update and be the last thing
// on its path.
void leave_with(uint32_t v0) {
    const uint32_t sp = R[PSP_SP];
    psp_cpu.fpr[20] = psp_read_f32(sp + k_save_f20);
    for (int i = 0; i < 6; ++i) R[PSP_S0 + i] = psp_read32(sp + k_save_s + 4u * (uint32_t)i);
    R[PSP_RA] = psp_read32(sp + k_save_ra);
    R[PSP_SP] = sp + k_frame;
    R[PSP_V0] = v0;
    psp_return();
}

uint32_t self_mgr() { return psp_read32(R[PSP_S0] + MPA_MGR); }
// True means the call unwound and the caller must return. The three helpers here name 0x000AF814
// as the calling function, so they fit only that piece, where each use has its own site number.
bool restart(uint32_t element, uint32_t site) {
    psp_set_args(self_mgr(), psp_s16(element), 0);
    return psp_call_site(ui_layers::RESTART_ELEMENT, 0x000AF814, site);
}
// The byte is sign-extended, so a stored 0xFF is -1 and not 255 when it is added to an element
// base.
uint32_t facing_of(uint32_t self) { return (uint32_t)(int32_t)(int8_t)psp_read8(self + MPA_FACING); }
// The facing is stored only after the call has completed. On an unwind the old one stays.
bool face(uint32_t mask, uint32_t site) {
    psp_set_args(R[PSP_S0], mask);
    if (psp_call_site(0x000B2F04, 0x000AF814, site)) return true;
    psp_write8(R[PSP_S0] + MPA_FACING, R[PSP_V0]);
    return false;
}
bool set_position(uint32_t p, uint32_t site) {
    psp_set_args(R[PSP_S0], p);
    return psp_call_site(0x000AEC88, 0x000AF814, site);
}

} // namespace

// a0 actor, a1 origin vector (x, y, z) -> 0, or a zone activation's code.
// s4 holds the pose-element counter of the build loop (entry 0xAF700).
void psp_body_000AF620(uint32_t entry) {
    switch (entry) {
    case 0x000AF620: {
        R[PSP_SP] -= k_frame;
        const uint32_t sp = R[PSP_SP];
        psp_write_f32(sp + k_save_f20, psp_cpu.fpr[20]);
        for (int i = 0; i < 6; ++i) psp_write32(sp + k_save_s + 4u * (uint32_t)i, R[PSP_S0 + i]);
        psp_write32(sp + k_save_ra, R[PSP_RA]);
        const uint32_t self = R[PSP_A0], origin = R[PSP_A1];
        R[PSP_S0] = self;
        R[PSP_S1] = origin;
        // Only x and y decide whether the origin changed. A change in z alone is not copied and
        // leaves s2 at 0.
        const bool same = psp_read_f32(origin) == psp_read_f32(self + MPA_ORIGIN) &&
                          psp_read_f32(self + MPA_ORIGIN + 4) == psp_read_f32(origin + 4);
        R[PSP_S2] = same ? 0 : 1;
        if (!same) mpd_copy_f32(self + MPA_ORIGIN, origin, 3);
        if (psp_read32(self + MPA_MGR) == 0) { psp_func_000AFCF8(); return; }
        // The state step compares a1 with s3, so both must be set on either way into it.
        R[PSP_S3] = 2;
        R[PSP_A1] = psp_read32(self + MPA_STATE);
        if (R[PSP_A1] != 0) { psp_func_000AF814(); return; }
        R[PSP_A0] = psp_read32(self + MPA_MGR);
        if (psp_call_site(ui_layers::LOADING, 0x000AF620, 1)) return;
        if (R[PSP_V0] != 0) { psp_func_000AFCF8(); return; }
        uint32_t s = R[PSP_S0];
        psp_set_args(s, psp_read32(s + MPA_ID), psp_read8(s + MPA_VARIANT));
        if (psp_call_site(0x000B2CC4, 0x000AF620, 2)) return;
        s = R[PSP_S0];
        psp_set_args(psp_read32(s + MPA_MGR), psp_s16(psp_read16(s + MPA_LAYER)), R[PSP_V0], 0);
        // The fifth argument travels in t0, beside the four that psp_set_args has just placed.
        R[PSP_T0] = 1;
        if (psp_call_site(ui_layers::CREATE_IN_LAYER, 0x000AF620, 3)) return;
        psp_write32(R[PSP_S0] + MPA_ELEMENT, R[PSP_V0]);
        R[PSP_S4] = 0;
        [[fallthrough]];
    }
    case 0x000AF700:
        for (;;) {
            const uint32_t s = R[PSP_S0];
            // Entry 16 of the actor's class table gives the number of poses, and it is asked again
            // on each pass. The counter is in s4 and not in a local, so entering at 0x000AF700
            // goes on with the pose s4 names.
            mpd_call_entry(psp_read32(s + MPA_CLASS), 16, s, 0x000AF700 + 4);
            if (psp_cpu.unwind) return;
            const int32_t i = (int16_t)R[PSP_S4];
            if (!(i < (int32_t)R[PSP_V0])) break;
            // A pose is a pair of bytes: pose 3 reads offsets 6 and 7 and binds them to element
            // base + 3.
            const uint32_t at = R[PSP_S0] + MPA_POSES + 2 * (uint32_t)i;
            psp_set_args(self_mgr(), psp_s16(psp_read16(R[PSP_S0] + MPA_BASE) + (uint32_t)i), psp_read8(at),
                         psp_read8(at + 1));
            R[PSP_T0] = 0;
            if (psp_call_site(ui_layers::BIND_ELEMENT, 0x000AF700, 2)) return;
            R[PSP_S4] = psp_s16(R[PSP_S4] + 1);
            psp_preempt_check();
        }
        {
            const uint32_t s = R[PSP_S0];
            // A position of exactly (0, 0) counts as not set and gets the default place. A zero on
            // one axis alone is kept.
            if (psp_read_f32(s + MPA_POS) == 0.0f && psp_read_f32(s + MPA_POS + 4) == 0.0f) {
                psp_write_f32(s + MPA_POS, 416.0f);
                psp_write_f32(s + MPA_POS + 4, 136.0f);
            }
            psp_set_args(s, 0x40);
            if (psp_call_site(0x000B2F04, 0x000AF700, 3)) return;
        }
        {
            const uint32_t s = R[PSP_S0];
            // The facing must be stored before the next line, since facing_of reads it back from
            // the actor.
            psp_write8(s + MPA_FACING, R[PSP_V0]);
            const uint32_t e = psp_s16(psp_read16(s + MPA_BASE) + facing_of(s));
            psp_write16(s + MPA_SHOWN, e);
            psp_set_args(psp_read32(s + MPA_MGR), e, 0);
            if (psp_call_site(ui_layers::RESTART_ELEMENT, 0x000AF700, 4)) return;
        }
        R[PSP_A0] = R[PSP_S0];
        if (psp_call_site(0x000AED04, 0x000AF700, 5)) return;
        psp_set_args(R[PSP_S0], 0);
        if (psp_call_site(inlined::STEP2_ADVANCE, 0x000AF700, 6)) return;
        R[PSP_S3] = 2;
        // The state is read again after the advance call, so movement runs in this same frame only
        // if it is now 2.
        R[PSP_A1] = psp_read32(R[PSP_S0] + MPA_STATE);
        psp_func_000AF814();
        return;
    default:
        psp_unresumable_entry(entry);
    }
}
void psp_func_000AF620() { psp_body_000AF620(0x000AF620); }
void psp_func_000AF700() { psp_body_000AF620(0x000AF700); }

// s0 actor, s1 origin vector, s2 1 when the origin changed, s3 2, a1 state[0].
// s4 keeps the moving flag and s5 the facing from before the step.
void psp_func_000AF814() {
    // In any other state the movement and pose choice are skipped, but the companion part below
    // still runs.
    if (R[PSP_A1] == R[PSP_S3]) {
        uint32_t s = R[PSP_S0];
        R[PSP_S4] = psp_read32(s + MPA_MOVING);
        R[PSP_S5] = facing_of(s);
        if (psp_read8(s + MPA_CONTROL) == 2) {
            const float px = psp_read_f32(s + MPA_POS), py = psp_read_f32(s + MPA_POS + 4);
            const float dx0 = psp_read_f32(s + MPA_DEST), dy0 = psp_read_f32(s + MPA_DEST + 4);
            if (px == dx0 && py == dy0) {
                // An actor already at its destination is placed again only when the origin has
                // moved.
                if (R[PSP_S2] == 1 && set_position(s + MPA_POS, 1)) return;
                psp_write32(R[PSP_S0] + MPA_MOVING, 0);
            } else {
                R[PSP_A0] = R[PSP_SP];
                if (psp_call_site(inlined::STORE_ZERO_WORD, 0x000AF814, 2)) return;
                s = R[PSP_S0];
                const float dx = dx0 == px ? 0.0f : dx0 - px;
                const float dy = dy0 == py ? 0.0f : dy0 - py;
                // The mask has 0x10 for negative y, 0x20 for positive x, 0x40 for positive y and
                // 0x80 for negative x. Going from (100, 50) to (110, 40) gives 0x20 + 0x10 = 0x30.
                uint32_t mask = 0;
                if (dx > 0.0f) mask = dy < 0.0f ? 0x30 : dy > 0.0f ? 0x60 : 0x20;
                else if (dx < 0.0f) mask = dy < 0.0f ? 0x90 : dy > 0.0f ? 0xC0 : 0x80;
                else mask = dy < 0.0f ? 0x10 : dy > 0.0f ? 0x40 : 0;
                psp_write32(R[PSP_SP], mask);
                if (face(psp_read32(R[PSP_SP]), 3)) return;
                // The destination itself is passed on, not a point part of the way there.
                if (set_position(R[PSP_S0] + MPA_DEST, 4)) return;
                psp_write32(R[PSP_S0] + MPA_MOVING, 1);
            }
        } else {
            if (psp_read8(s + MPA_CONTROL) == 0) {
                psp_set_args(data_progress::globals::PROGRESS_MODEL, multiplayer_scene::progress_flags::FLAG_644);
                if (psp_call_site(data_progress::TEST_FLAG, 0x000AF814, 5)) return;
                if (R[PSP_V0] == 0 && !mpd_scene_change_pending()) {
                    const uint32_t a = R[PSP_S0], sp = R[PSP_SP];
                    // The call gets copies in the frame: three floats at sp+44 and two at sp+56,
                    // which end just below the companion's point at sp+64.
                    mpd_copy_f32(sp + 44, a + MPA_POS, 3);
                    mpd_copy_f32(sp + 56, a + MPA_DIR_X, 2);
                    psp_set_args(psp_read32(a + MPA_BOARD), sp + 44, sp + 56, facing_of(a));
                    if (psp_call_site(multiplayer_view::BOARD_ACTIVATE_ZONE, 0x000AF814, 6)) return;
                    // A zone code ends the update here, so this frame has no movement, pose choice
                    // or companion step.
                    if (R[PSP_V0] != 0) { leave_with(R[PSP_V0]); return; }
                }
            }
            R[PSP_A0] = R[PSP_S0];
            if (psp_call_site(0x000AF2C4, 0x000AF814, 7)) return;
            psp_set_args(R[PSP_SP] + 40, R[PSP_V0]);
            if (psp_call_site(inlined::STORE_WORD, 0x000AF814, 8)) return;
            const uint32_t mask = psp_read32(R[PSP_SP] + 40);
            if (face(mask, 9)) return;
            // Only the four direction bits count as movement. Other bits in the mask still reach
            // the facing call but leave the actor standing.
            const uint32_t moving = (mask & 0xF0) ? 1 : 0;
            psp_write32(R[PSP_S0] + MPA_MOVING, moving);
            if (moving) {
                R[PSP_A0] = R[PSP_S0];
                if (psp_call_site(0x000AED04, 0x000AF814, 10)) return;
                // The flag is 1 during the call, and the result then replaces it. A result of 0
                // makes the pose choice below treat the actor as standing.
                psp_write32(R[PSP_S0] + MPA_MOVING, R[PSP_V0]);
            } else if (set_position(R[PSP_S0] + MPA_POS, 11)) {
                return;
            }
        }
        // Pose choice.
        s = R[PSP_S0];
        const uint32_t b = psp_read16(s + MPA_BASE), f = facing_of(s);
        // w is the moving flag from before the step and m the one after it. Standing elements
        // start at the base and moving ones 8 later: with base 100 and facing 3 they are 103 and
        // 111.
        const uint32_t w = R[PSP_S4], m = psp_read32(s + MPA_MOVING);
        if (w != 0 && m == 0) {
            if (restart(b + f, 12)) return;
            psp_write32(R[PSP_S0] + MPA_3512, 0);
        } else if (w != 0) {
            // While the actor keeps moving, the element is restarted only on a change of facing.
            // Doing it each frame would hold the animation at its start.
            if (f != R[PSP_S5] && restart(b + 8 + f, 13)) return;
            psp_write32(R[PSP_S0] + MPA_3512, 0);
        } else if (m != 0) {
            if (restart(b + 8 + f, 14)) return;
        } else {
            const uint32_t shown = psp_read16(s + MPA_SHOWN);
            // Both sides are cut to 16 bits because the shown id is stored that way, while the sum
            // can be wider.
            if ((uint16_t)shown != (uint16_t)(b + f)) {
                psp_set_args(self_mgr(), psp_s16(shown));
                if (psp_call_site(ui_layers::ELEMENT_AT_END, 0x000AF814, 15)) return;
                if (R[PSP_V0] == 1) {
                    s = R[PSP_S0];
                    const uint32_t q = psp_read16(s + MPA_QUEUED);
                    // A negative queued id means none, and the standing element is used. The
                    // queued value is not cleared here.
                    const uint32_t e = (int16_t)q >= 0 ? q : psp_read16(s + MPA_BASE) + facing_of(s);
                    psp_write16(s + MPA_SHOWN, e);
                    if (restart(e, 16)) return;
                }
            }
        }
    }
    // The companion.
    const uint32_t s = R[PSP_S0];
    const uint32_t id = psp_read32(s + MPA_ID);
    // The unsigned subtraction makes this one range test for ids 14 to 22. Smaller ids wrap to
    // huge values and fail it.
    if (id - 14 <= 8) { psp_func_000AFCF8(); return; }
    // For ids 2 and 3 the element 33 above the base, such as 133 for base 100, passes 0 instead of
    // 1 and skips the placing call.
    if ((id == 2 || id == 3) &&
        (int32_t)(int16_t)psp_read16(s + MPA_SHOWN) - (int32_t)(int16_t)psp_read16(s + MPA_BASE) == 33) {
        psp_set_args(s + MPA_COMPANION, 0);
        if (psp_call_site(0x000B0158, 0x000AF814, 17)) return;
        psp_func_000AFCF8();
        return;
    }
    if (psp_read8(s + MPA_WANTED) == 0) { psp_func_000AFCF8(); return; }
    const uint32_t sp = R[PSP_SP], o = R[PSP_S1];
    // The point is the actor's position plus the caller's origin: (416, 136) with origin (-200, 0)
    // gives (216, 136). Reading the origin through s1 also picks up a change in z that the stored
    // copy missed.
    for (uint32_t i = 0; i < 3; ++i)
        psp_write_f32(sp + 64 + 4 * i, psp_read_f32(s + MPA_POS + 4 * i) + psp_read_f32(o + 4 * i));
    mpd_copy_f32(sp + 76, s + MPA_DIR_X, 2);
    psp_set_args(s + MPA_COMPANION, sp + 64, sp + 76, psp_read32(s + MPA_ELEMENT));
    if (psp_call_site(0x000B07A0, 0x000AF814, 18)) return;
    psp_set_args(R[PSP_S0] + MPA_COMPANION, 1);
    if (psp_call_site(0x000B0158, 0x000AF814, 19)) return;
    psp_func_000AFCF8();
}

void psp_func_000AFCF8() { leave_with(0); }
