// The audio channels and the host audio output. Every test starts with the
// device closed, so the device opens afresh with the SDL driver the test picks:
// "held" is the disk driver with an I/O delay of two seconds, four times
// the longest case that holds it (the device runs but does not call back
// within the case, and the test mixes by calling the callback itself; the
// close at the end of the case waits out the delay), "dummy" and "disk" call back in real time, and an unknown driver
// name leaves the program without a device. The test body is the boot
// thread.
#include "fresh_state.h"
#include "guest_kit.h"
#include "printed.h"
#include "temp_dir.h"

#include "runtime/hle.h"
#include "runtime/hle/audio.h"
#include "runtime/hle/audio_out.h"
#include "runtime/hle/services.h"
#include "runtime/threadman.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr uint32_t kBuf = 0x08800000;     // guest sample blocks
constexpr uint32_t kRamEnd = 0x0C000000;  // end of user memory
constexpr uint32_t kVramEnd = 0x04200000;

enum class Device { None, Held, Dummy, Disk };

// The disk driver's output file lives as long as the test.
std::unique_ptr<TempDir> g_dir;

void boot(Device device, const char* clock = nullptr) {
    if (clock) setenv("QUORVANTIL_CLOCK", clock, 1);
    switch (device) {
    case Device::None: setenv("SDL_AUDIODRIVER", "rivo2_no_such_driver", 1); break;
    case Device::Held:
    case Device::Disk:
        g_dir = std::make_unique<TempDir>("rivo2_audio");
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", (*g_dir / "out.raw").c_str(), 1);
        setenv("SDL_DISKAUDIODELAY", device == Device::Held ? "2000" : "1", 1);
        break;
    case Device::Dummy: setenv("SDL_AUDIODRIVER", "dummy", 1); break;
    }
    kit::setup();
    psp_hle_init();
    psp_audio_channels_reset();
}

PspAudioProbe probe(int ring) {
    PspAudioProbe p{};
    EXPECT_EQ(psp_audio_probe(ring, &p), 0);
    return p;
}

std::vector<int16_t> frames(int count, int16_t left, int16_t right) {
    std::vector<int16_t> v((size_t)count * 2);
    for (int i = 0; i < count; ++i) {
        v[2 * i] = left;
        v[2 * i + 1] = right;
    }
    return v;
}

void queue(int ch, const std::vector<int16_t>& v, int vol = PSP_AUDIO_UNITY) {
    psp_audio_output(ch, vol, vol, v.data(), (int)(v.size() / 2));
}

// One pass of the device callback over `count` frames.
std::vector<int16_t> mix(int count) {
    std::vector<int16_t> out((size_t)count * 2, 0x5A5A);
    psp_audio_callback(nullptr, (uint8_t*)out.data(), count * 4);
    return out;
}

// Opens the held device with a block that cannot start, and gives an early
// callback, should the driver's thread make one at the open, time to pass.
void open_held_device() {
    queue(8, frames(1, 0, 0));
    ASSERT_EQ(probe(8).dev_state, 1) << "the disk driver is not available";
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

uint32_t fw(void (*handler)(), std::initializer_list<uint32_t> args) {
    kit::set_args(args);
    handler();
    return kit::reg(PSP_V0);
}

uint32_t reserve(int32_t ch, uint32_t samples = 0) { return fw(hle_ChReserve, {(uint32_t)ch, samples, 0}); }

void plant_block(uint32_t address, int count, int16_t left, int16_t right) {
    const auto v = frames(count, left, right);
    kit::plant(address, v.data(), v.size() * 2);
}

uint64_t host_us() { return psp_host_mono_us(); }

class AudioChannels : public ::testing::Test {
protected:
    hle_test::FreshState fresh_;
};
using AudioOut = AudioChannels;

} // namespace

// ---- channels ------------------------------------------------------------------

TEST_F(AudioChannels, ReserveAndReleaseSequence) {
    boot(Device::None);
    struct Step {
        const char* what;
        void (*handler)();
        uint32_t a0;
        uint32_t expect;
    };
    static const Step steps[] = {
        {"any free", hle_ChReserve, 0xFFFFFFFF, 0},
        {"any free", hle_ChReserve, 0xFFFFFFFF, 1},
        {"any free", hle_ChReserve, 0xFFFFFFFF, 2},
        {"any free", hle_ChReserve, 0xFFFFFFFF, 3},
        {"any free", hle_ChReserve, 0xFFFFFFFF, 4},
        {"any free", hle_ChReserve, 0xFFFFFFFF, 5},
        {"any free", hle_ChReserve, 0xFFFFFFFF, 6},
        {"any free", hle_ChReserve, 0xFFFFFFFF, 7},
        {"none free", hle_ChReserve, 0xFFFFFFFF, PSP_AUDIO_ERR_NO_CHANNEL},
        {"any negative number searches", hle_ChReserve, (uint32_t)-7, PSP_AUDIO_ERR_NO_CHANNEL},
        {"release 2", hle_ChRelease, 2, 0},
        {"the released channel is found", hle_ChReserve, 0xFFFFFFFF, 2},
        {"a reserved channel again", hle_ChReserve, 3, 3},
        {"and once more", hle_ChReserve, 3, 3},
        {"reserve above 7", hle_ChReserve, 8, PSP_AUDIO_ERR_NO_CHANNEL},
        {"reserve far above 7", hle_ChReserve, 0x7FFFFFFF, PSP_AUDIO_ERR_NO_CHANNEL},
        {"release above 7", hle_ChRelease, 8, PSP_AUDIO_ERR_NO_CHANNEL},
        {"release of a negative number", hle_ChRelease, 0xFFFFFFFF, PSP_AUDIO_ERR_NO_CHANNEL},
        {"release 7", hle_ChRelease, 7, 0},
        {"release 7 twice", hle_ChRelease, 7, 0},
        {"lowest free is 7", hle_ChReserve, 0xFFFFFFFF, 7},
    };
    for (const Step& s : steps) EXPECT_EQ(fw(s.handler, {s.a0, 0, 0}), s.expect) << s.what << " a0=" << s.a0;
}

