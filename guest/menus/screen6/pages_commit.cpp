// Settling a page: the page commit, the two page switches with the choice
// read-back, the write-back into a progress record, the row layout for a
// progress record and the rebuild of the choice elements from the board's
// edit block, with the part-name operation that names an item's graphics.
#include "guest/menus/screen6/pages.h"
#include "guest/data/progress/exports.h"
#include "guest/multiplayer/view/exports.h"
#include "guest/scenes/exports.h"
#include "guest/ui/layers/exports.h"

namespace {

// Follows two guest pointers, from the catalog entry to its row and then to the row's VALUE. There
// is no null test here, so callers check the entry first. They store the result with psp_write16,
// so only the low 16 bits are kept.
uint32_t choice_value(uint32_t entry) {
    return psp_read32(psp_read32(entry + scenes::catalog_entry::ROW) + data_tables::catalog_row::VALUE);
}

// The returned bool is the call's own outcome, not whether anything was found: on true the caller
// must return at once. The entry found is in v0, and callers treat 0 as no entry for that element.
bool lookup(uint32_t item, uint32_t e, uint32_t f, uint32_t site) {
    psp_set_args6(psp_read32(shell::globals::CURRENT_SCENE), item, e);
    return psp_call_site(scenes::CATALOG_FIND_ID, f, site);
}
// Moves an element away by giving it the offset PG_OFF on both axes. FOCUS has to come first,
// because SET_CURRENT_OFFSET receives the manager and two offsets but no element. It uses two site
// numbers, site and site + 1, so callers must leave a gap of two.
bool hide(uint32_t mgr, uint32_t e, uint32_t f, uint32_t site) {
    psp_set_args6(mgr, e);
    if (psp_call_site(ui_layers::FOCUS, f, site)) return true;
    psp_set_args6(mgr, PG_OFF, PG_OFF);
    return psp_call_site(ui_layers::SET_CURRENT_OFFSET, f, site + 1);
}

// Indexed by page number: 0xAD034 at index 2 is the arm of page 2. commit_arm turns an address
// back into that index, so the order of the table must not change.
constexpr uint32_t k_commit_arms[7] = {0xAD01C, 0xAD028, 0xAD034, 0xAD03C, 0xAD054, 0xAD06C, 0xAD074};
// The read-back's row actions and the items they look up (7: none).
constexpr uint32_t k_readback_arms[5] = {0xAD2A4, 0xAD2D8, 0xAD30C, 0xAD340, 0xAD370};
constexpr uint32_t k_readback_items[5] = {5, 4, 6, 2, 7};
// The rebuild's row arms: item (3 stands for 3 or 4 by value; 7: skipped)
// and restart animation (-1: the plain restart).
constexpr uint32_t k_rebuild_arms[10] = {0xAD714, 0xAD720, 0xAD73C, 0xAD748, 0xAD760,
                                         0xAD778, 0xAD790, 0xAD7A0, 0xAD7B0, 0xAD7BC};
constexpr uint32_t k_rebuild_items[10] = {5, 3, 6, 6, 6, 6, 6, 6, 2, 7};
// Runs parallel to k_rebuild_arms and k_rebuild_items. The arm 0xAD73C at index 2 gives item 6
// with animation 5, and the arm 0xAD7A0 at index 7 gives item 6 with animation 0.
constexpr int32_t k_rebuild_anims[10] = {-1, -1, 5, 4, 3, 2, 1, 0, -1, -1};

} // namespace

// ---- page commit -----------------------------------------------------------------------
// Frame (32 bytes): s0..s3 saved at +0..+12, ra +16. Working registers:
// s0 = the object; from the page arm on s1 = the page's RowBinding and
// s2 = the page; in the list loops s3 = the line. Every inner entry below
// starts in that frame with those registers.
namespace {

constexpr uint32_t k_commit_common = 0xAD088, k_commit_loop6 = 0xAD0AC, k_commit_loop6_end = 0xAD0F8,
                   k_commit_loop34 = 0xAD0FC, k_commit_loop34_end = 0xAD13C, k_commit_swap = 0xAD140,
                   k_commit_end = 0xAD1D8;

// Finds the page whose arm has this address. The -1 for other addresses is the normal result for
// inner steps, which then go on to the switch in the commit.
int commit_arm(uint32_t at) {
    for (int i = 0; i < (int)PG_PAGES; ++i)
        if (k_commit_arms[i] == at) return i;
    return -1;
}

} // namespace

