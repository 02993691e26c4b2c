#include "guest_kit.h"

#include "fresh_runtime.h"
#include "runtime/log.h"

#include <atomic>
#include <thread>

namespace {

class Memory : public FreshRuntime {
protected:
    void SetUp() override {
        FreshRuntime::SetUp();
        kit::setup();
    }
};

// Without a module region, so the scratchpad is reachable.
class MemoryNoModule : public FreshRuntime {
protected:
    void SetUp() override {
        FreshRuntime::SetUp();
        ASSERT_EQ(psp_mem_init(), 0);
        ASSERT_EQ(psp_mem_map_module(0, 0), 0); // drops a module an earlier test made
        psp_cpu_reset();
    }
};

TEST_F(Memory, CacheAndKernelBitsAreIgnored) {
    psp_write32(0x08000100, 0xDEADBEEF);
    EXPECT_EQ(psp_read32(0x48000100), 0xDEADBEEFu);
    EXPECT_EQ(psp_read32(0x88000100), 0xDEADBEEFu);
    EXPECT_EQ(psp_read32_slow(0xC8000100), 0xDEADBEEFu);
    EXPECT_EQ(psp_mem.ram[0x100], 0xEF); // little-endian
}

TEST_F(Memory, RegionTableMapsEachRegionToItsStorage) {
    struct Case {
        uint32_t address;
        uint8_t* host;
    };
    uint8_t* module = static_cast<uint8_t*>(psp_mem_ptr(0, 1));
    ASSERT_NE(module, nullptr);
    const Case cases[] = {
        {0x00000000, module},
        {0x00010000, module + 0x10000},    // the module wins over the scratchpad
        {0x02FFFFFF, module + 0x2FFFFFF},
        {0x08000000, psp_mem.ram},
        {0x0BFFFFFF, psp_mem.ram + 0x3FFFFFF},
        {0x04000000, psp_mem.vram},
        {0x04200000, psp_mem.vram},         // 2 MB repeat
        {0x04FFFFFF, psp_mem.vram + 0x1FFFFF},
        {0x44000010, psp_mem.vram + 0x10},
    };
    for (const auto& c : cases) EXPECT_EQ(psp_mem_ptr(c.address, 1), c.host) << std::hex << c.address;
    for (uint32_t bad : {0x03000000u, 0x05000000u, 0x0C000000u, 0x07FFFFFFu})
        EXPECT_EQ(psp_mem_ptr(bad, 1), nullptr) << std::hex << bad;
}

TEST_F(MemoryNoModule, ScratchpadIsReachableWithoutAModule) {
    EXPECT_EQ(psp_mem_ptr(0x00010000, 0x4000), psp_mem.scratch);
    EXPECT_EQ(psp_mem_ptr(0x00013FFF, 2), nullptr);
    EXPECT_EQ(psp_mem_ptr(0x00000000, 1), nullptr);
    psp_write16(0x00012000, 0xBEEF);
    EXPECT_EQ(psp_read16(0x00012000), 0xBEEFu);
    EXPECT_EQ(psp_mem_bad_access, 0u);
}

TEST_F(Memory, FastAndSlowPathsAgree) {
    struct Case {
        uint32_t address;
        int width;
    };
    // Aligned, unaligned, page-crossing, VRAM (always slow) and module.
    const Case cases[] = {
        {0x08000000, 4}, {0x08000001, 4}, {0x08000FFE, 4}, {0x08000FFF, 2},
        {0x04000010, 4}, {0x00001FFF, 4}, {0x00000003, 2}, {0x08123457, 1},
    };
    uint32_t value = 0x11223344;
    for (const auto& c : cases) {
        value = value * 2654435761u + 1;
        switch (c.width) {
        case 1: psp_write8(c.address, value); break;
        case 2: psp_write16(c.address, value); break;
        case 4: psp_write32(c.address, value); break;
        }
        const uint32_t mask = c.width == 4 ? 0xFFFFFFFFu : (1u << (8 * c.width)) - 1;
        uint32_t fast = 0, slow = 0;
        switch (c.width) {
        case 1: fast = psp_read8(c.address); slow = psp_read8_slow(c.address); break;
        case 2: fast = psp_read16(c.address); slow = psp_read16_slow(c.address); break;
        case 4: fast = psp_read32(c.address); slow = psp_read32_slow(c.address); break;
        }
        EXPECT_EQ(fast, value & mask) << std::hex << c.address;
        EXPECT_EQ(slow, value & mask) << std::hex << c.address;
    }
    psp_write_f32(0x08000200, 1.25f);
    EXPECT_EQ(psp_read_f32_slow(0x08000200), 1.25f);
    psp_write_f32_slow(0x08000204, -2.5f);
    EXPECT_EQ(psp_read_f32(0x08000204), -2.5f);
    EXPECT_EQ(psp_mem_bad_access, 0u);
}

TEST_F(Memory, BadAccessesAreCountedAndHarmless) {
    struct Case {
        uint32_t address;
        int width;
    };
    const Case cases[] = {
        {0x0BFFFFFE, 4}, // runs past the end of RAM
        {0x041FFFFE, 4}, // runs past the end of a VRAM repeat
        {0x02FFFFFE, 4}, // runs past the end of the module
        {0x0C000000, 1}, {0x05000000, 2}, {0x03000000, 4},
    };
    uint64_t expected = 0;
    for (const auto& c : cases) {
        uint32_t v = 1;
        switch (c.width) {
        case 1: v = psp_read8(c.address); break;
        case 2: v = psp_read16(c.address); break;
        case 4: v = psp_read32(c.address); break;
        }
        EXPECT_EQ(v, 0u) << std::hex << c.address;
        psp_write32(c.address, 0xFFFFFFFF);
        expected += 2;
        EXPECT_EQ(psp_mem_bad_access, expected) << std::hex << c.address;
    }
    EXPECT_EQ(psp_read_f32(0x0C000000), 0.0f);
    // Nothing spilled into the bytes before the end.
    EXPECT_EQ(psp_read16(0x0BFFFFFE), 0u);
    EXPECT_EQ(psp_read16(0x02FFFFFE), 0u);
}

TEST_F(Memory, BadAccessLogShowsTheFirstInFullAndStopsAfter32) {
    setenv("QUORVANTIL_LOG", "1", 1);
    psp_cpu.gpr[PSP_A0] = 0x12345678;
    testing::internal::CaptureStderr();
    for (int i = 0; i < 40; ++i) psp_read32(0x0BFFFFFE);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("\n--- first bad access: read32 at 0x0BFFFFFE (last fn 0x00000000) ---\n"),
              std::string::npos);
    EXPECT_NE(err.find("  a0 =0x12345678  a1 =0x00000000  a2 =0x00000000  a3 =0x00000000\n"),
              std::string::npos);
    EXPECT_NE(err.find("  zero=0x00000000"), std::string::npos);
    size_t lines = 0;
    for (size_t p = 0; (p = err.find("corvandel: bad read32 at 0x0BFFFFFE (last fn 0x00000000)\n", p)) !=
                       std::string::npos;
         ++p)
        ++lines;
    EXPECT_EQ(lines, 32u);
    EXPECT_EQ(psp_mem_bad_access, 40u);
}

