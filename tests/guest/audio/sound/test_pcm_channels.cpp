// The PCM channel library: start-up with its reservations and their undo,
// the three slot functions' checks in order, the record functions and the
// shutdown.
#include "sound_kit.h"

using namespace sound_kit;

namespace {

// Reservations answer from a list (then 0x80000001).
void fake_reserve(std::vector<uint32_t> answers) {
    // The list sits behind a shared pointer, so that copies of the callback use up one common list
    // instead of each starting again at the front.
    auto q = std::make_shared<std::vector<uint32_t>>(std::move(answers));
    nid(kNidChReserve, 0, [q] {
        if (q->empty()) return void(psp_cpu.gpr[PSP_V0] = 0x80000001);
        psp_cpu.gpr[PSP_V0] = q->front();
        q->erase(q->begin());
    });
    nid(kNidChRelease, 0);
}

} // namespace

TEST(PcmChannels, StartUpReservesTheMixerThenThreeSlots) {
    ASSERT_NO_FATAL_FAILURE(setup());
    kit::fill(PCM_CURRENT, 1024, 0xAB);
    // The four answers differ and are not in numerical order, so each stored channel can be traced
    // to the reservation that returned it.
    fake_reserve({6, 2, 4, 5});
    EXPECT_EQ(checked_call(0xCB3F8), 0u);
    EXPECT_EQ(psp_read32(PCM_READY), 1u);
    EXPECT_EQ(psp_read32(PCM_DECODE_PTR), PCM_DECODE);
    EXPECT_EQ(psp_read32(PCM_STAGING_PTR), PCM_STAGING);
    EXPECT_EQ(psp_read32(PCM_MIXER_CHANNEL), 6u);
    EXPECT_EQ(psp_read32(PCM_SLOTS), 2u);
    EXPECT_EQ(psp_read32(PCM_SLOTS + 4), 4u);
    EXPECT_EQ(psp_read32(PCM_SLOTS + 8), 5u);
    EXPECT_EQ(kit::bytes(PCM_CURRENT, 1024), std::vector<uint8_t>(1024, 0));
    const auto res = calls_to(kNidChReserve);
    ASSERT_EQ(res.size(), 4u);
    // 0xFFFFFFFF is -1, which asks the firmware for whichever channel is free. The mixer's 448
    // samples are the frames of one 1792-byte output buffer, at four bytes a stereo frame.
    EXPECT_EQ(res[0].args[0], 0xFFFFFFFFu);
    EXPECT_EQ(res[0].args[1], 448u);
    for (int i = 1; i < 4; ++i) EXPECT_EQ(res[i].args[1], 256u);
    EXPECT_TRUE(calls_to(kNidChRelease).empty());
    // The log is emptied so that the second start-up can be shown to fail on the ready word alone,
    // before it makes a kernel call.
    log().clear();
    EXPECT_EQ(checked_call(0xCB3F8), 0x80440001u);
    EXPECT_TRUE(log().empty());
}

TEST(PcmChannels, FailedReservationsAreUndoneLastFirst) {
    ASSERT_NO_FATAL_FAILURE(setup());
    fake_reserve({0x80000001});
    EXPECT_EQ(checked_call(0xCB3F8), 0x80440001u);
    EXPECT_EQ(calls_to(kNidChReserve).size(), 1u);
    EXPECT_TRUE(calls_to(kNidChRelease).empty());
    // The firmware's error stays in the mixer channel word, while the caller gets the library's
    // own code. The ready word, not this one, tells whether the library is up.
    EXPECT_EQ(psp_read32(PCM_MIXER_CHANNEL), 0x80000001u);

    ASSERT_NO_FATAL_FAILURE(setup());
    // Three answers for four reservations: the last one fails, and the channels already held go
    // back in reverse, 4, 2, 6.
    fake_reserve({6, 2, 4});
    EXPECT_EQ(checked_call(0xCB3F8), 0x80440001u);
    EXPECT_EQ(psp_read32(PCM_READY), 0u);
    const auto rel = calls_to(kNidChRelease);
    ASSERT_EQ(rel.size(), 3u);
    EXPECT_EQ(rel[0].args[0], 4u);
    EXPECT_EQ(rel[1].args[0], 2u);
    EXPECT_EQ(rel[2].args[0], 6u);
    // A later start-up tries again.
    fake_reserve({1, 2, 3, 4});
    // This succeeds only because the failed attempt left the ready word at 0; otherwise it would
    // be refused as a second start-up.
    EXPECT_EQ(checked_call(0xCB3F8), 0u);
}

