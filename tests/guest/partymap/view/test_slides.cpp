// The scroll-direction variants over a 10 x 8 grid record: after every
// slide the window shows what the map holds at the window origin, and the
// event objects know their window cells.
#include "build_kit.h"
#include "guest/gfx/display/exports.h"

#include <cmath>
#include <string>
#include <vector>

using namespace mv;
using bk::cell;
using vk::kMo;

namespace {

constexpr uint32_t kW = 10, kH = 8;

struct ViewBuildSlide : bk::BuildTest {
    void SetUp() override {
        bk::BuildTest::SetUp();
        grid(kW, kH);
        // Codes 1..5 with their own base element; 3 has an overlay.
        bk::tile_table({{1, 101, -1}, {2, 102, -1}, {3, 103, 203}, {4, 104, -1}, {5, 105, -1}});
        for (uint32_t r = 0; r < kH; ++r)
            for (uint32_t c = 0; c < kW; ++c) {
                const uint16_t code = (c * 3 + r) % 7 == 6 ? 0 : (uint16_t)(1 + (c + 2 * r) % 5);
                const uint16_t event = (c + r) % 4 == 0 ? (uint16_t)(100 + 10 * r + c) : 0;
                kit::plant16(bk::map_cell(c, r, kW), {code, event});
            }
    }
    static void origin(float x, float y) { kit::plant_f32(kMo + WIN_X, {x, y}); }
    // All 156 cells filled from the origin, as the camera's rebuild does.
    static void rebuild() {
        const float ox = psp_read_f32(kMo + WIN_X), oy = psp_read_f32(kMo + WIN_Y);
        for (uint32_t wr = 0; wr < 12; ++wr)
            for (uint32_t wc = 0; wc < 13; ++wc)
                rk::call(0x9FA40, {kMo, psp_trunc_w_s((float)wc + ox), psp_trunc_w_s((float)wr + oy), wc, wr});
    }
    // Every window cell against its map cell: the pictures of its code, its
    // tag, its event object and that object's window position.
    static std::string disagreement() {
        const float ox = psp_read_f32(kMo + WIN_X), oy = psp_read_f32(kMo + WIN_Y);
        uint32_t objects = 0;
        for (uint32_t wr = 0; wr < 12; ++wr)
            for (uint32_t wc = 0; wc < 13; ++wc) {
                const int32_t mc = (int32_t)psp_trunc_w_s((float)wc + ox), mr = (int32_t)psp_trunc_w_s((float)wr + oy);
                const uint32_t at = cell(wc, wr);
                const std::string where = std::to_string(wc) + "," + std::to_string(wr) + ": ";
                const bool inside = mc >= 0 && mc < (int32_t)kW && mr >= 0 && mr < (int32_t)kH;
                const uint32_t word = inside ? psp_read32(bk::map_cell(mc, mr, kW)) : 0;
                const uint32_t code = word & 0xFF, event = word >> 16;
                const uint32_t overlay = psp_read32(at), base = psp_read32(at + 4), obj = psp_read32(at + 8);
                if (code == 0) {
                    if (overlay || base || obj) return where + "not empty";
                    continue;
                }
                if (base == 0 || psp_read16(base + gfx_display::display_object::ENTRY) != 100 + code)
                    return where + "base";
                if ((overlay != 0) != (code == 3)) return where + "overlay";
                if (psp_read16(at + 12) != (((uint32_t)mr << 8 | (uint32_t)mc) + 1)) return where + "tag";
                if ((obj != 0) != (event != 0)) return where + "event object";
                if (obj != 0) {
                    ++objects;
                    if (psp_read_f32(obj) != (float)wc || psp_read_f32(obj + 4) != (float)wr) return where + "object at";
                }
            }
        if (objects != slots_in_use()) return "slots in use " + std::to_string(slots_in_use());
        return "";
    }
};

// The 10 x 8 walk: each variant after a one-tile move of the origin, also
// past the map's edges, keeps window and map in agreement.
TEST_F(ViewBuildSlide, WindowAndMapAgreeAfterEverySlide) {
    origin(-6.0f, -6.0f);
    rebuild();
    ASSERT_EQ(disagreement(), "");
    struct Move {
        uint32_t variant;
        float dx, dy;
    };
    const Move moves[] = {{SLIDE_RIGHT, 1, 0}, {SLIDE_RIGHT, 1, 0}, {SLIDE_DOWN, 0, 1},  {SLIDE_DOWN, 0, 1},
                          {SLIDE_RIGHT, 1, 0}, {SLIDE_UP, 0, -1},   {SLIDE_LEFT, -1, 0}, {SLIDE_LEFT, -1, 0},
                          {SLIDE_DOWN, 0, 1},  {SLIDE_DOWN, 0, 1},  {SLIDE_DOWN, 0, 1},  {SLIDE_RIGHT, 1, 0}};
    for (int lap = 0; lap < 2; ++lap)
        for (const Move& m : moves) {
            origin(psp_read_f32(kMo + WIN_X) + m.dx, psp_read_f32(kMo + WIN_Y) + m.dy);
            rk::g_log.clear();
            rk::call(m.variant, {kMo});
            EXPECT_EQ(disagreement(), "") << std::hex << m.variant << " to " << psp_read_f32(kMo + WIN_X) << ","
                                          << psp_read_f32(kMo + WIN_Y);
            // Only the new edge is built.
            const bool rows = m.variant == SLIDE_RIGHT || m.variant == SLIDE_LEFT;
            EXPECT_LE(rk::calls_to(gfx_display::CREATE_OBJECT).size(), rows ? 24u : 26u);
        }
}

// One slide on a 10 x 12 map of code-1 tiles: the leaving cell is released
// with its event object, a moved cell keeps its pictures and tells its
// object the new window position, and the new edge comes from the map
// position that the single-precision sums give (one less with the sum
// done the other way round).
TEST_F(ViewBuildSlide, EachVariantMovesReleasesAndFillsItsEdge) {
    struct Row {
        uint32_t variant;
        float ox, oy;
        uint32_t from_x, from_y, to_x, to_y, leaving_x, leaving_y;
        bool edge_is_column;
        uint32_t edge; // window column or row of the new edge
        uint32_t map;  // its map column or row
    };
    const float below4 = std::nextafter(-4.0f, -5.0f), below3 = std::nextafter(std::nextafter(-3.0f, -4.0f), -4.0f);
    const Row rows[] = {
        {SLIDE_RIGHT, below4, 0.0f, 7, 3, 6, 3, 0, 3, true, 12, 8},
        {SLIDE_LEFT, -0.5f, 0.0f, 7, 3, 8, 3, 12, 3, true, 0, 0},
        {SLIDE_DOWN, 0.0f, below3, 4, 9, 4, 8, 4, 0, false, 11, 8},
        {SLIDE_UP, 0.0f, 0.5f, 4, 9, 4, 10, 4, 11, false, 0, 0},
    };
    grid(10, 12);
    for (uint32_t r = 0; r < 12; ++r)
        for (uint32_t c = 0; c < 10; ++c) kit::plant16(bk::map_cell(c, r, 10), {1, 0});
    for (const Row& r : rows) {
        origin(r.ox, r.oy);
        kit::fill(kMo + WINDOW, 12 * 208, 0);
        kit::fill(kMo + SLOTS, SLOT_COUNT * partymap_objects::map_event_object::SIZE, 0);
        const uint32_t moved = kMo + SLOTS, leaving = kMo + SLOTS + partymap_objects::map_event_object::SIZE;
        psp_write8(moved + partymap_objects::map_event_object::IN_USE, 1);
        psp_write8(leaving + partymap_objects::map_event_object::IN_USE, 1);
        kit::plant32(cell(r.from_x, r.from_y), {0x0A000000, 0x0A000200, moved, 0x1234});
        kit::plant32(cell(r.leaving_x, r.leaving_y), {0x0B000000, 0x0B000200, leaving, 0x4321});
        rk::g_log.clear();
        rk::call(r.variant, {kMo});
        const std::string v = std::to_string(r.variant);
        const std::vector<uint8_t> expect = {0, 0, 0, 0x0A, 0, 2, 0, 0x0A, (uint8_t)moved, (uint8_t)(moved >> 8),
                                             (uint8_t)(moved >> 16), (uint8_t)(moved >> 24), 0x34, 0x12, 0, 0};
        EXPECT_EQ(kit::bytes(cell(r.to_x, r.to_y), 16), expect) << v;
        EXPECT_EQ(psp_read_f32(moved), (float)r.to_x) << v;
        EXPECT_EQ(psp_read_f32(moved + 4), (float)r.to_y) << v;
        EXPECT_EQ(psp_read8(leaving + partymap_objects::map_event_object::IN_USE), 0u) << v;
        bool unlinked = false;
        for (const auto& c : rk::calls_to(gfx_display::UNLINK_OBJECT)) unlinked |= c.args[1] == 0x0B000200u;
        EXPECT_TRUE(unlinked) << v;
        for (uint32_t i = 0; i < (r.edge_is_column ? 12u : 13u); ++i) {
            const uint32_t x = r.edge_is_column ? r.edge : i, y = r.edge_is_column ? i : r.edge;
            const uint32_t other = r.edge_is_column ? (uint32_t)(int32_t)((float)y + r.oy) : (uint32_t)(int32_t)((float)x + r.ox);
            const uint32_t mc = r.edge_is_column ? r.map : other, mr = r.edge_is_column ? other : r.map;
            if (mc >= 10 || mr >= 12) {
                EXPECT_EQ(psp_read32(cell(x, y) + 4), 0u) << v << " edge " << i;
                continue;
            }
            EXPECT_EQ(psp_read16(cell(x, y) + 12), ((mr << 8) | mc) + 1) << v << " edge " << i;
            EXPECT_NE(psp_read32(cell(x, y) + 4), 0u) << v << " edge " << i;
        }
    }
}

// Whatever the cells held, a moved cell whose map cell is outside the map
// is released: the map's first and last row and column are the bounds.
TEST_F(ViewBuildSlide, MovedCellsOffTheMapAreReleased) {
    struct Row {
        uint32_t variant;
        bool edge_is_column;
        uint32_t edge;
    };
    const Row rows[] = {{SLIDE_RIGHT, true, 12}, {SLIDE_LEFT, true, 0}, {SLIDE_DOWN, false, 11}, {SLIDE_UP, false, 0}};
    for (const Row& r : rows) {
        origin(-1.0f, -1.0f);
        for (uint32_t wr = 0; wr < 12; ++wr)
            for (uint32_t wc = 0; wc < 13; ++wc) kit::plant32(cell(wc, wr), {0, 0x0A000000 + 16 * (13 * wr + wc), 0});
        rk::call(r.variant, {kMo});
        for (uint32_t wr = 0; wr < 12; ++wr)
            for (uint32_t wc = 0; wc < 13; ++wc) {
                if ((r.edge_is_column ? wc : wr) == r.edge) continue;
                const int32_t mc = (int32_t)wc - 1, mr = (int32_t)wr - 1;
                const bool inside = mc >= 0 && mc < (int32_t)kW && mr >= 0 && mr < (int32_t)kH;
                EXPECT_EQ(psp_read32(cell(wc, wr) + 4) != 0, inside) << std::hex << r.variant << " " << wc << "," << wr;
            }
    }
}

// An entry in the middle: the row head of the last row, with the frame the
// entry pushed; the variant finishes that row and restores the registers.
TEST_F(ViewBuildSlide, HeadEntryResumesTheLastRow) {
    origin(0.0f, 0.0f);
    grid(10, 12);
    uint32_t* r = psp_cpu.gpr;
    const uint32_t sp = r[PSP_SP] - 64;
    for (uint32_t i = 0; i < 8; ++i) psp_write32(sp + 12 + 4 * i, 0x77000000 + i);
    psp_write32(sp + 44, 0x77FF0000);
    psp_write32(sp + 48, 0);
    kit::plant_f32(sp, {20.5f, 22.5f, 24.5f});
    r[PSP_SP] = sp;
    r[PSP_S0] = kMo, r[PSP_S1] = 11, r[PSP_S4] = kMo + 208 * 11;
    psp_cpu.fpr[22] = 13.0f, psp_cpu.fpr[24] = 1.0f;
    kit::plant32(cell(5, 11), {0, 0x0A000200, 0, 0});
    kit::plant32(cell(5, 10), {0, 0x0C000200, 0, 0});
    kit::call(0x9FC30);
    EXPECT_EQ(psp_read32(cell(4, 11) + 4), 0x0A000200u);
    EXPECT_EQ(psp_read32(cell(5, 10) + 4), 0x0C000200u); // the rows above stay
    EXPECT_EQ(r[PSP_S0], 0x77000000u);
    EXPECT_EQ(r[PSP_FP], 0x77FF0000u);
    EXPECT_EQ(psp_cpu.fpr[22], 22.5f);
    EXPECT_EQ(r[PSP_SP], sp + 64);
    // The edge of row 11 is map column 12: outside, so released.
    EXPECT_EQ(psp_read32(cell(12, 11) + 4), 0u);
}

} // namespace
