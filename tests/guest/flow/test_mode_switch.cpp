// The hub's flow mode switch: the previous scene through the module's jump
// table, the two sub-switches, and every arm the tables can name.
#include "handler_kit.h"
#include "guest/data/commands/exports.h"

namespace {

using hk::kFc;

// Keys seen on the flow stack: the section and enter arms push kScene7 over whatever is there,
// while kScene3 is the bottom entry of the stack the selection copy rebuilds.
constexpr uint32_t kScene3 = 0xF805926E, kScene7 = 0xF80326F2;

// One arm of the switch: the address planted in the jump table, the state it needs, and the whole
// stack expected afterwards, bottom entry first. Comparing the whole stack tells a push from a
// rebuild that ends in the same key.
struct ArmRow {
    const char* what;
    uint32_t arm;
    std::function<void()> prepare;
    std::vector<uint32_t> want_stack;
    uint32_t name = 0; // the dispatch's name; ~0: no dispatch
    std::function<void()> more = {};
};

// Previous scene 2 through the first table to the arm; a0 holds GameApp.
void reach(uint32_t arm) {
    // The table starts at scene 2, so a previous scene of 2 selects entry 0 and planting that
    // single word is enough to steer the switch to the wanted arm.
    psp_write32(shell::globals::PREVIOUS_ID, 2);
    kit::plant32(FL_MODE_TABLE, {arm});
}

// Two filler entries keep the outcomes apart: a push leaves three entries, the drop leaves only
// 0x11111111, and a rebuild leaves neither filler.
void common() {
    hk::setup();
    psp_write32(shell::globals::CURRENT_SCENE_ID, 3);
    hk::set_stack({0x11111111, 0x22222222});
}

void run_switch() {
    const uint32_t sp0 = psp_cpu.gpr[PSP_SP];
    fk::call(0x9B7C8, {kFc});
    // The arms leave the function by different paths, so the stack pointer is compared after each
    // run to prove that the path taken released its frame.
    EXPECT_EQ(psp_cpu.gpr[PSP_SP], sp0);
}

TEST(FlowModeSwitch, EveryArmThroughAPlantedTable) {
    const std::vector<uint32_t> base = {0x11111111, 0x22222222};
    // Copies base on each call, so a key pushed for one row does not pile up in the next.
    auto plus = [&](uint32_t k) {
        auto s = base;
        s.push_back(k);
        return s;
    };
    // Three counter rows pin down a halfword step with a ceiling: 0xAAAA0003 becomes 0xAAAA0004,
    // 0xAAAA0004 stays, and 0xFFFF wraps to 0 without carrying into the upper half. Rows with an
    // empty prepare run on the state that common leaves.
    const ArmRow rows[] = {
        {"push the rebuild", 0x9B838,
         [] {
             psp_write32(shell::globals::GAME_APP + 276, 0);
             // A nonzero byte together with a zero word at +276 gives the rebuild. 0x80 is
             // negative as a signed byte, so a signed greater-than-zero test would miss it.
             psp_write8(shell::globals::GAME_APP + 6798, 0x80);
         },
         plus(FS_REBUILD)},
        {"one-stage word set: section 47", 0x9B838,
         [] {
             psp_write32(shell::globals::GAME_APP + 276, 1);
             // The byte stays nonzero here, so the word at +276 alone turns the arm towards
             // section 47.
             psp_write8(shell::globals::GAME_APP + 6798, 1);
         },
         plus(kScene7), 0, [] { EXPECT_EQ(fk::fw(FL_RETURN_KIND), 2u); }},
        {"save byte 0: section 47", 0x9B838, [] {}, plus(kScene7), 0, [] { EXPECT_EQ(fk::fw(FL_RETURN_KIND), 2u); }},
        {"drop and run", 0x9B880, [] {}, {0x11111111}},
        {"hub command", 0x9B89C, [] {}, base, FS_HUB_NAMED},
        {"hub counter", 0x9B8B4, [] { fk::set_fw(FL_HUB_COUNTER, 0xAAAA0003); }, base, FS_HUB_NAMED,
         [] { EXPECT_EQ(fk::fw(FL_HUB_COUNTER), 0xAAAA0004u); }},
        {"hub counter at 4", 0x9B8B4, [] { fk::set_fw(FL_HUB_COUNTER, 0xAAAA0004); }, base, FS_HUB_NAMED,
         [] { EXPECT_EQ(fk::fw(FL_HUB_COUNTER), 0xAAAA0004u); }},
        {"hub counter negative", 0x9B8B4, [] { fk::set_fw(FL_HUB_COUNTER, 0xFFFF); }, base, FS_HUB_NAMED,
         [] { EXPECT_EQ(fk::fw(FL_HUB_COUNTER), 0u); }},
        {"results restart", 0x9B8E0, [] {}, {FS_RESTART_RESULTS}},
        {"section 45", 0x9B918, [] {}, plus(kScene7), 0, [] { EXPECT_EQ(fk::fw(FL_RETURN_KIND), 0u); }},
        {"course restart",
         0x9B928,
         [] { fk::set_gl(49, 1); },
         {FS_TITLE, FS_COURSE_A, FS_COURSE_B, FS_COURSE_C},
         0,
         [] { EXPECT_EQ(fk::gl(88), 0u); }},
        {"section 47", 0x9B93C, [] {}, plus(kScene7), 0, [] { EXPECT_EQ(fk::fw(FL_PLAY_MODE), 5u); }},
        {"stage restart", 0x9B94C, [] {}, {FS_STAGE}},
        {"section 48", 0x9B95C, [] {}, plus(kScene7), 0, [] { EXPECT_EQ(fk::fw(FL_RETURN_KIND), 4u); }},
        {"section 49", 0x9B96C, [] {}, plus(kScene7), 0, [] { EXPECT_EQ(fk::fw(FL_RETURN_KIND), 5u); }},
        {"root 0x2F690E3A", 0x9B97C, [] {}, {0x2F690E3A}},
        {"enter", 0x9B9B0, [] {}, plus(kScene7), 0, [] { EXPECT_EQ(fk::fw(FL_RETURN_KIND), 7u); }},
        {"scene-5 entry: enter", 0x9B9C0, [] { fk::set_fw(FL_ENTRY_KIND, 1); }, plus(kScene7), 0,
         [] { EXPECT_EQ(fk::fw(FL_RETURN_KIND), 7u); }},
        {"no scene-5 entry: stage restart", 0x9B9C0, [] { fk::set_fw(FL_ENTRY_KIND, 2); }, {FS_STAGE}},
        {"selection copy",
         0x9B9F0,
         [] {
             // Each source value is different, so a swapped or shifted copy shows up in the checks
             // below.
             kit::plant16(shell::globals::GAME_APP + 256, {0x1234, 0x5678});
             kit::plant32(shell::globals::GAME_APP + 244, {0xA1, 0xA2, 0xA3});
             // This word lies apart from the three at +244 but ends up right behind two of them,
             // in global 217 after 215 and 216.
             kit::plant32(shell::globals::GAME_APP + 264, {0xA4});
         },
         {kScene3, FS_SECTION47, FS_NEXT_PLAY},
         0,
         [] {
             EXPECT_EQ(psp_read16(0x134304), 0x1234u);
             EXPECT_EQ(psp_read16(0x134306), 0x5678u);
             EXPECT_EQ(psp_read32(0x134300), 0xA1u);
             EXPECT_EQ(fk::gl(215), 0xA2u);
             EXPECT_EQ(fk::gl(216), 0xA3u);
             EXPECT_EQ(fk::gl(217), 0xA4u);
         }},
        {"default", 0x9BA38, [] {}, {FS_RESTART_MATCH}},
    };
    for (const ArmRow& row : rows) {
        SCOPED_TRACE(row.what);
        common();
        reach(row.arm);
        // Runs after common and reach, so a row's own values are the last ones written before the
        // call.
        row.prepare();
        run_switch();
        EXPECT_EQ(hk::stack(), row.want_stack);
        const auto d = fk::calls_to(data_commands::DISPATCH_COMMAND);
        // Has to be an ASSERT: the next line reads d[0], which does not exist when no dispatch was
        // recorded.
        ASSERT_EQ(d.size(), 1u);
        EXPECT_EQ(d[0].args[1], row.name);
        if (row.more) row.more();
    }
}

TEST(FlowModeSwitch, PreviousSceneAndTheSubSwitches) {
    // Scenes 2-8 each through their own table entry; others take the default.
    for (int32_t prev : {-1, 0, 1, 2, 5, 8, 9, 40}) {
        common();
        psp_write32(shell::globals::PREVIOUS_ID, (uint32_t)prev);
        // The entries first share the stage restart, then the one for prev gets the results
        // restart. For prev 5 that is entry 3, at +12; a wrong index would leave the FS_STAGE
        // stack instead.
        for (uint32_t i = 0; i < 7; ++i) kit::plant32(FL_MODE_TABLE + 4 * i, {0x9B94C});
        if (prev >= 2 && prev <= 8) kit::plant32(FL_MODE_TABLE + 4 * (uint32_t)(prev - 2), {0x9B8E0});
        run_switch();
        EXPECT_EQ(hk::stack(), (std::vector<uint32_t>{prev >= 2 && prev <= 8 ? 0x9F31F884u : 0xD45E255Bu}))
            << prev;
    }
    // +80 through 0xEF278 (GameApp still in a0), +72 through 0xEF2A0.
    struct Sub {
        // table_arm is planted in the first table and leads to a second switch, which uses the
        // flow word at off as an index into table.
        uint32_t table_arm, off, table, v;
        bool reached;
    };
    const Sub subs[] = {
        {0x9B810, FL_PLAY_MODE, FL_MODE_TABLE_A, 0, true},  {0x9B810, FL_PLAY_MODE, FL_MODE_TABLE_A, 8, true},
        {0x9B810, FL_PLAY_MODE, FL_MODE_TABLE_A, 9, false}, {0x9B810, FL_PLAY_MODE, FL_MODE_TABLE_A, 0xFFFFFFFF, false},
        {0x9B8F0, FL_RETURN_KIND, FL_MODE_TABLE_B, 0, true}, {0x9B8F0, FL_RETURN_KIND, FL_MODE_TABLE_B, 7, true},
        {0x9B8F0, FL_RETURN_KIND, FL_MODE_TABLE_B, 8, false},
    };
    for (const Sub& s : subs) {
        common();
        reach(s.table_arm);
        fk::set_fw(s.off, s.v);
        // Nine words are planted for table B too, whose last valid index is 7. An index of 8 that
        // slipped past the bound would then run the stage restart and fail the checks for an
        // untouched flow.
        for (uint32_t i = 0; i < 9; ++i) kit::plant32(s.table + 4 * i, {0x9B94C});
        if (s.reached) kit::plant32(s.table + 4 * s.v, {0x9B9F0});
        kit::plant32(shell::globals::GAME_APP + 244, {0xA1});
        run_switch();
        if (!s.reached) {
            EXPECT_TRUE(fk::order().empty()) << std::hex << s.table_arm << " " << s.v;
            EXPECT_EQ(hk::stack(), (std::vector<uint32_t>{0x11111111, 0x22222222}));
            continue;
        }
        EXPECT_EQ(hk::stack(), (std::vector<uint32_t>{kScene3, 0x3A88C8AD, 0x3A96E02E}));
        // The +80 arm finds GameApp in a0; the +72 one finds its target there.
        EXPECT_EQ(psp_read32(0x134300), s.table_arm == 0x9B810 ? 0xA1u : psp_read32(0x9B9F0 + 244))
            << std::hex << s.table_arm;
    }
}

// These addresses lie inside the function, past its entry code, so the test builds by hand the
// frame that their exit path takes down.
TEST(FlowModeSwitch, BranchEntriesRunTheirPath) {
    struct Entry {
        uint32_t at;
        std::vector<uint32_t> want_stack;
        uint32_t name;
    };
    const Entry entries[] = {
        {0x9B870, {0x11111111, 0x22222222, kScene7}, 0},
        {0x9B8CC, {0x11111111, 0x22222222}, FS_HUB_NAMED},
        {0x9B9E0, {FS_STAGE}, 0},
        {0x9BA40, {0x11111111, 0x22222222}, 0xFFFFFFFF},
    };
    for (const Entry& e : entries) {
        common();
        // 2 is below the ceiling of 4, so a run through the counter step would leave 3.
        fk::set_fw(FL_HUB_COUNTER, 2);
        uint32_t* r = psp_cpu.gpr;
        const uint32_t top = r[PSP_SP];
        r[PSP_SP] = top - 16;
        psp_write32(top - 16, 0x5A5A0010); // the caller's s0
        psp_write32(top - 12, 0);
        // The blocks expect the flow pointer in s0 already; the value saved in the frame must be
        // back in s0 on return.
        r[PSP_S0] = kFc;
        kit::call(e.at);
        EXPECT_EQ(r[PSP_SP], top) << std::hex << e.at;
        EXPECT_EQ(r[PSP_S0], 0x5A5A0010u);
        EXPECT_EQ(hk::stack(), e.want_stack) << std::hex << e.at;
        const auto d = fk::calls_to(data_commands::DISPATCH_COMMAND);
        // 0xFFFFFFFF marks the entry that returns without a dispatch; 0 still means one dispatch,
        // with name 0.
        EXPECT_EQ(d.size(), e.name == 0xFFFFFFFF ? 0u : 1u);
        if (!d.empty()) {
            EXPECT_EQ(d[0].args[1], e.name);
        }
        EXPECT_EQ(fk::fw(FL_HUB_COUNTER) & 0xFFFF, 2u); // 0x9B8CC skips the counter
    }
}

} // namespace
