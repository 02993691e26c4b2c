// The key-layout serialisation: apply (mode 0) and export (mode 1) of the
// three layouts with their round trip, the default sets of mode 2 against
// the save block's default layouts, the per-layout save and load, modes
// and groups outside their ranges, and the lane scan entered on its own.
#include "commands_kit.h"

#include <random>

namespace {

using ck::kFc;
using ck::kPm;

// Runs from four bytes before VOLUMES to eight bytes past 0x1343B5, where the three option bytes
// end. One fill or compare therefore covers the layouts, the records and the option bytes, and
// shows a stray write at either edge.
constexpr uint32_t kArea = data_progress::globals::VOLUMES - 4, kAreaSize = 0x1343B5 + 8 - kArea; // a margin each side
// Indexed by button position: script word 14 * group + k holds the lane of the button whose bit is
// kMasks[k]. The order is not that of the bits: position 11 is 0x400000 while position 13 is
// 0x200000.
constexpr uint32_t kMasks[14] = {0x2000, 0x4000, 0x1000, 0x8000, 0x10, 0x40, 0x80,
                                 0x20, 0x100, 0x200, 0x100000, 0x400000, 0x800000, 0x200000};

class KeyLayouts : public ::testing::Test {
protected:
    // The 0xA5 pattern gives the tests a known value for bytes that a call must leave alone. A
    // fatal failure in the shared setup ends SetUp before the fill, and the test body is then
    // skipped.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ck::setup());
        kit::fill(kArea, kAreaSize, 0xA5);
    }
    // Modes 0 and 1 run on the zero defaults and still handle all three groups. The last three
    // arguments steer mode 2: load 0 or 1 picks a default set, load 2 the saved record, and store
    // 2 writes the group's words to its record.
    void run(uint32_t mode, uint32_t group = 0, uint32_t load = 0, uint32_t store = 0) {
        ck::call(0x941A0, {kFc, mode, group, load, store});
    }
    // Words 0..41 are three groups of 14 buttons, each word normally a lane number from 0 to 8.
    // Words 44..46 carry the option bytes and are checked apart.
    std::vector<uint32_t> lanes() {
        std::vector<uint32_t> out;
        for (uint32_t n = 0; n < 42; ++n) out.push_back(ck::sg(n));
        return out;
    }
    // 0x6C bytes are three layouts of nine lane words, 4 bytes each, so lane n of layout g lies at
    // 36 * g + 4 * n.
    std::vector<uint8_t> layouts() { return kit::bytes(data_progress::globals::KEY_LAYOUTS, 0x6C); }
};

TEST_F(KeyLayouts, DefaultSetAppliedEqualsTheDefaultLayouts) {
    ck::call(0x8F514, {kPm}); // the save block's default configuration
    // The 42 record bytes follow the layouts directly, so one read takes both and the offset 0x6C
    // splits them again further down.
    const std::vector<uint8_t> defaults = kit::bytes(data_progress::globals::KEY_LAYOUTS, 0x6C + 42);
    // Each word is the OR of the buttons on that lane. Lane 6 holds 0x6000, which is 0x2000 |
    // 0x4000, so positions 0 and 1 both have lane 6; lanes 0, 1, 7 and 8 have no button.
    const std::vector<uint32_t> group0 = {0, 0, 0xC000C0, 0x100110, 0x208020, 0x1200, 0x6000, 0, 0};
    for (uint32_t i = 0; i < 9; ++i) EXPECT_EQ(psp_read32(data_progress::globals::KEY_LAYOUTS + 4 * i), group0[i]) << i;
    // Wipes the defaults, so that the comparison can only pass on what mode 2 followed by mode 0
    // has rebuilt. Mode 2 fills only the script words; the layouts change when mode 0 runs.
    kit::fill(data_progress::globals::KEY_LAYOUTS, 0x6C + 42, 0x5C);
    for (uint32_t g = 0; g < 3; ++g) run(2, g, 0, 0);
    run(0);
    EXPECT_EQ(layouts(), std::vector<uint8_t>(defaults.begin(), defaults.begin() + 0x6C));
    // The records saved from set 0 equal the default records.
    for (uint32_t g = 0; g < 3; ++g) run(2, g, 3, 2);
    // Load 3 names no source, so the words still hold set 0 when store 2 writes them to the
    // records, one byte per button.
    EXPECT_EQ(kit::bytes(data_progress::globals::KEY_OPTIONS, 42),
              std::vector<uint8_t>(defaults.begin() + 0x6C, defaults.end()));
}

