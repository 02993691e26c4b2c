// Flow A's driver and the steps of its events: initialise, prepare, play
// frame (with the post-result test and the play-record store), input, end of
// frame (with the quad update) and release.
//
// A play-record slot index of 4 or more from the progress model stores
// nothing: the copy stays inside the four slots. A marker whose layer move
// gives no object writes nothing through it and gives its element back.
#include "guest/play/flow_a/flow_a.h"
#include "guest/audio/sound/exports.h"
#include "guest/data/commands/exports.h"
#include "guest/files/cache/exports.h"
#include "guest/files/manager/exports.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/gfx/texture/exports.h"
#include "guest/play/aux/exports.h"
#include "guest/play/context/exports.h"
#include "guest/play/controller/exports.h"
#include "guest/play/draw/exports.h"
#include "guest/play/judge/exports.h"
#include "guest/play/lanes/exports.h"
#include "guest/play/params/exports.h"
#include "guest/play/scene/exports.h"
#include "guest/system/exports.h"
#include "guest/inline/exports.h"

namespace {

// Runs one event of a play flow for an emulated PSP program. The driver sends the controller and
// an event number through a jump table to a step, then offers the same event to three more
// receivers. Working state lives in guest memory, reached through words of the controller, so the
// steps share results only by what they write there. When a call helper returns true, the calling
// routine ends at once and skips the rest of its work, its own return included. The frame step
// carries the main state: a run-state byte that climbs until the result is stored and then rests
// at 7.
constexpr uint32_t kDispatch = 0x0007D530;
constexpr uint32_t kDispatchFrame = 16;   // ra at +0
// Tail shared by the arms: it reloads ra, drops the frame and returns. It is also an entry in its
// own right, which is why is_arm accepts it.
constexpr uint32_t kArmReturn = 0x0007D564;

// Seven of these eight addresses lead to a step; 0x7D564 is the shared tail, so a table word
// pointing there only undoes the frame. An address not listed here leaves through psp_dispatch. A
// new arm therefore has to be added here, in arm_step and to the stubs.
bool is_arm(uint32_t a) {
    switch (a) {
    case 0x7D55C: case 0x7D564: case 0x7D570: case 0x7D584:
    case 0x7D598: case 0x7D5AC: case 0x7D5C0: case 0x7D5D4: return true;
    default: return false;
    }
}

// The step each arm calls, and its call position in the dispatcher.
psp_fn arm_step(uint32_t arm, uint32_t* ret) {
    switch (arm) {
    case 0x7D55C: *ret = kArmReturn; return psp_func_0007C338;
    case 0x7D570: *ret = kDispatch + 4 * 2; return psp_func_0007CB20;
    case 0x7D584: *ret = kDispatch + 4 * 3; return psp_func_0007CD30;
    case 0x7D598: *ret = kDispatch + 4 * 4; return psp_func_0007CF38;
    case 0x7D5AC: *ret = kDispatch + 4 * 5; return psp_func_0007D110;
    case 0x7D5C0: *ret = kDispatch + 4 * 6; return psp_func_0007D3A4;
    // Serves 0x7D5D4, the release arm. dispatch_body handles 0x7D564 before it calls here, so no
    // other listed address falls this far. An arm added to is_arm but not to this switch would run
    // the release step.
    default: *ret = kDispatch + 4 * 7; return psp_func_0007D434;
    }
}

// The dispatcher and its arms: the arms run in the dispatcher's frame (ra at
// sp + 0) with a0 = the controller.
void dispatch_body(uint32_t at) {
    uint32_t* r = psp_cpu.gpr;
    // Each pass plays one block, and a jump between blocks is an assignment to at. With a table
    // word of 0x7D598 the passes are: dispatcher, then the arm that calls psp_func_0007CF38, then
    // the tail at 0x7D564.
    for (;;) {
        if (at == kDispatch) {
            const uint32_t e = r[PSP_A1];
            // The compare is unsigned, so a negative event number is turned away too. It comes
            // before the frame is pushed, so this exit has nothing to pop.
            if (e >= 8) { psp_return(); return; }
            r[PSP_SP] -= kDispatchFrame;
            psp_write32(r[PSP_SP], r[PSP_RA]);
            const uint32_t target = psp_read32(FA_EVENT_TABLE + 4 * e);
            // These registers stay set for the target: event 5 arrives with a1 = 20 and a2 = 1. a0
            // is not touched and still holds the controller, which the steps read as their first
            // argument.
            r[PSP_A1] = e << 2;
            r[PSP_A2] = 1;
            // A foreign target starts with the 16-byte frame still pushed and ra stored at sp + 0,
            // just as an arm does.
            if (!is_arm(target)) { psp_dispatch(target); return; }
            at = target;
            continue;
        }
        if (at == kArmReturn) {
            r[PSP_RA] = psp_read32(r[PSP_SP]);
            r[PSP_SP] += kDispatchFrame;
            psp_return();
            return;
        }
        uint32_t ret = 0;
        const psp_fn step = arm_step(at, &ret);
        psp_call_fn_at(step, ret);
        // On an unwind the frame stays pushed and ra stays in guest memory, where the tail's own
        // entry can still find it. Popping here as well would move sp twice.
        if (psp_cpu.unwind) return;
        at = kArmReturn;
    }
}

uint32_t ctrl_word(uint32_t ctrl, uint32_t off) { return psp_read32(ctrl + off); }

} // namespace

