// Browsing a page: page selection, the choice refresh and list cursor, the
// release of a page's row elements before anything changes what it shows,
// and the display of the browsed choice.
#include "guest/menus/screen6/pages.h"
#include "guest/scenes/exports.h"
#include "guest/ui/layers/exports.h"

namespace {

// The list geometry of a list page: cursor field, first and last line, the
// row of line 0, the cursor when nothing fits.
struct ListGeometry {
    uint32_t cursor, first, last, row0, initial;
};
// Null means the page has no list. Callers use that as their test for list handling, so a new list
// page needs a case here as well as its own bounds.
const ListGeometry* geometry(uint32_t page) {
    static constexpr ListGeometry k_page3 = {PG_CURSOR34, 1, 16, 1, 1};
    static constexpr ListGeometry k_page4 = {PG_CURSOR34, 0, 16, 1, 0};
    static constexpr ListGeometry k_page6 = {PG_CURSOR6, 0, 5, 25, 0};
    switch (page) {
    case 3: return &k_page3;
    case 4: return &k_page4;
    case 6: return &k_page6;
    default: return nullptr;
    }
}

// The lines of a list page's list: the first RowBinding and how many.
uint32_t lines_of(uint32_t o, uint32_t page, uint32_t* n) {
    *n = page == 6 ? PG_LINES6_N : PG_LINES34_N;
    return o + (page == 6 ? PG_LINES6 : PG_LINES34);
}

// Follows two guest pointers, from the entry to its row and then to the value. The result keeps 32
// bits while the item fields it is compared with hold 16, so a larger value matches no item.
uint32_t choice_value(uint32_t entry) {
    return psp_read32(psp_read32(entry + scenes::catalog_entry::ROW) + data_tables::catalog_row::VALUE);
}

// The returned bool is not the answer of the check. True tells the caller to return at once and
// leave the frame alone; the answer itself is in v0 once this returns false. The other call
// helpers here follow the same rule.
bool check(uint32_t o, uint32_t f, uint32_t site) {
    psp_set_args6(o);
    return psp_call_fn_site(psp_func_000ABF34, f, site);
}
bool lookup(uint32_t page, uint32_t e, uint32_t f, uint32_t site) {
    psp_set_args6(psp_read32(shell::globals::CURRENT_SCENE), page, e);
    return psp_call_site(scenes::CATALOG_FIND_ID, f, site);
}
// Moves an element off the screen: current, then (1000, 1000).
bool hide(uint32_t mgr, uint32_t e, uint32_t f, uint32_t site) {
    psp_set_args6(mgr, e);
    if (psp_call_site(ui_layers::FOCUS, f, site)) return true;
    psp_set_args6(mgr, PG_OFF, PG_OFF);
    // Uses two site numbers, site and site + 1, so the next call in the same function must start
    // at site + 2.
    return psp_call_site(ui_layers::SET_CURRENT_OFFSET, f, site + 1);
}
// Takes three consecutive site numbers. In the release, a call given 4 covers 4 to 6, which is why
// the following hide starts at 7. Hiding comes first because the element must still exist to be
// made current and moved.
bool hide_delete(uint32_t mgr, uint32_t e, uint32_t f, uint32_t site) {
    if (hide(mgr, e, f, site)) return true;
    psp_set_args6(mgr, e);
    return psp_call_site(ui_layers::DESTROY_OBJECT, f, site + 2);
}
// The page arms of the release and the display, in page order.
constexpr uint32_t k_release_arms[PG_PAGES] = {0xAC064, 0xAC070, 0xAC07C, 0xAC084, 0xAC09C, 0xAC0B4, 0xAC0BC};
// The index in this table is the page number. The body searches it backwards to recover the page
// when it is entered at an arm, so the order must not change.
constexpr uint32_t k_display_arms[PG_PAGES] = {0xACA60, 0xACA6C, 0xACA78, 0xACA84, 0xACA9C, 0xACAB4, 0xACAC0};

bool layout(uint32_t o, uint32_t shown, uint32_t mode, uint32_t index, uint32_t f, uint32_t site) {
    psp_set_args6(o, shown, mode, index);
    return psp_call_fn_site(psp_func_000AB308, f, site);
}

} // namespace

