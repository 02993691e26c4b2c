// The run of the rivo2 executable from its command line to its end: the
// front-end's modes, the start-up of memory, module, firmware, renderer and
// window, the game module on the boot thread, the main loop, the summary,
// the restart and the immediate end of the process.
#include "program/startup.h"

#include "frontend/controls_config.h"
#include "frontend/hooks.h"
#include "frontend/input.h"
#include "frontend/keymap_file.h"
#include "frontend/overlay.h"
#include "frontend/save_profiles.h"
#include "frontend/window.h"
#include "graphics/ge.h"
#include "graphics/render.h"
#include "platform/win32.h"
#include "runtime/guest.h"
#include "runtime/hle.h"
#include "runtime/hle/audio_out.h"
#include "runtime/hle/display.h"
#include "runtime/hle/game_table.h"
#include "runtime/hle/io.h"
#include "runtime/hle/misc.h"
#include "runtime/hle/services.h"
#include "runtime/memory.h"
#include "runtime/module.h"
#include "runtime/threadman.h"

#include <SDL.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr size_t kPathBuf = 1200;     // every composed path
constexpr size_t kProgramPath = 1024; // the program file
constexpr uint32_t kModuleSpan = 0x3000000u;
constexpr int kGuestWidth = 480, kGuestHeight = 272;
constexpr const char* kWindowTitle = "Ri'vo Tempo 2 (QKTZ04183)";

// An empty controls file reads as the defaults, active profile included;
// that is what a crashed write of an older version left, so it is said.
void report_empty_controls(const char* path) {
    struct stat st{};
    if (stat(path, &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0)
        std::fprintf(stderr, "rivo2: controls.cfg is empty; using the defaults\n");
}

// The controls record from controls.cfg, or the built-in one when there is
// none. 1 when a file was found (its path in path).
bool load_controls(const char* given, ControlsConfig* cfg, char* path, size_t path_size, int* invalid) {
    *invalid = 0;
    if (!rivo2_resolve_named_config("--controls", given, "controls.cfg", path, path_size)) {
        rivo_input_default_config(cfg);
        return false;
    }
    *invalid = rivo_input_load_config(cfg, path, 1);
    report_empty_controls(path);
    return true;
}

int run_keymap_test(const char* path) {
    SDL_SetMainReady();
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "rivo2: SDL_Init failed: %s\n", SDL_GetError());
        return 1;
    }
    const int refused = load_keymap_file(path);
    if (refused < 0) {
        std::fprintf(stderr, "rivo2: cannot open keymap file '%s'\n", path);
        SDL_Quit();
        return 1;
    }
    print_active_keymap(stdout);
    SDL_Quit();
    return refused != 0 ? 1 : 0;
}

// The modes that take over the run, in the order they are tried. 1 with the
// exit code in *rc when one was asked for.
bool run_mode(const Rivo2Options& opt, int* rc) {
    char path[kPathBuf];
    if (opt.test_controls) {
        const bool found =
            rivo2_resolve_named_config("--controls", opt.controls_path, "controls.cfg", path, sizeof path) != 0;
        *rc = rivo_input_run_self_tests(found ? path : nullptr);
        return true;
    }
    if (opt.test_overlay) {
        *rc = rivo_overlay_run_self_tests();
        return true;
    }
    if (opt.list_controllers) {
        ControlsConfig cfg{};
        int invalid;
        load_controls(opt.controls_path, &cfg, path, sizeof path, &invalid);
        *rc = rivo_input_list_controllers(&cfg, opt.monitor_hid_sec);
        return true;
    }
    if (opt.test_keymap_path) {
        *rc = run_keymap_test(opt.test_keymap_path);
        return true;
    }
    return false;
}

void load_keymap(const char* given) {
    char path[kPathBuf];
    if (!rivo2_resolve_named_config("--keymap", given, "keymap.txt", path, sizeof path)) {
        std::printf("rivo2: no keymap.txt found, using built-in defaults\n");
        return;
    }
    const int refused = load_keymap_file(path);
    if (refused > 0) std::fprintf(stderr, "rivo2: warning: %d invalid/reserved entries in %s\n", refused, path);
}

void start_renderer() {
    const RenderBackend* backend = psp_render_current();
    if (backend->init(kGuestWidth, kGuestHeight) == 0) return;
    std::fprintf(stderr, "rivo2: renderer '%s' init failed, falling back to software\n", backend->name);
    psp_render_select("software");
    // Nothing is left to fall back to; the software back-end draws into
    // guest memory and needs nothing from the host.
    (void)psp_render_current()->init(kGuestWidth, kGuestHeight);
}

