// Page drawing: the redraw that picks the shown page, the item page (header
// and eight rows from the scene's kind-1 items), the entry view of the list
// cursor and the eleven list rows. The two row loops are pieces of their
// drawers, entered with s0 = the object and s1 = the row, in the drawer's
// 16-byte frame (s0 at +0, s1 at +4, ra at +8).
#include "guest/menus/screen9/screen9.h"
#include "guest/data/tables/exports.h"
#include "guest/scenes/exports.h"
#include "guest/ui/list_sources/exports.h"
#include "guest/ui/screens/exports.h"

using namespace ms9;

namespace {

constexpr uint32_t kFrame = 16, kSaveAt = 0, kRaAt = 8;
constexpr int kSaved = 2;

// Shows the name of the kind-1 item at `index` (cut to 16 bits) in the
// element; a lookup without an item or record shows the blank text. On
// return *id holds the record id (unchanged without a record).
bool show_item(PspCallSites& c, uint32_t obj, uint32_t index, uint32_t element, uint32_t style, uint32_t* id) {
    if (psp_call_next(scenes::ITEM_LIST_AT, c, {psp_read32(shell::globals::CURRENT_SCENE), 1, psp_s16(index)}))
        return true;
    const uint32_t item = psp_v0();
    const uint32_t rec = item == 0 ? 0 : psp_read32(item + scenes::list_item::RECORD);
    const uint32_t page = psp_read32(obj + ui_screens::menu_screen::PAGE);
    if (rec == 0) {
        guard(G_NO_ITEM, "an item page row without an item");
        return psp_call_next(ui_screens::ITEM_TEXT_BY_STRING, c, {page, element, style, BLANK_TEXT});
    }
    if (psp_call_next(ui_screens::ITEM_TEXT_BY_KEY, c,
                      {page, element, style, psp_read32(rec + scenes::list_record::NAME_KEY)}))
        return true;
    if (id) *id = psp_read32(rec + scenes::list_record::ID);
    return false;
}

} // namespace

void psp_func_0005DB8C() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], obj = r[PSP_A0];
    PspCallSites c{F_REDRAW};
    if (psp_read8(obj + LIST_PAGE) == 0) {
        if (psp_call_fn_next(psp_func_0005D8BC, c, {obj})) return;
    } else {
        if (psp_call_fn_next(psp_func_0005D990, c, {obj})) return;
        if (psp_call_fn_next(psp_func_0005D9F4, c, {obj})) return;
    }
    psp_return_to(ra);
}

void psp_func_0005D8BC() {
    uint32_t* r = psp_cpu.gpr;
    psp_frame_enter(kFrame, kSaved, kSaveAt, kRaAt);
    const uint32_t obj = r[PSP_S0] = r[PSP_A0];
    PspCallSites c{F_ITEM_PAGE};
    uint32_t id = psp_read32(obj + ITEM_RECORD_ID);
    if (show_item(c, obj, psp_read32(obj + ITEM_INDEX), s16_at(obj + HEADER_ELEM), 9, &id)) return;
    psp_write32(obj + ITEM_RECORD_ID, id);
    r[PSP_S1] = 0;
    psp_func_0005D928();
}

// Rows s1..7 of the item page, then the drawer's return.
void psp_func_0005D928() {
    uint32_t* r = psp_cpu.gpr;
    while (r[PSP_S1] < ITEM_ROWS) {
        PspCallSites c{F_ITEM_ROWS};
        const uint32_t obj = r[PSP_S0], i = r[PSP_S1];
        const uint32_t index = (uint32_t)(int32_t)(int16_t)psp_read16(obj + ITEM_INDEX) + i + 1;
        if (show_item(c, obj, index, s16_at(obj + ITEM_ROW_ELEMS + ITEM_ROW_STRIDE * i), 7, nullptr)) return;
        r[PSP_S1] += 1;
        psp_preempt_check();
    }
    psp_frame_leave(kFrame, kSaved, kSaveAt, kRaAt);
    psp_return();
}

