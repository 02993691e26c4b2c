// The stream player's decode thread: one ATRAC decode per turn into a PCM
// buffer on its own stack, blocks of at least 2048 samples to the song's
// PCM channel, a refill of the stream buffer through the file manager when
// the undecoded frames run low, and one vertical blank per turn. Also the
// refill check (the song request's status, keeping the file-error flag)
// and the refill request.
#include "guest/audio/sound/stream.h"
#include "guest/files/manager/exports.h"

namespace {

// The thread's frame: the file manager at +0, three spilled constants at
// +4..+0xC while a block is written, s0-s7, fp and ra from +0x10.
constexpr uint32_t kFrame = 0x99F0;
constexpr uint32_t kSaveAt = 0x10, kRaAt = 0x34;
constexpr uint32_t kEndFlag = 0x19A8, kRemain = 0x19AC, kCount = 0x19B0, kErrorInfo = 0x19B4;
constexpr uint32_t kBufferFrom = 0x19F4;
constexpr uint32_t kNoMoreData = 0x80630023;
constexpr uint32_t kBlockMin = 0x800, kCompactAt = 0x1800, kReadCap = 0x10000;

// Loop registers: s0 = player, s1 = samples filled, s2 = samples played,
// s3 = PCM buffer, s4 = refill pending, s5 = refill threshold, s6/s7/fp =
// the constants -2, -1 and 0x80630023.
void save_regs() {
    uint32_t* r = psp_cpu.gpr;
    for (int i = 0; i < 8; ++i) psp_write32(r[PSP_SP] + kSaveAt + 4 * i, r[PSP_S0 + i]);
    psp_write32(r[PSP_SP] + kSaveAt + 32, r[PSP_FP]);
    psp_write32(r[PSP_SP] + kRaAt, r[PSP_RA]);
}
void restore_regs() {
    uint32_t* r = psp_cpu.gpr;
    for (int i = 0; i < 8; ++i) r[PSP_S0 + i] = psp_read32(r[PSP_SP] + kSaveAt + 4 * i);
    r[PSP_FP] = psp_read32(r[PSP_SP] + kSaveAt + 32);
    r[PSP_RA] = psp_read32(r[PSP_SP] + kRaAt);
}

// The refill check's frame: the file manager, the hash, the player, ra.
constexpr uint32_t kCheckFrame = 16;
// The refill request's frame: three info words, s0 at +0x0C, ra at +0x10.
constexpr uint32_t kRefillFrame = 32;

} // namespace

