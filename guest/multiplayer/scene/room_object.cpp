// The multiplayer scene object: its constructor, deleting destructor, the
// enter and leave operations around a scene switch, and the start of the
// room script.
#include "guest/multiplayer/scene/room.h"
#include "guest/audio/sound/exports.h"
#include "guest/crt/exports.h"
#include "guest/data/progress/exports.h"
#include "guest/files/cache/exports.h"
#include "guest/files/manager/exports.h"
#include "guest/inline/exports.h"
#include "guest/multiplayer/adhoc/exports.h"
#include "guest/multiplayer/draw/exports.h"
#include "guest/multiplayer/view/exports.h"
#include "guest/partymap/objects/exports.h"
#include "guest/script/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/layers/exports.h"

using namespace room;

namespace {

// Builds and destroys the scene object, and prepares and clears it around a scene switch. Enter
// picks the first set-up state, requests the room file or the music, and restarts or stops the
// link layer; the mode driver then works through the states and calls the script start once the
// sound banks are in. Leave undoes what was loaded in between, while the destructor handles the
// parts embedded in the object and the message window. The scene's request keys, menu pointer and
// actor count are shared by all of these, and 0 in a key or pointer means there is nothing to
// release.
inline bool progress_flag(uint32_t target, uint32_t flag, uint32_t fn, uint32_t site) {
    psp_set_args(data_progress::globals::PROGRESS_MODEL, flag);
    return psp_call_site(target, fn, site);
}

} // namespace

void psp_func_00021A58() {
    constexpr uint32_t F = 0x21A58;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    const uint32_t s = r[PSP_A0];
    // The base class is in place while the base members are set up, and CLASS_ROOM replaces it
    // before the room's own members are built. The destructor goes back through the same two
    // values in reverse.
    psp_write32(s + shell::scene::VTABLE, shell::scene::BASE_CLASS);
    if (psp_call_fn_site(psp_import_000E4838, F, 1, {s + shell::scene::STATE, 0, 20, 0})) return;
    if (psp_call_fn_site(psp_import_000E4838, F, 2, {s + shell::scene::COUNTS, 0, 20, 0})) return;
    psp_set_args(s, 0, 0);
    if (psp_call_site(inlined::STEP5_SET, F, 3)) return;
    psp_write32(s + shell::scene::VTABLE, CLASS_ROOM);
    psp_write16(s + SC_ARENA, ROOM_ARENA);
    psp_set_args(s + SC_UI);
    if (psp_call_site(ui_layers::INIT, F, 4)) return;
    // All PLACEMENTS actors are constructed in place although the count starts at 0. The count
    // says how many are in use, not how many exist, so the destructor destroys the full array
    // whatever it holds.
    psp_set_args(s + SC_ACTORS, PLACEMENTS, multiplayer_draw::player_actor::SIZE, multiplayer_draw::ACTOR_CONSTRUCT);
    if (psp_call_site(crt::ARRAY_CONSTRUCT, F, 5)) return;
    psp_write32(s + SC_ACTOR_COUNT, 0);
    psp_set_args(s + SC_BOARD);
    if (psp_call_site(multiplayer_view::BOARD_CONSTRUCT, F, 6)) return;
    for (uint32_t off : {SC_VIEW + 8, SC_VIEW + 4, SC_VIEW, SC_VIEW_SHIFT + 8, SC_VIEW_SHIFT + 4, SC_VIEW_SHIFT})
        psp_write_f32(s + off, 0.0f);
    if (psp_call_fn_site(psp_import_000E4838, F, 7, {s + SC_PLACEMENTS, 0, PLACEMENTS * PL_SIZE, 0})) return;
    psp_write32(s + SC_MAP_MENU, 0);
    psp_write8(s + SC_VIEW_RECENTRE, 0);
    psp_write8(s + SC_FOLLOWED, 0);
    psp_write32(s + SC_MESSAGE_WINDOW, 0);
    // Members that enter and the hand-over set start at 0, so a scene
    // entered without the hand-over has no extra request.
    for (uint32_t off :
         {SC_ROOM_REQUEST, SC_EXTRA_REQUEST, SC_PROGRESS, SC_LINK_WORD_A, SC_LINK_WORD_B, SC_LINK_FRAMES})
        psp_write32(s + off, 0);
    psp_write8(s + SC_SCRIPT_SLOT, 0);
    // The 64-bit mask needs an even register pair, so its low word goes in a2 and its high word in
    // a3. That leaves a1 unused and puts the next argument in t0.
    r[PSP_A0] = data_progress::globals::PROGRESS_MODEL;
    r[PSP_A2] = psp_read32(FLAG_MASK);
    r[PSP_A3] = psp_read32(FLAG_MASK + 4);
    r[PSP_T0] = 0;
    if (psp_call_site(data_progress::UPDATE_FLAG_WORD64, F, 8)) return;
    r[PSP_V0] = s;
    psp_return_to(ra);
}

