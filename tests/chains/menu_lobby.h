// The module data and disc files of the linked-play lobby (factory slot 12),
// one builder per table or file.
#pragma once

#include "chains/chain_kit.h"

namespace chain {

// The lobby's class table at 0xF71C8.
void lobby_class_table(ModuleImage& m);
// The names the lobby passes on at 0xEB2A0..0xEB368: its bundle, the host
// list's empty row text and list-row part, its parts and the options' texts.
void lobby_names(ModuleImage& m);
// The lobby's interface bundle, a member of the hub's screen archive.
void lobby_bundle(ChainHost& host);

// The sound the lobby's cancel plays.
constexpr uint16_t kLobbyCancelCue = 1002;

// Everything slot 12 reads: the start-up with a wave for the cancel's cue
// in bank 1, the hub's script that opens the slot, the factory's slot
// table and the lobby's own tables and files.
void plant_lobby(ChainHost& host);

} // namespace chain
