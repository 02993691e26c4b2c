// The progress model's construction and the new-game reset as a byte
// image, the destructor, the progress flags with their bound, the 64-bit
// flag word and the starting values of unlocked items.
#include "progress_kit.h"
#include "guest/crt/exports.h"
#include "guest/data/tables/exports.h"
#include "guest/system/exports.h"

#include <algorithm>

namespace {

using pk::kPm;

constexpr uint32_t kScratch = 0x08800000; // a second model for the default routines
// The halves differ, and the high one has its top bit set, so swapped words would show in the
// block comparison.
constexpr uint32_t kMaskLow = 0x00010203, kMaskHigh = 0x80000001;
constexpr uint32_t kModelBytes = 0x55348;

// Used as a set: the tests search it or OR its bits into an image, so the order of the entries has
// no effect on the result.
const std::vector<uint16_t> kDefaults = {
    2018, 2019, 2020, 2021, 2022, 2023, 2024, 2025, 2026, 2027, 2028, 2029, 2030, 2031, 2032, 2033, 2034,
    2048, 2049, 2050, 2058, 2059, 2069, 2087, 2088, 2089, 2090, 385, 386, 387, 388, 389, 390, 391, 392, 393,
    394, 395, 396, 397, 398, 399, 400, 401, 415, 416, 417, 425, 426, 436, 454, 455, 456, 457, 464, 1315, 1327,
    1351, 1363, 1399, 1509, 1139, 1140, 1141, 1142, 1143, 1144, 1145, 1146, 1147, 1148, 1149, 1152, 1154, 1155,
    1163, 1165, 1166, 1175, 1194, 1201, 1167, 1168, 1169, 1170, 1181, 1183, 1184, 1187, 1188, 1189, 1199, 1200,
    1202, 1203, 1204, 1205, 1206, 1839,
};
// Follows from kDefaults: item i belongs to flag 1112 + i, and only items 37..95 take a value.
// Flag 1149 gives item 37 and 1206 gives 94, while flags 1139..1148 would be items 27..36 and drop
// out. A change to the default flags in that range has to be made here too.
const std::vector<uint32_t> kValuedItems = {37, 40, 42, 43, 51, 53, 54, 55, 56, 57, 58, 63, 69, 71, 72,
                                            75, 76, 77, 82, 87, 88, 89, 90, 91, 92, 93, 94};

// 64-bit FNV-1a: XOR the byte in, then multiply by the prime, modulo 2^64. It sums a whole block
// up in one number for the failure message.
uint64_t digest(const std::vector<uint8_t>& v) {
    uint64_t d = 0xCBF29CE484222325ull;
    for (uint8_t c : v) d = (d ^ c) * 0x100000001B3ull;
    return d;
}

// Byte by byte with the low byte first, as the guest stores it, whatever the host's own order.
void put16(std::vector<uint8_t>& v, uint32_t at, uint16_t x) { v[at] = x & 0xFF; v[at + 1] = x >> 8; }
void put32(std::vector<uint8_t>& v, uint32_t at, uint32_t x) {
    for (int i = 0; i < 4; ++i) v[at + (uint32_t)i] = (uint8_t)(x >> (8 * i));
}

// The save block a new game starts with, from the routines' descriptions;
// the key layouts and progress records from the data tables' routines run
// on a scratch model.
std::vector<uint8_t> expected_save_block() {
    // Zeroed first, so bytes that the two default routines skip are 0 in the copies, as in the
    // rest of the image.
    kit::fill(kScratch, kModelBytes, 0);
    pk::call(data_tables::SET_DEFAULT_KEY_LAYOUTS, {kScratch});
    pk::call(data_tables::SET_DEFAULT_RECORDS, {kScratch + data_progress::progress_model::RECORDS});
    std::vector<uint8_t> v(SAVE_BLOCK_SIZE, 0);
    auto copy = [&](uint32_t pm_off, uint32_t n) {
        // Sources are counted from the model's start and the image from the save block's start,
        // hence the subtraction in the copy below.
        const std::vector<uint8_t> src = kit::bytes(kScratch + pm_off, n);
        std::copy(src.begin(), src.end(), v.begin() + (pm_off - PM_SAVE_BLOCK));
    };
    copy(data_progress::progress_model::KEY_LAYOUTS, 0x1A8A - 0x19F4);
    // The one extra byte takes in what directly follows the last record.
    copy(data_progress::progress_model::RECORDS, data_progress::progress_record::SIZE * PROGRESS_RECORDS + 1);
    put32(v, 0, 3);
    // The block carries its own size, 343864 = 0x53F38, in its second word.
    put32(v, 4, 343864);
    const uint16_t name[4] = {0x30EA, 0x30F4, 0x30A9, 0x30E9};
    for (uint32_t u = 0; u < 4; ++u) put16(v, 8 + 2 * u, name[u]);
    for (uint32_t off : {0x48u, 0x4Au, 0x4Cu, 0x698u, 0x69Au, 0x6A0u, 0x6A2u, 0x6A4u}) put16(v, off, 94);
    put16(v, 0x4E, 101);
    put32(v, 0x50, 1);
    put16(v, 0x54, 199);
    put32(v, 0x688, 1);
    put16(v, 0x68C, 101);
    put32(v, 0x690, 1);
    put16(v, 0x69C, 2);
    put16(v, 0x69E, 2);
    v[0x6A8] = 127;
    v[0x6A9] = 64;
    v[0x6AA] = 127;
    v[0x1879D] = 0xFF;
    v[0x1879E] = 0xFF;
    // All 126 entries get the empty mark 0xFF first; the next line then overwrites the valued
    // ones, so the two loops can't change places.
    for (uint32_t i = 0; i < 126; ++i) v[0x608 + i] = 0xFF;
    for (uint32_t i : kValuedItems) v[0x608 + i] = 50;
    // Slot 0 takes its 14 name bytes from the image itself, so the name has to be in place at +8
    // by now.
    for (uint32_t i = 0; i < 14; ++i) v[0x187A4 + i] = v[8 + i];
    for (uint32_t i = 0; i < 6; ++i) v[0x187A4 + 14 + i] = pk::kMac[i];
    // Flag 2018 is bit 2 of byte 252. On a little-endian machine that is the same bit as bit 2 of
    // 32-bit word 63, which is how the guest addresses it.
    for (uint16_t f : kDefaults) v[0x53E04 + f / 8] |= (uint8_t)(1u << (f % 8));
    // The 2,400 flags take 300 bytes from 0x53E04, so this word pair starts right behind them and
    // ends the block at 0x53F38.
    put32(v, 0x53F30, kMaskLow);
    put32(v, 0x53F34, kMaskHigh);
    return v;
}

class Model : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(pk::setup());
        // Planted after the kit's setup, which starts from fresh memory. The construction takes
        // its 64-bit flag word from here, and the format's address is checked in the printf call.
        kit::plant32(PG_MASK_LOW, {kMaskLow, kMaskHigh});
        kit::plant_str(PG_RESET_FORMAT, "save block %d\n");
        // A non-zero fill, so a field that should be cleared but isn't can't pass as 0.
        kit::fill(kPm, kModelBytes, 0xCD);
    }
    // Gives the offset of the first differing byte, or the full size when the blocks agree; a
    // failure so names the place. The second block must be at least as long as the first.
    static size_t first_difference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
        return (size_t)(std::mismatch(a.begin(), a.end(), b.begin()).first - a.begin());
    }
};

