// The module entry and the main-thread entry: the entry registered at the
// loaded module's entry address creates and starts the main thread through
// the thread firmware, and that thread runs main. The loader's constructor
// pass leaves the static initialiser table to main.
#include "guest/crt/crt.h"
#include "guest/register.h"
#include "guest_kit.h"
#include "temp_dir.h"

#include "runtime/module.h"
#include "runtime/sysmem.h"
#include "runtime/threadman.h"
#include "runtime/threadman_internal.h"
#include "guest/shell/exports.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kEntry = 0x00010000;
constexpr uint32_t kGp = 0x00108000;
constexpr uint32_t kImageSize = 0xF9000; // the initialiser table lies in its last 64 KB
constexpr uint32_t kInitTable = 0x000F7498;
constexpr uint32_t kMainThreadEntry = 0x08000000;

constexpr uint32_t NID_CREATE = 0x446D8DE6;
constexpr uint32_t NID_START = 0xF475845D;
constexpr uint32_t NID_WAIT_END = 0x278C0DF5;
constexpr uint32_t NID_DELETE = 0x9FA03CD3;

// Loads a module whose image holds the static initialiser table as the
// game's does: {function, priority} pairs ended by a zero entry.
ModuleInfo load_module(const TempDir& dir) {
    std::vector<uint8_t> image(kImageSize, 0);
    const uint32_t table[] = {0x1108, 5, 0x14F0, 1, 0x1840, 5, 0, 0};
    for (size_t i = 0; i < 8; ++i) ElfWriter::put32(image, kInitTable + 4 * i, table[i]);
    ElfWriter w;
    w.entry = kEntry;
    w.add_load(0, image);
    w.set_module_info(kGp, 0, 0x100);
    const std::string path = (dir / "eboot.elf").string();
    EXPECT_TRUE(w.write(path));
    ModuleInfo info{};
    EXPECT_EQ(psp_mem_init(), 0);
    EXPECT_EQ(psp_module_load(path.c_str(), kit::kModuleSpan, &info), 0);
    psp_cpu_reset();
    return info;
}

TEST(Crt0, EntryCreatesAndStartsTheMainThread) {
    TempDir dir("crt0");
    const ModuleInfo info = load_module(dir);
    ASSERT_EQ(psp_module_entry(), kEntry);
    psp_recomp_register();
    ASSERT_NE(psp_lookup(kEntry), nullptr);

    std::string name;
    kit::Fake& create = kit::fake_nid(NID_CREATE, 0, [&name] {
        name = kit::str(kit::reg(PSP_A0), 64);
        psp_cpu.gpr[PSP_V0] = 0x40007;
    });
    kit::Fake& start = kit::fake_nid(NID_START, 0);
    psp_cpu.gpr[PSP_SP] = kit::kStackTop;
    psp_cpu.gpr[PSP_S0] = 0x5A5A5A5A;
    const kit::Preserved before = kit::preserved();
    EXPECT_EQ(kit::call(info.entry), 0u);
    EXPECT_TRUE(kit::preserved() == before);

    ASSERT_EQ(create.calls.size(), 1u);
    const kit::FakeCall& c = create.calls[0];
    EXPECT_EQ(name, "game_main");
    EXPECT_EQ(c.args[1], kMainThreadEntry);
    EXPECT_EQ(c.args[2], 0x20u);
    EXPECT_EQ(c.args[3], 0x40000u);
    EXPECT_EQ(c.args[4], 0x80004000u);
    EXPECT_EQ(c.args[5], 0u);
    // The name lies in the entry's own frame, below the caller's stack.
    EXPECT_LT(c.args[0], kit::kStackTop);
    EXPECT_GE(c.args[0], c.sp);
    ASSERT_EQ(start.calls.size(), 1u);
    EXPECT_EQ(start.calls[0].args[0], 0x40007u);
    EXPECT_EQ(start.calls[0].args[1], 0u);
    EXPECT_EQ(start.calls[0].args[2], 0u);
}

