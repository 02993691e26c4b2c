// Flag setters of every width over their cases and clearing entries, the
// stores and initialisers (byte images, v0 and the registers they leave),
// and the byte-order swaps with their reversal routines and entries.
#include "guest/inline/inline.h"
#include "guest/register.h"
#include "guest_kit.h"
#include "inline_kit.h"

#include <cstring>
#include <vector>

namespace {

// Every copy of flags.def as one row; the tests pick the rows of a template.
enum Op { FLAG_SETTER, STORE, STORE64, CLEAR3, FLOAT_CLEAR3, BYTE_REVERSE, BYTE_SWAP };
struct Copy {
    Op op;
    uint32_t start;
    uint32_t bits;  // field width; bytes of a reversal or swap
    uint32_t entry; // clearing path, reversal loop, or swap return point
    uint32_t done;  // return-only entry of a reversal
    StoreSource source;
};
const Copy kCopies[] = {
#define INL_FLAG_SETTER(bits, start, clear) {FLAG_SETTER, 0x##start, bits, 0x##clear, 0, STORE_ZERO},
#define INL_STORE(start, bits, source) {STORE, 0x##start, bits, 0, 0, source},
#define INL_STORE64(start) {STORE64, 0x##start, 64, 0, 0, STORE_ZERO},
#define INL_CLEAR3(start) {CLEAR3, 0x##start, 96, 0, 0, STORE_ZERO},
#define INL_FLOAT_CLEAR3(start) {FLOAT_CLEAR3, 0x##start, 96, 0, 0, STORE_ZERO},
#define INL_BYTE_REVERSE(start, bytes, loop, done) {BYTE_REVERSE, 0x##start, bytes, 0x##loop, 0x##done, STORE_ZERO},
#define INL_BYTE_SWAP(start, bytes, ret, reverse) {BYTE_SWAP, 0x##start, bytes, 0x##ret, 0, STORE_ZERO},
#include "guest/inline/flags.def"
};

std::vector<Copy> copies(std::initializer_list<Op> ops) {
    std::vector<Copy> out;
    for (const Copy& c : kCopies)
        for (Op op : ops)
            if (c.op == op) out.push_back(c);
    return out;
}

constexpr uint32_t kField = 0x08200010; // 16 marker bytes on each side
constexpr uint8_t kMarker = 0xA5;

class Flags : public ::testing::Test {
protected:
    void SetUp() override {
        inline_kit::setup();
        inline_kit::mark_saved();
    }
    static std::vector<uint8_t> marked() {
        kit::fill(kField - 16, 48, kMarker);
        return kit::bytes(kField - 16, 48);
    }
    static std::vector<uint8_t> image() { return kit::bytes(kField - 16, 48); }
    static void put(std::vector<uint8_t>& img, uint32_t off, uint64_t v, uint32_t bytes) {
        std::memcpy(&img[16 + off], &v, bytes);
    }
    static uint32_t call_checked(uint32_t address, std::initializer_list<uint32_t> args) {
        psp_cpu.gpr[PSP_RA] = 0;
        const kit::Preserved before = kit::preserved();
        const uint32_t v0 = kit::call(address, args);
        EXPECT_TRUE(kit::preserved() == before) << std::hex << address;
        return v0;
    }
};

struct FlagCase {
    uint32_t bits;
    uint64_t field, mask;
    uint32_t on;
    uint64_t want;
};
const FlagCase kFlagCases[] = {
    {8, 0x0F, 0x30, 1, 0x3F},         {8, 0x0F, 0x1FF, 0, 0x00},       {8, 0x0F, 0x1F0, 0x100, 0xFF},
    {16, 0x0F0F, 0x0101, 0, 0x0E0E},  {16, 0x0F0F, 0x1000, 1, 0x1F0F}, {16, 0x0F0F, 0x10000, 5, 0x0F0F},
    {32, 0x0000F00F, 0x80000001, 7, 0x8000F00F}, {32, 0xFFFFFFFF, 0x00FF0000, 0, 0xFF00FFFF},
    {64, 0x00000000'12345678, 0x00000001'00000000, 1, 0x00000001'12345678},
    {64, 0xFFFFFFFF'FFFFFFFF, 0x80000000'00000001, 0, 0x7FFFFFFF'FFFFFFFE},
};

TEST_F(Flags, FlagSettersOfEveryWidthChangeOnlyTheMaskedBits) {
    for (const Copy& copy : copies({FLAG_SETTER}))
        for (const FlagCase& c : kFlagCases) {
            if (c.bits != copy.bits) continue;
            SCOPED_TRACE(::testing::Message() << std::hex << copy.start << " field " << c.field << " mask "
                                              << c.mask << " on " << c.on);
            std::vector<uint8_t> want = marked();
            put(want, 0, c.want, copy.bits / 8);
            kit::plant(kField, &c.field, copy.bits / 8);
            if (copy.bits == 64) {
                call_checked(copy.start, {kField, 0, (uint32_t)c.mask, (uint32_t)(c.mask >> 32), c.on});
            } else {
                call_checked(copy.start, {kField, (uint32_t)c.mask, c.on});
            }
            EXPECT_EQ(image(), want);
        }
}

// The clearing path continues with the loaded value and the mask where the
// loads leave them: 32 bits value a2 and mask a1, 8 and 16 bits value a1 and
// mask a2, 64 bits value t3:t2 and mask a3:a2. The field itself is not read.
TEST_F(Flags, ClearingEntriesUseTheLoadedValue) {
    for (const Copy& copy : copies({FLAG_SETTER})) {
        SCOPED_TRACE(::testing::Message() << std::hex << copy.entry);
        std::vector<uint8_t> want = marked();
        switch (copy.bits) {
        case 64:
            put(want, 0, 0x0F0F0F0F'F0F0F0F0ull & ~0x00FF0000'0000FF00ull, 8);
            kit::set_args({kField, 0, 0x0000FF00, 0x00FF0000});
            psp_cpu.gpr[PSP_T2] = 0xF0F0F0F0;
            psp_cpu.gpr[PSP_T3] = 0x0F0F0F0F;
            break;
        case 32:
            put(want, 0, 0xF0F0F0F0 & ~0x00FFFF00u, 4);
            kit::set_args({kField, 0x00FFFF00, 0xF0F0F0F0});
            break;
        default:
            put(want, 0, 0xF0F0 & ~0x0FF0u & (copy.bits == 8 ? 0xFFu : 0xFFFFu), copy.bits / 8);
            kit::set_args({kField, 0xF0F0, 0x0FF0});
            break;
        }
        psp_cpu.gpr[PSP_RA] = 0;
        psp_call_from_host(copy.entry);
        EXPECT_EQ(image(), want);
    }
}

TEST_F(Flags, StoresWriteTheirFieldAndReturnIt) {
    for (const Copy& s : copies({STORE})) {
        SCOPED_TRACE(::testing::Message() << std::hex << s.start);
        std::vector<uint8_t> want = marked();
        const uint32_t mask = s.bits == 32 ? 0xFFFFFFFFu : (1u << s.bits) - 1;
        const uint32_t value = s.source == STORE_A1 ? 0x12345678u & mask : 0;
        put(want, 0, value, s.bits / 8);
        EXPECT_EQ(call_checked(s.start, {kField, 0x12345678}), kField);
        EXPECT_EQ(image(), want);
        EXPECT_EQ(kit::reg(PSP_A1), s.source == STORE_A1 ? value : 0x12345678u);
    }
    for (const Copy& s : copies({STORE64, CLEAR3, FLOAT_CLEAR3})) {
        SCOPED_TRACE(::testing::Message() << std::hex << s.start);
        std::vector<uint8_t> want = marked();
        put(want, 0, s.op == STORE64 ? 0x89ABCDEF'01234567ull : 0, 8);
        put(want, 8, 0, 4);
        if (s.op == STORE64) put(want, 8, 0xA5A5A5A5, 4);
        psp_cpu.gpr[PSP_V0] = 0xBEEF;
        psp_cpu.fpr[12] = 3.5f;
        const uint32_t v0 = call_checked(s.start, {kField, 0x77, 0x01234567, 0x89ABCDEF});
        EXPECT_EQ(image(), want);
        EXPECT_EQ(v0, s.op == CLEAR3 ? 0xBEEFu : kField);
        if (s.op == FLOAT_CLEAR3) {
            EXPECT_EQ(psp_cpu.fpr[12], 0.0f);
        }
    }
}

TEST_F(Flags, SwapsReverseTheBytesOfTheirArgument) {
    for (const Copy& s : copies({BYTE_SWAP})) {
        SCOPED_TRACE(::testing::Message() << std::hex << s.start);
        kit::fill(kit::kStackTop - 32, 32, kMarker);
        const uint32_t v0 = call_checked(s.start, {0xB3B2B1B0});
        EXPECT_EQ(v0, s.bits == 4 ? 0xB0B1B2B3u : 0x0000B0B1u);
        // The return point reads the reversed value and ra from the frame.
        psp_cpu.gpr[PSP_SP] = kit::kStackTop - 16;
        kit::plant32(kit::kStackTop - 16, {0x11223344, 0x5555});
        kit::call(s.entry, {0});
        EXPECT_EQ(kit::reg(PSP_V0), s.bits == 4 ? 0x11223344u : 0x3344u);
        EXPECT_EQ(kit::reg(PSP_RA), 0x5555u);
        EXPECT_EQ(kit::reg(PSP_SP), kit::kStackTop);
    }
}

TEST_F(Flags, ByteReversalInPlaceAndItsLoopEntry) {
    for (const Copy& r : copies({BYTE_REVERSE})) {
        SCOPED_TRACE(::testing::Message() << std::hex << r.start);
        std::vector<uint8_t> want = marked();
        kit::plant8(kField, {1, 2, 3, 4});
        const uint8_t four[] = {4, 3, 2, 1}, two[] = {2, 1, 3, 4};
        std::memcpy(&want[16], r.bits == 4 ? four : two, 4);
        psp_preempt_req.store(1);
        call_checked(r.start, {kField});
        EXPECT_EQ(image(), want);
        // Four bytes take the loop's back edge once, two bytes never.
        EXPECT_EQ(psp_preempt_req.load(), r.bits == 4 ? 0u : 1u);
        psp_preempt_req.store(0);
        // The loop continues with a1 low, a0 high and a2 the high byte.
        want = marked();
        kit::plant8(kField, {1, 2, 3, 4});
        std::memcpy(&want[16], four, 4);
        kit::set_args({kField + 3, kField, 4});
        psp_cpu.gpr[PSP_RA] = 0;
        psp_call_from_host(r.entry);
        EXPECT_EQ(image(), want);
        kit::call(r.done, {kField});
        EXPECT_EQ(image(), want);
    }
}

} // namespace
