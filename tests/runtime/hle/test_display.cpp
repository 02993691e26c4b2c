// The display: the flip and its snapshot (read by other threads under the
// sequence protocol), frame-buffer decoding, PPM captures, the vertical-blank
// wait and counter, screenshots and the diagnostic switches. Every test runs
// in its own process, so switches read once start fresh.
#include "fresh_state.h"
#include "guest_kit.h"
#include "temp_dir.h"

#include "graphics/firmware_hooks.h"
#include "graphics/render.h"
#include "graphics/texture_fetch.h"
#include "runtime/hle.h"
#include "runtime/hle/display.h"
#include "runtime/hle/io.h"
#include "runtime/hle/services.h"
#include "runtime/memory.h"
#include "runtime/threadman.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

// Function numbers handed to the dispatcher through fw; the registration test below ties each one
// to the name it is counted under.
constexpr uint32_t kNidSetMode = 0x0E20F177;
constexpr uint32_t kNidSetFrameBuf = 0x289D82FE;
constexpr uint32_t kNidWaitVblankCb = 0x46F186C3;

// One buffer lies in video memory and the other in main RAM, so a test that flips between them
// reads both regions and the two planted frames cannot overlap.
constexpr uint32_t kFbA = PSP_VRAM_BASE;
constexpr uint32_t kFbB = 0x08800000;
constexpr int kW = PSP_DISPLAY_WIDTH;
constexpr int kH = PSP_DISPLAY_HEIGHT;
// The 15 header bytes plus three bytes for each pixel: 480 * 272 * 3 = 391680, and 391680 + 15 =
// 391695. A change to kPpmHeader has to be carried over here.
constexpr size_t kPpmBytes = 391695;
const std::string kPpmHeader = "P6\n480 272\n255\n";

// Goes through the dispatcher rather than calling a handler directly, so the call is counted by
// name and can be traced like one made by the game. The result is whatever the handler leaves in
// V0.
uint32_t fw(uint32_t nid, std::initializer_list<uint32_t> args = {}) {
    kit::set_args(args);
    psp_hle_call(nid);
    return psp_cpu.gpr[PSP_V0];
}

// Names a frame buffer to the display. The defaults are a 512-pixel stride and format 3, the
// 32-bit one; the last argument is 0 in each flip made through this helper.
uint32_t flip(uint32_t addr, uint32_t width = 512, uint32_t format = 3) {
    return fw(kNidSetFrameBuf, {addr, width, format, 0});
}

void wait_vblank() { fw(kNidWaitVblankCb); }

// Distinct per pixel and per format, so a wrong stride, row or channel shows.
uint32_t pattern32(int x, int y) {
    // Red holds only the low byte of x, so the alpha byte carries the rest: x = 0 and x = 256 in
    // row 0 both give red 0 and blue 0 (256 * 7 = 1792, low byte 0), and only alpha tells them
    // apart, 0x80 against 0x81.
    return (uint32_t)(x & 0xFF) | (uint32_t)(y & 0xFF) << 8 | (uint32_t)((x * 7 + y) & 0xFF) << 16 |
           (uint32_t)((x >> 8) + 0x80) << 24;
}
// The sum is cut to 16 bits, so larger coordinates wrap and set bits in all channels of the 16-bit
// formats.
uint16_t pattern16(int x, int y) { return (uint16_t)(x * 131 + y * 7919 + 0x1234); }

// Hand-checked expansions at the start of row 0: every channel at full and
// zero, so the expected words do not come from the code under test.
struct Known16 {
    uint32_t format;
    uint16_t value;
    uint32_t rgba;
};
// Expanded words hold red in the low byte and alpha in the high one. Format 0 has no alpha bit, so
// its results are opaque. Format 1 takes alpha from its top bit: 0x801F gives 0xFF0000FF, while
// 0x7C00 has the bit clear and gives 0x00FF0000. Format 2 takes it from the top four bits in the
// same way.
static const Known16 kKnown16[] = {
    {0, 0x001F, 0xFF0000FF}, {0, 0x07E0, 0xFF00FF00}, {0, 0xF800, 0xFFFF0000},
    {1, 0x801F, 0xFF0000FF}, {1, 0x7C00, 0x00FF0000}, {1, 0x03E0, 0x0000FF00},
    {2, 0xF00F, 0xFF0000FF}, {2, 0x0F00, 0x00FF0000}, {2, 0x00F0, 0x0000FF00},
};

