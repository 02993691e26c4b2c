// Drawing: the element draw record and its screen test, the quad drawing
// into a Sprite from the real pool, the drawing of an object's children by
// kind and flags, a bundle's display list and the clearing of draw bits.
#include "display_kit.h"
#include "guest/files/cache/exports.h"

using namespace display_kit;

namespace {

// Offsets into kElements in 16-bit units. child() doubles them to reach a byte address, so kNested
// at 32 stands 64 bytes in, and each record has 64 bytes to itself.
constexpr uint32_t kImage = 0, kNested = 32, kColour = 64, kLabelled = 96, kFlat = 128;

// Fixture with a one-animation package and five element records, one for each way of drawing the
// tests need: a plain image, a nested object, a colour, a labelled image and an image whose label
// opens the flat range. Tests hang children on these records with child() and then call the guest
// functions by address.
class ElementDraw : public DisplayTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(DisplayTest::SetUp());
        Package p;
        p.anims.push_back({"a", 1, 1, {}});
        plant_package(p);
        plant_element(kImage, Element{.kind = 1});
        plant_element(kNested, Element{.kind = 3});
        plant_element(kColour, Element{.kind = 4});
        plant_element(kLabelled, Element{.kind = 1, .label = 0x100});
        plant_element(kFlat, Element{.kind = 1, .label = 0x40B});
    }
    // A child of `o` on element record `rec`, with a Sprite for images, its
    // corners a 16 x 16 pixel square at (x, y) pixels.
    static uint32_t child(uint32_t o, uint32_t rec, int x = 10, int y = 10) {
        const uint32_t e = call(0x6839C, {kBundle, o, 0xFFFFFFFFu, 0});
        // The record, corners, texture coordinates and colour are written by hand after the
        // element is made, so no update of the animation has to run before a draw.
        psp_write32(e + CE_RECORD, kElements + 2 * rec);
        // The record's first halfword is its kind. A Sprite is taken from the pool for kind 1
        // alone, so sprite(), shown() and slot_used() make sense just for image children.
        if (s16(kElements + 2 * rec) == 1)
            psp_write32(e + CE_SPRITE, call(files_cache::SPRITE_ALLOC, {files_cache::globals::SPRITE_POOL}));
        // Corners are in sixteenths of a pixel and run around the square: x = 10 gives 160 on the
        // left and 160 + 256 = 416 on the right, 16 pixels further.
        const int16_t c[8] = {(int16_t)(16 * x), (int16_t)(16 * y), (int16_t)(16 * x + 256), (int16_t)(16 * y),
                              (int16_t)(16 * x + 256), (int16_t)(16 * y + 256), (int16_t)(16 * x), (int16_t)(16 * y + 256)};
        kit::plant(e + CE_CORNERS, c, 16);
        kit::plant16(e + CE_TEXCOORDS, {0, 0, 0, 256, 256, 256, 256, 0});
        psp_write32(e + CE_COLOUR, 0xFF112233);
        return e;
    }
    static uint32_t sprite(uint32_t e) { return u32(e + CE_SPRITE); }
    static bool shown(uint32_t e) { return (u32(sprite(e)) & gfx_texture::sprite::FLAG_VISIBLE) != 0; }
    // Reads the show-once byte of the pool slot whose index the Sprite itself holds. Tests that
    // look for a fresh draw zero this byte first, so that a 1 afterwards comes from the call under
    // test.
    static uint32_t slot_used(uint32_t e) {
        return u8(files_cache::globals::SPRITE_POOL + files_cache::sprite_pool::SLOT_SHOW_ONCE +
                  files_cache::sprite_pool::SLOT_SIZE * (uint32_t)s16(sprite(e) + gfx_texture::sprite::SLOT));
    }
};

