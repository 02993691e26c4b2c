// The screen's parts, elements and text items as the set-up builds them,
// and the tab highlight.
#include "screen5_kit.h"
#include "guest/crt/exports.h"
#include "guest/ui/layers/exports.h"
#include "guest/ui/screens/exports.h"
#include "guest/ui/windows/exports.h"

#include <map>

namespace {

using namespace s5;

// Runs the whole set-up before each test, so the tests only read what it left behind: the recorded
// binds, parts, priorities and calls, and the object's fields.
struct Screen5Built : Screen5 {
    void SetUp() override {
        Screen5::SetUp();
        // The list has to be in place before the build, because the set-up ends with a view reset
        // that picks an entry from it. With {40, 41} and the cursor at 0 that pick is 40.
        list(0, 0, {40, 41});
        rk::call(MS5_SETUP, {kObj});
    }
    uint32_t slot_part(uint32_t k) {
        // Slot 10 has a part name of its own. The ten rows share one name and are told apart by
        // the numbers: row 3 is (13, 3).
        return k == 10 ? part_of(0xEB20Cu, 21, 0) : part_of(0xEB21Cu, 10 + k, k);
    }
};

// Every binding, in order: ids 0..208 with their animation, option bits and
// the part that is current, from the element table of the screen.
TEST_F(Screen5Built, ElementIdsZeroToTwoOhEightAndTheirBinds) {
    const uint32_t frame = part_of(0xEB19Cu, 0, 0), base = part_of(0xEB1A8u, 0, 0);
    std::vector<std::pair<uint32_t, Bind>> want;
    // Collects the expected binds in call order. The ids are written out by formula rather than
    // counted, so a bind that is missing or out of place shows up at its own index.
    auto add = [&](uint32_t id, uint32_t part, uint32_t anim, uint32_t bit0, uint32_t bit1) {
        want.push_back({id, {part, anim, bit0, bit1}});
    };
    for (uint32_t k = 0; k < 3; ++k) add(k, frame, k, k == 1, 1);
    for (uint32_t k = 0; k < 5; ++k) add(3 + k, base, k, k == 1, 1);
    add(8, part_of(0xEB1B4u, 6, 0), 10, 1, 1);
    const uint32_t tabs[3] = {part_of(0xEB238u, 5, 0), part_of(0xEB248u, 4, 0), part_of(0xEB258u, 3, 0)};
    // Each group takes eight ids, two for the tab and six for the panel levels, so group 1 holds
    // 17 to 24. The part numbers run the other way: group 0 has panel 2 and group 2 has panel 0.
    for (uint32_t g = 0; g < 3; ++g) {
        for (uint32_t i = 0; i < 2; ++i) add(9 + 8 * g + i, tabs[g], i, 1, 1);
        for (uint32_t q = 0; q < 6; ++q) add(11 + 8 * g + q, part_of(0xEB228u, 2 - g, 2 - g), q, 1, 1);
    }
    // The twelve marks alternate bit 0, which is set on the even ones: 33, 35 and so on up to 43.
    for (uint32_t j = 0; j < 12; ++j) add(33 + j, part_of(0xEB1C0u, 22, 0), j, j % 2 == 0, 1);
    add(45, slot_part(10), 0, 1, 1);
    add(46, slot_part(10), 1, 0, 1);
    for (uint32_t q = 0; q < 6; ++q) add(47 + q, part_of(0xEB228u, 3, 3), q, 1, 1);
    for (uint32_t q = 0; q < 6; ++q) add(53 + q, part_of(0xEB228u, 4, 4), q, 1, 1);
    // Three ids per row: row 0 has 59 to 61 and row 9 has 86 to 88, which is why the level marks
    // start at 89.
    for (uint32_t k = 0; k < 10; ++k)
        for (uint32_t e = 0; e < 3; ++e) add(59 + 3 * k + e, slot_part(k), e, e == 0, 1);
    // Twelve ids per row, six for each marks part. Row 9 has 197 to 202 and 203 to 208, which ends
    // the table.
    for (uint32_t k = 0; k < 10; ++k) {
        for (uint32_t q = 0; q < 6; ++q) add(89 + 12 * k + q, part_of(0xEB228u, 4, 5 + 2 * k), q, 1, 1);
        for (uint32_t q = 0; q < 6; ++q) add(95 + 12 * k + q, part_of(0xEB228u, 5, 6 + 2 * k), q, 1, 1);
    }
    // The sizes must match before the loop, which indexes the recorded binds by the expected
    // count. The groups add up to 3 + 5 + 1 + 24 + 12 + 2 + 12 + 30 + 120 = 209.
    ASSERT_EQ(g_binds.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        const auto& [id, bd] = g_binds[i];
        EXPECT_EQ(id, want[i].first) << i;
        EXPECT_EQ(bd.part, want[i].second.part) << id;
        EXPECT_EQ(bd.anim, want[i].second.anim) << id;
        EXPECT_EQ(bd.bit0, want[i].second.bit0) << id;
        EXPECT_EQ(bd.bit1, want[i].second.bit1) << id;
    }
    const Call line = nth(crt::PRINTF, 0);
    EXPECT_EQ(line.args[0], 0xEB294u);
    // The traced number is the count of ids handed out, one past the last id 208.
    EXPECT_EQ(line.args[1], 209u);
}

// The banner element restarts right after its bind; each row slot restarts
// its row value after its three binds, and only then anchors its text item.
TEST_F(Screen5Built, RestartsFollowTheirBindsAndPrecedeTheRowTexts) {
    // Keeps three kinds of call from the log in their original order, so that neighbours in this
    // list can be compared even when other calls lie between them.
    std::vector<std::pair<uint32_t, uint32_t>> seq; // callee, a1
    for (const Call& c : g_log)
        if (c.addr == ui_layers::BIND_ELEMENT || c.addr == ui_layers::RESTART_ELEMENT ||
            c.addr == ui_screens::BIND_ANCHOR)
            seq.push_back({c.addr, c.args[1]});
    // Finds the first matching call. A miss records a failure without ending the test and gives 0,
    // so callers assert that the index is above 0 before they look at the entry before it.
    auto at = [&](uint32_t addr, uint32_t a1) {
        for (size_t i = 0; i < seq.size(); ++i)
            if (seq[i] == std::make_pair(addr, a1)) return i;
        ADD_FAILURE() << "no call 0x" << std::hex << addr << " with " << std::dec << a1;
        return (size_t)0;
    };
    const size_t banner = at(ui_layers::RESTART_ELEMENT, 8);
    ASSERT_GT(banner, 0u);
    EXPECT_EQ(seq[banner - 1], std::make_pair((uint32_t)ui_layers::BIND_ELEMENT, 8u));
    for (uint32_t k = 0; k < 10; ++k) {
        // For row 0 the run is bind 61, restart 59, anchor 4; for row 9 it is bind 88, restart 86,
        // anchor 13.
        const size_t value = at(ui_layers::RESTART_ELEMENT, 59 + 3 * k);
        ASSERT_GT(value, 0u);
        ASSERT_LT(value + 1, seq.size());
        EXPECT_EQ(seq[value - 1], std::make_pair((uint32_t)ui_layers::BIND_ELEMENT, 61 + 3 * k)) << k;
        EXPECT_EQ(seq[value + 1], std::make_pair((uint32_t)ui_screens::BIND_ANCHOR, 4 + k)) << k;
    }
}

TEST_F(Screen5Built, FieldsHoldThePartsAndElementIds) {
    EXPECT_EQ(w(kObj + SCR5_FRAME_PART), part_of(0xEB19Cu, 0, 0));
    EXPECT_EQ(w(kObj + SCR5_BASE_PART), part_of(0xEB1A8u, 0, 0));
    EXPECT_EQ(w(kObj + SCR5_LIST_PART), part_of(0xEB1B4u, 6, 0));
    EXPECT_EQ(w(kObj + SCR5_CATEGORY_PART), part_of(0xEB1C0u, 22, 0));
    EXPECT_EQ(w(kObj + SCR5_TOGGLE_A), part_of(0xEB1D0u, 5, 0));
    EXPECT_EQ(w(kObj + SCR5_TOGGLE_B), part_of(0xEB1E4u, 7, 0));
    EXPECT_EQ(w(kObj + SCR5_TOGGLE_C), part_of(0xEB1F8u, 8, 0));
    for (uint32_t k = 0; k < 3; ++k) EXPECT_EQ(h(kObj + SCR5_FRAME_ELEMENTS + 2 * k), k);
    for (uint32_t k = 0; k < 5; ++k) EXPECT_EQ(h(kObj + SCR5_BASE_ELEMENTS + 2 * k), 3 + k);
    EXPECT_EQ(h(kObj + SCR5_BANNER), 8u);
    for (uint32_t j = 0; j < 12; ++j) EXPECT_EQ(h(kObj + SCR5_CATEGORY_MARKS + 2 * j), 33 + j);
    const uint32_t tab_names[3] = {0xEB238u, 0xEB248u, 0xEB258u};
    for (uint32_t g = 0; g < 3; ++g) {
        // Title items count down with the group: 19, 18, 17.
        EXPECT_EQ(h(kObj + SCR5_TITLE_ITEM + 2 * g), 19 - g);
        const uint32_t tab = kObj + SCR5_TABS + TAB_SIZE * g, panel = kObj + SCR5_PANELS + PANEL_SIZE * g;
        EXPECT_EQ(w(tab + TAB_PART), part_of(tab_names[g], 5 - g, 0));
        EXPECT_EQ(h(tab + TAB_ELEMENTS), 9 + 8 * g);
        EXPECT_EQ(h(tab + TAB_ELEMENTS + 2), 10 + 8 * g);
        // State 0 marks the highlighted tab, so a fresh screen starts on group 0.
        EXPECT_EQ(h(tab + TAB_STATE), g == 0 ? 0u : 1u);
        EXPECT_EQ(w(panel + PANEL_PART), part_of(0xEB228u, 2 - g, 2 - g));
        for (uint32_t q = 0; q < 6; ++q) EXPECT_EQ(h(panel + PANEL_LEVELS + 2 * q), 11 + 8 * g + q);
    }
    // The panel of group 0 is the third panel created under the list part.
    std::vector<uint32_t> panels;
    // The marks parts of the slots use this name too. Equal numbers below 3 leave just the three
    // panels, since the detail slot's pairs are (3, 3) and (4, 4) and the rows' numbers start at
    // 4.
    for (const Part& p : g_parts)
        if (p.name == 0xEB228u && p.tag < 3 && p.tag == p.instance) panels.push_back(p.addr);
    ASSERT_EQ(panels.size(), 3u);
    EXPECT_EQ(panels[2], w(kObj + SCR5_PANELS));
    // Slot 10 goes through the same loop as the rows but has its own ids, and the fields that only
    // one kind of slot is checked for are guarded by the row test.
    for (uint32_t k = 0; k <= 10; ++k) {
        const uint32_t s = ms5_slot(kObj, k);
        const bool row = k < 10;
        EXPECT_EQ(w(s + SLOT_PART), slot_part(k)) << k;
        EXPECT_EQ(h(s + SLOT_ROW_VALUE), row ? 59 + 3 * k : 45u);
        EXPECT_EQ(h(s + SLOT_ROW_ELEMENT), row ? 60 + 3 * k : 46u);
        if (row) {
            EXPECT_EQ(h(s + SLOT_ELEMENT), 61 + 3 * k);
        }
        EXPECT_EQ(h(s + SLOT_NAME_ITEM), row ? 4 + k : 0u);
        if (!row) {
            EXPECT_EQ(h(s + SLOT_INFO_ITEM), 1u);
        }
        EXPECT_EQ(w(s + SLOT_MARKS_A), row ? part_of(0xEB228u, 4, 5 + 2 * k) : part_of(0xEB228u, 3, 3));
        EXPECT_EQ(w(s + SLOT_MARKS_B), row ? part_of(0xEB228u, 5, 6 + 2 * k) : part_of(0xEB228u, 4, 4));
        // Row group parts are numbered in pairs, 2k and 2k + 1, so row 9 has 18 and 19. The detail
        // slot's pair has a different name and the numbers 0 and 1.
        EXPECT_EQ(w(s + SLOT_GROUP_A), row ? part_of(0xEB280u, 6, 2 * k) : part_of(0xEB268u, 5, 0));
        EXPECT_EQ(w(s + SLOT_GROUP_B),
                  row ? part_of(0xEB280u, 7, 2 * k + 1) : part_of(0xEB268u, 6, 1));
        for (uint32_t q = 0; q < 6; ++q) {
            EXPECT_EQ(h(s + SLOT_LEVEL_A + 2 * q), row ? 89 + 12 * k + q : 47 + q);
            EXPECT_EQ(h(s + SLOT_LEVEL_B + 2 * q), row ? 95 + 12 * k + q : 53 + q);
        }
    }
    // The last part focused is the second group part of row 9.
    EXPECT_EQ(g_current, part_of(0xEB280u, 7, 19));
}

TEST_F(Screen5Built, PrioritiesDisplayOptionsRestartsAndTextItems) {
    const uint32_t list_part = part_of(0xEB1B4u, 6, 0);
    // The list is compared as a whole, so it fixes the order in which priorities are set as well
    // as their values. Toggle C is absent: it gets its priority when the screen leaves by exit 2
    // or 3.
    std::vector<std::pair<uint32_t, uint32_t>> want = {{part_of(0xEB1A8u, 0, 0), 50}, {list_part, 40}};
    const uint32_t tabs[3] = {part_of(0xEB238u, 5, 0), part_of(0xEB248u, 4, 0), part_of(0xEB258u, 3, 0)};
    for (uint32_t g = 0; g < 3; ++g) {
        want.push_back({tabs[g], 39});
        want.push_back({part_of(0xEB228u, 2 - g, 2 - g), 38});
    }
    want.push_back({part_of(0xEB1C0u, 22, 0), 45});
    want.push_back({part_of(0xEB1D0u, 5, 0), 10});
    want.push_back({part_of(0xEB1E4u, 7, 0), 10});
    want.push_back({slot_part(10), 35});
    want.push_back({part_of(0xEB268u, 5, 0), 34});
    want.push_back({part_of(0xEB228u, 3, 3), 33});
    want.push_back({part_of(0xEB268u, 6, 1), 34});
    want.push_back({part_of(0xEB228u, 4, 4), 33});
    // All ten row parts get their priority in a first pass. The marks and group parts follow in a
    // second pass, row by row, so the two loops must not be merged.
    for (uint32_t k = 0; k < 10; ++k) want.push_back({slot_part(k), 45});
    for (uint32_t k = 0; k < 10; ++k)
        for (uint32_t m = 0; m < 2; ++m) {
            want.push_back({part_of(0xEB228u, 4 + m, 5 + 2 * k + m), 44});
            want.push_back({part_of(0xEB280u, 6 + m, 2 * k + m), 44});
        }
    EXPECT_EQ(g_priorities, want);
    const auto display = calls_to(ui_layers::RESTART_CURRENT);
    ASSERT_EQ(display.size(), 2u);
    EXPECT_EQ((std::vector<uint32_t>{display[0].args[1], display[0].args[2], display[0].args[3]}),
              (std::vector<uint32_t>{0, 0, 0}));
    EXPECT_EQ((std::vector<uint32_t>{display[1].args[1], display[1].args[2], display[1].args[3]}),
              (std::vector<uint32_t>{1, 0, 0}));
    const Call slot0 = nth(ui_windows::START_CUE, 0);
    // Elements 3 and 4 are the first two base elements, played on slot record 0.
    EXPECT_EQ(std::vector<uint32_t>(slot0.args.begin(), slot0.args.begin() + 6),
              (std::vector<uint32_t>{kPage, 0, 3, 0, 4, 0}));
    // Restarts before the view reset's level marks (ids 89 and up).
    std::vector<uint32_t> before_view;
    // The cut at 24 is the 14 fixed restarts and the ten row values. Later restarts come from the
    // view reset and depend on the planted list.
    for (uint32_t id : restarted())
        if (before_view.size() < 24) before_view.push_back(id);
    // Banner 8 comes first, then for each group its first tab element and last panel level: 9 and
    // 16, 17 and 24, 25 and 32. The tab highlight for group 0 gives 9, 18, 26. After that come the
    // first category mark 33, the detail value 45 and the last level of each detail marks part, 47
    // + 5 and 53 + 5.
    std::vector<uint32_t> want_restarts = {8, 9, 16, 17, 24, 25, 32, 9, 18, 26, 33, 45, 52, 58};
    for (uint32_t k = 0; k < 10; ++k) want_restarts.push_back(59 + 3 * k);
    EXPECT_EQ(before_view, want_restarts);
    std::vector<std::pair<uint32_t, uint32_t>> anchors, drawn;
    for (const Call& c : calls_to(ui_screens::BIND_ANCHOR)) anchors.push_back({c.args[1], c.args[2]});
    // Three titles, the detail slot's name and info items and ten row names make the 15 attached
    // items checked below.
    std::vector<std::pair<uint32_t, uint32_t>> want_anchors = {{17, 1}, {18, 2}, {19, 3}, {0, 0}, {1, 2}};
    for (uint32_t k = 0; k < 10; ++k) want_anchors.push_back({4 + k, 0});
    EXPECT_EQ(anchors, want_anchors);
    for (const Call& c : calls_to(ui_screens::ATTACH_ITEM)) EXPECT_EQ(c.args[2], c.args[1]);
    EXPECT_EQ(calls_to(ui_screens::ATTACH_ITEM).size(), 15u);
    for (const Call& c : calls_to(ui_screens::ITEM_TEXT_BY_STRING)) {
        EXPECT_EQ(c.args[3], 0xEB188u);
        drawn.push_back({c.args[1], c.args[2]});
    }
    EXPECT_EQ(drawn, (std::vector<std::pair<uint32_t, uint32_t>>{{17, 5}, {18, 5}, {19, 5}, {0, 9}, {1, 9}}));
    // Group parts start at animation 0 (then the view plays the group's).
    for (uint32_t k = 0; k <= 10; ++k) {
        EXPECT_EQ(h(ms5_slot(kObj, k) + SLOT_ANIM_A), 0u);
        EXPECT_EQ(h(ms5_slot(kObj, k) + SLOT_ANIM_B), 0u);
    }
    const auto anims = calls_to(ui_layers::RESTART_CURRENT_FRAME_GROUP);
    // Eleven slots with two group parts each give the first 22 calls. More may follow, because the
    // view reset plays animations of its own.
    ASSERT_GE(anims.size(), 22u);
    for (size_t i = 0; i < 22; ++i) {
        EXPECT_EQ((std::vector<uint32_t>{anims[i].args[1], anims[i].args[2], anims[i].args[3], anims[i].args[4]}),
                  (std::vector<uint32_t>{0, 1, 0, 0}))
            << i;
    }
    // The view reset ran: the cursor at 0 and the centre entry picked.
    EXPECT_EQ(h(kObj + SCR5_CURSOR), 0u);
    EXPECT_EQ(h(kObj + SCR5_PICKED), 40u);
}

TEST_F(Screen5, TabHighlightShowsLookZeroOnlyOnTheGroupsTab) {
    // The set-up does not run in this test, so the element ids the highlight reads from the tabs
    // are planted by hand.
    for (uint32_t g = 0; g < 3; ++g) {
        psp_write16(kObj + SCR5_TABS + TAB_SIZE * g + TAB_ELEMENTS, 9 + 8 * g);
        psp_write16(kObj + SCR5_TABS + TAB_SIZE * g + TAB_ELEMENTS + 2, 10 + 8 * g);
    }
    // Groups 3 and 0xFFFF match no tab, so all three tabs take state 1. Confirming the last group
    // leaves the tabs in this same state.
    for (uint32_t group : {0u, 1u, 2u, 3u, 0xFFFFu}) {
        g_log.clear();
        rk::call(MS5_TABS, {kObj, group});
        std::vector<uint32_t> want;
        for (uint32_t t = 0; t < 3; ++t) {
            const uint32_t state = t == group ? 0 : 1;
            EXPECT_EQ(h(kObj + SCR5_TABS + TAB_SIZE * t + TAB_STATE), state) << group;
            // Group 1 gives 10, 17, 26: its own tab shows its first element and the other two
            // their second.
            want.push_back(9 + 8 * t + state);
        }
        EXPECT_EQ(restarted(), want) << group;
    }
}

} // namespace