// Runs the page commit as a loop over step addresses, with the next step in `at`. What one step
// leaves for the next is kept in s0..s3 or in guest memory, not in C++ locals, so an inner entry
// can start at its own address and carry on from the registers alone.
void psp_body_000ACFAC(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    constexpr uint32_t f = 0xACFAC;
    for (uint32_t at = entry;;) {
        if (at == f) {
            psp_frame_enter(32, 4, 0, 16);
            r[PSP_S0] = r[PSP_A0];
            const uint32_t o = r[PSP_S0];
            psp_set_args6(o);
            if (psp_call_fn_site(psp_func_000ABF34, f, 1)) return;
            // A zero result from 000ABF34 ends the commit here: no result word is copied and no
            // element or slot is changed by the later steps.
            if (psp_v0() == 0) {
                at = k_commit_end;
                continue;
            }
            const uint32_t p = psp_read32(o + PG_PAGE);
            // Copies the page's 4-byte parameter word to the same index in the results. This
            // happens before the arm is chosen, so it takes place even when pg_arm finds no arm
            // and the rest is skipped.
            psp_write32(o + PG_RESULTS + 4 * p, psp_read32(o + PG_PARAMS + 4 * p));
            const int kind = pg_arm(PG_COMMIT_PAGES, p, PG_PAGES, k_commit_arms, PG_PAGES);
            at = kind < 0 ? k_commit_end : k_commit_arms[kind];
            continue;
        }
        // Read again from s0 on every pass, because a run that starts at an inner entry never goes
        // through the first block.
        const uint32_t o = r[PSP_S0];
        if (const int arm = commit_arm(at); arm >= 0) {
            // The page's arm names its binding.
            r[PSP_S2] = (uint32_t)arm;
            // The page number used from here on comes from the arm's index, not from PG_PAGE. At
            // 0xAD03C, for example, the index is 3, so s2 becomes 3 and s1 the binding of page 3.
            r[PSP_S1] = pg_binding(o, (uint32_t)arm);
            at = k_commit_common;
            continue;
        }
        switch (at) {
        case k_commit_common: {
            const uint32_t page = r[PSP_S2];
            r[PSP_S3] = 0;
            // Page 6 first clears duplicates in its own list and pages accepted by pg_list_page do
            // so in the other one. The remaining pages have no list to search and go straight to
            // the swap.
            at = page == 6 ? k_commit_loop6 : pg_list_page(page) ? k_commit_loop34 : k_commit_swap;
            continue;
        }
        case k_commit_loop6:
        case k_commit_loop34: {
            // A line other than the cursor's that shows the same element
            // loses it, and so does the row slot it names.
            const bool six = at == k_commit_loop6;
            const uint32_t n = six ? PG_LINES6_N : PG_LINES34_N;
            const uint32_t j = r[PSP_S3];
            if (j >= n) {
                at = six ? k_commit_loop6_end : k_commit_loop34_end;
                continue;
            }
            const uint32_t line = o + (six ? PG_LINES6 : PG_LINES34) + RB_SIZE * j;
            const uint32_t cursor = psp_read32(o + (six ? PG_CURSOR6 : PG_CURSOR34));
            // The cursor's line is passed over so that it keeps the element while the others give
            // it up. There is no test for 0: when the binding shows nothing, other empty lines
            // match too, and the write just puts 0 in their row slots.
            if (j != cursor && psp_read32(line + RB_SHOWN) == psp_read32(r[PSP_S1] + RB_SHOWN)) {
                psp_write32(line + RB_SHOWN, 0);
                psp_write32(o + multiplayer_view::record_board::HANDLES + 4 * psp_s16(psp_read16(line + RB_SLOT)), 0);
            }
            // The index in s3 moves on before the preempt check, so the loop head finds its place
            // from the registers and does not repeat a line.
            r[PSP_S3] = j + 1;
            psp_preempt_check();
            continue;
        }
        case k_commit_loop6_end:
        case k_commit_loop34_end: at = k_commit_swap; continue;
        case k_commit_swap: {
            const uint32_t R = r[PSP_S1], page = r[PSP_S2];
            const uint32_t shown = psp_read32(R + RB_SHOWN), prev = psp_read32(R + RB_PREV);
            // The previous element is removed only when there is one and a different element has
            // replaced it. If the same element is still shown, destroying it would leave the slot
            // written below with a dead handle.
            if (shown != prev && prev != 0) {
                if (lookup(page, prev, f, 2)) return;
                // The catalog entry must forget the element before it is destroyed. attach takes a
                // non-zero ID as a living element and focuses it instead of making a new one.
                if (psp_v0() != 0) psp_write32(psp_v0() + scenes::catalog_entry::ID, 0);
                psp_set_args6(psp_read32(o + multiplayer_view::record_board::MANAGER), prev);
                if (psp_call_site(ui_layers::DESTROY_OBJECT, f, 3)) return;
            }
            psp_write32(R + RB_PREV, 0);
            // The board's slot for this page now takes the element shown, which may be 0 when the
            // page shows nothing.
            psp_write32(pg_slot(o, page, psp_s16(psp_read16(R + RB_SLOT))), psp_read32(R + RB_SHOWN));
            // On list pages the shown element becomes the previous one, so a later commit can tell
            // that it was replaced. On other pages PREV stays 0, and with 0 the destroy step above
            // is skipped.
            if (pg_list_page(page)) psp_write32(R + RB_PREV, psp_read32(R + RB_SHOWN));
            at = k_commit_end;
            continue;
        }
        case k_commit_end:
            // The common way out, also taken by a refused commit. The returns after a true call
            // result do not come through here and leave the frame as it is.
            psp_frame_leave(32, 4, 0, 16);
            return psp_return();
        default: psp_unresumable_entry(at);
        }
    }
}
void psp_func_000ACFAC() { psp_body_000ACFAC(0xACFAC); }
// The macro argument serves as both function name and step address: 000AD01C becomes 0x000AD01C,
// which equals k_commit_arms[0]. An entry added here needs a matching step in the body, otherwise
// it ends in psp_unresumable_entry.
#define PG_COMMIT_ENTRY(a) \
    void psp_func_##a() { psp_body_000ACFAC(0x##a); }
