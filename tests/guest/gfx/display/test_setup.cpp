// The element set-up (quads, Sprite and texture, colour, blend code, the
// handler, callback and sound hook in order, the refusals for a missing
// Sprite or texture) and the child element lookups.
#include "display_kit.h"

using namespace display_kit;

namespace {

// Plants two small animations and lets each test run one element set-up on a record it writes
// itself. set_up plants the record, makes a fresh child of owner, fills chosen fields with 0xEE
// and only then calls the set-up, so a field that is left alone still reads 0xEE. The children
// pile up on the one owner during a test, and the Sprite pool, texture slots and handler table are
// shared by the set-ups that follow, so the order of the planting matters.
class ElementSetup : public DisplayTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(DisplayTest::SetUp());
        Package p;
        p.anims.push_back({"a", 1, 1, {0}});
        p.anims.push_back({"b", 1, 1, {32, 64}});
        plant_package(p);
        owner = make(0);
        // A record's texture index picks one of these hashes. Only 0x3333 is cached, as a 64 by 32
        // texture, so index 2 succeeds and index 1 stands for a texture that is not there.
        kit::plant32(kBundle + gfx_bundles::graphics_bundle::SLOTS, {0x1111, 0x2222, 0x3333});
        plant_textures({{0x3333, {0x09000000, 64, 32}}});
        kit::plant32(gfx_bundles::globals::EXT_HANDLERS, {0, 0});
    }
    // The set-up of a fresh element for part 1 of animation 1 (element
    // record at halfword 64), factors sx and sy.
    uint32_t set_up(const Element& rec, uint32_t sx = 100, uint32_t sy = 100, uint32_t callback = 0) {
        plant_element(64, rec);
        const uint32_t e = call(0x6839C, {kBundle, owner, 1, 0});
        // The fill has to sit between the creating call and the set-up: earlier it could be
        // overwritten by the creation, later it would wipe the results.
        kit::fill(e + CE_COLOUR, 4, 0xEE);
        kit::fill(e + CE_TEXTURE, 4, 0xEE);
        kit::fill(e + CE_BASE_QUAD, 32, 0xEE);
        kit::fill(e + CE_BLEND, 1, 0xEE);
        const uint32_t sp = psp_cpu.gpr[PSP_SP];
        // The call takes eleven arguments. The first eight go in registers, the last three are
        // read from the guest stack, so they are planted at the stack pointer.
        kit::plant32(sp, {sy, owner + DO_BINDING, callback});
        // Animation and part are both passed as 0x10001. The tests expect 1 in CE_ANIM and
        // CE_PART, so only the low halfword may count.
        EXPECT_EQ(call(0x684E8, {kBundle, e, kEntry, 0x10001, 7, 0x10001, 0, sx}), 1u);
        return e;
    }
    static std::vector<int32_t> quad(uint32_t at) {
        std::vector<int32_t> v;
        for (uint32_t i = 0; i < 8; ++i) v.push_back(s16(at + 2 * i));
        return v;
    }
    // Corners run (0,0), (0,h), (w,h), (w,0) as x, y pairs, in sixteenths of a pixel.
    static std::vector<int32_t> box(int32_t w, int32_t h) { return {0, 0, 0, h, w, h, w, 0}; }
    uint32_t owner = 0;
};