// ---- row element release ------------------------------------------------------------
// Frame (64 bytes): s0..s5 saved at +0..+20, ra +24. Working registers:
// s0 = the object, s1 = the release-all flag, s2 = the scroll flag and, from
// the page arm on, s3 = the page; in the list loops s4 = the line and s5 =
// whether another line still shows the element. The page arms, the common
// part, the propagation loops, the duplicate checks and the bookkeeping
// body start in that frame with those registers.
namespace {

constexpr uint32_t k_release_common = 0xAC0D0, k_release_spread6 = 0xAC130, k_release_dup6 = 0xAC190,
                   k_release_dup6_loop = 0xAC1A0, k_release_spread34 = 0xAC1F4, k_release_dup34 = 0xAC254,
                   k_release_dup34_loop = 0xAC264, k_release_books = 0xAC2A0;
// Separates the entries that already have the page in s3 from the page arms, which still need s3
// filled in.
bool release_piece(uint32_t at) {
    switch (at) {
    case k_release_common: case k_release_spread6: case k_release_dup6: case k_release_dup6_loop:
    case k_release_spread34: case k_release_dup34: case k_release_dup34_loop: case k_release_books: return true;
    default: return false;
    }
}

} // namespace

// One body serves the normal call and each entry point inside it. Whatever must survive from one
// entry to another lives in s0 to s5 or guest memory; the C++ locals are rebuilt on each entry, so
// a value needed later must not be kept only in a local.
static void release_body(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    constexpr uint32_t f = 0xABFFC;
    if (entry == f) {
        psp_frame_enter(64, 6, 0, 24);
        r[PSP_S0] = r[PSP_A0];
        r[PSP_S1] = r[PSP_A1];
        r[PSP_S2] = r[PSP_A2];
        // The page's arm of the module table names its binding and kind.
        const int arm = pg_arm(PG_RELEASE_PAGES, psp_read32(r[PSP_S0] + PG_PAGE), PG_PAGES, k_release_arms, PG_PAGES);
        // A page without an arm releases nothing. The frame was already built, so it has to be
        // popped here.
        if (arm < 0) {
            psp_frame_leave(64, 6, 0, 24);
            return psp_return();
        }
        entry = k_release_arms[arm];
    }
    // An arm address is turned into its page: 0xAC07C is index 2, so s3 becomes 2. After that all
    // pages run the common part.
    if (!release_piece(entry)) {
        int arm = -1;
        for (int i = 0; i < (int)PG_PAGES; ++i)
            if (k_release_arms[i] == entry) arm = i;
        if (arm < 0) psp_unresumable_entry(entry);
        r[PSP_S3] = (uint32_t)arm;
        entry = k_release_common;
    }
    // Read from the saved registers, not from the arguments, because an inner entry has no
    // arguments to rely on.
    const uint32_t o = r[PSP_S0];
    const bool all = r[PSP_S1] != 0, scroll = r[PSP_S2] != 0;
    const uint32_t mgr = psp_read32(o + multiplayer_view::record_board::MANAGER);
    const uint32_t p = r[PSP_S3];
    // The table search above yields only valid pages, so this catches an inner entry that arrives
    // with a bad s3 before it is used to find a binding.
    if (p >= PG_PAGES) {
        pages_guard(PG_GUARD_ARM, "a jump-table entry that names none of its arms, step skipped");
        psp_frame_leave(64, 6, 0, 24);
        return psp_return();
    }
    const uint32_t R = pg_binding(o, p);
    const uint32_t k = psp_s16(psp_read16(R + RB_SLOT));
    const uint32_t slot = pg_slot(o, p, k);
    // These copies stay valid through the loops below. The propagation loop may write a binding's
    // shown field, but the value it stores is this same element.
    const uint32_t prev = psp_read32(R + RB_PREV), shown = psp_read32(R + RB_SHOWN);
    const bool list = pg_list_page(p);
    const bool six = p == 6;

    // Step 1: whether the shown element is still in use on another line
    // (s5), through the propagation loop (line in s4) and the duplicate
    // check (line in s4).
    if (entry == k_release_common) {
        r[PSP_S5] = 0;
        r[PSP_S4] = 0;
        // A page without a list has no other line to ask about, so s5 stays 0. With no element
        // shown, s5 is set to 1, which makes the later steps skip destroying element 0.
        // Propagation runs only on a plain release; release-all and scroll go straight to the
        // duplicate check.
        if (!list) entry = k_release_books;
        else if (shown == 0) r[PSP_S5] = 1, entry = k_release_books;
        else if (!all && !scroll) entry = six ? k_release_spread6 : k_release_spread34;
        else entry = six ? k_release_dup6 : k_release_dup34;
    }
    if (entry == k_release_spread6 || entry == k_release_spread34 || entry == k_release_dup6 ||
        entry == k_release_dup34 || entry == k_release_dup6_loop || entry == k_release_dup34_loop) {
        // The loops serve the list they belong to.
        if (!list || six != (entry == k_release_spread6 || entry == k_release_dup6 || entry == k_release_dup6_loop)) {
            pages_guard(PG_GUARD_ARM, "a list loop entered for another page, step skipped");
            psp_frame_leave(64, 6, 0, 24);
            return psp_return();
        }
        uint32_t n = 0;
        const uint32_t lines = lines_of(o, p, &n);
        const uint32_t row0 = geometry(p)->row0;
        if (entry == k_release_spread6 || entry == k_release_spread34) {
            for (; r[PSP_S4] < n; ++r[PSP_S4]) {
                const uint32_t j = r[PSP_S4];
                if (lookup(p, shown, f, 1)) return;
                const uint32_t x = psp_v0();
                if (x != 0 && choice_value(x) == psp_read16(o + PG_ITEMS + 2 * (row0 + j))) {
                    const uint32_t line = lines + RB_SIZE * j;
                    psp_write32(line + RB_SHOWN, shown);
                    psp_write32(o + multiplayer_view::record_board::HANDLES + 4 * psp_s16(psp_read16(line + RB_SLOT)),
                                shown);
                    // Any matching line sets the flag, including the cursor's own line, unlike the
                    // duplicate check below.
                    r[PSP_S5] = 1;
                }
                psp_preempt_check();
            }
            // Both loops feed the same flag. The duplicate check can set s5 but does not clear it,
            // so a match found here survives.
            entry = six ? k_release_dup6 : k_release_dup34;
        }
        // Only the head of the check restarts the line count; an entry at its loop keeps the s4 it
        // came with.
        if (entry == k_release_dup6 || entry == k_release_dup34) r[PSP_S4] = 0;
        const uint32_t cursor = psp_read32(o + geometry(p)->cursor);
        for (; r[PSP_S4] < n; ++r[PSP_S4]) {
            const uint32_t j = r[PSP_S4];
            // The cursor line is the one being released, so its own use of the element must not
            // count as a reason to keep it.
            if (j != cursor && psp_read32(lines + RB_SIZE * j + RB_SHOWN) == shown) r[PSP_S5] = 1;
        }
        entry = k_release_books;
    }
    if (entry != k_release_books) psp_unresumable_entry(entry);
    const bool keep = r[PSP_S5] != 0;

    // Step 2: settle the elements.
    bool same = false;
    // Set when everything in the binding is to be dropped. Both branches below can raise it, and
    // the shared clearing follows them.
    bool both = false;
    // With no previous element, a column page only copies the shown element to its slot and
    // leaves, even when release-all is asked for.
    if (prev == 0) {
        if (pg_column_page(p)) {
            psp_write32(slot, shown);
            psp_frame_leave(64, 6, 0, 24);
            return psp_return();
        }
        if (all) {
            both = true;
        } else if (shown != 0) {
            if (check(o, f, 2)) return;
            if (psp_v0() != 0) {
                if (lookup(p, shown, f, 3)) return;
                const uint32_t x = psp_v0();
                if (x != 0) {
                    // Compares the element's choice with the item now stored for this slot. If
                    // they agree and this is no scroll, the element still fits and everything is
                    // left as it is.
                    const bool differs = choice_value(x) != psp_read16(o + PG_ITEMS + 2 * k);
                    if (differs || scroll) {
                        // The entry keeps its element id only when the choice differs and another
                        // line still uses the element. When keep is false the id must be cleared,
                        // since the element is destroyed next and the display would otherwise
                        // reuse a dead id.
                        if (!differs || !keep) psp_write32(x + scenes::catalog_entry::ID, 0);
                        if (!keep && hide_delete(mgr, shown, f, 4)) return;
                        // The binding lets go of the element even when another line keeps it on
                        // screen.
                        psp_write32(R + RB_SHOWN, 0);
                    }
                }
            }
        }
    } else {
        // The previous element goes off the screen before the cases split, so each of them can
        // assume it is hidden.
        if (hide(mgr, prev, f, 7)) return;
        if (all) {
            both = true;
        } else if (prev == shown) {
            // Both fields name one element, which has just been hidden. It is not destroyed, and
            // the shown field keeps it; step 3 uses the flag to empty the slot on a scroll.
            psp_write32(R + RB_PREV, 0);
            same = true;
        } else {
            // The previous element takes the place of the shown one. With previous 7, shown 9 and
            // no other user, 9 is hidden and destroyed, and the binding ends with shown 7 and
            // previous 0.
            if (lookup(p, shown, f, 9)) return;
            const uint32_t x = psp_v0();
            if (!keep) {
                if (x != 0) {
                    if (hide(mgr, psp_read32(x + scenes::catalog_entry::ID), f, 10)) return;
                    psp_write32(x + scenes::catalog_entry::ID, 0);
                }
                if (shown != 0 && hide_delete(mgr, shown, f, 12)) return;
            }
            psp_write32(R + RB_SHOWN, prev);
            psp_write32(R + RB_PREV, 0);
        }
    }
    if (both) {
        // The entry's id is cleared here whether or not another line uses the element; keep only
        // prevents the element from being destroyed. The binding ends empty in either case.
        if (lookup(p, shown, f, 15)) return;
        const uint32_t x = psp_v0();
        if (x != 0) {
            if (hide(mgr, psp_read32(x + scenes::catalog_entry::ID), f, 16)) return;
            psp_write32(x + scenes::catalog_entry::ID, 0);
        }
        if (shown != 0 && !keep && hide_delete(mgr, shown, f, 18)) return;
        psp_write32(R + RB_SHOWN, 0);
        psp_write32(R + RB_PREV, 0);
    }

    // Step 3: the slot.
    if (pg_column_page(p) || !scroll || !same) {
        psp_write32(slot, psp_read32(R + RB_SHOWN));
    } else {
        // A scroll that found one element in both fields hides it and zeroes the slot but leaves
        // the shown field set, so the slot and the binding differ on purpose after this path.
        const uint32_t e = psp_read32(R + RB_SHOWN);
        if (e != 0 && hide(mgr, e, f, 21)) return;
        psp_write32(slot, 0);
    }
    psp_frame_leave(64, 6, 0, 24);
    psp_return();
}
void psp_func_000ABFFC() { release_body(0xABFFC); }
#define PG_RELEASE_ENTRY(a) \
    void psp_func_##a() { release_body(0x##a); }
