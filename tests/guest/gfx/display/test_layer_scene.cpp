// A nested tree of display objects over a package the test builds, with
// nothing faked between the layer table and the screen: two bundles put on
// their layers by the factory, loaded through scripted file requests by
// the layer table's load step (the textures already resident in the file
// cache), the tree placed and moved by the layer table, updated and drawn
// through its events, drawn into the Sprite pool, by the pool through the
// display-list library, the runtime's GE and the software back-end; the
// frame buffer must show the picture the test computes. After the release
// every reference, pool record and heap block is back where it started.
//
// This file builds on the bundles' kit (their header and the display
// objects' cannot share a translation unit), so the display-object fields
// it reads are named here.
#include "../bundles/bundles_kit.h"
#include "../gdata/gdata_kit.h"
#include "../scene_kit.h"
#include "guest/data/tables/exports.h"
#include "guest/files/cache/exports.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/gfx/displaylist/exports.h"

#include <algorithm>

namespace {

using namespace bundles_kit;

// Display objects and their child elements.
constexpr uint32_t kObjFlags = 124, kObjChildren = 412, kObjPlace = 484;
constexpr uint32_t kElemLink = 220, kElemNested = 304, kElemSprite = 320, kElemInUse = 324;
constexpr uint32_t kPoolA = LT_TABLE + LT_POOL_A, kPoolB = LT_TABLE + LT_POOL_B;
constexpr uint32_t kPlayLabelled = 0x0006681C; // a0 bundle, a1 object, a2 label
constexpr uint32_t kTrackJumps = 0x000EB870, kOpacitySwitch = 0x000F3D18;
// The file cache's entry count.
constexpr uint32_t kCacheCount = files_cache::globals::FILE_CACHE + files_cache::file_cache::ENTRY_COUNT;
// The layer table's entries used here.
// The events as the test's event table routes them.
constexpr uint32_t kUpdate = 5, kDraw = 6, kRelease = 7;
constexpr uint32_t kArchiveKey = 0x0A000000; // the database's archive key of group g: + g
constexpr uint32_t kClearRgb = 0x00402010;
constexpr uint32_t kFar = 3, kNear = 8; // the layers: 3 uploads its graphics, 8 does not

// The package's textures: solid red, green and blue pictures, members 2, 3, 4.
struct Pic {
    uint32_t hash, w, h, rgba;
};
constexpr Pic kPics[3] = {{0x100, 32, 32, 0xFF0000FF}, {0x200, 16, 16, 0xFF00FF00}, {0x300, 8, 16, 0xFFFF0000}};

class DisplayLayerScene : public ::testing::Test {
protected:
    uint32_t objects_[3] = {}; // the textures' graphics-data objects

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(gd_kit::setup());
        st() = State{};
        ASSERT_NO_FATAL_FAILURE(scene_kit::register_tables(
            {guest_gfx_bundles_table(), guest_gfx_display_table(), guest_crt_table(), guest_inline_table(),
             guest_gfx_displaylist_table(), guest_files_cache_table(), guest_gfx_texture_table()}));
        fake_heap();
        fake_file_manager();
        fake_firmware();
        plant_ctype();
        // The database's file slot g holds archive key kArchiveKey + g; its
        // slot query is the real one, recorded.
        for (uint32_t g = 0; g < 8; ++g)
            psp_write32(data_tables::globals::GAME_DATABASE + data_tables::game_database::SLOTS + 4 * g,
                        kArchiveKey + g);
        const psp_fn slot = kit::real_fn(guest_data_tables_table(), data_tables::PLAY_FILE_SLOT);
        kit::fake(data_tables::PLAY_FILE_SLOT, 0, [slot] { slot(); });
        scene_kit::use_software_ge();
        scene_kit::plant_module_data(scene_kit::kDrawingStates);
        psp_ge_set_async(0);
        kit::plant8(files_cache::globals::SPRITE_POOL + files_cache::sprite_pool::FLAGS, {1});
        kit::plant32(kOpacitySwitch, {1});
        kit::plant32(kTrackJumps, {0x64AC8, 0x64AD0, 0x64AD8, 0x64AE0, 0x64AE8, 0x64AE8, 0x64AE8, 0x64AE8});
        // Events 0..4 do nothing, 5 updates, 6 draws, 7 releases.
        kit::plant32(BD_EVENT_TABLE, {0x69434, 0x69434, 0x69434, 0x69434, 0x69434, 0x69448, 0x6945C, 0x69420});
        ASSERT_EQ(kit::call(gfx_bundles::LAYER_TABLE_CONSTRUCT, {LT_TABLE}), LT_TABLE);
        // Each texture a graphics-data object of one colour, resident in
        // the file cache with the one reference the test holds.
        for (uint32_t i = 0; i < 3; ++i) {
            const Pic& p = kPics[i];
            const uint32_t o = kit::call(0xC6C78, {0});
            ASSERT_NE(o, 0u);
            ASSERT_EQ(kit::call(0xCA994, {o, 3, p.w, p.h, 1, 1, 0}), 1u);
            const uint32_t texels = kit::call(0xC7684, {o, 0, 0});
            ASSERT_NE(texels, 0u);
            for (uint32_t t = 0; t < p.w * p.h; ++t) psp_write32(texels + 4 * t, p.rgba);
            psp_write32(o + GD_STATE, 0xE00);
            psp_write32(o + GD_REFS, 1);
            objects_[i] = o;
            kit::plant32(files_cache::globals::FILE_CACHE + 24 * i, {p.hash, o, 0, p.w, p.h, 0});
        }
        kit::plant32(kCacheCount, {3});
    }