void psp_func_0007D530() { dispatch_body(kDispatch); }
// The stubs enter an arm directly and push nothing. sp must already point at the dispatcher's
// frame, because the tail will load ra from sp + 0 and add 16.
#define FA_ARM_STUB(a) void psp_at_##a() { dispatch_body(0x##a); }
FA_ARM_STUB(0007D55C) FA_ARM_STUB(0007D564) FA_ARM_STUB(0007D570) FA_ARM_STUB(0007D584)
FA_ARM_STUB(0007D598) FA_ARM_STUB(0007D5AC) FA_ARM_STUB(0007D5C0) FA_ARM_STUB(0007D5D4)
#undef FA_ARM_STUB

// Driver: flow A's step first, then the layer table, the sound member and the
// element pool see the same event.
void psp_func_0007D5E8() {
    constexpr uint32_t kFn = 0x0007D5E8;
    uint32_t* r = psp_cpu.gpr;
    // Copies are taken first because the calls below load a0 and a1 with other values. Flow A's
    // step comes before the others, so on event 7 its sprite and files are dealt with before the
    // pool hears of the release.
    const uint32_t ra = r[PSP_RA], ctrl = r[PSP_A0], e = r[PSP_A1];
    psp_set_args(ctrl, e);
    if (psp_call_fn_site(psp_func_0007D530, kFn, 1)) return;
    psp_set_args(gfx_bundles::globals::LAYER_TABLE, e);
    if (psp_call_site(gfx_bundles::LAYER_TABLE_EVENT, kFn, 2)) return;
    psp_set_args(ctrl_word(ctrl, play_controller::play_controller::SOUND_EVENTS), e);
    if (psp_call_site(play_params::SOUND_CONTROL_EVENT, kFn, 3)) return;
    psp_set_args(ctrl_word(ctrl, play_controller::play_controller::POOL), e);
    if (psp_call_site(play_scene::POOL_EVENT, kFn, 4)) return;
    psp_return_to(ra);
}

