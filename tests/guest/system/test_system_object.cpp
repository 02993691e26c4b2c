// The system object: construction as a byte image over a marker-filled
// record, destruction with and without freeing, and system_init's calls,
// fields and arena against recording fakes, including failed allocations.
#include "guest/register.h"
#include "guest/system/system.h"
#include "guest_kit.h"
#include "system_kit.h"
#include "guest/inline/exports.h"

#include <vector>

namespace {

// Runs the guest's constructor, destructor and init routine by address and checks what they call
// and write. The fixture registers the real routines, puts log_call behind their callees and fills
// the record with a marker byte. A test then invokes a routine through kit::call, compares g_log
// with the expected calls and reads the record back from guest memory. Init also draws its two
// buffer addresses from g_alloc_results, so that queue has to be loaded before each init call.
constexpr uint32_t kObj = SYSTEM_OBJECT;
constexpr uint32_t kCtor = 0x20F4, kDtor = 0x217C, kInit = 0x2238;
constexpr uint8_t kMarker = 0xA5;

struct Rec {
    uint32_t addr;
    std::array<uint32_t, 8> args;
};
std::vector<Rec> g_log;
std::vector<uint32_t> g_alloc_results; // handed out by the heap_alloc fake in turn

// Copies the argument registers first, because the end of this function overwrites a0 to a2. A
// routine that wrongly reuses an argument register after a call then passes 0xDEAD0000 on, and the
// next log entry shows it.
void log_call(uint32_t addr) {
    Rec r{addr, {}};
    for (size_t i = 0; i < 8; ++i) r.args[i] = psp_cpu.gpr[kit::kArgRegs[i]];
    g_log.push_back(r);
    uint32_t v0 = 0;
    if (addr == 0xDC7B8) { // the shared clear-word helper
        psp_write32(r.args[0], 0);
        v0 = r.args[0];
    } else if (addr == 0x109C && !g_alloc_results.empty()) {
        v0 = g_alloc_results.front();
        // One result is used up per call; once the queue is empty, the allocation returns 0.
        g_alloc_results.erase(g_alloc_results.begin());
    }
    psp_cpu.gpr[PSP_A0] = psp_cpu.gpr[PSP_A1] = psp_cpu.gpr[PSP_A2] = 0xDEAD0000;
    psp_cpu.gpr[PSP_V0] = v0;
}

// Member constructors and destructors in address order.
const uint32_t kMemberOffsets[8] = {2880, 2928, 2960, 2996, 3760, 4140, 4176, 4488};
// Entry i here, in kMemberOffsets and in kMemberDtors belongs to the same member, so the three
// tables must be edited together.
const uint32_t kMemberCtors[8] = {0xAE1C, 0xBFA0, 0x7240, 0x45EC, 0xC45C, 0x2BE8, 0x3050, 0xE570};
const uint32_t kMemberDtors[8] = {0xAE50, 0xBFC4, 0x7270, 0x4600, 0xC470, 0x2C24, 0x30B0, 0xE5C4};
// 0x534 is not among init's expected calls; it is listed for the destructor's free.
const uint32_t kInitCallees[] = {0x6AC,   0x7DC,   0x109C,  0x8CC,   0xD4A98, 0xD4BD4, 0xD5390,
                                 0xD5CE4, 0xD5E60, 0xD67F0, 0xD58C4, 0xD5BEC, 0xD89E0, 0x2C6C,
                                 0xC672C, 0xC6770, 0xC67A4, 0x534};

struct Exp {
    uint32_t addr;
    // Compared as a prefix: registers beyond the listed ones are ignored, and {} checks the
    // address alone. At most 8 entries, the size of Rec::args.
    std::vector<uint32_t> args;
};

// A failed ASSERT leaves this helper but not the calling test, so checks after it still run. A
// wrong address stops the comparison, since later entries would be out of step.
void expect_calls(const std::vector<Exp>& want) {
    ASSERT_EQ(g_log.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        ASSERT_EQ(g_log[i].addr, want[i].addr) << "call " << i;
        for (size_t k = 0; k < want[i].args.size(); ++k)
            EXPECT_EQ(g_log[i].args[k], want[i].args[k])
                << "call " << i << std::hex << " to " << want[i].addr << " arg " << k;
    }
}

class SystemObject : public ::testing::Test {
protected:
    void SetUp() override {
        kit::setup();
        kit::fakes().clear(); // the fakes of an earlier test in this process
        const GuestTable t = guest_system_table();
        // The table goes in before the fakes. It also carries 0x3050 and 0x30B0, which the text
        // layer tests run for real, while here the fakes must answer at those addresses.
        ASSERT_EQ(psp_register_table(t.rows, t.count), 0);
        g_log.clear();
        g_alloc_results.clear();
        for (uint32_t a : kMemberCtors) kit::fake(a, 0, [a] { log_call(a); });
        for (uint32_t a : kMemberDtors) kit::fake(a, 0, [a] { log_call(a); });
        for (uint32_t a : kInitCallees) kit::fake(a, 0, [a] { log_call(a); });
        kit::fake(inlined::STORE_ZERO_WORD, 0, [] { log_call(inlined::STORE_ZERO_WORD); });
        kit::fill(kObj, SYS_OBJECT_SIZE, kMarker);
    }
    uint32_t word(uint32_t off) { return psp_read32(kObj + off); }
};

TEST_F(SystemObject, ConstructionWritesOnlyClassAndFlags) {
    psp_cpu.gpr[PSP_S0] = 0x5150;
    const kit::Preserved before = kit::preserved();
    EXPECT_EQ(kit::call(kCtor, {kObj}), kObj);
    EXPECT_TRUE(kit::preserved() == before);

    // Starting from all marker bytes makes any write outside the two words below fail the
    // comparison.
    std::vector<uint8_t> want(SYS_OBJECT_SIZE, kMarker);
    const uint32_t cls = 0xF6B88;
    std::memcpy(&want[SYS_CLASS], &cls, 4);
    std::memset(&want[SYS_FRAME_FLAGS], 0, 4);
    EXPECT_TRUE(kit::bytes(kObj, SYS_OBJECT_SIZE) == want);

    std::vector<Exp> calls;
    for (int i = 0; i < 8; ++i) calls.push_back({kMemberCtors[i], {kObj + kMemberOffsets[i]}});
    // The flags word is cleared through the helper, after the last member constructor. The class
    // word has no logged call, as it is stored directly.
    calls.push_back({0xDC7B8, {kObj + SYS_FRAME_FLAGS}});
    expect_calls(calls);
}

// Bit 0 of the flags decides the free: 3 frees, 2 and 0 do not. Members are destroyed in reverse
// order of construction, each with flags 2, and the free comes last. Object 0 does nothing at all.
TEST_F(SystemObject, DestructionByFlags) {
    struct Case {
        uint32_t object, flags;
        bool members, freed;
    };
    const Case cases[] = {
        {kObj, 2, true, false},
        {kObj, 3, true, true},
        {kObj, 0, true, false},
        {0, 3, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "object " << c.object << " flags " << c.flags);
        g_log.clear();
        // The previous case stamped the class word, so the marker is put back to make this case's
        // store visible.
        kit::fill(kObj + SYS_CLASS, 4, kMarker);
        const kit::Preserved before = kit::preserved();
        kit::call(kDtor, {c.object, c.flags});
        EXPECT_TRUE(kit::preserved() == before);
        std::vector<Exp> calls;
        if (c.members)
            for (int i = 7; i >= 0; --i) calls.push_back({kMemberDtors[i], {kObj + kMemberOffsets[i], 2}});
        if (c.freed) calls.push_back({0x534, {HEAP_OBJECT, kObj}});
        expect_calls(calls);
        EXPECT_EQ(word(SYS_CLASS), c.members ? 0xF6B88u : 0xA5A5A5A5u);
    }
}

// system_init's calls for the game's arguments, in order.
TEST_F(SystemObject, InitCallsFieldsAndArena) {
    g_alloc_results = {0x08A00000, 0x08A40000};
    psp_cpu.gpr[PSP_S0] = 0x5150;
    const kit::Preserved before = kit::preserved();
    kit::call(kInit, {kObj, 0x40000, 0x500000});
    EXPECT_TRUE(kit::preserved() == before);
    // The first size is 0x500000 + 0x1000 * 128 + 0x100 = 0x580100, with 0x40000 / 64 = 0x1000
    // units. Both allocations sit between 0x7DC and 0x8CC, and 0xD4BD4 receives the first buffer.
    expect_calls({
        {0x6AC, {HEAP_OBJECT, 0x100, 0x580100}},
        {0x7DC, {HEAP_OBJECT, 0x100}},
        {0x109C, {HEAP_OBJECT, 0x40000, 64}},
        {0x109C, {HEAP_OBJECT, 0x40000, 64}},
        {0x8CC, {HEAP_OBJECT}},
        {0xD4A98, {}},
        {0xD4BD4, {0, 0x08A00000, 0x40000}},
        {0xD5390, {1, 0, 512}},
        {0xD5CE4, {480, 272, 0x44000, 512}},
        {0xD5E60, {0x88000, 512}},
        {0xD67F0, {0x710, 0x778}},
        {0xD58C4, {}},
        {0xD5BEC, {0, 0}},
        {0xD89E0, {kObj + 32, 4, 4, 32, 4}},
        {0x2C6C, {kObj + 4140, 0x100}},
        {0xC672C, {0x29E0, 0x2A3C}},
        {0xC6770, {0x2A64, 0x2AD4}},
        {0xC67A4, {0x2B10, 0x2B80}},
    });
    EXPECT_EQ(word(0), 0x08A00000u);
    EXPECT_EQ(word(4), 0x08A40000u);
    // +8, +12, +16; +20..+31 untouched.
    const uint32_t head[3] = {0x40000, 0, 0xFFFFFFFFu};
    for (int i = 0; i < 3; ++i) EXPECT_EQ(word(8 + 4 * i), head[i]) << i;
    for (uint32_t off = 20; off < 32; off += 4) EXPECT_EQ(word(off), 0xA5A5A5A5u) << off;
    const uint32_t tail[8] = {0, 0, 0xFFFFFFFFu, 1, 0, 0, 0, 0}; // +2848..+2879
    for (int i = 0; i < 8; ++i) EXPECT_EQ(word(SYS_FRAME_COUNTER + 4 * i), tail[i]) << i;
    EXPECT_EQ(word(SYS_FRAME_FLAGS), 0u);
    // Init leaves the class word alone; the constructor was not run here, so the marker remains.
    EXPECT_EQ(word(SYS_CLASS), 0xA5A5A5A5u);
}

// Arena size R64(d) + n x 128 + 256 and the list size n x 64, n = (l+63)/64;
// the buffers are as large as the lists the frames start in them.
TEST_F(SystemObject, InitSizesFollowTheRoundedListSize) {
    struct Case {
        uint32_t l, d, arena, list;
    };
    const Case cases[] = {
        {0x40000, 0x500000, 0x580100, 0x40000},
        {0x40001, 0x10, 0x80080 + 0x40 + 0x100, 0x40040},
        {64, 0, 128 + 256, 64},
        {0, 0, 256, 0},
        {1, 65, 128 + 128 + 256, 64},
    };
    // For l = 0x40001, n is 0x1001: the list is 0x1001 * 64 = 0x40040 and the arena 0x80080 + 0x40
    // + 0x100, as d = 0x10 rounds up to 0x40.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.l << " " << c.d);
        g_log.clear();
        g_alloc_results = {0x08A00000, 0x08B00000};
        kit::call(kInit, {kObj, c.l, c.d});
        // Guards the fixed indexes below: call 0 creates the arena, calls 2 and 3 are the
        // allocations.
        ASSERT_GE(g_log.size(), 4u);
        EXPECT_EQ(g_log[0].args[2], c.arena);
        EXPECT_EQ(g_log[2].args[1], c.list);
        EXPECT_EQ(g_log[3].args[1], c.list);
        EXPECT_EQ(word(SYS_LIST_SIZE), c.list);
    }
}

