// The play screen's fixed display objects: the frame with its lane layout,
// two panels, the panel with its four marker parts, the progress gauge and
// the element at the frame's anchor 395. A member whose layer move gives no
// object is skipped and its slot left at 0.
#include "guest/play/controller/controller.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/gfx/display/exports.h"
#include "guest/play/aux/exports.h"
#include "guest/play/draw/exports.h"
#include "guest/play/params/exports.h"

namespace {

// Layer from the part's query, element from the accessor, then the move.
// True when an unwind passes; *obj = the object and *layer its layer.
bool create(uint32_t part, uint32_t layer_fn, uint32_t element_fn, uint32_t priority, uint32_t fn,
            uint32_t* obj, uint32_t* layer) {
    uint32_t* r = psp_cpu.gpr;
    psp_set_args(part);
    // The helper uses call sites 1 to 3, so callers number their own calls from 4.
    if (psp_call_site(layer_fn, fn, 1)) return true;
    *layer = psp_v0();
    // The part is loaded again because the layer query may have changed the argument registers.
    // Its result is already kept in *layer, since the next call replaces v0.
    psp_set_args(part);
    if (psp_call_site(element_fn, fn, 2)) return true;
    psp_set_args(gfx_bundles::globals::LAYER_TABLE, 0, *layer, psp_v0());
    // The fifth to seventh arguments go in t0 to t2.
    r[PSP_T0] = priority;
    r[PSP_T1] = 0;
    r[PSP_T2] = 0;
    if (psp_call_site(gfx_bundles::LAYER_TABLE_MOVE, fn, 3)) return true;
    *obj = psp_v0();
    // A missing object is reported but still returns false, which means only that no unwind
    // passes. Callers must test obj themselves.
    if (*obj == 0) ctl_guard(CTL_GUARD_NO_OBJECT, "a play-screen object without a display object");
    return false;
}

// Sets the pivot to 1/32 of the RECT1 size. The division is signed, drops the remainder and leaves
// its quotient in lo: 960 gives 30, and so does 975. obj must not be 0, since its fields are read
// and written directly.
void pivot(uint32_t obj) {
    psp_div(psp_read32(obj + gfx_display::display_object::RECT1_W), 32);
    psp_write16(obj + gfx_display::display_object::PIVOT, psp_cpu.lo);
    psp_div(psp_read32(obj + gfx_display::display_object::RECT1_H), 32);
    psp_write16(obj + gfx_display::display_object::PIVOT + 2, psp_cpu.lo);
}

// Selects the layer's own word in the table, so layer 3 is read at +12. True means an unwind
// passes, as with the two helpers below.
bool transform(uint32_t layer, uint32_t obj, uint32_t fn, uint32_t site) {
    psp_set_args(psp_read32(gfx_bundles::globals::LAYER_TABLE + 4 * layer), obj, 0);
    return psp_call_site(gfx_display::UPDATE_OBJECT, fn, site);
}

// Uses the table's first entry, not the layer the object was created on.
bool set_mode(uint32_t obj, uint32_t mode, uint32_t fn, uint32_t site) {
    psp_set_args(psp_read32(gfx_bundles::globals::LAYER_TABLE), obj, mode);
    return psp_call_site(gfx_display::SET_RECT_MODE, fn, site);
}

// Looks up the child labelled key under the frame root and hands over the address of the object's
// PLACE for the position. It reads FRAME_ROOT from the record, so the frame has to be built before
// the objects anchored to it.
bool anchor(uint32_t ctl, uint32_t obj, uint32_t key, uint32_t fn, uint32_t site) {
    psp_set_args(psp_read32(gfx_bundles::globals::LAYER_TABLE),
                 psp_read32(psp_read32(ctl + CTL_STATE) + PSR_FRAME_ROOT), key,
                 obj + gfx_display::display_object::PLACE);
    psp_cpu.gpr[PSP_T0] = 0;
    return psp_call_site(gfx_display::LABELLED_CHILD_POSITION, fn, site);
}

// Fetched from the controller at each use, so no record pointer is kept across calls.
uint32_t state(uint32_t ctl) { return psp_read32(ctl + CTL_STATE); }

} // namespace

