// The sound system: static construction, the start-up's calls in order,
// the per-frame step, the audio thread's grains through the real SAS and
// audio services and its exit path, and the song interface.
#include "sound_kit.h"
#include "guest/crt/exports.h"
#include "guest/system/exports.h"

using namespace sound_kit;

namespace {

constexpr uint32_t kStreamCtor = 0x159CC, kStreamStep = 0x164C4, kStreamStop = 0x15A60;
constexpr uint32_t kSetRequest = 0x1646C, kStreamStart = 0x15BA8, kPause = 0x15E54, kFadeStop = 0x15DD4;
constexpr uint32_t SP = SOUND_STREAM_PLAYER;

// Fakes the firmware and heap calls the start-up makes, so its order can be read from the log
// without real modules, channels or threads.
void fake_start_up_firmware() {
    for (uint32_t n : {kNidLoadModule, kNidDcache, kNidSasInit, kNidPitch, kNidSimpleAdsr, kNidVolume,
                       kNidOutputMode, kNidRevEvol, kNidDataLen, kNidStartThread, kNidMemset})
        nid(n, 0);
    uint32_t ch = 0;
    // Hands out channels 0, 1, 2 and so on by overwriting v0. The counter is captured by value
    // because the lambda outlives this function, and each new set of fakes counts from 0 again.
    nid(kNidChReserve, 0, [ch]() mutable { psp_cpu.gpr[PSP_V0] = ch++; });
    nid(kNidCreateThread, 0x4321);
    fake_heap();
}

} // namespace

TEST(SoundSystem, StaticInitialiserBuildsBothMembers) {
    ASSERT_NO_FATAL_FAILURE(setup());
    at(kStreamCtor);
    at(crt::REGISTER_STATIC_DTOR);
    // The fake zeroes the word its first argument points to; one that only logged would leave the
    // old contents there.
    at(0xDC7B8, 0, [] { psp_write32(psp_cpu.gpr[PSP_A0], 0); });
    // A nonzero pattern, so that the zeros and the 0xFFFF checked below must have been written by
    // the initialiser.
    kit::fill(P, 24, 0xEE);
    checked_call(0x17D6C);
    EXPECT_EQ(psp_read32(S + 0xEAC8), 0xF7510u);
    EXPECT_EQ(psp_read16(P), 0xFFFFu);
    EXPECT_EQ(psp_read32(P + VP_MASK), 0u);
    EXPECT_EQ(psp_read32(P + VP_LIST), 0u);
    EXPECT_EQ(calls_to(kStreamCtor).at(0).args[0], SP);
    EXPECT_EQ(calls_to(crt::REGISTER_STATIC_DTOR).at(0).args[0], 0xF3470u);
    // The destructor is registered last, once the stream player has been constructed.
    EXPECT_EQ(order(), (std::vector<uint32_t>{0xDC7B8, kStreamCtor, crt::REGISTER_STATIC_DTOR}));
}

