// Registration table of the run-time library.
#include "guest/crt/crt.h"
#include "guest/register.h"

#include <initializer_list>

namespace {

const std::initializer_list<PspRecompEntry> k_crt_table = {
    // ---- stdio.cpp ----
    // ---- string.cpp ----
    // ---- stdlib.cpp ----
    // ---- startup.cpp ----
    // ---- math.cpp ----
    // ---- mbcs.cpp ----
    // ---- crt0.cpp ----
};

} // namespace

GuestTable guest_crt_table() { return {"crt", k_crt_table.begin(), k_crt_table.size()}; }
