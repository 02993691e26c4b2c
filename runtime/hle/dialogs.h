// The message, game-data install, on-screen keyboard and network
// configuration dialogs.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>

void hle_MsgDialogInitStart();
void hle_MsgDialogUpdate();
void hle_MsgDialogShutdownStart();
void hle_MsgDialogGetStatus();
void hle_MsgDialogAbort();
void hle_InstallInitStart();
void hle_InstallUpdate();
void hle_InstallShutdownStart();
void hle_InstallGetStatus();
void hle_OskInitStart();
void hle_OskUpdate();
void hle_OskShutdownStart();
void hle_OskGetStatus();
void hle_NetconfInitStart();
void hle_NetconfUpdate();
void hle_NetconfShutdownStart();
void hle_NetconfGetStatus();

// For tests: the buttons the next answered message dialogs answer with, in
// order (1 the first button, 2 the second); after them, the first button
// again.
void psp_dialogs_answer_for_tests(std::initializer_list<uint32_t> buttons);
// For tests: the results the next game-data install dialogs end with, in
// order (0 installed, 1 declined by the player, negative an error); after
// them, 0 again.
void psp_dialogs_install_results_for_tests(std::initializer_list<uint32_t> results);
// For tests: the texts the next keyboards type into their first field, in
// order; after them, the default name again. A text goes in whole, with its
// zero unit, or not at all, as the default name does. Off (empty) unless a
// test asks.
void psp_dialogs_type_for_tests(std::initializer_list<std::u16string_view> texts);
