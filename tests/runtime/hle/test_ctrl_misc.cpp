// The controller (pad records, extra triggers, the input script and the test
// sequence) and the miscellaneous firmware module. Every test runs in its own
// process, so the script and the switches read once start fresh.
#include "fresh_state.h"
#include "guest_kit.h"
#include "temp_dir.h"

#include "runtime/hle.h"
#include "runtime/hle/ctrl.h"
#include "runtime/hle/misc.h"
#include "runtime/hle/services.h"
#include "runtime/memory.h"
#include "runtime/threadman.h"

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Guest address where the pad tests have their records written. Records are 16 bytes: stamp at 0,
// buttons at 4, stick x at 8, y at 9, then six zero bytes.
constexpr uint32_t kBuffer = 0x08E00000;

// Calls through the dispatcher by number, so a test using it covers the registration as well as
// the handler. The result is whatever V0 holds afterwards, so a handler that never wrote V0 would
// hand back the earlier value.
uint32_t fw(uint32_t nid, std::initializer_list<uint32_t> args) {
    kit::set_args(args);
    psp_hle_call(nid);
    return psp_cpu.gpr[PSP_V0];
}

// Both variables are removed after each test. A test that needs a script has to set it before its
// first sample, because the script is parsed once per process.
class Ctrl : public ::testing::Test {
protected:
    hle_test::FreshState fresh_;
    // psp_misc_init puts the pad, the audio channels and the exit flag into their start state,
    // which later tests check by calling it a second time.
    void SetUp() override {
        kit::setup();
        psp_hle_init();
        psp_misc_init();
        psp_misc_register();
    }
    void TearDown() override {
        unsetenv("QUORVANTIL_SCRIPT");
        unsetenv("QUORVANTIL_TEST_NAME");
    }
};

using Misc = Ctrl;

// Calls the handler directly rather than by number, so the record tests do not depend on the
// registration table.
uint32_t read_pad(uint32_t buffer, uint32_t count) {
    kit::set_args({buffer, count});
    hle_ReadBufferPositive();
    return psp_cpu.gpr[PSP_V0];
}

// ---- records -------------------------------------------------------------------

TEST_F(Ctrl, ReadWritesOneRecordPerCountAndNothingBeyond) {
    struct Case {
        uint32_t count;
        uint32_t records;
    };
    // A count of zero still writes one record and returns 1.
    static const Case cases[] = {{0, 1}, {1, 1}, {3, 3}};
    // 200 + 256 is 0x1C8, whose low byte 0xC8 is the 200 expected at offset 8.
    psp_ctrl_set_ex(0x4010, 200 + 256, 30, 0, 1); // x keeps its low byte
    for (const Case& c : cases) {
        // Room for five records although at most three are written, so the 0xEE bytes after the
        // last one show any overrun.
        kit::fill(kBuffer, 16 * 5, 0xEE);
        const uint32_t before = (uint32_t)psp_clock_us();
        EXPECT_EQ(read_pad(kBuffer, c.count), c.records) << c.count;
        const uint32_t after = (uint32_t)psp_clock_us();
        uint32_t last_stamp = before;
        for (uint32_t i = 0; i < c.records; ++i) {
            const uint32_t at = kBuffer + 16 * i;
            const uint32_t stamp = psp_read32(at);
            // Stamps may be equal, since several records can be written within one microsecond,
            // but they must not run backwards or leave the span between the two clock readings.
            EXPECT_GE(stamp, last_stamp) << i;
            EXPECT_LE(stamp, after) << i;
            last_stamp = stamp;
            EXPECT_EQ(psp_read32(at + 4), 0x4010u) << i;
            EXPECT_EQ(psp_read8(at + 8), 200u) << i;
            EXPECT_EQ(psp_read8(at + 9), 30u) << i;
            EXPECT_EQ(kit::bytes(at + 10, 6), std::vector<uint8_t>(6, 0)) << i;
        }
        EXPECT_EQ(kit::bytes(kBuffer + 16 * c.records, 16), std::vector<uint8_t>(16, 0xEE));
    }
}

