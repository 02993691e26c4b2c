// The region focus set-up: finds the region's middle on the target map,
// chooses between panning over the party's own map and switching the view
// to the other map, and primes the controller's focus words. Also the point
// clamp that keeps a map point two cells inside the edges.
#include "guest/partymap/control/control.h"
#include "guest/partymap/objects/exports.h"
#include "guest/partymap/view/exports.h"
#include "guest/ui/layers/exports.h"

using namespace pmc;

// Point clamp: a0 = controller, a1 = two f32 (x, y), changed in place.
void psp_func_0009DC84() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ctrl = r[PSP_A0], p = r[PSP_A1];
    // The lower bound is applied before the upper, so on a map less than five cells wide the upper
    // bound wins. With a width of 20, x ends up between 2 and 17.
    if (psp_read_f32(p) < 2.0f) psp_write_f32(p, 2.0f);
    const float xmax = psp_read_f32(ctrl + MAP_W) - 2.0f - 1.0f;
    if (psp_read_f32(p) > xmax) psp_write_f32(p, xmax);
    if (psp_read_f32(p + 4) < 2.0f) psp_write_f32(p + 4, 2.0f);
    const float ymax = psp_read_f32(ctrl + MAP_H) - 2.0f - 1.0f;
    if (psp_read_f32(p + 4) > ymax) psp_write_f32(p + 4, ymax);
    psp_return();
}

