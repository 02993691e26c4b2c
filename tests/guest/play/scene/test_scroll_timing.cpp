// The scroll rate, the scroll update with the front-end's visual offset,
// the stable sorted insert of the timing state and the package entry
// filters.
#include "scene_kit.h"
#include "guest/gfx/display/exports.h"
#include "guest/system/exports.h"

#include <cmath>

using namespace sk;

namespace {

// These tests run the timing code on hand-built guest structures. The Scroll tests set up a timing
// state, a pool with one element and its display object, call the element's update and read back
// its offset, position, visibility and whether it was released. An update first compares the time
// with the end time, then moves the offset, places the object and applies the limit, and several
// tests rely on that order. The SortedList tests cover the insert into the timing state's list and
// its constructor and destructor, and the last test checks three key filters.
constexpr uint32_t kTiming = 0x08860000;
constexpr uint32_t kObject = 0x08870000;

class Scroll : public SceneTest {
protected:
    // Tests call this again inside their loops, since one update can release the element or change
    // its offset. The defaults put the element at -100 + 10 = -90, left of the visible range and
    // well before its end time.
    void SetUp() override {
        SceneTest::SetUp();
        publish_context();
        kit::fill(kTiming, 320, 0);
        psp_write32(kTiming + TS_CONTEXT, kContext);
        psp_write32(kTiming + TS_RECORD, record_addr());
        psp_write32(kTiming + TS_CONTEXT2, kContext);
        // Byte offset 20 is slot 5 of the table, where the update looks for its timing state.
        psp_write32(play_context::globals::PLAY_SUBOBJECT_TABLE + 20, kTiming);
        // A pool with one element in slot 0; every layer has a bundle.
        kit::fill(kPool, 16, 0);
        psp_write32(kPool + EP_ELEMENT_COUNT, 1);
        psp_write32(kPool + EP_ELEMENTS, kElement);
        psp_write32(play_context::globals::PLAY_SUBOBJECT_TABLE, kPool);
        // Each layer gets a different bundle address, so the argument of an unlink call tells
        // which layer was used: layer 39 gives 0x08880000 + 39.
        for (uint32_t k = 0; k < 40; ++k) psp_write32(gfx_bundles::globals::LAYER_TABLE + 4 * k, 0x08880000 + k);
        kit::fill(kElement, EL_SIZE, 0);
        // The first byte marks the element as in use. Release sets it to 0, which is what
        // released() tests.
        psp_write8(kElement, 1);
        psp_write32(kElement + EL_OBJECT, kObject);
        psp_write32(kElement + EL_UPDATE, 0x6B4D8);
        psp_write32(kElement + EL_END_TIME, 5000);
        psp_write_f32(kElement + EL_OFFSET, 10.0f);
        psp_write_f32(kElement + EL_SPEED, 1.0f);
        psp_write16(kElement + EL_BASE, 0xFF9C); // -100
        kit::fill(kObject, 512, 0);
        psp_write8(kObject + gfx_display::display_object::LT_LAYER, 39);
        psp_write16(kObject + gfx_display::display_object::FLAGS, 0x8001);
        // Both edges count as visible: positions -80 and 200 are shown, -90 and 201 are not.
        psp_write16(SC_VISIBLE_RANGE, 0xFFB0);   // -80
        psp_write16(SC_VISIBLE_RANGE + 2, 200);
        psp_write32(kContext + play_context::play_context::STATE_LINE_ON, 1);
        // The limit is one less than this field, and an element is released only when past it: 300
        // stays, 301 goes.
        psp_write16(kContext + play_context::play_context::STATE_SCALED_FIELD, 301); // limit 300
        psp_write32(kContext + play_context::play_context::TEMPO, 120);
        // The update scales the step by 0.03125, so 32 makes one update move the element by
        // exactly the rate.
        psp_write_f32(audio_sound::globals::STREAM_CLOCK_STEP, 32.0f);
        psp_write8(record_addr() + play_context::play_state_record::RUN_STATE, 1);
        // At 9 the visual offset leaves the time unchanged, so tests that do not set it can use
        // plain times.
        g_visual_offset_ms.store(9);
    }
    static constexpr uint32_t kPool = 0x08850000, kElement = 0x08851000;
    void update() { call(0x6B4D8, {kElement}); }
    bool released() { return psp_read8(kElement) == 0; }
    // The tempo goes through the context as an integer, the speed in register f12, and the result
    // comes back in f0.
    float rate(int32_t tempo, float speed) {
        psp_write32(kContext + play_context::play_context::TEMPO, (uint32_t)tempo);
        psp_cpu.fpr[12] = speed;
        call(0x6B31C, {kTiming});
        return psp_cpu.fpr[0];
    }
};

TEST_F(Scroll, RateInSinglePrecisionSteps) {
    for (int32_t tempo : {120, 1, 150, 175, -60, 7000000}) {
        for (float speed : {1.0f, 0.75f, 2.5f}) {
            // The volatile variable forces a rounding to single precision after each step, and the
            // results are compared bit for bit. Folding the constants into one factor could change
            // the last bit. For tempo 120 the steps give 500, 30000, 30 and 270, and 400 / 270 is
            // about 1.4815.
            volatile float x = 60000.0f / (float)tempo;
            x = x * 60.0f;
            x = x / 1000.0f;
            x = x * 9.0f;
            const float expect = (400.0f / x) * speed;
            EXPECT_EQ(psp_f2u(rate(tempo, speed)), psp_f2u(expect)) << tempo << " " << speed;
        }
    }
    // A tempo of 0 gives rate 0 instead of a division by zero.
    EXPECT_EQ(rate(0, 3.0f), 0.0f);
    // The closed form, 60000 * 60 / 1000 * 9 = 32400, rounds differently from the steps, hence the
    // tolerance.
    EXPECT_NEAR(rate(120, 1.0f), 400.0f * 120 / 32400, 1e-5);
}

TEST_F(Scroll, TheVisualOffsetShiftsTheEndTime) {
    struct Row {
        int32_t offset, time;
        bool released;
    };
    // End time 5000: the hook gives t unchanged at 9, t + offset - 9 otherwise, at least 0.
    const Row rows[] = {{9, 4999, false}, {9, 5000, true},  {0, 5008, false}, {0, 5009, true},
                        {20, 4989, true}, {20, 4988, false}, {-150, 5158, false}, {-150, 5159, true},
                        {150, 4859, true}, {150, 4858, false}};
    // Each pair of rows sits on either side of the end time, which itself counts as reached. With
    // offset 20, time 4989 becomes 4989 + 20 - 9 = 5000 and releases, while 4988 gives 4999 and
    // does not. With -150, time 5159 becomes exactly 5000.
    for (const Row& row : rows) {
        SetUp();
        g_visual_offset_ms.store(row.offset);
        psp_write32(record_addr() + play_context::play_state_record::TIME_MS, (uint32_t)row.time);
        update();
        EXPECT_EQ(released(), row.released) << row.offset << " " << row.time;
        if (row.released) {
            // Released before any movement: offset and picture unchanged.
            EXPECT_EQ(psp_read_f32(kElement + EL_OFFSET), 10.0f);
            EXPECT_EQ(psp_read16(kObject + gfx_display::display_object::PLACE_Y), 0u);
            ASSERT_EQ(calls_to(gfx_display::UNLINK_OBJECT).size(), 1u);
            EXPECT_EQ(calls_to(gfx_display::UNLINK_OBJECT)[0].args[0], 0x08880000u + 39);
        }
    }
    // A clamped time of 0 against an end time of 0 releases; of 1 it does not.
    for (int32_t end : {0, 1}) {
        SetUp();
        // The shifted time is 100 - 150 - 9 = -59, which is raised to 0. Without that lower bound
        // an end time of 0 would not be reached.
        g_visual_offset_ms.store(-150);
        psp_write32(record_addr() + play_context::play_state_record::TIME_MS, 100);
        psp_write32(kElement + EL_END_TIME, (uint32_t)end);
        update();
        EXPECT_EQ(released(), end == 0);
    }
}

TEST_F(Scroll, StepPositionAndVisibility) {
    // Taken once before the loop, with the same tempo and speed as the rows use, so the expected
    // values share the guest's own rounding.
    const float v = rate(120, 1.0f);
    struct Row {
        uint8_t scroll;
        float step_factor, offset;
        int16_t base;
        int16_t y;
        bool visible, released;
    };
    // The offset is cut toward zero before the base is added: -0.9 with base 50 stays at 50, where
    // rounding down would give 49. The sum is kept in 16 bits, so 65576 + 10 wraps to 50. Step 64
    // moves by twice the rate, about 2.96, and shows as 2. Position 300 is hidden but still alive,
    // while 301 is hidden and released.
    const Row rows[] = {
        {1, 32.0f, 10.0f, -100, (int16_t)(-100 + (int32_t)(10.0f + v)), false, false},
        {0, 32.0f, 10.0f, -100, -90, false, false},
        {0, 32.0f, 20.0f, -100, -80, true, false},
        {0, 32.0f, 300.0f, -100, 200, true, false},
        {0, 32.0f, 301.0f, -100, 201, false, false},
        {0, 32.0f, 400.0f, -100, 300, false, false},
        {0, 32.0f, 401.0f, -100, 301, false, true},
        {0, 32.0f, -0.9f, 50, 50, true, false},
        {1, 64.0f, 0.0f, 0, (int16_t)(int32_t)((64.0f * v) * 0.03125f), true, false},
        {0, 32.0f, 65536.0f + 40.0f, 10, 50, true, false},
    };
    for (const Row& row : rows) {
        SetUp();
        psp_write8(record_addr() + play_context::play_state_record::RUN_STATE, row.scroll);
        psp_write_f32(audio_sound::globals::STREAM_CLOCK_STEP, row.step_factor);
        psp_write_f32(kElement + EL_OFFSET, row.offset);
        psp_write16(kElement + EL_BASE, (uint16_t)row.base);
        // The flags start in the opposite state to the one expected, so each row proves a change:
        // 0x0420 is removed when the object becomes visible and added when it is hidden.
        psp_write16(kObject + gfx_display::display_object::FLAGS, row.visible ? 0x8421 : 0x8001);
        // 7 is neither of the two values the update writes, so an untouched alpha is noticed.
        psp_write8(kObject + gfx_display::display_object::ALPHA, 7);
        // Time 100 is far from the end time of 5000, which leaves the limit as the only possible
        // reason for a release.
        psp_write32(record_addr() + play_context::play_state_record::TIME_MS, 100);
        update();
        SCOPED_TRACE(testing::Message() << (int)row.scroll << " " << row.offset << " " << row.base);
        EXPECT_EQ((int16_t)psp_read16(kObject + gfx_display::display_object::PLACE_Y), row.y);
        EXPECT_EQ(psp_read16(kObject + gfx_display::display_object::FLAGS), row.visible ? 0x8001u : 0x8421u);
        EXPECT_EQ(psp_read8(kObject + gfx_display::display_object::ALPHA), row.visible ? 255u : 0u);
        EXPECT_EQ(released(), row.released);
        if (row.scroll) {
            // The stored offset keeps its fraction and only the position is cut to an integer, so
            // slow scrolling still adds up over many updates. The multiplication order matches the
            // guest's, as the comparison is exact.
            EXPECT_EQ(psp_read_f32(kElement + EL_OFFSET), (row.step_factor * v) * 0.03125f + row.offset);
        } else {
            EXPECT_EQ(psp_read_f32(kElement + EL_OFFSET), row.offset);
        }
    }
}

TEST_F(Scroll, WithoutALimitAnyPositiveOffsetIsReleased) {
    for (int16_t base : {0, 1}) {
        SetUp();
        // With this word at 0 the limit is 0, whatever the scaled field holds. Position 0 stays
        // and position 1 is released, just as 300 and 301 are with the limit on.
        psp_write32(kContext + play_context::play_context::STATE_LINE_ON, 0);
        psp_write8(record_addr() + play_context::play_state_record::RUN_STATE, 0);
        psp_write_f32(kElement + EL_OFFSET, 0.0f);
        psp_write16(kElement + EL_BASE, (uint16_t)base);
        update();
        EXPECT_EQ(released(), base == 1);
    }
}

TEST_F(Scroll, WithoutADisplayObjectTheElementIsOnlyTimed) {
    psp_write32(kElement + EL_OBJECT, 0);
    psp_write8(record_addr() + play_context::play_state_record::RUN_STATE, 0);
    psp_write_f32(kElement + EL_OFFSET, 50.0f);
    psp_write16(kElement + EL_BASE, 0);
    update();
    EXPECT_FALSE(released());
    // The guard counts the update that found no object and skips the writes to it. The limit is
    // still checked, from offset plus base: 50 is within 300.
    EXPECT_EQ(scene_guard_count(SC_GUARD_NO_OBJECT), 1u);
    EXPECT_EQ(kit::bytes(0, 16), std::vector<uint8_t>(16, 0)) << "nothing written near address 0";
    // Below the limit it is released, and at its end time too.
    psp_write_f32(kElement + EL_OFFSET, 301.0f);
    // 301 + 0 is past the limit of 300. The release must work without an object, and with no
    // object there is nothing to unlink from a layer.
    update();
    EXPECT_TRUE(released());
    EXPECT_TRUE(calls_to(gfx_display::UNLINK_OBJECT).empty());
    SetUp();
    psp_write32(kElement + EL_OBJECT, 0);
    psp_write32(record_addr() + play_context::play_state_record::TIME_MS, 6000);
    update();
    EXPECT_TRUE(released());
    // With an object the same element is positioned: the nearest edge.
    SetUp();
    psp_write8(record_addr() + play_context::play_state_record::RUN_STATE, 0);
    update();
    EXPECT_EQ(scene_guard_count(SC_GUARD_NO_OBJECT), 0u);
    EXPECT_EQ((int16_t)psp_read16(kObject + gfx_display::display_object::PLACE_Y), -90);
}

TEST_F(Scroll, UpdateEntriesResumeWithTheirFrame) {
    // s0 = timing state, s1 = element, the 16-byte frame with ra at +8; f0
    // = the rate after the rate call.
    struct Row {
        uint32_t entry;
        float f0, offset;
        int16_t y;
        bool released;
    };
    // The first entry adds the rate in f0 to the offset, 10 + 4 = 14, giving -86. The second only
    // places the element, at -90. The third releases it at once and the fourth only tests the
    // limit, so neither of them touches the position.
    const Row rows[] = {
        {0x6B3E4, 4.0f, 14.0f, -86, false},
        {0x6B410, 0.0f, 10.0f, -90, false},
        {0x6B3B8, 0.0f, 10.0f, 0, true},
        {0x6B4B8, 0.0f, 10.0f, 0, false},
    };
    for (const Row& row : rows) {
        SetUp();
        uint32_t* r = psp_cpu.gpr;
        const uint32_t sp = r[PSP_SP];
        r[PSP_SP] = sp - 16;
        // Marker values in the saved register slots show that the function's exit reloads them: s1
        // must come back as 0x5A000001 and the stack pointer must rise by 16.
        psp_write32(sp - 16, 0x5A000000u);
        psp_write32(sp - 12, 0x5A000001u);
        psp_write32(sp - 8, 0);
        r[PSP_S0] = kTiming;
        r[PSP_S1] = kElement;
        psp_cpu.fpr[0] = row.f0;
        r[PSP_RA] = 0;
        psp_call_from_host(row.entry);
        SCOPED_TRACE(testing::Message() << std::hex << row.entry);
        EXPECT_EQ(psp_read_f32(kElement + EL_OFFSET), row.offset);
        EXPECT_EQ((int16_t)psp_read16(kObject + gfx_display::display_object::PLACE_Y), row.y);
        EXPECT_EQ(released(), row.released);
        EXPECT_EQ(r[PSP_SP], sp);
        EXPECT_EQ(r[PSP_S1], 0x5A000001u);
    }
    // The limit test releases once the shown position is past the limit.
    SetUp();
    // This entry reads the position back from the object instead of computing it, so a planted 301
    // is enough to trigger the release.
    psp_write16(kObject + gfx_display::display_object::PLACE_Y, 301);
    uint32_t* r = psp_cpu.gpr;
    r[PSP_SP] -= 16;
    psp_write32(r[PSP_SP] + 8, 0);
    r[PSP_S0] = kTiming;
    r[PSP_S1] = kElement;
    r[PSP_RA] = 0;
    psp_call_from_host(0x6B4B8);
    EXPECT_TRUE(released());
}

// ---- sorted insert ----------------------------------------------------------------------------

class SortedList : public SceneTest {
protected:
    static constexpr uint32_t kOwner = 0x08890000, kElements = 0x088A0000;
    uint32_t el(uint32_t i) { return kElements + EL_SIZE * i; }
    std::vector<uint32_t> list() {
        std::vector<uint32_t> out;
        // The cap of 20 ends the walk if a faulty insert links the list into a ring. Addresses are
        // turned into element indices so that the expected orders are easy to read.
        for (uint32_t e = psp_read32(kOwner + TS_LIST); e != 0 && out.size() < 20; e = psp_read32(e + EL_NEXT))
            out.push_back((e - kElements) / EL_SIZE);
        return out;
    }
};

TEST_F(SortedList, InsertIsStableAndAscending) {
    struct Row {
        std::vector<int32_t> keys; // inserted in this order, element i has keys[i]
        std::vector<uint32_t> order;
    };
    // Equal keys keep their insertion order: 3, 5, 4, 5, 3 gives elements 0, 4, 2, 1, 3. The last
    // row shows that keys compare as signed, with 0x80000000 first and -1 ahead of 0.
    const Row rows[] = {
        {{5}, {0}},
        {{5, 3}, {1, 0}},
        {{5, 7}, {0, 1}},
        {{5, 5, 5}, {0, 1, 2}},
        {{3, 5, 4, 5, 3}, {0, 4, 2, 1, 3}},
        {{-1, 0x7FFFFFFF, (int32_t)0x80000000, 0}, {2, 0, 3, 1}},
    };
    for (const Row& row : rows) {
        kit::fill(kOwner, 64, 0);
        // The links start as 0xEEEEEEEE, so the insert has to write the closing zero of the list
        // itself; it cannot count on cleared elements.
        kit::fill(kElements, EL_SIZE * 8, 0xEE);
        for (uint32_t i = 0; i < row.keys.size(); ++i) {
            psp_write32(el(i) + EL_KEY, (uint32_t)row.keys[i]);
            call(0x6B274, {kOwner, el(i)});
        }
        EXPECT_EQ(list(), row.order);
        // Only the links changed.
        for (uint32_t i = 0; i < row.keys.size(); ++i) {
            EXPECT_EQ(psp_read32(el(i) + 8), 0xEEEEEEEEu);
            EXPECT_EQ(psp_read32(el(i) + 20), 0xEEEEEEEEu);
        }
        EXPECT_EQ(psp_read32(kOwner + 40), 0u);
        EXPECT_EQ(psp_read32(kOwner + 48), 0u);
    }
    // The callback inserts into the list of the timing state in slot 5.
    kit::fill(kOwner, 64, 0);
    psp_write32(play_context::globals::PLAY_SUBOBJECT_TABLE + 20, kOwner);
    psp_write32(el(0) + EL_KEY, 1);
    // The callback receives only the element, so it has to find the list owner through slot 5, at
    // byte offset 20.
    call(0x6B2F4, {el(0)});
    EXPECT_EQ(list(), (std::vector<uint32_t>{0}));
}

TEST_F(SortedList, TimingStateConstructorAndDestructor) {
    EXPECT_EQ(call(0x6B5A4, {kOwner}), kOwner);
    for (uint32_t flags : {0u, 1u, 2u, 3u}) {
        g_log.clear();
        // Registered anew on each pass, because a pass with bit 0 set frees the block.
        g_blocks[kOwner] = {320, SC_PLAY_ARENA};
        call(0x6B5AC, {kOwner, flags});
        EXPECT_EQ(calls_to(sys::HEAP_DELETE).size(), (flags & 1) ? 1u : 0u);
    }
    g_log.clear();
    // The free bit is set but the object is null, so no heap call may follow.
    call(0x6B5AC, {0, 1});
    EXPECT_TRUE(g_log.empty());
}

TEST_F(SceneTest, PackageEntryFiltersSkipTheirKeys) {
    struct Row {
        uint32_t key;
        uint32_t f500, f52c, f570;
    };
    // A result of 1 keeps the entry and 0 skips it. The first filter skips two keys, the second
    // those two and two more, the third 3, 6, 8 and 10. Near misses such as 0x7C5FED6D and
    // 0x10000003 are kept, which shows that the whole 32-bit key is compared.
    const Row rows[] = {
        {0, 1, 1, 1},          {0x7C5FED6C, 0, 0, 1}, {0x7C6E04ED, 0, 0, 1}, {0xF17D6CB7, 1, 0, 1},
        {0xF18B8438, 1, 0, 1}, {3, 1, 1, 0},          {6, 1, 1, 0},          {8, 1, 1, 0},
        {10, 1, 1, 0},         {4, 1, 1, 1},          {5, 1, 1, 1},          {7, 1, 1, 1},
        {9, 1, 1, 1},          {0x7C5FED6D, 1, 1, 1}, {0x10000003, 1, 1, 1},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(call(0x6B500, {row.key}), row.f500) << std::hex << row.key;
        EXPECT_EQ(call(0x6B52C, {row.key}), row.f52c) << std::hex << row.key;
        EXPECT_EQ(call(0x6B570, {row.key}), row.f570) << std::hex << row.key;
    }
}

} // namespace
