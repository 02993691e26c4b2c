// The linked-play screen: player panel rows, badge records and their fade,
// name labels, status panels, the event code step and the number display.
#include "flow_b_kit.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/gfx/display/exports.h"
#include "guest/gfx/texture/exports.h"
#include "guest/inline/exports.h"
#include "guest/multiplayer/adhoc/exports.h"
#include "guest/play/aux/exports.h"
#include "guest/play/scene/exports.h"
#include "guest/ui/dialogs/exports.h"
#include "guest/ui/text/exports.h"

#include <algorithm>
#include <array>
#include <cstring>

using namespace fb;

namespace {

// Checks the linked-play screen by calling guest routines at their addresses and comparing the
// guest memory they write and the calls they make. Each test plants its inputs, sets what the
// faked routines return through g_answer or g_action, and then reads records, elements, display
// objects and logged arguments. The tests share the layer, boot handles and panel tables planted
// in SetUp, which some call again midway to begin from a fresh state. Besides regular cases they
// cover missing elements, objects, sprites and fonts, and slot numbers past the four players.
class FlowBScreen : public ::testing::Test {
protected:
    void SetUp() override {
        setup();
        // Byte 148 is entry 37 of the layer table, the layer index the tests expect in the move
        // calls; 0xB0B0 then shows up as the layer argument.
        kit::plant32(gfx_bundles::globals::LAYER_TABLE + 148, {0xB0B0});
        kit::plant32(shell::globals::BOOT_HANDLES, {0x7AB1E});
        kit::plant32(shell::globals::BOOT_GROUP, {0x5E5});
        // Both tables are indexed by player: player 2 as another player gets 23, player 0 as the
        // local one gets 31.
        kit::plant16(FB_OTHER_PANELS, {21, 22, 23, 24, 31, 32, 33, 34});  // 0xF42D0, then 0xF42D8
    }
};

// ---- player panel rows -------------------------------------------------------------------------

TEST_F(FlowBScreen, PanelRowOfAnotherPlayerAndOfTheLocalOne) {
    // With 1 as the local player's id, row 2 belongs to somebody else and takes the branch with a
    // tag.
    set_mode(1);
    g_answer[multiplayer_adhoc::LOCAL_PLAYER_ID] = 1;
    // Reports the locator at (200, 30), from which the label and overlay positions checked below
    // are derived.
    g_action[gfx_display::LABELLED_CHILD_POSITION] = [] {
        kit::plant16(psp_cpu.gpr[PSP_A3], {200, 30});
        psp_cpu.gpr[PSP_V0] = 1; // found, not a nested object
    };
    call(0x7F254, {kCtrl, 2});
    ASSERT_EQ(count(gfx_bundles::LAYER_TABLE_MOVE), 3u);
    // The fakes hand out elements of 84 bytes and objects of 512 bytes in order, so the addresses
    // also prove the order panel, tag, overlay.
    const uint32_t p = kElements, t = kElements + 84, o = kElements + 168;
    const uint32_t panel = kObjects, tag = kObjects + 512, overlay = kObjects + 1024;
    EXPECT_EQ(arg(gfx_bundles::LAYER_TABLE_MOVE, 0, 3), 23u);   // other players' table
    EXPECT_EQ(arg(gfx_bundles::LAYER_TABLE_MOVE, 0, 4), 49u);
    EXPECT_EQ(arg(gfx_bundles::LAYER_TABLE_MOVE, 1, 3), 11u);
    EXPECT_EQ(arg(gfx_bundles::LAYER_TABLE_MOVE, 1, 4), 47u);
    EXPECT_EQ(arg(gfx_bundles::LAYER_TABLE_MOVE, 2, 3), 0u);
    EXPECT_EQ(arg(gfx_bundles::LAYER_TABLE_MOVE, 2, 4), 48u);
    for (size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(arg(gfx_bundles::LAYER_TABLE_MOVE, k, 0), gfx_bundles::globals::LAYER_TABLE);
        EXPECT_EQ(arg(gfx_bundles::LAYER_TABLE_MOVE, k, 2), 37u);
    }
    EXPECT_EQ(psp_read16(panel + 124), 0x201);
    EXPECT_EQ(psp_read16(panel + 64), 64);
    EXPECT_EQ(psp_read16(panel + 484), 373);
    EXPECT_EQ(psp_read16(panel + 486), 113);
    EXPECT_EQ(psp_read32(p + 4), panel);
    EXPECT_EQ(psp_read32(p + 8), 0x82498u);
    EXPECT_EQ(psp_read8(p + 12), 0);
    EXPECT_EQ(psp_read8(p + 13), 2);
    EXPECT_EQ(psp_read8(p + 14), 2);
    EXPECT_EQ(psp_read16(p + 16), 113);
    // The panel element keeps a link to its tag element; the local player's panel, checked further
    // down, has 0 here.
    EXPECT_EQ(psp_read32(p + 24), t);
    EXPECT_EQ(psp_read32(t + 4), tag);
    // The tag has no step routine of its own, unlike the panel and the overlay.
    EXPECT_EQ(psp_read32(t + 8), 0u);
    EXPECT_EQ(psp_read16(tag + 124), 0x201);
    EXPECT_EQ(arg(gfx_display::LABELLED_CHILD_POSITION, 0, 0), 0xB0B0u);
    EXPECT_EQ(arg(gfx_display::LABELLED_CHILD_POSITION, 0, 2), 408u);
    EXPECT_EQ(arg(gfx_display::LABELLED_CHILD_POSITION, 0, 4), 1u);
    // The name label at the locator less (48, 8), depth 10.
    EXPECT_EQ(psp_read_f32(FB_LABELS + 16 + 76 * 2 + 16), 152.0f);
    EXPECT_EQ(psp_read_f32(FB_LABELS + 16 + 76 * 2 + 20), 22.0f);
    EXPECT_EQ(psp_read_f32(FB_LABELS + 16 + 76 * 2 + 24), 10.0f * 256 + 9472);
    EXPECT_EQ(psp_read32(o + 8), 0x828C0u);
    EXPECT_EQ(psp_read32(o + 4), overlay);
    // The overlay is tied to the panel twice: element to element here, and object to object at
    // +112 below.
    EXPECT_EQ(psp_read32(o + 20), p);
    EXPECT_EQ(psp_read8(o + 13), 2);
    EXPECT_EQ(psp_read32(overlay + 112), panel);
    // The overlay sits at the locator plus (4, 6): 200 + 4 and 30 + 6.
    EXPECT_EQ(psp_read16(overlay + 484), 204);
    EXPECT_EQ(psp_read16(overlay + 486), 36);
    EXPECT_EQ(psp_read16(overlay + 124), 0x423);
    EXPECT_EQ(psp_read16(overlay + 64), 64);
    // The local player: its own table, no tag, two elements.
    SetUp();
    // SetUp also dropped the locator fake, so the position lookup finds nothing in this half.
    set_mode(2);
    call(0x7F254, {kCtrl, 0});
    EXPECT_EQ(count(play_scene::POOL_TAKE_ELEMENT), 2u);
    EXPECT_EQ(arg(gfx_bundles::LAYER_TABLE_MOVE, 0, 3), 31u);
    EXPECT_EQ(psp_read8(kElements + 12), 1);
    EXPECT_EQ(psp_read32(kElements + 24), 0u);
    // No entry 408: label at (-48, -8), overlay at (4, 6).
    EXPECT_EQ(psp_read_f32(FB_LABELS + 16 + 16), -48.0f);
    // Without a tag the overlay is the second object taken, hence one object size in instead of
    // two.
    EXPECT_EQ(psp_read16(kObjects + 512 + 484), 4);
    EXPECT_EQ(psp_read16(kObjects + 512 + 486), 6);
}

TEST_F(FlowBScreen, PanelRowWithoutElementsOrObjects) {
    set_mode(2);
    // No panel element: no panel, tag or label; the overlay has no panel.
    int takes = 0;
    // The first request fails and the second gets a cleared element. Exactly two requests show
    // that no tag is asked for once the panel is missing.
    kit::fake(play_scene::POOL_TAKE_ELEMENT, 0, [&takes] {
        psp_cpu.gpr[PSP_V0] = 0;
        if (++takes == 2) {
            kit::fill(kElements, 84, 0);
            psp_write8(kElements, 1);
            psp_cpu.gpr[PSP_V0] = kElements;
        }
    });
    call(0x7F254, {kCtrl, 1});
    EXPECT_EQ(takes, 2);
    EXPECT_EQ(psp_read32(kElements + 8), 0x828C0u);
    // With no panel element or object to refer to, both links of the overlay must be 0 and not a
    // stale address.
    EXPECT_EQ(psp_read32(kElements + 20), 0u);
    EXPECT_EQ(psp_read32(kObjects + 112), 0u);
    EXPECT_EQ(count(ui_dialogs::PLACE_TEXT_BY_NAME), 0u);
    EXPECT_EQ(count(gfx_bundles::LAYER_TABLE_MOVE), 1u);
    // No display objects at all: the elements are filled, the objects are not written.
    SetUp();
    set_mode(2);
    // Elements are still available here, so this separates a missing object from a missing
    // element.
    g_objects_left = 0;
    call(0x7F254, {kCtrl, 1});
    EXPECT_EQ(psp_read32(kElements + 4), 0u);
    EXPECT_EQ(count(gfx_display::LABELLED_CHILD_POSITION), 0u);
    EXPECT_EQ(count(gfx_display::UPDATE_OBJECT), 0u);
    // Each object that could not be had is counted by the guard instead of being written through
    // address 0.
    EXPECT_GE(flow_b_guard_count(FB_GUARD_MISSING), 2u);
}

// ---- badge records and fade ------------------------------------------------------------------

TEST_F(FlowBScreen, BadgeRecordsImage) {
    // One texture handle for each badge; badge k must pass 0xA0 + k on to its sprite.
    kit::plant32(kCtrl + 12, {0xA0, 0xA1, 0xA2, 0xA3});
    const kit::Untouched block(kCtrl + FB_BADGE_BLOCK, FB_BADGE_BLOCK_SIZE);
    call(0x7F514, {kCtrl});
    block.expect_only({{0, FB_BADGE_BLOCK_SIZE}}); // the whole block and not a byte round it
    // The expected record is built byte by byte in little-endian order, so unnamed fields are
    // compared as 0 too.
    std::vector<uint8_t> rec(76, 0);
    auto put = [&](uint32_t at, uint32_t v, int n) { for (int b = 0; b < n; ++b) rec[at + b] = (uint8_t)(v >> (8 * b)); };
    put(0, 0x40808080, 4);
    put(4, 482, 2);
    put(8, 52, 4);
    // Corner coordinates are in sixteenths of a pixel: 2976 / 16 = 186 wide and 1760 / 16 = 110
    // high, the rectangle size seen in the fade test.
    const uint16_t pts[8] = {0, 0, 0, 1760, 2976, 1760, 2976, 0};
    for (int c = 0; c < 8; ++c) { put(16 + 2 * c, pts[c], 2); put(32 + 2 * c, pts[c], 2); }
    for (uint32_t k = 0; k < 4; ++k) {
        put(64, kSprites + 188 * k, 4);
        // Badge 0 alone starts fully visible, at level 960 with shown value 25; the others start
        // from 0.
        put(68, k == 0 ? 25 : 0, 4);
        put(72, k == 0 ? 960 : 0, 4);
        EXPECT_EQ(kit::bytes(kCtrl + FB_BADGES + 76 * k, 76), rec) << k;
        EXPECT_EQ(arg(gfx_texture::SPRITE_SET_TEXTURE, k, 0), kSprites + 188 * k);
        EXPECT_EQ(arg(gfx_texture::SPRITE_SET_TEXTURE, k, 1), 0xA0 + k);
        EXPECT_EQ(arg(gfx_texture::SPRITE_SET_TEXTURE, k, 2), 0u);
    }
    EXPECT_EQ(psp_read32(kCtrl + FB_BADGE_BLOCK), 0u);
    // The corners span the same 2976 by 1760 box: 2352 + 2976 = 5328 and 784 + 1760 = 2544. Lists
    // A and B start out equal.
    const float want[4][2] = {{2352, 784}, {2352, 2544}, {5328, 2544}, {5328, 784}};
    for (uint32_t j = 0; j < 4; ++j) {
        for (uint32_t list : {FB_CORNERS_A, FB_CORNERS_B}) {
            EXPECT_EQ(psp_read_f32(kCtrl + list + 12 * j), want[j][0]);
            EXPECT_EQ(psp_read_f32(kCtrl + list + 12 * j + 4), want[j][1]);
            EXPECT_EQ(psp_read32(kCtrl + list + 12 * j + 8), 0u);
        }
    }
    // A full sprite pool: the badge has no sprite and no texture call.
    SetUp();
    // Two sprites go to badges 0 and 1, so the last badge has to record 0.
    g_sprites_left = 2;
    call(0x7F514, {kCtrl});
    EXPECT_EQ(psp_read32(kCtrl + FB_BADGES + 76 * 3 + SR_SPRITE), 0u);
    EXPECT_EQ(count(gfx_texture::SPRITE_SET_TEXTURE), 2u);
}

TEST_F(FlowBScreen, BadgeFadeFrameByFrame) {
    call(0x7F514, {kCtrl});
    // Fractions are cut before the division by 16: 160.9 becomes 160 and then 10, and 80.5 becomes
    // 80 and then 5.
    kit::plant_f32(kCtrl + FB_CORNERS_B, {160.9f, 80.5f});
    kit::plant8(kDataRecord + 66, {255});
    kit::plant32(kPc + FBC_LOCAL, {1});
    // The entry is picked by the local player's number, so player 1 reads the second byte, place
    // 0, and badge 0 is the one to show.
    kit::plant8(kPsr + play_context::play_state_record::SLOT_BYTES, {3, 0, 1, 2}); // local player 1 at place 0
    call(0x81770, {kCtrl});
    // Place 0 first: badge 0 stays at 960, the others at 0; only badge 0 drawn.
    EXPECT_EQ(psp_read32(kCtrl + FB_BADGES + SR_LEVEL), 960u);
    EXPECT_EQ(count(gfx_texture::SPRITE_SET_RECT), 1u);
    const uint32_t s0 = kSprites;
    // The top byte is the alpha: 25 * 255 / 255 = 25, or 0x19, above the unchanged grey 0x808080.
    EXPECT_EQ(psp_read32(s0 + 68), 0x19808080u);
    EXPECT_EQ(psp_read32(kCtrl + FB_BADGES), 0x19808080u);
    EXPECT_EQ(psp_read8(s0 + 168), 0);
    EXPECT_EQ(psp_read_f32(s0 + 28), 19968.0f);
    const kit::FakeCall& c = calls(gfx_texture::SPRITE_SET_RECT)[0];
    EXPECT_EQ(psp_read_f32(c.args[1]), 10.0f);
    EXPECT_EQ(psp_read_f32(c.args[1] + 4), 5.0f);
    EXPECT_EQ(psp_read_f32(c.args[1] + 8), 0.0f);
    EXPECT_EQ(psp_read_f32(c.args[2]), 186.0f);
    EXPECT_EQ(psp_read_f32(c.args[2] + 4), 110.0f);
    EXPECT_EQ(c.args[3], 0u);
    EXPECT_EQ(c.args[5], 186u);
    EXPECT_EQ(c.args[6], 110u);
    EXPECT_EQ(arg(inlined::SET_FLAGS32, 0, 1), 8u);
    EXPECT_EQ(arg(inlined::SET_FLAGS32, 0, 2), 1u);
    // The corner goes into all four records, also into those too faint to be drawn.
    for (uint32_t k = 0; k < 4; ++k) EXPECT_EQ(s16(kCtrl + FB_BADGES + 76 * k + 16), 160);
    // The local player moves to place 2: 30 frames cross-fade 0 out and 2 in.
    kit::plant8(kPsr + play_context::play_state_record::SLOT_BYTES + 1, {2});
    // At 32 a frame, 960 takes 30 frames; frame 31 proves that both ends are held. Halfway, at
    // frame 15, both levels are 480 and the shown value is 25 * 480 / 960 = 12, rounded down.
    for (int f = 1; f <= 31; ++f) {
        call(0x81770, {kCtrl});
        const int32_t in = std::min(32 * f, 960), out = std::max(960 - 32 * f, 0);
        EXPECT_EQ((int32_t)psp_read32(kCtrl + FB_BADGES + 76 * 2 + SR_LEVEL), in) << f;
        EXPECT_EQ((int32_t)psp_read32(kCtrl + FB_BADGES + SR_LEVEL), out) << f;
        EXPECT_EQ((int32_t)psp_read32(kCtrl + FB_BADGES + 76 * 2 + SR_SHOWN), 25 * in / 960) << f;
        EXPECT_EQ(psp_read32(kCtrl + FB_BADGES + 76 + SR_LEVEL), 0u);
    }
    EXPECT_EQ(psp_read32(kSprites + 2 * 188 + 68) >> 24, 25u);
}

TEST_F(FlowBScreen, BadgeFadeClampsAndSkips) {
    call(0x7F514, {kCtrl});
    kit::plant8(kDataRecord + 66, {128});
    kit::plant8(kPsr + play_context::play_state_record::SLOT_BYTES, {1});
    struct Case { uint32_t badge, level, step; uint32_t level_after, shown; bool drawn; };
    // The first three cases go past 960 by 22, past it by 1, and meet it exactly. Badge 2 falls
    // from 10 to 0 without going negative. Level 37 gives 25 * 37 / 960 = 0, so it keeps its level
    // but is not drawn. The last one stays as it is because the step is 0.
    const Case cases[] = {{1, 950, 32, 960, 25, true}, {1, 929, 32, 960, 25, true}, {1, 928, 32, 960, 25, true}, {2, 10, 32, 0, 0, false}, {1, 37, 0, 37, 0, false},
                          {3, 960, 0, 960, 25, true}};
    for (const Case& c : cases) {
        kit::call_log().clear();
        // The other badges start at 0. In the badge 2 case the local badge rises to 32, still a
        // shown value of 0, so it adds no draw to the count.
        for (uint32_t k = 0; k < 4; ++k) kit::plant32(kCtrl + FB_BADGES + 76 * k + SR_LEVEL, {0});
        kit::plant32(kCtrl + FB_BADGES + 76 * c.badge + SR_LEVEL, {c.level});
        kit::plant32(kProgress + 8, {c.step});
        const size_t before = count(gfx_texture::SPRITE_SET_RECT);
        call(0x81770, {kCtrl});
        EXPECT_EQ(psp_read32(kCtrl + FB_BADGES + 76 * c.badge + SR_LEVEL), c.level_after);
        EXPECT_EQ(psp_read32(kCtrl + FB_BADGES + 76 * c.badge + SR_SHOWN), c.shown);
        EXPECT_EQ(count(gfx_texture::SPRITE_SET_RECT) - before, c.drawn ? 1u : 0u);
        if (c.drawn) {
            // With a base alpha of 128 the full badge gets 128 * 25 / 255 = 12.
            EXPECT_EQ(psp_read32(kCtrl + FB_BADGES + 76 * c.badge) >> 24, 128u * 25 / 255);
        }
    }
    // Local place 4: everything fades out. A badge without sprite is not drawn.
    kit::plant8(kPsr + play_context::play_state_record::SLOT_BYTES, {4});
    kit::plant32(kProgress + 8, {32});
    for (uint32_t k = 0; k < 4; ++k) kit::plant32(kCtrl + FB_BADGES + 76 * k + SR_LEVEL, {500});
    kit::plant32(kCtrl + FB_BADGES + SR_SPRITE, {0});
    const size_t before = count(gfx_texture::SPRITE_SET_RECT);
    call(0x81770, {kCtrl});
    // The badge without a sprite fades like the rest, 500 - 32 = 468; it is left out of the
    // drawing alone and counted once by the guard.
    for (uint32_t k = 0; k < 4; ++k) EXPECT_EQ(psp_read32(kCtrl + FB_BADGES + 76 * k + SR_LEVEL), 468u);
    EXPECT_EQ(count(gfx_texture::SPRITE_SET_RECT) - before, 3u);
    EXPECT_EQ(flow_b_guard_count(FB_GUARD_MISSING), 1u);
}

// ---- name labels ---------------------------------------------------------------------------

TEST_F(FlowBScreen, LabelSetUpPlacementSwitchAndRelease) {
    constexpr uint32_t kElement = 0x09700000;
    g_answer[ui_dialogs::CACHE_FIND_FONT] = 0x6000;
    g_answer[ui_dialogs::FIND_TEXT_OBJECT] = kElement;
    // Player records are 332 bytes apart; this is word +24 of slot 3, which must end up at +12 of
    // the draw record.
    kit::plant32(data_progress::globals::PLAYER_RECORDS + 332 * 3 + 24, {0x7E47});
    // Mode 2: the text-table entry of word +24.
    set_mode(2);
    // The 336 bytes hold four state words, four draw records of 76 bytes from +16, and four text
    // element pointers from +320.
    const kit::Untouched statics(FB_LABELS, 336);
    call(0x7E3CC, {3, (uint32_t)-10, 20, 1});
    const uint32_t rec = FB_LABELS + 16 + 76 * 3;
    // Slot 3's state word, its draw record but +36 and +48..+63, and its text element.
    statics.expect_only({{4 * 3, 4}, {rec - FB_LABELS, 36}, {rec - FB_LABELS + 40, 8}, {rec - FB_LABELS + 64, 12},
                         {320 + 4 * 3, 4}});
    // Starts from the bytes in memory, so fields the routine leaves alone compare equal to
    // themselves and the values put in below decide the result.
    std::vector<uint8_t> want = kit::bytes(rec, 76);
    auto put = [&](uint32_t at, uint32_t v) { for (int b = 0; b < 4; ++b) want[at + b] = (uint8_t)(v >> (8 * b)); };
    auto putf = [&](uint32_t at, float f) { uint32_t v; std::memcpy(&v, &f, 4); put(at, v); };
    put(0, 0x7AB1E); put(4, 0x5E5); put(8, 0x8F87AFF4); put(12, 0x7E47);
    // Depth 1 becomes 256 * 1 + 9472 = 9728.
    putf(16, -10.0f); putf(20, 20.0f); putf(24, 9728.0f); putf(28, 0); putf(32, 0); putf(40, 1); putf(44, 1);
    putf(64, 0); putf(68, 0); put(72, 0xFFFFFFFF);
    EXPECT_EQ(kit::bytes(rec, 76), want);
    EXPECT_EQ(arg(ui_dialogs::PLACE_TEXT_BY_NAME, 0, 0), sys::globals::RESOURCE_CACHE);
    EXPECT_EQ(arg(ui_dialogs::PLACE_TEXT_BY_NAME, 0, 1), rec);
    // The label key rises by one with the slot: slot 3 has ...F4, and the release below expects
    // ...F2 for slot 1.
    EXPECT_EQ(arg(ui_dialogs::FIND_TEXT_OBJECT, 0, 1), 0x8F87AFF4u);
    EXPECT_EQ(psp_read32(FB_LABELS + 320 + 12), kElement);
    EXPECT_EQ(psp_read32(FB_LABELS + 12), 1u);
    EXPECT_EQ(arg(ui_text::SET_SHOWN, 0, 1), 0u);  // hidden at first
    const kit::FakeCall& pair = calls(ui_text::SET_SCALE)[0];
    EXPECT_EQ(psp_read_f32(pair.args[1]), 0.8f);
    EXPECT_EQ(psp_read_f32(pair.args[1] + 4), 1.0f);
    // Other modes: the peer's name, record +12 = 0.
    set_mode(1);
    // Outside mode 2 the name comes from the link layer, through the peer's slot, so no text-table
    // entry is stored.
    g_answer[multiplayer_adhoc::SLOT_OF_PLAYER] = 4;
    call(0x7E3CC, {1, 0, 0, 0});
    EXPECT_EQ(psp_read32(FB_LABELS + 16 + 76 + 12), 0u);
    EXPECT_EQ(arg(multiplayer_adhoc::SLOT_OF_PLAYER, 0, 0), multiplayer_adhoc::globals::LINK_LAYER);
    EXPECT_EQ(arg(multiplayer_adhoc::SLOT_OF_PLAYER, 0, 1), 1u);
    EXPECT_EQ(arg(ui_dialogs::PLACE_TEXT, 0, 2), 0x133068u);
    EXPECT_EQ(psp_read_f32(FB_LABELS + 16 + 76 + 24), 9472.0f);
    // Placement shows the label when no fade runs; during a fade it only moves.
    kit::call_log().clear();
    // Depth 2 gives 2 * 256 + 9472 = 9984, by the same formula as in the set-up.
    call(0x7E648, {1, 5, 6, 2});
    EXPECT_EQ(kit::call_log(), (std::vector<uint32_t>{ui_text::SET_SHOWN, ui_text::SET_POSITION, ui_text::APPLY}));
    const kit::FakeCall& pos = calls(ui_text::SET_POSITION).back();
    EXPECT_EQ(psp_read_f32(pos.args[1] + 8), 2.0f * 256 + 9472);
    // A running fade suppresses the show call, but the position still has to follow.
    kit::plant32(sys::globals::FADER, {2});
    kit::call_log().clear();
    call(0x7E648, {1, 5, 6, 2});
    EXPECT_EQ(kit::call_log(), (std::vector<uint32_t>{ui_text::SET_POSITION, ui_text::APPLY}));
    kit::plant32(sys::globals::FADER, {0});
    // Switching the label off clears its state word; from then on placement moves it without
    // showing it, even with no fade running.
    call(0x7E710, {1, 0});
    EXPECT_EQ(psp_read32(FB_LABELS + 4), 0u);
    kit::call_log().clear();
    call(0x7E648, {1, 5, 6, 2});
    EXPECT_EQ(kit::call_log(), (std::vector<uint32_t>{ui_text::SET_POSITION, ui_text::APPLY}));
    // Release: the roster's slots only.
    set_players(2);
    kit::call_log().clear();
    call(0x7E5B0, {});
    ASSERT_EQ(count(ui_dialogs::DISCARD_TEXT_OBJECT), 2u);
    EXPECT_EQ(arg(ui_dialogs::DISCARD_TEXT_OBJECT, 1, 1), 0x8F87AFF2u);
    // Slot 3 lies outside a roster of two and keeps its state through the release.
    EXPECT_EQ(psp_read32(FB_LABELS + 4 * 3), 1u);
    // An empty roster must release nothing, so the total stays at 2.
    set_players(0);
    call(0x7E5B0, {});
    EXPECT_EQ(count(ui_dialogs::DISCARD_TEXT_OBJECT), 2u);
}

TEST_F(FlowBScreen, LabelWithoutResourceTouchesNoElement) {
    set_mode(2);
    // No font answer is set here, so the lookup fails and the element pointer stays 0. Placement,
    // switch and release must each cope with that pointer later.
    call(0x7E3CC, {0, 0, 0, 0});
    EXPECT_EQ(count(ui_dialogs::FIND_TEXT_OBJECT), 0u);
    EXPECT_EQ(count(ui_text::SET_SHOWN), 0u);
    EXPECT_EQ(psp_read32(FB_LABELS + 320), 0u);
    call(0x7E648, {0, 1, 2, 3});
    call(0x7E710, {0, 1});
    EXPECT_EQ(count(ui_text::SET_POSITION) + count(ui_text::SET_SHOWN) + count(ui_text::APPLY), 0u);
    set_players(1);
    call(0x7E5B0, {});
    EXPECT_EQ(count(ui_dialogs::DISCARD_TEXT_OBJECT), 0u);
    // A slot past the four is refused.
    const auto statics = kit::bytes(FB_LABELS, 336 * 2);
    call(0x7E3CC, {4, 0, 0, 0});
    EXPECT_EQ(kit::bytes(FB_LABELS, 336 * 2), statics);
}

// ---- status panels ---------------------------------------------------------------------------

TEST_F(FlowBScreen, StatusPanelLifecycle) {
    constexpr uint32_t kElement = 0x09700000;
    g_answer[ui_dialogs::CACHE_FIND_FONT] = 0x6000;
    g_answer[ui_dialogs::FIND_TEXT_OBJECT] = kElement;
    // 664 is 2 * 332, so this is word +16 in slot 2's record, the text key expected for k = 4.
    kit::plant32(data_progress::globals::PLAYER_RECORDS + 664 + 16, {0x4444});
    struct Case { uint32_t k; uint32_t key; };
    // 0x1FF must give the same key as 255, which shows that the low byte of k alone counts.
    for (const Case& c : {Case{255, 0xAB1BDC07}, Case{0x1FF, 0xAB1BDC07}, Case{4, 0x4444}}) {
        // A set state word turns the set-up into a no-op, so each case has to begin with a cleared
        // block.
        kit::fill(FB_PANELS, 336, 0);
        const uint32_t rec = FB_PANELS + 16 + 76 * 2, r = rec - FB_PANELS;
        {
            // Slot 2's state word (planted 0), its draw record's written fields and its text element.
            const kit::Untouched statics(FB_PANELS, 336, {{4 * 2, 4}});
            call(0x7E7E8, {2, (uint32_t)-10, 20, c.k, 5});
            statics.expect_only({{4 * 2, 4}, {r, 28}, {r + 40, 8}, {r + 72, 4}, {320 + 4 * 2, 4}});
            // Clears the state again for the same reason, together with 16 bytes on either side,
            // so that the next call does its full work.
            kit::fill(FB_PANELS - 16, 336 + 32, 0);
        }
        call(0x7E7E8, {2, (uint32_t)-10, 20, c.k, 5});
        EXPECT_EQ(psp_read32(rec + 8), 0xF2A3C53Fu);
        EXPECT_EQ(psp_read32(rec + 12), c.key) << c.k;
        EXPECT_EQ(psp_read32(rec + 72), 0xFF000000u);
        // Depth 5 gives 5 * 256 + 9472 = 10752.
        EXPECT_EQ(psp_read_f32(rec + 24), 10752.0f);
        EXPECT_EQ(psp_read32(FB_PANELS + 8), 1u);
        EXPECT_EQ(psp_read32(FB_PANELS + 320 + 8), kElement);
        // Unlike a name label, a status panel is shown as soon as it is set up.
        EXPECT_EQ(arg(ui_text::SET_SHOWN, count(ui_text::SET_SHOWN) - 1, 1), 1u);
    }
    // A second set-up changes nothing.
    const size_t draws = count(ui_dialogs::PLACE_TEXT_BY_NAME);
    call(0x7E7E8, {2, 0, 0, 255, 0});
    EXPECT_EQ(count(ui_dialogs::PLACE_TEXT_BY_NAME), draws);
    // Placement: pair, position, layout.
    kit::call_log().clear();
    call(0x7EACC, {2, 1, 2, 0});
    // The order matters to the check: scale and position have to be set before the layout is
    // applied.
    EXPECT_EQ(kit::call_log(), (std::vector<uint32_t>{ui_text::SET_SCALE, ui_text::SET_POSITION, ui_text::APPLY}));
    EXPECT_EQ(psp_read_f32(calls(ui_text::SET_POSITION).back().args[1] + 8), 9472.0f);
    // Delete one, then a delete or placement of an empty slot does nothing.
    call(0x7EA50, {2});
    EXPECT_EQ(psp_read32(FB_PANELS + 8), 0u);
    EXPECT_EQ(count(ui_dialogs::DISCARD_TEXT_OBJECT), 1u);
    kit::call_log().clear();
    call(0x7EA50, {2});
    // The cleared state word makes both calls return before they reach any text routine, so the
    // log stays empty.
    call(0x7EACC, {2, 1, 2, 0});
    EXPECT_TRUE(kit::call_log().empty());
    // Delete all: the roster's slots only.
    kit::plant32(FB_PANELS, {1, 1, 1, 1});
    set_players(2);
    call(0x7E994, {});
    // Four states were set and the roster has two players: words 0 and 1 are cleared, words 2 and
    // 3 keep their 1.
    EXPECT_EQ(kit::bytes(FB_PANELS, 16), (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}));
    // One from the single delete and two from this one.
    EXPECT_EQ(count(ui_dialogs::DISCARD_TEXT_OBJECT), 3u);
    // Without a cached resource the delete removes nothing but clears the state.
    g_answer[ui_dialogs::CACHE_FIND_FONT] = 0;
    call(0x7EA50, {3});
    EXPECT_EQ(count(ui_dialogs::DISCARD_TEXT_OBJECT), 3u);
    EXPECT_EQ(psp_read32(FB_PANELS + 12), 0u);
}

