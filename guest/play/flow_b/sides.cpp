// The per-frame character steps of a play: the computer-side driver, the
// player event slots, and the tally rows with the totals.
//
// A player count above four drives sides 1 to 3 and updates the slots 0 to 3
// only.
#include "guest/play/flow_b/flow_b.h"
#include "guest/play/draw/exports.h"
#include "guest/play/judge/exports.h"
#include "guest/system/exports.h"

namespace {

// Moves a running play forward by one step for the controller in a0. The first step shifts the
// weights of the computer sides and lets them fire slot actions. The second turns changes in the
// players' result records into one pending code per event slot. The third copies a result word
// into a tally row at each twelfth of the song and then refreshes the totals. psp_func_0007E20C
// later takes the pending codes and files them in the newest row, so the row counter and the slots
// are shared state. When a guest call reports an unwind, the step returns at once and its
// remaining writes are not made.
uint32_t results() { return psp_read32(FB_RESULTS_PTR); }

} // namespace

// ---- computer sides ------------------------------------------------------------------------
void psp_func_00080BFC() {
    // Works only in play state 2 with progress under way. Progress becomes a whole percentage, so
    // 90 of 360 gives 25, and the sides are then walked with block k - 1 belonging to player k.
    constexpr uint32_t kFn = 0x00080BFC;
    constexpr uint32_t kFrame = 48; // P at +16, ra at +44
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], ctrl = r[PSP_A0];
    const uint32_t psr = fb_word(ctrl, play_controller::play_controller::STATE);
    if (psp_read8(psr + PSR_PLAY_STATE) != 2) { psp_return(); return; }
    const uint32_t prog = psp_read32(psr + FBS_PROGRESS);
    if (prog == 0) { psp_return(); return; }
    const int32_t n = (int32_t)psp_read32(prog + 436);
    if (n == 0) { psp_return(); return; }
    const int32_t pct = (int16_t)psp_quot(100 * n, (int32_t)psp_read32(prog + 432));
    if ((int32_t)fb_player_count(ctrl) < 2) { psp_return(); return; }
    r[PSP_SP] -= kFrame;
    psp_write32(r[PSP_SP] + 44, ra);
    psp_write16(r[PSP_SP] + 16, (uint16_t)pct);
    for (int32_t k = 1;; ++k) {
        // The loop tests its bound at the bottom and reads the player count again on each pass.
        // Four players run k = 1, 2, 3 and stop; five would reach k = 4, which has no block, and
        // end here.
        if (k >= 4) {
            fb_guard(FB_GUARD_PLAYERS, "a player count above four");
            break;
        }
        const uint32_t b = ctrl + FB_BLOCKS + FB_BLOCK_SIZE * (uint32_t)(k - 1);
        // Step test: the next step fires once the song has passed its trigger.
        const uint32_t j = psp_read32(b + OB_STEP);
        // One block has ten steps and at most one fires per call, because the index moves on by
        // one. Once it reaches 10 the weights stay as they are.
        if (j < 10) {
            const uint32_t s = b + OB_STEPS + OS_SIZE * j;
            if (pct > fb_s16(s + OS_TRIGGER)) {
                const int32_t score = (int32_t)psp_read32(psr + FBS_SCORES + 40 * (uint32_t)k);
                const bool below = score < (int32_t)psp_read32(s + OS_THRESHOLD);
                int32_t v[4];
                for (uint32_t m = 0; m < 4; ++m) {
                    const int32_t c = fb_s16(s + OS_CHANGES + 2 * m);
                    // A side below the threshold gains on the first three weights and loses on the
                    // fourth; at or above it the signs are reversed. Results under 2 become 1, so
                    // the sum used as divisor below is at least 4.
                    const bool gain = (m < 3) == below;
                    v[m] = (int16_t)(fb_s16(b + OB_VALUES + 2 * m) + (gain ? c : -c));
                    if (v[m] < 2) v[m] = 1;
                }
                const int32_t sum = v[0] + v[1] + v[2] + v[3];
                for (uint32_t m = 0; m < 4; ++m) {
                    // Scales the weights back to about 1000 in total. For example 550, 320, 160
                    // and 20 sum to 1050 and become 523, 304, 152 and 19, which add up to 998
                    // because the quotients drop their fractions.
                    int32_t x = (int16_t)psp_quot(1000 * v[m], sum);
                    if (x < 2) x = 1;
                    psp_write16(b + OB_VALUES + 2 * m, (uint16_t)x);
                }
                psp_write32(b + OB_STEP, j + 1);
            }
        }
        // Slot-action check: a timer against the limit of the meter's level.
        if (psp_read32(psr + play_context::play_state_record::SLOT_ACTIONS_ON) != 0) {
            // One level is 1024 gauge units, so a gauge of 2500 gives level 2. Below 1024 the
            // timer is held at zero.
            const int32_t level = (int16_t)psp_quot(
                (int32_t)psp_read32(psr + play_context::play_state_record::GAUGE + 4 * (uint32_t)k), 1024);
            if (level <= 0) {
                psp_write16(b + OB_TIMER, 0);
                psp_write16(b + OB_LEVEL, 0);
            } else {
                const uint32_t step = psp_read32(fb_word(ctrl, play_controller::play_controller::PROGRESS) + 8);
                psp_write16(b + OB_TIMER, (uint16_t)((uint32_t)fb_s16(b + OB_TIMER) + step));
                const uint32_t limit = psp_read32(b + OB_LIMITS + 8 * (uint32_t)(level - 1));
                if ((uint32_t)fb_s16(b + OB_TIMER) < limit) {
                    psp_write16(b + OB_LEVEL, (uint16_t)level);
                } else {
                    static constexpr int32_t kDraw[3][2] = {{21, 20}, {16, 15}, {5, 4}};
                    uint32_t q = 0;
                    // The draw succeeds when it reaches the divisor: at level 1 a result of 20
                    // gives q = 1 and 19 gives 0. Higher levels need smaller results. A level
                    // above 3 has no table row, so q stays 0 and the timer just restarts.
                    if (level <= 3) {
                        psp_set_args(sys::globals::RANDOM, 0, (uint32_t)kDraw[level - 1][0]);
                        if (psp_call_site(sys::RANDOM_RANGE, kFn, 1)) return;
                        q = (uint32_t)psp_quot((int32_t)psp_v0(), kDraw[level - 1][1]);
                    }
                    if (psp_read8(psr + FBS_REFLECT1 + (uint32_t)k) != 0 || psp_read8(psr + FBS_REFLECT2 + (uint32_t)k) != 0)
                        q = 0;
                    if (q != 0) {
                        // Aims at the first listed slot number, or at the second when the first is
                        // the side itself.
                        uint32_t target = psp_read8(psr + play_context::play_state_record::SLOT_NUMBERS);
                        if (target == (uint32_t)k)
                            target = psp_read8(psr + play_context::play_state_record::SLOT_NUMBERS + 1);
                        psp_set_args(ctrl, (uint32_t)k, (uint32_t)(level - 1));
                        if (psp_call_fn_site(psp_func_0007FDCC, kFn, 2)) return;
                        const uint32_t id = psp_v0();
                        if (id != 0) {
                            psp_set_args(ctrl, (uint32_t)k, id);
                            if (psp_call_fn_site(psp_func_0007FE1C, kFn, 3)) return;
                            psp_set_arg_list({ctrl, id, psp_v0(), (uint32_t)k, target, 0, 0});
                            if (psp_call_fn_site(psp_func_00080560, kFn, 4)) return;
                        }
                        // The meter is emptied even when no id was found, so a successful draw
                        // always costs the charge.
                        psp_set_args(fb_word(ctrl, play_controller::play_controller::SCORE), (uint32_t)k);
                        if (psp_call_site(play_judge::CHARGE_METER_EMPTY, kFn, 5)) return;
                    }
                    psp_write16(b + OB_TIMER, 0);
                    psp_write16(b + OB_LEVEL, (uint16_t)level);
                }
            }
        }
        if (psp_read16(b + OB_LIST + AL_COUNT) != 0) {
            psp_set_args(ctrl, b);
            if (psp_call_fn_site(psp_func_00080B04, kFn, 6)) return;
        }
        psp_preempt_check();
        if (!(k < (int32_t)fb_player_count(ctrl) - 1)) break;
    }
    r[PSP_SP] += kFrame;
    psp_return_to(ra);
}

