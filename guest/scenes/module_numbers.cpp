// The number display: a value as a row of up to nine digit objects in a
// record of the element pool, placed at a point, and the three labels
// (tempo, first bar, last bar) anchored on parts of the frame object.
#include "guest/scenes/module.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/gfx/display/exports.h"
#include "guest/play/scene/exports.h"

namespace {
// Turns a signed value into a row of digit objects held in the slots of one record. A label finds
// its anchor on the frame object and calls psp_func_000288D4, which has psp_func_00028524 create
// the digits and set their pivots, then places them at the point and colours their children.
// Passing the same record again rebuilds the row, since its old objects are unlinked first;
// passing 0 takes a record from the pool. The record comes back in v0, or 0 if the pool gave none.
constexpr uint32_t kShow = 0x00028524, kPlaced = 0x000288D4;
constexpr uint32_t kOptCentre = 1, kOptRight = 2, kOptZero = 4;
constexpr uint32_t kPriorityKey = 43;
// The placed number's frame: the show's ninth argument at sp+0.
constexpr uint32_t kPlacedFrame = 16;
// A label's frame: three stack arguments at sp+0, the anchor pair at sp+16.
constexpr uint32_t kLabelFrame = 32, kLabelPair = 16;

// Each object is unlinked through the bundle of its own layer, and its slot is cleared only
// afterwards. True means the run is unwinding, with the remaining slots untouched.
bool unlink_slots(uint32_t record, uint32_t fn, uint32_t site) {
    for (uint32_t k = 0; k < NR_SLOT_COUNT; ++k) {
        const uint32_t slot = record + NR_SLOTS + 4 * k, obj = psp_read32(slot);
        if (obj == 0) continue;
        psp_set_args(mod_layer_bundle(psp_read8(obj + gfx_display::display_object::LT_LAYER)), obj);
        if (psp_call_site(gfx_display::UNLINK_OBJECT, fn, site)) return true;
        psp_write32(slot, 0);
    }
    return false;
}

void add_pivot(uint32_t obj, int32_t delta) {
    psp_write16(obj + gfx_display::display_object::PIVOT,
                (uint32_t)(mod_s16(obj + gfx_display::display_object::PIVOT) + delta));
}

// Label of a part of the frame object: value with three zero-filled
// positions centred on the part's point.
void label(uint32_t fn, uint32_t part, uint32_t element) {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], scene = r[PSP_A0], record = r[PSP_A1], value = r[PSP_A2];
    r[PSP_SP] -= kLabelFrame;
    const uint32_t sp = r[PSP_SP], pair = sp + kLabelPair;
    // Zeroed first, so a lookup that writes nothing leaves the point (0, 0).
    psp_write32(pair, 0);
    psp_set_args(mod_layer_bundle(0), psp_read32(scene + MS_FRAME), part, pair);
    r[PSP_T0] = 0;
    if (psp_call_site(gfx_display::LABELLED_CHILD_POSITION, fn, 1)) return;
    // Three positions with zero fill: 7 shows as 007, and 1234 loses its top digit and shows as
    // 234.
    psp_set_args(scene, record, 3, value);
    r[PSP_T0] = psp_s16(psp_read16(pair));
    r[PSP_T1] = psp_s16(psp_read16(pair + 2));
    r[PSP_T2] = kOptRight | kOptZero;
    r[PSP_T3] = 0;
    // Three stack words for the callee: the element, the word stored in each digit's VALUE, and
    // the colour of the digits' children.
    psp_write32(sp + 0, element);
    psp_write32(sp + 4, 0x3F);
    psp_write32(sp + 8, 0xFFFFFFFF);
    if (psp_call_fn_site(psp_func_000288D4, fn, 2)) return;
    r[PSP_SP] += kLabelFrame;
    psp_return_to(ra);
}
} // namespace

