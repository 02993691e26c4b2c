// The sound choice screen: object, init, element build and the per-frame
// method with its entry sounds.
#include "guest/menus/sound_choice/sound_choice.h"
#include "guest/register.h"
#include "guest/audio/sound/exports.h"
#include "guest/data/progress/exports.h"
#include "guest/flow/exports.h"
#include "guest/inline/exports.h"
#include "guest/ui/layers/exports.h"
#include "guest/ui/screens/exports.h"
#include "guest/ui/windows/exports.h"

namespace {

// Runs a screen where the player moves through a list of entries, confirms one with its sound, or
// cancels. Init starts the layout bundle; state 0 waits for it and builds the elements, state 1 is
// a short wait, state 2 reads the pad, and states 3 and 4 see the confirm or the cancel out and
// exit. The cursor is SCRIPT_VAR_86 itself, so a move is stored at once. Loop positions and waits
// live in guest registers and the object, because both large bodies can be entered midway at a
// guest address.
uint32_t g_refused[SCH_GUARD_KINDS];
GuestHostState g_state(sch_guards_reset);

// These guest addresses serve as entry numbers that tell a body where to begin; kBuild and kFrame
// also name the function in its call sites.
constexpr uint32_t kBuild = 0x4E438, kBuildLoop = 0x4E4FC;
constexpr uint32_t kFrame = 0x4E620, kLastReturn = 0x4E828, kTail = 0x4E82C, kReturn = 0x4EB34;
// The per-frame method's 32-byte frame: the two button words at sp+0 and
// sp+4, s0 (the object) at sp+16, ra at sp+20. The wait value reaches the
// common tail in a1.
constexpr uint32_t kFrameSize = 32, kRepeatAt = 0, kPressedAt = 4, kSaveAt = 16, kRaAt = 20;
// The element build's frame: s0 object, s1 entry, s2 next element number.
constexpr uint32_t kBuildSize = 16, kBuildSaveAt = 0, kBuildRaAt = 12;

struct SoundBody {
    uint32_t at, id;
};
#define SC_BODY_ROW(a, id) {0x##a, id},
// The order counts: a body's index picks its call site, 30 plus the index, and index 6 is treated
// as the last sound, with a return address of its own.
constexpr SoundBody kBodies[] = {SC_SOUND_BODIES(SC_BODY_ROW)};
#undef SC_BODY_ROW

int body_index(uint32_t a) {
    for (int i = 0; i < (int)(sizeof kBodies / sizeof kBodies[0]); ++i)
        if (kBodies[i].at == a) return i;
    return -1;
}

// A table holds one signed halfword per entry, so entry 3 is read at table + 6. There is no range
// check here: v must be an entry that the build has filled in.
uint32_t element(uint32_t obj, uint32_t table, uint32_t v) { return psp_s16(psp_read16(obj + table + 2 * v)); }
uint32_t choice() { return psp_read32(data_progress::globals::SCRIPT_VAR_86); }

} // namespace

// Counts each refusal but logs just the first of a kind, which keeps a repeated one from filling
// the log.
void sch_guard(SchGuard kind, const char* what) {
    if (g_refused[kind]++ == 0) psp_log("sound_choice: %s; step refused\n", what);
}
uint32_t sch_guard_count(SchGuard kind) { return g_refused[kind]; }
void sch_guards_reset() {
    for (uint32_t& n : g_refused) n = 0;
}

// Constructor: a0 the new object.
void psp_func_0004E280() {
    const uint32_t obj = psp_cpu.gpr[PSP_A0], ra = psp_cpu.gpr[PSP_RA];
    uint32_t site = 0;
    if (ms_base_construct(obj, 0x4E280, site)) return;
    // Must follow the base part, which has just stored the base class table in the same word.
    psp_write32(obj + ui_screens::menu_screen::VTABLE, SC_VTABLE);
    psp_write32(obj + SC_HIDDEN, 0);
    psp_cpu.gpr[PSP_V0] = obj;
    psp_return_to(ra);
}

// Deleting destructor: a0 object (may be 0), a1 flags.
void psp_func_0004E2F4() {
    const uint32_t ra = psp_cpu.gpr[PSP_RA];
    uint32_t site = 0;
    if (ms_delete(psp_cpu.gpr[PSP_A0], psp_cpu.gpr[PSP_A1], 0x4E2F4, site)) return;
    psp_return_to(ra);
}

