// The party map manager: it owns the party controller, the map menu, the
// frame timer of the effect sequence and the map's file requests, opens
// them in its set-up and gives them back in its release, holds the shared
// file the scene holder hands over, and plays the song of its map.
#include "guest/partymap/control/manager.h"
#include "guest/audio/sound/exports.h"
#include "guest/data/commands/exports.h"
#include "guest/data/savedata/exports.h"
#include "guest/files/manager/exports.h"
#include "guest/partymap/effects/exports.h"
#include "guest/partymap/objects/exports.h"
#include "guest/script/exports.h"
#include "guest/system/exports.h"

using namespace pmc;

// Allocates `size` bytes from the heap's current arena and constructs the
// block (a direct callee when `ctor_fn` is set, else the address `ctor`)
// when it came; stores the block (or 0) at owner + slot. False on an unwind.
bool pmc::make_owned(uint32_t owner, uint32_t slot, uint32_t size, psp_fn ctor_fn, uint32_t ctor, uint32_t fn,
                     uint32_t site) {
    uint32_t* r = psp_cpu.gpr;
    psp_set_args(sys::globals::HEAP, size, 0);
    if (psp_call_site(sys::HEAP_ALLOC, fn, site)) return false;
    const uint32_t block = r[PSP_V0];
    if (block != 0) {
        r[PSP_A0] = block;
        if (ctor_fn ? psp_call_fn_site(ctor_fn, fn, site + 1) : psp_call_site(ctor, fn, site + 1)) return false;
    }
    psp_write32(owner + slot, block);
    return true;
}

uint32_t pmc::checked_map(uint32_t map, const char* what) {
    if (map < data_progress::progress_model::PARTY_MAP_COUNT) return map;
    guard(GUARD_MAP_NUMBER, what);
    return 0;
}

// Constructor: a0 = 36-byte block; v0 = the block. The keys of the shared
// and the background file and the counter flag are written before use.
void psp_func_0009C6E4() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t mgr = r[PSP_A0];
    psp_write32(mgr + MGR_CTRL, 0);
    psp_write32(mgr + MGR_MENU, 0);
    psp_write32(mgr + MGR_TIMER, 0);
    psp_write8(mgr + MGR_MAP, 0);
    psp_write32(mgr + KEY_MAP, 0);
    psp_write32(mgr + MGR_ONE, 1);
    r[PSP_V0] = mgr;
    psp_return();
}

// Set-up: a0 = manager, a1 = map number, a2/a3 = start column/row (signed
// low bytes).
void psp_func_0009C808() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    const uint32_t mgr = r[PSP_A0];
    const uint32_t map_arg = r[PSP_A1] & 0xFF;
    const uint32_t col = (uint32_t)(int32_t)(int8_t)(r[PSP_A2] & 0xFF);
    const uint32_t row = (uint32_t)(int32_t)(int8_t)(r[PSP_A3] & 0xFF);

    psp_set_args(shell::globals::GAME_APP, 1);
    if (psp_call_site(data_savedata::START_SAVE, 0x0009C808, 1)) return;
    // The number comes from the save: past the six maps there is no record
    // and no song.
    const uint32_t map = checked_map(map_arg, "resume map number outside the six maps: map 0");
    psp_write8(mgr + MGR_MAP, map);
    if (map != MAP_KEEPS_FLOW) {
        psp_set_args(flow::globals::FLOW_CONTROLLER);
        if (psp_call_site(data_commands::RESET_RUN_STATE, 0x0009C808, 2)) return;
    }
    psp_set_args(files_manager::globals::FILE_MANAGER, NAME_MAP, ARENA_PLAY);
    if (psp_call_site(files_manager::OPEN_PLAIN, 0x0009C808, 3)) return;
    psp_write32(mgr + KEY_MAP, r[PSP_V0]);
    psp_set_args(files_manager::globals::FILE_MANAGER, NAME_BG, ARENA_UI);
    if (psp_call_site(files_manager::OPEN_ARCHIVE_IN_PLACE, 0x0009C808, 4)) return;
    psp_write32(mgr + KEY_BG, r[PSP_V0]);

    if (!make_owned(mgr, MGR_CTRL, CTRL_SIZE, psp_func_0009CF30, 0, 0x0009C808, 5)) return;
    if (member(mgr, MGR_CTRL)) {
        psp_set_args(psp_read32(mgr + MGR_CTRL), psp_read8(mgr + MGR_MAP), col, row);
        r[PSP_T0] = psp_read32(mgr + KEY_MAP);
        r[PSP_T1] = psp_read32(mgr + KEY_BG);
        if (psp_call_fn_site(psp_func_0009D05C, 0x0009C808, 7)) return;
    }
    if (!make_owned(mgr, MGR_MENU, partymap_objects::map_menu::SIZE, nullptr, partymap_objects::MENU_CONSTRUCT,
                    0x0009C808, 8))
        return;
    if (member(mgr, MGR_MENU)) {
        psp_set_args(psp_read32(mgr + MGR_MENU), psp_read8(mgr + MGR_MAP), psp_read32(mgr + KEY_SHARED));
        if (psp_call_site(partymap_objects::MENU_SETUP, 0x0009C808, 10)) return;
    }
    psp_set_args(audio_sound::globals::BGM, VOICE_BANK_MAP);
    if (psp_call_site(audio_sound::BGM_REQUEST_BANK, 0x0009C808, 11)) return;
    psp_return_to(ra);
}

