// The lobby object: construction, destruction, init and the empty hook;
// the layer-manager and page calls every lobby step shares; the refused
// steps' log.
#include "guest/register.h"
#include "guest/menus/lobby/lobby.h"
#include "guest/menus/scene_package.h"
#include "guest/audio/sound/exports.h"
#include "guest/inline/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/layers/exports.h"
#include "guest/ui/screens/exports.h"
#include "guest/ui/windows/exports.h"

namespace lobby {

namespace {
uint32_t g_refused[GUARD_KINDS];
GuestHostState g_state(guards_reset);
} // namespace

void guard(Guard kind, const char* what) {
    // The test sees the count before the increment, so a kind is logged at its first refusal and
    // merely counted after that: three refusals give one line and a count of 3. kind must be below
    // GUARD_KINDS, as it indexes the array directly.
    if (g_refused[kind]++ == 0) psp_log("lobby: %s; step refused\n", what);
}
uint32_t guard_count(Guard kind) { return g_refused[kind]; }
void guards_reset() {
    // Zeroing a count also lets the next refusal of that kind be logged again.
    for (uint32_t& n : g_refused) n = 0;
}

bool focus(PspCallSites& c, uint32_t obj, uint32_t part) {
    psp_set_args8(psp_read32(obj + ui_screens::menu_screen::LAYERS), part);
    return psp_call_next(ui_layers::FOCUS, c);
}
bool restart(PspCallSites& c, uint32_t obj, uint32_t element) {
    // Element numbers are stored as halfwords and sign-extended here, so a stored 0xFFFF is passed
    // as -1. Callers can hand over the raw halfword.
    psp_set_args8(psp_read32(obj + ui_screens::menu_screen::LAYERS), psp_s16(element), 0);
    return psp_call_next(ui_layers::RESTART_ELEMENT, c);
}
bool reflag(PspCallSites& c, uint32_t obj, uint32_t a, uint32_t b, uint32_t d) {
    psp_set_args8(psp_read32(obj + ui_screens::menu_screen::LAYERS), a, b, d);
    return psp_call_next(ui_layers::RESTART_CURRENT, c);
}
bool cue(PspCallSites& c, uint32_t id) {
    psp_set_args8(audio_sound::globals::BGM, id);
    return psp_call_next(audio_sound::PLAY_SYSTEM_SOUND, c);
}
bool set_level(PspCallSites& c, uint32_t obj, uint32_t level, uint32_t value) {
    // The level selects one of the words that start at STEPS3: 0 is PHASE, 1 is MENU_STATE and 2
    // is JOIN_STEP.
    psp_set_args8(obj + STEPS3, level, value);
    return psp_call_next(inlined::STEP3_SET, c);
}
bool set_slot(PspCallSites& c, uint32_t obj, uint32_t slot, uint32_t a, uint32_t flag, uint32_t b) {
    psp_set_args8(psp_read32(obj + ui_screens::menu_screen::PAGE), slot, psp_s16(a), flag, psp_s16(b), 0);
    return psp_call_next(ui_windows::START_CUE, c);
}
// The return value and the answer are separate: true means the caller must return at once and *out
// is not set, while false means *out holds whether the slot is busy.
bool busy(PspCallSites& c, uint32_t obj, uint32_t slot, bool* out) {
    psp_set_args8(psp_read32(obj + ui_screens::menu_screen::PAGE), slot);
    if (psp_call_next(ui_windows::CUE_PENDING, c)) return true;
    // One pending cue is enough, so the dynamic cues are not asked about.
    if (psp_v0() != 0) {
        *out = true;
        return false;
    }
    psp_set_args8(psp_read32(obj + ui_screens::menu_screen::PAGE), slot);
    if (psp_call_next(ui_windows::DYNAMIC_CUE_PENDING, c)) return true;
    *out = psp_v0() != 0;
    return false;
}
bool closing_look(PspCallSites& c, uint32_t obj) {
    if (restart(c, obj, psp_read16(obj + FRAME_ELEMENTS + 6))) return true;
    // The title is focused before the re-flag because reflag names no part of its own.
    if (focus(c, obj, psp_read32(obj + TITLE_PART))) return true;
    return reflag(c, obj, 0, 1, 1);
}

} // namespace lobby

