// The second mode's view step run in the driver's frame: the other actors
// moved to their reported positions, the margin-box scrolling as a table,
// the interactive states' failure check and marker row, and the updates
// that end the frame through the driver's return path.
#include "linked_kit.h"
#include "guest/multiplayer/draw/exports.h"
#include "guest/multiplayer/view/exports.h"
#include "guest/ui/layers/exports.h"
#include "guest/ui/windows/exports.h"

using namespace lk;

namespace {

// Runs the view step with its callees stubbed. The defaults are no actors, an interactive state, a
// window present and slot 0 well inside the margin box, so each test changes just the condition it
// is about.
struct LinkedViewTest : LinkedTest {
    void SetUp() override {
        LinkedTest::SetUp();
        for (uint32_t a : {multiplayer_draw::ACTOR_UPDATE, LK_FAILURE_CHECK, multiplayer_view::BOARD_POSITION_ELEMENTS,
                           multiplayer_view::BOARD_VIEW_STEP, ui_layers::UPDATE,
                           ui_windows::WINDOW_UPDATE})
            rk::answer(a, [](const rk::Call&) { return 0u; });
        psp_write32(kScene + SC_ACTOR_COUNT, 0);
        psp_write32(kScene + shell::scene::STATE, 4);
        psp_write32(kScene + SC_MESSAGE_WINDOW, 0x08C00000);
        place(0, 0.0f, 0.0f, 200.0f, 150.0f);
    }
    // Sets the view origin and one actor's position. The third view float gets 7.5 as a marker,
    // which scrolling must leave alone.
    void place(uint32_t slot, float ox, float oy, float ax, float ay = 150.0f) {
        psp_write_f32(kScene + SC_VIEW, ox);
        psp_write_f32(kScene + SC_VIEW + 4, oy);
        psp_write_f32(kScene + SC_VIEW + 8, 7.5f);
        psp_write_f32(actor(slot) + multiplayer_draw::player_actor::POS_X, ax);
        psp_write_f32(actor(slot) + multiplayer_draw::player_actor::POS_Y, ay);
    }
    // In the driver's frame, which the driver's return path pops.
    void run(uint32_t slot, uint32_t entry = 0x24424) {
        // The step is a piece of the driver and builds no frame of its own, so the stack pointer,
        // the saved return address, the scene in S0 and the own slot in S1 must all be in place
        // before entry.
        psp_cpu.gpr[PSP_SP] = kit::kStackTop - JOINED_FRAME;
        psp_write32(kit::kStackTop - JOINED_FRAME + JOINED_RA, 0);
        psp_cpu.gpr[PSP_S0] = kScene;
        psp_cpu.gpr[PSP_S1] = slot;
        kit::call(entry);
    }
    float vx() { return psp_read_f32(kScene + SC_VIEW); }
    float vy() { return psp_read_f32(kScene + SC_VIEW + 4); }
};

} // namespace

TEST_F(LinkedViewTest, ScrollKeepsTheLocalActorInsideTheMarginBox) {
    struct Row {
        float ox, oy, ax, ay, wx, wy;
    };
    // Screen position is origin plus actor position, and the box spans 48 to 432 across and 128 to
    // 224 down. Past an edge, the new scroll is the actor's position minus that edge, clamped to
    // 0..64 or 0..112, and stored negated. For origin -30 and actor 470, the screen x is 440, the
    // scroll is 470 - 432 = 38 and the origin becomes -38, which puts the actor back on the edge.
    const Row rows[] = {
        {0, 0, 20, 150, 0, 0},          // nx -28 clamped to 0
        {0, 0, 500, 150, -64, 0},       // nx 68 clamped to 64
        {0, -50, 100, 200, 0, -50},     // sy 150 inside the box
        {-10, 0, 100, 150, -10, 0},
        {-20, 0, 40, 150, 0, 0},        // sx 20: nx -8, clamped
        {-30, 0, 470, 150, -38, 0},     // sx 440: nx 38
        {0, 0, 48, 150, 0, 0},          // the box's edges count as inside
        {-40, 0, 472, 150, -40, 0},
        {0, 0, 200, 300, 0, -76},       // sy 300: ny 76
        {0, -100, 200, 60, 0, 0},       // sy -40: ny -68, clamped
        {0, 0, 200, 400, 0, -112},      // ny 176 clamped to 112
        {0, -100, 200, 324, 0, -100},   // sy 224 exactly
        {0, -100, 200, 330, 0, -106},
    };
    for (const Row& w : rows) {
        SCOPED_TRACE(testing::Message() << w.ax << " " << w.ay);
        g_log.clear();
        place(2, w.ox, w.oy, w.ax, w.ay);
        // Slot 2 is used while the actor count is 0, so scrolling has to work from the slot alone,
        // without comparing it with the count.
        run(2);
        EXPECT_EQ(vx(), w.wx);
        EXPECT_EQ(vy(), w.wy);
        EXPECT_EQ(psp_read_f32(kScene + SC_VIEW + 8), 7.5f);
        const auto draw = calls_to(multiplayer_view::BOARD_VIEW_STEP);
        ASSERT_EQ(draw.size(), 1u);
        EXPECT_EQ(draw[0].args[0], kScene + SC_BOARD);
        // The board step must receive the origin as it stands after scrolling; passing the old one
        // would draw it a frame behind.
        EXPECT_EQ(draw[0].fargs[0], w.wx);
        EXPECT_EQ(draw[0].fargs[1], w.wy);
    }
}

