#include "runtime/traps.h"

#include "runtime/guest.h"

#include <atomic>

namespace {

// A game that hits a trap in a loop would otherwise flood the log; the
// first few occurrences are what a developer needs.
constexpr uint32_t kTrapMessages = 8;

std::atomic<uint32_t> g_syscall_printed{0};
std::atomic<uint32_t> g_unimpl_printed{0};

// True while the counter is below the limit, counting this message. The
// counter stops at the limit so it can never wrap round and print again.
bool take_message(std::atomic<uint32_t>& printed) {
    uint32_t n = printed.load(std::memory_order_relaxed);
    while (n < kTrapMessages) {
        if (printed.compare_exchange_weak(n, n + 1, std::memory_order_relaxed)) return true;
    }
    return false;
}

} // namespace

void psp_syscall(uint32_t code) {
    if (take_message(g_syscall_printed)) psp_log("corvandel: syscall 0x%05X\n", code);
}

void psp_unimplemented(uint32_t address, const char* text) {
    if (take_message(g_unimpl_printed)) {
        psp_log("corvandel: unimplemented at 0x%08X: %s\n", address, text ? text : "?");
    }
}

void psp_traps_reset_for_tests() {
    g_syscall_printed.store(0, std::memory_order_relaxed);
    g_unimpl_printed.store(0, std::memory_order_relaxed);
}
