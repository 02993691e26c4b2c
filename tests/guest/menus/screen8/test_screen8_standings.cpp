// The standings update, the row label pass, the round hold and the final
// results.
#include "screen8_kit.h"
#include "guest/audio/sound/exports.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/gfx/display/exports.h"
#include "guest/gfx/texture/exports.h"
#include "guest/multiplayer/adhoc/exports.h"
#include "guest/ui/dialogs/exports.h"

namespace {

using namespace s8;

// Test objects start 300 places into the object array. Within that block rows take numbers 0 to 3,
// chart tags 10 to 13 and row cells 20 to 47, so an expected address such as obj(33) can be read
// back as the seventh cell of row 1.
uint32_t obj(uint32_t n) { return kObjects + kObjectSize * (300 + n); }
uint32_t row(uint32_t i) { return obj(i); }

// A screen past step 4 with `players` rows at heights 40 apart.
void standings(int32_t players, int32_t rounds = 2) {
    setup(players, rounds);
    psp_write32(kScreen + BUNDLE, kBundle);
    psp_write32(kScreen + STEP_COUNT, 12);
    // All four rows are planted even when fewer players take part, so a routine that runs past the
    // player count finds valid objects and the checks can show it.
    for (uint32_t i = 0; i < 4; ++i) {
        psp_write32(kScreen + ROW_OBJ + 4 * i, row(i));
        psp_write32(kScreen + CHART_TAG + 4 * i, obj(10 + i));
        psp_write16(row(i) + gfx_display::display_object::PLACE, 60);
        psp_write16(row(i) + gfx_display::display_object::PLACE_Y, 40 + 40 * i);
        // Each row starts settled: player i shows rank i and stands at that rank's height, 40, 80,
        // 120 or 160. A slide then begins only when the tally keys change the order or a test
        // plants one.
        psp_write32(kScreen + SHOWN_RANK + 4 * i, i);
        psp_write32(kScreen + RANK_Y + 4 * i, 40 + 40 * i);
        // Seven cells of 4 bytes give each row a stride of 28 bytes. Cell k of row i is obj(20 + 7
        // * i + k).
        for (uint32_t k = 0; k < 7; ++k) psp_write32(kScreen + ROW_CELLS + 28 * i + 4 * k, obj(20 + 7 * i + k));
    }
}
// Writes one tally key per player, from player 0 upward, for round r and step t. The cell index
// takes the player first, then the round and the step. Players beyond the end of the list keep the
// key they already had.
void keys(uint32_t r, uint32_t t, std::initializer_list<int32_t> v) {
    uint32_t p = 0;
    for (int32_t k : v) psp_write32(cell(kScreen + TALLY, p++, r, t), (uint32_t)k);
}
// Returns four ranks whatever the player count, so an expected list needs four entries.
std::vector<uint32_t> shown() {
    std::vector<uint32_t> out;
    for (uint32_t i = 0; i < 4; ++i) out.push_back(field(SHOWN_RANK + 4 * i));
    return out;
}

TEST(Screen8Standings, RanksWithTiesByPlayerIndex) {
    // The highest key gets rank 0, and equal keys go to the lower player index first. With 10, 30,
    // 30, 5, players 1 and 2 take ranks 0 and 1, player 0 takes 2 and player 3 takes 3. The
    // negative row needs a signed comparison: read as unsigned, -1 would come first instead of
    // third.
    struct Row {
        std::vector<int32_t> k;
        std::vector<uint32_t> ranks;
    };
    const Row rows[] = {{{10, 30, 30, 5}, {2, 0, 1, 3}}, {{7, 7, 7, 7}, {0, 1, 2, 3}},
                        {{-1, 0, -5, 2}, {2, 1, 3, 0}}};
    for (const Row& r : rows) {
        standings(4);
        // Round and step are both set away from zero, so the expected ranks appear only if the
        // keys are read from the current round and step.
        psp_write32(kScreen + ROUND_INDEX, 1);
        psp_write32(kScreen + STEP_INDEX, 5);
        keys(1, 5, {r.k[0], r.k[1], r.k[2], r.k[3]});
        run(0x62320);
        EXPECT_EQ(shown(), r.ranks);
        EXPECT_EQ(args_of(gfx_display::SET_PRIORITY, 2), std::vector<uint32_t>(4, 1984));
        EXPECT_EQ(args_of(gfx_display::SET_PRIORITY, 1), (std::vector<uint32_t>{obj(10), obj(11), obj(12), obj(13)}));
    }
    // Past the last round the keys are the last step of the last round.
    standings(2, 2);
    // Round index 2 is one past the two rounds, so the keys must come from round 1, step 11, the
    // last of 12. The keys at round 0, step 0 have the opposite order and would give ranks 0 and 1
    // if they were read instead.
    psp_write32(kScreen + ROUND_INDEX, 2);
    keys(1, 11, {1, 9});
    keys(0, 0, {9, 1});
    run(0x62320);
    EXPECT_EQ(field(SHOWN_RANK), 1u);
    EXPECT_EQ(field(SHOWN_RANK + 4), 0u);
    // A changed rank replaces the whole shown word.
    standings(4);
    // The fill sets all four bytes of the word, so a store of only a byte or a halfword would
    // leave 0xA5 bytes behind and fail the comparison.
    for (uint32_t i = 0; i < 4; ++i) psp_write32(kScreen + SHOWN_RANK + 4 * i, 0xA5A5A5A5u);
    keys(0, 0, {10, 30, 30, 5});
    run(0x62320);
    EXPECT_EQ(shown(), (std::vector<uint32_t>{2, 0, 1, 3}));
}

TEST(Screen8Standings, RowsSlideOverSevenFrames) {
    standings(2);
    keys(0, 0, {1, 5}); // player 1 passes player 0
    std::vector<int32_t> ys;
    // Player 0 drops from height 40 to 80 at an eighth of the distance per frame, 5. Six frames
    // reach 70, the seventh lands on 80 directly instead of 75, and the eighth run shows that the
    // row then stays put.
    for (int k = 0; k < 8; ++k) {
        run(0x62320);
        ys.push_back(sh(row(0) + gfx_display::display_object::PLACE_Y));
    }
    EXPECT_EQ(ys, (std::vector<int32_t>{45, 50, 55, 60, 65, 70, 80, 80}));
    EXPECT_FLOAT_EQ(f(kScreen + SLIDE_STEP), 5.0f);
    EXPECT_EQ(field(SLIDE_LEFT), 0u);
    EXPECT_EQ(sh(row(1) + gfx_display::display_object::PLACE_Y), 40);
    // Cells sit 34 below the height of their row: 80 + 34 = 114 for the first cell of row 0, and
    // 40 + 34 = 74 for the last cell of row 1.
    EXPECT_EQ(sh(obj(20) + gfx_display::display_object::PLACE_Y), 114); // the cells follow
    EXPECT_EQ(sh(obj(20 + 7 + 6) + gfx_display::display_object::PLACE_Y), 74);
    // A negative step truncates toward zero.
    standings(2);
    // Player 0 already shows the rank that keys 1 and 5 give, so the planted slide goes on instead
    // of being replaced. 100 - 4.375 is 95.625, stored as 95. Truncating the step to -4 before
    // adding it would give 96.
    psp_write32(kScreen + SHOWN_RANK, 1);
    psp_write32(kScreen + SLIDE_LEFT, 3);
    psp_write_f32(kScreen + SLIDE_STEP, -4.375f);
    psp_write16(row(0) + gfx_display::display_object::PLACE_Y, 100);
    keys(0, 0, {1, 5});
    run(0x62320);
    EXPECT_EQ(sh(row(0) + gfx_display::display_object::PLACE_Y), 95);
}

TEST(Screen8Standings, LabelsFollowTheSlidingRow) {
    for (bool marker : {false, true})
        for (bool link : {false, true}) {
            SCOPED_TRACE(marker * 2 + link);
            standings(2);
            psp_write32(flow::globals::FLOW_CONTROLLER, link ? flow::flow_controller::BIT_LINKED : 0);
            g_link_offset = 2;
            // Only player 1 gets the marker flag, so player 0 always takes the path that draws a
            // name, and the two paths can be told apart by the number of texts drawn.
            psp_write8(kScreen + MARKER_SHOWN + 1, marker ? 1 : 0);
            keys(0, 0, {1, 5});
            run(0x62320);
            // Labels are 76 bytes apart, so these are the name and marker labels of player 1,
            // whose row moves up from 80.
            const uint32_t name = kScreen + NAME_LABELS + 76, mark = kScreen + MARKER_LABELS + 76;
            EXPECT_FLOAT_EQ(f(name + ui_dialogs::text_placement::POSITION), 76.0f);
            EXPECT_FLOAT_EQ(f(name + ui_dialogs::text_placement::POSITION_Y), 79.0f); // 80 - 5 + 4
            // The marker label stands 5 right of the row's 60, the name label 16 right of it.
            // Without the flag the marker label is not placed and its position stays 0.
            EXPECT_FLOAT_EQ(f(mark + ui_dialogs::text_placement::POSITION), marker ? 65.0f : 0.0f);
            const size_t drawn = count(ui_dialogs::PLACE_TEXT) + count(ui_dialogs::PLACE_TEXT_BY_NAME);
            // A marked row moves its labels but draws no name, which leaves only player 0's name.
            // Both text calls are counted because linked and unlinked play draw names through
            // different ones.
            EXPECT_EQ(drawn, marker ? 1u : 2u);
            if (link) {
                // The last slot lookup shows who was named last: player 1 normally, but player 0
                // when player 1 is marked, since a marked row needs no peer name.
                EXPECT_EQ(nth(multiplayer_adhoc::SLOT_OF_PLAYER, -1).args[1], marker ? 0u : 1u);
            }
        }
}

TEST(Screen8Standings, PeerNamesAreHeldToSixteenUnits) {
    standings(1);
    psp_write32(flow::globals::FLOW_CONTROLLER, flow::flow_controller::BIT_LINKED);
    g_link_offset = 1;
    // A lone player keeps rank 0, so no slide would start by itself. The planted one has the row
    // moving when its label is drawn.
    psp_write32(kScreen + SLIDE_LEFT, 2);
    // Slot 1 begins at unit 16, and the 40 units run on into slot 2 without a zero. A copy that
    // relied on a terminator would therefore take in the next peer's name.
    for (uint32_t k = 0; k < 40; ++k)
        psp_write16(data_progress::globals::PEER_NAMES + 2 * k, 'A' + k); // no terminator in slot 1
    // The stack is filled with nonzero bytes so that the zero after the sixteenth unit has to be
    // written by the routine. On a cleared stack it could be there by chance.
    kit::fill(kit::kStackTop - 0x200, 0x200, 0xFF);
    run(0x62320);
    const Call d = nth(ui_dialogs::PLACE_TEXT, 0);
    EXPECT_EQ(d.args[1], kScreen + NAME_LABELS);
    std::vector<uint16_t> drawn;
    for (uint32_t k = 0; k < 17; ++k) drawn.push_back((uint16_t)psp_read16(d.args[2] + 2 * k));
    std::vector<uint16_t> want;
    for (uint32_t k = 0; k < 16; ++k) want.push_back((uint16_t)('A' + 16 + k));
    want.push_back(0);
    EXPECT_EQ(drawn, want);
    // The stack pointer must be back at the top, which shows that the frame used during the call
    // was released.
    EXPECT_EQ(psp_cpu.gpr[PSP_SP], kit::kStackTop);
}

TEST(Screen8Standings, RowLabelPassRestartsFinishedRows) {
    for (bool link : {false, true}) {
        SCOPED_TRACE(link);
        standings(3);
        psp_write32(flow::globals::FLOW_CONTROLLER, link ? flow::flow_controller::BIT_LINKED : 0);
        // The three players cover the three cases: row 0 has finished playing, row 1 has no
        // object, and row 2 is at 5 of 6. Only row 0 may be restarted, so of the four marker flags
        // set below only the first is cleared.
        psp_write32(kScreen + ROW_OBJ + 4, 0);          // no row: skipped
        psp_write32(row(2) + gfx_display::display_object::POS, 5); // still playing
        psp_write32(row(2) + gfx_display::display_object::END, 6);
        kit::fill(kScreen + MARKER_SHOWN, 4, 1);
        // Player 0 sits in peer slot 2, whose name is drawn.
        g_link_offset = 2;
        for (uint32_t slot = 0; slot < 4; ++slot)
            kit::plant16(data_progress::globals::PEER_NAMES + data_progress::globals::PEER_NAME_SIZE * slot,
                         {(uint16_t)('P' + slot), 0});
        std::vector<uint32_t> first_units;
        // The first unit is read during the call because the text pointer may refer to a temporary
        // buffer that is reused by the time the run ends.
        answer(ui_dialogs::PLACE_TEXT, [&first_units](const Call& c) {
            first_units.push_back(psp_read16(c.args[2]));
            return 0u;
        });
        run(0x61E80);
        EXPECT_EQ(kit::bytes(kScreen + MARKER_SHOWN, 4), (std::vector<uint8_t>{0, 1, 1, 1}));
        // Linked play sends both the marker text and the peer name through the same call, marker
        // first, so the name is the second entry. Player 0 plus the offset 2 gives slot 2, whose
        // name starts with 'P' + 2, 'R'.
        if (link) {
            ASSERT_EQ(first_units.size(), 2u);
            EXPECT_EQ(first_units[1], (uint32_t)'R');
        }
        EXPECT_EQ(nth(gfx_display::PART_INDEX_OF_LABEL, 0).args[1], row(0));
        EXPECT_EQ(nth(gfx_display::PART_INDEX_OF_LABEL, 0).args[2], 896u);
        EXPECT_EQ(nth(ui_dialogs::PLACE_TEXT, 0).args[1], kScreen + MARKER_LABELS);
        EXPECT_EQ(nth(ui_dialogs::PLACE_TEXT, 0).args[2], 0xEB680u);
        if (link) {
            EXPECT_EQ(count(ui_dialogs::PLACE_TEXT), 2u);
            EXPECT_EQ(nth(ui_dialogs::PLACE_TEXT, 1).args[1], kScreen + NAME_LABELS);
        } else {
            EXPECT_EQ(args_of(ui_dialogs::PLACE_TEXT_BY_NAME, 1), std::vector<uint32_t>{kScreen + NAME_LABELS});
        }
    }
    // With no players the loop body must not run even once, so no callee is recorded.
    standings(0);
    run(0x61E80);
    EXPECT_TRUE(g_log.empty());
}

TEST(Screen8Standings, RowLabelLoopResumesFromItsRegisters) {
    // Entered at the head for player 1 with the frame the prologue lays out.
    standings(2);
    // The frame is 48 bytes. Saved S0 to S7 lie from offset 8 and saved FP at offset 40, each with
    // a distinct value, so the checks at the end can tell which slot a register was restored from:
    // S3 must come back as 0x5A000003, the fourth word.
    uint32_t* r = psp_cpu.gpr;
    r[PSP_SP] -= 48;
    const uint32_t sp = r[PSP_SP];
    psp_write32(sp + 4, FIXED_TEXT);
    for (uint32_t k = 0; k < 8; ++k) psp_write32(sp + 8 + 4 * k, 0x5A000000u + k);
    psp_write32(sp + 40, 0x5AFFu);
    psp_write32(sp + 44, 0);
    // These are the values the loop holds after one pass: the row pointer has moved by 4, the two
    // label pointers by 76, and the index is 1. They must agree with each other, since the loop
    // steps them separately.
    r[PSP_S0] = kScreen + 4;
    r[PSP_S1] = 1;
    r[PSP_S2] = kScreen + NAME_LABELS + 76;
    r[PSP_S3] = kScreen;
    r[PSP_S4] = kScreen + MARKER_LABELS + 76;
    r[PSP_S5] = sys::globals::RESOURCE_CACHE;
    r[PSP_S6] = shell::globals::GAME_APP;
    r[PSP_S7] = data_progress::globals::PEER_NAMES;
    r[PSP_FP] = multiplayer_adhoc::globals::LINK_LAYER;
    psp_write8(kScreen + MARKER_SHOWN + 1, 1);
    kit::call(0x61EF8);
    EXPECT_EQ(psp_read8(kScreen + MARKER_SHOWN + 1), 0u);
    EXPECT_EQ(nth(gfx_display::PART_INDEX_OF_LABEL, 0).args[1], row(1));
    EXPECT_EQ(args_of(ui_dialogs::PLACE_TEXT_BY_NAME, 1), std::vector<uint32_t>{kScreen + NAME_LABELS + 76});
    EXPECT_EQ(r[PSP_SP], sp + 48);
    EXPECT_EQ(r[PSP_S3], 0x5A000003u);
    EXPECT_EQ(r[PSP_FP], 0x5AFFu);
}

// Sets up the hold between rounds. `coming` is the index of the round about to start, and a value
// equal to `rounds` means that none is left. Each object field gets its own object, numbered from
// the field's offset, and round k gets the picture hash 0x7700 + k.
void hold(int32_t players, int32_t rounds, uint32_t coming) {
    standings(players, rounds);
    psp_write32(kScreen + STEP, HOLD);
    psp_write32(kScreen + ROUND_INDEX, coming);
    for (uint32_t o : {BANNER, PICTURE, ROUND_MARK, ROUND_TITLE, ROUND_BADGE})
        psp_write32(kScreen + o, obj(40 + o / 4));
    for (uint32_t k = 0; k < 4; ++k) psp_write32(kScreen + ROUND_HASH + 4 * k, 0x7700 + k);
    psp_write32(kScreen + ROUND_ARCHIVE, 0xA3);
    psp_write32(kScreen + FINAL_ARCHIVE, 0xA1);
    kit::plant32(kScreen + FINAL_HASH, {0x7A00, 0x7A01});
}

TEST(Screen8Hold, HoldsSixtyFramesOrUntilCross) {
    for (bool cross : {false, true}) {
        hold(2, 2, 1);
        psp_write32(sys::globals::PAD_HELD, cross ? PAD_CROSS : 0);
        int calls = 0;
        // The limit of 100 ends the loop if the step never leaves the hold, so that case fails on
        // the call count instead of hanging.
        while (field(STEP) == HOLD && calls < 100) {
            run(0x61FF4);
            ++calls;
        }
        // Sixty frames are held and the sixty-first call leaves the step. With cross held the
        // first call leaves at once. The bundle is updated on the leaving call too, and the frame
        // count is back at 0 for the next step.
        EXPECT_EQ(calls, cross ? 1 : 61);
        EXPECT_EQ(count(gfx_bundles::UPDATE), (size_t)calls);
        EXPECT_EQ(sw(kScreen + FRAME_COUNT), 0);
        EXPECT_EQ(sh(field(ROUND_BADGE) + gfx_display::display_object::PLACE_Y), 300);
    }
}

TEST(Screen8Hold, HeaderOfTheComingRound) {
    struct Row {
        int32_t rounds;
        uint32_t coming, k, mark_v;
    };
    // The title section k is the coming round's index, except that the last round always uses 3:
    // round 1 of four gives 1, but round 1 of two gives 3. Section 3 then runs from 2880 to 3808.
    // The mark depends on the level alone, and level 5 runs from 640 to 704.
    const Row rows[] = {{4, 1, 1, 5}, {4, 3, 3, 0}, {2, 1, 3, 2}, {4, 2, 2, 1}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.rounds * 10 + r.coming);
        hold(2, r.rounds, r.coming);
        psp_write32(data_progress::globals::STEP_BLOCKS + data_progress::step_block::LEVEL +
                        data_progress::step_block::SIZE * r.coming,
                    r.mark_v);
        psp_write32(sys::globals::PAD_HELD, PAD_CROSS);
        psp_write32(part(field(PICTURE), 0) + gfx_display::child_element::SPRITE, 0x0ACE);
        run(0x61FF4);
        const uint32_t title = field(ROUND_TITLE), mark = field(ROUND_MARK);
        EXPECT_EQ(w(title + gfx_display::display_object::START), 960 * r.k);
        EXPECT_EQ(w(title + gfx_display::display_object::POS), 960 * r.k);
        EXPECT_EQ(w(title + gfx_display::display_object::END), 960 * r.k + 928);
        EXPECT_EQ(w(mark + gfx_display::display_object::START), r.mark_v << 7);
        EXPECT_EQ(w(mark + gfx_display::display_object::END), (r.mark_v << 7) | 64);
        const Call a = nth(gfx_texture::TEXTURE_LOAD_BY_HASH, 0);
        EXPECT_EQ(a.args[0], 0x0ACEu);
        EXPECT_EQ(a.args[1], 0x7700 + r.coming);
        EXPECT_EQ(a.args[2], 0xA3u);
        EXPECT_EQ(field(STEP), 5u);
    }
    // A picture without its part: nothing attached, the header all the same.
    hold(2, 4, 1);
    psp_write32(sys::globals::PAD_HELD, PAD_CROSS);
    // The key of an absent part is the object address shifted left by 16 with the part number in
    // the low bits, here part 0. The lookup then fails, the guard counts it once, and the step
    // still advances.
    g_missing.insert((uint64_t)field(PICTURE) << 16 | 0);
    run(0x61FF4);
    EXPECT_EQ(count(gfx_texture::TEXTURE_LOAD_BY_HASH), 0u);
    EXPECT_EQ(guard_count(GUARD_NO_CHILD), 1u);
    EXPECT_EQ(field(STEP), 5u);
}

