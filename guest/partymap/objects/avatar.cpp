// The party avatar's life: construction on the character actor, the
// deleting destructor, the binding to a layer manager and the load that
// starts the figure's bundle and asks for the figure build.
#include "guest/partymap/objects/avatar.h"
#include "guest/partymap/objects/objects.h"
#include "guest/register.h"
#include "guest/inline/exports.h"
#include "guest/multiplayer/draw/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/layers/exports.h"

using namespace pma;

namespace {

uint32_t g_refused[GUARD_COUNT];
const GuestHostState k_host_state([] {
    for (uint32_t& n : g_refused) n = 0;
});

} // namespace

void pma::guard(Guard g, const char* what) {
    if (g_refused[g]++ == 0) psp_log("partymap objects: %s\n", what);
}
uint32_t pma::guard_count(Guard g) { return g_refused[g]; }

// Constructor: a0 = storage; v0 = a0. Both return points find the avatar
// in s0 with the frame open.
void psp_body_000A48BC(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    switch (entry) {
    case 0x000A48BC: break;
    case 0x000A48C0: goto after_base;
    default: goto after_word;
    }
    psp_frame_enter(AV_FRAME, 1, 0, 4);
    r[PSP_S0] = r[PSP_A0];
    psp_call_addr_at(multiplayer_draw::CHARACTER_CONSTRUCT, 0x000A48C0);
    if (psp_cpu.unwind) return;
after_base: {
    const uint32_t av = r[PSP_S0];
    psp_write32(av + multiplayer_draw::character_actor::CLASS, AVATAR_VTABLE);
    psp_write32(av + AV_LAYERS, 0);
    psp_write32(av + AV_CHARACTER, 0);
    psp_write16(av + AV_BASE_ELEMENT, 0);
    psp_write8(av + AV_VARIANT, 0);
    psp_write8(av + AV_LAYER, 0);
    for (uint32_t f : {AV_TILE_X, AV_TILE_Y, AV_TARGET_X, AV_TARGET_Y, AV_OFFSET_X, AV_OFFSET_Y, AV_SPARE2})
        psp_write_f32(av + f, 0.0f);
    psp_write32(av + AV_STEPS, 0);
    psp_set_args(av + AV_STATE, 0);
    psp_call_addr_at(inlined::STORE_WORD, 0x000A48C4);
    if (psp_cpu.unwind) return;
}
after_word: {
    const uint32_t av = r[PSP_S0];
    psp_write16(av + AV_CUE, 0);
    psp_write16(av + AV_SWAY, 0);
    psp_write32(av + AV_MOTION, 4);
    r[PSP_V0] = av;
    psp_frame_leave(AV_FRAME, 1, 0, 4);
    psp_return();
}
}
void psp_func_000A48BC() { psp_body_000A48BC(0x000A48BC); }
void psp_at_000A48C0() { psp_body_000A48BC(0x000A48C0); }
void psp_at_000A48C4() { psp_body_000A48BC(0x000A48C4); }

// The destructor of the avatar's own members: there are none to destroy.
void psp_func_000A494C() { psp_return(); }

// Deleting destructor: a0 = avatar or 0, a1 = flags (bit 0 frees). The
// return points find the avatar in s0 and the flags in s1.
void psp_body_000A4954(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    switch (entry) {
    case 0x000A4954: break;
    case 0x000A4958: goto after_members;
    case 0x000A495C: goto after_base;
    default: goto done;
    }
    if (r[PSP_A0] == 0) {
        psp_return();
        return;
    }
    psp_frame_enter(AV_FRAME, 2, 0, 8);
    r[PSP_S0] = r[PSP_A0];
    r[PSP_S1] = r[PSP_A1];
    psp_write32(r[PSP_S0] + multiplayer_draw::character_actor::CLASS, AVATAR_VTABLE);
    r[PSP_A0] = r[PSP_S0];
    psp_call_fn_at(psp_func_000A494C, 0x000A4958);
    if (psp_cpu.unwind) return;
after_members:
    psp_set_args(r[PSP_S0], 0);
    psp_call_addr_at(multiplayer_draw::CHARACTER_DELETE, 0x000A495C);
    if (psp_cpu.unwind) return;
after_base:
    if (r[PSP_S1] & 1) {
        psp_set_args(sys::globals::HEAP, r[PSP_S0]);
        psp_call_addr_at(sys::HEAP_DELETE, 0x000A4960);
        if (psp_cpu.unwind) return;
    }
done:
    psp_frame_leave(AV_FRAME, 2, 0, 8);
    psp_return();
}
void psp_func_000A4954() { psp_body_000A4954(0x000A4954); }
void psp_at_000A4958() { psp_body_000A4954(0x000A4958); }
void psp_at_000A495C() { psp_body_000A4954(0x000A495C); }
void psp_at_000A4960() { psp_body_000A4954(0x000A4960); }

