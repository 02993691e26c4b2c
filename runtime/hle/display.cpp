#include "runtime/hle/display.h"

#include "runtime/hle/game_handlers.h"

// Placeholder until the display firmware lands: no vertical blank has been
// counted yet.
uint64_t psp_display_vblanks() { return 0; }

// These wait for the display firmware-service work; until then each answers
// as its function does when the service is unavailable.
HLE_UNAVAILABLE(hle_DisplayWaitVblankStart, "sceDisplayWaitVblankStart")
HLE_UNAVAILABLE(hle_DisplayGetVcount, "sceDisplayGetVcount")
