// The sequencer's entries that the other directories call.
#pragma once

#include <cstdint>

namespace audio_sequencer {

constexpr uint32_t SET_DRY_LEVEL = 0x000CFC5C;  // a0 = voice, a1 = level 0-127; v0 = 0 or an error code

} // namespace audio_sequencer
