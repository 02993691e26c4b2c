// UiObjects: made from named bundle parts, adopted from existing display
// objects, focused, searched and deleted.
#include "guest/ui/layers/layers.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/gfx/display/exports.h"
#include "guest/inline/exports.h"
#include "guest/system/exports.h"

namespace {

// The fresh record: the default key, then the fields of a new object.
void init_object(uint32_t obj) {
    // Placeholder values: both callers write the real hash and instance after this, so it has to
    // run before their own stores.
    psp_write32(obj + OBJ_KEY, psp_read32(LM_DEFAULT_KEY));
    psp_write32(obj + OBJ_INSTANCE, psp_read32(LM_DEFAULT_KEY + 4));
    for (uint32_t off : {OBJ_NEXT, OBJ_DO, OBJ_ANCHOR, OBJ_TARGET, OBJ_SLOT}) psp_write32(obj + off, 0);
    psp_write16(obj + OBJ_LAYER, 0);
    // Starting as detached makes the first frame that finds a target restart the object, and
    // OBJ_SHOWN at 1 allows that restart.
    psp_write32(obj + OBJ_DETACHED, 1);
    psp_write32(obj + OBJ_SHOWN, 1);
}

void mark_done(uint32_t d) {
    psp_write16(d + gfx_display::display_object::FLAGS,
                psp_read16(d + gfx_display::display_object::FLAGS) | gfx_display::display_object::FLAG_FINISHED);
}

} // namespace

// ---- creation from named parts ------------------------------------------------------

void psp_func_0003B41C() {
    constexpr uint32_t fn = 0x3B41C;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t m = r[PSP_A0], index = r[PSP_A1], hash = r[PSP_A2], instance = r[PSP_A3];
    const uint32_t option = r[PSP_T0] & 0xFF, ra = r[PSP_RA];
    const uint32_t layer = lm_layer(m, index);
    if (layer == 0) { r[PSP_V0] = 0; psp_return(); return; }
    // The pair of hash and instance identifies an object within its layer. Asking again with the
    // same pair gives back the first object unchanged, while another instance number gives a
    // second object from the same part.
    if (psp_call_site(inlined::LAYER_LIST_FIND, fn, 1, {layer + LAYER_LIST, 0, hash, instance, 0, 0})) return;
    const uint32_t existing = psp_v0();
    // Kept in a local so that the enter and the leave below decide on the same value.
    const uint32_t arena = psp_read16(m + MGR_ARENA);
    if (arena != LM_NO_ARENA) {
        if (psp_call_site(sys::HEAP_ENTER_ARENA, fn, 2, {sys::globals::HEAP, arena, 0, 0, 0, 0})) return;
    }
    uint32_t result = existing;
    if (existing == 0) {
        const uint32_t bundle = lm_bundle(layer);
        if (psp_call_site(gfx_bundles::PACKAGE, fn, 3, {bundle, 0, 0, 0, 0, 0})) return;
        const uint32_t package = psp_v0();
        // The part count is the second word of the package. Without a package it is zero and the
        // search makes no turn.
        const int32_t parts = package ? (int32_t)psp_read32(package + 4) : 0;
        uint32_t match = 0;
        for (int32_t i = 0; i < parts && match == 0; ++i) {
            if (psp_read32(m + MGR_CREATE_MODE) == 0) {
                if (psp_call_site(gfx_display::CREATE_OBJECT, fn, 4, {bundle, 0, (uint32_t)i, 0, 0, 0})) return;
            } else {
                if (psp_call_site(gfx_display::CREATE_SCALED_OBJECT, fn, 5,
                                  {bundle, 0, (uint32_t)i, 75, 75, 0})) return;
                if (const uint32_t made = psp_v0()) {
                    if (psp_call_site(gfx_display::SET_RECT_MODE, fn, 6, {bundle, made, option, 0, 0, 0})) return;
                    // The rect mode call can change V0, and the common path below takes the trial
                    // object from there.
                    r[PSP_V0] = made;
                }
            }
            const uint32_t trial = psp_v0();
            if (trial == 0) {
                lm_guard(LM_GUARD_NO_ROOM, "no display object left in the pool");
                // Leaves the loop rather than the function, so that the arena is still left at the
                // end.
                break;
            }
            if (psp_call_site(sys::NAME_HASH, fn, 7,
                              {psp_read32(trial + gfx_display::display_object::ANIM_REC), LM_ANY, 0, 0, 0, 0}))
                return;
            // If part 2 of 4 matches, parts 0 and 1 have been made and unlinked, and part 3 is
            // never made.
            if (psp_v0() == hash) {
                match = trial;
            } else {
                if (psp_call_site(gfx_display::UNLINK_OBJECT, fn, 8, {bundle, trial, 0, 0, 0, 0})) return;
            }
            psp_preempt_check();
        }
        if (match != 0) {
            if (psp_call_site(sys::HEAP_ALLOC, fn, 9, {sys::globals::HEAP, OBJ_SIZE, 0, 0, 0, 0})) return;
            result = psp_v0();
            if (result == 0) {
                lm_guard(LM_GUARD_NO_ROOM, "no room for an object record");
                // Without a record nothing would own the matched display object, so it is given
                // back.
                if (psp_call_site(gfx_display::UNLINK_OBJECT, fn, 10, {bundle, match, 0, 0, 0, 0})) return;
            } else {
                init_object(result);
                psp_write16(result + OBJ_LAYER, index);
                psp_write32(result + OBJ_INSTANCE, instance);
                psp_write32(result + OBJ_KEY, hash);
                psp_write32(result + OBJ_DO, match);
                mark_done(match);
                // Appended last, when the key fields that later lookups compare are in place.
                if (psp_call_site(inlined::LAYER_LIST_APPEND, fn, 11, {layer + LAYER_LIST, result, 0, 0, 0, 0})) return;
            }
        }
    }
    if (arena != LM_NO_ARENA) {
        if (psp_call_site(sys::HEAP_LEAVE_ARENA, fn, 12, {sys::globals::HEAP, 0, 0, 0, 0, 0})) return;
    }
    // Set after the arena call, which may leave its own value in V0.
    r[PSP_V0] = result;
    psp_return_to(ra);
}

