// The records screen's element build.
#include "records_kit.h"
#include "guest/scenes/exports.h"
#include "guest/ui/layers/exports.h"
#include "guest/ui/screens/exports.h"
#include "guest/ui/windows/exports.h"

#include <tuple>

namespace {

using rc::Call;
using rc::kObj;
using rc::kPage;

// Runs the element build 0x4F3C4 on the kit's world and checks it from two sides: the fields it
// leaves in the screen object, and the order and arguments of the calls it logs. Each test starts
// from rc::world() and clears the log before the build, so calls made by the constructor and init
// are not counted. layer() gives the address that the kit's attached-object fake returns for an id
// and key, which lets the tests tie a stored pointer or a focus call to one object.
uint32_t layer(uint32_t id, uint32_t key) { return rc::kLayer + 0x100 * id + key; }

// Pins the whole layout of one build: which objects are created and where they are kept, then the
// numbering of elements and text slots, then the logged bindings, titles and priorities. The
// numbers are linked, because a row stores the same element and slot numbers that the binding
// calls must use, so a change in numbering has to be made in both halves.
TEST(RecordsBuild, LayerObjectsInOrderWithTheirPartsAndKeys) {
    rc::world();
    mk::g_log.clear();
    {
        // The fields of the build's table and the profile table (the ranking
        // the build draws sorts it); every byte keeps what init left, so the
        // check sees each byte the build writes.
        kit::Untouched u(kObj, 0x2D8, {{0, 0x2D8}});
        mk::call(0x4F3C4, {kObj});
        // The shapes follow the tables. Seven 4-byte ranges 16 apart are the icon pointers. The
        // 10-byte ranges are rows with a pointer and three 16-bit fields, whose last two bytes
        // must stay untouched, and the ten 12-byte ranges from 324 are the ranking rows, which are
        // written in full.
        EXPECT_TRUE(u.only({{36, 4}, {40, 8}, {48, 4}, {52, 4}, {56, 6}, {62, 2}, {64, 12}, {76, 4}, {80, 4},
                            {84, 2}, {88, 4}, {92, 2}, {96, 4}, {100, 2}, {104, 4}, {108, 2}, {112, 4}, {116, 2},
                            {120, 4}, {124, 2}, {128, 4}, {144, 4}, {160, 4}, {176, 4}, {192, 4}, {208, 4},
                            {224, 4}, {240, 10}, {252, 10}, {264, 10}, {276, 10}, {288, 10}, {300, 10}, {312, 10},
                            {324, 12}, {336, 12}, {348, 12}, {360, 12}, {372, 12}, {384, 12}, {396, 12}, {408, 12},
                            {420, 12}, {432, 12}, {444, 16}, {460, 10}, {472, 10}, {484, 10}, {496, 10}, {508, 10},
                            {520, 10}, {532, 10}, {544, 10}, {556, 10}, {568, 10}, {600, 124}}));
    }
    mk::g_log.clear();
    // The build runs a second time on the same object with an empty log, so the lists below
    // describe exactly one build.
    mk::call(0x4F3C4, {kObj});
    std::vector<std::tuple<uint32_t, uint32_t, uint32_t>> got, want = {
        {4, RC_PART_4, 0}, {5, RC_PART_5, 0}, {6, RC_PART_6, 0}, {30, RC_PART_30, 0}, {10, RC_PART_ROW0, 0}};
    // The first list row has its own part and key 0; the other nine share a part and use their id
    // as key, so row 3 is id 13 with key 13.
    for (uint32_t i = 1; i < 10; ++i) want.emplace_back(10 + i, RC_PART_ROW, 10 + i);
    want.insert(want.end(), {{90, RC_PART_90, 0}, {91, RC_PART_90, 1}, {31, RC_PART_31, 0}, {40, RC_PART_40, 0},
                             {41, RC_PART_40, 1}});
    for (uint32_t i = 0; i < 4; ++i) want.emplace_back(80 + i, RC_PART_DIGIT, i);
    // Ids repeat between the tables and the key tells the objects apart: id 11 is list row 1 with
    // key 11 and entry row 0 with key 0. Id 30 likewise occurs with key 0 and, as ranking row 9,
    // with key 9.
    for (uint32_t i = 0; i < 7; ++i) want.emplace_back(11 + i, RC_PART_ENTRY, i);
    for (uint32_t i = 0; i < 10; ++i) want.emplace_back(21 + i, RC_PART_RANK, i);
    for (uint32_t i = 0; i < 7; ++i) want.emplace_back(50 + i, RC_PART_ICON, i);
    for (const Call& c : mk::calls_to(ui_layers::CREATE_ATTACHED)) got.emplace_back(c.args[1], c.args[2], c.args[3]);
    EXPECT_EQ(got, want);
    const std::vector<Call> roots = mk::calls_to(ui_layers::CREATE_IN_LAYER);
    ASSERT_EQ(roots.size(), 2u);
    EXPECT_EQ(mk::args(roots[0], 5), (std::vector<uint32_t>{mk::kLm, 0, 0xE85A8u, 0, 1}));
    EXPECT_EQ(mk::args(roots[1], 5), (std::vector<uint32_t>{mk::kLm, 0, 0xE85B8u, 0, 1}));
    // Where each object is kept.
    const std::pair<uint32_t, uint32_t> kept[] = {
        {RC_ROOT_A, rc::kLayer + 0xA00}, {RC_ROOT_B, rc::kLayer + 0xB00}, {RC_OBJ4, layer(4, 0)},
        {RC_OBJ5, layer(5, 0)},   {RC_OBJ6, layer(6, 0)},   {RC_OBJ30, layer(30, 0)}, {RC_OBJ91, layer(91, 1)},
        {RC_OBJ90, layer(90, 0)}, {RC_OBJ31, layer(31, 0)}, {RC_OBJ41, layer(41, 1)}, {RC_OBJ40, layer(40, 0)}};
    for (auto [at, v] : kept) {
        EXPECT_EQ(mk::w(kObj + at), v) << at;
    }
    for (uint32_t i = 0; i < 10; ++i) {
        EXPECT_EQ(mk::w(kObj + RC_LIST_ROWS + 12 * i), layer(10 + i, i ? 10 + i : 0));
        EXPECT_EQ(mk::h(kObj + RC_LIST_ROWS + 12 * i + ROW_ELEMENT), 29 + i);
        EXPECT_EQ(mk::h(kObj + RC_LIST_ROWS + 12 * i + ROW_A), i);
        EXPECT_EQ(mk::h(kObj + RC_LIST_ROWS + 12 * i + ROW_B), i);
        EXPECT_EQ(mk::w(kObj + RC_RANK_ROWS + 12 * i), layer(21 + i, i));
        EXPECT_EQ(mk::h(kObj + RC_RANK_ROWS + 12 * i + ROW_ELEMENT), 17 + i);
        // A ranking row owns three text slots in a run, so row 2 has 31, 32 and 33. List rows use
        // slots 0 to 9 and entry rows 10 to 23, which keeps the ranges apart.
        for (uint32_t n = 0; n < 3; ++n) {
            EXPECT_EQ(mk::h(kObj + RC_RANK_ROWS + 12 * i + ROW_A + 2 * n), 25 + 3 * i + n);
        }
    }
    for (uint32_t i = 0; i < 7; ++i) {
        EXPECT_EQ(mk::w(kObj + RC_ENTRY_ROWS + 12 * i), layer(11 + i, i));
        EXPECT_EQ(mk::h(kObj + RC_ENTRY_ROWS + 12 * i + ROW_ELEMENT), 10 + i);
        // An entry row owns two neighbouring slots: row 3 has 16 and 17.
        EXPECT_EQ(mk::h(kObj + RC_ENTRY_ROWS + 12 * i + ROW_A), 10 + 2 * i);
        EXPECT_EQ(mk::h(kObj + RC_ENTRY_ROWS + 12 * i + ROW_B), 11 + 2 * i);
        EXPECT_EQ(mk::w(kObj + RC_ICONS + 16 * i), layer(50 + i, i));
        // The word behind the icon pointer still has the kit's filler, so neither init nor the
        // build has written it.
        EXPECT_EQ(mk::w(kObj + RC_ICONS + 16 * i + 4), 0xA5A5A5A5u);
    }
    const std::pair<uint32_t, uint32_t> elements[] = {{RC_E0, 0}, {RC_E1, 1}, {RC_E2, 2}, {RC_E3, 3}, {RC_E4, 4},
                                                      {RC_E5, 5}, {RC_E6, 6}, {RC_E7, 7}, {RC_E8, 8}, {RC_E9, 9},
                                                      {RC_E27, 27}, {RC_E28, 28}};
    for (auto [at, e] : elements) {
        EXPECT_EQ(mk::h(kObj + at), e) << at;
    }
    for (uint32_t n = 0; n < 3; ++n) {
        EXPECT_EQ(mk::h(kObj + RC_ASK_SLOTS + 2 * n), 56 + n);
    }
    EXPECT_EQ(mk::h(kObj + RC_TITLE_SLOT), 59u);
    EXPECT_EQ(mk::h(kObj + RC_CHOICE), 0u);
    EXPECT_EQ(mk::h(kObj + RC_ENTRY), 0u);
    EXPECT_EQ(mk::args(mk::nth(ui_windows::START_CUE, 0), 6), (std::vector<uint32_t>{kPage, 0, 2, 0, 3, 0}));
    EXPECT_EQ(mk::args(mk::nth(ui_layers::SET_ELEMENT_SHOWN, 0), 3), (std::vector<uint32_t>{mk::kLm, 0, 0}));
    // The element bindings: (element, animation, f, g).
    std::vector<std::vector<uint32_t>> binds;
    for (const Call& c : mk::calls_to(ui_layers::BIND_ELEMENT)) binds.push_back({c.args[1], c.args[2], c.args[3], c.args[4]});
    // Elements are bound in rising order from 0 to 38, 39 calls in all: ten single ones, seven
    // entry rows, ten ranking rows, two more singles and ten list rows.
    std::vector<std::vector<uint32_t>> want_binds = {{0, 0, 1, 0}, {1, 1, 1, 0}, {2, 0, 0, 1}, {3, 1, 1, 1},
                                                     {4, 2, 0, 1}, {5, 3, 0, 1}, {6, 1, 1, 1}, {7, 0, 1, 1},
                                                     {8, 0, 1, 1}, {9, 0, 1, 1}};
    for (uint32_t i = 0; i < 7; ++i) want_binds.push_back({10 + i, 0, 1, 1});
    for (uint32_t i = 0; i < 10; ++i) want_binds.push_back({17 + i, 0, 1, 1});
    want_binds.push_back({27, 0, 1, 1});
    want_binds.push_back({28, 1, 1, 1});
    for (uint32_t i = 0; i < 10; ++i) want_binds.push_back({29 + i, 0, 1, 1});
    EXPECT_EQ(binds, want_binds);
    // Text slots: bound to a sub-part, then laid out as themselves.
    std::vector<std::pair<uint32_t, uint32_t>> slots, want_slots = {{56, 0}, {57, 1}, {58, 2}, {59, 0}};
    for (uint32_t i = 0; i < 7; ++i) want_slots.insert(want_slots.end(), {{10 + 2 * i, 0}, {11 + 2 * i, 1}});
    for (uint32_t i = 0; i < 10; ++i)
        want_slots.insert(want_slots.end(), {{25 + 3 * i, 0}, {26 + 3 * i, 1}, {27 + 3 * i, 2}});
    for (uint32_t i = 0; i < 10; ++i) want_slots.emplace_back(i, 0);
    for (const Call& c : mk::calls_to(ui_screens::BIND_ANCHOR)) slots.emplace_back(c.args[1], c.args[2]);
    EXPECT_EQ(slots, want_slots);
    const std::vector<Call> layouts = mk::calls_to(ui_screens::ATTACH_ITEM);
    ASSERT_EQ(layouts.size(), want_slots.size());
    for (size_t i = 0; i < layouts.size(); ++i) {
        // Both arguments are the slot's own number; the sub-part index belongs to the binding call
        // alone.
        EXPECT_EQ(layouts[i].args[1], want_slots[i].first);
        EXPECT_EQ(layouts[i].args[2], want_slots[i].first);
    }
    // The rows' song titles, and the row priorities.
    const std::vector<Call> titles = mk::calls_to(ui_screens::ITEM_TEXT_BY_KEY);
    ASSERT_EQ(titles.size(), 11u); // the panel's title, then the ten rows
    for (uint32_t i = 0; i < 10; ++i) {
        // With a fresh screen, row i shows song i, so row 3 must get slot 3 and title 0x7003.
        EXPECT_EQ(mk::args(titles[1 + i], 4), (std::vector<uint32_t>{kPage, i, 7, rc::title((int32_t)i)}));
    }
    const std::vector<Call> prios = mk::calls_to(ui_layers::SET_CURRENT_PRIORITY);
    std::vector<uint32_t> last10;
    // The list rows are the build's last step, so the last ten priority calls are theirs; row 0
    // gets 25 and the other nine get 49.
    for (size_t i = prios.size() - 10; i < prios.size(); ++i) last10.push_back(prios[i].args[1]);
    EXPECT_EQ(last10, (std::vector<uint32_t>{25, 49, 49, 49, 49, 49, 49, 49, 49, 49}));
    std::vector<uint32_t> first;
    for (size_t i = 0; i < 7; ++i) first.push_back(prios[i].args[1]);
    EXPECT_EQ(first, (std::vector<uint32_t>{10, 50, 30, 30, 40, 38, 38}));
}

// The counter's digits show 0, 3 and the count's units and tens; the list
// mode picks the mode element; the icons leave on animation 1.
TEST(RecordsBuild, CounterModeElementAndIcons) {
    struct Row {
        uint8_t count;
        int8_t mode;
        uint32_t units, tens, element;
    };
    // The count splits into decimal digits, so 19 gives units 9 and tens 1, and 30 gives 0 and 3.
    // Mode 1 alone picks element 7; mode 2 falls back to element 6, as mode 0 does.
    const Row rows[] = {{0, 0, 0, 0, 6}, {7, 1, 7, 0, 7}, {30, 2, 0, 3, 6}, {19, 0, 9, 1, 6}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.count);
        rc::world();
        // Overwrites the count after init, so it need not agree with the profiles the kit planted.
        psp_write8(kObj + RC_FILLED, row.count);
        psp_write8(kObj + RC_MODE, (uint32_t)row.mode);
        // Gives entry 3 of the first profile's first group a level of 4, which must turn up as
        // animation 4 on icon 3.
        psp_write8(rc::entry(0, 0, 3) + data_progress::profile_entry::LEVEL, 4);
        mk::g_log.clear();
        mk::call(0x4F3C4, {kObj});
        // Each animation goes to the object focused just before it.
        std::vector<std::pair<uint32_t, uint32_t>> anims;
        uint32_t focused = 0;
        for (const Call& c : mk::g_log) {
            // An animation call does not name its object, so the log is replayed in order and the
            // latest focus supplies it.
            if (c.addr == ui_layers::FOCUS) focused = c.args[1];
            if (c.addr == ui_layers::RESTART_CURRENT_FRAME_GROUP) anims.emplace_back(focused, c.args[1]);
        }
        std::vector<std::pair<uint32_t, uint32_t>> digits, icons;
        for (auto [obj, a] : anims) {
            // Selects by address range, from 0x5000 to 0x5303 above kLayer; the build's other ids
            // are at most 56 or at least 90, so nothing else falls inside.
            if (obj >= layer(80, 0) && obj <= layer(83, 3)) digits.emplace_back(obj, a);
        }
        EXPECT_EQ(digits, (std::vector<std::pair<uint32_t, uint32_t>>{
                              {layer(80, 0), 0}, {layer(81, 1), 3}, {layer(82, 2), row.units}, {layer(83, 3), row.tens}}));
        // The last animation each icon got is 1, after the panel's levels.
        for (uint32_t i = 0; i < 7; ++i) {
            // 99 stands for no animation, so an icon that never got one fails the check as well.
            uint32_t last = 99;
            for (auto [obj, a] : anims)
                if (obj == layer(50 + i, i)) last = a;
            EXPECT_EQ(last, 1u) << i;
        }
        bool panel_level = false;
        // Looks for the level anywhere in the log, not as the last call, because the icon is moved
        // on to animation 1 afterwards.
        for (auto [obj, a] : anims) panel_level |= obj == layer(53, 3) && a == 4;
        EXPECT_TRUE(panel_level);
        std::vector<uint32_t> mode_restarts;
        for (const Call& c : mk::calls_to(ui_layers::RESTART_ELEMENT))
            if (c.args[1] == 6 || c.args[1] == 7) mode_restarts.push_back(c.args[1]);
        // The list must hold exactly one element, so restarting both 6 and 7, or one of them
        // twice, fails too.
        EXPECT_EQ(mode_restarts, std::vector<uint32_t>{row.element});
    }
}

