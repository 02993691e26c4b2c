// The layered scene frame by frame over a fake layer manager whose loading
// and part flags the tests flip: the layout fade, the interface leave and
// enter, replayed requests, and what is updated while a switch is under way.
#include "layered_kit.h"
#include "guest/audio/sound/exports.h"
#include "guest/data/tables/exports.h"
#include "guest/ui/layers/exports.h"

namespace {

using lk::kScene;
using lk::mgr_iface;
using lk::mgr_layout;
using lk::sh;
using lk::sw;

// Drives the guest's update one frame at a time and checks which manager calls each frame makes
// and which scene fields it leaves behind. Layout and interface each have two managers, a front
// one on show and a back one that a request loads into. A state of 1 means loading or waiting, 2
// an interface entering, and 3 settled, when the indexes have swapped. Requests made in between go
// to the pending fields and are replayed on settling. Tests that start through started() begin
// from the settled state with an empty call log.
struct LayeredFrames : lk::Fixture {
    // The state right after construction and start, with the first update run.
    void started() {
        // An arbitrary archive value, recognisable later as the second argument of the bundle
        // loads.
        psp_write32(kScene + LAY_ARCHIVE, 0xABCD);
        rk::call(0x2D1B8, {kScene});
        // This frame settles the empty interface. Without it, an interface request would find a
        // switch still under way and wait in the pending fields.
        frame();
        rk::g_log.clear();
    }
    void frame() { rk::call(0x2ED18, {kScene}); }
    void request(int32_t sel, int32_t set, int32_t choice, uint32_t prio) {
        // A selector or set of -1 asks for no change of that half, so a layout and an interface
        // can be requested separately.
        rk::call(0x2C360, {kScene, (uint32_t)sel, (uint32_t)set, (uint32_t)choice, prio});
    }
    // The managers in the order they were updated; the tests compare order as well as membership.
    static std::vector<uint32_t> updated() {
        std::vector<uint32_t> out;
        for (const rk::Call& c : rk::calls_to(ui_layers::UPDATE)) out.push_back(c.args[0]);
        return out;
    }
};

TEST_F(LayeredFrames, FirstUpdateSettlesTheEmptyInterface) {
    rk::call(0x2D1B8, {kScene});
    rk::g_log.clear();
    frame();
    EXPECT_EQ(sw(LAY_IFACE_STATE), 3u);
    EXPECT_EQ(sw(LAY_LAYOUT_STATE), 3u);
    // Settling empties the manager that was in front even when nothing was ever loaded into it.
    ASSERT_EQ(rk::calls_to(ui_layers::RELEASE).size(), 1u);
    EXPECT_EQ(rk::calls_to(ui_layers::RELEASE)[0].args[0], mgr_iface(0));
    EXPECT_EQ(updated(), (std::vector<uint32_t>{mgr_layout(0), mgr_iface(0)}));
}

TEST_F(LayeredFrames, BeforeTheStartOnlyTheFrontManagersUpdate) {
    frame();
    EXPECT_EQ(updated(), (std::vector<uint32_t>{mgr_layout(0), mgr_iface(0)}));
    // Until the start routine has run, an update must not touch the sound banks, finish the table
    // or ask whether a manager is loading.
    EXPECT_EQ(lk::seen({audio_sound::UPDATE_BANKS, data_tables::FINISH_TABLE132, ui_layers::LOADING}),
              std::vector<uint32_t>{});
}

TEST_F(LayeredFrames, LayoutFadesInOverThirtyTwoFramesAndReplaysAPendingRequest) {
    started();
    request(1, -1, -1, 0);
    EXPECT_EQ(sh(LAY_SELECTOR), 1u);
    EXPECT_EQ(psp_read8(kScene + LAY_LAYOUT_BACK), 1u);
    const auto load = rk::calls_to(ui_layers::LOAD_BUNDLE_FROM);
    ASSERT_EQ(load.size(), 1u);
    // Selector 1 reads the first name in the table. Names are 20 bytes apart, so selector 3 reads
    // at +40 further down.
    const uint32_t expect[6] = {mgr_layout(1), 0xABCD, 0, LAY_LAYOUT_NAMES, LAY_LAYOUT_LOAD, 0};
    for (size_t a = 0; a < 6; ++a) EXPECT_EQ(load[0].args[a], expect[a]) << a;
    EXPECT_EQ(sw(LAY_LAYOUT_STATE), 1u);
    // The new manager's flow key stays 1 while it loads, which keeps it hidden, and goes to 0 in
    // the frame its fade begins.
    EXPECT_EQ(psp_read32(mgr_layout(1) + ui_layers::ui_layer_manager::FLOW_KEY), 1u);

    // Still loading: no layout manager is updated.
    lk::g_loading = {mgr_layout(1)};
    rk::g_log.clear();
    frame();
    EXPECT_EQ(updated(), (std::vector<uint32_t>{mgr_iface(0)}));
    EXPECT_EQ(sw(LAY_LAYOUT_STATE), 1u);

    // Loaded: the root part starts and the fade begins in the same frame.
    lk::g_loading.clear();
    std::vector<uint32_t> levels;
    int frames = 0;
    bool pending_made = false;
    // The front index changes only when the fade settles. The limit of 40 makes a fade that never
    // ends fail the test instead of hanging it.
    while (psp_read8(kScene + LAY_LAYOUT_FRONT) != 1 && frames < 40) {
        // Cleared before each frame, so after the loop the log holds the settling frame alone. The
        // checks below the loop rely on that.
        rk::g_log.clear();
        frame();
        ++frames;
        for (const rk::Call& c : rk::calls_to(ui_layers::SET_CURRENT_OPACITY)) {
            EXPECT_EQ(c.args[0], mgr_layout(1)) << frames;
            levels.push_back(c.args[1]);
        }
        if (frames == 1) {
            const auto made = rk::calls_to(ui_layers::CREATE_IN_LAYER);
            ASSERT_EQ(made.size(), 1u);
            EXPECT_EQ(made[0].args[2], 0xE7414u);
            EXPECT_EQ(rk::calls_to(ui_layers::RESTART_CURRENT).size(), 1u);
            EXPECT_EQ(psp_read32(mgr_layout(1) + ui_layers::ui_layer_manager::FLOW_KEY), 0u);
            // During the fade both layouts are updated, the old one first, because the old one
            // still shows beneath the new.
            EXPECT_EQ(updated(), (std::vector<uint32_t>{mgr_layout(0), mgr_layout(1), mgr_iface(0)}));
        }
        if (frames == 10 && !pending_made) {
            // A fade is running, so the request may only fill the pending selector; the current
            // one has to stay 1.
            request(3, -1, -1, 0);
            pending_made = true;
            EXPECT_EQ(sh(LAY_PEND_SELECTOR), 3u);
            EXPECT_EQ(sh(LAY_SELECTOR), 1u);
        }
    }
    EXPECT_EQ(frames, 32);
    ASSERT_EQ(levels.size(), 32u);
    // Opacity rises by 8 a frame: 8 in the first, 248 in the 31st.
    for (size_t i = 0; i < 31; ++i) EXPECT_EQ(levels[i], 8 * (i + 1)) << i;
    // The 32nd step would be 8 * 32 = 256, more than a byte holds, so it is capped at 255, and
    // reaching the cap settles the fade.
    EXPECT_EQ(levels[31], 0xFFu);
    // The settling frame: the old front is hidden and emptied, the new one
    // takes the settled priority and the front index, and the pending
    // layout starts into the other manager.
    EXPECT_EQ(rk::calls_to(ui_layers::SET_FLOW_KEY)[0].args[0], mgr_layout(0));
    EXPECT_EQ(rk::calls_to(ui_layers::RELEASE)[0].args[0], mgr_layout(0));
    const auto prio = rk::calls_to(ui_layers::SET_CURRENT_PRIORITY);
    ASSERT_EQ(prio.size(), 1u);
    EXPECT_EQ(prio[0].args[0], mgr_layout(1));
    EXPECT_EQ(prio[0].args[1], 0xFDE8u);
    EXPECT_EQ(psp_read8(kScene + LAY_LAYOUT_FRONT), 1u);
    EXPECT_EQ(sh(LAY_SELECTOR), 3u);
    // The indexes have swapped: manager 1 is in front, so the replayed request loads into manager
    // 0.
    EXPECT_EQ(psp_read8(kScene + LAY_LAYOUT_BACK), 0u);
    ASSERT_EQ(rk::calls_to(ui_layers::LOAD_BUNDLE_FROM).size(), 1u);
    EXPECT_EQ(rk::calls_to(ui_layers::LOAD_BUNDLE_FROM)[0].args[3], LAY_LAYOUT_NAMES + 40);
    EXPECT_EQ(sw(LAY_LAYOUT_STATE), 1u);
    // Replaying empties the pending selector, or the same layout would be requested again at the
    // next settling.
    EXPECT_EQ(sh(LAY_PEND_SELECTOR), 0xFFFFu);
}

TEST_F(LayeredFrames, ShowAtOnceSettlesInOneFrame) {
    started();
    request(2, -1, -1, 0);
    // Set after the request and used up by the frame that settles: opacity goes straight to 255
    // and the field returns to 0.
    psp_write16(kScene + LAY_AT_ONCE, 1);
    rk::g_log.clear();
    frame();
    EXPECT_EQ(sw(LAY_LAYOUT_STATE), 3u);
    EXPECT_EQ(sh(LAY_AT_ONCE), 0u);
    ASSERT_EQ(rk::calls_to(ui_layers::SET_CURRENT_OPACITY).size(), 1u);
    EXPECT_EQ(rk::calls_to(ui_layers::SET_CURRENT_OPACITY)[0].args[1], 0xFFu);
}

TEST_F(LayeredFrames, InterfaceLeavesThenEntersAndReplaysThePendingRequest) {
    started();
    request(-1, 2, 0, 7);
    EXPECT_EQ(psp_read8(kScene + LAY_IFACE_BACK), 1u);
    EXPECT_EQ(sw(LAY_IFACE_STATE), 1u);
    const auto loads = rk::calls_to(ui_layers::LOAD_BUNDLE_FROM);
    ASSERT_EQ(loads.size(), 2u);
    EXPECT_EQ(loads[0].args[2], 0u);
    // Each set has two names of 20 bytes, one for each layer, so set 2 starts at (2 - 1) * 40 = 40
    // and its second layer at 60.
    EXPECT_EQ(loads[0].args[3], LAY_IFACE_BUNDLES + 40);
    EXPECT_EQ(loads[0].args[4], 50000u);
    EXPECT_EQ(loads[1].args[2], 1u);
    EXPECT_EQ(loads[1].args[3], LAY_IFACE_BUNDLES + 60);
    EXPECT_EQ(loads[1].args[4], 100u);

    lk::g_loading = {mgr_iface(1)};
    rk::g_log.clear();
    frame();
    EXPECT_EQ(sw(LAY_IFACE_STATE), 1u);
    EXPECT_EQ(updated(), (std::vector<uint32_t>{mgr_layout(0), mgr_iface(0)}));

    // Loaded, nothing in front to leave: shown with the enter part, and the
    // first enter check in the same frame.
    lk::g_loading.clear();
    rk::g_log.clear();
    frame();
    EXPECT_EQ(sw(LAY_IFACE_STATE), 2u);
    // Each manager has a 12-byte focus record with its layer objects at +0 and +4. Manager 1's
    // record starts at +12, so these are its layers 0 and 1.
    const uint32_t a = sw(LAY_FOCUS + 12), b = sw(LAY_FOCUS + 16);
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    const auto made = rk::calls_to(ui_layers::CREATE_IN_LAYER);
    ASSERT_EQ(made.size(), 2u);
    // The parts table counts from 0, so set 2 uses row 1, with one part for each layer.
    EXPECT_EQ(made[0].args[2], LAY_IFACE_PARTS[1][0]);
    EXPECT_EQ(made[1].args[2], LAY_IFACE_PARTS[1][1]);
    ASSERT_EQ(rk::calls_to(ui_layers::SET_CURRENT_PRIORITY).size(), 1u);
    EXPECT_EQ(rk::calls_to(ui_layers::SET_CURRENT_PRIORITY)[0].args[1], 7u);
    EXPECT_EQ(rk::calls_to(ui_layers::SET_FLOW_KEY)[0].args[0], mgr_iface(0));
    EXPECT_EQ(psp_read32(mgr_iface(1) + ui_layers::ui_layer_manager::FLOW_KEY), 0u);

    // A request during the switch waits.
    request(-1, 3, 2, 9);
    EXPECT_EQ(sh(LAY_PEND_SET), 3u);
    EXPECT_EQ(sh(LAY_PEND_LAYER), 2u);
    EXPECT_EQ(sh(LAY_PEND_PRIORITY), 9u);
    EXPECT_EQ(sh(LAY_IFACE_SET), 2u);

    lk::end_part(a);
    rk::g_log.clear();
    frame();
    // Each object goes on to the repeating animation 0x201 as soon as its own enter part ends; the
    // first does not wait for the second.
    ASSERT_EQ(rk::calls_to(ui_layers::RESTART_CURRENT_ANIMATION_ID).size(), 1u);
    EXPECT_EQ(rk::calls_to(ui_layers::RESTART_CURRENT_ANIMATION_ID)[0].args[1], 0x201u);
    EXPECT_EQ(rk::calls_to(ui_layers::RESTART_CURRENT_ANIMATION_ID)[0].args[2], 1u);
    EXPECT_EQ(sw(LAY_IFACE_STATE), 2u);

    lk::end_part(b);
    frame();
    // The second object is restarted in this frame, so the switch is not yet complete. It settles
    // one frame later, when both are found repeating.
    EXPECT_EQ(sw(LAY_IFACE_STATE), 2u);

    // Both repeat: the old front is emptied, the indexes swap, and the
    // pending request starts the next switch, whose front objects leave.
    rk::g_log.clear();
    frame();
    EXPECT_EQ(psp_read8(kScene + LAY_IFACE_FRONT), 1u);
    EXPECT_EQ(rk::calls_to(ui_layers::RELEASE)[0].args[0], mgr_iface(0));
    EXPECT_EQ(sh(LAY_IFACE_SET), 3u);
    EXPECT_EQ(sh(LAY_LAYER_CHOICE), 2u);
    EXPECT_EQ(psp_read8(kScene + LAY_IFACE_BACK), 0u);
    EXPECT_EQ(sh(LAY_PEND_SET), 0xFFFFu);
    EXPECT_EQ(sw(LAY_IFACE_STATE), 1u);
    // Manager 0 is the back one again, so the pending priority 9 goes into the first focus record.
    EXPECT_EQ(psp_read16(kScene + LAY_FOCUS + FR_PRIORITY), 9u);
    std::vector<uint32_t> leave;
    for (const rk::Call& c : rk::calls_to(ui_layers::RESTART_CURRENT_ANIMATION_ID)) leave.push_back(c.args[1]);
    // Both objects now in front get the leave animation 0x202 in the same frame in which the next
    // request starts.
    EXPECT_EQ(leave, (std::vector<uint32_t>{0x202, 0x202}));

    // The next switch waits for the front objects' leave parts.
    rk::g_log.clear();
    frame();
    EXPECT_EQ(sw(LAY_IFACE_STATE), 1u);
    // Nothing is loading any more, yet the new manager is held back while the front objects are
    // still leaving.
    EXPECT_EQ(updated(), (std::vector<uint32_t>{mgr_layout(0), mgr_iface(1)}));
    lk::end_part(a);
    frame();
    EXPECT_EQ(sw(LAY_IFACE_STATE), 1u);
    lk::end_part(b);
    rk::g_log.clear();
    frame();
    EXPECT_EQ(sw(LAY_IFACE_STATE), 2u);
    EXPECT_EQ(rk::calls_to(ui_layers::SET_FLOW_KEY)[0].args[0], mgr_iface(1));
    // Layer choice 2 creates the second layer's part alone, where choice 0 created both.
    ASSERT_EQ(rk::calls_to(ui_layers::CREATE_IN_LAYER).size(), 1u);
    EXPECT_EQ(rk::calls_to(ui_layers::CREATE_IN_LAYER)[0].args[1], 1u);
    EXPECT_EQ(rk::calls_to(ui_layers::CREATE_IN_LAYER)[0].args[2], LAY_IFACE_PARTS[2][1]);
}

TEST_F(LayeredFrames, SameInterfaceOnlyRefocusesWithTheNewPriority) {
    started();
    request(-1, 1, 0, 0);
    lk::g_loading.clear();
    frame();
    for (int i = 0; i < 3; ++i) {
        // Raising 0x8 on the parts before each frame lets the enter parts end and the repeats be
        // seen, so three frames are enough to settle.
        for (auto& [obj, flags] : lk::g_part_flags) flags |= 0x8;
        frame();
    }
    ASSERT_EQ(sw(LAY_IFACE_STATE), 3u);
    const uint32_t f = psp_read8(kScene + LAY_IFACE_FRONT);
    const uint32_t layer1 = sw(LAY_FOCUS + 12 * f + 4);
    // Planted so that its removal shows: asking for the set already on display also cancels a
    // pending change to another.
    psp_write16(kScene + LAY_PEND_SET, 2);
    rk::g_log.clear();
    request(-1, 1, 0, 44);
    EXPECT_EQ(sh(LAY_PEND_SET), 0xFFFFu);
    EXPECT_TRUE(rk::calls_to(ui_layers::LOAD_BUNDLE_FROM).empty());
    ASSERT_EQ(rk::calls_to(ui_layers::FOCUS).size(), 1u);
    // With both layers present, the focus goes to the object of layer 1.
    EXPECT_EQ(rk::calls_to(ui_layers::FOCUS)[0].args[1], layer1);
    EXPECT_EQ(rk::calls_to(ui_layers::SET_CURRENT_PRIORITY)[0].args[1], 44u);
    // Nothing requested: nothing changes, pending fields included.
    psp_write16(kScene + LAY_PEND_SELECTOR, 5);
    rk::g_log.clear();
    request(-1, -1, 0, 0);
    EXPECT_TRUE(rk::g_log.empty());
    EXPECT_EQ(sh(LAY_PEND_SELECTOR), 5u);
    // The current selector cancels a pending one.
    request(0, -1, 0, 0);
    // Selector 0 is still the current layout. Asking for it drops the pending 5 and makes no
    // manager call.
    EXPECT_EQ(sh(LAY_PEND_SELECTOR), 0xFFFFu);
    EXPECT_TRUE(rk::g_log.empty());
}

} // namespace