// Thread entry: a0 argument length, a1 argument block (its first word is
// the player), and the loop head. Ends with sceKernelExitThread(0).
void psp_body_00016040(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    if (entry == 0x00016040) {
        r[PSP_SP] -= kFrame;
        save_regs();
        const uint32_t sp = r[PSP_SP];
        r[PSP_S0] = psp_read32(r[PSP_A1]);
        psp_write32(sp + kEndFlag, 0);
        r[PSP_S3] = (sp + kBufferFrom) & ~63u;
        r[PSP_S1] = r[PSP_S2] = r[PSP_S4] = 0;
        r[PSP_S6] = 0xFFFFFFFEu;
        r[PSP_S7] = 0xFFFFFFFFu;
        r[PSP_FP] = kNoMoreData;
        psp_set_arg_list({psp_read32(r[PSP_S0] + STR_ATRAC), sp + kRemain});
        if (psp_call_fn_ret(psp_import_sceAtracGetRemainFrame, 0x0001609C)) return;
        psp_div(psp_read32(r[PSP_SP] + kRemain), 2);
        r[PSP_S5] = (int32_t)psp_cpu.lo <= 0 ? 1 : psp_cpu.lo;
        psp_set_arg_list({r[PSP_S0], STRB_PAUSED});
        if (psp_call_fn_ret(psp_func_00017F0C, 0x000160BC)) return;
        psp_write32(r[PSP_SP], files_manager::globals::FILE_MANAGER);
    } else if (entry != 0x000160E8) {
        psp_unresumable_entry(entry);
    }
    for (;;) {
        const uint32_t sp = r[PSP_SP];
        psp_set_arg_list({r[PSP_S0], STRB_STARTED | STRB_FADING_IN | STRB_FADING_OUT});
        if (psp_call_fn_ret(psp_func_00017F54, 0x000160F0)) return;
        if (r[PSP_V0] == 0) break;
        psp_set_arg_list({r[PSP_S0], STRB_PAUSED});
        if (psp_call_fn_ret(psp_func_00017F54, 0x00016100)) return;
        if (r[PSP_V0] == 0) {
            if (r[PSP_S4] != 0) {
                psp_set_arg_list({r[PSP_S0], psp_read32(r[PSP_S0] + STR_REQUEST)});
                if (psp_call_fn_ret(psp_func_00015F44, 0x0001611C)) return;
                if (r[PSP_V0] == 1) {
                    r[PSP_S4] = 0;
                    psp_set_arg_list({psp_read32(r[PSP_SP]), psp_read32(r[PSP_S0] + STR_REQUEST)});
                    if (psp_call_ret(files_manager::SIZE, 0x0001613C)) return;
                    psp_set_arg_list({psp_read32(r[PSP_S0] + STR_ATRAC), r[PSP_V0]});
                    if (psp_call_fn_ret(psp_import_sceAtracAddStreamData, 0x00016148)) return;
                } else if (r[PSP_V0] != 0) {
                    break;
                }
            }
            psp_set_arg_list({psp_read32(r[PSP_S0] + STR_ATRAC), r[PSP_S3] + 4 * r[PSP_S1], sp + kCount, sp + kEndFlag,
                              sp + kRemain});
            if (psp_call_fn_ret(psp_import_sceAtracDecodeData, 0x0001615C)) return;
            if ((int32_t)r[PSP_V0] < 0 && r[PSP_V0] != r[PSP_FP]) {
                psp_set_arg_list({psp_read32(r[PSP_S0] + STR_ATRAC), r[PSP_SP] + kErrorInfo});
                if (psp_call_fn_ret(psp_import_sceAtracGetInternalErrorInfo, 0x00016174)) return;
                break;
            }
            r[PSP_S1] += psp_read32(r[PSP_SP] + kCount);
            if ((int32_t)(r[PSP_S1] - r[PSP_S2]) >= (int32_t)kBlockMin) {
                // The block length needs a register across the calls.
                psp_write32(r[PSP_SP] + 4, r[PSP_S6]);
                psp_write32(r[PSP_SP] + 8, r[PSP_S7]);
                psp_write32(r[PSP_SP] + 12, r[PSP_FP]);
                r[PSP_S6] = (r[PSP_S1] - r[PSP_S2]) & ~63u;
                r[PSP_A0] = r[PSP_S0];
                if (psp_call_fn_ret(psp_func_00017F84, 0x0001619C)) return;
                psp_set_arg_list({r[PSP_V0], r[PSP_S6]});
                if (psp_call_fn_ret(psp_func_000CBE14, 0x000161CC)) return;
                r[PSP_A0] = r[PSP_S0];
                if (psp_call_fn_ret(psp_func_00017F7C, 0x000161D8)) return;
                r[PSP_S7] = r[PSP_V0];
                r[PSP_A0] = r[PSP_S0];
                if (psp_call_fn_ret(psp_func_00017F84, 0x000161E0)) return;
                psp_set_arg_list({r[PSP_V0], r[PSP_S7], r[PSP_S7], r[PSP_S3] + 4 * r[PSP_S2]});
                if (psp_call_fn_ret(psp_func_000CBF54, 0x000161EC)) return;
                const uint32_t p = r[PSP_S0];
                psp_write32(p + STR_DECODED, psp_read32(p + STR_DECODED) + psp_read32(r[PSP_SP] + kCount));
                r[PSP_S2] += r[PSP_S6];
                r[PSP_S6] = psp_read32(r[PSP_SP] + 4);
                r[PSP_S7] = psp_read32(r[PSP_SP] + 8);
                r[PSP_FP] = psp_read32(r[PSP_SP] + 12);
            }
            if ((int32_t)r[PSP_S1] >= (int32_t)kCompactAt) {
                psp_set_arg_list({r[PSP_S3], r[PSP_S3] + 4 * r[PSP_S2], 4 * (r[PSP_S1] - r[PSP_S2])});
                if (psp_call_fn_ret(psp_import_000E4840, 0x00016234)) return;
                r[PSP_S1] -= r[PSP_S2];
                r[PSP_S2] = 0;
            }
            if (r[PSP_S4] == 0) {
                const uint32_t remain = psp_read32(r[PSP_SP] + kRemain);
                if ((int32_t)remain <= (int32_t)r[PSP_S5] && remain != r[PSP_S7] && remain != r[PSP_S6]) {
                    r[PSP_A0] = r[PSP_S0];
                    if (psp_call_fn_ret(psp_func_00015FD4, 0x00016254)) return;
                    r[PSP_S4] = 1;
                }
            }
        }
        if (psp_call_fn_ret(psp_import_sceDisplayWaitVblankStartCB, 0x00016288)) return;
        if (psp_read32(r[PSP_SP] + kEndFlag) != 0) break;
        psp_preempt_check();
    }
    r[PSP_A0] = r[PSP_S0];
    if (psp_call_fn_ret(psp_func_00017F84, 0x000162A0)) return;
    psp_set_arg_list({r[PSP_V0], 0, 0, 0});
    if (psp_call_fn_ret(psp_func_000CBF54, 0x000162A8)) return;
    psp_write8(r[PSP_S0] + STR_MODE, 6);
    r[PSP_A0] = 0;
    if (psp_call_fn_ret(psp_import_sceKernelExitThread, 0x000162BC)) return;
    // The exit does not come back on the handheld; a host that lets it
    // return leaves as the frame's epilogue would.
    restore_regs();
    r[PSP_SP] += kFrame;
    r[PSP_V0] = 0;
    psp_return();
}

