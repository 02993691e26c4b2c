// Link messages byte for byte from every sender, the receive dispatcher
// over well-formed, malformed and out-of-range messages, the flag words,
// the event and reply words, and captured sends fed back as another
// console's packets through the per-frame step, frame by frame.
#include "adhoc_kit.h"
#include "guest/data/tables/exports.h"
#include "guest/multiplayer/scene/exports.h"

#include <deque>

namespace {

using namespace ak;

using Bytes = std::vector<uint8_t>;

// Takes two digits per byte. A single digit left over at the end is dropped.
Bytes hex_bytes(const std::string& h) {
    Bytes out;
    for (size_t i = 0; i + 1 < h.size(); i += 2) out.push_back((uint8_t)std::stoul(h.substr(i, 2), nullptr, 16));
    return out;
}
// Writes the lowest byte first, the order in which the guest stores its words.
void put32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back((uint8_t)(v >> (8 * i)));
}
// Four zero bytes, then words a to d, then zeros up to 36 bytes. Behind the 16-byte header this
// puts word a at message offset 20 and word b at 24, which is where the minimum lengths in the
// malformed cases come from.
Bytes control_payload(uint32_t a, uint32_t b = 0, uint32_t c = 0, uint32_t d = 0) {
    Bytes p(4, 0);
    for (uint32_t v : {a, b, c, d}) put32(p, v);
    p.resize(36, 0);
    return p;
}
// The second header word is the whole length, payload plus 16 bytes of header and 16 of digest: 68
// for a control message and 116 for a peer table. The digest is passed in and not computed, so a
// test can pair any payload with any digest.
Bytes message(uint32_t type, const Bytes& payload, const std::string& digest) {
    Bytes m;
    put32(m, 0x0004C554);
    put32(m, (uint32_t)payload.size() + 32);
    put32(m, type);
    put32(m, 0);
    m.insert(m.end(), payload.begin(), payload.end());
    const Bytes d = hex_bytes(digest);
    m.insert(m.end(), d.begin(), d.end());
    return m;
}

// MD5 digests of the payloads the senders build, as the reference gives them.
const std::string kZeroDigest = "81684c2e68ade2cd4bf9f2e8a67dd4fe";
// The digits in a name are the words in the payload, from a onward: 21 stands for
// control_payload(2, 1), and A5 for a payload whose word a is 5.
const std::string kFlagSet21 = "63450e24be1527bd58dc913dbb6eec37";
const std::string kWordA1 = "b1d686ac18d717f64852bba93d8535d5";
const std::string kWordA5 = "c961306c6be678159a5d3b8fbabb52c5";
const std::string kWords1234 = "9104d9fc7ceac78e25f2f68ab3c253a7";
const std::string kPeersDigest = "735e9e82feee48f8b662c675b12faf01";

void plant_peer_table() {
    // The peer table's digest covers exactly these values and addresses. Changing any of them
    // needs a new digest.
    const uint32_t states[4] = {1, 4, 0, PEER_TIMED_OUT};
    const uint32_t players[4] = {0, 1, (uint32_t)-1, (uint32_t)-1};
    const uint32_t countdowns[4] = {1200, 900, 0, 0};
    for (uint32_t i = 0; i < 4; ++i) {
        // The message carries whole records, so bytes that no field below covers count for the
        // digest too and have to be zero.
        kit::fill(al_peer(i), PEER_SIZE, 0);
        psp_write32(al_peer(i) + PR_STATE, states[i]);
        plant_mac(al_peer(i) + PR_MAC, (uint8_t)(i + 1));
        psp_write32(al_peer(i) + PR_PLAYER, players[i]);
        psp_write32(al_peer(i) + PR_COUNTDOWN, countdowns[i]);
    }
}

class LinkLayer : public ::testing::Test {
protected:
    // Tests with a table of cases call this again for each row, so rows do not see each other's
    // counters, flags or log. Socket 3 is the value the sends are expected to pass on.
    void SetUp() override {
        setup();
        init_link();
        // This console hosts; a guest numbered in slot 1.
        set(AL_LOCAL_SLOT, 0);
        set_peer(0, PEER_NUMBERED, 0x10);
        set_peer(1, PEER_NUMBERED, 0x11);
        set(AL_PDP_SOCKET, 3);
        g_log.clear();
    }
};