void psp_func_00021BB4() {
    constexpr uint32_t F = 0x21BB4;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    const uint32_t s = r[PSP_A0], flags = r[PSP_A1];
    // Deleting a null scene does nothing.
    if (s == 0) {
        psp_return();
        return;
    }
    psp_write32(s + shell::scene::VTABLE, CLASS_ROOM);
    if (progress_flag(data_progress::CLEAR_FLAG, FLAG_ARM_F, F, 1)) return;
    psp_set_args(s + SC_BOARD);
    if (psp_call_site(multiplayer_view::BOARD_RELEASE, F, 2)) return;
    const uint32_t window = psp_read32(s + SC_MESSAGE_WINDOW);
    // The window is a separate object, destroyed with 3 (bit 0 set), whereas the board and the
    // layers lie inside the scene and get 2.
    if (window != 0) {
        psp_set_args(window, 3);
        if (psp_call_site(ui_layers::WINDOW_DESTROY, F, 3)) return;
        psp_write32(s + SC_MESSAGE_WINDOW, 0);
    }
    // Board, actors and layers go in the reverse of their construction order. The board and the
    // actors were set up with the layers' address, so the layers must go last.
    psp_set_args(s + SC_BOARD, 2);
    if (psp_call_site(multiplayer_view::BOARD_DELETE, F, 4)) return;
    psp_set_args(s + SC_ACTORS, PLACEMENTS, multiplayer_draw::player_actor::SIZE, multiplayer_draw::ACTOR_DELETE);
    r[PSP_T0] = 0;
    r[PSP_T1] = 0;
    if (psp_call_site(crt::ARRAY_DESTROY, F, 5)) return;
    psp_set_args(s + SC_UI, 2);
    if (psp_call_site(ui_layers::DESTROY, F, 6)) return;
    psp_write32(s + shell::scene::VTABLE, shell::scene::BASE_CLASS);
    // Bit 0 asks for the memory to be freed too; without it the object is only destroyed and its
    // storage stays with the caller.
    if (flags & 1) {
        psp_set_args(sys::globals::HEAP, s);
        if (psp_call_site(sys::HEAP_DELETE, F, 7)) return;
    }
    psp_return_to(ra);
}

