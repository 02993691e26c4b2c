// What a case of the runtime's tests finds when it starts, whether it runs
// alone in its process or after other cases: the environment the program
// started with, the log switch not yet read, an empty dispatch table and
// firmware table, the write watch off, no thread manager started, the trap
// messages not yet printed and no fake left from an earlier case. Guest
// memory, the CPU and the thread manager are set up by the cases themselves
// (kit::setup, psp_threadman_init).
#pragma once

#include "guest_kit.h"

#include "runtime/dispatch.h"
#include "runtime/hle.h"
#include "runtime/log.h"
#include "runtime/memory.h"
#include "runtime/threadman.h"
#include "runtime/traps.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace fresh {

using Variables = std::vector<std::pair<std::string, std::string>>;

inline Variables environment_now() {
    Variables v;
    for (char** e = environ; e && *e; ++e) {
        const char* eq = std::strchr(*e, '=');
        if (eq) v.emplace_back(std::string(*e, (size_t)(eq - *e)), std::string(eq + 1));
    }
    return v;
}

// Taken before main, before any case has set or cleared a variable.
inline const Variables kStartEnvironment = environment_now();

// Only the variables that differ are touched, so the strings of the others
// stay where they are.
inline void restore_environment() {
    for (const auto& [name, value] : environment_now()) {
        bool kept = false;
        for (const auto& start : kStartEnvironment) kept = kept || start.first == name;
        if (!kept) unsetenv(name.c_str());
    }
    for (const auto& [name, value] : kStartEnvironment) {
        const char* now = std::getenv(name.c_str());
        if (!now || value != now) setenv(name.c_str(), value.c_str(), 1);
    }
}

inline void runtime() {
    restore_environment();
    psp_log_reset_for_tests();
    psp_dispatch_reset_for_tests();
    psp_hle_reset_for_tests();
    psp_mem_reset_for_tests();
    psp_threadman_reset_for_tests();
    psp_traps_reset_for_tests();
    kit::retire_fakes();
}

} // namespace fresh

class FreshRuntime : public ::testing::Test {
protected:
    void SetUp() override { fresh::runtime(); }
};
