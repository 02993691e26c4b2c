// EventFlagMutex: a kernel event flag used as a word of state bits that
// several guest threads share, a kernel mutex created beside it, and a
// volume with linear fades advanced one step per call.
#include "guest/audio/sound/sound.h"
#include "guest/system/exports.h"

namespace {

constexpr uint32_t kBaseVtable = 0xF6CB0;
constexpr uint32_t kFlagName = 0xE6770, kMutexName = 0xE6780;

enum : uint32_t { INSTANT = 0x08, FADING_IN = 0x10, FADING_OUT = 0x20 };

// The fade step's frame: s0 = the object.
constexpr uint32_t kStepFrame = 16;

} // namespace

// Constructor: a0 object; v0 = the object. Neither id is tested.
void psp_func_00017DB8() {
    uint32_t* r = psp_cpu.gpr;
    psp_frame_enter_top(16, 1);
    const uint32_t o = r[PSP_S0] = r[PSP_A0];
    psp_write32(o + EFM_VTABLE, kBaseVtable);
    for (uint32_t off : {EFM_FADE_STEP, EFM_VOLUME, EFM_LEVEL, EFM_SLOT}) psp_write32(o + off, 0);
    psp_set_arg_list({kFlagName, 0x200, 0, 0});
    if (psp_call_fn_ret(psp_import_000E4748, 0x00017DBC)) return;
    psp_write32(r[PSP_S0] + EFM_FLAG, r[PSP_V0]);
    psp_set_arg_list({kMutexName, 0, 0, 0});
    if (psp_call_fn_ret(psp_import_sceKernelCreateMutex, 0x00017DC0)) return;
    psp_write32(r[PSP_S0] + EFM_MUTEX, r[PSP_V0]);
    r[PSP_V0] = r[PSP_S0];
    psp_frame_leave_top(16, 1);
    psp_return();
}

// Destructor: a0 object (0: nothing), a1 flags; bit 0 frees the memory.
void psp_func_00017E30() {
    uint32_t* r = psp_cpu.gpr;
    if (r[PSP_A0] == 0) return psp_return();
    psp_frame_enter_top(16, 2);
    r[PSP_S0] = r[PSP_A0];
    r[PSP_S1] = r[PSP_A1];
    psp_write32(r[PSP_S0] + EFM_VTABLE, kBaseVtable);
    r[PSP_A0] = psp_read32(r[PSP_S0] + EFM_MUTEX);
    if (psp_call_fn_ret(psp_import_sceKernelDeleteMutex, 0x00017E34)) return;
    r[PSP_A0] = psp_read32(r[PSP_S0] + EFM_FLAG);
    if (psp_call_fn_ret(psp_import_000E4700, 0x00017E38)) return;
    if (r[PSP_S1] & 1) {
        psp_set_arg_list({sys::globals::HEAP, r[PSP_S0]});
        if (psp_call_ret(sys::HEAP_DELETE, 0x00017E3C)) return;
    }
    psp_frame_leave_top(16, 2);
    psp_return();
}

// Set volume: a1 clamped to 0..0x8000; the faded level keeps its ratio to
// the volume when the old volume was above 0.
void psp_func_00017E98() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t o = r[PSP_A0];
    int32_t v = (int32_t)r[PSP_A1];
    if (v < 0) v = 0;
    if (v > 0x8000) v = 0x8000;
    const uint32_t old = psp_read32(o + EFM_VOLUME);
    if ((int32_t)old > 0) {
        psp_div(psp_read32(o + EFM_LEVEL) * (uint32_t)v, old);
        psp_write32(o + EFM_LEVEL, psp_cpu.lo);
    }
    psp_write32(o + EFM_VOLUME, (uint32_t)v);
    psp_return();
}

void psp_func_00017F7C() {
    psp_cpu.gpr[PSP_V0] = psp_read32(psp_cpu.gpr[PSP_A0] + EFM_VOLUME);
    psp_return();
}
void psp_func_00017F84() {
    psp_cpu.gpr[PSP_V0] = psp_read32(psp_cpu.gpr[PSP_A0] + EFM_SLOT);
    psp_return();
}
void psp_func_00018124() {
    psp_write32(psp_cpu.gpr[PSP_A0] + EFM_SLOT, psp_cpu.gpr[PSP_A1]);
    psp_return();
}

// Set bits: a1 bits; v0 = the firmware's result.
void psp_func_00017EF0() {
    uint32_t* r = psp_cpu.gpr;
    psp_frame_enter_top(16, 0);
    r[PSP_A0] = psp_read32(r[PSP_A0] + EFM_FLAG);
    if (psp_call_fn_ret(psp_import_000E46E0, 0x00017EF4)) return;
    psp_frame_leave_top(16, 0);
    psp_return();
}

// Clear bits: a1 bits to clear (the firmware takes the mask to keep).
void psp_func_00017F0C() {
    uint32_t* r = psp_cpu.gpr;
    psp_frame_enter_top(16, 0);
    r[PSP_A0] = psp_read32(r[PSP_A0] + EFM_FLAG);
    r[PSP_A1] = ~r[PSP_A1];
    if (psp_call_fn_ret(psp_import_sceKernelClearEventFlag, 0x00017F10)) return;
    psp_frame_leave_top(16, 0);
    psp_return();
}

