// A nested tree of display objects end to end: placed through a layer
// table, stepped by the bundle update, drawn into the real Sprite pool,
// drawn by the pool through the real display-list library, interpreted by
// the runtime's GE and drawn by the software back-end; the frame buffer
// must show the picture the test computes. The layer table's move and the
// bundle update are the bundles' own entries.
#include "display_kit.h"
#include "../gdata/gdata_kit.h"
#include "../scene_kit.h"
#include "guest/files/cache/exports.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/gfx/displaylist/exports.h"
#include "guest/gfx/gdata/exports.h"

using namespace display_kit;

namespace {

constexpr uint32_t kLayerTable = 0x08750000; // one bundle word per layer
constexpr uint32_t kClearRgb = 0x00402010;

// The package's textures: solid red, green and blue pictures.
struct Pic {
    uint32_t hash, w, h, rgba;
};
constexpr Pic kPics[3] = {{0x100, 32, 32, 0xFF0000FF}, {0x200, 16, 16, 0xFF00FF00}, {0x300, 8, 16, 0xFFFF0000}};

class DisplayScene : public DisplayTest {
protected:
    void SetUp() override {
        // The graphics-data library with its allocators, then the rest.
        ASSERT_NO_FATAL_FAILURE(gd_kit::setup());
        ASSERT_NO_FATAL_FAILURE(install());
        ASSERT_NO_FATAL_FAILURE(scene_kit::register_tables({guest_crt_table()}));
        scene_kit::use_software_ge();
        scene_kit::plant_module_data(scene_kit::kDrawingStates);
        psp_ge_set_async(0);
        kit::plant8(files_cache::globals::SPRITE_POOL + files_cache::sprite_pool::FLAGS, {1});
        kit::plant32(kLayerTable, {kBundle});
        // The layer table's move and the bundle update are the bundles' own:
        // the table is a bundle per layer, as the real table keeps it.
        for (uint32_t f : {gfx_bundles::LAYER_TABLE_MOVE, gfx_bundles::UPDATE})
            kit::register_real(guest_gfx_bundles_table(), f);
        // Each texture a graphics-data object of one colour, in the file cache.
        std::map<uint32_t, Texture> cached;
        for (uint32_t i = 0; i < 3; ++i) {
            const Pic& p = kPics[i];
            const uint32_t o = call(gfx_gdata::CREATE, {0});
            ASSERT_NE(o, 0u);
            ASSERT_EQ(call(gfx_gdata::CREATE_IMAGE, {o, 3, p.w, p.h, 1, 1, 0}), 1u);
            const uint32_t texels = call(gfx_gdata::IMAGE_LEVEL_ADDRESS, {o, 0, 0});
            ASSERT_NE(texels, 0u);
            for (uint32_t t = 0; t < p.w * p.h; ++t) psp_write32(texels + 4 * t, p.rgba);
            psp_write32(o + GD_STATE, 0xE00);
            cached[p.hash] = {o, p.w, p.h};
            psp_write32(kBundle + gfx_bundles::graphics_bundle::SLOTS + 4 * i, p.hash);
        }
        plant_textures(cached);
    }
};

TEST_F(DisplayScene, ANestedTreeIsUpdatedAndDrawnThroughTheSpritePoolAndTheGe) {
    // Animation 0: an image that moves from (10, 10) to (30, 10) over four
    // frames, a nested animation 1 placed at (60, 5), an image shown only
    // from frame 5 on. Animation 1: two images, the second at (20, 4).
    plant_track(0, 4, {{0, 10, 10}, {4, 30, 10}});
    plant_track(16, 4, {{0, 60, 5}});
    plant_track(32, 4, {{0, 20, 4}});
    plant_track(48, 5, {{0, 100}});
    Package p;
    p.anims.push_back({"root", 100, 60, {0, 32, 64}});
    p.anims.push_back({"child", 30, 30, {96, 128}});
    plant_package(p);
    plant_element(0, Element{.kind = 1, .label = 1, .texture = 0, .first = 0, .end = 10, .tracks = {0, 48}});
    plant_element(32, Element{.kind = 3, .value = 1, .first = 0, .end = 10, .tracks = {16}});
    plant_element(64, Element{.kind = 1, .texture = 0, .first = 5, .end = 10});
    plant_element(96, Element{.kind = 1, .texture = 1, .first = 0, .end = 10});
    plant_element(128, Element{.kind = 1, .texture = 2, .first = 0, .end = 10, .tracks = {32}});
    kit::plant32(DP_TRACK_JUMPS, {0x64AC8, 0x64AD0, 0x64AD8, 0x64AE0, 0x64AE8, 0x64AE8, 0x64AE8, 0x64AE8});

    const uint32_t root = call(gfx_bundles::LAYER_TABLE_MOVE, {kLayerTable, 0, 0, 0, 2, 0, 0});
    ASSERT_NE(root, 0u);
    EXPECT_EQ(u8(root + DO_LT_LAYER), 0u);
    kit::plant16(root + DO_PLACE, {100, 50});
    call(0x6681C, {kBundle, root, 1}); // play the labelled part: frames 0..9, shown and playing
    EXPECT_EQ(u16(root + DO_FLAGS), 3u);
    // Three updates: the third transform sees frame 2.
    for (int i = 0; i < 3; ++i) call(gfx_bundles::UPDATE, {kBundle});
    ASSERT_EQ(children(root).size(), 2u);
    const uint32_t nested = u32(children(root)[1] + CE_NESTED);
    ASSERT_NE(nested, 0u);
    EXPECT_EQ(u16(nested + DO_FLAGS), 0x0100u);
    EXPECT_EQ(children(nested).size(), 2u);
    EXPECT_EQ(display_list(), (std::vector<uint32_t>{root, nested}));

    ASSERT_NO_FATAL_FAILURE(scene_kit::start_up());
    ASSERT_EQ(call(gfx_displaylist::LIST_START, {4, scene_kit::kFrameArea, scene_kit::kListSize}), 0u);
    scene_kit::frame_set_up(kClearRgb, 0);
    call(0x662FC, {kBundle});
    EXPECT_EQ(u32(kBundle + gfx_bundles::graphics_bundle::DRAW_COUNTER), 4u); // three images drawn
    call(files_cache::SPRITE_POOL_DRAW, {files_cache::globals::SPRITE_POOL});
    const uint32_t bytes = call(gfx_displaylist::LIST_FINISH);
    EXPECT_GT(bytes, 0u);
    EXPECT_EQ(call(gfx_displaylist::LIST_SEND, {0, scene_kit::kFrameArea, 0, 0, 0}), 0u);
    EXPECT_EQ(call(gfx_displaylist::SYNC, {0, 0}), 0u);

    scene_kit::Picture want;
    want.fill(0, 0, scene_kit::kWidth, scene_kit::kHeight, scene_kit::pack5551(kClearRgb));
    // The root image at frame 2: x = 10 + 2 * 20 / 4.
    want.fill(120, 60, 152, 92, scene_kit::pack5551(kPics[0].rgba));
    // The nested object at (160, 55): its two images.
    want.fill(160, 55, 176, 71, scene_kit::pack5551(kPics[1].rgba));
    want.fill(180, 59, 188, 75, scene_kit::pack5551(kPics[2].rgba));
    scene_kit::expect_picture(want);

    // Moving the root to another sort layer through the table takes its
    // tree along: a new object, the old one and its nested one gone.
    const uint32_t again = call(gfx_bundles::LAYER_TABLE_MOVE, {kLayerTable, root, 0, 0, 1, 0, 0});
    EXPECT_EQ(display_list(), std::vector<uint32_t>{again});
    EXPECT_EQ(u8(nested + DO_IN_USE), 0u);
    for (uint32_t k = 0; k < DISP_REFUSE_KINDS; ++k) EXPECT_EQ(disp_refusals((DispRefusal)k), 0u) << k;
}

} // namespace
