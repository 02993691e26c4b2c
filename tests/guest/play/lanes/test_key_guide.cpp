// The lane key guide: icon choice per layout, SELECT, the per-frame
// placement and fade, a full sprite pool, and its file and sprites.
#include "lanes_kit.h"
#include "guest/data/tables/exports.h"
#include "guest/files/cache/exports.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/gfx/display/exports.h"
#include "guest/gfx/texture/exports.h"
#include "guest/inline/exports.h"
#include "guest/system/exports.h"

using namespace lanes;

namespace {
// Runs the guest's lane key guide code against tables planted in PSP memory and reads the results
// back from the guide's record. The fixture plants the icon, layout and anchor data and replaces
// the sprite, texture and file cache calls with fakes that log their arguments. Set-up (0x76E1C)
// turns layout words into icons and sprites; the per-frame update (0x76ACC) and the teardown
// (0x76A00) then walk the lane counts and sprite pointers it stored, so set-up has to run before
// either. The load call (0x76928) fills in the file handle that set-up gives to the sprites.
constexpr uint32_t kSprites = 0x08B00000;
constexpr uint32_t kFadeA = 0x08821000, kFadeB = 0x08821200;
constexpr uint32_t kIconBits[14] = {0x10, 0x20, 0x40, 0x80, 0x100, 0x200, 0x1000, 0x2000,
                                    0x4000, 0x8000, 0x100000, 0x200000, 0x400000, 0x800000};
// The halfword is sign-extended because a lane without icons stores -1; the tests cast the result
// back to int32_t to compare it.
uint32_t lane_x(uint32_t i) { return (uint32_t)sh16(kGuide + 0x76 + 2 * i); }
uint32_t lane_count(uint32_t i) { return h16(kGuide + 0x88 + 156 * i); }
// A lane record is 156 bytes: 4 bytes that begin with the count, then two slots of 76 (4 + 2 *
// 76). A slot starts with a 16-bit x and y offset, its icon begins 8 bytes in, and the sprite
// pointer lies 0x40 into the icon.
uint32_t slot(uint32_t i, uint32_t k) { return kGuide + 0x8C + 156 * i + 76 * k; }
uint32_t sprite(uint32_t i, uint32_t k) { return w32(slot(i, k) + 8 + 0x40); }

struct KeyGuide : Fixture {
    // The default of 100 is far above the 7 sprites the planted layout needs, so the pool runs dry
    // only in the test that lowers this number.
    uint32_t free_sprites = 100, next_sprite = kSprites;
    void SetUp() override {
        Fixture::SetUp();
        call(0x76218, {kLaneInput});
        // Icon j: one-button icon j, two-button icon 20 + j; icon z at (8z, 4z), 10 + z % 3 by 12.
        for (uint32_t j = 0; j < 14; ++j) {
            psp_write32(LN_KEY_ICONS + 8 * j, kIconBits[j]);
            psp_write16(LN_KEY_ICONS + 8 * j + 4, j);
            psp_write16(LN_KEY_ICONS + 8 * j + 6, 20 + j);
        }
        // Forty rectangles cover the highest icon number the table can name, 20 + 13 = 33. Width
        // and the colour's low byte depend on z, so a wrong icon shows up in the checks.
        for (uint32_t z = 0; z < 40; ++z) {
            kit::plant16(LN_KEY_ICON_RECTS + 12 * z, {(uint16_t)(8 * z), (uint16_t)(4 * z), (uint16_t)(10 + z % 3), 12});
            psp_write32(LN_KEY_ICON_RECTS + 12 * z + 8, 0x80112200 + z);
        }
        // Lane 0 two matches, 1 one, 2 none in its word, 3 disabled, 4 no icon for
        // its bit, 5 three matches, 6 anchor missing, 7 shares lane 1's bit.
        kit::plant32(data_progress::globals::KEY_LAYOUT_STYLE0,
                     {0x800080, 0x100, 0, 0x20, 0x1, 0x7000, 0x40, 0x100, 0x8000});
        // 0x1F7 has bit 3 clear. Lane 3's word 0x20 would match icon entry 1, so only the mask
        // keeps that lane empty.
        kit::plant16(LN_LANE_MASKS, {0x1F7});
        for (uint32_t i = 0; i < 9; ++i)
            if (i != 6) anchor(0x500 + i, (int16_t)(30 + 50 * i), 100);
        psp_write32(kGuide + 0x0C, 0xABCD);
        // Hands out zero-filled blocks 0x280 bytes apart and returns 0 once the budget is spent,
        // which is how the guest sees a full pool.
        kit::fake(files_cache::SPRITE_ALLOC, 0, [this] {
            if (free_sprites == 0) { psp_cpu.gpr[PSP_V0] = 0; return; }
            --free_sprites;
            kit::fill(next_sprite, 0x280, 0);
            psp_cpu.gpr[PSP_V0] = next_sprite;
            next_sprite += 0x280;
        });
        kit::fake(gfx_texture::SPRITE_SET_TEXTURE);
        kit::fake(files_cache::SPRITE_FREE);
        kit::fake(files_cache::RELEASE_BY_OBJECT);
        kit::fake(inlined::SET_FLAGS32);
        kit::fake(gfx_texture::SPRITE_SET_RECT);
        // The play screen's transform: a shift by (160, 320) in 1/16 pixels.
        kit::fake(gfx_bundles::TRANSFORM_POINT, 0, [] {
            // The guest passes the output address in A0 and the input point in A2. The z value
            // goes through unshifted.
            const uint32_t out = psp_cpu.gpr[PSP_A0], in = psp_cpu.gpr[PSP_A2];
            psp_write_f32(out, psp_read_f32(in) + 160.0f);
            psp_write_f32(out + 4, psp_read_f32(in + 4) + 320.0f);
            psp_write_f32(out + 8, psp_read_f32(in + 8));
        });
        kit::fill(kFadeA, 0x200, 0);
        kit::fill(kFadeB, 0x200, 0);
        psp_write8(kFadeA + gfx_display::display_object::ALPHA, 255);
        psp_write8(kFadeB + gfx_display::display_object::ALPHA, 255);
        psp_write32(kState + PSR_GUIDE_FADE_A, kFadeA);
        psp_write32(kState + PSR_GUIDE_FADE_B, kFadeB);
        psp_write_f32(kState + PSR_SLIDE, 1.0f);
        // 1540 is 0x88 + 9 * 156, the record up to the end of the ninth lane. The 0xEE filler
        // makes sure that zeros and counts found later were written by set-up and were not there
        // before.
        kit::fill(kGuide, 1540, 0xEE);
        // The fill has just overwritten the texture handle, and set-up passes it to
        // SPRITE_SET_TEXTURE, so it must be planted after the fill.
        psp_write32(kGuide + 0x0C, 0xABCD);
    }
    void set_up_guide() { call(0x76E1C, {kGuide}); }
    void update(bool select) {
        // Bit 0 of the pressed word is SELECT. It is rewritten on each call, so a press lasts for
        // a single update.
        psp_write32(sys::globals::PAD_PRESSED, select ? 1 : 0);
        call(0x76ACC, {kGuide});
    }
};
} // namespace

