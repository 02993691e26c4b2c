// Flow B's driver and dispatcher, the play update of event 4 with its result
// hand-over, events 5 and 6 with the badge fade, and the release of event 7.
//
// A result entry index of four or more hands over no tally blocks (the
// meters and the carry key still are). A badge without a sprite is not drawn.
#include "guest/play/flow_b/flow_b.h"
#include "guest/audio/sound/exports.h"
#include "guest/files/cache/exports.h"
#include "guest/files/manager/exports.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/gfx/texture/exports.h"
#include "guest/inline/exports.h"
#include "guest/multiplayer/adhoc/exports.h"
#include "guest/play/context/exports.h"
#include "guest/play/controller/exports.h"
#include "guest/play/draw/exports.h"
#include "guest/play/flow_a/exports.h"
#include "guest/play/judge/exports.h"
#include "guest/play/lanes/exports.h"
#include "guest/play/params/exports.h"
#include "guest/play/scene/exports.h"

namespace {

// Carries a play event through emulated MIPS registers and guest memory: psp_func_00081C80 takes a
// controller and an event code, sends them through dispatch_body to one handler, then passes the
// code on to three more receivers. The update handler moves a run-state byte in the state record
// towards 7 and writes the results on the way, the fade handler turns badge levels into sprite
// opacity, and the release handler gives back what the controller holds. Handlers keep ra and the
// controller in locals because a call may overwrite the registers. When a call helper returns
// true, the handler must return at once, skipping its remaining steps and its own epilogue.
constexpr uint32_t kDispatch = 0x00081BB4;
constexpr uint32_t kDispatchFrame = 16; // ra at +0

// Maps an arm's guest address to its handler. The arms lie 20 bytes apart, and dispatch_body takes
// null to mean an address that is not an arm. Every address in FB_LABELS needs a case here,
// because the stubs built from that list call the result without testing it.
psp_fn arm_handler(uint32_t arm) {
    switch (arm) {
    case 0x81BE0: return psp_func_0007EC8C;
    case 0x81BF4: return psp_func_0007F000;
    case 0x81C08: return psp_func_0007F01C;
    case 0x81C1C: return psp_func_0007FC0C;
    case 0x81C30: return psp_func_0008156C;
    case 0x81C44: return psp_func_00081754;
    case 0x81C58: return psp_func_00081A10;
    case 0x81C6C: return psp_func_00081AA8;
    default: return nullptr;
    }
}

// The dispatcher and its arms: an arm runs in the dispatcher's 16-byte frame
// (ra at sp + 0) with a0 = the controller, and leaves through its epilogue.
void dispatch_body(uint32_t at) {
    uint32_t* r = psp_cpu.gpr;
    // Only the dispatcher's own address opens a frame. An arm entered directly skips this block
    // and relies on a frame that is already open, since the epilogue below pops 16 bytes in both
    // cases.
    if (at == kDispatch) {
        const uint32_t e = r[PSP_A1];
        // The compare is unsigned, so a negative code is refused too. It comes before the frame is
        // opened, so sp and ra are still the caller's.
        if (e >= 8) { psp_return(); return; }
        r[PSP_SP] -= kDispatchFrame;
        psp_write32(r[PSP_SP], r[PSP_RA]);
        // The table holds one 32-bit arm address per event: event 4 reads the word at 0xEC5B8 + 16
        // = 0xEC5C8. The table lives in guest memory, so an address without a case in arm_handler
        // goes to psp_dispatch with the frame still open and ra saved in it.
        const uint32_t target = psp_read32(FB_DISPATCH_TABLE + 4 * e);
        if (arm_handler(target) == nullptr) { psp_dispatch(target); return; }
        at = target;
    }
    // The second argument, at + 8, is the return address that a MIPS jal in the arm's first word
    // would leave: the jal and its delay slot take 8 bytes.
    psp_call_fn_at(arm_handler(at), at + 8);
    // While unwinding, the frame must stay as it is; ra and sp are restored only after a normal
    // return.
    if (psp_cpu.unwind) return;
    r[PSP_RA] = psp_read32(r[PSP_SP]);
    r[PSP_SP] += kDispatchFrame;
    psp_return();
}

} // namespace