PG_COMMIT_ENTRY(000AD01C) PG_COMMIT_ENTRY(000AD028) PG_COMMIT_ENTRY(000AD034) PG_COMMIT_ENTRY(000AD03C)
PG_COMMIT_ENTRY(000AD054) PG_COMMIT_ENTRY(000AD06C) PG_COMMIT_ENTRY(000AD074) PG_COMMIT_ENTRY(000AD088)
PG_COMMIT_ENTRY(000AD0AC) PG_COMMIT_ENTRY(000AD0F8) PG_COMMIT_ENTRY(000AD0FC) PG_COMMIT_ENTRY(000AD13C)
PG_COMMIT_ENTRY(000AD140) PG_COMMIT_ENTRY(000AD1D8)
#undef PG_COMMIT_ENTRY

// ---- choice read-back and the page switches ---------------------------------------------
// Frame (32 bytes): s0 = object +0, s1 = row +4, ra +8. The row loop head,
// the row actions and the loop bottom start in that frame with s0 = the
// object and s1 = the row; a row action finds its row's word already 0.
namespace {

constexpr uint32_t k_readback_loop = 0xAD274, k_readback_bottom = 0xAD374;

// Gives the index shared by k_readback_arms and k_readback_items, or -1 when the address is no row
// action.
int readback_arm(uint32_t at) {
    for (int i = 0; i < 5; ++i)
        if (k_readback_arms[i] == at) return i;
    return -1;
}

} // namespace

// Works backwards from what is on the board to the choice words in PG_ITEMS: element handle, then
// its catalog entry, then the value in the entry's row. Nothing is created or moved, so it can be
// run again after any change to ROOTS or HANDLES.
void psp_body_000AD1FC(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    constexpr uint32_t f = 0xAD1FC;
    for (uint32_t at = entry;;) {
        if (at == f) {
            psp_frame_enter(32, 2, 0, 8);
            r[PSP_S0] = r[PSP_A0];
            const uint32_t o = r[PSP_S0];
            // The two columns are crossed: item 0 has its element in the second ROOTS word and
            // item 1 in the first. The rebuild's k_columns and the node table use the same
            // pairing, so the three must change together.
            if (lookup(0, psp_read32(o + multiplayer_view::record_board::ROOTS + 4), f, 1)) return;
            // Byte 64 is halfword 32 and byte 66 below is halfword 33, the same two words that
            // k_columns names. An element with no catalog entry is recorded as 0.
            psp_write16(o + PG_ITEMS + 64, psp_v0() != 0 ? choice_value(psp_v0()) : 0);
            if (lookup(1, psp_read32(o + multiplayer_view::record_board::ROOTS), f, 2)) return;
            psp_write16(o + PG_ITEMS + 66, psp_v0() != 0 ? choice_value(psp_v0()) : 0);
            pg_row_count(o);
            r[PSP_S1] = 0;
            at = k_readback_loop;
            continue;
        }
        const uint32_t o = r[PSP_S0], i = r[PSP_S1];
        if (at == k_readback_loop) {
            // The bound is asked for again on each pass instead of being kept in a local, so a run
            // that starts at the loop head needs nothing beyond s0 and s1.
            if (i >= pg_row_bound(o)) {
                psp_frame_leave(32, 2, 0, 8);
                return psp_return();
            }
            // The word is cleared before anything is looked up. A row with no element, no arm or
            // no catalog entry therefore reads as 0 and does not keep its old choice.
            psp_write16(o + PG_ITEMS + 2 * i, 0);
            const int arm = psp_read32(o + multiplayer_view::record_board::HANDLES + 4 * i) == 0
                ? -1
                : pg_arm(PG_READBACK_ROWS, i, multiplayer_view::record_board::MAX_ITEMS, k_readback_arms, 5);
            at = arm < 0 ? k_readback_bottom : k_readback_arms[arm];
            continue;
        }
        if (at == k_readback_bottom) {
            r[PSP_S1] = i + 1;
            psp_preempt_check();
            at = k_readback_loop;
            continue;
        }
        const int arm = readback_arm(at);
        if (arm < 0) psp_unresumable_entry(at);
        // Item 7 marks a row that has nothing to look up; its word stays at the 0 written by the
        // loop head.
        if (k_readback_items[arm] != 7) {
            // The arm decides which item's list is searched. Arm 0xAD2D8 has index 1, so the row's
            // element is looked up under item 4.
            if (lookup(k_readback_items[arm], psp_read32(o + multiplayer_view::record_board::HANDLES + 4 * i), f, 3))
                return;
            if (psp_v0() != 0) psp_write16(o + PG_ITEMS + 2 * i, choice_value(psp_v0()));
        }
        at = k_readback_bottom;
    }
}
void psp_func_000AD1FC() { psp_body_000AD1FC(0xAD1FC); }
#define PG_READBACK_ENTRY(a) \
    void psp_func_##a() { psp_body_000AD1FC(0x##a); }
