// The menu page: its init image, bind with and without the flow
// notification, draw, close screen and release against recording fakes of
// the screen's virtual table, and the item reset's order.
#include "windows_kit.h"
#include "guest/data/tables/exports.h"
#include "guest/flow/exports.h"
#include "guest/shell/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/dialogs/exports.h"
#include "guest/ui/list_sources/exports.h"

using namespace win;

namespace {

// These tests run the menu page's life cycle by address: init, bind, draw, close screen, item
// reset and release. The page reaches its screen only through a virtual table, so a zeroed block
// at kScreen gets a table at kVtable whose functions are recorded fakes. Each test plants page
// fields, makes the call, then compares the page's bytes and the order of the calls in g_log.
// Order matters most in the release, which closes the screen, resets the items, releases sources
// and archives, and frees the slot array before the page itself.
constexpr uint32_t kScreen = 0x08A00000, kVtable = 0x08A00100;
constexpr uint32_t kDeleteFn = 0x08A01000, kReleaseFn = 0x08A01100, kDrawFn = 0x08A01200;

// The fixture rebuilds the fake screen for every test. The page itself is not prepared here, so
// each test fills it with the pattern it needs.
class MenuPage : public ::testing::Test {
protected:
    void SetUp() override {
        setup();
        // Calls to these three addresses are logged with their arguments; no real screen code
        // stands behind them.
        for (uint32_t a : {kDeleteFn, kReleaseFn, kDrawFn}) record(a);
        kit::fill(kScreen, 0x40, 0);
        kit::fill(kVtable, 0x40, 0);
        psp_write32(kScreen + ui_screens::menu_screen::VTABLE, kVtable);
        // Entries {s16 adjustment, s16, u32 function}: each its own adjustment.
        const std::pair<uint32_t, uint32_t> entries[] = {{ui_screens::menu_screen::VSLOT_DESTRUCTOR, kDeleteFn},
                                                         {ui_screens::menu_screen::VSLOT_CLOSE, kReleaseFn},
                                                         {ui_screens::menu_screen::VSLOT_DRAW, kDrawFn}};
        // The destructor gets -8, close -4 and draw 0. Because they differ, a call that used
        // another entry's adjustment would pass the wrong object address.
        int16_t adjust = -8;
        for (auto [off, fnaddr] : entries) {
            // The adjustment is stored as 16 bits, -8 becoming 0xFFF8, so the caller has to
            // sign-extend it before adding it to the screen's address.
            psp_write16(kVtable + off, (uint16_t)adjust);
            psp_write32(kVtable + off + 4, fnaddr);
            adjust += 4;
        }
    }
};

TEST_F(MenuPage, InitLaysThePageOutEmpty) {
    // With 0xA5 everywhere, a byte that init leaves alone stays distinguishable from one it sets
    // to zero.
    kit::fill(kPage, MP_SIZE, 0xA5);
    // Only the low half of the arena argument is kept, 0x1234 here, and init returns the page.
    EXPECT_EQ(call(0x40710, {kPage, 0xABCD1234}), kPage);
    std::vector<uint8_t> want(MP_SIZE, 0xA5);
    auto put32 = [&](uint32_t off, uint32_t v) { std::memcpy(&want[off], &v, 4); };
    auto put16 = [&](uint32_t off, uint16_t v) { std::memcpy(&want[off], &v, 2); };
    put16(MP_ARENA, 0x1234);
    for (uint32_t off : {MP_MANAGER, MP_WORD8, MP_SCREEN, MP_OWNER, MP_SLOT_COUNT_WORD, MP_DYN_SLOTS}) put32(off, 0);
    for (uint32_t i = 0; i < FIXED_SLOTS; ++i)
        for (uint32_t b = 0; b < SLOT_SIZE; ++b) want[MP_SLOTS + SLOT_SIZE * i + b] = 0;
    // In each counter the first 0x14 bytes are cleared and three fields get their starting values;
    // whatever else the counter holds must keep 0xA5.
    for (uint32_t i = 0; i < COUNTERS; ++i) {
        const uint32_t k = MP_COUNTERS + COUNTER_SIZE * i;
        for (uint32_t b = 0; b < 0x14; ++b) want[k + b] = 0;
        want[k + NC_DIGIT_COUNT] = 6;
        want[k + NC_INTERVAL] = 5;
        want[k + NC_FRAMES] = 0;
    }
    for (uint32_t off = MP_SOURCES; off < MP_STOP_LOADING; ++off) want[off] = 0;
    // Comparing the whole page also catches a write to a field that the list above does not name.
    EXPECT_EQ(kit::bytes(kPage, MP_SIZE), want);
}

TEST_F(MenuPage, BindClearsTheFlagsAndTellsTheFlowUnlessQuiet) {
    struct Row {
        uint32_t owner;
        bool flow;
    };
    // Only an exact match with the quiet owner silences the flow. Zero and the value next to it
    // both notify.
    for (Row row : {Row{MW_OWNER_QUIET, false}, Row{0, true}, Row{MW_OWNER_QUIET + 1, true}}) {
        setup();
        // The pattern tells cleared fields from untouched ones: a slot's pending word becomes 0
        // while its flag word must still read 0x11111111.
        kit::fill(kPage, MP_SIZE, 0x11);
        // The manager starts zeroed, so the 1 found in ATTACH afterwards can only come from bind.
        kit::fill(kManager, 0x301C, 0);
        psp_write32(kPage + MP_OWNER, row.owner);
        kit::Untouched flags(files_manager::globals::FILE_MANAGER_MISSING_FLAG, 4, {}, 0);
        // Both flags are raised first so that the zeros read after the call prove bind cleared
        // them.
        psp_write8(files_manager::globals::FILE_MANAGER_MISSING_FLAG, 1);
        psp_write8(files_manager::globals::FILE_MANAGER_ALT_ERROR_FLAG, 1);
        flags.rearm();
        call(0x41068, {kPage, kManager});
        EXPECT_TRUE(flags.only({{0, 2}})); // the two flag bytes, nothing after them
        EXPECT_EQ(w32(kPage + MP_MANAGER), kManager);
        EXPECT_EQ(w32(kManager + ui_layers::ui_layer_manager::ATTACH), 1u);
        for (uint32_t off : {MP_WORD10, MP_SLOT_COUNT_WORD, MP_SLOTS_USED, MP_COUNTING, MP_STOP_LOADING})
            EXPECT_EQ(w32(kPage + off), 0u) << std::hex << off;
        EXPECT_EQ(psp_read8(files_manager::globals::FILE_MANAGER_MISSING_FLAG), 0u);
        EXPECT_EQ(psp_read8(files_manager::globals::FILE_MANAGER_ALT_ERROR_FLAG), 0u);
        for (uint32_t i = 0; i < FIXED_SLOTS; ++i) {
            const uint32_t slot = kPage + MP_SLOTS + SLOT_SIZE * i;
            EXPECT_EQ(w32(slot + CS_PENDING), 0u);
            EXPECT_EQ(w32(slot + CS_FLAG), 0x11111111u); // only the pending words
        }
        EXPECT_EQ(w32(kPage + MP_WORD8), 0x11111111u);
        // The notification is a single dispatch to the flow controller with two zero arguments, or
        // none at all for the quiet owner.
        const auto flow = calls_to(flow::DISPATCH);
        ASSERT_EQ(flow.size(), row.flow ? 1u : 0u) << std::hex << row.owner;
        if (row.flow) {
            EXPECT_EQ(flow[0].args[0], flow::globals::FLOW_CONTROLLER);
            EXPECT_EQ(flow[0].args[1], 0u);
            EXPECT_EQ(flow[0].args[2], 0u);
        }
    }
}

TEST_F(MenuPage, DrawCallsTheScreensDrawEntry) {
    // A zeroed page has no screen, and draw must then return without reading a virtual table.
    kit::fill(kPage, MP_SIZE, 0);
    call(0x410F8, {kPage});
    EXPECT_TRUE(g_log.empty());
    psp_write32(kPage + MP_SCREEN, kScreen);
    call(0x410F8, {kPage});
    ASSERT_EQ(callees(), std::vector<uint32_t>{kDrawFn});
    EXPECT_EQ(g_log[0].args[0], kScreen + 0); // draw's adjustment is 0
}

TEST_F(MenuPage, CloseScreenReleasesBeforeDeleting) {
    // Without a screen nothing is written, not even the closed flag.
    kit::fill(kPage, MP_SIZE, 0);
    // The 7 is a marker: were the closed flag written without a screen, it would change.
    psp_write32(kPage + MP_CLOSED, 7);
    call(0x40814, {kPage});
    EXPECT_TRUE(g_log.empty());
    EXPECT_EQ(w32(kPage + MP_CLOSED), 7u);

    for (bool hook_clears : {false, true}) {
        g_log.clear();
        psp_write32(kPage + MP_SCREEN, kScreen);
        psp_write32(kPage + MP_CLOSED, 0);
        // The release hook may itself clear the page's screen pointer. The page has to read the
        // pointer again after the hook, because deleting through the earlier value would destroy a
        // screen that is already gone.
        answer(kReleaseFn, [hook_clears](const Call&) {
            if (hook_clears) psp_write32(kPage + MP_SCREEN, 0);
            return 0u;
        });
        call(0x40814, {kPage});
        const std::vector<uint32_t> want = hook_clears ? std::vector<uint32_t>{kReleaseFn}
                                                       : std::vector<uint32_t>{kReleaseFn, kDeleteFn};
        EXPECT_EQ(callees(), want);
        EXPECT_EQ(g_log[0].args[0], kScreen - 4); // the release hook's adjustment
        if (!hook_clears) {
            EXPECT_EQ(g_log[1].args[0], kScreen - 8);
            EXPECT_EQ(g_log[1].args[1], 3u);
        }
        // Both paths end in the same state, with no screen and the closed flag set, whoever
        // cleared the pointer.
        EXPECT_EQ(w32(kPage + MP_SCREEN), 0u);
        EXPECT_EQ(w32(kPage + MP_CLOSED), 1u);
    }
}

// Three items (the middle one holds a resource, the first is a null entry)
// and two anchors.
void plant_items() {
    kit::fill(kPage + MP_ITEMS, 60 * 4 * 2, 0);
    // The item block has room for three items, but entry 0 stays null, so its 128 bytes are never
    // pointed to. Item i lies at items + 128 * i.
    const uint32_t items = new_object(3 * 128), anchors = new_object(2 * 8);
    psp_write32(kPage + MP_ITEMS + 0, 0);
    for (uint32_t i = 1; i < 3; ++i) {
        psp_write32(kPage + MP_ITEMS + 4 * i, items + 128 * i);
        psp_write32(items + 128 * i + ui_screens::screen_item::TEXT_KEY, 0x100 + i);
        psp_write32(items + 128 * i + ui_screens::screen_item::RESOURCE, 0x08B00000);
    }
    // Items 1 and 2 both have a resource and a key, but only item 1 has a text object. That is why
    // the reset discards exactly one text.
    psp_write32(items + 128 * 1 + ui_screens::screen_item::TEXT, 0x55);
    for (uint32_t i = 0; i < 2; ++i) psp_write32(kPage + MP_ANCHORS + 4 * i, anchors + 8 * i);
    psp_write16(kPage + MP_ITEM_COUNT, 3);
    psp_write16(kPage + MP_ANCHOR_COUNT, 2);
}

TEST_F(MenuPage, ResetItemsFreesAnchorsThenItemsFromTheLast) {
    kit::fill(kPage, MP_SIZE, 0);
    plant_items();
    // Entry 0 is null, so the block's base is found from entry 1, less its 128 bytes.
    const uint32_t items = w32(kPage + MP_ITEMS + 4) - 128, anchors = w32(kPage + MP_ANCHORS);
    kit::Untouched page(kPage, MP_SIZE, {{MP_ITEMS, 4 * 3}, {MP_ANCHORS, 4 * 2}, {MP_ITEM_COUNT, 4}});
    call(0x4088C, {kPage});
    // Only the two counts change. The table entries keep their old pointers, so after a reset the
    // counts alone say what is valid.
    page.expect_only({{MP_ITEM_COUNT, 2}, {MP_ANCHOR_COUNT, 2}});
    // Two anchors go first, then item 2, then item 1 with its text discarded before the item is
    // freed. The null entry 0 causes no call.
    EXPECT_EQ(callees(),
              (std::vector<uint32_t>{sys::HEAP_DELETE, sys::HEAP_DELETE, sys::HEAP_DELETE, ui_dialogs::DISCARD_TEXT_OBJECT, sys::HEAP_DELETE}));
    // The 0 in fourth place only holds the position of the text discard, which the loop skips and
    // the lines after it check.
    const uint32_t freed[] = {anchors + 8, anchors, items + 256, 0, items + 128};
    for (size_t i = 0; i < 5; ++i) {
        if (g_log[i].addr != sys::HEAP_DELETE) continue;
        EXPECT_EQ(g_log[i].args[0], sys::globals::HEAP);
        EXPECT_EQ(g_log[i].args[1], freed[i]) << i;
    }
    EXPECT_EQ(g_log[3].args[0], 0x08B00000u);
    // The key 0x100 + 1 identifies item 1 as the owner of the discarded text.
    EXPECT_EQ(g_log[3].args[1], 0x101u);
    EXPECT_EQ(w32(items + 128 + ui_screens::screen_item::TEXT), 0u);
    EXPECT_EQ(h16(kPage + MP_ITEM_COUNT), 0u);
    EXPECT_EQ(h16(kPage + MP_ANCHOR_COUNT), 0u);
}

TEST_F(MenuPage, ReleaseOrderAndTheFreeOfThePage) {
    // A null page is ignored even when the flags ask for it to be freed.
    call(0x40FB0, {0, 3});
    EXPECT_TRUE(g_log.empty());
    // Bit 0 of the flags decides whether the page's own memory is freed: 2 leaves it, 3 frees it.
    for (uint32_t flags : {2u, 3u}) {
        SetUp();
        kit::fill(kPage, MP_SIZE, 0);
        // Init has to come before the planting, since it clears the screen and dynamic array
        // pointers that the release is meant to find.
        call(0x40710, {kPage, 0xFFFF});
        psp_write32(kPage + MP_SCREEN, kScreen);
        plant_items();
        call(0x41250, {kPage, 4});
        const uint32_t slots = w32(kPage + MP_DYN_SLOTS);
        ASSERT_NE(slots, 0u);
        g_log.clear();
        call(0x40FB0, {kPage, flags});
        // The screen goes first, then the items as in the reset test. Source 5 is released between
        // 0 and 1, so the sources do not follow their numbers.
        std::vector<uint32_t> want = {kReleaseFn, kDeleteFn, sys::HEAP_DELETE, sys::HEAP_DELETE, sys::HEAP_DELETE,
                                      ui_dialogs::DISCARD_TEXT_OBJECT, sys::HEAP_DELETE,
                                      ui_list_sources::SOURCE0_RELEASE, ui_list_sources::SOURCE5_RELEASE,
                                      ui_list_sources::SOURCE1_RELEASE,
                                      ui_list_sources::SOURCE2_RELEASE, ui_list_sources::SOURCE3_RELEASE,
                                      ui_list_sources::SOURCE4_RELEASE,
                                      data_tables::RELEASE_ALL_ARCHIVES, shell::OPERATOR_DELETE};
        if (flags & 1) want.push_back(sys::HEAP_DELETE);
        EXPECT_EQ(callees(), want) << flags;
        for (const Call& c : g_log) {
            if (c.addr >= ui_list_sources::SOURCE0_RELEASE && c.addr <= ui_list_sources::SOURCE4_RELEASE) {
                EXPECT_EQ(c.args[0], kPage);
            }
        }
        EXPECT_EQ(calls_to(data_tables::RELEASE_ALL_ARCHIVES)[0].args[0], data_tables::globals::GAME_DATABASE);
        EXPECT_EQ(calls_to(shell::OPERATOR_DELETE)[0].args[0], slots);
        // The array pointer is cleared after the free, so a page that stays allocated holds no
        // stale address.
        EXPECT_EQ(w32(kPage + MP_DYN_SLOTS), 0u);
        if (flags & 1) {
            // The page must be the last block freed, as the earlier steps still read their
            // pointers from it.
            EXPECT_EQ(g_log.back().args[1], kPage);
        }
    }
}

} // namespace
