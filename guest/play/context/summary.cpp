// The chart summary: one scan of the event list that counts the events of
// each kind and the notes of each lane and keeps the times of the end, the
// song start and the last note; and the note total read from it.
//
// Disc data: a note on a lane of 12 or more is not counted (its lane counter
// would lie past the block, in the tempo-map words).
#include "guest/play/context/context.h"

namespace {

void add(uint32_t address) { psp_write32(address, psp_read32(address) + 1); }

// The largest value rule compares the stored maximum as signed 16 bits with
// the event's value as unsigned 16 bits.
void keep_max(uint32_t timeline, uint32_t e) {
    const int32_t current = (int16_t)psp_read16(timeline + CS_MAX_VALUE);
    const uint32_t value = psp_read16(e + PE_VALUE);
    if (current < (int32_t)value) psp_write16(timeline + CS_MAX_VALUE, (uint16_t)value);
}

} // namespace

void psp_func_00070E30() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], timeline = r[PSP_A0], list = r[PSP_A1];
    psp_set_args(timeline, 0, CHART_SUMMARY_SIZE);
    if (psp_call_fn_site(psp_import_000E4838, 0x00070E30, 1)) return;
    psp_write32(timeline + CS_EVENTS, list);
    if (list != 0) {
        const uint32_t ends = psp_read32(timeline + CS_END_EVENTS);
        for (uint32_t e = list;; e += PLAY_EVENT_SIZE) {
            const uint32_t time = psp_read32(e + PE_TIME);
            psp_write32(timeline + CS_LAST_TIME, time);
            const uint32_t kind = psp_read8(e + PE_KIND), lane = psp_read8(e + PE_LANE);
            if (kind == EV_NOTE) {
                if (lane >= PLAY_LANE_SLOTS) {
                    px_guard(PX_GUARD_SUMMARY_LANE, "a note on a lane past the twelve lane counters");
                } else {
                    add(timeline + CS_NOTES);
                    psp_write32(timeline + CS_MARKERS_AT_LAST_NOTE, psp_read32(timeline + CS_MARKERS));
                    psp_write32(timeline + CS_LAST_NOTE_TIME, time);
                    add(timeline + CS_LANE_NOTES + 4 * lane);
                }
            } else if (kind == 7) {
                add(timeline + CS_KIND7);
                keep_max(timeline, e);
            } else if (kind == 2) {
                add(timeline + CS_KIND2);
                keep_max(timeline, e);
            } else if (kind == EV_SONG_START) {
                psp_write32(timeline + CS_SONG_START, time);
                add(timeline + CS_KIND3);
            } else if (kind == EV_TEMPO) {
                if (psp_read16(timeline + CS_START_TEMPO) == 0)
                    psp_write16(timeline + CS_START_TEMPO, psp_read16(e + PE_VALUE));
                add(timeline + CS_TEMPO_EVENTS);
            } else if (kind == 5) {
                add(timeline + CS_KIND5);
            } else if (kind == 8) {
                add(timeline + CS_KIND8);
            } else if (kind == EV_MARKER) {
                add(timeline + CS_MARKERS);
            } else if (kind == EV_BEAT_FLASH) {
                add(timeline + CS_BEAT_FLASHES);
            } else if (kind == EV_END) {
                psp_write32(timeline + CS_END_EVENTS, ends + 1);
                psp_write32(timeline + CS_END_TIME, time);
                break;
            }
            psp_preempt_check();
        }
    }
    if (psp_read32(timeline + CS_END_TIME) == 0)
        psp_write32(timeline + CS_END_TIME, psp_read32(timeline + CS_LAST_TIME));
    psp_return_to(ra);
}

void psp_func_00071030() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], timeline = r[PSP_A0];
    const uint32_t notes = psp_read32(timeline + CS_NOTES);
    const uint32_t pc = px_context();
    if (notes != 0 && psp_read8(pc + PC_STATE + PSR_PLAY_STATE) == PLAY_STATE_THREE_LANE &&
        psp_read8(pc + PC_CONFIG + PCR_THREE_LANE_FOLD) == 0) {
        psp_set_args(timeline, 0, 0);
        if (psp_call_fn_site(psp_func_00071068, 0x00071030, 1)) return;
        psp_return_to(ra);
        return;
    }
    r[PSP_V0] = notes & 0xFFFF;
    psp_return_to(ra);
}

void psp_func_00071068() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t timeline = r[PSP_A0];
    uint32_t sum = r[PSP_A2];
    for (uint32_t lane = r[PSP_A1]; lane < 3; ++lane) sum += psp_read32(timeline + CS_LANE_NOTES + 4 * lane);
    r[PSP_V0] = sum & 0xFFFF;
    psp_return();
}