TEST_F(LinkLayer, EverySenderWritesItsMessageByteForByte) {
    // The field nid tells which firmware call must carry the message, and dest_slot the peer it is
    // for. The peer table row leaves expected empty, because its bytes exist only after its send
    // has planted the table.
    struct Case {
        const char* name;
        std::function<void()> send;
        uint32_t nid, dest_slot;
        Bytes expected;
    };
    // Senders that count calls get their counter set one short of the limit: 30 for the event
    // word, which goes out on call 31, and 61 for the flag agreement, which goes out on step 62.
    // The keep-alive needs no such help, since the link start zeroes its counter and the first
    // update sends.
    const Case cases[] = {
        {"control sender", [] { call(0x0001A1B4, {0, 1, 3, 1, 2, 3, 4}); }, PDP_SEND, 1,
         message(3, control_payload(1, 2, 3, 4), kWords1234)},
        {"flag set", [] { call(0x0001A2F4, {kLayer, 2}); }, PDP_SEND, 1,
         message(80000006, control_payload(2, 1), kFlagSet21)},
        {"event word", [] { lset(LL_EVENT_OUT, 5); lset(LL_EVENT_COUNTER, 30); call(0x0001A518, {kLayer}); },
         PDP_SEND, 1, message(80000008, control_payload(5), kWordA5)},
        {"keep-alive", [] { call(0x0001A670, {kLayer, 1}); call(0x0001A89C, {kLayer}); }, PDP_SEND, 1,
         message(80000004, control_payload(0), kZeroDigest)},
        {"flag agreement broadcast", [] { lset(LL_FLAG_COUNTER, 61); lset(LL_FLAGS + 8, 3); call(0x0001A33C, {kLayer, 2}); },
         PDP_SEND, 1, message(80000006, control_payload(2, 3), "")},
        {"request to the host", [] { set(AL_LOCAL_SLOT, 1); call(0x0001A5C8, {0, 7}); }, PDP_SEND, 0,
         message(7, control_payload(0), kZeroDigest)},
        {"ready request", [] { set(AL_LOCAL_SLOT, 1); call(0x0001A440, {kLayer, 1}); }, PDP_SEND, 0,
         message(80000007, control_payload(1), kWordA1)},
        {"peers request", [] { set(AL_LOCAL_SLOT, 1); call(0x0001A1B4, {0, 0, 80000001, 0, 0, 0, 0}); },
         M_SEND, 0, message(80000001, control_payload(0), kZeroDigest)},
        {"peer table", [] { plant_peer_table(); call(0x00019FB8, {0, 2}); }, M_SEND, 2, {}},
    };
    for (const Case& c : cases) {
        SetUp();
        // The senders build their messages on the stack: stale bytes there
        // must not reach the wire.
        kit::fill(kit::kStackTop - 0x400, 0x400, 0xEE);
        c.send();
        // Slots 0 and 1 are the ones present, so even a broadcast makes a single send. A second
        // one would mean that the sender also wrote to its own slot.
        const auto sent = calls_to(c.nid);
        ASSERT_EQ(sent.size(), 1u) << c.name;
        Bytes expected = c.expected;
        if (std::string(c.name) == "flag agreement broadcast") {
            // The word after the step's own bit: 3 | 1 stays 3. Its digest from the one-shot checked above.
            expected = message(80000006, control_payload(2, 3), "00000000000000000000000000000000");
            std::copy(sent[0].bytes.end() - 16, sent[0].bytes.end(), expected.end() - 16);
        }
        if (std::string(c.name) == "peer table") {
            Bytes payload(4, 0);
            // The payload is four zero bytes and the four records as they lie in memory, 84 bytes
            // in all.
            const Bytes table = kit::bytes(al_peer(0), 80);
            payload.insert(payload.end(), table.begin(), table.end());
            expected = message(80000002, payload, kPeersDigest);
        }
        EXPECT_EQ(sent[0].bytes, expected) << c.name;
        if (c.nid == PDP_SEND) {
            EXPECT_EQ(sent[0].args[0], 3u) << c.name;
            // The send gets a pointer into the peer record, so the slot can be worked out from the
            // argument. The broadcast test does just that.
            EXPECT_EQ(sent[0].args[1], al_peer(c.dest_slot) + PR_MAC) << c.name;
            EXPECT_EQ(sent[0].args[2], 777u) << c.name;
            EXPECT_EQ(sent[0].args[5], 0u) << c.name;
            EXPECT_EQ(sent[0].args[6], 1u) << c.name;
        } else {
            // Slot 0 over the matching channel is the host's address, slot k the k-th host record's.
            const uint32_t dest = c.dest_slot == 0 ? kLink + AL_HOST_MAC : al_host(c.dest_slot - 1) + HR_MAC;
            EXPECT_EQ(sent[0].args[1], dest) << c.name;
            EXPECT_EQ(sent[0].args[2], (uint32_t)expected.size()) << c.name;
        }
    }
}

