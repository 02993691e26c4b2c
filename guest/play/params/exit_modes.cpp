// The exit menu's handler sets of modes 1 to 5 (init, load, start, update,
// finish), the two cursor set-ups and the update that picks the mode's
// event switch by the mode byte.
#include "guest/play/params/params.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/play/judge/exports.h"
#include "guest/system/exports.h"

namespace {

// Runs the exit menu in modes 1 to 5 with shared load, start and update routines, each fed one row
// of k_modes. Load creates the mode's bundle, start places the intro and sets up the cursors, and
// update waits in phase 1 for the intro to finish, then moves to phase 2 or 3, which hand over to
// separate panel routines. The handler addresses in a row are passed to the call helpers as the
// calling function, so they must match the functions PP_MODE_SET defines.
struct Mode {
    uint32_t load, start, update;
    uint32_t package, intro_element;
    bool mode5;   // two-entry cursor only, +70 = 10, always the two-entry panel
};
constexpr Mode k_modes[5] = {
    {0x00088D24, 0x00088DF0, 0x00089B8C, 0xEE200, 0, false},
    {0x00089CD0, 0x00089CFC, 0x00089D9C, 0xEE20C, 9, false},
    {0x00089EE0, 0x00089F0C, 0x00089FAC, 0xEE200, 1, false},
    {0x0008A0F0, 0x0008A11C, 0x0008A1BC, 0xEE218, 0, false},
    {0x0008A300, 0x0008A32C, 0x0008A3CC, 0xEE200, 2, true},
};
// Indexed by mode - 1, like k_modes.
constexpr uint32_t k_switches[5] = {0x00089C38, 0x00089E48, 0x0008A058, 0x0008A268, 0x0008A448};

void load(const Mode& m) {
    const uint32_t ra = psp_cpu.gpr[PSP_RA];
    if (psp_call_site(gfx_bundles::CREATE_BUNDLE, m.load, 1,
                      {gfx_bundles::globals::LAYER_TABLE, m.package, PP_MENU_LAYER}))
        return;
    psp_return_to(ra);
}

void start(const Mode& m) {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    const uint32_t menu = r[PSP_A0];
    uint32_t site = 0;
    psp_set_arg_list({gfx_bundles::globals::LAYER_TABLE, 0, PP_MENU_LAYER, m.intro_element, 19, 0, 0});
    if (psp_call_site(gfx_bundles::LAYER_TABLE_MOVE, m.start, ++site)) return;
    const uint32_t obj = psp_v0();
    if (obj != 0) {
        pp_flags_or(obj, gfx_display::display_object::FLAG_MARK_LABELLED);
        psp_write16(obj + gfx_display::display_object::VALUE, 81);
        if (m.mode5) psp_write16(obj + gfx_display::display_object::DEPTH, 10);
        psp_write32(obj + gfx_display::display_object::CALLBACK, play_judge::GUIDE_PART_EVENT);
        if (psp_call_site(play_judge::SET_GUIDE_OBJECT, m.start, ++site,
                          {psp_read32(menu + EM_CONTROLLER), obj})) return;
        // Written only when an intro was placed; otherwise EM_INTRO keeps the 0 from
        // psp_func_00088CE4, which update takes as an ended intro.
        psp_write32(menu + EM_INTRO, obj);
    }
    // Which panel comes up is decided only when the intro ends, so these modes set up both
    // cursors. Mode 5 does not enter phase 3 and needs only the two-row one.
    if (!m.mode5) {
        if (psp_call_fn_site(psp_func_00088D50, m.start, ++site, {menu})) return;
    }
    if (psp_call_fn_site(psp_func_00088DA0, m.start, ++site, {menu})) return;
    // Set last: while the phase is still 0, update falls into its default case and does nothing.
    psp_write8(menu + EM_PHASE, 1);
    psp_return_to(ra);
}

void update(const Mode& m) {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    const uint32_t menu = r[PSP_A0];
    switch (psp_read8(menu + EM_PHASE)) {
    case 1: {
        // An intro that could not be placed counts as ended.
        const uint32_t intro = psp_read32(menu + EM_INTRO);
        if (intro != 0 &&
            (psp_read16(intro + gfx_display::display_object::FLAGS) & gfx_display::display_object::FLAG_FINISHED) == 0)
            break;
        uint32_t phase = 2;
        // Mode 5 goes to phase 2 without asking. In the other modes a PLAY_CLEARED result of
        // exactly 1 gives phase 3 and any other result phase 2.
        if (!m.mode5) {
            if (psp_call_site(play_judge::PLAY_CLEARED, m.update, 1, {psp_read32(menu + EM_CONTROLLER)})) return;
            phase = psp_v0() == 1 ? 3 : 2;
        }
        psp_write8(menu + EM_PHASE, phase);
        psp_write8(menu + EM_PANEL_STATE, 1);
        break;
    }
    case 3:
        if (m.mode5) break;
        if (psp_call_fn_site(psp_func_00089394, m.update, 2, {menu})) return;
        break;
    case 2:
        if (psp_call_fn_site(psp_func_000897D4, m.update, 3, {menu})) return;
        break;
    default:
        break;
    }
    psp_return_to(ra);
}

void cursor_setup(uint32_t fn, uint32_t at, uint32_t rows) {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    const uint32_t menu = r[PSP_A0];
    r[PSP_SP] -= 16;
    // The argument list below already fills the eight argument registers, so this ninth one goes
    // on the stack, and sp has to be lowered first.
    psp_write32(r[PSP_SP], 1);   // row wrap on
    if (psp_call_site(sys::LIST_CURSOR_SETUP, fn, 1, {menu + at, 1, rows, 1, rows, 0, 0, 0})) return;
    r[PSP_SP] += 16;
    psp_write8(menu + EM_PANEL_STATE, 0);
    psp_return_to(ra);
}

} // namespace

void psp_func_00088D50() { cursor_setup(0x00088D50, EM_CURSOR3, 3); }
void psp_func_00088DA0() { cursor_setup(0x00088DA0, EM_CURSOR2, 2); }

#define PP_MODE_SET(n, init, ld, st, up, fin) \
    void psp_func_##init() { psp_return(); } \
    void psp_func_##ld() { load(k_modes[n]); } \
    void psp_func_##st() { start(k_modes[n]); } \
    void psp_func_##up() { update(k_modes[n]); } \
    void psp_func_##fin() { psp_return(); }
PP_MODE_SET(0, 00088D1C, 00088D24, 00088DF0, 00089B8C, 00089C30)
PP_MODE_SET(1, 00089CC8, 00089CD0, 00089CFC, 00089D9C, 00089E40)
PP_MODE_SET(2, 00089ED8, 00089EE0, 00089F0C, 00089FAC, 0008A050)
PP_MODE_SET(3, 0008A0E8, 0008A0F0, 0008A11C, 0008A1BC, 0008A260)
PP_MODE_SET(4, 0008A2F8, 0008A300, 0008A32C, 0008A3CC, 0008A440)
#undef PP_MODE_SET

// The mode byte is read anew at every event; outside 1..5 the menu is inert.
void psp_func_0008A4D8() {
    const uint32_t ra = psp_cpu.gpr[PSP_RA];
    const uint32_t m = pp_mode(psp_cpu.gpr[PSP_A0]);
    // The comparison is unsigned, so it covers both ends: mode 0 wraps to 0xFFFFFFFF and is
    // refused, while mode 5 gives index 4 and passes.
    if (m - 1 < 5) {
        if (psp_call_site(k_switches[m - 1], 0x0008A4D8, m)) return;
    }
    psp_return_to(ra);
}
