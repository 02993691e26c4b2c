// Registration table of the save-data machinery.
#include "guest/data/savedata/savedata.h"
#include "guest/register.h"

#include <initializer_list>

namespace {

// Maps guest addresses to the host functions that implement them and hands the list out as one
// table. Both macros build address and function name from the same token, so the two can't drift
// apart; each ends in a comma, so rows need no separators.
#define SD_ROW(a) {0x##a, psp_func_##a, false},
// For entries in the middle of a function, such as the point after a call where an interrupted
// body is resumed. The true flag sets them apart from function starts.
#define SD_AT(a) {0x##a, psp_at_##a, true},

// Some rows come from list macros that receive SD_ROW as an argument, so it must stay defined
// until the list ends.
const std::initializer_list<PspRecompEntry> k_data_savedata_table = {
    // ---- install_job.cpp ----
    SD_ROW(000133F4) SD_ROW(00013408) SD_ROW(00013444) SD_ROW(000134B4) SD_ROW(000134E4)
    SD_ROW(00013550) SD_ROW(00013584) SD_ROW(00013590) SD_ROW(000135E8) SD_AT(00013604)
    SD_ROW(00013618) SD_ROW(00013668) SD_ROW(000136C4) SD_ROW(000136F8) SD_ROW(000137E8)
    SD_ROW(00013820) SD_ROW(00013828) SD_ROW(00013880)
    // ---- install_manager.cpp ----
    SD_ROW(000138CC) SD_ROW(000138E0) SD_ROW(0001391C) SD_ROW(00013980) SD_ROW(00015038)
    SD_ROW(000150EC) SD_ROW(000159A0) SD_AT(000159B4) SD_AT(000159C0) SD_ROW(00015918)
    SD_ROW(00015920) SD_AT(00015950) SD_AT(00015958) SD_AT(00015960)
    // ---- job_runner.cpp ----
    SD_ROW(00013B7C) SD_ROW(00014ED4) SD_ROW(00015028) SD_STEP_ENTRIES(SD_ROW)
    // ---- job_steps.cpp ----
    SD_STEP_FUNCS(SD_ROW) SD_ROW(00014048) SD_ROW(00014094) SD_ROW(000147A0)
    // ---- param_block.cpp ----
    SD_ROW(00014234) SD_ROW(00014278) SD_ROW(0001428C) SD_ROW(000142A0) SD_ROW(000142B4)
    SD_ROW(0001456C) SD_ROW(000147BC) SD_ROW(000150F4) SD_ROW(00015344) SD_ROW(0001535C)
    SD_ROW(00015400) SD_ROW(0001547C) SD_ROW(0001549C) SD_ROW(000154A4) SD_ROW(000154BC)
    SD_ROW(00015564) SD_ROW(00015610) SD_ROW(00015628) SD_ROW(000156A8) SD_ROW(000156C0)
    SD_ROW(000157B0) SD_ROW(00015858) SD_ROW(000158A0)
    // ---- save_request.cpp ----
    SD_ROW(0001BDCC) SD_ROW(0001BEB4) SD_ROW(0001BFF8) SD_ROW(0001C128) SD_ROW(0001C1C4)
    SD_ROW(0001C200) SD_ROW(0001C25C) SD_ROW(0001C31C)
    // ---- save_driver.cpp ----
    SD_ROW(0001CA1C) SD_DRIVER_ARMS(SD_ROW) SD_AT(0001CEB0) SD_AT(0001CF3C) SD_AT(0001CF58)
};

#undef SD_ROW
#undef SD_AT

} // namespace

// The pointer stays valid after the return, because the list has static storage.
GuestTable guest_data_savedata_table() {
    return {"guest/data/savedata", k_data_savedata_table.begin(), k_data_savedata_table.size()};
}
