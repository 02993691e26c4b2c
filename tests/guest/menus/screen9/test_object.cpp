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
    // The pattern makes an untouched field visible: without it a field that was never set could
    // pass for one that was cleared.
    kit::fill(kObj, SIZE, 0xC3);
    EXPECT_EQ(rk::call(F_CTOR, {kObj}), kObj);
    EXPECT_EQ(w(kObj + ui_screens::menu_screen::VTABLE), 0xF7228u);
    for (uint32_t f :
         std::initializer_list<uint32_t>{ui_screens::menu_screen::LAYERS, ui_screens::menu_screen::PAGE, REDRAW_FLAGS,
                                         ITEM_INDEX, LIST_CURSOR, ITEM_RECORD_ID, SAVED_VALID, SNAPSHOT_OFF})
        EXPECT_EQ(w(kObj + f), 0u) << f;
    // These fields are halfwords and are read as such. A 32-bit read could take in neighbouring
    // bytes that the constructor leaves alone.
    for (uint32_t f : std::initializer_list<uint32_t>{
             ui_screens::menu_screen::ARENA, DELAY, REDRAW_DELAY_A, REDRAW_DELAY_B, STEP_COUNT, REPEAT_BLOCK, LIST_TOP,
             LIST_COUNT, PLAY_MODE, PLAYBACK, OPTION_CHOICE, SAVED_COUNT, SAVED_CURSOR, SAVED_TOP})
        EXPECT_EQ(sh(kObj + f), 0) << f;
    EXPECT_EQ(kit::bytes(kObj + STEP, 16), std::vector<uint8_t>(16, 0));
    EXPECT_EQ(b(kObj + LIST_PAGE), 0u);
    // Both timers start at -1 rather than 0, so that idle differs from a countdown that has
    // reached 0.
    EXPECT_EQ(w(kObj + PAGE_REDRAW_TIMER), 0xFFFFFFFFu);
    EXPECT_EQ(sh(kObj + STOP_TIMEOUT), -1);
    // Element fields, lists, the play order, the preview timer and the event object stay unset.
    EXPECT_EQ(kit::bytes(kObj + PANEL_OBJ, 292 - 48), std::vector<uint8_t>(292 - 48, 0xC3));
    // The slots keep their old bytes, so an empty list is recognised by its length of 0 and not by
    // its contents.
    EXPECT_EQ(kit::bytes(kObj + LIST_IDS, LIST_BYTES), std::vector<uint8_t>(LIST_BYTES, 0xC3));
    EXPECT_EQ(kit::bytes(kObj + SAVED_IDS, LIST_BYTES), std::vector<uint8_t>(LIST_BYTES, 0xC3));
    EXPECT_EQ(kit::bytes(kObj + PLAY_START, 4 + LIST_BYTES), std::vector<uint8_t>(4 + LIST_BYTES, 0xC3));
    EXPECT_EQ(w(kObj + PREVIEW_TIMER), 0xC3C3C3C3u);
    EXPECT_EQ(w(kObj + SOUND_EVENTS), 0xC3C3C3C3u);
    // Nothing outside the fields it clears or sets.
    kit::Untouched u(kObj, 948);
    rk::call(F_CTOR, {kObj});
    // Each pair is an offset and a length: {36, 12} ends at 48, just where the unset element
    // fields begin. Bytes 944 to 947 are missing from the list because the initialisation writes
    // them, not the constructor.
    EXPECT_TRUE(u.only({{0, 2}, {4, 4}, {8, 16}, {24, 4}, {28, 2}, {32, 4}, {36, 12}, {292, 1}, {296, 20},
                        {514, 10}, {722, 10}, {940, 2}}));
}

TEST_F(Screen9, DestructionFreesOnlyWithFlagBitZero) {
    // The values 2 and 3 show that bit 0 alone decides: 3 frees the object and 2 does not,
    // although bit 1 is set in both.
    for (uint32_t flags : {0u, 1u, 3u, 2u}) {
        g_log.clear();
        // Put back before each round, since the destructor replaces the table and a leftover from
        // the round before would hide a missing write.
        psp_write32(kObj + ui_screens::menu_screen::VTABLE, VT);
        rk::call(F_DTOR, {kObj, flags});
        EXPECT_EQ(w(kObj + ui_screens::menu_screen::VTABLE), (uint32_t)0xF78B0u);
        const auto frees = calls_to(sys::HEAP_DELETE);
        ASSERT_EQ(frees.size(), (flags & 1) ? 1u : 0u) << flags;
        if (flags & 1) {
            EXPECT_EQ(frees[0].args[0], (uint32_t)sys::globals::HEAP);
            EXPECT_EQ(frees[0].args[1], kObj);
        }
    }
    g_log.clear();
    // Flag 3 asks for the object to be freed, but a null object is left alone and no call is made.
    rk::call(F_DTOR, {0, 3});
    EXPECT_TRUE(g_log.empty());
    rk::call(F_RELEASE, {kObj});
    EXPECT_TRUE(g_log.empty());
}

