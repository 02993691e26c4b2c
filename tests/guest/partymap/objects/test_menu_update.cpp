// The party-map menu's per-frame update: the visibility order, the counter
// clamps and the rows they bring up to date, and the pieces that resume
// it in its frame.
#include "objects_kit.h"
#include "guest/data/progress/exports.h"
#include "guest/script/exports.h"
#include "guest/ui/windows/exports.h"

#include <vector>

using namespace pmo;
using namespace pmo::mm;

namespace {

constexpr uint32_t kMenu = 0x08B00000;
constexpr uint32_t kLayers = 0x09000000, kPage = 0x09010000;

// What the stubbed script query answers; the visibility test changes it row by row.
inline uint32_t g_script = 0;

// Plants a built menu by hand instead of running its constructor and set-up, so each test controls
// every input of the update: the counters, the values last shown, the scene, the buttons and the
// hidden byte. The results are read from the menu block, the script variables and the logged page
// calls.
struct ObjMenuUpdate : ok::ObjectsTest {
    void SetUp() override {
        ok::ObjectsTest::SetUp();
        g_script = 0;
        rk::answer(script::ANY_SCRIPT_RUNNING, [](const rk::Call&) { return g_script; });
        for (uint32_t a : {ui_windows::START_CUE, ui_windows::COUNTER_SET,
                           ui_windows::COUNTER_CHANGE}) rk::answer(a, [](const rk::Call&) { return 0u; });
        kit::fill(kMenu, MENU_SIZE, ok::kMarker);
        // Layer manager and page are neighbouring words, so one plant fills both. The update does
        // nothing for a menu that lacks them.
        kit::plant32(kMenu + LAYERS, {kLayers, kPage});
        // 7 is neither of the values the update writes, so a skipped write to the field would
        // show.
        kit::plant32(kMenu + VISIBLE, {7});
        kit::plant8(kMenu + PROGRESS_HIDDEN, {0});
        // The ids run from 3 to 10 without repeats, so an id in a logged call names its source. In
        // each group the first is the base, the second is used when the counter rises, and the
        // third, for key and point, when it falls.
        kit::plant16(kMenu + KEY_IDS, {3, 4, 5});
        kit::plant16(kMenu + GATE_IDS, {6, 7});
        kit::plant16(kMenu + POINT_IDS, {8, 9, 10});
        counters(0, 0, 0);
        kit::plant32(shell::globals::CURRENT_SCENE_ID, {5});
        kit::plant32(sys::globals::PAD_HELD, {0});
    }
    // The counter words and the values the panel shows: key, gate, point.
    void counters(int32_t key, int32_t gate, int32_t point) {
        // Words and shown values are made equal here, which leaves the update nothing to do. A
        // test then plants new words on top to create a change, so this helper must run first.
        kit::plant32(data_progress::globals::SCRIPT_VAR_74, {(uint32_t)key});
        // Gate and point sit side by side in variables 72 and 73, while key is in 74, so the
        // memory order is not the argument order.
        kit::plant32(data_progress::globals::SCRIPT_VAR_72, {(uint32_t)gate, (uint32_t)point});
        kit::plant32(kMenu + KEY_SHOWN, {(uint32_t)key});
        kit::plant32(kMenu + GATE_SHOWN, {(uint32_t)gate});
        kit::plant32(kMenu + POINT_SHOWN, {(uint32_t)point});
    }
    // The log is cleared first, so that page_calls and calls_to see this one update.
    void update(uint32_t allow) {
        rk::g_log.clear();
        rk::call(0x000A546C, {kMenu, allow});
    }
    // The page calls: {callee, slot or row, id or value, base id}.
    std::vector<std::array<uint32_t, 4>> page_calls() {
        std::vector<std::array<uint32_t, 4>> out;
        for (const rk::Call& c : rk::g_log) {
            // The update also logs its flag test and script query; these are left out so the
            // expected lists hold page calls alone.
            if (c.addr != ui_windows::START_CUE && c.addr != ui_windows::COUNTER_SET && c.addr != ui_windows::COUNTER_CHANGE) continue;
            EXPECT_EQ(c.args[0], kPage);
            // A cue has more arguments than a counter call. The two that must be 0 are checked
            // here, and the base id in args[4] becomes the fourth column; counter calls get 0
            // there.
            if (c.addr == ui_windows::START_CUE) {
                EXPECT_EQ(c.args[3], 0u);
                EXPECT_EQ(c.args[5], 0u);
            }
            out.push_back({c.addr, c.args[1], c.args[2], c.addr == ui_windows::START_CUE ? c.args[4] : 0u});
        }
        return out;
    }
    uint32_t field(uint32_t at) { return psp_read32(kMenu + at); }
};

TEST_F(ObjMenuUpdate, VisibilityOrder) {
    struct Row {
        bool flag;          // progress flag 871 set
        uint8_t hidden;     // progressHidden before
        uint32_t scene, script, allow, buttons;
        uint32_t visible;
        uint8_t hidden_after;
    };
    // The rows fix the order of the decision. The progress flag first latches the hidden byte.
    // Then a script running in scene 5 shows the menu; failing that, a set hidden byte hides it;
    // failing that, L hides it if allow permits; otherwise it is visible.
    const Row rows[] = {
        {true, 0, 5, 1, 1, BUTTON_L, 1, 1},   // a party-map script shows it, hidden or not
        {true, 0, 3, 1, 0, 0, 0, 1},          // elsewhere progress hides it
        {false, 1, 5, 0, 0, 0, 0, 1},         // hidden for good, even after the flag clears
        {false, 1, 5, 1, 1, BUTTON_L, 1, 1},
        {false, 0, 0, 0, 0, BUTTON_L, 1, 0},  // allow 0: L has no effect
        {false, 0, 5, 0, 0x100, BUTTON_L, 1, 0}, // only the allow byte's low 8 bits count
        {false, 0, 5, 0, 1, BUTTON_L, 0, 0},
        {false, 0, 5, 0, 1, 0x0200, 1, 0},
        {false, 0, 3, 1, 1, BUTTON_L | 0x8000, 0, 0}, // a script outside the party map does not count
        {false, 0, 3, 0, 1, 0, 1, 0},
    };
    for (const Row& row : rows) {
        // The flag set outlives a row, so it is emptied here; otherwise flag 871 from the first
        // rows would latch the hidden byte in the later ones.
        ok::g_flags.clear();
        if (row.flag) ok::g_flags.insert(871u);
        kit::plant8(kMenu + PROGRESS_HIDDEN, {row.hidden});
        kit::plant32(shell::globals::CURRENT_SCENE_ID, {row.scene});
        kit::plant32(sys::globals::PAD_HELD, {row.buttons});
        g_script = row.script;
        update(row.allow);
        const std::string what = std::to_string(&row - rows);
        EXPECT_EQ(field(VISIBLE), row.visible) << what;
        EXPECT_EQ(psp_read8(kMenu + PROGRESS_HIDDEN), row.hidden_after) << what;
        // The flag is tested in every row, even where the hidden byte is already set or a script
        // shows the menu anyway. The ASSERT guards the index below.
        ASSERT_FALSE(rk::calls_to(data_progress::TEST_FLAG).empty());
        EXPECT_EQ(rk::calls_to(data_progress::TEST_FLAG)[0].args[0], data_progress::globals::PROGRESS_MODEL);
        EXPECT_EQ(rk::calls_to(data_progress::TEST_FLAG)[0].args[1], 871u);
    }
}

TEST_F(ObjMenuUpdate, CountersClampedAndShown) {
    using A = std::array<uint32_t, 4>;
    constexpr uint32_t SEL = ui_windows::START_CUE, SET = ui_windows::COUNTER_SET, ROLL = ui_windows::COUNTER_CHANGE;
    // The logged arguments are unsigned words, so a counter of -1 arrives as 0xFFFFFFFF.
    const uint32_t m1 = (uint32_t)-1;
    struct Row {
        const char* what;
        std::array<int32_t, 3> words, shown; // key, gate, point
        // One array serves both, because the update leaves each script variable and its shown
        // value equal.
        std::array<int32_t, 3> after;        // words and shown values after
        std::vector<A> calls;
        // Set when a counter differed from its shown value on entry, even if clamping then brings
        // it back and no page call follows.
        uint8_t changed;
    };
    // A counter that differs from its shown value is clamped, then compared again. Key 12 shown as
    // 0 becomes 9; 9 is above 0, so slot 1 gets id 4, and rows 0 to 4 are set to 9. Key 10 shown
    // as 9 also becomes 9, which equals the shown value, so nothing is called. Key is held to 0 to
    // 9, gate to at most 14 with -1 kept, and point to 0 to 9999. A falling gate starts no cue.
    const Row rows[] = {
        {"nothing changed", {2, 5, 40}, {2, 5, 40}, {2, 5, 40}, {}, 0},
        {"key 12", {12, 5, 40}, {0, 5, 40}, {9, 5, 40},
         {{SEL, 1, 4, 3}, {SET, 0, 9, 0}, {SET, 1, 9, 0}, {SET, 2, 9, 0}, {SET, 3, 9, 0}, {SET, 4, 9, 0}}, 1},
        {"key -3", {-3, 5, 40}, {2, 5, 40}, {0, 5, 40},
         {{SEL, 1, 5, 3}, {SET, 0, 0, 0}, {SET, 1, 0, 0}, {SET, 2, 0, 0}, {SET, 3, 0, 0}, {SET, 4, 0, 0}}, 1},
        {"key 10 shown 9", {10, 5, 40}, {9, 5, 40}, {9, 5, 40}, {}, 1},
        {"gate 20", {2, 20, 40}, {2, 3, 40}, {2, 14, 40}, {{SEL, 2, 7, 6}, {SET, 5, 14, 0}, {SET, 6, 14, 0}}, 1},
        {"gate 15 shown 14", {2, 15, 40}, {2, 14, 40}, {2, 14, 40}, {}, 1},
        {"gate falls", {2, 3, 40}, {2, 5, 40}, {2, 3, 40}, {{SET, 5, 3, 0}, {SET, 6, 3, 0}}, 1},
        {"gate -1", {2, -1, 40}, {2, 0, 40}, {2, -1, 40}, {{SET, 5, m1, 0}, {SET, 6, m1, 0}}, 1},
        {"point 12345", {2, 5, 12345}, {2, 5, 0}, {2, 5, 9999},
         {{SEL, 3, 9, 8}, {ROLL, 7, 9999, 0}, {ROLL, 8, 9999, 0}, {ROLL, 9, 9999, 0}}, 1},
        {"point -5", {2, 5, -5}, {2, 5, 10}, {2, 5, 0},
         {{SEL, 3, 10, 8}, {ROLL, 7, 0, 0}, {ROLL, 8, 0, 0}, {ROLL, 9, 0, 0}}, 1},
        {"point 10000 shown 9999", {2, 5, 10000}, {2, 5, 9999}, {2, 5, 9999}, {}, 1},
        {"all three, in order", {1, 6, 41}, {0, 5, 40}, {1, 6, 41},
         {{SEL, 1, 4, 3}, {SET, 0, 1, 0}, {SET, 1, 1, 0}, {SET, 2, 1, 0}, {SET, 3, 1, 0}, {SET, 4, 1, 0},
          {SEL, 2, 7, 6}, {SET, 5, 6, 0}, {SET, 6, 6, 0},
          {SEL, 3, 9, 8}, {ROLL, 7, 41, 0}, {ROLL, 8, 41, 0}, {ROLL, 9, 41, 0}}, 1},
    };
    for (const Row& row : rows) {
        // This writes the words as well as the shown values; the next two plants then replace the
        // words alone.
        counters(row.shown[0], row.shown[1], row.shown[2]);
        kit::plant32(data_progress::globals::SCRIPT_VAR_74, {(uint32_t)row.words[0]});
        kit::plant32(data_progress::globals::SCRIPT_VAR_72, {(uint32_t)row.words[1], (uint32_t)row.words[2]});
        // Starts as neither 0 nor 1, so the "nothing changed" row proves that the update clears
        // the byte itself.
        kit::plant8(kMenu + CHANGED, {0xEE});
        const kit::Untouched u(kMenu, MENU_SIZE, {{0, MENU_SIZE}});
        update(1);
        // Whatever the counters do, the writes to the menu stay inside these five fields; the id
        // tables and the two pointers must survive.
        EXPECT_TRUE(u.only({{VISIBLE, 4}, {KEY_SHOWN, 4}, {GATE_SHOWN, 4}, {POINT_SHOWN, 4}, {CHANGED, 1}}))
            << row.what;
        EXPECT_EQ(page_calls(), row.calls) << row.what;
        EXPECT_EQ(psp_read8(kMenu + CHANGED), row.changed) << row.what;
        EXPECT_EQ((int32_t)psp_read32(data_progress::globals::SCRIPT_VAR_74), row.after[0]) << row.what;
        EXPECT_EQ((int32_t)psp_read32(data_progress::globals::SCRIPT_VAR_72), row.after[1]) << row.what;
        EXPECT_EQ((int32_t)psp_read32(data_progress::globals::SCRIPT_VAR_73), row.after[2]) << row.what;
        EXPECT_EQ((int32_t)field(KEY_SHOWN), row.after[0]) << row.what;
        EXPECT_EQ((int32_t)field(GATE_SHOWN), row.after[1]) << row.what;
        EXPECT_EQ((int32_t)field(POINT_SHOWN), row.after[2]) << row.what;
    }
    // A counter out of range when the panel was built stays so until it
    // next changes.
    counters(15, 30, 20000);
    update(1);
    EXPECT_TRUE(page_calls().empty());
    EXPECT_EQ(psp_read32(data_progress::globals::SCRIPT_VAR_74), 15u);
    EXPECT_EQ(psp_read32(data_progress::globals::SCRIPT_VAR_72), 30u);
    EXPECT_EQ(psp_read32(data_progress::globals::SCRIPT_VAR_73), 20000u);
}

TEST_F(ObjMenuUpdate, RowsReadTheCounterAfresh) {
    // A row update that moves the counter: later rows and the shown value
    // take the new value.
    rk::answer(ui_windows::COUNTER_SET, [](const rk::Call& c) {
        // Rows 0 and 1 have been given 2 by the time the word becomes 3, so rows 2, 3 and 4 get 3.
        // An update that read the counter once before the loop would pass 2 five times.
        if (c.args[1] == 1) kit::plant32(data_progress::globals::SCRIPT_VAR_74, {3});
        return 0u;
    });
    counters(0, 5, 40);
    kit::plant32(data_progress::globals::SCRIPT_VAR_74, {2});
    update(1);
    std::vector<uint32_t> values;
    for (const rk::Call& c : rk::calls_to(ui_windows::COUNTER_SET)) values.push_back(c.args[2]);
    EXPECT_EQ(values, (std::vector<uint32_t>{2, 2, 3, 3, 3}));
    // The shown value is copied from the word after the rows are done; storing the 2 read at the
    // start would make the next update see a change again.
    EXPECT_EQ(field(KEY_SHOWN), 3u);
}

// The pieces run in the update's frame: s0 the menu, s1 the row, s3 the
// global-variable base; each ends through the shared return.
TEST_F(ObjMenuUpdate, PiecesResumeInTheFrame) {
    using A = std::array<uint32_t, 4>;
    constexpr uint32_t SEL = ui_windows::START_CUE, SET = ui_windows::COUNTER_SET, ROLL = ui_windows::COUNTER_CHANGE;
    struct Row {
        // The address to enter at, and the row that a loop continues from. Entered with s1 at 3,
        // the key loop still sets rows 3 and 4; with 5 it is already past its last row and goes
        // straight on to the gate. Entries outside a loop get 0.
        uint32_t piece, s1;
        std::vector<A> calls;
        // The byte is planted as 0, so 1 means the piece ran through the store. The last entry
        // lies behind that store and leaves 0.
        uint8_t changed;
    };
    // Key 4 (shown 1), gate 7 (shown 2), point 50 (shown 60).
    const Row rows[] = {
        {0x000A55D0, 3, {{SET, 3, 4, 0}, {SET, 4, 4, 0}, {SEL, 2, 7, 6}, {SET, 5, 7, 0}, {SET, 6, 7, 0},
                         {SEL, 3, 10, 8}, {ROLL, 7, 50, 0}, {ROLL, 8, 50, 0}, {ROLL, 9, 50, 0}}, 1},
        {0x000A55D0, 5, {{SEL, 2, 7, 6}, {SET, 5, 7, 0}, {SET, 6, 7, 0},
                         {SEL, 3, 10, 8}, {ROLL, 7, 50, 0}, {ROLL, 8, 50, 0}, {ROLL, 9, 50, 0}}, 1},
        {0x000A55FC, 0, {{SEL, 2, 7, 6}, {SET, 5, 7, 0}, {SET, 6, 7, 0},
                         {SEL, 3, 10, 8}, {ROLL, 7, 50, 0}, {ROLL, 8, 50, 0}, {ROLL, 9, 50, 0}}, 1},
        {0x000A5604, 0, {{SEL, 2, 7, 6}, {SET, 5, 7, 0}, {SET, 6, 7, 0},
                         {SEL, 3, 10, 8}, {ROLL, 7, 50, 0}, {ROLL, 8, 50, 0}, {ROLL, 9, 50, 0}}, 1},
        {0x000A565C, 6, {{SET, 6, 7, 0}, {SEL, 3, 10, 8}, {ROLL, 7, 50, 0}, {ROLL, 8, 50, 0}, {ROLL, 9, 50, 0}}, 1},
        {0x000A5688, 0, {{SEL, 3, 10, 8}, {ROLL, 7, 50, 0}, {ROLL, 8, 50, 0}, {ROLL, 9, 50, 0}}, 1},
        {0x000A5690, 0, {{SEL, 3, 10, 8}, {ROLL, 7, 50, 0}, {ROLL, 8, 50, 0}, {ROLL, 9, 50, 0}}, 1},
        {0x000A5718, 9, {{ROLL, 9, 50, 0}}, 1},
        {0x000A5744, 0, {}, 1},
        {0x000A574C, 0, {}, 0},
    };
    for (const Row& row : rows) {
        // Shown values 1, 2 and 60 against words 4, 7 and 50: key and gate rise, point falls,
        // hence id 7 for the gate and id 10 for the point.
        counters(1, 2, 60);
        kit::plant32(data_progress::globals::SCRIPT_VAR_74, {4});
        kit::plant32(data_progress::globals::SCRIPT_VAR_72, {7, 50});
        kit::plant8(kMenu + CHANGED, {0});
        // The pieces start after the update has made its frame, so the stack pointer is set as if
        // that had happened, with saved registers planted at its bottom.
        const uint32_t sp = kit::kStackTop - UPDATE_FRAME;
        kit::plant32(sp, {0x5A5A0001, 0x5A5A0002, 0x5A5A0003, 0x5A5A0004, 0});
        uint32_t* r = psp_cpu.gpr;
        r[PSP_SP] = sp;
        r[PSP_S0] = kMenu;
        r[PSP_S1] = row.s1;
        // The pieces reach the counters relative to this register, so it must hold the base before
        // the call.
        r[PSP_S3] = data_progress::globals::SCRIPT_VAR_0;
        rk::g_log.clear();
        kit::call(row.piece);
        EXPECT_EQ(page_calls(), row.calls) << std::hex << row.piece;
        EXPECT_EQ(psp_read8(kMenu + CHANGED), row.changed) << std::hex << row.piece;
        // The shared return has to pop the whole frame and reload the saved registers. The planted
        // 0x5A5A values in s0 and s3 prove that they came from the stack.
        EXPECT_EQ(r[PSP_SP], kit::kStackTop);
        EXPECT_EQ(r[PSP_S0], 0x5A5A0001u);
        EXPECT_EQ(r[PSP_S3], 0x5A5A0004u);
    }
}

} // namespace
