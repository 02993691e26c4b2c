// The link object's life (static set-up, init with the network modules,
// destruction), the control event recorder, the network start-up and its
// staged release, the PDP socket, the host list, the session operations
// with the player numbering, and the peer-table queries.
#include "adhoc_kit.h"
#include "guest/crt/exports.h"
#include "guest/system/exports.h"

namespace {

using namespace ak;

// The state under test, the guest memory and the call log, lives outside the fixture object, so
// the fresh object GoogleTest builds for each test resets none of it and setup() has to run first.
// NetworkStartUpAndStagedRelease calls setup() again for each of its cases for the same reason.
class LinkObject : public ::testing::Test {
protected:
    void SetUp() override { setup(); }
};

TEST_F(LinkObject, StaticSetUpInitAndDestruction) {
    call(0x00019D30);
    EXPECT_EQ(w(AL_VTABLE), 0xF6D08u);
    EXPECT_EQ(psp_read32(kMc + MC_VTABLE), 0xF6CF8u);
    EXPECT_EQ(psp_read32(kNd + ND_VTABLE), 0xF6D28u);
    EXPECT_EQ(calls_to(crt::REGISTER_STATIC_DTOR).at(0).args[0], 0xF34D4u);
    // The log is not cleared between the two static set-ups, so this one's destructor registration
    // is expected at index 1, behind the link's at index 0.
    call(0x0001AB00);
    EXPECT_EQ(lw(LL_VTABLE), 0xF6D18u);
    EXPECT_EQ(calls_to(crt::REGISTER_STATIC_DTOR).at(1).args[0], 0xF34E0u);
    EXPECT_EQ(w(AL_HANDLER_ID), 0u);
    call(0x00018FA4, {kLink});
    EXPECT_EQ(w(AL_HANDLER_ID), (uint32_t)-1);
    EXPECT_EQ(w(AL_PDP_SOCKET), 0u);
    EXPECT_EQ(kit::bytes(kLink + AL_ADHOC_ID, 16), (std::vector<uint8_t>{0, 0, 0, 0, 'Q', 'K', 'T', 'Z', '0', '4',
                                                                           '1', '8', '3', 0, 0, 0}));
    EXPECT_EQ(calls_to(kLoadNid).size(), 2u);
    // A job post changes the code only.
    const auto before = kit::bytes(kLink + 4, AL_SIZE - 4);
    call(0x00019008, {kLink, 20});
    EXPECT_EQ(w(AL_JOB), 20u);
    EXPECT_EQ(kit::bytes(kLink + 4, AL_SIZE - 4), before);
    // Destroyed with flags 2: sub-objects, nothing freed; flags 1 frees; null does nothing.
    psp_write32(kMc + MC_VTABLE, 0);
    g_log.clear();
    // The vtable word was zeroed above, so finding 0xF6CF8 there again proves that the
    // sub-object's destructor ran and did not just leave the old value. Flags 2 has bit 0 clear,
    // so the heap is not touched.
    call(0x00018E90, {kLink, 2});
    EXPECT_EQ(psp_read32(kMc + MC_VTABLE), 0xF6CF8u);
    EXPECT_EQ(calls_to(sys::HEAP_DELETE).size(), 0u);
    call(0x00018E90, {kLink, 1});
    ASSERT_EQ(calls_to(sys::HEAP_DELETE).size(), 1u);
    EXPECT_EQ(calls_to(sys::HEAP_DELETE)[0].args[1], kLink);
    // Both calls pass null with the freeing flag set and must add nothing to the log. The layer's
    // flags 3 then has bit 0 set, which brings the total to two: one delete for the link, one for
    // the layer.
    call(0x00018E90, {0, 1});
    call(0x00019D78, {0, 1});
    call(0x00019D78, {kLayer, 3});
    EXPECT_EQ(calls_to(sys::HEAP_DELETE).size(), 2u);
}

TEST_F(LinkObject, AFailingModuleUnloadsBothAndInitGoesOn) {
    script(kLoadNid, [](const Call&) { return 0x80110F01u; });
    call(0x00018FA4, {kLink});
    // One load and two unloads: the first failure stops the loading, so the second module is not
    // tried, yet both ids are unloaded, 0x101 before 0x100. The memcpy at the end shows that init
    // carries on after the failure.
    EXPECT_EQ(order(), (std::vector<uint32_t>{kLoadNid, kUnloadNid, kUnloadNid, kMemcpyNid}));
    EXPECT_EQ(calls_to(kUnloadNid)[0].args[0], 0x101u);
    EXPECT_EQ(calls_to(kUnloadNid)[1].args[0], 0x100u);
    EXPECT_EQ(w(AL_HANDLER_ID), (uint32_t)-1);
    // The module loader called directly hands back the load error itself, which init does not act
    // on.
    EXPECT_EQ(call(0x00018F20, {kLink}), 0x80110F01u);
}

TEST_F(LinkObject, ControlEventRecorder) {
    set(AL_EVENT_BITS, 0);
    struct Step {
        uint32_t event, error, bits, stored_error;
    };
    // The steps build on one another, since the bits are not reset between them. Event n from 0 to
    // 3 adds bit 1 << n: event 0 gives 1, event 3 gives 1 | 8 = 9, event 1 gives 11, event 2 gives
    // 15. Events 4 and 0xFFFFFFFF add nothing. The error argument is kept for event 0, while event
    // 3 replaces the stored error with 0. The last step shows that a repeated event 0 still
    // updates the error.
    const Step steps[] = {{0, 0x80410005, 1, 0x80410005}, {3, 9, 9, 0}, {1, 9, 11, 0}, {2, 9, 15, 0},
                          {4, 7, 15, 0}, {0xFFFFFFFF, 7, 15, 0}, {0, 6, 15, 6}};
    for (const Step& s : steps) {
        // Through the handler the firmware calls: its arguments shifted by one register.
        call(0x00018E1C, {s.event, s.error, 0x1234});
        EXPECT_EQ(w(AL_EVENT_BITS), s.bits) << s.event;
        EXPECT_EQ(w(AL_ERROR), s.stored_error) << s.event;
    }
}

TEST_F(LinkObject, NetworkStartUpAndStagedRelease) {
    const std::vector<uint32_t> layers = {NET_INIT, ADHOC_INIT, CTL_INIT, CTL_ADD, CTL_DEL, CTL_TERM, ADHOC_TERM,
                                          NET_TERM};
    // Reduces the log to the eight network calls in their logged order, so that other logged
    // calls, such as memory copies, cannot upset the comparison.
    const auto calls = [&layers] {
        std::vector<uint32_t> out;
        for (uint32_t a : order())
            if (std::find(layers.begin(), layers.end(), a) != layers.end()) out.push_back(a);
        return out;
    };
    struct Case {
        const char* name;
        uint32_t failing;  // the call that fails, 0 = none
        uint32_t handler;  // handler_id before
        uint32_t result;
        std::vector<uint32_t> calls;
        uint32_t handler_after;
    };
    // A stage that fails is not terminated itself; the stages already up are, in reverse order.
    // When CTL_INIT fails, for instance, ADHOC_TERM and NET_TERM follow, without CTL_TERM. A
    // handler id other than -1 means the network is still up: that call releases all four stages,
    // starts nothing and returns -1, so a further call is needed to start.
    const Case cases[] = {
        {"still up", 0, 5, (uint32_t)-1, {CTL_DEL, CTL_TERM, ADHOC_TERM, NET_TERM}, (uint32_t)-1},
        {"core fails", NET_INIT, (uint32_t)-1, (uint32_t)-1, {NET_INIT}, (uint32_t)-1},
        {"ad-hoc fails", ADHOC_INIT, (uint32_t)-1, (uint32_t)-1, {NET_INIT, ADHOC_INIT, NET_TERM}, (uint32_t)-1},
        {"control fails", CTL_INIT, (uint32_t)-1, (uint32_t)-1, {NET_INIT, ADHOC_INIT, CTL_INIT, ADHOC_TERM, NET_TERM},
         (uint32_t)-1},
        {"handler fails", CTL_ADD, (uint32_t)-1, (uint32_t)-1,
         {NET_INIT, ADHOC_INIT, CTL_INIT, CTL_ADD, CTL_TERM, ADHOC_TERM, NET_TERM}, (uint32_t)-1},
        {"all up", 0, (uint32_t)-1, 0, {NET_INIT, ADHOC_INIT, CTL_INIT, CTL_ADD}, 0},
    };
    for (const Case& c : cases) {
        setup();
        // The fill runs through the word at AL_SESSION_FIELDS, so the check for 0x77777777 below
        // can tell that start-up leaves that word alone.
        kit::fill(kLink, AL_SESSION_FIELDS + 4, 0x77);
        set(AL_HANDLER_ID, c.handler);
        set(AL_EVENT_BITS, 0xF);
        set(AL_ERROR, 3);
        if (c.failing) script(c.failing, 0x80000001);
        g_log.clear();
        // The scripted failure is 0x80000001, but the caller gets -1 whichever stage failed; the
        // network's own code is not passed on.
        EXPECT_EQ(call(0x00019DB4), c.result) << c.name;
        EXPECT_EQ(calls(), c.calls) << c.name;
        EXPECT_EQ(w(AL_HANDLER_ID), c.handler_after) << c.name;
        // These fields are reset on all paths, including the failed ones and the one that finds
        // the network still up.
        EXPECT_EQ(w(AL_JOB), 0u) << c.name;
        EXPECT_EQ(psp_read16(kLink + AL_MEMBER_LIMIT), 4u) << c.name;
        EXPECT_EQ(w(AL_MATCHING_ID), (uint32_t)-1) << c.name;
        EXPECT_EQ(psp_read32(kLink + AL_SESSION_FIELDS), 0x77777777u) << c.name;
        // The event bits are cleared between a successful CTL_INIT and CTL_ADD, so that old events
        // are gone before the handler can record new ones. The cases that stop earlier keep the
        // planted 0xF.
        const bool cleared = c.failing == CTL_ADD || (c.failing == 0 && c.handler != 5);
        EXPECT_EQ(w(AL_EVENT_BITS), cleared ? 0u : 0xFu) << c.name;
        if (c.failing == 0 && c.handler != 5) {
            EXPECT_EQ(calls_to(CTL_ADD)[0].args[0], 0x00018E1Cu);
            EXPECT_EQ(calls_to(CTL_INIT)[0].args[2], kLink + AL_ADHOC_ID);
            // Arguments 5 to 7 are compared with themselves because the whole array has to match
            // but the call's meaning ends at the fifth argument; the check is really on the first
            // five.
            EXPECT_EQ(calls_to(NET_INIT)[0].args, (std::array<uint32_t, 8>{0x20000, 40, 0, 40, 0,
                                                                              calls_to(NET_INIT)[0].args[5],
                                                                              calls_to(NET_INIT)[0].args[6],
                                                                              calls_to(NET_INIT)[0].args[7]}));
        }
    }
    // Release levels.
    const std::pair<int32_t, std::vector<uint32_t>> levels[] = {
        {1, {NET_TERM}}, {2, {ADHOC_TERM, NET_TERM}}, {7, {CTL_DEL, CTL_TERM, ADHOC_TERM, NET_TERM}},
        {3, {CTL_TERM, ADHOC_TERM, NET_TERM}}, {-1, {}}};
    set(AL_HANDLER_ID, 2);
    // Each level releases its own stage and those below it: 1 ends the core, 2 adds the ad-hoc
    // layer, 3 the control layer, and 7 the handler as well. A negative level releases nothing.
    // The handler id is set once before the loop, so the level 7 pass has a handler to delete.
    for (const auto& [level, expect] : levels) {
        g_log.clear();
        call(0x00019700, {kLink, (uint32_t)level});
        EXPECT_EQ(calls(), expect) << level;
    }
    g_log.clear();
    // The handler has already been deleted by the level 7 pass, and this release logs no CTL_DEL.
    call(0x00019E4C);
    EXPECT_EQ(calls(), (std::vector<uint32_t>{CTL_TERM, ADHOC_TERM, NET_TERM}));
}

TEST_F(LinkObject, PdpSocket) {
    script(PDP_CREATE, 0x80000001);
    EXPECT_EQ(call(0x000198D8, {kLink}), 0x80000001u);
    // A failed create returns its error code but stores 0, so 0 in the field stands for no socket
    // and an error code is not later taken for an id.
    EXPECT_EQ(w(AL_PDP_SOCKET), 0u);
    EXPECT_EQ(calls_to(PDP_CREATE)[0].args[0], kLink + AL_OWN_MAC);
    EXPECT_EQ(calls_to(PDP_CREATE)[0].args[1], 777u);
    EXPECT_EQ(calls_to(PDP_CREATE)[0].args[2], 6000u);
    // With no socket stored, closing still reports 1 and does not reach PDP_DELETE. After the
    // successful create below, the stored id 4 is passed on and the field goes back to 0, so a
    // second close would find nothing.
    EXPECT_EQ(call(0x00019914, {kLink}), 1u);
    EXPECT_EQ(calls_to(PDP_DELETE).size(), 0u);
    script(PDP_CREATE, 4);
    EXPECT_EQ(call(0x000198D8, {kLink}), 4u);
    EXPECT_EQ(call(0x00019914, {kLink}), 1u);
    EXPECT_EQ(calls_to(PDP_DELETE).at(0).args[0], 4u);
    EXPECT_EQ(w(AL_PDP_SOCKET), 0u);
}

TEST_F(LinkObject, HostList) {
    plant_mac(0x09100000, 0x31);
    EXPECT_EQ(call(0x00019AC0, {kLink, 0x09100000}), 0u);
    EXPECT_EQ(psp_read32(al_host(0) + HR_STATE), 1u);
    EXPECT_EQ(w(AL_HOST_COUNT), 1u);
    // The same address again returns the index it already has and is not counted twice.
    EXPECT_EQ(call(0x00019AC0, {kLink, 0x09100000}), 0u);
    EXPECT_EQ(w(AL_HOST_COUNT), 1u);
    // A cleared record's all-zero address matches six zero bytes.
    kit::fill(0x09100010, 6, 0);
    EXPECT_EQ(call(0x00019AC0, {kLink, 0x09100010}), 1u);
    EXPECT_EQ(psp_read32(al_host(1) + HR_STATE), 0u);
    // Sixteen new addresses meet fifteen free records: 0x40 to 0x4E fill records 1 to 15, and the
    // last, 0x4F, finds the list full. The count therefore stops at 16.
    for (uint8_t m = 0x40; m < 0x50; ++m) {
        plant_mac(0x09100000, m);
        call(0x00019AC0, {kLink, 0x09100000});
    }
    EXPECT_EQ(w(AL_HOST_COUNT), 16u);
    plant_mac(0x09100000, 0x60);
    EXPECT_EQ(call(0x00019AC0, {kLink, 0x09100000}), (uint32_t)-1);
    // Removal in place keeps the record's bytes; a freed record is found again without counting.
    psp_write32(al_host(5) + HR_HELLO, 0xABCD);
    // The third argument chooses the kind of removal: 0 frees the record where it stands, 1 closes
    // the gap. Removing in place keeps the indices of the other records valid.
    EXPECT_EQ(call(0x000199D8, {kLink, 5, 0}), 0u);
    EXPECT_EQ(psp_read32(al_host(5) + HR_STATE), 0u);
    EXPECT_EQ(psp_read32(al_host(5) + HR_HELLO), 0xABCDu);
    EXPECT_EQ(w(AL_HOST_COUNT), 15u);
    kit::plant(0x09100000, kit::bytes(al_host(5) + HR_MAC, 6).data(), 6);
    EXPECT_EQ(call(0x00019AC0, {kLink, 0x09100000}), 5u);
    EXPECT_EQ(w(AL_HOST_COUNT), 15u);
    // Compacting: records 3..15 move down, record 15 keeps its bytes with state 0.
    for (uint32_t j = 0; j < 16; ++j) psp_write32(al_host(j) + HR_HELLO, 0x100 + j);
    // With one record gone the count falls from 15 to 14. Indices above 2 shift down by one, so an
    // index held from before this call now names a different record.
    call(0x000199D8, {kLink, 2, 1});
    EXPECT_EQ(psp_read32(al_host(2) + HR_HELLO), 0x103u);
    EXPECT_EQ(psp_read32(al_host(14) + HR_HELLO), 0x10Fu);
    EXPECT_EQ(psp_read32(al_host(15) + HR_HELLO), 0x10Fu);
    EXPECT_EQ(psp_read32(al_host(15) + HR_STATE), 0u);
    EXPECT_EQ(w(AL_HOST_COUNT), 14u);
    // Nothing lies behind the last record, so there is nothing to move. The count goes down with
    // the removal call, not with the record's state, which is already 0 here.
    call(0x000199D8, {kLink, 15, 1});
    EXPECT_EQ(w(AL_HOST_COUNT), 13u);
    // Indices past the sixteen are refused and counted off nothing.
    const auto hosts = kit::bytes(kLink + AL_HOSTS, HOST_SIZE * 16 + 4 + 16);
    // The counter is read beforehand and compared as a difference, so refusals counted earlier do
    // not matter.
    const uint32_t refused = multiplayer_adhoc_guard_count(AH_GUARD_HOST_INDEX);
    EXPECT_EQ(call(0x000199D8, {kLink, 16, 0}), 0u);
    EXPECT_EQ(call(0x000199D8, {kLink, 0xFFFFFFFF, 1}), 0u);
    EXPECT_EQ(kit::bytes(kLink + AL_HOSTS, HOST_SIZE * 16 + 4 + 16), hosts);
    EXPECT_EQ(multiplayer_adhoc_guard_count(AH_GUARD_HOST_INDEX), refused + 2);
    call(0x00019A98, {kLink});
    EXPECT_EQ(w(AL_HOST_COUNT), 0u);
    EXPECT_EQ(kit::bytes(kLink + AL_HOSTS, HOST_SIZE * 16), std::vector<uint8_t>(HOST_SIZE * 16, 0));
}

TEST_F(LinkObject, SessionOperationsAndNumbering) {
    call(0x00019DD4);
    EXPECT_EQ(w(AL_IS_HOST), 1u);
    EXPECT_EQ(w(AL_JOB), 4u);
    call(0x00019E00);
    EXPECT_EQ(w(AL_IS_HOST), 0u);
    call(0x00019E28);
    EXPECT_EQ(w(AL_JOB), 14u);
    struct Case {
        std::array<uint32_t, 4> states, ids_after, states_after;
        uint32_t count;
    };
    const uint32_t N = (uint32_t)-1;
    // Players are numbered from 0 in slot order, and empty slots are skipped without using up a
    // number. States {1, 0, 1, 1} give ids {0, -1, 1, 2}, states {4, 0, 4, 4} and a count of 3. A
    // timed-out peer loses its number and its slot becomes empty, so the peers behind it move up.
    const Case cases[] = {
        {{1, 0, 1, 1}, {0, N, 1, 2}, {4, 0, 4, 4}, 3},
        {{1, PEER_TIMED_OUT, 4, 0}, {0, N, 1, N}, {4, 0, 4, 0}, 2},
        {{0, 0, 0, 0}, {N, N, N, N}, {0, 0, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        // The second pass runs on the first one's result and must change nothing, so numbering can
        // be repeated. The planted id 0x55 in the first pass exposes a slot whose id was not
        // written.
        for (int pass = 0; pass < 2; ++pass) {
            if (pass == 0) {
                for (uint32_t i = 0; i < 4; ++i) {
                    set_peer(i, c.states[i]);
                    psp_write32(al_peer(i) + PR_PLAYER, 0x55);
                }
            }
            call(0x00019CCC, {kLink});
            for (uint32_t i = 0; i < 4; ++i) {
                EXPECT_EQ(peer(i, PR_PLAYER), c.ids_after[i]) << i;
                EXPECT_EQ(peer(i, PR_STATE), c.states_after[i]) << i;
            }
            EXPECT_EQ(w(AL_PLAYER_COUNT), c.count);
        }
    }
}

TEST_F(LinkObject, PeerSlotSetterAndQueries) {
    plant_mac(0x09100000, 0x44);
    set_peer(2, 4, 0x22);
    {
        // Of the whole link, only slot 2's state word and MAC (+180 + 40) change.
        kit::Untouched link(kLink, 9684, {{136, 4}});
        // State 0 empties the slot: the address passed here is not stored, and the old one is
        // zeroed, as checked below.
        call(0x0001A230, {kLayer, 2, 0, 0x09100000});
        EXPECT_TRUE(link.only({{220, 4}, {224, 6}}));
    }
    set(AL_HOST_MIRROR, 0);
    EXPECT_EQ(peer(2, PR_STATE), 0u);
    EXPECT_EQ(kit::bytes(al_peer(2) + PR_MAC, 6), std::vector<uint8_t>(6, 0));
    set_peer(1, 1, 0x21);
    // A null address with a state other than 0 changes the state and keeps the stored MAC.
    call(0x0001A230, {kLayer, 1, 4, 0});
    const auto kept = mac_of(0x21);
    EXPECT_EQ(kit::bytes(al_peer(1) + PR_MAC, 6), std::vector<uint8_t>(kept.begin(), kept.end()));
    // Slot 0 is written before AL_IS_HOST is set, so the mirror keeps its 0. The same state
    // written as host below also reaches the mirror.
    call(0x0001A230, {kLayer, 0, 2, 0});
    EXPECT_EQ(w(AL_HOST_MIRROR), 0u);
    set(AL_IS_HOST, 1);
    {
        // Slot 0 on the host: its state, its MAC and the mirror at +132.
        kit::Untouched link(kLink, 9684, {{136, 4}});
        call(0x0001A230, {kLayer, 0, 2, 0x09100000});
        EXPECT_TRUE(link.only({{132, 4}, {180, 4}, {184, 6}}));
    }
    EXPECT_EQ(w(AL_HOST_MIRROR), 2u);
    EXPECT_EQ(kit::bytes(al_peer(0) + PR_MAC, 6), kit::bytes(0x09100000, 6));
    // Slot of player, presence, departed count.
    const uint32_t ids[4] = {(uint32_t)-1, 0, 1, (uint32_t)-1};
    const uint32_t states[4] = {4, PEER_TIMED_OUT, 0, 0};
    for (uint32_t i = 0; i < 4; ++i) {
        psp_write32(al_peer(i) + PR_PLAYER, ids[i]);
        psp_write32(al_peer(i) + PR_STATE, states[i]);
    }
    // The search goes by player id alone: slot 2 is found for player 1 although its state is 0. An
    // unknown player, such as 5, yields slot 0, so a result of 0 does not prove that the player
    // exists.
    EXPECT_EQ(call(0x0001A748, {kLayer, 1}), 2u);
    EXPECT_EQ(call(0x0001A748, {kLayer, 0}), 1u);
    EXPECT_EQ(call(0x0001A748, {kLayer, 5}), 0u);
    psp_write32(al_peer(0) + PR_PLAYER, 0);
    psp_write32(al_peer(1) + PR_PLAYER, 1);
    psp_write32(al_peer(2) + PR_PLAYER, 2);
    // Slots 1 and 2 count as departed, since they hold a player id but are timed out or empty.
    // Slot 3 is empty too, but its id is -1, so it was no player.
    EXPECT_EQ(call(0x0001A850), 2u);
    EXPECT_EQ(call(0x0001A6FC, {kLayer, 0}), 1u);
    EXPECT_EQ(call(0x0001A6FC, {kLayer, 1}), 0u);
    EXPECT_EQ(call(0x0001A780, {kLayer, 2}), 2u);
    set(AL_LOCAL_SLOT, 1);
    EXPECT_EQ(call(0x0001A7A0), 1u);
    EXPECT_EQ(call(0x0001A6D8), 0u);
    set(AL_LOCAL_SLOT, 0);
    EXPECT_EQ(call(0x0001A6D8), 1u);
    // Jobs 14 and -1 count as link down, 15 and 19 as up. The next checks build on this: a player
    // is reported present when the link is up and its slot is too, so player 0 is absent under job
    // 14 and present under job 15.
    for (const auto& [job, down] : {std::pair<uint32_t, uint32_t>{14, 1}, {15, 0}, {(uint32_t)-1, 1}, {19, 0}}) {
        set(AL_JOB, job);
        EXPECT_EQ(call(0x0001A7C4), down) << job;
    }
    set(AL_JOB, 14);
    EXPECT_EQ(call(0x0001A7E8, {kLayer, 0}), 0u);
    set(AL_JOB, 15);
    EXPECT_EQ(call(0x0001A7E8, {kLayer, 0}), 1u);
    EXPECT_EQ(call(0x0001A7E8, {kLayer, 1}), 0u);
    EXPECT_EQ(call(0x0001A7E8, {kLayer, 9}), 1u); // no such player: the host's slot
    EXPECT_EQ(call(0x0001A738), 0u);
    // Neither routine writes the return register, so the value planted in it comes back unchanged.
    psp_cpu.gpr[PSP_V0] = 0x1234;
    EXPECT_EQ(kit::call(0x0001A894), 0x1234u);
    EXPECT_EQ(kit::call(0x0001A510), 0x1234u);
}

TEST_F(LinkObject, SlotsPastTheFourAreRefused) {
    const auto before = kit::bytes(kLink, AL_SIZE);
    const uint32_t refused = multiplayer_adhoc_guard_count(AH_GUARD_SLOT);
    // Slot numbers are taken as unsigned, so 0xFFFFFFFF is refused like 4. State and presence
    // queries answer a refused slot with 0, player number queries with -1, which also means no
    // player.
    call(0x0001A230, {kLayer, 4, 4, 0x09100000});
    call(0x0001A230, {kLayer, 0xFFFFFFFF, 0, 0});
    EXPECT_EQ(call(0x0001A2D4, {kLayer, 4}), 0u);
    EXPECT_EQ(call(0x0001A6FC, {kLayer, 5}), 0u);
    EXPECT_EQ(call(0x0001A780, {kLayer, 4}), (uint32_t)-1);
    set(AL_LOCAL_SLOT, 7);
    EXPECT_EQ(call(0x0001A7A0), (uint32_t)-1);
    set(AL_LOCAL_SLOT, 0);
    EXPECT_EQ(kit::bytes(kLink, AL_SIZE), before);
    // Six refusals: two from the setter, three from the queries given a slot, and one from the
    // query that reads the local slot 7. The local slot is put back to 0 first, so the whole link
    // can be compared with its earlier bytes.
    EXPECT_EQ(multiplayer_adhoc_guard_count(AH_GUARD_SLOT), refused + 6);
    // Slot 3 is the last valid one and has to work in the setter and in the queries, which pins
    // the limit at exactly four.
    call(0x0001A230, {kLayer, 3, 4, 0});
    EXPECT_EQ(call(0x0001A2D4, {kLayer, 3}), 4u);
    set(AL_LOCAL_SLOT, 3);
    psp_write32(al_peer(3) + PR_PLAYER, 2);
    EXPECT_EQ(call(0x0001A7A0), 2u);
}

} // namespace
