// The exit steps of menu screens 0, 1, 3 and 5, the stage parameters of
// script opcode 153, and the queries that read the current step's record.
// The current step entry is entry (stage counter - 1), or entry 0 while the
// counter is 0 or below; a counter past the four entries (it lives in the
// save) writes no entry.
//
// Record-key query frame (0x97C54, popped by 0x97D60): s0, s1, s2 at +0,
// +4, +8 and ra at +12 of 16 bytes.
#include "guest/flow/flow.h"
#include "guest/data/commands/exports.h"
#include "guest/data/tables/exports.h"
#include "guest/data/progress/exports.h"

namespace {

enum : uint32_t {
    PM_PAIR = data_progress::globals::PAIRS,
    EMPTY_NAME = 0x0C2805EA,
    QUERY_FRAME = 16,
};

// The current step entry, or 0 when the counter lies past the four.
uint32_t current_entry(uint32_t fc) {
    const uint32_t i = fl_step_index();
    if (i >= FL_STEP_ENTRIES) {
        fl_guard(FL_GUARD_STEP, "a stage counter past the step entries");
        return 0;
    }
    return fl_step(fc, i);
}

// Either sub-mode-0 predicate; the second only when the first answers 0.
bool sub_mode_0(uint32_t fc, uint32_t fn, uint32_t site, bool* yes) {
    psp_cpu.gpr[PSP_A0] = fc;
    if (psp_call_site(data_commands::MODE_IS_0_0_0, fn, site)) return true;
    if (psp_v0() == 0) {
        psp_cpu.gpr[PSP_A0] = fc;
        if (psp_call_site(data_commands::MODE_IS_0_0_1, fn, site + 1)) return true;
    }
    *yes = psp_v0() != 0;
    return false;
}

bool predicate(uint32_t target, uint32_t fc, uint32_t fn, uint32_t site, bool* yes) {
    psp_cpu.gpr[PSP_A0] = fc;
    if (psp_call_site(target, fn, site)) return true;
    *yes = psp_v0() != 0;
    return false;
}

void store_pair16(uint32_t at, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    psp_write16(at + 0, (uint16_t)a);
    psp_write16(at + 2, (uint16_t)b);
    psp_write16(at + 4, (uint16_t)c);
    psp_write16(at + 6, (uint16_t)d);
}

} // namespace

// a1 = key, a2 = level index.
void psp_func_00097900() {
    constexpr uint32_t fn = 0x00097900;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], fc = r[PSP_A0];
    const uint32_t key = psp_s16(r[PSP_A1]), level = psp_s16(r[PSP_A2]);
    const uint32_t e = current_entry(fc);
    if (e != 0) {
        psp_write32(e + ST_KEY, key);
        psp_write16(e + ST_LEVEL, (uint16_t)level);
    }
    bool yes = false;
    if (sub_mode_0(fc, fn, 1, &yes)) return;
    if (yes) {
        psp_write32(data_progress::globals::MODE0_KEY, key);
        psp_write16(data_progress::globals::MODE0_LEVEL, (uint16_t)level);
    }
    if (predicate(data_commands::MODE_IS_0_3_1, fc, fn, 3, &yes)) return;
    if (yes) {
        if (psp_read32(data_progress::globals::MODE3_KEY) != key ||
            psp_s16(psp_read16(data_progress::globals::MODE3_LEVEL)) != level) {
            store_pair16(data_progress::globals::MODE3_PICKS, NO_PICK, NO_PICK, 2, 2);
            for (uint32_t k : {215u, 216u, 217u}) psp_write32(fl_global(k), 0);
            psp_write32(data_progress::globals::MODE3_RESET, 1);
            psp_write16(data_progress::globals::MODE3_CLEAR_A, 0);
            psp_write16(data_progress::globals::MODE3_CLEAR_B, 0);
        }
        psp_write32(data_progress::globals::MODE3_KEY, key);
        psp_write16(data_progress::globals::MODE3_LEVEL, (uint16_t)level);
    }
    if ((int32_t)psp_read32(fl_global(88)) > 0 && e != 0) {
        psp_write32(e + ST_PICK0, NO_PICK);
        psp_write32(e + ST_PICK1, NO_PICK);
        psp_write32(e + ST_VARIANT0, 2);
        psp_write32(e + ST_VARIANT1, 2);
    }
    psp_return_to(ra);
}