TEST_F(Ctrl, RecordsStopWhereGuestMemoryEnds) {
    struct Case {
        uint32_t buffer;
        uint32_t count;
        uint32_t records; // records written from buffer on
    };
    // RAM ends at 0x0C000000, so 0x0BFFFFE0 leaves 32 bytes, enough for two of the four records.
    // From 0x0BFFFFF8 a record would need eight bytes past the end and is dropped whole.
    static const Case cases[] = {
        {0x0BFFFFE0, 4, 2},          // the last two records of RAM
        {0x0BFFFFF8, 1, 0},          // a record across the end of RAM
        {0xFFFFFFF0, 2, 0},          // the second would wrap onto address 0
        {0x20000000, 0xFFFFFFFF, 0}, // no memory at all: no four-billion-step loop
    };
    psp_ctrl_set_ex(0x0008, 128, 128, 0, 0);
    for (const Case& c : cases) {
        kit::fill(0x0BFFFFE0, 32, 0xEE);
        kit::fill(0, 32, 0xEE);
        // Taken after the fills and compared before the memory is read back, so only the pad read
        // can move the counter. The handler therefore has to check the range itself instead of
        // leaving stray writes to the memory layer.
        const uint64_t bad = psp_mem_bad_access;
        // The return value is the count asked for, even when fewer records or none were written.
        EXPECT_EQ(read_pad(c.buffer, c.count), c.count) << std::hex << c.buffer;
        EXPECT_EQ(psp_mem_bad_access, bad) << std::hex << c.buffer;
        EXPECT_EQ(kit::bytes(0, 32), std::vector<uint8_t>(32, 0xEE)) << std::hex << c.buffer;
        for (uint32_t i = 0; i < c.records; ++i)
            EXPECT_EQ(psp_read32(c.buffer + 16 * i + 4), 0x0008u) << i;
        // The first half of this record would fit, so this makes sure that no partial record is
        // left behind.
        if (c.buffer == 0x0BFFFFF8) {
            EXPECT_EQ(kit::bytes(0x0BFFFFF8, 8), std::vector<uint8_t>(8, 0xEE));
        }
    }
}

TEST_F(Ctrl, FrontEndTriggersBecomeShoulderButtons) {
    struct Case {
        uint32_t buttons;
        uint32_t triggers;
        uint32_t seen;
    };
    // Trigger bit 0 adds 0x0100 and bit 1 adds 0x0200 on top of the held buttons, so 0x2000 with
    // triggers 3 reads as 0x2300.
    static const Case cases[] = {
        {0x0000, 0, 0x0000}, {0x0000, 1, 0x0100}, {0x0000, 2, 0x0200},
        {0x2000, 3, 0x2300}, {0x0001, 4, 0x0001}, // bits above the two triggers press nothing
    };
    for (const Case& c : cases) {
        psp_ctrl_set_ex(c.buttons, 128, 128, c.triggers, 0);
        EXPECT_EQ(psp_ctrl_sample(0).buttons, c.seen) << c.triggers;
    }
    // The same merge has to show in the record the guest reads, not just in the host-side sample.
    psp_ctrl_set_ex(0, 128, 128, 2, 0);
    read_pad(kBuffer, 1);
    EXPECT_EQ(psp_read32(kBuffer + 4), 0x0200u);
}

TEST_F(Ctrl, InitReleasesAndCentresButKeepsTriggers) {
    // Everything is set away from its rest value first. After the init only trigger bit 0
    // survives, which is why 0x0100 is still seen.
    psp_ctrl_set_ex(0xFFFF, 1, 2, 1, 1);
    psp_misc_init();
    const PspCtrlSample s = psp_ctrl_sample(0);
    EXPECT_EQ(s.buttons, 0x0100u);
    EXPECT_EQ(s.x, 128u);
    EXPECT_EQ(s.y, 128u);
}

// ---- input script ----------------------------------------------------------------