TEST(Screen8Hold, AfterTheLastRoundTheFinalObjects) {
    hold(3, 2, 2);
    psp_write32(sys::globals::PAD_HELD, PAD_CROSS);
    run(0x61FF4);
    EXPECT_EQ(nth(gfx_display::PART_INDEX_OF_LABEL, 0).args[2], 898u);
    const std::vector<uint32_t> subs = args_of(gfx_display::CREATE_OBJECT,
                                               2), levels = args_of(gfx_display::CREATE_OBJECT, 3);
    // Players 0 to 2 get sub-objects 3, 4 and 5 on one level, followed by the two shared objects.
    // The fourth player field stays 0 because only three take part.
    EXPECT_EQ(subs, (std::vector<uint32_t>{3, 4, 5, 17, 2}));
    EXPECT_EQ(levels, (std::vector<uint32_t>{1936, 1936, 1936, 1968, 1967}));
    const uint32_t img = field(FINAL_IMAGE), mk = field(FINAL_MARK);
    EXPECT_EQ(sh(img + gfx_display::display_object::PLACE_Y), 300);
    EXPECT_EQ(sh(mk + gfx_display::display_object::PLACE_Y), 300);
    EXPECT_EQ(psp_read16(img + gfx_display::display_object::FLAGS), 0x100Bu);
    EXPECT_EQ(psp_read16(mk + gfx_display::display_object::FLAGS), 0x000Bu);
    EXPECT_EQ(psp_read16(field(FINAL_PLAYER + 8) + gfx_display::display_object::FLAGS), 0x100Bu);
    EXPECT_EQ(field(FINAL_PLAYER + 12), 0u);
    EXPECT_EQ(args_of(gfx_texture::TEXTURE_LOAD_BY_HASH, 1), (std::vector<uint32_t>{0x7A00, 0x7A01}));
    EXPECT_EQ(args_of(gfx_texture::TEXTURE_LOAD_BY_HASH, 2), (std::vector<uint32_t>{0xA1, 0xA1}));
    EXPECT_EQ(field(STEP), 7u);
    // Five rounds: the fifth has no entries to show, so the final results.
    hold(2, 5, 4);
    psp_write32(sys::globals::PAD_HELD, PAD_CROSS);
    run(0x61FF4);
    EXPECT_EQ(field(STEP), 7u);
    EXPECT_EQ(guard_count(GUARD_ROUNDS), 1u);
}