// ---- event code step -----------------------------------------------------------------------

TEST_F(FlowBScreen, EventCodesIntoTheCurrentRow) {
    struct Case { uint8_t code; int16_t kind, value; };
    // Codes 1 to 4 map to a kind and a value, 3 to (2, -3) for example; 0 and anything above 4
    // write a row of zeros.
    const Case cases[] = {{0, 0, 0}, {1, 4, 0}, {2, 3, 0}, {3, 2, -3}, {4, 1, 3}, {5, 0, 0}, {255, 0, 0}};
    // The current row is the count less one, so a count of 3 writes row 2.
    kit::plant32(FB_ROWS, {3});
    // Takes in 16 bytes on both sides of the range and is written back after the loop, so the
    // later checks do not see the loop's patterns.
    const uint32_t around = FB_EVENT_SLOTS - 16, around_size = FB_TALLY + 4 * 156 + 16 - around;
    const auto fresh = kit::bytes(around, around_size);
    for (const Case& c : cases) {
        kit::plant8(FB_EVENT_SLOTS + 16, {c.code});
        // A non-zero filler proves that codes giving (0, 0) really write the row.
        kit::plant16(0x20AFF0, {0x7777, 0x7777});
        // From the mailboxes to the end of the tallies: slot 2's mailbox and its row 2 only.
        const uint32_t rows = FB_ROWS - FB_EVENT_SLOTS, row = 0x20AFF0 - FB_EVENT_SLOTS;
        const kit::Untouched statics(FB_EVENT_SLOTS, FB_TALLY + 4 * 156 - FB_EVENT_SLOTS, {{16, 1}, {rows, 4}});
        // The slot is the low byte of the argument, so 0x102 means slot 2. The code is returned
        // and its mailbox emptied in the same call.
        EXPECT_EQ(call(0x7E20C, {0x102}), c.code);
        statics.expect_only({{16, 1}, {row, 4}});
        EXPECT_EQ(psp_read8(FB_EVENT_SLOTS + 16), 0);
        EXPECT_EQ(s16(0x20AFF0), c.kind) << (int)c.code;
        EXPECT_EQ(s16(0x20AFF2), c.value) << (int)c.code;
    }
    kit::plant(around, fresh.data(), fresh.size());
    EXPECT_EQ(count(play_aux::LINK_SEND_ALL), 0u);  // mode 0: nothing sent
    // Row count 12 writes the last row; a count past the twelve rows writes nothing.
    kit::plant32(FB_ROWS, {12});
    kit::plant8(FB_EVENT_SLOTS + 16, {1});
    EXPECT_EQ(call(0x7E20C, {2}), 1u);
    EXPECT_EQ(s16(FB_TALLY + 156 * 2 + 0x2C + 8 * 11), 4);
    // The code is still consumed and returned; the row write alone is dropped.
    kit::plant32(FB_ROWS, {100});
    kit::plant8(FB_EVENT_SLOTS + 16, {1});
    const auto statics = kit::bytes(FB_ROWS, 0x600);
    EXPECT_EQ(call(0x7E20C, {2}), 1u);
    EXPECT_EQ(kit::bytes(FB_ROWS, 0x600), statics);
    // Row count 0: consumed and returned, nothing written or sent.
    kit::plant32(FB_ROWS, {0});
    kit::plant8(FB_EVENT_SLOTS, {3});
    EXPECT_EQ(call(0x7E20C, {0}), 3u);
    EXPECT_EQ(psp_read16(FB_TALLY + 0x2C), 0);
}