TEST_F(KeyGuide, SetUpPicksIconsPerLaneFromTheLayout) {
    set_up_guide();
    EXPECT_EQ(w32(kGuide + 0x00), kState);
    EXPECT_EQ(w32(kGuide + 0x04), kSettings);
    EXPECT_EQ(w32(kGuide + 0x08), kLaneInput);
    // Byte 0x1C is the guide's shown switch; it starts off, and tests that need a visible guide
    // set it to 1 themselves.
    EXPECT_EQ(b8(kGuide + 0x1C), 0u);
    EXPECT_EQ(b8(kGuide + 0x18), 0u);
    struct Lane { uint32_t count; int32_t x; uint32_t first, second; };
    // Lane 0's word 0x800080 matches entries 3 and 13; two matches select the two-button set,
    // giving icons 23 and 33. Lane 1's 0x100 matches entry 4 alone, so it gets icon 4. Lane 5 has
    // three matches and keeps the first two, 26 and 27. The x values are the anchor's less 7, as
    // in 30 - 7 = 23.
    const Lane want[9] = {{2, 23, 23, 33}, {1, 73, 4, 0}, {0, -1, 0, 0}, {0, -1, 0, 0}, {0, -1, 0, 0},
                          {2, 273, 26, 27}, {0, -1, 0, 0}, {1, 373, 4, 0}, {1, 423, 9, 0}};
    for (uint32_t i = 0; i < 9; ++i) {
        EXPECT_EQ(lane_count(i), want[i].count) << i;
        EXPECT_EQ((int32_t)lane_x(i), want[i].x) << i;
        // The y value is stored even for lanes that got no icon and have x = -1.
        EXPECT_EQ(sh16(kGuide + 0x64 + 2 * i), 220) << i;
        for (uint32_t k = 0; k < want[i].count; ++k) {
            const uint32_t icon = slot(i, k) + 8, z = k == 0 ? want[i].first : want[i].second;
            const uint32_t w = 10 + z % 3;
            EXPECT_EQ(w32(icon + 0x00), 0x80112200 + z) << i;
            EXPECT_EQ(h16(icon + 0x04), 0x121u);
            EXPECT_EQ(w32(icon + 0x08), 0x51u);
            EXPECT_EQ(h16(icon + 0x14), w);
            EXPECT_EQ(h16(icon + 0x16), 12u);
            const uint32_t u = 8 * z, v = 4 * z;
            // The corners run top left, bottom left, bottom right, top right, and are stored in
            // 1/16 texels. Icon 4 has u = 32 and v = 16, so its first pair is 512, 256.
            const uint32_t corners[8] = {u, v, u, v + 12, u + w, v + 12, u + w, v};
            for (uint32_t c = 0; c < 8; ++c) EXPECT_EQ(h16(icon + 0x20 + 2 * c), (corners[c] << 4) & 0xFFFF);
            // The second icon's offset is its own width and height. Its x position is one pixel
            // less than that offset suggests: icon 33 is 10 wide, so it lands at 23 + 9 = 32.
            EXPECT_EQ(sh16(slot(i, k) + 0), k == 1 ? (int32_t)w : 0);
            EXPECT_EQ(sh16(slot(i, k) + 2), k == 1 ? 12 : 0);
            EXPECT_EQ(sh16(icon + 0x10), want[i].x + (k == 1 ? (int32_t)w - 1 : 0));
            EXPECT_EQ(sh16(icon + 0x12), 220 + (k == 1 ? 12 : 0));
            EXPECT_NE(sprite(i, k), 0u);
        }
    }
    // One lookup per lane that has a matching button (0, 1, 5, 6, 7, 8); 6 finds none.
    EXPECT_EQ(count(gfx_display::LABELLED_CHILD_POSITION), 6u);
    // The lanes need 2 + 1 + 2 + 1 + 1 sprites; lane 6 has a matching button but takes none
    // because its anchor is missing.
    EXPECT_EQ(count(files_cache::SPRITE_ALLOC), 7u);
    ASSERT_EQ(count(gfx_texture::SPRITE_SET_TEXTURE), 7u);
    EXPECT_EQ(calls(gfx_texture::SPRITE_SET_TEXTURE)[0].args[1], 0xABCDu);
    EXPECT_EQ(calls(gfx_texture::SPRITE_SET_TEXTURE)[0].args[2], 0u);
    EXPECT_EQ(calls(files_cache::SPRITE_ALLOC)[0].args[0], files_cache::globals::SPRITE_POOL);
}

