// The link handle, the exchange record reset, the play message senders and
// the receive callback with its dispatcher.
#include "aux_kit.h"
#include "guest/multiplayer/adhoc/exports.h"
#include "guest/play/judge/exports.h"
#include "guest/system/exports.h"

#include <array>

using namespace ak;

namespace {

// The handle is a single word holding the link's address, so planting kLink at kHandle is all the
// set-up that the handle calls below depend on.
constexpr uint32_t kHandle = 0x09140000;
constexpr uint32_t kLink = multiplayer_adhoc::globals::LINK_LAYER;
constexpr uint32_t kPacket = 0x09141000;
constexpr uint32_t kCtrl = 0x09142000;
constexpr uint32_t kOverride = 0x09F00000;

// The digest the header fake writes: every payload byte, with its index,
// lands in one of the 16 digest bytes, so a byte that changes after the
// header was built, or one outside the payload, shows.
std::array<uint8_t, 16> digest_of(const std::vector<uint8_t>& payload) {
    std::array<uint8_t, 16> d{};
    // The index term keeps zero bytes visible. For 36 zero bytes, d[0] collects j = 0, 16 and 32,
    // that is 0x00 ^ 0x10 ^ 0x20 = 0x30, so an empty payload still has a digest that differs from
    // cleared memory.
    for (size_t j = 0; j < payload.size(); ++j) d[j % 16] ^= (uint8_t)(payload[j] + j * 17);
    return d;
}

// Holds a copy of the bytes taken during each send. The senders build their message in stack
// memory that later calls may reuse, so reading it back after the call could show something else.
std::vector<std::vector<uint8_t>> g_sent;

// Replaces the link layer by two fakes. BUILD_MESSAGE writes a header and digest that message()
// can reproduce, and LINK_SEND captures the finished packet, so a test can compare whole packets
// byte for byte.
struct LinkFixture : Fixture {
    void SetUp() override {
        Fixture::SetUp();
        g_sent.clear();
        kit::plant32(kHandle, {kLink});
        // Arguments are 1 the message, 2 the place for the digest, 3 the payload, 4 its length and
        // 5 the type. The length written is payload plus 32, for the 16 header bytes and the 16
        // digest bytes: 36 + 32 = 68.
        on(multiplayer_adhoc::BUILD_MESSAGE, [](const rk::Call& c) {
            const uint32_t b = c.args[1];
            kit::plant32(b, {0x4C554, c.args[4] + 32, c.args[5], 0});
            const auto d = digest_of(kit::bytes(c.args[3], c.args[4]));
            kit::plant(c.args[2], d.data(), d.size());
            return 0u;
        });
        on(multiplayer_adhoc::LINK_SEND, [](const rk::Call& c) {
            g_sent.push_back(kit::bytes(c.args[2], c.args[3]));
            return 0u;
        });
        // Stale bytes where the senders build their messages.
        kit::fill(psp_cpu.gpr[PSP_SP] - 512, 512, 0xCC);
    }
};

// Builds the expected packet: header at 0, payload at 16, digest at 52, 68 bytes in all. The
// payload must be 36 bytes, because the digest is laid over whatever reaches past offset 52, and a
// shorter one would give a digest over fewer bytes than the sender covers.
std::vector<uint8_t> message(uint32_t type, const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> m(68, 0);
    const uint32_t head[4] = {0x4C554, 68, type, 0};
    std::memcpy(m.data(), head, 16);
    std::copy(payload.begin(), payload.end(), m.begin() + 16);
    const auto d = digest_of(payload);
    std::copy(d.begin(), d.end(), m.begin() + 52);
    return m;
}

// The first payload word stays zero and the arguments start at offset 4. Eight words fill the 36
// bytes exactly (4 + 8 * 4); there is no bounds check, so a caller must not pass more.
std::vector<uint8_t> words_payload(std::initializer_list<uint32_t> words) {
    std::vector<uint8_t> p(36, 0);
    size_t at = 4;
    for (uint32_t v : words) {
        std::memcpy(p.data() + at, &v, 4);
        at += 4;
    }
    return p;
}

} // namespace