TEST_F(ElementDraw, TheDrawRecordAndItsScreenTest) {
    const uint32_t o = make(0), e = child(o, kImage);
    // Stored as 16 bits and expected back as the 32-bit value -2, which shows that the record
    // sign-extends it.
    psp_write16(e + CE_VALUE, 0xFFFE);
    psp_write16(e + CE_TEXTURE, 5);
    struct Case {
        std::vector<int16_t> corners;
        int32_t dx, dy;
        uint32_t visible;
    };
    // The screen is 480 x 272 pixels, so in sixteenths x runs from 0 to 7680 and y from 0 to 4352,
    // both ends included. The axes are judged separately over all corners: the -999 case passes
    // because one corner has x = 5 and another has y = 5. In the last case 32760 + 16 wraps to
    // -32760, which leaves every x negative.
    const std::vector<Case> cases = {
        {{-160, 0, -16, 0, -16, 16, -160, 16}, 0, 0, 0},
        {{-160, 0, -1, 0, -1, 16, -160, 16}, 0, 0, 0},
        {{-160, 0, 0, 0, 0, 16, -160, 16}, 0, 0, 1},          // touching the edge counts
        {{7680, 4352, 7700, 4352, 7700, 4400, 7680, 4400}, 0, 0, 1},
        {{7681, 0, 7700, 0, 7700, 16, 7681, 16}, 0, 0, 0},
        {{0, 4353, 16, 4353, 16, 4400, 0, 4400}, 0, 0, 0},
        {{-999, -999, 5, -999, -999, -999, -999, 5}, 0, 0, 1}, // one corner inside
        {{32760, 0, 32767, 0, 32767, 16, 32760, 16}, 16, 0, 0}, // wraps to negative x
    };
    for (const Case& k : cases) {
        kit::plant(e + CE_CORNERS, k.corners.data(), 16);
        // The 0xEE fill tells bytes the call left alone from bytes it wrote, including any it
        // wrote as zero.
        kit::fill(kRecord, DR_BYTES, 0xEE);
        const uint32_t got = call(0x65C50, {0, e, kRecord, (uint32_t)k.dx, (uint32_t)k.dy});
        std::vector<int16_t> stored(8);
        for (uint32_t i = 0; i < 8; ++i) stored[i] = (int16_t)s16(kRecord + DR_CORNERS + 2 * i);
        std::vector<int16_t> want = k.corners;
        // The cast back to 16 bits repeats the wrap of the guest's own addition, which the last
        // case depends on.
        for (uint32_t i = 0; i < 8; ++i) want[i] = (int16_t)(want[i] + (i % 2 ? k.dy : k.dx));
        EXPECT_EQ(stored, want);
        EXPECT_EQ(got, k.visible) << k.corners[0];
        EXPECT_EQ(u32(kRecord), 0xFFFFFFFFu);
        EXPECT_EQ(s16(kRecord + DR_TEXTURE), 5);
        EXPECT_EQ((int32_t)u32(kRecord + DR_VALUE), -2);
        EXPECT_EQ(kit::bytes(kRecord + 12, 4), std::vector<uint8_t>(4, 0xEE));
        // The Sprite field is not filled by this call, so whoever draws from the record has to set
        // it.
        EXPECT_EQ(kit::bytes(kRecord + DR_SPRITE, 4), std::vector<uint8_t>(4, 0xEE));
        // A hidden quad leaves the 32 bytes from offset 32 unwritten, so texture coordinates from
        // such a record must not be used after a return of 0.
        if (got == 0) {
            EXPECT_EQ(kit::bytes(kRecord + 32, 32), std::vector<uint8_t>(32, 0xEE));
        } else {
            EXPECT_EQ(kit::bytes(kRecord + 32, 16), kit::bytes(e + CE_TEXCOORDS, 16));
            for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(u32(kRecord + DR_COLOURS + 4 * i), 0xFF112233u);
        }
    }
    struct Mode {
        uint32_t mode, bits;
    };
    // Modes 0 to 3 each add one bit to the common 0x3E0: 1, 2, 4 and 0x800. Other values add none.
    // The element still has the last case's corners, which lie off screen without the shift, so
    // the flags are expected even for a quad that is not visible.
    for (const Mode& m : {Mode{0, 0x3E1}, Mode{1, 0x3E2}, Mode{2, 0x3E4}, Mode{3, 0xBE0}, Mode{4, 0x3E0},
                          Mode{0xFF, 0x3E0}}) {
        psp_write8(e + CE_OPACITY_MODE, m.mode);
        call(0x65C50, {0, e, kRecord, 0, 0});
        EXPECT_EQ(u16(kRecord + DR_FLAGS), m.bits) << m.mode;
    }
}

