// Child element keyframe tracks: the frame-range test, the binding of an
// element's tracks to its five slots (by the game's jump table on the
// track type) at its first evaluation, the evaluation of the bound slots,
// and the three evaluators (linear interpolation between 16-bit keys,
// clamped to the key times, with a per-slot search hint).
//
// The binding's case bodies run inside the slot evaluation's own frame
// (16 bytes, ra at +0) when its jump table reaches them; reached in any
// other way, they and the other entries have no recorded state and cannot
// be resumed.
#include "guest/gfx/display/display.h"

namespace {

constexpr uint32_t kFrame = 16, kRa = 0;

struct Evaluator {
    bool two;         // x and y channels, 6-byte keys; else one, 4-byte keys
    uint32_t x, y;    // output offsets in the slot
    uint32_t hint;
    bool direct_two;  // two keys (and none) interpolate without a search
    bool keeps_hint;  // a match stores the search's step count as the hint
    uint32_t v0;
};
constexpr Evaluator kPlace = {true, 4, 6, 8, true, true, 0};
constexpr Evaluator kScale = {true, 6, 8, 4, false, false, 1};
constexpr Evaluator kValue = {false, 6, 0, 4, false, false, 1};

void evaluate(const Evaluator& ev, uint32_t slot, uint32_t track, int32_t t) {
    const int32_t n = s16_at(track + 2);
    const uint32_t size = ev.two ? 6 : 4;
    auto key = [&](int32_t k) { return track + 4 + size * (uint32_t)k; };
    if (!ev.direct_two && n <= 0) return;
    if (t < s16_at(key(0))) t = s16_at(key(0));
    if (s16_at(key(n - 1)) < t) t = s16_at(key(n - 1));
    auto set = [&](int32_t k, bool interpolate) {
        const int32_t t0 = s16_at(key(k));
        const int32_t span = interpolate ? s16_at(key(k + 1)) - t0 : 0;
        for (uint32_t c = 0; c < (ev.two ? 2u : 1u); ++c) {
            const int32_t v0 = s16_at(key(k) + 2 + 2 * c);
            int32_t v = v0;
            if (interpolate) {
                const int32_t v1 = s16_at(key(k + 1) + 2 + 2 * c);
                v = (int32_t)((uint32_t)v0 +
                              (uint32_t)psp_quot((int32_t)((uint32_t)(t - t0) * (uint32_t)(v1 - v0)), span));
            }
            psp_write16(slot + (c == 0 ? ev.x : ev.y), (uint32_t)v);
        }
    };
    if (n == 1) {
        set(0, false);
        return;
    }
    if (ev.direct_two && n <= 2) {
        set(0, true);
        return;
    }
    int32_t h = s16_at(slot + ev.hint);
    for (int32_t i = 0; i < n - 1; ++i) {
        if (i + h >= n - 1) {
            psp_write16(slot + ev.hint, 0);
            h = 0;
        }
        const int32_t k = i + h;
        if (s16_at(key(k)) <= t && t <= s16_at(key(k + 1))) {
            set(k, true);
            if (ev.keeps_hint) psp_write16(slot + ev.hint, (uint32_t)i);
            return;
        }
        psp_preempt_check();
    }
}

void run_evaluator(const Evaluator& ev) {
    uint32_t* r = psp_cpu.gpr;
    evaluate(ev, r[PSP_A2], r[PSP_A3], (int32_t)r[PSP_T1]);
    r[PSP_V0] = ev.v0;
    psp_return();
}

} // namespace

// ---- range test: a1 element, a2 frame position -------------------------------------------------------

static void psp_body_00064604(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    if (entry != 0x64604) {
        r[PSP_V0] = 0; // the shared tail
        psp_return();
        return;
    }
    const int32_t f = psp_quot((int32_t)r[PSP_A2], 32);
    const uint32_t rec = psp_read32(r[PSP_A1] + CE_RECORD);
    r[PSP_V0] = (f >= s16_at(rec + gfx_bundles::element_record::FIRST) &&
                 f < s16_at(rec + gfx_bundles::element_record::END))
        ? 1
        : 0;
    psp_return();
}
void psp_func_00064604() { psp_body_00064604(0x64604); }
void psp_at_00064640() { psp_body_00064604(0x64640); }

// ---- slot evaluation: a1 element, a2 frame number ---------------------------------------------------

