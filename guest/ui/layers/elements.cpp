// Elements: binding ids to clips of the current object, lookups, state
// tests and the switch, the restart of an element's clip, and placing an
// object after its animation changed.
#include "guest/ui/layers/layers.h"
#include "guest/gfx/display/exports.h"
#include "guest/inline/exports.h"

// ---- binding -------------------------------------------------------------------------

namespace {

// Ties element ids to frame ranges of the current object and later restarts, hides or queries them
// by id. Arguments arrive in the guest registers a0 to a3 and t0, and results are left in v0.
// Binding stores the layer, object, frame range and option bits in the element's record; restart
// reads them back, so it acts on the bound object even after another has become current, and ends
// by placing that object. The tests and the switch reach the DisplayObject through the same
// record. When a guest call site reports true, the routine returns at once.
enum class Range { number, index, explicit_range };

// The arguments and ra are copied out first because the guest calls below may overwrite the
// registers. An unknown element or a missing current object ends the bind before anything is
// written.
void bind(uint32_t fn, Range how) {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t m = r[PSP_A0], id = r[PSP_A1], a2 = r[PSP_A2], a3 = r[PSP_A3], t0 = r[PSP_T0];
    const uint32_t ra = r[PSP_RA];
    const uint32_t e = lm_element(m, id);
    LmCurrent c;
    if (e == 0 || !lm_current(m, &c)) { psp_return(); return; }
    psp_write32(e + ELEM_LAYER_PTR, c.layer);
    psp_write32(e + ELEM_OBJECT, c.object);
    const uint32_t bundle = lm_bundle(c.layer);
    if (how == Range::explicit_range) {
        psp_write16(e + ELEM_FIRST, a2);
        // The third argument is a span, not an end: first 10 with span 5 stores 10 and 15. The sum
        // is kept to 16 bits.
        psp_write16(e + ELEM_LAST, (uint32_t)((int16_t)a2 + (int16_t)a3));
    } else {
        uint32_t index = a2;
        if (how == Range::number) {
            if (psp_call_site(gfx_display::PART_INDEX_OF_LABEL, fn, 1,
                              {bundle, c.display, 0x200 + a2, 0, 0, 0})) return;
            index = psp_v0();
            if ((int32_t)index < 0) {
                // A failed lookup is tried once more with the 0x180 bits set: number 3 asks for
                // 0x203, then for 0x383.
                if (psp_call_site(gfx_display::PART_INDEX_OF_LABEL, fn, 2,
                                  {bundle, c.display, (0x200 + a2) | 0x180, 0, 0, 0})) return;
                index = psp_v0();
            }
        }
        // With no index the first and last frames keep what they held, while the key, flags and
        // layer below are still written.
        if ((int32_t)index < 0) {
            lm_guard(LM_GUARD_NO_ANIMATION, "an animation the part does not list");
        } else {
            if (psp_call_site(gfx_display::PART_FRAME_RANGE, fn, 3,
                              {bundle, c.display, index, e + ELEM_FIRST, 0, 0})) return;
        }
    }
    psp_write32(e + ELEM_KEY, psp_read32(c.object + OBJ_KEY));
    const bool expl = how == Range::explicit_range;
    // The explicit form uses a3 for its span, so its loop switch comes from t0 and bit 2 is
    // cleared; the other forms take the two switches from a3 and t0.
    if (psp_call_site(inlined::SET_FLAGS32, fn, 4, {e + ELEM_FLAGS, 1, expl ? t0 : a3, 0, 0, 0})) return;
    if (psp_call_site(inlined::SET_FLAGS32, fn, 5, {e + ELEM_FLAGS, 2, expl ? 0 : t0, 0, 0, 0})) return;
    // Stored as an index beside the pointer above, since restart looks the layer up again through
    // lm_layer.
    psp_write16(e + ELEM_LAYER, psp_read16(m + MGR_CURRENT));
    psp_return_to(ra);
}

} // namespace

void psp_func_0003B840() { bind(0x3B840, Range::number); }
void psp_func_0003B9EC() { bind(0x3B9EC, Range::index); }
void psp_func_0003BB14() { bind(0x3BB14, Range::explicit_range); }

// ---- lookup, tests, switch -------------------------------------------------------------