TEST_F(KeyLayouts, ApplyThenExportRoundTrips) {
    std::mt19937 rng(47);
    for (int round = 0; round < 20; ++round) {
        std::vector<uint32_t> want;
        for (uint32_t n = 0; n < 42; ++n) {
            // Round 0 uses n % 9 so that every lane from 0 to 8 is sure to occur; the later rounds
            // draw from a fixed seed and repeat exactly. Each button sits on one valid lane, which
            // is what makes the round trip exact.
            want.push_back(round == 0 ? n % 9 : rng() % 9);
            ck::set_sg(n, want.back());
        }
        // Words 42 and 43 belong to neither direction and must survive. Word 45 is stored as a
        // byte, so 300 comes back as 300 - 256 = 44.
        ck::set_sgs({{42, 0x4242}, {43, 0x4343}, {44, 1}, {45, 300}, {46, 0xFF}});
        run(0);
        // Overwrites the lanes with a value no export can give, so a word that mode 1 fails to
        // write shows up in the comparison.
        for (uint32_t n = 0; n < 42; ++n) ck::set_sg(n, 0xBAD);
        run(1);
        EXPECT_EQ(lanes(), want) << round;
        EXPECT_EQ((std::array<uint32_t, 5>{ck::sg(42), ck::sg(43), ck::sg(44), ck::sg(45), ck::sg(46)}),
                  (std::array<uint32_t, 5>{0x4242, 0x4343, 1, 44, 255}));
        // Nothing outside the layouts, records and options moves.
        EXPECT_EQ(kit::bytes(kArea, 8), std::vector<uint8_t>(8, 0xA5));
        EXPECT_EQ(kit::bytes(data_progress::globals::KEY_OPTIONS, 42), std::vector<uint8_t>(42, 0xA5));
        EXPECT_EQ(kit::bytes(data_progress::globals::KEY_OPTION_BYTES + 3, 8), std::vector<uint8_t>(8, 0xA5));
    }
    EXPECT_EQ(data_commands_guard_count(CM_GUARD_LANE), 0u);
}