// Construction returns its argument and writes nothing. The link address arrives only with the
// separate init call, so a handle must be initialised before it is used to send.
TEST_F(LinkFixture, HandleConstructionInitAndDeletion) {
    kit::Untouched u(kHandle, 4);
    EXPECT_EQ(rk::call(0x85FA4, {kHandle}), kHandle);
    EXPECT_TRUE(u.only({}));
    rk::call(0x85FDC, {kHandle});
    EXPECT_EQ(w(kHandle), kLink);
    EXPECT_TRUE(u.only({{0, 4}}));
    // Bit 0 of the flags decides the release: 1 and 3 free the object, 0 and 2 do not. A null
    // object is not freed even with bit 0 set.
    const struct { uint32_t obj, flags; bool freed; } rows[] = {
        {0, 3, false}, {kHandle, 2, false}, {kHandle, 0, false}, {kHandle, 1, true}, {kHandle, 3, true}};
    for (const auto& r : rows) {
        rk::g_log.clear();
        rk::call(0x85FAC, {r.obj, r.flags});
        const auto f = rk::calls_to(sys::HEAP_DELETE);
        ASSERT_EQ(f.size(), r.freed ? 1u : 0u) << r.obj << " " << r.flags;
        if (r.freed) {
            EXPECT_EQ(f[0].args[0], sys::globals::HEAP);
            EXPECT_EQ(f[0].args[1], kHandle);
        }
    }
}

TEST_F(LinkFixture, ExchangeResetWritesTheLocalFacts) {
    // The host stores 0xFFFF as the host slot, while another console stores what HOST_SLOT
    // answers, here 0.
    const struct { uint32_t is_host; uint16_t host; } rows[] = {{1, 0xFFFF}, {0, 0}};
    for (const auto& r : rows) {
        rk::g_log.clear();
        // The record and 16 bytes on either side start as 0xEE, so both a byte that the reset
        // fails to clear and a clear that runs too far are caught.
        kit::fill(kExchange - 16, EX_SIZE + 32, 0xEE);
        kit::plant32(multiplayer_adhoc::globals::PLAYER_COUNT, {3});
        on(multiplayer_adhoc::IS_HOST, [&](const rk::Call&) { return r.is_host; });
        on(multiplayer_adhoc::HOST_SLOT, [](const rk::Call&) { return 0u; });
        // The id is wider than the field. Only the low half is stored, 0x2345, which gives the
        // bytes 0x45 and 0x23 at offsets 12 and 13 and leaves 14 and 15 zero.
        on(multiplayer_adhoc::LOCAL_PLAYER_ID, [](const rk::Call&) { return 0x12345u; });
        rk::call(0x85FEC, {kHandle});
        std::vector<uint8_t> want(EX_SIZE, 0);
        want[2] = (uint8_t)r.host;
        want[3] = (uint8_t)(r.host >> 8);
        want[8] = 3;
        want[12] = 0x45;
        want[13] = 0x23;
        EXPECT_EQ(kit::bytes(kExchange, EX_SIZE), want);
        EXPECT_EQ(kit::bytes(kExchange - 16, 16), std::vector<uint8_t>(16, 0xEE));
        EXPECT_EQ(kit::bytes(kExchange + EX_SIZE, 16), std::vector<uint8_t>(16, 0xEE));
        // The clear has to come first or it would wipe the facts stored after it. HOST_SLOT is
        // asked only when the console is not the host.
        const std::vector<uint32_t> want_calls =
            r.is_host ? std::vector<uint32_t>{kMemsetNid, multiplayer_adhoc::IS_HOST,
                                              multiplayer_adhoc::LOCAL_PLAYER_ID}
                      : std::vector<uint32_t>{kMemsetNid, multiplayer_adhoc::IS_HOST, multiplayer_adhoc::HOST_SLOT,
                                              multiplayer_adhoc::LOCAL_PLAYER_ID};
        EXPECT_EQ(rk::callees(), want_calls);
        for (const auto& c : rk::g_log) {
            if (c.addr != kMemsetNid) {
                EXPECT_EQ(c.args[0], kLink);
            }
        }
    }
}

// The address stored at offset 76 is the entry that ReceiveFixture::receive calls directly, so
// this test ties the installed callback to the one the later tests exercise.
TEST_F(LinkFixture, ReceiveCallbackInstall) {
    kit::fill(kLink, 84, 0);
    rk::call(0x864A0, {kHandle});
    EXPECT_EQ(w(kLink + 76), 0x8622Cu);
    EXPECT_EQ(w(kLink + 80), 0u);
}

