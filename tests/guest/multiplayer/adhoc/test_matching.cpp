// The matching session's starts, selection and teardown over scripted
// network handlers, and matching events scripted into the callback on the
// host and on a client, with the refusals of joins and select options that
// name no peer slot.
#include "adhoc_kit.h"
#include "guest/multiplayer/scene/exports.h"

namespace {

using namespace ak;

constexpr uint32_t kOption = 0x09300000, kPeerMac = 0x09300100;
constexpr uint32_t ID = 7;

class Matching : public ::testing::Test {
protected:
    void SetUp() override {
        setup();
        init_link();
        call(0x00019794, {kLink}); // the network start-up: limit 4, no session
        g_log.clear();
    }
};

// One event into the callback as the firmware delivers it.
void event(uint32_t code, uint8_t mac, uint32_t length = 0, uint32_t data = 0) {
    plant_mac(kPeerMac, mac);
    call(0x000186F0, {ID, code, kPeerMac, length, data});
}

TEST_F(Matching, SessionStartOverFailingNetwork) {
    for (uint32_t i = 0; i < 4; ++i) set_peer(i, 4, (uint8_t)(i + 1));
    set(AL_HOST_COUNT, 3);
    script(PDP_CREATE, 0x80000001);
    EXPECT_EQ(call(0x00018B14, {kMc}), 0x80000001u);
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(peer(i, PR_STATE), 0u);
        EXPECT_EQ(kit::bytes(al_peer(i) + PR_MAC, 6), std::vector<uint8_t>(6, 0));
    }
    EXPECT_EQ(w(AL_HOST_COUNT), 0u);
    EXPECT_EQ(w(AL_PDP_SOCKET), 0u);
    // Terminated: no stop or delete while there is no session.
    EXPECT_EQ(calls_to(M_STOP).size(), 0u);
    EXPECT_EQ(calls_to(M_TERM).size(), 1u);
}

TEST_F(Matching, HostStartReplacesAnEarlierSession) {
    set(AL_MATCHING_ID, 3);
    script(PDP_CREATE, 5);
    script(M_CREATE, ID);
    set(AL_IS_HOST, 1);
    kit::plant(kLink + AL_OWN_MAC, kOwnMac.data(), 6);
    set(AL_PLAYER_COUNT, 9);
    EXPECT_EQ(call(0x00018B14, {kMc}), 0u);
    EXPECT_EQ(calls_to(M_STOP).at(0).args[0], 3u);
    EXPECT_EQ(calls_to(M_DELETE).at(0).args[0], 3u);
    const Call create = calls_to(M_CREATE).at(0);
    EXPECT_EQ(create.args, (std::array<uint32_t, 8>{1, 4, 1, 1024, 1000000, 1000000, 60, 1000000}));
    EXPECT_EQ(psp_read32(create.sp), 0x000186F0u);
    EXPECT_EQ(calls_to(M_START).at(0).args, (std::array<uint32_t, 8>{ID, 0x36, 0x2000, 0x36, 0x2000, 148, kLink + 4,
                                                                      calls_to(M_START).at(0).args[7]}));
    EXPECT_EQ(calls_to(M_INIT).at(0).args[0], 0x8000u);
    EXPECT_EQ(w(AL_MATCHING_ID), ID);
    EXPECT_EQ(psp_read16(kLink + AL_MEMBER_COUNT), 1u);
    EXPECT_EQ(w(AL_PLAYER_COUNT), 0u);
    EXPECT_EQ(peer(0, PR_STATE), 1u);
    EXPECT_EQ(w(AL_HOST_MIRROR), 1u);
    EXPECT_EQ(kit::bytes(al_peer(0) + PR_MAC, 6), std::vector<uint8_t>(kOwnMac.begin(), kOwnMac.end()));
    EXPECT_EQ(kit::str(kLink + AL_SESSION_NAME, 8), "MVRB2626");
    EXPECT_EQ(w(AL_LOCAL_SLOT), 0u); // the name has no terminator
    // A failing start: the new session stopped and deleted again.
    setup();
    init_link();
    call(0x00019794, {kLink});
    script(M_CREATE, ID);
    script(M_START, 0x80000001);
    EXPECT_EQ(call(0x000188B0, {kMc}), 0x80000001u);
    EXPECT_EQ(calls_to(M_DELETE).at(0).args[0], ID);
    EXPECT_EQ(w(AL_MATCHING_ID), (uint32_t)-1);
    // A negative limit is passed on sign-extended; an id of 0 is never stopped.
    psp_write16(kLink + AL_MEMBER_LIMIT, 0xFFFE);
    script(M_START, 0);
    script(M_CREATE, 0);
    g_log.clear();
    EXPECT_EQ(call(0x000188B0, {kMc}), 0u);
    EXPECT_EQ(calls_to(M_CREATE).at(0).args[1], (uint32_t)-2);
    call(0x00018814, {kMc});
    EXPECT_EQ(calls_to(M_STOP).size(), 0u);
}

