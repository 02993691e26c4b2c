// The event-object pass, once per frame of the party's walk: every event
// object in use that stands on the party's tile runs its kind handler,
// whose report bits become flags bits 2-6 (with the reported fields
// copied), and a changed event code is written back to the tile; then
// every object in use gets its per-frame update. Bit 7 closes a pass that
// was asked to report, ran under no script and saw no 0x04 report.
#include "guest/partymap/view/view.h"
#include "guest/partymap/objects/exports.h"
#include "guest/script/exports.h"

using namespace mv;

uint32_t mv::window_cell_of(uint32_t mo, int32_t column, int32_t row) {
    const int32_t wc = column - (int32_t)psp_trunc_w_s(psp_read_f32(mo + WIN_X));
    const int32_t wr = row - (int32_t)psp_trunc_w_s(psp_read_f32(mo + WIN_Y));
    if (wc < 0 || wc >= (int32_t)WIN_COLS || wr < 0 || wr >= (int32_t)WIN_ROWS) return 0;
    return mo + WINDOW + WIN_ROW * (uint32_t)wr + WIN_CELL * (uint32_t)wc;
}

namespace {

// 96-byte frame: +0 the record's u16 +4, +4 its u16 +6, +8 its kind
// (u16 +0 & 0xFFF), +12 the pose word's address, +16 the handler's new
// code; f20, f22, f24 at +36, +40, +44; s0-s7 at +48; fp at +80; ra at +84.
// In the loop: s0 the map object, s1 the slot index, s2 the object, s3 the
// party cell (0 when it lies off the map), s4 the code v, s5 the record
// (0 when there is none), s6 the key, s7 the trigger byte, fp the report byte.
constexpr uint32_t kPassFrame = 96;
constexpr uint32_t F_SECOND = 0, F_FOLLOW = 4, F_KIND = 8, F_POSE = 12, F_NEW = 16;

uint32_t fw(uint32_t off) { return psp_read32(psp_cpu.gpr[PSP_SP] + off); }
void set_fw(uint32_t off, uint32_t v) { psp_write32(psp_cpu.gpr[PSP_SP] + off, v); }

void pass_enter() {
    uint32_t* r = psp_cpu.gpr;
    r[PSP_SP] -= kPassFrame;
    const uint32_t sp = r[PSP_SP];
    psp_write32(sp + 36, psp_f2u(psp_cpu.fpr[20]));
    psp_write32(sp + 40, psp_f2u(psp_cpu.fpr[22]));
    psp_write32(sp + 44, psp_f2u(psp_cpu.fpr[24]));
    for (uint32_t i = 0; i < 8; ++i) psp_write32(sp + 48 + 4 * i, r[PSP_S0 + i]);
    psp_write32(sp + 80, r[PSP_FP]);
    psp_write32(sp + 84, r[PSP_RA]);
}

void pass_leave() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t sp = r[PSP_SP];
    psp_cpu.fpr[20] = psp_u2f(psp_read32(sp + 36));
    psp_cpu.fpr[22] = psp_u2f(psp_read32(sp + 40));
    psp_cpu.fpr[24] = psp_u2f(psp_read32(sp + 44));
    for (uint32_t i = 0; i < 8; ++i) r[PSP_S0 + i] = psp_read32(sp + 48 + 4 * i);
    r[PSP_FP] = psp_read32(sp + 80);
    r[PSP_RA] = psp_read32(sp + 84);
    r[PSP_SP] = sp + kPassFrame;
    psp_return();
}

uint32_t rec16(uint32_t rec, uint32_t off) { return rec == 0 ? 0 : psp_read16(rec + off); }

