// Pictures from files in parts: rows in the current object (with its
// animation gate), rows in their own objects, and one picture under an
// element's first part entry.
#include "layers_kit.h"
#include "guest/files/cache/exports.h"
#include "guest/gfx/display/exports.h"
#include "guest/gfx/texture/exports.h"

namespace {

using namespace lk;

// Checks how pictures are requested for sprites found through part entries, and how rows take
// their quad sizes from cached picture dimensions. The fixture makes one object on layer 1, which
// becomes the current object, and gives it three rows with a key, a sprite and a file each. Tests
// then call one of three routines: rows in the current object, rows spread over several objects,
// or a single picture below an element. Setup calls are cleared from g_log, so it holds only what
// a test causes.
class LayersPictures : public ::testing::Test {
protected:
    void SetUp() override {
        lk::setup();
        manager(2, 4);
        loaded(1);
        parts({"ROW", "LIST"});
        obj = create(1, "ROW");
        d = display_of(obj);
        for (uint32_t k = 0; k < 3; ++k) {
            sprites[k] = plant_block(32);
            entries[k] = entry(0, sprites[k]);
            // The lookup goes from key to id to index to entry. Key 2 becomes id 0x202, which
            // gives index 12, then entries[2] and its sprite.
            g_anim_ids[{d, 0x200 + k}] = 10 + k;
            g_entries_by_index[{d, 10 + k}] = entries[k];
        }
        keys = plant_block(8);
        kit::plant16(keys, {0, 1, 2});
        files = plant_block(16);
        kit::plant32(files, {0xF00, 0xF01, 0xF02});
        g_log.clear();
    }
    uint32_t quad(uint32_t k, uint32_t off) { return h(entries[k] + off); }
    uint32_t obj = 0, d = 0, keys = 0, files = 0;
    uint32_t sprites[3] = {}, entries[3] = {};
};

TEST_F(LayersPictures, RowsAreRequestedAndSizedFromTheCache) {
    // Sizes are stored times 16: 64 becomes 1024 and 32 becomes 512. File 0xF02 is left out of the
    // cache on purpose.
    g_cached[0xF00] = {64, 32};
    g_cached[0xF01] = {4096, 1};
    psp_write16(d + gfx_display::display_object::FLAGS, 3); // playing: a new object counts as finished
    call(0x3D2E0, {kMgr, 3, keys, files, 0xAAA});
    const auto req = calls_to(gfx_texture::TEXTURE_RELOAD_BY_HASH);
    // All three rows are requested, the uncached one too; only the sizing depends on the cache.
    ASSERT_EQ(req.size(), 3u);
    for (uint32_t k = 0; k < 3; ++k) {
        EXPECT_EQ(req[k].args[0], sprites[k]);
        EXPECT_EQ(req[k].args[1], 0xF00 + k);
        EXPECT_EQ(req[k].args[2], 0xAAAu);
    }
    for (uint32_t off : {256u, 260u, 272u, 276u}) {
        EXPECT_EQ(quad(0, off), 1024u);
        EXPECT_EQ(quad(1, off), 0u); // 4096 × 16 wraps
    }
    for (uint32_t off : {254u, 258u, 270u, 274u}) EXPECT_EQ(quad(0, off), 512u);
    EXPECT_EQ(quad(0, 248), 0u); // the other corner words are not written
    // A picture the cache holds no data for is not sized.
    EXPECT_EQ(quad(2, 256), 0u);
    // The data check comes first, so the width of a file without data is never asked for.
    EXPECT_TRUE(std::none_of(g_log.begin(), g_log.end(), [](const Call& c) {
        return c.addr == files_cache::WIDTH && c.args[1] == 0xF02;
    }));
    EXPECT_EQ(ui_layers_guard_count(LM_GUARD_NOT_CACHED), 1u);
}

TEST_F(LayersPictures, TheCurrentObjectsGate) {
    struct Row {
        uint32_t flags;
        bool runs;
    };
    // Of these flags only 0x2003 stops the rows: 0x2000 is set and 0x0008 is clear. Setting 0x0008
    // or dropping 0x2000 lets them run.
    for (const Row& row : {Row{0x2003, false}, Row{0x200B, true}, Row{0x0003, true}}) {
        g_log.clear();
        psp_write16(d + gfx_display::display_object::FLAGS, row.flags);
        call(0x3D2E0, {kMgr, 1, keys, files, 0});
        EXPECT_EQ(calls_to(gfx_texture::TEXTURE_RELOAD_BY_HASH).size(), row.runs ? 1u : 0u) << row.flags;
    }
    g_log.clear();
    // These flags pass the gate, so the empty log is down to the counts alone. 0xFFFF reads as -1
    // in a signed halfword and must not become 65535 rows.
    psp_write16(d + gfx_display::display_object::FLAGS, 3);
    call(0x3D2E0, {kMgr, 0xFFFF, keys, files, 0});
    call(0x3D2E0, {kMgr, 0, keys, files, 0});
    EXPECT_TRUE(calls_to(gfx_texture::TEXTURE_RELOAD_BY_HASH).empty());
}

TEST_F(LayersPictures, RowsInTheirOwnObjectsFocusEachInTurn) {
    const uint32_t second = create(1, "LIST");
    const uint32_t d2 = display_of(second);
    const uint32_t objs = plant_block(8);
    kit::plant32(objs, {obj, second});
    const uint32_t archives = plant_block(8);
    kit::plant32(archives, {0xA0, 0xA1});
    // The second object's row has no part entry: skipped, still focused.
    call(0x3BBF0, {kMgr, obj});
    g_log.clear();
    call(0x3D460, {kMgr, 2, objs, keys, files, archives});
    ASSERT_EQ(calls_to(gfx_texture::TEXTURE_RELOAD_BY_HASH).size(), 1u);
    // Each row has its own archive word; 0xA1 does not show up because its row is a miss.
    EXPECT_EQ(calls_to(gfx_texture::TEXTURE_RELOAD_BY_HASH)[0].args[2], 0xA0u);
    EXPECT_EQ(w(layer(1) + LAYER_CURRENT), second);
    EXPECT_EQ(h(d2 + gfx_display::display_object::FLAGS), 0x0023u); // the miss hid it
    // No rows: the focus stays.
    call(0x3BBF0, {kMgr, obj});
    call(0x3D460, {kMgr, 0, objs, keys, files, archives});
    EXPECT_EQ(w(layer(1) + LAYER_CURRENT), obj);
}

TEST_F(LayersPictures, OnePictureUnderAnElementsFirstEntry) {
    // Binds element 2, used by the next two calls; element 3 stays unbound for the last case.
    call(0x3BB14, {kMgr, 2, 0, 1, 0});
    const uint32_t nested = display(0);
    const uint32_t first = entry(nested);
    const uint32_t sprite = plant_block(32);
    // Two steps lead to the sprite: index 0 in the element's display object gives the nested one,
    // and index 1 there gives the entry with the sprite.
    g_entries_by_index[{d, 0}] = first;
    g_entries_by_index[{nested, 1}] = entry(0, sprite);
    // A marker value that must come out as the third argument of UPDATE_OBJECT.
    psp_write32(d + gfx_display::display_object::PARENT, 0x66);
    g_log.clear();
    call(0x3D1E0, {kMgr, 2, 1, 0xF09, 0xAB});
    ASSERT_EQ(calls_to(gfx_texture::TEXTURE_RELOAD_BY_HASH).size(), 1u);
    EXPECT_EQ(calls_to(gfx_texture::TEXTURE_RELOAD_BY_HASH)[0].args[0], sprite);
    EXPECT_EQ(calls_to(gfx_texture::TEXTURE_RELOAD_BY_HASH)[0].args[1], 0xF09u);
    EXPECT_EQ(calls_to(gfx_texture::TEXTURE_RELOAD_BY_HASH)[0].args[2], 0xABu);
    // Unlike the row routines, this one asks for no width and so sizes nothing.
    EXPECT_TRUE(calls_to(files_cache::WIDTH).empty());
    EXPECT_EQ(calls_to(gfx_display::UPDATE_OBJECT)[0].args[2], 0x66u);
    // A missing nested entry only transforms.
    g_log.clear();
    // Index 0 has no entry in the nested object, so both lookups run and the request is skipped,
    // but the update still happens.
    call(0x3D1E0, {kMgr, 2, 0, 0xF09, 0xAB});
    EXPECT_EQ(callees(),
              (std::vector<uint32_t>{gfx_display::FIND_CHILD_BY_PART, gfx_display::FIND_CHILD_BY_PART, gfx_display::UPDATE_OBJECT}));
    // An unbound element does nothing.
    g_log.clear();
    call(0x3D1E0, {kMgr, 3, 0, 0xF09, 0xAB});
    EXPECT_TRUE(g_log.empty());
}

} // namespace
