// The slot-6 screen's per-frame update (class-table entry 4): wait for the
// scene's files, rebuild the record view, wait for the graphics and the
// list pages, build the page for the mode, settle, hand the frames to the
// input step, then wait for the closing animation, write the values back
// and leave through the screen exit.
//
// One body in one 32-byte frame (s0 the screen, s1 the write-back index at
// sp+16 and sp+20, ra at sp+28); the write-back loop, the piece that sets
// state 7, the cancelled state and the common return are entered with the
// frame built and the screen in s0.
#include "guest/menus/screen6/screen.h"
#include "guest/inline/exports.h"
#include "guest/scenes/exports.h"
#include "guest/ui/layers/exports.h"
#include "guest/ui/screens/exports.h"
#include "guest/ui/windows/exports.h"

namespace {

// Runs the screen as a state machine written as a resumable body: `entry` holds an address that
// picks a case, and one piece goes to another by setting `entry` and looping. The state read from
// the screen chooses the frame's work, and at the finish the mode decides which values are saved
// and which exit code is used. Guest calls go through helpers whose true result means an unwind;
// the body then returns at once and leaves the guest frame as it stands. What must survive between
// pieces therefore sits in s0 and s1, not in C++ locals.
constexpr uint32_t kFn = 0x4D444, kWriteBack = 0x4D7C0, kFinishA = 0x4D7EC, kFinishB = 0x4D7F0,
                   kCancelled = 0x4D804, kReturn = 0x4D8E8;
constexpr uint32_t kFrame = 32, kSaveAt = 16, kRaAt = 28;

uint32_t state(uint32_t s) { return psp_read32(s + S6_STATE); }
uint32_t mode(uint32_t s) { return psp_read32(s + S6_MODE); }
uint32_t page(uint32_t s) { return psp_read32(s + ui_screens::menu_screen::PAGE); }
uint32_t lm(uint32_t s) { return psp_read32(s + ui_screens::menu_screen::LAYERS); }

bool set_state(uint32_t s, uint32_t v, uint32_t fn, uint32_t site) {
    psp_set_args8(s + S6_STEP, 0, v);
    return psp_call_site(inlined::STEP2_SET, fn, site);
}
bool advance(uint32_t s, uint32_t fn, uint32_t site) {
    psp_set_args8(s + S6_STEP, 0);
    return psp_call_site(inlined::STEP2_ADVANCE, fn, site);
}
bool call_s(psp_fn f, uint32_t s, uint32_t fn, uint32_t site) {
    psp_set_args8(s);
    return psp_call_fn_site(f, fn, site);
}
// Takes the page from the screen, so the screen must still be readable when this is called.
bool exit_screen(uint32_t s, uint32_t code, uint32_t arg, uint32_t fn, uint32_t site) {
    psp_set_args8(page(s), code, arg);
    return psp_call_site(ui_screens::SCREEN_EXIT, fn, site);
}

// States 5 and 6 alike up to the finish: row refresh, the root current,
// and frames counted while the root's state query answers 1. True when
// the frame goes on to the finish; *unwound on an unwind.
bool closing(uint32_t s, uint32_t fn, uint32_t& site, bool* unwound) {
    *unwound = true;
    if (call_s(psp_func_0004B1D8, s, fn, ++site)) return false;
    psp_set_args8(lm(s), psp_read32(s + S6_ROOT));
    if (psp_call_site(ui_layers::FOCUS, fn, ++site)) return false;
    psp_set_args8(lm(s));
    if (psp_call_site(ui_layers::CURRENT_SETTLED, fn, ++site)) return false;
    *unwound = false;
    // An unsettled root gives false without counting, so the counter is held, not restarted.
    if (psp_v0() == 0) return false;
    // The value before the increment is tested: starting from 0, settled frames read 0, 1 and 2,
    // and the third one returns true.
    const int32_t k = (int16_t)psp_read16(s + S6_COUNTER);
    psp_write16(s + S6_COUNTER, (uint16_t)(k + 1));
    return k >= 2;
}

} // namespace

