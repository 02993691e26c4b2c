// The party-map menu: construction, set-up (and a set-up that got no
// layer manager or page), visibility switch, step, draw, release and
// deletion.
#include "objects_kit.h"
#include "guest/inline/exports.h"
#include "guest/script/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/layers/exports.h"
#include "guest/ui/list_sources/exports.h"
#include "guest/ui/windows/exports.h"

#include <vector>

using namespace pmo;
using namespace pmo::mm;

namespace {

constexpr uint32_t kMenu = 0x08B00000;
// Bare addresses: the routines that receive them are stubbed in the fixture, so the tests compare
// pointers and do not look at what lies there.
constexpr uint32_t kLayers = 0x09000000, kPage = 0x09010000;

// Shared by the tests and read by the heap stub at call time. SetUp puts both back to true,
// because the failing set-ups below end with both false.
inline bool g_layers_fit = true, g_page_fit = true;

// Runs the guest menu code against stubbed callees. Each test judges it by two things: which bytes
// of the menu block changed, and the log of calls with their arguments. The heap stub decides
// whether set-up finds memory.
struct ObjMenu : ok::ObjectsTest {
    void SetUp() override {
        ok::ObjectsTest::SetUp();
        g_layers_fit = g_page_fit = true;
        rk::answer(sys::HEAP_ALLOC, [](const rk::Call& c) {
            // The size argument tells the two allocations apart: the layer manager's size gets
            // kLayers, and another size is taken to be the page. A cleared switch answers 0, as a
            // full heap would.
            if (c.args[1] == ui_layers::ui_layer_manager::SIZE) return g_layers_fit ? kLayers : 0u;
            return g_page_fit ? kPage : 0u;
        });
        // This stub has to do the real work, since the tests read the flag word afterwards. With
        // mask 1, a non-zero third argument turns a word of 0 into 1, and a zero one turns it back
        // to 0.
        rk::answer(inlined::SET_FLAGS32, [](const rk::Call& c) {
            const uint32_t w = psp_read32(c.args[0]);
            psp_write32(c.args[0], c.args[2] ? (w | c.args[1]) : (w & ~c.args[1]));
            return 0u;
        });
        for (uint32_t a : {ui_layers::INIT, ui_layers::ALLOC_TABLES, ui_layers::DESTROY, ui_layers::UPDATE,
                           ui_layers::DRAW, ui_windows::PAGE_INIT, ui_windows::PAGE_BIND, ui_windows::PAGE_DESTROY,
                           ui_list_sources::PAGE_REFRESH, ui_windows::START_CUE, ui_windows::COUNTER_SET,
                           ui_windows::COUNTER_CHANGE, script::ANY_SCRIPT_RUNNING})
            rk::answer(a, [](const rk::Call&) { return 0u; });
        // Each byte becomes 0xEE, so a field the guest code has not written can be recognised
        // later.
        kit::fill(kMenu, MENU_SIZE, ok::kMarker);
    }
    // The scene must be planted before the calls, because the value written to SCRIPT_VAR_75
    // depends on it. The 0xEEEEEEEE there makes a missing write show up, as the expected values
    // are 0 and 1.
    void set_up(uint32_t scene) {
        kit::plant32(shell::globals::CURRENT_SCENE_ID, {scene});
        kit::plant32(data_progress::globals::SCRIPT_VAR_75, {0xEEEEEEEE});
        rk::call(0x000A5278, {kMenu});
        // 0x1A5 is wider than the owner byte on purpose: only its low 8 bits, 0xA5, are kept.
        rk::call(0x000A5358, {kMenu, 0x1A5, 0x0000C0DE});
    }
    uint32_t field(uint32_t at) { return psp_read32(kMenu + at); }
};

TEST_F(ObjMenu, ConstructAndSetUp) {
    const kit::Untouched built(kMenu, MENU_SIZE);
    EXPECT_EQ(rk::call(0x000A5278, {kMenu}), kMenu);
    // The 8 bytes at LAYERS cover two neighbouring words, the layer manager and the page. Both
    // start as 0, which the release relies on to know there is nothing to destroy.
    EXPECT_TRUE(built.only({{OWNER, 1}, {VISIBLE, 4}, {PROGRESS_HIDDEN, 1}, {LOAD_FLAGS, 4}, {LAYERS, 8}}));
    EXPECT_EQ(psp_read8(kMenu + OWNER), 0u);
    EXPECT_EQ(field(VISIBLE), 1u);
    EXPECT_EQ(psp_read8(kMenu + PROGRESS_HIDDEN), 0u);
    EXPECT_EQ(field(LOAD_FLAGS), 0u);
    EXPECT_EQ(field(LAYERS), 0u);
    EXPECT_EQ(field(PAGE), 0u);
    ASSERT_EQ(rk::calls_to(inlined::STORE_WORD).size(), 1u);
    EXPECT_EQ(rk::calls_to(inlined::STORE_WORD)[0].args[0], kMenu + LOAD_FLAGS);

    struct Row { uint32_t scene, word; };
    // Scene 3 gives 0 and the other three give 1. The block and the log are reset for each row, so
    // the checks after the loop see the state and calls of the last row, scene 4.
    for (const Row& row : {Row{3, 0}, Row{5, 1}, Row{0, 1}, Row{4, 1}}) {
        kit::fill(kMenu, MENU_SIZE, ok::kMarker);
        rk::g_log.clear();
        const kit::Untouched u(kMenu, MENU_SIZE);
        set_up(row.scene);
        // The constructor's fields, then the set-up's: owner, reserved word, package.
        EXPECT_TRUE(u.only({{OWNER, 1}, {VISIBLE, 4}, {PROGRESS_HIDDEN, 1}, {LOAD_FLAGS, 12}, {LAYERS, 8}}))
            << row.scene;
        EXPECT_EQ(psp_read32(data_progress::globals::SCRIPT_VAR_75), row.word) << row.scene;
    }
    EXPECT_EQ(psp_read8(kMenu + OWNER), 0xA5u);
    EXPECT_EQ(field(PACKAGE), 0x0000C0DEu);
    EXPECT_EQ(field(RESERVED), 0u);
    EXPECT_EQ(field(LOAD_FLAGS), 1u);
    EXPECT_EQ(field(LAYERS), kLayers);
    EXPECT_EQ(field(PAGE), kPage);
    // The layer manager is allocated and made ready before the page, because the page's last step
    // binds it to that manager. A full set-up touches the flags once, to turn the bit on.
    const std::vector<uint32_t> order = {inlined::STORE_WORD, inlined::SET_FLAGS32, sys::HEAP_ALLOC, ui_layers::INIT,
                                         ui_layers::ALLOC_TABLES,
                                         sys::HEAP_ALLOC, ui_windows::PAGE_INIT,   ui_windows::PAGE_BIND};
    EXPECT_EQ(rk::callees(), order);
    // The indexes below follow the order just checked, so a call added to set-up shifts them: 0 is
    // the constructor's store, 1 the flag, 2 to 4 the layers, 5 to 7 the page.
    const auto& c = rk::g_log;
    // Address, mask and on/off: bit 0 of the load flags is turned on before either allocation is
    // tried.
    EXPECT_EQ((std::array<uint32_t, 3>{c[1].args[0], c[1].args[1], c[1].args[2]}),
              (std::array<uint32_t, 3>{kMenu + LOAD_FLAGS, 1, 1}));
    EXPECT_EQ((std::array<uint32_t, 3>{c[2].args[0], c[2].args[1], c[2].args[2]}),
              (std::array<uint32_t, 3>{sys::globals::HEAP, 0x301C, 0}));
    EXPECT_EQ(c[3].args[0], kLayers);
    EXPECT_EQ((std::array<uint32_t, 3>{c[4].args[0], c[4].args[1], c[4].args[2]}),
              (std::array<uint32_t, 3>{kLayers, 1, 50}));
    EXPECT_EQ((std::array<uint32_t, 3>{c[5].args[0], c[5].args[1], c[5].args[2]}),
              (std::array<uint32_t, 3>{sys::globals::HEAP, 0x6E8, 0}));
    EXPECT_EQ((std::array<uint32_t, 2>{c[6].args[0], c[6].args[1]}), (std::array<uint32_t, 2>{kPage, 0}));
    // The bind takes both pointers, which is why it is left out when either allocation fails.
    EXPECT_EQ((std::array<uint32_t, 2>{c[7].args[0], c[7].args[1]}), (std::array<uint32_t, 2>{kPage, kLayers}));
    EXPECT_EQ(unbuilt_count(), 0u);
}

TEST_F(ObjMenu, SetUpWithoutLayersOrPageLeavesTheMenuUnbuilt) {
    struct Row { bool layers, page; std::vector<uint32_t> setup_calls; };
    // A failed allocation skips the calls that need that object, but set-up goes on to try the
    // other. Without layers the page is still initialised, yet not bound. Each row ends with a
    // second SET_FLAGS32, which takes the load bit off again.
    const Row rows[] = {
        {false, true,
         {inlined::STORE_WORD, inlined::SET_FLAGS32, sys::HEAP_ALLOC, sys::HEAP_ALLOC, ui_windows::PAGE_INIT, inlined::SET_FLAGS32}},
        {true, false,
         {inlined::STORE_WORD, inlined::SET_FLAGS32, sys::HEAP_ALLOC, ui_layers::INIT, ui_layers::ALLOC_TABLES, sys::HEAP_ALLOC, inlined::SET_FLAGS32}},
        {false, false,
         {inlined::STORE_WORD, inlined::SET_FLAGS32, sys::HEAP_ALLOC, sys::HEAP_ALLOC, inlined::SET_FLAGS32}},
    };
    for (const Row& row : rows) {
        kit::fill(kMenu, MENU_SIZE, ok::kMarker);
        rk::g_log.clear();
        g_layers_fit = row.layers;
        g_page_fit = row.page;
        set_up(5);
        EXPECT_EQ(rk::callees(), row.setup_calls) << row.layers << row.page;
        EXPECT_EQ(field(LAYERS), row.layers ? kLayers : 0u);
        EXPECT_EQ(field(PAGE), row.page ? kPage : 0u);
        // Nothing for the build step to load or build.
        EXPECT_EQ(field(LOAD_FLAGS), 0u);
        // Scene 5 still gives 1 here: this word does not depend on the allocations.
        EXPECT_EQ(psp_read32(data_progress::globals::SCRIPT_VAR_75), 1u);
        // Never updated, stepped or drawn.
        rk::g_log.clear();
        // The key counter now differs from the shown value, which is still marker bytes, so an
        // update that got past its check would have rows to set.
        kit::plant32(data_progress::globals::SCRIPT_VAR_74, {3});
        rk::call(0x000A546C, {kMenu, 1});
        rk::call(0x000A5768, {kMenu});
        rk::call(0x000A5798, {kMenu});
        EXPECT_TRUE(rk::g_log.empty());
        EXPECT_EQ(field(VISIBLE), 1u);
        // A full update writes 0 or 1 here. The marker shows that this one returned before
        // reaching that store.
        EXPECT_EQ(psp_read8(kMenu + CHANGED), 0xEEu);
        // The release gives back what it got.
        rk::call(0x000A52B8, {kMenu});
        // Each destroy call depends on its own pointer, so a half-built menu releases just the
        // half it has.
        EXPECT_EQ(rk::calls_to(ui_windows::PAGE_DESTROY).size(), row.page ? 1u : 0u);
        EXPECT_EQ(rk::calls_to(ui_layers::DESTROY).size(), row.layers ? 1u : 0u);
    }
    // The count adds up over all three rows, as the loop does not reset it. After a full set-up it
    // stays at 0.
    EXPECT_EQ(unbuilt_count(), 12u);
}

TEST_F(ObjMenu, StepRunsWhateverVisibleDrawOnlyWhileVisible) {
    set_up(5);
    // The value 2 shows that the switch stores the word as given, not reduced to 0 or 1, and that
    // draw takes any non-zero value as visible.
    for (uint32_t visible : {1u, 0u, 2u}) {
        rk::call(0x000A5464, {kMenu, visible});
        EXPECT_EQ(field(VISIBLE), visible);
        rk::g_log.clear();
        rk::call(0x000A5768, {kMenu});
        // The page is refreshed before the layers are updated. This holds for visible 0 too, so a
        // hidden menu keeps its contents current.
        EXPECT_EQ(rk::callees(), (std::vector<uint32_t>{ui_list_sources::PAGE_REFRESH, ui_layers::UPDATE}));
        EXPECT_EQ(rk::g_log[0].args[0], kPage);
        EXPECT_EQ(rk::g_log[1].args[0], kLayers);
        rk::g_log.clear();
        rk::call(0x000A5798, {kMenu});
        if (visible) {
            // ASSERT, not EXPECT, because the next line indexes the log.
            ASSERT_EQ(rk::callees(), std::vector<uint32_t>{ui_layers::DRAW});
            EXPECT_EQ(rk::g_log[0].args[0], kLayers);
        } else {
            EXPECT_TRUE(rk::g_log.empty());
        }
    }
}

TEST_F(ObjMenu, ReleaseAndDeletion) {
    set_up(5);
    rk::g_log.clear();
    rk::call(0x000A52B8, {kMenu});
    // Reverse order of set-up: the page was bound to the layer manager, so it goes first.
    EXPECT_EQ(rk::callees(), (std::vector<uint32_t>{ui_windows::PAGE_DESTROY, ui_layers::DESTROY}));
    EXPECT_EQ((std::array<uint32_t, 2>{rk::g_log[0].args[0], rk::g_log[0].args[1]}),
              (std::array<uint32_t, 2>{kPage, 3}));
    EXPECT_EQ((std::array<uint32_t, 2>{rk::g_log[1].args[0], rk::g_log[1].args[1]}),
              (std::array<uint32_t, 2>{kLayers, 3}));
    // Clearing both pointers is what makes the second release below a no-op instead of a second
    // destroy.
    EXPECT_EQ(field(PAGE), 0u);
    EXPECT_EQ(field(LAYERS), 0u);
    rk::g_log.clear();
    rk::call(0x000A52B8, {kMenu});
    EXPECT_TRUE(rk::g_log.empty());

    struct Row { uint32_t flags; bool freed; };
    // Bit 0 of the flags alone decides whether the menu's own memory is freed: 3 and 1 have it, 0
    // and 2 do not. The page and layers are destroyed in all four cases.
    for (const Row& row : {Row{3, true}, Row{1, true}, Row{0, false}, Row{2, false}}) {
        // The previous row left the pointers cleared, so the menu is built again at the same
        // address to give the destructor something to release.
        set_up(5);
        rk::g_log.clear();
        rk::call(0x000A5308, {kMenu, row.flags});
        const std::vector<uint32_t> want = row.freed
                                               ? std::vector<uint32_t>{ui_windows::PAGE_DESTROY, ui_layers::DESTROY, sys::HEAP_DELETE}
                                               : std::vector<uint32_t>{ui_windows::PAGE_DESTROY, ui_layers::DESTROY};
        EXPECT_EQ(rk::callees(), want) << row.flags;
        if (row.freed) {
            EXPECT_EQ(rk::g_log[2].args[0], sys::globals::HEAP);
            EXPECT_EQ(rk::g_log[2].args[1], kMenu);
        }
    }
    rk::g_log.clear();
    // A null menu returns at once, even with the free bit set: no release and no heap call.
    rk::call(0x000A5308, {0, 3});
    EXPECT_TRUE(rk::g_log.empty());
}

} // namespace
