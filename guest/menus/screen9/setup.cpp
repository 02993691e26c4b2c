// The element set-up, run once when loading has finished: every object of
// the screen from the parts of layer 0's bundle, their priorities and
// display flags, the UiElement ids 0..19 as the objects' states, the page's
// screen elements 0..38 attached to them, the captions' fixed texts, and a
// first drawing of both pages. Its pieces run in one 16-byte frame (s0 at
// +0, s1 at +4, ra at +8) with s0 the screen and s1 the count of the loop
// whose head the piece is.
#include "guest/menus/screen9/screen9.h"
#include "guest/system/exports.h"
#include "guest/ui/layers/exports.h"
#include "guest/ui/list_sources/exports.h"
#include "guest/ui/screens/exports.h"
#include "guest/ui/windows/exports.h"

using namespace ms9;

namespace {

constexpr uint32_t kFrame = 16, kRaAt = 8;
constexpr int kSaved = 2;

uint32_t manager() { return psp_read32(psp_cpu.gpr[PSP_S0] + ui_screens::menu_screen::LAYERS); }
uint32_t page() { return psp_read32(psp_cpu.gpr[PSP_S0] + ui_screens::menu_screen::PAGE); }
uint32_t field(uint32_t offset) { return psp_cpu.gpr[PSP_S0] + offset; }

// Focus, draw priority and, where given, display flags (bit 8, bit 0x1000).
enum Display { kNone, k03, k0B, k100B };
bool configure(PspCallSites& c, uint32_t object, uint32_t priority, Display d) {
    if (psp_call_next(ui_layers::FOCUS, c, {manager(), object})) return true;
    if (psp_call_next(ui_layers::SET_CURRENT_PRIORITY, c, {manager(), priority})) return true;
    if (d == kNone) return false;
    return psp_call_next(ui_layers::RESTART_CURRENT, c, {manager(), d == k03 ? 0u : 1u, 0, d == k100B ? 1u : 0u});
}
bool child(PspCallSites& c, uint32_t store_at, uint32_t id, uint32_t name, uint32_t instance) {
    if (psp_call_next(ui_layers::CREATE_ATTACHED, c, {manager(), id, name, instance})) return true;
    psp_write32(field(store_at), psp_v0());
    return false;
}
bool bind(PspCallSites& c, uint32_t id, uint32_t variant, uint32_t flag_a) {
    return psp_call_next(ui_layers::BIND_ELEMENT, c, {manager(), id, variant, flag_a, 1});
}
bool restart(PspCallSites& c,
             uint32_t id_at) { return psp_call_next(ui_layers::RESTART_ELEMENT, c, {manager(), s16_at(field(id_at)), 0}); }
// A screen element attached at a part offset, with its own number as its text value.
bool attach(PspCallSites& c, uint32_t element, uint32_t offset) {
    if (psp_call_next(ui_screens::BIND_ANCHOR, c, {page(), element, offset})) return true;
    return psp_call_next(ui_screens::ATTACH_ITEM, c, {page(), element, element});
}
// A group of states: ids first, first..first+n-1, variants 0.., flag A per variant.
bool states(PspCallSites& c, uint32_t store_at, uint32_t first, std::initializer_list<uint32_t> flags_a) {
    uint32_t v = 0;
    for (uint32_t a : flags_a) {
        psp_write16(field(store_at + 2 * v), first + v);
        if (bind(c, first + v, v, a)) return true;
        ++v;
    }
    return restart(c, store_at);
}
bool caption(PspCallSites& c, uint32_t object_at, uint32_t element, uint32_t text, uint32_t element_at) {
    if (configure(c, psp_read32(field(object_at)), 30, k0B)) return true;
    if (attach(c, element, 0)) return true;
    if (psp_call_next(sys::NAME_HASH, c, {text, 0xFFFFFFFFu})) return true;
    if (psp_call_next(ui_screens::ITEM_TEXT_BY_KEY, c, {page(), element, 5, psp_v0()})) return true;
    psp_write16(field(element_at), element);
    return false;
}

} // namespace

void psp_func_0005E64C() {
    uint32_t* r = psp_cpu.gpr;
    psp_frame_enter(kFrame, kSaved, 0, kRaAt);
    r[PSP_S0] = r[PSP_A0];
    PspCallSites c{F_SETUP};
    if (psp_call_next(ui_layers::CREATE_IN_LAYER, c, {manager(), 0, P_OPTIONS, 0, 1})) return;
    psp_write32(field(OPTIONS_OBJ), psp_v0());
    if (psp_call_next(ui_layers::SET_CURRENT_PRIORITY, c, {manager(), 10})) return;
    psp_write32(field(OPTIONS_OPEN), 0);
    if (child(c, OPTIONS_STATIC_OBJ, 20, P_OPTIONS_STATIC, 0)) return;
    r[PSP_S1] = 0;
    psp_func_0005E6D4();
}

