// Paired timing of a hot path and its peer: both run in every iteration, in
// alternating order, and each one's thread CPU time is summed apart, so the
// ratio of the two holds even when the shared machine's load changes during
// the run.
#pragma once

#include <benchmark/benchmark.h>

#include <ctime>

namespace paired {

inline double thread_seconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return (double)ts.tv_sec + (double)ts.tv_nsec * 1e-9;
}

// Runs `path` and `peer` once per iteration and reports the seconds of each
// per item and their ratio (path / peer) as counters.
template <typename Path, typename Peer>
void run(benchmark::State& state, double items_per_call, Path&& path, Peer&& peer) {
    double t_path = 0, t_peer = 0;
    bool path_first = true;
    for (auto _ : state) {
        for (int k = 0; k < 2; ++k) {
            const bool is_path = (k == 0) == path_first;
            const double t0 = thread_seconds();
            if (is_path) path();
            else peer();
            (is_path ? t_path : t_peer) += thread_seconds() - t0;
        }
        path_first = !path_first;
    }
    const double items = items_per_call * (double)state.iterations();
    state.counters["path_ns"] = t_path / items * 1e9;
    state.counters["peer_ns"] = t_peer / items * 1e9;
    state.counters["ratio"] = t_peer > 0 ? t_path / t_peer : 0;
}

} // namespace paired
