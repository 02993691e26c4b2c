// The companion's per-frame update, first pieces: the entry, which waits in
// state 1 for the data file, the UI layers and the companion's own package,
// and the element set-up that runs once when all three are ready. The pieces
// share the entry's 80-byte frame and registers: s0 the companion, s1 the
// actor's element, s2 the target point, s3 the direction vector; the set-up
// keeps its loop counter in s4, the flags word's address in s5, the layer's
// bundle and then the picture child in s6, and 0.0, 48.0, 32.0 in f20, f22,
// f24. The tail (effects.cpp) closes the frame.
#include "guest/multiplayer/draw/draw.h"
#include "guest/data/tables/exports.h"
#include "guest/files/manager/exports.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/gfx/display/exports.h"
#include "guest/gfx/texture/exports.h"
#include "guest/inline/exports.h"
#include "guest/ui/layers/exports.h"

namespace {

uint32_t* R = psp_cpu.gpr;

uint32_t self() { return R[PSP_S0]; }
uint32_t mgr() { return psp_read32(self() + MAC_MGR); }
// The sum is cut to 16 bits and sign-extended before it goes to a call. In the binding loops
// follower A uses n from 0 to 2 and follower B n from 3 to 11.
uint32_t base_id(uint32_t n) { return psp_s16(psp_read16(self() + MAC_BASE) + n); }
uint32_t layer() { return psp_s16(psp_read16(self() + MAC_LAYER)); }

// Reads the state afresh, because the tail decides from a0 whether to do its state 2 work or just
// close the frame. Exits other than an unwind must come through here: a plain return would leave
// the frame open and the saved registers unrestored.
void to_tail() {
    R[PSP_A0] = psp_read32(self() + MAC_STATE);
    psp_func_000B0D00();
}

// Each pair is two signed halfwords, so n = 5 reads companion offsets 3224 and 3226. A true result
// means the call unwound: the caller must return at once, and ret names the entry where the work
// later resumes.
bool bind(uint32_t n, uint32_t ret) {
    const uint32_t pair = self() + MAC_PAIRS + 4 * n;
    psp_set_args(mgr(), base_id(n), psp_s16(psp_read16(pair)), psp_s16(psp_read16(pair + 2)));
    R[PSP_T0] = 0;
    return psp_call_ret(ui_layers::BIND_ELEMENT, ret);
}

// The picture steps of follower A's element ids base + n, by return address.
struct Picture {
    uint32_t restart, other_bundle, have_bundle, object, child, query, texture, skip, hide;
};
// The rows have no common stride: restart to restart is 0xC4 bytes from row 0 to 1 and 0xCC from
// row 1 to 2. The addresses therefore have to be listed and cannot be computed from n.
constexpr Picture k_pictures[3] = {
    {0xB08E0, 0xB0910, 0xB0914, 0xB0924, 0xB0938, 0xB0960, 0xB0978, 0xB097C, 0xB0984},
    {0xB09A4, 0xB09D4, 0xB09D8, 0xB09F0, 0xB0A04, 0xB0A2C, 0xB0A44, 0xB0A48, 0xB0A50},
    {0xB0A70, 0xB0AA0, 0xB0AA4, 0xB0ABC, 0xB0AD0, 0xB0AF8, 0xB0B10, 0xB0B14, 0xB0B1C},
};

// Stages of the set-up, each where one entry resumes.
enum Stage : uint32_t {
    // The order matters, since most stages fall through to the next one when their call returns
    // normally.
    BIND_A, BIND_A_NEXT, PIC_RESTART, PIC_SELECT, PIC_OTHER, PIC_HAVE, PIC_OBJECT, PIC_CHILD,
    PIC_QUERY, PIC_SKIP, PIC_DONE, PLACE_A, PLACE_A_SUB, PLACE_A_ADD, PLACE_A_JOIN, PLACED_A,
    CREATE_B, CREATED_B, RELINKED_B,
};

// Both coordinates lose their fraction toward zero. The call's result is dropped here, so callers
// must test psp_cpu.unwind themselves before going on.
void place(uint32_t pos, uint32_t ret) {
    psp_set_args(mgr(), mpd_trunc16(psp_read_f32(pos)), mpd_trunc16(psp_read_f32(pos + 4)));
    psp_call_ret(ui_layers::SET_CURRENT_OFFSET, ret);
}

} // namespace


