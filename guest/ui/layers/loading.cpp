// Loading packages into layers and polling them, the attachment of objects
// to part entries of their anchors, and the per-frame update and draw.
#include "guest/ui/layers/layers.h"
#include "guest/flow/exports.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/gfx/display/exports.h"
#include "guest/system/exports.h"

// A load writes the hash of the package name into the layer's LAYER_WORD, and polling passes over
// a layer where that word is zero. The frame update first ties attached objects to their parents
// and then updates the layer's bundle, so the bundle update comes after the new links are in
// place. Drawing is a separate pass that a non-zero MGR_FLOW_KEY switches off. A layer with a
// non-zero LAYER_ALT is left out of both the bundle update and the draw. When a guest call returns
// true, the function returns at once and the steps after it do not run.
LM_LOAD_PIECES(LM_PIECE)

// ---- loading ---------------------------------------------------------------------

void psp_func_0003B1E4() {
    constexpr uint32_t fn = 0x3B1E4;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t m = r[PSP_A0], source = r[PSP_A1], index = r[PSP_A2], name = r[PSP_A3];
    const uint32_t depth = r[PSP_T0] & 0xFFFF, archive = r[PSP_T1], ra = r[PSP_RA];
    if (psp_call_site(sys::NAME_HASH, fn, 1, {name, LM_ANY, 0, 0, 0, 0})) return;
    const uint32_t hash = psp_v0();
    const uint32_t layer = lm_layer(m, index);
    if (layer == 0) { psp_return_to(ra); return; }
    // Written before the loader runs, so the word tells only that a load was asked for. Whether it
    // is still going on is answered by psp_func_0003B330.
    psp_write32(layer + LAYER_WORD, hash);
    const uint32_t bundle = layer + LAYER_BUNDLE;
    if (source == 0) {
        psp_set_arg_list({bundle, name, depth, LM_NO_ARENA, LM_NO_ARENA, 0});
        if (psp_call_site(archive ? gfx_bundles::LOAD_IN_PLACE : gfx_bundles::LOAD, fn, 2)) return;
    } else {
        psp_set_arg_list({bundle, source, name, depth, LM_NO_ARENA, LM_NO_ARENA});
        if (psp_call_site(archive ? gfx_bundles::LOAD_MEMBER_IN_PLACE : gfx_bundles::LOAD_MEMBER, fn, 3)) return;
    }
    // The entry is fetched again after the loader call. The index counts as s16, so 0x10003 means
    // entry 3, at byte 12 of the table.
    const uint32_t again = psp_read32(m + MGR_LAYERS + 4u * (uint32_t)(int16_t)index);
    // Zero here lets the layer's own bundle take part in the update, the draw and the release.
    psp_write32(again + LAYER_ALT, 0);
    psp_return_to(ra);
}

void psp_func_0003B300() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    // Slips a zero source in as the second argument, which moves the index and all that follows up
    // by one register. The list is read in full before the registers are overwritten.
    psp_set_arg_list({r[PSP_A0], 0, psp_s16(r[PSP_A1]), r[PSP_A2], r[PSP_A3] & 0xFFFF, r[PSP_T0]});
    if (psp_call_fn_site(psp_func_0003B1E4, 0x3B300, 1)) return;
    psp_return_to(ra);
}

// Puts a layer in use without a load: LAYER_WORD gets 1 in place of a name hash. With a non-zero
// A2 the layer's own bundle is no longer updated, drawn or released.
void psp_func_0003B1BC() {
    uint32_t* r = psp_cpu.gpr;
    if (const uint32_t layer = lm_layer(r[PSP_A0], r[PSP_A1])) {
        psp_write32(layer + LAYER_WORD, 1);
        psp_write32(layer + LAYER_ALT, r[PSP_A2]);
    }
    psp_return();
}

// Turns the step result round: 1 when LOAD_STEP gives zero, 0 when it gives anything else. A layer
// without a load also answers 0, so it never holds up a caller that waits for 0.
void psp_func_0003B330() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t m = r[PSP_A0], ra = r[PSP_RA];
    const uint32_t layer = lm_layer(m, r[PSP_A1]);
    if (layer == 0 || psp_read32(layer + LAYER_WORD) == 0) {
        r[PSP_V0] = 0;
        psp_return();
        return;
    }
    psp_set_arg_list({lm_bundle(layer), psp_read8(m + MGR_LOAD_OPTION), 0, 0, 0, 0});
    if (psp_call_site(gfx_bundles::LOAD_STEP, 0x3B330, 1)) return;
    r[PSP_V0] = psp_v0() == 0 ? 1 : 0;
    psp_return_to(ra);
}

