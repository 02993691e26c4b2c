// The per-frame play update: hands the chart's notes to the timed objects
// some beats before they are due, keeps each lane slot's busy-until time,
// offers an idle lane of the play style at random, and flags a note that
// shares its time with the last one taken.
//
// Disc data: an event of kind 1 on a lane of 12 or more is no note here (its
// slot writes would reach past the twelve slots), and no busy-until time or
// cool-down is stored for a lane slot outside 0..11.
#include "guest/play/context/context.h"
#include "guest/play/draw/exports.h"
#include "guest/play/lanes/exports.h"
#include "guest/play/timed/exports.h"
#include "guest/system/exports.h"

namespace {

constexpr uint32_t kFn = 0x0006FFEC;

bool is_note(uint32_t e) {
    if (psp_read8(e + PE_KIND) != EV_NOTE) return false;
    if (psp_read8(e + PE_LANE) < PLAY_LANE_SLOTS) return true;
    px_guard(PX_GUARD_UPDATE_LANE, "a note on a lane past the twelve lane slots");
    return false;
}

// v0 of the lane-slot function for a lane at a time; false when an unwind passes.
bool lane_slot(uint32_t timeline, uint32_t lane, uint32_t time, uint32_t site, int32_t* slot) {
    psp_set_args(timeline, lane, time);
    if (psp_call_fn_site(psp_func_0006FF8C, kFn, site)) return false;
    *slot = (int32_t)psp_v0();
    return true;
}

bool slot_in_range(int32_t slot) {
    if (slot >= 0 && slot < (int32_t)PLAY_LANE_SLOTS) return true;
    px_guard(PX_GUARD_SLOT, "a lane slot outside 0..11");
    return false;
}

// The slot of the event's lane is busy until 500 ms after its time.
bool mark_busy(uint32_t timeline, uint32_t pc, uint32_t e, uint32_t site) {
    const uint32_t time = psp_read32(e + PE_TIME);
    int32_t slot = 0;
    if (!lane_slot(timeline, psp_read8(e + PE_LANE), time, site, &slot)) return false;
    if (slot_in_range(slot)) psp_write32(pc + PC_BUSY_UNTIL + 4 * (uint32_t)slot, time + PX_BUSY_MARGIN);
    return true;
}

} // namespace

void psp_func_000705C0() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    const uint32_t pc = px_context();
    r[PSP_A1] = psp_read32(pc + PC_SONG_TIME);
    r[PSP_A2] = psp_read32(pc + PC_SPAN);
    if (psp_call_fn_site(psp_func_0006FFEC, 0x000705C0, 1)) return;
    psp_return_to(ra);
}

