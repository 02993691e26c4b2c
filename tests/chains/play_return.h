// What the way back from a play to the menu hub reads of the module.
#pragma once

#include "chains/chain_kit.h"
#include "chains/module_image.h"
#include "chains/start_up.h"
#include "game_files.h"

#include <array>
#include <cstdint>

namespace chain {

// Arms of the hub's flow mode switch: the common end (the flow stays as it
// was, no command runs), the arm that runs the named command of the play
// start (0x12C11D80), which asks for the gameplay scene again, and the arm
// whose flow routine makes the result step (0x9F31F884) the flow's only
// state and runs it.
constexpr uint32_t kFlowEnd = 0x0009BA40, kFlowPlayAgain = 0x0009B89C, kFlowResults = 0x0009B8E0;

// The hub's flow mode switch: the arm of previous scene 2 (the gameplay
// scene) in the table at 0xEF258 and, in the play-mode table at 0xEF278
// it switches on, the arm of each play mode 0 to 8.
void play_return_flow_tables(ModuleImage& m, const std::array<uint32_t, 9>& by_play_mode);

// The start-up's files for plays started from the hub's first script: the
// per-play tables in the boot archive, and a first script that sets
// globals 49 = 0 and 50 = 4, which the hub's play start reads, and ends. A
// chain adds its own shared members.
StartUpFiles hub_play_files();
// Plants the start-up on `files`, the play set-up scene, the gameplay scene
// on `chart` (a song of `song_ms`), its exit menu and flow C, and the hub's
// flow mode switch with `by_play_mode`.
void plant_hub_play(ChainHost& host, const StartUpFiles& files, const game_files::Bytes& chart, uint32_t song_ms,
                    const std::array<uint32_t, 9>& by_play_mode);

} // namespace chain