TEST_F(Memory, PartialWordStores) {
    struct Case {
        uint32_t address, swl, swr;
    };
    const Case cases[] = {
        {0x08000000, 0xAABBCC11, 0x11223344},
        {0x08000001, 0xAABB1122, 0x223344DD},
        {0x08000002, 0xAA112233, 0x3344CCDD},
        {0x08000003, 0x11223344, 0x44BBCCDD},
    };
    for (const auto& c : cases) {
        psp_write32(0x08000000, 0xAABBCCDD);
        psp_swl(0x11223344, c.address);
        EXPECT_EQ(psp_read32(0x08000000), c.swl) << std::hex << c.address;
        psp_write32(0x08000000, 0xAABBCCDD);
        psp_swr(0x11223344, c.address);
        EXPECT_EQ(psp_read32(0x08000000), c.swr) << std::hex << c.address;
    }
}

TEST_F(Memory, StampsChangeAfterEveryKindOfWrite) {
    const uint32_t base = 0x08100000;
    const uint64_t s0 = psp_mem_stamp(base, 0x3000);
    ASSERT_NE(s0, UINT64_MAX);
    EXPECT_EQ(psp_mem_stamp(base, 0x3000), s0);

    const std::function<void()> writers[] = {
        [] { psp_write8(0x08101000, 1); },                       // fast path
        [] { psp_write32_slow(0x08102000, 2); },                 // slow accessor
        [] { uint32_t v = 3; psp_mem_write_block(0x08100010, &v, 4); },
        [] { psp_mem_note_write(0x08102FFF, 1); },
        [] { psp_swl(7, 0x08101001); },
    };
    uint64_t last = s0;
    for (const auto& w : writers) {
        w();
        const uint64_t now = psp_mem_stamp(base, 0x3000);
        EXPECT_NE(now, last);
        last = now;
    }
    // Writes outside the stamped range leave it alone.
    psp_write32(0x08103000, 5);
    psp_write32(0x080FFFFC, 5);
    EXPECT_EQ(psp_mem_stamp(base, 0x3000), last);
}

