// The voice pool: set-up, the per-grain mix entries, voice allocation, the
// start, release, stop and hold of notes, reservation and pause, the voice
// queries and masks, and the shutdown.
#include "guest/audio/sequencer/sequencer.h"
#include "guest/audio/sound/exports.h"

namespace {

struct List {
    uint32_t count, array;
};
constexpr List kReserved{POOL_RESERVED_COUNT, POOL_RESERVED_LIST};
constexpr List kKeyed{POOL_KEYED_COUNT, POOL_KEYED_LIST};
constexpr List kFree{POOL_FREE_COUNT, POOL_FREE_LIST};
constexpr List kHeld{POOL_HELD_COUNT, POOL_HELD_LIST};

constexpr uint32_t kFrame = 32;
constexpr uint32_t kSetUpFrame = 32, kSetUpRa = 28;

bool pool_down() { return psp_read32(POOL_STATE) == 0xFFFFFFFFu; }
uint32_t voice_count() { return psp_read32(POOL_COUNT); }
int32_t state_of(uint32_t v) { return (int8_t)psp_read8(voice_record(v) + VR_STATE); }

bool lock(uint32_t ret) {
    return !psp_call_fn_ret(psp_import_sceKernelLockLwMutex, ret, {POOL_MUTEX, 1, 0});
}
bool unlock(uint32_t ret) { return !psp_call_fn_ret(psp_import_sceKernelUnlockLwMutex, ret, {POOL_MUTEX, 1}); }

// The touched mark of voice v under the voice mutex; ret and ret + 4 are
// its two call sites.
bool mark_touched(uint32_t v, uint32_t ret) {
    if (!lock(ret)) return false;
    psp_write32(POOL_TOUCHED, psp_read32(POOL_TOUCHED) | psp_sll(1, v));
    return unlock(ret + 4);
}

// Moves voice v from one list to the end of another; *moved = the record,
// or 0 when the voice is not in the source list.
bool transfer(const List& from, const List& to, uint32_t v, uint32_t ret, uint32_t* moved) {
    if (psp_call_fn_ret(psp_func_000D4094, ret, {from.count, from.array, to.count, to.array, v})) return false;
    *moved = psp_v0();
    if (*moved == 0) seq_refuse(SEQ_REFUSE_NO_RECORD, v, from.array);
    return true;
}

bool key_off(uint32_t rec,
             uint32_t ret) { return !psp_call_ret(audio_sound::SAS_SET_KEY_OFF, ret, {psp_read8(rec + VR_NUMBER)}); }

// The 88-byte voice parameter block into the record, word by word.
void copy_block(uint32_t rec, uint32_t block) {
    for (uint32_t i = 0; i < VOICE_BLOCK_SIZE; i += 4) psp_write32(rec + VR_BLOCK + i, psp_read32(block + i));
}

// The common checks of the voice routines; 0 when they pass.
uint32_t common_checks(uint32_t v) {
    if (pool_down()) return SEQ_ERR_NOT_READY;
    if (v >= voice_count()) return SEQ_ERR_VOICE;
    return 0;
}

void finish(uint32_t v0) {
    psp_cpu.gpr[PSP_V0] = v0;
    psp_frame_leave_top(kFrame, 4);
    psp_return();
}

// The frames of the routines whose epilogue is a piece of its own: s0.. at
// +0, ra at +size - 4; the epilogue returns the register given as v0.
struct Frame {
    uint32_t size;
    int saved;
    int result; // the register the epilogue returns
    psp_fn epilogue;
};
void leave(const Frame& f, uint32_t v0) {
    psp_cpu.gpr[f.result] = v0;
    f.epilogue();
}
void epilogue(const Frame& f) {
    psp_cpu.gpr[PSP_V0] = psp_cpu.gpr[f.result];
    psp_frame_leave(f.size, f.saved, 0, f.size - 4);
    psp_return();
}
const Frame kAllocate{16, 2, PSP_A1, psp_func_000D2FB4};
const Frame kStart{16, 3, PSP_A3, psp_func_000D3110};
const Frame kRelease{16, 3, PSP_A2, psp_func_000D3374};
const Frame kStop{16, 3, PSP_A2, psp_func_000D34C0};
const Frame kHold{16, 3, PSP_A3, psp_func_000D36C4};
const Frame kReserve{16, 0, PSP_A2, psp_func_000D37C0};
const Frame kSounding{32, 4, PSP_A0, psp_func_000D3A84};

// One grain: refresh, the core call under the voice mutex, the envelope
// heights back into the records.
void mix(uint32_t start, uint32_t frame, uint32_t core, std::initializer_list<uint32_t> args, psp_fn done,
         psp_fn leave_fn) {
    uint32_t* r = psp_cpu.gpr;
    psp_frame_enter(frame, 0, 0, frame - 4);
    uint32_t v0 = 0xFFFFFFFFu;
    if (!pool_down()) {
        uint32_t a[3] = {};
        size_t i = 0;
        for (uint32_t x : args) a[i++] = x;
        if (psp_call_fn_ret(psp_func_000D4334, start + 4)) return;
        if (!lock(start + 8)) return;
        if (psp_call_ret(core, start + 12, {a[0], a[1], a[2]})) return;
        const int32_t result = (int32_t)psp_v0();
        psp_write32(POOL_TOUCHED, 0);
        if (!unlock(start + 16)) return;
        if (result >= 0) {
            const uint32_t heights = r[PSP_SP];
            if (psp_call_ret(audio_sound::SAS_GET_ALL_ENVELOPE_HEIGHTS, start + 20, {heights})) return;
            const int32_t count = (int32_t)voice_count();
            for (int32_t v = 0; v < count; ++v) {
                psp_write32(voice_record((uint32_t)v) + VR_HEIGHT, psp_read32(heights + 4u * (uint32_t)v));
                psp_preempt_check();
            }
            v0 = 0;
        }
    }
    r[PSP_V0] = v0;
    (v0 == 0 ? done : leave_fn)();
}

} // namespace

