// The opponent blocks of the computer-driven sides: the table bindings, the
// builder and the block fill, and the two opponent table lookups.
//
// The builder fills the blocks of sides 1 to 3 only, whatever the player
// count. An index lookup that finds no row key or no part key answers 0.
#include "guest/play/flow_b/flow_b.h"
#include "guest/data/tables/exports.h"
#include "guest/files/manager/exports.h"

namespace {

constexpr uint32_t kLookupFrame = 496; // the GameDatabase copy at sp + 0
constexpr uint32_t kRows = 107;

// The part key as the tables know it: its column-19 value. False when an
// unwind passed.
bool normalise(uint32_t copy, uint32_t& part, uint32_t fn) {
    fa_copy_database(copy);
    psp_set_args(copy, 19, part);
    if (psp_call_site(data_tables::QUERY_RECORD, fn, 1)) return false;
    if (psp_read32(copy + 0x14) != 0) {
        psp_set_args(copy, 20, part);
        if (psp_call_site(data_tables::QUERY_RECORD, fn, 2)) return false;
        part = psp_read32(psp_read32(copy + 0x1C) + 0x4C);
    }
    return true;
}

bool bind(uint32_t ctrl, uint32_t key_off, uint32_t to, uint32_t fn, uint32_t site) {
    psp_set_args(files_manager::globals::FILE_MANAGER, fb_word(ctrl, key_off));
    if (psp_call_site(files_manager::DATA, fn, site)) return false;
    psp_write32(ctrl + to, psp_v0());
    return true;
}

} // namespace

void psp_func_0007F738() {
    const uint32_t ra = psp_cpu.gpr[PSP_RA], ctrl = psp_cpu.gpr[PSP_A0];
    if (!bind(ctrl, 40, FB_ACTION_TABLE, 0x0007F738, 1)) return;
    psp_return_to(ra);
}

void psp_func_0007F76C() {
    constexpr uint32_t kFn = 0x0007F76C;
    const uint32_t ra = psp_cpu.gpr[PSP_RA], ctrl = psp_cpu.gpr[PSP_A0];
    if (!bind(ctrl, 28, FB_INDEX_TABLE, kFn, 1)) return;
    if (!bind(ctrl, 32, FB_CURVE_TABLE, kFn, 2)) return;
    if (!bind(ctrl, 36, FB_SCALE_TABLE, kFn, 3)) return;
    psp_return_to(ra);
}

// Index lookup: the curve offset at [row of the row key][column of the part key].
void psp_func_0007F7CC() {
    constexpr uint32_t kFn = 0x0007F7CC;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], ctrl = r[PSP_A0];
    const int32_t row_key = (int16_t)r[PSP_A1];
    uint32_t part = r[PSP_A2];
    r[PSP_SP] -= kLookupFrame;
    if (!normalise(r[PSP_SP], part, kFn)) return;
    r[PSP_SP] += kLookupFrame;
    const uint32_t t = fb_word(ctrl, FB_INDEX_TABLE);
    uint32_t row = kRows, col = kRows;
    for (uint32_t i = 0; i < kRows && row == kRows; ++i)
        if (fb_s16(t + 214 * i) == row_key) row = i;
    for (uint32_t j = 0; j < kRows && col == kRows; ++j)
        if ((uint32_t)fb_s16(t + 2 * j) == part) col = j;
    if (row == kRows || col == kRows) {
        r[PSP_V0] = 0;
    } else {
        r[PSP_V0] = (uint32_t)fb_s16(t + 214 * row + 2 * col);
    }
    psp_return_to(ra);
}

// Scale lookup: the row whose key is the part key's low half; the last row when none is.
void psp_func_0007F8E0() {
    constexpr uint32_t kFn = 0x0007F8E0;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], ctrl = r[PSP_A0];
    uint32_t part = r[PSP_A1];
    r[PSP_SP] -= kLookupFrame;
    if (!normalise(r[PSP_SP], part, kFn)) return;
    r[PSP_SP] += kLookupFrame;
    const uint32_t u = fb_word(ctrl, FB_SCALE_TABLE);
    uint32_t found = kRows - 1;
    for (uint32_t i = 0; i < kRows; ++i) {
        if (fb_s16(u + 8 * i) == (int16_t)part) { found = i; break; }
    }
    r[PSP_V0] = found;
    psp_return_to(ra);
}