// Release: stops the scripts, deletes the three members (skipping those that
// are 0), closes the background and the map file and gives back the voice
// banks. The shared file stays open: it is the scene holder's.
void psp_func_0009C708() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    const uint32_t mgr = r[PSP_A0];
    psp_set_args(script::globals::SCRIPT_HOLDER);
    if (psp_call_site(script::STOP_ALL_SCRIPTS, 0x0009C708, 1)) return;
    if (const uint32_t ctrl = psp_read32(mgr + MGR_CTRL)) {
        psp_set_args(ctrl, 3);
        if (psp_call_fn_site(psp_func_0009D00C, 0x0009C708, 2)) return;
        psp_write32(mgr + MGR_CTRL, 0);
    }
    if (const uint32_t menu = psp_read32(mgr + MGR_MENU)) {
        psp_set_args(menu, 3);
        if (psp_call_site(partymap_objects::MENU_DELETE, 0x0009C708, 3)) return;
        psp_write32(mgr + MGR_MENU, 0);
    }
    if (const uint32_t timer = psp_read32(mgr + MGR_TIMER)) {
        psp_set_args(timer, 3);
        if (psp_call_site(partymap_effects::OVERVIEW_DELETE, 0x0009C708, 4)) return;
        psp_write32(mgr + MGR_TIMER, 0);
    }
    psp_set_args(files_manager::globals::FILE_MANAGER, psp_read32(mgr + KEY_BG));
    if (psp_call_site(files_manager::CLOSE, 0x0009C708, 5)) return;
    psp_set_args(files_manager::globals::FILE_MANAGER, psp_read32(mgr + KEY_MAP));
    if (psp_call_site(files_manager::CLOSE, 0x0009C708, 6)) return;
    psp_set_args(audio_sound::globals::BGM, 0);
    if (psp_call_site(audio_sound::BGM_RELEASE_BANK_SLOTS, 0x0009C708, 7)) return;
    psp_return_to(ra);
}

// Deleting destructor: a0 = manager or 0, a1 = flags (bit 0: free it).
void psp_func_0009C7B8() {
    psp_release_and_delete(0x0009C7B8, psp_func_0009C708, sys::globals::HEAP, sys::HEAP_DELETE);
}

// Hand-over: a0 = manager, a1 = the shared file's key or 0 (then it is
// opened here); v0 = the key now held.
void psp_func_0009CEB8() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    const uint32_t mgr = r[PSP_A0];
    if (r[PSP_A1] != 0) {
        psp_write32(mgr + KEY_SHARED, r[PSP_A1]);
    } else {
        psp_set_args(files_manager::globals::FILE_MANAGER, NAME_SHARED, ARENA_UI);
        if (psp_call_site(files_manager::OPEN_PLAIN_IN_PLACE, 0x0009CEB8, 1)) return;
        psp_write32(mgr + KEY_SHARED, r[PSP_V0]);
    }
    r[PSP_V0] = psp_read32(mgr + KEY_SHARED);
    psp_return_to(ra);
}

// Release hook: closes the shared file when one is held; the key stays.
void psp_func_0009CF04() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    const uint32_t key = psp_read32(r[PSP_A0] + KEY_SHARED);
    if (key != 0) {
        psp_set_args(files_manager::globals::FILE_MANAGER, key);
        if (psp_call_site(files_manager::CLOSE, 0x0009CF04, 1)) return;
    }
    psp_return_to(ra);
}

// Map song: the song of the manager's map; the sound keeps a song that is
// already playing.
void psp_func_0009C964() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    const uint32_t map = checked_map(psp_read8(r[PSP_A0] + MGR_MAP), "map number past the song table: map 0");
    psp_set_args(audio_sound::globals::BGM, psp_read32(SONG_TABLE + 4 * map));
    if (psp_call_site(audio_sound::BGM_CHANGE_SONG, 0x0009C964, 1)) return;
    psp_return_to(ra);
}

// Per-frame update: the controller, then the map menu.
void psp_func_0009CAF8() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    const uint32_t mgr = r[PSP_A0];
    if (member(mgr, MGR_CTRL)) {
        psp_set_args(psp_read32(mgr + MGR_CTRL));
        if (psp_call_fn_site(psp_func_0009DBC0, 0x0009CAF8, 1)) return;
    }
    if (member(mgr, MGR_MENU)) {
        psp_set_args(psp_read32(mgr + MGR_MENU));
        if (psp_call_site(partymap_objects::MENU_STEP, 0x0009CAF8, 2)) return;
    }
    psp_return_to(ra);
}

// Draw, back to front: the controller, the map menu, and the effect over
// both while the effect sequence holds its timer.
void psp_func_0009CB28() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    const uint32_t mgr = r[PSP_A0];
    if (member(mgr, MGR_CTRL)) {
        psp_set_args(psp_read32(mgr + MGR_CTRL));
        if (psp_call_fn_site(psp_func_0009DBF8, 0x0009CB28, 1)) return;
    }
    if (member(mgr, MGR_MENU)) {
        psp_set_args(psp_read32(mgr + MGR_MENU));
        if (psp_call_site(partymap_objects::MENU_DRAW, 0x0009CB28, 2)) return;
    }
    if (const uint32_t timer = psp_read32(mgr + MGR_TIMER)) {
        psp_set_args(timer);
        if (psp_call_site(partymap_effects::OVERVIEW_DRAW, 0x0009CB28, 3)) return;
    }
    psp_return_to(ra);
}
