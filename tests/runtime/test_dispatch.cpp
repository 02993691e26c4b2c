#include "guest_kit.h"

#include "fresh_runtime.h"

#include <string>
#include <vector>

namespace {

std::vector<std::string> g_trace;

void fn_a() { g_trace.push_back("a"); }
void fn_b() { g_trace.push_back("b"); }

using Dispatch = FreshRuntime;

TEST_F(Dispatch, RegistrationRules) {
    psp_register(0x1000, fn_a);
    psp_register(0x1000, fn_b);
    EXPECT_EQ(psp_lookup(0x1000), fn_b); // the second start wins
    psp_register(0x2000, fn_a);
    psp_register_label(0x2000, fn_b);
    EXPECT_EQ(psp_lookup(0x2000), fn_a); // a label never replaces
    psp_register_label(0x3000, fn_a);
    psp_register(0x3000, fn_b);
    EXPECT_EQ(psp_lookup(0x3000), fn_b); // a start replaces a label
    EXPECT_EQ(psp_lookup(0x4000), nullptr);
    EXPECT_EQ(psp_dispatch_count(), 3u);
}

TEST_F(Dispatch, GrowsAtThreeQuartersLoad) {
    for (uint32_t i = 0; i < 3071; ++i) ASSERT_EQ(psp_register(0x10000 + 4 * i, fn_a), 0);
    EXPECT_EQ(psp_dispatch_capacity(), 4096u);
    ASSERT_EQ(psp_register(0x10000 + 4 * 3071, fn_b), 0);
    EXPECT_EQ(psp_dispatch_capacity(), 8192u);
    for (uint32_t i = 0; i < 3072; ++i)
        ASSERT_EQ(psp_lookup(0x10000 + 4 * i), i == 3071 ? fn_b : fn_a) << i;
}

TEST_F(Dispatch, TableThatCannotGrowRefusesInsteadOfFillingUp) {
    psp_dispatch_fail_growth(true);
    EXPECT_EQ(psp_register(0x100, fn_a), -1); // no table at all: nothing registered
    EXPECT_EQ(psp_lookup(0x100), nullptr);
    psp_dispatch_fail_growth(false);
    ASSERT_EQ(psp_register(0x100, fn_a), 0);
    psp_dispatch_fail_growth(true);
    uint32_t refused_at = 0;
    for (uint32_t i = 1; i < 5000 && !refused_at; ++i)
        if (psp_register(0x100 + 4 * i, fn_a) != 0) refused_at = i;
    EXPECT_EQ(refused_at, 3071u);
    EXPECT_EQ(psp_dispatch_capacity(), 4096u);
    EXPECT_EQ(psp_register(0x100 + 4 * 10, fn_b), 0); // replacing needs no room
    EXPECT_EQ(psp_lookup(0x100 + 4 * 10), fn_b);
    EXPECT_EQ(psp_lookup(0x00FF0000), nullptr);      // probes still end
    psp_dispatch_fail_growth(false);
    EXPECT_EQ(psp_register(0x100 + 4 * 3071, fn_a), 0);
    EXPECT_EQ(psp_dispatch_capacity(), 8192u);
}

// Guest address 0 is a function like any other; the free-slot mark and a
// function the table cannot encode are refused with a message, and a refused
// replacement keeps the registered function.
TEST_F(Dispatch, RefusesWhatAnEntryCannotHold) {
    const psp_fn far = reinterpret_cast<psp_fn>(reinterpret_cast<uintptr_t>(&fn_a) + (uintptr_t{1} << 33));
    ASSERT_EQ(psp_register(0x00000000, fn_a), 0);
    EXPECT_EQ(psp_lookup(0x00000000), fn_a);
    ASSERT_EQ(psp_register(0x00000004, nullptr), 0); // registered without a function
    EXPECT_EQ(psp_lookup(0x00000004), nullptr);
    const uint32_t count = psp_dispatch_count();
    testing::internal::CaptureStderr();
    EXPECT_EQ(psp_register(0xFFFFFFFF, fn_a), -1);
    EXPECT_EQ(psp_register_label(0x00500000, far), -1);
    EXPECT_EQ(psp_register(0x00000000, far), -1);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("corvandel: 0xFFFFFFFF is no code address, not registered\n"), std::string::npos) << err;
    EXPECT_NE(err.find("corvandel: the function of 0x00500000 lies out of the dispatcher's reach, not registered\n"),
              std::string::npos) << err;
    EXPECT_EQ(psp_lookup(0xFFFFFFFF), nullptr);
    EXPECT_EQ(psp_lookup(0x00500000), nullptr);
    EXPECT_EQ(psp_lookup(0x00000000), fn_a);
    EXPECT_EQ(psp_dispatch_count(), count);
}

