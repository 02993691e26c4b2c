// The manager's control words, its layer and element tables, and their
// release and the deleting destructor.
#include "guest/ui/layers/layers.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/gfx/display/exports.h"
#include "guest/inline/exports.h"
#include "guest/system/exports.h"

// Fills the manager's two pointer tables with heap records and frees them again. Setting up a
// table first releases what it held, then allocates inside the manager's arena if it has one. The
// counts stored in the manager bound the loops, so psp_func_0003A8E4 has to run on fresh memory
// before anything else reads them. Teardown frees the elements first and then the layers, and
// within a layer the objects go before the bundle.
LM_MANAGER_PIECES(LM_PIECE)

namespace {

// False means go on, either because there is no arena or because the call ended normally. True
// means the caller has to return at once.
bool enter_arena(uint32_t mgr, uint32_t fn, uint32_t site) {
    const uint32_t id = psp_read16(mgr + MGR_ARENA);
    if (id == LM_NO_ARENA) return false;
    return psp_call_site(sys::HEAP_ENTER_ARENA, fn, site, {sys::globals::HEAP, id, 0, 0, 0, 0});
}

bool leave_arena(uint32_t mgr, uint32_t fn, uint32_t site) {
    // The same test as on entry, so MGR_ARENA must not change between the two or they would no
    // longer pair up.
    if (psp_read16(mgr + MGR_ARENA) == LM_NO_ARENA) return false;
    return psp_call_site(sys::HEAP_LEAVE_ARENA, fn, site, {sys::globals::HEAP, 0, 0, 0, 0, 0});
}

// A table count as s16, cut to the table's size.
uint32_t table_count(uint32_t n, int32_t max, const char* what) {
    // With a limit of 1024, 1500 is cut to 1024 after a guard report. 0x8000 becomes -32768 and
    // passes uncut, and the loops over it then make no turn.
    int32_t c = (int16_t)n;
    if (c > max) {
        lm_guard(LM_GUARD_TABLE_SIZE, what);
        c = max;
    }
    return (uint32_t)c;
}

} // namespace

// Leaves the table entries as they are: with both counts at zero the loops in these functions do
// not reach them. The manager's address goes back in V0.
void psp_func_0003A8E4() {
    const uint32_t m = psp_cpu.gpr[PSP_A0];
    psp_write16(m + MGR_ARENA, LM_NO_ARENA);
    psp_write16(m + MGR_LAYER_COUNT, 0);
    psp_write16(m + MGR_ELEMENT_COUNT, 0);
    psp_write32(m + MGR_ATTACH, 0);
    psp_write32(m + MGR_FLOW_KEY, 0);
    psp_write32(m + MGR_CREATE_MODE, 0);
    psp_write16(m + MGR_CURRENT, 0);
    psp_write8(m + MGR_LOAD_OPTION, 0);
    psp_write32(m + MGR_FLOW_HASH, 0);
    psp_cpu.gpr[PSP_V0] = m;
    psp_return();
}

void psp_func_0003AB54() {
    constexpr uint32_t fn = 0x3AB54;
    const uint32_t m = psp_cpu.gpr[PSP_A0], ra = psp_cpu.gpr[PSP_RA];
    const uint32_t n = table_count(psp_cpu.gpr[PSP_A1], MGR_MAX_LAYERS, "a layer count above 1,024");
    // The old layers are freed first, since the loop below overwrites their pointers.
    if (psp_read16(m + MGR_LAYER_COUNT) != 0) {
        if (psp_call_fn_site(psp_func_0003A9A4, fn, 1, {m, 0, 0, 0, 0, 0})) return;
    }
    if (enter_arena(m, fn, 2)) return;
    // Stored before the loop because the loop reads its bound from here.
    psp_write16(m + MGR_LAYER_COUNT, n);
    for (int32_t i = 0; i < (int16_t)psp_read16(m + MGR_LAYER_COUNT); ++i) {
        if (psp_call_site(sys::HEAP_ALLOC, fn, 3, {sys::globals::HEAP, LAYER_SIZE, 0, 0, 0, 0})) return;
        const uint32_t layer = psp_v0();
        // A failed allocation does not stop the loop. It leaves a zero entry, which the release
        // and the per-frame passes skip.
        if (layer != 0) {
            psp_write32(layer + LAYER_WORD, 0);
            if (psp_call_site(gfx_bundles::CONSTRUCT, fn, 4, {layer + LAYER_BUNDLE, 0, 0, 0, 0, 0})) return;
            for (uint32_t off = LAYER_ALT; off <= LAYER_ATTACH_PASS; off += 4) psp_write32(layer + off, 0);
            if (psp_call_site(inlined::LAYER_LIST_INIT, fn, 5, {layer + LAYER_LIST, 0, 0, 0, 0, 0})) return;
        }
        // The record enters the table only once it is fully set up.
        psp_write32(m + MGR_LAYERS + 4u * (uint32_t)i, layer);
        psp_preempt_check();
    }
    if (leave_arena(m, fn, 6)) return;
    psp_return_to(ra);
}