// Plants a stride x 272 frame and returns the 480x272 picture it shows.
std::vector<uint32_t> plant_frame(uint32_t addr, uint32_t stride, uint32_t format) {
    // The result is packed at 480 pixels a row, while guest memory keeps the stride. The columns
    // beyond 480 are planted with the pattern too, so a reader that confuses stride and width
    // returns pixels that do not match.
    std::vector<uint32_t> want(PSP_DISPLAY_PIXELS);
    if (format == 3) {
        std::vector<uint32_t> mem((size_t)stride * kH);
        for (int y = 0; y < kH; ++y)
            for (uint32_t x = 0; x < stride; ++x) mem[(size_t)y * stride + x] = pattern32((int)x, y);
        kit::plant(addr, mem.data(), mem.size() * 4);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) want[(size_t)y * kW + x] = pattern32(x, y);
        return want;
    }
    std::vector<uint16_t> mem((size_t)stride * kH);
    for (int y = 0; y < kH; ++y)
        for (uint32_t x = 0; x < stride; ++x) mem[(size_t)y * stride + x] = pattern16((int)x, y);
    // The first pixels of row 0 are replaced by the hand-checked values for this format, before
    // planting and again in the expected picture. The other pixels are expected through
    // psp_color_expand, so these few are what pins that function down.
    int k = 0;
    for (const Known16& c : kKnown16)
        if (c.format == format) mem[k++] = c.value;
    kit::plant(addr, mem.data(), mem.size() * 2);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            want[(size_t)y * kW + x] = psp_color_expand(mem[(size_t)y * stride + x], format);
    k = 0;
    for (const Known16& c : kKnown16)
        if (c.format == format) want[k++] = c.rgba;
    return want;
}

std::vector<uint32_t> snapshot_now() {
    // The filler makes a copy that never happened, or that stopped short, differ from the expected
    // frame. The sequence passed in does not matter, because psp_display_copy_latest copies
    // whatever it holds.
    std::vector<uint32_t> px(PSP_DISPLAY_PIXELS, 0xDEADBEEF);
    uint32_t seq = 0xFFFFFFFF;
    psp_display_copy_latest(px.data(), px.size(), &seq);
    return px;
}

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A back-end with a frame of its own: present paints the next uniform
// colour, frame hands it out.
struct FakeFrame {
    // A test may change w and h after resetting g_fake; px keeps its old size until the next
    // present, which assigns it anew from the two. The pointer fake_frame hands out therefore
    // holds only until that present.
    int w = kW;
    int h = kH;
    std::vector<uint32_t> px = std::vector<uint32_t>(PSP_DISPLAY_PIXELS);
    uint32_t presents = 0;
};
FakeFrame g_fake;

int fake_init(int, int) { return 0; }
void fake_noop() {}
void fake_target(uint32_t, uint32_t, uint32_t) {}
void fake_draw(int, const GeVertex*, int, const GeDrawState*) {}
// The counter goes up before painting, so the first present paints 0xFF000001 and the n-th paints
// n in the low 24 bits. The tests read the present number back from any pixel.
void fake_present() {
    ++g_fake.presents;
    g_fake.px.assign((size_t)g_fake.w * g_fake.h, 0xFF000000u | g_fake.presents);
}
int fake_frame(const uint32_t** pixels, int* width, int* height) {
    *pixels = g_fake.px.data();
    *width = g_fake.w;
    *height = g_fake.h;
    return 0;
}
// The entries are positional and follow the member order of RenderBackend. The same empty function
// fills two of the slots.
const RenderBackend kFakeBackend = {"fake", fake_init, fake_noop, fake_target, fake_draw,
                                    fake_noop, fake_present, fake_frame};

class Display : public ::testing::Test {
protected:
    hle_test::FreshState fresh_;
    // Overridden by DisplayVirtual. SetUp asks for it rather than the constructor, since a virtual
    // call made during base construction would not reach the derived class.
    virtual bool virtual_clock() const { return false; }
    void SetUp() override {
        // The clock switch is set ahead of kit::setup and the init calls, so that nothing started
        // there can have read the clock setting earlier.
        if (virtual_clock()) setenv("QUORVANTIL_CLOCK", "virtual", 1);
        kit::setup();
        psp_hle_init();
        psp_display_init();
        psp_display_register();
        ASSERT_EQ(psp_render_select("software"), 0);
    }
    void TearDown() override {
        // A switch that is missing from this list has to be unset by the test that sets it, as the
        // start-up test does with its call trace switch.
        for (const char* v : {"QUORVANTIL_CLOCK", "QUORVANTIL_UNCAP", "QUORVANTIL_SHOT",
                              "QUORVANTIL_SHOT_EVERY", "QUORVANTIL_SHOT_DIR", "QUORVANTIL_SHOT_OVERLAY",
                              "QUORVANTIL_EXP_SKIPVB", "QUORVANTIL_EXP_FROM", "QUORVANTIL_TRACE_FPS",
                              "QUORVANTIL_TRACE_VBDT", "QUORVANTIL_DEBUG_FB", "QUORVANTIL_LOG", "TEMP"})
            unsetenv(v);
        // Takes the fake back-end out of use again, so g_fake is not called on after a test that
        // selected it.
        psp_render_select("software");
    }
};

// With the virtual clock a vertical-blank wait moves psp_clock_us by whole frames of 16667 us, so
// tests can expect exact counts and times whatever the load on the machine. The aliases below only
// give the suites their names.
class DisplayVirtual : public Display {
protected:
    bool virtual_clock() const override { return true; }
};

using DisplayFlip = Display;
using DisplaySnapshot = Display;
using DisplayCapture = Display;
using DisplayVblank = Display;
using DisplayVblankVirtual = DisplayVirtual;
using DisplayShots = DisplayVirtual;
using DisplayTrace = DisplayVirtual;

// ---- registration --------------------------------------------------------------

