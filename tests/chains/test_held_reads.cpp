// A slow disc under the sound-bank archive: the firmware stand-in holds
// each read of it for some polls, so the file manager's requests stay
// loading over several frames and their callers see them so. The hub waits
// for its voice bank while the request is still being read, takes the
// answer as "still loading" and not as a read error, and the bank's sound
// plays once the read has come.
#include "chains/chain_kit.h"
#include "chains/disc.h"
#include "chains/start_up.h"

#include "guest/shell/exports.h"
#include "runtime/guest.h"
#include "runtime/hle/display.h"
#include "runtime/hle/io.h"
#include "runtime/hle/sas.h"

#include <gtest/gtest.h>

namespace {

// The voice player (0x188948): its bank list's head (+4), a bank entry's
// key (+0) and finished flag (+12), its load-error flag (+0xE130), the
// 28-byte sound records from +24 (wave 0's address at +4, its size at +12,
// the bank key at +24). The file manager's flag byte +80 (0x128518 + 80),
// which the voice player raises for a read error. The hub's voice-bank
// state (its scene +84): 1 while it waits for its banks.
constexpr uint32_t kVoicePlayer = 0x188948, kBankList = kVoicePlayer + 4, kLoadError = kVoicePlayer + 0xE130;
constexpr uint32_t kFileErrorFlag = 0x128518 + 80, kHubBanks = 84, kWaitingForBanks = 1;
constexpr uint16_t kCue = 1003;

uint32_t sound_record(uint16_t id) { return kVoicePlayer + 24 + 28 * (uint32_t)id; }

// The hub's script plays the cue once the gate is 1 and ends at 2.
game_files::Bytes cue_script() {
    chain::Script s;
    s.wait_for_global(chain::kGateGlobal, 1).op(218, {(int16_t)kCue});
    s.wait_for_global(chain::kGateGlobal, 2).op(9);
    return s.bytes();
}

// What a frame shows of the bank the hub keeps loaded while it is listed.
struct BankFrames {
    uint32_t key = 0;
    uint32_t loading = 0;     // frames listed and not yet finished
    uint32_t hub_waited = 0;  // ... in which the hub waited for its banks
    uint32_t held_polls = 0;  // polls answered "under way" up to the finish
    bool finished = false;
};

TEST(HeldReadChain, TheHubWaitsForAVoiceBankStillBeingReadAndThenItsSoundPlays) {
    constexpr uint32_t kHeldPolls = 20;
    chain::ChainHost host;
    chain::StartUpFiles files;
    files.first = cue_script();
    files.sounds = {{kCue}};
    chain::plant_start_up(host, files);
    host.in_child([&] {
        host.start();
        psp_io_hold_reads_for_tests("sound.arc", kHeldPolls);
        BankFrames bank;
        ASSERT_TRUE(host.run_until(900, [&] {
            // A still-loading answer taken for a read error would raise
            // the voice player's flag, and the file manager's once the
            // read came.
            EXPECT_EQ(psp_read32(kLoadError), 0u) << "vertical blank " << psp_display_vblanks();
            EXPECT_EQ(psp_read8(kFileErrorFlag), 0u) << "vertical blank " << psp_display_vblanks();
            const uint32_t entry = psp_read32(kBankList);
            if (entry == 0) return false;
            bank.key = psp_read32(entry);
            if (psp_read32(entry + 12) != 0) return bank.finished = true;
            ++bank.loading;
            const uint32_t scene = psp_read32(shell::globals::CURRENT_SCENE);
            if (scene != 0 && psp_read32(scene + kHubBanks) == kWaitingForBanks) ++bank.hub_waited;
            bank.held_polls = psp_io_held_polls_for_tests();
            return false;
        }));
        // The bank is the member "bank01.bnk" of the sound archive; its read
        // was held for all its polls, one a frame, and the hub waited
        // through them.
        EXPECT_EQ(bank.key, game_files::name_hash("bank01.bnk"));
        EXPECT_GE(bank.loading, kHeldPolls);
        EXPECT_EQ(bank.hub_waited, bank.loading);
        EXPECT_GE(bank.held_polls, kHeldPolls);
        // Then the bank's sound is in place and plays on a SAS voice from
        // its wave.
        const uint32_t record = sound_record(kCue);
        EXPECT_EQ(psp_read32(record + 24), bank.key);
        ASSERT_NE(psp_read32(record + 4), 0u);
        ASSERT_TRUE(host.run_until(psp_display_vblanks() + 300, [] {
            const uint32_t scene = psp_read32(shell::globals::CURRENT_SCENE);
            return scene != 0 && psp_read32(scene + kHubBanks) != kWaitingForBanks && chain::in_scene(7);
        }));
        psp_write32(chain::kGateWord, 1);
        const uint32_t wave = psp_read32(record + 4) + 48, size = psp_read32(record + 12);
        const auto voice_plays = [&] {
            for (uint32_t v = 0; v < 32; ++v)
                if (psp_sas_voice(v).address == wave && psp_sas_voice(v).size == size) return true;
            return false;
        };
        EXPECT_TRUE(host.run_until(psp_display_vblanks() + 60, voice_plays)) << "a voice plays the bank's wave";
        psp_write32(chain::kGateWord, 2);
        host.run_frames(psp_display_vblanks() + 10);
        EXPECT_EQ(psp_read32(kLoadError), 0u);
        EXPECT_EQ(psp_read8(kFileErrorFlag), 0u);
        host.expect_no_faults();
    });
}

} // namespace