TEST_F(ElementDraw, TheQuadDrawingFillsTheSpriteAndMarksItsSlot) {
    const uint32_t o = make(0), e = child(o, kImage);
    const uint32_t s = sprite(e);
    ASSERT_NE(s, 0u);
    // Builds a draw record directly, without the call tested above, so flags, corners and texels
    // can be chosen freely. Only the first of the four colours is set.
    auto record = [&](uint32_t flags, std::vector<int16_t> corners, std::vector<uint16_t> tex) {
        kit::fill(kRecord, DR_BYTES, 0);
        psp_write16(kRecord + DR_FLAGS, flags);
        kit::plant(kRecord + DR_CORNERS, corners.data(), 16);
        kit::plant(kRecord + DR_TEXCOORDS, tex.data(), 16);
        psp_write32(kRecord + DR_COLOURS, 0x80FF00FF);
        psp_write32(kRecord + DR_SPRITE, s);
    };
    struct Case {
        uint32_t flags, blend;
    };
    // The lowest flag bit that is set decides the blend: 0x0003 gives 3 as 0x0001 does, not the 1
    // of 0x0002, and 0x0804 gives 2, not the 4 of 0x0800.
    for (const Case& k : {Case{0x0003, 3}, Case{0x0002, 1}, Case{0x0804, 2}, Case{0x0800, 4}, Case{0, 0}}) {
        record(k.flags, {0, 0, 16, 0, 16, 16, 0, 16}, {0, 0, 0, 0, 0, 0, 0, 0});
        // The value 9 is none of the expected results, so the case that expects 0 proves that the
        // blend was written.
        psp_write8(s + gfx_texture::sprite::BLEND, 9);
        call(0x688C4, {kRecord, 0});
        EXPECT_EQ(u8(s + gfx_texture::sprite::BLEND), k.blend) << k.flags;
    }
    // Corners in whole pixels toward zero, z from the depth, texels in
    // whole texels, the colour of corner 0.
    record(0, {-8, 31, -17, 17, 32, -32, 0, 15}, {0x0FFF, 0, 0, 0xFFF0, 1024, 0, 0, 0});
    psp_write8(files_cache::globals::SPRITE_POOL + files_cache::sprite_pool::SLOT_SHOW_ONCE +
                   files_cache::sprite_pool::SLOT_SIZE * (uint32_t)s16(s + gfx_texture::sprite::SLOT),
               0);
    psp_write32(s, u32(s) & ~gfx_texture::sprite::FLAG_VISIBLE);
    call(0x688C4, {kRecord, 32});
    // Vertices 2 and 3 swap into strip order.
    const std::vector<float> got = {f32(s + 92), f32(s + 96),  f32(s + 100), f32(s + 104), f32(s + 108),
                                    f32(s + 112), f32(s + 116), f32(s + 120), f32(s + 124), f32(s + 128),
                                    f32(s + 132), f32(s + 136)};
    // Depth 32 / 16 gives z = 2 throughout. Corner 0 at (-8, 31) becomes (0, 1) and corner 1 at
    // (-17, 17) becomes (-1, 1); rounding down would have made them -1 and -2 in x. Corner 3 comes
    // next as (0, 0), and corner 2 ends the strip as (2, -2).
    EXPECT_EQ(got, (std::vector<float>{0, 1, 2, -1, 1, 2, 0, 0, 2, 2, -2, 2}));
    EXPECT_EQ(s16(s + 152), 255);
    EXPECT_EQ(s16(s + 154), 0);
    // The far texel takes u from corner 2, 1024 / 16 = 64, and v from corner 1, 0xFFF0 / 16 =
    // 4095. The division is unsigned: read as signed, 0xFFF0 would be -16 and give -1.
    EXPECT_EQ(s16(s + 156), 64);
    EXPECT_EQ(s16(s + 158), 4095);
    EXPECT_EQ(u32(s + gfx_texture::sprite::COLOUR), 0x80FF00FFu);
    EXPECT_TRUE(shown(e));
    EXPECT_EQ(slot_used(e), 1u);

    struct Depth {
        uint32_t fn, a1;
        float f12, z;
        uint32_t marked;
    };
    // Entries taking a float depth divide it by 16 as well: 48 gives 3, and -1 ends at 0. 0x68A98
    // sets z but leaves the slot unmarked. The entries with f12 = 5 and z = 0 ignore the float, as
    // 0x688C4 does with its 7.
    for (const Depth& d : {Depth{0x688C4, 0, 7, 0.0f, 1}, Depth{0x68DA0, 0, -1.0f, 0.0f, 1},
                           Depth{0x68DA0, 0, 48.0f, 3.0f, 1}, Depth{0x68A98, 0, 16.0f, 1.0f, 0},
                           Depth{0x68948, 0, 5, 0.0f, 1}, Depth{0x68CF0, 0, 5, 0.0f, 1}}) {
        record(0, {0, 0, 16, 0, 16, 16, 0, 16}, {0, 0, 0, 0, 0, 0, 0, 0});
        psp_write8(files_cache::globals::SPRITE_POOL + files_cache::sprite_pool::SLOT_SHOW_ONCE +
                       files_cache::sprite_pool::SLOT_SIZE * (uint32_t)s16(s + gfx_texture::sprite::SLOT),
                   0);
        // 99 is no expected depth, so a z of 0 must have been written by the call.
        psp_write_f32(s + 100, 99.0f);
        psp_cpu.fpr[12] = d.f12;
        call(d.fn, {kRecord, d.a1});
        EXPECT_EQ(f32(s + 100), d.z) << std::hex << d.fn;
        EXPECT_EQ(slot_used(e), d.marked) << std::hex << d.fn;
    }
    // The pointer-only entries draw nothing.
    for (uint32_t fn : {0x68948u, 0x68998u}) {
        record(0, {0, 0, 16, 0, 16, 16, 0, 16}, {0, 0, 0, 0, 0, 0, 0, 0});
        psp_write8(files_cache::globals::SPRITE_POOL + files_cache::sprite_pool::SLOT_SHOW_ONCE +
                       files_cache::sprite_pool::SLOT_SIZE * (uint32_t)s16(s + gfx_texture::sprite::SLOT),
                   0);
        const std::vector<uint8_t> before = kit::bytes(s, 180);
        // 0x68948 drew in the table above with a second argument of 0; with 5 it must leave all
        // 180 compared bytes of the Sprite unchanged.
        call(fn, {kRecord, 5});
        EXPECT_EQ(kit::bytes(s, 180), before);
        EXPECT_EQ(slot_used(e), 0u);
    }
}

