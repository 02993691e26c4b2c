// Vulkan flush on the software device: write-back in every frame-buffer
// format, depth upload and write-back, the pixel counter, upload skipping
// by memory stamps, uploads kept across an empty flush, and what a lost
// device still does (nothing, safely).
#include "graphics/ge.h"
#include "graphics/render.h"
#include "graphics/vk_internal.h"
#include "guest_kit.h"
#include "temp_dir.h"

#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

namespace {

constexpr uint32_t FB = 0x04000000;  // colour buffer, stride 512
constexpr uint32_t FB2 = 0x04110000; // a second colour buffer
constexpr uint32_t ZB = 0x04088000;  // depth buffer, width 512
constexpr uint32_t TEX = 0x08100000;
constexpr uint32_t STRIDE = 512;

uint8_t clut[1024];

GeDrawState plain() { return psp_ge_default_draw_state(clut); }

GeDrawState with_depth(uint32_t func, uint32_t zwrite) {
    GeDrawState s = plain();
    s.ztest_enable = 1;
    s.ztest_func = func;
    s.zwrite = zwrite;
    s.zbuf_addr = ZB;
    s.zbuf_width = STRIDE;
    return s;
}

// A sprite covering [x0, x1) x [y0, y1).
void sprite(int x0, int y0, int x1, int y1, uint32_t color, const GeDrawState& s, float z = 0, float u1 = 0,
            float v1 = 0) {
    const GeVertex v[2] = {{x0, y0, (float)x0, (float)y0, z, color, 0, 0, 0},
                           {x1, y1, (float)x1, (float)y1, z, color, u1, v1, 0}};
    vk_draw(6, v, 2, &s);
}

uint32_t at32(uint32_t base, int x, int y) { return base + (uint32_t)(x + y * (int)STRIDE) * 4; }
uint32_t at16(uint32_t base, int x, int y) { return base + (uint32_t)(x + y * (int)STRIDE) * 2; }

// Fills [0, w) x [0, h) of a buffer through the block writer (noted).
void fill32(uint32_t base, int w, int h, uint32_t value) {
    std::vector<uint32_t> row((size_t)w, value);
    for (int y = 0; y < h; ++y) kit::plant(at32(base, 0, y), row.data(), row.size() * 4);
}
void fill16(uint32_t base, int w, int h, uint16_t value) {
    std::vector<uint16_t> row((size_t)w, value);
    for (int y = 0; y < h; ++y) kit::plant(at16(base, 0, y), row.data(), row.size() * 2);
}

// The 16-bit guest pixel of an RGBA8 colour, channel by channel.
uint32_t expect16(uint32_t c, uint32_t fmt) {
    const uint32_t r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF, a = c >> 24;
    switch (fmt) {
    case 0: return (r >> 3) | (g >> 2) << 5 | (b >> 3) << 11;
    case 1: return (r >> 3) | (g >> 3) << 5 | (b >> 3) << 10 | (a >= 0x80 ? 0x8000u : 0);
    default: return (r >> 4) | (g >> 4) << 4 | (b >> 4) << 8 | (a >> 4) << 12;
    }
}

class VkFlush : public ::testing::Test {
protected:
    TempDir dir;
    void SetUp() override {
        // No texture pack from the working directory.
        setenv("QUORVANTIL_TEX_PACK", (dir.path() / "none").c_str(), 1);
        kit::setup();
        psp_render_reset_pixels();
        if (vk_init(VK_RT_W, VK_RT_H) != 0) GTEST_SKIP() << "no Vulkan device";
        vk_set_target(FB, STRIDE, 3);
    }
};

// ---------------------------------------------------------------------------
// Write-back
// ---------------------------------------------------------------------------

TEST_F(VkFlush, SixteenBitTargetsWriteBackInTheirFormat) {
    struct Case {
        uint32_t fmt;
        uint16_t keep; // guest value before the flush
    };
    static const Case cases[] = {{0, 0xA5C3}, {1, 0xD6B5}, {1, 0x56B5}, {2, 0x5AC3}};
    // Alpha 0x80 and 0x7F straddle the 5551 alpha bit.
    const uint32_t c1 = 0x80F0A050, c2 = 0x7F0FA0F5;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "format " << c.fmt << " keep 0x" << std::hex << c.keep);
        fill16(FB, 64, 32, c.keep);
        vk_set_target(FB, STRIDE, c.fmt);
        sprite(10, 10, 20, 20, c1, plain());
        sprite(30, 10, 40, 20, c2, plain());
        vk_flush();
        EXPECT_EQ(psp_read16(at16(FB, 10, 10)), expect16(c1, c.fmt));
        EXPECT_EQ(psp_read16(at16(FB, 19, 19)), expect16(c1, c.fmt));
        EXPECT_EQ(psp_read16(at16(FB, 35, 15)), expect16(c2, c.fmt));
        // Inside the written-back rectangle but not drawn: the guest value
        // survives the round trip through RGBA8.
        EXPECT_EQ(psp_read16(at16(FB, 25, 15)), c.keep);
        EXPECT_EQ(psp_read16(at16(FB, 40, 20)), c.keep);
        EXPECT_EQ(psp_read16(at16(FB, 5, 5)), c.keep);
    }
    EXPECT_EQ(expect16(c1, 1) & 0x8000, 0x8000u);
    EXPECT_EQ(expect16(c2, 1) & 0x8000, 0u);
}

