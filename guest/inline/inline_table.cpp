// Registration table of the out-of-line copies of the game's small inline functions.
#include "guest/register.h"
#include "guest/inline/inline.h"

#include <initializer_list>

namespace {

const std::initializer_list<PspRecompEntry> k_inline_table = {
};

} // namespace

GuestTable guest_inline_table() { return {"inline", k_inline_table.begin(), k_inline_table.size()}; }
