// Sequence records: their initialisation, the channel-mask accessors, the
// Standard MIDI File header check and the delta-time reader.
#include "guest/audio/sequencer/sequencer.h"

namespace {

uint32_t be32(uint32_t a) {
    return psp_read8(a) << 24 | psp_read8(a + 1) << 16 | psp_read8(a + 2) << 8 | psp_read8(a + 3);
}
uint32_t be16(uint32_t a) { return psp_read8(a) << 8 | psp_read8(a + 1); }

// The sequence's record for a handle, 0 for a bad or free handle.
uint32_t record_of(uint32_t handle) { return handle < 128 ? psp_read32(SEQ_SEQUENCE_TABLE + 4 * handle) : 0; }

} // namespace

// Initialise a record: a0 = record, a1 = handle; v0 = 0. Division and track
// length are the header check's.
void psp_func_000D1F8C() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t rec = r[PSP_A0], handle = r[PSP_A1];
    psp_write8(rec + SEQ_STATE, 4);
    psp_write8(rec + SEQ_LOOP_ARMED, 0);
    psp_write8(rec + SEQ_LOOP_COUNT, 0xFF);
    psp_write8(rec + SEQ_DRY_LEVEL, 0x7F);
    psp_write8(rec + SEQ_DRY_PAN, 0x40);
    psp_write8(rec + SEQ_FX_LEVEL, 0x7F);
    psp_write8(rec + SEQ_FX_PAN, 0x40);
    psp_write8(rec + SEQ_RUNNING, 0xFF);
    psp_write8(rec + SEQ_BANK, 0xFF);
    psp_write8(rec + SEQ_DELTA_PENDING, 1);
    for (uint32_t off : {SEQ_DATA, SEQ_TEMPO_OFFSET, SEQ_READ, SEQ_LOOP_START, SEQ_TIME, SEQ_REPEAT,
                         SEQ_PLAYS_LEFT, SEQ_DELTA})
        psp_write32(rec + off, 0);
    psp_write32(rec + SEQ_TEMPO, 1000000);
    psp_write32(rec + SEQ_CHANNEL_MASK, 0xFFFFFFFF);
    for (uint32_t n = 0; n < 16; ++n) {
        const uint32_t ch = seq_channel(rec, n);
        psp_write8(ch + CH_PROGRAM, 0);
        psp_write8(ch + CH_VOLUME, 0x7F);
        psp_write8(ch + CH_EXPRESSION, 0x7F);
        psp_write8(ch + CH_PAN, 0x40);
        psp_write8(ch + CH_HOLD, 0);
        psp_write32(ch + CH_OWNER, 0xFF000000u | psp_sll(handle, 8) | n);
        psp_write32(ch + CH_BEND, 0x2000);
        psp_preempt_check();
    }
    r[PSP_V0] = 0;
    psp_return();
}

// Set the channel mask: a0 = handle, a1 = mask (low 16 bits replace the
// mask word's low half).
void psp_func_000D1F00() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t rec = record_of(r[PSP_A0]);
    if (rec == 0) {
        r[PSP_V0] = SEQ_ERR_BAD_HANDLE;
    } else {
        const uint32_t old = psp_read32(rec + SEQ_CHANNEL_MASK);
        psp_write32(rec + SEQ_CHANNEL_MASK, (old & 0xFFFF0000u) | (r[PSP_A1] & 0xFFFF));
        r[PSP_V0] = 0;
    }
    psp_return();
}

// Get the channel mask: a0 = handle, a1 = where the low 16 bits go.
void psp_func_000D1F48() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t rec = record_of(r[PSP_A0]);
    if (rec == 0) {
        r[PSP_V0] = SEQ_ERR_BAD_HANDLE;
    } else {
        psp_write32(r[PSP_A1], psp_read32(rec + SEQ_CHANNEL_MASK) & 0xFFFF);
        r[PSP_V0] = 0;
    }
    psp_return();
}

// Header check: a0 = file data, a1 = record; 0 or the bad-header code, the
// record untouched on a mismatch.
void psp_func_000D23A8() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t data = r[PSP_A0], rec = r[PSP_A1];
    if (be32(data) != 0x4D546864u || be16(data + 8) != 0 || be16(data + 12) == 0 ||
        be32(data + 14) != 0x4D54726Bu) {
        r[PSP_V0] = SEQ_ERR_BAD_HEADER;
        psp_return();
        return;
    }
    psp_write32(rec + SEQ_READ, data + SMF_TRACK_START);
    psp_write16(rec + SEQ_DIVISION, be16(data + 12));
    psp_write32(rec + SEQ_TRACK_LENGTH, be32(data + 18));
    psp_write32(rec + SEQ_DATA, data);
    r[PSP_V0] = 0;
    psp_return();
}

// The first byte past the track: data + 22 + the stored track length, kept
// below the top of the address space.
uint32_t seq_track_end(uint32_t rec) {
    const uint64_t end = (uint64_t)psp_read32(rec + SEQ_DATA) + SMF_TRACK_START + psp_read32(rec + SEQ_TRACK_LENGTH);
    return end > 0xFFFFFFFFu ? 0xFFFFFFFFu : (uint32_t)end;
}

// Delta time of the next event: a0 = record; v0 = 0. The number stops at the
// track end; the interpreter then takes the end as the end of the track.
void psp_func_000D2358() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t rec = r[PSP_A0];
    const uint32_t end = seq_track_end(rec);
    uint32_t p = psp_read32(rec + SEQ_READ), value = 0;
    for (;;) {
        if (p >= end) {
            seq_refuse(SEQ_REFUSE_TRACK_END, rec, end);
            break;
        }
        const uint32_t b = psp_read8(p++);
        value = value * 128 + (b & 0x7F);
        if ((b & 0x80) == 0) break;
        psp_preempt_check();
    }
    psp_write32(rec + SEQ_READ, p);
    psp_write32(rec + SEQ_DELTA, value);
    r[PSP_V0] = 0;
    psp_return();
}
