// The record list view: the ten rows around a centre position of the current
// candidate list, wrapping past its ends, and the detail slot with the
// centre entry, which also becomes the group's pick.
#include "guest/menus/screen5/screen5.h"
#include "guest/data/tables/exports.h"
#include "guest/ui/layers/exports.h"
#include "guest/ui/screens/exports.h"

namespace {

// The view's frame: the ten row offsets at sp+0, s0..s2 from sp+20, ra at
// sp+32. s0 = the object, s1 = the row slot, s2 = the centre position.
constexpr uint32_t kFrame = 48, kOffsets = 0, kSaveAt = 20, kSaved = 3, kRaAt = 32;
constexpr uint32_t kRows = 10, kCentreRow = 5;

// The level mark of a record on one slot's two mark sets; the random entry
// has no level and shows mark 5.
bool show_level(uint32_t obj, uint32_t slot, int32_t record, uint32_t fn, uint32_t site) {
    int32_t q = 5;
    if (record != (int32_t)MS5_RANDOM_ENTRY) {
        q = (int32_t)(int8_t)((int32_t)(int8_t)psp_read8(data_progress::globals::ITEM_VALUES + (uint32_t)record) / 20);
        if (q == -1) q = 5;
    }
    if (q < 0 || q >= MS5_MARKS) {
        ms5_guard(MS5_GUARD_MARK, "a level byte with no mark");
        return false;
    }
    const uint32_t ui = psp_read32(obj + ui_screens::menu_screen::LAYERS);
    psp_set_args6(ui, psp_s16(psp_read16(slot + SLOT_LEVEL_A + 2 * (uint32_t)q)), 0);
    if (psp_call_site(ui_layers::RESTART_ELEMENT, fn, site)) return true;
    psp_set_args6(ui, psp_s16(psp_read16(slot + SLOT_LEVEL_B + 2 * (uint32_t)q)), 0);
    return psp_call_site(ui_layers::RESTART_ELEMENT, fn, site + 1);
}

// The current group's animation on a slot's two group parts.
// `last`, when not 0, is the return address of the final call.
bool show_group(uint32_t obj, uint32_t slot, uint32_t fn, uint32_t site, uint32_t last = 0) {
    const uint32_t ui = psp_read32(obj + ui_screens::menu_screen::LAYERS), g = psp_read8(obj + SCR5_GROUP);
    static constexpr uint32_t kParts[2][2] = {{SLOT_GROUP_A, SLOT_ANIM_A}, {SLOT_GROUP_B, SLOT_ANIM_B}};
    for (const auto& pa : kParts) {
        psp_set_args6(ui, psp_read32(slot + pa[0]));
        if (psp_call_site(ui_layers::FOCUS, fn, site++)) return true;
        psp_write16(slot + pa[1], g);
        psp_set_args6(ui, psp_s16(psp_read16(slot + pa[1])), 1, 0, 0);
        if (last != 0 && &pa == &kParts[1]) {
            psp_call_addr_at(ui_layers::RESTART_CURRENT_FRAME_GROUP, last);
            return psp_cpu.unwind != 0;
        }
        if (psp_call_site(ui_layers::RESTART_CURRENT_FRAME_GROUP, fn, site++)) return true;
    }
    return false;
}

bool draw_key(uint32_t obj, uint32_t item_at, uint32_t mode, uint32_t key, uint32_t fn, uint32_t site) {
    psp_set_args6(psp_read32(obj + ui_screens::menu_screen::PAGE), psp_s16(psp_read16(item_at)), mode, key);
    return psp_call_site(ui_screens::ITEM_TEXT_BY_KEY, fn, site);
}

} // namespace

void psp_func_00059278() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], obj = r[PSP_A0];
    psp_write16(obj + SCR5_CURSOR, 0);
    psp_set_args6(obj, psp_s16(psp_read16(obj + SCR5_CURSOR)));
    if (psp_call_fn_site(psp_func_00058E3C, MS5_VIEW_RESET, 1)) return;
    psp_return_to(ra);
}

void psp_func_00058E3C() {
    uint32_t* r = psp_cpu.gpr;
    psp_frame_enter(kFrame, kSaved, kSaveAt, kRaAt);
    const uint32_t sp = r[PSP_SP];
    for (uint32_t i = 0; i < kRows; ++i) psp_write16(sp + kOffsets + 2 * i, (uint32_t)((int32_t)i - 5));
    r[PSP_S0] = r[PSP_A0];
    r[PSP_S1] = 0;
    r[PSP_S2] = psp_s16(r[PSP_A1]);
    psp_body_00058F38(MS5_VIEW_LOOP);
}

