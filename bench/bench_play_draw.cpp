// The back span of the play screen's tempo map over a chart of 2,000 tempo
// changes, called through the dispatcher as the note spawner calls it once
// per spawned note. The counter notes_per_frame is how many spawns fit in
// one 60 Hz frame. Early times are the worst case: the segment search runs
// down from the last segment.
#include "guest/play/context/play_records.h"
#include "guest/register.h"
#include "runtime/guest.h"
#include "runtime/memory.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

constexpr uint32_t kTimeline = 0x08A00000, kMap = 0x08A10000;
constexpr uint32_t kTempos = 2000;
uint32_t g_chart_end = 0;

bool guest_ready() {
    static const bool ready = [] {
        if (psp_mem_init() != 0 || psp_mem_map_module(0, 0x3000000) != 0) return false;
        psp_cpu_reset();
        psp_cpu.gpr[PSP_SP] = 0x08F00000;
        psp_recomp_register();
        std::mt19937 rng(2000);
        // The map as the builder lays it out: a sentinel on each side.
        std::vector<std::pair<int32_t, uint32_t>> seg;
        uint32_t t = 0;
        for (uint32_t i = 0; i < kTempos; ++i) {
            seg.push_back({(int32_t)t, 60 + rng() % 180});
            t += 500 + rng() % 3000;
        }
        g_chart_end = t;
        seg.insert(seg.begin(), {-600000, seg.front().second});
        seg.push_back({seg.back().first + 600000, seg.back().second});
        for (uint32_t j = 0; j < seg.size(); ++j) {
            const uint32_t a = kMap + play_draw::tempo_segment::SIZE * j, beat = 60000 / seg[j].second;
            psp_write32(a + play_draw::tempo_segment::START, (uint32_t)seg[j].first);
            psp_write32(a + play_draw::tempo_segment::BEAT_MS, beat);
            psp_write32(a + play_draw::tempo_segment::TEMPO, seg[j].second);
            psp_write_f32(a + play_draw::tempo_segment::SCROLL, 400.0f / ((float)beat * 9.0f));
        }
        psp_write32(kTimeline + CT_SEGMENT_COUNT, (uint32_t)seg.size());
        psp_write32(kTimeline + CT_TEMPO_MAP, kMap);
        return true;
    }();
    return ready;
}

uint32_t back_span(uint32_t t) {
    psp_cpu.gpr[PSP_A0] = kTimeline;
    psp_cpu.gpr[PSP_A1] = t;
    psp_cpu.gpr[PSP_A2] = 0;
    psp_cpu.gpr[PSP_RA] = 0;
    psp_call_from_host(0x000712D0);
    return psp_cpu.gpr[PSP_V0];
}

void report(benchmark::State& state) {
    state.counters["notes_per_frame"] = benchmark::Counter((double)state.iterations() / 60.0, benchmark::Counter::kIsRate);
}

void BM_BackSpanEarlyNote(benchmark::State& state) {
    if (!guest_ready()) {
        state.SkipWithError("guest memory");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(back_span(3000));
    report(state);
}
BENCHMARK(BM_BackSpanEarlyNote);

void BM_BackSpanAnyNote(benchmark::State& state) {
    if (!guest_ready()) {
        state.SkipWithError("guest memory");
        return;
    }
    std::mt19937 rng(7);
    std::vector<uint32_t> times(1024);
    for (uint32_t& t : times) t = rng() % g_chart_end;
    size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(back_span(times[i++ & 1023]));
    report(state);
}
BENCHMARK(BM_BackSpanAnyNote);

} // namespace
