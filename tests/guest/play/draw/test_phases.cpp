// The mode phase cycle (its countdown, the timing test through the host's
// visual-offset hook, the flag-record swaps, the anchor and linked fades)
// and the effect list pass (panel request, the walk with exclusion masks,
// spawns per target, retirement, the anchor fade).
#include "draw_kit.h"

#include "frontend/overlay_internal.h"
#include "guest/crt/exports.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/gfx/display/exports.h"
#include "guest/play/aux/exports.h"
#include "guest/play/flow_b/exports.h"
#include "guest/play/lanes/exports.h"
#include "guest/play/params/exports.h"

namespace {

using dk::kPc;
using dk::kRd;
using dk::kState;
using dk::kTl;

constexpr uint32_t kAnchor = 0x09700000, kLinked = 0x09702000;

class Phases : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = g_visual_offset_ms.load();
        g_visual_offset_ms.store(9);
        dk::setup();
        psp_write32(kRd + RD_TIMELINE, kTl);
        psp_write32(kRd + RD_PARAMETERS, 0x09920000);
        psp_write32(kState + play_context::play_state_record::FIELD_OBJECTS, dk::object(kAnchor));
        psp_write32(kState + play_context::play_state_record::LINKED_OBJECT, dk::object(kLinked, 4));
        psp_write8(kLinked + gfx_display::display_object::ALPHA, 255);
        psp_write32(kLinked + gfx_display::display_object::PARENT, 0x09777000);
        psp_write32(kRd + RD_ELEMENT_LENGTH, 0xFFFFFFFF);
        dk::answer(play_aux::THEME_PART0_LAYER, [](const dk::Call&) { return 0u; });
        dk::answer(play_params::COUNT_ENTRY_ELEMENT, [](const dk::Call&) { return 0x31u; });
        dk::answer(gfx_bundles::ANIMATION_LENGTH, [](const dk::Call&) { return 1920u; });
    }
    void TearDown() override { g_visual_offset_ms.store(saved_); }
    static void run() { dk::call(0x00074364, {kRd}); }
    int32_t saved_ = 0;
};

struct Timing {
    const char* name;
    int32_t offset_setting;
    uint32_t gauge, markers, steps, last_note, mark;
    bool enters;
};

TEST_F(Phases, PhaseOneEndsOnGaugeAndTiming) {
    // count = markers - steps; span = last note - mark (after the hook);
    // the element length 1920 gives q = 1000: v = count - (1000 / per + 0.5).
    for (const Timing& c : {Timing{"neutral offset, just below", 9, 256, 30, 10, 20000, 17895, false},
                            Timing{"offset 0 adds 9 to the span", 0, 256, 30, 10, 20000, 17895, true},
                            Timing{"well inside", 9, 300, 30, 10, 20000, 10000, true},
                            Timing{"gauge too low", 9, 255, 30, 10, 20000, 10000, false},
                            Timing{"no count left", 9, 300, 10, 10, 20000, 10000, false},
                            Timing{"no span left", 9, 300, 30, 10, 20000, 20000, false},
                            Timing{"no marker count reads -1", 9, 300, 0, 0, 20000, 10000, false}}) {
        SCOPED_TRACE(c.name);
        SetUp();
        g_visual_offset_ms.store(c.offset_setting);
        psp_write8(kRd + RD_MODE_PHASE, 1);
        psp_write16(kRd + RD_COUNTDOWN, 1);
        psp_write32(kState + PSR_MODE_GAUGE, c.gauge);
        psp_write32(kTl + CS_MARKERS_AT_LAST_NOTE, c.markers);
        psp_write32(kTl + CS_LAST_NOTE_TIME, c.last_note);
        psp_write32(kState + play_context::play_state_record::TIME_MS, c.mark);
        psp_write32(kPc + PC_STEP_COUNTER, c.steps);
        psp_write32(kRd + RD_STEP_SEEN, c.steps + 5); // a change: the countdown reaches 0
        psp_write8(kRd + RD_ANNOUNCE, 1);
        const uint32_t entry = dk::object(0x09704000, 3);
        psp_write32(kRd + RD_ENTRY_SLOT, entry);
        // The announce and phase bytes and the two bytes after them: only the phase may change.
        const kit::Untouched bytes(kRd + RD_ANNOUNCE, 4, {{0, 2}}, 0);
        run();
        EXPECT_TRUE(bytes.only({{1, 1}}));
        EXPECT_EQ(psp_read16(kRd + RD_COUNTDOWN), 0u);
        EXPECT_EQ(psp_read8(kRd + RD_MODE_PHASE), c.enters ? 2u : 1u);
        EXPECT_EQ(psp_read32(kRd + RD_PENDING), c.enters ? 1u : 0u);
        EXPECT_EQ(psp_read32(kRd + RD_ENTRY_SLOT), c.enters ? 0u : entry);
        if (c.gauge >= 256) {
            // The element length was fetched once from the bundle of layer 0.
            EXPECT_EQ(psp_read32(kRd + RD_ELEMENT_LENGTH), 1920u);
            EXPECT_EQ(dk::calls_to(gfx_bundles::ANIMATION_LENGTH).at(0).args[0], dk::kBundle0);
            EXPECT_EQ(dk::calls_to(gfx_bundles::ANIMATION_LENGTH).at(0).args[1], 0x31u);
        }
    }
}

