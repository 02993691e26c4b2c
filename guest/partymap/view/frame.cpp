// The map object's per-frame update (tile animations, the four bundles,
// the live event objects' hooks, the avatar's sound) and its draw (the
// four bundles as layers, bottom first, then the event objects' hooks).
#include "guest/partymap/view/view.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/partymap/objects/exports.h"
#include "guest/script/exports.h"

using namespace mv;

namespace {

constexpr uint32_t kUpdateFrame = 32; // s0-s3 at +0, ra at +16
constexpr uint32_t kDrawFrame = 16;   // s0-s2 at +0, ra at +12
// The update passes through these in array order; the draw names its bundles one by one because it
// can skip some of them.
constexpr uint32_t kBundles[4] = {MAP_ARC, BUNDLE2, BUNDLE3, BUNDLE4};

// A bundle word the heap could not fill holds 0: that bundle is skipped.
bool bundle_call(uint32_t target, uint32_t mo, uint32_t field, uint32_t ret) {
    const uint32_t b = psp_read32(mo + field);
    if (b == 0) {
        guard(GUARD_NO_BUNDLE, "a missing picture bundle is neither stepped nor drawn");
        // False is also what a finished call gives, so the caller simply goes on to the next
        // bundle. True makes it return at once, with the frame still open, to be resumed later
        // through the address in ret.
        return false;
    }
    psp_cpu.gpr[PSP_A0] = b;
    return psp_call_ret(target, ret);
}

// Update: s0 the map object.
void update_body(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    // Entry k is the resume address after bundle k's update, so the switch below sets k one
    // higher. Resuming at 0xA1110, for example, means kBundles[1] is finished and the loop goes on
    // with BUNDLE3; 0xA1120 gives k = 4 and falls straight through to the slots.
    static constexpr uint32_t kReturns[4] = {0xA1108, 0xA1110, 0xA1118, 0xA1120};
    uint32_t k = 0;
    switch (entry) {
    case 0xA10E0:
        psp_frame_enter(kUpdateFrame, 4, 0, 16);
        // Only the first entry takes the map object from a0; every resumed entry relies on s0
        // still holding it.
        r[PSP_S0] = r[PSP_A0];
        r[PSP_A0] = r[PSP_S0];
        if (psp_call_ret(TILE_REFRESH, 0xA1100)) return;
        break;
    case 0xA1100: break;
    case 0xA1108: k = 1; break;
    case 0xA1110: k = 2; break;
    case 0xA1118: k = 3; break;
    case 0xA1120: k = 4; break;
    default: psp_unresumable_entry(entry);
    }
    for (; k < 4; ++k)
        if (bundle_call(gfx_bundles::UPDATE, r[PSP_S0], kBundles[k], kReturns[k])) return;
    r[PSP_S2] = r[PSP_S0];
    r[PSP_S3] = 0;
    r[PSP_S1] = r[PSP_S0] + SLOTS;
    // The frame stays open here: the slot loop finishes the update and releases it.
    psp_func_000A112C();
}

// The update's slot loop: s1 the slot, s2 the map object + 96 i, s3 i.
void update_slots_body(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    switch (entry) {
    case 0xA112C: break;
    case 0xA1140:
    // The hook for this slot has already run, so resuming skips to the advance and does not run it
    // twice.
    case 0xA1144: goto next;
    case 0xA115C: goto done;
    default: psp_unresumable_entry(entry);
    }
    for (;;) {
        // Free slots are passed over, not treated as the end of the list, so objects may sit in
        // any slot. Eighty slots of 96 bytes from 0x9C8 end at 0x27C8, where the flags word
        // begins.
        if (psp_read8(r[PSP_S1] + partymap_objects::map_event_object::IN_USE) != 0) {
            r[PSP_A0] = r[PSP_S1];
            if (psp_call_ret(partymap_objects::EVENT_UPDATE_HOOK, 0xA1140)) return;
        }
    next:
        r[PSP_S3] += 1;
        r[PSP_S1] += partymap_objects::map_event_object::SIZE;
        r[PSP_S2] += partymap_objects::map_event_object::SIZE;
        if ((int32_t)r[PSP_S3] >= (int32_t)SLOT_COUNT) break;
        if (psp_preempt_req) psp_preempt_point();
    }
    // Reached once per update, after the last slot; a0 has to be reloaded because the hooks used
    // it for their slot.
    r[PSP_A0] = psp_read32(r[PSP_S0] + AVATAR);
    if (psp_call_ret(partymap_objects::AVATAR_CUE_STEP, 0xA115C)) return;
done:
    psp_frame_leave(kUpdateFrame, 4, 0, 16);
    psp_return();
}

// Draw: s0 the map object until the slot loop, then s1.
void draw_body(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    switch (entry) {
    case 0xA1178:
        psp_frame_enter(kDrawFrame, 3, 0, 12);
        r[PSP_S0] = r[PSP_A0];
        if (bundle_call(gfx_bundles::DRAW, r[PSP_S0], MAP_ARC, 0xA1198)) return;
        [[fallthrough]];
    case 0xA1198:
        r[PSP_A0] = script::globals::SCRIPT_HOLDER;
        if (psp_call_ret(script::ANY_SCRIPT_RUNNING, 0xA11A8)) return;
        [[fallthrough]];
    case 0xA11A8:
        // With no script running, holding pad bit 0x100 leaves only the MAP_ARC layer and the
        // event objects on screen. While a script runs the bit is ignored.
        if (r[PSP_V0] == 0 && (psp_read32(sys::globals::PAD_HELD) & 0x100)) goto hooks;
        if (bundle_call(gfx_bundles::DRAW, r[PSP_S0], BUNDLE2, 0xA11C4)) return;
        [[fallthrough]];
    case 0xA11C4:
        if (bundle_call(gfx_bundles::DRAW, r[PSP_S0], BUNDLE3, 0xA11CC)) return;
        [[fallthrough]];
    case 0xA11CC:
    case 0xA11D4:
        // The event pass sets 0x40 when an object on the party's tile reports 0x20, and clears it
        // as the next pass starts. Until then BUNDLE4 stays hidden, while the layers below it are
        // still drawn.
        if (psp_read32(r[PSP_S0] + FLAGS) & 0x40) goto hooks;
        if (bundle_call(gfx_bundles::DRAW, r[PSP_S0], BUNDLE4, 0xA11EC)) return;
        [[fallthrough]];
    case 0xA11EC:
    hooks:
        // The map object must move to s1 before s0 is reused as the slot pointer. The entry at
        // 0xA11F0 comes after this move and expects s1 to be set.
        r[PSP_S1] = r[PSP_S0];
        [[fallthrough]];
    case 0xA11F0:
        r[PSP_S2] = 0;
        r[PSP_S0] = r[PSP_S1] + SLOTS;
        psp_func_000A11F8();
        return;
    default: psp_unresumable_entry(entry);
    }
}

// The draw's slot loop: s0 the slot, s1 the map object + 96 i, s2 i.
void draw_slots_body(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    switch (entry) {
    case 0xA11F8: break;
    case 0xA120C:
    case 0xA1210: goto next;
    default: psp_unresumable_entry(entry);
    }
    for (;;) {
        // This loop runs whichever layers were skipped, so event objects are drawn even when the
        // upper bundles are not.
        if (psp_read8(r[PSP_S0] + partymap_objects::map_event_object::IN_USE) != 0) {
            r[PSP_A0] = r[PSP_S0];
            if (psp_call_ret(partymap_objects::EVENT_DRAW_HOOK, 0xA120C)) return;
        }
    next:
        r[PSP_S2] += 1;
        r[PSP_S0] += partymap_objects::map_event_object::SIZE;
        r[PSP_S1] += partymap_objects::map_event_object::SIZE;
        if ((int32_t)r[PSP_S2] >= (int32_t)SLOT_COUNT) break;
        if (psp_preempt_req) psp_preempt_point();
    }
    // Size, register count and offsets must match the enter in draw_body, or the caller's s0-s2
    // and return address come back wrong.
    psp_frame_leave(kDrawFrame, 3, 0, 12);
    psp_return();
}

} // namespace

