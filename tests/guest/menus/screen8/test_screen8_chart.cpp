// The tally step: tick gating, the chart points with their digits and
// dots, the checkpoint labels and change marks, the round's end, and the
// marker pass.
#include "screen8_kit.h"
#include "guest/audio/sound/exports.h"
#include "guest/files/cache/exports.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/gfx/display/exports.h"
#include "guest/gfx/texture/exports.h"
#include "guest/ui/dialogs/exports.h"

namespace {

using namespace s8;

constexpr uint32_t kImage = 0x08C80000; // the tags' part image record

// Test objects start at index 200, while the create fake hands out records from index 0, so an
// object made during a run can't land on one planted here until 200 have been created.
uint32_t obj(uint32_t n) { return kObjects + kObjectSize * (200 + n); }
uint32_t tag(uint32_t i) { return obj(i); }
uint32_t row(uint32_t i) { return obj(4 + i); }
// The blocks don't overlap: tags take 0 to 3, rows 4 to 7 and cells 8 to 35, seven to a row. Row
// 3's last cell is 8 + 21 + 6 = 35, well below the badge at 60.
uint32_t cellobj(uint32_t i, uint32_t k) { return obj(8 + 7 * i + k); }

// A screen in step 5 on round 0 with `players` rows and unit u.
void chart(int32_t players, uint32_t u = 1) {
    // setup() clears the guest state and the answers of the fakes, so anything a test plants or
    // changes must come after chart().
    setup(players, 1);
    psp_write32(kScreen + BUNDLE, kBundle);
    psp_write32(kScreen + STEP, TALLY_STEP);
    psp_write32(kScreen + ROUND_UNIT, u);
    // With u = 1 this gives 12 steps, so a tick at index 11 still draws a point and one at index
    // 12 ends the round. The round-end tests start from that 12.
    psp_write32(kScreen + STEP_COUNT, 11 * u + 1);
    psp_write_f32(kScreen + CHART_X_STEP, 2.0f);
    psp_write_f32(kScreen + CHART_Y_SCALE, 0.5f);
    psp_write32(kScreen + ROUND_BADGE, obj(60));
    psp_write32(CHART_ORIGIN + 16 + 0, 30);
    psp_write32(CHART_ORIGIN + 16 + 4, 50);
    for (uint32_t i = 0; i < 4; ++i) {
        psp_write32(kScreen + CHART_TAG + 4 * i, tag(i));
        psp_write32(kScreen + ROW_OBJ + 4 * i, row(i));
        // Every tag gets its own x and y, so a test that derives a position from a tag also shows
        // which player's tag was used.
        psp_write16(tag(i) + gfx_display::display_object::PLACE, 100 + 10 * i);
        psp_write16(tag(i) + gfx_display::display_object::PLACE_Y, 200 - 10 * i);
        psp_write16(row(i) + gfx_display::display_object::PLACE, 60);
        psp_write16(row(i) + gfx_display::display_object::PLACE_Y, 40 + 40 * i);
        psp_write32(part(tag(i), 0) + gfx_display::child_element::SPRITE, kImage);
        for (uint32_t k = 0; k < 7; ++k) psp_write32(kScreen + ROW_CELLS + 28 * i + 4 * k, cellobj(i, k));
        // The low byte of each word differs from the whole word, so the dot test can tell that
        // only low bytes reach the packed colour.
        kit::plant32(SLOT_COLOURS + 16 * i, {0x110 + i, 0x220, 0x330, 0x4FF});
        // A nonzero word for every player in all four rounds means nobody is picked at the round's
        // end until a test zeroes one.
        for (uint32_t r = 0; r < 4; ++r) psp_write32(result(r, i) + 24, 1);
    }
    psp_write_f32(kImage + 28, 2.0f);
    psp_write_f32(kImage + 40, 3.0f);
}
// Runs the step once with the count at 4, so that this call is the fifth frame and does a whole
// tick even with no button held.
void tick() {
    psp_write32(kScreen + FRAME_COUNT, 4);
    run(0x61478);
}

TEST(Screen8Chart, TicksComeEveryFifthFrameOrSecondWithCross) {
    struct Row {
        int32_t before;
        bool cross, tick;
    };
    // The count is raised first and then compared: 4 becomes 5 and ticks, and with cross 1 becomes
    // 2 and ticks. The 9 shows that a count past the limit still ticks, and -2 shows a signed
    // comparison, since -1 read as unsigned would pass.
    const Row rows[] = {{0, false, false}, {1, false, false}, {3, false, false}, {4, false, true},
                        {9, false, true},  {0, true, false},  {1, true, true},   {3, true, true},
                        {-2, true, false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.before * 10 + r.cross);
        chart(1);
        psp_write32(kScreen + FRAME_COUNT, (uint32_t)r.before);
        // Another button is held in the rows without cross, so a test for any held button would
        // tick too early and fail.
        psp_write32(sys::globals::PAD_HELD, r.cross ? PAD_CROSS : 0x10);
        run(0x61478);
        EXPECT_EQ(field(STEP_INDEX), r.tick ? 1u : 0u);
        EXPECT_EQ(sw(kScreen + FRAME_COUNT), r.tick ? 0 : r.before + 1);
        EXPECT_EQ(count(gfx_bundles::UPDATE), 1u);
        if (!r.tick) {
            // A call without a tick still updates the bundle and does nothing else: no tag, digit
            // or dot is touched.
            EXPECT_EQ(callees(), std::vector<uint32_t>{gfx_bundles::UPDATE});
        }
    }
    for (bool cross : {false, true}) {
        chart(1);
        psp_write32(sys::globals::PAD_HELD, cross ? PAD_CROSS : 0);
        int calls = 0;
        // The planted counts above check single calls; this loop checks the rhythm from zero. The
        // cap of 10 makes a step that never ticks fail instead of hanging.
        while (field(STEP_INDEX) == 0 && calls < 10) {
            run(0x61478);
            ++calls;
        }
        EXPECT_EQ(calls, cross ? 2 : 5);
    }
}

TEST(Screen8Chart, ChartPointDigitsAndDot) {
    struct Row {
        int32_t value;
        int32_t digits[7];
    };
    // Seven cells show the seven lowest digits, so 12345678 loses its leading 1. A negative value
    // keeps its sign in each digit, as C++ remainders do: -47 ends in -4 and -7.
    const Row rows[] = {{1234567, {1, 2, 3, 4, 5, 6, 7}}, {42, {0, 0, 0, 0, 0, 4, 2}},
                        {12345678, {2, 3, 4, 5, 6, 7, 8}}, {-47, {0, 0, 0, 0, 0, -4, -7}}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.value);
        chart(2);
        psp_write32(kScreen + STEP_INDEX, 3);
        psp_write32(cell(kScreen + TALLY, 1, 0, 3), (uint32_t)r.value);
        psp_write32(cell(kScreen + TALLY, 0, 0, 3), 100);
        tick();
        EXPECT_EQ(sh(tag(1) + gfx_display::display_object::PLACE), 36); // 30 + 2 * 3
        // The height is cut to an integer and then to 16 bits, so large values wrap. For 42 it is
        // 236 - 21 = 215; for 1234567 it is -617047.5, cut to -617047, which is stored as -27223.
        EXPECT_EQ(sh(tag(1) + gfx_display::display_object::PLACE_Y),
                  (int16_t)(int32_t)(236.0f - 0.5f * (float)r.value));
        EXPECT_EQ(sh(tag(0) + gfx_display::display_object::PLACE_Y), 186);
        EXPECT_EQ(sw(kScreen + SLOT_VALUES + 4), r.value);
        for (uint32_t k = 0; k < 7; ++k) {
            const int32_t d = r.digits[k];
            // Each digit owns 128 position units and plays the first 64, so digit 4 runs from 512
            // to 576. With 32 units to a frame, that is four frames per digit, two of them played.
            EXPECT_EQ(sw(cellobj(1, k) + gfx_display::display_object::START), 128 * d) << k;
            EXPECT_EQ(sw(cellobj(1, k) + gfx_display::display_object::POS), 128 * d) << k;
            EXPECT_EQ(sw(cellobj(1, k) + gfx_display::display_object::END), 128 * d + 64) << k;
        }
        // The sprite table gives each player 1152 bytes and each column a word, so this is player
        // 1, column 3.
        const uint32_t sp = field(SPRITES + 1152 + 12);
        ASSERT_NE(sp, 0u);
        // The four colour words of slot 1 are 0x111, 0x220, 0x330 and 0x4FF. Their low bytes are
        // packed with the first lowest, which gives 0xFF302011.
        EXPECT_EQ(w(sp + 68), 0xFF302011u);
        EXPECT_FLOAT_EQ(f(sp + 28), 13.0f);
        EXPECT_FLOAT_EQ(f(sp + 40), 0.0f);
        EXPECT_EQ(w(sp) & 8, 8u);
        // Player 0's dot makes call 0, so player 1's is call 1. Its corner lies 4 right of and 4
        // below the tag: x is 36 + 4 = 40.
        const Call rect = nth(gfx_texture::SPRITE_SET_RECT, 1);
        EXPECT_EQ(rect.args[0], sp);
        EXPECT_FLOAT_EQ(f(rect.args[1]), 40.0f);
        EXPECT_FLOAT_EQ(f(rect.args[1] + 4), (float)(sh(tag(1) + gfx_display::display_object::PLACE_Y) + 4));
        EXPECT_FLOAT_EQ(f(rect.args[2]), 4.0f);
        EXPECT_EQ(rect.args[5], 4u);
        EXPECT_EQ(rect.args[6], 4u);
        EXPECT_EQ(field(STEP_INDEX), 4u);
    }
}

