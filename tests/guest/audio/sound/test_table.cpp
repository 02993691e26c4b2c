// The sound layer's registration table: every row resolves through the
// dispatcher, and the further entries whose state nothing records end the
// run with the dispatcher's report.
#include "sound_kit.h"

using namespace sound_kit;

TEST(SoundTable, EveryEntryResolves) {
    ASSERT_NO_FATAL_FAILURE(setup());
    const GuestTable t = guest_audio_sound_table();
    EXPECT_GT(t.count, 300u);
    kit::expect_table_resolves(t.rows, t.count);
}

TEST(SoundTableDeathTest, EntriesWithoutRecordedStateAbort) {
    expect_unresumable({0x00017318, 0x000175CC, 0x000176C0, 0x0009C52C, 0x0009C6B0, 0x000CC818,
                        0x000CCAC4});
}
