// Frame buffers and display: the fields and firmware calls of the display
// mode, the context copies of the display and draw buffers, the depth buffer
// derived or kept, the buffer words in the list, the swap with its hooks in
// order, display on/off, and buffer words with no list.
#include "guest/gfx/displaylist/list_kit.h"
#include "guest/gfx/displaylist/exports.h"

namespace {

using list_kit::words;

constexpr uint32_t kSetMode = 0x0E20F177, kSetFrameBuf = 0x289D82FE;
constexpr uint32_t kCtx = GFX_CONTEXTS + GFX_CONTEXT_SIZE * 4;
constexpr uint32_t kList = 0x08800000;
constexpr uint32_t kMarker = 0xA5A5A5A5;
constexpr uint32_t kEdram = 0x04000000;
constexpr uint32_t kPreHook = 0x00020000, kPostHook = 0x00020100, kDisplayHook = 0x00020200,
                   kDrawHook = 0x00020300;

constexpr uint32_t kDisplayMode = 0x000D51EC, kDrawWords = 0x000D5E10, kSwap = 0x000D52C8,
                   kDisplayOnOff = 0x000D5C74;

class FrameBuffers : public ::testing::Test {
protected:
    void SetUp() override {
        kit::setup();
        ASSERT_EQ(list_kit::register_displaylist(), 0);
        set_mode = &kit::fake_nid(kSetMode);
        set_frame_buf = &kit::fake_nid(kSetFrameBuf);
        // The defaults of the library's start-up.
        kit::plant32(GFX_EDRAM_BASE, {kEdram});
        kit::plant32(GFX_DRAW_FORMAT, {1, 480, 0, 0, 0, 0, 480, 272});
        list_kit::open_list(kCtx, kList, 8 * 4);
        kit::call_log().clear();
    }
    void install_hooks() {
        pre = &kit::fake(kPreHook);
        post = &kit::fake(kPostHook);
        display = &kit::fake(kDisplayHook);
        draw = &kit::fake(kDrawHook);
        kit::plant32(GFX_HOOK_PRE_SWAP, {kPreHook, kPostHook, kDisplayHook, kDrawHook});
    }
    uint32_t run(uint32_t fn, std::initializer_list<uint32_t> args) {
        psp_cpu.gpr[PSP_S0] = 0x50, psp_cpu.gpr[PSP_S5] = 0x55, psp_cpu.gpr[PSP_FP] = 0xF0;
        const kit::Preserved before = kit::preserved();
        const uint32_t v0 = kit::call(fn, args);
        EXPECT_TRUE(kit::preserved() == before);
        return v0;
    }
    kit::Fake *set_mode = nullptr, *set_frame_buf = nullptr;
    kit::Fake *pre = nullptr, *post = nullptr, *display = nullptr, *draw = nullptr;
};

std::vector<uint32_t> args4(const kit::FakeCall& c) { return {c.args[0], c.args[1], c.args[2], c.args[3]}; }

// The display mode stores its fields and tells the display firmware; the
// frame buffer only while the display-on flag is exactly 1.
TEST_F(FrameBuffers, DisplayModeStoresFieldsAndShowsBufferWhenOn) {
    for (uint32_t on : {0u, 1u, 2u}) {
        SCOPED_TRACE(on);
        SetUp();
        install_hooks();
        kit::plant32(GFX_DISPLAY_ON, {on});
        run(kDisplayMode, {3, 400, 200, 0x44000, 512});
        EXPECT_EQ(psp_read32(GFX_DISPLAY_WIDTH), 400u);
        EXPECT_EQ(psp_read32(GFX_DISPLAY_HEIGHT), 200u);
        EXPECT_EQ(psp_read32(GFX_DISPLAY_OFFSET), 0x44000u);
        EXPECT_EQ(psp_read32(GFX_DRAW_FORMAT), 3u);
        EXPECT_EQ(psp_read32(GFX_FB_WIDTH), 512u);
        ASSERT_EQ(display->calls.size(), 1u);
        EXPECT_EQ(args4(display->calls[0]), (std::vector<uint32_t>{3, 400, 200, 0x44000}));
        EXPECT_EQ(display->calls[0].args[4], 512u);
        ASSERT_EQ(set_mode->calls.size(), 1u);
        EXPECT_EQ(args4(set_mode->calls[0]).at(0), 0u);
        EXPECT_EQ(set_mode->calls[0].args[1], 400u);
        EXPECT_EQ(set_mode->calls[0].args[2], 200u);
        if (on == 1) {
            ASSERT_EQ(set_frame_buf->calls.size(), 1u);
            EXPECT_EQ(args4(set_frame_buf->calls[0]), (std::vector<uint32_t>{kEdram + 0x44000, 512, 3, 1}));
            EXPECT_EQ(kit::call_log(), (std::vector<uint32_t>{kDisplayHook, kSetMode, kSetFrameBuf}));
        } else {
            EXPECT_TRUE(set_frame_buf->calls.empty());
        }
        // The display mode alone leaves the context copies and the list.
        EXPECT_EQ(psp_read32(kCtx + GFX_CTX_DISPLAY_W), 0u);
        EXPECT_EQ(psp_read32(kList), kMarker);
    }
}

TEST_F(FrameBuffers, DisplayBufferRefreshesAllFiveContexts) {
    kit::plant32(GFX_CURRENT_CONTEXT, {0});
    run(gfx_displaylist::SET_DISPLAY_BUFFER, {480, 272, 0x44000, 512});
    EXPECT_EQ(psp_read32(GFX_DRAW_FORMAT), 1u);
    EXPECT_EQ(psp_read32(GFX_DISPLAY_OFFSET), 0x44000u);
    for (uint32_t k = 0; k < 5; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(words(gfx_context_addr(k) + GFX_CTX_FORMAT, 3), (std::vector<uint32_t>{1, 480, 272}));
    }
    EXPECT_EQ(psp_read32(gfx_context_addr(5) + GFX_CTX_FORMAT), 0u);
}

TEST_F(FrameBuffers, DrawBufferWritesWordsCopiesAndFields) {
    install_hooks();
    run(gfx_displaylist::SET_DRAW_BUFFER, {1, 0, 512});
    ASSERT_EQ(draw->calls.size(), 1u);
    EXPECT_EQ(draw->calls[0].args[0], 1u);
    EXPECT_EQ(draw->calls[0].args[1], 0u);
    EXPECT_EQ(draw->calls[0].args[2], 512u);
    EXPECT_EQ(words(kList, 4), (std::vector<uint32_t>{0xD2000001, 0x9D000200, 0x9C000000, kMarker}));
    EXPECT_EQ(psp_read32(kCtx + GFX_CTX_WRITE), kList + 12);
    for (uint32_t k = 0; k < 5; ++k) {
        EXPECT_EQ(words(gfx_context_addr(k) + GFX_CTX_FORMAT, 3), (std::vector<uint32_t>{1, 480, 272})) << k;
    }
    EXPECT_EQ(words(GFX_DRAW_FORMAT, 3), (std::vector<uint32_t>{1, 512, 0}));
    // The game's start-up call derives the depth buffer it then sets itself.
    EXPECT_EQ(psp_read32(GFX_DEPTH_OFFSET), 0x88000u);
    EXPECT_EQ(psp_read32(GFX_DEPTH_WIDTH), 512u);
}

// The depth buffer is derived only while unset: rows of (depth offset,
// display height, depth width) before and after a draw buffer at 0x1000
// with stride 256.
TEST_F(FrameBuffers, DrawBufferDerivesOnlyAnUnsetDepthBuffer) {
    struct Case {
        uint32_t offset, height, width, want_offset, want_width;
    };
    for (const Case& c : {Case{0, 272, 0, 0x1000 + 272 * 256 * 4, 256}, Case{0x9000, 272, 0, 0x9000, 256},
                          Case{0, 0, 0, 0, 256}, Case{0, 272, 64, 0x1000 + 272 * 256 * 4, 64}}) {
        SCOPED_TRACE(c.offset + c.height + c.width);
        SetUp();
        kit::plant32(GFX_DEPTH_OFFSET, {c.offset, c.width});
        kit::plant32(GFX_DISPLAY_HEIGHT, {c.height});
        run(gfx_displaylist::SET_DRAW_BUFFER, {2, 0x1000, 256});
        EXPECT_EQ(psp_read32(GFX_DEPTH_OFFSET), c.want_offset);
        EXPECT_EQ(psp_read32(GFX_DEPTH_WIDTH), c.want_width);
    }
}

// The list words alone: bits 24-27 of an offset go to bits 16-19 of the
// width word, bits 28-31 are dropped; width and format are not masked.
TEST_F(FrameBuffers, BufferWordsInTheList) {
    struct Case {
        uint32_t fn;
        std::vector<uint32_t> args, want;
    };
    const Case cases[] = {
        {kDrawWords, {1, 0x44000, 512}, {0xD2000001, 0x9D000200, 0x9C044000}},
        {kDrawWords, {3, 0xF7123456, 0x10200}, {0xD2000003, 0x9D070200 | 0x10200, 0x9C123456}},
        {gfx_displaylist::SET_DEPTH_BUFFER, {0x88000, 512}, {0x9F000200, 0x9E088000}},
        {gfx_displaylist::SET_DEPTH_BUFFER, {0x3A000010, 64}, {0x9F0A0040, 0x9E000010}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.want[0]);
        SetUp();
        run(c.fn, {c.args[0], c.args[1], c.args.size() > 2 ? c.args[2] : 0});
        std::vector<uint32_t> want = c.want;
        want.push_back(kMarker);
        EXPECT_EQ(words(kList, (uint32_t)want.size()), want);
        EXPECT_EQ(psp_read32(kCtx + GFX_CTX_WRITE), kList + 4 * (uint32_t)c.want.size());
        if (c.fn == kDrawWords) {
            EXPECT_EQ(words(GFX_DRAW_FORMAT, 3), (std::vector<uint32_t>{1, 480, 0})); // fields untouched
        } else {
            EXPECT_EQ(words(GFX_DEPTH_OFFSET, 2), (std::vector<uint32_t>{c.args[0], c.args[1]}));
        }
    }
}

TEST_F(FrameBuffers, SwapExchangesBuffersAndCallsHooksInOrder) {
    install_hooks();
    kit::plant32(GFX_DISPLAY_ON, {1});
    kit::plant32(GFX_DRAW_OFFSET, {0x44000, 0});
    kit::plant32(GFX_FB_WIDTH, {512});
    EXPECT_EQ(run(kSwap, {}), 0u);
    EXPECT_EQ(kit::call_log(), (std::vector<uint32_t>{kPreHook, kSetFrameBuf, kPostHook, kDrawHook}));
    EXPECT_EQ(args4(set_frame_buf->calls.at(0)), (std::vector<uint32_t>{kEdram + 0x44000, 512, 1, 0}));
    EXPECT_EQ(draw->calls.at(0).args[0], 1u);
    EXPECT_EQ(draw->calls.at(0).args[1], 0u);
    EXPECT_EQ(draw->calls.at(0).args[2], 512u);
    EXPECT_EQ(words(GFX_DRAW_OFFSET, 2), (std::vector<uint32_t>{0, 0x44000}));

    // The second swap brings both back and shows the other buffer.
    EXPECT_EQ(run(kSwap, {}), 0x44000u);
    EXPECT_EQ(args4(set_frame_buf->calls.at(1)), (std::vector<uint32_t>{kEdram, 512, 1, 0}));
    EXPECT_EQ(words(GFX_DRAW_OFFSET, 2), (std::vector<uint32_t>{0x44000, 0}));
    EXPECT_EQ(psp_read32(kList), kMarker);
}

TEST_F(FrameBuffers, SwapWithoutHooksAndDisplayOffOnlyExchanges) {
    kit::plant32(GFX_DRAW_OFFSET, {0x1000, 0x2000});
    EXPECT_EQ(run(kSwap, {}), 0x2000u);
    EXPECT_EQ(words(GFX_DRAW_OFFSET, 2), (std::vector<uint32_t>{0x2000, 0x1000}));
    EXPECT_TRUE(kit::call_log().empty());
}

// The result is the draw offset as the hooks leave it.
TEST_F(FrameBuffers, SwapResultIsReadAfterTheHooks) {
    kit::fake(kPostHook, 0, [] {
        psp_write32(GFX_DRAW_OFFSET, 0x7000);
    });
    kit::plant32(GFX_HOOK_POST_SWAP, {kPostHook});
    EXPECT_EQ(run(kSwap, {}), 0x7000u);
}

TEST_F(FrameBuffers, DisplayOnOffShowsBufferOrNothing) {
    kit::plant32(GFX_DISPLAY_OFFSET, {0x44000});
    kit::plant32(GFX_FB_WIDTH, {512});
    EXPECT_EQ(run(kDisplayOnOff, {1}), 0u);
    EXPECT_EQ(args4(set_frame_buf->calls.at(0)), (std::vector<uint32_t>{kEdram + 0x44000, 512, 1, 1}));
    EXPECT_EQ(run(kDisplayOnOff, {5}), 1u);
    EXPECT_EQ(psp_read32(GFX_DISPLAY_ON), 5u);
    EXPECT_EQ(run(kDisplayOnOff, {0}), 5u);
    EXPECT_EQ(args4(set_frame_buf->calls.at(2)), (std::vector<uint32_t>{0, 0, 1, 1}));
    EXPECT_EQ(run(kDisplayOnOff, {0}), 0u);
}

// No current list: the words are refused, the fields still follow.
TEST_F(FrameBuffers, BufferWordsWithNoListAreRefused) {
    kit::fill(0, 64, 0xEE);
    kit::plant32(GFX_CURRENT_CONTEXT, {0});
    run(gfx_displaylist::SET_DRAW_BUFFER, {1, 0x44000, 512});
    run(kDrawWords, {1, 0x44000, 512});
    run(gfx_displaylist::SET_DEPTH_BUFFER, {0x88000, 512});
    EXPECT_EQ(kit::bytes(0, 64), std::vector<uint8_t>(64, 0xEE));
    EXPECT_EQ(psp_read32(GFX_DRAW_OFFSET), 0x44000u);
    EXPECT_EQ(psp_read32(GFX_DEPTH_OFFSET), 0x88000u);
    EXPECT_EQ(gfx_refusals(GFX_REFUSE_NULL_LIST), 3u);
}

// Entries inside the swap continue from the registers and frame they are
// given: the exchange piece with its frame built.
TEST_F(FrameBuffers, SwapPiecesRunInTheFrameTheyAreGiven) {
    uint32_t* const r = psp_cpu.gpr;
    const uint32_t sp = r[PSP_SP];
    r[PSP_SP] = sp - 16;
    kit::plant32(sp - 16, {0x1111, 0x2222, 0});
    kit::plant32(GFX_DRAW_OFFSET, {0x1000, 0x2000});
    r[PSP_A1] = 0x00100000, r[PSP_S1] = GFX_HOOK_PRE_SWAP;
    kit::call(0x000D52EC);
    EXPECT_EQ(r[PSP_V0], 0x2000u);
    EXPECT_EQ(r[PSP_SP], sp);
    EXPECT_EQ(r[PSP_S0], 0x1111u);
    EXPECT_EQ(r[PSP_S1], 0x2222u);
    EXPECT_EQ(words(GFX_DRAW_OFFSET, 2), (std::vector<uint32_t>{0x2000, 0x1000}));
}

} // namespace