TEST(Screen8Chart, DotsTheSpritePoolCannotSupplyAreSkipped) {
    chart(2);
    // The single sprite goes to player 0, who is handled first, so player 1's request gets null.
    // The point must then be counted by the guard and its slot left empty.
    g_sprites_left = 1;
    tick();
    EXPECT_NE(field(SPRITES), 0u);
    EXPECT_EQ(field(SPRITES + 1152), 0u);
    EXPECT_EQ(count(gfx_texture::SPRITE_SET_RECT), 1u);
    EXPECT_EQ(guard_count(GUARD_NO_SPRITE), 1u);
    EXPECT_EQ(sh(tag(1) + gfx_display::display_object::PLACE), 30); // the rest of the point is drawn
    // A dot already made is reused without the pool.
    chart(1);
    // chart() has refilled the pool to 1000, so the absence of an allocation below comes from
    // reuse and not from an empty pool.
    psp_write32(kScreen + SPRITES, kSprites + 0x800);
    tick();
    EXPECT_EQ(count(files_cache::SPRITE_ALLOC), 0u);
    EXPECT_EQ(nth(gfx_texture::SPRITE_SET_RECT, 0).args[0], kSprites + 0x800);
    EXPECT_EQ(guard_count(GUARD_NO_SPRITE), 0u);
}

