// The name hash against known keys: the sum of case-folded signed bytes
// times powers of 31, ended by a space, a NUL or the length limit.
#include "guest/register.h"
#include "guest_kit.h"
#include "guest/crt/exports.h"

#include <string>

namespace {

constexpr uint32_t kHash = 0x200C;
constexpr uint32_t kName = 0x08100000;

// The run-time library's class table as the game has it: bit 0x02 exactly on
// 'a'..'z', other classes on other bytes. The bytes past index 127 (which a
// signed index never reaches) carry the lower-case bit as a decoy.
void plant_class_table() {
    for (int c = -128; c < 256; ++c) {
        uint8_t v = 0;
        if (c >= 'a' && c <= 'z') v = 0x02;
        else if (c >= 'A' && c <= 'Z') v = 0x01;
        else if (c >= '0' && c <= '9') v = 0x04;
        else if (c == ' ') v = 0x08;
        else if (c > ' ' && c < 0x7F) v = 0x10;
        else if (c >= 0x80) v = 0x02;
        kit::plant8(crt::globals::CTYPE + (uint32_t)c, {v});
    }
}

class NameHash : public ::testing::Test {
protected:
    void SetUp() override {
        kit::setup();
        const GuestTable t = guest_system_table();
        kit::expect_table_resolves(t.rows, t.count);
        plant_class_table();
    }
    uint32_t hash(const std::string& bytes, uint32_t limit) {
        kit::plant(kName, bytes.data(), bytes.size());
        kit::plant8(kName + (uint32_t)bytes.size(), {0});
        return kit::call(kHash, {kName, limit});
    }
};

struct HashCase {
    const char* what;
    std::string name;
    uint32_t limit;
    uint32_t expected;
};

const HashCase kCases[] = {
    {"limit 0", "abc", 0, 0},
    {"empty", "", 0xFFFFFFFF, 0},
    {"leading space", " abc", 0xFFFFFFFF, 0},
    {"one letter", "A", 0xFFFFFFFF, 65},
    {"two letters", "ab", 0xFFFFFFFF, 2081},
    {"upper", "ABC", 0xFFFFFFFF, 64578},
    {"lower", "abc", 0xFFFFFFFF, 64578},
    {"mixed", "aBc", 0xFFFFFFFF, 64578},
    {"space ends", "abc def", 0xFFFFFFFF, 64578},
    {"limit ends", "abcdef", 3, 64578},
    {"limit 2", "abc", 2, 2081},
    {"limit past NUL", "abc", 100, 64578},
    {"NUL ends", std::string("ab\0cd", 5), 0xFFFFFFFF, 2081},
    {"Data", "Data", 0xFFFFFFFF, 2090922},
    {"wraps", "system", 0xFFFFFFFF, 2460968495u},
    {"punctuation beside letters", "@[`{|}~", 0xFFFFFFFF, 0xDA5A6BE7},
    {"file name", "file_07.bin", 0xFFFFFFFF, 0x59F1C0A3},
    {"byte 0x80 signed", "\x80", 0xFFFFFFFF, 0xFFFFFF80},
    {"high byte not folded", "a\xE9", 0xFFFFFFFF, 1992},
    {"0xFF bytes", "\xFF\xFFz", 0xFFFFFFFF, 0xFFFFFC7A},
};

TEST_F(NameHash, KnownKeys) {
    for (const HashCase& c : kCases) EXPECT_EQ(hash(c.name, c.limit), c.expected) << c.what;
}

TEST_F(NameHash, KeepsCallerRegistersAndLeavesTheSumInItsFrame) {
    psp_cpu.gpr[PSP_S3] = 0x33;
    const kit::Preserved before = kit::preserved();
    EXPECT_EQ(hash("system", 0xFFFFFFFF), 2460968495u);
    EXPECT_TRUE(kit::preserved() == before);
    EXPECT_EQ(psp_read32(kit::kStackTop - 16), 2460968495u);
    EXPECT_EQ(psp_read32(kit::kStackTop - 12), 1u); // the last power, 31^0
}

// A long name (no limit, no space, no NUL for 100000 bytes) ends promptly
// with the same value as Horner's rule.
TEST_F(NameHash, LongNameMatchesHorner) {
    std::string name(100000, 'x');
    for (size_t i = 0; i < name.size(); i += 7) name[i] = (char)('a' + i % 26);
    name[99] = '\x9C';
    uint32_t horner = 0;
    for (char ch : name) {
        int32_t v = (int8_t)ch;
        if (v >= 'a' && v <= 'z') v -= 32;
        horner = horner * 31 + (uint32_t)v;
    }
    EXPECT_EQ(hash(name, 0xFFFFFFFF), horner);
}

// The blocks continue from the registers the previous block leaves: the
// character set-up with a0 the name, a1 the class table, a2 the count, a3
// the exponent, t0 = 1 and t1 the index, in an open frame.
TEST_F(NameHash, BlocksContinueFromTheirRegisters) {
    kit::plant_str(kName, "Data");
    psp_cpu.gpr[PSP_SP] = kit::kStackTop - 16;
    psp_write32(kit::kStackTop - 16, 0);
    kit::set_args({kName, crt::globals::CTYPE, 4, 3, 1, 0});
    psp_cpu.gpr[PSP_RA] = 0;
    psp_call_from_host(0x206C);
    EXPECT_EQ(kit::reg(PSP_V0), 2090922u);
    EXPECT_EQ(kit::reg(PSP_SP), kit::kStackTop);

    // The epilogue alone answers the frame's sum.
    psp_cpu.gpr[PSP_SP] = kit::kStackTop - 16;
    psp_write32(kit::kStackTop - 16, 0x1234);
    psp_call_from_host(0x20E8);
    EXPECT_EQ(kit::reg(PSP_V0), 0x1234u);
    EXPECT_EQ(kit::reg(PSP_SP), kit::kStackTop);
}

} // namespace
