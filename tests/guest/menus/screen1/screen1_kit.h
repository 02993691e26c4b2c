// Shared set-up of the menu screen 1 tests: a screen object and its page in
// guest memory, the inline helpers of the game running for real, a fake
// heap, recording fakes of every other callee, progress flags and game-mode
// predicates answered from host tables.
#pragma once

#include "guest/register.h"
#include "guest/menus/screen1/screen1.h"
#include "guest/recording_kit.h"
#include "guest_kit.h"
