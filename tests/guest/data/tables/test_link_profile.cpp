// The link-record handler's kinds over fake link calls, the merge of a
// received profile into the profile slots, and the local profile message.
#include "data_kit.h"
#include "guest/multiplayer/adhoc/exports.h"
#include "guest/data/progress/exports.h"

#include <algorithm>
#include <cstring>
#include <tuple>

namespace {

// ProfileRecord slot s at +0x19AEC + 5,960 s of the progress model; entry e
// of group g at +24 + 56 g + 8 e of its slot.
uint32_t profile_slot_at(uint32_t pm, uint32_t s) { return pm + 0x19AEC + 5960 * s; }
// A group is seven entries of 8 bytes, so entry 6 of group 85 lies at 24 + 4760 + 48 = 4832 in its
// slot.
uint32_t profile_entry_at(uint32_t slot, uint32_t g, uint32_t e) { return slot + 24 + 56 * g + 8 * e; }

constexpr uint32_t kPm = data_progress::globals::PROGRESS_MODEL;
constexpr uint32_t kMsg = dk::kData; // a received message

uint32_t slot(uint32_t s) { return profile_slot_at(kPm, s); }

// What the fake link calls saw. The bytes are copied while the send runs, so the checks do not
// depend on the guest's message buffer surviving the call.
struct Sent {
    std::array<uint32_t, 8> header_args{};
    std::array<uint32_t, 8> send_args{};
    std::vector<uint8_t> bytes; // the message as sent
    int headers = 0, sends = 0;
};

// Runs the handler against two fakes, one for building a header and one for sending. Both record
// into sent, which SetUp empties, so a test can tell silence from a reply and compare a reply byte
// by byte.
class Link : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(dk::setup());
        sent = Sent{};
        kit::fill(kPm + data_progress::progress_model::RANK_LIST, 0x208, 0);
        kit::fill(slot(0), data_progress::profile_record::SIZE * data_progress::profile_record::SLOTS, 0);
        // With a name in every slot from 1 up, a merge finds no free slot unless a test empties
        // one with name(s, 0).
        for (uint32_t s = 1; s < data_progress::profile_record::SLOTS; ++s) name(s, 'A' + s); // every slot taken
        // The 0xEE fill lets a test see whether the peer record was left untouched.
        kit::fill(kPm + data_progress::progress_model::PEER_RECORD, 76, 0xEE);
        kit::fill(kPm + PM_RANK_A, 4 * data_progress::profile_record::SLOTS, 0);
        psp_write8(kPm + PM_PEER_STATE, 0);
        // The header builder writes the header and a stand-in digest.
        dk::answer(multiplayer_adhoc::BUILD_MESSAGE, [this](const dk::Call& c) {
            sent.header_args = c.args;
            ++sent.headers;
            psp_write32(c.args[1], 0x4C554);
            // The total length is the body plus a 16-byte header and a 16-byte digest: a body of
            // 80 gives 112.
            psp_write32(c.args[1] + 4, c.args[4] + 32);
            psp_write32(c.args[1] + 8, c.args[5]);
            psp_write32(c.args[1] + 12, 0);
            kit::fill(c.args[2], 16, 0xD5);
            return 0u;
        });
        dk::answer(multiplayer_adhoc::LINK_SEND, [this](const dk::Call& c) {
            sent.send_args = c.args;
            ++sent.sends;
            sent.bytes = kit::bytes(c.args[2], c.args[3]);
            return 0u;
        });
    }
    // Clears the 14 name bytes and then sets the first character; a first character of 0 makes the
    // slot count as free.
    static void name(uint32_t s, uint16_t first) {
        kit::fill(slot(s), 14, 0);
        psp_write16(slot(s), first);
    }
    // Length and kind are set independently of the real buffer, so a test can claim a short
    // message. The 0x3C body makes bytes copied by mistake recognisable.
    static void message(uint32_t kind, uint32_t length) {
        kit::fill(kMsg, 6000, 0x3C);
        psp_write32(kMsg, 0x4C554);
        psp_write32(kMsg + 4, length);
        psp_write32(kMsg + 8, kind);
    }
    static uint32_t handle(uint32_t peer = 2) {
        // A leftover value in the result register means that a returned 0 was really set by the
        // handler.
        psp_cpu.gpr[PSP_V0] = 0x1234;
        return dk::call(0x8ED78, {kMsg, peer});
    }
    // The one message sent: its header built in the message's own buffer
    // with the digest in its last 16 bytes, and the message sent to `to`.
    // Gives the bytes expected with the header and the stand-in digest in
    // place and the body zero.
    std::vector<uint8_t> expect_message(uint32_t to, uint32_t kind, uint32_t total) const {
        // For total 112 the digest starts at 96, and the builder must be given a body at +16 of 80
        // bytes, which leaves out both header and digest.
        const uint32_t buf = sent.send_args[2], digest = total - 16;
        EXPECT_EQ(sent.header_args[0], multiplayer_adhoc::globals::LINK_LAYER);
        EXPECT_EQ(sent.header_args[1], buf);
        EXPECT_EQ(sent.header_args[2], buf + digest);
        EXPECT_EQ(sent.header_args[3], buf + 16);
        EXPECT_EQ(sent.header_args[4], digest - 16);
        EXPECT_EQ(sent.header_args[5], kind);
        EXPECT_EQ(sent.send_args[0], multiplayer_adhoc::globals::LINK_LAYER);
        EXPECT_EQ(sent.send_args[1], to);
        EXPECT_EQ(sent.send_args[3], total);
        std::vector<uint8_t> want(total, 0);
        const uint32_t head[4] = {0x4C554, total, kind, 0};
        memcpy(want.data(), head, 16);
        std::fill(want.begin() + digest, want.end(), 0xD5);
        return want;
    }
    Sent sent;
};