TEST_F(VkFlush, ThirtyTwoBitTargetAndPixelCount) {
    fill32(FB, 64, 64, 0x11223344);
    sprite(10, 10, 20, 20, 0xFF0000FF, plain());
    // A depth-only clear between two draws ends the pixel query, which is
    // begun only once per flush: the second sprite is not counted.
    GeDrawState zc = with_depth(1, 1);
    zc.clear_mode = 1;
    zc.clear_depth = 1;
    sprite(0, 0, 8, 8, 0xFFFFFFFF, zc, 100);
    sprite(30, 30, 40, 40, 0xFF00FF00, plain());
    vk_flush();

    EXPECT_EQ(psp_read32(at32(FB, 10, 10)), 0xFF0000FFu);
    EXPECT_EQ(psp_read32(at32(FB, 19, 19)), 0xFF0000FFu);
    EXPECT_EQ(psp_read32(at32(FB, 35, 35)), 0xFF00FF00u);
    EXPECT_EQ(psp_read32(at32(FB, 25, 25)), 0x11223344u);
    EXPECT_EQ(psp_read32(at32(FB, 4, 4)), 0x11223344u); // depth-only clear
    EXPECT_EQ(psp_read32(at32(FB, 45, 45)), 0x11223344u);
    if (g_pixel_query) {
        if (g_precise_query) EXPECT_EQ(psp_render_pixels(), 100u);
        else EXPECT_GT(psp_render_pixels(), 0u);
    }
    EXPECT_EQ(g_num_cmds, 0);
    EXPECT_EQ(g_vbo_count, 0u);
}

TEST_F(VkFlush, DepthOnlyClearKeepsColourAndCountsNoPixels) {
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) psp_write32(at32(FB, x, y), 0x01000000u * (uint32_t)x + (uint32_t)(y * 7));
    fill16(ZB, 32, 32, 0x1111);
    GeDrawState zc = with_depth(1, 1);
    zc.clear_mode = 1;
    zc.clear_depth = 1;
    sprite(0, 0, 24, 24, 0xFF00FF00, zc, 0x4000);
    vk_flush();

    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            ASSERT_EQ(psp_read32(at32(FB, x, y)), 0x01000000u * (uint32_t)x + (uint32_t)(y * 7)) << x << "," << y;
    EXPECT_NEAR((int)psp_read16(at16(ZB, 5, 5)), 0x4000, 1);
    EXPECT_NEAR((int)psp_read16(at16(ZB, 23, 23)), 0x4000, 1);
    EXPECT_EQ(psp_read16(at16(ZB, 28, 28)), 0x1111u);
    EXPECT_EQ(psp_render_pixels(), 0u);
}

// The guest depth buffer is uploaded for a batch that tests depth and
// written back only when the batch writes it.
TEST_F(VkFlush, DepthUploadAndWriteBack) {
    struct Case {
        const char* what;
        uint32_t ztest, zwrite;
    };
    static const Case cases[] = {{"test and write", 1, 1}, {"test only", 1, 0}, {"no depth", 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fill32(FB, 32, 32, 0x11111111);
        // Nearer than the left half of the sprite, farther than its right.
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) psp_write16(at16(ZB, x, y), x < 15 ? 0xFFFF : 0);
        GeDrawState s = with_depth(4, c.zwrite); // passes when nearer (less)
        s.ztest_enable = c.ztest;
        sprite(10, 10, 20, 20, 0xFF00FF00, s, 0x8000);
        vk_flush();

        EXPECT_EQ(psp_read32(at32(FB, 12, 15)), 0xFF00FF00u);
        EXPECT_EQ(psp_read32(at32(FB, 17, 15)), c.ztest ? 0x11111111u : 0xFF00FF00u);
        if (c.ztest && c.zwrite) EXPECT_NEAR((int)psp_read16(at16(ZB, 12, 15)), 0x8000, 1);
        else EXPECT_EQ(psp_read16(at16(ZB, 12, 15)), 0xFFFFu);
        EXPECT_EQ(psp_read16(at16(ZB, 17, 15)), 0u);
        EXPECT_EQ(psp_read16(at16(ZB, 20, 15)), 0u);
        EXPECT_EQ(psp_read16(at16(ZB, 5, 5)), 0xFFFFu);
    }
}

