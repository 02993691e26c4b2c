// The sound cues: song change, start and stop rules, the system sound, the
// archive cues, the slot release, and the bank request's ids, slots and
// computed jump, with the refused song ids and key numbers.
#include "banks_kit.h"
#include "guest/files/manager/exports.h"

using namespace banks_kit;

namespace {

constexpr uint32_t C = SOUND_BGM;
constexpr uint32_t kStreamStop = 0x15A60, kSetRequest = 0x1646C, kStreamStart = 0x15BA8;

void cue_setup() {
    ASSERT_NO_FATAL_FAILURE(setup());
    // These 40 bytes hold the remembered song at +0, the started flag at +4, the archive request
    // at +8, and from +12 three slots of two words each, a key number and then the bank key.
    kit::fill(C, 40, 0);
    // The stream player's entries only record their calls, so the tests check order and arguments
    // without a stream running.
    at(kStreamStop);
    at(kSetRequest);
    at(kStreamStart);
    // Song n's name at 0x08600000 + 0x40 n; bank k's at 0x08610000 + 0x40 k.
    for (uint32_t n = 0; n < 31; ++n) kit::plant32(0xF5C80 + 4 * n, {0x08600000 + 0x40 * n});
    for (uint32_t k = 0; k < 69; ++k) {
        kit::plant32(0xF5CFC + 4 * k, {0x08610000 + 0x40 * k});
        kit::plant_str(0x08610000 + 0x40 * k, "BANK" + std::to_string(k));
    }
    psp_write8(data_progress::globals::SYSTEM_VOLUME, 100);
    fake_heap();
    fake_file_manager();
    // The player is cleared by hand instead of constructed; the halfword 0xFFFF then says that
    // loads use no arena.
    kit::fill(P, 0xE138, 0);
    psp_write16(P, 0xFFFF);
    sas_ready();
    nid(kNidKeyOff);
}

uint32_t bank_key(uint32_t k) { return kit::name_hash("BANK" + std::to_string(k)); }

uint32_t change(uint32_t n) { return checked_call(0x9C2A0, {C, n}); }

} // namespace

TEST(Cues, Constructor) {
    ASSERT_NO_FATAL_FAILURE(setup());
    kit::fill(C, 40, 0xEE);
    EXPECT_EQ(checked_call(0x9C164, {C}), C);
    EXPECT_EQ(psp_read32(C + 36), 0xF7520u);
    EXPECT_EQ(psp_read32(C + 0), 0u);
    EXPECT_EQ(psp_read32(C + 4), 0u);
    // The constructor leaves the archive request word alone, so it holds no usable value until an
    // archive has been opened.
    EXPECT_EQ(psp_read32(C + 8), 0xEEEEEEEEu);
    EXPECT_EQ(kit::bytes(C + 12, 24), std::vector<uint8_t>(24, 0));
}

TEST(Cues, SongChangeRules) {
    ASSERT_NO_FATAL_FAILURE(cue_setup());
    EXPECT_EQ(change(3), 1u);
    // The old stream is stopped before the new request is set, and the start comes last.
    ASSERT_EQ(order(), (std::vector<uint32_t>{kStreamStop, kSetRequest, kStreamStart}));
    const Rec req = calls_to(kSetRequest)[0];
    EXPECT_EQ(req.args[1], 1u);
    EXPECT_EQ(req.args[2], 100u);
    EXPECT_EQ(req.args[3], 100u);
    EXPECT_EQ(req.args[4], 0u);
    // Song 3's name lies at 0x08600000 + 3 x 0x40 = 0x086000C0.
    EXPECT_EQ(calls_to(kStreamStart)[0].args[1], 0x086000C0u);
    EXPECT_EQ(psp_read32(C), 3u);
    EXPECT_EQ(psp_read32(C + 4), 1u);
    log().clear();
    EXPECT_EQ(change(3), 1u);
    EXPECT_TRUE(log().empty()) << "the playing song is not restarted";
    psp_write32(SOUND_STREAM_PLAYER + 0x20, 6);
    EXPECT_EQ(change(3), 1u);
    EXPECT_EQ(calls_to(kStreamStart).size(), 1u) << "a state of 6 forgets the song";
    psp_write32(SOUND_STREAM_PLAYER + 0x20, 5);
    log().clear();
    // Song 0 means silence: the stream is stopped and the remembered song cleared, but nothing is
    // started.
    EXPECT_EQ(change(0), 1u);
    EXPECT_EQ(order(), std::vector<uint32_t>{kStreamStop});
    EXPECT_EQ(psp_read32(C), 0u);
    EXPECT_EQ(psp_read32(C + 4), 1u) << "the started flag keeps its value";
}