TEST_F(Link, RequestIsAnsweredWithTheCurrentRecordWhileThePeerIsLinked) {
    for (uint32_t i = 0; i < 20; ++i)
        kit::fill(data_progress::globals::PROGRESS_RECORDS + 76 * i, 76, (uint8_t)(0x10 + i));
    // Record 4 was filled with 0x10 + 4 = 0x14, so the reply's bytes show which record was taken.
    psp_write8(data_progress::globals::RECORD_INDEX, 4);
    message(102, 40);
    // Any state but 2 in this set must leave the request unanswered, though the handler still
    // returns 0.
    for (uint32_t state : {0u, 1u, 3u}) {
        psp_write32(multiplayer_adhoc::globals::LINK_PEERS, state);
        EXPECT_EQ(handle(), 0u);
    }
    EXPECT_EQ(sent.sends, 0);
    psp_write32(multiplayer_adhoc::globals::LINK_PEERS, 2);
    EXPECT_EQ(handle(3), 0u);
    ASSERT_EQ(sent.sends, 1);
    // The reply is kind 103 and goes back to the asking peer. Its 112 bytes are 20 before the
    // record, 76 of record and 16 of digest; bytes 16 to 19 stay zero.
    std::vector<uint8_t> want = expect_message(3, 103, 112);
    std::fill(want.begin() + 20, want.begin() + 96, 0x14);
    EXPECT_EQ(sent.bytes, want);
}