void psp_func_0003AC74() {
    constexpr uint32_t fn = 0x3AC74;
    const uint32_t m = psp_cpu.gpr[PSP_A0], ra = psp_cpu.gpr[PSP_RA];
    const uint32_t n = table_count(psp_cpu.gpr[PSP_A1], MGR_MAX_ELEMENTS, "an element count above 2,048");
    // As with the layers, records from an earlier setup are freed before their pointers are
    // overwritten.
    if (psp_read16(m + MGR_ELEMENT_COUNT) != 0) {
        if (psp_call_fn_site(psp_func_0003A914, fn, 1, {m, 0, 0, 0, 0, 0})) return;
    }
    if (enter_arena(m, fn, 2)) return;
    psp_write16(m + MGR_ELEMENT_COUNT, n);
    for (int32_t id = 0; id < (int16_t)psp_read16(m + MGR_ELEMENT_COUNT); ++id) {
        if (psp_call_site(sys::HEAP_ALLOC, fn, 3, {sys::globals::HEAP, ELEM_SIZE, 0, 0, 0, 0})) return;
        const uint32_t e = psp_v0();
        if (e != 0) {
            psp_write32(e + ELEM_KEY, 0);
            // The flags word is set to zero through the inlined store, while the other fields are
            // written directly.
            if (psp_call_site(inlined::STORE_WORD, fn, 4, {e + ELEM_FLAGS, 0, 0, 0, 0, 0})) return;
            psp_write16(e + ELEM_LAYER, 0);
            psp_write32(e + ELEM_LAYER_PTR, 0);
            psp_write32(e + ELEM_OBJECT, 0);
            psp_write16(e + ELEM_FIRST, 0);
            psp_write16(e + ELEM_LAST, 0);
        }
        psp_write32(m + MGR_ELEMENTS + 4u * (uint32_t)id, e);
        psp_preempt_check();
    }
    if (leave_arena(m, fn, 5)) return;
    psp_return_to(ra);
}

void psp_func_0003AD84() {
    constexpr uint32_t fn = 0x3AD84;
    // The element count is read before the first call, which reuses A2 for its own arguments.
    const uint32_t m = psp_cpu.gpr[PSP_A0], elements = psp_cpu.gpr[PSP_A2], ra = psp_cpu.gpr[PSP_RA];
    if (psp_call_fn_site(psp_func_0003AB54, fn, 1, {m, psp_s16(psp_cpu.gpr[PSP_A1]), 0, 0, 0, 0})) return;
    if (psp_call_fn_site(psp_func_0003AC74, fn, 2, {m, psp_s16(elements), 0, 0, 0, 0})) return;
    psp_return_to(ra);
}

// Frees the records without following the layer and object pointers they hold, which belong to the
// layer release.
void psp_func_0003A914() {
    constexpr uint32_t fn = 0x3A914;
    const uint32_t m = psp_cpu.gpr[PSP_A0], ra = psp_cpu.gpr[PSP_RA];
    for (int32_t id = 0; id < (int16_t)psp_read16(m + MGR_ELEMENT_COUNT); id = (int16_t)(id + 1)) {
        const uint32_t slot = m + MGR_ELEMENTS + 4u * (uint32_t)id;
        if (const uint32_t e = psp_read32(slot)) {
            if (psp_call_site(sys::HEAP_DELETE, fn, 1, {sys::globals::HEAP, e, 0, 0, 0, 0})) return;
            // Zeroed so that a second pass over the table would not free the record twice.
            psp_write32(slot, 0);
        }
        psp_preempt_check();
    }
    psp_write16(m + MGR_ELEMENT_COUNT, 0);
    psp_return_to(ra);
}

