// Opcodes 154 to 174 beyond one plain call: the identifier maps through the
// module's table of arms, the key groups' defaults and stores, the message
// window made anew, messages and choice windows named by strings, and the
// pictures with their optional slots.
#include "page_kit.h"
#include "guest/shell/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/layers/exports.h"
#include "guest/ui/windows/exports.h"
#include "guest/data/progress/exports.h"

namespace {

using namespace pk;

using CommandsWindow = PageCommands;

// The map number picks the arm through the module's table; the arm calls
// its map with (flow controller, selector, identifier) and leaves through
// the handler's frame, the last one through the common exit 0x35388.
TEST_F(CommandsWindow, IdentifierMapsThroughTheArms) {
    for (uint32_t m = 0; m < SC_ID_MAPS; ++m) {
        SCOPED_TRACE(m);
        EXPECT_EQ(run_op(154, 16, {{8, 2, imm(m)}, {10, 2, glob(2)}, {12, 2, glob(1)}}), 0u);
        expect_calls({{SC_ID_MAP[m], {flow::globals::FLOW_CONTROLLER, kMinus1, 4464}}});
        EXPECT_EQ(g_log[0].ra, m == 7 ? 0x35388u : kArm0 + kArmBytes * m + 4);
    }
    // The module decides which arm a number reaches.
    psp_write32(SC_ID_MAP_TABLE, kArm0 + kArmBytes * 5);
    EXPECT_EQ(run_op(154, 16, {{8, 2, imm(0)}, {10, 2, imm(0)}, {12, 2, imm(0x8000)}}), 0u);
    expect_calls({{SC_ID_MAP[5], {flow::globals::FLOW_CONTROLLER, 0, 0xFFFF8000}}});
    // A number outside 0 to 7 maps nothing.
    for (Opnd m : {imm(8), imm(0xFFFF), glob(1)}) {
        EXPECT_EQ(run_op(154, 16, {{8, 2, m}, {10, 2, imm(1)}, {12, 2, imm(1)}}), 0u);
        EXPECT_TRUE(g_log.empty());
    }
}

constexpr uint8_t kDefaults[3][2][14] = {
    {{6, 6, 5, 4, 3, 2, 2, 4, 3, 5, 3, 2, 2, 4}, {6, 5, 5, 4, 3, 3, 2, 4, 3, 5, 3, 3, 2, 4}},
    {{6, 6, 5, 4, 3, 2, 2, 4, 1, 7, 3, 2, 2, 4}, {6, 7, 5, 4, 3, 1, 2, 4, 1, 7, 3, 1, 2, 4}},
    {{8, 6, 5, 4, 3, 2, 0, 4, 1, 7, 3, 2, 0, 4}, {6, 8, 5, 4, 3, 0, 2, 4, 1, 7, 3, 0, 2, 4}},
};
uint32_t group_word(uint32_t a, uint32_t w) { return data_progress::globals::SCRIPT_VAR_0 + 56 * a + 4 * w; }

TEST_F(CommandsWindow, KeyGroupDefaultsAndStores) {
    const GuestTable t = guest_data_commands_table();
    ASSERT_EQ(psp_register_table(t.rows, t.count), 0);
    auto fill = [](uint32_t a, uint32_t first) {
        for (uint32_t w = 0; w < 14; ++w) psp_write32(group_word(a, w), w == 0 ? first : 0xFFFFFFFF);
    };
    for (uint32_t a = 0; a < 3; ++a) {
        for (uint32_t b = 0; b < 2; ++b) {
            fill(a, 9);
            run_op(155, 16, {{8, 2, imm(a)}, {10, 2, imm(b)}, {12, 2, imm(0)}});
            for (uint32_t w = 0; w < 14; ++w) EXPECT_EQ(rd(group_word(a, w)), kDefaults[a][b][w]) << a << b << w;
        }
    }
    // R = 2, B = 2: every word its own low byte, 300 becomes 44, -1 255.
    fill(1, 300);
    psp_write32(data_progress::globals::SCRIPT_VAR_0 + 4 * 9, 2);
    run_op(155, 16, {{8, 2, imm(1)}, {10, 2, glob(9)}, {12, 2, imm(2)}});
    EXPECT_EQ(rd(group_word(1, 0)), 44u);
    EXPECT_EQ(rd(group_word(1, 13)), 255u);
    // R = 2, B = 7 only refreshes the stored copy; R = 0, B = 2 only restores.
    fill(2, 0x1234);
    run_op(155, 16, {{8, 2, imm(2)}, {10, 2, imm(7)}, {12, 2, imm(2)}});
    EXPECT_EQ(psp_read8(data_progress::globals::KEY_OPTIONS + 28), 0x34u);
    EXPECT_EQ(rd(group_word(2, 0)), 0x1234u);
    psp_write8(data_progress::globals::KEY_OPTIONS + 28, 6);
    run_op(155, 16, {{8, 2, imm(2)}, {10, 2, imm(2)}, {12, 2, imm(0)}});
    EXPECT_EQ(rd(group_word(2, 0)), 6u);
    // A group outside 0 to 2 changes nothing.
    for (Opnd a : {imm(3), imm(0xFFFF)}) {
        fill(0, 77);
        run_op(155, 16, {{8, 2, a}, {10, 2, imm(0)}, {12, 2, imm(2)}});
        EXPECT_EQ(rd(group_word(0, 0)), 77u);
    }
}

TEST_F(CommandsWindow, NewWindowReplacesTheRunnersOne) {
    uint32_t window_at_alloc = 1;
    answer(sys::HEAP_ALLOC, [&](const Call& c) {
        window_at_alloc = rd(kRunner + SR_WINDOW);
        return heap_alloc(c.args[1]);
    });
    uint32_t old = 0;
    for (int pass = 0; pass < 2; ++pass) {
        const uint32_t block = g_heap_next;
        EXPECT_EQ(run_op(156, 8, {}), 0u);
        std::vector<Want> want;
        if (old) want.push_back({ui_layers::WINDOW_DESTROY, {old, 3}});
        append(want,
               {{sys::HEAP_ALLOC, {sys::globals::HEAP, WINDOW_BYTES, 0}},
                {ui_layers::WINDOW_INIT, {block}},
                {ui_layers::WINDOW_RESET, {block, 0x5C417000}},
                {ui_layers::WINDOW_LOAD, {block, 0}}});
        expect_calls(want);
        EXPECT_EQ(window_at_alloc, 0u);
        EXPECT_EQ(rd(kRunner + SR_WINDOW), block);
        old = block;
    }
    // No room: +76 stays 0, no reset or load; the window commands then do nothing.
    g_alloc_ok = [](uint32_t size) { return size != WINDOW_BYTES; };
    EXPECT_EQ(run_op(156, 8, {}), 0u);
    expect_calls({{ui_layers::WINDOW_DESTROY, {old, 3}}, {sys::HEAP_ALLOC, {sys::globals::HEAP, WINDOW_BYTES, 0}}});
    EXPECT_EQ(rd(kRunner + SR_WINDOW), 0u);
    EXPECT_EQ(sc_refusals(SC_REFUSE_WINDOW_ALLOC), 1u);
    EXPECT_EQ(run_op(167, 8, {}), 0u);
    EXPECT_TRUE(g_log.empty());
}

// Opcodes 158 to 164: names hashed in operand order, the form shown, the
// message texts (form 2: line 1 key 0), and the choices with the flag cut
// to its low byte, sign-extended.
TEST_F(CommandsWindow, MessagesAndChoiceWindows) {
    give_window();
    const char* names[4] = {"Hello there", "WORLD", "YES", "no"};
    for (uint32_t k = 0; k < 4; ++k) text(names[k], kStrings + 0x20 * k);
    const uint32_t o[4] = {kStrings, kStrings + 0x20, kStrings + 0x40, kStrings + 0x60};
    const uint32_t k0 = key("HELLO"), k1 = key("WORLD"), k2 = key("YES"), k3 = key("NO");
    psp_write32(data_progress::globals::SCRIPT_VAR_0 + 4 * 6, 0x10000 + o[1]);
    const std::vector<F> two = {{8, 2, imm(o[0])}, {10, 2, glob(6)}};
    const struct {
        uint32_t opcode;
        std::vector<F> fields;
        uint32_t names, form;
        std::vector<uint32_t> texts, choices; // after the window
    } rows[] = {
        {158, two, 2, 0, {k0, k1}, {}},
        {159, two, 2, 0, {k0, k1}, {}},
        {160, two, 2, 1, {k0, k1}, {}},
        {161, {{8, 2, imm(o[1])}}, 1, 2, {0, k1}, {}},
        {162, {{8, 2, imm(o[0])}, {10, 2, imm(o[1])}, {12, 2, imm(o[2])}, {14, 2, imm(o[3])}, {16, 1, imm(1)}}, 4, 0,
         {k0, k1}, {k2, k3, 1}},
        {163, {{8, 2, imm(o[0])}, {10, 2, imm(o[1])}, {12, 2, imm(o[3])}, {14, 2, imm(o[3])}, {16, 1, imm(0xFF)}}, 4, 1,
         {k0, k1}, {k3, k3, kMinus1}},
        {162, {{8, 2, imm(o[0])}, {10, 2, imm(o[1])}, {12, 2, imm(o[2])}, {14, 2, imm(o[3])}, {16, 1, glob(5)}}, 4, 0,
         {k0, k1}, {k2, k3, 0}},
        {164, {{8, 2, imm(o[1])}, {10, 2, imm(o[2])}, {12, 2, imm(o[3])}, {14, 1, glob(4)}}, 3, 2, {0, k1},
         {k2, k3, kMinus1}},
        {164, {{8, 2, imm(o[1])}, {10, 2, imm(o[2])}, {12, 2, imm(o[3])}, {14, 1, imm(0x80)}}, 3, 2, {0, k1},
         {k2, k3, 0xFFFFFF80}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.opcode);
        const uint32_t block = g_heap_next;
        EXPECT_EQ(run_op(r.opcode, 20, r.fields), 0u);
        std::vector<Want> want = {{shell::OPERATOR_NEW, {0x400}}};
        for (uint32_t i = 0; i < r.names; ++i) append(want, hashed(block));
        want.push_back({ui_layers::WINDOW_OPEN, {kWindow, r.form}});
        want.push_back({ui_windows::WINDOW_SET_TEXTS, {kWindow, r.texts[0], r.texts[1]}});
        if (!r.choices.empty()) want.push_back({ui_windows::WINDOW_SET_CHOICES,
                                                {kWindow, r.choices[0], r.choices[1], r.choices[2]}});
        want.push_back({sys::HEAP_DELETE, {sys::globals::HEAP, block}});
        expect_calls(want);
    }
}

// A name buffer that does not fit makes a message do nothing; a name of
// 1024 bytes or more is cut to its first 1023.
TEST_F(CommandsWindow, MessageNamesWithoutRoomOrPastTheBuffer) {
    give_window();
    text("NAME");
    g_alloc_ok = [](uint32_t size) { return size != 0x400; };
    for (uint32_t opcode : {158u, 161u, 162u, 164u}) {
        EXPECT_EQ(run_op(opcode, 20, {{8, 2, imm(kStrings)}}), 0u);
        expect_calls({{shell::OPERATOR_NEW, {0x400}}});
    }
    EXPECT_EQ(sc_refusals(SC_REFUSE_NAME_ALLOC), 4u);
    g_alloc_ok = nullptr;
    const std::string l1023(1023, 'M');
    for (auto [length, want] : {std::pair{1023u, key(l1023)}, std::pair{1024u, key(l1023)}, std::pair{3000u, key(l1023)}}) {
        text(std::string(length, 'M'));
        EXPECT_EQ(run_op(161, 12, {{8, 2, imm(kStrings)}}), 0u);
        EXPECT_EQ(calls_to(ui_windows::WINDOW_SET_TEXTS).at(0).args[2], want);
    }
    EXPECT_EQ(sc_refusals(SC_REFUSE_LONG_STRING), 2u);
}

// Arrivals take the id and, with two operands, the slot (else 2 or 3);
// departures the slot when given and not a rest slot (else 4 or 5).
TEST_F(CommandsWindow, PicturesAndTheirDefaultSlots) {
    give_window();
    psp_write32(data_progress::globals::SCRIPT_VAR_0 + 4 * 8, 0x10001);
    const struct {
        uint32_t opcode;
        std::vector<F> fields;
        int count;
        uint32_t callee;
        std::vector<uint32_t> args;
    } rows[] = {
        {170, {{8, 2, imm(7)}, {10, 2, imm(8)}}, 2, ui_layers::FIGURE_A_ENTER, {kWindow, 7, 8}},
        {170, {{8, 2, glob(1)}, {10, 2, imm(8)}}, 1, ui_layers::FIGURE_A_ENTER, {kWindow, 0x1170, 2}},
        {171, {{8, 2, imm(0xFFFF)}, {10, 2, glob(2)}}, 3, ui_layers::FIGURE_B_ENTER, {kWindow, 0xFFFF, 0xFFFF}},
        {171, {{8, 2, imm(5)}}, 1, ui_layers::FIGURE_B_ENTER, {kWindow, 5, 3}},
        {173, {}, 0, ui_layers::FIGURE_A_LEAVE, {kWindow, 4}},
        {173, {{8, 2, imm(0)}}, 1, ui_layers::FIGURE_A_LEAVE, {kWindow, 4}},
        {173, {{8, 2, imm(1)}}, 1, ui_layers::FIGURE_A_LEAVE, {kWindow, 4}},
        {173, {{8, 2, imm(8)}}, 1, ui_layers::FIGURE_A_LEAVE, {kWindow, 8}},
        {173, {{8, 2, glob(5)}}, 1, ui_layers::FIGURE_A_LEAVE, {kWindow, 0x100}},
        {174, {{8, 2, imm(9)}}, 0, ui_layers::FIGURE_B_LEAVE, {kWindow, 5}},
        {174, {{8, 2, imm(1)}}, 1, ui_layers::FIGURE_B_LEAVE, {kWindow, 5}},
        {174, {{8, 2, imm(2)}}, 1, ui_layers::FIGURE_B_LEAVE, {kWindow, 2}},
        {174, {{8, 2, glob(8)}}, 1, ui_layers::FIGURE_B_LEAVE, {kWindow, 5}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.opcode << " count " << r.count);
        EXPECT_EQ(run_op(r.opcode, 12, r.fields, r.count), 0u);
        expect_calls({{r.callee, r.args}});
    }
}

} // namespace
