// The text roll screen's per-frame method: loading, settling, the roll
// with its line step and picture timer, and the exits with the release of
// the line text objects.
#include "guest/menus/text_roll/text_roll.h"
#include "guest/audio/sound/exports.h"
#include "guest/crt/exports.h"
#include "guest/inline/exports.h"
#include "guest/ui/dialogs/exports.h"
#include "guest/ui/layers/exports.h"
#include "guest/ui/screens/exports.h"
#include "guest/ui/text/exports.h"
#include "guest/ui/windows/exports.h"

namespace {

// Plays the roll one frame at a time. psp_body_0004DE2C loops over guest addresses: a case returns
// or sets the next entry, and the psp_at stubs join the loop at an inner address. The object's
// step word picks the path: 0 loads and builds, 1 settles, 2 moves the roll, the lines and then
// the pictures, 3 and 4 discard the line texts and leave the screen. Object, line index and
// removal limit stay in s0 to s2, where an inner entry finds them. When a call helper returns
// true, the body returns at once with its guest frame still open.
constexpr uint32_t kStart = 0x4DE2C, kJoin = 0x4E070, kLineStep = 0x4E084, kExitStep = 0x4E188,
                   kRelease3 = 0x4E1A4, kExit3 = 0x4E1CC, kRelease4 = 0x4E1F4, kReleaseLoop4 = 0x4E210,
                   kExit4 = 0x4E238, kReturn = 0x4E258;
// The method's 224-byte frame: the copy of the line sequence at sp+16, the
// line step's position vector at sp+180, s0 (the object), s1 (a line
// record) and s2 (the removal limit's bits) from sp+196, ra at sp+208.
constexpr uint32_t kFrameSize = 224, kSequenceAt = 16, kVectorAt = 180, kSaveAt = 196, kRaAt = 208;

uint32_t line(uint32_t obj, uint32_t i) { return obj + TR_LINES + TR_LINE_SIZE * i; }

// The roll step: the position moves on and, on crossing a step boundary,
// one byte of the sequence copy may spawn a line. An index past the copy
// reads as the end.
bool roll_step() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t obj = r[PSP_S0];
    const float old = psp_read_f32(obj + TR_ROLL);
    const float now = old + TR_ROLL_STEP;
    psp_write_f32(obj + TR_ROLL, now);
    // Both quotients are cut to whole numbers, so a byte is read once per 20 units. At 0.334 a
    // frame that is about every 60 frames: from 19.706 to 20.04 the quotient goes from 0 to 1.
    if ((int32_t)psp_trunc_w_s(now / TR_STEP_SIZE) <= (int32_t)psp_trunc_w_s(old / TR_STEP_SIZE)) return false;
    const uint32_t index = psp_read32(obj + TR_SEQ_INDEX);
    int32_t b = -1;
    if (index < TR_SEQUENCE_LENGTH) {
        b = (int8_t)psp_read8(r[PSP_SP] + kSequenceAt + index);
    } else {
        tr_guard(TR_GUARD_SEQUENCE, "a line sequence without an end byte");
    }
    // A negative byte ends the sequence. The index stays on it, so later boundaries read it again
    // and spawn nothing while the roll and the pictures go on.
    if (b < 0) return false;
    psp_write32(obj + TR_SEQ_INDEX, index + 1);
    // A zero byte uses up its boundary without a line, which leaves a gap of 20 units; the line
    // number does not move.
    if (b == 0) return false;
    const uint32_t number = psp_read32(obj + TR_LINE_NUMBER) + 1;
    psp_write32(obj + TR_LINE_NUMBER, number);
    psp_set_arg_list({obj, (uint32_t)b, number});
    return psp_call_fn_site(psp_func_0004DB24, kStart, 8);
}

} // namespace