void psp_body_0004D444(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    // Counts calls in the order they run, so a skipped branch shifts the later numbers:
    // MS6_PAGES_DRIVE is site 2 when the screen has a second layer set and site 1 when it has
    // none.
    uint32_t site = 0;
    for (;;) {
        switch (entry) {
        case kFn: {
            // The frame must be built before s0 is overwritten, because it saves the caller's s0
            // and s1.
            psp_frame_enter(kFrame, 2, kSaveAt, kRaAt);
            const uint32_t s = r[PSP_S0] = r[PSP_A0];
            // Set ahead of the state tests so that a plain `break` out of the switch loops round
            // to the common return.
            entry = kReturn;
            if (lm(s) == 0) break;
            if (const uint32_t lm2 = psp_read32(s + S6_LM2)) {
                psp_set_args8(lm2);
                if (psp_call_site(ui_layers::UPDATE, kFn, ++site)) return;
            }
            // Runs in every state, ahead of the state tests, as long as the first layer set
            // exists.
            psp_set_args8(s + S6_PAGES);
            if (psp_call_site(MS6_PAGES_DRIVE, kFn, ++site)) return;
            if (state(s) == 0) {
                // Only the hub scene has files to wait for here. While they are busy the state
                // stays 0 and the question is asked again next frame; other scenes go straight on.
                if (psp_read32(shell::globals::CURRENT_SCENE_ID) == shell::scene_holder::SCENE_ID_HUB) {
                    psp_set_args8(psp_read32(shell::globals::CURRENT_SCENE));
                    if (psp_call_site(scenes::MENU_HUB_FILE_BUSY, kFn, ++site)) return;
                    if (psp_v0() != 0) break;
                }
                if (call_s(psp_func_0004BB2C, s, kFn, ++site)) return;
                if (advance(s, kFn, ++site)) return;
                break;
            }
            if (state(s) == 1) {
                psp_set_args8(lm(s));
                if (psp_call_site(ui_layers::LOADING, kFn, ++site)) return;
                if (psp_v0() != 0) break;
                if (const uint32_t lm2 = psp_read32(s + S6_LM2)) {
                    psp_set_args8(lm2);
                    if (psp_call_site(ui_layers::LOADING, kFn, ++site)) return;
                    if (psp_v0() != 0) break;
                    // The page count matters only with a second layer set; anything below 6 keeps
                    // the screen in state 1.
                    if ((int32_t)psp_read32(s + S6_PAGES_LOADING) < 6) break;
                }
                const uint32_t m = mode(s);
                if (call_s(m == 2 || m == 3 ? psp_func_0004C16C : psp_func_0004C6A4, s, kFn, ++site)) return;
                if (call_s(psp_func_0004BA7C, s, kFn, ++site)) return;
                // State 2 takes one off before testing, so 3 gives 2, 1, 0, -1 and the fourth
                // frame moves on.
                psp_write16(s + S6_COUNTER, 3);
                if (advance(s, kFn, ++site)) return;
                break;
            }
            if (state(s) == 2) {
                if (call_s(psp_func_0004B1D8, s, kFn, ++site)) return;
                // The cast back to 16 signed bits is what lets the step below 0 be seen as -1.
                const int16_t k = (int16_t)(psp_read16(s + S6_COUNTER) - 1);
                psp_write16(s + S6_COUNTER, (uint16_t)k);
                if (k < 0) {
                    psp_set_args8(lm(s), 0);
                    if (psp_call_site(ui_layers::SET_FLOW_KEY, kFn, ++site)) return;
                    if (const uint32_t lm2 = psp_read32(s + S6_LM2)) {
                        psp_set_args8(lm2, 0);
                        if (psp_call_site(ui_layers::SET_FLOW_KEY, kFn, ++site)) return;
                    }
                    if (advance(s, kFn, ++site)) return;
                }
                break;
            }
            if (state(s) == 3) {
                if (call_s(psp_func_0004B1D8, s, kFn, ++site)) return;
                psp_set_args8(page(s), 0);
                if (psp_call_site(ui_windows::CUE_PENDING, kFn, ++site)) return;
                if (psp_v0() == 0) {
                    // Loaded before the advance because there is no `break` after this block: the
                    // state is read again below, and state 4 can use the counter in this same
                    // frame.
                    psp_write16(s + S6_COUNTER, 5);
                    if (advance(s, kFn, ++site)) return;
                }
            }
            if (state(s) == 4) {
                // From 5 the frames read 5 down to 0, which gives six row refreshes and leaves -1.
                // From then on the refresh is skipped and only the clip switch bit is looked at.
                const int16_t k = (int16_t)psp_read16(s + S6_COUNTER);
                if (k >= 0) {
                    psp_write16(s + S6_COUNTER, (uint16_t)(k - 1));
                    if (call_s(psp_func_0004B1D8, s, kFn, ++site)) return;
                } else if (psp_read8(gfx_texture::globals::CLIP_SWITCH) & gfx_texture::globals::CLIP_SWITCH_BIT) {
                    psp_set_args8(gfx_texture::globals::CLIP_SWITCH, gfx_texture::globals::CLIP_SWITCH_BIT, 0);
                    if (psp_call_site(inlined::SET_FLAGS8, kFn, ++site)) return;
                }
                // Runs on both paths, so the input step is also called while the counter is still
                // running down.
                if (call_s(psp_func_0004CCA8, s, kFn, ++site)) return;
                break;
            }
            if (state(s) == 5) {
                bool unwound;
                // False has two meanings: an unwind must return at once, while a root still
                // closing ends the frame through the common return.
                if (!closing(s, kFn, site, &unwound)) {
                    if (unwound) return;
                    break;
                }
                const uint32_t m = mode(s);
                if (m == 0) {
                    // The toggle and the items are copied out now because they are needed when the
                    // screen can no longer be read.
                    const uint32_t t = ms6_s16(s + S6_TOGGLE);
                    uint32_t v[MS6_ITEMS];
                    for (uint32_t i = 0; i < MS6_ITEMS; ++i) v[i] = ms6_s16(s + S6_VALUES + 2 * i);
                    // Must come before the exit, since it writes to the screen. No test here
                    // matches state 7, so later updates would only drive the layers and pages.
                    if (set_state(s, 7, kFn, ++site)) return;
                    if (exit_screen(s, 1, t, kFn, ++site)) return;
                    // The screen is gone: only the save words are written.
                    psp_write8(data_progress::globals::RECORD_INDEX, v[0] & 0xFF);
                    // Each 16-bit item widens into its own 32-bit word: item 2 goes from S6_VALUES
                    // + 4 to SCRIPT_VAR_10 + 8.
                    for (uint32_t i = 0; i < MS6_ITEMS; ++i)
                        psp_write32(data_progress::globals::SCRIPT_VAR_10 + 4 * i, v[i]);
                } else if (m == 1 || m == 3) {
                    // Modes 1 and 3 save before they exit, unlike mode 0, so the loop can read
                    // straight from the screen. Its index lives in s1 because the loop is an entry
                    // point of its own.
                    r[PSP_S1] = 0;
                    entry = kWriteBack;
                    continue;
                } else if (m == 2) {
                    // Mode 2 saves a single item, looked up as a choice of the current scene,
                    // instead of the whole list.
                    const uint32_t i = ms6_s16(s + S6_ITEM);
                    if (ms6_choices() == 0) {
                        ms6_guard(MS6_GUARD_NO_CHOICES, "a mode-2 finish without the scene's item choices");
                    } else {
                        psp_set_args8(psp_read32(shell::globals::CURRENT_SCENE), i, ms6_s16(s + S6_VALUES + 2 * i));
                        if (psp_call_site(scenes::CATALOG_ENTRY_AT, kFn, ++site)) return;
                        const uint32_t e = psp_v0();
                        // Two steps of pointers: the entry's first word points to a record, and
                        // the low 16 bits of that record's word at +4 are saved. A null at either
                        // step skips the save.
                        if (e == 0 || psp_read32(e) == 0)
                            ms6_guard(MS6_GUARD_NO_CHOICES, "a mode-2 finish without a choice entry");
                        else
                            psp_write16(data_progress::globals::SAVE_NUMBER_54,
                                        (uint16_t)psp_read32(psp_read32(e) + 4));
                    }
                    if (set_state(s, 7, kFn, ++site)) return;
                    if (exit_screen(s, 1, 0, kFn, ++site)) return;
                } else {
                    // Any other mode only goes to state 7, with no exit call.
                    if (set_state(s, 7, kFn, ++site)) return;
                }
                break;
            }
            if (state(s) == 6) {
                // The cancelled piece does its own closing wait and numbers its calls from 1 under
                // its own address.
                entry = kCancelled;
                continue;
            }
            break;
        }
        case kWriteBack: { // s1 = the next item to write
            const uint32_t s = r[PSP_S0];
            while (r[PSP_S1] < MS6_ITEMS) {
                psp_write32(data_progress::globals::SCRIPT_VAR_10 + 4 * r[PSP_S1],
                            ms6_s16(s + S6_VALUES + 2 * r[PSP_S1]));
                // Counted up before the preempt check, so at that point s1 already names the next
                // unwritten item.
                ++r[PSP_S1];
                psp_preempt_check();
            }
            entry = kFinishA;
            continue;
        }
        case kFinishA:
        case kFinishB: {
            // The mode is read again because this piece can be entered directly, without the state
            // 5 code having run. Both labels share one body and report their calls under the first
            // address.
            const uint32_t s = r[PSP_S0], m = mode(s);
            if (set_state(s, 7, kFinishA, 1)) return;
            if (m == 1 || m == 3)
                if (exit_screen(s, 1, ms6_s16(s + S6_EXIT_ARG), kFinishA, 2)) return;
            entry = kReturn;
            continue;
        }
        case kCancelled: {
            const uint32_t s = r[PSP_S0];
            uint32_t csite = 0;
            bool unwound;
            entry = kReturn;
            if (!closing(s, kCancelled, csite, &unwound)) {
                if (unwound) return;
                continue;
            }
            // Nothing is written back on a cancel. Mode 0 exits with code 1 and argument 10, modes
            // 1 to 3 with code 2 and argument 0, and higher modes do not exit.
            const uint32_t m = mode(s);
            if (set_state(s, 7, kCancelled, ++csite)) return;
            if (m == 0) {
                if (exit_screen(s, 1, 10, kCancelled, ++csite)) return;
            } else if (m <= 3) {
                if (exit_screen(s, 2, 0, kCancelled, ++csite)) return;
            }
            continue;
        }
        default: // kReturn
            // The arguments must match those of the frame enter, or the saved registers come back
            // from the wrong slots.
            psp_frame_leave(kFrame, 2, kSaveAt, kRaAt);
            psp_return();
            return;
        }
    }
}

// Pastes the address into both the function name and the entry value, so each stub starts the
// shared body at its own piece.
#define MS6_STUB(a) void psp_func_##a() { psp_body_0004D444(0x##a); }
MS6_UPDATE_FUNCS(MS6_STUB)
#undef MS6_STUB
