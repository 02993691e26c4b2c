// The multiplayer scene (scene 3) in its hosting link mode: its module data,
// one builder per table, and the hand-over from the hub that the link
// set-up scene would make once a group is open.
#pragma once

#include "chains/chain_kit.h"

#include <cstdint>
#include <string>
#include <vector>

namespace chain {

// The names the scene opens and keys: the room file at 0xE6F90 and the
// message window's layout at 0xE71D0.
void multiplayer_scene_names(ModuleImage& m);

// In the child, after `start`: the module routines the scene's tables name
// that no translated function stands for (the scene's request getter and
// the record board's part names).
void register_multiplayer_scene_routines();

// The record board's bundle names per slot at 0xF0180..0xF0338 and its
// data files' names at 0xF0358..0xF0390.
void record_board_names(ModuleImage& m);
// The record board's bundles and data files, files of their own on the disc.
void record_board_files(const Disc& disc);

// The player characters' bundle and part names at 0xF0C00..0xF0EDC with
// their jump tables.
void player_character_names(ModuleImage& m);
// The player characters' bundles, members of the hub's shared archive.
std::vector<game_files::Member> player_character_files();

// The message dialog's two network texts at 0xE5F24 and 0xE5F58 (the
// module's are not given: the tests' own), and text `choice` of them.
void network_dialog_texts(ModuleImage& m);
std::string network_dialog_text(uint32_t choice);
// The class table of scene 4, a plain scene, at 0xF7590.
void plain_scene_class_table(ModuleImage& m);

// Everything the scene reads, on top of the start-up.
void plant_multiplayer_scene(ChainHost& host);

// In the child: what the link set-up scene leaves for a host alone when its
// group opens (the LinkRoster with the own slot 0, link mode 1, the link's
// host flag), then scene 3 asked for through the scene holder's requested
// record. In this system no group ever opens, so no game code gets here
// and the link's job code stays idle: the chain writes the hand-over.
void hand_over_as_host();

} // namespace chain
