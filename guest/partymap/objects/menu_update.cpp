// The party-map menu's per-frame update: whether the panel shows this
// frame, then the key, gate and point counters, each clamped into its
// range in the save block and brought onto the panel's number rows. The
// update's tail lies in further pieces that run in its frame (s0 the
// menu, s1 the allow byte and then the row, s3 the global-variable base)
// and jump to one another.
#include "guest/partymap/objects/objects.h"
#include "guest/data/progress/exports.h"
#include "guest/script/exports.h"
#include "guest/ui/windows/exports.h"

using namespace pmo;

namespace {

// What differs between the three counters.
struct Counter {
    uint32_t variable;     // global variable of the counter word
    uint32_t shown;        // shown field of the menu
    uint32_t ids;          // base, rise, fall ids of its list slot
    uint32_t slot;         // list slot
    int32_t upper;         // values above become this
    bool lower;            // negative values become 0
    bool fall;             // a fall id exists
    uint32_t first, end;   // rows [first, end)
    uint32_t row_call;     // set at once or rolling
    uint32_t compare_at;   // the piece that compares it
    uint32_t select_site;  // the slot animation's call position in that piece
    psp_fn rows, changed, next;
};

const Counter kKey = {74, mm::KEY_SHOWN, mm::KEY_IDS, 1, 9, true, true, 0, 5, ui_windows::COUNTER_SET,
                      0x000A546C, 4, psp_func_000A55D0, psp_func_000A55FC, psp_func_000A5604};
const Counter kGate = {72, mm::GATE_SHOWN, mm::GATE_IDS, 2, 14, false, false, 5, 7, ui_windows::COUNTER_SET,
                       0x000A5604, 1, psp_func_000A565C, psp_func_000A5688, psp_func_000A5690};
const Counter kPoint = {73, mm::POINT_SHOWN, mm::POINT_IDS, 3, 9999, true, true, 7, 10, ui_windows::COUNTER_CHANGE,
                        0x000A5690, 1, psp_func_000A5718, psp_func_000A5744, psp_func_000A574C};

inline uint32_t word_at(const Counter& c) { return psp_cpu.gpr[PSP_S3] + 4 * c.variable; }
inline uint32_t menu() { return psp_cpu.gpr[PSP_S0]; }

// Compare, clamp, animate; then the rows (or straight on).
void compare(const Counter& c) {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t at = word_at(c);
    const int32_t shown = (int32_t)psp_read32(menu() + c.shown);
    int32_t w = (int32_t)psp_read32(at);
    if (w == shown) {
        c.next();
        return;
    }
    if (w > c.upper) {
        w = c.upper;
        psp_write32(at, (uint32_t)w);
    } else if (c.lower && w < 0) {
        w = 0;
        psp_write32(at, 0);
    }
    if (w == shown) {
        c.changed();
        return;
    }
    const bool rise = shown < w;
    if (rise || c.fall) {
        const uint32_t id = psp_s16(psp_read16(menu() + c.ids + (rise ? 2 : 4)));
        psp_set_args(psp_read32(menu() + mm::PAGE), c.slot, id, 0);
        r[PSP_T0] = psp_s16(psp_read16(menu() + c.ids));
        r[PSP_T1] = 0;
        if (psp_call_site(ui_windows::START_CUE, c.compare_at, c.select_site)) return;
    }
    r[PSP_S1] = c.first;
    c.rows();
}

// The rows loop from the row in s1, each with the counter word read
// afresh; then the shown value follows the counter.
void rows(const Counter& c, uint32_t piece) {
    uint32_t* r = psp_cpu.gpr;
    while ((int32_t)psp_s16(r[PSP_S1]) < (int32_t)c.end) {
        psp_set_args(psp_read32(menu() + mm::PAGE), psp_s16(r[PSP_S1]), psp_read32(word_at(c)));
        if (psp_call_site(c.row_call, piece, 1)) return;
        r[PSP_S1] = psp_s16(r[PSP_S1] + 1);
        psp_preempt_check();
    }
    psp_write32(menu() + c.shown, psp_read32(word_at(c)));
    c.changed();
}

void changed(const Counter& c) {
    psp_write8(menu() + mm::CHANGED, 1);
    c.next();
}

} // namespace

// Update: a0 = menu, a1 = allow byte.
void psp_func_000A546C() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t m = r[PSP_A0];
    if (psp_read32(m + mm::LAYERS) == 0 || psp_read32(m + mm::PAGE) == 0) {
        mm::refuse_unbuilt("unbuilt map menu not updated");
        psp_return();
        return;
    }
    psp_frame_enter(mm::UPDATE_FRAME, 4, 0, mm::UPDATE_RA);
    r[PSP_S0] = m;
    r[PSP_S1] = r[PSP_A1] & 0xFF;
    r[PSP_S3] = data_progress::globals::SCRIPT_VAR_0;

    psp_set_args(data_progress::globals::PROGRESS_MODEL, mm::FLAG_HIDE);
    if (psp_call_site(data_progress::TEST_FLAG, 0x000A546C, 1)) return;
    if (psp_v0() != 0) psp_write8(menu() + mm::PROGRESS_HIDDEN, 1);
    bool script = false;
    if (psp_read32(shell::globals::CURRENT_SCENE_ID) == shell::scene_holder::SCENE_ID_PARTY_MAP) {
        psp_set_args(script::globals::SCRIPT_HOLDER);
        if (psp_call_site(script::ANY_SCRIPT_RUNNING, 0x000A546C, 2)) return;
        script = psp_v0() != 0;
    }
    uint32_t visible;
    if (script) visible = 1;
    else if (psp_read8(menu() + mm::PROGRESS_HIDDEN) != 0) visible = 0;
    else if (r[PSP_S1] == 0) visible = 1;
    else
        visible = (psp_read32(sys::globals::PAD_HELD) & mm::BUTTON_L) ? 0 : 1;
    psp_set_args(menu(), visible);
    if (psp_call_fn_site(psp_func_000A5464, 0x000A546C, 3)) return;

    psp_write8(menu() + mm::CHANGED, 0);
    compare(kKey);
}

void psp_func_000A55D0() { rows(kKey, 0x000A55D0); }
void psp_func_000A55FC() { changed(kKey); }
void psp_func_000A5604() { compare(kGate); }
void psp_func_000A565C() { rows(kGate, 0x000A565C); }
void psp_func_000A5688() { changed(kGate); }
void psp_func_000A5690() { compare(kPoint); }
void psp_func_000A5718() { rows(kPoint, 0x000A5718); }
void psp_func_000A5744() { changed(kPoint); }

// The update's return.
void psp_func_000A574C() {
    psp_frame_leave(mm::UPDATE_FRAME, 4, 0, mm::UPDATE_RA);
    psp_return();
}
