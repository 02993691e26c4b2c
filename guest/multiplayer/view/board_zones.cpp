// The room's zones: the zone code under an actor, the drawers of the seven
// active spots' elements, the activation that runs a zone's case when circle
// is pressed in it, and item 18's part sets.
#include "guest/multiplayer/view/view.h"
#include "guest/data/progress/exports.h"
#include "guest/inline/exports.h"
#include "guest/ui/layers/exports.h"

// ---- zone code ------------------------------------------------------------------

// record_board_zone_code(a0 board, a1 position, a2 facing vector, a3 facing
// index): v0 = zone code. Leaves t1 alone: the activation's cases find the
// board there.
void psp_func_000A6F44() {
    uint32_t* r = psp_cpu.gpr;
    if ((int8_t)r[PSP_A3] == 4) { r[PSP_V0] = 0; psp_return(); return; }
    const uint32_t p = r[PSP_A1];
    int32_t cx = (int16_t)psp_trunc_w_s(psp_read_f32(p) * 0.0625f);
    int32_t cy = (int16_t)psp_trunc_w_s(psp_read_f32(p + 4) * 0.0625f);
    if (cx < 0) cx = 0;
    if (cy < 0) cy = 0;
    if (cx >= (int32_t)RB_COLUMNS) cx = RB_COLUMNS - 1;
    if (cy >= (int32_t)RB_ROWS) cy = RB_ROWS - 1;
    const int32_t cell = (int16_t)psp_read16(r[PSP_A0] + RB_GRID2 + RB_ROW_BYTES * (uint32_t)cy + 2 * (uint32_t)cx);
    const float fx = psp_read_f32(r[PSP_A2]);
    int32_t code;
    if (cell < 101) code = cell;
    else if (cell == 101) code = fx < 0.0f ? 2 : 3;
    else if (cell == 102) code = fx < 0.0f ? 3 : 4;
    else if (cell == 103) code = 4;
    else if (cell == 104) code = 5;
    else if (cell == 105) code = fx <= 0.0f ? 5 : 6;
    else code = 0;
    r[PSP_V0] = (uint32_t)code;
    psp_return();
}

// ---- item drawers -----------------------------------------------------------------

namespace {

constexpr uint32_t kFlagEvent = 885, kFlagEventDone = 886;

// Focuses item n's element (false: no element, or an unwind) at call site 1.
bool focus_item(uint32_t b, uint32_t n, uint32_t fn, bool* stop) {
    *stop = false;
    const uint32_t h = psp_read32(rb_handle(b, n));
    if (h == 0) return false;
    if (psp_call_site(ui_layers::FOCUS, fn, 1, {psp_read32(b + RB_MANAGER), h, 0, 0})) { *stop = true; return false; }
    return true;
}

bool show(uint32_t b, uint32_t part, bool loop, uint32_t fn, uint32_t site) {
    psp_cpu.gpr[PSP_T0] = 0;
    return !psp_call_site(ui_layers::RESTART_CURRENT_ANIMATION_ID, fn, site,
                          {psp_read32(b + RB_MANAGER), part, loop ? 1u : 0u, 0});
}

// Items 19 to 22: focus, show 0x200 + v, repeating for the variants in `loops`.
void plain_drawer(uint32_t fn, uint32_t n, uint32_t loops) {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], b = r[PSP_A0], v = r[PSP_A1];
    bool stop;
    if (!focus_item(b, n, fn, &stop)) { if (!stop) psp_return(); return; }
    if (!show(b, 0x200 + v, v < 32 && (loops >> v & 1), fn, 2)) return;
    psp_return_to(ra);
}

bool flag_test(uint32_t n, uint32_t fn, uint32_t site, bool* set) {
    if (psp_call_site(data_progress::TEST_FLAG, fn, site, {data_progress::globals::PROGRESS_MODEL, n, 0, 0}))
        return false;
    *set = psp_v0() != 0;
    return true;
}

} // namespace

