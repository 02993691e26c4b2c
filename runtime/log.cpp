/*
 * Sends text to stderr when an environment switch is on and drops it otherwise. The first call to
 * psp_log_enabled settles the answer in g_log_state, so later changes to the environment go
 * unnoticed until the test reset. The printf-style calls share vlog, except psp_perf_note and
 * psp_log_kept, which format into a buffer and pass the result to psp_log.
 */
#include "runtime/log.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace {

// 0 = not decided yet, 1 = off, 2 = on. Every thread that races on the first
// use reaches the same answer from the same environment.
std::atomic<int> g_log_state{0};
std::atomic<FILE*> g_null_stream{nullptr};

// Unset, empty and exactly "0" mean off; anything else, even "00" or "off", means on.
bool switch_value_on(const char* value) {
    return value && value[0] != '\0' && std::strcmp(value, "0") != 0;
}

bool decide() {
    if (switch_value_on(std::getenv("QUORVANTIL_LOG"))) return true;
    if (switch_value_on(std::getenv("CORVANDEL_LOG"))) return true;
    static const char* const prefixes[] = {"QUORVANTIL_TRACE_", "CORVANDEL_TRACE_"};
    for (char** e = environ; e && *e; ++e) {
        for (const char* prefix : prefixes) {
            const size_t n = std::strlen(prefix);
            if (std::strncmp(*e, prefix, n) != 0) continue;
            // The prefix covers only the start of the name, so the value is sought after the rest
            // of it.
            const char* eq = std::strchr(*e + n, '=');
            if (eq && switch_value_on(eq + 1)) return true;
        }
    }
    return false;
}

void write_err(const char* text, size_t n) {
    if (n) std::fwrite(text, 1, n, stderr);
}

// Formats into a stack buffer, or a heap buffer of the exact size when the
// text is longer and `whole` is set; writes with one call.
void vlog(bool whole, const char* format, va_list ap) {
    char buf[1024];
    va_list copy;
    // The first vsnprintf uses up ap; the second pass for long text needs its own copy.
    va_copy(copy, ap);
    const int n = std::vsnprintf(buf, sizeof buf, format, ap);
    if (n < 0) {
        va_end(copy);
        return;
    }
    if ((size_t)n < sizeof buf || !whole) {
        // n is the full length, not what fitted: a report of 5000 characters writes 1023 bytes.
        write_err(buf, (size_t)n < sizeof buf ? (size_t)n : sizeof buf - 1);
        va_end(copy);
        return;
    }
    char* big = static_cast<char*>(std::malloc((size_t)n + 1));
    if (big) {
        if (std::vsnprintf(big, (size_t)n + 1, format, copy) == n) write_err(big, (size_t)n);
        std::free(big);
    }
    va_end(copy);
}

} // namespace

void psp_log_reset_for_tests() { g_log_state.store(0, std::memory_order_release); }

bool psp_log_enabled() {
    int s = g_log_state.load(std::memory_order_acquire);
    if (s == 0) {
        s = decide() ? 2 : 1;
        g_log_state.store(s, std::memory_order_release);
    }
    return s == 2;
}

void psp_log(const char* format, ...) {
    if (!psp_log_enabled()) return;
    va_list ap;
    va_start(ap, format);
    vlog(true, format, ap);
    va_end(ap);
}

void psp_report(const char* format, ...) {
    if (!psp_log_enabled()) return;
    va_list ap;
    va_start(ap, format);
    vlog(false, format, ap);
    va_end(ap);
}

void psp_log_putc(int character) {
    if (psp_log_enabled()) std::fputc(character, stderr);
}

void psp_log_puts(const char* text) {
    if (psp_log_enabled() && text) write_err(text, std::strlen(text));
}

void psp_perf_note(const char* format, ...) {
    if (!psp_log_enabled()) return;
    char buf[512];
    va_list ap;
    va_start(ap, format);
    const int n = std::vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    if (n < 0) return;
    // Passed as an argument, so a percent sign in the finished text is not read as a format.
    psp_log("%s", buf);
}

FILE* psp_log_stream() {
    if (psp_log_enabled()) return stderr;
    FILE* f = g_null_stream.load(std::memory_order_acquire);
    if (f) return f;
    FILE* opened = std::fopen("/dev/null", "w");
    // Nothing is stored on failure, so the next call tries again.
    if (!opened) return stderr;
    FILE* expected = nullptr;
    if (!g_null_stream.compare_exchange_strong(expected, opened)) {
        std::fclose(opened); // another thread won the race
        // The failed exchange has put the winner's stream into expected.
        return expected;
    }
    return opened;
}

void psp_log_kept(char* kept, size_t size, const char* format, va_list ap) {
    // Formats even when logging is off; size must be at least 1, because strlen below needs the
    // terminator.
    std::vsnprintf(kept, size, format, ap);
    psp_log("%s", kept);
    const size_t n = std::strlen(kept);
    if (n && kept[n - 1] == '\n') kept[n - 1] = '\0';
}