// A renderer thread stamps a page while guest code keeps storing to it:
// every store made after the stamp was taken is counted, so the next stamp
// differs.
TEST_F(Memory, StampOnAnotherThreadCountsTheLaterStores) {
    constexpr uint32_t kPage = 0x08200000;
    std::atomic<uint64_t> stamped{UINT64_MAX};
    std::thread renderer([&] { stamped.store(psp_mem_stamp(kPage, 4), std::memory_order_release); });
    uint64_t first;
    uint32_t v = 0;
    while ((first = stamped.load(std::memory_order_acquire)) == UINT64_MAX) psp_write32(kPage + 0x40, ++v);
    psp_write32(kPage + 0x100, ++v);
    renderer.join();
    ASSERT_NE(first, UINT64_MAX);
    EXPECT_NE(psp_mem_stamp(kPage, 4), first);
    EXPECT_EQ(psp_read32(kPage + 0x100), v);
}

// The bulk forward copy gives exactly the bytes of an ascending byte loop,
// for every relation of the two ranges, and counts the write.
TEST_F(Memory, ForwardCopyMatchesTheAscendingByteLoop) {
    struct Case {
        uint32_t dst, src, n;
    };
    const uint32_t b = 0x08200000;
    const Case cases[] = {
        {b + 0x100, b, 0x40},          // apart
        {b, b + 3, 0x40},              // destination below the source, overlapping
        {b + 1, b, 0x41},              // a run of one byte
        {b + 3, b, 0x100},             // period 3
        {b + 7, b, 0x1000},            // period 7, across pages
        {b + 0x10, b + 0x10, 0x20},    // onto itself
        {b + 5, b, 0},                 // nothing
        {0x00001000, b, 0x80},         // module from RAM
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> want(0x2000), init(0x2000);
        for (size_t i = 0; i < init.size(); ++i) init[i] = (uint8_t)(i * 37 + 11);
        psp_mem_write_block(b, init.data(), init.size());
        psp_mem_write_block(0x00001000, init.data(), 0x100);
        // The reference: the same copy byte by byte through the accessors.
        for (uint32_t i = 0; i < c.n; ++i) psp_write8(c.dst + i, psp_read8(c.src + i));
        const std::vector<uint8_t> ref_ram = kit::bytes(b, 0x2000), ref_mod = kit::bytes(0x1000, 0x100);
        psp_mem_write_block(b, init.data(), init.size());
        psp_mem_write_block(0x00001000, init.data(), 0x100);
        const uint64_t stamp = psp_mem_stamp(c.dst, c.n ? c.n : 1);
        psp_mem_copy_forward(c.dst, c.src, c.n);
        EXPECT_EQ(kit::bytes(b, 0x2000), ref_ram) << std::hex << c.dst << " " << c.src;
        EXPECT_EQ(kit::bytes(0x1000, 0x100), ref_mod) << std::hex << c.dst << " " << c.src;
        if (c.n) {
            EXPECT_NE(psp_mem_stamp(c.dst, c.n), stamp) << std::hex << c.dst;
        }
    }
}

