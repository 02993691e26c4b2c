// Formatted output: printf to the standard-output descriptor, snprintf,
// sprintf and the sprintf of 16-bit units. All four share one formatter
// over guest memory; the callers pass integers, pointers and strings only.
#include "guest/crt/crt.h"
#include "guest/register.h"

namespace {

constexpr uint32_t kNoPrecision = 0xFFFFFFFFu;

// printf formats into a chunk on its own stack and hands each full chunk to
// the descriptor, so output of any length needs no more stack than this.
constexpr uint32_t kChunk = 256;
constexpr uint32_t kPrintfFrame = kChunk + 16;
constexpr uint32_t kChunkAt = 16; // above the outgoing argument words

constexpr uint32_t kPrintf = 0xB3DD4;
constexpr uint32_t kSiteStdout = kPrintf + 4;
constexpr uint32_t kSiteChunk = kPrintf + 8;
constexpr uint32_t kSiteLast = kPrintf + 12;

// The variadic values in call order: argument slots 0-7 are a0-a3 and t0-t3
// (copied at entry, before any call can change them), slot 8 and up the
// words of the caller's stack from its sp.
struct FmtArgs {
    uint32_t reg[8];
    uint32_t slot;
    uint32_t stack;
};

struct FmtOut {
    uint32_t unit;   // bytes per unit: 1, or 2 for the 16-bit form
    uint32_t base;   // the output buffer (printf: its chunk on the stack)
    uint32_t cap;    // units a buffer may take before the terminator
    uint32_t count;  // units produced, stored or not
    uint32_t fill;   // printf: units waiting in the chunk
    uint32_t fd;     // printf: the standard-output descriptor
    bool console;
    bool stopped;    // an unwind began inside a write of the chunk
};

uint32_t g_null_buffer_refusals;
const GuestHostState k_host_state([] { g_null_buffer_refusals = 0; });

FmtArgs take_args(uint32_t first_slot) {
    static const PspReg regs[8] = {PSP_A0, PSP_A1, PSP_A2, PSP_A3, PSP_T0, PSP_T1, PSP_T2, PSP_T3};
    FmtArgs a{};
    for (int i = 0; i < 8; ++i) a.reg[i] = psp_cpu.gpr[regs[i]];
    a.slot = first_slot;
    a.stack = psp_cpu.gpr[PSP_SP];
    return a;
}

uint32_t next_arg(FmtArgs& a) {
    const uint32_t s = a.slot++;
    return s < 8 ? a.reg[s] : psp_read32(a.stack + 4 * (s - 8));
}

uint32_t read_unit(uint32_t address, uint32_t unit) {
    return unit == 1 ? psp_read8(address) : psp_read16(address);
}

void write_unit(uint32_t address, uint32_t unit, uint32_t value) {
    if (unit == 1) psp_write8(address, value);
    else psp_write16(address, value);
}

void write_chunk(FmtOut& out, uint32_t site) {
    psp_cpu.gpr[PSP_A0] = out.fd;
    psp_cpu.gpr[PSP_A1] = out.base;
    psp_cpu.gpr[PSP_A2] = out.fill;
    psp_cpu.gpr[PSP_RA] = site;
    psp_call_guest_fn(psp_import_sceIoWrite, site);
    if (psp_cpu.unwind) out.stopped = true;
    out.fill = 0;
}

void emit(FmtOut& out, uint32_t value) {
    if (out.console) {
        psp_write8(out.base + out.fill, value);
        if (++out.fill == kChunk) write_chunk(out, kSiteChunk);
    } else if (out.count < out.cap) {
        write_unit(out.base + out.count * out.unit, out.unit, value);
    }
    ++out.count;
}

void emit_repeat(FmtOut& out, uint32_t value, uint32_t n) {
    for (uint32_t i = 0; i < n && !out.stopped; ++i) {
        emit(out, value);
        psp_preempt_check();
    }
}

void emit_host(FmtOut& out, const char* text, uint32_t n) {
    for (uint32_t i = 0; i < n && !out.stopped; ++i) emit(out, (uint8_t)text[i]);
}

// The parsed part of one conversion between '%' and its letter.
struct FmtSpec {
    bool left, plus, space, alt, zero;
    uint32_t width;
    uint32_t precision; // kNoPrecision when none was given
    char length;        // 'h', 'l' or 0
};

// Sign or prefix, precision zeros, digits, padded to the width.
void emit_number(FmtOut& out, const FmtSpec& f, const char* prefix, uint32_t np,
                 const char* digits, uint32_t nd) {
    uint32_t zeros = f.precision != kNoPrecision && f.precision > nd ? f.precision - nd : 0;
    const uint32_t body = np + zeros + nd;
    const uint32_t pad = f.width > body ? f.width - body : 0;
    if (f.left) {
        emit_host(out, prefix, np);
        emit_repeat(out, '0', zeros);
        emit_host(out, digits, nd);
        emit_repeat(out, ' ', pad);
        return;
    }
    if (f.zero && f.precision == kNoPrecision) {
        zeros += pad;
    } else {
        emit_repeat(out, ' ', pad);
    }
    emit_host(out, prefix, np);
    emit_repeat(out, '0', zeros);
    emit_host(out, digits, nd);
}

void convert_integer(FmtOut& out, const FmtSpec& f, char letter, uint32_t raw) {
    const bool is_signed = letter == 'd' || letter == 'i';
    uint32_t value = raw;
    bool negative = false;
    if (f.length == 'h') value = is_signed ? (uint32_t)(int32_t)(int16_t)raw : raw & 0xFFFF;
    if (is_signed && (int32_t)value < 0) {
        negative = true;
        value = 0u - value;
    }
    const uint32_t base = letter == 'o' ? 8 : (letter == 'x' || letter == 'X' || letter == 'p') ? 16 : 10;
    const char* alphabet = letter == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
    char reversed[12];
    uint32_t nd = 0;
    if (!(value == 0 && f.precision == 0)) {
        uint32_t v = value;
        do {
            reversed[nd++] = alphabet[v % base];
            v /= base;
        } while (v != 0);
    }
    char digits[12];
    for (uint32_t i = 0; i < nd; ++i) digits[i] = reversed[nd - 1 - i];
    FmtSpec g = f;
    if (letter == 'o' && f.alt && (nd == 0 || digits[0] != '0')) {
        // the alternate form makes the first digit a zero
        if (g.precision == kNoPrecision || g.precision <= nd) g.precision = nd + 1;
    }
    char prefix[3];
    uint32_t np = 0;
    if (is_signed || letter == 'p') {
        if (negative) prefix[np++] = '-';
        else if (f.plus) prefix[np++] = '+';
        else if (f.space) prefix[np++] = ' ';
    }
    if (value != 0 && (letter == 'p' || (f.alt && (letter == 'x' || letter == 'X')))) {
        prefix[np++] = '0';
        prefix[np++] = letter == 'X' ? 'X' : 'x';
    }
    emit_number(out, g, prefix, np, digits, nd);
}

// A string of the output's unit size from guest memory, or a host text.
void convert_string(FmtOut& out, const FmtSpec& f, uint32_t address, const char* host_text) {
    uint32_t n = 0;
    if (host_text) {
        while (host_text[n] && n < f.precision) ++n;
    } else {
        while (n < f.precision && read_unit(address + n * out.unit, out.unit) != 0) {
            ++n;
            psp_preempt_check();
        }
    }
    const uint32_t pad = f.width > n ? f.width - n : 0;
    if (!f.left) emit_repeat(out, ' ', pad);
    if (host_text) {
        emit_host(out, host_text, n);
    } else {
        for (uint32_t i = 0; i < n && !out.stopped; ++i) {
            emit(out, read_unit(address + i * out.unit, out.unit));
            psp_preempt_check();
        }
    }
    if (f.left) emit_repeat(out, ' ', pad);
}

bool is_digit(uint32_t c) { return c >= '0' && c <= '9'; }

uint32_t grow(uint32_t n, uint32_t c) {
    // a field wider than this cannot be meant; it keeps the sums in range
    return n >= 0x0CCCCCCC ? n : n * 10 + (c - '0');
}

// One conversion; `at` is the unit after its '%'. Returns the address of
// the unit that follows the conversion.
uint32_t convert(FmtOut& out, FmtArgs& args, uint32_t percent, uint32_t at) {
    const uint32_t unit = out.unit;
    FmtSpec f{};
    f.precision = kNoPrecision;
    uint32_t c = read_unit(at, unit);
    for (;; c = read_unit(at += unit, unit)) {
        if (c == '-') f.left = true;
        else if (c == '+') f.plus = true;
        else if (c == ' ') f.space = true;
        else if (c == '#') f.alt = true;
        else if (c == '0') f.zero = true;
        else break;
        psp_preempt_check();
    }
    if (c == '*') {
        const int32_t w = (int32_t)next_arg(args);
        if (w < 0) f.left = true;
        f.width = w < 0 ? 0u - (uint32_t)w : (uint32_t)w;
        c = read_unit(at += unit, unit);
    } else {
        while (is_digit(c)) {
            f.width = grow(f.width, c);
            c = read_unit(at += unit, unit);
            psp_preempt_check();
        }
    }
    if (c == '.') {
        c = read_unit(at += unit, unit);
        if (c == '*') {
            const int32_t p = (int32_t)next_arg(args);
            f.precision = p < 0 ? kNoPrecision : (uint32_t)p;
            c = read_unit(at += unit, unit);
        } else {
            f.precision = 0;
            while (is_digit(c)) {
                f.precision = grow(f.precision, c);
                c = read_unit(at += unit, unit);
                psp_preempt_check();
            }
        }
    }
    if (c == 'h' || c == 'l') {
        f.length = (char)c;
        c = read_unit(at += unit, unit);
    }
    switch (c) {
    case 'd': case 'i': case 'u': case 'x': case 'X': case 'o':
        convert_integer(out, f, (char)c, next_arg(args));
        break;
    case 'p': {
        const uint32_t v = next_arg(args);
        if (v == 0) {
            FmtSpec g = f;
            if (g.precision == kNoPrecision || g.precision < 5) g.precision = 5;
            convert_string(out, g, 0, "(nil)");
        } else {
            convert_integer(out, f, 'p', v);
        }
        break;
    }
    case 'c': {
        const uint32_t v = next_arg(args) & (unit == 1 ? 0xFFu : 0xFFFFu);
        const uint32_t pad = f.width > 1 ? f.width - 1 : 0;
        if (!f.left) emit_repeat(out, ' ', pad);
        if (!out.stopped) emit(out, v);
        if (f.left) emit_repeat(out, ' ', pad);
        break;
    }
    case 's': {
        const uint32_t s = next_arg(args);
        if (s == 0) convert_string(out, f, 0, f.precision >= 6 ? "(null)" : "");
        else convert_string(out, f, s, nullptr);
        break;
    }
    case '%':
        emit(out, '%');
        break;
    default:
        // Not a conversion this library knows: the text stays as written, and
        // a '%' at the very end of the format ends the output.
        for (uint32_t p = percent; p != at && !out.stopped; p += unit) {
            emit(out, read_unit(p, unit));
            psp_preempt_check();
        }
        if (c == 0) return at;
        if (!out.stopped) emit(out, c);
        break;
    }
    return at + unit;
}

// Formats the text at fmt into out; leaves early only when out stopped.
void format(FmtOut& out, FmtArgs& args, uint32_t fmt) {
    const uint32_t unit = out.unit;
    uint32_t at = fmt;
    while (!out.stopped) {
        const uint32_t c = read_unit(at, unit);
        if (c == 0) break;
        if (c == '%') {
            at = convert(out, args, at, at + unit);
        } else {
            emit(out, c);
            at += unit;
        }
        psp_preempt_check();
    }
}

// The buffer forms differ only in where their arguments sit and in the
// size of a unit.
struct BufferForm {
    const char* name;
    uint32_t fmt_slot;  // argument slot of the format
    int size_slot;      // argument slot of the buffer size, -1 when unbounded
    uint32_t unit;
};

enum { kFormSnprintf, kFormSprintf, kFormWide };
static const BufferForm k_forms[] = {
    {"snprintf", 2, 1, 1},
    {"sprintf", 1, -1, 1},
    {"16-bit sprintf", 1, -1, 2},
};

void format_to_buffer(const BufferForm& form) {
    FmtArgs args = take_args(form.fmt_slot + 1);
    const uint32_t buf = args.reg[0];
    const uint32_t fmt = args.reg[form.fmt_slot];
    const bool bounded = form.size_slot >= 0;
    const uint32_t size = bounded ? args.reg[form.size_slot] : 0xFFFFFFFFu;
    FmtOut out{};
    out.unit = form.unit;
    out.base = buf;
    out.cap = size == 0 ? 0 : size - 1;
    if (buf == 0 && size != 0) {
        // A buffer that a failed allocation left at 0 gets nothing written
        // through it; the length is still counted.
        if (g_null_buffer_refusals++ == 0) psp_log("crt: %s into address 0 refused\n", form.name);
        out.cap = 0;
    }
    format(out, args, fmt);
    if (buf != 0 && size != 0) {
        const uint32_t end = out.count < out.cap ? out.count : out.cap;
        write_unit(buf + end * form.unit, form.unit, 0);
    }
    psp_cpu.gpr[PSP_V0] = out.count;
    psp_return();
}

} // namespace

