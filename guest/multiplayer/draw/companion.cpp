// The ActorCompanion each player actor embeds: construction, destruction,
// reset, the start of its loads, release, its draw and the show or hide of
// its first follower.
#include "guest/multiplayer/draw/draw.h"
#include "guest/files/manager/exports.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/gfx/display/exports.h"
#include "guest/inline/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/layers/exports.h"

namespace {

uint32_t* R = psp_cpu.gpr;

// Copied into each companion by the constructor, so an instance works from its own set.
constexpr int16_t k_pairs[12][2] = {{0, 1}, {1, 0}, {2, 1},  {0, 1},  {1, 0},  {2, 1},
                                    {10, 1}, {11, 0}, {12, 1}, {20, 1}, {21, 0}, {22, 1}};

} // namespace

void psp_func_000AFD24() {
    psp_frame_enter(16, 1, 0, 4);
    const uint32_t self = R[PSP_A0];
    R[PSP_S0] = self;
    // 0xFFFF stands for no arena, and the load then neither enters nor leaves one.
    psp_write16(self + MAC_ARENA, 0xFFFF);
    psp_write32(self + MAC_FLAGS, 0);
    psp_write32(self + MAC_MGR, 0);
    psp_set_args(self + MAC_STATE, 0, 0);
    if (psp_call_site(inlined::STEP2_SET, 0x000AFD24, 1)) return;
    R[PSP_A0] = R[PSP_S0] + MAC_BUNDLE;
    if (psp_call_site(gfx_bundles::CONSTRUCT, 0x000AFD24, 2)) return;
    const uint32_t s = R[PSP_S0];
    // A zero handle means that the follower has no element yet. The show and hide function tests
    // the first handle before it focuses anything.
    psp_write32(s + MAC_HANDLE_A, 0);
    psp_write32(s + MAC_HANDLE_B, 0);
    for (uint32_t i = 0; i < 12; ++i) {
        psp_write16(s + MAC_PAIRS + 4 * i, (uint16_t)k_pairs[i][0]);
        psp_write16(s + MAC_PAIRS + 4 * i + 2, (uint16_t)k_pairs[i][1]);
    }
    psp_write16(s + MAC_LAYER, 0);
    psp_write16(s + MAC_BASE, 0);
    // Six floats from MAC_POS_A onward, so the loop also clears the three that follow the first
    // position.
    for (uint32_t i = 0; i < 6; ++i) psp_write_f32(s + MAC_POS_A + 4 * i, 0.0f);
    psp_write16(s + MAC_INDEX_A, 0);
    psp_write16(s + MAC_OFFSET_B, 0);
    psp_write16(s + MAC_INDEX_B, 0);
    // Zero means no open data file, so the release has nothing to close.
    psp_write32(s + MAC_REQUEST, 0);
    // A starting value. The actor's load replaces it with its record kind once it has started the
    // companion's load.
    psp_write8(s + MAC_DB_KEY, 1);
    psp_write32(s + MAC_FOLLOWING, 0);
    psp_write32(s + MAC_PINNED, 0);
    psp_write8(s + MAC_EFFECT, 0);
    // The constructor answers its own address, which is why the actor's constructor goes back to
    // S0 for the actor afterwards.
    R[PSP_V0] = s;
    psp_frame_leave(16, 1, 0, 4);
    psp_return();
}

// Bit 0 of the second argument decides whether the companion's memory is freed as well. An actor
// passes 2 because its companion is embedded. The graphics bundle inside is destroyed in both
// cases.
void psp_func_000AFE70() {
    const uint32_t self = R[PSP_A0];
    if (self == 0) { psp_return(); return; }
    psp_frame_enter(16, 2, 0, 8);
    R[PSP_S0] = self;
    R[PSP_S1] = R[PSP_A1];
    psp_set_args(self + MAC_BUNDLE, 2);
    if (psp_call_site(gfx_bundles::DESTROY, 0x000AFE70, 1)) return;
    if (R[PSP_S1] & 1) {
        psp_set_args(sys::globals::HEAP, R[PSP_S0]);
        if (psp_call_site(sys::HEAP_DELETE, 0x000AFE70, 2)) return;
    }
    psp_frame_leave(16, 2, 0, 8);
    psp_return();
}

// Stores the layer manager and sets the state back to 0. It has to run before the load, which
// takes the manager from here.
void psp_func_000AFEC4() {
    psp_frame_enter(16, 0, 0, 0);
    const uint32_t self = R[PSP_A0];
    psp_write32(self + MAC_MGR, R[PSP_A1]);
    psp_set_args(self + MAC_STATE, 0, 0);
    if (psp_call_site(inlined::STEP2_SET, 0x000AFEC4, 1)) return;
    psp_frame_leave(16, 0, 0, 0);
    psp_return();
}

