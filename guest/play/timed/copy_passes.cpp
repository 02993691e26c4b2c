// The copy passes of the notes (side and vertical copies of every part of
// every listed note under the play flags, three frames out of four) and the
// end-of-frame reset of the active list and the per-column judgement bytes.
//
// The pieces share one frame (112 bytes: the quad record at +0, s0-s5 at
// +80, ra at +104) and these registers: s0 = the owner, s1 = the node's
// display object, s2 = the current part, s3 = the node's link word (node
// + 12; the node's next pointer where a piece says so), s5 = the offset of
// the pass in 1/16 pixel.
#include "guest/play/timed/timed.h"
#include "guest/gfx/display/exports.h"
#include "guest/play/draw/exports.h"
#include "guest/play/judge/exports.h"
#include "guest/play/scene/exports.h"

namespace {

// Draws shifted copies of the parts of listed notes, then clears the active list and the judgement
// bytes. The walk goes node by node and part by part: a quad is built in the shared frame at the
// first offset, drawn, moved by its corners and drawn again, first sideways and then vertically.
// The clearing comes last because the walk reads the list. All pieces run through copy_body, which
// can be entered at inner addresses as long as the frame and saved registers are in place.
enum : uint32_t { CF_RECORD = 0, CF_SAVED = 80, CF_RA = 104, CF_SIZE = 112, CF_SAVED_COUNT = 6 };
// Node fields seen from its link word.
enum : uint32_t { LK_XSCALE = 20, LK_YSCALE = 24, LK_HEIGHT = 54, LK_KIND = 59, LK_STATE = 60 };

uint32_t rec() { return psp_cpu.gpr[PSP_SP] + CF_RECORD; }
// Drawing is left out when the counter is a multiple of 4: counter 8 gives false, while 9, 10 and
// 11 give true.
bool frame_drawn() {
    const uint32_t counter = psp_read32(psp_read32(psp_cpu.gpr[PSP_S0] + OW_PROGRESS) + 4);
    return (counter & 3) != 0;
}
// The quad of the current part shifted by (x, y); true when an unwind passes.
bool build(int32_t x, int32_t y, uint32_t fn, uint32_t site) {
    const uint32_t* r = psp_cpu.gpr;
    psp_set_args(tm_layer_bundle(r[PSP_S1]), r[PSP_S2], rec(), (uint32_t)x);
    // The vertical shift is the fifth argument and travels in t0, after the four that psp_set_args
    // places.
    psp_cpu.gpr[PSP_T0] = (uint32_t)y;
    return psp_call_site(gfx_display::BUILD_ELEMENT_QUAD, fn, site);
}
bool draw(uint32_t fn, uint32_t site) {
    const uint32_t* r = psp_cpu.gpr;
    // The texture comes from the part, so it is put into the record before the quad is drawn.
    psp_write32(rec() + QD_TEXTURE, psp_read32(r[PSP_S2] + gfx_display::child_element::SPRITE));
    psp_set_args(r[PSP_S0], rec());
    return psp_call_site(TM_QUAD_DRAW, fn, site);
}
// Moves one coordinate of all four corners, which lie 4 bytes apart: at = 0 shifts x and at = 2
// shifts y. The sums are stored as 16 bits.
void shift_corners(uint32_t at, int32_t by) {
    for (uint32_t k = 0; k < 4; ++k) {
        const uint32_t a = rec() + QD_CORNERS + 4 * k + at;
        psp_write16(a, (uint32_t)(tm_s16(a) + by));
    }
}
// Bit 0 of FLAGS_HIGH replaces the measured size with 384, which is 24 pixels in 1/16 pixel units.
uint32_t fixed_or(uint32_t value) {
    return (psp_read16(psp_cpu.gpr[PSP_S1] + gfx_display::display_object::FLAGS_HIGH) & 1) ? 384 : value;
}
int32_t corner2_y() { return tm_s16(rec() + QD_C2Y); }
int32_t cutoff() { return tm_s16(psp_cpu.gpr[PSP_S0] + OW_CUTOFF); }

void copy_body(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    switch (entry) {
    case TM_COPY_PASSES: {
        const uint32_t head = psp_read32(r[PSP_A0] + OW_LIST);
        psp_frame_enter(CF_SIZE, CF_SAVED_COUNT, CF_SAVED, CF_RA);
        r[PSP_S0] = r[PSP_A0];
        // An empty list skips both the copies and the two resets.
        if (head == 0) goto exit;
        // The mask joins 0x10000 and 0x8000, the side and vertical flags tested separately below.
        // A zero result skips the walk but still runs the resets.
        psp_set_args(psp_read32(r[PSP_S0] + OW_FLAGS_OBJECT), 0, 0x18000);
        psp_call_addr_at(play_draw::FLAGS_TEST, 0x6F4D4);
        if (psp_cpu.unwind) return;
    }
        [[fallthrough]];
    case 0x6F4D4:
        if (psp_v0() == 0) goto reset;
        r[PSP_S3] = psp_read32(r[PSP_S0] + OW_LIST);
        goto node_loop;
    case 0x6F4F8: goto node_test;
    case 0x6F510: goto part;
    case 0x6F5E4: goto side_second;
    case 0x6F60C: goto vertical;
    case 0x6F610: goto upward;
    case 0x6F6E0: goto upward_second;
    case 0x6F718: goto next_part;
    case 0x6F720: goto downward;
    case 0x6F784: goto downward_second;
    case 0x6F7B8: goto next_part;
    case 0x6F7BC: goto part_test;
    case 0x6F7C8: goto node_loop;
    case 0x6F7DC: goto reset;
    case 0x6F7E4: goto reset_judge;
    case 0x6F7EC: goto exit;
    default: psp_unresumable_entry(entry);
    }

node_loop: // s3 = the next node
    if (r[PSP_S3] == 0) goto reset;
    r[PSP_S1] = psp_read32(r[PSP_S3] + play_scene::play_element::OBJECT);
    // From here s3 points at the node's link word, not at the node, so the LK_ offsets apply and
    // next_node follows the link by reading through s3.
    r[PSP_S3] += TO_NEXT;
node_test:
    if (r[PSP_S1] == 0 || (r[PSP_S2] = psp_read32(r[PSP_S1] + gfx_display::display_object::CHILDREN)) == 0)
        goto next_node;
part:
    // This test and the LK_STATE test abandon the whole node, while the display flags between them
    // only move on to the next part.
    if (psp_read8(r[PSP_S3] + LK_KIND) != 0) goto next_node;
    if (psp_read16(r[PSP_S1] + gfx_display::display_object::FLAGS) &
        (0x8000 | gfx_display::display_object::FLAG_NO_CHILDREN))
        goto next_part;
    if (psp_read8(r[PSP_S3] + LK_STATE) != 0) goto next_node;
    if (tm_flag_test(r[PSP_S0], 0, 0x10000, 0x6F510, 1)) return;
    if (psp_v0() != 0) {
        {
            const float w = (float)(int32_t)fixed_or(psp_read32(r[PSP_S1] + gfx_display::display_object::RECT1_W));
            const float spread = psp_read_f32(psp_read32(r[PSP_S0] + OW_STATE) +
                                              play_context::play_state_record::FIELD_SCALE);
            // With width 384, spread 0.5 and scale 1.0 the offset is 192, or 12 pixels.
            r[PSP_S5] = (uint32_t)tm_trunc((spread * w) * psp_read_f32(r[PSP_S3] + LK_XSCALE));
        }
        if (!frame_drawn()) goto vertical;
        if (build((int32_t)r[PSP_S5], 0, 0x6F510, 2)) return;
        if (psp_v0() == 0) goto vertical;
        if (draw(0x6F510, 3)) return;
    side_second:
        // The quad already stands at +s5, so moving it by twice the offset mirrors it to -s5
        // without a second build: 192 - 384 = -192.
        shift_corners(0, -2 * (int32_t)r[PSP_S5]);
        if (draw(0x6F5E4, 1)) return;
    }
vertical: {
    if (tm_flag_test(r[PSP_S0], 0, 0x8000, 0x6F60C, 1)) return;
    if (psp_v0() == 0) goto next_part;
    const uint32_t g = fixed_or(psp_s16(psp_read16(r[PSP_S3] + LK_HEIGHT)));
    const float a = psp_read_f32(psp_read32(r[PSP_S0] + OW_STATE) + play_context::play_state_record::FIELD_SCALE_Y);
    // With height 384 and both scales 1.0, s is 384. The 64 added or subtracted below widens the
    // step by 4 pixels, giving 448 upward or -448 downward.
    const int32_t s = tm_trunc(((float)(int32_t)g * a) * psp_read_f32(r[PSP_S3] + LK_YSCALE));
    if (!frame_drawn()) goto next_part;
    // The sign of the field scale picks the direction. A negative scale gives a negative s5 in the
    // usual case, so the same negated shift then moves the copies down.
    if (a < 0.0f) {
        r[PSP_S5] = (uint32_t)(s - 64);
        goto downward;
    }
    r[PSP_S5] = (uint32_t)(s + 64);
}
upward:
    if (build(0, -(int32_t)r[PSP_S5], 0x6F610, 1)) return;
    if (psp_v0() == 0) goto next_part;
    // Copies may reach 1024 units, or 64 pixels, above the cutoff. If the first is beyond that,
    // the second is not tried.
    if (corner2_y() < cutoff() - 1024) goto next_part;
    if (draw(0x6F610, 2)) return;
upward_second:
    shift_corners(2, -(int32_t)r[PSP_S5]);
    if (corner2_y() < cutoff() - 1024) goto next_part;
    psp_write32(rec() + QD_TEXTURE, psp_read32(r[PSP_S2] + gfx_display::child_element::SPRITE));
    psp_set_args(r[PSP_S0], rec());
    // The return address here is next_part's own entry, so a resumed call carries on with the
    // following part.
    psp_call_addr_at(TM_QUAD_DRAW, 0x6F718);
    if (psp_cpu.unwind) return;
    goto next_part;
downward:
    if (build(0, -(int32_t)r[PSP_S5], 0x6F720, 1)) return;
    if (psp_v0() == 0) goto next_part;
    // A first copy at or past the cutoff is not drawn, yet the code still goes on to shift the
    // quad and test the second one.
    if (corner2_y() < cutoff() && draw(0x6F720, 2)) return;
downward_second:
    shift_corners(2, -(int32_t)r[PSP_S5]);
    if (corner2_y() < cutoff() && draw(0x6F784, 1)) return;
next_part:
    r[PSP_S2] = psp_read32(r[PSP_S2] + gfx_display::child_element::LINK);
part_test:
    // s2 already holds the next part here, so the entry at 0x6F7BC can repeat the test without
    // skipping one.
    psp_preempt_check();
    if (r[PSP_S2] != 0) {
        r[PSP_A0] = psp_read8(r[PSP_S3] + LK_KIND);
        goto part;
    }
next_node:
    r[PSP_S3] = psp_read32(r[PSP_S3]);
    goto node_loop;

reset:
    // Reached after the last node and also when neither copy flag is set, so a list that was not
    // empty is cleared even if nothing was drawn.
    r[PSP_A0] = r[PSP_S0];
    psp_call_addr_at(play_scene::LIST_CLEAR, 0x6F7E4);
    if (psp_cpu.unwind) return;
reset_judge:
    r[PSP_A0] = psp_read32(r[PSP_S0] + OW_JUDGE);
    if (psp_call_site(play_judge::LANE_BYTES_CLEAR, 0x6F7DC, 3)) return;
exit:
    // Closes the frame for every entry, which is why each one needs it open.
    psp_frame_leave(CF_SIZE, CF_SAVED_COUNT, CF_SAVED, CF_RA);
    psp_return();
}

} // namespace

