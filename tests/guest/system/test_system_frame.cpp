// The system object's frame steps against recording fakes: the calls of
// begin-frame, frame set-up, end-draw and flush in order with their
// arguments over three frames, the alternation of the display lists and
// draw buffers, the frame-open flag, and frames without a list buffer.
#include "guest/register.h"
#include "guest/system/system.h"
#include "guest_kit.h"
#include "system_kit.h"

#include <vector>

namespace {

constexpr uint32_t kObj = SYSTEM_OBJECT;
constexpr uint32_t kBuf0 = 0x08A00000, kBuf1 = 0x08A40000;
constexpr uint32_t kDcacheRangeNid = 0x3EE30821;
constexpr uint32_t kBegin = 0x2490, kSetup = 0x24E0, kEndDraw = 0x2730, kFlush = 0x279C;

struct Rec {
    uint32_t addr;
    std::array<uint32_t, 8> args;
    std::array<float, 8> f;
    uint32_t sp;
    uint32_t ra;
    std::array<float, 9> vectors; // the look-at's three vectors at a0
};

std::vector<Rec> g_log;
uint32_t g_finish_result;

void log_call(uint32_t addr) {
    Rec r{};
    r.addr = addr;
    for (size_t i = 0; i < 8; ++i) r.args[i] = psp_cpu.gpr[kit::kArgRegs[i]];
    for (size_t i = 0; i < 8; ++i) r.f[i] = psp_cpu.fpr[12 + i];
    r.sp = psp_cpu.gpr[PSP_SP];
    r.ra = psp_cpu.gpr[PSP_RA];
    if (addr == 0xD9B7C)
        for (uint32_t i = 0; i < 9; ++i) r.vectors[i] = psp_read_f32(r.args[0] + 4 * i);
    g_log.push_back(r);
    // Every fake clobbers what a callee may clobber.
    psp_cpu.gpr[PSP_A0] = psp_cpu.gpr[PSP_A1] = psp_cpu.gpr[PSP_T0] = 0xDEAD0000;
    psp_cpu.gpr[PSP_V0] = addr == 0xD58C4 ? g_finish_result : 0;
}

const uint32_t kCallees[] = {
    0x7380, 0x2CC4, 0xE764, 0x3384, 0x46A8, 0xC764,                      // begin-frame
    0xD5148, 0xD4BD4, 0xD5E10, 0xD66F8, 0xD679C, 0xD5EB4, 0xD713C, 0xD669C, // set-up
    0xD66C0, 0xD66B0, 0xD66D0, 0xDC1A0, 0xD8BDC, 0xD9B7C, 0xD97DC, 0xD5F0C,
    0xD6854, 0xD6894, 0xD7208, 0xD6B94, 0xD6BC0, 0xD6C28, 0xD571C,
    0x73BC, 0xE9B0, 0x3448, 0xD86CC, 0x2E34, 0x4708, 0xC76C, 0x150EC,    // end-draw
    0xD58C4,                                                            // flush
};

struct Exp {
    uint32_t addr;
    std::vector<uint32_t> args;
};

// The calls of one whole frame: `handed` is the list handed over (0: none),
// `filled` the buffer started, `offset` the draw buffer.
std::vector<Exp> expected_frame(uint32_t handed, uint32_t filled, uint32_t offset) {
    std::vector<Exp> e = {
        {0x7380, {kObj + 2960}}, {0x2CC4, {kObj + 4140}}, {0xE764, {kObj + 4488}},
        {0x3384, {kObj + 4176}}, {0x46A8, {kObj + 2996}}, {0xC764, {kObj + 3760}},
    };
    if (handed) e.push_back({0xD5148, {0, handed, 0, 0, 0}});
    const std::vector<Exp> setup = {
        {0xD4BD4, {4, filled, 0x40000}}, {0xD5E10, {1, offset, 512}},
        {0xD66F8, {2048, 2048, 480, 272}}, {0xD679C, {0xE000, 0x1000}}, {0xD5EB4, {2}},
        {0xD713C, {0, 0, 480, 272}}, {0xD669C, {0xFF000000u}}, {0xD66C0, {0}}, {0xD66B0, {0}},
        {0xD66D0, {0x17}}, {0xDC1A0, {1}}, {0xD8BDC, {}}, {0xD9B7C, {}}, {0xDC1A0, {0}},
        {0xD8BDC, {}}, {0xD97DC, {}}, {0xDC1A0, {2}}, {0xD5F0C, {7}}, {0xD5F0C, {10}},
        {0xD6854, {0xFF404040u}}, {0xD6894, {1, 0xFFFFFFFFu}}, {0xD5EB4, {4}}, {0xD5F0C, {6}},
        {0xD5EB4, {9}}, {0xD5EB4, {8}}, {0xD7208, {0, 2, 3, 0, 0}}, {0xD6B94, {7, 1}},
        {0xD6BC0, {0, 1}}, {0xD6C28, {1, 1}}, {0xD571C, {8, 4}},
        {0x73BC, {kObj + 2960}}, {0xE9B0, {kObj + 4488}}, {0x3448, {kObj + 4176}},
        {0xD5F0C, {2}}, {0xD86CC, {}}, {0x2E34, {kObj + 4140}}, {0x4708, {kObj + 2996}},
        {0xC76C, {kObj + 3760}}, {0x150EC, {0x126C30}}, {0xD58C4, {}},
    };
    e.insert(e.end(), setup.begin(), setup.end());
    return e;
}

class SystemFrame : public ::testing::Test {
protected:
    kit::Fake* dcache_ = nullptr;

