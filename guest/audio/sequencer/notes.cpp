// Notes: the note on of a bank program, the note start on an allocated or
// a given voice with its exclusive-group cut, the note parameters taken
// from a bank's tone and wave, and the note-to-pitch conversion.
#include "guest/audio/sequencer/sequencer.h"
#include "guest/audio/sound/exports.h"

namespace {

// The note on's frame: ProgramRecord address at +0, ToneRecord address at
// +4, BankTable entry address at +8, s0-s7 and fp from +12, ra at +60.
const SeqFrame kNoteOnFrame{64, 8, 12, true, PSP_V0};
constexpr uint32_t kProgram = 0, kTone = 4, kEntry = 8;

// The note starts' frame: the record address (ninth argument of the note
// parameters) at +0, the NoteRecord at +0x10, s0-s3 from +0x70, ra at
// +0x8C; the exit returns v1.
const SeqFrame kStartFrame{0x90, 4, 0x70, false, PSP_V1};
constexpr uint32_t kRecord = 0x10;

// The note parameters: s0-s7 from +0, ra at +44; the exit returns t4.
const SeqFrame kParamsFrame{48, 8, 0, false, PSP_T4};
// The tone copy: the found tone and wave at +0/+4, s0-s1 from +16, ra at
// +28; the exit returns a0.
const SeqFrame kToneFrame{32, 2, 16, false, PSP_A0};

void answer(uint32_t v0) {
    psp_cpu.gpr[PSP_V0] = v0;
    psp_return();
}

uint32_t bank_slot(uint32_t bank) { return psp_read32(SEQ_BANK_TABLE + 4 * bank); }

// The exclusive-group cut: every voice of the record's group (not 0) gets
// hold off and key off, with its bit of the paused mask; results ignored.
bool group_cut(uint32_t rec, uint32_t paused, uint32_t mask_ret, uint32_t hold_ret, uint32_t off_ret) {
    const uint32_t group = psp_read32(rec + NR_GROUP);
    if (group == 0) return true;
    if (psp_call_ret(POOL_GROUP_MASK, mask_ret, {group, psp_read32(rec + NR_PRIORITY)})) return false;
    uint32_t mask = psp_v0();
    for (uint32_t v = 0; v < psp_read32(SEQ_VOICE_COUNT); ++v) {
        const uint32_t pbit = paused & 1;
        paused >>= 1;
        if (mask == 0) break;
        if (mask & 1) {
            if (psp_call_ret(POOL_HOLD, hold_ret, {v, pbit, 0})) return false;
            if (psp_call_ret(POOL_KEY_OFF, off_ret, {v, pbit})) return false;
        }
        mask >>= 1;
        psp_preempt_check();
    }
    return true;
}

} // namespace

// ---- note on for a bank program ----

// Note on: a0 = bank, a1 = channel, a2 = program, a3 = note, t0 = hold,
// t1 = VoiceControls, t2 = owner tag; the mask of the voices started.
void psp_func_000CEAAC() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t bank = r[PSP_A0], channel = r[PSP_A1], program = r[PSP_A2], note = r[PSP_A3];
    const uint32_t hold = r[PSP_T0], controls = r[PSP_T1], owner = r[PSP_T2];
    if (seq_library_down() || bank >= SEQ_BANKS || bank_slot(bank) == 0) return answer(0);
    seq_frame_enter(kNoteOnFrame);
    const uint32_t frame = r[PSP_SP];
    psp_write32(frame + kEntry, SEQ_BANK_TABLE + 4 * bank);
    auto header = [&] { return psp_read32(psp_read32(psp_read32(frame + kEntry)) + SLOT_HEADER); };
    if (!seq_lock(0x000CEB38)) return;
    if (psp_call_fn_ret(psp_func_000D0D80, 0x000CEB68, {header(), program, frame + kProgram})) return;
    uint32_t mask = 0;
    if (psp_v0() == 0) {
        for (uint32_t i = 0; i < psp_read32(psp_read32(frame + kProgram) + PROGRAM_TONE_COUNT); ++i) {
            psp_preempt_check();
            const uint32_t tone = psp_read32(psp_read32(frame + kProgram) + PROGRAM_TONES + 4 * i);
            if (psp_call_fn_ret(psp_func_000D0CE0, 0x000CEBC8, {header(), tone, frame + kTone})) return;
            if ((int32_t)psp_v0() < 0) continue;
            const uint32_t rec = psp_read32(frame + kTone);
            if (note < psp_read32(rec + TONE_LOW_KEY) || note > psp_read32(rec + TONE_HIGH_KEY)) continue;
            if (psp_call_fn_ret(psp_func_000D0490, 0x000CEC34, {bank, tone, channel, note, 0, hold, owner, controls}))
                return;
            if ((int32_t)psp_v0() >= 0) mask |= psp_sll(1, psp_v0());
        }
    }
    r[PSP_S0] = mask;
    if (!seq_unlock(0x000CEC1C)) return;
    r[PSP_V0] = r[PSP_S0];
    seq_frame_exit(kNoteOnFrame);
}

