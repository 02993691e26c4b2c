// The section start position: in section mode the song stream counts as if
// it had played up to the section's start time, and the audio clock's
// cursor skips the events before it. And the chart's song-start time.
#include "guest/play/context/context.h"

void psp_func_000705E8() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t m = r[PSP_A1];
    const uint32_t t0 = psp_read32(data_progress::globals::SECTION_START);
    const uint32_t pc = px_context();
    r[PSP_V0] = 0;
    if (t0 == 0) {
        psp_return();
        return;
    }
    uint32_t p = psp_read32(pc + PC_CLOCK_CURSOR);
    if (p != 0) {
        while (psp_read32(p + PE_TIME) < t0) {
            const uint32_t kind = psp_read8(p + PE_KIND);
            p += PLAY_EVENT_SIZE;
            if (kind == EV_END) {
                psp_return();
                return;
            }
            psp_preempt_check();
        }
    }
    psp_write32(pc + PC_CLOCK_CURSOR, p);
    const float samples = px_u2f(t0) * 441.0f;
    const float per = px_u2f(m) * 10.0f;
    const uint32_t v = psp_trunc_w_s(samples / per);
    r[PSP_V0] = v;
    psp_cpu.fpr[12] = std::bit_cast<float>(v);
    psp_return();
}

void psp_func_000706A0() {
    psp_cpu.gpr[PSP_V0] = psp_read32(psp_cpu.gpr[PSP_A0] + CS_SONG_START);
    psp_return();
}