void psp_func_0003BEF4() {
    psp_cpu.gpr[PSP_V0] = lm_element_do(psp_cpu.gpr[PSP_A0], psp_cpu.gpr[PSP_A1]);
    psp_return();
}

namespace {

enum class Test { done, at_end, shown, past_first, past_last };

// A test of an element's DisplayObject. An element that is not there is
// not running: it has ended and reached every frame, and is not shown.
void element_test(uint32_t fn, Test t) {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t m = r[PSP_A0], id = r[PSP_A1], ra = r[PSP_RA];
    const uint32_t d = lm_element_do(m, id);
    if (d == 0) {
        // The missing element answers 1 to the four waiting tests, so a caller polling for the end
        // is not held up.
        r[PSP_V0] = t == Test::shown ? 0 : 1;
        psp_return();
        return;
    }
    const int32_t pos = (int32_t)psp_read32(d + gfx_display::display_object::POS);
    uint32_t v = 0;
    switch (t) {
    case Test::done:
    case Test::shown: {
        uint32_t flags;
        // No bits are passed, so the flags go through the scratch slot unchanged.
        if (lm_build16(fn, 1, psp_read16(d + gfx_display::display_object::FLAGS), nullptr, 0, &flags)) return;
        // A looping clip counts as done because it would not finish by itself.
        v = t == Test::done
            ? ((flags & gfx_display::display_object::FLAG_FINISHED) || (flags & gfx_display::display_object::FLAG_LOOP))
            : !(flags & gfx_display::display_object::FLAG_NO_CHILDREN);
        break;
    }
    case Test::at_end:
        v = pos >= (int32_t)psp_read32(d + gfx_display::display_object::END);
        break;
    case Test::past_first:
    case Test::past_last: {
        // The table is read without another check: lm_element_do returned nonzero, so the id is in
        // range and its record exists.
        const uint32_t e = psp_read32(m + MGR_ELEMENTS + 4u * (uint32_t)(int16_t)id);
        const int32_t frame = (int16_t)psp_read16(e + (t == Test::past_first ? ELEM_FIRST : ELEM_LAST));
        // Positions count 32 steps to a frame, so frame 10 is reached at 320 and not yet at 319.
        v = pos >= (int32_t)((uint32_t)frame << 5);
        break;
    }
    }
    r[PSP_V0] = v ? 1 : 0;
    psp_return_to(ra);
}

} // namespace

void psp_func_0003C144() { element_test(0x3C144, Test::done); }
void psp_func_0003C1AC() { element_test(0x3C1AC, Test::at_end); }
void psp_func_0003C25C() { element_test(0x3C25C, Test::shown); }
void psp_func_0003C294() { element_test(0x3C294, Test::past_first); }
void psp_func_0003C2F4() { element_test(0x3C2F4, Test::past_last); }

void psp_func_0003C1F4() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t m = r[PSP_A0], id = r[PSP_A1], shown = r[PSP_A2], ra = r[PSP_RA];
    const uint32_t d = lm_element_do(m, id);
    if (d == 0) { psp_return(); return; }
    // The flag has the opposite sense of the argument: shown 0 sets it, and a nonzero value clears
    // it.
    const LmBit bit = {gfx_display::display_object::FLAG_NO_CHILDREN, shown == 0 ? 1u : 0u};
    uint32_t flags;
    if (lm_build16(0x3C1F4, 1, psp_read16(d + gfx_display::display_object::FLAGS), &bit, 1, &flags)) return;
    psp_write16(d + gfx_display::display_object::FLAGS, flags);
    const uint32_t e = psp_read32(m + MGR_ELEMENTS + 4u * (uint32_t)(int16_t)id);
    // The object keeps the caller's word as given, not reduced to 0 or 1.
    psp_write32(psp_read32(e + ELEM_OBJECT) + OBJ_SHOWN, shown);
    psp_return_to(ra);
}

// ---- restart and placing ---------------------------------------------------------------

