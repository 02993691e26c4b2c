// The item text build by key and by string, the text release and the attach.
#include "screens_kit.h"
#include "guest/ui/dialogs/exports.h"
#include "guest/ui/layers/exports.h"
#include "guest/ui/text/exports.h"

namespace {

using scr::calls_to;
using scr::kPage;
using scr::w;

constexpr uint32_t kElement = 0x08830000, kEntry = 0x08831000;
constexpr uint32_t kTableKey = 0x11110000, kLayoutKey = 0x22220000, kString = 0x08880000;
// With the page's owner word at 0, the text key is this constant plus the item index, here 3. Its
// low byte is 0x1A, so the default lookup answers text object 0x08851A00.
constexpr uint32_t kKey = 0x168E1017 + 3;

// Items 0..4 and anchors 0..4; anchor 2 is bound and item 3 follows it.
void world() {
    scr::setup();
    scr::tables(5, 5);
    // The box starts at (1, 2), is 50 wide and 20 high and has depth 3. Its corners are stored in
    // sixteenths, so x runs from 16 to 816.
    scr::bind(2, kElement, 1, kEntry, {1, 2, 3, 1, 1, 50, 20}, 0xFF000000);
    psp_write16(scr::item(3) + ITEM_ANCHOR, 2);
    // The build copies the first boot handle to the item's table key and the first boot group word
    // to its layout key. The two differ so that a swap would show.
    kit::plant32(shell::globals::BOOT_HANDLES, {kTableKey});
    kit::plant32(shell::globals::BOOT_GROUP, {kLayoutKey});
}

// Drops the calls made while an item is laid out or shown, leaving those that build the text.
// Tests using this filter therefore prove nothing about visibility.
std::vector<uint32_t> without_sync(std::vector<uint32_t> v) {
    std::erase_if(v, [](uint32_t a) {
        return a == ui_layers::OBJECT_PART_ENTRY || a == ui_layers::PART_PLACEMENT || a == ui_text::SET_SHOWN;
    });
    return v;
}

TEST(ItemText, FirstBuildDrawsTheTextAndLeavesItHiddenUntilTheRefresh) {
    world();
    const uint32_t it = scr::item(3);
    // The item index is the low 16 bits, so 0x10003 addresses item 3.
    scr::call(0x443C4, {kPage, 0x10003, 2, 0xABCD});
    EXPECT_EQ(w(it + ITEM_KIND), 2u);
    EXPECT_EQ(w(it + ITEM_TABLE_KEY), kTableKey);
    EXPECT_EQ(w(it + ITEM_LAYOUT_KEY), kLayoutKey);
    EXPECT_EQ(w(it + ITEM_TEXT_KEY), kKey);
    EXPECT_EQ(w(it + ITEM_STRING_KEY), 0xABCDu);
    EXPECT_EQ(w(it + ITEM_RESOURCE), scr::kResource);
    const uint32_t text = scr::text_object(kKey & 0xFF);
    EXPECT_EQ(w(it + ITEM_TEXT), text);
    // The box is read before the text is placed, since the placing call works from the item's own
    // fields. The item had no text object during that layout, so no SET_SHOWN appears.
    ASSERT_EQ(scr::callees(),
              (std::vector<uint32_t>{ui_layers::OBJECT_PART_ENTRY, ui_layers::PART_PLACEMENT, ui_dialogs::PLACE_TEXT_BY_NAME,
                                                     ui_dialogs::CACHE_FIND_FONT, ui_dialogs::FIND_TEXT_OBJECT,
                                                     ui_text::SET_DISPLAY_SWITCH,
                                                     ui_text::HIDE_UNTIL_SHOWN}));
    const auto draw = scr::nth(ui_dialogs::PLACE_TEXT_BY_NAME, 0);
    EXPECT_EQ(draw.args[0], ui_dialogs::globals::RESOURCE_CACHE);
    // The record given to the drawer starts 4 bytes into the item, just past its first word.
    EXPECT_EQ(draw.args[1], it + 4);
    EXPECT_EQ(scr::f(it + ITEM_X), 1.0f); // laid out before the draw
    EXPECT_EQ(scr::nth(ui_dialogs::CACHE_FIND_FONT, 0).args[0], ui_dialogs::globals::RESOURCE_CACHE);
    EXPECT_EQ(scr::nth(ui_dialogs::CACHE_FIND_FONT, 0).args[1], kLayoutKey);
    EXPECT_EQ(scr::nth(ui_dialogs::FIND_TEXT_OBJECT, 0).args[0], scr::kResource);
    EXPECT_EQ(scr::nth(ui_dialogs::FIND_TEXT_OBJECT, 0).args[1], kKey);
    EXPECT_EQ(scr::nth(ui_text::SET_DISPLAY_SWITCH, 0).args[0], text);
    EXPECT_EQ(scr::nth(ui_text::HIDE_UNTIL_SHOWN, 0).args[0], text);
}

TEST(ItemText, KindSetsTheTextFlagAndTheBaseMakesTheKey) {
    struct Case {
        int32_t kind;
        uint32_t base, flag, key;
    };
    // The flag turns from 0 to 1 between kinds 4 and 5. Kind -1 stays at 0, so the comparison is
    // signed. A nonzero base replaces the built-in constant: 0x100 + 3 = 0x103, and 0xFFFFFFFF + 3
    // wraps to 2.
    for (const Case c : {Case{4, 0, 0, kKey}, Case{5, 0x100, 1, 0x103}, Case{-1, 0, 0, kKey},
                         Case{13, 0xFFFFFFFF, 1, 2}}) {
        SCOPED_TRACE(c.kind);
        world();
        // Written after world(), which zeroes the page, and before the build reads it.
        psp_write32(kPage + ui_windows::menu_page::OWNER, c.base);
        scr::call(0x443C4, {kPage, 3, (uint32_t)c.kind, 7});
        EXPECT_EQ(w(scr::item(3) + ITEM_TEXT_KEY), c.key);
        ASSERT_EQ(calls_to(ui_text::SET_DISPLAY_SWITCH).size(), 1u);
        EXPECT_EQ(scr::nth(ui_text::SET_DISPLAY_SWITCH, 0).args[1], c.flag);
    }
}

TEST(ItemText, SecondBuildReleasesTheOldTextAndRefreshesAtOnce) {
    world();
    scr::call(0x443C4, {kPage, 3, 1, 7});
    const uint32_t text = w(scr::item(3) + ITEM_TEXT);
    // A different cache answer is set up so that the second build would betray a new lookup. The
    // discard still names the first resource, because the item keeps the one it found.
    scr::g_resource = 0x08841000; // found once, then kept
    scr::g_log.clear();
    scr::call(0x443C4, {kPage, 3, 1, 8});
    const auto calls = scr::callees();
    ASSERT_GE(calls.size(), 2u);
    // The old text goes first, while the item still holds the resource and key it was made under.
    EXPECT_EQ(calls.front(), ui_dialogs::DISCARD_TEXT_OBJECT);
    ASSERT_EQ(calls_to(ui_dialogs::DISCARD_TEXT_OBJECT).size(), 1u);
    EXPECT_EQ(scr::nth(ui_dialogs::DISCARD_TEXT_OBJECT, 0).args[0], scr::kResource);
    EXPECT_EQ(scr::nth(ui_dialogs::DISCARD_TEXT_OBJECT, 0).args[1], kKey);
    EXPECT_EQ(calls_to(ui_dialogs::CACHE_FIND_FONT).size(), 0u);
    // A rebuilt item is refreshed and shown at once, where a first build would wait hidden for the
    // next refresh.
    EXPECT_EQ(calls_to(ui_text::HIDE_UNTIL_SHOWN).size(), 0u);
    // the refresh's last steps
    EXPECT_EQ(calls[calls.size() - 2], ui_text::APPLY);
    ASSERT_EQ(calls.back(), ui_text::SET_SHOWN);
    EXPECT_EQ(scr::nth(ui_text::SET_SHOWN, -1).args[0], text);
    EXPECT_EQ(scr::nth(ui_text::SET_SHOWN, -1).args[1], 1u);
    // The lookup derives the object from the key, and the key has not changed, so the same address
    // comes back.
    EXPECT_EQ(w(scr::item(3) + ITEM_TEXT), text);
}

TEST(ItemText, DetachedItemGetsItsTextHidden) {
    world();
    // Anchor 0xFFFF means detached. The text is still built, but no box is read and the last step
    // hides it outright, in place of HIDE_UNTIL_SHOWN.
    psp_write16(scr::item(3) + ITEM_ANCHOR, 0xFFFF);
    scr::call(0x443C4, {kPage, 3, 0, 7});
    ASSERT_EQ(scr::callees(),
              (std::vector<uint32_t>{ui_dialogs::PLACE_TEXT_BY_NAME, ui_dialogs::CACHE_FIND_FONT, ui_dialogs::FIND_TEXT_OBJECT,
                                                     ui_text::SET_DISPLAY_SWITCH, ui_text::SET_SHOWN}));
    EXPECT_EQ(scr::nth(ui_text::SET_SHOWN, 0).args[1], 0u);
}

TEST(ItemText, ByStringPassesTheStringAndKeyZero) {
    world();
    scr::call(0x443E8, {kPage, 3, 0, kString});
    EXPECT_EQ(w(scr::item(3) + ITEM_STRING_KEY), 0u);
    ASSERT_EQ(calls_to(ui_dialogs::PLACE_TEXT).size(), 1u);
    EXPECT_EQ(scr::nth(ui_dialogs::PLACE_TEXT, 0).args[1], scr::item(3) + 4);
    // The drawer gets the caller's string pointer directly, so the string key has no part in this
    // path and is stored as 0.
    EXPECT_EQ(scr::nth(ui_dialogs::PLACE_TEXT, 0).args[2], kString);
    EXPECT_EQ(calls_to(ui_dialogs::PLACE_TEXT_BY_NAME).size(), 0u);
    world();
    // A null string falls back to the lookup by name, and PLACE_TEXT is not called.
    scr::call(0x443E8, {kPage, 3, 0, 0});
    EXPECT_EQ(calls_to(ui_dialogs::PLACE_TEXT_BY_NAME).size(), 1u);
    EXPECT_EQ(calls_to(ui_dialogs::PLACE_TEXT).size(), 0u);
}

TEST(ItemText, UnboundAnchorStopsTheBuildAfterTheRelease) {
    world();
    scr::call(0x443C4, {kPage, 3, 0, 7});
    // The item still names anchor 2, but that anchor now has no element. Unlike a detached item,
    // which gets a hidden text, this one gets none.
    psp_write32(scr::anchor(2) + ANCHOR_ELEMENT, 0);
    scr::g_log.clear();
    scr::call(0x443C4, {kPage, 3, 0, 8});
    ASSERT_EQ(scr::callees(), (std::vector<uint32_t>{ui_dialogs::DISCARD_TEXT_OBJECT}));
    EXPECT_EQ(w(scr::item(3) + ITEM_TEXT), 0u);
    // The new string key is stored before the anchor is checked, so it changes even though the
    // build stops.
    EXPECT_EQ(w(scr::item(3) + ITEM_STRING_KEY), 8u);
}

// The drawer finds no layout resource, or creates no text object: the item
// stays without a text and nothing is looked up in or done to what is missing.
TEST(ItemText, MissingResourceOrTextObjectLeavesTheItemWithoutText) {
    world();
    // With no resource the build ends before the object lookup, because there is nothing to search
    // in.
    scr::g_resource = 0;
    scr::call(0x443C4, {kPage, 3, 5, 7});
    EXPECT_EQ(without_sync(scr::callees()),
              (std::vector<uint32_t>{ui_dialogs::PLACE_TEXT_BY_NAME, ui_dialogs::CACHE_FIND_FONT}));
    EXPECT_EQ(w(scr::item(3) + ITEM_TEXT), 0u);
    EXPECT_EQ(scr_guard_count(SCR_GUARD_NO_RESOURCE), 1u);
    world();
    // Set after world(), which puts the default lookup back. A lookup that answers 0 counts under
    // the same guard as a missing resource, and the display switch is not touched.
    scr::g_find_object = [](uint32_t) { return 0u; };
    scr::call(0x443C4, {kPage, 3, 5, 7});
    EXPECT_EQ(without_sync(scr::callees()),
              (std::vector<uint32_t>{ui_dialogs::PLACE_TEXT_BY_NAME, ui_dialogs::CACHE_FIND_FONT,
                                     ui_dialogs::FIND_TEXT_OBJECT}));
    EXPECT_EQ(w(scr::item(3) + ITEM_TEXT), 0u);
    EXPECT_EQ(scr_guard_count(SCR_GUARD_NO_RESOURCE), 1u);
}

TEST(ItemText, ItemsThePageDoesNotHoldAreSkipped) {
    // The build by key, the release and the attach share the same item check.
    for (uint32_t address : {0x443C4u, 0x43DE0u, 0x43D60u}) {
        SCOPED_TRACE(address);
        world();
        // Item 1 is within the count but has a null entry. Item 5 has a usable pointer but is the
        // first index past the five items, so the count alone must reject it.
        psp_write32(kPage + ui_windows::menu_page::ITEMS + 4, 0);
        psp_write32(kPage + ui_windows::menu_page::ITEMS + 20, 0x08890000); // stale, past the count
        // The fill pattern would reveal a write through the stale pointer.
        kit::fill(0x08890000, 128, 0x77);
        for (uint32_t i : {1u, 5u}) scr::call(address, {kPage, i, 0, 7});
        EXPECT_TRUE(scr::g_log.empty());
        EXPECT_EQ(kit::bytes(0x08890000, 128), std::vector<uint8_t>(128, 0x77));
        EXPECT_EQ(scr_guard_count(SCR_GUARD_ITEM), 2u);
    }
}

TEST(ItemText, ReleaseRemovesTheTextObjectOnce) {
    world();
    // Nothing has been built yet, so this release finds no text and makes no call.
    scr::call(0x43DE0, {kPage, 3});
    EXPECT_TRUE(scr::g_log.empty());
    scr::call(0x443C4, {kPage, 3, 0, 7});
    scr::g_log.clear();
    scr::call(0x43DE0, {kPage, 3});
    // The first release cleared the item's text pointer, so this one has nothing left to discard.
    scr::call(0x43DE0, {kPage, 3});
    ASSERT_EQ(scr::callees(), (std::vector<uint32_t>{ui_dialogs::DISCARD_TEXT_OBJECT}));
    EXPECT_EQ(w(scr::item(3) + ITEM_TEXT), 0u);
}

TEST(ItemAttach, AttachSyncsAndShowsDetachHidesWithoutSync) {
    world();
    const uint32_t it = scr::item(1);
    // A text object is planted directly, so the attach can be tested without a build.
    psp_write32(it + ITEM_TEXT, 0x08850500);
    // The anchor index is also cut to 16 bits, so 0x10002 attaches to anchor 2. The box width of
    // 50 checked below comes from that anchor's part.
    scr::call(0x43D60, {kPage, 1, 0x10002});
    EXPECT_EQ(scr::h(it + ITEM_ANCHOR), 2u);
    EXPECT_EQ(scr::f(it + ITEM_BOX_W), 50.0f); // synced
    EXPECT_EQ(scr::nth(ui_text::SET_SHOWN, -1).args[0], 0x08850500u);
    EXPECT_EQ(scr::nth(ui_text::SET_SHOWN, -1).args[1], 1u);
    // shown even when its sync hid it
    scr::g_log.clear();
    // Anchor 0 has no element, so the sync hides the text without asking for a part, and the
    // attach then shows it again.
    scr::call(0x43D60, {kPage, 1, 0});
    ASSERT_EQ(scr::callees(), (std::vector<uint32_t>{ui_text::SET_SHOWN, ui_text::SET_SHOWN}));
    EXPECT_EQ(scr::nth(ui_text::SET_SHOWN, 0).args[1], 0u);
    EXPECT_EQ(scr::nth(ui_text::SET_SHOWN, 1).args[1], 1u);
    scr::g_log.clear();
    // Detaching stores 0xFFFF and makes a single hide call, with no sync before it.
    scr::call(0x43D60, {kPage, 1, 0xFFFF});
    EXPECT_EQ(scr::h(it + ITEM_ANCHOR), 0xFFFFu);
    ASSERT_EQ(scr::callees(), (std::vector<uint32_t>{ui_text::SET_SHOWN}));
    EXPECT_EQ(scr::nth(ui_text::SET_SHOWN, 0).args[1], 0u);
}

TEST(ItemAttach, AnAnchorPastTheCountIsNotAttached) {
    world();
    const uint32_t it = scr::item(1);
    scr::call(0x43D60, {kPage, 1, 4}); // the last anchor attaches
    EXPECT_EQ(scr::h(it + ITEM_ANCHOR), 4u);
    // The whole item is captured, so the comparison also proves that it stays on anchor 4.
    const auto before = kit::bytes(it, 128);
    scr::g_log.clear();
    // Index 5 equals the anchor count and is refused before anything is stored. The detach value
    // 0xFFFF is larger still, yet it is accepted as a case of its own.
    scr::call(0x43D60, {kPage, 1, 5});
    EXPECT_TRUE(scr::g_log.empty());
    EXPECT_EQ(kit::bytes(it, 128), before);
    EXPECT_EQ(scr_guard_count(SCR_GUARD_ANCHOR), 1u);
}

} // namespace
