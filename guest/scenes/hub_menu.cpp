// The menu hub scene: the layered scene that hosts the menu screens, with its
// four data files, the three-state update that waits for them and for the
// layered scene's start before it hands over to the flow controller, and the
// file requests it shares with the menu screens and the scene holder.
#include "guest/scenes/hub.h"
#include "guest/data/progress/exports.h"
#include "guest/files/manager/exports.h"
#include "guest/flow/exports.h"
#include "guest/inline/exports.h"
#include "guest/script/exports.h"
#include "guest/system/exports.h"

namespace {

// The FileManager's open of `variant` for a module file name; the key in v0.
bool open_file(uint32_t variant, uint32_t name, uint32_t arena, uint32_t f, uint32_t site) {
    // A true result is not success: it tells the caller to return at once, without leaving its own
    // frame. The key of the opened file is read from v0 afterwards.
    psp_set_args(files_manager::globals::FILE_MANAGER, name, arena);
    return psp_call_site(variant, f, site);
}

} // namespace

// ---- object --------------------------------------------------------------------------------------
// Frame (16 bytes): s0 +0, ra +4.
void psp_func_00020994() {
    uint32_t* r = psp_cpu.gpr;
    psp_frame_enter(16, 1, 0, 4);
    r[PSP_S0] = r[PSP_A0];
    if (psp_call_site(N_LAYERED_CTOR, 0x20994, 1, {r[PSP_S0], 0, 0, 0})) return;
    // The table is written after the base constructor has run, so nothing in that constructor can
    // replace it.
    psp_write32(r[PSP_S0] + shell::scene::VTABLE, MH_VT);
    if (psp_call_site(inlined::STORE_ZERO_WORD, 0x20994, 2, {r[PSP_S0] + MH_WORD_C118, 0, 0, 0})) return;
    r[PSP_V0] = r[PSP_S0];
    psp_frame_leave(16, 1, 0, 4);
    psp_return();
}

// Frame (16 bytes): s0 +0, s1 +4, ra +8.
void psp_func_000209D4() {
    uint32_t* r = psp_cpu.gpr;
    // A null object returns before the frame is pushed, so this path has no frame to leave.
    if (r[PSP_A0] == 0) return psp_return();
    psp_frame_enter(16, 2, 0, 8);
    r[PSP_S0] = r[PSP_A0];
    r[PSP_S1] = r[PSP_A1];
    // The object gets its own table back before the base destructor runs on it.
    psp_write32(r[PSP_S0] + shell::scene::VTABLE, MH_VT);
    if (psp_call_site(N_LAYERED_DTOR, 0x209D4, 1, {r[PSP_S0], 0, 0, 0})) return;
    // Bit 0 of a1 asks for the memory to be freed as well. With 0 the object is torn down but its
    // storage stays with the caller.
    if (r[PSP_S1] & 1) {
        if (psp_call_site(sys::HEAP_DELETE, 0x209D4, 2, {sys::globals::HEAP, r[PSP_S0], 0, 0})) return;
    }
    psp_frame_leave(16, 2, 0, 8);
    psp_return();
}

// Enter frame (16 bytes): s0 = scene +0, s1 = arena pushed +4, ra +8.
void psp_func_00020A34() {
    uint32_t* r = psp_cpu.gpr;
    constexpr uint32_t f = 0x20A34;
    psp_frame_enter(16, 2, 0, 8);
    r[PSP_S0] = r[PSP_A0];
    if (psp_call_site(data_progress::OPEN_NOTICE, f, 1, {data_progress::globals::NOTICE_PANEL, 0, 0, 0})) return;
    psp_set_args(sys::globals::PAD_FLAGS, 2, 0);
    if (psp_call_site(inlined::SET_FLAGS32, f, 2)) return;
    const uint32_t arena = psp_read16(r[PSP_S0] + MH_ARENA);
    // s1 remembers whether an arena was entered, so the leave below matches the enter even if the
    // scene's arena field changes while the files are opened.
    r[PSP_S1] = arena != MH_NO_ARENA ? 1 : 0;
    if (r[PSP_S1]) {
        if (psp_call_site(sys::HEAP_ENTER_ARENA, f, 3, {sys::globals::HEAP, arena, 0, 0})) return;
    }
    // Files A and B are opened with the scene's own arena number, file C with MH_DATA_ARENA. Each
    // key has to be stored before the next open, because every open returns its key in v0.
    if (open_file(files_manager::OPEN_ARCHIVE_IN_PLACE, MH_FILE_A, psp_read16(r[PSP_S0] + MH_ARENA), f, 4)) return;
    psp_write32(r[PSP_S0] + MH_KEY3, psp_v0());
    if (open_file(files_manager::OPEN_ARCHIVE_IN_PLACE, MH_FILE_B, psp_read16(r[PSP_S0] + MH_ARENA), f, 5)) return;
    psp_write32(r[PSP_S0] + MH_KEY0, psp_v0());
    if (open_file(files_manager::OPEN_ARCHIVE_IN_PLACE, MH_FILE_C, MH_DATA_ARENA, f, 6)) return;
    psp_write32(r[PSP_S0] + MH_KEY2, psp_v0());
    if (r[PSP_S1]) {
        if (psp_call_site(sys::HEAP_LEAVE_ARENA, f, 7, {sys::globals::HEAP, 0, 0, 0})) return;
    }
    // Takes the present value as the baseline, so the update reacts to changes made after this
    // point and not to a value left from before.
    psp_write32(r[PSP_S0] + MH_LAST189, psp_read32(data_progress::globals::SCRIPT_VAR_189));
    psp_frame_leave(16, 2, 0, 8);
    psp_return();
}

