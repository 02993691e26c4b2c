// The scene's message receiver on crafted messages of every type, against
// byte images of the records they touch; dropped senders and short
// messages; the type-8 reply on the wire and the shared record merge.
#include "linked_kit.h"
#include "guest/audio/sound/exports.h"
#include "guest/crt/exports.h"
#include "guest/data/progress/exports.h"
#include "guest/multiplayer/adhoc/exports.h"

#include <cstring>

using namespace lk;

namespace {

constexpr uint32_t kMsg = 0x08C00000;
// Code addresses for the receiver's type table, indexed by type - 2: entry 0 handles type 2 and
// entry 6 handles type 8.
constexpr uint32_t kArms[7] = {0x235E8, 0x2369C, 0x236F4, 0x23774, 0x2376C, 0x2380C, 0x2386C};
// Smallest payload that each type accepts, with the same type - 2 index. Type 5 needs 300 bytes,
// 220 before the peers plus 80 of peers; type 8 needs 4 + 19 * 76 = 1448. A 0 means that no length
// is too short, so the short-message test skips types 6 and 7.
constexpr uint32_t kReads[7] = {92, 16, 36, 300, 0, 0, 1448};

// Each test crafts a message at kMsg, hands it to the receiver and compares guest memory with an
// expected image. SetUp plants the type table, stubs the calls that leave the receiver and fills
// the records with 0xCC, so that a stray write shows up.
struct LinkedReceiverTest : LinkedTest {
    std::vector<uint8_t> sent;
    // The slot that the SLOT_OF_PLAYER stub returns, indexed by player id.
    std::array<uint32_t, 4> slot_of_id{};
    void SetUp() override {
        LinkedTest::SetUp();
        for (uint32_t t = 0; t < 7; ++t) psp_write32(LK_TYPE_TABLE + 4 * t, kArms[t]);
        for (uint32_t a : {multiplayer_adhoc::SET_PEER, data_progress::FILE_LINKED_PLAYER,
                           audio_sound::PLAY_SYSTEM_SOUND, multiplayer_adhoc::FLAG_READY_REQUEST})
            rk::answer(a, [](const rk::Call&) { return 0u; });
        rk::answer(multiplayer_adhoc::LOCAL_PLAYER_ID, [](const rk::Call&) { return 3u; });
        rk::answer(multiplayer_adhoc::SLOT_OF_PLAYER, [this](const rk::Call& c) { return slot_of_id[c.args[1] & 3]; });
        // Reports only equal or different, with no ordering, so code that relied on the sign of
        // the result could not be tested with it.
        rk::answer(crt::MEMCMP, [](const rk::Call& c) {
            return kit::bytes(c.args[0], c.args[2]) != kit::bytes(c.args[1], c.args[2]) ? 1u : 0u;
        });
        // The bytes are copied during the call because the reply is built in guest stack memory,
        // which later calls may overwrite.
        rk::answer(multiplayer_adhoc::LINK_SEND, [this](const rk::Call& c) {
            sent = kit::bytes(c.args[2], c.args[3]);
            return 0u;
        });
        kit::fill(kMsg, 0x800, 0xEE);
        kit::fill(scenes::globals::PLAY_RECORD, 0xD8 + 632 * 4, 0xCC);
        // Starts one word before the entries, so that a write just below the first entry is
        // noticed too.
        kit::fill(scenes::globals::ENTRIES - 4, 4 + scenes::link_roster::ENTRY_SIZE * 4, 0xCC);
        kit::fill(multiplayer_adhoc::globals::LINK_PEERS, 80, 0xCC);
        kit::fill(data_progress::globals::LINKED_PLAYERS, data_progress::linked_player::SIZE * 20, 0xCC);
        psp_write8(scenes::globals::OWN_SLOT, 1);
    }
    // A message of `type` whose header claims the payload length `len`.
    void message(uint32_t type, uint32_t len) {
        // The header is four words: a fixed mark, the total length, the type and zero. The payload
        // starts at +16, and the total counts 32 bytes more than the payload, so 92 payload bytes
        // give 124.
        psp_write32(kMsg, 0x4C554);
        psp_write32(kMsg + 4, len + 32);
        psp_write32(kMsg + 8, type);
        psp_write32(kMsg + 12, 0);
        // Since 7 is odd, the pattern repeats only after 256 bytes, so a copy from a slightly
        // wrong offset gives different bytes.
        for (uint32_t i = 0; i < len; ++i) psp_write8(kMsg + 16 + i, (uint8_t)(i * 7 + 1));
    }
    uint32_t receive(uint32_t slot) { return rk::call(0x23590, {kMsg, slot}); }
    // Joins every region that the receiver tests watch into one image, so that a single comparison
    // proves that none of them changed. A record that the receiver newly writes has to be added
    // here to be covered.
    std::vector<uint8_t> touched() {
        std::vector<uint8_t> all = kit::bytes(scenes::globals::PLAY_RECORD, 0xD8 + 632 * 4);
        for (auto v : {kit::bytes(scenes::globals::ENTRIES - 4, 4 + scenes::link_roster::ENTRY_SIZE * 4),
                       kit::bytes(multiplayer_adhoc::globals::LINK_PEERS, 80),
                       kit::bytes(data_progress::globals::LINKED_PLAYERS, data_progress::linked_player::SIZE * 20),
                       kit::bytes(multiplayer_adhoc::globals::PLAYER_COUNT, 4),
                       kit::bytes(multiplayer_adhoc::globals::REPLY_WAIT, 4)})
            all.insert(all.end(), v.begin(), v.end());
        return all;
    }
};

} // namespace

