// The guest thread manager, as far as other modules see it.
#pragma once

#include <cstdint>

// Uid of the guest thread that holds the baton; 0 when no guest thread runs.
uint32_t psp_threadman_current_uid();
