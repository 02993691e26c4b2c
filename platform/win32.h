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
