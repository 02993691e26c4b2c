// Shared fixture of the linked modes' tests: a scene record in guest
// memory, a progress model holding the local slot, and recording fakes for
// the link layer (peer state words and status words scripted per test),
// the progress bytes, the window close and the state setter.
#pragma once

#include "guest/multiplayer/scene/linked.h"
#include "guest/recording_kit.h"
#include "guest/register.h"
#include "guest_kit.h"
#include "guest/data/tables/exports.h"
#include "guest/inline/exports.h"
#include "guest/multiplayer/adhoc/exports.h"
#include "guest/ui/layers/exports.h"

#include <array>
#include <vector>

namespace lk {

using namespace linked;
using rk::calls_to;
using rk::g_log;

constexpr uint32_t kScene = 0x08A00000;
constexpr uint32_t kSceneSize = 0x15500;
constexpr uint32_t kProgressModel = 0x08B00000;

inline std::array<uint32_t, 4> g_peer{};     // peer slot state words
inline uint32_t g_status = 0;                // answer of the status query
inline uint32_t g_handshake_byte = 0;

inline uint32_t actor(uint32_t slot) { return kScene + SCN_ACTORS + slot * multiplayer_draw::player_actor::SIZE; }
inline void set_slot(uint32_t slot) { psp_write8(kProgressModel + scenes::link_roster::OWN_SLOT, slot); }

struct LinkedTest : ::testing::Test {
    void SetUp() override {
        kit::setup();
        kit::retire_fakes();
        g_log.clear();
        g_peer = {};
        g_status = 0;
        g_handshake_byte = 0;
        for (GuestTable t : {guest_multiplayer_scene_linked_table()})
            ASSERT_EQ(psp_register_table(t.rows, t.count), 0);
        using rk::answer;
        answer(multiplayer_adhoc::PEER_STATE, [](const rk::Call& c) { return c.args[1] < 4 ? g_peer[c.args[1]] : 0u; });
        answer(multiplayer_adhoc::FLAG_STATE, [](const rk::Call&) { return g_status; });
        answer(data_tables::PEER_RECORD_STATE, [](const rk::Call&) { return g_handshake_byte; });
        for (uint32_t a : {multiplayer_adhoc::SEND_CONTROL, multiplayer_adhoc::BUILD_MESSAGE,
                           multiplayer_adhoc::LINK_SEND, multiplayer_adhoc::FLAG_CLEAR,
                           data_tables::SET_PEER_RECORD_STATE,
                           ui_layers::WINDOW_CLOSE, inlined::STEP5_SET})
            answer(a, [](const rk::Call&) { return 0u; });
        kit::fill(kScene, kSceneSize, 0xEE);
        kit::fill(kProgressModel, 0x200, 0xEE);
        psp_write32(kScene + SCN_PROGRESS, kProgressModel);
        set_slot(0);
    }
};

} // namespace lk