// Block fill: curve offset, four values, ten steps and three limits.
void psp_func_0007F9CC() {
    constexpr uint32_t kFn = 0x0007F9CC;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], ctrl = r[PSP_A0], b = r[PSP_A1], part = r[PSP_A3];
    const uint32_t row_key = psp_s16(r[PSP_A2]);
    psp_write16(b + OB_ROW, (uint16_t)row_key);
    psp_write32(b + OB_PART, part);
    psp_set_args(ctrl, row_key, part);
    if (psp_call_fn_site(psp_func_0007F7CC, kFn, 1)) return;
    psp_write16(b + OB_CURVE, (uint16_t)psp_v0());
    const int32_t v = fb_s16(b + OB_CURVE);
    const uint32_t curve = fb_word(ctrl, FB_CURVE_TABLE);
    auto e = [&](int32_t n) { return (uint32_t)fb_s16(curve + 2 * (uint32_t)(v + n)); };
    for (uint32_t m = 0; m < 4; ++m) psp_write16(b + OB_VALUES + 2 * m, (uint16_t)(10 * e(22 + 11 * (int32_t)m)));
    for (int32_t j = 1; j <= 10; ++j) {
        const uint32_t s = b + OB_STEPS + OS_SIZE * (uint32_t)(j - 1);
        psp_write16(s + OS_TRIGGER, (uint16_t)e(j));
        psp_write32(s + OS_THRESHOLD, 10 * e(11 + j));
        for (uint32_t m = 0; m < 4; ++m)
            psp_write16(s + OS_CHANGES + 2 * m, (uint16_t)(10 * e(22 + 11 * (int32_t)m + j)));
    }
    psp_set_args(ctrl, part);
    if (psp_call_fn_site(psp_func_0007F8E0, kFn, 2)) return;
    const uint32_t row = fb_word(ctrl, FB_SCALE_TABLE) + 8 * psp_v0();
    for (uint32_t m = 0; m < 3; ++m) psp_write32(b + OB_LIMITS + 8 * m, 32 * (uint32_t)fb_s16(row + 2 + 2 * m));
    r[PSP_V0] = 0;
    psp_return_to(ra);
}

// Builder: the tables, zeroed blocks and action pool, then one block per side.
void psp_func_0007FB5C() {
    constexpr uint32_t kFn = 0x0007FB5C;
    const uint32_t ra = psp_cpu.gpr[PSP_RA], ctrl = psp_cpu.gpr[PSP_A0];
    psp_set_args(ctrl);
    if (psp_call_fn_site(psp_func_0007F76C, kFn, 1)) return;
    psp_set_args(ctrl + FB_BLOCKS, 0, FB_BLOCKS_SIZE);
    if (psp_call_fn_site(psp_import_000E4838, kFn, 2)) return;
    psp_set_args(ctrl);
    if (psp_call_fn_site(psp_func_0007EC68, kFn, 3)) return;
    for (int32_t k = 1; k < (int32_t)fb_player_count(ctrl); ++k) {
        if (k >= 4) {
            fb_guard(FB_GUARD_PLAYERS, "a player count above four");
            break;
        }
        const uint32_t roster = fb_word(ctrl, play_controller::play_controller::SETUP);
        psp_set_args(ctrl, ctrl + FB_BLOCKS + FB_BLOCK_SIZE * (uint32_t)(k - 1),
                     psp_s16(psp_read32(roster + play_context::play_config_record::PLAY_ID)),
                     psp_read32(roster + play_context::play_config_record::PLAYERS +
                                play_context::play_config_record::PLAYER_SIZE * (uint32_t)k));
        if (psp_call_fn_site(psp_func_0007F9CC, kFn, 4)) return;
        psp_preempt_check();
    }
    psp_return_to(ra);
}
