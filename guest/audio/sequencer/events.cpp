// The event interpreter of a playing sequence and its note, controller and
// pitch-bend handlers, which hand their work to the library's public entries.
#include "guest/audio/sequencer/sequencer.h"

namespace {

constexpr uint32_t kInterpret = 0x000D2054, kNoteOn = 0x000D24A0, kControl = 0x000D26E8, kBend = 0x000D2B70;
constexpr uint32_t kFrame = 32;
constexpr uint32_t kBlock = 16; // NoteLevelBlock in the note-on handler's frame

// Adds two pans around a centre of 64, so 64 on one side leaves the other unchanged. The sum is
// signed because it can fall below zero: 10 and 20 give -34, held at 0.
uint32_t clamp_pan(uint32_t channel_pan, uint32_t sequence_pan) {
    const int32_t p = (int32_t)channel_pan + (int32_t)sequence_pan - 64;
    return (uint32_t)(p < 0 ? 0 : p > 127 ? 127 : p);
}

// End of the track (also a read that reached the stored track length).
void end_of_track(uint32_t rec) {
    // A repeat value of -1 leaves the plays-left count alone, so the track starts over without
    // using up a play.
    if (psp_read32(rec + SEQ_REPEAT) != 0xFFFFFFFFu)
        psp_write32(rec + SEQ_PLAYS_LEFT, psp_read32(rec + SEQ_PLAYS_LEFT) - 1);
    psp_write8(rec + SEQ_RUNNING, 0xFF);
    psp_write32(rec + SEQ_READ, psp_read32(rec + SEQ_DATA) + SMF_TRACK_START);
    psp_write8(rec + SEQ_DELTA_PENDING, 1);
    psp_write32(rec + SEQ_TIME, 0);
    psp_write32(rec + SEQ_DELTA, 0);
    if (psp_read32(rec + SEQ_PLAYS_LEFT) == 0) psp_write8(rec + SEQ_STATE, 0);
}

// Reads of one event, bounded by the track end.
struct Reader {
    // Guest addresses; end is the first one outside the track. Once set, past stays set and a
    // failed read gives 0, so an event can read all its operands and test past once.
    uint32_t p, end;
    bool past = false;
    uint32_t byte() {
        if (p >= end) {
            past = true;
            return 0;
        }
        return psp_read8(p++);
    }
    void skip(uint32_t n) {
        // The sum is taken in 64 bits so that a large length can't wrap round and pass the test.
        // Landing exactly on end is allowed.
        if ((uint64_t)p + n > end) past = true;
        else p += n;
    }
};

// The voices a walk visits: the mask of the channel's sounding voices, 0
// when a call unwound.
bool channel_voices(uint32_t n, uint32_t owner, uint32_t ret, uint32_t* mask) {
    // A true result means the call unwound; the handlers then return at once, without setting v0
    // or leaving their frame.
    if (psp_call_ret(SEQ_CHANNEL_VOICES, ret, {n, owner})) return false;
    *mask = psp_v0();
    return true;
}

uint32_t level_step(uint32_t x, uint32_t f) { return (x * f / 127) & 0xFF; }

} // namespace