// a1, a2, a3 = the three values of menu screen 5.
void psp_func_00097A10() {
    constexpr uint32_t fn = 0x00097A10;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], fc = r[PSP_A0];
    const uint32_t v[3] = {r[PSP_A1], r[PSP_A2], r[PSP_A3]};
    bool yes = false;
    if (sub_mode_0(fc, fn, 1, &yes)) return;
    if (yes)
        for (uint32_t i = 0; i < 3; ++i)
            psp_write16(data_progress::globals::SAVE_SELECTED_ITEMS + 2 * i, (uint16_t)v[i]);
    if (predicate(data_commands::MODE_IS_0_3_1, fc, fn, 3, &yes)) return;
    if (yes)
        for (uint32_t i = 0; i < 3; ++i) psp_write16(data_progress::globals::MODE3_VALUES + 2 * i, (uint16_t)v[i]);
    psp_return_to(ra);
}

// a1 = pick 0, a2 = pick 1, a3 = variant 0, t0 = variant 1.
void psp_func_00097A94() {
    constexpr uint32_t fn = 0x00097A94;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], fc = r[PSP_A0];
    const uint32_t p0 = psp_s16(r[PSP_A1]), p1 = psp_s16(r[PSP_A2]);
    uint32_t v0 = psp_s16(r[PSP_A3]), v1 = psp_s16(r[PSP_T0]);
    if (p0 == NO_PICK) v0 = 2;
    if (p1 == NO_PICK) v1 = 2;
    bool yes = false;
    if (predicate(data_commands::MODE_IS_1, fc, fn, 1, &yes)) return;
    if (yes) {
        psp_write16(PM_PAIR + 2, (uint16_t)p0);
        psp_write16(PM_PAIR + 6, (uint16_t)p1);
        psp_write16(PM_PAIR + 0, (uint16_t)v0);
        psp_write16(PM_PAIR + 4, (uint16_t)v1);
    }
    if (predicate(data_commands::MODE_IS_0_3_1, fc, fn, 2, &yes)) return;
    if (yes) store_pair16(data_progress::globals::MODE3_PICKS, p0, p1, v0, v1);
    const uint32_t e = current_entry(fc);
    if (e != 0) {
        psp_write32(e + ST_PICK0, p0);
        psp_write32(e + ST_PICK1, p1);
        psp_write32(e + ST_VARIANT0, v0);
        psp_write32(e + ST_VARIANT1, v1);
    }
    psp_return_to(ra);
}

// a1 = the chosen row's value.
void psp_func_00097B64() {
    constexpr uint32_t fn = 0x00097B64;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], fc = r[PSP_A0], v = r[PSP_A1];
    psp_write16(fc + FL_MENU1_VALUE, (uint16_t)v);
    bool yes = false;
    if (sub_mode_0(fc, fn, 1, &yes)) return;
    if (yes) psp_write16(data_progress::globals::MODE0_MENU1, (uint16_t)v);
    if (predicate(data_commands::MODE_IS_0_3_1, fc, fn, 3, &yes)) return;
    if (yes) psp_write16(data_progress::globals::MODE3_MENU1, (uint16_t)v);
    psp_return_to(ra);
}

void psp_func_00097DCC() {
    const uint32_t* r = psp_cpu.gpr;
    const uint32_t at = r[PSP_A0] + FL_STAGE_PARAMS;
    store_pair16(at, r[PSP_A1], r[PSP_A2], r[PSP_A3], r[PSP_T0]);
    psp_return();
}

