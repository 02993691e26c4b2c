// The sequence layer: loading a file into a slot, freeing it, a channel's
// owner tag, the playback step per SAS grain, the transport (start, pause,
// resume, stop), the bank choice and the small settings and queries, and
// the sequence levels carried into the sounding voices.
#include "guest/audio/sequencer/sequencer.h"

namespace {

const SeqFrame kLoadFrame{16, 3, 0, false, PSP_A2};
const SeqFrame kStepFrame{48, 8, 0, true, PSP_ZERO};
const SeqFrame kPauseFrame{16, 2, 0, false, PSP_A1};
const SeqFrame kStopFrame{16, 2, 0, false, PSP_A2};
const SeqFrame kLevelsFrame{32, 5, 0, false, PSP_V1};

// Events one sequence may run in one step while no time passes: more than
// any file holds at one instant; only a loop of no length gets there.
constexpr uint32_t kTimelessEvents = 65536;

void answer(uint32_t v0) {
    psp_cpu.gpr[PSP_V0] = v0;
    psp_return();
}

bool layer_down() { return psp_read32(SEQ_GRAIN) == 0; }

// The slot checks: the sequence's record, or 0 with *code set.
uint32_t slot_record(uint32_t slot, uint32_t* code) {
    const uint32_t rec = slot < SEQ_SLOTS ? seq_slot_record(slot) : 0;
    if (rec == 0) *code = SEQ_ERR_BAD_HANDLE;
    return rec;
}

} // namespace

// ---- load, free, owner tag ----

// Load: a0 = MidiSequence, a1 = file data; the slot, or an error code.
void psp_func_000D1078() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t rec = r[PSP_A0], file = r[PSP_A1];
    seq_frame_enter(kLoadFrame);
    uint32_t slot = 0;
    r[PSP_A2] = 0;
    if (layer_down()) r[PSP_A2] = SEQ_ERR_NOT_READY;
    else if (file == 0) r[PSP_A2] = SEQ_ERR_NO_FILE;
    else if (rec == 0) r[PSP_A2] = SEQ_ERR_NO_RECORD;
    else {
        while (slot < SEQ_SLOTS && seq_slot_record(slot) != 0) {
            ++slot;
            psp_preempt_check();
        }
        if (slot == SEQ_SLOTS) r[PSP_A2] = SEQ_ERR_NO_SLOT;
    }
    if (r[PSP_A2] == 0) {
        psp_write32(SEQ_SEQUENCE_TABLE + 4 * slot, rec);
        if (psp_call_ret(SEQ_RECORD_INIT, 0x000D1118, {rec, slot})) return;
        if (psp_call_ret(SEQ_HEADER_CHECK, 0x000D1124, {file, seq_slot_record(slot)})) return;
        if (psp_v0() == 0) {
            r[PSP_A2] = slot;
        } else {
            r[PSP_A2] = psp_v0();
            psp_write8(rec + SEQ_STATE, 3);
            psp_write32(SEQ_SEQUENCE_TABLE + 4 * slot, 0);
        }
    }
    psp_func_000D10F0();
}
void psp_func_000D10F0() { seq_frame_exit(kLoadFrame); }

// Free: a0 = slot; the record is left as it is.
void psp_func_000D1144() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t slot = r[PSP_A0];
    if (layer_down()) r[PSP_A1] = SEQ_ERR_NOT_READY;
    else if (slot_record(slot, &r[PSP_A1]) != 0) {
        psp_write32(SEQ_SEQUENCE_TABLE + 4 * slot, 0);
        r[PSP_A1] = 0;
    }
    psp_at_000D1190();
}
void psp_at_000D1190() { answer(psp_cpu.gpr[PSP_A1]); }

