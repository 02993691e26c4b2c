// The PlayHud's two text slots, the challenge caption that follows its
// animation's anchors, and the challenge panel shown at the start of a play.
#include "guest/play/lanes/lanes.h"
#include "guest/play/lanes/lanes_entries.h"
#include "guest/gfx/display/exports.h"
#include "guest/play/aux/exports.h"
#include "guest/play/scene/exports.h"
#include "guest/ui/dialogs/exports.h"
#include "guest/ui/text/exports.h"

// Fills, drives and releases two text slots of the HUD for two play elements: a caption whose
// texts follow anchors in its animation, and a panel whose texts are placed once and later hidden.
// Both fill a slot through psp_func_00078938 and release it through psp_func_00078C1C, and they
// share HUD_TEXTS_UP, which marks the slots as in use. The caption also records an owner number,
// so that another caption waits its turn. Throughout, a true result from a call helper means
// return at once, before the stack frame has been restored.
LN_TEXT_PIECES(LN_PIECE)

namespace {
constexpr uint32_t kSlotName0 = 0xB43B0F3C, kSlotName1 = 0xB43B0F3D;

uint32_t slot_request(uint32_t hud, uint32_t s) { return hud + HUD_SLOTS + ui_dialogs::text_placement::SIZE * s; }
// Builds the name hash from the digits, with the tens weighted by 31: 42 gives 0xD0C8A861 + 4 * 31
// + 2 = 0xD0C8A8DF. From 100 on a second base is used and only the last digit is added, so 107
// gives 0x484C67B7.
uint32_t part_hash(int32_t v) {
    if (v < 100) return 0xD0C8A861u + 31u * (uint32_t)(v / 10) + (uint32_t)(v % 10);
    return 0x484C67B0u + (uint32_t)(v % 10);
}
// A layout-object call that needs the object; a missing one is left out.
bool on_object(uint32_t target, uint32_t object, uint32_t a1, uint32_t ret) {
    if (object == 0) {
        ln_guard(LN_GUARD_NO_RECORD, "text step without its layout object");
        return false;
    }
    return psp_call_ret(target, ret, {object, a1, 0, 0, 0, 0, 0});
}
// The layout object of a slot, through its cache record; 0 when either is missing.
bool slot_object(uint32_t hud, uint32_t s, uint32_t r1, uint32_t r2, uint32_t* record, uint32_t* object) {
    const uint32_t req = slot_request(hud, s);
    if (psp_call_ret(
            ui_dialogs::CACHE_FIND_FONT, r1,
            {ui_dialogs::globals::RESOURCE_CACHE, psp_read32(req + ui_dialogs::text_placement::FONT), 0, 0, 0, 0, 0}))
        return true;
    *record = psp_v0();
    *object = 0;
    // A missing record is a normal outcome, reported as false with both outputs at 0; after a true
    // result the outputs must not be read.
    if (*record == 0) return false;
    if (psp_call_ret(ui_dialogs::FIND_TEXT_OBJECT, r2,
                     {*record, psp_read32(req + ui_dialogs::text_placement::OBJECT), 0, 0, 0, 0, 0}))
        return true;
    *object = psp_v0();
    return false;
}
} // namespace

