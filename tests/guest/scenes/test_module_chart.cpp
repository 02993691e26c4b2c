// Chart loading: the data file decision, the chart request of the variant,
// the starting bar range as a table, and the bar table with its bound.
#include "module_kit.h"
#include "guest/data/tables/exports.h"
#include "guest/files/manager/exports.h"
#include "guest/play/context/exports.h"
#include "guest/system/exports.h"

namespace {

using mk::kScene;

TEST(ModuleSceneChart, StartingBarRange) {
    struct Case { int16_t first, last; uint32_t whole; int16_t f, l; };
    const Case cases[] = {
        {3, 6, 0, 3, 6}, {0, 6, 0, 1, 6}, {-2, 6, 0, 1, 6}, {8, 6, 0, 1, 6}, {7, 8, 0, 7, 8},
        {3, 6, 1, 3, 8}, {3, 0, 0, 3, 0}, {3, -4, 0, 3, -4},
    };
    for (const Case& c : cases) {
        mk::setup();
        mk::chart(mk::bars_chart(8), false);
        kit::plant16(data_progress::globals::PLAY_REQUEST + RQ_FIRST, {(uint16_t)c.first, (uint16_t)c.last});
        kit::plant32(data_progress::globals::PLAY_REQUEST + RQ_WHOLE, {c.whole});
        mk::g_answer[files_manager::DATA] = mk::kEvents;
        rk::call(0x0002A718, {kScene});
        EXPECT_EQ(mk::s16(kScene + MS_FIRST), c.f) << c.first << " " << c.last;
        EXPECT_EQ(mk::s16(kScene + MS_LAST), c.l) << c.first << " " << c.last << " " << c.whole;
        EXPECT_EQ(mk::calls(play_context::SET_CHART)[0].args[1], mk::kEvents);
        EXPECT_EQ(mk::calls(play_context::TIMELINE_RESET)[0].args[1], 1u);
    }
    // No bar lines: n = -1, the range 1..-1 and a table of no usable word.
    mk::setup();
    mk::chart({{100, 1, EV_NOTE, 0}, {200, 0, EV_END, 0}}, false);
    kit::plant16(data_progress::globals::PLAY_REQUEST + RQ_FIRST, {2, 5});
    rk::call(0x0002A718, {kScene});
    EXPECT_EQ(mk::s16(kScene + MS_FIRST), 1);
    EXPECT_EQ(mk::s16(kScene + MS_LAST), -1);
}

// The guard: a bar line numbered n or more is skipped; the nearest edge,
// bar line n - 1, is written at the table's last word.
TEST(ModuleSceneChart, BarTable) {
    mk::setup();
    mk::chart({{1000, 0, EV_MARKER, 0}, {2000, 0, EV_MARKER, 2}, {3000, 0, EV_MARKER, 3}, {4000, 0, EV_MARKER, 1},
               {5000, 0, EV_END, 0}, {6000, 0, EV_MARKER, 0}},
              false);
    rk::call(0x0002A654, {kScene});
    const uint32_t table = mk::sw(MS_BARS);
    EXPECT_EQ(table, mk::kHeapBlocks);
    EXPECT_EQ(mk::calls(sys::HEAP_ALLOC)[0].args[1], 16u);
    EXPECT_EQ(mk::calls(sys::HEAP_ENTER_ARENA)[0].args[1], 0x8001u);
    EXPECT_EQ((std::vector<uint32_t>{mk::w(table), mk::w(table + 4), mk::w(table + 8), mk::w(table + 12)}),
              (std::vector<uint32_t>{1000, 4000, 2000, 3000}));
    EXPECT_EQ(module_scene_guard_count(MOD_GUARD_BAR_NUMBER), 0u);
    mk::setup();
    mk::chart({{1000, 0, EV_MARKER, 0}, {2000, 0, EV_MARKER, 2}, {3000, 0, EV_MARKER, 7}, {4000, 0, EV_END, 0}}, false);
    rk::call(0x0002A654, {kScene});
    const uint32_t t2 = mk::sw(MS_BARS);
    EXPECT_EQ(mk::w(t2 + 8), 2000u);
    EXPECT_EQ(mk::w(t2 + 12), 0u); // past the three words: never written
    EXPECT_EQ(module_scene_guard_count(MOD_GUARD_BAR_NUMBER), 1u);
}

TEST(ModuleSceneChart, DataFileAndChartRequest) {
    for (bool in_second_table : {false, true}) {
        mk::setup();
        kit::plant32(data_progress::globals::PLAY_REQUEST + RQ_SONG, {(uint32_t)-3});
        kit::plant32(data_progress::globals::PLAY_REQUEST + RQ_VARIANT, {4});
        mk::g_answer[data_tables::RECORD_SET_HAS_KEY] = in_second_table ? 1 : 0;
        kit::plant32(data_tables::globals::GAME_DATABASE + data_tables::game_database::Q_INDEX, {2});
        kit::plant32(data_tables::globals::GAME_DATABASE + data_tables::game_database::SET_IDS, {0x09D10000});
        kit::plant16(0x09D10000, {11, 22, 33});
        kit::plant32(data_tables::globals::GAME_DATABASE + data_tables::game_database::SLOT1_KEY, {0xD1});
        kit::plant32(data_tables::globals::GAME_DATABASE + data_tables::game_database::Q_REC40, {0x09D20000});
        kit::plant32(data_tables::globals::GAME_DATABASE + data_tables::game_database::Q_STATUS, {0x51});
        kit::plant32(0x09D20000 + 12 + 16, {0xF11E});
        kit::plant32(kScene + MS_FILE2, {0x2222});
        rk::call(0x0002A980, {kScene});
        EXPECT_EQ(mk::sw(MS_DATA_FILE), in_second_table ? 1u : 0u);
        EXPECT_EQ(mk::calls(data_tables::RECORD_SET_HAS_KEY)[0].args[2], (uint32_t)-3);
        if (in_second_table) {
            const rk::Call s = mk::calls(data_tables::OPEN_ARCHIVE_SLOT)[0];
            EXPECT_EQ((std::vector<uint32_t>{s.args[1], s.args[2]}), (std::vector<uint32_t>{33, 1}));
        }
        // The ready test: the data file slot still loading, then loaded.
        mk::g_answer[data_tables::ARCHIVE_SLOT_PENDING] = 1;
        EXPECT_EQ(rk::call(0x0002AA38, {kScene}), in_second_table ? 0u : 1u);
        mk::g_answer[data_tables::ARCHIVE_SLOT_PENDING] = 0;
        EXPECT_EQ(rk::call(0x0002AA38, {kScene}), 1u);
        // The open queries a copy with key 1; the live database keeps its words.
        rk::call(0x0002A510, {kScene});
        const rk::Call q = mk::calls(data_tables::QUERY_RECORD)[0];
        EXPECT_NE(q.args[0], data_tables::globals::GAME_DATABASE);
        EXPECT_EQ((std::vector<uint32_t>{q.args[1], q.args[2]}), (std::vector<uint32_t>{1, 1}));
        EXPECT_EQ(psp_read32(q.args[0] + 20), 0x51u);
        const rk::Call o = mk::calls(files_manager::OPEN_MEMBER_BY_HASH)[0];
        EXPECT_EQ((std::vector<uint32_t>{o.args[0], o.args[1], o.args[2], o.args[3], o.args[4], o.args[5]}),
                  (std::vector<uint32_t>{files_manager::globals::FILE_MANAGER, 0xF11E,
                                         in_second_table ? 0xD1u : 0x2222u, 0xFFFF, 0, 0}));
        EXPECT_EQ(mk::calls(sys::HEAP_ENTER_ARENA).back().args[1], 0x8001u);
        // The request's status: 1 is ready.
        mk::g_answer[files_manager::STATUS_NOTE_MISSING] = 0;
        EXPECT_EQ(rk::call(0x0002A610, {kScene}), 1u);
        mk::g_answer[files_manager::STATUS_NOTE_MISSING] = 1;
        EXPECT_EQ(rk::call(0x0002A610, {kScene}), 0u);
    }
}

} // namespace

