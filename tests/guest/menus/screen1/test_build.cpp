// The element build: objects per mode, slot numbering, the ten rows and the
// closing elements.
#include "screen1_kit.h"
#include "guest/ui/layers/exports.h"
#include "guest/ui/list_sources/exports.h"
#include "guest/ui/screens/exports.h"
#include "guest/ui/windows/exports.h"

using namespace s1;

namespace {
// Each case calls build() with a mode and list flags, then reads what the element build left
// behind: the log of calls to the fakes, and the slot numbers and object addresses written into
// the screen.
struct MenuScreen1Build : ::testing::Test {
    void SetUp() override { s1::setup(); }
    void build(int32_t mode, uint32_t has_b, uint32_t on_b = 0) {
        // Repeats the set-up so that one case can build several modes in a loop. The call log and
        // the fake's object counter restart; otherwise counts and addresses would add up across
        // builds.
        SetUp();
        psp_write32(kScreen + S1_MODE, (uint32_t)mode);
        psp_write32(kScreen + S1_HAS_B, has_b);
        psp_write32(kScreen + S1_ON_B, on_b);
        psp_write16(kScreen + S1_PICKS_LEFT, 8);
        psp_write16(kScreen + S1_PICKS_MAX, 8);
        kit::plant32(data_progress::globals::SCRIPT_VAR_73, {1600});
        // A field that still reads 0xEEEEEEEE after the call shows that the build stored no object
        // there in this mode.
        for (uint32_t off : {S1_MARKS, S1_MARKER, S1_COUNTER, S1_INDICATOR, S1_MULTI_BOX, S1_TEXT_BOX})
            psp_write32(kScreen + off, 0xEEEEEEEE);
        kit::fill(kit::kStackTop - 0x400, 0x400, 0xC5); // the stack words are written whole
        call(0x495E4, {kScreen});
    }
    // The tag of each child created, in order.
    std::vector<uint32_t> tags() {
        // The root is made through CREATE_IN_LAYER, so it is not in this list; index 0 is the
        // first child.
        std::vector<uint32_t> out;
        for (const Call& c : of(ui_layers::CREATE_ATTACHED)) out.push_back(c.args[1]);
        return out;
    }
};
} // namespace

// The columns depend on each other. The two cursor slots lie just before n, so mode 1 with one
// list has 9 + 2 = 11. A second list puts two indicator slots ahead of the cursors, which moves n
// to 13. A -1 means the mode has no such slot.
TEST_F(MenuScreen1Build, SlotsAreNumberedInBindingOrderPerMode) {
    // mode, two lists, hand-over N, +76, +86, +84, cursor slots
    const struct { int32_t mode; uint32_t two; uint32_t n; int32_t counter, ind_a, ind_b, cur; } rows[] = {
        {1, 0, 11, 8, -1, -1, 9}, {0, 1, 8, -1, 4, 5, 6}, {2, 0, 6, -1, -1, -1, 4}, {1, 1, 13, 8, 9, 10, 11}};
    for (const auto& r : rows) {
        build(r.mode, r.two);
        std::vector<uint32_t> slots;
        for (const Call& c : of(ui_layers::BIND_ELEMENT)) slots.push_back(c.args[1]);
        // From n on, mode 1 binds eight more slots and the other modes ten: 11 + 8 = 19, but 8 +
        // 10 = 18 for mode 0 with two lists.
        const uint32_t total = r.n + (r.mode == 1 ? 8 : 10);
        EXPECT_EQ(slots.size(), (size_t)total) << r.mode << " " << r.two;
        EXPECT_EQ(ss16(S1_STEP_SLOT0), (int32_t)r.n) << r.mode << " " << r.two;
        EXPECT_EQ(ss16(S1_CURSOR_A), r.cur);
        EXPECT_EQ(ss16(S1_CURSOR_B), r.cur + 1);
        if (r.counter >= 0) { // bound on slots 7 and 8, keeping the second
            EXPECT_EQ(ss16(S1_COUNTER_SLOT), r.counter);
        }
        if (r.ind_a >= 0) {
            EXPECT_EQ(ss16(S1_IND_A), r.ind_a);
            EXPECT_EQ(ss16(S1_IND_B), r.ind_b);
        } else {
            EXPECT_EQ(sw(S1_INDICATOR), 0xEEEEEEEEu);
        }
        // The closing pair takes the last two slots: with n = 11 in mode 1 these are 17 and 18 of
        // 19.
        EXPECT_EQ(ss16(S1_CLOSE_A), (int32_t)(r.n + (r.mode == 1 ? 6 : 8)));
        EXPECT_EQ(ss16(S1_CLOSE_B), (int32_t)(r.n + (r.mode == 1 ? 7 : 9)));
        // The slot must equal the bind's place in the log, so a skipped or reused number fails
        // even when the total is right.
        for (size_t k = 0; k < slots.size(); ++k) EXPECT_EQ(slots[k], (uint32_t)k) << r.mode << " bind " << k;
        EXPECT_EQ(sw(S1_RING), 4u);
    }
}

