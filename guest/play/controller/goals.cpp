// The goal checks: the goal element's per-frame routine, the check that
// shows a decided goal's banner and mark and records its result, and the
// closing arm of the verdict dispatch for the last range of goal ids.
#include "guest/play/controller/controller.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/gfx/display/exports.h"
#include "guest/play/aux/exports.h"
#include "guest/play/lanes/exports.h"
#include "guest/play/params/exports.h"

// Adapts the per-element call to the check: the element arrives in a0, the overlay is taken from
// its global slot, and both are passed on as overlay, element.
void psp_func_00079B14() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    psp_set_args(psp_read32(play_scene::globals::SUBOBJECT_SLOT_8), r[PSP_A0]);
    if (psp_call_fn_site(psp_func_000798F8, 0x00079B14, 1)) return;
    psp_return_to(ra);
}

// A goal is decided once: the flag is set before the banner is made, so a
// banner that cannot be made is not tried again.
void psp_func_000798F8() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], ov = r[PSP_A0], e = r[PSP_A1];
    const uint32_t fn = 0x000798F8;
    const uint32_t rec = psp_read32(ov + OV_STATE);
    // Three gates: a phase below 3, an element already decided, and any non-zero label mode. The
    // phase compare is signed, so a negative phase waits too.
    if ((int32_t)psp_read32(rec + PSR_PHASE) < 3 || psp_read16(e + GE_DECIDED) != 0 ||
        psp_read32(rec + play_context::play_state_record::LABEL_MODE) != 0) {
        psp_return_to(ra);
        return;
    }
    const uint32_t i = (uint32_t)(int32_t)(int16_t)psp_read16(e + GE_INDEX);
    const uint32_t setup = psp_read32(ov + OV_SETUP);
    // Option slots are pairs of halfwords, with the goal id second. For i = 1 the pair starts at
    // +4 and the id is at +6.
    const uint32_t id = (uint32_t)(int32_t)(int16_t)psp_read16(setup + play_context::play_config_record::OPTION_SLOTS +
                                                               2 + 4 * i);
    psp_set_args(ov, id);
    if (psp_call_site(play_lanes::CHALLENGE_EVALUATE, fn, 1)) return;
    const uint32_t v = psp_v0();
    // Verdicts 0 and 2 return with GE_DECIDED still 0, so the goal is evaluated again on the next
    // call. Other values settle it.
    if (v == 0 || v == 2) {
        psp_return_to(ra);
        return;
    }
    psp_write16(e + GE_DECIDED, 1);
    psp_set_args(psp_read32(ov + OV_SOURCE_A));
    if (psp_call_site(play_aux::THEME_PART0_LAYER, fn, 2)) return;
    const uint32_t layer = psp_v0();
    psp_set_args(psp_read32(ov + OV_SOURCE_A));
    if (psp_call_site(play_params::GOAL_BANNER_ELEMENT, fn, 3)) return;
    psp_set_args(gfx_bundles::globals::LAYER_TABLE, 0, layer, psp_v0());
    r[PSP_T0] = 0x31;
    r[PSP_T1] = 0;
    r[PSP_T2] = 0;
    if (psp_call_site(gfx_bundles::LAYER_TABLE_MOVE, fn, 4)) return;
    const uint32_t d = psp_v0();
    // Without a banner the routine ends here: EL_OBJECT and GOAL_RESULTS keep their earlier
    // values, although the goal counts as decided.
    if (d == 0) {
        psp_return_to(ra);
        return;
    }
    // Verdict 1 selects 0x80; every other deciding verdict selects 0x100.
    psp_write32(d + gfx_display::display_object::POS, v == 1 ? 0x80 : 0x100);
    psp_div(psp_read32(d + gfx_display::display_object::RECT1_W), 32);
    psp_write16(d + gfx_display::display_object::PIVOT, psp_cpu.lo);
    psp_div(psp_read32(d + gfx_display::display_object::RECT1_H), 32);
    psp_write16(d + gfx_display::display_object::PIVOT + 2, psp_cpu.lo);
    psp_write16(d + gfx_display::display_object::FLAGS, 1);
    psp_write16(d + gfx_display::display_object::VALUE, 0x3F);
    // Index 0 uses the first anchor key and any other index the one after it.
    const uint32_t key = i == 0 ? CTL_GOAL_ENTRY_FIRST : CTL_GOAL_ENTRY_FIRST + 1;
    // The layer number is read from the banner itself, so the lookup follows wherever the move
    // placed it.
    psp_set_args(
        psp_read32(gfx_bundles::globals::LAYER_TABLE + 4 * psp_read8(d + gfx_display::display_object::LT_LAYER)),
        psp_read32(rec + play_context::play_state_record::FRAME_ROOT), key, d + gfx_display::display_object::PLACE);
    r[PSP_T0] = 0;
    if (psp_call_site(gfx_display::LABELLED_CHILD_POSITION, fn, 5)) return;
    psp_write32(e + play_scene::element_pool::EL_OBJECT, d);
    psp_set_args(ov, id, v);
    if (psp_call_fn_site(psp_func_000797B0, fn, 6)) return;
    // Both records are fetched again after the calls and not reused from the start of the routine.
    const uint32_t rec2 = psp_read32(ov + OV_STATE), setup2 = psp_read32(ov + OV_SETUP);
    // GOAL_RESULTS holds three pairs of halfwords: the slot's first halfword, the goal id and a
    // flag that is 1 for verdict 1. Goal 1 writes +2, +6 and +10. The index must be 0 or 1, since
    // 2 would write +4, the first goal's id.
    psp_write16(rec2 + play_context::play_state_record::GOAL_RESULTS + 2 * i,
                psp_read16(setup2 + play_context::play_config_record::OPTION_SLOTS + 4 * i));
    psp_write16(rec2 + play_context::play_state_record::GOAL_RESULTS + 4 + 2 * i,
                psp_read16(setup2 + play_context::play_config_record::OPTION_SLOTS + 2 + 4 * i));
    psp_write16(rec2 + play_context::play_state_record::GOAL_RESULTS + 8 + 2 * i, v == 1 ? 1 : 0);
    psp_return_to(ra);
}

// Runs in the dispatch's 16-byte frame, whose first word holds the
// dispatch's return address, and closes it.
void psp_func_00079780() {
    uint32_t* r = psp_cpu.gpr;
    // Both are copied before psp_set_args, which puts them back in the opposite order. A non-zero
    // a2 skips the evaluation and the result is 0.
    const uint32_t id = r[PSP_A0], ov = r[PSP_A1];
    uint32_t v = 0;
    if (r[PSP_A2] == 0) {
        psp_set_args(ov, id);
        if (psp_call_site(play_lanes::SCORE_GOAL_EVALUATE, 0x00079780, 1)) return;
        v = psp_v0();
    }
    r[PSP_V0] = v;
    // The return address is read while sp still points at the frame; moving sp first would read
    // another word.
    r[PSP_RA] = psp_read32(r[PSP_SP]);
    r[PSP_SP] += 16;
    psp_return();
}
