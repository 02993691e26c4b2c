// Flow B's standings panel and status badge of a player (per-frame callbacks
// of pool elements) and the static initialiser of the text-record arrays.
//
// A player count above 4 counts as 4, so a rank stays within the four
// rank bytes; a marker element without a display object is left alone.
#include "guest/play/judge/judge.h"
#include "guest/crt/exports.h"
#include "guest/gfx/display/exports.h"
#include "guest/inline/exports.h"
#include "guest/multiplayer/adhoc/exports.h"
#include "guest/play/flow_b/exports.h"

namespace {

// The anchor takes two halfwords, x at +16 and y at +18, inside the panel's own frame, so it has
// to stay clear of the saved ra at +92.
constexpr uint32_t kPanelFrame = 96, kPanelRaAt = 92, kAnchorAt = 16;
constexpr uint32_t kBadgeFrame = 48, kBadgeSavedAt = 16, kBadgeRaAt = 44, kBadgeAnchorAt = 8;
constexpr uint32_t kPanelLayer = 0x25;
constexpr uint32_t kAnchorKey = 408;
// Counted down by FRAME_STEP per call: with a step of 64 a message stays for 120 calls.
constexpr uint32_t kMessageTime = 7680;
// Shares the index range of the event messages, which are passed as code - 1.
constexpr uint32_t kLeaveMessage = 255;

uint32_t bundle_of_layer(uint32_t layer) { return psp_read32(gfx_bundles::globals::LAYER_TABLE + 4 * layer); }
// The byte at +508 of an object is its layer, and the layer table turns it into the bundle that
// the display calls expect.
uint32_t bundle_of(uint32_t object) { return bundle_of_layer(psp_read8(object + 508)); }

uint32_t player_count() {
    uint32_t n = psp_read32(psp_read32(PLAY_CONTEXT_PTR) + 400);
    // The comparison is signed, so a negative count passes through; the ranking loop then has no
    // turns and the rank is 0.
    if ((int32_t)n > 4) {
        judge_guard(JG_GUARD_PLAYERS, "a player count above four");
        n = 4;
    }
    return n;
}

// The position of entry 408 of the panel, (0, 0) when it has none. False
// when an unwind passes.
bool anchor(uint32_t panel, uint32_t at, uint32_t fn, uint32_t site, int32_t* x, int32_t* y) {
    // Both halves are cleared beforehand so that a lookup that writes nothing reads back as (0, 0)
    // and not as old frame contents.
    psp_write16(at, 0);
    psp_write16(at + 2, 0);
    psp_set_arg_list({bundle_of_layer(kPanelLayer), panel, kAnchorKey, at, 1, 0, 0});
    if (psp_call_site(gfx_display::LABELLED_CHILD_POSITION, fn, site)) return false;
    *x = jd_s16(at);
    *y = jd_s16(at + 2);
    return true;
}

// The priority of each digit object of a number display.
bool digits(uint32_t display, uint32_t priority, bool sort_key, uint32_t panel, uint32_t fn, uint32_t site) {
    // A number display holds ten digit slots from +16 on, and empty ones are zero.
    for (uint32_t k = 0; k < 10; ++k) {
        const uint32_t o = psp_read32(display + 16 + 4 * k);
        if (o == 0) continue;
        // With sort_key set, the digits take over the sort key of the panel at +64, so they move
        // with it when the rank changes; otherwise their own key stays.
        if (sort_key) psp_write16(o + 64, psp_read16(panel + 64));
        psp_set_args(bundle_of(o), o, priority);
        if (psp_call_site(gfx_display::SET_PRIORITY, fn, site)) return false;
        psp_preempt_check();
    }
    return true;
}

} // namespace

