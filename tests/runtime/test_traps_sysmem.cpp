// System memory (runtime allocations and the partition-memory firmware
// functions), the guest's kernel printf and the trap messages.
#include "runtime/hle.h"
#include "runtime/sysmem.h"
#include "runtime/traps.h"

#include "fresh_runtime.h"
#include "guest_kit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

// The log is decided at its first use, so each test switches it on before
// anything logs; a switch set at static initialisation would reach every
// test of the program and every program those tests start.
void log_on() { setenv("QUORVANTIL_LOG", "1", 1); }

// The partition is the half-open range from kBottom up to kTop, 0x04000000 bytes long. A block may
// end exactly at kTop but not past it.
constexpr uint32_t kBottom = 0x08000000;
constexpr uint32_t kTop = 0x0C000000;
// The three error codes have their top bit set, which no block address or uid expected here has.
// Both is_uid and the table of TypesAlignmentAndErrors rely on that.
constexpr uint32_t kNoMemory = 0x80020190;
constexpr uint32_t kIllegal = 0x80020191;
constexpr uint32_t kUnknownUid = 0x800201A2;

// Guest strings live in the module region, outside the partition.
constexpr uint32_t kNameAt = 0x00200000;
constexpr uint32_t kTextAt = 0x00201000;

// Swallows the log lines of tests that allocate a great deal.
struct Quiet {
    // Capture ends in the destructor, so a failed ASSERT that returns early from the test still
    // gives stderr back. Googletest allows one stderr capture at a time, so a test holding a Quiet
    // must not start its own.
    Quiet() { testing::internal::CaptureStderr(); }
    ~Quiet() { testing::internal::GetCapturedStderr(); }
};

// Passes the arguments in the guest's registers, as a guest call would. v0 is preset to 0xDEADBEEF
// so that a handler that forgets to store its result is noticed: the value has its top bit set, so
// is_uid rejects it, and it matches none of the error codes.
uint32_t fw_alloc(uint32_t type, uint32_t size, uint32_t t0 = 0, uint32_t name = kNameAt) {
    psp_cpu.gpr[PSP_A0] = 2;
    psp_cpu.gpr[PSP_A1] = name;
    psp_cpu.gpr[PSP_A2] = type;
    psp_cpu.gpr[PSP_A3] = size;
    psp_cpu.gpr[PSP_T0] = t0;
    psp_cpu.gpr[PSP_V0] = 0xDEADBEEF;
    hle_AllocPartitionMemory();
    return psp_cpu.gpr[PSP_V0];
}
uint32_t fw_free(uint32_t uid) {
    psp_cpu.gpr[PSP_A0] = uid;
    psp_cpu.gpr[PSP_V0] = 0xDEADBEEF;
    hle_FreePartitionMemory();
    return psp_cpu.gpr[PSP_V0];
}
// Gives 0 for a uid that names no block. That cannot be mistaken for an address, since the
// partition starts well above 0.
uint32_t fw_head(uint32_t uid) {
    psp_cpu.gpr[PSP_A0] = uid;
    psp_cpu.gpr[PSP_V0] = 0xDEADBEEF;
    hle_GetBlockHeadAddr();
    return psp_cpu.gpr[PSP_V0];
}
// Uids count up from 0x10000; the top-bit test rejects the error codes and the preset 0xDEADBEEF.
bool is_uid(uint32_t v0) { return v0 >= 0x10000 && (v0 & 0x80000000u) == 0; }

class SysmemTest : public FreshRuntime {
protected:
    // log_on must come before the other runtime calls, because the first log use settles the
    // switch. psp_sysmem_init then gives each test an empty partition and restarts the uids.
    void SetUp() override {
        FreshRuntime::SetUp();
        log_on();
        kit::setup();
        psp_sysmem_init();
        // Longer than a block name holds.
        kit::plant_str(kNameAt, "a block name that is longer than thirty-one characters");
    }
};
using SysmemAlloc = SysmemTest;
using SysmemFirmware = SysmemTest;

