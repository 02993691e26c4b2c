// The page driver: every frame it runs the board's data loader and, once
// the board's files are in, builds the pages step by step over several
// frames (the row bundles of the seven pages, the board buttons and the
// marker, the node table), then keeps the element of board row 1 shown or
// hidden by its choice.
#include "guest/menus/screen6/pages.h"
#include "guest/crt/exports.h"
#include "guest/inline/exports.h"
#include "guest/multiplayer/view/exports.h"
#include "guest/scenes/exports.h"
#include "guest/ui/layers/exports.h"

namespace {

constexpr uint32_t f = 0xADC98;

// Moves one level of the board's step counter on. Level 0 is the overall state, level 1 the build
// stage and level 2 the state inside that stage. As with the other helpers here, true means the
// caller must return at once.
bool advance(uint32_t o, uint32_t level, uint32_t site) {
    psp_set_args6(o + multiplayer_view::record_board::STEP, level);
    return psp_call_site(inlined::STEP3_ADVANCE, f, site);
}
uint32_t level(uint32_t o, uint32_t l) { return psp_read32(o + multiplayer_view::record_board::STEP + 4 * l); }

// The next layer slot of the board, counted from its first; the slot count
// grows by one.
uint32_t next_slot(uint32_t o) {
    // With a count of 3 and a first layer of 10 the slot is 13 and the count becomes 4. The count
    // grows even if slot_ok then refuses the slot, so a refused slot is not handed out again.
    const uint32_t n = psp_read16(o + PG_SLOT_COUNT);
    const uint32_t slot = (psp_s16(n) + psp_s16(psp_read16(o + multiplayer_view::record_board::FIRST_LAYER))) & 0xFFFF;
    psp_write16(o + PG_SLOT_COUNT, n + 1);
    return slot;
}
// A slot the board's manager has a layer for.
bool slot_ok(uint32_t o, uint32_t slot) {
    // Read as signed first, so that 0xFFFF counts as -1 and is refused instead of being compared
    // as 65535.
    const int32_t s = (int16_t)slot;
    return s >= 0 &&
        (uint32_t)s <
        psp_read16(psp_read32(o + multiplayer_view::record_board::MANAGER) + ui_layers::ui_layer_manager::LAYER_COUNT);
}

// The rows of the page being loaded: the scene's count of its list, none
// without an item-choice table or with a negative count.
uint32_t page_rows(uint32_t page) {
    const uint32_t table = pg_choice_table();
    if (table == 0) {
        pages_guard(PG_GUARD_NO_CHOICES, "no item-choice table, no page rows loaded");
        return 0;
    }
    // LISTED is read as one halfword per page, so the page must be in range before it is used as
    // an index.
    if (page >= PG_PAGES) return 0;
    const int32_t n = (int16_t)psp_read16(table + scenes::item_catalog::LISTED + 2 * page);
    if (n < 0) {
        pages_guard(PG_GUARD_NEG_COUNT, "a negative choice count, no rows loaded");
        return 0;
    }
    return (uint32_t)n;
}

constexpr uint32_t k_format_arms[7] = {0xADE30, 0xADE48, 0xADE60, 0xADE78, 0xADE90, 0xADEA8, 0xADEC0};
// Parallel to k_format_arms: the arm chosen for a page gives the guest address of the format
// string from which its bundle names are built.
constexpr uint32_t k_formats[7] = {0xF0560, 0xF0580, 0xF05A0, 0xF05C4, 0xF05EC, 0xF0614, 0xF0634};

// Level 1 state 0: the row bundles of one page per four calls or more.
bool row_bundles(uint32_t o, uint32_t source) {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t mgr = psp_read32(o + multiplayer_view::record_board::MANAGER);
    const uint32_t page = psp_read32(o + PG_PAGE_COUNTER);
    const uint32_t rows = page_rows(page);
    const uint32_t scene = psp_read32(shell::globals::CURRENT_SCENE);
    // A call runs a single state: 0 requests the bundles, 1 waits for them, 2 clears the element
    // handles and 3 moves to the next page. With seven pages the stage therefore takes at least 28
    // calls.
    switch ((int32_t)level(o, 2)) {
    case 0:
        for (r[PSP_S1] = 0; r[PSP_S1] < rows; ++r[PSP_S1]) {
            psp_set_args6(scene, page, r[PSP_S1]);
            if (psp_call_site(scenes::CATALOG_ENTRY_AT, f, 10)) return true;
            r[PSP_S2] = psp_v0();
            const uint32_t item = r[PSP_S2];
            if (item == 0) continue;
            // Marks the entry as having no layer until a slot is accepted. If the slot is refused
            // the mark stays, and the waiting state skips the entry because the value is negative
            // as a signed halfword.
            psp_write16(item + scenes::catalog_entry::LAYER, 0xFFFF);
            psp_set_args6(o + multiplayer_view::record_board::NAME_BUF, 0,
                          multiplayer_view::record_board::NAME_BUF_SIZE);
            if (psp_call_fn_site(psp_import_000E4838, f, 11)) return true;
            if (page < PG_PAGES) {
                const int arm = pg_arm(PG_FORMATS, page, PG_PAGES, k_format_arms, 7);
                if (arm >= 0) {
                    psp_set_args6(
                        o + multiplayer_view::record_board::NAME_BUF, k_formats[arm],
                        psp_read32(psp_read32(item + scenes::catalog_entry::ROW) + data_tables::catalog_row::NUMBER));
                    if (psp_call_site(crt::SPRINTF, f, 12)) return true;
                }
            }
            const uint32_t slot = next_slot(o);
            if (!slot_ok(o, slot)) {
                pages_guard(PG_GUARD_LAYER_SLOT, "a layer slot past the manager's layers, not loaded");
                continue;
            }
            // The layer stays in the catalog entry after loading; attach reads it from there when
            // it creates the element for this choice.
            psp_write16(r[PSP_S2] + scenes::catalog_entry::LAYER, slot);
            psp_set_args6(mgr, source, psp_s16(slot), o + multiplayer_view::record_board::NAME_BUF, 0, 0);
            if (psp_call_site(ui_layers::LOAD_BUNDLE_FROM, f, 13)) return true;
            psp_preempt_check();
        }
        return advance(o, 2, 14);
    case 1: {
        r[PSP_S3] = 0;
        for (r[PSP_S1] = 0; r[PSP_S1] < rows; ++r[PSP_S1]) {
            psp_set_args6(scene, page, r[PSP_S1]);
            if (psp_call_site(scenes::CATALOG_ENTRY_AT, f, 15)) return true;
            const uint32_t item = psp_v0();
            if (item == 0 || (int16_t)psp_read16(item + scenes::catalog_entry::LAYER) < 0) continue;
            psp_set_args6(mgr, psp_s16(psp_read16(item + scenes::catalog_entry::LAYER)));
            if (psp_call_site(ui_layers::LAYER_LOADING, f, 16)) return true;
            // The flag collects the answer over the whole page, and one layer still loading is
            // enough to set it. The state then stays as it is and the rows are asked again on the
            // next call.
            if (psp_v0() != 0) r[PSP_S3] = 1;
            psp_preempt_check();
        }
        if (r[PSP_S3] == 0) return advance(o, 2, 17);
        return false;
    }
    case 2:
        for (r[PSP_S1] = 0; r[PSP_S1] < rows; ++r[PSP_S1]) {
            psp_set_args6(scene, page, r[PSP_S1]);
            if (psp_call_site(scenes::CATALOG_ENTRY_AT, f, 18)) return true;
            // Clears handles left in the entries, so the first attach creates an element instead
            // of focusing one that does not belong to this build.
            if (psp_v0() != 0) psp_write32(psp_v0() + scenes::catalog_entry::ID, 0);
            psp_preempt_check();
        }
        return advance(o, 2, 19);
    case 3:
        psp_write32(o + PG_PAGE_COUNTER, page + 1);
        // After page 6 the counter becomes 7 and the build stage moves on to the buttons. Level 2
        // is set back to 0 in either case, so the next page or the next stage starts with its
        // first state.
        if (page + 1 >= PG_PAGES && advance(o, 1, 20)) return true;
        psp_set_args6(o + multiplayer_view::record_board::STEP, 2, 0);
        return psp_call_site(inlined::STEP3_SET, f, 21);
    default: return false;
    }
}

constexpr uint32_t k_bundles[8] = {0xF0658, 0xF0674, 0xF0694, 0xF06B4, 0xF06D4, 0xF06F8, 0xF0718, 0xF0738};
// Indices 0 to 6 are the buttons, with one halfword each, and index 7 is the marker, whose slot is
// kept in a separate field. k_bundles has the same order.
uint32_t bundle_field(uint32_t o, uint32_t k) { return k < 7 ? o + PG_BUTTON_SLOTS + 2 * k : o + PG_CURSOR_SLOT; }

constexpr uint32_t k_handler_arms[8] = {0xAE440, 0xAE454, 0xAE468, 0xAE47C, 0xAE490, 0xAE4A4, 0xAE4B8, 0xAE4D4};
// Arms 0 to 5 index this table directly. Arms 6 and 7 need other arguments and are handled
// separately where the elements are made.
constexpr uint32_t k_handler_calls[6] = {multiplayer_view::BOARD_DRAW_ITEM19, multiplayer_view::BOARD_DRAW_ITEM24,
                                         multiplayer_view::BOARD_DRAW_ITEM18, multiplayer_view::BOARD_DRAW_ITEM20,
                                         multiplayer_view::BOARD_DRAW_ITEM21, multiplayer_view::BOARD_DRAW_ITEM22};

// Level 1 state 1: the bundles and elements of the seven buttons and the marker.
bool buttons(uint32_t o, uint32_t source) {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t mgr = psp_read32(o + multiplayer_view::record_board::MANAGER);
    switch ((int32_t)level(o, 2)) {
    case 0:
        for (r[PSP_S1] = 0; r[PSP_S1] < 8; ++r[PSP_S1]) {
            const uint32_t field = bundle_field(o, r[PSP_S1]);
            const uint32_t slot = next_slot(o);
            // The slot is stored even when the check below refuses it. The later states repeat
            // slot_ok on the stored value and so skip the same index.
            psp_write16(field, slot);
            if (!slot_ok(o, slot)) {
                pages_guard(PG_GUARD_LAYER_SLOT, "a layer slot past the manager's layers, not loaded");
                continue;
            }
            psp_set_args6(mgr, source, psp_s16(slot), k_bundles[r[PSP_S1]], 0, 0);
            if (psp_call_site(ui_layers::LOAD_BUNDLE_FROM, f, 30)) return true;
        }
        return advance(o, 2, 31);
    case 1:
        for (r[PSP_S1] = 0; r[PSP_S1] < 8; ++r[PSP_S1]) {
            const uint32_t slot = psp_read16(bundle_field(o, r[PSP_S1]));
            if (!slot_ok(o, slot)) continue;
            psp_set_args6(mgr, psp_s16(slot));
            if (psp_call_site(ui_layers::LAYER_LOADING, f, 32)) return true;
            // Returns at the first layer still loading without advancing, so the next call asks
            // again from index 0.
            if (psp_v0() != 0) return false;
        }
        return advance(o, 2, 33);
    case 2:
        for (r[PSP_S1] = 0; r[PSP_S1] < 8; ++r[PSP_S1]) {
            const uint32_t i = r[PSP_S1];
            const uint32_t slot = psp_read16(bundle_field(o, i));
            // A button whose switch is 0 gets no element, although its bundle was loaded in state
            // 0. The marker has no switch and is not affected.
            if (i < 7 && psp_read16(o + multiplayer_view::record_board::SWITCHES + 2 * i) == 0) continue;
            if (!slot_ok(o, slot)) continue;
            const uint32_t part = i < 7 ? pg_row(o, 18 + i) + multiplayer_view::board_item::NAME : PG_MARKER_PART;
            psp_set_args6(mgr, psp_s16(slot), part, 0, 1);
            if (psp_call_site(ui_layers::CREATE_IN_LAYER, f, 34)) return true;
            const uint32_t e = psp_v0();
            if (e == 0) {
                pages_guard(PG_GUARD_NO_ELEMENT, "a button element that could not be made, nothing stored");
                continue;
            }
            uint32_t key = 0;
            if (i < 7) {
                psp_write32(o + PG_BUTTONS + 4 * i, e);
                // The handle is stored twice, once in the button list and once in board rows 18 to
                // 24. That is the range the row layout leaves alone when it moves the other
                // elements away.
                psp_write32(o + multiplayer_view::record_board::HANDLES + 4 * (18 + i), e);
                const uint32_t row = pg_row(o, 18 + i);
                // The key falls by 16 for each step of ROW and by 1 for each step of DEPTH. With
                // ROW 4 and DEPTH 2 it is 16 * 20 - 2 + 3000 = 3318. The marker keeps the key 0.
                key = (uint32_t)(16 * (24 - (int16_t)psp_read16(row + multiplayer_view::board_item::ROW)) -
                                 (int16_t)psp_read16(row + multiplayer_view::board_item::DEPTH) + 3000) &
                    0xFFFF;
            } else {
                psp_write32(o + PG_CURSOR, e);
            }
            psp_set_args6(mgr);
            psp_cpu.fpr[12] = psp_read_f32(o + multiplayer_view::record_board::SCALE_X);
            psp_cpu.fpr[13] = psp_read_f32(o + multiplayer_view::record_board::SCALE_Y);
            if (psp_call_site(ui_layers::SET_CURRENT_SCALE, f, 35)) return true;
            psp_set_args6(mgr, key);
            if (psp_call_site(ui_layers::SET_CURRENT_PRIORITY, f, 36)) return true;
            const int arm = pg_arm(PG_BUTTON_ARMS, i, 8, k_handler_arms, 8);
            // The handler runs after scale and priority are set, while the new element is the
            // current one.
            if (arm >= 0 && arm < 6) {
                psp_set_args6(o, 0);
                if (psp_call_site(k_handler_calls[arm], f, 37)) return true;
            } else if (arm == 6) {
                psp_set_args6(o, 0, 1, 0);
                if (psp_call_fn_site(psp_func_000AB308, f, 38)) return true;
            } else if (arm == 7) {
                psp_set_args6(mgr, 1, 0, 0);
                if (psp_call_site(ui_layers::RESTART_CURRENT, f, 39)) return true;
            }
            // Done after the handler, so in the view-only case hiding is the last thing applied to
            // the element here.
            if (psp_read32(o + PG_VIEW_ONLY) != 0) {
                psp_set_args6(mgr, 0);
                if (psp_call_site(ui_layers::SET_CURRENT_SHOWN, f, 40)) return true;
            }
        }
        return advance(o, 2, 41);
    case 3: return advance(o, 1, 42);
    default: return false;
    }
}

} // namespace

