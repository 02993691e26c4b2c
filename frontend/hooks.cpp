/*
 * Fills two tables of function pointers, one with window services and one with save-profile
 * services, and passes each to the install function of the layer that calls back.
 */
#include "frontend/hooks.h"

#include "frontend/save_profiles.h"
#include "frontend/window.h"
#include "graphics/window_hooks.h"
#include "runtime/hle/savedata.h"

void rivo_frontend_install_hooks() {
    // Value-initialised, so a member left unset here holds its default, not stack garbage.
    WindowHooks window{};
    window.vk_flagged = psp_window_vk_flagged;
    window.vk_error = psp_window_vk_error;
    window.vk_extensions = psp_window_vk_extensions;
    window.vk_surface = psp_window_vk_surface;
    window.vk_drawable = psp_window_vk_drawable;
    window.direct_state = psp_window_direct_state;
    window.overlay_gen = psp_window_overlay_gen;
    window.overlay_apply = psp_window_overlay_apply;
    gfx_window_hooks_install(window);

    SaveProfileHooks profiles{};
    profiles.ensure_party_maps = rivo_save_ensure_party_maps;
    profiles.on_game_write = rivo_save_on_game_write;
    profiles.game_write_done = rivo_save_game_write_done;
    savedata_install_profile_hooks(profiles);
}
