// Traps that translated code calls where the original program would have
// left the CPU: a `syscall` instruction, or an instruction the translator
// could not express. Both report and let execution continue.
#pragma once

#include <cstdint>

void psp_syscall(uint32_t code);
// text: the instruction's mnemonic, or nullptr when the translator has none.
void psp_unimplemented(uint32_t address, const char* text);
