// Random numbers: the step's vectors, seeding from the clock, the inclusive
// range by the signs of its bounds and the decimal range, against a model of
// the draws; empty ranges answer instead of drawing forever.
#include "guest/register.h"
#include "guest_kit.h"
#include "guest/crt/exports.h"

#include <cmath>
#include <cstdlib>
#include <set>

namespace {

// Checks the guest's random routines by running a host model from the same state and comparing
// both the answers and the state left behind. The routines build on each other: the step computes
// a successor, the next routine stores it, the integer range reduces draws to its bounds, and the
// decimal range scales an integer draw. Equal states show that guest and model rejected the same
// number of draws. A state of 0 means unseeded and makes the next draw read the clock.
constexpr uint32_t kStep = 0x151C, kNext = 0x15A0, kRange = 0x1600, kRangeFloat = 0x16EC;
constexpr uint32_t kGen = 0x106FD8;
constexpr uint32_t kClockNid = 0x4CFA57B0;

// Unsigned arithmetic wraps on purpose: x = 1 gives 0 - 16807 = 0xFFFFBE59. 0x7FFFFFFF is 127773 *
// 16807 + 2836, so its two products cancel and the result is 0.
uint32_t model_step(uint32_t x) { return 2836u * (x / 127773) - 16807u * (x % 127773); }

int32_t model_range(uint32_t& state, int32_t lo, int32_t hi) {
    // Negating as unsigned keeps INT32_MIN defined; its magnitude is 0x80000000.
    const uint32_t a = lo < 0 ? 0u - (uint32_t)lo : (uint32_t)lo;
    // Draws outside the bounds are thrown away. For -10..-3, state % 11 negated gives 0 down to
    // -10, and 0 to -2 are drawn again. Bounds of mixed sign need no retry. An empty range would
    // loop forever here, so the tests for those do not call the model.
    for (;;) {
        state = model_step(state);
        int32_t v;
        if (lo < 0 && hi >= 0) v = (int32_t)(state % (a + (uint32_t)hi + 1) - a);
        else if ((lo & hi) < 0) v = (int32_t)(0u - state % (a + 1));
        else v = (int32_t)(state % ((uint32_t)hi + 1));
        if (v >= lo && v <= hi) return v;
    }
}

float model_range_float(uint32_t& state, uint32_t places, float lo, float hi) {
    uint32_t scale = 1;
    // Only the low byte of places counts, so 0x102 means two decimals. The product may wrap: 10^40
    // is a multiple of 2^32 and leaves 0.
    for (uint8_t c = 0; c < (places & 0xFF); ++c) scale *= 10;
    float sf = (float)(int32_t)scale;
    // The conversion above is signed, so a scale with its top bit set comes out negative and 2^32
    // brings it back.
    if ((int32_t)scale < 0) sf += 4294967296.0f;
    for (;;) {
        // Truncation toward zero can let in a value below lo: 0.5 with no places becomes 0. The
        // check on f afterwards removes it.
        const int32_t r = model_range(state, (int32_t)psp_trunc_w_s(lo * sf), (int32_t)psp_trunc_w_s(hi * sf));
        const float f = (float)r / sf;
        if (f >= lo && f <= hi) return f;
    }
}

class Random : public ::testing::Test {
protected:
    kit::Fake* abs_ = nullptr;
    kit::Fake* clock_ = nullptr;
    uint32_t micros_ = 0x12345;