TEST(Screen8Chart, MissingTagChildAndTagAreTested) {
    chart(2);
    // Player 0 lacks only the tag's child and still gets a dot, with the field at +28 left at 0.
    // Player 1 lacks the whole tag and gets no dot. Each case counts under its own guard.
    g_missing.insert((uint64_t)tag(0) << 16 | 0);
    psp_write32(kScreen + CHART_TAG + 4, 0);
    tick();
    const uint32_t sp = field(SPRITES);
    EXPECT_FLOAT_EQ(f(sp + 28), 0.0f);
    EXPECT_EQ(count(gfx_texture::SPRITE_SET_RECT), 1u);
    EXPECT_EQ(guard_count(GUARD_NO_CHILD), 1u);
    EXPECT_EQ(guard_count(GUARD_NO_TAG), 1u);
}

TEST(Screen8Chart, CheckpointLabelsByKind) {
    struct Row {
        int16_t kind;
        uint32_t index;
    };
    // Kinds 1 to 6 map to card keys out of order, and any other kind, negative ones included,
    // falls back to key 0.
    const Row rows[] = {{1, 3}, {2, 2}, {3, 1}, {4, 0}, {5, 5}, {6, 4}, {0, 0}, {7, 0}, {-1, 0}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.kind);
        chart(1, 2);
        psp_write32(kScreen + STEP_INDEX, 1); // the tick lands on column 2: checkpoint 1
        for (uint32_t j = 0; j < 6; ++j) psp_write32(data_tables::globals::CARD_KEYS + 4 * j, 0x900 + j);
        // Checkpoint entries in a result are 8 bytes apart from +44: a halfword for the kind, then
        // one for the change value. The + 8 selects checkpoint 1.
        psp_write16(result(0, 0) + 44 + 8, (uint16_t)r.kind);
        psp_write32(kScreen + MARKER_LABELS + ui_dialogs::text_placement::TABLE, 0xB0B0);
        tick();
        const Call look = nth(ui_dialogs::FIND_TEXT, 0);
        EXPECT_EQ(look.args[1], 0xB0B0u);
        EXPECT_EQ(look.args[2], 0x900 + r.index);
        EXPECT_EQ(psp_read8(kScreen + MARKER_SHOWN), 1u);
        EXPECT_EQ(nth(gfx_display::PART_INDEX_OF_LABEL, 0).args[1], row(0));
        EXPECT_EQ(nth(gfx_display::PART_INDEX_OF_LABEL, 0).args[2], 0x381u);
        // The label is placed relative to the row, not the tag: row 0 stands at (60, 40), so the
        // text goes to (60 + 5, 40 + 4).
        EXPECT_FLOAT_EQ(f(kScreen + MARKER_LABELS + ui_dialogs::text_placement::POSITION), 65.0f);
        EXPECT_FLOAT_EQ(f(kScreen + MARKER_LABELS + ui_dialogs::text_placement::POSITION_Y), 44.0f);
        const Call d = nth(ui_dialogs::PLACE_TEXT, 0);
        EXPECT_EQ(d.args[1], kScreen + NAME_LABELS);
        EXPECT_EQ(d.args[2], 0xEB680u);
    }
}

