// The end of frame against recorded fakes: the display-list library at its
// addresses and the display and utility firmware by NID. Also the display
// switch, the empty start-up hook and the system object's static initialiser.
#include "guest/register.h"
#include "guest/system/system.h"
#include "guest_kit.h"
#include "system_kit.h"
#include "guest/crt/exports.h"
#include "guest/gfx/displaylist/exports.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

// Runs the guest's end-of-frame function and its neighbours over fakes that write a line to g_log
// for each call, with its return address, so one comparison covers order, arguments and call site.
// A frame syncs the display list, waits for the vertical blank, asks five firmware dialogs for
// their status, updates those that report 2 and swaps the buffers; it also adds one to a counter
// 0xB20 bytes into the object at kCore. expected_frame() builds the same lines from a set of
// statuses.
constexpr uint32_t kCore = 0x107A90;
constexpr uint32_t kCounter = 0x1085B0;

std::vector<std::string> g_log;
// The status each dialog's fake reports, in the order of k_dialogs. It is read at the time of the
// call, so a test can change it between frames.
std::array<uint32_t, 5> g_status{};

std::string hex(uint32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "%X", v);
    return b;
}

// While a fake runs, ra still holds the address after the guest's call, so the swap is logged as
// "swap ra=28A0".
void note(const std::string& what) {
    g_log.push_back(what + " ra=" + hex(kit::reg(PSP_RA)));
}

// Firmware NIDs of a dialog's two calls and the guest addresses they return to. No two calls share
// a return address, so a call made from another dialog's place fails the comparison.
struct DialogNids {
    const char* name;
    uint32_t get_status, update;
    uint32_t status_ret, update_ret;
};

const DialogNids k_dialogs[5] = {
    {"msg", 0x9A1C91D7, 0x95FC253B, 0x2824, 0x2838},
    {"save", 0x8874DBE0, 0xD4B95FFB, 0x2840, 0x2850},
    {"install", 0xB57E95D9, 0x4AECD179, 0x2858, 0x2868},
    {"osk", 0xF3F76017, 0x4B85C861, 0x2870, 0x2880},
    {"netconf", 0x6332AA39, 0x91E70E35, 0x2888, 0x2898},
};

struct EndFrameTest : ::testing::Test {
    void SetUp() override {
        kit::setup();
        kit::fakes().clear(); // the fakes of an earlier test in this process
        const GuestTable t = guest_system_table();
        ASSERT_EQ(psp_register_table(t.rows, t.count), 0);
        g_log.clear();
        g_status = {};
        kit::fake(gfx_displaylist::SYNC, 0x77, [] {
            note("sync " + hex(kit::reg(PSP_A0)) + "," + hex(kit::reg(PSP_A1)));
            psp_cpu.gpr[PSP_V0] = 0x77;
        });
        kit::fake(gfx_displaylist::SWAP_BUFFERS, 0, [] { note("swap"); });
        kit::fake_nid(0x46F186C3, 0, [] { note("vblank"); });
        for (size_t i = 0; i < 5; ++i) {
            // The index is captured by value because the fakes run long after the loop has ended.
            kit::fake_nid(k_dialogs[i].get_status, 0, [i] {
                note(std::string(k_dialogs[i].name) + " status");
                psp_cpu.gpr[PSP_V0] = g_status[i];
            });
            kit::fake_nid(k_dialogs[i].update, 0, [i] {
                note(std::string(k_dialogs[i].name) + " update " + hex(kit::reg(PSP_A0)));
            });
        }
    }

    // The calls one frame makes for the given statuses.
    static std::vector<std::string> expected_frame(const std::array<uint32_t, 5>& status) {
        // A frame gives eight lines, plus one for each status of 2. The statuses 1, 3, 4, 2, 0
        // give nine, the extra one being the osk update with argument 1.
        std::vector<std::string> v = {"sync 0,0 ra=2814", "vblank ra=281C"};
        for (size_t i = 0; i < 5; ++i) {
            v.push_back(std::string(k_dialogs[i].name) + " status ra=" + hex(k_dialogs[i].status_ret));
            if (status[i] == 2)
                v.push_back(std::string(k_dialogs[i].name) + " update 1 ra=" + hex(k_dialogs[i].update_ret));
        }
        v.push_back("swap ra=28A0");
        return v;
    }
};

TEST_F(EndFrameTest, PumpsEachVisibleDialogOncePerFrameInFixedOrder) {
    // Only 2 leads to an update; 0, 1, 3 and 4 appear in several positions to show that neither
    // smaller nor larger values do.
    static const std::array<uint32_t, 5> k_cases[] = {
        {0, 0, 0, 0, 0}, {2, 0, 0, 0, 0}, {0, 0, 0, 0, 2}, {1, 3, 4, 2, 0},
        {2, 2, 2, 2, 2}, {0, 2, 1, 2, 3}, {4, 4, 4, 4, 4}, {3, 1, 2, 0, 1},
    };
    for (const auto& status : k_cases) {
        SCOPED_TRACE(::testing::PrintToString(status));
        g_status = status;
        g_log.clear();
        kit::plant32(kCounter, {5});
        std::vector<std::string> want;
        // The second frame must repeat the first exactly, and it takes the counter from 5 to 7.
        for (int frame = 0; frame < 2; ++frame) {
            psp_cpu.gpr[PSP_S0] = 0x5A5A0000;
            psp_cpu.gpr[PSP_RA] = 0;
            const kit::Preserved before = kit::preserved();
            kit::call(0x27F4, {kCore});
            EXPECT_TRUE(kit::preserved() == before);
            const auto one = expected_frame(status);
            want.insert(want.end(), one.begin(), one.end());
        }
        EXPECT_EQ(g_log, want);
        EXPECT_EQ(psp_read32(kCounter), 7u);
    }
}

