// The play set-up scene's module data and the request that brings it up.
#pragma once

#include "chains/module_image.h"

#include <array>
#include <cstdint>
#include <string>

namespace chain {

// The initial value index of each of the set-up's four option rows.
constexpr std::array<uint32_t, 4> kPlaySetupInitial = {3, 0, 1, 2};

// The play set-up scene's class table at 0xF6E78, its option label table at
// 0xF3520, the four value tables from 0xF3670 and the format its value
// texts are printed with at 0xE6F78.
void play_setup_scene_data(ModuleImage& m);

// The formats of the player cards' resource names at 0xEE718, 0xEE728 and
// 0xEE738: the key of kind d of character 101 is the name of
// player_a_name(d), of character 102 player_b_name(d), of character n
// other_player_name(n, d).
void player_card_formats(ModuleImage& m);
std::string player_a_name(uint32_t kind);
std::string player_b_name(uint32_t kind);
std::string other_player_name(int32_t character, uint32_t kind);

// The play set-up scene is scene 10, and no code of the game asks for it:
// the chain puts the id into the scene holder's requested record at the
// holder's level, the word the next frame's pre-update compares with the
// current id (no script runs then, so the request's script wait and the
// script globals it sets do not matter to the switch).
void request_play_setup();

} // namespace chain
