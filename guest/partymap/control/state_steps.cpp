// The manager's entries for single states of the party map scene: the
// loading step, the two walk wrappers, the play step that keeps the resume
// record, the map switch, the forwarders to the controller, and the effect
// sequence that creates, tests, steps and frees the frame timer.
#include "guest/partymap/control/manager.h"
#include "guest/audio/sound/exports.h"
#include "guest/data/savedata/exports.h"
#include "guest/multiplayer/view/exports.h"
#include "guest/partymap/effects/exports.h"
#include "guest/partymap/objects/exports.h"
#include "guest/script/exports.h"

using namespace pmc;

namespace {

uint32_t ctrl_of(uint32_t mgr) { return psp_read32(mgr + MGR_CTRL); }

// The map menu's update with a1 = 1 while no script runs (sites `site` and
// `site + 1`). False on an unwind.
bool menu_update(uint32_t mgr, uint32_t fn, uint32_t site) {
    uint32_t* r = psp_cpu.gpr;
    psp_set_args(script::globals::SCRIPT_HOLDER);
    if (psp_call_site(script::ANY_SCRIPT_RUNNING, fn, site)) return false;
    const uint32_t idle = r[PSP_V0] == 0 ? 1 : 0;
    if (!member(mgr, MGR_MENU)) return true;
    psp_set_args(psp_read32(mgr + MGR_MENU), idle);
    return !psp_call_site(partymap_objects::MENU_UPDATE, fn, site + 1);
}

// A walk without the pad, then the map song once it reports done; v0 = its
// result (0 when there is no controller to walk).
void walk_then_song(psp_fn walk, uint32_t fn) {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    const uint32_t mgr = r[PSP_A0];
    uint32_t done = 0;
    if (member(mgr, MGR_CTRL)) {
        psp_set_args(ctrl_of(mgr));
        if (psp_call_fn_site(walk, fn, 1)) return;
        done = r[PSP_V0];
    }
    if (done != 0) {
        psp_set_args(mgr);
        if (psp_call_fn_site(psp_func_0009C964, fn, 2)) return;
    }
    r[PSP_V0] = done;
    psp_return_to(ra);
}

// The controller's routine and its result (0 when there is no controller).
void forward(psp_fn routine, uint32_t fn) {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    const uint32_t mgr = r[PSP_A0];
    if (!member(mgr, MGR_CTRL)) {
        r[PSP_V0] = 0;
        return psp_return_to(ra);
    }
    psp_set_args(ctrl_of(mgr));
    if (psp_call_fn_site(routine, fn, 1)) return;
    psp_return_to(ra);
}

} // namespace

// Loading step: a0 = manager; v0 = 1 once the save-data operation, the
// map, the menu's screen and the voice banks are all done. All four steps
// run on every call; one skipped for a missing member is not done.
void psp_func_0009CB6C() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    const uint32_t mgr = r[PSP_A0];
    uint32_t ready = 1;
    psp_set_args(shell::globals::GAME_APP, 1);
    if (psp_call_site(data_savedata::DRIVE_REQUEST, 0x0009CB6C, 1)) return;
    if (r[PSP_V0] == 0) ready = 0;
    if (member(mgr, MGR_CTRL)) {
        psp_set_args(ctrl_of(mgr));
        if (psp_call_fn_site(psp_func_0009E32C, 0x0009CB6C, 2)) return;
        if (r[PSP_V0] == 0) ready = 0;
    } else {
        ready = 0;
    }
    if (member(mgr, MGR_MENU)) {
        psp_set_args(psp_read32(mgr + MGR_MENU));
        if (psp_call_site(multiplayer_view::MENU_BUILD_STEP, 0x0009CB6C, 3)) return;
        if (r[PSP_V0] == 0) ready = 0;
    } else {
        ready = 0;
    }
    psp_set_args(audio_sound::globals::VOICE_PLAYER);
    if (psp_call_site(audio_sound::UPDATE_BANKS, 0x0009CB6C, 4)) return;
    if (r[PSP_V0] != 0) ready = 0;
    r[PSP_V0] = ready;
    psp_return_to(ra);
}

