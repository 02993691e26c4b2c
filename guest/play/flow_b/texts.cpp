// The texts and numbers of the linked-play screen: the player name labels,
// the player status panels, the event code step with its code message, and
// the anchored number display.
//
// A slot outside 0..3 is refused. A label or panel whose resource or text
// element is missing skips the element operations (a delete then removes
// nothing); a number display without an element writes nothing.
#include "guest/play/flow_b/flow_b.h"
#include "guest/gfx/display/exports.h"
#include "guest/multiplayer/adhoc/exports.h"
#include "guest/play/aux/exports.h"
#include "guest/ui/dialogs/exports.h"
#include "guest/ui/text/exports.h"

namespace {

// Creates, moves, shows and deletes the text elements of up to four players, and moves pending
// event codes into the tally. Labels and panels each keep static draw records, element pointers
// and a flag word per slot. Creation fills the record, asks the text system to draw it, looks the
// element up by the record's group and key, and stores the pointer for the later move and show
// calls. The helpers return false when an unwind passed, and the caller must then return without
// touching anything more. Calls that hand over coordinates do so through a small frame on the
// guest stack.
constexpr uint32_t kFrame = 16; // pair or triple of f32 at sp + 0

bool slot_ok(uint32_t i) {
    if (i <= 3) return true;
    fb_guard(FB_GUARD_SLOT, "a label, panel or event slot outside 0..3");
    return false;
}

uint32_t record(uint32_t base, uint32_t i) { return base + FB_STATIC_RECORDS + FB_TEXT_RECORD * i; }
uint32_t element(uint32_t base, uint32_t i) { return psp_read32(base + FB_STATIC_POINTERS + 4 * i); }
// The sum is formed unsigned and then read as signed, so depth 2 gives 9984 and a depth of -1,
// passed as a wrapped word, gives 9216.
float depth_z(uint32_t depth) { return (float)(int32_t)(depth * 256 + 9472); }

// The common part of a draw record.
void write_record(uint32_t rec, uint32_t key, uint32_t x, uint32_t y, uint32_t depth) {
    // Words +4 and +8 are the group and key by which find_element and delete_element later reach
    // the element, so they must stay unchanged while it exists. The text word at +12 is left to
    // the caller.
    psp_write32(rec + 0, psp_read32(shell::globals::BOOT_HANDLES));
    psp_write32(rec + 4, psp_read32(shell::globals::BOOT_GROUP));
    psp_write32(rec + 8, key);
    psp_write_f32(rec + 16, (float)(int32_t)x);
    psp_write_f32(rec + 20, (float)(int32_t)y);
    psp_write_f32(rec + 24, depth_z(depth));
    psp_write_f32(rec + 40, 1.0f);
    psp_write_f32(rec + 44, 1.0f);
}

// The text element that the draw of `rec` made, or 0; false when an unwind passed.
bool find_element(uint32_t rec, uint32_t fn, uint32_t site, uint32_t* out) {
    psp_set_args(sys::globals::RESOURCE_CACHE, psp_read32(rec + 4));
    if (psp_call_site(ui_dialogs::CACHE_FIND_FONT, fn, site)) return false;
    const uint32_t res = psp_v0();
    *out = 0;
    // A missing resource is a normal result here: the caller gets element 0 and goes on to its own
    // missing-element check.
    if (res == 0) return true;
    psp_set_args(res, psp_read32(rec + 8));
    if (psp_call_site(ui_dialogs::FIND_TEXT_OBJECT, fn, site + 1)) return false;
    *out = psp_v0();
    return true;
}

// Deletes the element of `rec` from its resource; false when an unwind passed.
bool delete_element(uint32_t rec, uint32_t fn, uint32_t site) {
    psp_set_args(sys::globals::RESOURCE_CACHE, psp_read32(rec + 4));
    if (psp_call_site(ui_dialogs::CACHE_FIND_FONT, fn, site)) return false;
    const uint32_t res = psp_v0();
    // Counts as done, so the panel callers still clear their flag and the slot can be created
    // again.
    if (res == 0) {
        fb_guard(FB_GUARD_MISSING, "a text resource that is not cached");
        return true;
    }
    psp_set_args(res, psp_read32(rec + 8));
    return !psp_call_site(ui_dialogs::DISCARD_TEXT_OBJECT, fn, site + 1);
}

// Attribute pair (0.8, 1.0), then (optionally) the position, then the layout.
bool place(uint32_t t, bool pair, bool position, uint32_t x, uint32_t y, uint32_t depth, uint32_t fn, uint32_t site) {
    // The caller must already have lowered sp by kFrame, because up to three floats are written at
    // sp + 0. Call sites are numbered from `site` with a fixed place for each call, even when a
    // part is skipped.
    const uint32_t sp = psp_cpu.gpr[PSP_SP];
    if (pair) {
        psp_write_f32(sp, 0.8f);
        psp_write_f32(sp + 4, 1.0f);
        psp_set_args(t, sp);
        if (psp_call_site(ui_text::SET_SCALE, fn, site)) return false;
    }
    if (position) {
        psp_write_f32(sp, (float)(int32_t)x);
        psp_write_f32(sp + 4, (float)(int32_t)y);
        psp_write_f32(sp + 8, depth_z(depth));
        psp_set_args(t, sp);
        if (psp_call_site(ui_text::SET_POSITION, fn, site + 1)) return false;
    }
    psp_set_args(t);
    return !psp_call_site(ui_text::APPLY, fn, site + 2);
}

bool show(uint32_t t, uint32_t on, uint32_t fn, uint32_t site) {
    psp_set_args(t, on);
    return !psp_call_site(ui_text::SET_SHOWN, fn, site);
}

bool missing(uint32_t t) {
    if (t != 0) return false;
    fb_guard(FB_GUARD_MISSING, "a text element that is missing");
    return true;
}

} // namespace

