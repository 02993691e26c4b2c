// The flag-mask apply and clear, the first draw pass over the two option
// slots, the mask-pair lookup and the option and count queries.
#include "draw_kit.h"

namespace {

using dk::kRd;
using dk::kState;

// Fixture with five rows in the mask table, each holding a key, two mask words and two values. The
// rows are spread out, so a search has to pass over others to reach them.
class PlayOptions : public ::testing::Test {
protected:
    void SetUp() override {
        dk::setup();
        // Rows 3 and 40 share key 30: the later one counts.
        dk::mask_row(3, 1, 30, 0x1, 0x10, 111, 112);
        // The two rows share no bits, so the result shows which one was used: 0x2 for row 40
        // alone, 0x3 if both had been merged.
        dk::mask_row(40, 0, 30, 0x2, 0x20, 221, 222);
        dk::mask_row(10, 1, 65, 0x100, 0x1000, 651, 652);
        dk::mask_row(57, 0, 67, 0x40000000, 0x4, 671, 672);
        dk::mask_row(20, 1, 0xFFFF, 0x8, 0x80, 1, 2);
    }
};

TEST_F(PlayOptions, ApplyOrsTheLastMatchingRow) {
    struct Row { uint32_t id, option, w0, w1; };
    // Bits already set must survive: for id 30 the first mask word becomes 0x10000 | 0x2 =
    // 0x10002. Ids 65 and 0xFFFF replace the option word here, the others keep 0xAA, and 99, which
    // has no row, changes nothing.
    for (const Row& c : {Row{30, 0xAA, 0x2 | 0x10000, 0x20}, Row{65, 65, 0x100 | 0x10000, 0x1000}, Row{67, 0xAA, 0x40010000, 0x4},
                         Row{0xFFFF, 0xFFFF, 0x10008, 0x80}, Row{99, 0xAA, 0x10000, 0}, Row{0, 0xAA, 0x10000, 0}}) {
        const uint32_t rec = kState + 632;
        kit::plant32(rec, {0xAA, 0x10000, 0, 0x77});
        dk::call(0x00071AE0, {0, rec, c.id});
        EXPECT_EQ(psp_read32(rec + 0), c.option) << c.id;
        EXPECT_EQ(psp_read32(rec + 4), c.w0) << c.id;
        EXPECT_EQ(psp_read32(rec + 8), c.w1) << c.id;
        EXPECT_EQ(psp_read32(rec + 12), 0x77u) << c.id;
    }
    // A key 0 row is never looked up.
    dk::mask_row(0, 1, 0, 0x5, 0x5);
    // Starting from zeros, a single bit taken from the key 0 row's 0x5 masks would fail the
    // comparison.
    kit::plant32(kState + 600, {0, 0, 0, 0});
    dk::call(0x00071AE0, {0, kState + 600, 0});
    EXPECT_EQ(kit::bytes(kState + 600, 16), std::vector<uint8_t>(16, 0));
    kit::plant32(kState + 600, {1, 2, 3, 4});
    dk::call(0x000719EC, {0, kState + 600});
    EXPECT_EQ(kit::bytes(kState + 600, 16), std::vector<uint8_t>(16, 0));
}

// Inputs first, then the expected results. The three w0 fields are the first mask words of the
// 16-byte records at 600, 616 and 632 of the state; the last of these is the live one.
struct Pass {
    const char* name;
    uint8_t state, display, pass_before;
    uint16_t kind0, id0, kind1, id1;
    uint8_t pass_after, announce;
    uint32_t first_w0, second_w0, live_w0;
};

TEST_F(PlayOptions, FirstDrawPassAppliesTheSlotsOnce) {
    const uint32_t kPreset = 0x800; // in the first record beforehand, copied along
    // In the first row ids 30 and 65 both reach the first record, 0x800 | 0x2 | 0x100 = 0x902,
    // which is then copied to the live one. Kinds 1 and 5 reach only the second record and set the
    // announce byte; kind 2 adds nothing.
    for (const Pass& c : {
             Pass{"both slots of kind 0", 0, 1, 0, 0, 30, 0, 65, 1, 0, 0x102 | kPreset, 0x102, 0x102 | kPreset},
             Pass{"second only", 0, 1, 0, 0, 30, 1, 65, 1, 1, 0x2 | kPreset, 0x102, 0x2 | kPreset},
             Pass{"empty slots", 3, 1, 0, 2, 30, 2, 65, 1, 0, kPreset, 0, kPreset},
             Pass{"kind 5 acts as second only", 0, 1, 0, 5, 67, 2, 0, 1, 1, kPreset, 0x40000000, kPreset},
             Pass{"applied already", 0, 1, 1, 0, 30, 0, 65, 1, 0, kPreset, 0, 0},
             Pass{"display 0", 0, 0, 0, 0, 30, 0, 65, 0, 0, kPreset, 0, 0},
             Pass{"state 1", 1, 1, 0, 0, 30, 0, 65, 0, 0, kPreset, 0, 0},
             Pass{"state 2", 2, 2, 1, 0, 30, 0, 65, 1, 0, kPreset, 0, 0},
             Pass{"display 2 before applying", 0, 2, 0, 0, 30, 0, 65, 0, 0, kPreset, 0, 0},
             Pass{"display 3 after applying clears", 0, 3, 1, 0, 30, 0, 65, 2, 0, 0, 0, 0},
             Pass{"display 2 after clearing", 0, 2, 2, 0, 30, 0, 65, 2, 0, kPreset, 0, 0},
         }) {
        SCOPED_TRACE(c.name);
        // googletest runs SetUp once per test, so each row calls it again to start from fresh
        // records.
        SetUp();
        psp_write8(kState + 0, c.state);
        psp_write8(kState + 8, c.display);
        psp_write8(kRd + 28, c.pass_before);
        dk::option_slot(0, c.kind0, c.id0);
        dk::option_slot(1, c.kind1, c.id1);
        psp_write32(kState + 604, kPreset);
        // This is the last word of the live record. Planting it in the clearing row lets the
        // 48-byte check below prove that the clear reaches the end of all three records.
        psp_write32(kState + 644, c.pass_after == 2 && c.pass_before == 1 ? 0x99 : 0);
        dk::call(0x00071B5C, {kRd});
        EXPECT_EQ(psp_read8(kRd + 28), c.pass_after);
        EXPECT_EQ(psp_read8(kRd + 188), c.announce);
        EXPECT_EQ(psp_read32(kState + 604), c.first_w0);
        EXPECT_EQ(psp_read32(kState + 620), c.second_w0);
        EXPECT_EQ(psp_read32(kState + 636), c.live_w0);
        if (c.pass_after == 2 && c.pass_before == 1) {
            EXPECT_EQ(kit::bytes(kState + 600, 48), std::vector<uint8_t>(48, 0));
        }
    }
}

TEST_F(PlayOptions, FirstDrawPassCopiesTheWholeFirstRecord) {
    psp_write8(kState + 8, 1);
    dk::option_slot(0, 0, 65);
    dk::option_slot(1, 2, 0);
    // Option 65 adds 0x1000 to the 0x4000 here, giving 0x5000. The 0x55 in the last word can reach
    // the live record only through the copy.
    kit::plant32(kState + 600, {0, 0, 0x4000, 0x55});
    kit::plant32(kState + 632, {7, 7, 7, 7});
    dk::call(0x00071B5C, {kRd});
    EXPECT_EQ(kit::bytes(kState + 632, 16), kit::bytes(kState + 600, 16));
    EXPECT_EQ(psp_read32(kState + 632), 65u);
    EXPECT_EQ(psp_read32(kState + 640), 0x5000u);
    EXPECT_EQ(psp_read32(kState + 644), 0x55u);
    EXPECT_EQ(psp_read32(kState + 616), 65u);
}

TEST_F(PlayOptions, MaskPairLookup) {
    const uint32_t out = 0x09120000;
    struct Row { uint32_t key, w0, w1; };
    for (const Row& c : {Row{30, 0x2, 0x20}, Row{65, 0x100, 0x1000}, Row{99, 0, 0}, Row{0, 0, 0}}) {
        // Filled with ones so that a missing key is seen to write zeros, not to leave the output
        // as it was.
        kit::plant32(out, {0xFFFFFFFF, 0xFFFFFFFF});
        dk::call(0x00072004, {0, out, c.key});
        EXPECT_EQ(psp_read32(out), c.w0) << c.key;
        EXPECT_EQ(psp_read32(out + 4), c.w1) << c.key;
    }
    dk::call(0x00072080);
    dk::call(0x00072088, {kRd});
    dk::call(0x00071B54);
    EXPECT_TRUE(dk::g_log.empty());
}

TEST_F(PlayOptions, OptionQueries) {
    struct High { uint32_t a1, want; };
    // Only the low 16 bits count, read as signed and tested for being above 66: 0x10043 becomes 67
    // and passes, while 0x8000 and 0xFFFF are negative and fail.
    for (const High& c : {High{67, 1}, High{66, 0}, High{0x7FFF, 1}, High{0xFFFF, 0}, High{0x10043, 1}, High{0x8000, 0}}) {
        EXPECT_EQ(dk::call(0x00073630, {0xDEAD, c.a1}), c.want) << std::hex << c.a1;
    }
    dk::mask_row(1, 0, 0, 0x1, 0x1, 901, 902);
    struct Value { uint32_t id, index, want; };
    // Id and index are both cut to 16 bits, so 0x1001E with 0x10000 reads as id 30, index 0. Ids 0
    // and 0xFFFF answer 0 although both have a row with values.
    for (const Value& c : {Value{30, 0, 221}, Value{30, 1, 222}, Value{65, 1, 652}, Value{67, 0, 671}, Value{99, 0, 0},
                           Value{0, 0, 0}, Value{0xFFFF, 0, 0}, Value{0x1001E, 0x10000, 221}}) {
        EXPECT_EQ(dk::call(0x00073654, {0xDEAD, c.id, c.index}), c.want) << c.id << " " << c.index;
    }
    // The table loop resumes from its registers: rows from 4 on, none found yet.
    EXPECT_EQ(dk::call(0x00073678, {1, 30, FLAG_MASK_TABLE + 4 * FLAG_MASK_ROW, 4, 0}), 222u);
    // Starting at row 41 passes the last row with key 30, so nothing is found.
    EXPECT_EQ(dk::call(0x00073678, {0, 30, FLAG_MASK_TABLE + 41 * FLAG_MASK_ROW, 41, 0}), 0u);
    EXPECT_EQ(dk::call(0x000736AC), 0u);
}

TEST_F(PlayOptions, CountSignAndOption65) {
    struct Sign { uint32_t committed, pending, want; };
    // A committed count wins over a pending one, and it is tested as nonzero, not as positive:
    // 0x80000000 still gives 1.
    for (const Sign& c : {Sign{0, 0, 0}, Sign{3, 0, 1}, Sign{0, 2, 0xFFFFFFFF}, Sign{3, 2, 1}, Sign{0x80000000, 0, 1}}) {
        psp_write32(kRd + 36, c.committed);
        psp_write32(kRd + 32, c.pending);
        EXPECT_EQ(dk::call(0x000736B4, {kRd}), c.want);
    }
    struct Opt { uint8_t pass; uint16_t k0, id0, k1, id1; uint32_t want; };
    // A match needs a nonzero pass byte and id 65 in a slot of kind 0; either slot will do.
    for (const Opt& c : {Opt{1, 2, 0, 0, 65, 1}, Opt{1, 0, 65, 2, 0, 1}, Opt{1, 2, 65, 2, 65, 0}, Opt{1, 1, 65, 1, 65, 0},
                         Opt{0, 0, 65, 0, 65, 0}, Opt{2, 0, 64, 0, 66, 0}, Opt{2, 0, 64, 0, 65, 1}}) {
        psp_write8(kRd + 28, c.pass);
        dk::option_slot(0, c.k0, c.id0);
        dk::option_slot(1, c.k1, c.id1);
        EXPECT_EQ(dk::call(0x000736E4, {kRd}), c.want) << (int)c.pass << " " << c.k0 << " " << c.k1;
    }
    // The slot loop resumes from its registers: slot 1 alone.
    dk::option_slot(0, 0, 65);
    dk::option_slot(1, 0, 64);
    EXPECT_EQ(dk::call(0x00073700, {65, 2, dk::kConfig, 1}), 0u);
    EXPECT_EQ(dk::call(0x00073700, {64, 2, dk::kConfig, 1}), 1u);
}

} // namespace