TEST_F(ElementSetup, ImagesGetASpriteAndTheirQuads) {
    struct Case {
        int16_t w, h, texture;
        uint32_t sx, sy;
        int32_t qw, qh;
    };
    // Without a texture the size is record size * factor / 100, cut to a whole pixel and then
    // times 16: 33 at 50 gives 16 and so 256, not 264, and -33 gives -256 because the cut is
    // towards zero. 2048 * 16 wraps to -32768 in a signed halfword. With texture 2 the cached 64
    // by 32 gives 1024 by 512, and both the record size and the factors are ignored.
    for (const Case& k : {Case{30, 20, -1, 150, 50, 720, 160}, Case{33, 20, -1, 50, 100, 256, 320},
                          Case{-33, 20, -1, 50, 100, -256, 320}, Case{2048, 1, -1, 100, 100, -32768, 16},
                          Case{30, 20, 2, 150, 50, 1024, 512}}) {
        const uint32_t e = set_up(Element{.kind = 1, .w = k.w, .h = k.h, .texture = k.texture}, k.sx, k.sy);
        EXPECT_EQ(quad(e + CE_BASE_QUAD), box(k.qw, k.qh)) << k.w << " " << k.texture;
        EXPECT_EQ(quad(e + CE_QUAD), box(k.qw, k.qh));
        EXPECT_EQ(s16(e + CE_TEXTURE), k.texture);
        EXPECT_EQ(s16(e + CE_WORD246), -1);
        const uint32_t s = u32(e + CE_SPRITE);
        ASSERT_NE(s, 0u);
        EXPECT_EQ(u32(s) & 1, 1u);
        if (k.texture >= 0) {
            EXPECT_EQ(u32(s + 4), 0x3333u);
            EXPECT_EQ(u32(s + gfx_texture::sprite::DATA), 0x09000000u);
        }
        // An image leaves the colour field alone; only the colour rectangle below writes it.
        EXPECT_EQ(kit::bytes(e + CE_COLOUR, 4), std::vector<uint8_t>(4, 0xEE));
    }
    // The common fields.
    const uint32_t e = set_up(Element{.kind = 1, .w = 1, .h = 1, .time_scale = 55}, 120, 130, 0);
    EXPECT_EQ(u32(e + CE_CALLBACK), 0u);
    EXPECT_EQ(u16(e + CE_ANIM), 1u);
    EXPECT_EQ(u32(e + CE_LAYER), 7u);
    EXPECT_EQ(u16(e + CE_PART), 1u);
    EXPECT_EQ(u32(e + CE_ENTRY), kEntry);
    // The part list and CE_OFFSET count in halfwords while CE_RECORD is an address, so offset 64
    // lies 128 bytes into the element area.
    EXPECT_EQ(u32(e + CE_OFFSET), 64u);
    EXPECT_EQ(u32(e + CE_RECORD), kElements + 128);
    EXPECT_EQ(s16(e + CE_TIME_SCALE), 55);
    EXPECT_EQ(s16(e + CE_SIZE_X), 120);
    EXPECT_EQ(s16(e + CE_SIZE_Y), 130);
    EXPECT_EQ(u32(e + CE_TRACKS), kTrackData);
}

TEST_F(ElementSetup, ColourRectanglesBlendCodesAndOtherKinds) {
    // The value 40 is a halfword index into the colour data. The five halfwords there are width,
    // height and three colour components, so 3 by 2 becomes a quad of 48 by 32.
    kit::plant16(kColours + 2 * 40, {3, 2, 0x12, 0x34, 0x56});
    uint32_t e = set_up(Element{.kind = 4, .value = 40});
    EXPECT_EQ(u32(e + CE_COLOUR), 0x00123456u);
    EXPECT_EQ(quad(e + CE_BASE_QUAD), box(48, 32));
    EXPECT_EQ(s16(e + CE_TEXTURE), -1);
    EXPECT_EQ(s16(e + CE_WORD246), -1);
    EXPECT_EQ(u32(e + CE_SPRITE), 0u);
    // Sign-extended components OR-ed unmasked.
    kit::plant16(kColours + 2 * 40, {3, 2, 0x12, 0xFFFF, 0x56});
    e = set_up(Element{.kind = 4, .value = 40});
    // 0xFFFF is read as -1, and shifted up by 8 it is 0xFFFFFF00. OR-ing in 0x120000 and 0x56
    // gives 0xFFFFFF56, so the first component is lost under the sign bits.
    EXPECT_EQ(u32(e + CE_COLOUR), 0xFFFFFF56u);
    // Kind 3 writes none of the kind fields.
    e = set_up(Element{.kind = 3, .w = 5, .h = 5});
    EXPECT_EQ(kit::bytes(e + CE_BASE_QUAD, 32), std::vector<uint8_t>(32, 0xEE));
    EXPECT_EQ(kit::bytes(e + CE_TEXTURE, 4), std::vector<uint8_t>(4, 0xEE));
    struct Blend {
        int16_t label;
        uint32_t code;
    };
    // Labels 0x400 to 0x409 select a code: half the distance from 0x400, plus 1, with 0x80 added
    // for odd labels. 0x407 gives 3 + 1 = 4 and so 0x84. Labels on either side of the range leave
    // the byte at its 0xEE fill.
    for (const Blend& b : {Blend{0x400, 1}, Blend{0x402, 2}, Blend{0x404, 3}, Blend{0x406, 4}, Blend{0x408, 5},
                           Blend{0x401, 0x81}, Blend{0x403, 0x82}, Blend{0x405, 0x83}, Blend{0x407, 0x84},
                           Blend{0x409, 0x85}, Blend{0x40A, 0xEE}, Blend{0x3FF, 0xEE}, Blend{0, 0xEE}}) {
        e = set_up(Element{.kind = 3, .label = b.label});
        EXPECT_EQ(u8(e + CE_BLEND), b.code) << b.label;
    }
}