TEST_F(EndFrameTest, StatusesAreReadAfreshEveryFrame) {
    g_status = {2, 0, 0, 2, 0};
    kit::call(0x27F4, {kCore});
    // The first and fourth dialogs drop out and the second comes in, so a status kept from the
    // frame before would give the wrong update lines.
    g_status = {0, 2, 0, 0, 0};
    kit::call(0x27F4, {kCore});
    auto want = expected_frame({2, 0, 0, 2, 0});
    const auto second = expected_frame({0, 2, 0, 0, 0});
    want.insert(want.end(), second.begin(), second.end());
    EXPECT_EQ(g_log, want);
}

TEST_F(EndFrameTest, CounterWrapsAndTouchesNothingElse) {
    // 16 guard bytes, the four of the counter and 16 more make 36. 0xFFFFFFFF plus one wraps to 0,
    // so only bytes 16 to 19 may change.
    kit::fill(kCounter - 16, 36, 0xCD);
    kit::plant32(kCounter, {0xFFFFFFFF});
    kit::call(0x27F4, {kCore});
    std::vector<uint8_t> want(36, 0xCD);
    for (int i = 0; i < 4; ++i) want[16 + i] = 0;
    EXPECT_EQ(kit::bytes(kCounter - 16, 36), want);
}

TEST_F(EndFrameTest, DisplaySwitchPassesOnWhetherA1IsNonZero) {
    kit::Fake& display = kit::fake(gfx_displaylist::SET_DISPLAY_ON, 0x55);
    // 2 and 0x80000000 must both become 1, which rules out passing the value on as it is or
    // testing only its lowest bit.
    static const struct { uint32_t a1, on; } k_cases[] = {
        {0, 0}, {1, 1}, {2, 1}, {0x80000000, 1}, {0xFFFFFFFF, 1},
    };
    for (const auto& c : k_cases) {
        display.calls.clear();
        psp_cpu.gpr[PSP_RA] = 0;
        const kit::Preserved before = kit::preserved();
        kit::call(0x28C0, {kCore, c.a1});
        ASSERT_EQ(display.calls.size(), 1u) << std::hex << c.a1;
        EXPECT_EQ(display.calls[0].args[0], c.on) << std::hex << c.a1;
        EXPECT_EQ(display.calls[0].ra, 0x28D0u);
        EXPECT_TRUE(kit::preserved() == before);
    }
}

TEST_F(EndFrameTest, StartupHookDoesNothing) {
    // 0xB30 bytes take in the counter at 0xB20, so a hook that reset it would be noticed too.
    kit::fill(kCore, 0xB30, 0xEE);
    psp_cpu.gpr[PSP_RA] = 0;
    psp_cpu.gpr[PSP_V0] = 0x1234;
    const kit::Preserved before = kit::preserved();
    kit::call(0x29D8, {kCore, 0});
    EXPECT_TRUE(kit::preserved() == before);
    EXPECT_EQ(kit::reg(PSP_V0), 0x1234u);
    EXPECT_TRUE(g_log.empty());
    EXPECT_EQ(kit::bytes(kCore, 0xB30), std::vector<uint8_t>(0xB30, 0xEE));
}

TEST_F(EndFrameTest, StaticInitialiserConstructsThenRegistersTheDestructor) {
    kit::fake(0x20F4, kCore, [] { note("construct " + hex(kit::reg(PSP_A0))); psp_cpu.gpr[PSP_V0] = kCore; });
    kit::fake(crt::REGISTER_STATIC_DTOR, 0, [] { note("atexit " + hex(kit::reg(PSP_A0))); });
    psp_cpu.gpr[PSP_RA] = 0;
    const kit::Preserved before = kit::preserved();
    kit::call(0x2BBC);
    EXPECT_TRUE(kit::preserved() == before);
    EXPECT_EQ(g_log, (std::vector<std::string>{"construct 107A90 ra=2BD0", "atexit F3400 ra=2BDC"}));
}

// These are the return addresses seen in the tests above: 13 in the frame function, one in the
// display switch and two in the initialiser. None is registered as an entry, so a call to one ends
// the process with the dispatcher's report. Each is tried in a child process with its own setup,
// hence no fixture. Registering one of them as an entry means taking it out of this list.
TEST(EndFrameDeathTest, ReturnPointsWithoutTheirFrameEndTheRun) {
    system_kit::expect_unresumable({0x2814, 0x281C, 0x2824, 0x2838, 0x2840, 0x2850, 0x2858, 0x2868, 0x2870, 0x2880,
                                    0x2888, 0x2898, 0x28A0, 0x28D0, 0x2BD0, 0x2BDC},
                                   kCore);
}

} // namespace
