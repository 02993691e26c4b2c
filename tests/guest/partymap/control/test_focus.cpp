// The point clamp and the region focus set-up: the region's middle, both
// focus paths, and a scan confined to the target record.
#include "control_kit.h"
#include "guest/partymap/objects/exports.h"
#include "guest/partymap/view/exports.h"
#include "guest/ui/layers/exports.h"

using namespace ck;
using namespace pmc;

namespace {

constexpr uint32_t kPoint = 0x08A30000;

struct Focus : ControlTest {
    void SetUp() override {
        ControlTest::SetUp();
        kit::plant32(kAvatar + partymap_objects::party_avatar::LAYERS, {kUi});
        kit::plant8(kCtrl + MAP_ID, {1});
        party_map(20, 16);
        kit::plant_f32(kCtrl + POS_X, {4.0f, 5.0f});
    }
    void party_map(float w, float h) { kit::plant_f32(kCtrl + MAP_W, {w, h}); }
    static uint32_t record(uint32_t n) {
        return data_progress::globals::MAP_RECORDS + n * data_progress::progress_model::PARTY_MAP_SIZE;
    }
    void target(uint32_t n, uint32_t w, uint32_t h) {
        kit::fill(record(n), data_progress::progress_model::PARTY_MAP_SIZE, 0);
        kit::plant16(record(n) + 4, {(uint16_t)w, (uint16_t)h});
    }
    void region_cell(uint32_t n, uint32_t w, uint32_t x, uint32_t y, uint32_t code) {
        kit::plant16(record(n) + 8 + 4 * (y * w + x), {(uint16_t)(code << 8 | 0x45)});
    }
    void request(uint32_t map, uint32_t code) {
        kit::plant16(kMapObj + partymap_view::map_object::REPORT_A, {(uint16_t)code, (uint16_t)map});
    }
    std::pair<float, float> pair(uint32_t a) { return {f32(a), f32(a + 4)}; }
};

TEST_F(Focus, ClampKeepsTwoCellsInside) {
    struct Row {
        float w, h, x, y, cx, cy;
    };
    for (const Row& row : {Row{20, 16, 1.0f, 1.5f, 2, 2}, Row{20, 16, 17.5f, 13.5f, 17, 13},
                           Row{20, 16, 2.0f, 13.0f, 2, 13}, Row{20, 16, 17.0f, 2.0f, 17, 2},
                           Row{4, 3, 1.0f, 1.0f, 1, 0}, Row{20, 16, 10.0f, 8.0f, 10, 8}}) {
        party_map(row.w, row.h);
        kit::plant_f32(kPoint, {row.x, row.y});
        rk::call(0x9DC84, {kCtrl, kPoint});
        EXPECT_EQ(pair(kPoint), (std::pair<float, float>{row.cx, row.cy})) << row.x << "," << row.y;
    }
}

TEST_F(Focus, SameMapPansFromTheClampedParty) {
    target(1, 20, 16);
    for (uint32_t x = 3; x <= 8; ++x) region_cell(1, 20, x, 1, 9);
    region_cell(1, 20, 12, 4, 10); // another region
    kit::plant16(record(1) + 8 + 4 * (1 * 20 + 10), {(uint16_t)(9 << 8 | 0x4000 | 0x8000)}); // bits 14, 15 ignored
    kit::plant_f32(kCtrl + POS_X, {0.0f, 5.0f});
    request(1, 9);
    rk::call(0x9DD04, {kCtrl});
    EXPECT_TRUE(rk::g_log.empty());
    // Middle (6.5, 1.0) clamped to (6.5, 2.0); pan from (2.0, 5.0).
    EXPECT_EQ(pair(kCtrl + PAN_X), (std::pair<float, float>{2.0f, 5.0f}));
    EXPECT_EQ(pair(kCtrl + PAN_STEP_X), (std::pair<float, float>{4.5f / 60.0f, -3.0f / 60.0f}));
    EXPECT_EQ(psp_read32(kCtrl + PAN_FRAMES), 60u);
    EXPECT_EQ(psp_read32(kCtrl + PAN_PHASE), 0u);
    EXPECT_EQ(psp_read32(kCtrl + PAN_HOLD), 60u);
    EXPECT_EQ(pair(kMapObj + partymap_view::map_object::ORG_X), (std::pair<float, float>{2.0f, 5.0f}));
    EXPECT_EQ(pair(kMapObj + partymap_view::map_object::SCROLL_X), (std::pair<float, float>{0.0f, 0.0f}));
    EXPECT_EQ(pair(kCtrl + POS_X), (std::pair<float, float>{0.0f, 5.0f}));
}

TEST_F(Focus, OtherMapSwitchesTheView) {
    struct Row {
        uint32_t map, code;
        float mx, my;
    };
    for (const Row& row : {Row{3, 9, 7.0f, 6.0f}, Row{3, 11, 10.0f, 8.0f}, Row{5, 9, 7.0f, 6.0f}}) {
        target(row.map, 20, 16);
        region_cell(row.map, 20, 7, 6, 9);
        request(row.map, row.code);
        kit::plant32(kCtrl + PAN_PHASE, {0xFFFF0000}); // the phase is a whole word
        rk::g_log.clear();
        // The focus words; no other word of the controller.
        const kit::Untouched u(kCtrl, CTRL_SIZE, {{0, CTRL_SIZE}});
        rk::call(0x9DD04, {kCtrl});
        EXPECT_TRUE(u.only({{PAN_X, 28}})) << row.code;
        EXPECT_EQ(pair(kCtrl + PAN_X), (std::pair<float, float>{row.mx, row.my})) << row.code;
        EXPECT_EQ(pair(kCtrl + PAN_STEP_X), (std::pair<float, float>{0.0f, 0.0f}));
        EXPECT_EQ(psp_read32(kCtrl + PAN_PHASE), 3u);
        EXPECT_EQ(psp_read32(kCtrl + PAN_FRAMES), 60u);
        EXPECT_EQ(rk::callees(),
                  (std::vector<uint32_t>{partymap_objects::RESET_MAP_VIEW, partymap_view::BACKGROUND_RELEASE, partymap_view::BACKGROUND_SELECT, ui_layers::SET_CURRENT_SHOWN}));
        EXPECT_EQ(rk::g_log[0].args[1], row.map);
        EXPECT_EQ(rk::g_log[0].args[2], kCtrl + PAN_X);
        EXPECT_EQ(rk::g_log[2].args[1], row.map);
        EXPECT_EQ(rk::g_log[2].args[2], 0u);
        EXPECT_EQ(rk::g_log[3].args[0], kUi);
        EXPECT_EQ(rk::g_log[3].args[1], 0u);
        EXPECT_EQ(pair(kMapObj + partymap_view::map_object::ORG_X), (std::pair<float, float>{row.mx, row.my}));
        EXPECT_EQ(psp_read8(kCtrl + MAP_ID), 1u);
    }
}

// The scan looks only at cells of the party's map extent that the target
// record holds; a map number past the six records is map 0.
TEST_F(Focus, ScanIsConfinedAndMapNumberChecked) {
    // Target 6 x 4 under a 20 x 16 party map: a cell past its width would be
    // read as the next row's; one past its height as the following bytes.
    target(2, 6, 4);
    region_cell(2, 6, 5, 3, 9);
    kit::plant16(record(2) + 8 + 4 * (3 * 6 + 6), {(uint16_t)(9 << 8)});  // (6, 3) unguarded: next row
    kit::plant16(record(2) + 8 + 4 * (5 * 6 + 0), {(uint16_t)(9 << 8)});  // (0, 5) past the height
    request(2, 9);
    const uint32_t before = guard_count(GUARD_CELL);
    rk::call(0x9DD04, {kCtrl});
    EXPECT_EQ(pair(kCtrl + PAN_X), (std::pair<float, float>{5.0f, 3.0f}));
    EXPECT_EQ(guard_count(GUARD_CELL), before + 1);
    // A wider target than the party's map: its far columns are not scanned.
    party_map(8, 6);
    target(3, 20, 16);
    region_cell(3, 20, 3, 3, 9);
    region_cell(3, 20, 12, 3, 9);
    request(3, 9);
    rk::call(0x9DD04, {kCtrl});
    EXPECT_EQ(pair(kCtrl + PAN_X), (std::pair<float, float>{3.0f, 3.0f}));
    // Map 7 counts as map 0.
    target(0, 20, 16);
    region_cell(0, 20, 4, 2, 9);
    party_map(20, 16);
    kit::plant8(kCtrl + MAP_ID, {0});
    request(7, 9);
    const uint32_t refused = guard_count(GUARD_MAP_NUMBER);
    rk::g_log.clear();
    rk::call(0x9DD04, {kCtrl});
    EXPECT_EQ(guard_count(GUARD_MAP_NUMBER), refused + 1);
    EXPECT_EQ(psp_read32(kCtrl + PAN_PHASE), 0u); // the party's own map 0
    EXPECT_TRUE(rk::g_log.empty());
}

} // namespace
