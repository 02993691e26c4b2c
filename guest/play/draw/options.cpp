// The play options: the flag-mask table that maps an option id to play-flag
// bits, the apply and clear of a PlayFlagRecord, the first draw pass that
// applies the two option slots once per play, the mask-pair lookup and the
// queries other play code makes of the options and of the count panel.
// Every search of the table keeps the last row that matches.
#include "guest/play/draw/draw.h"

namespace {

// The last row whose key equals `key`, or 0.
uint32_t last_row(uint32_t key) {
    uint32_t found = 0;
    for (uint32_t j = 0; j < FLAG_MASK_ROWS; ++j) {
        const uint32_t row = FLAG_MASK_TABLE + FLAG_MASK_ROW * j;
        if (psp_read32(row + FMR_KEY) == key) found = row;
    }
    return found;
}

uint32_t slot_kind(uint32_t config, uint32_t i) {
    return psp_s16(psp_read16(config + PCR_OPTION_SLOTS + play_context::play_config_record::OPTION_SLOT_STRIDE * i));
}
uint32_t slot_id(uint32_t config, uint32_t i) {
    return psp_s16(
        psp_read16(config + PCR_OPTION_SLOTS + play_context::play_config_record::OPTION_SLOT_STRIDE * i + 2));
}

} // namespace

// ---- flag-mask apply, record clear, first draw pass --------------------------------

void psp_func_00071AE0() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t rec = r[PSP_A1], id = r[PSP_A2];
    if (id == 0) { psp_return(); return; }
    const uint32_t row = last_row(id);
    if (row == 0) { psp_return(); return; }
    if (psp_read32(row + FMR_FLAGS) & 1) psp_write32(rec + PFR_OPTION, id);
    psp_write32(rec + PFR_WORD0, psp_read32(rec + PFR_WORD0) | psp_read32(row + FMR_WORD0));
    psp_write32(rec + PFR_WORD1, psp_read32(rec + PFR_WORD1) | psp_read32(row + FMR_WORD1));
    psp_return();
}

void psp_func_000719EC() {
    const uint32_t ra = psp_cpu.gpr[PSP_RA];
    if (psp_call_fn_site(psp_import_000E4838, 0x000719EC, 1, {psp_cpu.gpr[PSP_A1], 0, PFR_SIZE, 0})) return;
    psp_return_to(ra);
}

void psp_func_00071B5C() {
    constexpr uint32_t fn = 0x00071B5C;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], self = r[PSP_A0];
    const uint32_t state = psp_read32(self + RD_STATE), config = psp_read32(self + RD_CONFIG);
    const uint32_t play_state = psp_read8(state + PSR_PLAY_STATE);
    if (play_state == 2 || play_state == 1) { psp_return_to(ra); return; }
    const uint32_t display = psp_read8(state + play_context::play_state_record::RUN_STATE);
    if (display >= 2) {
        if (psp_read8(self + RD_OPTION_PASS) != 1) { psp_return_to(ra); return; }
        psp_write8(self + RD_OPTION_PASS, 2);
        if (psp_call_fn_site(psp_import_000E4838, fn, 1, {state + PSR_FLAG_RECORD, 0, PFR_SIZE, 0})) return;
        if (psp_call_fn_site(psp_import_000E4838, fn, 2,
                             {state + play_context::play_state_record::FLAG_PRESETS, 0, PFR_SIZE, 0}))
            return;
        if (psp_call_fn_site(psp_import_000E4838, fn, 3,
                             {state + play_context::play_state_record::FLAG_PRESET_2, 0, PFR_SIZE, 0}))
            return;
        psp_return_to(ra);
        return;
    }
    if (display == 0 || psp_read8(self + RD_OPTION_PASS) != 0) { psp_return_to(ra); return; }
    psp_write8(self + RD_OPTION_PASS, 1);
    uint32_t site = 4;
    for (uint32_t i = 0; i < 2; ++i, site += 2) {
        const uint32_t kind = slot_kind(config, i);
        if (kind == play_context::play_config_record::OPTION_KIND_EMPTY) continue;
        const uint32_t id = slot_id(config, i);
        if (kind == play_context::play_config_record::OPTION_KIND_BOTH) {
            psp_set_args(self, state + play_context::play_state_record::FLAG_PRESETS, id);
            if (psp_call_fn_site(psp_func_00071AE0, fn, site)) return;
        } else {
            psp_write8(self + RD_ANNOUNCE, 1);
        }
        psp_set_args(self, state + play_context::play_state_record::FLAG_PRESET_2, id);
        if (psp_call_fn_site(psp_func_00071AE0, fn, site + 1)) return;
    }
    for (uint32_t off = 0; off < PFR_SIZE; off += 4)
        psp_write32(state + PSR_FLAG_RECORD + off,
                    psp_read32(state + play_context::play_state_record::FLAG_PRESETS + off));
    psp_return_to(ra);
}