    // Root: an image moving from (10, 10) to (30, 10) over four frames with
    // id 1, a nested "child" placed at (60, 5), an image shown from frame 5
    // on. Child: two images, the second at (20, 4). Graphics members 2..4
    // are the three textures, keyed by their hashes.
    static std::vector<uint8_t> package() {
        Package pkg;
        auto track = [&pkg](std::vector<int16_t> words) {
            const uint16_t at = (uint16_t)pkg.attributes.size();
            pkg.attributes.insert(pkg.attributes.end(), words.begin(), words.end());
            return at;
        };
        const uint16_t moving = track({4, 2, 0, 10, 10, 4, 30, 10}), placed = track({4, 1, 0, 60, 5});
        const uint16_t second = track({4, 1, 0, 20, 4}), opaque = track({5, 1, 0, 100});
        auto image = [](int16_t member, int16_t first, std::vector<uint16_t> attrs) {
            Element e;
            e.arg = member;
            e.first = first;
            e.end = 10;
            e.time_scale = 100;
            e.attrs = std::move(attrs);
            return e;
        };
        Element nested = image(1, 0, {placed});
        nested.kind = ER_NESTED; // arg: the animation it plays
        pkg.elements = {image(2, 0, {moving, opaque}), nested, image(2, 5, {}), image(3, 0, {}),
                        image(4, 0, {second})};
        pkg.elements[0].id = 1;
        pkg.animations = {{"Root", 100, 60, {0, 1, 2, -1}}, {"child", 30, 30, {3, 4, -1}}};
        std::vector<Member> gfx;
        for (uint32_t i = 0; i < 3; ++i) gfx.push_back({kPics[i].hash, std::vector<uint8_t>(32, (uint8_t)i), i == 1});
        return pkg.archive_bytes(gfx);
    }

    static uint32_t event(uint32_t n) { return kit::call(gfx_bundles::LAYER_TABLE_EVENT, {LT_TABLE, n}); }
    static uint32_t layer(uint32_t n) { return psp_read32(LT_TABLE + 4 * n); }
    static std::vector<uint32_t> display_list(uint32_t b) {
        std::vector<uint32_t> v;
        for (uint32_t o = psp_read32(b + gfx_bundles::graphics_bundle::LIST); o != 0 && v.size() < 400;
             o = psp_read32(o + gfx_display::display_object::LINK))
            v.push_back(o);
        return v;
    }
    static std::vector<uint32_t> children(uint32_t o) {
        std::vector<uint32_t> v;
        for (uint32_t e = psp_read32(o + kObjChildren); e != 0 && v.size() < 900; e = psp_read32(e + kElemLink))
            v.push_back(e);
        return v;
    }
    static uint32_t taken(uint32_t pool, uint32_t count, uint32_t bytes, uint32_t in_use) {
        uint32_t n = 0;
        for (uint32_t i = 0; i < count; ++i) n += psp_read8(pool + bytes * i + in_use) != 0;
        return n;
    }
    static uint32_t objects_taken() {
        return taken(kPoolA, LT_POOL_A_COUNT, gfx_display::display_object::SIZE, gfx_display::display_object::IN_USE);
    }
    static uint32_t elements_taken() {
        return taken(kPoolB, LT_POOL_B_COUNT, gfx_display::child_element::BYTES, kElemInUse);
    }
    static uint32_t sprites_used() {
        return psp_read16(files_cache::globals::SPRITE_POOL + files_cache::sprite_pool::USED_COUNT);
    }
    std::vector<uint32_t> refs() const {
        std::vector<uint32_t> v;
        for (uint32_t o : objects_) v.push_back(psp_read32(o + GD_REFS));
        return v;
    }

