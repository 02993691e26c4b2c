// Opcodes 88 to 152 beyond one plain call: the page made anew, the jump on
// its closed screen, number rows from a named part, texts and resources
// named by strings (121 with its name loop and that loop entered from its
// frame), the list-source shows; a name buffer that does not fit; and a
// count from 0 to 150 run frame by frame over the menu page's own routines.
#include "guest/ui/windows/windows.h"
#include "page_kit.h"
#include "guest/audio/sound/exports.h"
#include "guest/data/tables/exports.h"
#include "guest/flow/exports.h"
#include "guest/inline/exports.h"
#include "guest/shell/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/layers/exports.h"
#include "guest/ui/list_sources/exports.h"
#include "guest/ui/screens/exports.h"
#include "guest/ui/windows/exports.h"

namespace {

using namespace pk;

using CommandsPage = PageCommands;

TEST_F(CommandsPage, NewPageReplacesTheRunnersOne) {
    psp_write16(kRunner + SR_ARENA, 0x8123);
    psp_write32(kRunner + SR_UI, 0x08B00000);
    uint32_t key_at_bind = 0, page_at_alloc = 1;
    answer(ui_windows::PAGE_BIND, [&](const Call& c) {
        key_at_bind = rd(c.args[0] + PAGE_KEY_BASE);
        return 0u;
    });
    answer(sys::HEAP_ALLOC, [&](const Call& c) {
        page_at_alloc = rd(kRunner + SR_PAGE);
        return heap_alloc(c.args[1]);
    });
    uint32_t old = 0;
    for (int pass = 0; pass < 2; ++pass) {
        const uint32_t block = g_heap_next;
        EXPECT_EQ(run_op(88, 8, {}), 0u);
        std::vector<Want> want;
        if (old) want.push_back({ui_windows::PAGE_DESTROY, {old, 3}});
        append(want,
               {{sys::HEAP_ALLOC, {sys::globals::HEAP, PAGE_BYTES, 0}},
                {ui_windows::PAGE_INIT, {block, 0x8123}},
                {ui_windows::PAGE_BIND, {block, 0x08B00000}}});
        expect_calls(want);
        EXPECT_EQ(page_at_alloc, 0u) << "the old page is gone before the new one is made";
        EXPECT_EQ(rd(kRunner + SR_PAGE), block);
        EXPECT_EQ(key_at_bind, 0x5C417000u);
        old = block;
    }
}

// No room for the page: +80 stays 0 and no init, key or binding follows;
// the page commands then do nothing.
TEST_F(CommandsPage, PageThatDoesNotFitLeavesTheRunnerWithout) {
    give_page();
    g_alloc_ok = [](uint32_t size) { return size != PAGE_BYTES; };
    EXPECT_EQ(run_op(88, 8, {}), 0u);
    expect_calls({{ui_windows::PAGE_DESTROY, {kPage, 3}}, {sys::HEAP_ALLOC, {sys::globals::HEAP, PAGE_BYTES, 0}}});
    EXPECT_EQ(rd(kRunner + SR_PAGE), 0u);
    EXPECT_EQ(sc_refusals(SC_REFUSE_PAGE_ALLOC), 1u);
    recorder(ui_list_sources::SOURCE0_LOADING, 1);
    EXPECT_EQ(run_op(118, 8, {}), 0u);
    EXPECT_TRUE(g_log.empty());
    EXPECT_EQ(sc_refusals(SC_REFUSE_NO_PAGE), 1u);
}

TEST_F(CommandsPage, JumpOnceTheScreenHasClosed) {
    give_page();
    const struct {
        uint32_t closed;
        Opnd target;
        uint32_t pc;
    } rows[] = {{0, loc(200), next_pc(12)}, {1, imm(0xFFFF), 0xFFFF}, {7, glob(3), 0x12345678}};
    for (const auto& r : rows) {
        psp_write32(kPage + PAGE_SCREEN_CLOSED, r.closed);
        EXPECT_EQ(run_op(92, 12, {{8, 2, r.target}}), 0u);
        EXPECT_TRUE(g_log.empty());
        EXPECT_EQ(pc(), r.pc);
    }
    EXPECT_EQ(sc_refusals(SC_REFUSE_LOCAL), 0u);
}

// Opcodes 93 to 98 and 100 to 105: slot k takes the part n + 2 - k (the
// last part is slot 1), the slots above n -1; the part values, row and
// block cut to 16 bits, the value whole; the mode by form.
TEST_F(CommandsPage, NumberRowsFromANamedPart) {
    give_page();
    text("DIGIT");
    std::vector<uint32_t> stack;
    std::string name;
    answer(ui_windows::COUNTER_BUILD, [&](const Call& c) {
        const uint32_t sp = psp_cpu.gpr[PSP_SP];
        stack = {rd(sp), rd(sp + 4), rd(sp + 8), rd(sp + 12)};
        name = kit::str(rd(sp + 4));
        // Row r's digit nodes (the rows lie at +708, 48 bytes each, their
        // nodes at +20); 0 for a row outside the twenty.
        const int32_t row = (int16_t)c.args[1];
        return row >= 0 && row < 20 ? c.args[0] + 708 + 48 * (uint32_t)row + 20 : 0u;
    });
    for (uint32_t mode = 0; mode < 2; ++mode) {
        for (uint32_t n = 1; n <= 6; ++n) {
            const uint32_t opcode = (mode ? 100 : 93) + n - 1, length = 20 + 4 * n;
            SCOPED_TRACE(opcode);
            std::vector<F> f = {{8, 2, mode ? glob(2) : imm(n)}, {12, 4, mode ? glob(3) : imm(0xFFFFFFFB)}};
            uint32_t part[6];
            for (uint32_t i = 0; i < n; ++i) {
                const bool var = i == n - 1;
                f.push_back({16 + 4 * i, 4, var ? glob(1) : imm(0x0001FFF0 + i)});
                part[i] = var ? 4464 : 0xFFFFFFF0 + i;
            }
            f.push_back({16 + 4 * n, 2, imm(kStrings)});
            f.push_back({18 + 4 * n, 2, mode ? glob(2) : imm(3)});
            uint32_t slot[7];
            for (uint32_t k = 1; k <= 6; ++k) slot[k] = k <= n ? part[n - k] : kMinus1;
            const uint32_t block = g_heap_next;
            EXPECT_EQ(run_op(opcode, length, f), 0u);
            expect_calls({{shell::OPERATOR_NEW, {0x400}},
                          {sk::kMemsetNid, {block, 0, 0x400}},
                          {ui_windows::COUNTER_BUILD,
                           {kPage, mode ? kMinus1 : n, mode ? 0x12345678 : 0xFFFFFFFB, slot[6], slot[5], slot[4],
                            slot[3], slot[2]}},
                          {sys::HEAP_DELETE, {sys::globals::HEAP, block}}});
            EXPECT_EQ(stack, (std::vector<uint32_t>{slot[1], block, mode ? kMinus1 : 3u, mode}));
            EXPECT_EQ(name, "DIGIT");
        }
    }
}

// Opcodes 114, 119 and 120: one buffer, each name copied in afresh and
// hashed in operand order.
TEST_F(CommandsPage, NamesHandedOnAsHashes) {
    give_page();
    text("Title Screen", kStrings);
    text("LIST", kStrings + 0x40);
    text("", kStrings + 0x80);
    const uint32_t A = kStrings, B = kStrings + 0x40, E = kStrings + 0x80;
    psp_write32(data_progress::globals::SCRIPT_VAR_0 + 4 * 6, 0x10000 + B);
    const struct {
        uint32_t opcode, length;
        std::vector<F> fields;
        uint32_t names, callee;
        std::vector<uint32_t> args;
    } rows[] = {
        {114, 16, {{8, 2, imm(2)}, {10, 2, glob(2)}, {12, 2, imm(A)}}, 1, ui_screens::ITEM_TEXT_BY_KEY,
         {kPage, 2, kMinus1, key("Title")}},
        {114, 16, {{8, 2, glob(1)}, {10, 2, imm(5)}, {12, 2, glob(6)}}, 1, ui_screens::ITEM_TEXT_BY_KEY, {kPage, 4464, 5, key("LIST")}},
        {119, 12, {{8, 2, imm(B)}, {10, 2, imm(E)}}, 2, ui_list_sources::SOURCE0_LOAD, {kPage, key("LIST"), 0}},
        {120, 12, {{8, 2, imm(0xFFFF)}, {10, 2, imm(A)}}, 1, ui_list_sources::SOURCE0_FETCH, {kPage, kMinus1, key("TITLE")}},
        {120, 12, {{8, 2, glob(1)}, {10, 2, imm(B)}}, 1, ui_list_sources::SOURCE0_FETCH, {kPage, 4464, key("LIST")}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.opcode);
        const uint32_t block = g_heap_next;
        EXPECT_EQ(run_op(r.opcode, r.length, r.fields), 0u);
        std::vector<Want> want = {{shell::OPERATOR_NEW, {0x400}}};
        for (uint32_t i = 0; i < r.names; ++i) append(want, hashed(block));
        append(want, {{r.callee, r.args}, {sys::HEAP_DELETE, {sys::globals::HEAP, block}}});
        expect_calls(want);
    }
}

// Opcode 121: all six operands first, then the four names hashed in order
// by the loop, each pass from the same call sites.
TEST_F(CommandsPage, RecordOfTwoNumbersAndFourNames) {
    give_page();
    const char* names[4] = {"ALPHA", "beta", "GAMMA", "DELTA"};
    for (uint32_t k = 0; k < 4; ++k) text(names[k], kStrings + 0x20 * k);
    psp_write32(data_progress::globals::SCRIPT_VAR_0 + 4 * 6, kStrings + 0x40);
    const uint32_t block = g_heap_next;
    EXPECT_EQ(run_op(121, 20,
                     {{8, 2, imm(0xFFFF)}, {10, 2, glob(1)}, {12, 2, imm(kStrings)}, {14, 2, imm(kStrings + 0x20)},
                      {16, 2, glob(6)}, {18, 2, imm(kStrings + 0x60)}}),
              kNext);
    std::vector<Want> want = {{shell::OPERATOR_NEW, {0x400}}};
    for (int k = 0; k < 4; ++k) append(want, hashed(block));
    append(want,
           {{ui_list_sources::SOURCE5_CREATE,
             {kPage, kMinus1, 4464, key("ALPHA"), key("BETA"), key("GAMMA"), key("DELTA")}},
            {sys::HEAP_DELETE, {sys::globals::HEAP, block}}});
    expect_calls(want);
    for (const Call& c : calls_to(sys::NAME_HASH)) EXPECT_EQ(c.ra, 0x34428u + 12);
}

// The name loop entered from the frame the handler lays out: two names
// already hashed, two to go; it finishes the command and pops the frame.
TEST_F(CommandsPage, NameLoopResumesFromItsFrame) {
    give_page();
    text("GAMMA", kStrings);
    text("DELTA", kStrings + 0x20);
    const uint32_t buffer = heap_alloc(0x400);
    const uint32_t sp0 = psp_cpu.gpr[PSP_SP], sp = sp0 - 48;
    psp_write16(sp + 4, kStrings);
    psp_write16(sp + 6, kStrings + 0x20);
    psp_write32(sp + 8, 0x11111111);
    psp_write32(sp + 12, 0x22222222);
    const uint32_t saved[5] = {0x50, 0x51, 0x52, 0x53, 0x54};
    for (uint32_t i = 0; i < 5; ++i) psp_write32(sp + 24 + 4 * i, saved[i]);
    psp_write32(sp + 44, 0);
    const uint32_t state[5] = {kRunner, buffer, 2, 7, 8};
    for (int i = 0; i < 5; ++i) psp_cpu.gpr[PSP_S0 + i] = state[i];
    psp_cpu.gpr[PSP_SP] = sp;
    EXPECT_EQ(kit::call(0x34428), 0u);
    std::vector<Want> want;
    append(want, hashed(buffer));
    append(want, hashed(buffer));
    append(want,
           {{ui_list_sources::SOURCE5_CREATE, {kPage, 7, 8, 0x11111111, 0x22222222, key("GAMMA"), key("DELTA")}},
            {sys::HEAP_DELETE, {sys::globals::HEAP, buffer}}});
    expect_calls(want);
    EXPECT_EQ(psp_cpu.gpr[PSP_SP], sp0);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(psp_cpu.gpr[PSP_S0 + i], saved[i]);
}

// Source 1: one call per entry with the value cut to 16 bits; sources 2 to
// 4: one call with the whole values in an array in the handler's frame.
TEST_F(CommandsPage, ListSourceShows) {
    give_page();
    const std::vector<Opnd> ops = {imm(0xFFFF), glob(1), glob(3), imm(5)};
    const uint32_t whole[4] = {kMinus1, 70000, 0x12345678, 5}, cut[4] = {kMinus1, 4464, 0x5678, 5};
    std::vector<uint32_t> seen;
    for (uint32_t s = 2; s <= 4; ++s)
        answer(SC_LIST_OPS[s - 1][3], [&](const Call& c) {
            seen.clear();
            for (uint32_t k = 0; k < c.args[2]; ++k) seen.push_back(rd(c.args[1] + 4 * k));
            EXPECT_EQ(c.args[1], psp_cpu.gpr[PSP_SP]);
            return 1u;
        });
    const uint32_t first[4] = {127, 134, 141, 148};
    for (uint32_t s = 1; s <= 4; ++s) {
        for (uint32_t n = 1; n <= 4; ++n) {
            const uint32_t opcode = first[s - 1] + n - 1;
            SCOPED_TRACE(opcode);
            std::vector<F> f;
            for (uint32_t k = 0; k < n; ++k) f.push_back({8 + 2 * k, 2, ops[k]});
            const uint32_t sp = psp_cpu.gpr[PSP_SP];
            EXPECT_EQ(run_op(opcode, 16, f), 0u);
            std::vector<Want> want;
            if (s == 1) {
                for (uint32_t k = 0; k < n; ++k) want.push_back({SC_LIST_OPS[0][3], {kPage, k, cut[k]}});
            } else {
                want.push_back({SC_LIST_OPS[s - 1][3], {kPage}});
                EXPECT_EQ(seen, std::vector<uint32_t>(whole, whole + n));
                EXPECT_EQ(g_log.back().args[2], n);
            }
            expect_calls(want);
            EXPECT_EQ(psp_cpu.gpr[PSP_SP], sp);
        }
    }
}

// A name buffer that does not fit: the command does nothing more.
TEST_F(CommandsPage, NameBufferThatDoesNotFitMakesTheCommandDoNothing) {
    give_page();
    text("NAME");
    g_alloc_ok = [](uint32_t size) { return size != 0x400; };
    const struct {
        uint32_t opcode, length;
        std::vector<F> fields;
    } rows[] = {
        {93, 24, {{8, 2, imm(0)}, {12, 4, imm(1)}, {16, 4, imm(0)}, {20, 2, imm(kStrings)}, {22, 2, imm(0)}}},
        {105, 44, {{8, 2, imm(0)}, {12, 4, imm(1)}}},
        {114, 16, {{8, 2, imm(0)}, {10, 2, imm(0)}, {12, 2, imm(kStrings)}}},
        {119, 12, {{8, 2, imm(kStrings)}, {10, 2, imm(kStrings)}}},
        {120, 12, {{8, 2, imm(0)}, {10, 2, imm(kStrings)}}},
        {121, 20, {{8, 2, imm(0)}, {10, 2, imm(0)}, {12, 2, imm(kStrings)}}},
    };
    uint32_t n = 0;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.opcode);
        const uint32_t sp = psp_cpu.gpr[PSP_SP];
        EXPECT_EQ(run_op(r.opcode, r.length, r.fields), 0u);
        expect_calls({{shell::OPERATOR_NEW, {0x400}}});
        EXPECT_EQ(sc_refusals(SC_REFUSE_NAME_ALLOC), ++n);
        EXPECT_EQ(psp_cpu.gpr[PSP_SP], sp);
    }
}