// a0 companion, a1 target point, a2 direction vector, a3 the actor's element.
void psp_func_000B07A0() {
    R[PSP_SP] -= MCU_FRAME;
    const uint32_t sp = R[PSP_SP];
    // f20, f22 and f24 go to frame bytes 32 to 43 and s0 to s6 to bytes 44 to 71. They must be
    // saved before the assignments below overwrite them, and release_frame in the tail reads back
    // the same slots.
    for (int i = 0; i < 3; ++i) psp_write_f32(sp + MCU_SAVE_F + 4u * (uint32_t)i, psp_cpu.fpr[20 + 2 * i]);
    for (int i = 0; i < 7; ++i) psp_write32(sp + MCU_SAVE_S + 4u * (uint32_t)i, R[PSP_S0 + i]);
    psp_write32(sp + MCU_SAVE_RA, R[PSP_RA]);
    R[PSP_S0] = R[PSP_A0];
    R[PSP_S1] = R[PSP_A3];
    R[PSP_S2] = R[PSP_A1];
    R[PSP_S3] = R[PSP_A2];
    if (psp_read32(self() + MAC_STATE) != 1) { to_tail(); return; }
    // The three polls below run in this order on each update spent in state 1. A poll that is not
    // ready goes to the tail with the state unchanged, so the next update starts again from the
    // first. Note the senses: zero means wait for the first and third, nonzero for the second.
    psp_set_args(files_manager::globals::FILE_MANAGER, psp_read32(self() + MAC_REQUEST));
    if (psp_call_ret(files_manager::STATUS, 0xB07FC)) return;
    if (R[PSP_V0] == 0) { to_tail(); return; }
    R[PSP_A0] = mgr();
    if (psp_call_ret(ui_layers::LOADING, 0xB080C)) return;
    if (R[PSP_V0] != 0) { to_tail(); return; }
    psp_set_args(self() + MAC_BUNDLE, 0);
    if (psp_call_ret(gfx_bundles::LOAD_STEP, 0xB081C)) return;
    if (R[PSP_V0] == 0) { to_tail(); return; }
    psp_set_args(mgr(), layer(), MPD_NAME_FOLLOWER_A, 0);
    R[PSP_T0] = 1;
    if (psp_call_ret(ui_layers::CREATE_IN_LAYER, 0xB0840)) return;
    // Stored before the test below, so a failed creation leaves 0 in the field as the mark of a
    // missing follower.
    psp_write32(self() + MAC_HANDLE_A, R[PSP_V0]);
    // These constants and s4, s5 are set before the handle is tested because follower B's placing
    // reads f20, f22 and f24 even when follower A is missing.
    psp_cpu.fpr[20] = 0.0f;
    psp_cpu.fpr[22] = 48.0f;
    psp_cpu.fpr[24] = 32.0f;
    R[PSP_S4] = 0;
    R[PSP_S5] = self() + MAC_FLAGS;
    if (R[PSP_V0] == 0) {
        // No element for follower A: nothing of A is bound, pictured or placed.
        mpd_guard("follower A has no element");
        // Enters at the stage after A's placing, so the 0x2 flag call and the whole of follower
        // B's set-up still run.
        psp_body_000B0874(0xB0BC8);
        return;
    }
    psp_set_args(mgr(), 1200);
    if (psp_call_ret(ui_layers::SET_CURRENT_PRIORITY, 0xB0850)) return;
    R[PSP_A0] = base_id(0);
    R[PSP_A1] = mgr();
    psp_func_000B0874();
}

