// The wrapper of the firmware's message dialog: its block, error-code
// dialogs, the per-frame steps and the status and answer reads.
#include "guest/ui/dialogs/dialogs.h"
#include "guest/system/exports.h"

// Shows a firmware message dialog for an error code and passes on its status, shutdown and abort
// calls. psp_func_000047BC builds the parameter block inside the object and starts the dialog, and
// psp_func_000046A8 is then called repeatedly until it meets status 3 and asks for the shutdown.
// psp_func_00005C28 reads the pressed button from that same block. The plain status and abort
// wrappers leave the firmware's answer in V0.
void psp_func_000045EC() {
    psp_write32(psp_cpu.gpr[PSP_A0] + MD_VPTR, UI_MSG_VTABLE);
    psp_cpu.gpr[PSP_V0] = psp_cpu.gpr[PSP_A0];
    psp_return();
}

// A null object is left alone, and the memory is freed only when bit 0 of the second argument is
// set.
void psp_func_00004600() {
    const uint32_t obj = psp_cpu.gpr[PSP_A0];
    const uint32_t ra = psp_cpu.gpr[PSP_RA];
    if (obj == 0) { psp_return(); return; }
    psp_write32(obj + MD_VPTR, UI_MSG_VTABLE);
    if (psp_cpu.gpr[PSP_A1] & 1) {
        if (psp_call_site(sys::HEAP_DELETE, 0x4600, 1, {sys::globals::HEAP, obj, 0, 0, 0})) return;
    }
    psp_return_to(ra);
}

void psp_func_0000463C() {
    const uint32_t obj = psp_cpu.gpr[PSP_A0], size = psp_cpu.gpr[PSP_A2];
    const uint32_t ra = psp_cpu.gpr[PSP_RA];
    psp_write16(obj + MD_ARENA, psp_cpu.gpr[PSP_A1]);
    // Read back so that the comparison sees the 16 bits that were stored: an argument of
    // 0xFFFFFFFF is compared as 0xFFFF. For UI_NO_ARENA no pool is created and the size goes
    // unused.
    const uint32_t id = psp_read16(obj + MD_ARENA);
    if (id != UI_NO_ARENA) {
        if (psp_call_site(sys::HEAP_CREATE_POOL_ARENA, 0x463C, 1, {sys::globals::HEAP, id, size, 0, 0})) return;
    }
    psp_return_to(ra);
}

void psp_func_000046A8() {
    const uint32_t ra = psp_cpu.gpr[PSP_RA];
    if (psp_call_fn_site(psp_import_sceUtilityMsgDialogGetStatus, 0x46A8, 1)) return;
    if (psp_v0() == 3) {
        if (psp_call_fn_site(psp_import_sceUtilityMsgDialogShutdownStart, 0x46A8, 2)) return;
    }
    psp_return_to(ra);
}

void psp_func_00004708() {
    const uint32_t ra = psp_cpu.gpr[PSP_RA];
    if (psp_call_fn_site(psp_import_sceUtilityMsgDialogGetStatus, 0x4708, 1)) return;
    psp_return_to(ra);
}

void psp_func_00004754() {
    const uint32_t ra = psp_cpu.gpr[PSP_RA];
    if (psp_call_fn_site(psp_import_sceUtilityMsgDialogAbort, 0x4754, 1)) return;
    psp_return_to(ra);
}

void psp_func_00004770() {
    const uint32_t ra = psp_cpu.gpr[PSP_RA];
    if (psp_call_fn_site(psp_import_sceUtilityMsgDialogGetStatus, 0x4770, 1)) return;
    psp_return_to(ra);
}

// The first argument is not used; the block and its size are the second and third. The header
// values are the ones that psp_func_0000C4B4 writes for the keyboard.
void psp_func_0000478C() {
    const uint32_t block = psp_cpu.gpr[PSP_A1];
    psp_write32(block + HDR_SIZE, psp_cpu.gpr[PSP_A2]);
    psp_write32(block + HDR_LANGUAGE, 0);
    psp_write32(block + HDR_BUTTON_SWAP, 0);
    psp_write32(block + HDR_GRAPHICS, 0x11);
    psp_write32(block + HDR_ACCESS, 0x13);
    psp_write32(block + HDR_FONT, 0x12);
    psp_write32(block + HDR_SOUND, 0x10);
    psp_return();
}

void psp_func_000047BC() {
    constexpr uint32_t fn = 0x47BC;
    const uint32_t obj = psp_cpu.gpr[PSP_A0], code = psp_cpu.gpr[PSP_A1];
    const uint32_t ra = psp_cpu.gpr[PSP_RA];
    const uint32_t block = obj + MD_PARAMS;
    // The clear comes first because it covers the header too, and it leaves 0 in the fields that
    // are not set here.
    if (psp_call_fn_site(psp_import_000E4838, fn, 1, {block, 0, MSG_BLOCK_SIZE, 0, 0})) return;
    if (psp_call_fn_site(psp_func_0000478C, fn, 2, {obj, block, MSG_BLOCK_SIZE, 0, 0})) return;
    psp_write32(block + MSG_ERROR_CODE, code);
    psp_write32(block + MSG_MODE, 0);
    psp_write32(block + MSG_OPTIONS, 0);
    if (psp_call_fn_site(psp_import_sceUtilityMsgDialogInitStart, fn, 3, {block, 0, 0, 0, 0})) return;
    // The answer is 0 whatever the firmware said to the start, so a caller has to look at the
    // status to learn how the dialog is doing.
    psp_cpu.gpr[PSP_V0] = 0;
    psp_return_to(ra);
}

// The next start clears the block, so the button has to be read before then.
void psp_func_00005C28() {
    psp_cpu.gpr[PSP_V0] = psp_read32(psp_cpu.gpr[PSP_A0] + MD_PARAMS + MSG_BUTTON);
    psp_return();
}
