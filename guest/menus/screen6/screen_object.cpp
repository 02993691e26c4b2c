// The slot-6 screen object: its constructor, the release of what the
// record-view rebuild gave it, the deleting destructor and the draw of its
// second layer manager.
#include "guest/menus/screen6/screen.h"
#include "guest/inline/exports.h"
#include "guest/multiplayer/view/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/layers/exports.h"

// Constructor: a0 the 0x2E30 bytes; v0 = the object.
void psp_func_0004AF4C() {
    constexpr uint32_t fn = 0x4AF4C;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], s = r[PSP_A0];
    uint32_t site = 0;
    psp_write32(s + ui_screens::menu_screen::VTABLE, ui_screens::menu_screen::BASE_CLASS_TABLE);
    psp_write16(s + ui_screens::menu_screen::ARENA, 0);
    psp_write32(s + ui_screens::menu_screen::LAYERS, 0);
    for (uint32_t o = S6_STEP; o < S6_STEP + 16; o += 4) psp_write32(s + o, 0);
    psp_write32(s + ui_screens::menu_screen::PAGE, 0);
    psp_write16(s + S6_COUNTER, 0);
    psp_write32(s + ui_screens::menu_screen::VTABLE, MS6_VTABLE);
    psp_set_args8(s + S6_FLAGS);
    if (psp_call_site(inlined::STORE_ZERO_WORD, fn, ++site)) return;
    for (uint32_t o : {S6_MODE, S6_ROOT, S6_NODE4, S6_MODE_NODE, S6_SLOT0_NODE, 164u}) psp_write32(s + o, 0);
    for (uint32_t o : {S6_EL0, S6_EL1, S6_EL2, S6_EL3, S6_EL4, S6_EL5, S6_EL6}) psp_write16(s + o, 0);
    const uint32_t spans[][2] = {{S6_SLOT_NODES, 32}, {168, 8}, {S6_VALUES, 14}, {S6_COUNTS, 14},
                                 {S6_SECONDS, 14}, {S6_STARTS, 14}};
    for (const auto& sp : spans)
        if (psp_fw_memset(s + sp[0], 0, sp[1], fn + 4 * ++site)) return;
    for (uint32_t o : {S6_ANCHOR_NODE, S6_NODE30, S6_NODE184, S6_NUMBER_NODE}) psp_write32(s + o, 0);
    psp_write16(s + S6_ITEM, 0);
    if (psp_fw_memset(s + S6_NODE192, 0, 8, fn + 4 * ++site)) return;
    psp_write16(s + S6_TOGGLE, 0);
    if (psp_fw_memset(s + S6_TOGGLE_A, 0, 8, fn + 4 * ++site)) return;
    for (uint32_t o : {S6_NODE13, S6_NODE220, S6_REDRAW_WAIT, S6_BACK_STATE, S6_BACK_BOUND}) psp_write32(s + o, 0);
    psp_set_args8(s + S6_PAGES);
    if (psp_call_site(MS6_PAGES_CONSTRUCT, fn, ++site)) return;
    psp_write32(s + S6_LM2, 0);
    psp_write32(s + S6_SPARE, 0);
    for (uint32_t o : {S6_ANCHOR_Z, S6_ANCHOR_Y, S6_ANCHOR_X}) psp_write32(s + o, 0);
    psp_write32(s + S6_SLOT_AVAILABLE, 1);
    psp_write32(s + S6_SLOT_NONE, 0);
    psp_write16(s + S6_EXIT_ARG, 0);
    psp_write16(s + S6_COOLDOWN, 0);
    r[PSP_V0] = s;
    psp_return_to(ra);
}

// Release (class-table entry 3): the board before the manager its rows live
// in, then the busy bit, which every run clears.
void psp_func_0004B0D8() {
    constexpr uint32_t fn = 0x4B0D8;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], s = r[PSP_A0];
    if (psp_read32(s + S6_LM2) != 0) {
        psp_set_args8(s + S6_PAGES);
        if (psp_call_site(multiplayer_view::BOARD_RELEASE, fn, 1)) return;
        const uint32_t lm2 = psp_read32(s + S6_LM2);
        if (lm2 != 0) {
            psp_set_args8(lm2, 3);
            if (psp_call_site(ui_layers::DESTROY, fn, 2)) return;
            psp_write32(s + S6_LM2, 0);
        }
    }
    psp_set_args8(gfx_texture::globals::CLIP_SWITCH, gfx_texture::globals::CLIP_SWITCH_BIT, 0);
    if (psp_call_site(inlined::SET_FLAGS8, fn, 3)) return;
    psp_return_to(ra);
}

// Deleting destructor (entry 1): a0 the screen or 0, a1 flags (bit 0 frees).
void psp_func_0004B134() {
    constexpr uint32_t fn = 0x4B134;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], s = r[PSP_A0], flags = r[PSP_A1];
    if (s == 0) {
        psp_return();
        return;
    }
    psp_write32(s + ui_screens::menu_screen::VTABLE, MS6_VTABLE);
    psp_set_args8(s);
    if (psp_call_fn_site(psp_func_0004B0D8, fn, 1)) return;
    psp_set_args8(s + S6_PAGES, 2);
    if (psp_call_site(MS6_PAGES_DESTROY, fn, 2)) return;
    psp_write32(s + ui_screens::menu_screen::VTABLE, ui_screens::menu_screen::BASE_CLASS_TABLE);
    if (flags & 1) {
        psp_set_args8(sys::globals::HEAP, s);
        if (psp_call_site(sys::HEAP_DELETE, fn, 3)) return;
    }
    psp_return_to(ra);
}

// Draw (entry 5): only the second manager, where the board keeps its rows.
void psp_func_0004B1A8() {
    constexpr uint32_t fn = 0x4B1A8;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], lm2 = psp_read32(r[PSP_A0] + S6_LM2);
    if (lm2 != 0) {
        psp_set_args8(lm2);
        if (psp_call_site(ui_layers::DRAW, fn, 1)) return;
    }
    psp_return_to(ra);
}

// The return points after the calls of these four: nothing records the
// registers they would resume with.
#define MS6_UNRESUMABLE(a) void psp_at_##a() { psp_unresumable_entry(0x##a); }
MS6_OBJECT_LABELS(MS6_UNRESUMABLE)
#undef MS6_UNRESUMABLE
