#include "program/startup.h"

#include "graphics/ge.h"
#include "platform/regular_file.h"
#include "platform/win32.h"
#include "platform/win32_sync.h"
#include "runtime/hle.h"
#include "runtime/hle/display.h"
#include "runtime/memory.h"
#include "runtime/threadman.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

int g_watchdog_sec = 0;

namespace {

constexpr size_t kPathBuf = 1200;     // every composed path
constexpr size_t kProgramPath = 1024; // the program file and its directory
constexpr size_t kCandidate = 256;    // configuration candidates, cut at 255
// A longer name is shown as its two ends around "...": what the user needs
// to tell it from another, with room left for the reason and the fallback.
constexpr size_t kShownPath = 1200;

bool is_regular_file(const char* path) {
    struct stat st;
    return stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

// A regular file that this process may read. Nothing else is opened (a
// device may act on an open); the open never blocks, so a name replaced by
// a FIFO since the stat does not hang the start.
bool is_readable_file(const char* path) {
    if (!is_regular_file(path)) return false;
    const int fd = rivo_open_regular_fd(path);
    if (fd < 0) return false;
    close(fd);
    return true;
}

bool eboot_path(const char* folder, char (&path)[kPathBuf]) {
    const int n = std::snprintf(path, sizeof path, "%s/module/eboot.elf", folder);
    return n >= 0 && (size_t)n < sizeof path;
}

bool has_eboot(const char* folder) {
    char path[kPathBuf];
    return eboot_path(folder, path) && is_regular_file(path);
}

// The path as kShownPath characters at most, cut between whole UTF-8
// characters.
std::string shown_path(const char* path) {
    const std::string p = path;
    if (p.size() <= kShownPath) return p;
    const size_t keep = (kShownPath - 3) / 2;
    auto continuation = [&p](size_t i) { return ((unsigned char)p[i] & 0xC0) == 0x80; };
    size_t head = keep, tail = p.size() - keep;
    while (head > 0 && continuation(head)) --head;
    while (tail < p.size() && continuation(tail)) ++tail;
    return p.substr(0, head) + "..." + p.substr(tail);
}

int clamp_scale(int scale) {
    if (scale < 2) return 1;
    if (scale > 4) return 4;
    return scale;
}

int unknown_option(const char* arg) {
    std::fprintf(stderr, "rivo2: unknown option '%s' (use --help)\n", arg);
    return 2;
}

} // namespace

void rivo2_print_help(const char* argv0) {
    std::printf("Ri'vo Tempo 2 (QKTZ04183) - Native Windows x64 Recomp MVP\n");
    std::printf("Usage: %s [options]\n", argv0);
    std::printf("  --data <dir>          Data folder with disc/, module/eboot.elf, ms/ (default: auto-detected)\n");
    std::printf("  --keymap <file>       Traditional/menu keyboard config file (default: auto-detected keymap.txt)\n");
    std::printf("  --controls <file>     Unified Arcade+HID controls config (default: auto-detected controls.cfg)\n");
    std::printf("  --scale <1..4>        Window scale multiplier (default: 2 -> 960x544; internal stays 1x)\n");
    std::printf("  --renderer <name>     vulkan | software | null (default: vulkan, fallback: software)\n");
    std::printf("  --frames <N>          Stop after N vblanks (bring-up / automated testing)\n");
    std::printf("  --capture <out.ppm>   Save framebuffer PPM when --frames is reached\n");
    std::printf("  --timeout <sec>       Watchdog timeout in seconds (0 = disabled)\n");
    std::printf("  --test-keymap <file>  Validate keymap file with SDL2 and exit\n");
    std::printf("  --test-controls       Run automated dual-input (Traditional + Arcade + HID) self-tests\n");
    std::printf("  --test-overlay        Run automated In-Game Overlay self-tests\n");
    std::printf("  --list-controllers    List connected Traditional & Arcade HID controllers and exit\n");
    std::printf("  --monitor-hid <sec>   List controllers and print live raw HID button presses for N seconds\n");
    std::printf("  --help                Show this help\n");
}

int rivo2_parse_options(int argc, char** argv, Rivo2Options* out) {
    Rivo2Options opt;
    int watchdog = g_watchdog_sec;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        auto is = [arg](const char* name) { return std::strcmp(arg, name) == 0; };
        if (is("--help") || is("-h")) {
            rivo2_print_help(argv[0]);
            return 1;
        }
        if (is("--test-controls")) {
            opt.test_controls = true;
            continue;
        }
        if (is("--test-overlay")) {
            opt.test_overlay = true;
            continue;
        }
        if (is("--list-controllers")) {
            opt.list_controllers = true;
            opt.monitor_hid_sec = 0;
            opt.list_option = "--list-controllers";
            continue;
        }
        static const char* const with_value[] = {
            "--data", "--keymap", "--controls", "--scale", "--renderer", "--frames",
            "--capture", "--timeout", "--test-keymap", "--monitor-hid",
        };
        bool takes_value = false;
        for (const char* name : with_value) takes_value = takes_value || is(name);
        // A value option without its value is as unusable as a misspelt one.
        if (!takes_value || i + 1 >= argc) return unknown_option(arg);
        const char* value = argv[++i];
        if (is("--data")) opt.data_dir = value;
        else if (is("--keymap")) opt.keymap_path = value;
        else if (is("--controls")) opt.controls_path = value;
        else if (is("--scale")) opt.scale = clamp_scale(std::atoi(value));
        else if (is("--renderer")) opt.renderer = value;
        else if (is("--frames")) opt.frames = std::atoi(value);
        else if (is("--capture")) opt.capture_path = value;
        else if (is("--timeout")) watchdog = std::atoi(value);
        else if (is("--test-keymap")) opt.test_keymap_path = value;
        else {
            opt.list_controllers = true;
            opt.monitor_hid_sec = std::atoi(value);
            opt.list_option = "--monitor-hid";
        }
    }
    *out = opt;
    g_watchdog_sec = watchdog;
    return 0;
}