// A position that the layer table can give no object stays empty and adds
// nothing to the row's width.
void psp_func_00028524() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], scene = r[PSP_A0];
    uint32_t record = r[PSP_A1];
    const int32_t requested = (int32_t)r[PSP_A2];
    const int32_t value = (int32_t)r[PSP_A3];
    const uint32_t options = r[PSP_T0] & 0xFFFF, layer = r[PSP_T1] & 0xFF, element = r[PSP_T2];
    const uint32_t caller_word = r[PSP_T3], priority = psp_read32(r[PSP_SP]);
    if (record == 0) {
        psp_set_args(scene + MS_POOL);
        if (psp_call_site(play_scene::POOL_TAKE_GROUP, kShow, 1)) return;
        record = psp_v0();
        if (record == 0) {
            psp_return_to(ra);
            return;
        }
    } else if (unlink_slots(record, kShow, 2)) {
        return;
    }
    // Negating as unsigned keeps the lowest value in range: -2147483648 becomes 2147483648. Only
    // the magnitude is shown, without a sign.
    uint32_t magnitude = value < 0 ? 0u - (uint32_t)value : (uint32_t)value;
    int8_t digits[10];
    int32_t count = 0;
    // Lowest digit first. The body runs once even for 0, which gives one digit, and ten digits are
    // enough for a 32-bit magnitude.
    do {
        digits[count++] = (int8_t)(magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0 && count < 10);
    int32_t n = requested == 0 ? count : requested;
    // Keeps n within shown and the record's ten slots, so a ten-digit value loses its top digit. A
    // negative request leaves no positions at all.
    if (n >= 10) n = NR_MAX_SHOWN;
    int8_t shown[10];
    for (int32_t i = 0; i < n; ++i) shown[i] = (options & kOptZero) != 0 ? 0 : 10;
    // Fills from the right: 42 in five positions gives 10 10 10 4 2, where 10 marks a blank, or 0
    // 0 0 4 2 with kOptZero.
    for (int32_t pos = n - 1, d = 0; pos >= 0 && d < count; --pos, ++d) shown[pos] = digits[d];
    int32_t acc = 0;
    for (int32_t i = 0; i < n; ++i) {
        psp_set_args(gfx_bundles::globals::LAYER_TABLE, psp_read32(record + NR_SLOTS + 4 * (uint32_t)i), layer,
                     element);
        r[PSP_T0] = priority;
        r[PSP_T1] = 0;
        r[PSP_T2] = 0;
        if (psp_call_site(gfx_bundles::LAYER_TABLE_MOVE, kShow, 3)) return;
        const uint32_t obj = psp_v0();
        if (obj == 0) {
            mod_guard(MOD_GUARD_NO_OBJECT, "a number position without a display object");
            continue;
        }
        psp_write16(obj + gfx_display::display_object::FLAGS, 5);
        psp_write16(obj + gfx_display::display_object::VALUE, caller_word);
        // Lowers each pivot by the width of the digits before it. Three digits with a RECT1_W of
        // 256 are 16 wide, so they get 0, -16 and -32, and acc ends at 48.
        add_pivot(obj, -acc);
        acc += (int32_t)psp_read32(obj + gfx_display::display_object::RECT1_W) / 16;
        if (shown[i] < 10) {
            psp_write32(obj + gfx_display::display_object::POS, (uint32_t)shown[i] * 128);
        } else {
            // A blank keeps its object and has already been counted in acc, so the digits after it
            // stay in their columns.
            psp_write32(obj + gfx_display::display_object::POS, 0);
            psp_write16(obj + gfx_display::display_object::FLAGS, 0x25);
        }
        psp_write32(record + NR_SLOTS + 4 * (uint32_t)i, obj);
    }
    // Moves the whole row by its total width. For three digits 16 wide, the right pass adds 48 -
    // 16 and turns 0, -16, -32 into 32, 16, 0; the centre pass adds 24 - 8 and gives 16, 0, -16.
    for (uint32_t pass : {kOptRight, kOptCentre}) {
        if ((options & pass) == 0 || n <= 0) continue;
        for (int32_t i = 0; i < n; ++i) {
            const uint32_t obj = psp_read32(record + NR_SLOTS + 4 * (uint32_t)i);
            if (obj == 0) continue;
            const int32_t width = (int32_t)psp_read32(obj + gfx_display::display_object::RECT1_W);
            if (pass == kOptRight) {
                add_pivot(obj, acc);
                add_pivot(obj, -(width / 16));
            } else {
                add_pivot(obj, acc / 2);
                add_pivot(obj, -(width / 32));
            }
        }
    }
    r[PSP_V0] = record;
    psp_return_to(ra);
}