// Owner tag of a channel: a0 = slot, a1 = channel, a2 = out. An empty slot
// answers as a slot past the table does, rather than reading a tag near
// address 0.
void psp_func_000D100C() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t slot = r[PSP_A0], channel = r[PSP_A1];
    if (layer_down()) {
        r[PSP_A3] = SEQ_ERR_NOT_READY;
    } else if (slot_record(slot, &r[PSP_A3]) == 0) {
        psp_at_000D1070();
        return;
    } else if (channel >= 16) {
        r[PSP_A3] = SEQ_ERR_RANGE;
    } else {
        psp_write32(r[PSP_A2], psp_read32(seq_channel(seq_slot_record(slot), channel) + CH_OWNER));
        r[PSP_A3] = 0;
    }
    psp_func_000D1068();
}
void psp_func_000D1068() { answer(psp_cpu.gpr[PSP_A3]); }
void psp_at_000D1070() {
    psp_write32(psp_cpu.gpr[PSP_A2], 0);
    answer(psp_cpu.gpr[PSP_A3]);
}

// ---- playback step ----

// One SAS grain of every playing sequence: each runs the events that fall
// due within the grain and carries the rest of its time over; v0 = 0.
void psp_func_000D1198() {
    seq_frame_enter(kStepFrame);
    const uint32_t grain_time = psp_read32(SEQ_GRAIN) * 1000000u / 44100u;
    for (uint32_t slot = 0; slot < SEQ_SLOTS; ++slot) {
        psp_preempt_check();
        const uint32_t rec = seq_slot_record(slot);
        if (rec == 0 || psp_read8(rec + SEQ_STATE) != 1) continue;
        uint32_t timeless = 0;
        for (;;) {
            if (psp_read8(rec + SEQ_DELTA_PENDING) != 0) {
                if (psp_call_ret(SEQ_READ_DELTA, 0x000D12D4, {rec})) return;
                int32_t tempo = (int32_t)(psp_read32(rec + SEQ_TEMPO) + psp_read32(rec + SEQ_TEMPO_OFFSET));
                if (tempo < 0) tempo = 0;
                psp_div((uint32_t)tempo, psp_read16(rec + SEQ_DIVISION));
                const uint32_t added = psp_cpu.lo * psp_read32(rec + SEQ_DELTA);
                psp_write32(rec + SEQ_TIME, psp_read32(rec + SEQ_TIME) + added);
                if (added != 0) timeless = 0;
            }
            const uint32_t time = psp_read32(rec + SEQ_TIME);
            if (time >= grain_time) {
                psp_write32(rec + SEQ_TIME, time - grain_time);
                psp_write8(rec + SEQ_DELTA_PENDING, 0);
                break;
            }
            if (++timeless > kTimelessEvents) {
                // A loop that takes no time would hold the step for ever;
                // the next step goes on from the delta already read.
                seq_refuse(SEQ_REFUSE_TIMELESS, rec, kTimelessEvents);
                psp_write8(rec + SEQ_DELTA_PENDING, 0);
                break;
            }
            if (psp_call_ret(SEQ_INTERPRET, 0x000D12A4, {rec})) return;
            psp_write8(rec + SEQ_DELTA_PENDING, 1);
            if (psp_read8(rec + SEQ_STATE) == 0) break;
            psp_preempt_check();
        }
    }
    psp_func_000D1234();
}
// The step's exit: s0-s7, fp and ra back, v0 = 0.
void psp_func_000D1234() { seq_frame_exit(kStepFrame); }

// ---- transport ----

