// Every entry of the play-screen table resolves to its own function.
#include "draw_kit.h"

TEST(PlayDrawTable, EveryEntryResolves) {
    kit::setup();
    const GuestTable t = guest_play_draw_table();
    EXPECT_STREQ(t.directory, "guest/play/draw");
    kit::expect_table_resolves(t.rows, t.count);
}