// These entries take no arguments: the body finds its place from the address and its state from
// the frame and registers described above.
PG_RELEASE_ENTRY(000AC064) PG_RELEASE_ENTRY(000AC070) PG_RELEASE_ENTRY(000AC07C) PG_RELEASE_ENTRY(000AC084)
PG_RELEASE_ENTRY(000AC09C) PG_RELEASE_ENTRY(000AC0B4) PG_RELEASE_ENTRY(000AC0BC) PG_RELEASE_ENTRY(000AC0D0)
PG_RELEASE_ENTRY(000AC130) PG_RELEASE_ENTRY(000AC190) PG_RELEASE_ENTRY(000AC1A0) PG_RELEASE_ENTRY(000AC1F4)
PG_RELEASE_ENTRY(000AC254) PG_RELEASE_ENTRY(000AC264) PG_RELEASE_ENTRY(000AC2A0)
#undef PG_RELEASE_ENTRY

// ---- row element display --------------------------------------------------------------
// Frame (64 bytes): s0 = object +0, s1 = page +4, ra +8, the position
// buffer +16. The page arms start in that frame with s0 = the object (the
// page check passed), the body with s1 = the page as well; the common end
// pops the frame with result 0.
namespace {

constexpr uint32_t k_display_body = 0xACAD4, k_display_end = 0xACB70;

} // namespace