// Calls the walk over an object's children (0x661A0) and checks depth, draw counter and blend
// together, since one pass through the tree sets all three. The later parts reuse the same tree
// with other owner flags.
TEST_F(ElementDraw, ChildrenAreDrawnByKindAndFlags) {
    const uint32_t o = make(0, 2);
    psp_write32(kBundle + gfx_bundles::graphics_bundle::DEPTH, 1);
    psp_write32(kBundle + gfx_bundles::graphics_bundle::DRAW_COUNTER, 5);
    const uint32_t img = child(o, kImage), flat = child(o, kFlat), lab = child(o, kLabelled);
    const uint32_t nest = child(o, kNested), col = child(o, kColour);
    const uint32_t inner_owner = make(0, 0, 0x0103);
    psp_write32(nest + CE_NESTED, inner_owner);
    const uint32_t inner = child(inner_owner, kImage, 50, 50);
    psp_write8(o + DO_BLEND, 3);
    psp_write16(img + CE_DEPTH, 16);
    call(0x661A0, {kBundle, o});
    // Images through their Sprites, in list order, the nested one too.
    for (uint32_t e : {img, flat, lab, inner}) EXPECT_TRUE(shown(e)) << e;
    // The object's depth plus the bundle's, times 256, plus the running counter: (2 + 1) * 256 + 5
    // = 773. The 256 keeps a deeper object's images apart from a shallower one's as long as the
    // counter stays below 256.
    EXPECT_EQ(f32(sprite(img) + gfx_texture::sprite::POS_Z), (float)((2 + 1) * 256 + 5));
    EXPECT_EQ(f32(sprite(img) + 100), 1.0f);          // depth 16 / 16
    EXPECT_EQ(f32(sprite(flat) + gfx_texture::sprite::POS_Z), 0.0f); // labels 0x40B..0x410: no depth, no count
    EXPECT_EQ(f32(sprite(lab) + gfx_texture::sprite::POS_Z), (float)((2 + 1) * 256 + 6));
    // The nested object uses its own depth 0, not its parent's 2, but goes on with the shared
    // counter: 256 + 7 = 263.
    EXPECT_EQ(f32(sprite(inner) + gfx_texture::sprite::POS_Z), (float)((0 + 1) * 256 + 7));
    EXPECT_EQ(u32(kBundle + gfx_bundles::graphics_bundle::DRAW_COUNTER), 8u);
    // The blend reaches children of every kind, with or without a Sprite, and passes through the
    // nested object to its own child.
    for (uint32_t e : {img, flat, lab, nest, col}) EXPECT_EQ(u8(e + CE_BLEND), 3u);
    EXPECT_EQ(u8(inner_owner + DO_BLEND), 3u);
    EXPECT_EQ(u8(inner + CE_BLEND), 3u);

    // Owner flag 0x0200: labelled images lose their draw bit and are skipped.
    for (uint32_t e : {img, lab}) psp_write32(sprite(e), u32(sprite(e)) & ~gfx_texture::sprite::FLAG_VISIBLE);
    // The two images start in opposite states, the plain one hidden and the labelled one shown, so
    // both checks below need a real change.
    psp_write32(sprite(lab), u32(sprite(lab)) | gfx_texture::sprite::FLAG_VISIBLE);
    psp_write16(o + DO_FLAGS, 0x0203);
    call(0x661A0, {kBundle, o});
    EXPECT_TRUE(shown(img));
    EXPECT_FALSE(shown(lab));
    // Owner flag 0x0020 or 0x8000: nothing drawn, bits as they were, blend still handed.
    for (uint32_t flags : {0x0023u, 0x8003u}) {
        psp_write16(o + DO_FLAGS, flags);
        // A blend other than the earlier 3 shows that it is handed down again although nothing is
        // drawn.
        psp_write8(o + DO_BLEND, 4);
        psp_write32(sprite(img), u32(sprite(img)) & ~gfx_texture::sprite::FLAG_VISIBLE);
        const uint32_t count = u32(kBundle + gfx_bundles::graphics_bundle::DRAW_COUNTER);
        call(0x661A0, {kBundle, o});
        EXPECT_FALSE(shown(img));
        EXPECT_EQ(u32(kBundle + gfx_bundles::graphics_bundle::DRAW_COUNTER), count);
        EXPECT_EQ(u8(img + CE_BLEND), 4u);
    }
}

