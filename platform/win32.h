// Stand-ins for the few Windows calls the program makes, with Windows' names
// and meanings but plain types, so the callers read as they always did.
#pragma once

#include <cstdint>

// Path of the running program. `module` must be nullptr (the program itself;
// anything else fails). Returns the length written without the NUL; when the
// path does not fit, writes size - 1 characters and a NUL and returns size so
// the caller can tell the result was cut. 0 on failure.
uint32_t GetModuleFileNameA(void* module, char* buffer, uint32_t size);

// Monotonic ticks and their rate (1,000,000,000 per second). Non-zero on
// success, 0 when the clock cannot be read or the pointer is null.
int QueryPerformanceCounter(int64_t* count);
int QueryPerformanceFrequency(int64_t* frequency);

// Sleeps at least the given number of milliseconds, even across signals.
void Sleep(uint32_t milliseconds);

// Wall-clock time in 100 ns units since 1601-01-01 (UTC). Leaves *filetime
// unchanged when the clock cannot be read or the pointer is null.
void GetSystemTimeAsFileTime(uint64_t* filetime);

// ---------------------------------------------------------------------------
// Processes (win32_process.cpp)
// ---------------------------------------------------------------------------

// Records the program's own argument vector once at start-up (the strings
// are copied); GetCommandLineA hands it out. A later call replaces it.
void rivo_platform_set_args(int argc, char** argv);

// The process's command line. Here it stays the argument vector the program
// was started with (argv[0] first, ended by nullptr), never one joined text:
// handed to CreateProcessA it starts the new process with exactly the same
// arguments, with no quoting or re-splitting on the way. Before
// rivo_platform_set_args it is an empty vector (only the nullptr).
char* const* GetCommandLineA();

// Handle of a started process or of its first thread. Both name the child by
// its process id (its first thread's id is the process id). Closing one
// neither waits for nor stops the child; a child that ends while this process
// still runs stays unreaped until someone waits for its id or this process
// ends (the restart ends it right away).
struct ProcessHandle {
    int32_t pid;
};

struct STARTUPINFOA {
    uint32_t cb; // sizeof(STARTUPINFOA); nothing else is taken from it
};

struct PROCESS_INFORMATION {
    ProcessHandle* hProcess;
    ProcessHandle* hThread;
    uint32_t dwProcessId;
    uint32_t dwThreadId;
};

// Starts the program file application_name as a new process, directly (no
// shell), with the argument vector command_line (argv[0] included; nullptr =
// the program path alone), this process's environment and working folder.
// Only the values the start-up passes are supported: no security
// attributes, inherit_handles 0, creation_flags 0, environment and
// current_directory nullptr, startup_info with cb set. As a fresh process it
// gets only the standard streams of this one, no signal blocked and every
// signal handled the default way. Non-zero once the
// program runs, with both handles in *info (close each with CloseHandle);
// 0 when it could not be started, *info untouched.
int CreateProcessA(const char* application_name, char* const* command_line, void* process_attributes,
                   void* thread_attributes, int inherit_handles, uint32_t creation_flags, void* environment,
                   const char* current_directory, STARTUPINFOA* startup_info, PROCESS_INFORMATION* info);

// Releases a process or thread handle from CreateProcessA; non-zero on
// success, 0 for nullptr.
int CloseHandle(ProcessHandle* handle);
