// The event object slots: the first free one is taken and set up for an
// event code; a returned one has its pictures taken down and is freed.
// The in-use bytes are the only record of which slots are taken.
#include "guest/partymap/view/view.h"
#include "guest/partymap/objects/exports.h"

using namespace mv;

namespace {

constexpr uint32_t kSlotFrame = 16; // s0 +0, ra +4

// Take a slot. The search holds a0 the word for +24, a1 the map object,
// a2 the cursor (map object + 96 i), a3 the slots looked at, t0 the code;
// after the set-up s0 is the object.
void take_body(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    switch (entry) {
    case 0x9F6AC:
        for (;;) {
            const uint32_t in_use = psp_read8(r[PSP_A2] + SLOTS + partymap_objects::map_event_object::IN_USE);
            r[PSP_A3] += 1;
            if (in_use == 0) break;
            if ((int32_t)r[PSP_A3] >= (int32_t)SLOT_COUNT) {
                r[PSP_V0] = 0;
                psp_frame_leave(kSlotFrame, 1, 0, 4);
                psp_return();
                return;
            }
            r[PSP_A2] += partymap_objects::map_event_object::SIZE;
            if (psp_preempt_req) psp_preempt_point();
        }
        [[fallthrough]];
    case 0x9F6D8: {
        const uint32_t obj = r[PSP_A2] + SLOTS, mo = r[PSP_A1], code = r[PSP_T0];
        psp_write8(obj + partymap_objects::map_event_object::IN_USE, 1);
        r[PSP_S0] = obj;
        psp_write32(obj + 24, r[PSP_A0]);
        const uint32_t table = psp_read32(mo + EVENT_TABLE);
        const uint32_t rec = event_record(table, code);
        const uint32_t param = rec == 0 ? 0 : psp_read16(rec + 2), kind = rec == 0 ? 0 : psp_read16(rec);
        psp_set_args(obj, psp_read8(mo + MAP_NUMBER), code, kind);
        r[PSP_T0] = param;
        psp_call_addr_at(partymap_objects::EVENT_DISPLAY_SETUP, 0x9F718);
        if (psp_cpu.unwind) return;
    }
        [[fallthrough]];
    case 0x9F718:
        r[PSP_V0] = r[PSP_S0];
        psp_frame_leave(kSlotFrame, 1, 0, 4);
        psp_return();
        return;
    default: psp_unresumable_entry(entry);
    }
}

// Return a slot: s0 the object.
void return_body(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    switch (entry) {
    case 0x9F5B8:
        psp_frame_enter(kSlotFrame, 1, 0, 4);
        r[PSP_S0] = r[PSP_A1];
        if (r[PSP_S0] == 0) break;
        psp_write32(r[PSP_S0] + 24, 0);
        psp_set_args(r[PSP_S0], psp_read8(r[PSP_A0] + MAP_NUMBER), 0, 0);
        r[PSP_T0] = 0;
        psp_call_addr_at(partymap_objects::EVENT_DISPLAY_SETUP, 0x9F5E8);
        if (psp_cpu.unwind) return;
        [[fallthrough]];
    case 0x9F5E8:
        psp_write8(r[PSP_S0] + partymap_objects::map_event_object::IN_USE, 0);
        break;
    case 0x9F5EC: break;
    default: psp_unresumable_entry(entry);
    }
    psp_frame_leave(kSlotFrame, 1, 0, 4);
    psp_return();
}

} // namespace

void psp_func_0009F688() {
    uint32_t* r = psp_cpu.gpr;
    psp_frame_enter(kSlotFrame, 1, 0, 4);
    r[PSP_T0] = r[PSP_A1] & 0xFFFF;
    r[PSP_A1] = r[PSP_A0];
    r[PSP_A0] = r[PSP_A2];
    r[PSP_A2] = r[PSP_A1];
    r[PSP_A3] = 0;
    psp_func_0009F6AC();
}
void psp_body_0009F6AC(uint32_t entry) { take_body(entry); }
void psp_func_0009F6AC() { take_body(0x9F6AC); }
void psp_at_0009F6D8() { take_body(0x9F6D8); }
void psp_at_0009F718() { take_body(0x9F718); }

void psp_body_0009F5B8(uint32_t entry) { return_body(entry); }
void psp_func_0009F5B8() { return_body(0x9F5B8); }
void psp_at_0009F5E8() { return_body(0x9F5E8); }
void psp_at_0009F5EC() { return_body(0x9F5EC); }
