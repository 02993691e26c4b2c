// The room mode driver: one frame of the field without a link. Its entry
// stops the song on START once the room is up, then its four set-up states
// bring the room up (files and the pending save, the sound banks and the
// room script, the characters from the script's placements with the map
// menu, and the wait for every load) before the per-frame tail takes over.
// The body is one guest function whose pieces live here and in
// room_tail.cpp; every piece runs in the driver's frame (see room.h).
#include "guest/multiplayer/scene/room.h"
#include "guest/register.h"
#include "guest/audio/sound/exports.h"
#include "guest/data/progress/exports.h"
#include "guest/data/savedata/exports.h"
#include "guest/files/manager/exports.h"
#include "guest/inline/exports.h"
#include "guest/multiplayer/draw/exports.h"
#include "guest/multiplayer/view/exports.h"
#include "guest/partymap/objects/exports.h"
#include "guest/script/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/layers/exports.h"

using namespace room;

namespace {

// Runs one unlinked frame as a chain of pieces, each returning the label of the next until
// DRV_STOP ends the loop. The entry piece switches on the scene's state word, and a set-up state
// either waits with the state unchanged or advances it for the next frame. Values that must
// outlast a piece sit in guest registers and the guest stack frame: s0 holds the scene, s1 the
// loop index, s2 the readiness result, s3 and s4 the next slot and depth. A call site that returns
// true ends the run at once. These counters record skipped menu steps.
uint32_t g_menu_skips[MENU_SKIPS];

constexpr uint32_t F = DRV_START;

inline uint32_t sp() { return psp_cpu.gpr[PSP_SP]; }
inline uint32_t scene() { return psp_cpu.gpr[PSP_S0]; }

// Returns only whether the caller must stop; the answer of a flag test is left in v0 and has to be
// read before the next call.
inline bool progress_flag(uint32_t target, uint32_t flag, uint32_t site) {
    psp_set_args(data_progress::globals::PROGRESS_MODEL, flag);
    return psp_call_site(target, F, site);
}

// Each use comes after the entry's state switch, so a new state is first acted on in the next
// frame.
inline bool advance_state(uint32_t site) {
    psp_set_args(scene(), 0);
    return psp_call_site(inlined::STEP5_ADVANCE, F, site);
}

// Builds one actor in the temporary at `temp` from placement `pl` and
// appends its copy to the scene's array.
bool build_actor(uint32_t temp, uint32_t pl, uint32_t index, uint32_t variant, uint32_t slot, uint32_t depth,
                 uint32_t kind, uint32_t site) {
    uint32_t* r = psp_cpu.gpr;
    psp_set_args(temp);
    // The five calls use sites `site` to `site + 4`: 21 to 25 for the local character and 27 to 31
    // for the others, with 26 taken by the index lookup. A sixth call here would collide with a
    // number already in use.
    if (psp_call_site(multiplayer_draw::ACTOR_CONSTRUCT, F, site)) return true;
    psp_set_args(temp, scene() + SC_UI, scene() + SC_BOARD);
    if (psp_call_site(multiplayer_draw::ACTOR_RESET, F, site + 1)) return true;
    psp_set_args(temp, index, variant, psp_read8(pl + PL_CODE));
    // Arguments five to eight go in t0 to t3, after the four that psp_set_args puts in a0 to a3.
    r[PSP_T0] = psp_read8(pl + PL_OPTION);
    r[PSP_T1] = slot;
    r[PSP_T2] = depth;
    r[PSP_T3] = kind;
    if (psp_call_site(multiplayer_draw::ACTOR_LOAD, F, site + 2)) return true;
    psp_write_f32(temp + multiplayer_draw::player_actor::POS_X, (float)psp_read16(pl + PL_X));
    psp_write_f32(temp + multiplayer_draw::player_actor::POS_Y, (float)psp_read16(pl + PL_Y));
    const uint32_t third = psp_s16(psp_read16(pl + PL_THIRD));
    psp_write16(temp + multiplayer_draw::player_actor::MODE, third);
    psp_write16(temp + multiplayer_draw::player_actor::HOME, third);
    psp_set_args(scene() + SC_ACTORS, temp);
    if (psp_call_site(inlined::PLAYER_ACTORS_PUSH, F, site + 3)) return true;
    // The temporary lies in the driver's stack frame, so it is destroyed with flag 2, which leaves
    // bit 0 clear; bit 0 is what makes the scene's own destructor free its heap block.
    psp_set_args(temp, 2);
    return psp_call_site(multiplayer_draw::ACTOR_DELETE, F, site + 4);
}

uint32_t entry_piece() {
    uint32_t* r = psp_cpu.gpr;
    psp_frame_enter(DRV_FRAME, DRV_SAVED_COUNT, DRV_SAVED, DRV_RA);
    // The frame is entered first because it saves the caller's s0, which this line replaces with
    // the scene.
    r[PSP_S0] = r[PSP_A0];
    if (psp_read32(scene() + shell::scene::STATE) == 4) {
        // The pressed buttons are copied into the frame before the script query, so the START test
        // below uses the value from before that call.
        psp_set_args(sp() + DRV_PRESSED_FIRST, psp_read32(sys::globals::PAD_PRESSED));
        if (psp_call_site(inlined::STORE_WORD, F, 1)) return DRV_STOP;
        psp_set_args(script::globals::SCRIPT_HOLDER);
        if (psp_call_site(script::ANY_SCRIPT_RUNNING, F, 2)) return DRV_STOP;
        if (psp_v0() == 0 && (psp_read32(sp() + DRV_PRESSED_FIRST) & PAD_START) != 0) {
            psp_set_args(audio_sound::globals::BGM, 10);
            if (psp_call_site(audio_sound::BGM_STOP, F, 3)) return DRV_STOP;
            // A frame that stops the song ends here, with neither the state switch nor the tail.
            return DRV_RETURN;
        }
    }
    switch (psp_read32(scene() + shell::scene::STATE)) {
        case 0: {
            // One wait does not cut the others short: the save request and both files are polled
            // in every frame of this state, and any zero answer holds the state.
            bool ready = true;
            if (psp_read8(shell::globals::SAVE_REQUEST) != 0) {
                psp_set_args(shell::globals::GAME_APP, 1);
                if (psp_call_site(data_savedata::DRIVE_REQUEST, F, 4)) return DRV_STOP;
                if (psp_v0() == 0) ready = false;
            }
            for (uint32_t member : {SC_ROOM_REQUEST, SC_EXTRA_REQUEST}) {
                const uint32_t key = psp_read32(scene() + member);
                // A key of 0 means that no file was requested, which counts as ready.
                if (key == 0) continue;
                psp_set_args(files_manager::globals::FILE_MANAGER, key);
                if (psp_call_site(files_manager::STATUS_OR_READY, F, member == SC_ROOM_REQUEST ? 5 : 6))
                    return DRV_STOP;
                if (psp_v0() == 0) ready = false;
            }
            if (ready) {
                psp_set_args(audio_sound::globals::BGM, 7, 0);
                if (psp_call_site(audio_sound::BGM_CHANGE_SONG, F, 7)) return DRV_STOP;
                psp_set_args(audio_sound::globals::BGM, 2);
                if (psp_call_site(audio_sound::BGM_REQUEST_BANK, F, 8)) return DRV_STOP;
                if (advance_state(9)) return DRV_STOP;
            }
            return DRV_TAIL;
        }
        case 1:
            psp_set_args(audio_sound::globals::VOICE_PLAYER);
            if (psp_call_site(audio_sound::UPDATE_BANKS, F, 10)) return DRV_STOP;
            // A nonzero answer means the banks are still busy, so the state stays at 1 and the
            // room script is not started yet.
            if (psp_v0() != 0) return DRV_TAIL;
            if (advance_state(11)) return DRV_STOP;
            psp_set_args(scene());
            if (psp_call_fn_site(psp_func_00021EC0, F, 12)) return DRV_STOP;
            return DRV_TAIL;
        case 2: {
            if (progress_flag(data_progress::TEST_FLAG, FLAG_PLACED, 13)) return DRV_STOP;
            // Enter clears FLAG_PLACED, so a flag left from an earlier visit cannot pass this
            // test. Until it is set, the frame ends without the tail.
            if (psp_v0() == 0) return DRV_RETURN;
            const uint32_t ui = scene() + SC_UI, board = scene() + SC_BOARD;
            psp_set_args(ui, 80, 800);
            if (psp_call_site(ui_layers::ALLOC_TABLES, F, 14)) return DRV_STOP;
            // The flow key stays 1 while the room is being built; the start loop piece puts it
            // back to 0 once everything is ready.
            psp_set_args(scene() + SC_UI, 1);
            if (psp_call_site(ui_layers::SET_FLOW_KEY, F, 15)) return DRV_STOP;
            psp_set_args(board, scene() + SC_UI);
            if (psp_call_site(multiplayer_view::BOARD_REBUILD, F, 16)) return DRV_STOP;
            psp_set_args(scene() + SC_BOARD, 0, 0);
            if (psp_call_site(multiplayer_view::BOARD_RESOURCE_SETUP, F, 17)) return DRV_STOP;
            // The builders below append, so the array must be emptied first. One actor at most per
            // placement then keeps the count within the PLACEMENTS slots that the constructor
            // made.
            psp_set_args(scene() + SC_ACTORS);
            if (psp_call_site(inlined::PLAYER_ACTORS_CLEAR, F, 18)) return DRV_STOP;
            const int32_t choice = (int32_t)psp_read32(data_progress::globals::SCRIPT_VAR_63);
            // Only 0 to 3 choose by their low bit: 0 and 2 give variant 0, 1 and 3 give variant 1.
            // Anything else, such as -1 or 7, falls back to variant 0.
            if (choice < 0 || choice > 3) {
                psp_write8(sp() + DRV_VARIANT, 0);
                return DRV_BUILD_LOCAL;
            }
            return (choice & 1) ? DRV_VARIANT_1 : DRV_VARIANT_0;
        }
        case 3: {
            // Readiness starts at 1 and each check can only clear it. No check returns early,
            // because the menu step does loading work of its own and must run in every waiting
            // frame.
            r[PSP_S2] = 1;
            psp_set_args(scene() + SC_UI);
            if (psp_call_site(ui_layers::LOADING, F, 19)) return DRV_STOP;
            if (psp_v0() != 0) r[PSP_S2] = 0;
            if ((int32_t)psp_read32(scene() + SC_BOARD + multiplayer_view::record_board::STEP) < 6) r[PSP_S2] = 0;
            const uint32_t menu = psp_read32(scene() + SC_MAP_MENU);
            if (menu == 0) {
                menu_skip(SKIP_MENU_READY);
            } else {
                psp_set_args(menu);
                if (psp_call_site(multiplayer_view::MENU_BUILD_STEP, F, 20)) return DRV_STOP;
                if (psp_v0() == 0) r[PSP_S2] = 0;
            }
            r[PSP_S1] = 0;
            return DRV_READY_LOOP;
        }
        default:
            return DRV_TAIL;
    }
}

// Placement 0 is built even when its code is 0, and its index never goes through the lookup:
// CODE_SECOND gives 1 and every other code gives 0.
uint32_t build_local_piece() {
    const uint32_t pl = placement(scene(), 0);
    const uint32_t index = psp_read8(pl + PL_CODE) == CODE_SECOND ? 1 : 0;
    if (build_actor(sp() + DRV_ACTOR_A, pl, index, psp_read8(sp() + DRV_VARIANT), SLOT_LOCAL, 0, KIND_LOCAL, 21))
        return DRV_STOP;
    return DRV_BUILD_OTHERS;
}

uint32_t build_others_piece() {
    uint32_t* r = psp_cpu.gpr;
    r[PSP_S1] = 1;
    r[PSP_S3] = SLOT_FIRST;
    r[PSP_S4] = DEPTH_FIRST;
    // Slot and depth move on only for a placement in use. With 1 and 3 filled and 2 empty, the two
    // actors get SLOT_FIRST and SLOT_FIRST + 2, and depths DEPTH_FIRST and DEPTH_FIRST + 50.
    while (r[PSP_S1] < PLACEMENTS) {
        const uint32_t pl = placement(scene(), r[PSP_S1]);
        const uint32_t code = psp_read8(pl + PL_CODE);
        if (code != 0) {
            uint32_t index;
            if (code == CODE_FIRST) {
                index = 0;
            } else if (code == CODE_SECOND) {
                index = 1;
            } else {
                psp_set_args(scene(), code);
                if (psp_call_fn_site(psp_func_00022108, F, 26)) return DRV_STOP;
                index = psp_v0();
            }
            if (build_actor(sp() + DRV_ACTOR_B, placement(scene(), r[PSP_S1]), index, 0, r[PSP_S3],
                            psp_s16(r[PSP_S4]), KIND_OTHER, 27))
                return DRV_STOP;
            r[PSP_S3] += 2;
            r[PSP_S4] = psp_s16(r[PSP_S4] + 50);
        }
        r[PSP_S1] += 1;
        psp_preempt_check();
    }
    psp_set_args(sys::globals::HEAP, partymap_objects::map_menu::SIZE, 0);
    if (psp_call_site(sys::HEAP_ALLOC, F, 32)) return DRV_STOP;
    // A failed allocation skips the constructor and is stored as 0, the value that the readiness
    // check, the draw and leave all read as "no menu".
    uint32_t menu = psp_v0();
    if (menu != 0) {
        psp_set_args(menu);
        if (psp_call_site(partymap_objects::MENU_CONSTRUCT, F, 33)) return DRV_STOP;
        menu = psp_v0();
    }
    psp_write32(scene() + SC_MAP_MENU, menu);
    // Without a menu there is nothing to set up; the readiness step and the
    // tail pass over it too.
    if (menu == 0) {
        menu_skip(SKIP_MENU_SETUP);
    } else {
        // State 0 has already waited for this request if it is nonzero, so the menu gets a file
        // that is ready, or 0.
        psp_set_args(menu, 0, psp_read32(scene() + SC_EXTRA_REQUEST));
        if (psp_call_site(partymap_objects::MENU_SETUP, F, 34)) return DRV_STOP;
    }
    if (advance_state(35)) return DRV_STOP;
    return DRV_RETURN;
}

uint32_t ready_loop_piece() {
    uint32_t* r = psp_cpu.gpr;
    // The index is not reset here but by the piece before, so that entering at this label goes on
    // from the current actor. A first word of 0 or less marks an actor as not ready.
    while ((int32_t)r[PSP_S1] < (int32_t)psp_read32(scene() + SC_ACTOR_COUNT)) {
        if ((int32_t)psp_read32(actor(scene(), r[PSP_S1])) <= 0) r[PSP_S2] = 0;
        r[PSP_S1] += 1;
        psp_preempt_check();
    }
    psp_set_args(audio_sound::globals::VOICE_PLAYER);
    if (psp_call_site(audio_sound::UPDATE_BANKS, F, 36)) return DRV_STOP;
    if (psp_v0() != 0) r[PSP_S2] = 0;
    if (r[PSP_S2] == 0) return DRV_TAIL;
    // The next loop walks the same actors again and expects its index to be 0 on arrival.
    r[PSP_S1] = 0;
    return DRV_START_LOOP;
}

// Runs once per bring-up, since it ends by leaving state 3. The actors are started and the board
// elements positioned before the fade-in, so the picture does not appear half arranged.
uint32_t start_loop_piece() {
    uint32_t* r = psp_cpu.gpr;
    while ((int32_t)r[PSP_S1] < (int32_t)psp_read32(scene() + SC_ACTOR_COUNT)) {
        psp_set_args(actor(scene(), r[PSP_S1]), 0, 2);
        if (psp_call_site(inlined::STEP2_SET, F, 37)) return DRV_STOP;
        r[PSP_S1] += 1;
        psp_preempt_check();
    }
    if (progress_flag(data_progress::SET_FLAG, FLAG_FIELD_OPEN, 38)) return DRV_STOP;
    psp_write32(data_progress::globals::SCRIPT_VAR_58, 0xFFFFFFFFu);
    psp_set_args(scene() + SC_BOARD, scene() + SC_VIEW);
    if (psp_call_site(multiplayer_view::BOARD_POSITION_ELEMENTS, F, 39)) return DRV_STOP;
    psp_set_args(scene() + SC_UI, 0);
    if (psp_call_site(ui_layers::SET_FLOW_KEY, F, 40)) return DRV_STOP;
    psp_set_args(sys::globals::FADER, 0, 0);
    if (psp_call_site(sys::FADE_IN, F, 41)) return DRV_STOP;
    // Closes the notice that enter opened when the scene switch began.
    psp_set_args(data_progress::globals::NOTICE_PANEL);
    if (psp_call_site(data_progress::CLOSE_NOTICE, F, 42)) return DRV_STOP;
    if (advance_state(43)) return DRV_STOP;
    return DRV_TAIL;
}

} // namespace

