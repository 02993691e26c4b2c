// Handlers of the game's own firmware table that no general module covers.
#pragma once

// v0 = 0: functions the game needs to succeed and that have nothing to do.
void hle_ok();
// v0 = 0x80000001: functions that must fail, so the game never gets a
// network.
void hle_ret_neg();

void hle_KernelMemset();
void hle_KernelMemcpy();
void hle_CreateLwMutex();
void hle_DeleteLwMutex();
void hle_LockLwMutex();
void hle_UnlockLwMutex();
void hle_CreateFpl();
void hle_DeleteFpl();
void hle_AllocateFpl();
void hle_FreeFpl();
void hle_LoadExec();
void hle_UmdActivate();
void hle_RtcGetCurrentClock();
void hle_RtcGetTick();
void hle_FontGetCharInfo();
void hle_FontGetCharGlyphImage_Clip();
void hle_WlanGetEtherAddr();

// The answer of a firmware function whose service is not built yet: the
// function's unavailable path (v0 = 0x80020001), logged once per function
// through *logged.
void hle_unavailable(const char* function, bool* logged);

// Defines a handler that gives the unavailable answer for one function.
#define HLE_UNAVAILABLE(handler, function)                                                   \
    void handler() {                                                                         \
        static bool logged = false;                                                          \
        hle_unavailable(function, &logged);                                                  \
    }
