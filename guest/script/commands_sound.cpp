// Opcodes 216 to 229 and 237, and the empty handlers of the group: sound
// banks, effects and the background song through the BGM controller, the
// wait for the sound loads, the progress flags, and the name hash of a
// script string.
#include "guest/script/commands_ext.h"
#include "guest/audio/sound/exports.h"
#include "guest/data/progress/exports.h"
#include "guest/system/exports.h"

namespace {

// ---- opcodes 216, 218, 221, 225 to 228: one call with operand 0 -------------------------------------
struct SoundCall {
    uint32_t fn, object, callee;
    ScField field;
    uint32_t mask; // the part of the value passed on
};
constexpr SoundCall k_sound[] = {
    {0x00037ADC, audio_sound::globals::BGM, audio_sound::BGM_REQUEST_BANK, F_U16,
     0xFFFF}, // 216: a bank for the sound id
    {0x00037B74, audio_sound::globals::BGM, audio_sound::PLAY_SYSTEM_SOUND, F_W32, 0xFFFFFFFF}, // 218: a sound effect
    {0x00037BC0, audio_sound::globals::BGM, audio_sound::BGM_CHANGE_SONG, F_W32, 0xFFFFFFFF}, // 221: song by id
    {0x00037C74, audio_sound::globals::BGM, audio_sound::BGM_CHANGE_SONG, F_U16,
     0xFFFF}, // 225: song by id, 16-bit form
    {0x00037CB0, audio_sound::globals::BGM, audio_sound::BGM_STOP, F_S8, 0xFF}, // 226: stop the song
    {0x00037CEC, data_progress::globals::PROGRESS_MODEL, data_progress::SET_FLAG, F_U16,
     0xFFFF}, // 227: set a progress flag
    {0x00037D2C, data_progress::globals::PROGRESS_MODEL, data_progress::CLEAR_FLAG, F_U16, 0xFFFF}, // 228: clear it
};

void sound_call(const SoundCall& s) {
    ScCmd c = sc_cmd(s.fn);
    uint32_t v = 0;
    if (!sc_read(c, 8, s.field, 0, &v)) return;
    if (psp_call_ret(s.callee, c.site(), {s.object, v & s.mask, 0, 0, 0, 0})) return;
    sc_finish(c, SS_NEXT);
}

// ---- opcode 217: wait until the banks and the song stream have settled -----------------------------
void wait_sound() {
    ScCmd c = sc_cmd(0x00037B18);
    if (psp_call_ret(audio_sound::UPDATE_BANKS, c.site(), {audio_sound::globals::VOICE_PLAYER, 0, 0, 0, 0, 0})) return;
    const bool busy = psp_v0() != 0 || psp_read32(audio_sound::globals::STREAM_STATE) != 0;
    sc_finish(c, busy ? SS_WAIT : SS_NEXT);
}

// ---- opcode 224: a song by file name ---------------------------------------------------------------------
void song_file() {
    ScCmd c = sc_cmd(0x00037C0C);
    uint32_t offset = 0;
    if (!sc_read(c, 8, F_U16, 0, &offset)) return;
    const uint32_t setting = psp_read8(data_progress::globals::SYSTEM_VOLUME);
    psp_set_arg_list(
        {audio_sound::globals::BGM, psp_read32(c.R + SR_CODE) + (offset & 0xFFFF), 1, setting, setting, 0});
    psp_cpu.gpr[PSP_T2] = 0;
    psp_cpu.gpr[PSP_T3] = 0;
    if (psp_call_ret(audio_sound::BGM_START, c.site())) return;
    sc_finish(c, SS_NEXT);
}

// ---- opcode 229: a progress flag into a variable ----------------------------------------------------------
void test_flag() {
    ScCmd c = sc_cmd(0x00037D6C);
    uint32_t n = 0;
    if (!sc_read(c, 8, F_S16, 0, &n)) return;
    if (psp_call_ret(data_progress::TEST_FLAG, c.site(),
                     {data_progress::globals::PROGRESS_MODEL, n & 0xFFFF, 0, 0, 0, 0}))
        return;
    if (!sc_write(c, 10, 1, psp_v0())) return;
    sc_finish(c, SS_NEXT);
}

// ---- opcode 237: the name hash of a script string -------------------------------------------------------
void name_hash() {
    ScCmd c = sc_cmd(0x00038540);
    uint32_t offset = 0;
    if (!sc_read(c, 10, F_U16, 1, &offset)) return;
    psp_set_arg_list({psp_read32(c.R + SR_CODE) + (offset & 0xFFFF), 0xFFFFFFFFu, 0, 0, 0, 0});
    if (psp_call_ret(sys::NAME_HASH, c.site())) return;
    if (!sc_write(c, 8, 0, psp_v0())) return;
    sc_finish(c, SS_NEXT);
}

} // namespace

void psp_func_00037ADC() { sound_call(k_sound[0]); }
void psp_func_00037B74() { sound_call(k_sound[1]); }
void psp_func_00037BC0() { sound_call(k_sound[2]); }
void psp_func_00037C74() { sound_call(k_sound[3]); }
void psp_func_00037CB0() { sound_call(k_sound[4]); }
void psp_func_00037CEC() { sound_call(k_sound[5]); }
void psp_func_00037D2C() { sound_call(k_sound[6]); }
void psp_func_00037B18() { wait_sound(); }
void psp_func_00037C0C() { song_file(); }
void psp_func_00037D6C() { test_flag(); }
void psp_func_00038540() { name_hash(); }

// The empty handlers of opcodes 191, 213, 215, 219, 220, 222 and 223.
void psp_func_00036BE8() { sc_ret(SS_NEXT); }
void psp_func_00037A2C() { sc_ret(SS_NEXT); }
void psp_func_00037AD4() { sc_ret(SS_NEXT); }
void psp_func_00037BB0() { sc_ret(SS_NEXT); }
void psp_func_00037BB8() { sc_ret(SS_NEXT); }
void psp_func_00037BFC() { sc_ret(SS_NEXT); }
void psp_func_00037C04() { sc_ret(SS_NEXT); }
