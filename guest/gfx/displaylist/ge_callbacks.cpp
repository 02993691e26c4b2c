// The GE signal and finish handlers that start-up registers: the signal
// handler keeps the last sixteen signal values, calls the user signal hook
// and sets bit 0 of the library's event flag; the finish handler only calls
// the user finish hook. Both get the global block as their argument (a1).
#include "guest/gfx/displaylist/displaylist.h"

namespace {

// Offsets in the global block.
constexpr uint32_t kSignalHook = GFX_SIGNAL_HOOK - GFX_GLOBALS;
constexpr uint32_t kFinishHook = GFX_FINISH_HOOK - GFX_GLOBALS;
constexpr uint32_t kHistory = GFX_SIGNAL_HISTORY - GFX_GLOBALS;
constexpr uint32_t kCount = GFX_SIGNAL_COUNT - GFX_GLOBALS;
constexpr uint32_t kFlagId = GFX_EVENT_FLAG - GFX_GLOBALS;

} // namespace

// ---- signal handler: a0 signal value, a1 global block, a2 handed to the hook ----
// frame (16): s0 +0, ra +4

static void psp_body_000D82CC(uint32_t entry) {
    uint32_t* const r = psp_cpu.gpr;
    switch (entry) {
    case 0x000D82CC: break;
    case 0x000D833C: goto call_hook;
    case 0x000D8344: goto after_hook;
    case 0x000D8324: goto set_flag;
    case 0x000D832C: goto epilogue;
    default: psp_unresumable_entry(entry);
    }
    {
        psp_frame_enter(16, 1, 0, 4);
        r[PSP_S0] = r[PSP_A1];
        const uint32_t n = psp_read32(r[PSP_S0] + kCount);
        const uint32_t hook = psp_read32(r[PSP_S0] + kSignalHook);
        psp_write16(r[PSP_S0] + kHistory + 2 * (n & 15), r[PSP_A0] & 0xFFFF);
        psp_write32(r[PSP_S0] + kCount, n + 1);
        if (hook == 0) {
            r[PSP_A0] = psp_read32(r[PSP_S0] + kFlagId);
            goto set_flag;
        }
        r[PSP_A0] &= 0xFFFF;
        r[PSP_A1] = r[PSP_A2];
        r[PSP_A3] = hook;
    }
call_hook:
    psp_call_addr_at(r[PSP_A3], 0x000D8344);
    if (psp_cpu.unwind) return;
after_hook:
    r[PSP_A0] = psp_read32(r[PSP_S0] + kFlagId);
set_flag:
    r[PSP_A1] = 1;
    psp_call_fn_at(psp_import_000E46E0, 0x000D832C);
    if (psp_cpu.unwind) return;
epilogue:
    psp_frame_leave(16, 1, 0, 4);
    psp_return();
}

void psp_func_000D82CC() { psp_body_000D82CC(0x000D82CC); }
void psp_at_000D833C() { psp_body_000D82CC(0x000D833C); }
void psp_at_000D8344() { psp_body_000D82CC(0x000D8344); }
void psp_func_000D8324() { psp_body_000D82CC(0x000D8324); }
void psp_at_000D832C() { psp_body_000D82CC(0x000D832C); }

// ---- finish handler: a0 finish value, a1 global block, a2 handed to the hook ----
// frame (16): ra +0

static void psp_body_000D834C(uint32_t entry) {
    uint32_t* const r = psp_cpu.gpr;
    switch (entry) {
    case 0x000D834C: break;
    case 0x000D8368: goto leave;
    case 0x000D8370: goto call_hook;
    case 0x000D8378: goto after_hook;
    default: psp_unresumable_entry(entry);
    }
    psp_frame_enter(16, 0, 0, 0);
    r[PSP_V0] = psp_read32(r[PSP_A1] + kFinishHook);
    if (r[PSP_V0] == 0) {
        r[PSP_RA] = psp_read32(r[PSP_SP]);
        goto leave;
    }
    r[PSP_A0] &= 0xFFFF;
    r[PSP_A1] = r[PSP_A2];
call_hook:
    psp_call_addr_at(r[PSP_V0], 0x000D8378);
    if (psp_cpu.unwind) return;
after_hook:
    r[PSP_RA] = psp_read32(r[PSP_SP]);
leave:
    r[PSP_SP] += 16;
    psp_return();
}

void psp_func_000D834C() { psp_body_000D834C(0x000D834C); }
void psp_func_000D8368() { psp_body_000D834C(0x000D8368); }
void psp_at_000D8370() { psp_body_000D834C(0x000D8370); }
void psp_at_000D8378() { psp_body_000D834C(0x000D8378); }
