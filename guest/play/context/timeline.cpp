// The chart timeline object: construction from the module's handler
// records, destruction and release of the tempo map, the call of a handler
// slot, and the seek dispatch that runs every event before a section's
// start time.
#include "guest/play/context/context.h"
#include "guest/system/exports.h"

bool px_call_handler(uint32_t timeline, uint32_t kind, uint32_t event, uint32_t fn, uint32_t site) {
    const uint32_t slot = timeline + ct_handler(kind);
    uint32_t self = timeline + (uint32_t)(int32_t)(int16_t)psp_read16(slot + MFP_ADJUST);
    const int32_t index = (int16_t)psp_read16(slot + MFP_VINDEX);
    uint32_t target = psp_read32(slot + MFP_TARGET);
    if (index != 0) {
        const uint32_t entry = psp_read32(self + target) + 8u * (uint32_t)index;
        self += (uint32_t)(int32_t)(int16_t)psp_read16(entry);
        target = psp_read32(entry + 4);
    }
    psp_set_args(self, event, 1);
    return psp_call_site(target, fn, site);
}

void psp_func_0006F81C() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t timeline = r[PSP_A0];
    psp_write32(timeline + CT_SAMPLE_TOTAL, 0);
    for (uint32_t k = 0; k < CT_HANDLER_SLOTS; ++k) {
        const uint32_t from = PX_HANDLER_RECORDS[k], to = timeline + ct_handler(k);
        psp_write32(to, psp_read32(from));
        psp_write32(to + 4, psp_read32(from + 4));
    }
    psp_write32(timeline + CT_TEMPO_MAP, 0);
    psp_write32(timeline + CT_PARTNER_PENDING, 0);
    r[PSP_V0] = timeline;
    psp_return();
}

// The tempo map must have been released before; a member object (flag bit 0
// clear) is not freed.
void psp_func_0006F9B8() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], timeline = r[PSP_A0];
    if (timeline != 0 && (r[PSP_A1] & 1) != 0) {
        psp_set_args(sys::globals::HEAP, timeline);
        if (psp_call_site(sys::HEAP_DELETE, 0x0006F9B8, 1)) return;
    }
    psp_return_to(ra);
}

void psp_func_0006F9E8() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], timeline = r[PSP_A0];
    const uint32_t map = psp_read32(timeline + CT_TEMPO_MAP);
    if (map != 0) {
        psp_set_args(sys::globals::HEAP, map);
        if (psp_call_site(sys::HEAP_DELETE, 0x0006F9E8, 1)) return;
        psp_write32(timeline + CT_TEMPO_MAP, 0);
    }
    psp_return_to(ra);
}

// Every event before the start time runs its handler once, in chart order
// (notes and kind 7 produce nothing while seeking); the update's cursor
// moves to the first event not yet due, and tempo events are applied up to
// and including it. A negative handler result, or the end event, leaves the
// cursor where it was so a later seek starts from the same event.
void psp_func_0006FBE0() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], timeline = r[PSP_A0];
    const uint32_t now = psp_read32(r[PSP_A1] != 0 ? data_progress::globals::SECTION_MARK
                                                   : data_progress::globals::SECTION_START);
    if (now == 0) {
        psp_return_to(ra);
        return;
    }
    const uint32_t pc = px_context();
    uint32_t e = psp_read32(pc + PC_UPDATE_CURSOR);
    if (e == 0) {
        psp_write32(pc + PC_UPDATE_CURSOR, 0);
        psp_return_to(ra);
        return;
    }
    for (;;) {
        const uint32_t kind = psp_read8(e + PE_KIND);
        if (kind == EV_END) {
            psp_return_to(ra);
            return;
        }
        if (psp_read32(e + PE_TIME) >= now) break;
        if (kind >= CT_HANDLER_SLOTS) {
            px_guard(PX_GUARD_KIND, "an event kind without a handler slot");
        } else if (kind != EV_NOTE && kind != EV_PASSED_IN_SEEK) {
            if (px_call_handler(timeline, kind, e, 0x0006FBE0, 1)) return;
            if ((int32_t)psp_v0() < 0) {
                psp_return_to(ra);
                return;
            }
        }
        e += PLAY_EVENT_SIZE;
        psp_preempt_check();
    }
    psp_write32(pc + PC_UPDATE_CURSOR, e);
    for (;;) {
        const uint32_t kind = psp_read8(e + PE_KIND);
        if (kind == EV_TEMPO && px_call_handler(timeline, EV_TEMPO, e, 0x0006FBE0, 2)) return;
        if (kind == EV_END || now < psp_read32(e + PE_TIME)) break;
        e += PLAY_EVENT_SIZE;
        psp_preempt_check();
    }
    psp_return_to(ra);
}
