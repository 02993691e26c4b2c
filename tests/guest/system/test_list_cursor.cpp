// The two-axis list cursor: construction and set-up images, the moves of
// both axes with stop and wrap at the ends, the set function's clamping and
// the refusal of an axis past the object.
#include "guest/register.h"
#include "guest_kit.h"

#include <vector>

namespace {

// Runs the guest routines of a cursor over two scrolling axes and checks the 84-byte object they
// leave in guest memory. Each axis takes 36 bytes: window, total, owner, cursor, previous cursor,
// scroll, previous entry, previous scroll and wrap flag. The words at 72 and 76, shared by both
// axes, tell whether the last operation changed the position and whether it scrolled. The selected
// entry is cursor plus scroll. Set-up has to run before a move, because the constructor writes
// only the word at 80.
constexpr uint32_t kObj = 0x08200000;
constexpr uint32_t kCtor = 0x1854, kDtor = 0x1868, kSetup = 0x18A4, kReset = 0x18D0, kSet = 0x1BF8;
constexpr uint32_t kBack1 = 0x1900, kFwd1 = 0x19BC, kBack0 = 0x1A7C, kFwd0 = 0x1B38;

// The flag is a whole word, not a bool: set-up stores it unaltered (5 in SetupImage), and of the
// values the move cases try, 1 wraps while 0 and 2 stop.
struct Axis {
    int32_t window, total;
    uint32_t wrap;
};

class ListCursor : public ::testing::Test {
protected:
    kit::Fake* heap_delete_ = nullptr;
    void SetUp() override {
        kit::setup();
        const GuestTable t = guest_system_table();
        kit::expect_table_resolves(t.rows, t.count);
        heap_delete_ = &kit::fake(0x534);
    }
    void setup(Axis a0, Axis a1, uint32_t owner0 = 0, uint32_t owner1 = 0) {
        // The call takes nine arguments and eight go in registers, so axis 1's flag has to be on
        // the stack before the call.
        psp_write32(kit::kStackTop, a1.wrap); // the caller's stack word +0
        kit::call(kSetup, {kObj, (uint32_t)a0.window, (uint32_t)a1.window, (uint32_t)a0.total,
                           (uint32_t)a1.total, owner0, owner1, a0.wrap});
    }
    int32_t at(uint32_t off) { return (int32_t)psp_read32(kObj + off); }
};

std::vector<uint8_t> words(std::initializer_list<uint32_t> w) {
    std::vector<uint8_t> v;
    for (uint32_t x : w)
        for (int i = 0; i < 4; ++i) v.push_back((uint8_t)(x >> (8 * i)));
    return v;
}

TEST_F(ListCursor, ConstructorImage) {
    // The marker shows which bytes get written: only the last word may change, to 0x000F6B78,
    // lowest byte first.
    kit::fill(kObj, 84, 0xAB);
    EXPECT_EQ(kit::call(kCtor, {kObj}), kObj);
    std::vector<uint8_t> want(84, 0xAB);
    want[80] = 0x78; want[81] = 0x6B; want[82] = 0x0F; want[83] = 0x00;
    EXPECT_EQ(kit::bytes(kObj, 84), want);
}

TEST_F(ListCursor, SetupImage) {
    kit::fill(kObj, 84, 0xAB);
    const kit::Preserved before = kit::preserved();
    setup({4, 10, 1}, {3, 7, 5}, 0x11, 0x22);
    EXPECT_TRUE(kit::preserved() == before);
    std::vector<uint8_t> want = words({4, 10, 0x11, 0, 0, 0, 0, 0, 1, 3, 7, 0x22, 0, 0, 0, 0, 0, 5, 0, 0});
    // Set-up fills the 20 words below offset 80 and must leave the constructor's word alone, so
    // the marker survives there.
    want.insert(want.end(), 4, 0xAB);
    EXPECT_EQ(kit::bytes(kObj, 84), want);
}

// One operation and the state of the axis it worked on afterwards.
struct Move {
    uint32_t fn;
    uint32_t axis_arg; // the set function's a1; the axis of a step
    int32_t value;     // the set function's a2
    int32_t cursor, scroll;
    uint32_t changed, scrolled;
};
struct MoveCase {
    const char* what;
    Axis axis0, axis1;
    std::vector<Move> moves;
};

// Each axis has its own pair of step routines; the axis number in these rows also tells the Moves
// test which block to read back.
Move fwd0(int32_t c, int32_t s, uint32_t ch, uint32_t sc) { return {kFwd0, 0, 0, c, s, ch, sc}; }
Move back0(int32_t c, int32_t s, uint32_t ch, uint32_t sc) { return {kBack0, 0, 0, c, s, ch, sc}; }
Move fwd1(int32_t c, int32_t s, uint32_t ch, uint32_t sc) { return {kFwd1, 1, 0, c, s, ch, sc}; }
Move back1(int32_t c, int32_t s, uint32_t ch, uint32_t sc) { return {kBack1, 1, 0, c, s, ch, sc}; }
// Setting the cursor is expected to leave the scroll alone, so the scrolled flag is fixed at 0
// here.
Move set(uint32_t axis, int32_t v, int32_t c, int32_t s, uint32_t ch) { return {kSet, axis, v, c, s, ch, 0}; }

// Rows within a case build on each other. With window 4 of 10, three steps bring the cursor to 3,
// six more raise the scroll to 6, and 3 + 6 = 9 is the last entry, so the tenth step changes
// nothing and clears both flags. With wrap, a step back from entry 0 lands on cursor 3, scroll 6.
// If the total is smaller than the window, the total limits the cursor. The set function clamps to
// 0..window - 1, so 7 becomes 3.
const MoveCase kMoveCases[] = {
    {"three-row menu, wrap", {1, 3, 0}, {3, 3, 1},
     {fwd1(1, 0, 1, 0), fwd1(2, 0, 1, 0), fwd1(0, 0, 1, 0), back1(2, 0, 1, 0), back1(1, 0, 1, 0)}},
    {"window 4 of 10, stop", {4, 10, 0}, {1, 1, 0},
     {fwd0(1, 0, 1, 0), fwd0(2, 0, 1, 0), fwd0(3, 0, 1, 0), fwd0(3, 1, 1, 1), fwd0(3, 2, 1, 1),
      fwd0(3, 3, 1, 1), fwd0(3, 4, 1, 1), fwd0(3, 5, 1, 1), fwd0(3, 6, 1, 1), fwd0(3, 6, 0, 0),
      back0(2, 6, 1, 0), back0(1, 6, 1, 0), back0(0, 6, 1, 0), back0(0, 5, 1, 1)}},
    {"window 4 of 10, wrap", {4, 10, 1}, {1, 1, 0},
     {back0(3, 6, 1, 1), fwd0(0, 0, 1, 1), back0(3, 6, 1, 1), back0(2, 6, 1, 0)}},
    {"window 10 of 4", {10, 4, 1}, {1, 1, 0},
     {fwd0(1, 0, 1, 0), fwd0(2, 0, 1, 0), fwd0(3, 0, 1, 0), fwd0(0, 0, 1, 0), back0(3, 0, 1, 0)}},
    {"wrap flag 2 stops", {1, 1, 0}, {2, 2, 2},
     {back1(0, 0, 0, 0), fwd1(1, 0, 1, 0), fwd1(1, 0, 0, 0)}},
    {"total 0 with wrap", {3, 0, 1}, {1, 1, 0}, {back0(-1, 0, 1, 0), fwd0(0, 0, 1, 0)}},
    {"set cursor clamps", {4, 10, 0}, {3, 3, 1},
     {set(0, -5, 0, 0, 0), set(0, 7, 3, 0, 1), set(0, 2, 2, 0, 1), set(0, 2, 2, 0, 0)}},
    {"set cursor on axis 1", {4, 10, 0}, {3, 3, 1},
     {set(0x101, 1, 1, 0, 1), set(1, 9, 2, 0, 1), set(0x101, -1, 0, 0, 1)}},
    {"set cursor keeps the scroll", {4, 10, 0}, {1, 1, 0},
     {fwd0(1, 0, 1, 0), fwd0(2, 0, 1, 0), fwd0(3, 0, 1, 0), fwd0(3, 1, 1, 1), set(0, 0, 0, 1, 1),
      set(0, 0, 0, 1, 0)}},
};

TEST_F(ListCursor, Moves) {
    for (const MoveCase& c : kMoveCases) {
        setup(c.axis0, c.axis1);
        for (size_t i = 0; i < c.moves.size(); ++i) {
            const Move& m = c.moves[i];
            kit::call(m.fn, {kObj, m.axis_arg, (uint32_t)m.value});
            // Only the low byte of the argument selects the axis: 0x101 gives 1 and so offset 36.
            // The other axis then starts at 36 - axis, which is 0.
            const uint32_t axis = 36 * (m.axis_arg & 0xFF);
            EXPECT_EQ(at(axis + 12), m.cursor) << c.what << " move " << i;
            EXPECT_EQ(at(axis + 20), m.scroll) << c.what << " move " << i;
            EXPECT_EQ((uint32_t)at(72), m.changed) << c.what << " move " << i;
            EXPECT_EQ((uint32_t)at(76), m.scrolled) << c.what << " move " << i;
            // The other axis stays at its start.
            EXPECT_EQ(at(36 - axis + 12), 0) << c.what << " move " << i;
            EXPECT_EQ(at(36 - axis + 20), 0) << c.what << " move " << i;
        }
    }
}

TEST_F(ListCursor, StepRecordsTheStateBeforeIt) {
    setup({4, 10, 0}, {1, 1, 0});
    // The steps end at cursor 3, scroll 2. The fifth started from cursor 3, scroll 1, which is
    // entry 4, and that is what it has to record; the set call below then records entry 5.
    for (int i = 0; i < 5; ++i) kit::call(kFwd0, {kObj});
    EXPECT_EQ(at(16), 3); // previous cursor
    EXPECT_EQ(at(24), 4); // previous selected entry
    EXPECT_EQ(at(28), 1); // previous scroll
    kit::call(kSet, {kObj, 0, 1});
    EXPECT_EQ(at(16), 3);
    EXPECT_EQ(at(24), 5);
    EXPECT_EQ(at(28), 2);
}

TEST_F(ListCursor, ResetClearsPositionsAndFlags) {
    setup({4, 10, 0}, {2, 5, 1});
    for (int i = 0; i < 6; ++i) kit::call(kFwd0, {kObj});
    kit::call(kFwd1, {kObj});
    kit::call(kReset, {kObj, kObj, 0});
    // Window, total and wrap flag outlive the reset; only the positions, their history and the two
    // shared flags return to 0.
    EXPECT_EQ(kit::bytes(kObj, 80), words({4, 10, 0, 0, 0, 0, 0, 0, 0, 2, 5, 0, 0, 0, 0, 0, 0, 1, 0, 0}));
}

TEST_F(ListCursor, AxisPastTheObjectIsRefused) {
    kit::fill(kObj, 84 + 72, 0x5A);
    setup({4, 10, 0}, {3, 3, 1});
    // Leaves the changed flag at 1, so a refused call that cleared the flags would show in the
    // image.
    kit::call(kFwd0, {kObj});
    const std::vector<uint8_t> before = kit::bytes(kObj, 84 + 72);
    // Blocks for axes 2 and 3 would lie at offsets 72 and 108, inside the 156 bytes compared.
    // 0x102 is refused because its low byte is 2.
    for (uint32_t axis : {2u, 3u, 0xFFu, 0x102u}) {
        kit::call(kSet, {kObj, axis, 1});
        EXPECT_EQ(kit::bytes(kObj, 84 + 72), before) << axis;
    }
    EXPECT_EQ(kit::reg(PSP_SP), kit::kStackTop);
}

TEST_F(ListCursor, DeletingDestructor) {
    // Flag value 1 frees and 0 does not. A null object is neither written nor freed, even with
    // flags 3.
    static const struct { uint32_t object, flags; bool stores, frees; } cases[] = {
        {kObj, 1, true, true}, {kObj, 0, true, false}, {0, 3, false, false},
    };
    for (const auto& c : cases) {
        kit::fill(kObj, 84, 0xEE);
        heap_delete_->calls.clear();
        kit::call(kDtor, {c.object, c.flags});
        EXPECT_EQ((uint32_t)at(80), c.stores ? 0xF6B78u : 0xEEEEEEEEu);
        ASSERT_EQ(heap_delete_->calls.size(), c.frees ? 1u : 0u);
        if (c.frees) {
            EXPECT_EQ(heap_delete_->calls[0].args[0], 0x105BC0u);
            EXPECT_EQ(heap_delete_->calls[0].args[1], kObj);
            EXPECT_EQ(heap_delete_->calls[0].ra, 0x1898u);
        }
        EXPECT_EQ(kit::reg(PSP_SP), kit::kStackTop);
    }
}

TEST_F(ListCursor, StaticInitialiserClearsTheSharedGenerator) {
    // Only the first two words are cleared; the 7 guards the word behind them.
    kit::plant32(0x106FD8, {5, 6, 7});
    kit::call(0x1840);
    EXPECT_EQ(kit::bytes(0x106FD8, 12), words({0, 0, 7}));
}

} // namespace