// printf: a0 format, values from a1.
void psp_func_000B3DD4() {
    const uint32_t ra = psp_cpu.gpr[PSP_RA];
    FmtArgs args = take_args(1);
    const uint32_t fmt = args.reg[0];
    const uint32_t sp = psp_cpu.gpr[PSP_SP] - kPrintfFrame;
    psp_cpu.gpr[PSP_SP] = sp;
    psp_cpu.gpr[PSP_RA] = kSiteStdout;
    psp_call_guest_fn(psp_import_sceKernelStdout, kSiteStdout);
    if (psp_cpu.unwind) return;
    FmtOut out{};
    out.unit = 1;
    out.base = sp + kChunkAt;
    out.fd = psp_cpu.gpr[PSP_V0];
    out.console = true;
    format(out, args, fmt);
    if (out.stopped) return;
    if (out.fill != 0) {
        write_chunk(out, kSiteLast);
        if (out.stopped) return;
    }
    psp_cpu.gpr[PSP_V0] = out.count;
    psp_cpu.gpr[PSP_SP] = sp + kPrintfFrame;
    psp_cpu.gpr[PSP_RA] = ra;
    psp_return();
}

// snprintf: a0 buffer, a1 size, a2 format, values from a3.
void psp_func_000B3E34() { format_to_buffer(k_forms[kFormSnprintf]); }

// sprintf: a0 buffer, a1 format, values from a2.
void psp_func_000B3F44() { format_to_buffer(k_forms[kFormSprintf]); }

// sprintf of 16-bit units: format, %s strings, %c and the output are all
// 16-bit; the output ends with a 16-bit 0.
void psp_func_000B40D4() { format_to_buffer(k_forms[kFormWide]); }
