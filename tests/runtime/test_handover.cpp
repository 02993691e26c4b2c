// Baton hand-overs between guest threads that park without a host wait: the
// baton passes to the waiting thread instead of going back to the one that
// gave it up.
#include "guest_kit.h"

#include "fresh_runtime.h"
#include "runtime/hle.h"
#include "runtime/sysmem.h"
#include "runtime/threadman.h"
#include "runtime/threadman_internal.h"

namespace {

constexpr uint32_t kName = 0x08E00000;
constexpr uint32_t kStop = 0x08E01000;
constexpr uint32_t kTurn = 0x08E01004; // 1: the boot thread's, 2: the partner's
constexpr uint32_t NID_WAIT_END = 0x278C0DF5;

// Passes the turn back to the boot thread with pure hand-overs until told to stop.
void psp_func_0007A000() {
    while (psp_read32(kStop) == 0) {
        while (psp_read32(kTurn) != 2 && psp_read32(kStop) == 0) park_us_timed(0, 0);
        psp_write32(kTurn, 1);
    }
    psp_cpu.gpr[PSP_V0] = 0;
    psp_return();
}

uint32_t create_and_start(const char* name, uint32_t entry, int32_t priority) {
    kit::plant_str(kName, name);
    kit::set_args({kName, entry, (uint32_t)priority, 0x4000, 0});
    hle_CreateThread();
    const uint32_t uid = psp_cpu.gpr[PSP_V0];
    kit::set_args({uid, 0, 0});
    hle_StartThread();
    EXPECT_EQ(psp_cpu.gpr[PSP_V0], 0u);
    return uid;
}

// A thread that hands the baton to a waiting thread must not win it straight
// back: each pass of the turn is then one park of each side, not a run of
// parks until the host gets the other thread going.
using HandOver = FreshRuntime;

TEST_F(HandOver, PureHandOverPassesTheBaton) {
    kit::setup();
    psp_sysmem_init();
    psp_threadman_init();
    psp_threadman_register();
    psp_cpu.gpr[PSP_SP] = kit::kStackTop;
    psp_register(0x0007A000, psp_func_0007A000);

    constexpr int kTrips = 100;
    psp_write32(kTurn, 1);
    const uint32_t partner = create_and_start("partner", 0x0007A000, 0x20);
    const uint64_t boot_parks = g_thread[kBootSlot].parks;
    for (int i = 0; i < kTrips; ++i) {
        psp_write32(kTurn, 2);
        while (psp_read32(kTurn) != 1) park_us_timed(0, 0);
    }
    const uint64_t parks = g_thread[kBootSlot].parks - boot_parks + threadman_find(partner)->parks;
    psp_write32(kStop, 1);
    kit::set_args({partner, 0});
    psp_hle_call(NID_WAIT_END);
    EXPECT_EQ(psp_cpu.gpr[PSP_V0], 0u);
    // Two parks a trip, with room for a host that leaves a thread
    // unscheduled past the 20 ms limit now and then.
    EXPECT_LT(parks, 4u * kTrips);
}

} // namespace
