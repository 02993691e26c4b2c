// The main function and the frame loop against recording fakes at every
// callee. The loop never ends by itself: the fake heap check of the last
// pass a test wants leaves by unwinding to the guest caller that started
// main, the way a thread's unwinding would.
#include "guest/register.h"
#include "guest/shell/shell.h"
#include "guest_kit.h"
#include "shell_kit.h"
#include "guest/system/exports.h"
#include "guest/ui/dialogs/exports.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <vector>

namespace {

constexpr uint32_t kMain = 0x1DC7C;
constexpr uint32_t kOuter = 0x00090000; // the guest caller an unwind returns to
constexpr uint32_t kOuterRet = 0x00090004;
constexpr uint32_t NID_THREAD_ATTR = 0xEA748E31;


struct Call {
    uint32_t callee;
    std::vector<uint32_t> args; // a0, a1, ... as far as the step sets them
    uint32_t ra;                // the call's return point
};

// Start-up, in order: callee (or NID), arguments, return point.
const Call kStartUp[22] = {
    {0xBF554, {}, 0x1DC98},
    {0x1C3D0, {0x132888}, 0x1DCA8},
    {0x1C468, {0x132888}, 0x1DCB0},
    {NID_THREAD_ATTR, {0, 0x4000}, 0x1DCBC},
    {0x814, {0x105BC0, 0x100000, 0xCC000, 0x400}, 0x1DCD8},
    {0x107D0, {0x128518, 0xFFFF, 0}, 0x1DCF0},
    {0x13980, {0x126C30, 0xE6D2C, 0, 0xFFFF, 0}, 0x1DD10},
    {0x2238, {0x107A90, 0x40000, 0x500000}, 0x1DD28},
    {0xAE8C, {0x1085D0, 0xFFFF, 0}, 0x1DD38},
    {0xC000, {0x108600, 0xFFFF, 0}, 0x1DD48},
    {0x72A0, {0x108620}, 0x1DD50},
    {0x463C, {0x108644, 0xFFFF, 0}, 0x1DD60},
    {0xC4AC, {0x108940}, 0x1DD68},
    {0xE62C, {0x108C18}, 0x1DD70},
    {0x11B8, {0x106EF8, 30, 3, 1}, 0x1DD88},
    {0x177E8, {0x188100, 0x400, 0xC00000}, 0x1DD9C},
    {0x1B3B8, {0x132888}, 0x1DDA4},
    {0x18FA4, {0x196C00}, 0x1DDB0},
    {0x28C0, {0x107A90, 1}, 0x1DDBC},
    {0x29D8, {0x107A90, 0}, 0x1DDC8},
    {0x1B55C, {0x132888}, 0x1DDD0},
    {0x2FE0, {0x108ABC, 0, 0}, 0x1DDE0},
};

// One pass of the loop, in order; the pad read only when no dialog shows.
const Call kPreUpdate = {0x1BD0C, {0x132888}, 0x1DDEC};
const Call kMsg = {ui_dialogs::MSG_DIALOG_STATUS, {0x108644}, 0x1DDFC};
const Call kOsk = {ui_dialogs::KEYBOARD_STATUS, {0x108940}, 0x1DE18};
const Call kPad = {sys::PAD_READ, {0x106EF8}, 0x1DE30};
const Call kAfterInput[12] = {
    {0x122C0, {0x128518}, 0x1DE3C},
    {0x15038, {0x126C30}, 0x1DE48},
    {0x179DC, {0x188100}, 0x1DE54},
    {0x1BD28, {0x132888}, 0x1DE64},
    {0x2490, {0x107A90}, 0x1DE74},
    {0x195F0, {0x196C00}, 0x1DE80},
    {0x24E0, {0x107A90}, 0x1DE88},
    {0x1BD9C, {0x132888}, 0x1DE90},
    {0x2730, {0x107A90}, 0x1DE98},
    {0x279C, {0x107A90}, 0x1DEA0},
    {0x27F4, {0x107A90}, 0x1DEA8},
    {sys::HEAP_CHECK, {0x105BC0, 1}, 0x1DEB8},
};

// The calls of one pass whose dialogs report these statuses.
std::vector<Call> pass(uint32_t msg, uint32_t osk) {
    std::vector<Call> v = {kPreUpdate, kMsg};
    if (msg != 2) {
        v.push_back(kOsk);
        if (osk != 2) v.push_back(kPad);
    }
    v.insert(v.end(), std::begin(kAfterInput), std::end(kAfterInput));
    return v;
}

// The target of the outer caller and the heap check that ends the run.
uint32_t g_target;
unsigned g_stop_after; // heap checks
unsigned g_checks;
uint32_t g_outer_sp;

void outer() {
    const uint32_t ra = psp_cpu.gpr[PSP_RA];
    g_outer_sp = psp_cpu.gpr[PSP_SP];
    psp_cpu.gpr[PSP_RA] = kOuterRet;
    psp_call_guest_addr(g_target, kOuterRet);
    if (psp_cpu.unwind) return;
    psp_cpu.gpr[PSP_SP] = g_outer_sp;
    psp_cpu.gpr[PSP_RA] = ra;
    psp_return();
}

struct MainLoopTest : ::testing::Test {
    std::map<uint32_t, kit::Fake*> by_callee;
    std::vector<uint32_t> msg_status, osk_status; // per pass, 0 past the end
    unsigned msg_calls = 0, osk_calls = 0;
    std::vector<std::vector<uint32_t>> saved_at_system_step; // s0, s1, s2 there

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(shell_kit::setup());
        psp_register(kOuter, outer);
        g_checks = 0;
        g_stop_after = 1;
        for (const Call& c : kStartUp) {
            if (c.callee == NID_THREAD_ATTR) by_callee[c.callee] = &kit::fake_nid(c.callee);
            else by_callee[c.callee] = &kit::fake(c.callee);
        }
        for (const Call& c : {kPreUpdate, kPad}) by_callee[c.callee] = &kit::fake(c.callee);
        by_callee[ui_dialogs::MSG_DIALOG_STATUS] = &kit::fake(ui_dialogs::MSG_DIALOG_STATUS, 0, [this] {
            const unsigned i = msg_calls++;
            psp_cpu.gpr[PSP_V0] = i < msg_status.size() ? msg_status[i] : 0;
        });
        by_callee[ui_dialogs::KEYBOARD_STATUS] = &kit::fake(ui_dialogs::KEYBOARD_STATUS, 0, [this] {
            // Indexed by pass, so a pass that skips the keyboard keeps the
            // later passes' statuses in place.
            const unsigned i = msg_calls - 1;
            ++osk_calls;
            psp_cpu.gpr[PSP_V0] = i < osk_status.size() ? osk_status[i] : 0;
        });
        for (const Call& c : kAfterInput) {
            if (c.callee == sys::HEAP_CHECK) continue;
            if (c.callee == 0x2490) {
                by_callee[c.callee] = &kit::fake(c.callee, 0, [this] {
                    saved_at_system_step.push_back({kit::reg(PSP_S0), kit::reg(PSP_S1), kit::reg(PSP_S2)});
                });
            } else {
                by_callee[c.callee] = &kit::fake(c.callee);
            }
        }
        by_callee[sys::HEAP_CHECK] = &kit::fake(sys::HEAP_CHECK, 0, [] {
            if (++g_checks == g_stop_after) psp_cpu.gpr[PSP_RA] = kOuterRet;
        });
    }

