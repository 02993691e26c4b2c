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

std::vector<OpenRequest> open_requests() {
    // The file manager (0x128518) keeps its requests in a list from its
    // first word; a request links the next at +0 and holds its name's copy
    // at +4 and its arena at +20.
    std::vector<OpenRequest> out;
    for (uint32_t r = psp_read32(0x00128518); r != 0 && out.size() < 256; r = psp_read32(r))
        out.push_back({guest_text(psp_read32(r + 4), 64), psp_read16(r + 20)});
    return out;
}

void PrintTo(const OpenRequest& request, std::ostream* os) {
    *os << request.name << " in arena 0x" << std::hex << request.arena << std::dec;
}

std::string guest_text(uint32_t at, size_t max) {
    std::string text;
    for (size_t i = 0; i < max; ++i) {
        const char c = (char)psp_read8(at + (uint32_t)i);
        if (c == 0) break;
        text += c;
    }
    return text;
}

} // namespace chain