TEST_F(KeyGuide, ShownIconsFollowThePlayScreenAndItsOpacity) {
    set_up_guide();
    psp_write8(kGuide + 0x1C, 1);
    psp_write8(kFadeA + gfx_display::display_object::ALPHA, 128);
    psp_write8(kFadeB + gfx_display::display_object::ALPHA, 128);
    psp_write_f32(kState + PSR_SLIDE, 0.0f);
    // Past the ninth lane's record the guide has no lanes: what lies there is never drawn.
    kit::plant16(kGuide + 0x88 + 156 * 9, {1});
    // A count of 1 and a non-null sprite make this look like a drawable lane, so a loop that went
    // one lane too far would raise the call counts below from 7 to 8.
    kit::plant32(kGuide + 0x8C + 156 * 9 + 8 + 0x40, {kSprites + 0x8000});
    update(false);
    const uint32_t icon = slot(1, 0) + 8, s = sprite(1, 0);
    // x = (73 * 16 + 160) / 16; y = (220 * 16 + 288 + 320) / 16.
    EXPECT_EQ(sh16(icon + 0x10), 83);
    EXPECT_EQ(sh16(icon + 0x12), 258);
    // The alpha drops from 0x80 to 0x40, a single halving although both fade objects stand at 128,
    // so their opacities are not multiplied together. The colour bits stay as they were.
    EXPECT_EQ(w32(icon + 0x00), 0x40112204u);
    EXPECT_EQ(w32(s + 0x44), 0x40112204u);
    EXPECT_EQ(f32(s + 0x1C), 5376.0f);
    ASSERT_EQ(count(gfx_texture::SPRITE_SET_RECT), 7u);
    // Calls come in lane and slot order, and lane 0's two icons take indexes 0 and 1.
    const auto& rect = calls(gfx_texture::SPRITE_SET_RECT)[2];   // lane 1
    EXPECT_EQ(rect.args[0], s);
    // Icon 4's rectangle is passed in whole texels (32, 16, 11, 12), unlike the corners in the
    // record, which are shifted by 4.
    EXPECT_EQ(rect.args[3], 32u);
    EXPECT_EQ(rect.args[4], 16u);
    EXPECT_EQ(rect.args[5], 11u);
    EXPECT_EQ(rect.args[6], 12u);
    ASSERT_EQ(count(inlined::SET_FLAGS32), 7u);
    for (const auto& c : calls(inlined::SET_FLAGS32)) {
        EXPECT_EQ(c.args[1], 8u);
        EXPECT_EQ(c.args[2], 1u);
    }
    // The second icon of lane 0 sits its own size to the right and below.
    EXPECT_EQ(sh16(slot(0, 1) + 8 + 0x10), (23 + 10) + 10);
    EXPECT_EQ(b8(kGuide + 0x18), 1u);
}

