// The savedata job runner: the shutdown poll of a finished savedata
// utility run, and the dispatch that runs the step the job state word names
// and stores its answer as the new state.
#include "guest/data/savedata/savedata.h"

namespace {

// The dispatch's frame, which every step entry runs in: s0 at +0, ra at +4.
constexpr uint32_t kFrame = 16;

#define SD_PTR(a) psp_func_##a,
constexpr psp_fn kSteps[JOB_STEPS] = {SD_STEP_FUNCS(SD_PTR)};
#undef SD_PTR

// Step entry k: the step with a0 = s0, its answer into the state word, then
// the dispatch's exit.
void step_entry(uint32_t k) {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t entry = JOB_STEP_ENTRY0 + 16 * k;
    r[PSP_A0] = r[PSP_S0];
    psp_call_fn_at(kSteps[k], entry + 8);
    if (psp_cpu.unwind) return;
    psp_write32(r[PSP_S0] + IM_JOB_STATE, psp_v0());
    psp_func_00015028();
}

} // namespace

void psp_func_00013B7C() {
    constexpr uint32_t fn = 0x00013B7C;
    psp_frame_enter(16, 0, 0, 0);
    if (psp_call_fn_site(psp_import_sceUtilitySavedataGetStatus, fn, 1)) return;
    if (psp_v0() == 3) {
        if (psp_call_fn_site(psp_import_sceUtilitySavedataShutdownStart, fn, 2)) return;
    }
    psp_frame_leave(16, 0, 0, 0);
    psp_return();
}

void psp_func_00014ED4() {
    uint32_t* r = psp_cpu.gpr;
    psp_frame_enter(kFrame, 1, 0, 4);
    r[PSP_S0] = r[PSP_A0];
    const uint32_t state = psp_read32(r[PSP_S0] + IM_JOB_STATE);
    if (state >= JOB_STEPS) return psp_func_00015028();
    psp_dispatch(psp_read32(JOB_STEP_TABLE + 4 * state));
}

void psp_func_00015028() {
    psp_frame_leave(kFrame, 1, 0, 4);
    psp_return();
}

#define SD_ENTRY(a, k) void psp_func_##a() { step_entry(k); }
SD_ENTRY(00014F0C, 0) SD_ENTRY(00014F1C, 1) SD_ENTRY(00014F2C, 2) SD_ENTRY(00014F3C, 3)
SD_ENTRY(00014F4C, 4) SD_ENTRY(00014F5C, 5) SD_ENTRY(00014F6C, 6) SD_ENTRY(00014F7C, 7)
SD_ENTRY(00014F8C, 8) SD_ENTRY(00014F9C, 9) SD_ENTRY(00014FAC, 10) SD_ENTRY(00014FBC, 11)
SD_ENTRY(00014FCC, 12) SD_ENTRY(00014FDC, 13) SD_ENTRY(00014FEC, 14) SD_ENTRY(00014FFC, 15)
SD_ENTRY(0001500C, 16) SD_ENTRY(0001501C, 17)
#undef SD_ENTRY
