// More overlay spawners: the result and record marks, the start banner,
// the side pieces of one side and the goal element of one goal.
#include "guest/play/controller/controller.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/gfx/display/exports.h"
#include "guest/play/aux/exports.h"
#include "guest/play/lanes/exports.h"
#include "guest/play/params/exports.h"
#include "guest/play/scene/exports.h"

namespace {

// Takes an element of the overlay's pool; 0 when the pool is full.
bool take(uint32_t ov, uint32_t fn, uint32_t site, uint32_t* el) {
    // True means an unwind is passing and the caller must return at once without touching the
    // registers. A full pool is a normal return, false with *el at 0, so callers test both.
    psp_set_args(psp_read32(ov + OV_POOL));
    if (psp_call_site(play_scene::POOL_TAKE_ELEMENT, fn, site)) return true;
    *el = psp_v0();
    return false;
}

// A layer move that gave no object: the element goes back to the pool.
bool give_back(uint32_t ov, uint32_t el, uint32_t fn, uint32_t site) {
    ctl_guard(CTL_GUARD_NO_OBJECT, "an overlay element without a display object");
    // The element goes back to the same pool field that take() read, so a failed placement does
    // not keep a pool entry occupied.
    psp_set_args(psp_read32(ov + OV_POOL), el);
    return psp_call_site(play_scene::POOL_GIVE_ELEMENT, fn, site);
}

// Layer and element number from their accessors, then the object.
bool place(uint32_t layer_fn, uint32_t layer_src, uint32_t number_fn, uint32_t number_src, uint32_t priority,
           uint32_t fn, uint32_t* site, uint32_t* obj) {
    // The site counter is raised before each call. Callers start it at 1 for take(), so the layer,
    // number and move calls are sites 2, 3 and 4, and the next free site is 5.
    psp_set_args(layer_src);
    if (psp_call_site(layer_fn, fn, ++*site)) return true;
    // The layer is saved here because the number call returns in the same register. The number
    // itself is read straight from v0 when the move's arguments are set.
    const uint32_t layer = psp_v0();
    psp_set_args(number_src);
    if (psp_call_site(number_fn, fn, ++*site)) return true;
    psp_set_args(gfx_bundles::globals::LAYER_TABLE, 0, layer, psp_v0());
    // The fifth to seventh arguments travel in t0 to t2, with the priority first.
    psp_cpu.gpr[PSP_T0] = priority;
    psp_cpu.gpr[PSP_T1] = 0;
    psp_cpu.gpr[PSP_T2] = 0;
    if (psp_call_site(gfx_bundles::LAYER_TABLE_MOVE, fn, ++*site)) return true;
    *obj = psp_v0();
    return false;
}

// Takes the return address saved on entry, because the nested calls use the ra register
// themselves.
void end(uint32_t ra, uint32_t v0) {
    psp_cpu.gpr[PSP_V0] = v0;
    psp_return_to(ra);
}

} // namespace

// Returns the new element in v0, or 0 when the pool is full or the move gave no object; the caller
// cannot tell these two apart. Layer and element number both come from source C, and a nonzero
// variant only changes which accessor supplies the number.
void psp_func_0007A1F0() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], ov = r[PSP_A0], variant = r[PSP_A1];
    constexpr uint32_t fn = 0x0007A1F0;
    uint32_t el = 0, obj = 0, site = 1;
    if (take(ov, fn, site, &el)) return;
    if (el == 0) return end(ra, 0);
    const uint32_t src = psp_read32(ov + OV_SOURCE_C);
    if (place(play_aux::THEME_PART3_LAYER, src,
              variant != 0 ? play_params::RESULT3_MARK_ELEMENT : play_params::RESULT2_MARK_ELEMENT, src, 0x24, fn,
              &site, &obj))
        return;
    if (obj == 0) {
        if (give_back(ov, el, fn, 9)) return;
        return end(ra, 0);
    }
    psp_write16(obj + gfx_display::display_object::VALUE, 0x50);
    // The flags are replaced as a whole here, whereas the record mark adds its bits to those the
    // move left.
    psp_write16(obj + gfx_display::display_object::FLAGS, 3);
    psp_write32(el + play_scene::element_pool::EL_OBJECT, obj);
    psp_write32(el + play_scene::element_pool::EL_UPDATE, CTL_RESULT_MARK_ROUTINE);
    end(ra, el);
}

