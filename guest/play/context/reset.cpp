// The timeline reset, which puts the play's time-dependent state back to
// the start of the chart (or, in section mode, seeks to the section's start
// time), and the beat span: the milliseconds that the next 9 beats take from
// a time, following the tempo map.
#include "guest/play/context/context.h"

void psp_func_0006FD84() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], timeline = r[PSP_A0], selector = r[PSP_A1];
    const uint32_t pc = px_context(), psr = pc + PC_STATE;
    psp_set_args(pc + PC_RESET_FROM, 0, PC_RESET_BYTES);
    if (psp_call_fn_site(psp_import_000E4838, 0x0006FD84, 1)) return;
    psp_write32(pc + PC_STALL_SEEN, 0xFFFFFFFFu);
    const uint32_t chart = psp_read32(pc + PC_CHART);
    psp_write32(pc + PC_CLOCK_CURSOR, chart);
    psp_write32(pc + PC_UPDATE_CURSOR, chart);
    for (uint32_t i = 0; i < PLAY_LANE_SLOTS; ++i) psp_write32(pc + PC_SOUND_IDS + 4 * i, 0xFFFFFFFFu);
    for (uint32_t i = 0; i < PLAY_TIMING_BOUNDS; ++i) {
        const uint32_t frames = (uint32_t)(int32_t)(int16_t)psp_read16(PX_TIMING_BOUND_TABLE + 2 * i);
        psp_div(frames * 1000u - 128000u, 60);
        psp_write32(pc + PC_TIMING_BOUNDS + 4 * i, psp_cpu.lo);
    }
    psp_write32(pc + PC_TEMPO, (uint32_t)(int32_t)(int16_t)psp_read16(timeline + CS_START_TEMPO));
    uint32_t t = 0;
    if (psp_read32(psr + PSR_SECTION_MODE) == 1 && psp_read32(data_progress::globals::SECTION_MARK) != 0) {
        t = psp_read32(selector != 0 ? data_progress::globals::SECTION_MARK : data_progress::globals::SECTION_START);
        psp_write32(pc + PC_SONG_TIME, t);
        px_publish_time(pc, t);
        psp_set_args(timeline, selector);
        if (psp_call_fn_site(psp_func_0006FBE0, 0x0006FD84, 2)) return;
    }
    psp_set_args(timeline, t);
    if (psp_call_fn_site(psp_func_0006FAB8, 0x0006FD84, 3)) return;
    psp_write32(pc + PC_SPAN, px_f2u(px_u2f(psp_v0())));
    psp_return_to(ra);
}

namespace {

// The first segment j >= from, up to n - 2, with S[j] <= t < S[j+1]; else
// the current one stays.
uint32_t find_segment(uint32_t map, int32_t n, int32_t from, int32_t t, uint32_t current) {
    for (int32_t j = from; j < n - 1; ++j) {
        const int32_t start = (int32_t)psp_read32(map + play_draw::tempo_segment::SIZE * (uint32_t)j +
                                                  play_draw::tempo_segment::START);
        const int32_t next = (int32_t)psp_read32(map + play_draw::tempo_segment::SIZE * (uint32_t)(j + 1) +
                                                 play_draw::tempo_segment::START);
        if (start <= t && t < next) return (uint32_t)j;
        psp_preempt_check();
    }
    return current;
}

} // namespace

// A step is one beat unless a segment boundary cuts it short; the last step
// is the fractional remainder at the current segment's tempo. A map without
// two segments or with a beat length <= 0 has no span (0), and a step that
// covers no time (past the trailing sentinel's start) ends with the span so
// far instead of stepping forever.
void psp_func_0006FAB8() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t timeline = r[PSP_A0];
    uint32_t t = r[PSP_A1];
    const uint32_t map = psp_read32(timeline + CT_TEMPO_MAP);
    const int32_t n = (int32_t)psp_read32(timeline + CT_SEGMENT_COUNT);
    r[PSP_V0] = 0;
    if (n < 2) {
        px_guard(PX_GUARD_TEMPO_MAP, "a beat span without two tempo segments");
        psp_return();
        return;
    }
    float rem = 9.0f;
    uint32_t acc = 0;
    uint32_t i = find_segment(map, n, 0, (int32_t)t, 0);
    for (;;) {
        const int32_t msb = (int32_t)psp_read32(map + play_draw::tempo_segment::SIZE * i +
                                                play_draw::tempo_segment::BEAT_MS);
        const int32_t next = (int32_t)psp_read32(map + play_draw::tempo_segment::SIZE * (i + 1) +
                                                 play_draw::tempo_segment::START);
        if (msb <= 0) {
            px_guard(PX_GUARD_TEMPO_MAP, "a beat span over a beat length <= 0");
            r[PSP_V0] = 0;
            psp_return();
            return;
        }
        uint32_t d = (uint32_t)msb;
        if ((int32_t)(t + (uint32_t)msb) >= next) d = (uint32_t)next - t;
        if ((int32_t)d <= 0) {
            px_guard(PX_GUARD_STALLED_SPAN, "a beat-span step that covers no time");
            break;
        }
        float step = (float)(int32_t)d / (float)msb;
        if (rem - step < 0.0f) {
            d = px_f2u((float)msb * rem);
            step = rem;
        }
        acc += d;
        t += d;
        rem -= step;
        if (rem <= 0.0f) break;
        if ((int32_t)i < n - 1) i = find_segment(map, n, (int32_t)i, (int32_t)t, i);
        psp_preempt_check();
    }
    r[PSP_V0] = acc;
    psp_return();
}
