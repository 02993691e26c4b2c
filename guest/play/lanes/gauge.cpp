// The gauge bar and its tip, the centre indicator and the opacity follower:
// play display elements of the PlayHud stepped by the element pool.
#include "guest/play/lanes/lanes.h"
#include "guest/play/lanes/lanes_entries.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/gfx/display/exports.h"
#include "guest/play/aux/exports.h"
#include "guest/play/draw/exports.h"
#include "guest/play/params/exports.h"
#include "guest/play/scene/exports.h"

// The four trampolines each take an element and pass it, with the PlayHud, to its step. The bar
// step turns a player's segment count into a frame position and, on its first run, sets up a
// second element for the tip, which from then on is stepped through its own trampoline. Both share
// the segment position in the play state record: the bar step hands its address to a position
// lookup, and the tip step places itself from it. The other two steps drive the alpha of their
// object, and the timed one gives its element back once it has faded out.
LN_HUD_PIECES(LN_PIECE)

namespace {
constexpr uint32_t BAR_TIP = 0xC, BAR_PLAYER = 0xD, BAR_LAST = 0x10, TIP_LOOK = 2, TIP_CALLBACK = 0x77724;
constexpr uint32_t CI_TIMER = 0xE, CI_INDEX = 0x17;
constexpr uint32_t kFull = 1920;

uint32_t segments(uint32_t state, uint32_t player) {
    return psp_read32(state + play_context::play_state_record::PLAYER_SEGMENTS +
                      play_context::play_state_record::PLAYER_SIZE * player);
}
// True means the caller has to return at once, and id is then left unwritten. The site number
// picks the return point: both callers pass 2, which gives fn + 8 between their calls at fn + 4
// and fn + 12.
bool tip_element(uint32_t hud, uint32_t fn, uint32_t site, uint32_t* id) {
    if (psp_call_ret(play_aux::THEME_PART0_LAYER, fn + 4 * site,
                     {psp_read32(hud + HUD_SUB7), 0, 0, 0, 0, 0, 0})) return true;
    *id = psp_v0();
    return false;
}
} // namespace

void psp_func_00077484() { ln_trampoline(psp_func_000771DC, 0x77484 + 4); }
void psp_func_00077724() { ln_trampoline(psp_func_000774AC, 0x77724 + 4); }
void psp_func_000784CC() { ln_trampoline(psp_func_000783A4, 0x784CC + 4); }
void psp_func_00078508() { ln_trampoline(psp_func_000784F4, 0x78508 + 4); }