void psp_func_00071B54() { psp_return(); }

PD_PIECE(00071AF4)
PD_PIECE(00071B30)
PD_PIECE(00071C10)
PD_PIECE(00071C30)
PD_PIECE(00071C68)
PD_PIECE(00071C84)

// ---- mask-pair lookup and the empty passes -----------------------------------------

void psp_func_00072004() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t out = r[PSP_A1], key = r[PSP_A2];
    psp_write32(out, 0);
    psp_write32(out + 4, 0);
    if (key != 0) {
        const uint32_t row = last_row(key);
        if (row != 0) {
            psp_write32(out, psp_read32(out) | psp_read32(row + FMR_WORD0));
            psp_write32(out + 4, psp_read32(out + 4) | psp_read32(row + FMR_WORD1));
        }
    }
    psp_return();
}

PD_PIECE(0007200C)
PD_PIECE(00072034)
PD_PIECE(0007205C)

void psp_func_00072080() { psp_return(); }
void psp_func_00072088() { psp_return(); }

// ---- option and count queries --------------------------------------------------------

void psp_func_00073630() {
    psp_cpu.gpr[PSP_V0] = (int32_t)psp_s16(psp_cpu.gpr[PSP_A1]) >= 67 ? 1 : 0;
    psp_return();
}

void psp_func_00073654() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t id = psp_s16(r[PSP_A1]), index = psp_s16(r[PSP_A2]);
    if (id == 0) {
        r[PSP_V0] = 0;
        psp_return();
        return;
    }
    r[PSP_A0] = index;
    r[PSP_A1] = id;
    r[PSP_A2] = FLAG_MASK_TABLE;
    r[PSP_A3] = 0;
    r[PSP_T0] = 0;
    psp_func_00073678();
}

// The table loop: a0 = value index, a1 = id, a2 = the row, a3 = its number,
// t0 = the row found last (0 = none).
void psp_func_00073678() {
    uint32_t* r = psp_cpu.gpr;
    while (r[PSP_A3] < FLAG_MASK_ROWS) {
        if (psp_read32(r[PSP_A2] + FMR_KEY) == r[PSP_A1]) r[PSP_T0] = r[PSP_A2];
        r[PSP_A2] += FLAG_MASK_ROW;
        r[PSP_A3] += 1;
        psp_preempt_check();
    }
    r[PSP_V0] = r[PSP_T0] != 0 ? psp_read32(r[PSP_T0] + FMR_VALUES + 4 * r[PSP_A0]) : 0;
    psp_return();
}

void psp_func_000736AC() {
    psp_cpu.gpr[PSP_V0] = 0;
    psp_return();
}

void psp_func_000736B4() {
    const uint32_t self = psp_cpu.gpr[PSP_A0];
    uint32_t v = 0;
    if (psp_read32(self + RD_COMMITTED) != 0) v = 1;
    else if (psp_read32(self + RD_PENDING) != 0) v = 0xFFFFFFFFu;
    psp_cpu.gpr[PSP_V0] = v;
    psp_return();
}

void psp_func_000736E4() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t self = r[PSP_A0];
    if (psp_read8(self + RD_OPTION_PASS) == 0) {
        r[PSP_V0] = 0;
        psp_return();
        return;
    }
    r[PSP_A2] = psp_read32(self + RD_CONFIG);
    r[PSP_A0] = 65;
    r[PSP_A1] = play_context::play_config_record::OPTION_KIND_EMPTY;
    r[PSP_A3] = 0;
    psp_func_00073700();
}

// The slot loop: a0 = the id sought, a1 = the empty kind, a2 = the
// PlayConfigRecord, a3 = the slot to look at next.
void psp_func_00073700() {
    uint32_t* r = psp_cpu.gpr;
    r[PSP_V0] = 0;
    while (r[PSP_A3] < 2) {
        const uint32_t kind = slot_kind(r[PSP_A2], r[PSP_A3]);
        if (kind != r[PSP_A1] && kind == play_context::play_config_record::OPTION_KIND_BOTH &&
            slot_id(r[PSP_A2], r[PSP_A3]) == r[PSP_A0]) {
            r[PSP_V0] = 1;
            break;
        }
        r[PSP_A3] += 1;
        psp_preempt_check();
    }
    psp_return();
}