// ---- event 0: initialise ----------------------------------------------------------------
void psp_func_0007C338() {
    constexpr uint32_t kFn = 0x0007C338;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], ctrl = r[PSP_A0];
    const uint32_t setup = ctrl_word(ctrl, play_controller::play_controller::SETUP),
                   psr = ctrl_word(ctrl, play_controller::play_controller::STATE);
    // The compare is signed, so 0 and negative ids alike become 1, while an id of 1 or more is
    // kept.
    if ((int32_t)psp_read32(setup + play_context::play_config_record::PLAY_ID) < 1)
        psp_write32(setup + play_context::play_config_record::PLAY_ID, 1);
    psp_write8(psr + PSR_PLAY_STATE, 0);
    const uint32_t m = psp_read32(flow::globals::PLAY_MODE);
    // Modes 0, 2, 4 and 5 copy the row without asking. For the others a nonzero answer from
    // MODE_IS_0_0_3 also copies it; on zero, mode 3 gets row 18 and the rest get row 0.
    if (m == 0 || m == 4 || m == 5 || m == 2) {
        psp_write32(setup + play_context::play_config_record::PARAMETER_ROW,
                    psp_read32(setup + play_context::play_config_record::ROW_SOURCE));
    } else {
        psp_set_args(flow::globals::FLOW_CONTROLLER);
        if (psp_call_site(data_commands::MODE_IS_0_0_3, kFn, 1)) return;
        if (psp_v0() != 0)
            psp_write32(setup + play_context::play_config_record::PARAMETER_ROW,
                        psp_read32(setup + play_context::play_config_record::ROW_SOURCE));
        else
            psp_write32(setup + play_context::play_config_record::PARAMETER_ROW, m == 3 ? 18u : 0u);
    }
    // The mode is read afresh, since a call may have run after the first read.
    const uint32_t m2 = psp_read32(flow::globals::PLAY_MODE);
    const uint32_t progress = ctrl_word(ctrl, play_controller::play_controller::PROGRESS);
    // Mode 3 clears only while the word at progress + 112 is 0. psp_func_0007CE88 uses that same
    // word as its slot index, so runs with a later index leave the earlier results alone. Mode 2
    // stores to index 0 each time and clears on each initialise.
    if (m2 == 2 || (m2 == 3 && psp_read32(progress + 112) == 0)) {
        psp_set_args(ctrl_word(ctrl, play_controller::play_controller::RECORD_SLOTS), 0,
                     play_judge::player_result::SIZE);
        if (psp_call_fn_site(psp_import_000E4838, kFn, 2)) return;
    }
    psp_set_args(ctrl_word(ctrl, play_controller::play_controller::TIMELINE));
    if (psp_call_site(play_context::CLEAR_FLAG_BIT0, kFn, 3)) return;
    psp_set_args(ctrl_word(ctrl, play_controller::play_controller::POOL), 300);
    if (psp_call_site(play_scene::POOL_SET_ELEMENT_COUNT, kFn, 4)) return;
    psp_set_args(ctrl_word(ctrl, play_controller::play_controller::POOL), 64);
    if (psp_call_site(play_scene::POOL_SET_GROUP_COUNT, kFn, 5)) return;
    psp_set_args(ctrl_word(ctrl, play_controller::play_controller::LANE_INPUT));
    if (psp_call_site(play_lanes::CLEAR, kFn, 6)) return;
    // Written last, so an initialise that was cut short by one of the calls above does not raise
    // this byte.
    psp_write8(ctrl_word(ctrl, play_controller::play_controller::STATE) + PSR_FLOW_C_STARTED, 1);
    psp_return_to(ra);
}