// High blocks are rounded up to 256 bytes and stacked down from kTop; low ones are rounded to 16
// and stacked up from kBottom. A size of 0 still takes one unit. The request for 0x11 takes 0x20,
// so the block after 0x08000030 starts at 0x08000050.
TEST_F(SysmemAlloc, RuntimePlacementFromBothEnds) {
    EXPECT_EQ(psp_sysmem_alloc(1, 1), 0x0BFFFF00u);
    EXPECT_EQ(psp_sysmem_alloc(0x100, 1), 0x0BFFFE00u);
    EXPECT_EQ(psp_sysmem_alloc(0, 1), 0x0BFFFD00u);
    EXPECT_EQ(psp_sysmem_alloc(1, 0), 0x08000000u);
    EXPECT_EQ(psp_sysmem_alloc(1, 0), 0x08000010u);
    EXPECT_EQ(psp_sysmem_alloc(0, 0), 0x08000020u);
    EXPECT_EQ(psp_sysmem_alloc(0x11, 0), 0x08000030u);
    EXPECT_EQ(psp_sysmem_alloc(1, 0), 0x08000050u);
}

TEST_F(SysmemAlloc, RuntimeBlocksAreZeroFilled) {
    kit::fill(kBottom, 0x40, 0xAA);
    // 20 bytes round up to 32, and the whole rounded block is cleared. From byte 32 on the 0xAA
    // pattern must survive, so clearing may not run past the block.
    ASSERT_EQ(psp_sysmem_alloc(20, 0), kBottom);
    const std::vector<uint8_t> got = kit::bytes(kBottom, 0x40);
    for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], i < 32 ? 0 : 0xAA) << i;
}

// Requests whose rounding would wrap round in 32 bits into a tiny block.
TEST_F(SysmemAlloc, OversizedRequestsFail) {
    struct Case {
        uint32_t size;
        int high;
    };
    // In 32 bits 0xFFFFFF01 + 0xFF gives 0, which would pass for a size that fits. The 0x04000001
    // rows don't wrap; they are one byte larger than the partition.
    static const Case cases[] = {
        {0xFFFFFFFF, 1}, {0xFFFFFF01, 1}, {0xFFFFFFF8, 0}, {0xFFFFFFFF, 0},
        {0x04000001, 0}, {0x04000001, 1},
    };
    for (const Case& c : cases) EXPECT_EQ(psp_sysmem_alloc(c.size, c.high), 0u) << std::hex << c.size;
    // Nothing was taken by the failures.
    EXPECT_EQ(psp_sysmem_alloc(0x04000000, 1), kBottom);
}

TEST_F(SysmemAlloc, ReleaseSplitsAndMergesHoles) {
    const uint32_t a = kBottom, b = kBottom + 0x100, c = kBottom + 0x200;
    // The list must start sorted: next_permutation returns false once it wraps back to ascending
    // order, so the loop covers the six orders. Between them a block is freed with a hole below
    // it, above it, on both sides or on neither.
    std::vector<uint32_t> order = {a, b, c};
    do {
        SCOPED_TRACE(testing::Message() << std::hex << "free order " << order[0] << ' '
                                        << order[1] << ' ' << order[2]);
        psp_sysmem_init();
        ASSERT_EQ(psp_sysmem_alloc(0x100, 0), a);
        ASSERT_EQ(psp_sysmem_alloc(0x100, 0), b);
        ASSERT_EQ(psp_sysmem_alloc(0x100, 0), c);
        psp_sysmem_release(b);
        // The hole between a and c is too small for 0x200 and takes 0x100.
        const uint32_t after = psp_sysmem_alloc(0x200, 0);
        // The first range with room for 0x200 starts after c, so the smaller hole at b is passed
        // over.
        EXPECT_EQ(after, kBottom + 0x300);
        psp_sysmem_release(after);
        EXPECT_EQ(psp_sysmem_alloc(0x100, 0), b);
        // Blocks a, b and c are live here. If an address inside b released it, the release of b
        // below would no longer be tested.
        psp_sysmem_release(b + 0x10); // not a block start: ignored
        for (uint32_t block : order) psp_sysmem_release(block);
        // One hole over the whole partition again.
        EXPECT_EQ(psp_sysmem_alloc(kTop - kBottom, 0), kBottom);
    } while (std::next_permutation(order.begin(), order.end()));
}

