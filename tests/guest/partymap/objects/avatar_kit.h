// Shared fixture of the party avatar's tests: an avatar record filled with
// a marker, the avatar's vtable with a fake motion count, and recording
// fakes of the character actor, the heap, the word store and flag setter,
// the layer manager's loads, builds, binds and element calls, and the
// sound calls.
#pragma once

#include "guest_kit.h"
#include "guest/recording_kit.h"
#include "guest/partymap/objects/avatar.h"
#include "guest/partymap/objects/objects.h"
#include "guest/register.h"
#include "guest/audio/sound/exports.h"
#include "guest/inline/exports.h"
#include "guest/multiplayer/draw/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/layers/exports.h"

namespace av {

using namespace pma;

constexpr uint32_t kAv = 0x08A10000;
constexpr uint32_t kMgr = 0x08A20000;
constexpr uint32_t kVec = 0x08A21000;     // a pair of floats handed to shift and place
constexpr uint32_t kCount = 0x000F8000;   // the motion count routine the vtable names
constexpr uint32_t kName = 0x000F9000;    // resource names: kName + id (+ 0x100 for the variant)
constexpr uint32_t kPart = 0x000FA000;    // part names, laid out the same way
constexpr uint32_t kFigure = 0x08A30000;  // the figure the build returns
constexpr uint8_t kMarker = 0xEE;

inline int32_t g_count = 38;         // the motion count's answer
inline uint32_t g_loading = 0;       // the layer manager's load step answer
inline uint32_t g_ended = 1;         // the element end test's answer
inline std::vector<uint32_t> g_banks; // the bank update's answers, one a call (then 0)

// The motion table the character actor's constructor writes.
inline uint8_t base_animation(uint32_t i) {
    static const uint8_t first[16] = {16, 15, 13, 11, 9, 10, 12, 14, 8, 7, 5, 3, 1, 2, 4, 6};
    if (i < 16) return first[i];
    if (i < 24) return (uint8_t)(first[i - 16] + 8);
    if (i < 32) return (uint8_t)(25 + (i - 24));
    return (uint8_t)(41 + (i - 32));
}

inline uint32_t name_for(uint32_t base, const rk::Call& c) {
    return c.args[1] < 23 ? base + c.args[1] + ((c.args[2] & 0xFF) ? 0x100 : 0) : 0u;
}

inline void fakes() {
    rk::answer(multiplayer_draw::CHARACTER_CONSTRUCT, [](const rk::Call& c) {
        const uint32_t a = c.args[0];
        kit::fill(a, 16, 0);
        for (uint32_t i = 0; i < multiplayer_draw::character_actor::POSE_COUNT; ++i)
            kit::plant8(a + multiplayer_draw::character_actor::POSES + 2 * i, {base_animation(i), 1});
        psp_write8(a + multiplayer_draw::character_actor::FACING, 0);
        psp_write_f32(a + multiplayer_draw::character_actor::DIR_X, 0.0f);
        psp_write_f32(a + multiplayer_draw::character_actor::DIR_Y, 0.0f);
        psp_write32(a + multiplayer_draw::character_actor::CLASS, multiplayer_draw::character_actor::CHAR_CLASS);
        return a;
    });
    rk::answer(multiplayer_draw::CHARACTER_DELETE, [](const rk::Call& c) {
        psp_write32(c.args[0] + multiplayer_draw::character_actor::CLASS,
                    multiplayer_draw::character_actor::CHAR_CLASS);
        return 0u;
    });
    rk::answer(sys::HEAP_DELETE, [](const rk::Call&) { return 0u; });
    rk::answer(inlined::STORE_WORD, [](const rk::Call& c) {
        psp_write32(c.args[0], c.args[1]);
        return c.args[0];
    });
    rk::answer(inlined::SET_FLAGS32, [](const rk::Call& c) {
        const uint32_t w = psp_read32(c.args[0]);
        psp_write32(c.args[0], c.args[2] ? w | c.args[1] : w & ~c.args[1]);
        return 0u;
    });
    rk::answer(multiplayer_draw::CHARACTER_BUNDLE_NAME, [](const rk::Call& c) { return name_for(kName, c); });
    rk::answer(multiplayer_draw::CHARACTER_PART_NAME, [](const rk::Call& c) { return name_for(kPart, c); });
    for (uint32_t a : {ui_layers::LOAD_BUNDLE_FROM, ui_layers::LOAD_BUNDLE, ui_layers::BIND_ELEMENT,
                       ui_layers::RESTART_ELEMENT, ui_layers::SET_CURRENT_OFFSET, ui_layers::SET_CURRENT_PRIORITY,
                       audio_sound::PLAY_SYSTEM_SOUND, audio_sound::BGM_REQUEST_BANK})
        rk::answer(a, [](const rk::Call&) { return 0u; });
    rk::answer(ui_layers::CREATE_IN_LAYER, [](const rk::Call&) { return kFigure; });
    rk::answer(ui_layers::LOADING, [](const rk::Call&) { return g_loading; });
    rk::answer(ui_layers::ELEMENT_AT_END, [](const rk::Call&) { return g_ended; });
    rk::answer(audio_sound::UPDATE_BANKS, [](const rk::Call&) {
        if (g_banks.empty()) return 0u;
        const uint32_t v = g_banks.front();
        g_banks.erase(g_banks.begin());
        return v;
    });
    rk::answer(kCount, [](const rk::Call&) { return (uint32_t)g_count; });
}

// An avatar as the load leaves it: marker bytes where the test sets
// nothing, the actor's motion table, bound to kMgr, base element 10.
inline void plant_loaded() {
    kit::fill(kAv, AV_SIZE, kMarker);
    for (uint32_t i = 0; i < multiplayer_draw::character_actor::POSE_COUNT; ++i)
        kit::plant8(kAv + multiplayer_draw::character_actor::POSES + 2 * i, {base_animation(i), 1});
    kit::plant32(kAv + multiplayer_draw::character_actor::CLASS, {AVATAR_VTABLE, kMgr, 0});
    kit::plant8(kAv + AV_VARIANT, {0, 0});
    kit::plant16(kAv + AV_BASE_ELEMENT, {10});
    kit::plant_f32(kAv + AV_FACING_X, {0.0f, 1.0f});
    kit::plant32(kAv + AV_STEPS, {0});
    kit::plant_f32(kAv + AV_OFFSET_X, {0.0f, 0.0f});
    kit::plant_f32(kAv + AV_TARGET_X, {0.0f, 0.0f, 0.0f, 0.0f});
    kit::plant8(kAv + AV_FACING_CODE, {FACE_DOWN});
    kit::plant32(kAv + AV_SHOWN, {SET_SECOND, SET_FIRST});
    kit::plant32(kAv + AV_STATE, {0});
    kit::plant16(kAv + AV_CUE, {0, 0});
    kit::plant32(kAv + AV_ARRIVED, {0});
}

inline void set_tile(float x, float y) { kit::plant_f32(kAv + AV_TILE_X, {x, y}); }
inline void set_target(float x, float y) { kit::plant_f32(kAv + AV_TARGET_X, {x, y}); }
inline void set_facing(float x, float y) { kit::plant_f32(kAv + AV_FACING_X, {x, y}); }
inline float f32(uint32_t field) { return psp_read_f32(kAv + field); }
inline int32_t s32(uint32_t field) { return (int32_t)psp_read32(kAv + field); }
inline int32_t sway() { return (int16_t)psp_read16(kAv + AV_SWAY); }

// The element ids restarted since the log was cleared.
inline std::vector<int32_t> restarts() {
    std::vector<int32_t> out;
    for (const rk::Call& c : rk::calls_to(ui_layers::RESTART_ELEMENT)) out.push_back((int32_t)c.args[1]);
    return out;
}

struct AvatarTest : ::testing::Test {
    void SetUp() override {
        kit::setup();
        kit::retire_fakes();
        rk::g_log.clear();
        g_count = 38;
        g_loading = 0;
        g_ended = 1;
        g_banks.clear();
        const GuestTable t = guest_partymap_objects_table();
        ASSERT_EQ(psp_register_table(t.rows, t.count), 0);
        fakes();
        // The avatar's vtable: entry 2 (motion count) with no this-adjust.
        kit::plant32(AVATAR_VTABLE + multiplayer_draw::character_actor::VT_MOTION_COUNT, {0, kCount});
        kit::plant32(data_progress::globals::SCRIPT_VAR_63, {0});
        plant_loaded();
    }
};

// Enters a return point of a body whose frame keeps `saved` s-registers
// from +0 and ra at `ra_at`: the frame is laid out as the entry left it
// (the caller's marked registers and a return address of its own), the
// working values `s` are put in s0.., then the entry runs. Checks that the
// frame is closed and the caller's registers come back.
inline uint32_t resume(uint32_t address, uint32_t ra_at, std::initializer_list<uint32_t> s,
                       std::initializer_list<uint32_t> args = {}) {
    const uint32_t top = psp_cpu.gpr[PSP_SP];
    const uint32_t sp = top - AV_FRAME;
    uint32_t i = 0;
    for (uint32_t v : s) {
        psp_write32(sp + 4 * i, 0x5A000000u + (uint32_t)(PSP_S0 + i));
        psp_cpu.gpr[PSP_S0 + i] = v;
        ++i;
    }
    psp_write32(sp + ra_at, 0); // the host's return address, as kit::call enters
    psp_cpu.gpr[PSP_SP] = sp;
    const uint32_t v0 = kit::call(address, args);
    EXPECT_EQ(psp_cpu.gpr[PSP_SP], top) << std::hex << address;
    EXPECT_EQ(psp_cpu.gpr[PSP_RA], 0u) << std::hex << address;
    for (uint32_t j = 0; j < i; ++j) EXPECT_EQ(psp_cpu.gpr[PSP_S0 + j], 0x5A000000u + (PSP_S0 + j)) << address;
    return v0;
}

} // namespace av