// ---- event 3: prepare -------------------------------------------------------------------
void psp_func_0007CD30() {
    constexpr uint32_t kFn = 0x0007CD30;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], ctrl = r[PSP_A0];
    psp_set_args(ctrl);
    // Comes before STATE is looked at, so the section mode and marker flag are tested as this call
    // leaves them.
    if (psp_call_site(play_controller::SCREEN_SETUP, kFn, 1)) return;
    const uint32_t psr = ctrl_word(ctrl, play_controller::play_controller::STATE);
    if (psp_read32(psr + PSR_SECTION_MODE) == 1 &&
        (int8_t)psp_read8(psr + play_context::play_state_record::MARKER_FLAG) != 0) {
        const uint32_t pool = ctrl_word(ctrl, play_controller::play_controller::POOL);
        psp_set_args(pool);
        if (psp_call_site(play_scene::POOL_TAKE_ELEMENT, kFn, 2)) return;
        const uint32_t element = psp_v0();
        // With no element to be had the marker is left out and preparation goes on.
        if (element != 0) {
            if (psp_call_site(gfx_bundles::LAYER_TABLE_MOVE, kFn, 3,
                              {gfx_bundles::globals::LAYER_TABLE, 0, 39, 0, 21, 0, 0}))
                return;
            const uint32_t object = psp_v0();
            if (object != 0) {
                psp_write16(object + 124, 5);
                // This word ties the layer object to its element. Without an object there would be
                // nothing for the element to carry, so the other branch returns it to the pool
                // instead of leaving it taken.
                psp_write32(element + 4, object);
                psp_write32(element + 8, 0);
            } else {
                fa_guard(FA_GUARD_MARKER, "the marker's layer move gave no object");
                psp_set_args(pool, element);
                if (psp_call_site(play_scene::POOL_GIVE_ELEMENT, kFn, 4)) return;
            }
        }
    }
    psp_set_args(ctrl_word(ctrl, play_controller::play_controller::OVERLAY));
    if (psp_call_site(play_controller::START_BANNER_SPAWN, kFn, 5)) return;
    const uint32_t setup = ctrl_word(ctrl, play_controller::play_controller::SETUP);
    const uint32_t psr2 = ctrl_word(ctrl, play_controller::play_controller::STATE);
    // The middle two options change places on the way. Options 10, 11, 12, 13 at offsets 0, 2, 4,
    // 6 arrive as 10, 12, 11, 13, so this must not be folded into a straight copy.
    psp_write16(psr2 + play_context::play_state_record::GOAL_RESULTS + 0,
                psp_read16(setup + play_context::play_config_record::OPTION_SLOTS + 0));
    psp_write16(psr2 + play_context::play_state_record::GOAL_RESULTS + 2,
                psp_read16(setup + play_context::play_config_record::OPTION_SLOTS + 4));
    psp_write16(psr2 + play_context::play_state_record::GOAL_RESULTS + 4,
                psp_read16(setup + play_context::play_config_record::OPTION_SLOTS + 2));
    psp_write16(psr2 + play_context::play_state_record::GOAL_RESULTS + 6,
                psp_read16(setup + play_context::play_config_record::OPTION_SLOTS + 6));
    psp_set_args(ctrl_word(ctrl, play_controller::play_controller::SUB9));
    if (psp_call_site(play_lanes::KEY_GUIDE_SETUP, kFn, 6)) return;
    // Has to follow KEY_GUIDE_SETUP, which works on the same object and could otherwise overwrite
    // the two bytes. The write at + 28 sets bit 0 and keeps the other bits.
    if (psp_read32(data_progress::globals::SCRIPT_VAR_132) == 0) {
        const uint32_t cursor = ctrl_word(ctrl, play_controller::play_controller::SUB9);
        psp_write8(cursor + 24, 0);
        psp_write8(cursor + 28, psp_read8(cursor + 28) | 1);
    }
    psp_set_args(ctrl);
    if (psp_call_fn_site(psp_func_0007CB90, kFn, 7)) return;
    psp_return_to(ra);
}

// ---- event 4: play frame ----------------------------------------------------------------
void psp_func_0007CE40() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], ctrl = r[PSP_A0];
    // A pause word of 3 answers 1 without asking POST_RESULT_DONE. Otherwise that call's v0 is
    // passed on as it is, and the frame step accepts only exactly 1.
    if (psp_read32(ctrl_word(ctrl, play_controller::play_controller::STATE) + PSR_PAUSE) == 3) {
        r[PSP_V0] = 1;
        psp_return_to(ra);
        return;
    }
    psp_set_args(ctrl);
    if (psp_call_site(play_controller::POST_RESULT_DONE, 0x0007CE40, 1)) return;
    psp_return_to(ra);
}

void psp_func_0007CE88() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ctrl = r[PSP_A0];
    const uint32_t m = psp_read32(flow::globals::PLAY_MODE);
    uint32_t index = 0;
    if (m == 2) index = 0;
    else if (m == 3)
        index = psp_read32(ctrl_word(ctrl, play_controller::play_controller::PROGRESS) + 112);
    else { psp_return(); return; }
    // The index is unsigned, so a negative word from the progress model, such as -1, also lands in
    // this refusal. The refusal is reported through fa_guard, and the caller goes on to run state
    // 7 all the same.
    if (index >= FA_SLOT_COUNT) {
        fa_guard(FA_GUARD_SLOT, "a play-record slot index past the four slots");
        psp_return();
        return;
    }
    const uint32_t from = ctrl_word(ctrl, play_controller::play_controller::STATE) +
        play_context::play_state_record::PLAYER_RESULTS,
                   to = FA_SLOT_AREA + play_judge::player_result::SIZE * index;
    // Copies word by word, so SIZE must be a multiple of 4 or the last write would run past the
    // slot. Index 2 starts 2 x SIZE bytes into the slot area.
    for (uint32_t i = 0; i < play_judge::player_result::SIZE; i += 4) psp_write32(to + i, psp_read32(from + i));
    psp_return();
}