TEST_F(Model, ConstructionResetsTheSaveBlockToANewGame) {
    // Byte +3, +0x78..+0x101, +0x152..+0x153, +0x688..+0x113F, what lies between the
    // SaveBlock and the selection flags, and the flags' high bytes are not
    // the construction's.
    const kit::Untouched u(kPm, kModelBytes);
    EXPECT_EQ(pk::call(0x8FEE4, {kPm}), kPm);
    // The ranges are offset and length. The fourth large one joins the 520 bytes at 0x1140 to the
    // save block, since 0x1140 + 520 = 0x1348.
    EXPECT_TRUE(u.only({{0, 3}, {4, 0x74}, {0x102, 80}, {0x154, 1332}, {0x1140, 520 + SAVE_BLOCK_SIZE},
                        {0x55340, 2}}));
    const std::vector<uint8_t> want = expected_save_block();
    const std::vector<uint8_t> got = kit::bytes(kPm + PM_SAVE_BLOCK, SAVE_BLOCK_SIZE);
    EXPECT_EQ(first_difference(got, want), want.size());
    EXPECT_EQ(digest(got), digest(want));
    EXPECT_EQ(kit::bytes(kPm + PM_SAVE_BLOCK, 8), (std::vector<uint8_t>{3, 0, 0, 0, 0x38, 0x3F, 0x05, 0}));
    // Slot 0: the name, the network address, nothing else; slots 1..30 free.
    const std::vector<uint8_t> slot0 = kit::bytes(kPm + data_progress::progress_model::PROFILES,
                                                  data_progress::profile_record::SIZE);
    EXPECT_EQ(std::vector<uint8_t>(slot0.begin(), slot0.begin() + 14), kit::bytes(kPm + 0x1348 + 8, 14));
    EXPECT_EQ(std::vector<uint8_t>(slot0.begin() + 14, slot0.begin() + 20),
              std::vector<uint8_t>(pk::kMac.begin(), pk::kMac.end()));
    EXPECT_EQ(std::count(slot0.begin() + 20, slot0.end(), 0), data_progress::profile_record::SIZE - 20);
    // The working fields in front as built.
    EXPECT_EQ(kit::bytes(kPm, 3), (std::vector<uint8_t>{0, 0, 0}));
    // Three words: 0 at +4, 32 at +8 and the float 1.0 (0x3F800000) at +0xC.
    EXPECT_EQ(kit::bytes(kPm + 4, 12), (std::vector<uint8_t>{0, 0, 0, 0, 32, 0, 0, 0, 0, 0, 0x80, 0x3F}));
    auto all = [](uint32_t off, uint32_t n, uint8_t v) {
        const std::vector<uint8_t> got = kit::bytes(kPm + off, n);
        return std::count(got.begin(), got.end(), v) == (long)n;
    };
    EXPECT_TRUE(all(0x10, 0x44, 0));
    EXPECT_EQ(pk::w(PM_PLAY_READY), 1u);
    EXPECT_TRUE(all(0x58, 0x20, 0));
    EXPECT_TRUE(all(0x102, 80, 0));
    EXPECT_TRUE(all(0x154, 1332, 0));
    EXPECT_TRUE(all(0x1140, 520, 0));
    EXPECT_EQ(pk::w(PM_RANK_CAPACITY), 0u);
    EXPECT_EQ(pk::h(PM_SELECTION_FLAGS), 0u);
    // One printed line with the block size.
    const auto lines = pk::calls_to(crt::PRINTF);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].args[0], PG_RESET_FORMAT);
    EXPECT_EQ(lines[0].args[1], 343864u);
    EXPECT_EQ(pk::calls_to(pk::kWlanNid).size(), 1u);
}

