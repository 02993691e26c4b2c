// The screen object: constructor, deleting destructor and the release hook
// that frees both entry lists, and the cursor walk over the active list's
// ring of entries. Also the screen's refusal log.
#include "guest/register.h"
#include "guest/menus/screen1/screen1.h"
#include "guest/inline/exports.h"
#include "guest/system/exports.h"

namespace {
uint32_t g_refused[M1_GUARD_KINDS];
const GuestHostState k_host_state([] {
    for (uint32_t& n : g_refused) n = 0;
});
} // namespace

void m1_guard(M1Guard kind, const char* what) {
    if (g_refused[kind]++ == 0) psp_log("menu screen 1: %s; step refused\n", what);
}
uint32_t m1_guard_count(M1Guard kind) { return g_refused[kind]; }

M1_PIECES(M1_PIECE)

// Constructor: a0 raw memory; v0 = a0.
void psp_func_00047C58() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], obj = r[PSP_A0];
    PspCallSites s{0x47C58};
    psp_write32(obj + ui_screens::menu_screen::VTABLE, ui_screens::menu_screen::BASE_CLASS_TABLE);
    psp_write16(obj + ui_screens::menu_screen::ARENA, 0);
    psp_write32(obj + ui_screens::menu_screen::LAYERS, 0);
    for (uint32_t half = 0; half < 2; ++half) {
        psp_set_args8(obj + ui_screens::menu_screen::STEP + 8 * half, 0, 8);
        if (psp_call_fn_next(psp_import_000E4838, s)) return;
    }
    psp_write32(obj + ui_screens::menu_screen::PAGE, 0);
    psp_write16(obj + ui_screens::menu_screen::SETTLE, 0);
    psp_write32(obj + ui_screens::menu_screen::VTABLE, M1_VTABLE);
    psp_write32(obj + S1_REDRAW, 0);
    psp_write32(obj + S1_MODE, 0);
    psp_write16(obj + S1_TEXT_SLOT, 0);
    psp_write32(obj + S1_RING, 0);
    for (uint32_t list : {S1_LIST_A, S1_LIST_B}) {
        for (uint32_t w = 0; w < 5; ++w) psp_write32(obj + list + 4 * w, 0);
        psp_set_args8(obj + list);
        if (psp_call_next(inlined::COUNTED_LIST_INIT, s)) return;
    }
    for (uint32_t at : {S1_ACTIVE, S1_HAS_B, S1_ON_B, S1_DEFERRED}) psp_write32(obj + at, 0);
    for (uint32_t k = 0; k < 7; ++k) psp_write32(obj + S1_PAIR1 + 4 * k, 0);
    psp_write16(obj + S1_LOCKED_CUE, 0);
    psp_write32(obj + S1_DELAY, 0);
    r[PSP_V0] = obj;
    psp_return_to(ra);
}

// Deleting destructor: a0 object or 0, a1 flags (bit 0 frees).
void psp_func_00047D4C() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], obj = r[PSP_A0], flags = r[PSP_A1];
    if (obj != 0) {
        psp_write32(obj + ui_screens::menu_screen::VTABLE, ui_screens::menu_screen::BASE_CLASS_TABLE);
        if (flags & 1) {
            psp_set_args8(sys::globals::HEAP, obj);
            if (psp_call_site(sys::HEAP_DELETE, 0x47D4C, 1)) return;
        }
    }
    psp_return_to(ra);
}

// Release hook: every node of list A, then of list B, each from its tail.
void psp_func_00047D88() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], obj = r[PSP_A0];
    PspCallSites s{0x47D88};
    for (uint32_t list : {obj + S1_LIST_A, obj + S1_LIST_B}) {
        while (psp_read32(list + EL_COUNT) != 0) {
            const uint32_t tail = psp_read32(list + EL_TAIL);
            if (tail == 0) {
                // A count without nodes: nothing left to free.
                m1_guard(M1_GUARD_NO_ENTRY, "a list count without a tail node");
                psp_write32(list + EL_COUNT, 0);
                break;
            }
            psp_set_args8(list, tail);
            if (psp_call_next(inlined::COUNTED_LIST_UNLINK, s)) return;
            psp_set_args8(sys::globals::HEAP, tail);
            if (psp_call_next(sys::HEAP_DELETE, s)) return;
            psp_preempt_check();
        }
    }
    psp_return_to(ra);
}

// Cursor walk: a0 screen, a1 offset (low 16 bits, signed); v0 = the entry
// that many places from the current one around the ring, or 0 when the
// active list has no entry to give.
void psp_func_00047E38() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], screen = r[PSP_A0];
    const int32_t k = (int16_t)r[PSP_A1];
    const uint32_t list = psp_read32(screen + S1_ACTIVE);
    if (psp_read32(list + EL_CURRENT) == 0) {
        const uint32_t pos = psp_read32(list + EL_POS);
        if (psp_read32(list + EL_HEAD) == 0 || pos >= psp_read32(list + EL_COUNT)) {
            m1_guard(M1_GUARD_NO_ENTRY, "a cursor walk with no current entry");
            r[PSP_V0] = 0;
            psp_return_to(ra);
            return;
        }
        psp_set_args8(list, pos);
        if (psp_call_site(inlined::COUNTED_LIST_NODE_AT, 0x47E38, 1)) return;
        psp_write32(list + EL_CURRENT, psp_v0());
    }
    uint32_t n = psp_read32(list + EL_CURRENT);
    if (k == -32768) {
        m1_guard(M1_GUARD_NO_ENTRY, "a cursor walk of -32768 places");
        n = 0;
    } else if (k != 0) {
        const uint32_t link = k > 0 ? ME_NEXT : ME_PREV;
        const uint32_t wrap = psp_read32(list + (k > 0 ? EL_HEAD : EL_TAIL));
        const int32_t steps = k > 0 ? k : -k;
        n = psp_read32(n + link);
        for (int16_t i = 0;;) {
            if (n == 0) n = wrap;
            if (++i >= steps) break;
            n = psp_read32(n + link);
            psp_preempt_check();
        }
    }
    r[PSP_V0] = n;
    psp_return_to(ra);
}