// ---- player event slots -----------------------------------------------------------------------
void psp_func_00081200() {
    // An event slot is 8 bytes: pending code at +0, full-meter latch at +1, next hundred at +2,
    // timer at +4 and last count sum at +6. In play state 1 the local player's slot is the one
    // updated.
    constexpr uint32_t kFn = 0x00081200;
    constexpr uint32_t kFrame = 48;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], ctrl = r[PSP_A0];
    if ((int32_t)fb_player_count(ctrl) <= 0) { psp_return(); return; }
    r[PSP_SP] -= kFrame;
    psp_write32(r[PSP_SP] + 44, ra);
    psp_write32(r[PSP_SP] + 16, sys::globals::RANDOM);
    for (int32_t i = 0; i < (int32_t)fb_player_count(ctrl); ++i) {
        psp_preempt_check();
        if (i >= 4) {
            fb_guard(FB_GUARD_SIDE, "a side outside 0..3");
            break;
        }
        const uint32_t e = FB_EVENT_SLOTS + 8 * (uint32_t)i;
        const int32_t local = (int32_t)psp_read32(fb_word(ctrl, play_controller::play_controller::CONTEXT) + FBC_LOCAL);
        if (psp_read8(fb_word(ctrl, play_controller::play_controller::STATE) + PSR_PLAY_STATE) == 1 && i != local)
            continue;
        const uint32_t off = 40 * (uint32_t)i;
        // Meter full.
        if (psp_read8(e + 1) != 0) {
            if (psp_read32(results() + off) != 0x400) psp_write8(e + 1, 0);
        } else if (psp_read32(results() + off) == 0x400 && psp_read8(e) < 2) {
            psp_write8(e, 2);
            psp_write8(e + 1, 1);
            psp_write16(e + 4, 0x3C00);
        }
        // Hundreds of the count.
        const int32_t v = (int32_t)psp_read32(results() + off + 0xC);
        // Slot word +2 holds how many hundreds were already announced. With 1 stored, a count of
        // 250 gives 250 / 100 - 1 = 1, which matches and stores 2; the next match then needs a
        // count of 300.
        if (v >= 100 && psp_quot(v, 100) - 1 == fb_s16(e + 2) && psp_read8(e) < 2) {
            psp_write8(e, 2);
            psp_write16(e + 2, (uint16_t)(psp_read16(e + 2) + 1));
            psp_write16(e + 4, 0x3C00);
        }
        // Affected: something runs against the player.
        bool affected = false;
        if (i == local) {
            psp_set_args(fb_word(ctrl, play_controller::play_controller::RENDERER));
            if (psp_call_site(play_draw::COUNT_SIGN, kFn, 1)) return;
            affected = (int32_t)psp_v0() > 0;
        } else {
            affected = psp_read16(ctrl + FB_BLOCKS + FB_BLOCK_SIZE * (uint32_t)(i - 1) + OB_SUM) != 0;
        }
        const uint32_t step = psp_read32(fb_word(ctrl, play_controller::play_controller::PROGRESS) + 8);
        psp_write16(e + 4, (uint16_t)(psp_read16(e + 4) - step));
        // An affected player's timer runs at three times the speed. With a step of 256, 0x3C00
        // lasts 60 calls normally and 20 when affected.
        if (affected) psp_write16(e + 4, (uint16_t)(psp_read16(e + 4) - 2 * step));
        if (fb_s16(e + 4) <= 0) psp_write16(e + 4, 0);
        // Count sum.
        const int32_t s = fb_s16(results() + off + 0x10) + fb_s16(results() + off + 0x12);
        if (s == fb_s16(e + 6)) continue;
        psp_write16(e + 6, (uint16_t)s);
        // A changed sum while affected overrides whatever code is pending and ends as code 3.
        // Otherwise the change fills an empty slot with code 1 and leaves a pending code alone.
        if (affected) psp_write8(e, 0);
        if (psp_read8(e) == 0) {
            psp_write16(e + 4, 0x3C00);
            psp_set_args(sys::globals::RANDOM, (uint32_t)-0xF00, 0xF00);
            if (psp_call_site(sys::RANDOM_RANGE, kFn, 2)) return;
            psp_write16(e + 4, (uint16_t)(psp_read16(e + 4) + psp_v0()));
            psp_write8(e, affected ? 3 : 1);
        }
    }
    r[PSP_SP] += kFrame;
    psp_return_to(ra);
}