    // Runs `target` from the outer caller until the heap check ends it.
    void run(uint32_t target) {
        g_target = target;
        kit::call_log().clear();
        kit::call(kOuter);
        EXPECT_EQ(psp_cpu.unwind, 0u);
        EXPECT_EQ(g_checks, g_stop_after);
    }

    // The log matches `want`, and each call saw its arguments and return point.
    void expect_calls(const std::vector<Call>& want) {
        ASSERT_EQ(kit::call_log().size(), want.size());
        std::map<uint32_t, size_t> seen;
        for (size_t i = 0; i < want.size(); ++i) {
            const Call& w = want[i];
            ASSERT_EQ(kit::call_log()[i], w.callee) << "call " << i;
            const kit::FakeCall& got = by_callee[w.callee]->calls.at(seen[w.callee]++);
            for (size_t k = 0; k < w.args.size(); ++k)
                EXPECT_EQ(got.args[k], w.args[k]) << std::hex << "callee 0x" << w.callee << " arg " << k;
            EXPECT_EQ(got.ra, w.ra) << std::hex << "callee 0x" << w.callee;
        }
    }
};

TEST_F(MainLoopTest, MainBringsTheServicesUpInOrderThenEntersTheLoop) {
    for (int r = PSP_S0; r <= PSP_S2; ++r) psp_cpu.gpr[r] = 0x5A000000u + (uint32_t)r;
    run(kMain);

    std::vector<Call> want(std::begin(kStartUp), std::end(kStartUp));
    const std::vector<Call> first = pass(0, 0);
    want.insert(want.end(), first.begin(), first.end());
    expect_calls(want);

    // The frame keeps the caller's s0-s2 and ra, 16 bytes below its sp.
    const uint32_t frame = g_outer_sp - 16;
    EXPECT_EQ(psp_read32(frame + 0), 0x5A000000u + PSP_S0);
    EXPECT_EQ(psp_read32(frame + 4), 0x5A000000u + PSP_S1);
    EXPECT_EQ(psp_read32(frame + 8), 0x5A000000u + PSP_S2);
    EXPECT_EQ(psp_read32(frame + 12), kOuterRet);
    // Every callee runs on that frame.
    for (const Call& c : kStartUp)
        for (const kit::FakeCall& got : by_callee[c.callee]->calls) EXPECT_EQ(got.sp, frame) << std::hex << c.callee;
    // Main's live registers, then the loop's own s0 and s1.
    ASSERT_EQ(saved_at_system_step.size(), 1u);
    EXPECT_EQ(saved_at_system_step[0], (std::vector<uint32_t>{0x132888, 0x107A90, 0x107A90}));
}