TEST_F(LinkFixture, SendToEveryConsoleGoldenPacket) {
    EXPECT_EQ(rk::call(0x862C0, {kHandle, 3, 0x11111111, 0x22222222, 0x33333333, 0x44444444, 0x55555555}), 0u);
    ASSERT_EQ(g_sent.size(), 1u);
    EXPECT_EQ(g_sent[0], message(3, words_payload({0x11111111, 0x22222222, 0x33333333, 0x44444444, 0x55555555})));
    const auto s = rk::calls_to(multiplayer_adhoc::LINK_SEND)[0];
    EXPECT_EQ(s.args[0], kLink);
    // Slot 0xFFFFFFFF addresses every console at once; the two senders tested below pass a single
    // slot instead.
    EXPECT_EQ(s.args[1], 0xFFFFFFFFu);
    EXPECT_EQ(s.args[3], 68u);
    // The addresses given to the builder are compared with the address that was sent. This proves
    // that header, payload and digest all belong to one buffer, with the payload at 16 and the
    // digest at 52.
    const auto hd = rk::calls_to(multiplayer_adhoc::BUILD_MESSAGE)[0];
    EXPECT_EQ(hd.args[1], s.args[2]);
    EXPECT_EQ(hd.args[2], s.args[2] + 52);
    EXPECT_EQ(hd.args[3], s.args[2] + 16);
    EXPECT_EQ(hd.args[4], 36u);
    EXPECT_EQ(hd.args[5], 3u);
    EXPECT_LT(s.args[2], kit::kStackTop);
}

TEST_F(LinkFixture, SendToTheHostGoldenPacket) {
    on(multiplayer_adhoc::HOST_SLOT, [](const rk::Call&) { return 0u; });
    // This sender carries four words. The fifth argument, 0xEEEEEEEE, must not reach the packet,
    // so payload offset 20 stays zero like the rest of the tail.
    EXPECT_EQ(rk::call(0x86434, {kHandle, 1, 0xA, 0xB, 0xC, 0xD, 0xEEEEEEEE}), 0u);
    ASSERT_EQ(g_sent.size(), 1u);
    EXPECT_EQ(g_sent[0], message(1, words_payload({0xA, 0xB, 0xC, 0xD})));
    const auto s = rk::calls_to(multiplayer_adhoc::LINK_SEND)[0];
    EXPECT_EQ(s.args[0], kLink);
    EXPECT_EQ(s.args[1], 0u);
    EXPECT_EQ(s.args[3], 68u);
    EXPECT_EQ(rk::calls_to(multiplayer_adhoc::HOST_SLOT)[0].args[0], kLink);
}

// The address and length reach the link unchanged: 12 bytes go out, not 12 + 32, so a caller has
// to supply a complete message.
TEST_F(LinkFixture, SendHostForwardsAnyBytes) {
    on(multiplayer_adhoc::HOST_SLOT, [](const rk::Call&) { return 0u; });
    EXPECT_EQ(rk::call(0x863DC, {kHandle, 0x09143000, 12}), 0u);
    const auto s = rk::calls_to(multiplayer_adhoc::LINK_SEND)[0];
    EXPECT_EQ(s.args[1], 0u);
    EXPECT_EQ(s.args[2], 0x09143000u);
    EXPECT_EQ(s.args[3], 12u);
}