// Combines the layers' answers into one: answers of 0, 1, 0 give 1. The loop goes on after the
// first 1 so that later layers get their load step in the same poll.
void psp_func_0003B3A4() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t m = r[PSP_A0], ra = r[PSP_RA];
    uint32_t result = 0;
    for (int32_t i = 0; i < (int16_t)psp_read16(m + MGR_LAYER_COUNT); i = (int16_t)(i + 1)) {
        if (psp_call_fn_site(psp_func_0003B330, 0x3B3A4, 1, {m, (uint32_t)i, 0, 0, 0, 0})) return;
        if (psp_v0() != 0) result = 1;
        psp_preempt_check();
    }
    r[PSP_V0] = result;
    psp_return_to(ra);
}

// ---- attachment ------------------------------------------------------------------

void psp_func_0003ADD0() {
    constexpr uint32_t fn = 0x3ADD0;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t m = r[PSP_A0], obj = r[PSP_A1], ra = r[PSP_RA];
    const uint32_t anchor = psp_read32(obj + OBJ_ANCHOR);
    const uint32_t target = psp_read32(obj + OBJ_TARGET);
    // A target still in use is kept, which saves the label search on later frames.
    if (anchor == 0 || (target != 0 && psp_read8(target + gfx_display::child_element::IN_USE) != 0)) {
        r[PSP_V0] = 1;
        psp_return();
        return;
    }
    const uint32_t d = psp_read32(obj + OBJ_DO);
    const uint32_t anchor_do = psp_read32(anchor + OBJ_DO);
    if (d == 0 || anchor_do == 0) {
        lm_guard(LM_GUARD_NO_OBJECT, "an attachment without a display object");
        r[PSP_V0] = 0;
        psp_return();
        return;
    }
    // The old link goes before the search, so a failed search leaves both fields at zero. The
    // frame update relies on a zero OBJ_TARGET to tell that the object has no place.
    psp_write32(obj + OBJ_TARGET, 0);
    psp_write32(d + gfx_display::display_object::PARENT, 0);
    const uint32_t layer_index = psp_read16(obj + OBJ_LAYER);
    uint32_t layer = lm_layer(m, layer_index);
    if (layer == 0) { r[PSP_V0] = 0; psp_return(); return; }
    // Labels are built from the slot: slot 5 is looked for as 0x205 and, if that is not found, as
    // 0x385.
    const uint32_t id = psp_s16(psp_read32(obj + OBJ_SLOT) + 0x200);
    if (psp_call_site(gfx_display::FIND_CHILD_BY_LABEL, fn, 1, {lm_bundle(layer), anchor_do, id, 0, 0, 0})) return;
    uint32_t found = psp_v0();
    if (found == 0) {
        layer = psp_read32(m + MGR_LAYERS + 4u * (uint32_t)(int16_t)layer_index);
        if (psp_call_site(gfx_display::FIND_CHILD_BY_LABEL, fn, 2,
                          {lm_bundle(layer), anchor_do, id | 0x180, 0, 0, 0})) return;
        found = psp_v0();
    }
    psp_write32(obj + OBJ_TARGET, found);
    if (found != 0) psp_write32(d + gfx_display::display_object::PARENT, found);
    r[PSP_V0] = found != 0 ? 1 : 0;
    psp_return_to(ra);
}

// ---- per-frame update and draw ---------------------------------------------------