// Pool set-up: a0 = voice count; 0, the bad-count code or the firmware's
// code for the voice mutex. Its pieces share one 32-byte frame (s0-s5 at
// +0..+20, ra at +28) and leave through the epilogue with v0 = a1. The
// record loop runs on s0 = record, s1 = voice, s2 = free-list array and
// s4 = the free state; the mutex creation resumes with its result in v0.
void psp_func_000D2C20() {
    uint32_t* r = psp_cpu.gpr;
    psp_frame_enter(kSetUpFrame, 6, 0, kSetUpRa);
    const uint32_t count = r[PSP_A0];
    psp_write32(POOL_STATE, 0xFFFFFFFFu);
    if (count - 1 >= 32) {
        r[PSP_A1] = SEQ_ERR_RANGE;
        psp_func_000D2CFC();
        return;
    }
    psp_write32(POOL_COUNT, count);
    r[PSP_S0] = POOL_RECORDS;
    r[PSP_S1] = 0;
    r[PSP_S2] = POOL_FREE_LIST;
    r[PSP_S4] = VOICE_FREE;
    psp_func_000D2C84();
}

void psp_body_000D2C84(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    if (entry == 0x000D2C98) goto after_reset;
    while (r[PSP_S1] < voice_count() && r[PSP_S1] < POOL_MAX_VOICES) {
        psp_write8(r[PSP_S0] + VR_STATE, r[PSP_S4]);
        psp_write32(r[PSP_S0] + VR_HOLD, 0);
        psp_write32(r[PSP_S0] + VR_HEIGHT, 0);
        r[PSP_A0] = r[PSP_S0];
        psp_call_fn_at(psp_func_000D4004, 0x000D2C98);
        if (psp_cpu.unwind) return;
    after_reset:
        psp_write8(r[PSP_S0] + VR_NUMBER, r[PSP_S1]);
        psp_write32(r[PSP_S2] + 4 * r[PSP_S1], r[PSP_S0]);
        r[PSP_S0] += VOICE_RECORD_SIZE;
        r[PSP_S1] += 1;
        psp_preempt_check();
    }
    // Every voice starts in the free list, so the three other lists are
    // empty: a second set-up after a shutdown leaves consistent lists.
    psp_write32(POOL_FREE_COUNT, voice_count());
    psp_write32(POOL_RESERVED_COUNT, 0);
    psp_write32(POOL_KEYED_COUNT, 0);
    psp_write32(POOL_HELD_COUNT, 0);
    psp_func_000D2CB8();
}
void psp_func_000D2C84() { psp_body_000D2C84(0x000D2C84); }
void psp_at_000D2C98() { psp_body_000D2C84(0x000D2C98); }

