// The entry-list redraw: the twelve rows around the row cursor show the
// current column's entries (wrapping at both ends of the column), each in
// its colour and with its number and column animations; row 6 is the
// current entry and fills the panel.
#include "guest/menus/screen3/screen3.h"
#include "guest/crt/exports.h"
#include "guest/data/tables/exports.h"
#include "guest/ui/layers/exports.h"
#include "guest/ui/screens/exports.h"

namespace {

// The 80-byte frame: the row offsets D[0..11] at sp+0, the row cursor at
// sp+24, s0..s7 from sp+28, fp at sp+60, ra at sp+64. Across the loop s0
// the screen, s3 the screen plus 52 * k, s4 = 1, s5 = k, s6 = &D[k],
// s7 the database, fp the second text of entry 94.
constexpr uint32_t kFrame = 80, kCursorAt = 24, kSaveAt = 28, kFpAt = 60, kRaAt = 64;
constexpr uint32_t kEntry = 0x56460, kLoop = 0x564D0;
constexpr uint32_t kCurrentRow = 6;
constexpr uint32_t kPanelPlain = 0xFFFFDFBAu, kPanelToggled = 0xFFFFC8F8u;

void leave() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t sp = r[PSP_SP];
    for (int i = 0; i < 8; ++i) r[PSP_S0 + i] = psp_read32(sp + kSaveAt + 4u * (uint32_t)i);
    r[PSP_FP] = psp_read32(sp + kFpAt);
    r[PSP_RA] = psp_read32(sp + kRaAt);
    r[PSP_SP] = sp + kFrame;
    psp_return();
}

// Makes `object` current and restarts it on animation `anim`.
bool animate(uint32_t lm, uint32_t object, uint32_t anim, uint32_t& site) {
    psp_set_args6(lm, object);
    if (psp_call_site(ui_layers::FOCUS, kLoop, ++site)) return true;
    psp_set_args6(lm, psp_s16(anim), 1, 0, 0);
    return psp_call_site(ui_layers::RESTART_CURRENT_FRAME_GROUP, kLoop, ++site);
}

// The colour of entry e: word +904 when it is locked, else its entry colour.
bool colour_of(uint32_t self, uint32_t e, uint32_t& site, uint32_t& colour) {
    psp_set_args6(self, e);
    if (psp_call_fn_site(psp_func_00056258, kLoop, ++site)) return true;
    if (psp_v0() == 0) {
        colour = psp_read32(self + M3S_COLOURS + 4);
        return false;
    }
    psp_set_args6(self, e);
    if (psp_call_fn_site(psp_func_00056100, kLoop, ++site)) return true;
    colour = psp_v0();
    return false;
}