// Expects the bar's display object to be in the element already. The return address is read first
// because the calls further down put their own in the register.
void psp_func_000771DC() {
    constexpr uint32_t fn = 0x771DC;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t hud = r[PSP_A0], e = r[PSP_A1], ra = r[PSP_RA];
    const uint32_t bar = psp_read32(e + play_scene::play_element::OBJECT), state = psp_read32(hud + HUD_STATE);
    if (psp_read8(e + BAR_TIP) == 0) {
        // Set before the pool is asked, so the tip is attempted once per bar element. If the pool
        // has none to give, the bar carries on without a tip.
        psp_write8(e + BAR_TIP, 1);
        if (psp_call_ret(play_scene::POOL_TAKE_ELEMENT, fn + 4, {psp_read32(hud + HUD_POOL), 0, 0, 0, 0, 0, 0})) return;
        const uint32_t tip = psp_v0();
        if (tip != 0) {
            uint32_t layer = 0;
            if (tip_element(hud, fn, 2, &layer)) return;
            if (psp_call_ret(play_params::GAUGE_TIP_ELEMENT, fn + 12,
                             {psp_read32(hud + HUD_SUB7), 0, 0, 0, 0, 0, 0})) return;
            if (psp_call_ret(gfx_bundles::LAYER_TABLE_MOVE, fn + 16,
                             {gfx_bundles::globals::LAYER_TABLE, 0, layer, psp_v0(), 0x3E, 0, 0}))
                return;
            const uint32_t o = psp_v0();
            if (o == 0) {
                ln_guard(LN_GUARD_NO_OBJECT, "gauge tip without a display object");
                // The element has no callback or object yet, so it goes straight back to the pool
                // instead of staying taken.
                if (psp_call_ret(play_scene::POOL_GIVE_ELEMENT, fn + 20,
                                 {psp_read32(hud + HUD_POOL), tip, 0, 0, 0, 0, 0})) return;
            } else {
                if (psp_read8(state + PSR_PLAY_STATE) == 0) ln_pivot(o);
                psp_write16(o + gfx_display::display_object::FLAGS, 0x25);
                // The tip's order value is one above the bar's, so a bar at 10 gets a tip at 11.
                // The tip step carries this value over when it replaces its object.
                psp_write16(o + gfx_display::display_object::VALUE,
                            (uint32_t)(s16at(bar + gfx_display::display_object::VALUE) + 1));
                psp_write32(tip + play_scene::play_element::OBJECT, o);
                psp_write32(tip + play_scene::play_element::UPDATE, TIP_CALLBACK);
                // Look 0 stands for the element fetched above. If the gauge already has 17
                // segments or more, the tip's own first step swaps it.
                psp_write16(tip + TIP_LOOK, 0);
                psp_write8(tip + BAR_PLAYER, psp_read8(e + BAR_PLAYER));
            }
        }
    }
    const uint32_t v = segments(state, psp_read8(e + BAR_PLAYER));
    // One segment is 1920 position units: 5 segments give 9600. The object is updated only when
    // this product differs from the stored position.
    const uint32_t a = v * kFull;
    if (a != psp_read32(bar + gfx_display::display_object::POS)) {
        psp_write32(bar + gfx_display::display_object::POS, a);
        if (psp_call_ret(gfx_display::UPDATE_OBJECT, fn + 24, {ln_bundle_of(bar), bar, 0, 0, 0, 0, 0})) return;
    }
    const uint32_t opacity = psp_read32(state + PSR_FRAME_OPACITY);
    for (uint32_t p = psp_read32(bar + gfx_display::display_object::CHILDREN); p != 0;
         p = psp_read32(p + gfx_display::child_element::LINK)) {
        // Bit 2 is taken off every child on each step. The block at the end puts it back on one
        // child, so it lasts until the next step.
        psp_write16(p + gfx_display::child_element::FLAGS, psp_read16(p + gfx_display::child_element::FLAGS) & 0xFFFD);
        const uint32_t d = psp_read32(p + gfx_display::child_element::NESTED);
        if (d != 0 && psp_read8(d + gfx_display::display_object::ALPHA) != opacity) {
            psp_write8(d + gfx_display::display_object::ALPHA, opacity & 0xFF);
            if (psp_call_ret(gfx_display::UPDATE_OBJECT, 0x773AC, {ln_bundle_of(d), d, bar, 0, 0, 0, 0})) return;
        }
        psp_preempt_check();
    }
    psp_write16(bar + gfx_display::display_object::FLAGS,
                psp_read16(bar + gfx_display::display_object::FLAGS) & ~0x20u);
    const int32_t n = (int32_t)v - 1;
    // With no segments n is -1 and the last index stays as it was. Otherwise n is the zero-based
    // index of the topmost segment, 4 for 5 segments, and the lookup runs only when it changes.
    if (n >= 0 && n != s32at(e + BAR_LAST)) {
        if (psp_call_ret(gfx_display::FIND_CHILD_BY_PART, fn + 28,
                         {ln_bundle_of(bar), bar, sx16((uint32_t)n), 0, 0, 0, 0})) return;
        const uint32_t part = psp_v0();
        if (part != 0) {
            psp_set_arg_list({ln_bundle_of(bar), part, state + play_context::play_state_record::SEGMENT_X, 0, 0, 0, 0});
            if (psp_call_ret(gfx_display::CHILD_POSITION, fn + 32)) return;
            psp_write16(part + gfx_display::child_element::FLAGS,
                        psp_read16(part + gfx_display::child_element::FLAGS) | 2);
        }
        psp_write32(e + BAR_LAST, (uint32_t)n);
    }
    psp_return_to(ra);
}

