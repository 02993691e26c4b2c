// The runners' drawing: the holder's draw over its four slots, and each
// runner's members in the order message window, menu page screen, layer
// manager, bundles. The walks keep their state in their frames: s0 = the
// holder or the runner, s1 = slot or bundle entry.
#include "guest/script/script.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/ui/layers/exports.h"
#include "guest/ui/windows/exports.h"

void psp_func_0003A690() {
    uint32_t* r = psp_cpu.gpr;
    psp_frame_enter_packed(16, 2);
    const uint32_t R = r[PSP_A0];
    sc_s(0) = R;
    static constexpr uint32_t members[3][2] = {
        {SR_WINDOW, ui_layers::DRAW}, {SR_PAGE, ui_windows::PAGE_DRAW}, {SR_UI, ui_layers::DRAW}};
    for (uint32_t k = 0; k < 3; ++k) {
        if (const uint32_t obj = psp_read32(R + members[k][0])) {
            psp_set_arg_list({obj, 0, 0, 0, 0, 0});
            if (psp_call_ret(members[k][1], 0x0003A690 + 4 * (k + 1))) return;
        }
    }
    sc_s(1) = 0;
    psp_func_0003A6F8();
}

// The runner's bundle walk.
void psp_func_0003A6F8() {
    const uint32_t R = sc_s(0);
    while (sc_s(1) < psp_read8(R + SR_BUNDLE_COUNT)) {
        if (const uint32_t bundle = psp_read32(R + SR_BUNDLES + SR_BUNDLE_STRIDE * sc_s(1) + SB_BUNDLE)) {
            if (psp_call_ret(gfx_bundles::DRAW, 0x0003A6F8 + 4, {bundle, 0, 0, 0, 0, 0})) return;
        }
        ++sc_s(1);
        psp_preempt_check();
    }
    psp_frame_leave_packed(16, 2);
    psp_return();
}

void psp_func_00047B9C() {
    uint32_t* r = psp_cpu.gpr;
    psp_frame_enter_packed(16, 2);
    sc_s(0) = r[PSP_A0];
    sc_s(1) = 0;
    psp_func_00047BB4();
}

// The holder's draw over slots 0 to 3.
void psp_func_00047BB4() {
    while (sc_s(1) < SH_SLOT_COUNT) {
        if (const uint32_t R = psp_read32(sc_s(0) + SH_SLOTS + 4 * sc_s(1))) {
            if (psp_call_fn_ret(psp_func_0003A690, 0x00047BC8, {R, 0, 0, 0, 0, 0})) return;
        }
        ++sc_s(1);
        psp_preempt_check();
    }
    psp_frame_leave_packed(16, 2);
    psp_return();
}
