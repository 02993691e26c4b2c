// The layered scene's switches: the layout switch start with its nine
// bundle arms, the layout ready step with its nine root-part arms, the
// interface switch start and show, and the focus request through which the
// game asks for a new layout, interface or draw priority.
#include "guest/scenes/layered.h"
#include "guest/inline/exports.h"
#include "guest/ui/layers/exports.h"

namespace {

// The frame the layout switch start and the ready step share with their
// arms and tails: s0..s3 at sp+0..+12, ra at sp+16.
constexpr uint32_t kArmFrame = 32;
void arm_frame_enter(uint32_t scene, uint32_t s1) {
    uint32_t* r = psp_cpu.gpr;
    psp_frame_enter(kArmFrame, 4, 0, 16);
    r[PSP_S0] = scene;
    r[PSP_S1] = s1;
    r[PSP_S2] = scene + 0x10000;
    r[PSP_S3] = scene + 0x10000;
}
void arm_frame_leave() {
    psp_frame_leave(kArmFrame, 4, 0, 16);
    psp_return();
}

uint32_t back_layout(uint32_t scene) { return lay_mgr(scene, LAY_LAYOUT_MGR, LAY_LAYOUT_BACK); }

// Layout arm j, entered with a1 = the back layout manager, a2 = the archive
// and a0 = the load value, in the switch start's frame.
void layout_arm(uint32_t j) {
    uint32_t* r = psp_cpu.gpr;
    PspCallSites k{0x2BD3C + 0x3C * j};
    const uint32_t m = r[PSP_A1], archive = r[PSP_A2], load = r[PSP_A0];
    if (psp_call_next(ui_layers::LOAD_BUNDLE_FROM, k, {m, archive, 0, LAY_LAYOUT_NAMES + 20 * j, load, 0})) return;
    psp_func_0002BF54();
}

// Ready arm j, entered with a0 = the back layout manager, in the ready
// step's frame.
void ready_arm(uint32_t j) {
    uint32_t* r = psp_cpu.gpr;
    PspCallSites k{0x2D5FC + 0x34 * j};
    if (psp_call_next(ui_layers::CREATE_IN_LAYER, k, {r[PSP_A0], 0, LAY_ROOT_NAMES + 16 * j, 0, 1})) return;
    psp_func_0002D7CC();
}

} // namespace

// Layout switch start: a0 = the scene.
void psp_func_0002BC80() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t p = r[PSP_A0];
    PspCallSites k{0x2BC80};
    arm_frame_enter(p, p + LAY_LAYOUT_STATE);
    if (psp_call_next(ui_layers::ALLOC_TABLES, k, {back_layout(p), 1, 0})) return;
    psp_write8(back_layout(p) + ui_layers::ui_layer_manager::LOAD_OPTION, 1);
    const uint32_t m = back_layout(p);
    const uint32_t s = lay_i16(p + LAY_SELECTOR);
    if (s - 1 < LAY_LAYOUTS) {
        psp_set_arg_list({LAY_LAYOUT_LOAD, m, psp_read32(p + LAY_ARCHIVE)});
        psp_dispatch(psp_read32(LAY_LAYOUT_JUMPS + 4 * (s - 1)));
        return;
    }
    psp_func_0002BF54();
}

#define LAY_LAYOUT_ARM(addr, j) void psp_func_##addr() { layout_arm(j); }
LAY_LAYOUT_ARM(0002BD3C, 0)
LAY_LAYOUT_ARM(0002BD78, 1)
LAY_LAYOUT_ARM(0002BDB4, 2)
LAY_LAYOUT_ARM(0002BDF0, 3)
LAY_LAYOUT_ARM(0002BE2C, 4)
LAY_LAYOUT_ARM(0002BE68, 5)
LAY_LAYOUT_ARM(0002BEA4, 6)
LAY_LAYOUT_ARM(0002BEE0, 7)
LAY_LAYOUT_ARM(0002BF1C, 8)
#undef LAY_LAYOUT_ARM

// Tail of the switch start, from s0 = the scene in its frame.
void psp_func_0002BF54() {
    const uint32_t p = psp_cpu.gpr[PSP_S0];
    PspCallSites k{0x2BF54};
    if (psp_call_next(ui_layers::SET_FLOW_KEY, k, {back_layout(p), 1})) return;
    if (psp_call_next(inlined::STEP1_SET, k, {p + LAY_LAYOUT_STATE, 0, 1})) return;
    if (lay_i16(p + LAY_SELECTOR) == 0) {
        psp_write16(p + LAY_AT_ONCE, 1);
        if (psp_call_next(inlined::STEP1_SET, k, {p + LAY_LAYOUT_STATE, 0, 3})) return;
    }
    arm_frame_leave();
}

// Layout ready step: a0 = the scene.
void psp_func_0002D580() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t p = r[PSP_A0];
    arm_frame_enter(p, p + 0x10000);
    const uint32_t s = lay_i16(p + LAY_SELECTOR);
    if (s - 1 < LAY_LAYOUTS) {
        r[PSP_A0] = back_layout(p);
        psp_dispatch(psp_read32(LAY_READY_JUMPS + 4 * (s - 1)));
        return;
    }
    psp_func_0002D7CC();
}

