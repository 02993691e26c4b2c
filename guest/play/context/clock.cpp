// The audio-clock step: the song stream's sample total becomes the play
// time, the look-ahead span follows it, every due chart event goes to the
// handler of its kind, the song stream is asked to start at the song-start
// marker, and the chart ends at its end event or at the section end.
//
// Disc data: an event of kind 16 or more has no handler slot; it is passed
// as any other event, without a call.
#include "guest/play/context/context.h"
#include "guest/play/params/exports.h"
#include "guest/shell/exports.h"

namespace {

constexpr uint32_t kFn = 0x000706A8;

void finish(uint32_t ra, uint32_t v0) {
    psp_cpu.gpr[PSP_V0] = v0;
    psp_return_to(ra);
}

// The song stream asked to start; false when an unwind passes.
bool start_song(uint32_t pc, uint32_t site) {
    // The flag is raised before the call, so it stays set even if the call unwinds, and later
    // events no longer look for a start.
    psp_write8(pc + PC_SONG_STARTED, 1);
    psp_set_args(play_params::globals::SOUND_EVENTS);
    return !psp_call_site(play_params::STREAM_PERMIT, kFn, site);
}

} // namespace

// Answers 0 when the step is held back or the song has not started, 1 when it runs or no event
// list is under the cursor, and 0xFFFFFFFF when the chart ends.
void psp_func_000706A8() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], timeline = r[PSP_A0], n = r[PSP_A1], m = r[PSP_A2];
    // The stream clock receives the samples before any gate is tested, so it is stepped even when
    // the rest of this routine is skipped.
    psp_set_args(play_params::globals::SOUND_EVENTS, n, m);
    if (psp_call_site(play_params::STREAM_CLOCK, kFn, 1)) return;
    if ((psp_read16(data_progress::globals::PROGRESS_MODEL) & 0xFFFE) != 0) return finish(ra, 0);
    psp_set_args(shell::globals::GAME_APP);
    if (psp_call_site(shell::POWER_EVENT, kFn, 2)) return;
    if (psp_v0() != 0) return finish(ra, 0);

    const uint32_t pc = px_context(), psr = pc + PC_STATE;
    const uint8_t gate = psp_read8(psr + PSR_RUN_STATE);
    if (gate == RUN_STATE_CLOCK_IDLE) return finish(ra, 0);
    // An ended run still goes on while PC_LATCHED is nonzero.
    if (gate == RUN_STATE_ENDED && psp_read16(pc + PC_LATCHED) == 0) return finish(ra, 0);
    if (gate == RUN_STATE_STOPPED) {
        psp_write8(pc + PC_SONG_STARTED, 0);
        psp_write32(timeline + CT_SAMPLE_TOTAL, 0);
        return finish(ra, 0);
    }
    // Returning on stream state 3 comes before the samples are added, so play time stands still
    // meanwhile.
    if (psp_read8(pc + PC_SONG_STARTED) == 1) {
        psp_set_args(play_params::globals::SOUND_EVENTS);
        if (psp_call_site(play_params::STREAM_STATE, kFn, 3)) return;
        if (psp_v0() == 3) return finish(ra, 0);
    }
    // CT_SECTION_APPLIED makes this happen once: the total jumps to the section's start before
    // this step's samples are added, and the section-end test below is armed.
    if (psp_read32(psr + PSR_SECTION_MODE) == 1 && psp_read32(timeline + CT_SECTION_APPLIED) == 0 &&
        psp_read32(data_progress::globals::PLAY_READY) == 0) {
        psp_set_args(timeline, m);
        if (psp_call_fn_site(psp_func_000705E8, kFn, 4)) return;
        psp_write32(timeline + CT_SAMPLE_TOTAL, psp_v0());
        psp_write32(timeline + CT_SECTION_APPLIED, 1);
        psp_write32(timeline + CT_SECTION_END_ARMED, 1);
    }
    const uint32_t total = psp_read32(timeline + CT_SAMPLE_TOTAL) + n;
    psp_write32(timeline + CT_SAMPLE_TOTAL, total);
    psp_write32(pc + PC_SAMPLE_COPY, total);
    if (psp_read32(pc + PC_CLOCK_CURSOR) == 0) return finish(ra, 1);

    psp_mult(total, m);
    // Samples times 10 / 441 is milliseconds at 44.1 kHz: a product of 44100 gives 1000. Only the
    // low 32 bits of the product are used.
    const uint32_t ms = px_f2u(px_u2f(psp_cpu.lo) * 10.0f / 441.0f);
    psp_write32(pc + PC_SONG_TIME, ms);
    px_publish_time(pc, ms);
    psp_set_args(timeline, ms, 0);
    if (psp_call_fn_site(psp_func_0006FAB8, kFn, 5)) return;
    psp_write32(pc + PC_SPAN, px_f2u(px_u2f(psp_v0())));

    uint32_t e = psp_read32(pc + PC_CLOCK_CURSOR);
    if (e == 0) {
        psp_write32(pc + PC_CLOCK_CURSOR, 0);
        return finish(ra, 1);
    }
    for (;;) {
        const uint32_t kind = psp_read8(e + PE_KIND);
        const bool section_end = psp_read32(psr + PSR_SECTION_MODE) == 1 &&
            psp_read32(timeline + CT_SECTION_END_ARMED) == 1 && psp_read32(data_progress::globals::PLAY_READY) == 0 &&
            ms >= psp_read32(data_progress::globals::SECTION_END);
        // Tested ahead of the due time, so an end event closes the chart as soon as the cursor
        // reaches it, and a section can end while the next event is still in the future.
        if (kind == EV_END || section_end) {
            psp_write8(psr + PSR_RUN_STATE, RUN_STATE_ENDED);
            psp_write32(pc + PC_CLOCK_CURSOR, 0);
            return finish(ra, 0xFFFFFFFFu);
        }
        // The first event not yet due stops the walk, which relies on the list being in time
        // order. The cursor is stored here so that the next step resumes at this event.
        if (ms < psp_read32(e + PE_TIME)) {
            psp_write32(pc + PC_CLOCK_CURSOR, e);
            break;
        }
        if (psp_read8(pc + PC_SONG_STARTED) == 0) {
            if (kind == EV_SONG_START && !start_song(pc, 6)) return;
            // A section that begins after the song-start time does not wait for the marker; the
            // first due event starts the stream.
            if (psp_read32(psr + PSR_SECTION_MODE) == 1) {
                psp_set_args(timeline);
                if (psp_call_fn_site(psp_func_000706A0, kFn, 7)) return;
                if (psp_v0() < psp_read32(data_progress::globals::SECTION_START) && !start_song(pc, 8)) return;
            }
        }
        if (kind == EV_BEAT_FLASH) psp_write_f32(pc + PC_BEAT_FLASH, 1.0f);
        int32_t result = 0;
        if (kind >= CT_HANDLER_SLOTS) {
            px_guard(PX_GUARD_KIND, "an event kind without a handler slot");
        } else {
            if (px_call_handler(timeline, kind, e, kFn, 9)) return;
            result = (int32_t)psp_v0();
        }
        e += PLAY_EVENT_SIZE;
        // A negative handler result also ends the walk for good by clearing the cursor, but unlike
        // the end event it leaves the run state as it was.
        if (result < 0) {
            psp_write32(pc + PC_CLOCK_CURSOR, 0);
            return finish(ra, 0xFFFFFFFFu);
        }
        psp_preempt_check();
    }
    finish(ra, psp_read8(pc + PC_SONG_STARTED) != 0 ? 1 : 0);
}