    void SetUp() override {
        kit::setup();
        const GuestTable t = guest_system_table();
        kit::expect_table_resolves(t.rows, t.count);
        abs_ = &kit::fake(crt::ABS, 0, [] {
            const uint32_t x = psp_cpu.gpr[PSP_A0];
            psp_cpu.gpr[PSP_V0] = (int32_t)x < 0 ? 0u - x : x;
        });
        // Only the word at offset 12 carries the time, so the seed depends on micros_ alone.
        clock_ = &kit::fake_nid(kClockNid, 0, [this] {
            kit::fill(psp_cpu.gpr[PSP_A0], 12, 0);
            kit::plant32(psp_cpu.gpr[PSP_A0] + 12, {micros_});
            psp_cpu.gpr[PSP_V0] = 0;
        });
    }
    void seed(uint32_t state) { kit::plant32(kGen, {state}); }
    uint32_t state() { return psp_read32(kGen); }
    float range_float(uint32_t places, float lo, float hi) {
        // The float bounds travel in f12 and f13 beside the integer arguments, and the answer
        // comes back in f0.
        psp_cpu.fpr[12] = lo;
        psp_cpu.fpr[13] = hi;
        kit::call(kRangeFloat, {kGen, places});
        return psp_cpu.fpr[0];
    }
};

TEST_F(Random, StepVectors) {
    static const struct { uint32_t x, next; } cases[] = {
        {1, 0xFFFFBE59},          {127773, 2836},       {0x7FFFFFFF, 0},
        {0xFFFFFFFE, 0},          {0xFFFFBE59, 0x90D5B7A4}, {0xFFFFFFFF, 0xFFFFBE59},
        {0x80000000, 0xFFFFBE59}, {123456789, 0xE40ADE87},
    };
    seed(0x5555);
    for (const auto& c : cases) EXPECT_EQ(kit::call(kStep, {kGen, c.x}), c.next) << std::hex << c.x;
    EXPECT_EQ(state(), 0x5555u); // the step stores nothing
    // None of the inputs is 0, so the step has no reason to read the clock.
    EXPECT_TRUE(clock_->calls.empty());
}

TEST_F(Random, NextStoresEachStepAndKeepsCallerRegisters) {
    seed(1);
    psp_cpu.gpr[PSP_S0] = 0xA0A0;
    const kit::Preserved before = kit::preserved();
    EXPECT_EQ(kit::call(kNext, {kGen}), 0xFFFFBE59u);
    EXPECT_EQ(state(), 0xFFFFBE59u);
    EXPECT_EQ(kit::call(kNext, {kGen}), 0x90D5B7A4u);
    EXPECT_EQ(state(), 0x90D5B7A4u);
    EXPECT_TRUE(kit::preserved() == before);
}

TEST_F(Random, ZeroStateSeedsFromTheClockOnce) {
    seed(0);
    // The clock value is XORed with a constant and then stepped once, so the first answer is
    // already a successor of the seed.
    EXPECT_EQ(kit::call(kNext, {kGen}), model_step(0x12345 ^ 0xD826BC89));
    ASSERT_EQ(clock_->calls.size(), 1u);
    EXPECT_EQ(clock_->calls[0].args[0], kit::kStackTop - 16 - 32); // the record in the step's frame
    EXPECT_EQ(clock_->calls[0].args[1], 0u);
    kit::call(kNext, {kGen});
    EXPECT_EQ(clock_->calls.size(), 1u);
    EXPECT_EQ(state(), model_step(model_step(0x12345 ^ 0xD826BC89)));

    // A step that yields 0 leaves the generator to seed again.
    seed(0x7FFFFFFF);
    EXPECT_EQ(kit::call(kNext, {kGen}), 0u);
    // The draw that produced 0 did not read the clock; only the following one does.
    EXPECT_EQ(clock_->calls.size(), 1u);
    micros_ = 0x777;
    EXPECT_EQ(kit::call(kNext, {kGen}), model_step(0x777 ^ 0xD826BC89));
    EXPECT_EQ(clock_->calls.size(), 2u);
}

TEST_F(Random, RangeByTheSignsOfItsBounds) {
    static const struct { int32_t lo, hi; } cases[] = {
        {0, 0}, {5, 5}, {-3, -3}, {-5760, 5760}, {0, 13000}, {-10, -3}, {3, 9},
        {-1, 0}, {INT32_MIN, -1}, {0, INT32_MAX}, {-7, 100},
    };
    for (const auto& c : cases) {
        uint32_t model = 0x2468ACE1;
        seed(model);
        for (int i = 0; i < 40; ++i) {
            const int32_t want = model_range(model, c.lo, c.hi);
            const int32_t got = (int32_t)kit::call(kRange, {kGen, (uint32_t)c.lo, (uint32_t)c.hi});
            ASSERT_EQ(got, want) << c.lo << ".." << c.hi << " draw " << i;
            // Comparing the state after each draw also pins how many values were rejected on the
            // way.
            ASSERT_EQ(state(), model) << c.lo << ".." << c.hi << " draw " << i;
        }
        EXPECT_EQ(abs_->calls.back().args[0], (uint32_t)c.lo);
    }
}

TEST_F(Random, RangeCaseOneTakesOneDraw) {
    seed(777);
    const int32_t v = (int32_t)kit::call(kRange, {kGen, (uint32_t)-5760, 5760});
    EXPECT_EQ(state(), model_step(777));
    // The range holds 5760 + 5760 + 1 = 11521 values, so each remainder is valid and one draw is
    // enough.
    EXPECT_EQ(v, (int32_t)(model_step(777) % 11521) - 5760);
}

TEST_F(Random, EmptyRangeAnswersItsLowBound) {
    seed(777);
    // Reducing by hi + 1 = 4 gives 0 to 3, which can never reach 9.
    EXPECT_EQ((int32_t)kit::call(kRange, {kGen, 9, 3}), 9);
    EXPECT_EQ(state(), model_step(777)); // one draw, then the refusal
}

TEST_F(Random, DecimalRangeMatchesTheModel) {
    static const struct { uint32_t places; float lo, hi; } cases[] = {
        {2, 0.5f, 1.0f}, {0, 0.5f, 2.5f}, {1, -1.25f, 3.5f}, {3, -0.002f, -0.001f}, {0x102, 0.5f, 1.0f},
    };
    for (const auto& c : cases) {
        uint32_t model = 0x13579BDF;
        seed(model);
        for (int i = 0; i < 30; ++i) {
            const float want = model_range_float(model, c.places, c.lo, c.hi);
            const float got = range_float(c.places, c.lo, c.hi);
            // Comparing bit patterns demands the same rounding and tells 0.0 from -0.0.
            ASSERT_EQ(psp_f2u(got), psp_f2u(want)) << c.places << " " << c.lo << ".." << c.hi << " #" << i;
            ASSERT_GE(got, c.lo);
            ASSERT_LE(got, c.hi);
        }
        EXPECT_EQ(state(), model);
    }
}

TEST_F(Random, DecimalRangeWithNoPlacesGivesOnlyWholeNumbersInside) {
    seed(99);
    std::set<float> seen;
    for (int i = 0; i < 60; ++i) seen.insert(range_float(0, 0.5f, 2.5f));
    EXPECT_EQ(seen, (std::set<float>{1.0f, 2.0f}));
}

TEST_F(Random, DecimalRangeKeepsCallerRegisters) {
    seed(5);
    // Distinct values in the saved float and integer registers let the comparison notice a swap as
    // well as a loss.
    for (int i = 20; i < 32; ++i) psp_cpu.fpr[i] = (float)i + 0.25f;
    for (int i = 0; i < 8; ++i) psp_cpu.gpr[PSP_S0 + i] = 0x100 + (uint32_t)i;
    const kit::Preserved before = kit::preserved();
    range_float(2, 0.5f, 1.0f);
    EXPECT_TRUE(kit::preserved() == before);
}

// Bounds that hold no value r / 10^places answer lo rather than drawing
// forever: no multiple of 0.1 between 0.11 and 0.19, a scale that wrapped
// to 0, bounds the wrong way round, a NaN bound.
TEST_F(Random, DecimalRangeWithoutAValueAnswersItsLowBound) {
    // In the first case 1.1 and 1.9 both truncate to 1, and 1 / 10 lies below 0.11, so no draw can
    // be accepted.
    static const struct { uint32_t places; float lo, hi; } cases[] = {
        {1, 0.11f, 0.19f}, {40, 1.0f, 2.0f}, {2, 3.0f, 1.0f}, {1, 0.5f, NAN},
    };
    for (const auto& c : cases) {
        seed(4242);
        const float got = range_float(c.places, c.lo, c.hi);
        EXPECT_EQ(psp_f2u(got), psp_f2u(c.lo)) << c.places << " " << c.lo << ".." << c.hi;
    }
}

} // namespace