// The calls of a step run in the build's order: the first steps' root,
// priority and binds, and each list row's focus, priority, bind, restart,
// slot, song lookup and title.
TEST(RecordsBuild, StepsCallInTheirOrder) {
    rc::world();
    mk::g_log.clear();
    mk::call(0x4F3C4, {kObj});
    std::vector<uint32_t> head = mk::callees();
    // resize pads a shorter log with zeros, so too few calls show up as a mismatch in the
    // comparison.
    head.resize(5);
    EXPECT_EQ(head, (std::vector<uint32_t>{ui_layers::CREATE_IN_LAYER, ui_layers::SET_CURRENT_PRIORITY,
                                           ui_layers::BIND_ELEMENT, ui_layers::BIND_ELEMENT,
                                           ui_layers::RESTART_ELEMENT}));
    // The list rows are the build's last step: ten rows of eight calls.
    const std::vector<uint32_t> all = mk::callees();
    // Has to stop the test here, since the loop below steps back 80 entries from the end of the
    // log.
    ASSERT_GE(all.size(), 80u);
    const std::vector<uint32_t> row = {ui_layers::FOCUS, ui_layers::SET_CURRENT_PRIORITY, ui_layers::BIND_ELEMENT,
                                       ui_layers::RESTART_ELEMENT, ui_screens::BIND_ANCHOR, ui_screens::ATTACH_ITEM,
                                       scenes::ITEM_LIST_AT, ui_screens::ITEM_TEXT_BY_KEY};
    for (size_t i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        // Takes the calls in windows of eight: row 0 covers entries -80 to -73 counted from the
        // end, and row 9 the last eight.
        EXPECT_EQ(std::vector<uint32_t>(all.end() - 80 + 8 * i, all.end() - 72 + 8 * i), row);
    }
    // A row whose song has its item table: no refusal.
    EXPECT_EQ(rc_guard_count(RC_GUARD_NO_SONG), 0u);
}

