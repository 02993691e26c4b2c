// The controller: the pad state the front-end stores, the input script for
// unattended runs, the fixed test sequence and the two sceCtrl handlers.
#pragma once

#include <cstdint>

// Called by the window thread after every input poll. x and y keep their low
// byte; triggers bit 0 is the extra left trigger, bit 1 the right one.
void psp_ctrl_set_ex(uint32_t buttons, int x, int y, uint32_t triggers, int stick_moved);

// Start-up: no button held, the stick centred. Triggers and the stick-moved
// flag stay as they were.
void psp_ctrl_reset();
// For tests only: psp_ctrl_reset with the triggers and the stick-moved flag
// cleared, and the input script and the trace switches read again on the
// next sample.
void psp_ctrl_reset_for_tests();

// What the game sees of the pad at vertical blank `vblank`: the stored pad
// with the input script, the extra triggers and the test sequence folded in.
// The first call loads the input script. Runs on the baton holder.
struct PspCtrlSample {
    uint32_t buttons; // 16 significant bits
    uint8_t x;
    uint8_t y;
};
PspCtrlSample psp_ctrl_sample(uint64_t vblank);

// Entries the input script holds (after the first sample).
int psp_ctrl_script_entries();

void hle_CtrlSet();
void hle_ReadBufferPositive();
