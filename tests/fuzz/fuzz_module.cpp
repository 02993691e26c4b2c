// libFuzzer target for the module loader: any bytes as eboot.elf, loaded
// into guest memory of its real size through the loader's own file path.
// Checked: no crash, no read outside the file or guest memory, no hang; a
// refused file says why; a placed one keeps its segments inside the module
// region and finds its constructor table in the last 64 KB of its first
// segment.
#include "fuzz_support.h"

#include "runtime/module.h"

#include <sys/mman.h>

namespace {

constexpr uint32_t kSpan = 0x3000000u; // as the program loads the game
constexpr uint32_t kCtorWindow = 0x10000u;
int g_fd = -1;
char g_path[64];

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::guest_memory();
    // A file in memory: the loader opens it by name like the real one.
    g_fd = memfd_create("eboot.elf", MFD_CLOEXEC);
    if (g_fd < 0) std::abort();
    std::snprintf(g_path, sizeof g_path, "/proc/self/fd/%d", g_fd);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (ftruncate(g_fd, 0) != 0) std::abort();
    if (size && pwrite(g_fd, data, size, 0) != (ssize_t)size) std::abort();
    ModuleInfo info{};
    if (psp_module_load(g_path, kSpan, &info) != 0) {
        if (psp_module_load_error()[0] == '\0') std::abort();
        return 0;
    }
    const uint64_t load = info.load_address;
    if (info.segment0_end < load || info.segment0_end > load + kSpan) std::abort();
    if (info.highest_end < load || info.highest_end > load + kSpan) std::abort();
    // The table starts inside the searched window; its words are read from
    // guest memory and may run on past the segment's file image.
    if (info.ctor_count != 0 &&
        (info.ctor_count < 2 || info.ctor_table >= info.segment0_end ||
         (uint64_t)info.ctor_table + kCtorWindow < info.segment0_end || info.ctor_table < load))
        std::abort();
    return 0;
}