TEST_F(Model, ASecondResetGivesTheSameBlock) {
    pk::call(0x8FEE4, {kPm});
    const std::vector<uint8_t> first = kit::bytes(kPm + PM_SAVE_BLOCK, SAVE_BLOCK_SIZE);
    // Play leaves its marks everywhere; the reset takes them all back.
    kit::fill(kPm + PM_SAVE_BLOCK, SAVE_BLOCK_SIZE, 0x3C);
    // The reset is called by itself here, on a block with no byte left from the construction. A
    // field it forgot would still hold 0x3C.
    pk::call(0x8FC74, {kPm});
    EXPECT_EQ(first_difference(kit::bytes(kPm + PM_SAVE_BLOCK, SAVE_BLOCK_SIZE), first), first.size());
}

TEST_F(Model, DestructorFreesOnlyWithBitZeroAndAnObject) {
    struct Row {
        uint32_t pm, flags;
        bool frees;
    };
    // Bit 1 alone frees nothing, a null object frees nothing even with bit 0 set, and bit 1 beside
    // bit 0 makes no difference.
    for (const Row& row : {Row{kPm, 2, false}, Row{0, 1, false}, Row{kPm, 1, true}, Row{kPm, 3, true}}) {
        pk::g_log.clear();
        pk::call(0x90010, {row.pm, row.flags});
        const auto frees = pk::calls_to(sys::HEAP_DELETE);
        ASSERT_EQ(frees.size(), row.frees ? 1u : 0u) << row.flags;
        if (row.frees) {
            EXPECT_EQ(frees[0].args[0], sys::globals::HEAP);
            EXPECT_EQ(frees[0].args[1], kPm);
        }
    }
    pk::g_log.clear();
    pk::call(0x90040, {kPm});
    EXPECT_TRUE(pk::g_log.empty());
}

