/*
 * Hands each StartUpFiles field to the planter that uses it, and answers scene queries by reading
 * guest memory afresh on each call.
 */
#include "chains/start_up.h"

#include "chains/module_tables.h"
#include "guest/shell/exports.h"
#include "runtime/guest.h"

namespace chain {

void plant_start_up(ChainHost& host, const StartUpFiles& files) {
    start_up_data(host.module());
    file_manager_data(host.module());
    boot_data(host.module(), host.disc(), files.texts, files.sounds, files.boot);
    startup_save_data(host.module(), host.disc(), files.maps);
    script_data(host.module());
    menu_hub_data(host.module(), host.disc(), files.first, {}, files.shared, files.layout_texture);
    flow_restart_masks(host.module(), files.restart_matches);
}

void plant_start_up(ChainHost& host, const game_files::Bytes& first, const std::vector<game_files::Member>& shared) {
    // Fields not set here keep their defaults, so restart_matches stays false.
    StartUpFiles files;
    files.first = first;
    files.shared = shared;
    plant_start_up(host, files);
}

uint32_t scene_state() {
    const uint32_t scene = psp_read32(shell::globals::CURRENT_SCENE);
    // The state is the scene's first word; 0 is a state, not a missing scene.
    return scene ? psp_read32(scene) : 0xFFFFFFFFu;
}

bool in_scene(uint32_t id) {
    // Without the pointer test, in_scene(0) would hold with no scene and a zero id word.
    return psp_read32(shell::globals::CURRENT_SCENE) != 0 && psp_read32(shell::globals::CURRENT_SCENE_ID) == id;
}

} // namespace chain
