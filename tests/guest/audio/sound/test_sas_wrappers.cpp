// The SAS wrappers: refused while SAS is not initialised, their own
// argument checks, the firmware call each makes, the reverb mode rule, and
// the start-up with its default voice set-up.
#include "sound_kit.h"

using namespace sound_kit;

namespace {

constexpr uint32_t kCore = SOUND_SAS_CORE;

// One row describes one wrapper: the guest arguments it is called with and the firmware call they
// should turn into. The firmware list starts at a1 because a0 carries the SAS core, which the
// wrapper supplies itself.
struct Wrap {
    uint32_t fn;
    std::vector<uint32_t> args;
    uint32_t nid;
    std::vector<uint32_t> fw_args; // a1.. as the firmware sees them
    // Result expected while SAS is not initialised. The two flag queries, 0xCCE24 and 0xCD190,
    // answer 0 then; the other rows give the error 0x80420100.
    uint32_t not_ready;
};

// The pause row, 0xCCD80, is the one whose firmware arguments differ from the guest's: voice 5
// goes in and the bit mask 1 << 5 = 0x20 comes out.
const std::vector<Wrap>& wraps() {
    static const std::vector<Wrap> w = {
        {0xCCB4C, {0x08100040}, kNidSasCore, {0x08100040}, 0x80420100},
        {0xCCBA4, {0x08100080, 0x1000, 0x2000}, kNidSasCoreMix, {0x08100080, 0x1000, 0x2000}, 0x80420100},
        {0xCCD08, {7}, kNidKeyOn, {7}, 0x80420100},
        {0xCCD44, {40}, kNidKeyOff, {40}, 0x80420100},
        {0xCCD80, {5, 1}, kNidPause, {0x20, 1}, 0x80420100},
        {0xCCE24, {}, kNidPauseFlag, {}, 0},
        {0xCCE60, {3, 0x1000, 0x800, 0x10, 0x20}, kNidVolume, {3, 0x1000, 0x800, 0x10, 0x20}, 0x80420100},
        {0xCCEC4, {2, 1}, kNidPitch, {2, 1}, 0x80420100},
        {0xCCF14, {4, 0x08200030, 0x400, 1}, kNidVoice, {4, 0x08200030, 0x400, 1}, 0x80420100},
        {0xCCFCC, {6, 9}, kNidNoise, {6, 9}, 0x80420100},
        {0xCD018, {1, 0xF, 11, 12, 13, 14}, kNidAdsr, {1, 0xF, 11, 12, 13, 14}, 0x80420100},
        {0xCD13C, {8, 0xF, 0x5FC0}, kNidSimpleAdsr, {8, 0xF, 0x5FC0}, 0x80420100},
        {0xCD190, {}, kNidEndFlag, {}, 0},
        {0xCD1CC, {9}, kNidEnvHeight, {9}, 0x80420100},
        {0xCD208, {0x08300000}, kNidAllEnv, {0x08300000}, 0x80420100},
    };
    return w;
}

// Writes the argument registers directly because rows differ in length, from none to six. The
// tests then use checked_call without an argument list, so these registers are what the wrapper
// sees.
void set_wrapper_args(const Wrap& w) {
    for (size_t i = 0; i < w.args.size(); ++i) psp_cpu.gpr[kit::kArgRegs[i]] = w.args[i];
}

} // namespace

TEST(SasWrappers, BeforeStartUpEveryWrapperRefusesWithoutAFirmwareCall) {
    for (const Wrap& w : wraps()) {
        ASSERT_NO_FATAL_FAILURE(setup());
        // The fake would answer 0x1234, so a wrapper that got through to the firmware would show
        // both in its result and in the log.
        nid(w.nid, 0x1234);
        set_wrapper_args(w);
        EXPECT_EQ(checked_call(w.fn), w.not_ready) << std::hex << w.fn;
        EXPECT_TRUE(log().empty()) << std::hex << w.fn;
    }
    // Four reverb wrappers and the shut-down. Output mode is faked as 0, which the reverb calls
    // accept, so the refusal can come only from the ready flag. The empty log shows that the mode
    // is not even asked for.
    for (uint32_t fn : {0xCD484u, 0xCD508u, 0xCD3F0u, 0xCD35Cu, 0xCD5B8u}) {
        ASSERT_NO_FATAL_FAILURE(setup());
        nid(kNidOutputMode, 0);
        EXPECT_EQ(checked_call(fn, {1, 2}), 0x80420100u) << std::hex << fn;
        EXPECT_TRUE(log().empty());
    }
}

