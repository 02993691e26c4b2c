// Every function start and further entry that a guest directory lists
// reaches its own host function through the dispatcher.
#include "guest/register.h"
#include "guest_kit.h"

#include <gtest/gtest.h>

#include <set>

namespace {

TEST(GuestRegistration, EveryListedEntryResolvesToItsFunction) {
    kit::setup();
    psp_recomp_register();
    size_t n = 0;
    const GuestTable* tables = guest_tables(&n);
    std::set<uint32_t> seen;
    for (size_t i = 0; i < n; ++i)
        for (size_t r = 0; r < tables[i].count; ++r) {
            const PspRecompEntry& e = tables[i].rows[r];
            EXPECT_TRUE(seen.insert(e.address).second)
                << tables[i].directory << ": 0x" << std::hex << e.address << " listed twice";
            EXPECT_NE(e.fn, nullptr) << tables[i].directory << ": 0x" << std::hex << e.address;
            EXPECT_EQ(psp_lookup(e.address), e.fn) << tables[i].directory << ": 0x" << std::hex << e.address;
        }
}

} // namespace