void psp_func_0006FFEC() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], timeline = r[PSP_A0], song = r[PSP_A1];
    const uint32_t horizon = song + r[PSP_A2];
    const uint32_t pc = px_context(), psr = pc + PC_STATE;
    const uint32_t owner = px_subobject(5), renderer = px_subobject(6);
    psp_write32(timeline + CT_PARTNER_PENDING, 0);
    uint32_t last_note = 0;
    const bool section = px_section_mode(pc);
    const uint8_t state = psp_read8(psr + PSR_PLAY_STATE);

    // The event walk: at most one note per call while the song runs.
    uint32_t e = psp_read32(pc + PC_UPDATE_CURSOR);
    while (e != 0 && psp_read32(e + PE_TIME) <= horizon) {
        const uint32_t time = psp_read32(e + PE_TIME);
        if (psp_read8(pc + PC_FLAGS) == 0 && is_note(e)) {
            if (!mark_busy(timeline, pc, e, 1)) return;
            uint32_t lane = psp_read8(e + PE_LANE);
            bool spawn = true;
            if (state == PLAY_STATE_THREE_LANE && lane >= 3) {
                if (psp_read8(pc + PC_CONFIG + PCR_THREE_LANE_FOLD) != 0) lane %= 3;
                else spawn = false;
            }
            if (spawn) {
                psp_set_args(owner, lane, song, time);
                if (psp_call_site(play_timed::EVENT_ENTRY, kFn, 2)) return;
            }
            last_note = time;
            const bool paced = section ? psp_read32(timeline + CT_SECTION_APPLIED) == 1 : song != 0;
            if (paced) {
                e += PLAY_EVENT_SIZE;
                break;
            }
        }
        const uint32_t kind = psp_read8(e + PE_KIND);
        if (kind == EV_MARKER && section &&
            (time == psp_read32(data_progress::globals::SECTION_MARK) ||
             time == psp_read32(data_progress::globals::SECTION_END))) {
            psp_set_args(owner, song, time);
            if (psp_call_site(play_timed::MARKER_SPAWN, kFn, 3)) return;
        }
        if (section && time >= psp_read32(data_progress::globals::SECTION_END)) {
            e = 0;
            break;
        }
        e += PLAY_EVENT_SIZE;
        if (kind == EV_END) {
            e = 0;
            break;
        }
        psp_preempt_check();
    }
    psp_write32(pc + PC_UPDATE_CURSOR, e);

    bool placing = state == 1 || state == 2;
    if (!placing) {
        psp_set_args(renderer, 1, 0x10);
        if (psp_call_site(play_draw::FLAGS_TEST, kFn, 4)) return;
        placing = psp_v0() != 0;
    }
    if (placing) {
        // The look-ahead walk marks the slots of the notes just past the horizon.
        for (uint32_t w = e; w != 0 && psp_read32(w + PE_TIME) <= horizon + PX_BUSY_MARGIN;) {
            if (is_note(w) && !mark_busy(timeline, pc, w, 5)) return;
            const uint32_t kind = psp_read8(w + PE_KIND);
            w = kind == EV_END ? 0 : w + PLAY_EVENT_SIZE;
            psp_preempt_check();
        }
        psp_set_args(px_subobject(3), psp_read32(pc + PC_CONFIG + PCR_PLAY_STYLE));
        if (psp_call_site(play_lanes::LANE_MASK, kFn, 6)) return;
        const uint32_t mask = psp_v0() & 0xFFFF;
        uint32_t idle = 0, count = 0;
        for (uint32_t lane = 0; lane < PLAY_LANE_SLOTS; ++lane) {
            if ((mask >> lane & 1) == 0) continue;
            int32_t slot = 0;
            if (!lane_slot(timeline, lane, horizon, 7, &slot)) return;
            const uint32_t s = (uint32_t)slot;
            if (psp_read16(psr + PSR_COOL_DOWN + 2 * s) == 0 && psp_read32(pc + PC_BUSY_UNTIL + 4 * s) < horizon) {
                idle |= 1u << lane;
                ++count;
            }
        }
        if (count != 0) {
            uint32_t rank = 1;
            if (count != 1) {
                psp_set_args(sys::globals::RANDOM, 1, count);
                if (psp_call_site(sys::RANDOM_RANGE, kFn, 8)) return;
                rank = psp_v0();
            }
            uint32_t lane = 0, seen = 0;
            for (; lane < PLAY_LANE_SLOTS; ++lane)
                if ((idle >> lane & 1) != 0 && ++seen == rank) break;
            if (lane == PLAY_LANE_SLOTS) {
                px_guard(PX_GUARD_RANK, "an idle-lane rank outside 1..count");
            } else {
                psp_set_args(owner, lane, song, horizon);
                if (psp_call_site(play_timed::SPECIAL_ENTRY, kFn, 9)) return;
                if (psp_v0() != 0) {
                    int32_t slot = 0;
                    if (!lane_slot(timeline, lane, horizon, 10, &slot)) return;
                    if (slot_in_range(slot)) psp_write16(psr + PSR_COOL_DOWN + 2 * (uint32_t)slot, PX_COOL_DOWN);
                }
            }
        }
    }

    // The pending-partner pass: a note with the last taken note's time still
    // waits at or after the cursor.
    psp_set_args(renderer);
    if (psp_call_site(play_draw::COUNT_SIGN, kFn, 11)) return;
    const uint32_t cursor = psp_read32(pc + PC_UPDATE_CURSOR);
    if (psp_v0() == 1 && cursor != 0) {
        for (uint32_t f = cursor; psp_read32(f + PE_TIME) <= horizon + PX_BUSY_MARGIN;) {
            if (is_note(f) && psp_read32(f + PE_TIME) == last_note) psp_write32(timeline + CT_PARTNER_PENDING, 1);
            if (psp_read8(f + PE_KIND) == EV_END) break;
            f += PLAY_EVENT_SIZE;
            psp_preempt_check();
        }
    }
    psp_return_to(ra);
}
