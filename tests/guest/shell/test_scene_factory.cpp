// The scene factory: every case reached through a planted case table runs in
// the factory's 64-byte frame and leaves through the shared epilogue, ids
// outside 0..10 build nothing, failed allocations leave no scene, the plain
// scenes are built inline from the Scene base, and the cases' return points
// resume from the frame.
#include "guest/register.h"
#include "guest/shell/shell.h"
#include "guest_kit.h"
#include "guest/inline/exports.h"
#include "guest/system/exports.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr uint32_t kHolder = SCENE_HOLDER;
constexpr uint32_t kFactory = 0x1D66C;
constexpr uint32_t kCaseTable = 0xE6CF8;
constexpr uint32_t kMemsetNid = 0xA089ECA4;
constexpr uint32_t kObject = 0x08900000;
constexpr uint32_t kCaller = 0x00F00000; // a guest caller, so ra is a real return point
constexpr uint32_t kCallerRet = 0x00F00010;
constexpr uint32_t kS0 = 0x5000AAAA, kS1 = 0x5111BBBB;
constexpr uint32_t kFrameTop = kit::kStackTop - 64;

struct Case {
    uint32_t entry;
    uint32_t size;
    uint32_t ctor;   // 0: built inline
    uint32_t vtable; // inline cases
    uint32_t frame_word;
};

// In memory order.
const Case k_cases[] = {
    {0x1D6B4, 0x3C, 0x1F70C, 0, 36},      {0x1D6F0, 0x1108, 0x263F0, 0, 32}, {0x1D72C, 0x154A4, 0x21A58, 0, 28},
    {0x1D76C, 0x2C, 0, 0xF7590, 24},      {0x1D7E8, 0x34, 0x1EA24, 0, 20},   {0x1D824, 0x2C, 0, 0xF75E0, 16},
    {0x1D8A0, 0xC120, 0x20994, 0, 12},    {0x1D8DC, 0x1974, 0x27E20, 0, 8},  {0x1D918, 0x4F0, 0x1DEC0, 0, 4},
    {0x1D954, 0x434, 0x20FA4, 0, 0},
};
constexpr uint32_t kEmptyCase = 0x1D6AC;

// The module's table: the game decides which id reaches which case; this one
// puts the empty case at id 4 and the building cases at the other ids in
// reverse memory order, so a factory that ignored the table would be caught.
uint32_t case_for_id(uint32_t id) {
    if (id == 4) return kEmptyCase;
    return k_cases[id < 4 ? 9 - id : 10 - id].entry;
}

// What a constructor saw of the factory's frame.
struct FrameSeen {
    uint32_t sp, s0, saved_s0, saved_s1, saved_ra, object_word;
};

class SceneFactory : public ::testing::Test {
protected:
    kit::Fake* alloc_ = nullptr;
    kit::Fake* set5_ = nullptr;
    kit::Fake* memset_ = nullptr;
    std::vector<kit::Fake*> ctors_;
    std::vector<FrameSeen> seen_;
    uint32_t base_at_first_clear_ = 0;

    void SetUp() override {
        kit::setup();
        const GuestTable t = guest_shell_table();
        kit::expect_table_resolves(t.rows, t.count);
        for (uint32_t id = 0; id < 11; ++id) kit::plant32(kCaseTable + 4 * id, {case_for_id(id)});
        alloc_ = &kit::fake(sys::HEAP_ALLOC, kObject);
        set5_ = &kit::fake(inlined::STEP5_SET);
        memset_ = &kit::fake_nid(kMemsetNid, 0, [this] {
            uint32_t* r = psp_cpu.gpr;
            if (memset_->calls.size() == 1) base_at_first_clear_ = psp_read32(r[PSP_A0] + 40);
            for (uint32_t i = 0; i < r[PSP_A2]; ++i) psp_write8(r[PSP_A0] + i, r[PSP_A1]);
            r[PSP_V0] = r[PSP_A0];
        });
        for (const Case& c : k_cases) {
            if (!c.ctor) continue;
            // A constructor that returns something else: the factory stores
            // the allocation's address all the same.
            ctors_.push_back(&kit::fake(c.ctor, 0x0BADBAD0, [this, &c] {
                const uint32_t* r = psp_cpu.gpr;
                const uint32_t sp = r[PSP_SP];
                seen_.push_back({sp, r[PSP_S0], psp_read32(sp + 40), psp_read32(sp + 44), psp_read32(sp + 48),
                                 psp_read32(sp + c.frame_word)});
                psp_cpu.gpr[PSP_V0] = 0x0BADBAD0;
            }));
        }
        // The caller: calls the factory with its own return point and returns.
        kit::fake(kCaller, 0, [] {
            uint32_t* r = psp_cpu.gpr;
            const uint32_t ra = r[PSP_RA];
            r[PSP_RA] = kCallerRet;
            psp_call_guest_addr(kFactory, kCallerRet);
            r[PSP_RA] = ra;
        });
        kit::fill(kHolder, 60, 0xA5);
        kit::plant32(kHolder + HOLDER_SCENE, {0xCAFE0000});
        kit::plant32(kHolder + HOLDER_CURRENT_ID, {7});
    }

