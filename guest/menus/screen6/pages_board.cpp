// The list pages object: construction and destruction over the record
// board, the page values handed in and out, the page check, the board's
// three file requests, the board placement on the screen's origin and the
// cursor layout.
#include "guest/menus/screen6/pages.h"
#include "guest/crt/exports.h"
#include "guest/files/manager/exports.h"
#include "guest/inline/exports.h"
#include "guest/multiplayer/view/exports.h"
#include "guest/scenes/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/layers/exports.h"

namespace {

// The s16 position of the current element.
bool set_pos(uint32_t mgr, uint32_t x, uint32_t y, uint32_t f, uint32_t site) {
    // Both halves are cut to a signed 16-bit value first, so 0xFFF8 goes in as -8. The call moves
    // whichever element has the focus, so callers run FOCUS first; on true they return at once
    // without leaving their frame.
    psp_set_args6(mgr, psp_s16(x), psp_s16(y));
    return psp_call_site(ui_layers::SET_CURRENT_OFFSET, f, site);
}

// Truncates toward zero, then wraps to 16 bits: -3.7 gives -3, and 40000.0 gives -25536.
int32_t trunc_s16(float v) { return (int16_t)psp_trunc_w_s(v); }

} // namespace

// ---- construction ---------------------------------------------------------------
// Frame (16 bytes): s0 = object +0, ra +4.
void psp_body_000AB718(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    constexpr uint32_t f = 0xAB718;
    // Only the function's start is a valid entry; the body can't be picked up halfway.
    if (entry != f) psp_unresumable_entry(entry);
    psp_frame_enter(16, 1, 0, 4);
    // s0 is set only after the frame has saved the caller's value; the other way round the caller
    // would get the object back in s0.
    r[PSP_S0] = r[PSP_A0];
    const uint32_t o = r[PSP_S0];
    psp_set_args6(o);
    if (psp_call_site(multiplayer_view::BOARD_CONSTRUCT, f, 1)) return;
    // Stored after the base construction, so this object's table is the one that stays in the
    // class word.
    psp_write32(o + multiplayer_view::record_board::CLASS, PG_VT);
    // 28 bytes are seven words and end exactly at PG_BUTTON_SLOTS; the 14 bytes there are seven
    // halfwords, ending two bytes before PG_SPARE.
    if (psp_call_fn_site(psp_import_000E4838, f, 2, {o + PG_BUTTONS, 0, 28, 0, 0, 0})) return;
    if (psp_call_fn_site(psp_import_000E4838, f, 3, {o + PG_BUTTON_SLOTS, 0, 14, 0, 0, 0})) return;
    // These five records are cleared by hand, while the two line arrays below go through the array
    // constructor. RB_SLOT is a halfword, so the last two bytes of a 16-byte binding aren't
    // written here.
    for (uint32_t b : {(uint32_t)PG_SPARE, (uint32_t)PG_BIND_P0, (uint32_t)PG_BIND_P1, (uint32_t)PG_BIND_P2,
                       (uint32_t)PG_BIND_P5}) {
        psp_write32(o + b + RB_ROW, 0);
        psp_write32(o + b + RB_PREV, 0);
        psp_write32(o + b + RB_SHOWN, 0);
        psp_write16(o + b + RB_SLOT, 0);
        // The spare record is 24 bytes, not 16: its two extra words at +16 and +20 fill the space
        // up to PG_BIND_P0 at 10952.
        if (b == PG_SPARE) {
            psp_write32(o + PG_SPARE + 16, 0);
            psp_write32(o + PG_SPARE + 20, 0);
        }
    }
    // 17 records of 16 bytes take 272 bytes, from 11016 to PG_LINES6 at 11288; the 6 records after
    // them end at PG_PAGE, 11384. A changed count or size has to move the offsets behind it.
    psp_set_args6(o + PG_LINES34, PG_LINES34_N, RB_SIZE, inlined::PAGES_RECORD_CTOR);
    if (psp_call_site(crt::ARRAY_CONSTRUCT, f, 4)) return;
    psp_set_args6(o + PG_LINES6, PG_LINES6_N, RB_SIZE, inlined::PAGES_RECORD_CTOR);
    if (psp_call_site(crt::ARRAY_CONSTRUCT, f, 5)) return;
    psp_write32(o + PG_PAGE, 0);
    if (psp_call_fn_site(psp_import_000E4838, f, 6, {o + PG_PARAMS, 0, 28, 0, 0, 0})) return;
    if (psp_call_fn_site(psp_import_000E4838, f, 7, {o + PG_RESULTS, 0, 28, 0, 0, 0})) return;
    // Eight bytes cover both PG_CURSOR34 and PG_CURSOR6, the line indices pg_binding multiplies by
    // RB_SIZE.
    if (psp_call_fn_site(psp_import_000E4838, f, 8, {o + PG_CURSOR34, 0, 8, 0, 0, 0})) return;
    if (psp_call_fn_site(psp_import_000E4838, f, 9, {o + PG_ITEMS, 0, PG_ITEMS_SIZE, 0, 0, 0})) return;
    psp_write32(o + PG_VIEW_ONLY, 0);
    r[PSP_V0] = o;
    psp_frame_leave(16, 1, 0, 4);
    psp_return();
}
void psp_func_000AB718() { psp_body_000AB718(0xAB718); }

