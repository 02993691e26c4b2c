// The name check: the fold of the converted text and the match against the
// module's word table.
#include "name_entry_kit.h"
#include "guest/crt/exports.h"

#include <iconv.h>

namespace {

using namespace ne;

constexpr uint32_t kWords = 0x000EA000; // the table's words (module data)
constexpr uint32_t kText = 0x08900000;  // the entered text, UTF-16

// The UTF-16 form of a CP932 text, as the host's converter gives it; the
// bytes must be a whole CP932 text.
std::u16string from_cp932(const std::vector<uint8_t>& bytes) {
    iconv_t cd = iconv_open("UTF-16LE", "CP932");
    EXPECT_NE(cd, (iconv_t)-1);
    if (cd == (iconv_t)-1) return {};
    std::vector<char> in(bytes.begin(), bytes.end()), out(4 * bytes.size() + 4);
    char* ip = in.data();
    char* op = out.data();
    size_t il = in.size(), ol = out.size();
    const size_t r = iconv(cd, &ip, &il, &op, &ol);
    iconv_close(cd);
    EXPECT_NE(r, (size_t)-1) << "not a CP932 text";
    std::u16string s;
    for (char* p = out.data(); p + 1 < op; p += 2) s += (char16_t)((uint8_t)p[0] | (uint8_t)p[1] << 8);
    return s;
}

class NameCheck : public ::testing::Test {
protected:
    void SetUp() override { setup(); }