TEST(Screen8Chart, NoLabelTextsAndKeysShowNothing) {
    const uint32_t kDash = kTexts + 0x100, kDashX = kTexts + 0x200;
    struct Row {
        uint32_t key, text;
        bool shown;
    };
    // A zero key is never looked up. A text starting with the planted "-" counts as no label even
    // when more follows, as "-X" shows.
    const Row rows[] = {{0, kTexts, false}, {0x901, kDash, false}, {0x901, kDashX, false}, {0x901, kTexts, true}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        chart(1);
        kit::plant16(kDash, {'-', 0});
        kit::plant16(kDashX, {'-', 'X', 0});
        psp_write32(data_tables::globals::CARD_KEYS, r.key);
        g_texts[0x901] = r.text;
        psp_write16(result(0, 0) + 44 + 8 + 2, 5); // a change value as well
        tick();
        EXPECT_EQ(count(ui_dialogs::FIND_TEXT), r.key ? 1u : 0u);
        EXPECT_EQ(psp_read8(kScreen + MARKER_SHOWN), r.shown ? 1u : 0u);
        EXPECT_EQ(count(ui_dialogs::PLACE_TEXT), r.shown ? 1u : 0u);
        // The change mark is made whether or not a label is shown, so leaving early on a missing
        // label must not skip it.
        EXPECT_EQ(field(MARK_COUNT), 1u);
    }
}

TEST(Screen8Chart, ChangeMarksUpToThirtyTwo) {
    struct Row {
        int16_t change;
        uint32_t before, sub;
    };
    // Positive changes use part 13 and negative ones part 14; a sub of 0 in this table means no
    // mark is expected. The last two rows are the limit: at 31 the last of 32 slots is filled, at
    // 32 nothing is created and the count stays.
    const Row rows[] = {{3, 0, 13}, {-1, 5, 14}, {0, 0, 0}, {2, 31, 13}, {2, 32, 0}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.change * 100 + (int)r.before);
        chart(1);
        psp_write32(kScreen + MARK_COUNT, r.before);
        // The mask keeps the plant inside the 32-slot array when the count is already 32. The
        // planted word must come back as the create call's argument, which shows that the slot's
        // old content is handed over.
        psp_write32(kScreen + CHANGE_MARKS + 4 * (r.before & 31), 0xAB00);
        psp_write16(result(0, 0) + 44 + 8 + 2, (uint16_t)r.change);
        tick();
        if (r.sub == 0) {
            EXPECT_EQ(count(gfx_display::CREATE_OBJECT), 0u);
            EXPECT_EQ(field(MARK_COUNT), r.before);
            continue;
        }
        const Call c = nth(gfx_display::CREATE_OBJECT, 0);
        EXPECT_EQ(c.args[1], 0xAB00u);
        EXPECT_EQ(c.args[2], r.sub);
        EXPECT_EQ(c.args[3], 1984u);
        const uint32_t m = field(CHANGE_MARKS + 4 * r.before);
        EXPECT_EQ(m, kObjects);
        EXPECT_EQ(psp_read16(m + gfx_display::display_object::VALUE), 40u);
        EXPECT_EQ(psp_read16(m + gfx_display::display_object::FLAGS), 0x000Bu);
        EXPECT_EQ(sh(m + gfx_display::display_object::PLACE), sh(tag(0) + gfx_display::display_object::PLACE) - 4);
        EXPECT_EQ(sh(m + gfx_display::display_object::PLACE_Y), sh(tag(0) + gfx_display::display_object::PLACE_Y) - 4);
        EXPECT_EQ(field(MARK_COUNT), r.before + 1);
    }
}