TEST(Cues, DirectSongStartForgetsTheRemembered) {
    ASSERT_NO_FATAL_FAILURE(cue_setup());
    change(4);
    log().clear();
    // The song is given by the address of its name, not by a number. 0x301 reaches the request as
    // 1, and the last argument, 5, arrives there at position 6.
    EXPECT_EQ(checked_call(0x9C21C, {C, 0x08700000, 0x301, 1, 2, 3, 4, 5}), 0u);
    EXPECT_EQ(psp_read32(C), 0u);
    EXPECT_EQ(psp_read32(C + 4), 1u);
    const Rec req = calls_to(kSetRequest).at(0);
    EXPECT_EQ(req.args[1], 1u);
    EXPECT_EQ(req.args[2], 1u);
    EXPECT_EQ(req.args[6], 5u);
    log().clear();
    // Song 4 was the last one chosen by number, but the direct start cleared that memory, so
    // asking for it again starts it anew.
    change(4);
    EXPECT_EQ(calls_to(kStreamStart).size(), 1u);
}

TEST(Cues, SongIdsPastTheTableDoNothing) {
    ASSERT_NO_FATAL_FAILURE(cue_setup());
    change(2);
    log().clear();
    // 31 is the first id past the table. It still returns 1, like an accepted change, but the
    // current song goes on and the refusal counter goes up.
    EXPECT_EQ(change(31), 1u);
    EXPECT_TRUE(log().empty());
    EXPECT_EQ(psp_read32(C), 2u);
    EXPECT_EQ(sound_refusals(SOUND_REFUSE_SONG_ID), 1u);
    EXPECT_EQ(change(30), 1u);
    EXPECT_EQ(calls_to(kStreamStart).at(0).args[1], 0x08600000u + 0x40 * 30);
    // The name lookup on its own answers 0 for such an id.
    EXPECT_EQ(checked_call(0x9C1DC, {0, 31}), 0u);
}

TEST(Cues, SystemSoundAndArchive) {
    ASSERT_NO_FATAL_FAILURE(cue_setup());
    // The play itself: id 0x123 loaded with full volume, centred.
    for (uint32_t n : {kNidEndFlag, kNidVoice, kNidPitch, kNidAdsr, kNidVolume, kNidKeyOn}) nid(n, 0xFFFFFFFF);
    psp_write32(P + VP_MASK, 0xFFFFFFFF);
    const uint32_t rec = record_of(0x123);
    kit::plant8(rec, {127, 64, 0, 1});
    kit::plant32(rec + 4, {0x08A00000, 0, 0x40, 0, 1, 0x55});
    EXPECT_EQ(checked_call(0x9C380, {0, 0x123}), 1u);
    const Rec vol = calls_to(kNidVolume).at(0);
    // The 100 is the system volume that the setup plants: 409600 / 127 is about 3225.2, cut down
    // to 3225.
    EXPECT_EQ(vol.args[2], 3225u) << "4096 x 100 / 127";
    EXPECT_EQ(psp_read16(P + VP_SLOTS), 0x123u);
    log().clear();
    EXPECT_EQ(checked_call(0x9C380, {0, 0x10123}), 1u);
    EXPECT_TRUE(log().empty()) << "the id is passed unchanged: 0x10123 is no sound";
    at(files_manager::OPEN_ARCHIVE, 0xABC, [] {
        // The fake has to list its own request, or the status check further down would find none
        // and report that loading is done.
        files().reqs[0xABC] = Req{};
        psp_cpu.gpr[PSP_V0] = 0xABC;
    });
    // Only the low halfword of the arena is passed on, so 0x10600 arrives as 0x600.
    EXPECT_EQ(checked_call(0x9C3B0, {C, 0x10600}), 0xABCu);
    const Rec open = calls_to(files_manager::OPEN_ARCHIVE).at(0);
    EXPECT_EQ(open.args[1], 0xEF51Cu);
    EXPECT_EQ(open.args[2], 0x600u);
    EXPECT_EQ(psp_read32(C + 8), 0xABCu);
    EXPECT_EQ(checked_call(0x9C3EC, {C}), 1u);
    ready(0xABC);
    EXPECT_EQ(checked_call(0x9C3EC, {C}), 0u);
    files().reqs.erase(0xABC);
    // A request that no longer exists also answers 0, so 0 means nothing left to wait for, not
    // that the archive is there.
    EXPECT_EQ(checked_call(0x9C3EC, {C}), 0u);
}

