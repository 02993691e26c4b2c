// The sound cues: the system sound at the user's volume, the background
// song's change, start and stop through the sound system's song interface,
// and the bank cues that keep the sound bank of a request id loaded in one
// of three slots of the BgmController.
#include "guest/audio/sound/sound.h"
#include "guest/crt/exports.h"
#include "guest/files/manager/exports.h"

namespace {

enum : uint32_t { BGM_SONG = 0, BGM_STARTED = 4, BGM_ARCHIVE = 8, BGM_SLOTS = 12, BGM_VTABLE = 36 };
constexpr uint32_t kSlotCount = 3;
constexpr uint32_t kVtable = 0xF7520;
constexpr uint32_t kSongNames = 0xF5C80, kSongCount = 31;
constexpr uint32_t kBankNames = 0xF5CFC, kBankCount = 69;
constexpr uint32_t kRequestJumps = 0xEFC78;
constexpr uint32_t kArchivePath = 0xEF51C;
constexpr uint32_t kStreamState = SOUND_STREAM_PLAYER + 0x20;


// Returns the slot word pair of slot i.
uint32_t slot_key(uint32_t c, uint32_t i) { return c + BGM_SLOTS + 8 * i; }
uint32_t slot_bank(uint32_t c, uint32_t i) { return c + BGM_SLOTS + 8 * i + 4; }

// A name lookup copies its whole table into its frame and returns word n.
void name_lookup(uint32_t table, uint32_t count, uint32_t frame, uint32_t ret, SoundRefusal refusal) {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t n = r[PSP_A1];
    // The table fills the frame from its start: s0 and ra sit at its end.
    psp_frame_enter(frame, 1, frame - 8, frame - 4);
    r[PSP_S0] = n;
    psp_set_arg_list({r[PSP_SP], table, 4 * count});
    if (psp_call_ret(crt::MEMCPY, ret)) return;
    if (r[PSP_S0] >= count) {
        // Past the copied table lie the frame's own words.
        sound_refuse(refusal, r[PSP_S0], count);
        r[PSP_V0] = 0;
    } else {
        r[PSP_V0] = psp_read32(r[PSP_SP] + 4 * r[PSP_S0]);
    }
    psp_frame_leave(frame, 1, frame - 8, frame - 4);
    psp_return();
}

} // namespace

// Constructor: a0 controller; v0 = a0. The archive key lies in
// zero-initialised data and is not written.
void psp_body_0009C164(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    if (entry != 0x0009C164) psp_unresumable_entry(entry);
    psp_frame_enter_top(16, 1);
    const uint32_t c = r[PSP_S0] = r[PSP_A0];
    psp_write32(c + BGM_VTABLE, kVtable);
    psp_write32(c + BGM_SONG, 0);
    psp_write32(c + BGM_STARTED, 0);
    psp_set_arg_list({c + BGM_SLOTS, 0, 8 * kSlotCount});
    if (psp_call_fn_ret(psp_import_000E4838, 0x0009C198)) return;
    r[PSP_V0] = r[PSP_S0];
    psp_frame_leave_top(16, 1);
    psp_return();
}

// Song stop: a0 controller, a1 fade (passed on, not used by the stop).
void psp_body_0009C1AC(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    if (entry != 0x0009C1AC) psp_unresumable_entry(entry);
    psp_frame_enter_top(16, 1);
    r[PSP_S0] = r[PSP_A0];
    r[PSP_A0] = SOUND_SYSTEM;
    if (psp_call_fn_ret(psp_func_00017B9C, 0x0009C1C8)) return;
    psp_write32(r[PSP_S0] + BGM_SONG, 0);
    psp_frame_leave_top(16, 1);
    psp_return();
}

void psp_body_0009C1DC(uint32_t entry) {
    if (entry != 0x0009C1DC) psp_unresumable_entry(entry);
    name_lookup(kSongNames, kSongCount, 144, 0x0009C200, SOUND_REFUSE_SONG_ID);
}
void psp_body_0009C4A4(uint32_t entry) {
    if (entry != 0x0009C4A4) psp_unresumable_entry(entry);
    name_lookup(kBankNames, kBankCount, 288, 0x0009C4C8, SOUND_REFUSE_BANK_NAME);
}