TEST_F(LinkFixture, SendBlockToOnePlayerGoldenPackets) {
    constexpr uint32_t kBlock = 0x09143000;
    std::vector<uint8_t> block(40);
    for (size_t i = 0; i < block.size(); ++i) block[i] = (uint8_t)(0x80 + i);
    kit::plant(kBlock, block.data(), block.size());
    // The fake knows player 2 at slot 3 and answers 0 for others, so the slot seen by LINK_SEND
    // shows that the id was translated and not passed on as it came.
    on(multiplayer_adhoc::SLOT_OF_PLAYER, [](const rk::Call& c) { return c.args[1] == 2 ? 3u : 0u; });
    // 32 is the largest block that fits, since the 36 byte payload keeps its first word. A count
    // of 0 still sends a full packet with a zero payload.
    const struct { uint32_t id, count, copied, slot; } rows[] = {{2, 5, 5, 3}, {2, 32, 32, 3}, {9, 0, 0, 0}};
    for (const auto& r : rows) {
        g_sent.clear();
        rk::g_log.clear();
        EXPECT_EQ(rk::call(0x86334, {kHandle, r.id, 6, kBlock, r.count}), 0u);
        std::vector<uint8_t> payload(36, 0);
        std::copy(block.begin(), block.begin() + r.copied, payload.begin() + 4);
        ASSERT_EQ(g_sent.size(), 1u);
        EXPECT_EQ(g_sent[0], message(6, payload)) << r.count;
        EXPECT_EQ(rk::calls_to(multiplayer_adhoc::SLOT_OF_PLAYER)[0].args[0], kLink);
        EXPECT_EQ(rk::calls_to(multiplayer_adhoc::LINK_SEND)[0].args[1], r.slot);
        EXPECT_EQ(rk::calls_to(kMemcpyNid)[0].args[2], r.copied);
    }
    // A block of exactly 32 bytes is within the limit and leaves the guard counter alone; the 40
    // byte block below raises it to 1.
    EXPECT_EQ(play_aux_guard_count(AX_GUARD_BLOCK_SIZE), 0u);
    // A block longer than the payload holds is cut to 32 bytes.
    g_sent.clear();
    rk::g_log.clear();
    rk::call(0x86334, {kHandle, 2, 6, kBlock, 40});
    std::vector<uint8_t> payload(36, 0);
    std::copy(block.begin(), block.begin() + 32, payload.begin() + 4);
    EXPECT_EQ(g_sent[0], message(6, payload));
    EXPECT_EQ(rk::calls_to(kMemcpyNid)[0].args[2], 32u);
    EXPECT_EQ(play_aux_guard_count(AX_GUARD_BLOCK_SIZE), 1u);
}

namespace {

struct ReceiveFixture : LinkFixture {
    std::map<uint32_t, uint32_t> ids; // peer slot -> player id
    void SetUp() override {
        LinkFixture::SetUp();
        kit::fill(kExchange, EX_SIZE, 0);
        kit::fill(kExchange + EX_SIZE, 64, 0xEE);
        // Entry i serves message type i + 1, so 0x860D4 handles type 1. Types 7 and 8 both lead to
        // 0x86214, the exit that does nothing.
        kit::plant32(AX_MESSAGE_TABLE, {0x860D4, 0x860EC, 0x86104, 0x86168, 0x861C4, 0x861F4, 0x86214, 0x86214});
        kit::fill(AX_MESSAGE_OVERRIDES, 32, 0);
        kit::plant32(play_scene::globals::CONTROLLER_PTR, {kCtrl});
        // A slot that is not listed answers -1, the same as a sender without a player id. The map
        // is read at call time, so a test may change ids between messages.
        on(multiplayer_adhoc::PLAYER_OF_SLOT, [this](const rk::Call& c) {
            EXPECT_EQ(c.args[0], kLink);
            auto it = ids.find(c.args[1]);
            return it == ids.end() ? 0xFFFFFFFFu : it->second;
        });
    }
    // Plants just what the handlers read: the type at offset 8 of the header and the words at 20,
    // which is 16 header bytes plus the zero first payload word. The packet is cleared on each
    // call, so nothing carries over from the previous one.
    uint32_t receive(uint32_t type, uint32_t slot, std::initializer_list<uint32_t> words = {}) {
        kit::fill(kPacket, 68, 0);
        kit::plant32(kPacket + 8, {type});
        uint32_t at = kPacket + 20;
        for (uint32_t v : words) { kit::plant32(at, {v}); at += 4; }
        return rk::call(0x8622C, {kPacket, slot});
    }
};

} // namespace

TEST_F(ReceiveFixture, SignalsSetOnlyTheirOwnByte) {
    EXPECT_EQ(receive(1, 2), 0u);
    EXPECT_EQ(receive(1, 0), 0u);
    EXPECT_EQ(receive(2, 1), 0u);
    std::vector<uint8_t> want(EX_SIZE, 0);
    // Each signal sets the bit of the sending slot and keeps the earlier ones: slots 2 and 0 give
    // 0x04 | 0x01 = 0x05. No player id is needed, hence the empty call log.
    want[4] = 0x05;
    want[6] = 0x02;
    EXPECT_EQ(kit::bytes(kExchange, EX_SIZE), want);
    EXPECT_TRUE(rk::g_log.empty());
}

