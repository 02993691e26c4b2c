// The close of every room mode frame past the driver's state dispatch: the
// characters' updates and, once the room is up, the player's input turned
// into events for the room script (talking with CIRCLE, the actions of the
// own character's menu), the keep-apart nudge of the player's character,
// the view that follows it, and the board, layer and menu steps. These are
// pieces of the driver's body (room_driver.cpp) and run in its frame; the
// view step is an ordinary leaf function.
#include "guest/multiplayer/scene/room.h"
#include "guest/crt/exports.h"
#include "guest/data/progress/exports.h"
#include "guest/multiplayer/draw/exports.h"
#include "guest/multiplayer/view/exports.h"
#include "guest/partymap/objects/exports.h"
#include "guest/ui/layers/exports.h"

using namespace room;

namespace {

// Calls made from these pieces carry the driver's own address and are told apart by site number:
// 50 to 56 up to the event, 60 to 73 in the arms, 80 to 88 in the rest steps.
constexpr uint32_t F = DRV_START;

inline uint32_t sp() { return psp_cpu.gpr[PSP_SP]; }
inline uint32_t scene() { return psp_cpu.gpr[PSP_S0]; }

// The return value tells only whether the call was stopped, on which the caller must return
// DRV_STOP. The flag itself is left in v0 and has to be read before another call overwrites it.
inline bool flag_test(uint32_t flag, uint32_t site) {
    psp_set_args(data_progress::globals::PROGRESS_MODEL, flag);
    return psp_call_site(data_progress::TEST_FLAG, F, site);
}

inline bool change_pending() {
    const uint32_t level = psp_read32(shell::globals::SCENE_HOLDER_LEVEL);
    return psp_read32(shell::globals::SCENE_HOLDER + 4 * level) !=
        psp_read32(shell::globals::SCENE_HOLDER_REQUESTED + 4 * level);
}

inline uint32_t count() { return psp_read32(scene() + SC_ACTOR_COUNT); }

// An event arm: when its enabling flag is set (flag 0: always) it raises
// the event with its code, its parameter when it has one, and clears the
// GameApp word when asked.
struct Arm {
    uint32_t at, flag, code;
    int32_t param; // -1: none
    bool clears_word;
};
constexpr int32_t NO_PARAM = -1;
constexpr Arm kArms[EVENT_ARMS] = {
    {0x22CC8, FLAG_ARM_A, 0x80, NO_PARAM, false}, {0x22CF4, FLAG_ARM_B, 0x86, 0, true},
    {0x22D30, FLAG_ARM_C, 0x81, 2, false},        {0x22D68, FLAG_ARM_D, 0x82, 4, false},
    {0x22DA0, FLAG_ARM_E, 0x83, 3, false},        {0x22DD8, FLAG_ARM_F, 0x84, 5, false},
    {0x22E10, 0, 0x85, 1, false},
};

const Arm* arm_at(uint32_t at) {
    for (const Arm& a : kArms)
        if (a.at == at) return &a;
    return nullptr;
}

uint32_t arm_piece(const Arm& a, uint32_t site) {
    if (a.flag != 0) {
        if (flag_test(a.flag, site)) return DRV_STOP;
        if (psp_v0() == 0) return DRV_RETURN;
    }
    psp_set_args(data_progress::globals::PROGRESS_MODEL, FLAG_EVENT);
    if (psp_call_site(data_progress::SET_FLAG, F, site + 1)) return DRV_STOP;
    psp_write32(data_progress::globals::SCRIPT_VAR_58, a.code);
    // Zero is a real parameter, as in the arm with code 0x86, so a missing one is marked by -1 and
    // leaves SCRIPT_VAR_50 with its earlier value.
    if (a.param != NO_PARAM) psp_write32(data_progress::globals::SCRIPT_VAR_50, (uint32_t)a.param);
    if (a.clears_word) psp_write32(data_commands::globals::HELD_PENDING, 0);
    // Leaving through DRV_RETURN passes over the rest pieces, so on this frame the other
    // characters, the view, the layers and the menu get no step.
    return DRV_RETURN;
}

uint32_t tail_entry_piece() {
    uint32_t* r = psp_cpu.gpr;
    psp_set_args(actor(scene(), 0), scene() + SC_VIEW);
    if (psp_call_site(multiplayer_draw::ACTOR_UPDATE, F, 50)) return DRV_STOP;
    // Kept in the driver's frame since the calls that follow overwrite v0; DRV_EVENT_RESULT loads
    // it back as the event code.
    psp_write32(sp() + DRV_RESULT, psp_v0());
    if (psp_read32(scene() + shell::scene::STATE) != 4) return DRV_REST;
    if (flag_test(FLAG_EVENT, 51)) return DRV_STOP;
    // With an event raised or a scene change waiting, talking and the nudge are skipped. For a
    // nonzero code event_piece makes both tests again and then goes on to the rest.
    if (psp_v0() != 0) return DRV_EVENT_RESULT;
    if (change_pending()) return DRV_EVENT_RESULT;
    psp_write32(sp() + DRV_PRESSED_SECOND, psp_read32(sys::globals::PAD_PRESSED));
    const uint32_t n = count();
    // Index 0 is the player's own character, so talking needs a count of at least 2.
    if ((psp_read32(sp() + DRV_PRESSED_SECOND) & PAD_CIRCLE) != 0 && (int32_t)n > 1) {
        r[PSP_S1] = 1;
        r[PSP_S2] = n;
        return DRV_TALK_LOOP;
    }
    return DRV_APART;
}

// The first character within talking range of the player's, in index order.
uint32_t talk_loop_piece() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t a0 = actor(scene(), 0);
    const float x0 = psp_read_f32(a0 + multiplayer_draw::player_actor::POS_X),
                y0 = psp_read_f32(a0 + multiplayer_draw::player_actor::POS_Y);
    while ((int32_t)r[PSP_S1] < (int32_t)r[PSP_S2]) {
        const uint32_t ai = actor(scene(), r[PSP_S1]);
        const float dx = x0 - psp_read_f32(ai + multiplayer_draw::player_actor::POS_X),
                    dy = y0 - psp_read_f32(ai + multiplayer_draw::player_actor::POS_Y);
        const float dx2 = dx * dx, dy2 = dy * dy;
        if (dx2 + dy2 < TALK_RANGE_SQ) {
            psp_set_args(data_progress::globals::PROGRESS_MODEL, FLAG_EVENT);
            if (psp_call_site(data_progress::SET_FLAG, F, 52)) return DRV_STOP;
            // The event flag is set by now, so event_piece later in this frame finds it and drops
            // a menu action chosen at the same time.
            psp_write32(data_progress::globals::SCRIPT_VAR_58, psp_read8(placement(scene(), r[PSP_S1]) + PL_CODE));
            break;
        }
        r[PSP_S1] += 1;
        psp_preempt_check();
    }
    return DRV_APART_ENTER;
}