#define LAY_READY_ARM(addr, j) void psp_func_##addr() { ready_arm(j); }
LAY_READY_ARM(0002D5FC, 0)
LAY_READY_ARM(0002D630, 1)
LAY_READY_ARM(0002D664, 2)
LAY_READY_ARM(0002D698, 3)
LAY_READY_ARM(0002D6CC, 4)
LAY_READY_ARM(0002D700, 5)
LAY_READY_ARM(0002D734, 6)
LAY_READY_ARM(0002D768, 7)
LAY_READY_ARM(0002D79C, 8)
#undef LAY_READY_ARM

// Tail of the ready step, from s0 = the scene in its frame. Without a
// layout of 1..9 no part was created, so there is no object to restart.
void psp_func_0002D7CC() {
    const uint32_t p = psp_cpu.gpr[PSP_S0];
    PspCallSites k{0x2D7CC};
    if (lay_i16(p + LAY_SELECTOR) - 1 < LAY_LAYOUTS) {
        if (psp_call_next(ui_layers::RESTART_CURRENT, k, {back_layout(p), 1, 0, 0})) return;
    } else {
        lay_guard(LAY_GUARD_SELECTOR, "a layout ready step without a layout part");
    }
    if (psp_call_next(ui_layers::SET_FLOW_KEY, k, {back_layout(p), 0})) return;
    psp_write16(p + LAY_FADE, 0);
    if (lay_i16(p + LAY_AT_ONCE) != 0) {
        psp_write16(p + LAY_FADE, 0xFF);
        psp_write16(p + LAY_AT_ONCE, 0);
    }
    if (psp_call_next(inlined::STEP1_SET, k, {p + LAY_LAYOUT_STATE, 0, 2})) return;
    arm_frame_leave();
}

namespace {
// Whether an interface set and layer choice name layer l's bundle and part.
bool names_layer(uint32_t set, uint32_t choice, uint32_t layer) {
    if (set < 1 || set > 3) return false;
    return choice == 0 || choice == layer + 1;
}
uint32_t iface(uint32_t p, uint32_t at) { return lay_mgr(p, LAY_IFACE_MGR, at); }
uint32_t focus(uint32_t p, uint32_t at) { return p + LAY_FOCUS + LAY_FOCUS_SIZE * lay_s8(p + at); }
constexpr uint32_t kLoadValue[2] = {50000, 100};
} // namespace

// Interface switch start: the back manager gets two layers and the chosen
// bundles, the front objects their leave part; interface state 1.
void psp_func_0002BFB4() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], p = r[PSP_A0];
    PspCallSites k{0x2BFB4};
    psp_frame_enter(32, 1, 0, 16);
    if (psp_call_next(ui_layers::ALLOC_TABLES, k, {iface(p, LAY_IFACE_BACK), 2, 0})) return;
    psp_write8(iface(p, LAY_IFACE_BACK) + ui_layers::ui_layer_manager::LOAD_OPTION, 1);
    for (uint32_t l = 0; l < 2; ++l) {
        const uint32_t set = lay_i16(p + LAY_IFACE_SET), choice = lay_i16(p + LAY_LAYER_CHOICE);
        if (!names_layer(set, choice, l)) continue;
        const uint32_t name = LAY_IFACE_BUNDLES + 20 * (2 * (set - 1) + l);
        if (psp_call_next(ui_layers::LOAD_BUNDLE_FROM, k,
                          {iface(p, LAY_IFACE_BACK), psp_read32(p + LAY_ARCHIVE), l, name, kLoadValue[l], 0}))
            return;
    }
    if (lay_s8(p + LAY_IFACE_FRONT) != lay_s8(p + LAY_IFACE_BACK)) {
        for (uint32_t w : {FR_LAYER0, FR_LAYER1}) {
            const uint32_t obj = psp_read32(focus(p, LAY_IFACE_FRONT) + w);
            if (obj == 0) continue;
            if (psp_call_next(ui_layers::FOCUS, k, {iface(p, LAY_IFACE_FRONT), obj})) return;
            if (psp_call_next(ui_layers::RESTART_CURRENT_ANIMATION_ID, k,
                              {iface(p, LAY_IFACE_FRONT), 0x202, 0, 0, 0})) return;
        }
    }
    if (psp_call_next(ui_layers::SET_FLOW_KEY, k, {iface(p, LAY_IFACE_BACK), 1})) return;
    if (psp_call_next(inlined::STEP1_SET, k, {p + LAY_IFACE_STATE, 0, 1})) return;
    psp_frame_leave(32, 1, 0, 16);
    psp_return_to(ra);
}