// Frame (16 bytes): s0 = object +0, s1 = flags +4, ra +8.
void psp_body_000AB844(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    constexpr uint32_t f = 0xAB844;
    if (entry != f) psp_unresumable_entry(entry);
    // A null object returns before the frame is opened, so there is nothing to leave.
    if (r[PSP_A0] == 0) return psp_return();
    psp_frame_enter(16, 2, 0, 8);
    // Object and flags move to saved registers because both are needed again after the board's own
    // delete, which takes new arguments in a0 and a1.
    r[PSP_S0] = r[PSP_A0];
    r[PSP_S1] = r[PSP_A1];
    psp_write32(r[PSP_S0] + multiplayer_view::record_board::CLASS, PG_VT);
    // The board gets 0 for its flags, and the caller's flags are tested here instead. The heap
    // delete comes last because the board delete still works on the object's memory.
    psp_set_args6(r[PSP_S0], 0);
    if (psp_call_site(multiplayer_view::BOARD_DELETE, f, 1)) return;
    // Only bit 0 asks for the memory to be released: flags 1 or 3 do, 0 or 2 tear the object down
    // in place.
    if (r[PSP_S1] & 1) {
        psp_set_args6(sys::globals::HEAP, r[PSP_S0]);
        if (psp_call_site(sys::HEAP_DELETE, f, 2)) return;
    }
    psp_frame_leave(16, 2, 0, 8);
    psp_return();
}
void psp_func_000AB844() { psp_body_000AB844(0xAB844); }

// ---- the page values ----------------------------------------------------------------
// Frame (16 bytes): ra +0.
void psp_body_000AB8A4(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    if (entry != 0xAB8A4) psp_unresumable_entry(entry);
    const uint32_t o = r[PSP_A0];
    // The seven values arrive in a1..a3 and t0..t3, in page order. They have to be stored before
    // the argument setup below reuses those registers.
    static constexpr int k_regs[PG_PAGES] = {PSP_A1, PSP_A2, PSP_A3, PSP_T0, PSP_T1, PSP_T2, PSP_T3};
    // Sign-extended to a full word, so a halfword 0xFFFF is kept as -1.
    for (uint32_t p = 0; p < PG_PAGES; ++p) psp_write32(o + PG_PARAMS + 4 * p, psp_s16(r[k_regs[p]]));
    psp_frame_enter(16, 0, 0, 0);
    // The same seven words, 28 bytes, with PG_RESULTS as the first argument and PG_PARAMS as the
    // second; psp_func_000AB91C later hands out PG_RESULTS, not PG_PARAMS.
    psp_set_args6(o + PG_RESULTS, o + PG_PARAMS, 28);
    if (psp_call_fn_site(psp_import_000E4840, 0xAB8A4, 1)) return;
    psp_frame_leave(16, 0, 0, 0);
    psp_return();
}
void psp_func_000AB8A4() { psp_body_000AB8A4(0xAB8A4); }