void psp_body_000D2CB8(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    if (entry == 0x000D2CB8) {
        psp_set_arg_list({POOL_MUTEX, POOL_MUTEX_NAME, 0, 0, 0});
        psp_call_fn_at(psp_import_sceKernelCreateLwMutex, 0x000D2CE4);
        if (psp_cpu.unwind) return;
    }
    const uint32_t result = r[PSP_V0];
    if ((int32_t)result < 0) {
        r[PSP_A1] = result;
    } else {
        psp_write32(POOL_STATE, 0);
        psp_write32(POOL_TOUCHED, 0);
        r[PSP_A1] = 0;
    }
    psp_func_000D2CFC();
}
void psp_func_000D2CB8() { psp_body_000D2CB8(0x000D2CB8); }
void psp_at_000D2CE4() { psp_body_000D2CB8(0x000D2CE4); }

void psp_func_000D2CFC() {
    uint32_t* r = psp_cpu.gpr;
    r[PSP_V0] = r[PSP_A1];
    psp_frame_leave(kSetUpFrame, 6, 0, kSetUpRa);
    psp_return();
}

// Mix one grain into a0.
void psp_func_000D2D24() {
    mix(0x000D2D24, 0x90, audio_sound::SAS_CORE, {psp_cpu.gpr[PSP_A0]}, psp_func_000D2DD4, psp_func_000D2DD8);
}
// Mix one grain into what a0 holds, at a1/a2.
void psp_func_000D2DF0() {
    const uint32_t* r = psp_cpu.gpr;
    mix(0x000D2DF0, 0xA0, audio_sound::SAS_CORE_WITH_MIX, {r[PSP_A0], r[PSP_A1], r[PSP_A2]}, psp_func_000D2EB8,
        psp_func_000D2EBC);
}

// Voice allocation: a0 = priority of the new note; a voice number or a code.
void psp_func_000D2EDC() {
    uint32_t* r = psp_cpu.gpr;
    constexpr uint32_t start = 0x000D2EDC;
    psp_frame_enter_top(kAllocate.size, kAllocate.saved);
    const uint32_t priority = r[PSP_A0];
    if (pool_down()) return leave(kAllocate, SEQ_ERR_NOT_READY);
    if (psp_call_ret(audio_sound::SAS_GET_END_FLAGS, start + 4)) return;
    const uint32_t candidates = psp_v0() & ~psp_read32(POOL_TOUCHED);
    for (uint32_t v = 0; v < voice_count() && v < POOL_MAX_VOICES; ++v) {
        if (state_of(v) != VOICE_RESERVED && (candidates >> v & 1)) {
            if (psp_call_fn_ret(psp_func_000D4004, start + 8, {voice_record(v)})) return;
            return leave(kAllocate, v);
        }
        psp_preempt_check();
    }
    for (const List& l : {kFree, kHeld, kKeyed}) {
        const uint32_t n = psp_read32(l.count);
        if (n == 0) continue;
        if (psp_call_fn_ret(psp_func_000D452C, start + 12, {l.array, n, priority})) return;
        if (psp_v0() != 0xFFFFFFFFu) return leave(kAllocate, psp_v0());
    }
    leave(kAllocate, SEQ_ERR_NO_VOICE);
}

// Start: a0 = voice, a1 = paused flag, a2 = voice parameter block.
void psp_func_000D3030() {
    uint32_t* r = psp_cpu.gpr;
    constexpr uint32_t start = 0x000D3030;
    psp_frame_enter_top(kStart.size, kStart.saved);
    const uint32_t v = r[PSP_A0], paused = r[PSP_A1], block = r[PSP_A2];
    if (const uint32_t bad = common_checks(v)) return leave(kStart, bad);
    const int32_t st = state_of(v);
    if (st == VOICE_RESERVED) return leave(kStart, SEQ_ERR_RESERVED);
    if (paused != 0) return leave(kStart, SEQ_ERR_PAUSED);
    if (st == VOICE_FREE || st == VOICE_HELD || st == VOICE_KEYED) {
        const List& from = st == VOICE_FREE ? kFree : st == VOICE_HELD ? kHeld : kKeyed;
        uint32_t rec = 0;
        if (!transfer(from, kKeyed, v, start + 4, &rec)) return;
        if (rec != 0) {
            psp_write8(rec + VR_STATE, VOICE_KEYED);
            copy_block(rec, block);
            if (st != VOICE_FREE && !key_off(rec, start + 8)) return;
            if (psp_call_fn_ret(psp_func_000D412C, start + 12, {rec})) return;
        }
    }
    if (!mark_touched(v, start + 16)) return;
    leave(kStart, 0);
}

