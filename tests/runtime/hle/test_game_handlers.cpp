// Handlers of the game's own firmware table: kernel memory fill and copy,
// lightweight mutexes across guest threads, fixed-size pools, the clock, the
// font and WLAN stand-ins and the fixed answers. Every test runs in its own
// process with a fresh thread manager; the test body is the boot thread.
#include "fresh_state.h"
#include "guest_kit.h"

#include "runtime/hle.h"
#include "runtime/hle/game_handlers.h"
#include "runtime/hle/services.h"
#include "runtime/memory.h"
#include "runtime/sysmem.h"
#include "runtime/threadman.h"

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <vector>

namespace {

constexpr uint32_t kName = 0x08E00000;
constexpr uint32_t kBuf = 0x08E01000;
constexpr uint32_t kSrc = 0x08E02000;
constexpr uint32_t kSlots = 0x08E10000; // one 32-byte slot per waiting thread
constexpr uint32_t kWork = 0x08E20000;  // the game's mutex work areas
constexpr uint32_t kOut = 0x08E30000;

constexpr uint32_t NID_WAIT_END = 0x278C0DF5;

constexpr uint32_t kErrIllegalAddress = 0x80020005;
constexpr uint32_t kErrNoMemory = 0x80020190;
constexpr uint32_t kErrMemSize = 0x800200D2;
constexpr uint32_t kErrUnknownUid = 0x800201A2;
constexpr uint32_t kErrLockTimeout = 0x800201A8;

constexpr uint64_t kUnixEpochTick = 62135596800000000ull;

// Calls a handler with arguments in a0-a3, t0; returns v0.
uint32_t call(void (*handler)(), std::initializer_list<uint32_t> args) {
    kit::set_args(args);
    psp_cpu.gpr[PSP_V0] = 0xDEADBEEF;
    handler();
    return psp_cpu.gpr[PSP_V0];
}

std::vector<uint8_t> repeat(size_t n, uint8_t v) { return std::vector<uint8_t>(n, v); }

class GameHandler : public ::testing::Test {
protected:
    hle_test::FreshState fresh_;
    void SetUp() override {
        kit::setup();
        game_handlers_reset_for_tests();
        psp_hle_init();
        psp_cpu.gpr[PSP_SP] = kit::kStackTop;
    }
};

// ---- fixed answers -----------------------------------------------------------------

TEST_F(GameHandler, FixedAnswers) {
    struct Case {
        void (*handler)();
        uint32_t v0;
    };
    static const Case cases[] = {
        {hle_ok, 0},      {hle_ret_neg, 0x80000001}, {hle_LoadExec, 0},
        {hle_UmdActivate, 0}, {hle_FontGetCharGlyphImage_Clip, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(call(c.handler, {0x1234, 0x41}), c.v0);
}

TEST_F(GameHandler, TraceSwitchValues) {
    struct Case {
        const char* value; // nullptr: unset
        int on;
    };
    static const Case cases[] = {{nullptr, 0}, {"", 0}, {"0", 0}, {"00", 1}, {"1", 1}, {"no", 1}};
    for (const Case& c : cases) {
        if (c.value) setenv("RIVO2_TEST_SWITCH", c.value, 1);
        else unsetenv("RIVO2_TEST_SWITCH");
        EXPECT_EQ(trace_enabled("RIVO2_TEST_SWITCH"), c.on) << (c.value ? c.value : "(unset)");
    }
}

// ---- kernel memory ---------------------------------------------------------------------

TEST_F(GameHandler, MemsetFillsWithTheLowByte) {
    struct Case {
        uint32_t dest;
        uint32_t value;
        uint32_t size;
    };
    static const Case cases[] = {
        {kBuf + 8, 0x1234, 16}, {kBuf + 8, 0xFF, 1}, {kBuf + 8, 0x77, 0}, {kBuf + 8, 0, 4096},
    };
    for (const Case& c : cases) {
        kit::fill(kBuf, 8 + 4096 + 8, 0xEE);
        EXPECT_EQ(call(hle_KernelMemset, {c.dest, c.value, c.size}), c.dest);
        EXPECT_EQ(kit::bytes(c.dest, c.size), repeat(c.size, (uint8_t)c.value)) << c.size;
        EXPECT_EQ(kit::bytes(kBuf, 8), repeat(8, 0xEE));
        EXPECT_EQ(kit::bytes(c.dest + c.size, 8), repeat(8, 0xEE)) << c.size;
    }
}

TEST_F(GameHandler, MemsetAcrossTheVramRepeatWritesBothEnds) {
    kit::fill(0x04000000, 16, 0xEE);
    kit::fill(0x041FFFF0, 16, 0xEE);
    EXPECT_EQ(call(hle_KernelMemset, {0x041FFFF8, 0x5A, 16}), 0x041FFFF8u);
    EXPECT_EQ(kit::bytes(0x041FFFF0, 8), repeat(8, 0xEE));
    EXPECT_EQ(kit::bytes(0x041FFFF8, 8), repeat(8, 0x5A));
    EXPECT_EQ(kit::bytes(0x04000000, 8), repeat(8, 0x5A)); // 0x04200000 is VRAM offset 0
    EXPECT_EQ(kit::bytes(0x04000008, 8), repeat(8, 0xEE));
}

// Sizes and addresses that leave guest memory write nothing: no partial
// fill, no wrap past the top of the address space onto address 0, and no
// walk over four billion bytes.
TEST_F(GameHandler, MemoryRangesOutsideGuestMemoryWriteNothing) {
    struct Case {
        bool copy;
        uint32_t dest;
        uint32_t src;
        uint32_t size;
    };
    static const Case cases[] = {
        {false, 0x0BFFFFF8, 0, 16},          {false, 0xFFFFFFF8, 0, 16},
        {false, 0x08000000, 0, 0xFFFFFFFF},  {false, 0x20000000, 0, 0x100},
        {true, 0x0BFFFFF8, kSrc, 16},        {true, kBuf, 0x0BFFFFF8, 16},
        {true, 0xFFFFFFF8, kSrc, 16},        {true, 0x08000000, kSrc, 0xFFFFFFFF},
    };
    kit::fill(kSrc, 16, 0x11);
    for (const Case& c : cases) {
        kit::fill(0, 16, 0xEE);
        kit::fill(0x08000000, 16, 0xEE);
        kit::fill(0x0BFFFFF0, 16, 0xEE);
        kit::fill(kBuf, 16, 0xEE);
        const uint64_t bad = psp_mem_bad_access;
        const auto t0 = std::chrono::steady_clock::now();
        EXPECT_EQ(call(c.copy ? hle_KernelMemcpy : hle_KernelMemset, {c.dest, c.src, c.size}), c.dest);
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(1));
        EXPECT_EQ(psp_mem_bad_access, bad) << std::hex << c.dest;
        EXPECT_EQ(kit::bytes(0, 16), repeat(16, 0xEE)) << std::hex << c.dest;
        EXPECT_EQ(kit::bytes(0x08000000, 16), repeat(16, 0xEE)) << std::hex << c.dest;
        EXPECT_EQ(kit::bytes(0x0BFFFFF0, 16), repeat(16, 0xEE)) << std::hex << c.dest;
        EXPECT_EQ(kit::bytes(kBuf, 16), repeat(16, 0xEE)) << std::hex << c.dest;
    }
}

TEST_F(GameHandler, MemcpyMovesOverlappingRanges) {
    struct Case {
        uint32_t dest;
        uint32_t src;
        uint32_t size;
        std::vector<uint8_t> expect; // bytes at kBuf afterwards
    };
    const Case cases[] = {
        {kBuf + 2, kBuf, 6, {0, 1, 0, 1, 2, 3, 4, 5}},
        {kBuf, kBuf + 2, 6, {2, 3, 4, 5, 6, 7, 6, 7}},
        {kBuf, kBuf + 4, 0, {0, 1, 2, 3, 4, 5, 6, 7}},
    };
    for (const Case& c : cases) {
        kit::plant8(kBuf, {0, 1, 2, 3, 4, 5, 6, 7});
        EXPECT_EQ(call(hle_KernelMemcpy, {c.dest, c.src, c.size}), c.dest);
        EXPECT_EQ(kit::bytes(kBuf, 8), c.expect) << std::hex << c.dest;
    }
}

TEST_F(GameHandler, MemcpyAcrossTheVramRepeatGoesByteByByte) {
    kit::plant8(kSrc, {1, 2, 3, 4, 5, 6, 7, 8});
    kit::fill(0x04000000, 8, 0xEE);
    EXPECT_EQ(call(hle_KernelMemcpy, {0x041FFFFC, kSrc, 8}), 0x041FFFFCu);
    EXPECT_EQ(kit::bytes(0x041FFFFC, 4), (std::vector<uint8_t>{1, 2, 3, 4}));
    EXPECT_EQ(kit::bytes(0x04000000, 4), (std::vector<uint8_t>{5, 6, 7, 8}));
    EXPECT_EQ(kit::bytes(0x04000004, 4), repeat(4, 0xEE));
}

// ---- fixed-size pools ---------------------------------------------------------------------

uint32_t create_fpl(uint32_t attr, uint32_t block, uint32_t count) {
    return call(hle_CreateFpl, {kName, 2, attr, block, count});
}

TEST_F(GameHandler, PoolCreateRefusesBadSizes) {
    struct Case {
        uint32_t block;
        uint32_t count;
        uint32_t v0;
    };
    static const Case cases[] = {
        {0, 4, kErrMemSize},          {20, 0, kErrMemSize},
        {0x2000001, 1, kErrNoMemory}, // blocks of 0x2000010 exceed 32 MiB
        {16, 0x200001, kErrNoMemory},
        {0xFFFFFFF8, 1, kErrNoMemory}, // must not round to blocks of 0
        {16, 0x10000001, kErrNoMemory}, // must not wrap to a 16-byte pool
    };
    for (const Case& c : cases)
        EXPECT_EQ(create_fpl(0, c.block, c.count), c.v0) << std::hex << c.block << " x " << c.count;
    EXPECT_EQ(create_fpl(0, 0x2000000, 1), 0x05000001u); // exactly 32 MiB fits
}

TEST_F(GameHandler, PoolHandsOutRoundedBlocksInOrder) {
    const uint32_t uid = create_fpl(0, 20, 4);
    ASSERT_EQ(uid, 0x05000001u);
    std::vector<uint32_t> got;
    for (int i = 0; i < 4; ++i) {
        psp_write32(kOut, 0);
        ASSERT_EQ(call(hle_AllocateFpl, {uid, kOut, 0}), 0u) << i;
        got.push_back(psp_read32(kOut));
    }
    const uint32_t base = got[0];
    EXPECT_EQ(got, (std::vector<uint32_t>{base, base + 32, base + 64, base + 96}));
    psp_write32(kOut, 0x1234);
    EXPECT_EQ(call(hle_AllocateFpl, {uid, kOut, 0}), kErrNoMemory);
    EXPECT_EQ(psp_read32(kOut), 0x1234u);
    // 128 bytes reserved from the bottom: the next low block follows them.
    EXPECT_EQ(psp_sysmem_alloc(1, 0), base + 128);

    struct Free {
        uint32_t address;
        uint32_t v0;
    };
    const Free frees[] = {
        {base + 32, 0},  {base + 33, kErrIllegalAddress}, {base - 32, kErrIllegalAddress},
        {base + 128, kErrIllegalAddress}, {base + 96, 0},
    };
    for (const Free& f : frees) EXPECT_EQ(call(hle_FreeFpl, {uid, f.address}), f.v0) << std::hex << f.address;
    // The lowest free block comes first; a null out address still takes one.
    EXPECT_EQ(call(hle_AllocateFpl, {uid, 0, 0}), 0u);
    ASSERT_EQ(call(hle_AllocateFpl, {uid, kOut, 0}), 0u);
    EXPECT_EQ(psp_read32(kOut), base + 96);
}

TEST_F(GameHandler, PoolFromTheTopAndDelete) {
    const uint32_t uid = create_fpl(1u << 14, 16, 8);
    ASSERT_EQ(call(hle_AllocateFpl, {uid, kOut, 0}), 0u);
    const uint32_t base = psp_read32(kOut);
    EXPECT_GE(base, 0x0B000000u);
    EXPECT_LE(base + 128, 0x0C000000u);
    EXPECT_EQ(create_fpl(0, 16, 1), 0x05000002u); // uids count up

    EXPECT_EQ(call(hle_DeleteFpl, {uid}), 0u);
    struct Case {
        void (*handler)();
        std::initializer_list<uint32_t> args;
    };
    const Case unknown[] = {
        {hle_DeleteFpl, {uid}}, {hle_AllocateFpl, {uid, kOut, 0}}, {hle_FreeFpl, {uid, base}},
        {hle_DeleteFpl, {0x12345}},
    };
    for (const Case& c : unknown) EXPECT_EQ(call(c.handler, c.args), kErrUnknownUid);
    // The guest memory went back: a high block of the same size lands there.
    EXPECT_EQ(psp_sysmem_alloc(128, 1), base & ~0xFFu);
}

TEST_F(GameHandler, PoolTableHoldsSixtyFour) {
    for (int i = 0; i < 64; ++i) ASSERT_EQ(create_fpl(0, 16, 1), 0x05000001u + i) << i;
    EXPECT_EQ(create_fpl(0, 16, 1), kErrNoMemory);
    ASSERT_EQ(call(hle_DeleteFpl, {0x05000010}), 0u);
    EXPECT_EQ(create_fpl(0, 16, 1), 0x05000041u);
}

// ---- lightweight mutexes: one thread ------------------------------------------------------

TEST_F(GameHandler, LwMutexCallsWithoutAMutex) {
    struct Case {
        void (*handler)();
        std::initializer_list<uint32_t> args;
        uint32_t v0;
    };
    const Case cases[] = {
        {hle_CreateLwMutex, {0, kName, 0, 0}, kErrIllegalAddress},
        {hle_LockLwMutex, {kWork, 1}, 0},       // never created: nothing happens
        {hle_UnlockLwMutex, {kWork, 1}, 0},
        {hle_DeleteLwMutex, {kWork}, 0},
        {hle_LockLwMutex, {0, 1}, 0},
        {hle_UnlockLwMutex, {0, 1}, 0},
        {hle_DeleteLwMutex, {0}, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(call(c.handler, c.args), c.v0);
    // None of them took a record: all 128 are still free.
    for (uint32_t i = 0; i < 128; ++i) ASSERT_EQ(call(hle_CreateLwMutex, {kWork + 32 * i, kName, 0, 0}), 0u) << i;
    EXPECT_EQ(call(hle_CreateLwMutex, {kWork + 32 * 128, kName, 0, 0}), kErrNoMemory);
    // Creating an existing work area again reuses its record.
    EXPECT_EQ(call(hle_CreateLwMutex, {kWork, kName, 0, 0}), 0u);
    EXPECT_EQ(call(hle_DeleteLwMutex, {kWork + 32}), 0u);
    EXPECT_EQ(call(hle_CreateLwMutex, {kWork + 32 * 128, kName, 0, 0}), 0u);
}

TEST_F(GameHandler, LwMutexOwnerLocksAgainAtOnce) {
    ASSERT_EQ(call(hle_CreateLwMutex, {kWork, kName, 0, 1}), 0u); // created held
    const uint64_t t0 = psp_clock_us();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(call(hle_LockLwMutex, {kWork, 2}), 0u);
    EXPECT_LT(psp_clock_us() - t0, 1000u); // no yield
}

// ---- lightweight mutexes: two threads -------------------------------------------------------

// A waiter's slot: the work area and count it locks with, then what it saw.
struct Slot {
    uint32_t at;
    uint32_t key() const { return psp_read32(at + 0); }
    uint32_t result() const { return psp_read32(at + 8); }
    uint32_t waited_ms() const { return psp_read32(at + 12); }
    bool started() const { return psp_read32(at + 16) != 0; }
    bool done() const { return psp_read32(at + 20) != 0; }
};

// Entry of the waiting thread: its slot address is the start argument.
void psp_func_00080000() {
    const uint32_t slot = psp_read32(psp_cpu.gpr[PSP_A1]);
    psp_write32(slot + 16, 1);
    const uint64_t t0 = psp_clock_us();
    kit::set_args({psp_read32(slot + 0), psp_read32(slot + 4)});
    hle_LockLwMutex();
    const uint32_t r = psp_cpu.gpr[PSP_V0];
    psp_write32(slot + 8, r);
    psp_write32(slot + 12, (uint32_t)((psp_clock_us() - t0) / 1000));
    psp_write32(slot + 20, 1);
    psp_cpu.gpr[PSP_V0] = 0;
    psp_return();
}

class GameHandlerLwMutex : public GameHandler {
protected:
    void SetUp() override {
        GameHandler::SetUp();
        psp_register(0x00080000, psp_func_00080000);
    }

    // Starts a thread that locks `key` with `count`; returns once it waits
    // in (or has come out of) the lock.
    Slot start_waiter(int index, uint32_t key, uint32_t count) {
        const Slot s{kSlots + 32 * (uint32_t)index};
        kit::plant32(s.at, {key, count, 0xDEADBEEF, 0, 0, 0});
        kit::plant_str(kName, "waiter");
        const uint32_t uid = call(hle_CreateThread, {kName, 0x00080000, 0x20, 0x4000, 0});
        EXPECT_LT(uid, 0x80000000u);
        kit::plant32(kOut + 4 * (uint32_t)index, {s.at});
        EXPECT_EQ(call(hle_StartThread, {uid, 4, kOut + 4 * (uint32_t)index}), 0u);
        uids_.push_back(uid);
        EXPECT_TRUE(run_until([&] { return s.started(); }));
        give_turns(10);
        return s;
    }

    static void give_turns(int n) {
        for (int i = 0; i < n; ++i) psp_threadman_yield();
    }

    static bool run_until(const std::function<bool()>& cond, int seconds = 30) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!cond()) {
            if (std::chrono::steady_clock::now() > until) return false;
            psp_threadman_yield();
        }
        return true;
    }

    void TearDown() override {
        for (uint32_t uid : uids_) {
            kit::set_args({uid, 0});
            psp_hle_call(NID_WAIT_END);
        }
        // Start-up joins the host threads of the ended waiters, which would
        // otherwise outlive the case.
        psp_threadman_init();
    }

    std::vector<uint32_t> uids_;
};

// On the virtual clock a wait of 5001 yields takes little host time and
// shows as 5 s of guest time. A yield there is a bare hand-over that may
// go straight back to the yielding thread, so tests that need the boot
// thread to act while another thread waits use the real clock.
class GameHandlerLwMutexTimeout : public GameHandlerLwMutex {
protected:
    void SetUp() override {
        setenv("QUORVANTIL_CLOCK", "virtual", 1);
        GameHandlerLwMutex::SetUp();
    }
};

TEST_F(GameHandlerLwMutexTimeout, WaiterGivesUpAfterFiveThousandAndOneYields) {
    ASSERT_EQ(call(hle_CreateLwMutex, {kWork, kName, 0, 1}), 0u); // held by the boot thread
    const Slot s = start_waiter(0, kWork, 1);
    ASSERT_TRUE(run_until([&] { return s.done(); }));
    EXPECT_EQ(s.result(), kErrLockTimeout);
    // Each yield stands for 1 ms of guest time (the boot thread's yields
    // meanwhile add theirs).
    EXPECT_GE(s.waited_ms(), 5001u);
    // Nothing changed: the boot thread still holds it, and a second waiter
    // times out too.
    EXPECT_EQ(call(hle_LockLwMutex, {kWork, 1}), 0u);
    const Slot again = start_waiter(1, kWork, 1);
    ASSERT_TRUE(run_until([&] { return again.done(); }));
    EXPECT_EQ(again.result(), kErrLockTimeout);
}

// Lock counts below 2 count as 1; an unlock by n frees the mutex once n
// reaches the count.
TEST_F(GameHandlerLwMutex, WaiterGetsTheMutexWhenTheCountRunsOut) {
    struct Case {
        uint32_t lock;
        std::vector<uint32_t> unlocks; // only the last one frees it
    };
    const Case cases[] = {
        {3, {1, 1, 1}}, {3, {1, 5}}, {3, {5}}, {0, {0}},
        {0xFFFFFFFF, {2}}, // a negative count is 1, not a free mutex
    };
    int index = 0;
    for (const Case& c : cases) {
        const uint32_t key = kWork + 32 * (uint32_t)index;
        ASSERT_EQ(call(hle_CreateLwMutex, {key, kName, 0, 0}), 0u);
        ASSERT_EQ(call(hle_LockLwMutex, {key, c.lock}), 0u);
        const Slot s = start_waiter(index++, key, 1);
        for (size_t step = 0; step < c.unlocks.size(); ++step) {
            EXPECT_FALSE(s.done()) << "lock " << c.lock << " step " << step;
            EXPECT_EQ(call(hle_UnlockLwMutex, {key, c.unlocks[step]}), 0u);
            give_turns(10);
        }
        ASSERT_TRUE(run_until([&] { return s.done(); }));
        EXPECT_EQ(s.result(), 0u) << c.lock;
        EXPECT_LT(s.waited_ms(), 1500u) << c.lock; // well below a time-out
    }
}

// The waiter now owns the mutex: the boot thread waits in vain.
TEST_F(GameHandlerLwMutexTimeout, WaiterKeepsTheMutexItTook) {
    ASSERT_EQ(call(hle_CreateLwMutex, {kWork, kName, 0, 0}), 0u);
    const Slot s = start_waiter(0, kWork, 2);
    ASSERT_TRUE(run_until([&] { return s.done(); }));
    ASSERT_EQ(s.result(), 0u);
    const uint64_t t0 = psp_clock_us();
    EXPECT_EQ(call(hle_LockLwMutex, {kWork, 1}), kErrLockTimeout);
    EXPECT_GE(psp_clock_us() - t0, 5001000u);
    // The owner is not compared on unlock: two from anyone free it.
    EXPECT_EQ(call(hle_UnlockLwMutex, {kWork, 2}), 0u);
    EXPECT_EQ(call(hle_LockLwMutex, {kWork, 1}), 0u);
}

// A mutex deleted while a thread waits, its record taken at once for another
// work area: the waiter must not come out owning the other mutex.
TEST_F(GameHandlerLwMutex, DeleteWhileWaitingDoesNotHandOverAnotherMutex) {
    const uint32_t first = kWork, other = kWork + 64;
    ASSERT_EQ(call(hle_CreateLwMutex, {first, kName, 0, 1}), 0u);
    const Slot s = start_waiter(0, first, 1);
    ASSERT_FALSE(s.done());
    EXPECT_EQ(call(hle_DeleteLwMutex, {first}), 0u);
    ASSERT_EQ(call(hle_CreateLwMutex, {other, kName, 0, 0}), 0u); // the same, first free record
    ASSERT_TRUE(run_until([&] { return s.done(); }));
    EXPECT_EQ(s.result(), 0u);
    const uint64_t t0 = psp_clock_us();
    EXPECT_EQ(call(hle_LockLwMutex, {other, 1}), 0u);
    EXPECT_LT(psp_clock_us() - t0, 100000u); // free: nobody took it
}

// ---- real-time clock -----------------------------------------------------------------------

struct Date {
    uint16_t year, month, day, hour, minute, second;
    uint32_t micro;
};

void plant_date(uint32_t at, const Date& d) {
    kit::plant16(at, {d.year, d.month, d.day, d.hour, d.minute, d.second});
    kit::plant32(at + 12, {d.micro});
}

uint64_t tick_of(const Date& d) {
    plant_date(kBuf, d);
    EXPECT_EQ(call(hle_RtcGetTick, {kBuf, kOut}), 0u);
    return psp_read32(kOut) | (uint64_t)psp_read32(kOut + 4) << 32;
}

// The host calendar's answer for a date from 1900 on.
uint64_t host_tick(const Date& d) {
    std::tm tm{};
    tm.tm_year = d.year - 1900;
    tm.tm_mon = d.month - 1;
    tm.tm_mday = d.day;
    tm.tm_hour = d.hour;
    tm.tm_min = d.minute;
    tm.tm_sec = d.second;
    return (uint64_t)((int64_t)timegm(&tm) * 1000000 + (int64_t)kUnixEpochTick) + d.micro;
}

TEST_F(GameHandler, RtcTickCountsMicrosecondsFromYearOne) {
    struct Case {
        Date date;
        uint64_t tick;
    };
    static const Case cases[] = {
        {{1, 1, 1, 0, 0, 0, 0}, 0},
        {{1970, 1, 1, 0, 0, 0, 0}, kUnixEpochTick},
        {{1970, 1, 1, 0, 0, 1, 2}, kUnixEpochTick + 1000002},
        {{0, 6, 1, 1, 0, 0, 5}, 3600000005ull}, // before year 1: its time of day
    };
    for (const Case& c : cases) EXPECT_EQ(tick_of(c.date), c.tick) << c.date.year;
    static const Date calendar[] = {
        {1900, 2, 28, 12, 0, 0, 0},     {2000, 2, 29, 23, 59, 59, 999999}, {2000, 3, 1, 0, 0, 0, 0},
        {2024, 12, 31, 23, 59, 59, 1},  {2100, 3, 1, 6, 30, 0, 0},         {1999, 12, 31, 0, 0, 0, 0},
    };
    for (const Date& d : calendar) EXPECT_EQ(tick_of(d), host_tick(d)) << d.year << "-" << d.month;
}

TEST_F(GameHandler, RtcTickNeedsBothAddresses) {
    EXPECT_EQ(call(hle_RtcGetTick, {0, kOut}), kErrIllegalAddress);
    EXPECT_EQ(call(hle_RtcGetTick, {kBuf, 0}), kErrIllegalAddress);
}

TEST_F(GameHandler, RtcCurrentClockIsTheWallClock) {
    kit::fill(kBuf, 20, 0xEE);
    EXPECT_EQ(call(hle_RtcGetCurrentClock, {kBuf, 9 * 60}), 0u); // the zone is ignored
    const Date d{(uint16_t)psp_read16(kBuf), (uint16_t)psp_read16(kBuf + 2), (uint16_t)psp_read16(kBuf + 4),
                 (uint16_t)psp_read16(kBuf + 6), (uint16_t)psp_read16(kBuf + 8),
                 (uint16_t)psp_read16(kBuf + 10), psp_read32(kBuf + 12)};
    EXPECT_GE(d.month, 1);
    EXPECT_LE(d.month, 12);
    EXPECT_LT(d.micro, 1000000u);
    EXPECT_EQ(kit::bytes(kBuf + 16, 4), repeat(4, 0xEE));
    const uint64_t now = (uint64_t)std::time(nullptr) * 1000000 + kUnixEpochTick;
    const uint64_t seen = host_tick(d);
    EXPECT_LT(seen > now ? seen - now : now - seen, 5000000u);
    EXPECT_EQ(call(hle_RtcGetCurrentClock, {0, 0}), 0u);
}

// ---- font and WLAN -----------------------------------------------------------------------

TEST_F(GameHandler, FontCharInfoReportsFixedMetrics) {
    kit::fill(kBuf, 64, 0xEE);
    EXPECT_EQ(call(hle_FontGetCharInfo, {0x1000, 0x41, kBuf}), 0u);
    std::vector<uint8_t> expect(60, 0);
    expect[0] = 8;
    expect[4] = 12;
    expect[21] = 2; // 512
    EXPECT_EQ(kit::bytes(kBuf, 60), expect);
    EXPECT_EQ(kit::bytes(kBuf + 60, 4), repeat(4, 0xEE));
    EXPECT_EQ(call(hle_FontGetCharInfo, {0x1000, 0x42, 0}), 0u);
}

TEST_F(GameHandler, WlanAddressIsFixed) {
    kit::fill(kBuf, 8, 0xEE);
    EXPECT_EQ(call(hle_WlanGetEtherAddr, {kBuf}), 0u);
    EXPECT_EQ(kit::bytes(kBuf, 8), (std::vector<uint8_t>{0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0xEE, 0xEE}));
    EXPECT_EQ(call(hle_WlanGetEtherAddr, {0}), 0u);
}

} // namespace