// A simple model of the partition: the highest or first aligned free range
// found by scanning the gaps between the blocks.
struct Model {
    // Ends are exclusive and blocks never overlap, since entries come from low, high and at. gaps
    // needs the map's ascending order of starts.
    std::map<uint32_t, uint32_t> blocks; // start -> end

    // Walks the blocks upwards and reports the space before each one, then the space up to kTop.
    // Blocks that touch leave no gap. With blocks at offsets 0 to 0x100 and 0x200 to 0x300, the
    // gaps are 0x100 to 0x200 and 0x300 to the top.
    std::vector<std::pair<uint64_t, uint64_t>> gaps() const {
        std::vector<std::pair<uint64_t, uint64_t>> out;
        uint64_t at = kBottom;
        for (const auto& [start, end] : blocks) {
            if (start > at) out.push_back({at, start});
            at = end;
        }
        if (at < kTop) out.push_back({at, kTop});
        return out;
    }
    // First fit from the bottom. The mask rounds the gap's start up and needs a power of two as
    // alignment. Sums are 64-bit, so a huge size cannot wrap into a fit. A result of 0 means no
    // room.
    uint32_t low(uint64_t size, uint64_t align) const {
        for (const auto& [s, e] : gaps()) {
            const uint64_t a = (s + align - 1) & ~(align - 1);
            if (a + size <= e) return (uint32_t)a;
        }
        return 0;
    }
    // Searches from the top gap down and rounds the block's start down, which may leave a hole
    // above it. For a gap ending at 0x0C000000, size 0x1100 and alignment 0x1000, the start
    // 0x0BFFEF00 becomes 0x0BFFE000.
    uint32_t high(uint64_t size, uint64_t align) const {
        const auto g = gaps();
        for (auto it = g.rbegin(); it != g.rend(); ++it) {
            // Without this the unsigned subtraction below would wrap to a huge address that passes
            // the range check.
            if (it->second < size) continue;
            const uint64_t a = (it->second - size) & ~(align - 1);
            if (a >= it->first && a >= kBottom) return (uint32_t)a;
        }
        return 0;
    }
    // Takes the address as given, without rounding, or fails. The comparisons are strict, so a
    // block may touch its neighbours but not share a byte with them.
    uint32_t at(uint64_t address, uint64_t size) const {
        if (address < kBottom || address + size > kTop) return 0;
        for (const auto& [start, end] : blocks) {
            if (start < address + size && end > address) return 0;
        }
        return (uint32_t)address;
    }
};