TEST_F(Matching, SelectHostMovesOnlyAHelloRecord) {
    psp_write32(al_host(3) + HR_STATE, 2);
    psp_write32(al_host(4) + HR_STATE, 1);
    EXPECT_EQ(call(0x00018C60, {kMc, 3}), 0u);
    EXPECT_EQ(psp_read32(al_host(3) + HR_STATE), 4u);
    EXPECT_EQ(w(AL_SELECTED), 3u);
    EXPECT_EQ(calls_to(M_SELECT).at(0).args[1], al_host(3) + HR_MAC);
    EXPECT_EQ(call(0x00018C60, {kMc, 4}), 0u);
    EXPECT_EQ(psp_read32(al_host(4) + HR_STATE), 1u);
    EXPECT_EQ(w(AL_SELECTED), 3u);
    script(M_SELECT, 0x80000001);
    psp_write32(al_host(5) + HR_STATE, 2);
    EXPECT_EQ(call(0x00018C60, {kMc, 5}), 0x80000001u);
    EXPECT_EQ(psp_read32(al_host(5) + HR_STATE), 2u);
    // The join posts 11 first and keeps it.
    EXPECT_EQ(call(0x00019E70, {kLayer, 5}), 0x80000001u);
    EXPECT_EQ(w(AL_JOB), 11u);
    // Records past the sixteen are refused before anything is posted or sent.
    set(AL_JOB, 10);
    g_log.clear();
    const uint32_t refused = multiplayer_adhoc_guard_count(AH_GUARD_HOST_INDEX);
    EXPECT_EQ(call(0x00019E70, {kLayer, 16}), (uint32_t)-1);
    EXPECT_EQ(call(0x00018C60, {kMc, 0xFFFFFFFF}), (uint32_t)-1);
    EXPECT_EQ(w(AL_JOB), 10u);
    EXPECT_EQ(calls_to(M_SELECT).size(), 0u);
    EXPECT_EQ(multiplayer_adhoc_guard_count(AH_GUARD_HOST_INDEX), refused + 2);
    script(M_SELECT, 0);
    psp_write32(al_host(15) + HR_STATE, 2);
    EXPECT_EQ(call(0x00019E70, {kLayer, 15}), 0u);
    EXPECT_EQ(w(AL_SELECTED), 15u);
}

TEST_F(Matching, HostAcceptsCountsAndReleasesMembers) {
    set(AL_IS_HOST, 1);
    set(AL_MATCHING_ID, ID);
    kit::plant(kLink + AL_SESSION_NAME, "MVRB2626", 8);
    // Closed (job not 19): refused with reason 2, the record stays new.
    set(AL_JOB, 18);
    set_peer(0, PEER_WAITING);
    event(2, 0x21);
    EXPECT_EQ(calls_to(NTOSTR).size(), 1u);
    const Call refuse = calls_to(M_CANCEL).at(0);
    EXPECT_EQ(refuse.args[2], 4u);
    EXPECT_EQ(psp_read32(refuse.args[3]), 2u);
    EXPECT_EQ(psp_read32(al_host(0) + HR_STATE), 1u);
    // Open and waiting: accepted with the select option naming slot 1.
    set(AL_JOB, 19);
    event(2, 0x21);
    EXPECT_EQ(psp_read32(al_host(0) + HR_STATE), 3u);
    const Call select = calls_to(M_SELECT).at(0);
    EXPECT_EQ(select.args[2], 12u);
    EXPECT_EQ(select.args[3], kMc);
    EXPECT_EQ(kit::str(kMc, 8), "MVRB2626");
    EXPECT_EQ(psp_read32(kMc + 8), 1u);
    psp_write16(kLink + AL_MEMBER_COUNT, 1);
    event(7, 0x21);
    EXPECT_EQ(peer(1, PR_STATE), 1u);
    EXPECT_EQ(kit::bytes(al_peer(1) + PR_MAC, 6), kit::bytes(kPeerMac, 6));
    EXPECT_EQ(psp_read16(kLink + AL_MEMBER_COUNT), 2u);
    EXPECT_EQ(w(AL_SESSION_HELLO), kLink + 4);
    EXPECT_EQ(psp_read32(al_host(0) + HR_STATE), 5u);
    EXPECT_EQ(calls_to(M_HELLO).size(), 1u);
    // Data from the member arrives from its slot.
    lset(LL_RECEIVER_A, multiplayer_scene::LINK_RECEIVER);
    std::vector<uint32_t> from;
    answer(multiplayer_scene::LINK_RECEIVER, [&from](const Call& c) { from.push_back(c.args[1]); return 0u; });
    kit::plant32(kOption, {0x0004C554, 36, 3, 0, 0});
    g_log.clear();
    event(11, 0x21, 36, kOption);
    EXPECT_EQ(from, (std::vector<uint32_t>{1}));
    EXPECT_EQ(calls_to(NTOSTR).size(), 0u);
    // The established member leaves: counted off, slot emptied, the table sent.
    set_peer(2, 1, 0x22);
    g_log.clear();
    event(3, 0x21);
    EXPECT_EQ(psp_read16(kLink + AL_MEMBER_COUNT), 1u);
    EXPECT_EQ(peer(1, PR_STATE), 0u);
    EXPECT_EQ(psp_read32(al_host(0) + HR_STATE), 0u);
    EXPECT_EQ(calls_to(M_HELLO).size(), 1u);
    EXPECT_EQ(calls_to(M_SEND).size(), 1u);
    // An accepted record released quietly: no count, no table.
    set(AL_JOB, 19);
    event(2, 0x23);
    g_log.clear();
    event(5, 0x23);
    EXPECT_EQ(psp_read32(al_host(0) + HR_STATE), 0u);
    EXPECT_EQ(psp_read16(kLink + AL_MEMBER_COUNT), 1u);
    EXPECT_EQ(calls_to(M_SEND).size() + calls_to(M_HELLO).size(), 0u);
    // State 6 is left alone.
    psp_write32(al_host(0) + HR_STATE, 6);
    event(8, 0x23);
    EXPECT_EQ(psp_read32(al_host(0) + HR_STATE), 6u);
}

