// Static destructor registration, the static initialiser pass and the array
// construct/destroy helpers, against recording fakes for the constructors,
// destructors and operator new/delete.
#include "guest/crt/crt.h"
#include "guest/register.h"
#include "guest_kit.h"
#include "guest/shell/exports.h"
#include "guest/audio/sound/exports.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr uint32_t kHead = 0x000F8928;
constexpr uint32_t kInitTable = 0x000F7498;
constexpr uint32_t kCtor = 0x00050000;
constexpr uint32_t kDtor = 0x00050100;
constexpr uint32_t kOuter = 0x00090000; // a guest caller an unwind travels to
constexpr uint32_t kOuterRet = 0x00090004;
constexpr uint32_t kArray = 0x08A00000;
constexpr uint32_t kBlock = 0x08B00000;

struct Event {
    std::string what;
    uint32_t a0, a1, ra;
    bool operator==(const Event&) const = default;
};
std::vector<Event> g_events;

void record(const char* what) {
    g_events.push_back({what, kit::reg(PSP_A0), kit::reg(PSP_A1), kit::reg(PSP_RA)});
}

uint32_t g_new_result;
bool g_unwinding; // the fake constructor and destructor unwind to `outer`

// Calls `target` from a guest function, so a callee can unwind to it.
uint32_t g_outer_target;
void outer() {
    const uint32_t ra = psp_cpu.gpr[PSP_RA];
    psp_cpu.gpr[PSP_RA] = kOuterRet;
    psp_call_guest_addr(g_outer_target, kOuterRet);
    if (psp_cpu.unwind) return;
    record("outer returned");
    psp_cpu.gpr[PSP_RA] = ra;
    psp_return();
}

// An action that records, then leaves by unwinding to the outer caller.
void record_and_unwind(const char* what) {
    record(what);
    psp_cpu.gpr[PSP_RA] = kOuterRet;
}

class CrtStartup : public ::testing::Test {
protected:
    void SetUp() override {
        kit::setup();
        const GuestTable t = guest_crt_table();
        kit::expect_table_resolves(t.rows, t.count);
        psp_register(kOuter, outer);
        // Other cases of the program register whole tables (operator new
        // among them) or fakes of their own over these addresses.
        kit::retire_fakes();
        made_ = false;
        g_new_result = 0;
        g_events.clear();
        g_unwinding = false;
    }
    // Calls with marked callee-saved registers and checks they come back.
    uint32_t call(uint32_t address, std::initializer_list<uint32_t> args) {
        for (int r = PSP_S0; r <= PSP_S7; ++r) psp_cpu.gpr[r] = 0x5A000000u + (uint32_t)r;
        psp_cpu.gpr[PSP_RA] = 0;
        const kit::Preserved before = kit::preserved();
        const uint32_t v0 = kit::call(address, args);
        EXPECT_TRUE(kit::preserved() == before);
        EXPECT_EQ(psp_cpu.unwind, 0u);
        return v0;
    }
    // Made once per case; their behaviour follows the globals.
    bool made_ = false;
    void fake_ctor_dtor() {
        if (made_) return;
        made_ = true;
        kit::fake(kCtor, 0, [] {
            if (g_unwinding) return record_and_unwind("ctor");
            record("ctor");
            psp_cpu.gpr[PSP_V0] = 0x1111;
        });
        kit::fake(kDtor, 0, [] { g_unwinding ? record_and_unwind("dtor") : record("dtor"); });
        kit::fake(shell::OPERATOR_NEW, 0, [] {
            if (!g_unwinding) record("new");
            psp_cpu.gpr[PSP_V0] = g_new_result;
        });
        kit::fake(shell::OPERATOR_DELETE, 0, [] { record("delete"); });
    }
    void fake_new(uint32_t block) {
        fake_ctor_dtor();
        g_new_result = block;
    }
};

// ---- destructor registration ---------------------------------------------------

TEST_F(CrtStartup, DestructorRecordsAreLinkedAtTheHeadOfTheList) {
    static const uint32_t records[] = {0xF33E0, 0xF33F0, 0xF3400, 0xF4358};
    kit::plant32(kHead, {0});
    for (uint32_t r : records) kit::fill(r, 12, 0xCC);
    for (uint32_t r : records) call(0xBF21C, {r});
    EXPECT_EQ(psp_read32(kHead), 0xF4358u);
    EXPECT_EQ(psp_read32(0xF4358), 0xF3400u);
    EXPECT_EQ(psp_read32(0xF3400), 0xF33F0u);
    EXPECT_EQ(psp_read32(0xF33F0), 0xF33E0u);
    EXPECT_EQ(psp_read32(0xF33E0), 0u);
    // Only the link word of each record changes.
    for (uint32_t r : records) EXPECT_EQ(kit::bytes(r + 4, 8), std::vector<uint8_t>(8, 0xCC));

    // A record at address 0 is refused and the list stays as it was.
    call(0xBF21C, {0});
    EXPECT_EQ(psp_read32(kHead), 0xF4358u);
}