TEST_F(AudioChannels, ResetFreesEveryChannel) {
    boot(Device::None);
    for (int i = 0; i < 8; ++i) reserve(-1);
    EXPECT_EQ(reserve(-1), PSP_AUDIO_ERR_NO_CHANNEL);
    psp_audio_channels_reset();
    EXPECT_EQ(reserve(-1), 0u);
}

TEST_F(AudioChannels, DataLenAndRestLength) {
    boot(Device::None);
    struct Case {
        void (*handler)();
        uint32_t a0, a1, expect;
    };
    static const Case cases[] = {
        {hle_SetChannelDataLen, 0, 1024, 0},
        {hle_SetChannelDataLen, 7, 0, 0},
        {hle_SetChannelDataLen, 8, 256, PSP_AUDIO_ERR_BAD_CHANNEL},
        {hle_SetChannelDataLen, 0xFFFFFFFF, 256, PSP_AUDIO_ERR_BAD_CHANNEL},
        {hle_GetChannelRestLength, 0, 0, 0},
        {hle_GetChannelRestLength, 7, 0, 0},
        {hle_GetChannelRestLength, 8, 0, 0},
        {hle_GetChannelRestLength, 0xFFFFFFFF, 0, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(fw(c.handler, {c.a0, c.a1}), c.expect) << "a0=" << c.a0;
}

// Without a device the blocking outputs pace by the grid, whose due time
// moves by exactly the block's duration.
TEST_F(AudioChannels, BlockingOutputReturnsAndWaitsTheBlock) {
    boot(Device::None);
    plant_block(kBuf, 4096, 100, -100);
    struct Case {
        const char* what;
        uint32_t ch;
        bool reserve;
        uint32_t reserved_samples; // by reservation
        uint32_t data_len;         // 0: not set afterwards
        bool release;              // released before the output
        bool panned;
        uint32_t expect_n;
        uint64_t expect_us;
    };
    static const Case cases[] = {
        {"reserved with 0 samples", 0, true, 0, 0, false, false, 256, 5804},
        {"1024 samples", 1, true, 1024, 0, false, false, 1024, 23219},
        {"data length set later", 2, true, 256, 64, false, true, 64, 1451},
        {"never reserved", 3, false, 0, 0, false, true, 256, 5804},
        {"released channel keeps its size", 4, true, 512, 0, true, false, 512, 11609},
        {"channel above 7 shares ring 8", 8, false, 0, 0, false, false, 256, 5804},
    };
    for (const Case& c : cases) {
        if (c.reserve) {
            ASSERT_EQ(reserve((int32_t)c.ch, c.reserved_samples), c.ch) << c.what;
        }
        if (c.data_len) fw(hle_SetChannelDataLen, {c.ch, c.data_len});
        if (c.release) fw(hle_ChRelease, {c.ch});
        auto output = [&] {
            return c.panned ? fw(hle_OutputPannedBlocking, {c.ch, 0x8000, 0x8000, kBuf})
                            : fw(hle_OutputBlocking, {c.ch, 0x8000, kBuf});
        };
        EXPECT_EQ(output(), c.expect_n) << c.what;
        const uint64_t first = probe((int)c.ch).due_us;
        EXPECT_EQ(output(), c.expect_n) << c.what;
        EXPECT_EQ(probe((int)c.ch).due_us - first, c.expect_us) << c.what;
    }
    // No device: the blocks were discarded, not counted.
    EXPECT_EQ(probe(0).dev_state, -1);
    EXPECT_EQ(probe(0).blocks, 0u);
    EXPECT_EQ(probe(0).allocated, 0u);
}

// Any channel number above 7 shares ring 8 and its pacing: the blocking call
// holds the caller for the block's time, as on channels 0..7, and each such
// channel is said once.
TEST_F(AudioChannels, ChannelsAbove7ArePacedOnRing8) {
    setenv("QUORVANTIL_LOG", "1", 1);
    boot(Device::None);
    plant_block(kBuf, 256, 100, -100);
    testing::internal::CaptureStderr();
    for (const uint32_t ch : {9u, 0xBAD3EF06u}) {
        for (int i = 0; i < 3; ++i) {
            const uint64_t due = probe(8).due_us;
            EXPECT_EQ(fw(hle_OutputPannedBlocking, {ch, 0x8000, 0x8000, kBuf}), 256u) << ch;
            // The caller is back only once its block is due (a loaded host
            // may wake it later, never earlier).
            EXPECT_GE(host_us(), probe(8).due_us) << ch << " block " << i;
            // Every later block moves the grid on by its time (or more, should
            // a late wake-up have left it so far behind that it restarts).
            if (due != 0) {
                EXPECT_GE(probe(8).due_us - due, 5804u) << ch << " block " << i;
            }
        }
    }
    const std::string err = testing::internal::GetCapturedStderr();
    for (const char* line : {"audio: output on channel 9 (0x00000009), outside 0..7: it shares ring 8\n",
                             "audio: output on channel 3134451462 (0xBAD3EF06), outside 0..7: it shares ring 8\n"}) {
        const size_t at = err.find(line);
        EXPECT_NE(at, std::string::npos) << err;
        EXPECT_EQ(err.find(line, at + 1), std::string::npos) << "said twice: " << line;
    }
}

// On the virtual clock every channel's wait is the same hand-over: the
// caller parks, and guest time does not move.
TEST_F(AudioChannels, ChannelsAbove7HandOverOnTheVirtualClock) {
    boot(Device::None, "virtual");
    plant_block(kBuf, 256, 100, -100);
    auto boot_parks = [] {
        const std::string dump = printed(psp_threadman_dump);
        const size_t at = dump.find("boot");
        const size_t parks = dump.find("parks ", at);
        return parks == std::string::npos ? -1L : std::atol(dump.c_str() + parks + 6);
    };
    for (const uint32_t ch : {0u, 9u, 0xBAD3EF06u}) {
        const long before = boot_parks();
        const uint64_t guest = psp_clock_us();
        EXPECT_EQ(fw(hle_OutputBlocking, {ch, 0x8000, kBuf}), 256u) << ch;
        EXPECT_EQ(boot_parks(), before + 1) << ch;
        EXPECT_EQ(psp_clock_us(), guest) << ch;
    }
}

// On the virtual clock the wait is a bare hand-over, so even an absurd block
// size returns at once and guest time does not move.
TEST_F(AudioChannels, OnlyBlocksWhollyInGuestMemoryAreQueued) {
    boot(Device::Held, "virtual");
    open_held_device();
    struct Case {
        const char* what;
        uint32_t samples;
        uint32_t buffer;
        bool queued;
    };
    static const Case cases[] = {
        {"user memory", 256, kBuf, true},
        {"unaligned address", 256, kBuf + 1, true},
        {"last block of user memory", 256, kRamEnd - 1024, true},
        {"crosses the end of user memory", 256, kRamEnd - 512, false},
        {"null buffer", 256, 0, false},
        {"video memory", 256, 0x04000000, true},
        {"crosses the end of video memory", 256, kVramEnd - 4, false},
        {"count whose byte size wraps 32 bits", 0x40000001, kBuf, false},
        {"count larger than all of memory", 0x20000000, kBuf, false},
    };
    const uint64_t guest_t0 = psp_clock_us();
    reserve(0);
    for (const Case& c : cases) {
        fw(hle_SetChannelDataLen, {0, c.samples});
        const uint64_t blocks = probe(0).blocks;
        EXPECT_EQ(fw(hle_OutputBlocking, {0, 0x8000, c.buffer}), c.samples) << c.what;
        EXPECT_EQ(probe(0).blocks - blocks, c.queued ? 1u : 0u) << c.what;
    }
    EXPECT_EQ(psp_clock_us(), guest_t0);
    EXPECT_EQ(probe(0).due_us, 0u);
}

TEST_F(AudioChannels, VolumesReachTheRing) {
    boot(Device::Held, "virtual");
    open_held_device();
    struct Case {
        const char* what;
        bool panned;
        uint32_t vol_a, vol_b;
        int16_t in_l, in_r, out_l, out_r;
    };
    static const Case cases[] = {
        {"unity", false, 0x8000, 0, 1234, -1234, 1234, -1234},
        {"half", false, 0x4000, 0, 20000, -20000, 10000, -10000},
        {"arithmetic shift of a negative sample", false, 0x4000, 0, -1, -3, -1, -2},
        {"full scale at unity", false, 0x8000, 0, -32768, 32767, -32768, 32767},
        {"above unity is unity", false, 0x10000, 0, 1000, 2000, 1000, 2000},
        {"negative volume is silence", false, 0xFFFFFFFF, 0, 1000, 2000, 0, 0},
        {"panned left", true, 0x8000, 0, 5000, 5000, 5000, 0},
        {"panned right quarter", true, 0, 0x2000, 8000, 8000, 0, 2000},
    };
    fw(hle_SetChannelDataLen, {0, 2048});
    for (const Case& c : cases) {
        plant_block(kBuf, 2048, c.in_l, c.in_r);
        if (c.panned) {
            fw(hle_OutputPannedBlocking, {0, c.vol_a, c.vol_b, kBuf});
        } else {
            fw(hle_OutputBlocking, {0, c.vol_a, kBuf});
        }
        const auto out = mix(2048);
        EXPECT_EQ(out[0], c.out_l) << c.what;
        EXPECT_EQ(out[1], c.out_r) << c.what;
        EXPECT_EQ(out[4094], c.out_l) << c.what;
        EXPECT_EQ(out[4095], c.out_r) << c.what;
    }
}

TEST_F(AudioChannels, TraceLinesUnderTheSasSwitch) {
    setenv("CORVANDEL_TRACE_SAS", "1", 1);
    boot(Device::None);
    testing::internal::CaptureStderr();
    reserve(-1, 512);
    fw(hle_SetChannelDataLen, {0, 1024});
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("audio: ChReserve ch -1 samples 512 format 0\n"), std::string::npos) << err;
    EXPECT_NE(err.find("audio: SetChannelDataLen ch 0 samples 1024\n"), std::string::npos) << err;
}

// ---- host output: rings ----------------------------------------------------------

TEST_F(AudioOut, SettingsAreClamped) {
    struct Case {
        void (*set)(int);
        int (*get)();
        int in, out;
    };
    static const Case cases[] = {
        {psp_audio_set_master_volume, psp_audio_get_master_volume, -5, 0},
        {psp_audio_set_master_volume, psp_audio_get_master_volume, 70, 70},
        {psp_audio_set_master_volume, psp_audio_get_master_volume, 150, 100},
        {psp_audio_set_bgm_offset_ms, psp_audio_get_bgm_offset_ms, -200, -150},
        {psp_audio_set_bgm_offset_ms, psp_audio_get_bgm_offset_ms, 42, 42},
        {psp_audio_set_bgm_offset_ms, psp_audio_get_bgm_offset_ms, 151, 150},
    };
    for (const Case& c : cases) {
        c.set(c.in);
        EXPECT_EQ(c.get(), c.out) << c.in;
    }
}

// A 256-frame device buffer (the default buffer setting of 16 ms).
TEST_F(AudioOut, StartRuleAtTheDefaultBuffer) {
    boot(Device::Held);
    open_held_device();
    ASSERT_EQ(probe(0).dev_samples, 256);
    struct Case {
        int ring, block;
        uint32_t target;
        uint32_t playing[3]; // after the first, second and third block
    };
    static const Case cases[] = {
        {0, 256, 608, {0, 0, 1}},
        {1, 512, 608, {0, 1, 1}},
        {2, 513, 608, {1, 1, 1}},
        {3, 2048, 1908, {1, 1, 1}},
    };
    for (const Case& c : cases) {
        for (int k = 0; k < 3; ++k) {
            queue(c.ring, frames(c.block, 1, 1));
            const PspAudioProbe p = probe(c.ring);
            EXPECT_EQ(p.target, c.target) << "block " << c.block;
            EXPECT_EQ(p.playing, c.playing[k]) << "block " << c.block << " #" << k;
            EXPECT_EQ(p.queued, (uint32_t)(c.block * (k + 1)));
        }
    }
}

// A 1024-frame device buffer (buffer setting 40 at the open); the buffer
// setting and the latency are read again at every block.
TEST_F(AudioOut, PrefillTargets) {
    setenv("QUORVANTIL_AUDIO_BUF_MS", "high", 1);
    boot(Device::Held);
    open_held_device();
    ASSERT_EQ(probe(0).dev_samples, 1024);
    struct Case {
        const char* buf;
        const char* latency;
        int bgm_ms;
        int block;
        uint32_t target;
    };
    static const Case cases[] = {
        {"40", "", 0, 256, 1817},
        {"16", "", 0, 256, 1376},
        {"19", "", 0, 256, 1376},
        {"20", "", 0, 256, 1817},
        {"normal", "", 0, 256, 1817},
        {"", "", 0, 256, 1376},
        {"-3", "", 0, 256, 1817},
        {"40", "", 0, 2048, 2676},
        {"40", "", -150, 2048, 9290},
        {"40", "", 150, 2048, 1817},
        {"40", "", 0, 600, 1817},
        {"40", "", 0, 512, 1817},
        {"40", "100", 0, 256, 4410},
        {"40", "10", 0, 256, 1817},
        {"40", "-100", 0, 256, 1817},
        {"40", "1000", 0, 256, 22050},
        {"40", "", -150, 30000, 22050},
    };
    for (const Case& c : cases) {
        setenv("QUORVANTIL_AUDIO_BUF_MS", c.buf, 1);
        setenv("QUORVANTIL_AUDIO_LATENCY_MS", c.latency, 1);
        psp_audio_set_bgm_offset_ms(c.bgm_ms);
        queue(1, frames(c.block, 0, 0));
        EXPECT_EQ(probe(1).target, c.target)
            << "buf=" << c.buf << " latency=" << c.latency << " bgm=" << c.bgm_ms << " block=" << c.block;
        psp_audio_channel_stop(1);
        mix(c.block); // drain, so the ring never fills up
    }
}

TEST_F(AudioOut, KeyTrim) {
    setenv("QUORVANTIL_KEY_TRIM", "30", 1);
    boot(Device::Held);
    open_held_device();
    struct Case {
        int trim_ms;
        int block;
        uint32_t key_trim;
    };
    static const Case cases[] = {
        {0, 256, 30}, {0, 257, 0}, {10, 256, 441}, {10, 100, 441}, {10, 512, 0}, {60, 256, 2205}, {-5, 256, 30},
    };
    for (const Case& c : cases) {
        psp_audio_set_key_trim_ms(c.trim_ms);
        queue(0, frames(c.block, 0, 0));
        EXPECT_EQ(probe(0).key_trim, c.key_trim) << c.trim_ms << " ms, block " << c.block;
    }
    // The variable was read once.
    setenv("QUORVANTIL_KEY_TRIM", "99", 1);
    psp_audio_set_key_trim_ms(0);
    queue(0, frames(8, 0, 0));
    EXPECT_EQ(probe(0).key_trim, 30u);
}

TEST_F(AudioOut, BlocksThatDoNotFitAreDroppedWhole) {
    boot(Device::Held);
    open_held_device();
    const auto big = frames(44101, 7, 7);
    struct Case {
        const char* what;
        int count;
        bool null;
        uint32_t queued, dropped, blocks;
    };
    static const Case cases[] = {
        {"more than the ring holds", 44101, false, 0, 1, 0},
        {"no frames", 0, false, 0, 1, 0},
        {"negative count", -4, false, 0, 1, 0},
        {"no pointer", 256, true, 0, 1, 0},
        {"exactly a second", 44100, false, 44100, 1, 1},
        {"one frame too many", 1, false, 44100, 2, 1},
    };
    for (const Case& c : cases) {
        psp_audio_output(0, 0x8000, 0x8000, c.null ? nullptr : big.data(), c.count);
        const PspAudioProbe p = probe(0);
        EXPECT_EQ(p.queued, c.queued) << c.what;
        EXPECT_EQ(p.dropped, c.dropped) << c.what;
        EXPECT_EQ(p.blocks, c.blocks) << c.what;
    }
}

// The probe's peak is the largest magnitude queued on the ring after the
// volumes, kept over blocks; a silent block leaves it, and rings keep
// their own.
TEST_F(AudioOut, ThePeakIsTheLoudestSampleQueued) {
    boot(Device::Held);
    open_held_device();
    EXPECT_EQ(probe(0).peak, 0u);
    const auto quiet = frames(256, 0, 0), loud = frames(256, -1200, 300), soft = frames(256, 100, -100);
    psp_audio_output(0, 0x8000, 0x8000, quiet.data(), 256);
    EXPECT_EQ(probe(0).peak, 0u) << "silence";
    psp_audio_output(0, 0x4000, 0x8000, loud.data(), 256);
    EXPECT_EQ(probe(0).peak, 600u) << "half the left volume";
    psp_audio_output(0, 0x8000, 0x8000, soft.data(), 256);
    EXPECT_EQ(probe(0).peak, 600u) << "a softer block keeps the peak";
    EXPECT_EQ(probe(1).peak, 0u) << "another ring";
}

TEST_F(AudioOut, MixSaturatesAndAppliesTheMasterVolume) {
    boot(Device::Held);
    open_held_device();
    struct Case {
        const char* what;
        int16_t a, b; // rings 0 and 1; 0 = ring not fed
        int master;
        int16_t out;
    };
    static const Case cases[] = {
        {"one ring", 1234, 0, 100, 1234},
        {"two rings add", 1000, -300, 100, 700},
        {"positive saturation", 30000, 30000, 100, 32767},
        {"negative saturation", -30000, -30000, 100, -32768},
        {"half of full scale", 32767, 0, 50, 16383},
        {"half of negative full scale", -32768, 0, 50, -16384},
        {"saturation comes before the volume", 30000, 30000, 50, 16383},
        {"toward zero", -3, 0, 50, -1},
        {"muted", 20000, 0, 0, 0},
    };
    for (const Case& c : cases) {
        psp_audio_set_master_volume(c.master);
        if (c.a) queue(0, frames(2048, c.a, c.a));
        if (c.b) queue(1, frames(2048, c.b, c.b));
        const auto out = mix(2048);
        EXPECT_EQ(out[0], c.out) << c.what;
        EXPECT_EQ(out[1], c.out) << c.what;
        EXPECT_EQ(out[4095], c.out) << c.what;
    }
    psp_audio_set_master_volume(100);
    // A stream of an odd length is zeroed whole; only whole frames are mixed.
    queue(0, frames(2048, 77, 77));
    std::vector<uint8_t> odd(4 * 3 + 2, 0xEE);
    psp_audio_callback(nullptr, odd.data(), (int)odd.size());
    int16_t last[2];
    std::memcpy(last, odd.data() + 8, 4);
    EXPECT_EQ(last[0], 77);
    EXPECT_EQ(odd[12], 0);
    EXPECT_EQ(odd[13], 0);
    EXPECT_EQ(probe(0).queued, 2045u);
}

TEST_F(AudioOut, RingPositionsWrap) {
    boot(Device::Held);
    open_held_device();
    for (int k = 0; k < 21; ++k) {
        queue(0, frames(2048, (int16_t)k, (int16_t)k));
        mix(2048);
    }
    std::vector<int16_t> ramp(2 * 2048);
    for (int i = 0; i < 2048; ++i) {
        ramp[2 * i] = (int16_t)(i * 13 - 13000);
        ramp[2 * i + 1] = (int16_t)(13000 - i * 11);
    }
    queue(0, ramp);
    EXPECT_EQ(probe(0).write_pos, 21u * 2048 + 2048 - 44100);
    const auto out = mix(2048);
    EXPECT_EQ(out, ramp);
    EXPECT_EQ(probe(0).read_pos, probe(0).write_pos);
}

TEST_F(AudioOut, UnderrunsAreCountedOncePerEpisode) {
    boot(Device::Held);
    open_held_device();
    queue(0, frames(2048, 5, 5));
    auto out = mix(2048 + 256);
    EXPECT_EQ(out[2 * 2047], 5);
    EXPECT_EQ(out[2 * 2048], 0);
    PspAudioProbe p = probe(0);
    EXPECT_EQ(p.playing, 1u);
    EXPECT_EQ(p.underrun, 1u);
    EXPECT_EQ(p.underruns, 1u);
    EXPECT_EQ(p.silence, 256u);
    mix(256);
    p = probe(0);
    EXPECT_EQ(p.underruns, 1u);
    EXPECT_EQ(p.silence, 512u);
    // Playing resumes with the next block, no new prefill needed.
    queue(0, frames(100, 6, 6));
    EXPECT_EQ(probe(0).underrun, 0u);
    out = mix(256);
    EXPECT_EQ(out[0], 6);
    p = probe(0);
    EXPECT_EQ(p.underruns, 2u);
    EXPECT_EQ(p.underruns_other, 2u);
    EXPECT_EQ(p.silence, 512u + 156);
    // More than 100 ms after the last block the producer has stopped: the
    // ring stops quietly and must prefill again.
    std::this_thread::sleep_for(std::chrono::milliseconds(110));
    mix(256);
    p = probe(0);
    EXPECT_EQ(p.playing, 0u);
    EXPECT_EQ(p.underruns, 2u);
    EXPECT_EQ(p.silence, 512u + 156);
    queue(0, frames(256, 1, 1));
    EXPECT_EQ(probe(0).playing, 0u);
}

TEST_F(AudioOut, ReleasedChannelsPlayOut) {
    boot(Device::Held);
    open_held_device();
    // Ring 0 plays; ring 1 still prefills (256 of 608 frames); ring 2 is idle.
    queue(0, frames(2048, 9, 9));
    queue(1, frames(256, 4, 4));
    struct Case {
        uint32_t ch;
        uint32_t playing_after_release, stopping_after_release;
        int16_t first_out;
    };
    static const Case cases[] = {
        {0, 1, 1, 9},
        {1, 1, 1, 4},
        {2, 0, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fw(hle_ChRelease, {c.ch}), 0u);
        const PspAudioProbe p = probe((int)c.ch);
        EXPECT_EQ(p.playing, c.playing_after_release) << c.ch;
        EXPECT_EQ(p.stopping, c.stopping_after_release) << c.ch;
    }
    const auto out = mix(4096);
    EXPECT_EQ(out[0], 13);          // both rings play out together
    EXPECT_EQ(out[2 * 300], 9);     // ring 1 drained after 256 frames
    EXPECT_EQ(out[2 * 2048], 0);
    for (const Case& c : cases) {
        const PspAudioProbe p = probe((int)c.ch);
        EXPECT_EQ(p.playing, 0u) << c.ch;
        EXPECT_EQ(p.stopping, 0u) << c.ch;
        EXPECT_EQ(p.underruns, 0u) << c.ch;
    }
    // A stopped ring prefills again before it plays.
    queue(1, frames(256, 4, 4));
    EXPECT_EQ(probe(1).playing, 0u);
    psp_audio_channel_stop(9); // out of range: ignored
}

TEST_F(AudioOut, ReportLines) {
    setenv("CORVANDEL_LOG", "1", 1);
    boot(Device::Held);
    open_held_device();
    queue(0, frames(2048, 16384, -16384));
    queue(0, frames(2048, 16384, 0));
    psp_audio_output(0, 0x8000, 0x8000, frames(44100, 1, 1).data(), 44100);
    mix(1024);
    mix(1024);
    testing::internal::CaptureStderr();
    corvandel_audio_report();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("corvandel_audio_report: ch0 blocks=2 samples/block=2048 underruns=0 (play=0 other=0) "
                       "silence=0 dropped=1 ring_min=2048 ring_avg=2560 ring_max=3072 avg_ms=58.0\n"),
              std::string::npos)
        << err;
    // The warm-up block of ring 8 counts; rings without blocks print nothing.
    EXPECT_NE(err.find("corvandel_audio_report: ch8 blocks=1 "), std::string::npos) << err;
    EXPECT_EQ(err.find("corvandel_audio_report: ch1 "), std::string::npos) << err;
    // 1 + 2048 + 2048 frames; peaks 0 (warm-up), 16384, 16384.
    EXPECT_NE(err.find("corvandel_audio_report: blocks=3 maxblocks=16384 frames=4097 mean_dBFS=-6.0 "
                       "max_dBFS=-6.0 min_dBFS=-inf\n"),
              std::string::npos)
        << err;
}