TEST_F(LinkLayer, BroadcastsGoToEveryOtherPresentSlotInOrder) {
    struct Case {
        uint32_t local;
        std::array<uint32_t, 4> states;
        std::vector<uint32_t> slots;
    };
    // The own slot is skipped, and so are states 0, -1 and timed out, while a waiting peer in
    // state 1 or 2 still gets the message. With local slot 2 and four numbered peers, the message
    // goes to 0, 1 and 3.
    const Case cases[] = {
        {0, {1, 1, 0, 4}, {1, 3}},
        {2, {4, 4, 4, 4}, {0, 1, 3}},
        {0, {4, PEER_TIMED_OUT, 2, (uint32_t)-1}, {2}},
    };
    for (const Case& c : cases) {
        SetUp();
        set(AL_LOCAL_SLOT, c.local);
        for (uint32_t i = 0; i < 4; ++i) set_peer(i, c.states[i], (uint8_t)(0x10 + i));
        // With this script the sends fail. The broadcast must still try the remaining slots, and
        // it returns 0.
        script(PDP_SEND, 0x80000001);
        // Slot -1 asks for a broadcast.
        EXPECT_EQ(call(0x00019EB8, {0, (uint32_t)-1, 0x09100000, 68}), 0u);
        std::vector<uint32_t> slots;
        // Turns the address pointer back into a slot: the distance from slot 0's address, divided
        // by the record size.
        for (const Call& s : calls_to(PDP_SEND)) slots.push_back((s.args[1] - al_peer(0) - PR_MAC) / PEER_SIZE);
        EXPECT_EQ(slots, c.slots);
    }
    // One slot: the firmware's answer, dropped by the link send.
    kit::plant32(0x09100000, {0x0004C554, 68, 80000004, 0});
    // The lower send returns the firmware's code, while the link send around it returns 0. A
    // caller of the link send cannot learn that a message was lost.
    EXPECT_EQ(call(0x00019BBC, {kLink, 2, 0x09100000, 68}), 0x80000001u);
    EXPECT_EQ(call(0x00019EB8, {0, 2, 0x09100000, 68}), 0u);
    kit::plant32(0x09100008, {80000002});
    // The type alone picks the channel. With 80000002 in the header the same call goes out over
    // the matching channel, whose send is not scripted to fail, so the answer is 0.
    EXPECT_EQ(call(0x00019BBC, {kLink, 2, 0x09100000, 116}), 0u);
}

// ---- the receive dispatcher ---------------------------------------------------------------

constexpr uint32_t kMsg = 0x09200000;

// The length is separate from the bytes planted, so a test can announce less than is there and
// probe the exact limits.
uint32_t dispatch(const Bytes& m, uint32_t slot, uint32_t length) {
    kit::plant(kMsg, m.data(), m.size());
    return call(0x0001A044, {kLayer, slot, kMsg, length});
}
uint32_t dispatch(const Bytes& m, uint32_t slot) { return dispatch(m, slot, (uint32_t)m.size()); }