void psp_func_00081BB4() { dispatch_body(kDispatch); }
// Pastes the eight digits into both the name and the number, so 00081BE0 gives psp_at_00081BE0 and
// the address 0x00081BE0, which matches the case 0x81BE0.
#define FB_ARM_STUB(a) void psp_at_##a() { dispatch_body(0x##a); }
FB_LABELS(FB_ARM_STUB)
#undef FB_ARM_STUB

// Driver: flow B's handler, then the layer table, the sound member and the
// element pool; the two member words are read after the handler ran.
void psp_func_00081C80() {
    constexpr uint32_t kFn = 0x00081C80;
    uint32_t* r = psp_cpu.gpr;
    // All three values are needed after the first call, which is free to overwrite the registers
    // they arrive in.
    const uint32_t ra = r[PSP_RA], ctrl = r[PSP_A0], e = r[PSP_A1];
    psp_set_args(ctrl, e);
    if (psp_call_fn_site(psp_func_00081BB4, kFn, 1)) return;
    psp_set_args(gfx_bundles::globals::LAYER_TABLE, e);
    if (psp_call_site(gfx_bundles::LAYER_TABLE_EVENT, kFn, 2)) return;
    psp_set_args(fb_word(ctrl, play_controller::play_controller::SOUND_EVENTS), e);
    if (psp_call_site(play_params::SOUND_CONTROL_EVENT, kFn, 3)) return;
    psp_set_args(fb_word(ctrl, play_controller::play_controller::POOL), e);
    if (psp_call_site(play_scene::POOL_EVENT, kFn, 4)) return;
    psp_return_to(ra);
}

