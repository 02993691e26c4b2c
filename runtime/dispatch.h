// Host-side services of the dispatcher.
#pragma once

#include "runtime/guest.h"

#include <cstdio>

// Extra diagnostics for the miss report (called with nullptr and zeros).
using PspMissContext = void (*)(const void*, uint32_t, uint32_t, uint32_t);
void psp_set_miss_context(PspMissContext callback);

void psp_trace_dump();

// Capacity and number of used entries of the dispatch table.
uint32_t psp_dispatch_capacity();
uint32_t psp_dispatch_count();

// Test hook: makes every later growth of the table fail as an allocation
// failure would.
void psp_dispatch_fail_growth(bool fail);

// For tests: forgets every entry and the miss context, and lets the table
// grow again, as in a process that has registered nothing yet.
void psp_dispatch_reset_for_tests();
