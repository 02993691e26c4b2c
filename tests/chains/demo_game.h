// The synthetic game that the demo folder holds and the program chains run
// as the built program: the start-up from the module entry through a new
// save to the menu hub, whose first script makes a menu page; the page's
// binding presents the flow's top state, which has the hub show layout 9,
// whose root part is a picture: four squares of one colour each.
#pragma once

#include "chains/chain_kit.h"

#include <cstdint>

namespace chain {

// The layouts' texture: kDemoSide x kDemoSide texels of 32 bits (R, G, B,
// A bytes), opaque, one colour per quarter: top left, top right, bottom
// left, bottom right. Each colour's channels are multiples of 8, which a
// 16-bit frame buffer keeps exactly.
inline constexpr uint32_t kDemoSide = 64;
inline constexpr uint32_t kDemoColours[4] = {0xFF0000F8, 0xFF00F800, 0xFFF80000, 0xFFF8F8F8};

void plant_demo_game(ChainHost& host);

} // namespace chain
