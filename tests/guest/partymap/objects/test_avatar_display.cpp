// The party avatar's display update, moving query and layout.
#include "avatar_kit.h"
#include "guest/ui/layers/exports.h"

using namespace pma;
using av::kAv;
using av::kMgr;

namespace {

struct AvatarDisplay : av::AvatarTest {};

void update() { rk::call(0x000A4AFC, {kAv}); }

// From the load's state (shown 16, facing code 4): the facing table and the
// two directional sets.
TEST_F(AvatarDisplay, FacingPicksTheElementOfTheDirectionalSet) {
    struct Row { float fx, fy; int32_t motion; int32_t element; uint32_t code; };
    const Row rows[] = {
        {0.0f, 1.0f, 0, 14, 4},   {1.0f, 0.0f, 0, 12, 2},  {-1.0f, 0.0f, 0, 16, 6},
        {0.0f, -1.0f, 0, 10, 0},  {0.5f, -0.5f, 0, 10, 0}, {-0.5f, -0.5f, 0, 10, 0},
        {0.0f, 0.0f, 0, 14, 4},   {1.0f, 0.0f, 16, 28, 2}, {-1.0f, 1.0f, 16, 32, 6},
        {0.0f, -2.0f, 16, 26, 0}, {0.0f, 0.0f, 16, -1, 4}, // nothing changed: no restart
    };
    for (const Row& row : rows) {
        av::plant_loaded();
        rk::g_log.clear();
        av::set_facing(row.fx, row.fy);
        kit::plant32(kAv + AV_MOTION, {(uint32_t)row.motion});
        const kit::Untouched u(kAv, AV_SIZE, {{0, AV_SIZE}});
        update();
        EXPECT_TRUE(u.only({{AV_FACING_CODE, 1}, {AV_SHOWN, 4}})) << row.fx << "," << row.fy << " " << row.motion;
        const std::vector<int32_t> want = row.element < 0 ? std::vector<int32_t>{} : std::vector<int32_t>{row.element};
        EXPECT_EQ(av::restarts(), want) << row.fx << "," << row.fy << " " << row.motion;
        EXPECT_EQ(psp_read8(kAv + AV_FACING_CODE), row.code);
        EXPECT_EQ(av::s32(AV_SHOWN), row.motion);
        EXPECT_TRUE(rk::calls_to(ui_layers::ELEMENT_AT_END).empty()); // a directional set is never waited for
        // A directional set keeps the facing.
        EXPECT_EQ(av::f32(AV_FACING_X), row.fx);
        if (!want.empty()) {
            const rk::Call c = rk::calls_to(ui_layers::RESTART_ELEMENT)[0];
            EXPECT_EQ(c.args[0], kMgr);
            EXPECT_EQ(c.args[2], 0u);
        }
    }
}

TEST_F(AvatarDisplay, FirstUpdateAfterTheLoadThenNothing) {
    update();
    EXPECT_EQ(av::restarts(), (std::vector<int32_t>{14}));
    EXPECT_EQ(av::s32(AV_SHOWN), 0);
    rk::g_log.clear();
    update();
    EXPECT_TRUE(rk::g_log.empty());
}

// A single motion plays to its end, turns the facing down, is restarted
// once more with code 4 when it ends, then stays.
TEST_F(AvatarDisplay, SingleMotionRunsToItsEnd) {
    kit::plant32(kAv + AV_SHOWN, {0, 31});
    kit::plant8(kAv + AV_FACING_CODE, {2});
    av::set_facing(1.0f, 0.0f);
    update();
    EXPECT_EQ(av::restarts(), (std::vector<int32_t>{41}));
    EXPECT_EQ(psp_read8(kAv + AV_FACING_CODE), 2u);
    EXPECT_EQ(av::f32(AV_FACING_X), 0.0f);
    EXPECT_EQ(av::f32(AV_FACING_Y), 1.0f);

    // While it runs nothing changes, whatever is asked.
    rk::g_log.clear();
    av::g_ended = 0;
    av::set_facing(-1.0f, 0.0f);
    kit::plant32(kAv + AV_MOTION, {0});
    update();
    EXPECT_EQ(rk::callees(), (std::vector<uint32_t>{ui_layers::ELEMENT_AT_END}));
    EXPECT_EQ(rk::calls_to(ui_layers::ELEMENT_AT_END)[0].args[0], kMgr);
    EXPECT_EQ(rk::calls_to(ui_layers::ELEMENT_AT_END)[0].args[1], 41u);
    EXPECT_EQ(av::s32(AV_SHOWN), 31);

    // Ended, still asked for: restarted once with the facing now down.
    kit::plant32(kAv + AV_MOTION, {31});
    av::set_facing(0.0f, 1.0f);
    av::g_ended = 1;
    rk::g_log.clear();
    update();
    EXPECT_EQ(av::restarts(), (std::vector<int32_t>{41}));
    EXPECT_EQ(psp_read8(kAv + AV_FACING_CODE), 4u);
    rk::g_log.clear();
    update();
    EXPECT_TRUE(av::restarts().empty());

    // Ended, a directional set asked for: back to it.
    kit::plant32(kAv + AV_MOTION, {16});
    av::set_facing(-1.0f, 0.0f);
    rk::g_log.clear();
    update();
    EXPECT_EQ(av::restarts(), (std::vector<int32_t>{32}));
    EXPECT_EQ(av::f32(AV_FACING_X), -1.0f);
}

// Only the low 8 bits of the base element id take part; the sum is a
// signed 16-bit id.
TEST_F(AvatarDisplay, ElementIdUsesTheBasesLowByte) {
    kit::plant16(kAv + AV_BASE_ELEMENT, {0x1F0});
    kit::plant32(kAv + AV_MOTION, {20});
    update();
    EXPECT_EQ(av::restarts(), (std::vector<int32_t>{0xF0 + 20}));
}

// A motion with no bound element keeps the current one: nothing restarted,
// shown motion, facing code and facing as they were.
TEST_F(AvatarDisplay, MotionWithoutABoundElementKeepsTheCurrentMotion) {
    struct Row { int32_t count; uint32_t motion; float fx; bool restarts; };
    const Row rows[] = {
        {38, 38, 0.0f, false},        {38, 37, 0.0f, true},  {20, 20, 0.0f, false}, {20, 19, 0.0f, true},
        {7, 0, -1.0f, true},          {6, 0, -1.0f, false},  {23, 16, -1.0f, true}, {22, 16, -1.0f, false},
        {40, 38, 0.0f, false},        {38, 0xFFFFFFFFu, 0.0f, false},
    };
    uint32_t refused = 0;
    for (const Row& row : rows) {
        av::plant_loaded();
        kit::plant32(kAv + AV_SHOWN, {0});
        kit::plant8(kAv + AV_FACING_CODE, {2});
        av::set_facing(row.fx, 0.0f);
        kit::plant32(kAv + AV_MOTION, {row.motion});
        av::g_count = row.count;
        rk::g_log.clear();
        update();
        EXPECT_EQ(av::restarts().size(), row.restarts ? 1u : 0u) << row.count << " " << row.motion;
        if (!row.restarts) {
            ++refused;
            EXPECT_EQ(av::s32(AV_SHOWN), 0);
            EXPECT_EQ(psp_read8(kAv + AV_FACING_CODE), 2u);
            EXPECT_EQ(av::f32(AV_FACING_X), row.fx);
        }
        EXPECT_EQ(pma::guard_count(GUARD_UNBOUND_MOTION), refused);
    }
}

TEST_F(AvatarDisplay, MovingQueryComparesBothAxes) {
    struct Row { float tx, ty, gx, gy; uint32_t want; };
    const float nan = std::nanf("");
    const Row rows[] = {{3, 5, 3, 5, 0}, {3, 5, 3, 6, 1}, {3, 5, 4, 5, 1}, {0.0f, 0, -0.0f, 0, 0}, {nan, 0, nan, 0, 1}};
    for (const Row& row : rows) {
        av::set_tile(row.tx, row.ty);
        av::set_target(row.gx, row.gy);
        EXPECT_EQ(rk::call(0x000A4C24, {kAv}), row.want) << row.tx << " " << row.gy;
    }
    EXPECT_EQ(rk::call(0x000A4C5C, {kAv}), 1u);
    EXPECT_EQ(rk::call(0x000A4C64, {kAv}), 0u);
}

struct Placed { int32_t x, y; uint32_t order; };
Placed layout(uint32_t flag) {
    rk::g_log.clear();
    rk::call(0x000A4C6C, {kAv, flag});
    const std::vector<uint32_t> want = {ui_layers::SET_CURRENT_OFFSET, ui_layers::SET_CURRENT_PRIORITY};
    EXPECT_EQ(rk::callees(), want);
    const rk::Call p = rk::calls_to(ui_layers::SET_CURRENT_OFFSET).at(0),
    d = rk::calls_to(ui_layers::SET_CURRENT_PRIORITY).at(0);
    EXPECT_EQ(p.args[0], kMgr);
    EXPECT_EQ(d.args[0], kMgr);
    return {(int32_t)p.args[1], (int32_t)p.args[2], d.args[1]};
}

TEST_F(AvatarDisplay, LayoutPlacesTheFigureByTileOffsetAndSway) {
    struct Row { float tx, ty, ox, oy; int16_t sway; Placed want; };
    const Row rows[] = {
        {3, 5, 0, 0, 0, {16, -64, 99}},
        {0.5f, 7.9f, 0, 0, 0, {-104, 28, 91}},
        {0, 30, 0, 0, 0, {-128, 736, 0xFFFF}},
        {3, 5, 24, -16, 0, {40, -80, 99}},      // the offset moves the figure, not its order
        {3, 5, 0, 0, -8, {8, -64, 99}},
        {0, 0, -0.5f, -0.5f, 0, {-128, -224, 119}}, // toward zero
        {-1, -0.5f, 0, 0, 0, {-176, -240, 119}},
        {0, 1200, 0, 0, 0, {-128, (int16_t)(38400 - 224), (119 - 4800) & 0xFFFF}},
    };
    for (const Row& row : rows) {
        av::set_tile(row.tx, row.ty);
        kit::plant_f32(kAv + AV_OFFSET_X, {row.ox, row.oy});
        kit::plant16(kAv + AV_SWAY, {(uint16_t)row.sway});
        const Placed got = layout(0);
        EXPECT_EQ(got.x, row.want.x) << row.tx << "," << row.ty;
        EXPECT_EQ(got.y, row.want.y) << row.tx << "," << row.ty;
        EXPECT_EQ(got.order, row.want.order) << row.ty;
    }
}

// The sway eases 4 a call toward its side and is clamped; the position of
// each call uses the sway stored before it.
TEST_F(AvatarDisplay, SwayEasesAndClamps) {
    struct Row { uint32_t flag; float fx; int16_t from; std::vector<int32_t> stored; };
    const Row rows[] = {
        {1, 1.0f, 0, {-4, -8, -12, -16, -16}},
        {1, -1.0f, 0, {4, 8, 12, 16, 16}},
        {1, 0.0f, 0, {4, 8, 12, 16, 16}},
        {1, 0.0f, 14, {16, 16}},
        {1, 1.0f, -14, {-16}},
        {1, 1.0f, 16, {12, 8}},
        {0, 0.0f, -16, {-12, -8, -4, 0, 0}},
        {0, 1.0f, 16, {12, 8, 4, 0, 0}},
        {0, 0.0f, 2, {0}},
        {0, 0.0f, -2, {0}},
    };
    av::set_tile(3, 5);
    for (const Row& row : rows) {
        av::set_facing(row.fx, 0.0f);
        kit::plant16(kAv + AV_SWAY, {(uint16_t)row.from});
        int32_t before = row.from;
        for (int32_t want : row.stored) {
            const Placed got = layout(row.flag);
            EXPECT_EQ(got.x, 16 + before) << row.flag << " " << row.fx << " " << row.from;
            EXPECT_EQ(av::sway(), want) << row.flag << " " << row.fx << " " << row.from;
            before = want;
        }
    }
}

TEST_F(AvatarDisplay, ReturnPointsResume) {
    // After the end test: a finished single motion goes on to the choice.
    kit::plant32(kAv + AV_SHOWN, {31, 31});
    kit::plant8(kAv + AV_FACING_CODE, {2});
    psp_cpu.gpr[PSP_V0] = 1;
    av::resume(0x000A4B00, 4, {kAv});
    EXPECT_EQ(av::restarts(), (std::vector<int32_t>{41}));

    // After the count: refused past it, restarted below it.
    rk::g_log.clear();
    kit::plant32(kAv + AV_MOTION, {0});
    psp_cpu.gpr[PSP_V0] = 5;
    av::resume(0x000A4B04, 4, {kAv});
    EXPECT_EQ(av::restarts(), (std::vector<int32_t>{14}));
    EXPECT_EQ(psp_read8(kAv + AV_FACING_CODE), 4u);

    // After the restart: the facing turned down for a single motion.
    kit::plant32(kAv + AV_MOTION, {26});
    av::set_facing(1.0f, 0.0f);
    av::resume(0x000A4B08, 4, {kAv});
    EXPECT_EQ(av::f32(AV_FACING_X), 0.0f);

    // The layout after the position: the draw order alone.
    rk::g_log.clear();
    av::set_tile(0, 2);
    av::resume(0x000A4C70, 4, {kAv});
    EXPECT_EQ(rk::callees(), (std::vector<uint32_t>{ui_layers::SET_CURRENT_PRIORITY}));
    EXPECT_EQ(rk::calls_to(ui_layers::SET_CURRENT_PRIORITY)[0].args[1], 111u);
}

} // namespace