TEST_F(LinkLayer, ReceivedMessagesActByType) {
    // Flag set, ready from slots 0 and 3, mark.
    EXPECT_EQ(dispatch(message(80000006, control_payload(4, 0x55), kZeroDigest), 1), 0u);
    // Flag index 4 is the word at offset 16, and word b replaces what it held.
    EXPECT_EQ(lw(LL_FLAGS + 16), 0x55u);
    lset(LL_FLAGS + 4, 1);
    dispatch(message(80000007, control_payload(1), kZeroDigest), 3);
    // A ready message adds the sender's bit: slot 3 gives 8, and 1 | 8 is 9. Slot 0's bit is in
    // the word already, so the message from slot 0 below changes nothing.
    EXPECT_EQ(lw(LL_FLAGS + 4), 9u);
    dispatch(message(80000007, control_payload(1), kZeroDigest), 0);
    EXPECT_EQ(lw(LL_FLAGS + 4), 9u);
    dispatch(message(80000009, control_payload(2), kZeroDigest), 1);
    // A mark replaces the whole word with 0xFFFF, the value that the state query reports as 2.
    EXPECT_EQ(lw(LL_FLAGS + 8), 0xFFFFu);
    // Event word: the own word cleared even for 0.
    lset(LL_EVENT_OUT, 9);
    dispatch(message(80000008, control_payload(0), kZeroDigest), 1);
    // An arriving event word works as the answer to the own one, so the outgoing word is cleared
    // whatever the message carries.
    EXPECT_EQ(lw(LL_EVENT_OUT), 0u);
    EXPECT_EQ(lw(LL_EVENT_IN), 0u);
    dispatch(message(80000008, control_payload(6), kZeroDigest), 1);
    EXPECT_EQ(lw(LL_EVENT_IN), 6u);
    // Keep-alive reloads the sender's countdown only.
    dispatch(message(80000004, control_payload(0), kZeroDigest), 2);
    EXPECT_EQ(peer(2, PR_COUNTDOWN), 1200u);
    EXPECT_EQ(peer(1, PR_COUNTDOWN), 0u);
    // The peer table replaces all four records, the own one included.
    Bytes table(4, 0);
    // A different value in every byte, so a copy that is shifted or cut short cannot pass.
    for (uint32_t i = 0; i < 80; ++i) table.push_back((uint8_t)(0x80 + i));
    dispatch(message(80000002, table, kZeroDigest), 0);
    EXPECT_EQ(kit::bytes(al_peer(0), 80), Bytes(table.begin() + 4, table.end()));
    // A peers request is answered to the asking slot only.
    g_log.clear();
    dispatch(message(80000001, control_payload(0), kZeroDigest), 2);
    ASSERT_EQ(calls_to(M_SEND).size(), 1u);
    // Slot 2 is the second host record, index 1, because slot 0 has its own address field on the
    // matching channel.
    EXPECT_EQ(calls_to(M_SEND)[0].args[1], al_host(1) + HR_MAC);
    EXPECT_EQ(calls_to(PDP_SEND).size(), 0u);
}

TEST_F(LinkLayer, OtherTypesGoToTheReceiversSecondOneLast) {
    std::vector<std::string> seen;
    // Notes the slot it was given and then replaces the other receiver. The message must go to the
    // replacement, so the dispatcher has to read the second pointer after the first receiver has
    // returned, not before.
    answer(data_tables::LINK_MESSAGE_HANDLER, [&seen](const Call& c) {
        seen.push_back("b" + std::to_string(c.args[1]));
        EXPECT_EQ(c.args[0], kMsg);
        // Swapping the scene's receiver decides who gets this same message.
        lset(LL_RECEIVER_A, 0x00023000);
        return 0u;
    });
    // Stands in the first place so that it would show up in the list. It must not, since it has
    // been replaced by the time its turn comes.
    answer(multiplayer_scene::LINK_RECEIVER, [&seen](const Call&) { seen.push_back("scene"); return 0u; });
    answer(0x00023000, [&seen](const Call& c) { seen.push_back("a" + std::to_string(c.args[1])); return 0u; });
    // 80000003 and 80000005 lie between types that the link layer handles itself, yet they are
    // passed on like the small numbers.
    for (uint32_t type : {80000000u, 80000010u, 80000003u, 80000005u, 7u, 103u}) {
        // Set again for each type, because the first receiver overwrote the other pointer in the
        // round before.
        lset(LL_RECEIVER_B, data_tables::LINK_MESSAGE_HANDLER);
        lset(LL_RECEIVER_A, multiplayer_scene::LINK_RECEIVER);
        seen.clear();
        EXPECT_EQ(dispatch(message(type, control_payload(0), kZeroDigest), 2), 0u);
        EXPECT_EQ(seen, (std::vector<std::string>{"b2", "a2"})) << type;
    }
    // No receiver: dropped without a trace.
    lset(LL_RECEIVER_A, 0);
    lset(LL_RECEIVER_B, 0);
    // A receiver word of zero means that there is none. The call must be skipped and the layer
    // left byte for byte as it was.
    const Bytes before = kit::bytes(kLayer, LL_SIZE);
    EXPECT_EQ(dispatch(message(7, control_payload(0), kZeroDigest), 1), 0u);
    EXPECT_EQ(kit::bytes(kLayer, LL_SIZE), before);
}

