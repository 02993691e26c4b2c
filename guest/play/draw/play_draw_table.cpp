// Registration table of the play-screen renderer, the play options and
// their queries, the tempo map and the chart event handlers.
#include "guest/register.h"
#include "guest/play/draw/draw.h"

#include <initializer_list>

namespace {

#define PD_ROW(a) {0x##a, psp_func_##a, false},
const std::initializer_list<PspRecompEntry> k_play_draw_table = {
    PD_RENDERER_FUNCS(PD_ROW) PD_RENDERER_PIECES(PD_ROW)
    PD_OPTION_FUNCS(PD_ROW) PD_OPTION_PIECES(PD_ROW)
    PD_TEMPO_FUNCS(PD_ROW) PD_TEMPO_PIECES(PD_ROW)
    PD_EVENT_FUNCS(PD_ROW)
    PD_FIELD_FUNCS(PD_ROW)
    PD_EFFECT_FUNCS(PD_ROW) PD_EFFECT_PIECES(PD_ROW)
    PD_LIST_FUNCS(PD_ROW)
    PD_BAND_FUNCS(PD_ROW) PD_BAND_PIECES(PD_ROW)
    PD_PHASE_FUNCS(PD_ROW) PD_PHASE_PIECES(PD_ROW)
};
#undef PD_ROW

} // namespace

GuestTable guest_play_draw_table() {
    return {"guest/play/draw", k_play_draw_table.begin(), k_play_draw_table.size()};
}
