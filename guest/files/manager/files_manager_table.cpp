// Registration table of the asynchronous file manager.
#include "guest/register.h"
#include "guest/files/manager/manager.h"

#include <initializer_list>

namespace {

// Pairs guest code addresses of the file manager with the host functions that carry them out, and
// passes the pairs on as one named table. Some rows are whole routines, while others enter a
// routine part-way: 0x12184 and 0x121F0 run the same body as 0x1213C but start at a later case, so
// they need its 272-byte frame and its s registers already set up. The rows from 0x122DC to
// 0x12420 do the same for the per-frame step at 0x122C0. That step calls its jobs by address, and
// each job address it uses, such as 0x118F0 for state 0, has a row here.
const std::initializer_list<PspRecompEntry> k_files_manager_table = {
    // ---- open_requests.cpp ----
    {0x000125C8, psp_func_000125C8, false}, {0x00012964, psp_func_00012964, false},
    {0x00012924, psp_func_00012924, false}, {0x000129A4, psp_func_000129A4, false},
    {0x00012AE4, psp_func_00012AE4, false}, {0x00012AA4, psp_func_00012AA4, false},
    {0x00012CF8, psp_func_00012CF8, false}, {0x00012F44, psp_func_00012F44, false},
    {0x00012B48, psp_func_00012B48, false}, {0x00012F84, psp_func_00012F84, false},
    {0x00012798, psp_func_00012798, false}, {0x000127DC, psp_func_000127DC, false},
    {0x000128AC, psp_func_000128AC, false}, {0x00012984, psp_func_00012984, false},
    {0x00012944, psp_func_00012944, false}, {0x000129E8, psp_func_000129E8, false},
    {0x000129F4, psp_func_000129F4, false}, {0x00012A2C, psp_func_00012A2C, false},
    {0x00012B04, psp_func_00012B04, false}, {0x00012B24, psp_func_00012B24, false},
    {0x00012DA8, psp_func_00012DA8, false}, {0x00012DF4, psp_func_00012DF4, false},
    {0x00012ECC, psp_func_00012ECC, false}, {0x00012694, psp_func_00012694, false},
    // ---- request_queries.cpp ----
    {0x000130BC, psp_func_000130BC, false}, {0x000130DC, psp_func_000130DC, false},
    {0x00013118, psp_func_00013118, false}, {0x00013154, psp_func_00013154, false},
    {0x00013184, psp_func_00013184, false}, {0x000131A4, psp_func_000131A4, false},
    {0x00013228, psp_func_00013228, false}, {0x00013274, psp_func_00013274, false},
    {0x000132D4, psp_func_000132D4, false}, {0x00012FEC, psp_func_00012FEC, false},
    {0x00013014, psp_func_00013014, false}, {0x00012BDC, psp_func_00012BDC, false},
    {0x00013074, psp_func_00013074, false}, {0x00013044, psp_func_00013044, false},
    {0x0001332C, psp_func_0001332C, false}, {0x0001333C, psp_func_0001333C, false},
    {0x00010844, psp_func_00010844, false}, {0x00010958, psp_func_00010958, false},
    {0x0001099C, psp_func_0001099C, false}, {0x0001080C, psp_func_0001080C, false},
    // ---- dir_checks.cpp ----
    {0x00012C54, psp_func_00012C54, false}, {0x00012CA0, psp_func_00012CA0, false},
    {0x0001334C, psp_func_0001334C, false}, {0x00013378, psp_func_00013378, false},
    {0x000133C8, psp_func_000133C8, false},
    // ---- open_jobs.cpp ----
    {0x000118F0, psp_func_000118F0, false}, {0x00011B48, psp_func_00011B48, false},
    {0x00011BF0, psp_func_00011BF0, false}, {0x000119F8, psp_func_000119F8, false},
    {0x000114D0, psp_func_000114D0, false}, {0x0001170C, psp_func_0001170C, false},
    {0x0001163C, psp_func_0001163C, false}, {0x000116F4, psp_func_000116F4, false},
    {0x0001129C, psp_func_0001129C, false}, {0x00011D1C, psp_func_00011D1C, false},
    // ---- dialog_jobs.cpp ----
    {0x00011D88, psp_func_00011D88, false}, {0x00011DFC, psp_func_00011DFC, false},
    {0x00011EE4, psp_func_00011EE4, false},
    // ---- file_manager.cpp ----
    {0x00012434, psp_func_00012434, false},
    {0x000122C0, psp_func_000122C0, false},
    {0x000122DC, psp_func_000122DC, false},
    {0x00012324, psp_func_00012324, false},
    {0x00012338, psp_func_00012338, false},
    {0x0001234C, psp_func_0001234C, false},
    {0x00012374, psp_func_00012374, false},
    {0x00012388, psp_func_00012388, false},
    {0x0001239C, psp_func_0001239C, false},
    {0x000123B0, psp_func_000123B0, false},
    {0x000123C4, psp_func_000123C4, false},
    {0x000123D8, psp_func_000123D8, false},
    {0x000123E4, psp_func_000123E4, false},
    {0x000123F8, psp_func_000123F8, false},
    {0x0001240C, psp_func_0001240C, false},
    {0x00012418, psp_func_00012418, false},
    {0x00012420, psp_func_00012420, false},
    {0x00010758, psp_func_00010758, false},
    {0x00010794, psp_func_00010794, false},
    {0x000107D0, psp_func_000107D0, false},
    // ---- install_dir.cpp ----
    {0x00011FE0, psp_func_00011FE0, false},
    {0x0001205C, psp_func_0001205C, false},
    {0x00012090, psp_func_00012090, false},
    // ---- error_jobs.cpp ----
    {0x00011F24, psp_func_00011F24, false},
    {0x0001213C, psp_func_0001213C, false},
    {0x00012184, psp_func_00012184, false},
    {0x000121F0, psp_func_000121F0, false},
    {0x00011F78, psp_func_00011F78, false},
    {0x00011FA0, psp_func_00011FA0, false},
    {0x0001222C, psp_func_0001222C, false},
    // ---- read_jobs.cpp ----
    {0x00010AF0, psp_func_00010AF0, false},
    {0x00010C34, psp_func_00010C34, false},
    {0x00010DDC, psp_func_00010DDC, false},
    {0x000111A4, psp_func_000111A4, false},
    {0x00011280, psp_func_00011280, false},
    {0x00010CB0, psp_func_00010CB0, false},
    {0x00010D38, psp_func_00010D38, false},
    // ---- unpack.cpp ----
    {0x0001100C, psp_func_0001100C, false},
    {0x00011170, psp_func_00011170, false},
    {0x00011190, psp_func_00011190, false},
    {0x00010E00, psp_func_00010E00, false},
};

} // namespace

// The anonymous namespace hides the list from other source files, so this function is the way to
// reach it. Only a pointer to the first row and a row count are passed, which works after the
// return because the array behind a namespace-scope initializer_list lives as long as the list
// itself; a list local to this function would leave the pointer dangling. The count comes from
// size(), so a new row needs no second edit. Rows are grouped by source file and not sorted by
// address, 0x12964 standing before 0x12924, so a binary search over them as they stand would miss
// entries.
GuestTable guest_files_manager_table() { return {"files/manager", k_files_manager_table.begin(), k_files_manager_table.size()}; }