// A buffer the heap could not deliver: no set-up list through address 0,
// one refusal counted; the rest of the set-up runs as usual.
TEST_F(SystemObject, InitWithFailedBuffers) {
    struct Case {
        uint32_t buf0, buf1;
        bool list_calls;
    };
    const Case cases[] = {
        {0, 0x08A40000, false},
        {0x08A00000, 0, true},
        {0, 0, false},
    };
    // The counter is compared relative to this start. Losing both buffers still counts once.
    uint32_t refused = sysobj_refusals(SYSOBJ_REFUSE_NO_LIST_BUFFER);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.buf0 << " " << c.buf1);
        g_log.clear();
        g_alloc_results = {c.buf0, c.buf1};
        kit::call(kInit, {kObj, 0x40000, 0x500000});
        EXPECT_EQ(sysobj_refusals(SYSOBJ_REFUSE_NO_LIST_BUFFER), ++refused);
        EXPECT_EQ(word(0), c.buf0);
        EXPECT_EQ(word(4), c.buf1);
        size_t list = 0, other = 0;
        for (const Rec& r : g_log) {
            // These five need the first buffer, so a failed second buffer does not suppress them.
            const bool into_list = r.addr == 0xD4BD4 || r.addr == 0xD5390 || r.addr == 0xD5E60 ||
                                   r.addr == 0xD67F0 || r.addr == 0xD58C4;
            (into_list ? list : other) += 1;
        }
        EXPECT_EQ(list, c.list_calls ? 5u : 0u);
        EXPECT_EQ(other, 13u); // arena, allocations, library, display, sync, matrices, fader, pairs
    }
}

// The first two addresses lie between the constructor's and destructor's entries, the next two
// before init's entry and the last two after it. The suite has its own name because googletest
// rejects TEST and TEST_F under one suite name.
TEST(SystemObjectEntries, ReturnPointsReportAndAbort) {
    system_kit::expect_unresumable({0x2120u, 0x2168u, 0x21B8u, 0x2224u, 0x22A4u, 0x23F8u}, kObj);
}

} // namespace
