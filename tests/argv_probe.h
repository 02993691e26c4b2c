// Lets a test binary stand in for a program that a test starts as a new
// process: with RIVO_TEST_ARGV_OUT set, the binary writes the argument
// vector it was started with to that file (each argument followed by a NUL)
// and ends before any test runs. Include it in one file of the binary.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace argv_probe {

constexpr const char* kEnv = "RIVO_TEST_ARGV_OUT";

// The file's arguments, as the probe wrote them.
inline std::vector<std::string> read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> out;
    size_t from = 0;
    for (size_t i = 0; i < all.size(); ++i)
        if (all[i] == '\0') {
            out.push_back(all.substr(from, i - from));
            from = i + 1;
        }
    return out;
}

// The kernel's copy of the vector, exactly as the process was started:
// argv[0] included, an empty argument as an empty string between NULs.
__attribute__((constructor)) inline void run_if_asked() {
    const char* out = std::getenv(kEnv);
    if (!out || !out[0]) return;
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    const std::string cmdline((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Written beside and renamed, so a waiting test never reads half of it.
    const std::string tmp = std::string(out) + ".part";
    std::FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f) _exit(3);
    const bool ok = std::fwrite(cmdline.data(), 1, cmdline.size(), f) == cmdline.size();
    if (std::fclose(f) != 0 || !ok || std::rename(tmp.c_str(), out) != 0) _exit(3);
    _exit(0);
}

} // namespace argv_probe
