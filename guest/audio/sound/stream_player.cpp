// The background-song stream player's control operations: construction,
// open (or a deferred open while an earlier request or a file error is
// pending), start, stop with a fade, pause and resume, stop and release,
// destruction, and the play request and the seek that other parts of the
// game call.
#include "guest/audio/sound/stream.h"
#include "guest/files/manager/exports.h"
#include "guest/system/exports.h"

namespace {

constexpr uint32_t kThreadName = 0xE6708, kThreadEntry = 0x16040;
constexpr uint32_t kInitialTick = 0xE6700;
constexpr uint32_t kReadBuf = SOUND_SYSTEM + 0x840, kDecodeBuf = SOUND_SYSTEM + 0x844;

// Calls on the record in s0.
bool poll(uint32_t bits, uint32_t ret) {
    psp_set_arg_list({psp_cpu.gpr[PSP_S0], bits});
    return !psp_call_fn_ret(psp_func_00017F54, ret);
}
bool set_bits(uint32_t bits, uint32_t ret) {
    psp_set_arg_list({psp_cpu.gpr[PSP_S0], bits});
    return !psp_call_fn_ret(psp_func_00017EF0, ret);
}
bool clear_bits(uint32_t bits, uint32_t ret) {
    psp_set_arg_list({psp_cpu.gpr[PSP_S0], bits});
    return !psp_call_fn_ret(psp_func_00017F0C, ret);
}
bool fade(uint32_t in, uint32_t length, uint32_t ret) {
    psp_set_arg_list({psp_cpu.gpr[PSP_S0], in, length});
    return !psp_call_fn_ret(psp_func_000180A8, ret);
}

void zero_position(uint32_t p) {
    for (uint32_t off : {STR_POS, STR_PREV_POS, STR_BASE, STR_DECODED, STR_SEEN, STR_SPARE})
        psp_write32(p + off, 0);
    psp_write8(p + STR_INDEX, 0);
}

// The seek's frame: the reset information record at +0, s0-s3 at +0x20.
constexpr uint32_t kSeekFrame = 64;

} // namespace

// Constructor: a0 record; v0 = the record.
void psp_func_000159CC() {
    uint32_t* r = psp_cpu.gpr;
    psp_frame_enter_top(16, 1);
    r[PSP_S0] = r[PSP_A0];
    if (psp_call_fn_ret(psp_func_00017DB8, 0x000159E0)) return;
    const uint32_t p = r[PSP_S0];
    psp_write32(p + EFM_VTABLE, STREAM_VTABLE);
    for (uint32_t off : {STR_STATE, STR_FILE_ERROR, STR_CALLBACK, STR_WORD, STR_VOLUME, STR_FADE, STR_VARIANT,
                         STR_DEFERRED})
        psp_write32(p + off, 0);
    psp_write8(p + STR_MODE, 0);
    psp_write8(p + STR_AUTOPLAY, 0);
    psp_write32(p + STR_SOURCE_FREE, 1);
    zero_position(p);
    psp_write32(p + STR_TICK_LO, psp_read32(kInitialTick));
    psp_write32(p + STR_TICK_HI, psp_read32(kInitialTick + 4));
    r[PSP_V0] = p;
    psp_frame_leave_top(16, 1);
    psp_return();
}

