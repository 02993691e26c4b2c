// The controller object: construction, the deleting destructor, the
// initialisation as byte images, and the play-screen set-up's call order.
#include "controller_kit.h"
#include "guest/play/aux/exports.h"
#include "guest/play/context/exports.h"
#include "guest/play/flow_a/exports.h"
#include "guest/play/scene/exports.h"
#include "guest/play/timed/exports.h"
#include "guest/system/exports.h"

#include <cstdio>

namespace {

using cc::call;

// The constructor returns its argument as the object pointer and leaves the memory as it found it;
// a caller must run the initialisation before relying on any field.
TEST(PlayControllerObject, ConstructionWritesNothing) {
    cc::setup();
    kit::fill(cc::kCtl, CTL_SIZE, 0xAA);
    EXPECT_EQ(call(0x0007C200, {cc::kCtl}), cc::kCtl);
    EXPECT_EQ(kit::bytes(cc::kCtl, 3840u), std::vector<uint8_t>(3840u, 0xAA));
}

// Bit 0 of a1 alone decides: 1 and 3 free, 0 and 2 do not. A null object is not passed to the heap
// even with the bit set.
TEST(PlayControllerObject, DeletingDestructorFreesOnlyWithBitZero) {
    struct Row { uint32_t a0, a1; bool freed; };
    for (const Row& c : {Row{cc::kCtl, 1, true}, Row{cc::kCtl, 3, true}, Row{cc::kCtl, 2, false},
                         Row{cc::kCtl, 0, false}, Row{0, 1, false}}) {
        cc::setup();
        call(0x0007C208, {c.a0, c.a1});
        ASSERT_EQ(cc::g_seen.size(), c.freed ? 1u : 0u) << c.a0 << " " << c.a1;
        if (c.freed) {
            EXPECT_EQ(cc::g_seen[0].fn, sys::HEAP_DELETE);
            EXPECT_EQ(cc::g_seen[0].a0, sys::globals::HEAP);
            EXPECT_EQ(cc::g_seen[0].a1, c.a0);
        }
    }
}

// The whole controller and the three records after initialisation, from
// marker bytes; the sub-objects are spread so that a swapped slot shows.
TEST(PlayControllerObject, InitialisationImage) {
    // The controller and the context get different filler, so bytes outside the expected writes
    // keep a known value in each image.
    cc::setup();
    kit::fill(cc::kCtl, CTL_SIZE, 0xAA);
    kit::fill(cc::kPc, PLAY_CONTEXT_SIZE, 0xCC);
    // Slot k holds 0x09400000 + 0x101 * k, for example 0x09400202 for slot 2, so each pointer in
    // the image names the slot it was read from.
    for (uint32_t k = 0; k < play_scene::globals::SUBOBJECT_COUNT; ++k)
        kit::plant32(play_subobject_slot(k), {0x09400000 + 0x100 * k + k});
    // The block filler and the context clear as their owners do them.
    cc::g_action[play_aux::PLAYER_LANE_MAPS_RESET] = [] {
        const uint32_t s = cc::kSetup;
        if (psp_read8(s + 60) == 0) {
            for (uint32_t k = 0; k < 12; ++k) {
                psp_write32(s + 64 + 4 * k, k);
                psp_write32(s + 124 + 4 * k, k);
            }
            psp_write8(s + 60, 1);
        }
    };
    cc::g_action[play_context::CLEAR_HEAD] = [] {
        for (uint32_t i = 0; i < PC_HEAD_SIZE; ++i) psp_write8(psp_cpu.gpr[PSP_A0] + i, 0);
    };
    call(0x0007C238, {cc::kCtl});

    std::vector<uint8_t> want(CTL_SIZE, 0xAA);
    auto put = [&](uint32_t off, uint32_t v) { std::memcpy(&want[off], &v, 4); };
    for (uint32_t i = 0; i < CTL_HANDLES_SIZE; ++i) want[i] = 0;
    // The first four pointers lead into the one play context block, at offsets 0, 736, 200 and
    // 1628.
    put(212, cc::kPc);
    put(216, cc::kPc + 736);
    put(220, cc::kPc + 200);
    put(224, cc::kPc + 1628);
    put(228, 0x199234);
    put(232, 0x132928);
    put(236, 0x20ADC0);
    // Pairs of controller offset and sub-object number. The order is not that of the slots, and
    // sub-object 7 is stored twice.
    const uint32_t slots[][2] = {{240, 1}, {244, 2}, {248, 0}, {252, 3}, {256, 4}, {260, 5}, {264, 7},
                                 {268, 7}, {280, 8}, {284, 9}, {288, 10}, {292, 11}, {296, 6}};
    for (auto [off, k] : slots) put(off, 0x09400000 + 0x100 * k + k);
    // Two further pointers lead inside sub-object 7, at 12 and 16 bytes from its start: 0x09400707
    // gives 0x09400713 and 0x09400717.
    put(272, 0x09400700 + 7 + 12);
    put(276, 0x09400700 + 7 + 16);
    EXPECT_EQ(kit::bytes(cc::kCtl, CTL_SIZE), want);

    std::vector<uint8_t> ctx(PLAY_CONTEXT_SIZE, 0xCC);
    for (uint32_t i = 0; i < 200; ++i) ctx[i] = 0;
    // Clearing stops at 736 + 888 = 1624, so the bytes from there on, including the part the
    // controller points to at 1628, must keep their filler.
    for (uint32_t i = 200; i < 736 + 888; ++i) ctx[i] = 0;
    // Offsets here count from the setup record, which starts 200 bytes into the context.
    auto putc16 = [&](uint32_t off, uint16_t v) { std::memcpy(&ctx[200 + off], &v, 2); };
    auto putc32 = [&](uint32_t off, uint32_t v) { std::memcpy(&ctx[200 + off], &v, 4); };
    putc16(42, 1);
    putc16(48, 1);
    putc16(50, 1);
    putc32(20, 1);
    putc32(188, 1);
    ctx[200 + 60] = 1;
    // Both maps start as the identity, lane k to k, for twelve words each.
    for (uint32_t k = 0; k < 12; ++k) {
        putc32(64 + 4 * k, k);
        putc32(124 + 4 * k, k);
    }
    EXPECT_EQ(kit::bytes(cc::kPc, PLAY_CONTEXT_SIZE), ctx);

    EXPECT_EQ(cc::memset_calls(), 3u);
    ASSERT_EQ(cc::seen_fns(),
              (std::vector<uint32_t>{play_aux::LANE_LOOKUPS_NOP, play_aux::PLAYER_LANE_MAPS_RESET, play_context::CLEAR_HEAD}));
    EXPECT_EQ(cc::g_seen[0].a0, 0x09400202u);
    EXPECT_EQ(cc::g_seen[1].a0, 0x09400202u);
    EXPECT_EQ(cc::g_seen[2].a0, cc::kPc);
    EXPECT_EQ(kit::call_log().front(), cc::kMemsetNid); // the records are cleared first
}

// The fifteen steps in order with their a0, for both values of the play
// state byte; the phase is 0 when the play reset runs.
TEST(PlayControllerObject, SetUpSequenceOrder) {
    for (uint8_t state : {0, 3}) {
        cc::setup();
        kit::plant8(cc::kPsr + PSR_PLAY_STATE, {state});
        kit::plant32(cc::kPsr + PSR_PHASE, {3});
        // The controller's own steps are faked so that they appear in the same log as the outside
        // calls and their order can be compared.
        cc::fake_own(CTL_OVERLAY_LABEL);
        cc::fake_own(CTL_DISPLAY_RESET);
        cc::fake_own(CTL_STATUS_OBJECTS);
        for (uint32_t a : {CTL_LANE_FRAME, CTL_LAYER0_PIECE, CTL_LAYER2_PANEL, CTL_LAYER2_PIECE, CTL_GAUGE_PIECE,
                           CTL_LAYER0_MARK})
            cc::fake_own(a);
        cc::fake_own(CTL_START_DECORATION);
        // 99 is neither the planted phase nor the expected one, so a reset that never ran would
        // fail the last check.
        uint32_t phase_at_reset = 99;
        // The phase is read at the moment of the call, because looking after the whole set-up
        // could not tell whether it was cleared before or after the reset.
        cc::g_action[play_flow_a::PLAY_RESTART] = [&] { phase_at_reset = cc::pw(PSR_PHASE); };
        call(0x0007B918, {cc::kCtl});
        // Most steps get the controller itself, while the list clear, the figures, the label and
        // the lane map get the sub-object they work on.
        std::vector<std::pair<uint32_t, uint32_t>> want = {
            {play_scene::LIST_CLEAR, cc::sub(5)}, {play_timed::PATCH_FIGURES, cc::sub(5)}, {CTL_LANE_FRAME, cc::kCtl},
            {CTL_LAYER0_PIECE, cc::kCtl}, {CTL_LAYER2_PANEL, cc::kCtl}, {CTL_LAYER2_PIECE, cc::kCtl},
            {CTL_GAUGE_PIECE, cc::kCtl}, {CTL_LAYER0_MARK, cc::kCtl}, {CTL_STATUS_OBJECTS, cc::kCtl},
            {CTL_OVERLAY_LABEL, cc::sub(8)}};
        // The start decoration is made in play state 0 alone, between the label and the lane map;
        // state 3 skips it without moving the other steps.
        if (state == 0) want.push_back({CTL_START_DECORATION, cc::kCtl});
        want.push_back({play_aux::LANE_MAP_SETUP, cc::sub(2)});
        want.push_back({CTL_DISPLAY_RESET, cc::kCtl});
        want.push_back({play_flow_a::PLAY_RESTART, cc::kCtl});
        std::vector<std::pair<uint32_t, uint32_t>> got;
        for (const cc::Seen& s : cc::g_seen) got.push_back({s.fn, s.a0});
        EXPECT_EQ(got, want) << (int)state;
        EXPECT_EQ(cc::g_seen.back().a1, cc::kPsr);
        EXPECT_EQ(phase_at_reset, 0u);
    }
}

} // namespace