TEST(SasWrappers, PassTheCoreAndTheirArgumentsAndTheFirmwareResult) {
    for (const Wrap& w : wraps()) {
        ASSERT_NO_FATAL_FAILURE(setup());
        sas_ready();
        // An error-like value shows that the firmware result comes back unchanged, also from the
        // flag queries that answer 0 when SAS is not ready.
        nid(w.nid, 0x80020001);
        set_wrapper_args(w);
        EXPECT_EQ(checked_call(w.fn), 0x80020001u) << std::hex << w.fn;
        ASSERT_EQ(log().size(), 1u) << std::hex << w.fn;
        EXPECT_EQ(log()[0].what, w.nid);
        EXPECT_EQ(log()[0].args[0], kCore);
        for (size_t i = 0; i < w.fw_args.size(); ++i)
            EXPECT_EQ(log()[0].args[1 + i], w.fw_args[i]) << std::hex << w.fn << " arg " << i;
    }
}

TEST(SasWrappers, ArgumentChecksComeAfterTheFlagAndBeforeTheCall) {
    struct Row {
        uint32_t fn;
        std::vector<uint32_t> args;
        uint32_t want; // 0 = passed through to the firmware
    };
    // Values on both sides of each limit. 0xCCB4C refuses 0 and 0x08100020 but takes 0x08100040, a
    // multiple of 64. Voices 32 and 0xFFFFFFFF are refused while 31 passes, and pitch 0 is refused
    // while 1 passes.
    const Row rows[] = {
        {0xCCB4C, {0}, 0x80420005},          {0xCCB4C, {0x08100020}, 0x80420005},
        {0xCCB4C, {0x08100040}, 0},          {0xCCBA4, {0}, 0x80420005},
        {0xCCBA4, {0x08100001}, 0x80420005}, {0xCCBA4, {0x08100000}, 0},
        {0xCCD80, {32, 1}, 0x80420010},      {0xCCD80, {0xFFFFFFFF, 1}, 0x80420010},
        {0xCCD80, {31, 0}, 0},               {0xCCEC4, {0, 0}, 0x80420012},
        {0xCCEC4, {0, 1}, 0},
    };
    for (const Row& row : rows) {
        ASSERT_NO_FATAL_FAILURE(setup());
        sas_ready();
        for (uint32_t n : {kNidSasCore, kNidSasCoreMix, kNidPause, kNidPitch}) nid(n, 0x77);
        for (size_t i = 0; i < row.args.size(); ++i) psp_cpu.gpr[kit::kArgRegs[i]] = row.args[i];
        const uint32_t v0 = checked_call(row.fn);
        // Zero marks a row that passes through, where the fake's 0x77 must come back after exactly
        // one call.
        if (row.want) {
            EXPECT_EQ(v0, row.want) << std::hex << row.fn << " " << row.args[0];
            EXPECT_TRUE(log().empty());
        } else {
            EXPECT_EQ(v0, 0x77u) << std::hex << row.fn << " " << row.args[0];
            EXPECT_EQ(log().size(), 1u);
        }
    }
}

TEST(SasWrappers, ReverbCallsAreRefusedInOutputModeOne) {
    struct Row {
        uint32_t fn, nid;
        // How many guest arguments reach the firmware. 0xCD484 passes one, so the 0xD00 given to
        // it is not looked for.
        size_t args;
    };
    const Row rows[] = {{0xCD484, kNidRevType, 1}, {0xCD508, kNidRevParam, 2},
                        {0xCD3F0, kNidRevEvol, 2}, {0xCD35C, kNidRevVon, 2}};
    for (const Row& row : rows) {
        for (uint32_t mode : {0u, 1u, 2u}) {
            ASSERT_NO_FATAL_FAILURE(setup());
            sas_ready();
            nid(kNidOutputMode, mode);
            nid(row.nid, 0x55);
            const uint32_t v0 = checked_call(row.fn, {0xC00, 0xD00});
            if (mode == 1) {
                EXPECT_EQ(v0, 0x80420024u) << std::hex << row.fn;
                // In mode 1 the mode query is the only firmware call; the reverb call must not
                // follow it.
                EXPECT_EQ(order(), std::vector<uint32_t>{kNidOutputMode});
            } else {
                EXPECT_EQ(v0, 0x55u) << std::hex << row.fn;
                ASSERT_EQ(order(), (std::vector<uint32_t>{kNidOutputMode, row.nid}));
                EXPECT_EQ(log()[1].args[0], kCore);
                EXPECT_EQ(log()[1].args[1], 0xC00u);
                if (row.args == 2) {
                    EXPECT_EQ(log()[1].args[2], 0xD00u);
                }
            }
        }
    }
}

