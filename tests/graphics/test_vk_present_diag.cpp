// Diagnostics of the direct present: the shot list and mode, the PPM files
// of swapchain images, the screenshot hooks on the software device (lavapipe)
// with a window on a private X server, and the present wait, which that
// device does not offer.
#include "frontend/window.h"
#include "graphics/ge.h"
#include "graphics/render.h"
#include "graphics/vk_present.h"
#include "graphics/vk_present_internal.h"
#include "runtime/memory.h"

#include "block_grid.h"
#include "guest_kit.h"
#include "file_limit.h"
#include "host_files.h"
#include "temp_dir.h"
#include "xvfb_server.h"

#include <gtest/gtest.h>

#include <SDL.h>
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <thread>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

#define EXPECT_HAS(text, part) \
    EXPECT_NE(std::string(text).find(part), std::string::npos) << "missing: " << (part)
#define EXPECT_LACKS(text, part) \
    EXPECT_EQ(std::string(text).find(part), std::string::npos) << "unexpected: " << (part)

// A pixel that names its own place: R = x, G = y, B = the high bits of both.
uint32_t pattern(int x, int y) {
    const uint32_t hi = (uint32_t)((x >> 8) & 0xF) | (uint32_t)((y >> 8) & 0xF) << 4;
    return (uint32_t)(x & 0xFF) | (uint32_t)(y & 0xFF) << 8 | hi << 16 | 0xA5u << 24;
}

std::vector<uint32_t> pattern_image(int w, int h) {
    std::vector<uint32_t> px((size_t)w * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) px[(size_t)y * w + x] = pattern(x, y);
    return px;
}

// The three bytes a PPM holds for a 4-byte pixel.
uint32_t rgb_of(uint32_t px, int bgra) {
    const uint32_t b0 = px & 0xFF, b1 = px >> 8 & 0xFF, b2 = px >> 16 & 0xFF;
    return bgra ? (b2 | b1 << 8 | b0 << 16) : (b0 | b1 << 8 | b2 << 16);
}

struct Ppm {
    unsigned w = 0, h = 0;
    std::vector<uint32_t> rgb; // R in the low byte
    uint32_t at(unsigned x, unsigned y) const { return rgb[(size_t)y * w + x]; }
};

// A P6 file exactly as written: the fixed header, then w x h x 3 bytes.
std::optional<Ppm> read_ppm(const std::filesystem::path& path) {
    const std::optional<std::string> data = read_file(path);
    if (!data) return std::nullopt;
    Ppm p;
    int used = 0;
    if (std::sscanf(data->c_str(), "P6\n%u %u\n255\n%n", &p.w, &p.h, &used) != 2 || used == 0)
        return std::nullopt;
    const std::string header = "P6\n" + std::to_string(p.w) + " " + std::to_string(p.h) + "\n255\n";
    if (data->compare(0, header.size(), header) != 0) return std::nullopt;
    if (data->size() != header.size() + (size_t)p.w * p.h * 3) return std::nullopt;
    const uint8_t* b = reinterpret_cast<const uint8_t*>(data->data()) + header.size();
    p.rgb.resize((size_t)p.w * p.h);
    for (size_t i = 0; i < p.rgb.size(); ++i)
        p.rgb[i] = b[i * 3] | (uint32_t)b[i * 3 + 1] << 8 | (uint32_t)b[i * 3 + 2] << 16;
    return p;
}

void set_shot_file(const std::filesystem::path& path) {
    std::snprintf(g_dp_shot_file, sizeof g_dp_shot_file, "%s", path.c_str());
}

} // namespace

// ---------------------------------------------------------------------------
// Shot list and mode
// ---------------------------------------------------------------------------

struct ListCase {
    const char* label;
    std::string text;
    std::string path;
    std::vector<uint64_t> vb;
};
void PrintTo(const ListCase& c, std::ostream* os) { *os << c.label; }

class ShotList : public ::testing::TestWithParam<ListCase> {};

TEST_P(ShotList, Parses) {
    const ListCase& c = GetParam();
    DpShotList l;
    std::memset(&l, 0x5A, sizeof l);
    dp_shot_parse(c.text.c_str(), &l);
    EXPECT_EQ(std::string(l.path), c.path);
    ASSERT_EQ(l.n, (int)c.vb.size());
    for (int i = 0; i < l.n; ++i) EXPECT_EQ(l.vb[i], c.vb[(size_t)i]) << "entry " << i;
}

