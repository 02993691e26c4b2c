// Play-clock support: the stall check and the stall bit of the suspend
// halfword, the beat-flash timer, the lane sound and two accessors.
#include "guest/play/context/context.h"
#include "guest/play/params/exports.h"
#include "guest/shell/exports.h"

// The stream counts as stalled when its sample total stood still since the
// previous check while nothing else holds the game.
void psp_func_00070C20() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    const uint32_t pc = px_context();
    const uint32_t total = psp_read32(pc + PC_SAMPLE_COPY);
    uint8_t stalled = 0;
    if (total != 0 && total != psp_read32(pc + PC_STALL_SEEN)) {
        psp_write32(pc + PC_STALL_SEEN, total);
    } else if (total != 0 && (psp_read16(data_progress::globals::PROGRESS_MODEL) & 0xFFFE) == 0) {
        psp_set_args(shell::globals::GAME_APP);
        if (psp_call_site(shell::POWER_EVENT, 0x00070C20, 1)) return;
        stalled = psp_v0() == 0 ? 1 : 0;
    }
    psp_write8(pc + PC_STALL_FLAG, stalled);
    psp_return_to(ra);
}

// Bit 0 of the suspend halfword follows the stall flag only while the clock
// runs and the play is not paused (pause word 3); the hold bits stay.
void psp_func_00070CCC() {
    const uint32_t pc = px_context(), psr = pc + PC_STATE;
    uint16_t h = psp_read16(data_progress::globals::PROGRESS_MODEL);
    h = psp_read8(pc + PC_STALL_FLAG) != 0 ? (uint16_t)(h | 1) : (uint16_t)(h & 0xFFFE);
    psp_write16(data_progress::globals::PROGRESS_MODEL, h);
    if (psp_read8(psr + PSR_RUN_STATE) != RUN_STATE_RUNNING)
        psp_write16(data_progress::globals::PROGRESS_MODEL,
                    (uint16_t)(psp_read16(data_progress::globals::PROGRESS_MODEL) & 0xFFFE));
    if (psp_read32(psr + PSR_PAUSE) == 3)
        psp_write16(data_progress::globals::PROGRESS_MODEL,
                    (uint16_t)(psp_read16(data_progress::globals::PROGRESS_MODEL) & 0xFFFE));
    psp_return();
}

void psp_func_00070DD4() {
    const uint32_t pc = px_context();
    const float d = (psp_read_f32(data_progress::globals::TIME_FACTOR) / (float)(int32_t)psp_read32(pc + PC_TEMPO)) *
        20.0f;
    const float t = psp_read_f32(pc + PC_BEAT_FLASH) - d;
    psp_write_f32(pc + PC_BEAT_FLASH, t);
    if (t < 0.0f) psp_write_f32(pc + PC_BEAT_FLASH, 0.0f);
    psp_return();
}

void psp_func_00070DC4() {
    psp_cpu.fpr[0] = psp_read_f32(px_context() + PC_BEAT_FLASH);
    psp_return();
}

void psp_func_00070DB4() {
    psp_cpu.gpr[PSP_V0] = psp_read32(px_context() + PC_LAST_TIMING_BOUND);
    psp_return();
}

void psp_func_00070D60() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    const int32_t id = (int32_t)psp_read32(px_context() + PC_SOUND_IDS + 4 * r[PSP_A1]);
    if (id > 0) {
        psp_set_args(play_params::globals::SOUND_EVENTS, (uint32_t)id, r[PSP_A2], r[PSP_A3]);
        if (psp_call_site(play_params::PLAY_EVENT_SOUND, 0x00070D60, 1)) return;
    }
    psp_return_to(ra);
}