// A range that leaves guest memory goes through the accessors, which report
// the bad part and copy the rest.
TEST_F(Memory, ForwardCopyOffTheEndOfRamUsesTheAccessors) {
    const uint32_t end = 0x08000000 + psp_mem_fast.ram_size;
    for (uint32_t i = 0; i < 8; ++i) psp_write8(0x08100000 + i, 0x50 + i);
    const uint64_t bad = psp_mem_bad_access;
    psp_mem_copy_forward(end - 4, 0x08100000, 8);
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(psp_read8(end - 4 + i), 0x50 + i);
    EXPECT_GT(psp_mem_bad_access, bad);
}

TEST_F(Memory, PageCrossingWritesCountBothPages) {
    psp_mem_stamp(0x08000000, 0x2000);
    const uint64_t page0 = psp_mem_stamp(0x08000000, 1);
    const uint64_t page1 = psp_mem_stamp(0x08001000, 1);
    psp_write32(0x08000FFE, 0xCAFEBABE); // crosses: the slow accessor serves it
    EXPECT_EQ(psp_read32(0x08000FFE), 0xCAFEBABEu);
    EXPECT_EQ(psp_mem_stamp(0x08000000, 1), page0 + 1);
    EXPECT_EQ(psp_mem_stamp(0x08001000, 1), page1 + 1);
}

TEST_F(Memory, UnwatchedPagesCountNothingAndEarlierWritesAreNotSeen) {
    psp_write32(0x08200000, 1);
    const uint64_t s = psp_mem_stamp(0x08200000, 4);
    EXPECT_EQ(s, 0u);
}

TEST_F(Memory, StampWalksRegionsAndRepeats) {
    EXPECT_EQ(psp_mem_stamp(0x08000000, 0), UINT64_MAX);
    EXPECT_EQ(psp_mem_stamp(0x0BFFF000, 0x2000), UINT64_MAX);  // runs out of RAM
    EXPECT_EQ(psp_mem_stamp(0x05000000, 4), UINT64_MAX);
    EXPECT_EQ(psp_mem_stamp(0x02000000, 4), UINT64_MAX);      // module page without a slot
    EXPECT_EQ(psp_mem_stamp(0x01FFF000, 0x2000), UINT64_MAX); // runs into such pages
    EXPECT_NE(psp_mem_stamp(0x01FFF000, 0x1000), UINT64_MAX);
    // A VRAM range past a repeat's end continues at VRAM offset 0.
    const uint64_t s = psp_mem_stamp(0x041FF000, 0x2000);
    ASSERT_NE(s, UINT64_MAX);
    psp_write32(0x04000000, 1);
    EXPECT_EQ(psp_mem_stamp(0x041FF000, 0x2000), s + 1);
    psp_mem_note_write(0x045FF000, 0x1004); // ends in the next repeat's page 0
    EXPECT_EQ(psp_mem_stamp(0x041FF000, 0x2000), s + 3);
    // Huge lengths cannot wrap past the end of the address space.
    EXPECT_EQ(psp_mem_stamp(0x08000000, 0xFFFFFFFFFFFFFFFFull), UINT64_MAX);
    EXPECT_EQ(psp_mem_stamp(0x08000000, 0x100000000ull), UINT64_MAX);
}

TEST_F(Memory, BlockAndPointerRangesAreCheckedIn64Bit) {
    const uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(psp_mem_write_block(0x08000000, data, 8), 0);
    EXPECT_EQ(psp_read32(0x08000004), 0x08070605u);
    struct Case {
        uint32_t address;
        uint64_t length;
    };
    const Case refused[] = {
        {0x0BFFFFFC, 8},           // past the end of RAM
        {0x08000010, 0xFFFFFFF8},  // would wrap a 32-bit sum
        {0x08000010, 0x100000008ull},
        {0x041FFFFC, 8},           // across a VRAM repeat
        {0x02FFFFFC, 8},
        {0x0C000000, 0},
    };
    for (const auto& c : refused) {
        EXPECT_EQ(psp_mem_write_block(c.address, data, c.length), -1) << std::hex << c.address;
        EXPECT_EQ(psp_mem_ptr(c.address, c.length), nullptr) << std::hex << c.address;
    }
    EXPECT_EQ(psp_mem_bad_access, 0u);
    EXPECT_NE(psp_mem_ptr(0x08000000, PSP_RAM_SIZE), nullptr);
    EXPECT_EQ(psp_mem_ptr(0x08000000, (uint64_t)PSP_RAM_SIZE + 1), nullptr);
    // A watched page notices an empty block write on the first page.
    const uint64_t s = psp_mem_stamp(0x08005000, 1);
    EXPECT_EQ(psp_mem_write_block(0x08005000, data, 0), 0);
    EXPECT_EQ(psp_mem_stamp(0x08005000, 1), s + 1);
}

