// The install manager: registration, its set-up at start-up, the per-frame
// presence poll with its arrival flag, the static initialiser and the job
// results.
#include "savedata_kit.h"
#include "guest/system/exports.h"
#include "guest/crt/exports.h"

#include <gtest/gtest.h>

namespace {

using namespace sk;

TEST(SavedataTable, EveryRowResolves) {
    kit::setup();
    const GuestTable t = guest_data_savedata_table();
    kit::expect_table_resolves(t.rows, t.count);
}

// The pieces nothing but their own code reaches end the run with the
// dispatcher's report.
TEST(SavedataTable, UnreachedPiecesEndTheRun) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (uint32_t e : {0x13590u, 0x13880u}) {
        char want[32];
        std::snprintf(want, sizeof want, "0x%08X", e);
        EXPECT_DEATH(
            {
                sk::setup(false);
                kit::call(e, {kJob});
            },
            want);
    }
}

TEST(InstallManager, InitLeavesTheStartUpState) {
    sk::setup(false);
    kit::plant_str(0x08800000, "ABCDEFGHIJKLMNOP"); // 16 characters: cut at 12
    // The fields other steps own stay, and so do the size entries past the
    // first and the vtable word, which only the constructor writes.
    const kit::Untouched u(kIm, IM_SIZE);
    call(0x13980, {kIm, 0x08800000, 0, 0xFFFF, 0});
    EXPECT_TRUE(u.only({{0, 0x1D}, {0x20, 4}, {0x28, 4}, {0x30, 8}, {0x3C, 1}, {0x50, 6}, {0x58, 0x600},
                        {0x1070, 24}, {0x1358, 4}, {0x18E0, 4}}));
    EXPECT_EQ(kit::str(kIm + IM_NAME), "ABCDEFGHIJKL");
    EXPECT_EQ(psp_read8(kIm + IM_NAME + 12), 0u);
    EXPECT_EQ(kit::bytes(kIm, 16), kit::bytes(SD_DEFAULT_KEY, 16));
    EXPECT_EQ(psp_read8(kIm + IM_NAME_LIST), 0u);
    EXPECT_EQ(im(IM_NAME_LIST_PTR), kIm + IM_NAME_LIST);
    EXPECT_EQ(kit::bytes(kBlock, 0x600u), std::vector<uint8_t>(0x600u, 0));
    EXPECT_EQ(psp_read16(kIm + IM_ARENA), 0xFFFFu);
    EXPECT_EQ(state(), 21u);
    EXPECT_EQ(im(IM_JOB), kJob);
    EXPECT_EQ(psp_read32(kJob + IJ_VPTR), 0xF6C48u);
    EXPECT_EQ(psp_read32(kJob + IJ_STATE), 0u);
    EXPECT_EQ(psp_read16(kJob + IJ_ARENA), 0xFFFFu);
    EXPECT_EQ(kit::bytes(kJob + IJ_BLOCK, 0x598u), std::vector<uint8_t>(0x598u, 0));
    // The job's +6, +7 and its last word keep what the heap handed out.
    EXPECT_EQ(kit::bytes(kJob + 6, 2), std::vector<uint8_t>(2, 0xA5));
    EXPECT_EQ(kit::bytes(kJob + 0x5A4, 4), std::vector<uint8_t>(4, 0xA5));
    EXPECT_EQ(im(IM_STICK), 1u);
    EXPECT_EQ(im(IM_ARRIVAL), 0u);
    // The reset of the size entries: entry 0 and its count, the overwrite switch.
    EXPECT_EQ(im(IM_SIZE_ENTRIES), 0x2A000u);
    EXPECT_EQ(im(IM_SIZE_ENTRIES + 4), 1u);
    EXPECT_EQ(kit::bytes(kIm + IM_SIZE_ENTRIES + 8, 16),
              std::vector<uint8_t>({'P', 'A', 'R', 'A', 'M', '.', 'S', 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(im(IM_ENTRY_COUNT), 1u);
    EXPECT_EQ(im(IM_OVERWRITE), 1u);
    // No arena with id 0xFFFF; the job is allocated from the current arena.
    EXPECT_TRUE(calls_to(sys::HEAP_CREATE_POOL_ARENA).empty());
    ASSERT_EQ(calls_to(sys::HEAP_ALLOC).size(), 1u);
    EXPECT_EQ(calls_to(sys::HEAP_ALLOC)[0].args[1], 0x5A8u);
    const auto q = calls_to(kDevctlNid);
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(q[0].args[0], SD_STICK_DEVICE);
    EXPECT_EQ(q[0].args[1], SD_STICK_QUERY);
    EXPECT_EQ(q[0].args[5], 4u);
}

TEST(InstallManager, InitWithKeyArenaAndFailedQuery) {
    sk::setup(false);
    kit::plant8(0x08800100, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
    answer_nid(kDevctlNid, [](const Call&) { return 0x80020321u; });
    call(0x13980, {kIm, 0xE6D2C, 0x08800100, 0x12345, 0x4000});
    EXPECT_EQ(kit::bytes(kIm, 16), kit::bytes(0x08800100, 16));
    EXPECT_EQ(psp_read16(kIm + IM_ARENA), 0x2345u);
    const auto a = calls_to(sys::HEAP_CREATE_POOL_ARENA);
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].args[0], sys::globals::HEAP);
    EXPECT_EQ(a[0].args[1], 0x2345u);
    EXPECT_EQ(a[0].args[2], 0x4000u);
    EXPECT_EQ(im(IM_STICK), 0x80020321u);
    // The first query that finds the stick stores 1 without an arrival.
    answer_nid(kDevctlNid, [](const Call& c) { psp_write32(c.args[4], 1); return 0u; });
    frame();
    EXPECT_EQ(im(IM_STICK), 1u);
    EXPECT_EQ(im(IM_ARRIVAL), 0u);
}

TEST(InstallManagerDeath, FailedJobAllocationEndsTheStart) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            sk::setup(false);
            g_alloc_fails = true;
            kit::call(0x13980, {kIm, 0xE6D2C, 0, 0xFFFF, 0});
        },
        "no room for the install job");
}

