// Digit displays: the builder that lays a value out as a row of digit
// display objects in a pooled DigitDisplay, the placed digit display that
// moves every digit to a point and colours its attached objects, and the
// part-number routine with the settings the judgement counts share.
//
// A place whose layer call gives no object stays empty (and takes no
// width); the value -2147483648 shows the digits of 2147483648. Without a
// free pool element the placed display returns 0 and touches no memory.
#include "guest/play/aux/aux.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/gfx/display/exports.h"
#include "guest/play/params/exports.h"
#include "guest/play/scene/exports.h"

namespace {

// Turns a number into a row of digit objects, in three layers of calls. The part-number routine
// picks layer, options and attribute, the placed display passes them on to the builder and then
// positions and colours what it made, and the builder fills the element's slots from the most
// significant place down. Arguments beyond the eighth travel on the guest stack, so each routine
// must write them at the bottom of its own frame before the call.
constexpr uint32_t kBuilder = 0x000864B4;
constexpr uint32_t kBuilderFrame = 112;
// The digits take ten words and the codes ten bytes, so offsets 0 to 49 are scratch and the saved
// arguments start at 52.
constexpr uint32_t kDigitsAt = 0, kCodesAt = 40, kAttrAt = 52, kSubAt = 56, kOptAt = 64, kLayerAt = 68,
                   kBuilderRa = 104;
constexpr uint32_t kBlank = 10, kEmpty = 15;
constexpr uint32_t kPlacedFrame = 32, kPlacedRa = 28;

uint32_t slot(uint32_t rec, uint32_t i) { return rec + DD_SLOTS + 4 * i; }

} // namespace

