// The sound system: the game's one sound object with its two players, the
// start-up that the main function runs once, the audio thread that has SAS
// mix a grain into one of two PCM blocks and outputs it on slot 1, the
// per-frame step, and the song interface that forwards to the stream player.
#include "guest/audio/sound/sound.h"
#include "guest/crt/exports.h"
#include "guest/system/exports.h"

namespace {

enum : uint32_t {
    SS_ARENA = 0, SS_RUNNING = 4, SS_DONE = 8, SS_THREAD = 12, SS_BLOCKS = 16, SS_BLOCK0 = 64,
    SS_BLOCK1 = 1088, SS_READ_BUF = 0x840, SS_DECODE_BUF = 0x844, SS_VOICES = 0x848,
    SS_STREAM = 0xE980, SS_VTABLE = 0xEAC8,
};
constexpr uint32_t kVtable = 0xF7510;
constexpr uint32_t kDestructorRecord = 0xF3470;
constexpr uint32_t kThreadName = 0xE6758;
constexpr uint32_t kRunning = SOUND_SYSTEM + SS_RUNNING; // the audio thread's fixed read

// Neighbours by address.
constexpr uint32_t kStreamConstruct = 0x159CC, kStreamStep = 0x164C4, kStreamStop = 0x15A60;
constexpr uint32_t kStreamSetRequest = 0x1646C, kStreamStart = 0x15BA8;
constexpr uint32_t kStreamPause = 0x15E54, kStreamFadeStop = 0x15DD4;

// The start-up's frame: s0 = the sound system, the thread's argument block
// at +16.
constexpr uint32_t kInitFrame = 32, kArgBlock = 16;
// The audio thread's frame: s0 = block index, s1 = the block-address array.
constexpr uint32_t kThreadFrame = 16;

} // namespace

// Static initialiser: the virtual-table pointer, both members, and the
// destructor record with the run-time's static-destructor list.
void psp_func_00017D6C() {
    uint32_t* r = psp_cpu.gpr;
    psp_frame_enter_top(16, 0);
    psp_write32(SOUND_SYSTEM + SS_VTABLE, kVtable);
    r[PSP_A0] = SOUND_VOICE_PLAYER;
    if (psp_call_fn_ret(psp_func_00016A50, 0x00017D70)) return;
    r[PSP_A0] = SOUND_STREAM_PLAYER;
    if (psp_call_ret(kStreamConstruct, 0x00017D74)) return;
    r[PSP_A0] = kDestructorRecord;
    if (psp_call_ret(crt::REGISTER_STATIC_DTOR, 0x00017D78)) return;
    psp_frame_leave_top(16, 0);
    psp_return();
}

// Start-up: a0 the sound system, a1 arena id (low 16 bits), a2 arena size.
// No result is tested and no step undone; v0 = the voice player's.
void psp_func_000177E8() {
    uint32_t* r = psp_cpu.gpr;
    psp_frame_enter_top(kInitFrame, 1);
    const uint32_t s = r[PSP_S0] = r[PSP_A0];
    const uint32_t size = r[PSP_A2];
    psp_write32(s + SS_BLOCKS, s + SS_BLOCK0);
    psp_write32(s + SS_BLOCKS + 4, s + SS_BLOCK1);
    psp_write16(s + SS_ARENA, r[PSP_A1]);
    psp_write32(s + SS_RUNNING, 1);
    PspCallSites k{0x000177E8};
    const uint32_t arena = psp_read16(s + SS_ARENA);
    if (arena != 0xFFFF) {
        psp_set_arg_list({sys::globals::HEAP, arena, size});
        if (psp_call_next(sys::HEAP_CREATE_POOL_ARENA, k)) return;
        psp_set_arg_list({sys::globals::HEAP, psp_read16(r[PSP_S0] + SS_ARENA)});
        if (psp_call_next(sys::HEAP_ENTER_ARENA, k)) return;
        psp_set_arg_list({sys::globals::HEAP, 0x40002, 4});
        if (psp_call_next(sys::HEAP_ALLOC, k)) return;
        psp_write32(r[PSP_S0] + SS_READ_BUF, r[PSP_V0]);
        psp_set_arg_list({sys::globals::HEAP, 0x10002, 4});
        if (psp_call_next(sys::HEAP_ALLOC, k)) return;
        psp_write32(r[PSP_S0] + SS_DECODE_BUF, r[PSP_V0]);
        r[PSP_A0] = sys::globals::HEAP;
        if (psp_call_next(sys::HEAP_LEAVE_ARENA, k)) return;
    } else {
        k.site += 5;
    }
    for (uint32_t module : {0x300u, 0x301u, 0x302u}) {
        r[PSP_A0] = module;
        if (psp_call_fn_next(psp_import_sceUtilityLoadModule, k)) return;
    }
    if (psp_call_fn_next(psp_func_000CB3F8, k)) return;
    psp_set_arg_list({1, 0x100});
    if (psp_call_fn_next(psp_func_000CBE14, k)) return;
    r[PSP_A0] = 0x100;
    if (psp_call_fn_next(psp_func_000CCC08, k)) return;
    psp_set_arg_list({0xC00, 0xC00});
    if (psp_call_fn_next(psp_func_000CD3F0, k)) return;
    if (psp_call_fn_next(psp_import_sceKernelDcacheWritebackInvalidateAll, k)) return;
    if (psp_call_fn_next(psp_import_sceKernelDcacheWritebackInvalidateAll, k)) return;
    psp_set_arg_list({kThreadName, 0x17ADC, 0x10, 0x10000, 0, 0});
    if (psp_call_fn_next(psp_import_sceKernelCreateThread, k)) return;
    psp_write32(r[PSP_S0] + SS_THREAD, r[PSP_V0]);
    // The block's second word is whatever the frame holds there.
    psp_write32(r[PSP_SP] + kArgBlock, r[PSP_S0] + SS_BLOCKS);
    psp_set_arg_list({psp_read32(r[PSP_S0] + SS_THREAD), 8, r[PSP_SP] + kArgBlock});
    if (psp_call_fn_next(psp_import_sceKernelStartThread, k)) return;
    psp_write32(r[PSP_S0] + SS_DONE, 0xFFFFFFFFu);
    psp_set_arg_list({r[PSP_S0] + SS_VOICES, psp_read16(r[PSP_S0] + SS_ARENA)});
    if (psp_call_fn_next(psp_func_00016AC8, k)) return;
    psp_frame_leave_top(kInitFrame, 1);
    psp_return();
}