void psp_func_00021CB4() {
    constexpr uint32_t F = 0x21CB4;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    const uint32_t s = r[PSP_A0];
    psp_write32(data_progress::globals::SCRIPT_VAR_49, 0);
    // The notice stays open through the whole set-up and is closed by the driver when the room
    // starts.
    psp_set_args(data_progress::globals::NOTICE_PANEL);
    if (psp_call_site(data_progress::OPEN_NOTICE, F, 1)) return;
    psp_set_args(sys::globals::PAD_FLAGS, 2, 1);
    if (psp_call_site(inlined::SET_FLAGS32, F, 2)) return;
    if (progress_flag(data_progress::SET_FLAG, FLAG_EVENT, F, 3)) return;
    // The driver's state 2 waits for FLAG_PLACED and its start piece sets FLAG_FIELD_OPEN, so both
    // must be clear before the first frame or the room would be built from old placements.
    if (progress_flag(data_progress::CLEAR_FLAG, FLAG_PLACED, F, 4)) return;
    if (progress_flag(data_progress::CLEAR_FLAG, FLAG_FIELD_OPEN, F, 5)) return;
    psp_write_f32(s + SC_VIEW, -32.0f);
    psp_write_f32(s + SC_VIEW + 4, 0.0f);
    // This pointer must be set before the link mode is asked for below; the scene's update and the
    // script start read it as well.
    psp_write32(s + SC_PROGRESS, data_progress::globals::PROGRESS_MODEL);
    uint32_t state = 0;
    // Coming from scene 21, no room file is opened and the set-up starts in state 1. State 0 would
    // have requested the song and the bank, so both are requested here; otherwise state 1 would
    // have no bank request of this scene to wait for.
    if (psp_read32(shell::globals::PREVIOUS_ID) == 21) {
        psp_write32(s + SC_ROOM_REQUEST, 0);
        psp_set_args(audio_sound::globals::BGM, 7);
        if (psp_call_site(audio_sound::BGM_CHANGE_SONG, F, 6)) return;
        psp_set_args(audio_sound::globals::BGM, 2);
        if (psp_call_site(audio_sound::BGM_REQUEST_BANK, F, 7)) return;
        state = 1;
    } else {
        const uint32_t arena = psp_read16(s + SC_ARENA);
        // NO_ARENA means the current heap arena is used as it is. The flag remembers whether one
        // was entered, so that the leave below is made only for a matching enter.
        const bool entered = arena != NO_ARENA;
        if (entered) {
            psp_set_args(sys::globals::HEAP, arena);
            if (psp_call_site(sys::HEAP_ENTER_ARENA, F, 8)) return;
        }
        psp_set_args(files_manager::globals::FILE_MANAGER, ROOM_FILE_NAME, arena);
        if (psp_call_site(files_manager::OPEN_ARCHIVE_IN_PLACE, F, 9)) return;
        // State 0 polls this key until the file is ready, and leave closes it.
        psp_write32(s + SC_ROOM_REQUEST, psp_v0());
        if (entered) {
            psp_set_args(sys::globals::HEAP);
            if (psp_call_site(sys::HEAP_LEAVE_ARENA, F, 10)) return;
        }
    }
    psp_set_args(s, 0, state);
    if (psp_call_site(inlined::STEP5_SET, F, 11)) return;
    psp_set_args(psp_read32(s + SC_PROGRESS));
    if (psp_call_site(data_progress::LINK_MODE, F, 12)) return;
    const uint32_t mode = psp_v0() & 0xFF;
    psp_set_args(multiplayer_adhoc::globals::LINK_LAYER);
    // The link layer is stopped in every mode, so a linked room starts it afresh and an unlinked
    // room leaves it off.
    if (psp_call_site(multiplayer_adhoc::LINK_STOP, F, 13)) return;
    if (mode != 0) {
        psp_write32(LINK_WORD48, 0);
        psp_set_args(multiplayer_adhoc::globals::LINK_LAYER, 0);
        if (psp_call_site(multiplayer_adhoc::LINK_START, F, 14)) return;
        psp_write32(s + SC_LINK_WORD_A, 0);
        psp_write32(s + SC_LINK_WORD_B, 0);
        psp_write32(s + SC_LINK_FRAMES, 0);
    }
    // Flag 4 is written in both cases, so a value from an earlier linked room does not survive
    // into an unlinked one.
    psp_set_args(flow::globals::FLOW_CONTROLLER, 4, mode != 0 ? 1 : 0);
    if (psp_call_site(inlined::SET_FLAGS32, F, 15)) return;
    psp_return_to(ra);
}

