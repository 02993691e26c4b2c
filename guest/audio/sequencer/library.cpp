// The library's front: its start-up with the lock and the sequence layer's
// globals, the locked entries that wrap one voice-layer routine, the
// entries that walk a voice mask (note off, hold, owner release), and the
// pitch-bend offset of a voice.
#include "guest/audio/sequencer/sequencer.h"
#include "guest/audio/sound/exports.h"

namespace {

constexpr uint32_t kStartUp = 0x000CE820;
const SeqFrame kStartUpFrame{32, 4, 0, false, PSP_A0};

// The bend offset's frame: the seven tuning words at +0..+24, s0-s3 from
// +32, ra at +60; its exit returns s0.
const SeqFrame kBendFrame{64, 4, 32, false, PSP_S0};
// The channel query's frame: its result kept in s0.
const SeqFrame kQueryFrame{16, 1, 0, false, PSP_S0};
// The mask walks: the note-off key at +16, s0-s3 from +0, ra at +28.
const SeqFrame kWalkFrame{32, 4, 0, false, PSP_V0};
constexpr uint32_t kKey = 16;

void answer(uint32_t v0) {
    psp_cpu.gpr[PSP_V0] = v0;
    psp_return();
}

} // namespace

// ---- start-up ----

// Start-up: a0 = voice count, a1 = grain; 0 or the first failing step's
// code. The lock is deleted again when SAS or the voice layer refuses.
void psp_func_000CE820() {
    uint32_t* r = psp_cpu.gpr;
    seq_frame_enter(kStartUpFrame);
    const uint32_t count = r[PSP_A0], grain = r[PSP_A1];
    if (psp_call_fn_ret(psp_import_sceKernelCreateLwMutex, kStartUp + 0x44,
                        {SEQ_LIBRARY_MUTEX, SEQ_LIBRARY_MUTEX_NAME, 0, 0, 0}))
        return;
    if ((int32_t)psp_v0() < 0) {
        r[PSP_A0] = psp_v0();
        psp_func_000CE8E4();
        return;
    }
    uint32_t failed = 0, delete_ret = 0x000CE904;
    if (psp_call_ret(audio_sound::SAS_INIT, kStartUp + 0x54, {grain})) return;
    if (psp_v0() != 0) {
        failed = psp_v0();
    } else {
        if (psp_call_fn_ret(psp_func_000D1CA0, kStartUp + 0x64, {grain})) return;
        if (psp_call_ret(POOL_SET_UP, kStartUp + 0x6C, {count})) return;
        if (psp_v0() != 0) failed = psp_v0(), delete_ret = 0x000CE90C;
    }
    if (failed != 0) {
        if (psp_call_fn_ret(psp_import_sceKernelDeleteLwMutex, delete_ret, {SEQ_LIBRARY_MUTEX})) return;
        psp_write32(SEQ_LIBRARY_STATE, 0xFFFFFFFFu);
        r[PSP_A0] = failed;
        psp_func_000CE8E4();
        return;
    }
    for (int32_t i = (int32_t)SEQ_BANKS - 1; i >= 0; --i) {
        psp_write32(SEQ_BANK_TABLE + 4u * (uint32_t)i, 0);
        psp_preempt_check();
    }
    for (uint32_t v = 0; v < SEQ_LEVEL_VOICES; ++v) {
        if (psp_call_fn_ret(psp_func_000D1C8C, 0x000CE8C4, {v, 127})) return;
        psp_preempt_check();
    }
    psp_write32(SEQ_VOICE_COUNT, count);
    psp_write32(SEQ_LIBRARY_STATE, 0);
    r[PSP_A0] = 0;
    psp_func_000CE8E4();
}

// The start-up's common exit: v0 = a0.
void psp_func_000CE8E4() { seq_frame_exit(kStartUpFrame); }

