// The PCM channel library: three direct output slots on hardware channels
// that callers feed with their own stereo blocks, and the eight software
// channel records of the library's mixer, which owns a fourth channel.
#include "guest/audio/sound/sound.h"

namespace {

// The start-up returns this code in two cases: when the library is already running, and when the
// firmware refuses any of the four channels. A caller cannot tell the two apart by the result.
constexpr uint32_t kAlready = 0x80440001;
constexpr uint32_t kNotReady = 0x80440002;
constexpr uint32_t kBadChannel = 0x80440005;
constexpr uint32_t kBadVolume = 0x8044000A;
constexpr uint32_t kBadSlot = 0x80440010;
constexpr uint32_t kBadLength = 0x80440011;

// The start-up's frame: s0-s4 at +0..+16, ra at +20.
constexpr uint32_t kInitFrame = 32, kInitRa = 20;
// The slot functions keep ra at +12 of a 16-byte frame; the shutdown also
// s0 and s1 at +0 and +4.
constexpr uint32_t kFrame = 16, kRa = 12;

uint32_t slot_channel(uint32_t slot) { return psp_read32(PCM_SLOTS + 4 * slot); }

} // namespace

// Start-up: s0 = the slot being reserved (or, on the failure path, the
// number of slots still to release); v1 = the result the epilogue returns.
void psp_body_000CB3F8(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    // Each case after the first is the address at which a guest call returns. When a call sets
    // unwind, the function leaves at once and is entered again later at that case, so nothing may
    // be kept in host locals across a call.
    switch (entry) {
    case 0x000CB3F8:
        psp_frame_enter(kInitFrame, 5, 0, kInitRa);
        // A second start-up must not touch the records or reserve more channels, so it goes
        // straight to the shared epilogue, which also undoes the frame entered above.
        if (psp_read32(PCM_READY) != 0) {
            r[PSP_V1] = kAlready;
            psp_func_000CB4D4();
            return;
        }
        // The fill, the block decoder and the mixer reach their buffers through these two
        // pointers, so they are set before any channel can play.
        psp_write32(PCM_DECODE_PTR, PCM_DECODE);
        psp_write32(PCM_STAGING_PTR, PCM_STAGING);
        // Zeroed records have state 0, which the mixer skips, so all eight software channels start
        // idle.
        psp_set_arg_list({PCM_CURRENT, 0, 8 * MIX_RECORD});
        psp_call_fn_at(psp_import_000E4838, 0x000CB454);
        if (psp_cpu.unwind) return;
        [[fallthrough]];
    case 0x000CB454:
        psp_set_arg_list({PCM_PENDING, 0, 8 * MIX_RECORD});
        psp_call_fn_at(psp_import_000E4838, 0x000CB468);
        if (psp_cpu.unwind) return;
        [[fallthrough]];
    case 0x000CB468:
        // Channel -1 asks the firmware for any free one, and format 0 is stereo. The 448 samples
        // are one full mixer buffer, 16 blocks of 28 frames.
        psp_set_arg_list({0xFFFFFFFFu, 448, 0});
        psp_call_fn_at(psp_import_sceAudioChReserve, 0x000CB480);
        if (psp_cpu.unwind) return;
        [[fallthrough]];
    case 0x000CB480:
        psp_write32(PCM_MIXER_CHANNEL, r[PSP_V0]);
        // Nothing has been reserved yet at this point, so the failure path is entered behind its
        // release calls and only sets the result.
        if ((int32_t)r[PSP_V0] < 0) {
            psp_func_000CB51C();
            return;
        }
        r[PSP_S0] = 0;
        psp_func_000CB49C();
        return;
    default:
        psp_unresumable_entry(entry);
    }
}

