// The layered scene's object: construction and destruction, the start that
// runs its first switches and waits, the release that gives back what it
// holds, the draw of its two manager pairs, and the item catalog's release.
#include "guest/scenes/layered.h"
#include "guest/audio/sound/exports.h"
#include "guest/crt/exports.h"
#include "guest/inline/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/layers/exports.h"

namespace {
constexpr uint32_t kMemsetWords[] = {LAY_IFACE_STATE, LAY_IFACE_STATE + 4, LAY_LAYOUT_STATE, LAY_LAYOUT_STATE + 4,
                                     LAY_BANK_STATE, LAY_BANK_STATE + 4, LAY_LIST_STATE, LAY_LIST_STATE + 4};
} // namespace

// Constructor: a0 = the object; v0 = a0.
void psp_func_0002AE60() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], p = r[PSP_A0];
    PspCallSites k{0x2AE60};
    psp_frame_enter(32, 5, 0, 20);
    psp_write32(p + shell::scene::VTABLE, shell::scene::BASE_CLASS);
    if (psp_call_fn_next(psp_import_000E4838, k, {p, 0, 20})) return;
    if (psp_call_fn_next(psp_import_000E4838, k, {p + 20, 0, 20})) return;
    if (psp_call_next(inlined::STEP5_SET, k, {p, 0, 0})) return;
    psp_write32(p + shell::scene::VTABLE, LAY_VT_LAYERED);
    psp_write16(p + LAY_ARENA, 0x8001);
    for (uint32_t off : kMemsetWords)
        if (psp_call_fn_next(psp_import_000E4838, k, {p + off, 0, 4})) return;
    if (psp_call_next(crt::ARRAY_CONSTRUCT, k,
                      {p + LAY_FOCUS, 2, LAY_FOCUS_SIZE, inlined::LAYERED_SCENE_RECORD_CTOR})) return;
    if (psp_call_next(crt::ARRAY_CONSTRUCT, k,
                      {p + LAY_IFACE_MGR, 2, ui_layers::ui_layer_manager::SIZE, ui_layers::INIT}))
        return;
    if (psp_call_next(crt::ARRAY_CONSTRUCT, k,
                      {p + LAY_LAYOUT_MGR, 2, ui_layers::ui_layer_manager::SIZE, ui_layers::INIT}))
        return;
    for (uint32_t off = LAY_IFACE_FRONT; off <= LAY_LAYOUT_BACK; ++off) psp_write8(p + off, 0);
    for (uint32_t off = LAY_FADE; off <= LAY_SELECTOR; off += 2) psp_write16(p + off, 0);
    psp_write32(p + LAY_LISTS, 0);
    psp_write32(p + LAY_GROUPED, 0);
    psp_write32(p + LAY_CATALOG, 0);
    psp_write32(p + LAY_COMPARATOR, psp_read32(LAY_CMP_INITIAL));
    psp_write32(p + LAY_COMPARATOR + 4, psp_read32(LAY_CMP_INITIAL + 4));
    for (uint32_t rec : {LAY_IFACE_STATE, LAY_LAYOUT_STATE, LAY_BANK_STATE})
        if (psp_call_next(inlined::STEP1_SET, k, {p + rec, 0, 0})) return;
    if (psp_call_fn_next(psp_import_000E4838, k, {p + LAY_FILES, 0, 20})) return;
    psp_frame_leave(32, 5, 0, 20);
    r[PSP_V0] = p;
    psp_return_to(ra);
}

// Destructor: a0 = the object (0 allowed), a1 = flags (bit 0: free it).
void psp_func_0002B0AC() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], p = r[PSP_A0], flags = r[PSP_A1];
    PspCallSites k{0x2B0AC};
    if (p == 0) {
        psp_return_to(ra);
        return;
    }
    psp_frame_enter(16, 3, 0, 12);
    psp_write32(p + shell::scene::VTABLE, LAY_VT_LAYERED);
    if (psp_call_next(crt::ARRAY_DESTROY, k,
                      {p + LAY_LAYOUT_MGR, 2, ui_layers::ui_layer_manager::SIZE, ui_layers::DESTROY, 0, 0}))
        return;
    if (psp_call_next(crt::ARRAY_DESTROY, k,
                      {p + LAY_IFACE_MGR, 2, ui_layers::ui_layer_manager::SIZE, ui_layers::DESTROY, 0, 0}))
        return;
    psp_write32(p + shell::scene::VTABLE, shell::scene::BASE_CLASS);
    if ((flags & 1) != 0 && psp_call_next(sys::HEAP_DELETE, k, {sys::globals::HEAP, p})) return;
    psp_frame_leave(16, 3, 0, 12);
    psp_return_to(ra);
}