    void SetUp() override {
        kit::setup();
        kit::fakes().clear(); // the fakes of an earlier test in this process
        const GuestTable t = guest_system_table();
        ASSERT_EQ(psp_register_table(t.rows, t.count), 0);
        g_log.clear();
        for (uint32_t a : kCallees) kit::fake(a, 0, [a] { log_call(a); });
        dcache_ = &kit::fake_nid(kDcacheRangeNid);
        kit::fill(kObj, SYS_OBJECT_SIZE, 0xA5);
        kit::plant32(kObj, {kBuf0, kBuf1, 0x40000, 0xA5A5A5A5, 0xFFFFFFFFu});
        kit::plant32(kObj + SYS_FRAME_COUNTER, {0});
        kit::plant32(kObj + SYS_FRAME_FLAGS, {0});
    }

    uint32_t word(uint32_t off) { return psp_read32(kObj + off); }

    // One frame as the frame loop runs it; the end of frame's counter step
    // is done here. Checks the registers each step must give back.
    void frame(bool opens = true) {
        for (uint32_t f : {kBegin, kSetup, kEndDraw, kFlush}) {
            psp_cpu.gpr[PSP_S0] = 0x51510000 + f;
            psp_cpu.gpr[PSP_RA] = 0;
            const kit::Preserved before = kit::preserved();
            kit::call(f, {kObj});
            EXPECT_TRUE(kit::preserved() == before) << std::hex << f;
            if (f == kSetup) {
                EXPECT_EQ(word(SYS_FRAME_FLAGS) & 1, opens ? 1u : 0u) << "list open after set-up";
            }
        }
        EXPECT_EQ(word(SYS_FRAME_FLAGS) & 1, 0u) << "list closed after flush";
        kit::plant32(kObj + SYS_FRAME_COUNTER, {word(SYS_FRAME_COUNTER) + 1});
    }
};

void expect_calls(const std::vector<Exp>& want, size_t from) {
    ASSERT_EQ(g_log.size() - from, want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        const Rec& got = g_log[from + i];
        ASSERT_EQ(got.addr, want[i].addr) << "call " << i;
        for (size_t k = 0; k < want[i].args.size(); ++k)
            EXPECT_EQ(got.args[k], want[i].args[k]) << "call " << i << std::hex << " to " << got.addr
                                                    << " arg " << k;
    }
}

TEST_F(SystemFrame, ThreeFramesAlternateBuffersAndDrawOffsets) {
    struct Case {
        uint32_t handed, filled, offset, index;
    };
    const Case frames[3] = {
        {0, kBuf0, 0x44000, 0},
        {kBuf0, kBuf1, 0, 1},
        {kBuf1, kBuf0, 0x44000, 0},
    };
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k + 1);
        g_finish_result = 0x100 * (uint32_t)(k + 1);
        const size_t from = g_log.size();
        const size_t dcache_from = dcache_->calls.size();
        frame();
        expect_calls(expected_frame(frames[k].handed, frames[k].filled, frames[k].offset), from);
        EXPECT_EQ(word(SYS_LIST_INDEX), frames[k].index);
        EXPECT_EQ(word(SYS_LIST_CLOSED), g_finish_result);
        // The whole buffer is written back, however much the frame used.
        ASSERT_EQ(dcache_->calls.size(), dcache_from + 1);
        EXPECT_EQ(dcache_->calls.back().args[0], frames[k].filled);
        EXPECT_EQ(dcache_->calls.back().args[1], 0x40000u);
    }
}