TEST(PcmChannels, SlotFunctionsCheckInOrder) {
    struct Row {
        uint32_t fn;
        std::vector<uint32_t> args;
        uint32_t want; // 0x99 = the firmware's answer
        uint32_t channel;
    };
    const uint32_t fw = 0x99;
    // Lengths pass from 64 to 65472 (1023 * 64) in steps of 64, so 63, 65 and 65536 fail. Volumes
    // pass up to 0x8000. Rows with slot 3 and a bad second argument expect the slot's error,
    // 0x80440010, which shows that the slot is checked first.
    const Row rows[] = {
        {0xCBE14, {1, 256}, fw, 21},       {0xCBE14, {0, 64}, fw, 20},
        {0xCBE14, {2, 65472}, fw, 22},     {0xCBE14, {1, 0}, 0x80440011, 0},
        {0xCBE14, {1, 63}, 0x80440011, 0}, {0xCBE14, {1, 65}, 0x80440011, 0},
        {0xCBE14, {1, 65536}, 0x80440011, 0}, {0xCBE14, {3, 7}, 0x80440010, 0},
        {0xCBF54, {1, 0x8000, 0x8000, 0x08100000}, fw, 21},
        {0xCBF54, {1, 0x8001, 0, 0}, 0x8044000A, 0}, {0xCBF54, {1, 0, 0xFFFFFFFF, 0}, 0x8044000A, 0},
        {0xCBF54, {3, 0x9000, 0, 0}, 0x80440010, 0},
        {0xCC1B8, {0}, fw, 20}, {0xCC1B8, {3}, 0x80440010, 0},
    };
    for (const Row& row : rows) {
        ASSERT_NO_FATAL_FAILURE(setup());
        // The channel numbers differ from the slot numbers, so passing a slot straight to the
        // firmware would fail: slot 1 must arrive as channel 21.
        kit::plant32(PCM_SLOTS, {20, 21, 22});
        for (uint32_t n : {kNidDataLen, kNidPanned, kNidRest}) nid(n, fw);
        // The rows have one to four arguments, so these go straight into the argument registers
        // and the call below is made without a list.
        for (size_t i = 0; i < row.args.size(); ++i) psp_cpu.gpr[kit::kArgRegs[i]] = row.args[i];
        EXPECT_EQ(checked_call(row.fn), row.want) << std::hex << row.fn << " " << row.args[0] << " " << row.args[1];
        // An accepted call reaches the firmware once, with the slot turned into its channel and
        // the other arguments unchanged. A refused one must not reach it.
        if (row.want == fw) {
            ASSERT_EQ(log().size(), 1u);
            EXPECT_EQ(log()[0].args[0], row.channel);
            for (size_t i = 1; i < row.args.size(); ++i) EXPECT_EQ(log()[0].args[i], row.args[i]);
        } else {
            EXPECT_TRUE(log().empty());
        }
    }
}

TEST(PcmChannels, RestLengthPieceTakesItsRegisters) {
    ASSERT_NO_FATAL_FAILURE(setup());
    kit::plant32(PCM_SLOTS, {20, 21, 22});
    nid(kNidRest, 5);
    // The entry 0xCC1C0 is eight bytes, two MIPS instructions, past 0xCC1B8, so register values
    // due at that point are supplied by hand. The second argument, 8, is slot 2 times four bytes,
    // the place of channel 22 in the table.
    psp_cpu.gpr[PSP_V1] = 0x100000;
    EXPECT_EQ(kit::call(0xCC1C0, {2, 8}), 5u);
    EXPECT_EQ(log()[0].args[0], 22u);
}