TEST_F(Model, FlagsAreBitsOfWordsByTheLow16Bits) {
    kit::fill(kPm + PM_FLAGS, 300 + 8, 0);
    struct Row {
        uint32_t n, word, bit;
    };
    // Word is a byte offset, 4 * (n / 32), and bit is n % 32. 0x1072F is cut to 0x072F = 1839,
    // which is word 57 at offset 228, bit 15; 2399 is the last flag.
    for (const Row& row : {Row{0, 0, 0}, Row{31, 0, 31}, Row{32, 4, 0}, Row{2399, 296, 31}, Row{0x1072F, 228, 15}}) {
        SCOPED_TRACE(row.n);
        const uint32_t word = kPm + PM_FLAGS + row.word;
        EXPECT_EQ(pk::call(0x8FBB0, {kPm, row.n}), 0u);
        pk::call(0x8F698, {kPm, row.n});
        EXPECT_EQ(psp_read32(word), 1u << row.bit);
        // Setting twice, and clearing twice below, must leave the same word; a routine that
        // toggled the bit would fail here.
        pk::call(0x8F698, {kPm, row.n});
        EXPECT_EQ(psp_read32(word), 1u << row.bit);
        EXPECT_EQ(pk::call(0x8FBB0, {kPm, row.n}), 1u);
        pk::call(0x90048, {kPm, row.n});
        pk::call(0x90048, {kPm, row.n});
        EXPECT_EQ(psp_read32(word), 0u);
        EXPECT_EQ(pk::call(0x8FBB0, {kPm, row.n}), 0u);
    }
    EXPECT_EQ(data_progress_guard_count(PG_GUARD_FLAG), 0u);
    // Past the 2,400 flags (after the cut to 16 bits): nothing changes, the
    // test gives 0 — not even the 64-bit word behind the flags.
    kit::fill(kPm + PM_FLAGS + 300, 8, 0xFF);
    kit::fill(kPm + PM_FLAGS + 0x1FC0, 4, 0xFF);
    // 2400 and 2463 would be the first and last bit of the 64-bit word behind the flags; 0x10960
    // is 2400 again after the cut.
    for (uint32_t n : {2400u, 2463u, 0xFFFFu, 0x10960u}) {
        pk::call(0x8F698, {kPm, n});
        EXPECT_EQ(pk::call(0x8FBB0, {kPm, n}), 0u) << n;
        pk::call(0x90048, {kPm, n});
    }
    EXPECT_EQ(kit::bytes(kPm + PM_FLAGS, 300), std::vector<uint8_t>(300, 0));
    EXPECT_EQ(kit::bytes(kPm + PM_FLAGS + 300, 8), std::vector<uint8_t>(8, 0xFF));
    EXPECT_EQ(kit::bytes(kPm + PM_FLAGS + 0x1FC0, 4), std::vector<uint8_t>(4, 0xFF));
    // Four numbers, each refused by set, test and clear.
    EXPECT_EQ(data_progress_guard_count(PG_GUARD_FLAG), 12u);
}