// Return walk and script wait wrappers: a0 = manager.
void psp_func_0009C99C() { walk_then_song(psp_func_0009D328, 0x0009C99C); }
void psp_func_0009C9E4() { walk_then_song(psp_func_0009D510, 0x0009C9E4); }

// Play step: a0 = manager. Keeps the resume record while no scene change
// is pending, walks, notes the save-block counter below zero and updates
// the map menu.
void psp_func_0009CA2C() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    const uint32_t mgr = r[PSP_A0];
    const uint32_t level = psp_read32(shell::globals::SCENE_HOLDER_LEVEL);
    const bool settled = psp_read32(shell::globals::SCENE_HOLDER + 4 * level) ==
        psp_read32(shell::globals::SCENE_HOLDER_REQUESTED + 4 * level);
    const bool walking = member(mgr, MGR_CTRL);
    const uint32_t ctrl = ctrl_of(mgr);
    if (settled && walking) {
        psp_write8(data_progress::globals::RESUME_COL, psp_trunc_w_s(psp_read_f32(ctrl + POS_X)) & 0xFF);
        psp_write8(data_progress::globals::RESUME_ROW, psp_trunc_w_s(psp_read_f32(ctrl + POS_Y)) & 0xFF);
        psp_write8(data_progress::globals::RESUME_MAP, psp_read8(ctrl + MAP_ID));
    }
    psp_write8(mgr + MGR_BELOW_ZERO, 0);
    if (walking) {
        psp_set_args(ctrl);
        if (psp_call_fn_site(psp_func_0009DA0C, 0x0009CA2C, 1)) return;
    }
    if ((int32_t)psp_read32(data_progress::globals::SCRIPT_VAR_73) < 0) psp_write8(mgr + MGR_BELOW_ZERO, 1);
    if (!menu_update(mgr, 0x0009CA2C, 2)) return;
    psp_return_to(ra);
}

// Map switch entry: a0 = manager. The controller adopts the map object's
// pending destination; the song follows a change of map.
void psp_func_0009CBEC() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    const uint32_t mgr = r[PSP_A0];
    if (!member(mgr, MGR_CTRL)) return psp_return_to(ra);
    psp_set_args(ctrl_of(mgr));
    if (psp_call_fn_site(psp_func_0009E664, 0x0009CBEC, 1)) return;
    const uint32_t map = psp_read8(ctrl_of(mgr) + MAP_ID);
    if (map != psp_read8(mgr + MGR_MAP)) {
        psp_write8(mgr + MGR_MAP, map);
        psp_set_args(mgr);
        if (psp_call_fn_site(psp_func_0009C964, 0x0009CBEC, 2)) return;
    }
    psp_return_to(ra);
}

// Re-placement, region focus start and region focus step: a0 = manager.
void psp_func_0009CC38() { forward(psp_func_0009E708, 0x0009CC38); }
void psp_func_0009CC54() { forward(psp_func_0009DD04, 0x0009CC54); }
void psp_func_0009CC70() { forward(psp_func_0009DFA8, 0x0009CC70); }