TEST_F(ElementDraw, LabelsFromTheFlatRangeGetNoDepth) {
    const uint32_t o = make(0, 1);
    const uint32_t e = child(o, kFlat);
    struct Case {
        int16_t label;
        bool flat;
    };
    // Both ends of the range, 0x40B and 0x410, belong to it; the labels just outside get a depth
    // and advance the counter by one.
    for (const Case& k : {Case{0x40A, false}, Case{0x40B, true}, Case{0x410, true}, Case{0x411, false}}) {
        plant_element(kFlat, Element{.kind = 1, .label = k.label});
        // -5 cannot come from the depth formula here, so finding it afterwards means the depth was
        // never written.
        psp_write_f32(sprite(e) + gfx_texture::sprite::POS_Z, -5.0f);
        const uint32_t count = u32(kBundle + gfx_bundles::graphics_bundle::DRAW_COUNTER);
        call(0x660A0, {kBundle, o, e});
        EXPECT_EQ(u32(kBundle + gfx_bundles::graphics_bundle::DRAW_COUNTER), count + (k.flat ? 0 : 1)) << k.label;
        EXPECT_EQ(f32(sprite(e) + gfx_texture::sprite::POS_Z) == -5.0f, k.flat) << k.label;
        EXPECT_EQ(slot_used(e), 1u);
    }
}

