// The pick slot update: a cursor position (column, row) becomes an entry id
// through the column's id map, lands in the slot's pick pair of the game
// object, and the slot shows the entry's name and one of its three forms.
#include "guest/menus/screen3/screen3.h"
#include "guest/data/tables/exports.h"
#include "guest/ui/layers/exports.h"
#include "guest/ui/screens/exports.h"

namespace {

// The 32-byte frame of the update, which its arms and tail share: s0..s4
// from sp+0, ra at sp+20. s0 the screen, s1 the database, s2 the game
// object plus 4 * slot, s3 the screen plus 28 * slot, s4 = 1.
constexpr uint32_t kFrame = 32, kSaveAt = 0, kRaAt = 20, kSaved = 5;
constexpr uint32_t kUpdate = 0x55E64, kTail = 0x55FD4, kArm0 = 0x55F58, kArmStride = 16;
constexpr uint32_t kPairId = 218; // s2 + 218: the pair's entry id

void finish() {
    psp_frame_leave(kFrame, kSaved, kSaveAt, kRaAt);
    psp_return();
}

bool is_arm(uint32_t a) { return a >= kArm0 && a < kArm0 + kArmStride * M3_COLUMNS && (a - kArm0) % kArmStride == 0; }

// Draws the name of record `rec` into the slot's text item.
bool show_name(uint32_t rec, uint32_t fn, uint32_t site) {
    const uint32_t* r = psp_cpu.gpr;
    psp_set_args6(psp_read32(r[PSP_S0] + ui_screens::menu_screen::PAGE),
                  psp_s16(psp_read16(r[PSP_S3] + M3S_SLOT0 + M3P_TEXT)), 5,
                  psp_read32(rec + data_tables::table436_record::NAME));
    return psp_call_site(ui_screens::ITEM_TEXT_BY_KEY, fn, site);
}

bool restart(uint32_t element, uint32_t fn, uint32_t site) {
    psp_set_args6(psp_read32(psp_cpu.gpr[PSP_S0] + ui_screens::menu_screen::LAYERS), psp_s16(element), 0);
    return psp_call_site(ui_layers::RESTART_ELEMENT, fn, site);
}

} // namespace

// One body: the update (a0 screen, a1 slot, a2 column, a3 row), its column
// arms (a0 flow controller, a1 slot, a2 row) and its tail (a1 entry id).
void psp_body_00055E64(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    for (;;) {
        if (entry == kUpdate) {
            const uint32_t self = r[PSP_A0], slot = r[PSP_A1] & 0xFFFF, column = r[PSP_A2] & 0xFFFF,
                           row = r[PSP_A3] & 0xFFFF;
            psp_frame_enter(kFrame, kSaved, kSaveAt, kRaAt);
            if (slot > 1) {
                m3_guard(M3_GUARD_SLOT, "a pick slot other than 0 and 1");
                finish();
                return;
            }
            r[PSP_S0] = self;
            r[PSP_S1] = data_tables::globals::GAME_DATABASE;
            r[PSP_S2] = shell::globals::GAME_APP + 4 * slot;
            r[PSP_S3] = self + M3_SLOT_SIZE * slot;
            r[PSP_S4] = 1;
            if (row == 0) {
                psp_set_args6(data_tables::globals::GAME_DATABASE, data_progress::progress_model::NO_ITEM);
                if (psp_call_site(data_tables::TABLE436_RECORD, kUpdate, 1)) return;
                const uint32_t rec = psp_v0();
                psp_write16(r[PSP_S2] + kPairId, data_progress::progress_model::NO_ITEM);
                psp_write16(r[PSP_S2] + kPairId - 2, data_progress::progress_model::PAIR_VALUE_NONE);
                if (show_name(rec, kUpdate, 2)) return;
                if (restart(psp_read16(r[PSP_S3] + M3S_SLOT0 + M3P_ALT_PLAIN), kUpdate, 3)) return;
                finish();
                return;
            }
            if (column >= M3_COLUMNS) {
                r[PSP_A1] = psp_s16(psp_read16(r[PSP_S2] + kPairId));
                entry = kTail;
                continue;
            }
            const uint32_t target = psp_read32(M3_MAP_TABLE + 4 * column);
            r[PSP_A0] = flow::globals::FLOW_CONTROLLER;
            r[PSP_A1] = psp_s16(slot);
            r[PSP_A2] = psp_s16(row);
            if (!is_arm(target)) {
                psp_dispatch(target);
                return;
            }
            entry = target;
        } else if (is_arm(entry)) {
            const uint32_t column = (entry - kArm0) / kArmStride;
            if (psp_call_site(M3_ID_MAPS[column], entry, 1)) return;
            r[PSP_A1] = psp_s16(psp_read16(r[PSP_S2] + kPairId));
            entry = kTail;
        } else { // the tail
            psp_set_args6(r[PSP_S1], r[PSP_A1]);
            if (psp_call_site(data_tables::TABLE436_RECORD, kTail, 1)) return;
            const uint32_t rec = psp_v0();
            if (show_name(rec, kTail, 2)) return;
            const uint32_t slot = r[PSP_S3] + M3S_SLOT0;
            uint32_t element = psp_read16(slot + M3P_ALT_PLAIN);
            if (psp_read32(rec + data_tables::table436_record::FORM) == 1)
                element = psp_read8(r[PSP_S0] + M3S_TOGGLE) == 1 ? psp_read16(slot + M3P_ALT_ON)
                                                                 : psp_read16(slot + M3P_ALT_OFF);
            if (restart(element, kTail, 3)) return;
            finish();
            return;
        }
    }
}

void psp_func_00055E64() { psp_body_00055E64(kUpdate); }
void psp_func_00055FD4() { psp_body_00055E64(kTail); }
#define M3_ARM_STUB(a) void psp_func_##a() { psp_body_00055E64(0x##a); }
M3_MAP_ARMS(M3_ARM_STUB)
#undef M3_ARM_STUB