// Per-frame step: a0 the sound system; nothing before start-up.
void psp_func_000179DC() {
    uint32_t* r = psp_cpu.gpr;
    if (psp_read32(r[PSP_A0] + SS_RUNNING) == 0) return psp_return();
    psp_frame_enter_top(16, 1);
    r[PSP_S0] = r[PSP_A0];
    r[PSP_A0] = r[PSP_S0] + SS_VOICES;
    if (psp_call_fn_ret(psp_func_000171FC, 0x000179E0)) return;
    r[PSP_A0] = r[PSP_S0] + SS_STREAM;
    if (psp_call_ret(kStreamStep, 0x000179E4)) return;
    psp_frame_leave_top(16, 1);
    psp_return();
}

// Audio thread: a0 argument length, a1 the copied argument block, whose
// first word is the address of the two PCM block addresses.
void psp_func_00017ADC() {
    uint32_t* r = psp_cpu.gpr;
    psp_frame_enter_top(kThreadFrame, 2);
    r[PSP_S0] = 0;
    r[PSP_S1] = psp_read32(r[PSP_A1]);
    if (psp_read32(kRunning) == 0) {
        psp_func_00017B58();
        return;
    }
    psp_func_00017B10();
}

// The loop: s0 = block index, s1 = the block-address array. Paced by the
// blocking output; mixes the next block while the channel plays this one.
void psp_func_00017B10() {
    uint32_t* r = psp_cpu.gpr;
    for (;;) {
        r[PSP_A0] = psp_read32(r[PSP_S1] + 4 * r[PSP_S0]);
        if (psp_call_fn_ret(psp_func_000CCB4C, 0x00017B14)) return;
        psp_set_arg_list({1, 0x8000, 0x8000, psp_read32(r[PSP_S1] + 4 * r[PSP_S0])});
        if (psp_call_fn_ret(psp_func_000CBF54, 0x00017B18)) return;
        r[PSP_S0] ^= 1;
        if (psp_read32(kRunning) == 0) break;
        psp_preempt_check();
    }
    psp_func_00017B58();
}

// Exit path: waits until slot 0 has drained, a millisecond at a time, then
// ends the thread.
void psp_func_00017B58() {
    uint32_t* r = psp_cpu.gpr;
    for (;;) {
        r[PSP_A0] = 0;
        if (psp_call_fn_ret(psp_func_000CC1B8, 0x00017B5C)) return;
        if ((int32_t)r[PSP_V0] <= 0) break;
        r[PSP_A0] = 1000;
        if (psp_call_fn_ret(psp_import_sceKernelDelayThread, 0x00017B60)) return;
        psp_preempt_check();
    }
    r[PSP_A0] = 0;
    if (psp_call_fn_ret(psp_import_sceKernelExitThread, 0x00017B64)) return;
    r[PSP_V0] = 0;
    psp_frame_leave_top(kThreadFrame, 2);
    psp_return();
}

// ---- song interface: a0 the sound system, forwarded to its stream player ----