TEST_F(AudioOut, ReportWithoutBlocks) {
    setenv("CORVANDEL_LOG", "1", 1);
    boot(Device::None);
    testing::internal::CaptureStderr();
    corvandel_audio_report();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("corvandel_audio_report: blocks=0 maxblocks=0 frames=0 mean_dBFS=-inf max_dBFS=-inf "
                       "min_dBFS=0.0\n"),
              std::string::npos)
        << err;
}

TEST_F(AudioOut, UnderrunTraceLine) {
    setenv("QUORVANTIL_TRACE_AUDIO", "1", 1);
    boot(Device::Held);
    open_held_device();
    queue(3, frames(2048, 1, 1));
    testing::internal::CaptureStderr();
    mix(4096);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("audio: underrun ch3 vblank=0 scene=0 level=0 target=1908\n"), std::string::npos) << err;
}

// ---- host output: pacing and the device --------------------------------------

TEST_F(AudioOut, NoDeviceGridKeepsGuestTime) {
    boot(Device::None);
    plant_block(kBuf, 256, 1, 1);
    const uint64_t guest_t0 = psp_clock_us();
    for (int i = 0; i < 20; ++i) ASSERT_EQ(fw(hle_OutputBlocking, {0, 0x8000, kBuf}), 256u);
    const uint64_t spent = psp_clock_us() - guest_t0;
    EXPECT_GE(spent, 20u * 5804 - 2000);
    EXPECT_LT(spent, 20u * 5804 + 500000);
    EXPECT_EQ(probe(0).dev_state, -1);
    EXPECT_EQ(probe(0).blocks, 0u);
    EXPECT_EQ(probe(0).dropped, 0u);
}