using namespace lobby;

void psp_func_0005A858() {
    const uint32_t obj = psp_cpu.gpr[PSP_A0];
    // The base class table goes in first and is replaced once the base fields are cleared, the
    // usual order of a derived constructor.
    psp_write32(obj + ui_screens::menu_screen::VTABLE, ui_screens::menu_screen::BASE_CLASS_TABLE);
    psp_write16(obj + ui_screens::menu_screen::ARENA, 0);
    // A zero here makes the per-frame update return at once, so the object can be updated
    // harmlessly until INIT stores the layer manager.
    psp_write32(obj + ui_screens::menu_screen::LAYERS, 0);
    for (uint32_t k = 0; k < 4; ++k) psp_write32(obj + ui_screens::menu_screen::STEP + 4 * k, 0);
    psp_write32(obj + ui_screens::menu_screen::PAGE, 0);
    psp_write16(obj + ui_screens::menu_screen::SETTLE, 0);
    psp_write32(obj + ui_screens::menu_screen::VTABLE, VTABLE);
    // Clears six words, 0x24 to 0x3B, and stops just before FRAME_PART at 0x3C. The later fields
    // are not set here.
    for (uint32_t k = 0; k < 6; ++k) psp_write32(obj + STEPS3 + 4 * k, 0);
    psp_cpu.gpr[PSP_V0] = obj;
    psp_return();
}

void psp_func_0005A8E8() {
    uint32_t* r = psp_cpu.gpr;
    // The calls below reuse the argument registers and ra, so everything needed later is copied
    // out first.
    const uint32_t ra = r[PSP_RA], obj = r[PSP_A0], flags = r[PSP_A1];
    if (obj != 0) {
        psp_write32(obj + ui_screens::menu_screen::VTABLE, ui_screens::menu_screen::BASE_CLASS_TABLE);
        // Bit 0 of a1 asks for the memory to be freed too; without it the object is just set back
        // to the base table. A null object skips both.
        if (flags & 1) {
            PspCallSites c{DTOR};
            psp_set_args8(sys::globals::HEAP, obj);
            if (psp_call_next(sys::HEAP_DELETE, c)) return;
        }
    }
    psp_return_to(ra);
}

void psp_func_0005A924() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], obj = r[PSP_A0], page = r[PSP_A3];
    PspCallSites c{INIT};
    psp_write16(obj + ui_screens::menu_screen::ARENA, r[PSP_A1]);
    psp_write32(obj + ui_screens::menu_screen::LAYERS, r[PSP_A2]);
    psp_write32(obj + ui_screens::menu_screen::PAGE, page);
    psp_set_args8(page, 20);
    if (psp_call_next(ui_windows::CREATE_DYNAMIC_CUES, c)) return;
    if (menu_load_layout(c.fn, c.site, psp_read32(obj + ui_screens::menu_screen::LAYERS), BUNDLE_NAME)) return;
    psp_set_args8(page, 12, 12);
    if (psp_call_next(ui_screens::ITEM_TABLES, c)) return;
    // Empties the player cards on each entry to the lobby, so marks from an earlier session do not
    // carry over.
    for (uint32_t k = 0; k < data_progress::progress_model::PLAYER_CARDS_SIZE; ++k)
        psp_write8(data_progress::globals::PLAYER_CARDS + k, 0);
    psp_set_args8(obj + ui_screens::menu_screen::STEP, 0, 0);
    if (psp_call_next(inlined::STEP2_SET, c)) return;
    // Phase 0 is PHASE_START_UP, so the network start-up comes first once the outer step reaches
    // FRAME_RUN.
    psp_set_args8(obj + STEPS3, 0, 0);
    if (psp_call_next(inlined::STEP3_SET, c)) return;
    psp_return_to(ra);
}

// The class's one empty method: it fills a hook entry of the table.
void psp_func_0005AA54() { psp_return(); }