void psp_body_000AC9D8(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    constexpr uint32_t f = 0xAC9D8;
    if (entry == f) {
        psp_frame_enter(64, 2, 0, 8);
        r[PSP_S0] = r[PSP_A0];
        if (check(r[PSP_S0], f, 1)) return;
        // A zero answer, or a page without an arm, goes to the common end, so the caller gets 0
        // and the binding is untouched.
        if (psp_v0() == 0) {
            entry = k_display_end;
        } else {
            const int arm = pg_arm(PG_DISPLAY_PAGES, psp_read32(r[PSP_S0] + PG_PAGE), PG_PAGES, k_display_arms, PG_PAGES);
            entry = arm < 0 ? k_display_end : k_display_arms[arm];
        }
    }
    if (entry != k_display_body && entry != k_display_end) {
        int arm = -1;
        for (int i = 0; i < (int)PG_PAGES; ++i)
            if (k_display_arms[i] == entry) arm = i;
        if (arm < 0) psp_unresumable_entry(entry);
        r[PSP_S1] = (uint32_t)arm;
        entry = k_display_body;
    }
    if (entry == k_display_body && r[PSP_S1] >= PG_PAGES) {
        pages_guard(PG_GUARD_ARM, "a jump-table entry that names none of its arms, step skipped");
        entry = k_display_end;
    }
    if (entry == k_display_end) {
        r[PSP_V0] = 0;
        psp_frame_leave(64, 2, 0, 8);
        return psp_return();
    }
    const uint32_t o = r[PSP_S0];
    // This buffer lies in the function's own frame, above the saved registers, and is valid only
    // until the frame is popped.
    const uint32_t buf = r[PSP_SP] + 16;
    const uint32_t mgr = psp_read32(o + multiplayer_view::record_board::MANAGER);
    const uint32_t p = r[PSP_S1];
    const uint32_t R = pg_binding(o, p);
    const uint32_t k = psp_s16(psp_read16(R + RB_SLOT));
    const uint32_t slot = pg_slot(o, p, k);
    const uint32_t q = psp_read32(o + PG_PARAMS + 4 * p);
    // Chooses between two catalog lookups with the same arguments. Each has its own site number, 2
    // or 3, and a zero result from either is handled below.
    const bool wrap = pg_column_page(p) || psp_read32(o + PG_VIEW_ONLY) != 0;
    psp_set_args6(psp_read32(shell::globals::CURRENT_SCENE), p, q);
    if (psp_call_site(wrap ? scenes::CATALOG_ENTRY_AT : scenes::CATALOG_ENTRY_AT_OR_NONE, f, wrap ? 2 : 3)) return;
    const uint32_t e = psp_v0();
    uint32_t result = 0;
    if (e == 0) {
        // Nothing to show: the old element becomes the previous one and is hidden but not
        // destroyed, so a later release can still settle it. If there was no old element, previous
        // becomes 0 too.
        const uint32_t old = psp_read32(R + RB_SHOWN);
        psp_write32(R + RB_PREV, old);
        if (old != 0) {
            if (hide(mgr, old, f, 4)) return;
            psp_write32(R + RB_SHOWN, 0);
        }
        psp_write32(slot, 0);
    } else {
        bool made = true;
        // Elements are made on first use. An id of 0 means none exists, and the new id is stored
        // in the entry so that later displays reuse it.
        if (psp_read32(e + scenes::catalog_entry::ID) == 0) {
            const uint32_t vt = psp_read32(o + multiplayer_view::record_board::CLASS);
            // Virtual call through the guest class table: one field gives a signed 16-bit
            // adjustment of the object pointer, the other the function. Its result in v0 must go
            // straight into the creation call, as the next call replaces v0.
            psp_set_args6(o + psp_s16(psp_read16(vt + multiplayer_view::record_board::VT_PART_NAMES)), p);
            if (psp_call_site(psp_read32(vt + multiplayer_view::record_board::VT_PART_NAMES_FN), f, 6)) return;
            psp_set_args6(mgr, psp_s16(psp_read16(e + scenes::catalog_entry::LAYER)), psp_v0(), 0, 1);
            if (psp_call_site(ui_layers::CREATE_IN_LAYER, f, 7)) return;
            if (psp_v0() == 0) {
                // On failure the binding and slot keep their old contents and the result is 0.
                pages_guard(PG_GUARD_NO_ELEMENT, "a choice element that could not be made, nothing shown");
                made = false;
            } else {
                psp_write32(e + scenes::catalog_entry::ID, psp_v0());
            }
        }
        if (made) {
            const uint32_t E = psp_read32(e + scenes::catalog_entry::ID);
            uint32_t x = PG_OFF, y = PG_OFF;
            const uint32_t O = psp_read32(R + RB_SHOWN);
            if (O != 0) {
                psp_write32(R + RB_PREV, O);
                psp_set_args6(mgr, O);
                if (psp_call_site(ui_layers::FOCUS, f, 8)) return;
                // On a page without a list, showing the same element again reads its current
                // position and puts it back, so it does not jump. In the other cases the old
                // element moves off the screen and the new one starts there too.
                if (O != E || pg_list_page(p)) {
                    psp_set_args6(mgr, PG_OFF, PG_OFF);
                    if (psp_call_site(ui_layers::SET_CURRENT_OFFSET, f, 9)) return;
                } else {
                    psp_set_args6(mgr, buf);
                    if (psp_call_site(ui_layers::CURRENT_POSITION, f, 10)) return;
                    x = psp_s16(psp_read16(buf));
                    y = psp_s16(psp_read16(buf + 2));
                }
            }
            // The layer calls below act on the current element, and the old one may have been made
            // current above, so this must come before them.
            psp_set_args6(mgr, E);
            if (psp_call_site(ui_layers::FOCUS, f, 11)) return;
            psp_set_args6(mgr);
            // The two scales are floats and travel in f12 and f13, apart from the integer
            // arguments.
            psp_cpu.fpr[12] = psp_read_f32(o + multiplayer_view::record_board::SCALE_X);
            psp_cpu.fpr[13] = psp_read_f32(o + multiplayer_view::record_board::SCALE_Y);
            if (psp_call_site(ui_layers::SET_CURRENT_SCALE, f, 12)) return;
            psp_set_args6(mgr, x, y);
            if (psp_call_site(ui_layers::SET_CURRENT_OFFSET, f, 13)) return;
            psp_set_args6(mgr, pg_row_priority(o, k));
            if (psp_call_site(ui_layers::SET_CURRENT_PRIORITY, f, 14)) return;
            if (p != 6) {
                psp_set_args6(mgr, 1, 0, 0);
                if (psp_call_site(ui_layers::RESTART_CURRENT, f, 15)) return;
            } else if (psp_read32(o + PG_CURSOR6) < 6) {
                // Maps the cursor to a frame group: cursor 1 plays group 3 and cursor 4 plays
                // group 2. The test above keeps the index inside the table; with a cursor of 6 or
                // more no animation is restarted.
                static constexpr uint32_t k_anim[6] = {0, 3, 4, 1, 2, 5};
                psp_set_args6(mgr, k_anim[psp_read32(o + PG_CURSOR6)], 1, 0, 0);
                if (psp_call_site(ui_layers::RESTART_CURRENT_FRAME_GROUP, f, 16)) return;
            }
            // The binding and slot are updated together, after the last guest call, and the same
            // element is returned.
            psp_write32(R + RB_SHOWN, E);
            psp_write32(slot, E);
            result = E;
        }
    }
    r[PSP_V0] = result;
    psp_frame_leave(64, 2, 0, 8);
    psp_return();
}
void psp_func_000AC9D8() { psp_body_000AC9D8(0xAC9D8); }
#define PG_DISPLAY_ENTRY(a) \
    void psp_func_##a() { psp_body_000AC9D8(0x##a); }