int rivo2_dir_of(const char* path, char* out, size_t out_size) {
    if (out_size) out[0] = '\0';
    if (path == nullptr) return 0;
    const size_t len = std::strlen(path);
    if (len == 0 || len >= kProgramPath) return 0;
    char dir[kProgramPath];
    std::memcpy(dir, path, len + 1);
    for (char* p = dir; *p; ++p)
        if (*p == '\\') *p = '/';
    char* slash = std::strrchr(dir, '/');
    if (slash == nullptr) return 0;
    *slash = '\0';
    std::snprintf(out, out_size, "%s", dir);
    return 1;
}

int rivo2_program_dir(char* out, size_t out_size) {
    char path[kProgramPath];
    const uint32_t n = GetModuleFileNameA(nullptr, path, sizeof path);
    // A result of the buffer's size means the path was cut.
    if (n == 0 || n >= sizeof path) {
        if (out_size) out[0] = '\0';
        return 0;
    }
    return rivo2_dir_of(path, out, out_size);
}

int resolve_data_dir(const char* candidate, char out[1024]) {
    static const char* const relative[] = {"work/data", "data", "../work/data", "../../work/data"};
    // A folder whose name does not fit the caller's buffer cannot be handed
    // on intact, and a cut name would point somewhere else; it never qualifies.
    auto take = [out](const char* folder) {
        if (std::strlen(folder) >= 1024 || !has_eboot(folder)) return false;
        std::snprintf(out, 1024, "%s", folder);
        return true;
    };
    if (candidate && candidate[0] && take(candidate)) return 1;
    for (const char* rel : relative)
        if (take(rel)) return 1;
    char dir[kProgramPath];
    if (!rivo2_program_dir(dir, sizeof dir)) return 0;
    for (const char* rel : relative) {
        char folder[kPathBuf];
        std::snprintf(folder, sizeof folder, "%s/%s", dir, rel);
        if (take(folder)) return 1;
    }
    return 0;
}

const char* rivo2_data_dir_problem(const char* folder) {
    if (!folder || !folder[0]) return "empty name";
    if (std::strlen(folder) >= 1024) return "name too long";
    struct stat st;
    if (stat(folder, &st) != 0) return "no such folder";
    if (!S_ISDIR(st.st_mode)) return "not a folder";
    char eboot[kPathBuf];
    if (!eboot_path(folder, eboot) || stat(eboot, &st) != 0) return "no module/eboot.elf in that folder";
    // A folder, a FIFO or a device under that name: the loader would be
    // handed something it cannot read as a file.
    if (!S_ISREG(st.st_mode)) return "module/eboot.elf is not a regular file";
    return nullptr;
}

