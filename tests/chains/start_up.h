// What every chain plants to get the game from the module entry to the menu
// hub, and the queries of the scene holder the chains wait on.
#pragma once

#include "chains/chain_kit.h"
#include "chains/disc.h"

#include <cstdint>

namespace chain {

// What a chain adds to the start-up's files: the flow's first script,
// further members of the scripts' archive, further texts of the first
// text table.
struct StartUpFiles {
    game_files::Bytes first = ending_script();
    std::vector<game_files::Member> shared;
    std::vector<game_files::TextRecord> texts;
    std::vector<SoundEntry> sounds; // of bank 1, which the hub keeps loaded
    std::vector<game_files::Member> boot; // further members of the boot archive
    // Whether the flow's restart finds the course finished (its state
    // 0xD45E255B, which goes on to the title) or not (0xC93FBEFC, which
    // starts the same script over).
    bool restart_matches = false;
    // The six party maps of the data archive the new save block takes its
    // maps from; none: the start-up's own filler maps.
    std::vector<game_files::Bytes> maps;
    // The texture of the hub's layouts (menu_hub_data); none: layouts
    // without a picture.
    game_files::Bytes layout_texture;
};
void plant_start_up(ChainHost& host, const StartUpFiles& files);

// Everything a start-up reads: module data, the disc's boot, data and sound
// archives, the hub's names and files; `first` is the script the flow
// starts once the hub runs; `shared` are further members of the scripts'
// archive.
void plant_start_up(ChainHost& host, const game_files::Bytes& first = ending_script(),
                    const std::vector<game_files::Member>& shared = {});

// The current scene's state word, or all ones when there is no scene.
uint32_t scene_state();
// Whether a scene is current and its id is `id`.
bool in_scene(uint32_t id);

} // namespace chain