// ---- note start ----

// Note start on an allocated voice: a0-t3 = the note parameters'
// arguments; the voice started or an error code.
void psp_func_000D0490() {
    uint32_t* r = psp_cpu.gpr;
    seq_frame_enter(kStartFrame);
    const uint32_t rec = r[PSP_SP] + kRecord;
    psp_write32(r[PSP_SP], rec);
    psp_call_fn_at(psp_func_000D0708, 0x000D04BC);
    if (psp_cpu.unwind) return;
    if (psp_v0() != 0) {
        r[PSP_V1] = psp_v0();
        psp_func_000D04C4();
        return;
    }
    if (psp_call_ret(audio_sound::SAS_GET_PAUSE_FLAGS, 0x000D04EC)) return;
    const uint32_t paused = psp_v0();
    if (!group_cut(rec, paused, 0x000D04F4, 0x000D0598, 0x000D05A0)) return;
    if (psp_call_ret(POOL_ALLOCATE, 0x000D050C, {psp_read32(rec + NR_PRIORITY)})) return;
    const uint32_t v = psp_v0();
    if ((int32_t)v < 0) {
        r[PSP_V1] = SEQ_ERR_NO_VOICE;
        psp_func_000D04C4();
        return;
    }
    if (psp_call_ret(POOL_START, 0x000D0530, {v, psp_srl(paused, v) & 1, rec})) return;
    r[PSP_V1] = psp_v0() != 0 ? psp_v0() : v;
    psp_func_000D04C4();
}
void psp_func_000D04C4() { seq_frame_exit(kStartFrame); }

// Note start on a given voice: a0 = bank, a1 = voice, a2..t3 and the first
// stack word = the note parameters' tone .. VoiceControls; the voice or an
// error code.
void psp_func_000D05B4() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t v = r[PSP_A1];
    if (v >= psp_read32(SEQ_VOICE_COUNT)) return answer(SEQ_ERR_VOICE);
    const uint32_t controls = psp_read32(r[PSP_SP]);
    seq_frame_enter(kStartFrame);
    const uint32_t rec = r[PSP_SP] + kRecord;
    psp_write32(r[PSP_SP], rec);
    psp_set_arg_list({r[PSP_A0], r[PSP_A2], r[PSP_A3], r[PSP_T0], r[PSP_T1], r[PSP_T2], r[PSP_T3], controls});
    psp_call_fn_at(psp_func_000D0708, 0x000D061C);
    if (psp_cpu.unwind) return;
    if (psp_v0() != 0) {
        r[PSP_V1] = psp_v0();
        psp_func_000D0628();
        return;
    }
    if (psp_call_ret(audio_sound::SAS_GET_PAUSE_FLAGS, 0x000D0654)) return;
    const uint32_t paused = psp_v0();
    if (!group_cut(rec, paused, 0x000D065C, 0x000D06EC, 0x000D06F4)) return;
    if (psp_call_ret(POOL_START, 0x000D0680, {v, psp_srl(paused, v) & 1, rec})) return;
    r[PSP_V1] = psp_v0() != 0 ? psp_v0() : v;
    psp_func_000D0628();
}
void psp_func_000D0628() { seq_frame_exit(kStartFrame); }