// The window closes on a quit from the user, from SIGTERM and SIGINT
// (which SDL turns into a quit) or from the game's own exit.
bool should_stop() { return psp_window_closed() || psp_exit_requested(); }

// Lets guest threads run until the game asks to exit, the window closes or
// the frame limit is reached. The exit code: 1 when the capture asked for
// could not be written, so that a script checking it sees the failure.
// A guest thread that never gives the CPU back does not hold the loop: the
// wait for it ends when the run should stop, and the program ends without
// the CPU. While the game is stuck that way it waits for no vertical blank,
// so none is counted and a frame limit cannot be reached; the window, the
// signals and the watchdog still end the run.
int main_loop(const Rivo2Options& opt) {
    if (psp_window_closed()) return 0;
    for (;;) {
        if (psp_exit_requested()) return 0;
        for (int n = psp_window_take_escape(); n > 0; --n) rivo_overlay_on_escape();
        if (!psp_threadman_yield_unless(should_stop)) {
            std::fprintf(stderr, "rivo2: the game kept the CPU; ending without it\n");
            return 0;
        }
        if (opt.frames > 0 && psp_display_vblanks() >= (uint64_t)opt.frames) {
            if (opt.capture_path) {
                const int rc = psp_display_capture(opt.capture_path);
                std::printf("rivo2: captured frame %llu -> %s (rc=%d)\n",
                            (unsigned long long)psp_display_vblanks(), opt.capture_path, rc);
                if (rc != 0) return 1;
            }
            return 0;
        }
        if (psp_window_closed()) return 0;
    }
}

void print_summary() {
    std::printf("rivo2: shutdown summary: vblanks=%llu fb=0x%08X ge_cmds=%llu ge_verts=%llu bad_mem=%llu "
                "unimpl_hle=%llu\n",
                (unsigned long long)psp_display_vblanks(), psp_display_framebuffer(),
                (unsigned long long)psp_ge_command_count(), (unsigned long long)psp_ge_vertex_count(),
                (unsigned long long)__atomic_load_n(&psp_mem_bad_access, __ATOMIC_RELAXED),
                 (unsigned long long)psp_hle_unimplemented_calls());
    corvandel_audio_report();
    // The GE worker may still be running a list, and the interpreter's
    // state it reports belongs to whoever holds the GE mutex.
    psp_ge_lock();
    psp_ge_dump_stats(stdout);
    psp_ge_unlock();
    psp_hle_dump_counts(stdout, 30);
    std::fflush(stdout);
}

// Best effort: when anything fails the old process just ends as usual.
void restart() {
    char program[kProgramPath];
    const uint32_t n = GetModuleFileNameA(nullptr, program, sizeof program);
    if (n == 0 || n >= sizeof program) return;
    // The arguments go over as the vector they came in, never as a text
    // that the new process would have to split again.
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessA(program, GetCommandLineA(), nullptr, nullptr, 0, 0, nullptr, nullptr, &si, &pi)) return;
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
}

[[noreturn]] void shut_down(int exit_code) {
    print_summary();
    // A save the game or the overlay is writing right now would be cut off
    // by the end of the process, and a restarted copy would read it half
    // written; wait for it and let no new one begin.
    rivo_save_quiesce();
    if (rivo_overlay_restart_requested()) restart();
    // Guest threads, the window, the GE worker and the audio device are
    // left as they are: tearing them down in order buys nothing at exit.
    _exit(exit_code);
}

} // namespace

void rivo2_set_environment_defaults(const ControlsConfig* cfg) {
    if (cfg->audio_buf_ms > 0) {
        char value[16];
        std::snprintf(value, sizeof value, "%d", (int)cfg->audio_buf_ms);
        setenv("QUORVANTIL_AUDIO_BUF_MS", value, 0);
    }
    setenv("QUORVANTIL_VSYNC", cfg->vsync ? "1" : "0", 0);
}