TEST_F(ElementDraw, ElementFlagsClipsAndHandlers) {
    const uint32_t o = make(0, 0, 0x0003);
    const uint32_t e = child(o, kImage), lab = child(o, kLabelled);
    struct Case {
        uint32_t e, flags, flags_after;
        bool drawn;
    };
    // 0x0002 hides an element. 0x4000 is added in two cases: to an element with 0x8000, which is
    // still drawn, and to a labelled one with 0x0001, which is not. Without a label 0x0001 changes
    // nothing.
    for (const Case& k : {Case{e, 0x0002, 0x0002, false}, Case{e, 0x8000, 0xC000, true},
                          Case{lab, 0x0001, 0x4001, false}, Case{e, 0x0001, 0x0001, true},
                          Case{e, 0x0004, 0x0004, true}}) {
        psp_write16(k.e + CE_FLAGS, k.flags);
        psp_write8(files_cache::globals::SPRITE_POOL + files_cache::sprite_pool::SLOT_SHOW_ONCE +
                       files_cache::sprite_pool::SLOT_SIZE * (uint32_t)s16(sprite(k.e) + gfx_texture::sprite::SLOT),
                   0);
        call(0x660A0, {kBundle, o, k.e});
        EXPECT_EQ(u16(k.e + CE_FLAGS), k.flags_after) << k.flags;
        EXPECT_EQ(slot_used(k.e), k.drawn ? 1u : 0u) << k.flags;
        // Cleared because both elements are drawn again below, where leftover flags would alter
        // the result.
        psp_write16(k.e + CE_FLAGS, 0);
    }
    // An owner rectangle clips its images, in whole pixels.
    psp_write8(o + DO_RECT_MODE, 1);
    // The first corner (-24, 40) gives the origin (-1, 2), cut toward zero. The size is the
    // distance to the third corner (312, -8), taken before dividing: 336 / 16 = 21 wide, and 48 /
    // 16 = 3 high with the sign dropped.
    kit::plant16(o + DO_CORNERS, {(uint16_t)-24, 40, 0, 0, 312, (uint16_t)-8});
    call(0x660A0, {kBundle, o, e});
    EXPECT_EQ(f32(sprite(e) + 44), -1.0f);
    EXPECT_EQ(f32(sprite(e) + 48), 2.0f);
    EXPECT_EQ(f32(sprite(e) + 56), 21.0f);
    EXPECT_EQ(f32(sprite(e) + 60), 3.0f);
    EXPECT_NE(u32(sprite(e)) & 0x4, 0u);
    // A kind handler's draw function decides; a kind without one hides the quad.
    fake_logged(kDrawFn, "draw", 1);
    // The handler table has a pair of words for each kind, the draw function second. Kind 2 gets
    // one and kind 3 none; the single logged call shows that just kind 2 reached it, and neither
    // marks the quad's slot.
    kit::plant32(gfx_bundles::globals::EXT_HANDLERS + 8 * 2, {0, kDrawFn});
    kit::plant32(gfx_bundles::globals::EXT_HANDLERS + 8 * 3, {0, 0});
    for (uint32_t kind : {2u, 3u}) {
        psp_write8(e + CE_KIND, kind);
        psp_write8(files_cache::globals::SPRITE_POOL + files_cache::sprite_pool::SLOT_SHOW_ONCE +
                       files_cache::sprite_pool::SLOT_SIZE * (uint32_t)s16(sprite(e) + gfx_texture::sprite::SLOT),
                   0);
        call(0x660A0, {kBundle, o, e});
        EXPECT_EQ(slot_used(e), 0u);
    }
    EXPECT_EQ(calls().log.size(), 1u);
    // An image that got no Sprite is drawn through nothing.
    psp_write8(e + CE_KIND, 0);
    // The missing Sprite must be counted as a refusal without using up a draw count, and must not
    // stop the walk before the labelled sibling.
    psp_write32(e + CE_SPRITE, 0);
    const uint32_t count = u32(kBundle + gfx_bundles::graphics_bundle::DRAW_COUNTER);
    call(0x661A0, {kBundle, o});
    EXPECT_EQ(u32(kBundle + gfx_bundles::graphics_bundle::DRAW_COUNTER), count + 1); // the labelled sibling only
    EXPECT_EQ(disp_refusals(DISP_REFUSE_NO_SPRITE), 1u);
}