TEST_F(Display, RegistersItsThreeFunctionsUnderTheirNames) {
    struct Case {
        uint32_t nid;
        const char* name;
    };
    static const Case cases[] = {{kNidSetMode, "sceDisplaySetMode"},
                                 {kNidSetFrameBuf, "sceDisplaySetFrameBuf"},
                                 {kNidWaitVblankCb, "sceDisplayWaitVblankStartCB"}};
    for (const Case& c : cases) {
        const uint64_t before = psp_hle_calls_named(c.name);
        // A value no handler here returns, so a handler that left V0 alone would not pass as a
        // result of 0.
        psp_cpu.gpr[PSP_V0] = 0x1234;
        EXPECT_EQ(fw(c.nid, {kFbA, 512, 3, 0}), 0u) << c.name;
        EXPECT_EQ(psp_hle_calls_named(c.name), before + 1) << c.name;
    }
}

// ---- flip and snapshot contents -----------------------------------------------

TEST_F(DisplayFlip, SecondFlipPublishesTheFirstFlipsFrameInEveryFormat) {
    for (uint32_t format : {0u, 1u, 2u, 3u}) {
        // Starts each format from no named buffer and sequence 0, which the expectations after the
        // first flip depend on.
        psp_display_init();
        const std::vector<uint32_t> want = plant_frame(kFbA, 512, format);
        EXPECT_EQ(flip(kFbA, 512, format), 0u);
        EXPECT_EQ(psp_display_seq(), 0u) << "nothing to publish at the first flip";
        EXPECT_EQ(psp_display_framebuffer(), kFbA);
        // A flip publishes the buffer named by the flip before it, with that flip's stride and
        // format. This one passes format 3 and another address, yet the snapshot has to equal the
        // frame at kFbA decoded in the loop's format. Each publication moves the sequence on by 2,
        // so the value at rest is even.
        flip(kFbB, 512, 3);
        EXPECT_EQ(psp_display_seq(), 2u);
        EXPECT_EQ(psp_display_framebuffer(), kFbB);
        const std::vector<uint32_t> got = snapshot_now();
        EXPECT_TRUE(got == want) << "format " << format;
        int w = 0, h = 0;
        psp_display_size(&w, &h);
        EXPECT_EQ(w, kW);
        EXPECT_EQ(h, kH);
    }
}

TEST_F(DisplayFlip, WidthIsTheStrideAndZeroMeans512) {
    struct Case {
        uint32_t width;
        uint32_t stride;
    };
    // At 480 the rows touch, and at 640 there are 160 unseen pixels between them; the 0 row plants
    // at 512, so any other reading of zero shows as shifted rows.
    static const Case cases[] = {{0, 512}, {512, 512}, {480, 480}, {640, 640}};
    for (const Case& c : cases) {
        psp_display_init();
        const std::vector<uint32_t> want = plant_frame(kFbA, c.stride, 3);
        flip(kFbA, c.width, 3);
        flip(kFbB, 512, 3);
        EXPECT_TRUE(snapshot_now() == want) << "width " << c.width;
    }
}

TEST_F(DisplayFlip, FrameBufferOutsideGuestMemoryReadsBlackWithoutFaults) {
    struct Case {
        const char* what;
        uint32_t addr;
        uint32_t width;
        int rows_inside; // leading rows that lie in guest memory
    };
    constexpr uint32_t kRamEnd = PSP_RAM_BASE + PSP_RAM_SIZE;
    // In the first row, 100 rows of 2048 bytes end exactly at the end of RAM, so row 100 starts
    // outside. In the second, the stride is 0x3FFFFFFFC bytes; cut to 32 bits it would be -4, and
    // column 7 of row 1 would show column 6 of row 0 instead of black. In the third, two rows fit
    // below 2^32 and row 2 would wrap to address 0.
    static const Case cases[] = {
        {"last 100 rows of RAM", kRamEnd - 100 * 512 * 4, 512, 100},
        {"huge stride", PSP_RAM_BASE, 0xFFFFFFFFu, 1},
        {"unmapped address", 0xFFFFF000u, 512, 0},
    };
    for (const Case& c : cases) {
        psp_display_init();
        const int rows = c.rows_inside;
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < kW; ++x)
                kit::plant32(c.addr + (uint32_t)((uint64_t)y * c.width * 4) + 4 * x, {pattern32(x, y)});
        // The bad-access counter must not move: rows outside guest memory have to be recognised
        // before they are read, not read and counted as faults.
        const uint64_t bad_before = psp_mem_bad_access;
        std::vector<uint32_t> got(PSP_DISPLAY_PIXELS, 0xDEADBEEF);
        flip(c.addr, c.width, 3);
        ASSERT_EQ(psp_display_read(got.data()), 0) << c.what;
        EXPECT_EQ(psp_mem_bad_access, bad_before) << c.what;
        for (int y = 0; y < kH; ++y) {
            // One column is enough, as each row is either wholly inside or wholly outside. Outside
            // rows are 0 in all four bytes, alpha included.
            const uint32_t want = y < rows ? pattern32(7, y) : 0u;
            ASSERT_EQ(got[(size_t)y * kW + 7], want) << c.what << " row " << y;
        }
    }
}

