// The companion update's tail: in state 2 the followers' step, the effect
// sequence on two display objects of the companion's bundle (the pinned one
// and the one that follows the actor's element) and the bundle's animation
// step; in every state the release of the update's frame. Everything an
// entry needs is in s0..s3, v0 and the companion's fields.
#include "guest/multiplayer/draw/draw.h"
#include "guest/register.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/gfx/display/exports.h"
#include "guest/ui/layers/exports.h"

namespace {

uint32_t* R = psp_cpu.gpr;

uint32_t self() { return R[PSP_S0]; }
// An address inside the companion, so it needs no null test.
uint32_t bundle() { return self() + MAC_BUNDLE; }
uint32_t following() { return psp_read32(self() + MAC_FOLLOWING); }
uint32_t pinned() { return psp_read32(self() + MAC_PINNED); }
void set_step(uint32_t v) { psp_write8(self() + MAC_EFFECT, v); }

// The comparison is signed and reaching the end counts: with an end of 30, position 29 is still
// playing and 30 has ended. The object must not be 0, which callers check first.
bool ended(uint32_t o) {
    return (int32_t)psp_read32(o + gfx_display::display_object::POS) >=
        (int32_t)psp_read32(o + gfx_display::display_object::END);
}
// Gives both effect objects the same starting halfwords. It writes through o directly, so it is
// called after absent() has ruled out 0.
void fresh(uint32_t o) {
    psp_write16(o + gfx_display::display_object::VALUE, 40);
    psp_write16(o + gfx_display::display_object::FLAGS, 11);
}

uint32_t g_refused = 0;
// The count is host data, not guest memory, so it needs this callback to put it back to 0.
const GuestHostState k_host_state([] { g_refused = 0; });

} // namespace

void mpd_guard(const char* what) {
    // The test sees the count before the increment, so the message appears for the first fault
    // after a reset and later ones are silent.
    if (g_refused++ == 0) psp_log("multiplayer/draw: %s; step refused\n", what);
}
uint32_t mpd_guard_count() { return g_refused; }

namespace {

// Part selection on an effect object: the element index, the element's
// frame range into sp+28, the animation over it. Returns false on unwind.
// `from` says where to resume: 0 at the start, 1 after the index, 2 after
// the range query.
bool select_part(uint32_t o, uint32_t key, int from, uint32_t r1, uint32_t r2, uint32_t r3) {
    const uint32_t sp = R[PSP_SP];
    if (from <= 0) {
        psp_set_args(bundle(), o, key);
        if (psp_call_ret(gfx_display::PART_INDEX_OF_LABEL, r1)) return false;
    }
    // On a resume with from 1, v0 holds the part index that the interrupted call returned, so it
    // must not be touched before this point.
    if (from <= 1) {
        psp_set_args(bundle(), o, R[PSP_V0], sp + MCU_RANGE);
        if (psp_call_ret(gfx_display::PART_FRAME_RANGE, r2)) return false;
    }
    // The range was written to the guest frame, so a resume with from 2 finds it there. The first
    // halfword is sign-extended and the second is not. The third call has no from value: its
    // return address belongs to the code after select_part.
    psp_set_args(bundle(), o, psp_s16(psp_read16(sp + MCU_RANGE)), psp_read16(sp + MCU_RANGE + 2));
    return !psp_call_ret(gfx_display::SET_FRAME_RANGE, r3);
}

// The following object takes the actor element's position; `from` 0 at the
// start, 1 after the first object query, 2 after the second.
bool follow(int from, uint32_t r1, uint32_t r2) {
    // The manager is read again on each entry, since no local outlives an unwind.
    const uint32_t mgr = psp_read32(self() + MAC_MGR);
    if (following() == 0) return true; // nothing to follow with
    if (from <= 0) {
        psp_set_args(mgr, R[PSP_S1]);
        if (psp_call_ret(ui_layers::OBJECT_DISPLAY_OBJECT, r1)) return false;
    }
    // The display object is asked for twice, once for each coordinate, because each query is a
    // separate resume point. On a resume v0 holds the answer of the query just finished.
    if (from <= 1) {
        psp_write16(following() + gfx_display::display_object::PLACE,
                    psp_read16(R[PSP_V0] + gfx_display::display_object::PLACE));
        psp_set_args(mgr, R[PSP_S1]);
        if (psp_call_ret(ui_layers::OBJECT_DISPLAY_OBJECT, r2)) return false;
    }
    psp_write16(following() + gfx_display::display_object::PLACE_Y,
                psp_read16(R[PSP_V0] + gfx_display::display_object::PLACE_Y));
    return true;
}

void release_frame() {
    // Undoes the saves made by psp_func_000B07A0, slot for slot. After this s0 is the caller's
    // again, so self() and everything built on it must not be used any more.
    const uint32_t sp = R[PSP_SP];
    for (int i = 0; i < 3; ++i) psp_cpu.fpr[20 + 2 * i] = psp_read_f32(sp + MCU_SAVE_F + 4u * (uint32_t)i);
    for (int i = 0; i < 7; ++i) R[PSP_S0 + i] = psp_read32(sp + MCU_SAVE_S + 4u * (uint32_t)i);
    R[PSP_RA] = psp_read32(sp + MCU_SAVE_RA);
    R[PSP_SP] = sp + MCU_FRAME;
    psp_return();
}

// A missing effect object: no part and no following for it.
bool absent(uint32_t o, const char* what) {
    if (o != 0) return false;
    mpd_guard(what);
    return true;
}

} // namespace