TEST_F(LinkedReceiverTest, UnknownTypesBadSendersAndShortMessagesChangeNothing) {
    struct Case {
        uint32_t type, len, slot;
        // R_COUNT marks a message that is ignored without any refusal being counted.
        Refusal counted;
    };
    // Types outside 2 to 8 are ignored silently. The sender rows carry a full-length payload, so
    // the slot alone is at fault: slots run from 0 to 3, and a type 5 roster is taken only from
    // slot 0.
    std::vector<Case> cases = {{0, 300, 0, R_COUNT}, {1, 300, 0, R_COUNT}, {9, 300, 0, R_COUNT},
                               {0x4C4B401, 300, 0, R_COUNT}, {3, 16, 4, R_SENDER}, {8, 1448, 0xFFFFFFFF, R_SENDER},
                               {5, 300, 1, R_ROSTER}, {5, 300, 3, R_ROSTER}};
    // One byte less than the minimum must already be refused, for each type that has a minimum.
    for (uint32_t t = 0; t < 7; ++t)
        if (kReads[t]) cases.push_back({t + 2, kReads[t] - 1, 0, R_SHORT});
    // Adding 32 wraps round: 0xFFFFFFF0 + 32 is 16, which is less than the 32 bytes that every
    // message needs.
    cases.push_back({2, 0xFFFFFFF0, 0, R_SHORT}); // total below the frame
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " " << c.len << " " << c.slot);
        g_log.clear();
        // A huge length must not drive the payload loop, so the message is built empty and its
        // total is patched afterwards.
        message(c.type, c.len < 0x1000 ? c.len : 0);
        if (c.len >= 0x1000) psp_write32(kMsg + 4, c.len + 32);
        // Refusals add up over the loop, so each case is measured against the count just before
        // it.
        const uint32_t before = c.counted == R_COUNT ? 0 : linked_refusals(c.counted);
        const std::vector<uint8_t> image = touched();
        EXPECT_EQ(receive(c.slot), 0u);
        EXPECT_EQ(touched(), image);
        EXPECT_TRUE(g_log.empty());
        if (c.counted != R_COUNT) {
            EXPECT_EQ(linked_refusals(c.counted), before + 1);
        }
    }
}

