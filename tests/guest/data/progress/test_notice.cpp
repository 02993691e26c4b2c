// The notice panel over a fake sprite pool with a settable capacity: the
// build of the 22 sprites, the frames that follow (figures, caption sweep,
// icon), requests, closes and the states that do nothing.
#include "progress_kit.h"
#include "guest/files/cache/exports.h"
#include "guest/gfx/texture/exports.h"

#include <algorithm>

namespace {

using pk::kPanel;

// An arbitrary marker: the build only has to hand it on from the boot resident word to each
// sprite.
constexpr uint32_t kTexture = 0xCAFE0000;

struct Built {
    uint32_t slot, row;
    float x, y, depth;
};
// In build order, which is also the order in which sprites leave the pool. The depth drops by 1
// per sprite, from -100 to -121. Slot 9 has no entry, so slot number and table index differ from
// there on.
const std::vector<Built> kTable = {
    {0, 16, 0, 0, -100},     {1, 17, 0, 240, -101},   {2, 18, 0, 64, -102},    {3, 13, 369, 176, -103},
    {4, 14, 369, 176, -104}, {5, 15, 369, 176, -105}, {6, 11, 0, 142, -106},   {7, 11, 408, 142, -107},
    {8, 12, 354, 145, -108}, {10, 8, 232, 102, -109}, {11, 9, 324, 146, -110}, {12, 10, 338, 152, -111},
    {13, 0, 236, 122, -112}, {14, 1, 248, 122, -113}, {15, 2, 262, 122, -114}, {16, 3, 276, 122, -115},
    {17, 4, 290, 122, -116}, {18, 5, 298, 122, -117}, {19, 6, 312, 122, -118}, {20, 7, 326, 126, -119},
    {21, 7, 332, 126, -120}, {22, 7, 338, 126, -121},
};

struct Place {
    uint32_t sprite;
    float x, y, depth, w, h;
    uint32_t rx, ry, rw, rh;
};
// Filled by the rectangle fake and never emptied by it, so a test that builds more than once has
// to clear it before each build it counts.
std::vector<Place> g_places;

uint32_t slot(uint32_t k) { return psp_read32(kPanel + NP_SLOTS + 4 * k); }
float offset_y(uint32_t k) { return psp_read_f32(slot(k) + gfx_texture::sprite::OFFSET + 4); }
bool drawn(uint32_t k) { return (psp_read32(slot(k)) & gfx_texture::sprite::FLAG_VISIBLE) != 0; }

// The panel's animation as described, on the host.
struct Model {
    // The figures start staggered, as if already 8, 4 and 0 frames into the same cycle. Sweep is 0
    // only for a cleared panel: a build keeps the old position, and a test that plants one has to
    // copy it here.
    int32_t c[3] = {8, 4, 0}, b[3] = {-8, -4, 0}, sweep = 0, hop[10] = {}, icon = 0;
    // One figure cycle is 60 frames: b falls to -30 in the first 30, climbs for 29 and is set to 0
    // on the last. Figure 0 starts at 8, so it reaches -30 in frame 22 and wraps in frame 52.
    void frame() {
        for (int i = 0; i < 3; ++i) {
            const int32_t old = c[i]++;
            if (old < 30) --b[i];
            else if (old + 1 < 60) ++b[i];
            else { b[i] = 0; c[i] = 0; if (i == 0) sweep = 1; }
        }
        // Runs after the figures, so a sweep started by figure 0's wrap sets its first hop in the
        // same frame. That timer is also counted down at once, so it reads 17, not 18. Past 10 the
        // position just counts on until the next wrap puts it back to 1.
        if (sweep != 0) {
            if (sweep <= 10) hop[sweep - 1] = 18;
            for (int32_t& t : hop) if (t > 0) --t;
            ++sweep;
        }
        if (++icon == 80) icon = 0;
    }
    // Integer division before the conversion, cutting towards zero: figure 2 at -30 gives -30 / 4
    // = -7, not -7.5.
    float figure(int i) const { return (float)(b[i] / (i + 2)); }
    // The two quotients are cut separately and then added. A timer of 17 lifts the value by 2, and
    // below 6 it adds nothing, leaving only figure 0's movement.
    float caption(int k) const { return (float)(hop[k] / 6 + b[0] / 2); }
    uint32_t icon_slot() const {
        // Twenty frames each, with slot 4 twice, so the icon swings 3, 4, 5, 4 instead of jumping
        // from 5 back to 3.
        static constexpr uint32_t slots[4] = {3, 4, 5, 4};
        return slots[icon / 20];
    }
};

class Notice : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(pk::setup());
        g_places.clear();
        // Each row's numbers differ, so a wrong row shows up. Row 18's height of -3 must be read
        // as signed, while the 0x8000 + r column must stay positive.
        for (uint32_t r = 0; r < NP_PART_ROWS; ++r)
            kit::plant16(NP_PART_TABLE + 12 * r, {(uint16_t)(10 + r), (uint16_t)(r == 18 ? -3 : 20 + r), (uint16_t)(100 + r),
                                                 (uint16_t)(200 + r), (uint16_t)(0x8000 + r), (uint16_t)(300 + r)});
        psp_write32(shell::globals::BOOT_RESIDENT, kTexture);
        kit::fill(kPanel, 208, 0);
        // Point and size reach the call as pointers, so the floats are read out while the call
        // runs. This fake leaves the sprite itself unchanged.
        pk::answer(gfx_texture::SPRITE_SET_RECT, [](const pk::Call& c) {
            g_places.push_back({c.args[0], psp_read_f32(c.args[1]), psp_read_f32(c.args[1] + 4), psp_read_f32(c.args[1] + 8),
                                psp_read_f32(c.args[2]), psp_read_f32(c.args[2] + 4), c.args[3], c.args[4], c.args[5],
                                c.args[6]});
            return 0u;
        });
        EXPECT_EQ(pk::call(0x90F28, {kPanel}), kPanel);
    }
    static void update() { pk::call(0x91768, {kPanel}); }
    // Compares the guest panel with the host model after the same number of frames. Empty slots
    // are skipped so that it also serves panels built from a short pool; the sweep position is
    // compared in any case.
    static void check(const Model& m, uint32_t frame) {
        SCOPED_TRACE(frame);
        for (int i = 0; i < 3; ++i)
            if (slot(10 + (uint32_t)i)) {
                EXPECT_EQ(offset_y(10 + (uint32_t)i), m.figure(i)) << "figure " << i;
            }
        for (int k = 0; k < 10; ++k)
            if (slot(13 + (uint32_t)k)) {
                EXPECT_EQ(offset_y(13 + (uint32_t)k), m.caption(k)) << "caption " << k;
            }
        for (uint32_t k = 3; k <= 5; ++k)
            if (slot(k)) {
                EXPECT_EQ(drawn(k), k == m.icon_slot()) << "icon " << k;
            }
        EXPECT_EQ((int32_t)psp_read32(kPanel + NP_SWEEP), m.sweep);
    }
};