TEST_F(ElementSetup, HandlerCallbackAndSoundHookInThatOrder) {
    fake_logged(kCreateFn, "create", 0x55);
    fake_logged(kCallbackFn, "callback");
    fake_logged(kHookFn, "hook");
    // Handler entries are 8 bytes each and are picked by the first byte of the owner's binding,
    // here 6. What the create function returns, 0x55, must end up in CE_HANDLER.
    kit::plant32(gfx_bundles::globals::EXT_HANDLERS + 8 * 6, {kCreateFn, 0});
    psp_write8(owner + DO_BINDING, 6);
    kit::plant32(gfx_bundles::globals::CUE_HOOK, {kHookFn});
    uint32_t e = set_up(Element{.kind = 2, .value = 7}, 100, 100, kCallbackFn);
    const std::string el = std::to_string(e), binding = std::to_string(owner + DO_BINDING);
    EXPECT_EQ(calls().log, (std::vector<std::string>{"create(" + el + "," + binding + ")", "callback(" + el + ",1)",
                                                     "hook(7,0)"}));
    EXPECT_EQ(u8(e + CE_KIND), 6u);
    EXPECT_EQ(u32(e + CE_HANDLER), 0x55u);
    // Without a hook nothing plays; other kinds never play.
    calls().log.clear();
    kit::plant32(gfx_bundles::globals::CUE_HOOK, {0});
    // The binding byte is still 6, so the create function is logged for both elements. No callback
    // is passed, and thus a sound would be the only other entry in the log.
    const uint32_t quiet = set_up(Element{.kind = 2, .value = 7});
    kit::plant32(gfx_bundles::globals::CUE_HOOK, {kHookFn});
    const uint32_t nested = set_up(Element{.kind = 3, .value = 7});
    EXPECT_EQ(calls().log, (std::vector<std::string>{"create(" + std::to_string(quiet) + "," + binding + ")",
                                                     "create(" + std::to_string(nested) + "," + binding + ")"}));
}

TEST_F(ElementSetup, AnImageWithoutSpriteOrTextureIsNeverHandedToTheSprite) {
    // No free Sprite: nothing is written through the missing one.
    for (uint32_t i = 0; i < 640; ++i) psp_write32(files_cache::globals::SPRITE_POOL + 8 + 188 * i, 1);
    uint32_t e = set_up(Element{.kind = 1, .texture = 2});
    EXPECT_EQ(u32(e + CE_SPRITE), 0u);
    // The texture itself was found, so the quads keep its size although there is no Sprite to draw
    // it.
    EXPECT_EQ(quad(e + CE_BASE_QUAD), box(1024, 512));
    EXPECT_EQ(disp_refusals(DISP_REFUSE_NO_SPRITE), 1u);
    // A write through the null Sprite pointer would land at guest address 0 and show up here.
    EXPECT_EQ(u32(0), 0u);
    for (uint32_t i = 0; i < 640; ++i) psp_write32(files_cache::globals::SPRITE_POOL + 8 + 188 * i, 0);
    // A texture that is not cached: the Sprite goes back, the quads are empty.
    const uint32_t used = u16(files_cache::globals::SPRITE_POOL + 0x1E000);
    e = set_up(Element{.kind = 1, .texture = 1});
    EXPECT_EQ(u32(e + CE_SPRITE), 0u);
    EXPECT_EQ(quad(e + CE_BASE_QUAD), box(0, 0));
    EXPECT_EQ(u16(files_cache::globals::SPRITE_POOL + 0x1E000), used);
    EXPECT_EQ(disp_refusals(DISP_REFUSE_NO_TEXTURE), 1u);
    // Both are then updated, drawn and removed without reaching a Sprite.
    psp_write16(e + CE_OPACITY, 100);
    call(0x661A0, {kBundle, owner});
    call(0x66358, {kBundle, owner});
    call(0x67B10, {kBundle, owner});
    EXPECT_EQ(u16(files_cache::globals::SPRITE_POOL + 0x1E000), used);
    // A cached texture right after takes its Sprite as usual.
    e = set_up(Element{.kind = 1, .texture = 2});
    EXPECT_NE(u32(e + CE_SPRITE), 0u);
    // The count is still 1 from the earlier failure, so this set-up was not refused.
    EXPECT_EQ(disp_refusals(DISP_REFUSE_NO_TEXTURE), 1u);
}

