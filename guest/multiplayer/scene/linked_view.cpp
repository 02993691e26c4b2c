// The closing part of every drawn frame of the second mode: the other
// players' characters go to their reported positions, the field scrolls so
// the local character stays inside a margin box (x 48..432, y 128..224 on
// screen) with the offset kept within 64 by 112, and the board, the layers
// and the message window are brought up to date. It runs in the driver's
// frame (s0 the scene, s1 the local slot, s2 the actor index) and leaves
// through the driver's common return path.
#include "guest/multiplayer/scene/linked.h"
#include "guest/multiplayer/draw/exports.h"
#include "guest/multiplayer/view/exports.h"
#include "guest/ui/layers/exports.h"
#include "guest/ui/windows/exports.h"

using namespace linked;

namespace {

constexpr uint32_t kView = 0x24424, kStep = 0x24448, kRest = 0x24494;

float scroll(float a, float o, float low, float high, float range) {
    const float s = a + o;
    float n;
    if (low > s) n = a - low;
    else if (high >= s) n = -o;
    else n = a - high;
    if (0.0f > n) n = 0.0f;
    else if (range >= n) {
    } else n = range;
    return n;
}

} // namespace

void psp_body_00024424(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    uint32_t at = entry;
    if (at == kView) {
        r[PSP_S2] = 0;
        at = psp_read32(r[PSP_S0] + SC_ACTOR_COUNT) == 0 ? kRest : kStep;
    }
    while (at == kStep) {
        const uint32_t i = r[PSP_S2], s = r[PSP_S0];
        if (i != r[PSP_S1]) {
            const uint32_t actor = s + SC_ACTORS + multiplayer_draw::player_actor::SIZE * i,
                           pl = placement(s, i) + PL_X;
            psp_write_f32(actor + multiplayer_draw::player_actor::DEST_X, (float)psp_read16(pl));
            psp_write_f32(actor + multiplayer_draw::player_actor::DEST_Y, (float)psp_read16(pl + 2));
            psp_set_args(actor, s + SC_VIEW);
            if (psp_call_site(multiplayer_draw::ACTOR_UPDATE, kView, 1)) return;
        }
        r[PSP_S2] += 1;
        if (r[PSP_S2] >= psp_read32(r[PSP_S0] + SC_ACTOR_COUNT)) at = kRest;
        psp_preempt_check();
    }
    const uint32_t state = psp_read32(r[PSP_S0] + shell::scene::STATE);
    if ((int32_t)state >= 4 && (int32_t)state <= 12) {
        psp_set_args(r[PSP_S0]);
        if (psp_call_site(LK_FAILURE_CHECK, kView, 2)) return;
        psp_set_args(r[PSP_S0] + SC_BOARD, r[PSP_S0] + SC_VIEW);
        if (psp_call_site(multiplayer_view::BOARD_POSITION_ELEMENTS, kView, 3)) return;
    }
    const uint32_t s = r[PSP_S0], view = s + SC_VIEW;
    if (r[PSP_S1] > 3) {
        linked_refuse(R_VIEW_SLOT, "own slot outside 0..3, field not scrolled");
    } else {
        const uint32_t actor = s + SC_ACTORS + multiplayer_draw::player_actor::SIZE * r[PSP_S1];
        const float nx = scroll(psp_read_f32(actor + multiplayer_draw::player_actor::POS_X), psp_read_f32(view), 48.0f,
                                432.0f, 64.0f);
        const float ny = scroll(psp_read_f32(actor + multiplayer_draw::player_actor::POS_Y), psp_read_f32(view + 4),
                                128.0f, 224.0f, 112.0f);
        psp_write_f32(view, -nx);
        psp_write_f32(view + 4, -ny);
        psp_write_f32(view + 8, psp_read_f32(view + 8));
    }
    psp_set_args(s + SC_BOARD);
    psp_cpu.fpr[12] = psp_read_f32(view);
    psp_cpu.fpr[13] = psp_read_f32(view + 4);
    if (psp_call_site(multiplayer_view::BOARD_VIEW_STEP, kView, 4)) return;
    psp_set_args(r[PSP_S0] + SC_UI);
    if (psp_call_site(ui_layers::UPDATE, kView, 5)) return;
    const uint32_t window = psp_read32(r[PSP_S0] + SC_MESSAGE_WINDOW);
    if (window != 0) {
        psp_set_args(window);
        if (psp_call_site(ui_windows::WINDOW_UPDATE, kView, 6)) return;
    }
    psp_dispatch(LK_DRIVER_RETURN);
}

void psp_func_00024424() { psp_body_00024424(kView); }
void psp_func_00024448() { psp_body_00024424(kStep); }
void psp_func_00024494() { psp_body_00024424(kRest); }
