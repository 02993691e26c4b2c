#include "chains/linked_checks.h"

#include "guest/audio/sound/exports.h"
#include "runtime/guest.h"
#include "runtime/hle/sas.h"

namespace chain {

int cue_voice(uint16_t id) {
    // The voice player's sound records (28 bytes each from +24): +4 the
    // wave's header, whose samples follow its 48 bytes; +12 their size.
    const uint32_t record = audio_sound::globals::VOICE_PLAYER + 24 + 28 * id;
    const uint32_t wave = psp_read32(record + 4);
    if (wave == 0) return -1;
    for (uint32_t v = 0; v < 32; ++v) {
        const SasVoice voice = psp_sas_voice(v);
        if (voice.address == wave + 48 && voice.size == psp_read32(record + 12)) return (int)v;
    }
    return -1;
}

} // namespace chain
