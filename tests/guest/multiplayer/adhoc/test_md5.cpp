// The MD5 digest against RFC 1321's suite, one-shot and split into
// updates, with the step constants planted from the sine formula; the
// context's bookkeeping and its refusals.
#include "adhoc_kit.h"

#include <algorithm>

namespace {

using namespace ak;

// The context takes 96 bytes. As the tests use it, there are four state words at +0, a u16 count
// of buffered bytes at +20, a u16 finished mark at +22, the total length from +24 and the 64-byte
// block at +32.
constexpr uint32_t kData = 0x09100000, kOut = 0x09101000, kCtx = 0x09102000;

// The high nibble comes first, so a byte 0xD4 reads "d4" and the result compares directly with the
// usual digest text.
std::string hex(uint32_t at) {
    static const char* d = "0123456789abcdef";
    std::string s;
    for (uint8_t b : kit::bytes(at, 16)) {
        s += d[b >> 4];
        s += d[b & 15];
    }
    return s;
}

// Builds a freshly started context by hand: the four initial MD5 words, then zero counts. The 0xA5
// fill stays in +16..+19 and in the block, so a later test can tell whether a call wrote there.
void open_context() {
    kit::fill(kCtx, 96, 0xA5);
    kit::plant32(kCtx, {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476});
    kit::plant16(kCtx + 20, {0, 0});
    kit::plant32(kCtx + 24, {0, 0});
}

struct Vector {
    std::string text, digest;
};
// The order matters: other tests take entry 0 as the empty message and entry 6 as the 80-byte
// text.
const Vector kSuite[] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57edf4a22be3c955ac49da2e2107b67a"},
};

class Md5 : public ::testing::Test {
protected:
    void SetUp() override { setup(); }
};

TEST_F(Md5, OneShotGivesTheRfcSuite) {
    for (const Vector& v : kSuite) {
        // An odd address: the routines copy byte by byte.
        kit::plant(kData + 1, v.text.data(), v.text.size());
        // Four bytes more than a digest, so the word at +16 shows a write past the end.
        kit::fill(kOut, 20, 0xEE);
        EXPECT_EQ(call(0x000D49AC, {kData + 1, (uint32_t)v.text.size(), kOut}), 0u);
        EXPECT_EQ(hex(kOut), v.digest) << v.text;
        EXPECT_EQ(psp_read32(kOut + 16), 0xEEEEEEEEu);
    }
}

TEST_F(Md5, AnySplitIntoUpdatesGivesTheSameDigest) {
    const std::string text = kSuite[6].text;
    kit::plant(kData, text.data(), text.size());
    // Splits 0 and 80 leave one of the two updates empty. 63, 64 and 65 end the first update just
    // before, on and just after the block edge.
    for (uint32_t split : {0u, 1u, 55u, 56u, 63u, 64u, 65u, 79u, 80u}) {
        // Each round needs a new context, because the final marks it finished and later updates
        // are refused.
        open_context();
        EXPECT_EQ(call(0x000D4694, {kCtx, kData, split}), 0u);
        EXPECT_EQ(call(0x000D4694, {kCtx, kData + split, (uint32_t)text.size() - split}), 0u);
        EXPECT_EQ(call(0x000D4818, {kCtx, kOut}), 0u);
        EXPECT_EQ(hex(kOut), kSuite[6].digest) << split;
    }
    // Many small updates across block edges.
    open_context();
    // 80 bytes make eleven updates of 7 and a last one of 3. The tenth starts at 63 and so crosses
    // the block edge at 64.
    for (uint32_t at = 0; at < text.size(); at += 7) {
        const uint32_t n = std::min<uint32_t>(7, (uint32_t)text.size() - at);
        EXPECT_EQ(call(0x000D4694, {kCtx, kData + at, n}), 0u);
    }
    call(0x000D4818, {kCtx, kOut});
    EXPECT_EQ(hex(kOut), kSuite[6].digest);
}

TEST_F(Md5, LengthsAroundThePaddingEdge) {
    // 55 bytes need one padding block, 56 two; their digests as the reference gives them.
    const std::pair<uint32_t, std::string> cases[] = {
        {55, "ef1772b6dff9a122358552954ad0df65"}, {56, "3b0c8ac703f828b04c6c197006d17218"},
        {63, "b06521f39153d618550606be297466d5"}, {64, "014842d480b571495a4a0363793f7367"}};
    // Padding adds one 0x80 byte and an 8-byte length: 55 + 1 + 8 is exactly 64, while 56 + 1 + 8
    // is 65 and spills into a second block.
    for (const auto& [n, digest] : cases) {
        kit::fill(kData, n, 'a');
        call(0x000D49AC, {kData, n, kOut});
        EXPECT_EQ(hex(kOut), digest) << n;
    }
}

