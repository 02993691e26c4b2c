// The voice player's voices: a sound play chooses SAS voices (free ones
// first, the oldest of two sounding instances of the same sound for a
// third) and starts each wave with its sample, pitch, envelope and volume;
// the per-frame step, the key-off of every voice, the any-voice query and
// the forgetting of the records below id 1000.
#include "guest/audio/sound/sound.h"

namespace {

constexpr uint32_t kVoices = 32;
constexpr uint32_t kSlotSize = 8;
constexpr uint32_t kPlayFrame = 96;
constexpr uint32_t kNoVoice = 0xFFFFFFFFu;

uint32_t slot_of(uint32_t player, uint32_t v) { return player + VP_SLOTS + kSlotSize * v; }

uint32_t udiv(uint32_t a, uint32_t b) {
    psp_divu(a, b);
    return psp_cpu.lo;
}

struct Volumes {
    uint32_t left, right;
};

// The pan laws. One wave only raises a side (a pan below 64 the right one);
// two waves put wave 0 on the left and wave 1 on the right.
Volumes pan_volumes(uint32_t v, int32_t p, uint32_t waves, uint32_t j) {
    const uint32_t up = (uint32_t)p, down = (uint32_t)(128 - p);
    if (waves == 1) {
        return {p > 64 ? (uint32_t)psp_quot(v * up, 64) : v, p < 64 ? (uint32_t)psp_quot(v * down, 64) : v};
    }
    if (j == 0) return {p > 64 ? (uint32_t)psp_quot(v * down, 64) : v, 0};
    return {0, p < 64 ? (uint32_t)psp_quot(v * up, 64) : v};
}

} // namespace