TEST(SoundSystem, StartUpCallsInOrder) {
    // 0xFFFF stands for no arena: the heap calls are skipped and the two buffer pointers are left
    // as they were.
    for (uint32_t arena : {0x400u, 0xFFFFu}) {
        ASSERT_NO_FATAL_FAILURE(setup());
        fake_start_up_firmware();
        kit::plant32(S + 0x840, {0xAAAA, 0xBBBB});
        // Bit 16 is set on purpose. Only the low half of the argument counts, so 0x10400 is stored
        // as 0x400 and 0x1FFFF is still taken as no arena.
        checked_call(0x177E8, {S, 0x10000 | arena, 0xC00000});
        std::vector<uint32_t> want;
        if (arena != 0xFFFF) want = {sys::HEAP_CREATE_POOL_ARENA, sys::HEAP_ENTER_ARENA, sys::HEAP_ALLOC,
                                     sys::HEAP_ALLOC, sys::HEAP_LEAVE_ARENA};
        for (uint32_t n : {kNidLoadModule, kNidLoadModule, kNidLoadModule}) want.push_back(n);
        want.push_back(kNidMemset); // the channel library's two record tables
        want.push_back(kNidMemset);
        for (int i = 0; i < 4; ++i) want.push_back(kNidChReserve);
        want.push_back(kNidDataLen);
        want.push_back(kNidSasInit);
        // Start-up goes through the SAS start-up wrapper's voice set-up, so 96 calls follow the
        // initialisation. The full list is 119 calls with an arena and 114 without.
        for (int v = 0; v < 32; ++v) {
            want.push_back(kNidPitch);
            want.push_back(kNidSimpleAdsr);
            want.push_back(kNidVolume);
        }
        for (uint32_t n : {kNidOutputMode, kNidRevEvol, kNidDcache, kNidDcache, kNidCreateThread, kNidStartThread})
            want.push_back(n);
        want.push_back(kNidMemset); // the voice player's records
        ASSERT_EQ(order(), want) << std::hex << arena;

        EXPECT_EQ(psp_read16(S), arena);
        EXPECT_EQ(psp_read32(S + 4), 1u);
        EXPECT_EQ(psp_read32(S + 8), 0xFFFFFFFFu);
        EXPECT_EQ(psp_read32(S + 12), 0x4321u);
        // Two output blocks, 1024 bytes apart (1088 - 64): room for 256 stereo frames of 16-bit
        // samples each.
        EXPECT_EQ(psp_read32(S + 16), S + 64);
        EXPECT_EQ(psp_read32(S + 20), S + 1088);
        EXPECT_EQ(psp_read16(P), arena);
        const auto modules = calls_to(kNidLoadModule);
        EXPECT_EQ(modules[0].args[0], 0x300u);
        EXPECT_EQ(modules[2].args[0], 0x302u);
        // The channel length and the SAS grain are both 256, so one mixed block fills exactly one
        // output.
        EXPECT_EQ(calls_to(kNidDataLen)[0].args[1], 256u);
        EXPECT_EQ(calls_to(kNidSasInit)[0].args[1], 0x100u);
        EXPECT_EQ(calls_to(kNidRevEvol)[0].args[1], 0xC00u);
        EXPECT_EQ(calls_to(kNidRevEvol)[0].args[2], 0xC00u);
        const Rec thread = calls_to(kNidCreateThread)[0];
        EXPECT_EQ(thread.args[0], 0xE6758u);
        // The entry point is the function that the audio thread tests below call directly.
        EXPECT_EQ(thread.args[1], 0x17ADCu);
        EXPECT_EQ(thread.args[2], 0x10u);
        EXPECT_EQ(thread.args[3], 0x10000u);
        EXPECT_EQ(thread.args[4], 0u);
        EXPECT_EQ(thread.args[5], 0u);
        const Rec start = calls_to(kNidStartThread)[0];
        EXPECT_EQ(start.args[0], 0x4321u);
        // The thread gets an 8-byte argument block whose first word points to the pair of block
        // pointers at S + 16.
        EXPECT_EQ(start.args[1], 8u);
        EXPECT_EQ(psp_read32(start.args[2]), S + 16) << "the block is in the start-up's frame";
        if (arena == 0xFFFF) {
            EXPECT_EQ(psp_read32(S + 0x840), 0xAAAAu);
            EXPECT_EQ(psp_read32(S + 0x844), 0xBBBBu);
        } else {
            const auto create = calls_to(sys::HEAP_CREATE_POOL_ARENA)[0];
            EXPECT_EQ(create.args[1], 0x400u);
            EXPECT_EQ(create.args[2], 0xC00000u);
            const auto allocs = calls_to(sys::HEAP_ALLOC);
            // The sizes are 0x40000 and 0x10000 plus two bytes each. The stream player's open
            // records the same two sizes, without the extra bytes, for its buffers.
            EXPECT_EQ(allocs[0].args[1], 0x40002u);
            EXPECT_EQ(allocs[0].args[2], 4u);
            EXPECT_EQ(allocs[1].args[1], 0x10002u);
            EXPECT_EQ(psp_read32(S + 0x840), 0x09000000u);
            // The first address is fixed by the fake heap; for the second it is enough that a
            // pointer was stored over the planted one.
            EXPECT_NE(psp_read32(S + 0x844), 0u);
        }
    }
}

