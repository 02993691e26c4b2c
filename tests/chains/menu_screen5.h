// The module data and disc files the record-pick screen of factory slot 5
// reads, one builder per table or file.
#pragma once

#include "chains/chain_kit.h"

namespace chain {

// The elements the slot-5 screen binds: ids 0 to 208.
constexpr int16_t kScreen5Elements = 209;

// The slot-5 screen's class table at 0xF7198.
void menu_screen5_class_table(ModuleImage& m);
// The names of its bundle at 0xEB178 and of the bundle's parts at
// 0xEB19C..0xEB280, and the bundle in the hub's file.
void menu_screen5_bundle(ChainHost& host);
// The blank text at 0xEB188 and the formats of its trace line at 0xEB18C
// and of its set-up line at 0xEB294.
void menu_screen5_texts(ModuleImage& m);

// The record index the chains list as entry k of group `group`, category
// `category` (k = 0 in every list, k = 1, 2 in group 0's category 0 only).
int screen5_record(int group, int category, int k);
// The game database's table of 436-byte records in the boot archive.
void screen5_record_table(ChainHost& host);

// The start-up, a first script that opens slot 5 on a page whose manager
// has room for the screen's elements, the factory's slot table and
// everything the slot-5 screen reads.
void plant_menu_screen5(ChainHost& host);

} // namespace chain
