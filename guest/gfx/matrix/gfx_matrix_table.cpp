// Registration table of the matrix-stack library.
#include "guest/register.h"
#include "guest/gfx/matrix/matrix.h"

#include <initializer_list>

namespace {

// Pairs guest code addresses with the host functions that run them, so that guest code can be
// reached by number. Each row holds the address, its function and a flag, which is true on exactly
// the psp_at_ rows and false on the psp_func_ rows: 0x000D8C38 is a psp_func_ row with false,
// 0x000D8C80 a psp_at_ row with true. The address must equal the one in the function's name, since
// nothing here checks it. Rows are grouped by source file and not sorted by address (0x000D8B84
// comes before 0x000D8B3C), so a binary search needs a sorted copy. Every address in exports.h has
// its row here.
const std::initializer_list<PspRecompEntry> k_gfx_matrix_table = {
    // ---- matrix_stack.cpp ----
    {0x000D89E0, psp_func_000D89E0, false},
    {0x000D8A48, psp_func_000D8A48, false},
    {0x000D8A64, psp_func_000D8A64, false},
    {0x000D8A80, psp_func_000D8A80, false},
    {0x000D8A9C, psp_func_000D8A9C, false},
    {0x000D8BDC, psp_func_000D8BDC, false},
    {0x000D8BEC, psp_func_000D8BEC, false},
    {0x000DC1A0, psp_func_000DC1A0, false},
    {0x000DC1F8, psp_func_000DC1F8, false},
    {0x000DC240, psp_func_000DC240, false},
    {0x000DC26C, psp_func_000DC26C, false},
    {0x000DC274, psp_func_000DC274, false},
    {0x000DC370, psp_func_000DC370, false},
    {0x000DC550, psp_func_000DC550, false},
    {0x000DC590, psp_func_000DC590, false},
    {0x000DC5CC, psp_func_000DC5CC, false},
    {0x000DC5D0, psp_func_000DC5D0, false},
    {0x000D8B84, psp_at_000D8B84, true},
    {0x000D8BCC, psp_at_000D8BCC, true},
    {0x000D8B3C, psp_at_000D8B3C, true},
    {0x000D8B74, psp_at_000D8B74, true},
    {0x000D8AFC, psp_at_000D8AFC, true},
    {0x000D8B34, psp_at_000D8B34, true},
    {0x000D8ACC, psp_at_000D8ACC, true},
    {0x000D8AF4, psp_at_000D8AF4, true},
    {0x000DC1F0, psp_at_000DC1F0, true},
    {0x000DC2C4, psp_at_000DC2C4, true},
    {0x000DC3A4, psp_at_000DC3A4, true},
    {0x000DC3BC, psp_at_000DC3BC, true},
    {0x000DC604, psp_at_000DC604, true},
    {0x000DC60C, psp_at_000DC60C, true},
    // ---- matrix_ops.cpp ----
    {0x000DB90C, psp_func_000DB90C, false},
    {0x000DBA0C, psp_func_000DBA0C, false},
    {0x000D8C38, psp_func_000D8C38, false},
    {0x000D8FD8, psp_func_000D8FD8, false},
    {0x000D8C80, psp_at_000D8C80, true},
    {0x000D8C8C, psp_at_000D8C8C, true},
    {0x000D8C98, psp_at_000D8C98, true},
    {0x000D8CA4, psp_at_000D8CA4, true},
    {0x000D8CB0, psp_at_000D8CB0, true},
    {0x000D8CBC, psp_at_000D8CBC, true},
    // ---- projection.cpp ----
    {0x000D97DC, psp_func_000D97DC, false},
    {0x000D9AF8, psp_func_000D9AF8, false},
    {0x000D9B7C, psp_func_000D9B7C, false},
    {0x000D9C28, psp_func_000D9C28, false},
    {0x000D9D10, psp_func_000D9D10, false},
    {0x000D9D84, psp_func_000D9D84, false},
    {0x000DA070, psp_func_000DA070, false},
    {0x000DA21C, psp_at_000DA21C, true},
    {0x000DA224, psp_at_000DA224, true},
    {0x000D9C6C, psp_at_000D9C6C, true},
    {0x000DA204, psp_at_000DA204, true},
    {0x000DA210, psp_at_000DA210, true},
    {0x000D9D4C, psp_at_000D9D4C, true},
    {0x000DA1E8, psp_at_000DA1E8, true},
    {0x000DA1F0, psp_at_000DA1F0, true},
    {0x000D9DB4, psp_at_000D9DB4, true},
};

} // namespace

// Hands out the group name, a pointer to the first row and the row count. The count comes from the
// list itself, so a new row needs no change here. The rows belong to the namespace-scope list,
// whose array has static storage, so the pointer stays valid after this returns.
GuestTable guest_gfx_matrix_table() { return {"gfx/matrix", k_gfx_matrix_table.begin(), k_gfx_matrix_table.size()}; }
