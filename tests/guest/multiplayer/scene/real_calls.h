// Entries of other directories that the scene tests run as the game has
// them, their calls recorded like a fake's.
#pragma once

#include "guest/recording_kit.h"
#include "guest/register.h"
#include "guest_kit.h"

namespace scn {

// The owner's entry at `a`, recorded. The calls an inline helper makes
// itself (one helper building on another) are not the caller's, so a call
// whose return address lies among the helpers is not recorded.
inline void real_recorded(const GuestTable& table, uint32_t a) {
    const psp_fn fn = kit::real_fn(table, a);
    kit::fake(a, 0, [a, fn] {
        const uint32_t ra = psp_cpu.gpr[PSP_RA];
        if (ra < 0xD0000 || ra >= 0xE8000) rk::record(a);
        fn();
    });
}
inline void real_inline(uint32_t a) { real_recorded(guest_inline_table(), a); }

} // namespace scn