TEST_F(MainLoopTest, PassesSkipThePadReadOnlyWhileADialogReportsTwo) {
    struct Pass {
        uint32_t msg, osk;
    };
    static const Pass passes[] = {
        {0, 0}, // nothing shown: pad read
        {2, 0}, // message dialog shown: keyboard not asked, no pad read
        {0, 2}, // keyboard shown: no pad read
        {3, 1}, // other statuses: pad read
        {2, 2},
        {1, 0xFFFFFFFF},
    };
    for (const Pass& p : passes) {
        msg_status.push_back(p.msg);
        osk_status.push_back(p.osk);
    }
    g_stop_after = std::size(passes);
    psp_cpu.gpr[PSP_A0] = 0x130000;
    run(0x1DDE4);

    std::vector<Call> want;
    for (const Pass& p : passes) {
        const std::vector<Call> one = pass(p.msg, p.osk);
        want.insert(want.end(), one.begin(), one.end());
    }
    expect_calls(want);
    EXPECT_EQ(osk_calls, 4u);
    EXPECT_EQ(by_callee[sys::PAD_READ]->calls.size(), 3u);
    EXPECT_EQ(saved_at_system_step.size(), std::size(passes));
}

// The request that a step raises is taken at the pass's back edge, after
// the heap check and before the next pre-update.
TEST_F(MainLoopTest, TheBackEdgeOffersThePreemptionPoint) {
    std::vector<uint32_t> seen; // the request at each pre-update and heap check
    auto look = [&seen] { seen.push_back(psp_preempt_req.load()); };
    by_callee[0x179DC]->action = [] { psp_preempt_req.store(1); };
    by_callee[kPreUpdate.callee]->action = look;
    by_callee[sys::HEAP_CHECK]->action = [look, stop = by_callee[sys::HEAP_CHECK]->action] {
        look();
        stop();
    };
    g_stop_after = 2;
    psp_cpu.gpr[PSP_A0] = 0x130000;
    run(0x1DDE4);
    psp_preempt_req.store(0);
    EXPECT_EQ(seen, (std::vector<uint32_t>{0, 1, 0, 1}));
}

// Every further entry continues the body at its point: the rest of main and
// the loop, or the rest of the pass it lies in and the next pass.
TEST_F(MainLoopTest, FurtherEntriesContinueTheBodyAtTheirPoint) {
    struct Case {
        uint32_t entry;
        uint32_t a0, v0; // registers as the code there finds them
        size_t start_from;  // main: first start-up step still to run (22 = none)
        std::vector<Call> loop;  // the calls up to the first heap check
    };
    std::vector<Call> after_input(std::begin(kAfterInput), std::end(kAfterInput));
    auto from = [&](std::vector<Call> head) {
        head.insert(head.end(), after_input.begin(), after_input.end());
        return head;
    };
    const std::vector<Case> cases = {
        {0x1DC98, 0, 0, 1, pass(0, 0)},
        {0x1DDC8, 0, 0, 20, pass(0, 0)},
        {0x1DDE0, 0, 0, 22, pass(0, 0)},
        {0x1DDEC, 0, 2, 22, from({kMsg, kOsk, kPad})}, // a v0 of 2 here skips nothing
        {0x1DDFC, 0, 2, 22, after_input},
        {0x1DDFC, 0, 0, 22, from({kOsk, kPad})},
        {0x1DE18, 0, 2, 22, after_input},
        {0x1DE18, 0, 7, 22, from({kPad})},
        {0x1DE30, 0, 0, 22, after_input},
        {0x1DE34, 0x130000, 0, 22, after_input},
        {0x1DE64, 0, 0, 22, std::vector<Call>(after_input.begin() + 4, after_input.end())},
        {0x1DEA8, 0, 0, 22, {kAfterInput[11]}},
        {0x1DEB8, 0, 0, 22, pass(0, 0)}, // the next pass, a0 back at its base
    };
    for (const Case& c : cases) {
        for (kit::Fake& f : kit::fakes()) f.calls.clear();
        g_checks = 0;
        msg_calls = osk_calls = 0;
        psp_cpu.gpr[PSP_A0] = c.a0;
        psp_cpu.gpr[PSP_V0] = c.v0;
        SCOPED_TRACE(::testing::Message() << std::hex << "entry 0x" << c.entry << " v0 " << c.v0);
        run(c.entry);
        std::vector<Call> want(std::begin(kStartUp) + (ptrdiff_t)c.start_from, std::end(kStartUp));
        want.insert(want.end(), c.loop.begin(), c.loop.end());
        expect_calls(want);
    }
}

} // namespace
