#include "chains/play_return.h"

#include "chains/disc.h"
#include "chains/play_exit.h"
#include "chains/play_scene.h"
#include "chains/play_setup.h"

namespace chain {

void play_return_flow_tables(ModuleImage& m, const std::array<uint32_t, 9>& by_play_mode) {
    // Which previous scene takes which arm is the module's and not given:
    // the gameplay scene's (row 0, id 2) is the sub-switch on the play mode
    // (FlowController +80), which the play and its exit menu write. Its
    // nine rows are the module's too: the chain's own.
    m.put32(0x000EF258, 0x0009B810);
    for (uint32_t v = 0; v < 9; ++v) m.put32(0x000EF278 + 4 * v, by_play_mode[v]);
}

StartUpFiles hub_play_files() {
    StartUpFiles files;
    files.boot = per_play_tables();
    Script first;
    first.set_global(49, 0).set_global(50, 4).op(9);
    files.first = first.bytes();
    return files;
}

void plant_hub_play(ChainHost& host, const StartUpFiles& files, const game_files::Bytes& chart, uint32_t song_ms,
                    const std::array<uint32_t, 9>& by_play_mode) {
    plant_start_up(host, files);
    play_setup_scene_data(host.module());
    player_card_formats(host.module());
    gameplay_data(host.module(), host.disc(), chart, song_ms);
    exit_menu_event_table(host.module());
    flow_c_event_table(host.module());
    play_return_flow_tables(host.module(), by_play_mode);
}

} // namespace chain