// record_board_draw_item18(a0 board, a1 variant).
void psp_func_000A70A8() {
    constexpr uint32_t F = 0xA70A8;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], b = r[PSP_A0], v = r[PSP_A1];
    bool stop;
    if (!focus_item(b, 18, F, &stop)) { if (!stop) psp_return(); return; }
    psp_write32(b + RB_ITEM18_STATE, 0);
    psp_write32(b + RB_ITEM18_VARIANT, v);
    if (v == 1 &&
        psp_call_site(data_progress::CLEAR_FLAG, F, 2, {data_progress::globals::PROGRESS_MODEL, kFlagEvent, 0, 0}))
        return;
    uint32_t shown = v;
    if (psp_read32(b + RB_PENDING) != 0) {
        bool done = false, event = false;
        if (!flag_test(kFlagEventDone, F, 3, &done)) return;
        if (!done) shown = v + 9;
        else {
            if (!flag_test(kFlagEvent, F, 4, &event)) return;
            if (event) shown = v + 9;
        }
    }
    if (!show(b, 0x200 + shown, v == 0 || v == 1, F, 5)) return;
    psp_return_to(ra);
}

void psp_func_000A7184() { plain_drawer(0xA7184, 19, 0b101); }
void psp_func_000A71F4() { plain_drawer(0xA71F4, 20, 0b1); }
void psp_func_000A7258() { plain_drawer(0xA7258, 21, 0b1); }
void psp_func_000A72BC() { plain_drawer(0xA72BC, 22, 0b1); }

// record_board_draw_item24(a0 board, a1 variant): a repeated activation
// while variant 1 or 2 shows only restarts the countdown.
void psp_func_000A7320() {
    constexpr uint32_t F = 0xA7320;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], b = r[PSP_A0], v = r[PSP_A1];
    if (psp_read32(rb_handle(b, 24)) == 0) { psp_return(); return; }
    const uint32_t shown = psp_read32(b + RB_ITEM24_VARIANT);
    if (v == 2 && (shown == 1 || shown == 2)) {
        psp_write16(b + RB_ITEM24_COUNTDOWN, 90);
        psp_return();
        return;
    }
    bool stop;
    if (!focus_item(b, 24, F, &stop)) return;
    if (!show(b, 0x200 + v, v == 0 || v == 1 || v == 4, F, 2)) return;
    psp_write32(b + RB_ITEM24_VARIANT, v);
    if (v == 2) psp_write16(b + RB_ITEM24_COUNTDOWN, 90);
    psp_return_to(ra);
}

// ---- zone activation -------------------------------------------------------------------
// Frame of 48 bytes: the pad words at sp+0 and sp+4, the position copy at
// sp+8, the facing copy at sp+20, s0 (the board) at sp+36, ra at sp+40. The
// cases run in it and find the board in t1.

