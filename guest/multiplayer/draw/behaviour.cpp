// The direction mask a player actor moves by in one frame: the pad for the
// local player, otherwise the arm of its behaviour mode, read from the
// module's mode table. A timed behaviour decides anew only when its timer
// has run out and answers its last choice meanwhile.
#include "guest/multiplayer/draw/draw.h"
#include "guest/data/progress/exports.h"
#include "guest/inline/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/layers/exports.h"

namespace {

uint32_t* R = psp_cpu.gpr;

// Direction bits are 0x10 up, 0x20 right, 0x40 down and 0x80 left, so 0x30 is up and right. The
// moves in each row cancel out: row 2 is four steps up and four down. An unhindered walker
// therefore ends a round where it began.
constexpr uint32_t k_patterns[5][8] = {
    {0x30, 0x60, 0xC0, 0x90, 0x90, 0xC0, 0x60, 0x30},
    {0x30, 0x90, 0xC0, 0x60, 0xC0, 0x60, 0x30, 0x90},
    {0x10, 0x10, 0x10, 0x10, 0x40, 0x40, 0x40, 0x40},
    {0x80, 0x80, 0x80, 0x80, 0x20, 0x20, 0x20, 0x20},
    {0x30, 0x30, 0xC0, 0xC0, 0xC0, 0xC0, 0x30, 0x30},
};

// The cases come from the same list that defines the arm entry functions at the end of this body,
// so the two can't drift apart. An arm added to the list also needs a case in the switch, or it
// ends in psp_unresumable_entry.
bool is_arm(uint32_t a) {
    switch (a) {
#define MPD_ARM_CASE(x) case 0x##x:
    MPD_INPUT_ARMS(MPD_ARM_CASE)
#undef MPD_ARM_CASE
        return true;
    default:
        return false;
    }
}

// Signed, because the count runs on below zero and must then still read as run out.
int32_t timer(uint32_t self) { return (int32_t)psp_read32(self + MPA_TIMER); }

} // namespace

