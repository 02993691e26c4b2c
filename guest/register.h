// The registration table of each guest directory.
#pragma once

#include "runtime/guest.h"

#include <cstddef>

struct GuestTable {
    const char* directory;
    const PspRecompEntry* rows;
    size_t count;
};

GuestTable guest_crt_table();
GuestTable guest_system_table();
GuestTable guest_inline_table();
GuestTable guest_shell_table();
GuestTable guest_files_cache_table();
GuestTable guest_files_manager_table();
GuestTable guest_gfx_displaylist_table();
GuestTable guest_gfx_matrix_table();
GuestTable guest_gfx_gdata_table();
GuestTable guest_data_tables_table();
GuestTable guest_gfx_texture_table();
GuestTable guest_audio_sound_table();
GuestTable guest_audio_sequencer_table();
GuestTable guest_data_progress_table();
GuestTable guest_ui_dialogs_table();
GuestTable guest_ui_text_table();
GuestTable guest_script_table();
GuestTable guest_gfx_display_table();
GuestTable guest_data_savedata_table();
GuestTable guest_gfx_bundles_table();
GuestTable guest_flow_table();
GuestTable guest_data_commands_table();
GuestTable guest_ui_layers_table();
GuestTable guest_ui_windows_table();
GuestTable guest_ui_screens_table();
GuestTable guest_ui_list_sources_table();
GuestTable guest_multiplayer_grid_table();
GuestTable guest_play_context_table();
GuestTable guest_multiplayer_adhoc_table();
GuestTable guest_play_scene_table();
GuestTable guest_play_draw_table();
GuestTable guest_play_lanes_table();
GuestTable guest_play_flow_a_table();
GuestTable guest_play_params_table();
GuestTable guest_play_controller_table();
GuestTable guest_play_scene2_table();
GuestTable register_scenes_hub_table();
GuestTable guest_play_aux_table();
GuestTable guest_play_flow_b_table();
GuestTable guest_play_timed_table();
GuestTable guest_play_judge_table();
GuestTable register_scenes_module_table();
GuestTable register_scenes_layered_table();
GuestTable guest_menus_screen6_screen_table();
GuestTable guest_menus_name_entry_table();
GuestTable guest_menus_screen3_table();
GuestTable guest_menus_screen5_table();
GuestTable guest_menus_sound_choice_table();
GuestTable guest_menus_text_roll_table();
GuestTable guest_menus_records_table();
GuestTable guest_menus_screen0_table();
GuestTable guest_menus_screen6_pages_table();
GuestTable guest_menus_screen1_table();
GuestTable guest_partymap_effects_table();
GuestTable guest_partymap_view_table();
GuestTable guest_menus_lobby_table();
GuestTable guest_menus_screen7_table();
GuestTable guest_multiplayer_view_table();
GuestTable guest_multiplayer_draw_table();
GuestTable guest_multiplayer_scene_linked_table();
GuestTable guest_menus_screen9_table();
GuestTable guest_menus_screen8_table();
GuestTable guest_multiplayer_scene_room_table();
GuestTable guest_partymap_objects_table();
GuestTable guest_partymap_control_table();

// Registers the run-time start-up code at the loaded module's entry, which
// no table can list; does nothing while no module is loaded.
void guest_crt_register_entry();

// Every directory's table, in registration order; *count receives how many.
const GuestTable* guest_tables(size_t* count);

// Host-side state a guest file keeps beside guest memory (refusal counters,
// run-once flags, side tables). Each such file defines one of these at
// namespace scope with the function that puts its state back as it is when
// the program starts; guest_reset_host_state runs them all, so a fresh guest
// memory (a test case) never sees what an earlier one left.
struct GuestHostState {
    explicit GuestHostState(void (*reset)());
};
void guest_reset_host_state();