TEST_F(Phases, CountdownAndSwaps) {
    run();
    EXPECT_EQ(psp_read8(kRd + RD_MODE_PHASE), 1u);
    EXPECT_EQ(psp_read16(kRd + RD_COUNTDOWN), 12u);
    // A change by several counts once; no change counts nothing.
    psp_write32(kPc + PC_STEP_COUNTER, 7);
    run();
    run();
    EXPECT_EQ(psp_read16(kRd + RD_COUNTDOWN), 11u);
    // Phase 2 waits for a committed total and a free timeline.
    kit::plant32(kState + play_context::play_state_record::FLAG_PRESETS, {1, 0x11, 0x12, 0x13});
    kit::plant32(kState + play_context::play_state_record::FLAG_PRESET_2, {2, 0x21, 0x22, 0x23});
    psp_write8(kRd + RD_MODE_PHASE, 2);
    psp_write16(kRd + RD_COUNTDOWN, 0);
    psp_write32(kTl + CT_PARTNER_PENDING, 1);
    psp_write32(kRd + RD_COMMITTED, 4);
    run();
    EXPECT_EQ(psp_read8(kRd + RD_MODE_PHASE), 2u);
    psp_write32(kTl + CT_PARTNER_PENDING, 0);
    run();
    EXPECT_EQ(psp_read8(kRd + RD_MODE_PHASE), 3u);
    EXPECT_EQ(psp_read16(kRd + RD_COUNTDOWN), 8u);
    EXPECT_EQ(kit::bytes(kState + PSR_FLAG_RECORD, 16),
              kit::bytes(kState + play_context::play_state_record::FLAG_PRESET_2, 16));
    // The fade counter started at 1920 and took one step: the anchor fades out.
    EXPECT_EQ(psp_read16(kRd + RD_FADE_COUNTER), 1888u);
    EXPECT_EQ(psp_read8(kAnchor + gfx_display::display_object::ALPHA), 250u); // 255 x 1888 / 1920
    // A spent gauge while the timeline is busy: phase 3 waits with its countdown at 0, and the
    // fade counter beside the countdown only takes its own step.
    psp_write32(kState + PSR_MODE_GAUGE, 0);
    psp_write32(kTl + CT_PARTNER_PENDING, 1);
    psp_write16(kRd + RD_FADE_COUNTER, 500);
    run();
    EXPECT_EQ(psp_read8(kRd + RD_MODE_PHASE), 3u);
    EXPECT_EQ(psp_read16(kRd + RD_COUNTDOWN), 0u);
    EXPECT_EQ(psp_read16(kRd + RD_FADE_COUNTER), 468u); // 500 less one step of 32
    psp_write32(kTl + CT_PARTNER_PENDING, 0);
    // Phase 3 ends at once when the gauge is spent.
    psp_write32(kState + PSR_MODE_GAUGE, 0);
    psp_write32(kRd + RD_PENDING, 9);
    run();
    EXPECT_EQ(psp_read8(kRd + RD_MODE_PHASE), 0u);
    EXPECT_EQ(psp_read32(kRd + RD_COMMITTED), 0u);
    EXPECT_EQ(psp_read32(kRd + RD_PENDING), 0u);
    EXPECT_EQ(kit::bytes(kState + PSR_FLAG_RECORD, 16),
              kit::bytes(kState + play_context::play_state_record::FLAG_PRESETS, 16));
    // Total 0: the anchor fades back in.
    EXPECT_EQ(psp_read8(kAnchor + gfx_display::display_object::ALPHA), 5u); // 255 less 255 x 1888 / 1920
    // A step larger than the counter ends the fade in one frame.
    psp_write32(data_progress::globals::PROGRESS_MODEL + data_progress::progress_model::FRAME_STEP, 5000);
    run();
    EXPECT_EQ(psp_read16(kRd + RD_FADE_COUNTER), 0u);
    EXPECT_EQ(psp_read8(kAnchor + gfx_display::display_object::ALPHA), 255u);
}