uint32_t apart_piece() {
    uint32_t* r = psp_cpu.gpr;
    // Loaded again because this piece is also reached without the talk loop, and then s2 does not
    // hold the count.
    r[PSP_S2] = count();
    if ((int32_t)r[PSP_S2] <= 1) return DRV_EVENT_RESULT;
    r[PSP_S1] = 1;
    return DRV_APART_LOOP;
}

// Only the player's character moves: onto whole coordinates, two units
// above or below a character it stands within the keep-apart width of.
uint32_t apart_loop_piece() {
    uint32_t* r = psp_cpu.gpr;
    while ((int32_t)r[PSP_S1] < (int32_t)r[PSP_S2]) {
        // The player's position is read anew for each character, so a nudge made for one counts
        // when the next is tested.
        const uint32_t a0 = actor(scene(), 0), ai = actor(scene(), r[PSP_S1]);
        // The x distance goes through the guest's double routines: the float enters in f12, the
        // double comes back in v0 and v1 and is handed on to the absolute value and the compare,
        // whose negative result means below the width.
        psp_cpu.fpr[12] = psp_read_f32(a0 + multiplayer_draw::player_actor::POS_X) -
            psp_read_f32(ai + multiplayer_draw::player_actor::POS_X);
        if (psp_call_site(crt::FLOAT_TO_DOUBLE, F, 53)) return DRV_STOP;
        psp_set_args(r[PSP_V0], r[PSP_V1]);
        if (psp_call_site(crt::DOUBLE_ABS, F, 54)) return DRV_STOP;
        psp_set_args(r[PSP_V0], r[PSP_V1], psp_read32(APART_WIDTH), psp_read32(APART_WIDTH + 4));
        if (psp_call_site(crt::DOUBLE_COMPARE, F, 55)) return DRV_STOP;
        if ((int32_t)r[PSP_V0] < 0) {
            const uint32_t p0 = actor(scene(), 0), pi = actor(scene(), r[PSP_S1]);
            const float x0 = psp_read_f32(p0 + multiplayer_draw::player_actor::POS_X),
                        y0 = psp_read_f32(p0 + multiplayer_draw::player_actor::POS_Y);
            const float yi = psp_read_f32(pi + multiplayer_draw::player_actor::POS_Y);
            const float whole_x = (float)(int32_t)psp_trunc_w_s(x0);
            // A y equal to or greater than the other's, by less than the step, becomes yi minus
            // the step; a smaller one becomes yi plus the step. With a step of 2 and yi = 100, y0
            // = 101 goes to 98 and y0 = 99 goes to 102. Both then stand a full step away, which
            // fails the test, so they are not moved again. Fractions are cut toward zero.
            if (!(y0 < yi) && y0 - yi < APART_STEP) {
                psp_write_f32(p0 + multiplayer_draw::player_actor::POS_X, whole_x);
                psp_write_f32(p0 + multiplayer_draw::player_actor::POS_Y,
                              (float)(int32_t)psp_trunc_w_s(yi - APART_STEP));
            } else if (!(yi < y0) && yi - y0 < APART_STEP) {
                psp_write_f32(p0 + multiplayer_draw::player_actor::POS_X, whole_x);
                psp_write_f32(p0 + multiplayer_draw::player_actor::POS_Y,
                              (float)(int32_t)psp_trunc_w_s(yi + APART_STEP));
            }
        }
        r[PSP_S1] += 1;
        psp_preempt_check();
    }
    return DRV_EVENT_RESULT;
}

