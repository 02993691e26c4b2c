// The song-play scene object: construction of the Scene base and the three
// play members, and the deleting destructor that takes them down in the
// reverse order.
//
// Constructor frame (16 bytes): s0 at +0, ra at +4. Destructor frame (16
// bytes): s0 +0, s1 +4, ra +8.
#include "guest/play/scene/scene.h"
#include "guest/inline/exports.h"
#include "guest/play/controller/exports.h"
#include "guest/play/flow_a/exports.h"
#include "guest/play/params/exports.h"
#include "guest/system/exports.h"

// Builds and tears down the song-play scene in place. The constructor lays down the base part
// first, then switches the vtable word and constructs three members embedded in the object; the
// destructor undoes this backwards. Both return at once, with the frame still open, when a nested
// call reports an unwind.
void psp_func_000263F0() {
    uint32_t* r = psp_cpu.gpr;
    psp_frame_enter(16, 1, 0, 4);
    const uint32_t obj = r[PSP_A0];
    r[PSP_S0] = obj;
    psp_write32(obj + shell::scene::VTABLE, shell::scene::BASE_CLASS);
    if (psp_call_fn_ret(psp_import_000E4838, 0x2641C, {obj + shell::scene::STEP_STATE, 0, 20, 0})) return;
    if (psp_call_fn_ret(psp_import_000E4838, 0x2642C, {obj + shell::scene::STEP_COUNTS, 0, 20, 0})) return;
    psp_set_args(obj, 0, 0);
    if (psp_call_ret(inlined::STEP5_SET, 0x2643C)) return;
    // The vtable word changes only after the base set-up, so STEP5_SET still runs with the base
    // table in place.
    psp_write32(obj + shell::scene::VTABLE, GS_VT_PLAY);
    psp_set_args(obj + GS_CONTROLLER);
    if (psp_call_ret(play_controller::CTOR, 0x26450)) return;
    psp_set_args(obj + GS_LINK);
    if (psp_call_ret(play_flow_a::LINK_CTOR, 0x26458)) return;
    psp_set_args(obj + GS_SOUND_EVENTS);
    if (psp_call_ret(play_params::EXIT_MENU_CTOR, 0x26460)) return;
    r[PSP_V0] = obj;
    psp_frame_leave(16, 1, 0, 4);
    psp_return();
}

void psp_func_00026474() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t obj = r[PSP_A0], flags = r[PSP_A1];
    // Deleting a null object is a no-op, decided before the frame opens.
    if (obj == 0) return psp_return();
    psp_frame_enter(16, 2, 0, 8);
    r[PSP_S0] = obj;
    r[PSP_S1] = flags;
    psp_write32(obj + shell::scene::VTABLE, GS_VT_PLAY);
    // The members lie inside the object, so they are passed 2, with bit 0 clear; in this routine
    // bit 0 is the request for a heap release.
    psp_set_args(obj + GS_SOUND_EVENTS, 2);
    if (psp_call_ret(play_params::EXIT_MENU_DELETE, 0x264A8)) return;
    psp_set_args(obj + GS_LINK, 2);
    if (psp_call_ret(play_flow_a::LINK_DELETE, 0x264B4)) return;
    psp_set_args(obj + GS_CONTROLLER, 2);
    if (psp_call_ret(play_controller::DELETE, 0x264C0)) return;
    psp_write32(obj + shell::scene::VTABLE, shell::scene::BASE_CLASS);
    // Flags 1 or 3 give the object back to the heap; 0 or 2 leave its memory in place.
    if (flags & 1) {
        psp_set_args(sys::globals::HEAP, obj);
        if (psp_call_ret(sys::HEAP_DELETE, 0x264E4)) return;
    }
    psp_frame_leave(16, 2, 0, 8);
    psp_return();
}