TEST_F(MenuScreen1Build, ObjectsPerMode) {
    // mode, two lists: the children's tags before the rows
    const struct { int32_t mode; uint32_t two; std::vector<uint32_t> tags; } rows[] = {
        {1, 0, {4, 6, 7, 8, 10, 11, 13}}, {2, 0, {5, 7, 9, 10, 12, 13}}, {0, 1, {15, 7, 9, 10, 12, 13}}};
    for (const auto& r : rows) {
        build(r.mode, r.two);
        std::vector<uint32_t> t = tags();
        // 31 is ten rows of three children plus the closing node, the same in each mode.
        ASSERT_EQ(t.size(), r.tags.size() + 31);
        EXPECT_EQ(std::vector<uint32_t>(t.begin(), t.begin() + (long)r.tags.size()), r.tags) << r.mode;
        EXPECT_EQ(sw(S1_MULTI_BOX) != 0xEEEEEEEEu, r.mode == 1);
        EXPECT_EQ(sw(S1_TEXT_BOX) != 0xEEEEEEEEu, r.mode != 1);
        EXPECT_EQ(sw(S1_MARKER) != 0xEEEEEEEEu, r.mode == 2);
        EXPECT_EQ(of(ui_windows::COUNTER_BUILD).size(), r.mode == 1 ? 5u : 0u);
        EXPECT_EQ(of(ui_screens::BIND_ANCHOR).size(), r.mode == 1 ? 0u : 1u);
        const Call root = of(ui_layers::CREATE_IN_LAYER)[0];
        EXPECT_EQ(root.args[1], 0u);
        EXPECT_EQ(root.args[2], 0xE81C0u);
        EXPECT_EQ(root.args[4], 1u);
        // The fake adds 0x100 before it answers, so this address proves that the root is the first
        // object made.
        EXPECT_EQ(sw(S1_ROOT), 0x08900100u);
    }
}

TEST_F(MenuScreen1Build, TenRowsWithTheirIdsPartsAndHashes) {
    build(0, 0);
    const auto children = of(ui_layers::CREATE_ATTACHED);
    const size_t first = 5; // tags 7, 9, 10, 12 and 13 come first
    for (uint32_t k = 0; k < M1_ROWS; ++k) {
        const uint32_t parts[3] = {0xE827Cu, 0xE8288u, 0xE8294u};
        const uint32_t ids[3] = {10 + k, 20 + k, 40 + k};
        for (uint32_t j = 0; j < 3; ++j) {
            // Row k starts at index 5 + 3k. Row 2 has indexes 11 to 13 with ids 12, 22 and 42, and
            // its first object is 0x08900200 + 0x100 * 11 = 0x08900D00.
            const Call& c = children[first + 3 * k + j];
            EXPECT_EQ(c.args[1], ids[j]);
            EXPECT_EQ(c.args[2], parts[j]);
            EXPECT_EQ(c.args[3], k);
            // Children are made after the root, each the next object of the fake.
            EXPECT_EQ(sw(S1_ROWS + ROW_SIZE * k + 4 * j), 0x08900200u + 0x100u * (uint32_t)(first + 3 * k + j));
        }
    }
    // Row 9 has the same hash as row 0; the other values differ from each other.
    const uint32_t hashes[M1_ROWS] = {0x4B071AC2, 0x4B153243, 0x4B2349C4, 0x4B316145, 0x4B3F78C6,
                                      0x4B4D9047, 0x4B5BA7C8, 0x4B69BF49, 0x4B77D6CA, 0x4B071AC2};
    for (uint32_t k = 0; k < M1_ROWS; ++k) EXPECT_EQ(sw(S1_ROWS + ROW_SIZE * k + ROW_HASH), hashes[k]);
    // The closing node reuses id 10 and is not stored.
    const Call& closing = children.back();
    EXPECT_EQ(closing.args[1], 10u);
    EXPECT_EQ(closing.args[2], 0xE82B0u);
    // Row priorities 40, 40, 50 by row; the closing node last at 79.
    std::vector<uint32_t> prio;
    for (const Call& c : of(ui_layers::SET_CURRENT_PRIORITY)) prio.push_back(c.args[1]);
    // The checks below index back from the end, and an unsigned subtraction would wrap on a
    // shorter log. 33 is thirty row priorities plus the three closing ones.
    ASSERT_GE(prio.size(), 33u);
    EXPECT_EQ(prio.back(), 79u);
    EXPECT_EQ(prio[prio.size() - 2], 80u);
    EXPECT_EQ(prio[prio.size() - 3], 70u);
    for (uint32_t k = 0; k < 30; ++k) EXPECT_EQ(prio[prio.size() - 33 + k], k % 3 == 2 ? 50u : 40u) << k;
}