// Refill check: a0 player, a1 request hash; v0 = the request's status
// (1 finished, 0 reading, -1 not listed). A read error raises the player's
// file-error flag; seeing the request finished or gone again lowers it and
// tells the file manager's scenes through its byte +0x50.
void psp_body_00015F44(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    switch (entry) {
    case 0x00015F44:
        r[PSP_SP] -= kCheckFrame;
        psp_write32(r[PSP_SP] + 12, r[PSP_RA]);
        psp_write32(r[PSP_SP] + 0, files_manager::globals::FILE_MANAGER);
        psp_write32(r[PSP_SP] + 4, r[PSP_A1]);
        psp_write32(r[PSP_SP] + 8, r[PSP_A0]);
        psp_set_arg_list({files_manager::globals::FILE_MANAGER, r[PSP_A1]});
        if (psp_call_ret(files_manager::LOAD_RESULT, 0x00015F64)) return;
        [[fallthrough]];
    case 0x00015F64:
        if (r[PSP_V0] == 0 || r[PSP_V0] == 0xFFFFFFFFu) goto gone;
        if (r[PSP_V0] == 0xFFFFFFFEu) goto status;
        [[fallthrough]];
    case 0x00015F90:
        psp_write32(psp_read32(r[PSP_SP] + 8) + STR_FILE_ERROR, 1);
        goto status;
    case 0x00015F98:
    gone:
        if (psp_read32(psp_read32(r[PSP_SP] + 8) + STR_FILE_ERROR) != 0) psp_write8(FM_MISSING_FLAG, 1);
        [[fallthrough]];
    case 0x00015FA8:
        psp_write32(psp_read32(r[PSP_SP] + 8) + STR_FILE_ERROR, 0);
        [[fallthrough]];
    case 0x00015FB8:
    case 0x00015FBC:
    case 0x00015FC0:
    status:
        psp_set_arg_list({psp_read32(r[PSP_SP]), psp_read32(r[PSP_SP] + 4)});
        if (psp_call_ret(files_manager::STATUS_OR_NONE, 0x00015FC8)) return;
        [[fallthrough]];
    case 0x00015FC8:
        r[PSP_RA] = psp_read32(r[PSP_SP] + 12);
        r[PSP_SP] += kCheckFrame;
        psp_return();
        return;
    default:
        psp_unresumable_entry(entry);
    }
}

