// The chart event handlers that the ChartTimeline's handler slots name:
// tempo, step counter, timing bounds, the lane sound ids, sound events and
// lane sounds, and the ones that do nothing. Each sets fields of the play's
// PlayContext (the one the play set-up published) and answers 0, except the
// one whose -1 ends the dispatch that called it.
#include "guest/play/draw/draw.h"
#include "guest/play/context/exports.h"
#include "guest/play/params/exports.h"

namespace {

uint32_t context() { return psp_read32(PLAY_CONTEXT_PTR); }

// For handlers that make no calls: ra still holds the caller's address, so a plain return is
// enough.
void answer(uint32_t v0) {
    psp_cpu.gpr[PSP_V0] = v0;
    psp_return();
}

bool three_lane_own_slots(uint32_t pc) {
    return psp_read8(pc + PC_STATE + PSR_PLAY_STATE) == PLAY_STATE_THREE_LANE &&
           psp_read8(pc + PC_CONFIG + PCR_THREE_LANE_FOLD) == 0;
}

} // namespace

void psp_func_0007163C() { answer(0); }
void psp_func_00071790() { answer(0); }
void psp_func_00071798() { answer(0xFFFFFFFFu); }
// Leaves v0 as it was, unlike the handlers around it.
void psp_func_000714C4() { psp_return(); }

void psp_func_00071824() {
    psp_write32(context() + PC_TEMPO, psp_read16(psp_cpu.gpr[PSP_A1] + PE_VALUE));
    answer(0);
}

void psp_func_0007183C() {
    psp_write32(context() + PC_STEP_COUNTER, psp_read8(psp_cpu.gpr[PSP_A1] + PE_VALUE));
    answer(0);
}

void psp_func_000717D0() {
    // The top four bits pick the bound and the low twelve hold sixtieths of a second, offset by
    // 128. 0x2086 sets bound 2: 134 - 128 = 6, which is 100 ms. Low parts under 128 give negative
    // times.
    const uint32_t v = psp_read16(psp_cpu.gpr[PSP_A1] + PE_VALUE), b = v >> 12;
    if (b >= PLAY_TIMING_BOUNDS) {
        pd_guard(PD_GUARD_TIMING_BOUND, "a timing-bound event past the six bounds");
    } else {
        const int32_t ms = (1000 * ((int32_t)(v & 0xFFF) - 128)) / 60;
        psp_write32(context() + PC_TIMING_BOUNDS + 4 * b, (uint32_t)ms);
    }
    answer(0);
}

void psp_func_000716FC() {
    const uint32_t e = psp_cpu.gpr[PSP_A1], pc = context();
    const uint32_t lane = psp_read8(e + PE_LANE), v = psp_read16(e + PE_VALUE);
    uint32_t slot = lane;
    if (psp_read8(pc + PC_STATE + PSR_PLAY_STATE) == PLAY_STATE_THREE_LANE && lane >= 3)
        slot = psp_read8(pc + PC_CONFIG + PCR_THREE_LANE_FOLD) == 0 ? lane + 3 : lane % 3;
    // The lane is a byte from the event and can exceed the slots, so an id that fits none is
    // dropped.
    if (slot >= PLAY_LANE_SLOTS) {
        pd_guard(PD_GUARD_SOUND_SLOT, "a lane sound id past the twelve slots");
    } else {
        psp_write32(pc + PC_SOUND_IDS + 4 * slot, v);
    }
    answer(0);
}

void psp_func_000717A0() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    psp_set_args(play_params::globals::SOUND_EVENTS, psp_read16(r[PSP_A1] + PE_VALUE), 0, 0);
    if (psp_call_site(play_params::PLAY_EVENT_SOUND, 0x000717A0, 1)) return;
    r[PSP_V0] = 0;
    psp_return_to(ra);
}

void psp_func_00071644() {
    constexpr uint32_t fn = 0x00071644;
    uint32_t* r = psp_cpu.gpr;
    // The arguments are copied out because the first sound call reuses a0 to a2 and the second
    // still needs them.
    const uint32_t ra = r[PSP_RA], self = r[PSP_A0], e = r[PSP_A1], flags = r[PSP_A2];
    const uint32_t lane = psp_read8(e + PE_LANE);
    // This sound ignores the flags. The one below needs bit 0 and a non-zero PC_FLAGS byte, so a
    // single event on lane 4 can sound slot 7 and then slot 4.
    if (three_lane_own_slots(context()) && lane >= 3) {
        psp_set_args(self, lane + 3, 100, 100);
        if (psp_call_site(play_context::LANE_SOUND, fn, 1)) return;
    }
    if ((flags & 1) && psp_read8(context() + PC_FLAGS) != 0) {
        psp_set_args(self, lane, 100, 100);
        if (psp_call_site(play_context::LANE_SOUND, fn, 2)) return;
    }
    r[PSP_V0] = 0;
    psp_return_to(ra);
}
