// The firmware call table: every firmware function the game imports is
// served by a host handler registered here under its NID.
//
// Handler convention: a handler takes no host arguments. It reads its
// arguments from psp_cpu (a0..a3, then t0..t3, then the guest stack) and
// guest memory, and leaves its result in v0 (v1 too for 64-bit results);
// firmware error codes are values with the top bit set.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

using PspHleHandler = void (*)();

// Enters a handler. An NID that is present already gets the new handler and
// name and keeps its module; a full table drops the registration. The names
// are kept by pointer, not copied.
void psp_hle_register(uint32_t nid, const char* module, const char* function,
                      PspHleHandler handler);

// Copies the NUL-terminated guest string at guest_address into buffer: at
// most size - 1 characters, always terminated when size > 0 (size 0 leaves
// the buffer untouched). Returns buffer.
char* psp_str(uint32_t guest_address, char* buffer, size_t size);

// As psp_hle_register, with no function name (a replaced entry loses its
// name).
void psp_hle_register_unnamed(uint32_t nid, const char* module, PspHleHandler handler);

// Runs the firmware function with this NID on the calling guest thread. An
// unknown NID answers v0 = 0, as if the function had succeeded.
void psp_hle_call(uint32_t nid);

// Installs the miss report's firmware context: the calls that last returned
// zero. The firmware's start-up does this before any module registers.
void psp_hle_install_miss_context();

// The vblank count that the call trace's lines carry, lent by the display
// above; until it is set (or after nullptr) the lines say 0.
void psp_hle_set_trace_vblanks(uint64_t (*vblanks)());

// Calls of unregistered NIDs so far.
uint64_t psp_hle_unimplemented_calls();

// Prints the n busiest firmware calls (registered and unknown NIDs).
void psp_hle_dump_counts(FILE* file, int n);

// Sum of the call counters of the entries whose function name starts with
// prefix; all entries when prefix is nullptr.
uint64_t psp_hle_calls_named(const char* prefix);

// Logs the busiest calls since the previous report when there were at least
// threshold of them.
void psp_hle_delta_report(const char* label, uint64_t threshold);

// For tests: empties the table, the call counters and histories, and reads
// the trace switch again at the next call, as in a new process.
void psp_hle_reset_for_tests();
