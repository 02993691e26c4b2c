// Waiting for a test's child process with a time limit.
#pragma once

#include <chrono>
#include <csignal>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

// How a child process ended.
struct ChildEnd {
    bool timed_out = false; // killed after the limit
    int signal = 0; // the signal that ended it, 0 = none
    int code = -1; // its exit code when it exited
};

// Waits at most `timeout_s` seconds for `pid`, then kills it.
inline ChildEnd wait_child(pid_t pid, int timeout_s) {
    ChildEnd end;
    if (pid < 0) return end;
    int status = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_s);
    pid_t got = 0;
    while ((got = waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (got == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        end.timed_out = true;
    } else if (WIFSIGNALED(status)) {
        end.signal = WTERMSIG(status);
    } else if (WIFEXITED(status)) {
        end.code = WEXITSTATUS(status);
    }
    return end;
}