// v0 = the current record's word for the level slot (script global 87).
void psp_func_00097BC8() {
    constexpr uint32_t fn = 0x00097BC8;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], fc = r[PSP_A0];
    r[PSP_A0] = fc;
    if (psp_call_site(data_commands::CURRENT_STEP_KEY, fn, 1)) return;
    const uint32_t key = psp_v0();
    const bool local = key < data_progress::progress_model::LOCAL_KEYS;
    if (psp_call_site(local ? data_tables::SELECT_TABLE132 : data_tables::SELECT_SECOND_RECORD, fn, local ? 2 : 3,
                      {data_tables::globals::GAME_DATABASE, 1, key, 0, 0}))
        return;
    const uint32_t rec = psp_read32(local ? data_tables::globals::T132_CUR : data_tables::globals::SET_CHOSEN);
    const uint32_t level = psp_read32(fl_global(87));
    r[PSP_V0] = psp_read32(rec + (local ? 44 : 32) + 4 * level);
    psp_return_to(ra);
}

// v0 = the record key for the current step's resources: word +76, or +80
// when the stored menu-screen-1 value selects it.
void psp_func_00097C54() {
    constexpr uint32_t fn = 0x00097C54;
    uint32_t* r = psp_cpu.gpr;
    r[PSP_SP] -= QUERY_FRAME;
    const uint32_t sp = r[PSP_SP];
    for (uint32_t i = 0; i < 3; ++i) psp_write32(sp + 4 * i, r[PSP_S0 + i]);
    psp_write32(sp + 12, r[PSP_RA]);
    r[PSP_S0] = r[PSP_A0];
    if (psp_call_site(data_commands::CURRENT_STEP_KEY, fn, 1)) return;
    r[PSP_S1] = psp_v0() < data_progress::progress_model::LOCAL_KEYS ? 1 : 0;
    psp_set_arg_list({data_tables::globals::GAME_DATABASE, 1, psp_v0(), 0, 0});
    if (psp_call_site(r[PSP_S1] ? data_tables::QUERY_RECORD : data_tables::QUERY_RECORD_SET, fn,
                      r[PSP_S1] ? 2 : 3)) return;
    r[PSP_S2] = psp_read32(psp_read32(data_tables::globals::Q_REC88) + 76);
    r[PSP_A2] = r[PSP_S2];
    bool yes = false;
    if (predicate(data_commands::MODE_IS_1, r[PSP_S0], fn, 4, &yes)) return;
    uint32_t h = 0;
    if (yes) {
        h = psp_s16(psp_read16(r[PSP_S0] + FL_MENU1_VALUE));
    } else {
        if (predicate(data_commands::MODE_IS_0_3_1, r[PSP_S0], fn, 5, &yes)) return;
        if (!yes) {
            r[PSP_A2] = r[PSP_S2];
            psp_func_00097D60();
            return;
        }
        h = psp_s16(psp_read16(data_progress::globals::MODE3_MENU1));
    }
    r[PSP_A2] = r[PSP_S2];
    if (h == r[PSP_S2]) {
        const uint32_t rec = psp_read32(data_tables::globals::Q_REC88);
        const uint32_t guard = psp_read32(rec + 40);
        const bool empty = r[PSP_S1] ? guard == EMPTY_NAME : guard == 0;
        if (!empty) r[PSP_A2] = psp_read32(rec + 80);
    }
    psp_func_00097D60();
}

// The query's frame in place: v0 = a2, s0-s2 and ra back, the frame popped.
void psp_func_00097D60() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t sp = r[PSP_SP];
    r[PSP_V0] = r[PSP_A2];
    for (uint32_t i = 0; i < 3; ++i) r[PSP_S0 + i] = psp_read32(sp + 4 * i);
    r[PSP_RA] = psp_read32(sp + 12);
    r[PSP_SP] = sp + QUERY_FRAME;
    psp_return();
}

// v0 = the s16 key of the player slot of the current step entry.
void psp_func_00097D7C() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    if (psp_call_site(data_tables::PLAYER_LINK_SLOT, 0x00097D7C, 1,
                      {data_progress::globals::PROGRESS_MODEL, fl_step_index(), 0, 0, 0}))
        return;
    r[PSP_V0] = psp_s16(psp_read16(data_progress::globals::SLOT_VALUES + 2 * psp_v0()));
    psp_return_to(ra);
}
