// The scrolling marker spawn: its switches, the element and display object
// it fills, the worked positions and the markers without display object or
// judgement line object.
#include "timed_kit.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/gfx/display/exports.h"
#include "guest/play/draw/exports.h"
#include "guest/play/scene/exports.h"

namespace {

using tk::kConfig;
using tk::kContext;
using tk::kOwner;
using tk::kState;

// Spawns a scrolling marker and checks the element taken from the pool, the display object
// attached to it and the position worked out from the times. SetUp plants what a normal spawn
// needs: the mode switch, a judgement line at Y 200, the speed table, a pool that hands out e and
// a layer move that hands out d. Each test then changes one or more of these and calls spawn()
// with the current time and the due time. The pool fake clears e at each take, while d keeps its
// contents from one spawn to the next within a test.
class TimedMarker : public tk::TimedTest {
protected:
    uint32_t e = tk::element(0), d = tk::object(0), line = tk::object(1);
    void SetUp() override {
        tk::TimedTest::SetUp();
        psp_write32(kState + play_context::play_state_record::SECTION_MODE, 1);
        psp_write32(kContext + play_context::play_context::STATE_LINE_ON, 1);
        psp_write16(kContext + play_context::play_context::STATE_SCALED_FIELD, 201);
        // Row 1 alone has a different speed, so the speed found in the element tells whether row 1
        // was read.
        for (uint32_t row = 0; row < 12; ++row) psp_write_f32(TM_SPEEDS + 16 * row, row == 1 ? 2.0f : 1.0f);
        tk::g_effect[play_scene::POOL_TAKE_ELEMENT] = [this](const rk::Call&) {
            kit::fill(e, play_scene::play_element::SIZE, 0);
            psp_write8(e, 1);
            psp_cpu.gpr[PSP_V0] = e;
        };
        kit::fill(d, gfx_display::display_object::SIZE, 0);
        psp_write8(d + gfx_display::display_object::LT_LAYER, 0x27);
        psp_write32(gfx_bundles::globals::LAYER_TABLE + 4 * 0x27, tk::kBundles);
        psp_write32(d + gfx_display::display_object::END, 0x66);
        // The pivot is a 32nd of the size, rounded towards zero. Width -33 must give -1, where an
        // arithmetic shift would give -2, and height 4096 gives 128.
        psp_write32(d + gfx_display::display_object::RECT1_W, (uint32_t)-33);
        psp_write32(d + gfx_display::display_object::RECT1_H, 4096);
        // High bits are planted so that the exact flag values checked later also prove that the
        // old flags do not survive a spawn.
        psp_write16(d + gfx_display::display_object::FLAGS, 0xFF00);
        tk::g_v0[gfx_bundles::LAYER_TABLE_MOVE] = d;
        tk::g_v0[play_draw::BACK_SPAN] = 2000;
        kit::fill(line, gfx_display::display_object::SIZE, 0);
        psp_write16(line + gfx_display::display_object::PLACE, 240);
        psp_write32(kState + play_context::play_state_record::LINE_OBJECT, line);
    }
    void spawn(uint32_t now, uint32_t E) { rk::call(TM_MARKER_SPAWN, {kOwner, now, E}); }
};

// Section mode 0 and a ready value of 1 both stop the spawn before it takes an element from the
// pool. A ready value of 2 lets it through.
TEST_F(TimedMarker, SwitchesThatMakeNoMarker) {
    psp_write32(kState + play_context::play_state_record::SECTION_MODE, 0);
    spawn(1000, 5000);
    EXPECT_TRUE(rk::g_log.empty());
    psp_write32(kState + play_context::play_state_record::SECTION_MODE, 1);
    psp_write32(data_progress::globals::PLAY_READY, 1);
    spawn(1000, 5000);
    EXPECT_TRUE(rk::g_log.empty());
    psp_write32(data_progress::globals::PLAY_READY, 2);
    spawn(1000, 5000);
    EXPECT_EQ(rk::calls_to(play_scene::POOL_TAKE_ELEMENT).size(), 1u);
    // The pool fake now no longer hands out e. The spawn must end right after the take, before it
    // asks for a display object.
    tk::g_effect.erase(play_scene::POOL_TAKE_ELEMENT);
    rk::g_log.clear();
    spawn(1000, 5000);
    EXPECT_EQ(tk::order(), std::vector<uint32_t>{play_scene::POOL_TAKE_ELEMENT});
}

// The marker travels 400 units during the back span of 2000 ms and reaches the line at Y 200, so
// it starts at 200 - 400 = -200. It appears at 10000 - 2000 = 8000, and the lead moves the clock
// 33 ms ahead. At 7967 the distance is therefore 0, and at 9967 it is the full 400.
TEST_F(TimedMarker, TheWorkedPositions) {
    spawn(10000 - 33 - 2000, 10000);
    EXPECT_EQ(tk::order(),
              (std::vector<uint32_t>{play_scene::POOL_TAKE_ELEMENT, gfx_bundles::LAYER_TABLE_MOVE, gfx_display::SET_RECT_MODE, play_draw::BACK_SPAN}));
    EXPECT_EQ(rk::g_log[0].args[0], tk::kPool);
    // The last argument is copied from the log itself, so the comparison leaves it unchecked.
    const std::array<uint32_t, 8> place = {
        gfx_bundles::globals::LAYER_TABLE, 0, 0x27, 2, 0x4E, 0, 0, rk::g_log[1].args[7]};
    EXPECT_EQ(rk::g_log[1].args, place);
    EXPECT_EQ(rk::g_log[2].args[0], tk::kBundles);
    EXPECT_EQ(rk::g_log[2].args[1], d);
    EXPECT_EQ(rk::g_log[2].args[2], 1u);
    EXPECT_EQ(rk::g_log[3].args[0], tk::kTimeline);
    EXPECT_EQ(rk::g_log[3].args[1], 10000u);
    EXPECT_EQ(psp_read32(e + play_scene::play_element::OBJECT), d);
    EXPECT_EQ(psp_read32(e + play_scene::play_element::UPDATE), play_scene::SCROLL_UPDATE_ROUTINE);
    EXPECT_EQ(psp_read32(e + TO_DUE), 10000u);
    EXPECT_EQ(psp_read32(e + TO_APPEAR), 8000u);
    EXPECT_EQ(psp_read_f32(e + TO_SPEED), 1.0f);
    // This zero and the flags below come from the pool fake's clearing of e, not from the spawn,
    // which leaves both fields as it finds them.
    EXPECT_EQ(psp_read_f32(e + TO_MULT), 0.0f);
    EXPECT_EQ(psp_read32(e + TO_FLAGS), 0u);
    EXPECT_EQ((int16_t)psp_read16(e + TO_START), -200);
    EXPECT_EQ(psp_read_f32(e + TO_DISTANCE), 0.0f);
    EXPECT_EQ((int16_t)psp_read16(d + gfx_display::display_object::PLACE_Y), -200);
    EXPECT_EQ(psp_read16(d + gfx_display::display_object::PLACE), 240u);
    // The spawn at Y -200 carries the bits 0x420, which are gone when the marker is spawned at Y
    // 200 further down.
    EXPECT_EQ(psp_read16(d + gfx_display::display_object::FLAGS), 0x425u);
    EXPECT_EQ(psp_read32(d + gfx_display::display_object::POS), 0x66u);
    EXPECT_EQ((int16_t)psp_read16(d + gfx_display::display_object::PIVOT), -1);
    EXPECT_EQ((int16_t)psp_read16(d + gfx_display::display_object::PIVOT_Y), 128);

    spawn(10000 - 33, 10000);
    EXPECT_EQ(psp_read_f32(e + TO_DISTANCE), 400.0f);
    EXPECT_EQ((int16_t)psp_read16(d + gfx_display::display_object::PLACE_Y), 200);
    EXPECT_EQ(psp_read16(d + gfx_display::display_object::FLAGS), 0x5u);
    spawn(10000, 10000); // late: below the line
    EXPECT_GT((int16_t)psp_read16(d + gfx_display::display_object::PLACE_Y), 200);
    // The lead counts frames of a sixtieth of a second, so 3 frames are 50 ms and the full
    // distance is now reached 50 ms before the due time.
    psp_write32(kOwner + OW_LEAD, 3); // 50 ms
    spawn(10000 - 50, 10000);
    EXPECT_EQ(psp_read_f32(e + TO_DISTANCE), 400.0f);
}

TEST_F(TimedMarker, WritesOnlyItsFieldsOfTheElementAndTheObject) {
    // The pool's take marks the element in use; its other bytes keep the guard's pattern.
    tk::g_effect[play_scene::POOL_TAKE_ELEMENT] = [this](const rk::Call&) {
        psp_write8(e, 1);
        psp_cpu.gpr[PSP_V0] = e;
    };
    using namespace gfx_display::display_object;
    // The guard fills the element with its pattern, which the usual pool fake would wipe. That is
    // why the fake was replaced first.
    const kit::Untouched element(e, play_scene::play_element::SIZE);
    // The end frame, the size and the layer keep their planted values because the spawn reads them
    // from the object.
    const kit::Untouched object(d, SIZE, {{END, 4}, {RECT1_W, 8}, {LT_LAYER, 1}});
    spawn(10000 - 33 - 2000, 10000);
    element.expect_only({{play_scene::play_element::IN_USE, 1}, {play_scene::play_element::OBJECT, 8}, {TO_DUE, 8},
                         {TO_DISTANCE, 4}, {TO_SPEED, 4}, {TO_START, 2}});
    object.expect_only({{FLAGS, 2}, {POS, 4}, {PIVOT, 4}, {PLACE, 4}});
    EXPECT_EQ(psp_read16(d + FLAGS), 0x425u);
}

// The setting is taken modulo the 12 rows: 12 falls on row 0 with speed 1, and 13 falls on row 1
// with speed 2, the same as setting 1.
TEST_F(TimedMarker, SpeedRowsWrapAtTwelve) {
    for (auto [setting, speed] : {std::pair{12, 1.0f}, std::pair{13, 2.0f}, std::pair{1, 2.0f}}) {
        psp_write16(kConfig + play_context::play_config_record::BAND_SPEED, (uint16_t)setting);
        spawn(5000, 10000);
        EXPECT_EQ(psp_read_f32(e + TO_SPEED), speed) << setting;
    }
}

TEST_F(TimedMarker, WithoutDisplayObjectOrLineObject) {
    tk::g_v0[gfx_bundles::LAYER_TABLE_MOVE] = 0;
    // With a null object, a stray field write would land at the bottom of guest memory. The
    // pattern there reveals it.
    kit::fill(0, 0x200, 0xC3);
    const uint32_t before = play_timed_guard_count(TM_GUARD_NO_MARKER);
    spawn(10000 - 33, 10000);
    EXPECT_EQ(kit::bytes(0, 0x200), std::vector<uint8_t>(0x200, 0xC3));
    // The element is still completed without a display object: it gets its update routine, its
    // times and its distance, so only the picture is absent.
    EXPECT_EQ(psp_read32(e + play_scene::play_element::OBJECT), 0u);
    EXPECT_EQ(psp_read32(e + play_scene::play_element::UPDATE), play_scene::SCROLL_UPDATE_ROUTINE);
    EXPECT_EQ(psp_read32(e + TO_DUE), 10000u);
    EXPECT_EQ(psp_read_f32(e + TO_DISTANCE), 400.0f);
    EXPECT_TRUE(rk::calls_to(gfx_display::SET_RECT_MODE).empty());
    EXPECT_EQ(play_timed_guard_count(TM_GUARD_NO_MARKER), before + 1);

    tk::g_v0[gfx_bundles::LAYER_TABLE_MOVE] = d;
    // The X normally comes from the line object. With that gone, the planted 77 must survive,
    // while Y is still written.
    psp_write16(d + gfx_display::display_object::PLACE, 77);
    psp_write32(kState + play_context::play_state_record::LINE_OBJECT, 0);
    psp_write32(kContext + play_context::play_context::STATE_LINE_ON, 0);
    const uint32_t no_line = play_timed_guard_count(TM_GUARD_NO_LINE);
    spawn(10000 - 33, 10000);
    EXPECT_EQ(psp_read16(d + gfx_display::display_object::PLACE), 77u);
    EXPECT_EQ((int16_t)psp_read16(d + gfx_display::display_object::PLACE_Y), 0); // Y = 0: start -400, distance 400
    EXPECT_EQ(play_timed_guard_count(TM_GUARD_NO_LINE), no_line + 1);
}

} // namespace
