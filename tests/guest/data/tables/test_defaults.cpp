// Player cards (resource keys and default texts), default key layouts and
// default progress records as byte images computed here.
#include "data_kit.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr uint32_t kPm = data_progress::globals::PROGRESS_MODEL;
// The compared area starts at model offset 0x154 and ends with the last card's short text: 312 +
// 332 * 3 + 24 = 1332 bytes.
constexpr uint32_t kCards = kPm + 0x154, kCardsSize = 1332;

// The loop runs one step past the last character to write the zero terminator into guest memory.
void plant_wide(uint32_t at, const std::u16string& s) {
    for (size_t i = 0; i <= s.size(); ++i) psp_write16(at + 2 * (uint32_t)i, i < s.size() ? s[i] : 0);
}
// Writes each 16-bit unit low byte first, as guest memory holds it, and adds no terminator, so the
// caller must have zeroed the field beforehand.
void put_wide(std::vector<uint8_t>& img, uint32_t off, const std::u16string& s) {
    for (size_t i = 0; i < s.size(); ++i) {
        img[off + 2 * i] = (uint8_t)(s[i] & 0xFF);
        img[off + 2 * i + 1] = (uint8_t)(s[i] >> 8);
    }
}

class Defaults : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(dk::setup()); }
};

TEST_F(Defaults, CardKeysFollowTheCharacterNumber) {
    kit::plant_str(0xEE718, "first%d");
    kit::plant_str(0xEE728, "second%d");
    kit::plant_str(0xEE738, "chr%d_%d");
    // The kind numbers are in the order the card stores its six keys, not in numeric order.
    const uint32_t kinds[6] = {6, 5, 2, 1, 4, 3};
    struct Row {
        uint32_t n;
        const char* form; // with m then d, or d alone
        int32_t m;
    };
    // Numbers from 1000 up, compared unsigned, have 1000 taken off once: 1004 becomes 4 and 1000
    // becomes 0. 0xFFFFFFFF becomes 0xFFFFFC17, printed as -1001. After that, 101 and 102 use
    // their own texts, which take the kind alone.
    const Row rows[] = {
        {101, "first%d", 0},    {1101, "first%d", 0},   {102, "second%d", 0}, {1102, "second%d", 0},
        {4, "chr%d_%d", 4},     {1004, "chr%d_%d", 4},  {999, "chr%d_%d", 999}, {1000, "chr%d_%d", 0},
        {0xFFFFFFFF, "chr%d_%d", -1001}, {100, "chr%d_%d", 100},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.n);
        kit::fill(kCards, kCardsSize, 0xC3);
        dk::call(0x8EF18, {kPm, 2, row.n});
        std::vector<uint8_t> want(kCardsSize, 0xC3);
        for (uint32_t k = 0; k < 6; ++k) {
            char text[32];
            if (row.form[0] != 'c')
                snprintf(text, sizeof text, row.form, kinds[k]);
            else
                snprintf(text, sizeof text, row.form, row.m, kinds[k]);
            const uint32_t key = kit::name_hash(text);
            // Keys start at model offset 0x168. For card 2, key 0 lands at 20 + 664 = 684 in the
            // image.
            memcpy(want.data() + 0x168 - 0x154 + 332 * 2 + 4 * k, &key, 4);
        }
        // Comparing the whole area, not just the keys, catches a write to another card or field.
        EXPECT_EQ(kit::bytes(kCards, kCardsSize), want);
    }
    // Past the four cards nothing is written.
    kit::fill(kCards, kCardsSize + 400, 0xC3);
    // The index 4 would place its keys at 1348 to 1371 from the area's start, inside the extra 400
    // bytes filled above, so a stray write would show.
    dk::g_log.clear();
    dk::call(0x8EF18, {kPm, 4, 4});
    EXPECT_TRUE(dk::g_log.empty());
    EXPECT_EQ(kit::bytes(kCards, kCardsSize + 400), std::vector<uint8_t>(kCardsSize + 400, 0xC3));
    EXPECT_EQ(data_tables_guard_count(DT_GUARD_PLAYER), 1u);
    dk::call(0x8EF18, {kPm, 3, 4});
    // Card 3 is the last valid index, and its sixth key at +20 must have replaced the fill.
    EXPECT_NE(psp_read32(kPm + 0x168 + 332 * 3 + 20), 0xC3C3C3C3u);
}

TEST_F(Defaults, CardTextsFromTheModulesStrings) {
    plant_wide(0xEE748, u"<%s"); // 8 bytes before the first string
    const std::u16string shorts[4] = {u"P1abcd", u"P2efgh", u"P3ijkl", u"P4mnop"}; // 14 bytes each
    const uint32_t short_at[4] = {0xEE750, 0xEE760, 0xEE770, 0xEE780};
    const std::u16string texts[6] = {u"text0", u"text1", u"text22", u"t3", u"t4", u"t5"};
    const uint32_t text_at[6] = {0xEE790, 0xEE79C, 0xEE7A8, 0xEE7B8, 0xEE7C0, 0xEE7C8};
    for (uint32_t i = 0; i < 4; ++i) plant_wide(short_at[i], shorts[i]);
    for (uint32_t k = 0; k < 6; ++k) plant_wide(text_at[k], texts[k]);
    kit::fill(kCards, kCardsSize, 0xC3);
    std::vector<uint8_t> want(kCardsSize, 0xC3);
    for (uint32_t p = 0; p < 4; ++p) {
        const uint32_t card = 332 * p; // offsets below are the model's, less the area's start
        // The whole 24-byte field is expected zero behind the text, so stale fill after the
        // terminator would fail.
        std::fill_n(want.begin() + card + 0x28C - 0x154, 24, 0);
        put_wide(want, card + 0x28C - 0x154, u"<" + shorts[p]);
        for (uint32_t k = 0; k < 6; ++k) {
            // Six texts of 44 bytes run from 0x184 to 0x28C, exactly where the short text begins.
            std::fill_n(want.begin() + card + 0x184 - 0x154 + 44 * k, 44, 0);
            put_wide(want, card + 0x184 - 0x154 + 44 * k, u"<" + texts[k]);
        }
    }
    // The local table is not cleared: each copy brings its own terminator.
    kit::fill(psp_cpu.gpr[PSP_SP] - 1024, 1024, 0x41);
    dk::call(0x8F0D8, {kPm});
    EXPECT_EQ(kit::bytes(kCards, kCardsSize), want);
    // The second run starts from finished cards instead of the fill and must give the same bytes.
    dk::call(0x8F0D8, {kPm});
    EXPECT_EQ(kit::bytes(kCards, kCardsSize), want);
}

