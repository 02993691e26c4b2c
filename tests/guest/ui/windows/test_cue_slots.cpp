// Cue slots: fixed and dynamic starts, their chains and pending tests, the
// dynamic array's replacement in the page's arena, the refused numbers; the
// counting step; the digit redraw.
#include "page_kit.h"
#include "guest/shell/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/layers/exports.h"

using namespace win;

namespace {

// These tests call the page's cue slot and counter routines by address and check two things: the
// page's memory, and g_log, the record of the calls that reach the layer, heap and shell
// functions. A start restarts the first element at once and marks its slot pending; advance_slots
// then begins the follow-up when that element has settled. Fixed slots lie inside the page behind
// a shared in-use flag, while dynamic slots need their array allocated first. The counter tests
// cover the step by which a shown number moves and the redraw of its digits. Tests clear g_log
// after their preparation so that it holds the checked call alone.
class CueSlots : public ::testing::Test {
protected:
    void SetUp() override {
        setup();
        // Arena 0xFFFF stands for the heap's current arena, so allocations make no arena switch.
        // The second value is the current element that a redraw has to focus again at the end.
        make_page(0xFFFF, 0x08870000);
    }
    uint32_t pending(uint32_t i) { return call(0x4121C, {kPage, i}); }
};

TEST_F(CueSlots, FixedChainRunsToItsFollowUp) {
    EXPECT_EQ(pending(3), 0u); // unused since bind
    // The arguments after the slot number are the first element with its restart argument, then
    // the follow-up with its flag. Element 12 restarts with 1 immediately; 13 and 0 are stored
    // until 12 settles.
    call(0x41130, {kPage, 3, 12, 1, 13, 0});
    EXPECT_EQ(w32(kPage + MP_SLOTS_USED), 1u);
    EXPECT_EQ(h16(slot_at(3) + CS_FIRST), 12u);
    EXPECT_EQ(h16(slot_at(3) + CS_NEXT), 13u);
    EXPECT_EQ(w32(slot_at(3) + CS_FLAG), 0u);
    EXPECT_EQ(w32(slot_at(3) + CS_PENDING), 1u);
    ASSERT_EQ(calls_to(ui_layers::RESTART_ELEMENT).size(), 1u);
    EXPECT_EQ(calls_to(ui_layers::RESTART_ELEMENT)[0].args[0], kManager);
    EXPECT_EQ(calls_to(ui_layers::RESTART_ELEMENT)[0].args[1], 12u);
    EXPECT_EQ(calls_to(ui_layers::RESTART_ELEMENT)[0].args[2], 1u);
    // While element 12 is unsettled an advance must change nothing, so the slot still answers 1.
    g_settled[12] = 0;
    advance_slots(kPage);
    EXPECT_EQ(pending(3), 1u);
    g_settled[12] = 1;
    // Clearing the log here makes the one restart counted below the follow-up's, not the start's.
    g_log.clear();
    advance_slots(kPage);
    EXPECT_EQ(pending(3), 0u);
    ASSERT_EQ(calls_to(ui_layers::RESTART_ELEMENT).size(), 1u);
    EXPECT_EQ(calls_to(ui_layers::RESTART_ELEMENT)[0].args[1], 13u);
    EXPECT_EQ(calls_to(ui_layers::RESTART_ELEMENT)[0].args[2], 0u);
    // The follow-up flag keeps all 32 bits.
    kit::Untouched page(kPage, MP_SIZE, {{MP_MANAGER, 4}});
    // With bits 31 and 0 set, a flag cut to 16 bits would read back as 1. Slot 15 is the last
    // fixed slot, so a write running past its end would also show up.
    call(0x41130, {kPage, 15, 1, 0, 2, 0x80000001u});
    page.expect_only({{MP_SLOTS + SLOT_SIZE * 15, SLOT_SIZE}, {MP_SLOTS_USED, 4}});
    EXPECT_EQ(w32(slot_at(15) + CS_FLAG), 0x80000001u);
    EXPECT_EQ(pending(15), 1u);
}

TEST_F(CueSlots, NegativeElementIdsMakeTheSlotIdle) {
    struct Row {
        uint32_t first, next;
    };
    // The ids are judged as signed 16-bit values: 0xFFFF is -1, and 0x18000 keeps only its low
    // half, 0x8000, which is -32768. Either id being negative is enough to refuse the start.
    for (Row row : {Row{0xFFFF, 5}, Row{5, 0xFFFF}, Row{0x18000, 5}}) {
        psp_write32(kPage + MP_SLOTS_USED, 1);
        // The slot is made pending with first element 40 beforehand. The refused start must clear
        // the pending word, yet leave the 40 and the in-use flag as they were.
        psp_write32(slot_at(2) + CS_PENDING, 1);
        psp_write16(slot_at(2) + CS_FIRST, 40);
        psp_write32(kPage + MP_SLOTS_USED, 0);
        g_log.clear();
        call(0x41130, {kPage, 2, row.first, 1, row.next, 1});
        EXPECT_EQ(w32(slot_at(2) + CS_PENDING), 0u);
        EXPECT_EQ(h16(slot_at(2) + CS_FIRST), 40u);
        EXPECT_EQ(w32(kPage + MP_SLOTS_USED), 0u);
        EXPECT_TRUE(g_log.empty());
    }
}

TEST_F(CueSlots, FixedPendingAnswersZeroAfterBind) {
    call(0x41130, {kPage, 0, 1, 0, 2, 0});
    EXPECT_EQ(pending(0), 1u);
    // Binding again clears the pending words and the in-use flag together.
    call(0x41068, {kPage, kManager});
    EXPECT_EQ(pending(0), 0u);
    psp_write32(slot_at(0) + CS_PENDING, 1);
    EXPECT_EQ(pending(0), 0u); // the in-use flag gates
}

TEST_F(CueSlots, DynamicArrayIsReplacedInThePagesArena) {
    make_page(0x0007, 0x08870000);
    kit::Untouched page(kPage, MP_SIZE, {{MP_ARENA, 2}, {MP_DYN_SLOTS, 4}});
    // Arena 7 is not the current one, so the allocation has to be enclosed by entering and leaving
    // it. The 20 slots of 12 bytes each must come back zeroed, or a fresh slot could read as
    // pending.
    call(0x41250, {kPage, 20});
    page.expect_only({{MP_DYN_SLOTS, 4}, {MP_DYN_COUNT, 2}});
    const uint32_t first = w32(kPage + MP_DYN_SLOTS);
    ASSERT_NE(first, 0u);
    EXPECT_EQ(h16(kPage + MP_DYN_COUNT), 20u);
    EXPECT_EQ(callees(), (std::vector<uint32_t>{sys::HEAP_ENTER_ARENA, shell::OPERATOR_NEW, sys::HEAP_LEAVE_ARENA}));
    EXPECT_EQ(g_log[0].args[1], 7u);
    for (uint32_t i = 0; i < 20; ++i) EXPECT_EQ(kit::bytes(first + 12 * i, 12), std::vector<uint8_t>(12, 0));
    g_log.clear();
    page.rearm();
    call(0x41250, {kPage, 10});
    page.expect_only({{MP_DYN_SLOTS, 4}, {MP_DYN_COUNT, 2}});
    // The old array is freed before the arena is entered; only the allocation happens inside the
    // switch.
    EXPECT_EQ(callees(),
              (std::vector<uint32_t>{shell::OPERATOR_DELETE, sys::HEAP_ENTER_ARENA, shell::OPERATOR_NEW, sys::HEAP_LEAVE_ARENA}));
    EXPECT_EQ(g_log[0].args[0], first);
    EXPECT_NE(w32(kPage + MP_DYN_SLOTS), 0u);
    EXPECT_EQ(h16(kPage + MP_DYN_COUNT), 10u);
    // The heap's current arena: no switch.
    make_page(0xFFFF, 0x08870000);
    call(0x41250, {kPage, 1});
    EXPECT_EQ(callees(), (std::vector<uint32_t>{shell::OPERATOR_NEW}));
}

TEST_F(CueSlots, DynamicSlotsChainWithoutSignTest) {
    // Without an array the pending test answers 0 instead of reading through a null pointer.
    EXPECT_EQ(call(0x41378, {kPage, 0}), 0u); // no array
    call(0x41250, {kPage, 4});
    const uint32_t dyn = w32(kPage + MP_DYN_SLOTS);
    g_log.clear();
    kit::Untouched page(kPage, MP_SIZE,
                        {{MP_MANAGER, 4}, {MP_DYN_SLOTS, 4}, {MP_DYN_COUNT, 2}, {MP_SLOTS_USED, 4}});
    // A first element of 0xFFFF would idle a fixed slot. A dynamic slot stores and starts it, and
    // the layer manager receives it sign-extended as 0xFFFFFFFF.
    call(0x41300, {kPage, 3, 0xFFFF, 0, 9, 1});
    page.expect_only(); // the in-use flag is the fixed slots' alone
    // Slot 3 begins at 3 * 12 = 36 bytes into the array.
    EXPECT_EQ(h16(dyn + 36 + CS_FIRST), 0xFFFFu);
    EXPECT_EQ(call(0x41378, {kPage, 3}), 1u);
    ASSERT_EQ(calls_to(ui_layers::RESTART_ELEMENT).size(), 1u);
    EXPECT_EQ(calls_to(ui_layers::RESTART_ELEMENT)[0].args[1], 0xFFFFFFFFu);
    // The same advance also walks the dynamic array, so one call completes this chain.
    advance_slots(kPage);
    EXPECT_EQ(call(0x41378, {kPage, 3}), 0u);
}

TEST_F(CueSlots, NumbersOutsideTheirRangesAreIgnored) {
    call(0x41250, {kPage, 4});
    const uint32_t dyn = w32(kPage + MP_DYN_SLOTS);
    // The 12 * 17 = 204 bytes run from 12 bytes before slot 0 up to MP_SLOTS + 192. A slot number
    // of 0xFFFF taken as -1 would land in that leading stretch.
    kit::fill(kPage + MP_SLOTS - 12, 12 * 17, 0x33);
    // Four slots of 12 bytes end at offset 48, so these bytes lie where a dynamic slot 4 would be
    // written.
    kit::fill(dyn + 48, 12, 0x33);
    const auto before = kit::bytes(kPage, MP_SIZE);
    g_log.clear();
    call(0x41130, {kPage, 16, 1, 0, 2, 0});
    call(0x41130, {kPage, 0xFFFF, 1, 0, 2, 0});
    call(0x41300, {kPage, 4, 1, 0, 2, 0});
    call(0x41300, {kPage, 0xFFFF, 1, 0, 2, 0});
    EXPECT_TRUE(g_log.empty());
    EXPECT_EQ(kit::bytes(kPage, MP_SIZE), before);
    EXPECT_EQ(kit::bytes(dyn + 48, 12), std::vector<uint8_t>(12, 0x33));
    EXPECT_EQ(call(0x4121C, {kPage, 16}), 0u);
    EXPECT_EQ(call(0x41378, {kPage, 4}), 0u);
    // Five refusals are counted: the four starts and the dynamic pending test. The fixed test for
    // slot 16 stops at the clear in-use flag before it looks at the number.
    EXPECT_EQ(ui_windows_guard_count(MW_GUARD_SLOT), 5u); // unused fixed slots answer 0 unasked
    // The last slot of each set still starts.
    call(0x41130, {kPage, 15, 1, 0, 2, 0});
    call(0x41300, {kPage, 3, 1, 0, 2, 0});
    EXPECT_EQ(count(ui_layers::RESTART_ELEMENT), 2u);
    EXPECT_EQ(call(0x41378, {kPage, 3}), 1u);
    EXPECT_EQ(call(0x4121C, {kPage, 15}), 1u);
}

TEST_F(CueSlots, StartsWithoutTheirArrayOrLayerManagerAreIgnored) {
    call(0x41300, {kPage, 0, 1, 0, 2, 0});
    EXPECT_EQ(ui_windows_guard_count(MW_GUARD_NO_ARRAY), 1u);
    call(0x41250, {kPage, 2});
    // With the array present and the manager gone, both kinds of start must be refused before they
    // write a slot, because a pending slot whose element never started would be wrong. Each
    // refusal counts once, giving 2.
    psp_write32(kPage + MP_MANAGER, 0);
    g_log.clear();
    call(0x41130, {kPage, 0, 1, 0, 2, 0});
    call(0x41300, {kPage, 0, 1, 0, 2, 0});
    EXPECT_TRUE(g_log.empty());
    EXPECT_EQ(w32(slot_at(0) + CS_PENDING), 0u);
    EXPECT_EQ(w32(kPage + MP_SLOTS_USED), 0u);
    EXPECT_EQ(call(0x41378, {kPage, 0}), 0u);
    EXPECT_EQ(ui_windows_guard_count(MW_GUARD_NO_MANAGER), 2u);
}

// Each row pair sits on both sides of a threshold: 100000 steps by 20000, 99999 by 2000, and so on
// down to 1 for distances 1 to 9. No step exceeds its distance, so counting cannot overshoot. Zero
// and negative distances give 0; 0x80000000 shows that the comparison is signed, since unsigned it
// would step by 20000.
TEST(CountingStep, ByDistance) {
    setup();
    struct Row {
        int32_t d;
        uint32_t step;
    };
    for (Row r : {Row{0x7FFFFFFF, 20000}, Row{100000, 20000}, Row{99999, 2000}, Row{10000, 2000}, Row{9999, 200},
                  Row{1000, 200}, Row{999, 20}, Row{100, 20}, Row{99, 2}, Row{10, 2}, Row{9, 1}, Row{1, 1},
                  Row{0, 0}, Row{-5, 0}, Row{(int32_t)0x80000000, 0}})
        EXPECT_EQ(call(0x413A8, {0, (uint32_t)r.d}), r.step) << r.d;
}

class Redraw : public CueSlots {
protected:
    uint32_t anchor = 0, before = 0;
    // Plants a counter whose anchor node has priority 50 and whose six digit nodes lie 0x40 apart
    // from 0x08880000. All six are written whatever the digit count, so a count of 0 or 7 can be
    // tried as well. The log is cleared last, leaving the redraw's calls alone in it.
    void build_counter(uint32_t i, uint32_t value, uint32_t digits) {
        anchor = plant_node(50);
        psp_write32(counter_at(i) + NC_SHOWN, value);
        psp_write32(counter_at(i) + NC_ANCHOR, anchor);
        psp_write8(counter_at(i) + NC_DIGIT_COUNT, digits);
        for (uint32_t k = 0; k < 6; ++k) psp_write32(counter_at(i) + NC_DIGITS + 4 * k, 0x08880000 + 0x40 * k);
        g_log.clear();
    }
};

TEST_F(Redraw, DigitsUnitsFirstWithTheAnchorsPriorityLessTwo) {
    build_counter(4, 1234, 6);
    call(0x41404, {kPage, 4});
    // Splitting the log by callee lines up entry k of each list with digit k. FOCUS has one entry
    // more, for the final return to the current element.
    const auto focus = calls_to(ui_layers::FOCUS), anim = calls_to(ui_layers::RESTART_CURRENT_ANIMATION),
    prio = calls_to(ui_layers::SET_CURRENT_PRIORITY);
    const auto refresh = calls_to(ui_layers::RESTART_CURRENT);
    ASSERT_EQ(anim.size(), 6u);
    ASSERT_EQ(focus.size(), 7u);
    // 1234 gives 4, 3, 2, 1 by repeated division by ten; the two places left over are drawn as
    // zeros, not hidden.
    const uint32_t digits[6] = {4, 3, 2, 1, 0, 0};
    for (uint32_t k = 0; k < 6; ++k) {
        EXPECT_EQ(focus[k].args[1], 0x08880000 + 0x40 * k);
        EXPECT_EQ(anim[k].args[1], digits[k]) << k;
        EXPECT_EQ((std::array<uint32_t, 3>{anim[k].args[2], anim[k].args[3], anim[k].args[4]}),
                  (std::array<uint32_t, 3>{1, 0, 0}));
        EXPECT_EQ((std::array<uint32_t, 3>{refresh[k].args[1], refresh[k].args[2], refresh[k].args[3]}),
                  (std::array<uint32_t, 3>{1, 0, 0}));
        // The anchor's 50 less two.
        EXPECT_EQ(prio[k].args[1], 48u);
    }
    EXPECT_EQ(focus[6].args[1], 0x08870000u); // the current element again
    EXPECT_EQ(callees()[0], ui_layers::FOCUS);
    EXPECT_EQ(callees()[1], ui_layers::RESTART_CURRENT);
    EXPECT_EQ(callees()[2], ui_layers::RESTART_CURRENT_ANIMATION);
    // Three digits show the value modulo 1000; the priority keeps 16 bits.
    psp_write32(psp_read32(anchor + 0x0C) + gfx_display::display_object::LAYER, 1);
    psp_write32(counter_at(4) + NC_SHOWN, 98765);
    psp_write8(counter_at(4) + NC_DIGIT_COUNT, 3);
    g_log.clear();
    call(0x41404, {kPage, 4});
    ASSERT_EQ(count(ui_layers::RESTART_CURRENT_ANIMATION), 3u);
    // 98765 modulo 1000 is 765, so the units digit 5 comes first and the 7 last.
    EXPECT_EQ(calls_to(ui_layers::RESTART_CURRENT_ANIMATION)[0].args[1], 5u);
    EXPECT_EQ(calls_to(ui_layers::RESTART_CURRENT_ANIMATION)[2].args[1], 7u);
    EXPECT_EQ(calls_to(ui_layers::SET_CURRENT_PRIORITY)[0].args[1], 0xFFFFu);
}

TEST_F(Redraw, NoDigitsStillRestoresTheCurrentElement) {
    build_counter(0, 5, 0);
    call(0x41404, {kPage, 0});
    // No digit is touched, but the closing focus is made regardless of the count.
    EXPECT_EQ(callees(), std::vector<uint32_t>{ui_layers::FOCUS});
    EXPECT_EQ(g_log[0].args[1], 0x08870000u);
}

TEST_F(Redraw, RefusedCounters) {
    // Never built: init's anchor 0 and digit nodes never written.
    call(0x41404, {kPage, 1});
    // An unbuilt counter is refused before any focus, so there is no current element to restore
    // either.
    EXPECT_TRUE(g_log.empty());
    EXPECT_EQ(ui_windows_guard_count(MW_GUARD_UNBUILT), 1u);
    build_counter(19, 7, 7);
    // Counter 19 is the last; 20 and 0xFFFF are each refused and counted.
    call(0x41404, {kPage, 20});
    call(0x41404, {kPage, 0xFFFF});
    EXPECT_TRUE(g_log.empty());
    EXPECT_EQ(ui_windows_guard_count(MW_GUARD_COUNTER), 2u);
    // Counter 19 with a digit count past the six nodes draws six.
    call(0x41404, {kPage, 19});
    EXPECT_EQ(count(ui_layers::RESTART_CURRENT_ANIMATION), 6u);
    EXPECT_EQ(ui_windows_guard_count(MW_GUARD_DIGITS), 1u);
    psp_write32(kPage + MP_MANAGER, 0);
    g_log.clear();
    call(0x41404, {kPage, 19});
    EXPECT_TRUE(g_log.empty());
    EXPECT_EQ(ui_windows_guard_count(MW_GUARD_NO_MANAGER), 1u);
}

} // namespace