// Leave frame (16 bytes): s0 +0, ra +4.
void psp_func_00020B28() {
    uint32_t* r = psp_cpu.gpr;
    constexpr uint32_t f = 0x20B28;
    psp_frame_enter(16, 1, 0, 4);
    r[PSP_S0] = r[PSP_A0];
    // The layered part is released before the files are closed, so it is done with them by the
    // time their keys are given up.
    if (psp_call_site(N_LAYERED_RELEASE, f, 1, {r[PSP_S0], 0, 0, 0})) return;
    // The shared file is not in this list: it has its own close, psp_func_00020E64, because its
    // key may have been handed in from outside.
    static constexpr uint32_t k_keys[] = {MH_KEY3, MH_KEY0, MH_KEY2, MH_MENU};
    uint32_t site = 2;
    for (uint32_t off : k_keys) {
        const uint32_t key = psp_read32(r[PSP_S0] + off);
        if (key != 0 && psp_call_site(files_manager::CLOSE, f, site, {files_manager::globals::FILE_MANAGER, key, 0, 0}))
            return;
        // The site number advances for a zero key too, so a key keeps its number whatever the
        // others hold. With MH_KEY2 at 0, for instance, MH_MENU is still closed at site 5.
        ++site;
    }
    psp_frame_leave(16, 1, 0, 4);
    psp_return();
}

// Hand-over frame (16 bytes): ra +0.
void psp_func_00020BAC() {
    constexpr uint32_t f = 0x20BAC;
    psp_frame_enter(16, 0, 0, 0);
    // The flow controller goes first, then the fade in starts, and the notice opened on entry is
    // closed last. The update calls this once on its way out of state 1.
    if (psp_call_site(flow::CONTINUE_FROM_SCENE, f, 1, {flow::globals::FLOW_CONTROLLER, 0, 0, 0})) return;
    psp_set_args(sys::globals::FADER, 0, 0);
    if (psp_call_site(sys::FADE_IN, f, 2)) return;
    if (psp_call_site(data_progress::CLOSE_NOTICE, f, 3, {data_progress::globals::NOTICE_PANEL, 0, 0, 0})) return;
    psp_frame_leave(16, 0, 0, 0);
    psp_return();
}