// ---- note parameters ----

// Note parameters: a0 = bank, a1 = tone, a2 = channel, a3 = note (255 =
// the pitch in t0), t0 = pitch, t1 = hold, t2 = owner tag, t3 =
// VoiceControls, ninth argument = the NoteRecord; 0 or an error code, the
// record untouched on error.
void psp_func_000D0708() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t bank = r[PSP_A0], tone = r[PSP_A1], channel = r[PSP_A2], note = r[PSP_A3];
    const uint32_t pitch_in = r[PSP_T0], hold = r[PSP_T1], owner = r[PSP_T2], controls = r[PSP_T3];
    const uint32_t rec = psp_read32(r[PSP_SP]);
    seq_frame_enter(kParamsFrame);
    uint32_t result = 0;
    if (seq_library_down()) result = SEQ_ERR_NOT_READY;
    else if ((note >= 128 && note != 255) || hold >= 2) result = SEQ_ERR_RANGE;
    else if (bank >= SEQ_BANKS || bank_slot(bank) == 0) result = SEQ_ERR_NO_BANK;
    if (result == 0) {
        if (psp_call_fn_ret(psp_func_000D08F4, 0x000D07D0, {bank, tone, rec + NR_SOURCE})) return;
        result = psp_v0();
    }
    if (result == 0) {
        psp_write8(rec + NR_CHANNEL, channel);
        psp_write8(rec + NR_NOTE, note);
        const uint32_t offset = psp_read32(controls + VC_PITCH_OFFSET);
        uint32_t x = pitch_in + offset;
        if (note != 255) {
            const int32_t fine_b = (int32_t)(int8_t)psp_read8(rec + NR_TUNE2) * 127 / 100;
            const int32_t fine_a = (int32_t)(int8_t)psp_read8(rec + NR_TUNE1) * 127 / 100;
            if (psp_call_fn_ret(psp_func_000D0A2C, 0x000D0848,
                                {psp_read8(rec + NR_ROOT), (uint32_t)fine_a, note, (uint32_t)fine_b}))
                return;
            x = psp_read32(rec + NR_RATE) * psp_v0() / 44100 + offset;
        }
        const int32_t p = (int32_t)x;
        psp_write32(rec + NR_PITCH, p < 1 ? 1u : p > 0x4000 ? 0x4000u : (uint32_t)p);
        psp_write32(rec + NR_LEVELS, psp_read32(controls + VC_LEVELS));
        psp_write32(rec + NR_HOLD, hold);
        psp_write32(rec + NR_PITCH_OFFSET, offset);
        psp_write32(rec + NR_OWNER, owner);
        psp_write32(rec + NR_BANK, bank);
    }
    r[PSP_T4] = result;
    psp_func_000D08A8();
}
void psp_func_000D08A8() { seq_frame_exit(kParamsFrame); }