TEST_F(FlowBScreen, LocalCodesOfLinkedPlayAreSent) {
    set_mode(1);
    kit::plant32(kPc + FBC_LOCAL, {1});
    kit::plant32(FB_ROWS, {1});
    // Four codes are played for the local player but three messages are expected: codes 1, 2 and 3
    // go out and 4 stays local.
    for (uint8_t code : {1, 2, 3, 4}) {
        kit::plant8(FB_EVENT_SLOTS + 8, {code});
        call(0x7E20C, {1});
        kit::plant8(FB_EVENT_SLOTS, {code});
        call(0x7E20C, {0});  // not the local player
    }
    ASSERT_EQ(count(play_aux::LINK_SEND_ALL), 3u);
    for (uint32_t k = 0; k < 3; ++k) {
        EXPECT_EQ(arg(play_aux::LINK_SEND_ALL, k, 0), kHolder);
        EXPECT_EQ(arg(play_aux::LINK_SEND_ALL, k, 1), 5u);
        EXPECT_EQ(arg(play_aux::LINK_SEND_ALL, k, 2), k + 1);
        for (size_t w = 3; w < 7; ++w) EXPECT_EQ(arg(play_aux::LINK_SEND_ALL, k, w), 0u);
    }
    // A slot past the four is refused without touching the statics.
    kit::fill(FB_EVENT_SLOTS + 32, 0x200, 0xEE);
    // Set after the fill, so a valid row exists and the slot number is the one reason left to
    // refuse.
    kit::plant32(FB_ROWS, {1});
    const auto statics = kit::bytes(FB_EVENT_SLOTS, 0x560 - 0x18);
    EXPECT_EQ(call(0x7E20C, {7}), 0u);
    EXPECT_EQ(kit::bytes(FB_EVENT_SLOTS, 0x560 - 0x18), statics);
}

