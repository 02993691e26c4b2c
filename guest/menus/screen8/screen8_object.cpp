// The slot-8 screen object: constructor, deleting destructor, reset, and
// the release of everything the screen loaded.
#include "guest/menus/screen8/screen8.h"
#include "guest/files/cache/exports.h"
#include "guest/files/manager/exports.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/gfx/display/exports.h"
#include "guest/inline/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/dialogs/exports.h"

using namespace ms8;

namespace {

// Builds, empties and tears down the slot-8 screen object in guest memory. The constructor clears
// its own fields, gives the label elements their defaults and ends with the reset, which set-up
// runs a second time. The release frees what the screen loaded and takes a zero BUNDLE to mean
// there is nothing to do. The deleting destructor releases none of that, so the release has to
// come first.
void element_defaults(uint32_t e) {
    for (uint32_t o = 0; o < ui_dialogs::text_placement::SIZE; o += 4) psp_write32(e + o, 0);
    // Written after the zero loop, which covers these three words too; in the other order they
    // would end up 0.
    for (uint32_t o : {24u, 40u, 44u}) psp_write_f32(e + o, 1.0f);
    psp_write32(e + 72, 0xFFFFFFFFu);
}

} // namespace

// Constructor: a0 = 0x290C bytes; v0 = the object.
void psp_func_000602A0() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], s = r[PSP_A0];
    // The base table stands while the fields are cleared and the screen's own table replaces it
    // further down, as in C++ construction. The destructor goes back to the base table.
    psp_write32(s + ui_screens::menu_screen::VTABLE, ui_screens::menu_screen::BASE_CLASS_TABLE);
    psp_write16(s + ui_screens::menu_screen::ARENA, 0);
    psp_write32(s + ui_screens::menu_screen::LAYERS, 0);
    psp_set_args6(s + STEP, 0, 8);
    psp_call_fn_at(psp_import_000E4838, 0x602D8);
    // A set unwind flag ends the function at once, before v0 and the return address are set. The
    // same check follows the other guest calls.
    if (psp_cpu.unwind) return;
    psp_set_args6(s + STEP + 8, 0, 8);
    psp_call_fn_at(psp_import_000E4838, 0x602E8);
    if (psp_cpu.unwind) return;
    psp_write32(s + ui_screens::menu_screen::PAGE, 0);
    psp_write16(s + DELAY, 0);
    psp_write32(s + STEP + 8, 0);
    psp_write32(s + ui_screens::menu_screen::VTABLE, VTABLE);
    psp_write32(s + BUNDLE, 0);
    element_defaults(s + LABELS);
    // Takes eight elements in a row from MARKER_LABELS, twice the four markers, so the layout must
    // keep eight of them contiguous there. The site address changes at k = 4.
    for (uint32_t k = 0; k < 8; ++k) {
        psp_set_args6(s + MARKER_LABELS + ui_dialogs::text_placement::SIZE * k);
        psp_call_addr_at(inlined::LAYOUT_DRAW_PARAMS_CTOR, k < 4 ? 0x6037C : 0x60390);
        if (psp_cpu.unwind) return;
    }
    psp_set_args6(s);
    psp_call_fn_at(psp_func_000601BC, 0x60398);
    if (psp_cpu.unwind) return;
    r[PSP_V0] = s;
    psp_return_to(ra);
}

// Deleting destructor: a0 = the object or 0, a1 = flags (bit 0 frees).
void psp_func_000603B0() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], s = r[PSP_A0], flags = r[PSP_A1];
    if (s != 0) {
        psp_write32(s + ui_screens::menu_screen::VTABLE, ui_screens::menu_screen::BASE_CLASS_TABLE);
        // Flags of 1 or 3 free the memory, 0 or 2 only put the base table back.
        if (flags & 1) {
            psp_set_args6(sys::globals::HEAP, s);
            psp_call_addr_at(sys::HEAP_DELETE, 0x603E0);
            if (psp_cpu.unwind) return;
        }
    }
    psp_return_to(ra);
}

// Reset: the display-object pointers, the change marks and the dot table.
void psp_func_000601BC() {
    // Only forgets pointers and frees nothing, so a screen that still owns sprites must go through
    // the release before this.
    const uint32_t s = psp_cpu.gpr[PSP_A0];
    // Treats everything from BANNER to ROUND_BADGE as consecutive words; a field added between
    // them is zeroed as well.
    for (uint32_t o = BANNER; o <= ROUND_BADGE; o += 4) psp_write32(s + o, 0);
    psp_write32(s + FINAL_IMAGE, 0);
    psp_write32(s + FINAL_MARK, 0);
    for (uint32_t i = 0; i < MAX_SLOTS; ++i) {
        for (uint32_t o : {212u, CHART_TAG, FINAL_PLAYER, ROW_OBJ}) psp_write32(s + o + 4 * i, 0);
        for (uint32_t k = 0; k < 7; ++k) psp_write32(s + ROW_CELLS + 28 * i + 4 * k, 0);
        psp_write32(s + SLOT_VALUES + 4 * i, 0);
    }
    for (uint32_t n = 0; n < MAX_MARKS; ++n) psp_write32(s + CHANGE_MARKS + 4 * n, 0);
    psp_write32(s + MARK_COUNT, 0);
    // Zeroed, not filled with the step index: the dot step takes a non-zero
    // entry for a sprite it made.
    for (uint32_t t = 0; t < MAX_SLOTS * MAX_ROUNDS * COLUMNS; ++t) psp_write32(s + SPRITES + 4 * t, 0);
    psp_return();
}