// ---- static initialisers ---------------------------------------------------------

TEST_F(CrtStartup, InitialisersRunOnceInAscendingStablePriorityOrder) {
    static const uint32_t fns[] = {0x1108, 0x14F0, 0x1840, 0x2BBC, 0xFDF8, 0x133C8};
    static const uint32_t prio[] = {5, 1, 5, 0, 1, 3};
    for (size_t i = 0; i < 6; ++i) {
        kit::plant32(kInitTable + 8 * (uint32_t)i, {fns[i], prio[i]});
        const uint32_t fn = fns[i];
        kit::fake(fn, 0, [fn] { record(("init " + std::to_string(fn)).c_str()); });
    }
    kit::plant32(kInitTable + 48, {0, 0});
    // Past the zero entry: never run.
    kit::plant32(kInitTable + 56, {0x17D6C, 0});
    kit::fake(audio_sound::STATIC_INIT, 0, [] { record("past the end"); });

    call(0xBF554, {});
    std::vector<std::string> order;
    for (const Event& e : g_events) {
        order.push_back(e.what);
        EXPECT_EQ(e.ra, 0xBF558u);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"init 11196", "init 5360", "init 65016", "init 78792",
                                               "init 4360", "init 6208"}));
    call(0xBF554, {});
    EXPECT_EQ(g_events.size(), 6u);
}

TEST_F(CrtStartup, EmptyInitialiserTableRunsNothing) {
    kit::plant32(kInitTable, {0, 7});
    call(0xBF554, {});
    EXPECT_TRUE(g_events.empty());
}

// ---- array construct ---------------------------------------------------------------

struct ConstructCase {
    const char* name;
    uint32_t storage, count, size, ctor, new_result;
    uint32_t v0;
    std::vector<Event> events;
};

class ArrayConstruct : public CrtStartup, public ::testing::WithParamInterface<ConstructCase> {};

TEST_P(ArrayConstruct, CallsInOrder) {
    const ConstructCase& c = GetParam();
    fake_ctor_dtor();
    fake_new(c.new_result);
    EXPECT_EQ(call(0xBF9E0, {c.storage, c.count, c.size, c.ctor}), c.v0);
    EXPECT_EQ(g_events, c.events);
}

Event ctor_at(uint32_t a) { return {"ctor", a, 3, 0xBF9E8}; }