TEST_F(KeyLayouts, ApplyBuildsEachLaneWord) {
    for (uint32_t n = 0; n < 42; ++n) ck::set_sg(n, 8);
    // Buttons 0 and 1 of layout 0 share lane 0, button 0 of layout 1 (word 14) goes to lane 3, and
    // all the others stay on lane 8.
    ck::set_sgs({{0, 0}, {1, 0}, {14, 3}});
    {
        // The 27 layout words at 0x13431C and the three option bytes at
        // 0x1343B2; not the four bytes before, nor the KeyAssignRecords.
        const kit::Untouched u(0x134318, 0x1343B5 - 0x134318);
        run(0);
        EXPECT_TRUE(u.only({{0x13431C - 0x134318, 0x6C}, {0x1343B2 - 0x134318, 3}}));
    }
    kit::fill(data_progress::globals::KEY_OPTIONS, 42, 0xA5);
    EXPECT_EQ(psp_read32(data_progress::globals::KEY_LAYOUTS), 0x6000u); // two buttons on one lane
    for (uint32_t lane = 1; lane < 8; ++lane)
        EXPECT_EQ(psp_read32(data_progress::globals::KEY_LAYOUTS + 4 * lane), 0u) << lane;
    // The twelve buttons left on lane 8 of layout 0. Positions 0 and 1 are missing because they
    // were moved to lane 0.
    uint32_t rest = 0;
    for (uint32_t k = 2; k < 14; ++k) rest |= kMasks[k];
    EXPECT_EQ(psp_read32(data_progress::globals::KEY_LAYOUTS + 32), rest);
    // Layout 1 starts 36 bytes in and its lane 3 is 12 bytes further, so this word holds only the
    // button of script word 14.
    EXPECT_EQ(psp_read32(data_progress::globals::KEY_LAYOUTS + 36 + 12), 0x2000u);
    // A lane outside 0..8 leaves its button unbound; lane 8 is the last.
    for (uint32_t bad : {9u, 0xFFFFFFFFu, 0x80000000u}) {
        ck::set_sg(0, bad);
        run(0);
        // Lane 0 is rebuilt on each run, not added to: button 0 drops out and only button 1's
        // 0x4000 remains.
        EXPECT_EQ(psp_read32(data_progress::globals::KEY_LAYOUTS), 0x4000u) << bad;
        EXPECT_EQ(psp_read32(data_progress::globals::KEY_LAYOUTS + 32), rest) << bad;
        EXPECT_EQ(kit::bytes(data_progress::globals::KEY_LAYOUTS + 0x6C, 42), std::vector<uint8_t>(42, 0xA5));
    }
    // One count for each of the three runs with a bad lane; the earlier run with valid lanes added
    // none.
    EXPECT_EQ(data_commands_guard_count(CM_GUARD_LANE), 3u);
    ck::set_sg(0, 8);
    run(0);
    EXPECT_EQ(psp_read32(data_progress::globals::KEY_LAYOUTS + 32), rest | 0x2000u);
}

TEST_F(KeyLayouts, ExportTakesTheHighestLane) {
    kit::fill(data_progress::globals::KEY_LAYOUTS, 0x6C, 0);
    for (uint32_t n = 0; n < 42; ++n) ck::set_sg(n, 0x77);
    kit::plant8(data_progress::globals::KEY_OPTION_BYTES, {0xFF, 0, 7, 9});
    ck::set_sg(47, 0x77);
    run(1); // all layouts clear: the lanes keep their values
    EXPECT_EQ(lanes(), std::vector<uint32_t>(42, 0x77));
    // The three option bytes, and no fourth.
    EXPECT_EQ((std::array<uint32_t, 4>{ck::sg(44), ck::sg(45), ck::sg(46), ck::sg(47)}),
              (std::array<uint32_t, 4>{255, 0, 7, 0x77}));
    // Bits 0x1 and 0x8 match no entry of kMasks and must be ignored. Button 0 is on lane 2 here
    // and on lane 7 in the next write, and the export has to report 7.
    psp_write32(data_progress::globals::KEY_LAYOUTS + 4 * 2, 0x2000 | 0x1 | 0x8);
    psp_write32(data_progress::globals::KEY_LAYOUTS + 4 * 7, 0x2000);
    // Position 13 of layout 2 is script word 28 + 13 = 41. Its only lane is 0, which shows that
    // lane 0 is a real result and not taken for an unbound button.
    psp_write32(data_progress::globals::KEY_LAYOUTS + 72 + 0, 0x200000);
    psp_write32(data_progress::globals::KEY_LAYOUTS + 36 + 4 * 5, 0x400000 | 0x100);
    run(1);
    std::vector<uint32_t> want(42, 0x77);
    want[0] = 7;
    want[41] = 0;
    want[14 + 11] = 5;
    want[14 + 8] = 5;
    EXPECT_EQ(lanes(), want);
}