TEST_F(MenuScreen1Build, ModeOneListRowsAndSelectionRecords) {
    build(1, 0);
    const auto rows = of(ui_windows::COUNTER_BUILD);
    ASSERT_EQ(rows.size(), 5u);
    const uint32_t first_tags[3] = {20, 10, 0};
    for (uint32_t k = 0; k < 3; ++k) {
        EXPECT_EQ(rows[k].args[1], k);
        // 1600 is what build() plants in SCRIPT_VAR_73.
        EXPECT_EQ(rows[k].args[2], 1600u);
        for (uint32_t t = 0; t < 4; ++t) EXPECT_EQ(rows[k].args[3 + t], first_tags[k] + t);
        EXPECT_EQ(rows[k].args[7], 0xFFFFFFFFu);
        // The call has more arguments than the eight in registers; the COUNTER_BUILD fake saves
        // the next four from the stack, one entry per call, so k indexes both lists.
        EXPECT_EQ(g_row_stack[k][0], 0xFFFFFFFFu);
        EXPECT_EQ(g_row_stack[k][1], 0xE826Cu);
        EXPECT_EQ(g_row_stack[k][2], k);
        EXPECT_EQ(g_row_stack[k][3], 0u);
    }
    for (uint32_t k = 3; k < 5; ++k) {
        EXPECT_EQ(rows[k].args[1], k);
        // build() sets both pick counts to 8.
        EXPECT_EQ(rows[k].args[2], 8u);
        EXPECT_EQ(g_row_stack[k][0], k - 3);
        EXPECT_EQ(g_row_stack[k][1], 0xE82A0u);
        EXPECT_EQ(g_row_stack[k][2], k - 3);
    }
    // Selection records 0, 1, 2, 5, 4 with their slot pairs.
    std::vector<std::array<uint32_t, 3>> sel;
    for (const Call& c : of(ui_windows::START_CUE)) sel.push_back({c.args[1], c.args[2], c.args[4]});
    // The last two numbers are slots. With n = 11, 9 and 10 are the cursors, 11 and 12 the first
    // two after the hand-over, and 17 and 18 the closing pair.
    EXPECT_EQ(sel, (std::vector<std::array<uint32_t, 3>>{{0, 0, 1}, {1, 9, 10}, {2, 11, 12}, {5, 15, 16}, {4, 17, 18}}));
    const Call q = of(ui_list_sources::SOURCE1_BIND)[0];
    EXPECT_EQ(q.args[1], 0u);
    EXPECT_EQ(q.args[2], 0u);
    EXPECT_EQ(q.args[3], 1u);
}

TEST_F(MenuScreen1Build, IndicatorShowsTheActiveList) {
    for (uint32_t on_b : {0u, 1u}) {
        build(0, 1, on_b);
        const auto restarts = of(ui_layers::RESTART_ELEMENT);
        ASSERT_EQ(restarts.size(), 1u);
        // Slots 4 and 5 are the indicator pair of mode 0 with two lists, so only the element of
        // the list in use is restarted.
        EXPECT_EQ(restarts[0].args[1], on_b ? 5u : 4u);
    }
    build(2, 0);
    EXPECT_EQ(of(ui_layers::RESTART_CURRENT).size(), 3u); // the marker, source 3's object and the closing node
}