// Open: a0 record, a1 file name, a2 PCM channel. The thread is created
// dormant; neither the thread id nor the request hash is tested.
void psp_func_00015BA8() {
    uint32_t* r = psp_cpu.gpr;
    psp_frame_enter_top(16, 3);
    r[PSP_S0] = r[PSP_A0];
    r[PSP_S1] = r[PSP_A1];
    r[PSP_S2] = r[PSP_A2];
    const uint32_t p = r[PSP_S0];
    if (psp_read32(p + STR_DEFERRED) != 0 || psp_read32(p + STR_FILE_ERROR) != 0) {
        psp_set_arg_list({p + STR_D_NAME, r[PSP_S1], 0x80});
        if (psp_call_fn_ret(psp_import_000E4840, 0x00015C10)) return;
        psp_write32(r[PSP_S0] + STR_D_CHANNEL, r[PSP_S2]);
        psp_frame_leave_top(16, 3);
        psp_return();
        return;
    }
    psp_write32(p + STR_BUF_SIZE, 0x40000);
    psp_write32(p + STR_BUF, psp_read32(kReadBuf));
    psp_write32(p + STR_BUF2_SIZE, 0x10000);
    psp_write32(p + STR_BUF2, psp_read32(kDecodeBuf));
    psp_set_arg_list({p, r[PSP_S2]});
    if (psp_call_fn_ret(psp_func_00018124, 0x00015C58)) return;
    psp_set_arg_list({files_manager::globals::FILE_MANAGER, r[PSP_S1]});
    if (psp_read32(r[PSP_S0] + STR_VARIANT) == 0) {
        if (psp_call_ret(files_manager::OPEN_NEW_KEEP_OPEN, 0x00015C84)) return;
    } else {
        if (psp_call_ret(files_manager::OPEN_NEW_KEEP_OPEN_SECOND_FORM, 0x00015C8C)) return;
    }
    psp_write32(r[PSP_S0] + STR_REQUEST, r[PSP_V0]);
    psp_set_arg_list({kThreadName, kThreadEntry, 0x10, 0x10000, 0, 0});
    if (psp_call_fn_ret(psp_import_sceKernelCreateThread, 0x00015CB8)) return;
    psp_write32(r[PSP_S0] + STR_THREAD, r[PSP_V0]);
    const uint32_t req = psp_read32(r[PSP_S0] + STR_VOLUME);
    psp_set_arg_list({r[PSP_S0], psp_sll(req, 8) + psp_sll(req, 1)});
    if (psp_call_fn_ret(psp_func_00017E98, 0x00015CD4)) return;
    psp_write32(r[PSP_S0] + STR_STATE, 1);
    if (!set_bits(STRB_OPENED, 0x00015CE8)) return;
    psp_write32(r[PSP_S0] + STR_FILE_ERROR, 0);
    psp_write8(r[PSP_S0] + STR_MODE, 1);
    zero_position(r[PSP_S0]);
    psp_frame_leave_top(16, 3);
    psp_return();
}

// Start: a0 record, a1 fade-in length; v0 = 0, or -1 when not loaded or
// already started. The thread gets 0x148 bytes of argument from this frame,
// of which it reads the first word.
void psp_func_00015D24() {
    uint32_t* r = psp_cpu.gpr;
    psp_frame_enter(16, 2, 4, 12); // the thread's argument word at +0, s0 and s1 above it
    r[PSP_S0] = r[PSP_A0];
    r[PSP_S1] = r[PSP_A1];
    if (!poll(STRB_LOADED, 0x00015D44)) return;
    if (r[PSP_V0] == 0) {
        r[PSP_V0] = 0xFFFFFFFFu;
        psp_frame_leave(16, 2, 4, 12);
        return psp_return();
    }
    if (!poll(STRB_STARTED, 0x00015D54)) return;
    if (r[PSP_V0] != 0) {
        r[PSP_V0] = 0xFFFFFFFFu;
        psp_frame_leave(16, 2, 4, 12);
        return psp_return();
    }
    if (!set_bits(STRB_STARTED, 0x00015D64)) return;
    if (!fade(1, r[PSP_S1], 0x00015D74)) return;
    if (r[PSP_V0] != 0 && psp_read32(r[PSP_S0] + STR_FILE_ERROR) == 0) psp_write32(r[PSP_S0] + STR_STATE, 4);
    psp_write32(r[PSP_SP], r[PSP_S0]);
    psp_set_arg_list({psp_read32(r[PSP_S0] + STR_THREAD), STR_SIZE, r[PSP_SP]});
    if (psp_call_fn_ret(psp_import_sceKernelStartThread, 0x00015D9C)) return;
    r[PSP_V0] = 0;
    psp_frame_leave(16, 2, 4, 12);
    psp_return();
}

// Stop with a fade: a0 record, a2 fade-out length. An immediate fade waits
// for the thread's end, so the mode written last is 5.
void psp_func_00015DD4() {
    uint32_t* r = psp_cpu.gpr;
    psp_frame_enter_top(16, 2);
    r[PSP_S0] = r[PSP_A0];
    r[PSP_S1] = r[PSP_A2];
    if (!poll(STRB_LOADED | STRB_STARTED, 0x00015DF4)) return;
    if (r[PSP_V0] == 0) {
        psp_frame_leave_top(16, 2);
        psp_return();
        return;
    }
    if (!clear_bits(STRB_STARTED, 0x00015E04)) return;
    if (!fade(0, r[PSP_S1], 0x00015E14)) return;
    if (r[PSP_V0] == 0) {
        psp_set_arg_list({psp_read32(r[PSP_S0] + STR_THREAD), 0});
        if (psp_call_fn_ret(psp_import_sceKernelWaitThreadEnd, 0x00015E30)) return;
    } else if (psp_read32(r[PSP_S0] + STR_FILE_ERROR) == 0) {
        psp_write32(r[PSP_S0] + STR_STATE, 5);
    }
    psp_write8(r[PSP_S0] + STR_MODE, 5);
    psp_frame_leave_top(16, 2);
    psp_return();
}

