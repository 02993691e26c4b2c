#include "runtime/hle/game_handlers.h"

#include "runtime/guest.h"

namespace {

// The kernel's generic error: callers take it as "not supported here".
constexpr uint32_t kErrorUnavailable = 0x80020001u;
// Every network call fails, so the game's linked play never finds a network.
constexpr uint32_t kErrorNetwork = 0x80000001u;

} // namespace

void hle_ok() { psp_cpu.gpr[PSP_V0] = 0; }

void hle_ret_neg() { psp_cpu.gpr[PSP_V0] = kErrorNetwork; }

void hle_unavailable(const char* function, bool* logged) {
    if (!*logged) {
        *logged = true;
        psp_log("corvandel: %s is not available yet\n", function);
    }
    psp_cpu.gpr[PSP_V0] = kErrorUnavailable;
}

// These wait for the firmware-service work on kernel memory, lightweight
// mutexes, pools, the clock, the font library and the WLAN address; until
// then each answers as its function does when the service is unavailable.
HLE_UNAVAILABLE(hle_KernelMemset, "sceKernelMemset")
HLE_UNAVAILABLE(hle_KernelMemcpy, "sceKernelMemcpy")
HLE_UNAVAILABLE(hle_CreateLwMutex, "sceKernelCreateLwMutex")
HLE_UNAVAILABLE(hle_DeleteLwMutex, "sceKernelDeleteLwMutex")
HLE_UNAVAILABLE(hle_LockLwMutex, "sceKernelLockLwMutex")
HLE_UNAVAILABLE(hle_UnlockLwMutex, "sceKernelUnlockLwMutex")
HLE_UNAVAILABLE(hle_CreateFpl, "sceKernelCreateFpl")
HLE_UNAVAILABLE(hle_DeleteFpl, "sceKernelDeleteFpl")
HLE_UNAVAILABLE(hle_AllocateFpl, "sceKernelAllocateFpl")
HLE_UNAVAILABLE(hle_FreeFpl, "sceKernelFreeFpl")
HLE_UNAVAILABLE(hle_LoadExec, "sceKernelLoadExec")
HLE_UNAVAILABLE(hle_UmdActivate, "sceUmdActivate")
HLE_UNAVAILABLE(hle_RtcGetCurrentClock, "sceRtcGetCurrentClock")
HLE_UNAVAILABLE(hle_RtcGetTick, "sceRtcGetTick")
HLE_UNAVAILABLE(hle_FontGetCharInfo, "sceFontGetCharInfo")
HLE_UNAVAILABLE(hle_FontGetCharGlyphImage_Clip, "sceFontGetCharGlyphImage_Clip")
HLE_UNAVAILABLE(hle_WlanGetEtherAddr, "sceWlanGetEtherAddr")
