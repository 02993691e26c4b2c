// The matrix stacks: how initialisation cuts the buffer, identity, push and
// drop at their limits, mode selection, the draw that sends each changed
// top once, the return points that resume from their described state, and
// the refused steps.
#include "matrix_kit.h"
#include "guest/gfx/displaylist/exports.h"

#include <vector>

namespace {

using namespace mtx_kit;

constexpr uint32_t kDrawResult = 0x1234;

struct Sent {
    uint32_t kind;
    uint32_t top;
    Mat matrix;
};

class MatrixStack : public ::testing::Test {
protected:
    void SetUp() override {
        setup();
        kit::fake(gfx_displaylist::SET_MATRIX, 0, [this] {
            const uint32_t* r = psp_cpu.gpr;
            sent.push_back({r[PSP_A0], r[PSP_A1], read_mat(r[PSP_A1])});
        });
        draw = &kit::fake(gfx_displaylist::DRAW, kDrawResult);
    }

    void init(uint32_t d0, uint32_t d1, uint32_t d2, uint32_t d3) {
        kit::fill(kStackBuffer, 64 * (d0 + d1 + d2 + d3) + 64, 0xA5);
        kit::call(0x000D89E0, {kStackBuffer, d0, d1, d2, d3});
    }
    void clear_flags() {
        for (uint32_t k = 0; k < MTX_MODES; ++k) psp_write32(mtx_changed_addr(k), 0);
    }
    uint32_t current() const { return psp_read32(MTX_CURRENT); }
    uint32_t record(uint32_t mode, uint32_t field) const { return psp_read32(mtx_record_addr(mode) + field); }

    std::vector<Sent> sent;
    kit::Fake* draw = nullptr;
};

struct InitCase {
    uint32_t depth[4];
    uint32_t pointer_mode;  // whose slot 0 the pointer names afterwards
};

TEST_F(MatrixStack, InitialisationCutsTheBufferInModeOrder) {
    static const InitCase cases[] = {
        {{4, 4, 32, 4}, 0},  // the game's set-up
        {{2, 0, 3, 0}, 0},
        {{1, 1, 1, 1}, 0},
        // Mode 0 without a stack: current anyway, flagged, pointer left on
        // the lowest mode that had one.
        {{0, 2, 0, 3}, 1},
    };
    for (const InitCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.depth[0] << "," << c.depth[1] << "," << c.depth[2] << ","
                                        << c.depth[3]);
        setup();
        // Records and flags left from an earlier set-up: a mode without a
        // stack gets all three words and its flag written, not just kept.
        for (uint32_t k = 0; k < 4; ++k) {
            kit::fill(mtx_record_addr(k), 12, 0xA5);
            psp_write32(mtx_changed_addr(k), 0x77777777);
        }
        const Restores regs;
        init(c.depth[0], c.depth[1], c.depth[2], c.depth[3]);
        regs.check();
        uint32_t base = kStackBuffer;
        uint32_t pointer = 0;
        for (uint32_t k = 0; k < 4; ++k) {
            SCOPED_TRACE(k);
            const uint32_t d = c.depth[k];
            if (d == 0) {
                EXPECT_EQ(record(k, MTX_REC_BASE), 0u);
                EXPECT_EQ(record(k, MTX_REC_END), 0u);
                EXPECT_EQ(record(k, MTX_REC_SAVED), 0u);
                EXPECT_EQ(psp_read32(mtx_changed_addr(k)), k == 0 ? 1u : 0u);
                continue;
            }
            if (k == c.pointer_mode) pointer = base;
            EXPECT_EQ(record(k, MTX_REC_BASE), base);
            EXPECT_EQ(record(k, MTX_REC_END), base + 64 * d);
            EXPECT_EQ(record(k, MTX_REC_SAVED), base);
            EXPECT_EQ(psp_read32(mtx_changed_addr(k)), 1u);
            expect_same(read_mat(base), kIdentity);
            // The other slots keep the marker.
            for (uint32_t a = base + 64; a < base + 64 * d; a += 4) ASSERT_EQ(psp_read32(a), kMarker) << a;
            base += 64 * d;
        }
        EXPECT_EQ(psp_read32(base), kMarker);  // nothing past the last slot
        EXPECT_EQ(current(), pointer);
        EXPECT_EQ(psp_read32(MTX_CURRENT_MODE), 0u);
    }
}