// One event: a0 = record; v0 = 0.
void psp_func_000D2054() {
    uint32_t* r = psp_cpu.gpr;
    psp_frame_enter_top(kFrame, 4);
    const uint32_t rec = r[PSP_A0];
    Reader in{psp_read32(rec + SEQ_READ), seq_track_end(rec)};
    uint32_t status = in.byte();
    // A first byte with its top bit clear is already data, so it is put back and the stored status
    // applies again: in 90 3C 40 3E 40 the second note starts at 3E. A failed read also gives 0
    // but hasn't moved p, hence the test of past.
    if (!in.past && (status & 0x80) == 0) {
        --in.p;
        status = psp_read8(rec + SEQ_RUNNING);
    }
    const uint32_t n = status & 0x0F, ch = seq_channel(rec, n);
    uint32_t call = 0, ret = 0, args[3] = {};
    uint32_t running = status;
    bool eot = false;
    switch (status & 0xF0) {
    case 0x80:
        args[0] = in.byte();
        in.byte();
        call = SEQ_NOTE_OFF, ret = kInterpret + 4;
        break;
    case 0x90:
    case 0xB0:
    case 0xE0:
        args[0] = in.byte();
        args[1] = in.byte();
        call = (status & 0xF0) == 0x90 ? kNoteOn : (status & 0xF0) == 0xB0 ? kControl : kBend;
        ret = kInterpret + ((status & 0xF0) == 0x90 ? 8 : (status & 0xF0) == 0xB0 ? 12 : 16);
        break;
    case 0xA0: in.skip(2); break;
    case 0xC0: {
        const uint32_t program = in.byte();
        if (!in.past) psp_write8(ch + CH_PROGRAM, program);
        break;
    }
    case 0xD0: in.skip(1); break;
    default:
        if (status == 0xFF) {
            const uint32_t type = in.byte(), length = in.byte();
            running = 0xFF;
            if (type == 0x51) {
                // Three bytes, highest first: 07 A1 20 gives 0x07A120, or 500000 microseconds per
                // quarter note.
                const uint32_t a = in.byte(), b = in.byte(), c = in.byte();
                if (!in.past) psp_write32(rec + SEQ_TEMPO, a << 16 | b << 8 | c);
            } else if (type == 0x2F && length == 0) {
                eot = !in.past;
            } else {
                in.skip(length);
            }
        } else {
            uint32_t length = 0;
            // The length comes in groups of seven bits, highest first, with the top bit set on all
            // but the last byte: 81 00 gives 1 * 128 + 0 = 128.
            for (;;) {
                const uint32_t b = in.byte();
                length = length * 128 + (b & 0x7F);
                if ((b & 0x80) == 0 || in.past) break;
                psp_preempt_check();
            }
            in.skip(length);
        }
        break;
    }
    if (in.past) {
        // A track without its end-of-track event stops at its stored length.
        seq_refuse(SEQ_REFUSE_TRACK_END, rec, in.end);
        eot = true;
    }
    if (eot) {
        // This sets its own read position and running status, so the parsed ones are dropped,
        // along with any handler call recorded for an event that was cut short.
        end_of_track(rec);
    } else {
        // This must come before the handler runs: the loop markers in the control handler take the
        // saved position as the loop start, or overwrite it to jump back. Storing it afterwards
        // would undo the jump.
        psp_write32(rec + SEQ_READ, in.p);
        psp_write8(rec + SEQ_RUNNING, running);
        if (call == SEQ_NOTE_OFF) {
            if (psp_call_ret(call, ret, {n, args[0], psp_read32(ch + CH_OWNER)})) return;
        } else if (call != 0) {
            if (psp_call_fn_ret(call == kNoteOn ? psp_func_000D24A0 : call == kControl ? psp_func_000D26E8
                                                                                      : psp_func_000D2B70,
                                ret, {status, args[0], args[1], rec}))
                return;
        }
    }
    r[PSP_V0] = 0;
    psp_frame_leave_top(kFrame, 4);
    psp_return();
}

