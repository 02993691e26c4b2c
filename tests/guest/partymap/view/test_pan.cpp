// The map pan with its tile steps, and the gate reveal.
#include "pass_kit.h"
#include "guest/partymap/objects/exports.h"

#include <tuple>

using namespace pk;

namespace {

constexpr uint32_t kDelta = 0x08D00000;

// A 40 x 40 map, so the window origin follows the target unclamped.
struct ViewPassPan : PassTest {
    void SetUp() override {
        PassTest::SetUp();
        kit::plant16(kGrid + GRID_WIDTH, {40, 40});
        kit::plant_f32(kMo + ORG_X, {20.0f, 20.0f});
    }
    static void pan(float dx, float dy) {
        kit::plant_f32(kDelta, {dx, dy});
        rk::call(0xA1A00, {kMo, kDelta});
    }
    static std::vector<uint32_t> slides() {
        std::vector<uint32_t> out;
        for (uint32_t a : rk::callees())
            if (a == SLIDE_LEFT || a == SLIDE_RIGHT || a == SLIDE_UP || a == SLIDE_DOWN) out.push_back(a);
        return out;
    }
};

TEST_F(ViewPassPan, OffsetsStepTheTargetByWholeTiles) {
    struct Row {
        float sx, sy;   // offset before
        float dx, dy;   // delta in tiles
        float ex, ey;   // offset after
        float tx, ty;   // target after
        std::vector<uint32_t> slides;
    };
    const Row rows[] = {
        {0, 0, 1.0f, 0, 0, 0, 21, 20, {SLIDE_RIGHT}},
        {0, 0, -0.5f, 0, -24, 0, 20, 20, {}},
        {-24, 0, -0.5f, 0, 0, 0, 19, 20, {SLIDE_LEFT}},
        {0, 0, 0, 0, 0, 0, 20, 20, {}},
        {-48, 0, 0, 0, 0, 0, 19, 20, {SLIDE_LEFT}}, // already at a threshold
        {0, 0, 2.5f, 0, 72, 0, 21, 20, {SLIDE_RIGHT}},
        {72, 0, 2.5f, 0, 144, 0, 21, 20, {SLIDE_RIGHT}},
        {0, 31.99f, 0, 0, 0, 31.99f, 20, 20, {}},
        {0, 32, 0, 0, 0, 0, 20, 21, {SLIDE_DOWN}},
        {0, -31.99f, 0, 0, 0, -31.99f, 20, 20, {}},
        {0, -32, 0, 0, 0, 0, 20, 19, {SLIDE_UP}},
        {47.99f, 0, 0, 0, 47.99f, 0, 20, 20, {}},
        {-47.99f, 0, 0, 0, -47.99f, 0, 20, 20, {}},
        {0, 0, -1.0f, -1.0f, 0, 0, 19, 19, {SLIDE_LEFT, SLIDE_UP}}, // horizontal first
        {0, 0, 1.0f, 1.0f, 0, 0, 21, 21, {SLIDE_RIGHT, SLIDE_DOWN}},
        {0, 0, 1.0f, -1.0f, 0, 0, 21, 19, {SLIDE_RIGHT, SLIDE_UP}},
    };
    for (const Row& r : rows) {
        rk::g_log.clear();
        kit::plant_f32(kMo + SCROLL_X, {r.sx, r.sy, 20.0f, 20.0f});
        const kit::Untouched u(kMo, MO_SIZE, {{0, MO_SIZE}});
        pan(r.dx, r.dy);
        // The pixel offset, the target and the window origin, no other word.
        EXPECT_TRUE(u.only({{SCROLL_X, 24}})) << r.sx << " " << r.dx;
        EXPECT_EQ(fl(SCROLL_X), r.ex) << r.sx << " " << r.dx;
        EXPECT_EQ(fl(SCROLL_Y), r.ey) << r.sy << " " << r.dy;
        EXPECT_EQ(fl(ORG_X), r.tx) << r.sx << " " << r.dx;
        EXPECT_EQ(fl(ORG_Y), r.ty) << r.sy << " " << r.dy;
        EXPECT_EQ(slides(), r.slides) << r.sx << " " << r.dx;
        for (const auto& c : rk::g_log) EXPECT_EQ(c.args[0],
                                                  c.addr == partymap_objects::EVENT_LAYOUT ? c.args[0] : kMo);
        if (!r.slides.empty()) {
            EXPECT_EQ(fl(WIN_X), r.tx - 6.0f);
            EXPECT_EQ(fl(WIN_Y), r.ty - 6.0f);
        }
    }
}

// The origin is recomputed, clamped, and the slide called even when the
// clamp keeps the origin; every object in use is updated after placing.
TEST_F(ViewPassPan, ClampedOriginAndUpdates) {
    kit::plant_f32(kMo + SCROLL_X, {0, 0, 37.0f, 20.0f, 0.0f, 0.0f});
    for (uint32_t i : {1u, 40u, 79u}) psp_write8(slot(i) + partymap_objects::map_event_object::IN_USE, 1);
    pan(1.0f, 0);
    EXPECT_EQ(fl(ORG_X), 38.0f);
    EXPECT_EQ(fl(WIN_X), 31.0f); // clamped to width - 3, less 6
    EXPECT_EQ(slides(), (std::vector<uint32_t>{SLIDE_RIGHT}));
    std::vector<uint32_t> ups;
    for (const auto& c : rk::calls_to(partymap_objects::EVENT_LAYOUT)) {
        EXPECT_EQ(c.args[1], kMo + OBJ_OFF_X);
        EXPECT_EQ(c.args[2], 1u);
        ups.push_back(c.args[0]);
    }
    EXPECT_EQ(ups, (std::vector<uint32_t>{slot(1), slot(40), slot(79)}));
}

struct ViewPassGate : PassTest {
    static std::vector<std::tuple<uint32_t, uint32_t>> anims() {
        std::vector<std::tuple<uint32_t, uint32_t>> out;
        for (const auto& c : rk::calls_to(CELL_ANIMATION)) {
            EXPECT_EQ(c.args[3], 1u);
            out.emplace_back(c.args[1], c.args[2]);
        }
        return out;
    }
};

TEST_F(ViewPassGate, RevealsTheReportedGateInView) {
    struct Row {
        uint16_t gate;
        uint16_t word, after;
    };
    const Row rows[] = {
        {5, 0x0581, 0x4581}, {5, 0x4581, 0x4581}, {5, 0x8581, 0x8581}, {5, 0x0500, 0x0500},
        {5, 0x0681, 0x0681}, {5, 0x0081, 0x0081}, {0, 0x0081, 0x4081}, {0, 0x0581, 0x0581},
        {5, 0xC581, 0xC581}, {5, 0x0501, 0x4501}, {37, 0x2581, 0x6581}, // gate 37 = bits 8-13
    };
    for (const Row& r : rows) {
        rk::g_log.clear();
        kit::plant_f32(kMo + WIN_X, {-2.0f, -3.0f});
        kit::plant16(kMo + REPORT_A, {r.gate});
        set_tile(4, 3, r.word);
        rk::call(0xA1AB8, {kMo});
        EXPECT_EQ(tile(4, 3), r.after) << r.gate << " " << std::hex << r.word;
        EXPECT_EQ(anims().size(), r.after != r.word ? 1u : 0u);
        if (r.after != r.word) {
            EXPECT_EQ(anims()[0], std::make_tuple(6u, 6u));
        }
        set_tile(4, 3, 0);
    }
}

// Window rows and columns outside the map are skipped: the map's corners
// are still revealed, and nothing past the record's cells is touched.
TEST_F(ViewPassGate, OnlyCellsOnTheMap) {
    kit::plant16(kMo + REPORT_A, {1});
    for (uint32_t i = kW * kH; i < kW * kH + 64; ++i) kit::plant16(kGrid + 8 + 4 * i, {0x0181});
    set_tile(0, 0, 0x0181);
    set_tile(9, 7, 0x0181);
    set_tile(9, 0, 0x0181);
    set_tile(0, 1, 0x0181);
    kit::plant_f32(kMo + WIN_X, {-2.0f, -3.0f}); // window column 12 and row 11 lie past the map
    rk::call(0xA1AB8, {kMo});
    EXPECT_EQ(guard_count(GUARD_CELL_OUTSIDE), 0u); // skipped, not even asked for
    EXPECT_EQ(tile(0, 0), 0x4181);
    EXPECT_EQ(tile(9, 7), 0x4181);
    EXPECT_EQ(anims(), (std::vector<std::tuple<uint32_t, uint32_t>>{{2, 3}, {11, 3}, {2, 4}, {11, 10}}));
    for (uint32_t i = kW * kH; i < kW * kH + 64; ++i) EXPECT_EQ(psp_read16(kGrid + 8 + 4 * i), 0x0181u);
    // A fractional origin: the map row is truncated after the addition.
    rk::g_log.clear();
    set_tile(4, 2, 0x0181);
    kit::plant_f32(kMo + WIN_X, {3.0f, 1.5f});
    rk::call(0xA1AB8, {kMo});
    EXPECT_EQ(anims(), (std::vector<std::tuple<uint32_t, uint32_t>>{{1, 1}}));
    EXPECT_EQ(tile(4, 2), 0x4181);
    for (uint32_t i = kW * kH; i < kW * kH + 64; ++i) EXPECT_EQ(psp_read16(kGrid + 8 + 4 * i), 0x0181u);
}

} // namespace

