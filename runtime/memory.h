// Host-side services of guest memory: set-up, block and pointer access,
// change stamps and the diagnostic write watch.
#pragma once

#include "runtime/guest.h"

constexpr uint32_t PSP_RAM_BASE = 0x08000000u;
constexpr uint32_t PSP_RAM_SIZE = 0x04000000u;
constexpr uint32_t PSP_VRAM_BASE = 0x04000000u;
constexpr uint32_t PSP_VRAM_SIZE = 0x00200000u;
constexpr uint32_t PSP_SCRATCH_BASE = 0x00010000u;
constexpr uint32_t PSP_SCRATCH_SIZE = 0x00004000u;
constexpr uint32_t PSP_PAGE_SLOTS = 25092u;
constexpr uint32_t PSP_FIRST_MODULE_PAGE = 0x4204u;
constexpr uint32_t PSP_MODULE_PAGE_LIMIT = 0x2000u;

// The host pointers of user RAM, VRAM and the scratchpad, in that order.
struct PspMem {
    uint8_t* ram;
    uint8_t* vram;
    uint8_t* scratch;
};
extern PspMem psp_mem;

// Bad guest accesses since start-up.
extern uint64_t psp_mem_bad_access;

int psp_mem_init();
// The module region [base, base + span): 0, or -1 (no module region then)
// when it does not fit in the 30-bit guest address space or cannot be made.
int psp_mem_map_module(uint32_t base, uint32_t span);

// Host pointer to [address, address + length) when the whole range lies in
// one region, else nullptr. Writes through it must be reported with
// psp_mem_note_write.
void* psp_mem_ptr(uint32_t address, uint64_t length);
int psp_mem_write_block(uint32_t address, const void* source, uint64_t length);
// Marks every page of the range watched and returns the sum of their write
// counters; UINT64_MAX when the range leaves guest memory.
uint64_t psp_mem_stamp(uint32_t address, uint64_t length);
void psp_mem_watch_write(uint32_t address);

// Test hook: with false, later set-up behaves as when the guest space could
// not be reserved: psp_mem_init and psp_mem_map_module allocate plain blocks
// and every access takes the slow path.
void psp_mem_use_reserved_space(bool use);
// Whether any page is served by the inline fast path.
bool psp_mem_fast_pages();
// For tests: disarms the write watch with its limits back at their
// defaults and lets set-up use the reserved space again, as in a new
// process; guest memory itself is what psp_mem_init makes afresh.
void psp_mem_reset_for_tests();