TEST_F(AudioOut, GridRestartsWhenFarBehind) {
    boot(Device::None);
    struct Case {
        int idle_ms;
        bool restart;
    };
    static const Case cases[] = {{40, false}, {150, true}};
    // A loaded host can stall this thread long enough to change what the
    // case shows (a 40 ms idle that lasts past the grid's slack): such a
    // round is taken again, a few times at most.
    for (const Case& c : cases) {
        bool shown = false;
        std::string last;
        for (int round = 0; round < 5 && !shown; ++round) {
            psp_audio_wait(0, 5804);
            std::this_thread::sleep_for(std::chrono::milliseconds(c.idle_ms));
            const uint64_t due = probe(0).due_us;
            const uint64_t t0 = host_us();
            psp_audio_wait(0, 5804);
            const uint64_t t1 = host_us();
            const uint64_t now_due = probe(0).due_us;
            if (c.restart) {
                shown = now_due >= t0 + 5804 && now_due < t0 + 5804 + 20000;
            } else {
                // Still on the grid: the block was due already, so no sleep.
                if (t0 > due + 90000) continue; // this round idled past the slack
                shown = now_due == due + 5804 && t1 - t0 < 3000u;
            }
            last = "due " + std::to_string(due) + " now_due " + std::to_string(now_due) + " t0 " +
                   std::to_string(t0) + " t1 " + std::to_string(t1);
        }
        EXPECT_TRUE(shown) << c.idle_ms << " ms: " << last;
    }
}

