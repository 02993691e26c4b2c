// The map object's per-frame update and its layered draw.
#include "view_kit.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/partymap/objects/exports.h"
#include "guest/script/exports.h"

#include <vector>

using namespace mv;
using vk::kMo;

namespace {

// Distinct addresses, so that a trace entry's first argument tells which bundle was stepped or
// drawn.
constexpr uint32_t B[4] = {0x09100000, 0x09110000, 0x09120000, 0x09130000};
constexpr uint32_t kAvatar = 0x08B40000;

// Every routine that the update and the draw are expected to call is answered by a stub, which
// turns the call log into a complete, ordered record of what each of them does. The tests compare
// that log rather than memory.
struct Frame : vk::ViewTest {
    // Read by the stub at the time of the call, so a test can change it after SetUp.
    uint32_t script_running = 0;
    void SetUp() override {
        vk::ViewTest::SetUp();
        for (uint32_t a : {TILE_REFRESH, gfx_bundles::UPDATE, gfx_bundles::DRAW, partymap_objects::EVENT_UPDATE_HOOK,
                           partymap_objects::EVENT_DRAW_HOOK, partymap_objects::AVATAR_CUE_STEP})
            rk::answer(a, [](const rk::Call&) { return 0u; });
        rk::answer(script::ANY_SCRIPT_RUNNING, [this](const rk::Call&) { return script_running; });
        // Five consecutive words: the four bundles in layer order, then the object handed to
        // AVATAR_CUE_STEP.
        kit::plant32(kMo + MAP_ARC, {B[0], B[1], B[2], B[3], kAvatar});
        kit::plant32(kMo + FLAGS, {0});
        // All slots are cleared before three are marked, so the expected traces depend on no
        // leftover in-use byte. Slots 0, 5 and 79 cover the start of the array, a gap and a late
        // slot.
        for (uint32_t i = 0; i < SLOT_COUNT; ++i)
            psp_write8(
                kMo + SLOTS + partymap_objects::map_event_object::SIZE * i + partymap_objects::map_event_object::IN_USE,
                0);
        for (uint32_t i : {0u, 5u, 79u})
            psp_write8(
                kMo + SLOTS + partymap_objects::map_event_object::SIZE * i + partymap_objects::map_event_object::IN_USE,
                1);
        kit::plant32(sys::globals::PAD_HELD, {0});
    }
    static uint32_t slot(uint32_t i) { return kMo + SLOTS + partymap_objects::map_event_object::SIZE * i; }
    // (callee, a0) of every call, in order.
    static std::vector<std::pair<uint32_t, uint32_t>> trace() {
        std::vector<std::pair<uint32_t, uint32_t>> out;
        for (const auto& c : rk::g_log) out.emplace_back(c.addr, c.args[0]);
        return out;
    }
};

using Trace = std::vector<std::pair<uint32_t, uint32_t>>;

TEST_F(Frame, UpdateStepsEverythingInOrder) {
    rk::call(0xA10E0, {kMo});
    // Order is part of the contract: the tile refresh, the bundles from first to last, the slots
    // in use by rising index, and the avatar step at the end.
    const Trace want = {{TILE_REFRESH, kMo},        {gfx_bundles::UPDATE, B[0]},      {gfx_bundles::UPDATE, B[1]},
                        {gfx_bundles::UPDATE,
                         B[2]},      {gfx_bundles::UPDATE, B[3]},      {partymap_objects::EVENT_UPDATE_HOOK, slot(0)},
                        {partymap_objects::EVENT_UPDATE_HOOK,
                         slot(5)},  {partymap_objects::EVENT_UPDATE_HOOK, slot(79)}, {partymap_objects::AVATAR_CUE_STEP, kAvatar}};
    EXPECT_EQ(trace(), want);
}

TEST_F(Frame, DrawLayersByScriptTriggerAndFlagSix) {
    struct Row {
        uint32_t script, held, flags;
        std::vector<uint32_t> layers;
    };
    // The first layer is drawn in every row. With 0x100 held and no script running it is the only
    // one, whatever the flags say; a running script overrides the held bit. Otherwise the second
    // and third follow, and the fourth only while flag 0x40 is clear. The last row sets the other
    // low bits of both words (0x0FF and 0xBF) to show that they have no influence.
    const std::vector<Row> rows = {
        {0, 0x100, 0, {B[0]}},
        {0, 0x100, 0x40, {B[0]}},
        {1, 0x100, 0, {B[0], B[1], B[2], B[3]}},
        {1, 0x100, 0x40, {B[0], B[1], B[2]}},
        {0, 0, 0x40, {B[0], B[1], B[2]}},
        {0, 0x0FF, 0xBF, {B[0], B[1], B[2], B[3]}},
    };
    for (const Row& r : rows) {
        rk::g_log.clear();
        script_running = r.script;
        kit::plant32(sys::globals::PAD_HELD, {r.held});
        kit::plant32(kMo + FLAGS, {r.flags});
        rk::call(0xA1178, {kMo});
        // The script query comes after the first layer and is made even when the held bit is
        // clear. Because layers[0] is already in this list, the loop below starts at 1.
        Trace want = {{gfx_bundles::DRAW, B[0]}, {script::ANY_SCRIPT_RUNNING, script::globals::SCRIPT_HOLDER}};
        for (size_t i = 1; i < r.layers.size(); ++i) want.emplace_back(gfx_bundles::DRAW, r.layers[i]);
        // Objects are drawn after the layers, even in the rows where the upper layers are left
        // out.
        for (uint32_t i : {0u, 5u, 79u}) want.emplace_back(partymap_objects::EVENT_DRAW_HOOK, slot(i));
        EXPECT_EQ(trace(), want) << r.script << " " << r.held << " " << r.flags;
    }
}

// A bundle word of 0 is skipped by both; the rest go on as usual.
TEST_F(Frame, MissingBundlesAreNeitherSteppedNorDrawn) {
    // BUNDLE3 is the third of the four words. With a script running and the flags at 0, all four
    // layers would otherwise be drawn, so the gap can only come from the zero word.
    kit::plant32(kMo + BUNDLE3, {0});
    script_running = 1;
    rk::call(0xA10E0, {kMo});
    rk::call(0xA1178, {kMo});
    std::vector<uint32_t> updated, drawn;
    for (const auto& c : rk::calls_to(gfx_bundles::UPDATE)) updated.push_back(c.args[0]);
    for (const auto& c : rk::calls_to(gfx_bundles::DRAW)) drawn.push_back(c.args[0]);
    EXPECT_EQ(updated, (std::vector<uint32_t>{B[0], B[1], B[3]}));
    EXPECT_EQ(drawn, (std::vector<uint32_t>{B[0], B[1], B[3]}));
    EXPECT_EQ(rk::calls_to(partymap_objects::EVENT_DRAW_HOOK).size(), 3u);
    // One count comes from the update and one from the draw.
    EXPECT_EQ(guard_count(GUARD_NO_BUNDLE), 2u);
}

// The pieces carry on from their registers and the frames.
TEST_F(Frame, EntriesResumeFromTheirRegistersAndFrames) {
    // Builds the stack frame that a piece expects to find when entered midway. The saved registers
    // are written first and the return address second, because in the 16-byte frame its place at
    // 12 overlaps the fourth word; the 32-byte frame keeps it at 16, behind all four.
    auto frame = [](uint32_t size, uint32_t ra_at) {
        const uint32_t sp = kit::kStackTop - size;
        kit::plant32(sp, {0x5A000010, 0x5A000011, 0x5A000012, 0x5A000013});
        psp_write32(sp + ra_at, 0);
        psp_cpu.gpr[PSP_SP] = sp;
    };
    struct Row {
        uint32_t entry, size, ra_at, s0, s1, s2, s3;
        size_t calls; // calls made, counted to the end
        uint32_t first, first_a0;
    };
    // The calls column is what remains of a full pass. A whole update makes nine calls, so
    // entering after the tile refresh leaves eight, and entering at 0xA1144, past slot 5's hook,
    // leaves slot 79 and the avatar step. 0xA115C is only the way out. The draw's entries use the
    // smaller frame and hold the slot pointer in S0 instead of S1; 0xA11F0 expects the map object
    // in S1 already.
    const Row rows[] = {
        {0xA1100, 32, 16, kMo, 0, 0, 0, 8, gfx_bundles::UPDATE, B[0]},
        {0xA1118, 32, 16, kMo, 0, 0, 0, 5, gfx_bundles::UPDATE, B[3]},
        {0xA1120, 32, 16, kMo, 0, 0, 0, 4, partymap_objects::EVENT_UPDATE_HOOK, slot(0)},
        {0xA112C, 32, 16, kMo, slot(5), kMo + 480, 5, 3, partymap_objects::EVENT_UPDATE_HOOK, slot(5)},
        {0xA1144, 32, 16, kMo, slot(5), kMo + 480, 5, 2, partymap_objects::EVENT_UPDATE_HOOK, slot(79)},
        {0xA115C, 32, 16, kMo, 0, 0, 0, 0, 0, 0},
        {0xA11C4, 16, 12, kMo, 0, 0, 0, 5, gfx_bundles::DRAW, B[2]},
        {0xA11D4, 16, 12, kMo, 0, 0, 0, 4, gfx_bundles::DRAW, B[3]},
        {0xA11EC, 16, 12, kMo, 0, 0, 0, 3, partymap_objects::EVENT_DRAW_HOOK, slot(0)},
        {0xA11F0, 16, 12, 0, kMo, 0, 0, 3, partymap_objects::EVENT_DRAW_HOOK, slot(0)},
        {0xA120C, 16, 12, slot(5), kMo + 480, 5, 0, 1, partymap_objects::EVENT_DRAW_HOOK, slot(79)},
    };
    for (const Row& r : rows) {
        rk::g_log.clear();
        frame(r.size, r.ra_at);
        psp_cpu.gpr[PSP_S0] = r.s0, psp_cpu.gpr[PSP_S1] = r.s1, psp_cpu.gpr[PSP_S2] = r.s2,
        psp_cpu.gpr[PSP_S3] = r.s3;
        kit::call(r.entry);
        // An ASSERT, because the checks below index the first log entry and must not run on an
        // empty log.
        ASSERT_EQ(rk::g_log.size(), r.calls) << std::hex << r.entry;
        if (r.calls != 0) {
            EXPECT_EQ(rk::g_log[0].addr, r.first) << std::hex << r.entry;
            EXPECT_EQ(rk::g_log[0].args[0], r.first_a0) << std::hex << r.entry;
        }
        // The epilogue must release exactly the planted frame and reload S0 from its first word,
        // which differs from every value the rows put in S0.
        EXPECT_EQ(psp_cpu.gpr[PSP_SP], kit::kStackTop) << std::hex << r.entry;
        EXPECT_EQ(psp_cpu.gpr[PSP_S0], 0x5A000010u) << std::hex << r.entry;
    }
}

} // namespace