// Runs the same random releases and allocations on the allocator and on the model and compares
// each placement. The fixed seed makes a failing step repeatable.
TEST_F(SysmemAlloc, MatchesReferenceModel) {
    Quiet quiet;
    Model model;
    struct Live {
        uint32_t address;
        uint32_t uid; // 0 for a runtime block
    };
    std::vector<Live> live;
    std::mt19937 rng(12345);
    auto pick = [&rng](uint32_t n) { return (uint32_t)(rng() % n); };
    for (int step = 0; step < 4000; ++step) {
        SCOPED_TRACE(step);
        const uint32_t op = pick(10);
        // Four in ten steps release a block. With nothing live, such a step falls through to a
        // runtime allocation, because op is then also below 6.
        if (op < 4 && !live.empty()) {
            const size_t i = pick((uint32_t)live.size());
            const Live victim = live[i];
            // Firmware blocks go back by uid and runtime blocks by address. Both kinds share one
            // partition, so the model keeps them in one map.
            if (victim.uid) EXPECT_EQ(fw_free(victim.uid), 0u);
            else psp_sysmem_release(victim.address);
            model.blocks.erase(victim.address);
            live.erase(live.begin() + (long)i);
            continue;
        }
        // Mostly small requests, sometimes large ones that do not fit.
        const uint32_t size = pick(8) == 0 ? pick(0x800000) : pick(0x20000);
        if (op < 6) {
            const int high = (int)pick(2);
            const uint64_t g = high ? 256 : 16;
            const uint64_t rounded = size ? (size + g - 1) & ~(g - 1) : g;
            const uint32_t want = high ? model.high(rounded, 256) : model.low(rounded, 16);
            const uint32_t got = psp_sysmem_alloc(size, high);
            // Fatal on purpose: after one wrong placement the model and the allocator hold
            // different blocks, and the later comparisons would mean nothing.
            ASSERT_EQ(got, want) << "runtime size 0x" << std::hex << size << " high " << high;
            if (got) {
                model.blocks[got] = (uint32_t)(got + rounded);
                live.push_back({got, 0});
            }
            continue;
        }
        const uint32_t type = pick(5);
        uint32_t t0 = 0;
        // Powers of two from 1 to 0x10000, so some alignments are below the 256-byte unit and must
        // have no effect.
        if (type == 3 || type == 4) t0 = 1u << pick(17);
        // The wanted address ranges from 0x1000 below the partition to just under 0x1000 above it,
        // in steps of 16. That brings in addresses outside, ends past kTop and overlaps with live
        // blocks.
        if (type == 2) t0 = (kBottom - 0x1000 + pick(kTop - kBottom + 0x2000)) & ~0xFu;
        // Firmware blocks are rounded to 256 bytes at either end of the partition, unlike low
        // runtime blocks, which use 16.
        const uint64_t rounded = size ? ((uint64_t)size + 255) & ~255ull : 256;
        const uint64_t align = std::max<uint64_t>(256, t0);
        uint32_t want = 0;
        switch (type) {
        case 0: want = model.low(rounded, 256); break;
        case 1: want = model.high(rounded, 256); break;
        case 2: want = model.at(t0, rounded); break;
        case 3: want = model.low(rounded, align); break;
        case 4: want = model.high(rounded, align); break;
        }
        const uint32_t uid = fw_alloc(type, size, t0);
        if (!want) {
            ASSERT_EQ(uid, kNoMemory) << "type " << type << std::hex << " size 0x" << size;
            continue;
        }
        ASSERT_TRUE(is_uid(uid)) << std::hex << uid;
        ASSERT_EQ(fw_head(uid), want) << "type " << type << std::hex << " size 0x" << size;
        model.blocks[want] = (uint32_t)(want + rounded);
        live.push_back({want, uid});
    }
}

// Every slot in use, each block with a hole on both sides: one more hole
// than there are blocks.
TEST_F(SysmemAlloc, SlotAndHoleLimits) {
    Quiet quiet;
    constexpr uint32_t kSlots = 65536;
    for (uint32_t i = 0; i < kSlots; ++i) {
        // Type 2 places each block at an exact address, 0x100 bytes of block after 0x100 bytes of
        // hole. The last one ends 0x02000000 above kBottom, so half the partition stays free and
        // the failures below come from the slots, not from lack of memory.
        ASSERT_TRUE(is_uid(fw_alloc(2, 0x100, kBottom + 0x100 + 0x200 * i))) << i;
    }
    EXPECT_EQ(fw_alloc(0, 0x100), kNoMemory);
    // Runtime and firmware allocations draw on the same slots, so both are refused.
    EXPECT_EQ(psp_sysmem_alloc(0x10, 0), 0u);
    // A freed slot is taken again; the first hole still lies below it all.
    psp_sysmem_release(kBottom + 0x100 + 0x200 * 100);
    EXPECT_EQ(psp_sysmem_alloc(0x100, 0), kBottom);
    EXPECT_EQ(psp_sysmem_alloc(0x10, 0), 0u);
    psp_sysmem_release(kBottom);
    // Counts from 65535 down to 0; testing before the decrement keeps the unsigned index from
    // wrapping. Block 100 is already gone, and its second release must do no harm.
    for (uint32_t i = kSlots; i-- > 0;) psp_sysmem_release(kBottom + 0x100 + 0x200 * i);
    EXPECT_EQ(psp_sysmem_alloc(kTop - kBottom, 0), kBottom);
}