TEST_F(DisplayFlip, ReadWithoutFrameBufferFails) {
    std::vector<uint32_t> px(PSP_DISPLAY_PIXELS, 0xDEADBEEF);
    // With no flip since the init there is no address to read, and the caller's buffer must stay
    // as it was.
    EXPECT_EQ(psp_display_read(px.data()), -1);
    EXPECT_EQ(px[0], 0xDEADBEEFu);
}

TEST_F(DisplayFlip, BackEndFrameIsPublishedAndPresentRunsAtEveryFlip) {
    psp_render_use(&kFakeBackend);
    g_fake = FakeFrame{};
    flip(kFbA);
    EXPECT_EQ(g_fake.presents, 1u);
    EXPECT_EQ(psp_display_seq(), 0u);
    flip(kFbA);
    flip(kFbA);
    EXPECT_EQ(g_fake.presents, 3u);
    // Three flips give two publications, so 2 * (3 - 1) = 4. The snapshot equals the colour of the
    // third present, which shows that a flip presents first and publishes afterwards.
    EXPECT_EQ(psp_display_seq(), 4u);
    EXPECT_TRUE(snapshot_now() == g_fake.px);
    EXPECT_GT(psp_display_snap_us(), 0u);
}

TEST_F(DisplayFlip, BackEndFrameOfAnotherSizeReplacesTheSnapshotSafely) {
    psp_render_use(&kFakeBackend);
    g_fake = FakeFrame{};
    g_fake.w = 240;
    g_fake.h = 136;
    flip(kFbA);
    flip(kFbA);
    int w = 0, h = 0;
    psp_display_size(&w, &h);
    EXPECT_EQ(w, 240);
    EXPECT_EQ(h, 136);
    // One pixel too few. The call has to refuse before copying and leave the caller's sequence at
    // 0, so that the retry with a buffer that fits still counts the frame as new.
    std::vector<uint32_t> small(240 * 136 - 1);
    uint32_t seq = 0;
    EXPECT_EQ(psp_display_snapshot(small.data(), small.size(), &seq), -1) << "would overflow";
    EXPECT_EQ(seq, 0u);
    std::vector<uint32_t> fit(240 * 136);
    EXPECT_EQ(psp_display_snapshot(fit.data(), fit.size(), &seq), 1);
    EXPECT_TRUE(fit == g_fake.px);
    // Decoding guest memory goes back to a 480x272 snapshot.
    psp_render_select("software");
    // One flip is enough here, because the earlier flips already named kFbA and its memory is read
    // at the time of the publishing flip, after the planting.
    const std::vector<uint32_t> want = plant_frame(kFbA, 512, 3);
    flip(kFbA);
    psp_display_size(&w, &h);
    EXPECT_EQ(w, kW);
    EXPECT_EQ(h, kH);
    EXPECT_TRUE(snapshot_now() == want);
}

// What the frame hook saw: one entry per publication.
struct HookedFrame {
    uint64_t vblank;
    std::vector<uint32_t> px;
};
std::vector<HookedFrame> g_hooked;
// Copies the pixels, so an entry does not depend on the caller's buffer once the hook has
// returned.
void record_frame(uint64_t vblank, const uint32_t* px, int w, int h) {
    g_hooked.push_back({vblank, std::vector<uint32_t>(px, px + (size_t)w * h)});
}

// Every publication reaches the hook with the count of the vertical blank it
// happened in and the frame the previous flip named; the flip that publishes
// nothing does not, and a hook taken away is not called again.
TEST_F(DisplayFlip, FrameHookSeesEveryPublishedFrameWithItsVblank) {
    g_hooked.clear();
    psp_display_frame_hook_for_tests(record_frame);
    const std::vector<uint32_t> a = plant_frame(kFbA, 512, 3);
    const std::vector<uint32_t> b = plant_frame(kFbB, 512, 1);
    flip(kFbA);
    EXPECT_TRUE(g_hooked.empty()) << "the first flip has no frame to publish";
    wait_vblank();
    flip(kFbB, 512, 1);
    wait_vblank();
    // The pause guarantees that at least one of the two waits around it counts. The one before may
    // count as well if the machine is slow, so the second entry is compared with the current count
    // and not with a fixed 2.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    wait_vblank();
    flip(kFbA);
    psp_display_frame_hook_for_tests(nullptr);
    flip(kFbB);
    ASSERT_EQ(g_hooked.size(), 2u);
    EXPECT_EQ(g_hooked[0].vblank, 1u);
    EXPECT_TRUE(g_hooked[0].px == a);
    EXPECT_EQ(g_hooked[1].vblank, psp_display_vblanks());
    EXPECT_GT(g_hooked[1].vblank, 1u);
    EXPECT_TRUE(g_hooked[1].px == b);
    // Four flips make three publications, and 3 * 2 = 6, although the hook saw only two of them.
    EXPECT_EQ(psp_display_seq(), 6u) << "the publication without a hook still happened";
}

// ---- snapshot protocol -----------------------------------------------------------