// Row k of the loop, from the registers; true when an unwind passes.
bool row(uint32_t& site) {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t self = r[PSP_S0], rec_k = r[PSP_S3] + M3S_ROW0, k = r[PSP_S5], db = r[PSP_S7];
    const uint32_t lm = psp_read32(self + ui_screens::menu_screen::LAYERS),
                   page = psp_read32(self + ui_screens::menu_screen::PAGE);
    const uint32_t col = psp_s16(psp_read16(self + M3S_COLUMN));
    const int32_t n = (int16_t)psp_read16(self + M3S_ROW_COUNTS + 2 * (col & 0xFFFF));
    const uint32_t b = psp_read32(r[PSP_SP] + kCursorAt);
    int32_t p = (int16_t)(uint16_t)(psp_read16(r[PSP_S6]) + b);
    if (p < 0) {
        p = (int16_t)(uint16_t)(p + n);
    } else if (p >= n) {
        psp_div((uint32_t)p, (uint32_t)n);
        p = (int16_t)(uint16_t)psp_cpu.hi;
    }
    psp_set_args6(db, col, (uint32_t)p);
    if (psp_call_site(data_tables::ITEM_RECORD, kLoop, ++site)) return true;
    const uint32_t e = psp_s16(psp_v0());
    psp_set_args6(db, e);
    if (psp_call_site(data_tables::TABLE436_RECORD, kLoop, ++site)) return true;
    const uint32_t rec = psp_v0();
    const uint32_t text = psp_s16(psp_read16(rec_k + 10));
    psp_set_args6(page, text, 7, psp_read32(rec + data_tables::table436_record::NAME));
    if (psp_call_site(ui_screens::ITEM_TEXT_BY_KEY, kLoop, ++site)) return true;
    uint32_t colour = 0;
    if (colour_of(self, e, site, colour)) return true;
    psp_set_args6(page, text, colour);
    if (psp_call_site(ui_screens::SET_ITEM_TINT, kLoop, ++site)) return true;
    const bool toggle = psp_read8(self + M3S_TOGGLE) == 1;
    psp_write16(
        rec_k + 28,
        (psp_read32(rec +
                    (toggle ? data_tables::table436_record::NUMBER_TOGGLED : data_tables::table436_record::NUMBER)) -
         1) &
            0xFFFF);
    if (animate(lm, psp_read32(rec_k + 24), psp_read16(rec_k + 28), site)) return true;
    if (animate(lm, psp_read32(rec_k + 16), col, site)) return true;
    if (k != kCurrentRow) return false;

    psp_write32(self + 720, rec);
    psp_set_args6(lm, psp_s16(psp_read16(self + 680)), 0);
    if (psp_call_site(ui_layers::RESTART_ELEMENT, kLoop, ++site)) return true;
    const uint32_t name_item = psp_s16(psp_read16(self + 686)), second_item = psp_s16(psp_read16(self + 688));
    psp_set_args6(page, name_item, 9, psp_read32(rec + data_tables::table436_record::NAME));
    if (psp_call_site(ui_screens::ITEM_TEXT_BY_KEY, kLoop, ++site)) return true;
    if (e == data_progress::progress_model::NO_ITEM) {
        psp_set_args6(page, second_item, 9, r[PSP_FP]);
        if (psp_call_site(ui_screens::ITEM_TEXT_BY_STRING, kLoop, ++site)) return true;
    } else {
        psp_set_args6(page, second_item, 9, psp_read32(rec + data_tables::table436_record::SECOND_TEXT));
        if (psp_call_site(ui_screens::ITEM_TEXT_BY_KEY, kLoop, ++site)) return true;
    }
    psp_set_args6(self, e);
    if (psp_call_fn_site(psp_func_00056258, kLoop, ++site)) return true;
    uint32_t q;
    if (psp_v0() == 0) {
        q = psp_read32(self + M3S_COLOURS + 4);
    } else {
        psp_set_args6(self, e);
        if (psp_call_fn_site(psp_func_00056100, kLoop, ++site)) return true;
        q = psp_v0();
        if (q == psp_read32(self + M3S_COLOURS)) q = kPanelPlain;
        if (q == psp_read32(self + M3S_COLOURS + 8)) q = kPanelToggled;
    }
    psp_set_args6(page, name_item, q);
    if (psp_call_site(ui_screens::SET_ITEM_TINT, kLoop, ++site)) return true;
    const bool toggle2 = psp_read8(self + M3S_TOGGLE) == 1;
    psp_write16(
        self + 704,
        (psp_read32(rec +
                    (toggle2 ? data_tables::table436_record::NUMBER_TOGGLED : data_tables::table436_record::NUMBER)) -
         1) &
            0xFFFF);
    if (animate(lm, psp_read32(self + 700), psp_read16(self + 704), site)) return true;
    uint32_t mark = 716;
    if (psp_read32(rec + data_tables::table436_record::FORM) == 1) mark = psp_read8(self + M3S_TOGGLE) == 1 ? 712 : 714;
    psp_set_args6(lm, psp_s16(psp_read16(self + mark)), 0);
    if (psp_call_site(ui_layers::RESTART_ELEMENT, kLoop, ++site)) return true;
    if (animate(lm, psp_read32(self + 692), col, site)) return true;
    psp_write16(self + 724, e & 0xFFFF);
    return false;
}

} // namespace

// The redraw: a0 the screen, a1 the row cursor.
void psp_func_00056460() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t self = r[PSP_A0], cursor = psp_s16(r[PSP_A1]);
    r[PSP_SP] -= kFrame;
    const uint32_t sp = r[PSP_SP];
    for (int i = 0; i < 8; ++i) psp_write32(sp + kSaveAt + 4u * (uint32_t)i, r[PSP_S0 + i]);
    psp_write32(sp + kFpAt, r[PSP_FP]);
    psp_write32(sp + kRaAt, r[PSP_RA]);
    r[PSP_S0] = self;
    psp_set_args6(sp, M3_ROW_OFFSETS, 24);
    if (psp_call_site(crt::MEMCPY, kEntry, 1)) return;
    r[PSP_S7] = data_tables::globals::GAME_DATABASE;
    r[PSP_FP] = M3_NO_ENTRY_TEXT;
    r[PSP_S5] = 0;
    r[PSP_S4] = 1;
    r[PSP_S6] = sp;
    r[PSP_S3] = self;
    psp_write32(sp + kCursorAt, cursor);
    psp_func_000564D0();
}

// The loop head: the registers and frame as above.
void psp_func_000564D0() {
    uint32_t* r = psp_cpu.gpr;
    uint32_t site = 0;
    while (r[PSP_S5] < M3_ROWS) {
        if (row(site)) return;
        r[PSP_S5] += 1;
        r[PSP_S6] += 2;
        r[PSP_S3] += M3_ROW_SIZE;
        psp_preempt_check();
    }
    psp_write8(r[PSP_S0] + M3S_MOVED, 0);
    leave();
}
