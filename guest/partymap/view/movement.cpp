// The party movement step and its scroll step: a one-tile move takes 16
// scroll frames of 3 x 2 pixels and one completion frame that slides the
// window, lands the party on the target, reveals the paths around it and
// places the window again.
#include "guest/partymap/view/view.h"

using namespace mv;

namespace {

// The state of these bodies lives in host locals: their call-return
// entries are reached by no ordinary return and cannot be resumed.
void movement_body(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    if (entry != 0xA0F18) psp_unresumable_entry(entry);
    const uint32_t ra = r[PSP_RA];
    const uint32_t mo = r[PSP_A0], trigger = r[PSP_A1] & 0xFF, pose = r[PSP_A2];
    if (trigger == 0) psp_write32(mo + FLAGS, psp_read32(mo + FLAGS) & 0xFFFFFF7Fu);
    r[PSP_A0] = mo;
    psp_call_fn_at(psp_func_000A0A10, 0xA0F4C);
    if (psp_cpu.unwind) return;
    psp_set_args(mo, trigger, pose);
    psp_call_addr_at(EVENT_PASS, 0xA0F54);
    if (psp_cpu.unwind) return;
    psp_return_to(ra);
}

// One axis of a scroll frame: the offset moves toward the target.
void scroll_axis(uint32_t mo, uint32_t cam, uint32_t org, uint32_t offset, float step) {
    const float c = psp_read_f32(mo + cam), t = psp_read_f32(mo + org);
    if (t > c)
        psp_write_f32(mo + offset, psp_read_f32(mo + offset) + step);
    else if (t < c)
        psp_write_f32(mo + offset, psp_read_f32(mo + offset) - step);
}

void scroll_body(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    if (entry != 0xA0A10) psp_unresumable_entry(entry);
    const uint32_t ra = r[PSP_RA];
    const uint32_t mo = r[PSP_A0];
    psp_write32(mo + FLAGS, psp_read32(mo + FLAGS) | 0x02);
    r[PSP_A0] = mo;
    psp_call_fn_at(psp_func_0009F4D8, 0xA0A30);
    if (psp_cpu.unwind) return;
    if (r[PSP_V0] == 0) {
        psp_return_to(ra);
        return;
    }
    const int32_t counter = (int32_t)psp_read32(mo + SCROLL_FRAMES);
    if (counter < 16) {
        psp_write32(mo + FLAGS, psp_read32(mo + FLAGS) & 0xFFFFFFFDu);
        psp_write32(mo + SCROLL_FRAMES, (uint32_t)counter + 1);
        scroll_axis(mo, CAM_X, ORG_X, SCROLL_X, 3.0f);
        scroll_axis(mo, CAM_Y, ORG_Y, SCROLL_Y, 2.0f);
    } else {
        r[PSP_A0] = mo;
        psp_call_fn_at(psp_func_000A02F0, 0xA0AB4);
        if (psp_cpu.unwind) return;
        psp_write32(mo + CAM_X, psp_read32(mo + ORG_X));
        psp_write32(mo + CAM_Y, psp_read32(mo + ORG_Y));
        psp_write_f32(mo + SCROLL_X, 0.0f);
        psp_write_f32(mo + SCROLL_Y, 0.0f);
        psp_write32(mo + SCROLL_FRAMES, 0);
        psp_set_args(mo, psp_trunc_w_s(psp_read_f32(mo + CAM_X)), psp_trunc_w_s(psp_read_f32(mo + CAM_Y)));
        psp_call_addr_at(REVEAL, 0xA0B00);
        if (psp_cpu.unwind) return;
    }
    r[PSP_A0] = mo;
    psp_call_fn_at(psp_func_000A0958, 0xA0B58);
    if (psp_cpu.unwind) return;
    psp_return_to(ra);
}

} // namespace

void psp_func_000A0F18() { movement_body(0xA0F18); }
void psp_at_000A0F4C() { movement_body(0xA0F4C); }
void psp_at_000A0F54() { movement_body(0xA0F54); }
void psp_at_000A0F64() { movement_body(0xA0F64); }

void psp_func_000A0A10() { scroll_body(0xA0A10); }
#define MV_STEP_AT(a) \
    void psp_at_##a() { scroll_body(0x##a); }
MV_STEP_AT(000A0A30) MV_STEP_AT(000A0A90) MV_STEP_AT(000A0AB4) MV_STEP_AT(000A0AD8)
MV_STEP_AT(000A0B00) MV_STEP_AT(000A0B08) MV_STEP_AT(000A0B58) MV_STEP_AT(000A0B60)
#undef MV_STEP_AT
