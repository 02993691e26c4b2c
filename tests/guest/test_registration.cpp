// Every function start and further entry that a guest directory lists
// reaches its own host function through the dispatcher.
#include "guest/register.h"
#include "guest_kit.h"

#include <gtest/gtest.h>

#include <map>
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

// The interfaces of the built directories name these entries; each must be
// a row of some directory's table, so a row dropped from a table fails here
// even though every row that is left still resolves.
constexpr uint32_t kInterfaceEntries[] = {
#include "interface_entries.inc"
};

TEST(GuestRegistration, EveryEntryTheInterfacesNameIsARowOfATable) {
    kit::setup();
    psp_recomp_register();
    size_t n = 0;
    const GuestTable* tables = guest_tables(&n);
    std::map<uint32_t, psp_fn> rows;
    for (size_t i = 0; i < n; ++i)
        for (size_t r = 0; r < tables[i].count; ++r) rows[tables[i].rows[r].address] = tables[i].rows[r].fn;
    for (uint32_t address : kInterfaceEntries) {
        const auto it = rows.find(address);
        if (it == rows.end()) {
            ADD_FAILURE() << "0x" << std::hex << address << " is in no table";
            continue;
        }
        EXPECT_EQ(psp_lookup(address), it->second) << "0x" << std::hex << address;
    }
}

} // namespace