// Runs follower A's set-up as a stage machine. The entry address picks the stage that follows the
// call which has just returned, whose result is still in v0. Values needed across a call sit in
// guest registers or companion fields, since C++ locals are lost on an unwind; n is the exception
// and is recovered from the address.
void psp_body_000B0874(uint32_t entry) {
    Stage st = BIND_A;
    uint32_t n = 0;
    switch (entry) {
    case 0xB0874: st = BIND_A; break;
    case 0xB08B0: st = BIND_A_NEXT; break;
    case 0xB0B64: st = PLACE_A_SUB; break;
    case 0xB0B84: st = PLACE_A_ADD; break;
    case 0xB0B88: st = PLACE_A_JOIN; break;
    case 0xB0BC8: st = PLACED_A; break;
    case 0xB0BD8: st = CREATE_B; break;
    case 0xB0BF4: st = CREATED_B; break;
    case 0xB0C04: st = RELINKED_B; break;
    default: {
        bool found = false;
        // The loop's own increment still runs after a match, which the decrement below undoes. For
        // 0xB09F0, row 1's object address, n is 1 at the match, 2 on leaving the loop and 1 again
        // afterwards.
        for (n = 0; n < 3 && !found; ++n) {
            const Picture& p = k_pictures[n];
            found = true;
            if (entry == p.restart) st = PIC_SELECT;
            else if (entry == p.other_bundle) st = PIC_OTHER;
            else if (entry == p.have_bundle) st = PIC_HAVE;
            else if (entry == p.object) st = PIC_OBJECT;
            else if (entry == p.child) st = PIC_CHILD;
            else if (entry == p.query) st = PIC_QUERY;
            else if (entry == p.texture || entry == p.skip) st = PIC_SKIP;
            else if (entry == p.hide) st = PIC_DONE;
            else found = false;
        }
        if (!found) psp_unresumable_entry(entry);
        --n;
    }
    }
    for (;;) {
        psp_preempt_check();
        // Chosen once per pass from the current n. A stage that changes n must therefore break and
        // come round again, not fall through, or it would use the previous element's return
        // addresses.
        const Picture& p = k_pictures[n < 3 ? n : 2];
        switch (st) {
        case BIND_A:
            // The counter is compared as a signed 16-bit value. Once ids 0 to 2 are bound, the
            // picture stages start over from element 0.
            if ((int16_t)R[PSP_S4] >= 3) { n = 0; st = PIC_RESTART; break; }
            if (bind((uint32_t)(int16_t)R[PSP_S4], 0xB08B0)) return;
            [[fallthrough]];
        case BIND_A_NEXT:
            // The count lives in s4, so a resume at 0xB08B0 carries on with the next id and does
            // not bind the same one twice.
            R[PSP_S4] = psp_s16(R[PSP_S4] + 1);
            st = BIND_A;
            break;
        case PIC_RESTART:
            psp_set_args(mgr(), base_id(n), 0);
            if (psp_call_ret(ui_layers::RESTART_ELEMENT, p.restart)) return;
            [[fallthrough]];
        case PIC_SELECT: {
            // The manager keeps one pointer per layer from byte 4 on, so layer 2 is read at byte
            // 12. It stays in v1 because the PIC_OTHER stage derives its address from it, also
            // when entered directly.
            R[PSP_V1] = psp_read32(mgr() + 4 + 4 * layer());
            const uint32_t loaded = psp_read32(R[PSP_V1] + 0xC64);
            if (loaded == 0) { st = PIC_OTHER; break; }
            R[PSP_S6] = loaded;
            st = PIC_HAVE;
            break;
        }
        case PIC_OTHER:
            // With a zero word at 0xC64, the bundle is the one embedded 4 bytes into the layer
            // record.
            R[PSP_S6] = R[PSP_V1] + 4;
            [[fallthrough]];
        case PIC_HAVE:
            psp_set_args(mgr(), base_id(n));
            if (psp_call_ret(ui_layers::ELEMENT_DISPLAY_OBJECT, p.object)) return;
            [[fallthrough]];
        case PIC_OBJECT:
            // A missing object, child or sprite costs this element its picture but nothing more:
            // PIC_SKIP still makes the shown call and the loop moves on.
            if (R[PSP_V0] == 0) {
                mpd_guard("an element id has no display object");
                st = PIC_SKIP;
                break;
            }
            psp_set_args(R[PSP_S6], R[PSP_V0], 0x20A, 0);
            if (psp_call_ret(gfx_display::FIND_CHILD_BY_LABEL, p.child)) return;
            [[fallthrough]];
        case PIC_CHILD:
            if (R[PSP_V0] == 0 || psp_read32(R[PSP_V0] + gfx_display::child_element::SPRITE) == 0) {
                st = PIC_SKIP;
                break;
            }
            // The bundle in s6 is finished with, so the register now carries the child across the
            // record query.
            R[PSP_S6] = R[PSP_V0];
            psp_set_args(data_tables::globals::GAME_DATABASE, 0x13, psp_read8(self() + MAC_DB_KEY));
            if (psp_call_ret(data_tables::QUERY_RECORD, p.query)) return;
            [[fallthrough]];
        case PIC_QUERY:
            // The query's answer is picked up through the Q_REC88 pointer, not from v0; the word
            // at byte 68 of that record is the hash to load.
            psp_set_args(psp_read32(R[PSP_S6] + gfx_display::child_element::SPRITE),
                         psp_read32(psp_read32(data_tables::globals::Q_REC88) + 68), psp_read32(self() + MAC_REQUEST));
            if (psp_call_ret(gfx_texture::TEXTURE_LOAD_BY_HASH, p.texture)) return;
            [[fallthrough]];
        case PIC_SKIP:
            psp_set_args(mgr(), 0);
            if (psp_call_ret(ui_layers::SET_CURRENT_SHOWN, p.hide)) return;
            [[fallthrough]];
        case PIC_DONE:
            // Elements 0 and 1 loop back with the next n; element 2 falls through to the placing.
            if (n < 2) { ++n; st = PIC_RESTART; break; }
            [[fallthrough]];
        case PLACE_A: {
            const uint32_t s = self();
            mpd_copy_f32(s + MAC_POS_A, R[PSP_S2], 3);
            const float fx = psp_read_f32(R[PSP_S3]);
            const float zero = psp_cpu.fpr[20];
            // A positive x direction takes 16 off, a negative one adds 16 and exactly zero does
            // neither. With the target at x 200, the final x after the 48 below is 136, 168 or
            // 152. A NaN fails the comparison and goes the subtracting way.
            if (!(zero >= fx)) { st = PLACE_A_SUB; break; }
            if (zero > fx) { st = PLACE_A_ADD; break; }
            st = PLACE_A_JOIN;
            break;
        }
        case PLACE_A_SUB:
            psp_write_f32(self() + MAC_POS_A, psp_read_f32(self() + MAC_POS_A) - 16.0f);
            st = PLACE_A_JOIN;
            break;
        case PLACE_A_ADD:
            psp_write_f32(self() + MAC_POS_A, psp_read_f32(self() + MAC_POS_A) + 16.0f);
            [[fallthrough]];
        case PLACE_A_JOIN: {
            const uint32_t s = self();
            // Height loses 72 and then 48, so a target y of 150 ends at 30. The result stays in
            // the companion as floats; place only passes on truncated copies.
            psp_write_f32(s + MAC_POS_A + 4, psp_read_f32(s + MAC_POS_A + 4) - 72.0f);
            psp_write_f32(s + MAC_POS_A, psp_read_f32(s + MAC_POS_A) - psp_cpu.fpr[22]);
            psp_write_f32(s + MAC_POS_A + 4, psp_read_f32(s + MAC_POS_A + 4) - psp_cpu.fpr[22]);
            place(s + MAC_POS_A, 0xB0BC8);
            if (psp_cpu.unwind) return;
            [[fallthrough]];
        }
        case PLACED_A:
            psp_set_args(self() + MAC_FLAGS, 0x2, 0);
            if (psp_call_ret(inlined::SET_FLAGS32, 0xB0BD8)) return;
            [[fallthrough]];
        case CREATE_B:
            psp_set_args(mgr(), layer(), MPD_NAME_FOLLOWER_B, 0);
            R[PSP_T0] = 1;
            if (psp_call_ret(ui_layers::CREATE_IN_LAYER, 0xB0BF4)) return;
            [[fallthrough]];
        case CREATED_B:
            // Also the resume point after the creation, so v0 must still hold its result here.
            psp_write32(self() + MAC_HANDLE_B, R[PSP_V0]);
            if (R[PSP_V0] == 0) {
                // No element for follower B: none of B's ids is bound and B is not placed.
                mpd_guard("follower B has no element");
                // Skips the binding, B's offset and its position, but still makes the 0x8 flag
                // call and advances the state, so the set-up is not repeated for a missing
                // follower.
                psp_body_000B0C0C(0xB0CE0);
                return;
            }
            psp_set_args(mgr(), 1000);
            if (psp_call_ret(ui_layers::SET_CURRENT_PRIORITY, 0xB0C04)) return;
            [[fallthrough]];
        case RELINKED_B:
            // Follower B's pairs follow A's three, so its loop starts at 3 and the limit of 12
            // uses up the table.
            R[PSP_S4] = 3;
            R[PSP_A0] = mgr();
            psp_func_000B0C0C();
            return;
        }
    }
}
void psp_func_000B0874() { psp_body_000B0874(0xB0874); }
// Gives each listed resume address a function of its own that re-enters the body with that
// address.
#define MPD_SETUP_AT(a) void psp_at_##a() { psp_body_000B0874(0x##a); }
MPD_SETUP_A_ENTRIES(MPD_SETUP_AT)
#undef MPD_SETUP_AT

