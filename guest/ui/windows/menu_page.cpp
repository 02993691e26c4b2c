// The menu page: init, bind to a layer manager, draw and close its screen,
// reset its screen items and release it with everything it owns.
#include "guest/ui/windows/windows.h"
#include "guest/crt/exports.h"
#include "guest/data/tables/exports.h"
#include "guest/flow/exports.h"
#include "guest/inline/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/dialogs/exports.h"
#include "guest/ui/list_sources/exports.h"

// Carries a menu page from construction to release, taking its arguments from the guest registers
// and working on the page record in guest memory. Init leaves the page with no manager and no
// screen, bind attaches a manager and empties the cue slots, and draw and close reach the current
// screen through its virtual table. Destroy runs close and the item release first, then lets go of
// the list sources, the archives and the dynamic slots. Throughout, a true result from a call
// means the function is being unwound and must return at once, without its remaining steps.
MW_PAGE_PIECES(MW_PIECE)

void psp_func_00040710() {
    constexpr uint32_t fn = 0x40710;
    const uint32_t page = psp_cpu.gpr[PSP_A0], arena = psp_cpu.gpr[PSP_A1];
    // The page and the return address are held in locals because the calls below load the argument
    // registers and the return address anew.
    const uint32_t ra = psp_cpu.gpr[PSP_RA];
    psp_write16(page + MP_ARENA, arena);
    psp_write32(page + MP_MANAGER, 0);
    if (psp_call_site(inlined::STORE_WORD, fn, 1, {page + MP_WORD8, 0, 0, 0, 0, 0})) return;
    psp_write32(page + MP_SCREEN, 0);
    psp_write32(page + MP_OWNER, 0);
    psp_set_arg_list({page + MP_SLOTS, FIXED_SLOTS, SLOT_SIZE, inlined::LIST_ROW_CTOR, 0, 0});
    if (psp_call_site(crt::ARRAY_CONSTRUCT, fn, 2)) return;
    psp_write32(page + MP_SLOT_COUNT_WORD, 0);
    psp_write32(page + MP_DYN_SLOTS, 0);
    psp_set_arg_list({page + MP_COUNTERS, COUNTERS, COUNTER_SIZE, inlined::MENU_PAGE_RECORD_CTOR, 0, 0});
    if (psp_call_site(crt::ARRAY_CONSTRUCT, fn, 3)) return;
    // Three runs of different widths, each with an exclusive end: by the offsets in exports.h, 16
    // words from 0x684, four halfwords from 0x6C4 and six words from 0x6CC. The last run stops
    // short of the stop-loading word at 0x6E4, which bind clears. The item and anchor arrays are
    // not cleared either; their zero counts keep the release loops from reading them.
    for (uint32_t off = MP_SOURCES; off < MP_ITEM_COUNT; off += 4) psp_write32(page + off, 0);
    for (uint32_t off = MP_ITEM_COUNT; off < MP_SLOTS_USED; off += 2) psp_write16(page + off, 0);
    for (uint32_t off = MP_SLOTS_USED; off < MP_STOP_LOADING; off += 4) psp_write32(page + off, 0);
    psp_cpu.gpr[PSP_V0] = page;
    psp_return_to(ra);
}