TEST_F(Phases, SkipsAndFadeGuards) {
    for (uint32_t which : {0u, 1u}) {
        SetUp();
        if (which == 0) psp_write8(kState + PSR_PLAY_STATE, 3);
        else psp_write8(kRd + RD_PASS_SWITCH, 1);
        psp_write16(kRd + RD_FADE_COUNTER, 1000);
        run();
        EXPECT_EQ(psp_read8(kRd + RD_MODE_PHASE), 0u);
        EXPECT_EQ(psp_read16(kRd + RD_FADE_COUNTER), 1000u);
        EXPECT_TRUE(dk::g_log.empty());
    }
    // The frame fade running: the counter runs, the anchor is left alone.
    SetUp();
    psp_write16(kRd + RD_FADE_COUNTER, 1000);
    psp_write32(kRd + RD_FRAME_FADE, 1);
    psp_write8(kAnchor + gfx_display::display_object::ALPHA, 77);
    run();
    EXPECT_EQ(psp_read16(kRd + RD_FADE_COUNTER), 968u);
    EXPECT_EQ(psp_read8(kAnchor + gfx_display::display_object::ALPHA), 77u);
    // No anchor and no linked object: nothing written through them.
    SetUp();
    psp_write32(kState + play_context::play_state_record::FIELD_OBJECTS, 0);
    psp_write32(kState + play_context::play_state_record::LINKED_OBJECT, 0);
    psp_write16(kRd + RD_FADE_COUNTER, 1000);
    run();
    EXPECT_EQ(psp_read16(kRd + RD_FADE_COUNTER), 968u);
    EXPECT_TRUE(dk::calls_to(gfx_display::UPDATE_OBJECT).empty());
    EXPECT_GE(play_draw_guard_count(PD_GUARD_NO_ANCHOR), 2u);
}