TEST(Crt0, FailedCreationStartsNothingAndReturnsTheError) {
    TempDir dir("crt0");
    const ModuleInfo info = load_module(dir);
    psp_recomp_register();
    kit::fake_nid(NID_CREATE, 0x80020190);
    kit::Fake& start = kit::fake_nid(NID_START, 0);
    psp_cpu.gpr[PSP_SP] = kit::kStackTop;
    EXPECT_EQ(kit::call(info.entry), 0x80020190u);
    EXPECT_TRUE(start.calls.empty());
    EXPECT_EQ(kit::reg(PSP_SP), kit::kStackTop);
}

TEST(Crt0, MainThreadEntryCallsMainAndEndsWithItsResult) {
    kit::setup();
    const GuestTable t = guest_crt_table();
    kit::expect_table_resolves(t.rows, t.count);
    kit::Fake& main = kit::fake(shell::MAIN, 0x1234);
    EXPECT_EQ(kit::call(kMainThreadEntry, {0xAAAA, 0xBBBB}), 0x1234u);
    ASSERT_EQ(main.calls.size(), 1u);
    EXPECT_EQ(main.calls[0].args[0], 0u);
    EXPECT_EQ(main.calls[0].args[1], 0u);
    EXPECT_EQ(main.calls[0].ra, kMainThreadEntry + 4);
    EXPECT_EQ(kit::reg(PSP_RA), 0u);
}

TEST(Crt0, ModuleStartRunsMainOnTheGameThreadAndInitialisersOnlyFromMain) {
    guest_reset_host_state(); // the initialisers' run-once flag of an earlier case
    TempDir dir("crt0");
    const ModuleInfo info = load_module(dir);
    // The loader's search does not take the {function, priority} table for
    // a constructor list.
    EXPECT_EQ(info.ctor_table, 0u);
    psp_sysmem_init();
    psp_threadman_init();
    psp_threadman_register();
    psp_recomp_register();

    std::vector<uint32_t> inits;
    for (uint32_t fn : {0x1108u, 0x14F0u, 0x1840u}) kit::fake(fn, 0, [&inits, fn] { inits.push_back(fn); });
    uint32_t main_uid = 0;
    uint32_t main_gp = 0;
    kit::fake(shell::MAIN, 0, [&] {
        main_uid = psp_threadman_current_uid();
        main_gp = kit::reg(PSP_GP);
        // main's first step: the static initialisers.
        const uint32_t ra = psp_cpu.gpr[PSP_RA];
        psp_cpu.gpr[PSP_RA] = shell::MAIN + 4;
        psp_call_guest_addr(0xBF554, shell::MAIN + 4);
        psp_cpu.gpr[PSP_RA] = ra;
        psp_cpu.gpr[PSP_V0] = 0x77;
    });

    EXPECT_EQ(psp_module_start(&info), 0u);
    EXPECT_TRUE(inits.empty()); // nothing ran them before main
    EXPECT_EQ(psp_threadman_created(), 1u);

    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (main_uid == 0 && std::chrono::steady_clock::now() < until) psp_threadman_yield();
    ASSERT_NE(main_uid, 0u);
    kit::set_args({main_uid, 0});
    psp_hle_call(NID_WAIT_END);
    EXPECT_EQ(kit::reg(PSP_V0), 0x77u);

    EXPECT_EQ(inits, (std::vector<uint32_t>{0x14F0, 0x1108, 0x1840}));
    EXPECT_EQ(main_gp, kGp);
    const GuestThread* th = threadman_find(main_uid);
    ASSERT_NE(th, nullptr);
    EXPECT_STREQ(th->name, "game_main");
    EXPECT_EQ(th->priority, 0x20);
    EXPECT_EQ(th->stack_size, 0x40000u);
    EXPECT_EQ(th->entry, kMainThreadEntry);

    // Deleting the ended thread joins its host thread.
    while (threadman_find(main_uid) && std::chrono::steady_clock::now() < until) {
        kit::set_args({main_uid});
        psp_hle_call(NID_DELETE);
        psp_threadman_yield();
    }
    EXPECT_EQ(threadman_find(main_uid), nullptr);
}

} // namespace