// Makes or finds an object by name and makes it current for its layer, so that later attachments
// anchor to it.
void psp_func_0003B708() {
    constexpr uint32_t fn = 0x3B708;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t m = r[PSP_A0], index = r[PSP_A1], name = r[PSP_A2], instance = r[PSP_A3];
    const uint32_t option = r[PSP_T0], ra = r[PSP_RA];
    // The layer becomes current even if the creation fails. In that case its LAYER_CURRENT is set
    // to zero below.
    psp_write16(m + MGR_CURRENT, index);
    if (psp_call_site(sys::NAME_HASH, fn, 1, {name, LM_ANY, 0, 0, 0, 0})) return;
    if (psp_call_fn_site(psp_func_0003B41C, fn, 2, {m, psp_s16(index), psp_v0(), instance, option, 0})) return;
    const uint32_t obj = psp_v0();
    if (const uint32_t layer = lm_layer(m, psp_read16(m + MGR_CURRENT))) psp_write32(layer + LAYER_CURRENT, obj);
    r[PSP_V0] = obj;
    psp_return_to(ra);
}

// Makes an object in the current layer and anchors it to that layer's current object, without
// becoming current itself. A call to psp_func_0003B708 or psp_func_0003BBF0 therefore has to come
// first to choose the anchor.
void psp_func_0003B7A0() {
    constexpr uint32_t fn = 0x3B7A0;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t m = r[PSP_A0], slot = r[PSP_A1], name = r[PSP_A2], instance = r[PSP_A3];
    const uint32_t ra = r[PSP_RA];
    const uint32_t k = psp_s16(psp_read16(m + MGR_CURRENT));
    if (psp_call_site(sys::NAME_HASH, fn, 1, {name, LM_ANY, 0, 0, 0, 0})) return;
    if (psp_call_fn_site(psp_func_0003B41C, fn, 2, {m, k, psp_v0(), instance, 1, 0})) return;
    const uint32_t obj = psp_v0();
    if (obj != 0) {
        // Needs no null test, because psp_func_0003B41C gives an object only when this layer
        // exists.
        const uint32_t layer = psp_read32(m + MGR_LAYERS + 4u * k);
        psp_write32(obj + OBJ_SLOT, slot);
        psp_write32(obj + OBJ_ANCHOR, psp_read32(layer + LAYER_CURRENT));
        // A zero target makes the next frame update search for the part entry, also when an
        // existing object is moved to another slot or anchor.
        psp_write32(obj + OBJ_TARGET, 0);
        // Without this the frame update would not walk the layer's list and the object would never
        // be linked.
        psp_write32(layer + LAYER_ATTACH_PASS, 1);
    }
    r[PSP_V0] = obj;
    psp_return_to(ra);
}

// ---- focus and the key-path search --------------------------------------------------

void psp_func_0003BBF0() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t m = r[PSP_A0], obj = r[PSP_A1];
    if (obj == 0) {
        lm_guard(LM_GUARD_NO_OBJECT, "focus without an object");
    } else if (const uint32_t layer = lm_layer(m, psp_read16(obj + OBJ_LAYER))) {
        psp_write16(m + MGR_CURRENT, psp_read16(obj + OBJ_LAYER));
        psp_write32(layer + LAYER_CURRENT, obj);
    }
    psp_return();
}

void psp_func_0003BC10() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t m = r[PSP_A0], path = r[PSP_A1], ra = r[PSP_RA];
    LmCurrent c;
    if (!lm_current(m, &c)) { r[PSP_V0] = 0; psp_return(); return; }
    if (psp_call_site(gfx_display::FIND_CHILD_BY_PATH, 0x3BC10, 1,
                      {lm_bundle(c.layer), c.display, path, 0, 0, 0})) return;
    // V0 still holds the result of the path search and goes back to the caller as it is.
    psp_return_to(ra);
}

// ---- adopted display objects ---------------------------------------------------------