    // Runs the factory from the caller with marked s0 and s1; checks that the
    // caller's registers come back.
    void build(uint32_t id) {
        psp_cpu.gpr[PSP_S0] = kS0;
        psp_cpu.gpr[PSP_S1] = kS1;
        const kit::Preserved before = kit::preserved();
        kit::call(kCaller, {kHolder, id});
        EXPECT_TRUE(kit::preserved() == before) << "id " << id;
    }
};

TEST_F(SceneFactory, EveryCaseRunsInTheFactoryFrameAndLeavesThroughItsEpilogue) {
    for (uint32_t id = 0; id < 11; ++id) {
        SCOPED_TRACE("id " + std::to_string(id));
        const uint32_t target = case_for_id(id);
        const Case* current = nullptr;
        for (const Case& c : k_cases)
            if (c.entry == target) current = &c;
        kit::plant32(kHolder + HOLDER_SCENE, {0xCAFE0000});
        kit::fill(kObject, 48, 0xEE);
        kit::call_log().clear();
        seen_.clear();
        const size_t allocs = alloc_->calls.size();
        const uint32_t previous = psp_read32(kHolder + HOLDER_CURRENT_ID);
        build(id);

        EXPECT_EQ(psp_read32(kHolder + HOLDER_CURRENT_ID), id);
        EXPECT_EQ(psp_read32(kHolder + HOLDER_PREVIOUS_ID), previous);
        if (!current) { // the case that builds nothing
            EXPECT_EQ(kit::call_log(), (std::vector<uint32_t>{kCaller}));
            EXPECT_EQ(psp_read32(kHolder + HOLDER_SCENE), 0xCAFE0000u);
            continue;
        }
        const Case& c = *current;
        ASSERT_EQ(alloc_->calls.size(), allocs + 1);
        const kit::FakeCall& a = alloc_->calls.back();
        EXPECT_EQ(a.args[0], sys::globals::HEAP);
        EXPECT_EQ(a.args[1], c.size);
        EXPECT_EQ(a.args[2], 0u);
        EXPECT_EQ(a.sp, kFrameTop);
        EXPECT_EQ(psp_read32(kHolder + HOLDER_SCENE), kObject);
        if (c.ctor) {
            EXPECT_EQ(kit::call_log(), (std::vector<uint32_t>{kCaller, sys::HEAP_ALLOC, c.ctor}));
            ASSERT_EQ(seen_.size(), 1u);
            const FrameSeen& f = seen_[0];
            EXPECT_EQ(f.sp, kFrameTop);
            EXPECT_EQ(f.s0, kHolder);
            EXPECT_EQ(f.saved_s0, kS0);
            EXPECT_EQ(f.saved_s1, kS1);
            EXPECT_EQ(f.saved_ra, kCallerRet);
            EXPECT_EQ(f.object_word, kObject);
        } else {
            EXPECT_EQ(kit::call_log(),
                      (std::vector<uint32_t>{kCaller, sys::HEAP_ALLOC, kMemsetNid, kMemsetNid, inlined::STEP5_SET}));
            std::vector<uint8_t> want(48, 0);
            const uint32_t vt = c.vtable;
            for (int i = 0; i < 4; ++i) want[40 + i] = (uint8_t)(vt >> (8 * i));
            for (int i = 44; i < 48; ++i) want[i] = 0xEE;
            EXPECT_EQ(kit::bytes(kObject, 48), want);
            EXPECT_EQ(base_at_first_clear_, 0xF7540u);
            const auto& m = memset_->calls;
            EXPECT_EQ(m[m.size() - 2].args[0], kObject);
            EXPECT_EQ(m[m.size() - 1].args[0], kObject + 20);
            EXPECT_EQ(m.back().args[2], 20u);
            const kit::FakeCall& s = set5_->calls.back();
            EXPECT_EQ(s.args[0], kObject);
            EXPECT_EQ(s.args[1], 0u);
            EXPECT_EQ(s.args[2], 0u);
            EXPECT_EQ(psp_read32(s.sp + c.frame_word), kObject);
            EXPECT_EQ(psp_read32(s.sp + 48), kCallerRet);
        }
        memset_->calls.clear();
    }
}