TEST_F(MatrixStack, IdentityZeroesTheTopAndFlagsOnlyTheCurrentMode) {
    init(4, 4, 32, 4);
    clear_flags();
    // Selecting mode 1 from mode 0 writes mode 0's saved top (record +8), the
    // current mode and the current pointer; the flags around stay.
    const kit::Untouched u(MTX_CURRENT_MODE, 0x48, {{0, 0x48}}, 0); // mode, pointer, records, flags
    kit::call(0x000DC1A0, {1});
    EXPECT_TRUE(u.only({{0, 8}, {0x10, 4}}));
    const uint32_t top = current();
    write_mat(top, {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9});
    kit::plant_f32(MTX_IDENTITY_ONE, {2.5f});  // the diagonal comes from the module's constant
    const Restores regs;
    kit::call(0x000D8BDC);
    regs.check();
    expect_same(read_mat(top), {2.5f, 0, 0, 0, 0, 2.5f, 0, 0, 0, 0, 2.5f, 0, 0, 0, 0, 2.5f});
    EXPECT_EQ(flags(), (std::array<uint32_t, 4>{0, 1, 0, 0}));
    EXPECT_EQ(psp_read32(top + 64), kMarker);
}

TEST_F(MatrixStack, FirstDrawSendsEveryModeInOrderThenDrawsAndTheNextSendsNothing) {
    init(4, 4, 32, 4);
    kit::call_log().clear();
    const Restores regs;
    EXPECT_EQ(kit::call(0x000DC370, {3, 0x11, 6, 0x08B00000, 0x08B10000}), kDrawResult);
    regs.check();
    ASSERT_EQ(sent.size(), 4u);
    static const uint32_t k_offsets[4] = {0, 256, 512, 2560};
    for (uint32_t k = 0; k < 4; ++k) {
        EXPECT_EQ(sent[k].kind, k);
        EXPECT_EQ(sent[k].top, kStackBuffer + k_offsets[k]);
        expect_same(sent[k].matrix, kIdentity);
    }
    ASSERT_EQ(draw->calls.size(), 1u);
    const kit::FakeCall& d = draw->calls[0];
    EXPECT_EQ((std::array<uint32_t, 5>{d.args[0], d.args[1], d.args[2], d.args[3], d.args[4]}),
              (std::array<uint32_t, 5>{3, 0x11, 6, 0x08B00000, 0x08B10000}));
    EXPECT_EQ(kit::call_log(),
              (std::vector<uint32_t>{gfx_displaylist::SET_MATRIX, gfx_displaylist::SET_MATRIX,
                                     gfx_displaylist::SET_MATRIX, gfx_displaylist::SET_MATRIX, gfx_displaylist::DRAW}));
    EXPECT_EQ(flags(), (std::array<uint32_t, 4>{0, 0, 0, 0}));

    sent.clear();
    kit::call(0x000DC370, {3, 0, 2, 0, 0x08B10000});
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(draw->calls.size(), 2u);
}

TEST_F(MatrixStack, PushCopiesTheTopUntilTheStackIsFull) {
    struct PushCase {
        uint32_t depth;
        uint32_t succeed;
    };
    static const PushCase cases[] = {{4, 3}, {1, 0}, {2, 1}};
    for (const PushCase& c : cases) {
        SCOPED_TRACE(c.depth);
        setup();
        init(1, 1, c.depth, 1);
        kit::call(0x000DC1A0, {2});
        const uint32_t base = current();
        const Mat top = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
        write_mat(base, top);
        clear_flags();
        for (uint32_t i = 0; i < c.succeed + 1; ++i) {
            const Restores regs;
            kit::call(0x000DC1F8);
            regs.check();
        }
        EXPECT_EQ(current(), base + 64 * c.succeed);
        for (uint32_t i = 1; i <= c.succeed; ++i) expect_same(read_mat(base + 64 * i), top);
        expect_same(read_mat(base + 64 * c.depth), kIdentity);  // mode 3's slot 0 stays
        EXPECT_EQ(flags(), (std::array<uint32_t, 4>{0, 0, 0, 0}));  // a push changes no matrix
    }
}