PG_DISPLAY_ENTRY(000ACA60) PG_DISPLAY_ENTRY(000ACA6C) PG_DISPLAY_ENTRY(000ACA78) PG_DISPLAY_ENTRY(000ACA84)
PG_DISPLAY_ENTRY(000ACA9C) PG_DISPLAY_ENTRY(000ACAB4) PG_DISPLAY_ENTRY(000ACAC0) PG_DISPLAY_ENTRY(000ACAD4)
PG_DISPLAY_ENTRY(000ACB70)
#undef PG_DISPLAY_ENTRY

// ---- page selection -------------------------------------------------------------------
// Frame (32 bytes): s0..s3 saved at +0..+12, ra +16. Working registers:
// s0 = the object, s1 = the page asked for, s2 = the direction, s3 = the
// moves of the skip loop. The skip loop head (the current page at +11384)
// and the common end start in that frame with those registers.
void psp_body_000AC5F0(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    constexpr uint32_t f = 0xAC5F0;
    constexpr uint32_t k_skip = 0xAC664, k_end = 0xAC6C8, k_end2 = 0xAC6CC;
    uint32_t at = entry;
    if (at == f) {
        psp_frame_enter(32, 4, 0, 16);
        r[PSP_S0] = r[PSP_A0];
        r[PSP_S1] = r[PSP_A1];
        // Only the low 16 bits count as the direction, sign-extended so that 0xFFFF means -1.
        r[PSP_S2] = psp_s16(r[PSP_A2]);
        const uint32_t o = r[PSP_S0];
        // Must run before the new page is stored, because the release reads the page field to find
        // which elements to let go.
        psp_set_args6(o, 0, 0);
        if (psp_call_fn_site(psp_func_000ABFFC, f, 1)) return;
        psp_write32(o + PG_PAGE, r[PSP_S1]);
        at = k_end;
        // Pages are skipped only in view-only mode and with a direction. Otherwise the requested
        // page is taken even if it lists nothing.
        if (psp_read32(o + PG_VIEW_ONLY) != 0 && r[PSP_S2] != 0) {
            const uint32_t table = pg_choice_table();
            if (table == 0) {
                pages_guard(PG_GUARD_NO_CHOICES, "no item-choice table, pages not skipped");
            } else if (psp_read16(table + scenes::item_catalog::LISTED + 2 * psp_read32(o + PG_PAGE)) == 0) {
                r[PSP_S3] = 0;
                at = k_skip;
            }
        }
    }
    const uint32_t o = r[PSP_S0];
    if (at == k_skip) {
        // Steps on past pages without choices, 11 moves at most.
        const int32_t d = (int32_t)r[PSP_S2];
        for (;;) {
            const uint32_t table = pg_choice_table();
            if (table == 0) {
                pages_guard(PG_GUARD_NO_CHOICES, "no item-choice table, pages not skipped");
                break;
            }
            uint32_t p = psp_read32(o + PG_PAGE);
            // Wraps over pages 0 to 6: forward from 6 gives 0, backward from 0 gives 6. Any
            // direction that is not positive counts as backward.
            if (d > 0) p = p + 1 == 7 ? 0 : p + 1;
            else p = p == 0 ? 6 : p - 1;
            psp_write32(o + PG_PAGE, p);
            // The move is counted before the page is tested, so the loop ends even when no page
            // has choices. Going forward from page 2 with all of them empty, 11 moves stop at page
            // 6.
            if (++r[PSP_S3] >= 11) break;
            if (psp_read16(table + scenes::item_catalog::LISTED + 2 * p) != 0) break;
            psp_preempt_check();
        }
        at = k_end;
    }
    if (at != k_end && at != k_end2) psp_unresumable_entry(at);
    if (layout(o, 0, (uint32_t)-1, 0, f, 2)) return;
    // Read back from the object, since the skip loop may have ended on another page than the one
    // in s1.
    r[PSP_V0] = psp_read32(o + PG_PAGE);
    psp_frame_leave(32, 4, 0, 16);
    psp_return();
}
void psp_func_000AC5F0() { psp_body_000AC5F0(0xAC5F0); }
void psp_func_000AC664() { psp_body_000AC5F0(0xAC664); }
void psp_func_000AC6C8() { psp_body_000AC5F0(0xAC6C8); }
void psp_func_000AC6CC() { psp_body_000AC5F0(0xAC6CC); }