void psp_func_000AB91C() {
    const uint32_t* r = psp_cpu.gpr;
    static constexpr int k_regs[PG_PAGES] = {PSP_A1, PSP_A2, PSP_A3, PSP_T0, PSP_T1, PSP_T2, PSP_T3};
    // The argument registers hold addresses here, one halfword target per page, and none is
    // tested, so a caller must pass seven valid ones. Only the low 16 bits go out: a stored -1
    // arrives as 0xFFFF.
    for (uint32_t p = 0; p < PG_PAGES; ++p) psp_write16(r[k_regs[p]], psp_read32(r[PSP_A0] + PG_RESULTS + 4 * p));
    psp_return();
}

// Frame (16 bytes): ra +0. v0 = the chosen entry's availability, 1 when
// view-only or when nothing is chosen.
void psp_body_000ABF34(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    constexpr uint32_t f = 0xABF34;
    if (entry != f) psp_unresumable_entry(entry);
    const uint32_t o = r[PSP_A0];
    // Answered before the frame is opened, so this path returns without a frame leave and without
    // a catalog lookup.
    if (psp_read32(o + PG_VIEW_ONLY) != 0) {
        r[PSP_V0] = 1;
        return psp_return();
    }
    psp_frame_enter(16, 0, 0, 0);
    const uint32_t p = psp_read32(o + PG_PAGE);
    const uint32_t v = psp_read32(o + PG_PARAMS + 4 * p);
    psp_set_args6(psp_read32(shell::globals::CURRENT_SCENE), p, v, v);
    // The unsigned subtraction picks pages 2 to 6: page 6 gives 4, while pages 0 and 1 wrap to
    // huge numbers and take the other lookup. The site number follows the same choice, so the two
    // return points stay distinct.
    if (psp_call_site(p - 2 < 5 ? scenes::CATALOG_ENTRY_AT_OR_NONE : scenes::CATALOG_ENTRY_AT, f,
                      p - 2 < 5 ? 1 : 2)) return;
    const uint32_t e = psp_v0();
    r[PSP_V0] = e == 0 ? 1 : psp_read32(e + 8);
    psp_frame_leave(16, 0, 0, 0);
    psp_return();
}
void psp_func_000ABF34() { psp_body_000ABF34(0xABF34); }