    // Three updates then one draw through the layer table's events, into a
    // frame the Sprite pool's draw completes.
    static void play_and_draw() {
        for (int i = 0; i < 3; ++i) event(kUpdate);
        ASSERT_EQ(kit::call(gfx_displaylist::LIST_START, {4, scene_kit::kFrameArea, scene_kit::kListSize}), 0u);
        scene_kit::frame_set_up(kClearRgb, 0);
        event(kDraw);
        kit::call(files_cache::SPRITE_POOL_DRAW, {files_cache::globals::SPRITE_POOL});
        EXPECT_GT(kit::call(gfx_displaylist::LIST_FINISH), 0u);
        EXPECT_EQ(kit::call(gfx_displaylist::LIST_SEND, {0, scene_kit::kFrameArea, 0, 0, 0}), 0u);
        EXPECT_EQ(kit::call(gfx_displaylist::SYNC, {0, 0}), 0u);
    }
    // The root image at frame 2 (x = 10 + 2 x 20 / 4) and the nested object
    // at (160, 55) with its two images, the root placed at (100, 50).
    static void expect_tree_picture() {
        scene_kit::Picture want;
        want.fill(0, 0, scene_kit::kWidth, scene_kit::kHeight, scene_kit::pack5551(kClearRgb));
        want.fill(120, 60, 152, 92, scene_kit::pack5551(kPics[0].rgba));
        want.fill(160, 55, 176, 71, scene_kit::pack5551(kPics[1].rgba));
        want.fill(180, 59, 188, 75, scene_kit::pack5551(kPics[2].rgba));
        scene_kit::expect_picture(want);
    }
    // Starts the root's labelled part at (100, 50): frames 0..9, shown and playing.
    static void start(uint32_t b, uint32_t root) {
        kit::plant16(root + kObjPlace, {100, 50});
        kit::call(kPlayLabelled, {b, root, 1});
        EXPECT_EQ(psp_read16(root + kObjFlags), 3u);
    }
    // The tree under a root after its updates: two children, the second's
    // nested object with two of its own, each image with a Sprite.
    static uint32_t expect_tree(uint32_t b, uint32_t root) {
        const std::vector<uint32_t> kids = children(root);
        EXPECT_EQ(kids.size(), 2u);
        if (kids.size() != 2) return 0;
        const uint32_t nested = psp_read32(kids[1] + kElemNested);
        EXPECT_NE(nested, 0u);
        EXPECT_EQ(display_list(b), (std::vector<uint32_t>{root, nested}));
        EXPECT_EQ(children(nested).size(), 2u);
        EXPECT_NE(psp_read32(kids[0] + kElemSprite), 0u);
        return nested;
    }
};