void psp_func_0003C048() {
    constexpr uint32_t fn = 0x3C048;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t m = r[PSP_A0], id = r[PSP_A1], backwards = r[PSP_A2], ra = r[PSP_RA];
    // The DisplayObject is looked up first; only when it exists is the element record read, and
    // then its layer, so one test of layer covers all three.
    const uint32_t d = lm_element_do(m, id);
    const uint32_t e = d ? psp_read32(m + MGR_ELEMENTS + 4u * (uint32_t)(int16_t)id) : 0;
    const uint32_t layer = e ? lm_layer(m, psp_read16(e + ELEM_LAYER)) : 0;
    if (layer == 0) { psp_return(); return; }
    psp_write16(d + gfx_display::display_object::VALUE, 40);
    const uint32_t ef = psp_read32(e + ELEM_FLAGS);
    // The switches need only be nonzero, so bit 2 of the element flags serves without a shift. The
    // word starts from 3 rather than from the present flags, so earlier settings do not carry
    // over.
    const LmBit bits[3] = {{gfx_display::display_object::FLAG_LOOP, ef & 1},
                           {gfx_display::display_object::FLAG_START_HIDDEN, ef & 2},
                           {gfx_display::display_object::FLAG_REVERSE, backwards}};
    uint32_t flags;
    if (lm_build16(fn, 1, 3, bits, 3, &flags)) return;
    psp_write16(d + gfx_display::display_object::FLAGS, flags);
    psp_set_arg_list({lm_bundle(layer), d, psp_s16(psp_read16(e + ELEM_FIRST)), psp_s16(psp_read16(e + ELEM_LAST)), 0,
                      0});
    // Site 5 follows the four used above: one for the store and three for the masks.
    if (psp_call_site(gfx_display::SET_FRAME_RANGE, fn, 5)) return;
    // Placing comes last, after the new flags and frame range are in the DisplayObject it works
    // on.
    if (psp_call_fn_site(psp_func_0003BF14, fn, 6, {m, psp_read32(e + ELEM_OBJECT), 0, 0, 0, 0})) return;
    psp_return_to(ra);
}

void psp_func_0003BF14() {
    constexpr uint32_t fn = 0x3BF14;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t m = r[PSP_A0], obj = r[PSP_A1], ra = r[PSP_RA];
    const uint32_t d = obj ? psp_read32(obj + OBJ_DO) : 0;
    if (d == 0) {
        lm_guard(LM_GUARD_NO_OBJECT, "placing without a display object");
        psp_return();
        return;
    }
    // Only a manager with an attach word anchors its objects. If the anchoring call gives 0, the
    // object is hidden and marked detached, yet the update below still runs for it.
    if (psp_read32(m + MGR_ATTACH) != 0) {
        if (psp_call_fn_site(psp_func_0003ADD0, fn, 1, {m, obj, 0, 0, 0, 0})) return;
        if (psp_v0() == 0) {
            psp_write16(
                d + gfx_display::display_object::FLAGS,
                psp_read16(d + gfx_display::display_object::FLAGS) | gfx_display::display_object::FLAG_NO_CHILDREN);
            psp_write32(obj + OBJ_DETACHED, 1);
        }
    }
    // The layer comes from the object's own index, not from the manager's current one.
    const uint32_t layer = lm_layer(m, psp_read16(obj + OBJ_LAYER));
    if (layer != 0) {
        if (psp_call_site(gfx_display::UPDATE_OBJECT, fn, 2,
                          {lm_bundle(layer), d, psp_read32(d + gfx_display::display_object::PARENT), 0, 0, 0}))
            return;
    }
    psp_return_to(ra);
}

void psp_func_0003D5E4() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t m = r[PSP_A0], id = r[PSP_A1], ra = r[PSP_RA];
    // The index is a full word here: ids beyond 16 bits are outside the table.
    const uint32_t e = id < 0x8000 ? lm_element(m, id) : 0;
    const uint32_t obj = e ? psp_read32(e + ELEM_OBJECT) : 0;
    if (obj == 0) {
        // An id below 0x8000 that found no element was already counted by lm_element; skipping it
        // here avoids counting it twice.
        if (e != 0 || id >= 0x8000) lm_guard(LM_GUARD_NO_ELEMENT, "an element without an object");
        r[PSP_V0] = 0;
        psp_return();
        return;
    }
    // On this path v0 is whatever the called routine leaves there.
    if (psp_call_fn_site(psp_func_0003ADD0, 0x3D5E4, 1, {m, obj, 0, 0, 0, 0})) return;
    psp_return_to(ra);
}