void psp_func_0007CF38() {
    constexpr uint32_t kFn = 0x0007CF38;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], ctrl = r[PSP_A0];
    psp_set_args(ctrl_word(ctrl, play_controller::play_controller::OVERLAY));
    // Runs ahead of the fade test, so the labels go on updating in frames where the rest of the
    // step, drawing included, is skipped.
    if (psp_call_site(play_controller::LABELS_UPDATE, kFn, 1)) return;
    if (psp_read32(sys::globals::FADER) & 2) {
        psp_return_to(ra);
        return;
    }
    const uint32_t pc = psp_read32(PLAY_CONTEXT_PTR);
    // Moves the pending bits into the latched halfword once a frame and empties pending. Clearing
    // first would lose them. Because the fade exit comes earlier, pending bits wait through a
    // fade.
    psp_write16(pc + PC_LATCHED, psp_read16(pc + PC_PENDING));
    psp_write16(pc + PC_PENDING, 0);
    psp_set_args(ctrl);
    if (psp_call_site(play_judge::SONG_START_STEP, kFn, 2)) return;
    const uint32_t psr = ctrl_word(ctrl, play_controller::play_controller::STATE);
    // Phase 0 ends the frame here, before the pause handler, the run state and the drawing. The
    // phase is read after SONG_START_STEP, so a change made by that call counts in the same frame.
    if (psp_read32(psr + PSR_PHASE) == 0) { psp_return_to(ra); return; }
    psp_set_args(ctrl);
    if (psp_call_site(play_judge::PAUSE_HANDLER, kFn, 3)) return;
    // Read again after the pause handler, so the timeline moves only if the phase is still, or has
    // just become, 3.
    if (psp_read32(psr + PSR_PHASE) == 3) {
        psp_set_args(ctrl_word(ctrl, play_controller::play_controller::TIMELINE));
        if (psp_call_site(play_context::UPDATE, kFn, 4)) return;
    }
    // In mode 3 a first result word of zero or less ends a running play at once. It jumps from 1
    // to 4, passing over the wait in state 3.
    if (psp_read8(psr + PSR_RUN_STATE) == 1 && psp_read32(flow::globals::PLAY_MODE) == 3 &&
        (int32_t)psp_read32(psr + play_context::play_state_record::PLAYER_RESULTS) <= 0)
        psp_write8(psr + PSR_RUN_STATE, 4);
    psp_set_args(ctrl);
    if (psp_call_site(play_controller::RESULT_STEP, kFn, 5)) return;
    // The tests from here on are separate ifs in rising order, so one frame can go from 2 to 3 to
    // 4 to 7 when the post-result test answers 1. Turning them into else branches would spread
    // that over several frames.
    if (psp_read8(psr + PSR_RUN_STATE) == 2) psp_write8(psr + PSR_RUN_STATE, 3);
    if (psp_read8(psr + PSR_RUN_STATE) == 3) {
        psp_set_args(ctrl);
        if (psp_call_fn_site(psp_func_0007CE40, kFn, 6)) return;
        if (psp_v0() == 1) psp_write8(psr + PSR_RUN_STATE, 4);
    }
    if (psp_read8(psr + PSR_RUN_STATE) == 4) {
        psp_set_args(ctrl);
        if (psp_call_fn_site(psp_func_0007CE88, kFn, 7)) return;
        // Leaving state 4 straight away is what keeps the result from being copied again in the
        // next frame.
        psp_write8(psr + PSR_RUN_STATE, 7);
    }
    const uint32_t setup = ctrl_word(ctrl, play_controller::play_controller::SETUP);
    if (psp_read32(setup + play_context::play_config_record::RESET_OPTIONS) != 0) {
        // The countdown drops by the step word at progress + 8, and the test is signed. A count of
        // 10 with a step of 4 goes 6, 2, -2 and ends in the third frame; a pressed pad word ends
        // it sooner.
        const uint32_t left = psp_read32(psr + play_context::play_state_record::END_COUNTDOWN) -
            psp_read32(ctrl_word(ctrl, play_controller::play_controller::PROGRESS) + 8);
        psp_write32(psr + play_context::play_state_record::END_COUNTDOWN, left);
        if ((int32_t)left <= 0 || psp_read32(sys::globals::PAD_PRESSED) != 0) {
            // Clearing the flag makes the restore happen once. This route sets run state 7
            // directly, so it does not itself store a play record.
            psp_write32(setup + play_context::play_config_record::RESET_OPTIONS, 0);
            psp_set_args(ctrl_word(ctrl, play_controller::play_controller::LANE_ROWS), setup);
            if (psp_call_site(play_aux::OPTION_SNAPSHOT_RESTORE, kFn, 8)) return;
            psp_write8(psr + PSR_RUN_STATE, 7);
        }
    }
    psp_set_args(ctrl);
    if (psp_call_site(play_judge::CUE_OBJECT_STEP, kFn, 9)) return;
    // Placed after the countdown has looked at PAD_PRESSED, so clearing the pad here cannot take a
    // press away from that test in this frame.
    if (psp_read8(psr + PSR_SUB_STATE) != 0 && psp_read8(setup + play_context::play_config_record::CLEARED_BYTE) == 1) {
        psp_set_args(sys::globals::PAD);
        if (psp_call_site(sys::PAD_CLEAR, kFn, 10)) return;
    }
    psp_set_args(ctrl);
    if (psp_call_site(play_controller::DRAW_STEP, kFn, 11)) return;
    psp_return_to(ra);
}

