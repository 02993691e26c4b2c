#include "chains/play_return.h"

namespace chain {

void play_return_flow_tables(ModuleImage& m, const std::array<uint32_t, 9>& by_play_mode) {
    // Which previous scene takes which arm is the module's and not given:
    // the gameplay scene's (row 0, id 2) is the sub-switch on the play mode
    // (FlowController +80), which the play and its exit menu write. Its
    // nine rows are the module's too: the chain's own.
    m.put32(0x000EF258, 0x0009B810);
    for (uint32_t v = 0; v < 9; ++v) m.put32(0x000EF278 + 4 * v, by_play_mode[v]);
}

} // namespace chain