// Fills slot a1 with the text for number a2 at the x, y halfwords a3 points to, then scales and
// centres the object and sets its visibility from t0. The caption passes 0 and shows the text
// later; the panel passes 1.
void psp_func_00078938() {
    constexpr uint32_t fn = 0x78938;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t hud = r[PSP_A0], s = r[PSP_A1], pair = r[PSP_A3], show = r[PSP_T0], ra = r[PSP_RA];
    const int32_t v = s16v(r[PSP_A2]);
    if (s > 1) {
        ln_guard(LN_GUARD_SLOT, "text slot other than 0 and 1");
        psp_return();
        return;
    }
    r[PSP_SP] -= 48;
    const uint32_t sp = r[PSP_SP];
    const uint32_t req = slot_request(hud, s);
    psp_write32(req + ui_dialogs::text_placement::TABLE, psp_read32(shell::globals::BOOT_HANDLES));
    psp_write32(req + ui_dialogs::text_placement::FONT, psp_read32(shell::globals::BOOT_GROUP));
    // Each slot has its own object key, so both texts can be found under one record. A nonzero key
    // also marks the slot as filled for psp_func_00078C1C.
    psp_write32(req + ui_dialogs::text_placement::OBJECT, s != 0 ? kSlotName1 : kSlotName0);
    psp_set_arg_list({psp_read32(play_scene::globals::SUBOBJECT_SLOT_7),
                      psp_read32(psp_read32(hud + HUD_SETTINGS) + PCR_PARAMETER_ROW), 0, 0, 0, 0, 0});
    if (psp_call_ret(play_aux::THEME_COLOUR, fn + 4)) return;
    psp_write32(req + ui_dialogs::text_placement::COLOUR, psp_v0());
    psp_write32(req + ui_dialogs::text_placement::NAME, part_hash(v));
    // The offset is minus half the box, 208 / 2 = 104 and 16 / 2 = 8, which centres the box on the
    // position.
    psp_write_f32(req + ui_dialogs::text_placement::BOX, 208.0f);
    psp_write_f32(req + ui_dialogs::text_placement::BOX_H, 16.0f);
    psp_write_f32(req + ui_dialogs::text_placement::OFFSET, -104.0f);
    psp_write_f32(req + ui_dialogs::text_placement::OFFSET_Y, -8.0f);
    psp_write_f32(req + ui_dialogs::text_placement::POSITION, (float)psp_read16(pair));
    psp_write_f32(req + ui_dialogs::text_placement::SCALE, 1.0f);
    psp_write_f32(req + ui_dialogs::text_placement::SCALE + 4, 1.0f);
    psp_write_f32(req + ui_dialogs::text_placement::POSITION_Y, (float)psp_read16(pair + 2));
    if (psp_call_ret(ui_dialogs::PLACE_TEXT_BY_NAME, fn + 8, {ui_dialogs::globals::RESOURCE_CACHE, req, 0, 0, 0, 0, 0}))
        return;
    uint32_t record = 0, object = 0;
    if (slot_object(hud, s, fn + 12, fn + 16, &record, &object)) return;
    // The request keeps a scale of 1.0; the narrower 0.9 by 1.0 is set on the placed object, from
    // a pair of floats in this frame.
    psp_write_f32(sp + 0, 0.9f);
    psp_write_f32(sp + 4, 1.0f);
    if (on_object(ui_text::SET_SCALE, object, sp, fn + 20)) return;
    if (on_object(ui_text::CENTRE_X, object, 0, fn + 24)) return;
    if (on_object(ui_text::APPLY, object, 0, fn + 28)) return;
    if (on_object(ui_text::SET_SHOWN, object, show, fn + 32)) return;
    r[PSP_SP] = sp + 48;
    psp_return_to(ra);
}

// Releases slot a1. A slot whose OBJECT is 0 is left as it is, so a second release does nothing.
void psp_func_00078C1C() {
    constexpr uint32_t fn = 0x78C1C;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t hud = r[PSP_A0], s = r[PSP_A1], ra = r[PSP_RA];
    if (s > 1) {
        ln_guard(LN_GUARD_SLOT, "text slot other than 0 and 1");
        psp_return();
        return;
    }
    const uint32_t req = slot_request(hud, s);
    if (psp_read32(req + ui_dialogs::text_placement::OBJECT) == 0) {
        psp_return();
        return;
    }
    if (psp_call_ret(
            ui_dialogs::CACHE_FIND_FONT, fn + 4,
            {ui_dialogs::globals::RESOURCE_CACHE, psp_read32(req + ui_dialogs::text_placement::FONT), 0, 0, 0, 0, 0}))
        return;
    const uint32_t record = psp_v0();
    if (record != 0) {
        if (psp_call_ret(ui_dialogs::DISCARD_TEXT_OBJECT, fn + 8,
                         {record, psp_read32(req + ui_dialogs::text_placement::OBJECT), 0, 0, 0, 0, 0}))
            return;
    } else {
        ln_guard(LN_GUARD_NO_RECORD, "text slot release without its cache record");
    }
    // Cleared even when the record was missing, so the slot counts as empty either way.
    psp_write32(req + ui_dialogs::text_placement::OBJECT, 0);
    psp_return_to(ra);
}