// Type 0 takes the lowest room, 1 the highest and 2 the address in t0; 3 and 4 are like 0 and 1
// but aligned to t0. Types 0 and 1 ignore t0, while 3 and 4 reject 0x300 as no power of two and
// raise 0 or 0x10 to 256. Type 4 aligned to 0x04000000 fails because the one candidate,
// 0x08000000, is taken. In the last row address plus size wraps to 0x0BFFFE00, which would look as
// if it ended inside the partition.
TEST_F(SysmemFirmware, TypesAlignmentAndErrors) {
    struct Case {
        uint32_t type, size, t0;
        uint32_t want; // block address, or the error code
    };
    // Each case starts with one 0x100 block at the bottom of the partition.
    static const Case cases[] = {
        {0, 1, 0, 0x08000100},          {0, 1, 0x300, 0x08000100},
        {1, 1, 0, 0x0BFFFF00},          {1, 0, 0, 0x0BFFFF00},
        {1, 0x03FFFF00, 0, 0x08000100}, {2, 0x100, 0x09000010, 0x09000010},
        {2, 0x100, 0x08000100, 0x08000100}, {2, 0x100, 0x0BFFFF00, 0x0BFFFF00},
        {2, 0x100, 0x08000000, kNoMemory},  {2, 0x100, 0x080000F0, kNoMemory},
        {2, 0x100, 0x07FFFF00, kNoMemory},  {2, 0x100, 0x0BFFFF01, kNoMemory},
        {3, 1, 0x1000, 0x08001000},     {3, 1, 0, 0x08000100},
        {3, 1, 0x10, 0x08000100},       {4, 1, 0x1000, 0x0BFFF000},
        {4, 0x1001, 0x1000, 0x0BFFE000}, {4, 0x100, 0x04000000, kNoMemory},
        {3, 1, 0x300, kIllegal},        {4, 1, 0x300, kIllegal},
        {5, 1, 0, kIllegal},            {0xFFFFFFFF, 1, 0, kIllegal},
        {0, 0x04000000, 0, kNoMemory},
        // Sizes and ends that wrap round in 32 bits.
        {0, 0xFFFFFF01, 0, kNoMemory},  {1, 0xFFFFFF01, 0, kNoMemory},
        {3, 0x80000000, 0x80000000, kNoMemory}, {4, 1, 0x80000000, kNoMemory},
        {2, 0xFFFFFF00, 0x0BFFFF00, kNoMemory},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "type " << c.type << " size 0x" << c.size
                                        << " t0 0x" << c.t0);
        psp_sysmem_init();
        ASSERT_EQ(fw_head(fw_alloc(0, 0x100)), kBottom);
        const uint32_t v0 = fw_alloc(c.type, c.size, c.t0);
        // want holds either an address or an error code, and the top bit tells them apart.
        if (c.want & 0x80000000u) {
            EXPECT_EQ(v0, c.want);
            // The failure took nothing: the next low block follows the first.
            EXPECT_EQ(psp_sysmem_alloc(0x10, 0), kBottom + 0x100);
        } else {
            ASSERT_TRUE(is_uid(v0)) << v0;
            EXPECT_EQ(fw_head(v0), c.want);
        }
    }
}

TEST_F(SysmemFirmware, BlockLifecycleAndLog) {
    kit::fill(kBottom, 0x100, 0xAA);
    testing::internal::CaptureStderr();
    // A name pointer of 0 is accepted. The 0x80 bytes asked for become the 256 that the log shows.
    const uint32_t first = fw_alloc(0, 0x80, 0, 0);
    const uint32_t second = fw_alloc(1, 0x100);
    // The runtime block adds no line to the log, but it does use up a uid, 0x10002.
    const uint32_t internal = psp_sysmem_alloc(0x10, 0);
    EXPECT_EQ(fw_head(first), kBottom);
    EXPECT_EQ(fw_head(0x1234), 0u);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(first, 0x10000u);
    EXPECT_EQ(second, 0x10001u);
    EXPECT_EQ(internal, kBottom + 0x100);
    EXPECT_EQ(log,
              "AllocPartition -> uid 0x10000 at 0x08000000 size 256 (ends 0x08000100)\n"
              "AllocPartition -> uid 0x10001 at 0x0BFFFF00 size 256 (ends 0x0C000000)\n"
              "GetBlockHeadAddr(uid=0x10000) -> 0x08000000 (size 256, ends 0x08000100)\n"
              "GetBlockHeadAddr(uid=0x1234) -> 0x00000000 (size 0, ends 0x00000000)\n");
    // The game's blocks are not cleared.
    EXPECT_EQ(kit::bytes(kBottom, 0x100), std::vector<uint8_t>(0x100, 0xAA));

    EXPECT_EQ(fw_free(first), 0u);
    EXPECT_EQ(fw_head(first), 0u);
    EXPECT_EQ(fw_free(first), kUnknownUid);
    EXPECT_EQ(fw_free(0), kUnknownUid);
    EXPECT_EQ(fw_free(0x7FFFFFFF), kUnknownUid);
    // The freed range and slot are used again, under a new uid.
    const uint32_t again = fw_alloc(0, 0x100);
    // 0x10003 follows the runtime block's 0x10002. Freed uids are not handed out again, so a stale
    // uid stays unknown even when its memory is back in use.
    EXPECT_EQ(again, 0x10003u);
    EXPECT_EQ(fw_head(again), kBottom);
    EXPECT_EQ(fw_head(second), 0x0BFFFF00u);

    // A nonzero start value shows that the handler itself stores the 0.
    psp_cpu.gpr[PSP_V0] = 7;
    hle_SetCompilerVersion();
    EXPECT_EQ(psp_cpu.gpr[PSP_V0], 0u);
}