// ---- standings panel --------------------------------------------------------------------------
void psp_func_00082498() {
    constexpr uint32_t kFn = 0x00082498;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t e = r[PSP_A0];
    r[PSP_SP] -= kPanelFrame;
    const uint32_t sp = r[PSP_SP];
    psp_write32(sp + kPanelRaAt, r[PSP_RA]);
    // The element holds the player at +13, the last rank at +14, the target height at +16, the
    // number display at +20, the marker element at +24 and the last shown rate at +28.
    const uint32_t i = psp_read8(e + 13), panel = psp_read32(e + 4);
    const uint32_t src = psp_read32(play_flow_b::globals::RESULTS_PTR);
    const int32_t n = (int32_t)player_count();
    const int32_t vi = jd_s32(src + JS_RESULT_SIZE * i + PR_RATE);
    // The rank is the number of players ahead, and equal rates go to the lower index. Rates 90000,
    // 95000, 90000, 80000 give ranks 1, 0, 2, 3, so no two players share a rank.
    uint32_t rank = 0;
    for (int32_t jj = 0; jj < n; ++jj) {
        const uint32_t j = (uint32_t)jj;
        if (j == i) continue;
        const int32_t vj = jd_s32(src + JS_RESULT_SIZE * j + PR_RATE);
        if (vj > vi || (vj == vi && j < i)) ++rank;
        psp_preempt_check();
    }
    // The rank is remembered in the element, so keys, priorities and the target height are set
    // only when it changes.
    if (rank != psp_read8(e + 14)) {
        psp_write8(e + 14, rank);
        psp_write16(panel + 64, psp_read32(JG_SORT_KEYS + 4 * rank) & 0xFFFF);
        // Ranks are 5 priorities apart, which leaves room for the parts of one panel: marker at
        // 37, digits at 38 and panel at 39 for rank 0, then 42, 43 and 44 for rank 1.
        psp_set_args(bundle_of(panel), panel, 5 * rank + 39);
        if (psp_call_site(gfx_display::SET_PRIORITY, kFn, 1)) return;
        // Panels stand 56 apart: ranks 0 to 3 aim at heights 1, 57, 113 and 169.
        psp_write16(e + 16, 56 * rank + 1);
        const uint32_t display = psp_read32(e + 20);
        if (display != 0 && !digits(display, 5 * rank + 38, true, panel, kFn, 2)) return;
    }
    const int32_t target = jd_s16(e + 16), y0 = jd_s16(panel + 486);
    const int32_t d = target - y0;
    if (d != 0) {
        int32_t y = target;
        // A gap under 4 lands on the target at once. A wider one moves by an eighth of FRAME_STEP,
        // so from 1 towards 57 with a step of 64 the next height is 9.
        if (d >= 4 || d <= -4) {
            const int32_t s = psp_quot(psp_read32(data_progress::globals::FRAME_STEP), 8);
            y = target < y0 ? y0 - s : y0 + s;
        }
        psp_write16(panel + 486, (uint32_t)y);
    }
    psp_write16(panel + 124, psp_read16(panel + 124) | 0x400);
    psp_set_args(bundle_of_layer(kPanelLayer), panel, 0);
    if (psp_call_site(gfx_display::UPDATE_OBJECT, kFn, 3)) return;
    int32_t x = 0, y = 0;
    // Read after the panel has moved and been updated, since the name label and the marker below
    // are placed from this position.
    if (!anchor(panel, sp + kAnchorAt, kFn, 4, &x, &y)) return;
    psp_set_args(i, (uint32_t)(x - 48), (uint32_t)(y - 8), 5 * rank);
    if (psp_call_site(play_flow_b::NAME_LABEL_PLACE, kFn, 5)) return;
    const uint32_t v = psp_read32(src + JS_RESULT_SIZE * i + PR_RATE);
    // The number is built anew only when there is none yet or the rate differs from the one
    // remembered at +28. The old display goes in, and the one returned replaces it.
    if (psp_read32(e + 20) == 0 || psp_read32(e + 28) != v) {
        psp_set_arg_list({psp_read32(e + 20), panel, i, v, (uint32_t)(jd_s16(panel + 64) + 1), 0, 0});
        if (psp_call_site(play_flow_b::ANCHORED_NUMBER, kFn, 6)) return;
        psp_write32(e + 20, psp_v0());
    }
    const uint32_t display = psp_read32(e + 20);
    // This runs on each call, also when the number was kept. The sort key is left alone because
    // ANCHORED_NUMBER was already given the panel's key plus 1.
    if (display != 0 && !digits(display, 5 * rank + 38, false, panel, kFn, 7)) return;
    psp_write32(e + 28, v);
    const uint32_t marker = psp_read32(e + 24);
    // The marker is handled only while the byte at +12 is zero, and an element without a marker
    // skips this step.
    if (psp_read8(e + 12) == 0 && marker != 0) {
        const uint32_t m = psp_read32(marker + 4);
        if (m == 0) {
            judge_guard(JG_GUARD_NO_OBJECT, "a marker element without a display object");
        } else {
            psp_write16(m + 480, (uint32_t)psp_quot(psp_read32(m + 452), 32));
            psp_write16(m + 482, (uint32_t)psp_quot(psp_read32(m + 456), 32));
            psp_write16(m + 484, (uint32_t)x);
            psp_write16(m + 486, (uint32_t)(y + 40));
            psp_write16(m + 64, (uint32_t)(jd_s16(panel + 64) + 1));
            // The segment count is scaled by 128 into the word at +436, so 3 segments give 384.
            psp_write32(m + 436, psp_read32(src + JS_RESULT_SIZE * i + PR_SEGMENTS) * 128);
            psp_set_args(bundle_of(m), m, 5 * rank + 37);
            if (psp_call_site(gfx_display::SET_PRIORITY, kFn, 8)) return;
        }
    }
    const uint32_t psr = psp_read32(PLAY_CONTEXT_PTR) + PC_STATE;
    // The two byte arrays are inverses, player to rank and rank to player, and must be written
    // together. The status badge and the charge gain read the first, so they see the rank of the
    // latest completed panel call.
    psp_write8(psr + play_context::play_state_record::SLOT_BYTES + i, rank);
    psp_write8(psr + play_context::play_state_record::SLOT_NUMBERS + rank, i);
    r[PSP_RA] = psp_read32(r[PSP_SP] + kPanelRaAt);
    r[PSP_SP] += kPanelFrame;
    psp_return();
}