// Expects a page that init has set up and a nonzero manager, since a word is written into the
// manager's own record. Resets the slot, counter and loading state as well as two file manager
// flags, so nothing left from an earlier binding carries over.
void psp_func_00041068() {
    constexpr uint32_t fn = 0x41068;
    const uint32_t page = psp_cpu.gpr[PSP_A0], manager = psp_cpu.gpr[PSP_A1];
    const uint32_t ra = psp_cpu.gpr[PSP_RA];
    psp_write32(page + MP_MANAGER, manager);
    psp_write32(manager + ui_layers::ui_layer_manager::ATTACH, 1);
    psp_write32(page + MP_WORD10, 0);
    if (psp_call_site(inlined::LIST_ROWS_CLEAR, fn, 1, {page + MP_SLOTS, 0, 0, 0, 0, 0})) return;
    psp_write32(page + MP_SLOTS_USED, 0);
    psp_write32(page + MP_COUNTING, 0);
    psp_write32(page + MP_STOP_LOADING, 0);
    psp_write8(files_manager::globals::FILE_MANAGER_ALT_ERROR_FLAG, 0);
    psp_write8(files_manager::globals::FILE_MANAGER_MISSING_FLAG, 0);
    // The second half: the pending words, then the flow notification.
    for (uint32_t i = 0; i < FIXED_SLOTS; ++i) {
        // With 12-byte slots from 0x1C, slot 3 has its pending word at 0x1C + 36 + 8 = 0x48.
        psp_write32(page + MP_SLOTS + SLOT_SIZE * i + CS_PENDING, 0);
        psp_preempt_check();
    }
    // The owner word is compared with one special value; with that owner the page is bound without
    // telling the flow controller.
    if (psp_read32(page + MP_OWNER) != MW_OWNER_QUIET) {
        if (psp_call_site(flow::DISPATCH, 0x410B4, 1, {flow::globals::FLOW_CONTROLLER, 0, 0, 0, 0, 0})) return;
    }
    psp_return_to(ra);
}

namespace {
// Calls virtual entry `entry` of the screen (a0 = screen + its adjustment).
bool screen_call(uint32_t screen, uint32_t entry, uint32_t a1, uint32_t fn, uint32_t site) {
    const uint32_t vt = psp_read32(screen + ui_screens::menu_screen::VTABLE);
    // A table entry holds a signed 16-bit adjustment at +0 and the function address at +4. The
    // adjustment is sign-extended before it is added, so 0xFFF8 moves the screen pointer back by
    // 8.
    const uint32_t adjust = psp_s16(psp_read16(vt + entry));
    psp_set_arg_list({screen + adjust, a1, 0, 0, 0, 0});
    return psp_call_site(psp_read32(vt + entry + 4), fn, site);
}
} // namespace

// The caller's a1 is handed on to the screen unchanged. A page without a screen draws nothing.
void psp_func_000410F8() {
    const uint32_t page = psp_cpu.gpr[PSP_A0];
    const uint32_t ra = psp_cpu.gpr[PSP_RA];
    const uint32_t screen = psp_read32(page + MP_SCREEN);
    if (screen == 0) { psp_return(); return; }
    if (screen_call(screen, ui_screens::menu_screen::VSLOT_DRAW, psp_cpu.gpr[PSP_A1], 0x410F8, 1)) return;
    psp_return_to(ra);
}

// Works in two steps, the close hook and then the destructor. Without a screen it returns early
// and leaves the closed word as it was, so that word is set only when there was a screen to close.
void psp_func_00040814() {
    constexpr uint32_t fn = 0x40814;
    const uint32_t page = psp_cpu.gpr[PSP_A0];
    const uint32_t ra = psp_cpu.gpr[PSP_RA];
    const uint32_t screen = psp_read32(page + MP_SCREEN);
    if (screen == 0) { psp_return(); return; }
    if (screen_call(screen, ui_screens::menu_screen::VSLOT_CLOSE, psp_cpu.gpr[PSP_A1], fn, 1)) return;
    // The release hook may have taken the screen off the page itself.
    const uint32_t still = psp_read32(page + MP_SCREEN);
    if (still != 0 && screen_call(still, ui_screens::menu_screen::VSLOT_DESTRUCTOR, 3, fn, 2)) return;
    psp_write32(page + MP_SCREEN, 0);
    psp_write32(page + MP_CLOSED, 1);
    psp_return_to(ra);
}