TEST_F(Link, AnswerIsStoredOnceAndShortMessagesAreDropped) {
    struct Row {
        const char* what;
        uint32_t length;
        uint8_t state_before;
        bool stored;
    };
    // A length of at least 112 is accepted, so 200 passes and 111 does not. State 2 means an
    // answer is already held, and a further one is ignored without counting as short. States 0 and
    // 1 both accept.
    const Row rows[] = {
        {"nobody asked", 112, 0, true},
        {"asked", 200, 1, true},
        {"already in", 112, 2, false},
        {"short", 111, 1, false},
        {"no length", 0, 0, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ASSERT_NO_FATAL_FAILURE(SetUp());
        message(103, row.length);
        // Numbering the bytes makes a copy from the wrong offset visible: the first stored byte
        // must be 0.
        for (uint32_t i = 0; i < 76; ++i) psp_write8(kMsg + 20 + i, i);
        psp_write8(kPm + PM_PEER_STATE, row.state_before);
        EXPECT_EQ(handle(), 0u);
        std::vector<uint8_t> want(76, 0xEE);
        if (row.stored)
            for (uint32_t i = 0; i < 76; ++i) want[i] = (uint8_t)i;
        EXPECT_EQ(kit::bytes(kPm + data_progress::progress_model::PEER_RECORD, 76), want);
        // Storing moves the state to 2, which is what blocks a later answer; a dropped message
        // must leave the state as it was.
        EXPECT_EQ(psp_read8(kPm + PM_PEER_STATE), row.stored ? 2u : row.state_before);
        EXPECT_EQ(data_tables_guard_count(DT_GUARD_SHORT_MESSAGE), row.length < 112 ? 1u : 0u);
    }
}

TEST_F(Link, ProfileKindMergesAndOtherKindsDoNothing) {
    name(9, 0); // the lowest free slot
    struct Row {
        uint32_t kind, length;
        bool merged;
    };
    // The full profile message is 20 + 5960 + 16 = 5996 bytes, so 5995 is one too short. The
    // remaining kinds have a full length, so it is the kind that makes them do nothing.
    const Row rows[] = {{104, 5996, true}, {104, 5995, false}, {101, 5996, false}, {105, 5996, false},
                        {0xFFFFFF9A, 5996, false}, {0x4C4B401, 5996, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.kind);
        // The merged row fills slot 9, so it has to be freed again before each row.
        name(9, 0);
        message(row.kind, row.length);
        psp_write16(kMsg + 20, 'Z');
        EXPECT_EQ(handle(), 0u);
        EXPECT_EQ(psp_read16(slot(9)), row.merged ? (uint32_t)'Z' : 0u);
        EXPECT_EQ(sent.sends, 0);
        EXPECT_EQ(psp_read8(kPm + PM_PEER_STATE), 0u);
    }
    // There is no fresh setup between rows, so this is the total over all of them: just the 5995
    // row was refused for its length.
    EXPECT_EQ(data_tables_guard_count(DT_GUARD_SHORT_MESSAGE), 1u);
}

// Calls the merge directly with a prepared profile. It reuses the slots of Link, all named, so
// each test decides which slot can be chosen by setting an address or emptying a name.
class Merge : public Link {
protected:
    static constexpr uint32_t kRec = dk::kData + 0x4000;
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(Link::SetUp());
        kit::fill(kRec, data_progress::profile_record::SIZE, 0);
        psp_write16(kRec, 'R');
        for (uint32_t b = 0; b < 6; ++b) psp_write8(kRec + data_progress::profile_record::ADDRESS + b, 0x60 + b);
        psp_write32(kRec + data_progress::profile_record::WORD, 0xCAFE);
        // Entries that differ: two merged groups and one past them.
        for (auto [g, e, v] : {std::tuple{0u, 1u, 5u}, std::tuple{85u, 6u, 7u}, std::tuple{86u, 0u, 9u}}) {
            psp_write32(profile_entry_at(kRec, g, e), v);
            psp_write16(profile_entry_at(kRec, g, e) + 4, 0x4444);
        }
    }
    static void address(uint32_t s, const uint8_t (&a)[6]) {
        for (uint32_t b = 0; b < 6; ++b) psp_write8(slot(s) + data_progress::profile_record::ADDRESS + b, a[b]);
    }
    // Counts clears of exactly 8 bytes per slot, the size that marks a ranking being rebuilt, so
    // other clears in the log are not counted.
    static uint32_t rankings() {
        uint32_t n = 0;
        for (const dk::Call& c : dk::calls_to(dk::kMemsetNid))
            n += c.args[2] == 8 * data_progress::profile_record::SLOTS;
        return n;
    }
    static constexpr uint8_t kTheirs[6] = {0x60, 0x61, 0x62, 0x63, 0x64, 0x65};
};

