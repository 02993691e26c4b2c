// The overlay object: construction, the file keys, the deleting destructor,
// the frame step's clock, the view's stepping and limits, the begin test.
#include "effects_kit.h"
#include "guest/files/cache/exports.h"
#include "guest/partymap/effects/exports.h"
#include "guest/inline/exports.h"
#include "guest/system/exports.h"

#include <cmath>

using namespace ek;
using namespace ovw;

namespace {

struct Overview : EffectsTest {};

float fx(uint32_t off) { return psp_read_f32(kObj + off); }

// The planted frame count 0x1234 tells the two clock words apart: the object's own clock must come
// out as 0, while the last count must hold the value read during construction. The eight bytes
// allowed at VCOUNT cover both words.
TEST_F(Overview, ConstructorClearsFlagsSetAndClock) {
    g_vcount = 0x1234;
    const kit::Untouched u(kObj, partymap_effects::overlay::SIZE);
    EXPECT_EQ(rk::call(0xB1080, {kObj}), kObj);
    // Not the view, the grid, the keys, nor the bytes after the picture set.
    EXPECT_TRUE(u.only({{FLAGS, 4}, {PICTURE_SET, 1}, {VCOUNT, 8}}));
    // The flag word is cleared through the store helper first, and the frame count is read after
    // it; the exact list also rules out any file lookup or allocation here.
    EXPECT_EQ(rk::callees(), (std::vector<uint32_t>{inlined::STORE_WORD, 0x9C6EAAD7}));
    EXPECT_EQ(rk::g_log[0].args[0], kObj + FLAGS);
    EXPECT_EQ(psp_read32(kObj + FLAGS), 0u);
    EXPECT_EQ(psp_read8(kObj + PICTURE_SET), 0u);
    EXPECT_EQ(psp_read32(kObj + VCOUNT), 0u);
    EXPECT_EQ(psp_read32(kObj + LAST_VCOUNT), 0x1234u);
}

TEST_F(Overview, SetUpLooksUpThreeFilesInOrder) {
    // Each picture set has one 8-byte entry of two name pointers, upper then lower, so set 3 sits
    // at PICTURE_PAIRS + 24.
    kit::plant32(PICTURE_PAIRS + 8 * 3, {0x000F7000, 0x000F7010});
    kit::plant_str(0x000F7000, "upper.pic");
    kit::plant_str(0x000F7010, "lower.pic");
    kit::plant_str(SHEET_NAME, "sheet.pic");
    const kit::Untouched u(kObj, partymap_effects::overlay::SIZE, {{FLAGS, 4}});
    // Only the low byte of the set argument counts: 0x1203 is stored as 3 and selects the names
    // planted at entry 3. The third argument is the archive, which is kept in the object and
    // handed on to each lookup.
    rk::call(0xB1134, {kObj, 0x1203, 0x08A0C000});
    EXPECT_TRUE(u.only({{FLAGS, 4}, {PICTURE_SET, 1}, {ARCHIVE, 4}, {SHEET_KEY, 12}}));
    EXPECT_EQ(psp_read8(kObj + PICTURE_SET), 3u);
    EXPECT_EQ(psp_read32(kObj + ARCHIVE), 0x08A0C000u);
    const auto gets = rk::calls_to(files_cache::GET_BY_NAME);
    ASSERT_EQ(gets.size(), 3u);
    // Lookups run upper, lower, sheet, but the keys lie in the object with the sheet first, so the
    // 12 bytes from SHEET_KEY take all three.
    const uint32_t names[3] = {0x000F7000, 0x000F7010, SHEET_NAME};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(gets[i].args[0], files_cache::globals::FILE_CACHE);
        EXPECT_EQ(gets[i].args[1], names[i]);
        EXPECT_EQ(gets[i].args[2], 0x08A0C000u);
    }
    // Each key is the name hash the cache answers for that file.
    EXPECT_EQ(psp_read32(kObj + UPPER_KEY), kit::name_hash("upper.pic"));
    EXPECT_EQ(psp_read32(kObj + LOWER_KEY), kit::name_hash("lower.pic"));
    EXPECT_EQ(psp_read32(kObj + SHEET_KEY), kit::name_hash("sheet.pic"));
    EXPECT_EQ(psp_read32(kObj + FLAGS), 1u);
    // Bit 0 of the flags is set as the last call, after the three lookups.
    EXPECT_EQ(rk::callees().back(), inlined::SET_FLAGS32);
}

