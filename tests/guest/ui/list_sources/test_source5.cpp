// Source 5 (the picture source): creation, its load step, and the preset
// id list that fills source 4.
#include "list_sources_kit.h"
#include "guest/data/progress/exports.h"
#include "guest/data/tables/exports.h"
#include "guest/files/cache/exports.h"
#include "guest/files/manager/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/layers/exports.h"

using namespace lsk;

namespace {

// Drives source 5 through guest calls. create() stores the new block's pointer in the page at
// SOURCE5, and step() then advances that block through its S5_PHASE word, returning 1 to be called
// again and 0 once finished. Phase 0 asks for the bundle and any replacement pictures, phase 1
// waits for those pictures, and phase 2 waits for the bundle and creates the elements. The preset
// test stands apart: it turns table bytes into the id list handed to source 4.
struct Source5 : ListSourcesTest {
    uint32_t create(uint32_t layer, uint32_t key, uint32_t h1 = 0xD1, uint32_t h2 = 0xD2, uint32_t h3 = 0xD3,
                    uint32_t h4 = 0xD4) {
        kit::call(0x43530, {kPage, layer, key, h1, h2, h3, h4});
        return rd(kPage + ui_windows::menu_page::SOURCE5);
    }
    uint32_t step() { return kit::call(0x46630, {kPage}); }
};

TEST_F(Source5, CreationFillsTheBlockAndOpensBothFilesInThePagesArena) {
    const uint32_t s = create(0xFFFF, 1500);
    ASSERT_EQ(s, kHeap);
    EXPECT_EQ(arg(sys::HEAP_ALLOC, 1), (std::vector<uint32_t>{100}));
    EXPECT_EQ(rd16(s + S5_LAYER), 0xFFFFu);
    EXPECT_EQ(rd16(s + S5_KEY), 1500u);
    EXPECT_EQ(rd16(s + S5_SHOWN), 0xFFFFu);
    EXPECT_EQ(rd(s + S5_PHASE) + rd(s + S5_SHOWN_ELEMENT) + rd(s + S5_PLACED), 0u);
    // The four hash arguments land in order as the hashes to be replaced: word 0 is 0xD1 and word
    // 3 is 0xD4.
    for (uint32_t j = 0; j < 4; ++j) EXPECT_EQ(rd(s + S5_REPLACED + 4 * j), 0xD1u + j);
    EXPECT_EQ(rd(s + S5_PICTURES), 0xA5A5A5A5u); // left as allocated
    EXPECT_EQ(rd(s + S5_BUNDLE), 0xF0000000u | LS_NAME_BUNDLE5);
    EXPECT_EQ(rd(s + S5_FILES), 0xF0000000u | LS_NAME_FILES5);
    EXPECT_EQ(arg(files_manager::OPEN_ARCHIVE, 2), (std::vector<uint32_t>{0x8002, 0x8002}));
    // The arena is entered before the allocation and left after both opens, so the block and both
    // requests belong to the page's arena. Sources 1 to 4 differ: they allocate first and enter
    // the arena afterwards.
    EXPECT_EQ(kit::call_log(),
              (std::vector<uint32_t>{sys::HEAP_ENTER_ARENA, sys::HEAP_ALLOC, data_tables::OPEN_PLAY_FILES, files_manager::OPEN_ARCHIVE,
                                                       files_manager::OPEN_ARCHIVE, sys::HEAP_LEAVE_ARENA}));
    // A second creation replaces the pointer; the first block is never released.
    EXPECT_EQ(create(1, 2), kHeap + 112);

    SetUp();
    // An arena id of 0xFFFF stands for no arena, so neither the enter nor the leave call may run.
    psp_write16(kPage + ui_windows::menu_page::ARENA, 0xFFFF);
    create(1, 2);
    EXPECT_EQ(count(sys::HEAP_ENTER_ARENA) + count(sys::HEAP_LEAVE_ARENA), 0u);
}

TEST_F(Source5, AFailedAllocationCreatesNoSource) {
    // A stale pointer is planted so that the 0 read back shows a failed creation overwriting the
    // slot, not merely leaving it empty.
    psp_write32(kPage + ui_windows::menu_page::SOURCE5, 0x1234);
    alloc_fails = true;
    EXPECT_EQ(create(1, 2), 0u);
    // The arena is still left after the failure, which keeps enter and leave paired, and neither
    // file is opened.
    EXPECT_EQ(kit::call_log(), (std::vector<uint32_t>{sys::HEAP_ENTER_ARENA, sys::HEAP_ALLOC, sys::HEAP_LEAVE_ARENA}));
    EXPECT_EQ(ls_guard_count(LS_GUARD_ALLOC), 1u);
    // The page's release then finds no source, and the step keeps waiting.
    kit::call(0x40A60, {kPage});
    EXPECT_EQ(step(), 1u);
}

TEST_F(Source5, PresetListMapsTableBytesThroughTheProgressFlags) {
    // Bytes 1 to 86 become flag number byte + 2017: 5 asks for 2022, 86 for 2103 and 1 for 2018. A
    // set flag yields the byte itself and a clear one yields 0. Bytes 0, 87 and 200 yield 5000
    // without a flag query. With just 2022 set, the list starts 5000, 5, 0, 5000, 5000, 0.
    kit::plant8(LS_PRESET_TABLE + 2, {0, 5, 86, 87, 200, 1});
    kit::fake(data_progress::TEST_FLAG, 0, [] { psp_cpu.gpr[PSP_V0] = psp_cpu.gpr[PSP_A1] == 2022 ? 1 : 0; });
    uint32_t shown[18] = {};
    // The ids are copied while the call is running, because the list is only reachable through the
    // pointer in A1. The 0x77 answered here must come back unchanged as the preset call's own
    // result.
    kit::fake(0x43140, 0x77, [&] {
        for (uint32_t i = 0; i < 18; ++i) shown[i] = rd(psp_cpu.gpr[PSP_A1] + 4 * i);
        EXPECT_EQ(psp_cpu.gpr[PSP_A0], kPage);
        EXPECT_EQ(psp_cpu.gpr[PSP_A2], 18u);
        psp_cpu.gpr[PSP_V0] = 0x77;
    });
    psp_cpu.gpr[PSP_RA] = 0;
    const kit::Preserved regs = kit::preserved();
    EXPECT_EQ(kit::call(0x43458, {kPage, 3}), 0x77u);
    EXPECT_TRUE(kit::preserved() == regs);
    EXPECT_EQ(arg(data_progress::TEST_FLAG, 1), (std::vector<uint32_t>{2022, 2103, 2018}));
    EXPECT_EQ(arg(data_progress::TEST_FLAG, 0).front(), data_progress::globals::PROGRESS_MODEL);
    const uint32_t want[6] = {5000, 5, 0, 5000, 5000, 0};
    for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(shown[i], want[i]) << i;
    EXPECT_EQ(shown[17], 5000u);
}

TEST_F(Source5, LoadStepWithoutReplacementFilesTakesThreeCalls) {
    const uint32_t s = create(3, 29);
    // A zero file request selects the path without replacements: no lookup by hash in phase 0,
    // nothing to wait for in phase 1 and no exchange at the end.
    psp_write32(s + S5_FILES, 0);
    record(0x13, 29, {{0x08, 0x2222}, {0x0C, 0x3333}});
    kit::fake(data_tables::TABLE26_TEXT, 0x0E900000);
    // Phase 0 has two gates in a fixed order. While the play files are unfinished the bundle's
    // status is not even asked for, and while the bundle is not ready no record is queried.
    kit::fake(data_tables::FINISH_PLAY_FILES, 1);
    EXPECT_EQ(step(), 1u);
    EXPECT_EQ(count(files_manager::STATUS_OR_READY), 0u);
    kit::fake(data_tables::FINISH_PLAY_FILES, 0);
    fm_status[rd(s + S5_BUNDLE)] = 0;
    EXPECT_EQ(step(), 1u);
    EXPECT_EQ(count(data_tables::QUERY_RECORD), 0u);
    fm_status.clear();
    EXPECT_EQ(step(), 1u);
    EXPECT_EQ(rd(s + S5_PHASE), 1u);
    EXPECT_EQ(arg(data_tables::TABLE26_TEXT, 1), (std::vector<uint32_t>{0x2222}));
    ASSERT_EQ(count(ui_layers::LOAD_BUNDLE_FROM), 1u);
    const auto& b = calls(ui_layers::LOAD_BUNDLE_FROM)[0].args;
    EXPECT_EQ((std::array<uint32_t, 6>{b[0], b[1], b[2], b[3], b[4], b[5]}),
              (std::array<uint32_t, 6>{kMgr, rd(s + S5_BUNDLE), 3, 0x0E900000, 0xBE, 0}));
    EXPECT_EQ(count(files_cache::GET_BY_HASH), 0u);
    EXPECT_EQ(step(), 1u);
    EXPECT_EQ(rd(s + S5_PHASE), 2u);
    kit::fake(ui_layers::LOADING, 1);
    // The 9 is a marker: a step that is still waiting must leave the create mode alone. The mode
    // becomes 1 while elements are created and 0 afterwards, so the earlier 9 is not restored.
    psp_write32(kMgr + ui_layers::ui_layer_manager::CREATE_MODE, 9);
    EXPECT_EQ(step(), 1u);
    EXPECT_EQ(rd(kMgr + ui_layers::ui_layer_manager::CREATE_MODE), 9u);
    kit::fake(ui_layers::LOADING, 0);
    uint32_t next = 0x100;
    kit::fake(ui_layers::CREATE_IN_LAYER, 0, [&] {
        EXPECT_EQ(rd(kMgr + ui_layers::ui_layer_manager::CREATE_MODE), 1u);
        psp_cpu.gpr[PSP_V0] = next++;
    });
    EXPECT_EQ(step(), 0u);
    EXPECT_EQ(rd(kMgr + ui_layers::ui_layer_manager::CREATE_MODE), 0u);
    EXPECT_EQ(arg(ui_layers::CREATE_IN_LAYER, 2),
              (std::vector<uint32_t>(std::begin(S5_PART_NAMES), std::end(S5_PART_NAMES))));
    EXPECT_EQ(arg(ui_layers::CREATE_IN_LAYER, 4), (std::vector<uint32_t>{1, 1, 1, 1, 1, 1, 0, 1, 1, 1}));
    // Key 29 aliases pictures 1 to 6 to picture 0.
    const uint32_t want[10] = {0x100, 0x100, 0x100, 0x100, 0x100, 0x100, 0x100, 0x107, 0x108, 0x109};
    // Each of the ten parts is still created, so slot 7 holds 0x107 and not 0x101. The aliasing
    // only overwrites slots 1 to 6 with the first element.
    for (uint32_t i = 0; i < 10; ++i) EXPECT_EQ(rd(s + S5_ELEMENTS + 4 * i), want[i]) << i;
    EXPECT_EQ(count(files_cache::EXCHANGE), 0u);
    EXPECT_EQ(step(), 0u);
    EXPECT_EQ(count(ui_layers::CREATE_IN_LAYER), 10u);
}

TEST_F(Source5, LoadStepFetchesWaitsForAndExchangesTheReplacementFiles) {
    struct Case { uint32_t key, column, name; bool alias; };
    // Keys 999 and 1000 sit on either side of the switch from column 0x13 with its name at 0x08 to
    // column 0x14 with its name at 0x0C. Key 1085 aliases its pictures as key 29 does, while 31
    // does not.
    for (Case c : {Case{999, 0x13, 0x08, false}, Case{1000, 0x14, 0x0C, false}, Case{1085, 0x14, 0x0C, true},
                   Case{31, 0x13, 0x08, false}}) {
        SetUp();
        const uint32_t s = create(1, c.key);
        kit::fake(ui_layers::CREATE_IN_LAYER, 0,
                  [] { psp_cpu.gpr[PSP_V0] = 0x200 + (uint32_t)count(ui_layers::CREATE_IN_LAYER); });
        record(c.column, c.key, {{0x08, 0x2222}, {0x0C, 0x3333}, {0x30, 0xF1}, {0x34, 0xF1}, {0x38, 0xF3},
                                 {0x3C, 0xF1}});
        for (uint32_t h : {0xF1u, 0xF3u, 0xD1u, 0xD2u, 0xD3u, 0xD4u}) cached(h);
        EXPECT_EQ(step(), 1u);
        EXPECT_EQ(arg(data_tables::TABLE26_TEXT, 1),
                  (std::vector<uint32_t>{c.name == 0x08 ? 0x2222u : 0x3333u})) << c.key;
        // A repeated hash is fetched again for each position, giving four lookups for two distinct
        // pictures. The release in turn drops one per position, so the two counts must stay equal.
        EXPECT_EQ(arg(files_cache::GET_BY_HASH, 1), (std::vector<uint32_t>{0xF1, 0xF1, 0xF3, 0xF1}));
        EXPECT_EQ(arg(files_cache::GET_BY_HASH, 2), (std::vector<uint32_t>(4, rd(s + S5_FILES))));
        pending(0xF3, 1);
        pending(0xF3, 0);
        pending(0xF1, 0);
        EXPECT_EQ(step(), 1u);
        EXPECT_EQ(rd(s + S5_PHASE), 1u);
        psp_write8(files_cache::globals::FILE_CACHE_LOADS + 16 + 4, 1);
        EXPECT_EQ(step(), 1u);
        EXPECT_EQ(rd(s + S5_PHASE), 2u);
        EXPECT_EQ(step(), 0u);
        // Only the first position of each distinct picture is exchanged. Position 0 pairs 0xF1
        // with 0xD1 and position 2 pairs 0xF3 with 0xD3; positions 1 and 3 repeat 0xF1 and are
        // skipped, since a second exchange would involve a picture already swapped.
        EXPECT_EQ(pairs(files_cache::EXCHANGE),
                  (std::vector<std::pair<uint32_t, uint32_t>>{{0xD1, 0xF1}, {0xD3, 0xF3}}));
        EXPECT_EQ(rd(s + S5_ELEMENTS + 4) == rd(s + S5_ELEMENTS), c.alias) << c.key;
    }
}

TEST_F(Source5, LoadStepWaitsWithoutASourceOrATableAndEndsOnAnyLaterPhase) {
    EXPECT_EQ(step(), 1u);
    const uint32_t s = create(1, 5);
    EXPECT_EQ(step(), 1u); // the query finds no table
    EXPECT_EQ(rd(s + S5_PHASE), 0u);
    EXPECT_EQ(count(ui_layers::LOAD_BUNDLE_FROM), 0u);
    EXPECT_EQ(ls_guard_count(LS_GUARD_NO_RECORD), 1u);
    // Phases past 2 count as finished and call nothing. 0xFFFFFFFF is included because a signed
    // comparison would read it as -1 and take it for an early phase.
    for (uint32_t phase : {3u, 4u, 0xFFFFFFFFu}) {
        psp_write32(s + S5_PHASE, phase);
        kit::call_log().clear();
        EXPECT_EQ(step(), 0u);
        EXPECT_TRUE(kit::call_log().empty());
    }
}

} // namespace