void setup_body(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    switch (entry) {
    case 0xA0B70: {
        pass_enter();
        const uint32_t mo = r[PSP_A0];
        r[PSP_S0] = mo;
        r[PSP_S7] = r[PSP_A1] & 0xFF;
        set_fw(F_POSE, r[PSP_A2]);
        const int32_t cx = (int32_t)psp_trunc_w_s(psp_read_f32(mo + CAM_X));
        const int32_t cy = (int32_t)psp_trunc_w_s(psp_read_f32(mo + CAM_Y));
        const Cell cell = cell_at(psp_read32(mo + GRID), (uint32_t)cx, (uint32_t)cy);
        r[PSP_S3] = cell.address;
        r[PSP_S4] = cell.code;
        const uint32_t rec = event_record(psp_read32(mo + EVENT_TABLE), cell.code);
        r[PSP_S5] = rec;
        set_fw(F_SECOND, rec16(rec, 4));
        set_fw(F_FOLLOW, rec16(rec, 6));
        set_fw(F_KIND, rec16(rec, 0) & 0xFFF);
        // A party tile outside the window has no key: nothing on it runs.
        const uint32_t wcell = window_cell_of(mo, cx, cy);
        if (wcell == 0) guard(GUARD_CELL_OUTSIDE, "the party's tile lies outside the window: no handler runs");
        r[PSP_S6] = wcell == 0 ? 0 : psp_read32(wcell + WC_BASE);
        r[PSP_FP] = 0;
        if (r[PSP_S7] == 0) goto flags;
        r[PSP_A0] = script::globals::SCRIPT_HOLDER;
        psp_call_addr_at(script::ANY_SCRIPT_RUNNING, 0xA0C80);
        if (psp_cpu.unwind) return;
    }
        [[fallthrough]];
    case 0xA0C80:
        if (r[PSP_V0] != 0) goto flags;
        [[fallthrough]];
    case 0xA0C8C: r[PSP_FP] = 1; [[fallthrough]];
    case 0xA0C90:
    flags:
        psp_write32(r[PSP_S0] + FLAGS, psp_read32(r[PSP_S0] + FLAGS) & 0xFFFFFF83u);
        r[PSP_S1] = 0;
        r[PSP_S2] = r[PSP_S0] + SLOTS;
        psp_func_000A0CC8();
        return;
    default: psp_unresumable_entry(entry);
    }
}

void set_flag(uint32_t mo, uint32_t bit) { psp_write32(mo + FLAGS, psp_read32(mo + FLAGS) | bit); }