// ---- tally rows and totals ------------------------------------------------------------------
void psp_func_00081150() {
    constexpr uint32_t kFn = 0x00081150;
    const uint32_t ra = psp_cpu.gpr[PSP_RA], ctrl = psp_cpu.gpr[PSP_A0];
    const uint32_t psr = fb_word(ctrl, play_controller::play_controller::STATE);
    const uint32_t prog = psp_read32(psr + FBS_PROGRESS);
    if (prog == 0) { psp_return(); return; }
    const int32_t n = (int32_t)psp_read32(prog + 436);
    if (n == 0 || psp_read8(psr + PSR_RUN_STATE) == 0) { psp_return(); return; }
    const int32_t q = psp_quot(12 * n, (int32_t)psp_read32(prog + 432));
    // A row is written when the current twelfth equals the number of rows stored, so each row is
    // taken once. With a total of 240, progress 20 to 39 gives q = 1 and fills the second row. The
    // end of the song, q = 12, adds none.
    if (q != (int32_t)psp_read32(FB_ROWS) || q == 12) { psp_return(); return; }
    psp_write32(FB_ROWS, (uint32_t)q + 1);
    // The word at +0x30 shares its 8-byte row with the halfwords at +0x2C that psp_func_0007E20C
    // writes.
    for (uint32_t i = 0; i < 4; ++i)
        psp_write32(FB_TALLY + FB_TALLY_SIZE * i + 0x30 + 8 * (uint32_t)q, psp_read32(results() + 40 * i + 8));
    psp_set_args(ctrl);
    if (psp_call_fn_site(psp_func_000810C0, kFn, 1)) return;
    psp_return_to(ra);
}

