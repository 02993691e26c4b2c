// Steps the layer manager refuses because they would read or write through
// a record that is not there, and the lookups that decide it: each kind is
// logged once and counted.
#include "guest/register.h"
#include "guest/ui/layers/layers.h"
#include "guest/inline/exports.h"

namespace {
// Turns layer indexes and element ids into record addresses, giving 0 where a step has nothing to
// work on, and tallies such refusals by kind. The lookups build on each other and report at the
// point of failure, so a caller need only test the result. Also builds flag halfwords through
// guest calls.
uint32_t g_refused[LM_GUARD_COUNT];
GuestHostState g_state(ui_layers_reset);
} // namespace

void lm_guard(LmGuard kind, const char* what) {
    // The count rises on each call, but only the move from 0 to 1 logs; after a reset the next
    // refusal logs again.
    if (g_refused[kind]++ == 0) psp_log("layers: %s; step refused\n", what);
}

uint32_t ui_layers_guard_count(LmGuard kind) { return g_refused[kind]; }

void ui_layers_reset() {
    for (uint32_t& n : g_refused) n = 0;
}

uint32_t lm_layer(uint32_t mgr, uint32_t index) {
    // Only the low 16 bits count, taken as signed: 0xFFFF becomes -1 and is refused, while 0x10002
    // selects slot 2.
    const int32_t i = (int16_t)index;
    const int32_t count = (int16_t)psp_read16(mgr + MGR_LAYER_COUNT);
    const uint32_t layer = (i >= 0 && i < count) ? psp_read32(mgr + MGR_LAYERS + 4u * (uint32_t)i) : 0;
    if (layer == 0) lm_guard(LM_GUARD_NO_LAYER, "a layer index outside the count or without a layer");
    return layer;
}

uint32_t lm_element(uint32_t mgr, uint32_t id) {
    const int32_t e = (int16_t)id;
    const int32_t count = (int16_t)psp_read16(mgr + MGR_ELEMENT_COUNT);
    const uint32_t elem = (e >= 0 && e < count) ? psp_read32(mgr + MGR_ELEMENTS + 4u * (uint32_t)e) : 0;
    if (elem == 0) lm_guard(LM_GUARD_NO_ELEMENT, "an element id outside the count or without a record");
    return elem;
}

uint32_t lm_element_do(uint32_t mgr, uint32_t id) {
    const uint32_t elem = lm_element(mgr, id);
    // lm_element has already counted this refusal.
    if (elem == 0) return 0;
    const uint32_t obj = psp_read32(elem + ELEM_OBJECT);
    const uint32_t d = obj ? psp_read32(obj + OBJ_DO) : 0;
    if (d == 0) lm_guard(LM_GUARD_NO_ELEMENT, "an element without an object");
    return d;
}

bool lm_current(uint32_t mgr, LmCurrent* out) {
    out->layer = lm_layer(mgr, psp_read16(mgr + MGR_CURRENT));
    out->object = out->layer ? psp_read32(out->layer + LAYER_CURRENT) : 0;
    out->display = out->object ? psp_read32(out->object + OBJ_DO) : 0;
    // A missing layer was reported by lm_layer, so only a missing object or DisplayObject is
    // counted here.
    if (out->layer && out->display == 0) lm_guard(LM_GUARD_NO_OBJECT, "no current object");
    return out->display != 0;
}

// Returns true when a guest call must be abandoned; out is then unwritten and the caller has to
// return at once. With site 1 and three bits, the store is site 1 and the masks are sites 2 to 4.
bool lm_build16(uint32_t fn, uint32_t site, uint32_t init, const LmBit* bits, int n, uint32_t* out) {
    uint32_t* r = psp_cpu.gpr;
    // Lowering sp keeps the slot clear of the stack frames of the routines called below.
    r[PSP_SP] -= 16;
    const uint32_t slot = r[PSP_SP];
    if (psp_call_site(inlined::STORE_HALF, fn, site, {slot, init, 0, 0, 0, 0})) return true;
    for (int i = 0; i < n; ++i) {
        psp_set_arg_list({slot, bits[i].mask, bits[i].on, 0, 0, 0});
        if (psp_call_site(inlined::SET_FLAGS16, fn, site + 1 + (uint32_t)i)) return true;
    }
    *out = psp_read16(slot);
    r[PSP_SP] += 16;
    return false;
}
