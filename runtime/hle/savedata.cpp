#include "runtime/hle/savedata.h"

#include "runtime/hle/game_handlers.h"

// These wait for the savedata firmware-service work; until then each answers
// as its function does when the service is unavailable.
HLE_UNAVAILABLE(hle_SavedataInitStart, "sceUtilitySavedataInitStart")
HLE_UNAVAILABLE(hle_SavedataUpdate, "sceUtilitySavedataUpdate")
HLE_UNAVAILABLE(hle_SavedataShutdownStart, "sceUtilitySavedataShutdownStart")
HLE_UNAVAILABLE(hle_SavedataGetStatus, "sceUtilitySavedataGetStatus")