uint32_t event_piece() {
    // Taken before flag_test, which puts its own arguments in a0.
    const uint32_t code = psp_cpu.gpr[PSP_A0];
    if (code == 0) return DRV_REST;
    if (flag_test(FLAG_EVENT, 56)) return DRV_STOP;
    if (psp_v0() != 0 || change_pending()) return DRV_REST;
    // Code 0 has left above, so the unsigned subtraction lets 1 to EVENT_ARMS through, and any
    // other code ends the frame.
    if (code - 1 >= EVENT_ARMS) return DRV_RETURN;
    const uint32_t target = psp_read32(EVENT_TABLE + 4 * (code - 1));
    // Code 3, for instance, reads the third word of the table. A target found among the arms is
    // returned as the next piece and reaches arm_piece through the default case of
    // driver_tail_piece; another address is dispatched as guest code.
    if (arm_at(target) != nullptr) return target;
    psp_dispatch(target);
    return DRV_STOP;
}

uint32_t rest_loop_piece() {
    uint32_t* r = psp_cpu.gpr;
    // The count is read on each pass, unlike in the talk and nudge loops. The index starts at 1
    // because tail_entry_piece has already updated the player's character.
    while ((int32_t)r[PSP_S1] < (int32_t)count()) {
        psp_set_args(actor(scene(), r[PSP_S1]), scene() + SC_VIEW);
        if (psp_call_site(multiplayer_draw::ACTOR_UPDATE, F, 80)) return DRV_STOP;
        r[PSP_S1] += 1;
        psp_preempt_check();
    }
    return DRV_REST_STEPS;
}

uint32_t rest_steps_piece() {
    if (psp_read32(scene() + shell::scene::STATE) == 4) {
        // The elements are placed with the view as it stood before this frame's move, because
        // psp_func_000221BC writes SC_VIEW afterwards. The state is read again between the steps,
        // so a change made by one of them can hold back the next.
        psp_set_args(scene() + SC_BOARD, scene() + SC_VIEW);
        if (psp_call_site(multiplayer_view::BOARD_POSITION_ELEMENTS, F, 81)) return DRV_STOP;
        if (psp_read32(scene() + shell::scene::STATE) == 4) {
            psp_set_args(scene());
            if (psp_call_fn_site(psp_func_000221BC, F, 82)) return DRV_STOP;
        }
    }
    if ((int32_t)psp_read32(scene() + shell::scene::STATE) > 0) {
        psp_set_args(scene() + SC_BOARD);
        if (psp_call_site(multiplayer_view::BOARD_VIEW_STEP, F, 83)) return DRV_STOP;
    }
    psp_set_args(scene() + SC_UI);
    if (psp_call_site(ui_layers::UPDATE, F, 84)) return DRV_STOP;
    if (psp_read32(scene() + SC_MAP_MENU) != 0) {
        psp_set_args(psp_read32(scene() + SC_MAP_MENU));
        if (psp_call_site(multiplayer_view::MENU_BUILD_STEP, F, 85)) return DRV_STOP;
        if (psp_v0() != 0) {
            if (flag_test(FLAG_EVENT, 86)) return DRV_STOP;
            psp_set_args(psp_read32(scene() + SC_MAP_MENU), psp_v0() == 0 ? 1 : 0);
            if (psp_call_site(partymap_objects::MENU_UPDATE, F, 87)) return DRV_STOP;
            psp_set_args(psp_read32(scene() + SC_MAP_MENU));
            if (psp_call_site(partymap_objects::MENU_STEP, F, 88)) return DRV_STOP;
        }
    }
    return DRV_RETURN;
}

} // namespace