// ---- event 4 ------------------------------------------------------------------------------
void psp_func_0008156C() {
    constexpr uint32_t kFn = 0x0008156C;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], ctrl = r[PSP_A0];
    psp_set_args(fb_word(ctrl, play_controller::play_controller::OVERLAY));
    if (psp_call_site(play_controller::LABELS_UPDATE, kFn, 1)) return;
    // While this fader bit is set the update stops after the labels. It stops before the pending
    // word is taken, so that word waits for the first update with the bit clear.
    if (psp_read32(sys::globals::FADER) & 0x2) {
        psp_return_to(ra);
        return;
    }
    const uint32_t pc = fb_context();
    // Moves the pending halfword to the latched one and clears it, so a pending value is latched
    // for one pass through here and the next pass latches 0 unless something new was set. This
    // happens even in phase 0, where the update ends just below.
    const uint16_t pending = psp_read16(pc + PC_PENDING);
    psp_write16(pc + PC_PENDING, 0);
    psp_write16(pc + PC_LATCHED, pending);
    uint32_t psr = fb_word(ctrl, play_controller::play_controller::STATE);
    if (psp_read32(psr + PSR_PHASE) == 0) { psp_return_to(ra); return; }
    psp_set_args(ctrl);
    if (psp_read8(psr + PSR_PLAY_STATE) == 2) {
        if (psp_call_site(play_judge::SONG_START_STEP, kFn, 2)) return;
    } else {
        if (psp_call_site(play_judge::LINKED_START_STEP, kFn, 3)) return;
    }
    psp_set_args(ctrl);
    if (psp_call_site(play_judge::PAUSE_HANDLER, kFn, 4)) return;
    // The state pointer and phase are read again because the start step and the pause handler have
    // run since; the timeline advances only if the phase is 3 now.
    psr = fb_word(ctrl, play_controller::play_controller::STATE);
    if (psp_read32(psr + PSR_PHASE) == 3) {
        psp_set_args(fb_word(ctrl, play_controller::play_controller::TIMELINE));
        if (psp_call_site(play_context::UPDATE, kFn, 5)) return;
    }
    if (psp_read8(fb_word(ctrl, play_controller::play_controller::STATE) + PSR_RUN_STATE) == 1) {
        psp_set_args(ctrl);
        if (psp_call_fn_site(psp_func_00080BFC, kFn, 6)) return;
        psp_set_args(ctrl);
        if (psp_call_fn_site(psp_func_00081150, kFn, 7)) return;
        psp_set_args(ctrl);
        if (psp_call_fn_site(psp_func_00081200, kFn, 8)) return;
    }
    psp_set_args(ctrl);
    if (psp_call_site(play_controller::RESULT_STEP, kFn, 9)) return;
    // Both helpers fetch the state pointer on each use, so a step sees what the calls before it
    // changed.
    auto step = [&] { return psp_read8(fb_word(ctrl, play_controller::play_controller::STATE) + PSR_RUN_STATE); };
    auto set_step = [&](uint8_t v) {
        psp_write8(fb_word(ctrl, play_controller::play_controller::STATE) + PSR_RUN_STATE, v);
    };
    // The tests below form a chain that can run through in one update: 2 becomes 3, 3 becomes 5
    // once the wait reports 1, 5 becomes 4, and 4 ends at 7. Their order matters, as testing 4
    // before 5 would delay the hand-over by one update. If the wait does not report 1, the byte
    // stays 3 and the next update asks again.
    if (step() == 2) set_step(3);
    if (step() == 3) {
        psp_set_args(ctrl);
        if (psp_call_site(play_flow_a::POST_RESULT_WAIT_DONE, kFn, 10)) return;
        if (psp_v0() == 1) set_step(5);
    }
    if (step() == 5) set_step(4);
    if (step() == 4) {
        bool down = false;
        // Only play state 1 asks the link layer; in other play states down stays false and the
        // results are handed over.
        if (psp_read8(fb_word(ctrl, play_controller::play_controller::STATE) + PSR_PLAY_STATE) == 1) {
            psp_set_args(fb_word(ctrl, FB_LINK_LAYER_WORD));
            if (psp_call_site(multiplayer_adhoc::LINK_DOWN, kFn, 11)) return;
            down = psp_v0() != 0;
        }
        if (down) {
            psp_set_args(fb_word(ctrl, FB_LINK_LAYER_WORD));
            if (psp_call_site(multiplayer_adhoc::LINK_IDLE, kFn, 12)) return;
            // With the link down the state still goes to 7, but neither hand-over function runs,
            // and the return also skips the cue, gauge and draw steps of this update.
            set_step(7);
            psp_return_to(ra);
            return;
        }
        psp_set_args(ctrl);
        if (psp_call_fn_site(psp_func_000810C0, kFn, 13)) return;
        psp_set_args(ctrl);
        if (psp_call_fn_site(psp_func_00081474, kFn, 14)) return;
        // No test in the chain matches 7, so the next update does not hand the results over again.
        set_step(7);
    }
    psp_set_args(ctrl);
    if (psp_call_site(play_judge::CUE_OBJECT_STEP, kFn, 15)) return;
    psp_set_args(ctrl,
                 psp_read32(fb_word(ctrl, play_controller::play_controller::STATE) +
                            play_context::play_state_record::GAUGE_ELEMENT));
    if (psp_call_site(play_controller::GAUGE_APPROACH_STEP, kFn, 16)) return;
    psp_set_args(ctrl);
    if (psp_call_site(play_controller::DRAW_STEP, kFn, 17)) return;
    psp_return_to(ra);
}