// Takes both lists apart from the end, reading the count from the page again on each turn. Null
// entries are just dropped from the count.
void psp_func_0004088C() {
    const uint32_t page = psp_cpu.gpr[PSP_A0];
    const uint32_t ra = psp_cpu.gpr[PSP_RA];
    // Anchors, from the last to the first.
    while (int32_t n = s16(psp_read16(page + MP_ANCHOR_COUNT))) {
        const uint32_t anchor = psp_read32(page + MP_ANCHORS + 4u * (uint32_t)(n - 1));
        if (anchor != 0) {
            if (psp_call_site(sys::HEAP_DELETE, 0x408B8, 1, {sys::globals::HEAP, anchor, 0, 0, 0, 0})) return;
        }
        // The count goes down before the preemption check, so at that point the page no longer
        // lists the freed anchor. With a count of 3, entry 2 is freed and 2 is stored, then entry
        // 1, then entry 0.
        psp_write16(page + MP_ANCHOR_COUNT, (uint32_t)(n - 1));
        psp_preempt_check();
    }
    // Then the items, each giving back the resource it holds first.
    while (int32_t n = s16(psp_read16(page + MP_ITEM_COUNT))) {
        const uint32_t item = psp_read32(page + MP_ITEMS + 4u * (uint32_t)(n - 1));
        if (item != 0) {
            if (psp_read32(item + ui_screens::screen_item::TEXT) != 0) {
                // The resource and the key are read out of the item, so this has to come before
                // the item is deleted.
                psp_set_arg_list({psp_read32(item + ui_screens::screen_item::RESOURCE),
                                  psp_read32(item + ui_screens::screen_item::TEXT_KEY), 0, 0, 0, 0});
                if (psp_call_site(ui_dialogs::DISCARD_TEXT_OBJECT, 0x408FC, 1)) return;
                psp_write32(item + ui_screens::screen_item::TEXT, 0);
            }
            if (psp_call_site(sys::HEAP_DELETE, 0x408FC, 2, {sys::globals::HEAP, item, 0, 0, 0, 0})) return;
        }
        psp_write16(page + MP_ITEM_COUNT, (uint32_t)(n - 1));
        psp_preempt_check();
    }
    psp_write16(page + MP_ITEM_COUNT, 0);
    psp_write16(page + MP_ANCHOR_COUNT, 0);
    psp_return_to(ra);
}

// Each step before the last needs the page record, so its memory is freed at the end and only when
// bit 0 of the flags is set. A null page is accepted and ignored.
void psp_func_00040FB0() {
    constexpr uint32_t fn = 0x40FB0;
    const uint32_t page = psp_cpu.gpr[PSP_A0], flags = psp_cpu.gpr[PSP_A1];
    const uint32_t ra = psp_cpu.gpr[PSP_RA];
    if (page == 0) { psp_return(); return; }
    if (psp_call_fn_site(psp_func_00040814, fn, 1, {page, 0, 0, 0, 0, 0})) return;
    if (psp_call_fn_site(psp_func_0004088C, fn, 2, {page, 0, 0, 0, 0, 0})) return;
    static constexpr uint32_t releases[] = {ui_list_sources::SOURCE0_RELEASE, ui_list_sources::SOURCE5_RELEASE,
                                            ui_list_sources::SOURCE1_RELEASE,
                                            ui_list_sources::SOURCE2_RELEASE, ui_list_sources::SOURCE3_RELEASE,
                                            ui_list_sources::SOURCE4_RELEASE};
    // The six releases take call numbers 3 to 8, and the archive release that follows has the
    // fixed number 9. A seventh entry in the table would also use 9, so the later numbers must
    // move with the table's length.
    uint32_t site = 3;
    for (uint32_t release : releases) {
        if (psp_call_site(release, fn, site++, {page, 0, 0, 0, 0, 0})) return;
    }
    if (psp_call_site(data_tables::RELEASE_ALL_ARCHIVES, fn, 9, {data_tables::globals::GAME_DATABASE, 0, 0, 0, 0, 0}))
        return;
    const uint32_t slots = psp_read32(page + MP_DYN_SLOTS);
    if (slots != 0) {
        if (psp_call_site(crt::ARRAY_DESTROY, fn, 10, {slots, 0xFFFFFFFFu, SLOT_SIZE, 0, 1, 0})) return;
        // Cleared because the page record outlives this call when bit 0 of the flags is not set; a
        // later destroy then skips the array.
        psp_write32(page + MP_DYN_SLOTS, 0);
    }
    if (flags & 1) {
        if (psp_call_site(sys::HEAP_DELETE, fn, 11, {sys::globals::HEAP, page, 0, 0, 0, 0})) return;
    }
    psp_return_to(ra);
}
