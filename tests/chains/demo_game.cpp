/*
 * Paints a square texture in four coloured quarters, plants it with a menu page script as start-up
 * files, and checks a drawn frame against it. Painting and checking share kDemoSide and
 * kDemoColours, so a changed colour reaches both. The quarter arithmetic is written twice and has
 * to stay in step.
 */
#include "chains/demo_game.h"

#include "chains/disc.h"
#include "chains/frame_runs.h"
#include "chains/start_up.h"

#include <gtest/gtest.h>

namespace chain {

namespace {

game_files::Bytes demo_texture() {
    game_files::BlockSpec spec;
    spec.width = spec.height = kDemoSide;
    spec.level_bytes = kDemoSide * kDemoSide * 4;
    game_files::Bytes block = game_files::image_block(spec);
    // The texels are the block's last bytes, row by row.
    const size_t texels = block.size() - spec.level_bytes;
    for (uint32_t y = 0; y < kDemoSide; ++y)
        for (uint32_t x = 0; x < kDemoSide; ++x) {
            // Row half picks 0 or 2, column half adds 0 or 1: texel (40, 10) takes colour 1.
            const uint32_t c = kDemoColours[(y >= kDemoSide / 2 ? 2 : 0) + (x >= kDemoSide / 2 ? 1 : 0)];
            game_files::set32(block, texels + 4 * (y * kDemoSide + x), c);
        }
    return game_files::chunked_file(game_files::root({game_files::picture({game_files::Chunk{4, block, {}}})}));
}

} // namespace

void plant_demo_game(ChainHost& host, const ScriptStep& then) {
    StartUpFiles files;
    files.first = menu_page_script(then);
    files.layout_texture = demo_texture();
    plant_start_up(host, files);
}

bool demo_page_pixel(uint32_t x, uint32_t y, uint32_t* rgb) {
    constexpr uint32_t half = kDemoSide / 2;
    const bool inside = x < kDemoSide && y < kDemoSide;
    // Leaves *rgb unwritten. Only seams inside the square are skipped: (32, 100) lies below it and
    // must be black.
    if (inside && (x == half || y == half)) return false;
    *rgb = inside ? as_shown(kDemoColours[(y > half ? 2 : 0) + (x > half ? 1 : 0)]) : 0;
    return true;
}

void expect_demo_page(const std::function<uint32_t(uint32_t x, uint32_t y)>& rgb) {
    int wrong = 0;
    for (uint32_t y = 0; y < 272; ++y)
        for (uint32_t x = 0; x < 480; ++x) {
            uint32_t want = 0;
            if (!demo_page_pixel(x, y, &want)) continue;
            const uint32_t got = rgb(x, y);
            // The count rises on every mismatch, but only the first five are printed.
            if (got != want && ++wrong <= 5)
                ADD_FAILURE() << "at (" << x << ", " << y << "): " << std::hex << got << ", not " << want;
        }
    EXPECT_EQ(wrong, 0);
}

} // namespace chain
