#include "chains/play_exit.h"

namespace chain {

void flow_c_event_table(ModuleImage& m) {
    // The entries of events 0 to 7, in order.
    m.put_words(0x000EC5D8,
                {0x0008349C, 0x000834B0, 0x000834C4, 0x000834D8, 0x000834EC, 0x00083500, 0x00083514, 0x00083528});
}

void exit_menu_event_table(ModuleImage& m) {
    // Row per play event 0 to 7 (the third flow's construct, -, load,
    // prepare, play step, input, end step, release); the module's rows are
    // not given. The events' meanings choose them: the init handler on the
    // construct, the package loaded on event 1, the intro placed on the
    // prepare, once the play's files have loaded (so that the play has its
    // guide object before it starts), the menu stepped with the play step,
    // the finish handler on the release; the others take the menu's one
    // arm that returns.
    constexpr uint32_t kInit = 0x00089C68, kLoad = 0x00089C78, kStart = 0x00089C88, kUpdate = 0x00089C98,
                       kFinish = 0x00089CA8, kReturn = 0x00089CB8;
    m.put_words(0x000EE238, {kInit, kLoad, kReturn, kStart, kUpdate, kReturn, kReturn, kFinish});
}

} // namespace chain