// A piece returns the address of the piece to run next, or DRV_STOP to hand control out of the
// driver. What must outlive a piece is kept in s1, s2, a0 and the guest frame, so whoever enters a
// loop by its address must have set its registers.
uint32_t room::driver_tail_piece(uint32_t at) {
    uint32_t* r = psp_cpu.gpr;
    switch (at) {
    case DRV_TAIL: return tail_entry_piece();
    case DRV_TALK_LOOP: return talk_loop_piece();
    case DRV_APART_ENTER:
    case DRV_APART: return apart_piece();
    case DRV_APART_LOOP: return apart_loop_piece();
    case DRV_EVENT_RESULT:
        r[PSP_A0] = psp_read32(sp() + DRV_RESULT);
        return DRV_EVENT;
    case DRV_EVENT: return event_piece();
    case DRV_REST_ENTER:
    case DRV_REST:
        r[PSP_S1] = 1;
        return DRV_REST_LOOP;
    case DRV_REST_LOOP: return rest_loop_piece();
    case DRV_REST_STEPS: return rest_steps_piece();
    case DRV_RETURN:
        psp_frame_leave(DRV_FRAME, DRV_SAVED_COUNT, DRV_SAVED, DRV_RA);
        psp_return();
        return DRV_STOP;
    default:
        break;
    }
    const Arm* a = arm_at(at);
    if (a == nullptr) psp_unresumable_entry(at);
    return arm_piece(*a, 60 + 2 * (uint32_t)(a - kArms));
}

// The view follows the followed character inside a margin box, or, while
// recentring is asked for, slides back to the field's corner by 16 a frame.
void psp_func_000221BC() {
    const uint32_t s = psp_cpu.gpr[PSP_A0], view = s + SC_VIEW;
    const float ox = psp_read_f32(view), oy = psp_read_f32(view + 4), oz = psp_read_f32(view + 8);
    float x, y;
    if (psp_read8(s + SC_VIEW_RECENTRE) != 0) {
        psp_write_f32(s + SC_VIEW_SHIFT, 0.0f);
        psp_write_f32(s + SC_VIEW_SHIFT + 4, 0.0f);
        // From -64 the view goes to -48, -32, -16 and 0 over four frames; within 16 of zero it
        // lands exactly on zero.
        const auto slide = [](float o) { return o > 16.0f ? o - 16.0f : o < -16.0f ? o + 16.0f : 0.0f; };
        x = slide(ox);
        y = slide(oy);
    } else {
        const uint32_t a = actor(s, psp_read8(s + SC_FOLLOWED));
        const float ax = psp_read_f32(a + multiplayer_draw::player_actor::POS_X),
                    ay = psp_read_f32(a + multiplayer_draw::player_actor::POS_Y);
        // The view is the negated scroll, so position plus view is the place on the screen. The
        // margins are 48 to 432 across and 128 to 224 down, and inside them the scroll keeps its
        // value. At x = 460 with the view at 0 the scroll becomes 28, which puts the character at
        // 432.
        const float sx = ax + ox, sy = ay + oy;
        float nx = sx < 48.0f ? ax - 48.0f : sx > 432.0f ? ax - 432.0f : -ox;
        float ny = sy < 128.0f ? ay - 128.0f : sy > 224.0f ? ay - 224.0f : -oy;
        // The scroll limits win over the margins: at x = 500 the scroll would be 68, is cut to 64,
        // and the character stands at 436.
        nx = nx < 0.0f ? 0.0f : nx <= 64.0f ? nx : 64.0f;
        ny = ny < 0.0f ? 0.0f : ny <= 112.0f ? ny : 112.0f;
        x = -nx;
        y = -ny;
    }
    psp_write_f32(view, x);
    psp_write_f32(view + 4, y);
    psp_write_f32(view + 8, oz);
    psp_return();
}
