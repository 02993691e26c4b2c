// Link stand-ins until present wait, the phase log and swapchain
// screenshots land.
#include "graphics/vk_present_internal.h"

std::atomic<uint64_t> g_pw_sent{0};
int g_pw_started;
std::mutex g_pw_wait_m;
FILE* g_phl;
const char* g_dp_reason = "";
uint64_t g_dp_acq_us;

void dp_phase_open() {}
void dp_pw_start() {}
void dp_phase_present(uint64_t) {}
int dp_shot_due(uint64_t) { return 0; }
void dp_shot_record(VkCommandBuffer, VkImage) {}
void dp_shot_pre_submit() {}
void dp_shot_after(int, const DpRect&) {}