// Present, removed, inserted, removed, inserted; a frame during a suspend.
TEST(InstallManager, PresencePollRaisesTheArrivalOnEveryInsertion) {
    sk::setup();
    uint32_t present = 1;
    answer_nid(kDevctlNid, [&present](const Call& c) { psp_write32(c.args[4], present); return 0u; });
    struct Step {
        uint32_t present, power, stick, arrival;
        bool asked;
    };
    const Step steps[] = {
        {1, 0, 1, 0, true}, {0, 0, 0, 0, true}, {1, 0, 1, 1, true}, {0, 2, 0, 1, true},
        {1, 1, 0, 1, false}, // suspend: frozen
        {1, 0, 1, 1, true},
    };
    psp_write32(kIm + IM_ARRIVAL, 0);
    for (size_t i = 0; i < std::size(steps); ++i) {
        if (i == 4) psp_write32(kIm + IM_ARRIVAL, 0); // cleared by a save flow
        present = steps[i].present;
        psp_write32(shell::globals::POWER_STATE, steps[i].power);
        g_log.clear();
        frame();
        EXPECT_EQ(im(IM_STICK), steps[i].stick) << i;
        EXPECT_EQ(im(IM_ARRIVAL), i == 4 ? 0u : steps[i].arrival) << i;
        EXPECT_EQ(calls_to(kDevctlNid).size(), steps[i].asked ? 1u : 0u) << i;
        // The job runner runs every frame.
        EXPECT_EQ(calls_to(kSdStatus).size(), 1u) << i;
    }
}