// ---- status badge: frame with the anchor at +8, s0..s2 at +16, ra at +44;
// its ending runs with s0 = element, s1 = badge object, s2 = panel object and
// a0 = the panel's sort key.
namespace {

uint32_t badge_rank(uint32_t i) {
    return psp_read8(psp_read32(PLAY_CONTEXT_PTR) + PC_STATE + play_context::play_state_record::SLOT_BYTES + i);
}

// Uses two call sites, site and site + 1, so the numbers the caller passes must leave a gap of
// one. The result is true when both calls finished without an unwind.
bool show(uint32_t i, uint32_t panel, uint32_t k, uint32_t site) {
    constexpr uint32_t kFn = 0x000828C0;
    int32_t x = 0, y = 0;
    if (!anchor(panel, psp_cpu.gpr[PSP_SP] + kBadgeAnchorAt, kFn, site, &x, &y)) return false;
    psp_set_arg_list({i, (uint32_t)(x - 49), (uint32_t)(y - 8), k, 5 * badge_rank(i), 0, 0});
    return !psp_call_site(play_flow_b::STATUS_PANEL_SHOW, kFn, site + 1);
}
// Moves the status panel along with the standings panel; unlike show it passes no message index,
// so the one on display is kept.
bool place(uint32_t i, uint32_t panel, uint32_t site) {
    constexpr uint32_t kFn = 0x000828C0;
    int32_t x = 0, y = 0;
    if (!anchor(panel, psp_cpu.gpr[PSP_SP] + kBadgeAnchorAt, kFn, site, &x, &y)) return false;
    const uint32_t rank = badge_rank(i);
    psp_set_arg_list({i, (uint32_t)(x - 49), (uint32_t)(y - 8), 5 * rank, rank, 0, 0});
    return !psp_call_site(play_flow_b::STATUS_PANEL_PLACE, kFn, site + 1);
}

} // namespace

