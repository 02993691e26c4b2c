// The preview sheet: the nine-frame slide, the note and bar-line objects,
// the rebuild's window, placement and bounds, and the tempo label.
#include "module_kit.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/gfx/display/exports.h"
#include "guest/play/draw/exports.h"

namespace {

using mk::kScene;

void entry(uint32_t k, uint32_t obj, int16_t y, uint8_t kind, uint8_t bar, uint32_t tempo = 0) {
    const uint32_t e = mod_entry(kScene, k);
    kit::plant32(e, {obj});
    kit::plant16(e + PV_Y, {(uint16_t)y});
    kit::plant8(e + PV_KIND, {kind, bar});
    kit::plant32(e + PV_TEMPO, {tempo});
}

// Bar lines 3 (base 100) and 4 (base 40), a note at 70; the base line at 160.
void slide_sheet(uint8_t direction, int16_t bar) {
    mk::setup();
    const uint32_t base = mk::object(9);
    kit::plant32(kScene + MS_BASELINE, {base});
    kit::plant16(base + gfx_display::display_object::PLACE_Y, {160});
    for (uint32_t k = 0; k < 3; ++k) kit::fill(mk::object(k), 0x200, 0);
    entry(0, mk::object(0), 100, 10, 3);
    entry(1, mk::object(1), 70, 1, 0);
    entry(2, mk::object(2), 40, 10, 4);
    entry(3, 0, 10, 10, 4); // no object: never matched, never moved
    kit::plant16(kScene + MS_ENTRY_COUNT, {4});
    kit::plant8(kScene + MS_SCROLL, {direction, 0});
    kit::plant16(kScene + MS_FIRST, {(uint16_t)bar});
    psp_write16(mk::object(1) + gfx_display::display_object::FLAGS, 0x25);
}

TEST(ModuleSceneSheet, NineFrameSlide) {
    struct Case { uint8_t direction; int16_t bar; int32_t distance; };
    // lowered (1) to bar 4: A = bar line 3, B = bar line 4: +60, applied as -D;
    // raised (2) to bar 5: A = 3, B = 4 again, applied as +D; raised to bar 9:
    // nothing matches, A = the base line 160, B = 0.
    for (const Case& c : {Case{1, 4, -60}, Case{2, 5, 60}, Case{2, 9, 160}}) {
        slide_sheet(c.direction, c.bar);
        for (uint32_t s = 0; s < 9; ++s) {
            const uint32_t more = rk::call(0x000281A4, {kScene});
            EXPECT_EQ(more, s < 8 ? 1u : 0u) << s;
            EXPECT_EQ(psp_read8(kScene + MS_SCROLL_STEP), s < 8 ? s + 1 : 0u);
            const int32_t d = c.distance * (int32_t)s / 8;
            EXPECT_EQ(mk::s16(mk::object(0) + gfx_display::display_object::PLACE_Y), 100 + d) << s;
            EXPECT_EQ(mk::s16(mk::object(1) + gfx_display::display_object::PLACE_Y), 70 + d) << s;
            EXPECT_EQ(mk::s16(mk::object(2) + gfx_display::display_object::PLACE_Y), 40 + d) << s;
        }
        EXPECT_EQ(psp_read16(mk::object(1) + gfx_display::display_object::FLAGS), 0x05u);
        EXPECT_EQ(mk::s16(mod_entry(kScene, 0) + PV_Y), 100);
    }
}

TEST(ModuleSceneSheet, SlideTruncatesTowardZero) {
    slide_sheet(2, 5);
    kit::plant16(mod_entry(kScene, 2) + PV_Y, {109}); // A - B = -9
    rk::call(0x000281A4, {kScene});
    rk::call(0x000281A4, {kScene});
    EXPECT_EQ(mk::s16(mk::object(0) + gfx_display::display_object::PLACE_Y), 100 - 1);
}

TEST(ModuleSceneSheet, NoteObjectRowsByVariant) {
    // Row cases: variants 0..6 name the cases in the table; 7, huge and -1 use row 0.
    const uint32_t cases[7] = {0x00028370, 0x00028378, 0x00028380, 0x00028370, 0x00028378, 0x00028380, 0x00028370};
    const uint32_t rows[7] = {2, 1, 0, 2, 1, 0, 2};
    for (uint32_t v : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 0x12345u, 0xFFFFFFFFu}) {
        mk::setup();
        for (uint32_t k = 0; k < 7; ++k) kit::plant32(MOD_NOTE_CASES + 4 * k, {cases[k]});
        for (uint32_t row = 0; row < 3; ++row)
            for (uint32_t lane = 0; lane < 9; ++lane) kit::plant16(MOD_NOTE_ELEMENTS + 18 * row + 2 * lane, {(uint16_t)(100 * row + lane)});
        for (uint32_t lane = 0; lane < 9; ++lane) kit::plant16(MOD_LANE_LOCATORS + 2 * lane, {(uint16_t)(0x300 + lane)});
        kit::plant32(data_progress::globals::PLAY_REQUEST + RQ_VARIANT, {v});
        const uint32_t frame = mk::object(60);
        kit::plant32(kScene + MS_NOTE_FRAME, {frame});
        mk::g_locators[{frame, 0x305}] = {33, 44};
        mk::g_width[v < 7 ? 100 * rows[v] + 5 : 5] = -1;
        const uint32_t obj = rk::call(0x00028310, {kScene, 0, 0x10005});
        const uint32_t row = v < 7 ? rows[v] : 0;
        ASSERT_NE(obj, 0u);
        const auto p = mk::calls(gfx_bundles::LAYER_TABLE_MOVE)[0];
        EXPECT_EQ((std::vector<uint32_t>{p.args[1], p.args[2], p.args[3], p.args[4]}),
                  (std::vector<uint32_t>{0, 2, 100 * row + 5, 0x2E})) << v;
        EXPECT_EQ(psp_read16(obj + gfx_display::display_object::FLAGS), 0xFu);
        EXPECT_EQ(mk::s16(obj + gfx_display::display_object::PIVOT), 0); // -1 / 32
        EXPECT_EQ(mk::s16(obj + gfx_display::display_object::PIVOT_Y), 6);
        EXPECT_EQ((std::vector<int32_t>{mk::s16(obj + gfx_display::display_object::PLACE),
                                        mk::s16(obj + gfx_display::display_object::PLACE_Y)}),
                  (std::vector<int32_t>{33, 44}));
        const auto d = mk::calls(gfx_display::SET_RECT_MODE)[0];
        EXPECT_EQ((std::vector<uint32_t>{d.args[0], d.args[2]}), (std::vector<uint32_t>{mk::kBundles + 0x200, 1}));
    }
}

