// What a case of the runtime's tests finds when it starts, whether it runs
// alone in its process or after other cases: the environment the program
// started with, the log switch not yet read, an empty dispatch table and
// firmware table, the write watch off, no thread manager started, the trap
// messages not yet printed and no fake left from an earlier case. Guest
// memory, the CPU and the thread manager are set up by the cases themselves
// (kit::setup, psp_threadman_init).
#pragma once

#include "guest_kit.h"
#include "test_isolation.h"

#include "runtime/dispatch.h"
#include "runtime/hle.h"
#include "runtime/log.h"
#include "runtime/memory.h"
#include "runtime/threadman.h"
#include "runtime/traps.h"

#include <gtest/gtest.h>

namespace fresh {

// Taken before main, before any case has set or cleared a variable.
inline const test_isolation::Environment kStartEnvironment = test_isolation::environment();

inline void runtime() {
    test_isolation::restore_environment(kStartEnvironment);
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