TEST(InstallManager, FailedQueryInTheStepChangesNothing) {
    sk::setup();
    psp_write32(kIm + IM_STICK, 0);
    answer_nid(kDevctlNid, [](const Call& c) { psp_write32(c.args[4], 1); return 0x80000001u; });
    frame();
    EXPECT_EQ(im(IM_STICK), 0u);
    EXPECT_EQ(im(IM_ARRIVAL), 0u);
}

TEST(InstallManager, StaticInitialiserConstructsAndRegisters) {
    sk::setup(false);
    psp_write32(crt::globals::DTOR_LIST_HEAD, 0x0ABCDE0);
    kit::fill(IM_DTOR_RECORD, 12, 0);
    call(0x159A0);
    EXPECT_EQ(psp_read32(kIm + IM_VPTR), 0xF6C58u);
    EXPECT_EQ(psp_read32(kIm + IM_JOB_STATE), 0u); // only the vtable pointer
    EXPECT_EQ(psp_read32(crt::globals::DTOR_LIST_HEAD), 0xF3460u);
    EXPECT_EQ(psp_read32(IM_DTOR_RECORD), 0x0ABCDE0u);
    // Its resume points run the rest of the body from its frame (ra at +0).
    for (uint32_t entry : {0x159B4u, 0x159C0u}) {
        psp_write32(crt::globals::DTOR_LIST_HEAD, 0);
        uint32_t& sp = psp_cpu.gpr[PSP_SP];
        const uint32_t top = sp;
        sp -= 16;
        psp_write32(sp, 0);
        kit::call(entry);
        EXPECT_EQ(sp, top) << std::hex << entry;
        EXPECT_EQ(psp_read32(crt::globals::DTOR_LIST_HEAD), entry == 0x159B4 ? 0xF3460u : 0u)
            << std::hex << entry;
    }
}

TEST(InstallManager, DestructorsFreeOnlyWithTheFlag) {
    sk::setup();
    struct Case {
        uint32_t fn, self, flags, vtable;
        size_t frees;
    };
    const Case cases[] = {
        {0x138E0, kIm, 0, 0xF6C58, 0}, {0x138E0, kIm, 1, 0xF6C58, 1}, {0x138E0, 0, 1, 0, 0},
        {0x13408, kJob, 0, 0xF6C48, 0}, {0x13408, kJob, 3, 0xF6C48, 1}, {0x13408, 0, 1, 0, 0},
    };
    for (const Case& c : cases) {
        g_log.clear();
        psp_write32(kIm + IM_VPTR, 0);
        psp_write32(kJob + IJ_VPTR, 0);
        call(c.fn, {c.self, c.flags});
        const auto f = calls_to(sys::HEAP_DELETE);
        ASSERT_EQ(f.size(), c.frees) << std::hex << c.fn;
        if (c.frees) {
            EXPECT_EQ(f[0].args[0], sys::globals::HEAP);
            EXPECT_EQ(f[0].args[1], c.self);
        }
        if (c.self) {
            EXPECT_EQ(psp_read32(c.self + (c.fn == 0x138E0 ? (uint32_t)IM_VPTR : (uint32_t)IJ_VPTR)), c.vtable);
        }
    }
}

TEST(InstallManager, JobResultByState) {
    sk::setup();
    EXPECT_EQ(job_result(), 1); // after start-up
    const std::pair<uint32_t, int32_t> cases[] = {
        {21, 1}, {20, 1}, {19, -2}, {18, -1}, {17, 0}, {0, 0}, {6, 0}, {22, 0}, {0xFFFFFFFF, 0},
    };
    for (auto [s, want] : cases) {
        psp_write32(kIm + IM_JOB_STATE, s);
        EXPECT_EQ(job_result(), want) << s;
    }
    for (auto [entry, want] : {std::pair{0x15950u, -2}, {0x15958u, 1}, {0x15960u, 0}})
        EXPECT_EQ((int32_t)call(entry, {kIm}), want);
    psp_write32(kBlock + SB_RESULT, 0x80110327);
    EXPECT_EQ(call(0x15918, {kIm}), 0x80110327u);
}

} // namespace
