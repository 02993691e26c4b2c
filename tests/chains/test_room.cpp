// The multiplayer scene's room mode from the hub, with the game's real code
// of every directory.
#include "chains/chain_kit.h"
#include "chains/room_data.h"

#include "runtime/guest.h"
#include "runtime/hle/display.h"

#include <gtest/gtest.h>

namespace {

chain::RoomWorld two_characters() { return {{{256, 240, 200}, {257, 300, 200}}}; }

TEST(RoomChain, TheHubHandsOverToTheRoomWhichComesUp) {
    chain::ChainHost host;
    chain::plant_room(host, two_characters());
    host.in_child([&] {
        host.start();
        chain::register_room_routines();
        ASSERT_TRUE(host.run_until(2000, [] { return chain::room_state() == 4; }))
            << "room state " << chain::room_state();
        host.expect_no_faults();
    });
}

} // namespace
