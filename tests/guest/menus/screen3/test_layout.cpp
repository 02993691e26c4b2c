// The layout build: objects, element ids 0..75 in order, priorities, list
// row 0, the panel's first texts and the closing redraw.
#include "screen3_kit.h"
#include "guest/data/commands/exports.h"
#include "guest/data/tables/exports.h"
#include "guest/ui/layers/exports.h"
#include "guest/ui/screens/exports.h"
#include "guest/ui/windows/exports.h"

namespace {

using namespace m3;

class Screen3Layout : public ::testing::Test {
protected:
    void SetUp() override {
        setup();
        make_screen();
        for (uint32_t c = 0; c < 8; ++c) psp_write32(M3_MAP_TABLE + 4 * c, 0x55F58 + 16 * c);
        for (uint32_t i = 0; i < 100; ++i) {
            psp_write32(db_record(i) + data_tables::table436_record::NAME, 0x700000 + i);
            psp_write32(db_record(i) + data_tables::table436_record::NUMBER, i);
            psp_write32(db_record(i) + data_tables::table436_record::SECOND_TEXT, 0x710000 + i);
        }
        psp_write32(kScreen + M3S_SELECTION, 3);
        psp_write32(data_progress::globals::SCRIPT_VAR_87, 0x0001FFFE);
        call(0x56820, {kScreen});
    }
    // The object the n-th create made.
    uint32_t made(uint32_t n) {
        const Call c = calls_to(ui_layers::CREATE_ATTACHED).at(n);
        return kObjects + 0x100 * (n + 1) + (c.args[1] & 0xFF);
    }
};

TEST_F(Screen3Layout, ElementIdsRunFromZeroToSeventyFiveWithTheirFlags) {
    const std::vector<Call> binds = calls_to(ui_layers::BIND_ELEMENT);
    ASSERT_EQ(binds.size(), 76u);
    for (uint32_t e = 0; e < 76; ++e) {
        SCOPED_TRACE(e);
        EXPECT_EQ(binds[e].args[0], kLm);
        EXPECT_EQ(binds[e].args[1], e);
        EXPECT_EQ(binds[e].args[4], 1u);
        // Flag 0x1: header element 1, the even column elements, 21, 22,
        // the slot and panel elements except 36, and each row's first.
        bool flag;
        if (e < 5) flag = e == 1;
        else if (e < 21) flag = (e - 5) % 2 == 0;
        else if (e < 40) flag = e != 36;
        else flag = (e - 40) % 3 == 0;
        EXPECT_EQ(binds[e].args[3], flag ? 1u : 0u);
    }
    // Animations: header e, column i, and per triple 0, 1, 2 (slot objects bind 0, 1, 2 as +4, +8, +6).
    EXPECT_EQ(binds[3].args[2], 3u);
    EXPECT_EQ(binds[12].args[2], 7u);
    EXPECT_EQ(binds[75].args[2], 2u);
    // Where the ids are kept.
    for (uint32_t k = 0; k < 12; ++k) {
        EXPECT_EQ(h(kScreen + 56 + 52 * k), 40 + 3 * k);
        EXPECT_EQ(h(kScreen + 62 + 52 * k), 2 + k);
    }
    for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(h(kScreen + 844 + 2 * i), 5 + i);
    const std::vector<std::pair<uint32_t, uint32_t>> kept = {
        {40, 0}, {42, 1}, {48, 4}, {756, 21}, {780, 22}, {788, 23}, {792, 24}, {790, 25}, {816, 26}, {818, 28},
        {804, 29}, {808, 31}, {836, 34}, {680, 35}, {682, 36}, {712, 37}, {716, 39}, {794, 15}, {822, 16},
        {686, 0}, {688, 1}};
    for (auto [off, v] : kept) EXPECT_EQ(h(kScreen + off), v) << off;
}

TEST_F(Screen3Layout, ObjectsAndPriorities) {
    EXPECT_EQ(w(kScreen + M3S_BASE_OBJECT), kBaseObject);
    const Call base = calls_to(ui_layers::CREATE_IN_LAYER).at(0);
    EXPECT_EQ(base.args[2], 0xEAFC4u);
    EXPECT_EQ(base.args[4], 1u);
    const std::vector<Call> made_calls = calls_to(ui_layers::CREATE_ATTACHED);
    // 7 fixed, 12 rows, 2 slots, 1, 2 slot panels, 3 panel objects, 24 row objects.
    ASSERT_EQ(made_calls.size(), 51u);
    const uint32_t ids[] = {22, 7, 8, 9, 24, 25, 21, 23, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 5, 6, 1, 3, 3, 3, 4, 5};
    for (size_t n = 0; n < std::size(ids); ++n) EXPECT_EQ(made_calls[n].args[1], ids[n]) << n;
    EXPECT_EQ(made_calls[8].args[3], 10u); // row 1: part index = id
    EXPECT_EQ(w(kScreen + 840), made(0));
    EXPECT_EQ(w(kScreen + 776), made(1));
    EXPECT_EQ(w(kScreen + 676), made(6));
    EXPECT_EQ(w(kScreen + 52), made(7));
    EXPECT_EQ(w(kScreen + 784 + 28), made(20));
    EXPECT_EQ(w(kScreen + 708), made(24));
    EXPECT_EQ(made_calls[22].args[2], 0xEB0A0u);
    EXPECT_EQ(made_calls[24].args[3], 2u);
    // Row objects A and B of row 11.
    EXPECT_EQ(made_calls[49].args[2], 0xEB0DCu);
    EXPECT_EQ(made_calls[49].args[3], 11u);
    EXPECT_EQ(made_calls[50].args[2], 0xEB0B4u);
    EXPECT_EQ(made_calls[50].args[3], 12u);
    std::vector<uint32_t> prio;
    for (const Call& c : calls_to(ui_layers::SET_CURRENT_PRIORITY)) prio.push_back(c.args[1]);
    std::vector<uint32_t> want = {50, 45, 45, 40, 40, 10, 10, 40, 40, 40, 40, 35, 34, 34, 34};
    for (int k = 0; k < 12; ++k) want.push_back(45);
    for (int k = 0; k < 24; ++k) want.push_back(44);
    EXPECT_EQ(prio, want);
    // Display flags of objects 9 and 24; the object 1 animation from the saved word.
    EXPECT_EQ(calls_to(ui_layers::RESTART_CURRENT).at(0).args[1], 0u);
    EXPECT_EQ(calls_to(ui_layers::RESTART_CURRENT).at(1).args[1], 1u);
    EXPECT_EQ(calls_to(ui_layers::RESTART_CURRENT_FRAME_GROUP).at(0).args[1], 0xFFFFFFFEu);
    // Row B objects take record k's number minus one: -1 for record 0
    // (after the panel's two and the rows' first A animation).
    const std::vector<Call> anims = calls_to(ui_layers::RESTART_CURRENT_FRAME_GROUP);
    ASSERT_GE(anims.size(), 5u);
    EXPECT_EQ(anims[3].args[1], 0u);
    EXPECT_EQ(anims[4].args[1], 0xFFFFFFFFu);
}

// The bytes no field names stay as they were through the construction
// and the layout build (the init's memset clears +36 to +875 whole).
TEST(Screen3Unused, ConstructionAndLayoutLeaveTheUnnamedBytes) {
    setup();
    for (uint32_t c = 0; c < 8; ++c) psp_write32(M3_MAP_TABLE + 4 * c, 0x55F58 + 16 * c);
    kit::fill(kScreen, M3_SIZE, 0xCC);
    const std::pair<uint32_t, uint32_t> unnamed[] = {{2, 2},   {30, 2},  {50, 2},  {732, 4}, {740, 4},
                                                     {748, 4}, {758, 10}, {772, 4}, {782, 2}, {898, 2},
                                                     {918, 2}, {944, 4}, {952, 4}, {1228, 4}};
    auto guard_all = [&unnamed] {
        std::vector<kit::Untouched> guards;
        for (auto [at, n] : unnamed) guards.emplace_back(kScreen + at, n, kit::Fields{}, 0);
        return guards;
    };
    std::vector<kit::Untouched> guards = guard_all();
    call(0x55B6C, {kScreen});
    for (size_t i = 0; i < guards.size(); ++i) EXPECT_TRUE(guards[i].only({})) << "constructor " << unnamed[i].first;
    call(0x55CDC, {kScreen, 0xFFFF, kLm, kPage});
    psp_write32(kScreen + M3S_SELECTION, 3);
    guards = guard_all();
    call(0x56820, {kScreen});
    for (size_t i = 0; i < guards.size(); ++i) EXPECT_TRUE(guards[i].only({})) << "layout " << unnamed[i].first;
}

// Each pick slot restarts its element before its text slot is bound and
// built.
TEST_F(Screen3Layout, PickSlotsRestartBeforeTheirTexts) {
    std::vector<uint32_t> order;
    for (const Call& c : g_log)
        if ((c.addr == ui_layers::RESTART_ELEMENT && (c.args[1] == 25 || c.args[1] == 26)) ||
            ((c.addr == ui_screens::BIND_ANCHOR || c.addr == ui_screens::ATTACH_ITEM) &&
             (c.args[1] == 15 || c.args[1] == 16)))
            order.push_back(c.addr == ui_layers::RESTART_ELEMENT ? c.args[1] : c.addr);
    EXPECT_EQ(order, (std::vector<uint32_t>{25, ui_screens::BIND_ANCHOR, ui_screens::ATTACH_ITEM, 26,
                                            ui_screens::BIND_ANCHOR, ui_screens::ATTACH_ITEM}));
}

TEST_F(Screen3Layout, ListRowZeroTextsAndTheClosingRedraw) {
    const Call row = calls_to(ui_windows::COUNTER_BUILD).at(0);
    EXPECT_EQ(row.args[0], kPage);
    EXPECT_EQ(row.args[2], 0x4321u);
    EXPECT_EQ(calls_to(data_commands::STEP_BEST_VALUE).at(0).args[1], 3u);
    for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(row.args[3 + i], i) << i;
    EXPECT_EQ(psp_read32(row.sp + 0), 5u);
    EXPECT_EQ(psp_read32(row.sp + 4), 0xEB08Cu);
    EXPECT_EQ(psp_read32(row.sp + 8), 0u);
    EXPECT_EQ(psp_read32(row.sp + 12), 0u);
    const Call t = calls_to(ui_windows::START_CUE).at(0);
    EXPECT_EQ(t.args[2], 0u);
    EXPECT_EQ(t.args[4], 1u);
    // Pick slots 0 and 1 filled; the panel texts from record 0, then the redraw replaces them.
    EXPECT_EQ(calls_to(M3_ID_MAPS[0]).size(), 0u); // row cursor 0: no map
    const std::vector<Call> texts = calls_to(ui_screens::ITEM_TEXT_BY_KEY);
    ASSERT_GE(texts.size(), 4u);
    EXPECT_EQ(texts[2].args[3], 0x700000u);
    EXPECT_EQ(texts[3].args[3], 0x710000u);
    EXPECT_EQ(calls_to(data_tables::ITEM_RECORD).size(), 12u);
    EXPECT_EQ(psp_read8(kScreen + M3S_MOVED), 0u);
}

} // namespace
