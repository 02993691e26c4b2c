// The refusal log of the slot-8 screen and the helpers its steps share.
#include "guest/menus/screen8/screen8.h"
#include "guest/register.h"
#include "guest/gfx/display/exports.h"
#include "guest/multiplayer/adhoc/exports.h"
#include "guest/ui/dialogs/exports.h"

namespace ms8 {

namespace {
uint32_t g_refused[GUARD_KINDS];
GuestHostState g_state(guards_reset);
} // namespace

void guard(Guard kind, const char* what) {
    // Only the first refusal of a kind is logged; later ones just raise its count, so a refusal
    // repeated each frame does not flood the log. guards_reset lets the message appear again.
    if (g_refused[kind]++ == 0) psp_log("screen8: %s; step refused\n", what);
}
uint32_t guard_count(Guard kind) { return g_refused[kind]; }
void guards_reset() {
    for (uint32_t& n : g_refused) n = 0;
}

// The label becomes a part index, the index a pair of signed halfwords in buf, and the pair the
// object's range. buf needs 4 bytes of guest memory and still holds the range afterwards, which
// steps 2 and 4 use for BASE_COPY.
bool select_anim(Sites& s, uint32_t bundle, uint32_t obj, uint32_t anim, uint32_t buf) {
    psp_set_args6(bundle, obj, anim);
    if (s.call(gfx_display::PART_INDEX_OF_LABEL)) return true;
    psp_set_args6(bundle, obj, psp_v0(), buf);
    if (s.call(gfx_display::PART_FRAME_RANGE)) return true;
    psp_set_args6(bundle, obj, psp_s16(psp_read16(buf)), psp_s16(psp_read16(buf + 2)));
    return s.call(gfx_display::SET_FRAME_RANGE);
}

void pin(uint32_t obj, uint32_t part, int32_t dx, int32_t dy) {
    // A missing anchor hides the object through its y alone; its x stays as it was.
    if (part == 0) {
        psp_write16(obj + gfx_display::display_object::PLACE_Y, HIDDEN_Y);
        return;
    }
    psp_write16(obj + gfx_display::display_object::PLACE, (uint32_t)(s16at(part + 200) - s16at(part + 168) + dx));
    psp_write16(obj + gfx_display::display_object::PLACE_Y, (uint32_t)(s16at(part + 202) - s16at(part + 170) + dy));
}

bool draw_peer_name(Sites& s, uint32_t label, uint32_t slot) {
    // A peer writes the record: a name without its terminator ends at the
    // record's 16 units here.
    uint32_t* r = psp_cpu.gpr;
    r[PSP_SP] -= 48;
    // The 48-byte frame leaves 40 bytes from here, enough for 16 units and a terminator, which
    // take 34.
    const uint32_t buf = r[PSP_SP] + 8,
                   from = data_progress::globals::PEER_NAMES + data_progress::globals::PEER_NAME_SIZE * slot;
    uint32_t k = 0;
    for (; k < data_progress::globals::PEER_NAME_UNITS; ++k) {
        const uint32_t u = psp_read16(from + 2 * k);
        psp_write16(buf + 2 * k, u);
        if (u == 0) break;
    }
    // k reaches the limit only when no zero was copied, so the terminator goes just behind the
    // sixteenth unit.
    if (k == data_progress::globals::PEER_NAME_UNITS) psp_write16(buf + 2 * k, 0);
    psp_set_args6(sys::globals::RESOURCE_CACHE, label, buf);
    const bool unwound = s.call(ui_dialogs::PLACE_TEXT);
    if (unwound) return true;
    r[PSP_SP] += 48;
    return false;
}

bool draw_name_label(Sites& s, uint32_t label, uint32_t player) {
    // In a linked game the player number is first turned into a slot, because the peer names are
    // stored by slot.
    if (linked()) {
        psp_set_args6(multiplayer_adhoc::globals::LINK_LAYER, player);
        if (s.call(multiplayer_adhoc::SLOT_OF_PLAYER)) return true;
        return draw_peer_name(s, label, psp_v0());
    }
    psp_set_args6(sys::globals::RESOURCE_CACHE, label);
    return s.call(ui_dialogs::PLACE_TEXT_BY_NAME);
}

} // namespace ms8
