// Registration table of the game shell and scene manager.
#include "guest/register.h"
#include "guest/shell/shell.h"

#include <initializer_list>

namespace {

const std::initializer_list<PspRecompEntry> k_shell_table = {
};

} // namespace

GuestTable guest_shell_table() { return {"shell", k_shell_table.begin(), k_shell_table.size()}; }