// ---- the board's file requests ------------------------------------------------------------
// Frame (32 bytes): s0 = object +0, s1 = source +4, s2 = request +8, ra +12.
void psp_body_000AB958(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    constexpr uint32_t f = 0xAB958;
    if (entry != f) psp_unresumable_entry(entry);
    psp_frame_enter(32, 3, 0, 12);
    r[PSP_S0] = r[PSP_A0];
    const uint32_t o = r[PSP_S0];
    // Both arguments are taken out now, since the flow-key call below overwrites a1 and a2.
    const uint32_t v34 = r[PSP_A1], v32 = r[PSP_A2];
    psp_set_args6(psp_read32(o + multiplayer_view::record_board::MANAGER), 1);
    if (psp_call_site(ui_layers::SET_FLOW_KEY, f, 1)) return;
    psp_write16(o + multiplayer_view::record_board::FIRST_LAYER, v34);
    psp_write16(o + multiplayer_view::record_board::SECOND_ARG, v32);
    const uint32_t scene = psp_read32(shell::globals::CURRENT_SCENE);
    const uint32_t vt = psp_read32(scene + shell::scene::VTABLE);
    // A virtual call: the signed halfword in the class table is added to the scene pointer to form
    // the object argument, and the function address comes from the same table.
    psp_set_args6(scene + psp_s16(psp_read16(vt + shell::scene::VT_PACKAGE)), 4);
    if (psp_call_site(psp_read32(vt + shell::scene::VT_PACKAGE_FN), f, 2)) return;
    // Kept in s1 across the loop: 0 opens the three files by path, anything else is passed on as
    // the source to open them from.
    r[PSP_S1] = psp_v0();
    for (r[PSP_S2] = 0; r[PSP_S2] < 3; ++r[PSP_S2]) {
        const uint32_t k = r[PSP_S2];
        // Names sit 28 bytes apart, so the third one is at 0xF04C8 + 56 = 0xF0500.
        const uint32_t name = PG_FILE_NAMES + PG_FILE_NAME_STEP * k;
        const uint32_t arena = psp_read16(o + multiplayer_view::record_board::ARENA);
        // The leave matches the enter, so an arena id that changes under the
        // open never pops an arena this request did not push.
        const bool entered = arena != PG_NO_ARENA;
        if (entered) {
            psp_set_args6(sys::globals::HEAP, arena);
            if (psp_call_site(sys::HEAP_ENTER_ARENA, f, 3)) return;
        }
        if (r[PSP_S1] == 0) {
            psp_set_args6(files_manager::globals::FILE_MANAGER, name, 0xFFFF, 0);
            if (psp_call_site(files_manager::OPEN_PATH, f, 4)) return;
        } else {
            psp_set_args6(files_manager::globals::FILE_MANAGER, name, r[PSP_S1], 0xFFFF, 0);
            if (psp_call_site(files_manager::OPEN_MEMBER, f, 5)) return;
        }
        // The key is saved before the arena is left, because that call may replace v0.
        psp_write32(o + multiplayer_view::record_board::FILE_KEYS + 4 * r[PSP_S2], psp_v0());
        if (entered) {
            psp_set_args6(sys::globals::HEAP);
            if (psp_call_site(sys::HEAP_LEAVE_ARENA, f, 6)) return;
        }
        psp_preempt_check();
    }
    // The step word is handed on last, once the three keys are stored and both counters are back
    // at 0. Placement does nothing until that step has reached PG_READY.
    psp_write32(o + PG_PAGE_COUNTER, 0);
    psp_write16(o + PG_SLOT_COUNT, 0);
    psp_set_args6(o + multiplayer_view::record_board::STEP, 0, 1);
    if (psp_call_site(inlined::STEP3_SET, f, 7)) return;
    psp_frame_leave(32, 3, 0, 12);
    psp_return();
}
void psp_func_000AB958() { psp_body_000AB958(0xAB958); }

