// The process calls of the restart: the saved argument vector and the start
// of a new copy of the program, on posix_spawn.
#include "platform/win32.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <spawn.h>
#include <string>
#include <vector>

extern char** environ;

namespace {

// The recorded arguments and the pointer vector over them. Written at
// start-up before other threads exist; the lock keeps a late replacement
// from pulling strings away under a reader that is building its vector.
std::mutex g_args_lock;
std::vector<std::string> g_arg_text;
std::vector<char*> g_arg_vector{nullptr};

} // namespace

void rivo_platform_set_args(int argc, char** argv) {
    std::lock_guard<std::mutex> lock(g_args_lock);
    g_arg_text.clear();
    for (int i = 0; argv && i < argc && argv[i]; ++i) g_arg_text.emplace_back(argv[i]);
    g_arg_vector.clear();
    for (std::string& s : g_arg_text) g_arg_vector.push_back(s.data());
    g_arg_vector.push_back(nullptr);
}

char* const* GetCommandLineA() {
    std::lock_guard<std::mutex> lock(g_args_lock);
    return g_arg_vector.data();
}

int CreateProcessA(const char* application_name, char* const* command_line, void* process_attributes,
                   void* thread_attributes, int inherit_handles, uint32_t creation_flags, void* environment,
                   const char* current_directory, STARTUPINFOA* startup_info, PROCESS_INFORMATION* info) {
    if (!application_name || !application_name[0] || !info || !startup_info ||
        startup_info->cb != sizeof(STARTUPINFOA))
        return 0;
    // What this platform cannot honour is refused rather than ignored.
    if (process_attributes || thread_attributes || inherit_handles || creation_flags || environment ||
        current_directory)
        return 0;

    char* alone[2] = {const_cast<char*>(application_name), nullptr};
    char* const* argv = command_line && command_line[0] ? command_line : alone;

    auto* process = new (std::nothrow) ProcessHandle{0};
    auto* thread = new (std::nothrow) ProcessHandle{0};
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    bool have_actions = false, have_attr = false;
    int ok = 0;
    do {
        if (!process || !thread) break;
        if (posix_spawn_file_actions_init(&actions) != 0) break;
        have_actions = true;
        // No handle inheritance: the new process gets the standard streams only.
        if (posix_spawn_file_actions_addclosefrom_np(&actions, 3) != 0) break;
        if (posix_spawnattr_init(&attr) != 0) break;
        have_attr = true;
        // A new process starts with no signal blocked or ignored, whatever
        // this thread's mask and the program's handlers are.
        sigset_t none, all;
        sigemptyset(&none);
        sigfillset(&all);
        if (posix_spawnattr_setsigmask(&attr, &none) != 0 || posix_spawnattr_setsigdefault(&attr, &all) != 0 ||
            posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) != 0)
            break;
        pid_t pid = 0;
        // posix_spawn reports a failed exec as its result, so success means
        // the program file really runs.
        if (posix_spawn(&pid, application_name, &actions, &attr, argv, environ) != 0) break;
        process->pid = thread->pid = (int32_t)pid;
        info->hProcess = process;
        info->hThread = thread;
        info->dwProcessId = info->dwThreadId = (uint32_t)pid;
        ok = 1;
    } while (false);
    if (have_attr) posix_spawnattr_destroy(&attr);
    if (have_actions) posix_spawn_file_actions_destroy(&actions);
    if (!ok) {
        delete process;
        delete thread;
    }
    return ok;
}

int CloseHandle(ProcessHandle* handle) {
    if (!handle) return 0;
    delete handle;
    return 1;
}