PG_READBACK_ENTRY(000AD274) PG_READBACK_ENTRY(000AD2A4) PG_READBACK_ENTRY(000AD2D8) PG_READBACK_ENTRY(000AD30C)
PG_READBACK_ENTRY(000AD340) PG_READBACK_ENTRY(000AD370) PG_READBACK_ENTRY(000AD374)
#undef PG_READBACK_ENTRY

// Frame (16 bytes): s0 = object +0, ra +4.
void psp_body_000AD3A4(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    constexpr uint32_t f = 0xAD3A4;
    if (entry != f) psp_unresumable_entry(entry);
    psp_frame_enter(16, 1, 0, 4);
    r[PSP_S0] = r[PSP_A0];
    psp_set_args6(r[PSP_S0]);
    if (psp_call_fn_site(psp_func_000ACFAC, f, 5)) return;
    psp_set_args6(r[PSP_S0]);
    // The read-back has to follow the commit, because the commit clears handles of duplicate lines
    // and writes the page's slot, and the choice words are derived from what the board holds
    // afterwards.
    if (psp_call_fn_site(psp_func_000AD1FC, f, 7)) return;
    psp_frame_leave(16, 1, 0, 4);
    psp_return();
}
void psp_func_000AD3A4() { psp_body_000AD3A4(0xAD3A4); }

// Has the same shape as 000AD3A4, but calls 000ABFFC with 1 and 0 in place of the commit. The
// object is kept in s0 because the argument registers are set anew for each call. The read-back
// comes last so that the choice words match the board after that call.
void psp_body_000AD3D0(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    constexpr uint32_t f = 0xAD3D0;
    if (entry != f) psp_unresumable_entry(entry);
    psp_frame_enter(16, 1, 0, 4);
    r[PSP_S0] = r[PSP_A0];
    psp_set_args6(r[PSP_S0], 1, 0);
    if (psp_call_fn_site(psp_func_000ABFFC, f, 7)) return;
    psp_set_args6(r[PSP_S0]);
    if (psp_call_fn_site(psp_func_000AD1FC, f, 9)) return;
    psp_frame_leave(16, 1, 0, 4);
    psp_return();
}
void psp_func_000AD3D0() { psp_body_000AD3D0(0xAD3D0); }