TEST(Screen8Chart, RoundEndMarksTheFirstUnfinishedPlayer) {
    struct Row {
        int zero_at; // the player whose result word is 0, -1 for none
        uint32_t pick;
    };
    // The badge goes to the player whose word is 0 in the round just ended. With no such player it
    // goes to player 0, so the rows -1 and 0 expect the same tag.
    for (const Row r : {Row{2, 2}, Row{-1, 0}, Row{0, 0}}) {
        SCOPED_TRACE(r.zero_at);
        chart(3);
        psp_write32(kScreen + STEP_INDEX, 12);
        psp_write32(kScreen + ROUND_INDEX, 1);
        // The zero is planted in round 1, matching ROUND_INDEX; reading the word from round 0
        // would find only ones and pick player 0.
        if (r.zero_at >= 0) psp_write32(result(1, (uint32_t)r.zero_at) + 24, 0);
        tick();
        EXPECT_EQ(nth(audio_sound::PLAY_SYSTEM_SOUND, 0).args[0], audio_sound::globals::BGM);
        EXPECT_EQ(nth(audio_sound::PLAY_SYSTEM_SOUND, 0).args[1], 1017u);
        // For player 2 the tag stands at (120, 180), so the badge goes to (72, 126).
        EXPECT_EQ(sh(obj(60) + gfx_display::display_object::PLACE),
                  sh(tag(r.pick) + gfx_display::display_object::PLACE) - 48);
        EXPECT_EQ(sh(obj(60) + gfx_display::display_object::PLACE_Y),
                  sh(tag(r.pick) + gfx_display::display_object::PLACE_Y) - 54);
        EXPECT_EQ(field(STEP_INDEX), 0u);
        EXPECT_EQ(field(ROUND_INDEX), 2u);
        EXPECT_EQ(field(STEP), 6u);
        // A tick that ends the round draws no further chart point, so no dot is requested.
        EXPECT_EQ(count(files_cache::SPRITE_ALLOC), 0u);
    }
}

TEST(Screen8Chart, RoundEndWithoutPlayersOrTag) {
    for (bool with_tag : {true, false}) {
        SCOPED_TRACE(with_tag);
        // With no players the badge still goes to tag 0: 100 - 48 = 52. Without that tag it keeps
        // its place, here the planted 7, and the guard counts it, yet the round and the step still
        // advance.
        chart(0);
        psp_write32(kScreen + STEP_INDEX, 12);
        if (!with_tag) psp_write32(kScreen + CHART_TAG, 0);
        psp_write16(obj(60) + gfx_display::display_object::PLACE, 7);
        tick();
        EXPECT_EQ(sh(obj(60) + gfx_display::display_object::PLACE), with_tag ? 52 : 7);
        EXPECT_EQ(guard_count(GUARD_NO_TAG), with_tag ? 0u : 1u);
        EXPECT_EQ(field(STEP), 6u);
        EXPECT_EQ(field(ROUND_INDEX), 1u);
    }
}

TEST(Screen8Chart, MarkerPassDrawsTheLastCheckpointsLabel) {
    chart(2, 3);
    psp_write32(kScreen + STEP_INDEX, 7); // checkpoint 2
    // Only player 1's flag is set, so player 0 must draw nothing and a single call is expected.
    psp_write8(kScreen + MARKER_SHOWN + 1, 1);
    psp_write16(result(0, 1) + 44 + 16, 2);
    // Card keys are 332 bytes apart per player. Kind 2 selects index 2, so player 1's key is read
    // at 332 + 8.
    psp_write32(data_tables::globals::CARD_KEYS + 332 + 4 * 2, 0x922);
    run(0x61D04);
    ASSERT_EQ(callees(), std::vector<uint32_t>{ui_dialogs::PLACE_TEXT_BY_NAME});
    EXPECT_EQ(nth(ui_dialogs::PLACE_TEXT_BY_NAME, 0).args[1], kScreen + MARKER_LABELS + 76);
    EXPECT_EQ(field(MARKER_LABELS + 76 + ui_dialogs::text_placement::NAME), 0x922u);
    // The player count bounds the pass: at zero nothing is called, although player 1's shown flag
    // is still set.
    psp_write32(data_progress::globals::LINK_SLOTS, 0);
    g_log.clear();
    run(0x61D04);
    EXPECT_TRUE(g_log.empty());
}

} // namespace