// Sound play: a0 the voice player, a1 sound id, a2 volume scale (127 =
// full). v0 = 1 after free voices or when nothing is loaded, 0 after a
// steal or a drop. The lists live in host locals; the play's further
// pieces are reached only from it.
void psp_body_00017288(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    if (entry == 0x00017354) {
        r[PSP_V0] = 1;
        psp_frame_leave_top(kPlayFrame, 0);
        psp_return();
        return;
    }
    if (entry != 0x00017288) psp_unresumable_entry(entry);
    const uint32_t p = r[PSP_A0], id = r[PSP_A1], scale = r[PSP_A2];
    if (id >= SOUND_IDS) {
        r[PSP_V0] = 1;
        return psp_return();
    }
    const uint32_t rec = sound_record(p, id);
    if (psp_read32(rec + REC_KEY) == 0) {
        r[PSP_V0] = 1;
        return psp_return();
    }
    psp_frame_enter_top(kPlayFrame, 0);
    uint32_t free_list[2] = {kNoVoice, kNoVoice}, victim[2] = {kNoVoice, kNoVoice}, serials[2] = {0, 0};
    uint32_t free = 0, instances = 0, busy = 0;
    if (psp_call_fn_ret(psp_func_000CD190, 0x00017314)) return;
    const uint32_t usable = psp_read32(p + VP_MASK) & r[PSP_V0];
    for (uint32_t v = 0; v < kVoices; ++v) {
        const uint32_t slot = slot_of(p, v);
        if (usable & (1u << v)) {
            if (free < 2) free_list[free++] = v;
            psp_write16(slot, 0);
            continue;
        }
        busy += 1;
        if (psp_read16(slot) != (id & 0xFFFF)) continue;
        const uint32_t serial = psp_read32(slot + 4);
        if (instances < 2) {
            bool seen = false;
            for (uint32_t i = 0; i < instances; ++i) seen = seen || serials[i] == serial;
            if (!seen) serials[instances++] = serial;
        }
        if (victim[0] == kNoVoice) {
            victim[0] = v;
        } else {
            const uint32_t oldest = psp_read32(slot_of(p, victim[0]) + 4);
            if (serial < oldest) victim[0] = v;
            else if (serial == oldest) victim[1] = v;
        }
    }
    psp_write32(p + VP_BUSY, busy);
    const int32_t stored_waves = (int32_t)(int8_t)psp_read8(rec + REC_WAVES);
    psp_write32(p + VP_LAST_WAVES, (uint32_t)stored_waves);
    psp_write32(p + VP_LAST_NAME, psp_read32(rec + REC_WAVE) + 32);
    psp_write32(p + VP_LAST_STOLE, 0);
    // The lists hold two voices; a record names one or two waves.
    const uint32_t waves = stored_waves < 0 ? 0 : stored_waves > 2 ? 2 : (uint32_t)stored_waves;
    uint32_t voice[2] = {kNoVoice, kNoVoice};
    uint32_t result;
    if (instances == 2) {
        for (uint32_t j = 0; j < waves; ++j) {
            if (victim[j] == kNoVoice) {
                sound_refuse(SOUND_REFUSE_NO_VICTIM, id, j);
                continue;
            }
            r[PSP_A0] = victim[j];
            if (psp_call_fn_ret(psp_func_000CCD44, 0x000174D4)) return;
            voice[j] = victim[j];
        }
        psp_write32(p + VP_LAST_STOLE, 1);
        result = 0;
    } else {
        if (waves > 0 && free_list[waves - 1] == kNoVoice) {
            psp_write32(p + VP_DROPPED, psp_read32(p + VP_DROPPED) + (uint32_t)stored_waves);
            r[PSP_V0] = 0;
            psp_frame_leave_top(kPlayFrame, 0);
            psp_return();
            return;
        }
        psp_write32(p + VP_BUSY, psp_read32(p + VP_BUSY) + (uint32_t)stored_waves);
        for (uint32_t j = 0; j < waves; ++j) voice[j] = free_list[j];
        result = 1;
    }
    for (uint32_t j = 0; j < waves; ++j) {
        const uint32_t v = voice[j];
        if (v == kNoVoice) continue;
        const uint32_t wave = psp_read32(rec + REC_WAVE + 4 * j);
        psp_write32(p + VP_MASK, psp_read32(p + VP_MASK) & ~(1u << v));
        psp_set_arg_list({v, wave + 48, psp_read32(rec + REC_SIZE + 4 * j), 0});
        if (psp_call_fn_ret(psp_func_000CCF14, 0x000175CC)) return;
        const uint32_t rate = __builtin_bswap32(psp_read32(wave + 16));
        psp_set_arg_list({v, udiv(rate * 4096, 44100)});
        if (psp_call_fn_ret(psp_func_000CCEC4, 0x00017620)) return;
        psp_set_arg_list({v, 0xF, 0x40000000, 100, 100, 0x10000000});
        if (psp_call_fn_ret(psp_func_000CD018, 0x0001763C)) return;
        uint32_t vol = psp_read8(rec + REC_VOLUME);
        if (vol > 127) vol = 127;
        const uint32_t level = (uint32_t)psp_quot(udiv(vol * 4096, 127) * scale, 127);
        const Volumes lr = pan_volumes(level, (int8_t)psp_read8(rec + REC_PAN), (uint32_t)stored_waves, j);
        psp_set_arg_list({v, lr.left, lr.right, 0, 0});
        if (psp_call_fn_ret(psp_func_000CCE60, 0x00017754)) return;
        r[PSP_A0] = v;
        if (psp_call_fn_ret(psp_func_000CCD08, 0x0001775C)) return;
        psp_write16(slot_of(p, v), id);
        psp_write32(slot_of(p, v) + 4, psp_read32(p + VP_SERIAL));
    }
    psp_write32(p + VP_SERIAL, psp_read32(p + VP_SERIAL) + 1);
    r[PSP_V0] = result;
    psp_frame_leave_top(kPlayFrame, 0);
    psp_return();
}

// Per-frame step: every voice may be taken again once SAS says it ended.
void psp_func_000171FC() {
    const uint32_t p = psp_cpu.gpr[PSP_A0];
    psp_write32(p + VP_MASK, 0xFFFFFFFFu);
    psp_write32(p + VP_DROPPED, 0);
    psp_return();
}