void psp_func_000A10E0() { update_body(0xA10E0); }
void psp_at_000A1100() { update_body(0xA1100); }
void psp_at_000A1108() { update_body(0xA1108); }
void psp_at_000A1110() { update_body(0xA1110); }
void psp_at_000A1118() { update_body(0xA1118); }
void psp_at_000A1120() { update_body(0xA1120); }
// Needs the frame and s0-s3 that update_body prepares, so it cannot serve as a separate entry to
// the update.
void psp_func_000A112C() { update_slots_body(0xA112C); }
void psp_at_000A1140() { update_slots_body(0xA1140); }
void psp_at_000A1144() { update_slots_body(0xA1144); }
void psp_at_000A115C() { update_slots_body(0xA115C); }

void psp_func_000A1178() { draw_body(0xA1178); }
void psp_at_000A1198() { draw_body(0xA1198); }
void psp_at_000A11A8() { draw_body(0xA11A8); }
void psp_at_000A11C4() { draw_body(0xA11C4); }
void psp_at_000A11CC() { draw_body(0xA11CC); }
void psp_at_000A11D4() { draw_body(0xA11D4); }
void psp_at_000A11EC() { draw_body(0xA11EC); }
void psp_at_000A11F0() { draw_body(0xA11F0); }
void psp_func_000A11F8() { draw_slots_body(0xA11F8); }
void psp_at_000A120C() { draw_slots_body(0xA120C); }
void psp_at_000A1210() { draw_slots_body(0xA1210); }