void psp_func_0003BC64() {
    constexpr uint32_t fn = 0x3BC64;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t m = r[PSP_A0], index = r[PSP_A1], d = r[PSP_A2], ra = r[PSP_RA];
    const uint32_t name = d ? psp_read32(d + gfx_display::display_object::ANIM_REC) : 0;
    const uint32_t layer = lm_layer(m, index);
    // The guard reports only a missing name. When the layer is missing, the function just answers
    // 0.
    if (name == 0 || layer == 0) {
        if (layer != 0) lm_guard(LM_GUARD_NO_OBJECT, "a display object without a name");
        r[PSP_V0] = 0;
        psp_return();
        return;
    }
    if (psp_call_site(sys::NAME_HASH, fn, 1, {name, LM_ANY, 0, 0, 0, 0})) return;
    const uint32_t hash = psp_v0(), high = psp_read32(LM_DEFAULT_KEY);
    if (psp_call_site(inlined::LAYER_LIST_FIND, fn, 2, {layer + LAYER_LIST, 0, hash, high, 0, 0})) return;
    uint32_t obj = psp_v0();
    if (obj != 0) {
        // A known name keeps its record, with its anchor, slot and place in the list, and only the
        // display object is exchanged.
        psp_write32(obj + OBJ_DO, d);
    } else {
        const uint32_t arena = psp_read16(m + MGR_ARENA);
        if (arena != LM_NO_ARENA) {
            if (psp_call_site(sys::HEAP_ENTER_ARENA, fn, 3, {sys::globals::HEAP, arena, 0, 0, 0, 0})) return;
        }
        if (psp_call_site(sys::HEAP_ALLOC, fn, 4, {sys::globals::HEAP, OBJ_SIZE, 0, 0, 0, 0})) return;
        obj = psp_v0();
        if (obj == 0) {
            // Goes on to the arena exit below, and the caller gets 0.
            lm_guard(LM_GUARD_NO_ROOM, "no room for an object record");
        } else {
            init_object(obj);
            psp_write32(obj + OBJ_DO, d);
            psp_write32(obj + OBJ_INSTANCE, high);
            psp_write32(obj + OBJ_KEY, hash);
            psp_write16(obj + OBJ_LAYER, index);
            // Only a newly made record marks its display object as finished.
            mark_done(d);
            if (psp_call_site(inlined::LAYER_LIST_APPEND, fn, 5, {layer + LAYER_LIST, obj, 0, 0, 0, 0})) return;
        }
        if (arena != LM_NO_ARENA) {
            if (psp_call_site(sys::HEAP_LEAVE_ARENA, fn, 6, {sys::globals::HEAP, 0, 0, 0, 0, 0})) return;
        }
    }
    r[PSP_V0] = obj;
    psp_return_to(ra);
}

// Adopts the display object nested in a part entry into the current layer. A null entry or one
// with nothing nested gives 0.
void psp_func_0003BE18() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t m = r[PSP_A0], entry = r[PSP_A1], ra = r[PSP_RA];
    const uint32_t nested = entry ? psp_read32(entry + gfx_display::child_element::NESTED) : 0;
    if (nested == 0) { r[PSP_V0] = 0; psp_return(); return; }
    psp_set_arg_list({m, psp_s16(psp_read16(m + MGR_CURRENT)), nested, 0, 0, 0});
    if (psp_call_fn_site(psp_func_0003BC64, 0x3BE18, 1)) return;
    psp_return_to(ra);
}

// ---- deletion ------------------------------------------------------------------------

void psp_func_0003C88C() {
    constexpr uint32_t fn = 0x3C88C;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t m = r[PSP_A0], obj = r[PSP_A1], ra = r[PSP_RA];
    const uint32_t layer = obj ? lm_layer(m, psp_read16(obj + OBJ_LAYER)) : 0;
    // Covers a null object as well, since the layer is then zero. A layer not in use is left
    // alone.
    if (layer == 0 || psp_read32(layer + LAYER_WORD) == 0) { psp_return(); return; }
    // The check goes by key and instance, not by address, and without a hit nothing is removed or
    // freed.
    psp_set_arg_list({layer + LAYER_LIST, 0, psp_read32(obj + OBJ_KEY), psp_read32(obj + OBJ_INSTANCE), 0, 0});
    if (psp_call_site(inlined::LAYER_LIST_FIND, fn, 1)) return;
    if (psp_v0() == 0) { psp_return_to(ra); return; }
    // The order matters: the record leaves the list while its links can still be read, then its
    // display object is unlinked through OBJ_DO, and the memory is freed last.
    if (psp_call_site(inlined::LAYER_LIST_REMOVE, fn, 2, {layer + LAYER_LIST, obj, 0, 0, 0, 0})) return;
    if (psp_call_site(gfx_display::UNLINK_OBJECT, fn, 3,
                      {lm_bundle(layer), psp_read32(obj + OBJ_DO), 0, 0, 0, 0})) return;
    if (psp_call_site(sys::HEAP_DELETE, fn, 4, {sys::globals::HEAP, obj, 0, 0, 0, 0})) return;
    psp_return_to(ra);
}
