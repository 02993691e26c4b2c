// Text elements: emission with the text Sprite of the first element, the
// clearing of the list, the destructor, showing and hiding all, and the
// refused steps (no element block, a page past the font's tables, a list
// shorter than its count).
#include "text_kit.h"

namespace {

using namespace text_kit;

// Drives the guest routines that append a text element (0x85E4), clear the list (0x7E74), destroy
// the text (0x7F48), show or hide its elements (0x7FB4) and read the current page (0x8008).
// Emission allocates an element, links it and, when it is the first, takes one Sprite from the
// pool for the whole text. Clearing gives that Sprite back before freeing the elements. The kit's
// heap, pool and file records let the tests check the order and number of these steps.
constexpr uint32_t kPen = kRecs, kBox = kRecs + 0x10, kPos = kRecs + 0x20, kSize = kRecs + 0x30;

// Plants the four input records afresh and returns the new element's address, or 0 when no block
// was available. The cell is fixed at (48, 32), 9 x 16, so callers vary only page, pen and box.
uint32_t emit(uint32_t page, float x, float y, float adv = 10.0f, float line = 16.0f) {
    kit::plant_f32(kPen, {x, y, 2.5f});
    kit::plant_f32(kBox, {adv, line});
    kit::plant16(kPos, {48, 32});
    kit::plant16(kSize, {9, 16});
    return kit::call(0x85E4, {kText, page, kPen, kBox, kPos, kSize});
}

// Placement and style of the text, so the Sprite's copy can be checked.
void style_text() {
    // Ten consecutive floats: position (1, 2, 3), offset (10, 20, 30) and clip rectangle (4, 5,
    // 100, 50). The values differ so that a copy into the wrong Sprite field shows up.
    kit::plant_f32(kText + TXO_POS, {1.0f, 2.0f, 3.0f, 10.0f, 20.0f, 30.0f, 4.0f, 5.0f, 100.0f, 50.0f});
    kit::plant_f32(kText + TXO_SCALE, {2.0f, 3.0f, 45.0f});
    kit::plant32(kText + TXO_COLOUR, {0xFF112233});
    kit::plant_f32(kText + TXO_ALIGN, {5.0f, 0.5f, 0.25f});
}

TEST_F(TextTest, FirstElementCarriesTheTextSprite) {
    style_text();
    const kit::Preserved saved = kit::preserved();
    const uint32_t e0 = emit(0, 12.0f, 8.0f);
    EXPECT_TRUE(kit::preserved() == saved);
    // The return value must also be the element linked into the text's list.
    ASSERT_EQ(elements(), (std::vector<uint32_t>{e0}));
    const uint32_t s = sprite(0);
    EXPECT_EQ(u32(e0 + TXE_SPRITE), s);
    EXPECT_EQ(u32(e0 + TXE_OWN_SPRITE), s);
    EXPECT_EQ(u32(e0 + TXE_FLAGS), 0x2u);
    EXPECT_EQ(placed(e0), (Placed{12, 8, 10, 16, 48, 32}));
    EXPECT_EQ(u32(e0 + TXE_PAGE_DATA), kPageData);
    EXPECT_EQ(u32(e0 + TXE_COLOUR), 0xFF112233u);
    EXPECT_EQ(st().pool.taken_hash, (std::vector<uint32_t>{kPageHash}));
    // The Sprite: shown, pointing back, placed and styled as the text.
    EXPECT_EQ(u32(s + gfx_texture::sprite::FLAGS), 0x3u | 8u | 0x4u);
    EXPECT_EQ(u32(s + gfx_texture::sprite::PARTS), kText);
    EXPECT_EQ(f32(s + gfx_texture::sprite::POS), 1.0f);
    EXPECT_EQ(f32(s + gfx_texture::sprite::POS + 8), 3.0f);
    // The Sprite's offset is the text's offset plus its alignment: 10 + 5, 20 + 0.5 and 30 + 0.25.
    EXPECT_EQ(f32(s + gfx_texture::sprite::OFFSET), 15.0f);
    EXPECT_EQ(f32(s + gfx_texture::sprite::OFFSET + 4), 20.5f);
    EXPECT_EQ(f32(s + gfx_texture::sprite::OFFSET + 8), 30.25f);
    EXPECT_EQ(f32(s + gfx_texture::sprite::SCALE_X), 2.0f);
    EXPECT_EQ(f32(s + gfx_texture::sprite::SCALE_X + 4), 3.0f);
    EXPECT_EQ(f32(s + gfx_texture::sprite::ROTATION), 45.0f);
    EXPECT_EQ(u32(s + gfx_texture::sprite::COLOUR), 0xFF112233u);
    // Its rectangle (the pen, the box and the cell) and clip rectangle.
    EXPECT_EQ(f32(s + 92), 12.0f);
    // The pen's z reaches the Sprite's rectangle, though the element itself keeps only x and y.
    EXPECT_EQ(f32(s + 100), 2.5f);
    EXPECT_EQ(f32(s + 140), 10.0f);
    EXPECT_EQ(psp_read16(s + 152), 48u);
    EXPECT_EQ(psp_read16(s + 154), 32u);
    EXPECT_EQ(psp_read16(s + 156), 9u);
    EXPECT_EQ(f32(s + 44), 4.0f);
    EXPECT_EQ(f32(s + 60), 50.0f);

    // Later elements carry no Sprite, so the pool is still asked just once after two emissions.
    const uint32_t e1 = emit(1, 22.0f, 8.0f);
    EXPECT_EQ(elements(), (std::vector<uint32_t>{e0, e1}));
    EXPECT_EQ(count(), 2u);
    EXPECT_EQ(u32(e1 + TXE_SPRITE), 0u);
    EXPECT_EQ(u32(e1 + TXE_OWN_SPRITE), 0u);
    EXPECT_EQ(u32(e1 + TXE_PAGE_DATA), kPageData + 0x10000);
    EXPECT_EQ(st().pool.taken_hash.size(), 1u);
}

TEST_F(TextTest, ElementPositionsTruncateTowardZero) {
    struct Row {
        float x, y;
        uint16_t ex, ey;
    } rows[] = {{-0.5f, 3.9f, 0, 3}, {-1.5f, 0.0f, 0xFFFF, 0}, {70000.0f, -2.99f, (uint16_t)70000, 0xFFFE}};
    for (const Row& row : rows) {
        const uint32_t e = emit(0, row.x, row.y, 9.99f, -0.5f);
        EXPECT_EQ(psp_read16(e + TXE_X), row.ex);
        EXPECT_EQ(psp_read16(e + TXE_Y), row.ey);
        EXPECT_EQ(psp_read16(e + TXE_W), 9u);
        EXPECT_EQ(psp_read16(e + TXE_H), 0u);
    }
}

TEST_F(TextTest, EmissionInTheTextsArena) {
    kit::plant16(kText + TXO_ARENA, {7});
    emit(0, 0.0f, 0.0f);
    // One element enters and leaves the arena twice, with -1 marking each leave. Arena 0xFFFF
    // means none, so nothing is entered.
    EXPECT_EQ(st().heap.arena, (std::vector<int32_t>{7, -1, 7, -1}));
    EXPECT_EQ(st().heap.depth, 0);
    st().heap.arena.clear();
    kit::plant16(kText + TXO_ARENA, {0xFFFF});
    emit(0, 0.0f, 0.0f);
    EXPECT_TRUE(st().heap.arena.empty());
}

TEST_F(TextTest, NoElementBlockEmitsNothing) {
    kit::plant16(kText + TXO_ARENA, {7});
    // Calls are counted from 0, so this fails just the next allocation.
    st().heap.fail_call = 0;
    EXPECT_EQ(emit(0, 0.0f, 0.0f), 0u);
    EXPECT_EQ(count(), 0u);
    EXPECT_EQ(u32(kText + TXO_FIRST), 0u);
    // Allocation comes before the Sprite and the page lookup, so a failure must leave both
    // untouched. It also leaves the arena it entered.
    EXPECT_TRUE(st().pool.taken_hash.empty());
    EXPECT_TRUE(st().file_lookups.empty());
    EXPECT_EQ(st().heap.arena, (std::vector<int32_t>{7, -1}));
    EXPECT_EQ(txt_refusals(TXT_REFUSE_ELEMENT), 1u);
    // The next block is the first element and takes the Sprite.
    const uint32_t e = emit(0, 0.0f, 0.0f);
    EXPECT_EQ(u32(e + TXE_OWN_SPRITE), sprite(0));
    EXPECT_EQ(st().heap.depth, 0);
}

TEST_F(TextTest, PagePastTheFontsTablesHasNoTexture) {
    // Page 9 is the last one the font's tables cover: it is still looked up, and its hash goes to
    // the pool.
    const uint32_t e9 = emit(9, 0.0f, 0.0f);
    EXPECT_EQ(st().file_lookups, (std::vector<uint32_t>{kPageFile + 9}));
    EXPECT_EQ(u32(e9 + TXE_PAGE_DATA), 0u); // page 9 is not resident
    EXPECT_EQ(st().pool.taken_hash, (std::vector<uint32_t>{kPageHash + 9}));
    EXPECT_EQ(txt_refusals(TXT_REFUSE_PAGE), 0u);
    // Emptying the list makes the next emission a first element again, so the pool's request for
    // page 10 can be seen.
    kit::call(0x7E74, {kText});
    const uint32_t e = emit(10, 0.0f, 0.0f);
    EXPECT_EQ(st().file_lookups.size(), 1u);
    EXPECT_EQ(u32(e + TXE_PAGE_DATA), 0u);
    EXPECT_EQ(u32(e + TXE_OWN_SPRITE), sprite(1));
    // Without a table entry the Sprite is requested with hash 0, and no file lookup is added. The
    // element is still linked and shown.
    EXPECT_EQ(st().pool.taken_hash.back(), 0u);
    EXPECT_EQ(u32(e + TXE_FLAGS), 0x2u);
    EXPECT_EQ(txt_refusals(TXT_REFUSE_PAGE), 1u);
    // This is the page a font with no cells per row produces; the element must still be appended.
    emit(0xFFFFFFFF, 0.0f, 0.0f);
    EXPECT_EQ(count(), 2u);
}

TEST_F(TextTest, FullPoolLeavesTheTextWithoutSprite) {
    st().pool.full = true;
    const uint32_t e0 = emit(0, 0.0f, 0.0f);
    st().pool.full = false;
    // The pool has room again, but only the emission that brings the count to 1 asks for a Sprite.
    const uint32_t e1 = emit(0, 0.0f, 0.0f);
    EXPECT_EQ(u32(e0 + TXE_OWN_SPRITE), 0u);
    EXPECT_EQ(u32(e0 + TXE_SPRITE), 0u);
    EXPECT_EQ(u32(e1 + TXE_OWN_SPRITE), 0u); // no retry: the count is past 1
    EXPECT_EQ(u32(e0 + TXE_FLAGS), 0x2u);
}

TEST_F(TextTest, ClearReleasesTheSpriteOnceAndEveryElementInOrder) {
    // Seven consecutive floats: measured size 5, 6, alignment 7, 8, 9 and scroll 10, 11. Clearing
    // zeroes the first five and must keep the scroll pair.
    kit::plant_f32(kText + TXO_MEASURED_W, {5.0f, 6.0f, 7.0f, 8.0f, 9.0f, 10.0f, 11.0f});
    // Braced initialisers are evaluated left to right, so the array is in list order.
    const uint32_t e[3] = {emit(0, 0, 0), emit(0, 0, 0), emit(0, 0, 0)};
    st().log.clear();
    const kit::Preserved saved = kit::preserved();
    kit::call(0x7E74, {kText});
    EXPECT_TRUE(kit::preserved() == saved);
    // The texture is released while the Sprite is still held; then the Sprite goes back, and the
    // elements are freed last.
    EXPECT_EQ(st().log, (std::vector<std::string>{"release texture", "give sprite", "free", "free", "free"}));
    EXPECT_EQ(st().pool.released, (std::vector<uint32_t>{sprite(0)}));
    EXPECT_EQ(st().pool.given, (std::vector<uint32_t>{sprite(0)}));
    EXPECT_EQ(st().heap.freed, (std::vector<uint32_t>{e[0], e[1], e[2]}));
    for (uint32_t off = TXO_FIRST; off <= TXO_COUNT; off += 4) EXPECT_EQ(u32(kText + off), 0u);
    for (uint32_t off : {TXO_MEASURED_W + 0u, TXO_MEASURED_H + 0u, TXO_ALIGN + 0u, TXO_ALIGN + 4u, TXO_ALIGN + 8u})
        EXPECT_EQ(f32(kText + off), 0.0f);
    EXPECT_EQ(f32(kText + TXO_SCROLL), 10.0f);
    EXPECT_EQ(f32(kText + TXO_SCROLL + 4), 11.0f);
    // An empty list still gets its header and sizes reset.
    kit::plant32(kText + TXO_CACHE, {0x77});
    kit::plant_f32(kText + TXO_MEASURED_W, {5.0f});
    kit::call(0x7E74, {kText});
    EXPECT_EQ(u32(kText + TXO_CACHE), 0u);
    EXPECT_EQ(f32(kText + TXO_MEASURED_W), 0.0f);
    EXPECT_EQ(st().heap.freed.size(), 3u);
}

TEST_F(TextTest, ClearStopsAtTheEndOfAShortList) {
    const uint32_t e0 = emit(0, 0, 0);
    // The count claims three elements but the links end after one. The walk must stop at the null
    // link, free that one and count a single refusal.
    kit::plant32(kText + TXO_COUNT, {3});
    kit::call(0x7E74, {kText});
    EXPECT_EQ(st().heap.freed, (std::vector<uint32_t>{e0}));
    EXPECT_EQ(count(), 0u);
    EXPECT_EQ(txt_refusals(TXT_REFUSE_SHORT_LIST), 1u);
}

TEST_F(TextTest, DeletingDestructor) {
    // Bit 0 alone decides whether the object's own block is freed: 0 keeps it, 1 and 3 free it.
    // The elements and the composed text go in each case.
    for (uint32_t flags_arg : {0u, 1u, 3u}) {
        SCOPED_TRACE(flags_arg);
        setup();
        st().heap.live[kText] = TXO_SIZE; // the object is a heap block
        emit(0, 0, 0);
        kit::plant32(kText + TXO_TEXT, {kHeapBase + 0x8000});
        // Registering the block as live lets its release be seen.
        st().heap.live[kHeapBase + 0x8000] = 64;
        kit::call(0x7F48, {kText, flags_arg});
        EXPECT_EQ(count(), 0u);
        EXPECT_EQ(u32(kText + TXO_TEXT), 0u);
        EXPECT_EQ(st().heap.live.count(kHeapBase + 0x8000), 0u);
        EXPECT_EQ(st().heap.live.count(kText), (flags_arg & 1) ? 0u : 1u);
    }
    // No composed text: no free of 0; a null object: nothing at all.
    setup();
    kit::call(0x7F48, {kText, 0});
    EXPECT_TRUE(st().log.empty());
    kit::call(0x7F48, {0, 1});
    EXPECT_TRUE(st().log.empty());
}

TEST_F(TextTest, ShowAndHideAll) {
    const uint32_t e[3] = {emit(0, 0, 0), emit(0, 0, 0), emit(0, 0, 0)};
    const uint32_t s = sprite(0);
    kit::plant32(kText + TXO_HIDE, {1});
    kit::call(0x7FB4, {kText, 0});
    for (uint32_t x : e) EXPECT_EQ(u32(x + TXE_FLAGS), 0u);
    EXPECT_EQ(u32(s) & 8u, 0u);
    EXPECT_EQ(u32(kText + TXO_HIDE), 0u);
    // Only this element has the own-colour bit, so showing must add 0x2 to the flags rather than
    // replace them. Any non-zero argument shows, here 5.
    kit::plant32(e[1] + TXE_FLAGS, {TXE_OWN_COLOUR});
    kit::call(0x7FB4, {kText, 5});
    for (uint32_t x : e) EXPECT_EQ(u32(x + TXE_FLAGS) & 0x2u, 0x2u);
    EXPECT_EQ(u32(e[1] + TXE_FLAGS), 0x1u | 0x2u);
    EXPECT_EQ(u32(s) & 8u, 8u);
    // The walk follows the links, not the count; an empty list only resets the marker.
    kit::plant32(kText + TXO_COUNT, {0});
    kit::call(0x7FB4, {kText, 0});
    EXPECT_EQ(u32(e[2] + TXE_FLAGS), 0u);
    plant_text();
    kit::plant32(kText + TXO_HIDE, {9});
    kit::call(0x7FB4, {kText, 1});
    EXPECT_EQ(u32(kText + TXO_HIDE), 0u);
}

TEST_F(TextTest, CurrentPage) {
    EXPECT_EQ(kit::call(0x8008, {kText}), 0u);
    // 0xC8 has its top bit set, so a sign-extending load would return 0xFFFFFFC8.
    kit::plant8(kText + TXO_PAGE, {0xC8});
    EXPECT_EQ(kit::call(0x8008, {kText}), 0xC8u);
}

} // namespace