int rivo2_main(int argc, char** argv, void (*register_fn)()) {
    // Unbuffered, so that what was printed survives an abrupt end of the process.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    std::setvbuf(stderr, nullptr, _IONBF, 0);
    // A write past a file-size limit then fails with EFBIG, and is said and
    // survived as a full disk is, instead of ending the process mid-save.
    std::signal(SIGXFSZ, SIG_IGN);
    rivo_platform_set_args(argc, argv);
    // The renderer, the display and the savedata utility reach the window
    // and the save profiles through these.
    rivo_frontend_install_hooks();

    Rivo2Options opt;
    switch (rivo2_parse_options(argc, argv, &opt)) {
    case 0: break;
    case 1: return 0;
    default: return 2;
    }

    int mode_rc = 0;
    if (run_mode(opt, &mode_rc)) return mode_rc;

    opt.scale = std::clamp(opt.scale, 1, 4);

    char data_dir[1024];
    const bool found = resolve_data_dir(opt.data_dir, data_dir) != 0;
    // A folder the user named but that does not qualify is said so: else
    // the game would save into a folder the user never chose.
    const char* why = opt.data_dir ? rivo2_data_dir_problem(opt.data_dir) : nullptr;
    const std::string passed_over =
        why ? rivo2_passed_over_line("--data", opt.data_dir, why, found ? data_dir : nullptr) : "";
    if (!found) {
        const std::string message = passed_over + (passed_over.empty() ? "" : "\n") +
                                    "rivo2: could not locate module/eboot.elf (tried work/data, data, ../../work/data)";
        log_fatal(message.c_str());
        return 1;
    }
    if (!passed_over.empty()) std::fprintf(stderr, "%s\n", passed_over.c_str());

    char path[kPathBuf];
    std::snprintf(path, sizeof path, "%s/ms", data_dir);
    // The memory-stick folder usually exists already; if it cannot be made,
    // the file services report it when the game first uses it.
    (void)mkdir(path, 0755);

    if (rivo2_watchdog_start() != 0) std::fprintf(stderr, "rivo2: watchdog thread could not start\n");

    if (psp_mem_init() != 0) {
        log_fatal("rivo2: psp_mem_init failed");
        return 1;
    }

    ModuleInfo info{};
    std::snprintf(path, sizeof path, "%s/module/eboot.elf", data_dir);
    if (psp_module_load(path, kModuleSpan, &info) != 0) {
        // The loader's own line says why; the log that carries it is off
        // unless the user switched it on.
        const std::string cause = psp_module_load_error();
        log_fatal((cause + (cause.empty() ? "" : "\n") + "rivo2: psp_module_load failed").c_str());
        return 1;
    }

    psp_cpu_reset();
    psp_hle_init();
    rivo2_hle_register();
    // Every file the game opens lies under this folder; a root that the file
    // services refuse would send them to the working directory instead.
    if (psp_io_set_root(data_dir) != 0) {
        log_fatal("rivo2: data folder path too long");
        return 1;
    }
    if (register_fn) register_fn();

    if (const char* watch = std::getenv("RIVO2_WATCH_W"); watch && watch[0])
        psp_mem_watch_write((uint32_t)std::strtoul(watch, nullptr, 0));

    if (psp_render_select(opt.renderer) != 0) {
        std::fprintf(stderr, "rivo2: unknown renderer '%s', falling back to software\n", opt.renderer);
        psp_render_select("software");
    }

    ControlsConfig cfg{};
    char cfg_path[kPathBuf] = "controls.cfg";
    int invalid = 0;
    if (load_controls(opt.controls_path, &cfg, path, sizeof path, &invalid)) {
        std::snprintf(cfg_path, sizeof cfg_path, "%s", path);
        if (invalid > 0) std::fprintf(stderr, "rivo2: warning: %d invalid entries in %s\n", invalid, path);
    } else {
        std::printf("rivo2: no controls.cfg found, using built-in Arcade defaults (CFVGBHNJM + HID)\n");
    }
    rivo2_set_environment_defaults(&cfg);

    // Before the record goes out: an interrupted profile switch, finished
    // here, changes its active profile.
    rivo_save_start(data_dir, &cfg, cfg_path);
    rivo_input_install(&cfg);

    if (psp_window_start(kWindowTitle, opt.scale) != 0) {
        if (const char* cause = psp_window_start_error(); cause[0]) std::fprintf(stderr, "%s\n", cause);
        std::fprintf(stderr, "rivo2: psp_window_start failed\n");
        return 1;
    }
    rivo_overlay_init(cfg_path);
    load_keymap(opt.keymap_path);

    psp_ge_set_async(1);
    start_renderer();

    std::printf("rivo2: loaded module 0x%08X..0x%08X entry=0x%08X gp=0x%08X ctors=%d renderer=%s\n",
                info.load_address, info.highest_end, info.entry, info.gp, (int)info.ctor_count,
                psp_render_current()->name);
    const uint32_t v0 = psp_module_start(&info);
    std::printf("rivo2: module_start returned 0x%08X (threads created=%llu started=%llu)\n", v0,
                (unsigned long long)psp_threadman_created(), (unsigned long long)psp_threadman_started());

    shut_down(main_loop(opt));
}