TEST(ModuleSceneSheet, BarLineObjectAndRefusedPlacement) {
    mk::setup();
    const uint32_t frame = mk::object(60), old = mk::object(61);
    kit::fill(old, 0x200, 0);
    kit::plant32(old + gfx_display::display_object::END, {0x77});
    kit::plant32(kScene + MS_FRAME, {frame});
    mk::g_locators[{frame, 0x18B}] = {-5, 12};
    EXPECT_EQ(rk::call(0x00028460, {kScene, old}), old);
    const auto p = mk::calls(gfx_bundles::LAYER_TABLE_MOVE)[0];
    EXPECT_EQ((std::vector<uint32_t>{p.args[1], p.args[2], p.args[3], p.args[4]}), (std::vector<uint32_t>{old, 0, 16, 0x31}));
    EXPECT_EQ(psp_read16(old + gfx_display::display_object::FLAGS), 5u);
    EXPECT_EQ(mk::w(old + gfx_display::display_object::POS), 0x77u);
    EXPECT_EQ((std::vector<int32_t>{mk::s16(old + gfx_display::display_object::PLACE),
                                    mk::s16(old + gfx_display::display_object::PLACE_Y)}),
              (std::vector<int32_t>{-5, 12}));
    mk::setup();
    mk::g_place_ok = [](uint32_t) { return false; };
    EXPECT_EQ(rk::call(0x00028460, {kScene, 0}), 0u);
    EXPECT_EQ(rk::callees(), (std::vector<uint32_t>{gfx_bundles::LAYER_TABLE_MOVE}));
}