// Every call returns to its own listed return point, in call order.
TEST_F(SystemFrame, CallsReturnToTheirListedEntries) {
    const std::vector<uint32_t> want = {
        0x24A8, 0x24B0, 0x24B8, 0x24C0, 0x24C8, 0x24D0, 0x2520, 0x2560, 0x2570, 0x2584, 0x2590,
        0x2598, 0x25AC, 0x25B4, 0x25BC, 0x25C4, 0x25CC, 0x25D4, 0x25DC, 0x2624, 0x262C, 0x2634,
        0x2670, 0x2678, 0x2680, 0x2688, 0x2694, 0x26A0, 0x26A8, 0x26B0, 0x26B8, 0x26C0, 0x26D8,
        0x26E4, 0x26F0, 0x26FC, 0x2708, 0x2748, 0x2750, 0x2758, 0x2760, 0x2768, 0x2770, 0x2778,
        0x2780, 0x278C, 0x27C8};
    frame();
    g_log.clear();
    frame(); // the second frame hands a list over
    std::vector<uint32_t> got;
    for (const Rec& r : g_log) got.push_back(r.ra);
    EXPECT_EQ(got, want);
    EXPECT_EQ(dcache_->calls.back().ra, 0x27E4u);
}

TEST_F(SystemFrame, CameraVectorsAndProjectionFloats) {
    frame();
    const Rec* look = nullptr;
    const Rec* ortho = nullptr;
    for (const Rec& r : g_log) {
        if (r.addr == 0xD9B7C) look = &r;
        if (r.addr == 0xD97DC) ortho = &r;
    }
    ASSERT_TRUE(look && ortho);
    // Three vectors in the caller's frame, below its entry sp.
    EXPECT_LT(look->args[0], kit::kStackTop);
    EXPECT_EQ(look->args[1], look->args[0] + 12);
    EXPECT_EQ(look->args[2], look->args[0] + 24);
    const std::array<float, 9> vectors = {0, 0, 5, 0, 0, 0, 0, 1, 0};
    EXPECT_EQ(look->vectors, vectors);
    const uint32_t bits[6] = {0xC0700000u, 0x40700000u, 0xC00851ECu,
                              0x400851ECu, 0xC1200000u, 0x447A0000u};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(psp_f2u(ortho->f[i]), bits[i]) << "f" << 12 + i;
}

// A list buffer that the allocation never delivered is neither started,
// handed over nor closed; the other buffer's frames run as usual.
TEST_F(SystemFrame, FramesWithoutBufferAreRefused) {
    kit::plant32(kObj + 4, {0});
    const uint32_t before = sysobj_refusals(SYSOBJ_REFUSE_NO_LIST_BUFFER);
    struct Case {
        bool started;
        uint32_t refusals; // added in this frame
    };
    const Case frames[3] = {{true, 0}, {false, 2}, {true, 1}};
    uint32_t refused = before;
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k + 1);
        const size_t from = g_log.size();
        const size_t dcache_from = dcache_->calls.size();
        frame(frames[k].started);
        size_t starts = 0, handovers = 0, finishes = 0;
        for (size_t i = from; i < g_log.size(); ++i) {
            starts += g_log[i].addr == 0xD4BD4;
            handovers += g_log[i].addr == 0xD5148;
            finishes += g_log[i].addr == 0xD58C4;
            if (g_log[i].addr == 0xD5148) {
                EXPECT_NE(g_log[i].args[1], 0u);
            }
        }
        EXPECT_EQ(starts, frames[k].started ? 1u : 0u);
        EXPECT_EQ(finishes, frames[k].started ? 1u : 0u);
        EXPECT_EQ(handovers, k == 0 || k == 2 ? 0u : 1u);
        EXPECT_EQ(dcache_->calls.size() - dcache_from, frames[k].started ? 1u : 0u);
        refused += frames[k].refusals;
        EXPECT_EQ(sysobj_refusals(SYSOBJ_REFUSE_NO_LIST_BUFFER), refused);
        EXPECT_EQ(word(SYS_LIST_INDEX), (uint32_t)(k % 2));
    }
}

TEST(SystemFrameEntries, ReturnPointsReportAndAbort) {
    system_kit::expect_unresumable({0x24A8u, 0x2520u, 0x2528u, 0x2544u, 0x2708u, 0x278Cu, 0x27E4u}, kObj);
}

} // namespace