TEST_F(MatrixStack, DropMovesBackAndFlagsButNotBelowTheBottom) {
    init(4, 4, 32, 4);
    kit::call(0x000DC1A0, {2});
    const uint32_t base = current();
    clear_flags();
    kit::call(0x000DC274);  // at slot 0
    EXPECT_EQ(current(), base);
    EXPECT_EQ(flags(), (std::array<uint32_t, 4>{0, 0, 0, 0}));

    kit::call(0x000DC1F8);
    kit::call(0x000DC1F8);
    const Restores regs;
    kit::call(0x000DC274);
    regs.check();
    EXPECT_EQ(current(), base + 64);
    EXPECT_EQ(flags(), (std::array<uint32_t, 4>{0, 0, 1, 0}));
    // The unchanged matrix goes out again at the next draw.
    kit::call(0x000DC370, {3, 0, 2, 0, 0});
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent.back().kind, 2u);
    EXPECT_EQ(sent.back().top, base + 64);
}

TEST_F(MatrixStack, SelectingAModeWithoutAStackChangesNothing) {
    init(4, 0, 32, 4);
    kit::call(0x000DC1A0, {2});
    kit::call(0x000DC1F8);
    const uint32_t top = current();
    EXPECT_EQ(kit::call(0x000DC1A0, {1}), 0u);
    EXPECT_EQ(psp_read32(MTX_CURRENT_MODE), 2u);
    EXPECT_EQ(current(), top);
    EXPECT_EQ(record(2, MTX_REC_SAVED), top);  // the refresh of the current mode's saved top
    EXPECT_EQ(kit::call(0x000DC1A0, {2}), top);
    EXPECT_EQ(current(), top);
}

TEST_F(MatrixStack, EachModeKeepsItsTopAcrossSelectionAndIsSentFromIt) {
    init(4, 4, 32, 4);
    kit::call(0x000DC370, {3, 0, 2, 0, 0});
    sent.clear();

    kit::call(0x000DC1A0, {2});
    kit::call(0x000DC1F8);
    const uint32_t world = current();
    kit::call(0x000D8BDC);
    kit::plant_f32(world + 48, {7.0f});  // a changed world matrix
    EXPECT_EQ(kit::call(0x000DC1A0, {1}), kStackBuffer + 256);
    kit::call(0x000DC1F8);
    const uint32_t view = current();
    kit::call(0x000D8BDC);
    EXPECT_EQ(kit::call(0x000DC1A0, {2}), world);
    EXPECT_EQ(kit::call(0x000DC1A0, {1}), view);

    kit::call(0x000DC370, {3, 0, 2, 0, 0});
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].kind, 1u);
    EXPECT_EQ(sent[0].top, view);  // the current mode, read from the pointer
    EXPECT_EQ(sent[1].kind, 2u);
    EXPECT_EQ(sent[1].top, world);
    EXPECT_EQ(sent[1].matrix[12], 7.0f);
}

TEST_F(MatrixStack, AFlaggedModeWithoutAStackIsUnflaggedUnsent) {
    init(4, 4, 32, 0);
    kit::call(0x000DC370, {3, 0, 2, 0, 0});
    sent.clear();
    psp_write32(mtx_changed_addr(3), 1);
    kit::call(0x000DC370, {3, 0, 2, 0, 0});
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(flags(), (std::array<uint32_t, 4>{0, 0, 0, 0}));
}

// Return points entered as jumps, with the registers and the frame their
// descriptions give: each finishes the operation as the ordinary return does.
TEST_F(MatrixStack, InitialisationResumesAfterAnIdentityLoad) {
    init(4, 4, 32, 4);
    clear_flags();
    // Mode 2's identity has just returned: frame of 48 with the caller's
    // registers, s0 = d2, s1 = buffer, s2 = d1, s3 = d0.
    const uint32_t sp = kit::kStackTop - 48;
    for (uint32_t i = 0; i < 8; ++i) psp_write32(sp + 4 * i, 0x6E000000u + i);
    psp_write32(sp + 32, 0);
    psp_cpu.gpr[PSP_SP] = sp;
    psp_cpu.gpr[PSP_S0] = 32;
    psp_cpu.gpr[PSP_S1] = kStackBuffer;
    psp_cpu.gpr[PSP_S2] = 4;
    psp_cpu.gpr[PSP_S3] = 4;
    kit::call(0x000D8B74);
    EXPECT_EQ(flags(), (std::array<uint32_t, 4>{1, 1, 1, 0}));
    EXPECT_EQ(current(), kStackBuffer);
    EXPECT_EQ(psp_read32(MTX_CURRENT_MODE), 0u);
    EXPECT_EQ(psp_cpu.gpr[PSP_SP], kit::kStackTop);
    for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(psp_cpu.gpr[PSP_S0 + i], 0x6E000000u + i);
}