TEST_F(Phases, LinkedObjectFades) {
    struct Row { uint32_t pulse, style; uint8_t before; int32_t step; uint8_t after; };
    for (const Row& c : {Row{0, 0, 200, 32, 208}, Row{0, 0, 250, 32, 255}, Row{0, 0, 255, 32, 255}, Row{1, 0, 200, 32, 192},
                         Row{2, 0, 5, 32, 0}, Row{5, 0, 0, 32, 0}, Row{3, 0, 200, 32, 208}, Row{4, 0, 200, 32, 208},
                         Row{0, 1, 200, 32, 192}, Row{0, 0, 200, 3, 200}}) {
        SetUp();
        psp_write32(kRd + RD_PULSE_STATE, c.pulse);
        psp_write32(kRd + RD_STYLE_ACTIVE, c.style);
        psp_write8(kLinked + gfx_display::display_object::ALPHA, c.before);
        psp_write32(data_progress::globals::PROGRESS_MODEL + data_progress::progress_model::FRAME_STEP,
                    (uint32_t)c.step);
        run();
        EXPECT_EQ(psp_read8(kLinked + gfx_display::display_object::ALPHA), c.after)
            << c.pulse << " " << c.style << " " << (int)c.before;
        const auto t = dk::calls_to(gfx_display::UPDATE_OBJECT);
        ASSERT_EQ(t.size(), c.after != c.before ? 1u : 0u);
        if (!t.empty()) {
            EXPECT_EQ(t[0].args, (std::array<uint32_t, 4>{dk::kBundle0 + 0x400, kLinked, 0x09777000, t[0].args[3]}));
        }
    }
}

// ---- the effect list ----------------------------------------------------------------

struct Effect {
    int16_t kind, time;
    int8_t target;
    uint32_t mask_a, mask_b;
};

class EffectList : public Phases {
protected:
    void SetUp() override {
        Phases::SetUp();
        psp_write8(kState + PSR_PLAY_STATE, 1);
        kit::plant32(play_scene::globals::SUBOBJECT_SLOT_8, {0x09930000});
        kit::plant32(play_scene::globals::CONTROLLER_PTR, {0x09940000});
        for (uint32_t t = 0; t < 4; ++t) psp_write16(dk::kConfig + 284 + 80 * t, 0x70 + t);
        dk::mask_row(1, 0, 30, 0x1, 0x0);
        dk::mask_row(2, 0, 31, 0x2, 0x0);
        dk::mask_row(3, 0, 65, 0x4, 0x10);
        dk::mask_row(4, 0, 42, 0x0, 0x20);
        // The removal unlinks the record and lowers the count, as the list's owner does.
        dk::answer(play_flow_b::ACTION_LIST_REMOVE, [](const dk::Call& c) {
            const uint32_t list = c.args[1], e = c.args[2];
            const uint32_t prev = psp_read32(e + 4), next = psp_read32(e + 8);
            if (prev) psp_write32(prev + 8, next); else psp_write32(list + 4, next);
            if (next) psp_write32(next + 4, prev); else psp_write32(list + 8, prev);
            psp_write16(list, psp_read16(list) - 1);
            return 0u;
        });
        dk::answer(play_lanes::CENTRE_INDICATOR_SPAWN, [](const dk::Call&) { return 0x1u; });
        dk::answer(crt::MEMSET, [](const dk::Call& c) {
            for (uint32_t i = 0; i < c.args[2]; ++i) psp_write8(c.args[0] + i, c.args[1]);
            return c.args[0];
        });
    }
    static void list(const std::vector<Effect>& es) {
        const uint32_t base = 0x09950000;
        uint32_t prev = 0;
        for (size_t i = 0; i < es.size(); ++i) {
            const uint32_t e = base + 64 * (uint32_t)i;
            kit::fill(e, 64, 0);
            psp_write32(e + 4, prev);
            if (prev) psp_write32(prev + 8, e);
            psp_write32(e + ER_MASK_A, es[i].mask_a);
            psp_write32(e + ER_MASK_B, es[i].mask_b);
            psp_write16(e + ER_KIND, (uint16_t)es[i].kind);
            psp_write16(e + ER_TIME, (uint16_t)es[i].time);
            psp_write8(e + ER_TARGET, (uint8_t)es[i].target);
            prev = e;
        }
        psp_write16(kState + PSR_EFFECT_LIST, (uint16_t)es.size());
        psp_write32(kState + PSR_EFFECT_LIST + 4, es.empty() ? 0 : base);
        psp_write32(kState + PSR_EFFECT_LIST + 8, prev);
    }
    static int16_t time_of(uint32_t i) { return (int16_t)psp_read16(0x09950000 + 64 * i + ER_TIME); }
    static void pass() { dk::call(0x00074868, {kRd}); }
};