// ---- name labels ------------------------------------------------------------------------------
void psp_func_0007E3CC() {
    // Creates a name label hidden. psp_func_0007E648 shows it later, once the fader bit is clear
    // and the flag word is set.
    constexpr uint32_t kFn = 0x0007E3CC;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], i = r[PSP_A0], x = r[PSP_A1], y = r[PSP_A2], depth = r[PSP_A3];
    if (!slot_ok(i)) { psp_return(); return; }
    const uint32_t rec = record(FB_LABELS, i);
    write_record(rec, 0x8F87AFF1 + i, x, y, depth);
    psp_write32(rec + 72, 0xFFFFFFFF);
    psp_write_f32(rec + 64, 0.0f);
    psp_write_f32(rec + 68, 0.0f);
    psp_write_f32(rec + 28, 0.0f);
    psp_write_f32(rec + 32, 0.0f);
    // Play state 2 takes the text by its name word from the player record. In other states the
    // name is a string in the peer table, at the 32-byte entry of the slot that the link layer
    // returns for this player.
    if (psp_read8(fb_context() + PC_STATE + PSR_PLAY_STATE) == 2) {
        psp_write32(rec + 12,
                    psp_read32(data_progress::globals::PLAYER_RECORDS + 24 +
                               data_progress::progress_model::PLAYER_RECORD_SIZE * i));
        psp_set_args(sys::globals::RESOURCE_CACHE, rec);
        if (psp_call_site(ui_dialogs::PLACE_TEXT_BY_NAME, kFn, 1)) return;
    } else {
        psp_write32(rec + 12, 0);
        psp_set_args(multiplayer_adhoc::globals::LINK_LAYER, i);
        if (psp_call_site(multiplayer_adhoc::SLOT_OF_PLAYER, kFn, 2)) return;
        psp_set_args(sys::globals::RESOURCE_CACHE, rec, data_progress::globals::PEER_NAMES + 32 * psp_v0());
        if (psp_call_site(ui_dialogs::PLACE_TEXT, kFn, 3)) return;
    }
    uint32_t t = 0;
    if (!find_element(rec, kFn, 4, &t)) return;
    // The pointer is stored even when it is 0, which makes the later label calls stop at their
    // missing-element check.
    psp_write32(FB_LABELS + FB_STATIC_POINTERS + 4 * i, t);
    if (!missing(t)) {
        r[PSP_SP] -= kFrame;
        if (!place(t, true, false, 0, 0, 0, kFn, 6)) return;
        if (!show(t, 0, kFn, 9)) return;
        r[PSP_SP] += kFrame;
    }
    psp_write32(FB_LABELS + 4 * i, 1);
    psp_return_to(ra);
}

