// Shared set-up of the progress-model tests: the run-time library, the
// inline helpers and the data tables real; firmware memset and memcpy real
// behind recording fakes; a fixed network address; recording fakes for the
// heap, the random generator, the sprite pool with a settable capacity,
// the sprite calls, the name hash, printf and the step key.
#pragma once

#include "guest/data/progress/progress.h"
#include "guest/register.h"
#include "guest/recording_kit.h"
#include "guest_kit.h"
#include "runtime/hle/game_handlers.h"
#include "guest/crt/exports.h"
#include "guest/data/commands/exports.h"
#include "guest/files/cache/exports.h"
#include "guest/gfx/texture/exports.h"
#include "guest/system/exports.h"

#include <array>
#include <deque>
#include <functional>
#include <vector>

namespace pk {

using namespace rk;

constexpr uint32_t kPm = data_progress::globals::PROGRESS_MODEL;
constexpr uint32_t kFc = flow::globals::FLOW_CONTROLLER;
constexpr uint32_t kPanel = NOTICE_PANEL_ADDR;
constexpr uint32_t kMemsetNid = 0xA089ECA4;
constexpr uint32_t kMemcpyNid = 0x1839852A;
constexpr uint32_t kWlanNid = 0x0C622081;
constexpr uint32_t kSprites = 0x09000000; // where the fake pool's sprites live
constexpr std::array<uint8_t, 6> kMac = {0x00, 0x1D, 0xD9, 0x42, 0x7E, 0x11};

inline uint32_t g_pool_free = 640;          // sprites the fake pool still hands out
inline uint32_t g_pool_next = 0;            // index of the next fresh sprite
inline std::deque<uint32_t> g_random;       // answers of the random fake; lo when empty
inline uint32_t g_step_key = 1;           // the real step key is never 0

inline void install_fakes() {
    answer(sys::HEAP_DELETE, [](const Call&) { return 0u; });
    answer(sys::RANDOM_RANGE, [](const Call& c) {
        if (g_random.empty()) return c.args[1];
        const uint32_t v = g_random.front();
        g_random.pop_front();
        return v;
    });
    answer(sys::NAME_HASH, [](const Call& c) { return kit::name_hash(kit::str(c.args[0])); });
    answer(data_commands::CURRENT_STEP_KEY, [](const Call&) { return g_step_key; });
    answer(crt::PRINTF, [](const Call&) { return 0u; });
    answer(files_cache::SPRITE_ALLOC, [](const Call&) {
        if (g_pool_free == 0) return 0u;
        --g_pool_free;
        const uint32_t s = kSprites + files_cache::sprite_pool::SLOT_SIZE * g_pool_next++;
        kit::fill(s, files_cache::sprite_pool::SLOT_SIZE, 0);
        psp_write32(s, 1); // live
        for (uint32_t off : {gfx_texture::sprite::SCALE_X, gfx_texture::sprite::SCALE_Y, (uint32_t)0x4C})
            psp_write_f32(s + off, 1.0f);
        return s;
    });
    answer(files_cache::SPRITE_FREE, [](const Call&) { ++g_pool_free; return 0u; });
    answer(gfx_texture::SPRITE_SET_RECT, [](const Call& c) {
        psp_write_f32(c.args[0] + 0x14, psp_read_f32(c.args[1]));
        psp_write_f32(c.args[0] + 0x18, psp_read_f32(c.args[1] + 4));
        return 0u;
    });
    answer(gfx_texture::SPRITE_SET_TEXTURE, [](const Call& c) {
        psp_write32(c.args[0] + 4, c.args[1]);
        return 0u;
    });
    kit::fake_nid(kMemsetNid, 0, [] { record(kMemsetNid); hle_KernelMemset(); });
    kit::fake_nid(kMemcpyNid, 0, [] { record(kMemcpyNid); hle_KernelMemcpy(); });
    kit::fake_nid(kWlanNid, 0, [] {
        record(kWlanNid);
        const uint32_t a0 = psp_cpu.gpr[PSP_A0];
        if (a0 != 0) kit::plant(a0, kMac.data(), kMac.size());
        psp_cpu.gpr[PSP_V0] = 0;
    });
}

// Fresh memory, every fake and host-side state back to the start.
inline void setup() {
    kit::setup();
    kit::fakes().clear();
    kit::call_log().clear();
    g_log.clear();
    g_pool_free = 640;
    g_pool_next = 0;
    g_random.clear();
    g_step_key = 1;
    data_tables_reset();
    for (GuestTable t : {guest_crt_table(), guest_inline_table(), guest_data_tables_table(), guest_data_progress_table()})
        ASSERT_EQ(psp_register_table(t.rows, t.count), 0);
    install_fakes();
}

inline uint32_t w(uint32_t off) { return psp_read32(kPm + off); }
inline uint32_t h(uint32_t off) { return psp_read16(kPm + off); }
inline uint32_t b(uint32_t off) { return psp_read8(kPm + off); }

} // namespace pk
