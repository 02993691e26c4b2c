// The sprite pool's slot constructor and destructor and a two-word zero
// store, which sit among the texture and sprite-pool inline copies. A slot is
// 188 bytes with its Sprite at +8; the pool's own words at +0 and +4 are
// the pool's business and stay untouched here.
#include "guest/inline/inline.h"
#include "guest/register.h"
#include "guest/gfx/texture/exports.h"
#include "guest/files/cache/exports.h"

namespace {

uint32_t g_refused;
const GuestHostState k_host_state([] { g_refused = 0; });

void refuse(const char* what, uint32_t value) {
    if (g_refused++ == 0) psp_log("inline: %s (0x%08X) refused\n", what, value);
}

} // namespace

uint32_t inline_texture_sprite_refusals() { return g_refused; }

// Slot constructor: a0 slot; v0 = the slot. Frame: s0 at sp+0, ra at sp+4.
void psp_body_000DE028(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    switch (entry) {
    case 0x000DE028: {
        if (r[PSP_A0] == 0) {
            // Only a failed pool allocation hands over slot 0; its Sprite
            // would be built at address 8.
            refuse("sprite-pool slot at address 0", 0);
            r[PSP_V0] = 0;
            psp_return();
            return;
        }
        psp_frame_enter_packed(16, 1);
        r[PSP_S0] = r[PSP_A0];
        r[PSP_A0] = r[PSP_S0] + files_cache::sprite_pool::SLOT_SPRITE;
        psp_call_addr_at(gfx_texture::SPRITE_CONSTRUCT, 0x000DE040);
        if (psp_cpu.unwind) return;
    }
        [[fallthrough]];
    case 0x000DE040:
        r[PSP_V0] = r[PSP_S0];
        psp_frame_leave_packed(16, 1);
        psp_return();
        return;
    default: psp_unresumable_entry(entry);
    }
}
void psp_func_000DE028() { psp_body_000DE028(0x000DE028); }
void psp_at_000DE040() { psp_body_000DE028(0x000DE040); }

// Slot destructor: its Sprite is torn down in place.
void psp_body_000DE060(uint32_t entry) {
    static const InlineDeletingDtor k_slot = {
        0x000DE060, 0, 0, 1, {{files_cache::sprite_pool::SLOT_SPRITE, gfx_texture::SPRITE_DESTROY, 0x000DE088}, {}},
        0x000DE0A0};
    inline_deleting_dtor_body(k_slot, entry);
}
void psp_func_000DE060() { psp_body_000DE060(0x000DE060); }
void psp_at_000DE088() { psp_body_000DE060(0x000DE088); }
void psp_at_000DE0A0() { psp_body_000DE060(0x000DE0A0); }

// Two-word zero store: a0 record; +16 then +12; v0 = a0.
void psp_func_000DE1F8() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t rec = r[PSP_A0];
    if (rec == 0) {
        refuse("two-word store at address 0", 0);
    } else {
        psp_write32(rec + 16, 0);
        psp_write32(rec + 12, 0);
    }
    r[PSP_V0] = rec;
    psp_return();
}