TEST_F(Md5, UpdateAndFinalBookkeeping) {
    kit::fill(kData, 64, 'x');
    open_context();
    EXPECT_EQ(call(0x000D4694, {kCtx, kData, 63}), 0u);
    EXPECT_EQ(psp_read16(kCtx + 20), 63u);
    // The 64th byte completes the block, so the buffered count returns to 0 while the total goes
    // on to 64.
    EXPECT_EQ(call(0x000D4694, {kCtx, kData, 1}), 0u);
    EXPECT_EQ(psp_read16(kCtx + 20), 0u);
    EXPECT_EQ(psp_read32(kCtx + 24), 64u);
    // A length of 0 changes nothing.
    const auto before = kit::bytes(kCtx, 96);
    EXPECT_EQ(call(0x000D4694, {kCtx, kData, 0}), 0u);
    EXPECT_EQ(kit::bytes(kCtx, 96), before);
    EXPECT_EQ(call(0x000D4694, {kCtx, kData, 5}), 0u);
    EXPECT_EQ(call(0x000D4818, {kCtx, kOut}), 0u);
    const std::string first = hex(kOut);
    // The final sets the mark at +22 and wipes the block, but leaves both counts as the updates
    // left them: 5 buffered, 64 + 5 = 69 in total.
    EXPECT_EQ(psp_read16(kCtx + 22), 1u);
    EXPECT_EQ(psp_read16(kCtx + 20), 5u);
    EXPECT_EQ(psp_read32(kCtx + 24), 69u);
    EXPECT_EQ(psp_read32(kCtx + 16), 0xA5A5A5A5u);
    EXPECT_EQ(kit::bytes(kCtx + 32, 64), std::vector<uint8_t>(64, 0));
    // Finished: updates refused, the final gives the same digest again.
    const auto done = kit::bytes(kCtx, 96);
    EXPECT_EQ(call(0x000D4694, {kCtx, kData, 1}), 0x80000021u);
    EXPECT_EQ(kit::bytes(kCtx, 96), done);
    // Cleared first, so a match with the first digest proves that the second final wrote it again.
    kit::fill(kOut, 16, 0);
    EXPECT_EQ(call(0x000D4818, {kCtx, kOut}), 0u);
    EXPECT_EQ(hex(kOut), first);
}

TEST_F(Md5, NullAddressesAreRefused) {
    open_context();
    const auto before = kit::bytes(kCtx, 96);
    EXPECT_EQ(call(0x000D4694, {0, kData, 4}), 0x80000103u);
    // A null data address is refused even with length 0, whereas length 0 at a real address
    // succeeds.
    EXPECT_EQ(call(0x000D4694, {kCtx, 0, 0}), 0x80000103u);
    EXPECT_EQ(call(0x000D4818, {kCtx, 0}), 0x80000103u);
    EXPECT_EQ(call(0x000D4818, {0, kOut}), 0x80000103u);
    EXPECT_EQ(kit::bytes(kCtx, 96), before);
    // The one-shot still answers 0: the empty message's digest for no data.
    EXPECT_EQ(call(0x000D49AC, {0, 10, kOut}), 0u);
    EXPECT_EQ(hex(kOut), kSuite[0].digest);
    EXPECT_EQ(call(0x000D49AC, {kData, 10, 0}), 0u);
}

TEST_F(Md5, RoundOneGoesThroughItsAuxiliaryEntry) {
    // 0xBF0B0 is F; the transform calls it once per round-1 step.
    uint32_t* r = psp_cpu.gpr;
    // The routine takes its operands in t1 to t3, so they are planted in the registers directly.
    // Set bits of t1 choose from t2 and clear bits from t3, which gives 0x1A3C5E70 here.
    r[PSP_T1] = 0xF0F0F0F0;
    r[PSP_T2] = 0x12345678;
    r[PSP_T3] = 0x9ABCDEF0;
    EXPECT_EQ(kit::call(0x000BF0B0), ((0x12345678u ^ 0x9ABCDEF0u) & 0xF0F0F0F0u) ^ 0x9ABCDEF0u);
    int f_calls = 0;
    kit::fake(0x000BF0B0, 0, [&f_calls] {
        ++f_calls;
        uint32_t* q = psp_cpu.gpr;
        q[PSP_V0] = ((q[PSP_T2] ^ q[PSP_T3]) & q[PSP_T1]) ^ q[PSP_T3];
        psp_return();
    });
    call(0x000D49AC, {kData, 3, kOut});
    // Three bytes pad to a single block, and round 1 has 16 steps per block.
    EXPECT_EQ(f_calls, 16);
}

} // namespace