TEST(RecordsBuild, RowsWithoutAnItemTableShowNoTitle) {
    rc::world();
    // Set after world(), which would put 20 back; the song lookup then returns 0 for every index.
    rc::g_songs = 0;
    mk::g_log.clear();
    mk::call(0x4F3C4, {kObj});
    EXPECT_EQ(mk::count(ui_screens::ITEM_TEXT_BY_KEY), 0u);
    // Asks for at least one refusal, so the test does not fix how many lookups the build makes.
    EXPECT_GE(rc_guard_count(RC_GUARD_NO_SONG), 1u);
    for (uint32_t i = 0; i < 10; ++i) {
        // The rows keep their slot numbers even without a song; just the title call is left out.
        EXPECT_EQ(mk::h(kObj + RC_LIST_ROWS + 12 * i + ROW_A), i);
    }
}

TEST(RecordsBuild, ASongListShorterThanTheRowsFillsThemCyclically) {
    rc::world();
    rc::g_songs = 3;
    mk::g_log.clear();
    mk::call(0x4F3C4, {kObj});
    const std::vector<Call> titles = mk::calls_to(ui_screens::ITEM_TEXT_BY_KEY);
    ASSERT_EQ(titles.size(), 11u);
    // Entry 0 is the panel's title, so entry 4 is row 3. The kit's lookup wraps index 3 to song 0
    // in a list of three, and row 4 gets song 1.
    EXPECT_EQ(titles[4].args[3], rc::title(0));
    EXPECT_EQ(titles[5].args[3], rc::title(1));
}

} // namespace