// Sequence-layer start-up: a0 = grain; -1 for grain 0, writing nothing.
void psp_func_000D1CA0() {
    uint32_t* r = psp_cpu.gpr;
    if (r[PSP_A0] == 0) return answer(0xFFFFFFFFu);
    psp_write32(SEQ_GRAIN, r[PSP_A0]);
    psp_func_000D1CBC();
}
// Its second half: every slot emptied, slot 0 first.
void psp_func_000D1CBC() {
    for (uint32_t i = 0; i < SEQ_SLOTS; ++i) {
        psp_write32(SEQ_SEQUENCE_TABLE + 4 * i, 0);
        psp_preempt_check();
    }
    answer(0);
}

// Voice level: a0 = voice, a1 = level; v0 unchanged. The table holds 32
// voices; a store past it is refused.
void psp_func_000D1C8C() {
    const uint32_t v = psp_cpu.gpr[PSP_A0];
    if (v >= SEQ_LEVEL_VOICES) seq_refuse(SEQ_REFUSE_VOICE_INDEX, v, SEQ_VOICE_LEVELS);
    else psp_write8(SEQ_VOICE_LEVELS + v, psp_cpu.gpr[PSP_A1]);
    psp_return();
}

void psp_func_000D1CD4() { psp_return(); }

// ---- entries around one voice-layer routine ----

// Voices of a channel: a0 = channel, a1 = owner tag; a mask, 0 when refused.
void psp_func_000CF7C4() {
    uint32_t* r = psp_cpu.gpr;
    seq_frame_enter(kQueryFrame);
    const uint32_t channel = r[PSP_A0], owner = r[PSP_A1];
    r[PSP_S0] = 0;
    if (!seq_library_down() && channel < 16) {
        if (!seq_lock(0x000CF834)) return;
        if (psp_call_ret(POOL_CHANNEL_MASK, 0x000CF83C, {channel, owner})) return;
        r[PSP_S0] = psp_v0();
        if (!seq_unlock(0x000CF848)) return;
    }
    psp_func_000CF818();
}
void psp_func_000CF818() { seq_frame_exit(kQueryFrame); }

namespace {

// The five setters and the status query: state check, lock, the routine
// with a0/a1 unchanged, unlock, its result. `ret` is the first of the
// entry's three return points (lock, routine, unlock).
struct Wrapped {
    uint32_t routine, ret0, ret1, ret2;
};
void wrapped(const Wrapped& w) {
    uint32_t* r = psp_cpu.gpr;
    if (seq_library_down()) return answer(SEQ_ERR_NOT_READY);
    seq_frame_enter(kQueryFrame);
    const uint32_t a0 = r[PSP_A0], a1 = r[PSP_A1];
    if (!seq_lock(w.ret0)) return;
    if (psp_call_ret(w.routine, w.ret1, {a0, a1})) return;
    r[PSP_S0] = psp_v0();
    if (!seq_unlock(w.ret2)) return;
    seq_frame_exit(kQueryFrame);
}

} // namespace

void psp_func_000CFBCC() { wrapped({POOL_SET_PITCH_OFFSET, 0x000CFC20, 0x000CFC2C, 0x000CFC3C}); }
void psp_func_000CFC5C() { wrapped({POOL_SET_DRY_LEVEL, 0x000CFCB0, 0x000CFCBC, 0x000CFCCC}); }
void psp_func_000CFCEC() { wrapped({POOL_SET_DRY_PAN, 0x000CFD40, 0x000CFD4C, 0x000CFD5C}); }
void psp_func_000CFD7C() { wrapped({POOL_SET_FX_LEVEL, 0x000CFDD0, 0x000CFDDC, 0x000CFDEC}); }
void psp_func_000CFE0C() { wrapped({POOL_SET_FX_PAN, 0x000CFE60, 0x000CFE6C, 0x000CFE7C}); }
void psp_func_000D0410() { wrapped({POOL_STATUS, 0x000D045C, 0x000D0464, 0x000D0474}); }

