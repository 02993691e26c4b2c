// The draw-pass list: the fourteen passes in order (recording fakes at their
// addresses), the badge sprite's life and the count panel's entry, hand-over,
// commit and fades.
#include "draw_kit.h"
#include "guest/files/cache/exports.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/gfx/display/exports.h"
#include "guest/gfx/texture/exports.h"
#include "guest/inline/exports.h"
#include "guest/play/aux/exports.h"
#include "guest/play/params/exports.h"

namespace {

using dk::kRd;
using dk::kState;

constexpr uint32_t kSprite = 0x09900000, kBadgeTexture = 0x09910000;

// The fourteen passes are replaced by recording fakes, so a run here exercises only the list
// function's own work: the order of the passes, the badge sprite and the count panel.
class PassList : public ::testing::Test {
protected:
    void SetUp() override {
        dk::setup();
        for (uint32_t a : PD_PASSES) dk::silent(a);
        g_sprite_free = true;
        dk::answer(files_cache::SPRITE_ALLOC, [](const dk::Call&) { return g_sprite_free ? kSprite : 0u; });
        // The position and size arrive as pointers, so the floats are copied during the call; the
        // memory behind them may hold something else by the time a test looks.
        dk::answer(gfx_texture::SPRITE_SET_RECT, [](const dk::Call& c) {
            g_rect = {psp_read_f32(c.args[1]), psp_read_f32(c.args[1] + 4), psp_read_f32(c.args[1] + 8),
                      psp_read_f32(c.args[2]), psp_read_f32(c.args[2] + 4)};
            return 0u;
        });
        for (uint32_t a : {gfx_texture::SPRITE_SET_TEXTURE, inlined::SET_FLAGS32}) dk::silent(a);
        dk::answer(play_aux::THEME_PART0_LAYER, [](const dk::Call&) { return 0u; });
        dk::answer(play_params::COUNT_ENTRY_ELEMENT, [](const dk::Call&) { return 0x31u; });
        dk::answer(play_params::COUNT_PANEL_ELEMENT, [](const dk::Call&) { return 0x32u; });
        kit::plant32(PLAY_BADGE_TEXTURE_SLOT, {kBadgeTexture});
        // The word at offset 12 of the texture object is what the badge code must hand to the
        // sprite, not the object's own address.
        kit::plant32(kBadgeTexture + 12, {0xBAD6E});
        psp_write32(kRd + RD_PARAMETERS, 0x09920000);
        psp_write_f32(kState + play_context::play_state_record::FIELD_SCALE, 1.0f);
        psp_write_f32(kState + play_context::play_state_record::FIELD_SCALE_Y, 1.0f);
        kit::fill(kSprite, 256, 0);
    }
    static void run() { dk::call(0x00074BE8, {kRd}); }
    // These are static because the fakes are lambdas without captures. They outlive a test, which
    // is why SetUp sets the pool flag again.
    static inline bool g_sprite_free = true;
    static inline std::array<float, 5> g_rect{};
};

TEST_F(PassList, FourteenPassesInOrder) {
    for (uint8_t display : {1, 0, 2}) {
        SetUp();
        psp_write8(kState + play_context::play_state_record::RUN_STATE, display);
        run();
        std::vector<uint32_t> order;
        for (const dk::Call& c : dk::g_log) {
            // The log also holds the badge and panel helpers, so it is filtered down to the passes
            // before the order is compared.
            if (std::find(std::begin(PD_PASSES), std::end(PD_PASSES), c.addr) == std::end(PD_PASSES)) continue;
            EXPECT_EQ(c.args[0], kRd);
            order.push_back(c.addr);
        }
        std::vector<uint32_t> want(std::begin(PD_PASSES), std::end(PD_PASSES));
        // With display 0 only the first pass and the last two run.
        if (display == 0) want = {0x00071B5C, 0x00074364, 0x00074868};
        EXPECT_EQ(order, want) << (int)display;
        // The addresses are spelled out a second time because the list above comes from the
        // PD_PASSES table itself, and a wrong entry there would agree with itself.
        EXPECT_EQ(order, (display ? std::vector<uint32_t>{0x71B5C, 0x72088, 0x73740, 0x72090, 0x721EC, 0x72650, 0x72824,
                                                          0x72990, 0x72A64, 0x7305C, 0x73150, 0x73BFC, 0x74364, 0x74868}
                                  : want));
    }
}

TEST_F(PassList, BadgeLivesWhileASwitchIsOn) {
    psp_write8(kState + play_context::play_state_record::BADGE_SWITCH_B, 1);
    run();
    EXPECT_EQ(psp_read32(kRd + RD_BADGE), kSprite);
    const auto alloc = dk::calls_to(files_cache::SPRITE_ALLOC);
    ASSERT_EQ(alloc.size(), 1u);
    EXPECT_EQ(alloc[0].args[0], sys::globals::SPRITE_POOL);
    EXPECT_EQ(alloc[0].args[1], 8u);
    const auto tex = dk::calls_to(gfx_texture::SPRITE_SET_TEXTURE);
    ASSERT_EQ(tex.size(), 1u);
    // The fourth argument is compared with itself, which leaves it unchecked; the same form is
    // used for other calls that take three arguments.
    EXPECT_EQ(tex[0].args, (std::array<uint32_t, 4>{kSprite, 0xBAD6E, 0, tex[0].args[3]}));
    const auto rect = dk::calls_to(gfx_texture::SPRITE_SET_RECT);
    ASSERT_EQ(rect.size(), 1u);
    EXPECT_EQ(rect[0].args[3], 0u);
    EXPECT_EQ(rect[0].t, (std::array<uint32_t, 3>{64, 94, 48}));
    // The last two floats repeat the 94 and 48 passed as plain numbers.
    EXPECT_EQ(g_rect, (std::array<float, 5>{387.0f, 225.0f, 0.0f, 94.0f, 48.0f}));
    EXPECT_EQ(psp_read32(kSprite + gfx_texture::sprite::COLOUR), 0xFFFFFFFFu);
    EXPECT_EQ(psp_read8(kSprite + gfx_texture::sprite::BLEND), 0u);
    EXPECT_EQ(psp_read_f32(kSprite + gfx_texture::sprite::POS_Z), 5120.0f);
    // Shown every frame, made once.
    psp_write8(kState + play_context::play_state_record::BADGE_SWITCH_B, 0);
    // The other switch field takes over from switch B, so the existing sprite must be kept, not
    // freed and made again.
    psp_write8(kState + play_context::play_state_record::BADGE_SWITCHES, 3);
    run();
    EXPECT_EQ(dk::calls_to(files_cache::SPRITE_ALLOC).size(), 1u);
    const auto shown = dk::calls_to(inlined::SET_FLAGS32);
    ASSERT_EQ(shown.size(), 2u);
    // One call per run, hence two by now, each setting flag 8 on the same sprite.
    EXPECT_EQ(shown[1].args, (std::array<uint32_t, 4>{kSprite, 8, 1, shown[1].args[3]}));
    // Both off: freed once.
    psp_write8(kState + play_context::play_state_record::BADGE_SWITCHES, 0);
    run();
    // The second run finds the badge slot already zero and must not free the sprite again.
    run();
    const auto freed = dk::calls_to(files_cache::SPRITE_FREE);
    ASSERT_EQ(freed.size(), 1u);
    EXPECT_EQ(freed[0].args[1], kSprite);
    EXPECT_EQ(psp_read32(kRd + RD_BADGE), 0u);
    // A pool without room: nothing written through the missing sprite.
    SetUp();
    // The allocation now answers 0, and the slot must stay 0 with the guard counted once.
    g_sprite_free = false;
    psp_write8(kState + play_context::play_state_record::BADGE_SWITCHES, 1);
    run();
    EXPECT_EQ(psp_read32(kRd + RD_BADGE), 0u);
    EXPECT_TRUE(dk::calls_to(gfx_texture::SPRITE_SET_TEXTURE).empty());
    EXPECT_TRUE(dk::calls_to(inlined::SET_FLAGS32).empty());
    EXPECT_EQ(play_draw_guard_count(PD_GUARD_NO_SPRITE), 1u);
    g_sprite_free = true;
    // Since the slot is still empty, the next run tries again and succeeds once the pool has room.
    run();
    EXPECT_EQ(psp_read32(kRd + RD_BADGE), kSprite);
}

TEST_F(PassList, CountPanelEntryHandOverAndCommit) {
    psp_write32(kRd + RD_PENDING, 1);
    run();
    const uint32_t entry = psp_read32(kRd + RD_ENTRY_SLOT);
    ASSERT_EQ(entry, dk::kMoved);
    auto mv = dk::calls_to(gfx_bundles::LAYER_TABLE_MOVE);
    ASSERT_EQ(mv.size(), 1u);
    // The second argument is the object being replaced; it is 0 here because no entry exists yet.
    EXPECT_EQ(mv[0].args, (std::array<uint32_t, 4>{gfx_bundles::globals::LAYER_TABLE, 0, 0, 0x31}));
    EXPECT_EQ(mv[0].t[0], 0x4Au);
    EXPECT_EQ(dk::calls_to(play_params::COUNT_ENTRY_ELEMENT).at(0).args[0], 0x09920000u);
    EXPECT_EQ(psp_read16(entry + gfx_display::display_object::FLAGS), 0x203u);
    EXPECT_EQ(psp_read16(entry + gfx_display::display_object::VALUE), 50u);
    // Still playing: nothing changes.
    run();
    EXPECT_EQ(psp_read16(entry + gfx_display::display_object::FLAGS), 0x203u);
    EXPECT_EQ(psp_read32(kRd + RD_PANEL_SLOT), 0u);
    // Finished: the entry goes, the panel comes, the amount is committed.
    psp_write16(entry + gfx_display::display_object::FLAGS, 0x2203);
    // The two scales differ so that a mix-up of X and Y would show in the checks below.
    psp_write_f32(kState + play_context::play_state_record::FIELD_SCALE_Y, 0.75f);
    psp_write_f32(kState + play_context::play_state_record::FIELD_SCALE, 0.5f);
    run();
    EXPECT_EQ(psp_read32(kRd + RD_ENTRY_SLOT), 0u);
    const uint32_t panel = psp_read32(kRd + RD_PANEL_SLOT);
    // The fake move answers a new object 0x400 further on at each call, so the second move gives
    // kMoved + 0x400.
    ASSERT_EQ(panel, dk::kMoved + 0x400);
    mv = dk::calls_to(gfx_bundles::LAYER_TABLE_MOVE);
    ASSERT_EQ(mv.size(), 2u);
    EXPECT_EQ(mv[1].args, (std::array<uint32_t, 4>{gfx_bundles::globals::LAYER_TABLE, 0, 0, 0x32}));
    EXPECT_EQ(mv[1].t[0], 0x4Bu);
    // This is the entry's 0x203 plus bit 0x8, the bit that lets the panel fade.
    EXPECT_EQ(psp_read16(panel + gfx_display::display_object::FLAGS), 0x20Bu);
    EXPECT_EQ((int16_t)psp_read16(panel + gfx_display::display_object::PIVOT), 32);
    EXPECT_EQ(psp_read16(panel + gfx_display::display_object::PLACE), 240u);
    // The vertical place follows the Y scale: 34 at 0.75 here, 0 at scale 1 at the end of
    // PanelFades.
    EXPECT_EQ((int16_t)psp_read16(panel + gfx_display::display_object::PLACE_Y), 34);
    EXPECT_EQ(psp_read_f32(panel + gfx_display::display_object::SCALE), 0.5f);
    EXPECT_EQ(psp_read_f32(panel + gfx_display::display_object::SCALE_Y), 0.75f);
    EXPECT_EQ(psp_read32(kRd + RD_COMMITTED), 1u);
    EXPECT_EQ(psp_read32(kRd + RD_PENDING), 0u);
    // The entry was removed from the bundle of its layer.
    EXPECT_EQ(dk::calls_to(gfx_display::UNLINK_OBJECT).at(0).args[1], entry);
    // Fading in by step / 8 (32 / 8 = 4): the commit frame already faded.
    EXPECT_EQ(psp_read8(panel + gfx_display::display_object::ALPHA), 4u);
    // A new entry while the panel exists hands the panel object to the move,
    // which answers a fresh one in its place. (The showing panel commits the
    // new amount at once.)
    psp_write32(kRd + RD_PENDING, 2);
    run();
    // The 2 is added to the 1 committed before, without waiting for the new entry to finish.
    EXPECT_EQ(psp_read32(kRd + RD_COMMITTED), 3u);
    // Bit 0x2000 alone marks the entry as finished; the other flags are not needed for the
    // hand-over.
    psp_write16(psp_read32(kRd + RD_ENTRY_SLOT) + gfx_display::display_object::FLAGS, 0x2000);
    psp_write32(kRd + RD_PENDING, 5);
    run();
    mv = dk::calls_to(gfx_bundles::LAYER_TABLE_MOVE);
    EXPECT_EQ(mv.back().args[1], panel);
    const uint32_t fresh = psp_read32(kRd + RD_PANEL_SLOT);
    EXPECT_NE(fresh, panel);
    EXPECT_EQ(fresh, dk::kMoved + 0x400 * (uint32_t)(mv.size() - 1));
    // The fresh panel starts its fade from 0 and has taken one step of 4; it does not carry on
    // from the old panel's opacity.
    EXPECT_EQ(psp_read8(fresh + gfx_display::display_object::ALPHA), 4u);
    EXPECT_EQ(psp_read32(kRd + RD_COMMITTED), 8u);
}

// One frame of the panel's fade. The live, first and second fields are planted as the first mask
// word of the live record and of the two preset records.
struct Fade {
    const char* name;
    uint8_t opacity;
    int32_t step;
    uint32_t committed, style, live, first, second;
    int32_t want; // -1 = removed
};

TEST_F(PassList, PanelFades) {
    // The opacity moves by step / 8 in whole numbers: 32 gives 4 and 7 gives 0. So 253 + 4 stops
    // at 255, 4 - 4 = 0 removes the panel, and an opacity of 1 with step 7 stays at 1. The live
    // bit hides the panel when the second record lacks it, but not when both records have it.
    for (const Fade& c : {Fade{"in", 100, 32, 1, 0, 0, 0, 0, 104}, Fade{"in stops at 255", 253, 32, 1, 0, 0, 0, 0, 255},
                          Fade{"step below 8", 100, 7, 1, 0, 0, 0, 0, 100}, Fade{"hidden by the style object", 100, 32, 1, 1, 0, 0, 0, 0},
                          Fade{"hidden by the live bit alone", 100, 32, 1, 0, 1, 1, 0, 0},
                          Fade{"live bit with both records", 100, 32, 1, 0, 1, 1, 1, 104},
                          Fade{"records without the live bit", 100, 32, 1, 0, 0, 1, 1, 104},
                          Fade{"out", 100, 32, 0, 0, 0, 0, 0, 96}, Fade{"out to nothing", 4, 32, 0, 0, 0, 0, 0, -1},
                          Fade{"out, step below 8", 1, 7, 0, 0, 0, 0, 0, 1}}) {
        SCOPED_TRACE(c.name);
        SetUp();
        const uint32_t panel = dk::object(0x09700000, 5);
        psp_write16(panel + gfx_display::display_object::FLAGS, 0x20B);
        psp_write8(panel + gfx_display::display_object::ALPHA, c.opacity);
        psp_write32(kRd + RD_PANEL_SLOT, panel);
        psp_write32(data_progress::globals::PROGRESS_MODEL + data_progress::progress_model::FRAME_STEP,
                    (uint32_t)c.step);
        // A nonzero total fades the panel in, and 0 fades it out.
        psp_write32(kRd + RD_COMMITTED, c.committed);
        psp_write32(kRd + RD_STYLE_ACTIVE, c.style);
        psp_write32(kState + PSR_FLAG_WORDS, c.live);
        psp_write32(kState + play_context::play_state_record::FLAG_PRESETS + PFR_WORD0, c.first);
        psp_write32(kState + play_context::play_state_record::FLAG_PRESET_2 + PFR_WORD0, c.second);
        run();
        if (c.want < 0) {
            EXPECT_EQ(psp_read32(kRd + RD_PANEL_SLOT), 0u);
            const auto un = dk::calls_to(gfx_display::UNLINK_OBJECT);
            ASSERT_EQ(un.size(), 1u);
            // The object was made with layer 5, and the bundles lie 0x100 apart, so it must be
            // unlinked from its own layer's bundle and not from that of layer 0.
            EXPECT_EQ(un[0].args[0], dk::kBundle0 + 0x500);
        } else {
            EXPECT_EQ(psp_read32(kRd + RD_PANEL_SLOT), panel);
            EXPECT_EQ(psp_read8(panel + gfx_display::display_object::ALPHA), (uint32_t)c.want);
        }
    }
    // Without flag bit 0x8 only the place and scales follow.
    SetUp();
    const uint32_t panel = dk::object(0x09700000);
    // 0x203 is 0x20B without bit 0x8.
    psp_write16(panel + gfx_display::display_object::FLAGS, 0x203);
    psp_write8(panel + gfx_display::display_object::ALPHA, 50);
    psp_write32(kRd + RD_PANEL_SLOT, panel);
    psp_write32(kRd + RD_COMMITTED, 1);
    run();
    // With the bit set, the committed total would have raised this to 54.
    EXPECT_EQ(psp_read8(panel + gfx_display::display_object::ALPHA), 50u);
    EXPECT_EQ((int16_t)psp_read16(panel + gfx_display::display_object::PLACE_Y), 0);
}

} // namespace
