// The room scripts' four placement commands on the current scene, with the
// character code resolver and the placement position setter they share.
#include "guest/multiplayer/scene/room.h"
#include "guest/register.h"
#include "guest/multiplayer/draw/exports.h"

using namespace room;

namespace {

// One counter per kind of refusal, kept on the host side and zeroed by refusals_reset.
uint32_t g_refused[REFUSALS];

constexpr uint32_t RESOLVE = 0x23190, SETTER = 0x2328C;

// Sign-extends the low 12 bits and ignores the rest: 0x7FF stays 2047, 0x800 becomes -2048 and
// 0xFFF becomes -1.
inline uint32_t sx12(uint32_t v) { return (uint32_t)((int32_t)(v << 20) >> 20); }

// The resolver is a leaf: its jump-table arms set v0 and leave through the
// one return.
void resolve_body(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    if (entry == RESOLVE) {
        const uint32_t code = r[PSP_A1] & 0xFFFF;
        // Only codes 256 to 265 are looked up. The subtraction is unsigned, so a code below 256
        // wraps to a huge number and is returned unchanged, as are codes from 266 up.
        if (code - 256 >= 10) {
            r[PSP_V0] = code;
            psp_return();
            return;
        }
        entry = psp_read32(RESOLVE_TABLE + 4 * (code - 256));
    }
    // The comparison is signed, so a negative variable also counts as the first choice.
    const bool first_choice = (int32_t)psp_read32(data_progress::globals::SCRIPT_VAR_63) < 2;
    switch (entry) {
    // This arm and the next mirror each other: with the variable at 0 they give 0x65 and 0x66,
    // with 2 they give 0x66 and 0x65.
    case 0x231BC: r[PSP_V0] = first_choice ? 0x65 : 0x66; break;
    case 0x231E0: r[PSP_V0] = first_choice ? 0x66 : 0x65; break;
    case 0x23204: case 0x23214: case 0x23224: case 0x23234:
    case 0x23244: case 0x23254: case 0x23264: case 0x23274:
        // The eight arms lie 16 bytes apart, so the address yields the index: 0x23204 reads
        // halfword 0 and 0x23274 reads halfword 7.
        r[PSP_V0] = psp_read16(data_progress::globals::PM_BLOCK_10 + 2 * ((entry - 0x23204) / 16));
        break;
    default:
        // A table address that is none of these arms is passed on with the registers as they are.
        // There is no psp_return here, because the code dispatched to takes over the return.
        psp_dispatch(entry);
        return;
    }
    psp_return();
}

} // namespace

namespace room {

void refuse(Refusal what, uint32_t value) {
    // The texts must stay in the order of the Refusal enum, which indexes them.
    static const char* const kWhat[REFUSALS] = {"script index outside 1..18", "spot past the spot tables"};
    // Only the first refusal of a kind is logged until the next reset, so a script that repeats a
    // bad step every frame does not flood the log.
    if (g_refused[what]++ == 0) psp_log("mpscene: %s (%d); step refused\n", kWhat[what], (int32_t)value);
}
uint32_t refusals(Refusal what) { return g_refused[what]; }
void refusals_reset() {
    for (uint32_t& n : g_refused) n = 0;
}

} // namespace room

namespace {
const GuestHostState k_host_state(room::refusals_reset);
}

void psp_func_00023190() { resolve_body(RESOLVE); }
// An arm entered by its own address skips the range check and the table and goes directly to its
// case.
#define ROOM_RESOLVE_ARM(a) \
    void psp_at_##a() { resolve_body(0x##a); }
ROOM_RESOLVE_CASES(ROOM_RESOLVE_ARM)

void psp_func_0002328C() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t n = r[PSP_A1] & 0xFF;
    // Index 0 would write into the scene's class-table pointer.
    if (n < 1 || n > PLACEMENTS) {
        refuse(REFUSE_INDEX, n);
        psp_return();
        return;
    }
    // Script indices start at 1 and placements at 0, so index 18 addresses placement 17.
    const uint32_t rec = placement(r[PSP_A0], n - 1);
    const int32_t y = (int16_t)r[PSP_A3];
    const int32_t x = (int16_t)r[PSP_A2];
    // A non-negative y means x and y are a position. With a negative y, x is a spot number from 0
    // to 21 instead, and a number outside that range leaves the placement as it was.
    if (y >= 0) {
        psp_write16(rec + PL_X, (uint32_t)x);
        psp_write16(rec + PL_Y, (uint32_t)y);
    } else if (x < 0 || (uint32_t)x >= SPOTS) {
        refuse(REFUSE_SPOT, (uint32_t)x);
    } else {
        // The spot tables hold signed 12-bit values in units of 16, so an entry of 10 becomes
        // position 160.
        psp_write16(rec + PL_X, sx12(psp_read16(SPOT_X + 2 * (uint32_t)x)) * 16);
        psp_write16(rec + PL_Y, sx12(psp_read16(SPOT_Y + 2 * (uint32_t)x)) * 16);
    }
    psp_return();
}

