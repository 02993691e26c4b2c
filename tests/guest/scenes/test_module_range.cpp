// Bar-range selection: the moves of the selected bound as a table, the
// buttons' order, the scroll that defers the rebuild, the marks, the range
// bar placement and the commit into the play request record.
#include "module_kit.h"
#include "guest/audio/sound/exports.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/gfx/texture/exports.h"
#include "guest/play/context/exports.h"

namespace {

using mk::kScene;

constexpr uint32_t kUp = 0x10, kRight = 0x20, kDown = 0x40, kLeft = 0x80, kCircle = 0x2000, kCross = 0x4000;

// n bars, range f..l, the selector; frame objects and sprite in place.
void range_scene(uint32_t n, int16_t f, int16_t l, uint8_t selector) {
    mk::setup();
    mk::chart(mk::bars_chart(n));
    kit::plant16(kScene + MS_FIRST, {(uint16_t)f, (uint16_t)l});
    kit::plant8(kScene + MS_SELECTOR, {selector});
    const uint32_t base = mk::object(200);
    kit::fill(base, 0x200, 0);
    kit::plant32(kScene + MS_BASELINE, {base});
    kit::plant32(kScene + MS_SPRITE, {0x09B00000});
    kit::plant32(data_progress::globals::PLAY_REQUEST + RQ_START, {0xAAAA, 0xBBBB});
}

uint32_t step(uint32_t pressed, uint32_t repeat) {
    kit::plant32(sys::globals::PAD_PRESSED, {pressed});
    kit::plant32(sys::globals::PAD_REPEAT, {repeat});
    rk::g_log.clear();
    return rk::call(0x000293F8, {kScene});
}

std::vector<uint32_t> sounds() {
    std::vector<uint32_t> out;
    for (const rk::Call& c : mk::calls(audio_sound::PLAY_SYSTEM_SOUND)) out.push_back(c.args[1]);
    return out;
}

TEST(ModuleSceneRange, MovesOfTheSelectedBound) {
    struct Case { uint8_t selector; int16_t f, l; uint32_t repeat; int16_t nf, nl; uint8_t scroll; };
    const Case cases[] = {
        {0, 5, 9, kLeft, 4, 9, 1},  {0, 1, 9, kDown, 8, 9, 0},  {0, 5, 9, kRight, 6, 9, 2},
        {0, 8, 9, kUp, 1, 9, 0},    {1, 5, 9, kDown, 5, 8, 1},  {1, 5, 6, kLeft, 5, 12, 0},
        {1, 5, 9, kUp, 5, 10, 2},   {1, 5, 12, kRight, 5, 6, 0}, {0, 5, 9, kDown | kUp, 4, 9, 1},
        // the edges of each rule: one bar inside the allowed interval
        {0, 2, 9, kLeft, 1, 9, 1},  {0, 7, 9, kRight, 8, 9, 2}, {1, 5, 7, kDown, 5, 6, 1},
        {1, 5, 11, kUp, 5, 12, 2},
    };
    for (const Case& c : cases) {
        range_scene(12, c.f, c.l, c.selector);
        EXPECT_EQ(step(0, c.repeat), 0u);
        EXPECT_EQ(mk::s16(kScene + MS_FIRST), c.nf) << (int)c.selector << " " << c.f << " " << c.l;
        EXPECT_EQ(mk::s16(kScene + MS_LAST), c.nl) << (int)c.selector << " " << c.f << " " << c.l;
        EXPECT_EQ(psp_read8(kScene + MS_SCROLL), c.scroll);
        EXPECT_EQ(sounds(), (std::vector<uint32_t>{1004}));
        EXPECT_EQ(mk::calls(audio_sound::PLAY_SYSTEM_SOUND)[0].args[0], audio_sound::globals::BGM);
        // The moved bound's label shows its new number with element 3 at once.
        const uint32_t label = mk::w(kScene + (c.selector == 0 ? MS_FIRST_LABEL : MS_LAST_LABEL));
        ASSERT_NE(label, 0u);
        EXPECT_EQ(mk::w(label + NR_VALUE), (uint32_t)(c.selector == 0 ? c.nf : c.nl));
        EXPECT_EQ(mk::w(mk::w(label + NR_SLOTS) + 0x1F0), 3u);
        // A move without a scroll rebuilds and moves the range bar in the same frame.
        EXPECT_EQ(mk::count(gfx_texture::SPRITE_SET_RECT), c.scroll == 0 ? 1u : 0u);
        EXPECT_EQ(mk::count(play_context::CHART_EVENTS), c.scroll == 0 ? 1u : 0u);
    }
}

TEST(ModuleSceneRange, ScrollDefersTheRebuildAndSwallowsThePad) {
    range_scene(12, 5, 9, 0);
    step(0, kLeft);
    ASSERT_EQ(psp_read8(kScene + MS_SCROLL), 1u);
    for (int frame = 1; frame <= 9; ++frame) {
        EXPECT_EQ(step(kCircle, kLeft), 0u);
        EXPECT_EQ(mk::s16(kScene + MS_FIRST), 4);
        EXPECT_EQ(psp_read8(kScene + MS_SELECTOR), 0u);
        EXPECT_TRUE(sounds().empty());
        EXPECT_EQ(mk::count(gfx_texture::SPRITE_SET_RECT), frame == 9 ? 1u : 0u) << frame;
        EXPECT_EQ(psp_read8(kScene + MS_SCROLL), frame == 9 ? 0u : 1u);
    }
    // The fade: nothing read, nothing stepped.
    kit::plant32(sys::globals::FADER, {2});
    EXPECT_EQ(step(kCircle, kLeft), 0u);
    EXPECT_TRUE(rk::g_log.empty());
}

TEST(ModuleSceneRange, CircleAndCross) {
    // Circle with the first bar selected: sound, labels swapped, mark 19, selector 1, rebuild.
    range_scene(12, 5, 9, 0);
    EXPECT_EQ(step(kCircle | kCross | kDown, kDown), 0u);
    EXPECT_EQ(sounds(), (std::vector<uint32_t>{1001}));
    EXPECT_EQ(psp_read8(kScene + MS_SELECTOR), 1u);
    EXPECT_EQ(mk::s16(kScene + MS_FIRST), 5);
    EXPECT_EQ(mk::w(mk::w(mk::w(kScene + MS_FIRST_LABEL) + NR_SLOTS) + 0x1F0), 4u);
    EXPECT_EQ(mk::w(mk::w(mk::w(kScene + MS_LAST_LABEL) + NR_SLOTS) + 0x1F0), 3u);
    const uint32_t mark = mk::w(kScene + MS_MARK);
    EXPECT_EQ(mk::w(mark + 0x1F0), 19u);
    EXPECT_EQ(psp_read16(mark + gfx_display::display_object::FLAGS), 5u);
    EXPECT_EQ(mk::count(gfx_texture::SPRITE_SET_RECT), 1u);
    // Cross with the last bar selected: back to the first bar, mark 20 on the same object.
    EXPECT_EQ(step(kCross, 0), 0u);
    EXPECT_EQ(sounds(), (std::vector<uint32_t>{1002}));
    EXPECT_EQ(psp_read8(kScene + MS_SELECTOR), 0u);
    EXPECT_EQ(mk::w(kScene + MS_MARK), mark);
    EXPECT_EQ(mk::w(mark + 0x1F0), 20u);
    for (const rk::Call& p : mk::calls(gfx_bundles::LAYER_TABLE_MOVE)) {
        if (p.args[3] == 20) {
            EXPECT_EQ((std::vector<uint32_t>{p.args[1], p.args[2], p.args[4]}), (std::vector<uint32_t>{mark, 0, 40}));
        }
    }
    EXPECT_EQ(mk::w(mk::w(mk::w(kScene + MS_FIRST_LABEL) + NR_SLOTS) + 0x1F0), 3u);
    // Cross with the first bar selected leaves, the record untouched.
    EXPECT_EQ(step(kCross, 0), 1u);
    EXPECT_EQ(sounds(), (std::vector<uint32_t>{1002}));
    EXPECT_EQ(mk::w(data_progress::globals::PLAY_REQUEST + RQ_START), 0xAAAAu);
    EXPECT_EQ(mk::count(gfx_bundles::LAYER_TABLE_MOVE), 0u);
    // Circle with the last bar selected commits and leaves.
    kit::plant8(kScene + MS_SELECTOR, {1});
    EXPECT_EQ(step(kCircle, 0), 1u);
    EXPECT_EQ(mk::w(data_progress::globals::PLAY_REQUEST + RQ_START), 5000u);
    EXPECT_EQ(mk::w(data_progress::globals::PLAY_REQUEST + RQ_END), 9000u);
}

TEST(ModuleSceneRange, Commit) {
    struct Case { int16_t f, l; uint32_t start, end, lead, whole; };
    for (const Case& c : {Case{2, 9, 2000, 9000, 0, 0}, Case{3, 9, 3000, 9000, 1000, 0}, Case{1, 12, 1000, 12000, 0, 0},
                          Case{1, 300, 1000, 0xBBBB, 0, 0}}) {
        range_scene(12, c.f, c.l, 1);
        kit::plant32(data_progress::globals::PLAY_REQUEST + RQ_LEAD_IN, {0x55555555});
        rk::call(0x00029258, {kScene});
        EXPECT_EQ(mk::w(data_progress::globals::PLAY_REQUEST + RQ_START), c.start) << c.f;
        EXPECT_EQ(mk::w(data_progress::globals::PLAY_REQUEST + RQ_END), c.end) << c.l;
        EXPECT_EQ(mk::w(data_progress::globals::PLAY_REQUEST + RQ_LEAD_IN), c.lead) << c.f;
        EXPECT_EQ(mk::w(data_progress::globals::PLAY_REQUEST + RQ_WHOLE), c.whole);
        EXPECT_EQ(psp_read16(data_progress::globals::PLAY_REQUEST + RQ_FIRST), (uint32_t)c.f);
        EXPECT_EQ(psp_read16(data_progress::globals::PLAY_REQUEST + RQ_LAST), (uint32_t)c.l);
    }
    // The whole chart: a bar line at 0 and one at the end time; and no events at all.
    range_scene(3, 1, 3, 1);
    mk::chart({{0, 0, EV_MARKER, 0}, {500, 0, EV_MARKER, 1}, {800, 0, EV_MARKER, 2}, {800, 0, EV_END, 0}});
    rk::call(0x00029258, {kScene});
    EXPECT_EQ(mk::w(data_progress::globals::PLAY_REQUEST + RQ_WHOLE), 1u);
    kit::plant32(mk::kContext + PC_CHART, {0});
    kit::plant32(data_progress::globals::PLAY_REQUEST + RQ_START, {7, 7});
    kit::plant32(data_progress::globals::PLAY_REQUEST + RQ_LEAD_IN, {0x55555555});
    rk::call(0x00029258, {kScene});
    EXPECT_EQ((std::vector<uint32_t>{mk::w(data_progress::globals::PLAY_REQUEST + RQ_START),
                                     mk::w(data_progress::globals::PLAY_REQUEST + RQ_END),
                                     mk::w(data_progress::globals::PLAY_REQUEST + RQ_LEAD_IN),
                                     mk::w(data_progress::globals::PLAY_REQUEST + RQ_WHOLE)}),
              (std::vector<uint32_t>{0, 800, 0, 1}));
}

TEST(ModuleSceneRange, RangeBarPlacement) {
    struct Case { uint32_t n; int16_t f, l; float x, width; };
    // The guard: no sprite, nothing placed (the nearest edge, a sprite, is every case below).
    range_scene(41, 1, 41, 0);
    kit::plant32(kScene + MS_SPRITE, {0});
    rk::call(0x00028F74, {kScene});
    EXPECT_EQ(mk::count(gfx_texture::SPRITE_SET_RECT), 0u);
    EXPECT_EQ(module_scene_guard_count(MOD_GUARD_NO_OBJECT), 1u);
    for (const Case& c : {Case{41, 1, 41, 122, 234}, Case{41, 11, 21, 180, 59}, Case{1, 1, 1, 121, 0}}) {
        range_scene(c.n, c.f, c.l, 0);
        rk::call(0x00028F74, {kScene});
        const auto rect = mk::calls(gfx_texture::SPRITE_SET_RECT);
        ASSERT_EQ(rect.size(), 1u);
        const rk::Call& r = rect[0];
        EXPECT_EQ(r.args[0], 0x09B00000u);
        EXPECT_EQ((std::vector<uint32_t>{r.args[3], r.args[4], r.args[5], r.args[6]}), (std::vector<uint32_t>{0, 0, 8, 8}));
        EXPECT_EQ(psp_read_f32(r.args[1]), c.x) << c.n << " " << c.f;
        EXPECT_EQ(psp_read_f32(r.args[1] + 4), 240.0f);
        EXPECT_EQ(psp_read_f32(r.args[1] + 8), 0.0f);
        EXPECT_EQ(psp_read_f32(r.args[2]), c.width) << c.n << " " << c.f;
        EXPECT_EQ(psp_read_f32(r.args[2] + 4), 8.0f);
        EXPECT_EQ(psp_read_f32(0x09B00000 + gfx_texture::sprite::POS_Z), 11008.0f);
    }
}

} // namespace
