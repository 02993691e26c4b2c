// The module's start-up code: the module entry creates and starts the game's
// main thread and returns to the loader; the main thread runs main.
#include "guest/crt/crt.h"
#include "guest/register.h"
#include "guest/shell/exports.h"

namespace {

// The main-thread entry sits in kernel memory, where no module code can
// lie, so it never shadows a function of the game.
constexpr uint32_t kMainThreadEntry = 0x08000000;

constexpr uint32_t kMainPriority = 0x20;
constexpr uint32_t kMainStackSize = 0x40000;
constexpr uint32_t kMainAttr = 0x80004000; // user mode, uses the VFPU
const char kMainName[] = "game_main";

constexpr uint32_t kFrame = 32;
constexpr uint32_t kNameAt = 16; // the thread name in the entry's frame

uint32_t g_entry; // where the module entry is registered

} // namespace

void guest_crt_register_entry() {
    const uint32_t entry = psp_module_entry();
    if (entry == 0) return;
    if (psp_register(entry, psp_crt0_module_entry) != 0) {
        psp_log("crt: module entry 0x%08X not registered\n", entry);
        return;
    }
    g_entry = entry;
}

// Module entry: v0 = 0 once the main thread runs, else the firmware's error.
void psp_crt0_module_entry() {
    const uint32_t ra = psp_cpu.gpr[PSP_RA];
    const uint32_t sp = psp_cpu.gpr[PSP_SP] - kFrame;
    psp_cpu.gpr[PSP_SP] = sp;
    for (uint32_t i = 0; i < sizeof kMainName; ++i) psp_write8(sp + kNameAt + i, (uint8_t)kMainName[i]);

    psp_cpu.gpr[PSP_A0] = sp + kNameAt;
    psp_cpu.gpr[PSP_A1] = kMainThreadEntry;
    psp_cpu.gpr[PSP_A2] = kMainPriority;
    psp_cpu.gpr[PSP_A3] = kMainStackSize;
    psp_cpu.gpr[PSP_T0] = kMainAttr;
    psp_cpu.gpr[PSP_T1] = 0;
    psp_cpu.gpr[PSP_RA] = g_entry + 4;
    psp_call_guest_fn(psp_import_sceKernelCreateThread, g_entry + 4);
    if (psp_cpu.unwind) return;
    const uint32_t uid = psp_cpu.gpr[PSP_V0];
    if ((int32_t)uid < 0) {
        psp_log("crt: main thread not created (0x%08X)\n", uid);
    } else {
        psp_cpu.gpr[PSP_A0] = uid;
        psp_cpu.gpr[PSP_A1] = 0;
        psp_cpu.gpr[PSP_A2] = 0;
        psp_cpu.gpr[PSP_RA] = g_entry + 8;
        psp_call_guest_fn(psp_import_sceKernelStartThread, g_entry + 8);
        if (psp_cpu.unwind) return;
        if (psp_cpu.gpr[PSP_V0] != 0) psp_log("crt: main thread not started (0x%08X)\n", psp_cpu.gpr[PSP_V0]);
    }
    psp_cpu.gpr[PSP_SP] = sp + kFrame;
    psp_cpu.gpr[PSP_RA] = ra;
    psp_return();
}

// Main-thread entry: main takes no arguments it reads; its result ends the
// thread.
void psp_func_08000000() {
    const uint32_t ra = psp_cpu.gpr[PSP_RA];
    psp_cpu.gpr[PSP_A0] = 0;
    psp_cpu.gpr[PSP_A1] = 0;
    psp_cpu.gpr[PSP_RA] = kMainThreadEntry + 4;
    psp_call_guest_addr(shell::MAIN, kMainThreadEntry + 4);
    if (psp_cpu.unwind) return;
    psp_cpu.gpr[PSP_RA] = ra;
    psp_return();
}