// (this, layer slot, first element id): starts the UI bundle, the data file
// and the graphics package; state 0 to 1.
void psp_func_000AFEEC() {
    constexpr uint32_t fn = 0x000AFEEC;
    psp_frame_enter(16, 2, 0, 8);
    const uint32_t self = R[PSP_A0];
    R[PSP_S0] = self;
    psp_write16(self + MAC_LAYER, R[PSP_A1]);
    psp_write16(self + MAC_BASE, R[PSP_A2]);
    // Entering here and leaving after the last load must stay paired; both test the same field,
    // which nothing in between changes.
    if (psp_read16(self + MAC_ARENA) != 0xFFFF) {
        psp_set_args(sys::globals::HEAP, psp_read16(self + MAC_ARENA));
        if (psp_call_site(sys::HEAP_ENTER_ARENA, fn, 1)) return;
    }
    // Asks for the source of the UI bundle and the data file. It waits in S1 because each load
    // below overwrites V0.
    mpd_scene_source(1, fn + 8);
    if (psp_cpu.unwind) return;
    R[PSP_S1] = R[PSP_V0];
    uint32_t s = R[PSP_S0];
    const uint32_t mgr = psp_read32(s + MAC_MGR), layer = psp_s16(psp_read16(s + MAC_LAYER));
    // With a source, both files are loaded as members of it. Without one they are opened as plain
    // files, and the argument lists move up by one place.
    if (R[PSP_S1] != 0) {
        psp_set_args(mgr, R[PSP_S1], layer, MPD_NAME_UI);
        R[PSP_T0] = 0;
        R[PSP_T1] = 0;
        if (psp_call_site(ui_layers::LOAD_BUNDLE_FROM, fn, 3)) return;
        psp_set_args(files_manager::globals::FILE_MANAGER, MPD_NAME_DATA, R[PSP_S1], 0xFFFF);
        if (psp_call_site(files_manager::OPEN_PLAIN_MEMBER, fn, 4)) return;
    } else {
        psp_set_args(mgr, layer, MPD_NAME_UI, 0);
        R[PSP_T0] = 0;
        if (psp_call_site(ui_layers::LOAD_BUNDLE, fn, 5)) return;
        psp_set_args(files_manager::globals::FILE_MANAGER, MPD_NAME_DATA, 0xFFFF);
        if (psp_call_site(files_manager::OPEN_PLAIN, fn, 6)) return;
    }
    // Both branches end with the file open, so V0 holds its handle here. It must be stored before
    // the next call, and the release closes it later.
    psp_write32(R[PSP_S0] + MAC_REQUEST, R[PSP_V0]);
    // The graphics package asks for a source separately, with 0 instead of 1, so it may load from
    // a member even if the first two files were plain, or the reverse.
    mpd_scene_source(0, fn + 28);
    if (psp_cpu.unwind) return;
    s = R[PSP_S0];
    if (R[PSP_V0] != 0) {
        psp_set_args(s + MAC_BUNDLE, R[PSP_V0], MPD_NAME_PACKAGE, 0);
        R[PSP_T0] = 0xFFFF;
        R[PSP_T1] = 0xFFFF;
        if (psp_call_site(gfx_bundles::LOAD_MEMBER, fn, 8)) return;
    } else {
        psp_set_args(s + MAC_BUNDLE, MPD_NAME_PACKAGE, 0, 0xFFFF);
        R[PSP_T0] = 0xFFFF;
        if (psp_call_site(gfx_bundles::LOAD, fn, 9)) return;
    }
    if (psp_read16(R[PSP_S0] + MAC_ARENA) != 0xFFFF) {
        R[PSP_A0] = sys::globals::HEAP;
        if (psp_call_site(sys::HEAP_LEAVE_ARENA, fn, 10)) return;
    }
    // Moves the state on only after all three loads have been started. Drawing waits for state 2,
    // so nothing shows at this point.
    psp_set_args(R[PSP_S0] + MAC_STATE, 0);
    if (psp_call_site(inlined::STEP2_ADVANCE, fn, 11)) return;
    psp_frame_leave(16, 2, 0, 8);
    psp_return();
}

