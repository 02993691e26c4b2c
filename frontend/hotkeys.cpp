// Hot keys of the input layer.
//
// Placeholder until the F6 mode override and the F9 scene dump land: every
// scancode is ignored for now.
#include "frontend/input.h"

void cb_hotkey(int) {}
