// The out-of-line copies of the game's small inline functions, at their guest addresses.
#pragma once

#include "runtime/guest.h"