// Interface switch show: the back manager's objects are created, focused
// and given their enter part; interface state 2.
void psp_func_0002E914() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], p = r[PSP_A0];
    PspCallSites k{0x2E914};
    psp_frame_enter(32, 1, 0, 16);
    psp_write32(focus(p, LAY_IFACE_BACK) + FR_LAYER0, 0);
    psp_write32(focus(p, LAY_IFACE_BACK) + FR_LAYER1, 0);
    for (uint32_t l = 0; l < 2; ++l) {
        const uint32_t set = lay_i16(p + LAY_IFACE_SET), choice = lay_i16(p + LAY_LAYER_CHOICE);
        if (!names_layer(set, choice, l)) continue;
        if (psp_call_next(ui_layers::CREATE_IN_LAYER, k,
                          {iface(p, LAY_IFACE_BACK), l, LAY_IFACE_PARTS[set - 1][l], 0, 1})) return;
        psp_write32(focus(p, LAY_IFACE_BACK) + 4 * l, psp_v0());
    }
    for (uint32_t l = 0; l < 2; ++l) {
        const uint32_t obj = psp_read32(focus(p, LAY_IFACE_BACK) + 4 * l);
        if (obj == 0) continue;
        if (psp_call_next(ui_layers::FOCUS, k, {iface(p, LAY_IFACE_BACK), obj})) return;
        if (l == 1 &&
            psp_call_next(ui_layers::SET_CURRENT_PRIORITY, k,
                          {iface(p, LAY_IFACE_BACK), psp_read16(focus(p, LAY_IFACE_BACK) + FR_PRIORITY)}))
            return;
        if (psp_call_next(ui_layers::RESTART_CURRENT_ANIMATION_ID, k,
                          {iface(p, LAY_IFACE_BACK), 0x200, 0, 0, 0})) return;
        if (psp_call_next(ui_layers::SET_FLOW_KEY, k, {iface(p, LAY_IFACE_BACK), 0})) return;
    }
    if (psp_call_next(inlined::STEP1_SET, k, {p + LAY_IFACE_STATE, 0, 2})) return;
    psp_frame_leave(32, 1, 0, 16);
    psp_return_to(ra);
}

// Focus request: a1 = layout selector, a2 = interface set (negative: no
// request of that kind), a3 = layer choice, t0 = draw priority.
void psp_func_0002C360() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], p = r[PSP_A0];
    const uint32_t sel = psp_s16(r[PSP_A1]), set = psp_s16(r[PSP_A2]), choice = psp_s16(r[PSP_A3]);
    const uint32_t priority = r[PSP_T0] & 0xFFFF;
    PspCallSites k{0x2C360};
    psp_frame_enter(32, 1, 0, 16);
    if ((int32_t)sel >= 0) {
        psp_write16(p + LAY_PEND_SELECTOR, 0xFFFF);
        if (sel != lay_i16(p + LAY_SELECTOR)) {
            if (lay_state(p, LAY_LAYOUT_STATE) == 3) {
                psp_write16(p + LAY_SELECTOR, sel);
                psp_write8(p + LAY_LAYOUT_BACK, psp_read8(p + LAY_LAYOUT_FRONT) == 0 ? 1 : 0);
                if (psp_call_fn_next(psp_func_0002BC80, k, {p})) return;
            } else {
                psp_write16(p + LAY_PEND_SELECTOR, sel);
            }
        }
    }
    if ((int32_t)set >= 0) {
        psp_write16(p + LAY_PEND_SET, 0xFFFF);
        psp_write16(p + LAY_PEND_LAYER, 0xFFFF);
        psp_write16(p + LAY_PEND_PRIORITY, 0);
        if (set == lay_i16(p + LAY_IFACE_SET) && choice == lay_i16(p + LAY_LAYER_CHOICE)) {
            const uint32_t rec = focus(p, LAY_IFACE_FRONT);
            if (psp_read32(rec + FR_LAYER1) != 0) {
                psp_write16(rec + FR_PRIORITY, priority);
                if (psp_call_next(ui_layers::FOCUS, k,
                                  {iface(p, LAY_IFACE_FRONT), psp_read32(rec + FR_LAYER1)})) return;
                if (psp_call_next(ui_layers::SET_CURRENT_PRIORITY, k,
                                  {iface(p, LAY_IFACE_FRONT), psp_read16(rec + FR_PRIORITY)})) return;
            }
        } else if (lay_state(p, LAY_IFACE_STATE) == 3) {
            psp_write8(p + LAY_IFACE_BACK, psp_read8(p + LAY_IFACE_FRONT) == 0 ? 1 : 0);
            psp_write16(p + LAY_IFACE_SET, set);
            psp_write16(p + LAY_LAYER_CHOICE, choice);
            psp_write16(focus(p, LAY_IFACE_BACK) + FR_PRIORITY, priority);
            if (psp_call_fn_next(psp_func_0002BFB4, k, {p})) return;
        } else {
            psp_write16(p + LAY_PEND_SET, set);
            psp_write16(p + LAY_PEND_LAYER, choice);
            psp_write16(p + LAY_PEND_PRIORITY, priority);
        }
    }
    psp_frame_leave(32, 1, 0, 16);
    psp_return_to(ra);
}
