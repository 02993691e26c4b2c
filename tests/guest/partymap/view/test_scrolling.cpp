// The window origin, the one-cell slide at the end of a move, and placing
// the window's pictures, on map objects and grids the tests lay out.
#include "view_kit.h"

#include <vector>

using namespace mv;
using vk::kMo;

namespace {

// Calls the origin, slide and placement routines by address on guest memory planted beforehand,
// then checks the fields, picture words or logged calls they leave. The window origin links them:
// the slide recomputes it from the target position, and the whole-window placement adds it to each
// window cell to find the map tile. Grid, position and picture blocks have separate addresses, so
// planting one leaves the others intact.
constexpr uint32_t kGrid = 0x08B10000, kPos = 0x08B30000, kPics = 0x08C00000;

struct Scrolling : vk::ViewTest {
    void SetUp() override {
        vk::ViewTest::SetUp();
        // The four slide variants are answered by stubs, so a test sees which were called and with
        // what, but no picture moves.
        for (uint32_t a : {SLIDE_RIGHT, SLIDE_LEFT, SLIDE_DOWN, SLIDE_UP}) rk::answer(a, [](const rk::Call&) { return 0u; });
        kit::fill(kGrid, 8 + 4 * GRID_MAX_CELLS, 0);
        grid(10, 8);
        kit::plant32(kMo + GRID, {kGrid});
    }
    // Writes only the size header; the cells keep their contents, unlike a full grid reset.
    static void grid(uint16_t w, uint16_t h) { kit::plant16(kGrid + GRID_WIDTH, {w, h}); }
    static std::pair<float, float> origin() { return {psp_read_f32(kMo + WIN_X), psp_read_f32(kMo + WIN_Y)}; }
    // Two pictures per window cell, each 512 bytes filled with the marker.
    static uint32_t pic(uint32_t wc, uint32_t wr, uint32_t word) { return kPics + 1024 * (13 * wr + wc) + 512 * word; }
    // Refills every picture with the marker and points the first two words of each 16-byte window
    // cell at its pair. Cell (6, 6) is number 13 * 6 + 6 = 84, so its pair starts at kPics + 1024
    // * 84. A halfword still holding the marker afterwards was never written.
    static void pictures() {
        kit::fill(kPics, 1024 * 156, vk::kMarker);
        for (uint32_t wr = 0; wr < 12; ++wr)
            for (uint32_t wc = 0; wc < 13; ++wc)
                kit::plant32(kMo + WINDOW + 208 * wr + 16 * wc, {pic(wc, wr, 0), pic(wc, wr, 1)});
    }
};

TEST_F(Scrolling, OriginClampsThePositionAndTakesSixOff) {
    struct Row {
        uint16_t w, h;
        float x, y, ox, oy;
    };
    // The bounds are 2 and size - 3, and the upper one is tested first. With width 4 the upper
    // bound is 1: x = 1.5 exceeds it and gives 1 - 6 = -5, while x = 1.0 does not, so it is raised
    // to 2 and gives -4.
    const Row rows[] = {
        {4, 4, 1.0f, 1.0f, -4.0f, -4.0f},   {4, 4, 1.5f, 1.5f, -5.0f, -5.0f}, // the upper bound wins
        {20, 20, 17.0f, 17.0f, 11.0f, 11.0f}, {20, 20, 17.5f, 0.0f, 11.0f, -4.0f},
        {10, 8, 4.25f, 3.5f, -1.75f, -2.5f},  {10, 8, 2.0f, 5.0f, -4.0f, -1.0f},
    };
    for (const Row& r : rows) {
        grid(r.w, r.h);
        kit::plant_f32(kPos, {r.x, r.y});
        // The snapshot has to precede the call; afterwards only the two origin floats, 8 bytes
        // from WIN_X, may differ in the map object.
        const kit::Untouched u(kMo, MO_SIZE, {{0, MO_SIZE}});
        rk::call(0x9F520, {kMo, kPos});
        EXPECT_TRUE(u.only({{WIN_X, 8}}));
        EXPECT_EQ(origin(), std::make_pair(r.ox, r.oy)) << r.w << " " << r.x << "," << r.y;
    }
}

// The origin's pieces carry on from their float registers and a0.
TEST_F(Scrolling, OriginEntriesResumeFromTheirRegisters) {
    struct Row {
        uint32_t entry;
        float f18, f17, f16, f15, ox, oy;
    };
    // f13 = 7 (width 10), f12 = 5 (height 8), f14 = 2.
    const Row rows[] = {
        {0x9F56C, 9.0f, 1.0f, 9.0f, 0, 1.0f, -4.0f}, {0x9F57C, 9.0f, 1.0f, 7.0f, 1.0f, 1.0f, -4.0f},
        {0x9F58C, 3.0f, 6.0f, 3.0f, 6.0f, -3.0f, -1.0f}, {0x9F59C, 3.0f, 6.0f, 3.5f, 4.5f, -2.5f, -1.5f},
    };
    for (const Row& r : rows) {
        float* fr = psp_cpu.fpr;
        // f18 and f17 carry the raw x and y, f16 and f15 the values being clamped. The last entry
        // only subtracts 6: 3.5 and 4.5 become -2.5 and -1.5, whatever the raw values are.
        fr[18] = r.f18, fr[17] = r.f17, fr[16] = r.f16, fr[15] = r.f15, fr[13] = 7.0f, fr[12] = 5.0f, fr[14] = 2.0f;
        kit::call(r.entry, {kMo});
        EXPECT_EQ(origin(), std::make_pair(r.ox, r.oy)) << std::hex << r.entry;
    }
}

TEST_F(Scrolling, SlideRunsOneVariantPerAxisTowardTheTarget) {
    struct Row {
        float cx, cy, tx, ty;
        std::vector<uint32_t> calls;
    };
    const std::vector<Row> rows = {
        {4, 4, 4, 4, {}},
        {4, 4, 5, 5, {SLIDE_RIGHT, SLIDE_DOWN}},
        {4, 4, 3, 3, {SLIDE_LEFT, SLIDE_UP}},
        {4, 4, 5, 3, {SLIDE_RIGHT, SLIDE_UP}},
        {4, 4, 4, 5, {SLIDE_DOWN}},
        {4, 4, 3, 4, {SLIDE_LEFT}},
    };
    for (const Row& r : rows) {
        rk::g_log.clear();
        kit::plant_f32(kMo + CAM_X, {r.cx, r.cy});
        // The slide direction comes from comparing the target here with the position at CAM_X: a
        // larger x slides right, a larger y down, and an equal axis makes no call.
        kit::plant_f32(kMo + ORG_X, {r.tx, r.ty});
        rk::call(0xA02F0, {kMo});
        // The order counts too: the horizontal slide comes before the vertical one.
        EXPECT_EQ(rk::callees(), r.calls) << r.tx << "," << r.ty;
        for (const auto& c : rk::g_log) {
            EXPECT_EQ(c.args[0], kMo);
        }
        // The origin is the target's, set before any slide.
        EXPECT_EQ(origin(), std::make_pair(r.tx - 6.0f, 5.0f < r.ty ? -1.0f : r.ty - 6.0f));
        EXPECT_EQ(psp_read_f32(kMo + CAM_X), r.cx); // the position is the caller's to copy
    }
    // Resumed after the right slide with s0 the map object and its frame.
    kit::plant_f32(kMo + CAM_X, {4, 4});
    // The target is right and up of the position, yet only SLIDE_UP may be logged, because every
    // entry used lies past the right slide. The last one also lies past the vertical slides and
    // just unwinds.
    kit::plant_f32(kMo + ORG_X, {5, 3});
    for (uint32_t entry : {0xA0328u, 0xA034Cu, 0xA036Cu, 0xA0388u}) {
        rk::g_log.clear();
        const uint32_t sp = kit::kStackTop - 16;
        // The frame's first word is the saved s0; the return must reload it and release 16 bytes
        // of stack.
        kit::plant32(sp, {0x5A000010, 0});
        psp_cpu.gpr[PSP_SP] = sp;
        psp_cpu.gpr[PSP_S0] = kMo;
        kit::call(entry);
        EXPECT_EQ(rk::callees(), entry == 0xA0388 ? std::vector<uint32_t>{} : std::vector<uint32_t>{SLIDE_UP});
        EXPECT_EQ(psp_cpu.gpr[PSP_S0], 0x5A000010u);
        EXPECT_EQ(psp_cpu.gpr[PSP_SP], kit::kStackTop);
    }
}

TEST_F(Scrolling, PlaceCellPositionsBothPicturesAndShowsOnlyRevealedTiles) {
    pictures();
    struct Row {
        uint32_t wc, wr;
        uint16_t tile;
        float sx, sy;
        int16_t x, base_y, over_y;
        bool shown;
    };
    // Unscrolled, x is 48 * wc - 128 and y is 32 * wr - 112, so cell (6, 6) lands at (160, 80).
    // Scroll is subtracted before truncation: for cell (12, 11), 448 + 0.5 gives 448 and 240 - 1.5
    // gives 238. The 2-pixel drop needs bit 7 set and bit 3 clear, and moves the base picture
    // only.
    const Row rows[] = {
        {6, 6, 0x4001, 0, 0, 160, 80, 80, true},
        {6, 6, 0x8001, 3.0f, 0, 157, 80, 80, true},
        {6, 6, 0x4080, 0, 0, 160, 82, 80, true},  // horizontal path: the base drops 2 pixels
        {6, 6, 0xC088, 0, 0, 160, 80, 80, true},  // vertical path
        {6, 6, 0x0081, 0, 0.5f, 160, 81, 79, false}, // never revealed; truncation toward zero
        {0, 0, 0x4001, 0, 0, -128, -112, -112, true},
        {12, 11, 0x4001, -0.5f, 1.5f, 448, 238, 238, true},
    };
    for (const Row& r : rows) {
        kit::plant_f32(kMo + SCROLL_X, {r.sx, r.sy});
        kit::plant16(kGrid + 8 + 4 * (3 * 10 + 4), {r.tile});
        // The two flag words start with opposite top bits, so both setting and clearing bit 15 are
        // exercised, and the low bits must survive.
        kit::plant16(pic(r.wc, r.wr, 0) + 124, {0x400B});
        kit::plant16(pic(r.wc, r.wr, 1) + 124, {0x800B});
        // These registers are scratch under the usual MIPS convention, but this routine must
        // preserve them.
        for (int reg : {PSP_V1, PSP_T4, PSP_T5, PSP_T6}) psp_cpu.gpr[reg] = 0x77000000u + (uint32_t)reg;
        kit::call(0xA07B0, {kMo, 4, 3, r.wc, r.wr});
        for (int reg : {PSP_V1, PSP_T4, PSP_T5, PSP_T6}) {
            EXPECT_EQ(psp_cpu.gpr[reg], 0x77000000u + (uint32_t)reg);
        }
        const uint32_t over = pic(r.wc, r.wr, 0), base = pic(r.wc, r.wr, 1);
        EXPECT_EQ((int16_t)psp_read16(over + 484), r.x) << r.tile;
        EXPECT_EQ((int16_t)psp_read16(base + 484), r.x) << r.tile;
        EXPECT_EQ((int16_t)psp_read16(over + 486), r.over_y) << r.tile;
        EXPECT_EQ((int16_t)psp_read16(base + 486), r.base_y) << r.tile;
        // Bit 15 hides a picture; it is clear once the tile has either mark, 0x4000 or 0x8000.
        EXPECT_EQ(psp_read16(over + 124), r.shown ? 0x400Bu : 0xC00Bu) << r.tile;
        EXPECT_EQ(psp_read16(base + 124), r.shown ? 0x000Bu : 0x800Bu) << r.tile;
    }
    // A cell without pictures is left alone.
    kit::plant32(kMo + WINDOW, {0, 0});
    kit::call(0xA07B0, {kMo, 4, 3, 0, 0});
}

// Cells whose map column or row lies off the map are skipped and keep
// their pictures; origin -0.5 shows map column 0 in window columns 0 and 1.
TEST_F(Scrolling, PlaceWindowVisitsTheCellsOnTheMap) {
    pictures();
    for (uint32_t i = 0; i < 80; ++i) kit::plant16(kGrid + 8 + 4 * i, {0x4001});
    kit::plant_f32(kMo + SCROLL_X, {0.0f, 0.0f});
    struct Row {
        float ox, oy;
    };
    for (Row o : {Row{-2.0f, -1.0f}, Row{-0.5f, 0.0f}, Row{4.0f, -4.0f}}) {
        // Starts each origin from marker-filled pictures, so positions stored for the previous
        // origin cannot pass as new ones.
        pictures();
        kit::plant_f32(kMo + WIN_X, {o.ox, o.oy});
        rk::call(0xA0958, {kMo});
        for (uint32_t wr = 0; wr < 12; ++wr)
            for (uint32_t wc = 0; wc < 13; ++wc) {
                const int32_t col = (int32_t)((float)wc + o.ox), row = (int32_t)((float)wr + o.oy);
                // The sum is compared with -1 before truncation, since -0.5 truncates to column 0
                // and counts as on the map, while exactly -1 is off it.
                const bool on = (float)wc + o.ox > -1.0f && col < 10 && (float)wr + o.oy > -1.0f && row < 8;
                const uint16_t x = (uint16_t)psp_read16(pic(wc, wr, 0) + 484);
                EXPECT_EQ(x, on ? (uint16_t)(48 * wc - 128) : 0xEEEEu) << o.ox << " " << wc << "," << wr;
            }
    }
}

} // namespace
