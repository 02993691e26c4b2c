#include "runtime/hle/atrac.h"

#include "runtime/hle/game_handlers.h"

// These wait for the ATRAC firmware-service work; until then each answers as
// its function does when the service is unavailable.
HLE_UNAVAILABLE(hle_AtracSetDataAndGetID, "sceAtracSetDataAndGetID")
HLE_UNAVAILABLE(hle_AtracReleaseAtracID, "sceAtracReleaseAtracID")
HLE_UNAVAILABLE(hle_AtracDecodeData, "sceAtracDecodeData")
HLE_UNAVAILABLE(hle_AtracGetRemainFrame, "sceAtracGetRemainFrame")
HLE_UNAVAILABLE(hle_AtracGetStreamDataInfo, "sceAtracGetStreamDataInfo")
HLE_UNAVAILABLE(hle_AtracAddStreamData, "sceAtracAddStreamData")
HLE_UNAVAILABLE(hle_AtracGetSecondBufferInfo, "sceAtracGetSecondBufferInfo")
HLE_UNAVAILABLE(hle_AtracGetSoundSample, "sceAtracGetSoundSample")
HLE_UNAVAILABLE(hle_AtracSetLoopNum, "sceAtracSetLoopNum")
HLE_UNAVAILABLE(hle_AtracGetBufferInfoForResetting, "sceAtracGetBufferInfoForResetting")
HLE_UNAVAILABLE(hle_AtracResetPlayPosition, "sceAtracResetPlayPosition")