TEST_F(Screen9, InitialisationStartsTheLoads) {
    // The two rounds take the two ways of loading the bundle: the scene offers no package in the
    // first and has one in the second.
    for (bool package : {false, true}) {
        setup();
        kit::fill(kObj, SIZE, 0xC3);
        rk::call(F_CTOR, {kObj});
        // Any value other than 0 would do; it shows that the initialisation resets the variable.
        psp_write32(data_progress::globals::SCRIPT_VAR_189, 7);
        if (package) g_scene_answers = {0x111, 0x222};
        g_log.clear();
        kit::Untouched u(kObj, SIZE, {{32, 4}});
        rk::call(F_INIT, {kObj, 0x12345, kManager, kPage});
        EXPECT_TRUE(u.only({{0, 2}, {4, 4}, {8, 16}, {24, 4}, {944, 4}}));
        // Only the low half of the argument fits the field, so 0x12345 is stored as 0x2345.
        EXPECT_EQ(psp_read16(kObj + ui_screens::menu_screen::ARENA), 0x2345u);
        EXPECT_EQ(w(kObj + ui_screens::menu_screen::LAYERS), kManager);
        EXPECT_EQ(w(kObj + ui_screens::menu_screen::PAGE), kPage);
        EXPECT_EQ(w(data_progress::globals::SCRIPT_VAR_189), 0u);
        EXPECT_EQ(b(kManager + ui_layers::ui_layer_manager::LOAD_OPTION), 1u);
        EXPECT_EQ(w(kObj + SOUND_EVENTS), 0x0020ADC0u);
        const std::vector<uint32_t> want =
            package ? std::vector<uint32_t>{ui_windows::CREATE_DYNAMIC_CUES, kScenePackage, kScenePackage,
                                            ui_layers::LOAD_BUNDLE_FROM, ui_screens::ITEM_TABLES,
                                            data_tables::OPEN_PLAY_FILES, ui_list_sources::SOURCE4_CREATE,
                                            inlined::STEP2_SET}
                    : std::vector<uint32_t>{ui_windows::CREATE_DYNAMIC_CUES, kScenePackage, ui_layers::LOAD_BUNDLE,
                                            ui_screens::ITEM_TABLES, data_tables::OPEN_PLAY_FILES,
                                            ui_list_sources::SOURCE4_CREATE, inlined::STEP2_SET};
        // The order is part of the check. With a package the scene is asked twice and
        // LOAD_BUNDLE_FROM replaces LOAD_BUNDLE; the other calls are the same.
        EXPECT_EQ(callees(), want);
        EXPECT_EQ(nth(ui_windows::CREATE_DYNAMIC_CUES, 0).args[1], 20u);
        EXPECT_EQ(nth(kScenePackage, 0).args[0], kScene + 8);
        EXPECT_EQ(nth(kScenePackage, 0).args[1], 0u);
        if (package) {
            const Call c = nth(ui_layers::LOAD_BUNDLE_FROM, 0);
            // 0x222 is the second of the two scene answers, so that one is handed to the loader
            // and not the first. The remaining arguments match those of LOAD_BUNDLE.
            EXPECT_EQ(std::vector<uint32_t>(c.args.begin(), c.args.begin() + 6),
                      (std::vector<uint32_t>{kManager, 0x222, 0, 0xEB510u, 2000, 0}));
        } else {
            const Call c = nth(ui_layers::LOAD_BUNDLE, 0);
            EXPECT_EQ(std::vector<uint32_t>(c.args.begin(), c.args.begin() + 5),
                      (std::vector<uint32_t>{kManager, 0, 0xEB510u, 2000, 0}));
        }
        EXPECT_EQ(nth(ui_screens::ITEM_TABLES, 0).args[1], 39u);
        EXPECT_EQ(nth(ui_screens::ITEM_TABLES, 0).args[2], 39u);
        EXPECT_EQ(nth(data_tables::OPEN_PLAY_FILES, 0).args[0], (uint32_t)data_tables::globals::GAME_DATABASE);
        EXPECT_EQ(nth(ui_list_sources::SOURCE4_CREATE, 0).args[0], kPage);
        // STEP itself still reads 0 after the initialisation, so the step change is checked
        // through the address handed to STEP2_SET.
        EXPECT_EQ(w(kObj + STEP), 0u);
        EXPECT_EQ(nth(inlined::STEP2_SET, 0).args[0], kObj + STEP);
    }
}

} // namespace
} // namespace s9