TEST_F(DisplaySnapshot, CopiesOnlyANewEvenSequence) {
    plant_frame(kFbA, 512, 3);
    flip(kFbA);
    flip(kFbA);
    const uint32_t now = psp_display_seq();
    ASSERT_EQ(now, 2u);
    std::vector<uint32_t> px(PSP_DISPLAY_PIXELS, 0xDEADBEEF);
    // Passing the current sequence means the caller already has this frame: the answer is 0 and
    // the buffer stays untouched. An older value gives 1, the pixels and the new sequence.
    uint32_t seq = now;
    EXPECT_EQ(psp_display_snapshot(px.data(), px.size(), &seq), 0);
    EXPECT_EQ(px[0], 0xDEADBEEFu) << "same sequence: nothing copied";
    seq = 0;
    EXPECT_EQ(psp_display_snapshot(px.data(), px.size(), &seq), 1);
    EXPECT_EQ(seq, now);
    EXPECT_EQ(px[0], pattern32(0, 0));
    std::vector<uint32_t> again(PSP_DISPLAY_PIXELS, 0xDEADBEEF);
    uint32_t latest = now;
    psp_display_copy_latest(again.data(), again.size(), &latest);
    EXPECT_EQ(latest, now);
    EXPECT_TRUE(again == px) << "copy_latest copies whatever *seq holds";
}

TEST_F(DisplaySnapshot, ReaderThreadsRacingTheFlipsSeeOnlyWholeFrames) {
    psp_render_use(&kFakeBackend);
    g_fake = FakeFrame{};
    std::atomic<bool> stop{false};
    struct Seen {
        uint64_t frames = 0;
        uint64_t torn = 0;
        uint64_t odd = 0;
        uint64_t mismatched = 0;
        uint64_t backwards = 0;
    };
    // A frame published at sequence s was painted by present number s/2 + 1.
    auto check = [](const std::vector<uint32_t>& px, uint32_t seq, uint32_t* last, Seen* s) {
        ++s->frames;
        for (uint32_t p : px)
            if (p != px[0]) {
                ++s->torn;
                break;
            }
        if (seq & 1u) ++s->odd;
        if ((px[0] & 0xFFFFFFu) != seq / 2 + 1) ++s->mismatched;
        if (seq < *last) ++s->backwards;
        *last = seq;
    };
    Seen waiting_reader, latest_reader;
    std::thread a([&] {
        std::vector<uint32_t> px(PSP_DISPLAY_PIXELS);
        uint32_t seq = 0, last = 0;
        while (!stop.load()) {
            // The short timeout lets the thread look at the stop flag even when no flip comes.
            // Whether the wait ended by timeout or publication does not matter, as the snapshot
            // call decides if there is a new frame.
            psp_display_wait_snapshot(seq, 20);
            if (psp_display_snapshot(px.data(), px.size(), &seq) == 1) check(px, seq, &last, &waiting_reader);
        }
    });
    std::thread b([&] {
        std::vector<uint32_t> px(PSP_DISPLAY_PIXELS);
        uint32_t seq = 0, last = 0;
        while (!stop.load()) {
            psp_display_copy_latest(px.data(), px.size(), &seq);
            // Before the first publication the sequence is 0 and there is no painted frame to
            // check.
            if (seq != 0) check(px, seq, &last, &latest_reader);
        }
    });
    constexpr int kFlips = 400;
    for (int i = 0; i < kFlips; ++i) flip(kFbA);
    // Let the readers pick up the last frame before they stop.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    stop.store(true);
    // Ends a wait still in progress so the first reader notices the flag soon. The counters are
    // read only after both joins, so they need no locking.
    psp_display_wake();
    a.join();
    b.join();
    EXPECT_EQ(psp_display_seq(), 2u * (kFlips - 1));
    for (const Seen* s : {&waiting_reader, &latest_reader}) {
        EXPECT_GT(s->frames, 0u);
        EXPECT_EQ(s->torn, 0u);
        EXPECT_EQ(s->odd, 0u);
        EXPECT_EQ(s->mismatched, 0u);
        EXPECT_EQ(s->backwards, 0u);
    }
}

TEST_F(DisplaySnapshot, WaitEndsAtTimeoutPublicationOrWake) {
    using Clock = std::chrono::steady_clock;
    auto ms_since = [](Clock::time_point t) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
    };
    // Timeout.
    auto t0 = Clock::now();
    psp_display_wait_snapshot_us(psp_display_seq(), 30000);
    // The cast to milliseconds rounds down and the wait is 30 ms, so the limit of 25 leaves some
    // slack.
    EXPECT_GE(ms_since(t0), 25);
    // A stale sequence returns at once.
    t0 = Clock::now();
    // A sequence ahead of the current one also counts as different; the wait compares for
    // equality, not for order.
    psp_display_wait_snapshot(psp_display_seq() + 2, 10000);
    EXPECT_LT(ms_since(t0), 1000);

    // Publication and wake, each from another thread's point of view.
    for (bool by_flip : {true, false}) {
        std::atomic<bool> done{false};
        const uint32_t seq = psp_display_seq();
        t0 = Clock::now();
        std::thread waiter([&] {
            psp_display_wait_snapshot(seq, 10000);
            done.store(true);
        });
        // The signal is repeated because the thread may not be waiting yet when the first one is
        // sent, and because the very first flip has nothing to publish. The waiter's own timeout
        // of 10 s lies beyond the 5 s limit, so a wait that only timed out fails the test.
        while (!done.load() && ms_since(t0) < 5000) {
            if (by_flip) flip(kFbA);
            else psp_display_wake();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        waiter.join();
        EXPECT_LT(ms_since(t0), 5000) << (by_flip ? "flip" : "wake");
    }
}

