// The note copy passes under the play flags and the end-of-frame reset of
// the active list and the per-column judgement bytes.
#include "timed_kit.h"
#include "guest/gfx/display/exports.h"
#include "guest/play/draw/exports.h"
#include "guest/play/judge/exports.h"
#include "guest/play/scene/exports.h"

#include <set>

namespace {

using tk::kOwner;
using tk::kState;

// The copy pass walks the note list and draws shifted copies of each eligible note's parts,
// sideways under flag 0x10000 and vertically under 0x8000, then clears the list and the lane
// bytes. The tests replace the quad builder and the quad draw with fakes: the builder writes
// corners that reveal the shift it was given, and the draw records what it sees. Notes are planted
// in guest memory and linked by hand before run() starts the pass. The last test enters the end of
// the walk directly, with registers and stack frame prepared.
constexpr uint32_t kParts = 0x08960000; // part p at + 0x200 p

class TimedCopies : public tk::TimedTest {
protected:
    // These values are read at the moment of the draw. One built quad is moved and drawn again, so
    // its memory no longer shows the first copy afterwards.
    struct Drawn { uint32_t texture; int16_t x0, y2; };
    std::vector<Drawn> drawn;
    std::set<uint32_t> refused; // (part << 4) | pass, 1 side, 2 vertical
    void SetUp() override {
        tk::TimedTest::SetUp();
        tk::fake(TM_QUAD_DRAW);
        tk::g_effect[TM_QUAD_DRAW] = [this](const rk::Call& c) {
            const uint32_t Q = c.args[1];
            EXPECT_EQ(c.args[0], kOwner);
            drawn.push_back({psp_read32(Q + QD_TEXTURE), (int16_t)psp_read16(Q + QD_CORNERS), (int16_t)psp_read16(Q + QD_C2Y)});
        };
        tk::g_effect[gfx_display::BUILD_ELEMENT_QUAD] = [this](const rk::Call& c) {
            // The part number is recovered from the address, as parts lie 0x200 apart. It counts
            // across notes, four to a note, so part 1 of note 5 is 21.
            const uint32_t part = (c.args[1] - kParts) / 0x200;
            // The side pass builds with a vertical shift of 0, which tells the two passes apart.
            const uint32_t pass = c.args[4] == 0 ? 1 : 2;
            if (refused.count((part << 4) | pass)) return;
            for (uint32_t k = 0; k < 4; ++k) {
                // All four corners get the same point, 1000 and 2000 plus the shift, so any one
                // corner is enough to read the shift back.
                psp_write16(c.args[2] + QD_CORNERS + 4 * k, 1000 + c.args[3]);
                psp_write16(c.args[2] + QD_CORNERS + 4 * k + 2, 2000 + c.args[4]);
            }
            psp_cpu.gpr[PSP_V0] = 1;
        };
        // The frame counter starts at 9, which is not a multiple of four, so the side pass is
        // active unless a test changes it.
        psp_write32(tk::kProgress + 4, 9);
        psp_write32(gfx_bundles::globals::LAYER_TABLE + 8, tk::kBundles);
    }
    // Note i with `parts` parts: kind 0, state 0, width 512, height 256.
    uint32_t note(uint32_t i, uint32_t parts, uint32_t prev) {
        const uint32_t T = tk::plant_note(i, 1000), D = tk::object(i);
        psp_write8(D + gfx_display::display_object::LT_LAYER, 2);
        psp_write32(D + gfx_display::display_object::RECT1_W, 512);
        psp_write16(T + TO_HEIGHT, 256);
        // The link variable holds the address of the word to fill next: first the object's child
        // pointer, then the link of the part just added. The zero fill of each part ends the
        // chain.
        uint32_t link = D + gfx_display::display_object::CHILDREN;
        for (uint32_t p = 0; p < parts; ++p) {
            const uint32_t P = kParts + 0x200 * (4 * i + p);
            kit::fill(P, 0x200, 0);
            psp_write32(P + gfx_display::child_element::SPRITE, 0x7000 + 4 * i + p);
            psp_write32(link, P);
            link = P + gfx_display::child_element::LINK;
        }
        // prev is the address of the word that should point to this note, either the list head or
        // the TO_NEXT word of the note before it. The returned address lets the caller link the
        // next one.
        psp_write32(prev, T);
        return T;
    }
    void run() { rk::call(TM_COPY_PASSES, {kOwner}); }
    void flags(uint32_t w) { psp_write32(kState + TP_FLAGS0, w); }
};

TEST_F(TimedCopies, AnEmptyListIsLeftAlone) {
    flags(0x18000);
    run();
    // With an empty list neither the flag test nor the resets run, even though both pass flags are
    // set.
    EXPECT_TRUE(rk::g_log.empty());
}

TEST_F(TimedCopies, WithoutTheFlagsOnlyTheResetsRun) {
    note(0, 1, kOwner + OW_LIST);
    run();
    EXPECT_EQ(tk::order(),
              (std::vector<uint32_t>{play_draw::FLAGS_TEST, play_scene::LIST_CLEAR, play_judge::LANE_BYTES_CLEAR}));
    EXPECT_EQ(rk::g_log[0].args[0], tk::kFlags);
    EXPECT_EQ(rk::g_log[0].args[1], 0u);
    // One test covers both passes: 0x18000 is 0x10000 and 0x8000 together. If neither is set, the
    // walk is skipped but the resets still follow.
    EXPECT_EQ(rk::g_log[0].args[2], 0x18000u);
    EXPECT_EQ(rk::g_log[1].args[0], kOwner);
    EXPECT_EQ(rk::g_log[2].args[0], tk::kJudge);
    EXPECT_EQ(rk::g_log[1].ra, 0x6F7E4u);
}

TEST_F(TimedCopies, SidePairsOnThreeFramesOutOfFour) {
    flags(0x10000);
    psp_write_f32(kState + play_context::play_state_record::FIELD_SCALE, 0.25f);
    const uint32_t T = note(0, 1, kOwner + OW_LIST);
    psp_write_f32(T + TO_XSCALE, 2.0f);
    for (uint32_t frame : {8u, 9u, 10u, 11u, 12u, 16u}) {
        drawn.clear();
        rk::g_log.clear();
        psp_write32(tk::kProgress + 4, frame);
        run();
        // Frames 8, 12 and 16 have their low two bits clear and draw no side copies.
        if (frame & 3) {
            ASSERT_EQ(drawn.size(), 2u) << frame;
            // The shift is width times note scale times field scale, 512 * 2 * 0.25 = 256. The
            // quad is built once at +256 and then moved to -256 for the second draw.
            EXPECT_EQ(drawn[0].x0, 1256);
            EXPECT_EQ(drawn[1].x0, 744);
            EXPECT_EQ(drawn[0].texture, 0x7000u);
            const auto built = rk::calls_to(gfx_display::BUILD_ELEMENT_QUAD);
            ASSERT_EQ(built.size(), 1u);
            EXPECT_EQ(built[0].args[0], tk::kBundles);
            EXPECT_EQ(built[0].args[3], 256u);
            EXPECT_EQ(built[0].args[4], 0u);
            EXPECT_EQ(built[0].ra, 0x6F518u); // the pass's second call site
        } else {
            EXPECT_TRUE(drawn.empty()) << frame;
        }
    }
    // The fixed size 384 replaces the width.
    psp_write16(tk::object(0) + gfx_display::display_object::FLAGS_HIGH, 1);
    psp_write32(tk::kProgress + 4, 9);
    drawn.clear();
    run();
    ASSERT_EQ(drawn.size(), 2u);
    // 384 * 2 * 0.25 = 192, where the width of 512 would give 256.
    EXPECT_EQ(drawn[0].x0, 1000 + 192);
}

TEST_F(TimedCopies, VerticalPairsUpAndDownWithTheirCutOffs) {
    flags(0x8000);
    const uint32_t T = note(0, 1, kOwner + OW_LIST);
    struct Row { float spread; int16_t cutoff; std::vector<int16_t> y2; };
    // The numbers fit a step of 256 * (spread + 0.25), or 256 * (spread - 0.25) for a negative
    // spread, subtracted once and then twice. Spread 0 gives 2000 - 64 and 2000 - 128; spread -0.5
    // moves down by 192 and 384. Upward copies are lost as the cut-off rises, downward ones once
    // they reach it: at 2300, 2192 is drawn and 2384 is not, and at 2192 none is.
    const Row rows[] = {
        {0.0f, 0, {1936, 1872}},       {0.0f, 2924, {1936}},      {0.0f, 2960, {1936}},      {0.0f, 4000, {}},
        {-0.5f, 3000, {2192, 2384}},   {-0.5f, 2300, {2192}},     {-0.5f, 2192, {}},
        {0.25f, 0, {2000 - 128, 2000 - 256}},
    };
    for (const Row& row : rows) {
        drawn.clear();
        psp_write_f32(kState + play_context::play_state_record::FIELD_SCALE_Y, row.spread);
        psp_write16(kOwner + OW_CUTOFF, (uint16_t)row.cutoff);
        run();
        std::vector<int16_t> y2;
        for (const Drawn& d : drawn) y2.push_back(d.y2);
        EXPECT_EQ(y2, row.y2) << row.spread << " " << row.cutoff;
        for (const Drawn& d : drawn) {
            EXPECT_EQ(d.x0, 1000);
        }
    }
    psp_write_f32(T + TO_YSCALE, 2.0f);
    psp_write_f32(kState + play_context::play_state_record::FIELD_SCALE_Y, 0.25f);
    psp_write16(kOwner + OW_CUTOFF, 0);
    drawn.clear();
    run();
    ASSERT_EQ(drawn.size(), 2u);
    // The note's own scale applies to the spread but not to the fixed quarter: 256 * (0.25 * 2 +
    // 0.25) = 192.
    EXPECT_EQ(drawn[0].y2, 2000 - 192);
}

TEST_F(TimedCopies, OnlyOpenNotesOfKindZeroGetCopies) {
    flags(0x18000);
    psp_write_f32(kState + play_context::play_state_record::FIELD_SCALE, 0.25f);
    // Six notes that must be skipped stand ahead of the one that qualifies. Its copies can appear
    // only if each skip moves on to the next note instead of ending the walk.
    uint32_t link = kOwner + OW_LIST;
    const uint32_t kind1 = note(0, 1, link);
    psp_write8(kind1 + TO_KIND, 1);
    const uint32_t judged = note(1, 1, kind1 + TO_NEXT);
    psp_write8(judged + TO_STATE, 3);
    const uint32_t hidden = note(2, 1, judged + TO_NEXT);
    psp_write16(tk::object(2) + gfx_display::display_object::FLAGS, gfx_display::display_object::FLAG_NO_CHILDREN);
    const uint32_t marked = note(6, 1, hidden + TO_NEXT);
    psp_write16(tk::object(6) + gfx_display::display_object::FLAGS, 0x8000);
    const uint32_t bare = note(3, 0, marked + TO_NEXT);
    const uint32_t none = note(4, 1, bare + TO_NEXT);
    // This note has a part but no display object, so the walk must test the pointer before it
    // looks for children.
    psp_write32(none + play_scene::play_element::OBJECT, 0);
    const uint32_t open = note(5, 2, none + TO_NEXT);
    (void)open;
    run();
    std::vector<uint32_t> textures;
    for (const Drawn& d : drawn) textures.push_back(d.texture);
    // Side pair and vertical pair of each of the two parts of the last note.
    EXPECT_EQ(textures, (std::vector<uint32_t>{0x7014, 0x7014, 0x7014, 0x7014, 0x7015, 0x7015, 0x7015, 0x7015}));
    // The resets run once for the whole walk, not once for each note.
    EXPECT_EQ(rk::calls_to(play_scene::LIST_CLEAR).size(), 1u);
    EXPECT_EQ(rk::calls_to(play_judge::LANE_BYTES_CLEAR).size(), 1u);
}

TEST_F(TimedCopies, ARefusedSidePassStillTriesTheVerticalPass) {
    flags(0x18000);
    note(0, 2, kOwner + OW_LIST);
    // Part 0 loses its side pass and part 1 its vertical pass. The draws at 1936 and 1872 are
    // therefore the vertical pair of part 0, and the two at 2000 the side pair of part 1.
    refused = {(0u << 4) | 1u, (1u << 4) | 2u};
    run();
    std::vector<std::pair<uint32_t, int16_t>> got;
    for (const Drawn& d : drawn) got.push_back({d.texture, d.y2});
    EXPECT_EQ(got, (std::vector<std::pair<uint32_t, int16_t>>{{0x7000, 1936}, {0x7000, 1872}, {0x7001, 2000}, {0x7001, 2000}}));
}

// The loop tails entered with the walk's registers and frame in place.
TEST_F(TimedCopies, TheLoopTailsResumeFromTheirRegisters) {
    tk::g_effect[play_scene::LIST_CLEAR] = [](const rk::Call& c) { psp_write32(c.args[0] + OW_LIST, 0); };
    tk::g_effect[play_judge::LANE_BYTES_CLEAR] = [](const rk::Call& c) { kit::fill(c.args[0] + 44, 9, 0); };
    struct Row { uint32_t entry; uint32_t s2; bool node; };
    // The three entries are two points of the loop's tail and the reset itself. In the second row
    // s3 points at the last note's next word, which is 0, so the walk must end there.
    for (const Row row : {Row{0x6F7C8, 0, false}, Row{0x6F7BC, 0, true}, Row{0x6F7DC, 0, false}}) {
        rk::g_log.clear();
        kit::fill(tk::kJudge + 44, 9, 0x3C);
        const uint32_t T = note(0, 1, kOwner + OW_LIST);
        uint32_t* r = psp_cpu.gpr;
        const uint32_t sp = r[PSP_SP];
        // The frame is 112 bytes, with s0 to s5 saved from +80 and the return address at +104. The
        // markers must come back in the registers, 0x51000000 in s0 through 0x51000005 in s5, and
        // the stack pointer must return to its old value.
        r[PSP_SP] = sp - 112;
        for (uint32_t i = 0; i < 6; ++i) psp_write32(r[PSP_SP] + 80 + 4 * i, 0x51000000u + i);
        psp_write32(r[PSP_SP] + 104, 0);
        r[PSP_S0] = kOwner;
        r[PSP_S2] = row.s2;
        r[PSP_S3] = row.node ? T + TO_NEXT : 0; // the next word of the last node, or no next node
        kit::call(row.entry);
        EXPECT_EQ(r[PSP_SP], sp) << std::hex << row.entry;
        EXPECT_EQ(r[PSP_S0], 0x51000000u);
        EXPECT_EQ(r[PSP_S5], 0x51000005u);
        EXPECT_EQ(tk::order(),
                  (std::vector<uint32_t>{play_scene::LIST_CLEAR, play_judge::LANE_BYTES_CLEAR})) << std::hex << row.entry;
        EXPECT_EQ(psp_read32(kOwner + OW_LIST), 0u);
        EXPECT_EQ(kit::bytes(tk::kJudge + 44, 9), std::vector<uint8_t>(9, 0));
        EXPECT_TRUE(drawn.empty());
    }
    // One node with an empty chain: the walk ends through the reset.
    flags(0x18000);
    rk::g_log.clear();
    note(0, 0, kOwner + OW_LIST);
    run();
    EXPECT_TRUE(drawn.empty());
    EXPECT_EQ(psp_read32(kOwner + OW_LIST), 0u);
}

} // namespace
