#include "runtime/hle/dialogs.h"

#include "runtime/hle/game_handlers.h"

// These wait for the dialog firmware-service work; until then each answers
// as its function does when the service is unavailable.
HLE_UNAVAILABLE(hle_MsgDialogInitStart, "sceUtilityMsgDialogInitStart")
HLE_UNAVAILABLE(hle_MsgDialogUpdate, "sceUtilityMsgDialogUpdate")
HLE_UNAVAILABLE(hle_MsgDialogShutdownStart, "sceUtilityMsgDialogShutdownStart")
HLE_UNAVAILABLE(hle_MsgDialogGetStatus, "sceUtilityMsgDialogGetStatus")
HLE_UNAVAILABLE(hle_MsgDialogAbort, "sceUtilityMsgDialogAbort")
HLE_UNAVAILABLE(hle_InstallInitStart, "sceUtilityGamedataInstallInitStart")
HLE_UNAVAILABLE(hle_InstallUpdate, "sceUtilityGamedataInstallUpdate")
HLE_UNAVAILABLE(hle_InstallShutdownStart, "sceUtilityGamedataInstallShutdownStart")
HLE_UNAVAILABLE(hle_InstallGetStatus, "sceUtilityGamedataInstallGetStatus")
HLE_UNAVAILABLE(hle_OskInitStart, "sceUtilityOskInitStart")
HLE_UNAVAILABLE(hle_OskUpdate, "sceUtilityOskUpdate")
HLE_UNAVAILABLE(hle_OskShutdownStart, "sceUtilityOskShutdownStart")
HLE_UNAVAILABLE(hle_OskGetStatus, "sceUtilityOskGetStatus")
HLE_UNAVAILABLE(hle_NetconfInitStart, "sceUtilityNetconfInitStart")
HLE_UNAVAILABLE(hle_NetconfUpdate, "sceUtilityNetconfUpdate")
HLE_UNAVAILABLE(hle_NetconfShutdownStart, "sceUtilityNetconfShutdownStart")
HLE_UNAVAILABLE(hle_NetconfGetStatus, "sceUtilityNetconfGetStatus")