// Refill request: a0 player. Asks the decoder where the next piece goes,
// how much it wants (at most 64 KB a read) and from which file offset, and
// has the file manager read it. s0 = player.
void psp_body_00015FD4(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    switch (entry) {
    case 0x00015FD4:
        psp_frame_enter(kRefillFrame, 1, 0x0C, 0x10);
        r[PSP_S0] = r[PSP_A0];
        psp_set_arg_list({psp_read32(r[PSP_S0] + STR_ATRAC), r[PSP_SP], r[PSP_SP] + 4, r[PSP_SP] + 8});
        if (psp_call_fn_ret(psp_import_sceAtracGetStreamDataInfo, 0x00015FF8)) return;
        [[fallthrough]];
    case 0x00015FF8: {
        if ((int32_t)r[PSP_V0] < 0) {
            psp_frame_leave(kRefillFrame, 1, 0x0C, 0x10);
            psp_return();
            return;
        }
        uint32_t n = psp_read32(r[PSP_SP] + 4);
        if (n > kReadCap) n = kReadCap;
        psp_set_arg_list({files_manager::globals::FILE_MANAGER, psp_read32(r[PSP_S0] + STR_REQUEST),
                          psp_read32(r[PSP_SP]), n, psp_read32(r[PSP_SP] + 8)});
        if (psp_call_ret(files_manager::RESTART_READ_WINDOW, 0x00016014)) return;
        [[fallthrough]];
    }
    case 0x00016014:
    case 0x00016030:
        psp_frame_leave(kRefillFrame, 1, 0x0C, 0x10);
        psp_return();
        return;
    default:
        psp_unresumable_entry(entry);
    }
}

void psp_func_00016040() { psp_body_00016040(0x00016040); }
void psp_func_000160E8() { psp_body_00016040(0x000160E8); }
#define STREAM_AT(body, a) void psp_at_##a() { psp_body_##body(0x##a); }
#define STREAM_FN(body, a) void psp_func_##a() { psp_body_##body(0x##a); }
STREAM_AT(00016040, 0001609C) STREAM_AT(00016040, 000160BC) STREAM_AT(00016040, 000160C8)
STREAM_AT(00016040, 000160F0) STREAM_AT(00016040, 00016100) STREAM_AT(00016040, 0001611C)
STREAM_AT(00016040, 0001613C) STREAM_AT(00016040, 00016148) STREAM_AT(00016040, 00016150)
STREAM_AT(00016040, 0001615C) STREAM_AT(00016040, 00016174) STREAM_AT(00016040, 00016194)
STREAM_AT(00016040, 0001619C) STREAM_AT(00016040, 000161CC) STREAM_AT(00016040, 000161D8)
STREAM_AT(00016040, 000161E0) STREAM_AT(00016040, 000161EC) STREAM_AT(00016040, 000161F8)
STREAM_AT(00016040, 00016210) STREAM_AT(00016040, 00016234) STREAM_AT(00016040, 00016254)
STREAM_AT(00016040, 00016258) STREAM_AT(00016040, 00016288) STREAM_AT(00016040, 0001628C)
STREAM_AT(00016040, 00016294) STREAM_AT(00016040, 000162A0) STREAM_AT(00016040, 000162A8)
STREAM_AT(00016040, 000162BC) STREAM_AT(00016040, 000162CC)
STREAM_FN(00015F44, 00015F44) STREAM_FN(00015F44, 00015F90) STREAM_FN(00015F44, 00015F98)
STREAM_FN(00015F44, 00015FBC) STREAM_FN(00015F44, 00015FC0)
STREAM_AT(00015F44, 00015F64) STREAM_AT(00015F44, 00015FA8) STREAM_AT(00015F44, 00015FB8)
STREAM_AT(00015F44, 00015FC8)
STREAM_FN(00015FD4, 00015FD4)
STREAM_AT(00015FD4, 00015FF8) STREAM_AT(00015FD4, 00016014) STREAM_AT(00015FD4, 00016030)
#undef STREAM_AT
#undef STREAM_FN