void psp_func_0007E648() {
    constexpr uint32_t kFn = 0x0007E648;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], i = r[PSP_A0], x = r[PSP_A1], y = r[PSP_A2], depth = r[PSP_A3];
    if (!slot_ok(i)) { psp_return(); return; }
    uint32_t t = element(FB_LABELS, i);
    if (missing(t)) { psp_return(); return; }
    // Fader bit 2 keeps the label hidden during a fade, and a flag of 0 keeps it hidden after
    // psp_func_0007E710 switched it off. The position is updated in either case.
    if ((psp_read32(sys::globals::FADER) & 0x2) == 0 && psp_read32(FB_LABELS + 4 * i) != 0) {
        if (!show(t, 1, kFn, 1)) return;
        // The pointer is read again because a guest call came in between. From here on the return
        // must use the saved ra.
        t = element(FB_LABELS, i);
        if (missing(t)) { psp_return_to(ra); return; }
    }
    r[PSP_SP] -= kFrame;
    if (!place(t, false, true, x, y, depth, kFn, 1)) return;
    r[PSP_SP] += kFrame;
    psp_return_to(ra);
}

void psp_func_0007E710() {
    const uint32_t ra = psp_cpu.gpr[PSP_RA], i = psp_cpu.gpr[PSP_A0], on = psp_cpu.gpr[PSP_A1];
    if (!slot_ok(i)) { psp_return(); return; }
    const uint32_t t = element(FB_LABELS, i);
    if (!missing(t) && !show(t, on, 0x0007E710, 1)) return;
    // The flag is stored even without an element. With 0 here, the next psp_func_0007E648 does not
    // turn the label on again.
    psp_write32(FB_LABELS + 4 * i, on);
    psp_return_to(ra);
}

void psp_func_0007E5B0() {
    constexpr uint32_t kFn = 0x0007E5B0;
    const uint32_t ra = psp_cpu.gpr[PSP_RA];
    const uint32_t ctrl_roster = fb_context() + PC_CONFIG;
    // The loop bound is read from the config record on each pass, and a fifth player ends the loop
    // at the slot check.
    for (int32_t k = 0; k < (int32_t)psp_read32(ctrl_roster + play_context::play_config_record::LINK_WORD); ++k) {
        if (!slot_ok((uint32_t)k)) break;
        if (!delete_element(record(FB_LABELS, (uint32_t)k), kFn, 1)) return;
        psp_preempt_check();
    }
    psp_return_to(ra);
}

// ---- status panels ----------------------------------------------------------------------------
void psp_func_0007E7E8() {
    // Creates a panel for slot i and shows it at once. If the flag is already 1 nothing happens,
    // so a panel must be deleted before it can be given another text.
    constexpr uint32_t kFn = 0x0007E7E8;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], i = r[PSP_A0], x = r[PSP_A1], y = r[PSP_A2], k = r[PSP_A3] & 0xFF;
    const uint32_t depth = r[PSP_T0];
    if (!slot_ok(i)) { psp_return(); return; }
    if (psp_read32(FB_PANELS + 4 * i) == 1) { psp_return(); return; }
    const uint32_t rec = record(FB_PANELS, i);
    write_record(rec, 0xF2A3C53D + i, x, y, depth);
    // Index 255 selects one fixed text name; any other k picks word k of the player's record.
    psp_write32(rec + 12,
                k == 255 ? 0xAB1BDC07u
                         : psp_read32(data_progress::globals::PLAYER_RECORDS +
                                      data_progress::progress_model::PLAYER_RECORD_SIZE * i + 4 * k));
    psp_write32(rec + 72, 0xFF000000);
    psp_set_args(sys::globals::RESOURCE_CACHE, rec);
    if (psp_call_site(ui_dialogs::PLACE_TEXT_BY_NAME, kFn, 1)) return;
    uint32_t t = 0;
    if (!find_element(rec, kFn, 2, &t)) return;
    psp_write32(FB_PANELS + FB_STATIC_POINTERS + 4 * i, t);
    if (!missing(t)) {
        r[PSP_SP] -= kFrame;
        if (!place(t, true, false, 0, 0, 0, kFn, 4)) return;
        if (!show(t, 1, kFn, 7)) return;
        r[PSP_SP] += kFrame;
    }
    psp_write32(FB_PANELS + 4 * i, 1);
    psp_return_to(ra);
}