namespace {

// The guard: a chart without an end event; the walks of the bar table and
// of the commit stop at the chart's counted events, so a bar line lying
// past them is never read. The nearest edge, the end event as the last
// counted event, is every other chart of these tests.
TEST(ModuleSceneChart, WalksWithoutAnEndStopAtTheCountedEvents) {
    mk::setup();
    mk::chart({{1000, 0, EV_MARKER, 0}, {2000, 0, EV_MARKER, 1}, {3000, 0, EV_MARKER, 2}});
    kit::plant32(mk::kEvents + 24, {7777, 0x00000A00, 0, 0}); // bar line 0 again, past the counted three
    rk::call(0x0002A654, {mk::kScene});
    EXPECT_EQ(mk::w(mk::sw(MS_BARS)), 1000u);
    EXPECT_EQ(module_scene_guard_count(MOD_GUARD_EVENT_COUNT), 1u);
    kit::plant16(mk::kScene + MS_FIRST, {1, 3});
    rk::call(0x00029258, {mk::kScene});
    EXPECT_EQ(mk::w(data_progress::globals::PLAY_REQUEST + RQ_START), 1000u);
    EXPECT_EQ(mk::w(data_progress::globals::PLAY_REQUEST + RQ_END), 3000u);
    EXPECT_EQ(module_scene_guard_count(MOD_GUARD_EVENT_COUNT), 2u);
}

} // namespace
