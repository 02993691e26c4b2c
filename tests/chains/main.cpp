// The chains' program: the test framework's main, which records what each
// chain observes when asked, or the driver that runs every chain under both
// poison patterns and compares the two (observe.h).
#include "chains/observe.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    if (chain::observe::two_poisons_asked()) return chain::observe::two_poisons(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    chain::observe::watch_checks();
    return RUN_ALL_TESTS();
}