TEST_F(Matching, HostRefusesJoinsPastTheThirdRecord) {
    set(AL_IS_HOST, 1);
    set(AL_JOB, 19);
    set_peer(0, PEER_WAITING);
    // Records 0-2 taken by consoles that were refused earlier: the fourth console gets record 3.
    for (uint8_t m = 0x31; m <= 0x33; ++m) {
        set(AL_JOB, 18);
        event(2, m);
    }
    set(AL_JOB, 19);
    const uint32_t refused = multiplayer_adhoc_guard_count(AH_GUARD_MEMBER_SLOT);
    g_log.clear();
    event(2, 0x34);
    EXPECT_EQ(calls_to(M_CANCEL).size(), 1u);
    EXPECT_EQ(calls_to(M_SELECT).size(), 0u);
    EXPECT_EQ(psp_read32(al_host(3) + HR_STATE), 1u);
    // Established anyway: counted, but no slot past the four is written.
    const auto peers = kit::bytes(al_peer(0), 80), after = kit::bytes(kLink + AL_SESSION_NAME, 16);
    event(7, 0x34);
    EXPECT_EQ(kit::bytes(al_peer(0), 80), peers);
    EXPECT_EQ(kit::bytes(kLink + AL_SESSION_NAME, 16), after);
    EXPECT_EQ(multiplayer_adhoc_guard_count(AH_GUARD_MEMBER_SLOT), refused + 2);
    // Record 2, the last with a slot, is accepted into slot 3.
    event(2, 0x33);
    EXPECT_EQ(psp_read32(kMc + 8), 3u);
    event(7, 0x33);
    EXPECT_EQ(peer(3, PR_STATE), 1u);
}

