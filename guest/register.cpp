// Registration of the game's translated functions with the dispatcher: every
// directory's table, in the order the directories are listed.
#include "guest/register.h"

#include <vector>

// Collects one GuestTable per guest directory into a single list and passes each of them to
// psp_register_table. psp_recomp_register gets the list and its length from guest_tables, walks it
// front to back, and logs a directory whose table had entries refused. The list is the one piece
// of shared state: it lasts until the program ends, so the returned pointer stays valid after the
// call. Start-up code is registered separately, once the walk is done.
const GuestTable* guest_tables(size_t* count) {
    // Built on the first call and reused afterwards, so each table function runs once. Brace order
    // is both evaluation order and registration order; a new directory takes part only when its
    // function is listed here as well as declared in the header.
    static const std::vector<GuestTable> tables = {
        guest_crt_table(),
        guest_system_table(),
        guest_inline_table(),
        guest_shell_table(),
        guest_files_cache_table(),
        guest_files_manager_table(),
        guest_gfx_displaylist_table(),
        guest_gfx_matrix_table(),
        guest_gfx_gdata_table(),
        guest_data_tables_table(),
        guest_gfx_texture_table(),
        guest_audio_sound_table(),
        guest_audio_sequencer_table(),
        guest_data_progress_table(),
        guest_ui_dialogs_table(),
        guest_ui_text_table(),
        guest_script_table(),
        guest_gfx_display_table(),
        guest_data_savedata_table(),
        guest_gfx_bundles_table(),
        guest_flow_table(),
        guest_data_commands_table(),
        guest_ui_layers_table(),
        guest_ui_windows_table(),
        guest_ui_screens_table(),
        guest_ui_list_sources_table(),
        guest_multiplayer_grid_table(),
        guest_play_context_table(),
        guest_multiplayer_adhoc_table(),
        guest_play_scene_table(),
        guest_play_draw_table(),
        guest_play_lanes_table(),
        guest_play_flow_a_table(),
        guest_play_params_table(),
        guest_play_controller_table(),
        guest_play_scene2_table(),
        register_scenes_hub_table(),
        guest_play_aux_table(),
        guest_play_flow_b_table(),
        guest_play_timed_table(),
        guest_play_judge_table(),
        register_scenes_module_table(),
        register_scenes_layered_table(),
        guest_menus_screen6_screen_table(),
        guest_menus_name_entry_table(),
        guest_menus_screen3_table(),
        guest_menus_screen5_table(),
        guest_menus_sound_choice_table(),
        guest_menus_text_roll_table(),
        guest_menus_records_table(),
        guest_menus_screen0_table(),
        guest_menus_screen6_pages_table(),
        guest_menus_screen1_table(),
        guest_partymap_effects_table(),
        guest_menus_lobby_table(),
        guest_menus_screen7_table(),
        guest_multiplayer_view_table(),
        guest_multiplayer_draw_table(),
        guest_menus_screen9_table(),
        guest_menus_screen8_table(),
        guest_partymap_view_table(),
        guest_multiplayer_scene_room_table(),
        guest_partymap_objects_table(),
        guest_partymap_control_table(),
        guest_multiplayer_scene_linked_table(),
    };
    *count = tables.size();
    return tables.data();
}

void psp_recomp_register() {
    size_t n = 0;
    const GuestTable* t = guest_tables(&n);
    for (size_t i = 0; i < n; ++i) {
        // The result is a count, not a status: 0 means that nothing was refused, and any other
        // value is logged without stopping the loop, so later directories still register.
        const int refused = psp_register_table(t[i].rows, t[i].count);
        if (refused != 0) psp_log("guest: %d entries of %s were refused\n", refused, t[i].directory);
    }
    guest_crt_register_entry();
}
