// The trigger with its path walk, and the activation.
#include "pass_kit.h"
#include "guest/audio/sound/exports.h"
#include "guest/data/progress/exports.h"
#include "guest/partymap/objects/exports.h"

using namespace pk;

namespace {

constexpr uint32_t kResult = 0x08D00000;

// The party on (4, 3), origin (-2, -3): the target (5, 3) is window cell
// (7, 6). Its code 7 has second code 21 and follow-up 8. Behind it the
// path (6, 3) code 30, (7, 3) code 0, (8, 3) code 40, then the end tile
// (9, 3) with code 50.
// What the object ahead does to the step, set by its record's kind: none
// (the default code, the step flag kept), a one-way passage closed to the
// step right (the refuse code, flag 0), or a key lock with a key in hand
// (the pass code, flag 0).
enum class Ahead { Nothing, Closed, Opens };

struct ViewPassTileEvent : PassTest {
    void SetUp() override {
        PassTest::SetUp();
        // The object's own step runs, kept silent by a sounding voice.
        const psp_fn step = kit::real_fn(guest_partymap_objects_table(), partymap_objects::EVENT_STEP);
        kit::fake(partymap_objects::EVENT_STEP, 0, [step] {
            rk::record(partymap_objects::EVENT_STEP);
            step();
        });
        rk::answer(audio_sound::ANY_VOICE_SOUNDING, [](const rk::Call&) { return 1u; });
        rk::answer(audio_sound::PLAY_SYSTEM_SOUND, [](const rk::Call&) { return 0u; });
        kit::plant32(kResult, {0xEEEEEEEE});
        set_tile(4, 3, 0x0001);
        set_tile(5, 3, 0x0081, 7);
        set_tile(6, 3, 0x0081, 30);
        set_tile(7, 3, 0x0081, 0);
        set_tile(8, 3, 0x0081, 40);
        set_tile(9, 3, 0x0001, 50);
        record(7, 1, 0, 21, 8);
        record(8, 0x8001, 3, 0, 0);
        record(30, 2, 0, 0, 31);
        record(31, 0x8002, 4, 0, 0);
        record(40, 3, 0, 0, 1041);
        record(41, 0x8003, 5, 0, 0);
        record(50, 4, 0, 0, 51);
        record(0, 9, 0, 0, 99); // what a tile without a code would take
        object(7, 6, slot(0));
        object(8, 6, slot(1));
        object(10, 6, slot(3));
    }
    // The kind word (+12) and parameter (+14) of the object in slot 0, and
    // one key in hand.
    static void ahead(Ahead a) {
        const uint16_t kind[] = {0, 22, 2}, param[] = {0, 3, 0};
        kit::plant16(slot(0) + 12, {kind[(int)a], param[(int)a]});
        kit::plant32(data_progress::globals::SCRIPT_VAR_74, {1});
    }
    static void object(uint32_t wc, uint32_t wr, uint32_t obj) {
        kit::plant32(wcell(wc, wr) + WC_BASE, {pic(wc, wr), obj});
    }
    static uint32_t trigger(int32_t dx, int32_t dy) {
        return rk::call(0xA1BD8, {kMo, kResult, (uint32_t)dx, (uint32_t)dy});
    }
    // (object, code, kind word, parameter) of each redraw.
    static std::vector<std::array<uint32_t, 4>> redraws() {
        std::vector<std::array<uint32_t, 4>> out;
        for (const auto& c : rk::calls_to(partymap_objects::EVENT_DISPLAY_SETUP)) {
            EXPECT_EQ(c.args[1], 2u);
            out.push_back({c.args[0], c.args[2], c.args[3], c.args[4]});
        }
        return out;
    }
};
using Redraws = std::vector<std::array<uint32_t, 4>>;

TEST_F(ViewPassTileEvent, NoObjectNoEvent) {
    for (uint32_t word : {WC_BASE, WC_OBJECT}) {
        rk::g_log.clear();
        object(7, 6, slot(0));
        kit::plant32(wcell(7, 6) + word, {0});
        EXPECT_EQ(trigger(1, 0), 1u);
        EXPECT_TRUE(rk::g_log.empty());
        rk::call(0xA1EA0, {kMo, kResult});
        EXPECT_TRUE(rk::g_log.empty());
    }
}

TEST_F(ViewPassTileEvent, TheStepsArgumentsAndItsAnswer) {
    struct Row {
        Ahead ahead;
        uint32_t want, status;
        uint16_t code_after;
        Redraws redraws;
        bool walked;
    };
    const Row rows[] = {
        {Ahead::Nothing, 1, 0, 7, {}, false},
        {Ahead::Closed, 0, 25, 21, {{slot(0), 21, 0, 0}}, false},
        {Ahead::Opens, 0, 0, 8, {{slot(0), 8, 0x8001, 3}, {slot(1), 31, 0x8002, 4}, {slot(3), 1041, 0x8003, 5}},
         true},
    };
    for (const Row& r : rows) {
        SetUp();
        ahead(r.ahead);
        EXPECT_EQ(trigger(1, 0), r.want) << (int)r.ahead;
        EXPECT_EQ(psp_read32(kResult), r.status) << (int)r.ahead;
        const auto steps = rk::calls_to(partymap_objects::EVENT_STEP);
        ASSERT_EQ(steps.size(), 1u);
        const auto& s = steps[0];
        EXPECT_EQ(s.args[0], slot(0));
        EXPECT_EQ(s.args[1], 1u);
        EXPECT_EQ(s.args[2], 0u);
        EXPECT_EQ(s.args[3], 0xFFFFu);
        EXPECT_EQ(s.args[4], 8u);
        EXPECT_EQ(s.args[5], 21u);
        EXPECT_EQ(s.args[6], kit::kStackTop - 64);
        EXPECT_EQ(s.args[7], kResult);
        EXPECT_EQ(code(5, 3), r.code_after);
        EXPECT_EQ(redraws(), r.redraws) << (int)r.ahead;
        EXPECT_EQ(code(6, 3), r.walked ? 31 : 30);
        EXPECT_EQ(code(7, 3), 0u); // code 0 does not stop the walk
        EXPECT_EQ(code(8, 3), r.walked ? 1041 : 40);
        EXPECT_EQ(code(9, 3), 50u); // the end tile keeps its code
    }
}

// A follow-up code of 0xFFFF walks the path on a "no change" answer.
TEST_F(ViewPassTileEvent, NoChangeStillWalksAFollowUpOfNoChange) {
    record(7, 1, 0, 21, 0xFFFF);
    EXPECT_EQ(trigger(1, 0), 1u);
    EXPECT_EQ(code(5, 3), 7u);
    EXPECT_EQ(code(6, 3), 31u);
    EXPECT_EQ(redraws().size(), 2u);
}

// Walked tiles outside the window get their code and no redraw; a walk
// that runs off the map stops at its edge; truncation of the target.
TEST_F(ViewPassTileEvent, WalkBoundsAndPositions) {
    ahead(Ahead::Opens);
    kit::plant_f32(kMo + WIN_X, {-4.0f, -3.0f}); // map column 8 is window column 12
    kit::fill(kMo + WINDOW, WIN_ROWS * WIN_ROW, 0);
    object(9, 6, slot(0));
    object(12, 6, slot(3));
    trigger(1, 0);
    EXPECT_EQ(redraws(), (Redraws{{slot(0), 8, 0x8001, 3}, {slot(3), 1041, 0x8003, 5}}));
    SetUp();
    ahead(Ahead::Opens);
    kit::plant_f32(kMo + WIN_X, {-5.0f, -3.0f}); // column 8 is outside
    kit::fill(kMo + WINDOW, WIN_ROWS * WIN_ROW, 0);
    object(10, 6, slot(0));
    object(11, 6, slot(1));
    trigger(1, 0);
    EXPECT_EQ(redraws(), (Redraws{{slot(0), 8, 0x8001, 3}, {slot(1), 31, 0x8002, 4}}));
    EXPECT_EQ(code(8, 3), 1041u);

    // Down, with origin y -6: map row 6 is window row 12, outside.
    SetUp();
    ahead(Ahead::Opens);
    kit::plant_f32(kMo + WIN_X, {-2.0f, -6.0f});
    kit::fill(kMo + WINDOW, WIN_ROWS * WIN_ROW, 0);
    set_tile(4, 4, 0x0089, 7);
    set_tile(4, 5, 0x0089, 30);
    set_tile(4, 6, 0x0089, 40);
    set_tile(4, 7, 0x0001, 50);
    object(6, 10, slot(0));
    kit::plant32(wcell(6, 12) + WC_OBJECT, {slot(4)}); // past the window's last row
    trigger(0, 1);
    EXPECT_EQ(redraws(), (Redraws{{slot(0), 8, 0x8001, 3}}));
    EXPECT_EQ(code(4, 6), 1041u);
    EXPECT_EQ(code(4, 7), 50u);

    // Off the map: (9, 3) becomes a path tile, the next is (0, 4) by index.
    SetUp();
    ahead(Ahead::Opens);
    set_tile(9, 3, 0x0081, 50);
    set_tile(0, 4, 0x0081, 30);
    const uint32_t refused = guard_count(GUARD_CELL_OUTSIDE);
    EXPECT_EQ(trigger(1, 0), 0u); // an opened lock leaves the step flag at 0
    EXPECT_EQ(code(9, 3), 51u);
    EXPECT_EQ(code(0, 4), 30u);
    EXPECT_EQ(guard_count(GUARD_CELL_OUTSIDE) - refused, 1u);

    // 4.9 + 1 examines column 5; 5.0 - 1 examines column 4.
    struct Row {
        float x;
        int32_t dx;
        uint32_t wc;
    };
    for (Row p : {Row{4.9f, 1, 7}, Row{6.0f, -1, 7}, Row{5.9f, -1, 6}}) {
        SetUp();
        kit::plant_f32(kMo + CAM_X, {p.x});
        object(6, 6, slot(5));
        trigger(p.dx, 0);
        const auto steps = rk::calls_to(partymap_objects::EVENT_STEP);
        ASSERT_EQ(steps.size(), 1u);
        EXPECT_EQ(steps[0].args[0], p.wc == 7 ? slot(0) : slot(5)) << p.x;
        EXPECT_EQ(steps[0].args[1], (uint32_t)p.dx);
    }
}

// A target whose window cell lies outside the window runs no step.
TEST_F(ViewPassTileEvent, ATargetOutsideTheWindow) {
    for (float ox : {-2.0f, -8.0f, -9.0f}) {
        SetUp();
        kit::plant_f32(kMo + WIN_X, {ox});
        const int32_t wc = 5 - (int32_t)ox;
        if (wc < 13) object((uint32_t)wc, 6, slot(0));
        EXPECT_EQ(trigger(1, 0), 1u);
        EXPECT_EQ(rk::calls_to(partymap_objects::EVENT_STEP).size(), wc < 13 ? 1u : 0u) << ox;
    }
}

TEST_F(ViewPassTileEvent, ActivationStartsThePartysTile) {
    set_tile(4, 3, 0x0001, 1007);
    object(6, 6, slot(2));
    rk::call(0xA1EA0, {kMo, kResult});
    const auto s = rk::calls_to(partymap_objects::EVENT_START);
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].args[0], slot(2));
    EXPECT_EQ(s[0].args[1], 1007u);
    EXPECT_EQ(s[0].args[2], 8u);
    EXPECT_EQ(s[0].args[3], 21u);
    EXPECT_EQ(s[0].args[4], kResult);
    EXPECT_EQ(code(4, 3), 1007u);
    EXPECT_EQ(rk::g_log.size(), 1u);

    // The window's first column is inside it.
    kit::plant_f32(kMo + WIN_X, {4.0f});
    object(0, 6, slot(4));
    rk::g_log.clear();
    rk::call(0xA1EA0, {kMo, kResult});
    ASSERT_EQ(rk::calls_to(partymap_objects::EVENT_START).size(), 1u);
    EXPECT_EQ(rk::calls_to(partymap_objects::EVENT_START)[0].args[0], slot(4));

    // The party's tile outside the window starts nothing, and is counted.
    kit::plant_f32(kMo + WIN_X, {-20.0f});
    rk::g_log.clear();
    const uint32_t outside = guard_count(GUARD_CELL_OUTSIDE);
    rk::call(0xA1EA0, {kMo, kResult});
    EXPECT_TRUE(rk::g_log.empty());
    EXPECT_EQ(guard_count(GUARD_CELL_OUTSIDE) - outside, 1u);
}

} // namespace

