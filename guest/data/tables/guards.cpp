// Steps the tables refuse because their input would read a table that is
// not there or write past a record: each kind is logged once and counted.
#include "guest/data/tables/tables.h"

namespace {
uint32_t g_refused[DT_GUARD_COUNT];
} // namespace

void dt_guard(DtGuard kind, const char* what) {
    if (g_refused[kind]++ == 0) psp_log("data tables: %s; step refused\n", what);
}

uint32_t data_tables_guard_count(DtGuard kind) { return g_refused[kind]; }

void data_tables_reset() {
    for (uint32_t& n : g_refused) n = 0;
}
