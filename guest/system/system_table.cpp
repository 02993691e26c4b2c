// Registration table of the game system layer.
#include "guest/register.h"
#include "guest/system/system.h"

#include <initializer_list>

namespace {

const std::initializer_list<PspRecompEntry> k_system_table = {
    // ---- heap*.cpp ----
    // ---- pad.cpp ----
    // ---- random.cpp ----
    // ---- name_hash.cpp ----
    // ---- list_cursor.cpp ----
};

} // namespace

GuestTable guest_system_table() { return {"system", k_system_table.begin(), k_system_table.size()}; }