// ---- page layout dispatch and cursor placement --------------------------------------------
// Frame (16 bytes): s0 = object +0, ra +4.
void psp_body_000AC6F8(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    constexpr uint32_t f = 0xAC6F8;
    if (entry != f) psp_unresumable_entry(entry);
    psp_frame_enter(16, 1, 0, 4);
    r[PSP_S0] = r[PSP_A0];
    const uint32_t o = r[PSP_S0];
    const uint32_t p = psp_read32(o + PG_PAGE);
    const ListGeometry* g = geometry(p);
    bool shown = false;
    // The check is called only for list pages; other pages go directly to the plain layout.
    if (g != nullptr) {
        if (check(o, f, 1)) return;
        shown = psp_v0() != 0;
    }
    if (shown) {
        // Page 6 uses mode 2 and pages 3 and 4 use mode 1, each with its cursor as the index. The
        // cursor field must therefore be up to date before this function is called.
        if (layout(o, 1, p == 6 ? 2 : 1, psp_read32(o + g->cursor), f, 2)) return;
    } else {
        if (layout(o, 0, 1, 0, f, 3)) return;
    }
    psp_frame_leave(16, 1, 0, 4);
    psp_return();
}
void psp_func_000AC6F8() { psp_body_000AC6F8(0xAC6F8); }

