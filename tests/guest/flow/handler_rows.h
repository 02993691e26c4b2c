// One row of a handler table: the dispatch (top key, exit code, argument),
// the progress words, answers and scene it meets, and what it leaves (the
// stack, the calls in order, words of memory).
#pragma once

#include "handler_kit.h"

#include <utility>

namespace hk {

using Words = std::vector<std::pair<uint32_t, uint32_t>>;

constexpr uint32_t kLow = 0x11111111, kMid = 0x22222222;

struct Row {
    const char* what;
    uint32_t key;
    uint32_t code;
    uint32_t arg = 0;
    Words globals = {};             // script global index, value
    Words answers = {};             // fake address, v0
    Words preset = {};              // guest address, u32 value
    std::vector<uint32_t> stack = {}; // empty: kLow, kMid, key (count 2)
    uint32_t scene = 7;
    std::vector<uint32_t> want_stack = {}; // empty: unchanged
    std::vector<Ev> calls = {};
    Words want = {}; // guest address, u32 value
};

inline Ev push_scene7_run() { return run(); }

inline void check(const Row& row, const std::function<void()>& prepare = {}) {
    setup();
    if (prepare) prepare();
    psp_write32(shell::globals::CURRENT_SCENE_ID, row.scene);
    for (auto [k, v] : row.globals) fk::set_gl(k, v);
    for (auto [a, v] : row.answers) fk::g_answer[a] = v;
    for (auto [a, v] : row.preset) psp_write32(a, v);
    std::vector<uint32_t> start = row.stack.empty() ? std::vector<uint32_t>{kLow, kMid, row.key} : row.stack;
    set_stack(start);
    dispatch(row.code, row.arg);
    const std::vector<uint32_t> want_stack = row.want_stack.empty() ? start : row.want_stack;
    EXPECT_EQ(stack(), want_stack) << row.what;
    const auto got = events(row.calls);
    EXPECT_EQ(got, row.calls) << row.what << ": " << show(got);
    for (auto [a, v] : row.want) {
        EXPECT_EQ(psp_read32(a), v) << row.what << std::hex << " at " << a;
    }
}

inline uint32_t fcw(uint32_t off) { return FLOW_ADDR + off; }
inline uint32_t glw(uint32_t k) { return fl_global(k); }

} // namespace hk