// Runs on an element, not on the overlay, so the pool has to come from the sub-object table. The
// element is handed back once its object carries flag 0x2000: flags 0x2003 release it, 0x0003
// leave it alone.
void psp_func_0007A2E0() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], el = r[PSP_A0];
    const uint32_t obj = psp_read32(el + play_scene::element_pool::EL_OBJECT);
    // The object is tested first, so an element without one never has flags read from an address
    // near zero.
    if (obj != 0 && (psp_read16(obj + gfx_display::display_object::FLAGS) & 0x2000) != 0) {
        psp_set_args(psp_read32(play_scene::globals::SUBOBJECT_TABLE), el);
        if (psp_call_site(play_scene::POOL_GIVE_ELEMENT, 0x0007A2E0, 1)) return;
    }
    psp_return_to(ra);
}

void psp_func_0007A4B0() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], ov = r[PSP_A0];
    constexpr uint32_t fn = 0x0007A4B0;
    uint32_t el = 0, obj = 0, site = 1;
    if (take(ov, fn, site, &el)) return;
    if (el == 0) return end(ra, 0);
    // The layer is asked of source A but the element number of source B, unlike the other marks
    // here, which use one source for both.
    if (place(play_aux::THEME_PART2_LAYER, psp_read32(ov + OV_SOURCE_A), play_params::RECORD_MARK_ELEMENT,
              psp_read32(ov + OV_SOURCE_B), 0x24, fn,
              &site, &obj))
        return;
    if (obj == 0) {
        if (give_back(ov, el, fn, 9)) return;
        return end(ra, 0);
    }
    // Bits are added to what the move set: 0x0001 would become 0x020F.
    psp_write16(obj + gfx_display::display_object::FLAGS,
                psp_read16(obj + gfx_display::display_object::FLAGS) | 0x020E);
    psp_write16(obj + gfx_display::display_object::VALUE, 0x4E);
    psp_write32(el + play_scene::element_pool::EL_OBJECT, obj);
    // A zero routine word means that no per-frame routine is attached to this mark.
    psp_write32(el + play_scene::element_pool::EL_UPDATE, 0);
    end(ra, el);
}

// A goal id of 0 becomes 94, no goal, before the banner is made.
void psp_func_0007A320() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], ov = r[PSP_A0];
    constexpr uint32_t fn = 0x0007A320;
    const uint32_t setup = psp_read32(ov + OV_SETUP);
    // The two goal ids are halfwords at +2 and +6 from the option slots. This runs before an
    // element is taken, so the replacement stands even if no banner can be made. The goal spawner
    // below accepts 1 to 36 and therefore skips 94.
    for (uint32_t k = 0; k < 2; ++k)
        if (psp_read16(setup + play_context::play_config_record::OPTION_SLOTS + 2 + 4 * k) == 0)
            psp_write16(setup + play_context::play_config_record::OPTION_SLOTS + 2 + 4 * k, CTL_NO_GOAL);
    // The verdict spawner reads this word later and stores 1 in its element while it is zero, 2
    // otherwise.
    psp_write32(ov + OV_STYLE, 0);
    uint32_t el = 0, obj = 0, site = 1;
    if (take(ov, fn, site, &el)) return;
    if (el == 0) return end(ra, 0);
    const uint32_t src = psp_read32(ov + OV_SOURCE_A);
    if (place(play_aux::THEME_PART0_LAYER, src, play_params::START_BANNER_ELEMENT, src, 0x15, fn, &site, &obj)) return;
    if (obj == 0) {
        if (give_back(ov, el, fn, 9)) return;
        return end(ra, 0);
    }
    psp_write16(obj + gfx_display::display_object::VALUE, 0x4F);
    psp_write32(el + play_scene::element_pool::EL_OBJECT, obj);
    psp_write32(el + play_scene::element_pool::EL_UPDATE, play_lanes::CHALLENGE_PANEL_ROUTINE);
    // Only the low 16 bits of the end value fit, so 0x00012345 would be kept as 0x2345. It is
    // copied before the part is played, so the element holds the value the placement gave.
    psp_write16(el + 16, psp_read32(obj + gfx_display::display_object::END));
    // The object's own layer byte picks the layer pointer from four-byte entries; layer 3 reads
    // the table at +12.
    psp_set_args(
        psp_read32(gfx_bundles::globals::LAYER_TABLE + 4 * psp_read8(obj + gfx_display::display_object::LT_LAYER)), obj,
        0x201);
    if (psp_call_site(gfx_display::PLAY_LABELLED_PART, fn, 5)) return;
    // Start, position and flags are written after the play call, so these values stand whatever
    // that call stored in them.
    psp_write32(obj + gfx_display::display_object::START, 0);
    psp_write32(obj + gfx_display::display_object::POS, 0);
    psp_write16(obj + gfx_display::display_object::FLAGS, 0x0421);
    // Reached only when the banner exists; a full pool or a missing object leaves the flag as it
    // was.
    psp_write8(psp_read32(ov + OV_STATE) + play_context::play_state_record::BANNER_FLAG, 1);
    end(ra, el);
}
// The goal-id loop holds the settings record in a register the entry does
// not name.
CTL_PIECE(0007A348)