TEST_F(LinkLayer, MalformedAndOutOfRangeMessagesChangeNothing) {
    struct Case {
        const char* name;
        Bytes m;
        uint32_t slot, length;
        AhGuard guard;
    };
    const Bytes keep = message(80000004, control_payload(0), kZeroDigest);
    // The lengths are one short of what a type needs: 16 for the header, 24 for word a, 28 for
    // word b and 100 for the peer table (16 + 4 + 80). There are ten flag words, so index 10 is
    // the first one past them, and slot 4 is the first past the four peers.
    const Case cases[] = {
        {"shorter than a header", keep, 1, 15, AH_GUARD_SHORT_MESSAGE},
        {"flag set without word b", message(80000006, control_payload(1, 7), kZeroDigest), 1, 27, AH_GUARD_SHORT_MESSAGE},
        {"ready without word a", message(80000007, control_payload(1), kZeroDigest), 1, 23, AH_GUARD_SHORT_MESSAGE},
        {"event without word a", message(80000008, control_payload(1), kZeroDigest), 1, 23, AH_GUARD_SHORT_MESSAGE},
        {"mark without word a", message(80000009, control_payload(1), kZeroDigest), 1, 23, AH_GUARD_SHORT_MESSAGE},
        {"short peer table", message(80000002, Bytes(84, 0xCC), kZeroDigest), 1, 99, AH_GUARD_SHORT_MESSAGE},
        {"flag set index 10", message(80000006, control_payload(10, 7), kZeroDigest), 1, 68, AH_GUARD_FLAG_INDEX},
        {"flag set index -1", message(80000006, control_payload((uint32_t)-1, 7), kZeroDigest), 1, 68, AH_GUARD_FLAG_INDEX},
        {"ready index 10", message(80000007, control_payload(10), kZeroDigest), 1, 68, AH_GUARD_FLAG_INDEX},
        {"mark index 0x4000", message(80000009, control_payload(0x4000), kZeroDigest), 1, 68, AH_GUARD_FLAG_INDEX},
        {"keep-alive from slot 4", keep, 4, 68, AH_GUARD_SLOT},
        {"keep-alive from slot -1", keep, (uint32_t)-1, 68, AH_GUARD_SLOT},
    };
    for (const Case& c : cases) {
        SetUp();
        // Both receivers are taken out so that a change in memory could come from the dispatcher
        // alone.
        lset(LL_RECEIVER_B, 0);
        lset(LL_RECEIVER_A, 0);
        const Bytes link = kit::bytes(kLink, AL_SIZE), layer = kit::bytes(kLayer, LL_SIZE);
        // The count keeps running from one row to the next, so it is read before the message and
        // must be one higher after it. This also pins which check refused the message.
        const uint32_t refused = multiplayer_adhoc_guard_count(c.guard);
        EXPECT_EQ(dispatch(c.m, c.slot, c.length), 0u) << c.name;
        EXPECT_EQ(kit::bytes(kLink, AL_SIZE), link) << c.name;
        EXPECT_EQ(kit::bytes(kLayer, LL_SIZE), layer) << c.name;
        EXPECT_EQ(multiplayer_adhoc_guard_count(c.guard), refused + 1) << c.name;
    }
    // The nearest taken ones: index 9, slot 3, each at exactly its length.
    dispatch(message(80000006, control_payload(9, 7), kZeroDigest), 1, 28);
    EXPECT_EQ(lw(LL_FLAGS + 36), 7u);
    EXPECT_EQ(lw(LL_FLAG_COUNTER), 0u);
    dispatch(message(80000009, control_payload(0), kZeroDigest), 1, 24);
    EXPECT_EQ(lw(LL_FLAGS), 0xFFFFu);
    dispatch(keep, 3, 16);
    EXPECT_EQ(peer(3, PR_COUNTDOWN), 1200u);
    Bytes table(4, 0);
    table.resize(84, 0x33);
    dispatch(message(80000002, table, kZeroDigest), 1, 100);
    EXPECT_EQ(kit::bytes(al_peer(0), 80), Bytes(80, 0x33));
}

// ---- flag words, event sender, reply wait ---------------------------------------------------