// Option cursor i = s1 bound; then the labels and the panel's children.
void psp_func_0005E6D4() {
    uint32_t* r = psp_cpu.gpr;
    while (r[PSP_S1] < 3) {
        PspCallSites c{F_SETUP_CURSORS};
        psp_write16(field(OPTION_CURSORS + 2 * r[PSP_S1]), r[PSP_S1]);
        if (bind(c, r[PSP_S1], r[PSP_S1], 1)) return;
        r[PSP_S1] += 1;
        psp_preempt_check();
    }
    PspCallSites c{F_SETUP_CURSORS, 1};
    if (restart(c, OPTION_CURSORS)) return;
    for (uint32_t n = 0; n < 6; ++n) {
        if (attach(c, n, n)) return;
        psp_write16(field(n < 3 ? OPTION_LABELS_A + 2 * n : OPTION_LABELS_B + 2 * (n - 3)), n);
    }
    if (psp_call_fn_next(psp_func_0005DD8C, c, {r[PSP_S0], 0})) return;
    if (psp_call_next(ui_layers::SET_CURRENT_SHOWN, c, {manager(), psp_read32(field(OPTIONS_OPEN))})) return;
    if (configure(c, psp_read32(field(OPTIONS_STATIC_OBJ)), 9, k0B)) return;
    if (psp_call_next(ui_layers::CREATE_IN_LAYER, c, {manager(), 0, P_PANEL, 0, 1})) return;
    psp_write32(field(PANEL_OBJ), psp_v0());
    if (psp_call_next(ui_layers::SET_CURRENT_PRIORITY, c, {manager(), 50})) return;
    struct Child { uint32_t at, id, name, instance; };
    static constexpr Child kChildren[] = {
        {STATIC_OBJS, 20, P_STATIC0, 0},        {STATIC_OBJS + 4, 21, P_STATIC1, 0},
        {ITEM_LEAVE_OBJ, 23, P_LEAVE, 0},       {LIST_LEAVE_OBJ, 22, P_LEAVE, 1},
        {ENTRY_VIEW_OBJ, 30, P_ENTRY_VIEW, 0},  {CAPTION_A_OBJ, 31, P_CAPTION_A, 0},
        {CAPTION_B_OBJ, 32, P_CAPTION_B, 0},    {LIST_PANEL_OBJ, 33, P_LIST_PANEL, 0},
        {HEADER_OBJ, 40, P_HEADER, 0},
    };
    for (const Child& k : kChildren)
        if (child(c, k.at, k.id, k.name, k.instance)) return;
    r[PSP_S1] = 0;
    psp_func_0005E98C();
}

// Item row object i = s1.
void psp_func_0005E98C() {
    uint32_t* r = psp_cpu.gpr;
    while (r[PSP_S1] < ITEM_ROWS) {
        PspCallSites c{F_SETUP_ROW_OBJS};
        const uint32_t i = r[PSP_S1];
        if (child(c, ITEM_ROW_OBJS + ITEM_ROW_STRIDE * i, 50 + i, P_ITEM_ROW, i)) return;
        r[PSP_S1] += 1;
        psp_preempt_check();
    }
    r[PSP_S1] = 0;
    psp_func_0005EBF4();
}

// Page panel state v = s1 bound; then the cursor record, the static
// objects, the entry view and its mode and stop indicators.
void psp_func_0005EBF4() {
    uint32_t* r = psp_cpu.gpr;
    static constexpr uint32_t kFlagA[7] = {0, 1, 0, 0, 0, 1, 0};
    while (r[PSP_S1] < 7) {
        PspCallSites c{F_SETUP_PANEL};
        const uint32_t v = r[PSP_S1];
        psp_write16(field(PANEL_ELEMS + 2 * v), 3 + v);
        if (bind(c, 3 + v, v, kFlagA[v])) return;
        r[PSP_S1] += 1;
        psp_preempt_check();
    }
    PspCallSites c{F_SETUP_PANEL, 1};
    if (psp_call_next(ui_windows::START_CUE, c,
                      {page(), 0, s16_at(field(PANEL_ELEMS)), 0, s16_at(field(PANEL_ELEMS + 2)), 0})) return;
    if (configure(c, psp_read32(field(STATIC_OBJS)), 20, k03)) return;
    if (configure(c, psp_read32(field(STATIC_OBJS + 4)), 20, k0B)) return;
    if (configure(c, psp_read32(field(ENTRY_VIEW_OBJ)), 30, kNone)) return;
    if (child(c, MODE_OBJ, 1, P_MODE, 0)) return;
    if (child(c, STOP_OBJ, 2, P_STOP, 0)) return;
    if (child(c, PLAYBACK_OBJ, 3, P_PLAYBACK, 0)) return;
    if (psp_call_next(ui_list_sources::SOURCE4_BIND, c, {page(), 0, 4})) return;
    if (psp_call_next(ui_layers::RESTART_CURRENT, c, {manager(), 1, 0, 1})) return;
    if (configure(c, psp_read32(field(MODE_OBJ)), 29, kNone)) return;
    if (states(c, MODE_ICONS, 10, {1, 1, 1})) return;
    if (configure(c, psp_read32(field(STOP_OBJ)), 29, kNone)) return;
    if (states(c, STOP_ELEMS, 13, {1, 0})) return;
    if (configure(c, psp_read32(field(PLAYBACK_OBJ)), 29, kNone)) return;
    r[PSP_S1] = 0;
    psp_func_0005ECDC();
}