// Init: a0 object, a1 arena id, a2 layer manager, a3 page.
void psp_func_0004E330() {
    constexpr uint32_t fn = 0x4E330;
    const uint32_t obj = psp_cpu.gpr[PSP_A0], ra = psp_cpu.gpr[PSP_RA];
    uint32_t site = 0;
    // This has to come before other guest calls, because it reads the arena, layer manager and
    // page straight from a1 to a3. It takes site numbers 1 to 5, so STEP2_SET below gets 6.
    if (ms_init_head(obj, SC_ROWS, SC_BUNDLE_NAME, fn, site)) return;
    psp_write32(obj + SC_TIMER, 0);
    if (psp_call_site(inlined::STEP2_SET, fn, ++site, {obj + ui_screens::menu_screen::STEP, 0, 0})) return;
    psp_return_to(ra);
}

void psp_func_0004E430() { psp_return(); }

// Element build (a0 object) and its loop head (s0 object, s1 the entry,
// s2 the next element number). A saved choice that names no built entry
// is taken as 0, so every later lookup stays inside the built elements.
void psp_body_0004E438(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    if (entry == kBuild) {
        psp_frame_enter(kBuildSize, 3, kBuildSaveAt, kBuildRaAt);
        const uint32_t obj = r[PSP_S0] = r[PSP_A0];
        if (psp_call_site(data_progress::TEST_FLAG_WORD64, kBuild, 1,
                          {data_progress::globals::PROGRESS_MODEL, 0, psp_read32(SC_MASK_LO), psp_read32(SC_MASK_HI)}))
            return;
        // The answer decides which of two layout parts is created. It is kept inverted in
        // SC_HIDDEN, which the cursor moves consult later.
        const bool offered = psp_v0() != 0;
        psp_write32(obj + SC_HIDDEN, offered ? 0 : 1);
        if (psp_call_site(ui_layers::CREATE_IN_LAYER, kBuild, 2,
                          {psp_read32(obj + ui_screens::menu_screen::LAYERS), 0,
                           offered ? SC_PART_OFFERED : SC_PART_HIDDEN, 0, 1}))
            return;
        psp_write32(r[PSP_S0] + SC_ROOT, psp_v0());
        if (psp_call_site(ui_layers::SET_CURRENT_PRIORITY, kBuild, 3,
                          {psp_read32(r[PSP_S0] + ui_screens::menu_screen::LAYERS), 50}))
            return;
        // The counters are guest registers, so the loop head can be entered on its own with s0 to
        // s2 already loaded.
        r[PSP_S1] = 0;
        r[PSP_S2] = 0;
    } else if (entry != kBuildLoop) {
        psp_unresumable_entry(entry);
    }
    for (; r[PSP_S1] < SC_ENTRIES; ++r[PSP_S1]) {
        const uint32_t obj = r[PSP_S0], i = r[PSP_S1];
        // A skipped entry uses up no element numbers: entries 0 and 1 take 0 to 3 and 4 to 7, and
        // if the next is hidden, the one after it takes 8 to 11. The hidden entry's table slots
        // are not written.
        if (i == SC_HIDDEN_ENTRY && psp_read32(obj + SC_HIDDEN) != 0) continue;
        struct Bind {
            uint32_t table, anim, loop;
        };
        // Animations are numbered in blocks by kind: entry 2 binds 33, 3, 10 and 17. Just the
        // selection one has loop 1.
        const Bind binds[4] = {{SC_OPENING, 31 + i, 0}, {SC_SELECTION, 1 + i, 1}, {SC_STEP, 8 + i, 0},
                               {SC_DECISION, 15 + i, 0}};
        for (uint32_t k = 0; k < 4; ++k) {
            const uint32_t n = r[PSP_S2] + k;
            psp_write16(r[PSP_S0] + binds[k].table + 2 * r[PSP_S1], n);
            if (psp_call_site(
                    ui_layers::BIND_ELEMENT, kBuild, 4 + k,
                    {psp_read32(r[PSP_S0] + ui_screens::menu_screen::LAYERS), n, binds[k].anim, binds[k].loop, 0}))
                return;
        }
        r[PSP_S2] += 4;
        psp_preempt_check();
    }
    const uint32_t obj = r[PSP_S0];
    uint32_t v = choice();
    // v is unsigned, so a saved -1 arrives as 0xFFFFFFFF and fails the first test too. The 0 is
    // written back because the per-frame method reads the saved word again.
    if (v >= SC_ENTRIES || (v == SC_HIDDEN_ENTRY && psp_read32(obj + SC_HIDDEN) != 0)) {
        sch_guard(SCH_GUARD_CHOICE, "a saved choice that names no entry");
        v = 0;
        psp_write32(data_progress::globals::SCRIPT_VAR_86, 0);
    }
    if (psp_call_site(ui_windows::START_CUE, kBuild, 8,
                      {psp_read32(obj + ui_screens::menu_screen::PAGE), 0, element(obj, SC_OPENING, v), 0,
                       element(obj, SC_SELECTION, v), 0}))
        return;
    psp_frame_leave(kBuildSize, 3, kBuildSaveAt, kBuildRaAt);
    psp_return();
}
void psp_func_0004E438() { psp_body_0004E438(kBuild); }
void psp_at_0004E4FC() { psp_body_0004E438(kBuildLoop); }

