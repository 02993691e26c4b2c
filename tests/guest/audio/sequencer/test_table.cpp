// The sequencer's registration table: every row resolves through the
// dispatcher, and pieces and return points whose state nothing records end
// the run with the dispatcher's report.
#include "seq_kit.h"

using namespace seq_kit;

TEST(SequencerTable, EveryEntryResolves) {
    ASSERT_NO_FATAL_FAILURE(setup());
    const GuestTable t = guest_audio_sequencer_table();
    EXPECT_GT(t.count, 200u);
    kit::expect_table_resolves(t.rows, t.count);
}

TEST(SequencerTableDeathTest, PiecesAndReturnPointsAbort) {
    expect_unresumable({0x000D2018, 0x000D2124, 0x000D2C98, 0x000D31A8, 0x000D40AC, 0x000D4578, 0x000D3D38});
}