TEST_F(MatrixStack, DrawAndSenderResumeAfterTheirCalls) {
    init(4, 4, 32, 4);
    // The sender has just sent mode 1: its frame, s0 = flag 1, s1 = 1,
    // s2 = mode 1's saved top, s3 = the records.
    const uint32_t sp = kit::kStackTop - 32;
    for (uint32_t i = 0; i < 6; ++i) psp_write32(sp + 4 * i, 0x6E000000u + i);
    psp_write32(sp + 24, 0);
    psp_cpu.gpr[PSP_SP] = sp;
    psp_cpu.gpr[PSP_S0] = mtx_changed_addr(1);
    psp_cpu.gpr[PSP_S1] = 1;
    psp_cpu.gpr[PSP_S2] = mtx_record_addr(1) + MTX_REC_SAVED;
    psp_cpu.gpr[PSP_S3] = MTX_RECORDS;
    kit::call(0x000DC60C);
    ASSERT_EQ(sent.size(), 2u);  // modes 2 and 3 follow; mode 0 stays flagged
    EXPECT_EQ(sent[0].kind, 2u);
    EXPECT_EQ(sent[1].kind, 3u);
    EXPECT_EQ(flags(), (std::array<uint32_t, 4>{1, 0, 0, 0}));
    EXPECT_EQ(psp_cpu.gpr[PSP_SP], kit::kStackTop);
    for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(psp_cpu.gpr[PSP_S0 + i], 0x6E000000u + i);

    // The draw after its sender: s0 to s4 hold the drawing arguments.
    for (uint32_t i = 0; i < 5; ++i) psp_write32(sp + 4 * i, 0x7E000000u + i);
    psp_write32(sp + 20, 0);
    psp_cpu.gpr[PSP_SP] = sp;
    for (uint32_t i = 0; i < 5; ++i) psp_cpu.gpr[PSP_S0 + i] = 0x40 + i;
    EXPECT_EQ(kit::call(0x000DC3A4), kDrawResult);
    ASSERT_EQ(draw->calls.size(), 1u);
    for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(draw->calls[0].args[i], 0x40 + i);
    EXPECT_EQ(psp_cpu.gpr[PSP_SP], kit::kStackTop);
    for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(psp_cpu.gpr[PSP_S0 + i], 0x7E000000u + i);
}

TEST_F(MatrixStack, StepsOutsideTheRecordsAreRefused) {
    // Before initialisation the pointer is 0: identity would write over the
    // module's first words.
    kit::fill(0, 64, 0x5A);
    kit::call(0x000D8BDC);
    EXPECT_EQ(kit::bytes(0, 64), std::vector<uint8_t>(64, 0x5A));
    EXPECT_EQ(mtx_refusals(MTX_REFUSE_NO_MATRIX), 1u);

    // A mode past the four records.
    init(4, 4, 32, 4);
    kit::fill(mtx_changed_addr(4), 64, 0x5A);
    for (uint32_t mode : {4u, 0xFFFFFFFFu}) {
        EXPECT_EQ(kit::call(0x000DC1A0, {mode}), 0u);
        EXPECT_EQ(psp_read32(MTX_CURRENT_MODE), 0u);
        EXPECT_EQ(current(), kStackBuffer);
    }
    EXPECT_EQ(mtx_refusals(MTX_REFUSE_MODE), 2u);
    kit::call(0x000D8BDC);
    EXPECT_EQ(kit::bytes(mtx_changed_addr(4), 64), std::vector<uint8_t>(64, 0x5A));

    // A copy piece entered with a span that never meets its stop address.
    psp_cpu.gpr[PSP_A2] = kStackBuffer;
    psp_cpu.gpr[PSP_A3] = kStackBuffer + 64;
    psp_cpu.gpr[PSP_T0] = kStackBuffer + 20;
    kit::call(0x000DC240);
    EXPECT_EQ(mtx_refusals(MTX_REFUSE_COPY), 1u);
    EXPECT_EQ(psp_read32(kStackBuffer + 64), kMarker);
}

} // namespace