TEST_F(Memory, WriteWatchReportsChangesUpToItsLimit) {
    setenv("QUORVANTIL_LOG", "1", 1);
    setenv("QUORVANTIL_WATCH_LIMIT", "3", 1);
    psp_mem_watch_write(0x08000040);
    EXPECT_NE(psp_mem_fast.watch, 0u);
    testing::internal::CaptureStderr();
    psp_write32(0x08000040, 1);  // the word before the store: 0
    psp_write32(0x08000040, 1);  // now 1: a new value
    psp_write32(0x08000040, 1);  // 1 again: silent
    psp_write8(0x08000041, 2);   // the range starts past the watched address: silent
    uint32_t v = 9;
    psp_mem_write_block(0x08000040, &v, 4); // noted after the copy: 9
    psp_write32(0x08000040, 10);             // 9 again: silent
    psp_write32(0x08000040, 11);             // 10 is new, but the limit of 3 is reached
    psp_write32(0x08000044, 10);             // outside the watched word
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("write32 to 0x08000040 (watch 0x08000040) = 0x00000000 from fn 0x00000000 ra 0x00000000 calls\n"),
              std::string::npos) << err;
    EXPECT_NE(err.find("= 0x00000001 from"), std::string::npos);
    EXPECT_NE(err.find("= 0x00000009 from"), std::string::npos);
    size_t reports = 0;
    for (size_t p = 0; (p = err.find("(watch 0x08000040)", p)) != std::string::npos; ++p) ++reports;
    EXPECT_EQ(reports, 3u); // the limit
    EXPECT_EQ(psp_read32(0x08000044), 10u);
    psp_mem_watch_write(0);
    EXPECT_EQ(psp_mem_fast.watch, 0u);
}

TEST_F(Memory, WriteWatchShowsTheGuestCallChain) {
    setenv("QUORVANTIL_LOG", "1", 1);
    setenv("QUORVANTIL_WATCH_ALL", "", 1);
    psp_mem_watch_write(0x08000080);
    GuestCallFrame outer{0x1000, nullptr}, host{0, &outer}, mid{0x2004, &host}, inner{0x3008, &mid};
    psp_cpu.frame = &inner;
    psp_cpu.gpr[PSP_RA] = 0x3008;
    testing::internal::CaptureStderr();
    psp_write16(0x08000080, 5);
    psp_write16(0x08000080, 5);
    psp_write16(0x08000080, 5); // 5 again: reported anyway with QUORVANTIL_WATCH_ALL
    const std::string err = testing::internal::GetCapturedStderr();
    psp_cpu.frame = nullptr;
    EXPECT_NE(err.find("write16 to 0x08000080 (watch 0x08000080) = 0x00000000 from fn 0x00000000 ra 0x00003008 calls 0x00003008 0x00002004\n"),
              std::string::npos) << err;
    size_t fives = 0;
    for (size_t p = 0; (p = err.find("= 0x00000005 from", p)) != std::string::npos; ++p) ++fives;
    EXPECT_EQ(fives, 2u) << err;
}

} // namespace

// ---- the fast path against the slow accessors --------------------------------

struct Layout {
    const char* name;
    uint32_t base, span; // the module region
};

// Everything a run of the access script can observe.
struct Observed {
    std::vector<uint64_t> reads;  // each read's value, then the bad-access count
    std::vector<uint64_t> stamps; // page stamps around every edge, before and after
    std::vector<int> bytes;       // the bytes around every edge, -1 where none
    std::string log;
};

struct Width {
    uint32_t n;
    uint32_t (*read)(uint32_t);
    uint32_t (*read_slow)(uint32_t);
    void (*write)(uint32_t, uint32_t);
};
const Width kWidths[] = {
    {1, psp_read8, psp_read8_slow, psp_write8},
    {2, psp_read16, psp_read16_slow, psp_write16},
    {4, psp_read32, psp_read32_slow, psp_write32},
};