// Frame (32 bytes): s0 = object +0, s1..s3 loop state +4..+12, ra +16.
// Entry 0xAE558 starts in that frame with s0 = the object; the tail
// 0xAE55C with the level-0 state in a0 as well.
namespace {

constexpr uint32_t k_driver_state = 0xAE558, k_driver_tail = 0xAE55C;

// One body serves three entries. The full entry loads and builds before it reaches the closing
// part; the other two join at that part, with or without the level-0 state already in a0.
void driver(uint32_t at) {
    uint32_t* r = psp_cpu.gpr;
    if (at == f) {
        psp_frame_enter(32, 4, 0, 16);
        r[PSP_S0] = r[PSP_A0];
        const uint32_t o = r[PSP_S0];
        psp_set_args6(o);
        if (psp_call_site(multiplayer_view::BOARD_LOAD_STEP, f, 1)) return;
        // The build runs only in this state. In other states the call goes from the load step
        // straight to the closing part.
        if (level(o, 0) == PG_BUILDING) {
            const uint32_t scene = psp_read32(shell::globals::CURRENT_SCENE);
            const uint32_t vt = psp_read32(scene + shell::scene::VTABLE);
            psp_set_args6(scene + psp_s16(psp_read16(vt + shell::scene::VT_PACKAGE)), 4);
            if (psp_call_site(psp_read32(vt + shell::scene::VT_PACKAGE_FN), f, 2)) return;
            const uint32_t source = psp_v0();
            const uint32_t l1 = level(o, 1);
            if (l1 == 0) {
                if (row_bundles(o, source)) return;
            } else if (l1 == 1) {
                if (buttons(o, source)) return;
            } else {
                psp_set_args6(o);
                // The order matters. 000ADB20 sets up the nodes' rows and slots, 000AD4C0 creates
                // the elements and stores their handles, and 000ADBC4 then reads those handles
                // into the nodes. Binding before the rebuild would pick up old handles.
                if (psp_call_fn_site(psp_func_000ADB20, f, 3)) return;
                psp_set_args6(o);
                if (psp_call_fn_site(psp_func_000AD4C0, f, 4)) return;
                psp_set_args6(o);
                if (psp_call_fn_site(psp_func_000ADBC4, f, 5)) return;
                if (advance(o, 0, 6)) return;
            }
        }
        at = k_driver_state;
    }
    if (at == k_driver_state) {
        // Level 0 is read again here because the load step or the build above may have advanced it
        // within this same call.
        r[PSP_A0] = level(r[PSP_S0], 0);
        at = k_driver_tail;
    }
    if (at != k_driver_tail) psp_unresumable_entry(at);
    const uint32_t o = r[PSP_S0];
    if (r[PSP_A0] == PG_READY) {
        const uint32_t mgr = psp_read32(o + multiplayer_view::record_board::MANAGER);
        // Shown is the default. The element is hidden only when rows 0 and 1 both have elements,
        // row 0's element has a catalog row under item 5, and BOARD_ID_LISTED answers 0 for its
        // value. A failed lookup leaves it shown.
        uint32_t shown = 1;
        const uint32_t e0 = psp_read32(o + multiplayer_view::record_board::HANDLES),
                       e1 = psp_read32(o + multiplayer_view::record_board::HANDLES + 4);
        if (e0 != 0 && e1 != 0) {
            psp_set_args6(psp_read32(shell::globals::CURRENT_SCENE), 5, e0);
            if (psp_call_site(scenes::CATALOG_FIND_ID, f, 7)) return;
            const uint32_t def = psp_v0() != 0 ? psp_read32(psp_v0() + scenes::catalog_entry::ROW) : 0;
            if (def != 0) {
                psp_set_args6(o, psp_read32(def + data_tables::catalog_row::VALUE));
                if (psp_call_site(multiplayer_view::BOARD_ID_LISTED, f, 8)) return;
                if (psp_v0() == 0) shown = 0;
            }
        }
        if (e1 != 0) {
            psp_set_args6(mgr, e1);
            // SET_CURRENT_SHOWN names no element, so row 1's element is focused first. This is
            // repeated on each call in the ready state, so a changed choice in row 0 takes effect
            // without further notice.
            if (psp_call_site(ui_layers::FOCUS, f, 9)) return;
            psp_set_args6(mgr, shown);
            if (psp_call_site(ui_layers::SET_CURRENT_SHOWN, f, 10)) return;
        }
    }
    psp_frame_leave(32, 4, 0, 16);
    psp_return();
}

} // namespace

