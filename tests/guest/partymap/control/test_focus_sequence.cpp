// The region focus sequence over both paths, frame by frame.
#include "control_kit.h"
#include "guest/audio/sound/exports.h"
#include "guest/partymap/objects/exports.h"
#include "guest/partymap/view/exports.h"
#include "guest/ui/layers/exports.h"

using namespace ck;
using namespace pmc;

namespace {

// Drives the focus sequence at 0x9DFA8, one call per frame, and checks the phase word, the view
// fields and the logged calls. On the party's own map the phases run 0, 1, 2, 6; for another map
// they run 3, 5, 4 and then a last wait of 60 frames before the answer is 1. prime() plants the
// state a run starts from, and frame() clears the log before its call, so a log check covers that
// one frame. The last tests take a phase number with no arm and an arm entered directly by its
// address.
constexpr uint32_t kSprite = 0x08A03000;

struct FocusSequence : ControlTest {
    void SetUp() override {
        ControlTest::SetUp();
        // Entry n is the arm for phase n. The addresses of entries 4 and 5 do not ascend, so
        // sorting the list would swap two phases.
        kit::plant32(PHASE_TABLE, {0x9DFE4, 0x9E090, 0x9E0E4, 0x9E1B8, 0x9E278, 0x9E234, 0x9E304});
        kit::plant32(kAvatar + partymap_objects::party_avatar::LAYERS, {kUi});
        kit::plant32(kBg + partymap_view::map_background::SPRITE, {kSprite});
        kit::plant16(kSprite + gfx_display::display_object::FLAGS, {0x800B});
        kit::plant8(kCtrl + MAP_ID, {1});
        kit::plant_f32(kCtrl + POS_X, {4.0f, 5.0f});
        kit::plant_f32(kCtrl + MAP_W, {8.0f, 6.0f});
    }
    void prime(uint32_t phase, float sx, float sy) {
        kit::plant_f32(kCtrl + PAN_X, {2.0f, 3.0f, sx, sy});
        kit::plant32(kCtrl + PAN_FRAMES, {60, phase, 60});
    }
    uint32_t frame() {
        rk::g_log.clear();
        return rk::call(0x9DFA8, {kCtrl});
    }
};

TEST_F(FocusSequence, SameMapTakes240Calls) {
    prime(0, 0.5f, -0.25f);
    kit::plant32(kMapObj + partymap_view::map_object::FLAGS, {0x4});
    std::vector<uint32_t> phases;
    uint32_t calls = 0, done = 0, cues = 0, marks = 0;
    std::vector<uint32_t> ends;
    // The cap of 300 ends the loop if the sequence never answers 1.
    while (calls < 300 && !done) {
        ++calls;
        done = frame();
        phases.push_back(psp_read32(kCtrl + PAN_PHASE));
        cues += (uint32_t)rk::calls_to(audio_sound::PLAY_SYSTEM_SOUND).size();
        marks += (uint32_t)rk::calls_to(partymap_view::GATE_REVEAL).size();
        if (calls == 1) {
            EXPECT_EQ(rk::callees(),
                      (std::vector<uint32_t>{partymap_view::BACKGROUND_OFFSET, partymap_view::MAP_PAN, partymap_objects::AVATAR_SHIFT}));
            EXPECT_EQ(rk::g_log[0].args[1], kCtrl + PAN_X);
            EXPECT_EQ(rk::g_log[1].args[1], kCtrl + PAN_STEP_X);
            EXPECT_EQ(rk::g_log[2].args[2], 1u);
            EXPECT_EQ(f32(kCtrl + PAN_X), 2.5f);
        }
        if (calls == 61) {
            // The hold scrolls by a zero step in the frame.
            ASSERT_EQ(rk::callees(), (std::vector<uint32_t>{partymap_view::MAP_PAN}));
            EXPECT_EQ(f32(rk::g_log[0].args[1]), 0.0f);
        }
    }
    EXPECT_EQ(calls, 240u);
    EXPECT_EQ(done, 1u);
    EXPECT_EQ(cues, 1u);
    EXPECT_EQ(marks, 1u);
    // phases[i] is the phase left by call i + 1: phase 1 is reached on call 60, phase 2 by call
    // 120 and phase 6 by call 180, and 60 calls of phase 6 make up the 240.
    EXPECT_EQ(phases[58], 0u);
    EXPECT_EQ(phases[59], 1u);
    EXPECT_EQ(phases[119], 2u);
    EXPECT_EQ(phases[179], 6u);
    // The way back uses the outward step negated, 0.5 to -0.5.
    EXPECT_EQ(f32(kCtrl + PAN_STEP_X), -0.5f);
    EXPECT_EQ(f32(kMapObj + partymap_view::map_object::ORG_X), 4.0f);
    EXPECT_EQ(f32(kMapObj + partymap_view::map_object::ORG_Y), 5.0f);
    // It stays in phase 6 and keeps answering 1.
    EXPECT_EQ(frame(), 1u);
}

TEST_F(FocusSequence, OtherMapWaitsForBothBackgrounds) {
    prime(3, 0.0f, 0.0f);
    grid(20, 16);
    g_bg_done = 0;
    // Waiting for the background uses up no frames: PAN_FRAMES is still 60 after three calls.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(frame(), 0u);
    EXPECT_EQ(psp_read32(kCtrl + PAN_PHASE), 3u);
    EXPECT_EQ(psp_read32(kCtrl + PAN_FRAMES), 60u);
    g_bg_done = 1;
    frame();
    EXPECT_EQ(rk::callees(),
              (std::vector<uint32_t>{partymap_view::BACKGROUND_LOAD_STEP, partymap_view::CAMERA_MOVE, partymap_view::BACKGROUND_PLACE}));
    EXPECT_EQ(rk::g_log[2].args[2], kCtrl + PAN_X);
    EXPECT_EQ(f32(rk::g_log[2].args[1]), 20.0f);
    EXPECT_EQ(f32(rk::g_log[2].args[1] + 4), 16.0f);
    // Only bit 15 is cleared in the frame that places the background: 0x800B becomes 0x000B.
    EXPECT_EQ(psp_read16(kSprite + gfx_display::display_object::FLAGS), 0x000Bu);
    EXPECT_EQ(psp_read32(kCtrl + PAN_PHASE), 5u);
    // Phase 5: 60 calls of its own, then the view goes back.
    for (int i = 0; i < 59; ++i) EXPECT_EQ(frame(), 0u);
    EXPECT_EQ(psp_read32(kCtrl + PAN_PHASE), 5u);
    frame();
    EXPECT_EQ(rk::callees(),
              (std::vector<uint32_t>{partymap_objects::RESET_MAP_VIEW, partymap_view::BACKGROUND_RELEASE, partymap_view::BACKGROUND_SELECT}));
    // The view returns to the party's own map and position, not to the focus point.
    EXPECT_EQ(rk::g_log[0].args[1], 1u);
    EXPECT_EQ(rk::g_log[0].args[2], kCtrl + POS_X);
    EXPECT_EQ(rk::g_log[2].args[1], 1u);
    EXPECT_EQ(psp_read32(kCtrl + PAN_PHASE), 4u);
    grid(8, 6);
    kit::plant16(kSprite + gfx_display::display_object::FLAGS, {0x8001});
    g_bg_done = 0;
    frame();
    EXPECT_EQ(psp_read32(kCtrl + PAN_PHASE), 4u);
    g_bg_done = 1;
    frame();
    EXPECT_EQ(rk::callees(),
              (std::vector<uint32_t>{partymap_view::BACKGROUND_LOAD_STEP, partymap_view::CAMERA_MOVE, partymap_view::BACKGROUND_PLACE, ui_layers::SET_CURRENT_SHOWN}));
    EXPECT_EQ(rk::g_log[2].args[2], kCtrl + POS_X);
    EXPECT_EQ(f32(rk::g_log[2].args[1]), 8.0f);
    EXPECT_EQ(rk::g_log[3].args[1], 1u);
    EXPECT_EQ(psp_read16(kSprite + gfx_display::display_object::FLAGS), 0x0001u);
    for (int i = 0; i < 59; ++i) EXPECT_EQ(frame(), 0u);
    EXPECT_EQ(frame(), 1u);
    EXPECT_EQ(rk::calls_to(audio_sound::PLAY_SYSTEM_SOUND).size(), 0u);
}

TEST_F(FocusSequence, PhaseWithoutAnArmChangesNothing) {
    // The seven arms cover phases 0 to 6, so 7 is the first number past them. 0xFFFFFFFF is there
    // because a signed upper-bound check would take it for -1 and let it through.
    prime(7, 0.5f, 0.5f);
    const auto before = kit::bytes(kCtrl, CTRL_SIZE);
    EXPECT_EQ(frame(), 0u);
    EXPECT_TRUE(rk::g_log.empty());
    EXPECT_EQ(kit::bytes(kCtrl, 96u), before);
    prime(0xFFFFFFFFu, 0.5f, 0.5f);
    EXPECT_EQ(frame(), 0u);
    EXPECT_TRUE(rk::g_log.empty());
}

// An arm entered through the table resumes from s0 and the frame.
TEST_F(FocusSequence, ArmEntryResumes) {
    prime(6, 0, 0);
    kit::plant32(kCtrl + PAN_HOLD, {1});
    uint32_t* r = psp_cpu.gpr;
    const uint32_t sp0 = r[PSP_SP];
    // Entering at the arm skips the code that saves s0 and ra, so the frame is built by hand. On
    // leaving, the arm has to reload s0 from it and give back its SEQ_FRAME bytes.
    r[PSP_SP] = sp0 - SEQ_FRAME;
    psp_write32(r[PSP_SP] + SEQ_S0, 0x5A5A0002);
    psp_write32(r[PSP_SP] + SEQ_RA, 0);
    r[PSP_S0] = kCtrl;
    r[PSP_RA] = 0;
    psp_call_from_host(0x9E304);
    EXPECT_EQ(r[PSP_V0], 1u);
    EXPECT_EQ(r[PSP_SP], sp0);
    EXPECT_EQ(r[PSP_S0], 0x5A5A0002u);
}

} // namespace