// Takes the number of places in A2 (0 means as many as the value needs) and the value in A3.
// Option bit 4 fills leading places with zeros, bit 2 aligns the row to the right and bit 1
// centres it. Returns the element, or 0 if the pool gave none.
void psp_func_000864B4() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], owner = r[PSP_A0], given = r[PSP_A1], value = r[PSP_A3];
    const uint32_t opt = r[PSP_T0] & 0xFFFF, layer = r[PSP_T1] & 0xFF, sub = r[PSP_T2], attr = r[PSP_T3];
    int32_t n = (int32_t)r[PSP_A2];
    r[PSP_SP] -= kBuilderFrame;
    const uint32_t sp = r[PSP_SP];
    // The ninth argument sits at the bottom of the caller's frame, which is kBuilderFrame above
    // the lowered stack pointer.
    const uint32_t priority = psp_read32(sp + kBuilderFrame);
    psp_write32(sp + kBuilderRa, ra);
    psp_write32(sp + kAttrAt, attr);
    psp_write32(sp + kSubAt, sub);
    psp_write32(sp + kOptAt, opt);
    psp_write32(sp + kLayerAt, layer);
    auto leave = [&](uint32_t v0) {
        r[PSP_SP] += kBuilderFrame;
        r[PSP_V0] = v0;
        psp_return_to(ra);
    };
    uint32_t rec = given;
    uint32_t site = 0;
    if (given != 0) {
        // A reused element must give up its old digits first. All ten slots are cleared, so a
        // shorter number leaves none of the longer one behind.
        for (uint32_t i = 0; i < DD_SLOT_COUNT; ++i) {
            const uint32_t o = psp_read32(slot(rec, i));
            if (o != 0) {
                psp_set_args(ax_bundle_of(o), o);
                if (psp_call_site(gfx_display::UNLINK_OBJECT, kBuilder, 1)) return;
            }
            psp_write32(slot(rec, i), 0);
        }
    } else {
        psp_set_args(psp_read32(owner + NC_POOL));
        if (psp_call_site(play_scene::POOL_TAKE_GROUP, kBuilder, 2)) return;
        rec = psp_v0();
        if (rec == 0) { leave(0); return; }
    }
    site = 2;
    // Digits, least significant first; the magnitude is taken unsigned.
    uint32_t m = (int32_t)value < 0 ? 0u - value : value;
    uint32_t k = 0;
    // Running the body before the test gives 0 one digit. No sign is kept, so -25 shows as 25.
    do {
        psp_write32(sp + kDigitsAt + 4 * k, m % 10);
        m /= 10;
        ++k;
    } while (m != 0 && k < 10);
    if (n == 0) n = (int32_t)k;
    // At most nine places are laid out. With ten digits the leading one is lost: 1234567890 shows
    // 234567890.
    if (n >= 10) n = 9;
    const uint32_t copies = k == 10 ? 9 : k;
    for (int32_t i = 0; i < 10; ++i)
        psp_write8(sp + kCodesAt + (uint32_t)i, i >= n ? kEmpty : (opt & 4) ? 0 : kBlank);
    // Digits go in from the right, and those that do not fit are dropped at the left. In four
    // places 57 becomes blank, blank, 5, 7, or 0, 0, 5, 7 with option bit 4, while 12345 becomes
    // 2345.
    for (int32_t j = 0; j < (int32_t)copies && n - 1 - j >= 0; ++j)
        psp_write8(sp + kCodesAt + (uint32_t)(n - 1 - j), psp_read32(sp + kDigitsAt + 4 * (uint32_t)j));
    int32_t width = 0;
    for (int32_t i = 0; i < n; ++i) {
        const uint32_t at = slot(rec, (uint32_t)i);
        psp_set_arg_list({gfx_bundles::globals::LAYER_TABLE, psp_read32(at), psp_read32(sp + kLayerAt),
                          psp_read32(sp + kSubAt), priority, 0, 0, 0});
        if (psp_call_site(gfx_bundles::LAYER_TABLE_MOVE, kBuilder, site + 1)) return;
        const uint32_t o = psp_v0();
        if (o == 0) {
            ax_guard(AX_GUARD_NO_OBJECT, "a digit place without an object");
            continue;
        }
        psp_write16(o + gfx_display::display_object::FLAGS, 0x0005);
        psp_write16(o + gfx_display::display_object::VALUE, psp_read32(sp + kAttrAt));
        // Each pivot is lowered by the width already laid out. Four digits with a RECT1_W of 256
        // are 16 wide each, so pivots starting at 0 become 0, -16, -32 and -48.
        psp_write16(o + gfx_display::display_object::PIVOT,
                    (uint32_t)((int16_t)psp_read16(o + gfx_display::display_object::PIVOT) - width));
        width += psp_quot((int32_t)psp_read32(o + gfx_display::display_object::RECT1_W), 16);
        psp_write32(at, o);
        const int32_t code = (int8_t)psp_read8(sp + kCodesAt + (uint32_t)i);
        if (code < 10) {
            // Digits lie 128 apart in POS, so a 7 selects 896. A blank gets flag 0x20 instead but
            // has already added its width, which keeps the columns fixed.
            psp_write32(o + gfx_display::display_object::POS, (uint32_t)code * 128);
        } else {
            psp_write32(o + gfx_display::display_object::POS, 0);
            psp_write16(o + gfx_display::display_object::FLAGS, 0x0025);
        }
        psp_preempt_check();
    }
    if (n > 0) {
        // Adds the shift to every pivot and takes off a part of that digit's own width. Continuing
        // the example with a width of 64, bit 2 turns the pivots into 48, 32, 16, 0, and bit 1
        // turns them into 24, 8, -8, -24.
        auto pass = [&](int32_t shift, int32_t divisor) {
            for (int32_t i = 0; i < n; ++i) {
                const uint32_t o = psp_read32(slot(rec, (uint32_t)i));
                if (o == 0) continue;
                psp_write16(o + gfx_display::display_object::PIVOT,
                            (uint32_t)((int16_t)psp_read16(o + gfx_display::display_object::PIVOT) + shift));
                const int32_t half = psp_quot((int32_t)psp_read32(o + gfx_display::display_object::RECT1_W), divisor);
                psp_write16(o + gfx_display::display_object::PIVOT,
                            (uint32_t)((int16_t)psp_read16(o + gfx_display::display_object::PIVOT) - half));
            }
        };
        const uint32_t o = psp_read32(sp + kOptAt);
        if (o & 2) pass(width, 16);
        if (o & 1) pass(psp_quot(width, 2), 32);
    }
    leave(rec);
}