void psp_func_000ADC98() { driver(f); }
void psp_at_000AE558() { driver(k_driver_state); }
void psp_at_000AE55C() { driver(k_driver_tail); }

// ---- the node table ---------------------------------------------------------------------
void psp_func_000ADB20() {
    // Fills in the fixed part of the nodes: the address of the board row and its slot number. The
    // shown and previous elements are left to 000ADBC4, which runs after the elements exist.
    const uint32_t o = psp_cpu.gpr[PSP_A0];
    auto node = [o](uint32_t at, uint32_t row, uint32_t index) {
        psp_write32(o + at, row);
        psp_write16(o + at + RB_SLOT, index);
    };
    // The two columns have no board row, so their row address is 0. Their slots are crossed, 1 for
    // page 0 and 0 for page 1, in line with page 0's element being kept in the second ROOTS word.
    node(PG_BIND_P0, 0, 1);
    node(PG_BIND_P1, 0, 0);
    node(PG_BIND_P2, pg_row(o, 31), 31);
    node(PG_BIND_P5, pg_row(o, 0), 0);
    // Line k stands for board row k + 1, since row 0 belongs to the page 5 node. The lines of page
    // 6 below start at row 25.
    for (uint32_t k = 0; k < PG_LINES34_N; ++k) node(PG_LINES34 + RB_SIZE * k, pg_row(o, k + 1), k + 1);
    for (uint32_t k = 0; k < PG_LINES6_N; ++k) node(PG_LINES6 + RB_SIZE * k, pg_row(o, 25 + k), 25 + k);
    psp_return();
}