// ---- events 5 and 6: input, end of frame ------------------------------------------------------
void psp_func_0007D110() {
    const uint32_t ra = psp_cpu.gpr[PSP_RA];
    // No arguments are set: the call depends on a0 still holding the controller from the
    // dispatcher.
    if (psp_call_site(play_controller::INPUT_STEP, 0x0007D110, 1)) return;
    psp_return_to(ra);
}

void psp_func_0007D3A4() {
    constexpr uint32_t kFn = 0x0007D3A4;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], ctrl = r[PSP_A0];
    psp_set_args(ctrl);
    if (psp_call_site(play_controller::END_STEP, kFn, 1)) return;
    psp_set_args(ctrl_word(ctrl, play_controller::play_controller::SUB9));
    if (psp_call_site(play_lanes::KEY_GUIDE_UPDATE, kFn, 2)) return;
    psp_set_args(ctrl);
    if (psp_call_fn_site(psp_func_0007D12C, kFn, 3)) return;
    psp_return_to(ra);
}

// Quad update: the source corners through sub-object [5]'s matrix, the
// element handed over, the sprite fitted to corners 0 and 2.
void psp_func_0007D12C() {
    constexpr uint32_t kFn = 0x0007D12C;
    constexpr uint32_t kFrame = 32; // position {x, y, z} at +0, size {w, h} at +12
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], ctrl = r[PSP_A0];
    const uint32_t sub5 = ctrl_word(ctrl, play_controller::play_controller::OWNER);
    for (uint32_t j = 0; j < 4; ++j) {
        const uint32_t out = ctrl + FA_QUAD_MOVED + 12 * j;
        psp_set_args(out, sub5 + 80, ctrl + FA_QUAD_SOURCE + 12 * j);
        if (psp_call_site(gfx_bundles::TRANSFORM_POINT, kFn, 1)) return;
        // The moved x and y are cut toward zero and kept as 16-bit values, four bytes per corner.
        // They are later read as signed sixteenths: 163.9 is stored as 163 and comes back as
        // 10.1875.
        psp_write16(ctrl + FA_QUAD_CORNERS + 4 * j, (uint16_t)psp_trunc_w_s(psp_read_f32(out)));
        psp_write16(ctrl + FA_QUAD_CORNERS + 4 * j + 2, (uint16_t)psp_trunc_w_s(psp_read_f32(out + 4)));
        psp_preempt_check();
    }
    // Done before the sprite test, so the owner gets the current element even when there is no
    // sprite to fit.
    for (uint32_t i = 0; i < FA_QUAD_ELEMENT_SIZE; i += 4)
        psp_write32(sub5 + 192 + i, psp_read32(ctrl + FA_QUAD_ELEMENT + i));
    const uint32_t sprite = ctrl_word(ctrl, FA_QUAD_SPRITE);
    if (sprite == 0) { psp_return_to(ra); return; }
    psp_write32(sprite + 68, ctrl_word(ctrl, FA_QUAD_ELEMENT));
    psp_write8(sprite + 168, 0);
    // Sixteenths to whole units: a stored 160 gives 10.0 and a stored -8 gives -0.5.
    auto s16f = [&](uint32_t off) { return (float)(int16_t)psp_read16(ctrl + off) * 0.0625f; };
    const float x0 = s16f(FA_QUAD_CORNERS), y0 = s16f(FA_QUAD_CORNERS + 2);
    const float x2 = s16f(FA_QUAD_CORNERS + 8), y2 = s16f(FA_QUAD_CORNERS + 10);
    // The rectangle is built on the guest stack because SPRITE_SET_RECT takes guest addresses.
    // Five floats use 20 of the 32 bytes, and sp is raised again only after the call has read
    // them.
    r[PSP_SP] -= kFrame;
    const uint32_t sp = r[PSP_SP];
    psp_write_f32(sp + 0, x0);
    psp_write_f32(sp + 4, y0);
    psp_write_f32(sp + 8, 0.0f);
    // Width and height are corner 2 minus corner 0, so they turn negative if corner 2 lies left of
    // or above corner 0. Corners 1 and 3 play no part, so a turned quad is shown by its diagonal
    // only.
    psp_write_f32(sp + 12, x2 - x0);
    psp_write_f32(sp + 16, y2 - y0);
    // Texture coordinates lose their fraction and go over as 16-bit values: a stored 168 is 10.5
    // and is passed as 10.
    auto tex = [&](uint32_t off) { return psp_trunc_w_s(s16f(FA_QUAD_TEXTURE + off)) & 0xFFFF; };
    if (psp_call_site(gfx_texture::SPRITE_SET_RECT, kFn, 2,
                      {sprite, sp, sp + 12, tex(0), tex(2), tex(8), tex(10)})) return;
    r[PSP_SP] += kFrame;
    // Written after the rectangle call, so this value stands whatever that call puts in the same
    // word.
    psp_write_f32(sprite + 28, 20736.0f);
    psp_set_args(sprite, 8, 1);
    if (psp_call_site(inlined::SET_FLAGS32, kFn, 3)) return;
    psp_return_to(ra);
}

