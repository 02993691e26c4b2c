// Shared fixture of the party map view tests: a map object block filled
// with a marker, and recording fakes of the bundles, the file manager, the
// heap, the array construction and destruction and the shared helpers.
#pragma once

#include "guest_kit.h"
#include "guest/recording_kit.h"
#include "guest/partymap/view/view.h"
#include "guest/register.h"

namespace vk {

constexpr uint32_t kMo = 0x08A00000;
constexpr uint8_t kMarker = 0xEE;

inline void fakes() {
    using namespace mv;
    for (uint32_t a : {HEAP_FREE, FM_CLOSE, BUNDLE_DELETE, BUNDLE_RELEASE, ARRAY_CONSTRUCT, ARRAY_DESTRUCT})
        rk::answer(a, [](const rk::Call&) { return 0u; });
    rk::answer(STORE_WORD, [](const rk::Call& c) {
        psp_write32(c.args[0], c.args[1]);
        return c.args[0];
    });
}

struct ViewTest : ::testing::Test {
    void SetUp() override {
        kit::setup();
        kit::retire_fakes();
        rk::g_log.clear();
        const GuestTable t = guest_partymap_view_table();
        ASSERT_EQ(psp_register_table(t.rows, t.count), 0);
        fakes();
        kit::fill(kMo, mv::MO_SIZE, kMarker);
    }
};

inline uint32_t u32(uint32_t field) { return psp_read32(kMo + field); }

} // namespace vk
