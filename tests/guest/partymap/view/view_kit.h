// Shared fixture of the party map view tests: a map object block filled
// with a marker, and recording fakes of the bundles, the file manager, the
// heap, the array construction and destruction and the shared helpers.
#pragma once

#include "guest_kit.h"
#include "guest/recording_kit.h"
#include "guest/partymap/view/view.h"
#include "guest/register.h"
#include "guest/crt/exports.h"
#include "guest/files/manager/exports.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/inline/exports.h"
#include "guest/system/exports.h"

namespace vk {

constexpr uint32_t kMo = 0x08A00000;
constexpr uint8_t kMarker = 0xEE;

inline void fakes() {
    using namespace mv;
    for (uint32_t a : {sys::HEAP_DELETE, files_manager::CLOSE, gfx_bundles::DESTROY, gfx_bundles::RELEASE,
                       crt::ARRAY_CONSTRUCT, crt::ARRAY_DESTROY})
        rk::answer(a, [](const rk::Call&) { return 0u; });
    rk::answer(inlined::STORE_WORD, [](const rk::Call& c) {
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