std::vector<ListCase> list_cases() {
    std::string seventeen = "s:";
    std::vector<uint64_t> sixteen;
    for (int i = 1; i <= 17; ++i) {
        seventeen += std::to_string(i * 10) + (i < 17 ? "," : "");
        if (i <= 16) sixteen.push_back((uint64_t)i * 10);
    }
    return {
        {"SinglePpm", "shot.ppm:600", "shot.ppm", {600}},
        {"LastColonSeparates", "C:\\shots\\run:600,0x4B0", "C:\\shots\\run", {600, 1200}},
        {"NoColon", "shot.ppm", "", {}},
        {"NothingAfterColon", "shot.ppm:", "shot.ppm", {}},
        {"OctalAndHex", "s:010,0x10,7", "s", {8, 16, 7}},
        {"OctalStopsAtEight", "s:08,5", "s", {0}},
        {"BadNumberCountsAsZeroAndEnds", "s:600,x,700", "s", {600, 0}},
        {"OtherSeparatorEnds", "s:5;6", "s", {5}},
        {"EmptyEntryIsZero", "s:1,,3", "s", {1, 0, 3}},
        {"AtMostSixteen", seventeen, "s", sixteen},
        {"LongPrefixCut", std::string(1500, 'p') + ":5", std::string(1023, 'p'), {5}},
    };
}