// A chart of bars 1000 apart, base line y0 = 300, span L = 400.
void sheet_chart(uint32_t bars, int16_t first, int16_t last, uint8_t selector) {
    mk::setup();
    mk::chart(mk::bars_chart(bars));
    const uint32_t base = mk::object(200);
    kit::fill(base, 0x200, 0);
    kit::plant16(base + gfx_display::display_object::PLACE_Y, {300});
    kit::plant32(kScene + MS_BASELINE, {base});
    kit::plant16(kScene + MS_FIRST, {(uint16_t)first, (uint16_t)last});
    kit::plant8(kScene + MS_SELECTOR, {selector});
}

std::vector<uint32_t> entry_bars() {
    std::vector<uint32_t> out;
    for (uint32_t k = 0; k < psp_read16(kScene + MS_ENTRY_COUNT); ++k) {
        const uint32_t e = mod_entry(kScene, k);
        out.push_back(psp_read8(e + PV_KIND) == 10 ? psp_read8(e + PV_BAR) : 100 + psp_read8(e + PV_BAR));
    }
    return out;
}

TEST(ModuleSceneSheet, RebuildWindowAroundTheEditedBar) {
    struct Case { int16_t first, last; uint8_t selector; std::vector<uint32_t> bars; };
    // Window T[i-1] .. T[i+2] of bar b (i = b - 1); notes show as 100.
    const Case cases[] = {
        {1, 8, 0, {0, 100, 1, 100, 2}},                     // bar 1: from T[0]
        {5, 8, 0, {3, 100, 4, 100, 5, 100, 6}},
        {5, 8, 1, {6, 100, 7}},                             // bar 8 = n: up to T[7]
        {5, 7, 1, {5, 100, 6, 100, 7}},                     // bar 7 = n - 1: up to T[7]
    };
    for (const Case& c : cases) {
        sheet_chart(8, c.first, c.last, c.selector);
        // A note before the first bar line: outside every window.
        std::vector<mk::Ev> ev = mk::bars_chart(8);
        ev.insert(ev.begin(), {500, 3, EV_NOTE, 0});
        mk::chart(ev);
        kit::plant32(mk::kBarTable - 4, {0});
        rk::call(0x00028B58, {kScene});
        EXPECT_EQ(entry_bars(), c.bars) << c.first << " " << c.last << " " << (int)c.selector;
    }
}

