// Registration table of the run-time library.
#include "guest/crt/crt.h"
#include "guest/register.h"

#include <initializer_list>

namespace {

// Pairs guest addresses of the run-time library with the host functions that stand in for them,
// and hands the rows out as one named table. A row's address must equal the one in its function's
// name, as 0xB3DD4 does for psp_func_000B3DD4. Rows are grouped by source file, not sorted:
// 0xB4290 follows 0xB4EA8. The 0x08000000 row must match the entry address crt0.cpp gives the main
// thread. The module entry has no row, because its address is known only once the module is
// loaded.
const std::initializer_list<PspRecompEntry> k_crt_table = {
    // ---- stdio.cpp ----
    {0xB3DD4, psp_func_000B3DD4, false},
    {0xB3E34, psp_func_000B3E34, false},
    {0xB3F44, psp_func_000B3F44, false},
    {0xB40D4, psp_func_000B40D4, false},
    // ---- string.cpp ----
    {0xB485C, psp_func_000B485C, false},
    {0xB494C, psp_func_000B494C, false},
    {0xB498C, psp_func_000B498C, false},
    {0xB4C50, psp_func_000B4C50, false},
    {0xB4C84, psp_func_000B4C84, false},
    {0xB4CE0, psp_func_000B4CE0, false},
    {0xB4D14, psp_func_000B4D14, false},
    {0xB4D58, psp_func_000B4D58, false},
    {0xB4D7C, psp_func_000B4D7C, false},
    {0xB4DE0, psp_func_000B4DE0, false},
    {0xB4E40, psp_func_000B4E40, false},
    {0xB4EA8, psp_func_000B4EA8, false},
    // ---- stdlib.cpp ----
    {0xB4290, psp_func_000B4290, false},
    {0xB43F4, psp_func_000B43F4, false},
    {0xB4418, psp_func_000B4418, false},
    {0xB444C, psp_func_000B444C, false},
    // ---- startup.cpp ----
    {0x000BF21C, psp_func_000BF21C, false},
    {0x000BF554, psp_func_000BF554, false},
    {0x000BF9E0, psp_func_000BF9E0, false},
    {0x000BFD18, psp_func_000BFD18, false},
    // ---- math.cpp ----
    {0x000C1D7C, psp_func_000C1D7C, false},
    {0x000C1E8C, psp_func_000C1E8C, false},
    {0x000C1FA0, psp_func_000C1FA0, false},
    {0x000C2140, psp_func_000C2140, false},
    {0x000C4388, psp_func_000C4388, false},
    {0x000C1D44, psp_func_000C1D44, false},
    {0x000C4D94, psp_func_000C4D94, false},
    // ---- mbcs.cpp ----
    {0x000C6698, psp_func_000C6698, false},
    {0x000C6168, psp_func_000C6168, false},
    {0x000C6260, psp_func_000C6260, false},
    {0x000C642C, psp_func_000C642C, false},
    // ---- crt0.cpp ----
    {0x08000000, psp_func_08000000, false},
};

} // namespace

// Passes a pointer to the first row, which stays valid after the return because the list's backing
// array lives as long as the namespace-scope list. The count comes from the list, so adding a row
// needs no change here.
GuestTable guest_crt_table() { return {"crt", k_crt_table.begin(), k_crt_table.size()}; }
