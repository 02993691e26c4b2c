// Every row of the judgement directory's table resolves through the dispatcher.
#include "guest/register.h"
#include "guest_kit.h"

TEST(JudgeTable, EveryRowResolves) {
    kit::setup();
    const GuestTable t = guest_play_judge_table();
    kit::expect_table_resolves(t.rows, t.count);
}