// Frame of 80: the result word at sp+0, s0 at +64, s1 at +68, ra at +72;
// every arm runs in it with s0 = the actor.
void psp_body_000AF2C4(uint32_t entry) {
    // The switch works as a jump table over entry addresses. An arm sets the next entry and loops,
    // and the paths meet at 0x000AF608, which closes the frame.
    for (;;) {
        switch (entry) {
        case 0x000AF2C4: {
            psp_frame_enter(80, 2, 64, 72);
            R[PSP_S0] = R[PSP_A0];
            // The result word starts at 0, so an arm that writes nothing makes the actor stand.
            psp_set_args(R[PSP_SP], 0);
            if (psp_call_site(inlined::STORE_WORD, 0x000AF2C4, 1)) return;
            const uint32_t self = R[PSP_S0];
            // Counted down once per call whichever path follows, so the timed arms only test and
            // reload it.
            psp_write32(self + MPA_TIMER, psp_read32(self + MPA_TIMER) - 1);
            if (psp_read8(self + MPA_CONTROL) == 0) {
                psp_set_args(data_progress::globals::PROGRESS_MODEL, multiplayer_scene::progress_flags::FLAG_644);
                if (psp_call_site(data_progress::TEST_FLAG, 0x000AF2C4, 2)) return;
                // The pad is used only while the flag is clear and no scene change is pending.
                // Otherwise even the local player falls through to its behaviour mode.
                if (R[PSP_V0] == 0 && !mpd_scene_change_pending()) {
                    // The whole held word is stored without masking, so a reader must test the
                    // direction bits and not compare the value.
                    psp_write32(R[PSP_SP], psp_read32(sys::globals::PAD_HELD));
                    entry = 0x000AF608;
                    continue;
                }
            }
            // The mode is signed and shifted by one: -1 uses slot 0 and 12 uses slot 13. Mode 13
            // or anything below -1 fails the unsigned test and stands.
            const uint32_t k = psp_s16(psp_read16(R[PSP_S0] + MPA_MODE)) + 1;
            if (k >= 14) { entry = 0x000AF608; continue; }
            const uint32_t target = psp_read32(MPD_MODE_TABLE + 4 * k);
            // A table address that isn't in the arm list is dispatched with this frame still open.
            if (!is_arm(target)) { psp_dispatch(target); return; }
            entry = target;
            continue;
        }
        case 0x000AF380: // wander
            R[PSP_A0] = R[PSP_S0];
            if (psp_call_site(0x000AEE2C, 0x000AF2C4, 3)) return;
            psp_write32(R[PSP_SP], R[PSP_V0]);
            entry = 0x000AF608;
            continue;
        case 0x000AF398: { // walk to the walk target
            const uint32_t self = R[PSP_S0];
            const float x = psp_read_f32(self + MPA_POS), y = psp_read_f32(self + MPA_POS + 4);
            const float tx = psp_read_f32(self + MPA_TARGET), ty = psp_read_f32(self + MPA_TARGET + 4);
            // The sign is that of position minus target: 1 means the target lies to the left, or
            // above in the next line, since y grows downward.
            const int sx = tx < x ? 1 : x < tx ? -1 : 0;
            const int sy = ty < y ? 1 : y < ty ? -1 : 0;
            uint32_t mask = 0;
            // From (100, 100) to (84, 100) sx is 1 and sy is 0, giving 0x80, left. When both axes
            // match, the mask stays 0 and the mode goes back to MPA_HOME.
            if (sx > 0) mask = sy > 0 ? 0x90 : sy < 0 ? 0xC0 : 0x80;
            else if (sx < 0) mask = sy > 0 ? 0x30 : sy < 0 ? 0x60 : 0x20;
            else if (sy != 0) mask = sy > 0 ? 0x10 : 0x40;
            else psp_write16(self + MPA_MODE, psp_read16(self + MPA_HOME));
            psp_write32(R[PSP_SP], mask);
            entry = 0x000AF608;
            continue;
        }
        case 0x000AF494:
        case 0x000AF578: // stand
            entry = 0x000AF608;
            continue;
        case 0x000AF49C:
        case 0x000AF4D4:
        case 0x000AF50C:
        case 0x000AF544: { // repeat a pose every 150 frames
            // These are offsets from the base, not animation numbers: offset 24 is the entry with
            // number 25. The restart bypasses MPA_SHOWN, so psp_func_000AE96C doesn't learn of it.
            const uint32_t k = entry == 0x000AF49C ? 24 : entry == 0x000AF4D4 ? 27 : entry == 0x000AF50C ? 26 : 29;
            const uint32_t site = entry == 0x000AF49C ? 4 : entry == 0x000AF4D4 ? 5 : entry == 0x000AF50C ? 6 : 7;
            const uint32_t self = R[PSP_S0];
            if (timer(self) <= 0) {
                psp_set_args(psp_read32(self + MPA_MGR), psp_s16(psp_read16(self + MPA_BASE) + k), 0);
                if (psp_call_site(ui_layers::RESTART_ELEMENT, 0x000AF2C4, site)) return;
                // Reloaded only after a restart. The count reaches 0 again on the 150th call from
                // here, which triggers the next one.
                psp_write32(R[PSP_S0] + MPA_TIMER, 150);
            }
            entry = 0x000AF608;
            continue;
        }
        case 0x000AF580:
        case 0x000AF59C:
        case 0x000AF5B8:
        case 0x000AF5D4:
        case 0x000AF5F0: { // walk patterns 0..4
            // The five entries lie 0x1C apart, so 0x000AF5B8 gives 0x38 / 0x1C = 2. The same
            // number selects the call site, 8 to 12.
            const uint32_t p = (entry - 0x000AF580) / 0x1C;
            psp_set_args(R[PSP_S0], p);
            if (psp_call_site(0x000AEF9C, 0x000AF2C4, 8 + p)) return;
            psp_write32(R[PSP_SP], R[PSP_V0]);
            entry = 0x000AF608;
            continue;
        }
        case 0x000AF608:
            // Read before the frame is left, because the word lives in it.
            R[PSP_V0] = psp_read32(R[PSP_SP]);
            psp_frame_leave(80, 2, 64, 72);
            psp_return();
            return;
        default:
            psp_unresumable_entry(entry);
        }
    }
}
void psp_func_000AF2C4() { psp_body_000AF2C4(0x000AF2C4); }
// Makes each listed arm callable by its own address. Such an entry skips the prologue, so the
// frame of 80 must already be open with S0 holding the actor.
#define MPD_ARM_FN(a) void psp_func_##a() { psp_body_000AF2C4(0x##a); }
MPD_INPUT_ARMS(MPD_ARM_FN)
#undef MPD_ARM_FN