TEST_F(KeyGuide, SelectSwitchesTheGuideAndAHiddenGuideHidesOnce) {
    set_up_guide();
    struct Frame { bool select; size_t shows, hides; };
    // The first update of a hidden guide hides the seven sprites and the next leaves them alone. A
    // shown guide sets them again on each frame, and the second press hides them once more.
    const Frame script[] = {
        {false, 0, 7}, {false, 0, 0}, {true, 7, 0}, {false, 7, 0}, {true, 0, 7}, {false, 0, 0}};
    for (const Frame& f : script) {
        // The fakes are installed anew for each frame so that the counts cover that frame alone.
        // The transform needs no callback here because positions are not checked.
        kit::retire_fakes();
        install_fakes();
        kit::fake(inlined::SET_FLAGS32);
        kit::fake(gfx_texture::SPRITE_SET_RECT);
        kit::fake(gfx_bundles::TRANSFORM_POINT);
        update(f.select);
        size_t shows = 0, hides = 0;
        for (const auto& c : calls(inlined::SET_FLAGS32)) (c.args[2] ? shows : hides)++;
        EXPECT_EQ(shows, f.shows);
        EXPECT_EQ(hides, f.hides);
    }
}

TEST_F(KeyGuide, AFullSpritePoolLeavesIconsOutOfUpdateAndTeardown) {
    // Lane 0 takes two sprites and lane 1 the third. Lanes 5, 7 and 8 then ask for four more,
    // which accounts for the guard count of 4.
    free_sprites = 3;
    set_up_guide();
    EXPECT_NE(sprite(1, 0), 0u);
    EXPECT_EQ(sprite(5, 0), 0u);
    EXPECT_EQ(count(gfx_texture::SPRITE_SET_TEXTURE), 3u);
    EXPECT_EQ(play_lanes_guard_count(LN_GUARD_NO_SPRITE), 4u);
    psp_write8(kGuide + 0x1C, 1);
    update(false);
    // Icons with a null sprite pointer are skipped by the update, and likewise by the teardown
    // further down.
    EXPECT_EQ(count(inlined::SET_FLAGS32), 3u);
    call(0x76A00, {kGuide});
    ASSERT_EQ(count(files_cache::SPRITE_FREE), 3u);
    EXPECT_EQ(calls(files_cache::SPRITE_FREE)[2].args[1], sprite(1, 0));
}