TEST_F(DisplayLayerScene, ATreeOverALoadedPackageIsPlacedMovedUpdatedDrawnAndReleasedInBalance) {
    st().files["stage"] = package();
    const std::vector<uint32_t> refs_before = refs();
    const size_t arenas_before = st().arena_stack.size();
    const uint32_t hash_near = name_hash("stage");

    // Two bundles of the same package: the member of the group's archive.
    kit::call(gfx_bundles::CREATE_BUNDLE, {LT_TABLE, str("stage"), kNear});
    ASSERT_NE(request(hash_near), nullptr);
    EXPECT_EQ(request(hash_near)->parent, kArchiveKey + 4); // layers 6..10: group 4
    kit::call(gfx_bundles::CREATE_BUNDLE, {LT_TABLE, str("stage"), kFar});
    EXPECT_EQ(request(hash_near)->parent, kArchiveKey + 2); // layers 0..3: group 2
    const uint32_t near = layer(kNear), far = layer(kFar);
    ASSERT_NE(near, 0u);
    ASSERT_NE(far, 0u);
    EXPECT_EQ(st().arena_stack.size(), arenas_before);

    // The load: not in memory, then parsed with every record read, then loaded.
    EXPECT_EQ(kit::call(gfx_bundles::LAYER_TABLE_LOAD_STEP, {LT_TABLE}), 1u);
    fm_frame();
    EXPECT_EQ(kit::call(gfx_bundles::LAYER_TABLE_LOAD_STEP, {LT_TABLE}), 1u);
    EXPECT_EQ(kit::call(gfx_bundles::LAYER_TABLE_LOAD_STEP, {LT_TABLE}), 0u);
    EXPECT_EQ(request(hash_near), nullptr); // closed by both
    EXPECT_EQ(psp_read8(near + GB_UPLOAD), 0u);
    EXPECT_EQ(psp_read8(far + GB_UPLOAD), 1u);
    for (uint32_t s = 0; s < 3; ++s) {
        EXPECT_EQ(slot_key(near, s), kPics[s].hash) << s;
        EXPECT_EQ(slot_key(far, s), kPics[s].hash) << s;
    }
    // Member 2 is named by two records: one reference each, per bundle.
    EXPECT_EQ(refs(), (std::vector<uint32_t>{5, 3, 3}));

    // The root placed on the near layer by name: pool A object 0.
    kit::call(gfx_bundles::FIND_ANIMATION, {near, str("root")});
    EXPECT_EQ(psp_cpu.gpr[PSP_V0], 0u);
    const uint32_t root = kit::call(gfx_bundles::LAYER_TABLE_MOVE, {LT_TABLE, 0, kNear, 0, 2, 0, 0});
    ASSERT_EQ(root, kPoolA);
    EXPECT_EQ(psp_read8(root + gfx_display::display_object::LT_LAYER), kNear);
    start(near, root);
    ASSERT_NO_FATAL_FAILURE(scene_kit::start_up());
    ASSERT_NO_FATAL_FAILURE(play_and_draw());
    const uint32_t nested = expect_tree(near, root);
    ASSERT_NE(nested, 0u);
    EXPECT_EQ(psp_read32(near + GB_DRAW_COUNTER), 4u); // three images drawn
    expect_tree_picture();
    EXPECT_EQ(objects_taken(), 2u);
    EXPECT_EQ(elements_taken(), 4u);
    EXPECT_EQ(sprites_used(), 3u);

    // Moved to the far layer: the old tree leaves its bundle and the pools,
    // a fresh object stands in the other bundle's list and draws the same.
    const uint32_t moved = kit::call(gfx_bundles::LAYER_TABLE_MOVE, {LT_TABLE, root, kFar, 0, 2, 0, 0});
    ASSERT_NE(moved, 0u);
    EXPECT_EQ(psp_read8(moved + gfx_display::display_object::LT_LAYER), kFar);
    EXPECT_EQ(display_list(near), std::vector<uint32_t>{});
    EXPECT_EQ(display_list(far), std::vector<uint32_t>{moved});
    EXPECT_EQ(psp_read8(root + gfx_display::display_object::IN_USE), 0u);
    EXPECT_EQ(psp_read8(nested + gfx_display::display_object::IN_USE), 0u);
    EXPECT_EQ(objects_taken(), 1u);
    EXPECT_EQ(elements_taken(), 0u);
    EXPECT_EQ(sprites_used(), 0u);
    start(far, moved);
    ASSERT_NO_FATAL_FAILURE(play_and_draw());
    EXPECT_NE(expect_tree(far, moved), 0u);
    EXPECT_EQ(psp_read32(far + GB_DRAW_COUNTER), 4u);
    expect_tree_picture();

    // The release event empties the table: references, pools and heap
    // blocks as before the factories ran.
    event(kRelease);
    for (uint32_t n = 0; n < LT_LAYERS; ++n) EXPECT_EQ(layer(n), 0u) << n;
    EXPECT_EQ(refs(), refs_before);
    EXPECT_EQ(psp_read32(kCacheCount), 3u);
    EXPECT_EQ(objects_taken(), 0u);
    EXPECT_EQ(elements_taken(), 0u);
    EXPECT_EQ(sprites_used(), 0u);
    EXPECT_EQ(live_blocks(), 0u);
    EXPECT_EQ(st().arena_stack.size(), arenas_before);
    // Left with the file manager: only the member requests that the block
    // fetch and the read loop open and leave open, the package's closed.
    std::vector<uint32_t> open;
    for (const auto& [key, q] : st().requests) open.push_back(key);
    std::vector<uint32_t> members = {name_hash("elements"), name_hash("index")};
    for (const Pic& p : kPics) members.push_back(p.hash);
    std::sort(members.begin(), members.end());
    EXPECT_EQ(open, members);
    for (uint32_t k = 0; k < BD_REFUSE_KINDS; ++k) EXPECT_EQ(bd_refusals((BdRefusal)k), 0u) << k;
}

} // namespace
