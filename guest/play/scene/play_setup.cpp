// The play's set-up and teardown: the PlayContext and the thirteen play
// sub-objects in the play arena, the scene's play members, the global flags
// a play changes, and their release in the reverse order.
#include "guest/play/scene/scene.h"
#include "guest/audio/sound/exports.h"
#include "guest/crt/exports.h"
#include "guest/data/progress/exports.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/inline/exports.h"
#include "guest/play/aux/exports.h"
#include "guest/play/context/exports.h"
#include "guest/play/controller/exports.h"
#include "guest/play/draw/exports.h"
#include "guest/play/flow_a/exports.h"
#include "guest/play/judge/exports.h"
#include "guest/play/lanes/exports.h"
#include "guest/play/params/exports.h"
#include "guest/shell/exports.h"
#include "guest/system/exports.h"

#include <cstdlib>

namespace {

// One play sub-object: size, constructor (0 = none; 1 = built inline),
// init (0 = none), and its release (a deleting destructor, or 0 for a plain
// heap delete).
struct SubObject {
    uint32_t size, ctor, init, release;
};
// A marker in the constructor column, tested before the column is used as an address.
constexpr uint32_t kInline = 1;
// The row number is also the slot number in the pointer table, so the set-up, the init order and
// the teardown all depend on the order of the rows.
constexpr SubObject kSubObjects[play_context::globals::PLAY_SUBOBJECT_COUNT] = {
    {16, 0x00069C3C, 0x00069C74, 0x00069C44},
    {268, play_context::TIMELINE_CTOR, 0, play_context::TIMELINE_DELETE},
    {8, kInline, 0, 0},
    {216, 0, play_lanes::INIT, 0},
    {56, 0, play_judge::JUDGE_CONTEXT_INIT, 0},
    {320, 0x0006B5A4, SC_TIMING_INIT, 0x0006B5AC},
    {808, play_draw::RENDERER_CTOR, play_draw::RENDERER_INIT, play_draw::RENDERER_DELETE},
    {20, 0, play_aux::THEME_INIT, 0},
    {332, kInline, play_controller::OVERLAY_INIT, 0},
    {1540, 0, 0, 0},
    {28, 0, play_aux::NUMBER_CONTEXT_INIT, 0},
    {20, 0, play_aux::PICTURE_PAIR_INIT, 0},
    {4, play_aux::LINK_HANDLE_CTOR, play_aux::LINK_HANDLE_INIT, play_aux::LINK_HANDLE_DELETE},
};
// Slots 1, 2 and 9 are left out because their init column is 0, and the init loop calls the column
// without a test.
constexpr uint32_t kInitOrder[10] = {0, 3, 4, 5, 6, 7, 8, 10, 11, 12};

// The stores of the DisplayRecord76 constructor, for the third record that
// the set-up builds inline.
void record76(uint32_t p) {
    for (uint32_t o : {0x00u, 0x04u, 0x08u, 0x0Cu}) psp_write32(p + o, 0);
    for (uint32_t o : {0x10u, 0x14u, 0x1Cu, 0x20u, 0x24u, 0x30u, 0x34u, 0x38u, 0x3Cu, 0x40u, 0x44u})
        psp_write_f32(p + o, 0.0f);
    for (uint32_t o : {0x18u, 0x28u, 0x2Cu}) psp_write_f32(p + o, 1.0f);
    psp_write32(p + 0x48, 0xFFFFFFFFu);
}

// Every init and the controller's init write through the slot pointers and
// the PlayContext pointer without a test, so a play without all of them
// cannot run: the set-up reports the failed allocation and stops.
[[noreturn]] void allocation_failed(const char* what, uint32_t size) {
    psp_log("play/scene: no room in the play arena for %s (%u bytes); the play cannot start\n", what, size);
    std::abort();
}

} // namespace