namespace room {

void menu_skip(MenuSkip what) {
    static const char* const kWhat[MENU_SKIPS] = {"map menu set-up", "map menu readiness step"};
    // Only the first skip of each kind is logged, though all are counted; the readiness step
    // repeats every frame while the room loads and would otherwise flood the log.
    if (g_menu_skips[what]++ == 0) psp_log("mpscene: no map menu; %s skipped\n", kWhat[what]);
}
uint32_t menu_skips(MenuSkip what) { return g_menu_skips[what]; }

uint32_t driver_setup_piece(uint32_t at) {
    switch (at) {
    case DRV_START: return entry_piece();
    case DRV_VARIANT_0:
    case DRV_VARIANT_1:
        // The choice is kept as a byte in the guest frame because the local build is a separate
        // entry and cannot receive it from a host variable.
        psp_write8(sp() + DRV_VARIANT, at == DRV_VARIANT_1 ? 1 : 0);
        return DRV_BUILD_LOCAL;
    case DRV_BUILD_LOCAL: return build_local_piece();
    case DRV_BUILD_OTHERS: return build_others_piece();
    case DRV_READY_LOOP: return ready_loop_piece();
    case DRV_START_LOOP: return start_loop_piece();
    default:
        // Only the body's own entries come here.
        psp_unresumable_entry(at);
    }
}

} // namespace room

