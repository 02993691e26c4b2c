// The mixer's block fill: for one playing software channel, the next 28
// frames into the decode buffer, as raw 16-bit PCM (mono or stereo, one-shot
// or looping) or as one 16-byte ADPCM block decoded with a two-tap
// predictor, following the block's loop markers in two of the three ADPCM
// play modes; and the ADPCM block decoder itself.
#include "guest/audio/sound/sound.h"

namespace {

constexpr uint32_t kDecodeBytes = 112, kAdpcmBlock = 16;

enum : uint32_t { MARK_LOOP_END = 3, MARK_LOOP_START = 6, MARK_END = 7 };

// A read of n bytes at offset off must lie inside the record's data.
bool inside(int32_t off, int64_t n, int32_t len) {
    return off >= 0 && (int64_t)off + n <= (int64_t)len;
}

// Copies one ADPCM block at data + off into the staging block and decodes
// it with the record's history; v0 = the block's marker.
bool decode_block(uint32_t rec, uint32_t off, uint32_t copy_ret, uint32_t decode_ret) {
    const uint32_t staging = psp_read32(PCM_STAGING_PTR);
    if (psp_fw_memcpy(staging, psp_read32(rec + MIX_DATA) + off, kAdpcmBlock, copy_ret)) return false;
    psp_set_arg_list({psp_read32(PCM_DECODE_PTR), psp_read32(PCM_STAGING_PTR), rec + MIX_HIST1});
    return !psp_call_fn_ret(psp_func_000CCA70, decode_ret);
}

void marker_step(uint32_t rec, uint32_t marker) {
    const uint32_t pos = psp_read32(rec + MIX_POS);
    if (marker == MARK_LOOP_END) {
        psp_write32(rec + MIX_LOOP_END, pos);
        psp_write32(rec + MIX_POS, psp_read32(rec + MIX_LOOP_START));
    } else if (marker == MARK_LOOP_START) {
        psp_write32(rec + MIX_LOOP_START, pos);
        psp_write32(rec + MIX_POS, pos + kAdpcmBlock);
    } else {
        psp_write32(rec + MIX_POS, pos + kAdpcmBlock);
    }
}

void stop(uint32_t rec) {
    psp_write32(rec + MIX_POS, 0);
    psp_write32(rec + MIX_STATE, 0);
}

bool adpcm_fill(uint32_t rec) {
    if (psp_fw_memset(psp_read32(PCM_DECODE_PTR), 0, kDecodeBytes, 0x000CC6B8)) return false;
    const uint32_t mode = psp_read8(rec + MIX_FLAGS);
    const int32_t len = (int32_t)psp_read32(rec + MIX_LEN);
    const int32_t pos = (int32_t)psp_read32(rec + MIX_POS);
    const bool past_end = len < (int32_t)((uint32_t)pos + kAdpcmBlock);
    if ((mode == 1 || mode == 2) && len < (int32_t)kAdpcmBlock) return true;
    if (mode == 1) {
        int32_t off = pos;
        if (past_end) {
            off = (int32_t)psp_read32(rec + MIX_LOOP_START);
            psp_write32(rec + MIX_POS, (uint32_t)off);
        }
        if (!inside(off, kAdpcmBlock, len)) {
            sound_refuse(SOUND_REFUSE_PCM_POSITION, rec, (uint32_t)off);
            return true;
        }
        if (!decode_block(rec, (uint32_t)off, 0x000CC818, 0x000CC734)) return false;
        marker_step(rec, psp_cpu.gpr[PSP_V0]);
        return true;
    }
    if (mode != 0 && mode != 2) return true;
    if (past_end) {
        stop(rec);
        return true;
    }
    if (!inside(pos, kAdpcmBlock, len)) {
        sound_refuse(SOUND_REFUSE_PCM_POSITION, rec, (uint32_t)pos);
        return true;
    }
    if (mode == 2) {
        if (!decode_block(rec, (uint32_t)pos, 0x000CC718, 0x000CC734)) return false;
        marker_step(rec, psp_cpu.gpr[PSP_V0]);
        return true;
    }
    // Plain mode: the position moves on before the decode; markers are ignored.
    const uint32_t staging = psp_read32(PCM_STAGING_PTR);
    if (psp_fw_memcpy(staging, psp_read32(rec + MIX_DATA) + (uint32_t)pos, kAdpcmBlock, 0x000CC7B0)) return false;
    psp_write32(rec + MIX_POS, (uint32_t)pos + kAdpcmBlock);
    psp_set_arg_list({psp_read32(PCM_DECODE_PTR), psp_read32(PCM_STAGING_PTR), rec + MIX_HIST1});
    return !psp_call_fn_ret(psp_func_000CCA70, 0x000CC7D8);
}

bool pcm_data_fill(uint32_t rec) {
    const uint32_t data = psp_read32(rec + MIX_DATA);
    if (data == 0) return true;
    const uint32_t flags = psp_read32(rec + MIX_FLAGS);
    const bool stereo = (flags & MIXF_STEREO) != 0;
    const uint32_t block = stereo ? 112 : 56;
    const int32_t len = (int32_t)psp_read32(rec + MIX_LEN);
    const int32_t pos = (int32_t)psp_read32(rec + MIX_POS);
    const uint32_t dec = psp_read32(PCM_DECODE_PTR);
    const bool looping = (flags & 1) != 0;
    if (pos < 0 || pos > len || (looping && len <= 0)) {
        sound_refuse(SOUND_REFUSE_PCM_POSITION, rec, (uint32_t)pos);
        return !psp_fw_memset(dec, 0, kDecodeBytes, 0x000CC8A0);
    }
    const uint32_t full_ret = stereo ? 0x000CC8E0 : 0x000CC888;
    if (!looping) {
        if (len < (int32_t)((uint32_t)pos + block)) {
            if (psp_fw_memset(dec, 0, kDecodeBytes, 0x000CC8A0)) return false;
            if (psp_fw_memcpy(psp_read32(PCM_DECODE_PTR), data + (uint32_t)pos, (uint32_t)(len - pos), 0x000CC8B8))
                return false;
            stop(rec);
            return true;
        }
        if (psp_fw_memcpy(dec, data + (uint32_t)pos, block, full_ret)) return false;
        psp_write32(rec + MIX_POS, (uint32_t)pos + block);
        return true;
    }
    if (len < (int32_t)block) {
        // Shorter than a block: the data repeats until the block is full.
        uint32_t k = (uint32_t)(len - pos);
        if (psp_fw_memcpy(dec, data + (uint32_t)pos, k, stereo ? 0x000CCA04 : 0x000CC954)) return false;
        psp_write32(rec + MIX_POS, 0);
        uint32_t rest = block - k;
        while ((uint32_t)len < rest) {
            if (psp_fw_memcpy(psp_read32(PCM_DECODE_PTR) + k, data, (uint32_t)len, stereo ? 0x000CCA4C : 0x000CC99C))
                return false;
            k += (uint32_t)len;
            rest -= (uint32_t)len;
            psp_preempt_check();
        }
        if (psp_fw_memcpy(psp_read32(PCM_DECODE_PTR) + k, data, rest, stereo ? 0x000CCA60 : 0x000CC9B0)) return false;
        psp_write32(rec + MIX_POS, psp_read32(rec + MIX_POS) + rest);
        return true;
    }
    if ((int32_t)((uint32_t)pos + block) < len) {
        if (psp_fw_memcpy(dec, data + (uint32_t)pos, block, full_ret)) return false;
        psp_write32(rec + MIX_POS, (uint32_t)pos + block);
        return true;
    }
    const uint32_t tail = (uint32_t)(len - pos);
    if (psp_fw_memcpy(dec, data + (uint32_t)pos, tail, stereo ? 0x000CC9FC : 0x000CC92C)) return false;
    psp_write32(rec + MIX_POS, 0);
    if (psp_fw_memcpy(psp_read32(PCM_DECODE_PTR) + tail, data, block - tail, 0x000CC94C)) return false;
    psp_write32(rec + MIX_POS, block - tail);
    return true;
}

} // namespace

