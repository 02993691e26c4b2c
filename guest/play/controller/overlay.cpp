// The play overlay record: its initialisation at the start of each play and
// the release of its three held text resources at the end.
#include "guest/play/controller/controller.h"
#include "guest/play/lanes/exports.h"
#include "guest/ui/dialogs/exports.h"

namespace {
constexpr uint32_t kInit = 0x00079B80, kInitKeys = 0x00079C00;
constexpr uint32_t kRelease = 0x00079C7C, kReleaseLoop = 0x00079C98;

// The key-clearing half runs on a0 = the overlay from either entry.
void psp_body_00079B80(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ov = r[PSP_A0];
    if (entry == kInit) {
        psp_write32(ov + OV_STATE, psp_read32(PLAY_CONTEXT_PTR) + PC_STATE);
        psp_write32(ov + OV_SETUP, psp_read32(PLAY_CONTEXT_PTR) + PC_CONFIG);
        psp_write32(ov + OV_PROGRESS, data_progress::globals::PROGRESS_MODEL);
        psp_write32(ov + OV_POOL, psp_read32(play_subobject_slot(0)));
        psp_write32(ov + OV_RENDERER, psp_read32(play_subobject_slot(6)));
        psp_write32(ov + OV_LANE_INPUT, psp_read32(play_subobject_slot(3)));
        psp_write32(ov + OV_SCORE, psp_read32(play_subobject_slot(4)));
        const uint32_t src = psp_read32(play_subobject_slot(7));
        psp_write32(ov + OV_SOURCE_A, src);
        psp_write32(ov + OV_SOURCE_B, src + 12);
        psp_write16(ov + OV_HALF_60, 0);
        psp_write32(ov + OV_SOURCE_C, src + 16);
        psp_write32(ov + OV_STYLE, 0);
        r[PSP_A1] = 0;
        r[PSP_A2] = 0;
    }
    for (uint32_t i = r[PSP_A1] & 0xFF; i < 2; i = (i + 1) & 0xFF) {
        psp_write32(ov + OV_TEXT1 + TDR_ITEM + TDR_SIZE * i, 0);
        r[PSP_A1] = i + 1;
        r[PSP_A2] = 16 * (i + 1);
    }
    psp_write32(ov + OV_WORD_324, 0);
    psp_write32(ov + OV_WORD_244, 0);
    psp_return();
}

// The loop keeps the overlay in s0 and the slot in s1 inside the 16-byte
// frame the release opens (s0 at +0, s1 at +4, ra at +8).
void psp_body_00079C7C(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    if (entry == kRelease) {
        psp_frame_enter(16, 2, 0, 8);
        r[PSP_S0] = r[PSP_A0];
        r[PSP_S1] = 0;
    }
    while ((r[PSP_S1] & 0xFF) < 2) {
        psp_set_args(r[PSP_S0], r[PSP_S1] & 0xFF);
        if (psp_call_site(play_lanes::TEXT_SLOT_RELEASE, kRelease, 1)) return;
        r[PSP_S1] = (r[PSP_S1] + 1) & 0xFF;
        psp_preempt_check();
    }
    psp_set_args(r[PSP_S0]);
    if (psp_call_fn_site(psp_func_00079C34, kRelease, 2)) return;
    psp_frame_leave(16, 2, 0, 8);
    psp_return();
}
} // namespace

void psp_func_00079B80() { psp_body_00079B80(kInit); }
void psp_func_00079C00() { psp_body_00079B80(kInitKeys); }
void psp_func_00079C7C() { psp_body_00079C7C(kRelease); }
void psp_func_00079C98() { psp_body_00079C7C(kReleaseLoop); }

// The label's resource keeps its keys: the next label set-up overwrites them.
void psp_func_00079C34() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], ov = r[PSP_A0];
    const uint32_t item = psp_read32(ov + OV_TEXT3 + TDR_ITEM);
    if (item != 0) {
        psp_set_args(sys::globals::RESOURCE_CACHE, psp_read32(ov + OV_TEXT3 + TDR_RESOURCE));
        if (psp_call_site(ui_dialogs::CACHE_FIND_FONT, 0x00079C34, 1)) return;
        const uint32_t rec = psp_v0();
        if (rec != 0) {
            psp_set_args(rec, psp_read32(ov + OV_TEXT3 + TDR_ITEM));
            if (psp_call_site(ui_dialogs::DISCARD_TEXT_OBJECT, 0x00079C34, 2)) return;
        }
    }
    psp_return_to(ra);
}
