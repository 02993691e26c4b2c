// What every chain plants to get the game from the module entry to the menu
// hub, and the queries of the scene holder the chains wait on.
#pragma once

#include "chains/chain_kit.h"
#include "chains/disc.h"

#include <cstdint>

namespace chain {

// Everything a start-up reads: module data, the disc's boot, data and sound
// archives, the hub's names and files; `first` is the script the flow
// starts once the hub runs.
void plant_start_up(ChainHost& host, const game_files::Bytes& first = ending_script());

// The current scene's state word, or all ones when there is no scene.
uint32_t scene_state();
// Whether a scene is current and its id is `id`.
bool in_scene(uint32_t id);

} // namespace chain