void psp_body_000B0C0C(uint32_t entry) {
    switch (entry) {
    case 0xB0C0C:
        for (;;) {
            if ((int16_t)R[PSP_S4] >= 12) break;
            if (bind((uint32_t)(int16_t)R[PSP_S4], 0xB0C3C)) return;
            [[fallthrough]];
    // This label sits inside the loop on purpose: a resume after a bind lands on the increment and
    // then continues the loop as if it had never left.
    case 0xB0C3C:
            R[PSP_S4] = psp_s16(R[PSP_S4] + 1);
            psp_preempt_check();
        }
        {
            const uint32_t s = self();
            psp_write16(s + MAC_OFFSET_B, 3);
            mpd_copy_f32(s + MAC_POS_B, R[PSP_S2], 3);
            // Unlike follower A there are just two outcomes: a positive x direction takes 32 off,
            // while zero or negative adds 32. From a target x of 200 the final x is 120 or 184.
            if (!(psp_cpu.fpr[20] >= psp_read_f32(R[PSP_S3]))) {
                psp_write_f32(s + MAC_POS_B, psp_read_f32(s + MAC_POS_B) - psp_cpu.fpr[24]);
                goto joined;
            }
        }
        [[fallthrough]];
    case 0xB0C94:
        psp_write_f32(self() + MAC_POS_B, psp_read_f32(self() + MAC_POS_B) + psp_cpu.fpr[24]);
        [[fallthrough]];
    case 0xB0C98:
    joined: {
        const uint32_t s = self();
        // Height loses 88 and then 48, so a target y of 150 ends at 14, which is 16 above follower
        // A.
        psp_write_f32(s + MAC_POS_B + 4, psp_read_f32(s + MAC_POS_B + 4) - 88.0f);
        psp_write_f32(s + MAC_POS_B, psp_read_f32(s + MAC_POS_B) - psp_cpu.fpr[22]);
        psp_write_f32(s + MAC_POS_B + 4, psp_read_f32(s + MAC_POS_B + 4) - psp_cpu.fpr[22]);
        place(s + MAC_POS_B, 0xB0CE0);
        if (psp_cpu.unwind) return;
        [[fallthrough]];
    }
    case 0xB0CE0:
        psp_set_args(self() + MAC_FLAGS, 0x8, 0);
        if (psp_call_ret(inlined::SET_FLAGS32, 0xB0CF0)) return;
        [[fallthrough]];
    case 0xB0CF0:
        // Advancing the state comes last, after both followers are dealt with. The tail then reads
        // the state again, so it acts on the new value within this same update.
        psp_set_args(self() + MAC_STATE, 0);
        if (psp_call_ret(inlined::STEP2_ADVANCE, 0xB0CFC)) return;
        psp_func_000B0CFC();
        return;
    default:
        psp_unresumable_entry(entry);
    }
}
void psp_func_000B0C0C() { psp_body_000B0C0C(0xB0C0C); }
#define MPD_SETUP_AT(a) void psp_at_##a() { psp_body_000B0C0C(0x##a); }
MPD_SETUP_B_ENTRIES(MPD_SETUP_AT)
#undef MPD_SETUP_AT

void psp_func_000B0CFC() { to_tail(); }