TEST_F(AudioOut, GridMayRunAhead) {
    setenv("QUORVANTIL_AUDIO_AHEAD_MS", "50", 1);
    boot(Device::None);
    const uint64_t t0 = host_us();
    for (int i = 0; i < 8; ++i) psp_audio_wait(0, 5804); // 46 ms ahead at most
    EXPECT_LT(host_us() - t0, 20000u);
    for (int i = 0; i < 4; ++i) psp_audio_wait(0, 5804);
    EXPECT_GE(host_us() - t0, 4u * 5804 - 6000);
}

// The device runs but has not called back for 200 ms: the producer paces by
// the grid rather than waiting on a ring that nothing drains.
TEST_F(AudioOut, StalledDeviceFallsBackToTheGrid) {
    boot(Device::Held);
    open_held_device();
    std::this_thread::sleep_for(std::chrono::milliseconds(210));
    plant_block(kBuf, 2048, 1, 1);
    reserve(0, 2048);
    const uint64_t t0 = host_us();
    for (int i = 0; i < 4; ++i) EXPECT_EQ(fw(hle_OutputBlocking, {0, 0x8000, kBuf}), 2048u);
    const uint64_t spent = host_us() - t0;
    EXPECT_GE(spent, 4u * 46439 - 6000);
    EXPECT_LT(spent, 4u * 46439 + 500000);
    const PspAudioProbe p = probe(0);
    EXPECT_EQ(p.queued, 4u * 2048);
    EXPECT_NE(p.due_us, 0u);
}

