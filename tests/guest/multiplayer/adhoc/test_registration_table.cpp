// Every row of the ad-hoc link's table resolves, the arms the module's
// tables name are among them, and the pieces only their own code enters
// end the run when reached.
#include "adhoc_kit.h"

#include <cstdio>
#include <set>

namespace {

TEST(MultiplayerAdhocTable, EveryRowResolvesAndEveryArmIsARow) {
    kit::setup();
    const GuestTable t = guest_multiplayer_adhoc_table();
    kit::expect_table_resolves(t.rows, t.count);
    std::set<uint32_t> rows;
    for (size_t i = 0; i < t.count; ++i) rows.insert(t.rows[i].address);
    std::vector<uint32_t> arms = {0x186F0, 0x18E1C, 0x19D30, 0x1AB00, 0x18E90, 0x19D78, 0x19684, 0x1A198,
                                  0x19F54, 0x18414, 0x186C8, 0x1AAD4, 0x1954C, 0x1955C, 0x19520};
    for (uint32_t k = 1; k <= 20; ++k) arms.push_back(ak::job_entry(k));
    arms.insert(arms.end(), ak::kHostArms.begin(), ak::kHostArms.end());
    arms.insert(arms.end(), ak::kClientArms.begin(), ak::kClientArms.end());
    arms.insert(arms.end(), ak::kMessageArms.begin(), ak::kMessageArms.end());
    for (uint32_t a : {0x1838Cu, 0x186A0u, 0x18384u, 0x000BF0B0u, 0x000BF048u, 0x000BF050u}) arms.push_back(a);
    for (uint32_t a : arms) EXPECT_TRUE(rows.count(a)) << std::hex << a;
}

TEST(MultiplayerAdhocTable, FallThroughPiecesEndTheRun) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (uint32_t e : {0x18B50u, 0x19590u, 0x1A690u, 0x1A370u, 0x1A940u, 0xBF048u}) {
        char want[32];
        std::snprintf(want, sizeof want, "0x%08X", e);
        EXPECT_DEATH(
            {
                ak::setup();
                kit::call(e, {ak::kLink});
            },
            want)
            << std::hex << e;
    }
}

} // namespace
