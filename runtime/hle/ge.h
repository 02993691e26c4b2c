// The GE's firmware module (sceGe_user): display lists handed to graphics'
// queue, stall updates, the two syncs, the callbacks and the eDRAM queries.
#pragma once

// Enters the module's functions into the firmware call table.
void psp_ge_register();

// Firmware handlers.
void hle_ListEnQueue();
void hle_ListEnQueueHead();
void hle_ListUpdateStallAddr();
void hle_ListSync();
void hle_DrawSync();
void hle_SetCallback();
void hle_UnsetCallback();
void hle_EdramGetAddr();
void hle_EdramGetSize();
