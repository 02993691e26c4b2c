// Traps that translated code calls where the original program would have
// left the CPU: a `syscall` instruction, or an instruction the translator
// could not express. Both report and let execution continue.
#pragma once

#include <cstdint>

void psp_syscall(uint32_t code);
// text: the instruction's mnemonic, or nullptr when the translator has none.
void psp_unimplemented(uint32_t address, const char* text);

// For tests: the first messages of each kind are printed again, as in a new
// process.
void psp_traps_reset_for_tests();
