// The timed-object owner's set-up for a play, and the small routines the
// timed-object code shares: the size save and restore of a timed object's
// display object, the countdown of the twelve lane counters and the reset
// of the active list.
#include "guest/play/scene/timed_owner.h"

// ---- set-up: a0 owner --------------------------------------------------------------------
//
// The record is cleared whole first, so the fields that only later steps
// of the play write (the parent header, the cut-off line of the copies,
// the picture keys) read 0 until then instead of what the heap left.
void psp_func_0006B5DC() {
    uint32_t* r = psp_cpu.gpr;
    constexpr uint32_t fn = 0x0006B5DC;
    // Frame (16 bytes): s0 +0, ra +4; s0 = the owner across the calls.
    psp_frame_enter(16, 1, 0, 4);
    uint32_t o = r[PSP_S0] = r[PSP_A0];
    if (psp_call_fn_site(psp_import_000E4838, fn, 1, {o, 0, play_timed::timed_object_owner::SIZE, 0})) return;
    o = r[PSP_S0];
    const uint32_t P = psp_read32(PLAY_CONTEXT_PTR);
    psp_write32(o + play_timed::timed_object_owner::CONTEXT, P);
    psp_write32(o + play_timed::timed_object_owner::STATE, P + PC_STATE);
    psp_write32(o + play_timed::timed_object_owner::CONFIG, P + PC_CONFIG);
    psp_write32(o + play_timed::timed_object_owner::PROGRESS, data_progress::globals::PROGRESS_MODEL);
    psp_write32(o + play_timed::timed_object_owner::TIMELINE, psp_read32(play_subobject_slot(1)));
    psp_write32(o + play_timed::timed_object_owner::FLAGS_OBJECT, psp_read32(play_subobject_slot(6)));
    psp_write32(o + play_timed::timed_object_owner::CONTEXT2, psp_read32(PLAY_CONTEXT_PTR));
    psp_write32(o + play_timed::timed_object_owner::AUX, psp_read32(play_subobject_slot(2)));
    psp_write32(o + play_timed::timed_object_owner::LANE_INPUT, psp_read32(play_subobject_slot(3)));
    psp_write32(o + play_timed::timed_object_owner::JUDGE, psp_read32(play_subobject_slot(4)));
    psp_write32(o + play_timed::timed_object_owner::POOL, psp_read32(play_subobject_slot(0)));
    psp_write32(o + play_timed::timed_object_owner::LIST, 0);
    if (psp_call_fn_site(
            psp_import_000E4838, fn, 2,
            {o + play_timed::timed_object_owner::COLUMN_X, 0, play_timed::timed_object_owner::COLUMN_X_BYTES, 0}))
        return;
    o = r[PSP_S0];
    psp_write32(o + play_timed::timed_object_owner::HEADER_SOURCE, 0);
    psp_write32(o + play_timed::timed_object_owner::LEAD, play_timed::timed_object_owner::LEAD_INITIAL);
    psp_frame_leave(16, 1, 0, 4);
    psp_return();
}

// ---- size save and restore: a1 the TimedObject -----------------------------------------------
void psp_func_0006BF14() {
    const uint32_t t = psp_cpu.gpr[PSP_A1];
    const uint32_t d = psp_read32(t + TO_DISPLAY);
    psp_write16(t + play_timed::timed_object::WIDTH, psp_read32(d + gfx_display::display_object::RECT1_W) & 0xFFFF);
    psp_write16(t + play_timed::timed_object::HEIGHT, psp_read32(d + gfx_display::display_object::RECT1_H) & 0xFFFF);
    psp_return();
}

void psp_func_0006C130() {
    const uint32_t t = psp_cpu.gpr[PSP_A1];
    const uint32_t d = psp_read32(t + TO_DISPLAY);
    psp_write32(d + gfx_display::display_object::RECT1_W, psp_s16(psp_read16(t + play_timed::timed_object::WIDTH)));
    psp_write32(d + gfx_display::display_object::RECT1_H, psp_s16(psp_read16(t + play_timed::timed_object::HEIGHT)));
    psp_return();
}

// ---- lane countdown: a0 owner -------------------------------------------------------------------
//
// The loop runs with a0 = owner, a2 = the counter's byte offset and a3 = the
// lane; the owner's record pointers are read again for every lane.
void psp_func_0006BD88() {
    psp_cpu.gpr[PSP_A2] = 0;
    psp_cpu.gpr[PSP_A3] = 0;
    psp_func_0006BD90();
}

void psp_func_0006BD90() {
    uint32_t* r = psp_cpu.gpr;
    for (;;) {
        const uint32_t at = psp_read32(r[PSP_A0] + play_timed::timed_object_owner::STATE) + PSR_LANE_COUNTERS +
            r[PSP_A2];
        const uint32_t step = psp_read32(psp_read32(r[PSP_A0] + play_timed::timed_object_owner::PROGRESS) +
                                         data_progress::progress_model::FRAME_STEP);
        psp_write16(at, (psp_read16(at) - step) & 0xFFFF);
        if ((int16_t)psp_read16(at) < 0) psp_write16(at, 0);
        r[PSP_A2] += 2;
        r[PSP_A3] += 1;
        if ((int32_t)r[PSP_A3] >= (int32_t)play_context::play_state_record::COOL_DOWN_COUNT) break;
        psp_preempt_check();
    }
    psp_return();
}

// ---- list reset: a0 owner --------------------------------------------------------------------------
void psp_func_0006BD80() {
    psp_write32(psp_cpu.gpr[PSP_A0] + play_timed::timed_object_owner::LIST, 0);
    psp_return();
}