// Sets up the final step on top of the hold. Banner parts 4 to 9 get distinct x values, 120 plus
// the part number, so a result shows which part it came from. All share y 80 and the offsets 20
// and 10 that the pinning subtracts.
void final_step(int32_t players) {
    hold(players, 2, 2);
    psp_write32(kScreen + STEP, FINAL);
    for (uint32_t o : {FINAL_IMAGE, FINAL_MARK}) psp_write32(kScreen + o, obj(60 + o / 4));
    for (uint32_t i = 0; i < 4; ++i) psp_write32(kScreen + FINAL_PLAYER + 4 * i, obj(70 + i));
    const uint32_t banner = field(BANNER);
    for (uint32_t id = 4; id < 10; ++id) {
        const uint32_t p = part(banner, id);
        psp_write16(p + 200, 120 + id);
        psp_write16(p + 202, 80);
        psp_write16(p + 168, 20);
        psp_write16(p + 170, 10);
    }
}

TEST(Screen8Final, PinsTheFinalObjectsToTheBanner) {
    final_step(2);
    // Player i follows part 6 + i, so removing part 7 leaves player 1 without an anchor. Its x
    // keeps the planted 9 and its y becomes 300, below the 272 lines of the PSP screen.
    g_missing.insert((uint64_t)field(BANNER) << 16 | 7);
    psp_write16(obj(71) + gfx_display::display_object::PLACE, 9);
    // An end beyond the current position keeps the banner playing, so no sound is played and the
    // step does not change.
    psp_write32(field(BANNER) + gfx_display::display_object::END, 64);
    run(0x62700);
    // The image follows part 5: 125 - 20 = 105 and 80 - 10 = 70. The mark follows part 4, giving
    // 104. Player 0 follows part 6 with a further 12 and 8 taken off: 126 - 20 - 12 = 94 and 80 -
    // 10 - 8 = 62.
    EXPECT_EQ(sh(obj(60 + FINAL_IMAGE / 4) + gfx_display::display_object::PLACE), 105);
    EXPECT_EQ(sh(obj(60 + FINAL_IMAGE / 4) + gfx_display::display_object::PLACE_Y), 70);
    EXPECT_EQ(sh(obj(60 + FINAL_MARK / 4) + gfx_display::display_object::PLACE), 104);
    EXPECT_EQ(sh(obj(70) + gfx_display::display_object::PLACE), 94);
    EXPECT_EQ(sh(obj(70) + gfx_display::display_object::PLACE_Y), 62);
    EXPECT_EQ(sh(obj(71) + gfx_display::display_object::PLACE), 9);
    EXPECT_EQ(sh(obj(71) + gfx_display::display_object::PLACE_Y), 300);
    EXPECT_EQ(sh(obj(72) + gfx_display::display_object::PLACE_Y), 0); // player 2 is not in play
    EXPECT_EQ(field(STEP), 7u);
    EXPECT_EQ(count(audio_sound::PLAY_SYSTEM_SOUND), 0u);
}

