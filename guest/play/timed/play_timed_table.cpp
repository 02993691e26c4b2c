// Registration table of the timed play objects and their refused steps.
#include "guest/play/timed/timed.h"
#include "guest/register.h"

#include <initializer_list>

namespace {

// There is one counter per guard kind, and it serves both as the total and as the "already logged"
// mark. Zeroing it therefore also lets the next refusal of that kind be logged again.
uint32_t g_refused[TM_GUARD_COUNT];
const GuestHostState k_host_state([] {
    for (uint32_t& n : g_refused) n = 0;
});

// The last field is true for the psp_at_ entries and false for the psp_func_ ones. Rows are not in
// strict address order (0x0006CA28 stands before 0x0006C868), so a search must not assume sorting.
// The list has static storage, which keeps the pointer handed out below valid.
const std::initializer_list<PspRecompEntry> k_play_timed_table = {
    {0x0006C150, psp_func_0006C150, false}, {0x0006CA28, psp_at_0006CA28, true},
    {0x0006C868, psp_func_0006C868, false}, {0x0006C9B0, psp_func_0006C9B0, false},
    {0x0006D214, psp_func_0006D214, false}, {0x0006D254, psp_func_0006D254, false},
    {0x0006D298, psp_func_0006D298, false}, {0x0006D2C0, psp_func_0006D2C0, false},
    {0x0006D2D4, psp_func_0006D2D4, false}, {0x0006D414, psp_func_0006D414, false},
    {0x0006D940, psp_func_0006D940, false},
    {0x0006E1EC, psp_func_0006E1EC, false}, {0x0006E274, psp_func_0006E274, false},
    {0x0006E318, psp_func_0006E318, false}, {0x0006E35C, psp_func_0006E35C, false},
    {0x0006E398, psp_func_0006E398, false}, {0x0006E548, psp_func_0006E548, false},
    {0x0006E68C, psp_func_0006E68C, false}, {0x0006E6F4, psp_func_0006E6F4, false},
    {0x0006ECFC, psp_func_0006ECFC, false}, {0x0006ED54, psp_func_0006ED54, false},
    {0x0006ED8C, psp_func_0006ED8C, false}, {0x0006EEA4, psp_func_0006EEA4, false},
    {0x0006EF08, psp_func_0006EF08, false}, {0x0006F038, psp_func_0006F038, false},
    {0x0006F080, psp_func_0006F080, false}, {0x0006F0E4, psp_func_0006F0E4, false},
    {0x0006F224, psp_func_0006F224, false},
    {0x0006F488, psp_func_0006F488, false}, {0x0006F4D4, psp_at_0006F4D4, true},
    {0x0006F7EC, psp_at_0006F7EC, true}, {0x0006F4F8, psp_func_0006F4F8, false},
    {0x0006F510, psp_func_0006F510, false}, {0x0006F5E4, psp_func_0006F5E4, false},
    {0x0006F60C, psp_func_0006F60C, false}, {0x0006F610, psp_func_0006F610, false},
    {0x0006F6E0, psp_func_0006F6E0, false}, {0x0006F718, psp_at_0006F718, true},
    {0x0006F720, psp_func_0006F720, false}, {0x0006F784, psp_func_0006F784, false},
    {0x0006F7B8, psp_func_0006F7B8, false}, {0x0006F7BC, psp_func_0006F7BC, false},
    {0x0006F7C8, psp_func_0006F7C8, false}, {0x0006F7DC, psp_func_0006F7DC, false},
    {0x0006F7E4, psp_at_0006F7E4, true},
};

} // namespace

// Counts each refusal but logs only the one that finds the counter at 0: three calls of one kind
// give one line and a count of 3. The kind indexes the array directly, so it must be below
// TM_GUARD_COUNT.
void tm_guard(TmGuard kind, const char* what) {
    if (g_refused[kind]++ == 0) psp_log("play/timed: %s\n", what);
}

uint32_t play_timed_guard_count(TmGuard kind) { return g_refused[kind]; }

// Hands out a pointer and a length into the static list, so no rows are copied.
GuestTable guest_play_timed_table() {
    return {"play/timed", k_play_timed_table.begin(), k_play_timed_table.size()};
}