TEST_F(LinkedReceiverTest, ExactLengthsAreTaken) {
    for (uint32_t t = 0; t < 7; ++t) {
        SCOPED_TRACE(t + 2);
        // Cleared for each type, because type 8 sets it to 1 and that change has to show in the
        // image.
        psp_write32(multiplayer_adhoc::globals::REPLY_WAIT, 0);
        message(t + 2, kReads[t]);
        const std::vector<uint8_t> image = touched();
        g_log.clear();
        // The roster, type 5, is accepted only from slot 0; the others come from slot 2, which is
        // not the local slot 1.
        receive(t == 3 ? 0 : 2);
        EXPECT_EQ(touched() != image || !g_log.empty(), t != 4) << "type 6 does nothing";
    }
}

TEST_F(LinkedReceiverTest, ProfileFillsTheSendersSlot) {
    message(2, 92);
    // The sign bit is set on purpose: the slot's word must become 0xFFFF8001, the bytes 01 80 FF
    // FF expected below.
    psp_write16(kMsg + 16 + 82, 0x8001);
    psp_write32(kMsg + 16 + 84, 0x12345678);
    psp_write32(kMsg + 16 + 88, 0xABCDEF01);
    // Starts from the record as it stands and changes only the fields of slot 2, so the comparison
    // also proves that the other slots are untouched.
    std::vector<uint8_t> want = kit::bytes(scenes::globals::PLAY_RECORD, 0xD8);
    auto put = [&](uint32_t off, std::vector<uint8_t> b) { std::memcpy(&want[off], b.data(), b.size()); };
    const std::vector<uint8_t> p = kit::bytes(kMsg + 16, 92);
    // Each offset is a field's array start plus slot 2 times its element size: 2 * 2 for
    // halfwords, 2 * 4 for words and 2 * 32 for the 32-byte element at 0x38.
    put(0x28 + 4, {p[74], p[75]});
    put(0x38 + 64, std::vector<uint8_t>(p.begin() + 4, p.begin() + 18));
    put(0xB8 + 8, {p[76], p[77], p[78], p[79]});
    put(0xC8 + 8, {0x01, 0x80, 0xFF, 0xFF});
    // Only the low halves are stored: 0x12345678 leaves 78 56, and 0xABCDEF01 leaves 01 EF.
    put(0x10 + 4, {0x78, 0x56});
    put(0x18 + 4, {0x01, 0xEF});
    EXPECT_EQ(receive(2), 0u);
    EXPECT_EQ(kit::bytes(scenes::globals::PLAY_RECORD, 0xD8), want);
    ASSERT_EQ(rk::callees(),
              (std::vector<uint32_t>{multiplayer_adhoc::SET_PEER, data_progress::FILE_LINKED_PLAYER, audio_sound::PLAY_SYSTEM_SOUND}));
    // Arguments 4 to 7 are compared with themselves, so only the first four are really checked.
    EXPECT_EQ(g_log[0].args,
              (std::array<uint32_t, 8>{multiplayer_adhoc::globals::LINK_LAYER, 2, 2, 0, g_log[0].args[4],
                                       g_log[0].args[5], g_log[0].args[6], g_log[0].args[7]}));
    EXPECT_EQ(g_log[1].args[0], data_progress::globals::PROGRESS_MODEL);
    EXPECT_EQ(g_log[1].args[1], kMsg + 20);
    // 40 is slot 2 times the 20-byte peer record.
    EXPECT_EQ(g_log[1].args[2], multiplayer_adhoc::globals::LINK_PEERS + multiplayer_adhoc::peer_record::MAC + 40);
    EXPECT_EQ(g_log[2].args[0], audio_sound::globals::BGM);
    EXPECT_EQ(g_log[2].args[1], 1038u);
}