TEST_F(Merge, TargetIsTheAddressMatchElseTheLowestEmptyName) {
    struct Row {
        const char* what;
        int match, empty1, empty2, want;
    };
    // An address match beats a free slot even at a higher number: match 7 wins over empty 3.
    // Without a match the lowest free slot is taken, so 12 and 5 give 5. With neither, the profile
    // is dropped.
    const Row rows[] = {
        {"address match past an empty name", 7, 3, -1, 7},
        {"no match: lowest empty name", -1, 12, 5, 5},
        {"match in slot 1", 1, -1, -1, 1},
        {"match in slot 30", 30, 29, -1, 30},
        {"empty name in slot 30", -1, 30, -1, 30},
        {"neither", -1, -1, -1, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ASSERT_NO_FATAL_FAILURE(SetUp());
        if (row.match > 0) address((uint32_t)row.match, kTheirs);
        for (int s : {row.empty1, row.empty2}) {
            if (s <= 0) continue;
            name((uint32_t)s, 0);
            address((uint32_t)s, {1, 0, 0, 0, 0, 0}); // an empty name wins with an address
        }
        address(0, kTheirs); // slot 0 is never a target
        // The snapshot is taken after the row's names and addresses are in place, so any later
        // difference comes from the merge.
        const std::vector<uint8_t> before = kit::bytes(
            slot(0), data_progress::profile_record::SIZE * data_progress::profile_record::SLOTS);
        dk::call(0x8EBA8, {kPm, kRec});
        for (uint32_t s = 0; s < data_progress::profile_record::SLOTS; ++s) {
            SCOPED_TRACE(s);
            const bool target = (int)s == row.want;
            if (target) {
                EXPECT_EQ(psp_read16(slot(s)), (uint32_t)'R');
            } else {
                const auto now = kit::bytes(slot(s), data_progress::profile_record::SIZE);
                EXPECT_TRUE(
                    std::equal(now.begin(), now.end(), before.begin() + data_progress::profile_record::SIZE * s));
            }
        }
        // A merge without a target must not rebuild rankings either, as no slot has changed.
        if (row.want < 0) {
            EXPECT_EQ(rankings(), 0u);
            continue;
        }
        const uint32_t t = slot((uint32_t)row.want);
        // The first 24 bytes, everything ahead of the groups, are copied whole.
        EXPECT_EQ(kit::bytes(t, 24), kit::bytes(kRec, 24));
        for (auto [g, e] : {std::pair{0u, 1u}, std::pair{85u, 6u}}) {
            EXPECT_EQ(psp_read32(profile_entry_at(t, g, e)), psp_read32(profile_entry_at(kRec, g, e)));
            EXPECT_EQ(psp_read16(profile_entry_at(t, g, e) + 4), 0x4444u);
        }
        // Group 86 lies past the merged range, so the target keeps its zero although the received
        // entry holds 9.
        EXPECT_EQ(psp_read32(profile_entry_at(t, 86, 0)), 0u);
        // Changed entries lead to four ranking rebuilds.
        EXPECT_EQ(rankings(), 4u);
    }
}

TEST_F(Merge, TheSameProfileTwiceCopiesNoEntries) {
    name(4, 0);
    dk::call(0x8EBA8, {kPm, kRec});
    ASSERT_EQ(psp_read16(slot(4)), (uint32_t)'R');
    psp_write16(kRec, 'S'); // a new name, the same address and values
    psp_write32(kRec + data_progress::profile_record::WORD, 0xBEEF);
    // Only the halfword at +4 changes while the entry's value word stays equal. That is not enough
    // to copy the entry, so the slot keeps 0x4444.
    psp_write16(profile_entry_at(kRec, 0, 1) + 4, 0x1111);
    dk::g_log.clear();
    dk::call(0x8EBA8, {kPm, kRec});
    // The name and the word are refreshed on every merge, but with no entry copied the rankings
    // are left alone.
    EXPECT_EQ(rankings(), 0u);
    EXPECT_EQ(psp_read16(slot(4)), (uint32_t)'S');
    EXPECT_EQ(psp_read32(slot(4) + data_progress::profile_record::WORD), 0xBEEFu);
    EXPECT_EQ(psp_read16(profile_entry_at(slot(4), 0, 1) + 4), 0x4444u);
}

TEST_F(Link, ProfileMessageBytes) {
    // Neighbouring bytes of this pattern differ, so a shifted copy cannot match.
    for (uint32_t i = 0; i < data_progress::profile_record::SIZE; ++i) psp_write8(slot(0) + i, (uint8_t)(i * 7 + 1));
    // The argument is a meaningless address, and the message must still carry slot 0 of the
    // progress model.
    dk::call(0x8F33C, {0xBAD});
    ASSERT_EQ(sent.sends, 1);
    std::vector<uint8_t> want = expect_message(0xFFFFFFFF, 104, 5996);
    for (uint32_t i = 0; i < data_progress::profile_record::SIZE; ++i) want[20 + i] = (uint8_t)(i * 7 + 1);
    EXPECT_EQ(sent.bytes, want);
    // This accessor just adds an offset to its argument, so any number will do as the model
    // address.
    EXPECT_EQ(dk::call(0x8F32C, {0x1000}), 0x1000u + data_progress::progress_model::PROFILES);
}

TEST_F(Link, PlayerToLinkSlot) {
    dk::answer(multiplayer_adhoc::SLOT_OF_PLAYER, [](const dk::Call& c) { return c.args[1] == 0x77 ? 2u : 0u; });
    // Every bit but bit 2 is set, which shows that bit 2 alone decides. While it is clear the
    // player number is returned unchanged and the link layer is not asked.
    psp_write32(flow::globals::FLOW_CONTROLLER, ~4u);
    EXPECT_EQ(dk::call(0x8F2E0, {0, 0x77}), 0x77u);
    EXPECT_EQ(dk::call(0x8F2E0, {0, 9}), 9u);
    EXPECT_TRUE(dk::g_log.empty());
    // With bit 2 set the answer is whatever the slot lookup returns, including 0 for a player it
    // does not know.
    psp_write32(flow::globals::FLOW_CONTROLLER, 4);
    EXPECT_EQ(dk::call(0x8F2E0, {0, 0x77}), 2u);
    EXPECT_EQ(dk::call(0x8F2E0, {0, 9}), 0u);
    EXPECT_EQ(dk::g_log[0].args[1], 0x77u);
}

} // namespace
