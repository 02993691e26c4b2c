// Gives every test the process's starting environment and working folder,
// and a log that reads
// its switches afresh, whatever the tests before it set. Tests set
// QUORVANTIL_* / CORVANDEL_* switches with setenv and modules read them at
// first use; run whole, one test's switches would otherwise reach the next.
// A program installs it once, with the resets of its own modules' first-use
// state (run before each test, after the environment is back).
#pragma once

#include "runtime/log.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include <unistd.h>

extern char** environ;

namespace test_isolation {

using Environment = std::map<std::string, std::string>;

inline Environment environment() {
    Environment vars;
    for (char** e = environ; e && *e; ++e) {
        const char* eq = std::strchr(*e, '=');
        if (eq) vars.emplace(std::string(*e, (size_t)(eq - *e)), eq + 1);
    }
    return vars;
}

// Puts the environment back as `start` has it. Only the variables that
// differ are touched, so the strings of the others stay where they are.
inline void restore_environment(const Environment& start) {
    for (const auto& [name, value] : environment()) {
        if (!start.count(name)) unsetenv(name.c_str());
    }
    for (const auto& [name, value] : start) {
        const char* now = std::getenv(name.c_str());
        if (!now || value != now) setenv(name.c_str(), value.c_str(), 1);
    }
}

class Restore : public ::testing::EmptyTestEventListener {
public:
    explicit Restore(void (*resets)()) : start_(environment()), resets_(resets) {
        char buf[4096];
        if (getcwd(buf, sizeof buf)) cwd_ = buf;
    }
    void OnTestStart(const ::testing::TestInfo&) override {
        restore();
        if (resets_) resets_();
    }
    void OnTestEnd(const ::testing::TestInfo&) override { restore(); }

private:
    void restore() {
        restore_environment(start_);
        // A test that left its scratch folder as the working folder, and
        // removed it, would leave the next one nowhere.
        if (!cwd_.empty() && chdir(cwd_.c_str()) != 0) std::perror(cwd_.c_str());
        psp_log_reset_for_tests();
    }
    const Environment start_;
    void (*resets_)();
    std::string cwd_;
};

// For a namespace-scope initialiser: true.
inline bool install(void (*resets)() = nullptr) {
    ::testing::UnitTest::GetInstance()->listeners().Append(new Restore(resets));
    return true;
}

} // namespace test_isolation