// ---- number display ------------------------------------------------------------------------

TEST_F(FlowBScreen, NumberDisplayAnchorsItsDigits) {
    constexpr uint32_t kElement = 0x09700000, kAnchor = 0x09710000, kDigits = 0x09720000;
    kit::fill(kElement, 68, 0);
    // The digit pointers start at +16. Places 1 and 4 are filled and the rest stay 0, which checks
    // that empty places are skipped.
    kit::plant32(kElement + 16 + 4 * 1, {kDigits});
    kit::plant32(kElement + 16 + 4 * 4, {kDigits + 512});
    kit::plant16(kDigits + 480, {100});
    kit::plant16(kDigits + 512 + 480, {(uint16_t)-4});
    kit::plant16(kAnchor + 64, {7});
    uint32_t ninth = 0;
    // The call log keeps eight arguments; the ninth is passed on the guest stack and has to be
    // read while the call is running.
    g_action[play_aux::NUMBER_DISPLAY_BUILD] = [&] { ninth = psp_read32(psp_cpu.gpr[PSP_SP]); psp_cpu.gpr[PSP_V0] = kElement; };
    EXPECT_EQ(call(0x7E0CC, {0, kAnchor, 3, (uint32_t)-123, 8, 0}), kElement);
    const kit::FakeCall& b = calls(play_aux::NUMBER_DISPLAY_BUILD)[0];
    EXPECT_EQ(b.args, (std::array<uint32_t, 8>{kNumberOwner, 0, 6, (uint32_t)-123, 0, 37, 12, 8}));
    EXPECT_EQ(ninth, 38u);
    EXPECT_EQ(psp_read32(kElement + 12), kAnchor);
    // The expected shift is two units for each digit place: place 1 goes from 100 to 102, place 4
    // from -4 to 4.
    EXPECT_EQ(s16(kDigits + 480), 102);
    EXPECT_EQ(s16(kDigits + 512 + 480), 4);
    for (uint32_t d : {kDigits, kDigits + 512}) {
        // Both digits hang on the anchor object, so they share one offset from it.
        EXPECT_EQ(psp_read32(d + 112), kAnchor);
        EXPECT_EQ(psp_read16(d + 484), 46);
        EXPECT_EQ(psp_read16(d + 486), 31);
        EXPECT_EQ(psp_read16(d + 64), 8);
    }
    ASSERT_EQ(count(gfx_display::UPDATE_OBJECT), 2u);
    EXPECT_EQ(arg(gfx_display::UPDATE_OBJECT, 0, 0), 0xB0B0u);
    EXPECT_EQ(arg(gfx_display::UPDATE_OBJECT, 1, 1), kDigits + 512);
    // The builder gave no element: nothing is written.
    g_action.erase(play_aux::NUMBER_DISPLAY_BUILD);
    g_answer[play_aux::NUMBER_DISPLAY_BUILD] = 0;
    // Fills guest address 0 with a pattern, because writes through a null element would land
    // there.
    kit::fill(0, 68, 0xEE);
    EXPECT_EQ(call(0x7E0CC, {0, kAnchor, 3, 5, 8, 10}), 0u);
    EXPECT_EQ(kit::bytes(0, 68), std::vector<uint8_t>(68, 0xEE));
    EXPECT_EQ(count(gfx_display::UPDATE_OBJECT), 2u);
}

} // namespace
