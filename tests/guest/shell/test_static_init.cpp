// The game object's static initialiser, run through the run-time library's
// initialiser table, and the global operator new and delete over fakes and
// over the real game heap.
#include "guest/crt/crt.h"
#include "guest/register.h"
#include "guest/shell/shell.h"
#include "guest/system/system.h"
#include "guest_kit.h"
#include "shell_kit.h"
#include "guest/crt/exports.h"
#include "guest/system/exports.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// Checks the game object's start-up and the two allocation operators, first in isolation and then
// with the real code beneath them. The first and third tests fake the callees and fix the
// arguments and return address of each call. The second lets the real run-time library walk a
// planted initialiser table, and the last runs new and delete on the real heap, whose memory comes
// from fake firmware pools. The guest tables must be registered after kit::setup() and before the
// first guest call.
constexpr uint32_t kCtor = 0x1AE34;
constexpr uint32_t kDtorRecord = 0xF3500;
constexpr uint32_t kNew = 0x1DC30;
constexpr uint32_t kDelete = 0x1DC58;
constexpr uint32_t H = HEAP_OBJECT;

// The dispatcher returns the number of rows it refused, so 0 means that the whole table was taken.
void register_table(const GuestTable& t) { ASSERT_EQ(psp_register_table(t.rows, t.count), 0); }

using shell_kit::checked_call;

TEST(ShellStaticInit, InitialiserConstructsTheGameObjectThenRegistersItsDestructor) {
    kit::setup();
    register_table(guest_shell_table());
    kit::Fake& ctor = kit::fake(kCtor, GAME_APP);
    kit::Fake& reg = kit::fake(crt::REGISTER_STATIC_DTOR);
    kit::call_log().clear();
    checked_call(0x1D374);
    EXPECT_EQ(kit::call_log(), (std::vector<uint32_t>{kCtor, crt::REGISTER_STATIC_DTOR}));
    EXPECT_EQ(ctor.calls[0].args[0], GAME_APP);
    // The return address fixes the call site; it is also where the first resumed case below
    // enters.
    EXPECT_EQ(ctor.calls[0].ra, 0x1D388u);
    EXPECT_EQ(reg.calls[0].args[0], kDtorRecord);
    EXPECT_EQ(reg.calls[0].ra, 0x1D394u);

    // Each further entry runs the rest from the frame that holds ra.
    struct Case {
        uint32_t entry;
        std::vector<uint32_t> calls;
    };
    const Case cases[] = {{0x1D388, {crt::REGISTER_STATIC_DTOR}}, {0x1D394, {}}};
    for (const Case& c : cases) {
        kit::call_log().clear();
        // The initialiser's frame is 16 bytes with ra at its base, so one planted word is enough
        // for it to return, and sp must end at kStackTop.
        kit::plant32(kit::kStackTop - 16, {0});
        psp_cpu.gpr[PSP_SP] = kit::kStackTop - 16;
        kit::call(c.entry);
        EXPECT_EQ(kit::call_log(), c.calls) << std::hex << c.entry;
        EXPECT_EQ(kit::reg(PSP_SP), kit::kStackTop) << std::hex << c.entry;
    }
}

TEST(ShellStaticInit, TheRunTimeStepRunsItAndLinksTheDestructorRecord) {
    kit::setup();
    register_table(guest_crt_table());
    register_table(guest_shell_table());
    kit::Fake& ctor = kit::fake(kCtor, GAME_APP);
    kit::Fake& early = kit::fake(0x50000);
    // Pairs of a function and an order number, closed by a pair of zeros. 0x50000 stands second
    // but has the lower number, 1 against 10, and is called first.
    kit::plant32(crt::globals::STATIC_INIT_TABLE, {0x1D374, 10, 0x50000, 1, 0, 0});
    kit::plant32(crt::globals::DTOR_LIST_HEAD, {0x00F00000});
    // Linking must replace the marker in the first word with the old list head, 0x00F00000, and
    // leave the second word alone.
    kit::plant32(kDtorRecord, {0xEEEEEEEE, 0x1B2E8});
    kit::call_log().clear();
    checked_call(crt::RUN_STATIC_INITIALISERS);
    // The initialiser and the registration run for real and are not logged; the list head checked
    // below shows that the registration took place.
    EXPECT_EQ(kit::call_log(), (std::vector<uint32_t>{0x50000, kCtor}));
    EXPECT_EQ(early.calls.size(), 1u);
    EXPECT_EQ(ctor.calls.at(0).args[0], GAME_APP);
    EXPECT_EQ(psp_read32(crt::globals::DTOR_LIST_HEAD), kDtorRecord);
    EXPECT_EQ(psp_read32(kDtorRecord), 0x00F00000u);
    EXPECT_EQ(psp_read32(kDtorRecord + 4), 0x1B2E8u);
}