void psp_func_000810C0() {
    const uint32_t ctrl = psp_cpu.gpr[PSP_A0];
    psp_set_args(ctrl, FB_ROWS, results(), 0);
    psp_func_000810D4();
}

// The copy loop: slots from a3 up to 3, destination a1 (+156 a slot, written
// from +4), source a2 (+40 a slot); returns to the caller of the totals.
void psp_func_000810D4() {
    // Also an entry of its own, so the controller, both pointers and the first slot must be in a0
    // to a3. All remaining slots up to 3 are copied, whatever the player count.
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ctrl = r[PSP_A0];
    const uint32_t psr = fb_word(ctrl, play_controller::play_controller::STATE);
    uint32_t to = r[PSP_A1] + 4, from = r[PSP_A2];
    for (uint32_t i = r[PSP_A3]; (int32_t)i <= 3; ++i) {
        psp_write32(to + 0x04, psp_read32(from + 0xC));
        psp_write32(to + 0x08, psp_read32(from + 4));
        psp_write32(to + 0x18, psp_read8(psr + play_context::play_state_record::SLOT_BYTES + i));
        psp_write32(to + 0x00, psp_read32(from + 8));
        psp_write16(to + 0x10, (uint16_t)(fb_s16(from + 0x10) + fb_s16(from + 0x12)));
        psp_write16(to + 0x12, (uint16_t)(fb_s16(from + 0x16) + fb_s16(from + 0x14) + fb_s16(from + 0x18)));
        psp_write16(to + 0x14, (uint16_t)(fb_s16(from + 0x18) + fb_s16(from + 0x16)));
        to += FB_TALLY_SIZE;
        from += 40;
        psp_preempt_check();
    }
    psp_return();
}