// Frame (32 bytes): s0..s3 saved at +0..+12, ra +16. v0 = 1. Working
// registers: s0 = the object; in the scan loop s1 = the line, s2 = the
// element of the chosen entry and s3 = the first empty line (all ones:
// none yet); at the end s1 = the new cursor. The scan loop head and the end
// start in that frame with those registers.
void psp_body_000AC7CC(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    constexpr uint32_t f = 0xAC7CC;
    constexpr uint32_t k_scan = 0xAC928, k_end = 0xAC988;
    uint32_t at = entry;
    if (at == f) {
        psp_frame_enter(32, 4, 0, 16);
        r[PSP_S0] = r[PSP_A0];
        const uint32_t o = r[PSP_S0];
        if (check(o, f, 1)) return;
        const uint32_t p = psp_read32(o + PG_PAGE);
        const ListGeometry* g = geometry(p);
        // v0 still holds the answer of the check, because geometry makes no guest call. Setting at
        // to 0 means finished: the function returns 1 without a new layout.
        if (psp_v0() == 0 || g == nullptr) {
            at = 0;
        } else if (psp_read32(o + PG_VIEW_ONLY) != 0) {
            psp_write32(o + g->cursor, 0);
            at = 0;
        } else {
            psp_set_args6(psp_read32(shell::globals::CURRENT_SCENE), p, psp_read32(o + PG_PARAMS + 4 * p));
            if (psp_call_site(scenes::CATALOG_ENTRY_AT_OR_NONE, f, 2)) return;
            const uint32_t e = psp_v0();
            if (e == 0) {
                r[PSP_S1] = g->initial;
                at = k_end;
            } else {
                r[PSP_S1] = g->first;
                // This is 0 when the entry has no element yet. The scan then matches no line and
                // falls back to the first empty one.
                r[PSP_S2] = psp_read32(e + scenes::catalog_entry::ID);
                r[PSP_S3] = 0xFFFFFFFFu;
                at = k_scan;
            }
        }
    }
    const uint32_t o = r[PSP_S0];
    if (at == k_scan) {
        // The line that already shows the element, else the first empty one.
        const ListGeometry* g = geometry(psp_read32(o + PG_PAGE));
        if (g == nullptr) {
            pages_guard(PG_GUARD_ARM, "a jump-table entry that names none of its arms, step skipped");
            at = 0;
        } else {
            bool found = false;
            for (; r[PSP_S1] <= g->last; ++r[PSP_S1]) {
                // The handle index is row0 plus the line, so page 3 looks at handles 2 to 17 and
                // page 6 at 25 to 30.
                const uint32_t s = psp_read32(o + multiplayer_view::record_board::HANDLES + 4 * (g->row0 + r[PSP_S1]));
                if (s != 0 && s == r[PSP_S2]) {
                    found = true;
                    break;
                }
                if (s == 0 && r[PSP_S3] == 0xFFFFFFFFu) r[PSP_S3] = r[PSP_S1];
                psp_preempt_check();
            }
            if (!found) r[PSP_S1] = r[PSP_S3] != 0xFFFFFFFFu ? r[PSP_S3] : g->initial;
            at = k_end;
        }
    }
    if (at == k_end) {
        const ListGeometry* g = geometry(psp_read32(o + PG_PAGE));
        if (g == nullptr) {
            pages_guard(PG_GUARD_ARM, "a jump-table entry that names none of its arms, step skipped");
        } else {
            // Stored before the layout call, which reads the cursor from this field.
            psp_write32(o + g->cursor, r[PSP_S1]);
            psp_set_args6(o);
            if (psp_call_fn_site(psp_func_000AC6F8, f, 3)) return;
        }
    } else if (at != 0) {
        psp_unresumable_entry(at);
    }
    r[PSP_V0] = 1;
    psp_frame_leave(32, 4, 0, 16);
    psp_return();
}
void psp_func_000AC7CC() { psp_body_000AC7CC(0xAC7CC); }
void psp_func_000AC928() { psp_body_000AC7CC(0xAC928); }
void psp_func_000AC988() { psp_body_000AC7CC(0xAC988); }