static void psp_body_00064A34(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    if (entry != 0x64A34) psp_unresumable_entry(entry);
    const uint32_t a0 = r[PSP_A0], e = r[PSP_A1], f = r[PSP_A2];
    psp_frame_enter(kFrame, 0, 0, kRa);
    if (psp_read16(e + CE_BOUND) == 0) {
        psp_write16(e + CE_BOUND, 1);
        const uint32_t rec = psp_read32(e + CE_RECORD), data = psp_read32(e + CE_TRACKS);
        for (int32_t i = 0; i < s16_at(rec + gfx_bundles::element_record::ATTRS); ++i) {
            const uint32_t track = data + 2 * psp_read16(rec + gfx_bundles::element_record::BYTES + 2 * (uint32_t)i);
            const uint32_t type = (uint32_t)s16_at(track);
            if (type - 1 >= 8) continue;
            const uint32_t arm = psp_read32(DP_TRACK_JUMPS + 4 * (type - 1));
            switch (arm) {
            case 0x64AC8: psp_write32(e + CE_PIVOT_SLOT, track); break;
            case 0x64AD0: psp_write32(e + CE_SCALE_SLOT, track); break;
            case 0x64AD8: psp_write32(e + CE_ROT_SLOT, track); break;
            case 0x64AE0: psp_write32(e + CE_POS_SLOT, track); break;
            case 0x64AE8:
                psp_write32(e + CE_OPAC_SLOT, track);
                if (type >= 5 && type <= 8) psp_write8(e + CE_OPACITY_MODE, type - 5);
                break;
            default: psp_dispatch(arm); return;
            }
            psp_preempt_check();
        }
    }
    struct Slot {
        uint32_t at;
        psp_fn fn;
        uint32_t ret;
    };
    static constexpr Slot kSlots[5] = {
        {CE_PIVOT_SLOT, psp_func_00064648, 0x64B64}, {CE_SCALE_SLOT, psp_func_00064808, 0x64B88},
        {CE_ROT_SLOT, psp_func_00064940, 0x64BAC},   {CE_POS_SLOT, psp_func_00064648, 0x64BD0},
        {CE_OPAC_SLOT, psp_func_00064940, 0x64BF4},
    };
    for (const Slot& s : kSlots) {
        const uint32_t track = psp_read32(e + s.at);
        if (track == 0) continue;
        psp_set_args(a0, e, e + s.at, track);
        r[PSP_T0] = 0;
        r[PSP_T1] = f;
        if (psp_call_fn_ret(s.fn, s.ret)) return;
    }
    r[PSP_V0] = 0;
    psp_frame_leave(kFrame, 0, 0, kRa);
    psp_return();
}

void psp_func_00064A34() { psp_body_00064A34(0x64A34); }
DP_NO_RESUME(func, 00064A90) DP_NO_RESUME(func, 00064AC8) DP_NO_RESUME(func, 00064AD0) DP_NO_RESUME(func, 00064AD8)
DP_NO_RESUME(func, 00064AE0) DP_NO_RESUME(func, 00064AE8) DP_NO_RESUME(at, 00064B00) DP_NO_RESUME(at, 00064B10)
DP_NO_RESUME(at, 00064B20) DP_NO_RESUME(func, 00064B2C) DP_NO_RESUME(func, 00064B30) DP_NO_RESUME(at, 00064B40)
DP_NO_RESUME(at, 00064B44) DP_NO_RESUME(at, 00064B64) DP_NO_RESUME(at, 00064B88) DP_NO_RESUME(at, 00064BAC)
DP_NO_RESUME(at, 00064BD0) DP_NO_RESUME(at, 00064BF4)

// ---- evaluators: a2 slot, a3 track, t1 frame number -----------------------------------------------------

void psp_func_00064648() { run_evaluator(kPlace); }
void psp_func_00064808() { run_evaluator(kScale); }
void psp_func_00064940() { run_evaluator(kValue); }
// The evaluators' return tails: leaf code, nothing to pop.
void psp_func_00064800() {
    psp_cpu.gpr[PSP_V0] = 0;
    psp_return();
}
void psp_at_00064938() { psp_return(); }
void psp_at_00064A2C() { psp_return(); }
DP_NO_RESUME(func, 000646CC) DP_NO_RESUME(at, 00064674) DP_NO_RESUME(at, 00064680)
DP_NO_RESUME(at, 000646A4) DP_NO_RESUME(at, 000647A0) DP_NO_RESUME(at, 000646E4) DP_NO_RESUME(at, 00064780)
DP_NO_RESUME(func, 00064878) DP_NO_RESUME(at, 00064834) DP_NO_RESUME(at, 00064840)
DP_NO_RESUME(at, 00064860) DP_NO_RESUME(at, 00064894) DP_NO_RESUME(at, 00064928)
DP_NO_RESUME(func, 000649A0) DP_NO_RESUME(at, 00064964) DP_NO_RESUME(at, 00064970)
DP_NO_RESUME(at, 00064988) DP_NO_RESUME(at, 000649BC) DP_NO_RESUME(at, 00064A1C)