void psp_func_0003AF34() {
    constexpr uint32_t fn = 0x3AF34;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t m = r[PSP_A0], ra = r[PSP_RA];
    for (int32_t i = 0; i < (int16_t)psp_read16(m + MGR_LAYER_COUNT); i = (int16_t)(i + 1)) {
        const uint32_t layer = lm_layer(m, (uint32_t)i);
        if (layer == 0) continue;
        // Set by psp_func_0003B7A0, so layers that never got an attached object skip the walk over
        // their list.
        if (psp_read32(layer + LAYER_ATTACH_PASS) != 0) {
            for (uint32_t obj = psp_read32(layer + LAYER_LIST); obj != 0; obj = psp_read32(obj + OBJ_NEXT)) {
                psp_preempt_check();
                if (psp_read32(obj + OBJ_ANCHOR) == 0) continue;
                if (psp_call_fn_site(psp_func_0003ADD0, fn, 1, {m, obj, 0, 0, 0, 0})) return;
                const uint32_t d = psp_read32(obj + OBJ_DO);
                if (d == 0) continue; // refused by the resolution already
                if (psp_read32(obj + OBJ_TARGET) == 0) {
                    psp_write16(d + gfx_display::display_object::FLAGS,
                                psp_read16(d + gfx_display::display_object::FLAGS) |
                                    gfx_display::display_object::FLAG_NO_CHILDREN);
                    // 480 by 272 is the size of the PSP screen, so this puts the object just past
                    // its bottom right corner. OBJ_DETACHED records that it has to be restarted
                    // when a target turns up.
                    psp_write16(d + gfx_display::display_object::PLACE, 480);
                    psp_write16(d + gfx_display::display_object::PLACE_Y, 272);
                    psp_write32(obj + OBJ_DETACHED, 1);
                    continue;
                }
                psp_write16(d + gfx_display::display_object::PLACE, 0);
                psp_write16(d + gfx_display::display_object::PLACE_Y, 0);
                if (psp_read32(m + MGR_ATTACH) != 0) {
                    // With MGR_ATTACH set, the object is restarted only on the change from
                    // detached to attached. If OBJ_SHOWN is zero the restart waits, because
                    // OBJ_DETACHED stays set.
                    if (psp_read32(obj + OBJ_DETACHED) == 0 || psp_read32(obj + OBJ_SHOWN) == 0) continue;
                    const LmBit bit = {gfx_display::display_object::FLAG_NO_CHILDREN, 0};
                    uint32_t flags;
                    if (lm_build16(fn, 2, psp_read16(d + gfx_display::display_object::FLAGS), &bit, 1, &flags)) return;
                    psp_write16(d + gfx_display::display_object::FLAGS, flags);
                    // END lies one past the last position: with START 10 and END 20, forward play
                    // begins at 10 and reverse play at 19.
                    psp_write32(d + gfx_display::display_object::POS,
                                (flags & gfx_display::display_object::FLAG_REVERSE)
                                    ? psp_read32(d + gfx_display::display_object::END) - 1
                                    : psp_read32(d + gfx_display::display_object::START));
                    psp_set_arg_list(
                        {lm_bundle(layer), d, psp_read32(d + gfx_display::display_object::PARENT), 0, 0, 0});
                    if (psp_call_site(gfx_display::UPDATE_OBJECT, fn, 4)) return;
                    // Cleared after the update, so the next frame takes the early exit above.
                    psp_write32(obj + OBJ_DETACHED, 0);
                } else {
                    psp_set_arg_list(
                        {lm_bundle(layer), d, psp_read32(d + gfx_display::display_object::PARENT), 0, 0, 0});
                    if (psp_call_site(gfx_display::UPDATE_OBJECT, fn, 5)) return;
                }
            }
        }
        if (psp_read32(layer + LAYER_ALT) == 0) {
            if (psp_call_site(gfx_bundles::UPDATE, fn, 6, {layer + LAYER_BUNDLE, 0, 0, 0, 0, 0})) return;
        }
        psp_preempt_check();
    }
    psp_return_to(ra);
}

void psp_func_0003B118() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t m = r[PSP_A0], ra = r[PSP_RA];
    if (psp_read32(m + MGR_FLOW_KEY) != 0) { psp_return(); return; }
    for (int32_t i = 0; i < (int16_t)psp_read16(m + MGR_LAYER_COUNT); i = (int16_t)(i + 1)) {
        const uint32_t layer = lm_layer(m, (uint32_t)i);
        if (layer != 0 && psp_read32(layer + LAYER_ALT) == 0) {
            if (psp_call_site(gfx_bundles::DRAW, 0x3B118, 1, {layer + LAYER_BUNDLE, 0, 0, 0, 0, 0})) return;
        }
        psp_preempt_check();
    }
    psp_return_to(ra);
}

// Stores the key that holds back psp_func_0003B118. A zero key lets drawing go on again and also
// releases the interface named by MGR_FLOW_HASH.
void psp_func_0003B190() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t m = r[PSP_A0], key = r[PSP_A1], ra = r[PSP_RA];
    psp_write32(m + MGR_FLOW_KEY, key);
    if (key == 0) {
        psp_set_arg_list({flow::globals::FLOW_CONTROLLER, psp_read32(m + MGR_FLOW_HASH), 0, 0, 0, 0});
        if (psp_call_site(flow::RELEASE_INTERFACE, 0x3B190, 1)) return;
    }
    psp_return_to(ra);
}
