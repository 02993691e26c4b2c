// The tile picture refresh over a 10 x 8 grid seen through the window.
#include "view_kit.h"

#include <tuple>
#include <vector>

using namespace mv;
using vk::kMo;

namespace {

constexpr uint32_t kGrid = 0x08B10000, kPics = 0x08C00000;

struct Refresh : vk::ViewTest {
    void SetUp() override {
        vk::ViewTest::SetUp();
        rk::answer(CELL_ANIMATION, [](const rk::Call&) { return 0u; });
        kit::fill(kGrid, 8 + 4 * GRID_MAX_CELLS, 0);
        kit::plant16(kGrid + GRID_WIDTH, {10, 8});
        kit::plant32(kMo + GRID, {kGrid});
        kit::plant_f32(kMo + WIN_X, {0.0f, 0.0f});
        kit::fill(kMo + WINDOW, 12 * 208, 0);
    }
    static uint32_t base(uint32_t wc, uint32_t wr) { return kPics + 512 * (13 * wr + wc); }
    // A cell with a base picture whose animation is at `current` of `end`.
    static void cell(uint32_t wc, uint32_t wr, uint16_t tile, int32_t current, int32_t end) {
        const float ox = psp_read_f32(kMo + WIN_X), oy = psp_read_f32(kMo + WIN_Y);
        const uint32_t mc = (uint32_t)(int32_t)((float)wc + ox), mr = (uint32_t)(int32_t)((float)wr + oy);
        kit::plant16(kGrid + 8 + 4 * (mr * 10 + mc), {tile});
        kit::plant32(kMo + WINDOW + 208 * wr + 16 * wc + 4, {base(wc, wr)});
        kit::plant32(base(wc, wr) + 432, {(uint32_t)end, (uint32_t)current});
    }
    // (window column, window row, n) of each start.
    static std::vector<std::tuple<uint32_t, uint32_t, uint32_t>> starts() {
        std::vector<std::tuple<uint32_t, uint32_t, uint32_t>> out;
        for (const auto& c : rk::calls_to(CELL_ANIMATION)) {
            EXPECT_EQ(c.args[0], kMo);
            out.emplace_back(c.args[1], c.args[2], c.args[3]);
        }
        return out;
    }
};

TEST_F(Refresh, EndedAnimationsRestartByTheTilesMarks) {
    cell(1, 0, 0x8001, 64, 64);  // visited: 516
    cell(2, 0, 0xC081, 70, 64);  // visited and revealed: 516
    cell(3, 0, 0x4001, 64, 64);  // revealed only: 515
    cell(4, 0, 0x0001, 64, 64);  // neither mark
    cell(5, 0, 0x8000, 64, 64);  // no tile
    cell(6, 0, 0x8001, 63, 64);  // still playing
    cell(7, 0, 0x8001, -1, -2);  // compared signed
    cell(0, 1, 0x4001, 0, 0);    // rows after columns
    kit::plant32(kMo + WINDOW + 16 * 8 + 4, {0}); // no base picture
    kit::plant16(kGrid + 8 + 4 * 8, {0x8001});
    rk::call(0xA0F7C, {kMo});
    using S = std::tuple<uint32_t, uint32_t, uint32_t>;
    EXPECT_EQ(starts(), (std::vector<S>{{1, 0, 4}, {2, 0, 4}, {3, 0, 3}, {7, 0, 4}, {0, 1, 3}}));
}

// Window cells off the map are passed over; the map's last column and row
// are still visited.
TEST_F(Refresh, CellsOffTheMapAreSkipped) {
    struct Row {
        int32_t ox, oy;
        size_t starts;
        std::tuple<uint32_t, uint32_t, uint32_t> first, last;
    };
    const Row rows[] = {{-3, -4, 80, {3, 4, 3}, {12, 11, 3}}, {2, 1, 56, {0, 0, 3}, {7, 6, 3}}};
    for (const Row& o : rows) {
        rk::g_log.clear();
        kit::plant_f32(kMo + WIN_X, {(float)o.ox, (float)o.oy});
        kit::fill(kGrid + 8, 4 * 80, 0);
        for (uint32_t wr = 0; wr < 12; ++wr)
            for (uint32_t wc = 0; wc < 13; ++wc) {
                const int32_t mc = (int32_t)wc + o.ox, mr = (int32_t)wr + o.oy;
                kit::plant32(kMo + WINDOW + 208 * wr + 16 * wc + 4, {base(wc, wr)});
                kit::plant32(base(wc, wr) + 432, {0, 0});
                if (mc >= 0 && mc < 10 && mr >= 0 && mr < 8) kit::plant16(kGrid + 8 + 4 * (mr * 10 + mc), {0x4001});
            }
        // What a read past the map's last row would find.
        for (uint32_t i = 80; i < 200; ++i) kit::plant16(kGrid + 8 + 4 * i, {0x8001});
        rk::call(0xA0F7C, {kMo});
        const auto s = starts();
        ASSERT_EQ(s.size(), o.starts) << o.ox;
        EXPECT_EQ(s.front(), o.first) << o.ox;
        EXPECT_EQ(s.back(), o.last) << o.ox;
    }
}

} // namespace
