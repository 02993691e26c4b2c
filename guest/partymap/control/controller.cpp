// The party controller: construction, set-up of its four members, their
// release, the step start through which every move of the party goes, and
// the controller's per-frame update and draw.
#include "guest/partymap/control/control.h"
#include "guest/audio/sound/exports.h"
#include "guest/inline/exports.h"
#include "guest/partymap/objects/exports.h"
#include "guest/partymap/view/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/layers/exports.h"

using namespace pmc;

namespace {

// Allocates `size` bytes from the heap's current arena and constructs the
// block with `ctor` when it came; stores the block (or 0) at ctrl + slot.
// False when an unwind passed.
bool make_member(uint32_t ctrl, uint32_t slot, uint32_t size, uint32_t ctor, uint32_t fn, uint32_t site) {
    uint32_t* r = psp_cpu.gpr;
    psp_set_args(sys::globals::HEAP, size, 0);
    if (psp_call_site(sys::HEAP_ALLOC, fn, site)) return false;
    const uint32_t block = r[PSP_V0];
    if (block != 0) {
        r[PSP_A0] = block;
        if (psp_call_site(ctor, fn, site + 1)) return false;
    }
    psp_write32(ctrl + slot, block);
    return true;
}

} // namespace

uint32_t pmc::cell_attribute(uint32_t map_obj, uint32_t col, uint32_t row) {
    const uint32_t grid = map_obj ? psp_read32(map_obj + partymap_view::map_object::GRID) : 0;
    if (grid == 0) return 0;
    const uint32_t w = psp_read16(grid + partymap_view::map_grid::WIDTH),
                   h = psp_read16(grid + partymap_view::map_grid::HEIGHT);
    const uint32_t index = row * w + col;
    if (col < w && row < h && index < partymap_view::map_grid::MAX_CELLS)
        return psp_read16(grid + partymap_view::map_grid::CELLS + 4 * index) & 0xFF;
    guard(GUARD_CELL, "a cell outside the map: read as a stop cell");
    return 0;
}

// Constructor: a0 = 96-byte block; v0 = the block.
void psp_func_0009CF30() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    const uint32_t ctrl = r[PSP_A0];
    r[PSP_A0] = ctrl + FLAGS;
    if (psp_call_site(inlined::STORE_ZERO_WORD, 0x0009CF30, 1)) return;
    psp_write32(ctrl + P2, 0);
    psp_write32(ctrl + BG, 0);
    psp_write32(ctrl + MAP_OBJ, 0);
    psp_write32(ctrl + FLAGS, 0);
    psp_write32(ctrl + LAST_VCOUNT, 0);
    psp_write32(ctrl + BUMP_COOLDOWN, 0);
    r[PSP_V0] = ctrl;
    psp_return_to(ra);
}