// Scene, record, position count and value pass straight through in a0 to a3, so nothing ahead of
// the inner call may change those registers.
void psp_func_000288D4() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], entry_sp = r[PSP_SP];
    const uint32_t value = r[PSP_A3];
    const int32_t x = (int16_t)r[PSP_T0], y = (int16_t)r[PSP_T1];
    const uint32_t options = r[PSP_T2], layer = r[PSP_T3];
    const uint32_t element = psp_read32(entry_sp), word = psp_read32(entry_sp + 4);
    const uint32_t child_word = psp_read32(entry_sp + 8);
    r[PSP_SP] -= kPlacedFrame;
    // Goes into this function's own frame, which leaves the caller's three stack words intact.
    psp_write32(r[PSP_SP], kPriorityKey);
    r[PSP_T0] = options;
    r[PSP_T1] = layer;
    r[PSP_T2] = element;
    r[PSP_T3] = word;
    if (psp_call_fn_site(psp_func_00028524, kPlaced, 1)) return;
    const uint32_t record = psp_v0();
    if (record != 0) {
        psp_write32(record + NR_VALUE, value);
        // Checks all ten slots although at most nine are filled; empty ones are skipped.
        for (uint32_t k = 0; k < NR_SLOT_COUNT; ++k) {
            const uint32_t obj = psp_read32(record + NR_SLOTS + 4 * k);
            if (obj == 0) continue;
            psp_write16(obj + gfx_display::display_object::FLAGS,
                        psp_read16(obj + gfx_display::display_object::FLAGS) | 0x400);
            // Takes half the digit's width off the point: x = 100 with a RECT1_W of 256 gives 92.
            psp_write16(obj + gfx_display::display_object::PLACE,
                        (uint32_t)(x - (int32_t)psp_read32(obj + gfx_display::display_object::RECT1_W) / 32));
            psp_write16(obj + gfx_display::display_object::PLACE_Y,
                        (uint32_t)(y - (int32_t)psp_read32(obj + gfx_display::display_object::RECT1_H) / 32));
            psp_set_args(mod_layer_bundle(psp_read8(obj + gfx_display::display_object::LT_LAYER)), obj, 0);
            if (psp_call_site(gfx_display::UPDATE_OBJECT, kPlaced, 2)) return;
            // Follows the child list until a zero link, giving each child the same colour word.
            for (uint32_t c = psp_read32(obj + gfx_display::display_object::CHILDREN); c != 0;
                 c = psp_read32(c + gfx_display::child_element::LINK)) {
                psp_write32(c + gfx_display::child_element::COLOUR, child_word);
                psp_preempt_check();
            }
        }
    }
    r[PSP_V0] = record;
    r[PSP_SP] += kPlacedFrame;
    psp_return_to(ra);
}

void psp_func_00028A28() { label(0x00028A28, 0x102, 0); }
// a3 is read before label runs, because label reuses that register for the address of the anchor
// pair.
void psp_func_000290C0() { label(0x000290C0, 0x103, psp_cpu.gpr[PSP_A3]); }
void psp_func_00029164() { label(0x00029164, 0x104, psp_cpu.gpr[PSP_A3]); }