TEST(Cues, SlotRelease) {
    ASSERT_NO_FATAL_FAILURE(cue_setup());
    // Slot 0 holds key 1 with bank 0x11, slot 1 key 7 with no bank, slot 2 key 30 with bank 0x33.
    // A slot counts as empty when its bank word is 0.
    kit::plant32(C + 12, {1, 0x11, 7, 0, 30, 0x33});
    // Slot numbers run from 0 to 2, so 3 releases nothing.
    checked_call(0x9C42C, {C, 3});
    EXPECT_TRUE(log().empty());
    // Releasing slot 0 also gives up the slots behind it, which is why slot 2 is cleared as well.
    checked_call(0x9C42C, {C, 0});
    EXPECT_EQ(psp_read32(C + 12), 0u);
    EXPECT_EQ(psp_read32(C + 16), 0u);
    EXPECT_EQ(psp_read32(C + 20), 7u) << "an empty slot keeps its key word";
    EXPECT_EQ(psp_read32(C + 28), 0u);
    EXPECT_EQ(psp_read32(C + 32), 0u);
    EXPECT_TRUE(log().empty()) << "unlisted bank keys release nothing";
}

TEST(Cues, BankRequestIdsKeysAndSlots) {
    struct Row {
        uint32_t id, key, slot; // key 0xFF: no bank
    };
    // Low ids are key numbers themselves, up to 68. Ids 1040 to 1050 lose 1030, so 1050 gives key
    // 20. Keys 1 to 5 go to slot 0, 6 to 8 to slot 1, and 9 and up to slot 2.
    const Row rows[] = {
        {0, 0xFF, 0}, {1, 1, 0},     {5, 5, 0},     {6, 6, 1},     {8, 8, 1},     {9, 9, 2},
        {68, 68, 2},  {69, 0xFF, 0}, {999, 0xFF, 0}, {1000, 0xFF, 0}, {1039, 0xFF, 0},
        {1040, 10, 2}, {1050, 20, 2}, {1051, 0xFF, 0}, {1060, 0xFF, 0}, {1069, 0xFF, 0},
        {1070, 9, 2}, {1073, 9, 2}, {1074, 21, 2}, {1075, 21, 2}, {1131, 49, 2},
        {1145, 60, 2}, {1146, 60, 2}, {1162, 68, 2}, {1163, 0xFF, 0},
        // The jump table (planted below) sends 1132-1137 to the fixed arms, 1138-1144 to the range arm.
        {1132, 50, 2}, {1133, 51, 2}, {1134, 52, 2}, {1135, 53, 2}, {1136, 54, 2}, {1137, 55, 2},
        {1138, 56, 2}, {1143, 58, 2}, {1144, 59, 2},
    };
    for (const Row& row : rows) {
        // Every row needs a fresh setup, since a bank left in a slot by the row before would add
        // releases or skip the load.
        ASSERT_NO_FATAL_FAILURE(cue_setup());
        // The table is indexed by id - 1132: entries 0 to 5 have an arm each, 6 to 11 share
        // 0x9C5B4, and entry 12, for id 1144, goes to 0x9C5AC.
        kit::plant32(0xEFC78, {0x9C57C, 0x9C584, 0x9C58C, 0x9C594, 0x9C59C, 0x9C5A4, 0x9C5B4, 0x9C5B4,
                               0x9C5B4, 0x9C5B4, 0x9C5B4, 0x9C5B4, 0x9C5AC});
        psp_write32(C + 8, 0x4444);
        const uint32_t v0 = checked_call(0x9C4E4, {C, row.id});
        if (row.key == 0xFF) {
            EXPECT_EQ(v0, 0u) << row.id;
            EXPECT_TRUE(log().empty()) << row.id;
            EXPECT_EQ(kit::bytes(C + 12, 24), std::vector<uint8_t>(24, 0)) << row.id;
            continue;
        }
        EXPECT_EQ(v0, bank_key(row.key)) << row.id;
        const Rec open = calls_to(files_manager::OPEN_PLAIN_MEMBER_IN_PLACE).at(0);
        EXPECT_EQ(open.args[1], 0x08610000 + 0x40 * row.key) << row.id;
        EXPECT_EQ(open.args[2], 0x4444u);
        EXPECT_EQ(psp_read32(C + 12 + 8 * row.slot), row.key) << row.id;
        EXPECT_EQ(psp_read32(C + 16 + 8 * row.slot), v0) << row.id;
        // Only a change of slot 0 keys off all 32 voices; the other slots leave the voices
        // playing.
        EXPECT_EQ(calls_to(kNidKeyOff).size(), row.slot == 0 ? 32u : 0u) << row.id;
    }
    // Each setup resets the counter, so this value covers the last row only, id 1144.
    EXPECT_EQ(sound_refusals(SOUND_REFUSE_BANK_NAME), 0u) << "counted per setup";
}

