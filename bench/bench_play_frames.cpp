// The play's frames one at a time: the game's real code of every directory
// on the chain kit's synthetic disc (no game files), from the start-up
// through the play set-up scene into the gameplay scene, then one frame of
// the play per iteration while notes fall and are hit on the pad. A frame
// is the game's work from one published frame to the next: guest code, the
// GE lists it submits and the software renderer drawing them (under the
// virtual clock the GE runs its lists on the submitting thread), and the
// firmware stand-ins (sound, streams) that run in between.
//
// A frame's CPU time is the process's CPU time (CLOCK_PROCESS_CPUTIME_ID,
// every thread) over that stretch, so work moved to another thread still
// counts; the counters give the median and the worst frame as a share of
// the 16.683 ms frame of the display. The chain keeps guest time steady
// (the host's waits move none), so the notes scroll alike on every run.
//
// The game's threads never end: the program runs the chain once and leaves
// with _exit once the benchmarks have reported, so it takes one run
// (no repetitions). `--renderer=vulkan` draws the frames with the Vulkan
// renderer (off-screen, written back to guest memory) instead of the
// software one.
#include "chains/chain_kit.h"
#include "chains/play_frames.h"

#include "graphics/render.h"
#include "runtime/hle/display.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr double kFrameMs = 16.683;
// 60 notes, one every 250 ms: the chart outlasts the frames measured.
constexpr uint32_t kNotes = 60;
constexpr int kFrames = 600;

double process_ms() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return (double)ts.tv_sec * 1e3 + (double)ts.tv_nsec * 1e-6;
}

std::atomic<uint64_t> g_published{0};
chain::NoteHits* g_hits = nullptr;

// In place of the chain kit's frame log, which hashes every frame: the
// count of published frames and the pad's next presses, as light as the
// program's own publication leaves a frame.
void on_frame(uint64_t, const uint32_t*, int, int) {
    g_hits->frame();
    g_published.fetch_add(1, std::memory_order_release);
}

struct Play {
    chain::ChainHost host{"rivo2_bench_play"};
    chain::NoteHits hits{kNotes};
    bool ready = false;
};

Play* g_play = nullptr;
std::string g_renderer = "software";

Play* play() {
    if (g_play) return g_play;
    g_play = new Play;
    g_play->host.renderer(g_renderer);
    chain::plant_frames_play(g_play->host, kNotes);
    g_play->host.steady_guest_time();
    g_hits = &g_play->hits;
    g_play->ready = chain::reach_playing(g_play->host);
    psp_display_frame_hook_for_tests(on_frame);
    return g_play;
}

void BM_PlayFrame(benchmark::State& state) {
    Play* p = play();
    if (!p->ready) {
        state.SkipWithError("the play did not start (see the services' log)");
        return;
    }
    std::vector<double> ms;
    ms.reserve(kFrames);
    const uint64_t pixels = psp_render_pixels();
    for (auto _ : state) {
        const uint64_t before = g_published.load(std::memory_order_acquire);
        const double t0 = process_ms();
        p->host.run_until(psp_display_vblanks() + 60,
                          [before] { return g_published.load(std::memory_order_acquire) > before; });
        ms.push_back(process_ms() - t0);
        if (chain::gameplay_state() != 4) {
            state.SkipWithError("the play ended before the frames were measured");
            return;
        }
    }
    std::sort(ms.begin(), ms.end());
    state.counters["median_share"] = ms[ms.size() / 2] / kFrameMs;
    state.counters["worst_share"] = ms.back() / kFrameMs;
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["worst_ms"] = ms.back();
    state.counters["notes_hit"] = p->hits.pressed();
    // The pixels the renderer wrote, a frame's share: the drawing's size.
    state.counters["pixels_per_frame"] = (double)(psp_render_pixels() - pixels) / (double)ms.size();
}
BENCHMARK(BM_PlayFrame)->Iterations(kFrames)->Repetitions(1)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // The renderer's own option, taken out before the benchmark library
    // reads the rest.
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--renderer=", 11) == 0) g_renderer = argv[i] + 11;
        else argv[kept++] = argv[i];
    }
    argc = kept;
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    benchmark::AddCustomContext("renderer", g_renderer);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::fflush(stdout);
    // The chain's folder goes with the process; its threads stay parked.
    if (g_play) {
        std::error_code ec;
        std::filesystem::remove_all(g_play->host.folder(), ec);
    }
    _exit(0);
}
