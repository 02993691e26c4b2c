// The map menu's load and build step: the file wait, the one package load,
// the one build of its elements, bindings and rows.
#include "view_kit.h"
#include "guest/ui/layers/exports.h"
#include "guest/ui/windows/exports.h"

using namespace vk;

namespace {

// kMenu holds the 92-byte menu block that the fixture clears. kPage sits 0x100 above it, clear of
// that block, and is the address expected as the first argument of the cue call and of the row
// calls.
constexpr uint32_t kMenu = 0x08E40000, kPage = 0x08E40100;
constexpr uint32_t kFileKey = 0x4F4F;

// A row call takes twelve arguments: eight show up in the logged args and the last four lie on the
// guest stack. They have to be copied while the call is being answered, since that stack space can
// be reused afterwards.
std::vector<std::array<uint32_t, 4>> g_row_stack; // the stacked arguments at each row call

// Runs one build step. The result is 1 once the menu is built and nothing is pending, and 0 while
// the file or the package is still being waited for.
uint32_t build() { return rk::call(0xA57C0, {kMenu}); }

struct MapMenuTest : ViewTest {
    // Puts the menu in step 1, the file wait, with its request listed but not ready. The word at
    // 68 is the step: 1 waits for the file, 2 waits for the package, 0 means built.
    void SetUp() override {
        ViewTest::SetUp();
        kit::fill(kMenu, 92, 0);
        psp_write32(kMenu + 68, 1);
        psp_write32(kMenu + 76, kFileKey);
        psp_write32(kMenu + 84, kManager);
        psp_write32(kMenu + 88, kPage);
        // Three different values, so that a value found in a row or in a menu field shows which
        // script variable it was read from.
        psp_write32(data_progress::globals::SCRIPT_VAR_74, 0xA);
        psp_write32(data_progress::globals::SCRIPT_VAR_72, 0xB);
        psp_write32(data_progress::globals::SCRIPT_VAR_73, 0xC);
        g_requests[kFileKey] = {0, 0, 0, true};
        g_row_stack.clear();
        rk::answer(ui_windows::COUNTER_BUILD, [](const rk::Call& c) {
            g_row_stack.push_back({psp_read32(c.sp), psp_read32(c.sp + 4), psp_read32(c.sp + 8), psp_read32(c.sp + 12)});
            return 0u;
        });
    }
};

} // namespace

TEST_F(MapMenuTest, WaitsForTheFileThenLoadsThePackageOnce) {
    EXPECT_EQ(build(), 0u);
    EXPECT_EQ(psp_read32(kMenu + 68), 1u);
    EXPECT_TRUE(calls_to(ui_layers::LOAD_BUNDLE_FROM).empty());
    g_requests[kFileKey].status = 1;
    // The package is held as still loading, so the first call issues the load and moves to step 2,
    // and the second finds step 2 and must not load again.
    g_loading = 1;
    EXPECT_EQ(build(), 0u);
    EXPECT_EQ(build(), 0u);
    const auto loads = calls_to(ui_layers::LOAD_BUNDLE_FROM);
    ASSERT_EQ(loads.size(), 1u);
    EXPECT_EQ(loads[0].args[0], kManager);
    EXPECT_EQ(loads[0].args[1], kFileKey);
    EXPECT_EQ(loads[0].args[2], 0u);
    EXPECT_EQ(loads[0].args[3], 0xF0100u);
    EXPECT_EQ(loads[0].args[4], 200u);
    EXPECT_EQ(loads[0].args[5], 0u);
    EXPECT_EQ(psp_read32(kMenu + 68), 2u);
    EXPECT_TRUE(calls_to(ui_layers::CREATE_IN_LAYER).empty());
    // A hash of 0: no listed request counts as loaded.
    psp_write32(kMenu + 76, 0);
    // Only the step goes back to 1. Loading is still on, which is why the call answers 0 even
    // though it issues a new load.
    psp_write32(kMenu + 68, 1);
    g_log.clear();
    EXPECT_EQ(build(), 0u);
    EXPECT_EQ(calls_to(ui_layers::LOAD_BUNDLE_FROM).at(0).args[1], 0u);
}

