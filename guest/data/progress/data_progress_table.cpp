// Registration table of the progress model, the flow controller's set-up
// and the notice panel.
#include "guest/register.h"
#include "guest/data/progress/progress.h"

#include <initializer_list>

namespace {

#define PG_ROW(a) {0x##a, psp_func_##a, false},
const std::initializer_list<PspRecompEntry> k_data_progress_table = {
    PG_MODEL_FUNCS(PG_ROW) PG_MODEL_PIECES(PG_ROW)
    PG_FIELD_FUNCS(PG_ROW)
    PG_PROFILE_FUNCS(PG_ROW) PG_PROFILE_PIECES(PG_ROW)
    PG_NOTICE_FUNCS(PG_ROW) PG_NOTICE_PIECES(PG_ROW)
    PG_STEP_FUNCS(PG_ROW) PG_STEP_PIECES(PG_ROW)
};
#undef PG_ROW

} // namespace

GuestTable guest_data_progress_table() {
    return {"guest/data/progress", k_data_progress_table.begin(), k_data_progress_table.size()};
}
