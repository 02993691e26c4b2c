// The play display reset: the per-play display fields of the state record
// cleared, the view values restored, the play-screen parts rebuilt and the
// view applied once.
#include "guest/play/controller/controller.h"
#include "guest/data/tables/exports.h"
#include "guest/play/aux/exports.h"
#include "guest/play/draw/exports.h"
#include "guest/play/judge/exports.h"

namespace {
// Guest addresses where the routine can be entered: these values are the switch cases in the body,
// and each has a psp_func wrapper at the end of the file. kReset also identifies the caller in the
// numbered calls, whichever entry was used.
constexpr uint32_t kReset = 0x0007B54C;
constexpr uint32_t kSlotWords = 0x0007B5E0;  // the per-slot clears
constexpr uint32_t kGauges = 0x0007B61C;     // the gauge values
constexpr uint32_t kSideFlag = 0x0007B794;   // side 1's flag from a database copy
constexpr uint32_t kFiles = 0x0007B804;      // the layer-5 files onward
// Frame: the database copy at +16, s0 at +496, s1 at +500, ra at +504.
constexpr uint32_t kFrame = 512, kCopyAt = 16, kSaveAt = 496, kRaAt = 504;

// Reads the pointer through s0 at each use, so nothing held in a host local has to survive a
// resume at a later entry. s0 must already hold the controller.
uint32_t state_record() { return psp_read32(psp_cpu.gpr[PSP_S0] + CTL_STATE); }
// Sign-extends the side's halfword. Zero means the side is absent, and its steps below are
// skipped.
int16_t side_id(uint32_t side) { return (int16_t)psp_read16(psp_cpu.gpr[PSP_S1] + 2 * side); }

// The continuations keep the controller in s0 and PlayContext + 1624 in s1,
// inside the reset's frame.
void psp_body_0007B54C(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    // Cases fall through, so an entry runs its own part and what follows. Only kReset opens the
    // frame; the later entries expect sp, s0 and s1 to be set already.
    switch (entry) {
    case kReset: {
        r[PSP_SP] -= kFrame;
        psp_write32(r[PSP_SP] + kSaveAt, r[PSP_S0]);
        psp_write32(r[PSP_SP] + kSaveAt + 4, r[PSP_S1]);
        psp_write32(r[PSP_SP] + kRaAt, r[PSP_RA]);
        // Done after the caller's s0 and s1 are saved and before the first state_record(), which
        // depends on s0. The calls below reuse a0.
        r[PSP_S0] = r[PSP_A0];
        r[PSP_S1] = psp_read32(PLAY_CONTEXT_PTR) + play_context::play_context::PICTURE_KEYS;
        psp_set_args(state_record() + 432, 0, 8);
        // A true result means an unwind is passing. The body then leaves at once, with the frame
        // still open and the registers not restored.
        if (psp_call_fn_site(psp_import_000E4838, kReset, 1)) return;
        psp_set_args(state_record() + 272, 0, 40);
        if (psp_call_fn_site(psp_import_000E4838, kReset, 2)) return;
        const uint32_t p = state_record();
        // Phase 1 also holds back the goal check in goals.cpp, which returns while the phase is
        // below 3.
        psp_write32(p + PSR_PHASE, 1);
        psp_write32(p + PSR_FRAME_OPACITY, 255);
        psp_write8(p + 712, 0);
        psp_write32(p + PSR_TIME_MS, 0);
        psp_write32(p + PSR_TIME_FRAMES, 0);
        psp_write32(p + PSR_TIME_UNITS, 0);
        psp_write32(p + PSR_PAUSE, 0);
    }
        [[fallthrough]];
    case kSlotWords: {
        const uint32_t p = state_record();
        // Clears halfwords at +714 to +720. The next loop clears three gauge steps, not four.
        for (uint32_t i = 0; i < 4; ++i) psp_write16(p + 714 + 2 * i, 0);
        for (uint32_t k = 0; k < 3; ++k) psp_write32(p + play_context::play_state_record::GAUGE_STEPS + 4 * k, 0);
    }
        [[fallthrough]];
    case kGauges: {
        const uint32_t p = state_record();
        // The values and shown values are words, the slot bytes single bytes, hence the different
        // strides: slot 3 uses +12, +12 and +3.
        for (uint32_t i = 0; i < 4; ++i) {
            psp_write32(p + play_context::play_state_record::GAUGE + 4 * i, 0);
            psp_write32(p + play_context::play_state_record::GAUGE_SHOWN + 4 * i, 0);
            psp_write8(p + play_context::play_state_record::SLOT_BYTES + i, 0);
        }
        psp_set_args(p + 572, 0, 12);
        if (psp_call_fn_site(psp_import_000E4838, kReset, 3)) return;
        psp_write32(state_record() + PSR_NOTE_TOTAL, 0);
        if (psp_call_site(play_judge::GAUGES_RESET, kReset, 4, {psp_read32(r[PSP_S0] + CTL_SCORE), 0, 0, 0})) return;
        if (psp_call_site(play_draw::EFFECT_RESET, kReset, 5, {psp_read32(r[PSP_S0] + CTL_RENDERER), 0, 0, 0})) return;
        const uint32_t q = state_record();
        // Neutral view: factors of 1 and offsets of 0. They are only stored here; the end of the
        // routine passes the field scale and offsets to the renderer.
        psp_write_f32(q + 728, 1.0f);
        psp_write16(q + 724, 0);
        psp_write_f32(q + PSR_FIELD_SCALE, 1.0f);
        psp_write_f32(q + PSR_FIELD_SCALE + 4, 1.0f);
        psp_write16(q + PSR_FIELD_OFFSET, 0);
        psp_write16(q + PSR_FIELD_OFFSET + 2, 0);
        // In play state 3 the record is cleared but no part is rebuilt and the view is not sent to
        // the renderer. The break still reaches the shared frame restore.
        if (psp_read8(q + PSR_PLAY_STATE) == 3) break;
        const uint32_t ov = psp_read32(r[PSP_S0] + CTL_OVERLAY);
        psp_set_args(ov);
        if (psp_call_site(0x00079CCC, kReset, 6)) return;
        uint32_t site = 6;
        // The pre-increment numbers the builder calls from 7. The next fixed site is 14, so the
        // table has room for seven builders before numbers collide.
        for (uint32_t b : CTL_PART_BUILDERS)
            if (psp_call_site(b, kReset, ++site, {psp_read32(r[PSP_S0] + CTL_SUB10), 0, 0, 0})) return;
        if (side_id(0) != 0) {
            psp_set_args(psp_read32(r[PSP_S0] + CTL_OVERLAY), 6, 0, 0);
            if (psp_call_site(0x00079D90, kReset, 14)) return;
        }
        // entry doubles as a flow marker: without side 1, the database copy and its flag are
        // skipped and control goes straight to the files part.
        if (side_id(1) == 0) entry = kFiles;
    }
        if (entry == kFiles) goto files;
        [[fallthrough]];
    case kSideFlag: {
        const uint32_t copy = r[PSP_SP] + kCopyAt;
        // The copy lies between +16 and the saved s0 at +496, so SIZE may be at most 480 bytes, or
        // 120 words. A larger record would overwrite the saved registers.
        for (uint32_t i = 0; i < data_tables::game_database::SIZE / 4; ++i) {
            psp_write32(copy + 4 * i, psp_read32(data_tables::globals::GAME_DATABASE + 4 * i));
            psp_preempt_check();
        }
        psp_set_args(copy, 2, (uint32_t)(int32_t)side_id(1));
        if (psp_call_site(data_tables::QUERY_RECORD, kReset, 15)) return;
        // Read only after the query, through the pointer at +28 of the copy. Bit 7 of the word at
        // +84 becomes 0 or 1: 0x1A0 gives 1, 0x100 gives 0.
        const uint32_t flag = (psp_read32(psp_read32(copy + 28) + 84) & 0x80) != 0 ? 1 : 0;
        psp_set_args(psp_read32(r[PSP_S0] + CTL_OVERLAY), 7, 1, flag);
        if (psp_call_site(0x00079D90, kReset, 16)) return;
    }
        [[fallthrough]];
    case kFiles:
    files: {
        const uint32_t ov = psp_read32(r[PSP_S0] + CTL_OVERLAY);
        psp_set_args(ov);
        if (psp_call_site(0x00079F48, kReset, 17)) return;
        // The side test comes first, so an absent side makes no call. The return is taken only
        // when the call unwinds, not when the side is missing.
        if (side_id(0) != 0 &&
            psp_call_site(CTL_SIDE_PIECES, kReset, 18, {psp_read32(r[PSP_S0] + CTL_OVERLAY), 5, 0, 0}))
            return;
        if (side_id(1) != 0 &&
            psp_call_site(CTL_SIDE_PIECES, kReset, 19, {psp_read32(r[PSP_S0] + CTL_OVERLAY), 5, 1, 0}))
            return;
        // Runs whether or not a side is present, and before either picture is spawned.
        if (psp_call_site(play_aux::PICTURE_PAIR_BIND, kReset, 20,
                          {psp_read32(r[PSP_S0] + CTL_SUB11), 0, 0, 0})) return;
        if (side_id(0) != 0 &&
            psp_call_site(play_aux::PICTURE_SPAWN, kReset, 21, {psp_read32(r[PSP_S0] + CTL_SUB11), 0, 0, 0}))
            return;
        if (side_id(1) != 0 &&
            psp_call_site(play_aux::PICTURE_SPAWN, kReset, 22, {psp_read32(r[PSP_S0] + CTL_SUB11), 1, 1, 0}))
            return;
        // The two goal elements, 0 and 1, are made only in play state 0.
        if (psp_read8(state_record() + PSR_PLAY_STATE) == 0) {
            if (psp_call_site(CTL_GOAL_ELEMENT, kReset, 23, {psp_read32(r[PSP_S0] + CTL_OVERLAY), 0, 0, 0})) return;
            if (psp_call_site(CTL_GOAL_ELEMENT, kReset, 24, {psp_read32(r[PSP_S0] + CTL_OVERLAY), 1, 0, 0})) return;
        }
        const uint32_t renderer = psp_read32(r[PSP_S0] + CTL_RENDERER);
        const uint32_t p = state_record();
        psp_set_args(renderer);
        // Float arguments travel in f12 and f13, apart from the integer registers, so psp_set_args
        // carries the renderer alone.
        psp_cpu.fpr[12] = psp_read_f32(p + PSR_FIELD_SCALE);
        psp_cpu.fpr[13] = psp_read_f32(p + PSR_FIELD_SCALE + 4);
        if (psp_call_site(play_draw::SET_FIELD_SCALE, kReset, 25)) return;
        // The offset is a signed halfword and must be widened with its sign: 0xFFFB becomes
        // 0xFFFFFFFB, which is -5. Y is handled alike, but with 1 as its third argument.
        if (psp_call_site(play_draw::SET_OFFSET_X, kReset, 26,
                          {psp_read32(r[PSP_S0] + CTL_RENDERER),
                           (uint32_t)(int32_t)(int16_t)psp_read16(state_record() + PSR_FIELD_OFFSET), 0, 0}))
            return;
        if (psp_call_site(play_draw::SET_OFFSET_Y, kReset, 27,
                          {psp_read32(r[PSP_S0] + CTL_RENDERER),
                           (uint32_t)(int32_t)(int16_t)psp_read16(state_record() + PSR_FIELD_OFFSET + 2), 1, 0}))
            return;
        // Only the low byte is passed: 255 stays 255, while 256 would become 0. The label update
        // in label.cpp clamps the same field instead.
        if (psp_call_site(play_draw::SET_FRAME_OPACITY, kReset, 28,
                          {psp_read32(r[PSP_S0] + CTL_RENDERER), psp_read32(state_record() + PSR_FRAME_OPACITY) & 0xFF,
                           0, 0}))
            return;
        break;
    }
    default: psp_unresumable_entry(entry);
    }
    // Reached after the full run and after the play state 3 break. The saved words are read
    // relative to sp, so sp moves last.
    r[PSP_S0] = psp_read32(r[PSP_SP] + kSaveAt);
    r[PSP_S1] = psp_read32(r[PSP_SP] + kSaveAt + 4);
    r[PSP_RA] = psp_read32(r[PSP_SP] + kRaAt);
    r[PSP_SP] += kFrame;
    psp_return();
}
} // namespace

// The normal entry, with the controller in a0. The four wrappers after it resume inside an open
// frame and do not read a0 as the controller.
void psp_func_0007B54C() { psp_body_0007B54C(kReset); }
void psp_func_0007B5E0() { psp_body_0007B54C(kSlotWords); }
void psp_func_0007B61C() { psp_body_0007B54C(kGauges); }
void psp_func_0007B794() { psp_body_0007B54C(kSideFlag); }
void psp_func_0007B804() { psp_body_0007B54C(kFiles); }
// The shared return sequence restores registers from a frame whose layout
// only the code before it knows.
CTL_PIECE(0007B904)
