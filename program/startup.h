// Start-up of the rivo2 executable: the command line, the search for the
// data folder and the configuration files, and the fatal-error report.
#pragma once

#include <cstddef>
#include <string>

// The command line as main uses it. Paths point into argv; nullptr = not given.
struct Rivo2Options {
    const char* data_dir = nullptr;      // first candidate of the data-folder search
    const char* keymap_path = nullptr;
    const char* controls_path = nullptr;
    int scale = 2;                       // window scale, 1..4
    const char* renderer = "vulkan";
    int frames = 0;                      // stop after this many vertical blanks; <= 0 = no limit
    const char* capture_path = nullptr;  // written when the frame limit is reached
    const char* test_keymap_path = nullptr;
    bool test_controls = false;
    bool test_overlay = false;
    bool list_controllers = false;
    int monitor_hid_sec = 0;             // HID monitoring time of the listing mode
    // The option that asked for the listing ("--list-controllers" or
    // "--monitor-hid"), so messages can name what the user typed.
    const char* list_option = nullptr;
};

// Watchdog timeout in seconds, 0 = off. Module-level because the watchdog
// thread reads it.
extern int g_watchdog_sec;

// Parses argv[1..argc-1]. Returns 0 to go on (options in *out), 1 when the
// help was printed (exit 0), 2 when an error was printed to stderr (exit 2).
// *out and g_watchdog_sec change only when the result is 0.
int rivo2_parse_options(int argc, char** argv, Rivo2Options* out);

void rivo2_print_help(const char* argv0);

// Directory part of a program path: backslashes become slashes and the text
// is cut at the last slash. 0 (and an empty out) when the path is empty,
// 1024 characters or longer, or has no slash; else 1.
int rivo2_dir_of(const char* path, char* out, size_t out_size);

// The directory of the running program, as rivo2_dir_of gives it.
int rivo2_program_dir(char* out, size_t out_size);

// The data folder: the first of the candidate, then work/data, data,
// ../work/data and ../../work/data relative to the working directory, then
// the same four under the program directory, that holds a regular file
// module/eboot.elf. 1 with the folder in out, else 0.
int resolve_data_dir(const char* candidate, char out[1024]);

// A configuration file: `given` when it is a regular file this process can
// open for reading, else the first such file among default_name,
// <program dir>/default_name, ../../default_name and
// <program dir>/../../default_name. 1 with the path in out, else 0.
int resolve_config_file(const char* given, const char* default_name, char* out, size_t out_size);

// Why a folder named with --data does not qualify as the data folder
// ("no module/eboot.elf in that folder", "module/eboot.elf is not a regular
// file", ...), or nullptr when it does.
const char* rivo2_data_dir_problem(const char* folder);
// Why a file named with --controls or --keymap is passed over ("no such
// file", "not a regular file", "cannot be read (<the open's error>)", ...)
// for a buffer of out_size, or "" when it is taken.
std::string rivo2_config_file_problem(const char* path, size_t out_size);
// The line that tells the user a named path was passed over:
// "rivo2: <option> <given>: <why>; using <instead>", without the "; using"
// part when instead is null. A path too long for one readable line keeps its
// beginning and its end around "..."; the reason and the fallback are
// always whole.
std::string rivo2_passed_over_line(const char* option, const char* given, const char* why, const char* instead);
// resolve_config_file for a path named with `option`: when the named path
// is given and does not qualify, one such line goes to standard error,
// naming the file taken instead or "the built-in defaults".
int rivo2_resolve_named_config(const char* option, const char* given, const char* default_name, char* out,
                               size_t out_size);

// Reports an error that ends start-up: stderr, and rivo2_error.log beside
// the program (or in the working directory when the program's directory is
// unknown), so a user who started it without a console still sees why.
void log_fatal(const char* message);

// The watchdog: sleeps g_watchdog_sec seconds, prints the run's counters,
// the busiest firmware calls and the thread table to stderr and ends the
// process with 124, whatever the other threads are doing. Never returns.
[[noreturn]] void rivo2_watchdog_fire();
// Starts the watchdog on a detached host thread when g_watchdog_sec is
// above 0 (a negative timeout means none). 0 when started or not wanted.
int rivo2_watchdog_start();

// The whole run of the program. register_fn registers every translated
// function with the dispatcher (the generated psp_recomp_register; tests pass
// their own), called once after the firmware modules and before the module
// starts. Returns the exit code when the run ends before the game starts (an
// option error, the help, a mode, a failed start-up step); once the game has
// run it never returns: it prints the summary, restarts the program when the
// overlay asked for it and ends the process with _exit(0).
int rivo2_main(int argc, char** argv, void (*register_fn)());

struct ControlsConfig;
// The audio and presentation layers' settings from the controls record,
// put into the environment they read them from; a variable already present,
// even empty, stands. QUORVANTIL_AUDIO_BUF_MS only for a buffer above 0.
void rivo2_set_environment_defaults(const ControlsConfig* cfg);
