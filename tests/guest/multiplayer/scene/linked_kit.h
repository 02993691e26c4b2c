// Shared fixture of the linked modes' tests: a scene record in guest
// memory, a progress model holding the local slot, the link layer's status
// words and the handshake byte queried by the real entries in guest memory,
// the state setter real, and recording fakes for the peer states (scripted
// per test), the sends and the window close.
#pragma once

#include "guest/multiplayer/scene/linked.h"
#include "real_calls.h"
#include "guest/recording_kit.h"
#include "guest/register.h"
#include "guest_kit.h"
#include "guest/data/progress/exports.h"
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

// The link layer's status word k, which its status query reads.
inline uint32_t status_word(uint32_t k) { return multiplayer_adhoc::globals::LINK_LAYER + 4 * k; }
// The handshake byte of the game's progress model (+336), which the
// peer-record state query reads.
inline void set_handshake(uint8_t b) { psp_write8(data_progress::globals::PROGRESS_MODEL + 336, b); }
inline uint32_t handshake() { return psp_read8(data_progress::globals::PROGRESS_MODEL + 336); }

inline uint32_t actor(uint32_t slot) { return kScene + SC_ACTORS + slot * multiplayer_draw::player_actor::SIZE; }
inline void set_slot(uint32_t slot) { psp_write8(kProgressModel + scenes::link_roster::OWN_SLOT, slot); }

struct LinkedTest : ::testing::Test {
    void SetUp() override {
        kit::setup();
        kit::retire_fakes();
        g_log.clear();
        g_peer = {};
        for (GuestTable t : {guest_inline_table(), guest_multiplayer_scene_linked_table()})
            ASSERT_EQ(psp_register_table(t.rows, t.count), 0);
        using rk::answer;
        answer(multiplayer_adhoc::PEER_STATE, [](const rk::Call& c) { return c.args[1] < 4 ? g_peer[c.args[1]] : 0u; });
        for (uint32_t a : {multiplayer_adhoc::FLAG_STATE, multiplayer_adhoc::FLAG_CLEAR})
            scn::real_recorded(guest_multiplayer_adhoc_table(), a);
        for (uint32_t a : {data_tables::PEER_RECORD_STATE, data_tables::SET_PEER_RECORD_STATE})
            scn::real_recorded(guest_data_tables_table(), a);
        scn::real_inline(inlined::STEP5_SET);
        for (uint32_t a : {multiplayer_adhoc::SEND_CONTROL, multiplayer_adhoc::BUILD_MESSAGE,
                           multiplayer_adhoc::LINK_SEND, ui_layers::WINDOW_CLOSE})
            answer(a, [](const rk::Call&) { return 0u; });
        kit::fill(multiplayer_adhoc::globals::LINK_LAYER, 40, 0);
        set_handshake(0);
        kit::fill(kScene, kSceneSize, 0xEE);
        kit::fill(kProgressModel, 0x200, 0xEE);
        psp_write32(kScene + SC_PROGRESS, kProgressModel);
        set_slot(0);
    }
};

} // namespace lk
