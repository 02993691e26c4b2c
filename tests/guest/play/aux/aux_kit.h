// Shared set-up of the play auxiliary object tests: fresh guest memory with
// a PlayContext behind the global pointer, recording fakes (rk) at every
// neighbour the directory reaches by address with per-address answers, the
// firmware memset and memcpy real behind recording fakes, and a fake layer
// placement that hands out fresh display objects.
#pragma once

#include "guest/play/aux/aux.h"
#include "guest/register.h"
#include "guest/recording_kit.h"
#include "runtime/hle/game_handlers.h"
#include "guest/data/tables/exports.h"
#include "guest/files/cache/exports.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/gfx/display/exports.h"
#include "guest/multiplayer/adhoc/exports.h"
#include "guest/play/judge/exports.h"
#include "guest/play/params/exports.h"
#include "guest/play/scene/exports.h"
#include "guest/system/exports.h"

#include <functional>
#include <map>
#include <vector>

namespace ak {

constexpr uint32_t kPc = 0x09100000;
constexpr uint32_t kPsr = kPc + PC_STATE;
constexpr uint32_t kSettings = kPc + PC_CONFIG;
constexpr uint32_t kExchange = kPc + play_context::play_context::TAIL;
constexpr uint32_t kPool = 0x09110000;
constexpr uint32_t kElements = 0x09120000;  // pool elements, 0x100 apart
constexpr uint32_t kObjects = 0x09130000;   // display objects, 0x400 apart
constexpr uint32_t kObjectSize = 0x400;
constexpr uint32_t kBundle = 0x09180000;
constexpr uint32_t kMemsetNid = 0xA089ECA4, kMemcpyNid = 0x1839852A;

inline uint32_t w(uint32_t a) { return psp_read32(a); }
inline uint32_t h(uint32_t a) { return psp_read16(a); }
inline int32_t sh(uint32_t a) { return (int16_t)psp_read16(a); }
inline uint32_t b(uint32_t a) { return psp_read8(a); }

inline std::map<uint32_t, std::function<uint32_t(const rk::Call&)>> g_answer;
inline void on(uint32_t addr, std::function<uint32_t(const rk::Call&)> fn) { g_answer[addr] = std::move(fn); }

inline const uint32_t k_callees[] = {
    sys::HEAP_DELETE, sys::HEAP_ENTER_ARENA, sys::HEAP_LEAVE_ARENA, sys::RANDOM_RANGE, sys::RANDOM_RANGE_FLOAT,
    files_cache::GET_BY_HASH,
    multiplayer_adhoc::LINK_SEND, multiplayer_adhoc::BUILD_MESSAGE, multiplayer_adhoc::IS_HOST,
    multiplayer_adhoc::HOST_SLOT, multiplayer_adhoc::SLOT_OF_PLAYER, multiplayer_adhoc::PLAYER_OF_SLOT,
    multiplayer_adhoc::LOCAL_PLAYER_ID,
    gfx_bundles::PACKAGE, gfx_bundles::BIND_SLOT, gfx_display::UPDATE_OBJECT, gfx_display::FIND_CHILD_BY_LABEL,
    gfx_display::LABELLED_CHILD_POSITION, gfx_display::PLAY_LABELLED_PART,
    gfx_display::UNLINK_OBJECT, gfx_bundles::CREATE_BUNDLE, gfx_bundles::LAYER_TABLE_MOVE,
    play_scene::POOL_TAKE_ELEMENT, play_scene::POOL_TAKE_GROUP, play_judge::RECEIVED_PLAYER_EVENT,
    play_judge::RECEIVED_ACTION,
    play_params::LANE_NUMBER_DIGIT_ELEMENT, play_params::LANE_NUMBER_FRAME_ELEMENT, play_params::PART_NUMBER_PRIORITY,
    play_params::NUMBER100_DIGIT_ELEMENT, play_params::NUMBER101_DIGIT_ELEMENT, play_params::NUMBER102_DIGIT_ELEMENT,
    data_tables::QUERY_RECORD, data_tables::PLAY_FILE_SLOT,
};

// Objects handed out by the placement fake, in order; each starts zeroed
// with the width and height that g_size gives its index and the flag word
// the package fill gives a new object.
inline std::vector<uint32_t> g_placed;
inline std::function<std::pair<int32_t, int32_t>(size_t)> g_size;
inline std::function<bool(size_t)> g_place_ok; // null: every placement gives an object
inline uint32_t object(size_t i) { return kObjects + kObjectSize * (uint32_t)i; }

// Pool elements handed out by the take fakes (a zeroed element, in use);
// g_free says how many more there are.
inline int g_free = 100;
inline uint32_t g_next_element = kElements;

inline void setup() {
    kit::setup();
    kit::retire_fakes();
    rk::g_log.clear();
    rk::heap_reset();
    g_answer.clear();
    g_placed.clear();
    g_size = nullptr;
    g_place_ok = nullptr;
    g_free = 100;
    g_next_element = kElements;
    const GuestTable t = guest_play_aux_table();
    ASSERT_EQ(psp_register_table(t.rows, t.count), 0);
    for (uint32_t a : k_callees) {
        rk::answer(a, [a](const rk::Call& c) {
            auto it = g_answer.find(a);
            return it == g_answer.end() ? 0u : it->second(c);
        });
    }
    rk::real_nid(kMemsetNid, hle_KernelMemset);
    rk::real_nid(kMemcpyNid, hle_KernelMemcpy);
    on(gfx_bundles::LAYER_TABLE_MOVE, [](const rk::Call& c) -> uint32_t {
        const size_t i = g_placed.size();
        if (g_place_ok && !g_place_ok(i)) {
            g_placed.push_back(0);
            return 0;
        }
        const uint32_t o = object(i);
        kit::fill(o, kObjectSize, 0);
        const auto [wd, ht] = g_size ? g_size(i) : std::pair<int32_t, int32_t>{0, 0};
        kit::plant32(o + gfx_display::display_object::RECT1_W, {(uint32_t)wd, (uint32_t)ht});
        kit::plant16(o + gfx_display::display_object::FLAGS, {0x4000}); // as the package fill leaves it
        psp_write8(o + gfx_display::display_object::ALPHA, 0xFF);
        psp_write8(o + gfx_display::display_object::LT_LAYER, c.args[2]);
        g_placed.push_back(o);
        return o;
    });
    auto take = [](uint32_t size, bool half) {
        return [size, half](const rk::Call&) -> uint32_t {
            if (g_free <= 0) return 0;
            --g_free;
            const uint32_t el = g_next_element;
            g_next_element += 0x100;
            kit::fill(el, size, 0);
            if (half) psp_write16(el, 1);
            else psp_write8(el, 1);
            return el;
        };
    };
    on(play_scene::POOL_TAKE_ELEMENT, take(84, false));
    on(play_scene::POOL_TAKE_GROUP, take(68, true));
    kit::fill(kPc, PLAY_CONTEXT_SIZE, 0);
    kit::fill(kit::kStackTop - 0x4000, 0x4000, 0xEE); // old frames below the stack pointer
    kit::plant32(PLAY_CONTEXT_PTR, {kPc});
    kit::plant32(play_scene::globals::SUBOBJECT_TABLE, {kPool});
}

struct Fixture : ::testing::Test {
    void SetUp() override { setup(); }
};

} // namespace ak