// Region focus set-up: a0 = controller.
void psp_func_0009DD04() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    const uint32_t ctrl = r[PSP_A0];
    // This return comes before the frame is taken, so there is nothing to pop and the focus words
    // keep their old values.
    if (!member(ctrl, MAP_OBJ)) return psp_return_to(ra);
    r[PSP_SP] -= FOCUS_FRAME;
    const uint32_t sp = r[PSP_SP];
    const uint32_t mo = psp_read32(ctrl + MAP_OBJ);
    uint32_t t = psp_read16(mo + partymap_view::map_object::REPORT_B);
    if (t >= data_progress::progress_model::PARTY_MAP_COUNT) {
        guard(GUARD_MAP_NUMBER, "focus map number outside the six maps: map 0");
        t = 0;
    }
    const uint32_t code = psp_read16(mo + partymap_view::map_object::REPORT_A);
    const uint32_t record = data_progress::globals::MAP_RECORDS + t * data_progress::progress_model::PARTY_MAP_SIZE;
    const uint32_t w = psp_read16(record + partymap_view::map_grid::WIDTH),
                   h = psp_read16(record + partymap_view::map_grid::HEIGHT);
    // The bounds start inverted so that the first matching cell sets all four. If no cell matches
    // they stay as they are, and the middle comes out as half the map's size: a width of 20 gives
    // x = 10.
    int32_t x_min = (int32_t)w, x_max = 0, y_min = (int32_t)h, y_max = 0;
    const float W = psp_read_f32(ctrl + MAP_W), H = psp_read_f32(ctrl + MAP_H);
    // Only cells inside both maps and inside the record are looked at.
    if (W > (float)w || H > (float)h) guard(GUARD_CELL, "focus scan past the target map: confined to it");
    for (uint32_t x = 0; (float)x < W && x < w; ++x) {
        for (uint32_t y = 0; (float)y < H && y < h; ++y) {
            const uint32_t index = y * w + x;
            // The index grows with y, so the rest of this column is past the record too; the next
            // column is still scanned.
            if (index >= partymap_view::map_grid::MAX_CELLS) break;
            // The region code is bits 8 to 13 of the cell's first halfword, above the attribute
            // byte: 0x0590 holds code 5. A wanted code above 63 matches no cell.
            if (((psp_read16(record + partymap_view::map_grid::CELLS + 4 * index) >> 8) & 63) == code) {
                if ((int32_t)x < x_min) x_min = (int32_t)x;
                if (x_max < (int32_t)x) x_max = (int32_t)x;
                if ((int32_t)y < y_min) y_min = (int32_t)y;
                if (y_max < (int32_t)y) y_max = (int32_t)y;
            }
            psp_preempt_check();
        }
        psp_preempt_check();
    }
    // The middle lives in the guest stack frame because the clamp takes a guest address and
    // changes the point in place.
    const uint32_t m = sp + FOCUS_MIDDLE;
    // This is the centre of the bounding box, not an average over the cells, and it may fall
    // between two cells: columns 3 and 6 give 4.5.
    psp_write_f32(m, (float)(x_min + x_max) * 0.5f);
    psp_write_f32(m + 4, (float)(y_min + y_max) * 0.5f);
    psp_set_args(ctrl, m);
    // A true result means an unwind is passing, so the set-up leaves at once and does not pop its
    // frame.
    if (psp_call_fn_site(psp_func_0009DC84, 0x0009DD04, 1)) return;
    if (t == psp_read8(ctrl + MAP_ID)) {
        psp_write32(ctrl + PAN_X, psp_read32(ctrl + POS_X));
        psp_write32(ctrl + PAN_Y, psp_read32(ctrl + POS_Y));
        psp_set_args(ctrl, ctrl + PAN_X);
        if (psp_call_fn_site(psp_func_0009DC84, 0x0009DD04, 2)) return;
        // The divisor must equal FOCUS_FRAMES: phase 0 adds this step once per frame until the
        // countdown ends, so 60 steps cover the whole distance. Going from 5 to 11 takes 0.1 a
        // frame. Phase 2 negates the same step to pan back.
        psp_write_f32(ctrl + PAN_STEP_X, (psp_read_f32(m) - psp_read_f32(ctrl + PAN_X)) / 60.0f);
        psp_write_f32(ctrl + PAN_STEP_Y, (psp_read_f32(m + 4) - psp_read_f32(ctrl + PAN_Y)) / 60.0f);
        psp_write32(ctrl + PAN_FRAMES, FOCUS_FRAMES);
        psp_write32(ctrl + PAN_PHASE, 0);
    } else {
        psp_write32(ctrl + PAN_X, psp_read32(m));
        psp_write32(ctrl + PAN_Y, psp_read32(m + 4));
        psp_set_args(ctrl, ctrl + PAN_X);
        if (psp_call_fn_site(psp_func_0009DC84, 0x0009DD04, 3)) return;
        psp_write_f32(ctrl + PAN_STEP_X, 0.0f);
        psp_write_f32(ctrl + PAN_STEP_Y, 0.0f);
        psp_write32(ctrl + PAN_FRAMES, FOCUS_FRAMES);
        // Phase 3 starts the path for another map, which runs 3, 5, 4, 6 and never pans. The frame
        // count set above is first used in phase 5, so waiting for the background does not shorten
        // the showing.
        psp_write32(ctrl + PAN_PHASE, 3);
        psp_set_args(mo, t & 0xFF, ctrl + PAN_X);
        if (psp_call_site(partymap_objects::RESET_MAP_VIEW, 0x0009DD04, 4)) return;
        if (const uint32_t bg = psp_read32(ctrl + BG)) {
            psp_set_args(bg);
            if (psp_call_site(partymap_view::BACKGROUND_RELEASE, 0x0009DD04, 5)) return;
            psp_set_args(psp_read32(ctrl + BG), t & 0xFF, 0);
            if (psp_call_site(partymap_view::BACKGROUND_SELECT, 0x0009DD04, 6)) return;
        } else {
            guard(GUARD_NO_MEMBER, "a member that could not be allocated: its call is skipped");
        }
        if (member(ctrl, P2)) {
            // The avatar's layers get 0 here while the other map is shown; phase 4 passes 1 once
            // the party's own background is back.
            psp_set_args(psp_read32(psp_read32(ctrl + P2) + partymap_objects::party_avatar::LAYERS), 0);
            if (psp_call_site(ui_layers::SET_CURRENT_SHOWN, 0x0009DD04, 7)) return;
        }
    }
    const uint32_t copy = sp + FOCUS_PAN;
    psp_write32(copy, psp_read32(ctrl + PAN_X));
    psp_write32(copy + 4, psp_read32(ctrl + PAN_Y));
    psp_write32(mo + partymap_view::map_object::ORG_X, psp_read32(copy));
    psp_write32(mo + partymap_view::map_object::ORG_Y, psp_read32(copy + 4));
    psp_write_f32(mo + partymap_view::map_object::SCROLL_X, 0.0f);
    psp_write_f32(mo + partymap_view::map_object::SCROLL_Y, 0.0f);
    // Only phase 6 counts this word down, and both paths end there, so it is set once for either.
    psp_write32(ctrl + PAN_HOLD, FOCUS_FRAMES);
    r[PSP_SP] = sp + FOCUS_FRAME;
    psp_return_to(ra);
}

// The scan's loop pieces and the tail after it keep their registers in the
// set-up, which runs them itself; nothing records a state to resume them.
void psp_func_0009DD88() { psp_unresumable_entry(0x0009DD88); }
void psp_body_0009DDA0(uint32_t entry) { psp_unresumable_entry(entry); }
void psp_func_0009DDA0() { psp_body_0009DDA0(0x0009DDA0); }
void psp_func_0009DDFC() { psp_unresumable_entry(0x0009DDFC); }
void psp_body_0009DE18(uint32_t entry) { psp_unresumable_entry(entry); }
void psp_func_0009DE18() { psp_body_0009DE18(0x0009DE18); }