// Song start: a0 controller, a1..t3 as the song interface's start (a2's
// low byte). A start after an earlier start forgets the remembered song.
void psp_body_0009C21C(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    if (entry != 0x0009C21C) psp_unresumable_entry(entry);
    psp_frame_enter_top(16, 0);
    const uint32_t c = r[PSP_A0];
    if (psp_read32(c + BGM_STARTED) == 1) psp_write32(c + BGM_SONG, 0);
    psp_write32(c + BGM_STARTED, 1);
    r[PSP_A0] = SOUND_SYSTEM;
    r[PSP_A2] &= 0xFF;
    if (psp_call_fn_ret(psp_func_00017BBC, 0x0009C294)) return;
    psp_frame_leave_top(16, 0);
    psp_return();
}

// Song change: a0 controller, a1 song id (0 = stop); v0 = 1.
void psp_body_0009C2A0(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    if (entry != 0x0009C2A0) psp_unresumable_entry(entry);
    psp_frame_enter_top(16, 2);
    r[PSP_S0] = r[PSP_A0];
    r[PSP_S1] = r[PSP_A1];
    if (r[PSP_S1] == 0) {
        psp_set_arg_list({r[PSP_S0], 10});
        if (psp_call_fn_ret(psp_func_0009C1AC, 0x0009C2F0)) return;
    } else if (r[PSP_S1] >= kSongCount) {
        sound_refuse(SOUND_REFUSE_SONG_ID, r[PSP_S1], kSongCount);
    } else {
        if (psp_read32(kStreamState) >= 6) psp_write32(r[PSP_S0] + BGM_SONG, 0);
        if (psp_read32(r[PSP_S0] + BGM_SONG) != r[PSP_S1]) {
            psp_write32(r[PSP_S0] + BGM_STARTED, 0);
            r[PSP_A1] = r[PSP_S1];
            if (psp_call_fn_ret(psp_func_0009C1DC, 0x0009C334)) return;
            const uint32_t volume = psp_read8(data_progress::globals::SYSTEM_VOLUME);
            psp_set_arg_list({r[PSP_S0], r[PSP_V0], 1, volume, volume, 0, 0, 0});
            if (psp_call_fn_ret(psp_func_0009C21C, 0x0009C358)) return;
            psp_write32(r[PSP_S0] + BGM_SONG, r[PSP_S1]);
            psp_write32(r[PSP_S0] + BGM_STARTED, 1);
        }
    }
    r[PSP_V0] = 1;
    psp_frame_leave_top(16, 2);
    psp_return();
}

// System sound: a1 sound id, at the save block's sound volume.
void psp_body_0009C380(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    if (entry != 0x0009C380) psp_unresumable_entry(entry);
    psp_frame_enter_top(16, 0);
    psp_set_arg_list({SOUND_VOICE_PLAYER, r[PSP_A1], psp_read8(data_progress::globals::SYSTEM_VOLUME)});
    if (psp_call_fn_ret(psp_func_00017288, 0x0009C3A4)) return;
    psp_frame_leave_top(16, 0);
    psp_return();
}

// Open the sound-bank archive: a1 heap arena id; v0 = its key, kept at +8.
void psp_body_0009C3B0(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    if (entry != 0x0009C3B0) psp_unresumable_entry(entry);
    psp_frame_enter_top(16, 1);
    r[PSP_S0] = r[PSP_A0];
    psp_set_arg_list({files_manager::globals::FILE_MANAGER, kArchivePath, r[PSP_A1] & 0xFFFF});
    if (psp_call_ret(files_manager::OPEN_ARCHIVE, 0x0009C3D8)) return;
    psp_write32(r[PSP_S0] + BGM_ARCHIVE, r[PSP_V0]);
    psp_frame_leave_top(16, 1);
    psp_return();
}

// Archive still loading: v0 = 1 while its request's status is 0.
void psp_body_0009C3EC(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    if (entry != 0x0009C3EC) psp_unresumable_entry(entry);
    psp_frame_enter_top(16, 0);
    psp_set_arg_list({files_manager::globals::FILE_MANAGER, psp_read32(r[PSP_A0] + BGM_ARCHIVE)});
    if (psp_call_ret(files_manager::STATUS_OR_READY, 0x0009C404)) return;
    r[PSP_V0] = r[PSP_V0] == 0 ? 1 : 0;
    psp_frame_leave_top(16, 0);
    psp_return();
}

