// The tempo map of a chart (segments of equal beat length between two
// sentinels) and the back span: the milliseconds that the nine beats ending
// at a chart time cover, walked back through the map. Also the four small
// accessors of the chart summary.
#include "guest/play/draw/draw.h"
#include "guest/system/exports.h"

namespace {

constexpr int32_t kSpanBeats = 9;

uint32_t segment(uint32_t map, uint32_t j) { return map + play_draw::tempo_segment::SIZE * j; }
int32_t seg_start(uint32_t map, int32_t j) {
    return (int32_t)psp_read32(segment(map, (uint32_t)j) + play_draw::tempo_segment::START);
}

// Copies word by word, so a segment's size must be a multiple of 4.
void copy_segment(uint32_t to, uint32_t from) {
    for (uint32_t off = 0; off < play_draw::tempo_segment::SIZE; off += 4)
        psp_write32(to + off, psp_read32(from + off));
}

// The segment below the first one from the top that starts at or after t,
// when that segment starts before t; `k` otherwise. `below` is set when the
// search would have to look below the first sentinel.
int32_t search(uint32_t map, int32_t j, int32_t t, int32_t k, bool* below) {
    // With starts -S, 0, 4000 and 4000 + S, a time of 5000 finds segment 2. A time of exactly 4000
    // finds segment 1: a boundary belongs to the earlier segment, which is what a walk backwards
    // needs.
    while (j >= 0) {
        if (seg_start(map, j) >= t) {
            if (j == 0) {
                *below = true;
                return k;
            }
            if (seg_start(map, j - 1) < t) return j - 1;
        }
        --j;
        psp_preempt_check();
    }
    return k;
}

// A stored 0 is answered as -1; otherwise the low 16 bits are returned with their sign. Callers
// must allow for the negative answer, as timing_value does.
uint32_t count_word(uint32_t timeline, uint32_t off) {
    const uint32_t v = psp_read32(timeline + off);
    return v == 0 ? 0xFFFFFFFFu : psp_s16(v);
}

} // namespace

// Builds the map in one pass over the chart's events, then adds the sentinels. Slot 0 stays free
// during the pass, so the tempo events occupy slots 1 upwards.
void psp_func_000710E0() {
    constexpr uint32_t fn = 0x000710E0;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], tl = r[PSP_A0];
    if (psp_call_fn_site(psp_import_000E4838, fn, 1, {tl + CT_SEGMENT_COUNT, 0, 8, 0})) return;
    psp_set_args(sys::globals::HEAP, PLAY_ARENA);
    if (psp_call_site(sys::HEAP_ENTER_ARENA, fn, 2)) return;
    const uint32_t events = psp_read32(tl + CS_TEMPO_EVENTS);
    // Room for every counted tempo event plus the two sentinels.
    psp_set_args(sys::globals::HEAP, events * play_draw::tempo_segment::SIZE + 2 * play_draw::tempo_segment::SIZE, 4);
    if (psp_call_site(sys::HEAP_ALLOC, fn, 3)) return;
    const uint32_t map = r[PSP_V0];
    if (map != 0) {
        psp_write32(tl + CT_TEMPO_MAP, map);
        // Starting at 1 reserves slot 0 for the first sentinel, which can only be filled once the
        // first tempo is known.
        psp_write32(tl + CT_SEGMENT_COUNT, 1);
    }
    // The arena is left before the failed allocation is handled, so both paths leave it.
    psp_set_args(sys::globals::HEAP);
    if (psp_call_site(sys::HEAP_LEAVE_ARENA, fn, 4)) return;
    if (map == 0) {
        // The count stays 0: an empty map, which the back span answers with 0.
        pd_guard(PD_GUARD_TEMPO_ARRAY, "a tempo map whose array could not be allocated");
        psp_return_to(ra);
        return;
    }
    uint32_t e = psp_read32(tl + CS_EVENTS);
    if (e != 0) {
        for (;; e += PLAY_EVENT_SIZE) {
            const uint32_t kind = psp_read8(e + PE_KIND);
            if (kind == EV_TEMPO) {
                const uint32_t q = psp_read32(tl + CT_SEGMENT_COUNT);
                // Tempo events may use slots 1 to `events`; the slot after that belongs to the
                // last sentinel. Further ones are reported and dropped, which keeps the writes
                // inside the array.
                if (q > events) {
                    pd_guard(PD_GUARD_TEMPO_EXCESS, "more tempo events than the chart summary counted");
                } else {
                    const uint32_t seg = segment(map, q), tempo = psp_read16(e + PE_VALUE);
                    psp_write32(seg + play_draw::tempo_segment::START, psp_read32(e + PE_TIME));
                    psp_write32(seg + play_draw::tempo_segment::TEMPO, tempo);
                    // Avoids the division by zero below. The beat length of 0 stored instead makes
                    // a back span stop when it meets this segment.
                    if (tempo == 0) {
                        pd_guard(PD_GUARD_TEMPO_ZERO, "a tempo event of 0");
                        psp_write32(seg + play_draw::tempo_segment::BEAT_MS, 0);
                        psp_write_f32(seg + play_draw::tempo_segment::SCROLL, 0.0f);
                    } else {
                        // Whole milliseconds, rounded down: a tempo of 120 gives 500 and 140 gives
                        // 428. The scroll value spreads 400 over nine such beats, so 500 gives 400
                        // / 4500, about 0.089.
                        const int32_t beat = 60000 / (int32_t)tempo;
                        psp_write32(seg + play_draw::tempo_segment::BEAT_MS, (uint32_t)beat);
                        psp_write_f32(seg + play_draw::tempo_segment::SCROLL, 400.0f / ((float)beat * 9.0f));
                    }
                    psp_write32(tl + CT_SEGMENT_COUNT, q + 1);
                }
            }
            // Only the end event stops the walk, so the event list has to contain one.
            if (kind == EV_END) break;
            psp_preempt_check();
        }
    }
    const uint32_t q = psp_read32(tl + CT_SEGMENT_COUNT);
    // Without a tempo event the count stays 1 and no sentinels are made; the back span answers
    // such a map with 0.
    if (q >= 2) {
        // The sentinels repeat the first and last tempo, so times before the first event and after
        // the last still have a beat length. Two tempo events end as four segments, with the
        // copies in slots 0 and 3.
        copy_segment(segment(map, 0), segment(map, 1));
        psp_write32(segment(map, 0) + play_draw::tempo_segment::START, (uint32_t)-TEMPO_SENTINEL_SPAN);
        psp_write32(tl + CT_SEGMENT_COUNT, q + 1);
        copy_segment(segment(map, q), segment(map, q - 1));
        psp_write32(segment(map, q) + play_draw::tempo_segment::START,
                    psp_read32(segment(map, q) + play_draw::tempo_segment::START) + (uint32_t)TEMPO_SENTINEL_SPAN);
    }
    psp_return_to(ra);
}

