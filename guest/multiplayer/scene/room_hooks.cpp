// The multiplayer scene's update (the mode driver of the current link mode),
// its draw, and the two hooks the scene holder calls around a switch to carry
// the extra file's request from scene to scene.
#include "guest/multiplayer/scene/room.h"
#include "guest/data/progress/exports.h"
#include "guest/files/manager/exports.h"
#include "guest/multiplayer/draw/exports.h"
#include "guest/multiplayer/view/exports.h"
#include "guest/partymap/objects/exports.h"
#include "guest/script/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/layers/exports.h"

using namespace room;

void psp_func_00022F5C() {
    constexpr uint32_t F = 0x22F5C;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    const uint32_t scene = r[PSP_A0];
    psp_set_args(psp_read32(scene + SC_PROGRESS));
    if (psp_call_site(data_progress::LINK_MODE, F, 1)) return;
    const uint32_t mode = psp_v0() & 0xFF;
    // The linked drivers read the link mode again every frame, so a change
    // of mode switches the driver on the next frame.
    constexpr uint32_t kDrivers[3] = {ROOM_DRIVER, HOST_DRIVER, JOINED_DRIVER};
    if (mode < 3) {
        psp_set_args(scene);
        if (psp_call_site(kDrivers[mode], F, 2 + mode)) return;
    }
    psp_return_to(ra);
}

// The draw keeps the scene in s0 and the panel index in s1 in a 16-byte frame
// (s0 at +0, s1 at +4, ra at +8), which its loop entry and its common return
// path share.
namespace {

constexpr uint32_t DRAW = 0x22FE0, DRAW_LOOP = 0x2307C, DRAW_RETURN = 0x23098;
constexpr uint32_t DRAW_FRAME = 16;

void draw_body(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    switch (entry) {
    case DRAW: {
        psp_frame_enter(DRAW_FRAME, 2, 0, 8);
        const uint32_t scene = r[PSP_A0];
        r[PSP_S0] = scene;
        psp_set_args(scene + SC_UI);
        if (psp_call_site(ui_layers::DRAW, DRAW, 1)) return;
        const uint32_t menu = psp_read32(r[PSP_S0] + SC_MAP_MENU);
        if (menu != 0) {
            // The readiness step also loads and builds the menu once its
            // file has come, so it runs from the draw too.
            psp_set_args(menu);
            if (psp_call_site(multiplayer_view::MENU_BUILD_STEP, DRAW, 2)) return;
            if (psp_v0() != 0) {
                psp_set_args(psp_read32(r[PSP_S0] + SC_MAP_MENU));
                if (psp_call_site(partymap_objects::MENU_DRAW, DRAW, 3)) return;
            }
        }
        const uint32_t window = psp_read32(r[PSP_S0] + SC_MESSAGE_WINDOW);
        if (window != 0) {
            psp_set_args(window);
            if (psp_call_site(ui_layers::DRAW, DRAW, 4)) return;
        }
        psp_set_args(script::globals::SCRIPT_HOLDER, NAMED_SCRIPT);
        if (psp_call_site(script::SCRIPT_RUNNING, DRAW, 5)) return;
        if (psp_v0() != 0) {
            draw_body(DRAW_RETURN);
            return;
        }
        r[PSP_S1] = 0;
        [[fallthrough]];
    }
    case DRAW_LOOP:
        // The count is read before each step: a panel draw may change it.
        while ((int32_t)r[PSP_S1] < (int32_t)psp_read32(r[PSP_S0] + SC_ACTOR_COUNT)) {
            psp_set_args(actor(r[PSP_S0], r[PSP_S1]) + multiplayer_draw::player_actor::COMPANION);
            if (psp_call_site(multiplayer_draw::ATTACHMENT_DRAW, DRAW, 6)) return;
            r[PSP_S1] += 1;
            psp_preempt_check();
        }
        [[fallthrough]];
    case DRAW_RETURN:
        psp_frame_leave(DRAW_FRAME, 2, 0, 8);
        psp_return();
        return;
    default:
        return;
    }
}

} // namespace

void psp_func_00022FE0() { draw_body(DRAW); }
void psp_at_0002307C() { draw_body(DRAW_LOOP); }
void psp_at_00023098() { draw_body(DRAW_RETURN); }

void psp_func_000230B0() {
    constexpr uint32_t F = 0x230B0;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    const uint32_t scene = r[PSP_A0];
    const uint32_t carried = r[PSP_A1];
    if (carried != 0) {
        psp_write32(scene + SC_EXTRA_REQUEST, carried);
    } else if (psp_read32(shell::globals::PREVIOUS_ID) == 21) {
        psp_write32(scene + SC_EXTRA_REQUEST, 0);
    } else {
        // The request record is made in the scene's arena, when it has one.
        const uint32_t arena = psp_read16(scene + SC_ARENA);
        const bool entered = arena != NO_ARENA;
        if (entered) {
            psp_set_args(sys::globals::HEAP, arena);
            if (psp_call_site(sys::HEAP_ENTER_ARENA, F, 1)) return;
        }
        psp_set_args(files_manager::globals::FILE_MANAGER, EXTRA_FILE_NAME, EXTRA_FILE_ARENA);
        if (psp_call_site(files_manager::OPEN_PLAIN_IN_PLACE, F, 2)) return;
        psp_write32(scene + SC_EXTRA_REQUEST, psp_v0());
        // Leave only the arena this hook entered, so the stack stays balanced.
        if (entered) {
            psp_set_args(sys::globals::HEAP);
            if (psp_call_site(sys::HEAP_LEAVE_ARENA, F, 3)) return;
        }
    }
    r[PSP_V0] = psp_read32(scene + SC_EXTRA_REQUEST);
    psp_return_to(ra);
}

void psp_func_00023154() {
    constexpr uint32_t F = 0x23154;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    const uint32_t scene = r[PSP_A0];
    const uint32_t key = psp_read32(scene + SC_EXTRA_REQUEST);
    if (key != 0) {
        psp_set_args(files_manager::globals::FILE_MANAGER, key);
        if (psp_call_site(files_manager::CLOSE, F, 1)) return;
        psp_write32(scene + SC_EXTRA_REQUEST, 0);
    }
    psp_return_to(ra);
}