std::string rivo2_config_file_problem(const char* path, size_t out_size) {
    if (!path || !path[0]) return "empty name";
    if (std::strlen(path) >= out_size) return "name too long";
    struct stat st;
    if (stat(path, &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return "no such file";
        return std::string("cannot be read (") + std::strerror(errno) + ")";
    }
    if (!S_ISREG(st.st_mode)) return "not a regular file";
    // Mode 000, another user's file: it exists, but its settings never
    // reach the program.
    if (!is_readable_file(path)) return std::string("cannot be read (") + std::strerror(errno) + ")";
    return "";
}

std::string rivo2_passed_over_line(const char* option, const char* given, const char* why, const char* instead) {
    std::string line = std::string("rivo2: ") + option + " " + shown_path(given) + ": " + why;
    if (instead) line += std::string("; using ") + shown_path(instead);
    return line;
}

int rivo2_resolve_named_config(const char* option, const char* given, const char* default_name, char* out,
                               size_t out_size) {
    const int found = resolve_config_file(given, default_name, out, out_size);
    if (!given) return found;
    const std::string why = rivo2_config_file_problem(given, out_size);
    if (why.empty()) return found;
    const std::string line =
        rivo2_passed_over_line(option, given, why.c_str(), found ? out : "the built-in defaults");
    std::fprintf(stderr, "%s\n", line.c_str());
    return found;
}

int resolve_config_file(const char* given, const char* default_name, char* out, size_t out_size) {
    // As with the data folder, a path the caller's buffer cannot hold whole
    // is not taken.
    auto take = [out, out_size](const char* path) {
        if (std::strlen(path) >= out_size || !is_readable_file(path)) return false;
        std::snprintf(out, out_size, "%s", path);
        return true;
    };
    if (given && given[0] && take(given)) return 1;
    if (default_name == nullptr || default_name[0] == '\0') return 0;
    char names[2][kCandidate];
    std::snprintf(names[0], sizeof names[0], "%s", default_name);
    std::snprintf(names[1], sizeof names[1], "../../%s", default_name);
    char dir[kProgramPath];
    const bool have_dir = rivo2_program_dir(dir, sizeof dir) != 0;
    for (const char* name : names) {
        if (take(name)) return 1;
        if (!have_dir) continue;
        char path[kPathBuf];
        std::snprintf(path, sizeof path, "%s/%s", dir, name);
        if (take(path)) return 1;
    }
    return 0;
}

void log_fatal(const char* message) {
    std::fprintf(stderr, "%s\n", message);
    char dir[kProgramPath];
    char path[kPathBuf];
    if (rivo2_program_dir(dir, sizeof dir))
        std::snprintf(path, sizeof path, "%s/rivo2_error.log", dir);
    else
        std::snprintf(path, sizeof path, "rivo2_error.log");
    // The report on stderr already went out; a log that cannot be written
    // must not hide it behind a second error.
    if (FILE* f = std::fopen(path, "w")) {
        std::fprintf(f, "%s\n", message);
        std::fclose(f);
    }
}

#if defined(__SANITIZE_THREAD__)
extern "C" void AnnotateIgnoreReadsBegin(const char* file, int line);
extern "C" void AnnotateIgnoreReadsEnd(const char* file, int line);
#endif

[[noreturn]] void rivo2_watchdog_fire() {
    Sleep((uint32_t)g_watchdog_sec * 1000u);
    // The program may be stuck anywhere, with any lock held, so the counters
    // and the thread table are read without locks on purpose; the process
    // ends right after. The race detector is told these reads are meant.
#if defined(__SANITIZE_THREAD__)
    AnnotateIgnoreReadsBegin(__FILE__, __LINE__);
#endif
    std::fprintf(stderr, "\nrivo2: watchdog timeout (%u s) -- printing diagnostics and exiting\n",
                 (unsigned)g_watchdog_sec);
    std::fprintf(stderr, "  vblanks=%llu fb=0x%08X ge_cmds=%llu ge_verts=%llu bad_mem=%llu unimpl_hle=%llu\n",
                 (unsigned long long)psp_display_vblanks(), psp_display_framebuffer(),
                 (unsigned long long)psp_ge_command_count(), (unsigned long long)psp_ge_vertex_count(),
                 (unsigned long long)__atomic_load_n(&psp_mem_bad_access, __ATOMIC_RELAXED),
                 (unsigned long long)psp_hle_unimplemented_calls());
    psp_hle_dump_counts(stderr, 30);
    psp_threadman_dump(stderr);
#if defined(__SANITIZE_THREAD__)
    AnnotateIgnoreReadsEnd(__FILE__, __LINE__);
#endif
    std::fflush(stderr);
    _exit(124);
}

namespace {
unsigned watchdog_entry(void*) { rivo2_watchdog_fire(); }
} // namespace

int rivo2_watchdog_start() {
    if (g_watchdog_sec <= 0) return 0;
    const uintptr_t handle = _beginthreadex(nullptr, 0, watchdog_entry, nullptr, 0, nullptr);
    if (!handle) return -1;
    CloseHandle(handle); // detached: it only ever ends the process
    return 0;
}
