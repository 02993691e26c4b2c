// Shared by the readers' libFuzzer targets: a scratch folder removed at exit,
// whole-file writes into it, and the guest memory the handlers work on.
#pragma once

#include "runtime/guest.h"
#include "runtime/memory.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace fuzz {

namespace fs = std::filesystem;

inline fs::path& scratch_root() {
    static fs::path root;
    return root;
}

inline void remove_scratch() {
    std::error_code ec;
    if (!scratch_root().empty()) fs::remove_all(scratch_root(), ec);
}

// A fresh folder for this process; gone when it exits normally.
inline const fs::path& scratch(const char* name) {
    if (scratch_root().empty()) {
        std::string tmpl = (fs::temp_directory_path() / (std::string(name) + "_XXXXXX")).string();
        if (!mkdtemp(tmpl.data())) std::abort();
        scratch_root() = tmpl;
        std::atexit(remove_scratch);
    }
    return scratch_root();
}

inline void write_file(const fs::path& path, const uint8_t* data, size_t size) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), (std::streamsize)size);
    if (!out) std::abort();
}

// The program's messages on standard output would drown the fuzzer's own.
inline void quiet_stdout() {
    if (!std::freopen("/dev/null", "w", stdout)) std::abort();
}

// Guest memory at its real size, the module region mapped as the program
// maps it, and a clean CPU.
inline void guest_memory(uint32_t module_span = 0x3000000u) {
    if (psp_mem_init() != 0 || psp_mem_map_module(0, module_span) != 0) std::abort();
    psp_cpu_reset();
}

// Reads the little-endian word at data[at], 0 past the end.
inline uint32_t word_at(const uint8_t* data, size_t size, size_t at) {
    uint32_t v = 0;
    for (size_t i = 0; i < 4 && at + i < size; ++i) v |= (uint32_t)data[at + i] << (8 * i);
    return v;
}

} // namespace fuzz