// Start: a0 = slot, a1 = volume, a2 = pan, a3 = effect volume, t0 =
// effect pan, t1 = loop count (-1 endless).
void psp_func_000D131C() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t slot = r[PSP_A0], loops = r[PSP_T1];
    uint32_t code = 0;
    if (layer_down()) return answer(SEQ_ERR_NOT_READY);
    const uint32_t rec = slot_record(slot, &code);
    if (rec == 0) return answer(code);
    if (psp_read8(rec + SEQ_STATE) != 0) return answer(SEQ_ERR_NOT_STOPPED);
    if (loops == 0) return answer(SEQ_ERR_LOOPS);
    if (r[PSP_A1] >= 128 || r[PSP_A2] >= 128 || r[PSP_A3] >= 128 || r[PSP_T0] >= 128) {
        r[PSP_T2] = SEQ_ERR_RANGE;
        psp_func_000D1438();
        return;
    }
    psp_write8(rec + SEQ_DRY_LEVEL, r[PSP_A1]);
    psp_write8(rec + SEQ_DRY_PAN, r[PSP_A2]);
    psp_write8(rec + SEQ_FX_LEVEL, r[PSP_A3]);
    psp_write8(rec + SEQ_FX_PAN, r[PSP_T0]);
    psp_write8(rec + SEQ_STATE, 1);
    psp_write32(rec + SEQ_PLAYS_LEFT, loops);
    psp_write32(rec + SEQ_REPEAT, loops);
    for (uint32_t c = 0; c < 16; ++c) {
        const uint32_t ch = seq_channel(seq_slot_record(slot), c);
        psp_write8(ch + CH_PROGRAM, 0);
        psp_write8(ch + CH_HOLD, 0);
        psp_write8(ch + CH_VOLUME, 127);
        psp_write8(ch + CH_EXPRESSION, 127);
        psp_write8(ch + CH_PAN, 64);
        psp_write32(ch + CH_BEND, 0x2000);
        psp_preempt_check();
    }
    answer(0);
}
// The start's level-error exit: v0 = t2.
void psp_func_000D1438() { answer(psp_cpu.gpr[PSP_T2]); }

namespace {

// Pause and stop: hold off, then release, on each channel's owner tag;
// the results are not looked at.
bool release_channels(uint32_t slot, uint32_t hold_ret, uint32_t release_ret) {
    for (uint32_t c = 0; c < 16; ++c) {
        const uint32_t owner = psp_read32(seq_channel(seq_slot_record(slot), c) + CH_OWNER);
        if (psp_call_fn_ret(psp_func_000CED84, hold_ret, {c, 0, owner})) return false;
        const uint32_t again = psp_read32(seq_channel(seq_slot_record(slot), c) + CH_OWNER);
        if (psp_call_fn_ret(psp_func_000CEEB0, release_ret, {again})) return false;
        psp_preempt_check();
    }
    return true;
}

} // namespace

// Pause: a0 = slot; the sequence's voices released, state 2.
void psp_func_000D1440() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t slot = r[PSP_A0];
    seq_frame_enter(kPauseFrame);
    const uint32_t rec = slot_record(slot, &r[PSP_A1]);
    if (rec != 0 && psp_read8(rec + SEQ_STATE) != 1) r[PSP_A1] = SEQ_ERR_NOT_PLAYING;
    else if (rec != 0) {
        if (!release_channels(slot, 0x000D14C0, 0x000D14D0)) return;
        psp_write8(seq_slot_record(slot) + SEQ_STATE, 2);
        r[PSP_A1] = 0;
    }
    psp_func_000D14EC();
}
void psp_func_000D14EC() { seq_frame_exit(kPauseFrame); }

// Resume: a0 = slot; state 1, the read position where the pause left it.
void psp_func_000D1508() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t rec = slot_record(r[PSP_A0], &r[PSP_V0]);
    if (rec != 0) {
        if (psp_read8(rec + SEQ_STATE) != 2) {
            r[PSP_V0] = SEQ_ERR_NOT_PAUSED;
        } else {
            psp_write8(rec + SEQ_STATE, 1);
            r[PSP_V0] = 0;
        }
    }
    psp_at_000D1558();
}
void psp_at_000D1558() { psp_return(); }