// Builds the frame whose object becomes FRAME_ROOT, which the anchored objects here, the goal
// banner and the label later look up.
void psp_func_0007A950() {
    // ra and the controller are kept in host locals, because the calls below overwrite both
    // registers. The other builders do the same and open no guest frame of their own.
    const uint32_t ra = psp_cpu.gpr[PSP_RA], ctl = psp_cpu.gpr[PSP_A0];
    constexpr uint32_t fn = 0x0007A950;
    psp_write32(psp_read32(play_scene::globals::SUBOBJECT_SLOT_5) + play_timed::timed_object_owner::HEADER_SOURCE, 0);
    const uint32_t style = psp_read32(psp_read32(ctl + CTL_SETUP) + play_context::play_config_record::PLAY_STYLE);
    // Styles 0 to 3 pick their own accessor and any other value falls back to entry 2. The compare
    // is unsigned, so style 7 and 0xFFFFFFFF both take the fallback.
    const uint32_t accessor = style < 4 ? CTL_FRAME_TABLES[style] : CTL_FRAME_TABLES[2];
    uint32_t obj = 0, layer = 0;
    if (create(psp_read32(ctl + CTL_SOURCE_A), play_aux::THEME_PART0_LAYER, accessor, 80, fn, &obj, &layer)) return;
    // Stored before the null test, so a failed creation leaves 0 and not the pointer of an earlier
    // play.
    psp_write32(state(ctl) + PSR_FRAME_ROOT, obj);
    if (obj == 0) return psp_return_to(ra);
    psp_write16(obj + gfx_display::display_object::FLAGS, 0x205);
    // 0x205 with 0x400 added gives 0x605, the value the panels below write in one step.
    psp_write16(obj + gfx_display::display_object::FLAGS, psp_read16(obj + gfx_display::display_object::FLAGS) | 0x400);
    psp_write16(obj + gfx_display::display_object::VALUE, 45);
    // 240, 136 is the middle of the PSP's 480 by 272 screen.
    psp_write16(obj + gfx_display::display_object::PLACE, 240);
    psp_write16(obj + gfx_display::display_object::PLACE + 2, 136);
    pivot(obj);
    // Called with the renderer alone, after the frame root is in the record and its place and
    // pivot are set.
    psp_set_args(psp_read32(ctl + CTL_RENDERER));
    if (psp_call_site(play_draw::LINK_PLAY_FRAME, fn, 4)) return;
    psp_return_to(ra);
}

void psp_func_0007ABC8() {
    const uint32_t ra = psp_cpu.gpr[PSP_RA], ctl = psp_cpu.gpr[PSP_A0];
    constexpr uint32_t fn = 0x0007ABC8;
    uint32_t obj = 0, layer = 0;
    if (create(psp_read32(ctl + CTL_SOURCE_A), play_aux::THEME_PART0_LAYER, play_params::LAYER0_PANEL_ELEMENT, 61, fn,
               &obj, &layer)) return;
    // With no object the set-up is skipped, but the store below still runs and writes 0. If the
    // transform unwinds, the slot keeps its old value.
    if (obj != 0) {
        psp_write16(obj + gfx_display::display_object::FLAGS, 0x605);
        psp_write16(obj + gfx_display::display_object::VALUE, 59);
        if (transform(layer, obj, fn, 4)) return;
    }
    psp_write32(state(ctl) + play_context::play_state_record::LAYER0_PANEL, obj);
    psp_return_to(ra);
}

// Fills five consecutive words from COUNT_PANEL: the panel itself, then the four child parts found
// under it.
void psp_func_0007AC68() {
    const uint32_t ra = psp_cpu.gpr[PSP_RA], ctl = psp_cpu.gpr[PSP_A0];
    constexpr uint32_t fn = 0x0007AC68;
    uint32_t obj = 0, layer = 0;
    if (create(psp_read32(ctl + CTL_SOURCE_B), play_aux::THEME_PART2_LAYER, play_params::MARKER_PANEL_ELEMENT, 45, fn,
               &obj, &layer)) return;
    if (obj == 0) {
        // Clears the panel and all four child slots, so none keeps a pointer into an earlier
        // panel.
        for (uint32_t k = 0; k < 5; ++k)
            psp_write32(state(ctl) + play_context::play_state_record::COUNT_PANEL + 4 * k, 0);
        return psp_return_to(ra);
    }
    psp_write16(obj + gfx_display::display_object::FLAGS, 0x605);
    psp_write16(obj + gfx_display::display_object::VALUE, 63);
    // Has to be stored before the loop, which reads the panel back from the record as the parent
    // to search.
    psp_write32(state(ctl) + play_context::play_state_record::COUNT_PANEL, obj);
    if (transform(layer, obj, fn, 4)) return;
    // Labels 512 to 515 go to the slots at +4 to +16. For k = 3 that is label 515, call site 8 and
    // offset 16.
    for (uint32_t k = 0; k < 4; ++k) {
        // Offset 8 is the table's entry 2, fixed here, while the transform above uses the layer
        // returned by the query.
        psp_set_args(psp_read32(gfx_bundles::globals::LAYER_TABLE + 8),
                     psp_read32(state(ctl) + play_context::play_state_record::COUNT_PANEL), 512 + k, 0);
        if (psp_call_site(gfx_display::FIND_CHILD_BY_LABEL, fn, 5 + k)) return;
        psp_write32(state(ctl) + play_context::play_state_record::COUNT_PANEL + 4 + 4 * k, psp_v0());
    }
    psp_return_to(ra);
}