TEST_F(SceneFactory, IdsOutsideTheTableBuildNothingButAreRecorded) {
    // 7 then 2, then ids the table has no word for (negative ones compare
    // unsigned); the table word beyond id 10 must not be read.
    kit::plant32(kCaseTable + 44, {0xDEAD0000});
    const uint32_t ids[] = {2, 11, 12, 0xFFFFFFFF, 0x80000000};
    uint32_t previous = 7;
    for (uint32_t id : ids) {
        kit::call_log().clear();
        build(id);
        EXPECT_EQ(psp_read32(kHolder + HOLDER_CURRENT_ID), id);
        EXPECT_EQ(psp_read32(kHolder + HOLDER_PREVIOUS_ID), previous);
        previous = id;
        if (id == 2) continue;
        EXPECT_EQ(kit::call_log(), (std::vector<uint32_t>{kCaller})) << std::hex << id;
        EXPECT_EQ(psp_read32(kHolder + HOLDER_SCENE), kObject) << std::hex << id;
    }
}

TEST_F(SceneFactory, AFailedAllocationLeavesNoSceneAndCallsNoConstructor) {
    alloc_->result = 0;
    for (uint32_t id : {0u, 6u}) { // a constructor case and an inline case
        kit::call_log().clear();
        build(id);
        EXPECT_EQ(kit::call_log(), (std::vector<uint32_t>{kCaller, sys::HEAP_ALLOC})) << id;
        EXPECT_EQ(psp_read32(kHolder + HOLDER_SCENE), 0u) << id;
    }
}

// The return points of a case, entered with the factory's frame in place as
// the case leaves it: each finishes the case and pops the frame.
TEST_F(SceneFactory, ReturnPointsResumeFromTheFactoryFrame) {
    struct Resume {
        uint32_t entry;
        const char* state; // "v0", "word" or "a0": where the object is
        uint32_t frame_word;
        std::vector<uint32_t> log;
        uint32_t vtable; // what an inline case leaves at +40, 0: untouched
    };
    const std::vector<Resume> rows = {
        {0x1D6D0, "v0", 36, {0x1F70C}, 0},
        {0x1D6E4, "word", 36, {}, 0},
        {0x1D6E8, "a0", 36, {}, 0},
        {0x1D984, "word", 0, {}, 0},
        {0x1D788, "v0", 24, {kMemsetNid, kMemsetNid, inlined::STEP5_SET}, 0xF7590},
        {0x1D7B0, "word", 24, {kMemsetNid, inlined::STEP5_SET}, 0xF7590},
        {0x1D7C0, "word", 24, {inlined::STEP5_SET}, 0xF7590},
        {0x1D7D0, "word", 24, {}, 0xF7590},
        {0x1D898, "a0", 16, {}, 0},
    };
    for (const Resume& row : rows) {
        SCOPED_TRACE(std::to_string(row.entry));
        uint32_t* r = psp_cpu.gpr;
        r[PSP_SP] = kFrameTop;
        kit::plant32(kFrameTop + 40, {kS0, kS1, 0});
        kit::plant32(kFrameTop + row.frame_word, {std::string(row.state) == "word" ? kObject : 0});
        r[PSP_S0] = kHolder;
        r[PSP_S1] = 3;
        r[PSP_V0] = std::string(row.state) == "v0" ? kObject : 0;
        r[PSP_A0] = std::string(row.state) == "a0" ? kObject : 0;
        kit::plant32(kHolder + HOLDER_SCENE, {0});
        kit::plant32(kObject + 40, {0x12345678});
        kit::call_log().clear();
        kit::call(row.entry);
        EXPECT_EQ(kit::call_log(), row.log);
        EXPECT_EQ(psp_read32(kHolder + HOLDER_SCENE), kObject);
        EXPECT_EQ(r[PSP_SP], kit::kStackTop);
        EXPECT_EQ(r[PSP_S0], kS0);
        EXPECT_EQ(r[PSP_S1], kS1);
        EXPECT_EQ(r[PSP_RA], 0u);
        EXPECT_EQ(psp_read32(kObject + 40), row.vtable ? row.vtable : 0x12345678u);
    }
}

} // namespace
