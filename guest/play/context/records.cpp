// Accessors of the play context record, which every play function finds
// through the global pointer rather than an argument.
#include "guest/play/context/context.h"
#include "guest/play/aux/exports.h"

// The head cleared.
void psp_func_0006FA24() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    psp_set_args(px_context(), 0, PC_HEAD_SIZE);
    if (psp_call_fn_site(psp_import_000E4838, 0x0006FA24, 1)) return;
    psp_return_to(ra);
}

void psp_func_0006FA60() {
    const uint32_t pc = px_context();
    psp_write8(pc + PC_FLAGS, (uint8_t)(psp_read8(pc + PC_FLAGS) & 0xFE));
    psp_return();
}

// A newly loaded chart: its data address, and the timeline's section and
// partner flags down.
void psp_func_0006FA7C() {
    const uint32_t* r = psp_cpu.gpr;
    const uint32_t timeline = r[PSP_A0];
    psp_write32(px_context() + PC_CHART, r[PSP_A1]);
    psp_write32(timeline + CT_SECTION_APPLIED, 0);
    psp_write32(timeline + CT_SECTION_END_ARMED, 0);
    psp_write32(timeline + CT_PARTNER_PENDING, 0);
    psp_return();
}

void psp_func_0006FA98() {
    psp_cpu.gpr[PSP_V0] = psp_read32(px_context() + PC_CHART);
    psp_return();
}

void psp_func_0006FF74() {
    psp_cpu.gpr[PSP_V0] = (uint32_t)(int32_t)(int16_t)psp_read32(px_context() + PC_TEMPO);
    psp_return();
}

// The lane slot of a lane: the lane itself unless the mode byte maps lanes
// through sub-object [2]'s rows (never in three-lane play).
void psp_func_0006FF8C() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    const uint32_t lane = (uint32_t)(int32_t)(int16_t)r[PSP_A1];
    const uint32_t pc = px_context();
    r[PSP_V0] = lane;
    if (psp_read8(pc + PC_CONFIG + PCR_MODE) != PCR_LANE_MODE_MAPPED ||
        psp_read8(pc + PC_STATE + PSR_PLAY_STATE) == PLAY_STATE_THREE_LANE) {
        psp_return();
        return;
    }
    psp_set_args(psp_read32(play_scene::globals::SUBOBJECT_SLOT_2), lane, r[PSP_A2], 0);
    if (psp_call_site(play_aux::LANE_MAP_LOOKUP, 0x0006FF8C, 1)) return;
    psp_return_to(ra);
}
