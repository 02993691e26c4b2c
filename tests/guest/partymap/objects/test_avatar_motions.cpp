// The party avatar's figure build, motion select and single-motion query.
#include "avatar_kit.h"
#include "guest/multiplayer/draw/exports.h"
#include "guest/ui/layers/exports.h"

using namespace pma;
using av::kAv;
using av::kMgr;

namespace {

struct AvatarMotions : av::AvatarTest {};

uint32_t update() { return rk::call(0x000A4FB0, {kAv}); }

TEST_F(AvatarMotions, WaitsForTheLoadWithoutTouchingTheRequest) {
    kit::plant32(kAv + AV_STATE, {0x81});
    av::g_loading = 1;
    EXPECT_EQ(update(), 0u);
    EXPECT_EQ(rk::callees(), (std::vector<uint32_t>{ui_layers::LOADING}));
    EXPECT_EQ(rk::calls_to(ui_layers::LOADING)[0].args[0], kMgr);
    EXPECT_EQ(psp_read32(kAv + AV_STATE), 0x81u);
}

TEST_F(AvatarMotions, NoRequestNoBuild) {
    kit::plant32(kAv + AV_STATE, {0xFFFFFFFEu});
    EXPECT_EQ(update(), 1u);
    EXPECT_EQ(rk::callees(), (std::vector<uint32_t>{ui_layers::LOADING}));
    EXPECT_EQ(psp_read32(kAv + AV_STATE), 0xFFFFFFFEu);
}

// The request is consumed first, the figure built from the part name, and
// exactly `count` elements bound from base + 0 on with their entries'
// animation number and flag.
TEST_F(AvatarMotions, BuildBindsOneElementPerCountedEntry) {
    struct Row { int32_t count; uint32_t base; uint32_t id, variant, layer; };
    const Row rows[] = {{38, 10, 1, 0, 0}, {0, 10, 0, 1, 2}, {5, 0xFFFE, 22, 3, 0xFF}, {-3, 10, 0, 0, 0}};
    for (const Row& row : rows) {
        av::plant_loaded();
        for (uint32_t i = 0; i < multiplayer_draw::character_actor::POSE_COUNT; ++i)
            kit::plant8(kAv + multiplayer_draw::character_actor::POSES + 2 * i, {(uint8_t)(100 + i), (uint8_t)(i & 1)});
        kit::plant32(kAv + AV_STATE, {0xF0000003u});
        kit::plant32(kAv + AV_CHARACTER, {row.id});
        kit::plant8(kAv + AV_VARIANT, {(uint8_t)row.variant, (uint8_t)row.layer});
        kit::plant16(kAv + AV_BASE_ELEMENT, {(uint16_t)row.base});
        av::g_count = row.count;
        rk::g_log.clear();
        const kit::Untouched u(kAv, AV_SIZE, {{0, AV_SIZE}});
        EXPECT_EQ(update(), 1u) << row.count;
        EXPECT_EQ(psp_read32(kAv + AV_STATE), 0xF0000002u);
        EXPECT_TRUE(u.only({{AV_STATE, 4}})) << row.count; // only the request bit of the record

        const rk::Call name = rk::calls_to(multiplayer_draw::CHARACTER_PART_NAME).at(0);
        EXPECT_EQ((std::array<uint32_t, 3>{name.args[0], name.args[1], name.args[2]}),
                  (std::array<uint32_t, 3>{kAv, row.id, row.variant}));
        const rk::Call build = rk::calls_to(ui_layers::CREATE_IN_LAYER).at(0);
        EXPECT_EQ((std::array<uint32_t, 5>{build.args[0], build.args[1], build.args[2], build.args[3], build.args[4]}),
                  (std::array<uint32_t, 5>{kMgr, psp_s16(row.layer), av::kPart + row.id + (row.variant ? 0x100 : 0), 0, 1}));

        const std::vector<rk::Call> binds = rk::calls_to(ui_layers::BIND_ELEMENT);
        const uint32_t n = row.count > 0 ? (uint32_t)row.count : 0;
        ASSERT_EQ(binds.size(), n);
        for (uint32_t i = 0; i < n; ++i) {
            EXPECT_EQ(binds[i].args[0], kMgr);
            EXPECT_EQ(binds[i].args[1], psp_s16(row.base + i)) << i;
            EXPECT_EQ(binds[i].args[2], 100 + i);
            EXPECT_EQ(binds[i].args[3], i & 1);
            EXPECT_EQ(binds[i].args[4], 0u);
        }
        // The count is asked before every bind and once more to stop.
        std::vector<uint32_t> want = {ui_layers::LOADING, multiplayer_draw::CHARACTER_PART_NAME,
                                      ui_layers::CREATE_IN_LAYER};
        for (uint32_t i = 0; i < n; ++i) {
            want.push_back(av::kCount);
            want.push_back(ui_layers::BIND_ELEMENT);
        }
        want.push_back(av::kCount);
        EXPECT_EQ(rk::callees(), want);
        // Later updates return at once.
        rk::g_log.clear();
        EXPECT_EQ(update(), 1u);
        EXPECT_EQ(rk::callees(), (std::vector<uint32_t>{ui_layers::LOADING}));
    }
    EXPECT_EQ(pma::guard_count(GUARD_MOTION_COUNT), 0u);
}

// The vtable entry is read through the vtable pointer, with its this-adjust.
TEST_F(AvatarMotions, MotionCountThroughTheVtable) {
    const uint32_t vt = 0x000F7400, other = 0x000F8100;
    kit::plant32(vt + multiplayer_draw::character_actor::VT_MOTION_COUNT, {0xFFF8u, other}); // this-adjust -8
    kit::plant32(kAv + multiplayer_draw::character_actor::CLASS, {vt});
    std::vector<uint32_t> seen;
    rk::answer(other, [&seen](const rk::Call& c) {
        seen.push_back(c.args[0]);
        return 2u;
    });
    kit::plant32(kAv + AV_STATE, {1});
    update();
    EXPECT_EQ(seen, (std::vector<uint32_t>{kAv - 8, kAv - 8, kAv - 8}));
    EXPECT_EQ(rk::calls_to(ui_layers::BIND_ELEMENT).size(), 2u);
    EXPECT_TRUE(rk::calls_to(av::kCount).empty());
}

// A character without a part name gets no figure and no element; the
// request is consumed all the same.
TEST_F(AvatarMotions, CharacterWithoutANameBuildsNothing) {
    kit::plant32(kAv + AV_STATE, {3});
    kit::plant32(kAv + AV_CHARACTER, {23});
    EXPECT_EQ(update(), 1u);
    EXPECT_EQ(rk::callees(), (std::vector<uint32_t>{ui_layers::LOADING, multiplayer_draw::CHARACTER_PART_NAME}));
    EXPECT_EQ(psp_read32(kAv + AV_STATE), 2u);
    EXPECT_EQ(pma::guard_count(GUARD_NO_NAME), 1u);
    // The nearest edge builds.
    kit::plant32(kAv + AV_STATE, {1});
    kit::plant32(kAv + AV_CHARACTER, {22});
    rk::g_log.clear();
    update();
    EXPECT_EQ(rk::calls_to(ui_layers::CREATE_IN_LAYER).size(), 1u);
    EXPECT_EQ(pma::guard_count(GUARD_NO_NAME), 1u);
}

// A count past the table binds the 38 entries there are and stops.
TEST_F(AvatarMotions, CountPastTheTableStopsAtItsEnd) {
    for (int32_t count : {38, 39, 0x7FFFFFFF}) {
        kit::plant32(kAv + AV_STATE, {1});
        av::g_count = count;
        rk::g_log.clear();
        EXPECT_EQ(update(), 1u);
        EXPECT_EQ(rk::calls_to(ui_layers::BIND_ELEMENT).size(), 38u) << count;
        EXPECT_EQ(rk::calls_to(ui_layers::BIND_ELEMENT).back().args[1], 10u + 37);
    }
    EXPECT_EQ(pma::guard_count(GUARD_MOTION_COUNT), 2u);
}

TEST_F(AvatarMotions, MotionSelectTakesTheFirstMatch) {
    for (uint32_t i = 0; i < multiplayer_draw::character_actor::POSE_COUNT; ++i)
        kit::plant8(kAv + multiplayer_draw::character_actor::POSES + 2 * i, {(uint8_t)(200 + i), 7});
    kit::plant8(kAv + multiplayer_draw::character_actor::POSES + 2 * 3, {77});
    kit::plant8(kAv + multiplayer_draw::character_actor::POSES + 2 * 9, {77});
    kit::plant8(kAv + multiplayer_draw::character_actor::POSES + 2 * 37, {0xFF});
    kit::plant8(kAv + multiplayer_draw::character_actor::POSES + 2 * 0, {0});
    kit::plant8(kAv + multiplayer_draw::character_actor::POSES + 2 * 38, {5}); // past the table: never read
    struct Row { uint32_t code; int32_t want; };
    const Row rows[] = {
        {77, 3}, {0x1004D, 3}, {200 + 5, 5}, {0xFF, 37}, {0, 0}, {0x1FF, 38}, {0xFFFFFFFFu, 38},
        {0xFFFF, 38}, {5, 38}, {7, 38},
    };
    for (const Row& row : rows) {
        kit::plant32(kAv + AV_MOTION, {0x55});
        const kit::Untouched u(kAv, AV_SIZE, {{0, AV_SIZE}});
        rk::call(0x000A51C0, {kAv, row.code});
        EXPECT_EQ(av::s32(AV_MOTION), row.want) << std::hex << row.code;
        EXPECT_TRUE(u.only({{AV_MOTION, 4}})) << std::hex << row.code;
    }
    // The loop head goes on from the entry in a2 with the code in a1.
    rk::call(0x000A51D0, {kAv, 77, 4});
    EXPECT_EQ(av::s32(AV_MOTION), 9);
    rk::call(0x000A51D0, {kAv, 77, 38});
    EXPECT_EQ(av::s32(AV_MOTION), 38);
}

// With the actor's own table: the codes of the directional sets and the
// single motions.
TEST_F(AvatarMotions, MotionSelectOnTheActorsTable) {
    struct Row { uint32_t code; int32_t want; };
    for (const Row& row : {Row{16, 0}, Row{12, 6}, Row{24, 16}, Row{25, 24}, Row{32, 31}, Row{41, 32}, Row{46, 37},
                           Row{33, 38}}) {
        rk::call(0x000A51C0, {kAv, row.code});
        EXPECT_EQ(av::s32(AV_MOTION), row.want) << row.code;
    }
}

TEST_F(AvatarMotions, SingleMotionQuery) {
    for (auto [shown, want] : {std::pair{0u, 0u}, {16u, 0u}, {1u, 1u}, {15u, 1u}, {17u, 1u}, {38u, 1u}, {0x10u << 8, 1u}}) {
        kit::plant32(kAv + AV_SHOWN, {shown});
        EXPECT_EQ(rk::call(0x000A50F0, {kAv}), want) << shown;
    }
}

TEST_F(AvatarMotions, PiecesResume) {
    // After the load step with nothing loading and a request.
    kit::plant32(kAv + AV_STATE, {1});
    av::g_count = 1;
    psp_cpu.gpr[PSP_V0] = 0;
    EXPECT_EQ(av::resume(0x000A4FB4, 8, {kAv, 0x77}), 1u);
    EXPECT_EQ(rk::callees(),
              (std::vector<uint32_t>{multiplayer_draw::CHARACTER_PART_NAME, ui_layers::CREATE_IN_LAYER, av::kCount, ui_layers::BIND_ELEMENT, av::kCount}));
    // The loop head with s1 the next entry.
    rk::g_log.clear();
    av::g_count = 5;
    EXPECT_EQ(av::resume(0x000A5088, 8, {kAv, 3}), 1u);
    ASSERT_EQ(rk::calls_to(ui_layers::BIND_ELEMENT).size(), 2u);
    EXPECT_EQ(rk::calls_to(ui_layers::BIND_ELEMENT)[0].args[1], 13u);
    // After a count that ends the loop, and the common exit with v0 kept.
    rk::g_log.clear();
    psp_cpu.gpr[PSP_V0] = 4;
    EXPECT_EQ(av::resume(0x000A4FC0, 8, {kAv, 4}), 1u);
    EXPECT_TRUE(rk::g_log.empty());
    psp_cpu.gpr[PSP_V0] = 0;
    EXPECT_EQ(av::resume(0x000A5048, 8, {kAv, 0}), 0u);
}

} // namespace