void loop_body(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t mo = r[PSP_S0];
    switch (entry) {
    case 0xA0CC8: goto head;
    case 0xA0D04: goto gate;
    case 0xA0D40: goto key;
    case 0xA0D64: goto handled;
    case 0xA0DBC: goto bit04;
    case 0xA0DE0: goto bit08;
    case 0xA0E04: goto bit10;
    case 0xA0E34: goto bit20;
    case 0xA0EA0: goto changed;
    case 0xA0EA4:
    case 0xA0EB0: goto update;
    case 0xA0EB4: goto next;
    case 0xA0EDC: goto done;
    default: psp_unresumable_entry(entry);
    }
head:
    if ((int32_t)r[PSP_S1] >= (int32_t)SLOT_COUNT) goto done;
    r[PSP_S2] = mo + SLOTS + partymap_objects::map_event_object::SIZE * r[PSP_S1];
    if (psp_read8(r[PSP_S2] + partymap_objects::map_event_object::IN_USE) == 0) goto next;
gate:
    if (r[PSP_S7] == 0 && fw(F_KIND) != 23) goto update;
key:
    if (r[PSP_S6] == 0 || psp_read32(r[PSP_S2] + partymap_objects::map_event_object::ANCHOR) != r[PSP_S6]) goto update;
    psp_set_args(r[PSP_S2], (psp_read32(mo + FLAGS) & 0x80) == 0 ? 1 : 0, r[PSP_S4], fw(F_FOLLOW));
    r[PSP_T0] = fw(F_SECOND);
    r[PSP_T1] = fw(F_POSE);
    psp_call_addr_at(partymap_objects::EVENT_DISPATCH_KIND, 0xA0D64);
    if (psp_cpu.unwind) return;
handled:
    set_fw(F_NEW, r[PSP_V0]);
    if (psp_read32(r[PSP_S2] + partymap_objects::map_event_object::FLAGS) & 0x02) set_flag(mo, 0x04);
bit04:
    if (psp_read32(r[PSP_S2] + partymap_objects::map_event_object::FLAGS) & 0x04) {
        const uint32_t obj = r[PSP_S2];
        set_flag(mo, 0x08);
        psp_write8(mo + REPORT_MAP, psp_read8(obj + partymap_objects::map_event_object::MAP));
        psp_write32(mo + REPORT_X, psp_read32(obj + partymap_objects::map_event_object::POS_X));
        psp_write32(mo + REPORT_Y, psp_read32(obj + partymap_objects::map_event_object::POS_Y));
        psp_write_f32(mo + OBJ_OFF_X, 0.0f);
        psp_write_f32(mo + OBJ_OFF_Y, 0.0f);
        r[PSP_FP] = 0;
    }
bit08:
    if (psp_read32(r[PSP_S2] + partymap_objects::map_event_object::FLAGS) & 0x08) set_flag(mo, 0x10);
bit10:
    if (psp_read32(r[PSP_S2] + partymap_objects::map_event_object::FLAGS) & 0x10) set_flag(mo, 0x20);
bit20:
    if (psp_read32(r[PSP_S2] + partymap_objects::map_event_object::FLAGS) & 0x20) {
        set_flag(mo, 0x40);
        psp_write16(mo + REPORT_B, psp_read16(r[PSP_S2] + partymap_objects::map_event_object::SAVED_GROUP));
        psp_write16(mo + REPORT_A, psp_read16(r[PSP_S2] + partymap_objects::map_event_object::SAVED_PARAM));
    }
changed:
    if (fw(F_NEW) != r[PSP_S4]) {
        const uint32_t code = fw(F_NEW);
        if (r[PSP_S3] != 0) psp_write16(r[PSP_S3] + 2, code);
        else guard(GUARD_CELL_OUTSIDE, "a code for a tile off the map is not stored");
        const uint32_t rec = event_record(psp_read32(mo + EVENT_TABLE), code);
        psp_set_args(r[PSP_S2], psp_read8(mo + MAP_NUMBER), code, rec16(rec, 0));
        r[PSP_T0] = rec16(rec, 2);
        psp_call_addr_at(partymap_objects::EVENT_DISPLAY_SETUP, 0xA0EA4);
        if (psp_cpu.unwind) return;
    }
update:
    psp_set_args(r[PSP_S2], mo + OBJ_OFF_X, r[PSP_S7]);
    psp_call_addr_at(partymap_objects::EVENT_LAYOUT, 0xA0EB4);
    if (psp_cpu.unwind) return;
next:
    r[PSP_S1] += 1;
    if (psp_preempt_req) psp_preempt_point();
    goto head;
done:
    if (r[PSP_FP] != 0) set_flag(mo, 0x80);
    pass_leave();
}

} // namespace

void psp_func_000A0B70() { setup_body(0xA0B70); }
void psp_at_000A0C80() { setup_body(0xA0C80); }
void psp_at_000A0C8C() { setup_body(0xA0C8C); }
void psp_at_000A0C90() { setup_body(0xA0C90); }
void psp_func_000A0CC8() { loop_body(0xA0CC8); }
#define MV_PASS_AT(a) \
    void psp_at_##a() { loop_body(0x##a); }
MV_PASS_AT(000A0D04) MV_PASS_AT(000A0D40) MV_PASS_AT(000A0D64) MV_PASS_AT(000A0DBC) MV_PASS_AT(000A0DE0)
MV_PASS_AT(000A0E04) MV_PASS_AT(000A0E34) MV_PASS_AT(000A0EA0) MV_PASS_AT(000A0EA4) MV_PASS_AT(000A0EB0)
MV_PASS_AT(000A0EB4) MV_PASS_AT(000A0EDC)
#undef MV_PASS_AT