namespace {

// States 3 and 4 after their own steps: the root's animation done, no voice
// sounding and the wait counter run out, then the screen exit. Returns
// with psp_cpu.unwind telling the caller to return at once.
void wait_and_exit(uint32_t code, bool with_choice, uint32_t site) {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t obj = r[PSP_S0];
    if (psp_call_site(ui_layers::FOCUS, kFrame, site,
                      {psp_read32(obj + ui_screens::menu_screen::LAYERS), psp_read32(obj + SC_ROOT)}))
        return;
    if (psp_call_site(ui_layers::CURRENT_SETTLED, kFrame, site + 1,
                      {psp_read32(r[PSP_S0] + ui_screens::menu_screen::LAYERS)}))
        return;
    if (psp_v0() == 0) return;
    if (psp_call_site(audio_sound::ANY_VOICE_SOUNDING, kFrame, site + 2, {})) return;
    if (psp_v0() != 0) return;
    // The old value decides: a SETTLE of 2 holds for two frames and the third exits. Frames held
    // back by the animation or a voice return above and do not count.
    const int16_t w = (int16_t)psp_read16(r[PSP_S0] + ui_screens::menu_screen::SETTLE);
    psp_write16(r[PSP_S0] + ui_screens::menu_screen::SETTLE, (uint16_t)(w - 1));
    if (w > 0) return;
    // The result passed on is the low halfword of the saved choice, sign-extended, or 0 after a
    // cancel.
    psp_call_site(ui_screens::SCREEN_EXIT, kFrame, site + 3,
                  {psp_read32(r[PSP_S0] + ui_screens::menu_screen::PAGE), code, with_choice ? psp_s16(choice()) : 0});
}

} // namespace