TEST_F(LinkedViewTest, OtherActorsTakeTheirReportedPositions) {
    struct Case {
        uint32_t count, slot;
        std::vector<uint32_t> moved;
    };
    // The own slot is left out of the moves. In the second case slot 3 lies past the count of 3,
    // so nothing is skipped and all three actors move.
    const Case cases[] = {{3, 1, {0, 2}}, {3, 3, {0, 1, 2}}, {0, 0, {}}, {1, 0, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " " << c.slot);
        g_log.clear();
        psp_write32(kScene + SC_ACTOR_COUNT, c.count);
        for (uint32_t i = 0; i < 4; ++i) {
            // Coordinates near 0xFFFF show that the halfwords are read as unsigned: actor 0 must
            // get 65535, where a signed read would give -1. A float holds these values exactly.
            kit::plant16(placement(kScene, i) + PL_X, {(uint16_t)(0xFFFF - i), (uint16_t)(100 + i)});
            psp_write_f32(actor(i) + multiplayer_draw::player_actor::DEST_X, -1.0f);
        }
        place(c.slot, 0, 0, 200, 150);
        run(c.slot);
        const auto upd = calls_to(multiplayer_draw::ACTOR_UPDATE);
        ASSERT_EQ(upd.size(), c.moved.size());
        for (size_t j = 0; j < c.moved.size(); ++j) {
            const uint32_t i = c.moved[j];
            EXPECT_EQ(upd[j].args[0], actor(i));
            EXPECT_EQ(upd[j].args[1], kScene + SC_VIEW);
            EXPECT_EQ(psp_read_f32(actor(i) + multiplayer_draw::player_actor::DEST_X), (float)(0xFFFF - i));
            EXPECT_EQ(psp_read_f32(actor(i) + multiplayer_draw::player_actor::DEST_Y), (float)(100 + i));
        }
        // The own actor's destination must keep its -1 marker, since it does not follow a reported
        // position.
        EXPECT_EQ(psp_read_f32(actor(c.slot) + multiplayer_draw::player_actor::DEST_X), -1.0f);
    }
}

TEST_F(LinkedViewTest, InteractiveStatesRunTheFailureCheckAndMarkerRow) {
    // States 3 and 13 sit just outside the interactive range of 4 to 12, whose ends 4 and 12 are
    // included. 0xFFFFFFFF falls outside it whether it is compared as signed or unsigned.
    for (uint32_t state : {0u, 3u, 4u, 8u, 12u, 13u, 16u, 0xFFFFFFFFu}) {
        for (uint32_t window : {0u, 0x08C00000u}) {
            SCOPED_TRACE(testing::Message() << state << " " << window);
            g_log.clear();
            psp_write32(kScene + shell::scene::STATE, state);
            psp_write32(kScene + SC_MESSAGE_WINDOW, window);
            run(0);
            std::vector<uint32_t> want;
            // The failure check comes first, and its stubbed answer of 0 lets the step carry on to
            // the marker row. The board step and layer update follow in every state, and the
            // window update depends on the pointer alone.
            if (state >= 4 && state <= 12) want = {LK_FAILURE_CHECK, multiplayer_view::BOARD_POSITION_ELEMENTS};
            want.insert(want.end(), {multiplayer_view::BOARD_VIEW_STEP, ui_layers::UPDATE});
            if (window) want.push_back(ui_windows::WINDOW_UPDATE);
            EXPECT_EQ(rk::callees(), want);
            if (!want.empty() && want[0] == LK_FAILURE_CHECK) {
                EXPECT_EQ(g_log[0].args[0], kScene);
                EXPECT_EQ(g_log[1].args[0], kScene + SC_BOARD);
                EXPECT_EQ(g_log[1].args[1], kScene + SC_VIEW);
            }
            EXPECT_EQ(calls_to(ui_layers::UPDATE)[0].args[0], kScene + SC_UI);
            if (window) {
                EXPECT_EQ(calls_to(ui_windows::WINDOW_UPDATE)[0].args[0], window);
            }
        }
    }
}

// Slot 4 is past the last one accepted, so the scroll is refused once while both actors are still
// updated. Slot 0's actor stands at 1000 on purpose: scrolling by it would have moved the origin
// from -10 to -64.
TEST_F(LinkedViewTest, OwnSlotOutsideTheGroupSkipsOnlyTheScroll) {
    psp_write32(kScene + SC_ACTOR_COUNT, 2);
    place(0, -10, 0, 1000, 150);
    run(4);
    EXPECT_EQ(vx(), -10.0f);
    EXPECT_EQ(calls_to(multiplayer_draw::ACTOR_UPDATE).size(), 2u);
    EXPECT_EQ(psp_cpu.gpr[PSP_SP], kit::kStackTop) << "ended through the driver's return path";
    EXPECT_EQ(linked_refusals(R_VIEW_SLOT), 1u);
}

TEST_F(LinkedViewTest, LoopStepResumesAtItsIndex) {
    psp_write32(kScene + SC_ACTOR_COUNT, 3);
    // S2 carries the loop index, so entering at the loop step with 2 and a count of 3 leaves one
    // actor to update.
    psp_cpu.gpr[PSP_S2] = 2;
    run(0, 0x24448);
    ASSERT_EQ(calls_to(multiplayer_draw::ACTOR_UPDATE).size(), 1u);
    EXPECT_EQ(calls_to(multiplayer_draw::ACTOR_UPDATE)[0].args[0], actor(2));
    g_log.clear();
    // This entry lies past the loop: no actor is updated, yet the frame must still be popped.
    run(0, 0x24494);
    EXPECT_TRUE(calls_to(multiplayer_draw::ACTOR_UPDATE).empty());
    EXPECT_EQ(psp_cpu.gpr[PSP_SP], kit::kStackTop) << "ended through the driver's return path";
}