// The one entry that opens the frame and takes the owner from a0; the others below take the owner
// from s0 or go straight to the exit.
void psp_func_0006F488() { copy_body(TM_COPY_PASSES); }
void psp_at_0006F4D4() { copy_body(0x6F4D4); }
void psp_at_0006F7EC() { copy_body(0x6F7EC); }
void psp_func_0006F4F8() { copy_body(0x6F4F8); }
void psp_func_0006F510() { copy_body(0x6F510); }
void psp_func_0006F5E4() { copy_body(0x6F5E4); }
void psp_func_0006F60C() { copy_body(0x6F60C); }
void psp_func_0006F610() { copy_body(0x6F610); }
void psp_func_0006F6E0() { copy_body(0x6F6E0); }
void psp_at_0006F718() { copy_body(0x6F718); }
void psp_func_0006F720() { copy_body(0x6F720); }
void psp_func_0006F784() { copy_body(0x6F784); }
void psp_func_0006F7B8() { copy_body(0x6F7B8); }
void psp_func_0006F7BC() { copy_body(0x6F7BC); }
void psp_func_0006F7C8() { copy_body(0x6F7C8); }
void psp_func_0006F7DC() { copy_body(0x6F7DC); }
void psp_at_0006F7E4() { copy_body(0x6F7E4); }