void psp_func_00058F00() { psp_body_00058F38(MS5_VIEW_LOOP); }
void psp_func_00058F38() { psp_body_00058F38(MS5_VIEW_ROW); }
void psp_at_00058F50() { psp_body_00058F38(MS5_VIEW_AFTER_RECORD); }
void psp_at_00059238() { psp_body_00058F38(MS5_VIEW_LAST_RETURN); }

// The loop head (s1 the next row slot) and one row: an empty list draws no
// entry and leaves the group's pick as it was.
void psp_body_00058F38(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    if (entry != MS5_VIEW_LOOP && entry != MS5_VIEW_ROW) psp_unresumable_entry(entry);
    for (;;) {
        if (entry == MS5_VIEW_LOOP) {
            if (r[PSP_S1] >= kRows) {
                psp_frame_leave(kFrame, kSaved, kSaveAt, kRaAt);
                psp_return();
                return;
            }
            entry = MS5_VIEW_ROW;
        }
        const uint32_t obj = r[PSP_S0], i = r[PSP_S1], sp = r[PSP_SP];
        const uint32_t g = psp_read8(obj + SCR5_GROUP);
        const uint32_t j = psp_s16(psp_read16(obj + SCR5_CATEGORY_NOW));
        const int32_t n = (int32_t)(int16_t)psp_read16(ms5_count_at(obj, g, j));
        if (n <= 0) {
            ms5_guard(MS5_GUARD_EMPTY_LIST, "a list view over an empty list");
        } else {
            int32_t p = (int16_t)(r[PSP_S2] + psp_s16(psp_read16(sp + kOffsets + 2 * i)));
            while (p < 0) {
                p = (int16_t)(p + n);
                psp_preempt_check();
            }
            if (p >= n) p %= n;
            const int32_t record = (int16_t)psp_read16(ms5_list(obj, g, j) + 2 * (uint32_t)p);
            psp_set_args6(data_tables::globals::GAME_DATABASE, (uint32_t)record);
            psp_call_addr_at(data_tables::TABLE436_RECORD, MS5_VIEW_AFTER_RECORD);
            if (psp_cpu.unwind) return;
            const uint32_t rec = psp_v0();
            const uint32_t slot = ms5_slot(obj, i), detail = ms5_slot(obj, SLOT_DETAIL);
            if (draw_key(obj, slot + SLOT_NAME_ITEM, 7, psp_read32(rec + data_tables::table436_record::TITLE),
                         MS5_VIEW_AFTER_RECORD, 1))
                return;
            if (show_group(obj, slot, MS5_VIEW_AFTER_RECORD, 2)) return;
            if (show_level(obj, slot, record, MS5_VIEW_AFTER_RECORD, 6)) return;
            if (i == kCentreRow) {
                psp_write16(obj + SCR5_PICKED + 2 * g, (uint32_t)record);
                if (draw_key(obj, detail + SLOT_NAME_ITEM, 9, psp_read32(rec + data_tables::table436_record::TITLE),
                             MS5_VIEW_AFTER_RECORD, 8))
                    return;
                if ((uint32_t)record == data_progress::progress_model::NO_ITEM) {
                    psp_set_args6(psp_read32(obj + ui_screens::menu_screen::PAGE),
                                  psp_s16(psp_read16(detail + SLOT_INFO_ITEM)), 9, MS5_BLANK_TEXT);
                    if (psp_call_site(ui_screens::ITEM_TEXT_BY_STRING, MS5_VIEW_AFTER_RECORD, 9)) return;
                } else if (draw_key(obj, detail + SLOT_INFO_ITEM, 9,
                                    psp_read32(rec + data_tables::table436_record::INFO), MS5_VIEW_AFTER_RECORD, 10)) {
                    return;
                }
                if (show_level(obj, detail, record, MS5_VIEW_AFTER_RECORD, 11)) return;
                if (show_group(obj, detail, MS5_VIEW_AFTER_RECORD, 13, MS5_VIEW_LAST_RETURN)) return;
            }
        }
        r[PSP_S1] = i + 1;
        entry = MS5_VIEW_LOOP;
        psp_preempt_check();
    }
}
