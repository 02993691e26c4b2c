// The game shell and scene manager, at their guest addresses.
#pragma once

#include "runtime/guest.h"