// Makes the calls through the dispatch table instead of calling the handlers directly. Each number
// is recognised by its effect: a uid, the block's address, a release, and a release that fails the
// second time.
TEST_F(SysmemFirmware, RegisteredUnderTheirNids) {
    psp_sysmem_register();
    kit::plant_str(kTextAt, "via %s");
    kit::plant_str(kTextAt + 0x100, "table");
    psp_cpu.gpr[PSP_A1] = 0;
    psp_cpu.gpr[PSP_A2] = 1;
    psp_cpu.gpr[PSP_A3] = 1;
    psp_hle_call(0x237DBD4F);
    const uint32_t uid = psp_cpu.gpr[PSP_V0];
    ASSERT_TRUE(is_uid(uid));
    psp_cpu.gpr[PSP_A0] = uid;
    psp_hle_call(0x9D9A5BA1);
    EXPECT_EQ(psp_cpu.gpr[PSP_V0], 0x0BFFFF00u);
    psp_cpu.gpr[PSP_A0] = uid;
    psp_hle_call(0xB6D61D02);
    EXPECT_EQ(psp_cpu.gpr[PSP_V0], 0u);
    psp_cpu.gpr[PSP_A0] = uid;
    psp_hle_call(0xB6D61D02);
    EXPECT_EQ(psp_cpu.gpr[PSP_V0], kUnknownUid);
    psp_cpu.gpr[PSP_V0] = 7;
    psp_hle_call(0xF77D77CB);
    EXPECT_EQ(psp_cpu.gpr[PSP_V0], 0u);
    psp_cpu.gpr[PSP_A0] = kTextAt;
    psp_cpu.gpr[PSP_A1] = kTextAt + 0x100;
    // Capture starts this late so that log lines of the allocation calls above stay out of the
    // compared text.
    testing::internal::CaptureStderr();
    psp_hle_call(0x13A5ABEF);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "via table");
}

// ---- guest printf -------------------------------------------------------------

constexpr uint32_t kStrGuest = kTextAt + 0x400;
// Holds conversions of its own, to show that text inserted by %s is not scanned again as a format.
constexpr uint32_t kStrPercent = kTextAt + 0x500;
constexpr uint32_t kStrLong = kTextAt + 0x600;
// The longest format is 300 characters plus the terminator, which ends below kStrGuest, so
// planting a format leaves the argument strings intact.
constexpr uint32_t kFormatAt = kTextAt;

using Printf = FreshRuntime;