TEST_F(MapMenuTest, BuildsElementsBindingsAndRowsExactlyOnce) {
    g_requests[kFileKey].status = 1;
    // Starting at step 2 with the file ready and nothing loading lets a single call run the whole
    // build.
    psp_write32(kMenu + 68, 2);
    EXPECT_EQ(build(), 1u);
    EXPECT_EQ(psp_read32(kMenu + 68), 0u);
    // The expected handles rise by 0x100, so these four fields also pin the order in which the
    // elements are made.
    EXPECT_EQ(psp_read32(kMenu + 8), kHandleBase);
    EXPECT_EQ(psp_read32(kMenu + 20), kHandleBase + 0x100);
    EXPECT_EQ(psp_read32(kMenu + 36), kHandleBase + 0x200);
    EXPECT_EQ(psp_read32(kMenu + 48), kHandleBase + 0x300);
    const auto creates = calls_to(ui_layers::CREATE_ATTACHED);
    ASSERT_EQ(creates.size(), 3u);
    EXPECT_EQ(creates[0].args[1], 3u);
    EXPECT_EQ(creates[0].args[2], 0xF011Cu);
    EXPECT_EQ(creates[2].args[1], 5u);
    EXPECT_EQ(creates[2].args[2], 0xF0134u);
    EXPECT_EQ(calls_to(ui_layers::CREATE_IN_LAYER).at(0).args[2], 0xF0114u);
    // Bindings {id, animation, bit 0, bit 1} and the stored ids.
    std::vector<std::array<uint32_t, 4>> binds;
    for (const rk::Call& c : calls_to(ui_layers::BIND_ELEMENT)) binds.push_back({c.args[1], c.args[2], c.args[3], c.args[4]});
    EXPECT_EQ(binds, (std::vector<std::array<uint32_t, 4>>{{0, 0, 0, 1}, {1, 1, 1, 1}, {2, 11, 1, 1}, {3, 0, 1, 1},
                                                          {4, 1, 0, 1}, {5, 2, 0, 1}, {6, 10, 1, 1}, {7, 11, 0, 1},
                                                          {8, 10, 1, 1}, {9, 11, 0, 1}, {10, 12, 0, 1}}));
    // Offset k holds binding id k as 16 bits. The ids sit in runs after the handles at 8, 20, 36
    // and 48; from the second run on, the group's value lies between handle and ids, as with
    // handle 20, value 24, ids 28 to 32.
    const uint32_t ids_at[11] = {12, 14, 16, 28, 30, 32, 44, 46, 56, 58, 60};
    for (uint32_t k = 0; k < 11; ++k) EXPECT_EQ(psp_read16(kMenu + ids_at[k]), k);
    std::vector<uint32_t> prios;
    for (const rk::Call& c : calls_to(ui_layers::SET_CURRENT_PRIORITY)) prios.push_back(c.args[1]);
    EXPECT_EQ(prios, (std::vector<uint32_t>{10, 20, 20, 20}));
    std::vector<uint32_t> restarts;
    for (const rk::Call& c : calls_to(ui_layers::RESTART_ELEMENT)) restarts.push_back(c.args[1]);
    // 3, 6 and 8 are the first binding ids of the three groups.
    EXPECT_EQ(restarts, (std::vector<uint32_t>{3, 6, 8}));
    const auto sel = calls_to(ui_windows::START_CUE);
    ASSERT_EQ(sel.size(), 1u);
    // The last two arguments are filled in from the call itself, so only the first six are really
    // compared.
    EXPECT_EQ(sel[0].args, (std::array<uint32_t, 8>{kPage, 0, 0, 0, 1, 0, sel[0].args[6], sel[0].args[7]}));
    EXPECT_EQ(psp_read32(kMenu + 24), 0xAu);
    EXPECT_EQ(psp_read32(kMenu + 40), 0xBu);
    EXPECT_EQ(psp_read32(kMenu + 52), 0xCu);
    // Rows: row, value, ids (first, t3, t2, t1; a3 and t0 are -1), part, group, mode.
    const auto rows = calls_to(ui_windows::COUNTER_BUILD);
    ASSERT_EQ(rows.size(), 10u);
    const uint32_t N = 0xFFFFFFFFu;
    // ids[0] travels on the stack and ids[1] to ids[3] in args 7, 6 and 5. Row 7 with {20, 21, 22,
    // 23} thus has 23, 22, 21 in args 5 to 7 and 20 as its first stacked word.
    struct Want { uint32_t value; uint32_t ids[4]; uint32_t part, group; };
    const Want want[10] = {
        {0xA, {0, N, N, N}, 0xF0140, 0},   {0xA, {1, N, N, N}, 0xF0140, 1},
        {0xA, {2, N, N, N}, 0xF0140, 2},   {0xA, {3, N, N, N}, 0xF0140, 3},
        {0xA, {10, N, N, N}, 0xF0140, 4},  {0xB, {10, 11, N, N}, 0xF0154, 0},
        {0xB, {0, 1, N, N}, 0xF0154, 1},  {0xC, {20, 21, 22, 23}, 0xF0140, 5},
        {0xC, {10, 11, 12, 13}, 0xF0140, 6}, {0xC, {0, 1, 2, 3}, 0xF0140, 7},
    };
    for (uint32_t k = 0; k < 10; ++k) {
        const rk::Call& c = rows[k];
        EXPECT_EQ(c.args[0], kPage);
        EXPECT_EQ(c.args[1], k);
        EXPECT_EQ(c.args[2], want[k].value) << k;
        EXPECT_EQ(c.args[3], N);
        EXPECT_EQ(c.args[4], N);
        EXPECT_EQ(c.args[7], want[k].ids[1]) << k;
        EXPECT_EQ(c.args[6], want[k].ids[2]) << k;
        EXPECT_EQ(c.args[5], want[k].ids[3]) << k;
        EXPECT_EQ(g_row_stack[k], (std::array<uint32_t, 4>{want[k].ids[0], want[k].part, want[k].group, 0})) << k;
    }
    // Each group frame is focused, then given sub-priority 20.
    std::vector<std::pair<uint32_t, uint32_t>> focus_prio;
    for (const rk::Call& c : log_of({ui_layers::FOCUS, ui_layers::SET_CURRENT_PRIORITY}))
        focus_prio.push_back({c.addr, c.args[1]});
    EXPECT_EQ(focus_prio, (std::vector<std::pair<uint32_t, uint32_t>>{
                              {ui_layers::SET_CURRENT_PRIORITY, 10},
                              {ui_layers::FOCUS, kHandleBase + 0x100}, {ui_layers::SET_CURRENT_PRIORITY, 20},
                              {ui_layers::FOCUS, kHandleBase + 0x200}, {ui_layers::SET_CURRENT_PRIORITY, 20},
                              {ui_layers::FOCUS, kHandleBase + 0x300}, {ui_layers::SET_CURRENT_PRIORITY, 20}}));
    // The group frame is focused before its rows.
    const auto order = log_of({ui_layers::FOCUS, ui_windows::COUNTER_BUILD});
    // Three focus calls and ten rows. Five rows follow the first focus, which puts the second at
    // index 6; two more rows put the third at index 9.
    ASSERT_EQ(order.size(), 13u);
    EXPECT_EQ(order[0].addr, ui_layers::FOCUS);
    EXPECT_EQ(order[0].args[1], kHandleBase + 0x100);
    EXPECT_EQ(order[6].addr, ui_layers::FOCUS);
    EXPECT_EQ(order[6].args[1], kHandleBase + 0x200);
    // Built: answers 1 with nothing made again, 0 while anything loads.
    g_log.clear();
    // If the built menu read its variable again, 0x77 would turn up at offset 24 in place of the
    // kept 0xA.
    psp_write32(data_progress::globals::SCRIPT_VAR_74, 0x77);
    EXPECT_EQ(build(), 1u);
    EXPECT_TRUE(calls_to(ui_layers::CREATE_IN_LAYER).empty());
    EXPECT_TRUE(calls_to(ui_windows::COUNTER_BUILD).empty());
    EXPECT_EQ(psp_read32(kMenu + 24), 0xAu);
    g_loading = 1;
    EXPECT_EQ(build(), 0u);
    g_loading = 0;
    // Even with the menu built, a file request that is no longer ready brings the answer back to
    // 0.
    g_requests[kFileKey].status = 0;
    EXPECT_EQ(build(), 0u);
}