// ---- the count over the menu page's own routines -----------------------------------------------
// The page, its counters and its per-frame refresh run for real; the layer
// manager they draw through has one layer whose current element is the
// counters' anchor, its node building faked and its focus and display
// object query real. The refresh's screen-item update and placement are
// recorders.
constexpr uint32_t kLayer = 0x08B10000, kAnchor = 0x08B20000, kDisplay = 0x08B30000;

void real_page_routines() {
    for (GuestTable t : {guest_ui_windows_table(), guest_ui_list_sources_table()})
        ASSERT_EQ(psp_register_table(t.rows, t.count), 0);
    for (uint32_t a : {flow::DISPATCH, data_tables::RELEASE_ALL_ARCHIVES, ui_layers::RESTART_CURRENT,
                       ui_layers::SET_CURRENT_PRIORITY, ui_screens::REFRESH_ITEMS, ui_screens::PLACE_PICTURE})
        recorder(a);
    // The word store and the row clear touch only the words they are handed;
    // the focus only the manager's current layer and that layer's node.
    for (uint32_t a : {inlined::STORE_WORD, inlined::LIST_ROWS_CLEAR}) record_real(guest_inline_table(), a);
    record_real(guest_ui_layers_table(), ui_layers::FOCUS);
    // A digit's node as the layer manager builds it in the current layer
    // (the part's name hash, the node argument, its display object, the
    // layer's current node as anchor, the part value, built and shown);
    // the layer notes it made one. The display object query reads only the
    // node: the real one runs.
    answer(ui_layers::CREATE_ATTACHED, [](const Call& c) {
        const uint32_t node = 0x08B50000u + 0x100 * (uint32_t)calls_to(ui_layers::CREATE_ATTACHED).size();
        kit::fill(node, 40, 0);
        psp_write32(node + 0, kit::name_hash(kit::str(c.args[2])));
        psp_write32(node + 4, c.args[3]);
        psp_write32(node + 12, kDisplay);
        psp_write32(node + 16, rd(kLayer + ui_layers::ui_layer::CURRENT));
        psp_write32(node + 28, c.args[1]);
        psp_write32(node + 32, 1);
        psp_write32(node + 36, 1);
        psp_write32(kLayer + 0xC78, 1);
        return node;
    });
    record_real(guest_ui_layers_table(), ui_layers::OBJECT_DISPLAY_OBJECT);
    kit::fill(kManager, 0x3020, 0);
    psp_write32(kManager + ui_layers::ui_layer_manager::LAYERS, kLayer);
    psp_write16(kManager + ui_layers::ui_layer_manager::LAYER_COUNT, 1);
    psp_write16(kManager + ui_layers::ui_layer_manager::CURRENT, 0);
    psp_write32(kLayer + ui_layers::ui_layer::CURRENT, kAnchor);
    psp_write32(kDisplay + gfx_display::display_object::LAYER, 40);
}