TEST(Screen8Final, BannerEndStartsSequence899AndTheLeaderLabel) {
    for (bool link : {false, true}) {
        SCOPED_TRACE(link);
        final_step(2);
        psp_write32(flow::globals::FLOW_CONTROLLER, link ? flow::flow_controller::BIT_LINKED : 0);
        psp_write32(kScreen + LEADER, 1);
        g_link_offset = 1;
        // A nonzero count is planted so that the reset on leaving the step can be seen.
        psp_write32(kScreen + FRAME_COUNT, 9);
        run(0x62700);
        EXPECT_EQ(nth(audio_sound::PLAY_SYSTEM_SOUND, 0).args[1], 1012u);
        EXPECT_EQ(nth(gfx_display::PART_INDEX_OF_LABEL, 0).args[2], 899u);
        // The banner is restarted first and then the objects of the two players in play. Objects
        // 72 and 73 are planted as well and must not appear in the list.
        EXPECT_EQ(args_of(gfx_display::SET_FRAME_RANGE, 1), (std::vector<uint32_t>{field(BANNER), obj(70), obj(71)}));
        EXPECT_EQ(w(obj(71) + gfx_display::display_object::END), (899u * 2 + 64) * 32);
        // Linked play looks up the leader's slot and draws the peer name as text, while unlinked
        // play draws by name. Both write to the first label, whichever player leads.
        if (link) {
            EXPECT_EQ(nth(multiplayer_adhoc::SLOT_OF_PLAYER, 0).args[1], 1u);
            EXPECT_EQ(nth(ui_dialogs::PLACE_TEXT, 0).args[1], kScreen + LABELS);
        } else {
            EXPECT_EQ(args_of(ui_dialogs::PLACE_TEXT_BY_NAME, 1), std::vector<uint32_t>{kScreen + LABELS});
        }
        EXPECT_EQ(sw(kScreen + FRAME_COUNT), 0);
        EXPECT_EQ(field(STEP), 8u);
    }
}

} // namespace