TEST_F(AudioOut, DummyDevicePacesByTheRing) {
    setenv("QUORVANTIL_AUDIO_BUF_MS", "40", 1);
    boot(Device::Dummy);
    plant_block(kBuf, 2048, 300, -300);
    reserve(0, 2048);
    const uint64_t guest_t0 = psp_clock_us();
    uint32_t most = 0;
    for (int i = 0; i < 12; ++i) {
        ASSERT_EQ(fw(hle_OutputBlocking, {0, 0x8000, kBuf}), 2048u);
        most = std::max(most, probe(0).queued);
    }
    PspAudioProbe p = probe(0);
    ASSERT_EQ(p.dev_state, 1) << "the dummy driver is not available";
    EXPECT_EQ(p.dev_samples, 1024);
    EXPECT_EQ(p.target, 2676u);
    EXPECT_LE(most, 2676u);
    EXPECT_NE(p.last_cb_us, 0u);
    // 12 blocks are 557 ms of sound, of which at most 2676 frames stay queued.
    EXPECT_GE(psp_clock_us() - guest_t0, 12u * 46439 - 2676u * 1000000 / 44100 - 30000);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (probe(0).playing && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    p = probe(0);
    EXPECT_EQ(p.queued, 0u);
    EXPECT_EQ(p.playing, 0u);
}

// With a running device, too, a channel above 7 is queued on ring 8 and the
// blocking call waits for ring 8 to drain, whatever the channel word's top
// bit: the caller is held for the sound it queued beyond the ring's target.
TEST_F(AudioOut, DummyDevicePacesChannelsAbove7OnRing8) {
    setenv("QUORVANTIL_AUDIO_BUF_MS", "40", 1);
    boot(Device::Dummy);
    plant_block(kBuf, 2048, 300, -300);
    for (const uint32_t ch : {9u, 0xBAD3EF06u}) {
        const uint64_t blocks = probe(8).blocks, guest_t0 = psp_clock_us();
        uint32_t most = 0;
        for (int i = 0; i < 12; ++i) {
            ASSERT_EQ(fw(hle_OutputBlocking, {ch, 0x8000, kBuf}), 256u) << ch;
            most = std::max(most, probe(8).queued);
        }
        ASSERT_EQ(probe(8).dev_state, 1) << "the dummy driver is not available";
        EXPECT_EQ(probe(8).blocks - blocks, 12u) << ch;
        EXPECT_LE(most, 2676u) << ch;
        // 12 blocks of 256 frames are 70 ms of sound, of which at most the
        // ring's target stays queued.
        EXPECT_GE(psp_clock_us() - guest_t0, 12u * 5804 - 2676u * 1000000 / 44100 - 5000) << ch;
    }
    EXPECT_EQ(probe(0).blocks, 0u) << "nothing of those channels reached ring 0";
}

TEST_F(AudioOut, DiskDeviceReceivesTheMix) {
    boot(Device::Disk);
    std::vector<int16_t> ramp(2 * 4096);
    for (int i = 0; i < 4096; ++i) {
        ramp[2 * i] = (int16_t)(i * 7 - 14000);
        ramp[2 * i + 1] = (int16_t)(14001 - i * 5);
    }
    queue(2, ramp);
    ASSERT_EQ(probe(2).dev_state, 1) << "the disk driver is not available";
    ASSERT_EQ(probe(2).playing, 1u);
    const auto path = *g_dir / "out.raw";
    // The driver writes through a buffered file: wait until the block and a
    // good stretch of silence after it have reached the disk.
    std::vector<int16_t> file;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    size_t at = std::string::npos;
    while (std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::ifstream in(path, std::ios::binary);
        std::vector<char> raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        file.assign(raw.size() / 2, 0);
        std::memcpy(file.data(), raw.data(), file.size() * 2);
        for (size_t i = 0; i + 1 < file.size() && at == std::string::npos; i += 2) {
            if (file[i] == ramp[0] && file[i + 1] == ramp[1]) at = i;
        }
        if (at != std::string::npos && file.size() >= at + ramp.size() + 32768) break;
    }
    ASSERT_NE(at, std::string::npos) << file.size() << " samples on disk";
    ASSERT_GE(file.size(), at + ramp.size());
    EXPECT_TRUE(std::equal(ramp.begin(), ramp.end(), file.begin() + (ptrdiff_t)at));
    EXPECT_EQ(file[at + ramp.size()], 0);
    EXPECT_EQ(probe(2).queued, 0u);
}
