// The object, its reset and destructor, the loading steps, the display
// set-up, the row cells and the anchor placement.
#include "screen8_kit.h"
#include "guest/data/tables/exports.h"
#include "guest/files/cache/exports.h"
#include "guest/files/manager/exports.h"
#include "guest/gfx/display/exports.h"
#include "guest/gfx/texture/exports.h"
#include "guest/inline/exports.h"
#include "guest/multiplayer/adhoc/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/dialogs/exports.h"

namespace {

using namespace s8;

TEST(Screen8Object, ConstructorAndReset) {
    setup(2, 1);
    // This must follow setup(), which clears all fakes. It does the element constructor's work, so
    // the loop below can check real contents: zeros, 1.0 at +24, +40 and +44, and all ones at +72.
    answer(inlined::LAYOUT_DRAW_PARAMS_CTOR, [](const Call& c) {
        for (uint32_t o = 0; o < 76; o += 4) psp_write32(c.args[0] + o, 0);
        for (uint32_t o : {24u, 40u, 44u}) psp_write_f32(c.args[0] + o, 1.0f);
        psp_write32(c.args[0] + 72, 0xFFFFFFFFu);
        return c.args[0];
    });
    // A nonzero fill makes cleared fields stand out from fields that were never written.
    kit::fill(kScreen, SIZE, 0xEE);
    EXPECT_EQ(run(0x602A0), kScreen);
    EXPECT_EQ(kit::bytes(kScreen + STEP, 16), std::vector<uint8_t>(16, 0));
    EXPECT_EQ(field(BUNDLE), 0u);
    EXPECT_EQ(field(ui_screens::menu_screen::VTABLE), 0xF7258u);
    EXPECT_EQ(kit::bytes(kScreen + SPRITES, 4608), std::vector<uint8_t>(4608, 0));
    // Eight calls serve nine elements, so the remaining one must be initialised by the screen's
    // constructor itself. The loop below holds all nine to the same contents.
    EXPECT_EQ(args_of(inlined::LAYOUT_DRAW_PARAMS_CTOR, 0).size(), 8u);
    for (uint32_t k = 0; k < 9; ++k) {
        const uint32_t e = kScreen + LABELS + 76 * k;
        for (uint32_t o = 0; o < 72; o += 4) {
            const bool one = o == 24 || o == 40 || o == 44;
            EXPECT_EQ(w(e + o), one ? 0x3F800000u : 0u) << k << " " << o;
        }
        EXPECT_EQ(w(e + 72), 0xFFFFFFFFu);
    }
    // The reset leaves the fields of the set-up and later steps alone.
    for (uint32_t o : {404u, 408u, 412u, 420u, 424u, 5060u}) EXPECT_EQ(field(o), 0xEEEEEEEEu) << o;
    // Mostly the last word of each array is checked, because a clearing loop that stops early
    // misses it first: +124 is mark 31 and +108 is row 3's seventh cell.
    EXPECT_EQ(field(MARK_COUNT), 0u);
    EXPECT_EQ(field(CHANGE_MARKS + 124), 0u);
    EXPECT_EQ(field(ROW_CELLS + 108), 0u);
    EXPECT_EQ(field(212 + 12), 0u);
    EXPECT_EQ(field(SLOT_VALUES + 12), 0u);
    EXPECT_EQ(field(BASE_COPY), 0u);
    EXPECT_EQ(field(FINAL_MARK), 0u);
}

// The constructor writes the base part, the class table, the bundle, the
// three element records and what the reset clears; nothing else.
TEST(Screen8Object, ConstructorWritesOnlyItsFields) {
    setup(2, 1);
    kit::Untouched u(kScreen, 0x290C);
    run(0x602A0);
    // Each pair is an offset and a length. 48 + 356 ends at 404 and the next span begins at 416,
    // which leaves the set-up's fields out; the sprites end at 5064 + 4608 = 9672, exactly where
    // the elements begin.
    EXPECT_TRUE(u.only({{0, 2}, {4, 4}, {8, 16}, {24, 4}, {28, 2}, {32, 4}, {44, 4},
                        // the reset: +48..+419 but for the set-up's +404..+415, the sprites
                        {48, 356}, {416, 4}, {5064, 4608},
                        // the main element and the two arrays of four
                        {9672, 76 + 2 * 4 * 76}}));
}

// The reset clears the display pointers, the slot words, the marks and the
// sprite table, and leaves the set-up's +404..+415 and everything past the
// table.
TEST(Screen8Object, ResetWritesOnlyItsFields) {
    setup(2, 1);
    kit::Untouched u(kScreen, 0x290C);
    run(0x601BC);
    // These spans also stand in the constructor's list above, so a field added to the reset must
    // be entered in both tests.
    EXPECT_TRUE(u.only({{48, 356}, {416, 4}, {5064, 4608}}));
    EXPECT_EQ(kit::bytes(kScreen + 48, 356), std::vector<uint8_t>(356, 0));
    EXPECT_EQ(field(416), 0u);
}

TEST(Screen8Object, DestructorFlags) {
    // Only bit 0 asks for the memory to be freed. Flag value 3 shows that a further bit neither
    // prevents the delete nor causes a second one.
    for (uint32_t flags : {0u, 1u, 3u}) {
        setup();
        run(0x603B0, {kScreen, flags});
        EXPECT_EQ(field(ui_screens::menu_screen::VTABLE), 0xF78B0u);
        EXPECT_EQ(count(sys::HEAP_DELETE), flags & 1);
    }
    setup();
    // A null object returns before anything is called, even with the delete bit set.
    run(0x603B0, {0, 3});
    EXPECT_TRUE(g_log.empty());
}

TEST(Screen8Object, ReleaseFreesOnlyTheSpritesMade) {
    setup(0, 0);
    psp_write32(kScreen + BUNDLE, kBundle);
    // The only sprite sits in the last of the 1152 slots, so the release has to walk the whole
    // table and skip the empty slots to find it.
    const uint32_t last = kScreen + SPRITES + 4608 - 4;
    psp_write32(last, kSprites);
    // This sprite doesn't come from the allocation fake, so its class table must be planted by
    // hand: the delete entry is called through it.
    psp_write32(kSprites + 176, kSpriteVtable);
    run(0x603EC);
    EXPECT_EQ(args_of(files_cache::SPRITE_FREE, 1), std::vector<uint32_t>{kSprites});
    EXPECT_EQ(args_of(kSpriteDelete, 0), std::vector<uint32_t>{kSprites});
    // The slot is cleared after the delete, so a second release would not free the same sprite
    // again.
    EXPECT_EQ(w(last), 0u);
    // These releases and closes don't depend on the player count, which is 0 here.
    EXPECT_EQ(count(files_cache::RELEASE), 2u);
    EXPECT_EQ(count(files_manager::CLOSE), 3u);
    EXPECT_EQ(count(ui_dialogs::CACHE_FIND_FONT), 1u);
}

TEST(Screen8Load, StepZeroWaitsThenOpensEveryEntry) {
    setup(2, 1);
    psp_write32(kScreen + BUNDLE, kBundle);
    kit::plant32(kScreen + FINAL_ARCHIVE, {0xA1});
    psp_write32(kScreen + PLAYER_ARCHIVE, 0xA2);
    psp_write32(kScreen + ROUND_ARCHIVE, 0xA3);
    kit::plant32(kScreen + PLAYER_RECORD, {7, 9});
    // Slot 0 has no alternative record and slot 1 has one, so one run covers both: slot 0 reads
    // column 0x13 with key 7, slot 1 column 0x14 with key 1009.
    kit::plant32(kScreen + PLAYER_RECORD_ALT, {0, 5});
    psp_write32(kScreen + LEADER, 1);
    psp_write32(data_progress::globals::STEP_BLOCKS, 33);
    // The second archive isn't ready, so the third must not even be polled and no entry may be
    // opened yet.
    g_status[0xA2] = 0;
    run(0x60654);
    EXPECT_EQ(args_of(files_manager::STATUS, 1), (std::vector<uint32_t>{0xA1, 0xA2}));
    EXPECT_EQ(count(files_manager::OPEN_MEMBER_BY_HASH), 0u);
    g_status.clear();
    g_log.clear();
    // Every byte keeps what the test planted; the step writes the entry keys
    // and the step state only.
    kit::Untouched u(kScreen, 0x290C, {{0, 0x290C}});
    run(0x60654);
    EXPECT_TRUE(u.only({{8, 16}, {10428, 8}, {10440, 16}, {10460, 16}}));
    // The leader's slot with its alternative record: column 0x14, key 1009.
    EXPECT_EQ(nth(data_tables::QUERY_RECORD, 0).args[1], 0x14u);
    EXPECT_EQ(nth(data_tables::QUERY_RECORD, 0).args[2], 1009u);
    // The query fake fills each record with words that encode column, key and offset. Column 0x14,
    // key 1009, word 40 reads 0x1403F128, so a wrong record or a wrong offset both show up here.
    EXPECT_EQ(field(FINAL_HASH), record_word(0x14, 1009, 40));
    EXPECT_EQ(field(FINAL_HASH + 4), record_word(0x14, 1009, 44));
    // The player's slot selects the word as well as the record: slot 0 takes +68 and slot 1 takes
    // +72.
    EXPECT_EQ(field(PLAYER_HASH), record_word(0x13, 7, 68));
    EXPECT_EQ(field(PLAYER_HASH + 4), record_word(0x14, 1009, 72));
    EXPECT_EQ(field(ROUND_HASH), record_word(0x13, 33, 64));
    // Two entries come from the first archive, one per player from the second and one from the
    // third, in that order.
    EXPECT_EQ(args_of(files_manager::OPEN_MEMBER_BY_HASH, 2), (std::vector<uint32_t>{0xA1, 0xA1, 0xA2, 0xA2, 0xA3}));
    // The current arena, mode 0 and no name, for every entry.
    EXPECT_EQ(args_of(files_manager::OPEN_MEMBER_BY_HASH, 3), std::vector<uint32_t>(5, 0xFFFFu));
    EXPECT_EQ(args_of(files_manager::OPEN_MEMBER_BY_HASH, 4), std::vector<uint32_t>(5, 0u));
    EXPECT_EQ(args_of(files_manager::OPEN_MEMBER_BY_HASH, 5), std::vector<uint32_t>(5, 0u));
    EXPECT_EQ(field(STEP), 1u);
    // Step 1 polls in order and stops at the first not ready.
    g_log.clear();
    // The open fake returns the hash as the request key, so the stored entry keys double as keys
    // for the status fake. Holding back the fourth leaves the round's entry unpolled.
    g_status[field(PLAYER_HASH + 4)] = 0;
    run(0x6090C);
    EXPECT_EQ(args_of(files_manager::STATUS, 1),
              (std::vector<uint32_t>{field(FINAL_HASH), field(FINAL_HASH + 4), field(PLAYER_HASH),
                                     field(PLAYER_HASH + 4)}));
    EXPECT_EQ(field(STEP), 1u);
    g_status.clear();
    run(0x6090C);
    EXPECT_EQ(field(STEP), 2u);
}

TEST(Screen8Display, FixedObjectsAndTexturedRows) {
    setup(4, 2);
    psp_write32(kScreen + BUNDLE, kBundle);
    psp_write32(data_progress::globals::STEP_BLOCKS + data_progress::step_block::LEVEL, 3);
    kit::plant32(kScreen + PLAYER_HASH, {0xB0, 0xB1, 0xB2, 0xB3});
    psp_write32(kScreen + PLAYER_ARCHIVE, 0xA2);
    psp_write32(kScreen + ROUND_HASH, 0xC0);
    psp_write32(kScreen + ROUND_ARCHIVE, 0xA3);
    // Of the screen, the step writes its seven objects, the slot objects,
    // the frame count and the step state.
    kit::Untouched u(kScreen, 0x290C, {{0, 0x290C}});
    run(0x60A0C);
    EXPECT_TRUE(u.only({{8, 16}, {48, 28}, {76, 16}, {404, 4}}));
    // The banner takes its range before the copy is made.
    std::vector<uint32_t> head = callees();
    head.resize(6);
    EXPECT_EQ(head, (std::vector<uint32_t>{gfx_display::CREATE_OBJECT, gfx_display::PART_INDEX_OF_LABEL,
                                           gfx_display::PART_FRAME_RANGE, gfx_display::SET_FRAME_RANGE,
                                           gfx_display::CREATE_OBJECT, gfx_display::SET_FRAME_RANGE}));
    // The first seven parts are the single objects; 8 to 11 are the rows of players 0 to 3. In the
    // next check the rows' priorities rise by 8 from 1967.
    EXPECT_EQ(args_of(gfx_display::CREATE_OBJECT, 2), (std::vector<uint32_t>{0, 16, 1, 12, 30, 7, 18, 8, 9, 10, 11}));
    EXPECT_EQ(args_of(gfx_display::CREATE_OBJECT, 3),
              (std::vector<uint32_t>{2000, 1999, 1998, 1997, 1935, 1999, 1998, 1967, 1975, 1983, 1991}));
    EXPECT_EQ(psp_read16(field(BANNER) + gfx_display::display_object::FLAGS), 0x100Bu);
    EXPECT_EQ(psp_read16(field(ROW_OBJ + 12) + gfx_display::display_object::FLAGS), 0x100Bu);
    EXPECT_EQ(psp_read16(field(ROUND_MARK) + gfx_display::display_object::FLAGS), 0x000Bu);
    EXPECT_EQ(psp_read16(field(ROUND_MARK) + gfx_display::display_object::VALUE), 40u);
    EXPECT_EQ(w(field(ROUND_MARK) + gfx_display::display_object::START), 384u);
    EXPECT_EQ(w(field(ROUND_MARK) + gfx_display::display_object::END), 448u);
    EXPECT_EQ(w(field(ROUND_TITLE) + gfx_display::display_object::END), 928u);
    // The copy takes the banner's frames of animation 0x380 (the planted
    // part's frames 0x700..0x740), kept as positions of 32 per frame.
    EXPECT_EQ(w(field(BASE_COPY) + gfx_display::display_object::START), 0x700u * 32);
    EXPECT_EQ(w(field(BASE_COPY) + gfx_display::display_object::POS), 0x700u * 32);
    EXPECT_EQ(w(field(BASE_COPY) + gfx_display::display_object::END), 0x740u * 32);
    // Round count 2 selects animation (2 + 510) | 0x180 = 0x380.
    EXPECT_EQ(nth(gfx_display::PART_INDEX_OF_LABEL, 1).args[1], field(ROUND_COUNT_OBJ));
    EXPECT_EQ(nth(gfx_display::PART_INDEX_OF_LABEL, 1).args[2], 0x380u);
    // The round's picture goes through the load call and the players' pictures through the reload
    // call, one per row in player order.
    EXPECT_EQ(nth(gfx_texture::TEXTURE_LOAD_BY_HASH, 0).args[1], 0xC0u);
    EXPECT_EQ(args_of(gfx_texture::TEXTURE_RELOAD_BY_HASH, 1), (std::vector<uint32_t>{0xB0, 0xB1, 0xB2, 0xB3}));
    const uint32_t p = part(field(ROW_OBJ + 8), 0x14);
    // The size fakes answer 64 by 32, and the part's corners hold sixteenths: 64 * 16 = 1024 and
    // 32 * 16 = 512.
    for (uint32_t o : {256u, 260u, 272u, 276u}) EXPECT_EQ(psp_read16(p + o), 1024u);
    for (uint32_t o : {254u, 258u, 270u, 274u}) EXPECT_EQ(psp_read16(p + o), 512u);
    // The PSP screen is 272 lines high, so y = 300 keeps a row out of sight until the placement
    // step finds its anchor.
    EXPECT_EQ(sh(field(ROW_OBJ) + gfx_display::display_object::PLACE_Y), 300);
    EXPECT_EQ(field(FRAME_COUNT), 0u);
    EXPECT_EQ(field(STEP), 3u);
    // Missing parts are tested: nothing attached or sized there.
    setup(1, 2);
    psp_write32(kScreen + BUNDLE, kBundle);
    // Objects are numbered in creation order: 6 is the last single object, whose child 0 takes the
    // round's picture, and 7 is the only row. With both children missing no texture call may be
    // made, but the step must still advance.
    g_missing.insert((uint64_t)(kObjects + 6 * kObjectSize) << 16 | 0);
    g_missing.insert((uint64_t)(kObjects + 7 * kObjectSize) << 16 | 0x14);
    run(0x60A0C);
    EXPECT_EQ(count(gfx_texture::TEXTURE_LOAD_BY_HASH) + count(gfx_texture::TEXTURE_RELOAD_BY_HASH), 0u);
    EXPECT_EQ(guard_count(GUARD_NO_CHILD), 2u);
    EXPECT_EQ(field(STEP), 3u);
}

TEST(Screen8Display, RowCellsAfterThirtyFrames) {
    setup(2, 1);
    psp_write32(kScreen + BUNDLE, kBundle);
    kit::plant32(kScreen + SLOT_VALUES, {5, 6});
    psp_write32(kScreen + STEP, DIGITS);
    // Thirty calls only count frames. The 31st finds the count at 30 and makes the cells, seven
    // for each of the two players.
    for (int k = 0; k < 30; ++k) run(0x60E5C);
    EXPECT_EQ(count(gfx_display::CREATE_OBJECT), 0u);
    EXPECT_EQ(field(FRAME_COUNT), 30u);
    run(0x60E5C);
    EXPECT_EQ(count(gfx_display::CREATE_OBJECT), 14u);
    // The cells' priorities are one below their row's: 1966 against 1967 for player 0 and 1974
    // against 1975 for player 1.
    EXPECT_EQ(nth(gfx_display::CREATE_OBJECT, 0).args[3], 1966u);
    EXPECT_EQ(nth(gfx_display::CREATE_OBJECT, 13).args[3], 1974u);
    EXPECT_EQ(nth(gfx_display::CREATE_OBJECT, 13).args[2], 19u);
    const uint32_t c = field(ROW_CELLS + 28 + 24);
    // A new cell shows digit 0, which ends at 64, and the planted slot value is cleared so that
    // digits and value agree at the start.
    EXPECT_EQ(w(c + gfx_display::display_object::END), 64u);
    EXPECT_EQ(sh(c + gfx_display::display_object::PLACE_Y), 300);
    EXPECT_EQ(field(SLOT_VALUES + 4), 0u);
    EXPECT_EQ(field(STEP), 4u);
}

TEST(Screen8Place, PinsToAnchorsThenSetsUpTheRows) {
    setup(2, 1);
    psp_write32(kScreen + BUNDLE, kBundle);
    const uint32_t banner = kObjects + 50 * kObjectSize;
    psp_write32(kScreen + BANNER, banner);
    // The index is derived from the field's offset, so each object gets its own record, clear of
    // the banner at 50, the rows from 80 and the cells from 90.
    for (uint32_t o : {BASE_COPY, ROUND_COUNT_OBJ, PICTURE, ROUND_MARK, ROUND_TITLE})
        psp_write32(kScreen + o, kObjects + (60 + o / 4) * kObjectSize);
    for (uint32_t i = 0; i < 2; ++i) {
        psp_write32(kScreen + ROW_OBJ + 4 * i, kObjects + (80 + i) * kObjectSize);
        for (uint32_t k = 0; k < 7; ++k)
            psp_write32(kScreen + ROW_CELLS + 28 * i + 4 * k, kObjects + (90 + 7 * i + k) * kObjectSize);
    }
    const uint32_t q11 = part(banner, 11);
    // The row's place is the difference of these two points of the anchor part: 110 - 10 = 100 and
    // 70 - 20 = 50.
    kit::plant16(q11 + 168, {10, 20});
    kit::plant16(q11 + 200, {110, 70});
    // Parts 12 and 17 are the anchors of row 1 and the picture. Without an anchor only y changes,
    // to 300 below the screen, and x stays as it was, which the picture's planted 77 shows.
    g_missing.insert((uint64_t)banner << 16 | 12);
    g_missing.insert((uint64_t)banner << 16 | 17);
    psp_write16(field(PICTURE) + gfx_display::display_object::PLACE, 77);
    // One unit short of the end, so the first run may only pin objects to their anchors; the
    // second, at 448, also sets up the rows and leaves the step.
    psp_write32(banner + gfx_display::display_object::POS, 447);
    psp_write32(banner + gfx_display::display_object::END, 448);
    run(0x60FAC);
    const uint32_t row0 = field(ROW_OBJ), row1 = field(ROW_OBJ + 4);
    EXPECT_EQ(sh(row0 + gfx_display::display_object::PLACE), 100);
    EXPECT_EQ(sh(row0 + gfx_display::display_object::PLACE_Y), 50);
    for (uint32_t k = 0; k < 7; ++k) {
        // The cells follow their row at (100, 50): the first is 44 to the right and 34 down, the
        // rest 10 apart. Row 1's cells go to 300 with their row.
        EXPECT_EQ(sh(field(ROW_CELLS + 4 * k) + gfx_display::display_object::PLACE), 144 + 10 * (int32_t)k);
        EXPECT_EQ(sh(field(ROW_CELLS + 4 * k) + gfx_display::display_object::PLACE_Y), 84);
        EXPECT_EQ(sh(field(ROW_CELLS + 28 + 4 * k) + gfx_display::display_object::PLACE_Y), 300);
    }
    EXPECT_EQ(sh(row1 + gfx_display::display_object::PLACE_Y), 300);
    EXPECT_EQ(sh(field(PICTURE) + gfx_display::display_object::PLACE_Y), 300);
    EXPECT_EQ(sh(field(PICTURE) + gfx_display::display_object::PLACE), 77);
    EXPECT_EQ(field(STEP), 0u); // still playing
    EXPECT_EQ(count(gfx_display::CREATE_OBJECT), 0u);
    psp_write32(banner + gfx_display::display_object::POS, 448);
    psp_write32(flow::globals::FLOW_CONTROLLER, flow::flow_controller::BIT_LINKED);
    // The offset puts player 0 in peer slot 3 and player 1 in slot 0, so a player number can't
    // pass for a slot number. The link must be asked with the player numbers.
    g_link_offset = 3;
    g_log.clear();
    run(0x60FAC);
    EXPECT_EQ(nth(gfx_display::PART_INDEX_OF_LABEL, 0).args[2], 0x381u);
    // The range fake doubles the label's index, so 0x381 gives first frame 0x702, held at 32 units
    // per frame.
    EXPECT_EQ(w(field(BASE_COPY) + gfx_display::display_object::START), 0x702u * 32);
    // Each player's name is drawn before its chart tag is made.
    std::vector<uint32_t> draws_and_makes;
    for (uint32_t a : callees())
        if (a == ui_dialogs::PLACE_TEXT || a == gfx_display::CREATE_OBJECT) draws_and_makes.push_back(a);
    EXPECT_EQ(draws_and_makes,
              (std::vector<uint32_t>{ui_dialogs::PLACE_TEXT, gfx_display::CREATE_OBJECT, ui_dialogs::PLACE_TEXT,
                                     gfx_display::CREATE_OBJECT}));
    const uint32_t name0 = kScreen + NAME_LABELS;
    // The name is offset from its row by (16, 4), so the rows must be pinned before the names are
    // drawn.
    EXPECT_FLOAT_EQ(f(name0 + ui_dialogs::text_placement::POSITION), 116.0f);
    EXPECT_FLOAT_EQ(f(name0 + ui_dialogs::text_placement::POSITION_Y), 54.0f);
    EXPECT_FLOAT_EQ(f(name0 + ui_dialogs::text_placement::POSITION_Z), 0.0f);
    EXPECT_EQ(args_of(multiplayer_adhoc::SLOT_OF_PLAYER, 1), (std::vector<uint32_t>{0, 1}));
    EXPECT_EQ(args_of(gfx_display::CREATE_OBJECT, 2), (std::vector<uint32_t>{20, 21}));
    EXPECT_EQ(args_of(gfx_display::CREATE_OBJECT, 3), (std::vector<uint32_t>{1984, 1984}));
    const uint32_t tag1 = field(CHART_TAG + 4);
    EXPECT_EQ(sh(tag1 + gfx_display::display_object::PLACE), 20);
    EXPECT_EQ(sh(tag1 + gfx_display::display_object::PLACE_Y), 236);
    EXPECT_EQ(psp_read16(tag1 + gfx_display::display_object::FLAGS), 0x100Bu);
    // The ranks start in player order, and each rank's height is taken from the row that holds it
    // now, even the off-screen 300 of row 1.
    EXPECT_EQ(field(SHOWN_RANK + 4), 1u);
    EXPECT_EQ(sw(kScreen + RANK_Y), 50);
    EXPECT_EQ(sw(kScreen + RANK_Y + 4), 300);
    // Step 5 is the tally step, which counts rounds, columns and frames from these zeros.
    EXPECT_EQ(field(STEP), 5u);
    EXPECT_EQ(field(ROUND_INDEX), 0u);
    EXPECT_EQ(field(STEP_INDEX), 0u);
    EXPECT_EQ(field(FRAME_COUNT), 0u);
}

} // namespace
