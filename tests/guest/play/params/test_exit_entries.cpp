// The exit menu's member life cycle and its entries: placement, pivot,
// locator, text spec, highlight, colour and release, with the entries'
// missing-object paths.
#include "exit_kit.h"
#include "guest/inline/exports.h"
#include "guest/system/exports.h"

#include <cstring>

namespace {

using ek::kMenu;

// Calls the exit menu's functions one at a time on a planted member instead of through its events,
// then compares guest memory with what the world recorded. Creation fills an entry slot and a text
// item; highlight, colour and release then work from that slot, where 0 stands for an absent
// entry. The recordings pile up within a test, so one that repeats a case runs SetUp again or
// clears the lists it counts.
struct Entries : ek::World {};

// Copies the four bytes out, so the offset needs no alignment. It is not checked and may be 72 at
// most, since an item is 76 bytes long.
float f32_of(const std::array<uint8_t, 76>& s, uint32_t off) {
    float f;
    std::memcpy(&f, &s[off], 4);
    return f;
}
uint32_t u32_of(const std::array<uint8_t, 76>& s, uint32_t off) {
    uint32_t v;
    std::memcpy(&v, &s[off], 4);
    return v;
}

// Runs constructor, init and destructor on one member. The 0xCD fill makes every byte that a step
// leaves alone recognisable afterwards.
TEST_F(Entries, MemberLifeCycle) {
    // Construction: both cursors, then the three specs; the rest untouched.
    kit::fill(kMenu, EM_SIZE, 0xCD);
    kit::call_log().clear();
    {
        // Only the two cursors and the three specs: +0 to +35 and the bytes round the member stay.
        const kit::Untouched member(kMenu, EM_SIZE);
        EXPECT_EQ(kit::call(0x88C38, {kMenu}), kMenu);
        member.expect_only({{EM_CURSOR2, EM_SIZE - EM_CURSOR2}});
        kit::fill(kMenu, EM_SIZE, 0xCD);
        kit::call_log().clear();
    }
    // Constructs a second time on a fresh fill and an emptied log, so the log compared next holds
    // exactly one construction.
    EXPECT_EQ(kit::call(0x88C38, {kMenu}), kMenu);
    EXPECT_EQ(kit::call_log(),
              (std::vector<uint32_t>{sys::LIST_CURSOR_CTOR, sys::LIST_CURSOR_CTOR, inlined::LAYOUT_DRAW_PARAMS_CTOR,
                                                      inlined::LAYOUT_DRAW_PARAMS_CTOR,
                                                      inlined::LAYOUT_DRAW_PARAMS_CTOR}));
    // The cursors start at +36 and +120, 84 bytes apart, so +80 is the last word of each.
    EXPECT_EQ(pk::w(kMenu + EM_CURSOR2 + 80), 0xF6B78u);
    EXPECT_EQ(pk::w(kMenu + EM_CURSOR3 + 80), 0xF6B78u);
    for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(pk::w(kMenu + EM_SPECS + 76 * i + 72), 0xFFFFFFFFu);
    for (uint32_t off = 0; off < 36; ++off) EXPECT_EQ(pk::b(kMenu + off), 0xCDu) << off;
    // Init.
    {
        // Init runs twice from the same bytes: once under the write watch, then, after this
        // snapshot is planted back, for the value checks.
        const auto constructed = kit::bytes(kMenu, EM_SIZE);
        const kit::Untouched member(kMenu, EM_SIZE);
        kit::call(0x88CE4, {kMenu});
        member.expect_only({{EM_PHASE, 1}, {EM_PANEL_STATE, 1}, {EM_MODE_RECORD, 4}, {EM_CONTROLLER, 4},
                            {EM_INTRO, 4}, {EM_PANEL2, 4}, {EM_PANEL3, 4}});
        kit::plant(kMenu, constructed.data(), constructed.size());
    }
    kit::call(0x88CE4, {kMenu});
    EXPECT_EQ(pk::b(kMenu + EM_PHASE), 0u);
    EXPECT_EQ(pk::b(kMenu + EM_PANEL_STATE), 0u);
    // Phase and panel state are written as single bytes, so the halfword at +2 must keep its fill.
    EXPECT_EQ(pk::h(kMenu + 2), 0xCDCDu);
    EXPECT_EQ(pk::w(kMenu + EM_MODE_RECORD), data_progress::globals::PLAY_REQUEST);
    EXPECT_EQ(pk::w(kMenu + EM_CONTROLLER), ek::kController);
    for (uint32_t at : {EM_INTRO, EM_PANEL2, EM_PANEL3}) EXPECT_EQ(pk::w(kMenu + at), 0u);
    // Init leaves the entry slots alone. They hold whatever was there before until creation writes
    // them, so a slot is not known to be 0 after init.
    for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(pk::w(kMenu + EM_ENTRIES + 4 * i), 0xCDCDCDCDu);
    // Destruction: nothing for 0; +120 first, then +36, each with flags 2; free with bit 0.
    auto& dtor = kit::fake(sys::LIST_CURSOR_DTOR);
    auto& freed = kit::fake(sys::HEAP_DELETE);
    // Bit 0 is set here too, which shows that a null member is turned away before the free as well
    // as before the cursors.
    kit::call(0x88C84, {0, 3});
    EXPECT_TRUE(dtor.calls.empty());
    EXPECT_TRUE(freed.calls.empty());
    // Flags 2 destroys without freeing and flags 3 does both, which gives two cursor calls each,
    // four in all, and a single free.
    kit::call(0x88C84, {kMenu, 2});
    kit::call(0x88C84, {kMenu, 3});
    ASSERT_EQ(dtor.calls.size(), 4u);
    EXPECT_EQ(dtor.calls[0].args[0], kMenu + EM_CURSOR3);
    EXPECT_EQ(dtor.calls[1].args[0], kMenu + EM_CURSOR2);
    EXPECT_EQ(dtor.calls[0].args[1], 2u);
    ASSERT_EQ(freed.calls.size(), 1u);
    EXPECT_EQ(freed.calls[0].args[0], sys::globals::HEAP);
    EXPECT_EQ(freed.calls[0].args[1], kMenu);
}

// The three lookups turn the mode byte into element numbers. In modes 1 to 5 the three-entry panel
// is one above the two-entry one, for example 2 and 1 in mode 4; any other mode tried gives all
// ones in each lookup.
TEST_F(Entries, ElementsByMode) {
    struct Case {
        uint32_t mode, entry, panel3, panel2;
    } cases[] = {{1, 5, 4, 3}, {2, 2, 1, 0}, {3, 5, 4, 3}, {4, 7, 2, 1}, {5, 5, 4, 3},
                 {0, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}, {6, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF},
                 {255, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}};
    for (const Case& c : cases) {
        set_mode(c.mode);
        EXPECT_EQ(kit::call(0x88EDC, {kMenu}), c.entry) << c.mode;
        EXPECT_EQ(kit::call(0x88E90, {kMenu}), c.panel3) << c.mode;
        EXPECT_EQ(kit::call(0x89788, {kMenu}), c.panel2) << c.mode;
    }
}

TEST_F(Entries, CreationPlacesOnTheLocatorAndSetsUpTheText) {
    const uint32_t panel = 0x09500000;
    // The phase changes only the text names here, so both passes expect the same placement. SetUp
    // empties the recordings, without which the second pass would count six placements.
    for (uint32_t phase : {3u, 2u}) {
        SetUp();
        set_mode(4);
        // The locator key is 0x38A plus the entry number: entry 0 finds 0x38A, entry 1 looks for
        // the absent 0x38B and entry 2 finds 0x38C.
        locators[0x38A] = {-40, 12};
        locators[0x38C] = {30, -8};   // entry 1 has no locator
        kit::plant8(kMenu + EM_PHASE, {(uint8_t)phase});
        for (uint32_t i = 0; i < 3; ++i) {
            // The entry's slot and its text item's fields; the items' other fields keep their construction.
            const uint32_t S = EM_SPECS + 76 * i, S0 = EM_SPECS, S1 = S0 + 76, S2 = S1 + 76;
            const kit::Untouched menu(kMenu, EM_SIZE,
                                      {{0, 12}, {EM_ENTRIES, 12}, {S0 + 24, 4}, {S0 + 36, 4}, {S1 + 24, 4},
                                       {S1 + 36, 4}, {S2 + 24, 4}, {S2 + 36, 4}});
            kit::call(0x89198, {kMenu, panel, i});
            // Of the 76-byte item, creation may write all but +24 to +27, +36 to +39 and +48 to
            // +63. Writes to another entry's slot or item would fail here.
            menu.expect_only({{EM_ENTRIES + 4 * i, 4}, {S, 24}, {S + 28, 8}, {S + 40, 8}, {S + 64, 12}});
        }
        ASSERT_EQ(placed.size(), 3u);
        ASSERT_EQ(specs.size(), 3u);
        for (uint32_t i = 0; i < 3; ++i) {
            const uint32_t o = placed[i].obj;
            EXPECT_EQ(placed[i].element, 7u);
            EXPECT_EQ(pk::w(kMenu + EM_ENTRIES + 4 * i), o);
            // -33 / 32 and 65 / 32 round toward zero.
            EXPECT_EQ((int16_t)pk::h(o + gfx_display::display_object::PIVOT), -1);
            // The positive value gives 2 under either rounding. It is the -33 above that tells
            // division from an arithmetic shift, which would give -2.
            EXPECT_EQ((int16_t)pk::h(o + gfx_display::display_object::PIVOT + 2), 2);
            // Flags exactly 1, then the look's animation and 0x2 | 0x8.
            EXPECT_EQ(pk::h(o + gfx_display::display_object::FLAGS),
                      1u | 2u | 8u);
            // Entry 0 starts with the highlighted look, in step with a cursor that starts on row
            // 0.
            EXPECT_EQ(anims[i], std::make_pair(o, i == 0 ? 1u : 0u));
            const auto& s = specs[i];
            EXPECT_EQ(u32_of(s, ui_dialogs::text_placement::TABLE), ek::kLayoutKey);
            EXPECT_EQ(u32_of(s, ui_dialogs::text_placement::FONT), ek::kGroupKey);
            EXPECT_EQ(u32_of(s, ui_dialogs::text_placement::OBJECT), 0x72BEC052u + i);
            // Phase 3 names exit_1 to exit_3, while phase 2 starts one later. A real two-entry
            // menu stops at exit_3; exit_4 appears here only because the test creates three
            // entries in both phases.
            EXPECT_EQ(u32_of(s, ui_dialogs::text_placement::NAME),
                      kit::name_hash("exit_" + std::to_string(phase == 3 ? i + 1 : i + 2)));
            EXPECT_EQ(u32_of(s, ui_dialogs::text_placement::COLOUR), 0xFF000000u);
            EXPECT_EQ(f32_of(s, ui_dialogs::text_placement::BOX), 250.0f);
            EXPECT_EQ(f32_of(s, ui_dialogs::text_placement::BOX_H), 20.0f);
            // The offset is minus half the box, -250 / 2 and -20 / 2, which centres the box on the
            // position.
            EXPECT_EQ(f32_of(s, ui_dialogs::text_placement::OFFSET), -125.0f);
            EXPECT_EQ(f32_of(s, ui_dialogs::text_placement::OFFSET_Y), -10.0f);
            EXPECT_EQ(f32_of(s, ui_dialogs::text_placement::SCALE), 1.0f);
            EXPECT_EQ(f32_of(s, ui_dialogs::text_placement::SCALE_Y), 1.0f);
            // Creation does not write +24 and +36, so these values come from the item's
            // constructor.
            EXPECT_EQ(f32_of(s, 24), 1.0f);
            EXPECT_EQ(f32_of(s, 36), 0.0f);
        }
        // Positions: the locator's point, else the entry object's own.
        EXPECT_EQ(f32_of(specs[0], ui_dialogs::text_placement::POSITION), -40.0f);
        EXPECT_EQ(f32_of(specs[0], ui_dialogs::text_placement::POSITION_Y), 12.0f);
        EXPECT_EQ((int16_t)pk::h(placed[0].obj + gfx_display::display_object::PLACE), -40);
        EXPECT_EQ(f32_of(specs[1], ui_dialogs::text_placement::POSITION), 5.0f);
        EXPECT_EQ(f32_of(specs[1], ui_dialogs::text_placement::POSITION_Y), 7.0f);
        // Both coordinates in one word: x 5 in the low half and y 7 in the high half. They match
        // the text position above, which was taken from this object.
        EXPECT_EQ(pk::w(placed[1].obj + gfx_display::display_object::PLACE), 0x00070005u);
        EXPECT_EQ(f32_of(specs[2], ui_dialogs::text_placement::POSITION), 30.0f);
        EXPECT_EQ(f32_of(specs[2], ui_dialogs::text_placement::POSITION_Y), -8.0f);
        // Only entry 0 is coloured white; every text is centred.
        ASSERT_EQ(colours.size(), 1u);
        // The other two entries need no call, since their items already carry 0xFF000000 as their
        // colour.
        EXPECT_EQ(colours[0], std::make_pair(texts.at(0x72BEC052u), 0xFFFFFFFFu));
        EXPECT_EQ(centred.size(), 3u);
    }
}

TEST_F(Entries, MissingObjectsAreSkipped) {
    set_mode(1);
    const uint32_t panel = 0x09500000;
    // Counts the placements still to fail, so only entry 0 goes without an object and the later
    // creations succeed.
    fail_placements = 1;
    kit::plant32(kMenu + EM_ENTRIES, {0});
    kit::call(0x89198, {kMenu, panel, 0});
    EXPECT_EQ(pk::w(kMenu + EM_ENTRIES), 0u);
    EXPECT_TRUE(specs.empty());
    EXPECT_TRUE(anims.empty());
    // Highlight, colour and release of the absent entry do nothing.
    kit::call_log().clear();
    // An empty log means the slot is tested before any logged call is made, not just that the
    // calls had no effect.
    kit::call(0x88F28, {kMenu, 0, 1});
    kit::call(0x89328, {kMenu, 0});
    EXPECT_TRUE(kit::call_log().empty());
    kit::call(0x89124, {kMenu, 0, PP_WHITE});
    EXPECT_TRUE(colours.empty());
    // A text object that went missing is skipped by the colour and release too.
    kit::call(0x89198, {kMenu, panel, 1});
    colours.clear();
    // Emptying the map makes the text lookup fail while entry 1 still has its display object, so
    // the colour function has to test both.
    texts.clear();
    kit::call(0x89124, {kMenu, 1, PP_WHITE});
    EXPECT_TRUE(colours.empty());
    // Entry 2 is created with this word at 0. Its release clears the slot but removes no text,
    // while entry 1, created before, still has its text removed below.
    kit::plant32(shell::globals::BOOT_GROUP, {0});
    kit::call(0x89198, {kMenu, panel, 2});
    kit::call(0x89328, {kMenu, 2});
    EXPECT_EQ(pk::w(kMenu + EM_ENTRIES + 8), 0u);
    EXPECT_TRUE(removed.empty());
    // A present one is released with its text.
    kit::call(0x89328, {kMenu, 1});
    EXPECT_EQ(removed, std::vector<uint32_t>{0x72BEC052u + 1});
    // One unlink each for entries 2 and 1. Entry 0 never had an object and adds none.
    EXPECT_EQ(unlinked.size(), 2u);
}

} // namespace
