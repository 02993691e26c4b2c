// Tone-bank lookups: the three chunk finders, the wave and tone lookups,
// and the program check and lookup. They take a bank by its header's
// address, keep no state and answer 0 or -1.
#include "guest/audio/sequencer/sequencer.h"

namespace {

// The lookups' frame: the found chunk at +0, ra at +12; the exits return
// v1.
const SeqFrame kLookupFrame{16, 0, 0, false, PSP_V1};

// The tags are compared in file order, the first byte highest.
uint32_t tag(uint32_t a) {
    return psp_read8(a) << 24 | psp_read8(a + 1) << 16 | psp_read8(a + 2) << 8 | psp_read8(a + 3);
}

// A chunk finder: the header field holding the chunk's offset, the tag the
// chunk must carry and the tail it leaves through.
struct Finder {
    uint32_t field, want;
    psp_fn tail;
};
void find_chunk(const Finder& f) {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t header = r[PSP_A0], out = r[PSP_A1];
    r[PSP_V1] = 0xFFFFFFFFu;
    if (header != 0 && tag(header) == TAG_BANK && out != 0) {
        const uint32_t offset = psp_read32(header + f.field);
        if (offset != 0xFFFFFFFFu) {
            psp_write32(out, header + offset);
            if (tag(header + offset) == f.want) r[PSP_V1] = 0;
        }
    }
    f.tail();
}
void tail() {
    psp_cpu.gpr[PSP_V0] = psp_cpu.gpr[PSP_V1];
    psp_return();
}

// A record lookup: the finder, its return point and the record size.
struct Lookup {
    psp_fn finder;
    uint32_t ret, size;
    bool tone; // a tone also counts as present by its word +12
};
bool lookup(const Lookup& l) {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t header = r[PSP_A0], index = r[PSP_A1], out = r[PSP_A2];
    seq_frame_enter(kLookupFrame);
    const uint32_t local = r[PSP_SP];
    if (psp_call_fn_ret(l.finder, l.ret, {header, local})) return false;
    r[PSP_V1] = 0xFFFFFFFFu;
    if (psp_v0() != 0) return true;
    const uint32_t chunk = psp_read32(local), first = psp_read32(chunk + CHUNK_FIRST);
    if (index < first || psp_read32(chunk + CHUNK_LAST) < index) return true;
    const uint32_t rec = chunk + CHUNK_RECORDS + (index - first) * l.size;
    psp_write32(out, rec);
    if (psp_read32(rec) != 0xFFFFFFFFu || (l.tone && psp_read32(rec + TONE_NOISE_CLOCK) != 0xFFFFFFFFu))
        r[PSP_V1] = 0;
    return true;
}

} // namespace

void psp_func_000D0F1C() { find_chunk({BANK_PROGRAMS, TAG_PROGRAMS, psp_at_000D0FA4}); }
void psp_func_000D0E8C() { find_chunk({BANK_TONES, TAG_TONES, psp_at_000D0F14}); }
void psp_func_000D0DFC() { find_chunk({BANK_WAVES, TAG_WAVES, psp_at_000D0E84}); }
void psp_at_000D0FA4() { tail(); }
void psp_at_000D0F14() { tail(); }
void psp_at_000D0E84() { tail(); }

// Wave lookup: a0 = header, a1 = wave index, a2 = out.
void psp_func_000D0C60() {
    if (lookup({psp_func_000D0DFC, 0x000D0C80, WAVE_RECORD_SIZE, false})) psp_at_000D0CC8();
}
void psp_at_000D0CC8() { seq_frame_exit(kLookupFrame); }

// Tone lookup: a0 = header, a1 = tone index, a2 = out; a record whose
// wave word is -1 is a noise tone unless its word +12 is -1 too.
void psp_func_000D0CE0() {
    if (lookup({psp_func_000D0E8C, 0x000D0D00, TONE_RECORD_SIZE, true})) psp_func_000D0D54();
}
// The tone lookup's exits: ra reloaded, then the frame popped with v0 = v1.
void psp_func_000D0D54() {
    psp_cpu.gpr[PSP_RA] = psp_read32(psp_cpu.gpr[PSP_SP] + kLookupFrame.size - 4);
    psp_func_000D0D58();
}
void psp_func_000D0D58() {
    uint32_t* r = psp_cpu.gpr;
    r[PSP_V0] = r[PSP_V1];
    r[PSP_SP] += kLookupFrame.size;
    psp_return();
}

// Program check: a0 = header, a1 = program; 0 when the bank has it.
void psp_func_000D0FAC() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t header = r[PSP_A0], program = r[PSP_A1];
    if (program >= 128) {
        r[PSP_V0] = 0xFFFFFFFFu;
        psp_return();
        return;
    }
    seq_frame_enter(kLookupFrame);
    const uint32_t local = r[PSP_SP];
    if (psp_call_fn_ret(psp_func_000D0F1C, 0x000D0FD8, {header, local})) return;
    r[PSP_V1] = 0xFFFFFFFFu;
    if (psp_v0() == 0 && psp_read32(psp_read32(local) + CHUNK_RECORDS + 4 * program) != 0xFFFFFFFFu) r[PSP_V1] = 0;
    psp_at_000D0FF8();
}
void psp_at_000D0FF8() { seq_frame_exit(kLookupFrame); }

// Program lookup: a0 = header, a1 = program, a2 = out (the ProgramRecord).
void psp_func_000D0D80() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t header = r[PSP_A0], program = r[PSP_A1], out = r[PSP_A2];
    seq_frame_enter(kLookupFrame);
    const uint32_t local = r[PSP_SP];
    if (psp_call_fn_ret(psp_func_000D0FAC, 0x000D0DA4, {header, program})) return;
    r[PSP_V1] = 0xFFFFFFFFu;
    if (psp_v0() == 0) {
        if (psp_call_fn_ret(psp_func_000D0F1C, 0x000D0DBC, {header, local})) return;
        r[PSP_V1] = 0xFFFFFFFFu;
        if (psp_v0() == 0) {
            psp_write32(out, header + psp_read32(psp_read32(local) + CHUNK_RECORDS + 4 * program));
            r[PSP_V1] = 0;
        }
    }
    psp_at_000D0DE0();
}
void psp_at_000D0DE0() { seq_frame_exit(kLookupFrame); }