// Release bank slots: a1 first slot; every later slot too. s0 = the
// controller, s1 = the slot.
void psp_func_0009C42C() {
    uint32_t* r = psp_cpu.gpr;
    psp_frame_enter_top(16, 2);
    r[PSP_S0] = r[PSP_A0];
    r[PSP_S1] = r[PSP_A1];
    psp_func_0009C460();
}
void psp_body_0009C460(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    if (entry != 0x0009C460) psp_unresumable_entry(entry);
    while ((int32_t)r[PSP_S1] < (int32_t)kSlotCount) {
        const uint32_t bank = psp_read32(slot_bank(r[PSP_S0], r[PSP_S1]));
        if (bank != 0) {
            psp_set_arg_list({SOUND_VOICE_PLAYER, bank});
            if (psp_call_fn_ret(psp_func_00016D5C, 0x0009C474)) return;
            psp_write32(slot_key(r[PSP_S0], r[PSP_S1]), 0);
            psp_write32(slot_bank(r[PSP_S0], r[PSP_S1]), 0);
        }
        r[PSP_S1] += 1;
        psp_preempt_check();
    }
    psp_frame_leave_top(16, 2);
    psp_return();
}

// Bank request: a0 controller, a1 request id; v0 = the slot's bank key.
// s0 = controller, s1 = id, s2 = key number, s3 = slot. The request jump
// table's targets set the key number and go on at the slot check.
void psp_body_0009C4E4(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    constexpr uint32_t kFrame = 32;
    static constexpr struct { uint32_t entry, key; } kArms[] = {
        {0x0009C57C, 50}, {0x0009C584, 51}, {0x0009C58C, 52}, {0x0009C594, 53},
        {0x0009C59C, 54}, {0x0009C5A4, 55}, {0x0009C5AC, 59},
    };
    uint32_t at = entry;
    if (at == 0x0009C4E4) {
        psp_frame_enter_top(kFrame, 4);
        const uint32_t id = r[PSP_S1] = r[PSP_A1];
        r[PSP_S0] = r[PSP_A0];
        if (id < 1000) {
            r[PSP_S2] = id;
            at = 0x0009C618;
        } else if (id >= 1040 && id <= 1050) {
            r[PSP_S2] = id - 1030;
            r[PSP_S3] = 2;
            at = 0;
        } else if (id >= 1070 && id <= 1073) {
            r[PSP_S2] = 9;
            r[PSP_S3] = 2;
            at = 0;
        } else if (id >= 1074 && id <= 1131) {
            r[PSP_S2] = ((id - 1074) >> 1) + 21;
            r[PSP_S3] = 2;
            at = 0;
        } else if (id >= 1132 && id <= 1144) {
            at = psp_read32(kRequestJumps + 4 * (id - 1132));
        } else if (id >= 1145 && id <= 1162) {
            r[PSP_S2] = ((id - 1145) >> 1) + 60;
            r[PSP_S3] = 2;
            at = 0;
        } else {
            r[PSP_V0] = 0;
            psp_frame_leave_top(kFrame, 4);
            psp_return();
            return;
        }
    }
    // The arms of the computed jump run here, in the request's frame.
    bool arm = false;
    for (const auto& a : kArms) {
        if (at == a.entry) {
            r[PSP_S2] = a.key;
            r[PSP_S3] = 2;
            arm = true;
        }
    }
    if (arm) {
        at = 0;
    } else if (at == 0x0009C5B4) {
        const uint32_t id = r[PSP_S1];
        r[PSP_S2] = id < 1144 ? ((id - 1138) >> 1) + 56 : ((id - 1145) >> 1) + 60;
        r[PSP_S3] = 2;
        at = 0;
    } else if (at == 0x0009C618) {
        const uint32_t k = r[PSP_S2];
        r[PSP_S3] = k < 6 ? 0 : k < 9 ? 1 : 2;
        at = 0;
    } else if (at != 0) {
        if (entry == 0x0009C4E4) {
            psp_dispatch(at);
            return;
        }
        psp_unresumable_entry(entry);
    }
    if (r[PSP_S2] >= kBankCount) {
        // Key numbers past the bank name table name no bank.
        sound_refuse(SOUND_REFUSE_BANK_NAME, r[PSP_S2], kBankCount);
        r[PSP_V0] = 0;
        psp_frame_leave_top(kFrame, 4);
        psp_return();
        return;
    }
    const uint32_t s = r[PSP_S3];
    if (psp_read32(slot_key(r[PSP_S0], s)) == r[PSP_S2]) {
        r[PSP_V0] = psp_read32(slot_bank(r[PSP_S0], s));
        psp_frame_leave_top(kFrame, 4);
        psp_return();
        return;
    }
    if (s == 0) {
        if (psp_call_fn_ret(psp_func_00017250, 0x0009C690)) return;
    }
    psp_set_arg_list({r[PSP_S0], r[PSP_S3]});
    if (psp_call_fn_ret(psp_func_0009C42C, 0x0009C6A0)) return;
    psp_write32(slot_key(r[PSP_S0], r[PSP_S3]), r[PSP_S2]);
    r[PSP_A1] = r[PSP_S2];
    if (psp_call_fn_ret(psp_func_0009C4A4, 0x0009C6B0)) return;
    psp_set_arg_list({SOUND_VOICE_PLAYER, r[PSP_V0], psp_read32(r[PSP_S0] + BGM_ARCHIVE), 0});
    if (psp_call_fn_ret(psp_func_00016B3C, 0x0009C6C4)) return;
    psp_write32(slot_bank(r[PSP_S0], r[PSP_S3]), r[PSP_V0]);
    psp_frame_leave_top(kFrame, 4);
    psp_return();
}

