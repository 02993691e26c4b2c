// The exit and power callbacks of the main thread, and the power-event flag
// that the save, install and play code poll. The firmware runs both
// callbacks on the main thread inside its vertical-blank wait, so the flag
// needs no lock.
#include "guest/shell/shell.h"

namespace {

constexpr uint32_t kExitName = 0xE6C90;
constexpr uint32_t kPowerName = 0xE6C9C;
constexpr uint32_t kExitCallback = 0x1C448;
constexpr uint32_t kPowerCallback = 0x1C4F4;

constexpr uint32_t kSuspending = 0x00010000;
constexpr uint32_t kResumed = 0x00040000;

} // namespace

// Install the exit callback: a0 = GameApp; v0 = 1 installed, 0 not.
void psp_body_0001C3D0(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    switch (entry) {
    case 0x0001C3D0:
        psp_frame_enter_packed(16, 1);
        r[PSP_S0] = r[PSP_A0];
        r[PSP_A0] = kExitName;
        r[PSP_A1] = kExitCallback;
        r[PSP_A2] = 0;
        psp_call_fn_at(psp_import_sceKernelCreateCallback, 0x0001C3F8);
        if (psp_cpu.unwind) return;
        [[fallthrough]];
    case 0x0001C3F8: {
        const uint32_t id = r[PSP_V0];
        psp_write32(r[PSP_S0] + GAME_EXIT_CALLBACK, id);
        if ((int32_t)id <= 0) goto L_1C434;
        r[PSP_A0] = id;
        psp_call_fn_at(psp_import_sceKernelRegisterExitCallback, 0x0001C418);
        if (psp_cpu.unwind) return;
    }
        [[fallthrough]];
    case 0x0001C418:
        r[PSP_V0] = (int32_t)r[PSP_V0] >= 0 ? 1u : 0u;
        break;
    case 0x0001C434:
    L_1C434:
        r[PSP_V0] = 0;
        break;
    default:
        psp_unresumable_entry(entry);
    }
    psp_frame_leave_packed(16, 1);
    psp_return();
}

// The exit callback: ends the game at once; nothing is saved first.
void psp_body_0001C448(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    switch (entry) {
    case 0x0001C448:
        psp_frame_enter_packed(16, 0);
        psp_call_fn_at(psp_import_sceKernelExitGame, 0x0001C458);
        if (psp_cpu.unwind) return;
        [[fallthrough]];
    case 0x0001C458:
        r[PSP_V0] = 0;
        break;
    default:
        psp_unresumable_entry(entry);
    }
    psp_frame_leave_packed(16, 0);
    psp_return();
}

// Install the power callback: a0 = GameApp; v0 = 0 or the firmware's error.
void psp_body_0001C468(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    switch (entry) {
    case 0x0001C468:
        psp_frame_enter_packed(16, 1);
        r[PSP_S0] = r[PSP_A0];
        psp_write32(SHELL_POWER_EVENT, 0);
        psp_write32(r[PSP_S0] + GAME_POWER_CALLBACK, 0xFFFFFFFFu);
        r[PSP_A0] = kPowerName;
        r[PSP_A1] = kPowerCallback;
        r[PSP_A2] = 0;
        psp_call_fn_at(psp_import_sceKernelCreateCallback, 0x0001C4A4);
        if (psp_cpu.unwind) return;
        [[fallthrough]];
    case 0x0001C4A4:
        psp_write32(r[PSP_S0] + GAME_POWER_CALLBACK, r[PSP_V0]);
        if ((int32_t)r[PSP_V0] < 0) break;
        r[PSP_A0] = 0;
        r[PSP_A1] = r[PSP_V0];
        psp_call_fn_at(psp_import_scePowerRegisterCallback, 0x0001C4B8);
        if (psp_cpu.unwind) return;
        [[fallthrough]];
    case 0x0001C4B8:
        if ((int32_t)r[PSP_V0] < 0) break;
        r[PSP_V0] = 0;
        break;
    case 0x0001C4D4:
    case 0x0001C4E4:
        break;
    default:
        psp_unresumable_entry(entry);
    }
    psp_frame_leave_packed(16, 1);
    psp_return();
}

// The power callback: a1 = the firmware's power-event bits. A resume that
// comes with the suspend in one notification wins.
void psp_body_0001C4F4(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    switch (entry) {
    case 0x0001C4F4:
        if (r[PSP_A1] & kSuspending) psp_write32(SHELL_POWER_EVENT, SHELL_POWER_SUSPEND);
        r[PSP_A0] = kResumed;
        [[fallthrough]];
    case 0x0001C514:
        if (r[PSP_A1] & r[PSP_A0]) psp_write32(SHELL_POWER_EVENT, SHELL_POWER_RESUMED);
        [[fallthrough]];
    case 0x0001C528:
        r[PSP_V0] = 0;
        break;
    default:
        psp_unresumable_entry(entry);
    }
    psp_return();
}

// Read the power-event flag; reading leaves it set.
void psp_func_0001C530() {
    psp_cpu.gpr[PSP_V0] = psp_read32(SHELL_POWER_EVENT);
    psp_return();
}

// Clear the power-event flag.
void psp_func_0001C53C() {
    psp_write32(SHELL_POWER_EVENT, SHELL_POWER_NONE);
    psp_return();
}

void psp_func_0001C3D0() { psp_body_0001C3D0(0x0001C3D0); }
void psp_at_0001C3F8() { psp_body_0001C3D0(0x0001C3F8); }
void psp_at_0001C418() { psp_body_0001C3D0(0x0001C418); }
void psp_at_0001C434() { psp_body_0001C3D0(0x0001C434); }
void psp_func_0001C448() { psp_body_0001C448(0x0001C448); }
void psp_at_0001C458() { psp_body_0001C448(0x0001C458); }
void psp_func_0001C468() { psp_body_0001C468(0x0001C468); }
void psp_at_0001C4A4() { psp_body_0001C468(0x0001C4A4); }
void psp_at_0001C4B8() { psp_body_0001C468(0x0001C4B8); }
void psp_at_0001C4D4() { psp_body_0001C468(0x0001C4D4); }
void psp_at_0001C4E4() { psp_body_0001C468(0x0001C4E4); }
void psp_func_0001C4F4() { psp_body_0001C4F4(0x0001C4F4); }
void psp_at_0001C514() { psp_body_0001C4F4(0x0001C514); }
void psp_at_0001C528() { psp_body_0001C4F4(0x0001C528); }