// Pause (a2 non-zero) or resume (a2 = 0), a3 fade length.
void psp_func_00015E54() {
    uint32_t* r = psp_cpu.gpr;
    psp_frame_enter_top(16, 3);
    r[PSP_S0] = r[PSP_A0];
    r[PSP_S1] = r[PSP_A2];
    r[PSP_S2] = r[PSP_A3];
    if (!poll(STRB_LOADED | STRB_STARTED, 0x00015E7C)) return;
    if (r[PSP_V0] == 0 || psp_read32(r[PSP_S0] + STR_FILE_ERROR) != 0) {
        psp_frame_leave_top(16, 3);
        psp_return();
        return;
    }
    if (r[PSP_S1] == 0) {
        if (!fade(1, r[PSP_S2], 0x00015EA8)) return;
        if (r[PSP_V0] != 0 && psp_read32(r[PSP_S0] + STR_FILE_ERROR) == 0) psp_write32(r[PSP_S0] + STR_STATE, 4);
        if (!clear_bits(STRB_PAUSED, 0x00015EC8)) return;
        psp_write8(r[PSP_S0] + STR_MODE, 4);
        psp_frame_leave_top(16, 3);
        psp_return();
        return;
    }
    if (!fade(0, r[PSP_S2], 0x00015EE8)) return;
    if (r[PSP_V0] == 0) {
        if (!set_bits(STRB_PAUSED, 0x00015F00)) return;
    } else if (psp_read32(r[PSP_S0] + STR_FILE_ERROR) == 0) {
        psp_write32(r[PSP_S0] + STR_STATE, 5);
    }
    psp_write8(r[PSP_S0] + STR_MODE, 3);
    psp_frame_leave_top(16, 3);
    psp_return();
}

// Paused query: v0 = 1 while bit 0x08 is set.
void psp_func_00015F28() {
    uint32_t* r = psp_cpu.gpr;
    psp_frame_enter_top(16, 0);
    psp_set_arg_list({r[PSP_A0], STRB_PAUSED});
    if (psp_call_fn_ret(psp_func_00017F54, 0x00015F38)) return;
    psp_frame_leave_top(16, 0);
    psp_return();
}

// Stop and release. While a file error is pending the thread, the request
// and the decoder stay for the frame step's error release.
void psp_func_00015A60() {
    uint32_t* r = psp_cpu.gpr;
    psp_frame_enter_top(16, 2);
    const uint32_t p = r[PSP_S0] = r[PSP_A0];
    psp_write8(p + STR_MODE, 0);
    psp_write32(p + STR_CALLBACK, 0);
    psp_write32(p + STR_DEFERRED, 0);
    if (psp_read32(p + STR_FILE_ERROR) != 0) {
        psp_frame_leave_top(16, 2);
        psp_return();
        return;
    }
    psp_write32(p + STR_STATE, 0);
    if (!poll(STRB_OPENED, 0x00015A98)) return;
    if (r[PSP_V0] == 0) {
        psp_frame_leave_top(16, 2);
        psp_return();
        return;
    }
    psp_set_arg_list({r[PSP_S0], 0xFFFFFFFFu, 0});
    if (!snd_vcall(0x30, 0x00015AC0)) return;
    r[PSP_A0] = psp_read32(r[PSP_S0] + STR_THREAD);
    r[PSP_A1] = 0;
    if (psp_call_fn_ret(psp_import_sceKernelWaitThreadEnd, 0x00015ACC)) return;
    r[PSP_A0] = psp_read32(r[PSP_S0] + STR_THREAD);
    if (psp_call_fn_ret(psp_import_sceKernelDeleteThread, 0x00015AD4)) return;
    psp_set_arg_list({files_manager::globals::FILE_MANAGER, psp_read32(r[PSP_S0] + STR_REQUEST)});
    if (psp_call_ret(files_manager::IS_LISTED, 0x00015AE8)) return;
    if (r[PSP_V0] == 1) {
        psp_set_arg_list({files_manager::globals::FILE_MANAGER, psp_read32(r[PSP_S0] + STR_REQUEST)});
        if (psp_call_ret(files_manager::CLOSE, 0x00015B00)) return;
    }
    r[PSP_A0] = psp_read32(r[PSP_S0] + STR_ATRAC);
    if (psp_call_fn_ret(psp_import_sceAtracReleaseAtracID, 0x00015B08)) return;
    if (!clear_bits(0xFFFFFFFFu, 0x00015B14)) return;
    psp_write32(r[PSP_S0] + STR_SOURCE_FREE, 0);
    psp_frame_leave_top(16, 2);
    psp_return();
}

