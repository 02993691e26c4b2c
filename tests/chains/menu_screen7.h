// The module data and disc files of menu screen 7 (factory slot 7, the
// wheel of sixteen entries), one builder per table or file, and the
// marker package the menu screens' bundles are made of.
#pragma once

#include "chains/chain_kit.h"
#include "game_files.h"

#include <string>
#include <vector>

namespace chain {

// The bundle file `bundle`: a graphics package with one animation per
// name, each listing the same `labels` marker elements: colour elements
// labelled 0x200 + k (the layer manager's animation k of a part), marker k
// running from frame k for one frame.
game_files::Bytes marker_package(const std::string& bundle, const std::vector<std::string>& names, int labels);
// Writes the hub's file hub_b.bin as an archive of `members`: the file of
// the hub's request index 0, which a screen's file-source query gets while
// the flow's selector byte (0x187F5C) is 0, as the hub's first script
// leaves it.
void hub_screen_archive(ChainHost& host, const std::vector<game_files::Member>& members);

// The screen's class table at 0xF71F8.
void screen7_class_table(ModuleImage& m);
// The names the screen passes on at 0xEB428..0xEB504: its bundle, the
// label formats, its parts and the two first texts.
void screen7_names(ModuleImage& m);
// The screen's graphics bundle, a member of the hub's screen archive: its
// parts' animations 0 to 16; the base part's seven animations each with a
// picture of its own colour at the layout's origin, the big picture and the
// two thumbnails a picture of their own colour for each of their animations
// 0 to 16, to the right of it on the top row.
void screen7_bundle(ChainHost& host);
constexpr int kScreen7Animations = 17, kScreen7BaseAnimations = 7;
// Where the pictures lie: 16 x 16 pixels each, at y 0 and these x.
constexpr int16_t kScreen7PictureX = 32, kScreen7PrevX = 64, kScreen7CurrentX = 96;
// Opaque colours (R, G, B, A bytes, red lowest): a green and a blue of
// their own for each k, the red telling the part.
constexpr uint32_t screen7_colour(uint32_t red, int k) {
    return 0xFF000000u | (uint32_t)(0xF8 - 8 * k) << 16 | (uint32_t)(0x30 + 8 * k) << 8 | red;
}
// The base part's picture in its animation k, the big picture's and the
// thumbnails' in their animation k.
constexpr uint32_t screen7_clip_colour(int k) { return screen7_colour(0x38, k); }
constexpr uint32_t screen7_picture_colour(int k) { return screen7_colour(0x98, k); }
constexpr uint32_t screen7_thumb_colour(int k) { return screen7_colour(0xD8, k); }

// Everything slot 7 reads, on top of plant_menu_screen, whose script runs
// `before_open` before it opens the screen.
void plant_screen7(ChainHost& host, const ScriptStep& before_open = {});

} // namespace chain