TEST_F(ReceiveFixture, ResultsAreFiledUnderTheSendersPlayerId) {
    ids[2] = 1;
    receive(3, 2, {0x100, 0x200, 0x300, 0x400, 0x500});
    receive(3, 2, {1000, 17, 900, 42, 0xFFFFFFFF}); // the second one stands
    receive(4, 2, {0x00012345, 0x22, 0x33, 0x44, 0x55});
    std::vector<uint8_t> want(EX_SIZE, 0);
    want[5] = 0x04;
    auto put32 = [&](uint32_t off, uint32_t v) { std::memcpy(want.data() + off, &v, 4); };
    auto put16 = [&](uint32_t off, uint16_t v) { std::memcpy(want.data() + off, &v, 2); };
    // The sender uses slot 2 but player id 1, so a mix-up of the two shows. The slot picks the bit
    // in byte 5 (0x04) and the id picks the 40 byte record at 16 + 40 = 56. The fifth word goes to
    // a separate array at 176, directly after the four records.
    const uint32_t k = 16 + 40 * 1;
    put32(k + 8, 1000);
    put32(k + 4, 17);
    put32(k + 0, 900);
    put32(k + 12, 42);
    put32(176 + 4, 0xFFFFFFFF);
    // Type 4 fields are halfwords, so 0x00012345 is cut to 0x2345.
    put16(k + 24, 0x2345);
    put16(k + 22, 0x22);
    put16(k + 20, 0x33);
    put16(k + 16, 0x44);
    put16(k + 18, 0x55);
    EXPECT_EQ(kit::bytes(kExchange, EX_SIZE), want);
}

// Ids -1 and 4 lie outside 0 to 3. A fifth record would start at 16 + 4 * 40 = 176 and overwrite
// the array there. The slot bits are still set, 0x02 | 0x08 = 0x0A, and two slots with two
// messages each give four guard counts.
TEST_F(ReceiveFixture, ResultsFromASenderWithoutPlayerIdFileNothing) {
    ids[3] = 4;
    for (uint32_t slot : {1u, 3u}) { // id -1, id 4
        receive(3, slot, {1, 2, 3, 4, 5});
        receive(4, slot, {1, 2, 3, 4, 5});
    }
    std::vector<uint8_t> want(EX_SIZE, 0);
    want[5] = 0x0A;
    EXPECT_EQ(kit::bytes(kExchange, EX_SIZE), want);
    EXPECT_EQ(kit::bytes(kExchange + EX_SIZE, 64), std::vector<uint8_t>(64, 0xEE));
    EXPECT_EQ(play_aux_guard_count(AX_GUARD_PLAYER_ID), 4u);
    // Player id 3, the last copy, is filed.
    ids[1] = 3;
    receive(3, 1, {7, 8, 9, 10, 11});
    EXPECT_EQ(w(kExchange + 16 + 120 + 8), 7u);
    EXPECT_EQ(w(kExchange + 176 + 12), 11u);
    EXPECT_EQ(play_aux_guard_count(AX_GUARD_PLAYER_ID), 4u);
}

TEST_F(ReceiveFixture, EventsAndActionsGoToFlowB) {
    ids[0] = 2;
    ids[2] = 0x1FF;
    receive(5, 0, {0x33});
    receive(5, 1, {0x44});
    receive(5, 2, {0x55});
    receive(6, 3, {0xABCDEF});
    const auto ev = rk::calls_to(play_judge::RECEIVED_PLAYER_EVENT);
    ASSERT_EQ(ev.size(), 3u);
    // The player id is passed on as a signed byte: 2 stays 2, a missing id stays -1, and 0x1FF is
    // cut to 0xFF, which also becomes -1.
    const uint32_t want[3][2] = {{2, 0x33}, {0xFFFFFFFF, 0x44}, {0xFFFFFFFF, 0x55}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(ev[i].args[0], kCtrl);
        EXPECT_EQ(ev[i].args[1], want[i][0]);
        EXPECT_EQ(ev[i].args[2], want[i][1]);
    }
    const auto act = rk::calls_to(play_judge::RECEIVED_ACTION);
    ASSERT_EQ(act.size(), 1u);
    EXPECT_EQ(act[0].args[0], kCtrl);
    // The action handler gets the address of the words inside the packet, so what it reads is
    // valid only as long as the packet is.
    EXPECT_EQ(act[0].args[1], kPacket + 20);
    EXPECT_EQ(kit::bytes(kExchange, 196u), std::vector<uint8_t>(196u, 0));
}