void psp_func_000ADBC4() {
    // Gives the nodes their elements after a rebuild. PREV is set to 0, so the first commit
    // afterwards finds no previous element to destroy.
    const uint32_t o = psp_cpu.gpr[PSP_A0];
    auto bind = [o](uint32_t at, uint32_t e) {
        psp_write32(o + at + RB_SHOWN, e);
        psp_write32(o + at + RB_PREV, 0);
    };
    bind(PG_BIND_P0, psp_read32(o + multiplayer_view::record_board::ROOTS + 4));
    bind(PG_BIND_P1, psp_read32(o + multiplayer_view::record_board::ROOTS));
    static constexpr uint32_t k_arms[5] = {0xADC24, 0xADC30, 0xADC4C, 0xADC68, 0xADC70};
    const uint32_t count = psp_read16(o + multiplayer_view::record_board::ITEM_COUNT);
    // The count comes from guest memory, so it is also capped at MAX_ITEMS, the size of the handle
    // array.
    for (uint32_t n = 0; n < count && n < multiplayer_view::record_board::MAX_ITEMS; ++n) {
        const uint32_t e = psp_read32(o + multiplayer_view::record_board::HANDLES + 4 * n);
        switch (pg_arm(PG_NODE_ROWS, n, multiplayer_view::record_board::MAX_ITEMS, k_arms, 5)) {
            case 0: bind(PG_BIND_P5, e); break;
        case 1:
            if (n >= 1 && n - 1 < PG_LINES34_N) bind(PG_LINES34 + RB_SIZE * (n - 1), e);
            else pages_guard(PG_GUARD_ARM, "a row node past the list, not bound");
            break;
        case 2:
            if (n >= 25 && n - 25 < PG_LINES6_N) bind(PG_LINES6 + RB_SIZE * (n - 25), e);
            else pages_guard(PG_GUARD_ARM, "an extra node past the list, not bound");
            break;
        case 3: bind(PG_BIND_P2, e); break;
        // Rows whose arm is the fifth one, or that have no arm, belong to no node and are passed
        // over without a guard message.
        default: break;
        }
    }
    psp_return();
}
