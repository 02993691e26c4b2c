// The LaneInput's links, clear and release, the lane event raise and the
// per-side judgement marks.
#include "lanes_kit.h"
#include "guest/gfx/display/exports.h"
#include "guest/play/draw/exports.h"
#include "guest/play/scene/exports.h"

using namespace lanes;

namespace {
// Drives the guest routines that own the LaneInput record and checks the bytes they leave behind.
// The record starts with working state, which clear (0x751D4) and release (0x752F0) zero, and also
// holds ten link words that clear must keep. Raising an event (0x751F4) merges it into one state
// byte and one extra byte per lane. Judgement grades are collected per side by 0x75864, latched by
// 0x75D40 and read by 0x75938, so a grade can be read only after the latch call.
struct LaneInputObject : Fixture {};
} // namespace

TEST_F(LaneInputObject, InitLinksThePlayAndClearKeepsTheLinks) {
    const uint32_t want[10] = {
        kState,    kSettings, data_progress::globals::PROGRESS_MODEL, kContext, kSub6, kSub2, kSub1, kPool,
        kSub7 + 4, kSub10};
    for (uint32_t k = 0; k < 10; ++k) EXPECT_EQ(w32(kLaneInput + LI_STATE + 4 * k), want[k]) << k;
    // The non-zero filler shows that clear really writes the working bytes. The ten links are
    // compared again afterwards because losing one would cut the record off from the play.
    kit::fill(kLaneInput, LI_STATE_BYTES, 0x3C);
    call(0x751D4, {kLaneInput});
    EXPECT_EQ(kit::bytes(kLaneInput, 0xB0u), std::vector<uint8_t>(0xB0u, 0));
    for (uint32_t k = 0; k < 10; ++k) EXPECT_EQ(w32(kLaneInput + LI_STATE + 4 * k), want[k]) << k;
}

TEST_F(LaneInputObject, ReleaseUnlinksEachObjectFromItsOwnLayerThenReturnsPopups) {
    const uint32_t press3 = new_object(1), key0 = new_object(16), effect2 = new_object(7);
    // Pointers are 4 bytes apart, so + 12 is press lane 3 and + 8 below is effect lane 2. The gaps
    // between them stay null and must be skipped.
    psp_write32(kLaneInput + LI_PRESS_OBJECTS + 12, press3);
    psp_write32(kLaneInput + LI_KEY_OBJECTS, key0);
    psp_write32(kLaneInput + LI_EFFECT_OBJECTS + 8, effect2);
    psp_write32(kLaneInput + LI_POPUPS + 4, 0x08A00000);
    psp_write8(kLaneInput + 5, 0x83);
    call(0x752F0, {kLaneInput});
    ASSERT_EQ(count(gfx_display::UNLINK_OBJECT), 3u);
    // Objects come off in the order press, key, effect, each from the bundle of the layer it was
    // created in.
    const std::pair<uint32_t, uint32_t> want[] = {{bundle(1), press3}, {bundle(16), key0}, {bundle(7), effect2}};
    for (size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(calls(gfx_display::UNLINK_OBJECT)[k].args[0], want[k].first);
        EXPECT_EQ(calls(gfx_display::UNLINK_OBJECT)[k].args[1], want[k].second);
    }
    ASSERT_EQ(count(play_scene::POOL_GIVE_GROUP), 1u);
    EXPECT_EQ(calls(play_scene::POOL_GIVE_GROUP)[0].args[0], kPool);
    EXPECT_EQ(calls(play_scene::POOL_GIVE_GROUP)[0].args[1], 0x08A00000u);
    EXPECT_EQ(kit::bytes(kLaneInput, 0xB0u), std::vector<uint8_t>(0xB0u, 0));
    // The first release left the pointers null, so a second one finds nothing to unlink or give
    // back and the counts stay put.
    call(0x752F0, {kLaneInput});
    EXPECT_EQ(count(gfx_display::UNLINK_OBJECT), 3u);
    EXPECT_EQ(count(play_scene::POOL_GIVE_GROUP), 1u);
}

namespace {
struct RaiseCase {
    bool flag;
    uint8_t before, before_extra;
    uint32_t level, mode, extra;
    uint8_t after, after_extra;
};
} // namespace