TEST(SoundSystem, StepDoesNothingBeforeStartUp) {
    ASSERT_NO_FATAL_FAILURE(setup());
    at(kStreamStep, 0x66);
    // A marker value: it must survive the step while the word at S + 4 is zero, and be replaced
    // once that word is set.
    psp_write32(P + VP_MASK, 5);
    checked_call(0x179DC, {S});
    EXPECT_TRUE(log().empty());
    EXPECT_EQ(psp_read32(P + VP_MASK), 5u);
    psp_write32(S + 4, 1);
    psp_write32(P + VP_DROPPED, 9);
    EXPECT_EQ(checked_call(0x179DC, {S}), 0x66u);
    EXPECT_EQ(psp_read32(P + VP_MASK), 0xFFFFFFFFu);
    EXPECT_EQ(psp_read32(P + VP_DROPPED), 0u);
    EXPECT_EQ(calls_to(kStreamStep).at(0).args[0], SP);
}

// Grains through the real SAS and the real panned output; the output
// wrapper counts the grains and clears the running flag after the fourth.
TEST(SoundSystem, AudioThreadAlternatesBlocksThroughTheRealServices) {
    ASSERT_NO_FATAL_FAILURE(setup());
    kit::plant32(PCM_SLOTS, {0, 1, 2});
    // The real start-up gives the voices their pitch and envelope, but also zero volume, which is
    // why the volume is set again below.
    ASSERT_EQ(kit::call(0xCCC08, {0x100}), 0u);
    // A 48-byte header comes first, so the voice starts at 0x08200030 and has 4 blocks, 64 bytes.
    // Those hold 4 x 28 = 112 samples, less than one 256-frame grain, so only the loop flags keep
    // all four grains loud.
    std::vector<uint8_t> vag(48 + 16 * 4, 0);
    for (size_t b = 0; b < 4; ++b) {
        vag[48 + 16 * b + 1] = b == 0 ? 6 : b == 3 ? 3 : 2;
        for (size_t i = 2; i < 16; ++i) vag[48 + 16 * b + i] = 0x55;
    }
    kit::plant(0x08200000, vag.data(), vag.size());
    kit::call(0xCCF14, {0, 0x08200030, 64, 1});
    kit::call(0xCCE60, {0, 0x1000, 0x1000, 0, 0});
    kit::call(0xCCD08, {0});
    // The start-up itself is not run here, so the running flag and the two block pointers it would
    // leave are written by hand.
    psp_write32(S + 4, 1);
    psp_write32(S + 16, S + 64);
    psp_write32(S + 20, S + 1088);
    std::vector<uint32_t> blocks;
    std::vector<bool> loud;
    kit::fake_nid(kNidPanned, 0, [&] {
        uint32_t* r = psp_cpu.gpr;
        blocks.push_back(r[PSP_A3]);
        EXPECT_EQ(r[PSP_A0], 1u);
        EXPECT_EQ(r[PSP_A1], 0x8000u);
        EXPECT_EQ(r[PSP_A2], 0x8000u);
        bool any = false;
        // Looked at inside the call, because the same block is mixed again two grains later and
        // its earlier contents are gone by the end.
        for (uint32_t i = 0; i < 512; ++i) any = any || psp_read16(r[PSP_A3] + 2 * i) != 0;
        loud.push_back(any);
        // Hands on to the real output service with the registers untouched, so the thread runs
        // against its real behaviour.
        hle_OutputPannedBlocking();
        // The thread loops for as long as the flag is set, so without this the call would not
        // return.
        if (blocks.size() == 4) psp_write32(S + 4, 0);
    });
    nid(kNidExitThread);
    kit::plant32(0x08500000, {S + 16, 0x12345678});
    EXPECT_EQ(checked_call(0x17ADC, {8, 0x08500000}), 0u);
    EXPECT_EQ(blocks, (std::vector<uint32_t>{S + 64, S + 1088, S + 64, S + 1088}));
    EXPECT_EQ(loud, (std::vector<bool>{true, true, true, true}));
    EXPECT_EQ(calls_to(kNidExitThread).at(0).args[0], 0u);
}

