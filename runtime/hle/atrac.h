// ATRAC decoding.
#pragma once

void hle_AtracSetDataAndGetID();
void hle_AtracReleaseAtracID();
void hle_AtracDecodeData();
void hle_AtracGetRemainFrame();
void hle_AtracGetStreamDataInfo();
void hle_AtracAddStreamData();
void hle_AtracGetSecondBufferInfo();
void hle_AtracGetSoundSample();
void hle_AtracSetLoopNum();
void hle_AtracGetBufferInfoForResetting();
void hle_AtracResetPlayPosition();