TEST_F(Ctrl, ScriptTimingInVblanks) {
    // An entry is a start, a hexadecimal button mask and a length in vblanks, so 100:2000:5 holds
    // 0x2000 from 100 to 104. Entries are split at commas and line breaks, and a leading space is
    // accepted. The two malformed pieces are dropped, leaving the six entries counted at the end.
    setenv("QUORVANTIL_SCRIPT",
           "100:2000:5,@0+60:4000:2,@7+0:8000:100000,@0#1+0:1000:100000,@0#0+3:0020:1,"
           "junk,:x:1\n 200:0080:1",
           1);
    // A button held by the front end shows that the script adds to the real pad instead of
    // replacing it.
    psp_ctrl_set_ex(0x0001, 128, 128, 0, 0);
    struct Step {
        uint64_t vblank;
        uint32_t buttons;
    };
    // The first sample, at vblank 10, arms the scene entries.
    static const Step steps[] = {
        {10, 0x0001},  {12, 0x0001},  {13, 0x0021},  {14, 0x0001},  {69, 0x0001},
        {70, 0x4001},  {71, 0x4001},  {72, 0x0001},  {99, 0x0001},  {100, 0x2001},
        {104, 0x2001}, {105, 0x0001}, {199, 0x0001}, {200, 0x0081}, {201, 0x0001},
    };
    for (const Step& s : steps) EXPECT_EQ(psp_ctrl_sample(s.vblank).buttons, s.buttons) << s.vblank;
    EXPECT_EQ(psp_ctrl_script_entries(), 6);
}

TEST_F(Ctrl, ScriptDrivesTriggersAndTheStick) {
    setenv("QUORVANTIL_SCRIPT", "0:40000:10,10:80000:10,20:C0000:10,30:10000:10,40:22000:10", 1);
    struct Case {
        uint64_t vblank;
        int stick_moved;
        int host_x;
        uint32_t buttons;
        uint8_t x;
    };
    // Mask bit 0x40000 pulls x to 0, 0x80000 pushes it to 255, and both together give 128. Bits
    // 0x10000 and 0x20000 act as the triggers, so 22000 reads as 0x2200. When the front end
    // reports that the stick has moved, its own x wins over the script; y always comes from the
    // front end here.
    static const Case cases[] = {
        {5, 0, 128, 0x0000, 0},     {5, 1, 77, 0x0000, 77},     {15, 0, 128, 0x0000, 255},
        {15, 1, 90, 0x0000, 90},    {25, 0, 128, 0x0000, 128},  {35, 0, 128, 0x0100, 128},
        {45, 0, 128, 0x2200, 128},  {55, 0, 128, 0x0000, 128},
    };
    for (const Case& c : cases) {
        psp_ctrl_set_ex(0, c.host_x, 40, 0, c.stick_moved);
        const PspCtrlSample s = psp_ctrl_sample(c.vblank);
        EXPECT_EQ(s.buttons, c.buttons) << c.vblank;
        EXPECT_EQ(s.x, c.x) << c.vblank << " moved " << c.stick_moved;
        EXPECT_EQ(s.y, 40u);
    }
}

TEST_F(Ctrl, ScriptFileSkipsCommentLines) {
    TempDir dir;
    const std::string path = (dir / "script.txt").string();
    // Only a '#' that starts a line starts a comment; the comma after it
    // would otherwise begin an entry.
    std::ofstream(path) << "# pressed, 0:8000:100\n10:0010:5\n@0+0:0040:1,20:0020:1\n"
                           "note # then, 0:1000:100\n#, 0:4000:100";
    setenv("QUORVANTIL_SCRIPT", ("@" + path).c_str(), 1);
    struct Step {
        uint64_t vblank;
        uint32_t buttons;
    };
    // The entry after "note # then" holds 0x1000 from 0 to 99, as that '#' is not at the start of
    // its line. The 0x8000 and 0x4000 entries sit on comment lines and must never show.
    static const Step steps[] = {{0, 0x1040},  {10, 0x1010}, {14, 0x1010},
                                 {15, 0x1000}, {20, 0x1020}, {100, 0x0000}};
    for (const Step& s : steps) EXPECT_EQ(psp_ctrl_sample(s.vblank).buttons, s.buttons) << s.vblank;
}

TEST_F(Ctrl, MissingScriptFileLeavesThePad) {
    // An unreadable file counts as an empty script: no entries, and the front end's buttons pass
    // through unchanged.
    setenv("QUORVANTIL_SCRIPT", "@/nonexistent/rivo2/script.txt", 1);
    psp_ctrl_set_ex(0x0020, 128, 128, 0, 0);
    EXPECT_EQ(psp_ctrl_sample(0).buttons, 0x0020u);
    EXPECT_EQ(psp_ctrl_script_entries(), 0);
}