// Result hand-over: the four tally blocks into entry n of the result table,
// the meters and the carry key into the progress model.
void psp_func_00081474() {
    const uint32_t ctrl = psp_cpu.gpr[PSP_A0];
    const uint32_t table = fb_word(ctrl, FB_RESULT_TABLE);
    const uint32_t n = psp_read32(fb_word(ctrl, play_controller::play_controller::SETUP) +
                                  play_context::play_config_record::CARRY);
    const uint32_t psr = fb_word(ctrl, play_controller::play_controller::STATE),
                   pm = fb_word(ctrl, play_controller::play_controller::PROGRESS);
    // n is unsigned, so a negative index also counts as out of range. The test guards the table
    // writes only; the rest of the function runs with any n.
    const bool copy = n < 4;
    if (!copy) fb_guard(FB_GUARD_RESULT_INDEX, "a result entry index past the result table");
    for (uint32_t i = 0; i < 4; ++i) {
        if (copy) {
            // Entries are 632 bytes apart from offset 224, and four blocks of 156 bytes fill 624
            // of them. For n = 1 and i = 2 the target is table + 224 + 632 + 312 = table + 1168.
            const uint32_t to = table + 224 + 632 * n + FB_TALLY_SIZE * i, from = FB_TALLY + FB_TALLY_SIZE * i;
            for (uint32_t w = 0; w < FB_TALLY_SIZE; w += 4) psp_write32(to + w, psp_read32(from + w));
        }
        // Each 32-bit meter is cut to its low 16 bits, and the four land side by side at pm + 70,
        // 72, 74 and 76.
        psp_write16(pm + 70 + 2 * i, (uint16_t)psp_read32(psr + play_context::play_state_record::GAUGE + 4 * i));
        psp_preempt_check();
    }
    // Play state 2 stores 0 here instead of the context's local index.
    psp_write32(table + 8, psp_read8(psr + PSR_PLAY_STATE) == 2 ? 0u : psp_read32(fb_context() + FBC_LOCAL));
    psp_write32(pm + 80, n);
    psp_return();
}

// ---- events 5 and 6 ------------------------------------------------------------------------
void psp_func_00081754() {
    const uint32_t ra = psp_cpu.gpr[PSP_RA], ctrl = psp_cpu.gpr[PSP_A0];
    psp_set_args(ctrl);
    if (psp_call_site(play_controller::INPUT_STEP, 0x00081754, 1)) return;
    psp_return_to(ra);
}

// The controller is loaded into a0 anew before each call that takes it, since the call before may
// have changed the register; the key guide gets the SUB9 word instead.
void psp_func_00081A10() {
    constexpr uint32_t kFn = 0x00081A10;
    const uint32_t ra = psp_cpu.gpr[PSP_RA], ctrl = psp_cpu.gpr[PSP_A0];
    psp_set_args(ctrl);
    if (psp_call_fn_site(psp_func_00081770, kFn, 1)) return;
    psp_set_args(ctrl);
    if (psp_call_site(play_controller::END_STEP, kFn, 2)) return;
    psp_set_args(fb_word(ctrl, play_controller::play_controller::SUB9));
    if (psp_call_site(play_lanes::KEY_GUIDE_UPDATE, kFn, 3)) return;
    psp_set_args(ctrl);
    if (psp_call_site(play_flow_a::QUAD_UPDATE, kFn, 4)) return;
    psp_return_to(ra);
}