// Start: the first layout and interface switches, the voice bank set and
// the item list wait; pending requests are dropped.
void psp_func_0002D1B8() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], p = r[PSP_A0];
    PspCallSites k{0x2D1B8};
    if (psp_call_next(inlined::STEP1_SET, k, {p + LAY_IFACE_STATE, 0, 0})) return;
    if (psp_call_next(inlined::STEP1_SET, k, {p + LAY_LAYOUT_STATE, 0, 0})) return;
    psp_write8(files_manager::globals::FILE_MANAGER_ALT_ERROR_FLAG, 0);
    psp_write8(files_manager::globals::FILE_MANAGER_MISSING_FLAG, 0);
    psp_write16(p + LAY_FADE, 0);
    for (uint32_t off = LAY_IFACE_FRONT; off <= LAY_LAYOUT_BACK; ++off) psp_write8(p + off, 0);
    if (psp_call_fn_next(psp_func_0002BC80, k, {p})) return;
    if (psp_call_fn_next(psp_func_0002BFB4, k, {p})) return;
    if (psp_read16(p + LAY_ARENA) != 0xFFFF &&
        psp_call_next(sys::HEAP_ENTER_ARENA, k, {sys::globals::HEAP, psp_read16(p + LAY_ARENA)}))
        return;
    if (psp_call_next(audio_sound::BGM_REQUEST_BANK, k, {audio_sound::globals::BGM, 1})) return;
    if (psp_read16(p + LAY_ARENA) != 0xFFFF && psp_call_next(sys::HEAP_LEAVE_ARENA, k, {sys::globals::HEAP})) return;
    if (psp_call_next(inlined::STEP1_SET, k, {p + LAY_BANK_STATE, 0, 1})) return;
    if (psp_call_next(inlined::STEP1_SET, k, {p + LAY_LIST_STATE, 0, 1})) return;
    psp_write16(p + LAY_PEND_SET, 0xFFFF);
    psp_write16(p + LAY_PEND_LAYER, 0xFFFF);
    psp_write16(p + LAY_PEND_SELECTOR, 0xFFFF);
    psp_write16(p + LAY_PEND_PRIORITY, 0);
    psp_write16(p + LAY_AT_ONCE, 0);
    psp_return_to(ra);
}

// Release: voice banks, item catalog, item lists, and the contents of all
// four managers (layouts first).
void psp_func_0002D44C() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], p = r[PSP_A0];
    PspCallSites k{0x2D44C};
    if (psp_call_next(audio_sound::BGM_RELEASE_BANK_SLOTS, k, {audio_sound::globals::BGM, 0})) return;
    if (psp_call_fn_next(psp_func_0002D378, k, {p})) return;
    if (psp_call_fn_next(psp_func_0002B154, k, {p})) return;
    for (uint32_t m : {LAY_LAYOUT_MGR, LAY_LAYOUT_MGR + ui_layers::ui_layer_manager::SIZE, LAY_IFACE_MGR,
                       LAY_IFACE_MGR + ui_layers::ui_layer_manager::SIZE})
        if (psp_call_next(ui_layers::RELEASE, k, {p + m})) return;
    psp_return_to(ra);
}

// Draw: the layout pair under the interface pair, each front manager first
// and its back manager only when it is another one.
void psp_func_0002D4B0() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], p = r[PSP_A0];
    PspCallSites k{0x2D4B0};
    struct Pair { uint32_t base, front, back; };
    for (const Pair& pr : {Pair{LAY_LAYOUT_MGR, LAY_LAYOUT_FRONT, LAY_LAYOUT_BACK},
                           Pair{LAY_IFACE_MGR, LAY_IFACE_FRONT, LAY_IFACE_BACK}}) {
        if (psp_call_next(ui_layers::DRAW, k, {lay_mgr(p, pr.base, pr.front)})) return;
        if (lay_s8(p + pr.back) != lay_s8(p + pr.front) &&
            psp_call_next(ui_layers::DRAW, k, {lay_mgr(p, pr.base, pr.back)}))
            return;
    }
    psp_return_to(ra);
}

// Item catalog release: every group's entries, then the record.
void psp_func_0002D378() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], p = r[PSP_A0];
    PspCallSites k{0x2D378};
    if (psp_read32(p + LAY_CATALOG) == 0) {
        psp_return_to(ra);
        return;
    }
    for (uint32_t g = 0; g < IC_GROUPS; ++g)
        if (psp_call_fn_next(psp_func_0002D300, k, {p, IC_SLOTS[g], psp_read32(p + LAY_CATALOG) + IC_FIRST[g]})) return;
    if (psp_call_next(sys::HEAP_DELETE, k, {sys::globals::HEAP, psp_read32(p + LAY_CATALOG)})) return;
    psp_write32(p + LAY_CATALOG, 0);
    psp_return_to(ra);
}

// Pointer-array release: a1 = slot count, a2 = first slot. Frame of 32
// bytes: s0 = count, s1 = the heap, s2 = first slot, s3 = index, ra at +16.
void psp_func_0002D300() {
    uint32_t* r = psp_cpu.gpr;
    psp_frame_enter(32, 4, 0, 16);
    r[PSP_S0] = r[PSP_A1];
    r[PSP_S1] = sys::globals::HEAP;
    r[PSP_S2] = r[PSP_A2];
    r[PSP_S3] = 0;
    if (r[PSP_S0] == 0) {
        psp_at_0002D35C();
        return;
    }
    psp_func_0002D334();
}

// The loop, from the frame's registers; it ends in the epilogue.
void psp_func_0002D334() {
    uint32_t* r = psp_cpu.gpr;
    while (r[PSP_S3] < r[PSP_S0]) {
        const uint32_t slot = r[PSP_S2] + 4 * r[PSP_S3];
        const uint32_t w = psp_read32(slot);
        if (w != 0) {
            r[PSP_A0] = r[PSP_S1];
            r[PSP_A1] = w;
            if (psp_call_site(sys::HEAP_DELETE, 0x2D334, 1)) return;
            psp_write32(slot, 0);
        }
        r[PSP_S3] += 1;
        psp_preempt_check();
    }
    psp_at_0002D35C();
}

void psp_at_0002D35C() {
    psp_frame_leave(32, 4, 0, 16);
    psp_return();
}