TEST_F(KeyGuide, LoadOpensTheIconFileInThePlayArenaAndReleaseFreesSprites) {
    kit::fake(sys::HEAP_ENTER_ARENA);
    kit::fake(sys::HEAP_LEAVE_ARENA);
    // Each fake returns a distinct number so that the checks can follow the chain: the slot goes
    // into the name lookup, and the handle it returns goes into the data call and the record.
    kit::fake(data_tables::PLAY_FILE_SLOT, 0x0DB3);
    kit::fake(files_cache::GET_BY_NAME, 0x1234);
    kit::fake(files_cache::DATA, 0x08C00000);
    kit::call_log().clear();
    call(0x76928, {kGuide});
    EXPECT_EQ(kit::call_log(),
              (std::vector<uint32_t>{sys::HEAP_ENTER_ARENA, data_tables::PLAY_FILE_SLOT, files_cache::GET_BY_NAME, files_cache::DATA,
                                                      sys::HEAP_LEAVE_ARENA}));
    EXPECT_EQ(calls(sys::HEAP_ENTER_ARENA)[0].args[0], sys::globals::HEAP);
    EXPECT_EQ(calls(sys::HEAP_ENTER_ARENA)[0].args[1], 0x8001u);
    EXPECT_EQ(calls(data_tables::PLAY_FILE_SLOT)[0].args[0], data_tables::globals::GAME_DATABASE);
    EXPECT_EQ(calls(data_tables::PLAY_FILE_SLOT)[0].args[1], 3u);
    EXPECT_EQ(calls(files_cache::GET_BY_NAME)[0].args[1], 0xEC430u); // the icon file's name
    EXPECT_EQ(calls(files_cache::GET_BY_NAME)[0].args[2], 0x0DB3u);
    EXPECT_EQ(calls(files_cache::DATA)[0].args[1], 0x1234u);
    EXPECT_EQ(w32(kGuide + 12), 0x1234u);
    EXPECT_EQ(w32(kGuide + 16), 0x08C00000u);

    set_up_guide();
    // Lane 8 owns the seventh sprite, so the list below holds six. They are freed in rising lane
    // order, slot 0 before slot 1.
    psp_write16(kGuide + 0x76 + 2 * 8, 0);   // a lane at x = 0 keeps its sprites
    kit::call_log().clear();
    call(0x76A00, {kGuide});
    std::vector<uint32_t> freed;
    for (const auto& c : calls(files_cache::SPRITE_FREE)) freed.push_back(c.args[1]);
    EXPECT_EQ(freed, (std::vector<uint32_t>{sprite(0, 0), sprite(0, 1), sprite(1, 0), sprite(5, 0), sprite(5, 1),
                                            sprite(7, 0)}));
    // The file goes last, after the sprites that use its texture, and is released by its data
    // address instead of its handle.
    EXPECT_EQ(kit::call_log().back(), files_cache::RELEASE_BY_OBJECT);
    EXPECT_EQ(calls(files_cache::RELEASE_BY_OBJECT)[0].args[1], 0x08C00000u);
}