bool pcm_fill(uint32_t rec) {
    const uint32_t flags = psp_read32(rec + MIX_FLAGS);
    if (flags & MIXF_HOLD) return true;
    if (flags & MIXF_PCM) return pcm_data_fill(rec);
    if (psp_read32(rec + MIX_DATA) == 0) return true;
    return adpcm_fill(rec);
}

// ADPCM block decoder: a0 28 output samples, a1 the 16-byte block, a2 the
// history (s16 last sample, s16 the one before); v0 = the block's marker.
// The filter table is indexed with all 16 filter numbers, as the code does.
void psp_func_000CCA70() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t out = r[PSP_A0], blk = r[PSP_A1], hist = r[PSP_A2];
    const uint32_t head = psp_read8(blk), marker = psp_read8(blk + 1);
    const uint32_t f = head >> 4, shift = head & 15;
    const uint32_t c1 = (uint32_t)(int32_t)(int8_t)psp_read8(PCM_FILTERS + f);
    const uint32_t c2 = (uint32_t)(int32_t)(int8_t)psp_read8(PCM_FILTERS + 5 + f);
    uint32_t h1 = (uint32_t)(int32_t)(int16_t)psp_read16(hist);
    uint32_t h2 = (uint32_t)(int32_t)(int16_t)psp_read16(hist + 2);
    r[PSP_V0] = marker;
    if (marker == MARK_END) return psp_return();
    auto sample = [&](uint32_t scaled, uint32_t at) {
        int32_t s = (int32_t)psp_sra(scaled + c1 * h1 + c2 * h2, 6);
        if (s > 32767) s = 32767;
        if (s < -32768) s = -32768;
        psp_write16(at, (uint32_t)s);
        h2 = h1;
        h1 = (uint32_t)s;
    };
    for (uint32_t i = 0; i < 14; ++i) {
        const uint32_t d = (uint32_t)(int32_t)(int8_t)psp_read8(blk + 2 + i);
        sample(psp_sra(d << 28, shift + 10), out + 4 * i);
        sample(psp_sll(d & 0xFFFFFFF0u, 14 - shift), out + 4 * i + 2);
        psp_preempt_check();
    }
    psp_write16(hist, h1);
    psp_write16(hist + 2, h2);
    psp_return();
}