TEST_F(Overview, DestructorsReleaseTheSheetOnlyAndFreeOnBit0) {
    // Three different keys make the released one recognisable: only 0x51, the sheet's, may reach
    // the cache. The picture keys 0x52 and 0x53 are not released by this destructor.
    kit::plant32(kObj + SHEET_KEY, {0x51, 0x52, 0x53});
    struct Row {
        uint32_t obj, flags;
        std::vector<uint32_t> calls;
    };
    // Flags 3 and 2 differ only in bit 0, which asks for the object's memory to be freed as well.
    // A null object makes no call at all, even with bit 0 set.
    for (const Row& row : {Row{kObj, 3, {files_cache::RELEASE, sys::HEAP_DELETE}}, Row{kObj, 2, {files_cache::RELEASE}},
                           Row{0, 3, {}}}) {
        rk::g_log.clear();
        rk::call(0xB10E4, {row.obj, row.flags});
        EXPECT_EQ(rk::callees(), row.calls) << row.flags;
        if (!row.calls.empty()) {
            EXPECT_EQ(rk::g_log[0].args[0], files_cache::globals::FILE_CACHE);
            EXPECT_EQ(rk::g_log[0].args[1], 0x51u);
        }
        // The free must follow the release, because the sheet key is still read from the object.
        if (row.calls.size() == 2) {
            EXPECT_EQ(rk::g_log[1].args[0], sys::globals::HEAP);
            EXPECT_EQ(rk::g_log[1].args[1], kObj);
        }
    }
}

TEST_F(Overview, FrameStepRunsTheMoveUnlessTheCountWentBack) {
    grid(100, 100);
    struct Row {
        uint32_t last, now;
        bool moves;
    };
    // The move runs when last < now + 1 as signed words. An unchanged count passes, since 10 < 11,
    // and a count one back fails, since 10 < 10 is false. With last 0x10000 and now 5 the move is
    // refused; a last count cut to 16 bits would read 0 and let it through.
    for (const Row& row : {Row{10, 11, true}, Row{10, 10, true}, Row{10, 9, false},
                           Row{0x7FFFFFFF, 0x7FFFFFFF, false} /* now + 1 wraps negative */,
                           Row{0x10000, 5, false} /* the last count is a whole word */}) {
        view(50.0f, 50.0f);
        kit::plant32(kObj + VCOUNT, {0, row.last});
        // Right is held and the view starts well inside the limits, so one run of the move shows
        // as exactly half a cell, 50 to 50.5, with no clamping mixed in.
        kit::plant32(sys::globals::PAD_HELD, {0x20});
        g_vcount = row.now;
        const kit::Untouched u(kObj, partymap_effects::overlay::SIZE, {{VIEW_X, 8}, {GRID, 4}, {VCOUNT, 8}});
        rk::call(0xB1374, {kObj});
        EXPECT_TRUE(u.only({{VIEW_X, 8}, {VCOUNT, 8}})) << row.now;
        EXPECT_EQ(fx(VIEW_X), row.moves ? 50.5f : 50.0f) << row.now;
        // Both words take the new count even when the move is skipped, so the next frame compares
        // against the count that went back and moving can resume.
        EXPECT_EQ(psp_read32(kObj + VCOUNT), row.now);
        EXPECT_EQ(psp_read32(kObj + LAST_VCOUNT), row.now);
    }
}