// ---- event 7: release -------------------------------------------------------------------
void psp_func_0007D3D8() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], ctrl = r[PSP_A0];
    for (uint32_t k = 0; k < 1; ++k) {
        // The stride is one quad element, and with a bound of 1 only the sprite of the first is
        // freed.
        psp_set_args(sys::globals::SPRITE_POOL, psp_read32(ctrl + FA_QUAD_SPRITE + FA_QUAD_ELEMENT_SIZE * k));
        if (psp_call_site(files_cache::SPRITE_FREE, 0x0007D3D8, 1)) return;
    }
    psp_return_to(ra);
}

namespace {

constexpr uint32_t kRelease = 0x0007D434;
constexpr uint32_t kReleaseFrame = 32; // s0..s3 at +0..+12, ra at +16

// The release step; its file loop (0x7D4B8) runs from s0 = the controller,
// s1 = the file manager, s2 = 4 x index, s3 = index, in the step's frame.
void release_body(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    // Only the normal entry pushes the frame and runs the one-time releases. The loop entry skips
    // them and takes its whole state from s0 to s3, which is why the loop keeps its counters in
    // guest registers and not in C++ locals.
    if (entry == kRelease) {
        psp_frame_enter(kReleaseFrame, 4, 0, 16);
        const uint32_t ctrl = r[PSP_A0];
        r[PSP_S0] = ctrl;
        psp_set_args(ctrl);
        if (psp_call_fn_site(psp_func_0007D3D8, kRelease, 1)) return;
        const uint32_t sound = ctrl_word(ctrl, play_controller::play_controller::SOUND_EVENTS);
        psp_set_args(sound);
        if (psp_call_site(play_params::PLAY_HOOK, kRelease, 2)) return;
        psp_set_args(ctrl_word(ctrl, play_controller::play_controller::SOUND_EVENTS), 8);
        if (psp_call_site(play_params::STREAM_STOP, kRelease, 3)) return;
        psp_set_args(ctrl_word(ctrl, play_controller::play_controller::TIMELINE));
        if (psp_call_site(play_context::TIMELINE_RELEASE, kRelease, 4)) return;
        psp_set_args(audio_sound::globals::VOICE_PLAYER);
        // Voices are keyed off before their bank is released, and the sound records are cleared
        // only after both bank releases. Keep this order, so that no bank is given back while
        // voices are still keyed on.
        if (psp_call_site(audio_sound::KEY_OFF_ALL, kRelease, 5)) return;
        psp_set_args(audio_sound::globals::VOICE_PLAYER, ctrl_word(ctrl, play_controller::play_controller::HANDLE_2));
        if (psp_call_site(audio_sound::RELEASE_BANK, kRelease, 6)) return;
        psp_set_args(audio_sound::globals::BGM, 0);
        if (psp_call_site(audio_sound::BGM_RELEASE_BANK_SLOTS, kRelease, 7)) return;
        psp_set_args(audio_sound::globals::VOICE_PLAYER);
        if (psp_call_site(audio_sound::CLEAR_SOUND_RECORDS, kRelease, 8)) return;
        r[PSP_S1] = files_manager::globals::FILE_MANAGER;
        r[PSP_S2] = 0;
        r[PSP_S3] = 0;
    }
    // The file handles are the first words of the controller, so s2 is a plain byte offset: index
    // 3 reads controller + 12. s2 and s3 must advance together, since one finds the handle and the
    // other ends the loop.
    while (r[PSP_S3] < play_controller::play_controller::HANDLE_COUNT) {
        const uint32_t handle = psp_read32(r[PSP_S0] + r[PSP_S2]);
        if (handle != 0) {
            psp_set_args(r[PSP_S1], handle);
            if (psp_call_site(files_manager::IS_LISTED, kRelease, 9)) return;
            // A handle is closed only if the manager still lists it; zero handles never get this
            // far. The handle is read again for the close because the registers were used by the
            // call.
            if (psp_v0() != 0) {
                psp_set_args(r[PSP_S1], psp_read32(r[PSP_S0] + r[PSP_S2]));
                if (psp_call_site(files_manager::CLOSE, kRelease, 10)) return;
            }
        }
        r[PSP_S2] += 4;
        r[PSP_S3] += 1;
        psp_preempt_check();
    }
    // Taken from s0, as the loop entry never had the controller in a0. The frame is left only
    // after the last call, because that restores the caller's s0 to s3 and ra.
    const uint32_t ctrl = r[PSP_S0];
    psp_set_args(ctrl_word(ctrl, play_controller::play_controller::RENDERER));
    if (psp_call_site(play_draw::RENDERER_RELEASE, kRelease, 11)) return;
    psp_set_args(ctrl_word(ctrl, play_controller::play_controller::SUB9));
    if (psp_call_site(play_lanes::KEY_GUIDE_RELEASE, kRelease, 12)) return;
    psp_set_args(ctrl_word(ctrl, play_controller::play_controller::OVERLAY));
    if (psp_call_site(play_controller::OVERLAY_RELEASE, kRelease, 13)) return;
    psp_frame_leave(kReleaseFrame, 4, 0, 16);
    psp_return();
}

} // namespace

void psp_func_0007D434() { release_body(kRelease); }
// Enters at the file loop, with the release frame already pushed and s0 to s3 already set.
void psp_at_0007D4B8() { release_body(0x0007D4B8); }
