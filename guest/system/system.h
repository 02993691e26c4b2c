// The game system layer: heap, pad, random numbers, name hash, list cursor
// and the system object's services, at their guest addresses.
#pragma once

#include "runtime/guest.h"

// ---- heap arena, heap object and arena stack, pool-backed arenas, frame-temporary blocks (heap*.cpp) ----

// ---- pad input object (pad.cpp) ----

// ---- random numbers (random.cpp) ----

// ---- name hash (name_hash.cpp) ----

// ---- list cursor (list_cursor.cpp) ----