// Gives back what the load started: the data file if one was opened, then the graphics bundle.
void psp_func_000B00E0() {
    psp_frame_enter(16, 1, 0, 4);
    const uint32_t self = R[PSP_A0];
    R[PSP_S0] = self;
    const uint32_t key = psp_read32(self + MAC_REQUEST);
    if (key != 0) {
        psp_set_args(files_manager::globals::FILE_MANAGER, key);
        if (psp_call_site(files_manager::CLOSE, 0x000B00E0, 1)) return;
    }
    R[PSP_A0] = R[PSP_S0] + MAC_BUNDLE;
    // The display list is cleared while the bundle is still loaded; releasing the bundle comes
    // last.
    if (psp_call_site(gfx_display::CLEAR_LIST, 0x000B00E0, 2)) return;
    R[PSP_A0] = R[PSP_S0] + MAC_BUNDLE;
    if (psp_call_site(gfx_bundles::RELEASE, 0x000B00E0, 3)) return;
    psp_frame_leave(16, 1, 0, 4);
    psp_return();
}

void psp_func_000B012C() {
    psp_frame_enter(16, 0, 0, 0);
    const uint32_t self = R[PSP_A0];
    // Only state 2 draws. The show and hide function below also accepts later states.
    if (psp_read32(self + MAC_STATE) == 2) {
        R[PSP_A0] = self + MAC_BUNDLE;
        psp_call_addr_at(gfx_bundles::DRAW, 0x000B014C);
        if (psp_cpu.unwind) return;
    }
    psp_frame_leave(16, 0, 0, 0);
    psp_return();
}

// (this, on): follower A shown (at rest facing -x) or hidden.
void psp_func_000B0158() {
    // Below state 2 the call does nothing. After that, flag 4 remembers whether the follower is
    // visible, so asking for the state it already has changes nothing.
    psp_frame_enter(16, 2, 0, 8);
    const uint32_t self = R[PSP_A0];
    R[PSP_S0] = self;
    R[PSP_S1] = R[PSP_A1];
    // Shared exit, so that each early return closes the frame in the same way.
    auto done = [] { psp_frame_leave(16, 2, 0, 8); psp_return(); };
    if ((int32_t)psp_read32(self + MAC_STATE) < 2) { done(); return; }
    if (psp_read32(self + MAC_HANDLE_A) == 0) {
        // Follower A's element was never created: nothing to focus.
        mpd_guard("follower A has no element");
        done();
        return;
    }
    // Focus comes first because SET_CURRENT_SHOWN acts on the focused element and takes no handle.
    psp_set_args(psp_read32(self + MAC_MGR), psp_read32(self + MAC_HANDLE_A));
    psp_call_addr_at(ui_layers::FOCUS, 0x000B0188);
    if (psp_cpu.unwind) return;
    const uint32_t s = R[PSP_S0];
    const bool shown = psp_read32(s + MAC_FLAGS) & 4;
    if (R[PSP_S1] != 0) {
        // An early return keeps the running animation from starting over when the follower is
        // already visible.
        if (shown) { done(); return; }
        // Index 0 makes the element the companion's base itself: with an actor base of 100, that
        // is 138.
        psp_write16(s + MAC_INDEX_A, 0);
        psp_set_args(psp_read32(s + MAC_MGR), psp_s16(psp_read16(s + MAC_BASE) + psp_read16(s + MAC_INDEX_A)), 0);
        psp_call_addr_at(ui_layers::RESTART_ELEMENT, 0x000B01C4);
        if (psp_cpu.unwind) return;
        // The call takes the flag word, a mask and on or off. Here bit 1 is cleared, and the call
        // after it sets bit 4.
        psp_set_args(R[PSP_S0] + MAC_FLAGS, 1, 0);
        psp_call_addr_at(inlined::SET_FLAGS32, 0x000B01D8);
        if (psp_cpu.unwind) return;
        psp_set_args(R[PSP_S0] + MAC_FLAGS, 4, 1);
        psp_call_addr_at(inlined::SET_FLAGS32, 0x000B01E8);
        if (psp_cpu.unwind) return;
        // Made visible last, after its pose has been restarted.
        psp_set_args(psp_read32(R[PSP_S0] + MAC_MGR), 1);
        psp_call_addr_at(ui_layers::SET_CURRENT_SHOWN, 0x000B01F4);
        if (psp_cpu.unwind) return;
    } else {
        if (!shown) { done(); return; }
        // Hidden first, then flag 4 is cleared, so that the next request to show passes the test
        // above.
        psp_set_args(psp_read32(s + MAC_MGR), 0);
        psp_call_addr_at(ui_layers::SET_CURRENT_SHOWN, 0x000B0210);
        if (psp_cpu.unwind) return;
        psp_set_args(R[PSP_S0] + MAC_FLAGS, 4, 0);
        psp_call_addr_at(inlined::SET_FLAGS32, 0x000B0220);
        if (psp_cpu.unwind) return;
    }
    done();
}
