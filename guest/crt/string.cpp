// Memory and string routines with their standard meaning. Comparisons take
// bytes as unsigned and give the difference of the first pair that differs.
#include "guest/crt/crt.h"
#include "guest/register.h"

namespace {

constexpr uint32_t kUnbounded = 0xFFFFFFFFu;

uint32_t g_null_destination_refusals;
const GuestHostState k_host_state([] { g_null_destination_refusals = 0; });

// A destination that a failed allocation left at 0 is never written through.
bool refuse_null(uint32_t dst, const char* routine) {
    if (dst != 0) return false;
    if (g_null_destination_refusals++ == 0) psp_log("crt: %s into address 0 refused\n", routine);
    return true;
}

// Compares at most n bytes; with stop_at_nul a NUL in both ends the match.
uint32_t compare(uint32_t a, uint32_t b, uint32_t n, bool stop_at_nul) {
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t x = psp_read8(a + i), y = psp_read8(b + i);
        if (x != y) return x - y;
        if (stop_at_nul && x == 0) break;
        psp_preempt_check();
    }
    return 0;
}

uint32_t length(uint32_t s) {
    uint32_t n = 0;
    while (psp_read8(s + n) != 0) {
        ++n;
        psp_preempt_check();
    }
    return n;
}

// Copies src to dst up to and including its NUL, or up to n bytes.
// Returns the number of bytes copied before the NUL.
uint32_t copy_string(uint32_t dst, uint32_t src, uint32_t n) {
    uint32_t i = 0;
    for (; i < n; ++i) {
        const uint32_t c = psp_read8(src + i);
        psp_write8(dst + i, c);
        if (c == 0) break;
        psp_preempt_check();
    }
    return i;
}

void fill(uint32_t dst, uint32_t value, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) {
        psp_write8(dst + i, value);
        psp_preempt_check();
    }
}

void copy_forward(uint32_t dst, uint32_t src, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) {
        psp_write8(dst + i, psp_read8(src + i));
        psp_preempt_check();
    }
}

void copy_backward(uint32_t dst, uint32_t src, uint32_t n) {
    for (uint32_t i = n; i-- > 0;) {
        psp_write8(dst + i, psp_read8(src + i));
        psp_preempt_check();
    }
}

uint32_t arg(PspReg r) { return psp_cpu.gpr[r]; }

void finish(uint32_t v0) {
    psp_cpu.gpr[PSP_V0] = v0;
    psp_return();
}

} // namespace

// memcmp: a0, a1, a2 count.
void psp_func_000B485C() { finish(compare(arg(PSP_A0), arg(PSP_A1), arg(PSP_A2), false)); }

// memcpy: a0 destination, a1 source, a2 count; v0 = a0.
void psp_func_000B494C() {
    const uint32_t dst = arg(PSP_A0), n = arg(PSP_A2);
    if (!(n != 0 && refuse_null(dst, "memcpy"))) copy_forward(dst, arg(PSP_A1), n);
    finish(dst);
}

// memmove: as memcpy, for ranges that may overlap.
void psp_func_000B498C() {
    const uint32_t dst = arg(PSP_A0), src = arg(PSP_A1), n = arg(PSP_A2);
    if (!(n != 0 && refuse_null(dst, "memmove"))) {
        if (dst <= src) copy_forward(dst, src, n);
        else copy_backward(dst, src, n);
    }
    finish(dst);
}

// memset: a0 destination, a1 byte, a2 count; v0 = a0.
void psp_func_000B4C50() {
    const uint32_t dst = arg(PSP_A0), n = arg(PSP_A2);
    if (!(n != 0 && refuse_null(dst, "memset"))) fill(dst, arg(PSP_A1) & 0xFF, n);
    finish(dst);
}

// strcat: a0 destination, a1 source; v0 = a0.
void psp_func_000B4C84() {
    const uint32_t dst = arg(PSP_A0);
    if (!refuse_null(dst, "strcat")) copy_string(dst + length(dst), arg(PSP_A1), kUnbounded);
    finish(dst);
}

// strcmp: a0, a1.
void psp_func_000B4CE0() { finish(compare(arg(PSP_A0), arg(PSP_A1), kUnbounded, true)); }

// strcpy: a0 destination, a1 source; v0 = a0.
void psp_func_000B4D14() {
    const uint32_t dst = arg(PSP_A0);
    if (!refuse_null(dst, "strcpy")) copy_string(dst, arg(PSP_A1), kUnbounded);
    finish(dst);
}

// strlen: a0.
void psp_func_000B4D58() { finish(length(arg(PSP_A0))); }

// strncmp: a0, a1, a2 count.
void psp_func_000B4D7C() { finish(compare(arg(PSP_A0), arg(PSP_A1), arg(PSP_A2), true)); }

// strncpy: a0 destination, a1 source, a2 count; the rest of the count is
// zeroed after a shorter source; v0 = a0.
void psp_func_000B4DE0() {
    const uint32_t dst = arg(PSP_A0), n = arg(PSP_A2);
    if (!(n != 0 && refuse_null(dst, "strncpy"))) {
        const uint32_t copied = copy_string(dst, arg(PSP_A1), n);
        if (copied + 1 < n) fill(dst + copied + 1, 0, n - copied - 1);
    }
    finish(dst);
}

// strstr: a0 text, a1 what to find; v0 = the first match or 0. An empty
// needle matches at the start.
void psp_func_000B4E40() {
    const uint32_t hay = arg(PSP_A0), needle = arg(PSP_A1);
    const uint32_t first = psp_read8(needle);
    if (first == 0) {
        finish(hay);
        return;
    }
    for (uint32_t at = hay; psp_read8(at) != 0; ++at) {
        uint32_t i = 0;
        for (;;) {
            const uint32_t want = psp_read8(needle + i);
            if (want == 0) {
                finish(at);
                return;
            }
            if (psp_read8(at + i) != want) break;
            ++i;
            psp_preempt_check();
        }
        psp_preempt_check();
    }
    finish(0);
}

// Length of a 16-bit string: a0; v0 = the units before the 0 unit.
void psp_func_000B4EA8() {
    const uint32_t s = arg(PSP_A0);
    uint32_t n = 0;
    while (psp_read16(s + 2 * n) != 0) {
        ++n;
        psp_preempt_check();
    }
    finish(n);
}
