// Waiting for a test's child process with a time limit.
#pragma once

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <string>
#include <thread>
#include <vector>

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

// Runs the program args[0] with `args` in a child process, its standard
// output and error written to the files `out` and `err`, and waits at most
// `timeout_s` seconds for it. `before` runs in the child just before the
// exec (the environment, the working folder); only calls that are safe in
// the child of a threaded process belong there.
inline ChildEnd exec_child(std::vector<std::string> args, const char* out, const char* err, int timeout_s,
                           const std::function<void()>& before = {}) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int o = open(out, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int e = open(err, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (o < 0 || e < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0) _exit(126);
        if (before) before();
        execv(argv[0], argv.data());
        _exit(127);
    }
    return wait_child(pid, timeout_s);
}