TEST_F(LinkedReceiverTest, PositionKeepsLow16BitsAndSlotStatesSkipTheOwnSlot) {
    message(3, 36);
    // The upper halves hold noise that must be dropped: 0x00051234 is stored as 34 12.
    psp_write32(kMsg + 20, 0x00051234);
    psp_write32(kMsg + 24, 0xFFFF8765);
    psp_write32(kMsg + 28, 0x00010002);
    receive(3);
    EXPECT_EQ(kit::bytes((scenes::globals::ENTRIES + scenes::link_roster::ENTRY_SIZE * (3)) + 8, 6),
              (std::vector<uint8_t>{0x34, 0x12, 0x65, 0x87, 2, 0}));
    message(4, 36);
    // Type 4 carries four 8-byte groups after the payload's first word: a state and three position
    // values. 0xFFF6 in group 0 tests a negative state, which must reach SET_PEER sign-extended as
    // 0xFFFFFFF6.
    for (uint32_t k = 0; k < 4; ++k) kit::plant16(kMsg + 20 + 8 * k, {(uint16_t)(k ? 0 : 0xFFF6), (uint16_t)(10 + k),
                                                                     (uint16_t)(20 + k), (uint16_t)(30 + k)});
    const std::vector<uint8_t> own = kit::bytes((scenes::globals::ENTRIES + scenes::link_roster::ENTRY_SIZE * (1)),
                                                scenes::link_roster::ENTRY_SIZE);
    g_log.clear();
    receive(0);
    EXPECT_EQ(
        kit::bytes((scenes::globals::ENTRIES + scenes::link_roster::ENTRY_SIZE * (1)), scenes::link_roster::ENTRY_SIZE),
        own);
    const auto sets = calls_to(multiplayer_adhoc::SET_PEER);
    // Four groups arrive but slot 1 is the local one, so only slots 0, 2 and 3 are set, in that
    // order.
    ASSERT_EQ(sets.size(), 3u);
    const uint32_t slots[3] = {0, 2, 3};
    for (uint32_t j = 0; j < 3; ++j) {
        const uint32_t k = slots[j];
        EXPECT_EQ(sets[j].args[1], k);
        EXPECT_EQ(sets[j].args[2], k ? 0u : 0xFFFFFFF6u);
        EXPECT_EQ(sets[j].args[3], 0u);
        EXPECT_EQ(kit::bytes((scenes::globals::ENTRIES + scenes::link_roster::ENTRY_SIZE * (k)) + 8, 6),
                  (std::vector<uint8_t>{(uint8_t)(10 + k), 0, (uint8_t)(20 + k), 0, (uint8_t)(30 + k), 0}));
    }
}

TEST_F(LinkedReceiverTest, RosterFromTheHostKeepsTheLocalIdAndMapsIdsToSlots) {
    message(5, 300);
    psp_write32(kMsg + 16 + 8, 0x11); // the host's id, replaced by ours (3)
    psp_write32(kMsg + 16 + 4 + 4, 3);  // player count
    // Payload offsets 188 and 204 are 0xB8 and 0xC8 in the record, which starts after the
    // payload's first word. The two bases differ so that mixed-up arrays are noticed.
    for (uint32_t q = 0; q < 4; ++q) {
        psp_write32(kMsg + 16 + 188 + 4 * q, 0xB800 + q);
        psp_write32(kMsg + 16 + 204 + 4 * q, 0xC800 + q);
    }
    slot_of_id = {2, 0, 3, 0}; // id 3 is held by no slot: slot 0's words
    std::vector<uint8_t> want = kit::bytes(kMsg + 20, 216);
    // Bytes 8 to 11 of the stored record hold the local player id 3 and not what was received.
    want[8] = 3, want[9] = want[10] = want[11] = 0;
    EXPECT_EQ(receive(0), 0u);
    EXPECT_EQ(kit::bytes(scenes::globals::PLAY_RECORD, 216), want);
    EXPECT_EQ(kit::bytes(multiplayer_adhoc::globals::LINK_PEERS, 80), kit::bytes(kMsg + 16 + 220, 80));
    // The blocks are ordered by player id but the received words by slot: id 0 sits in slot 2, so
    // its block gets 0xB802 and 0xC802.
    for (uint32_t id = 0; id < 4; ++id) {
        EXPECT_EQ(
            psp_read32(data_progress::globals::PLAY_RECORD + data_progress::play_setup_record::STEP_BLOCKS + 632 * id),
            0xB800 + slot_of_id[id])
            << id;
        EXPECT_EQ(psp_read32(data_progress::globals::PLAY_RECORD + data_progress::play_setup_record::STEP_BLOCKS +
                             data_progress::step_block::LEVEL + 632 * id),
                  0xC800 + slot_of_id[id])
            << id;
    }
    EXPECT_EQ(psp_read32(multiplayer_adhoc::globals::PLAYER_COUNT), 3u);
    const auto ack = calls_to(multiplayer_adhoc::FLAG_READY_REQUEST);
    ASSERT_EQ(ack.size(), 1u);
    EXPECT_EQ(ack[0].args[0], multiplayer_adhoc::globals::LINK_LAYER);
    EXPECT_EQ(ack[0].args[1], 2u);
}