// Release (note off): a0 = voice, a1 = paused flag.
void psp_func_000D32BC() {
    uint32_t* r = psp_cpu.gpr;
    constexpr uint32_t start = 0x000D32BC;
    psp_frame_enter_top(kRelease.size, kRelease.saved);
    const uint32_t v = r[PSP_A0], paused = r[PSP_A1];
    if (const uint32_t bad = common_checks(v)) return leave(kRelease, bad);
    const int32_t st = state_of(v);
    if (st == VOICE_RESERVED) return leave(kRelease, SEQ_ERR_RESERVED);
    if (st == VOICE_KEYED) {
        if (paused != 0) return leave(kRelease, SEQ_ERR_PAUSED);
        const bool held = psp_read32(voice_record(v) + VR_HOLD) != 0;
        uint32_t rec = 0;
        if (!transfer(kKeyed, held ? kHeld : kFree, v, start + 4, &rec)) return;
        if (rec != 0) {
            psp_write8(rec + VR_STATE, held ? VOICE_HELD : VOICE_FREE);
            if (!held && !key_off(rec, start + 8)) return;
        }
    }
    if (!mark_touched(v, start + 12)) return;
    leave(kRelease, 0);
}

// Stop: a0 = voice, a1 = paused flag. The fast release rate is set even for
// a voice that is already free.
void psp_func_000D3414() {
    uint32_t* r = psp_cpu.gpr;
    constexpr uint32_t start = 0x000D3414;
    psp_frame_enter_top(kStop.size, kStop.saved);
    const uint32_t v = r[PSP_A0], paused = r[PSP_A1];
    if (const uint32_t bad = common_checks(v)) return leave(kStop, bad);
    const int32_t st = state_of(v);
    if (st == VOICE_RESERVED) return leave(kStop, SEQ_ERR_RESERVED);
    if (paused != 0) return leave(kStop, SEQ_ERR_PAUSED);
    if (st == VOICE_KEYED || st == VOICE_HELD) {
        uint32_t rec = 0;
        if (!transfer(st == VOICE_KEYED ? kKeyed : kHeld, kFree, v, start + 4, &rec)) return;
        if (rec != 0) {
            psp_write8(rec + VR_STATE, VOICE_FREE);
            psp_write32(rec + VR_HOLD, 0);
            if (!key_off(rec, start + 8)) return;
            if (!mark_touched(v, start + 12)) return;
        }
    }
    if (psp_call_ret(audio_sound::SAS_SET_ADSR, start + 20, {v, 8, 0, 0, 0, 0x20000000})) return;
    leave(kStop, 0);
}

// Hold: a0 = voice, a1 = paused flag, a2 = 0 clear or 1 set.
void psp_func_000D35E0() {
    uint32_t* r = psp_cpu.gpr;
    constexpr uint32_t start = 0x000D35E0;
    psp_frame_enter_top(kHold.size, kHold.saved);
    const uint32_t v = r[PSP_A0], paused = r[PSP_A1], on = r[PSP_A2];
    if (const uint32_t bad = common_checks(v)) return leave(kHold, bad);
    if (on >= 2) return leave(kHold, SEQ_ERR_RANGE);
    const int32_t st = state_of(v);
    if (st == VOICE_RESERVED) return leave(kHold, SEQ_ERR_RESERVED);
    if (paused != 0) return leave(kHold, SEQ_ERR_PAUSED);
    const uint32_t rec_v = voice_record(v);
    if (on == 1) {
        if (st == VOICE_KEYED) psp_write32(rec_v + VR_HOLD, 1);
    } else if (st == VOICE_HELD) {
        uint32_t rec = 0;
        if (!transfer(kHeld, kFree, v, start + 4, &rec)) return;
        if (rec != 0) {
            psp_write8(rec + VR_STATE, VOICE_FREE);
            psp_write32(rec + VR_HOLD, 0);
            if (!key_off(rec, start + 8)) return;
        }
    } else if (st == VOICE_KEYED) {
        psp_write32(rec_v + VR_HOLD, 0);
    }
    if (!mark_touched(v, start + 12)) return;
    leave(kHold, 0);
}

