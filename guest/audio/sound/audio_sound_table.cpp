// Registration table of the sound layer.
#include "guest/register.h"
#include "guest/audio/sound/sound.h"

#include <initializer_list>

namespace {

// Turns each line of sound_entries.def into a table entry of guest address, handler and flag,
// false for psp_func_ handlers and true for psp_at_ ones.
#define SND_FUNC(a) {0x##a, psp_func_##a, false},
#define SND_AT(a) {0x##a, psp_at_##a, true},
const std::initializer_list<PspRecompEntry> k_audio_sound_table = {
#include "guest/audio/sound/sound_entries.def"
};
#undef SND_FUNC
#undef SND_AT

} // namespace

GuestTable guest_audio_sound_table() {
    return {"audio/sound", k_audio_sound_table.begin(), k_audio_sound_table.size()};
}