// Note on: a0 = status, a1 = note, a2 = velocity, a3 = record; v0 = 0.
void psp_func_000D24A0() {
    uint32_t* r = psp_cpu.gpr;
    psp_frame_enter_top(kFrame, 4);
    const uint32_t n = r[PSP_A0] & 0x0F, note = r[PSP_A1] & 0xFF, velocity = r[PSP_A2] & 0xFF, rec = r[PSP_A3];
    const uint32_t ch = seq_channel(rec, n), owner = psp_read32(ch + CH_OWNER);
    // Velocity 0 is a note off. It is tested before the channel mask, so a note on a masked-out
    // channel can still be released.
    if (velocity == 0) {
        if (psp_call_ret(SEQ_NOTE_OFF, kNoteOn + 4, {n, note, owner})) return;
    } else if (psp_read32(rec + SEQ_CHANNEL_MASK) >> n & 1) {
        const uint32_t volume = psp_read8(ch + CH_VOLUME), expression = psp_read8(ch + CH_EXPRESSION);
        const uint32_t pan = psp_read8(ch + CH_PAN);
        // Each division rounds down before the next factor is applied: level 127, volume 100,
        // expression 127 and velocity 64 give 100, 100 and then 50.
        auto level = [&](uint32_t l) { return ((l * volume / 127) * expression / 127 * velocity) / 127; };
        const uint32_t block = r[PSP_SP] + kBlock;
        psp_write8(block + 0, level(psp_read8(rec + SEQ_DRY_LEVEL)));
        psp_write8(block + 1, clamp_pan(pan, psp_read8(rec + SEQ_DRY_PAN)));
        psp_write8(block + 2, level(psp_read8(rec + SEQ_FX_LEVEL)));
        psp_write8(block + 3, clamp_pan(pan, psp_read8(rec + SEQ_FX_PAN)));
        psp_write32(block + 4, 0);
        const uint32_t bank = (uint32_t)(int32_t)(int8_t)psp_read8(rec + SEQ_BANK);
        if (psp_call_ret(SEQ_NOTE_ON, kNoteOn + 8,
                         {bank, n, psp_read8(ch + CH_PROGRAM), note, psp_read8(ch + CH_HOLD), block, owner}))
            return;
        const uint32_t started = psp_v0();
        for (uint32_t v = 0; started != 0 && v < 32; ++v) {
            if ((started >> v & 1) == 0) continue;
            // Kept so that a later volume or expression change can work out this voice's level
            // again.
            psp_write8(SEQ_VOICE_LEVELS + v, velocity);
            const uint32_t bend = psp_read32(ch + CH_BEND);
            if (bend != 0x2000) {
                if (psp_call_ret(SEQ_BEND_OFFSET, kNoteOn + 12, {v, bend})) return;
                if (psp_call_ret(SEQ_SET_PITCH_OFFSET, kNoteOn + 16, {v, psp_v0()})) return;
            }
            psp_preempt_check();
        }
    }
    r[PSP_V0] = 0;
    psp_frame_leave_top(kFrame, 4);
    psp_return();
}

