/*
 * Connects the guest's sceGe_user calls to the graphics queue: handlers take their arguments from
 * a0 and a1 and leave the result in v0. The module keeps no state itself, and psp_ge_register
 * enters its handlers into the call table.
 */
#include "runtime/hle/ge.h"

#include "graphics/ge.h"
#include "runtime/guest.h"
#include "runtime/hle.h"

void hle_ListEnQueue() { psp_cpu.gpr[PSP_V0] = psp_ge_enqueue(psp_cpu.gpr[PSP_A0], psp_cpu.gpr[PSP_A1], false); }
void hle_ListEnQueueHead() { psp_cpu.gpr[PSP_V0] = psp_ge_enqueue(psp_cpu.gpr[PSP_A0], psp_cpu.gpr[PSP_A1], true); }

void hle_ListUpdateStallAddr() {
    psp_cpu.gpr[PSP_V0] = psp_ge_update_stall(psp_cpu.gpr[PSP_A0], psp_cpu.gpr[PSP_A1]);
}

// No argument is read: whichever list or mode the guest names, the same psp_ge_sync runs and the
// result is 0.
void hle_ListSync() {
    psp_ge_sync();
    psp_cpu.gpr[PSP_V0] = 0;
}

void hle_DrawSync() {
    psp_ge_sync();
    psp_cpu.gpr[PSP_V0] = 0;
}

// No GE callback is ever called: the game only uses them to learn what
// ListSync already tells it.
void hle_SetCallback() { psp_cpu.gpr[PSP_V0] = 0; }
void hle_UnsetCallback() { psp_cpu.gpr[PSP_V0] = 0; }
void hle_EdramGetAddr() { psp_cpu.gpr[PSP_V0] = 0x04000000; }
// 2 MiB; with the base address above, the range runs from 0x04000000 to 0x041FFFFF.
void hle_EdramGetSize() { psp_cpu.gpr[PSP_V0] = 0x00200000; }

namespace {

struct GeFunction {
    uint32_t nid;
    const char* name;
    PspHleHandler handler;
};

const GeFunction k_functions[] = {
    {0xAB49E76A, "sceGeListEnQueue", hle_ListEnQueue},
    {0x1C0D95A6, "sceGeListEnQueueHead", hle_ListEnQueueHead},
    {0xE0D68148, "sceGeListUpdateStallAddr", hle_ListUpdateStallAddr},
    {0x03444EB4, "sceGeListSync", hle_ListSync},
    {0xB287BD61, "sceGeDrawSync", hle_DrawSync},
    {0xA4FC06A4, "sceGeSetCallback", hle_SetCallback},
    {0x05DB22CE, "sceGeUnsetCallback", hle_UnsetCallback},
    {0xE47E40E4, "sceGeEdramGetAddr", hle_EdramGetAddr},
    {0x1F6752AD, "sceGeEdramGetSize", hle_EdramGetSize},
};

} // namespace

void psp_ge_register() {
    for (const GeFunction& f : k_functions) psp_hle_register(f.nid, "sceGe_user", f.name, f.handler);
}