#define CUE(body, a) void psp_func_##a() { psp_body_##body(0x##a); }
#define CUE_AT(body, a) void psp_at_##a() { psp_body_##body(0x##a); }
CUE(0009C164, 0009C164) CUE_AT(0009C164, 0009C198)
CUE(0009C1AC, 0009C1AC) CUE_AT(0009C1AC, 0009C1C8)
CUE(0009C1DC, 0009C1DC) CUE_AT(0009C1DC, 0009C200)
CUE(0009C21C, 0009C21C) CUE_AT(0009C21C, 0009C260) CUE_AT(0009C21C, 0009C294)
CUE(0009C2A0, 0009C2A0) CUE_AT(0009C2A0, 0009C2E4) CUE_AT(0009C2A0, 0009C2F0) CUE_AT(0009C2A0, 0009C310)
CUE_AT(0009C2A0, 0009C314) CUE_AT(0009C2A0, 0009C334) CUE_AT(0009C2A0, 0009C358) CUE_AT(0009C2A0, 0009C360)
CUE(0009C380, 0009C380) CUE_AT(0009C380, 0009C3A4)
CUE(0009C3B0, 0009C3B0) CUE_AT(0009C3B0, 0009C3D8)
CUE(0009C3EC, 0009C3EC) CUE_AT(0009C3EC, 0009C404) CUE_AT(0009C3EC, 0009C41C)
CUE(0009C460, 0009C460) CUE_AT(0009C460, 0009C474) CUE_AT(0009C460, 0009C48C) CUE_AT(0009C460, 0009C47C)
CUE(0009C4A4, 0009C4A4) CUE_AT(0009C4A4, 0009C4C8)
CUE(0009C4E4, 0009C4E4) CUE_AT(0009C4E4, 0009C52C) CUE_AT(0009C4E4, 0009C548) CUE_AT(0009C4E4, 0009C5B8)
CUE_AT(0009C4E4, 0009C5D0) CUE_AT(0009C4E4, 0009C5E8) CUE_AT(0009C4E4, 0009C5F0) CUE_AT(0009C4E4, 0009C5F8)
CUE_AT(0009C4E4, 0009C61C) CUE_AT(0009C4E4, 0009C62C) CUE_AT(0009C4E4, 0009C63C) CUE_AT(0009C4E4, 0009C640)
CUE_AT(0009C4E4, 0009C664) CUE_AT(0009C4E4, 0009C684) CUE_AT(0009C4E4, 0009C698) CUE_AT(0009C4E4, 0009C690)
CUE_AT(0009C4E4, 0009C6A0) CUE_AT(0009C4E4, 0009C6B0) CUE_AT(0009C4E4, 0009C6C4)
CUE(0009C4E4, 0009C57C) CUE(0009C4E4, 0009C584) CUE(0009C4E4, 0009C58C) CUE(0009C4E4, 0009C594)
CUE(0009C4E4, 0009C59C) CUE(0009C4E4, 0009C5A4) CUE(0009C4E4, 0009C5AC) CUE(0009C4E4, 0009C5B4)
CUE(0009C4E4, 0009C618)