TEST_F(Matching, ClientCollectsHostsJoinsAndFallsBack) {
    set(AL_IS_HOST, 0);
    // A hello that is not from a host is ignored before any record exists.
    kit::fill(kOption, 148, 0x41);
    kit::plant32(kOption + 132, {0});
    event(1, 0x51, 148, kOption);
    EXPECT_EQ(w(AL_HOST_COUNT), 0u);
    kit::plant32(kOption + 132, {1});
    event(1, 0x51, 148, kOption);
    EXPECT_EQ(psp_read32(al_host(0) + HR_STATE), 2u);
    EXPECT_EQ(kit::bytes(al_host(0) + HR_HELLO, 148), kit::bytes(kOption, 148));
    // A hello of another length: state and address, the copy kept.
    event(1, 0x52, 20, kOption);
    EXPECT_EQ(psp_read32(al_host(1) + HR_STATE), 2u);
    EXPECT_EQ(kit::bytes(al_host(1) + HR_HELLO, 4), std::vector<uint8_t>(4, 0));
    // Join host 1: selected, then its select option and establishment.
    call(0x00019E70, {kLayer, 1});
    EXPECT_EQ(psp_read32(al_host(1) + HR_STATE), 4u);
    kit::plant(kOption, "ABCDEFGH", 8);
    kit::plant32(kOption + 8, {2});
    event(2, 0x52, 12, kOption);
    EXPECT_EQ(kit::str(kLink + AL_SESSION_NAME, 8), "ABCDEFGH");
    EXPECT_EQ(w(AL_LOCAL_SLOT), 2u);
    event(7, 0x52);
    EXPECT_EQ(w(AL_JOB), 15u);
    EXPECT_EQ(kit::bytes(kLink + AL_HOST_MAC, 6), kit::bytes(kPeerMac, 6));
    EXPECT_EQ(w(AL_SESSION_HELLO), al_host(1) + HR_HELLO);
    // A hello from the established host changes nothing.
    const auto record = kit::bytes(al_host(1), HOST_SIZE);
    event(1, 0x52, 148, kOption);
    EXPECT_EQ(kit::bytes(al_host(1), HOST_SIZE), record);
    // Host record 0 dropped: the list compacts under the kept index.
    event(10, 0x51);
    EXPECT_EQ(w(AL_HOST_COUNT), 1u);
    EXPECT_EQ(w(AL_SELECTED), 1u);
    EXPECT_EQ(psp_read32(al_host(0) + HR_STATE), 5u);
    // Data from the host: the record index is the sender's slot.
    lset(LL_RECEIVER_A, multiplayer_scene::LINK_RECEIVER);
    std::vector<uint32_t> from;
    answer(multiplayer_scene::LINK_RECEIVER, [&from](const Call& c) { from.push_back(c.args[1]); return 0u; });
    kit::plant32(kOption, {0x0004C554, 36, 3, 0});
    event(11, 0x52, 36, kOption);
    EXPECT_EQ(from, (std::vector<uint32_t>{0}));
    // The linked host lost while selected (index 0 now holds it only if selected says so).
    set(AL_SELECTED, 0);
    event(8, 0x52);
    EXPECT_EQ(w(AL_JOB), 12u);
    EXPECT_EQ(w(AL_HOST_COUNT), 0u);
}

TEST_F(Matching, ClientDropsAndRefusedOptions) {
    set(AL_IS_HOST, 0);
    kit::plant32(kOption + 132, {1});
    event(1, 0x61, 148, kOption);
    event(1, 0x62, 148, kOption);
    set(AL_SELECTED, 1);
    // Refusal while not joining: nothing.
    set(AL_JOB, 10);
    event(4, 0x62);
    EXPECT_EQ(w(AL_HOST_COUNT), 2u);
    set(AL_JOB, 11);
    event(4, 0x61);
    EXPECT_EQ(w(AL_HOST_COUNT), 2u);
    event(4, 0x62);
    EXPECT_EQ(w(AL_HOST_COUNT), 1u);
    EXPECT_EQ(w(AL_JOB), 12u);
    // Time-out of an unselected, unestablished host: removed, no job.
    set(AL_JOB, 15);
    event(8, 0x61);
    EXPECT_EQ(w(AL_HOST_COUNT), 0u);
    EXPECT_EQ(w(AL_JOB), 15u);
    // Select options naming no guest slot, or of another length, are not taken.
    const uint32_t refused = multiplayer_adhoc_guard_count(AH_GUARD_SELECT_OPTION);
    kit::plant(kOption, "ABCDEFGH", 8);
    set(AL_LOCAL_SLOT, 0);
    for (uint32_t slot : {0u, 4u, 0xFFFFFFFFu}) {
        kit::plant32(kOption + 8, {slot});
        event(2, 0x63, 12, kOption);
        EXPECT_EQ(w(AL_LOCAL_SLOT), 0u) << slot;
    }
    kit::plant32(kOption + 8, {3});
    event(2, 0x63, 13, kOption);
    EXPECT_EQ(w(AL_LOCAL_SLOT), 0u);
    EXPECT_EQ(kit::bytes(kLink + AL_SESSION_NAME, 8), std::vector<uint8_t>(8, 0));
    EXPECT_EQ(multiplayer_adhoc_guard_count(AH_GUARD_SELECT_OPTION), refused + 3);
    event(2, 0x63, 12, kOption);
    EXPECT_EQ(w(AL_LOCAL_SLOT), 3u);
    kit::plant32(kOption + 8, {1});
    event(2, 0x63, 12, kOption);
    EXPECT_EQ(w(AL_LOCAL_SLOT), 1u);
}

TEST_F(Matching, EventsOutsideTheTableStillTakeARecord) {
    set(AL_IS_HOST, 1);
    event(14, 0x71);
    event(0, 0x72);
    EXPECT_EQ(w(AL_HOST_COUNT), 2u);
    EXPECT_EQ(psp_read32(al_host(1) + HR_STATE), 1u);
    // A full list drops the event before the table.
    for (uint32_t j = 0; j < 16; ++j) {
        psp_write32(al_host(j) + HR_STATE, 1);
        plant_mac(al_host(j) + HR_MAC, (uint8_t)(0x80 + j));
    }
    g_log.clear();
    event(2, 0x7F);
    EXPECT_EQ(calls_to(M_CANCEL).size() + calls_to(M_SELECT).size(), 0u);
}

} // namespace
