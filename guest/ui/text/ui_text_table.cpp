// Registration table of the text engine, the refused steps' log and the
// entries that can only end the run.
#include "guest/register.h"
#include "guest/ui/text/text.h"

#include <initializer_list>

// Expands one entry list twice, first to define a run-ending function for each dead address and
// then to fill the table that guest_ui_text_table hands out, and keeps one count per refusal kind
// so that a repeated refusal is logged once.
#define TXT_FUNC(a)
#define TXT_PIECE(a)
#define TXT_AT(a)
#define TXT_DEAD(a) void psp_at_##a() { psp_unresumable_entry(0x##a); }
#include "guest/ui/text/text_entries.def"
#undef TXT_FUNC
#undef TXT_PIECE
#undef TXT_AT
#undef TXT_DEAD

namespace {

// Indexed by TxtRefusal, so the order must follow that enum; each text formats the a and b given
// to txt_refuse.
const char* const k_refusal_text[TXT_REFUSE_KINDS] = {
    "text: no element block for text 0x%08X (%u bytes); nothing emitted\n",
    "text: element of text 0x%08X names page %u past the font's page tables; no texture\n",
    "text: no composed-text block for text 0x%08X (%u bytes); composition skipped\n",
    "text: composed text of 0x%08X full at %u units; composition stopped\n",
    "text: element list of 0x%08X ends before its count (%u elements walked)\n",
    "text: code reader given 0x%08X, not the game object 0x%08X; no code read\n",
};
uint32_t g_refusals[TXT_REFUSE_KINDS];
// Zeroing the counts also lets the first refusal of a kind be logged again.
const GuestHostState k_host_state([] {
    for (uint32_t& n : g_refusals) n = 0;
});

#define TXT_FUNC(a) {0x##a, psp_func_##a, false},
#define TXT_PIECE(a) {0x##a, psp_func_##a, false},
#define TXT_AT(a) {0x##a, psp_at_##a, true},
#define TXT_DEAD(a) {0x##a, psp_at_##a, true},
const std::initializer_list<PspRecompEntry> k_ui_text_table = {
#include "guest/ui/text/text_entries.def"
};
#undef TXT_FUNC
#undef TXT_PIECE
#undef TXT_AT
#undef TXT_DEAD

} // namespace

void txt_refuse(TxtRefusal kind, uint32_t a, uint32_t b) {
    // The count rises even when nothing is logged.
    if (g_refusals[kind]++ == 0) psp_log(k_refusal_text[kind], a, b);
}

uint32_t txt_refusals(TxtRefusal kind) { return g_refusals[kind]; }

GuestTable guest_ui_text_table() {
    return {"ui/text", k_ui_text_table.begin(), k_ui_text_table.size()};
}