// One call applies at most one direction, tried in the order up, down, left, right, with a step of
// 0.5, or 2 while circle is held. The limits are applied afterwards, with or without a button.
TEST_F(Overview, MoveStepDirectionsAndLimits) {
    struct Row {
        uint16_t w, h;
        float x, y;
        uint32_t held;
        float ex, ey;
    };
    // The limits are 18 to w - 18 across and 11 to h - 11 down, so a 100 x 100 grid allows 18..82
    // and 11..89. The lower limit comes first and the upper has the last word: on a grid 30 wide,
    // 5 steps to 5.5, rises to 18, then drops to 30 - 18 = 12.
    const Row rows[] = {
        {100, 100, 50, 50, 0x10 | 0x40, 50, 49.5f},  // up before down
        {100, 100, 50, 50, 0x10 | 0x20, 50, 49.5f},  // up before right
        {100, 100, 50, 50, 0x40 | 0x80, 50, 50.5f},  // down before left
        {100, 100, 50, 50, 0x80 | 0x20, 49.5f, 50},  // left before right
        {100, 100, 50, 50, 0x20, 50.5f, 50},
        {100, 100, 50, 50, 0x2020, 52, 50},          // circle quickens
        {100, 100, 50, 50, 0x2000, 50, 50},          // circle alone
        {100, 100, 50, 50, 0x000F, 50, 50},          // buttons outside the four directions
        {100, 100, 50, 50, 0xDF0F, 50, 50},
        {100, 100, 50, 50, 0x2040, 50, 52},
        {100, 100, 17, 50, 0, 18, 50},               // lower bounds
        {100, 100, 50, 10.5f, 0, 50, 11},
        {100, 100, 83.5f, 50, 0, 82, 50},            // upper bounds
        {100, 100, 50, 89.5f, 0, 50, 89},
        {100, 100, 82, 89, 0, 82, 89},               // on the limits
        {100, 100, 18, 11, 0, 18, 11},
        {30, 20, 5, 3, 0x20, 12, 9},                 // narrow: the limit wins
        {30, 20, 40, 40, 0x80, 12, 9},
        {10, 5, 20, 20, 0, -8, -6},                  // negative limit
        {100, 100, NAN, NAN, 0, 82, 89},             // a NaN view takes the upper limit
    };
    for (const Row& row : rows) {
        grid(row.w, row.h);
        view(row.x, row.y);
        kit::plant32(sys::globals::PAD_HELD, {row.held});
        const kit::Untouched u(kObj, partymap_effects::overlay::SIZE, {{VIEW_X, 8}, {GRID, 4}});
        rk::call(0xB11E4, {kObj});
        EXPECT_TRUE(u.only({{VIEW_X, 8}}));
        // Exact float comparison is fine here because every expected position is a multiple of one
        // half.
        EXPECT_EQ(fx(VIEW_X), row.ex) << row.w << " " << row.x << " " << std::hex << row.held;
        EXPECT_EQ(fx(VIEW_Y), row.ey) << row.h << " " << row.y << " " << std::hex << row.held;
    }
}

TEST_F(Overview, BeginTestRefusesWhileStatusBit1IsSet) {
    struct Row {
        uint8_t status;
        uint32_t flags, v0, after;
    };
    // With status bit 1 clear the call answers 1 and clears flag bit 0 alone, so 3 becomes 2; it
    // answers 1 even if that bit was already clear. With status bit 1 set it answers 0 and leaves
    // the flags as they were. Status 0xFD has every bit except bit 1 and still passes.
    for (const Row& row : {Row{0, 1, 1, 0}, Row{0, 0, 1, 0}, Row{2, 1, 0, 1}, Row{0xFD, 1, 1, 0},
                           Row{0x02, 0x3, 0, 3}, Row{0, 3, 1, 2}}) {
        kit::plant8(shell::globals::HOLD_FLAGS, {row.status});
        kit::plant32(kObj + FLAGS, {row.flags});
        const kit::Untouched u(kObj, partymap_effects::overlay::SIZE, {{FLAGS, 4}});
        EXPECT_EQ(rk::call(0xB2868, {kObj}), row.v0) << (int)row.status;
        EXPECT_TRUE(u.only({{FLAGS, 4}}));
        EXPECT_EQ(psp_read32(kObj + FLAGS), row.after) << (int)row.status;
    }
}

} // namespace
