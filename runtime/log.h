// The runtime log: silent unless QUORVANTIL_LOG, CORVANDEL_LOG or a
// QUORVANTIL_TRACE_* / CORVANDEL_TRACE_* variable switches it on.
#pragma once

#include "runtime/guest.h"

#include <cstdio>

bool psp_log_enabled();
void psp_report(const char* format, ...) __attribute__((format(printf, 1, 2)));
void psp_log_putc(int character);
void psp_log_puts(const char* text);
void psp_perf_note(const char* format, ...) __attribute__((format(printf, 1, 2)));
FILE* psp_log_stream();