// ---- progress record write-back ----------------------------------------------------------
// Frame (32 bytes): s0 = object +0, s1 = index +4, ra +8.
void psp_body_000AD404(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    constexpr uint32_t f = 0xAD404;
    if (entry != f) psp_unresumable_entry(entry);
    const uint32_t index = psp_s16(r[PSP_A1]);
    // psp_s16 extends the sign and the result is held unsigned, so an index of -1 becomes
    // 0xFFFFFFFF and this one comparison rejects negative indices too. The return comes before
    // psp_frame_enter, so there is no frame to leave.
    if (index >= data_progress::progress_record::COUNT) {
        pages_guard(PG_GUARD_RECORD, "a progress-record index outside 0..19, nothing written");
        return psp_return();
    }
    psp_frame_enter(32, 2, 0, 8);
    r[PSP_S0] = r[PSP_A0];
    r[PSP_S1] = index;
    const uint32_t o = r[PSP_S0];
    struct Copy {
        uint32_t to, from, n;
    };
    // The sizes are in bytes and the words are halfwords. 34 bytes from +2 are words 1 to 17, 12
    // bytes from +50 are words 25 to 30, and 6 bytes from +62 are words 31 to 33. Word 0 is
    // written separately below. Words 18 to 24, whose rows hold the board buttons, are not copied.
    static constexpr Copy k_copies[3] = {{data_progress::progress_record::BLOCK1, PG_ITEMS + 2, 34},
                                         {data_progress::progress_record::BLOCK2, PG_ITEMS + 50, 12},
                                         {data_progress::progress_record::VALUES3, PG_ITEMS + 62, 6}};
    psp_set_args6(data_progress::globals::PROGRESS_MODEL, index);
    if (psp_call_site(data_progress::PROGRESS_RECORD, f, 1)) return;
    psp_write16(psp_v0() + data_progress::progress_record::VALUE, psp_read16(o + PG_ITEMS));
    // Each copy uses two site numbers, one for the record lookup and one for the block copy, so
    // the three copies use 2 to 7.
    uint32_t site = 2;
    for (const Copy& c : k_copies) {
        // The record's address is fetched again for each block, since it is held only in v0 and
        // the copy call before it may overwrite that register.
        psp_set_args6(data_progress::globals::PROGRESS_MODEL, r[PSP_S1]);
        if (psp_call_site(data_progress::PROGRESS_RECORD, f, site)) return;
        psp_set_args6(psp_v0() + c.to, o + c.from, c.n);
        if (psp_call_fn_site(psp_import_000E4840, f, site + 1)) return;
        site += 2;
    }
    // The index is published after the last copy, so RECORD_INDEX does not name this record while
    // its blocks are still being written.
    psp_write8(data_progress::globals::RECORD_INDEX, r[PSP_S1]);
    psp_frame_leave(32, 2, 0, 8);
    psp_return();
}
void psp_func_000AD404() { psp_body_000AD404(0xAD404); }

// ---- the choice elements -----------------------------------------------------------------
namespace {

// Attaches the choice of `item` that carries `value` (the item's first when
// none does): its element, made when it has none, becomes current with the
// board's scale. *entry = the choice entry, 0 when nothing was attached.
bool attach(uint32_t o, uint32_t item, uint32_t value, uint32_t* entry, uint32_t f, uint32_t site) {
    // The bool and *entry report different things. True means the caller must return at once;
    // false with *entry 0 means nothing was attached and the caller goes on with its next column
    // or row.
    const uint32_t mgr = psp_read32(o + multiplayer_view::record_board::MANAGER);
    *entry = 0;
    psp_set_args6(psp_read32(shell::globals::CURRENT_SCENE), item, 1, value);
    if (psp_call_site(scenes::CATALOG_COLUMN_SEARCH, f, site)) return true;
    // The position returned by the column search is handed on in v0 as the index of the entry to
    // fetch.
    psp_set_args6(psp_read32(shell::globals::CURRENT_SCENE), item, psp_v0());
    if (psp_call_site(scenes::CATALOG_ENTRY_AT, f, site + 1)) return true;
    const uint32_t e = psp_v0();
    if (e == 0) {
        pages_guard(PG_GUARD_NO_CHOICES, "no choice entry for an item, nothing attached");
        return false;
    }
    // An entry that already has an element reuses it, and FOCUS makes that element current.
    // Otherwise one is created and its handle stored in the entry, so the next attach of the same
    // choice takes the first branch.
    if (psp_read32(e + scenes::catalog_entry::ID) != 0) {
        psp_set_args6(mgr, psp_read32(e + scenes::catalog_entry::ID));
        if (psp_call_site(ui_layers::FOCUS, f, site + 2)) return true;
    } else {
        const uint32_t vt = psp_read32(o + multiplayer_view::record_board::CLASS);
        // A virtual call: the halfword in the class table is added to the object to form the first
        // argument, and the function address comes from the same table. The item goes in a1, and
        // the name returned in v0 is used directly by the create call.
        psp_set_args6(o + psp_s16(psp_read16(vt + multiplayer_view::record_board::VT_PART_NAMES)), item);
        if (psp_call_site(psp_read32(vt + multiplayer_view::record_board::VT_PART_NAMES_FN), f, site + 3)) return true;
        psp_set_args6(mgr, psp_s16(psp_read16(e + scenes::catalog_entry::LAYER)), psp_v0(), 0, 1);
        if (psp_call_site(ui_layers::CREATE_IN_LAYER, f, site + 4)) return true;
        if (psp_v0() == 0) {
            pages_guard(PG_GUARD_NO_ELEMENT, "a choice element that could not be made, nothing attached");
            return false;
        }
        psp_write32(e + scenes::catalog_entry::ID, psp_v0());
    }
    psp_set_args6(mgr);
    // The scale is passed in the float argument registers f12 and f13. No element is named, so
    // this relies on the focus or the creation above having made the right one current.
    psp_cpu.fpr[12] = psp_read_f32(o + multiplayer_view::record_board::SCALE_X);
    psp_cpu.fpr[13] = psp_read_f32(o + multiplayer_view::record_board::SCALE_Y);
    if (psp_call_site(ui_layers::SET_CURRENT_SCALE, f, site + 5)) return true;
    *entry = e;
    return false;
}

} // namespace