// Voice volumes as last given to SAS: a0 = voice, a1..t0 = the four
// levels; v0 unchanged. The records cover voices 0..31; a store past them
// is refused.
void psp_func_000CF37C() {
    const uint32_t* r = psp_cpu.gpr;
    const uint32_t v = r[PSP_A0];
    if (v >= POOL_MAX_VOICES) {
        seq_refuse(SEQ_REFUSE_VOICE_INDEX, v, SEQ_VOICE_VOLUMES);
        psp_return();
        return;
    }
    const uint32_t rec = SEQ_VOICE_VOLUMES + psp_sll(v, 4);
    psp_write32(rec + VOL_LEFT, r[PSP_A1]);
    psp_write32(rec + VOL_RIGHT, r[PSP_A2]);
    psp_write32(rec + VOL_FX_LEFT, r[PSP_A3]);
    psp_write32(rec + VOL_FX_RIGHT, r[PSP_T0]);
    psp_return();
}

// ---- entries that walk a voice mask ----

namespace {

// Which mask comes first, how it is selected and what is done per voice.
struct Walk {
    uint32_t lock_ret, first_ret, second_ret, each_ret, unlock_ret;
    bool pause_first;  // paused mask read before the selection
    uint32_t select;   // selection routine
    uint32_t each;     // per-voice routine
};

// Runs a walk with the selection arguments and the per-voice routine's
// third argument; v0 = the mask of voices the routine accepted.
void walk(const Walk& w, uint32_t sel0, uint32_t sel1, uint32_t third) {
    uint32_t* r = psp_cpu.gpr;
    if (!seq_lock(w.lock_ret)) return;
    uint32_t paused = 0, selected = 0;
    if (w.pause_first) {
        if (psp_call_ret(audio_sound::SAS_GET_PAUSE_FLAGS, w.first_ret)) return;
        paused = psp_v0();
        if (psp_call_ret(w.select, w.second_ret, {sel0, sel1})) return;
        selected = psp_v0();
    } else {
        if (psp_call_ret(w.select, w.first_ret, {sel0, sel1})) return;
        selected = psp_v0();
        if (psp_call_ret(audio_sound::SAS_GET_PAUSE_FLAGS, w.second_ret)) return;
        paused = psp_v0();
    }
    uint32_t result = 0, bit = 1;
    for (uint32_t v = 0; v < psp_read32(SEQ_VOICE_COUNT); ++v) {
        const uint32_t pbit = paused & 1;
        paused >>= 1;
        if (selected == 0) break;
        const uint32_t take = selected & 1;
        selected >>= 1;
        if (take) {
            if (psp_call_ret(w.each, w.each_ret, {v, pbit, third})) return;
            if (psp_v0() == 0) result |= bit;
        }
        bit <<= 1;
        psp_preempt_check();
    }
    r[PSP_S0] = result;
    if (!seq_unlock(w.unlock_ret)) return;
    r[PSP_V0] = r[PSP_S0];
}

void walk_exit() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t v0 = r[PSP_V0];
    psp_frame_leave(kWalkFrame.size, kWalkFrame.saved, kWalkFrame.save_at, kWalkFrame.size - 4);
    r[PSP_V0] = v0;
    psp_return();
}

const Walk kNoteOff{0x000CECE4, 0x000CED04, 0x000CED0C, 0x000CED70, 0x000CED68, true, POOL_NOTE_MASK, POOL_KEY_OFF};
const Walk kHold{0x000CEDE8, 0x000CEE14, 0x000CEE24, 0x000CEE9C, 0x000CEE94, false, POOL_HELD_MASK, POOL_HOLD};
const Walk kOwner{0x000CEF00, 0x000CEF08, 0x000CEF14, 0x000CEF98, 0x000CEF68, true, POOL_OWNER_MASK, POOL_KEY_OFF};

} // namespace

// Note off: a0 = channel, a1 = note, a2 = owner tag; the voices released.
void psp_func_000CEC58() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t channel = r[PSP_A0], note = r[PSP_A1], owner = r[PSP_A2];
    if (seq_library_down() || channel >= 16 || note >= 128) return answer(0);
    seq_frame_enter(kWalkFrame);
    const uint32_t key = r[PSP_SP] + kKey;
    psp_write8(key, channel);
    psp_write8(key + 1, note);
    walk(kNoteOff, key, owner, 0);
    if (psp_cpu.unwind) return;
    walk_exit();
}