void psp_func_0007EACC() {
    constexpr uint32_t kFn = 0x0007EACC;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], i = r[PSP_A0], x = r[PSP_A1], y = r[PSP_A2], depth = r[PSP_A3];
    if (!slot_ok(i)) { psp_return(); return; }
    // A panel that was not created, or was deleted since, is ignored here, so the caller may move
    // all slots without checking.
    if (psp_read32(FB_PANELS + 4 * i) == 0) { psp_return(); return; }
    const uint32_t t = element(FB_PANELS, i);
    if (missing(t)) { psp_return(); return; }
    r[PSP_SP] -= kFrame;
    if (!place(t, true, true, x, y, depth, kFn, 1)) return;
    r[PSP_SP] += kFrame;
    psp_return_to(ra);
}

void psp_func_0007EA50() {
    const uint32_t ra = psp_cpu.gpr[PSP_RA], i = psp_cpu.gpr[PSP_A0];
    if (!slot_ok(i)) { psp_return(); return; }
    if (psp_read32(FB_PANELS + 4 * i) == 0) { psp_return(); return; }
    if (!delete_element(record(FB_PANELS, i), 0x0007EA50, 1)) return;
    // Cleared after the delete succeeded, which lets psp_func_0007E7E8 create the panel again.
    psp_write32(FB_PANELS + 4 * i, 0);
    psp_return_to(ra);
}

void psp_func_0007E994() {
    constexpr uint32_t kFn = 0x0007E994;
    const uint32_t ra = psp_cpu.gpr[PSP_RA];
    for (int32_t k = 0; k < (int32_t)psp_read32(fb_context() + PC_CONFIG + play_context::play_config_record::LINK_WORD);
         ++k) {
        if (!slot_ok((uint32_t)k)) break;
        if (psp_read32(FB_PANELS + 4 * (uint32_t)k) != 0) {
            if (!delete_element(record(FB_PANELS, (uint32_t)k), kFn, 1)) return;
            psp_write32(FB_PANELS + 4 * (uint32_t)k, 0);
        }
        psp_preempt_check();
    }
    psp_return_to(ra);
}

// ---- event code step -----------------------------------------------------------------------
void psp_func_0007E1D0() {
    const uint32_t ra = psp_cpu.gpr[PSP_RA], code = psp_cpu.gpr[PSP_A0];
    if (psp_call_site(play_aux::LINK_SEND_ALL, 0x0007E1D0, 1,
                      {psp_read32(play_scene::globals::SUBOBJECT_SLOT_12), 5, code, 0, 0, 0, 0}))
        return;
    psp_return_to(ra);
}