// The per-frame method (a0 object) with its entry sounds, the last sound's
// return, the common tail (a1 the wait value) and the common return; all
// run in the method's frame with s0 the object.
void psp_body_0004E620(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    for (;;) {
        if (entry == kFrame) {
            psp_frame_enter(kFrameSize, 1, kSaveAt, kRaAt);
            const uint32_t obj = r[PSP_S0] = r[PSP_A0];
            // Set in advance, so a continue inside the switch ends the frame unless a branch has
            // chosen another entry.
            entry = kReturn;
            const uint32_t lm = psp_read32(obj + ui_screens::menu_screen::LAYERS);
            if (lm == 0) continue;
            switch (psp_read32(obj + ui_screens::menu_screen::STEP)) {
                case 0:
                    // The banks are not asked until the bundle has loaded, and the build waits for
                    // both; nonzero means not ready yet.
                    if (psp_call_site(ui_layers::LOADING, kFrame, 1, {lm})) return;
                    if (psp_v0() != 0) continue;
                    if (psp_call_site(audio_sound::UPDATE_BANKS, kFrame, 2, {audio_sound::globals::VOICE_PLAYER}))
                        return;
                    if (psp_v0() != 0) continue;
                    psp_set_arg_list({r[PSP_S0]});
                    if (psp_call_fn_site(psp_func_0004E438, kFrame, 3)) return;
                    // Gives state 1 one waiting frame: it counts 1 to 0 and stays, then 0 to -1
                    // and goes on.
                    psp_write16(r[PSP_S0] + ui_screens::menu_screen::SETTLE, 1);
                    if (psp_call_site(inlined::STEP2_ADVANCE, kFrame, 4,
                                      {r[PSP_S0] + ui_screens::menu_screen::STEP, 0}))
                        return;
                    continue;
                case 1: {
                    const int16_t w = (int16_t)(psp_read16(obj + ui_screens::menu_screen::SETTLE) - 1);
                    psp_write16(obj + ui_screens::menu_screen::SETTLE, (uint16_t)w);
                    if (w >= 0) continue;
                    psp_write16(obj + ui_screens::menu_screen::SETTLE, 0);
                    if (psp_call_site(ui_layers::SET_FLOW_KEY, kFrame, 5, {lm, 0})) return;
                    if (psp_call_site(inlined::STEP2_ADVANCE, kFrame, 6,
                                      {r[PSP_S0] + ui_screens::menu_screen::STEP, 0}))
                        return;
                    continue;
                }
                case 2: {
                    const uint32_t sp = r[PSP_SP];
                    if (psp_call_site(inlined::STORE_WORD, kFrame, 7,
                                      {sp + kRepeatAt, psp_read32(sys::globals::PAD_REPEAT)}))
                        return;
                    if (psp_call_site(inlined::STORE_WORD, kFrame, 8,
                                      {r[PSP_SP] + kPressedAt, psp_read32(sys::globals::PAD_PRESSED)}))
                        return;
                    if (psp_call_site(ui_windows::CUE_PENDING, kFrame, 9,
                                      {psp_read32(r[PSP_S0] + ui_screens::menu_screen::PAGE), 0}))
                        return;
                    // True while a cue is pending, in spite of the name; the button copies are
                    // then zeroed and no key acts.
                    bool idle = psp_v0() != 0;
                    if (!idle) {
                        if (psp_call_site(ui_windows::DYNAMIC_CUE_PENDING, kFrame, 10,
                                          {psp_read32(r[PSP_S0] + ui_screens::menu_screen::PAGE), 0}))
                            return;
                        idle = psp_v0() != 0;
                    }
                    if (idle) {
                        psp_write32(r[PSP_SP] + kRepeatAt, 0);
                        psp_write32(r[PSP_SP] + kPressedAt, 0);
                    }
                    const uint32_t repeat = psp_read32(r[PSP_SP] + kRepeatAt);
                    const uint32_t pressed = psp_read32(r[PSP_SP] + kPressedAt);
                    const uint32_t me = r[PSP_S0], page = psp_read32(me + ui_screens::menu_screen::PAGE);
                    // Confirm is tested before cancel and cancel before the moves, so a frame
                    // takes one action, and circle with cross confirms. These two use the pressed
                    // word, the moves the repeat word.
                    if (pressed & MS_CIRCLE) {
                        psp_write32(me + SC_TIMER, SC_CONFIRM_FRAMES);
                        if (psp_call_site(flow::PLAY_CUE_1001, kFrame, 11, {})) return;
                        const uint32_t v = choice();
                        // The tail stores a1 in SETTLE. A choice outside the table goes there
                        // directly, with no entry sound.
                        r[PSP_A1] = SC_CONFIRM_WAIT;
                        entry = kTail;
                        if (v < SC_ENTRIES) {
                            entry = psp_read32(SC_SOUND_TABLE + 4 * v);
                            // The address comes from a guest table and may name code outside
                            // kBodies; control then passes to it with this method's frame still in
                            // place.
                            if (body_index(entry) < 0) {
                                psp_dispatch(entry);
                                return;
                            }
                        }
                        continue;
                    }
                    if (pressed & MS_CROSS) {
                        if (psp_call_site(ui_layers::RESTART_ELEMENT, kFrame, 12,
                                          {psp_read32(me + ui_screens::menu_screen::LAYERS),
                                           element(me, SC_OPENING, choice()), 1}))
                            return;
                        if (psp_call_site(flow::PLAY_CUE_1002, kFrame, 13, {})) return;
                        psp_write16(r[PSP_S0] + ui_screens::menu_screen::SETTLE, SC_CANCEL_WAIT);
                        if (psp_call_site(inlined::STEP2_SET, kFrame, 14,
                                          {r[PSP_S0] + ui_screens::menu_screen::STEP, 0, 4}))
                            return;
                        continue;
                    }
                    const bool hidden = psp_read32(me + SC_HIDDEN) != 0;
                    if (repeat & (MS_DOWN | MS_LEFT)) {
                        const uint32_t old = choice();
                        uint32_t v = old + 1;
                        if ((int32_t)v >= (int32_t)SC_ENTRIES) v = 0;
                        psp_write32(data_progress::globals::SCRIPT_VAR_86, v);
                        // The skip changes v along with the saved word, because the hidden entry
                        // has no elements and v is looked up next.
                        if (hidden && v == SC_HIDDEN_ENTRY) psp_write32(data_progress::globals::SCRIPT_VAR_86, v = 3);
                        // Neighbours share one step element for both directions: going from 1 to 2
                        // uses that of entry 1 with 0, and going from 2 back to 1 uses the same
                        // one with 1.
                        if (psp_call_site(ui_windows::START_CUE, kFrame, 15,
                                          {page, 0, element(me, SC_STEP, old), 0, element(me, SC_SELECTION, v), 0}))
                            return;
                        if (psp_call_site(flow::PLAY_CUE_1003, kFrame, 16, {})) return;
                    } else if (repeat & (MS_UP | MS_RIGHT)) {
                        uint32_t v = choice() - 1;
                        // From 0 the subtraction gives 0xFFFFFFFF, negative when read as signed,
                        // so the cursor comes round to the last entry.
                        if ((int32_t)v < 0) v = SC_ENTRIES - 1;
                        psp_write32(data_progress::globals::SCRIPT_VAR_86, v);
                        if (hidden && v == SC_HIDDEN_ENTRY) psp_write32(data_progress::globals::SCRIPT_VAR_86, v = 1);
                        if (psp_call_site(ui_windows::START_CUE, kFrame, 17,
                                          {page, 0, element(me, SC_STEP, v), 1, element(me, SC_SELECTION, v), 0}))
                            return;
                        if (psp_call_site(flow::PLAY_CUE_1003, kFrame, 18, {})) return;
                    }
                    continue;
                }
                case 3: {
                    // A timer of 3 gives 2 and 1, which just wait, then 0, which restarts the
                    // decision element. From -1 on the exit wait runs, and the timer keeps
                    // falling, so the decision is not restarted.
                    const uint32_t t = psp_read32(obj + SC_TIMER) - 1;
                    psp_write32(obj + SC_TIMER, t);
                    if ((int32_t)t > 0) continue;
                    if (t == 0) {
                        if (psp_call_site(ui_layers::RESTART_ELEMENT, kFrame, 19,
                                          {lm, element(obj, SC_DECISION, choice()), 0}))
                            return;
                        continue;
                    }
                    // This uses sites 20 to 23 and state 4 uses 24 to 27, which keeps the two
                    // exits apart. A plain return from the helper can also mean still waiting,
                    // hence the look at unwind.
                    wait_and_exit(SC_EXIT_CHOSEN, true, 20);
                    if (psp_cpu.unwind) return;
                    continue;
                }
                case 4:
                    wait_and_exit(SC_EXIT_CANCELLED, false, 24);
                    if (psp_cpu.unwind) return;
                    continue;
                default:
                    continue;
            }
        }
        const int body = body_index(entry);
        if (body >= 0) {
            psp_set_arg_list({audio_sound::globals::BGM, kBodies[body].id});
            if (body == 6) {
                // The last sound is called with kLastReturn as its return address. That address is
                // an entry of this body, so control can also come back in there.
                psp_call_addr_at(audio_sound::PLAY_SYSTEM_SOUND, kLastReturn);
                if (psp_cpu.unwind) return;
            } else if (psp_call_site(audio_sound::PLAY_SYSTEM_SOUND, kFrame, 30 + (uint32_t)body)) {
                return;
            }
            // a1 held the sound number for the call, so the wait is loaded afterwards.
            r[PSP_A1] = SC_CONFIRM_WAIT;
            entry = kTail;
        } else if (entry == kLastReturn) {
            r[PSP_A1] = SC_CONFIRM_WAIT;
            entry = kTail;
        } else if (entry == kTail) {
            // Common end of a confirm: it sets the wait and state 3, which first acts on the next
            // frame.
            psp_write16(r[PSP_S0] + ui_screens::menu_screen::SETTLE, r[PSP_A1]);
            if (psp_call_site(inlined::STEP2_SET, kFrame, 40, {r[PSP_S0] + ui_screens::menu_screen::STEP, 0, 3}))
                return;
            entry = kReturn;
        } else if (entry == kReturn) {
            psp_frame_leave(kFrameSize, 1, kSaveAt, kRaAt);
            psp_return();
            return;
        } else {
            psp_unresumable_entry(entry);
        }
    }
}

void psp_func_0004E620() { psp_body_0004E620(kFrame); }
// Name and number come from the same digits, so a stub enters the body at the address it is named
// for. An address added to the list needs a branch in the body to receive it.
#define SC_AT_STUB(a) void psp_at_##a() { psp_body_0004E620(0x##a); }
SC_AT_STUB(0004E7C0) SC_AT_STUB(0004E7D0) SC_AT_STUB(0004E7E0) SC_AT_STUB(0004E7F0) SC_AT_STUB(0004E800)
SC_AT_STUB(0004E810) SC_AT_STUB(0004E820) SC_AT_STUB(0004E828) SC_AT_STUB(0004E82C) SC_AT_STUB(0004EB34)
#undef SC_AT_STUB