TEST_F(Model, DefaultFlagsInOrderAndTheStartingValues) {
    kit::fill(kPm + PM_FLAGS, 300, 0);
    // 0xFF stands for an item without a value, the only content that the starting value may
    // replace.
    kit::fill(kPm + PM_ITEM_VALUES, ITEM_VALUES, 0xFF);
    pk::call(0x8F6F8, {kPm});
    for (uint32_t n = 0; n < PROGRESS_FLAGS; ++n) {
        const bool want = std::find(kDefaults.begin(), kDefaults.end(), n) != kDefaults.end();
        EXPECT_EQ(pk::call(0x8FBB0, {kPm, n}), want ? 1u : 0u) << n;
    }
    // Item values: flagged items without a value get 50, a value stays, no
    // entry outside 37..95 is touched even when its flag is set.
    psp_write8(kPm + PM_ITEM_VALUES + 40, 7);
    // Item 41 belongs to flag 1153, which is not a default, so its 0x80 has to survive.
    psp_write8(kPm + PM_ITEM_VALUES + 41, 0x80);
    pk::call(0x8F698, {kPm, 1112 + 36});
    // Items 36 and 96 lie one step outside the valued range on either side, and 95 is its last
    // entry; only the last may turn from 0xFF to 50.
    pk::call(0x8F698, {kPm, 1112 + 96});
    pk::call(0x8F698, {kPm, 1112 + 95});
    pk::call(0x8FC14, {kPm});
    std::vector<uint8_t> want(ITEM_VALUES, 0xFF);
    for (uint32_t i : kValuedItems) want[i] = 50;
    want[40] = 7;
    want[41] = 0x80;
    want[95] = 50;
    EXPECT_EQ(kit::bytes(kPm + PM_ITEM_VALUES, ITEM_VALUES), want);
}

TEST_F(Model, TheSixtyFourBitFlagWord) {
    struct Row {
        uint32_t low, high, on, want_low, want_high;
    };
    psp_write32(kPm + PM_MASK64, 0x0000F00F);
    psp_write32(kPm + PM_MASK64 + 4, 0x10000000);
    // The rows build on each other: on ORs the mask in, off clears its bits, and an empty mask
    // changes nothing. The first gives 0xF00F | 0x0FF0 = 0xFFFF, and the second takes 0x000F away
    // again.
    for (const Row& row : {Row{0x00000FF0, 0x00000001, 1, 0x0000FFFF, 0x10000001},
                           Row{0x0000000F, 0x10000000, 0, 0x0000FFF0, 0x00000001},
                           Row{0, 0, 1, 0x0000FFF0, 0x00000001},
                           Row{0xFFFFFFFF, 0xFFFFFFFF, 0, 0, 0}}) {
        // 0x1234 has no part in the result: under the MIPS calling convention a 64-bit argument
        // starts at an even register, so the second argument register is skipped.
        pk::call(0x8F4C0, {kPm, 0x1234, row.low, row.high, row.on});
        EXPECT_EQ(pk::w(PM_MASK64), row.want_low);
        EXPECT_EQ(pk::w(PM_MASK64 + 4), row.want_high);
    }
    psp_write32(kPm + PM_MASK64, 0x00000010);
    psp_write32(kPm + PM_MASK64 + 4, 0x00000100);
    struct Test {
        uint32_t low, high, want;
    };
    // One common bit in either half gives 1. The fourth row has the right bits in the wrong halves
    // and the last has every bit but the two set, so both give 0.
    for (const Test& t : {Test{0, 0, 0}, Test{0x10, 0, 1}, Test{0, 0x100, 1}, Test{0x100, 0x10, 0},
                          Test{0xFFFFFFEF, 0xFFFFFEFF, 0}}) {
        EXPECT_EQ(pk::call(0x900B0, {kPm, 0, t.low, t.high}), t.want) << std::hex << t.low << " " << t.high;
    }
}

} // namespace