TEST_F(EffectList, OnlyInLinkedStatesAndOnlyOnceCommitted) {
    for (uint8_t state : {0, 3}) {
        SetUp();
        psp_write8(kState + PSR_PLAY_STATE, state);
        list({{30, 100, 0, 0, 0}});
        psp_write16(kRd + RD_FADE_COUNTER, 500);
        pass();
        EXPECT_EQ(psp_read32(kRd + RD_PENDING), 0u);
        EXPECT_EQ(psp_read16(kRd + RD_FADE_COUNTER), 500u);
    }
    SetUp();
    list({{30, 100, 0, 0, 0}, {31, 100, 0, 0, 0}});
    pass();
    EXPECT_EQ(psp_read32(kRd + RD_PENDING), 2u);
    EXPECT_EQ(time_of(0), 100);
    EXPECT_EQ(psp_read16(kRd + RD_FADE_COUNTER), 0u);
    // The fade counts up while not committed only when it is running.
    psp_write16(kRd + RD_FADE_COUNTER, 100);
    pass();
    EXPECT_EQ(psp_read16(kRd + RD_FADE_COUNTER), 132u);
}

TEST_F(EffectList, WalkAppliesHoldsSpawnsAndRetires) {
    dk::mask_row(5, 0, 33, 0x0, 0x40);
    list({{65, 100, 2, 0x2, 0x40}, // active: spawns on target 2; its masks hold back kinds 31 and 33
          {31, 100, 1, 0, 0},      // held back: time kept
          {30, 20, 0, 0, 0},       // ends this frame, no flags
          {42, 100, 3, 0, 0},      // active: word 2 = its target
          {65, 100, 2, 0, 0},      // same target: no second spawn
          {33, 100, 1, 0, 0}});    // held back by mask B
    psp_write32(kRd + RD_COMMITTED, 6);
    kit::plant32(kState + PSR_FLAG_RECORD, {0x99, 0x99, 0x99, 0x99});
    pass();
    EXPECT_EQ(time_of(0), 68);
    EXPECT_EQ(time_of(1), 100);
    EXPECT_EQ(time_of(3), 68);
    EXPECT_EQ(time_of(5), 100);
    EXPECT_EQ(psp_read32(kState + PSR_FLAG_WORDS), 0x4u);
    EXPECT_EQ(psp_read32(kState + PSR_FLAG_WORDS + 4), 0x10u | 0x20u);
    EXPECT_EQ(psp_read32(kState + PSR_FLAG_WORDS + 8), 3u);
    const auto spawn = dk::calls_to(play_lanes::CENTRE_INDICATOR_SPAWN);
    ASSERT_EQ(spawn.size(), 1u);
    EXPECT_EQ(spawn[0].args, (std::array<uint32_t, 4>{0x09930000, 0x72, 2, 0x09930000}));
    EXPECT_EQ(psp_read16(kRd + RD_SPAWN_FLAGS + 4), 1u);
    const auto rem = dk::calls_to(play_flow_b::ACTION_LIST_REMOVE);
    ASSERT_EQ(rem.size(), 1u);
    EXPECT_EQ(rem[0].args, (std::array<uint32_t, 4>{0x09940000, kState + PSR_EFFECT_LIST, 0x09950000u + 128, rem[0].args[3]}));
    EXPECT_EQ(psp_read32(kRd + RD_COMMITTED), 5u);
    EXPECT_EQ(psp_read16(kRd + RD_MOST_TARGETS), 2u);  // targets 2 and 3
    // The fade counter started and the anchor faded by one step.
    EXPECT_EQ(psp_read16(kRd + RD_FADE_COUNTER), 1888u);
    EXPECT_EQ(psp_read8(kAnchor + gfx_display::display_object::ALPHA), 250u);
    // While effects last the counter rests at 1: opacity 0.
    psp_write16(kRd + RD_FADE_COUNTER, 1);
    pass();
    EXPECT_EQ(psp_read16(kRd + RD_FADE_COUNTER), 1u);
    EXPECT_EQ(psp_read8(kAnchor + gfx_display::display_object::ALPHA), 0u);
}

