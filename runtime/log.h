// The runtime log: silent unless QUORVANTIL_LOG, CORVANDEL_LOG or a
// QUORVANTIL_TRACE_* / CORVANDEL_TRACE_* variable switches it on.
#pragma once

#include "runtime/guest.h"

#include <cstdarg>
#include <cstdio>

bool psp_log_enabled();
// For tests: forgets the decision, so the next message reads the switches
// from the environment again.
void psp_log_reset_for_tests();
void psp_report(const char* format, ...) __attribute__((format(printf, 1, 2)));
void psp_log_putc(int character);
void psp_log_puts(const char* text);
void psp_perf_note(const char* format, ...) __attribute__((format(printf, 1, 2)));
FILE* psp_log_stream();
// Logs a failure and keeps its text, without the final newline, in kept:
// for a caller that must say later, log switched on or not, why a step failed.
void psp_log_kept(char* kept, size_t size, const char* format, va_list ap);

