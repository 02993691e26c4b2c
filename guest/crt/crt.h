// The game's own C run-time library: the routines at their guest addresses.
#pragma once

#include "runtime/guest.h"

// ---- formatted output (stdio.cpp) ----

// ---- memory and strings (string.cpp) ----

// ---- abs, rand, malloc/free (stdlib.cpp) ----

// ---- static initialisers and destructors, array construct/destroy (startup.cpp) ----

// ---- maths and soft doubles (math.cpp) ----

// ---- multibyte conversion (mbcs.cpp) ----

// ---- module entry and main-thread entry (crt0.cpp) ----
