// The placement after a tile's code changed: reset, a fresh object, and
// when the window is rebuilt.
#include "pass_kit.h"
#include "guest/partymap/objects/exports.h"

using namespace pk;

namespace {

// Origin (-2, -3): map tile (4, 3) is window cell (6, 6), whose object is
// slot 10.
struct ViewPassPlacement : PassTest {
    void SetUp() override {
        PassTest::SetUp();
        rk::answer(REVEAL, [](const rk::Call&) { return 0u; });
        kit::plant32(wcell(6, 6) + WC_BASE, {pic(6, 6), slot(10)});
        psp_write8(slot(10) + partymap_objects::map_event_object::IN_USE, 1);
        for (uint32_t i = 0; i < 3; ++i) psp_write8(slot(i) + partymap_objects::map_event_object::IN_USE, 1);
        record(8, 0x8001, 3, 0, 0);
    }
    static void place(uint32_t col, uint32_t row, uint32_t now, uint32_t before) {
        rk::call(0xA2020, {kMo, col, row, now, before});
    }
    // The calls that matter here, a run of equal callees counted once.
    static std::vector<uint32_t> stages() {
        std::vector<uint32_t> out;
        for (uint32_t a : rk::callees()) {
            if (a != partymap_objects::EVENT_CHANGE_NUMBER && a != partymap_objects::EVENT_DISPLAY_SETUP && a != WINDOW_RELEASE && a != FILL_CELL) continue;
            if (out.empty() || out.back() != a) out.push_back(a);
        }
        return out;
    }
};

TEST_F(ViewPassPlacement, SameDefinition) {
    struct Row {
        uint32_t before, now;
        bool rebuilt;
    };
    for (Row r : {Row{20005, 10005, false}, Row{10005, 20005, true}, Row{20005, 21005, false},
                  Row{5, 1005, false}, Row{30005, 20005, true}, Row{0x10000 + 5, 0x30000 + 20005, true}}) {
        rk::g_log.clear();
        place(4, 3, r.now, r.before);
        const auto resets = rk::calls_to(partymap_objects::EVENT_CHANGE_NUMBER);
        ASSERT_EQ(resets.size(), 1u);
        EXPECT_EQ(resets[0].args[0], slot(10));
        EXPECT_EQ(resets[0].args[1], r.now & 0xFFFF);
        EXPECT_EQ(stages(),
                  r.rebuilt ? (std::vector<uint32_t>{partymap_objects::EVENT_CHANGE_NUMBER, WINDOW_RELEASE, FILL_CELL})
                                      : (std::vector<uint32_t>{partymap_objects::EVENT_CHANGE_NUMBER}))
            << r.before << " -> " << r.now;
        EXPECT_EQ(psp_read32(wcell(6, 6) + WC_OBJECT), slot(10));
    }
    // No object on the cell: nothing at all.
    rk::g_log.clear();
    kit::plant32(wcell(6, 6) + WC_OBJECT, {0});
    place(4, 3, 20005, 10005);
    EXPECT_TRUE(rk::g_log.empty());
}

// Another definition: the old object goes back, a slot is taken for the
// new code and placed on the cell, and the window is rebuilt.
TEST_F(ViewPassPlacement, AnotherDefinition) {
    place(4, 3, 8, 7);
    EXPECT_EQ(psp_read8(slot(10) + partymap_objects::map_event_object::IN_USE), 0u);
    EXPECT_EQ(psp_read8(slot(3) + partymap_objects::map_event_object::IN_USE), 1u); // the first free slot
    EXPECT_EQ(psp_read32(wcell(6, 6) + WC_OBJECT), slot(3));
    EXPECT_EQ(psp_read32(slot(3) + partymap_objects::map_event_object::ANCHOR), pic(6, 6));
    EXPECT_EQ(psp_read_f32(slot(3) + partymap_objects::map_event_object::POS_X), 6.0f);
    EXPECT_EQ(psp_read_f32(slot(3) + partymap_objects::map_event_object::POS_Y), 6.0f);
    const auto setups = rk::calls_to(partymap_objects::EVENT_DISPLAY_SETUP);
    ASSERT_EQ(setups.size(), 2u);
    EXPECT_EQ(setups[0].args[0], slot(10)); // taken down
    EXPECT_EQ(setups[0].args[2], 0u);
    EXPECT_EQ(setups[1].args[0], slot(3));
    EXPECT_EQ(setups[1].args[2], 8u);
    EXPECT_EQ(setups[1].args[3], 0x8001u);
    EXPECT_EQ(stages(), (std::vector<uint32_t>{partymap_objects::EVENT_DISPLAY_SETUP, WINDOW_RELEASE, FILL_CELL}));

    // To code 0: released, nothing taken; the cell word is left to the
    // window release that follows.
    SetUp();
    place(4, 3, 0, 7);
    EXPECT_EQ(psp_read8(slot(10) + partymap_objects::map_event_object::IN_USE), 0u);
    EXPECT_EQ(psp_read8(slot(3) + partymap_objects::map_event_object::IN_USE), 0u);
    EXPECT_EQ(psp_read32(wcell(6, 6) + WC_OBJECT), slot(10));
    EXPECT_EQ(rk::calls_to(partymap_objects::EVENT_DISPLAY_SETUP).size(), 1u);
    EXPECT_EQ(stages(), (std::vector<uint32_t>{partymap_objects::EVENT_DISPLAY_SETUP, WINDOW_RELEASE, FILL_CELL}));

    // Every slot taken: the cell holds no object and no position is stored.
    SetUp();
    kit::plant32(wcell(6, 6) + WC_OBJECT, {0});
    for (uint32_t i = 0; i < SLOT_COUNT; ++i) psp_write8(slot(i) + partymap_objects::map_event_object::IN_USE, 1);
    place(4, 3, 8, 0);
    EXPECT_EQ(psp_read32(wcell(6, 6) + WC_OBJECT), 0u);
    EXPECT_TRUE(rk::calls_to(partymap_objects::EVENT_DISPLAY_SETUP).empty());
    EXPECT_EQ(rk::calls_to(WINDOW_RELEASE).size(), 1u);

    // The new object's address replaces the whole cell word, whatever the
    // word held (here an object outside the pool's block).
    SetUp();
    kit::plant32(wcell(6, 6) + WC_OBJECT, {0x09F00000});
    place(4, 3, 8, 7);
    EXPECT_EQ(psp_read32(wcell(6, 6) + WC_OBJECT), slot(3));
}

// Only a tile in the window is placed; the column and row count by their
// low 8 bits.
TEST_F(ViewPassPlacement, TilesOutsideTheWindow) {
    struct Row {
        uint32_t col, row;
        float ox, oy;
        uint32_t wc, wr; // 99: outside
    };
    const Row rows[] = {{20, 3, 3, -3, 99, 0}, {4, 3, 5, -3, 99, 0}, {14, 3, 2, -3, 12, 6},
                        {15, 3, 2, -3, 99, 0}, {4, 11, -2, 0, 6, 11}, {4, 12, -2, 0, 99, 0},
                        {0x105, 3, -1, -3, 6, 6}, {4, 0x203, -2, 0, 6, 3}};
    for (const Row& r : rows) {
        SetUp();
        kit::plant_f32(kMo + WIN_X, {r.ox, r.oy});
        if (r.wc != 99) kit::plant32(wcell(r.wc, r.wr) + WC_OBJECT, {slot(10)});
        place(r.col, r.row, 20005, 10005);
        EXPECT_EQ(rk::calls_to(partymap_objects::EVENT_CHANGE_NUMBER).size(), r.wc != 99 ? 1u : 0u) << r.col << "," << r.row;
        if (r.wc == 99) {
            EXPECT_TRUE(rk::g_log.empty());
        }
    }
}

} // namespace