// Control change: a0 = status, a1 = controller, a2 = value, a3 = record;
// v0 = 0. Controllers 6 and 99 carry the loop markers.
void psp_func_000D26E8() {
    uint32_t* r = psp_cpu.gpr;
    psp_frame_enter_top(kFrame, 4);
    const uint32_t n = r[PSP_A0] & 0x0F, k = r[PSP_A1] & 0xFF, x = r[PSP_A2] & 0xFF, rec = r[PSP_A3];
    const uint32_t ch = seq_channel(rec, n), owner = psp_read32(ch + CH_OWNER);
    uint32_t mask = 0;
    switch (k) {
    case 7:
    case 11:
        psp_write8(ch + (k == 7 ? CH_VOLUME : CH_EXPRESSION), x);
        if (!channel_voices(n, owner, kControl + 4, &mask)) return;
        for (uint32_t v = 0; mask != 0 && v < 32; ++v) {
            if ((mask >> v & 1) == 0) continue;
            // Levels are rebuilt from the record's level and the stored velocity, not from the
            // voice's present level, so repeated changes don't add up their rounding.
            const uint32_t w = psp_read8(SEQ_VOICE_LEVELS + v), volume = psp_read8(ch + CH_VOLUME);
            const uint32_t expression = psp_read8(ch + CH_EXPRESSION);
            auto level = [&](uint32_t l) { return level_step(level_step(level_step(l, w), volume), expression); };
            const uint32_t fx = level(psp_read8(rec + SEQ_FX_LEVEL));
            if (psp_call_ret(SEQ_SET_DRY_LEVEL, kControl + 8, {v, level(psp_read8(rec + SEQ_DRY_LEVEL))})) return;
            if (psp_call_ret(SEQ_SET_FX_LEVEL, kControl + 12, {v, fx})) return;
            psp_preempt_check();
        }
        break;
    case 10:
        psp_write8(ch + CH_PAN, x);
        if (!channel_voices(n, owner, kControl + 16, &mask)) return;
        for (uint32_t v = 0; mask != 0 && v < 32; ++v) {
            if ((mask >> v & 1) == 0) continue;
            const uint32_t pan = psp_read8(ch + CH_PAN);
            const uint32_t fx = clamp_pan(pan, psp_read8(rec + SEQ_FX_PAN));
            if (psp_call_ret(SEQ_SET_DRY_PAN, kControl + 20, {v, clamp_pan(pan, psp_read8(rec + SEQ_DRY_PAN))})) return;
            if (psp_call_ret(SEQ_SET_FX_PAN, kControl + 24, {v, fx})) return;
            psp_preempt_check();
        }
        break;
    case 64: {
        // Only 127 switches hold on; the other values store 0. Later note-ons pass on this flag.
        const uint32_t on = x == 127 ? 1 : 0;
        psp_write8(ch + CH_HOLD, on);
        if (psp_call_ret(SEQ_HOLD, kControl + 28, {n, on, owner})) return;
        break;
    }
    case 6:
        // A count is taken once after a start marker; without one, controller 6 is ignored.
        if (psp_read8(rec + SEQ_LOOP_ARMED) != 0) {
            psp_write8(rec + SEQ_LOOP_COUNT, x);
            psp_write8(rec + SEQ_LOOP_ARMED, 0);
        }
        break;
    case 99:
        if (x == 0) {
            psp_write8(rec + SEQ_LOOP_ARMED, 1);
            // The interpreter has already saved the position after this event, so the loop body
            // starts behind the marker and a jump doesn't meet it again.
            psp_write32(rec + SEQ_LOOP_START, psp_read32(rec + SEQ_READ));
        } else if (x == 1) {
            const uint32_t start = psp_read32(rec + SEQ_LOOP_START);
            const int32_t count = (int8_t)psp_read8(rec + SEQ_LOOP_COUNT);
            if (start == 0) break;
            // A count of 0 jumps back without being lowered, so the loop has no end of its own.
            if (count == 0) {
                psp_write32(rec + SEQ_READ, start);
                break;
            }
            // The count is the total number of passes. With 2, the first end marker leaves 1 and
            // jumps back; the second leaves 0, closes the loop and lets the track run on.
            const uint32_t left = (uint32_t)(count - 1) & 0xFF;
            psp_write8(rec + SEQ_LOOP_COUNT, left);
            if (left != 0) {
                psp_write32(rec + SEQ_READ, start);
            } else {
                psp_write8(rec + SEQ_LOOP_COUNT, 0xFF);
                psp_write32(rec + SEQ_LOOP_START, 0);
            }
        }
        break;
    default: break;
    }
    r[PSP_V0] = 0;
    psp_frame_leave_top(kFrame, 4);
    psp_return();
}

// Pitch bend: a0 = status, a1 = low 7 bits, a2 = high 7 bits, a3 = record;
// v0 = 0. The centre value is sent too, so a return to it resets the voices.
void psp_func_000D2B70() {
    uint32_t* r = psp_cpu.gpr;
    psp_frame_enter_top(kFrame, 4);
    const uint32_t n = r[PSP_A0] & 0x0F, rec = r[PSP_A3], ch = seq_channel(rec, n);
    uint32_t bend = (r[PSP_A1] & 0xFF) | (r[PSP_A2] & 0xFF) << 7;
    // The data bytes aren't masked to seven bits, so a high byte of 0xFF gives at least 0x7F80,
    // which is held at 0x3FFF. Bytes 00 and 40 give the centre, 0x2000.
    if (bend >= 0x4000) bend = 0x3FFF;
    // Stored even when no voice sounds, as the note-on handler applies it to the voices it starts.
    psp_write32(ch + CH_BEND, bend);
    uint32_t mask = 0;
    if (!channel_voices(n, psp_read32(ch + CH_OWNER), kBend + 4, &mask)) return;
    for (uint32_t v = 0; mask != 0 && v < 32; ++v) {
        if ((mask >> v & 1) == 0) continue;
        // The offset is worked out for each voice and comes back in v0, which the next call takes
        // as its argument.
        if (psp_call_ret(SEQ_BEND_OFFSET, kBend + 8, {v, bend})) return;
        if (psp_call_ret(SEQ_SET_PITCH_OFFSET, kBend + 12, {v, psp_v0()})) return;
        psp_preempt_check();
    }
    r[PSP_V0] = 0;
    psp_frame_leave_top(kFrame, 4);
    psp_return();
}