// Release (class-table entry 3).
void psp_func_000603EC() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], s = r[PSP_A0];
    Sites site{0x603EC};
    if (psp_read32(s + BUNDLE) == 0) {
        psp_return();
        return;
    }
    // True means the guest call unwound, not that something was dropped. A font that is not in the
    // cache gives false, and its text object is skipped.
    auto drop_instance = [&](uint32_t e) {
        psp_set_args6(sys::globals::RESOURCE_CACHE, psp_read32(e + ui_dialogs::text_placement::FONT));
        if (site.call(ui_dialogs::CACHE_FIND_FONT)) return true;
        const uint32_t res = psp_v0();
        if (res == 0) return false;
        psp_set_args6(res, psp_read32(e + ui_dialogs::text_placement::OBJECT));
        return site.call(ui_dialogs::DISCARD_TEXT_OBJECT);
    };
    if (drop_instance(s + LABELS)) return;
    for (uint32_t i = 0; players_below(i); ++i) {
        if (drop_instance(s + NAME_LABELS + ui_dialogs::text_placement::SIZE * i)) return;
        if (drop_instance(s + MARKER_LABELS + ui_dialogs::text_placement::SIZE * i)) return;
    }
    psp_set_args6(psp_read32(s + BUNDLE));
    if (site.call(gfx_display::CLEAR_LIST)) return;
    psp_set_args6(psp_read32(s + BUNDLE));
    if (site.call(gfx_bundles::RELEASE)) return;
    if (psp_read32(s + BUNDLE) != 0) {
        psp_set_args6(psp_read32(s + BUNDLE), 3);
        if (site.call(gfx_bundles::DESTROY)) return;
        psp_write32(s + BUNDLE, 0);
    }
    // Walks the whole table and not just the present players and rounds, so no entry depends on
    // the counts still being what they were.
    for (uint32_t t = 0; t < MAX_SLOTS * MAX_ROUNDS * COLUMNS; ++t) {
        const uint32_t at = s + SPRITES + 4 * t;
        if (psp_read32(at) == 0) continue;
        psp_set_args6(sys::globals::SPRITE_POOL, psp_read32(at));
        if (site.call(files_cache::SPRITE_FREE)) return;
        const uint32_t sp = psp_read32(at);
        if (sp != 0) {
            // The class table hangs at +176 of the sprite. Its entry at +8 is a signed halfword
            // added to the object pointer, followed at +12 by the function to call.
            const uint32_t vt = psp_read32(sp + 176);
            psp_set_args6(sp + psp_s16(psp_read16(vt + 8)), 3);
            if (site.call(psp_read32(vt + 12))) return;
        }
        // Cleared before the preempt check, so a switch there cannot find a pointer to a sprite
        // already freed.
        psp_write32(at, 0);
        psp_preempt_check();
    }
    for (uint32_t key : {FINAL_HASH, FINAL_HASH + 4}) {
        psp_set_args6(files_cache::globals::FILE_CACHE, psp_read32(s + key));
        if (site.call(files_cache::RELEASE)) return;
    }
    for (uint32_t i = 0; players_below(i); ++i) {
        psp_set_args6(files_cache::globals::FILE_CACHE, psp_read32(s + PLAYER_HASH + 4 * i));
        if (site.call(files_cache::RELEASE)) return;
    }
    // From the exit on (steps 9 and 10) the round count is one lower than
    // when the load start opened the round pictures: drop every one opened.
    const uint32_t step = psp_read32(s + STEP);
    // With three rounds opened, step 8 lowers the record to 2 and CLOSING adds the one back,
    // giving 3; a release from an earlier step reads 3 directly.
    const int32_t opened = s32at(data_progress::globals::PLAY_RECORD) +
        ((step == CLOSING || step == MESSAGE_WAIT) ? 1 : 0);
    for (uint32_t k = 0; (int32_t)k < opened; ++k) {
        if (k >= MAX_ROUNDS) {
            guard(GUARD_ROUNDS, "round count above 4");
            break;
        }
        psp_set_args6(files_cache::globals::FILE_CACHE, psp_read32(s + ROUND_HASH + 4 * k));
        if (site.call(files_cache::RELEASE)) return;
    }
    // The archives close last, after the cached files have been released.
    for (uint32_t key : {FINAL_ARCHIVE, PLAYER_ARCHIVE, ROUND_ARCHIVE}) {
        psp_set_args6(files_manager::globals::FILE_MANAGER, psp_read32(s + key));
        if (site.call(files_manager::CLOSE)) return;
    }
    psp_return_to(ra);
}
