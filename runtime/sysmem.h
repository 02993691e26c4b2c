// System memory: user RAM as one partition from which the runtime's own
// allocations (thread stacks, pools) and the game's partition-memory
// requests are carved, and the SysMemUserForUser firmware functions.
// Everything here runs under the execution baton.
#pragma once

#include <cstdint>

// Empties the partition [0x08000000, 0x0C000000); uids restart at 0x10000.
void psp_sysmem_init();
// Adds the firmware functions to the call table.
void psp_sysmem_register();

// A zero-filled block for the runtime: high != 0 takes it from the top of
// the partition (size rounded up to 256), else from the bottom (rounded up
// to 16). Returns the guest address, 0 when nothing fits.
uint32_t psp_sysmem_alloc(uint32_t size, int high);
// Frees the block that starts exactly at the address; anything else is
// ignored.
void psp_sysmem_release(uint32_t address);

// Firmware handlers (arguments in psp_cpu, result in v0).
void hle_AllocPartitionMemory();
void hle_FreePartitionMemory();
void hle_GetBlockHeadAddr();
void hle_SetCompilerVersion();
void hle_Printf();
