// The controller object: construction, the deleting destructor, the
// initialisation that binds the play's records and sub-objects, its reset
// of the shared records, and the play-screen set-up sequence.
#include "guest/play/controller/controller.h"
#include "guest/play/aux/exports.h"
#include "guest/play/context/exports.h"
#include "guest/play/flow_a/exports.h"
#include "guest/play/scene/exports.h"
#include "guest/play/timed/exports.h"
#include "guest/system/exports.h"

// Binds a controller record in guest memory to the play's shared records, clears them and runs the
// play-screen set-up. Construction writes no field and merely hands the address back. The
// initialisation must store the pointers before it calls the reset, because the reset finds the
// state, settings and lane rows through them. The set-up sequence relies on the same pointers, so
// it has to come after both. Throughout, a call helper that returns true means an unwind is
// passing, and the function returns at once.
void psp_func_0007C200() {
    psp_cpu.gpr[PSP_V0] = psp_cpu.gpr[PSP_A0];
    psp_return();
}

// Bit 0 of a1 asks for the memory to be freed: 1 or 3 frees it, 0 or 2 does not. A null object is
// left alone.
void psp_func_0007C208() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    if (r[PSP_A0] != 0 && (r[PSP_A1] & 1) != 0) {
        psp_set_args(sys::globals::HEAP, r[PSP_A0]);
        if (psp_call_site(sys::HEAP_DELETE, 0x0007C208, 1)) return;
    }
    psp_return_to(ra);
}

// The context pointer is read afresh for each derived field, as the play
// set-up may not have published it before the first.
void psp_func_0007C238() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], ctl = r[PSP_A0];
    psp_write32(ctl + CTL_CONTEXT, psp_read32(PLAY_CONTEXT_PTR));
    psp_write32(ctl + CTL_STATE, psp_read32(PLAY_CONTEXT_PTR) + PC_STATE);
    psp_write32(ctl + CTL_SETUP, psp_read32(PLAY_CONTEXT_PTR) + PC_CONFIG);
    psp_write32(ctl + CTL_TAIL, psp_read32(PLAY_CONTEXT_PTR) + PC_TAIL);
    psp_write32(ctl + CTL_RECORD_SLOTS, play_flow_a::globals::PLAY_RECORD_SLOTS);
    psp_write32(ctl + CTL_PROGRESS, data_progress::globals::PROGRESS_MODEL);
    psp_write32(ctl + CTL_SOUND_EVENTS, play_params::globals::SOUND_EVENTS);
    // Each field becomes the sub-object's address plus a fixed offset: a slot holding 0x1000 with
    // an add of 12 gives 0x100C.
    for (const CtlSlot& s : CTL_SLOTS)
        psp_write32(ctl + s.offset, psp_read32(play_subobject_slot(s.index)) + s.add);
    psp_set_args(ctl);
    if (psp_call_fn_site(psp_func_0007BB2C, 0x0007C238, 1)) return;
    // The context is reloaded from the controller because the reset's own calls have reused the
    // argument registers.
    psp_set_args(psp_read32(ctl + CTL_CONTEXT));
    if (psp_call_site(play_context::CLEAR_HEAD, 0x0007C238, 2)) return;
    psp_return_to(ra);
}

void psp_func_0007BB2C() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], ctl = r[PSP_A0];
    psp_set_args(psp_read32(ctl + CTL_STATE), 0, play_context::play_state_record::CLEARED_SIZE);
    if (psp_call_fn_site(psp_import_000E4838, 0x0007BB2C, 1)) return;
    psp_set_args(psp_read32(ctl + CTL_SETUP), 0, play_context::play_config_record::SIZE);
    if (psp_call_fn_site(psp_import_000E4838, 0x0007BB2C, 2)) return;
    // Only the leading part of the controller is cleared. The pointer fields must lie beyond it,
    // as the settings pointer is read again just below.
    psp_set_args(ctl, 0, CTL_HANDLES_SIZE);
    if (psp_call_fn_site(psp_import_000E4838, 0x0007BB2C, 3)) return;
    const uint32_t s = psp_read32(ctl + CTL_SETUP);
    // These defaults of 1 have to follow the clearing, which would otherwise wipe them.
    psp_write16(s + play_context::play_config_record::BAND_SPEED, 1);
    psp_write16(s + play_context::play_config_record::WORD_48, 1);
    psp_write16(s + play_context::play_config_record::WORD_50, 1);
    psp_write32(s + play_context::play_config_record::PLAY_ID, 1);
    psp_write32(s + play_context::play_config_record::PARTS_ON, 1);
    psp_set_args(psp_read32(ctl + CTL_LANE_ROWS));
    if (psp_call_site(play_aux::LANE_LOOKUPS_NOP, 0x0007BB2C, 4)) return;
    psp_set_args(psp_read32(ctl + CTL_LANE_ROWS));
    if (psp_call_site(play_aux::PLAYER_LANE_MAPS_RESET, 0x0007BB2C, 5)) return;
    psp_return_to(ra);
}

// Later parts look up display objects that earlier ones placed, so the
// order is fixed; the lane frame comes first of the display set-ups.
void psp_func_0007B918() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], ctl = r[PSP_A0];
    struct Step { uint32_t target, arg; };
    // An arg of 0 passes the controller itself; any other value is the offset of a controller
    // field whose content is passed. A field at offset 0 therefore cannot be named in this table.
    const Step before[] = {
        {play_scene::LIST_CLEAR, CTL_OWNER}, {play_timed::PATCH_FIGURES, CTL_OWNER}, {CTL_LANE_FRAME, 0},
        {CTL_LAYER0_PIECE, 0}, {CTL_LAYER2_PANEL, 0}, {CTL_LAYER2_PIECE, 0}, {CTL_GAUGE_PIECE, 0},
        {CTL_LAYER0_MARK, 0}, {CTL_STATUS_OBJECTS, 0}, {CTL_OVERLAY_LABEL, CTL_OVERLAY},
    };
    uint32_t site = 0;
    for (const Step& s : before) {
        psp_set_args(s.arg == 0 ? ctl : psp_read32(ctl + s.arg));
        if (psp_call_site(s.target, 0x0007B918, ++site)) return;
    }
    // The ten table steps use sites 1 to 10. Site 11 is counted even when the decoration is
    // skipped, so the lane map set-up is always site 12.
    ++site;
    if (psp_read8(psp_read32(ctl + CTL_STATE) + PSR_PLAY_STATE) == 0) {
        psp_set_args(ctl);
        if (psp_call_site(CTL_START_DECORATION, 0x0007B918, site)) return;
    }
    psp_set_args(psp_read32(ctl + CTL_LANE_ROWS));
    if (psp_call_site(play_aux::LANE_MAP_SETUP, 0x0007B918, ++site)) return;
    psp_set_args(ctl);
    if (psp_call_site(CTL_DISPLAY_RESET, 0x0007B918, ++site)) return;
    const uint32_t p = psp_read32(ctl + CTL_STATE);
    // The phase is cleared before the restart call, which receives this same state record as its
    // second argument.
    psp_write32(p + PSR_PHASE, 0);
    psp_set_args(ctl, p);
    if (psp_call_site(play_flow_a::PLAY_RESTART, 0x0007B918, ++site)) return;
    psp_return_to(ra);
}