// ---- lookups ----------------------------------------------------------------------------------

class ChildLookups : public ElementSetup {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ElementSetup::SetUp());
        // Empties the owner first, so the lookups meet only the children added below, in the order
        // they are added.
        call(0x67B10, {kBundle, owner});
        // Records: halfword offsets 100 + 16 * i for kind / label pairs.
        const std::vector<std::pair<int16_t, int16_t>> recs = {{3, 1}, {1, 5}, {1, 2}, {3, 3}, {1, 9}, {3, 1}, {1, 2}};
        for (size_t i = 0; i < recs.size(); ++i)
            plant_element(100 + 16 * (uint32_t)i, Element{.kind = recs[i].first, .label = recs[i].second});
        n1 = make(0);
        n2 = make(0);
        n3 = make(0);
        // The order of these calls is the search order. c0 comes before c1, so a deep search meets
        // label 5 inside n1 before the direct child with the same label.
        c0 = add(owner, 0, 0, n1);   // kind 3, label 1, nested n1: labels 5, 2
        add(n1, 1, 0);
        add(n1, 2, 1);
        c1 = add(owner, 1, 1);       // label 5
        c2 = add(owner, 3, 2, n2);   // kind 3, label 3, flag 0x0004: n2 not searched
        psp_write16(c2 + CE_FLAGS, CEF_OFF);
        add(n2, 4, 0);               // label 9
        c3 = add(owner, 5, 3, 0);    // kind 3, label 1, no nested object
        c4 = add(owner, 5, 4, n3);   // kind 3, label 1, nested n3: label 2
        n3_child = add(n3, 6, 0);
    }
    uint32_t add(uint32_t o, uint32_t rec, uint32_t part, uint32_t nested = 0) {
        // Makes a bare child and writes record, part and nested object by hand, without the
        // element set-up. The lookups can thus be tested on a tree that no animation step has
        // built.
        const uint32_t e = call(0x6839C, {kBundle, o, 0xFFFFFFFFu, 0});
        psp_write32(e + CE_RECORD, kElements + 2 * (100 + 16 * rec));
        psp_write16(e + CE_PART, part);
        psp_write32(e + CE_NESTED, nested);
        return e;
    }
    uint32_t n1 = 0, n2 = 0, n3 = 0, c0 = 0, c1 = 0, c2 = 0, c3 = 0, c4 = 0, n3_child = 0;
};