// Deleting destructor: a0 record or 0, a1 flags (bit 0: free the record).
void psp_func_00015B2C() {
    uint32_t* r = psp_cpu.gpr;
    if (r[PSP_A0] == 0) return psp_return();
    psp_frame_enter_top(16, 2);
    r[PSP_S0] = r[PSP_A0];
    r[PSP_S1] = r[PSP_A1];
    psp_write32(r[PSP_S0] + EFM_VTABLE, STREAM_VTABLE);
    if (!poll(STRB_OPENED, 0x00015B60)) return;
    if (r[PSP_V0] != 0) {
        r[PSP_A0] = r[PSP_S0];
        if (psp_call_fn_ret(psp_func_00015A60, 0x00015B70)) return;
    }
    psp_set_arg_list({r[PSP_S0], 0});
    if (psp_call_fn_ret(psp_func_00017E30, 0x00015B7C)) return;
    if (r[PSP_S1] & 1) {
        psp_set_arg_list({sys::globals::HEAP, r[PSP_S0]});
        if (psp_call_ret(sys::HEAP_DELETE, 0x00015B94)) return;
    }
    psp_frame_leave_top(16, 2);
    psp_return();
}

// Play request: a1 autoplay (low byte), a2 request word, a3 volume request,
// t0 autoplay fade, t1 position callback, t2 open variant. Held back while
// an earlier song's request may still be listed.
void psp_func_0001646C() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t p = r[PSP_A0];
    const uint8_t autoplay = (uint8_t)r[PSP_A1];
    if (psp_read32(p + STR_SOURCE_FREE) != 0) {
        psp_write32(p + STR_DEFERRED, 0);
        psp_write8(p + STR_MODE, 0);
        psp_write8(p + STR_AUTOPLAY, autoplay);
        psp_write32(p + STR_WORD, r[PSP_A2]);
        psp_write32(p + STR_VOLUME, r[PSP_A3]);
        psp_write32(p + STR_FADE, r[PSP_T0]);
        psp_write32(p + STR_CALLBACK, r[PSP_T1]);
        psp_write32(p + STR_VARIANT, r[PSP_T2]);
    } else {
        psp_write32(p + STR_DEFERRED, 1);
        psp_write8(p + STR_D_AUTOPLAY, autoplay);
        psp_write32(p + STR_D_WORD, r[PSP_A2]);
        psp_write32(p + STR_D_VOLUME, r[PSP_A3]);
        psp_write32(p + STR_D_FADE, r[PSP_T0]);
        psp_write32(p + STR_D_CALLBACK, r[PSP_T1]);
        psp_write32(p + STR_D_VARIANT, r[PSP_T2]);
    }
    psp_return();
}