void psp_func_0005D990() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], obj = r[PSP_A0];
    r[PSP_SP] -= 16;
    const uint32_t sp = r[PSP_SP];
    const int32_t cursor = (int32_t)psp_read32(obj + LIST_CURSOR);
    int32_t id = slot_ok(cursor) ? i16_at(obj + LIST_IDS + 2 * (uint32_t)cursor) : 0;
    if (id <= 0) id = (int32_t)EMPTY_ENTRY;
    psp_write32(sp, (uint32_t)id);
    psp_set_arg_list({psp_read32(obj + ui_screens::menu_screen::PAGE), sp, 1});
    if (psp_call_site(ui_list_sources::SOURCE4_SHOW, F_ENTRY_VIEW, 1)) return;
    r[PSP_SP] = sp + 16;
    psp_return_to(ra);
}

void psp_func_0005D9F4() {
    uint32_t* r = psp_cpu.gpr;
    psp_frame_enter(kFrame, kSaved, kSaveAt, kRaAt);
    r[PSP_S0] = r[PSP_A0];
    r[PSP_S1] = 0;
    psp_func_0005DA4C();
}

// Rows s1..10 of the list page, then the drawer's return.
void psp_func_0005DA4C() {
    uint32_t* r = psp_cpu.gpr;
    while (r[PSP_S1] < LIST_ROWS) {
        PspCallSites c{F_LIST_ROWS};
        const uint32_t obj = r[PSP_S0], row = r[PSP_S1], page = psp_read32(obj + ui_screens::menu_screen::PAGE);
        const int32_t n = i16_at(obj + LIST_TOP) + (int32_t)row;
        const int32_t id = slot_ok(n) ? i16_at(obj + LIST_IDS + 2 * (uint32_t)n) : -1;
        const uint32_t name = s16_at(obj + LIST_NAME_ELEMS + 2 * row);
        const uint32_t number = s16_at(obj + LIST_NUMBER_ELEMS + 2 * row);
        if (id == -1) {
            if (psp_call_next(ui_screens::ITEM_TEXT_BY_STRING, c, {page, name, 5, BLANK_TEXT})) return;
            if (psp_call_next(ui_screens::ITEM_TEXT_BY_STRING, c,
                              {psp_read32(obj + ui_screens::menu_screen::PAGE), number, 5, BLANK_TEXT}))
                return;
        } else {
            if (psp_call_next(data_tables::SELECT_TABLE132, c, {data_tables::globals::GAME_DATABASE, 1, (uint32_t)id}))
                return;
            const uint32_t key = psp_read32(psp_read32(data_tables::globals::T132_CUR) + scenes::list_record::NAME_KEY);
            if (n == (int32_t)psp_read32(obj + LIST_CURSOR)) {
                c.site = 3;
                if (psp_call_next(ui_screens::SET_ITEM_TINT, c, {page, name, 0xFF0080FFu})) return;
                if (psp_call_next(
                        ui_screens::ITEM_TEXT_BY_NUMBER, c,
                        {psp_read32(obj + ui_screens::menu_screen::PAGE), number, 5, (uint32_t)(n + 1), 0, 2}))
                    return;
                if (psp_call_next(ui_screens::ITEM_TEXT_BY_KEY, c,
                                  {psp_read32(obj + ui_screens::menu_screen::PAGE), name, 11, key}))
                    return;
            } else {
                c.site = 6;
                if (psp_call_next(ui_screens::ITEM_TEXT_BY_KEY, c, {page, name, 5, key})) return;
                if (psp_call_next(
                        ui_screens::ITEM_TEXT_BY_NUMBER, c,
                        {psp_read32(obj + ui_screens::menu_screen::PAGE), number, 5, (uint32_t)(n + 1), 0, 2}))
                    return;
                if (psp_call_next(ui_screens::SET_ITEM_TINT, c,
                                  {psp_read32(obj + ui_screens::menu_screen::PAGE), name, 0xFFFFFFFFu}))
                    return;
            }
        }
        r[PSP_S1] += 1;
        psp_preempt_check();
    }
    psp_frame_leave(kFrame, kSaved, kSaveAt, kRaAt);
    psp_return();
}
