// The guest thread manager as other modules see it: guest threads on host
// threads under one execution baton, guest time and frame pacing, and the
// thread, event-flag, mutex and callback firmware calls.
#pragma once

#include <cstdint>
#include <cstdio>

// Start-up: the calling host thread becomes the boot pseudo-thread and holds
// the baton.
void psp_threadman_init();
// For tests, with no guest thread running: the calling thread stops being
// the boot thread psp_threadman_init made of it, the baton is free as before
// psp_threadman_init, and the host-work switch is read again.
void psp_threadman_reset_for_tests();
void psp_threadman_register();

// Uid of the guest thread this host thread runs; 0 when it runs none.
uint32_t psp_threadman_current_uid();

// Long host work with the baton released; the code in between must not
// touch psp_cpu. end(0) does nothing.
int psp_threadman_host_work_begin();
void psp_threadman_host_work_end(int token);

// Runs a short job on a host thread that is no guest thread (the window
// thread) while no guest thread runs: takes the baton, runs the job, gives
// the baton back. The baton comes first in the lock order: the job may take
// any lock that guest threads take while holding the baton, and the caller
// must hold none of them when it calls this. The job must not touch psp_cpu.
void psp_threadman_run_exclusive(void (*job)(void*), void* arg);

// Guest interrupt-disable depth (no preemption and no host-work release
// while it is above 0).
int psp_threadman_intr_suspend();
void psp_threadman_intr_resume(int flag);

void psp_threadman_dump(FILE* out);

uint64_t psp_threadman_created();
uint64_t psp_threadman_started();

// Time.
uint64_t psp_host_mono_us();
uint64_t psp_clock_us();
int psp_threadman_clock_virtual();
void psp_threadman_frame_wait();
void psp_threadman_yield();
// The main loop's yield: as psp_threadman_yield, but while the boot thread
// waits to take the baton back, give_up is asked about every 50 ms; once it
// says yes the wait ends without the baton and the result is false. The
// caller then holds no baton and must not touch psp_cpu or guest threads'
// state again: it only ends the program.
bool psp_threadman_yield_unless(bool (*give_up)());
void psp_threadman_sleep_real(uint64_t us);

int psp_callback_valid(uint32_t uid);
void psp_power_init();
void psp_power_register();

// Firmware handlers.
void hle_CreateThread();
void hle_StartThread();
void hle_ExitThread();
void hle_ExitDeleteThread();
void hle_DeleteThread();
void hle_DelayThread();
void hle_WaitThreadEnd();
void hle_GetThreadId();
void hle_ChangeCurrentThreadAttr();
void hle_GetSystemTimeLow();
void hle_CreateEventFlag();
void hle_DeleteEventFlag();
void hle_SetEventFlag();
void hle_ClearEventFlag();
void hle_WaitEventFlag();
void hle_PollEventFlag();
void hle_CreateMutex();
void hle_DeleteMutex();
void hle_CreateCallback();
void hle_PowerRegisterCallback();