// ---- captures ----------------------------------------------------------------------

TEST_F(DisplayCapture, WritesA391695BytePpmForEveryFormat) {
    TempDir dir;
    for (uint32_t format : {0u, 1u, 2u, 3u}) {
        psp_display_init();
        const std::vector<uint32_t> want = plant_frame(kFbA, 512, format);
        // A single flip is enough for a capture, which reads the buffer named last and does not
        // wait for a publication.
        flip(kFbA, 512, format);
        const fs::path path = dir.path() / ("cap" + std::to_string(format) + ".ppm");
        ASSERT_EQ(psp_display_capture(path.c_str()), 0) << format;
        const std::string file = read_file(path);
        ASSERT_EQ(file.size(), kPpmBytes) << format;
        EXPECT_EQ(file.substr(0, kPpmHeader.size()), kPpmHeader);
        size_t wrong = 0;
        for (size_t i = 0; i < PSP_DISPLAY_PIXELS; ++i) {
            const uint8_t* rgb = (const uint8_t*)file.data() + kPpmHeader.size() + 3 * i;
            // Builds the file's red, green and blue bytes into the word order of the expected
            // pixels. The file has no alpha, so that byte is masked off the other side.
            const uint32_t got = rgb[0] | rgb[1] << 8 | rgb[2] << 16;
            wrong += got != (want[i] & 0xFFFFFFu);
        }
        EXPECT_EQ(wrong, 0u) << "format " << format;
    }
}

TEST_F(DisplayCapture, BackEndFrameIsWrittenAlsoWithTheOverlaySwitch) {
    TempDir dir;
    psp_render_use(&kFakeBackend);
    g_fake = FakeFrame{};
    // Paints colour 1 without any flip, so the first and last pixels of the file must start with
    // red 1, with green 0 after it in the first.
    fake_present();
    for (const char* overlay : {"0", "1"}) {
        setenv("QUORVANTIL_SHOT_OVERLAY", overlay, 1);
        const fs::path path = dir.path() / (std::string("be") + overlay + ".ppm");
        ASSERT_EQ(psp_display_capture(path.c_str()), 0) << "no frame buffer needed: the back-end has a frame";
        const std::string file = read_file(path);
        ASSERT_EQ(file.size(), kPpmBytes);
        EXPECT_EQ((uint8_t)file[kPpmHeader.size()], 1u);
        EXPECT_EQ((uint8_t)file[kPpmHeader.size() + 1], 0u);
        EXPECT_EQ((uint8_t)file[kPpmBytes - 3], 1u);
    }
}

TEST_F(DisplayCapture, FailuresReportMinusOneAndLeaveNoFiles) {
    TempDir dir;
    const fs::path path = dir.path() / "none.ppm";
    EXPECT_EQ(psp_display_capture(path.c_str()), -1) << "no frame buffer yet";
    EXPECT_FALSE(fs::exists(path));

    plant_frame(kFbA, 512, 3);
    flip(kFbA);
    fs::create_directory(dir.path() / "sub");
    // Never opened, so nothing blocks, and never replaced.
    ASSERT_EQ(mkfifo((dir.path() / "fifo.ppm").c_str(), 0600), 0);
    struct Case {
        const char* what;
        fs::path path;
    };
    const Case cases[] = {
        {"missing folder", dir.path() / "missing" / "x.ppm"},
        {"a folder in the way", dir.path() / "sub"},
        {"a FIFO in the way", dir.path() / "fifo.ppm"},
        {"empty path", fs::path()},
    };
    for (const Case& c : cases) EXPECT_EQ(psp_display_capture(c.path.c_str()), -1) << c.what;
    // The exact set of names catches a leftover temporary file as well as a missing folder that
    // was created on the way.
    std::set<std::string> left;
    for (const auto& e : fs::directory_iterator(dir.path())) left.insert(e.path().filename());
    EXPECT_EQ(left, (std::set<std::string>{"sub", "fifo.ppm"})) << "no temporary file stays behind";
    EXPECT_TRUE(fs::is_empty(dir.path() / "sub"));
    EXPECT_EQ(fs::status(dir.path() / "fifo.ppm").type(), fs::file_type::fifo);
}

TEST_F(DisplayCapture, SymbolicLinkIsReplacedNotFollowed) {
    TempDir dir;
    const fs::path victim = dir.path() / "victim.txt";
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // capture runs.
    std::ofstream(victim) << "keep";
    const fs::path link = dir.path() / "frame.ppm";
    fs::create_symlink(victim, link);
    plant_frame(kFbA, 512, 3);
    flip(kFbA);
    ASSERT_EQ(psp_display_capture(link.c_str()), 0);
    EXPECT_EQ(read_file(victim), "keep");
    EXPECT_FALSE(fs::is_symlink(link));
    EXPECT_EQ(fs::file_size(link), kPpmBytes);
}