TEST_F(ElementDraw, TheDisplayListIsDrawnInOrderAndDrawBitsCleared) {
    // A stale 9 shows that drawing the list restarts the counter at 1, even when the list is
    // empty.
    psp_write32(kBundle + gfx_bundles::graphics_bundle::DRAW_COUNTER, 9);
    call(0x662FC, {kBundle});
    EXPECT_EQ(u32(kBundle + gfx_bundles::graphics_bundle::DRAW_COUNTER), 1u);
    struct Case {
        uint32_t flags;
        bool drawn;
    };
    std::vector<uint32_t> images;
    // An object is drawn from the list when it has 0x0001 or 0x0002 and lacks 0x0100. The nested
    // object with 0x0103 in an earlier test was still drawn through its parent, so 0x0100 holds
    // back just the list's own pass.
    const std::vector<Case> cases = {{0x4000, false}, {0x4001, true}, {0x0101, false}, {0x0002, true}, {0, false}};
    for (const Case& k : cases) images.push_back(child(make(0, 0, k.flags), kImage));
    call(0x662FC, {kBundle});
    float depth = 0;
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(shown(images[i]), cases[i].drawn) << cases[i].flags;
        if (cases[i].drawn) {
            // Each drawn image must lie above the one before, which follows from the counter
            // growing in list order. Two images take it from 1 to 3.
            EXPECT_GT(f32(sprite(images[i]) + gfx_texture::sprite::POS_Z), depth);
            depth = f32(sprite(images[i]) + gfx_texture::sprite::POS_Z);
        }
    }
    EXPECT_EQ(u32(kBundle + gfx_bundles::graphics_bundle::DRAW_COUNTER), 3u);
    call(0x662B0, {kBundle, 0});

    // Clearing a tree's draw bits: nested images too, other bits stay.
    const uint32_t top = make(0), nested = make(0);
    const uint32_t img = child(top, kImage), nest = child(top, kNested), col = child(top, kColour);
    psp_write32(nest + CE_NESTED, nested);
    // The colour child is given a nested object too, so the clearing has to follow that link for
    // this kind as well as for kNested.
    psp_write32(col + CE_NESTED, make(0));
    const uint32_t inner = child(nested, kImage);
    const uint32_t other = child(u32(col + CE_NESTED), kImage);
    for (uint32_t e : {img, inner, other})
        psp_write32(sprite(e), u32(sprite(e)) | gfx_texture::sprite::FLAG_VISIBLE | 0x40);
    // Starts from one object and must reach images one level down through both links; bit 0x40 was
    // set beside the draw bit to show that nothing else in the flag word is lost.
    call(0x66358, {kBundle, top});
    for (uint32_t e : {img, inner, other})
        EXPECT_EQ(u32(sprite(e)) & (8u | 0x40), 0x40u);
}

} // namespace