TEST(SoundSystem, AudioThreadOutputsEvenWhenSasRefuses) {
    ASSERT_NO_FATAL_FAILURE(setup());
    psp_write32(S + 4, 1);
    // SAS was never initialised, so the mix is refused. The first output clears the flag, which
    // limits the loop to a single grain.
    nid(kNidPanned, 0, [] { psp_write32(S + 4, 0); });
    nid(kNidExitThread);
    kit::plant32(0x08500000, {S + 16});
    kit::plant32(S + 16, {S + 64, S + 1088});
    checked_call(0x17ADC, {8, 0x08500000});
    EXPECT_EQ(calls_to(kNidPanned).size(), 1u);
    EXPECT_EQ(calls_to(kNidPanned)[0].args[3], S + 64);
}

TEST(SoundSystem, ExitPathDrainsSlotZeroAMillisecondAtATime) {
    ASSERT_NO_FATAL_FAILURE(setup());
    // Values that differ from their slot numbers, so that a 7 in the firmware call proves the
    // table was read.
    kit::plant32(PCM_SLOTS, {7, 8, 9});
    int answers[] = {2, 1, 0};
    int n = 0;
    // Each answer is the number of samples still to play. 2 and 1 each lead to a delay and another
    // query, and 0 ends the wait.
    nid(kNidRest, 0, [&] { psp_cpu.gpr[PSP_V0] = (uint32_t)answers[n++]; });
    nid(kNidDelay);
    nid(kNidExitThread);
    kit::plant32(0x08500000, {S + 16});
    checked_call(0x17ADC, {8, 0x08500000}); // running flag 0: straight to the exit path
    EXPECT_EQ(order(), (std::vector<uint32_t>{kNidRest, kNidDelay, kNidRest, kNidDelay, kNidRest, kNidExitThread}));
    EXPECT_EQ(calls_to(kNidRest)[0].args[0], 7u) << "slot 0";
    // The kernel delay is given in microseconds, so 1000 is one millisecond.
    EXPECT_EQ(calls_to(kNidDelay)[0].args[0], 1000u);

    ASSERT_NO_FATAL_FAILURE(setup());
    // The top bit makes this negative as a signed number, so it does not count as samples still
    // playing.
    nid(kNidRest, 0x80000001);
    nid(kNidDelay);
    nid(kNidExitThread);
    kit::plant32(0x08500000, {S + 16});
    checked_call(0x17ADC, {8, 0x08500000});
    EXPECT_EQ(order(), (std::vector<uint32_t>{kNidRest, kNidExitThread})) << "an error ends the wait";
}

TEST(SongInterface, ForwardersPassTheStreamPlayerAndTheirArguments) {
    struct Row {
        uint32_t fn, target, a1_in;
        // Index 0 here is argument 1 in the log, since argument 0 is checked against the stream
        // player for each row.
        std::array<uint32_t, 3> want; // a1, a2, a3 at the call (a2/a3 only where set)
        bool check_a2a3;
    };
    // The 0x777 and 0x999 values are junk that a forwarder has to replace. Pause and resume differ
    // only in a2, 1 or 0. The fade stop moves the caller's 30 from a1 to a2 and puts 0 in a1.
    const Row rows[] = {
        {0x17B9C, kStreamStop, 0x777, {0xE980, 0, 0}, false},
        {0x17CEC, kPause, 0x777, {0, 1, 0}, true},
        {0x17D18, kPause, 0x777, {0, 0, 0}, true},
        {0x17D44, kFadeStop, 30, {0, 30, 0}, false},
    };
    for (const Row& row : rows) {
        ASSERT_NO_FATAL_FAILURE(setup());
        at(row.target, 0x42);
        EXPECT_EQ(checked_call(row.fn, {S, row.a1_in, 0x999, 0x999}), 0x42u) << std::hex << row.fn;
        ASSERT_EQ(log().size(), 1u);
        EXPECT_EQ(log()[0].args[0], SP);
        EXPECT_EQ(log()[0].args[1], row.want[0]) << std::hex << row.fn;
        // The fade stop sets a2 but makes no promise about a3, so it is named here apart from the
        // rows that check both.
        if (row.check_a2a3 || row.fn == 0x17D44) {
            EXPECT_EQ(log()[0].args[2], row.want[1]) << std::hex << row.fn;
        }
        if (row.check_a2a3) {
            EXPECT_EQ(log()[0].args[3], 0u);
        }
    }
}