// Leave keeps the scene in s0 and the actor index in s1 in a 16-byte frame
// (s0 at +0, s1 at +4, ra at +8); its actor loop and its closing piece
// resume from it.
namespace {

constexpr uint32_t LEAVE = 0x22034, LEAVE_LOOP = 0x220A4, LEAVE_CLOSE = 0x220C4;

// Only the LEAVE entry sets up the frame, s0 and s1. The other two entries rely on them being live
// already, and all three paths end in the same frame exit.
void leave_body(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    switch (entry) {
    case LEAVE: {
        psp_frame_enter(16, 2, 0, 8);
        r[PSP_S0] = r[PSP_A0];
        psp_set_args(script::globals::SCRIPT_HOLDER);
        // Scripts are stopped before anything is released, so none is left running against the
        // layers, the menu or the actors' attachments.
        if (psp_call_site(script::STOP_ALL_SCRIPTS, LEAVE, 1)) return;
        psp_set_args(r[PSP_S0] + SC_UI);
        if (psp_call_site(ui_layers::RELEASE, LEAVE, 2)) return;
        const uint32_t menu = psp_read32(r[PSP_S0] + SC_MAP_MENU);
        if (menu != 0) {
            // The menu was allocated on the heap in state 2, so it is deleted with bit 0 set.
            // Zeroing the pointer afterwards keeps the draw and a second leave away from it.
            psp_set_args(menu, 3);
            if (psp_call_site(partymap_objects::MENU_DELETE, LEAVE, 3)) return;
            psp_write32(r[PSP_S0] + SC_MAP_MENU, 0);
        }
        r[PSP_S1] = 0;
        [[fallthrough]];
    }
    case LEAVE_LOOP:
        // Only the actors in use have their attachments released; the actors themselves stay
        // constructed until the destructor runs.
        while ((int32_t)r[PSP_S1] < (int32_t)psp_read32(r[PSP_S0] + SC_ACTOR_COUNT)) {
            psp_set_args(actor(r[PSP_S0], r[PSP_S1]) + multiplayer_draw::player_actor::COMPANION);
            if (psp_call_site(multiplayer_draw::ATTACHMENT_RELEASE, LEAVE, 4)) return;
            r[PSP_S1] += 1;
            psp_preempt_check();
        }
        [[fallthrough]];
    case LEAVE_CLOSE: {
        psp_set_args(files_cache::globals::FILE_CACHE, 1);
        if (psp_call_site(files_cache::PURGE, LEAVE, 5)) return;
        // Only the room file is closed here. The extra file's request is left alone because it can
        // be carried to the next scene, and a separate hook closes it.
        const uint32_t key = psp_read32(r[PSP_S0] + SC_ROOM_REQUEST);
        if (key != 0) {
            psp_set_args(files_manager::globals::FILE_MANAGER, key);
            if (psp_call_site(files_manager::CLOSE, LEAVE, 6)) return;
            psp_write32(r[PSP_S0] + SC_ROOM_REQUEST, 0);
        }
        psp_frame_leave(16, 2, 0, 8);
        psp_return();
        return;
    }
    default:
        return;
    }
}

} // namespace

void psp_func_00022034() { leave_body(LEAVE); }
void psp_at_000220A4() { leave_body(LEAVE_LOOP); }
void psp_at_000220C4() { leave_body(LEAVE_CLOSE); }