TEST(ModuleSceneSheet, RebuildPlacesHidesAndCarriesTheTempo) {
    sheet_chart(8, 5, 8, 0);
    // A tempo change before the window, one inside it.
    std::vector<mk::Ev> ev = mk::bars_chart(8);
    ev.insert(ev.begin() + 1, {1200, 0, EV_TEMPO, 150});
    ev.insert(ev.begin() + 9, {4800, 0, EV_TEMPO, 90});
    mk::chart(ev);
    // Old entries: unlinked and cleared first.
    kit::fill(mk::object(300), 0x200, 0);
    entry(0, mk::object(300), 1, 10, 9, 9);
    kit::plant16(kScene + MS_ENTRY_COUNT, {1});
    rk::call(0x00028B58, {kScene});
    EXPECT_EQ(mk::calls(gfx_display::UNLINK_OBJECT)[0].args[1], mk::object(300));
    const uint32_t n = psp_read16(kScene + MS_ENTRY_COUNT);
    ASSERT_EQ(n, 7u);
    // Bar line 3 at 4000 = T[4] - 1000: q = (-1033 * 400) / 400 = -1033;
    // y = (300 - 400) + (400 + 1033) = 1333, less 2: hidden (more than 6 below).
    const uint32_t e0 = mod_entry(kScene, 0), obj0 = mk::w(e0);
    EXPECT_EQ(mk::s16(e0 + PV_Y), 1331);
    EXPECT_EQ(mk::s16(obj0 + gfx_display::display_object::PLACE_Y), 1331);
    EXPECT_NE(psp_read16(obj0 + gfx_display::display_object::FLAGS) & 0x20, 0u);
    EXPECT_EQ(mk::w(e0 + PV_TEMPO), 150u);
    // Bar line 4 at T[4]: q = -33 * 400 / 400 = -33, y = -100 + 433 - 2 = 331: hidden;
    // the note at 5500: q = 467, y = -100 - 67 - 4 = -171: shown.
    EXPECT_EQ(mk::s16(mod_entry(kScene, 2) + PV_Y), 331);
    EXPECT_EQ(mk::w(mod_entry(kScene, 2) + PV_TEMPO), 90u);
    EXPECT_EQ(mk::s16(mod_entry(kScene, 3) + PV_Y), -171);
    EXPECT_EQ(psp_read16(mk::w(mod_entry(kScene, 3)) + gfx_display::display_object::FLAGS) & 0x20, 0u);
    // The label shows the tempo with bar line 5 (the one that ends bar 5).
    const uint32_t label = mk::w(kScene + MS_TEMPO_LABEL);
    ASSERT_NE(label, 0u);
    EXPECT_EQ(mk::w(mk::w(label + NR_SLOTS + 4) + gfx_display::display_object::POS), 9u * 128);
}

// Exactly 6 below the base line stays visible, 7 below is hidden.
TEST(ModuleSceneSheet, HiddenBelowTheBaseLineBySix) {
    for (uint32_t span : {400u, 0u}) {
        for (int extra : {0, 1}) {
            sheet_chart(4, 1, 4, 0);
            // a note at T[0] + 23 - extra: q = -10 - extra when L = 400, y = 296 - q.
            mk::chart({{1000, 0, EV_MARKER, 0}, {(uint32_t)(1023 - extra), 0, EV_NOTE, 0}, {2000, 0, EV_MARKER, 1},
                       {3000, 0, EV_END, 0}});
            mk::g_answer[play_draw::BACK_SPAN] = span;
            rk::call(0x00028B58, {kScene});
            const uint32_t obj = mk::w(mod_entry(kScene, 1));
            ASSERT_NE(obj, 0u);
            if (span == 0) {
                // the guest divide by 0: q = 1 for a negative dividend.
                EXPECT_EQ(mk::s16(obj + gfx_display::display_object::PLACE_Y), 295);
                continue;
            }
            EXPECT_EQ(mk::s16(obj + gfx_display::display_object::PLACE_Y), 306 + extra);
            EXPECT_EQ((psp_read16(obj + gfx_display::display_object::FLAGS) & 0x20) != 0, extra == 1);
        }
    }
}

TEST(ModuleSceneSheet, EndEventAndNoChart) {
    sheet_chart(8, 5, 8, 0);
    std::vector<mk::Ev> ev = mk::bars_chart(8);
    ev.insert(ev.begin() + 9, {4600, 0, EV_END, 0});
    mk::chart(ev);
    rk::call(0x00028B58, {kScene});
    EXPECT_EQ(entry_bars(), (std::vector<uint32_t>{3, 100, 4}));
    // No chart: entries cleared, the count kept, the label at 000.
    kit::plant32(mk::kContext + PC_CHART, {0});
    rk::call(0x00028B58, {kScene});
    EXPECT_EQ(psp_read16(kScene + MS_ENTRY_COUNT), 3u);
    EXPECT_EQ(mk::w(mod_entry(kScene, 0)), 0u);
    const uint32_t label = mk::w(kScene + MS_TEMPO_LABEL);
    EXPECT_EQ(mk::w(mk::w(label + NR_SLOTS + 8) + gfx_display::display_object::POS), 0u);
}

