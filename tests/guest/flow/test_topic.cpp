// The topic script: the topic hashed from the name of the state on top (and
// its page), the globals it leaves, and the start of the one script.
#include "handler_kit.h"
#include "guest/script/exports.h"
#include "guest/system/exports.h"

namespace {

using hk::kFc;

// One row of the expected table. The linked flag is part of the match, because one state has
// different names with and without it.
struct Topic {
    uint32_t state;
    bool linked;
    std::vector<uint32_t> names; // by page; one name: the page is ignored
};

// The order of the rows matters: the test keeps a running count of name choices and uses it as the
// index into kReturns. The linked row lists each name twice because pages 0 and 1 share one choice
// and pages 2 and 3 the other. Two states share the name at 0xEEA78 but count as separate choices.
const Topic kTopics[] = {
    {0x27F106EC, false, {0xEE8B8}},
    {0xE61A1AEA, false, {0xEE8C8}},
    {0x22DDEEFA, false, {0xEE8D4, 0xEE8E4}},
    {0xEED492D5, true, {0xEE8F4, 0xEE8F4, 0xEE904, 0xEE904}},
    {0xEED492D5, false, {0xEE914, 0xEE920, 0xEE930, 0xEE940}},
    {0xD4FDEADB, false, {0xEE950}},
    {0x1E539E71, false, {0xEE960}},
    {0x14D6D503, false, {0xEE970}},
    {0x1E584D39, false, {0xEE980, 0xEE990}},
    {0x8F2AE30F, false, {0xEE99C}},
    {0xE201DC35, false, {0xEE9AC}},
    {0xA256C13A, false, {0xEE9BC}},
    {0x8C63046D, false, {0xEE9CC}},
    {0xCD069924, false, {0xEE9D8, 0xEE9E4, 0xEE9F4}},
    {0x744105B7, false, {0xEEA04}},
    {0xB1200B41, false, {0xEEA14}},
    {0x639E4479, false, {0xEEA20, 0xEEA30, 0xEEA40, 0xEEA50}},
    {0x34C5D3B2, false, {0xEEA60}},
    {0xB4CA1B25, false, {0xEEA6C}},
    {0xB4D832A6, false, {0xEEA78}},
    {0x785BA131, false, {0xEEA78}},
    {0xB4E64A27, false, {0xEEA84}},
    {0xE3D4AAE5, false, {0xEEA90}},
    {0x91AEB1CE, false, {0xEEA9C}},
    {0xF1AF14AF, false, {0xEEAAC}},
    {0xAE62B0B4, false, {0xEEABC, 0xEEACC}},
    {0xF35763B1, false, {0xEEADC, 0xEEAEC}},
    {0x3A88C8AD, false, {0xEEAFC}},
    {0x3A96E02E, false, {0xEEB0C}},
};

// Builds a text from the address itself, so different addresses hold different names: 0xEE8B8
// gives "TEE8B8". A wrong pick then shows in the hash.
std::string name_at(uint32_t a) {
    char b[16];
    std::snprintf(b, sizeof b, "T%05X", a);
    return b;
}

// Builds everything from scratch for one case. All names are planted, not just the expected one,
// so that a wrong choice hashes a real but different name.
void prepare(uint32_t state, bool linked, int32_t page) {
    hk::setup();
    for (const Topic& t : kTopics)
        for (uint32_t a : t.names) kit::plant_str(a, name_at(a));
    // The entry beneath the top matches no row, so a topic can only come from the state on top.
    hk::set_stack({0x11111111, state});
    fk::set_fw(FL_FLAGS, (uint32_t)FL_BIT_TOPICS | (linked ? (uint32_t)FL_BIT_LINKED : 0u));
    // The page is kept as a signed word; one of the misses below uses page -1.
    psp_write32(0x187974, (uint32_t)page);
    // None of the values the routine leaves in these globals is expected to be 0x99, so the marker
    // shows whether the reset ran at all.
    for (uint32_t k = 185; k <= 188; ++k) fk::set_gl(k, 0x99);
    psp_write8(kFc + FL_LAYER, 0);
}

// The state the four globals are left in once the call gets past its opening checks. With no name
// for the state or page, the topic is 0 and the other three are still reset.
void expect_reset_globals(uint32_t topic) {
    EXPECT_EQ(fk::gl(185), 50u);
    EXPECT_EQ(fk::gl(186), topic);
    EXPECT_EQ(fk::gl(187), 0u);
    EXPECT_EQ(fk::gl(188), 0u);
}

// The hash's return points, one per name choice in the rows' order.
const uint32_t kReturns[42] = {
    0x9BB48, 0x9BBAC, 0x9BC80, 0x9BC98, 0x9BCC0, 0x9BCDC, 0x9BD10, 0x9BD2C, 0x9BD60, 0x9BD84, 0x9BD98,
    0x9BDB0, 0x9BDC8, 0x9BDE0, 0x9BDF8, 0x9BE20, 0x9BE3C, 0x9BE54, 0x9BE6C, 0x9BE84, 0x9BEAC, 0x9BED0,
    0x9BEE8, 0x9BF00, 0x9BF18, 0x9BF50, 0x9BF74, 0x9BF88, 0x9BFA0, 0x9BFB8, 0x9BFD0, 0x9BFE8, 0x9C000,
    0x9C018, 0x9C030, 0x9C048, 0x9C070, 0x9C08C, 0x9C0C4, 0x9C0F4, 0x9C10C, 0x9C124,
};

// Runs each row on each of its pages and checks the name, the hash, the globals, the order of the
// calls and the place the hash was called from.
TEST(FlowTopic, EveryRowAndPageHashesItsName) {
    size_t choice = 0;
    for (const Topic& t : kTopics) {
        const bool paged = t.names.size() > 1;
        const size_t first = choice;
        // Keeps the index in step with kReturns: the linked row has four pages but only two call
        // sites, the other rows have one site for each name.
        choice += t.linked ? 2 : t.names.size();
        // A row with one name is tried on pages 0 to 2 and must give that name each time, which
        // shows that the page is ignored.
        for (int32_t page = 0; page < (paged ? (int32_t)t.names.size() : 3); ++page) {
            prepare(t.state, t.linked, page);
            const uint32_t name = t.names[paged ? (size_t)page : 0];
            EXPECT_EQ(fk::call(0x9BA50, {kFc}), 1u) << std::hex << t.state << " page " << page;
            expect_reset_globals(kit::name_hash(name_at(name)));
            ASSERT_EQ(fk::order(),
                      (std::vector<uint32_t>{script::SCRIPT_RUNNING, sys::NAME_HASH, script::START_SCRIPT}));
            EXPECT_EQ(fk::g_log[0].args[0], shell::globals::SCRIPT_HOLDER);
            EXPECT_EQ(fk::g_log[0].args[1], 0xBE80F97Eu);
            EXPECT_EQ(fk::g_log[1].args[0], name) << std::hex << t.state << " page " << page;
            EXPECT_EQ(fk::g_log[1].args[1], 0xFFFFFFFFu);
            // Pages of the linked row go in pairs. That row starts at choice 4, so its page 3
            // gives 4 + 3 / 2 = 5, the return point 0x9BCDC.
            const size_t at = first + (t.linked ? (size_t)page / 2 : paged ? (size_t)page : 0);
            // The return address tells apart branches that hash the same text: the two states
            // using 0xEEA78 must come from 0x9BFD0 and 0x9BFE8.
            EXPECT_EQ(fk::g_log[1].ra, kReturns[at]) << std::hex << t.state << " page " << page;
            EXPECT_EQ(fk::g_log[2].args[0], shell::globals::SCRIPT_HOLDER);
            EXPECT_EQ(fk::g_log[2].args[1], 0xEEB1Cu);
            EXPECT_EQ(psp_read8(kFc + FL_LAYER), 1u);
        }
    }
    // The rows must use up the return points exactly; a row added or removed without its return
    // point fails here.
    EXPECT_EQ(choice, 42u);
}

TEST(FlowTopic, PagesWithoutANameStatesWithoutARowAndBlockedCalls) {
    struct Miss {
        uint32_t state;
        bool linked;
        int32_t page;
    };
    // For the paged states these are the first page past the last name, and for one of them a
    // negative page. The last two states have no row at all.
    const Miss misses[] = {
        {0x22DDEEFA, false, 2}, {0x22DDEEFA, false, -1}, {0xEED492D5, true, 4}, {0xEED492D5, false, 4},
        {0xCD069924, false, 3}, {0x639E4479, false, 4},  {0xF35763B1, false, 2}, {0x12345678, false, 0},
        {FS_INTERLUDE, false, 0},
    };
    for (const Miss& m : misses) {
        prepare(m.state, m.linked, m.page);
        EXPECT_EQ(fk::call(0x9BA50, {kFc}), 0u) << std::hex << m.state << " " << m.page;
        // The globals are reset before a name is chosen, so a miss still clears the old topic.
        expect_reset_globals(0);
        EXPECT_EQ(fk::order(), (std::vector<uint32_t>{script::SCRIPT_RUNNING}));
        EXPECT_EQ(psp_read8(kFc + FL_LAYER), 0u);
    }
    // Topics not allowed, or the blocking script running: nothing changes.
    for (bool blocked : {false, true}) {
        // Both ways of blocking stop the call before the reset, unlike the misses above, so the
        // markers must survive.
        prepare(0x27F106EC, false, 0);
        if (blocked) {
            fk::plant_running(FL_TOPIC_BLOCKER, true);
        } else {
            // Only the topics bit is missing here; the linked bit stays set to show that it does
            // not open the way by itself.
            fk::set_fw(FL_FLAGS, FL_BIT_LINKED);
        }
        EXPECT_EQ(fk::call(0x9BA50, {kFc}), 0u);
        for (uint32_t k = 185; k <= 188; ++k) {
            EXPECT_EQ(fk::gl(k), 0x99u);
        }
        EXPECT_EQ(fk::order(), (std::vector<uint32_t>{script::SCRIPT_RUNNING}));
    }
    // A name that hashes to 0 starts nothing.
    prepare(0x27F106EC, false, 0);
    // The hash is still asked for, but its result of 0 is treated as no topic, so the script does
    // not start and the layer byte stays 0.
    kit::plant8(0xEE8B8, {0});
    EXPECT_EQ(fk::call(0x9BA50, {kFc}), 0u);
    EXPECT_EQ(fk::order(), (std::vector<uint32_t>{script::SCRIPT_RUNNING, sys::NAME_HASH}));
    EXPECT_EQ(psp_read8(kFc + FL_LAYER), 0u);
}

// Enters the routine in the middle, at addresses where other code may resume it. The test
// therefore has to supply the stack frame and registers that the skipped opening would have set
// up.
TEST(FlowTopic, ItsEndsAndReturnPoints) {
    // Each return point of the hash stores v0 and goes on to the start.
    const uint32_t returns[] = {0x9BB48, 0x9BD2C, 0x9C124};
    for (uint32_t ret : returns) {
        hk::setup();
        uint32_t* r = psp_cpu.gpr;
        const uint32_t top = r[PSP_SP];
        r[PSP_SP] = top - 16;
        // The frame is 16 bytes with the saved s0, s1 and s2 at its bottom. The values are
        // distinct so that the ending can be seen to restore each register from its own place.
        kit::plant32(top - 16, {0x70000000, 0x70000001, 0x70000002, 0});
        // At these points the routine already expects the controller in s0 and the script holder
        // in s2.
        r[PSP_S0] = kFc;
        r[PSP_S2] = shell::globals::SCRIPT_HOLDER;
        // Stands in for the hash's result. It must arrive in global 186 without the hash being
        // called again.
        r[PSP_V0] = 0xBEEF;
        EXPECT_EQ(kit::call(ret), 1u);
        EXPECT_EQ(fk::gl(186), 0xBEEFu);
        EXPECT_EQ(r[PSP_SP], top);
        EXPECT_EQ(r[PSP_S0], 0x70000000u);
        EXPECT_EQ(r[PSP_S1], 0x70000001u);
        EXPECT_EQ(r[PSP_S2], 0x70000002u);
        EXPECT_EQ(fk::order(), (std::vector<uint32_t>{script::START_SCRIPT}));
    }
    // 0x9C12C with no topic ends as 0x9C0CC; 0x9C148 gives 1.
    for (uint32_t entry : {0x9C12Cu, 0x9C0CCu, 0x9C148u}) {
        hk::setup();
        uint32_t* r = psp_cpu.gpr;
        const uint32_t top = r[PSP_SP];
        r[PSP_SP] = top - 16;
        kit::plant32(top - 16, {0x70000000, 0x70000001, 0x70000002, 0});
        r[PSP_S0] = kFc;
        // All three ends must pop the frame and restore the registers without calling a service;
        // only the returned value differs.
        EXPECT_EQ(kit::call(entry, {0}), entry == 0x9C148 ? 1u : 0u) << std::hex << entry;
        EXPECT_EQ(r[PSP_SP], top);
        EXPECT_EQ(r[PSP_S1], 0x70000001u);
        EXPECT_TRUE(fk::order().empty());
    }
}

} // namespace