// Hold: a0 = channel, a1 = hold 0/1, a2 = owner tag; the voices changed.
void psp_func_000CED84() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t channel = r[PSP_A0], hold = r[PSP_A1], owner = r[PSP_A2];
    if (seq_library_down() || channel >= 16 || hold >= 2) return answer(0);
    seq_frame_enter(kWalkFrame);
    walk(kHold, channel, owner, hold);
    if (psp_cpu.unwind) return;
    walk_exit();
}

// Owner release: a0 = owner tag; the voices released.
void psp_func_000CEEB0() {
    const uint32_t owner = psp_cpu.gpr[PSP_A0];
    if (seq_library_down()) return answer(0);
    seq_frame_enter(kWalkFrame);
    walk(kOwner, owner, 0, 0);
    if (psp_cpu.unwind) return;
    walk_exit();
}

// ---- pitch-bend offset ----

namespace {

int32_t cents_to_steps(uint32_t cents) { return (int32_t)cents * 127 / 100; }

bool factor(uint32_t root, int32_t fine_a, uint32_t note, int32_t fine_b, uint32_t ret, uint32_t* out) {
    if (psp_call_fn_ret(psp_func_000D0A2C, ret, {root, (uint32_t)fine_a, note, (uint32_t)fine_b})) return false;
    *out = psp_v0();
    return true;
}

} // namespace

// Bend offset: a0 = voice, a1 = bend 0..0x3FFF (0x2000 centre); the SAS
// pitch change for the voice's tuning, under the library lock.
void psp_func_000CE578() {
    uint32_t* r = psp_cpu.gpr;
    seq_frame_enter(kBendFrame);
    const uint32_t v = r[PSP_A0], bend = r[PSP_A1], w = r[PSP_SP];
    if (!seq_lock(0x000CE5B0)) return;
    if (psp_call_ret(POOL_TUNING, 0x000CE5D4, {v, w, w + 4, w + 8, w + 12, w + 16, w + 20, w + 24})) return;
    const uint32_t up = psp_read32(w), down = psp_read32(w + 4), note = psp_read32(w + 8);
    const int32_t f = cents_to_steps(psp_read32(w + 12)), g = cents_to_steps(psp_read32(w + 20));
    const uint32_t root = psp_read32(w + 16), rate = psp_read32(w + 24);
    uint32_t result = 0, p0 = 0, p1 = 0;
    if (bend > 0x2000 && up != 0) {
        const uint32_t amount = up * (bend - 0x2000) * 128 / 8191;
        if (!factor(root, g, note, f, 0x000CE6A8, &p0)) return;
        if (!factor(root, g, note, (int32_t)amount + f, 0x000CE6E8, &p1)) return;
        result = rate * (p1 - p0) / 44100;
    } else if (bend < 0x2000 && down != 0) {
        const uint32_t amount = down * (0x2000 - bend) * 128 / 8192;
        const int32_t s = (int32_t)amount - f;
        if (!factor(root, g, note, f, 0x000CE798, &p0)) return;
        if (!factor(root, g, note - (uint32_t)(s / 128), -(s % 128), 0x000CE7F4, &p1)) return;
        result = 0u - rate * (p0 - p1) / 44100;
    }
    r[PSP_S0] = result;
    psp_func_000CE5EC();
}

// The bend offset's exit: the lock released, v0 = s0.
void psp_func_000CE5EC() {
    psp_cpu.gpr[PSP_A0] = SEQ_LIBRARY_MUTEX;
    psp_func_000CE5F0();
}
void psp_func_000CE5F0() {
    psp_cpu.gpr[PSP_A1] = 1;
    psp_call_fn_at(psp_import_sceKernelUnlockLwMutex, 0x000CE5F8);
    if (psp_cpu.unwind) return;
    psp_at_000CE5F8();
}
void psp_at_000CE5F8() { seq_frame_exit(kBendFrame); }