// ---- board placement ------------------------------------------------------------------------
// Frame (32 bytes): s0 = object +0, s1 = origin +4, s2 = column or row +8,
// ra +12. The column loop, the row loop, the origin store and the shared
// return start in that frame with s0 = the object, s1 = the origin vector
// and s2 = the column (column loop) or the row (row loop).
namespace {

// Addresses inside one routine, in the order its stages run.
constexpr uint32_t k_place_start = 0xABB90, k_place_columns = 0xABBE4, k_place_rows = 0xABCF0,
                   k_place_origin = 0xABEE4, k_place_return = 0xABEFC;

// Runs as a chain: each stage sets `at` to the next one, so an entry at a later address does that
// stage and those after it. Call sites are numbered from the routine's start wherever it was
// entered.
void placement(uint32_t at) {
    uint32_t* r = psp_cpu.gpr;
    constexpr uint32_t f = k_place_start;
    if (at == k_place_start) {
        const uint32_t o = r[PSP_A0], origin = r[PSP_A1];
        // Signed compare, made before the frame is opened: a board below step 6 is left untouched,
        // its PLACED origin included.
        if ((int32_t)psp_read32(o + multiplayer_view::record_board::STEP) < (int32_t)PG_READY) return psp_return();
        psp_frame_enter(32, 3, 0, 12);
        r[PSP_S0] = o;
        r[PSP_S1] = origin;
        r[PSP_S2] = 0;
        at = k_place_columns;
    }
    // Taken from the saved registers and not from a0 and a1, so the later entries, which begin
    // with the frame already open, find the same values.
    const uint32_t o = r[PSP_S0], origin = r[PSP_S1];
    const uint32_t mgr = psp_read32(o + multiplayer_view::record_board::MANAGER);
    const int32_t X = trunc_s16(psp_read_f32(origin)), Y = trunc_s16(psp_read_f32(origin + 4));
    if (at == k_place_columns) {
        for (; r[PSP_S2] < 2; ++r[PSP_S2]) {
            const uint32_t s = r[PSP_S2];
            const uint32_t e = psp_read32(o + multiplayer_view::record_board::ROOTS + 4 * s);
            // An empty root is skipped; the loop still advances s2.
            if (e == 0) continue;
            // FOCUS must come first: the offset and priority calls below act on the current
            // element.
            psp_set_args6(mgr, e);
            if (psp_call_site(ui_layers::FOCUS, f, 1)) return;
            if (set_pos(mgr, (uint32_t)X, (uint32_t)Y, f, 2)) return;
            psp_set_args6(mgr, s == 0 ? 4300 : 4200);
            if (psp_call_site(ui_layers::SET_CURRENT_PRIORITY, f, 3)) return;
            psp_set_args6(mgr, psp_s16((uint32_t)X), psp_s16((uint32_t)Y), 0x2200, 0x1800);
            if (psp_call_site(ui_layers::SET_LAYER_RECT, f, 4)) return;
        }
        // Called only for its report: a count above 32 is logged once here, and the loop below
        // uses the silent bound.
        pg_row_count(o);
        // s2 changes meaning here, from column to row, so it has to restart at 0.
        r[PSP_S2] = 0;
        at = k_place_rows;
    }
    if (at == k_place_rows) {
        const float xs = psp_read_f32(o + multiplayer_view::record_board::SCALE_X),
                    ys = psp_read_f32(o + multiplayer_view::record_board::SCALE_Y);
        // The bound is read again on each pass because the calls in the loop may change the count;
        // it never exceeds 32.
        for (; r[PSP_S2] < pg_row_bound(o); ++r[PSP_S2]) {
            const uint32_t i = r[PSP_S2];
            const uint32_t e = psp_read32(o + multiplayer_view::record_board::HANDLES + 4 * i);
            if (e == 0) continue;
            psp_set_args6(mgr, e);
            if (psp_call_site(ui_layers::FOCUS, f, 5)) return;
            // A row of kind 0, or one with its foot byte set, keeps the plain board origin.
            int32_t x = X, y = Y;
            const uint32_t row = pg_row(o, i);
            if (psp_read8(row + multiplayer_view::board_item::KIND) != 0 &&
                psp_read8(row + multiplayer_view::board_item::FOOT) == 0) {
                const int32_t col = (int16_t)psp_read16(row + multiplayer_view::board_item::COLUMN),
                              grid = (int16_t)psp_read16(row + multiplayer_view::board_item::ROW);
                // A cell is 16 units before scaling: column 5 adds 80 at scale 1.0 and 40 at 0.5.
                // The offset is truncated on its own and then added to the already truncated
                // origin.
                x = (int16_t)(x + (int32_t)psp_trunc_w_s((float)(16 * col) * xs));
                y = (int16_t)(y + (int32_t)psp_trunc_w_s((float)(16 * grid) * ys));
                psp_set_args6(psp_read32(shell::globals::CURRENT_SCENE), 4, e);
                if (psp_call_site(scenes::CATALOG_FIND_ID, f, 6)) return;
                const uint32_t entry = psp_v0();
                const uint32_t def = entry != 0 ? psp_read32(entry + scenes::catalog_entry::ROW) : 0;
                // Without a catalog entry or its row, the element stays at the cell's corner.
                if (def != 0) {
                    // Values below 138 shift by 8 left and 16 up, the others by 16 and 32, times
                    // the scale. With origin (100, 50), column 5, row 3 and scale 1.0 the cell is
                    // (180, 98), giving (172, 82) or (164, 66).
                    const bool small = psp_read32(def + data_tables::catalog_row::VALUE) < PG_FIGURE_SPLIT;
                    x = (int32_t)psp_trunc_w_s((float)x - (small ? 8.0f : 16.0f) * xs);
                    y = (int32_t)psp_trunc_w_s((float)y - (small ? 16.0f : 32.0f) * ys);
                    psp_set_args6(o, i);
                    if (psp_call_site(small ? multiplayer_view::BOARD_ITEM_FACING : multiplayer_view::BOARD_ITEM_FACING_LARGE,
                                      f, small ? 7 : 8)) return;
                    // The facing call's result is a horizontal correction only; y is already
                    // final.
                    x = (int16_t)(x + (int32_t)psp_v0());
                }
            }
            if (set_pos(mgr, (uint32_t)x, (uint32_t)y, f, 9)) return;
            psp_preempt_check();
        }
        at = k_place_origin;
    }
    if (at == k_place_origin) {
        // Copies three raw words, so the origin must have a third component. cell() reads the
        // first two back as floats, which makes the cursor follow the last completed placement.
        for (uint32_t k = 0; k < 3; ++k)
            psp_write32(o + multiplayer_view::record_board::PLACED + 4 * k, psp_read32(origin + 4 * k));
        at = k_place_return;
    }
    // A valid stage has become k_place_return by now, so any other value was never one of the five
    // entries.
    if (at != k_place_return) psp_unresumable_entry(at);
    psp_frame_leave(32, 3, 0, 12);
    psp_return();
}

} // namespace

