// The registration table: every start, piece and further entry resolves.
#include "screen9_kit.h"

namespace s9 {
namespace {

TEST_F(Screen9, EveryRegisteredAddressResolves) {
    const GuestTable t = guest_menus_screen9_table();
    kit::expect_table_resolves(t.rows, t.count);
}

} // namespace
} // namespace s9