TEST_F(LinkedReceiverTest, RecordRequestIsAnswered1480BytesToTheRequester) {
    // The reply is built on the guest stack; filling it first makes bytes that the receiver never
    // writes appear as 0xEE in the sent copy.
    kit::fill(kit::kStackTop - 0x800, 0x800, 0xEE);
    for (uint32_t i = 0; i < 19 * 76; ++i) psp_write8(data_progress::globals::LINKED_PLAYERS + i, (uint8_t)(i * 13));
    message(7, 36);
    receive(2);
    // 1480 bytes are 16 of header, a zero word, 19 records of 76 bytes and 16 at the end. Header
    // and end stay 0xEE, since they are left to BUILD_MESSAGE, which writes nothing here.
    std::vector<uint8_t> want(1480, 0xEE);
    want[16] = want[17] = want[18] = want[19] = 0;
    const std::vector<uint8_t> rec = kit::bytes(data_progress::globals::LINKED_PLAYERS, 19 * 76);
    std::memcpy(&want[20], rec.data(), rec.size());
    EXPECT_EQ(sent, want);
    const auto build = calls_to(multiplayer_adhoc::BUILD_MESSAGE), send = calls_to(multiplayer_adhoc::LINK_SEND);
    ASSERT_EQ(send.size(), 1u);
    ASSERT_EQ(build.size(), 1u);
    const uint32_t msg = send[0].args[2];
    EXPECT_EQ(send[0].args[1], 2u);
    EXPECT_EQ(send[0].args[3], 1480u);
    EXPECT_EQ(build[0].args[1], msg);
    EXPECT_EQ(build[0].args[2], msg + 16 + 1448);
    EXPECT_EQ(build[0].args[3], msg + 16);
    EXPECT_EQ(build[0].args[4], 1448u);
    // A type 7 request is answered with a type 8 message, the one that the merge tests feed back
    // in.
    EXPECT_EQ(build[0].args[5], 8u);
}