void psp_func_0007E20C() {
    // Takes the pending code of slot i, files it in the newest tally row and returns it in v0. In
    // play state 1 the local player's code is also sent over the link, except code 4.
    const uint32_t ra = psp_cpu.gpr[PSP_RA], i = psp_cpu.gpr[PSP_A0] & 0xFF;
    uint32_t* r = psp_cpu.gpr;
    if (!slot_ok(i)) { r[PSP_V0] = 0; psp_return(); return; }
    const uint32_t slot = FB_EVENT_SLOTS + 8 * i;
    const uint32_t b = psp_read8(slot);
    // The code is consumed before the row check. With no row yet it is returned to the caller but
    // neither filed nor sent.
    psp_write8(slot, 0);
    const uint32_t n = psp_read32(FB_ROWS);
    if (n == 0 || n > 12) {
        if (n > 12) fb_guard(FB_GUARD_SLOT, "a tally row count past the twelve rows");
        r[PSP_V0] = b;
        psp_return();
        return;
    }
    // Row n - 1 is the one that psp_func_00081150 added last; n = 1 gives the first row at +0x2C.
    const uint32_t row = FB_TALLY + 0x2C + FB_TALLY_SIZE * i + 8 * (n - 1);
    // Both halfwords are cleared before the switch, so a call without a pending code wipes what
    // was filed in this row earlier.
    psp_write16(row, 0);
    psp_write16(row + 2, 0);
    switch (b) {
    case 1: psp_write16(row, 4); break;
    case 2: psp_write16(row, 3); break;
    // The second halfword names the player as i + 1, negative for code 3. For i = 2, code 3 stores
    // 2 and -3, and code 4 stores 1 and 3.
    case 3: psp_write16(row, 2); psp_write16(row + 2, (uint16_t)(0u - (i + 1))); break;
    case 4: psp_write16(row, 1); psp_write16(row + 2, (uint16_t)(i + 1)); break;
    default: break;
    }
    if (b == 0) { r[PSP_V0] = 0; psp_return(); return; }
    const uint32_t pc = fb_context();
    if (psp_read8(pc + PC_STATE + PSR_PLAY_STATE) == 1 && i == psp_read32(pc + FBC_LOCAL) && b != 4) {
        psp_set_args(b);
        if (psp_call_fn_site(psp_func_0007E1D0, 0x0007E20C, 1)) return;
    }
    r[PSP_V0] = b;
    psp_return_to(ra);
}

// ---- anchored number display ---------------------------------------------------------------
void psp_func_0007E0CC() {
    // Builds a number element for `value`, ties it to the anchor object and returns it in v0, or 0
    // when none was made. The incoming a2 is not used.
    constexpr uint32_t kFn = 0x0007E0CC;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], el = r[PSP_A0], anchor = r[PSP_A1], value = r[PSP_A3];
    const uint32_t order = r[PSP_T0], ybase = r[PSP_T1];
    r[PSP_SP] -= kFrame;
    // The build call takes more arguments than the list below holds: `order` goes in t3 and 38 on
    // the stack. The frame must therefore stay lowered until the call is back.
    psp_write32(r[PSP_SP], 38);
    psp_set_arg_list({psp_read32(play_scene::globals::SUBOBJECT_SLOT_10), el, 6, value, 0, 37, 12});
    r[PSP_T3] = order;
    if (psp_call_site(play_aux::NUMBER_DISPLAY_BUILD, kFn, 1)) return;
    r[PSP_SP] += kFrame;
    const uint32_t e = psp_v0();
    if (e == 0) {
        fb_guard(FB_GUARD_MISSING, "no element for a number display");
        r[PSP_V0] = 0;
        psp_return_to(ra);
        return;
    }
    psp_write32(e + 12, anchor);
    for (uint32_t k = 0; k < 10; ++k) {
        const uint32_t d = psp_read32(e + 16 + 4 * k);
        // Ten digit slots are visited and empty ones skipped. The index k still counts the skipped
        // ones, so the digit in slot 3 is moved by 6 whatever lies before it.
        if (d == 0) continue;
        psp_write16(d + 480, (uint16_t)(psp_read16(d + 480) + 2 * k));
        psp_write32(d + 112, psp_read32(e + 12));
        psp_write16(d + 484, 46);
        psp_write16(d + 64, (uint16_t)(psp_read16(anchor + 64) + 1));
        psp_write16(d + 486, (uint16_t)(ybase + 31));
        psp_set_args(psp_read32(gfx_bundles::globals::LAYER_TABLE + 148), d, 0);
        if (psp_call_site(gfx_display::UPDATE_OBJECT, kFn, 2)) return;
        psp_preempt_check();
    }
    r[PSP_V0] = e;
    psp_return_to(ra);
}