namespace {

constexpr uint32_t kZone = 0xA73F4;
constexpr uint32_t kZoneFrame = 48, kZoneS0 = 36, kZoneRa = 40;
constexpr uint32_t kZoneExit = 0xA75C8;

struct ZoneCase {
    uint32_t entry;
    psp_fn drawer; // none for case 6
    uint32_t variant;
};
const ZoneCase kZoneCases[7] = {
    {0xA74B4, psp_func_000A70A8, 1}, {0xA74E0, psp_func_000A7184, 3}, {0xA7508, psp_func_000A71F4, 1},
    {0xA7530, psp_func_000A7258, 1}, {0xA7558, psp_func_000A72BC, 1}, {0xA7580, nullptr, 0},
    {0xA75A0, psp_func_000A7320, 2},
};

void zone_leave(uint32_t v0) {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t sp = r[PSP_SP];
    r[PSP_V0] = v0;
    r[PSP_S0] = psp_read32(sp + kZoneS0);
    r[PSP_RA] = psp_read32(sp + kZoneRa);
    r[PSP_SP] = sp + kZoneFrame;
    psp_return();
}

// Case k (0-based): its switch, its drawer, its case number.
void zone_case(uint32_t k) {
    uint32_t* r = psp_cpu.gpr;
    const ZoneCase& c = kZoneCases[k];
    const uint32_t b = r[PSP_T1];
    if (psp_read16(b + RB_SWITCHES + 2 * k) == 0) { zone_leave(0); return; }
    if (c.drawer) {
        psp_set_args(b, c.variant);
        if (psp_call_fn_site(c.drawer, c.entry, 1)) return;
    }
    zone_leave(k + 1);
}

// A case entry of this body continues here; any other target the module's
// table names is left to the dispatcher.
void zone_jump(uint32_t target) {
    if (target == kZoneExit) { zone_leave(0); return; }
    for (uint32_t k = 0; k < 7; ++k)
        if (kZoneCases[k].entry == target) { zone_case(k); return; }
    psp_dispatch(target);
}

void zone_start() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t b = r[PSP_A0], pos = r[PSP_A1], dir = r[PSP_A2], index = (uint32_t)(int32_t)(int8_t)r[PSP_A3];
    r[PSP_SP] -= kZoneFrame;
    const uint32_t sp = r[PSP_SP];
    psp_write32(sp + kZoneS0, r[PSP_S0]);
    psp_write32(sp + kZoneRa, r[PSP_RA]);
    r[PSP_S0] = b;
    if (psp_call_site(inlined::STORE_WORD, kZone, 1, {sp + 0, psp_read32(sys::globals::PAD_PRESSED), 0, 0})) return;
    if (psp_call_site(inlined::STORE_WORD, kZone, 2, {sp + 4, psp_read32(sys::globals::PAD_HELD), 0, 0})) return;
    if ((psp_read32(sp + 0) & 0x2000) == 0 || (psp_read32(sp + 4) & 0xD000) != 0) { zone_leave(0); return; }
    for (uint32_t k = 0; k < 3; ++k) psp_write32(sp + 8 + 4 * k, psp_read32(pos + 4 * k));
    for (uint32_t k = 0; k < 2; ++k) psp_write32(sp + 20 + 4 * k, psp_read32(dir + 4 * k));
    r[PSP_T1] = b;
    if (psp_call_site(0xA6F44, kZone, 3, {b, sp + 8, sp + 20, index})) return;
    const uint32_t code = psp_v0();
    if (code - 2 >= 7) { zone_leave(0); return; }
    const uint32_t target = psp_read32(MV_ZONE_CASES + 4 * (code - 2));
    zone_jump(target);
}

} // namespace

void psp_body_000A73F4(uint32_t entry) {
    if (entry == kZone) zone_start();
    else zone_jump(entry);
}

// record_board_activate_zone(a0 board, a1 position, a2 facing vector, a3
// facing index): v0 = the case number that ran, or 0.
void psp_func_000A73F4() { psp_body_000A73F4(kZone); }
#define MV_ZONE_STUB(a) void psp_at_##a() { psp_body_000A73F4(0x##a); }
MV_ZONE_CASE_ENTRIES(MV_ZONE_STUB)
#undef MV_ZONE_STUB

// ---- item 18's part sets ---------------------------------------------------------------------

// record_board_draw_item18_set(a0 board, a1 set, a2 variant).
void psp_func_000A75DC() {
    constexpr uint32_t F = 0xA75DC;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], b = r[PSP_A0], set = r[PSP_A1], v = r[PSP_A2];
    bool stop;
    if (!focus_item(b, 18, F, &stop)) { if (!stop) psp_return(); return; }
    const bool loop = v < 2;
    psp_write32(b + RB_ITEM18_STATE, 0);
    const uint32_t offset = set == 1 ? 0 : set == 2 ? 3 : set == 3 ? 6 : 9;
    if (!show(b, 0x200 + v + offset, loop, F, 2)) return;
    psp_return_to(ra);
}

#define MV_SET_ENTRY(a, s, v) \
    void psp_func_##a() {     \
        psp_cpu.gpr[PSP_A1] = s; \
        psp_cpu.gpr[PSP_A2] = v; \
        psp_func_000A75DC();  \
    }
MV_ITEM18_SETS(MV_SET_ENTRY)
#undef MV_SET_ENTRY