// Binding: a0 = avatar, a1 = the UiLayerManager.
void psp_func_000A49BC() {
    psp_write32(psp_cpu.gpr[PSP_A0] + AV_LAYERS, psp_cpu.gpr[PSP_A1]);
    psp_return();
}

// Load: a0 = avatar, a1 = character id, a2 = name variant, a3 = layer, t0 =
// base element id, t2 = bundle source. s0 holds the avatar and s1 the base
// element id across the calls; the rest is read back from the avatar.
void psp_body_000A49C4(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    switch (entry) {
    case 0x000A49C4: break;
    case 0x000A49C8: goto after_name;
    case 0x000A49CC:
    case 0x000A49D0: goto after_load;
    default: goto done;
    }
    {
        psp_frame_enter(AV_FRAME, 2, 0, 8);
        r[PSP_S0] = r[PSP_A0];
        r[PSP_S1] = r[PSP_T0] & 0xFFFF;
        const uint32_t av = r[PSP_S0];
        psp_write32(av + AV_CHARACTER, r[PSP_A1]);
        psp_write8(av + AV_VARIANT, r[PSP_A2] & 0xFF);
        psp_write8(av + AV_LAYER, r[PSP_A3] & 0xFF);
        psp_write32(av + AV_SOURCE, r[PSP_T2]);
        psp_set_args(av, psp_read32(av + AV_CHARACTER), psp_read8(av + AV_VARIANT));
        psp_call_addr_at(multiplayer_draw::CHARACTER_BUNDLE_NAME, 0x000A49C8);
        if (psp_cpu.unwind) return;
    }
after_name: {
    const uint32_t av = r[PSP_S0];
    const uint32_t name = r[PSP_V0];
    const uint32_t mgr = psp_read32(av + AV_LAYERS);
    const uint32_t layer = psp_read8(av + AV_LAYER);
    const uint32_t source = psp_read32(av + AV_SOURCE);
    if (name == 0) {
        // Character ids past the 23 that have names: no bundle to load, and
        // the figure build finds no part name either.
        guard(GUARD_NO_NAME, "avatar character without a resource name: nothing loaded");
    } else if (source == 0) {
        psp_set_args(mgr, layer, name, BUNDLE_PARAM);
        r[PSP_T0] = 0;
        psp_call_addr_at(ui_layers::LOAD_BUNDLE, 0x000A49CC);
        if (psp_cpu.unwind) return;
    } else {
        psp_set_args(mgr, source, layer, name);
        r[PSP_T0] = BUNDLE_PARAM;
        r[PSP_T1] = 0;
        psp_call_addr_at(ui_layers::LOAD_BUNDLE_FROM, 0x000A49D0);
        if (psp_cpu.unwind) return;
    }
}
after_load: {
    const uint32_t av = r[PSP_S0];
    psp_write16(av + AV_BASE_ELEMENT, r[PSP_S1]);
    for (uint32_t f : {AV_TILE_X, AV_TILE_Y, AV_TARGET_X, AV_TARGET_Y}) psp_write_f32(av + f, 0.0f);
    psp_write32(av + AV_SHOWN, SET_SECOND);
    psp_write32(av + AV_MOTION, SET_FIRST);
    psp_write8(av + AV_FACING_CODE, FACE_DOWN);
    psp_write_f32(av + AV_SPARE, 0.0f);
    psp_write_f32(av + AV_SPARE + 4, 0.0f);
    psp_write_f32(av + AV_FACING_X, 0.0f);
    psp_write_f32(av + AV_FACING_Y, 1.0f);
    psp_write_f32(av + AV_OFFSET_X, 0.0f);
    psp_write_f32(av + AV_OFFSET_Y, 0.0f);
    psp_write32(av + AV_STEPS, 0);
    psp_set_args(av + AV_STATE, STATE_BUILD, 1);
    psp_call_addr_at(inlined::SET_FLAGS32, 0x000A49D4);
    if (psp_cpu.unwind) return;
}
done:
    psp_frame_leave(AV_FRAME, 2, 0, 8);
    psp_return();
}
void psp_func_000A49C4() { psp_body_000A49C4(0x000A49C4); }
void psp_at_000A49C8() { psp_body_000A49C4(0x000A49C8); }
void psp_at_000A49CC() { psp_body_000A49C4(0x000A49CC); }
void psp_at_000A49D0() { psp_body_000A49C4(0x000A49D0); }
void psp_at_000A49D4() { psp_body_000A49C4(0x000A49D4); }