// Stop: a0 = slot; the voices released, the sequence back at its first
// event, state 0.
void psp_func_000D1560() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t slot = r[PSP_A0];
    seq_frame_enter(kStopFrame);
    const uint32_t rec = slot_record(slot, &r[PSP_A2]);
    const uint32_t state = rec != 0 ? psp_read8(rec + SEQ_STATE) : 0;
    if (rec != 0 && state != 1 && state != 2) r[PSP_A2] = SEQ_ERR_NOT_RUNNING;
    else if (rec != 0) {
        if (!release_channels(slot, 0x000D15E8, 0x000D15F8)) return;
        const uint32_t s = seq_slot_record(slot);
        psp_write8(s + SEQ_RUNNING, 0xFF);
        psp_write8(s + SEQ_DELTA_PENDING, 1);
        psp_write32(s + SEQ_READ, psp_read32(s + SEQ_DATA) + SMF_TRACK_START);
        psp_write8(s + SEQ_STATE, 0);
        psp_write32(s + SEQ_TIME, 0);
        psp_write32(s + SEQ_DELTA, 0);
        r[PSP_A2] = 0;
    }
    psp_func_000D163C();
}
void psp_func_000D163C() { seq_frame_exit(kStopFrame); }

// Bank choice: a0 = slot, a1 = bank; the sequence ready. It checks nothing
// else, but a slot that holds no record is refused rather than written
// through address 0.
void psp_func_000D1CDC() {
    uint32_t* r = psp_cpu.gpr;
    uint32_t code = 0;
    const uint32_t rec = slot_record(r[PSP_A0], &code);
    if (rec == 0) {
        seq_refuse(SEQ_REFUSE_EMPTY_SLOT, r[PSP_A0], SEQ_SEQUENCE_TABLE);
        return answer(code);
    }
    psp_write8(rec + SEQ_BANK, r[PSP_A1]);
    psp_write8(rec + SEQ_STATE, 0);
    answer(0);
}

// ---- settings and queries ----

namespace {

// A setting behind the slot checks; `tail` returns v0.
template <typename Act>
void setting(Act act, psp_fn tail) {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t rec = slot_record(r[PSP_A0], &r[PSP_V0]);
    if (rec != 0) r[PSP_V0] = act(rec);
    tail();
}

} // namespace

// Tempo offset: a0 = slot, a1 = signed microseconds per quarter note.
void psp_func_000D1D04() {
    const uint32_t offset = psp_cpu.gpr[PSP_A1];
    setting(
        [offset](uint32_t rec) {
            psp_write32(rec + SEQ_TEMPO_OFFSET, offset);
            return 0u;
        },
        psp_at_000D1D3C);
}
// Mute: a0 = slot, a1 = channel 0..15.
void psp_func_000D1C28() {
    const uint32_t channel = psp_cpu.gpr[PSP_A1];
    setting(
        [channel](uint32_t rec) {
            if (channel >= 16) return SEQ_ERR_RANGE;
            psp_write32(rec + SEQ_CHANNEL_MASK, psp_read32(rec + SEQ_CHANNEL_MASK) & ~psp_sll(1, channel));
            return 0u;
        },
        psp_at_000D1C84);
}
// Unmute every channel: a0 = slot.
void psp_func_000D1EBC() {
    setting(
        [](uint32_t rec) {
            psp_write32(rec + SEQ_CHANNEL_MASK, 0xFFFFFFFFu);
            return 0u;
        },
        psp_at_000D1EF8);
}
// Effective tempo: a0 = slot; tempo plus offset, 0 when not positive.
void psp_func_000D1D44() {
    setting(
        [](uint32_t rec) {
            const int32_t t = (int32_t)(psp_read32(rec + SEQ_TEMPO) + psp_read32(rec + SEQ_TEMPO_OFFSET));
            return t > 0 ? (uint32_t)t : 0u;
        },
        psp_at_000D1D88);
}
#define SEQ_BYTE_QUERY(func, field, tail) \
    void psp_func_##func() { \
        setting([](uint32_t rec) { return psp_read8(rec + field); }, psp_at_##tail); \
    }