TEST_F(DisplayCapture, TempDirIsTempOrTmp) {
    struct Case {
        const char* temp; // nullptr = unset
        const char* want;
    };
    TempDir dir;
    // Keeps the string alive, because the last row of the table holds pointers into it.
    const std::string own = dir.path().string();
    const Case cases[] = {{nullptr, "/tmp"}, {"", "/tmp"}, {own.c_str(), own.c_str()}};
    for (const Case& c : cases) {
        if (c.temp) setenv("TEMP", c.temp, 1);
        else unsetenv("TEMP");
        EXPECT_STREQ(psp_host_temp_dir(), c.want);
    }
}

// ---- vertical blanks ------------------------------------------------------------------

TEST_F(DisplayVblank, WaitsCloserThan8msCountOnce) {
    setenv("QUORVANTIL_UNCAP", "1", 1); // frame waits of 0.4 ms
    EXPECT_EQ(psp_display_vblanks(), 0u);
    const auto first = std::chrono::steady_clock::now();
    wait_vblank();
    EXPECT_EQ(psp_display_vblanks(), 1u) << "the first wait always counts";
    wait_vblank();
    // A loaded machine may stall between the two waits; only waits known to
    // lie closer than 8 ms must count once.
    if (std::chrono::steady_clock::now() - first < std::chrono::milliseconds(8)) {
        EXPECT_EQ(psp_display_vblanks(), 1u);
    }
    // The count may be 1 or 2 here, depending on the stall described above, so the rest of the
    // test is relative to it.
    const uint64_t counted = psp_display_vblanks();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    wait_vblank();
    EXPECT_EQ(psp_display_vblanks(), counted + 1);
    psp_cpu.gpr[PSP_V0] = 77;
    hle_DisplayGetVcount();
    EXPECT_EQ(psp_cpu.gpr[PSP_V0], counted + 1);
}

// The firmware's start-up lends the count to graphics and to the call trace
// (whose line is written before the call runs), and the file services' root
// to the texture pack.
TEST_F(DisplayVblank, TheStartUpLendsTheCountAndTheDataFolderBelow) {
    setenv("QUORVANTIL_UNCAP", "1", 1);
    setenv("QUORVANTIL_TRACE_HLE_THREAD", "all", 1);
    testing::internal::CaptureStderr();
    wait_vblank();
    const uint64_t lent = gfx_firmware_vblanks();
    wait_vblank();
    const std::string trace = testing::internal::GetCapturedStderr();
    unsetenv("QUORVANTIL_TRACE_HLE_THREAD");
    // The trace shows @0 for the first wait and @1 for the second, each the count from before its
    // call. The second wait may or may not be counted, so the lent count is compared with the
    // display's own one.
    EXPECT_EQ(lent, 1u);
    EXPECT_EQ(gfx_firmware_vblanks(), psp_display_vblanks());
    EXPECT_NE(trace.find("@0]: sceDisplayWaitVblankStartCB("), std::string::npos) << trace;
    EXPECT_NE(trace.find("@1]: sceDisplayWaitVblankStartCB("), std::string::npos) << trace;

    TempDir dir;
    // The root is set long after SetUp ran the start-up, and graphics still has to report it, so
    // it must not hold on to an earlier value.
    ASSERT_EQ(psp_io_set_root(dir.path().c_str()), 0);
    EXPECT_STREQ(gfx_firmware_data_root(), dir.path().c_str());
}

TEST_F(DisplayVblankVirtual, GameWaitRunsAsTheCallbackVariant) {
    const uint64_t before = psp_hle_calls_named("sceDisplayWaitVblankStartCB");
    for (int i = 1; i <= 3; ++i) {
        psp_cpu.gpr[PSP_V0] = 5;
        // Calls the handler directly, so a rising count under the callback variant's name shows
        // that the handler itself goes through the dispatcher. Each wait is a full virtual frame,
        // well over the 8 ms limit, so each one counts.
        hle_DisplayWaitVblankStart();
        EXPECT_EQ(psp_cpu.gpr[PSP_V0], 0u);
        EXPECT_EQ(psp_display_vblanks(), (uint64_t)i);
    }
    EXPECT_EQ(psp_hle_calls_named("sceDisplayWaitVblankStartCB"), before + 3);
}

TEST_F(DisplayVblankVirtual, ExperimentalSkipWaitsTwiceOnMultiplesFromTheStart) {
    setenv("QUORVANTIL_EXP_SKIPVB", "2", 1);
    setenv("QUORVANTIL_EXP_FROM", "1000", 1);
    uint64_t wrong = 0;
    for (uint64_t i = 1; i <= 1005; ++i) {
        const uint64_t t0 = psp_clock_us();
        wait_vblank();
        const uint64_t frames = (psp_clock_us() - t0) / 16667;
        // The start value itself is included: calls 1000, 1002 and 1004 take two frames, 33334 us,
        // and the others one. The vertical-blank count still rises by one per call, which the
        // second half of the check below holds to.
        const uint64_t want = (i >= 1000 && i % 2 == 0) ? 2 : 1;
        if (frames != want || psp_display_vblanks() != i) ++wrong;
    }
    EXPECT_EQ(wrong, 0u);
}