TEST_F(EffectList, SpawnFlagsFollowTheirRecords) {
    // An ending kind-65 record clears its target's flag.
    list({{65, 10, 1, 0, 0}});
    psp_write32(kRd + RD_COMMITTED, 1);
    psp_write16(kRd + RD_SPAWN_FLAGS + 2, 1);
    pass();
    EXPECT_EQ(psp_read16(kRd + RD_SPAWN_FLAGS + 2), 0u);
    EXPECT_TRUE(dk::calls_to(play_lanes::CENTRE_INDICATOR_SPAWN).empty());
    // The list emptied: the live record is cleared and the fade comes back.
    EXPECT_EQ(psp_read32(kRd + RD_COMMITTED), 0u);
    EXPECT_EQ(kit::bytes(kState + PSR_FLAG_RECORD, 16), std::vector<uint8_t>(16, 0));
    // Targets outside 0..3 spawn nothing and touch no flag.
    for (int8_t target : {4, -1, 100}) {
        SetUp();
        list({{65, 100, target, 0, 0}, {65, 5, target, 0, 0}});
        psp_write32(kRd + RD_COMMITTED, 2);
        const auto before = kit::bytes(kRd + 100, 16);
        pass();
        EXPECT_TRUE(dk::calls_to(play_lanes::CENTRE_INDICATOR_SPAWN).empty());
        EXPECT_EQ(kit::bytes(kRd + 100, 14), std::vector<uint8_t>(before.begin(), before.begin() + 14));
        EXPECT_EQ(dk::calls_to(play_flow_b::ACTION_LIST_REMOVE).size(), 1u);
    }
    EXPECT_GE(play_draw_guard_count(PD_GUARD_TARGET), 1u);
}

TEST_F(EffectList, AnchorFadeLimits) {
    // With effects: down to 1 and no further.
    list({{30, 30000, 0, 0, 0}});
    psp_write32(kRd + RD_COMMITTED, 1);
    psp_write16(kRd + RD_FADE_COUNTER, 40);
    psp_write32(data_progress::globals::PROGRESS_MODEL + data_progress::progress_model::FRAME_STEP, 100);
    pass();
    EXPECT_EQ(psp_read16(kRd + RD_FADE_COUNTER), 1u);
    EXPECT_EQ(psp_read8(kAnchor + gfx_display::display_object::ALPHA), 0u);
    // Without: up to 1920, then it rests at 0.
    list({});
    psp_write32(kRd + RD_COMMITTED, 0);
    psp_write16(kRd + RD_FADE_COUNTER, 1900);
    pass();
    EXPECT_EQ(psp_read16(kRd + RD_FADE_COUNTER), 0u);
    EXPECT_EQ(psp_read8(kAnchor + gfx_display::display_object::ALPHA), 255u);
    // The frame fade running stops the step.
    psp_write16(kRd + RD_FADE_COUNTER, 500);
    psp_write32(kRd + RD_FRAME_FADE, 1);
    pass();
    EXPECT_EQ(psp_read16(kRd + RD_FADE_COUNTER), 500u);
    // No anchor: the counter runs, nothing is written through it.
    SetUp();
    psp_write32(kState + play_context::play_state_record::FIELD_OBJECTS, 0);
    psp_write16(kRd + RD_FADE_COUNTER, 500);
    pass();
    EXPECT_EQ(psp_read16(kRd + RD_FADE_COUNTER), 532u);
    EXPECT_TRUE(dk::calls_to(gfx_display::UPDATE_OBJECT).empty());
}

} // namespace