INSTANTIATE_TEST_SUITE_P(
    Cases, ArrayConstruct,
    ::testing::Values(
        ConstructCase{"InPlace", kArray, 3, 12, kCtor, 0, kArray,
                      {ctor_at(kArray), ctor_at(kArray + 12), ctor_at(kArray + 24)}},
        ConstructCase{"InPlaceCountZero", kArray, 0, 12, kCtor, 0, kArray, {}},
        ConstructCase{"NewBlock", 0, 3, 8, kCtor, kBlock, kBlock,
                      {{"new", 24, 3, 0xBF9E4}, ctor_at(kBlock), ctor_at(kBlock + 8), ctor_at(kBlock + 16)}},
        ConstructCase{"NewBlockCountZeroStillAllocates", 0, 0, 8, kCtor, kBlock, kBlock,
                      {{"new", 0, 0, 0xBF9E4}}},
        ConstructCase{"NewFailsNoConstructorRuns", 0, 3, 8, kCtor, 0, 0, {{"new", 24, 3, 0xBF9E4}}},
        ConstructCase{"NoConstructor", 0, 2, 16, 0, kBlock, kBlock, {{"new", 32, 2, 0xBF9E4}}},
        // count * size does not fit 32 bits: refused like a failed allocation.
        ConstructCase{"SizeWraps", 0, 0x10000, 0x10001, kCtor, kBlock, 0, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- array destroy -------------------------------------------------------------------

struct DestroyCase {
    const char* name;
    uint32_t array, count, size, dtor, free_flag;
    std::vector<Event> events;
};

class ArrayDestroy : public CrtStartup, public ::testing::WithParamInterface<DestroyCase> {};

TEST_P(ArrayDestroy, CallsInOrder) {
    const DestroyCase& c = GetParam();
    fake_ctor_dtor();
    fake_new(kBlock);
    call(0xBFD18, {c.array, c.count, c.size, c.dtor, c.free_flag, 0});
    EXPECT_EQ(g_events, c.events);
}

Event dtor_at(uint32_t a) { return {"dtor", a, 2, 0xBFD1C}; }
Event delete_of(uint32_t a) { return {"delete", a, 2, 0xBFD20}; }

INSTANTIATE_TEST_SUITE_P(
    Cases, ArrayDestroy,
    ::testing::Values(
        DestroyCase{"LastToFirst", kArray, 3, 12, kDtor, 0,
                    {dtor_at(kArray + 24), dtor_at(kArray + 12), dtor_at(kArray)}},
        DestroyCase{"ThenFree", kArray, 2, 12, kDtor, 1,
                    {dtor_at(kArray + 12), dtor_at(kArray), delete_of(kArray)}},
        DestroyCase{"NoDestructorOnlyFrees", kArray, 2, 12, 0, 1, {{"delete", kArray, 2, 0xBFD20}}},
        DestroyCase{"CountZero", kArray, 0, 12, kDtor, 0, {}},
        DestroyCase{"NullArray", 0, 3, 12, kDtor, 1, {}},
        // No count was kept for this address: no destructor, still freed.
        DestroyCase{"UnknownCount", kArray, 0xFFFFFFFF, 12, kDtor, 1, {{"delete", kArray, 0xFFFFFFFF, 0xBFD20}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CrtStartup, CountMinusOneUsesTheCountKeptAtConstructionOnce) {
    fake_ctor_dtor();
    fake_new(kBlock);
    kit::fill(kBlock - 16, 96, 0xCC);
    ASSERT_EQ(call(0xBF9E0, {0, 3, 20, kCtor}), kBlock);
    // Nothing of the count is stored in guest memory around the elements.
    EXPECT_EQ(kit::bytes(kBlock - 16, 96), std::vector<uint8_t>(96, 0xCC));
    g_events.clear();
    call(0xBFD18, {kBlock, 0xFFFFFFFF, 20, kDtor, 1, 0});
    EXPECT_EQ(g_events, (std::vector<Event>{dtor_at(kBlock + 40), dtor_at(kBlock + 20), dtor_at(kBlock),
                                            delete_of(kBlock)}));
    // The kept count ended with the array.
    g_events.clear();
    call(0xBFD18, {kBlock, 0xFFFFFFFF, 20, kDtor, 0, 0});
    EXPECT_TRUE(g_events.empty());
}

TEST_F(CrtStartup, CountZeroArrayDestroysWithoutCalls) {
    fake_ctor_dtor();
    fake_new(kBlock);
    ASSERT_EQ(call(0xBF9E0, {0, 0, 20, kCtor}), kBlock);
    g_events.clear();
    call(0xBFD18, {kBlock, 0xFFFFFFFF, 20, kDtor, 1, 0});
    EXPECT_EQ(g_events, (std::vector<Event>{{"delete", kBlock, 0xFFFFFFFF, 0xBFD20}}));
}

TEST_F(CrtStartup, ExplicitCountDestroyWithFreeForgetsTheKeptCount) {
    fake_ctor_dtor();
    fake_new(kBlock);
    ASSERT_EQ(call(0xBF9E0, {0, 2, 8, 0}), kBlock);
    call(0xBFD18, {kBlock, 2, 8, 0, 1, 0});
    g_events.clear();
    call(0xBFD18, {kBlock, 0xFFFFFFFF, 8, kDtor, 0, 0});
    EXPECT_TRUE(g_events.empty());
}

// ---- a callee that unwinds past the helper ----------------------------------------------

TEST_F(CrtStartup, UnwindFromACalleeStopsEveryHelperAtOnce) {
    struct Case {
        const char* name;
        uint32_t target;
        uint32_t args[6];
    };
    kit::plant32(kInitTable, {kCtor, 0, kCtor, 1, 0, 0});
    fake_new(kBlock);
    g_unwinding = true;
    const Case cases[] = {
        {"initialisers", 0xBF554, {}},
        {"construct", 0xBF9E0, {kArray, 3, 4, kCtor}},
        {"destroy", 0xBFD18, {kArray, 3, 4, kDtor, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_events.clear();
        g_outer_target = c.target;
        const uint32_t* a = c.args;
        kit::call(kOuter, {a[0], a[1], a[2], a[3], a[4], a[5]});
        // One callee ran, then the outer caller went on: the helper neither
        // made another call nor finished its own work.
        ASSERT_EQ(g_events.size(), 2u);
        EXPECT_NE(g_events[0].what, "delete");
        EXPECT_EQ(g_events[1].what, "outer returned");
        EXPECT_EQ(psp_cpu.unwind, 0u);
        EXPECT_EQ(psp_cpu.frame, nullptr);
    }
}

} // namespace