INSTANTIATE_TEST_SUITE_P(Cases, ShotList, ::testing::ValuesIn(list_cases()),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(ShotListNull, GivesNothing) {
    DpShotList l;
    dp_shot_parse(nullptr, &l);
    EXPECT_EQ(l.n, 0);
    EXPECT_STREQ(l.path, "");
}

TEST(ShotMode, Values) {
    static const struct {
        const char* value;
        int mode;
    } cases[] = {{nullptr, 0}, {"", 0}, {"0", 0}, {"0x", 0}, {"1", 1},
                 {"yes", 1},   {"both", 2}, {"Both", 1}, {"bothx", 1}};
    for (const auto& c : cases)
        EXPECT_EQ(dp_shot_mode(c.value), c.mode) << (c.value ? c.value : "(unset)");
}

// When a present is due, before anything is recorded: nothing unless the
// swapchain can be copied out, nothing in the extra-frames mode, and in the
// normal mode every present from the entry's vertical blank on until a
// capture is made.
struct DueCase {
    const char* label;
    const char* mode; // QUORVANTIL_HFPS_SHOT_EXTRA, null = unset
    const char* list;
    int shot_ok;
    std::vector<uint64_t> vb;
    std::vector<int> due;
};
void PrintTo(const DueCase& c, std::ostream* os) { *os << c.label; }

class ShotDue : public ::testing::TestWithParam<DueCase> {};

TEST_P(ShotDue, FollowsTheList) {
    const DueCase& c = GetParam();
    setenv("QUORVANTIL_VK_PRESENT_SHOT", c.list, 1);
    if (c.mode) setenv("QUORVANTIL_HFPS_SHOT_EXTRA", c.mode, 1);
    else unsetenv("QUORVANTIL_HFPS_SHOT_EXTRA");
    g_dp_shot_ok = (uint8_t)c.shot_ok;
    for (size_t i = 0; i < c.vb.size(); ++i)
        EXPECT_EQ(dp_shot_due(c.vb[i]), c.due[i]) << "vblank " << c.vb[i];
    // The list was read once: a change now is not seen.
    setenv("QUORVANTIL_VK_PRESENT_SHOT", "x:0", 1);
    setenv("QUORVANTIL_HFPS_SHOT_EXTRA", "0", 1);
    EXPECT_EQ(dp_shot_due(0), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ShotDue,
    ::testing::Values(DueCase{"Normal", nullptr, "s.ppm:600", 1, {0, 599, 600, 601}, {0, 0, 1, 1}},
                      DueCase{"NormalZero", "0", "s:600,700", 1, {650, 800}, {1, 1}},
                      DueCase{"NotCopyable", nullptr, "s.ppm:600", 0, {600, 900}, {0, 0}},
                      DueCase{"ExtraFramesOnly", "1", "s.ppm:600", 1, {600, 900}, {0, 0}},
                      DueCase{"NoColon", nullptr, "s.ppm", 1, {0, 900}, {0, 0}},
                      DueCase{"NothingAfterColon", nullptr, "s.ppm:", 1, {0, 900}, {0, 0}}),
    [](const auto& info) { return std::string(info.param.label); });

// ---------------------------------------------------------------------------
// PPM files
// ---------------------------------------------------------------------------

struct CutCase {
    const char* label;
    uint32_t ext_w, ext_h;
    int ox, oy, pic_w, pic_h;
    int step; // 0: the whole image is written
};
void PrintTo(const CutCase& c, std::ostream* os) { *os << c.label; }

class ShotCut : public ::testing::TestWithParam<CutCase> {};

TEST_P(ShotCut, WritesThePictureAtFrameSizeOrTheWholeImage) {
    const CutCase& c = GetParam();
    TempDir dir;
    const std::vector<uint32_t> img = pattern_image((int)c.ext_w, (int)c.ext_h);
    for (int bgra = 0; bgra < 2; ++bgra) {
        SCOPED_TRACE(bgra ? "bgra" : "rgba");
        const auto path = dir / (bgra ? "b.ppm" : "r.ppm");
        set_shot_file(path);
        ASSERT_EQ(dp_write_shot_cut(img.data(), c.ext_w, c.ext_h, c.ox, c.oy, c.pic_w, c.pic_h, bgra), 0);
        const std::optional<Ppm> p = read_ppm(path);
        ASSERT_TRUE(p) << "not a P6 file of the size in its header";
        const unsigned w = c.step ? 480 : c.ext_w, h = c.step ? 272 : c.ext_h;
        ASSERT_EQ(p->w, w);
        ASSERT_EQ(p->h, h);
        int wrong = 0;
        for (unsigned y = 0; y < h; ++y)
            for (unsigned x = 0; x < w; ++x) {
                const int sx = c.step ? c.ox + c.step * (int)x : (int)x;
                const int sy = c.step ? c.oy + c.step * (int)y : (int)y;
                wrong += p->at(x, y) != rgb_of(pattern(sx, sy), bgra);
            }
        EXPECT_EQ(wrong, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ShotCut,
    ::testing::Values(CutCase{"Triple1440x1088", 1440, 1088, 0, 136, 1440, 816, 3},
                      CutCase{"Fit1920x1080", 1920, 1080, 7, 0, 1905, 1080, 0},
                      CutCase{"Exact480x272", 480, 272, 0, 0, 480, 272, 1},
                      CutCase{"Double960x600", 960, 600, 0, 28, 960, 544, 2},
                      CutCase{"Fit800x600", 800, 600, 0, 73, 800, 453, 0},
                      // A rectangle reaching out of the image is not sampled.
                      CutCase{"OutsideTheImage", 960, 544, 8, 0, 960, 544, 0}),
    [](const auto& info) { return std::string(info.param.label); });

// A screenshot that cannot be written whole is a failure, and no partial
// file stays behind.
TEST(ShotFile, FailuresAreReported) {
    TempDir dir;
    const std::vector<uint32_t> img = pattern_image(480, 272);
    set_shot_file(dir / "missing" / "shot.ppm");
    EXPECT_EQ(dp_write_shot(img.data(), 480, 272, 0), -1);
    const std::vector<uint32_t> big = pattern_image(960, 544);
    EXPECT_EQ(dp_write_shot_cut(big.data(), 960, 544, 0, 0, 960, 544, 0), -1);
    EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
    // A full disk takes the open but not the data: the buffered write fails
    // at the latest when the file is completed, and the old picture stays.
    set_shot_file(dir / "ok.ppm");
    {
        std::ofstream(dir / "ok.ppm") << "old";
    }
    EXPECT_EQ(with_file_size_limit(4096, [&] { return dp_write_shot(img.data(), 480, 272, 0); }), -1);
    EXPECT_EQ(read_file(dir / "ok.ppm"), "old");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
    EXPECT_EQ(dp_write_shot(img.data(), 480, 272, 1), 0);
    const std::optional<Ppm> p = read_ppm(dir / "ok.ppm");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->at(479, 271), rgb_of(pattern(479, 271), 1));
}

// ---------------------------------------------------------------------------
// On the software device with a Vulkan window
// ---------------------------------------------------------------------------

namespace {

// A Vulkan window on a private X server and the back-end started on it
// with the direct present.
class DirectDevice : public ::testing::Test {
protected:
    XvfbServer& x_ = XvfbServer::shared();
    SDL_Window* win_ = nullptr;
    std::string init_log_;

    void SetUp() override {
        ASSERT_TRUE(x_.ok()) << "Xvfb did not start";
        setenv("SDL_VIDEODRIVER", "x11", 1);
        setenv("QUORVANTIL_LOG", "1", 1);
        setenv("QUORVANTIL_VK_PRESENT", "direct", 1);
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        win_ = SDL_CreateWindow("diag", 0, 0, 960, 544, SDL_WINDOW_VULKAN | SDL_WINDOW_SHOWN);
        ASSERT_NE(win_, nullptr) << SDL_GetError();
        psp_window_vk_attach(win_, 1);
    }
    void TearDown() override {
        psp_window_vk_attach(nullptr, 0);
        if (win_) SDL_DestroyWindow(win_);
    }
    // Set-up with the switches the test has set.
    void init() {
        testing::internal::CaptureStderr();
        const int r = vk_init(480, 272);
        init_log_ = testing::internal::GetCapturedStderr();
        ASSERT_EQ(r, 0) << init_log_;
        ASSERT_EQ(g_resident, 1) << "the direct present must come up on the window\n" << init_log_;
    }
};

struct Image {
    VkImage img = VK_NULL_HANDLE;
    VkDeviceMemory mem = VK_NULL_HANDLE;
    VkImageView view = VK_NULL_HANDLE;
};

// One submission on frame slot 0, waited for.
template <class Record>
void run_on_slot0(Record record, bool shot_hooks = false) {
    ASSERT_EQ(vkWaitForFences(g_dev, 1, &g_dp_fence[0], VK_TRUE, UINT64_MAX), VK_SUCCESS);
    vkResetFences(g_dev, 1, &g_dp_fence[0]);
    VkCommandBuffer cmd = g_dp_cmd[0];
    vkResetCommandBuffer(cmd, 0);
    VkCommandBufferBeginInfo bi{};
    bi.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
    bi.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    ASSERT_EQ(vkBeginCommandBuffer(cmd, &bi), VK_SUCCESS);
    record(cmd);
    ASSERT_EQ(vkEndCommandBuffer(cmd), VK_SUCCESS);
    if (shot_hooks) dp_shot_pre_submit();
    VkSubmitInfo si{};
    si.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
    si.commandBufferCount = 1;
    si.pCommandBuffers = &cmd;
    ASSERT_EQ(qsubmit(&si, g_dp_fence[0]), VK_SUCCESS);
}

// The picture of pixels into an image, left in the given layout.
void upload(VkImage img, const std::vector<uint32_t>& px, uint32_t w, uint32_t h,
            VkImageLayout layout) {
    VkBuffer buf;
    VkDeviceMemory mem;
    void* map = nullptr;
    ASSERT_EQ(create_buffer("test-up", px.size() * 4, VK_BUFFER_USAGE_TRANSFER_SRC_BIT, 0, &buf, &mem,
                            &map, nullptr, nullptr),
              0);
    std::memcpy(map, px.data(), px.size() * 4);
    run_on_slot0([&](VkCommandBuffer cmd) {
        vk_image_barrier(cmd, img, VK_IMAGE_ASPECT_COLOR_BIT, 1, VK_IMAGE_LAYOUT_UNDEFINED,
                         VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 0, VK_ACCESS_TRANSFER_WRITE_BIT,
                         VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT);
        VkBufferImageCopy c{};
        c.imageSubresource.aspectMask = VK_IMAGE_ASPECT_COLOR_BIT;
        c.imageSubresource.layerCount = 1;
        c.imageExtent = {w, h, 1};
        vkCmdCopyBufferToImage(cmd, buf, img, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &c);
        vk_image_barrier(cmd, img, VK_IMAGE_ASPECT_COLOR_BIT, 1, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                         layout, VK_ACCESS_TRANSFER_WRITE_BIT, VK_ACCESS_MEMORY_READ_BIT,
                         VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT);
    });
    ASSERT_EQ(vkWaitForFences(g_dev, 1, &g_dp_fence[0], VK_TRUE, UINT64_MAX), VK_SUCCESS);
    vkUnmapMemory(g_dev, mem);
    vkFreeMemory(g_dev, mem, nullptr);
    vkDestroyBuffer(g_dev, buf, nullptr);
}

// A stand-in for an acquired swapchain image: the hooks only see an image
// in PRESENT_SRC_KHR layout and the swapchain's extent and format.
Image fake_swapchain_image(uint32_t w, uint32_t h, uint32_t format) {
    Image im;
    EXPECT_EQ(create_image_mips((int)w, (int)h, 1, VK_FORMAT_R8G8B8A8_UNORM,
                                VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT,
                                VK_IMAGE_ASPECT_COLOR_BIT, &im.img, &im.mem, &im.view),
              0);
    g_dp_ext_w = w;
    g_dp_ext_h = h;
    g_dp_fmt = format;
    g_dp_shot_ok = 1;
    return im;
}

// One present as the hooks see it: due check, the copy recorded after the
// picture, the submission, the after-step.
int hooked_present(VkImage img, uint64_t vb, const DpRect& pic) {
    const int due = dp_shot_due(vb);
    run_on_slot0(
        [&](VkCommandBuffer cmd) {
            if (due) dp_shot_record(cmd, img);
        },
        true);
    dp_shot_after(0, pic);
    return due;
}

} // namespace

// The present wait needs device extensions this device does not have:
// asked for, it stays off, the swapchain says so, and its thread never
// starts.
TEST_F(DirectDevice, PresentWaitNotOfferedStartsNoThread) {
    setenv("QUORVANTIL_PRESENT_WAIT", "1", 1);
    kit::setup();
    init();
    EXPECT_EQ(g_pw_ok, 0);
    psp_render_vulkan.present();
    testing::internal::CaptureStderr();
    const int r = psp_render_direct_present(1 | 2);
    dp_pw_start();
    const std::string out = testing::internal::GetCapturedStderr();
    ASSERT_EQ(r, 0) << out;
    EXPECT_HAS(out, "present_wait/present_id not offered\n");
    EXPECT_EQ(g_pw_started, 0);
    EXPECT_EQ(g_pw_sent.load(), 0u) << "presents carry no identifier";
    EXPECT_LACKS(out, "present_wait on");
}

// Normal mode: the acquired image is copied out and written at 480x272
// (the picture is twice the frame), in the byte order of the swapchain
// format; a file that cannot be written is reported, not claimed captured,
// and the entry is used up all the same.
TEST_F(DirectDevice, ShotOfTheAcquiredImage) {
    TempDir dir;
    std::filesystem::create_directory(dir / "sub");
    setenv("QUORVANTIL_VK_PRESENT_SHOT", ((dir / "sub" / "img").string() + ":5,9,20").c_str(), 1);
    unsetenv("QUORVANTIL_HFPS_SHOT_EXTRA");
    init();
    const Image im = fake_swapchain_image(960, 544, VK_FORMAT_B8G8R8A8_UNORM);
    upload(im.img, pattern_image(960, 544), 960, 544, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR);
    const DpRect pic{0, 0, 960, 544};

    testing::internal::CaptureStderr();
    EXPECT_EQ(hooked_present(im.img, 4, pic), 0);
    EXPECT_EQ(hooked_present(im.img, 7, pic), 1);
    EXPECT_EQ(hooked_present(im.img, 8, pic), 0) << "the entry was taken";
    std::string out = testing::internal::GetCapturedStderr();
    const auto file = dir / "sub" / "img_7.ppm";
    EXPECT_HAS(out, "vulkan: direct present: captured the swapchain image of vblank 7 to " +
                        file.string() + "\n");
    const std::optional<Ppm> p = read_ppm(file);
    ASSERT_TRUE(p);
    ASSERT_EQ(p->w, 480u);
    ASSERT_EQ(p->h, 272u);
    int wrong = 0;
    for (unsigned y = 0; y < 272; ++y)
        for (unsigned x = 0; x < 480; ++x) wrong += p->at(x, y) != rgb_of(pattern(2 * x, 2 * y), 1);
    EXPECT_EQ(wrong, 0);

    // The folder goes away before the next entry.
    std::filesystem::remove_all(dir / "sub");
    testing::internal::CaptureStderr();
    EXPECT_EQ(hooked_present(im.img, 9, pic), 1);
    EXPECT_EQ(hooked_present(im.img, 10, pic), 0) << "a failed file still takes its entry";
    out = testing::internal::GetCapturedStderr();
    EXPECT_LACKS(out, "captured the swapchain image of vblank 9");
    EXPECT_HAS(out, "vulkan: direct present: could not write the swapchain image of vblank 9 to " +
                        (dir / "sub" / "img_9.ppm").string());
    EXPECT_FALSE(std::filesystem::exists(dir / "sub"));

    // Without copyable swapchain images nothing is due.
    g_dp_shot_ok = 0;
    EXPECT_EQ(dp_shot_due(25), 0);
}

// "both": three consecutive presents from the entry on, each as the
// presented image and the raw frame; six files and three lines, once.
TEST_F(DirectDevice, BothModeWritesThreePairsOnce) {
    TempDir dir;
    setenv("QUORVANTIL_VK_PRESENT_SHOT", ((dir / "run").string() + ":10,40").c_str(), 1);
    setenv("QUORVANTIL_HFPS_SHOT_EXTRA", "both", 1);
    init();
    std::vector<uint32_t> frame = pattern_image(480, 272);
    for (uint32_t& px : frame) px ^= 0x00FFFFFFu; // unlike the presented image
    upload(g_front_img, frame, 480, 272, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
    g_front_vb = 33;
    const Image im = fake_swapchain_image(1440, 1088, VK_FORMAT_R8G8B8A8_UNORM);
    upload(im.img, pattern_image(1440, 1088), 1440, 1088, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR);
    const DpRect pic{0, 136, 1440, 816};

    testing::internal::CaptureStderr();
    EXPECT_EQ(hooked_present(im.img, 9, pic), 0);
    for (uint64_t vb = 10; vb < 13; ++vb) EXPECT_EQ(hooked_present(im.img, vb, pic), 1) << vb;
    for (uint64_t vb = 13; vb < 60; vb += 10) EXPECT_EQ(hooked_present(im.img, vb, pic), 0) << vb;
    const std::string out = testing::internal::GetCapturedStderr();
    for (int n = 0; n < 3; ++n) {
        SCOPED_TRACE(n);
        const std::string line = "vulkan: direct present: shot " + std::to_string(n) +
                                 ": guest vblank " + std::to_string(10 + n) +
                                 ", raw vblank 33, journal 0, phase -1.0000, effects at 0.0000, "
                                 "shown at 1440x1088 (picture 1440x816 at 0,136)\n";
        EXPECT_HAS(out, line);
        const std::optional<Ppm> shown = read_ppm(dir.path() / ("run_" + std::to_string(n) + "_shown.ppm"));
        const std::optional<Ppm> raw = read_ppm(dir.path() / ("run_" + std::to_string(n) + "_raw.ppm"));
        ASSERT_TRUE(shown && raw);
        ASSERT_EQ(shown->w, 480u);
        ASSERT_EQ(raw->w, 480u);
        int wrong = 0;
        for (unsigned y = 0; y < 272; ++y)
            for (unsigned x = 0; x < 480; ++x) {
                wrong += shown->at(x, y) != rgb_of(pattern(3 * x, 136 + 3 * y), 0);
                wrong += raw->at(x, y) != rgb_of(frame[(size_t)y * 480 + x], 0);
            }
        EXPECT_EQ(wrong, 0);
    }
    EXPECT_LACKS(out, "shot 3");
    EXPECT_LACKS(out, "captured");
    size_t files = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) files += e.is_regular_file();
    EXPECT_EQ(files, 6u);
}

// The phase log is opened once, line by line, and a present line names
// its present, the acquire time, the request's reason and the frame.
TEST_F(DirectDevice, PhaseLogLines) {
    TempDir dir;
    setenv("QUORVANTIL_PHASE_LOG", (dir / "missing" / "phase.txt").c_str(), 1);
    init();
    dp_phase_open();
    EXPECT_EQ(g_phl, nullptr) << "a log that cannot be opened is left off";
    dp_phase_present(5); // nothing to write to
    setenv("QUORVANTIL_PHASE_LOG", (dir / "phase.txt").c_str(), 1);
    dp_phase_open();
    ASSERT_NE(g_phl, nullptr);
    FILE* first = g_phl;
    setenv("QUORVANTIL_PHASE_LOG", (dir / "other.txt").c_str(), 1);
    dp_phase_open();
    EXPECT_EQ(g_phl, first) << "the log stays open for the run";
    EXPECT_FALSE(std::filesystem::exists(dir / "other.txt"));

    g_dp_frame = 3;
    g_dp_acq_us = 123456;
    g_dp_reason = "xj-off";
    dp_phase_present(77);
    g_dp_frame = 4;
    g_dp_reason = "";
    dp_phase_present(78);
    // Line buffered: the lines are in the file without a flush.
    EXPECT_EQ(read_file(dir / "phase.txt").value_or(""),
              "P 3 123456 0 -1.0000 0 xj-off 77\n"
              "P 4 123456 0 -1.0000 0 - 78\n");
}

// ---------------------------------------------------------------------------
// End to end: a frame drawn on the GPU, presented through the swapchain
// ---------------------------------------------------------------------------

namespace {

using block_grid::block_colour;

void draw_blocks() { block_grid::draw_blocks(psp_render_vulkan); }

} // namespace

// The image handed to the screen is the frame drawn (the 960x544 window
// shows it doubled, and the shot takes it back to 480x272), and every
// accepted present gets its phase-log line.
TEST_F(DirectDevice, ShotOfTheDirectPresentIsTheFrameDrawn) {
    TempDir dir;
    const auto shot = dir / "shot.ppm";
    setenv("QUORVANTIL_VK_PRESENT_SHOT", (shot.string() + ":0").c_str(), 1);
    setenv("QUORVANTIL_PHASE_LOG", (dir / "phase.txt").c_str(), 1);
    unsetenv("QUORVANTIL_HFPS_SHOT_EXTRA");
    kit::setup();
    init();
    EXPECT_EQ(psp_render_direct_present(2), 1) << "no frame yet";
    draw_blocks();
    psp_render_vulkan.present();

    testing::internal::CaptureStderr();
    const int first = psp_render_direct_present(2);
    const int second = psp_render_direct_present(0);
    const std::string out = testing::internal::GetCapturedStderr();
    ASSERT_EQ(first, 0) << out;
    ASSERT_EQ(second, 0) << out;
    EXPECT_EQ(g_dp_shot_ok, 1) << "the swapchain was made with transfer-source usage";
    EXPECT_HAS(out, "present_wait/present_id not offered\n");
    EXPECT_HAS(out, "vulkan: direct present: captured the swapchain image of vblank 0 to " +
                        shot.string() + "\n");
    EXPECT_EQ(out.find("captured"), out.rfind("captured")) << "one entry, one shot";

    const std::optional<Ppm> p = read_ppm(shot);
    ASSERT_TRUE(p);
    ASSERT_EQ(p->w, 480u);
    ASSERT_EQ(p->h, 272u);
    int wrong = 0;
    for (unsigned y = 0; y < 272; ++y)
        for (unsigned x = 0; x < 480; ++x)
            wrong += p->at(x, y) != (block_colour((int)x / 60, (int)y / 34) & 0xFFFFFF);
    EXPECT_EQ(wrong, 0);

    // Two presents, both accepted: the first of a new frame, the second a
    // repeat; present wait is off, so the id is the present count.
    const std::string log = read_file(dir / "phase.txt").value_or("");
    unsigned long long id[2] = {}, acq[2] = {}, vb[2] = {};
    char reason[2][16] = {};
    int used = 0;
    ASSERT_EQ(std::sscanf(log.c_str(), "P %llu %llu 0 -1.0000 0 %15s %llu\n%n", &id[0], &acq[0],
                          reason[0], &vb[0], &used),
              4)
        << log;
    ASSERT_EQ(std::sscanf(log.c_str() + used, "P %llu %llu 0 -1.0000 0 %15s %llu\n", &id[1],
                          &acq[1], reason[1], &vb[1]),
              4)
        << log;
    EXPECT_EQ(id[0], 1u);
    EXPECT_EQ(id[1], 2u);
    EXPECT_STREQ(reason[0], "xj-off");
    EXPECT_STREQ(reason[1], "repeat");
    EXPECT_GT(acq[0], 0u);
    EXPECT_GE(acq[1], acq[0]);
    EXPECT_EQ(vb[0], 0u);
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2) << log;
    EXPECT_EQ(log.find("S "), std::string::npos) << "no present wait, no shown lines";
}

// ---------------------------------------------------------------------------
// The present-wait thread against a stand-in vkWaitForPresentKHR
// ---------------------------------------------------------------------------

// The device here has no present wait, so the thread looks the call up
// through this vkGetDeviceProcAddr, which hands out the stand-in once a test
// installs it and passes every other name on to the loader.
namespace fakewait {
std::mutex m;
std::condition_variable cv;
bool installed;
std::vector<uint64_t> ids;     // identifier of every wait, in order
std::vector<uint64_t> limits;  // its time limit
std::function<VkResult(uint64_t)> answer;
} // namespace fakewait

extern "C" VKAPI_ATTR VkResult VKAPI_CALL fake_wait_for_present(VkDevice, VkSwapchainKHR, uint64_t id,
                                                                 uint64_t timeout) {
    std::lock_guard<std::mutex> lock(fakewait::m);
    fakewait::ids.push_back(id);
    fakewait::limits.push_back(timeout);
    fakewait::cv.notify_all();
    return fakewait::answer ? fakewait::answer(id) : VK_SUCCESS;
}

extern "C" VKAPI_ATTR PFN_vkVoidFunction VKAPI_CALL vkGetDeviceProcAddr(VkDevice device, const char* name) {
    if (std::strcmp(name, "vkWaitForPresentKHR") == 0) {
        std::lock_guard<std::mutex> lock(fakewait::m);
        return fakewait::installed ? reinterpret_cast<PFN_vkVoidFunction>(fake_wait_for_present) : nullptr;
    }
    static const auto real =
        reinterpret_cast<PFN_vkGetDeviceProcAddr>(dlsym(RTLD_NEXT, "vkGetDeviceProcAddr"));
    return real ? real(device, name) : nullptr;
}

namespace {

class PresentWaitThread : public ::testing::Test {
protected:
    TempDir dir_;

    void SetUp() override {
        setenv("QUORVANTIL_LOG", "1", 1);
        setenv("QUORVANTIL_PHASE_LOG", (dir_ / "phase.txt").c_str(), 1);
        {
            std::lock_guard<std::mutex> lock(fakewait::m);
            fakewait::installed = true;
        }
        dp_phase_open();
        ASSERT_NE(g_phl, nullptr);
        std::lock_guard<std::mutex> lock(g_pw_wait_m);
        std::atomic_ref<int>(g_direct_live).store(1);
        g_dp_sc = reinterpret_cast<VkSwapchainKHR>(uintptr_t{0x5C});
    }
    void TearDown() override {
        // The thread ends at its next look.
        std::lock_guard<std::mutex> lock(g_pw_wait_m);
        std::atomic_ref<int>(g_direct_live).store(0);
    }
    void start() {
        g_pw_ok = 1;
        testing::internal::CaptureStderr();
        dp_pw_start();
        dp_pw_start();
        const std::string out = testing::internal::GetCapturedStderr();
        ASSERT_EQ(g_pw_started, 1);
        const std::string line = "vulkan: present_wait on: perf-shown lines give the screen's own intervals\n";
        EXPECT_EQ(out.find(line), out.rfind(line)) << "one thread, one report";
        EXPECT_HAS(out, line);
    }
    void answer(std::function<VkResult(uint64_t)> f) {
        std::lock_guard<std::mutex> lock(fakewait::m);
        fakewait::answer = std::move(f);
    }
    // Waits until the thread has issued n waits in all.
    bool waits_reach(size_t n) {
        std::unique_lock<std::mutex> lock(fakewait::m);
        return fakewait::cv.wait_for(lock, std::chrono::seconds(10), [&] { return fakewait::ids.size() >= n; });
    }
    // Waits briefly until the thread has issued n waits in all.
    bool waits_soon(size_t n) {
        std::unique_lock<std::mutex> lock(fakewait::m);
        return fakewait::cv.wait_for(lock, std::chrono::milliseconds(200), [&] { return fakewait::ids.size() >= n; });
    }
    std::vector<uint64_t> ids() {
        std::lock_guard<std::mutex> lock(fakewait::m);
        return fakewait::ids;
    }
    // Time for the thread to do something it must not.
    static void settle() { std::this_thread::sleep_for(std::chrono::milliseconds(30)); }
    // The log's lines, once it holds n (the thread writes a line after its
    // wait returned).
    std::vector<std::string> shown_lines(size_t n) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        std::vector<std::string> out = read_lines();
        while (out.size() < n && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            out = read_lines();
        }
        return out;
    }
    std::vector<std::string> read_lines() {
        std::vector<std::string> out;
        const std::string log = read_file(dir_ / "phase.txt").value_or("");
        size_t at = 0;
        while (at < log.size()) {
            const size_t end = log.find('\n', at);
            if (end == std::string::npos) break; // a line still being written
            const std::string line = log.substr(at, end - at);
            unsigned long long id = 0, t = 0;
            if (std::sscanf(line.c_str(), "S %llu %llu", &id, &t) == 2 && t > 0)
                out.push_back("S " + std::to_string(id));
            else
                out.push_back(line);
            at = end + 1;
        }
        return out;
    }
};

} // namespace

// One identifier at a time, only those already handed to the screen, each
// shown one logged with its time.
TEST_F(PresentWaitThread, FollowsThePresentsOneByOne) {
    start();
    settle();
    EXPECT_TRUE(ids().empty()) << "nothing was presented yet";
    g_pw_sent.store(3);
    ASSERT_TRUE(waits_reach(3));
    settle();
    EXPECT_EQ(ids(), (std::vector<uint64_t>{1, 2, 3}));
    {
        std::lock_guard<std::mutex> lock(fakewait::m);
        for (uint64_t t : fakewait::limits) EXPECT_EQ(t, 20000000u);
    }
    EXPECT_EQ(shown_lines(3), (std::vector<std::string>{"S 1", "S 2", "S 3"}));
}

// 25 time-outs in a row give the identifier up; the thread then waits for
// the next present handed over.
TEST_F(PresentWaitThread, GivesUpAfterTwentyFiveTimeouts) {
    answer([](uint64_t id) { return id == 1 ? VK_TIMEOUT : VK_SUCCESS; });
    start();
    g_pw_sent.store(1);
    ASSERT_TRUE(waits_reach(25));
    settle();
    EXPECT_EQ(ids(), std::vector<uint64_t>(25, 1));
    g_pw_sent.store(2);
    ASSERT_TRUE(waits_reach(26));
    settle();
    EXPECT_EQ(ids().back(), 2u);
    EXPECT_EQ(ids().size(), 26u);
    EXPECT_EQ(shown_lines(1), (std::vector<std::string>{"S 2"}));
}

// A teardown that begins while a wait is under way: that wait's answer is
// not reported, and once the teardown is over the thread goes on with the
// next present instead of waiting for the same one again.
TEST_F(PresentWaitThread, TeardownDuringAWaitMovesOnToTheNextPresent) {
    answer([](uint64_t id) {
        if (id == 3) g_pw_retiring.store(1);
        return VK_SUCCESS;
    });
    g_pw_sent.store(5);
    start();
    ASSERT_TRUE(waits_reach(3));
    settle();
    EXPECT_EQ(ids(), (std::vector<uint64_t>{1, 2, 3})) << "no wait during the teardown";
    g_pw_retiring.store(0);
    ASSERT_TRUE(waits_reach(5));
    EXPECT_EQ(ids(), (std::vector<uint64_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(shown_lines(4), (std::vector<std::string>{"S 1", "S 2", "S 4", "S 5"}));
}

// A failed wait moves on past the newest present; a new swapchain starts
// the count after the presents made before it; no wait is issued while a
// swapchain is being torn down.
TEST_F(PresentWaitThread, ErrorsNewSwapchainsAndTeardown) {
    answer([](uint64_t id) { return id == 1 ? VK_ERROR_OUT_OF_DATE_KHR : VK_SUCCESS; });
    start();
    g_pw_sent.store(5);
    ASSERT_TRUE(waits_reach(1));
    settle();
    EXPECT_EQ(ids(), (std::vector<uint64_t>{1})) << "2 to 5 are skipped after the failure";

    // A swapchain freed and made again after presents 6 to 9. The thread
    // sees the new one at its next look; the presents made by then are
    // not waited for, the next one is.
    {
        std::lock_guard<std::mutex> lock(g_pw_wait_m);
        g_dp_sc_gen.fetch_add(1);
        g_pw_sent.store(9);
    }
    uint64_t sent = 9;
    while (!waits_soon(2) && sent < 1000) g_pw_sent.store(++sent);
    ASSERT_EQ(ids().size(), 2u);
    const uint64_t k = ids()[1];
    EXPECT_GE(k, 10u) << "counting starts after the new swapchain";
    EXPECT_LE(k, sent);
    // The wait for k is over before the teardown begins (a teardown that
    // begins during a wait is the case above).
    ASSERT_EQ(shown_lines(1), (std::vector<std::string>{"S " + std::to_string(k)}));

    // As dp_free_swapchain does: the flag first, then the lock.
    g_pw_retiring.store(1);
    {
        std::lock_guard<std::mutex> lock(g_pw_wait_m);
        g_pw_sent.store(sent + 1);
    }
    settle();
    EXPECT_EQ(ids().size(), 2u) << "no wait during a teardown";
    g_pw_retiring.store(0);
    ASSERT_TRUE(waits_reach(3));
    // The one present made since k is next.
    EXPECT_EQ(ids().back(), k + 1);
    EXPECT_EQ(shown_lines(2),
              (std::vector<std::string>{"S " + std::to_string(k), "S " + std::to_string(k + 1)}));
}
