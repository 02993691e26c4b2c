// The screen object: construction, destruction and the initialisation that
// starts the loads.
#include "screen9_kit.h"
#include "guest/data/tables/exports.h"
#include "guest/inline/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/layers/exports.h"
#include "guest/ui/list_sources/exports.h"
#include "guest/ui/screens/exports.h"
#include "guest/ui/windows/exports.h"

namespace s9 {
namespace {

TEST_F(Screen9, ConstructionSetsItsFieldsAndLeavesTheRest) {
    kit::fill(kObj, SIZE, 0xC3);
    EXPECT_EQ(rk::call(F_CTOR, {kObj}), kObj);
    EXPECT_EQ(w(kObj + VTABLE), (uint32_t)VT);
    for (uint32_t f : {MANAGER, PAGE, REDRAW_FLAGS, ITEM_INDEX, LIST_CURSOR, ITEM_RECORD_ID, SAVED_VALID, SNAPSHOT_OFF})
        EXPECT_EQ(w(kObj + f), 0u) << f;
    for (uint32_t f : {ARENA, DELAY, REDRAW_DELAY_A, REDRAW_DELAY_B, STEP_COUNT, REPEAT_BLOCK, LIST_TOP, LIST_COUNT,
                       PLAY_MODE, PLAYBACK, OPTION_CHOICE, SAVED_COUNT, SAVED_CURSOR, SAVED_TOP})
        EXPECT_EQ(sh(kObj + f), 0) << f;
    EXPECT_EQ(kit::bytes(kObj + STEP, 16), std::vector<uint8_t>(16, 0));
    EXPECT_EQ(b(kObj + LIST_PAGE), 0u);
    EXPECT_EQ(w(kObj + PAGE_REDRAW_TIMER), 0xFFFFFFFFu);
    EXPECT_EQ(sh(kObj + STOP_TIMEOUT), -1);
    // Element fields, lists, the play order, the preview timer and the event object stay unset.
    EXPECT_EQ(kit::bytes(kObj + PANEL_OBJ, 292 - 48), std::vector<uint8_t>(292 - 48, 0xC3));
    EXPECT_EQ(kit::bytes(kObj + LIST_IDS, LIST_BYTES), std::vector<uint8_t>(LIST_BYTES, 0xC3));
    EXPECT_EQ(kit::bytes(kObj + SAVED_IDS, LIST_BYTES), std::vector<uint8_t>(LIST_BYTES, 0xC3));
    EXPECT_EQ(kit::bytes(kObj + PLAY_START, 4 + LIST_BYTES), std::vector<uint8_t>(4 + LIST_BYTES, 0xC3));
    EXPECT_EQ(w(kObj + PREVIEW_TIMER), 0xC3C3C3C3u);
    EXPECT_EQ(w(kObj + SOUND_EVENTS), 0xC3C3C3C3u);
}

TEST_F(Screen9, DestructionFreesOnlyWithFlagBitZero) {
    for (uint32_t flags : {0u, 1u, 3u, 2u}) {
        g_log.clear();
        psp_write32(kObj + VTABLE, VT);
        rk::call(F_DTOR, {kObj, flags});
        EXPECT_EQ(w(kObj + VTABLE), (uint32_t)VT_BASE);
        const auto frees = calls_to(sys::HEAP_DELETE);
        ASSERT_EQ(frees.size(), (flags & 1) ? 1u : 0u) << flags;
        if (flags & 1) {
            EXPECT_EQ(frees[0].args[0], (uint32_t)HEAP);
            EXPECT_EQ(frees[0].args[1], kObj);
        }
    }
    g_log.clear();
    rk::call(F_DTOR, {0, 3});
    EXPECT_TRUE(g_log.empty());
    rk::call(F_RELEASE, {kObj});
    EXPECT_TRUE(g_log.empty());
}

TEST_F(Screen9, InitialisationStartsTheLoads) {
    for (bool package : {false, true}) {
        setup();
        kit::fill(kObj, SIZE, 0xC3);
        rk::call(F_CTOR, {kObj});
        psp_write32(PAGE_MIRROR, 7);
        if (package) g_scene_answers = {0x111, 0x222};
        g_log.clear();
        rk::call(F_INIT, {kObj, 0x12345, kManager, kPage});
        EXPECT_EQ(psp_read16(kObj + ARENA), 0x2345u);
        EXPECT_EQ(w(kObj + MANAGER), kManager);
        EXPECT_EQ(w(kObj + PAGE), kPage);
        EXPECT_EQ(w(PAGE_MIRROR), 0u);
        EXPECT_EQ(b(kManager + MGR_PACKAGE_FLAG), 1u);
        EXPECT_EQ(w(kObj + SOUND_EVENTS), (uint32_t)SOUND_EVENT_OBJ);
        const std::vector<uint32_t> want =
            package ? std::vector<uint32_t>{ui_windows::CREATE_DYNAMIC_CUES, kScenePackage, kScenePackage,
                                            ui_layers::LOAD_BUNDLE_FROM, ui_screens::ITEM_TABLES,
                                            data_tables::OPEN_PLAY_FILES, ui_list_sources::SOURCE4_CREATE,
                                            inlined::STEP2_SET}
                    : std::vector<uint32_t>{ui_windows::CREATE_DYNAMIC_CUES, kScenePackage, ui_layers::LOAD_BUNDLE,
                                            ui_screens::ITEM_TABLES, data_tables::OPEN_PLAY_FILES,
                                            ui_list_sources::SOURCE4_CREATE, inlined::STEP2_SET};
        EXPECT_EQ(callees(), want);
        EXPECT_EQ(nth(ui_windows::CREATE_DYNAMIC_CUES, 0).args[1], 20u);
        EXPECT_EQ(nth(kScenePackage, 0).args[0], kScene + 8);
        EXPECT_EQ(nth(kScenePackage, 0).args[1], 0u);
        if (package) {
            const Call c = nth(ui_layers::LOAD_BUNDLE_FROM, 0);
            EXPECT_EQ(std::vector<uint32_t>(c.args.begin(), c.args.begin() + 6),
                      (std::vector<uint32_t>{kManager, 0x222, 0, BUNDLE_NAME, 2000, 0}));
        } else {
            const Call c = nth(ui_layers::LOAD_BUNDLE, 0);
            EXPECT_EQ(std::vector<uint32_t>(c.args.begin(), c.args.begin() + 5),
                      (std::vector<uint32_t>{kManager, 0, BUNDLE_NAME, 2000, 0}));
        }
        EXPECT_EQ(nth(ui_screens::ITEM_TABLES, 0).args[1], 39u);
        EXPECT_EQ(nth(ui_screens::ITEM_TABLES, 0).args[2], 39u);
        EXPECT_EQ(nth(data_tables::OPEN_PLAY_FILES, 0).args[0], (uint32_t)DATABASE);
        EXPECT_EQ(nth(ui_list_sources::SOURCE4_CREATE, 0).args[0], kPage);
        EXPECT_EQ(w(kObj + STEP), 0u);
        EXPECT_EQ(nth(inlined::STEP2_SET, 0).args[0], kObj + STEP);
        EXPECT_EQ(b(kObj + LIST_PAGE), 0u);
        EXPECT_EQ(sh(kObj + STOP_TIMEOUT), -1);
    }
}

} // namespace
} // namespace s9