// The five guest addresses share one body. Only the first takes a0 and a1; the others expect the
// open frame and s0..s2.
void psp_func_000ABB90() { placement(k_place_start); }
void psp_func_000ABBE4() { placement(k_place_columns); }
void psp_func_000ABCF0() { placement(k_place_rows); }
void psp_func_000ABEE4() { placement(k_place_origin); }
void psp_func_000ABEFC() { placement(k_place_return); }

// ---- cursor layout ------------------------------------------------------------------------
namespace {
// Extra x and y offsets for cursor mode 2, indexed by the cursor index and scaled like the cells.
constexpr uint16_t k_frame_w[6] = {224, 336, 16, 256, 160, 480};
constexpr uint16_t k_frame_h[6] = {16, 16, 64, 16, 16, 64};

void cell(uint32_t o, uint32_t row_index, int32_t* x, int32_t* y) {
    // Adds the float origin before truncating, unlike the placement: with origin 10.6, column 1
    // and scale 0.6 this gives 20, where the placement gives 10 + 9 = 19.
    const uint32_t row = pg_row(o, row_index);
    const float xs = psp_read_f32(o + multiplayer_view::record_board::SCALE_X),
                ys = psp_read_f32(o + multiplayer_view::record_board::SCALE_Y);
    const int32_t col = (int16_t)psp_read16(row + multiplayer_view::board_item::COLUMN),
                  grid = (int16_t)psp_read16(row + multiplayer_view::board_item::ROW);
    *x = (int32_t)psp_trunc_w_s((float)(16 * col) * xs + psp_read_f32(o + multiplayer_view::record_board::PLACED));
    *y = (int32_t)psp_trunc_w_s((float)(16 * grid) * ys + psp_read_f32(o + multiplayer_view::record_board::PLACED + 4));
}
} // namespace

