#include "graphics/firmware_hooks.h"

#include "graphics/hook_call.h"

#include <atomic>

namespace {

// One atomic per member: the GE worker and the present thread read them.
std::atomic<decltype(FirmwareHooks::vblanks)> g_vblanks{nullptr};
std::atomic<decltype(FirmwareHooks::data_root)> g_data_root{nullptr};
std::atomic<decltype(FirmwareHooks::scene)> g_scene{nullptr};

} // namespace

void gfx_firmware_hooks_install(const FirmwareHooks& h) {
    g_vblanks.store(h.vblanks);
    g_data_root.store(h.data_root);
    g_scene.store(h.scene);
}

uint64_t gfx_firmware_vblanks() { return gfx_hook_call(g_vblanks, 0); }

const char* gfx_firmware_data_root() { return gfx_hook_call(g_data_root, "."); }

uint32_t gfx_firmware_scene() { return gfx_hook_call(g_scene, 0); }
