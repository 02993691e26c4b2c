// A private X server for tests that need a real window: Xvfb started on a
// free display number (it reports the number itself through -displayfd),
// DISPLAY pointed at it, and the server stopped by its own process id.
#pragma once

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

class XvfbServer {
public:
    // screen is "WIDTHxHEIGHTxDEPTH".
    explicit XvfbServer(const char* screen = "1920x1080x24") {
        int fds[2];
        if (pipe(fds) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            // A test killed by its time limit must not leave its server behind.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            close(fds[0]);
            int null_fd = open("/dev/null", O_RDWR);
            if (null_fd >= 0) {
                dup2(null_fd, 1);
                dup2(null_fd, 2);
            }
            const std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen, "-nolisten", "tcp",
                   "-noreset", (char*)nullptr);
            _exit(127);
        }
        close(fds[1]);
        if (pid_ < 0) {
            close(fds[0]);
            return;
        }
        // The server writes its display number once it accepts clients.
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        while (poll(&p, 1, 20000) > 0) {
            char c;
            if (read(fds[0], &c, 1) != 1) break;
            if (c == '\n') break;
            number += c;
        }
        close(fds[0]);
        if (number.empty()) {
            stop();
            return;
        }
        display_ = ":" + number;
        setenv("DISPLAY", display_.c_str(), 1);
    }
    ~XvfbServer() { stop(); }
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    // One server per screen size for the whole test program, DISPLAY pointed
    // at it on every call. SDL keeps its X connection once video is up, so a
    // server stopped after one test would break the next test's connection.
    static XvfbServer& shared(const char* screen = "1920x1080x24") {
        static std::map<std::string, std::unique_ptr<XvfbServer>> servers;
        std::unique_ptr<XvfbServer>& server = servers[screen];
        if (!server) server = std::make_unique<XvfbServer>(screen);
        if (server->ok()) setenv("DISPLAY", server->display_.c_str(), 1);
        return *server;
    }

    bool ok() const { return !display_.empty(); }
    const std::string& display() const { return display_; }

    void stop() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int status = 0;
            waitpid(pid_, &status, 0);
            pid_ = -1;
        }
        display_.clear();
    }

private:
    pid_t pid_ = -1;
    std::string display_;
};