// Frame (32 bytes): s0 = object +0, s1 = shown +4, s2 = mode +8, s3 = index +12, ra +16.
void psp_body_000AB308(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    constexpr uint32_t f = 0xAB308;
    if (entry != f) psp_unresumable_entry(entry);
    const uint32_t o = r[PSP_A0];
    // Without a cursor element nothing is changed, not even the stored position or shown flag.
    if (psp_read32(o + PG_CURSOR) == 0) return psp_return();
    psp_frame_enter(32, 4, 0, 16);
    r[PSP_S0] = o;
    r[PSP_S1] = r[PSP_A1];
    r[PSP_S2] = r[PSP_A2];
    r[PSP_S3] = r[PSP_A3];
    const uint32_t mgr = psp_read32(o + multiplayer_view::record_board::MANAGER);
    // Focused first, as the animation, position and shown calls below all act on the current
    // element.
    psp_set_args6(mgr, psp_read32(o + PG_CURSOR));
    if (psp_call_site(ui_layers::FOCUS, f, 1)) return;
    psp_set_args6(mgr, 0x201, 1, 0, 0);
    if (psp_call_site(ui_layers::RESTART_CURRENT_ANIMATION_ID, f, 2)) return;
    const int32_t mode = (int32_t)r[PSP_S2];
    const uint32_t k = r[PSP_S3];
    int32_t x = 0, y = 0;
    // Mode -1 parks the cursor at (1000, 1000).
    if (mode == -1) {
        psp_write16(o + PG_CURSOR_X, PG_OFF);
        psp_write16(o + PG_CURSOR_Y, PG_OFF);
    } else if (mode == 1) {
        // Mode 1 counts from board row 1 and sits 8 left of and 56 above the cell: a cell at (100,
        // 120) gives (92, 64).
        cell(o, 1 + k, &x, &y);
        psp_write16(o + PG_CURSOR_X, (uint32_t)(x - 8));
        psp_write16(o + PG_CURSOR_Y, (uint32_t)(y - 56));
    } else if (mode == 2) {
        // Mode 2 counts from board row 25, so indices 0 to 5 use rows 25 to 30 of the board's 32.
        cell(o, 25 + k, &x, &y);
        psp_write16(o + PG_CURSOR_X, (uint32_t)x);
        psp_write16(o + PG_CURSOR_Y, (uint32_t)y);
        // The frame table has six lines; an index past them keeps the cell.
        if (k < 6) {
            const float xs = psp_read_f32(o + multiplayer_view::record_board::SCALE_X),
                        ys = psp_read_f32(o + multiplayer_view::record_board::SCALE_Y);
            const float sx = (float)(int16_t)psp_read16(o + PG_CURSOR_X);
            const float sy = (float)(int16_t)psp_read16(o + PG_CURSOR_Y);
            // Works from the stored halfwords, read back as signed. For index 0 at scale 1.0, a
            // cell at (40, 100) becomes (264, 116), and the lift below makes it (264, 84).
            psp_write16(o + PG_CURSOR_X, psp_trunc_w_s(sx + (float)k_frame_w[k] * xs));
            psp_write16(o + PG_CURSOR_Y, psp_trunc_w_s(sy + (float)k_frame_h[k] * ys));
        }
        // The lift of 32 isn't scaled and applies to an index past the table as well.
        psp_write16(o + PG_CURSOR_Y, psp_read16(o + PG_CURSOR_Y) - 32);
    }
    // A mode other than -1, 1 or 2 writes no new position, so the cursor goes back to the last
    // stored one.
    if (set_pos(mgr, psp_read16(o + PG_CURSOR_X), psp_read16(o + PG_CURSOR_Y), f, 3)) return;
    psp_write32(o + PG_CURSOR_SHOWN, r[PSP_S1]);
    psp_set_args6(mgr, r[PSP_S1]);
    if (psp_call_site(ui_layers::SET_CURRENT_SHOWN, f, 4)) return;
    psp_frame_leave(32, 4, 0, 16);
    psp_return();
}
void psp_func_000AB308() { psp_body_000AB308(0xAB308); }
