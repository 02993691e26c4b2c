// Host and guest time, frame pacing at 59.94 Hz, the main loop's yield, the
// firmware delay and system-time calls.
#include "runtime/threadman_internal.h"

#include "platform/win32.h"

#include <cstdlib>
#include <cstring>

bool g_clock_virtual;
std::atomic<uint64_t> g_vtime_us{0};

namespace {

std::atomic<int64_t> g_perf_freq{0};
uint64_t g_boot_mono_us;

// Frame pacing, fixed at the first frame wait.
bool g_fps_init;
uint64_t g_frame_num = 1001000;
uint64_t g_frame_den = 60;
uint64_t g_frame_t0_us;

int g_host_tick_us = -1;  // read at the first yield
int g_min_delay_us = -1;  // read at the first delay

void choose_frame_period() {
    g_fps_init = true;
    g_frame_num = 1001000;
    g_frame_den = 60;
    const char* uncap = std::getenv("QUORVANTIL_UNCAP");
    if (uncap && (uncap[0] == '1' || uncap[0] == 'Y' || uncap[0] == 'y')) {
        g_frame_num = 0;
        return;
    }
    const char* fps = std::getenv("QUORVANTIL_FPS");
    if (fps && fps[0]) {
        const long n = std::strtol(fps, nullptr, 10);
        if (n > 0) {
            g_frame_num = 1000000;
            g_frame_den = (uint64_t)n;
        } else if (n == 0) {
            g_frame_num = 0;
        }
    }
}

int read_ranged(const char* name, int lo, int hi, int fallback) {
    const char* v = std::getenv(name);
    if (!v || !v[0]) return fallback;
    const long n = std::strtol(v, nullptr, 10);
    return n >= lo && n <= hi ? (int)n : fallback;
}

} // namespace

uint64_t psp_host_mono_us() {
    int64_t freq = g_perf_freq.load(std::memory_order_relaxed);
    if (freq == 0) {
        QueryPerformanceFrequency(&freq);
        if (freq <= 0) freq = 1000000000;
        g_perf_freq.store(freq, std::memory_order_relaxed);
    }
    int64_t count = 0;
    QueryPerformanceCounter(&count);
    const uint64_t c = (uint64_t)count, f = (uint64_t)freq;
    return (c / f) * 1000000 + (c % f) * 1000000 / f;
}

uint64_t psp_clock_us() {
    if (g_clock_virtual) return g_vtime_us.load(std::memory_order_relaxed);
    return psp_host_mono_us() - g_boot_mono_us;
}

int psp_threadman_clock_virtual() { return g_clock_virtual ? 1 : 0; }

void threadman_clock_reset() {
    g_boot_mono_us = psp_host_mono_us();
    g_vtime_us.store(0, std::memory_order_relaxed);
    g_fps_init = false;
    g_frame_num = 1001000;
    g_frame_den = 60;
    g_frame_t0_us = 0;
    g_host_tick_us = -1;
    g_min_delay_us = -1;
}

void psp_threadman_frame_wait() {
    if (!g_fps_init) choose_frame_period();
    if (g_frame_num == 0 || g_clock_virtual) {
        if (g_tls_me) set_park_kind(g_tls_me, PARK_DELAY);
        park_us_timed(16667, g_clock_virtual ? 0 : 400);
        return;
    }
    const uint64_t now = psp_host_mono_us();
    if (g_frame_t0_us == 0) g_frame_t0_us = now;
    const uint64_t t0 = g_frame_t0_us;
    // 128-bit products: a large QUORVANTIL_FPS must not wrap the arithmetic.
    const uint64_t e =
        now < t0 ? 0 : (uint64_t)((unsigned __int128)(now - t0) * g_frame_den / g_frame_num);
    const uint64_t prev = g_tls_frame_index;
    // A thread at most a frame ahead keeps its own sequence; one that fell
    // behind or ran far ahead snaps to the next boundary after now.
    const uint64_t target = (prev != 0 && e + 1 <= prev + 1 && prev + 1 <= e + 2) ? prev + 1 : e + 1;
    g_tls_frame_index = target;
    const uint64_t due = t0 + (uint64_t)((unsigned __int128)target * g_frame_num / g_frame_den);
    if (g_tls_me) set_park_kind(g_tls_me, PARK_DELAY);
    // To the boundary itself, not to now plus the remainder: the time
    // between reading the clock and sleeping must not push each frame.
    park_until(16667, due);
}

void psp_threadman_yield() {
    if (g_host_tick_us < 0) g_host_tick_us = read_ranged("QUORVANTIL_HOST_TICK_US", 400, 5000, 400);
    if (g_host_tick_us == 400 || g_clock_virtual) {
        park_for(PARK_DELAY, 1000);
        return;
    }
    if (g_tls_me) set_park_kind(g_tls_me, PARK_DELAY);
    park_us_timed(1000, (uint64_t)g_host_tick_us);
}

void psp_threadman_sleep_real(uint64_t us) {
    if (us == 0) return;
    if (g_clock_virtual) park_us_timed(0, 0);
    else park_us_timed(us, us);
}

void hle_DelayThread() {
    if (g_min_delay_us < 0) g_min_delay_us = read_ranged("QUORVANTIL_MIN_DELAY_US", 1, 5000, 0);
    uint64_t d = psp_cpu.gpr[PSP_A0];
    if (d != 0 && d < (uint64_t)g_min_delay_us) d = (uint64_t)g_min_delay_us;
    psp_threadman_sleep_real(d);
    psp_cpu.gpr[PSP_V0] = 0;
}

void hle_GetSystemTimeLow() { psp_cpu.gpr[PSP_V0] = (uint32_t)psp_clock_us(); }
