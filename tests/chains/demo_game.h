// The synthetic game that the demo folder holds and the program chains run
// as the built program: the start-up from the module entry through a new
// save to the menu hub, whose first script makes a menu page; the page's
// binding presents the flow's top state, which has the hub show layout 9,
// whose root part is a picture: four squares of one colour each.
#pragma once

#include "chains/chain_kit.h"

#include <cstdint>
#include <functional>

namespace chain {

// The layouts' texture: kDemoSide x kDemoSide texels of 32 bits (R, G, B,
// A bytes), opaque, one colour per quarter: top left, top right, bottom
// left, bottom right. Each colour's channels are multiples of 8, which a
// 16-bit frame buffer keeps exactly.
inline constexpr uint32_t kDemoSide = 64;
inline constexpr uint32_t kDemoColours[4] = {0xFF0000F8, 0xFF00F800, 0xFFF80000, 0xFFF8F8F8};

// `then` runs in the hub's page script once the page is made.
void plant_demo_game(ChainHost& host, const ScriptStep& then = {});

// The menu hub's page of the demo game in a 480 x 272 frame whose pixel
// (x, y) `rgb` gives (R, G, B bytes, red lowest): the menu page's binding
// presented the flow's top state after the restart, which asks the hub
// for layout 9; its root part is one image element of the layouts'
// texture, kDemoSide texels square, drawn at the texture's size with no
// track moving it, at the screen's origin, white (its colour word
// 0x00FFFFFF and the settled layout's alpha 255) over the texels, which
// are opaque. Each quarter shows its colour; the column and the row where
// two quarters meet take the texture filter's blend and are not checked.
// Everything else is black.
void expect_demo_page(const std::function<uint32_t(uint32_t x, uint32_t y)>& rgb);
// The page's pixel (x, y) of that frame (R, G, B bytes, red lowest) in
// *rgb; false where two quarters meet.
bool demo_page_pixel(uint32_t x, uint32_t y, uint32_t* rgb);

} // namespace chain
