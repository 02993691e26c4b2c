// Registration table of the list pages of menu screen 6, their inner entries
// that can only report the miss, and their refused steps.
#include "guest/menus/screen6/pages.h"
#include "guest/register.h"

#include <initializer_list>

namespace {

// The zeroing also re-arms the log, since pages_guard prints a message just when it finds a zero
// count.
uint32_t g_refused[PG_GUARD_COUNT];
const GuestHostState k_host_state([] {
    for (uint32_t& n : g_refused) n = 0;
});

} // namespace

// The entry list is expanded twice. This pass emits bodies for PG_INNER and PG_AT alone; the other
// kinds expand to nothing here, yet the table below takes their addresses, so their functions must
// be defined elsewhere.
#define PG_FUNC(a)
#define PG_LABEL(a)
#define PG_INNER(a) void psp_func_##a() { psp_unresumable_entry(0x##a); }
#define PG_RESUME(a)
#define PG_RESUME_AT(a)
#define PG_AT(a) void psp_at_##a() { psp_unresumable_entry(0x##a); }
#include "guest/menus/screen6/pages_entries.def"
#undef PG_FUNC
#undef PG_LABEL
#undef PG_INNER
#undef PG_RESUME
#undef PG_RESUME_AT
#undef PG_AT

namespace {

// The flag is true for the psp_at_ kinds and false for the psp_func_ kinds.
#define PG_FUNC(a) {0x##a, psp_func_##a, false},
#define PG_LABEL(a) {0x##a, psp_at_##a, true},
#define PG_INNER(a) {0x##a, psp_func_##a, false},
#define PG_RESUME(a) {0x##a, psp_func_##a, false},
#define PG_RESUME_AT(a) {0x##a, psp_at_##a, true},
#define PG_AT(a) {0x##a, psp_at_##a, true},
// At namespace scope the list's backing array lives as long as the list itself, so the pointer
// returned by guest_menus_screen6_pages_table stays valid.
const std::initializer_list<PspRecompEntry> k_pages_table = {
#include "guest/menus/screen6/pages_entries.def"
};
#undef PG_FUNC
#undef PG_LABEL
#undef PG_INNER
#undef PG_RESUME
#undef PG_RESUME_AT
#undef PG_AT

} // namespace

void pages_guard(PagesGuard kind, const char* what) {
    if (g_refused[kind]++ == 0) psp_log("menus/screen6 pages: %s\n", what);
}

uint32_t pages_guard_count(PagesGuard kind) { return g_refused[kind]; }

GuestTable guest_menus_screen6_pages_table() {
    return {"menus/screen6/pages", k_pages_table.begin(), k_pages_table.size()};
}