// The edges of the region table: module start, end and the end of its
// slotted pages, RAM's ends (RAM is followed by the host block's VRAM),
// VRAM and its repeats, the scratchpad, unmapped space and the end of the
// 30-bit space.
std::vector<uint32_t> edges(const Layout& l) {
    std::vector<uint32_t> e = {0x00000000, 0x00010000, 0x00014000, 0x04000000, 0x041FF000,
                               0x04200000, 0x04FFF000, 0x05000000, 0x08000000, 0x08001000,
                               0x0BFFF000, 0x0C000000, 0x0C200000, 0x3FFFF000};
    if (l.span) {
        for (uint64_t d : {(uint64_t)0, (uint64_t)0x1000, (uint64_t)l.span, (uint64_t)0x2000000})
            if (d <= l.span) e.push_back((uint32_t)(l.base + d));
    }
    return e;
}

// Writes, reads, float and partial-word accesses a few bytes around every
// edge, each through a mirror, with a write watch armed in the middle.
Observed run_script(const Layout& l, bool reserved) {
    psp_mem_use_reserved_space(reserved);
    EXPECT_EQ(psp_mem_init(), 0);
    EXPECT_EQ(psp_mem_map_module(l.base, l.span), 0);
    psp_mem_use_reserved_space(true);
    psp_cpu_reset();
    EXPECT_EQ(psp_mem_fast_pages(), reserved) << l.name;

    Observed o;
    const std::vector<uint32_t> e = edges(l);
    for (uint32_t a : e) o.stamps.push_back(psp_mem_stamp(a - 0x1000, 0x2000));
    for (uint32_t a : e) o.stamps.push_back(psp_mem_stamp(a, 1));

    constexpr uint32_t kMirrors[] = {0, 0x40000000, 0x80000000, 0xC0000000};
    constexpr uint32_t kWatch = 0x08000FFE;
    uint32_t value = 0x12345678, op = 0;
    const uint32_t ops = (uint32_t)e.size() * 10 * 3;
    testing::internal::CaptureStderr();
    for (uint32_t edge : e) {
        for (int off = -5; off < 5; ++off) {
            for (const Width& w : kWidths) {
                if (op == ops / 2) psp_mem_watch_write(kWatch);
                if (op == ops * 3 / 4) psp_mem_watch_write(0);
                const uint32_t a = (edge + (uint32_t)off) ^ kMirrors[op % 4];
                value = value * 2654435761u + 0x9E37;
                w.write(a, value);
                const uint32_t fast = w.read(a), slow = w.read_slow(a);
                EXPECT_EQ(fast, slow) << l.name << std::hex << " " << a;
                o.reads.push_back(fast);
                if (w.n == 4) {
                    psp_write_f32(a + 1, psp_u2f(value ^ 0x5A5A5A5A));
                    o.reads.push_back(psp_f2u(psp_read_f32(a)));
                    (op % 2 ? psp_swl : psp_swr)(value, a + 2);
                    o.reads.push_back(psp_read32(a & ~3u));
                }
                o.reads.push_back(psp_mem_bad_access);
                ++op;
            }
        }
    }
    o.log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(psp_mem_fast_pages(), reserved) << l.name;
    for (uint32_t a : e) o.stamps.push_back(psp_mem_stamp(a - 0x1000, 0x2000));
    for (uint32_t a : e) o.stamps.push_back(psp_mem_stamp(a, 1));
    for (uint32_t a : e) {
        for (uint32_t i = a - 8; i != a + 8; ++i) {
            const uint8_t* p = static_cast<const uint8_t*>(psp_mem_ptr(i, 1));
            o.bytes.push_back(p ? *p : -1);
        }
    }
    return o;
}

// With the guest space reserved, the fast pages give exactly what the slow
// accessors alone give when it is not: values, bad accesses, stored bytes,
// write counts and watch reports, for every region layout.
// A module region must fit below 0x40000000, where guest addresses end;
// a refused one leaves no module region behind.
using MemoryModule = FreshRuntime;