// Any voice sounding: v0 = 0 only when SAS reports all 32 voices ended.
void psp_body_00017214(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    switch (entry) {
    case 0x00017214:
        psp_frame_enter_top(16, 0);
        if (psp_call_fn_ret(psp_func_000CD190, 0x00017224)) return;
        [[fallthrough]];
    case 0x00017224:
        r[PSP_V0] = r[PSP_V0] == 0xFFFFFFFFu ? 0 : 1;
        [[fallthrough]];
    case 0x00017240:
        psp_frame_leave_top(16, 0);
        psp_return();
        return;
    default:
        psp_unresumable_entry(entry);
    }
}

// Key off all voices, 0 to 31; s0 = the voice.
void psp_func_00017250() {
    psp_frame_enter_top(16, 1);
    psp_cpu.gpr[PSP_S0] = 0;
    psp_func_00017260();
}
void psp_body_00017260(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    switch (entry) {
    case 0x00017260:
        for (;;) {
            r[PSP_A0] = r[PSP_S0];
            if (psp_call_fn_ret(psp_func_000CCD44, 0x00017268)) return;
            [[fallthrough]];
    case 0x00017268:
            r[PSP_S0] += 1;
            if (r[PSP_S0] >= kVoices) break;
            psp_preempt_check();
        }
        psp_frame_leave_top(16, 1);
        psp_return();
        return;
    default:
        psp_unresumable_entry(entry);
    }
}

// Forget the records below id 1000: a0 the voice player.
void psp_func_000171D8() {
    uint32_t* r = psp_cpu.gpr;
    r[PSP_A1] = 0;
    psp_func_000171DC();
}
// The clearing loop: a0 = the voice player + 28 x id, a1 = id.
void psp_func_000171DC() {
    uint32_t* r = psp_cpu.gpr;
    while ((int32_t)r[PSP_A1] < 1000) {
        psp_write32(r[PSP_A0] + VP_RECORDS + REC_BANKS, 0);
        psp_write32(r[PSP_A0] + VP_RECORDS + REC_KEY, 0);
        r[PSP_A0] += SOUND_RECORD_SIZE;
        r[PSP_A1] += 1;
        psp_preempt_check();
    }
    psp_return();
}

#define PLAY_FUNC(a) void psp_func_##a() { psp_body_00017288(0x##a); }
#define PLAY_AT(a) void psp_at_##a() { psp_body_00017288(0x##a); }
PLAY_FUNC(00017288) PLAY_AT(00017314) PLAY_AT(00017354) PLAY_FUNC(00017318)
PLAY_FUNC(00017388) PLAY_AT(000173AC) PLAY_AT(000173B4) PLAY_FUNC(000173E4) PLAY_FUNC(00017400)
PLAY_FUNC(0001741C) PLAY_AT(0001742C) PLAY_AT(00017454) PLAY_FUNC(00017460) PLAY_FUNC(00017464)
PLAY_FUNC(000174C8) PLAY_AT(000174D4) PLAY_FUNC(000174EC) PLAY_FUNC(000174FC) PLAY_AT(0001752C)
PLAY_FUNC(00017570) PLAY_FUNC(00017590) PLAY_AT(000175CC) PLAY_AT(00017620) PLAY_AT(0001763C)
PLAY_AT(00017754) PLAY_AT(0001775C) PLAY_AT(00017654) PLAY_AT(000176C0) PLAY_AT(000176E4)
PLAY_AT(00017710) PLAY_AT(00017718) PLAY_AT(0001773C) PLAY_AT(00017740) PLAY_FUNC(000177A4)
void psp_func_00017214() { psp_body_00017214(0x00017214); }
void psp_at_00017224() { psp_body_00017214(0x00017224); }
void psp_at_00017240() { psp_body_00017214(0x00017240); }
void psp_func_00017260() { psp_body_00017260(0x00017260); }
void psp_at_00017268() { psp_body_00017260(0x00017268); }
