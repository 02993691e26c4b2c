// The slot-6 screen's page builders: nodes, element ids, selection records,
// presentation and text slots per mode, and the number rows of modes 2 and 3.
#include "screen_kit.h"
#include "guest/ui/layers/exports.h"
#include "guest/ui/screens/exports.h"
#include "guest/ui/windows/exports.h"

#include <algorithm>
#include <array>
#include <sstream>
#include <string>

namespace {

using namespace s6;

// Turns a node address back into "element.index": an element spans 0x100 bytes from kNodeBase and
// an index 0x10, so kNodeBase + 0x510 reads "5.1". Null is handled first because the subtraction
// would wrap.
std::string node_name(uint32_t a) {
    if (a == 0) return "none";
    const uint32_t off = a - kNodeBase;
    return std::to_string(off / 0x100) + "." + std::to_string((off % 0x100) / 0x10);
}

// The stack arguments of each list row, taken during the call.
std::vector<std::array<uint32_t, 4>> g_row_stack;

// The builder's calls as short texts.
std::vector<std::string> events() {
    std::vector<std::string> out;
    size_t row = 0;
    for (const Call& c : g_log) {
        std::ostringstream o;
        // Numbers print in hex without a prefix; the cases that show element ids or priorities
        // switch to decimal, and the expected texts must follow the same choice.
        o << std::hex;
        const auto& a = c.args;
        switch (c.addr) {
        case ui_layers::CREATE_IN_LAYER: o << "R " << a[1] << " " << a[2] << " " << a[3] << " " << a[4]; break;
        case ui_layers::CREATE_ATTACHED: o << "C " << std::dec << a[1] << std::hex << " " << a[2] << " " << a[3]; break;
        case ui_layers::FOCUS: o << "M " << node_name(a[1]); break;
        case ui_layers::SET_CURRENT_PRIORITY: o << "P " << std::dec << a[1]; break;
        // The three restart arguments are run together, so "F 101" means 1, 0, 1.
        case ui_layers::RESTART_CURRENT: o << "F " << a[1] << a[2] << a[3]; break;
        case ui_layers::RESTART_CURRENT_FRAME_GROUP: o << "G " << a[1] << " " << a[2] << a[3] << a[4]; break;
        case ui_layers::BIND_ELEMENT: o << "B " << a[1] << " " << a[2] << " " << a[3] << a[4]; break;
        case ui_windows::START_CUE: o << "S " << a[1] << " " << a[2] << " " << a[3] << " " << a[4] << " " << a[5]; break;
        case ui_screens::BIND_ANCHOR: o << "A " << a[1] << " " << a[2]; break;
        case ui_screens::ATTACH_ITEM: o << "L " << a[1] << " " << a[2]; break;
        case ui_screens::ITEM_TEXT_BY_KEY:
            // The text key is a hash; a key other than the hash of "NUMBER" shows as "?" and makes
            // the comparison fail.
            o << "T " << a[1] << " " << a[2] << (a[3] == kit::name_hash("NUMBER") ? " number" : " ?");
            break;
        case ui_windows::COUNTER_BUILD: {
            // The row's value and the four arguments after it are printed as signed, so 0xFFFFFFFF
            // reads -1 and four of them read "-1-1-1-1".
            o << "W " << a[1] << " " << std::dec << (int32_t)a[2] << " " << (int32_t)a[3] << (int32_t)a[4]
              << (int32_t)a[5] << (int32_t)a[6] << " " << a[7] << std::hex;
            // The remaining four arguments come from the capture that page_world's answer makes,
            // matched by row order; 0xBAD shows up if a row was built without being captured.
            for (uint32_t k = 0; k < 4; ++k) o << " " << (row < g_row_stack.size() ? g_row_stack[row][k] : 0xBAD);
            ++row;
            break;
        }
        // Calls outside this list leave no text, so the comparison says nothing about them.
        default: continue;
        }
        // The first argument is checked here and not printed: window and screen calls take the
        // page, layer calls take the layer manager.
        EXPECT_EQ(c.args[0], c.addr == ui_windows::START_CUE || c.addr == ui_screens::BIND_ANCHOR ||
                                     c.addr == ui_screens::ATTACH_ITEM || c.addr == ui_screens::ITEM_TEXT_BY_KEY ||
                                     c.addr == ui_windows::COUNTER_BUILD
                                 ? kPage
                                 : kLm);
        out.push_back(o.str());
    }
    return out;
}

// The two lists, element by element, so that a failure names the first
// difference.
void expect_events(const std::vector<std::string>& got, const std::vector<std::string>& want) {
    // Running to the longer length makes a missing or surplus event at the tail fail too, reported
    // against "(end)". The loop stops at the first difference because one lost event would shift
    // the rest.
    for (size_t k = 0; k < std::max(got.size(), want.size()); ++k) {
        const std::string g = k < got.size() ? got[k] : "(end)", x = k < want.size() ? want[k] : "(end)";
        if (g != x) {
            ADD_FAILURE() << "event " << k << ": got \"" << g << "\", want \"" << x << "\"";
            return;
        }
    }
}

// Builds the expected list in the text form that events() produces, so a change to one format
// needs the same change in the other.
struct Want {
    std::vector<std::string> e;
    void add(std::initializer_list<std::string> v) { e.insert(e.end(), v); }
    // Focus has to come first because the priority and the restart act on the manager's current
    // node. The last digit of the restart is the only one that varies: present("13.0", 5, 1) gives
    // "M 13.0", "P 5", "F 101".
    void present(const std::string& n, int p, int z = 0) {
        add({"M " + n, "P " + std::to_string(p), "F 10" + std::to_string(z)});
    }
    // A text slot is anchored first and then attached to the item of the same number: text(9)
    // gives "A 9 0" and "L 9 9".
    void text(int s) {
        std::ostringstream a, l;
        a << std::hex << "A " << s << " 0";
        l << std::hex << "L " << s << " " << s;
        add({a.str(), l.str()});
    }
    void number() {
        present("6.0", 15);
        text(9);
        add({"T 9 2 number"});
    }
};

// Expected calls for modes 2 and 3. Creation comes first, then element binding and the cue, then
// node by node presentation. Mode 2 creates elements 20 and 30 where mode 3 creates only 14.
std::vector<std::string> wide_page(uint32_t mode) {
    Want w;
    w.add({"R 0 e83a8 0 1", "P 3000", "C 4 e83bc 0", "C 5 e83bc 1", "C 6 e83c4 0", "C 7 e83d8 0"});
    // Five choice nodes share one part name and differ by index, which is why node 8 + i is later
    // addressed as "8.0", "9.1" up to "12.4".
    for (int i = 0; i < 5; ++i) w.add({"C " + std::to_string(8 + i) + " e83e8 " + std::to_string(i)});
    w.add({"C 13 e83f8 0"});
    if (mode == 2) w.add({"C 20 e8408 0", "C 30 e841c 0"});
    else w.add({"C 14 e842c 0"});
    w.add({"C 15 e843c 0", "B 0 0 01", "B 1 1 11", "B 2 2 01", "B 3 3 01", "S 0 0 0 1 0"});
    w.present(mode == 2 ? "20.0" : "14.0", 0);
    if (mode == 2) w.present("30.0", 0);
    w.number();
    w.present("4.0", 10);
    w.present("5.1", 10);
    w.present("7.0", 10);
    w.text(0);
    for (int i = 0; i < 5; ++i) {
        w.present(std::to_string(8 + i) + "." + std::to_string(i), 15);
        w.text(i + 1);
    }
    w.present("13.0", 5, 1);
    // Row 0 shows the -2 and row 1 the 42 that page_world plants for item 3. After the four -1
    // values comes the last register argument, then the four stack words: for row 0 that is 0,
    // then 1, e844c, 0 and 0.
    w.add({"W 0 -2 -1-1-1-1 0 1 e844c 0 0", "W 1 42 -1-1-1-1 3 4 e8458 0 0"});
    w.present("15.0", 0);
    return w.e;
}

// Expected calls for modes 0 and 1, with eight choice nodes from element 10 instead of five from
// element 8. Mode 1 adds the number node 23 and nodes 21 and 22; mode 0 adds the toggle pair 24
// and 25 and node 30.
std::vector<std::string> narrow_page(uint32_t mode) {
    Want w;
    w.add({"R 0 e82dc 0 1", "P 3000", "C 4 e8304 0"});
    if (mode == 1) w.add({"C 8 e8318 0"});
    w.add({"C 9 e8324 0"});
    for (int i = 0; i < 8; ++i) w.add({"C " + std::to_string(10 + i) + " e8330 " + std::to_string(i)});
    w.add({"C 19 e833c 0", "C 20 e834c 0"});
    if (mode == 1) w.add({"C 23 e835c 0", "C 21 e8370 0", "C 22 e8370 1"});
    if (mode == 0) w.add({"C 24 e8378 0", "C 25 e8384 0", "C 30 e8390 0"});
    // A second cue covers the three elements 4 to 6, bound after node 4 gets the focus, while the
    // first cue covers elements 0 to 3.
    w.add({"B 0 0 01", "B 1 1 11", "B 2 2 01", "B 3 3 01", "S 0 0 0 1 0", "M 4.0", "P 0", "B 4 0 00", "B 5 1 10",
           "B 6 2 00", "S 1 4 0 5 0"});
    if (mode == 1) w.present("8.0", 0);
    w.present("9.0", 10);
    w.text(0);
    for (int i = 0; i < 8; ++i) {
        w.present(std::to_string(10 + i) + "." + std::to_string(i), 15);
        w.text(i + 1);
    }
    w.present("19.0", 2500);
    w.present("20.0", 0);
    if (mode == 1) {
        // Spelled out because number() is tied to node 6.0, while here the number belongs to node
        // 23.0; the calls are otherwise the same.
        w.e.push_back("M 23.0");
        w.e.push_back("P 15");
        w.e.push_back("F 100");
        w.text(9);
        w.add({"T 9 2 number"});
        w.present("21.0", 10);
        w.present("22.1", 10);
    }
    // The toggle nodes start by frame group, not by a plain restart: the first plays group 1 and
    // the second group 0.
    if (mode == 0) w.add({"M 24.0", "P 10", "G 1 100", "M 25.0", "P 10", "G 0 100"});
    if (mode == 0) w.present("30.0", 30);
    return w.e;
}

void page_world(uint32_t mode) {
    setup(mode);
    kit::fill(kScreen + 44, 232 - 44, 0xEE); // the page fields, marked
    // The two tables hold 16-bit values indexed by item, so item 3 reads at offset 6. 0xFFFE must
    // come out sign-extended as -2.
    psp_write16(kScreen + S6_ITEM, 3);
    psp_write16(kScreen + S6_SECONDS + 6, 0xFFFE);
    psp_write16(kChoices + scenes::item_catalog::TOTAL + 6, 42);
    // Captures from an earlier mode would shift the row numbering that events() relies on.
    g_row_stack.clear();
    answer(ui_windows::COUNTER_BUILD, [](const Call& c) {
        // The stack words must be read while the call is running, since that part of the stack is
        // free for reuse once the builder moves on.
        g_row_stack.push_back({psp_read32(c.sp), psp_read32(c.sp + 4), psp_read32(c.sp + 8), psp_read32(c.sp + 12)});
        return 0u;
    });
}

TEST(Screen6Pages, ModesTwoAndThree) {
    for (uint32_t mode : {2u, 3u}) {
        SCOPED_TRACE(mode);
        page_world(mode);
        run(0x4C16C);
        expect_events(events(), wide_page(mode));
        // 0xEEEEEEEE marks a field the builder must leave alone. Node 220 is written in mode 2
        // only, and the two fields of the narrow layout stay untouched in both modes.
        const std::pair<uint32_t, uint32_t> fields[] = {
            {S6_ROOT, node(0)},          {S6_NODE192, node(4)},    {S6_NODE196, node(5, 1)},
            {S6_NUMBER_NODE, node(6)},   {S6_SLOT0_NODE, node(7)}, {S6_NODE13, node(13)},
            {S6_MODE_NODE, node(mode == 2 ? 20 : 14)}, {S6_NODE184, node(15)},
            {S6_NODE220, mode == 2 ? node(30) : 0xEEEEEEEE}, {S6_NODE4, 0xEEEEEEEE}, {S6_ANCHOR_NODE, 0xEEEEEEEE}};
        for (const auto& f : fields) EXPECT_EQ(w(kScreen + f.first), f.second) << f.first;
        for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(w(kScreen + S6_SLOT_NODES + 4 * i), node(8 + i, i));
        // These twelve bytes keep the fill because this layout stores only five slot nodes.
        EXPECT_EQ(kit::bytes(kScreen + 96, 12), std::vector<uint8_t>(12, 0xEE));
        for (uint32_t k = 0; k < 4; ++k) EXPECT_EQ(h(kScreen + S6_EL0 + 2 * k), k);
        EXPECT_EQ(h(kScreen + S6_EL4), 0xEEEEu);
    }
}

TEST(Screen6Pages, ModesZeroAndOne) {
    for (uint32_t mode : {0u, 1u}) {
        SCOPED_TRACE(mode);
        page_world(mode);
        run(0x4C6A4);
        expect_events(events(), narrow_page(mode));
        const uint32_t kept = 0xEEEEEEEE;
        const std::pair<uint32_t, uint32_t> fields[] = {
            {S6_ROOT, node(0)},           {S6_NODE4, node(4)},       {S6_SLOT0_NODE, node(9)},
            {S6_ANCHOR_NODE, node(19)},   {S6_NODE184, node(20)},   {S6_MODE_NODE, mode == 1 ? node(8) : kept},
            {S6_NUMBER_NODE, mode == 1 ? node(23) : kept}, {S6_NODE192, mode == 1 ? node(21) : kept},
            {S6_NODE196, mode == 1 ? node(22, 1) : kept},  {S6_TOGGLE_A, mode == 0 ? node(24) : kept},
            {S6_TOGGLE_B, mode == 0 ? node(25) : kept},    {S6_NODE30, mode == 0 ? node(30) : kept},
            {S6_NODE13, kept}};
        for (const auto& f : fields) EXPECT_EQ(w(kScreen + f.first), f.second) << f.first;
        for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(w(kScreen + S6_SLOT_NODES + 4 * i), node(10 + i, i));
        // The ids 0 to 6 are split over two runs of 16-bit fields: k = 3 is the last of the first
        // run and k = 4 starts the second.
        for (uint32_t k = 0; k < 7; ++k) EXPECT_EQ(h(kScreen + (k < 4 ? S6_EL0 + 2 * k : S6_EL4 + 2 * (k - 4))), k);
        EXPECT_EQ(count(ui_windows::COUNTER_BUILD), 0u);
    }
}

TEST(Screen6Pages, AMissingPartGivesNoNodeAndNothingThroughIt) {
    page_world(1);
    // Element 9 carries a text slot and element 21 does not, so the two cases drop different
    // numbers of events.
    g_missing_parts[9] = true;
    g_missing_parts[21] = true;
    run(0x4C6A4);
    EXPECT_EQ(w(kScreen + S6_SLOT0_NODE), 0u);
    EXPECT_EQ(w(kScreen + S6_NODE192), 0u);
    // The creation events "C 9" and "C 21" stay in the list because the calls are still made; only
    // what would go through the null node disappears.
    std::vector<std::string> want = narrow_page(1);
    for (const std::string drop : {"M 9.0", "M 21.0"}) {
        auto at = std::find(want.begin(), want.end(), drop);
        ASSERT_NE(at, want.end());
        // Node 9.0 loses five events (M, P, F, A, L) and node 21.0 three (M, P, F).
        want.erase(at, at + (drop == "M 9.0" ? 5 : 3)); // its presentation and its text slot
    }
    expect_events(events(), want);
    EXPECT_EQ(ms6_guard_count(MS6_GUARD_NO_NODE), 2u);
}

TEST(Screen6Pages, WithoutARootNothingElseIsBuilt) {
    for (uint32_t mode : {0u, 3u}) {
        SCOPED_TRACE(mode);
        page_world(mode);
        g_missing_parts[0] = true;
        run(mode == 3 ? 0x4C16C : 0x4C6A4);
        // The single event is the attempt to create the root. The builder stores the null result
        // and stops, which leaves later fields at their 0xEE fill.
        EXPECT_EQ(events().size(), 1u);
        EXPECT_EQ(w(kScreen + S6_ROOT), 0u);
        EXPECT_EQ(w(kScreen + S6_SLOT0_NODE), 0xEEEEEEEEu);
        EXPECT_EQ(ms6_guard_count(MS6_GUARD_NO_NODE), 1u);
    }
}

TEST(Screen6Pages, WithoutNodeThirteenOrTheTableTheRowsAreGuarded) {
    page_world(2);
    psp_write32(kScene + scenes::layered_scene::CATALOG, 0);
    run(0x4C16C);
    ASSERT_EQ(count(ui_windows::COUNTER_BUILD), 2u);
    // Without the table row 1 is still built, with 0 in place of the total, and the guard counter
    // records it.
    EXPECT_EQ(nth(ui_windows::COUNTER_BUILD, 1).args[2], 0u);
    EXPECT_EQ(ms6_guard_count(MS6_GUARD_NO_CHOICES), 1u);
    page_world(3);
    // The rows belong to node 13, so without it neither is built even though the table is present
    // this time.
    g_missing_parts[13] = true;
    run(0x4C16C);
    EXPECT_EQ(count(ui_windows::COUNTER_BUILD), 0u);
}

} // namespace
