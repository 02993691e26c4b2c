// The network dialogs' parameter blocks and polls, the link layer's start,
// stop and per-frame keep-alive and time-out update in each mode, and the
// per-frame step's idle frame and peer lookup.
#include "adhoc_kit.h"

namespace {

using namespace ak;

class Dialogs : public ::testing::Test {
protected:
    void SetUp() override {
        setup();
        init_link();
    }
};

TEST_F(Dialogs, NetworkConfigurationBlock) {
    // The three entry points build the same block and differ in the action word at offset 48: 2, 4
    // or 5. The job tests read that word to tell which dialog was started.
    const std::pair<uint32_t, uint32_t> actions[] = {{0x0001AC3C, 2}, {0x0001AC5C, 4}, {0x0001AC7C, 5}};
    // Ten characters are planted for an eight-byte name field, so the cut to GROUPNAM shows. A
    // longer copy would run into the timeout word at offset 76.
    kit::plant(0x09100000, "GROUPNAMEX", 10);
    for (const auto& [fn, action] : actions) {
        // The 0xEE fill turns a field the builder forgets to clear into a mismatch, because the
        // expected block starts out as zeros.
        kit::fill(kNd, 800, 0xEE);
        EXPECT_EQ(call(fn, {kNd, 0x09100000}), 0u);
        std::vector<uint8_t> expect(80, 0);
        const uint32_t words[] = {68, 0, 0, 17, 19, 18, 16, 0};
        for (uint32_t i = 0; i < 8; ++i) std::memcpy(&expect[4 * i], &words[i], 4);
        std::memcpy(&expect[48], &action, 4);
        // The word at offset 52 is a guest address, not an offset. It points at the name and
        // timeout that sit right behind the 68-byte block, so the two parts must stay in one
        // 80-byte piece.
        const uint32_t param = kNd + 68, timeout = 60;
        std::memcpy(&expect[52], &param, 4);
        std::memcpy(&expect[68], "GROUPNAM", 8);
        std::memcpy(&expect[76], &timeout, 4);
        EXPECT_EQ(kit::bytes(kNd, 80), expect) << action;
        // The first byte past the 80 must survive, because the error message block begins there.
        EXPECT_EQ(psp_read8(kNd + 80), 0xEEu);
        EXPECT_EQ(calls_to(kNcInit).back().args[0], kNd);
    }
    // A null name gives eight zero bytes, and the timeout of 60 is still written behind them.
    call(0x0001AC3C, {kNd, 0});
    EXPECT_EQ(kit::bytes(kNd + 68, 8), std::vector<uint8_t>(8, 0));
    EXPECT_EQ(psp_read32(kNd + 76), 60u);
    // Whatever the firmware answers to the start is handed back unchanged. The job machine relies
    // on that to drop to 0 when a dialog does not start.
    g_netconf.start_v0 = -5;
    EXPECT_EQ(call(0x0001AC3C, {kNd, 0}), (uint32_t)-5);
}

TEST_F(Dialogs, ErrorMessageBlock) {
    kit::fill(kNd, 800, 0xEE);
    EXPECT_EQ(call(0x0001AD20, {kNd, 0x80410B07}), 0u);
    // The message block shares the buffer with the network block and sits behind its 80 bytes. It
    // is 708 bytes long, so it fills offsets 80 to 787, and the bytes at 79 and 788 must keep
    // their fill.
    const uint32_t block = kNd + 80;
    EXPECT_EQ(psp_read32(block), 708u);
    EXPECT_EQ(psp_read32(block + 12), 17u);
    EXPECT_EQ(psp_read32(block + 24), 16u);
    EXPECT_EQ(psp_read32(block + 52), 0u);
    // The error code goes in unaltered at offset 56. Everything from offset 60 to the end of the
    // block has to be zero, whatever the buffer held before.
    EXPECT_EQ(psp_read32(block + 56), 0x80410B07u);
    EXPECT_EQ(kit::bytes(block + 60, 708 - 60), std::vector<uint8_t>(708 - 60, 0));
    EXPECT_EQ(psp_read8(kNd + 79), 0xEEu);
    EXPECT_EQ(psp_read8(kNd + 788), 0xEEu);
}

TEST_F(Dialogs, PollsFollowTheStatus) {
    struct Case {
        uint32_t status, dialog_result, v0, word;
        bool shutdown;
    };
    // Status 3 calls the shutdown and reports 0 without writing the result word, so a caller must
    // not take that 0 for the end. At status 0 the word becomes 1 if the dialog's result is zero
    // and -1 if it is not. Other statuses come back as they are, the negative one included.
    const Case cases[] = {
        {1, 0, 1, 0x77, false}, {2, 0, 2, 0x77, false}, {4, 0, 4, 0x77, false}, {3, 0, 0, 0x77, true},
        {0, 0, 0, 1, false},    {0, 0x80110601, 0, (uint32_t)-1, false}, {(uint32_t)-3, 0, (uint32_t)-3, 0x77, false},
    };
    for (bool message : {false, true}) {
        for (const Case& c : cases) {
            Utility& u = message ? g_msg : g_netconf;
            u.status = c.status;
            // The poll reads the dialog's result at offset 28 of its own block, which for the
            // message dialog means 80 + 28 from the start of the buffer.
            psp_write32(kNd + (message ? 80 : 0) + 28, c.dialog_result);
            // 0x77 is a value the polls do not write, so finding it afterwards proves that the
            // result word was left alone.
            psp_write32(0x09100000, 0x77);
            g_log.clear();
            EXPECT_EQ(call(message ? 0x0001ADB8 : 0x0001AC9C, {kNd, 0x09100000}), c.v0) << c.status;
            EXPECT_EQ(psp_read32(0x09100000), c.word) << c.status;
            EXPECT_EQ(calls_to(message ? kMsgShutdown : kNcShutdown).size(), c.shutdown ? 1u : 0u) << c.status;
        }
    }
    EXPECT_EQ(call(0x0001AD18, {kNd}), 0u);
}

// ---- the link layer's start, stop and update ----------------------------------------------------

class Update : public ::testing::Test {
protected:
    // Some tests call this again halfway through to begin with a fresh console. Job 15 is set so
    // that an update does not take the job 0 path.
    void SetUp() override {
        setup();
        init_link();
        set(AL_JOB, 15);
        set(AL_PDP_SOCKET, 0);
    }
    // Counts sends since the log was last cleared, so successive checks in a test see a running
    // total and not the sends of the latest update.
    uint32_t keepalives() { return (uint32_t)calls_to(PDP_SEND).size(); }
    void update(int n = 1) {
        for (int i = 0; i < n; ++i) call(0x0001A89C, {kLayer});
    }
};

TEST_F(Update, StartAndStop) {
    call(0x0001A670, {kLayer, 1});
    EXPECT_EQ(lw(LL_ACTIVE), 1u);
    EXPECT_EQ(lw(LL_MODE), 1u);
    EXPECT_EQ(lw(LL_KEEPALIVE), 0u);
    // The start reloads the countdown of all four slots, whether or not a peer is present.
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(peer(i, PR_COUNTDOWN), 1200u);
    // An arbitrary count, planted to show that the stop leaves the keep-alive counter and the mode
    // as they are and clears just the active word and the countdowns.
    lset(LL_KEEPALIVE, 17);
    call(0x0001A6AC, {kLayer});
    EXPECT_EQ(lw(LL_ACTIVE), 0u);
    EXPECT_EQ(lw(LL_MODE), 1u);
    EXPECT_EQ(lw(LL_KEEPALIVE), 17u);
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(peer(i, PR_COUNTDOWN), 0u);
    // Inactive: nothing at all.
    const auto link = kit::bytes(kLink, AL_SIZE), layer = kit::bytes(kLayer, LL_SIZE);
    set(AL_JOB, 0);
    // Job 0 would end an active link in mode 1, so this also shows that the active word is tested
    // before the job.
    update(3);
    EXPECT_EQ(kit::bytes(kLayer, LL_SIZE), layer);
    // The first four bytes are left out of the comparison because the job word was changed after
    // the snapshot was taken.
    EXPECT_EQ(kit::bytes(kLink + 4, AL_SIZE - 4), std::vector<uint8_t>(link.begin() + 4, link.end()));
    EXPECT_TRUE(g_log.empty());
}

TEST_F(Update, ModeOneOnTheHost) {
    set(AL_LOCAL_SLOT, 0);
    set_peer(0, PEER_NUMBERED, 0x10);
    set_peer(1, PEER_NUMBERED, 0x11);
    set_peer(2, PEER_WAITING, 0x12);
    call(0x0001A670, {kLayer, 1});
    g_log.clear();
    // Each keep-alive goes to the two other present slots.
    update();
    EXPECT_EQ(keepalives(), 2u);
    // The first update sends at once because the start zeroed the counter. The next 60 send
    // nothing and the 62nd sends again, so keep-alives are 61 updates apart.
    update(60);
    EXPECT_EQ(keepalives(), 2u);
    update();
    EXPECT_EQ(keepalives(), 4u);
    // 62 updates have run, so 1137 more make 1199 and leave slot 1 with one count to go. The next
    // update times it out.
    update(1200 - 62 - 1);
    EXPECT_EQ(peer(1, PR_STATE), 4u);
    update();
    EXPECT_EQ(peer(1, PR_STATE), 0xFFFFFFF6u);
    EXPECT_EQ(peer(1, PR_COUNTDOWN), 0u);
    // The console's own slot is not counted down, and neither is slot 2, which is waiting and not
    // numbered. Losing a guest does not make the host leave, so the job stays 15.
    EXPECT_EQ(peer(0, PR_STATE), 4u);
    EXPECT_EQ(peer(0, PR_COUNTDOWN), 1200u);
    EXPECT_EQ(peer(2, PR_COUNTDOWN), 1200u);
    EXPECT_EQ(w(AL_JOB), 15u);
    // Job 0: network down, link stopped, only numbered peers marked.
    set(AL_JOB, 0);
    g_log.clear();
    update();
    EXPECT_EQ(lw(LL_ACTIVE), 0u);
    // Here the own slot is marked as timed out too, while the waiting peer keeps its state 2.
    EXPECT_EQ(peer(0, PR_STATE), 0xFFFFFFF6u);
    EXPECT_EQ(peer(2, PR_STATE), 2u);
    EXPECT_EQ(calls_to(NET_TERM).size(), 1u);
}

TEST_F(Update, ModeOneOnAGuestLeavesWhenTheHostGoes) {
    set(AL_LOCAL_SLOT, 1);
    set_peer(0, PEER_NUMBERED, 0x10);
    set_peer(1, PEER_NUMBERED, 0x11);
    set_peer(3, PEER_NUMBERED, 0x13);
    call(0x0001A670, {kLayer, 1});
    // Slot 3 gets a short countdown so that another guest drops out first. The job must stay 15
    // then, because a guest leaves for slot 0 alone.
    psp_write32(al_peer(3) + PR_COUNTDOWN, 5);
    update(5);
    EXPECT_EQ(peer(3, PR_STATE), 0xFFFFFFF6u);
    EXPECT_EQ(w(AL_JOB), 15u);
    // With the 5 updates already run this makes 1199, one short of the host's time-out. The next
    // update marks slot 0 and posts job 14.
    update(1200 - 6);
    EXPECT_EQ(peer(0, PR_STATE), 4u);
    update();
    EXPECT_EQ(peer(0, PR_STATE), 0xFFFFFFF6u);
    EXPECT_EQ(w(AL_JOB), 14u);
    EXPECT_EQ(peer(1, PR_COUNTDOWN), 1200u);
}

TEST_F(Update, OtherModesOnHostAndGuest) {
    // Host: keep-alives only; job 0 does not stop it.
    set(AL_LOCAL_SLOT, 0);
    set_peer(1, PEER_NUMBERED, 0x11);
    call(0x0001A670, {kLayer, 0});
    set(AL_JOB, 0);
    g_log.clear();
    // One other slot is present, so updates 1 and 62 send one keep-alive apiece. The guest's
    // countdown stays at 1200, since outside mode 1 the host does not time its guests.
    update(62);
    EXPECT_EQ(keepalives(), 2u);
    EXPECT_EQ(lw(LL_ACTIVE), 1u);
    EXPECT_EQ(peer(1, PR_COUNTDOWN), 1200u);

    // Guest with the host waiting: slot 0's countdown runs, +216 stays reloaded.
    SetUp();
    set(AL_LOCAL_SLOT, 2);
    set_peer(0, PEER_WAITING, 0x10);
    call(0x0001A670, {kLayer, 0});
    g_log.clear();
    update(10);
    EXPECT_EQ(keepalives(), 0u);
    EXPECT_EQ(peer(0, PR_COUNTDOWN), 1190u);
    // The word at +216 is slot 1's countdown. Outside mode 1 a guest uses it as its watch on a
    // numbered host, even when slot 1 is empty as it is here.
    EXPECT_EQ(peer(1, PR_COUNTDOWN), 1200u);
    // The host numbered: now +216 runs down and slot 0's own countdown no longer counts.
    set_peer(0, PEER_NUMBERED);
    // The watch starts from 1200, so 1199 updates leave it at 1 and the one after that times out
    // the host. Slot 0's own countdown stays frozen at 1190 until the time-out clears it.
    update(1199);
    EXPECT_EQ(peer(0, PR_STATE), 4u);
    EXPECT_EQ(peer(0, PR_COUNTDOWN), 1190u);
    update();
    EXPECT_EQ(peer(0, PR_STATE), 0xFFFFFFF6u);
    EXPECT_EQ(peer(0, PR_COUNTDOWN), 0u);
    EXPECT_EQ(w(AL_JOB), 14u);
    // Host timed out: nothing runs but the job check; job 0 marks all four.
    const uint32_t watch = peer(1, PR_COUNTDOWN);
    update(3);
    EXPECT_EQ(peer(1, PR_COUNTDOWN), watch);
    set(AL_JOB, 0);
    // State 1 is neither numbered nor empty. Outside mode 1 job 0 marks it all the same, whereas
    // in mode 1 a waiting peer keeps its state.
    set_peer(3, 1);
    update();
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(peer(i, PR_STATE), 0xFFFFFFF6u) << i;
    EXPECT_EQ(lw(LL_ACTIVE), 0u);
    // A waiting host that runs out: timed out, leave posted, +216 reloaded anyway.
    SetUp();
    set(AL_LOCAL_SLOT, 1);
    set_peer(0, PEER_WAITING);
    call(0x0001A670, {kLayer, 0});
    // The host has one count left, and the watch gets 3 so that its reload to 1200 in the same
    // update can be told from a word left alone.
    psp_write32(al_peer(0) + PR_COUNTDOWN, 1);
    psp_write32(al_peer(1) + PR_COUNTDOWN, 3);
    update();
    EXPECT_EQ(peer(0, PR_STATE), 0xFFFFFFF6u);
    EXPECT_EQ(peer(1, PR_COUNTDOWN), 1200u);
    EXPECT_EQ(w(AL_JOB), 14u);
}

TEST_F(Update, IdleFrameAndPeerLookup) {
    // Network never started: the step writes nothing but its stack.
    set(AL_JOB, 0);
    const auto link = kit::bytes(kLink, AL_SIZE), layer = kit::bytes(kLayer, LL_SIZE);
    call(0x000195F0, {kLink});
    EXPECT_EQ(kit::bytes(kLink, AL_SIZE), link);
    EXPECT_EQ(kit::bytes(kLayer, LL_SIZE), layer);
    EXPECT_TRUE(g_log.empty());
    // Lookup: MAC bytes only, lowest slot first, an empty slot's zero address included.
    set_peer(1, 4, 0x21);
    // Slot 3 has the same address but state 0. The search does not look at states, and slot 1
    // answers because it comes first.
    set_peer(3, 0, 0x21);
    plant_mac(0x09100000, 0x21);
    EXPECT_EQ(call(0x00019570, {kLink, 0x09100000}), 1u);
    plant_mac(0x09100000, 0x29);
    EXPECT_EQ(call(0x00019570, {kLink, 0x09100000}), (uint32_t)-1);
    kit::fill(0x09100000, 6, 0);
    // Slot 0 was not given an address, so six zero bytes match it and the answer is 0, not -1. A
    // caller cannot take a slot number as proof that a peer is there.
    EXPECT_EQ(call(0x00019570, {kLink, 0x09100000}), 0u);
}

} // namespace
