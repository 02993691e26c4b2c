// The chart timeline: construction, destruction, release, handler slots and
// the seek dispatch.
#include "context_kit.h"
#include "guest/system/exports.h"

namespace {

using namespace ck;

// Handler slot to the record it is copied from. Slots 0, 5, 9 and 11 to 15 all take record 0,
// while records 5 to 8 go to slots 6, 7, 8 and 10.
constexpr uint32_t kSlotRecord[CT_HANDLER_SLOTS] = {0, 1, 2, 3, 4, 0, 5, 6, 7, 0, 8, 0, 0, 0, 0, 0};

TEST(ChartTimeline, ConstructorCopiesTheHandlerRecordsAndClearsItsWords) {
    setup();
    // Both words carry the record number, so a copy from the wrong record or of half a record
    // shows. Slot 7, for example, takes record 6 and must hold 0x60007 and 0xC0006.
    for (uint32_t rec = 0; rec < kRecords; ++rec) kit::plant32(0xEBB68 + 8 * rec, {0x00010000u * rec + 7, 0xC0000 + rec});
    const kit::Untouched tl(kTl, CHART_TIMELINE_SIZE);
    EXPECT_EQ(kit::call(0x0006F81C, {kTl}), kTl);
    // The constructor leaves the rest of the object as it found it. The segment count is among the
    // words not written, so it means nothing until a tempo map has been built.
    EXPECT_TRUE(tl.only({{CT_TEMPO_MAP, 4}, {CT_SAMPLE_TOTAL, 4}, {CT_PARTNER_PENDING, 4},
                         {CT_HANDLERS, CT_HANDLER_SLOTS * CT_HANDLER_SIZE}}));
    for (uint32_t k = 0; k < CT_HANDLER_SLOTS; ++k) {
        EXPECT_EQ(w(kTl + ct_handler(k)), 0x00010000u * kSlotRecord[k] + 7) << k;
        EXPECT_EQ(w(kTl + ct_handler(k) + 4), 0xC0000 + kSlotRecord[k]) << k;
    }
    for (uint32_t off : {CT_SAMPLE_TOTAL, CT_TEMPO_MAP, CT_PARTNER_PENDING}) EXPECT_EQ(w(kTl + off), 0u);
}

TEST(ChartTimeline, DestructorFreesOnlyWithBitZero) {
    struct Case {
        uint32_t object, flags;
        bool freed;
    };
    // Bit 0 of the flags decides alone: 1 and 3 free the object, 2 does not. Address 0 frees
    // nothing even with bit 0 set.
    for (const Case& c : {Case{kTl, 3, true}, Case{kTl, 1, true}, Case{kTl, 2, false}, Case{0, 3, false}}) {
        setup();
        const kit::Untouched tl(kTl, CHART_TIMELINE_SIZE);
        call(0x0006F9B8, {c.object, c.flags});
        EXPECT_TRUE(tl.only({})) << c.flags;
        ASSERT_EQ(calls(sys::HEAP_DELETE).size(), c.freed ? 1u : 0u);
        if (c.freed) {
            EXPECT_EQ(calls(sys::HEAP_DELETE)[0].args[0], sys::globals::HEAP);
            EXPECT_EQ(calls(sys::HEAP_DELETE)[0].args[1], kTl);
        }
    }
}

TEST(ChartTimeline, ReleaseFreesTheTempoMapOnce) {
    setup();
    kit::plant32(kTl + CT_SEGMENT_COUNT, {5, kMap});
    const kit::Untouched tl(kTl, CHART_TIMELINE_SIZE, {{CT_SEGMENT_COUNT, 8}});
    call(0x0006F9E8, {kTl});
    // The first call zeroes the map pointer after freeing it, and that makes this second call
    // harmless. The segment count stays at 5, so the pointer, not the count, tells whether a map
    // is present.
    call(0x0006F9E8, {kTl});
    EXPECT_TRUE(tl.only({{CT_TEMPO_MAP, 4}}));
    ASSERT_EQ(calls(sys::HEAP_DELETE).size(), 1u);
    EXPECT_EQ(calls(sys::HEAP_DELETE)[0].args[1], kMap);
    EXPECT_EQ(w(kTl + CT_TEMPO_MAP), 0u);
    EXPECT_EQ(w(kTl + CT_SEGMENT_COUNT), 5u);
}

// A seek over a chart with a handler recording every call.
struct SeekCase {
    const char* name;
    uint32_t selector, mark, start;
    std::vector<Ev> chart;
    int32_t result_kind;           // an event kind whose handler answers -1, or -1 for none
    std::vector<uint32_t> kinds;   // kinds handled, in order
    uint32_t cursor;               // event index the update cursor ends on, or ~0 = unchanged
};

TEST(ChartTimeline, SeekRunsEveryEventBeforeTheStartTime) {
    const std::vector<Ev> chart = {{0, 0, 4, 150}, {100, 2, 1, 0}, {200, 0, 7, 5}, {300, 0, 2, 9},
                                   {400, 0, 4, 120}, {400, 0, 11, 0}, {500, 0, 6, 0}};
    // Notes and kind 7 are passed over during a seek. The first event that reaches the target time
    // is still handled and the cursor stays on it: at 400 the tempo event, index 4, is handled and
    // the kind-11 event at the same time is not. At 250 the event at 300 is already too late, but
    // the cursor rests on it. A first event is handled even when it lies after the target, as at
    // 50 with an event at 60. Kinds 16 and 200 have no slot.
    const SeekCase cases[] = {
        {"time 0 dispatches nothing", 1, 0, 400, chart, -1, {}, ~0u},
        {"selector 1 takes the marker time", 1, 400, 0, chart, -1, {4, 2, 4}, 4},
        {"selector 0 takes the start time", 0, 0, 300, chart, -1, {4, 4}, 3},
        {"an event after the start time is not handled", 0, 0, 250, chart, -1, {4}, 3},
        {"a negative result stops with the cursor kept", 0, 0, 400, chart, 2, {4, 2}, ~0u},
        {"the end event stops with the cursor kept", 0, 0, 900, chart, -1, {4, 2, 4, 11}, ~0u},
        {"a first event not yet due", 0, 0, 50, {{60, 0, 4, 1}, {70, 0, 6, 0}}, -1, {4}, 0},
        {"a first note not yet due", 0, 0, 50, {{60, 0, 1, 1}, {70, 0, 6, 0}}, -1, {}, 0},
        {"a kind without a slot is passed over", 0, 0, 300, {{10, 0, 16, 0}, {20, 0, 200, 0}, {30, 0, 5, 0},
                                                            {35, 0, 15, 0}, {400, 0, 8, 0}, {500, 0, 6, 0}}, -1, {5, 15}, 4},
    };
    for (const SeekCase& c : cases) {
        setup();
        plant_chart(c.chart);
        kit::plant32(data_progress::globals::SECTION_MARK, {c.mark});
        kit::plant32(data_progress::globals::SECTION_START, {c.start});
        kit::plant32(kPc + PC_UPDATE_CURSOR, {kChart});
        // A handler answering -1 ends the seek before the cursor is stored, so the cursor keeps
        // its old address although earlier events have been handled.
        if (c.result_kind >= 0) g_handler_result[c.result_kind] = -1;
        call(0x0006FBE0, {kTl, c.selector});
        std::vector<uint32_t> kinds;
        for (const Handled& h : g_handled) {
            kinds.push_back(h.kind);
            EXPECT_EQ(h.record, kSlotRecord[h.kind]) << c.name;
            EXPECT_EQ(h.self, kTl) << c.name;
            EXPECT_EQ(h.flag, 1u) << c.name;
        }
        EXPECT_EQ(kinds, c.kinds) << c.name;
        // The cursor is written back only when the seek reaches its target time. Stops at time 0,
        // at the end event or on a negative result leave it at the chart's start.
        EXPECT_EQ(pcw(PC_UPDATE_CURSOR), c.cursor == ~0u ? kChart : ev(c.cursor)) << c.name;
    }
}

TEST(ChartTimeline, SeekWithoutCursorStoresZero) {
    setup();
    kit::plant32(data_progress::globals::SECTION_START, {400});
    // With a cursor of 0 there is no event to read, so the seek must finish without touching the
    // list or calling a handler.
    kit::plant32(kPc + PC_UPDATE_CURSOR, {0});
    call(0x0006FBE0, {kTl, 0});
    EXPECT_EQ(pcw(PC_UPDATE_CURSOR), 0u);
    EXPECT_TRUE(g_handled.empty());
}

TEST(ChartTimeline, VirtualSlotTakesItsFunctionFromTheVtable) {
    setup();
    constexpr uint32_t kVtable = 0x09206000;
    // Slot 5: adjust +16, virtual index 2, vtable pointer at +8 of the adjusted object.
    kit::plant16(kTl + ct_handler(5), {16, 2});
    kit::plant32(kTl + ct_handler(5) + 4, {8});
    kit::plant32(kTl + 16 + 8, {kVtable});
    // Index 2 selects the eight-byte vtable entry at +16: a signed halfword adjustment, then the
    // function address at +20.
    kit::plant16(kVtable + 16, {(uint16_t)-4});
    kit::plant32(kVtable + 20, {kHandlerFns + 0x100 * 8});
    plant_chart({{10, 0, 5, 0}, {900, 0, 6, 0}});
    kit::plant32(data_progress::globals::SECTION_START, {400});
    kit::plant32(kPc + PC_UPDATE_CURSOR, {kChart});
    call(0x0006FBE0, {kTl, 0});
    ASSERT_EQ(g_handled.size(), 1u);
    EXPECT_EQ(g_handled[0].record, 8u);
    // Both adjustments apply to the object passed on: +16 from the slot and -4 from the vtable
    // entry give +12. The vtable pointer itself is read at +24, before the second adjustment.
    EXPECT_EQ(g_handled[0].self, kTl + 12);
}

} // namespace