TEST_F(Ctrl, ScriptHoldsAtMost2048Entries) {
    TempDir dir;
    const std::string path = (dir / "long.txt").string();
    {
        // The inner scope closes the file before it is parsed. Entry 2049 would add 0x0002 at
        // vblank 0, so reading exactly 0x0001 shows that it was dropped.
        std::ofstream out(path);
        for (int i = 0; i < 2048; ++i) out << "0:1:10\n";
        out << "0:2:10\n";
    }
    setenv("QUORVANTIL_SCRIPT", ("@" + path).c_str(), 1);
    EXPECT_EQ(psp_ctrl_sample(0).buttons, 0x0001u);
    EXPECT_EQ(psp_ctrl_script_entries(), 2048);
}

TEST_F(Ctrl, TestSequencePressesCircleAndDown) {
    setenv("QUORVANTIL_TEST_NAME", "boot", 1);
    struct Step {
        uint64_t vblank;
        uint32_t buttons;
    };
    // The pairs bracket the edges of each press: 0x2000 is down at 494 and up at 495, 0x0040 is
    // down at 544 and up at 545, and the last 0x2000 ends after 804.
    static const Step steps[] = {
        {0, 0},        {489, 0},      {490, 0x2000}, {494, 0x2000}, {495, 0},
        {520, 0x0040}, {544, 0x0040}, {545, 0},      {564, 0x0040}, {565, 0},
        {584, 0x2000}, {650, 0x2000}, {704, 0x2000}, {750, 0x2000}, {804, 0x2000},
        {805, 0},
    };
    for (const Step& s : steps) EXPECT_EQ(psp_ctrl_sample(s.vblank).buttons, s.buttons) << s.vblank;
    unsetenv("QUORVANTIL_TEST_NAME"); // looked up on every read
    // Vblank 490 gave 0x2000 a moment ago; with the name gone the same vblank gives nothing.
    EXPECT_EQ(psp_ctrl_sample(490).buttons, 0u);
}

// ---- miscellaneous module ----------------------------------------------------------

TEST_F(Misc, RegisteredFunctionsAnswer) {
    struct Case {
        uint32_t nid;
        const char* function;
        std::initializer_list<uint32_t> args;
        uint32_t v0;
    };
    // The rows run in order within one process. The reserve call asks for any free channel and
    // gets 0 because none is taken yet. Channel 8 is out of range, and release and set-length
    // answer it with different error codes.
    const Case cases[] = {
        {0x79D1C3FA, "sceKernelDcacheWritebackAll", {}, 0},
        {0xB435DEC5, "sceKernelDcacheWritebackInvalidateAll", {}, 0},
        {0x172D316E, "sceKernelStdin", {}, 0},
        {0xA6BAB2E9, "sceKernelStdout", {}, 1},
        {0xF78BA90A, "sceKernelStderr", {}, 2},
        {0x090CCB3F, "sceKernelPowerTick", {}, 0},
        {0x4AC57943, "sceKernelRegisterExitCallback", {0x40001}, 0},
        {0xF0A26395, "sceKernelGetModuleId", {}, 1},
        {0xD8B73127, "sceKernelGetModuleIdByAddress", {0x08804000}, 1},
        {0xD1FF982A, "sceKernelStopModule", {1}, 0},
        {0x2E0911AA, "sceKernelUnloadModule", {1}, 0},
        {0x8F2DF740, "sceKernelStopUnloadSelfModuleWithStatus", {1}, 0},
        {0x1F4011E6, "sceCtrlSetSamplingMode", {1}, 0},
        {0x1F803938, "sceCtrlReadBufferPositive", {kBuffer, 2}, 2},
        {0x5EC81C55, "sceAudioChReserve", {0xFFFFFFFF, 256, 0}, 0},
        {0x6FC46853, "sceAudioChRelease", {8}, 0x80000001},
        {0xB011922F, "sceAudioGetChannelRestLength", {0}, 0},
        {0xCB2E439E, "sceAudioSetChannelDataLen", {8, 256}, 0x80260003},
    };
    for (const Case& c : cases) {
        // The marker makes a handler that leaves V0 untouched fail, even where the expected answer
        // is 0.
        psp_cpu.gpr[PSP_V0] = 0xDEADBEEF;
        // The per-name counter ties the number to the function: it must rise by exactly one, so a
        // number registered under the wrong name fails even if the result matches.
        const uint64_t before = psp_hle_calls_named(c.function);
        EXPECT_EQ(fw(c.nid, c.args), c.v0) << c.function;
        EXPECT_EQ(psp_hle_calls_named(c.function) - before, 1u) << c.function;
    }
}