// Follows the gauge of the player copied from the bar element, and swaps between two looks at 17
// segments.
void psp_func_000774AC() {
    constexpr uint32_t fn = 0x774AC;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t hud = r[PSP_A0], t = r[PSP_A1], ra = r[PSP_RA];
    const uint32_t state = psp_read32(hud + HUD_STATE), player = psp_read8(t + BAR_PLAYER);
    uint32_t o = psp_read32(t + play_scene::play_element::OBJECT);
    if (o == 0) {
        ln_guard(LN_GUARD_NO_OBJECT, "gauge tip step without a display object");
        // No call has been made yet, so the return address register still holds the caller's
        // address and a plain return is enough.
        psp_return();
        return;
    }
    // Set before the segment test, so with an empty gauge the step ends with bit 0x20 still on.
    // Any other count clears it again below.
    psp_write16(o + gfx_display::display_object::FLAGS, psp_read16(o + gfx_display::display_object::FLAGS) | 0x20);
    int32_t v = (int32_t)segments(state, player);
    if (v <= 0) {
        psp_return();
        return;
    }
    if (psp_read8(state + PSR_PLAY_STATE) != 0) {
        // In a non-zero play state the position is computed here and replaces what the bar step's
        // lookup left: 16 segments give 271, 251 and 17 give 281, 247.
        psp_write16(state + play_context::play_state_record::SEGMENT_X, (uint32_t)(111 + 10 * v));
        psp_write16(state + play_context::play_state_record::SEGMENT_Y, v < 17 ? 251 : 247);
    }
    psp_write16(o + gfx_display::display_object::FLAGS, psp_read16(o + gfx_display::display_object::FLAGS) & ~0x20u);
    // Read before the layer move, which is given the current object and may answer with another
    // one. The new object gets this value back.
    const uint32_t order = psp_read16(o + gfx_display::display_object::VALUE);
    v = (int32_t)segments(state, player);
    const uint32_t look = psp_read16(t + TIP_LOOK);
    uint32_t source = 0, next = 0;
    // The stored look keeps the swap to the step that crosses the limit. Going from 16 to 17 loads
    // the high element and sets look 1, and falling back to 16 loads the normal one and sets look
    // 0.
    if (v < 17 && look == 1) source = play_params::GAUGE_TIP_ELEMENT, next = 0;
    else if (v >= 17 && look == 0) source = play_params::GAUGE_TIP_HIGH_ELEMENT, next = 1;
    if (source != 0) {
        if (psp_call_ret(source, fn + 4, {psp_read32(hud + HUD_SUB7), 0, 0, 0, 0, 0, 0})) return;
        const uint32_t id = psp_v0();
        uint32_t layer = 0;
        if (tip_element(hud, fn, 2, &layer)) return;
        if (psp_call_ret(gfx_bundles::LAYER_TABLE_MOVE, fn + 12,
                         {gfx_bundles::globals::LAYER_TABLE, o, layer, id, 0x3E, 0, 0}))
            return;
        o = psp_v0();
        // Stored even when it is 0, so that later steps stop at the object test at the top.
        psp_write32(t + play_scene::play_element::OBJECT, o);
        if (o == 0) {
            ln_guard(LN_GUARD_NO_OBJECT, "gauge tip rebuilt without a display object");
            psp_return_to(ra);
            return;
        }
        if (psp_read8(state + PSR_PLAY_STATE) == 0) ln_pivot(o);
        psp_write16(o + gfx_display::display_object::FLAGS, 0x25);
        psp_write16(o + gfx_display::display_object::VALUE, order);
        psp_write32(t + play_scene::play_element::UPDATE, TIP_CALLBACK);
        psp_write16(t + TIP_LOOK, next);
    }
    // Replaces the whole flag word, including the 0x25 given to a rebuilt object, so bit 0x20 is
    // off from here.
    psp_write16(o + gfx_display::display_object::FLAGS, 0xF);
    psp_write16(o + gfx_display::display_object::PLACE, psp_read16(state + play_context::play_state_record::SEGMENT_X));
    psp_write16(o + gfx_display::display_object::PLACE_Y,
                psp_read16(state + play_context::play_state_record::SEGMENT_Y));
    psp_return_to(ra);
}

// Fades the object in while its condition holds and out while it does not, using a timer kept
// between 0 and 1920.
void psp_func_000783A4() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t hud = r[PSP_A0], e = r[PSP_A1], ra = r[PSP_RA];
    const uint32_t o = psp_read32(e + play_scene::play_element::OBJECT), sub6 = psp_read32(hud + HUD_SUB6);
    const int32_t t = s16at(e + CI_TIMER);
    // Taken from the timer before this step moves it, so alpha runs one step behind. A timer of
    // 960 gives 127.
    psp_write8(o + gfx_display::display_object::ALPHA, (uint32_t)(t * 255 / (int32_t)kFull));
    const int32_t i = (int8_t)psp_read8(e + CI_INDEX);
    const uint32_t d = psp_read32(psp_read32(hud + HUD_PROGRESS) + 8);
    bool show;
    // A negative index tests flag 2 of the shared flags. An index from 0 up picks a 16-bit counter
    // that has to be above zero.
    if (i < 0) {
        if (psp_call_ret(play_draw::FLAGS_TEST, 0x783A4 + 4, {sub6, 0, 2, 0, 0, 0, 0})) return;
        show = psp_v0() != 0;
    } else {
        show = s16at(sub6 + 0x6A + 2 * (uint32_t)i) > 0;
    }
    if (show) {
        psp_write16(e + CI_TIMER, (uint32_t)t + d);
        if (s16at(e + CI_TIMER) >= (int32_t)kFull) psp_write16(e + CI_TIMER, kFull);
    } else {
        psp_write16(e + CI_TIMER, (uint32_t)t - d);
        if (s16at(e + CI_TIMER) <= 0) psp_write16(e + CI_TIMER, 0);
        // Alpha was written from the timer on entry and is 0 for values 0 to 7. An element whose
        // condition is false while its timer is still 0 therefore goes back on its first step.
        if (psp_read8(o + gfx_display::display_object::ALPHA) == 0) {
            if (psp_call_ret(play_scene::POOL_GIVE_ELEMENT, 0x783A4 + 8,
                             {psp_read32(hud + HUD_POOL), e, 0, 0, 0, 0, 0})) return;
        }
    }
    psp_return_to(ra);
}

// Copies the low byte of the frame opacity into the object's alpha on each step, without a change
// test or an object update.
void psp_func_000784F4() {
    const uint32_t hud = psp_cpu.gpr[PSP_A0], e = psp_cpu.gpr[PSP_A1];
    psp_write8(psp_read32(e + play_scene::play_element::OBJECT) + gfx_display::display_object::ALPHA,
               psp_read32(psp_read32(hud + HUD_STATE) + PSR_FRAME_OPACITY) & 0xFF);
    psp_return();
}