namespace {

using namespace s5;

// A piece entered with the state it keeps in registers and in the frame
// its start laid out (s0..s3 at sp+0, ra at sp+16) runs on from there and
// leaves through that frame.
TEST_F(Screen5, ASetUpPieceResumesFromItsRegistersAndFrame) {
    list(0, 0, {40});
    uint32_t* r = psp_cpu.gpr;
    // The stack pointer is kept to check at the end that the piece gave back the whole 32-byte
    // frame.
    const uint32_t sp = r[PSP_SP];
    r[PSP_SP] = sp - 32;
    // The saved registers get marker values unlike the live ones, so finding them in s0 to s3
    // afterwards proves they were reloaded from this frame.
    for (uint32_t i = 0; i < 4; ++i) psp_write32(sp - 32 + 4 * i, 0x5A000010u + i);
    psp_write32(sp - 32 + 16, 0); // back to the host
    r[PSP_S0] = kObj;
    // The running id count lives in s1 at this point, and the trace line prints it.
    r[PSP_S1] = 209;
    // The argument is deliberately not the object. The piece has to take the object from s0, or
    // the view reset would not reach it.
    kit::call(0x59CA4, {0xDEAD});
    const Call line = nth(crt::PRINTF, 0);
    EXPECT_EQ(line.args[0], 0xEB294u);
    EXPECT_EQ(line.args[1], 209u);
    EXPECT_EQ(h(kObj + SCR5_PICKED), 40u); // the view reset ran
    EXPECT_EQ(r[PSP_SP], sp);
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(r[PSP_S0 + i], 0x5A000010u + i);
}

} // namespace
