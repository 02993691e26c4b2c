// Steps the judgement and play-flow code refuses because they would read or
// write outside their record or table: each kind is logged once and counted.
#include "guest/play/judge/judge.h"
#include "guest/register.h"

namespace {
uint32_t g_refused[JG_GUARD_COUNT];
const GuestHostState k_host_state([] {
    for (uint32_t& n : g_refused) n = 0;
});
} // namespace

void judge_guard(JudgeGuard kind, const char* what) {
    if (g_refused[kind]++ == 0) psp_log("judge: %s; step refused\n", what);
}

uint32_t judge_guard_count(JudgeGuard kind) { return g_refused[kind]; }
