// The module data the chains read, one builder per table, each named by
// what the table is. Values are the game's where its description gives
// them; where it is silent, the builder plants the least the code needs and
// says so.
#pragma once

#include "chains/module_image.h"

namespace chain {

// The run-time library's table of static initialisers at 0xF7498: {function,
// priority} pairs ended by a zero entry.
void static_initialiser_table(ModuleImage& m);

// The display-list library's globals at 0xFD1B4..0xFD72B as the image holds
// them before the first start-up, its event flag's name at 0xF20FC and the
// initial command list at 0xF2C34.
void display_list_library_data(ModuleImage& m);

// The file manager's case block per request state at 0xE6600.
void file_manager_state_table(ModuleImage& m);
// The stream player's arm per state at 0xE6738.
void stream_player_state_table(ModuleImage& m);
// The names of the stream player's and the sound system's threads at
// 0xE6708 and 0xE6758.
void sound_thread_names(ModuleImage& m);
// The screen fader's colour masks at 0xE5348 and fade durations at 0xE5350:
// mask 0 lets the alpha through, mask 1 keeps none of it; the presets' frame
// counts are kFadeFrames, one of its own for each.
inline constexpr uint32_t kFadeMasks[2] = {0xFF000000, 0x00FFFFFF};
inline constexpr uint32_t kFadeFrames[8] = {12, 20, 9, 24, 14, 7, 18, 10};
void screen_fader_tables(ModuleImage& m);
// The PCM channel library's initialised flag at 0xFA974.
void pcm_channel_library_data(ModuleImage& m);
// The SAS layer's initialised flag at 0xFBC20.
void sas_layer_flag(ModuleImage& m);
// The graphics-data library's default texture: its 1 x 1 texel at 0xF29C0.
// The default texture's one texel (5:6:5) as the start-up plants it: white.
inline constexpr uint16_t kDefaultTexel = 0xFFFF;
void default_texture_texel(ModuleImage& m);
// The notice panel's part table at 0xF5B28: the size and texture rectangle
// of each of its 19 pictures {s16 width, s16 height, u16 x, y, width,
// height of the rectangle}. The module's rows are not given: each picture
// gets a size of its own (no two rows alike) that keeps it on the screen
// where the panel places it (captions 0-7, figures 8-10, the wings 11, the
// stand 12, the icon frames 13-15, the top and bottom bands 16 and 17, the
// rule 18), cut as large as it is drawn from a corner of its own, so that
// a wrong row shows in a sprite's size and rectangle.
struct NoticePart {
    uint16_t w, h, u, v;
};
inline constexpr NoticePart kNoticePanelParts[19] = {
    {10, 14, 0, 0},   {11, 13, 2, 1},   {12, 12, 4, 2},    {13, 15, 6, 3},   {6, 16, 8, 4},
    {9, 11, 10, 5},   {8, 10, 12, 6},   {4, 4, 14, 7},     {40, 40, 16, 8},  {16, 16, 18, 9},
    {18, 14, 20, 10}, {72, 40, 22, 11}, {24, 20, 24, 12},  {48, 48, 26, 13}, {44, 44, 28, 14},
    {40, 36, 30, 15}, {480, 24, 32, 16}, {480, 32, 34, 17}, {480, 2, 36, 18}};
void notice_panel_part_table(ModuleImage& m);
// The scene factory's case entry per scene id at 0xE6CF8.
void scene_case_table(ModuleImage& m);
// The start-up save scene's virtual table at 0xF6DD8 and its handler per
// state at 0xE6EB8.
void startup_save_scene_data(ModuleImage& m);
// The second line at 0xE55B8 of the message shown while the start-up loads
// the record sets.
void working_message_second_line(ModuleImage& m);
// The graphics-data allocators' pool state at 0xFA95C..0xFA973.
void graphics_data_pools(ModuleImage& m);
// The install manager's step entry per state at 0xE66B8.
void install_manager_step_table(ModuleImage& m);
// The save request driver's arm per status at 0xE6CD8.
void save_request_arm_table(ModuleImage& m);
// The menu hub scene's virtual table at 0xF6E28.
void menu_hub_scene_data(ModuleImage& m);
// The progress model's set-up: the format of its size line at 0xEE7D0 and
// a new save block's 64-bit flag word at 0xEE7E8.
void progress_model_data(ModuleImage& m);

// The 64-bit mask at 0xEE820 whose bits the progress state reset clears in
// the save block's flag word.
void progress_state_reset_mask(ModuleImage& m);

// The formats of the names the progress steps' procedures hash: the item
// name at 0xEE810, the step names at 0xEE840..0xEE877 and the step results'
// at 0xEE878..0xEE8A7.
void progress_step_name_formats(ModuleImage& m);

// The display objects' element extension handlers by kind at 0xF3D28, the
// extension object table word 0xF3D48 and the sound-cue hook word 0xF3D20.
void element_extension_tables(ModuleImage& m);

// The text find's fallback text at 0xE6290.
void fallback_text(ModuleImage& m);

// The text engine's colour-tag targets by letter B to Y at 0xE62A8.
void text_colour_table(ModuleImage& m);
// The target text_colour_table plants for the letter `letter` (B to Y).
uint32_t text_colour_target(char letter);

// The flow restarts' 64-bit mask at 0xEE828 and the value the masked flag
// word is compared with at 0xEE830: `match` makes every flag word match
// (the restart goes on as after a finished course, to the title), else a
// new save block's flag word does not (the restart starts over); and the
// mask at 0xEE838 whose bits the finished course's step sets.
void flow_restart_masks(ModuleImage& m, bool match);

// The screen factory's creator per slot 0 to 12 at 0xE8128.
void screen_factory_slot_table(ModuleImage& m);

// Everything the start-up chain reads, from the module entry to the first
// frames of the frame loop.
void start_up_data(ModuleImage& m);

} // namespace chain