// Set-up: a0 = controller, a1 = map id, a2/a3 = start column/row (signed
// low bytes), t0 = map file key, t1 = background file key.
void psp_func_0009D05C() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    const uint32_t ctrl = r[PSP_A0];
    const uint32_t map_id = r[PSP_A1] & 0xFF;
    const uint32_t bg_key = r[PSP_T1];
    psp_write_f32(ctrl + POS_X, (float)(int8_t)(r[PSP_A2] & 0xFF));
    psp_write_f32(ctrl + POS_Y, (float)(int8_t)(r[PSP_A3] & 0xFF));
    psp_write8(ctrl + MAP_ID, map_id);
    psp_write32(ctrl + MAP_FILE_KEY, r[PSP_T0]);

    if (!make_member(ctrl, BG, partymap_view::map_background::SIZE, partymap_view::BACKGROUND_CONSTRUCT, 0x0009D05C, 1))
        return;
    if (const uint32_t bg = psp_read32(ctrl + BG)) {
        psp_set_args(bg, psp_read8(ctrl + MAP_ID), bg_key);
        if (psp_call_site(partymap_view::BACKGROUND_SELECT, 0x0009D05C, 3)) return;
    } else {
        guard(GUARD_NO_MEMBER, "no background: its selection is skipped");
    }
    if (!make_member(ctrl, MAP_OBJ, partymap_view::map_object::SIZE, partymap_view::MAP_CONSTRUCT, 0x0009D05C, 4))
        return;
    if (!make_member(ctrl, UI_LAYERS, ui_layers::ui_layer_manager::SIZE, ui_layers::INIT, 0x0009D05C, 6)) return;
    if (const uint32_t ui = psp_read32(ctrl + UI_LAYERS)) {
        psp_set_args(ui, UI_LAYER_COUNT, UI_ELEMENT_COUNT);
        if (psp_call_site(ui_layers::ALLOC_TABLES, 0x0009D05C, 8)) return;
    } else {
        guard(GUARD_NO_MEMBER, "no UI layer list: its tables are skipped");
    }
    if (!make_member(ctrl, P2, partymap_objects::party_avatar::SIZE, partymap_objects::AVATAR_CONSTRUCT, 0x0009D05C, 9))
        return;
    psp_set_args(ctrl + FLAGS, LOAD_PENDING, 1);
    if (psp_call_site(inlined::SET_FLAGS32, 0x0009D05C, 11)) return;
    psp_set_args(ctrl + FLAGS, MAP_READY, 0);
    if (psp_call_site(inlined::SET_FLAGS32, 0x0009D05C, 12)) return;
    psp_return_to(ra);
}

// Release: deletes the four members (each that is 0 is skipped).
void psp_func_0009CF70() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    const uint32_t ctrl = r[PSP_A0];
    if (const uint32_t bg = psp_read32(ctrl + BG)) {
        psp_set_args(bg, 3);
        if (psp_call_site(partymap_view::BACKGROUND_DELETE, 0x0009CF70, 1)) return;
        psp_write32(ctrl + BG, 0);
    }
    if (const uint32_t mo = psp_read32(ctrl + MAP_OBJ)) {
        psp_set_args(mo, 3);
        if (psp_call_site(partymap_view::MAP_DELETE, 0x0009CF70, 2)) return;
        psp_write32(ctrl + MAP_OBJ, 0);
    }
    if (const uint32_t p2 = psp_read32(ctrl + P2)) {
        const uint32_t entry = psp_read32(p2 + partymap_objects::party_avatar::VTABLE) + 8;
        psp_set_args(p2 + psp_s16(psp_read16(entry)), 3);
        if (psp_call_site(psp_read32(entry + 4), 0x0009CF70, 3)) return;
        psp_write32(ctrl + P2, 0);
    }
    if (const uint32_t ui = psp_read32(ctrl + UI_LAYERS)) {
        psp_set_args(ui, 3);
        if (psp_call_site(ui_layers::DESTROY, 0x0009CF70, 4)) return;
        psp_write32(ctrl + UI_LAYERS, 0);
    }
    psp_return_to(ra);
}

// Deleting destructor: a0 = controller or 0, a1 = flags (bit 0: free it).
void psp_func_0009D00C() {
    psp_release_and_delete(0x0009D00C, psp_func_0009CF70, sys::globals::HEAP, sys::HEAP_DELETE);
}