// Test bits: v0 = 1 when any of a1's bits is set; an unknown flag reads 0.
void psp_func_00017F54() {
    uint32_t* r = psp_cpu.gpr;
    psp_frame_enter_top(16, 0);
    psp_set_arg_list({psp_read32(r[PSP_A0] + EFM_FLAG), r[PSP_A1], 1, 0});
    if (psp_call_fn_ret(psp_import_sceKernelPollEventFlag, 0x00017F58)) return;
    r[PSP_V0] = r[PSP_V0] == 0 ? 1 : 0;
    psp_frame_leave_top(16, 0);
    psp_return();
}

// Start a fade: a1 direction (non-zero: in), a2 length in steps; v0 = the
// first step's result. s0 = object, s1 = direction, s2 = length.
void psp_func_000180A8() {
    uint32_t* r = psp_cpu.gpr;
    psp_frame_enter_top(16, 3);
    r[PSP_S0] = r[PSP_A0];
    r[PSP_S1] = r[PSP_A1];
    r[PSP_S2] = r[PSP_A2];
    psp_set_arg_list({r[PSP_S0], FADING_IN | FADING_OUT});
    if (psp_call_fn_ret(psp_func_00017F0C, 0x000180AC)) return;
    psp_set_arg_list({r[PSP_S0], r[PSP_S1] != 0 ? (uint32_t)FADING_IN : (uint32_t)FADING_OUT});
    if (psp_call_fn_ret(psp_func_00017EF0, 0x000180B0)) return;
    psp_write32(r[PSP_S0] + EFM_FADE_STEP, 0);
    psp_write32(r[PSP_S0] + EFM_FADE_LEN, r[PSP_S2]);
    psp_set_arg_list({r[PSP_S0], INSTANT});
    if (psp_call_fn_ret(psp_func_00017F54, 0x000180B4)) return;
    if (r[PSP_V0] != 0) psp_write32(r[PSP_S0] + EFM_FADE_LEN, 0);
    r[PSP_A0] = r[PSP_S0];
    if (psp_call_fn_ret(psp_func_00017F8C, 0x000180B8)) return;
    psp_frame_leave_top(16, 3);
    psp_return();
}

// Fade step: v0 = 1 while the fade runs. Both products are unsigned 32-bit
// and both divisions unsigned; the tails below keep s0 = the object.
void psp_func_00017F8C() {
    uint32_t* r = psp_cpu.gpr;
    psp_frame_enter_top(kStepFrame, 1);
    const uint32_t o = r[PSP_S0] = r[PSP_A0];
    psp_set_arg_list({o, FADING_IN});
    if (psp_call_fn_ret(psp_func_00017F54, 0x00017F90)) return;
    if (r[PSP_V0] != 0) {
        const uint32_t len = psp_read32(r[PSP_S0] + EFM_FADE_LEN);
        const uint32_t vol = psp_read32(r[PSP_S0] + EFM_VOLUME);
        const uint32_t n = psp_read32(r[PSP_S0] + EFM_FADE_STEP);
        if (len == 0 || n >= len) {
            r[PSP_A0] = vol;
            psp_func_00018000();
            return;
        }
        psp_divu(n * vol, len);
        psp_write32(r[PSP_S0] + EFM_LEVEL, psp_cpu.lo);
        r[PSP_V1] = n + 1;
        psp_func_00017FEC();
        return;
    }
    psp_set_arg_list({r[PSP_S0], FADING_OUT});
    if (psp_call_fn_ret(psp_func_00017F54, 0x00017F94)) return;
    if (r[PSP_V0] != 0) {
        const uint32_t len = psp_read32(r[PSP_S0] + EFM_FADE_LEN);
        const uint32_t vol = psp_read32(r[PSP_S0] + EFM_VOLUME);
        const uint32_t n = psp_read32(r[PSP_S0] + EFM_FADE_STEP);
        if (len == 0 || n >= len) {
            psp_write32(r[PSP_S0] + EFM_FADE_STEP, 0);
            psp_write32(r[PSP_S0] + EFM_LEVEL, 0);
            psp_set_arg_list({r[PSP_S0], FADING_OUT});
            if (psp_call_fn_ret(psp_func_00017F0C, 0x00017F98)) return;
            r[PSP_V0] = 0;
            psp_frame_leave_top(kStepFrame, 1);
            psp_return();
            return;
        }
        psp_divu((len - n) * vol, len);
        psp_write32(r[PSP_S0] + EFM_LEVEL, psp_cpu.lo);
        r[PSP_V1] = n + 1;
        psp_func_00017FEC();
        return;
    }
    r[PSP_V0] = 0;
    psp_frame_leave_top(kStepFrame, 1);
    psp_return();
}

// Tail: the step counter := v1, v0 = 1.
void psp_func_00017FEC() {
    uint32_t* r = psp_cpu.gpr;
    psp_write32(r[PSP_S0] + EFM_FADE_STEP, r[PSP_V1]);
    r[PSP_V0] = 1;
    psp_frame_leave_top(kStepFrame, 1);
    psp_return();
}
// Tail: the step counter := 0, then the end of the fade-in.
void psp_func_00018000() {
    psp_write32(psp_cpu.gpr[PSP_S0] + EFM_FADE_STEP, 0);
    psp_func_00018004();
}
// Tail: the faded level := a0, the fade-in bit cleared, v0 = 0.
void psp_func_00018004() {
    uint32_t* r = psp_cpu.gpr;
    psp_write32(r[PSP_S0] + EFM_LEVEL, r[PSP_A0]);
    psp_set_arg_list({r[PSP_S0], FADING_IN});
    if (psp_call_fn_ret(psp_func_00017F0C, 0x00018008)) return;
    r[PSP_V0] = 0;
    psp_frame_leave_top(kStepFrame, 1);
    psp_return();
}