// ---- choice refresh and list scroll --------------------------------------------------------
// Frame (16 bytes): s0 = object +0, s1 = parameter +4, ra +8.
void psp_body_000ACE68(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    constexpr uint32_t f = 0xACE68;
    if (entry != f) psp_unresumable_entry(entry);
    psp_frame_enter(16, 2, 0, 8);
    r[PSP_S0] = r[PSP_A0];
    r[PSP_S1] = r[PSP_A1];
    const uint32_t o = r[PSP_S0];
    // The order matters: the release settles the old elements before the parameter changes, the
    // cursor is placed from the new parameter, and the display comes last because it uses the
    // parameter and, on page 6, the cursor.
    psp_set_args6(o, 0, 0);
    if (psp_call_fn_site(psp_func_000ABFFC, f, 1)) return;
    psp_write32(o + PG_PARAMS + 4 * psp_read32(o + PG_PAGE), r[PSP_S1]);
    psp_set_args6(o);
    if (psp_call_fn_site(psp_func_000AC7CC, f, 2)) return;
    psp_set_args6(o);
    if (psp_call_fn_site(psp_func_000AC9D8, f, 3)) return;
    psp_frame_leave(16, 2, 0, 8);
    psp_return();
}
void psp_func_000ACE68() { psp_body_000ACE68(0xACE68); }

// Frame (16 bytes): s0 = object +0, s1 = step +4, ra +8.
void psp_body_000ACEC0(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    constexpr uint32_t f = 0xACEC0;
    if (entry != f) psp_unresumable_entry(entry);
    const ListGeometry* g = geometry(psp_read32(r[PSP_A0] + PG_PAGE));
    // Leaves before the frame is built, so there is nothing to pop.
    if (g == nullptr) return psp_return();
    psp_frame_enter(16, 2, 0, 8);
    r[PSP_S0] = r[PSP_A0];
    r[PSP_S1] = r[PSP_A1];
    const uint32_t o = r[PSP_S0];
    // Passes the scroll flag, and runs before the cursor moves because the duplicate check must
    // leave out the line being left.
    psp_set_args6(o, 0, 1);
    if (psp_call_fn_site(psp_func_000ABFFC, f, 1)) return;
    const int32_t n = (int32_t)(psp_read32(o + g->cursor) + r[PSP_S1]);
    psp_write32(o + g->cursor, (uint32_t)n);
    if (n < (int32_t)g->first) psp_write32(o + g->cursor, g->last);
    if ((int32_t)psp_read32(o + g->cursor) > (int32_t)g->last) psp_write32(o + g->cursor, g->first);
    psp_set_args6(o);
    // Layout and display both read the cursor, so they follow its final value.
    if (psp_call_fn_site(psp_func_000AC6F8, f, 2)) return;
    psp_set_args6(o);
    if (psp_call_fn_site(psp_func_000AC9D8, f, 3)) return;
    psp_frame_leave(16, 2, 0, 8);
    psp_return();
}
void psp_func_000ACEC0() { psp_body_000ACEC0(0xACEC0); }