// Step start: a0 = controller, f12/f13 = the step (cells).
void psp_func_0009D1E0() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    const uint32_t ctrl = r[PSP_A0];
    const float dx = psp_cpu.fpr[12], dy = psp_cpu.fpr[13];
    psp_write32(ctrl + FLAGS, psp_read32(ctrl + FLAGS) | STEPPED);
    psp_write_f32(ctrl + STEP_X, dx);
    psp_write_f32(ctrl + STEP_Y, dy);
    psp_write_f32(ctrl + POS_X, psp_read_f32(ctrl + POS_X) + dx);
    psp_write_f32(ctrl + POS_Y, psp_read_f32(ctrl + POS_Y) + dy);
    const float ix = (float)(int32_t)psp_s16(psp_trunc_w_s(dx));
    const float iy = (float)(int32_t)psp_s16(psp_trunc_w_s(dy));
    const uint32_t p2 = psp_read32(ctrl + P2);
    const uint32_t mo = psp_read32(ctrl + MAP_OBJ);
    if (p2 != 0) {
        psp_write_f32(p2 + partymap_objects::party_avatar::SPARE, ix);
        psp_write_f32(p2 + partymap_objects::party_avatar::SPARE_Y, iy);
    } else {
        guard(GUARD_NO_MEMBER, "no avatar: its step is skipped");
    }
    if (mo == 0) {
        guard(GUARD_NO_MEMBER, "no map object: the follow is skipped");
    } else {
        psp_write_f32(mo + partymap_view::map_object::OBJ_OFF_X, ix);
        psp_write_f32(mo + partymap_view::map_object::OBJ_OFF_Y, iy);
        psp_set_args(mo, ctrl + POS_X);
        if (psp_call_site(partymap_view::CAMERA_FOLLOW, 0x0009D1E0, 1)) return;
    }
    // The cue of the cell now under the party; a cell outside the map (or
    // past the record) is a plain stop cell.
    const uint32_t attribute = cell_attribute(mo, psp_trunc_w_s(psp_read_f32(ctrl + POS_X)) & 0xFFFF,
                                              psp_trunc_w_s(psp_read_f32(ctrl + POS_Y)) & 0xFFFF);
    psp_set_args(audio_sound::globals::BGM, (attribute & 0xF0) == 0x90 ? CUE_PASSAGE : CUE_STEP);
    if (psp_call_site(audio_sound::PLAY_SYSTEM_SOUND, 0x0009D1E0, 2)) return;
    psp_return_to(ra);
}

// Step start along a stored vector: a0 = controller, a1 = two f32.
void psp_func_0009D5B0() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    psp_cpu.fpr[12] = psp_read_f32(r[PSP_A1]);
    psp_cpu.fpr[13] = psp_read_f32(r[PSP_A1] + 4);
    if (psp_call_fn_site(psp_func_0009D1E0, 0x0009D5B0, 1)) return;
    psp_return_to(ra);
}

// Per-frame update: map object, background bundle, UI layers. A member
// that could not be allocated has its call skipped.
void psp_func_0009DBC0() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    const uint32_t ctrl = r[PSP_A0];
    const uint32_t calls[3][2] = {{MAP_OBJ, partymap_view::MAP_UPDATE}, {BG, partymap_view::BACKGROUND_BUNDLE_STEP},
                                  {UI_LAYERS, ui_layers::UPDATE}};
    for (uint32_t i = 0; i < 3; ++i) {
        if (!member(ctrl, calls[i][0])) continue;
        r[PSP_A0] = psp_read32(ctrl + calls[i][0]);
        if (psp_call_site(calls[i][1], 0x0009DBC0, i + 1)) return;
    }
    psp_return_to(ra);
}

// Draw, back to front: background, map layers, avatar hook, UI layers.
void psp_func_0009DBF8() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    const uint32_t ctrl = r[PSP_A0];
    const uint32_t calls[4][2] = {{BG, partymap_view::BACKGROUND_DRAW}, {MAP_OBJ, partymap_view::MAP_DRAW},
                                  {P2, partymap_objects::AVATAR_DRAW}, {UI_LAYERS, ui_layers::DRAW}};
    for (uint32_t i = 0; i < 4; ++i) {
        if (!member(ctrl, calls[i][0])) continue;
        r[PSP_A0] = psp_read32(ctrl + calls[i][0]);
        if (psp_call_site(calls[i][1], 0x0009DBF8, i + 1)) return;
    }
    psp_return_to(ra);
}