// The script name is formatted into scratch room on the guest stack sized
// for the format and a pending name cut to its field, then cut to the
// 32-byte name buffer at its start.
void psp_func_00021EC0() {
    constexpr uint32_t F = 0x21EC0;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    const uint32_t s = r[PSP_A0];
    psp_set_args(psp_read32(s + SC_PROGRESS));
    if (psp_call_site(data_progress::LINK_MODE, F, 1)) return;
    // In a linked room a pending name is dropped and FLAG_SECOND is set, so the choice below comes
    // out as the second script.
    if ((psp_v0() & 0xFF) != 0) {
        psp_write8(data_progress::globals::SAVE_PENDING_ROOM_SCRIPT, 0);
        if (progress_flag(data_progress::SET_FLAG, FLAG_SECOND, F, 2)) return;
        if (progress_flag(data_progress::SET_FLAG, FLAG_ARM_F, F, 3)) return;
    }
    // A pending name that fills its field is cut to it.
    bool ended = false;
    // Looks for a terminator inside the field. If there is none, the last byte becomes one, so a
    // full field keeps PEER_NAME_UNITS - 1 characters and the later copy and format cannot run
    // past it.
    for (uint32_t i = 0; i < data_progress::globals::PEER_NAME_UNITS && !ended; ++i)
        ended = psp_read8(data_progress::globals::SAVE_PENDING_ROOM_SCRIPT + i) == 0;
    if (!ended)
        psp_write8(data_progress::globals::SAVE_PENDING_ROOM_SCRIPT + data_progress::globals::PEER_NAME_UNITS - 1, 0);
    const bool pending = psp_read8(data_progress::globals::SAVE_PENDING_ROOM_SCRIPT) != 0;
    bool second = false;
    // A pending name takes precedence, so the flag is asked only without one.
    if (!pending) {
        psp_set_args(data_progress::globals::PROGRESS_MODEL, FLAG_SECOND);
        if (psp_call_site(data_progress::TEST_FLAG, F, 4)) return;
        second = psp_v0() != 0;
    }
    const uint32_t fmt = pending ? FMT_PENDING : second ? FMT_SECOND : FMT_FIRST;
    uint32_t fmt_len = 0;
    while (fmt_len < 4096 && psp_read8(fmt + fmt_len) != 0) ++fmt_len;
    // The size is rounded up to 16 to keep the stack aligned: if the format and the name field
    // came to 30 bytes, 16 + 30 + 32 = 78 would become 80.
    const uint32_t frame = (16 + fmt_len + data_progress::globals::PEER_NAME_UNITS + SCRIPT_NAME_SIZE + 15) & ~15u;
    r[PSP_SP] -= frame;
    const uint32_t buf = r[PSP_SP] + 16;
    psp_write8(buf + SCRIPT_NAME_SIZE - 1, 0);
    if (pending) {
        psp_set_args(buf, fmt, data_progress::globals::SAVE_PENDING_ROOM_SCRIPT);
        if (psp_call_site(crt::SPRINTF, F, 5)) return;
        // The name is formatted and recorded as the last script before the pending field is
        // cleared; clearing it earlier would lose it. Once cleared, it is used for this start
        // only.
        psp_set_args(data_progress::globals::SAVE_LAST_ROOM_SCRIPT, data_progress::globals::SAVE_PENDING_ROOM_SCRIPT);
        if (psp_call_site(crt::STRCPY, F, 6)) return;
        psp_write8(data_progress::globals::SAVE_PENDING_ROOM_SCRIPT, 0);
    } else if (second) {
        psp_set_args(data_progress::globals::SAVE_LAST_ROOM_SCRIPT, NAME_SECOND);
        if (psp_call_site(crt::STRCPY, F, 7)) return;
        psp_set_args(buf, fmt);
        if (psp_call_site(crt::SPRINTF, F, 8)) return;
    } else {
        psp_set_args(buf, fmt);
        if (psp_call_site(crt::SPRINTF, F, 9)) return;
        psp_set_args(data_progress::globals::SAVE_LAST_ROOM_SCRIPT, NAME_FIRST);
        if (psp_call_site(crt::STRCPY, F, 10)) return;
    }
    // Formatting may have written past the name size, so the end is set again: a 40-character
    // result is cut to its first 31.
    psp_write8(buf + SCRIPT_NAME_SIZE - 1, 0);
    psp_set_args(psp_read32(s + SC_PROGRESS));
    if (psp_call_site(data_progress::LINK_MODE, F, 11)) return;
    // Only an unlinked room starts the script from here. A linked one installs its receiver
    // instead and leaves the formatted name unused.
    if ((psp_v0() & 0xFF) == 0) {
        psp_write8(data_progress::globals::SAVE_PENDING_ROOM_SCRIPT, 0);
        psp_set_args(script::globals::SCRIPT_HOLDER, r[PSP_SP] + 16);
        if (psp_call_site(script::START_SCRIPT, F, 12)) return;
        psp_write8(s + SC_SCRIPT_SLOT, psp_v0() & 0xFF);
    } else {
        psp_write32(multiplayer_adhoc::globals::RECEIVER_A, multiplayer_scene::LINK_RECEIVER);
        psp_set_args(multiplayer_adhoc::globals::LINK_LAYER, 1);
        if (psp_call_site(multiplayer_adhoc::FLAG_CLEAR, F, 13)) return;
    }
    r[PSP_SP] += frame;
    psp_return_to(ra);
}