TEST(SasWrappers, StartUpInitialisesOnceAndSetsEveryVoiceUp) {
    ASSERT_NO_FATAL_FAILURE(setup());
    for (uint32_t n : {kNidSasInit, kNidPitch, kNidSimpleAdsr, kNidVolume}) nid(n, 0);
    EXPECT_EQ(checked_call(0xCCC08, {0x100}), 0u);
    EXPECT_EQ(psp_read32(SOUND_SAS_READY), 1u);
    // One initialisation plus pitch, envelope and volume for each of 32 voices makes 97 calls.
    // This is asserted because the loop below indexes records up to 96.
    ASSERT_EQ(log().size(), 1u + 3 * 32);
    EXPECT_EQ(log()[0].args[0], kCore);
    EXPECT_EQ(log()[0].args[1], 0x100u);
    EXPECT_EQ(log()[0].args[2], 32u);
    EXPECT_EQ(log()[0].args[3], 0u);
    EXPECT_EQ(log()[0].args[4], 44100u);
    for (uint32_t v = 0; v < 32; ++v) {
        // Voice v owns the three records from 1 + 3v, since record 0 is the initialisation. Voice
        // 31 has 94, 95 and 96.
        const Rec& pitch = log()[1 + 3 * v];
        const Rec& env = log()[2 + 3 * v];
        const Rec& vol = log()[3 + 3 * v];
        EXPECT_EQ(pitch.what, kNidPitch);
        EXPECT_EQ(pitch.args[1], v);
        EXPECT_EQ(pitch.args[2], 0x1000u);
        EXPECT_EQ(env.what, kNidSimpleAdsr);
        EXPECT_EQ(env.args[1], v);
        EXPECT_EQ(env.args[2], 0xFu);
        EXPECT_EQ(env.args[3], 0x5FC0u);
        EXPECT_EQ(vol.what, kNidVolume);
        EXPECT_EQ(vol.args[1], v);
        // All four volume arguments are zero, so a voice stays silent until its volume is set.
        for (int i = 2; i <= 5; ++i) EXPECT_EQ(vol.args[i], 0u);
    }
    log().clear();
    EXPECT_EQ(checked_call(0xCCC08, {0x100}), 0x80420101u);
    EXPECT_TRUE(log().empty());
}

TEST(SasWrappers, AFailedInitialisationLeavesSasNotInitialised) {
    ASSERT_NO_FATAL_FAILURE(setup());
    nid(kNidSasInit, 0x80420001);
    // Faked so that a voice set-up begun after the failure would appear in the call order below.
    nid(kNidPitch);
    EXPECT_EQ(checked_call(0xCCC08, {0x100}), 0x80420001u);
    EXPECT_EQ(psp_read32(SOUND_SAS_READY), 0u);
    EXPECT_EQ(order(), std::vector<uint32_t>{kNidSasInit});
}

TEST(SasWrappers, ShutDownTwice) {
    ASSERT_NO_FATAL_FAILURE(setup());
    sas_ready();
    EXPECT_EQ(checked_call(0xCD5B8), 0u);
    EXPECT_EQ(psp_read32(SOUND_SAS_READY), 0u);
    // The first call cleared the ready flag, so the second is refused like any wrapper before
    // start-up.
    EXPECT_EQ(checked_call(0xCD5B8), 0x80420100u);
}

// The real synthesiser behind the wrappers: a keyed-on voice is mixed into
// the block, and the end flags report the voices that do not play.
TEST(SasWrappers, ThroughTheRealSynthesiser) {
    ASSERT_NO_FATAL_FAILURE(setup());
    EXPECT_EQ(checked_call(0xCCC08, {0x100}), 0u);
    EXPECT_EQ(checked_call(0xCD190), 0xFFFFFFFFu);
    // One looping VAG block of loud samples at 0x08200000.
    std::vector<uint8_t> vag(16 * 8, 0);
    // Each 16-byte block has two header bytes and 14 sample bytes. The flag byte is 6 on the first
    // block, 2 in the middle and 3 on the last, which makes the whole run a loop.
    for (size_t b = 0; b < 8; ++b) {
        vag[16 * b] = 0x00;
        vag[16 * b + 1] = b == 7 ? 3 : (b == 0 ? 6 : 2);
        for (size_t i = 2; i < 16; ++i) vag[16 * b + i] = 0x77;
    }
    kit::plant(0x08200000, vag.data(), vag.size());
    EXPECT_EQ(checked_call(0xCCF14, {0, 0x08200000, (uint32_t)vag.size(), 1}), 0u);
    // Start-up left the volume at zero, so without this call the mixed block would be silent.
    EXPECT_EQ(checked_call(0xCCE60, {0, 0x1000, 0x1000, 0, 0}), 0u);
    EXPECT_EQ(checked_call(0xCCD08, {0}), 0u);
    // Cleared first, so that a nonzero sample can only come from the synthesiser. 1024 bytes are
    // 256 stereo frames of 16-bit samples, the grain given at start-up, hence the 512 halfwords
    // read below.
    kit::fill(0x08100000, 1024, 0);
    EXPECT_EQ(checked_call(0xCCB4C, {0x08100000}), 0u);
    EXPECT_EQ(checked_call(0xCD190) & 1u, 0u);
    bool loud = false;
    for (uint32_t i = 0; i < 512; ++i) loud = loud || psp_read16(0x08100000 + 2 * i) != 0;
    EXPECT_TRUE(loud);
}