TEST_F(Notice, ConstructionStepSetsOnlyTheStateAndTheClassTable) {
    const kit::Untouched u(kPanel, 208);
    EXPECT_EQ(pk::call(0x90F28, {kPanel}), kPanel);
    EXPECT_TRUE(u.only({{0, 4}, {0xCC, 4}}));
    EXPECT_EQ(psp_read32(kPanel), 0u);
    EXPECT_EQ(psp_read32(kPanel + 0xCC), 0xF7530u);
}

TEST_F(Notice, TheBuildMakesTheTwentyTwoSpritesInSlotOrder) {
    EXPECT_EQ(psp_read32(kPanel + NP_CLASS), 0xF7530u);
    // Planted before the build, to show further down that the build leaves the sweep position as
    // it was.
    psp_write32(kPanel + NP_SWEEP, 25);
    {
        // The request is a plain store of the state.
        const kit::Untouched u(kPanel, 208, {{0, 208}});
        pk::call(0x90F40, {kPanel});
        EXPECT_TRUE(u.only({{0, 4}}));
    }
    EXPECT_EQ(psp_read32(kPanel), 1u);
    // The request takes no sprite; the pool is first used by the update that finds state 1.
    EXPECT_TRUE(pk::calls_to(files_cache::SPRITE_ALLOC).empty());
    update();
    ASSERT_EQ(g_places.size(), kTable.size());
    const auto textures = pk::calls_to(gfx_texture::SPRITE_SET_TEXTURE);
    ASSERT_EQ(textures.size(), kTable.size());
    for (size_t i = 0; i < kTable.size(); ++i) {
        const Built& b = kTable[i];
        const Place& p = g_places[i];
        SCOPED_TRACE(b.slot);
        const uint32_t s = slot(b.slot);
        EXPECT_EQ(s, pk::kSprites + files_cache::sprite_pool::SLOT_SIZE * (uint32_t)i);
        EXPECT_EQ(p.sprite, s);
        EXPECT_EQ(p.x, b.x);
        EXPECT_EQ(p.y, b.y);
        EXPECT_EQ(p.depth, b.depth);
        EXPECT_EQ(p.w, (float)(10 + b.row));
        EXPECT_EQ(p.h, b.row == 18 ? -3.0f : (float)(20 + b.row));
        EXPECT_EQ(p.rx, 100 + b.row);
        EXPECT_EQ(p.ry, 200 + b.row);
        EXPECT_EQ(p.rw, 0x8000 + b.row);
        EXPECT_EQ(p.rh, 300 + b.row);
        EXPECT_EQ(textures[i].args[0], s);
        EXPECT_EQ(textures[i].args[1], kTexture);
        EXPECT_EQ(textures[i].args[2], 0u);
        // 1 is the live mark from the fake pool, 8 is what the build adds.
        EXPECT_EQ(psp_read32(s), 1u | 8u);
        EXPECT_EQ(psp_read_f32(s + gfx_texture::sprite::POS_Z), b.depth);
        // Slots 6 and 7 show the same part row. Slot 6 is flipped by a scale of -1 and shifted by
        // -408.
        const bool mirrored = b.slot == 6;
        EXPECT_EQ(psp_read_f32(s + gfx_texture::sprite::SCALE_X), mirrored ? -1.0f : 1.0f);
        EXPECT_EQ(psp_read_f32(s + gfx_texture::sprite::SCALE_Y), 1.0f);
        EXPECT_EQ(psp_read_f32(s + gfx_texture::sprite::OFFSET), mirrored ? -408.0f : 0.0f);
        EXPECT_EQ(psp_read_f32(s + gfx_texture::sprite::OFFSET + 4), 0.0f);
    }
    for (uint32_t k : {9u, 23u, 24u, 31u}) EXPECT_EQ(slot(k), 0u) << k;
    EXPECT_EQ(psp_read32(kPanel), 2u);
    // Six little-endian words: the counters 8, 4, 0, then the offsets -8, -4, 0.
    const std::vector<uint8_t> figures = {8, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0xF8, 0xFF, 0xFF, 0xFF,
                                          0xFC, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
    EXPECT_EQ(kit::bytes(kPanel + NP_FIGURES, 24), figures);
    EXPECT_EQ(psp_read32(kPanel + NP_SWEEP), 25u);
    EXPECT_EQ(kit::bytes(kPanel + NP_HOPS, 44), std::vector<uint8_t>(44, 0));
    EXPECT_EQ(pk::calls_to(files_cache::SPRITE_FREE).size(), 0u);
}

TEST_F(Notice, FramesFollowTheFiguresTheSweepAndTheIcon) {
    pk::call(0x90F40, {kPanel});
    // This update only builds. The first animated frame is the next one, so the model starts level
    // with the panel.
    update();
    Model m;
    for (uint32_t f = 1; f <= 250; ++f) {
        // A shown frame moves the counters, the sweep, the hop timers and
        // the icon counter; the state, the slots and the class table stay.
        const kit::Untouched u(kPanel, 208, {{0, 208}});
        update();
        // +4 to +0x4B holds the figures, the sweep, the hop timers and the icon counter; the slots
        // begin at +0x4C.
        EXPECT_TRUE(u.only({{4, 0x48}})) << f;
        m.frame();
        check(m, f);
        // The described landmarks.
        if (f == 22) {
            EXPECT_EQ(offset_y(10), -15.0f);
        }
        if (f == 30) {
            EXPECT_EQ(offset_y(12), -7.0f);
        }
        if (f == 51) {
            EXPECT_EQ(psp_read32(kPanel + NP_HOPS), 0u);
        }
        if (f == 52) {
            // Figure 0 wraps in this frame and starts the sweep. Caption k follows k frames later,
            // so the last one, timer 9 at +36, gets its 17 in frame 61.
            EXPECT_EQ(psp_read32(kPanel + NP_HOPS), 17u);
        }
        if (f == 60) {
            EXPECT_EQ(psp_read32(kPanel + NP_HOPS + 36), 0u);
        }
        if (f == 61) {
            EXPECT_EQ(psp_read32(kPanel + NP_HOPS + 36), 17u);
        }
        if (f == 19) {
            EXPECT_TRUE(drawn(3) && !drawn(4));
        }
        if (f == 20) {
            EXPECT_TRUE(drawn(4) && !drawn(3));
        }
        if (f == 40) {
            EXPECT_TRUE(drawn(5) && !drawn(4));
        }
        if (f == 60) {
            EXPECT_TRUE(drawn(4) && !drawn(5));
        }
        if (f == 80) {
            EXPECT_TRUE(drawn(3) && !drawn(4));
        }
    }
    // Nothing of the still sprites moves.
    EXPECT_EQ(psp_read_f32(slot(6) + gfx_texture::sprite::OFFSET), -408.0f);
    for (uint32_t k : {0u, 1u, 2u, 7u, 8u}) EXPECT_EQ(offset_y(k), 0.0f);
}

TEST_F(Notice, ALeftOverSweepPositionRunsOn) {
    struct Row {
        int32_t sweep;
    };
    for (const Row& row : {Row{25}, Row{5}}) {
        SCOPED_TRACE(row.sweep);
        // Closes what the previous row left open. A close writes only the state and the slots, so
        // the sweep position needs its own store.
        pk::call(0x90FB4, {kPanel});
        psp_write32(kPanel + NP_SWEEP, (uint32_t)row.sweep);
        pk::call(0x90F40, {kPanel});
        update();
        Model m;
        m.sweep = row.sweep;
        for (uint32_t f = 1; f <= 70; ++f) {
            update();
            m.frame();
            check(m, f);
            if (row.sweep == 5 && f == 1) {
                // Position 5 starts the fifth caption, timer 4 at +16, in the very first frame.
                EXPECT_EQ(psp_read32(kPanel + NP_HOPS + 16), 17u);
            }
            // Position 25 is past the ten captions, so no timer starts until figure 0 wraps in
            // frame 52.
            if (row.sweep == 25 && f < 52) {
                EXPECT_EQ(kit::bytes(kPanel + NP_HOPS, 40), std::vector<uint8_t>(40, 0)) << f;
            }
        }
    }
}

TEST_F(Notice, AFullPoolLeavesSpritesOut) {
    for (uint32_t capacity : {0u, 1u, 9u, 21u, 22u}) {
        SCOPED_TRACE(capacity);
        // Has to come before the capacity is set: the sprites given back here raise g_pool_free,
        // which would add to the new capacity.
        pk::call(0x90FB4, {kPanel});
        psp_write32(kPanel + NP_SWEEP, 0);
        pk::g_pool_free = capacity;
        pk::g_pool_next = 0;
        g_places.clear();
        // The guard count runs on through the loop, so each round compares with its own starting
        // value.
        const uint32_t refused = data_progress_guard_count(PG_GUARD_SPRITE);
        pk::call(0x90F40, {kPanel});
        update();
        EXPECT_EQ(g_places.size(), capacity);
        EXPECT_EQ(data_progress_guard_count(PG_GUARD_SPRITE) - refused, 22 - capacity);
        // The build goes on after a refusal, and the sprites that are left out are the last ones
        // in table order.
        for (size_t i = 0; i < kTable.size(); ++i)
            EXPECT_EQ(slot(kTable[i].slot) != 0, i < capacity) << kTable[i].slot;
        EXPECT_EQ(psp_read32(kPanel), 2u);
        Model m;
        for (uint32_t f = 1; f <= 90; ++f) {
            update();
            m.frame();
            check(m, f);
        }
        EXPECT_EQ(psp_read8(0), 0u); // nothing through a null sprite
        EXPECT_EQ(psp_read32(0x1C), 0u);
    }
    pk::g_pool_free = 640;
    // Slots and rows past the panel's are refused.
    const uint32_t refused = data_progress_guard_count(PG_GUARD_SPRITE);
    // 32 and 19 are the first slot and row out of range. Slot 32 would land on +0xCC, the class
    // table word, which is why that word is checked afterwards.
    pk::call(0x90FDC, {kPanel, 32, 0, 0, 0, 0});
    pk::call(0x90FDC, {kPanel, 0, 19, 0, 0, 0});
    EXPECT_EQ(data_progress_guard_count(PG_GUARD_SPRITE) - refused, 2u);
    EXPECT_EQ(psp_read32(kPanel + NP_CLASS), 0xF7530u);
}

TEST_F(Notice, RequestsClosesAndIdleStates) {
    // Request and close before an update: nothing is ever taken.
    pk::call(0x90F40, {kPanel});
    pk::call(0x90FB4, {kPanel});
    update();
    EXPECT_TRUE(pk::calls_to(files_cache::SPRITE_ALLOC).empty());
    EXPECT_EQ(psp_read32(kPanel), 0u);
    // A request while shown rebuilds: the old sprites go back in slot order.
    pk::call(0x90F40, {kPanel});
    update();
    for (int f = 0; f < 5; ++f) update();
    std::vector<uint32_t> old;
    for (uint32_t k = 0; k < 32; ++k) old.push_back(slot(k));
    pk::call(0x90F40, {kPanel});
    // Cleared after the second request, so the log holds only what the rebuilding update does.
    pk::g_log.clear();
    update();
    std::vector<uint32_t> freed;
    for (const pk::Call& c : pk::calls_to(files_cache::SPRITE_FREE)) {
        EXPECT_EQ(c.args[0], files_cache::globals::SPRITE_POOL);
        freed.push_back(c.args[1]);
    }
    std::vector<uint32_t> want_freed;
    for (uint32_t s : old) if (s) want_freed.push_back(s);
    EXPECT_EQ(freed, want_freed);
    // Back at its starting value: after the five frames above, the counter stood at 13.
    EXPECT_EQ(psp_read32(kPanel + NP_FIGURES), 8u);
    // States 3 and -1 do nothing; the sprites stay until a close.
    for (uint32_t state : {3u, 0xFFFFFFFFu, 0u}) {
        psp_write32(kPanel, state);
        // The fake pool never hands a sprite out twice, so two builds have used 44 places; 50
        // covers the freed ones as well as the live ones.
        const std::vector<uint8_t> panel = kit::bytes(kPanel, 208),
                                   sprites = kit::bytes(pk::kSprites, 50 * files_cache::sprite_pool::SLOT_SIZE);
        pk::g_log.clear();
        update();
        EXPECT_TRUE(pk::g_log.empty()) << state;
        EXPECT_EQ(kit::bytes(kPanel, 208), panel);
        EXPECT_EQ(kit::bytes(pk::kSprites, 50 * files_cache::sprite_pool::SLOT_SIZE), sprites);
    }
    psp_write32(kPanel, 2);
    pk::g_log.clear();
    const kit::Untouched u(kPanel, 208, {{0, 208}});
    pk::call(0x90FB4, {kPanel});
    EXPECT_TRUE(u.only({{0, 4}, {0x4C, 128}}));
    EXPECT_EQ(pk::calls_to(files_cache::SPRITE_FREE).size(), 22u);
    EXPECT_EQ(kit::bytes(kPanel + NP_SLOTS, 128), std::vector<uint8_t>(128, 0));
    EXPECT_EQ(psp_read32(kPanel), 0u);
    pk::g_log.clear();
    // The first close zeroed the slots, so a second one finds nothing to give back and no sprite
    // is freed twice.
    pk::call(0x90FB4, {kPanel});
    EXPECT_TRUE(pk::calls_to(files_cache::SPRITE_FREE).empty());
}

} // namespace