TEST(Cues, BankRequestGivesUpItsSlotAndTheOnesBehind) {
    ASSERT_NO_FATAL_FAILURE(cue_setup());
    // Ids 2, 7 and 30 fill slots 0, 1 and 2 in turn. Going upward matters, because filling a lower
    // slot gives up the ones behind it.
    for (uint32_t id : {2u, 7u, 30u}) ASSERT_NE(checked_call(0x9C4E4, {C, id}), 0u);
    EXPECT_EQ(psp_read32(P + VP_LIST + 12), 3u);
    log().clear();
    // Same key in its slot: the bank key back, no call.
    EXPECT_EQ(checked_call(0x9C4E4, {C, 7}), bank_key(7));
    EXPECT_TRUE(log().empty());
    // Slot 2 gives up slot 2 only.
    files().closed.clear();
    EXPECT_EQ(checked_call(0x9C4E4, {C, 12}), bank_key(12));
    EXPECT_EQ(files().closed, std::vector<uint32_t>{bank_key(30)});
    EXPECT_TRUE(calls_to(kNidKeyOff).empty());
    // Slot 0 keys every voice off and gives up all three.
    log().clear();
    files().closed.clear();
    EXPECT_EQ(checked_call(0x9C4E4, {C, 3}), bank_key(3));
    EXPECT_EQ(calls_to(kNidKeyOff).size(), 32u);
    EXPECT_EQ(order().front(), kNidKeyOff);
    // The slots are given up from 0 to 2. Slot 2 holds bank 12 by now, since it replaced bank 30
    // above.
    EXPECT_EQ(files().closed, (std::vector<uint32_t>{bank_key(2), bank_key(7), bank_key(12)}));
    EXPECT_EQ(psp_read32(C + 12), 3u);
    EXPECT_EQ(psp_read32(C + 16), bank_key(3));
    EXPECT_EQ(kit::bytes(C + 20, 16), std::vector<uint8_t>(16, 0));
    EXPECT_EQ(psp_read32(P + VP_LIST + 12), 1u);
}

TEST(Cues, KeyNumbersPastTheBankTableDoNothing) {
    ASSERT_NO_FATAL_FAILURE(cue_setup());
    kit::plant32(C + 12, {0, 0, 0, 0, 30, 0x23});
    // The id is refused before any slot is given up, so the bank in slot 2 stays as it was.
    EXPECT_EQ(checked_call(0x9C4E4, {C, 500}), 0u);
    EXPECT_TRUE(log().empty());
    EXPECT_EQ(psp_read32(C + 28), 30u);
    EXPECT_EQ(sound_refusals(SOUND_REFUSE_BANK_NAME), 1u);
    EXPECT_EQ(checked_call(0x9C4A4, {0, 69}), 0u);
    EXPECT_EQ(checked_call(0x9C4A4, {0, 68}), 0x08610000u + 0x40 * 68);
    EXPECT_EQ(checked_call(0x9C4E4, {C, 68}), bank_key(68)) << "the nearest edge loads";
}
