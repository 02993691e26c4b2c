// SoundControl, the one static record through which play code and menu
// screen 9 drive the song's stream and play short sounds: construction,
// the derived levels, the one-shot sounds and the placeholders.
#include "guest/play/params/params.h"
#include "guest/audio/sound/exports.h"
#include "guest/crt/exports.h"
#include "guest/system/exports.h"

namespace {

constexpr uint8_t k_level_table[6] = {0, 25, 50, 75, 100, 127};

// One derived level: the product of the input bytes scaled back to 0..127;
// the low byte of the quotient is kept.
void derived_level(std::initializer_list<uint32_t> inputs, uint32_t divisor, uint32_t out) {
    const uint32_t rec = psp_cpu.gpr[PSP_A0];
    uint32_t p = 127;
    for (uint32_t at : inputs) p *= psp_read8(rec + at);
    psp_divu(p, divisor);
    const uint32_t level = psp_cpu.lo & 0xFF;
    psp_write8(rec + out, level);
    psp_cpu.gpr[PSP_V0] = level;
    psp_return();
}

void play_sound(uint32_t fn, uint32_t id, uint32_t volume_byte) {
    const uint32_t ra = psp_cpu.gpr[PSP_RA];
    if (psp_call_site(audio_sound::PLAY_SOUND, fn, 1, {audio_sound::globals::VOICE_PLAYER, id, psp_read8(volume_byte)}))
        return;
    psp_return_to(ra);
}

} // namespace

void psp_func_0008A5B8() {
    const uint32_t rec = psp_cpu.gpr[PSP_A0];
    for (uint32_t i = 0; i < 8; ++i) psp_write8(rec + SC_LEVELS + i, 127);
    for (uint32_t i = 0; i < 6; ++i) psp_write8(rec + SC_LEVEL_TABLE + i, k_level_table[i]);
    psp_write32(rec + SC_WORD120, 0);
    psp_cpu.gpr[PSP_V0] = rec;
    psp_return();
}

void psp_func_0008A610() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    if (r[PSP_A0] != 0 && (r[PSP_A1] & 1) != 0) {
        if (psp_call_site(sys::HEAP_DELETE, 0x0008A610, 1, {sys::globals::HEAP, r[PSP_A0]})) return;
    }
    psp_return_to(ra);
}

// Static initialiser, run by the module's start-up with the others.
void psp_func_0008B1E0() {
    const uint32_t ra = psp_cpu.gpr[PSP_RA];
    if (psp_call_fn_site(psp_func_0008A5B8, 0x0008B1E0, 1, {PP_SOUND_CONTROL})) return;
    if (psp_call_site(crt::REGISTER_STATIC_DTOR, 0x0008B1E0, 2, {PP_SOUND_DTOR_RECORD})) return;
    psp_return_to(ra);
}

void psp_func_0008A99C() { derived_level({0, 1, 3}, 2048383, 5); }
void psp_func_0008AA2C() { derived_level({0, 2}, 16129, 6); }
void psp_func_0008A9E4() { derived_level({0, 2, 4}, 2048383, 7); }

void psp_func_0008AE24() { play_sound(0x0008AE24, psp_cpu.gpr[PSP_A1] & 0xFFFF, data_progress::globals::VOLUMES); }
void psp_func_0008AFA4() { play_sound(0x0008AFA4, psp_cpu.gpr[PSP_A1], data_progress::globals::SAVE_VOLUME1); }

void psp_func_0008A69C() {
    psp_cpu.gpr[PSP_V0] = 0xFFFFFFFF;
    psp_return();
}
void psp_func_0008B008() {
    psp_cpu.gpr[PSP_V0] = 0xFFFFFFFF;
    psp_return();
}
void psp_func_0008AA5C() { psp_return(); }
