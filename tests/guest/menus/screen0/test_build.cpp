// The element build as a golden call log: ids, part names, priorities,
// list records and rows, and the register hand-over between its blocks.
#include "screen0_kit.h"
#include "guest/ui/layers/exports.h"
#include "guest/ui/list_sources/exports.h"
#include "guest/ui/screens/exports.h"
#include "guest/ui/windows/exports.h"

namespace {

using namespace s0k;

constexpr uint32_t kRoot = 0x0A100000;
// Makes up a distinct handle from the arguments of a create call, so that a later focus shows
// which object the build kept. The low twelve bits of the part address select a 0x1000 block:
// object(23, 0xE86C8, 0) is 0x0A000000 + 0x6C8000 + 0x170 = 0x0A6C8170. The golden log and the
// fake creator both use it, so they agree by construction.
uint32_t object(uint32_t id, uint32_t part, uint32_t index) { return 0x0A000000 + (part & 0xFFF) * 0x1000 + id * 0x10 + index; }

// One expected call. Only as many arguments as are listed in args get compared; the stack words of
// the counter build are checked apart from this, through stack_args.
struct Expected {
    uint32_t addr;
    std::vector<uint32_t> args;
};

// The log the method must produce, written out step by step.
struct Golden {
    std::vector<Expected> e;
    void add(uint32_t a, std::vector<uint32_t> v) { e.push_back({a, std::move(v)}); }
    // The fifth argument is 1 by default; the few binds that pass 0 are patched through g.e.back()
    // right after the call to p.
    void p(uint32_t id, uint32_t anim, uint32_t f) { add(ui_layers::BIND_ELEMENT, {kMgr, id, anim, f, 1}); }
    // The priority call names no object and goes to whatever is current, so it must directly
    // follow its focus.
    void focus(uint32_t o,
               uint32_t prio) { add(ui_layers::FOCUS, {kMgr, o}); add(ui_layers::SET_CURRENT_PRIORITY, {kMgr, prio}); }
    void create(uint32_t id, uint32_t part,
                uint32_t index) { add(ui_layers::CREATE_ATTACHED, {kMgr, id, part, index}); }
};

// The four inputs that make the build take different branches. run() plants them in guest memory
// and golden() derives the expected calls from the same values.
struct Shape {
    bool records;  // item records in the current scene
    uint32_t ok;   // +1852
    uint32_t on;   // +1856
    int16_t tab;   // +610
};

// Builds the expected log in call order. Element ids are handed out consecutively, so a block that
// binds fewer elements shifts every later id; n, m and id carry that shift through the rest of the
// log.
Golden golden(const Shape& sh) {
    Golden g;
    const uint32_t page = kPage;
    g.add(ui_layers::CREATE_IN_LAYER, {kMgr, 0, 0xE86B8, 0, 1});
    g.add(ui_layers::SET_CURRENT_PRIORITY, {kMgr, 100});
    const uint32_t first[][2] = {{23, 0xE86C8}, {27, 0xE86D8}, {24, 0xE86E0}, {25, 0xE86F4}, {26, 0xE8704}, {30, 0xE8718}};
    for (auto& f : first) g.create(f[0], f[1], 0);
    for (uint32_t i = 0; i < 10; ++i) g.create(10 + i, 0xE872C, i);
    for (uint32_t k = 0; k < 5; ++k) g.p(k, k, 0);
    g.add(ui_windows::START_CUE, {page, 0, 0, 0, 1, 0});
    g.focus(object(23, 0xE86C8, 0), 90);
    g.create(5, 0xE873C, 0);
    g.p(5, 0, 1); g.p(6, 1, 0); g.p(7, 2, 1); g.p(8, 3, 0);
    // The two boxes mirror each other: the one whose list is active gets a plain element restart
    // and the other a started cue. The test of sh.on further down is therefore the other way
    // round.
    if (sh.on) g.add(ui_layers::RESTART_ELEMENT, {kMgr, 5, 0});
    else g.add(ui_windows::START_CUE, {page, 2, 6, 0, 7, 0});
    g.focus(object(5, 0xE873C, 0), 80);
    if (sh.records) {
        g.p(9, 0, 1); g.p(10, 1, 0); g.p(11, 2, 1); g.p(12, 3, 0); g.p(13, 4, 1); g.p(14, 5, 0);
    } else {
        g.p(9, 10, 1); g.p(10, 11, 0); g.p(11, 12, 1); g.p(12, 13, 0);
    }
    // Each tab owns two consecutive ids from 9 on, and the first of the pair is restarted: tab 1
    // gives 11, tab 2 gives 13. Without item records only 9 to 12 are bound, so those shapes keep
    // to tab 0.
    g.add(ui_layers::RESTART_ELEMENT, {kMgr, 9 + 2 * (uint32_t)sh.tab, 0});
    if (sh.ok) {
        g.create(6, 0xE874C, 0);
        g.focus(object(6, 0xE874C, 0), 60);
        g.add(ui_layers::RESTART_CURRENT, {kMgr, 1, 0, 0});
    }
    // First free id after the tab pairs: 9 + 6 = 15 with three tabs, 9 + 4 = 13 with two.
    const uint32_t n = sh.records ? 15 : 13;
    g.focus(object(27, 0xE86D8, 0), 90);
    g.create(5, 0xE8758, 0);
    g.p(n, 0, 1); g.p(n + 1, 1, 0); g.p(n + 2, 2, 1); g.p(n + 3, 3, 0);
    if (sh.on) g.add(ui_windows::START_CUE, {page, 4, n + 1, 0, n + 2, 0});
    else g.add(ui_layers::RESTART_ELEMENT, {kMgr, n, 0});
    g.focus(object(5, 0xE8758, 0), 80);
    g.create(32, 0xE8760, 0); g.create(34, 0xE8770, 0); g.create(33, 0xE877C, 0);
    g.add(ui_layers::RESTART_CURRENT_FRAME_GROUP, {kMgr, 2, 1, 0, 1});
    g.add(ui_windows::COUNTER_BUILD, {page, 5, 1, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 30});
    g.add(ui_layers::RESTART_CURRENT_FRAME_GROUP, {kMgr, 0, 1, 0, 1});
    for (auto o : {object(32, 0xE8760, 0), object(34, 0xE8770, 0), object(33, 0xE877C, 0)}) {
        g.focus(o, 60);
        g.add(ui_layers::RESTART_CURRENT, {kMgr, 1, 0, 0});
    }
    g.focus(object(24, 0xE86E0, 0), 10);
    for (uint32_t k = 0; k < 5; ++k) g.create(10 + k, 0xE879C, k);
    const uint32_t m = n + 4;
    g.p(m, 0, 0); g.p(m + 1, 1, 1); g.p(m + 2, 2, 1);
    g.add(ui_layers::RESTART_ELEMENT, {kMgr, m + 2, 1});
    // The five menu rows.
    uint32_t id = n + 7;
    // Each row takes four ids. With n = 15 the rows start at 22 and end at 41, which leaves 42 as
    // the next free id.
    for (uint32_t r = 0; r < 5; ++r) {
        g.focus(object(10 + r, 0xE879C, r), 5);
        for (uint32_t a = 0; a < 4; ++a) g.p(id + a, a, 1);
        g.add(ui_layers::RESTART_CURRENT, {kMgr, 1, 0, 1});
        g.add(ui_screens::BIND_ANCHOR, {page, r + 16, 0});
        g.add(ui_screens::ATTACH_ITEM, {page, r + 16, 0xFFFFFFFF});
        g.add(ui_windows::COUNTER_BUILD, {page, r, 0, 15, 14, 13, 12, 11});
        g.add(ui_layers::RESTART_ELEMENT, {kMgr, id + 3, 0});
        id += 4;
    }
    // The marker pair, the selection group, the six-element group.
    g.focus(object(25, 0xE86F4, 0), 90);
    g.create(1, 0xE87A8, 0); g.create(2, 0xE87B8, 0);
    g.add(ui_list_sources::SOURCE4_BIND, {page, 0, 0});
    g.add(ui_layers::RESTART_CURRENT,
          {kMgr, 1, 0, 1}); g.add(ui_screens::BIND_ANCHOR, {page, 15, 0}); g.add(ui_screens::ATTACH_ITEM, {page, 15, 15});
    g.focus(object(1, 0xE87A8, 0), 60);
    g.add(ui_layers::RESTART_CURRENT_FRAME_GROUP, {kMgr, 3, 1, 0, 0}); // the view mode planted
    g.focus(object(2, 0xE87B8, 0), 60);
    g.add(ui_layers::RESTART_CURRENT, {kMgr, 1, 0, 0}); g.add(ui_layers::SET_CURRENT_SHOWN, {kMgr, 0});
    g.focus(object(26, 0xE8704, 0), 50);
    g.p(id, 0, 0); g.e.back().args[4] = 0;
    g.p(id + 1, 1, 1); g.e.back().args[4] = 0;
    g.p(id + 2, 2, 0); g.e.back().args[4] = 0;
    g.add(ui_windows::START_CUE, {page, 6, id, 0, id + 1, 0});
    g.focus(object(30, 0xE8718, 0), 60);
    const uint32_t six[6][3] = {{10, 0xE87C8, 58}, {11, 0xE87D4, 58}, {12, 0xE87E0, 58},
                                {16, 0xE87EC, 58}, {5, 0xE87F8, 59},  {2, 0xE8810, 58}};
    // Index 100 keeps these six apart from the objects made for entry records 0 to 9, which reuse
    // most of the same ids and parts.
    for (auto& s : six) g.create(s[0], s[1], 100);
    g.p(id + 3, 0, 1); g.p(id + 4, 1, 0); g.e.back().args[3] = 0; g.e.back().args[4] = 1;
    g.e[g.e.size() - 2].args[3] = 1;
    g.add(ui_layers::RESTART_ELEMENT, {kMgr, id + 3, 0});
    g.add(ui_screens::BIND_ANCHOR, {page, 13, 0}); g.add(ui_screens::ATTACH_ITEM, {page, 13, 13});
    g.add(ui_screens::BIND_ANCHOR, {page, 14, 2}); g.add(ui_screens::ATTACH_ITEM, {page, 14, 14});
    for (auto& s : six) {
        g.focus(object(s[0], s[1], 100), s[2]);
        g.add(ui_layers::RESTART_CURRENT_FRAME_GROUP, {kMgr, 0, 1, 0, 0});
    }
    id += 5;
    // The ten entry records.
    const uint32_t rec[6][2] = {{10, 0xE87C8}, {11, 0xE87D4}, {12, 0xE87E0}, {16, 0xE87EC}, {5, 0xE8820}, {2, 0xE8810}};
    // Two ids per record, starting at 47 when n is 15, so record 9 gets 65 and 66. Its six
    // attached objects are all created before the first of them is focused.
    for (uint32_t k = 0; k < 10; ++k) {
        g.focus(object(10 + k, 0xE872C, k), 80);
        for (auto& r : rec) g.create(r[0], r[1], k);
        g.p(id, 0, 1); g.p(id + 1, 1, 0); g.e.back().args[3] = 0;
        g.add(ui_layers::RESTART_ELEMENT, {kMgr, id, 0});
        g.add(ui_screens::BIND_ANCHOR, {page, k, 0}); g.add(ui_screens::ATTACH_ITEM, {page, k, k});
        for (uint32_t j = 0; j < 6; ++j) {
            g.focus(object(rec[j][0], rec[j][1], k), j == 4 ? 79 : 78);
            g.add(ui_layers::RESTART_CURRENT_FRAME_GROUP, {kMgr, 0, 1, 0, 0});
        }
        id += 2;
    }
    return g;
}

// Adds creators that answer with recognisable handles, and a counter build that also keeps its
// four stack words, since the golden log lists only the first eight arguments.
class Screen0Build : public Screen0Test {
protected:
    void SetUp() override {
        Screen0Test::SetUp();
        answer(ui_layers::CREATE_IN_LAYER, [](const Call&) { return kRoot; });
        answer(ui_layers::CREATE_ATTACHED, [](const Call& c) { return object(c.args[1], c.args[2], c.args[3]); });
        answer(ui_windows::COUNTER_BUILD, [this](const Call& c) {
            stack_args.push_back({rd32(c.sp), rd32(c.sp + 4), rd32(c.sp + 8), rd32(c.sp + 12)});
            return 0u;
        });
        wr16(kScreen + SC0_VIEW, 3);
    }
    void run(const Shape& sh) {
        // The halfword 0xFFFF reads as -1, so this shape also proves that the build tests for
        // non-zero and not for a positive count.
        wr16(kCatSet + scenes::item_list_set::COUNT_LIST2, sh.records ? 0xFFFF : 0); // negative counts as non-zero
        wr32(kScreen + SC0_GROUP_OK, sh.ok);
        wr32(kScreen + SC0_GROUP_ON, sh.on);
        wr16(kScreen + SC0_CAT, (uint32_t)sh.tab);
        // A marker value: when the optional group is not built, the field must still hold it
        // afterwards.
        wr32(kScreen + SC0_OBJ6, 0xC0FFEE);
        g_log.clear();
        stack_args.clear();
        // The stack arguments are built over whatever the stack held.
        kit::fill(kit::kStackTop - 0x400, 0x400, 0xC5);
        call(0x520B0, {kScreen});
    }
    std::vector<std::array<uint32_t, 4>> stack_args;
};

// Compares call by call. A length mismatch ends only this helper, and the calling test goes on
// with its own checks.
void expect_log(const Golden& g) {
    ASSERT_EQ(g_log.size(), g.e.size());
    for (size_t i = 0; i < g.e.size(); ++i) {
        EXPECT_EQ(g_log[i].addr, g.e[i].addr) << "call " << i;
        EXPECT_EQ(args(g_log[i], g.e[i].args.size()), g.e[i].args) << "call " << i << std::hex << " to " << g.e[i].addr;
        // After a wrong callee the two logs are out of step, so further differences would be
        // noise. Wrong arguments alone do not stop the comparison.
        if (g_log[i].addr != g.e[i].addr) return;
    }
}

// The shapes cover each flag in both states and each tab from 0 to 2. The log is cleared by run(),
// so every shape is judged on its own calls.
TEST_F(Screen0Build, GoldenLogPerShape) {
    const Shape shapes[] = {{true, 1, 0, 1}, {false, 0, 0, 0}, {true, 0, 1, 2}, {false, 1, 1, 0}};
    for (const Shape& sh : shapes) {
        SCOPED_TRACE(testing::Message() << sh.records << sh.ok << sh.on << sh.tab);
        run(sh);
        expect_log(golden(sh));
        // List rows: the menu-box row first, then rows 0..4.
        ASSERT_EQ(stack_args.size(), 6u);
        EXPECT_EQ(stack_args[0], (std::array<uint32_t, 4>{31, 0xE878C, 5, 0}));
        for (uint32_t r = 0; r < 5; ++r) EXPECT_EQ(stack_args[1 + r], (std::array<uint32_t, 4>{10, 0xE878C, r, 0}));
        EXPECT_EQ(psp_read16(kScreen + SC0_CAT + 2), sh.records ? 3u : 2u);
        // Written only when the optional group is built; otherwise the planted marker has to
        // survive.
        EXPECT_EQ(rd32(kScreen + SC0_OBJ6), sh.ok ? object(6, 0xE874C, 0) : 0xC0FFEEu);
    }
}

// Uses the shape with three tabs, so n is 15 and the expected ids below follow from the counting
// in golden().
TEST_F(Screen0Build, FieldsHoldTheIdsAndObjects) {
    // The two ids of the six-element group are stored as full words.
    wr32(kScreen + 216, 0xA5A5A5A5);
    wr32(kScreen + 220, 0xA5A5A5A5);
    run({true, 1, 0, 0});
    EXPECT_EQ(rd32(kScreen + SC0_ROOT), kRoot);
    EXPECT_EQ(kit::bytes(kScreen + 44, 10), (std::vector<uint8_t>{0, 0, 1, 0, 2, 0, 3, 0, 4, 0}));
    for (uint32_t k = 0; k < 3; ++k) {
        EXPECT_EQ(rd16(kScreen + SC0_TAB_VALUE + 2 * k), (int32_t)(9 + 2 * k));
        EXPECT_EQ(rd16(kScreen + SC0_TAB_ELEM + 2 * k), (int32_t)(10 + 2 * k));
    }
    EXPECT_EQ(rd16(kScreen + 92), 15);
    EXPECT_EQ(rd16(kScreen + 116), 19);
    EXPECT_EQ(rd32(kScreen + SC0_PANEL_OPEN), 0u);
    // The ids are stored by column and not by row: each of the four columns is an array of five
    // halfwords, 10 bytes long. Row 4, column 3 lies at 144 + 30 + 8 = 182 and holds 22 + 16 + 3 =
    // 41.
    for (uint32_t r = 0; r < 5; ++r)
        for (uint32_t a = 0; a < 4; ++a) EXPECT_EQ(rd16(kScreen + 144 + 10 * a + 2 * r), (int32_t)(22 + 4 * r + a));
    EXPECT_EQ(kit::bytes(kScreen + 204, 6), (std::vector<uint8_t>{42, 0, 43, 0, 44, 0}));
    // Comparing the whole word shows that the planted 0xA5A5 upper half was overwritten as well.
    EXPECT_EQ(rd32(kScreen + 216), 45u);
    EXPECT_EQ(rd32(kScreen + 220), 46u);
    EXPECT_EQ(rd32(kScreen + SC0_SIX_OBJ + 16), object(5, 0xE87F8, 100));
    for (uint32_t k = 0; k < 10; ++k) {
        const uint32_t rec = kScreen + SC0_RECORDS + 36 * k;
        EXPECT_EQ(rd32(rec), object(10 + k, 0xE872C, k));
        EXPECT_EQ(rd16(rec + REC_ID0), (int32_t)(47 + 2 * k));
        EXPECT_EQ(rd16(rec + REC_ID1), (int32_t)(48 + 2 * k));
        EXPECT_EQ(rd16(rec + REC_INDEX), (int32_t)k);
        EXPECT_EQ(rd32(rec + 28), object(5, 0xE8820, k));
        EXPECT_EQ(rd32(rec + 32), object(2, 0xE8810, k));
    }
}

// The row block resumes from the registers the first block hands over.
TEST_F(Screen0Build, RowBlockResumesFromItsRegisters) {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t sp0 = r[PSP_SP];
    // Entering in the middle skips the prologue, so the test lays out the 80-byte frame by hand
    // for the epilogue to unwind.
    r[PSP_SP] -= 80;
    const uint32_t sp = r[PSP_SP];
    for (uint32_t i = 0; i < 10; ++i) wr32(sp + 28 + 4 * i, 0x7A000000 + i); // s0-s7, fp, ra
    // Replaces the pattern just planted in the ra slot with 0, the same return address the
    // register gets before the call.
    wr32(sp + 64, 0);
    wr32(sp + 12, 0xC5C5C5C5); // each row stores its own fourth stack word
    // The hand-over: s4 is the next free id and s3 the one after it, s5 the row number, s0 and s1
    // the first two stack words of each row.
    r[PSP_S2] = r[PSP_S6] = r[PSP_S7] = kScreen;
    r[PSP_S5] = 0;
    r[PSP_FP] = kMgr;
    r[PSP_S4] = 100;
    r[PSP_S3] = 101;
    r[PSP_S0] = 10;
    r[PSP_S1] = 0xE878C;
    psp_cpu.gpr[PSP_RA] = 0;
    psp_call_from_host(0x52984);
    // From 100 the five rows use up 100 to 119, the next five ids run to 124, and the ten records
    // take 125 to 144.
    EXPECT_EQ(rd16(kScreen + 144), 100);
    EXPECT_EQ(rd16(kScreen + 182), 119);
    EXPECT_EQ(rd32(kScreen + SC0_ROW0_ELEM), 124u);
    EXPECT_EQ(rd16(kScreen + SC0_RECORDS + 36 * 9 + REC_ID1), 144);
    ASSERT_EQ(stack_args.size(), 5u);
    for (uint32_t k = 0; k < 5; ++k) EXPECT_EQ(stack_args[k], (std::array<uint32_t, 4>{10, 0xE878C, k, 0})) << k;
    // The epilogue must release the 80 bytes and reload s0 to s7 and fp from the planted slots.
    EXPECT_EQ(r[PSP_SP], sp0);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(r[PSP_S0 + i], 0x7A000000u + (uint32_t)i);
    EXPECT_EQ(r[PSP_FP], 0x7A000008u);
}

} // namespace
