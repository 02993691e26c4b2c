// Menu screen 3's construction, destruction and initialisation.
#include "screen3_kit.h"
#include "guest/crt/exports.h"
#include "guest/data/commands/exports.h"
#include "guest/play/context/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/layers/exports.h"
#include "guest/ui/list_sources/exports.h"
#include "guest/ui/screens/exports.h"
#include "guest/ui/windows/exports.h"

namespace {

using namespace m3;

// Runs the screen's constructor, destructor, empty method and init by guest address, then checks
// the bytes they leave in the object at kScreen and the calls they log. The constructor and init
// tests first paint the object with 0xCC, so a field written as zero can be told from one never
// written. Init works on top of a constructed object, so its test runs the constructor first.
// Tests that loop over cases clear g_log before the call under test, so the logged calls they
// count belong to the current case.
class Screen3Object : public ::testing::Test {
protected:
    void SetUp() override { setup(); }
};

TEST_F(Screen3Object, TheConstructorSetsItsFieldsAndLeavesTheRest) {
    kit::fill(kScreen, M3_SIZE, 0xCC);
    EXPECT_EQ(call(0x55B6C, {kScreen}), kScreen);
    std::vector<uint8_t> want(M3_SIZE, 0xCC);
    // Writes the low n bytes of v at offset at, lowest byte first as the guest stores them:
    // put(32, 0xF7168, 4) gives 68 71 0F 00.
    auto put = [&](uint32_t at, uint32_t v, int n) { for (int i = 0; i < n; ++i) want[at + i] = (uint8_t)(v >> (8 * i)); };
    put(0, 0, 2);
    put(4, 0, 4);
    // These 16 bytes are the area the two memsets checked below start in, at +8 and +16.
    for (uint32_t i = 8; i < 24; ++i) want[i] = 0;
    put(24, 0, 4);
    put(28, 0, 2);
    put(32, 0xF7168u, 4);
    put(876, 0, 2);
    put(878, 0, 1);
    put(879, 0, 1);
    put(880, 0, 2);
    const uint16_t counts[8] = {19, 9, 11, 13, 14, 12, 10, 6};
    // Eight halfwords fill +882 to +897, so +898 and +899 must keep their 0xCC.
    for (uint32_t c = 0; c < 8; ++c) put(882 + 2 * c, counts[c], 2);
    put(900, 0xFFFF0000u, 4);
    put(904, 0xFF7F7F7Fu, 4);
    put(908, 0xFF0000FFu, 4);
    put(912, 0x7F00007Fu, 4);
    put(916, 0, 1);
    put(917, 0xFF, 1);
    // Comparing the whole object also catches stray writes. From +918 on, everything is still
    // expected to be 0xCC, including the timeline object at +956, whose constructor call is only
    // checked through the log.
    EXPECT_EQ(kit::bytes(kScreen, M3_SIZE), want);
    ASSERT_EQ(calls_to(play_context::TIMELINE_CTOR).size(), 1u);
    EXPECT_EQ(calls_to(play_context::TIMELINE_CTOR)[0].args[0], kScreen + 956);
    const std::vector<Call> sets = calls_to(kNidMemset);
    ASSERT_EQ(sets.size(), 2u);
    EXPECT_EQ(sets[0].args[0], kScreen + 8);
    EXPECT_EQ(sets[1].args[0], kScreen + 16);
}

TEST_F(Screen3Object, TheDestructorRunsThePlayObjectsAndFreesOnlyWithBitZero) {
    struct Row { uint32_t self, flags; bool freed; };
    // Bit 0 of the flags alone decides the free: 3 and 1 free the object, 2 does not. With a null
    // self nothing is deleted or freed, even though flags 3 has the bit set.
    for (const Row& r : {Row{kScreen, 3, true}, Row{kScreen, 1, true}, Row{kScreen, 2, false}, Row{0, 3, false}}) {
        SCOPED_TRACE(r.flags);
        g_log.clear();
        // A marker that is neither vtable address, so the null case can show that the field was
        // not written.
        psp_write32(kScreen + ui_screens::menu_screen::VTABLE, 0x1234);
        uint32_t vtable_seen = 0;
        // Reads the vtable field during the timeline's delete, which fixes the order: 0xF7168 is
        // already stored when the member goes, and 0xF78B0 replaces it only afterwards.
        answer(play_context::TIMELINE_DELETE, [&vtable_seen](const Call&) {
            vtable_seen = psp_read32(kScreen + ui_screens::menu_screen::VTABLE);
            return 0u;
        });
        call(0x55C70, {r.self, r.flags});
        const std::vector<Call> d = calls_to(play_context::TIMELINE_DELETE);
        ASSERT_EQ(d.size(), r.self ? 1u : 0u);
        if (r.self) {
            EXPECT_EQ(d[0].args[0], kScreen + 956);
            // The member is passed 2 whatever the caller's flags are. Bit 0 is clear because the
            // timeline lies inside the screen and is no heap block of its own.
            EXPECT_EQ(d[0].args[1], 2u);
            EXPECT_EQ(vtable_seen, 0xF7168u);
        }
        EXPECT_EQ(w(kScreen + ui_screens::menu_screen::VTABLE),
                  r.self ? 0xF78B0u : 0x1234u);
        const std::vector<Call> frees = calls_to(sys::HEAP_DELETE);
        ASSERT_EQ(frees.size(), r.freed ? 1u : 0u);
        if (r.freed) {
            EXPECT_EQ(frees[0].args[0], sys::globals::HEAP);
            EXPECT_EQ(frees[0].args[1], kScreen);
        }
    }
}

TEST_F(Screen3Object, TheEmptyMethodChangesNoRegister) {
    // Each register gets its own value, such as 0x1005 in register 5, so a copy between registers
    // shows up as well as an overwrite.
    for (int i = 0; i < 32; ++i) psp_cpu.gpr[i] = 0x1000u + (uint32_t)i;
    psp_cpu.gpr[0] = 0;
    psp_cpu.gpr[PSP_SP] = kit::kStackTop - 0x100;
    psp_cpu.gpr[PSP_RA] = 0;
    std::array<uint32_t, 32> before{};
    for (int i = 0; i < 32; ++i) before[i] = psp_cpu.gpr[i];
    // Dispatches directly, since the registers must reach the method exactly as captured in the
    // snapshot.
    psp_dispatch(0x55E5C);
    for (int i = 0; i < 32; ++i) EXPECT_EQ(psp_cpu.gpr[i], before[i]) << i;
}

TEST_F(Screen3Object, InitBindsLoadsAndClearsTheWorkingArea) {
    struct Row { std::vector<uint32_t> sources; bool by_name; uint32_t source; };
    // The listed sources are the answers to successive scene queries. A first answer of 0 ends the
    // asking and loads by name; a nonzero 7 leads to a second query, and that answer, 0x5150, is
    // what the load receives.
    for (const Row& r : {Row{{0}, true, 0}, Row{{7, 0x5150}, false, 0x5150}}) {
        SCOPED_TRACE(r.by_name);
        SetUp();
        kit::fill(kScreen, M3_SIZE, 0xCC);
        call(0x55B6C, {kScreen});
        psp_write16(kScreen + M3S_COLUMN, 3); // a cursor the clear must not reach
        // The kept block starts at +876, exactly where the cleared 840 bytes from +36 end, so a
        // clear that runs too long is caught here.
        const std::vector<uint8_t> kept = kit::bytes(kScreen + 876, 44);
        g_log.clear();
        g_sources = r.sources;
        g_progress = 12;
        psp_write32(data_progress::globals::SCRIPT_VAR_87, 5);
        // The header, the step state, the working area +36..+875, the picks
        // and the three words +936, +940 and +948; nothing else.
        kit::Untouched u(kScreen, M3_SIZE, {{32, 4}, {876, 44}});
        // The high half of 0x10007 must be dropped: the arena field is a halfword and ends up as
        // 7.
        call(0x55CDC, {kScreen, 0x10007, kLm, kPage});
        EXPECT_TRUE(u.only({{0, 2}, {4, 4}, {8, 16}, {24, 4}, {36, 840}, {920, 16}, {936, 8}, {948, 4}}));
        EXPECT_EQ(h(kScreen + ui_screens::menu_screen::ARENA), 7u);
        EXPECT_EQ(w(kScreen + ui_screens::menu_screen::LAYERS), kLm);
        EXPECT_EQ(w(kScreen + ui_screens::menu_screen::PAGE), kPage);
        const std::vector<Call> scene = calls_to(kSceneSource);
        ASSERT_EQ(scene.size(), r.sources.size());
        for (const Call& c : scene) {
            EXPECT_EQ(c.args[0], kScene + 8);
            EXPECT_EQ(c.args[1], 0u);
        }
        if (r.by_name) {
            ASSERT_EQ(calls_to(ui_layers::LOAD_BUNDLE).size(), 1u);
            const Call c = calls_to(ui_layers::LOAD_BUNDLE)[0];
            EXPECT_EQ(c.args[0], kLm);
            EXPECT_EQ(c.args[1], 0u);
            EXPECT_EQ(c.args[2], 0xEAF70u);
            EXPECT_EQ(c.args[3], 2000u);
            EXPECT_EQ(c.args[4], 0u);
            EXPECT_TRUE(calls_to(ui_layers::LOAD_BUNDLE_FROM).empty());
        } else {
            ASSERT_EQ(calls_to(ui_layers::LOAD_BUNDLE_FROM).size(), 1u);
            const Call c = calls_to(ui_layers::LOAD_BUNDLE_FROM)[0];
            EXPECT_EQ(c.args[0], kLm);
            EXPECT_EQ(c.args[1], r.source);
            EXPECT_EQ(c.args[2], 0u);
            EXPECT_EQ(c.args[3], 0xEAF70u);
            EXPECT_EQ(c.args[4], 2000u);
            EXPECT_EQ(c.args[5], 0u);
            EXPECT_TRUE(calls_to(ui_layers::LOAD_BUNDLE).empty());
        }
        EXPECT_EQ(calls_to(ui_windows::CREATE_DYNAMIC_CUES)[0].args[1], 20u);
        EXPECT_EQ(calls_to(data_commands::CURRENT_STEP_KEY)[0].args[0], flow::globals::FLOW_CONTROLLER);
        const std::vector<Call> prints = calls_to(crt::PRINTF);
        ASSERT_EQ(prints.size(), 2u);
        EXPECT_EQ(prints[0].args[0], 0xEAF8Cu);
        EXPECT_EQ(prints[0].args[1], 12u);
        EXPECT_EQ(prints[1].args[0], 0xEAF9Cu);
        EXPECT_EQ(prints[1].args[1], 5u);
        const Call items = calls_to(ui_screens::ITEM_TABLES)[0];
        EXPECT_EQ(items.args[0], kPage);
        EXPECT_EQ(items.args[1], 17u);
        EXPECT_EQ(items.args[2], 17u);
        EXPECT_EQ(calls_to(ui_list_sources::SOURCE0_CREATE)[0].args[0], kPage);
        EXPECT_EQ(w(kScreen + M3S_PROGRESS), 12u);
        EXPECT_EQ(w(kScreen + M3S_SELECTION), 5u);
        EXPECT_EQ(w(kScreen + M3S_LOAD_STEP), 0u);
        // Both picks start with id 94 and kind 2, the same pair the pick update stores for row 0.
        // The two ids come first, then the two kinds.
        EXPECT_EQ(w(kScreen + 920), 94u);
        EXPECT_EQ(w(kScreen + 924), 94u);
        EXPECT_EQ(w(kScreen + 928), 2u);
        EXPECT_EQ(w(kScreen + 932), 2u);
        EXPECT_EQ(kit::bytes(kScreen + 36, 840), std::vector<uint8_t>(840, 0));
        EXPECT_EQ(kit::bytes(kScreen + 876, 44), kept);
        EXPECT_EQ(kit::bytes(kScreen + 8, 16), std::vector<uint8_t>(16, 0));
    }
}

} // namespace