TEST(SongInterface, StartStopsSetsTheRequestAndStartsOnSlotZero) {
    ASSERT_NO_FATAL_FAILURE(setup());
    // The three fakes answer 5, 6 and 7 while the song start returns 0, which shows that their
    // results are dropped.
    at(kStreamStop, 5);
    at(kSetRequest, 6);
    at(kStreamStart, 7);
    // 0x101 has to reach the request call as 1, so that argument is narrowed on the way, while the
    // five after it pass unchanged. The name pointer goes only to the start call.
    EXPECT_EQ(checked_call(0x17BBC, {S, 0x08600000, 0x101, 11, 127, 13, 14, 15}), 0u);
    ASSERT_EQ(order(), (std::vector<uint32_t>{kStreamStop, kSetRequest, kStreamStart}));
    const Rec req = log()[1];
    EXPECT_EQ(req.args[0], SP);
    EXPECT_EQ((std::vector<uint32_t>(req.args.begin() + 1, req.args.begin() + 7)),
              (std::vector<uint32_t>{1, 11, 127, 13, 14, 15}));
    EXPECT_EQ(log()[2].args[0], SP);
    EXPECT_EQ(log()[2].args[1], 0x08600000u);
    EXPECT_EQ(log()[2].args[2], 0u);
}

TEST(SongInterface, AutoStartFlagsStateAndTheVirtualCall) {
    ASSERT_NO_FATAL_FAILURE(setup());
    psp_write8(S + 0xE9D8, 0xC3);
    // The top bit of 0xC3 is set, so this also shows that the byte is zero-extended.
    EXPECT_EQ(checked_call(0x17CDC, {S}), 0xC3u);
    // Called by hand rather than through checked_call because v0 needs a known value on entry: the
    // setter must leave it alone.
    psp_cpu.gpr[PSP_V0] = 0x31;
    psp_cpu.gpr[PSP_A0] = S;
    psp_cpu.gpr[PSP_RA] = 0;
    psp_call_from_host(0x17CC8);
    EXPECT_EQ(psp_cpu.gpr[PSP_V0], 0x31u);
    EXPECT_EQ(psp_read8(S + 0xE9D9), 1u);
    // Virtual table at 0xF6C68: adjustment -8 at +56, function at +60.
    kit::plant32(SP + 28, {0xF6C68});
    kit::plant16(0xF6C68 + 56, {(uint16_t)0xFFF8});
    kit::plant32(0xF6C68 + 60, {0x16000});
    at(0x16000, 0x88);
    EXPECT_EQ(checked_call(0x17C74, {S}), 0x88u);
    EXPECT_EQ(psp_read8(S + 0xE9D9), 0u);
    const Rec v = calls_to(0x16000).at(0);
    // The halfword 0xFFF8 is sign-extended to -8 and added to the object pointer before the call.
    EXPECT_EQ(v.args[0], SP - 8);
    EXPECT_EQ(v.args[1], 0u);
    EXPECT_EQ(v.args[2], 1u);
    EXPECT_EQ(v.args[3], 0u);
}