TEST(PcmChannels, RecordStateAndStop) {
    ASSERT_NO_FATAL_FAILURE(setup());
    EXPECT_EQ(checked_call(0xCBAE8, {8}), 0x80440005u);
    EXPECT_EQ(checked_call(0xCBD94, {8}), 0x80440005u);
    // Channel 7 is the last one accepted; 8 was refused just above.
    const uint32_t cur = PCM_CURRENT + 7 * 64, pend = PCM_PENDING + 7 * 64;
    kit::fill(cur, 64, 0xEE);
    kit::fill(pend, 64, 0xEE);
    psp_write32(cur + MIX_STATE, 1);
    psp_write32(cur + MIX_FLAGS, 0x100);
    EXPECT_EQ(checked_call(0xCBAE8, {7}), 1u);
    EXPECT_EQ(checked_call(0xCBD94, {7}), 0u);
    // Stopping a playing channel adds 0x120000 to its flags and keeps 0x100. Its own state and
    // position stay, because it still has to play its fade; the zero state goes into the pending
    // record for the mixer to take over.
    EXPECT_EQ(psp_read32(cur + MIX_FLAGS), 0x120100u);
    for (uint32_t off : {MIX_W44, MIX_STATE, MIX_POS, MIX_W40}) EXPECT_EQ(psp_read32(pend + off), 0u) << off;
    EXPECT_EQ(psp_read32(pend + MIX_HIST1), 0u);
    EXPECT_EQ(psp_read32(pend + MIX_LEFT), 0xEEEEEEEEu);
    EXPECT_EQ(psp_read32(cur + MIX_POS), 0xEEEEEEEEu);

    // An idle channel forgets only its position, history and the two words.
    const uint32_t idle = PCM_CURRENT + 2 * 64;
    kit::fill(idle, 64, 0xEE);
    psp_write32(idle + MIX_STATE, 0);
    EXPECT_EQ(checked_call(0xCBD94, {2}), 0u);
    // Comparing the whole record also proves that the flags are untouched: an idle channel gets no
    // fade request. The state is 0 in the expected bytes because the test put it there.
    std::vector<uint8_t> want(64, 0xEE);
    for (uint32_t off : {MIX_STATE, MIX_POS, MIX_W40, MIX_W44, MIX_HIST1})
        for (uint32_t i = 0; i < 4; ++i) want[off + i] = 0;
    EXPECT_EQ(kit::bytes(idle, 64), want);
}

// Resumed after the mixer channel's release: the three slot channels go,
// and the epilogue restores s0, s1 and ra from the 16-byte frame.
TEST(PcmChannels, ShutdownResumesAfterTheMixerRelease) {
    ASSERT_NO_FATAL_FAILURE(setup());
    fake_reserve({6, 1, 2, 3});
    ASSERT_EQ(checked_call(0xCB3F8), 0u);
    log().clear();
    // The entry point lies past the prologue, so the stack pointer is lowered by 16 here and the
    // frame filled by hand, with the saved s0 and s1 in its first two words.
    const uint32_t sp = kit::kStackTop - 16;
    kit::plant32(sp, {0x5000, 0x5001, 0, 0});
    psp_cpu.gpr[PSP_SP] = sp;
    EXPECT_EQ(kit::call(0xCBFF0), 0u);
    const auto rel = calls_to(kNidChRelease);
    // Channel 6, the mixer's, is absent: its release comes before the point of entry.
    ASSERT_EQ(rel.size(), 3u);
    for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(rel[i].args[0], i + 1);
    EXPECT_EQ(psp_read32(PCM_READY), 0u);
    EXPECT_EQ(psp_cpu.gpr[PSP_SP], kit::kStackTop);
    EXPECT_EQ(psp_cpu.gpr[PSP_S0], 0x5000u);
    EXPECT_EQ(psp_cpu.gpr[PSP_S1], 0x5001u);
}

TEST(PcmChannels, ShutdownReleasesFourChannels) {
    ASSERT_NO_FATAL_FAILURE(setup());
    EXPECT_EQ(checked_call(0xCBFBC), 0x80440002u);
    // Eight answers cover two start-ups. The second, at the end, works only if the shutdown has
    // cleared the ready word.
    fake_reserve({6, 1, 2, 3, 6, 1, 2, 3});
    ASSERT_EQ(checked_call(0xCB3F8), 0u);
    EXPECT_EQ(checked_call(0xCBFBC), 0u);
    const auto rel = calls_to(kNidChRelease);
    ASSERT_EQ(rel.size(), 4u);
    // The shutdown releases in the order of reservation, mixer first, unlike the undo of a failed
    // start-up, which goes backwards.
    EXPECT_EQ(rel[0].args[0], 6u);
    EXPECT_EQ(rel[1].args[0], 1u);
    EXPECT_EQ(rel[3].args[0], 3u);
    EXPECT_EQ(psp_read32(PCM_READY), 0u);
    EXPECT_EQ(psp_read32(PCM_DECODE_PTR), 0u);
    EXPECT_EQ(psp_read32(PCM_STAGING_PTR), 0u);
    EXPECT_EQ(checked_call(0xCB3F8), 0u);
}