// ---- play set-up: a0 scene ------------------------------------------------------------
//
// Frame (32 bytes): s0-s3 at +0..+12, ra at +16; s0 = scene.
void psp_func_00026AD8() {
    uint32_t* r = psp_cpu.gpr;
    psp_frame_enter(32, 4, 0, 16);
    const uint32_t s = r[PSP_A0];
    r[PSP_S0] = s;
    // One return address per call site, in body order.
    PspCallSites sites{0x00026AD8};
    psp_set_args(shell::globals::GAME_APP);
    if (psp_call_next(shell::CLEAR_POWER_EVENT, sites)) return;
    psp_set_args(data_progress::globals::PROGRESS_MODEL, 0x890);
    if (psp_call_next(data_progress::CLEAR_FLAG, sites)) return;
    // The state routines read the missing flag to decide whether to end the play, so what an
    // earlier load left there has to be cleared first.
    psp_write8(files_manager::globals::FILE_MANAGER_ALT_ERROR_FLAG, 0);
    psp_write8(files_manager::globals::FILE_MANAGER_MISSING_FLAG, 0);
    psp_set_args(audio_sound::globals::SOUND_SYSTEM, 0);
    if (psp_call_next(audio_sound::SONG_FADE_OUT_STOP, sites)) return;
    psp_set_args(data_progress::globals::NOTICE_PANEL);
    // The notice opened here is closed in state 3 when the play starts, or on the error paths of
    // states 0 to 2.
    if (psp_call_next(data_progress::OPEN_NOTICE, sites)) return;

    psp_set_args(sys::globals::HEAP, SC_PLAY_ARENA);
    if (psp_call_next(sys::HEAP_ENTER_ARENA, sites)) return;
    psp_set_args(sys::globals::HEAP, play_context::play_context::SIZE, 0);
    if (psp_call_next(sys::HEAP_ALLOC, sites)) return;
    psp_write32(play_context::globals::PLAY_CONTEXT_PTR, psp_v0());
    psp_set_args(sys::globals::HEAP);
    if (psp_call_next(sys::HEAP_LEAVE_ARENA, sites)) return;
    if (sc_context() == 0) allocation_failed("the PlayContext", play_context::play_context::SIZE);

    psp_set_args(sys::globals::HEAP, SC_PLAY_ARENA);
    if (psp_call_next(sys::HEAP_ENTER_ARENA, sites)) return;
    // Every slot is filled before the first init runs, so the inits find the whole pointer table
    // in place.
    for (uint32_t k = 0; k < play_context::globals::PLAY_SUBOBJECT_COUNT; ++k) {
        const SubObject& o = kSubObjects[k];
        psp_set_args(sys::globals::HEAP, o.size, 0);
        if (psp_call_next(sys::HEAP_ALLOC, sites)) return;
        const uint32_t p = psp_v0();
        if (p == 0) allocation_failed("a play sub-object", o.size);
        // Slot 2 is just four zeroed halfwords, its full 8 bytes.
        if (o.ctor == kInline && k == 2) {
            for (uint32_t i = 0; i < 4; ++i) psp_write16(p + 2 * i, 0);
        } else if (o.ctor == kInline) {
            // Slot 8 is the other inline case. It holds two records of 0x4C bytes from 0x44, which
            // end at 0xDC, and a third apart from them at 0xF8; hence one array call and one
            // separate build.
            r[PSP_A0] = p + 0x44;
            r[PSP_A1] = 2;
            r[PSP_A2] = 0x4C;
            r[PSP_A3] = inlined::LAYOUT_DRAW_PARAMS_CTOR;
            if (psp_call_next(crt::ARRAY_CONSTRUCT, sites)) return;
            record76(p + 0xF8);
        } else if (o.ctor != 0) {
            psp_set_args(p);
            if (psp_call_next(o.ctor, sites)) return;
        }
        // The pointer enters the table only after its constructor has returned.
        psp_write32(play_context::globals::PLAY_SUBOBJECT_TABLE + 4 * k, p);
    }
    for (uint32_t k : kInitOrder) {
        psp_set_args(sc_slot(k));
        if (psp_call_next(kSubObjects[k].init, sites)) return;
    }
    psp_set_args(sys::globals::HEAP);
    if (psp_call_next(sys::HEAP_LEAVE_ARENA, sites)) return;

    // The controller is part of the scene and not an allocation, so the teardown has no block to
    // free for it.
    psp_write32(play_context::globals::PLAY_CONTROLLER_PTR, s + GS_CONTROLLER);
    psp_set_args(gfx_bundles::globals::LAYER_TABLE);
    if (psp_call_next(gfx_bundles::LAYER_TABLE_SETUP, sites)) return;
    psp_set_args(s + GS_CONTROLLER);
    if (psp_call_next(play_controller::INIT, sites)) return;
    psp_set_args(s + GS_LINK);
    if (psp_call_next(play_flow_a::LINK_INIT, sites)) return;
    psp_set_args(s);
    // The record set-up stores settings in the controller and installs key layouts in slot 3, so
    // it must follow the controller's init and the sub-objects' inits.
    if (psp_call_fn_next(psp_func_000268A4, sites)) return;
    // The record pointer and the sub-state are both written by the call above; the exit menu is
    // prepared only for a play with a sub-state.
    if (psp_read8(psp_read32(s + GS_RECORD) + play_context::play_state_record::SUB_STATE) != 0) {
        psp_set_args(s + GS_SOUND_EVENTS);
        if (psp_call_next(play_params::EXIT_MENU_INIT, sites)) return;
    }
    // The teardown makes the same call with 1 as the last argument, which pairs with the 0 here.
    psp_set_args(sys::globals::PAD_FLAGS, 1, 0);
    if (psp_call_next(inlined::SET_FLAGS32, sites)) return;
    psp_set_args(s);
    if (psp_call_next(inlined::STEP5_RESET, sites)) return;
    psp_frame_leave(32, 4, 0, 16);
    psp_return();
}

