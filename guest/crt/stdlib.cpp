// abs, rand, and malloc/free.
//
// malloc and free are only the fallback pair of the graphics-data
// allocators; the game installs its own heap before anything allocates.
// Each block is therefore simply its own block of the firmware's user
// partition, with a 16-byte header holding the block's id and the size
// asked for. Blocks start 256-byte aligned, so the pointer handed out is
// 16-byte aligned like every other allocation of the game.
#include "guest/crt/crt.h"
#include "guest/register.h"

namespace {

constexpr uint32_t kUserPartition = 2;
constexpr uint32_t kLowestFirst = 0; // placement: lowest free address
constexpr uint32_t kHeader = 16;
constexpr uint32_t kNameFrame = 16;  // malloc's frame: the block name
constexpr char kBlockName[] = "crt heap";

constexpr uint32_t kMalloc = 0xB43F4;
constexpr uint32_t kFree = 0xB4418;

// The generator's state word. It lives in host state: no module data holds
// it and nothing outside rand reads it. C's default seed is 1.
uint32_t g_rand_state = 1;

uint32_t g_oversize_refusals;
uint32_t g_bad_free_refusals;
const GuestHostState k_host_state([] { g_rand_state = 1; g_oversize_refusals = 0; g_bad_free_refusals = 0; });

bool failed(uint32_t result) { return (int32_t)result < 0; }

} // namespace

// abs: a0; INT_MIN stays 0x80000000.
void psp_func_000B4290() {
    const uint32_t x = psp_cpu.gpr[PSP_A0];
    psp_cpu.gpr[PSP_V0] = (int32_t)x < 0 ? 0u - x : x;
    psp_return();
}

// malloc: a0 size; v0 = a 16-byte-aligned block, or 0.
void psp_func_000B43F4() {
    const uint32_t ra = psp_cpu.gpr[PSP_RA];
    const uint32_t size = psp_cpu.gpr[PSP_A0];
    if (size > 0xFFFFFFFFu - kHeader) {
        // the header would wrap the request round to a tiny block
        if (g_oversize_refusals++ == 0) psp_log("crt: malloc of %u bytes refused\n", size);
        psp_cpu.gpr[PSP_V0] = 0;
        psp_return();
        return;
    }
    const uint32_t sp = psp_cpu.gpr[PSP_SP] - kNameFrame;
    psp_cpu.gpr[PSP_SP] = sp;
    for (uint32_t i = 0; i < sizeof kBlockName; ++i) psp_write8(sp + i, (uint8_t)kBlockName[i]);
    psp_cpu.gpr[PSP_A0] = kUserPartition;
    psp_cpu.gpr[PSP_A1] = sp;
    psp_cpu.gpr[PSP_A2] = kLowestFirst;
    psp_cpu.gpr[PSP_A3] = size + kHeader;
    psp_cpu.gpr[PSP_T0] = 0;
    psp_cpu.gpr[PSP_RA] = kMalloc + 4;
    psp_call_guest_fn(psp_import_sceKernelAllocPartitionMemory, kMalloc + 4);
    if (psp_cpu.unwind) return;
    const uint32_t uid = psp_cpu.gpr[PSP_V0];
    uint32_t block = 0;
    if (!failed(uid)) {
        psp_cpu.gpr[PSP_A0] = uid;
        psp_cpu.gpr[PSP_RA] = kMalloc + 8;
        psp_call_guest_fn(psp_import_sceKernelGetBlockHeadAddr, kMalloc + 8);
        if (psp_cpu.unwind) return;
        const uint32_t head = psp_cpu.gpr[PSP_V0];
        if (!failed(head) && head != 0) {
            psp_write32(head, uid);
            psp_write32(head + 4, size);
            block = head + kHeader;
        } else {
            psp_cpu.gpr[PSP_A0] = uid;
            psp_cpu.gpr[PSP_RA] = kMalloc + 12;
            psp_call_guest_fn(psp_import_sceKernelFreePartitionMemory, kMalloc + 12);
            if (psp_cpu.unwind) return;
        }
    }
    psp_cpu.gpr[PSP_V0] = block;
    psp_cpu.gpr[PSP_SP] = sp + kNameFrame;
    psp_cpu.gpr[PSP_RA] = ra;
    psp_return();
}

// free: a0 block from malloc, or 0.
void psp_func_000B4418() {
    const uint32_t ra = psp_cpu.gpr[PSP_RA];
    const uint32_t block = psp_cpu.gpr[PSP_A0];
    if (block == 0) {
        psp_return();
        return;
    }
    const uint32_t uid = psp_read32(block - kHeader);
    psp_cpu.gpr[PSP_A0] = uid;
    psp_cpu.gpr[PSP_RA] = kFree + 4;
    psp_call_guest_fn(psp_import_sceKernelGetBlockHeadAddr, kFree + 4);
    if (psp_cpu.unwind) return;
    if (psp_cpu.gpr[PSP_V0] != block - kHeader) {
        // not a live block of ours (freed twice, or never from malloc):
        // freeing whatever id its header names would release someone else's
        if (g_bad_free_refusals++ == 0) psp_log("crt: free of 0x%08X, not a live malloc block, refused\n", block);
        psp_cpu.gpr[PSP_RA] = ra;
        psp_return();
        return;
    }
    psp_cpu.gpr[PSP_A0] = uid;
    psp_cpu.gpr[PSP_RA] = kFree + 8;
    psp_call_guest_fn(psp_import_sceKernelFreePartitionMemory, kFree + 8);
    if (psp_cpu.unwind) return;
    psp_cpu.gpr[PSP_RA] = ra;
    psp_return();
}

// rand: v0 = the new state without its top bit (the whole state, not its
// upper half).
void psp_func_000B444C() {
    g_rand_state = g_rand_state * 1103515245u + 12345u;
    psp_cpu.gpr[PSP_V0] = g_rand_state & 0x7FFFFFFFu;
    psp_return();
}
