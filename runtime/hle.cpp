#include "runtime/hle.h"

#include "platform/win32.h"
#include "runtime/dispatch.h"
#include "runtime/guest.h"
#include "runtime/log.h"
#include "runtime/threadman.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

// Registration happens at start-up; calls run under the execution baton, so
// the table needs no lock. The watchdog and the window thread read the
// counters while the game runs, hence the relaxed atomics.

namespace {

constexpr uint32_t kMaxEntries = 512;
constexpr uint32_t kZeroRing = 16;
constexpr uint32_t kMaxUnknown = 64;
constexpr uint32_t kLoggedUnknown = 8;

// The loader calls this one right after the module starts; its entry line
// shows whether the table was filled before the game got that far.
constexpr uint32_t kAllocPartitionNid = 0x237DBD4F;

struct HleEntry {
    uint32_t nid;
    const char* module;
    const char* function; // nullptr: registered without a name
};

struct ZeroRecord {
    uint32_t nid;
    const char* function; // nullptr: unnamed entry or unknown NID
};

struct UnknownRecord {
    uint32_t nid;
    std::atomic<uint64_t> count;
};

HleEntry g_entry[kMaxEntries];
PspHleHandler g_fn[kMaxEntries];
std::atomic<uint64_t> g_calls[kMaxEntries];
std::atomic<uint32_t> g_count{0};

ZeroRecord g_zero[kZeroRing];
uint64_t g_zero_n = 0;

std::atomic<uint64_t> g_unimpl_total{0};
UnknownRecord g_unimpl[kMaxUnknown];
std::atomic<uint32_t> g_unimpl_n{0};
uint32_t g_unimpl_logged = 0;

uint64_t g_snapshot[kMaxEntries];

enum class TraceFilter { unread, off, all, uid };
TraceFilter g_trace = TraceFilter::unread;
uint32_t g_trace_uid = 0;
std::atomic<uint64_t (*)()> g_trace_vblanks{nullptr};

// Under the baton: a plain read-modify-write is enough, the atomic only
// keeps the unlocked readers well defined.
void bump(std::atomic<uint64_t>& counter) {
    counter.store(counter.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

void read_trace_filter() {
    const char* v = std::getenv("QUORVANTIL_TRACE_HLE_THREAD");
    // An empty value counts as unset: atoi would turn it into uid 0, which
    // is every call made outside a guest thread.
    if (!v || !*v) g_trace = TraceFilter::off;
    else if (std::strcmp(v, "all") == 0) g_trace = TraceFilter::all;
    else {
        g_trace = TraceFilter::uid;
        g_trace_uid = (uint32_t)std::atoi(v);
    }
}

int find_entry(uint32_t nid) {
    const uint32_t n = g_count.load(std::memory_order_acquire);
    for (uint32_t i = 0; i < n; ++i)
        if (g_entry[i].nid == nid) return (int)i;
    return -1;
}

void enter(uint32_t nid, const char* module, const char* function, PspHleHandler handler) {
    // A null handler would only fail later, at the game's first call.
    if (!handler) {
        psp_log("corvandel: firmware call 0x%08X registered without a handler, ignored\n", nid);
        return;
    }
    const int i = find_entry(nid);
    if (i >= 0) {
        g_fn[i] = handler;
        g_entry[i].function = function;
        return;
    }
    const uint32_t n = g_count.load(std::memory_order_relaxed);
    if (n >= kMaxEntries) return;
    g_entry[n] = HleEntry{nid, module, function};
    g_fn[n] = handler;
    g_calls[n].store(0, std::memory_order_relaxed);
    g_count.store(n + 1, std::memory_order_release);
}

void note_zero(uint32_t nid, const char* function) {
    g_zero[g_zero_n % kZeroRing] = ZeroRecord{nid, function};
    ++g_zero_n;
}

void trace(const HleEntry& e) {
    const uint32_t uid = psp_threadman_current_uid();
    if (g_trace == TraceFilter::uid && uid != g_trace_uid) return;
    // An unnamed entry is shown by its module and NID, the way its import
    // stub is named.
    char unnamed[64];
    const char* name = e.function;
    if (!name) {
        std::snprintf(unnamed, sizeof unnamed, "%s_%08X", e.module ? e.module : "?", e.nid);
        name = unnamed;
    }
    uint64_t filetime = 0;
    GetSystemTimeAsFileTime(&filetime);
    const unsigned long long wall_us = filetime / 10 - 11644473600000000ull;
    const uint32_t* r = psp_cpu.gpr;
    const auto vblanks = g_trace_vblanks.load(std::memory_order_relaxed);
    psp_log("hle[%u@%llu]: %s(0x%08X,0x%08X,0x%08X,0x%08X) ra=0x%08X t=%llu\n", uid,
            (unsigned long long)(vblanks ? vblanks() : 0), name, r[PSP_A0], r[PSP_A1], r[PSP_A2],
            r[PSP_A3], r[PSP_RA], wall_us);
}

void call_unknown(uint32_t nid) {
    note_zero(nid, nullptr);
    bump(g_unimpl_total);
    const uint32_t n = g_unimpl_n.load(std::memory_order_relaxed);
    uint32_t i = 0;
    while (i < n && g_unimpl[i].nid != nid) ++i;
    if (i < n) {
        bump(g_unimpl[i].count);
    } else if (n < kMaxUnknown) {
        g_unimpl[n].nid = nid;
        g_unimpl[n].count.store(1, std::memory_order_relaxed);
        g_unimpl_n.store(n + 1, std::memory_order_release);
    }
    if (g_unimpl_logged < kLoggedUnknown) {
        ++g_unimpl_logged;
        psp_log("corvandel: unimplemented firmware call 0x%08X\n", nid);
    } else if (g_unimpl_logged == kLoggedUnknown) {
        ++g_unimpl_logged;
        psp_log("corvandel: further unimplemented firmware calls are counted, not printed -- "
                "%llu so far, see psp_hle_unimplemented_calls()\n",
                (unsigned long long)g_unimpl_total.load(std::memory_order_relaxed));
    }
    // The game goes on as if the function had succeeded.
    psp_cpu.gpr[PSP_V0] = 0;
}

// Many firmware functions return zero on success, and an unknown NID is
// answered with zero too, so this history lists the calls that may have
// handed the game a value it went on to call through -- not calls that are
// known to have failed.
void miss_context(const void*, uint32_t, uint32_t, uint32_t) {
    psp_trace_dump();
    FILE* out = psp_log_stream();
    if (g_zero_n == 0) {
        std::fprintf(out, "  (no firmware call returned zero)\n");
        return;
    }
    const uint32_t shown = g_zero_n < kZeroRing ? (uint32_t)g_zero_n : kZeroRing;
    std::fprintf(out,
                 "  last %u firmware calls that returned zero (%llu in total), newest first\n"
                 "  (note: success is also zero -- see the comment in hle):\n",
                 shown, (unsigned long long)g_zero_n);
    for (uint32_t k = 0; k < shown; ++k) {
        const ZeroRecord& z = g_zero[(g_zero_n - 1 - k) % kZeroRing];
        std::fprintf(out, "    0x%08X  %s\n", z.nid, z.function ? z.function : "(unimplemented)");
    }
}

} // namespace

void psp_hle_register(uint32_t nid, const char* module, const char* function,
                      PspHleHandler handler) {
    enter(nid, module, function, handler);
}

void psp_hle_register_unnamed(uint32_t nid, const char* module, PspHleHandler handler) {
    enter(nid, module, nullptr, handler);
}

void psp_hle_call(uint32_t nid) {
    if (g_trace == TraceFilter::unread) read_trace_filter();
    if (nid == kAllocPartitionNid)
        psp_log("psp_hle_call ENTERED for 0x%08X (%d entries registered)\n", nid,
                (int)g_count.load(std::memory_order_relaxed));
    const int i = find_entry(nid);
    if (i < 0) {
        call_unknown(nid);
        return;
    }
    bump(g_calls[i]);
    if (g_trace != TraceFilter::off) trace(g_entry[i]);
    g_fn[i]();
    if (psp_cpu.gpr[PSP_V0] == 0) note_zero(nid, g_entry[i].function);
}

void psp_hle_install_miss_context() { psp_set_miss_context(miss_context); }

void psp_hle_set_trace_vblanks(uint64_t (*vblanks)()) {
    g_trace_vblanks.store(vblanks, std::memory_order_relaxed);
}

uint64_t psp_hle_unimplemented_calls() { return g_unimpl_total.load(std::memory_order_relaxed); }

void psp_hle_dump_counts(FILE* file, int n) {
    if (!file) return;
    struct Line {
        uint64_t count;
        uint32_t nid;
        const char* name;
    };
    Line lines[kMaxEntries + kMaxUnknown];
    uint32_t k = 0;
    const uint32_t entries = g_count.load(std::memory_order_acquire);
    for (uint32_t i = 0; i < entries; ++i) {
        const uint64_t c = g_calls[i].load(std::memory_order_relaxed);
        if (c) lines[k++] = Line{c, g_entry[i].nid, g_entry[i].function};
    }
    const uint32_t unknown = g_unimpl_n.load(std::memory_order_acquire);
    for (uint32_t i = 0; i < unknown; ++i)
        lines[k++] = Line{g_unimpl[i].count.load(std::memory_order_relaxed), g_unimpl[i].nid,
                          nullptr};
    // Stable, so equal counts keep registration order, then first-seen order.
    for (uint32_t i = 1; i < k; ++i) {
        const Line x = lines[i];
        uint32_t j = i;
        for (; j > 0 && lines[j - 1].count < x.count; --j) lines[j] = lines[j - 1];
        lines[j] = x;
    }
    std::fprintf(file, "firmware calls, busiest first:\n");
    for (uint32_t i = 0; i < k && (int64_t)i < (int64_t)n; ++i)
        std::fprintf(file, "  %12llu  0x%08X  %s\n", (unsigned long long)lines[i].count,
                     lines[i].nid, lines[i].name ? lines[i].name : "(unimplemented)");
}

uint64_t psp_hle_calls_named(const char* prefix) {
    const uint32_t n = g_count.load(std::memory_order_acquire);
    const size_t len = prefix ? std::strlen(prefix) : 0;
    uint64_t sum = 0;
    for (uint32_t i = 0; i < n; ++i) {
        if (prefix && (!g_entry[i].function || std::strncmp(g_entry[i].function, prefix, len) != 0))
            continue;
        sum += g_calls[i].load(std::memory_order_relaxed);
    }
    return sum;
}

void psp_hle_delta_report(const char* label, uint64_t threshold) {
    const uint32_t n = g_count.load(std::memory_order_acquire);
    uint64_t delta[kMaxEntries];
    uint64_t sum = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const uint64_t now = g_calls[i].load(std::memory_order_relaxed);
        delta[i] = now - g_snapshot[i];
        g_snapshot[i] = now;
        sum += delta[i];
    }
    if (sum < threshold) return;
    psp_log("%s calls:", label ? label : "");
    for (int pick = 0; pick < 8; ++pick) {
        uint32_t best = n;
        for (uint32_t i = 0; i < n; ++i)
            if (delta[i] && (best == n || delta[i] > delta[best])) best = i;
        if (best == n) break;
        psp_log(" %s=%llu", g_entry[best].function ? g_entry[best].function : "?",
                (unsigned long long)delta[best]);
        delta[best] = 0;
    }
    psp_log("\n");
}

void psp_hle_reset_for_tests() {
    g_count.store(0, std::memory_order_release);
    g_zero_n = 0;
    g_unimpl_total.store(0, std::memory_order_relaxed);
    g_unimpl_n.store(0, std::memory_order_release);
    g_unimpl_logged = 0;
    std::memset(g_snapshot, 0, sizeof g_snapshot);
    g_trace = TraceFilter::unread;
    g_trace_uid = 0;
}

char* psp_str(uint32_t guest_address, char* buffer, size_t size) {
    if (!buffer || size == 0) return buffer;
    size_t i = 0;
    for (; i + 1 < size; ++i) {
        const char c = (char)psp_read8(guest_address + (uint32_t)i);
        if (c == '\0') break;
        buffer[i] = c;
    }
    buffer[i] = '\0';
    return buffer;
}