// Seek: a0 record, a1 sample. Reads what the decoder needs for the new
// position, each buffer's read waited for in full (the file manager's wait
// has no limit), then resets the play position and loops endlessly.
// s0 = record, s1 = sample, s2/s3 = bytes read into the first/second buffer.
void psp_func_00016308() {
    uint32_t* r = psp_cpu.gpr;
    psp_frame_enter(kSeekFrame, 4, 0x20, kSeekFrame - 4);
    r[PSP_S0] = r[PSP_A0];
    r[PSP_S1] = r[PSP_A1];
    psp_set_arg_list({psp_read32(r[PSP_S0] + STR_ATRAC), r[PSP_S1], r[PSP_SP]});
    if (psp_call_fn_ret(psp_import_sceAtracGetBufferInfoForResetting, 0x0001630C)) return;
    if ((int32_t)r[PSP_V0] < 0) {
        psp_frame_leave(kSeekFrame, 4, 0x20, kSeekFrame - 4);
        return psp_return();
    }
    r[PSP_S2] = 0;
    r[PSP_S3] = 0;
    for (uint32_t half = 0; half < 2; ++half) {
        const uint32_t info = r[PSP_SP] + 0x10 * half;
        const uint32_t ret = 0x0001630C + 12 * half;
        if (psp_read32(info + 8) == 0) continue;
        const uint32_t hash = psp_read32(r[PSP_S0] + STR_REQUEST);
        psp_set_arg_list({files_manager::globals::FILE_MANAGER, hash, psp_read32(info), psp_read32(info + 4),
                          psp_read32(info + 12)});
        if (psp_call_ret(files_manager::RESTART_READ_WINDOW, ret + 4)) return;
        psp_set_arg_list({files_manager::globals::FILE_MANAGER, psp_read32(r[PSP_S0] + STR_REQUEST)});
        if (psp_call_ret(files_manager::WAIT, ret + 8)) return;
        psp_set_arg_list({files_manager::globals::FILE_MANAGER, psp_read32(r[PSP_S0] + STR_REQUEST)});
        if (psp_call_ret(files_manager::SIZE, ret + 12)) return;
        r[half == 0 ? PSP_S2 : PSP_S3] = r[PSP_V0];
    }
    psp_set_arg_list({psp_read32(r[PSP_S0] + STR_ATRAC), r[PSP_S1], r[PSP_S2], r[PSP_S3]});
    if (psp_call_fn_ret(psp_import_sceAtracResetPlayPosition, 0x00016328)) return;
    psp_set_arg_list({psp_read32(r[PSP_S0] + STR_ATRAC), 0xFFFFFFFFu});
    if (psp_call_fn_ret(psp_import_sceAtracSetLoopNum, 0x0001632C)) return;
    psp_frame_leave(kSeekFrame, 4, 0x20, kSeekFrame - 4);
    psp_return();
}

// Return points and branch targets whose registers nothing records.
#define STREAM_DEAD(a) void psp_at_##a() { psp_unresumable_entry(0x##a); }
STREAM_DEAD(000159E0)
STREAM_DEAD(00015C10) STREAM_DEAD(00015C28) STREAM_DEAD(00015C30) STREAM_DEAD(00015C3C) STREAM_DEAD(00015C58)
STREAM_DEAD(00015C68) STREAM_DEAD(00015C84) STREAM_DEAD(00015C8C) STREAM_DEAD(00015C90) STREAM_DEAD(00015CB8)
STREAM_DEAD(00015CD4) STREAM_DEAD(00015CE8)
STREAM_DEAD(00015D44) STREAM_DEAD(00015D54) STREAM_DEAD(00015D64) STREAM_DEAD(00015D74) STREAM_DEAD(00015D84)
STREAM_DEAD(00015D9C) STREAM_DEAD(00015DA8) STREAM_DEAD(00015DAC) STREAM_DEAD(00015DBC)
STREAM_DEAD(00015DF4) STREAM_DEAD(00015E04) STREAM_DEAD(00015E14) STREAM_DEAD(00015E30) STREAM_DEAD(00015E3C)
STREAM_DEAD(00015E40)
STREAM_DEAD(00015E7C) STREAM_DEAD(00015EA8) STREAM_DEAD(00015EC8) STREAM_DEAD(00015ED0) STREAM_DEAD(00015ED4)
STREAM_DEAD(00015EDC) STREAM_DEAD(00015EE8) STREAM_DEAD(00015F00) STREAM_DEAD(00015F04) STREAM_DEAD(00015F0C)
STREAM_DEAD(00015F10)
STREAM_DEAD(00015F38)
STREAM_DEAD(00015A98) STREAM_DEAD(00015AC0) STREAM_DEAD(00015ACC) STREAM_DEAD(00015AD4) STREAM_DEAD(00015AE8)
STREAM_DEAD(00015B00) STREAM_DEAD(00015B08) STREAM_DEAD(00015B14) STREAM_DEAD(00015B18)
STREAM_DEAD(00015B60) STREAM_DEAD(00015B70) STREAM_DEAD(00015B74) STREAM_DEAD(00015B7C) STREAM_DEAD(00015B94)
#undef STREAM_DEAD
