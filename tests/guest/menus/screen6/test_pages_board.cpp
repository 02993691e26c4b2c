// The list pages object, its board file requests, the board placement and
// the cursor layout.
#include "pages_kit.h"
#include "guest/files/manager/exports.h"
#include "guest/multiplayer/view/exports.h"
#include "guest/scenes/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/layers/exports.h"

#include <cstring>

using namespace pk;

namespace {

// Drives the list pages object by planting its fields in guest memory, calling guest routines by
// address and checking the memory they leave and the calls the fakes recorded. Construction and
// destruction come first, then parameters, the page check, the three board file requests, board
// placement and cursor layout. Table-driven tests share one object and one call log across their
// rows, so the log is cleared before a row whose calls are counted, and fields a row depends on
// are written again. Placement and layout work on a current element, so a position in the log
// belongs to the element focused before it.
class PagesBoard : public PagesTest {};

// The object is filled with 0x5C first, so a zero read back proves that construction wrote the
// field and a surviving 0x5C proves that it did not.
TEST_F(PagesBoard, ConstructZeroesBindingsAndState) {
    kit::fill(kObj, PG_SIZE, 0x5C);
    kit::fake_array_construct();
    rk::call(0xAB718, {kObj});
    EXPECT_EQ(count(multiplayer_view::BOARD_CONSTRUCT), 1u);
    EXPECT_EQ(rd(multiplayer_view::record_board::CLASS), (uint32_t)0xF72D0u);
    // Covers 28 bytes of words, 14 bytes of halfwords and one more halfword, in 2-byte steps. The
    // halfword at PG_BUTTON_SLOTS + 14 is passed over because construction need not write it.
    for (uint32_t off = PG_BUTTONS; off < PG_BUTTONS + 28 + 14 + 2; off += 2) {
        if (off == PG_BUTTON_SLOTS + 14) continue; // padding before the spare binding
        EXPECT_EQ(psp_read16(kObj + off), 0u) << off;
    }
    // The spare binding has five words and one halfword at +12; the gap at +14 is left out of the
    // check because it may still hold the fill.
    for (uint32_t off : {0u, 4u, 8u, 16u, 20u}) EXPECT_EQ(rd(PG_SPARE + off), 0u) << off;
    EXPECT_EQ(psp_read16(kObj + PG_SPARE + 12), 0u);
    // Steps through the page bindings by RB_SIZE up to PG_PAGE, which therefore has to follow the
    // last binding directly. Three words and the halfword at +12 are checked in each.
    for (uint32_t b = PG_BIND_P0; b < PG_PAGE; b += RB_SIZE) {
        EXPECT_EQ(rd(b), 0u) << b;
        EXPECT_EQ(rd(b + 4), 0u) << b;
        EXPECT_EQ(rd(b + 8), 0u) << b;
        EXPECT_EQ(psp_read16(kObj + b + 12), 0u) << b;
    }
    for (uint32_t off = PG_PAGE; off < PG_SIZE; off += 4) EXPECT_EQ(rd(off), 0u) << off;
    // The page driver's fields are the driver's own.
    EXPECT_EQ(rd(PG_PAGE_COUNTER), 0x5C5C5C5Cu);
}

TEST_F(PagesBoard, ParametersInAndResultsOut) {
    // The 28 bytes of parameters are copied into the results, and no more.
    const kit::Untouched u(kObj, PG_SIZE, {{0, PG_SIZE}});
    // A marker in the word just after the seven results. A copy longer than 7 * 4 = 28 bytes would
    // overwrite it.
    wr(PG_RESULTS + 28, 0x5A5A5A5A);
    rk::call(0xAB8A4, {kObj, 0xFFFF, 0x12345, 3, 4, 5, 6, 0x8000});
    EXPECT_EQ(rd(PG_RESULTS + 28), 0x5A5A5A5Au);
    // Each argument is cut to 16 bits and sign-extended to a word: 0xFFFF becomes -1, 0x12345
    // loses its top digit and becomes 0x2345, and 0x8000 becomes -32768.
    const int32_t want[7] = {-1, 0x2345, 3, 4, 5, 6, -32768};
    for (uint32_t p = 0; p < 7; ++p) {
        EXPECT_EQ((int32_t)rd(PG_PARAMS + 4 * p), want[p]) << p;
        EXPECT_EQ((int32_t)rd(PG_RESULTS + 4 * p), want[p]) << p;
    }
    const uint32_t out = 0x08870000;
    kit::fill(out, 16, 0xEE);
    rk::call(0xAB91C, {kObj, out, out + 2, out + 4, out + 6, out + 8, out + 10, out + 12});
    // The results go out as little-endian halfwords, so 0x2345 is stored as 45 23. The seven take
    // 14 bytes, and the last two bytes keep the 0xEE fill, which shows that no word-sized store
    // was used for the seventh.
    const std::vector<uint8_t> want_bytes = {0xFF, 0xFF, 0x45, 0x23, 3, 0, 4, 0, 5, 0, 6, 0, 0, 0x80, 0xEE, 0xEE};
    EXPECT_EQ(kit::bytes(out, 16), want_bytes);
}

// Flags 2 destroy without freeing, flags 1 destroy and free, and a null object does neither, even
// with flags 3.
TEST_F(PagesBoard, DestroyFreesOnlyWithBitZero) {
    struct Row {
        uint32_t obj, flags;
        size_t dtors, frees;
    };
    for (const Row& row : {Row{kObj, 2, 1, 0}, Row{kObj, 1, 1, 1}, Row{0, 3, 0, 0}}) {
        rk::g_log.clear();
        // A wrong class word is planted so that finding 0xF72D0 afterwards proves the destroy
        // routine stored it again before it handed the board on.
        wr(multiplayer_view::record_board::CLASS, 0x1234);
        rk::call(0xAB844, {row.obj, row.flags});
        EXPECT_EQ(count(multiplayer_view::BOARD_DELETE), row.dtors) << row.flags;
        EXPECT_EQ(count(sys::HEAP_DELETE), row.frees) << row.flags;
        if (row.dtors) {
            // The board's own delete receives 0 even when the caller passed 1. The caller's flags
            // are not handed down; the one free expected is the outer routine's, on the whole
            // object.
            EXPECT_EQ(calls(multiplayer_view::BOARD_DELETE)[0].args[1], 0u);
            EXPECT_EQ(rd(multiplayer_view::record_board::CLASS), (uint32_t)0xF72D0u);
        }
        if (row.frees) {
            EXPECT_EQ(calls(sys::HEAP_DELETE)[0].args[0], (uint32_t)sys::globals::HEAP);
            EXPECT_EQ(calls(sys::HEAP_DELETE)[0].args[1], kObj);
        }
    }
}

// The check returns the availability word of the chosen entry as it stands, so callers must test
// for non-zero: the second entry answers 7, not 1. Where there is no choice to ask about, or in
// view-only mode, the answer is 1.
TEST_F(PagesBoard, PageCheckByPageAndParameter) {
    // Item 4 has two choices, item 0 two; availability 0 on the first ones.
    const uint32_t a = plant_entry(0, 10), b = plant_entry(1, 11);
    psp_write32(a + 8, 0);
    psp_write32(b + 8, 7);
    g_lists[4] = {a, b};
    g_lists[0] = {a, b};
    struct Row {
        uint32_t page, param, view;
        uint32_t want;
    };
    // With two entries, parameter 2 separates the two kinds of lookup: on page 4 it is the extra
    // "no choice" position and gives 1, while on page 0 it wraps to 2 - 2 = 0 and returns the
    // first entry's 0.
    const Row rows[] = {
        {4, 0, 0, 0}, {4, 1, 0, 7}, {4, 2, 0, 1}, // position 2 names no choice
        {0, 2, 0, 0},                             // the column page wraps to position 0
        {0, 1, 0, 7}, {4, 0, 1, 1}, {0, 0, 1, 1}, // view-only allows every page
        {2, 0, 0, 1},                             // an empty list: no choice
    };
    for (const Row& r : rows) {
        wr(PG_PAGE, r.page);
        wr(PG_PARAMS + 4 * r.page, r.param);
        wr(PG_VIEW_ONLY, r.view);
        EXPECT_EQ(rk::call(0xABF34, {kObj}), r.want) << r.page << " " << r.param << " " << r.view;
    }
}

// The rows vary two independent choices: arena 0xFFFF means no arena is entered around the opens,
// and a non-zero answer from the scene's entry 6 switches from opening by path to opening a member
// of that source.
TEST_F(PagesBoard, FileRequestsByArenaAndSource) {
    struct Row {
        uint32_t arena, source;
    };
    for (const Row& row : {Row{0xFFFF, 0}, Row{5, 0}, Row{5, 0x4321}}) {
        rk::g_log.clear();
        psp_write16(kObj + multiplayer_view::record_board::ARENA, row.arena);
        // The counter, slot count and second step word are made non-zero here, so the zeros
        // checked at the end must come from the request routine.
        wr(PG_PAGE_COUNTER, 9);
        psp_write16(kObj + PG_SLOT_COUNT, 9);
        psp_write32(kObj + multiplayer_view::record_board::STEP + 4, 3);
        g_v0[kSceneEntry6] = row.source;
        uint32_t key = 0x100;
        // Both open routines share one counter that is raised before it is returned, so each row's
        // keys are 0x101, 0x102 and 0x103, and a key stored in the wrong slot shows up.
        g_fn[files_manager::OPEN_PATH] = g_fn[files_manager::OPEN_MEMBER] = [&key](const rk::Call&) { return ++key; };
        rk::call(0xAB958, {kObj, 0x18000, 0x7FFF2});
        const uint32_t open = row.source ? files_manager::OPEN_MEMBER : files_manager::OPEN_PATH;
        // The flow key is set and the scene is asked for its source once, before the first open.
        // Enter and leave wrap each open separately, so with an arena a row logs 2 + 3 * 3 = 11
        // calls.
        std::vector<uint32_t> want = {ui_layers::SET_FLOW_KEY, kSceneEntry6};
        for (int i = 0; i < 3; ++i) {
            if (row.arena != 0xFFFF) want.push_back(sys::HEAP_ENTER_ARENA);
            want.push_back(open);
            if (row.arena != 0xFFFF) want.push_back(sys::HEAP_LEAVE_ARENA);
        }
        EXPECT_EQ(order(), want) << row.arena;
        EXPECT_EQ(calls(ui_layers::SET_FLOW_KEY)[0].args[0], kMgr);
        EXPECT_EQ(calls(ui_layers::SET_FLOW_KEY)[0].args[1], 1u);
        EXPECT_EQ(calls(kSceneEntry6)[0].args[0], kScene);
        EXPECT_EQ(calls(kSceneEntry6)[0].args[1], 4u);
        for (int i = 0; i < 3; ++i) {
            const rk::Call c = calls(open)[i];
            EXPECT_EQ(c.args[0], (uint32_t)files_manager::globals::FILE_MANAGER);
            // The names are fixed-width records of 28 bytes, so the three requests point at
            // 0xF04C8, 0xF04E4 and 0xF0500.
            EXPECT_EQ(c.args[1], 0xF04C8u + 28 * i);
            if (row.source) {
                // The member call has the source as an extra argument at index 2, which moves
                // 0xFFFF and 0 one place along compared with the path call.
                EXPECT_EQ(c.args[2], row.source);
                EXPECT_EQ(c.args[3], 0xFFFFu);
                EXPECT_EQ(c.args[4], 0u);
            } else {
                EXPECT_EQ(c.args[2], 0xFFFFu);
                EXPECT_EQ(c.args[3], 0u);
            }
            EXPECT_EQ(rd(multiplayer_view::record_board::FILE_KEYS + 4 * i), 0x101u + i);
        }
        for (const rk::Call& c : calls(sys::HEAP_ENTER_ARENA)) EXPECT_EQ(c.args[1], 5u);
        // Both layer arguments are kept as halfwords: 0x18000 is stored as 0x8000 and 0x7FFF2 as
        // 0xFFF2.
        EXPECT_EQ(psp_read16(kObj + multiplayer_view::record_board::FIRST_LAYER), 0x8000u);
        EXPECT_EQ(psp_read16(kObj + multiplayer_view::record_board::SECOND_ARG), 0xFFF2u);
        EXPECT_EQ(rd(PG_PAGE_COUNTER), 0u);
        EXPECT_EQ(psp_read16(kObj + PG_SLOT_COUNT), 0u);
        EXPECT_EQ(rd(multiplayer_view::record_board::STEP), 1u);
        EXPECT_EQ(rd(multiplayer_view::record_board::STEP + 4), 0u);
    }
}

// ---- board placement -----------------------------------------------------------------
struct Placed {
    uint32_t x, y;
};
// Where each element was put: the last position after it was made current.
std::map<uint32_t, Placed> placements() {
    // Replays the log: a focus call sets the current element, and an offset call is filed under
    // it, replacing an earlier one. Coordinates are masked to 16 bits, so tests compare negative
    // positions as uint16_t. Looking up an element that was not placed yields 0, 0.
    std::map<uint32_t, Placed> out;
    uint32_t current = 0;
    for (const rk::Call& c : rk::g_log) {
        if (c.addr == ui_layers::FOCUS) current = c.args[1];
        if (c.addr == ui_layers::SET_CURRENT_OFFSET) out[current] = {c.args[1] & 0xFFFF, c.args[2] & 0xFFFF};
    }
    return out;
}

TEST_F(PagesBoard, PlacementOfColumnsAndRows) {
    const uint32_t origin = 0x08870000;
    struct Row {
        uint8_t placed, free;
        int16_t col, grid;
        uint32_t id; // 0: no choice found
        float scale;
        float ox, oy;
        int16_t x, y;
        uint32_t figure; // 0 none, 1 small, 2 large
    };
    // A cell is 16 units times the scale. Row one: x is 100 + 3 * 16 * 0.5 = 124, less 4, plus the
    // mirror shift 26, giving 146; y is 50 + 16 - 8 = 58. The large figure moves left by 8 and up
    // by 16 at this scale: 204 - 8 = 196 and 66 - 16 = 50. Ids 137 and 138 sit on either side of
    // the small and large border.
    const Row rows[] = {
        {1, 0, 3, 2, 10, 0.5f, 100.0f, 50.0f, 146, 58, 1},   // mirrored small figure: 120 + 26
        {1, 0, 13, 2, 138, 0.5f, 100.0f, 50.0f, 196, 50, 2}, // large figure, no mirror
        {0, 0, 3, 2, 10, 0.5f, 100.0f, 50.0f, 100, 50, 0},   // not on the grid
        {1, 1, 3, 2, 10, 0.5f, 100.0f, 50.0f, 100, 50, 0},   // free-standing
        {1, 0, 3, 2, 0, 0.5f, 100.0f, 50.0f, 124, 66, 0},    // choice not found: the cell
        {1, 0, -2, -1, 137, 1.0f, 100.7f, -20.9f, 112, -52, 1}, // 68 - 8 + 52
    };
    for (const Row& r : rows) {
        rk::g_log.clear();
        for (auto& l : g_lists) l.clear();
        wr(multiplayer_view::record_board::STEP, 6);
        psp_write_f32(kObj + multiplayer_view::record_board::SCALE_X, r.scale);
        psp_write_f32(kObj + multiplayer_view::record_board::SCALE_Y, r.scale);
        kit::plant_f32(origin, {r.ox, r.oy, 9.5f});
        wr(multiplayer_view::record_board::ROOTS, 0xC0);
        wr(multiplayer_view::record_board::ROOTS + 4, 0xC1);
        psp_write16(kObj + multiplayer_view::record_board::ITEM_COUNT, 2);
        // Slot 0 is left empty while the count is 2, so the loop has to pass over a zero handle
        // and still reach 0xE1 in slot 1.
        wr(multiplayer_view::record_board::HANDLES, 0);
        wr(multiplayer_view::record_board::HANDLES + 4, 0xE1);
        const uint32_t row = board_row(1);
        kit::plant8(row + 4, {r.placed, r.free});
        kit::plant16(row + 6, {(uint16_t)r.col, (uint16_t)r.grid});
        if (r.id != 0) g_lists[4] = {plant_entry(0, r.id, 0xE1)};
        // The small figure's fake returns a shift already scaled, 26 at 0.5 and 52 at 1.0, and the
        // large one returns 0, so a mirror shift is visible in x alone.
        g_fn[multiplayer_view::BOARD_ITEM_FACING] = [s = r.scale](const rk::Call&) { return (uint32_t)(int32_t)(52.0f * s); };
        g_fn[multiplayer_view::BOARD_ITEM_FACING_LARGE] = [](const rk::Call&) { return 0u; };
        rk::call(0xABB90, {kObj, origin});
        auto p = placements();
        // Positions drop the fraction toward zero, so 100.7 becomes 100 and -20.9 becomes -20.
        const int16_t X = (int16_t)r.ox, Y = (int16_t)r.oy;
        EXPECT_EQ(p[0xC0].x, (uint16_t)X);
        EXPECT_EQ(p[0xC0].y, (uint16_t)Y);
        EXPECT_EQ(p[0xC1].x, (uint16_t)X);
        EXPECT_EQ(p[0xE1].x, (uint16_t)r.x) << r.col << " " << r.id;
        EXPECT_EQ(p[0xE1].y, (uint16_t)r.y) << r.col << " " << r.id;
        EXPECT_EQ(count(multiplayer_view::BOARD_ITEM_FACING), r.figure == 1 ? 1u : 0u);
        EXPECT_EQ(count(multiplayer_view::BOARD_ITEM_FACING_LARGE), r.figure == 2 ? 1u : 0u);
        if (r.placed && !r.free) {
            EXPECT_EQ(calls(scenes::CATALOG_FIND_ID)[0].args[1], 4u);
        }
        // Column keys 4300 and 4200 and the bundle offset pair.
        ASSERT_EQ(count(ui_layers::SET_CURRENT_PRIORITY), 2u);
        EXPECT_EQ(calls(ui_layers::SET_CURRENT_PRIORITY)[0].args[1], 4300u);
        EXPECT_EQ(calls(ui_layers::SET_CURRENT_PRIORITY)[1].args[1], 4200u);
        for (const rk::Call& c : calls(ui_layers::SET_LAYER_RECT)) {
            EXPECT_EQ(c.args[1] & 0xFFFF, (uint16_t)X);
            EXPECT_EQ(c.args[2] & 0xFFFF, (uint16_t)Y);
            EXPECT_EQ(c.args[3], 0x2200u);
            EXPECT_EQ(c.args[4], 0x1800u);
        }
        // The origin is kept as three unrounded floats, so 100.7 survives here although the
        // elements were placed at 100. Cursor layout starts from this stored origin.
        EXPECT_EQ(psp_read_f32(kObj + multiplayer_view::record_board::PLACED + 8), 9.5f);
        EXPECT_EQ(psp_read_f32(kObj + multiplayer_view::record_board::PLACED), r.ox);
    }
}

TEST_F(PagesBoard, PlacementWaitsForTheBoardAndClampsRows) {
    const uint32_t origin = 0x08870000;
    kit::plant_f32(origin, {1.0f, 2.0f, 3.0f});
    // A marker value: at step 5 the routine must return before it stores the origin or touches an
    // element, and at step 6 it runs.
    psp_write_f32(kObj + multiplayer_view::record_board::PLACED, 7.0f);
    wr(multiplayer_view::record_board::STEP, 5);
    wr(multiplayer_view::record_board::ROOTS, 0xC0);
    rk::call(0xABB90, {kObj, origin});
    EXPECT_TRUE(rk::g_log.empty());
    EXPECT_EQ(psp_read_f32(kObj + multiplayer_view::record_board::PLACED), 7.0f);
    // A row count past the board's 32 rows places the 32 rows only.
    wr(multiplayer_view::record_board::STEP, 6);
    // With no column element to place, the offset calls counted below belong to the rows.
    wr(multiplayer_view::record_board::ROOTS, 0);
    psp_write16(kObj + multiplayer_view::record_board::ITEM_COUNT, 0xFFFF);
    for (uint32_t i = 0; i < 32; ++i) wr(multiplayer_view::record_board::HANDLES + 4 * i, 0xE00 + i);
    // A non-zero handle directly after the slots would add a 33rd offset call if the loop trusted
    // the count of 0xFFFF.
    wr(multiplayer_view::record_board::FILE_KEYS + 148, 0xBAD); // the word past the row slots
    rk::call(0xABB90, {kObj, origin});
    EXPECT_EQ(count(ui_layers::SET_CURRENT_OFFSET), 32u);
    EXPECT_EQ(pages_guard_count(PG_GUARD_ROW_COUNT), 1u);
    // The nearest edge: exactly 32 rows, no refusal.
    rk::g_log.clear();
    psp_write16(kObj + multiplayer_view::record_board::ITEM_COUNT, 32);
    rk::call(0xABB90, {kObj, origin});
    EXPECT_EQ(count(ui_layers::SET_CURRENT_OFFSET), 32u);
    // The guard count carries over within the test, so it staying at 1 shows that a count of
    // exactly 32 is accepted.
    EXPECT_EQ(pages_guard_count(PG_GUARD_ROW_COUNT), 1u);
    EXPECT_EQ(psp_read_f32(kObj + multiplayer_view::record_board::PLACED), 1.0f);
}

// ---- cursor layout -------------------------------------------------------------------------
TEST_F(PagesBoard, CursorLayoutByMode) {
    struct Row {
        uint32_t shown, mode, index;
        int16_t col, grid;
        float scale, ox, oy;
        int16_t x, y;
    };
    // Mode -1 parks the cursor at 1000, 1000. Mode 1 offsets the cell by -8 and -56: 10 + 32 - 8 =
    // 34 and 20 + 48 - 56 = 12. Mode 2 adds a frame offset chosen by index; rows with cell 0, 0 at
    // scale 1 show it bare, such as 16, 32 for index 2.
    const Row rows[] = {
        {0, (uint32_t)-1, 0, 0, 0, 1.0f, 0, 0, 1000, 1000},
        {1, 1, 0, 2, 3, 1.0f, 10.0f, 20.0f, 34, 12},
        {1, 2, 5, 0, 0, 0.5f, 0.0f, 0.0f, 240, 0},
        {1, 2, 0, 1, 1, 1.0f, 0.0f, 0.0f, 240, 0},  // 16 + 224, 16 + 16 - 32
        {1, 2, 1, 0, 0, 1.0f, 0.0f, 0.0f, 336, -16},
        {1, 2, 2, 0, 0, 1.0f, 0.0f, 0.0f, 16, 32},
        {1, 2, 3, 0, 0, 1.0f, 0.0f, 0.0f, 256, -16},
        {1, 2, 4, 0, 0, 1.0f, 0.0f, 0.0f, 160, -16},
    };
    wr(PG_CURSOR, 0xCC);
    for (const Row& r : rows) {
        rk::g_log.clear();
        psp_write_f32(kObj + multiplayer_view::record_board::SCALE_X, r.scale);
        psp_write_f32(kObj + multiplayer_view::record_board::SCALE_Y, r.scale);
        psp_write_f32(kObj + multiplayer_view::record_board::PLACED, r.ox);
        psp_write_f32(kObj + multiplayer_view::record_board::PLACED + 4, r.oy);
        // Mode 1 counts its board rows from 1 and mode 2 from 25, so index 5 in mode 2 reads row
        // 30.
        const uint32_t row = board_row(r.mode == 1 ? 1 + r.index : 25 + r.index);
        kit::plant16(row + 6, {(uint16_t)r.col, (uint16_t)r.grid});
        rk::call(0xAB308, {kObj, r.shown, r.mode, r.index});
        // Focus has to come first, because the three calls after it act on whichever element is
        // current.
        EXPECT_EQ(order(),
                  (std::vector<uint32_t>{ui_layers::FOCUS, ui_layers::RESTART_CURRENT_ANIMATION_ID, ui_layers::SET_CURRENT_OFFSET, ui_layers::SET_CURRENT_SHOWN}));
        EXPECT_EQ(calls(ui_layers::FOCUS)[0].args[1], 0xCCu);
        const rk::Call refresh = calls(ui_layers::RESTART_CURRENT_ANIMATION_ID)[0];
        EXPECT_EQ(refresh.args[1], 0x201u);
        EXPECT_EQ(refresh.args[2], 1u);
        EXPECT_EQ(refresh.args[3], 0u);
        EXPECT_EQ(refresh.args[4], 0u);
        EXPECT_EQ((int16_t)calls(ui_layers::SET_CURRENT_OFFSET)[0].args[1], r.x) << r.mode << " " << r.index;
        EXPECT_EQ((int16_t)calls(ui_layers::SET_CURRENT_OFFSET)[0].args[2], r.y) << r.mode << " " << r.index;
        EXPECT_EQ((int16_t)psp_read16(kObj + PG_CURSOR_X), r.x);
        EXPECT_EQ((int16_t)psp_read16(kObj + PG_CURSOR_Y), r.y);
        EXPECT_EQ(rd(PG_CURSOR_SHOWN), r.shown);
        EXPECT_EQ(calls(ui_layers::SET_CURRENT_SHOWN)[0].args[1], r.shown);
    }
    // No cursor element: no call and the flag stays.
    rk::g_log.clear();
    wr(PG_CURSOR, 0);
    // 7 differs from the old 0 or 1 and from the 1 passed in, so any store to the flag would be
    // noticed.
    wr(PG_CURSOR_SHOWN, 7);
    rk::call(0xAB308, {kObj, 1, 1, 0});
    EXPECT_TRUE(rk::g_log.empty());
    EXPECT_EQ(rd(PG_CURSOR_SHOWN), 7u);
}

} // namespace