namespace {

// The path walk and the shared exit run from the trigger's registers and
// frame: the walk from (5, 3) to the right with ox at +8 and oy in s5.
TEST_F(ViewPassTileEvent, TheWalkAndTheExitResumeFromTheFrame) {
    const uint32_t sp = piece_frame(64, 16, 8, 52);
    kit::plant32(sp, {0, 0xFFFFFFFD, 0xFFFFFFFE});
    psp_write32(sp + 48, 0x6F6F6F6F);
    uint32_t* r = psp_cpu.gpr;
    r[PSP_S0] = kMo;
    r[PSP_S1] = 3;
    r[PSP_S2] = 5;
    r[PSP_S5] = (uint32_t)-3;
    r[PSP_S7] = 0;
    r[PSP_FP] = 1;
    r[PSP_A0] = kGrid;
    run_piece(0xA1D94, 8);
    EXPECT_EQ(r[PSP_V0], 0u); // the may-enter byte at +0
    EXPECT_EQ(r[PSP_FP], 0x6F6F6F6Fu);
    EXPECT_EQ(code(5, 3), 7u);
    EXPECT_EQ(code(6, 3), 31u);
    EXPECT_EQ(code(8, 3), 1041u);
    EXPECT_EQ(redraws(), (Redraws{{slot(1), 31, 0x8002, 4}, {slot(3), 1041, 0x8003, 5}}));

    piece_frame(64, 16, 8, 52);
    kit::plant8(kit::kStackTop - 64, {1});
    run_piece(0xA1E6C, 8);
    EXPECT_EQ(r[PSP_V0], 1u);
}

} // namespace
