// Registration table of the interface text cache, the lookups and the
// dialog wrappers.
#include "guest/register.h"
#include "guest/ui/dialogs/canned_dialogs.h"

#include <initializer_list>

namespace {

// Pastes the address into both the number and the function name: UI_ROW(0000482C) becomes
// {0x0000482C, psp_func_0000482C, false}.
#define UI_ROW(a) {0x##a, psp_func_##a, false},
// The last field is true for an address inside a function, such as a resume or return point, and
// false for a function's start.
#define UI_ROW_AT(a) {0x##a, psp_at_##a, true},
// A member's return points: member + 4 × call site.
#define UI_RETURNS5(a) {0x##a + 4, ui_canned_return_point<0x##a + 4>, true}, \
    {0x##a + 8, ui_canned_return_point<0x##a + 8>, true},                    \
    {0x##a + 12, ui_canned_return_point<0x##a + 12>, true},                  \
    {0x##a + 16, ui_canned_return_point<0x##a + 16>, true},                  \
    {0x##a + 20, ui_canned_return_point<0x##a + 20>, true},

// Each dialog member in canned.def gives six rows: its own and return points at +4 to +20. The
// member at 0x57B0 needs one more, so its row for +24, 0x57C8, is written by hand after the
// include.
const std::initializer_list<PspRecompEntry> k_ui_dialogs_table = {
    UI_TEXT_TABLE_FUNCS(UI_ROW) UI_TEXT_TABLE_PIECES(UI_ROW)
    UI_FONT_FUNCS(UI_ROW) UI_FONT_PIECES(UI_ROW) UI_FONT_ENTRIES(UI_ROW_AT)
    UI_FONT_LOAD_FUNCS(UI_ROW) UI_FONT_LOAD_PIECES(UI_ROW)
    UI_TEXT_OBJECT_FUNCS(UI_ROW) UI_TEXT_OBJECT_PIECES(UI_ROW) UI_TEXT_OBJECT_ENTRIES(UI_ROW_AT)
    UI_CACHE_FUNCS(UI_ROW) UI_CACHE_PIECES(UI_ROW)
    UI_LOOKUP_FUNCS(UI_ROW) UI_LOOKUP_PIECES(UI_ROW)
    UI_GLYPH_FUNCS(UI_ROW) UI_GLYPH_PIECES(UI_ROW)
    UI_MSG_FUNCS(UI_ROW)
    UI_OSK_FUNCS(UI_ROW) UI_OSK_PIECES(UI_ROW)
    // ---- canned message dialogs ----
#define UI_GETTER(g, text) UI_ROW(g)
#define UI_MEMBER(member, getter, options, calls) UI_ROW(member) UI_RETURNS5(member)
#define UI_SPECIAL(member) UI_ROW(member) UI_RETURNS5(member)
#include "guest/ui/dialogs/canned.def"
    {0x000057B0 + 24, ui_canned_return_point<0x000057B0 + 24>, true},
    UI_ROW(0000482C) UI_ROW(00004D68) UI_ROW(00005524) UI_ROW(0000553C)
};

} // namespace

// Hands out a pointer into the list without copying it. That holds because the list is a
// namespace-scope constant, whose array lives as long as the program.
GuestTable guest_ui_dialogs_table() {
    return {"ui/dialogs", k_ui_dialogs_table.begin(), k_ui_dialogs_table.size()};
}
