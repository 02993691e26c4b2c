// Handlers of the game's own firmware table that no general module covers.
#pragma once

#include <cstdint>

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

// Writes the current date-time (UTC) as a 16-byte guest date-time record:
// u16 year, month, day, hour, minute, second, then u32 microsecond. The
// wall-clock time of the first call, advanced by the runtime clock. Nothing
// for address 0.
void fill_psp_time(uint32_t address);

// 1 when the environment variable is set, not empty and not exactly "0".
int trace_enabled(const char* name);

// True when every byte of [address, address + length) is guest memory and
// the range stays below 4 GiB: the check a handler makes before it writes
// a range whose address or size comes from the game. Empty ranges are true.
bool hle_guest_range_ok(uint64_t address, uint64_t length);

// For tests only: no mutexes or pools, pool ids from the first again, the
// clock base and the log counts as at program start.
void game_handlers_reset_for_tests();