TEST(ShellStaticInit, NewAndDeleteHandTheirArgumentsToTheHeap) {
    kit::setup();
    register_table(guest_shell_table());
    uint32_t block = 0;
    // Captured by reference, so each case sets what the heap returns by assigning block.
    kit::Fake& alloc = kit::fake(sys::HEAP_ALLOC, 0, [&block] { psp_cpu.gpr[PSP_V0] = block; });
    kit::Fake& free_ = kit::fake(sys::HEAP_DELETE, 0x77);
    struct Case {
        uint32_t size, block;
    };
    // Size 0 goes to the heap as 0, and a null block comes back as null after a single heap call:
    // operator new neither adjusts the size nor retries.
    static const Case cases[] = {{0x40, 0x08801000}, {0, 0x08801100}, {0x7FFFFFFF, 0}, {3, 0}};
    for (const Case& c : cases) {
        alloc.calls.clear();
        block = c.block;
        // A stale a2 shows that operator new itself clears the heap's third argument.
        psp_cpu.gpr[PSP_A2] = 0x99;
        EXPECT_EQ(checked_call(kNew, {c.size}), c.block) << c.size;
        ASSERT_EQ(alloc.calls.size(), 1u);
        EXPECT_EQ(alloc.calls[0].args[0], H);
        EXPECT_EQ(alloc.calls[0].args[1], c.size);
        EXPECT_EQ(alloc.calls[0].args[2], 0u);
        EXPECT_EQ(alloc.calls[0].ra, 0x1DC4Cu);
    }
    // Null is handed on as well: operator delete leaves that case to the heap.
    for (uint32_t p : {0x08801000u, 0u}) {
        free_.calls.clear();
        checked_call(kDelete, {p});
        ASSERT_EQ(free_.calls.size(), 1u);
        EXPECT_EQ(free_.calls[0].args[0], H);
        EXPECT_EQ(free_.calls[0].args[1], p);
        EXPECT_EQ(free_.calls[0].ra, 0x1DC70u);
    }
}

// The game heap with pools from fake firmware handlers, as the heap's own
// tests set it up.
std::map<uint32_t, uint32_t> g_pool_size;
uint32_t g_next_uid = 0x100, g_next_block = 0x09000000;

void start_heap() {
    kit::setup();
    register_table(guest_system_table());
    register_table(guest_shell_table());
    kit::fake_array_construct();
    kit::fake(crt::ARRAY_DESTROY);
    kit::fake(crt::REGISTER_STATIC_DTOR);
    kit::fake_nid(0xC07BB470, 0, [] { // sceKernelCreateFpl
        const uint32_t uid = g_next_uid++;
        // Rounds the block size up to 16 bytes, for example 0x401 to 0x410, and keeps it by uid,
        // since the allocation call receives only the uid and must know how far to advance.
        g_pool_size[uid] = (psp_cpu.gpr[PSP_A3] + 15) & ~15u;
        psp_cpu.gpr[PSP_V0] = uid;
    });
    kit::fake_nid(0xD979E9BF, 0, [] { // sceKernelAllocateFpl
        psp_write32(psp_cpu.gpr[PSP_A1], g_next_block);
        g_next_block += g_pool_size[psp_cpu.gpr[PSP_A0]];
        psp_cpu.gpr[PSP_V0] = 0;
    });
    kit::fake_nid(0xE47E40E4, 0x04000000); // sceGeEdramGetAddr
    kit::fake_nid(0x1F6752AD, 0x200000);   // sceGeEdramGetSize
    kit::call(0x1108);
    kit::call(0x814, {H, 0x100000, 0xCC000, 0x400});
    kit::call(0xB6C, {H, 1, 0x8001, 0x4000}); // a small arena carved from arena 1
}

// Bytes in use in one arena, by its index; the change in this value tells which arena served a
// call.
uint32_t used(uint32_t index) { return psp_read32(H + HEAP_ARENAS + HEAP_ARENA_SIZE * index + 36); }

TEST(ShellStaticInit, NewTakesTheCurrentArenaAndDeleteFreesWhereTheBlockLies) {
    start_heap();
    ASSERT_EQ(psp_read32(H + HEAP_COUNT), 3u);
    const uint32_t pool_used = used(0), small_used = used(2);

    kit::call(0x7DC, {H, 0x8001});
    const uint32_t in_small = checked_call(kNew, {0x100});
    ASSERT_NE(in_small, 0u);
    // A request of 0x100 costs 0x110, as the heap takes 16 bytes more for the block.
    EXPECT_EQ(used(2), small_used + 0x110);
    // The arena was made with 0x4000 bytes. The request fails without falling back on the larger
    // arena.
    EXPECT_EQ(checked_call(kNew, {0x8000}), 0u); // more than the arena holds
    EXPECT_EQ(used(2), small_used + 0x110);
    kit::call(0x8CC, {H});

    const uint32_t in_pool = checked_call(kNew, {0x100});
    ASSERT_NE(in_pool, 0u);
    EXPECT_EQ(used(0), pool_used + 0x110);

    // The block's address decides which arena gets it back, so a block may be freed while another
    // arena is current.
    checked_call(kDelete, {in_small}); // arena 1 is current again
    EXPECT_EQ(used(2), small_used);
    EXPECT_EQ(used(0), pool_used + 0x110);
    const auto arenas = kit::bytes(H + HEAP_ARENAS, 3 * HEAP_ARENA_SIZE);
    checked_call(kDelete, {0});
    EXPECT_EQ(kit::bytes(H + HEAP_ARENAS, 3 * HEAP_ARENA_SIZE), arenas);
    checked_call(kDelete, {in_pool});
    EXPECT_EQ(used(0), pool_used);
}

} // namespace