// Reserve: a0 = voice, a1 = 1 give back, anything else take.
void psp_func_000D3730() {
    uint32_t* r = psp_cpu.gpr;
    constexpr uint32_t start = 0x000D3730;
    psp_frame_enter_top(kReserve.size, kReserve.saved);
    const uint32_t v = r[PSP_A0], give_back = r[PSP_A1] == 1;
    if (const uint32_t bad = common_checks(v)) return leave(kReserve, bad);
    const int32_t st = state_of(v);
    uint32_t rec = 0;
    if (give_back) {
        if (st != VOICE_RESERVED) return leave(kReserve, SEQ_ERR_STATE);
        if (!transfer(kReserved, kFree, v, start + 4, &rec)) return;
        if (rec != 0) psp_write8(rec + VR_STATE, VOICE_FREE);
        return psp_func_000D37BC();
    }
    if (st == VOICE_RESERVED) return leave(kReserve, SEQ_ERR_STATE);
    if (st != VOICE_FREE && st != VOICE_HELD && st != VOICE_KEYED) return psp_func_000D37BC();
    const List& from = st == VOICE_FREE ? kFree : st == VOICE_HELD ? kHeld : kKeyed;
    if (!transfer(from, kReserved, v, start + 8, &rec)) return;
    if (rec != 0) psp_write8(rec + VR_STATE, VOICE_RESERVED);
    psp_func_000D37BC();
}

// Pause: a0 = voice, a1 = 1 pause or 0 resume; the wrapper's result.
void psp_func_000D356C() {
    uint32_t* r = psp_cpu.gpr;
    psp_frame_enter_top(kFrame, 4);
    const uint32_t v = r[PSP_A0], on = r[PSP_A1];
    if (v >= voice_count()) return finish(SEQ_ERR_VOICE);
    if (on >= 2) return finish(SEQ_ERR_RANGE);
    if (state_of(v) == VOICE_RESERVED) return finish(SEQ_ERR_RESERVED);
    if (psp_call_ret(audio_sound::SAS_SET_PAUSE, 0x000D35CC, {v, on})) return;
    finish(psp_v0());
}

namespace {

bool keyed_or_held(uint32_t v) {
    const int32_t st = state_of(v);
    return st == VOICE_KEYED || st == VOICE_HELD;
}

// The common walk of the leaf queries.
template <typename Match>
uint32_t walk(Match match) {
    uint32_t mask = 0, bit = 1;
    const uint32_t count = voice_count() < POOL_MAX_VOICES ? voice_count() : POOL_MAX_VOICES;
    for (uint32_t v = 0; v < count; ++v, bit <<= 1) {
        if (keyed_or_held(v) && match(voice_record(v), bit)) mask |= bit;
        psp_preempt_check();
    }
    return mask;
}

void answer(uint32_t v0) {
    psp_cpu.gpr[PSP_V0] = v0;
    psp_return();
}

} // namespace

// Voices of a group: a0 = group 1-127.
void psp_func_000D3880() {
    const uint32_t group = psp_cpu.gpr[PSP_A0];
    if (pool_down() || group - 1 >= 127) return answer(0);
    answer(walk([&](uint32_t rec, uint32_t) { return psp_read32(rec + VR_GROUP) == group; }));
}

// Voices of a note: a0 = {channel, note}, a1 = owner tag.
void psp_func_000D3910() {
    const uint32_t key = psp_cpu.gpr[PSP_A0], owner = psp_cpu.gpr[PSP_A1];
    if (pool_down() || key == 0) return answer(0);
    answer(walk([&](uint32_t rec, uint32_t) {
        return psp_read8(rec + VR_CHANNEL) == psp_read8(key) && psp_read8(rec + VR_NOTE) == psp_read8(key + 1) &&
               psp_read32(rec + VR_OWNER) == owner;
    }));
}

// Voices of an owner: a0 = owner tag.
void psp_func_000D39B8() {
    const uint32_t owner = psp_cpu.gpr[PSP_A0];
    if (pool_down()) return answer(0);
    answer(walk([&](uint32_t rec, uint32_t) { return psp_read32(rec + VR_OWNER) == owner; }));
}

