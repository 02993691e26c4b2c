#include "graphics/firmware_hooks.h"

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

uint64_t gfx_firmware_vblanks() {
    const auto f = g_vblanks.load();
    return f ? f() : 0;
}

const char* gfx_firmware_data_root() {
    const auto f = g_data_root.load();
    return f ? f() : ".";
}

uint32_t gfx_firmware_scene() {
    const auto f = g_scene.load();
    return f ? f() : 0;
}