    // The table: {word, kind} entries and the end.
    void table(const std::vector<std::pair<std::string, int32_t>>& entries) {
        uint32_t at = kWords;
        for (size_t i = 0; i < entries.size(); ++i) {
            kit::plant_str(at, entries[i].first);
            psp_write32(NE_WORD_TABLE + 8 * (uint32_t)i, at);
            psp_write32(NE_WORD_TABLE + 8 * (uint32_t)i + 4, (uint32_t)entries[i].second);
            at += 64;
        }
        psp_write32(NE_WORD_TABLE + 8 * (uint32_t)entries.size(), 0);
        psp_write32(NE_WORD_TABLE + 8 * (uint32_t)entries.size() + 4, 0);
    }
    // Runs the check on the keyboard text whose multibyte form is
    // `converted` (planted as its UTF-16 form, which the conversion turns
    // back); `folded` gets the folded buffer.
    uint32_t check(const std::vector<uint8_t>& converted, std::vector<uint8_t>* folded = nullptr) {
        const std::u16string text = from_cp932(converted);
        for (size_t i = 0; i <= text.size(); ++i)
            psp_write16(kText + 2 * (uint32_t)i, i < text.size() ? text[i] : 0);
        const uint32_t sp = psp_cpu.gpr[PSP_SP];
        kit::fill(sp - 528, 528, 0xEE);
        const uint32_t v0 = call(0x5539C, {kScreen, kText});
        if (folded) *folded = kit::bytes(sp - 528 + 256, 256);
        const std::vector<Call> conv = calls_to(crt::WIDE_TO_MB);
        EXPECT_EQ(conv.size(), 1u);
        if (!conv.empty()) {
            EXPECT_EQ(conv[0].args[0], sp - 528);
            EXPECT_EQ(conv[0].args[1], 256u);
            EXPECT_EQ(conv[0].args[2], kText);
        }
        g_log.clear();
        return v0;
    }
};

// The folded text up to and with its zero byte.
std::vector<uint8_t> upto_end(const std::vector<uint8_t>& b) {
    std::vector<uint8_t> out;
    for (uint8_t c : b) {
        out.push_back(c);
        if (c == 0) break;
    }
    return out;
}

TEST_F(NameCheck, TheFoldMapsEachRowOfTheCharacterTable) {
    table({});
    struct Row { const char* what; std::vector<uint8_t> in, out; };
    const Row rows[] = {
        {"full-width capitals", {0x82, 0x60, 0x82, 0x79}, {'A', 'Z', 0}},
        {"full-width small letters", {0x82, 0x81, 0x82, 0x9A}, {'A', 'Z', 0}},
        {"full-width digits", {0x82, 0x4F, 0x82, 0x58}, {'0', '9', 0}},
        {"hiragana to katakana", {0x82, 0x9F, 0x82, 0xDD, 0x82, 0xDE, 0x82, 0xF1},
         {0x83, 0x40, 0x83, 0x7E, 0x83, 0x80, 0x83, 0x93, 0}},
        {"other pairs unchanged", {0x81, 0x40, 0x83, 0x41}, {0x81, 0x40, 0x83, 0x41, 0}},
        {"half-width, odd count", {'R', 'I', 'V'}, {'R', 'I', 'V', 0}},
        {"empty", {}, {0}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        std::vector<uint8_t> folded;
        EXPECT_EQ(check(r.in, &folded), 1u);
        EXPECT_EQ(upto_end(folded), r.out);
    }
    EXPECT_EQ(ne_guard_count(NE_GUARD_FOLD_BUFFER), 0u);
}

TEST_F(NameCheck, EachKindMatchesItsOwnWay) {
    table({{"BAD", NE_MATCH_CONTAINS}, {"EXACT", NE_MATCH_EQUALS}, {"PRE", NE_MATCH_BEGINS},
           {"END", NE_MATCH_ENDS}, {"ANY", 0}, {"ANY", -1}, {"ANY", 5}, {"A\x83", NE_MATCH_CONTAINS}});
    struct Row { std::string text; uint32_t kept; };
    const Row rows[] = {
        {"XBADX", 0}, {"BAD", 0}, {"EXACT", 0}, {"EXACTX", 1}, {"XEXACT", 1}, {"PREFIX", 0}, {"XPRE", 1},
        {"XEND", 0}, {"END", 0}, {"ENDX", 1}, {"EN", 1}, {"ANY", 1}, {"", 1}, {"OK", 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(check(std::vector<uint8_t>(r.text.begin(), r.text.end())), r.kept);
    }
    // Full-width small letters fold onto a capital word; a word matches
    // across two katakana characters.
    EXPECT_EQ(check({0x82, 0x82, 0x82, 0x81, 0x82, 0x84}), 0u);   // "bad" in small full-width
    EXPECT_EQ(check({0x82, 0x61, 0x82, 0x60, 0x82, 0x63}), 0u);   // "BAD" in full-width capitals
    EXPECT_EQ(check({0x82, 0xA0, 0x82, 0xA2}), 0u);               // 83 41 83 43: "A\x83" inside
    EXPECT_EQ(check({0x82, 0xA2, 0x82, 0xA0}), 1u);               // 83 43 83 41: no
}

TEST_F(NameCheck, HiraganaAndKatakanaFormsMatchTheSameWord) {
    table({{"\x83\x41\x83\x43", NE_MATCH_EQUALS}});
    EXPECT_EQ(check({0x82, 0xA0, 0x82, 0xA2}), 0u);
    EXPECT_EQ(check({0x83, 0x41, 0x83, 0x43}), 0u);
    table({});
    EXPECT_EQ(check({0x82, 0xA0, 0x82, 0xA2}), 1u);
}

TEST_F(NameCheck, TheFoldStaysInsideItsBuffer) {
    table({{"AA", NE_MATCH_ENDS}});
    // 255 bytes and their end: the last pair ends the text at byte 255.
    std::vector<uint8_t> folded;
    EXPECT_EQ(check(std::vector<uint8_t>(255, 'A'), &folded), 0u);
    EXPECT_EQ(folded, [] { std::vector<uint8_t> b(255, 'A'); b.push_back(0); return b; }());
    EXPECT_EQ(ne_guard_count(NE_GUARD_FOLD_BUFFER), 0u);
    // A longer text: the conversion keeps 255 bytes and its end, so the
    // fold sees the same text.
    EXPECT_EQ(check(std::vector<uint8_t>(300, 'A'), &folded), 0u);
    EXPECT_EQ(folded, [] { std::vector<uint8_t> b(255, 'A'); b.push_back(0); return b; }());
    EXPECT_EQ(ne_guard_count(NE_GUARD_FOLD_BUFFER), 0u);
}

} // namespace