TEST_F(LinkLayer, FlagAgreementStep) {
    struct Case {
        const char* name;
        uint32_t local;
        std::array<uint32_t, 4> states;
        uint32_t word, result, word_after;
    };
    // The step adds the own bit, drops the bits of absent slots and compares the rest with the
    // present ones. Word 0xB with slots 0 and 1 present becomes 3, which is both, so the result is
    // 0. Result 1 means a present slot is still missing, and 2 that no other slot is there. In the
    // last row bit 1 goes with its timed-out slot and the own bit remains, so the word ends as 1.
    const Case cases[] = {
        {"host alone", 0, {4, 0, 0, 0}, 0, 2, 1},
        {"slot 2 missing", 0, {4, 4, 4, 0}, 3, 1, 3},
        {"all in", 0, {4, 4, 4, 0}, 7, 0, 7},
        {"a gone slot's bit dropped", 0, {4, 4, 0, 0}, 0xB, 0, 3},
        {"a guest counts slot 0 like others", 2, {4, 0, 4, 0}, 1, 0, 5},
        {"a guest waiting for the host", 2, {4, 0, 4, 0}, 0, 1, 4},
        {"timed out counts as gone", 0, {4, PEER_TIMED_OUT, 0, 0}, 2, 2, 1},
    };
    for (const Case& c : cases) {
        SetUp();
        set(AL_LOCAL_SLOT, c.local);
        for (uint32_t i = 0; i < 4; ++i) set_peer(i, c.states[i]);
        lset(LL_FLAGS + 4, c.word);
        EXPECT_EQ(call(0x0001A33C, {kLayer, 1}), c.result) << c.name;
        EXPECT_EQ(lw(LL_FLAGS + 4), c.word_after) << c.name;
        // Every step counts, whatever its result, and a count this low does not send.
        EXPECT_EQ(lw(LL_FLAG_COUNTER), 1u) << c.name;
        EXPECT_EQ(calls_to(PDP_SEND).size(), 0u) << c.name;
    }
    // With the counter at 0 the 62nd step broadcasts, whichever index it works on.
    SetUp();
    // Indices 0 and 1 take turns for 61 steps and index 2 makes the 62nd, which sends. There is
    // one counter for all the flags, so working on more flags per frame makes broadcasts come
    // sooner.
    for (int i = 0; i < 61; ++i) call(0x0001A33C, {kLayer, (uint32_t)(i % 2)});
    EXPECT_EQ(calls_to(PDP_SEND).size(), 0u);
    call(0x0001A33C, {kLayer, 2});
    EXPECT_EQ(calls_to(PDP_SEND).size(), 1u);
    EXPECT_EQ(lw(LL_FLAG_COUNTER), 0u);
}

TEST_F(LinkLayer, FlagStateClearAndReady) {
    // Only the exact mark gives 2. Other positive words give 1, even 0x10000 above the mark, and
    // zero or negative words give 0.
    const std::pair<uint32_t, uint32_t> states[] = {{FLAG_MARKED, 2}, {0x10000, 1}, {1, 1}, {0, 0}, {(uint32_t)-1, 0}};
    for (const auto& [word, state] : states) {
        lset(LL_FLAGS + 12, word);
        EXPECT_EQ(call(0x0001A4A8, {kLayer, 3}), state) << word;
    }
    for (uint32_t i = 0; i < 10; ++i) lset(LL_FLAGS + 4 * i, i + 1);
    lset(LL_FLAGS + 12, 0x00012345); // a count from a peer's message: the whole word goes
    call(0x0001A4E0, {kLayer, 3});
    EXPECT_EQ(lw(LL_FLAGS + 12), 0u);
    EXPECT_EQ(lw(LL_FLAGS + 16), 5u);
    // Index -1 clears all ten words, 40 bytes in all.
    call(0x0001A4E0, {kLayer, (uint32_t)-1});
    EXPECT_EQ(kit::bytes(kLayer, 40), Bytes(40, 0));
    EXPECT_EQ(lw(LL_FLAG_COUNTER), 0u);
    // Ready: sent only while the own bit is clear, and never sets it.
    set(AL_LOCAL_SLOT, 2);
    // The own slot is 2, so its bit is 4. With the word at 4 there is nothing to ask. With 3 the
    // bit is missing, and the request goes out while the word stays 3, so a further call would ask
    // again until something else changes it.
    lset(LL_FLAGS + 4, 4);
    call(0x0001A440, {kLayer, 1});
    EXPECT_EQ(calls_to(PDP_SEND).size(), 0u);
    lset(LL_FLAGS + 4, 3);
    call(0x0001A440, {kLayer, 1});
    EXPECT_EQ(calls_to(PDP_SEND).size(), 1u);
    EXPECT_EQ(lw(LL_FLAGS + 4), 3u);
}