// Badge fade: the badge of the local player's place fades in, the others out.
void psp_func_00081770() {
    constexpr uint32_t kFn = 0x00081770;
    constexpr uint32_t kFrame = 32; // position at +0, size at +12
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], ctrl = r[PSP_A0];
    const uint32_t psr = fb_word(ctrl, play_controller::play_controller::STATE);
    // The context's local index is not used directly: it selects a byte in the state record, and
    // that byte is the badge number compared with i below.
    const uint32_t local = psp_read8(psr + play_context::play_state_record::SLOT_BYTES +
                                     psp_read32(fb_word(ctrl, play_controller::play_controller::CONTEXT) + FBC_LOCAL));
    for (uint32_t i = 0; i < 4; ++i) {
        const uint32_t rec = ctrl + FB_BADGES + FB_BADGE_SIZE * i;
        for (uint32_t j = 0; j < 4; ++j) {
            // Corner coordinates are 12 bytes apart as floats and 4 bytes apart as 16-bit pairs.
            // All four badges receive the same corners. The values are in sixteenths, as the
            // factor 0.0625 further down shows, so 160 stands for 10.0.
            psp_write16(rec + SR_CORNERS + 4 * j, (uint16_t)psp_trunc_w_s(psp_read_f32(ctrl + FB_CORNERS_B + 12 * j)));
            psp_write16(rec + SR_CORNERS + 2 + 4 * j,
                        (uint16_t)psp_trunc_w_s(psp_read_f32(ctrl + FB_CORNERS_B + 4 + 12 * j)));
        }
    }
    // Opened once for all four badges; the position and size are rewritten for each badge drawn,
    // and the sprite call receives pointers to them.
    r[PSP_SP] -= kFrame;
    const uint32_t sp = r[PSP_SP];
    for (uint32_t i = 0; i < 4; ++i) {
        const uint32_t rec = ctrl + FB_BADGES + FB_BADGE_SIZE * i;
        const uint32_t step = psp_read32(fb_word(ctrl, play_controller::play_controller::PROGRESS) + 8);
        int32_t t = (int32_t)psp_read32(rec + SR_LEVEL);
        // Adds and subtracts as unsigned, so a wrap is well defined in C++. The clamps that follow
        // keep the stored level within 0 to 960.
        t = (int32_t)(i == local ? (uint32_t)t + step : (uint32_t)t - step);
        if (t >= 961) t = 960;
        if (t < 0) t = 0;
        psp_write32(rec + SR_LEVEL, (uint32_t)t);
        // Scales the level to 0 to 25, rounding down: 960 gives 25, 480 gives 12, and anything
        // below 39 gives 0.
        const int32_t d = psp_quot(25 * t, 960);
        psp_write32(rec + SR_SHOWN, (uint32_t)d);
        // At 0 the badge is skipped after its level and shown value are stored; its colour word
        // and sprite keep their earlier contents.
        if (d == 0) continue;
        const uint32_t scale = psp_read8(psp_read32(psr + FBS_DATA) + 66);
        // The data record's byte weights the shown value, so the result is at most 25. A byte of
        // 128 with d = 25 gives 3200 / 255 = 12. It becomes the top byte of the colour, and the
        // low 24 bits are kept.
        const uint32_t opacity = (uint32_t)psp_quot((int32_t)(scale * (uint32_t)d), 255);
        const uint32_t colour = (opacity << 24) | (psp_read32(rec + SR_COLOUR) & 0x00FFFFFFu);
        psp_write32(rec + SR_COLOUR, colour);
        const uint32_t s = psp_read32(rec + SR_SPRITE);
        if (s == 0) {
            fb_guard(FB_GUARD_MISSING, "a badge without a sprite");
            continue;
        }
        psp_write32(s + 68, colour);
        psp_write8(s + 168, 0);
        // Only the first corner is used for the position; the size is the fixed 186 by 110.
        psp_write_f32(sp + 0, (float)fb_s16(rec + SR_CORNERS) * 0.0625f);
        psp_write_f32(sp + 4, (float)fb_s16(rec + SR_CORNERS + 2) * 0.0625f);
        psp_write_f32(sp + 8, 0.0f);
        psp_write_f32(sp + 12, 186.0f);
        psp_write_f32(sp + 16, 110.0f);
        const uint32_t u = psp_trunc_w_s((float)fb_s16(rec + SR_TEXTURE) * 0.0625f) & 0xFFFF;
        const uint32_t v = psp_trunc_w_s((float)fb_s16(rec + SR_TEXTURE + 2) * 0.0625f) & 0xFFFF;
        if (psp_call_site(gfx_texture::SPRITE_SET_RECT, kFn, 1, {s, sp, sp + 12, u, v, 186, 110})) return;
        // Written after the rectangle call, so this value replaces whatever that call left in the
        // field.
        psp_write_f32(s + 28, 19968.0f);
        psp_set_args(s, 0x8, 1);
        if (psp_call_site(inlined::SET_FLAGS32, kFn, 2)) return;
        psp_preempt_check();
    }
    r[PSP_SP] += kFrame;
    psp_return_to(ra);
}

