// Entry of the rivo2 executable.
#include "runtime/guest.h"
#include "runtime/hle.h"
#include "runtime/hle/game_table.h"
#include "runtime/hle/io.h"
#include "graphics/render.h"
#include "runtime/memory.h"
#include "runtime/module.h"
#include "runtime/startup.h"

#include <algorithm>
#include <cstdio>
#include <sys/stat.h>

namespace {

// The mode that would take over the run, in the order the modes are tried;
// nullptr when the program should start normally.
const char* requested_mode(const Rivo2Options& opt) {
    if (opt.test_controls) return "--test-controls";
    if (opt.test_overlay) return "--test-overlay";
    if (opt.list_controllers) return opt.list_option ? opt.list_option : "--list-controllers";
    if (opt.test_keymap_path) return "--test-keymap";
    return nullptr;
}

} // namespace

int main(int argc, char** argv) {
    // Unbuffered, so that what was printed survives an abrupt end of the process.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    std::setvbuf(stderr, nullptr, _IONBF, 0);

    Rivo2Options opt;
    switch (rivo2_parse_options(argc, argv, &opt)) {
    case 0: break;
    case 1: return 0;
    default: return 2;
    }

    if (const char* mode = requested_mode(opt)) {
        std::fprintf(stderr, "rivo2: %s is not available in this build\n", mode);
        return 1;
    }

    opt.scale = std::clamp(opt.scale, 1, 4);

    char data_dir[1024];
    if (!resolve_data_dir(opt.data_dir, data_dir)) {
        log_fatal("rivo2: could not locate module/eboot.elf (tried work/data, data, ../../work/data)");
        return 1;
    }

    char path[1200];
    std::snprintf(path, sizeof path, "%s/ms", data_dir);
    // The memory-stick folder usually exists already; if it cannot be made,
    // the file services report it when the game first uses it.
    (void)mkdir(path, 0755);

    if (rivo2_watchdog_start() != 0) std::fprintf(stderr, "rivo2: watchdog thread could not start\n");

    if (psp_mem_init() != 0) {
        log_fatal("rivo2: psp_mem_init failed");
        return 1;
    }

    ModuleInfo info;
    std::snprintf(path, sizeof path, "%s/module/eboot.elf", data_dir);
    if (psp_module_load(path, 0x3000000u, &info) != 0) {
        log_fatal("rivo2: psp_module_load failed");
        return 1;
    }

    psp_cpu_reset();
    psp_hle_init();
    rivo2_hle_register();
    if (psp_io_set_root(data_dir) != 0) {
        log_fatal("rivo2: data folder path too long");
        return 1;
    }

    if (psp_render_select(opt.renderer) != 0) {
        std::fprintf(stderr, "rivo2: unknown renderer '%s', falling back to software\n", opt.renderer);
        psp_render_select("software");
    }

    std::fprintf(stderr, "rivo2: module loaded; the window and the game code "
                         "are not part of this build yet\n");
    return 1;
}