// Tries four states in a fixed order: a player who has left, a finished run, a message still on
// time, and last the idle state that asks for new events. The earlier ones return before the later
// ones are reached, so a leave or end message is not overwritten by an event.
void psp_func_000828C0() {
    uint32_t* r = psp_cpu.gpr;
    psp_frame_enter(kBadgeFrame, 3, kBadgeSavedAt, kBadgeRaAt);
    const uint32_t e = r[PSP_A0];
    // The badge has no panel of its own: +20 leads to the panel's pool element, and that element's
    // +4 to the display object.
    const uint32_t i = psp_read8(e + 13), badge = psp_read32(e + 4), panel = psp_read32(psp_read32(e + 20) + 4);
    r[PSP_S0] = e;
    r[PSP_S1] = badge;
    r[PSP_S2] = panel;
    const uint32_t pc = psp_read32(PLAY_CONTEXT_PTR), psr = pc + PC_STATE;
    // Presence is checked only in linked play, for a player other than the one in
    // TAIL_LINK_WORD_B, and only until the byte at +24 is set.
    if (psp_read8(psr + play_context::play_state_record::PLAY_STATE) == 1 &&
        i != psp_read32(pc + play_context::play_context::TAIL_LINK_WORD_B) && psp_read8(e + 24) == 0) {
        psp_set_args(multiplayer_adhoc::globals::LINK_LAYER, i);
        if (psp_call_site(multiplayer_adhoc::PLAYER_PRESENT, 0x000828C0, 1)) return;
        if (psp_v0() == 0) {
            // Set before the message is shown, so the leave message is raised once and later calls
            // only move it.
            psp_write8(e + 24, 1);
            if (psp_call_site(play_flow_b::STATUS_PANEL_DELETE, 0x000828C0, 2, {i, 0, 0, 0})) return;
            if (!show(i, panel, kLeaveMessage, 3)) return;
            // The whole flag word is replaced, which also drops bit 0x400; the idle state uses
            // that bit to tell whether a message was up.
            psp_write16(badge + 124, 0x201);
            if (psp_call_site(play_flow_b::NAME_LABEL_SWITCH, 0x000828C0, 5, {i, 0, 0, 0})) return;
        }
    }
    if (psp_read8(e + 24) != 0) {
        if (!place(i, panel, 6)) return;
        psp_at_00082B04();
        return;
    }
    if (psp_read8(psr + play_context::play_state_record::RUN_STATE) >= 2) {
        // The byte at +14 makes the end message a one-time step; afterwards only the sort key and
        // priority are refreshed.
        if (psp_read8(e + 14) == 0) {
            psp_write8(e + 14, 1);
            // Rank 0 gets message 5 and the others message 4, the same indices that event codes 6
            // and 5 lead to.
            const uint32_t k = badge_rank(i) == 0 ? 5u : 4u;
            if (psp_call_site(play_flow_b::STATUS_PANEL_DELETE, 0x000828C0, 8, {i, 0, 0, 0})) return;
            if (!show(i, panel, k, 9)) return;
            psp_write16(badge + 124, 0x201);
            if (psp_call_site(play_flow_b::NAME_LABEL_SWITCH, 0x000828C0, 11, {i, 0, 0, 0})) return;
        }
        psp_at_00082BC4();
        return;
    }
    const int32_t t = jd_s16(e + 16);
    if (t > 0) {
        psp_write16(badge + 124, 0x201);
        // Only codes below 5 run down. A code of 5 or more leaves the timer as it is, so its
        // message stays until one of the earlier states takes over.
        if (jd_s16(e + 18) < 5) psp_write16(e + 16, (uint32_t)t - psp_read32(data_progress::globals::FRAME_STEP));
        if (!place(i, panel, 12)) return;
        psp_func_00082C34();
        return;
    }
    // A missing bit 0x400 means that a message has just run out, or that the badge is new. The
    // flags, the name label and the status panel are put back once, and the bit then keeps this
    // block from running again.
    if ((psp_read16(badge + 124) & 0x400) == 0) {
        psp_write16(badge + 124, psp_read16(badge + 124) | 0x420);
        psp_set_args(bundle_of_layer(kPanelLayer), badge, 0);
        if (psp_call_site(gfx_display::UPDATE_OBJECT, 0x000828C0, 14)) return;
        if (psp_call_site(play_flow_b::STATUS_PANEL_DELETE, 0x000828C0, 15, {i, 0, 0, 0})) return;
        if (psp_call_site(play_flow_b::NAME_LABEL_SWITCH, 0x000828C0, 16, {i, 1, 0, 0})) return;
    }
    psp_set_args(i);
    if (psp_call_site(play_flow_b::EVENT_CODE_STEP, 0x000828C0, 17)) return;
    const uint32_t code = psp_v0();
    // Kept in the element because the countdown above needs the code on later calls.
    psp_write16(e + 18, code);
    if (code != 0) {
        // Code 0 means no event, so messages are numbered from code - 1: code 1 shows message 0.
        if (!show(i, panel, (code - 1) & 0xFF, 18)) return;
        psp_write16(e + 16, kMessageTime);
        if (psp_call_site(play_flow_b::NAME_LABEL_SWITCH, 0x000828C0, 20, {i, 0, 0, 0})) return;
    }
    psp_func_00082C34();
}