// ---------------------------------------------------------------------------
// Upload skipping
// ---------------------------------------------------------------------------

// Between two flushes of the same rectangle the guest pixel (20, 15) --
// inside the written-back rectangle, outside the sprite -- changes. When the
// second flush skips its upload, the stale staged value is written over it.
struct SkipCase {
    const char* name;
    const char* skip_env;  // QUORVANTIL_UPLOAD_SKIP, or null
    bool noted;            // the change goes through the accessors
    bool other_target;     // a flush of another frame buffer in between
    bool depth;            // the changed value is a depth value
    bool skipped;          // the second flush uploads nothing
};

void PrintTo(const SkipCase& c, std::ostream* os) { *os << c.name; }

class VkFlushSkip : public VkFlush, public ::testing::WithParamInterface<SkipCase> {};

TEST_P(VkFlushSkip, SecondFlushUploadsOnlyWhatChanged) {
    const SkipCase& c = GetParam();
    if (c.skip_env) setenv("QUORVANTIL_UPLOAD_SKIP", c.skip_env, 1);
    if (c.other_target && g_fb_nslots < 2) GTEST_SKIP() << "one frame-buffer staging slot";
    fill32(FB, 64, 32, 0x11111111);
    fill16(ZB, 64, 32, 0x1111);
    const GeDrawState s = c.depth ? with_depth(1, 1) : plain();
    sprite(10, 10, 20, 20, 0xFF0000FF, s, 0x2222);
    vk_flush();
    const uint32_t probe = c.depth ? at16(ZB, 20, 15) : at32(FB, 20, 15);
    const uint32_t before = c.depth ? 0x1111 : 0x11111111, after = c.depth ? 0x3333 : 0x33333333;
    ASSERT_EQ(c.depth ? psp_read16(probe) : psp_read32(probe), before);

    if (c.noted) {
        if (c.depth) psp_write16(probe, after);
        else psp_write32(probe, after);
    } else {
        // Straight into the host memory without telling anyone.
        void* p = psp_mem_ptr(probe, c.depth ? 2 : 4);
        ASSERT_NE(p, nullptr);
        if (c.depth) {
            const uint16_t v = (uint16_t)after;
            std::memcpy(p, &v, 2);
        } else {
            std::memcpy(p, &after, 4);
        }
    }
    if (c.other_target) {
        vk_set_target(FB2, STRIDE, 3);
        sprite(100, 100, 120, 120, 0xFFFFFFFF, plain());
        vk_flush();
        vk_set_target(FB, STRIDE, 3);
    }
    sprite(10, 10, 20, 20, 0xFF0000FF, s, 0x2222);
    vk_flush();

    EXPECT_EQ(c.depth ? psp_read16(probe) : psp_read32(probe), c.skipped ? before : after);
    EXPECT_EQ(psp_read32(at32(FB, 15, 15)), 0xFF0000FFu);
}

const SkipCase kSkipCases[] = {
    {"Untouched", nullptr, false, false, false, true},
    {"SkipSwitchedOff", "0", false, false, false, false},
    {"WrittenThroughAccessors", nullptr, true, false, false, false},
    {"OtherTargetInBetween", nullptr, false, true, false, true},
    {"DepthUntouched", nullptr, false, false, true, true},
    {"DepthWrittenThroughAccessors", nullptr, true, false, true, false},
};
INSTANTIATE_TEST_SUITE_P(Cases, VkFlushSkip, ::testing::ValuesIn(kSkipCases),
                         [](const testing::TestParamInfo<SkipCase>& i) { return std::string(i.param.name); });

