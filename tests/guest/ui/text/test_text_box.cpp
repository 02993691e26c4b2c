// The text box record, the attribute setters with their pending bits and
// alignment, and the apply step that carries them into the Sprite.
#include "text_kit.h"

#include <cmath>

namespace {

using namespace text_kit;

// The record is 64 bytes, 15 floats and then a colour word at +60, so kArgs at +0x100 stays clear
// of it.
constexpr uint32_t kRec = kRecs, kArgs = kRecs + 0x100;

TEST_F(TextTest, RecordSetAndGet) {
    // Every float gets a different value, so a swapped or shifted field cannot pass.
    for (uint32_t i = 0; i < 15; ++i) kit::plant_f32(kRec + 4 * i, {(float)i + 0.5f});
    kit::plant32(kRec + 60, {0xFF0000AA});
    // Base colour equal to the colour: both follow the record. Nothing but
    // +32 to +91, the colour (+92) and the base colour (+120) changes.
    const kit::Untouched u(kText, 180, {{8, 4}, {92, 4}, {120, 4}});
    kit::call(0x9090, {kText, kRec});
    EXPECT_TRUE(u.only({{32, 60}, {92, 4}, {120, 4}}));
    for (uint32_t i = 0; i < 15; ++i) EXPECT_EQ(f32(kText + TXO_POS + 4 * i), (float)i + 0.5f);
    EXPECT_EQ(u32(kText + TXO_COLOUR), 0xFF0000AAu);
    EXPECT_EQ(u32(kText + TXO_BASE_COLOUR), 0xFF0000AAu);
    EXPECT_EQ(flags(), 0u);
    // Different: the base colour alone, and the record read back shows the old colour.
    kit::plant32(kText + TXO_COLOUR, {0xFF123456});
    // The colour and the base colour now differ, so this set must reach the base colour alone.
    kit::plant32(kRec + 60, {0xFF0000BB});
    kit::call(0x9090, {kText, kRec});
    EXPECT_EQ(u32(kText + TXO_COLOUR), 0xFF123456u);
    EXPECT_EQ(u32(kText + TXO_BASE_COLOUR), 0xFF0000BBu);
    // Wiped first, so the values checked below can only come from the read.
    kit::fill(kRec, 64, kMarker);
    kit::call(0x900C, {kText, kRec});
    for (uint32_t i = 0; i < 15; ++i) EXPECT_EQ(f32(kRec + 4 * i), (float)i + 0.5f);
    // The read returns the colour, not the base colour, so a record does not round-trip while the
    // two differ: 0xFF0000BB was set and 0xFF123456 comes back. Writing that record back would
    // replace the base colour with the temporary one.
    EXPECT_EQ(u32(kRec + 60), 0xFF123456u);
    // The branch that stores the base colour alone.
    psp_cpu.gpr[PSP_T2] = 0xFF0000CC;
    // This entry takes the colour from t2 instead of a record, so t2 has to be loaded before the
    // call.
    kit::call(0x9124, {kText});
    EXPECT_EQ(u32(kText + TXO_BASE_COLOUR), 0xFF0000CCu);
    EXPECT_EQ(u32(kText + TXO_COLOUR), 0xFF123456u);
}

TEST_F(TextTest, SettersStoreAndRaiseTheirBit) {
    // All the setters in the table get the same two pointers. The clip setter takes its x and y
    // from the first and its width and height from the second, which is why TXO_CLIP_WH is checked
    // separately after the loop.
    kit::plant_f32(kArgs, {1.0f, 2.0f, 3.0f});
    kit::plant_f32(kArgs + 16, {4.0f, 5.0f});
    // n is the number of floats expected at field, and bit the pending flag that the setter must
    // raise.
    struct Row {
        uint32_t fn, field, n, bit;
    } rows[] = {
        {0x9578, TXO_POS, 3, TXF_POS},
        {0x95B4, TXO_OFFSET, 3, TXF_OFFSET},
        {0x961C, TXO_SCALE, 2, TXF_SCALE},
        {0x9534, TXO_CLIP_XY, 2, TXF_CLIP},
    };
    uint32_t want_flags = 0x80000001; // bits of others survive
    kit::plant32(kText + TXO_FLAGS, {want_flags});
    for (const Row& row : rows) {
        SCOPED_TRACE(row.fn);
        const kit::Preserved saved = kit::preserved();
        kit::call(row.fn, {kText, kArgs, kArgs + 16});
        EXPECT_TRUE(kit::preserved() == saved);
        for (uint32_t i = 0; i < row.n; ++i) EXPECT_EQ(f32(kText + row.field + 4 * i), (float)i + 1.0f);
        // Flags are not reset between rows, so each setter has to OR its bit in and keep those
        // raised before it.
        want_flags |= row.bit;
        EXPECT_EQ(flags(), want_flags);
    }
    EXPECT_EQ(f32(kText + TXO_CLIP_WH), 4.0f);
    EXPECT_EQ(f32(kText + TXO_CLIP_WH + 4), 5.0f);
    // The colour is passed by value, not by pointer, and goes to both colour fields, so a later
    // record set finds them equal and moves both.
    kit::call(0x9678, {kText, 0xFF445566});
    EXPECT_EQ(u32(kText + TXO_COLOUR), 0xFF445566u);
    EXPECT_EQ(u32(kText + TXO_BASE_COLOUR), 0xFF445566u);
    EXPECT_EQ(flags(), want_flags | 0x8000u);
    // The display switch: any non-zero value sets it; the change bit is raised either way.
    kit::plant32(kText + TXO_FLAGS, {0});
    // The low byte of 0x100 is zero, so a switch that tested just that byte would read this as
    // off.
    kit::call(0x96A4, {kText, 0x100});
    EXPECT_EQ(flags(), 0x10u | 0x100000u);
    kit::call(0x96A4, {kText, 0});
    EXPECT_EQ(flags(), 0x100000u); // display switch changed
}

// before is the alignment planted ahead of the call, after the one expected, and raised tells
// whether the pending bit 0x1000 must be set.
struct AlignRow {
    const char* name;
    uint32_t fn;
    float area, measured, before;
    float after;
    bool raised;
};

TEST_F(TextTest, AlignmentTable) {
    const float nan = std::nanf("");
    // Centring gives (area - measured) / 2, so (100 - 60) / 2 = 20, and right alignment gives the
    // whole rest, 40. A text wider than its area keeps the old value when centred, but becomes 0
    // and raises the bit when right-aligned. An area of 0 changes nothing. A NaN area fails the
    // comparisons that would stop the routine, so NaN is stored.
    const AlignRow rows[] = {
        {"centre", 0x9410, 100.0f, 60.0f, 7.0f, 20.0f, true},
        {"centre, exact fit", 0x9410, 100.0f, 100.0f, 7.0f, 0.0f, true},
        {"centre, wider: unchanged", 0x9410, 100.0f, 120.0f, 7.0f, 7.0f, false},
        {"centre, no area", 0x9410, 0.0f, 60.0f, 7.0f, 7.0f, false},
        {"centre, NaN area", 0x9410, nan, 60.0f, 7.0f, nan, true},
        {"vertical", 0x9478, 50.0f, 10.0f, 7.0f, 20.0f, true},
        {"vertical, wider", 0x9478, 50.0f, 60.0f, 7.0f, 7.0f, false},
        {"vertical, no area", 0x9478, 0.0f, 10.0f, 7.0f, 7.0f, false},
        {"right", 0x94E0, 100.0f, 60.0f, 7.0f, 40.0f, true},
        {"right, exact fit", 0x94E0, 100.0f, 100.0f, 7.0f, 0.0f, true},
        {"right, wider: 0 and raised", 0x94E0, 100.0f, 120.0f, 7.0f, 0.0f, true},
        {"right, no area", 0x94E0, 0.0f, 60.0f, 7.0f, 7.0f, false},
    };
    for (const AlignRow& row : rows) {
        SCOPED_TRACE(row.name);
        // The vertical routine works on the heights and the second alignment float, the others on
        // the widths and the first.
        const bool vertical = row.fn == 0x9478;
        kit::plant32(kText + TXO_FLAGS, {0x2});
        kit::plant_f32(kText + (vertical ? TXO_AREA_H : TXO_AREA_W), {row.area});
        kit::plant_f32(kText + (vertical ? TXO_MEASURED_H : TXO_MEASURED_W), {row.measured});
        kit::plant_f32(kText + TXO_ALIGN, {-1.0f, -1.0f});
        // Must follow the fill with -1, which would otherwise overwrite it. The other axis keeps
        // -1 and is checked to be untouched.
        kit::plant_f32(kText + TXO_ALIGN + (vertical ? 4 : 0), {row.before});
        kit::call(row.fn, {kText});
        const float got = f32(kText + TXO_ALIGN + (vertical ? 4 : 0));
        // NaN compares unequal even to itself, so it needs its own test.
        if (std::isnan(row.after)) EXPECT_TRUE(std::isnan(got));
        else EXPECT_EQ(got, row.after);
        EXPECT_EQ(f32(kText + TXO_ALIGN + (vertical ? 0 : 4)), -1.0f);
        // The planted 0x2 must survive whether or not the alignment bit is raised.
        EXPECT_EQ(flags(), 0x2u | (row.raised ? 0x1000u : 0u));
    }
}

// Three elements, the first with the text Sprite; the second keeps its own colour.
void three_elements() {
    constexpr uint32_t kPen = kRecs + 0x200, kBox = kPen + 0x10, kPos = kPen + 0x20, kSize = kPen + 0x30;
    kit::plant_f32(kBox, {8.0f, 16.0f});
    // Each call appends one element to the text's list.
    for (int i = 0; i < 3; ++i) kit::call(0x85E4, {kText, 0, kPen, kBox, kPos, kSize});
    const std::vector<uint32_t> e = elements();
    kit::plant32(e[1] + TXE_FLAGS, {TXE_VISIBLE | TXE_OWN_COLOUR});
    kit::plant32(e[1] + TXE_COLOUR, {0xFF0000FF});
    // A colour of its own but no TXE_OWN_COLOUR flag, so applying the text's colour must replace
    // it.
    kit::plant32(e[2] + TXE_COLOUR, {0xFF00FF00});
}

TEST_F(TextTest, ApplyCarriesEachPendingGroup) {
    three_elements();
    const uint32_t s = sprite(0);
    kit::plant_f32(kText + TXO_POS, {1, 2, 3, 10, 20, 30, 4, 5, 0, 0});
    // The third float is the rotation, which directly follows the two scale factors.
    kit::plant_f32(kText + TXO_SCALE, {2.0f, 3.0f, 90.0f});
    // Three alignment floats, then the two scroll offsets. The alignment is added to the text's
    // offset on the way to the Sprite: 10 + 5 = 15 for x and 30 + 7 = 37 for the third component.
    kit::plant_f32(kText + TXO_ALIGN, {5.0f, 6.0f, 7.0f, 0.5f, 0.25f});
    kit::plant32(kText + TXO_BASE_COLOUR, {0xFFABCDEF});
    struct Group {
        uint32_t bit, field, n;
        float want0;
    } groups[] = {
        {TXF_POS, gfx_texture::sprite::POS, 3, 1.0f},       {TXF_OFFSET, gfx_texture::sprite::OFFSET, 3, 15.0f},
        {TXF_SCALE, gfx_texture::sprite::SCALE_X, 2, 2.0f}, {TXF_ROTATION, gfx_texture::sprite::ROTATION, 1, 90.0f},
        {TXF_SCROLL, gfx_texture::sprite::SHIFT, 2, 0.5f},
    };
    for (const Group& g : groups) {
        SCOPED_TRACE(g.bit);
        // Every group is filled with the marker before each pass, so a write made for a bit that
        // is not pending shows below.
        for (const Group& o : groups) kit::fill(s + o.field, 4 * o.n, kMarker);
        kit::plant32(kText + TXO_FLAGS, {g.bit | TXF_ENABLED});
        kit::call(0x9130, {kText});
        EXPECT_EQ(f32(s + g.field), g.want0);
        for (const Group& o : groups)
            if (o.bit != g.bit) {
                EXPECT_EQ(u32(s + o.field), 0xA5A5A5A5u) << o.bit;
            }
        // Applying consumes the pending bit and leaves the enabled bit alone.
        EXPECT_EQ(flags(), 0x1u);
        if (g.bit == TXF_OFFSET) { EXPECT_EQ(f32(s + gfx_texture::sprite::OFFSET + 8), 37.0f); }
        if (g.bit == TXF_SCROLL) { EXPECT_EQ(f32(s + gfx_texture::sprite::SHIFT + 4), 0.25f); }
    }
    // Colour: the Sprite and the elements without a Sprite, unless they keep their own.
    const std::vector<uint32_t> e = elements();
    kit::plant32(kText + TXO_FLAGS, {TXF_COLOUR});
    kit::call(0x9130, {kText});
    EXPECT_EQ(u32(s + gfx_texture::sprite::COLOUR), 0xFFABCDEFu);
    EXPECT_EQ(u32(e[1] + TXE_COLOUR), 0xFF0000FFu);
    EXPECT_EQ(u32(e[2] + TXE_COLOUR), 0xFFABCDEFu);
    // With the flag on the first element, the text's colour must no longer reach the Sprite, and
    // the planted 1 stays.
    kit::plant32(e[0] + TXE_FLAGS, {TXE_OWN_COLOUR});
    kit::plant32(s + gfx_texture::sprite::COLOUR, {1});
    kit::plant32(kText + TXO_FLAGS, {TXF_COLOUR});
    kit::call(0x9130, {kText});
    EXPECT_EQ(u32(s + gfx_texture::sprite::COLOUR), 1u);
    // Clip: width 0 switches the Sprite's clipping off.
    kit::plant_f32(kText + TXO_CLIP_XY, {3.0f, 4.0f, 0.0f, 9.0f});
    // Clipping is switched on beforehand so that switching it off can be seen. The height is 9, so
    // the zero width alone decides, and the clip position is still copied.
    kit::plant32(s, {u32(s) | 0x4});
    kit::plant32(kText + TXO_FLAGS, {TXF_CLIP});
    kit::call(0x9130, {kText});
    EXPECT_EQ(f32(s + 44), 3.0f);
    EXPECT_EQ(u32(s) & 0x4, 0u);
}

TEST_F(TextTest, ApplyDisplaySwitchAndEmptyText) {
    three_elements();
    const uint32_t s = sprite(0);
    kit::plant32(kText + TXO_FLAGS, {TXF_DISPLAY | TXF_DISPLAY_CHANGED});
    kit::call(0x9130, {kText});
    EXPECT_EQ(u32(s) & 0x80u, 0x80u);
    // The display bit is lasting state and stays, while the change bit is spent by the apply.
    EXPECT_EQ(flags(), 0x10u);
    kit::plant32(kText + TXO_FLAGS, {TXF_DISPLAY_CHANGED});
    kit::call(0x9130, {kText});
    EXPECT_EQ(u32(s) & 0x80u, 0u);
    // No bit pending: nothing written.
    const auto before = kit::bytes(s, 180);
    // The previous apply left the flags at 0, which is the state this step depends on.
    kit::call(0x9130, {kText});
    EXPECT_EQ(kit::bytes(s, 180), before);
    // No elements: the pending changes are dropped.
    plant_text();
    kit::plant32(kText + TXO_FLAGS, {0xFFFFFFFF});
    kit::call(0x9130, {kText});
    // Bits 10 to 16 and bit 20 are cleared even without elements, and all others stay, which
    // leaves 0xFFEE03FF.
    EXPECT_EQ(flags(), 0xFFFFFFFFu & ~(0x1FC00u | 0x100000u));
}

} // namespace