void psp_func_0007AD70() {
    const uint32_t ra = psp_cpu.gpr[PSP_RA], ctl = psp_cpu.gpr[PSP_A0];
    constexpr uint32_t fn = 0x0007AD70;
    uint32_t obj = 0, layer = 0;
    if (create(psp_read32(ctl + CTL_SOURCE_B), play_aux::THEME_PART2_LAYER, play_params::SECOND_PANEL_ELEMENT, 45, fn,
               &obj, &layer)) return;
    // The slot is written before the test, so it reads 0 when the panel is missing.
    psp_write32(state(ctl) + play_context::play_state_record::SECOND_PANEL, obj);
    if (obj == 0) return psp_return_to(ra);
    psp_write16(obj + gfx_display::display_object::FLAGS, 0x205);
    psp_write16(obj + gfx_display::display_object::FLAGS, psp_read16(obj + gfx_display::display_object::FLAGS) | 0x400);
    psp_write16(obj + gfx_display::display_object::VALUE, 63);
    if (transform(layer, obj, fn, 4)) return;
    psp_return_to(ra);
}

// Builds the gauge and publishes it late: the slot is written only once mode and anchor calls have
// passed. An unwind in either leaves the slot's old value.
void psp_func_0007AE10() {
    const uint32_t ra = psp_cpu.gpr[PSP_RA], ctl = psp_cpu.gpr[PSP_A0];
    constexpr uint32_t fn = 0x0007AE10;
    uint32_t obj = 0, layer = 0;
    if (create(psp_read32(ctl + CTL_SOURCE_A), play_aux::THEME_PART0_LAYER, play_params::PROGRESS_GAUGE_ELEMENT, 61, fn,
               &obj, &layer)) return;
    if (obj == 0) {
        psp_write32(state(ctl) + play_context::play_state_record::PROGRESS_GAUGE, 0);
        return psp_return_to(ra);
    }
    pivot(obj);
    if (set_mode(obj, 1, fn, 4)) return;
    psp_write16(obj + gfx_display::display_object::FLAGS, 5);
    psp_write16(obj + gfx_display::display_object::VALUE, 58);
    psp_write16(obj + gfx_display::display_object::DEPTH, 2);
    // Without a frame root the gauge keeps the place it was created with. The right-hand side is
    // true only for an unwind, so a successful anchor carries on.
    if (psp_read32(state(ctl) + PSR_FRAME_ROOT) != 0 && anchor(ctl, obj, 396, fn, 5)) return;
    psp_write32(state(ctl) + play_context::play_state_record::PROGRESS_GAUGE, obj);
    // Comes after the pivot, mode, flags and place are set, so the update works on their final
    // values.
    if (transform(layer, obj, fn, 6)) return;
    psp_return_to(ra);
}

// Builds the object anchored at 395 and stores its place in the record, with neutral factors, as
// the base for later scaling. It makes no UPDATE_OBJECT call.
void psp_func_0007AF20() {
    const uint32_t ra = psp_cpu.gpr[PSP_RA], ctl = psp_cpu.gpr[PSP_A0];
    constexpr uint32_t fn = 0x0007AF20;
    uint32_t obj = 0, layer = 0;
    if (create(psp_read32(ctl + CTL_SOURCE_A), play_aux::THEME_PART0_LAYER, play_params::FRAME_ANCHOR_ELEMENT, 77, fn,
               &obj, &layer)) return;
    psp_write32(state(ctl) + play_context::play_state_record::SCALED_OBJECT, obj);
    if (obj == 0) return psp_return_to(ra);
    psp_write16(obj + gfx_display::display_object::FLAGS, 15);
    pivot(obj);
    if (set_mode(obj, 0, fn, 4)) return;
    psp_write16(obj + gfx_display::display_object::VALUE, 48);
    psp_write16(obj + gfx_display::display_object::DEPTH, 0);
    // Must come before the copies below, which read the position from PLACE.
    if (anchor(ctl, obj, 395, fn, 5)) return;
    const uint32_t p = state(ctl);
    // Two groups, one per axis. SCALED_FIELD takes the second coordinate, with 1.0 at +6 and 0 at
    // +2; SCALED_BASE_X takes the first, with 1.0 at +4 and 0 at +2. The float offsets differ, so
    // the groups cannot share one layout.
    psp_write16(p + play_context::play_state_record::SCALED_FIELD,
                psp_read16(obj + gfx_display::display_object::PLACE + 2));
    psp_write_f32(p + play_context::play_state_record::SCALED_FIELD + 6, 1.0f);
    psp_write16(p + play_context::play_state_record::SCALED_FIELD + 2, 0);
    psp_write16(p + play_context::play_state_record::SCALED_BASE_X,
                psp_read16(obj + gfx_display::display_object::PLACE));
    psp_write_f32(p + play_context::play_state_record::SCALED_BASE_X + 4, 1.0f);
    psp_write16(p + play_context::play_state_record::SCALED_BASE_X + 2, 0);
    psp_return_to(ra);
}