// Keyed or held voices of a channel and owner that still sound.
void psp_func_000D3A3C() {
    uint32_t* r = psp_cpu.gpr;
    psp_frame_enter_top(kSounding.size, kSounding.saved);
    const uint32_t channel = r[PSP_A0], owner = r[PSP_A1];
    if (pool_down() || channel >= 16) return leave(kSounding, 0);
    if (psp_call_ret(audio_sound::SAS_GET_END_FLAGS, 0x000D3AA4)) return;
    const uint32_t still = ~psp_v0(), touched = psp_read32(POOL_TOUCHED);
    leave(kSounding, walk([&](uint32_t rec, uint32_t bit) {
        return psp_read8(rec + VR_CHANNEL) == channel && psp_read32(rec + VR_OWNER) == owner &&
               ((touched & bit) != 0 || (still & bit) != 0);
    }));
}

// Keyed, free or held voices of a channel and owner that still sound.
void psp_func_000D3B3C() {
    uint32_t* r = psp_cpu.gpr;
    psp_frame_enter_top(kFrame, 4);
    const uint32_t channel = r[PSP_A0], owner = r[PSP_A1];
    if (pool_down() || channel >= 16) return finish(0);
    if (psp_call_ret(audio_sound::SAS_GET_END_FLAGS, 0x000D3BA4)) return;
    const uint32_t still = ~psp_v0();
    const uint32_t count = voice_count() < POOL_MAX_VOICES ? voice_count() : POOL_MAX_VOICES;
    const uint32_t touched = psp_read32(POOL_TOUCHED);
    uint32_t mask = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t rec = voice_record(i), b = 1u << i;
        const int32_t st = state_of(i);
        if ((st == VOICE_KEYED || st == VOICE_FREE || st == VOICE_HELD) && psp_read8(rec + VR_CHANNEL) == channel &&
            psp_read32(rec + VR_OWNER) == owner)
            mask |= (touched & b) ? b : (still & b);
        psp_preempt_check();
    }
    finish(mask);
}

// Paused voices that are not reserved.
void psp_func_000D3C48() {
    psp_frame_enter_top(kFrame, 4);
    if (pool_down()) return finish(0);
    if (psp_call_ret(audio_sound::SAS_GET_PAUSE_FLAGS, 0x000D3C74)) return;
    uint32_t flags = psp_v0();
    const uint32_t count = voice_count() < POOL_MAX_VOICES ? voice_count() : POOL_MAX_VOICES;
    for (uint32_t i = 0; i < count; ++i) {
        if (state_of(i) == VOICE_RESERVED) flags &= ~(1u << i);
        psp_preempt_check();
    }
    finish(flags);
}

// Shutdown: the pool is marked down before its voice mutex goes.
void psp_func_000D3F28() {
    psp_frame_enter_top(kFrame, 4);
    psp_write32(POOL_STATE, 0xFFFFFFFFu);
    if (psp_call_fn_ret(psp_import_sceKernelDeleteLwMutex, 0x000D3F48, {POOL_MUTEX})) return;
    finish(psp_v0());
}

// The epilogues, entered with the routine's frame and result register.
void psp_func_000D2FB4() { epilogue(kAllocate); }
void psp_func_000D3110() { epilogue(kStart); }
void psp_func_000D3374() { epilogue(kRelease); }
void psp_func_000D34C0() { epilogue(kStop); }
void psp_func_000D36C4() { epilogue(kHold); }
void psp_func_000D37BC() {
    psp_cpu.gpr[PSP_A2] = 0;
    psp_func_000D37C0();
}
void psp_func_000D37C0() { epilogue(kReserve); }
void psp_func_000D3A84() { epilogue(kSounding); }

// The mix entries' tails: v0 = 0, and the epilogue that pops the frame
// (0x90 or 0xA0 bytes, ra at its top word) and returns v0.
void psp_func_000D2DD8() {
    psp_frame_leave(0x90, 0, 0, 0x90 - 4);
    psp_return();
}
void psp_func_000D2DD4() {
    psp_cpu.gpr[PSP_V0] = 0;
    psp_func_000D2DD8();
}
void psp_func_000D2EBC() {
    psp_frame_leave(0xA0, 0, 0, 0xA0 - 4);
    psp_return();
}
void psp_func_000D2EB8() {
    psp_cpu.gpr[PSP_V0] = 0;
    psp_func_000D2EBC();
}