// ---- challenge caption ----------------------------------------------------------------------
namespace {
constexpr uint32_t CC_TIMER = 12, CC_ID = 14, CC_GEN = 18;
// Frame layout shared by psp_func_00078F80, which saves, and psp_func_00079250, which restores.
// The caption's working values take sp + 0 to sp + 19 and must stay below the first saved register
// at 44.
constexpr uint32_t CF_SIZE = 96, CF_F20 = 44, CF_S0 = 48, CF_FP = 80, CF_RA = 84;

bool caption(uint32_t hud, uint32_t e, uint32_t sp) {
    constexpr uint32_t fn = 0x78F80;
    const uint32_t state = psp_read32(hud + HUD_STATE);
    // While the texts are up, only the caption whose number matches the owner goes on. Another one
    // leaves here before its timer is advanced, so its time stands still while it waits.
    if (psp_read32(hud + HUD_TEXTS_UP) != 0 && s16at(hud + HUD_OWNER_GEN) != s16at(e + CC_GEN)) return false;
    psp_write32(state + play_context::play_state_record::CAPTION_BUSY, 1);
    psp_write16(e + CC_TIMER, psp_read16(e + CC_TIMER) + psp_read32(data_progress::globals::FRAME_STEP));
    // The first caption to find the slots free takes them: both are placed hidden at 0, 0 with the
    // same number, and their records and objects are kept in the HUD so that later steps need no
    // lookup.
    if (psp_read32(hud + HUD_TEXTS_UP) == 0) {
        for (uint32_t i = 0; i < 2; ++i) {
            psp_write16(sp + 0, 0);
            psp_write16(sp + 2, 0);
            psp_set_arg_list({hud, i, sx16(psp_read16(e + CC_ID)), sp, 0, 0, 0});
            if (psp_call_fn_ret(psp_func_00078938, fn + 4)) return true;
            uint32_t record = 0, object = 0;
            if (slot_object(hud, i, fn + 8, fn + 12, &record, &object)) return true;
            psp_write32(hud + HUD_CAPTION_RECORDS + 4 * i, record);
            psp_write32(hud + HUD_CAPTION_OBJECTS + 4 * i, object);
            psp_preempt_check();
        }
        psp_write32(hud + HUD_TEXTS_UP, 1);
        psp_write16(hud + HUD_OWNER_GEN, psp_read16(e + CC_GEN));
    }
    const uint32_t d = psp_read32(e + play_scene::play_element::OBJECT);
    for (uint32_t i = 0; i < 2; ++i) {
        psp_preempt_check();
        // Slot 0 follows the child labelled 0x801 and slot 1 the one labelled 0x802.
        const uint32_t b = ln_bundle_of(d), key = 0x801 + i;
        const uint32_t object = psp_read32(hud + HUD_CAPTION_OBJECTS + 4 * i);
        if (psp_call_ret(gfx_display::FIND_CHILD_BY_LABEL, fn + 16, {b, d, key, 1, 0, 0, 0})) return true;
        const uint32_t entry = psp_v0();
        psp_write32(hud + HUD_CAPTION_ENTRIES + 4 * i, entry);
        // Without its anchor the text is hidden but stays placed, so a later step can show it
        // again once the anchor is found.
        if (entry == 0) {
            if (on_object(ui_text::SET_SHOWN, object, 0, fn + 20)) return true;
            continue;
        }
        psp_write16(sp + 4, 0);
        psp_write16(sp + 6, 0);
        if (psp_call_ret(gfx_display::LABELLED_CHILD_POSITION, fn + 24, {b, d, key, sp + 4, 1, 0, 0})) return true;
        // The top byte of the word serves as alpha: 0x80FFFFFF gives 128. At 0 the text is hidden;
        // above that the same alpha goes into the text colour, so the text fades with its anchor.
        const uint32_t alpha = psp_read32(entry + 112) >> 24;
        if (alpha == 0) {
            if (on_object(ui_text::SET_SHOWN, object, 0, fn + 28)) return true;
            continue;
        }
        psp_write_f32(sp + 8, (float)s16at(sp + 4));
        psp_write_f32(sp + 12, (float)s16at(sp + 6));
        psp_write_f32(sp + 16, 0.0f);
        if (on_object(ui_text::SET_POSITION, object, sp + 8, fn + 32)) return true;
        if (object == 0) continue;
        psp_set_arg_list({psp_read32(play_scene::globals::SUBOBJECT_SLOT_7),
                          psp_read32(psp_read32(hud + HUD_SETTINGS) + PCR_PARAMETER_ROW), alpha, 0, 0, 0, 0});
        if (psp_call_ret(play_aux::THEME_TEXT_COLOUR, fn + 36)) return true;
        // Colour, then APPLY, then shown: the text is made visible only after its position and
        // colour for this step are set.
        if (on_object(ui_text::SET_COLOUR, object, psp_v0(), fn + 40)) return true;
        if (on_object(ui_text::APPLY, object, 0, fn + 44)) return true;
        if (on_object(ui_text::SET_SHOWN, object, 1, fn + 48)) return true;
    }
    // The timer wraps as a 16-bit value, as the game keeps it.
    if (s16at(e + CC_TIMER) >= 9600) {
        psp_write16(e + CC_TIMER, psp_read16(e + CC_TIMER) + 9600);
        psp_write16(d + gfx_display::display_object::FLAGS, psp_read16(d + gfx_display::display_object::FLAGS) & ~0x8u);
    }
    // Bit 0x2000 ends the caption. Flag and owner are cleared so that another caption can take the
    // slots, and the element goes back to the pool last, when nothing here needs it any more.
    if (psp_read16(d + gfx_display::display_object::FLAGS) & 0x2000) {
        psp_write32(hud + HUD_TEXTS_UP, 0);
        psp_write16(hud + HUD_OWNER_GEN, 0);
        for (uint32_t i = 0; i < 2; ++i) {
            if (psp_call_fn_ret(psp_func_00078C1C, fn + 52 + 4 * i, {hud, i, 0, 0, 0, 0, 0})) return true;
        }
        psp_write32(state + play_context::play_state_record::CAPTION_BUSY, 0);
        if (psp_call_ret(play_scene::POOL_GIVE_ELEMENT, 0x79250,
                         {psp_read32(hud + HUD_POOL), e, 0, 0, 0, 0, 0})) return true;
    }
    return false;
}
} // namespace