// Reservation of slots s0..2, and on a failure the release of the slots
// already reserved, last first, then of the mixer's channel.
void psp_body_000CB49C(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    switch (entry) {
    case 0x000CB49C:
        // The case label inside the loop lets a resumed reservation go on in the middle of an
        // iteration. The slot number survives because it lives in s0, not in a host variable.
        for (;;) {
            // The slots start with 256 stereo samples per block; a caller changes that through the
            // data length function below.
            psp_set_arg_list({0xFFFFFFFFu, 256, 0});
            psp_call_fn_at(psp_import_sceAudioChReserve, 0x000CB4B0);
            if (psp_cpu.unwind) return;
            [[fallthrough]];
    case 0x000CB4B0:
            psp_write32(PCM_SLOTS + 4 * r[PSP_S0], r[PSP_V0]);
            // A negative result leaves s0 at the slot that failed. If slot 2 fails, s0 is 2 and
            // the release loop frees slots 1 and 0, then the mixer's channel.
            if ((int32_t)r[PSP_V0] < 0) {
                psp_func_000CB504();
                return;
            }
            r[PSP_S0] += 1;
            if (r[PSP_S0] >= 3) break;
            psp_preempt_check();
        }
        // The library counts as started only once all four channels are held. The shutdown tests
        // for exactly this value.
        psp_write32(PCM_READY, 1);
        r[PSP_V1] = 0;
        psp_func_000CB4D4();
        return;
    case 0x000CB504:
        for (;;) {
            if (r[PSP_S0] == 0) break;
            // The count goes down before the table is read, so the failed slot, whose entry holds
            // an error code instead of a channel, is never released.
            r[PSP_S0] -= 1;
            r[PSP_A0] = slot_channel(r[PSP_S0]);
            psp_call_fn_at(psp_import_sceAudioChRelease, 0x000CB4F8);
            if (psp_cpu.unwind) return;
            [[fallthrough]];
    case 0x000CB4F8:
            psp_preempt_check();
        }
        r[PSP_A0] = psp_read32(PCM_MIXER_CHANNEL);
        psp_call_fn_at(psp_import_sceAudioChRelease, 0x000CB50C);
        if (psp_cpu.unwind) return;
        [[fallthrough]];
    case 0x000CB50C:
    case 0x000CB514:
    case 0x000CB51C:
        r[PSP_V1] = kAlready;
        [[fallthrough]];
    case 0x000CB4D4:
        // Epilogue shared by success, refusal and failure. It expects the result in v1 and the
        // start-up's frame still on the stack.
        r[PSP_V0] = r[PSP_V1];
        psp_frame_leave(kInitFrame, 5, 0, kInitRa);
        psp_return();
        return;
    default:
        psp_unresumable_entry(entry);
    }
}

// Set data length: a0 slot, a1 samples (64..65472, a multiple of 64).
void psp_body_000CBE14(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    if (entry == 0x000CBE14) {
        psp_frame_enter(kFrame, 0, 0, kRa);
        // The length test that follows is unsigned, so one comparison covers both ends: 32 - 64
        // wraps to a huge value and fails, while 65472 - 64 = 0xFF80 just passes. A length of 100
        // is in range but fails the multiple test, as 100 & 0x3F is 36.
        if (r[PSP_A0] >= 3) r[PSP_V0] = kBadSlot;
        else if (r[PSP_A1] - 64 > 0xFF80u || (r[PSP_A1] & 0x3F) != 0) r[PSP_V0] = kBadLength;
        else {
            r[PSP_A0] = slot_channel(r[PSP_A0]);
            // The firmware's own result stays in v0 and is what the caller gets; both resume
            // addresses go directly to the epilogue for that reason.
            psp_call_fn_at(psp_import_sceAudioSetChannelDataLen, 0x000CBE70);
            if (psp_cpu.unwind) return;
        }
    } else if (entry != 0x000CBE70 && entry != 0x000CBE74) {
        psp_unresumable_entry(entry);
    }
    psp_frame_leave(kFrame, 0, 0, kRa);
    psp_return();
}

// Panned blocking output: a0 slot, a1/a2 left/right volume (at most
// 0x8000), a3 block. Returns once the firmware has taken the block.
void psp_body_000CBF54(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    if (entry == 0x000CBF54) {
        psp_frame_enter(kFrame, 0, 0, kRa);
        // The slot is tested before the volumes, so a call with both wrong reports the slot. The
        // volume comparison is unsigned, which also turns away negative values.
        if (r[PSP_A0] >= 3) r[PSP_V0] = kBadSlot;
        else if (r[PSP_A1] > 0x8000u || r[PSP_A2] > 0x8000u) r[PSP_V0] = kBadVolume;
        else {
            // Only a0 changes, from slot to hardware channel; the volumes and the block pointer
            // are already in the registers the firmware call expects.
            r[PSP_A0] = slot_channel(r[PSP_A0]);
            psp_call_fn_at(psp_import_sceAudioOutputPannedBlocking, 0x000CBFA8);
            if (psp_cpu.unwind) return;
        }
    } else if (entry != 0x000CBFA8 && entry != 0x000CBFAC) {
        psp_unresumable_entry(entry);
    }
    psp_frame_leave(kFrame, 0, 0, kRa);
    psp_return();
}