// Update frame (16 bytes): s0 = scene +0, s1 = ready +4, ra +8.
void psp_func_00020BF0() {
    uint32_t* r = psp_cpu.gpr;
    constexpr uint32_t f = 0x20BF0;
    psp_frame_enter(16, 2, 0, 8);
    r[PSP_S0] = r[PSP_A0];
    // The three state tests are separate ifs that read the state again, not an else chain. A state
    // advanced in one block can therefore be handled by the next block in the same update.
    if (psp_read32(r[PSP_S0] + shell::scene::STATE) == 0) {
        // Readiness starts at 1 and a single unfinished file clears it. A zero key is skipped and
        // so counts as ready, which lets the scene start without a shared file. The loop does not
        // stop at the first unfinished file, so the remaining keys are still polled.
        r[PSP_S1] = 1;
        static constexpr uint32_t k_keys[] = {MH_SHARED, MH_KEY3, MH_KEY0, MH_KEY2};
        uint32_t site = 1;
        for (uint32_t off : k_keys) {
            const uint32_t key = psp_read32(r[PSP_S0] + off);
            if (key != 0) {
                if (psp_call_site(files_manager::STATUS_OR_READY, f, site,
                                  {files_manager::globals::FILE_MANAGER, key, 0, 0}))
                    return;
                if (psp_v0() == 0) r[PSP_S1] = 0;
            }
            ++site;
        }
        if (r[PSP_S1] != 0) {
            // The state is advanced before the layered scene is started, and both happen only once
            // all the requested files are ready.
            if (psp_call_site(inlined::STEP5_ADVANCE, f, 5, {r[PSP_S0], 0, 0, 0})) return;
            if (psp_call_site(N_LAYERED_START, f, 6, {r[PSP_S0], 0, 0, 0})) return;
        }
    }
    // MH_LAYER_STEP at 1 holds the scene in state 1. Any other value ends the wait, and the
    // hand-over runs in that same update.
    if (psp_read32(r[PSP_S0] + shell::scene::STATE) == 1 && psp_read32(r[PSP_S0] + MH_LAYER_STEP) != 1) {
        if (psp_call_site(inlined::STEP5_ADVANCE, f, 7, {r[PSP_S0], 0, 0, 0})) return;
        if (psp_call_fn_site(psp_func_00020BAC, f, 8)) return;
    }
    if (psp_read32(r[PSP_S0] + shell::scene::STATE) == 2) {
        if (psp_read32(sys::globals::PAD_PRESSED) & BTN_SELECT) {
            if (psp_call_site(flow::START_TOPIC_SCRIPT, f, 9, {flow::globals::FLOW_CONTROLLER, 0, 0, 0})) return;
        }
        if (psp_call_site(script::SCRIPT_RUNNING, f, 10, {script::globals::SCRIPT_HOLDER, MH_SCRIPT, 0, 0})) return;
        const uint32_t now = psp_read32(data_progress::globals::SCRIPT_VAR_189);
        // v0 still holds the answer of SCRIPT_RUNNING, since the reads in between make no guest
        // call. With a last value of 3 and a present value of 5, variable 188 is set to 1 and 5 is
        // remembered, so the next update does nothing. While the script is not running the old
        // value is kept, and the change is noticed once it runs.
        if (psp_v0() != 0 && now != psp_read32(r[PSP_S0] + MH_LAST189)) {
            psp_write32(data_progress::globals::SCRIPT_VAR_188, 1);
            psp_write32(r[PSP_S0] + MH_LAST189, now);
        }
    }
    // The layered update runs in every state, including while files are still loading.
    if (psp_call_site(N_LAYERED_UPDATE, f, 11, {r[PSP_S0], 0, 0, 0})) return;
    psp_frame_leave(16, 2, 0, 8);
    psp_return();
}

// Draw frame (16 bytes): ra +0.
void psp_func_00020D98() {
    psp_frame_enter(16, 0, 0, 0);
    if (psp_call_site(N_LAYERED_DRAW, 0x20D98, 1, {psp_cpu.gpr[PSP_A0], 0, 0, 0})) return;
    psp_frame_leave(16, 0, 0, 0);
    psp_return();
}

// ---- the file requests ----------------------------------------------------------------------------
// a1 = index 0..4; 0 takes the flow controller's selector.
void psp_func_00020DB4() {
    uint32_t* r = psp_cpu.gpr;
    // The keys lie as consecutive words from MH_KEY0, so index 2 reads the word at MH_KEY0 + 8.
    // Index 0 is replaced by the selector byte, and the first word is returned only if that byte
    // is 0 as well. The index is not range-checked here, so callers must keep to 0..4.
    uint32_t k = r[PSP_A1];
    if (k == 0) k = psp_read8(flow::globals::FLOW_LAYER);
    r[PSP_V0] = psp_read32(r[PSP_A0] + MH_KEY0 + 4 * k);
    psp_return();
}

// Opens a module file with the mode-0 variant in the scene's arena; the key
// in v0. Sites `site` .. `site + 2`.
static bool open_in_arena(uint32_t scene, uint32_t name, uint32_t f, uint32_t site) {
    const uint32_t arena = psp_read16(scene + MH_ARENA);
    // The scene's arena is entered around the open, while the open itself is given MH_DATA_ARENA.
    // Without an arena the enter and leave are skipped, but the open keeps site + 1.
    const bool push = arena != MH_NO_ARENA;
    if (push && psp_call_site(sys::HEAP_ENTER_ARENA, f, site, {sys::globals::HEAP, arena, 0, 0})) return true;
    if (open_file(files_manager::OPEN_PLAIN_IN_PLACE, name, MH_DATA_ARENA, f, site + 1)) return true;
    // The key is held in a local across the leave call, which may overwrite v0, and is put back
    // for the caller afterwards.
    const uint32_t key = psp_v0();
    if (push && psp_call_site(sys::HEAP_LEAVE_ARENA, f, site + 2, {sys::globals::HEAP, 0, 0, 0})) return true;
    psp_cpu.gpr[PSP_V0] = key;
    return false;
}

