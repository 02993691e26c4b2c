// The switch pieces one by one: the layout switch start and its arms, the
// ready step and its arms, the interface switch start and show.
#include "layered_kit.h"
#include "guest/ui/layers/exports.h"

namespace {

using lk::kScene;
using lk::mgr_iface;
using lk::mgr_layout;
using lk::sh;
using lk::sw;

// Runs the guest's switch routines by address on a scene planted in guest memory, then checks the
// logged calls and the fields left behind. A switch has two halves: the start loads bundles into
// the back manager and normally leaves state 1, and the later step creates the parts and leaves
// state 2. The request routine at 0x2C360 starts a switch at once from state 3 and stores it as
// pending in states 1 and 2. Looping tests call lk::setup() per case because they count calls from
// zero; the others rely on the fixture for their starting state.
struct LayeredSwitch : lk::Fixture {};

TEST_F(LayeredSwitch, LayoutStartLoadsTheSelectedBundleIntoTheBackManager) {
    struct Case { int16_t sel; uint8_t back; int arm; uint32_t state, mark; };
    // Selectors 1 to 9 pick arm selector - 1, so 4 takes arm 3. Selectors 10 and -1 load nothing
    // yet still end in state 1 with the mark untouched, while 0 loads nothing, ends in state 3 and
    // sets the mark to 1.
    const Case cases[] = {
        {0, 0, -1, 3, 1}, {1, 0, 0, 1, 7}, {9, 0, 8, 1, 7}, {10, 0, -1, 1, 7}, {-1, 0, -1, 1, 7}, {4, 1, 3, 1, 7},
    };
    for (const Case& c : cases) {
        lk::setup();
        psp_write32(kScene + LAY_ARCHIVE, 0x1234);
        psp_write16(kScene + LAY_SELECTOR, (uint16_t)c.sel);
        psp_write8(kScene + LAY_LAYOUT_BACK, c.back);
        psp_write16(kScene + LAY_AT_ONCE, 7);
        rk::call(0x2BC80, {kScene});
        const uint32_t m = mgr_layout(c.back);
        // The tables are allocated once for every selector, including those that go on to load no
        // bundle.
        const auto tables = rk::calls_to(ui_layers::ALLOC_TABLES);
        ASSERT_EQ(tables.size(), 1u);
        EXPECT_EQ(tables[0].args[0], m);
        EXPECT_EQ(tables[0].args[1], 1u);
        EXPECT_EQ(tables[0].args[2], 0u);
        EXPECT_EQ(psp_read8(m + ui_layers::ui_layer_manager::LOAD_OPTION), 1u);
        EXPECT_EQ(psp_read32(m + ui_layers::ui_layer_manager::FLOW_KEY), 1u);
        EXPECT_EQ(psp_read32(mgr_layout(1 - c.back) + ui_layers::ui_layer_manager::FLOW_KEY), 0u) << c.sel;
        const auto loads = rk::calls_to(ui_layers::LOAD_BUNDLE_FROM);
        ASSERT_EQ(loads.size(), c.arm < 0 ? 0u : 1u) << c.sel;
        if (c.arm >= 0) {
            const uint32_t expect[6] = {m, 0x1234, 0, LAY_LAYOUT_NAMES + 20 * (uint32_t)c.arm, LAY_LAYOUT_LOAD, 0};
            for (size_t a = 0; a < 6; ++a) EXPECT_EQ(loads[0].args[a], expect[a]) << c.sel << " " << a;
            // The return address proves which arm made the call, as the call sites lie 0x3C bytes
            // apart: arm 3 gives 0x2BD3C + 0xB4 + 4 = 0x2BDF4.
            EXPECT_EQ(loads[0].ra, 0x2BD3Cu + 0x3C * (uint32_t)c.arm + 4);
        }
        EXPECT_EQ(sw(LAY_LAYOUT_STATE), c.state) << c.sel;
        EXPECT_EQ(sw(LAY_LAYOUT_STATE + 4), 0u);
        EXPECT_EQ(sh(LAY_AT_ONCE), c.mark) << c.sel;
    }
}

TEST_F(LayeredSwitch, TheJumpTableDecidesTheArm) {
    // Entry 0 of the table leads to arm 5: the word read is what counts.
    kit::plant32(LAY_LAYOUT_JUMPS, {0x2BE68});
    // Selector 1 reads entry 0 and would normally take arm 0. The planted address is 0x2BD3C + 5 *
    // 0x3C, so the name must come from 5 * 20 = 100 bytes into the list.
    psp_write16(kScene + LAY_SELECTOR, 1);
    rk::call(0x2BC80, {kScene});
    ASSERT_EQ(rk::calls_to(ui_layers::LOAD_BUNDLE_FROM).size(), 1u);
    EXPECT_EQ(rk::calls_to(ui_layers::LOAD_BUNDLE_FROM)[0].args[3], LAY_LAYOUT_NAMES + 100);
    // The ready step has its own table. The selector is still 1, so entry 0 is read again, and the
    // name at 128 = 8 * 16 shows that arm 8 ran.
    kit::plant32(LAY_READY_JUMPS, {0x2D79C});
    rk::call(0x2D580, {kScene});
    ASSERT_EQ(rk::calls_to(ui_layers::CREATE_IN_LAYER).size(), 1u);
    EXPECT_EQ(rk::calls_to(ui_layers::CREATE_IN_LAYER)[0].args[2], LAY_ROOT_NAMES + 128);
}

TEST_F(LayeredSwitch, ReadyStepStartsTheRootPartAndTheFade) {
    struct Case { int16_t sel; uint8_t back; uint16_t mark; int arm; uint32_t fade, mark_after; };
    // A mark of 1 gives a fade of 0xFF and a mark of 0 gives 0, whether or not the selector has an
    // arm; the mark ends at 0 either way.
    const Case cases[] = {
        {1, 0, 0, 0, 0, 0}, {9, 0, 0, 8, 0, 0}, {5, 1, 1, 4, 0xFF, 0}, {10, 0, 0, -1, 0, 0}, {-2, 1, 1, -1, 0xFF, 0},
    };
    for (const Case& c : cases) {
        lk::setup();
        psp_write16(kScene + LAY_SELECTOR, (uint16_t)c.sel);
        psp_write8(kScene + LAY_LAYOUT_BACK, c.back);
        psp_write16(kScene + LAY_AT_ONCE, c.mark);
        // 77 is neither possible result, so a step that forgot to write the fade would fail.
        psp_write16(kScene + LAY_FADE, 77);
        // This is the key value the layout start leaves; the step must clear it even when no part
        // is created.
        psp_write32(mgr_layout(c.back) + ui_layers::ui_layer_manager::FLOW_KEY, 1);
        rk::call(0x2D580, {kScene});
        const uint32_t m = mgr_layout(c.back);
        const auto made = rk::calls_to(ui_layers::CREATE_IN_LAYER);
        ASSERT_EQ(made.size(), c.arm < 0 ? 0u : 1u);
        if (c.arm >= 0) {
            const uint32_t expect[5] = {m, 0, LAY_ROOT_NAMES + 16 * (uint32_t)c.arm, 0, 1};
            for (size_t a = 0; a < 5; ++a) EXPECT_EQ(made[0].args[a], expect[a]) << c.sel;
        }
        // Without a created part there is no object to restart.
        const auto restart = rk::calls_to(ui_layers::RESTART_CURRENT);
        ASSERT_EQ(restart.size(), c.arm < 0 ? 0u : 1u) << c.sel;
        if (c.arm >= 0) {
            EXPECT_EQ(restart[0].args[0], m);
            EXPECT_EQ(restart[0].args[1], 1u);
            EXPECT_EQ(restart[0].args[2], 0u);
            EXPECT_EQ(restart[0].args[3], 0u);
        }
        EXPECT_EQ(layered_guard_count(LAY_GUARD_SELECTOR), c.arm < 0 ? 1u : 0u);
        EXPECT_EQ(psp_read32(m + ui_layers::ui_layer_manager::FLOW_KEY), 0u);
        EXPECT_EQ(sh(LAY_FADE), c.fade) << c.sel;
        EXPECT_EQ(sh(LAY_AT_ONCE), c.mark_after);
        EXPECT_EQ(sw(LAY_LAYOUT_STATE), 2u);
    }
}

TEST_F(LayeredSwitch, InterfaceStartAndShowFollowTheSetAndLayerChoice) {
    struct Case { int16_t set, choice; bool l0, l1; };
    // Choice 0 takes both layers, 1 only layer 0, 2 only layer 1, and 3 or -1 neither. Sets 0 and
    // 4 lie outside 1 to 3 and load nothing, even with choice 0.
    const Case cases[] = {
        {2, 0, true, true}, {1, 1, true, false}, {3, 2, false, true}, {2, 3, false, false},
        {1, -1, false, false}, {0, 0, false, false}, {4, 0, false, false},
    };
    for (const Case& c : cases) {
        lk::setup();
        psp_write32(kScene + LAY_ARCHIVE, 0x55);
        psp_write16(kScene + LAY_IFACE_SET, (uint16_t)c.set);
        psp_write16(kScene + LAY_LAYER_CHOICE, (uint16_t)c.choice);
        kit::plant8(kScene + LAY_IFACE_FRONT, {0, 1});
        kit::plant32(kScene + LAY_FOCUS, {0x09500000, 0});           // front record: a layer-0 object only
        // The two object words are nonzero on purpose: after the show, the word of a layer that
        // was not chosen must read 0, so a stale value would be caught.
        kit::plant32(kScene + LAY_FOCUS + 12, {0x111, 0x222, 31});    // back record: priority 31
        rk::call(0x2BFB4, {kScene});
        const uint32_t b = mgr_iface(1), f = mgr_iface(0);
        EXPECT_EQ(rk::calls_to(ui_layers::ALLOC_TABLES)[0].args[0], b);
        EXPECT_EQ(rk::calls_to(ui_layers::ALLOC_TABLES)[0].args[1], 2u);
        EXPECT_EQ(psp_read8(b + ui_layers::ui_layer_manager::LOAD_OPTION), 1u);
        std::vector<uint32_t> slots;
        for (const rk::Call& l : rk::calls_to(ui_layers::LOAD_BUNDLE_FROM)) {
            EXPECT_EQ(l.args[0], b);
            EXPECT_EQ(l.args[1], 0x55u);
            // Bundle names are 20 bytes long, two per set: set 2, layer 1 reads entry 2 * 1 + 1 =
            // 3, at offset 60.
            EXPECT_EQ(l.args[3], LAY_IFACE_BUNDLES + 20 * (2 * ((uint32_t)c.set - 1) + l.args[2]));
            EXPECT_EQ(l.args[4], l.args[2] == 0 ? 50000u : 100u);
            slots.push_back(l.args[2]);
        }
        std::vector<uint32_t> want;
        if (c.l0) want.push_back(0);
        if (c.l1) want.push_back(1);
        EXPECT_EQ(slots, want) << c.set << " " << c.choice;
        // The front's one object leaves with part 0x202.
        const auto parts = rk::calls_to(ui_layers::RESTART_CURRENT_ANIMATION_ID);
        ASSERT_EQ(parts.size(), 1u);
        EXPECT_EQ(parts[0].args[0], f);
        EXPECT_EQ(parts[0].args[1], 0x202u);
        EXPECT_EQ(rk::calls_to(ui_layers::FOCUS)[0].args[1], 0x09500000u);
        EXPECT_EQ(psp_read32(b + ui_layers::ui_layer_manager::FLOW_KEY), 1u);
        EXPECT_EQ(sw(LAY_IFACE_STATE), 1u);

        // Only the log is cleared. The show continues from the memory the start left, but the
        // start's own restart call must not enter the count below.
        rk::g_log.clear();
        rk::call(0x2E914, {kScene});
        std::vector<uint32_t> made;
        for (const rk::Call& m : rk::calls_to(ui_layers::CREATE_IN_LAYER)) {
            EXPECT_EQ(m.args[2], LAY_IFACE_PARTS[c.set - 1][m.args[1]]);
            made.push_back(m.args[1]);
        }
        EXPECT_EQ(made, want);
        EXPECT_EQ(sw(LAY_FOCUS + 12) != 0, c.l0);
        EXPECT_EQ(sw(LAY_FOCUS + 16) != 0, c.l1);
        const auto prio = rk::calls_to(ui_layers::SET_CURRENT_PRIORITY);
        ASSERT_EQ(prio.size(), c.l1 ? 1u : 0u);
        if (c.l1) {
            EXPECT_EQ(prio[0].args[1], 31u);
        }
        EXPECT_EQ(rk::calls_to(ui_layers::RESTART_CURRENT_ANIMATION_ID).size(), want.size());
        // Unlike the layout's ready step, the show keeps the key at 1 when it creates nothing,
        // though the state still moves to 2.
        EXPECT_EQ(psp_read32(b + ui_layers::ui_layer_manager::FLOW_KEY), want.empty() ? 1u : 0u);
        EXPECT_EQ(sw(LAY_IFACE_STATE), 2u);
    }
}

TEST_F(LayeredSwitch, InterfaceStartLeavesAFrontThatIsTheBackAlone) {
    // No front or back byte is planted, so both keep the fixture's values. Record 0 holds two
    // objects here, yet neither may be focused or restarted.
    kit::plant32(kScene + LAY_FOCUS, {0x09500000, 0x09500100});
    rk::call(0x2BFB4, {kScene});
    EXPECT_TRUE(rk::calls_to(ui_layers::RESTART_CURRENT_ANIMATION_ID).empty());
    EXPECT_TRUE(rk::calls_to(ui_layers::FOCUS).empty());
}

TEST_F(LayeredSwitch, RequestsWaitWhileTheirSwitchIsUnderWay) {
    struct Case { uint32_t layout_state, iface_state; bool layout_now, iface_now; };
    for (const Case& c : {Case{3, 3, true, true}, Case{1, 2, false, false}, Case{2, 1, false, false}}) {
        lk::setup();
        psp_write32(kScene + LAY_LAYOUT_STATE, c.layout_state);
        psp_write32(kScene + LAY_IFACE_STATE, c.iface_state);
        kit::plant8(kScene + LAY_IFACE_FRONT, {1, 1, 1, 1});
        psp_write16(kScene + LAY_SELECTOR, 2);
        psp_write16(kScene + LAY_IFACE_SET, 1);
        // The high halves are nonzero to show that only the low 16 bits reach the fields: selector
        // 5, set 2, layer 1, priority 9.
        rk::call(0x2C360, {kScene, 0x10005, 0x30002, 0x20001, 0x10009});
        EXPECT_EQ(sh(LAY_SELECTOR), c.layout_now ? 5u : 2u);
        // 0xFFFF marks an empty pending selector, set or layer; the pending priority rests at 0
        // instead.
        EXPECT_EQ(sh(LAY_PEND_SELECTOR), c.layout_now ? 0xFFFFu : 5u);
        EXPECT_EQ(psp_read8(kScene + LAY_LAYOUT_BACK), c.layout_now ? 0u : 1u);
        EXPECT_EQ(sh(LAY_IFACE_SET), c.iface_now ? 2u : 1u);
        EXPECT_EQ(sh(LAY_PEND_SET), c.iface_now ? 0xFFFFu : 2u);
        EXPECT_EQ(sh(LAY_PEND_LAYER), c.iface_now ? 0xFFFFu : 1u);
        EXPECT_EQ(sh(LAY_PEND_PRIORITY), c.iface_now ? 0u : 9u);
        EXPECT_EQ(psp_read8(kScene + LAY_IFACE_BACK), c.iface_now ? 0u : 1u);
        // The back index has just flipped from 1 to 0, so the new priority belongs in record 0, at
        // the start of LAY_FOCUS.
        if (c.iface_now) {
            EXPECT_EQ(sh(LAY_LAYER_CHOICE), 1u);
            EXPECT_EQ(psp_read16(kScene + LAY_FOCUS + FR_PRIORITY), 9u);
        }
        EXPECT_EQ(rk::calls_to(ui_layers::ALLOC_TABLES).size(), (c.layout_now ? 1u : 0u) + (c.iface_now ? 1u : 0u));
    }
}

} // namespace