// Rest length: a0 slot. The start leaves v1 = the high half of the slot
// table's address and a1 = 4 x slot for the piece behind it.
void psp_func_000CC1B8() {
    uint32_t* r = psp_cpu.gpr;
    r[PSP_V1] = 0x100000;
    // The index is scaled before the slot is checked, but the table is read only after the check
    // in the next piece.
    r[PSP_A1] = 4 * r[PSP_A0];
    psp_func_000CC1C0();
}
void psp_body_000CC1C0(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    if (entry == 0x000CC1C0) {
        psp_frame_enter(kFrame, 0, 0, kRa);
        if (r[PSP_A0] >= 3) r[PSP_V0] = kBadSlot;
        else {
            // The table address is 0x100000 - 0x43EC = 0xFBC14, so slot 2 reads the word at
            // 0xFBC1C. Both v1 and a1 must have been set by the code before this entry.
            r[PSP_A0] = psp_read32(r[PSP_V1] + r[PSP_A1] - 0x43EC);
            psp_call_fn_at(psp_import_sceAudioGetChannelRestLength, 0x000CC1E8);
            if (psp_cpu.unwind) return;
        }
    } else if (entry != 0x000CC1E8) {
        psp_unresumable_entry(entry);
    }
    psp_frame_leave(kFrame, 0, 0, kRa);
    psp_return();
}

// Record state: a0 software channel.
void psp_func_000CBAE8() {
    uint32_t* r = psp_cpu.gpr;
    // A state of 0 means idle. The error code has its top bit set, so it reads as a negative
    // number.
    r[PSP_V0] = r[PSP_A0] >= 8 ? kBadChannel : psp_read32(PCM_CURRENT + MIX_RECORD * r[PSP_A0] + MIX_STATE);
    psp_return();
}
void psp_at_000CBB0C() { psp_return(); }

// Stop or clear: a playing channel fades out into the pending record's
// silence; an idle one forgets its position and history.
void psp_body_000CBD94(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    // The channel is taken from a0 at every entry, so a0 must still hold it when the function is
    // entered at a later address.
    const uint32_t n = r[PSP_A0];
    switch (entry) {
    case 0x000CBD94: {
        if (n >= 8) {
            r[PSP_V0] = kBadChannel;
            break;
        }
        const uint32_t cur = PCM_CURRENT + MIX_RECORD * n, pend = PCM_PENDING + MIX_RECORD * n;
        // The current record keeps its state here, so the mixer goes on playing it while the level
        // falls. When the fade length has run out, the mixer copies the zeroed state, position and
        // history from the pending record and leaves the volumes alone.
        if (psp_read32(cur + MIX_STATE) != 0) {
            psp_write32(pend + MIX_W44, 0);
            psp_write32(pend + MIX_STATE, 0);
            psp_write32(cur + MIX_FLAGS, psp_read32(cur + MIX_FLAGS) | MIXF_TAKE_PLAY | MIXF_FADE);
            psp_write32(pend + MIX_POS, 0);
            psp_write16(pend + MIX_HIST1, 0);
            psp_write16(pend + MIX_HIST2, 0);
            psp_write32(pend + MIX_W40, 0);
            r[PSP_V0] = 0;
            break;
        }
        [[fallthrough]];
    }
    // The mixer passes over a channel with state 0, so the current record can be reset directly
    // without a fade or the pending record.
    case 0x000CBDFC: {
        const uint32_t cur = PCM_CURRENT + MIX_RECORD * n;
        psp_write32(cur + MIX_W44, 0);
        psp_write32(cur + MIX_POS, 0);
        psp_write16(cur + MIX_HIST1, 0);
        psp_write16(cur + MIX_HIST2, 0);
        psp_write32(cur + MIX_W40, 0);
        [[fallthrough]];
    }
    case 0x000CBDF0:
        r[PSP_V0] = 0;
        [[fallthrough]];
    case 0x000CBDF4:
        break;
    default:
        psp_unresumable_entry(entry);
    }
    psp_return();
}