// ---- event 7 -------------------------------------------------------------------------------
void psp_func_00081A4C() {
    const uint32_t ra = psp_cpu.gpr[PSP_RA], ctrl = psp_cpu.gpr[PSP_A0];
    for (uint32_t i = 0; i < 4; ++i) {
        // The sprite word is passed on without a null test, and this loop leaves it unchanged in
        // the badge record.
        psp_set_args(sys::globals::SPRITE_POOL, fb_word(ctrl, FB_BADGES + SR_SPRITE + FB_BADGE_SIZE * i));
        if (psp_call_site(files_cache::SPRITE_FREE, 0x00081A4C, 1)) return;
        psp_preempt_check();
    }
    psp_return_to(ra);
}

// Releases what the controller holds in a fixed order: sprites, sound and timeline, files, then
// the display objects. The voices are keyed off before the bank in HANDLE_2 is released, and the
// file handles are closed only after the sound calls are done.
void psp_func_00081AA8() {
    constexpr uint32_t kFn = 0x00081AA8;
    const uint32_t ra = psp_cpu.gpr[PSP_RA], ctrl = psp_cpu.gpr[PSP_A0];
    psp_set_args(ctrl);
    if (psp_call_fn_site(psp_func_00081A4C, kFn, 1)) return;
    psp_set_args(ctrl);
    if (psp_call_site(play_flow_a::QUAD_SPRITE_FREE, kFn, 2)) return;
    psp_set_args(fb_word(ctrl, play_controller::play_controller::SOUND_EVENTS));
    if (psp_call_site(play_params::PLAY_HOOK, kFn, 3)) return;
    psp_set_args(fb_word(ctrl, play_controller::play_controller::SOUND_EVENTS), 8);
    if (psp_call_site(play_params::STREAM_STOP, kFn, 4)) return;
    psp_set_args(fb_word(ctrl, play_controller::play_controller::TIMELINE));
    if (psp_call_site(play_context::TIMELINE_RELEASE, kFn, 5)) return;
    psp_set_args(audio_sound::globals::VOICE_PLAYER);
    if (psp_call_site(audio_sound::KEY_OFF_ALL, kFn, 6)) return;
    psp_set_args(audio_sound::globals::VOICE_PLAYER, fb_word(ctrl, play_controller::play_controller::HANDLE_2));
    if (psp_call_site(audio_sound::RELEASE_BANK, kFn, 7)) return;
    psp_set_args(audio_sound::globals::BGM, 0);
    if (psp_call_site(audio_sound::BGM_RELEASE_BANK_SLOTS, kFn, 8)) return;
    psp_set_args(audio_sound::globals::VOICE_PLAYER);
    if (psp_call_site(audio_sound::CLEAR_SOUND_RECORDS, kFn, 9)) return;
    for (uint32_t i = 0; i < play_controller::play_controller::HANDLE_COUNT; ++i) {
        // The handles are the controller's first words, one every 4 bytes, so i = 2 reads offset
        // 8. The key is kept in a local because it is needed again after the listing call.
        const uint32_t key = fb_word(ctrl, 4 * i);
        psp_set_args(files_manager::globals::FILE_MANAGER, key);
        if (psp_call_site(files_manager::IS_LISTED, kFn, 10)) return;
        // Only a key the file manager still lists is closed; the others are passed over.
        if (psp_v0() != 0) {
            psp_set_args(files_manager::globals::FILE_MANAGER, key);
            if (psp_call_site(files_manager::CLOSE, kFn, 11)) return;
        }
        psp_preempt_check();
    }
    psp_set_args(fb_word(ctrl, play_controller::play_controller::RENDERER));
    if (psp_call_site(play_draw::RENDERER_RELEASE, kFn, 12)) return;
    psp_set_args(fb_word(ctrl, play_controller::play_controller::SUB9));
    if (psp_call_site(play_lanes::KEY_GUIDE_RELEASE, kFn, 13)) return;
    psp_set_args(fb_word(ctrl, play_controller::play_controller::OVERLAY));
    if (psp_call_site(play_controller::OVERLAY_RELEASE, kFn, 14)) return;
    // The last two calls set no arguments, so their argument registers hold whatever the calls
    // before left there.
    if (psp_call_fn_site(psp_func_0007E5B0, kFn, 15)) return;
    if (psp_call_fn_site(psp_func_0007E994, kFn, 16)) return;
    psp_return_to(ra);
}