TEST_F(KeyLayouts, PerLayoutSaveAndLoad) {
    // Expected lanes by button position, for default set 0 or 1 and the group named after g.
    const uint8_t set0_g2[14] = {8, 6, 5, 4, 3, 2, 0, 4, 1, 7, 3, 2, 0, 4};
    const uint8_t set1_g0[14] = {6, 5, 5, 4, 3, 3, 2, 4, 3, 5, 3, 3, 2, 4};
    const uint8_t set1_g2[14] = {6, 8, 5, 4, 3, 0, 2, 4, 1, 7, 3, 0, 2, 4};
    auto words = [&](uint32_t g) {
        std::vector<uint32_t> out;
        for (uint32_t k = 0; k < 14; ++k) out.push_back(ck::sg(14 * g + k));
        return out;
    };
    auto of = [](const uint8_t* v) { return std::vector<uint32_t>(v, v + 14); };
    // Bases such as 0x100 do not fit a byte, so a word that went through a record loses its high
    // part: 0x103 is saved as 3 and loaded as 3.
    auto fill_words = [](uint32_t g, uint32_t base) {
        for (uint32_t k = 0; k < 14; ++k) ck::set_sg(14 * g + k, base + k);
    };
    struct Row {
        uint32_t group, load, store;
        bool saved;
        const uint8_t* loaded; // nullptr: the words as they were, or the record (load 2)
    };
    // The save comes before the load. In {2, 1, 2} the record gets the old words 0..13 and the
    // words then take set 1; in {1, 2, 2} the words are saved and read straight back as 0..13.
    // Only store 2 saves, and a load of 3 or 0xFFFF leaves the words alone.
    const Row rows[] = {
        {2, 0, 0, false, set0_g2}, {0, 1, 0, false, set1_g0}, {2, 1, 2, true, set1_g2},
        {1, 3, 2, true, nullptr},  {1, 0xFFFF, 2, true, nullptr}, {1, 3, 1, false, nullptr},
        {1, 3, 3, false, nullptr}, {1, 2, 2, true, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.group << " " << row.load << " " << row.store);
        kit::fill(data_progress::globals::KEY_OPTIONS, 42, 0xA5);
        fill_words(row.group, 0x100);
        const std::vector<uint8_t> layout = layouts();
        run(2, row.group, row.load, row.store);
        const uint32_t rec = data_progress::globals::KEY_OPTIONS + 14 * row.group;
        std::vector<uint8_t> want_rec(14, 0xA5);
        if (row.saved)
            for (uint32_t k = 0; k < 14; ++k) want_rec[k] = k;
        EXPECT_EQ(kit::bytes(rec, 14), want_rec);
        std::vector<uint32_t> want_words;
        if (row.loaded) want_words = of(row.loaded);
        else if (row.load == 2) want_words = row.saved ? std::vector<uint32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}
                                                       : std::vector<uint32_t>(14, 0xA5);
        else for (uint32_t k = 0; k < 14; ++k) want_words.push_back(0x100 + k);
        EXPECT_EQ(words(row.group), want_words);
        // Mode 2 moves data between the script words, the default sets and the records; the lane
        // words wait for mode 0.
        EXPECT_EQ(layouts(), layout);
    }
    // Another group's record and words are left alone.
    fill_words(0, 0x200);
    kit::fill(data_progress::globals::KEY_OPTIONS, 42, 0xA5);
    run(2, 1, 0, 2);
    EXPECT_EQ(words(0)[0], 0x200u);
    EXPECT_EQ(kit::bytes(data_progress::globals::KEY_OPTIONS, 14), std::vector<uint8_t>(14, 0xA5));
    EXPECT_EQ(kit::bytes(data_progress::globals::KEY_OPTIONS + 28, 14), std::vector<uint8_t>(14, 0xA5));
}