TEST_F(Misc, AudioAndExitNamesReachTheirHandlers) {
    // The blocking outputs pace the caller, so only their registration is
    // looked at here; the exit test below calls sceKernelExitGame.
    static const char* const names[] = {"sceAudioOutputBlocking", "sceAudioOutputPannedBlocking",
                                        "sceKernelExitGame", "sceKernelCpuSuspendIntr",
                                        "sceKernelCpuResumeIntr"};
    for (const char* name : names) EXPECT_EQ(psp_hle_calls_named(name), 0u) << name;
    // An unchanged count shows that both numbers found a handler instead of falling through to the
    // unimplemented path.
    const uint64_t unknown = psp_hle_unimplemented_calls();
    fw(0x092968F4, {});
    fw(0x5F10D406, {1});
    EXPECT_EQ(psp_hle_calls_named("sceKernelCpuSuspendIntr"), 1u);
    EXPECT_EQ(psp_hle_calls_named("sceKernelCpuResumeIntr"), 1u);
    EXPECT_EQ(psp_hle_unimplemented_calls(), unknown);
}

// Suspend returns 1 only when interrupts were still enabled, and 0 when already suspended. After
// two suspends, a resume with 0 drops the depth from 2 to 1, so the next suspend still returns 0.
// A resume with 1 clears every level at once, so the suspend after it returns 1.
TEST_F(Misc, NestedInterruptSuspendAndResume) {
    EXPECT_EQ(fw(0x092968F4, {}), 1u);
    EXPECT_EQ(fw(0x092968F4, {}), 0u);
    EXPECT_EQ(fw(0x5F10D406, {1}), 0u); // the outermost flag ends both
    EXPECT_EQ(fw(0x092968F4, {}), 1u);
    EXPECT_EQ(fw(0x092968F4, {}), 0u);
    EXPECT_EQ(fw(0x5F10D406, {0}), 0u); // a zero flag lowers by one
    EXPECT_EQ(fw(0x092968F4, {}), 0u);
    fw(0x5F10D406, {1});
    EXPECT_EQ(fw(0x092968F4, {}), 1u);
    fw(0x5F10D406, {1});
}

TEST_F(Misc, ExitGameSetsTheFlagForGood) {
    EXPECT_EQ(psp_exit_requested(), 0);
    // The exit call returns to its caller with 0 and only raises a flag, so the process keeps
    // running and the flag can be read.
    EXPECT_EQ(fw(0x05572A5F, {}), 0u);
    EXPECT_EQ(psp_exit_requested(), 1);
    // An unrelated firmware call, made to show that the flag stays up.
    fw(0xA6BAB2E9, {});
    EXPECT_EQ(psp_exit_requested(), 1);
    psp_misc_init(); // a fresh start-up clears it
    EXPECT_EQ(psp_exit_requested(), 0);
}

TEST_F(Misc, InitFreesTheAudioChannels) {
    // 0xFFFFFFFF asks for any free channel, which hands out 0 and then 1. Getting 0 again after
    // the init shows that both reservations were dropped.
    EXPECT_EQ(fw(0x5EC81C55, {0xFFFFFFFF, 0, 0}), 0u);
    EXPECT_EQ(fw(0x5EC81C55, {0xFFFFFFFF, 0, 0}), 1u);
    psp_misc_init();
    EXPECT_EQ(fw(0x5EC81C55, {0xFFFFFFFF, 0, 0}), 0u);
}

// The script tests rely on this value: with the scene fixed at 0, @0 entries arm at the first
// sample and @7 entries never do.
TEST_F(Misc, SceneProbeIsAlwaysZero) {
    EXPECT_EQ(psp_scene_now(), 0u);
    EXPECT_EQ(psp_scene_is_gameplay(), 0);
}

} // namespace