void psp_func_00023300() {
    constexpr uint32_t F = 0x23300;
    uint32_t* r = psp_cpu.gpr;
    // Kept in a host variable because this function builds no guest frame and the two calls below
    // need the register for their own return address.
    const uint32_t ra = r[PSP_RA];
    const uint32_t scene = r[PSP_A0], n = r[PSP_A1] & 0xFF, code = r[PSP_A2] & 0xFFFF;
    const uint32_t x = psp_s16(r[PSP_A3]), y = psp_s16(r[PSP_T0]), third = r[PSP_T1] & 0xFFFF;
    // Tested here although the setter tests it too, since the option and code bytes are written
    // before the setter runs.
    if (n < 1 || n > PLACEMENTS) {
        refuse(REFUSE_INDEX, n);
        psp_return_to(ra);
        return;
    }
    const uint32_t rec = placement(scene, n - 1);
    // Judged on the code as the script gave it, before it is resolved: 5 stores 1, while 256
    // stores 0 even if it resolves to a small code.
    psp_write8(rec + PL_OPTION, code < 256 ? 1 : 0);
    psp_set_args(scene, code);
    if (psp_call_fn_site(psp_func_00023190, F, 1)) return;
    psp_write8(rec + PL_CODE, psp_v0() & 0xFF);
    psp_set_args(scene, n, x, y);
    if (psp_call_fn_site(psp_func_0002328C, F, 2)) return;
    // Written even when the setter has refused the spot.
    psp_write16(rec + PL_THIRD, third);
    psp_return_to(ra);
}

// Opcodes 180 to 182 share one shape: resolve the code, then visit all 18
// placements in order and act on each that carries it. The 32-byte frame
// holds s0 = scene, s1 = k, s2 = the resolved code, s3 and s4 = the two
// operands (+0..+16) and ra at +20; the loop entries resume from it.
namespace {

enum Act { PLACE, ANIMATE, WALK };
struct Command {
    uint32_t start, loop;
    Act act;
};
// Each command pairs its start address with the head of its loop; the shared body compares its
// entry with the start to tell a fresh call from a resumed one.
constexpr Command kPlace{0x23440, 0x2347C, PLACE};
constexpr Command kAnimate{0x234D8, 0x23520, ANIMATE};
constexpr Command kWalk{0x23370, 0x233C8, WALK};
constexpr uint32_t CMD_FRAME = 32;

void command_body(const Command& c, uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    if (entry == c.start) {
        psp_frame_enter(CMD_FRAME, 5, 0, 20);
        r[PSP_S0] = r[PSP_A0];
        r[PSP_S3] = psp_s16(r[PSP_A2]);
        r[PSP_S4] = psp_s16(r[PSP_A3]);
        // The code is resolved once, before the loop, so all 18 placements are compared with the
        // same value.
        psp_set_args(r[PSP_S0], r[PSP_A1] & 0xFFFF);
        if (psp_call_fn_site(psp_func_00023190, c.start, 1)) return;
        r[PSP_S2] = psp_v0();
        r[PSP_S1] = 0;
    }
    while (r[PSP_S1] < PLACEMENTS) {
        const uint32_t k = r[PSP_S1];
        const uint32_t rec = placement(r[PSP_S0], k);
        // The resolved code is compared whole: above 255 it matches nothing.
        if (psp_read8(rec + PL_CODE) == r[PSP_S2]) {
            // For PLACE and WALK the setter updates the placement first and the actor then reads
            // it back, so a spot number has already become a position. ANIMATE leaves the
            // placement alone and hands its operands straight to the actor.
            if (c.act != ANIMATE) {
                psp_set_args(r[PSP_S0], k + 1, r[PSP_S3], r[PSP_S4]);
                if (psp_call_fn_site(psp_func_0002328C, c.start, 2)) return;
            }
            const uint32_t a = actor(r[PSP_S0], r[PSP_S1]);
            const uint32_t p = placement(r[PSP_S0], r[PSP_S1]);
            if (c.act == PLACE) {
                psp_write_f32(a + multiplayer_draw::player_actor::POS_Y, (float)psp_read16(p + PL_Y));
                psp_write_f32(a + multiplayer_draw::player_actor::POS_X, (float)psp_read16(p + PL_X));
            } else if (c.act == ANIMATE) {
                psp_set_args(a, r[PSP_S3], r[PSP_S4]);
                if (psp_call_site(multiplayer_draw::ACTOR_SHOW_POSE_CODE, c.start, 3)) return;
            } else {
                psp_set_args(a, psp_s16(psp_read16(p + PL_X)), psp_s16(psp_read16(p + PL_Y)));
                if (psp_call_site(multiplayer_draw::ACTOR_SET_WALK_TARGET, c.start, 3)) return;
            }
        }
        // The step comes before the preemption check, so an entry at the loop head does not act
        // twice on one placement.
        r[PSP_S1] += 1;
        psp_preempt_check();
    }
    psp_frame_leave(CMD_FRAME, 5, 0, 20);
    psp_return();
}

} // namespace

void psp_func_00023440() { command_body(kPlace, kPlace.start); }
void psp_at_0002347C() { command_body(kPlace, kPlace.loop); }
void psp_func_000234D8() { command_body(kAnimate, kAnimate.start); }
void psp_at_00023520() { command_body(kAnimate, kAnimate.loop); }
void psp_func_00023370() { command_body(kWalk, kWalk.start); }
void psp_at_000233C8() { command_body(kWalk, kWalk.loop); }
