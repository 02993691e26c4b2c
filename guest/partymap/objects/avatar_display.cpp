// What the player sees of the party avatar: the motion and facing its
// figure shows, whether it is on its way to a target, and where on the
// screen and in which draw order the figure stands.
#include "guest/partymap/objects/avatar.h"
#include "guest/ui/layers/exports.h"

using namespace pma;

namespace {

// An up component wins over a sideways one; a zero vector faces down.
uint32_t facing_code(uint32_t av) {
    const float fx = psp_read_f32(av + AV_FACING_X);
    const float fy = psp_read_f32(av + AV_FACING_Y);
    if (fy < 0.0f) return FACE_UP;
    if (fx < 0.0f) return FACE_LEFT;
    if (fx > 0.0f) return FACE_RIGHT;
    return FACE_DOWN;
}

inline bool directional(uint32_t motion) { return motion == SET_FIRST || motion == SET_SECOND; }

inline uint32_t element_base(uint32_t av) { return psp_read16(av + AV_BASE_ELEMENT) & 0xFF; }

} // namespace

// Display update: a0 = avatar. The return points (after the end test of
// the single motion on show, after the motion count, after the restart)
// find the avatar in s0 with the frame open.
void psp_body_000A4AFC(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    switch (entry) {
    case 0x000A4AFC: break;
    case 0x000A4B00: goto after_end_test;
    case 0x000A4B04: goto after_count;
    default: goto after_restart;
    }
    {
        psp_frame_enter(AV_FRAME, 1, 0, 4);
        r[PSP_S0] = r[PSP_A0];
        const uint32_t av = r[PSP_S0];
        const uint32_t shown = psp_read32(av + AV_SHOWN);
        if (directional(shown)) goto choose;
        psp_set_args(psp_read32(av + AV_LAYERS), psp_s16(element_base(av) + shown));
        psp_call_addr_at(ui_layers::ELEMENT_AT_END, 0x000A4B00);
        if (psp_cpu.unwind) return;
    }
after_end_test:
    if (r[PSP_V0] == 0) goto done; // the single motion still runs
choose: {
    const uint32_t av = r[PSP_S0];
    const uint32_t k = facing_code(av);
    if ((uint32_t)(int32_t)(int8_t)psp_read8(av + AV_FACING_CODE) == k &&
        psp_read32(av + AV_SHOWN) == psp_read32(av + AV_MOTION))
        goto done;
    // Only an entry the figure build bound may be restarted: ask how many
    // it binds.
    const uint32_t vt = psp_read32(av + multiplayer_draw::character_actor::CLASS);
    r[PSP_A0] = av + psp_s16(psp_read16(vt + multiplayer_draw::character_actor::VT_MOTION_COUNT));
    psp_call_addr_at(psp_read32(vt + multiplayer_draw::character_actor::VT_MOTION_COUNT + 4), 0x000A4B04);
    if (psp_cpu.unwind) return;
}
after_count: {
    const uint32_t av = r[PSP_S0];
    const uint32_t k = facing_code(av);
    const uint32_t motion = psp_read32(av + AV_MOTION);
    const uint32_t entry_no = motion + (directional(motion) ? k : 0);
    const int32_t count = (int32_t)r[PSP_V0];
    if (entry_no >= multiplayer_draw::character_actor::POSE_COUNT || (int32_t)entry_no >= count) {
        guard(GUARD_UNBOUND_MOTION, "avatar motion without a bound element: current motion kept");
        goto done;
    }
    psp_write32(av + AV_SHOWN, motion);
    psp_write8(av + AV_FACING_CODE, k);
    psp_set_args(psp_read32(av + AV_LAYERS), psp_s16(element_base(av) + entry_no), 0);
    psp_call_addr_at(ui_layers::RESTART_ELEMENT, 0x000A4B08);
    if (psp_cpu.unwind) return;
}
after_restart: {
    const uint32_t av = r[PSP_S0];
    if (!directional(psp_read32(av + AV_MOTION))) {
        psp_write_f32(av + AV_FACING_X, 0.0f);
        psp_write_f32(av + AV_FACING_Y, 1.0f);
    }
}
done:
    psp_frame_leave(AV_FRAME, 1, 0, 4);
    psp_return();
}
void psp_func_000A4AFC() { psp_body_000A4AFC(0x000A4AFC); }
void psp_at_000A4B00() { psp_body_000A4AFC(0x000A4B00); }
void psp_at_000A4B04() { psp_body_000A4AFC(0x000A4B04); }
void psp_at_000A4B08() { psp_body_000A4AFC(0x000A4B08); }