// The decoder's bare return of t1.
void psp_func_000CCB44() {
    psp_cpu.gpr[PSP_V0] = psp_cpu.gpr[PSP_T1];
    psp_return();
}

// The fill's inner pieces keep their state in registers that only the
// fill itself sets; nothing but the fill reaches them.
#define FILL_FUNC(a) void psp_func_##a() { psp_unresumable_entry(0x##a); }
#define FILL_AT(a) void psp_at_##a() { psp_unresumable_entry(0x##a); }
FILL_AT(000CC6A4) FILL_AT(000CC6B8) FILL_AT(000CC7E0) FILL_AT(000CC82C) FILL_AT(000CC708) FILL_AT(000CC718)
FILL_AT(000CC77C) FILL_AT(000CC7B0) FILL_AT(000CC7D8) FILL_FUNC(000CC810) FILL_AT(000CC818)
FILL_FUNC(000CC72C) FILL_AT(000CC734) FILL_AT(000CC758) FILL_AT(000CC768)
FILL_AT(000CC840) FILL_AT(000CC8C0) FILL_AT(000CC8EC) FILL_AT(000CC9CC)
FILL_FUNC(000CC87C) FILL_AT(000CC888) FILL_FUNC(000CC8D4) FILL_AT(000CC8E0)
FILL_FUNC(000CC894) FILL_AT(000CC8A0) FILL_AT(000CC8B8)
FILL_AT(000CC92C) FILL_AT(000CC9FC) FILL_FUNC(000CC930) FILL_AT(000CC94C)
FILL_AT(000CC954) FILL_AT(000CC96C) FILL_FUNC(000CC978) FILL_AT(000CC99C) FILL_AT(000CC9B0) FILL_AT(000CC9B8)
FILL_AT(000CCA04) FILL_AT(000CCA1C) FILL_FUNC(000CCA28) FILL_AT(000CCA4C) FILL_AT(000CCA60) FILL_AT(000CCA68)
FILL_FUNC(000CC9BC) FILL_FUNC(000CCAC4)
