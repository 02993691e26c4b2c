/*
 * Checks how environment switches decide whether the runtime's log calls reach stderr, and how
 * much of a long message gets through. Each test clears the two general switches, sets the ones it
 * needs and only then logs, because the first decision sticks until the fixture resets it.
 */
#include "runtime/log.h"

#include "fresh_runtime.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// FreshRuntime puts the once-only decision back before each test.
void clear_switches() {
    unsetenv("QUORVANTIL_LOG");
    unsetenv("CORVANDEL_LOG");
}

// Takes a plain function pointer, so the lambdas passed in must capture nothing.
std::string logged(void (*emit)()) {
    testing::internal::CaptureStderr();
    emit();
    return testing::internal::GetCapturedStderr();
}

using Log = FreshRuntime;

TEST_F(Log, EmptyAndZeroSwitchesKeepItSilent) {
    clear_switches();
    setenv("QUORVANTIL_LOG", "", 1);
    setenv("CORVANDEL_LOG", "0", 1);
    setenv("QUORVANTIL_TRACE_GE", "0", 1);
    EXPECT_EQ(logged([] {
                  psp_log("corvandel: hidden %d\n", 1);
                  psp_log_puts("hidden");
                  psp_log_putc('x');
                  psp_report("hidden");
                  psp_perf_note("hidden");
              }),
              "");
    EXPECT_FALSE(psp_log_enabled());
}

TEST_F(Log, AnyTraceSwitchTurnsEverythingOn) {
    clear_switches();
    setenv("QUORVANTIL_LOG", "0", 1); // does not switch off what a trace switches on
    setenv("QUORVANTIL_TRACE_IO", "1", 1);
    EXPECT_EQ(logged([] {
                  psp_log("sas: %s %d\n", "voice", 3);
                  // psp_log_puts adds no newline of its own; the one after "io: x" comes from the
                  // psp_log_putc call.
                  psp_log_puts("io: x");
                  psp_log_putc('\n');
              }),
              "sas: voice 3\nio: x\n");
}

TEST_F(Log, CorvandelSwitchesCountToo) {
    clear_switches();
    setenv("CORVANDEL_TRACE_SCHED", "yes", 1);
    EXPECT_TRUE(psp_log_enabled());
}

TEST_F(Log, LongMessagesAreWholeExceptReports) {
    clear_switches();
    setenv("CORVANDEL_LOG", "1", 1);
    // 3000 characters exceed both report limits: psp_report keeps the first 1023, psp_perf_note
    // the first 511.
    const std::string text(3000, 'q');
    testing::internal::CaptureStderr();
    psp_log("%s", text.c_str());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), text);
    // GoogleTest allows one stderr capture at a time, so each must be fetched before the next
    // starts.
    testing::internal::CaptureStderr();
    psp_report("%s", text.c_str());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), text.substr(0, 1023));
    testing::internal::CaptureStderr();
    psp_perf_note("%s", text.c_str());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), text.substr(0, 511));
}

TEST_F(Log, StreamIsStderrOnlyWhenOn) {
    clear_switches();
    FILE* f = psp_log_stream();
    ASSERT_NE(f, nullptr);
    EXPECT_NE(f, stderr);
    EXPECT_EQ(psp_log_stream(), f); // kept for the run
    testing::internal::CaptureStderr();
    std::fputs("discarded", f);
    // Without the flush, the text could still sit in the stream's buffer and the check would pass
    // whatever its destination.
    std::fflush(f);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(Log, StreamWhenOn) {
    clear_switches();
    setenv("QUORVANTIL_LOG", "1", 1);
    EXPECT_EQ(psp_log_stream(), stderr);
}

} // namespace