TEST_F(ReceiveFixture, UnknownTypesAndTheExitEntryChangeNothing) {
    ids[0] = 0;
    // 7 and 8 go through the table to the exit, and the rest have no entry. 0x80000001 matters
    // because (type - 1) * 4 wraps to 0 in 32 bits and would select the type 1 handler if the
    // range were tested after scaling.
    for (uint32_t type : {0u, 7u, 8u, 9u, 0x80000001u, 0xFFFFFFFFu}) EXPECT_EQ(receive(type, 0, {1, 2, 3, 4, 5}), 0u);
    EXPECT_EQ(kit::bytes(kExchange, 196u), std::vector<uint8_t>(196u, 0));
    EXPECT_TRUE(rk::g_log.empty());
}

TEST_F(ReceiveFixture, TheTablesAreReadWhenUsed) {
    // Type 8 named as the type-1 handler, type 2 as the exit.
    kit::plant32(AX_MESSAGE_TABLE + 4 * 7, {0x860D4});
    kit::plant32(AX_MESSAGE_TABLE + 4 * 1, {0x86214});
    receive(8, 3);
    receive(2, 1);
    EXPECT_EQ(b(kExchange + 4), 0x08u);
    EXPECT_EQ(b(kExchange + 6), 0u);
    // An override takes the type over and its result comes back.
    rk::answer(kOverride, [](const rk::Call&) { return 0x77u; });
    // Overrides are indexed like the handlers, so entry 2 belongs to type 3. The override replaces
    // the normal handler completely: no slot bit, no record and no player id lookup.
    kit::plant32(AX_MESSAGE_OVERRIDES + 4 * 2, {kOverride});
    ids[1] = 0;
    EXPECT_EQ(receive(3, 1, {5, 5, 5, 5, 5}), 0x77u);
    const auto o = rk::calls_to(kOverride);
    ASSERT_EQ(o.size(), 1u);
    EXPECT_EQ(o[0].args[0], kPacket);
    EXPECT_EQ(o[0].args[1], 1u);
    EXPECT_EQ(b(kExchange + 5), 0u);
    EXPECT_EQ(w(kExchange + 16 + 8), 0u);
    EXPECT_TRUE(rk::calls_to(multiplayer_adhoc::PLAYER_OF_SLOT).empty());
    // Types past 8 have no override entry.
    kit::plant32(AX_MESSAGE_OVERRIDES + 4 * 8, {kOverride});
    EXPECT_EQ(receive(9, 1), 0u);
    EXPECT_EQ(rk::calls_to(kOverride).size(), 1u);
}

TEST_F(ReceiveFixture, HandlerEntriesResumeInTheDispatchersFrame) {
    // The state a handler entry starts from: the frame with s0, s1 and ra
    // saved, s0 = the record, s1 = the packet, a0 = the slot, a2 = the link.
    const uint32_t sp = psp_cpu.gpr[PSP_SP] - 16;
    kit::plant32(sp, {0x50505050, 0x51515151, 0});
    kit::fill(kPacket, 68, 0);
    kit::plant32(kPacket + 20, {0x99, 0x98, 0x97, 0x96, 0x95});
    ids[2] = 0;
    // These are the type 2 and type 3 entries, jumped to without the dispatcher. Each one pops the
    // 16 byte frame itself, so sp and the saved registers have to be set up again for every pass.
    for (uint32_t entry : {0x860ECu, 0x86104u}) {
        psp_cpu.gpr[PSP_SP] = sp;
        psp_cpu.gpr[PSP_S0] = kExchange;
        psp_cpu.gpr[PSP_S1] = kPacket;
        psp_cpu.gpr[PSP_A2] = kLink;
        kit::call(entry, {2});
        EXPECT_EQ(psp_cpu.gpr[PSP_SP], sp + 16);
        EXPECT_EQ(psp_cpu.gpr[PSP_S0], 0x50505050u);
        EXPECT_EQ(psp_cpu.gpr[PSP_S1], 0x51515151u);
        EXPECT_EQ(psp_cpu.gpr[PSP_V0], 0u);
    }
    EXPECT_EQ(b(kExchange + 6), 0x04u);
    EXPECT_EQ(b(kExchange + 5), 0x04u);
    EXPECT_EQ(w(kExchange + 16 + 8), 0x99u);
}