// Adopt frame (16 bytes): s0 = scene +0, ra +4.
void psp_func_00020DE0() {
    uint32_t* r = psp_cpu.gpr;
    psp_frame_enter(16, 1, 0, 4);
    r[PSP_S0] = r[PSP_A0];
    // A nonzero a1 is taken as an already open key and stored as it is. Zero makes the scene open
    // the shared file itself, using sites 1 to 3. Either way the stored key is returned in v0.
    if (r[PSP_A1] != 0) {
        psp_write32(r[PSP_S0] + MH_SHARED, r[PSP_A1]);
    } else {
        if (open_in_arena(r[PSP_S0], MH_FILE_SHARED, 0x20DE0, 1)) return;
        psp_write32(r[PSP_S0] + MH_SHARED, psp_v0());
    }
    r[PSP_V0] = psp_read32(r[PSP_S0] + MH_SHARED);
    psp_frame_leave(16, 1, 0, 4);
    psp_return();
}

// Closes the file behind the shared key, whether it was adopted or opened here. With no key it
// returns at once and makes no call.
void psp_func_00020E64() {
    const uint32_t key = psp_read32(psp_cpu.gpr[PSP_A0] + MH_SHARED);
    if (key == 0) return psp_return();
    psp_frame_enter(16, 0, 0, 0);
    if (psp_call_site(files_manager::CLOSE, 0x20E64, 1, {files_manager::globals::FILE_MANAGER, key, 0, 0})) return;
    psp_frame_leave(16, 0, 0, 0);
    psp_return();
}

// Menu-screen load frame (16 bytes): s0 = scene +0, s1 = flag +4, ra +8.
void psp_func_00020E90() {
    uint32_t* r = psp_cpu.gpr;
    constexpr uint32_t f = 0x20E90;
    // A nonzero menu key means the load has already been requested, so a repeated call changes
    // nothing.
    if (psp_read32(r[PSP_A0] + MH_MENU) != 0) return psp_return();
    psp_frame_enter(16, 2, 0, 8);
    r[PSP_S0] = r[PSP_A0];
    r[PSP_S1] = r[PSP_A1];
    // The file under MH_KEY2 is closed before the menu file is opened. Its key is then zeroed so
    // that the leave method does not close it a second time and the update does not ask for its
    // status.
    const uint32_t file = psp_read32(r[PSP_S0] + MH_KEY2);
    if (file != 0) {
        if (psp_call_site(files_manager::CLOSE, f, 1, {files_manager::globals::FILE_MANAGER, file, 0, 0})) return;
        psp_write32(r[PSP_S0] + MH_KEY2, 0);
    }
    if (psp_call_site(N_LAYERED_ITEMS, f, 2, {r[PSP_S0], 0, 0, 0})) return;
    if (psp_call_site(N_LAYERED_ROWS, f, 3, {r[PSP_S0], r[PSP_S1], 0, 0})) return;
    // Takes sites 4 to 6. The open only issues the request; callers poll psp_func_00020F54 to
    // learn when the file is ready.
    if (open_in_arena(r[PSP_S0], MH_FILE_MENU, f, 4)) return;
    psp_write32(r[PSP_S0] + MH_MENU, psp_v0());
    psp_frame_leave(16, 2, 0, 8);
    psp_return();
}

// Returns 1 while the menu file has been requested but is not ready, and 0 both when it is ready
// and when none was requested. A 0 alone therefore does not prove that the menu file is loaded.
void psp_func_00020F54() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t key = psp_read32(r[PSP_A0] + MH_MENU);
    if (key == 0) {
        r[PSP_V0] = 0;
        return psp_return();
    }
    psp_frame_enter(16, 0, 0, 0);
    if (psp_call_site(files_manager::STATUS_OR_READY, 0x20F54, 1, {files_manager::globals::FILE_MANAGER, key, 0, 0}))
        return;
    r[PSP_V0] = psp_v0() == 0 ? 1 : 0;
    psp_frame_leave(16, 0, 0, 0);
    psp_return();
}