namespace {
const GuestHostState k_menu_skips([] {
    // Clearing the counts also lets the next skip of each kind be logged again.
    for (uint32_t& n : g_menu_skips) n = 0;
});
}

void psp_body_000223C4(uint32_t entry) {
    // Labels are compared as numbers: every value from DRV_TAIL up belongs to the tail, so a new
    // set-up label must be lower than DRV_TAIL.
    uint32_t at = entry;
    while (at != DRV_STOP) at = at >= DRV_TAIL ? driver_tail_piece(at) : driver_setup_piece(at);
}

void psp_func_000223C4() { psp_body_000223C4(DRV_START); }
#define ROOM_DRIVER_AT(a) \
    void psp_at_##a() { psp_body_000223C4(0x##a); }
ROOM_DRIVER_ENTRIES(ROOM_DRIVER_AT)

// Character index of a code: the nine option characters 135..143 follow
// one another from 14; every other code goes through the module's two
// signed byte tables.
void psp_func_00022108() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t code = r[PSP_A1];
    // The subtraction is unsigned, so one comparison tests both ends: 143 gives 8 and returns 22,
    // while 134 wraps to 0xFFFFFFFF and goes to the tables.
    if (code - 135 <= 8) {
        r[PSP_V0] = code - 121;
    } else {
        const int32_t at = (int8_t)psp_read8(CODE_INDEX + code);
        // The first table's byte is a signed offset into the second, so -1 would read the byte
        // just before CODE_VALUE. The result is sign-extended as well.
        r[PSP_V0] = (uint32_t)(int32_t)(int8_t)psp_read8(CODE_VALUE + (uint32_t)at);
    }
    psp_return();
}