// Frame (48 bytes): s0..s3 saved at +0..+12, ra +16. Working registers:
// s0 = the object, s1 = the row; from a row arm on s2 = the row's item and
// s3 = its restart animation (all ones: the plain restart). The row loop
// head, the row arms, the shared tails of the item-6 arms (s3 set), the row
// body and the loop ends start in that frame with those registers.
namespace {

constexpr uint32_t k_rebuild_loop = 0xAD6EC, k_rebuild_body = 0xAD7C4, k_rebuild_next = 0xAD94C,
                   k_rebuild_test = 0xAD950;

// Gives the index shared by the three rebuild tables, or -1 for an address that is not a row arm.
int rebuild_arm(uint32_t at) {
    for (int i = 0; i < 10; ++i)
        if (k_rebuild_arms[i] == at) return i;
    return -1;
}

} // namespace

// Turns the board's RECORD block into elements: first the two columns, then one row at a time.
// Choices are read from RECORD, while PG_ITEMS receives the values really attached. The two can
// differ, because attach falls back to an item's first choice when the wanted value is not listed.
void psp_body_000AD4C0(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    constexpr uint32_t f = 0xAD4C0;
    for (uint32_t at = entry;;) {
        if (at == f) {
            psp_frame_enter(48, 4, 0, 16);
            r[PSP_S0] = r[PSP_A0];
            const uint32_t o = r[PSP_S0];
            const uint32_t mgr = psp_read32(o + multiplayer_view::record_board::MANAGER);
            // The whole block is copied before anything is attached, since the steps below replace
            // single words with the attached values. Copying later would undo them.
            psp_set_args6(o + PG_ITEMS, o + multiplayer_view::record_board::RECORD, PG_ITEMS_SIZE);
            if (psp_call_fn_site(psp_import_000E4840, f, 1)) return;
            struct Column {
                uint32_t item, word, priority, slot;
            };
            static constexpr Column k_columns[2] = {{0, 32, 4200, multiplayer_view::record_board::ROOTS + 4},
                                                    {1, 33, 4300, multiplayer_view::record_board::ROOTS}};
            uint32_t site = 2;
            for (const Column& c : k_columns) {
                uint32_t e = 0;
                if (attach(o, c.item, psp_read16(o + multiplayer_view::record_board::RECORD + 2 * c.word), &e, f, site))
                    return;
                // When nothing was attached, the ROOTS word and the copied choice word both stay
                // as they are.
                if (e != 0) {
                    psp_set_args6(mgr, c.priority);
                    if (psp_call_site(ui_layers::SET_CURRENT_PRIORITY, f, site + 6)) return;
                    psp_set_args6(mgr, 1, 0, 0);
                    if (psp_call_site(ui_layers::RESTART_CURRENT, f, site + 7)) return;
                    psp_write32(o + c.slot, psp_read32(e + scenes::catalog_entry::ID));
                    psp_write16(o + PG_ITEMS + 2 * c.word, choice_value(e));
                }
                // attach uses six site numbers and the two calls above use site + 6 and site + 7,
                // so the columns take 2 to 9 and 10 to 17. The row body starts at 20, clear of
                // both.
                site += 8;
            }
            pg_row_count(o);
            r[PSP_S1] = 0;
            at = k_rebuild_test;
            continue;
        }
        const uint32_t o = r[PSP_S0], i = r[PSP_S1];
        switch (at) {
        case k_rebuild_test:
        case k_rebuild_loop: {
            if (i >= pg_row_bound(o)) {
                psp_frame_leave(48, 4, 0, 16);
                return psp_return();
            }
            const int arm = pg_arm(PG_REBUILD_ROWS, i, multiplayer_view::record_board::MAX_ITEMS, k_rebuild_arms, 10);
            // A row without an arm is passed over before its handle is touched, unlike a row with
            // value 0, whose handle is cleared in the row body.
            at = arm < 0 ? k_rebuild_next : k_rebuild_arms[arm];
            continue;
        }
        case k_rebuild_body: {
            const uint32_t mgr = psp_read32(o + multiplayer_view::record_board::MANAGER);
            const uint32_t v = psp_read16(o + multiplayer_view::record_board::RECORD + 2 * i);
            // Cleared before the value is looked at, so a row with value 0 or with nothing
            // attached ends up without a handle. Only the slot is cleared here; the element it
            // named is not destroyed.
            psp_write32(o + multiplayer_view::record_board::HANDLES + 4 * i, 0);
            // Set in advance so that each `continue` below leads to the next row.
            at = k_rebuild_next;
            if (v == 0) continue;
            uint32_t e = 0;
            if (attach(o, r[PSP_S2], v, &e, f, 20)) return;
            if (e == 0) continue;
            psp_set_args6(mgr, pg_row_priority(o, i));
            if (psp_call_site(ui_layers::SET_CURRENT_PRIORITY, f, 26)) return;
            // All ones is the -1 from k_rebuild_anims after its cast to unsigned. Other values,
            // including 0, name a frame group to restart.
            if (r[PSP_S3] != 0xFFFFFFFFu) {
                psp_set_args6(mgr, r[PSP_S3], 1, 0, 0);
                if (psp_call_site(ui_layers::RESTART_CURRENT_FRAME_GROUP, f, 27)) return;
            } else {
                psp_set_args6(mgr, 1, 0, 0);
                if (psp_call_site(ui_layers::RESTART_CURRENT, f, 28)) return;
            }
            psp_write32(o + multiplayer_view::record_board::HANDLES + 4 * i, psp_read32(e + scenes::catalog_entry::ID));
            // The value is taken from the attached entry, not from v, so a fallback to the first
            // choice shows up in the choice word.
            psp_write16(o + PG_ITEMS + 2 * i, choice_value(e));
            continue;
        }
        // The loop never sets `at` to these five addresses; they are reached as entries, with s3
        // already holding the animation. The row arms further down set s2 and s3 together and go
        // straight to the row body.
        case 0xAD750:
        case 0xAD768:
        case 0xAD780:
        case 0xAD798:
        case 0xAD7A8:
            // A shared tail of the item-6 arms: the arm left its animation in s3.
            r[PSP_S2] = 6;
            at = k_rebuild_body;
            continue;
        case k_rebuild_next:
            r[PSP_S1] = i + 1;
            psp_preempt_check();
            at = k_rebuild_test;
            continue;
        default: break;
        }
        // A row arm: the item (3 or 4 by the stored value) and the restart.
        const int arm = rebuild_arm(at);
        if (arm < 0) psp_unresumable_entry(at);
        if (k_rebuild_items[arm] == 7) {
            at = k_rebuild_next;
            continue;
        }
        uint32_t item = k_rebuild_items[arm];
        // Items 3 and 4 share one arm and are told apart by the stored value: below
        // PG_FIGURE_SPLIT the item stays 3, and from that value on it becomes 4.
        if (item == 3 && psp_read16(o + multiplayer_view::record_board::RECORD + 2 * i) >= PG_FIGURE_SPLIT) item = 4;
        r[PSP_S2] = item;
        r[PSP_S3] = (uint32_t)k_rebuild_anims[arm];
        at = k_rebuild_body;
    }
}
void psp_func_000AD4C0() { psp_body_000AD4C0(0xAD4C0); }
#define PG_REBUILD_ENTRY(a) \
    void psp_func_##a() { psp_body_000AD4C0(0x##a); }