void psp_body_000B0D00(uint32_t entry) {
    switch (entry) {
    case 0xB0D00: {
        // In other states not even the bundle's animation step runs; the frame is closed and the
        // update is over.
        if (R[PSP_A0] != 2) { release_frame(); return; }
        const uint32_t sp = R[PSP_SP];
        // The followers' step gets copies on the frame, three floats of target and two of
        // direction, in place of the addresses in s2 and s3.
        mpd_copy_f32(sp + MCU_TARGET, R[PSP_S2], 3);
        mpd_copy_f32(sp + MCU_DIR, R[PSP_S3], 2);
        psp_set_args(self(), sp + MCU_TARGET, sp + MCU_DIR);
        if (psp_call_ret(0x000B0368, 0xB0D44)) return;
        [[fallthrough]];
    }
    case 0xB0D44:
        // Read after the followers' step has returned. A value outside 1 to 5, including the 0
        // left when an effect ends, goes straight to the bundle step.
        switch (psp_read8(self() + MAC_EFFECT)) {
        case 1: goto step1;
        case 2: goto step2;
        case 3: goto step3;
        case 4: goto step4;
        case 5: goto step5;
        default: goto bundle_step;
        }
    // ---- 1: both objects created, part 0x200 on each
    case 0xB0D88:
    step1:
        psp_set_args(bundle(), pinned(), 0, 16);
        if (psp_call_ret(gfx_display::CREATE_OBJECT, 0xB0DA0)) return;
        [[fallthrough]];
    case 0xB0DA0:
        // The field takes the result even when it is 0, and the later steps rely on that 0 to skip
        // the object. The following object is still tried without the pinned one.
        psp_write32(self() + MAC_PINNED, R[PSP_V0]);
        if (absent(R[PSP_V0], "no pinned effect object")) goto create_following;
        fresh(pinned());
        if (!select_part(pinned(), 0x200, 0, 0xB0DC8, 0xB0DE0, 0xB0DF4)) return;
        goto pinned_placed;
    // A resume in the middle of a part selection passes the same key and the same three addresses
    // as the first attempt, differing just in from, so that a second unwind comes back to the
    // right case.
    case 0xB0DC8:
        if (!select_part(pinned(), 0x200, 1, 0xB0DC8, 0xB0DE0, 0xB0DF4)) return;
        goto pinned_placed;
    case 0xB0DE0:
        if (!select_part(pinned(), 0x200, 2, 0xB0DC8, 0xB0DE0, 0xB0DF4)) return;
        [[fallthrough]];
    case 0xB0DF4:
    pinned_placed:
        // The pinned object gets the fixed place 16, 96 once and is not moved afterwards by these
        // steps. The field is tested again because calls have run since it was stored.
        if (pinned() != 0) {
            psp_write16(pinned() + gfx_display::display_object::PLACE, 16);
            psp_write16(pinned() + gfx_display::display_object::PLACE_Y, 96);
        }
    create_following:
        psp_set_args(bundle(), following(), 1, 15);
        if (psp_call_ret(gfx_display::CREATE_OBJECT, 0xB0E1C)) return;
        [[fallthrough]];
    case 0xB0E1C:
        psp_write32(self() + MAC_FOLLOWING, R[PSP_V0]);
        if (absent(R[PSP_V0], "no following effect object")) goto step1_done;
        fresh(following());
        if (!select_part(following(), 0x200, 0, 0xB0E3C, 0xB0E50, 0xB0E64)) return;
        goto step1_follow;
    case 0xB0E3C:
        if (!select_part(following(), 0x200, 1, 0xB0E3C, 0xB0E50, 0xB0E64)) return;
        goto step1_follow;
    case 0xB0E50:
        if (!select_part(following(), 0x200, 2, 0xB0E3C, 0xB0E50, 0xB0E64)) return;
        [[fallthrough]];
    case 0xB0E64:
    step1_follow:
        // Placed within the same update that creates it, so the object does not wait a frame to
        // reach the element's position.
        if (!follow(0, 0xB0E70, 0xB0E88)) return;
        goto step1_done;
    case 0xB0E70:
        if (!follow(1, 0xB0E70, 0xB0E88)) return;
        goto step1_done;
    case 0xB0E88:
        if (!follow(2, 0xB0E70, 0xB0E88)) return;
    step1_done:
        // Reached even when one or both objects are missing, so creation is tried once per effect.
        // Step 2 first runs on the next update.
        set_step(2);
        goto bundle_step;
    // ---- 2: part 0x200 plays until the following object's animation ends
    case 0xB0EA0:
    // While the animation is still running, this step does what step 3 does and keeps the byte at
    // 2. Once it has ended, part 0x201 is selected on both objects, pinned first.
    step2:
        // An absent following object counts as ended.
        if (following() != 0 && !ended(following())) goto step3;
        if (absent(pinned(), "no pinned effect object")) goto step2_following;
        if (!select_part(pinned(), 0x201, 0, 0xB0EC8, 0xB0EE0, 0xB0EF4)) return;
        goto step2_following;
    case 0xB0EC8:
        if (!select_part(pinned(), 0x201, 1, 0xB0EC8, 0xB0EE0, 0xB0EF4)) return;
        goto step2_following;
    case 0xB0EE0:
        if (!select_part(pinned(), 0x201, 2, 0xB0EC8, 0xB0EE0, 0xB0EF4)) return;
        [[fallthrough]];
    case 0xB0EF4:
    step2_following:
        if (absent(following(), "no following effect object")) goto step2_done;
        if (!select_part(following(), 0x201, 0, 0xB0F04, 0xB0F18, 0xB0F2C)) return;
        goto step2_done;
    case 0xB0F04:
        if (!select_part(following(), 0x201, 1, 0xB0F04, 0xB0F18, 0xB0F2C)) return;
        goto step2_done;
    case 0xB0F18:
        if (!select_part(following(), 0x201, 2, 0xB0F04, 0xB0F18, 0xB0F2C)) return;
        [[fallthrough]];
    case 0xB0F2C:
    step2_done:
        // Goes on into step 3 at once, so the following object is also moved in the update that
        // changes the part.
        set_step(3);
        goto step3;
    // ---- 3: part 0x201 shown until a script asks for the end
    case 0xB0F34:
    case 0xB0F38:
    // Nothing in this function moves the byte on from 3; the step repeats until the field is set
    // from elsewhere.
    step3:
        if (!follow(0, 0xB0F40, 0xB0F58)) return;
        goto bundle_step;
    case 0xB0F40:
        if (!follow(1, 0xB0F40, 0xB0F58)) return;
        goto bundle_step;
    case 0xB0F58:
        if (!follow(2, 0xB0F40, 0xB0F58)) return;
        goto bundle_step;
    // ---- 4: part 0x202 on the following object
    case 0xB0F68:
    // The pinned object is left on its current part. If the following object is absent the step
    // still advances, and step 5 then treats the effect as ended.
    step4:
        if (absent(following(), "no following effect object")) goto step4_done;
        if (!select_part(following(), 0x202, 0, 0xB0F78, 0xB0F8C, 0xB0FA0)) return;
        goto step4_follow;
    case 0xB0F78:
        if (!select_part(following(), 0x202, 1, 0xB0F78, 0xB0F8C, 0xB0FA0)) return;
        goto step4_follow;
    case 0xB0F8C:
        if (!select_part(following(), 0x202, 2, 0xB0F78, 0xB0F8C, 0xB0FA0)) return;
        [[fallthrough]];
    case 0xB0FA0:
    step4_follow:
        if (!follow(0, 0xB0FAC, 0xB0FC4)) return;
        goto step4_done;
    case 0xB0FAC:
        if (!follow(1, 0xB0FAC, 0xB0FC4)) return;
        goto step4_done;
    case 0xB0FC4:
        if (!follow(2, 0xB0FAC, 0xB0FC4)) return;
    step4_done:
        // The end test waits for the next update, after the bundle step has run with the new part.
        set_step(5);
        goto bundle_step;
    // ---- 5: part 0x202 plays; its end removes both objects
    case 0xB0FDC:
    step5:
        if (!follow(0, 0xB0FE8, 0xB1000)) return;
        goto step5_test;
    case 0xB0FE8:
        if (!follow(1, 0xB0FE8, 0xB1000)) return;
        goto step5_test;
    case 0xB1000:
        if (!follow(2, 0xB0FE8, 0xB1000)) return;
    step5_test:
        // The following object alone decides when the effect is over; the pinned one is removed
        // with it whatever its own animation is doing.
        if (following() != 0 && !ended(following())) goto bundle_step;
        psp_set_args(bundle(), following());
        if (psp_call_ret(gfx_display::UNLINK_OBJECT, 0xB102C)) return;
        [[fallthrough]];
    case 0xB102C:
        // Cleared after the unlink, which needed the pointer as its argument. The same order holds
        // for the pinned object below.
        psp_write32(self() + MAC_FOLLOWING, 0);
        psp_set_args(bundle(), pinned());
        if (psp_call_ret(gfx_display::UNLINK_OBJECT, 0xB103C)) return;
        [[fallthrough]];
    case 0xB103C:
        psp_write32(self() + MAC_PINNED, 0);
        // With the byte at 0 later updates skip the effect until a step is set again.
        set_step(0);
        [[fallthrough]];
    case 0xB1044:
    // The paths of state 2 that do not unwind meet here, so the bundle is stepped once per update,
    // after any part change or move.
    bundle_step:
        R[PSP_A0] = bundle();
        if (psp_call_ret(gfx_bundles::UPDATE, 0xB104C)) return;
        [[fallthrough]];
    case 0xB104C:
        release_frame();
        return;
    default:
        psp_unresumable_entry(entry);
    }
}
void psp_func_000B0D00() { psp_body_000B0D00(0xB0D00); }
// As in the set-up, each listed address becomes a function that re-enters the body at its own
// case.
#define MPD_TAIL_AT(a) void psp_at_##a() { psp_body_000B0D00(0x##a); }
MPD_TAIL_ENTRIES(MPD_TAIL_AT)
#undef MPD_TAIL_AT