namespace {

struct Forward {
    uint32_t start;
    uint32_t ret;
    uint32_t target;
    int a1_kind; // 0: a1 := 0xE980 (stop), 1: a1 = 0, a2 = value
    uint32_t a2;
    bool a2_from_a1; // the fade length the caller passed in a1
};

constexpr Forward kForward[] = {
    {0x00017B9C, 0x00017BB0, kStreamStop, 0, 0, false},
    {0x00017CEC, 0x00017D0C, kStreamPause, 1, 1, false},
    {0x00017D18, 0x00017D38, kStreamPause, 1, 0, false},
    {0x00017D44, 0x00017D60, kStreamFadeStop, 1, 0, true},
};

void forward(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    for (const Forward& f : kForward) {
        if (entry == f.start) {
            psp_frame_enter_top(16, 0);
            if (f.a1_kind == 0) {
                r[PSP_A1] = SS_STREAM;
            } else {
                r[PSP_A2] = f.a2_from_a1 ? r[PSP_A1] : f.a2;
                r[PSP_A1] = 0;
                r[PSP_A3] = 0;
            }
            r[PSP_A0] += SS_STREAM;
            if (psp_call_ret(f.target, f.ret)) return;
            psp_frame_leave_top(16, 0);
            psp_return();
            return;
        }
        if (entry == f.ret) {
            psp_frame_leave_top(16, 0);
            psp_return();
            return;
        }
    }
    psp_unresumable_entry(entry);
}

// The song start keeps its arguments in s0-s7 across its three calls.
constexpr uint32_t kStartFrame = 48;

} // namespace

// Start a song: a1 name, a2 auto-start flag (low byte), a3 word +0x5C, t0
// volume setting, t1 start argument, t2 word +0x54, t3 open variant; v0 = 0.
void psp_body_00017BBC(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    switch (entry) {
    case 0x00017BBC:
        psp_frame_enter_top(kStartFrame, 8);
        r[PSP_S0] = r[PSP_A0];
        r[PSP_S1] = r[PSP_A1];
        r[PSP_S2] = r[PSP_A2] & 0xFF;
        r[PSP_S3] = r[PSP_A3];
        r[PSP_S4] = r[PSP_T0];
        r[PSP_S5] = r[PSP_T1];
        r[PSP_S6] = r[PSP_T2];
        r[PSP_S7] = r[PSP_T3];
        psp_set_arg_list({r[PSP_S0], 0});
        if (psp_call_fn_ret(psp_func_00017B9C, 0x00017C0C)) return;
        [[fallthrough]];
    case 0x00017C0C:
        psp_set_arg_list({r[PSP_S0] + SS_STREAM, r[PSP_S2], r[PSP_S3], r[PSP_S4], r[PSP_S5], r[PSP_S6], r[PSP_S7]});
        if (psp_call_ret(kStreamSetRequest, 0x00017C34)) return;
        [[fallthrough]];
    case 0x00017C34:
        psp_set_arg_list({r[PSP_S0] + SS_STREAM, r[PSP_S1], 0});
        if (psp_call_ret(kStreamStart, 0x00017C44)) return;
        [[fallthrough]];
    case 0x00017C44:
        r[PSP_V0] = 0;
        psp_frame_leave_top(kStartFrame, 8);
        psp_return();
        return;
    default:
        psp_unresumable_entry(entry);
    }
}

// Auto-start off, then the stream player's virtual entry at byte 56
// (this-adjustment at +56, function at +60) with a1 = 0, a2 = 1, a3 = 0.
void psp_body_00017C74(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    if (entry == 0x00017C74) {
        psp_frame_enter_top(16, 0);
        const uint32_t sp = r[PSP_A0] + SS_STREAM;
        psp_write8(r[PSP_A0] + SS_STREAM + 0x59, 0);
        const uint32_t vt = psp_read32(sp + EFM_VTABLE);
        const uint32_t adj = (uint32_t)(int32_t)(int16_t)psp_read16(vt + 56);
        const uint32_t fn = psp_read32(vt + 60);
        psp_set_arg_list({sp + adj, 0, 1, 0});
        if (psp_call_ret(fn, 0x00017CBC)) return;
    } else if (entry != 0x00017CBC) {
        psp_unresumable_entry(entry);
    }
    psp_frame_leave_top(16, 0);
    psp_return();
}

void psp_func_00017CC8() {
    psp_write8(psp_cpu.gpr[PSP_A0] + SS_STREAM + 0x59, 1);
    psp_return();
}
void psp_func_00017CDC() {
    psp_cpu.gpr[PSP_V0] = psp_read8(psp_cpu.gpr[PSP_A0] + SS_STREAM + 0x58);
    psp_return();
}

void psp_func_00017B9C() { forward(0x00017B9C); }
void psp_at_00017BB0() { forward(0x00017BB0); }
void psp_func_00017CEC() { forward(0x00017CEC); }
void psp_at_00017D0C() { forward(0x00017D0C); }
void psp_func_00017D18() { forward(0x00017D18); }
void psp_at_00017D38() { forward(0x00017D38); }
void psp_func_00017D44() { forward(0x00017D44); }
void psp_at_00017D60() { forward(0x00017D60); }
void psp_func_00017BBC() { psp_body_00017BBC(0x00017BBC); }
void psp_at_00017C0C() { psp_body_00017BBC(0x00017C0C); }
void psp_at_00017C34() { psp_body_00017BBC(0x00017C34); }
void psp_at_00017C44() { psp_body_00017BBC(0x00017C44); }
void psp_func_00017C74() { psp_body_00017C74(0x00017C74); }
void psp_at_00017CBC() { psp_body_00017C74(0x00017CBC); }
