// Shared fixture of the party-map object tests: an event record the tests
// lay out, the saved counters and progress flags, and recording fakes of
// the display-object unlink, the heap, the shared word store, the flag
// test, the voice activity, the sound effect and the avatar's cue request.
#pragma once

#include "guest_kit.h"
#include "guest/recording_kit.h"
#include "guest/partymap/objects/objects.h"
#include "guest/register.h"
#include "guest/audio/sound/exports.h"
#include "guest/data/progress/exports.h"
#include "guest/gfx/display/exports.h"
#include "guest/inline/exports.h"
#include "guest/system/exports.h"

#include <set>

namespace ok {

constexpr uint32_t kEv = 0x08A00000;
constexpr uint32_t kAvatar = 0x08A01000;
constexpr uint32_t kFlagByte = 0x08A02000;
constexpr uint32_t kStatus = 0x08A02010;
constexpr uint8_t kMarker = 0xEE;

inline std::set<uint32_t> g_flags; // progress flags that read as set
inline uint32_t g_voice = 0;       // the voice activity's answer

inline void fakes() {
    using namespace pmo;
    rk::answer(gfx_display::UNLINK_OBJECT, [](const rk::Call&) { return 0u; });
    rk::answer(sys::HEAP_DELETE, [](const rk::Call&) { return 0u; });
    rk::answer(inlined::STORE_WORD, [](const rk::Call& c) {
        psp_write32(c.args[0], c.args[1]);
        return c.args[0];
    });
    rk::answer(data_progress::TEST_FLAG, [](const rk::Call& c) { return g_flags.count(c.args[1] & 0xFFFF) ? 1u : 0u; });
    rk::answer(audio_sound::ANY_VOICE_SOUNDING, [](const rk::Call&) { return g_voice; });
    rk::answer(audio_sound::PLAY_SYSTEM_SOUND, [](const rk::Call&) { return 0u; });
    rk::answer(AVATAR_CUE, [](const rk::Call&) { return 0u; });
}

// The owner's real entry at `addr`, its calls recorded like a fake's.
inline void answer_real(const GuestTable& table, uint32_t addr) {
    const psp_fn real = kit::real_fn(table, addr);
    kit::fake(addr, 0, [addr, real] {
        rk::record(addr);
        real();
    });
}

// A record filled with marker bytes, the kind word and parameter given.
inline void plant_event(uint32_t kind, uint32_t param) {
    kit::fill(kEv, pmo::EV_SIZE, kMarker);
    kit::plant16(kEv + pmo::EV_KIND, {(uint16_t)kind, (uint16_t)param});
    kit::plant32(kEv + pmo::EV_AVATAR, {kAvatar});
}

struct ObjectsTest : ::testing::Test {
    void SetUp() override {
        kit::setup();
        kit::retire_fakes();
        rk::g_log.clear();
        g_flags.clear();
        g_voice = 0;
        const GuestTable t = guest_partymap_objects_table();
        ASSERT_EQ(psp_register_table(t.rows, t.count), 0);
        fakes();
        kit::plant32(data_progress::globals::SCRIPT_VAR_72, {0, 0, 0});
    }
};

} // namespace ok