// Takes x, y, options and layer in T0 to T3, and three more words on the caller's stack: sub,
// attribute and colour. A0 to A3 reach the builder unchanged.
void psp_func_00086864() {
    constexpr uint32_t kFn = 0x00086864;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], value = r[PSP_A3];
    const int32_t x = (int16_t)r[PSP_T0], y = (int16_t)r[PSP_T1];
    const uint32_t caller = r[PSP_SP];
    const uint32_t sub = psp_read32(caller + 0), attr = psp_read32(caller + 4), colour = psp_read32(caller + 8);
    r[PSP_SP] -= kPlacedFrame;
    const uint32_t sp = r[PSP_SP];
    psp_write32(sp + kPlacedRa, ra);
    // This is the builder's ninth argument, its priority.
    psp_write32(sp + 0, 45);
    // Options and layer must be read before T2 and T3 are overwritten, since the builder expects
    // them two registers lower.
    const uint32_t opt = r[PSP_T2] & 0xFFFF, layer = psp_s16(r[PSP_T3]);
    r[PSP_T0] = opt;
    r[PSP_T1] = layer;
    r[PSP_T2] = psp_s16(sub);
    r[PSP_T3] = attr;
    if (psp_call_fn_site(psp_func_000864B4, kFn, 1)) return;
    const uint32_t rec = psp_v0();
    if (rec == 0) {
        ax_guard(AX_GUARD_NO_ELEMENT, "a placed number without a pool element");
    } else {
        // The judgement count update compares against this value to decide whether a rebuild is
        // needed.
        psp_write32(rec + DD_VALUE, value);
        for (uint32_t i = 0; i < DD_SLOT_COUNT; ++i) {
            const uint32_t o = psp_read32(slot(rec, i));
            if (o == 0) continue;
            psp_write16(o + gfx_display::display_object::FLAGS,
                        psp_read16(o + gfx_display::display_object::FLAGS) | gfx_display::display_object::FLAG_NO_STEP);
            // Every digit is put at the same point less half its own size, and the pivots alone
            // spread the row. With x 100 and RECT1_W 256, PLACE is 92.
            psp_write16(o + gfx_display::display_object::PLACE,
                        (uint32_t)(x - psp_quot((int32_t)psp_read32(o + gfx_display::display_object::RECT1_W), 32)));
            psp_write16(o + gfx_display::display_object::PLACE_Y,
                        (uint32_t)(y - psp_quot((int32_t)psp_read32(o + gfx_display::display_object::RECT1_H), 32)));
            psp_set_args(ax_bundle_of(o), o, 0);
            if (psp_call_site(gfx_display::UPDATE_OBJECT, kFn, 2)) return;
            for (uint32_t e = psp_read32(o + gfx_display::display_object::CHILDREN); e != 0;
                 e = psp_read32(e + gfx_display::child_element::LINK)) {
                psp_write32(e + gfx_display::child_element::COLOUR, colour);
                psp_preempt_check();
            }
        }
    }
    r[PSP_SP] += kPlacedFrame;
    r[PSP_V0] = rec;
    psp_return_to(ra);
}

// Copies its arguments out of the registers first, because the two lookups below reuse them. V0 is
// left as the placed display set it, so the caller gets the element or 0.
void psp_func_000869B8() {
    constexpr uint32_t kFn = 0x000869B8;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], owner = r[PSP_A0], given = r[PSP_A1], places = r[PSP_A2], value = r[PSP_A3];
    const uint32_t colour = r[PSP_T0], x = psp_s16(r[PSP_T1]), y = psp_s16(r[PSP_T2]);
    r[PSP_SP] -= kPlacedFrame;
    const uint32_t sp = r[PSP_SP];
    psp_write32(sp + kPlacedRa, ra);
    psp_set_args(psp_read32(owner + NC_PART2));
    if (psp_call_fn_site(psp_func_00088B14, kFn, 1)) return;
    const uint32_t layer = psp_v0() & 0xFF;
    psp_set_args(psp_read32(owner + NC_PART2));
    if (psp_call_site(play_params::PART_NUMBER_PRIORITY, kFn, 2)) return;
    // Despite its name, this result is passed on as the sub argument; the priority is the fixed 45
    // set in the placed display.
    psp_write32(sp + 0, psp_v0());
    psp_write32(sp + 4, 63);
    psp_write32(sp + 8, colour);
    // Options 6 combine bits 2 and 4, right alignment with leading zeros, so a count of 37 in four
    // places reads 0037.
    if (psp_call_fn_site(psp_func_00086864, kFn, 3, {owner, given, places, value, x, y, 6, layer})) return;
    r[PSP_SP] += kPlacedFrame;
    psp_return_to(ra);
}

// The addresses up to 00086830 lie between the entries of the builder and the placed display, the
// last three between those of the placed display and the part-number routine.
AX_PIECE(00086518)
AX_PIECE(00086574)
AX_PIECE(000865E4)
AX_PIECE(0008664C)
AX_PIECE(00086688)
AX_PIECE(000866B0)
AX_PIECE(000866B4)
AX_PIECE(000866DC)
AX_PIECE(00086768)
AX_PIECE(00086788)
AX_PIECE(000867C8)
AX_PIECE(000867F0)
AX_PIECE(00086830)
AX_PIECE(000868E8)
AX_PIECE(00086968)
AX_PIECE(0008697C)
AX_LABEL(000865B8)
AX_LABEL(000865C0)