PG_REBUILD_ENTRY(000AD6EC) PG_REBUILD_ENTRY(000AD714) PG_REBUILD_ENTRY(000AD720) PG_REBUILD_ENTRY(000AD73C)
PG_REBUILD_ENTRY(000AD748) PG_REBUILD_ENTRY(000AD760) PG_REBUILD_ENTRY(000AD778) PG_REBUILD_ENTRY(000AD790)
PG_REBUILD_ENTRY(000AD7A0) PG_REBUILD_ENTRY(000AD7B0) PG_REBUILD_ENTRY(000AD7BC) PG_REBUILD_ENTRY(000AD7C4)
PG_REBUILD_ENTRY(000AD94C) PG_REBUILD_ENTRY(000AD950) PG_REBUILD_ENTRY(000AD750) PG_REBUILD_ENTRY(000AD768)
PG_REBUILD_ENTRY(000AD780) PG_REBUILD_ENTRY(000AD798) PG_REBUILD_ENTRY(000AD7A8)
#undef PG_REBUILD_ENTRY

// ---- row layout for a progress record --------------------------------------------------------
// Frame (32 bytes): s0 = object +0, s1 = record index +4, s2 = column or
// row +8, ra +12. The column pass, the row pass and the tail start in that
// frame with s0 = the object, s1 = the record index and s2 = the column
// (column pass) or the row (row pass).
namespace {

constexpr uint32_t k_layout_start = 0xAD994, k_layout_columns = 0xAD9BC, k_layout_rows = 0xADA14,
                   k_layout_tail = 0xADA74;

// Moves the old elements away, fills the board for the record in s1 and rebuilds the elements.
// Moving them comes first because the rebuild overwrites handles without touching the elements
// behind them, which would otherwise stay in view.
void row_layout(uint32_t at) {
    uint32_t* r = psp_cpu.gpr;
    constexpr uint32_t f = k_layout_start;
    for (;;) {
        if (at == k_layout_start) {
            psp_frame_enter(32, 3, 0, 12);
            r[PSP_S0] = r[PSP_A0];
            r[PSP_S1] = psp_s16(r[PSP_A1]);
            r[PSP_S2] = 0;
            at = k_layout_columns;
            continue;
        }
        const uint32_t o = r[PSP_S0], mgr = psp_read32(o + multiplayer_view::record_board::MANAGER);
        switch (at) {
        case k_layout_columns:
            // The counter lives in s2 rather than in a local, so an entry at the column pass
            // continues with the column it was given.
            for (; r[PSP_S2] < 2; ++r[PSP_S2]) {
                const uint32_t e = psp_read32(o + multiplayer_view::record_board::ROOTS + 4 * r[PSP_S2]);
                if (e != 0 && hide(mgr, e, f, 1)) return;
            }
            pg_row_count(o);
            r[PSP_S2] = 0;
            at = k_layout_rows;
            continue;
        case k_layout_rows:
            for (; r[PSP_S2] < pg_row_bound(o); ++r[PSP_S2]) {
                const uint32_t i = r[PSP_S2];
                const uint32_t e = psp_read32(o + multiplayer_view::record_board::HANDLES + 4 * i);
                // Rows 18 to 24 hold the seven button elements that the page driver stores, and
                // these stay in place. Rows 17 and 25 are moved away, while 18 and 24 are not.
                if ((i < 18 || i >= 25) && e != 0 && hide(mgr, e, f, 3)) return;
                psp_preempt_check();
            }
            at = k_layout_tail;
            continue;
        case k_layout_tail:
            psp_set_args6(o, r[PSP_S1]);
            if (psp_call_site(multiplayer_view::BOARD_FILL, f, 5)) return;
            psp_set_args6(o);
            // The rebuild comes last, since it creates or focuses elements from the board's RECORD
            // block and stores the new handles in the slots walked above.
            if (psp_call_fn_site(psp_func_000AD4C0, f, 6)) return;
            psp_frame_leave(32, 3, 0, 12);
            return psp_return();
        default: psp_unresumable_entry(at);
        }
    }
}

} // namespace