// Moving query: a0 = avatar; an unordered pair counts as different.
void psp_body_000A4C24(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    if (entry == 0x000A4C24) {
        const uint32_t av = r[PSP_A0];
        const bool moving = !(psp_read_f32(av + AV_TARGET_X) == psp_read_f32(av + AV_TILE_X)) ||
                            !(psp_read_f32(av + AV_TARGET_Y) == psp_read_f32(av + AV_TILE_Y));
        entry = moving ? 0x000A4C5C : 0x000A4C64;
    }
    r[PSP_V0] = entry == 0x000A4C5C ? 1 : 0;
    psp_return();
}
void psp_func_000A4C24() { psp_body_000A4C24(0x000A4C24); }
void psp_at_000A4C5C() { psp_body_000A4C24(0x000A4C5C); }
void psp_at_000A4C64() { psp_body_000A4C24(0x000A4C64); }

namespace {

// The sway eases 4 pixels a call: toward +16 while facing left or straight
// up or down, toward -16 while facing right, back to 0 without the flag.
void ease_sway(uint32_t av, uint32_t flag, int32_t s) {
    const uint32_t at = av + AV_SWAY;
    auto now = [at] { return (int32_t)(int16_t)psp_read16(at); };
    if (flag != 0) {
        if (!(psp_read_f32(av + AV_FACING_X) > 0.0f)) {
            psp_write16(at, (uint32_t)(s + SWAY_STEP));
            if (now() >= SWAY_LIMIT) psp_write16(at, (uint32_t)SWAY_LIMIT);
        } else {
            psp_write16(at, (uint32_t)(s - SWAY_STEP));
            if (now() < -(SWAY_LIMIT - 1)) psp_write16(at, (uint32_t)-SWAY_LIMIT);
        }
    } else if (s > 0) {
        psp_write16(at, (uint32_t)(s - SWAY_STEP));
        if (now() <= 0) psp_write16(at, 0);
    } else if (s < 0) {
        psp_write16(at, (uint32_t)(s + SWAY_STEP));
        if (now() >= 0) psp_write16(at, 0);
    }
}

} // namespace

// Layout: a0 = avatar, a1 = sway flag. The position comes from the fields
// as they are on entry; the sway eased here shows from the next call on.
// The return points find the avatar in s0 with the frame open.
void psp_body_000A4C6C(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    switch (entry) {
    case 0x000A4C6C: break;
    case 0x000A4C70: goto after_position;
    default: goto done;
    }
    {
        psp_frame_enter(AV_FRAME, 1, 0, 4);
        r[PSP_S0] = r[PSP_A0];
        const uint32_t av = r[PSP_S0];
        const int32_t s = (int16_t)psp_read16(av + AV_SWAY);
        const float x =
            ((psp_read_f32(av + AV_TILE_X) * PITCH_X + ORIGIN_X) + psp_read_f32(av + AV_OFFSET_X)) + (float)s;
        const float y = (psp_read_f32(av + AV_TILE_Y) * PITCH_Y + ORIGIN_Y) + psp_read_f32(av + AV_OFFSET_Y);
        ease_sway(av, r[PSP_A1], s);
        psp_set_args(psp_read32(av + AV_LAYERS), psp_s16(psp_trunc_w_s(x)), psp_s16(psp_trunc_w_s(y)));
        psp_call_addr_at(ui_layers::SET_CURRENT_OFFSET, 0x000A4C70);
        if (psp_cpu.unwind) return;
    }
after_position: {
    const uint32_t av = r[PSP_S0];
    const uint32_t row = psp_trunc_w_s(psp_read_f32(av + AV_TILE_Y));
    psp_set_args(psp_read32(av + AV_LAYERS), (DRAW_BASE - 4 * row) & 0xFFFF);
    psp_call_addr_at(ui_layers::SET_CURRENT_PRIORITY, 0x000A4C74);
    if (psp_cpu.unwind) return;
}
done:
    psp_frame_leave(AV_FRAME, 1, 0, 4);
    psp_return();
}
void psp_func_000A4C6C() { psp_body_000A4C6C(0x000A4C6C); }
void psp_at_000A4C70() { psp_body_000A4C6C(0x000A4C70); }
void psp_at_000A4C74() { psp_body_000A4C6C(0x000A4C74); }
