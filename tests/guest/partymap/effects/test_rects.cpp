// Screen and sheet rectangles per code, kind and animation frame.
#include "effects_kit.h"

using namespace ek;
using namespace ovw;

namespace {

struct Rects : EffectsTest {};

// Screen edges can lie left of or above the screen, so the four halfwords (left, top, right,
// bottom) are sign-extended before comparing.
std::array<int32_t, 4> out_signed() {
    return {(int16_t)psp_read16(kOut), (int16_t)psp_read16(kOut + 2), (int16_t)psp_read16(kOut + 4),
            (int16_t)psp_read16(kOut + 6)};
}
// Sheet coordinates are compared as raw halfwords, in the order u, v, end u, end v.
std::array<uint32_t, 4> out_unsigned() {
    return {psp_read16(kOut), psp_read16(kOut + 2), psp_read16(kOut + 4), psp_read16(kOut + 6)};
}
// The object routines take nine arguments. Eight fill the argument registers, so the last output
// pointer has to be placed in the stack word at sp before the call.
void ninth(uint32_t a) { psp_write32(psp_cpu.gpr[PSP_SP], a); }

// A cell's left is 240 + 12 * (column - view x) and its top 136 + 10 * (row - view y), each sprite
// being 24 x 20. Object sprites stand higher than their cell, by 3 for kinds 1 and 2 and by 6 for
// the other kinds listed.
TEST_F(Rects, ScreenRectanglesOfAllThreeGenerators) {
    struct Row {
        float vx, vy;
        int32_t col, row;
        uint32_t kind;
        std::array<int32_t, 4> cell, object;
    };
    // The right edge is the truncated left plus 24, not a truncation of its own: view 20.3 and
    // column 0 give -3.6, so left is -3 and right 21, where truncating 20.4 would give 20.
    const Row rows[] = {
        {20, 15, 20, 15, 1, {240, 136, 264, 156}, {240, 133, 264, 153}},
        {20, 15, 20, 15, 2, {240, 136, 264, 156}, {240, 133, 264, 153}},
        {20, 15, 20, 15, 0, {240, 136, 264, 156}, {240, 130, 264, 150}},
        {20, 15, 20, 15, 7, {240, 136, 264, 156}, {240, 130, 264, 150}},
        {20, 15, 20, 15, 3, {240, 136, 264, 156}, {240, 130, 264, 150}},
        {20, 15, 20, 15, 0x10001, {240, 136, 264, 156}, {240, 133, 264, 153}}, // low 16 bits of the kind
        {20, 15, 21, 16, 1, {252, 146, 276, 166}, {252, 143, 276, 163}},
        {20.5f, 15, 0, 15, 1, {-6, 136, 18, 156}, {-6, 133, 18, 153}},
        {20.3f, 15, 0, 15, 1, {-3, 136, 21, 156}, {-3, 133, 21, 153}},     // truncation toward zero
        {20, 15, -5, -20, 1, {-60, -214, -36, -194}, {-60, -217, -36, -197}},
    };
    for (const Row& row : rows) {
        view(row.vx, row.vy);
        // The output is refilled with the marker before each of the three calls, so a result left
        // by the previous routine cannot pass for a new one.
        kit::fill(kOut, 8, kMarker);
        rk::call(0xB1548, {kObj, (uint32_t)row.col, (uint32_t)row.row, kOut, kOut + 2, kOut + 4, kOut + 6});
        EXPECT_EQ(out_signed(), row.cell) << row.vx << " " << row.col;
        kit::fill(kOut, 8, kMarker);
        // The second generator's routine has an extra argument before the column, here 77, which
        // must not influence the rectangle: the first generator's expectation is reused.
        rk::call(0xB1A94, {kObj, 77, (uint32_t)row.col, (uint32_t)row.row, kOut, kOut + 2, kOut + 4, kOut + 6});
        EXPECT_EQ(out_signed(), row.cell) << row.vx << " " << row.col;
        kit::fill(kOut, 8, kMarker);
        ninth(kOut + 6);
        rk::call(0xB1E7C, {kObj, row.kind, 9, (uint32_t)row.col, (uint32_t)row.row, kOut, kOut + 2, kOut + 4});
        EXPECT_EQ(out_signed(), row.object) << row.kind << " " << row.col;
    }
}

// Sheet words preset to (u, v) = (0x0101, 0x0202): a code without a row
// keeps them and still gets its end words from them.
constexpr std::array<uint32_t, 4> kKept = {0x0101, 0x0202, 0x0101 + 24, 0x0202 + 20};

// With bit 15 clear, the column comes from a six-entry table stepped every 8 counts, and bit 3 of
// the code chooses v 180 or 200. With it set, the code's high digit chooses the picture. Codes
// 0x90 to 0x9F animate every 16 counts over four frames: 0x93 at clock 48 is frame 3, so v is 80 +
// 3 * 20 = 140.
TEST_F(Rects, CellSpriteRectangleFirstGenerator) {
    struct Row {
        uint32_t flags, code;
        int32_t clock;
        std::array<uint32_t, 4> uv;
    };
    const Row rows[] = {
        {0x0000, 0x03, 100, {24, 200, 48, 220}},  // (100 / 8) rem 6 = 0: T[0] = 1
        {0x4000, 0x83, 8, {48, 200, 72, 220}},    // bit 14 alone counts as clear
        {0x0000, 0x07, 47, {120, 200, 144, 220}}, // frame 5: T[5] = 5
        {0x0000, 0x08, 24, {96, 180, 120, 200}},  // frame 3: T[3] = 4
        {0x0000, 0xFF, 32, {0, 180, 24, 200}},    // frame 4: T[4] = 0
        {0x0000, 0x0F, -8, {72, 180, 96, 200}},   // frame -1: the word before the table
        {0x8000, 0x80, 0, {96, 100, 120, 120}},
        {0x8000, 0x87, 0, {96, 100, 120, 120}},
        {0x8000, 0x88, 0, {96, 80, 120, 100}},
        {0x8000, 0x98, 100, {0, 120, 24, 140}},   // (100 / 16) rem 4 = 2
        {0x8000, 0x99, 16, {24, 100, 48, 120}},
        {0x8000, 0x90, 100, {72, 120, 96, 140}},
        {0x8000, 0x93, 48, {48, 140, 72, 160}},
        {0x8000, 0x9F, 64, {48, 80, 72, 100}},
        {0x8000, 0x9A, -16, {48, 60, 72, 80}},    // remainder takes the clock's sign
        {0xC000, 0xA0, 0, {96, 120, 120, 140}},
        {0x8000, 0xA7, 0, {96, 120, 120, 140}},
        {0x8000, 0xA8, 0, {96, 180, 120, 200}},
        {0x8000, 0xC0, 0, kKept},                 // type 12: nothing written
        {0x8000, 0x70, 0, kKept},
        {0x8000, 0xB5, 0, kKept},
    };
    // Gives the word read for frame -1 a known value: clock -8 divided by 8 is -1, its remainder
    // by 6 stays -1, and column 3 gives u = 72.
    kit::plant32(CELL_COLUMNS - 4, {3});
    for (const Row& row : rows) {
        kit::plant32(kObj + VCOUNT, {(uint32_t)row.clock});
        // The start pair holds recognisable values and the end pair a marker, so a code without a
        // row shows its start pair kept and its end pair still rewritten.
        kit::plant16(kOut, {0x0101, 0x0202, 0xEEEE, 0xEEEE});
        rk::call(0xB15DC, {kObj, row.flags, row.code, kOut, kOut + 2, kOut + 4, kOut + 6});
        EXPECT_EQ(out_unsigned(), row.uv) << std::hex << row.flags << " " << row.code << std::dec << " " << row.clock;
    }
}

// With bit 15 clear the code is ignored and the clock alone picks the column at v 220: 40 / 8 is
// frame 5, entry 11, u = 264. With it set, codes 15 and 23 bracket the range 16 to 22, which
// shares one picture, and code 49 moves down 20 per 16 counts.
TEST_F(Rects, SheetRectangleSecondGenerator) {
    struct Row {
        uint32_t flags, code;
        int32_t clock;
        std::array<uint32_t, 4> uv;
    };
    const Row rows[] = {
        {0x0000, 5, 100, {144, 220, 168, 240}}, // frame 0: T2[0] = 6
        {0x4000, 49, 40, {264, 220, 288, 240}}, // frame 5: T2[5] = 11
        {0x8000, 16, 0, {0, 160, 24, 180}},
        {0x8000, 22, 0, {0, 160, 24, 180}},
        {0x8000, 15, 0, kKept},
        {0x8000, 23, 0, kKept},
        {0x8000, 32, 0, {72, 240, 96, 260}},
        {0x8000, 48, 0, {0, 160, 24, 180}},
        {0x8000, 49, 100, {96, 40, 120, 60}},
        {0x8000, 49, 48, {96, 60, 120, 80}},
        {0x8000, 0x10031, 16, {96, 20, 120, 40}}, // low 16 bits of the code
        {0x8000, 50, 0, {96, 160, 120, 180}},
        {0x8000, 33, 0, kKept},
        {0x8000, 51, 0, kKept},
    };
    for (const Row& row : rows) {
        kit::plant32(kObj + VCOUNT, {(uint32_t)row.clock});
        kit::plant16(kOut, {0x0101, 0x0202, 0xEEEE, 0xEEEE});
        rk::call(0xB1B28, {kObj, row.flags, row.code, kOut, kOut + 2, kOut + 4, kOut + 6});
        EXPECT_EQ(out_unsigned(), row.uv) << std::hex << row.flags << " " << std::dec << row.code << " " << row.clock;
    }
}

TEST_F(Rects, ObjectSpriteRectangle) {
    // Kind 4 asks whether the variant's byte equals 1, not whether it is nonzero; the bytes 2 and
    // 0xFF are there to show that both choose the same picture as 0.
    kit::plant8(VARIANT_BYTES, {0, 1, 2, 0xFF});
    struct Row {
        uint32_t kind, variant, cls, group;
        int32_t clock;
        std::array<uint32_t, 2> uv;
    };
    // Only kind 4 looks at variant, class and group. Kinds without a picture, such as 5, 12 and
    // 31, write (0, 0), unlike the cell routines, which leave the start words alone. Kind 3
    // repeats after four frames of 16 counts, so clock 64 is back at v 0.
    const Row rows[] = {
        {1, 0, 0, 0, 0, {72, 160}},     {2, 0, 0, 0, 0, {48, 160}},
        {3, 0, 0, 0, 0, {48, 0}},       {3, 0, 0, 0, 16, {48, 20}},   {3, 0, 0, 0, 32, {48, 40}},
        {3, 0, 0, 0, 48, {48, 60}},     {3, 0, 0, 0, 64, {48, 0}},
        {4, 1, 1, 7, 0, {0, 240}},      {4, 0, 1, 7, 0, {24, 240}},   {4, 2, 1, 0, 0, {24, 240}},
        {4, 1, 2, 5, 0, {0, 260}},      {4, 3, 2, 5, 0, {24, 260}},
        {4, 1, 2, 3, 0, {48, 260}},     {4, 0, 2, 3, 0, {72, 260}},
        {4, 1, 0, 0, 0, {48, 240}},     {4, 0, 0, 0, 0, {48, 240}},   {4, 1, 3, 5, 0, {48, 240}},
        {4, 1, 0x10001, 0, 0, {0, 240}}, // low 16 bits of the class
        {5, 0, 0, 0, 0, {0, 0}},        {6, 0, 0, 0, 0, {24, 160}},   {11, 0, 0, 0, 0, {24, 160}},
        {12, 0, 0, 0, 0, {0, 0}},       {23, 0, 0, 0, 0, {0, 0}},
        {24, 0, 0, 0, 100, {72, 40}},   {29, 0, 0, 0, 16, {72, 20}},  {30, 0, 0, 0, 16, {72, 60}},
        {31, 0, 0, 0, 0, {0, 0}},       {0, 0, 0, 0, 0, {0, 0}},      {0x10001, 0, 0, 0, 0, {72, 160}},
    };
    for (const Row& row : rows) {
        kit::plant32(kObj + VCOUNT, {(uint32_t)row.clock});
        kit::plant16(kOut, {0xEEEE, 0xEEEE, 0xEEEE, 0xEEEE});
        ninth(kOut + 6);
        rk::call(0xB1F60, {kObj, row.kind, row.variant, row.cls, row.group, kOut, kOut + 2, kOut + 4});
        // The end words follow from the start pair in every row, (0, 0) included, so the rows list
        // only u and v.
        const std::array<uint32_t, 4> want = {row.uv[0], row.uv[1], row.uv[0] + 24, row.uv[1] + 20};
        EXPECT_EQ(out_unsigned(), want) << row.kind << " " << row.cls << " " << row.group << " " << row.variant;
    }
}

} // namespace