// ---- screenshots --------------------------------------------------------------------------

TEST_F(DisplayShots, WrittenAtTheListedOrEveryNthVblank) {
    struct Case {
        const char* shot;  // nullptr = unset
        const char* every; // nullptr = unset
        bool shot_dir;     // QUORVANTIL_SHOT_DIR, else TEMP
        std::set<std::string> files;
    };
    // Listed numbers and the interval add up, as the row with 5 and 3 shows. Entries may be
    // hexadecimal, and text that is not a number selects nothing: read as 0 it would leave a
    // frame_0.ppm behind.
    const Case cases[] = {
        {"3,5,abc", nullptr, true, {"frame_3.ppm", "frame_5.ppm"}},
        {"0x4", nullptr, false, {"frame_4.ppm"}},
        // Vertical blank 0 is a multiple of every N.
        {nullptr, "2", true, {"frame_0.ppm", "frame_2.ppm", "frame_4.ppm", "frame_6.ppm"}},
        {"5", "3", true, {"frame_0.ppm", "frame_3.ppm", "frame_5.ppm", "frame_6.ppm"}},
        {nullptr, "x", true, {}},
        {"abc", nullptr, true, {}},
    };
    for (const Case& c : cases) {
        // TEMP first: the previous row pointed it at a folder now removed.
        for (const char* v : {"QUORVANTIL_SHOT", "QUORVANTIL_SHOT_EVERY", "QUORVANTIL_SHOT_DIR", "TEMP"})
            unsetenv(v);
        TempDir dir;
        if (c.shot) setenv("QUORVANTIL_SHOT", c.shot, 1);
        if (c.every) setenv("QUORVANTIL_SHOT_EVERY", c.every, 1);
        setenv(c.shot_dir ? "QUORVANTIL_SHOT_DIR" : "TEMP", dir.path().c_str(), 1);
        // Returns the vertical-blank count to 0 for this row, which the check inside the loop
        // needs. The switches are in place before it, so a value picked up at init is the row's
        // own.
        psp_display_init();
        plant_frame(kFbA, 512, 3);
        // Two flips at vertical blank 0 (a non-number must not match it),
        // then two per counted vertical blank.
        flip(kFbA);
        flip(kFbA);
        for (int vb = 1; vb <= 6; ++vb) {
            wait_vblank();
            ASSERT_EQ(psp_display_vblanks(), (uint64_t)vb);
            flip(kFbA);
            flip(kFbA);
        }
        std::set<std::string> got;
        for (const auto& e : fs::directory_iterator(dir.path())) {
            got.insert(e.path().filename());
            // A full-sized file under each name rules out partly written captures.
            EXPECT_EQ(fs::file_size(e.path()), kPpmBytes) << e.path();
        }
        EXPECT_EQ(got, c.files) << (c.shot ? c.shot : "-") << " / " << (c.every ? c.every : "-");
    }
}

// ---- diagnostic traces ------------------------------------------------------------------

TEST_F(DisplayTrace, SwitchesLogTheirLines) {
    // The switches are set before the first flip and wait, since a switch that is read once would
    // otherwise keep its unset state.
    setenv("QUORVANTIL_LOG", "1", 1);
    setenv("QUORVANTIL_TRACE_FPS", "1", 1);
    setenv("QUORVANTIL_TRACE_VBDT", "2-3", 1);
    setenv("QUORVANTIL_DEBUG_FB", "1", 1);
    plant_frame(kFbA, 512, 3);
    testing::internal::CaptureStderr();
    flip(kFbA);
    for (int i = 0; i < 100; ++i) {
        wait_vblank();
        // Alternates the buffer, starting with kFbB, so each flip changes the address and the
        // change count equals the flip count.
        flip(i % 2 ? kFbA : kFbB);
    }
    const std::string log = testing::internal::GetCapturedStderr();
    struct Want {
        const char* text;
        bool present;
    };
    // The fps line fits the 60th wait: 60 * 16667 us is just over 1 s, and the flips so far are
    // the one before the loop and 59 in it. The range 2-3 includes both ends, so intervals 1 and 4
    // must be absent.
    static const Want wants[] = {
        {"SetFrameBuf changed: 0x00000000 -> 0x04000000 width=512 fmt=3 vb=0\n", true},
        {"SetFrameBuf changed: 0x04000000 -> 0x08800000 width=512 fmt=3 vb=1\n", true},
        {"vbdt[2]: dt=16667 us (1.00 frames)", true},
        {"vbdt[3]: dt=16667 us (1.00 frames)", true},
        {"vbdt[4]:", false},
        {"vbdt[1]:", false},
        {"vblank 100\n", true},
        {"fps[60]: t=1s vblanks=60 flips=60 fbchg=60", true},
        {" wait_ra=0x0:60 flip_ra=0x0:60 ge_cmds=0\n", true},
    };
    for (const Want& w : wants)
        EXPECT_EQ(log.find(w.text) != std::string::npos, w.present) << w.text << "\n--- log:\n" << log;
}

} // namespace
