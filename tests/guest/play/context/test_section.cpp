// The section start position and the song-start time.
#include "context_kit.h"

#include <bit>

namespace {

using namespace ck;

TEST(SectionStart, SamplePositionAndCursor) {
    struct Case {
        const char* name;
        uint32_t t0, m;
        bool cursor;
        uint32_t want, ends_on; // sample position; event index of the cursor (~0 = unchanged)
    };
    // The position is the start time in samples at 44100 a second, divided by the multiplier and
    // truncated: 33 ms is 1455.3, so 1455, and 1000 ms with multiplier 2 is 22050. The cursor
    // moves to the first event that is not earlier than the start time. With a start of 2000 the
    // end event at 1500 comes first, so the result is 0 and the cursor stays put.
    const Case cases[] = {
        {"no section start", 0, 1, true, 0, ~0u},
        {"one second", 1000, 1, true, 44100, 1},
        {"multiplier 2", 1000, 2, true, 22050, 1},
        {"truncated", 33, 1, true, 1455, 0},
        {"an event at the start time stays", 900, 1, true, 39690, 0},
        {"without a cursor", 1000, 1, false, 44100, ~0u},
        {"the end event before the start time", 2000, 1, true, 0, ~0u},
    };
    for (const Case& c : cases) {
        setup();
        plant_chart({{900, 0, 1, 0}, {1000, 0, 4, 0}, {1100, 0, 1, 0}, {1500, 0, 6, 0}});
        kit::plant32(data_progress::globals::SECTION_START, {c.t0});
        const uint32_t before = c.cursor ? kChart : 0;
        kit::plant32(kPc + PC_CLOCK_CURSOR, {before});
        // Clearing the register first keeps a value left by an earlier case from passing as this
        // call's result.
        psp_cpu.fpr[12] = 0.0f;
        const uint32_t v = call(0x000705E8, {kTl, c.m});
        EXPECT_EQ(v, c.want) << c.name;
        // The float register receives the integer's raw bits, not a converted number, hence the
        // comparison through a bit cast.
        EXPECT_EQ(std::bit_cast<uint32_t>(psp_cpu.fpr[12]), c.want) << c.name;
        EXPECT_EQ(pcw(PC_CLOCK_CURSOR), c.ends_on == ~0u ? before : ev(c.ends_on)) << c.name;
    }
}

TEST(SectionStart, CursorEndsOnTheEventAtTheStartTime) {
    setup();
    plant_chart({{900, 0, 1, 0}, {1000, 0, 4, 0}, {1100, 0, 1, 0}, {1500, 0, 6, 0}});
    kit::plant32(data_progress::globals::SECTION_START, {1000});
    kit::plant32(kPc + PC_CLOCK_CURSOR, {kChart});
    EXPECT_EQ(call(0x000705E8, {kTl, 1}), 44100u);
    EXPECT_EQ(pcw(PC_CLOCK_CURSOR), ev(1));
}

TEST(SectionStart, SongStartTime) {
    setup();
    kit::plant32(kTl + CS_SONG_START, {4321});
    EXPECT_EQ(call(0x000706A0, {kTl}), 4321u);
}

} // namespace