// Lookups of every address of a table filled close to its limit, among them
// runs of colliding addresses that probe past the table's end and wrap.
TEST_F(Dispatch, LongProbesAndWrapAroundFindEveryEntry) {
    std::vector<uint32_t> added;
    // Addresses whose slot is one of the last three in the table as it
    // will be at 3071 entries or fewer (4096 slots, unless others grew it).
    const uint32_t cap = psp_dispatch_capacity() ? psp_dispatch_capacity() : 4096;
    for (uint32_t a = 0x00600000; added.size() < 12; a += 4)
        if ((((a >> 2) * 0x9E3779B1u) & (cap - 1)) >= cap - 3) added.push_back(a);
    for (uint32_t a = 0x00700000; added.size() < 2000; a += 4) added.push_back(a);
    for (size_t i = 0; i < added.size(); ++i)
        ASSERT_EQ(psp_register(added[i], i % 2 ? fn_a : fn_b), 0);
    for (size_t i = 0; i < added.size(); ++i)
        EXPECT_EQ(psp_lookup(added[i]), i % 2 ? fn_a : fn_b) << std::hex << added[i];
    for (uint32_t a = 0x00680000; a < 0x00681000; a += 4) EXPECT_EQ(psp_lookup(a), nullptr);
}

// ---- call frames and `jr ra` --------------------------------------------------

// A (0x00020000) calls B with return address 0x00020010; B (0x00021000) calls
// C with return address 0x00021010; C returns with the ra set by the test.
uint32_t g_c_ra;

void psp_func_00022000() { // C
    g_trace.push_back("c");
    psp_cpu.gpr[PSP_RA] = g_c_ra;
    psp_return();
}

void psp_func_00021000() { // B
    const uint32_t ra = psp_cpu.gpr[PSP_RA];
    g_trace.push_back("b");
    psp_cpu.gpr[PSP_RA] = 0x00021010;
    psp_call_guest_fn(psp_func_00022000, 0x00021010);
    if (psp_cpu.unwind) return;
    g_trace.push_back("b after call");
    psp_cpu.gpr[PSP_RA] = ra;
    psp_return();
}

void psp_func_00020000() { // A
    const uint32_t ra = psp_cpu.gpr[PSP_RA];
    g_trace.push_back("a");
    psp_cpu.gpr[PSP_RA] = 0x00020010;
    psp_call_guest_addr(0x00021000, 0x00020010);
    if (psp_cpu.unwind) return;
    g_trace.push_back("a after call");
    psp_cpu.gpr[PSP_RA] = ra;
    psp_return();
}

void psp_at_00030010() { g_trace.push_back("computed target"); }

class Frames : public FreshRuntime {
protected:
    void SetUp() override {
        FreshRuntime::SetUp();
        kit::setup();
        g_trace.clear();
        psp_register(0x00020000, psp_func_00020000);
        psp_register(0x00021000, psp_func_00021000);
        psp_register(0x00022000, psp_func_00022000);
        psp_register_label(0x00030010, psp_at_00030010);
    }
};

TEST_F(Frames, OrdinaryReturnsRunEveryCaller) {
    g_c_ra = 0x00021010;
    kit::call(0x00020000);
    EXPECT_EQ(g_trace, (std::vector<std::string>{"a", "b", "c", "b after call", "a after call"}));
    EXPECT_EQ(psp_cpu.frame, nullptr);
    EXPECT_EQ(psp_cpu.unwind, 0u);
}

TEST_F(Frames, ReturnToTheSecondFrameUnwindsExactlyOneLevel) {
    g_c_ra = 0x00020010;
    kit::call(0x00020000);
    EXPECT_EQ(g_trace, (std::vector<std::string>{"a", "b", "c", "a after call"}));
    EXPECT_EQ(psp_cpu.unwind, 0u);
    EXPECT_EQ(psp_cpu.frame, nullptr);
}

TEST_F(Frames, UnknownReturnAddressIsAComputedJump) {
    g_c_ra = 0x00030010;
    kit::call(0x00020000);
    // The jump target runs in C's place and returns to B as C would have.
    EXPECT_EQ(g_trace, (std::vector<std::string>{"a", "b", "c", "computed target", "b after call",
                                                 "a after call"}));
}

TEST_F(Frames, ReturnFromHostEntryGoesBackToTheHost) {
    g_c_ra = 0xDEAD0000; // whatever ra holds
    kit::call(0x00022000);
    EXPECT_EQ(g_trace, (std::vector<std::string>{"c"}));
    EXPECT_EQ(psp_cpu.frame, nullptr);
}