void psp_func_0007A0DC() {
    // Makes two elements for one side, each with its own object, and returns 0 on success and
    // failure alike. If the second piece cannot be made, the first stays in place.
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], ov = r[PSP_A0];
    const uint32_t layer = r[PSP_A1] & 0xFFFF, side = r[PSP_A2] & 0xFFFF, flag = r[PSP_A3] & 0xFFFF;
    constexpr uint32_t fn = 0x0007A0DC;
    for (uint32_t piece = 1; piece <= 2; ++piece) {
        uint32_t el = 0;
        if (take(ov, fn, piece == 1 ? 1 : 3, &el)) return;
        if (el == 0) return end(ra, 0);
        // Layer and side were cut to 16 bits above and are sign-extended again for the call, so
        // 0xFFFF is passed as -1. The piece number follows as the fifth argument.
        psp_set_args(ov, 0, (uint32_t)(int32_t)(int16_t)layer, (uint32_t)(int32_t)(int16_t)side);
        r[PSP_T0] = piece;
        if (psp_call_site(play_lanes::SIDE_INDICATOR_PLACE, fn, piece == 1 ? 2 : 4)) return;
        const uint32_t obj = psp_v0();
        if (obj == 0) {
            if (give_back(ov, el, fn, piece == 1 ? 8 : 9)) return;
            return end(ra, 0);
        }
        // Piece 1 keeps the flags from its placement and adds 0x000C, while piece 2 has flags and
        // value overwritten. Byte +22 of the element records which is which: 0 for the first, 1
        // for the second.
        if (piece == 1) {
            psp_write32(el + play_scene::element_pool::EL_OBJECT, obj);
            psp_write32(el + play_scene::element_pool::EL_UPDATE, play_lanes::OPACITY_FOLLOWER_ROUTINE);
            psp_write16(obj + gfx_display::display_object::FLAGS,
                        psp_read16(obj + gfx_display::display_object::FLAGS) | 0x000C);
            psp_write16(el + 12, layer);
            // Side and flag are stored as bytes, so only their low eight bits survive: 0x0102
            // becomes 2.
            psp_write8(el + 16, side);
            psp_write8(el + 17, flag);
            psp_write8(el + 18, 0);
            psp_write8(el + 22, 0);
        } else {
            psp_write16(obj + gfx_display::display_object::FLAGS, 0x8021);
            psp_write16(obj + gfx_display::display_object::VALUE, 0x3D);
            psp_write32(el + play_scene::element_pool::EL_OBJECT, obj);
            psp_write32(el + play_scene::element_pool::EL_UPDATE, play_lanes::SIDE_INDICATOR_ROUTINE);
            psp_write16(el + 12, layer);
            psp_write8(el + 16, side);
            psp_write8(el + 17, flag);
            psp_write8(el + 22, 1);
            psp_write8(el + 21, 0);
            psp_write16(el + 14, 0);
        }
    }
    end(ra, 0);
}

// Makes an element for one goal slot, with a routine and the slot index but no display object of
// its own. The result is 0 on every path, so a caller learns nothing about whether an element was
// made.
void psp_func_0007A440() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], ov = r[PSP_A0];
    const int32_t i = (int16_t)r[PSP_A1];
    const int32_t v = (int16_t)psp_read16(psp_read32(ov + OV_SETUP) + play_context::play_config_record::OPTION_SLOTS +
                                          2 + 4 * (uint32_t)i);
    // Ids 1 to 36 go on; 0, negative values and 94, the no-goal id, end here before the pool is
    // touched.
    if (v <= 0 || v >= 37) return end(ra, 0);
    uint32_t el = 0;
    if (take(ov, 0x0007A440, 1, &el)) return;
    if (el != 0) {
        psp_write32(el + play_scene::element_pool::EL_UPDATE, 0x00079B14);
        psp_write16(el + 12, (uint32_t)i);
    }
    end(ra, 0);
}