// The guards: more than 500 window entries are passed over; a chart without
// an end event stops at its counted events. Nearest edges: exactly 500
// entries, and the end event as the last counted event (the cases above).
TEST(ModuleSceneSheet, FullSheetAndChartWithoutEnd) {
    for (uint32_t notes : {497u, 498u}) {
        sheet_chart(4, 1, 4, 0);
        std::vector<mk::Ev> ev = {{1000, 0, EV_MARKER, 0}};
        for (uint32_t k = 0; k < notes; ++k) ev.push_back({1001 + k, 1, EV_NOTE, 0});
        ev.push_back({1600, 0, EV_MARKER, 1});
        ev.push_back({1700, 0, EV_TEMPO, 77});
        ev.push_back({2000, 0, EV_MARKER, 2});
        ev.push_back({2500, 0, EV_END, 0});
        mk::chart(ev);
        rk::call(0x00028B58, {kScene});
        EXPECT_EQ(psp_read16(kScene + MS_ENTRY_COUNT), 500u);
        EXPECT_EQ(module_scene_guard_count(MOD_GUARD_ENTRIES_FULL), notes == 497 ? 0u : 1u);
        EXPECT_EQ(psp_read8(mod_entry(kScene, 499) + PV_BAR), notes == 497 ? 2u : 1u);
        EXPECT_EQ(psp_read8(mod_entry(kScene, 499) + PV_KIND), 10u);
    }
    sheet_chart(4, 1, 4, 0);
    mk::chart({{1000, 0, EV_MARKER, 0}, {1500, 1, EV_NOTE, 0}, {2000, 0, EV_MARKER, 1}});
    kit::plant32(mk::kEvents + 24, {1900, 0x00000900, 1900, 0x00000900}); // kind 9 beyond: not counted
    rk::call(0x00028B58, {kScene});
    EXPECT_EQ(psp_read16(kScene + MS_ENTRY_COUNT), 3u);
    EXPECT_EQ(module_scene_guard_count(MOD_GUARD_EVENT_COUNT), 1u);
}

TEST(ModuleSceneSheet, TempoLabelTakesTheBarLineThatEndsTheBar) {
    mk::setup();
    entry(0, mk::object(1), 0, 10, 4, 111);
    entry(1, 0, 0, 10, 5, 555);       // no object: never matched
    entry(2, mk::object(2), 0, 1, 5, 444); // a note
    entry(5, mk::object(5), 0, 7, 5, 666); // another kind (the count stops before it)
    entry(3, mk::object(3), 0, 10, 5, 222);
    entry(4, mk::object(4), 0, 10, 5, 333);
    kit::plant16(kScene + MS_ENTRY_COUNT, {5});
    kit::plant16(kScene + MS_FIRST, {5, 4});
    // Another kind first in the search: never matched.
    const uint32_t e2 = mod_entry(kScene, 2);
    kit::plant8(e2 + PV_KIND, {7});
    kit::plant32(e2 + PV_TEMPO, {444});
    struct Case { uint8_t selector; uint32_t hundreds, tens, ones; };
    for (const Case& c : {Case{0, 2, 2, 2}, Case{1, 1, 1, 1}}) {
        kit::plant8(kScene + MS_SELECTOR, {c.selector});
        kit::plant32(kScene + MS_TEMPO_LABEL, {0});
        rk::call(0x00028ABC, {kScene});
        const uint32_t label = mk::w(kScene + MS_TEMPO_LABEL);
        EXPECT_EQ(mk::w(mk::w(label + NR_SLOTS) + gfx_display::display_object::POS) / 128, c.hundreds);
        EXPECT_EQ(mk::w(mk::w(label + NR_SLOTS + 8) + gfx_display::display_object::POS) / 128, c.ones);
        EXPECT_EQ(mk::w(label + NR_VALUE), c.selector == 0 ? 222u : 111u);
    }
}

} // namespace