// Playback indicator state i = s1 bound; then the captions and the list panel.
void psp_func_0005ECDC() {
    uint32_t* r = psp_cpu.gpr;
    while (r[PSP_S1] < 3) {
        PspCallSites c{F_SETUP_PLAYBACK};
        const uint32_t i = r[PSP_S1];
        psp_write16(field(PLAYBACK_ICONS + 2 * i), 15 + i);
        if (bind(c, 15 + i, i, 1)) return;
        r[PSP_S1] += 1;
        psp_preempt_check();
    }
    PspCallSites c{F_SETUP_PLAYBACK, 1};
    if (restart(c, PLAYBACK_ICONS)) return;
    if (caption(c, CAPTION_A_OBJ, 6, T_CAPTION_A, CAPTION_A_ELEM)) return;
    if (caption(c, CAPTION_B_OBJ, 7, T_CAPTION_B, CAPTION_B_ELEM)) return;
    if (configure(c, psp_read32(field(LIST_PANEL_OBJ)), 40, kNone)) return;
    psp_write16(field(LIST_PANEL_ELEMS), 18);
    if (bind(c, 18, 0, 1)) return;
    psp_write16(field(LIST_PANEL_ELEMS + 2), 19);
    if (bind(c, 19, 1, 0)) return;
    psp_set_arg_list({manager(), s16_at(field(LIST_PANEL_ELEMS)), 0});
    psp_call_addr_at(ui_layers::RESTART_ELEMENT, AT_SETUP_GRID);
    if (psp_cpu.unwind) return;
    psp_at_0005EE7C();
}

// After the list panel's first state: the grid loop from row 0.
void psp_at_0005EE7C() {
    psp_cpu.gpr[PSP_S1] = 0;
    psp_func_0005EE88();
}

// List row r = s1: its name and number cells; then the list page, the header.
void psp_func_0005EE88() {
    uint32_t* r = psp_cpu.gpr;
    while (r[PSP_S1] < LIST_ROWS) {
        PspCallSites c{F_SETUP_GRID};
        const uint32_t row = r[PSP_S1];
        if (attach(c, 8 + 2 * row, row)) return;
        psp_write16(field(LIST_NAME_ELEMS + 2 * row), 8 + 2 * row);
        if (attach(c, 9 + 2 * row, 11 + row)) return;
        psp_write16(field(LIST_NUMBER_ELEMS + 2 * row), 9 + 2 * row);
        r[PSP_S1] += 1;
        psp_preempt_check();
    }
    PspCallSites c{F_SETUP_GRID, 4};
    if (psp_call_fn_next(psp_func_0005D9F4, c, {r[PSP_S0]})) return;
    if (configure(c, psp_read32(field(HEADER_OBJ)), 30, k0B)) return;
    if (attach(c, 30, 0)) return;
    psp_write16(field(HEADER_ELEM), 30);
    r[PSP_S1] = 0;
    psp_func_0005EF6C();
}

// Item row i = s1; then the item page and the set-up's return.
void psp_func_0005EF6C() {
    uint32_t* r = psp_cpu.gpr;
    while (r[PSP_S1] < ITEM_ROWS) {
        PspCallSites c{F_SETUP_ITEM_ROWS};
        const uint32_t i = r[PSP_S1];
        if (configure(c, psp_read32(field(ITEM_ROW_OBJS + ITEM_ROW_STRIDE * i)), 35, k0B)) return;
        if (attach(c, 31 + i, 0)) return;
        psp_write16(field(ITEM_ROW_ELEMS + ITEM_ROW_STRIDE * i), 31 + i);
        r[PSP_S1] += 1;
        psp_preempt_check();
    }
    PspCallSites c{F_SETUP_ITEM_ROWS, 6};
    if (psp_call_fn_next(psp_func_0005D8BC, c, {r[PSP_S0]})) return;
    psp_frame_leave(kFrame, kSaved, 0, kRaAt);
    psp_return();
}