TEST_F(LaneInputObject, RaiseKeepsTheStrongestEventAndTheFlagRule) {
    // Without the flag, a level replaces the byte only if it beats the low 7 bits, and is stored
    // with 0x80 added: 4 over 0x03 gives 0x84, while 3 changes nothing. With the flag set the
    // level is ignored: mode 1 stores 4 and the extra, and the other modes tried store 0x81 with
    // extra 0, but only in an empty lane.
    const RaiseCase cases[] = {
        {false, 0x00, 9, 1, 0, 1, 0x81, 1},
        {false, 0x83, 9, 2, 0, 1, 0x83, 9},
        {false, 0x83, 9, 5, 0, 1, 0x85, 1},
        {false, 0x03, 9, 3, 0, 1, 0x03, 9},
        {false, 0x03, 9, 4, 0, 1, 0x84, 1},
        {false, 0x00, 9, 0, 0, 1, 0x00, 9},
        {false, 0x00, 9, 0x102, 1, 0x101, 0x82, 1},  // only the low 8 bits of level and extra
        {true, 0x85, 9, 2, 1, 1, 0x04, 1},
        {true, 0x85, 9, 2, 0x10001, 0, 0x04, 0},     // only the low 16 bits of the mode
        {true, 0x02, 9, 7, 0, 1, 0x02, 9},
        {true, 0x00, 9, 7, 0, 1, 0x81, 0},
        {true, 0x00, 9, 7, 2, 1, 0x81, 0},
    };
    for (const RaiseCase& c : cases) {
        set_flag(0, 4, c.flag);
        psp_write8(kLaneInput + 4, c.before);
        psp_write8(kLaneInput + LI_EXTRA + 4, c.before_extra);
        call(0x751F4, {kLaneInput, 4, c.level, c.mode, c.extra});
        EXPECT_EQ(b8(kLaneInput + 4), c.after) << std::hex << (int)c.before << " " << c.level;
        EXPECT_EQ(b8(kLaneInput + LI_EXTRA + 4), c.after_extra) << std::hex << (int)c.before << " " << c.level;
    }
    EXPECT_EQ(calls(play_draw::FLAGS_TEST).back().args[0], kSub6);
}

TEST_F(LaneInputObject, RaiseIgnoresALaneOffsetAboveEight) {
    call(0x751F4, {kLaneInput, 9, 3, 0, 1});
    // Offset 9 must leave both bytes alone and count one guard hit; offset 8 is the last lane and
    // still works.
    EXPECT_EQ(b8(kLaneInput + 9), 0u);
    EXPECT_EQ(b8(kLaneInput + LI_EXTRA + 9), 0u);
    EXPECT_EQ(play_lanes_guard_count(LN_GUARD_LANE), 1u);
    call(0x751F4, {kLaneInput, 8, 3, 0, 1});
    EXPECT_EQ(b8(kLaneInput + 8), 0x83u);
    EXPECT_EQ(b8(kLaneInput + LI_EXTRA + 8), 1u);
}

TEST_F(LaneInputObject, JudgementMarksCollectTheBestGradeAndLatchPerFrame) {
    // Side 0x100 counts as side 0, since only the low byte is used. The lower grades after 4 do
    // not replace it.
    for (uint32_t grade : {2u, 4u, 3u, 0u}) call(0x75864, {kLaneInput, 0x100, grade});
    call(0x75864, {kLaneInput, 1, 1});
    EXPECT_EQ(b8(kLaneInput + LI_COLLECTING), 4u);
    // The latch moves the collected grades over and zeroes the collecting bytes. With nothing new
    // collected, the second latch therefore reads as 0, and a grade lasts one frame.
    call(0x75D40, {kLaneInput});
    EXPECT_EQ(call(0x75938, {kLaneInput, 0}), 4u);
    EXPECT_EQ(call(0x75938, {kLaneInput, 0x101}), 1u);
    EXPECT_EQ(b8(kLaneInput + LI_COLLECTING), 0u);
    EXPECT_EQ(b8(kLaneInput + LI_COLLECTING + 1), 0u);
    call(0x75D40, {kLaneInput});
    EXPECT_EQ(call(0x75938, {kLaneInput, 0}), 0u);
}