// This and the next two entries do the same work under separate addresses: they load the panel's
// sort key into a0, which the ending expects.
void psp_at_00082B04() {
    psp_cpu.gpr[PSP_A0] = psp_s16(psp_read16(psp_cpu.gpr[PSP_S2] + 64));
    psp_func_00082C38();
}
void psp_at_00082BC4() {
    psp_cpu.gpr[PSP_A0] = psp_s16(psp_read16(psp_cpu.gpr[PSP_S2] + 64));
    psp_func_00082C38();
}
void psp_func_00082C34() {
    psp_cpu.gpr[PSP_A0] = psp_s16(psp_read16(psp_cpu.gpr[PSP_S2] + 64));
    psp_func_00082C38();
}

// Ending: the badge sits just above its panel.
void psp_func_00082C38() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t badge = r[PSP_S1];
    // The panel's number and marker use its key plus 1, so plus 2 puts the badge past them.
    psp_write16(badge + 64, r[PSP_A0] + 2);
    const uint32_t rank = badge_rank(psp_read8(r[PSP_S0] + 13));
    psp_set_args(bundle_of(badge), badge, 5 * rank + 38);
    if (psp_call_site(gfx_display::SET_PRIORITY, 0x00082C38, 1)) return;
    psp_frame_leave(kBadgeFrame, 3, kBadgeSavedAt, kBadgeRaAt);
    psp_return();
}

// Static initialiser: the name and status text-record arrays of flow B.
void psp_func_00082C98() {
    constexpr uint32_t kFn = 0x00082C98;
    uint32_t* r = psp_cpu.gpr;
    // The calls below overwrite ra, so the return address is kept here and handed to
    // psp_return_to.
    const uint32_t ra = r[PSP_RA];
    psp_set_args(play_flow_b::globals::LABEL_RECORDS, 4, 76, inlined::LAYOUT_DRAW_PARAMS_CTOR);
    if (psp_call_site(crt::ARRAY_CONSTRUCT, kFn, 1)) return;
    psp_set_args(play_flow_b::globals::PANEL_RECORDS, 4, 76, inlined::LAYOUT_DRAW_PARAMS_CTOR);
    if (psp_call_site(crt::ARRAY_CONSTRUCT, kFn, 2)) return;
    psp_return_to(ra);
}