TEST_F(LinkLayer, FlagOperationsRefuseIndicesPastTheWords) {
    // Takes in 64 bytes behind the layer as well, so that a write through an index past the end
    // would be seen.
    const Bytes before = kit::bytes(kLayer, LL_SIZE + 64);
    const uint32_t refused = multiplayer_adhoc_guard_count(AH_GUARD_FLAG_INDEX);
    call(0x0001A2F4, {kLayer, 10});
    // A refused agreement step answers 1, the same as waiting for a slot, so a caller with a bad
    // index goes on waiting. The state query answers 0, the same as a clear flag.
    EXPECT_EQ(call(0x0001A33C, {kLayer, 10}), 1u);
    call(0x0001A440, {kLayer, 0x100});
    EXPECT_EQ(call(0x0001A4A8, {kLayer, 21}), 0u);
    call(0x0001A4E0, {kLayer, 10});
    EXPECT_EQ(kit::bytes(kLayer, LL_SIZE + 64), before);
    EXPECT_EQ(calls_to(PDP_SEND).size(), 0u);
    // Five refused calls, one from each flag operation.
    EXPECT_EQ(multiplayer_adhoc_guard_count(AH_GUARD_FLAG_INDEX), refused + 5);
    // Index 9 is the last word.
    call(0x0001A2F4, {kLayer, 9});
    EXPECT_EQ(lw(LL_FLAGS + 36), 1u);
    EXPECT_EQ(call(0x0001A4A8, {kLayer, 9}), 1u);
    EXPECT_EQ(lw(LL_FLAG_COUNTER), 0u);
}

TEST_F(LinkLayer, EventSenderAndReplyWait) {
    lset(LL_EVENT_OUT, 5);
    // Thirty calls send nothing. The 31st sends and puts the counter back to 0.
    for (int i = 1; i <= 31; ++i) {
        call(0x0001A518, {kLayer});
        EXPECT_EQ(calls_to(PDP_SEND).size(), i < 31 ? 0u : 1u) << i;
    }
    EXPECT_EQ(lw(LL_EVENT_COUNTER), 0u);
    // A counter already beyond the limit must send on the next call. A test for the exact limit
    // would miss it, and the event would stay unsent.
    lset(LL_EVENT_COUNTER, 200);
    call(0x0001A518, {kLayer});
    EXPECT_EQ(calls_to(PDP_SEND).size(), 2u);

    call(0x0001A5C8, {0, 7});
    // A request starts the wait at 100, and lower values do not count as waiting: 1 and 99 both
    // answer 0 below, and the 99 is left as it is.
    EXPECT_EQ(lw(LL_REPLY_WAIT), 100u);
    // The wait answers 1 for 302 calls. The last of them already leaves -1 in the word, so the
    // answer turns to 0 one call later.
    for (int i = 0; i < 302; ++i) EXPECT_EQ(call(0x0001A614), 1u) << i;
    EXPECT_EQ(lw(LL_REPLY_WAIT), (uint32_t)-1);
    EXPECT_EQ(call(0x0001A614), 0u);
    lset(LL_REPLY_WAIT, 1);
    EXPECT_EQ(call(0x0001A614), 0u);
    lset(LL_REPLY_WAIT, 99);
    EXPECT_EQ(call(0x0001A614), 0u);
    EXPECT_EQ(lw(LL_REPLY_WAIT), 99u);
    call(0x0001A660);
    EXPECT_EQ(lw(LL_REPLY_WAIT), 0u);
}

// ---- captured sends fed back through the per-frame step ------------------------------------

struct Packet {
    Bytes bytes;
    uint8_t mac;
    uint16_t port = PDP_PORT;
};
std::deque<std::deque<Packet>> g_frames; // the packets waiting in each coming frame
int g_fail_receive = 0; // receives that fail with a code other than no-packet

void script_receive() {
    g_frames.clear();
    g_fail_receive = 0;
    // Failures come first, then the no-packet answer if the coming frame has nothing, otherwise
    // one packet per call. A frame's drain therefore makes one more receive than it has packets.
    script(PDP_RECV, [](const Call& c) {
        if (g_fail_receive > 0) {
            --g_fail_receive;
            return 0x80000001u;
        }
        if (g_frames.empty() || g_frames.front().empty()) return NO_PACKET;
        const Packet p = g_frames.front().front();
        g_frames.front().pop_front();
        // The answer goes back through the guest's pointers: sender address, port, data and
        // length. The port is a halfword, so it needs the 16-bit write.
        kit::plant(c.args[1], mac_of(p.mac).data(), 6);
        psp_write16(c.args[2], p.port);
        kit::plant(c.args[3], p.bytes.data(), p.bytes.size());
        psp_write32(c.args[4], (uint32_t)p.bytes.size());
        return 0u;
    });
}
void frame() {
    call(0x000195F0, {kLink});
    // Drops the frame even if some of its packets were not taken, so that a packet cannot slip
    // into a later frame and shift the counts.
    if (!g_frames.empty()) g_frames.pop_front();
}