TEST_F(KeyLayouts, ModesAndGroupsOutsideTheirRanges) {
    for (uint32_t n = 0; n < 47; ++n) ck::set_sg(n, n % 9);
    const std::vector<uint8_t> area = kit::bytes(kArea, kAreaSize);
    const std::vector<uint8_t> globals = kit::bytes(data_progress::globals::SCRIPT_VAR_0, 4 * 47);
    struct Row {
        uint32_t mode, group;
    };
    for (const Row& row : {Row{3, 0}, Row{0xFFFFFFFF, 0}, Row{0x8000, 0}, Row{2, 3}, Row{2, 0xFFFFFFFF}, Row{2, 0x8000}}) {
        // Store 2 and load 0 are passed on purpose: a group wrongly accepted would change both its
        // record and its words, and the two comparisons would show it.
        run(row.mode, row.group, 0, 2);
        EXPECT_EQ(kit::bytes(kArea, kAreaSize), area) << row.mode << " " << row.group;
        EXPECT_EQ(kit::bytes(data_progress::globals::SCRIPT_VAR_0, 4 * 47), globals) << row.mode << " " << row.group;
    }
    // Only the low 16 bits count: 0x10000 applies like mode 0, group
    // 0x10002 is group 2.
    run(0x10000);
    EXPECT_NE(kit::bytes(data_progress::globals::KEY_LAYOUTS, 4), std::vector<uint8_t>(4, 0xA5));
    // Each argument is cut to 16 bits, so this is mode 2, group 2, load 0, store 2. Word 28 is
    // saved first as 28 % 9 = 1 and then replaced by set 0's 8.
    run(0x10002, 0x10002, 0x10000, 0x10002);
    EXPECT_EQ(ck::sg(28), 8u);
    EXPECT_EQ(psp_read8(data_progress::globals::KEY_OPTIONS + 28), 28u % 9);
}

TEST_F(KeyLayouts, LaneScanFromItsRegisters) {
    // Entered at lane 5 of the serialisation's frame: only lanes 5..8 are
    // scanned, and the epilogue returns to the serialisation's caller.
    kit::fill(data_progress::globals::KEY_LAYOUTS, 0x6C, 0);
    psp_write32(data_progress::globals::KEY_LAYOUTS + 4 * 3, 0x2000);
    psp_write32(data_progress::globals::KEY_LAYOUTS + 4 * 6, 0x4000 | 0x100000);
    for (uint32_t n = 0; n < 42; ++n) ck::set_sg(n, 0x77);
    uint32_t* r = psp_cpu.gpr;
    const uint32_t sp = kit::kStackTop - 16;
    // The first stack word is the saved S0 that the epilogue restores; the test finds 0x5050 back
    // in the register and the 16-byte frame released.
    kit::plant32(sp, {0x5050, 0});
    r[PSP_SP] = sp;
    // S0 is the scan's pointer and must agree with the lane number 5 passed as the last argument.
    // The bit planted on lane 3 lies before the start, so word 0 keeps 0x77.
    r[PSP_S0] = data_progress::globals::VOLUMES + 4 * 5;
    kit::call(0x94664, {data_progress::globals::SCRIPT_VAR_0, 0x100000, 0x400000, 0x800000, 0x200000, 5});
    EXPECT_EQ(ck::sg(0), 0x77u);
    EXPECT_EQ(ck::sg(1), 6u);
    EXPECT_EQ(ck::sg(10), 6u);
    EXPECT_EQ(r[PSP_SP], sp + 16);
    EXPECT_EQ(r[PSP_S0], 0x5050u);
    // The extra-direction masks come from the registers.
    r[PSP_SP] = sp;
    r[PSP_S0] = data_progress::globals::VOLUMES + 4 * 5;
    kit::call(0x94664, {data_progress::globals::SCRIPT_VAR_0, 0x4000, 0x400000, 0x800000, 0x200000, 5});
    EXPECT_EQ(ck::sg(10), 6u);
    // With 0x4000 passed as the mask of position 10, a lane 6 word holding only 0x100000 no longer
    // matches and word 10 keeps 0x77. A mask fixed in the code would have given 6.
    psp_write32(data_progress::globals::KEY_LAYOUTS + 4 * 6, 0x100000);
    ck::set_sg(10, 0x77);
    r[PSP_SP] = sp;
    r[PSP_S0] = data_progress::globals::VOLUMES + 4 * 5;
    kit::call(0x94664, {data_progress::globals::SCRIPT_VAR_0, 0x4000, 0x400000, 0x800000, 0x200000, 5});
    EXPECT_EQ(ck::sg(10), 0x77u);
}

} // namespace