// ---- play teardown ---------------------------------------------------------------------
//
// Frame (16 bytes): s0 at +0, s1 at +4, ra at +8.
void psp_func_00026F6C() {
    constexpr uint32_t fn = 0x00026F6C;
    uint32_t site = 0;
    psp_frame_enter(16, 2, 0, 8);
    psp_set_args(sys::globals::PAD_FLAGS, 1, 1);
    if (psp_call_ret(inlined::SET_FLAGS32, fn + 4 * ++site)) return;
    psp_set_args(gfx_bundles::globals::LAYER_TABLE);
    if (psp_call_ret(gfx_bundles::LAYER_TABLE_RELEASE_ALL, fn + 4 * ++site)) return;
    for (uint32_t k = play_context::globals::PLAY_SUBOBJECT_COUNT; k-- > 0;) {
        const uint32_t p = sc_slot(k);
        // The site is counted even for an empty slot, so each slot keeps its own return address:
        // slot 12 is site 3, 0x26F78, and slot 0 is site 15, 0x26FA8.
        ++site;
        if (p == 0) continue;
        const uint32_t release = kSubObjects[k].release;
        // The two kinds of release take different arguments: a destructor gets the object first,
        // while the heap delete gets the heap first and the object second.
        if (release != 0) psp_set_args(p, 3);
        else
            psp_set_args(sys::globals::HEAP, p);
        if (psp_call_ret(release != 0 ? release : sys::HEAP_DELETE, fn + 4 * site)) return;
        psp_write32(play_context::globals::PLAY_SUBOBJECT_TABLE + 4 * k, 0);
    }
    const uint32_t P = sc_context();
    if (P != 0) {
        psp_set_args(sys::globals::HEAP, P);
        if (psp_call_ret(sys::HEAP_DELETE, fn + 4 * ++site)) return;
        psp_write32(play_context::globals::PLAY_CONTEXT_PTR, 0);
    }
    psp_write8(files_manager::globals::FILE_MANAGER_ALT_ERROR_FLAG, 0);
    psp_write8(files_manager::globals::FILE_MANAGER_MISSING_FLAG, 0);
    psp_frame_leave(16, 2, 0, 8);
    psp_return();
}
