/*
 * Answers a group of small firmware calls by writing their result to v0, and enters them in the
 * firmware call table together with the pad and audio channel handlers. One table drives the
 * registration, while start-up separately resets the exit flag, the pad and the audio channels.
 * The flag is the only state kept here: the game's exit call sets it, and the main loop reads it
 * through psp_exit_requested. Interrupt suspend and resume go on to the thread manager; the other
 * handlers defined here give fixed answers.
 */
#include "runtime/hle/misc.h"

#include "runtime/guest.h"
#include "runtime/hle.h"
#include "runtime/hle/audio.h"
#include "runtime/hle/ctrl.h"
#include "runtime/hle/game_handlers.h"
#include "runtime/threadman.h"

#include <atomic>

namespace {

// Written by the baton holder, read by the main loop on another thread.
std::atomic<uint8_t> g_exit_requested{0};

// One row of kMiscTable. Rows may share a handler, as the three stop and unload functions do with
// hle_ModuleOk, so changing a handler changes every function listed with it.
struct MiscRegistration {
    uint32_t nid;
    const char* module;
    const char* function;
    PspHleHandler handler;
};

} // namespace

// Registration order is search order.
static const MiscRegistration kMiscTable[] = {
    {0x092968F4, "Kernel_Library", "sceKernelCpuSuspendIntr", hle_CpuSuspendIntr},
    {0x5F10D406, "Kernel_Library", "sceKernelCpuResumeIntr", hle_CpuResumeIntr},
    {0x79D1C3FA, "UtilsForUser", "sceKernelDcacheWritebackAll", hle_CacheOp},
    {0xB435DEC5, "UtilsForUser", "sceKernelDcacheWritebackInvalidateAll", hle_CacheOp},
    {0x172D316E, "StdioForUser", "sceKernelStdin", hle_Stdin},
    {0xA6BAB2E9, "StdioForUser", "sceKernelStdout", hle_Stdout},
    {0xF78BA90A, "StdioForUser", "sceKernelStderr", hle_Stderr},
    {0x090CCB3F, "sceSuspendForUser", "sceKernelPowerTick", hle_ok},
    {0x05572A5F, "LoadExecForUser", "sceKernelExitGame", hle_ExitGame},
    {0x4AC57943, "LoadExecForUser", "sceKernelRegisterExitCallback", hle_RegisterExitCallback},
    {0xF0A26395, "ModuleMgrForUser", "sceKernelGetModuleId", hle_GetModuleId},
    {0xD8B73127, "ModuleMgrForUser", "sceKernelGetModuleIdByAddress", hle_GetModuleIdByAddress},
    {0xD1FF982A, "ModuleMgrForUser", "sceKernelStopModule", hle_ModuleOk},
    {0x2E0911AA, "ModuleMgrForUser", "sceKernelUnloadModule", hle_ModuleOk},
    {0x8F2DF740, "ModuleMgrForUser", "sceKernelStopUnloadSelfModuleWithStatus", hle_ModuleOk},
    {0x1F4011E6, "sceCtrl", "sceCtrlSetSamplingMode", hle_CtrlSet},
    {0x1F803938, "sceCtrl", "sceCtrlReadBufferPositive", hle_ReadBufferPositive},
    {0x5EC81C55, "sceAudio", "sceAudioChReserve", hle_ChReserve},
    {0x6FC46853, "sceAudio", "sceAudioChRelease", hle_ChRelease},
    {0x136CAF51, "sceAudio", "sceAudioOutputBlocking", hle_OutputBlocking},
    {0x13F592BC, "sceAudio", "sceAudioOutputPannedBlocking", hle_OutputPannedBlocking},
    {0xB011922F, "sceAudio", "sceAudioGetChannelRestLength", hle_GetChannelRestLength},
    {0xCB2E439E, "sceAudio", "sceAudioSetChannelDataLen", hle_SetChannelDataLen},
};

void psp_misc_init() {
    g_exit_requested.store(0, std::memory_order_relaxed);
    psp_ctrl_reset();
    psp_audio_channels_reset();
}

void psp_misc_register() {
    for (const MiscRegistration& r : kMiscTable)
        psp_hle_register(r.nid, r.module, r.function, r.handler);
}

// Relaxed order is enough because the flag announces no other data: a reader that sees 1 must not
// conclude that the game thread's other writes are visible too.
int psp_exit_requested() { return g_exit_requested.load(std::memory_order_relaxed); }

uint32_t psp_scene_now() { return 0; }

int psp_scene_is_gameplay() { return 0; }

void hle_CpuSuspendIntr() { psp_cpu.gpr[PSP_V0] = (uint32_t)psp_threadman_intr_suspend(); }

// a0 carries the state that the matching suspend call returned in v0, so the game has to hand that
// value back unchanged.
void hle_CpuResumeIntr() {
    psp_threadman_intr_resume((int)psp_cpu.gpr[PSP_A0]);
    psp_cpu.gpr[PSP_V0] = 0;
}

// Guest memory is host memory: there is no cache to keep coherent.
void hle_CacheOp() { psp_cpu.gpr[PSP_V0] = 0; }

// The descriptors the IO module treats as the standard streams.
void hle_Stdin() { psp_cpu.gpr[PSP_V0] = 0; }
void hle_Stdout() { psp_cpu.gpr[PSP_V0] = 1; }
void hle_Stderr() { psp_cpu.gpr[PSP_V0] = 2; }

// The game keeps running until the main loop sees the flag.
void hle_ExitGame() {
    // A second call changes nothing, and only psp_misc_init clears the flag again.
    g_exit_requested.store(1, std::memory_order_relaxed);
    psp_log("corvandel: the game called sceKernelExitGame\n");
    psp_cpu.gpr[PSP_V0] = 0;
}

// The exit flag ends the run; no exit callback is ever called.
void hle_RegisterExitCallback() { psp_cpu.gpr[PSP_V0] = 0; }

// The address argument is not read: whatever address is asked about belongs to module 1.
void hle_GetModuleId() { psp_cpu.gpr[PSP_V0] = 1; }
void hle_GetModuleIdByAddress() { psp_cpu.gpr[PSP_V0] = 1; }

void hle_ModuleOk() { psp_cpu.gpr[PSP_V0] = 0; }