TEST_F(LinkedReceiverTest, MergeBitRules) {
    // Local word +72, received word +72, other bytes differ, result word +72.
    struct Row {
        uint32_t local, remote;
        bool differs;
        uint32_t result;
    };
    // A record is copied when bytes 0 to 71 or bit 0 of its last word differ; a difference in bit
    // 1 alone keeps the local one. Bit 1 never survives without bit 0, so a kept local 2 becomes
    // 0.
    const Row rows[] = {
        {1, 3, false, 1}, {3, 1, false, 3}, {2, 0, false, 0}, {0, 2, false, 0},   // bit 1 alone: equal
        {1, 1, true, 3},  {3, 3, true, 3},  {0, 0, true, 0},  {2, 2, true, 0},    // changed
        {1, 0, false, 0}, {0, 1, false, 3 & 0},                                    // bit 0 differs: copied
        {0x101, 0x101, false, 0x101},
    };
    message(8, 1448);
    // 19 records over 11 rows use every row once and the first eight twice.
    for (uint32_t i = 0; i < 19; ++i) {
        const Row& w = rows[i % 11];
        const uint32_t L = data_progress::globals::LINKED_PLAYERS + 76 * i, R = kMsg + 0x14 + 76 * i;
        for (uint32_t b = 0; b < 72; ++b) {
            psp_write8(L + b, (uint8_t)(b + i));
            // One changed byte is enough to make a record count as different.
            psp_write8(R + b, (uint8_t)(b + i + (w.differs && b == 5 ? 1 : 0)));
        }
        psp_write32(L + 72, w.local);
        psp_write32(R + 72, w.remote);
    }
    // The twentieth record lies just past the merged range and must stay as it is.
    const std::vector<uint8_t> own = kit::bytes(data_progress::globals::LINKED_PLAYERS + 76 * 19, 76);
    psp_write32(multiplayer_adhoc::globals::REPLY_WAIT, 500);
    receive(0);
    for (uint32_t i = 0; i < 19; ++i) {
        const Row& w = rows[i % 11];
        const bool copied = w.differs || (w.local & 1) != (w.remote & 1);
        // A copied word gets bit 1 set if bit 0 is set and cleared otherwise: 1 becomes 3, 2
        // becomes 0. The table's result column is used only for records that are kept.
        const uint32_t want = copied ? ((w.remote | 2) & ((w.remote & 1) ? ~0u : ~2u)) : w.result;
        EXPECT_EQ(psp_read32(data_progress::globals::LINKED_PLAYERS + 76 * i + 72), want) << i;
        EXPECT_EQ(psp_read8(data_progress::globals::LINKED_PLAYERS + 76 * i + 5),
                  (uint8_t)(5 + i + (w.differs ? 1 : 0)))
            << i;
    }
    EXPECT_EQ(kit::bytes(data_progress::globals::LINKED_PLAYERS + 76 * 19, 76), own);
    EXPECT_EQ(psp_read32(multiplayer_adhoc::globals::REPLY_WAIT), 1u);
    EXPECT_EQ(calls_to(crt::MEMCMP).size(), 19u);
    EXPECT_EQ(calls_to(crt::MEMCMP)[0].args[2], 76u);
}

TEST_F(LinkedReceiverTest, MergeLoopResumesFromItsFrame) {
    message(8, 1448);
    uint32_t* r = psp_cpu.gpr;
    // Rebuilds by hand the frame that the receiver has inside its merge loop, so that the loop can
    // be entered directly at record 17.
    r[PSP_SP] = kit::kStackTop - RECV_FRAME;
    psp_write32(r[PSP_SP] + RECV_S0, 0x10);
    psp_write32(r[PSP_SP] + RECV_S0 + 4, 0x11);
    psp_write32(r[PSP_SP] + RECV_S0 + 8, 0x12);
    psp_write32(r[PSP_SP] + RECV_RA, 0);
    r[PSP_S0] = kMsg;
    r[PSP_S1] = 0;
    r[PSP_S2] = 17;
    EXPECT_EQ(kit::call(0x23884), 0u);
    // Records 17 and 18 are the ones left, hence two comparisons.
    EXPECT_EQ(calls_to(crt::MEMCMP).size(), 2u);
    EXPECT_EQ(kit::bytes(data_progress::globals::LINKED_PLAYERS + 76 * 17, 72), kit::bytes(kMsg + 0x14 + 76 * 17, 72));
    // Record 16 lies before the resumed index and keeps its fill byte.
    EXPECT_EQ(psp_read8(data_progress::globals::LINKED_PLAYERS + 76 * 16), 0xCCu);
    EXPECT_EQ(psp_read32(multiplayer_adhoc::globals::REPLY_WAIT), 1u);
    // The epilogue must reload the saved register from the frame, 0x12, and not leave the loop
    // index in it.
    EXPECT_EQ(r[PSP_S2], 0x12u);
    EXPECT_EQ(r[PSP_SP], kit::kStackTop);
}