// Effect start: a0 = manager. Makes and sets up the frame timer, records
// the party's place as the map's pending destination, covers the map and
// hides the menu. A timer left from an earlier sequence is deleted once the
// new one is set up.
void psp_func_0009CC8C() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    const uint32_t mgr = r[PSP_A0];
    const uint32_t earlier = psp_read32(mgr + MGR_TIMER);
    if (!make_owned(mgr, MGR_TIMER, partymap_effects::overlay::SIZE, nullptr, partymap_effects::OVERVIEW_CONSTRUCT,
                    0x0009CC8C, 1))
        return;
    if (member(mgr, MGR_TIMER)) {
        psp_set_args(psp_read32(mgr + MGR_TIMER), psp_read8(mgr + MGR_MAP), psp_read32(mgr + KEY_MAP));
        if (psp_call_site(partymap_effects::OVERVIEW_SETUP, 0x0009CC8C, 3)) return;
    }
    if (earlier != 0) {
        psp_set_args(earlier, 3);
        if (psp_call_site(partymap_effects::OVERVIEW_DELETE, 0x0009CC8C, 4)) return;
    }
    if (member(mgr, MGR_CTRL)) {
        const uint32_t ctrl = ctrl_of(mgr);
        if (member(ctrl, MAP_OBJ)) {
            const uint32_t mo = psp_read32(ctrl + MAP_OBJ);
            psp_write8(mo + partymap_view::map_object::REPORT_MAP, psp_read8(ctrl + MAP_ID));
            psp_write32(mo + partymap_view::map_object::REPORT_X, psp_read32(ctrl + POS_X));
            psp_write32(mo + partymap_view::map_object::REPORT_Y, psp_read32(ctrl + POS_Y));
        }
        psp_set_args(ctrl);
        if (psp_call_fn_site(psp_func_0009DC38, 0x0009CC8C, 5)) return;
    }
    if (member(mgr, MGR_MENU)) {
        psp_set_args(psp_read32(mgr + MGR_MENU), 0);
        if (psp_call_site(partymap_objects::MENU_SET_VISIBLE, 0x0009CC8C, 6)) return;
    }
    psp_return_to(ra);
}

// Effect end test: a0 = manager; v0 = 1 once the effect has ended, when the
// timer takes the party's place and the map's grid words. Without a timer
// there is no effect to wait for.
void psp_func_0009CD64() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    const uint32_t mgr = r[PSP_A0];
    if (!member(mgr, MGR_TIMER)) {
        r[PSP_V0] = 1;
        return psp_return_to(ra);
    }
    psp_set_args(psp_read32(mgr + MGR_TIMER));
    if (psp_call_site(partymap_effects::OVERVIEW_MAY_BEGIN, 0x0009CD64, 1)) return;
    if (r[PSP_V0] == 0) return psp_return_to(ra);
    const uint32_t timer = psp_read32(mgr + MGR_TIMER), ctrl = ctrl_of(mgr);
    if (member(mgr, MGR_CTRL) && member(ctrl, MAP_OBJ)) {
        const uint32_t mo = psp_read32(ctrl + MAP_OBJ);
        for (uint32_t pair : {partymap_effects::overlay::START_X, partymap_effects::overlay::VIEW_X}) {
            psp_write32(timer + pair, psp_read32(ctrl + POS_X));
            psp_write32(timer + pair + 4, psp_read32(ctrl + POS_Y));
        }
        psp_write32(timer + partymap_effects::overlay::GRID, psp_read32(mo + partymap_view::map_object::GRID));
        psp_write32(timer + partymap_effects::overlay::MAP_WORD, psp_read32(mo + partymap_view::map_object::GRID + 4));
    }
    r[PSP_V0] = 1;
    psp_return_to(ra);
}

// Timer step: a0 = manager. The timer's vertical-blank step while it
// exists, then the map menu's update and its per-frame step.
void psp_func_0009CE24() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    const uint32_t mgr = r[PSP_A0];
    if (const uint32_t timer = psp_read32(mgr + MGR_TIMER)) {
        psp_set_args(timer);
        if (psp_call_site(partymap_effects::OVERVIEW_STEP, 0x0009CE24, 1)) return;
    }
    if (!menu_update(mgr, 0x0009CE24, 2)) return;
    if (member(mgr, MGR_MENU)) {
        psp_set_args(psp_read32(mgr + MGR_MENU));
        if (psp_call_site(partymap_objects::MENU_STEP, 0x0009CE24, 4)) return;
    }
    psp_return_to(ra);
}

// Effect free: a0 = manager.
void psp_func_0009CE80() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    const uint32_t mgr = r[PSP_A0];
    if (const uint32_t timer = psp_read32(mgr + MGR_TIMER)) {
        psp_set_args(timer, 3);
        if (psp_call_site(partymap_effects::OVERVIEW_DELETE, 0x0009CE80, 1)) return;
    }
    psp_write32(mgr + MGR_TIMER, 0);
    psp_return_to(ra);
}
