// What the linked modes' chains check besides the screens themselves: the
// sound a cue starts.
#pragma once

#include <cstdint>

namespace chain {

// The SAS voice that plays the wave bank 1 gave sound `id` (a
// StartUpFiles sound), or -1 when no voice has it.
int cue_voice(uint16_t id);

} // namespace chain
