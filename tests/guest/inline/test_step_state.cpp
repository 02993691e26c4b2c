// The hierarchical state setters, run over every copy's parameters: byte
// images of set on each level (deeper levels reset, shallower ones kept),
// the number of invocations and their nesting on the guest stack, advance
// and reset, the refusal of a level outside the record, and the loop head,
// return points and epilogue entered directly.
#include "guest/inline/inline.h"
#include "guest/register.h"
#include "guest_kit.h"
#include "inline_kit.h"

#include "runtime/memory.h"

#include <cstring>
#include <vector>

namespace {

struct SetCopy {
    int32_t levels;
    uint32_t start, loop, ret, epi;
};
const SetCopy kSets[] = {
#define INL_STEP_SET(n, start, loop, ret, epi) {n, 0x##start, 0x##loop, 0x##ret, 0x##epi},
#define INL_STEP_CALL(n, advance, start, ret, set)
#include "guest/inline/step_state.def"
};
struct CallCopy {
    int32_t levels;
    bool advance;
    uint32_t start, ret;
};
const CallCopy kCalls[] = {
#define INL_STEP_SET(n, start, loop, ret, epi)
#define INL_STEP_CALL(n, advance, start, ret, set) {n, advance, 0x##start, 0x##ret},
#include "guest/inline/step_state.def"
};

constexpr uint32_t kRec = 0x08200100;  // the record, 16 marker bytes on each side
constexpr uint32_t kMargin = 16;
constexpr uint8_t kMarker = 0xA5;
constexpr uint32_t kCallerS0 = 0x5000, kCallerS1 = 0x5001;

class StepState : public ::testing::Test {
protected:
    void SetUp() override {
        inline_kit::setup();
        inline_kit::mark_saved();
        psp_cpu.gpr[PSP_RA] = 0; // what the kit's call passes
    }
    // state[i] = 0x100 + i, count[i] = 0x200 + i inside marker bytes.
    static std::vector<uint8_t> plant_record(int32_t n) {
        kit::fill(kRec - kMargin, 8 * (uint32_t)n + 2 * kMargin, kMarker);
        for (int32_t i = 0; i < n; ++i) {
            psp_write32(kRec + 4 * (uint32_t)i, 0x100 + (uint32_t)i);
            psp_write32(kRec + 4 * (uint32_t)(n + i), 0x200 + (uint32_t)i);
        }
        return image(n);
    }
    static std::vector<uint8_t> image(int32_t n) { return kit::bytes(kRec - kMargin, 8 * (uint32_t)n + 2 * kMargin); }
    static void put(std::vector<uint8_t>& img, uint32_t word, uint32_t v) {
        std::memcpy(&img[kMargin + 4 * word], &v, 4);
    }
    // The image after set(level, value): deeper levels at step 0, counter 0.
    static void expect_set(std::vector<uint8_t>& img, int32_t n, int32_t level, uint32_t value) {
        put(img, (uint32_t)level, value);
        put(img, (uint32_t)(n + level), 0);
        for (int32_t i = level + 1; i < n; ++i) {
            put(img, (uint32_t)i, 0);
            put(img, (uint32_t)(n + i), 0);
        }
    }
    static void plant_frame(uint32_t s0, uint32_t s1, uint32_t ra) {
        psp_cpu.gpr[PSP_SP] = kit::kStackTop - 16;
        kit::plant32(kit::kStackTop - 16, {s0, s1, ra, 0});
    }
};

TEST_F(StepState, SetResetsEveryDeeperLevelOfEveryCopy) {
    for (const SetCopy& c : kSets)
        for (int32_t level = 0; level < c.levels; ++level)
            for (const uint32_t value : {0xC0DE0000u + (uint32_t)level, 0x100u + (uint32_t)level}) {
                SCOPED_TRACE(::testing::Message() << std::hex << c.start << " level " << level << " value "
                                                  << value);
                std::vector<uint8_t> want = plant_record(c.levels);
                expect_set(want, c.levels, level, value);
                const uint32_t depth = (uint32_t)(c.levels - level); // frames, the first one included
                kit::fill(kit::kStackTop - 16 * (depth + 1), 16 * (depth + 1), kMarker);
                const uint64_t writes_before = psp_mem_stamp(kRec, 8 * (uint32_t)c.levels);
                psp_preempt_req.store(1);
                psp_cpu.gpr[PSP_RA] = 0;
                const kit::Preserved before = kit::preserved();
                psp_cpu.gpr[PSP_V0] = 0xBEEF;

                kit::call(c.start, {kRec, (uint32_t)level, value});

                EXPECT_EQ(image(c.levels), want);
                EXPECT_TRUE(kit::preserved() == before);
                EXPECT_EQ(kit::reg(PSP_A0), kRec);
                EXPECT_EQ(kit::reg(PSP_A1), 0u);
                EXPECT_EQ(kit::reg(PSP_V0), 0xBEEFu);
                // Two words per invocation: 2^(N-1-level) invocations in all.
                EXPECT_EQ(psp_mem_stamp(kRec, 8 * (uint32_t)c.levels) - writes_before, 2ull << (depth - 1));
                // One frame per nesting level, and nothing below the deepest; the
                // last call at each depth was the one for the last level.
                for (uint32_t f = 1; f <= depth; ++f) {
                    const uint32_t at = kit::kStackTop - 16 * f;
                    EXPECT_EQ(psp_read32(at + 0), f == 1 ? kCallerS0 : kRec) << "frame " << f;
                    EXPECT_EQ(psp_read32(at + 4), f == 1 ? kCallerS1 : (uint32_t)c.levels - 1) << "frame " << f;
                    EXPECT_EQ(psp_read32(at + 8), f == 1 ? 0u : c.ret) << "frame " << f;
                    EXPECT_EQ(psp_read32(at + 12), 0xA5A5A5A5u) << "frame " << f;
                }
                EXPECT_EQ(kit::bytes(kit::kStackTop - 16 * (depth + 1), 16), std::vector<uint8_t>(16, kMarker));
                // The level loop's back edge offers preemption whenever it runs twice.
                EXPECT_EQ(psp_preempt_req.load(), depth >= 3 ? 0u : 1u);
                psp_preempt_req.store(0);
            }
}

TEST_F(StepState, AdvanceStartsTheFollowingStepAndResetClearsTheRecord) {
    for (const CallCopy& c : kCalls)
        for (int32_t level = 0; level < (c.advance ? c.levels : 1); ++level)
            for (const uint32_t state : {3u, 0xFFFFFFFFu}) {
                SCOPED_TRACE(::testing::Message() << std::hex << c.start << " level " << level << " state "
                                                  << state);
                std::vector<uint8_t> want = plant_record(c.levels);
                psp_write32(kRec + 4 * (uint32_t)level, state);
                put(want, (uint32_t)level, state);
                if (c.advance) {
                    expect_set(want, c.levels, level, state + 1);
                } else {
                    expect_set(want, c.levels, 0, 0);
                }
                psp_cpu.gpr[PSP_RA] = 0;
                const kit::Preserved before = kit::preserved();
                psp_cpu.gpr[PSP_V0] = 0xBEEF;
                kit::call(c.start, {kRec, c.advance ? (uint32_t)level : 0x77u});
                EXPECT_EQ(image(c.levels), want);
                EXPECT_TRUE(kit::preserved() == before);
                EXPECT_EQ(kit::reg(PSP_A0), kRec);
                EXPECT_EQ(kit::reg(PSP_V0), 0xBEEFu);
            }
}

TEST_F(StepState, LevelOutsideTheRecordIsRefused) {
    uint32_t refused = 0;
    for (const SetCopy& c : kSets)
        for (const uint32_t level : {(uint32_t)c.levels, 0xFFFFFFFFu}) {
            SCOPED_TRACE(::testing::Message() << std::hex << c.start << " level " << level);
            const std::vector<uint8_t> want = plant_record(c.levels);
            kit::call(c.start, {kRec, level, 0x99});
            EXPECT_EQ(image(c.levels), want);
            EXPECT_EQ(kit::reg(PSP_SP), kit::kStackTop);
            EXPECT_EQ(inline_copy_refusals(INLINE_REFUSE_LEVEL), ++refused);
        }
    for (const CallCopy& c : kCalls) {
        if (!c.advance) continue;
        const std::vector<uint8_t> want = plant_record(c.levels);
        kit::call(c.start, {kRec, (uint32_t)c.levels});
        EXPECT_EQ(image(c.levels), want) << std::hex << c.start;
        EXPECT_EQ(kit::reg(PSP_SP), kit::kStackTop) << std::hex << c.start;
        EXPECT_EQ(inline_copy_refusals(INLINE_REFUSE_LEVEL), ++refused);
    }
}

// The loop head and the return point continue set in its frame from s0
// (the record; a0 as well at the loop head) and s1 (the level), the
// epilogue only pops the frame.
TEST_F(StepState, SetEntriesContinueInTheirFrame) {
    for (const SetCopy& c : kSets) {
        struct Entry {
            uint32_t address;
            int32_t first_reset; // the first level reset, levels when none
        };
        const Entry entries[] = {{c.loop, 0}, {c.ret, 1}, {c.epi, c.levels}};
        for (const Entry& e : entries) {
            SCOPED_TRACE(::testing::Message() << std::hex << e.address);
            std::vector<uint8_t> want = plant_record(c.levels);
            if (e.first_reset < c.levels) expect_set(want, c.levels, e.first_reset, 0);
            plant_frame(0x1111, 0x2222, 0x3333);
            psp_cpu.gpr[PSP_S0] = kRec;
            psp_cpu.gpr[PSP_S1] = 0;
            kit::call(e.address, {kRec}); // the loop head reads the record from a0 as well
            EXPECT_EQ(image(c.levels), want);
            EXPECT_EQ(kit::reg(PSP_S0), 0x1111u);
            EXPECT_EQ(kit::reg(PSP_S1), 0x2222u);
            EXPECT_EQ(kit::reg(PSP_RA), 0x3333u);
            EXPECT_EQ(kit::reg(PSP_SP), kit::kStackTop);
        }
    }
}

TEST_F(StepState, AdvanceAndResetReturnPointsPopTheirFrame) {
    for (const CallCopy& c : kCalls) {
        const std::vector<uint8_t> want = plant_record(c.levels);
        plant_frame(0x4444, 0, 0);
        kit::call(c.ret, {kRec, 0});
        EXPECT_EQ(image(c.levels), want) << std::hex << c.start;
        EXPECT_EQ(kit::reg(PSP_RA), 0x4444u) << std::hex << c.start;
        EXPECT_EQ(kit::reg(PSP_SP), kit::kStackTop) << std::hex << c.start;
    }
}

} // namespace