SEQ_BYTE_QUERY(000D1D90, SEQ_DRY_LEVEL, 000D1DC4)
SEQ_BYTE_QUERY(000D1E08, SEQ_DRY_PAN, 000D1E3C)
SEQ_BYTE_QUERY(000D1DCC, SEQ_FX_LEVEL, 000D1E00)
SEQ_BYTE_QUERY(000D1E44, SEQ_FX_PAN, 000D1E78)
SEQ_BYTE_QUERY(000D1E80, SEQ_STATE, 000D1EB4)
#undef SEQ_BYTE_QUERY
void psp_at_000D1D3C() { psp_return(); }
void psp_at_000D1C84() { psp_return(); }
void psp_at_000D1EF8() { psp_return(); }
void psp_at_000D1D88() { psp_return(); }
void psp_at_000D1DC4() { psp_return(); }
void psp_at_000D1E3C() { psp_return(); }
void psp_at_000D1E00() { psp_return(); }
void psp_at_000D1E78() { psp_return(); }
void psp_at_000D1EB4() { psp_return(); }

// ---- sequence levels ----

namespace {

// One of the four level setters: the sequence field, whether it is a pan,
// the voice setter, its return points and its exit.
struct LevelSetter {
    uint32_t field;
    bool pan;
    psp_fn setter;
    uint32_t query_ret, setter_ret;
    psp_fn exit;
};

uint32_t level_of(uint32_t s, uint32_t ch, uint32_t v) {
    const uint32_t a = s * psp_read8(SEQ_VOICE_LEVELS + v) / 127;
    const uint32_t b = psp_read8(ch + CH_VOLUME) * a / 127;
    return (b * psp_read8(ch + CH_EXPRESSION) / 127) & 0xFF;
}
uint32_t pan_of(uint32_t s, uint32_t ch) {
    const int32_t p = (int32_t)s + (int32_t)psp_read8(ch + CH_PAN) - 64;
    return p <= 0 ? 0u : p >= 127 ? 127u : (uint32_t)p;
}

void set_level(const LevelSetter& l) {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t slot = r[PSP_A0], value = r[PSP_A1];
    uint32_t code = 0;
    const uint32_t rec = slot_record(slot, &code);
    if (rec == 0) return answer(code);
    if (value >= 128) return answer(SEQ_ERR_RANGE);
    psp_write8(rec + l.field, value);
    seq_frame_enter(kLevelsFrame);
    for (uint32_t c = 0; c < 16; ++c) {
        psp_preempt_check();
        const uint32_t ch = seq_channel(seq_slot_record(slot), c);
        if (psp_call_fn_ret(psp_func_000CF7C4, l.query_ret, {c, psp_read32(ch + CH_OWNER)})) return;
        const uint32_t mask = psp_v0();
        for (uint32_t v = 0; v < 32 && mask != 0; ++v) {
            psp_preempt_check();
            if ((mask >> v & 1) == 0) continue;
            const uint32_t s = seq_slot_record(slot);
            const uint32_t sch = seq_channel(s, c), sv = psp_read8(s + l.field);
            const uint32_t x = l.pan ? pan_of(sv, sch) : level_of(sv, sch, v);
            if (psp_call_fn_ret(l.setter, l.setter_ret, {v, x})) return;
        }
    }
    r[PSP_V1] = 0;
    l.exit();
}

} // namespace

void psp_func_000D1658() {
    set_level({SEQ_DRY_LEVEL, false, psp_func_000CFC5C, 0x000D16E8, 0x000D17F4, psp_func_000D1748});
}
void psp_func_000D17FC() {
    set_level({SEQ_FX_LEVEL, false, psp_func_000CFD7C, 0x000D188C, 0x000D1998, psp_func_000D18EC});
}
void psp_func_000D19A0() {
    set_level({SEQ_DRY_PAN, true, psp_func_000CFCEC, 0x000D1A30, 0x000D1ADC, psp_func_000D1A84});
}
void psp_func_000D1AE4() {
    set_level({SEQ_FX_PAN, true, psp_func_000CFE0C, 0x000D1B74, 0x000D1C20, psp_func_000D1BC8});
}
// The level setters' exits: saved registers back, v0 = v1.
void psp_func_000D1748() { seq_frame_exit(kLevelsFrame); }
void psp_func_000D18EC() { seq_frame_exit(kLevelsFrame); }
void psp_func_000D1A84() { seq_frame_exit(kLevelsFrame); }
void psp_func_000D1BC8() { seq_frame_exit(kLevelsFrame); }