// Wander: eight directions 1000 chances each in 13001, standing 5001.
void psp_func_000AEE2C() {
    psp_frame_enter(32, 1, 16, 20);
    R[PSP_S0] = R[PSP_A0];
    psp_set_args(R[PSP_SP], 0);
    if (psp_call_site(inlined::STORE_WORD, 0x000AEE2C, 1)) return;
    uint32_t self = R[PSP_S0];
    // The caller has already counted this frame. While time remains, the last mask is answered
    // again and no random number is drawn.
    if (timer(self) > 0) {
        psp_write32(R[PSP_SP], psp_read32(self + MPA_LAST));
    } else {
        psp_set_args(sys::globals::RANDOM, 0, 13000);
        if (psp_call_site(sys::RANDOM_RANGE, 0x000AEE2C, 2)) return;
        self = R[PSP_S0];
        // Clockwise from up, one entry per thousand.
        static constexpr uint32_t k_dirs[8] = {0x10, 0x30, 0x20, 0x60, 0x40, 0xC0, 0x80, 0x90};
        const int32_t r = (int32_t)R[PSP_V0];
        uint32_t mask = 0, t = 90;
        // A draw of 2500 picks entry 2, right, for 30 frames; a draw of 9000 stands for 90.
        if (r >= 0 && r < 8000) { mask = k_dirs[r / 1000]; t = 30; }
        psp_write32(R[PSP_SP], mask);
        psp_write32(self + MPA_TIMER, t);
    }
    const uint32_t result = psp_read32(R[PSP_SP]);
    psp_write32(self + MPA_LAST, result);
    R[PSP_V0] = result;
    psp_frame_leave(32, 1, 16, 20);
    psp_return();
}

// (this, p): step through walk pattern p, one step per 20 frames, with a
// three-in-four chance of standing 90 frames instead.
void psp_func_000AEF9C() {
    psp_frame_enter(32, 2, 16, 24);
    R[PSP_S0] = R[PSP_A0];
    R[PSP_S1] = R[PSP_A1];
    // The guard word makes the first call copy the patterns into guest memory, and later calls
    // skip it. Each row takes 36 bytes: eight masks and a zero that marks its end.
    if (psp_read32(MPD_PATTERN_GUARD) == 0) {
        psp_write32(MPD_PATTERN_GUARD, psp_read32(MPD_PATTERN_GUARD) | 1);
        for (uint32_t row = 0; row < 5; ++row) {
            for (uint32_t s = 0; s < 8; ++s) psp_write32(MPD_PATTERNS + 36 * row + 4 * s, k_patterns[row][s]);
            psp_write32(MPD_PATTERNS + 36 * row + 32, 0);
        }
    }
    psp_set_args(R[PSP_SP], 0);
    if (psp_call_site(inlined::STORE_WORD, 0x000AEF9C, 1)) return;
    uint32_t self = R[PSP_S0];
    if (timer(self) > 0) {
        psp_write32(R[PSP_SP], psp_read32(self + MPA_LAST));
    } else {
        psp_set_args(sys::globals::RANDOM, 0, 3);
        if (psp_call_site(sys::RANDOM_RANGE, 0x000AEF9C, 2)) return;
        self = R[PSP_S0];
        // Draws 1 to 3 stand. The step index isn't touched, so the walk later resumes where it
        // paused.
        if (R[PSP_V0] != 0) {
            psp_write32(R[PSP_SP], 0);
            psp_write32(self + MPA_TIMER, 90);
        } else {
            const uint32_t row = MPD_PATTERNS + 36 * R[PSP_S1];
            uint32_t s = psp_read32(self + MPA_STEP);
            uint32_t mask = psp_read32(row + 4 * s);
            // After the eighth step the index is 8 and reads the closing zero. The walk then
            // starts over with entry 0 and leaves the index at 1. The index belongs to the actor,
            // not the pattern, so a change of pattern carries on from the same position.
            if (mask == 0) {
                s = 0;
                psp_write32(self + MPA_STEP, 0);
                mask = psp_read32(row);
            }
            psp_write32(R[PSP_SP], mask);
            psp_write32(self + MPA_STEP, s + 1);
            psp_write32(self + MPA_TIMER, 20);
        }
    }
    const uint32_t result = psp_read32(R[PSP_SP]);
    psp_write32(self + MPA_LAST, result);
    R[PSP_V0] = result;
    psp_frame_leave(32, 2, 16, 24);
    psp_return();
}