// Shutdown: s0 = the slot being released; the epilogue returns a0.
void psp_body_000CBFBC(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    if (entry == 0x000CBFBC) {
        psp_frame_enter(kFrame, 2, 0, kRa);
        // Without a completed start-up there are no channels to give back, so the call ends with
        // an error before any release.
        if (psp_read32(PCM_READY) != 1) {
            r[PSP_A0] = kNotReady;
            psp_func_000CC028();
            return;
        }
        // The mixer's channel goes first, then slots 0 to 2. The results of the releases are
        // ignored, and the shutdown reports 0 once it has begun.
        r[PSP_A0] = psp_read32(PCM_MIXER_CHANNEL);
        psp_call_fn_at(psp_import_sceAudioChRelease, 0x000CBFF0);
        if (psp_cpu.unwind) return;
    } else if (entry != 0x000CBFF0) {
        psp_unresumable_entry(entry);
    }
    r[PSP_S0] = 0;
    psp_func_000CC000();
}
void psp_body_000CC000(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    switch (entry) {
    case 0x000CC000:
        for (;;) {
            r[PSP_A0] = slot_channel(r[PSP_S0]);
            psp_call_fn_at(psp_import_sceAudioChRelease, 0x000CC008);
            if (psp_cpu.unwind) return;
            [[fallthrough]];
    case 0x000CC008:
            r[PSP_S0] += 1;
            [[fallthrough]];
    case 0x000CC010:
            // The entry just above arrives here without counting a slot, whereas a return from the
            // release call counts one first.
            if (r[PSP_S0] >= 3) break;
            psp_preempt_check();
        }
        psp_write32(PCM_DECODE_PTR, 0);
        // Clearing this word lets the start-up run again, since it refuses while the word is
        // nonzero.
        psp_write32(PCM_READY, 0);
        psp_write32(PCM_STAGING_PTR, 0);
        r[PSP_A0] = 0;
        [[fallthrough]];
    case 0x000CC028:
        // The refusal also ends here, which is why the result travels in a0 up to this point.
        r[PSP_V0] = r[PSP_A0];
        psp_frame_leave(kFrame, 2, 0, kRa);
        psp_return();
        return;
    default:
        psp_unresumable_entry(entry);
    }
}

// Each guest address that can be called or resumed has its own function, which passes the address
// to the body as the case to enter. A new case in a body needs a matching function here.
void psp_func_000CB3F8() { psp_body_000CB3F8(0x000CB3F8); }
void psp_at_000CB454() { psp_body_000CB3F8(0x000CB454); }
void psp_at_000CB468() { psp_body_000CB3F8(0x000CB468); }
void psp_at_000CB480() { psp_body_000CB3F8(0x000CB480); }
void psp_func_000CB49C() { psp_body_000CB49C(0x000CB49C); }
void psp_at_000CB4B0() { psp_body_000CB49C(0x000CB4B0); }
void psp_at_000CB4F8() { psp_body_000CB49C(0x000CB4F8); }
void psp_func_000CB504() { psp_body_000CB49C(0x000CB504); }
void psp_at_000CB50C() { psp_body_000CB49C(0x000CB50C); }
void psp_func_000CB514() { psp_body_000CB49C(0x000CB514); }
void psp_func_000CB51C() { psp_body_000CB49C(0x000CB51C); }
void psp_func_000CB4D4() { psp_body_000CB49C(0x000CB4D4); }
void psp_func_000CBE14() { psp_body_000CBE14(0x000CBE14); }
void psp_at_000CBE70() { psp_body_000CBE14(0x000CBE70); }
void psp_at_000CBE74() { psp_body_000CBE14(0x000CBE74); }
void psp_func_000CBF54() { psp_body_000CBF54(0x000CBF54); }
void psp_at_000CBFA8() { psp_body_000CBF54(0x000CBFA8); }
void psp_at_000CBFAC() { psp_body_000CBF54(0x000CBFAC); }
void psp_func_000CC1C0() { psp_body_000CC1C0(0x000CC1C0); }
void psp_at_000CC1E8() { psp_body_000CC1C0(0x000CC1E8); }
void psp_func_000CBD94() { psp_body_000CBD94(0x000CBD94); }
void psp_at_000CBDFC() { psp_body_000CBD94(0x000CBDFC); }
void psp_func_000CBDF0() { psp_body_000CBD94(0x000CBDF0); }
void psp_func_000CBDF4() { psp_body_000CBD94(0x000CBDF4); }
void psp_func_000CBFBC() { psp_body_000CBFBC(0x000CBFBC); }
void psp_at_000CBFF0() { psp_body_000CBFBC(0x000CBFF0); }
void psp_func_000CC000() { psp_body_000CC000(0x000CC000); }
void psp_at_000CC008() { psp_body_000CC000(0x000CC008); }
void psp_at_000CC010() { psp_body_000CC000(0x000CC010); }
void psp_func_000CC028() { psp_body_000CC000(0x000CC028); }
