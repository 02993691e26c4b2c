// The screen factory, the open and the screen exit: a page's one MenuScreen
// is made in the page's heap arena by the creator of its slot, initialised,
// and closed again before its exit code goes to the flow controller.
#include "guest/ui/screens/screens.h"
#include "guest/flow/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/windows/exports.h"

namespace {

// The factory's 16-byte frame, shared by the creators and the tail that
// its jump reaches: s0 (the page) at sp+0, ra at sp+12.
constexpr uint32_t kFrame = 16, kSaveAt = 0, kRaAt = 12;
constexpr uint32_t kFactory = 0x445DC;

bool is_creator(uint32_t a) {
    return a >= SCR_CREATOR_BASE && a < SCR_CREATOR_BASE + SCR_CREATOR_STRIDE * SCR_SLOT_COUNT &&
           (a - SCR_CREATOR_BASE) % SCR_CREATOR_STRIDE == 0;
}

void finish() {
    psp_frame_leave(kFrame, 1, kSaveAt, kRaAt);
    psp_return();
}

} // namespace

// The factory (a0 page, a1 slot), its creators (s0 page, in the factory's
// frame) and its tail (likewise, page +20 holding the new screen). A slot of
// 13 or more, or a screen that did not fit, leaves the page without a screen
// and runs no init; the screen-finished flag then stays as the open set it.
void psp_body_000445DC(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    for (;;) {
        if (entry == kFactory) {
            psp_frame_enter(kFrame, 1, kSaveAt, kRaAt);
            const uint32_t page = r[PSP_A0], slot = psp_s16(r[PSP_A1]);
            r[PSP_S0] = page;
            const uint32_t arena = psp_read16(page + ui_windows::menu_page::ARENA);
            if (arena != SCR_NO_ARENA) {
                if (psp_call_site(sys::HEAP_ENTER_ARENA, kFactory, 1, {sys::globals::HEAP, arena, 0, 0, 0})) return;
            }
            if (slot >= SCR_SLOT_COUNT) {
                scr_guard(SCR_GUARD_SLOT, "a screen slot outside 0..12");
                if (psp_read16(page + ui_windows::menu_page::ARENA) != SCR_NO_ARENA) {
                    psp_set_arg_list({sys::globals::HEAP, psp_read16(page + ui_windows::menu_page::ARENA), 0, 0, 0});
                    if (psp_call_site(sys::HEAP_LEAVE_ARENA, kFactory, 2)) return;
                }
                finish();
                return;
            }
            const uint32_t target = psp_read32(SCR_SLOT_TABLE + 4 * slot);
            if (!is_creator(target)) {
                psp_dispatch(target);
                return;
            }
            entry = target;
        } else if (is_creator(entry)) {
            const ScrSlot& s = SCR_SLOTS[(entry - SCR_CREATOR_BASE) / SCR_CREATOR_STRIDE];
            if (psp_call_site(sys::HEAP_ALLOC, entry, 1, {sys::globals::HEAP, s.size, 0, 0, 0})) return;
            const uint32_t obj = psp_v0();
            if (obj != 0) {
                if (psp_call_site(s.ctor, entry, 2, {obj, 0, 0, 0, 0})) return;
            }
            psp_write32(r[PSP_S0] + ui_windows::menu_page::SCREEN, obj);
            entry = SCR_FACTORY_TAIL;
        } else { // the tail
            const uint32_t page = r[PSP_S0];
            if (psp_read16(page + ui_windows::menu_page::ARENA) != SCR_NO_ARENA) {
                psp_set_arg_list({sys::globals::HEAP, psp_read16(page + ui_windows::menu_page::ARENA), 0, 0, 0});
                if (psp_call_site(sys::HEAP_LEAVE_ARENA, SCR_FACTORY_TAIL, 1)) return;
            }
            const uint32_t screen = psp_read32(page + ui_windows::menu_page::SCREEN);
            if (screen == 0) {
                scr_guard(SCR_GUARD_NO_SCREEN, "a screen object did not fit");
                finish();
                return;
            }
            if (scr_vcall(screen, VSLOT_INIT, SCR_FACTORY_TAIL, 2, psp_read16(page + ui_windows::menu_page::ARENA),
                          psp_read32(page + ui_windows::menu_page::MANAGER), page))
                return;
            psp_write32(r[PSP_S0] + ui_windows::menu_page::CLOSED, 0);
            finish();
            return;
        }
    }
}

void psp_func_000445DC() { psp_body_000445DC(kFactory); }
#define SCR_PIECE_STUB(a) void psp_func_##a() { psp_body_000445DC(0x##a); }
SCR_FACTORY_PIECES(SCR_PIECE_STUB)
#undef SCR_PIECE_STUB

// Open a screen: a0 page, a1 slot.
void psp_func_00044974() {
    constexpr uint32_t fn = 0x44974;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t page = r[PSP_A0], slot = r[PSP_A1];
    const uint32_t ra = r[PSP_RA];
    if (psp_call_site(ui_windows::PAGE_CLOSE_SCREEN, fn, 1, {page, 0, 0, 0, 0})) return;
    if (psp_call_fn_site(psp_func_000445DC, fn, 2, {page, slot, 0, 0, 0})) return;
    psp_return_to(ra);
}

// Screen exit: a0 page, a1 exit code, a2 exit value. The screen is gone
// before the flow controller sees the code; the page is not touched after.
void psp_func_000449B8() {
    constexpr uint32_t fn = 0x449B8;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t page = r[PSP_A0], code = psp_s16(r[PSP_A1]), value = psp_s16(r[PSP_A2]);
    const uint32_t ra = r[PSP_RA];
    if (psp_call_site(ui_windows::PAGE_CLOSE_SCREEN, fn, 1, {page, 0, 0, 0, 0})) return;
    if (psp_call_site(flow::DISPATCH, fn, 2, {flow::globals::FLOW_CONTROLLER, code, value, 0, 0})) return;
    psp_return_to(ra);
}