TEST_F(ChildLookups, ByLabelDepthFirstOrDirectOnly) {
    const uint32_t n1_first = children(n1)[0], n1_second = children(n1)[1];
    struct Case {
        uint32_t label, opts, want;
    };
    // With option 0 a child is compared first and its nested object searched before the next
    // sibling; with option 1 nested objects are skipped. Label 9 exists only in n2, below the
    // switched-off c2, and is not found. The case 0x10005 with option 0x10000 shows that the upper
    // halfwords of both are ignored.
    for (const Case& k : {Case{5, 0, n1_first}, Case{5, 1, c1}, Case{1, 0, c0}, Case{2, 0, n1_second}, Case{2, 1, 0},
                          Case{9, 0, 0}, Case{0x10005, 0x10000, n1_first}, Case{7, 0, 0}}) {
        EXPECT_EQ(call(0x663D4, {kBundle, owner, k.label, k.opts}), k.want) << k.label << " " << k.opts;
    }
    // Paths: the first label-1 child's nested object has no 9; the later
    // label-1 sibling without an object is passed over; the one with n3 holds 2.
    struct Path {
        std::vector<int16_t> labels;
        uint32_t want;
    };
    // Each label of a path is matched against direct children only, and -1 ends the path. That is
    // why {5, -1} gives c1 here while the deep search above gives the child of n1.
    for (const Path& p : {Path{{1, 2, -1}, n1_second}, Path{{1, -1}, c0}, Path{{3, 9, -1}, 0}, Path{{1, 7, -1}, 0},
                          Path{{5, -1}, c1}}) {
        kit::plant(kArgs, p.labels.data(), 2 * p.labels.size());
        EXPECT_EQ(call(0x664E4, {kBundle, owner, kArgs}), p.want) << p.labels[0] << " " << p.labels[1];
    }
    // With label 2 gone from n1, the path must back out of c0, pass c3, which has no nested
    // object, and go on to c4, whose n3 still holds a label 2.
    call(0x67A68, {kBundle, n1, n1_second});
    kit::plant16(kArgs, {1, 2, 0xFFFF});
    EXPECT_EQ(call(0x664E4, {kBundle, owner, kArgs}), n3_child);
    // By part index: direct children only.
    EXPECT_EQ(call(0x665DC, {0, owner, 2}), c2);
    EXPECT_EQ(call(0x665DC, {0, owner, 0x10004}), c4);
    EXPECT_EQ(call(0x665DC, {0, owner, 9}), 0u);
    const uint32_t empty = make(0);
    EXPECT_EQ(call(0x663D4, {kBundle, empty, 1, 0}), 0u);
    EXPECT_EQ(call(0x664E4, {kBundle, empty, kArgs}), 0u);
    EXPECT_EQ(call(0x666B8, {kBundle, empty, 1, kArgs, 0}), 0xFFFFFFFFu);
}

TEST_F(ChildLookups, PositionsOfChildElements) {
    kit::plant16(kArgs, {0xAAAA, 0xBBBB});
    EXPECT_EQ(call(0x666B8, {kBundle, 0, 5, kArgs, 0}), 0xFFFFFFFFu);
    EXPECT_EQ(call(0x666B8, {kBundle, owner, 7, kArgs, 0}), 0xFFFFFFFFu);
    // Both failures, a null object and an unknown label, must leave the output halfwords as they
    // were.
    EXPECT_EQ(kit::bytes(kArgs, 4), (std::vector<uint8_t>{0xAA, 0xAA, 0xBB, 0xBB}));
    kit::plant16(c0 + CE_POS_X, {12, (uint16_t)-3});
    // c0 has a nested object and answers 2 with its stored position; c1, an image, answers 1 below
    // with a position worked out from its corners.
    EXPECT_EQ(call(0x666B8, {kBundle, owner, 1, kArgs, 0}), 2u);
    EXPECT_EQ(s16(kArgs), 12);
    EXPECT_EQ(s16(kArgs + 2), -3);
    struct Case {
        std::vector<int16_t> corners;
        int32_t x, y;
    };
    // The result is the corner sum divided by 64, that is the mean of four in sixteenths. It is
    // cut towards zero: -260 / 64 gives -4, where a shift would give -5. The sum is kept in a
    // signed halfword, so 30000 + 30000 becomes -5536 and the result -86.
    for (const Case& k : {Case{{-1, -1, -1, -1, -1, -1, -1, -1}, 0, 0}, Case{{16, 0, 32, 0, 48, 64, 64, 64}, 2, 2},
                          Case{{-64, -65, -64, -65, -64, -65, -64, -65}, -4, -4},
                          Case{{30000, 0, 30000, 0, 0, 0, 0, 0}, -86, 0}}) {
        kit::plant(c1 + CE_CORNERS, k.corners.data(), 16);
        EXPECT_EQ(call(0x666B8, {kBundle, owner, 5, kArgs, 1}), 1u);
        EXPECT_EQ(s16(kArgs), k.x) << k.corners[0];
        EXPECT_EQ(s16(kArgs + 2), k.y) << k.corners[0];
    }
}

} // namespace
