// The per-frame page refresh and, frame by frame, the image loader.
#include "list_sources_kit.h"
#include "guest/audio/sound/exports.h"
#include "guest/data/tables/exports.h"
#include "guest/files/cache/exports.h"
#include "guest/files/manager/exports.h"
#include "guest/ui/layers/exports.h"
#include "guest/ui/screens/exports.h"
#include "guest/ui/windows/exports.h"

#include <set>

using namespace lsk;

namespace {

constexpr uint32_t kScreen = 0x08E40000, kScreenUpdate = 0x00098000, kDynTable = 0x08E50000;

struct Refresh : ListSourcesTest {
    std::set<uint32_t> loading_archives; // archives whose poll still answers 1
    void SetUp() override {
        ListSourcesTest::SetUp();
        loading_archives.clear();
        kit::fake(data_tables::ARCHIVE_PENDING, 0,
                  [this] { psp_cpu.gpr[PSP_V0] = loading_archives.count(psp_cpu.gpr[PSP_A1]); });
    }
    void frame() { kit::call(0x457B8, {kPage}); }
    uint32_t busy() { return rd(kPage + ui_windows::menu_page::SOURCES_LOADING); }
    uint32_t delayed() { return rd(kPage + ui_windows::menu_page::SOURCES_WAITING); }
    void screen() {
        psp_write32(kPage + ui_windows::menu_page::SCREEN, kScreen);
        psp_write32(kScreen + 0x20, kScreen + 0x80);
        psp_write16(kScreen + 0x80 + 0x20, 4);
        psp_write32(kScreen + 0x80 + 0x24, kScreenUpdate);
        kit::fake(kScreenUpdate, 0);
    }
    void counter(uint32_t s, uint32_t state, int32_t target, int32_t shown, int32_t step, uint8_t frames) {
        const uint32_t c = kPage + ui_windows::menu_page::COUNTERS + ui_windows::number_counter::SIZE * s;
        kit::plant32(c, {state, (uint32_t)target, (uint32_t)shown, (uint32_t)step});
        psp_write8(c + ui_windows::number_counter::INTERVAL, frames);
        psp_write8(c + ui_windows::number_counter::FRAMES, 0);
        psp_write32(kPage + ui_windows::menu_page::COUNTING, 1);
    }
    uint32_t shown(uint32_t s) {
        return rd(kPage + ui_windows::menu_page::COUNTERS + ui_windows::number_counter::SIZE * s +
                  ui_windows::number_counter::SHOWN);
    }
    uint32_t state(uint32_t s) {
        return rd(kPage + ui_windows::menu_page::COUNTERS + ui_windows::number_counter::SIZE * s +
                  ui_windows::number_counter::STATE);
    }
};

TEST_F(Refresh, RunsItsStepsInOrderAndNothingWithoutALayerManager) {
    screen();
    psp_write32(kPage + ui_windows::menu_page::SLOTS_USED, 1);
    kit::plant32(kPage + ui_windows::menu_page::SLOTS + 12 * 5, {0x00090003, 0x77, 1});
    kit::fake(ui_layers::ELEMENT_SETTLED, 1);
    counter(2, 2, 100, 0, 10, 0);
    kit::call(0x42320, {kPage});
    const uint32_t s = rd(kPage + ui_windows::menu_page::SOURCE2);
    psp_write32(s + LS_REQUESTED_FLAG, 1);
    psp_write16(s + LS_DELAY, 5);
    kit::call_log().clear();
    frame();
    EXPECT_EQ(kit::call_log(),
              (std::vector<uint32_t>{ui_layers::ELEMENT_SETTLED, ui_layers::RESTART_ELEMENT, ui_screens::REFRESH_ITEMS, ui_windows::COUNTER_REDRAW,
                                                       audio_sound::PLAY_SYSTEM_SOUND, ui_screens::PLACE_PICTURE,
                                                       kScreenUpdate}));
    EXPECT_EQ(arg(ui_layers::ELEMENT_SETTLED, 1), (std::vector<uint32_t>{3}));
    EXPECT_EQ(arg(ui_layers::RESTART_ELEMENT, 1), (std::vector<uint32_t>{9}));
    EXPECT_EQ(arg(ui_layers::RESTART_ELEMENT, 2), (std::vector<uint32_t>{0x77}));
    EXPECT_EQ(rd(kPage + ui_windows::menu_page::SLOTS + 12 * 5 + 8), 0u);
    EXPECT_EQ(arg(ui_screens::REFRESH_ITEMS, 1), (std::vector<uint32_t>{0xFFFFFFFFu}));
    EXPECT_EQ(arg(audio_sound::PLAY_SYSTEM_SOUND, 0), (std::vector<uint32_t>{audio_sound::globals::BGM}));
    EXPECT_EQ(arg(audio_sound::PLAY_SYSTEM_SOUND, 1), (std::vector<uint32_t>{1015}));
    EXPECT_EQ(arg(kScreenUpdate, 0), (std::vector<uint32_t>{kScreen + 4}));
    EXPECT_EQ(delayed(), 1u);
    EXPECT_EQ(rd16(s + LS_DELAY), 4u);

    psp_write32(kPage + ui_windows::menu_page::MANAGER, 0);
    kit::call_log().clear();
    frame();
    EXPECT_TRUE(kit::call_log().empty());
    EXPECT_EQ(rd16(s + LS_DELAY), 4u);
}

TEST_F(Refresh, TriggersRestartOnceTheirWatchedElementHasEnded) {
    kit::plant32(kPage + ui_windows::menu_page::SLOTS, {0x00020001, 5, 1});
    kit::plant32(kDynTable, {0x00040003, 6, 1, 0x00060005, 7, 0});
    psp_write16(kPage + ui_windows::menu_page::DYN_COUNT, 2);
    frame(); // fixed triggers are not looked at before one was posted
    EXPECT_EQ(arg(ui_layers::ELEMENT_SETTLED, 1), (std::vector<uint32_t>{}));
    psp_write32(kPage + ui_windows::menu_page::DYN_SLOTS, kDynTable);
    psp_write32(kPage + ui_windows::menu_page::SLOTS_USED, 1);
    frame(); // nothing ended yet: both stay pending
    EXPECT_EQ(arg(ui_layers::ELEMENT_SETTLED, 1), (std::vector<uint32_t>{1, 3}));
    EXPECT_EQ(rd(kPage + ui_windows::menu_page::SLOTS + 8) + rd(kDynTable + 8), 2u);
    kit::fake(ui_layers::ELEMENT_SETTLED, 1);
    frame();
    EXPECT_EQ(arg(ui_layers::RESTART_ELEMENT, 1), (std::vector<uint32_t>{2, 4}));
    EXPECT_EQ(rd(kPage + ui_windows::menu_page::SLOTS + 8) + rd(kDynTable + 8), 0u);
    // A table address of 0 with a count is skipped.
    psp_write32(kPage + ui_windows::menu_page::DYN_SLOTS, 0);
    psp_write32(kPage + ui_windows::menu_page::SLOTS_USED, 0);
    const size_t tested = count(ui_layers::ELEMENT_SETTLED);
    frame();
    EXPECT_EQ(count(ui_layers::ELEMENT_SETTLED), tested);
}

TEST_F(Refresh, CountersRollToTheirTargetAndTickEverySixthFrame) {
    counter(0, 2, 20, 0, 7, 1);
    counter(1, 2, 0, 20, -7, 0);
    counter(2, 2, 30, 0, 10, 3);
    counter(3, 1, 30, 0, 10, 0); // prepared, not counting
    std::vector<uint32_t> a, b, c;
    for (int f = 0; f < 9; ++f) {
        frame();
        a.push_back(shown(0));
        b.push_back(shown(1));
        c.push_back(shown(2));
    }
    EXPECT_EQ(a, (std::vector<uint32_t>{7, 14, 20, 20, 20, 20, 20, 20, 20}));
    EXPECT_EQ(b, (std::vector<uint32_t>{13, 6, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(c, (std::vector<uint32_t>{0, 0, 10, 10, 10, 20, 20, 20, 30}));
    EXPECT_EQ(state(0), 3u);
    EXPECT_EQ(state(1), 3u);
    EXPECT_EQ(state(2), 3u);
    EXPECT_EQ(state(3), 1u);
    EXPECT_EQ(shown(3), 0u);
    EXPECT_EQ(count(audio_sound::PLAY_SYSTEM_SOUND), 2u); // frames 1 and 7
    EXPECT_EQ(rd16(kPage + ui_windows::menu_page::TICK), 3u);
    frame(); // nothing counts: the countdown stays
    EXPECT_EQ(rd16(kPage + ui_windows::menu_page::TICK), 3u);
    // Without the counter flag a counting slot does not count.
    counter(4, 2, 50, 0, 5, 0);
    psp_write32(kPage + ui_windows::menu_page::COUNTING, 0);
    frame();
    EXPECT_EQ(shown(4), 0u);
}

TEST_F(Refresh, ACounterLandingOnItsTargetStopsThere) {
    counter(0, 2, 0, 20, -10, 0);
    counter(1, 2, 20, 0, 10, 0);
    frame();
    frame();
    EXPECT_EQ(shown(0), 0u);
    EXPECT_EQ(shown(1), 20u);
    EXPECT_EQ(state(0), 3u);
    EXPECT_EQ(state(1), 3u);
}

TEST_F(Refresh, AStepOfZeroAboveItsTargetTicksForEver) {
    counter(0, 2, 5, 9, 0, 0);
    for (int f = 0; f < 13; ++f) frame();
    EXPECT_EQ(state(0), 2u);
    EXPECT_EQ(shown(0), 9u);
    EXPECT_EQ(count(audio_sound::PLAY_SYSTEM_SOUND), 3u);
    EXPECT_EQ(count(ui_windows::COUNTER_REDRAW), 13u);
}

// ---- the image loader, frame by frame --------------------------------------------------
struct Loader : Refresh {
    uint32_t s = 0;
    // Source 2 with deferred ids on entries 0 and 1, the records of both ids
    // (data-file ids 40 and 41) and their picture keys.
    void two_requests() {
        kit::call(0x42320, {kPage});
        s = rd(kPage + ui_windows::menu_page::SOURCE2);
        kit::plant32(0x08E00000, {4000, 4001});
        kit::call(0x42600, {kPage, 0x08E00000, 2});
        record(19, 4000, {{68, 0x6A}}, 3);
        record(19 + 1, 4001, {{72, 0x6B}}, 4);
        kit::plant16(kIds + 6, {40, 41});
    }
    uint32_t state_of(uint32_t j) { return rd8(s + LS_LOAD_STATE + j); }
};

// Ids are whole words: one above 16 bits is deferred and kept as it is.
TEST_F(Loader, ADeferredIdIsKeptAsAWholeWord) {
    kit::call(0x42320, {kPage});
    s = rd(kPage + ui_windows::menu_page::SOURCE2);
    kit::plant32(0x08E00000, {0x00012345});
    kit::call(0x42600, {kPage, 0x08E00000, 1});
    EXPECT_EQ(rd(s + LS_REQUESTED), 0x00012345u);
}

TEST_F(Loader, ADeferredIdLoadsAfterTheCountdownThroughArchiveAndPicture) {
    two_requests();
    for (int f = 1; f <= 59; ++f) {
        frame();
        ASSERT_EQ(delayed(), 1u) << f;
        ASSERT_EQ(busy(), 0u) << f;
    }
    frame(); // the 60th: the countdown ends, nothing starts yet
    EXPECT_EQ(delayed(), 1u);
    EXPECT_EQ(busy(), 1u);
    EXPECT_EQ(rd16(s + LS_COUNTER), 30u);
    EXPECT_EQ(count(data_tables::ACQUIRE_ARCHIVE), 0u);
    loading_archives = {0xAC000028};
    frame(); // start of entry 0 only: one load per source
    EXPECT_EQ(delayed(), 0u);
    EXPECT_EQ(busy(), 1u);
    EXPECT_EQ(arg(data_tables::QUERY_RECORD_SET, 1), (std::vector<uint32_t>{19}));
    EXPECT_EQ(arg(data_tables::ACQUIRE_ARCHIVE, 1), (std::vector<uint32_t>{40}));
    EXPECT_EQ(arg(files_manager::SET_EXCLUSIVE, 1), (std::vector<uint32_t>{0xAC000028}));
    EXPECT_EQ(rd(s + LS_LOADING), 4000u);
    EXPECT_EQ(rd(s + LS_REQUESTED), 0u);
    EXPECT_EQ(rd(s + LS_REQUESTED + 4), 4001u);
    EXPECT_EQ(rd(s + LS_BUSY), 1u);
    EXPECT_EQ(state_of(0), 0u);
    frame(); // archive still loading
    EXPECT_EQ(count(files_cache::GET_BY_HASH), 0u);
    loading_archives.clear();
    frame(); // archive in: the picture is asked for from it
    EXPECT_EQ(arg(files_cache::GET_BY_HASH, 1), (std::vector<uint32_t>{0x6A}));
    EXPECT_EQ(arg(files_cache::GET_BY_HASH, 2), (std::vector<uint32_t>{0xAC000028}));
    EXPECT_EQ(state_of(0), 1u);
    pending(0x6A, 0);
    frame(); // picture still loading
    EXPECT_EQ(count(ui_layers::SET_OBJECT_ROW_PICTURES), 1u); // only the show of the placeholders
    psp_write8(files_cache::globals::FILE_CACHE_LOADS + 4, 1);
    frame(); // shown and the loader's reference dropped; then entry 1 starts
    EXPECT_EQ(count(ui_layers::SET_OBJECT_ROW_PICTURES), 2u);
    EXPECT_EQ(rd(s + 504), 0x6Au);
    EXPECT_EQ(arg(files_cache::RELEASE, 1).back(), 0x6Au);
    EXPECT_EQ(state_of(0), 2u);
    EXPECT_EQ(rd(s + LS_LOADING), 0u);
    EXPECT_EQ(arg(data_tables::QUERY_RECORD_SET, 1).back(), 20u);
    EXPECT_EQ(rd(s + LS_LOADING + 4), 4001u);
    EXPECT_EQ(rd(s + LS_BUSY), 1u);
}

// The loading is a function of its own: entered on its own it serves a
// page that the refresh would skip (no layer manager), sets the busy flag
// and leaves the flags that the refresh clears and forces to it.
TEST_F(Loader, TheLoaderIsAFunctionOfItsOwn) {
    two_requests();
    psp_write16(s + LS_DELAY, 0);
    psp_write32(kPage + ui_windows::menu_page::MANAGER, 0);
    psp_write32(kPage + ui_windows::menu_page::SOURCES_WAITING, 0x77);
    psp_write32(kPage + ui_windows::menu_page::LOAD_FAILED, 1);
    kit::call_log().clear();
    psp_cpu.gpr[PSP_RA] = 0;
    const kit::Preserved regs = kit::preserved();
    kit::call(0x45A18, {kPage});
    EXPECT_TRUE(kit::preserved() == regs);
    EXPECT_EQ(kit::call_log(),
              (std::vector<uint32_t>{data_tables::QUERY_RECORD_SET, data_tables::ACQUIRE_ARCHIVE, files_manager::SET_EXCLUSIVE}));
    EXPECT_EQ(rd(s + LS_LOADING), 4000u);
    EXPECT_EQ(busy(), 1u);
    EXPECT_EQ(delayed(), 0x77u);
}

TEST_F(Loader, AMissingArchiveOrAnIdWithoutARecordSetsTheLoadError) {
    two_requests();
    psp_write16(s + LS_DELAY, 0);
    frame(); // start entry 0
    psp_write8(LS_FM_FAILED, 1);
    psp_write8(LS_FM_MESSAGE, 1);
    frame();
    EXPECT_EQ(rd(kPage + ui_windows::menu_page::LOAD_FAILED), 1u);
    EXPECT_EQ(busy(), 0u); // forced back by the error
    EXPECT_EQ(rd8(LS_FM_FAILED) + rd8(LS_FM_MESSAGE), 0u);
    EXPECT_EQ(state_of(0), 2u);
    EXPECT_EQ(rd(s + LS_LOADING), 0u);
    EXPECT_EQ(rd(s + LS_LOADING + 4), 4001u); // the source was free for entry 1 at once
    EXPECT_EQ(rd(s + LS_ARCHIVE), 0xAC000028u); // kept: no other load until cleared
    EXPECT_EQ(count(files_cache::GET_BY_HASH), 0u);

    // An id that selects no record (the index at the count) never opens an archive.
    SetUp();
    two_requests();
    records.clear();
    miss_record = kRecords;
    miss_index = 100;
    record(20, 4001, {{72, 0x6B}}, 4);
    psp_write16(s + LS_DELAY, 0);
    frame(); // entry 0 fails at once, so entry 1 starts in the same frame
    EXPECT_EQ(arg(data_tables::ACQUIRE_ARCHIVE, 1), (std::vector<uint32_t>{41}));
    EXPECT_EQ(rd(kPage + ui_windows::menu_page::LOAD_FAILED), 1u);
    EXPECT_EQ(rd(s + LS_REQUESTED), 0u);
    EXPECT_EQ(state_of(0), 2u);
    EXPECT_EQ(rd(s + LS_LOADING + 4), 4001u);
    EXPECT_EQ(ls_guard_count(LS_GUARD_MISSING_ID), 1u);

    // The failure marks its own entry only: entry 1, done before, stays done.
    SetUp();
    two_requests();
    psp_write32(s + LS_REQUESTED + 4, 0);
    psp_write8(s + LS_LOAD_STATE + 1, 2);
    psp_write16(s + LS_DELAY, 0);
    frame(); // start entry 0
    psp_write8(LS_FM_FAILED, 1);
    frame();
    EXPECT_EQ(state_of(0), 2u);
    EXPECT_EQ(state_of(1), 2u);
}

TEST_F(Loader, ASuspendedPageDropsRequestsButFinishesLoadsInFlight) {
    two_requests();
    psp_write16(s + LS_DELAY, 0);
    frame(); // entry 0 starts
    psp_write32(kPage + ui_windows::menu_page::STOP_LOADING, 1);
    frame(); // entry 0 asks for its picture; entry 1 is not started (busy)
    EXPECT_EQ(rd(s + LS_REQUESTED + 4), 4001u);
    frame(); // entry 0 shown under the suspend: only the archive is given up
    EXPECT_EQ(state_of(0), 2u);
    EXPECT_EQ(rd(s + 504), 0x130C9712u);
    EXPECT_EQ(arg(data_tables::RELEASE_ARCHIVE, 1).back(), 0xAC000028u);
    EXPECT_EQ(rd(s + LS_ARCHIVE), 0u);
    EXPECT_EQ(arg(files_cache::RELEASE, 1).back(), 0x6Au);
    // Free again, entry 1 reaches its start in the same frame and is dropped.
    EXPECT_EQ(rd(s + LS_REQUESTED + 4), 0u);
    EXPECT_EQ(state_of(1), 2u);
    EXPECT_EQ(rd(s + LS_BUSY), 0u);
    EXPECT_EQ(busy(), 1u);
    EXPECT_EQ(count(data_tables::ACQUIRE_ARCHIVE), 1u);
}

TEST_F(Loader, FourSourcesLoadAtOnceInTheirVisitOrder) {
    for (uint32_t f : {0x41D3C, 0x42320, 0x428C4, 0x42E60}) kit::call(f, {kPage});
    const uint32_t slots[4] = {ui_windows::menu_page::SOURCE1, ui_windows::menu_page::SOURCE3,
                               ui_windows::menu_page::SOURCE2, ui_windows::menu_page::SOURCE4};
    for (uint32_t k = 0; k < 4; ++k) {
        const uint32_t src = rd(kPage + slots[k]);
        psp_write32(src + LS_REQUESTED_FLAG, 1);
        kit::plant32(src + LS_REQUESTED, {100 + k, 200 + k});
    }
    record(19, 100, {{32, 0x1A}, {36, 0x1B}});
    record(19, 101, {});
    record(19, 102, {});
    record(1, 103, {}, 5);
    frame();
    EXPECT_EQ(arg(data_tables::QUERY_RECORD_SET, 2), (std::vector<uint32_t>{100, 101, 102, 103}));
    EXPECT_EQ(arg(data_tables::QUERY_RECORD_SET, 1), (std::vector<uint32_t>{19, 19, 19, 1}));
    frame(); // archives in: source 1 asks for both of its pictures
    EXPECT_EQ(arg(files_cache::GET_BY_HASH, 1).front(), 0x1Au);
    EXPECT_EQ(arg(files_cache::GET_BY_HASH, 1).at(1), 0x1Bu);
    EXPECT_EQ(count(files_cache::GET_BY_HASH), 5u);
    pending(0x1B, 0);
    frame(); // source 1 waits for picture 1; the others are shown
    const uint32_t s1 = rd(kPage + ui_windows::menu_page::SOURCE1);
    EXPECT_EQ(rd8(s1 + LS_LOAD_STATE), 1u);
    EXPECT_EQ(count(files_cache::RELEASE), 3u);
    psp_write8(files_cache::globals::FILE_CACHE_LOADS + 4, 1);
    frame();
    EXPECT_EQ(rd8(s1 + LS_LOAD_STATE), 2u);
    EXPECT_EQ(count(files_cache::RELEASE), 5u);
    EXPECT_EQ(rd(s1 + 0x194 + 8), 0x1Au);
    EXPECT_EQ(rd(s1 + 0x194 + 12), 0x1Bu);
}

TEST_F(Loader, EachSourceIsServedForItsOwnEntryCountSource4ForFour) {
    for (uint32_t f : {0x41D3C, 0x42320, 0x428C4, 0x42E60}) kit::call(f, {kPage});
    struct Case { uint32_t slot, entry; bool served; };
    const Case cases[] = {{ui_windows::menu_page::SOURCE1, 3, true},
                          {ui_windows::menu_page::SOURCE3, 3, true},
                          {ui_windows::menu_page::SOURCE2, 9, true},
                          {ui_windows::menu_page::SOURCE4, 4, false}};
    for (const Case& c : cases) {
        const uint32_t src = rd(kPage + c.slot);
        psp_write32(src + LS_REQUESTED_FLAG, 1);
        psp_write32(src + LS_REQUESTED + 4 * c.entry, 300 + c.entry);
        record(c.slot == ui_windows::menu_page::SOURCE4 ? 1 : 19, 300 + c.entry, {});
    }
    frame();
    for (const Case& c : cases) {
        const uint32_t src = rd(kPage + c.slot);
        EXPECT_EQ(rd(src + LS_LOADING + 4 * c.entry), c.served ? 300 + c.entry : 0) << std::hex << c.slot;
    }
    EXPECT_EQ(count(data_tables::ACQUIRE_ARCHIVE), 3u);
}

} // namespace
