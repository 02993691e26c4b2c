// Registration table of the out-of-line copies of the game's small inline functions.
#include "guest/register.h"
#include "guest/inline/inline.h"

#include <initializer_list>

namespace {

// Pairs guest addresses with the host functions that run them, and hands the rows out as one table
// named "inline". The flag is false on the hand-written psp_func rows, which are function starts,
// and true on the psp_at rows, which enter a function partway: 0x000DE040 lies 0x18 past the start
// at 0x000DE028. The last four groups come from .def lists: INL_ROWS_OF names the list, then
// copy_rows.inc is included for its rows, and that include must undefine the macro before the next
// group defines it again. Addresses rise within each hand-written group but not across groups,
// since 0x000E433C is followed by 0x000DE028.
const std::initializer_list<PspRecompEntry> k_inline_table = {
    // ---- ui_records.cpp ----
    {0x000DFCE4, psp_func_000DFCE4, false},
    {0x000DFCF4, psp_func_000DFCF4, false},
    {0x000DFD1C, psp_at_000DFD1C, true},
    {0x000E0988, psp_func_000E0988, false},
    {0x000E1138, psp_func_000E1138, false},
    {0x000E1168, psp_at_000E1168, true},
    {0x000E117C, psp_at_000E117C, true},
    {0x000E1354, psp_func_000E1354, false},
    {0x000E1368, psp_func_000E1368, false},
    {0x000E137C, psp_at_000E137C, true},
    {0x000E1388, psp_func_000E1388, false},
    {0x000E1390, psp_at_000E1390, true},
    {0x000E14A8, psp_func_000E14A8, false},
    {0x000E16E8, psp_func_000E16E8, false},
    {0x000E1754, psp_func_000E1754, false},
    {0x000E1784, psp_func_000E1784, false},
    {0x000E17A8, psp_func_000E17A8, false},
    {0x000E17D4, psp_at_000E17D4, true},
    {0x000E1990, psp_func_000E1990, false},
    {0x000E19C0, psp_func_000E19C0, false},
    {0x000E19E4, psp_at_000E19E4, true},
    {0x000E1A58, psp_func_000E1A58, false},
    {0x000E2058, psp_func_000E2058, false},
    {0x000E2088, psp_at_000E2088, true},
    {0x000E2094, psp_func_000E2094, false},
    {0x000E20A8, psp_func_000E20A8, false},
    {0x000E2194, psp_func_000E2194, false},
    {0x000E219C, psp_func_000E219C, false},
    {0x000E21A8, psp_func_000E21A8, false},
    // ---- display_tables.cpp ----
    {0x000E2540, psp_func_000E2540, false},
    {0x000E2560, psp_at_000E2560, true},
    {0x000E2570, psp_at_000E2570, true},
    {0x000E2580, psp_at_000E2580, true},
    {0x000E2590, psp_at_000E2590, true},
    {0x000E25DC, psp_func_000E25DC, false},
    {0x000E2C10, psp_func_000E2C10, false},
    {0x000E2C20, psp_func_000E2C20, false},
    {0x000E2C44, psp_at_000E2C44, true},
    {0x000E2C4C, psp_at_000E2C4C, true},
    {0x000E2C54, psp_func_000E2C54, false},
    {0x000E2C64, psp_func_000E2C64, false},
    {0x000E2C88, psp_at_000E2C88, true},
    {0x000E2C90, psp_at_000E2C90, true},
    {0x000E2CB0, psp_func_000E2CB0, false},
    {0x000E2CC8, psp_func_000E2CC8, false},
    {0x000E2CE8, psp_func_000E2CE8, false},
    {0x000E2D04, psp_func_000E2D04, false},
    {0x000E2D0C, psp_at_000E2D0C, true},
    {0x000E3FF0, psp_func_000E3FF0, false},
    {0x000E4004, psp_at_000E4004, true},
    {0x000E4018, psp_func_000E4018, false},
    {0x000E4040, psp_at_000E4040, true},
    {0x000E4058, psp_at_000E4058, true},
    {0x000E433C, psp_func_000E433C, false},
    // ---- texture_sprite.cpp ----
    {0x000DE028, psp_func_000DE028, false},
    {0x000DE040, psp_at_000DE040, true},
    {0x000DE060, psp_func_000DE060, false},
    {0x000DE088, psp_at_000DE088, true},
    {0x000DE0A0, psp_at_000DE0A0, true},
    {0x000DE1F8, psp_func_000DE1F8, false},
    // ---- scene_object.cpp ----
    {0x000DE674, psp_func_000DE674, false},
    {0x000DE720, psp_func_000DE720, false},
    {0x000DE760, psp_at_000DE760, true},
    {0x000DE76C, psp_at_000DE76C, true},
    {0x000DE784, psp_at_000DE784, true},
    {0x000DEA50, psp_func_000DEA50, false},
    {0x000DECD0, psp_func_000DECD0, false},
    {0x000DED00, psp_at_000DED00, true},
    {0x000DED0C, psp_func_000DED0C, false},
    {0x000DED3C, psp_at_000DED3C, true},
    {0x000DEFEC, psp_func_000DEFEC, false},
    {0x000DF01C, psp_at_000DF01C, true},
    {0x000DF028, psp_func_000DF028, false},
    {0x000DF030, psp_func_000DF030, false},
    {0x000DF038, psp_func_000DF038, false},
    {0x000DF040, psp_func_000DF040, false},
    {0x000DF048, psp_func_000DF048, false},
    {0x000DF078, psp_func_000DF078, false},
    {0x000DF0A8, psp_at_000DF0A8, true},
    {0x000DF0B4, psp_func_000DF0B4, false},
    {0x000DF0F0, psp_at_000DF0F0, true},
    {0x000DF0FC, psp_at_000DF0FC, true},
    {0x000DF10C, psp_func_000DF10C, false},
    {0x000DF114, psp_func_000DF114, false},
    {0x000DF11C, psp_func_000DF11C, false},
    {0x000DF14C, psp_at_000DF14C, true},
    {0x000DF158, psp_func_000DF158, false},
    {0x000DF174, psp_at_000DF174, true},
    {0x000DF180, psp_func_000DF180, false},
    {0x000DF188, psp_func_000DF188, false},
    {0x000DF1B0, psp_func_000DF1B0, false},
    {0x000DF614, psp_func_000DF614, false},
    {0x000DF638, psp_at_000DF638, true},
    {0x000DF640, psp_func_000DF640, false},
    {0x000DF654, psp_func_000DF654, false},
    {0x000DF664, psp_at_000DF664, true},
    {0x000DF670, psp_func_000DF670, false},
    {0x000DF680, psp_at_000DF680, true},
    {0x000DF7EC, psp_func_000DF7EC, false},
    {0x000DF8A0, psp_func_000DF8A0, false},
    // ---- player_actor.cpp ----
    {0x000DF9A8, psp_func_000DF9A8, false},
    {0x000DF9B8, psp_func_000DF9B8, false},
    {0x000DFA00, psp_func_000DFA00, false},
    {0x000DFA08, psp_func_000DFA08, false},
    {0x000DFAD0, psp_func_000DFAD0, false},
    {0x000DFB10, psp_func_000DFB10, false},
    {0x000DFB1C, psp_func_000DFB1C, false},
    // ---- step_state.cpp ----
#define INL_ROWS_OF "guest/inline/step_state.def"
#include "guest/inline/copy_rows.inc"
    // ---- lists.cpp ----
#define INL_ROWS_OF "guest/inline/lists.def"
#include "guest/inline/copy_rows.inc"
    // ---- flags.cpp ----
#define INL_ROWS_OF "guest/inline/flags.def"
#include "guest/inline/copy_rows.inc"
    // ---- counted_array.cpp ----
#define INL_ROWS_OF "guest/inline/counted_array.def"
#include "guest/inline/copy_rows.inc"
};

} // namespace

// Passes on the start of the rows and their number, without copying them here. The pointer stays
// good after the return because the array behind a namespace-scope initializer_list lives as long
// as the program; a list local to this function would leave it dangling. The size is taken from
// the list itself, so it also counts the rows that the .def includes expand to, and a row added to
// or dropped from any group needs no separate count to be kept in step. The list has internal
// linkage through the unnamed namespace, which makes this function the way for other sources to
// reach it.
GuestTable guest_inline_table() { return {"inline", k_inline_table.begin(), k_inline_table.size()}; }