void psp_body_0004DE2C(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    for (;;) {
        switch (entry) {
        case kStart: {
            psp_frame_enter(kFrameSize, 3, kSaveAt, kRaAt);
            r[PSP_S0] = r[PSP_A0];
            // The copy is made on every call, before the step is known. Its 161 bytes from sp+16
            // end at sp+176, just below the vector at sp+180.
            if (psp_call_site(crt::MEMCPY, kStart, 1,
                              {r[PSP_SP] + kSequenceAt, TR_SEQUENCE, TR_SEQUENCE_LENGTH})) return;
            const uint32_t obj = r[PSP_S0], lm = psp_read32(obj + ui_screens::menu_screen::LAYERS);
            // Returning is the default: a plain break below ends the frame, and the cases with
            // more to do put another address in entry.
            entry = kReturn;
            if (lm == 0) break;
            switch (psp_read32(obj + ui_screens::menu_screen::STEP)) {
                case 0:
                    if (psp_call_site(ui_layers::LOADING, kStart, 2, {lm})) return;
                    if (psp_v0() != 0) break;
                    psp_set_arg_list({r[PSP_S0]});
                    if (psp_call_fn_site(psp_func_0004DC84, kStart, 3)) return;
                    psp_write32(r[PSP_S0] + TR_SETTLE, TR_SETTLE_FRAMES);
                    if (psp_call_site(inlined::STEP2_ADVANCE, kStart, 4,
                                      {r[PSP_S0] + ui_screens::menu_screen::STEP, 0}))
                        return;
                    break;
                case 1: {
                    // The test comes after the decrement, so a start value of 3 gives 2, 1, 0 and
                    // then -1: the step moves on in the fourth frame, not the third.
                    const int32_t n = (int32_t)psp_read32(obj + TR_SETTLE) - 1;
                    psp_write32(obj + TR_SETTLE, (uint32_t)n);
                    if (n >= 0) break;
                    if (psp_call_site(ui_layers::SET_FLOW_KEY, kStart, 5, {lm, 0})) return;
                    if (psp_call_site(inlined::STEP2_ADVANCE, kStart, 6,
                                      {r[PSP_S0] + ui_screens::menu_screen::STEP, 0}))
                        return;
                    break;
                }
                case 2: {
                    const uint32_t pressed = psp_read32(sys::globals::PAD_PRESSED);
                    // On a skip the roll and the lines stand still for this frame, and step 4 is
                    // acted on at the next call. While locked, Cross is ignored and the roll goes
                    // on.
                    if (psp_read32(data_progress::globals::SCRIPT_VAR_55) != TR_SKIP_LOCKED && (pressed & MS_CROSS)) {
                        if (psp_call_site(audio_sound::PLAY_SYSTEM_SOUND, kStart, 7,
                                          {audio_sound::globals::BGM, TR_SKIP_SOUND}))
                            return;
                        if (psp_call_site(inlined::STEP2_SET, kStart, 9,
                                          {r[PSP_S0] + ui_screens::menu_screen::STEP, 0, 4}))
                            return;
                        break;
                    }
                    if (roll_step()) return;
                    entry = kJoin;
                    break;
                }
                case 3:
                case 4:
                    entry = kExitStep;
                    break;
                default:
                    break;
            }
            break;
        }
        case kJoin:
            // The limit is held as raw float bits because s2 is an integer register; kLineStep
            // expects to find it there.
            r[PSP_S2] = psp_f2u(TR_REMOVAL);
            entry = kLineStep;
            break;
        case kLineStep: {
            // Each live line moves to its height or, once it has risen past
            // the limit, goes; a line whose holder or text object is missing
            // gets no text work.
            for (r[PSP_S1] = 0; r[PSP_S1] < TR_LINE_COUNT; ++r[PSP_S1]) {
                const uint32_t rec = line(r[PSP_S0], r[PSP_S1]);
                const uint32_t key = psp_read32(rec + TR_LINE_KEY);
                if (key == 0) continue;
                const uint32_t holder = psp_read32(r[PSP_S0] + TR_HOLDER);
                uint32_t text = 0;
                if (holder != 0) {
                    if (psp_call_site(ui_dialogs::FIND_TEXT_OBJECT, kStart, 10, {holder, key})) return;
                    text = psp_v0();
                }
                const uint32_t me = r[PSP_S0], at = line(me, r[PSP_S1]);
                // The offset starts near 0 and falls as the roll moves on: spawned at 20, with the
                // roll at 120.2, it is -100.2. It passes -288 some 860 frames after the spawn.
                const float d = (float)(int32_t)psp_read32(at + TR_LINE_SPAWN) - psp_read_f32(me + TR_ROLL);
                if (d < psp_u2f(r[PSP_S2])) {
                    if (holder != 0) {
                        if (psp_call_site(ui_dialogs::DISCARD_TEXT_OBJECT, kStart, 11, {holder, key})) return;
                    }
                    // The key is cleared with or without a holder, since zero is what marks a
                    // record as free.
                    psp_write32(line(r[PSP_S0], r[PSP_S1]) + TR_LINE_KEY, 0);
                } else if (text == 0) {
                    tr_guard(TR_GUARD_NO_TEXT, "a line whose text object is missing");
                } else {
                    const uint32_t v = r[PSP_SP] + kVectorAt;
                    psp_write_f32(v, 0.0f);
                    psp_write_f32(v + 4, d);
                    psp_write_f32(v + 8, 0.0f);
                    if (psp_call_site(ui_text::SET_OFFSET, kStart, 12, {text, v})) return;
                    psp_set_arg_list({text});
                    if (psp_call_site(ui_text::APPLY, kStart, 13)) return;
                }
                psp_preempt_check();
            }
            const uint32_t obj = r[PSP_S0];
            const uint32_t t = psp_read32(obj + TR_PICTURE_TIMER);
            psp_write32(obj + TR_PICTURE_TIMER, t + 1);
            entry = kReturn;
            // t is the value before the increment, so 0 to 510 stop here and the 512th frame, with
            // t at 511, resets the timer and turns the picture.
            if ((int32_t)t < (int32_t)(TR_PICTURE_PERIOD - 1)) break;
            psp_write32(obj + TR_PICTURE_TIMER, 0);
            const uint32_t k = psp_read32(obj + TR_PICTURE) + 1;
            psp_write32(obj + TR_PICTURE, k);
            // Picture k uses the two halfwords from 4 * k, so k = 1 takes elements 2 and 3, and k
            // = 18 the last pair. At k = 19 the read would run past the table into the settle
            // counter, so step 3 is requested instead.
            if ((int32_t)k < (int32_t)TR_PICTURE_COUNT) {
                if (psp_call_site(ui_windows::START_CUE, kStart, 14,
                                  {psp_read32(obj + ui_screens::menu_screen::PAGE), 0,
                                   psp_s16(psp_read16(obj + TR_PICTURES + 4 * k)), 0,
                                   psp_s16(psp_read16(obj + TR_PICTURES + 2 + 4 * k)), 0}))
                    return;
            } else if (psp_call_site(inlined::STEP2_SET, kStart, 15, {obj + ui_screens::menu_screen::STEP, 0, 3})) {
                return;
            }
            break;
        }
        case kExitStep:
            entry = psp_read32(r[PSP_S0] + ui_screens::menu_screen::STEP) == 3 ? kRelease3 : kRelease4;
            break;
        case kRelease3:
        case kRelease4:
            r[PSP_S1] = 0;
            // Without a holder there is no text to discard, so the loop is passed over. kRelease3
            // + 1 is a label for this switch alone and is not among the registered entry points.
            entry = psp_read32(r[PSP_S0] + TR_HOLDER) == 0 ? (entry == kRelease3 ? kExit3 : kExit4)
                    : entry == kRelease3                  ? kRelease3 + 1
                                                          : kReleaseLoop4;
            break;
        case kRelease3 + 1: // the release loop of state 3 (s1 the line record)
        case kReleaseLoop4: {
            const bool three = entry != kReleaseLoop4;
            // s1 is not reset here, unlike in the line step, so an entry at the loop head goes on
            // from the record it had reached.
            for (; r[PSP_S1] < TR_LINE_COUNT; ++r[PSP_S1]) {
                const uint32_t rec = line(r[PSP_S0], r[PSP_S1]);
                const uint32_t key = psp_read32(rec + TR_LINE_KEY);
                if (key == 0) continue;
                if (psp_call_site(ui_dialogs::DISCARD_TEXT_OBJECT, kStart, three ? 16 : 17,
                                  {psp_read32(r[PSP_S0] + TR_HOLDER), key}))
                    return;
                psp_write32(line(r[PSP_S0], r[PSP_S1]) + TR_LINE_KEY, 0);
                psp_preempt_check();
            }
            entry = three ? kExit3 : kExit4;
            break;
        }
        case kExit3:
        case kExit4:
            // The exit code tells the two ways out apart: 1 after the last picture, 2 after a
            // skip.
            if (psp_call_site(ui_screens::SCREEN_EXIT, kStart, entry == kExit3 ? 18 : 19,
                              {psp_read32(r[PSP_S0] + ui_screens::menu_screen::PAGE),
                               entry == kExit3 ? TR_EXIT_END : TR_EXIT_SKIPPED, 0}))
                return;
            entry = kReturn;
            break;
        case kReturn:
            psp_frame_leave(kFrameSize, 3, kSaveAt, kRaAt);
            psp_return();
            return;
        default:
            psp_unresumable_entry(entry);
        }
    }
}

void psp_func_0004DE2C() { psp_body_0004DE2C(kStart); }
// A stub opens no frame: the 224-byte frame must already be in place and s0 set, because kReturn
// closes that frame.
#define TR_AT_STUB(a) void psp_at_##a() { psp_body_0004DE2C(0x##a); }
TR_AT_STUB(0004E070) TR_AT_STUB(0004E084) TR_AT_STUB(0004E188) TR_AT_STUB(0004E1A4) TR_AT_STUB(0004E1CC)
TR_AT_STUB(0004E1F4) TR_AT_STUB(0004E210) TR_AT_STUB(0004E238) TR_AT_STUB(0004E258)
#undef TR_AT_STUB