TEST_F(Printf, FormatsEachConversionItself) {
    log_on();
    kit::setup();
    kit::plant_str(kStrGuest, "guest");
    kit::plant_str(kStrPercent, "50%d%n");
    kit::plant_str(kStrLong, std::string(300, 'L'));
    struct Case {
        std::string format;
        std::vector<uint32_t> args; // a1-a3, t0-t3, then sp+0, sp+4, ...
        std::string want;
    };
    // Flags, width, precision and length modifiers are skipped: %5d gives 42 unpadded, %hd prints
    // 0x10005 in full as 65541, and %lld takes a single word. %c uses the low byte, so 0x4141 is
    // A. Unknown conversions, %n among them, are copied and take no argument, so in %q%d%n the 3
    // goes to %d. A null string prints as empty, and output stops at 255 characters.
    const Case cases[] = {
        {"%5d|%s|%q", {42, kStrGuest}, "42|guest|%q"},
        {"%d %i %u %x %X %p", {0xFFFFFFFB, 0xFFFFFFFF, 0xFFFFFFFF, 0xABCDEF, 0xABCDEF, 0x1234},
         "-5 -1 4294967295 abcdef ABCDEF 0x00001234"},
        {"%-08.3lx|%+ #hd|%lld|%zu", {0x1F, 0x10005, 7, 8}, "1f|65541|7|8"},
        {"%c%c!", {0x4141, 'b'}, "Ab!"},
        {"100%% %5%", {}, "100% %"},
        {"%q%d%n", {3}, "%q3%n"},
        {"[%s][%s]", {0, kStrPercent}, "[][50%d%n]"},
        {"%s", {kStrLong}, std::string(255, 'L')},
        {std::string(300, 'f'), {}, std::string(255, 'f')},
        {"end%", {}, "end"},
        {"end%-5", {}, "end%"},
        {"%d %d %d %d %d %d %d %d %d %d", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
         "1 2 3 4 5 6 7 8 9 10"},
        {"", {}, ""},
    };
    // The first seven arguments travel in these registers and the eighth is read at sp+0. In the
    // ten-number case 8, 9 and 10 therefore lie at sp, sp+4 and sp+8.
    constexpr int kRegs[] = {PSP_A1, PSP_A2, PSP_A3, PSP_T0, PSP_T1, PSP_T2, PSP_T3};
    const uint32_t sp = psp_cpu.gpr[PSP_SP];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        kit::plant_str(kFormatAt, c.format);
        // Words where an argument read at sp + 4k would land.
        kit::fill(sp, 0x40, 0x77);
        for (size_t i = 0; i < c.args.size(); ++i) {
            if (i < std::size(kRegs)) psp_cpu.gpr[kRegs[i]] = c.args[i];
            else kit::plant32(sp + 4 * (uint32_t)(i - std::size(kRegs)), {c.args[i]});
        }
        psp_cpu.gpr[PSP_A0] = kFormatAt;
        psp_cpu.gpr[PSP_V0] = 0xDEADBEEF;
        testing::internal::CaptureStderr();
        hle_Printf();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.want);
        EXPECT_EQ(psp_cpu.gpr[PSP_V0], 0u);
    }
    // A format pointer of 0 prints nothing.
    psp_cpu.gpr[PSP_A0] = 0;
    testing::internal::CaptureStderr();
    hle_Printf();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// ---- traps ------------------------------------------------------------------

using Trap = FreshRuntime;

// Each kind of trap has its own limit of eight lines, whatever the code or address. The ninth call
// of each must print nothing, and using up the syscall lines must not silence the other kind.
TEST_F(Trap, FirstEightOfEachArePrinted) {
    log_on();
    testing::internal::CaptureStderr();
    for (uint32_t i = 0; i < 9; ++i) psp_syscall(0x1000 + i);
    // The first of the nine calls, which is why the next loop starts at 1. A null description
    // prints as a question mark.
    psp_unimplemented(0x08801234, nullptr);
    for (uint32_t i = 1; i < 9; ++i) psp_unimplemented(0x08801234 + 4 * i, "break");
    const std::string got = testing::internal::GetCapturedStderr();
    std::string want;
    for (uint32_t i = 0; i < 8; ++i) {
        char line[64];
        std::snprintf(line, sizeof line, "corvandel: syscall 0x%05X\n", 0x1000 + i);
        want += line;
    }
    want += "corvandel: unimplemented at 0x08801234: ?\n";
    for (uint32_t i = 1; i < 8; ++i) {
        char line[80];
        std::snprintf(line, sizeof line, "corvandel: unimplemented at 0x%08X: break\n",
                      0x08801234 + 4 * i);
        want += line;
    }
    EXPECT_EQ(got, want);
}

} // namespace