// A script counts row 0 from 0 to 150 at one frame a step, waiting on 109
// with a one-frame pause: steps of 20, the last one lands on 150 exactly,
// the eighth; the tick sounds in the first counting frame and the sixth
// after it; the script ends in the frame the row settles and its release
// takes the page down.
TEST_F(CommandsPage, CountFrom0To150InEightSteps) {
    Asm a;
    a.entry(a.here());
    a.insn(88, 8, 0, 0);
    const uint32_t build = a.insn(100, 24, 5, 0, {{8, 2}, {12, 4}, {16, 4}, {20, 2}, {22, 2}}, {0, 150, 0, 0, 4});
    a.insn(106, 12, 2, 0, {{8, 2}, {10, 2}}, {0, 1});
    const uint32_t loop = a.insn(109, 12, 2, 0, {{8, 2}, {10, 2}}, {0, 0});
    a.insn(23, 8, 0, 0);
    a.cmd(5, {imm(loop)});
    const uint32_t end = a.here();
    a.cmd(4, {});
    const uint32_t name = a.here();
    for (char ch : std::string("NUMBER")) a.b.push_back((uint8_t)ch);
    a.b.push_back(0);
    a.patch16(build + 20, name);
    a.patch16(loop + 10, end);
    load_runner(a.b);
    give_manager();
    real_page_routines();
    uint32_t frame = 0;
    std::vector<int32_t> shown, digits; // the counter's value and the digit drawn, at every redraw
    std::vector<uint32_t> ticks;
    answer(ui_layers::RESTART_CURRENT_ANIMATION, [&](const Call& c) {
        shown.push_back((int32_t)rd(rd(kRunner + SR_PAGE) + MP_COUNTERS + NC_SHOWN));
        digits.push_back((int32_t)c.args[1]);
        return 0u;
    });
    answer(audio_sound::PLAY_SYSTEM_SOUND, [&](const Call& c) {
        EXPECT_EQ(c.args[0], audio_sound::globals::BGM);
        EXPECT_EQ(c.args[1], 0x3F7u);
        ticks.push_back(frame);
        return 0u;
    });
    while (rd(kRunner + SR_RUN) == RUN_RUNNING && frame < 40) {
        ++frame;
        call(0x3A464, {kRunner});
    }
    std::vector<int32_t> want = {0};
    for (int32_t v = 20; v < 150; v += 20) want.push_back(v);
    want.push_back(150);
    EXPECT_EQ(shown, want);
    EXPECT_EQ(shown.size() - 1, 8u);
    for (size_t i = 0; i < shown.size(); ++i) EXPECT_EQ(digits[i], shown[i] % 10) << i;
    EXPECT_EQ(frame, 9u) << "built in frame 1, eight steps, the jump to the end in the frame of the last";
    // The page is first refreshed in frame 2 (the refresh comes before the
    // run that makes the page): the tick sounds in that first counting
    // frame and six frames later.
    EXPECT_EQ(ticks, (std::vector<uint32_t>{2, 8}));
    EXPECT_EQ(rd(kRunner + SR_PAGE), 0u);
    EXPECT_EQ(calls_to(data_tables::RELEASE_ALL_ARCHIVES).size(), 1u) << "the ended script's release destroys the page";
}

} // namespace