TEST_F(Defaults, KeyLayoutsAndOptionBytes) {
    // Covers 27 mask words (108 bytes), 42 option bytes and 7 bytes beyond them that must keep the
    // fill.
    constexpr uint32_t kAt = kPm + 0x19F4, kSize = 36 * 3 + 42 + 3 + 4;
    const uint32_t masks[27] = {
        0, 0, 0xC000C0, 0x100110, 0x208020, 0x1200, 0x6000, 0, 0,
        0, 0x100, 0xC000C0, 0x100010, 0x208020, 0x1000, 0x6000, 0x200, 0,
        0x800080, 0x100, 0x400040, 0x100010, 0x208020, 0x1000, 0x4000, 0x200, 0x2000,
    };
    const uint8_t options[42] = {6, 6, 5, 4, 3, 2, 2, 4, 3, 5, 3, 2, 2, 4, 6, 6, 5, 4, 3, 2, 2,
                                 4, 1, 7, 3, 2, 2, 4, 8, 6, 5, 4, 3, 2, 0, 4, 1, 7, 3, 2, 0, 4};
    std::vector<uint8_t> want(kSize, 0x5A);
    memcpy(want.data(), masks, sizeof masks);
    memcpy(want.data() + 108, options, sizeof options);
    for (int pass = 0; pass < 2; ++pass) {
        kit::fill(kAt, kSize, 0x5A);
        dk::call(0x8F514, {kPm});
        EXPECT_EQ(kit::bytes(kAt, kSize), want);
    }
    // The same fields seen from the base 0x1348: 0x1348 + 0x6AC is 0x19F4, the first mask. 0x6FC
    // is 80 bytes on, mask 20, and 0x741 is byte 149, the last option. 0x742 is the first byte
    // left alone.
    EXPECT_EQ(psp_read32(kPm + 0x1348 + 0x6AC), 0u);
    EXPECT_EQ(psp_read32(kPm + 0x1348 + 0x6FC), 0x400040u);
    EXPECT_EQ(psp_read8(kPm + 0x1348 + 0x741), 4u);
    EXPECT_EQ(psp_read8(kPm + 0x1348 + 0x742), 0x5Au);
    EXPECT_TRUE(dk::g_log.empty());
}

TEST_F(Defaults, ProgressRecords) {
    constexpr uint32_t kRec0 = kPm + data_progress::progress_model::RECORDS, kSize = 20 * 76 + 1 + 3;
    kit::fill(kRec0, kSize, 0xA7);
    std::vector<uint8_t> want(kSize, 0xA7);
    // Only the first 228 bytes, three records of 76, are expected to be cleared. Later records
    // keep the fill wherever no field is written.
    std::fill_n(want.begin(), 228, 0);
    // The single byte after the 20 records is cleared too, while the three after it stay as
    // filled.
    want[1520] = 0;
    auto put16 = [&want](uint32_t off, uint16_t v) {
        want[off] = (uint8_t)v;
        want[off + 1] = (uint8_t)(v >> 8);
    };
    const uint16_t def[5] = {0x30C7, 0x30D5, 0x30A9, 0x30EB, 0x30C8};
    const uint16_t coord[7] = {0x30B3, 0x30FC, 0x30C7, 0x30A3, 0x30CD, 0x30FC, 0x30C8};
    for (uint32_t i = 0; i < 20; ++i) {
        const uint32_t r = 76 * i;
        if (i == 0) {
            for (uint32_t u = 0; u < 5; ++u) put16(r + 2 * u, def[u]);
        } else {
            for (uint32_t u = 0; u < 7; ++u) put16(r + 2 * u, coord[u]);
            // The record number follows the name as tens and ones: record 10 gives 0xFF11 then
            // 0xFF10. Record 0 has its own shorter name without a number.
            put16(r + 14, (uint16_t)(0xFF10 + i / 10));
            put16(r + 16, (uint16_t)(0xFF10 + i % 10));
        }
        put16(r + 0x46, 89);
        put16(r + 0x48, 5);
        put16(r + 0x4A, 41);
    }
    // This function takes the address of the first record, not of the model.
    dk::call(0x8F3C0, {kRec0});
    EXPECT_EQ(kit::bytes(kRec0, kSize), want);
    EXPECT_EQ(psp_read16(kRec0 + 76 * 10 + 14), 0xFF11u);
    EXPECT_EQ(psp_read16(kRec0 + 76 * 10 + 16), 0xFF10u);
    EXPECT_EQ(psp_read16(kRec0 + 76 * 9 + 16), 0xFF19u);
    const auto sets = dk::calls_to(dk::kMemsetNid);
    // One clear of 228 bytes from record 0 pins down which bytes are zeroed by the fill and which
    // by field writes.
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(sets[0].args[0], kRec0);
    EXPECT_EQ(sets[0].args[2], 228u);
}

} // namespace