TEST(VkStgVerify, FindsTheFirstDifference) {
    kit::setup();
    std::vector<uint32_t> fb((size_t)VK_RT_W * VK_RT_H, 0);
    std::vector<uint16_t> z((size_t)VK_RT_W * VK_RT_H, 0);
    for (int y = 2; y < 6; ++y)
        for (int x = 3; x < 9; ++x) {
            fb[(size_t)y * VK_RT_W + x] = 0xA0000000u + (uint32_t)(x * 16 + y);
            psp_write32(at32(FB, x, y), 0xA0000000u + (uint32_t)(x * 16 + y));
            z[(size_t)y * VK_RT_W + x] = (uint16_t)(x * 16 + y);
            psp_write16(at16(ZB, x, y), (uint32_t)(x * 16 + y));
        }
    EXPECT_EQ(stg_verify("fb", fb.data(), 4, FB, STRIDE, 3, 2, 9, 6), 0);
    EXPECT_EQ(stg_verify("z", z.data(), 2, ZB, STRIDE, 3, 2, 9, 6), 0);
    psp_write32(at32(FB, 8, 5), 0);
    psp_write16(at16(ZB, 3, 2), 0);
    EXPECT_EQ(stg_verify("fb", fb.data(), 4, FB, STRIDE, 3, 2, 9, 6), -1);
    EXPECT_EQ(stg_verify("fb", fb.data(), 4, FB, STRIDE, 3, 2, 8, 6), 0); // outside the rectangle
    EXPECT_EQ(stg_verify("z", z.data(), 2, ZB, STRIDE, 3, 2, 9, 6), -1);
}

// ---------------------------------------------------------------------------
// Uploads, frames and a lost device
// ---------------------------------------------------------------------------

TEST_F(VkFlush, EmptyFlushKeepsQueuedUploads) {
    // Submit the set-up's own uploads first.
    sprite(0, 0, 2, 2, 0xFFFFFFFF, plain());
    vk_flush();
    ASSERT_EQ(g_num_tex_uploads, 0);

    std::vector<uint32_t> texels(16, 0xFF3366CCu);
    kit::plant(TEX, texels.data(), texels.size() * 4);
    GeDrawState t = plain();
    t.tex_enable = 1;
    t.tex_addr = TEX;
    t.tex_bufw = 4;
    t.tex_w = 4;
    t.tex_h = 4;
    t.tex_format = 3;
    const int slot = resolve_texture(t);
    ASSERT_GE(slot, 2);
    ASSERT_EQ(g_num_tex_uploads, 1);
    const VkDeviceSize staged = g_tex_staging_off;
    const uint64_t batch = g_batch_id;

    vk_flush(); // nothing to draw
    EXPECT_GT(g_batch_id, batch);
    EXPECT_EQ(g_num_tex_uploads, 1);
    EXPECT_EQ(g_tex_staging_off, staged);

    fill32(FB, 32, 32, 0);
    sprite(10, 10, 14, 14, 0xFFFFFFFF, t, 0, 4, 4);
    EXPECT_EQ(g_num_tex_uploads, 1); // the kept upload serves the draw
    vk_flush();
    EXPECT_EQ(psp_read32(at32(FB, 11, 11)), 0xFF3366CCu);
    EXPECT_EQ(psp_read32(at32(FB, 13, 13)), 0xFF3366CCu);
    EXPECT_EQ(g_num_tex_uploads, 0);
    EXPECT_EQ(g_tex_staging_off, 0u);
}

TEST_F(VkFlush, FrameIsNotResidentOnTheCopyPath) {
    const uint32_t* pixels = nullptr;
    int w = -7, h = -7;
    EXPECT_EQ(vk_frame(&pixels, &w, &h), -1);
    EXPECT_EQ(pixels, nullptr);
    EXPECT_EQ(w, -7);
    EXPECT_EQ(h, -7);
}