using RaIsJump = FreshRuntime;

TEST_F(RaIsJump, HostEntryFramesBoundTheSearch) {
    psp_cpu_reset();
    EXPECT_EQ(psp_ra_is_jump(0x1234), 0); // no frame at all
    GuestCallFrame beyond{0x5000, nullptr};
    GuestCallFrame host{0, &beyond};
    GuestCallFrame outer{0x4000, &host};
    GuestCallFrame inner{0x3000, &outer};
    psp_cpu.frame = &inner;
    struct Case {
        uint32_t ra;
        int jump;
        uint32_t unwind;
    };
    const Case cases[] = {
        {0x3000, 0, 0},      // innermost: ordinary return
        {0x4000, 0, 0x4000}, // outer: unwind to it
        {0x5000, 1, 0},      // only beyond a host entry: a computed jump
        {0x6000, 1, 0},      // nowhere
    };
    for (const auto& c : cases) {
        psp_cpu.unwind = 0;
        EXPECT_EQ(psp_ra_is_jump(c.ra), c.jump) << std::hex << c.ra;
        EXPECT_EQ(psp_cpu.unwind, c.unwind) << std::hex << c.ra;
    }
    psp_cpu.frame = &host;
    EXPECT_EQ(psp_ra_is_jump(0x9999), 0);
    psp_cpu.frame = nullptr;
}

// ---- dispatched jump chains ------------------------------------------------------

uintptr_t g_first_frame, g_deepest_frame;
uint32_t g_hops;

void psp_func_00040000() {
    const uintptr_t here = (uintptr_t)__builtin_frame_address(0);
    if (!g_first_frame) g_first_frame = here;
    g_deepest_frame = here;
    if (--g_hops == 0) return;
    psp_dispatch(0x00040000); // a jump, not a call
}

TEST_F(Dispatch, JumpChainsKeepTheHostStackFlat) {
#if defined(__SANITIZE_THREAD__)
    // ThreadSanitizer wraps every function's exit, so no call is a tail call.
    GTEST_SKIP() << "tail calls are not kept under ThreadSanitizer";
#endif
    psp_cpu_reset();
    psp_register(0x00040000, psp_func_00040000);
    g_hops = 100000;
    psp_call_from_host(0x00040000);
    EXPECT_EQ(g_hops, 0u);
    const uintptr_t growth =
        g_first_frame > g_deepest_frame ? g_first_frame - g_deepest_frame : g_deepest_frame - g_first_frame;
    EXPECT_LT(growth, 4096u);
}

// ---- the miss report ----------------------------------------------------------------

void miss_context(const void* p, uint32_t a, uint32_t b, uint32_t c) {
    std::fprintf(stderr, "context called %p %u %u %u\n", p, a, b, c);
}

void dispatch_from_a_guest_call() {
    psp_cpu.gpr[PSP_RA] = 0x1111;
    psp_cpu.gpr[PSP_A0] = 0x2222;
    GuestCallFrame host{0, nullptr};
    GuestCallFrame call{0x00ABCDE0, &host};
    psp_cpu.frame = &call;
    psp_dispatch(0x00BAD000);
}

using DispatchDeathTest = FreshRuntime;

TEST_F(DispatchDeathTest, MissReportReachesStderrEvenWithLoggingOff) {
    unsetenv("QUORVANTIL_LOG");
    unsetenv("CORVANDEL_LOG");
    psp_cpu_reset();
    psp_set_miss_context(miss_context);
    EXPECT_DEATH(dispatch_from_a_guest_call(),
        "corvandel: indirect call to 0x00BAD000 \\(ra=0x00001111, sp=0x00000000, a0=0x00002222, "
        "a1=0x00000000, v0=0x00000000\\), which is not a recompiled function.\n"
        "  Either discovery missed it, or it is data being called as code.\n"
        "  guest call stack \\(frame->ret\\):\n"
        "    \\[ 0\\] ret=0x00ABCDE0\n"
        "    \\[ 1\\] ret=0x00000000\n"
        "context called \\(nil\\) 0 0 0\n");
}

TEST_F(DispatchDeathTest, CallingAnUnregisteredAddressAborts) {
    psp_cpu_reset();
    EXPECT_DEATH(psp_call_guest_addr(0x00000040, 0x100), "indirect call to 0x00000040");
}

TEST_F(Dispatch, TraceIsNotRecorded) {
    setenv("QUORVANTIL_LOG", "1", 1);
    EXPECT_EQ(psp_trace_last(), 0u);
    testing::internal::CaptureStderr();
    psp_trace_dump();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "  (no function trace -- build the generated code with CORVANDEL_TRACE to enable it)\n");
}

} // namespace