namespace {

// The pieces run from their registers and frame: the gate reveal's column
// loop from window cell (7, 6) to the end, and the pan's slot loop from 78.
TEST_F(ViewPassGate, TheColumnLoopResumesFromItsRegisters) {
    kit::plant_f32(kMo + WIN_X, {-2.0f, -3.0f});
    kit::plant16(kMo + REPORT_A, {0});
    set_tile(4, 3, 0x0081); // window column 6: before the resume point
    set_tile(5, 3, 0x0081);
    set_tile(4, 4, 0x0081);
    piece_frame(32, 0, 4, 16);
    uint32_t* r = psp_cpu.gpr;
    r[PSP_S0] = kMo;
    r[PSP_S1] = 6;
    r[PSP_S2] = 3;
    r[PSP_S3] = 7;
    run_piece(0xA1B10, 4);
    EXPECT_EQ(tile(4, 3), 0x0081);
    EXPECT_EQ(tile(5, 3), 0x4081);
    EXPECT_EQ(tile(4, 4), 0x4081);
    EXPECT_EQ(anims(), (std::vector<std::tuple<uint32_t, uint32_t>>{{7, 6}, {6, 7}}));
}

TEST_F(ViewPassPan, TheSlotLoopResumesFromItsRegisters) {
    for (uint32_t i : {1u, 78u, 79u}) psp_write8(slot(i) + partymap_objects::map_event_object::IN_USE, 1);
    piece_frame(32, 0, 4, 16);
    uint32_t* r = psp_cpu.gpr;
    r[PSP_S0] = kMo + OBJ_OFF_X;
    r[PSP_S2] = kMo + partymap_objects::map_event_object::SIZE * 78;
    r[PSP_S3] = 78;
    run_piece(0xA1A70, 4);
    std::vector<uint32_t> ups;
    for (const auto& c : rk::calls_to(partymap_objects::EVENT_LAYOUT)) ups.push_back(c.args[0]);
    EXPECT_EQ(ups, (std::vector<uint32_t>{slot(78), slot(79)}));
    EXPECT_EQ(slides(), std::vector<uint32_t>{});
}

} // namespace