TEST_F(MemoryModule, RegionOutsideTheGuestSpaceIsRefused) {
    ASSERT_EQ(psp_mem_init(), 0);
    ASSERT_EQ(psp_mem_map_module(0x100000, 0x1000), 0);
    psp_write32(0x100000, 0x1234);
    EXPECT_EQ(psp_read32(0x100000), 0x1234u);
    for (const auto& [base, span] : {std::pair<uint32_t, uint32_t>{0x3F000000u, 0x1000001u},
                                     {0xFFFFFFFDu, 0x3000000u},
                                     {0x40000000u, 0x1000u}}) {
        SCOPED_TRACE(base);
        EXPECT_EQ(psp_mem_map_module(base, span), -1);
        EXPECT_EQ(psp_mem_ptr(0x100000, 4), nullptr) << "the earlier region is gone";
    }
    EXPECT_EQ(psp_mem_map_module(0x3F000000u, 0x1000000u), 0) << "ending at 0x40000000 fits";
    EXPECT_NE(psp_mem_ptr(0x3FFFFFFCu, 4), nullptr);
    ASSERT_EQ(psp_mem_map_module(0, 0), 0);
}

using MemoryFastPath = FreshRuntime;

TEST_F(MemoryFastPath, MatchesTheSlowPathOverTheWholeRegionTable) {
    setenv("QUORVANTIL_LOG", "1", 1);
    setenv("QUORVANTIL_WATCH_ALL", "", 1);
    const Layout layouts[] = {
        {"game module at 0", 0, 0x3000000},
        {"no module", 0, 0},
        {"unaligned module", 0x00004800, 0x00201234},
        {"module over RAM", 0x08804000, 0x00100000},
    };
    for (const Layout& l : layouts) {
        const Observed fast = run_script(l, true);
        const Observed slow = run_script(l, false);
        EXPECT_EQ(fast.reads, slow.reads) << l.name;
        EXPECT_EQ(fast.stamps, slow.stamps) << l.name;
        EXPECT_EQ(fast.bytes, slow.bytes) << l.name;
        EXPECT_EQ(fast.log, slow.log) << l.name;
        if (psp_log_enabled()) {
            EXPECT_NE(fast.log.find("(watch 0x08000FFE)"), std::string::npos) << l.name;
        }
        EXPECT_GT(slow.reads.back(), 0u) << l.name; // the script does reach bad addresses
    }
    unsetenv("QUORVANTIL_WATCH_ALL");
    kit::setup();
}

// The pages the fast path serves: RAM and the module's own slotted pages,
// nothing else, and nothing while a watch is armed.
TEST_F(MemoryFastPath, ServesRamAndSlottedModulePagesOnly) {
    kit::setup();
    ASSERT_TRUE(psp_mem_fast_pages());
    uint32_t slot = 0;
    struct Case {
        uint32_t address, n;
        bool fast;
        uint32_t slot;
    };
    const Case cases[] = {
        {0x08000000, 4, true, 0},       {0x88001FFC, 4, true, 1},
        {0x08000FFE, 4, false, 0},      {0x0BFFFFFF, 1, true, 0x3FFF},
        {0x0BFFFFFE, 4, false, 0},      {0x0C000000, 1, false, 0},
        {0x00000000, 4, true, 0x4204},  {0x01FFFFFC, 4, true, 0x4204 + 0x1FFF},
        {0x02000000, 4, false, 0},      {0x00010000, 4, true, 0x4204 + 0x10},
        {0x04000000, 4, false, 0},      {0x3FFFFFFC, 4, false, 0},
    };
    for (const Case& c : cases) {
        uint8_t* p = psp_detail::fast_loc(c.address, c.n, &slot);
        EXPECT_EQ(p != nullptr, c.fast) << std::hex << c.address;
        if (p) {
            EXPECT_EQ(p, psp_mem_ptr(c.address, c.n)) << std::hex << c.address;
            EXPECT_EQ(slot, c.slot) << std::hex << c.address;
        }
    }
    psp_mem_watch_write(0x08000040);
    EXPECT_FALSE(psp_mem_fast_pages());
    psp_mem_watch_write(0);
    EXPECT_TRUE(psp_mem_fast_pages());
    // A fresh memory is zero again, in the reserved space as in a plain block.
    psp_write32(0x08000100, 7);
    psp_write32(0x00000100, 7);
    kit::setup();
    EXPECT_EQ(psp_read32(0x08000100), 0u);
    EXPECT_EQ(psp_read32(0x00000100), 0u);
}