// The resident frame without a window: the targets are put in their
// drawing layouts as the direct path's set-up does, then the back-end is
// told the frame stays on the GPU.
TEST_F(VkFlush, ResidentFrameIsReadBackNotWrittenBack) {
    VkCommandBufferBeginInfo begin{};
    begin.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    ASSERT_EQ(vkBeginCommandBuffer(g_cmd, &begin), VK_SUCCESS);
    VkImageMemoryBarrier b[2] = {};
    for (VkImageMemoryBarrier& m : b) {
        m.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
        m.srcQueueFamilyIndex = m.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        m.oldLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    }
    b[0].image = g_color_img;
    b[0].newLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    b[0].dstAccessMask = VK_ACCESS_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
    b[0].subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    b[1].image = g_depth_img;
    b[1].newLayout = VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
    b[1].dstAccessMask = VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_READ_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT;
    b[1].subresourceRange = {VK_IMAGE_ASPECT_DEPTH_BIT, 0, 1, 0, 1};
    vkCmdPipelineBarrier(g_cmd, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT,
                         VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, 0,
                         0, nullptr, 0, nullptr, 2, b);
    ASSERT_EQ(vkEndCommandBuffer(g_cmd), VK_SUCCESS);
    VkSubmitInfo si{};
    si.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
    si.commandBufferCount = 1;
    si.pCommandBuffers = &g_cmd;
    ASSERT_EQ(qsubmit(&si, g_fence), VK_SUCCESS);
    ASSERT_EQ(vk_wait_fence(g_fence), VK_SUCCESS);
    g_resident = 1;

    fill32(FB, 64, 64, 0x11111111);
    sprite(10, 10, 20, 20, 0xFF0000FF, plain());
    vk_flush();
    EXPECT_EQ(psp_read32(at32(FB, 15, 15)), 0x11111111u);
    vk_copy_frame();
    const uint32_t* p = nullptr;
    int w = 0, h = 0;
    ASSERT_EQ(vk_frame(&p, &w, &h), 0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(w, VK_RT_W);
    EXPECT_EQ(h, VK_RT_H);
    EXPECT_EQ(p[15 * VK_RT_W + 15], 0xFF0000FFu);

    // The frame stays on the GPU: a later batch draws over it.
    sprite(30, 30, 40, 40, 0xFF00FF00, plain());
    vk_flush();
    vk_copy_frame();
    ASSERT_EQ(vk_frame(&p, &w, &h), 0);
    EXPECT_EQ(p[15 * VK_RT_W + 15], 0xFF0000FFu);
    EXPECT_EQ(p[35 * VK_RT_W + 35], 0xFF00FF00u);
    EXPECT_EQ(psp_read32(at32(FB, 35, 35)), 0x11111111u);
    EXPECT_EQ(g_done_seq, g_seq);
}

TEST_F(VkFlush, LostDeviceSubmitsNothingAndWritesNothingBack) {
    fill32(FB, 64, 64, 0x11223344);
    fill16(ZB, 64, 64, 0x5555);
    const GeDrawState s = with_depth(1, 1);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        sprite(10, 10, 30, 30, 0xFF0000FF, s, 0x100);
        ASSERT_GT(g_num_cmds, 0);
        if (round == 0) vk_mark_lost("test", VK_ERROR_DEVICE_LOST);
        const uint64_t seq = g_seq, batch = g_batch_id;
        vk_flush();
        EXPECT_EQ(g_seq, seq);
        EXPECT_GT(g_batch_id, batch);
        EXPECT_EQ(g_num_cmds, 0);
        EXPECT_EQ(g_vbo_count, 0u);
        EXPECT_EQ(g_num_tex_uploads, 0);
        EXPECT_EQ(psp_read32(at32(FB, 20, 20)), 0x11223344u);
        EXPECT_EQ(psp_read16(at16(ZB, 20, 20)), 0x5555u);
    }
    // Nothing is waited for, even for submissions that never finish.
    fl_retire(g_seq + 10);
    const uint32_t* pixels = nullptr;
    int w = 0, h = 0;
    EXPECT_EQ(vk_frame(&pixels, &w, &h), -1);
    EXPECT_EQ(psp_render_pixels(), 0u);
}

TEST(VkPack16, ChannelsAreTruncatedToTheirWidth) {
    struct Case {
        uint32_t rgba, fmt;
        uint16_t out;
    };
    static const Case cases[] = {
        {0xFFFFFFFF, 0, 0xFFFF}, {0x00000007, 0, 0x0000}, {0x000000F8, 0, 0x001F},
        {0x0000FC00, 0, 0x07E0}, {0x00F80000, 0, 0xF800}, {0x80F8F8F8, 1, 0xFFFF},
        {0x7FF8F8F8, 1, 0x7FFF}, {0x07070707, 1, 0x0000}, {0xF0000000, 2, 0xF000},
        {0x0F0F0F0F, 2, 0x0000}, {0x102030F0, 2, 0x123F},
    };
    for (const Case& c : cases) EXPECT_EQ(vk_pack16(c.rgba, c.fmt), c.out) << std::hex << c.rgba << " " << c.fmt;
}

} // namespace