// Tone and wave into a record: a0 = bank (tested by the caller), a1 =
// tone, a2 = the record's +0x0C; 0, or the missing-tone code before any
// write.
void psp_func_000D08F4() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t slot = bank_slot(r[PSP_A0]), tone_index = r[PSP_A1], rec = r[PSP_A2] - NR_SOURCE;
    seq_frame_enter(kToneFrame);
    const uint32_t frame = r[PSP_SP];
    const uint32_t header = psp_read32(slot + SLOT_HEADER);
    if (psp_call_fn_ret(psp_func_000D0CE0, 0x000D0928, {header, tone_index, frame})) return;
    if (psp_v0() != 0) {
        r[PSP_A0] = SEQ_ERR_NO_TONE;
        psp_func_000D0A00();
        return;
    }
    const uint32_t tone = psp_read32(frame);
    const uint32_t wave_index = psp_read32(tone + TONE_WAVE);
    if (wave_index == 0xFFFFFFFFu) {
        psp_write32(rec + NR_SOURCE, 1);
        psp_write8(rec + NR_NOISE_CLOCK, psp_read8(tone + TONE_NOISE_CLOCK));
    } else {
        if (psp_call_fn_ret(psp_func_000D0C60, 0x000D0958, {header, wave_index, frame + 4})) return;
        if (psp_v0() != 0) {
            r[PSP_A0] = SEQ_ERR_NO_TONE;
            psp_func_000D0A00();
            return;
        }
        const uint32_t wave = psp_read32(frame + 4);
        psp_write32(rec + NR_SOURCE, 0);
        psp_write32(rec + NR_SAMPLE_SIZE, psp_read32(wave + WAVE_SIZE));
        psp_write32(rec + NR_SAMPLE, psp_read32(wave + WAVE_OFFSET) + psp_read32(slot + SLOT_WAVES));
        psp_write32(rec + NR_RATE, psp_read32(wave + WAVE_RATE));
    }
    psp_write32(rec + NR_VOLUME, psp_read32(tone + TONE_VOLUME));
    psp_write8(rec + NR_PAN, psp_read8(tone + TONE_PAN));
    psp_write32(rec + NR_FX_VOLUME, psp_read32(tone + TONE_FX_VOLUME));
    psp_write8(rec + NR_FX_PAN, psp_read8(tone + TONE_FX_PAN));
    psp_write32(rec + NR_ADSR1, psp_read32(tone + TONE_ADSR1));
    psp_write32(rec + NR_ADSR2, psp_read32(tone + TONE_ADSR2));
    psp_write8(rec + NR_TUNE2, psp_read8(tone + TONE_TUNE2));
    psp_write8(rec + NR_ROOT, psp_read8(tone + TONE_ROOT));
    psp_write8(rec + NR_TUNE1, psp_read8(tone + TONE_TUNE1));
    psp_write32(rec + NR_GROUP, psp_read32(tone + TONE_GROUP));
    psp_write32(rec + NR_PRIORITY, psp_read32(tone + TONE_PRIORITY));
    psp_write8(rec + NR_BEND_DOWN, psp_read8(tone + TONE_BEND_DOWN));
    psp_write8(rec + NR_BEND_UP, psp_read8(tone + TONE_BEND_UP));
    r[PSP_A0] = 0;
    psp_func_000D0A00();
}
void psp_func_000D0A00() { seq_frame_exit(kToneFrame); }

// ---- note to pitch ----

// Pitch factor: a0 = root key, a1/a3 = fine tunes (1/128 semitone, signed
// 16-bit), a2 = note; v0 = the 16-bit factor. From two octaves above the
// root upward no octave shift applies, only the semitone and fine steps.
void psp_func_000D0A2C() {
    uint32_t* r = psp_cpu.gpr;
    const int32_t fine = (int32_t)(int16_t)r[PSP_A3] + (int32_t)(int16_t)r[PSP_A1];
    const int32_t whole = fine / 128;
    int32_t frac = fine - 128 * whole;
    const int32_t semis = (int16_t)(uint16_t)((uint32_t)whole + r[PSP_A2] - r[PSP_A0]);
    const int32_t octave = semis / 12;
    int32_t sem = (int16_t)(semis - 12 * octave);
    int32_t shift = 2 - octave;
    if (sem < 0 || (sem == 0 && frac < 0)) {
        sem += 12;
        shift = 3 - octave;
    }
    if (frac < 0) {
        sem -= 1;
        frac += 128;
    }
    const uint32_t product = psp_read16(SEQ_SEMITONE_TABLE + 2 * (uint32_t)sem) *
                             psp_read16(SEQ_FINE_TABLE + 2 * (uint32_t)frac);
    if (shift <= 0) {
        r[PSP_V0] = product >> 16;
    } else {
        const uint32_t s = (uint32_t)shift;
        r[PSP_V0] = psp_srl(psp_sra(product, 16) + psp_sll(1, s - 1), s);
    }
    psp_func_000D0B1C();
}
// The conversion's exit: the low 16 bits.
void psp_func_000D0B1C() {
    psp_cpu.gpr[PSP_V0] &= 0xFFFF;
    psp_return();
}
