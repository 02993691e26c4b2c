// The savedata utility dialog.
#pragma once

void hle_SavedataInitStart();
void hle_SavedataUpdate();
void hle_SavedataShutdownStart();
void hle_SavedataGetStatus();
