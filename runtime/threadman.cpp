// Preemption requests of the thread manager.
//
// Placeholder until the guest thread manager lands: with no other guest
// thread to hand the baton to, nobody ever asks for preemption and the
// preemption point has nothing to do.
#include "runtime/guest.h"
#include "runtime/threadman.h"

std::atomic<uint32_t> psp_preempt_req{0};

void psp_preempt_point() {}

// Placeholder until the guest thread manager lands: no guest thread exists
// yet, so every caller runs outside any thread.
uint32_t psp_threadman_current_uid() { return 0; }