void psp_func_00079284() { ln_trampoline(psp_func_00078F80, 0x792A0); }

void psp_func_00078F80() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t hud = r[PSP_A0], e = r[PSP_A1];
    r[PSP_SP] -= CF_SIZE;
    const uint32_t sp = r[PSP_SP];
    psp_write_f32(sp + CF_F20, psp_cpu.fpr[20]);
    for (uint32_t i = 0; i < 8; ++i) psp_write32(sp + CF_S0 + 4 * i, r[PSP_S0 + i]);
    psp_write32(sp + CF_FP, r[PSP_FP]);
    psp_write32(sp + CF_RA, r[PSP_RA]);
    // When caption returns true the epilogue is left out, so sp still points at the frame that
    // holds the saved registers.
    if (caption(hud, e, sp)) return;
    psp_func_00079250();
}

// The caption's epilogue: f20, s0-s7, fp and ra back from its frame.
void psp_func_00079250() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t sp = r[PSP_SP];
    psp_cpu.fpr[20] = psp_read_f32(sp + CF_F20);
    for (uint32_t i = 0; i < 8; ++i) r[PSP_S0 + i] = psp_read32(sp + CF_S0 + 4 * i);
    r[PSP_FP] = psp_read32(sp + CF_FP);
    r[PSP_RA] = psp_read32(sp + CF_RA);
    r[PSP_SP] = sp + CF_SIZE;
    psp_return();
}

