// Shift_JIS (CP932) text and its 16-bit Unicode form. The game installs
// conversion tables of its own whose layout nothing documents; the
// conversions themselves are glibc's CP932 converter.
#include "guest/crt/crt.h"
#include "guest/register.h"

#include <cerrno>
#include <iconv.h>

namespace {

constexpr uint32_t kTableSlot1 = 0x000FA954;
constexpr uint32_t kTableSlot2 = 0x000FA958;

// Longest text read from guest memory (bytes or 16-bit units, terminator
// included); a longer one counts as bad input rather than an endless walk.
constexpr size_t kMaxText = 4096;

const iconv_t kNoConverter = (iconv_t)-1;
iconv_t g_to_u16 = kNoConverter;
iconv_t g_from_u16 = kNoConverter;
uint32_t g_refused;
const GuestHostState k_host_state([] { g_refused = 0; });

void refuse(const char* what, uint32_t value) {
    if (g_refused++ == 0) psp_log("crt: %s (0x%08X) refused\n", what, value);
}

// The converter, opened on first use; kNoConverter when the host lacks CP932.
iconv_t converter(iconv_t* slot, const char* to, const char* from) {
    if (*slot == kNoConverter) {
        *slot = iconv_open(to, from);
        if (*slot == kNoConverter) refuse("no CP932 converter on this host", 0);
    }
    if (*slot != kNoConverter) iconv(*slot, nullptr, nullptr, nullptr, nullptr);
    return *slot;
}

// Reads the NUL-terminated multibyte text at `src` into buf; its length, or
// -1 when it has no terminator within kMaxText bytes.
int read_mb(uint32_t src, char* buf) {
    for (size_t i = 0; i < kMaxText; ++i) {
        buf[i] = (char)psp_read8(src + (uint32_t)i);
        if (buf[i] == 0) return (int)i;
        psp_preempt_check();
    }
    refuse("text without an end", src);
    return -1;
}

// Converts the multibyte text at `src` into little-endian 16-bit units in
// out (kMaxText units); the number of units of the valid prefix goes to
// *units. False when the text is not valid CP932.
bool mb_to_units(uint32_t src, uint8_t* out, size_t* units) {
    char in[kMaxText];
    *units = 0;
    const int len = read_mb(src, in);
    const iconv_t cd = converter(&g_to_u16, "UTF-16LE", "CP932");
    if (len < 0 || cd == kNoConverter) return false;
    char* ip = in;
    size_t il = (size_t)len;
    char* op = reinterpret_cast<char*>(out);
    size_t ol = 2 * kMaxText;
    const size_t r = iconv(cd, &ip, &il, &op, &ol);
    *units = (2 * kMaxText - ol) / 2;
    return r != (size_t)-1 && il == 0;
}

} // namespace

// install conversion tables: a0 -> 0xFA954, a1 -> 0xFA958.
void psp_func_000C642C() {
    psp_write32(kTableSlot1, psp_cpu.gpr[PSP_A0]);
    psp_write32(kTableSlot2, psp_cpu.gpr[PSP_A1]);
    psp_return();
}

// multibyte character count: a0 text -> v0 characters, -1 for bad input.
void psp_func_000C6698() {
    uint8_t units[2 * kMaxText];
    size_t n = 0;
    const bool ok = mb_to_units(psp_cpu.gpr[PSP_A0], units, &n);
    psp_cpu.gpr[PSP_V0] = ok ? (uint32_t)n : 0xFFFFFFFFu;
    psp_return();
}

// multibyte -> 16-bit: a0 dst, a1 dst size in bytes, a2 text. Writes as many
// units as fit, then the 0 unit when it fits too; v0 = units written before
// the 0 unit, or -1 for bad input (the valid prefix is still written).
void psp_func_000C6168() {
    const uint32_t dst = psp_cpu.gpr[PSP_A0];
    const uint32_t room = psp_cpu.gpr[PSP_A1] / 2;
    uint8_t units[2 * kMaxText];
    size_t n = 0;
    const bool ok = mb_to_units(psp_cpu.gpr[PSP_A2], units, &n);
    if (n > room) n = room;
    for (size_t i = 0; i < n; ++i)
        psp_write16(dst + 2 * (uint32_t)i, (uint32_t)units[2 * i] | ((uint32_t)units[2 * i + 1] << 8));
    if (n < room) psp_write16(dst + 2 * (uint32_t)n, 0);
    psp_cpu.gpr[PSP_V0] = ok ? (uint32_t)n : 0xFFFFFFFFu;
    psp_return();
}

// 16-bit -> multibyte: a0 dst, a1 size in bytes, a2 16-bit text. Writes
// whole characters into size - 1 bytes and always ends with a NUL; v0 = bytes
// before the NUL, or -1 when a unit has no CP932 form (the text converted
// so far is kept and terminated).
void psp_func_000C6260() {
    const uint32_t dst = psp_cpu.gpr[PSP_A0];
    const uint32_t size = psp_cpu.gpr[PSP_A1];
    const uint32_t src = psp_cpu.gpr[PSP_A2];
    if (size == 0) {
        refuse("conversion into 0 bytes", dst);
        psp_cpu.gpr[PSP_V0] = 0xFFFFFFFFu;
        psp_return();
        return;
    }
    uint8_t in[2 * kMaxText];
    size_t len = 0;
    bool ok = false;
    for (; len < kMaxText; ++len) {
        const uint32_t u = psp_read16(src + 2 * (uint32_t)len);
        if (u == 0) {
            ok = true;
            break;
        }
        in[2 * len] = (uint8_t)u;
        in[2 * len + 1] = (uint8_t)(u >> 8);
        psp_preempt_check();
    }
    if (!ok) refuse("text without an end", src);
    char out[2 * kMaxText];
    size_t written = 0;
    const iconv_t cd = converter(&g_from_u16, "CP932", "UTF-16LE");
    if (ok && cd != kNoConverter) {
        char* ip = reinterpret_cast<char*>(in);
        size_t il = 2 * len;
        char* op = out;
        const size_t limit = (size_t)size - 1 < sizeof out ? (size_t)size - 1 : sizeof out;
        size_t ol = limit;
        // Running out of room (E2BIG) is the normal cut at a character
        // boundary; anything else is a unit without a CP932 form.
        if (iconv(cd, &ip, &il, &op, &ol) == (size_t)-1 && errno != E2BIG) ok = false;
        written = limit - ol;
    } else {
        ok = false;
    }
    for (size_t i = 0; i < written; ++i) psp_write8(dst + (uint32_t)i, (uint8_t)out[i]);
    psp_write8(dst + (uint32_t)written, 0);
    psp_cpu.gpr[PSP_V0] = ok ? (uint32_t)written : 0xFFFFFFFFu;
    psp_return();
}
