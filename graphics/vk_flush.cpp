// Vulkan flush, submission and read-back. (Being written: stubs for now.)
#include "graphics/vk_internal.h"

uint64_t g_seq; uint64_t g_done_seq; int g_cur; uint64_t g_fb_clock; VkZStage g_stg_z;

void vk_flush() {}
void vk_finish() { vk_flush(); }
void vk_present() { vk_flush(); }
void fl_retire(uint64_t) {}
void vk_copy_frame() {}
int vk_frame(const uint32_t**, int*, int*) { return -1; }
void vk_batch_reset(int) {}
int stg_verify(const char*, const void*, int, uint32_t, uint32_t, int, int, int, int) { return 0; }
uint16_t vk_pack16(uint32_t, uint32_t) { return 0; }