TEST_F(LinkLayer, CapturedSendsDriveAnotherConsoleFrameByFrame) {
    // The host sends: flag 1 set, flag 2 marked, a keep-alive.
    call(0x0001A2F4, {kLayer, 1});
    // Slot -1 makes this a broadcast, but slot 1 is the only other peer, so it adds one send like
    // the two calls around it.
    call(0x0001A1B4, {0, (uint32_t)-1, 80000009, 2, 0, 0, 0});
    call(0x0001A670, {kLayer, 1});
    call(0x0001A89C, {kLayer});
    const auto sent = calls_to(PDP_SEND);
    // The lines below index three sends, so the test has to stop here if the number is different.
    ASSERT_EQ(sent.size(), 3u);
    const Bytes flag_set = sent[0].bytes, mark = sent[1].bytes, keepalive = sent[2].bytes;

    // Now the guest in slot 1 of that session, linked, with another guest in slot 2.
    setup();
    init_link();
    set(AL_JOB, 15);
    set(AL_LOCAL_SLOT, 1);
    set(AL_PDP_SOCKET, 3);
    set_peer(0, PEER_NUMBERED, 0x10);
    set_peer(1, PEER_NUMBERED, 0x11);
    set_peer(2, PEER_NUMBERED, 0x12);
    call(0x0001A670, {kLayer, 1});
    script_receive();
    // Frame 1: the flag set, one from the own slot, one from nobody, one on another port.
    g_frames.push_back({{flag_set, 0x10}, {mark, 0x11}, {mark, 0x77}, {mark, 0x10, 778}});
    // The mark comes from the host only in the second frame, so flag 2 must still be clear after
    // the first, in spite of the three copies that arrive in it.
    g_frames.push_back({{mark, 0x10}});
    g_log.clear();
    frame();
    EXPECT_EQ(lw(LL_FLAGS + 4), 1u);
    // None of the three copies may count: one bears the console's own address, one an address that
    // no slot has, and one the right address but port 778.
    EXPECT_EQ(lw(LL_FLAGS + 8), 0u);
    // Four packets and the no-packet answer that ends the drain. Packets that are turned away do
    // not end it.
    EXPECT_EQ(calls_to(PDP_RECV).size(), 5u);
    EXPECT_EQ(calls_to(PDP_SEND).size(), 2u); // the guest's own keep-alive to slots 0 and 2
    frame();
    EXPECT_EQ(lw(LL_FLAGS + 8), 0xFFFFu);
    // The host keeps alive every 600 frames, slot 2 never: slot 2 goes at frame 1200.
    for (int f = 3; f <= 1300; ++f) {
        // The queue is empty at this point, so what is added belongs to the frame about to run.
        // Within this range the keep-alive comes at frames 600 and 1200, each time well before the
        // host's countdown runs out.
        g_frames.push_back(f % 600 == 0 ? std::deque<Packet>{{keepalive, 0x10}} : std::deque<Packet>{});
        frame();
        // Slot 2 has had 1199 counts from 1200 and is still in. Its last count falls in frame
        // 1200.
        if (f == 1199) {
            EXPECT_EQ(peer(2, PR_STATE), 4u);
        }
    }
    EXPECT_EQ(peer(2, PR_STATE), 0xFFFFFFF6u);
    EXPECT_EQ(peer(0, PR_STATE), 4u);
    EXPECT_EQ(w(AL_JOB), 15u);
    // The host falls silent: its slot times out 1200 frames after its last keep-alive, and the guest leaves.
    for (int f = 1301; f < 1200 + 1199; ++f) {
        // Nothing is queued any more, so the receive finds no packet and only the countdowns move.
        frame();
    }
    EXPECT_EQ(peer(0, PR_STATE), 4u);
    // This is frame 2399. In frame 1200 the packets were drained before the countdown ran, so the
    // host was reloaded to 1200 and fell to 1199 in the same frame, which puts zero here and not
    // one frame later.
    frame();
    EXPECT_EQ(peer(0, PR_STATE), 0xFFFFFFF6u);
    EXPECT_EQ(w(AL_JOB), 14u);
}

TEST_F(LinkLayer, AnyFailingReceiveEndsTheDrain) {
    script_receive();
    // One failing receive per frame ends that frame's drain.
    g_fail_receive = 4;
    g_log.clear();
    frame();
    frame();
    EXPECT_EQ(calls_to(PDP_RECV).size(), 2u);
    EXPECT_EQ(g_fail_receive, 2);
    // No socket: no receive at all.
    set(AL_PDP_SOCKET, (uint32_t)-4);
    // A negative socket word is what a failed create leaves behind. The step must check it before
    // receiving, so the count stays at 2.
    frame();
    EXPECT_EQ(calls_to(PDP_RECV).size(), 2u);
}

} // namespace