PD_PIECE(00071178)
PD_PIECE(00071210)

void psp_func_000712D0() {
    // Each round covers at most one beat and never crosses a segment start, so every part is
    // measured with its own beat length. With one tempo of 120 from time 0, a span ending at 6000
    // takes nine steps of 500 and returns 4500.
    uint32_t* r = psp_cpu.gpr;
    const uint32_t tl = r[PSP_A0];
    int32_t t = (int32_t)r[PSP_A1];
    const int32_t m = (int32_t)psp_read32(tl + CT_SEGMENT_COUNT);
    const uint32_t map = psp_read32(tl + CT_TEMPO_MAP);
    uint32_t total = 0;
    // One tempo event and its two sentinels make three segments, the least that can be walked.
    if (m < 3 || map == 0 || t <= -TEMPO_SENTINEL_SPAN) {
        // No tempo event, or a time the first sentinel does not cover.
        pd_guard(PD_GUARD_BACK_SPAN, "a back span on a map without tempo events or before its first sentinel");
        r[PSP_V0] = 0;
        psp_return();
        return;
    }
    float left = (float)kSpanBeats;
    bool below = false;
    // The fallback m - 2 is the last real tempo; it applies when the time lies beyond the start of
    // the last sentinel.
    int32_t k = search(map, m - 1, t, m - 2, &below);
    for (;;) {
        if (below) {
            // The walk reached the first sentinel's start: nothing lies below it.
            pd_guard(PD_GUARD_BACK_SPAN, "a back span walking below the first sentinel");
            break;
        }
        const uint32_t seg = segment(map, (uint32_t)k);
        const int32_t b = (int32_t)psp_read32(seg + play_draw::tempo_segment::BEAT_MS),
                      start = (int32_t)psp_read32(seg + play_draw::tempo_segment::START);
        // Dividing by this length comes next, and a step of 0 would never use up the beats left,
        // so the walk ends with the total so far.
        if (b <= 0) {
            pd_guard(PD_GUARD_BEAT_LENGTH, "a back span step on a beat length not above 0");
            break;
        }
        const float fb = (float)b;
        // Takes a whole beat, or only the distance to the segment's start if a beat would pass it.
        // At 2250 with a beat of 500 and a start of 2000 the step is 250, which is half a beat.
        uint32_t d = (int32_t)((uint32_t)t - (uint32_t)b) < start ? (uint32_t)t - (uint32_t)start : (uint32_t)b;
        float beats = (float)(int32_t)d / fb;
        // The last step is cut to the beats still wanted, so the span covers nine beats and no
        // more.
        if (left - beats < 0.0f) {
            const float x = fb * left;
            // Converts in two halves because a signed conversion cannot hold values from
            // 2147483648 upwards.
            d = x < 2147483648.0f ? psp_trunc_w_s(x) : psp_trunc_w_s(x - 2147483648.0f) + 0x80000000u;
            beats = left;
        }
        total += d;
        t = (int32_t)((uint32_t)t - d);
        left = left - beats;
        if (left <= 0.0f) break;
        // The time only moves back, so searching from one above the current segment is enough. It
        // stays in k while the time is after k's start and drops below once the two are equal.
        k = search(map, k + 1, t, k, &below);
        psp_preempt_check();
    }
    r[PSP_V0] = total;
    psp_return();
}

PD_PIECE(000712FC)
PD_PIECE(0007130C)
PD_PIECE(0007133C)

void psp_func_00071098() {
    psp_cpu.gpr[PSP_V0] = count_word(psp_cpu.gpr[PSP_A0], CS_MARKERS);
    psp_return();
}
void psp_func_000710B4() {
    // The marker count up to the last note; the mode phase pass sets it against the step counter
    // to see how many notes are still to come.
    psp_cpu.gpr[PSP_V0] = count_word(psp_cpu.gpr[PSP_A0], CS_MARKERS_AT_LAST_NOTE);
    psp_return();
}
void psp_func_000710D0() {
    psp_cpu.gpr[PSP_V0] = psp_read32(psp_cpu.gpr[PSP_A0] + CS_LAST_NOTE_TIME);
    psp_return();
}
void psp_func_000710D8() {
    psp_cpu.gpr[PSP_V0] = psp_read32(psp_cpu.gpr[PSP_A0] + CS_END_TIME);
    psp_return();
}