// Works from the last layer down, lowering the count after each one: with three layers it frees
// entries 2, 1 and 0. The stored count thus covers just the layers still to be freed.
void psp_func_0003A9A4() {
    constexpr uint32_t fn = 0x3A9A4;
    const uint32_t m = psp_cpu.gpr[PSP_A0], ra = psp_cpu.gpr[PSP_RA];
    for (int32_t n = (int16_t)psp_read16(m + MGR_LAYER_COUNT); n > 0;
         n = (int16_t)psp_read16(m + MGR_LAYER_COUNT)) {
        const uint32_t layer = psp_read32(m + MGR_LAYERS + 4u * (uint32_t)(n - 1));
        // A layer that was never put in use has no bundle contents to release, but its bundle and
        // record are still destroyed below.
        if (layer != 0 && psp_read32(layer + LAYER_WORD) != 0) {
            uint32_t obj = psp_read32(layer + LAYER_LIST);
            // Stops at the end of the links or after LAYER_COUNT objects, whichever comes first.
            for (uint32_t k = 0; obj != 0 && k < psp_read32(layer + LAYER_COUNT); ++k) {
                // Read now because the record is gone by the end of this turn.
                const uint32_t next = psp_read32(obj + OBJ_NEXT);
                psp_set_arg_list({lm_bundle(layer), psp_read32(obj + OBJ_DO), 0, 0, 0, 0});
                if (psp_call_site(gfx_display::UNLINK_OBJECT, fn, 1)) return;
                if (psp_call_site(sys::HEAP_DELETE, fn, 2, {sys::globals::HEAP, obj, 0, 0, 0, 0})) return;
                obj = next;
                psp_preempt_check();
            }
            // A non-zero LAYER_ALT marks a layer that does not run its own bundle, so there is
            // nothing of its own to release.
            if (psp_read32(layer + LAYER_ALT) == 0) {
                if (psp_call_site(gfx_bundles::RELEASE, fn, 3, {layer + LAYER_BUNDLE, 0, 0, 0, 0, 0})) return;
            }
        }
        if (layer != 0) {
            // The bundle lies inside the layer record, so it must be destroyed before the record
            // is freed.
            if (psp_call_site(gfx_bundles::DESTROY, fn, 4, {layer + LAYER_BUNDLE, 2, 0, 0, 0, 0})) return;
            if (psp_call_site(sys::HEAP_DELETE, fn, 5, {sys::globals::HEAP, layer, 0, 0, 0, 0})) return;
        }
        psp_write16(m + MGR_LAYER_COUNT, (uint32_t)(n - 1));
        psp_preempt_check();
    }
    // Needed for a negative count, which the loop passes over.
    psp_write16(m + MGR_LAYER_COUNT, 0);
    psp_return_to(ra);
}

void psp_func_0003AAD8() {
    constexpr uint32_t fn = 0x3AAD8;
    const uint32_t m = psp_cpu.gpr[PSP_A0], ra = psp_cpu.gpr[PSP_RA];
    if (psp_call_fn_site(psp_func_0003A914, fn, 1, {m, 0, 0, 0, 0, 0})) return;
    if (psp_call_fn_site(psp_func_0003A9A4, fn, 2, {m, 0, 0, 0, 0, 0})) return;
    psp_return_to(ra);
}

// Bit 0 of the flags decides whether the manager's own memory is freed too: 1 and 3 free it, 0 and
// 2 only empty the tables. A null manager is accepted and nothing is done.
void psp_func_0003AB04() {
    constexpr uint32_t fn = 0x3AB04;
    const uint32_t m = psp_cpu.gpr[PSP_A0], flags = psp_cpu.gpr[PSP_A1], ra = psp_cpu.gpr[PSP_RA];
    if (m == 0) { psp_return(); return; }
    if (psp_call_fn_site(psp_func_0003AAD8, fn, 1, {m, 0, 0, 0, 0, 0})) return;
    if (flags & 1) {
        if (psp_call_site(sys::HEAP_DELETE, fn, 2, {sys::globals::HEAP, m, 0, 0, 0, 0})) return;
    }
    psp_return_to(ra);
}