// ---- challenge panel ------------------------------------------------------------------------
namespace {
constexpr uint32_t CP_STARTED = 12, CP_PHASE = 13, CP_TIMER = 14, CP_END = 16;

// One step of the panel. In CP_PHASE 0 it comes in and is held; in CP_PHASE 1 it plays out, hides
// its texts and is released.
bool panel(uint32_t hud, uint32_t e, uint32_t sp) {
    constexpr uint32_t fn = 0x78C78;
    const uint32_t d = psp_read32(e + play_scene::play_element::OBJECT), state = psp_read32(hud + HUD_STATE),
                   settings = psp_read32(hud + HUD_SETTINGS);
    // The panel waits until bit 0x2 of the fader is clear, and its timer does not run meanwhile.
    if (psp_read8(e + CP_STARTED) == 0) {
        if (psp_read32(sys::globals::FADER) & 0x2) return false;
        psp_write8(e + CP_STARTED, 1);
        psp_write16(d + gfx_display::display_object::FLAGS, 0x403);
    }
    psp_write16(d + gfx_display::display_object::FLAGS, psp_read16(d + gfx_display::display_object::FLAGS) & ~0x400u);
    if (psp_call_ret(gfx_display::STEP_OBJECT, fn + 4, {ln_bundle_of(d), d, 0, 0, 0, 0, 0})) return true;
    psp_write16(d + gfx_display::display_object::FLAGS, psp_read16(d + gfx_display::display_object::FLAGS) | 0x400);
    for (uint32_t p = psp_read32(d + gfx_display::display_object::CHILDREN); p != 0;
         p = psp_read32(p + gfx_display::child_element::LINK)) {
        // Settings + 34 and + 38 act as switches: a nonzero value sets bit 0x2 on the matching
        // children. The pass is repeated after each STEP_OBJECT and does not clear the bit.
        const uint32_t id = psp_read16(psp_read32(p + gfx_display::child_element::RECORD) + 6);
        if (((id == 0x20B || id == 0x215) && s16at(settings + 38) != 0) ||
            ((id == 0x20C || id == 0x216) && s16at(settings + 34) != 0))
            psp_write16(p + gfx_display::child_element::FLAGS, psp_read16(p + gfx_display::child_element::FLAGS) | 0x2);
        psp_preempt_check();
    }
    if ((int8_t)psp_read8(e + CP_PHASE) == 0) {
        psp_write16(e + CP_TIMER, psp_read16(e + CP_TIMER) + psp_read32(data_progress::globals::FRAME_STEP));
        // The texts are placed once, when the animation has reached 0x260 (608) and the slots are
        // free. Later steps do not move them, unlike the caption's.
        if (s32at(d + gfx_display::display_object::POS) >= 0x260 && psp_read32(hud + HUD_TEXTS_UP) == 0) {
            for (uint32_t s = 0; s < 2; ++s) {
                psp_write16(sp + 0, 0);
                psp_write16(sp + 2, 0);
                if (psp_call_ret(gfx_display::LABELLED_CHILD_POSITION, fn + 8,
                                 {ln_bundle_of(d), d, 0x801 + s, sp, 1, 0, 0})) return true;
                psp_set_arg_list({hud, s, sx16(psp_read16(settings + 36 + 4 * s)), sp, 1, 0, 0});
                if (psp_call_fn_ret(psp_func_00078938, fn + 12)) return true;
                psp_preempt_check();
            }
            psp_write32(hud + HUD_TEXTS_UP, 1);
        }
        if (s16at(e + CP_TIMER) < 5760) return false;
        // Held at 5760 while the play's phase is still 0 or less, so the 16-bit timer cannot run
        // out of its range during a long wait.
        psp_write16(e + CP_TIMER, 5760);
        if (s32at(state + PSR_PHASE) <= 0) return false;
        psp_write8(e + CP_PHASE, 1);
        // From here the animation gets the end stored in the element. Mask 0xDFF7 clears bits
        // 0x2000 and 0x8; a 0x2000 left set could pass the release test on the next step.
        psp_write32(d + gfx_display::display_object::END, sx16(psp_read16(e + CP_END)));
        psp_write16(d + gfx_display::display_object::FLAGS,
                    psp_read16(d + gfx_display::display_object::FLAGS) & 0xDFF7);
        return false;
    }
    // From 0xE00 (3584) on the texts are only hidden; their slots are released when bit 0x2000
    // comes up. Clearing HUD_TEXTS_UP keeps this from being repeated on each step.
    if (s32at(d + gfx_display::display_object::POS) >= 0xE00 && psp_read32(hud + HUD_TEXTS_UP) != 0) {
        for (uint32_t s = 0; s < 2; ++s) {
            uint32_t record = 0, object = 0;
            if (slot_object(hud, s, fn + 16, fn + 20, &record, &object)) return true;
            if (on_object(ui_text::SET_SHOWN, object, 0, fn + 24)) return true;
            psp_preempt_check();
        }
        psp_write32(hud + HUD_TEXTS_UP, 0);
    }
    if (psp_read16(d + gfx_display::display_object::FLAGS) & 0x2000) {
        for (uint32_t s = 0; s < 2; ++s) {
            if (psp_call_fn_ret(psp_func_00078C1C, fn + 28 + 4 * s, {hud, s, 0, 0, 0, 0, 0})) return true;
        }
        psp_write8(state + play_context::play_state_record::CHALLENGE_PANEL, 0);
        if (psp_call_ret(play_scene::POOL_GIVE_ELEMENT, fn + 36,
                         {psp_read32(hud + HUD_POOL), e, 0, 0, 0, 0, 0})) return true;
    }
    return false;
}
} // namespace

void psp_func_00078F58() { ln_trampoline(psp_func_00078C78, 0x78F74); }

void psp_func_00078C78() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t hud = r[PSP_A0], e = r[PSP_A1], ra = r[PSP_RA];
    r[PSP_SP] -= 32;
    const uint32_t sp = r[PSP_SP];
    if (panel(hud, e, sp)) return;
    r[PSP_SP] = sp + 32;
    psp_return_to(ra);
}
