// The module data and disc files the playlist screen of factory slot 9
// reads, one builder per table or file.
#pragma once

#include "chains/chain_kit.h"

#include <cstdint>

namespace chain {

// The slot-9 screen's class table at 0xF7228.
void menu_screen9_class_table(ModuleImage& m);
// The names of its bundle at 0xEB510 and of the bundle's parts at
// 0xEB588..0xEB650, and the bundle in the hub's file.
void menu_screen9_bundle(ChainHost& host);
// Its texts: the blank text 0xEB524, the option labels 0xEB528..0xEB548,
// the formats 0xEB558 and 0xEB578 and the captions 0xEB65C and 0xEB66C.
void menu_screen9_texts(ModuleImage& m);

// The song items: records 1 to kScreen9Items of the 132-byte table, item k
// with id (and record id) screen9_item_id(k).
constexpr uint32_t kScreen9Items = 3;
constexpr uint32_t screen9_item_id(uint32_t k) { return 11 + k; }
void screen9_song_items(ChainHost& host);
// The save file, a first start's save block with the song items' progress
// flags set.
constexpr const char* kScreen9SaveFile = "ms/PSP/SAVEDATA/QKTZ04183/RIV2DAT";
void screen9_save(ChainHost& host);
// The track the preview streams.
void screen9_preview_track(ChainHost& host);

// The start-up, a first script that opens slot 9 on a page, the factory's
// slot table and everything the slot-9 screen reads: besides the builders
// above, the game database's per-play record files (names at 0xEE35C and
// 0xEE37C), the picture archive of the page's fourth list source (name at
// 0xE7F94), the item lists' comparator (0xE7340, 0xE7698), the stream
// player's class table (0xF6C68) and the number text's digit writers
// (0xE8100).
void plant_menu_screen9(ChainHost& host);

} // namespace chain