void psp_func_000AD994() { row_layout(k_layout_start); }
void psp_func_000AD9BC() { row_layout(k_layout_columns); }
void psp_func_000ADA14() { row_layout(k_layout_rows); }
void psp_func_000ADA74() { row_layout(k_layout_tail); }

// ---- the part-name operation ------------------------------------------------------------------
// v0 = the name of an item's graphics part; items past the table name none.
void psp_func_000ADA9C() {
    // The item arrives in a1 and selects an address from the table at PG_PART_NAMES, 4 bytes per
    // item. The comparison is unsigned, so a negative item also counts as past the table.
    const uint32_t item = psp_cpu.gpr[PSP_A1];
    if (item < PG_PAGES) return psp_dispatch(psp_read32(PG_PART_NAMES + 4 * item));
    psp_at_000ADB18();
}
// Each arm puts the guest address of a name in v0 and returns. No frame is entered, so the return
// goes directly to the caller of the part-name operation.
#define PG_NAME_ARM(addr, name)                                                                    \
    void psp_func_##addr() {                                                                       \
        psp_cpu.gpr[PSP_V0] = name;                                                                \
        psp_return();                                                                              \
    }
PG_NAME_ARM(000ADAC4, 0xF051C)
PG_NAME_ARM(000ADAD0, 0xF0524)
PG_NAME_ARM(000ADADC, 0xF052C)
PG_NAME_ARM(000ADAE8, 0xF0534)
PG_NAME_ARM(000ADAF4, 0xF0540)
PG_NAME_ARM(000ADB00, 0xF054C)
PG_NAME_ARM(000ADB0C, 0xF0554)

#undef PG_NAME_ARM

// Items past the part-name table name no part.
void psp_at_000ADB18() {
    psp_cpu.gpr[PSP_V0] = 0;
    psp_return();
}
