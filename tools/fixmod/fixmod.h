// qv_fixmod: applies a decrypted PSP module's PRX relocation records for load
// address 0 and writes the patched image.
//
// The tool logic lives here, apart from main(), so that tests and the fuzzer
// can run it in-process. It uses nothing but the C++ standard library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// One PT_LOAD program header, as the segment list holds it.
struct QvFixmodSegment {
    uint32_t offset; // p_offset
    uint32_t vaddr;  // p_vaddr
    uint32_t filesz; // p_filesz
};

// Runs the tool: `qv_fixmod <in.elf> <out.elf>`. Returns the exit status
// (0 success, 1 failure, 2 wrong number of arguments). Every message goes to
// `err` (stderr for the first overload). The output is written to a temporary
// file beside it and renamed over it, so it only ever changes on success.
int qv_fixmod_run(int argc, char** argv);
int qv_fixmod_run(int argc, char** argv, std::FILE* err);

// file_off: maps module address `addr` through the segment list
// (`count` >= 1 entries) to a file offset of an image of `file_size` bytes.
// Returns 0 and stores the offset, or prints one of its two messages to `err`
// and returns -1.
int qv_fixmod_file_off(const QvFixmodSegment* segments, std::size_t count, uint32_t addr,
                       uint64_t file_size, uint64_t* out_offset, std::FILE* err);

// Test hook, not thread-safe: the allocation with this number (counted from 0
// over the following runs: image buffer, then each allocation or growth of
// the three lists in the order they happen) fails as if memory ran out.
// A negative value turns the hook off (the default).
void qv_fixmod_test_fail_allocation(long index);
