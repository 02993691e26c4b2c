// The overlay draw end to end on a small grid: the call sequence, golden
// vertex blocks of both pictures and every sprite, and the picture pass's
// failed reservations.
#include "effects_kit.h"
#include "guest/files/cache/exports.h"
#include "guest/gfx/displaylist/exports.h"
#include "guest/gfx/gdata/exports.h"

using namespace ek;
using namespace ovw;

namespace {

struct Draw : EffectsTest {
    void SetUp() override {
        EffectsTest::SetUp();
        kit::plant32(kObj + SHEET_KEY, {0x5501, 0x5502, 0x5503}); // sheet, upper, lower
        // 3 x 2 grid about the view (1, 1): cell (c, r) at (228 + 12c, 126 + 10r).
        view(1.0f, 1.0f);
        start(1.0f, 1.0f);
        grid(3, 2);
        cell(3, 0, 0, 0x8085);        // first generator: type 8, variant 5
        cell(3, 1, 0, 0x8031);        // second: code 49
        cell(3, 2, 0, 0x8005, 21004); // second: code 5 has no row; third: class 2, group 1, record 4
        kind(4, 0x8004, 1);
        kit::plant8(VARIANT_BYTES + 1, {1});
        kind(0, 0x0001);              // record 0: kind 1, the marker's cell stands 3 higher
        kit::plant32(data_progress::globals::SCRIPT_VAR_63, {5});
    }
};

std::vector<Vertex> as_vec(const std::array<Vertex, 4>& a) { return {a.begin(), a.end()}; }
std::vector<Vertex> got(const Drawn& d) { return as_vec(vertices(d)); }

TEST_F(Draw, SmallGridGoldenBlocksAndCallOrder) {
    rk::call(0xB2808, {kObj});
    const std::vector<uint32_t> order = {
        gfx_displaylist::SET_COLOUR,
        gfx_displaylist::GET_MEMORY, files_cache::DATA, gfx_gdata::DRAW, gfx_displaylist::DRAW, // upper picture
        gfx_displaylist::GET_MEMORY, files_cache::DATA, gfx_gdata::DRAW, gfx_displaylist::DRAW, // lower picture
        files_cache::DATA, gfx_gdata::DRAW,                           // the sheet
        gfx_displaylist::GET_MEMORY, gfx_displaylist::DRAW,                       // first generator
        gfx_displaylist::GET_MEMORY, gfx_displaylist::DRAW, gfx_displaylist::GET_MEMORY, gfx_displaylist::DRAW, // second
        gfx_displaylist::GET_MEMORY, gfx_displaylist::DRAW, gfx_displaylist::GET_MEMORY, gfx_displaylist::DRAW, // third: object, marker
    };
    EXPECT_EQ(rk::callees(), order);
    EXPECT_EQ(rk::g_log[0].args[0], 0xFFFFFFFFu);
    const auto data = rk::calls_to(files_cache::DATA);
    const auto gfx = rk::calls_to(gfx_gdata::DRAW);
    ASSERT_EQ(data.size(), 3u);
    ASSERT_EQ(gfx.size(), 3u);
    const uint32_t keys[3] = {0x5502, 0x5503, 0x5501};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(data[i].args[0], files_cache::globals::FILE_CACHE);
        EXPECT_EQ(data[i].args[1], keys[i]);
        EXPECT_EQ(gfx[i].args[0], data_of(keys[i]));
    }
    for (const rk::Call& c : rk::calls_to(gfx_displaylist::GET_MEMORY)) EXPECT_EQ(c.args[0], 64u);
    ASSERT_EQ(g_drawn.size(), 7u);
    for (size_t i = 0; i < g_drawn.size(); ++i) {
        const Drawn& d = g_drawn[i];
        EXPECT_EQ(d.block, kList + 64 * (uint32_t)i);
        EXPECT_EQ((std::array<uint32_t, 5>{d.args[0], d.args[1], d.args[2], d.args[3], d.args[4]}),
                  (std::array<uint32_t, 5>{4, 0x800182, 4, 0, d.block}));
        EXPECT_TRUE(z_untouched(d)) << i;
    }
    const std::vector<std::vector<Vertex>> want = {
        {{0, 0, 0, 0}, {0, 256, 0, 256}, {480, 0, 480, 0}, {480, 256, 480, 256}},
        {{0, 0, 0, 256}, {0, 16, 0, 272}, {480, 0, 480, 256}, {480, 16, 480, 272}},
        as_vec(sprite(228, 126, 252, 146, 96, 100, 120, 120)), // 0x8085
        as_vec(sprite(240, 126, 264, 146, 96, 0, 120, 20)),    // code 49 at clock 0
        as_vec(sprite(252, 126, 276, 146, 96, 0, 120, 20)),    // code 5 keeps the words before it
        as_vec(sprite(252, 120, 276, 140, 48, 260, 72, 280)),  // kind 4, class 2, group 1, b = 1
        as_vec(sprite(240, 133, 264, 153, 24, 0, 48, 20)),     // marker at (1, 1), raised 3
    };
    for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(got(g_drawn[i]), want[i]) << i;
}

TEST_F(Draw, FailedPictureReservations) {
    // Neither picture, then the upper only; the sheet and its sprites draw.
    for (int fail : {0, 1}) {
        rk::g_log.clear();
        g_drawn.clear();
        g_reserves = 0;
        g_reserve_fail_at = fail;
        rk::call(0xB2808, {kObj});
        std::vector<uint32_t> keys;
        for (const rk::Call& c : rk::calls_to(files_cache::DATA)) keys.push_back(c.args[1]);
        EXPECT_EQ(keys, fail == 0 ? (std::vector<uint32_t>{0x5501}) : (std::vector<uint32_t>{0x5502, 0x5501}));
        EXPECT_EQ(g_drawn.size(), fail == 0 ? 5u : 6u);
        EXPECT_EQ(rk::g_log.front().addr, gfx_displaylist::SET_COLOUR);
    }
}

TEST_F(Draw, FailedReservationEndsOneGeneratorOnly) {
    // Reservations 0 and 1 are the pictures; 2 is the first generator's.
    g_reserve_fail_at = 2;
    rk::call(0xB2808, {kObj});
    ASSERT_EQ(g_drawn.size(), 6u);
    EXPECT_EQ(got(g_drawn[2]), as_vec(sprite(240, 126, 264, 146, 96, 0, 120, 20)));
    // The second generator's second sprite fails: the third still draws both.
    rk::g_log.clear();
    g_drawn.clear();
    g_reserves = 0;
    g_reserve_fail_at = 4;
    rk::call(0xB2808, {kObj});
    ASSERT_EQ(g_drawn.size(), 6u);
    EXPECT_EQ(got(g_drawn[4]), as_vec(sprite(252, 120, 276, 140, 48, 260, 72, 280)));
    EXPECT_EQ(got(g_drawn[5]), as_vec(sprite(240, 133, 264, 153, 24, 0, 48, 20)));
}

} // namespace
