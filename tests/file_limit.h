// A full disk without touching the machine: the work runs in a child
// process whose files cannot grow past a limit, with SIGXFSZ ignored as the
// program ignores it from the start of rivo2_main (which the code under
// test here runs without), so a write past the limit fails with EFBIG as on
// a full disk.
#pragma once

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <functional>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// fn's result (-128..127), or -1000 when the child did not end by itself.
inline int with_file_size_limit(rlim_t limit, const std::function<int()>& fn) {
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit rl{};
        getrlimit(RLIMIT_FSIZE, &rl);
        rl.rlim_cur = limit;
        if (setrlimit(RLIMIT_FSIZE, &rl) != 0) _exit(120);
        _exit((uint8_t)fn());
    }
    if (pid < 0) return -1000;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1000;
    return (int8_t)(uint8_t)WEXITSTATUS(status);
}
