// Page layout: the elements of a text object are replaced by those of one
// page of its composed text, found by counting page breaks, and laid out
// unit by unit until the page ends; and the next-page step.
//
// 80-byte frame: pen +0, cell box +12, cell position +20, cell size +24,
// position +28, the page +32; s0-s7 from +36, fp +68, ra +72. Registers:
// s2 = text, s0 = the page (then 1 for an icon tag), s4 = the position
// (then the unit), s3 = &cell box, s6 = &cell position, s5 = &cell size,
// fp = 7, s7 = 8, s1 = the cell's page (the break count in the scan).
#include "guest/ui/text/text.h"

namespace {

// Turns a page number into elements. A scan finds where the page starts, then a loop classifies
// each unit, measures its glyph or icon, asks whether the page is full, emits the element through
// psp_func_000085E4 and moves the pen. Position, pen and cell records stay in the guest frame,
// where the called routines get their addresses, so the body can be resumed at any of its labels.
// The result is 1 when no page follows and 0 otherwise. The next-page step only adds one to a page
// number and passes that result on.
constexpr uint32_t kFrame = 80, kSaveAt = 36;
enum : uint32_t { F_PEN = 0, F_BOX = 12, F_CELL_POS = 20, F_CELL_SIZE = 24, F_POS = 28, F_PAGE = 32 };

uint32_t* r = psp_cpu.gpr;
uint32_t sp() { return r[PSP_SP]; }
// Signed: a stored 0xFFFF reads as -1, and the tests below treat it as empty text.
int32_t length(uint32_t t) { return (int32_t)(int16_t)psp_read16(t + TXO_LENGTH); }
uint32_t pages(uint32_t t) { return psp_read8(t + TXO_PAGES); }
uint32_t text_unit(uint32_t t, uint32_t i) { return psp_read16(psp_read32(t + TXO_TEXT) + 2 * i); }
// Matches the four units "<PS>". The tests stop at the first mismatch, so later units are read
// only after a partial match.
bool page_break_at(uint32_t t, uint32_t i) {
    return text_unit(t, i) == 0x003C && text_unit(t, i + 1) == 0x0050 && text_unit(t, i + 2) == 0x0053 &&
           text_unit(t, i + 3) == 0x003E;
}
// Needs the frame to have been entered, as it restores the saved registers from it.
void leave_with(uint32_t v0) {
    r[PSP_V0] = v0;
    txt_frame_leave(kFrame, 8, kSaveAt);
    psp_return();
}

} // namespace

static void psp_body_0000893C(uint32_t entry) {
    uint32_t at = entry;
    for (;;) {
        // Read again on each dispatch. On a fresh call s2 still holds the caller's value here, so
        // the first case uses s2 directly and then continues instead of falling through, which
        // gives t the new text.
        const uint32_t t = r[PSP_S2];
        switch (at) {
        case 0x893C:
            txt_frame_enter(kFrame, 8, kSaveAt);
            r[PSP_S2] = r[PSP_A0];
            r[PSP_S0] = r[PSP_A1];
            // A page past the last reports "no further page" and leaves the present elements
            // alone.
            if (r[PSP_S0] >= pages(r[PSP_S2])) return leave_with(1);
            at = 0x89B4;
            continue;
        case 0x89B4:
            // The page already shown is not laid out again, except page 0, which always is. With 3
            // pages, page 1 returns 0 and page 2 returns 1.
            if (r[PSP_S0] != 0 && r[PSP_S0] == psp_read8(t + TXO_PAGE))
                return leave_with(r[PSP_S0] + 1 < pages(t) ? 0 : 1);
            [[fallthrough]];
        case 0x8A08:
            // Old elements go before any new one is emitted, because psp_func_000085E4 gives a
            // Sprite only to the element that brings the count to 1.
            if (psp_read32(t + TXO_COUNT) == 0) {
                at = 0x8A20;
                continue;
            }
            [[fallthrough]];
        case 0x8A0C:
            r[PSP_A0] = t;
            if (psp_call_fn_ret(psp_func_00007E74, 0x8A1C)) return;
            [[fallthrough]];
        case 0x8A1C:
        case 0x8A20: {
            const uint32_t box = sp() + F_BOX;
            for (uint32_t i = 0; i < 3; ++i) psp_write_f32(sp() + F_PEN + 4 * i, 0.0f);
            const float gx = psp_read_f32(t + TXO_GLYPH_SCALE), gy = psp_read_f32(t + TXO_GLYPH_SCALE + 4);
            // Spacing is scaled along with the cell: width 16, spacing 2 and scale 1.5 give 24 + 3
            // = 27. The height is built the same way from line spacing and cell height.
            const float aw = (float)psp_read16(t + TXO_CELL_W) * gx;
            const float as = (float)psp_read16(t + TXO_CHAR_SPACING) * gx;
            psp_write_f32(box, aw + as);
            const float ls = (float)psp_read16(t + TXO_LINE_SPACING) * gy;
            const float lh = (float)psp_read16(t + TXO_CELL_H) * gy;
            psp_write_f32(box + 4, ls + lh);
            psp_write32(sp() + F_CELL_POS, 0);
            psp_write32(sp() + F_CELL_SIZE, 0);
            // Kept in the frame because s0 is reused as the icon flag, while the page number is
            // needed again at 0x8C6C.
            psp_write32(sp() + F_PAGE, r[PSP_S0]);
            r[PSP_S3] = box;
            r[PSP_S6] = sp() + F_CELL_POS;
            r[PSP_S5] = sp() + F_CELL_SIZE;
            r[PSP_S4] = 0;
            // Page 0 starts at position 0, so it needs no scan.
            if (r[PSP_S0] == 0 || length(t) <= 0) {
                at = 0x8B28;
                continue;
            }
            r[PSP_S1] = 0;
            [[fallthrough]];
        }
        case 0x8ACC:
            // The scan: s4 = i, s1 = breaks counted.
            if ((int32_t)r[PSP_S4] >= length(t)) {
                // Too few breaks were found, so layout starts from the beginning of the text.
                r[PSP_S4] = 0;
                at = 0x8B28;
                continue;
            }
            if (!page_break_at(t, r[PSP_S4])) {
                at = 0x8B1C;
                continue;
            }
            r[PSP_S1] += 1;
            // Page n starts just after the n-th break. In "A<PS>B<PS>C" the breaks stand at 1 and
            // 6, so page 2 starts at 6 + 4 = 10, the "C".
            if (r[PSP_S1] >= r[PSP_S0]) {
                r[PSP_S4] += 4;
                at = 0x8B28;
                continue;
            }
            [[fallthrough]];
        case 0x8B18:
            // With the 1 added below, this skips all four units of a break that comes too early.
            r[PSP_S4] += 3;
            [[fallthrough]];
        case 0x8B1C:
            r[PSP_S4] += 1;
            psp_preempt_check();
            at = 0x8ACC;
            continue;
        case 0x8B28:
            psp_write32(sp() + F_POS, r[PSP_S4]);
            // 0x8B7C compares against these two registers, so they must be set before the unit
            // loop is entered.
            r[PSP_FP] = TXP_COLOUR_END;
            r[PSP_S7] = TXP_ICON;
            if ((int32_t)r[PSP_S4] >= length(t)) {
                at = 0x8C6C;
                continue;
            }
            [[fallthrough]];
        case 0x8B48:
            // Fetched before the call, which gets the position's address and may move it; a plain
            // character is then measured from this saved unit.
            r[PSP_S4] = text_unit(t, psp_read32(sp() + F_POS));
            psp_set_args(t, 1, psp_read32(t + TXO_TEXT), sp() + F_POS);
            r[PSP_T0] = sp() + F_PEN;
            r[PSP_T1] = r[PSP_S3];
            r[PSP_T2] = 0;
            if (psp_call_fn_ret(psp_func_00008010, 0x8B7C)) return;
            [[fallthrough]];
        case 0x8B7C: {
            const uint32_t v = r[PSP_V0];
            // Line and colour tags produce no element and go straight to the position step.
            if (v == TXP_LINE || v == TXP_COLOUR || v == r[PSP_FP]) {
                at = 0x8C44;
                continue;
            }
            if (v == TXP_END) {
                at = 0x8C6C;
                continue;
            }
            // An icon tag is measured by its own routine, using the text's icon value instead of
            // the unit. Both calls leave the font page in v0 and fill the same box, position and
            // size records.
            r[PSP_S0] = v == r[PSP_S7] ? 1 : 0;
            psp_set_args(t, r[PSP_S0] ? psp_read16(t + TXO_ICON) : r[PSP_S4], r[PSP_S3], r[PSP_S6]);
            r[PSP_T0] = r[PSP_S5];
            if (r[PSP_S0]) {
                if (psp_call_fn_ret(psp_func_000082D8, 0x8BC8)) return;
            } else if (psp_call_fn_ret(psp_func_0000838C, 0x8BCC)) {
                return;
            }
            [[fallthrough]];
        }
        case 0x8BC8:
        case 0x8BCC:
            r[PSP_S1] = r[PSP_V0];
            psp_set_args(t, 1, sp() + F_PEN, r[PSP_S3]);
            if (psp_call_fn_ret(psp_func_0000850C, 0x8BEC)) return;
            [[fallthrough]];
        case 0x8BEC:
            // Asked before emitting, so the unit that ends the page gets no element.
            if (r[PSP_V0] == 1) {
                at = 0x8C6C;
                continue;
            }
            [[fallthrough]];
        case 0x8BF4:
            psp_set_args(t, r[PSP_S1], sp() + F_PEN, r[PSP_S3]);
            r[PSP_T0] = r[PSP_S6];
            r[PSP_T1] = r[PSP_S5];
            if (psp_call_fn_ret(psp_func_000085E4, 0x8C04)) return;
            [[fallthrough]];
        case 0x8C04:
            // A zero element means its allocation failed; the mark is skipped, but the pen still
            // advances and layout goes on. The mark is set when the current colour differs from
            // the text's base colour.
            if (r[PSP_V0] != 0 && psp_read32(t + TXO_COLOUR) != psp_read32(t + TXO_BASE_COLOUR)) {
                if (!txt_set_bits(r[PSP_V0] + TXE_FLAGS, TXE_OWN_COLOUR, 1, 0x8C24)) return;
            }
            [[fallthrough]];
        case 0x8C24:
            // Advances by the width now in the cell box: from 54 with a width of 27 to 81.
            psp_write_f32(sp() + F_PEN, psp_read_f32(sp() + F_PEN) + psp_read_f32(r[PSP_S3]));
            [[fallthrough]];
        case 0x8C44:
            // Adds one whatever the unit was, so the further units of a longer tag have to be
            // passed by the classifying call.
            psp_write32(sp() + F_POS, psp_read32(sp() + F_POS) + 1);
            [[fallthrough]];
        case 0x8C54:
            if ((int32_t)psp_read32(sp() + F_POS) >= length(t)) {
                at = 0x8C6C;
                continue;
            }
            [[fallthrough]];
        case 0x8C58:
            psp_preempt_check();
            at = 0x8B48;
            continue;
        case 0x8C6C: {
            // Every way out of the unit loop comes here, so the page is recorded even if it got no
            // elements. The sum k + 1 is 32 bits wide and can't wrap at 255.
            const uint32_t k = psp_read32(sp() + F_PAGE) & 0xFF;
            psp_write8(t + TXO_PAGE, k);
            if (k + 1 < pages(t)) {
                at = 0x8CC0;
                continue;
            }
            return leave_with(1);
        }
        case 0x8CC0:
            return leave_with(0);
        default:
            psp_unresumable_entry(entry);
        }
    }
}

void psp_func_0000893C() { psp_body_0000893C(0x893C); }
// These entries start in the middle of the body and need the frame and saved registers as the
// earlier cases leave them.
void psp_func_00008ACC() { psp_body_0000893C(0x8ACC); }
void psp_func_00008B28() { psp_body_0000893C(0x8B28); }
void psp_func_00008B48() { psp_body_0000893C(0x8B48); }
void psp_func_00008C6C() { psp_body_0000893C(0x8C6C); }
void psp_func_00008CC0() { psp_body_0000893C(0x8CC0); }
#define TXT_LAYOUT_AT(a) void psp_at_##a() { psp_body_0000893C(0x##a); }
TXT_LAYOUT_AT(000089B4) TXT_LAYOUT_AT(00008A08) TXT_LAYOUT_AT(00008A0C) TXT_LAYOUT_AT(00008A1C)
TXT_LAYOUT_AT(00008A20) TXT_LAYOUT_AT(00008B18) TXT_LAYOUT_AT(00008B1C) TXT_LAYOUT_AT(00008B7C)
TXT_LAYOUT_AT(00008BC8) TXT_LAYOUT_AT(00008BCC) TXT_LAYOUT_AT(00008BEC) TXT_LAYOUT_AT(00008BF4)
TXT_LAYOUT_AT(00008C04) TXT_LAYOUT_AT(00008C24) TXT_LAYOUT_AT(00008C44) TXT_LAYOUT_AT(00008C54)
TXT_LAYOUT_AT(00008C58)
#undef TXT_LAYOUT_AT

// ---- next page: a0 text; 16-byte frame, s0 = text at +0, ra at +4 ---------------------------

static void psp_body_00008CF4(uint32_t entry) {
    // No loop is needed: the steps only run forward, so entry picks the starting point and the
    // rest falls through.
    switch (entry) {
    case 0x8CF4:
        psp_frame_enter(16, 1, 0, 4);
        r[PSP_S0] = r[PSP_A0];
        if (psp_call_fn_ret(psp_func_00008008, 0x8D04)) return;
        [[fallthrough]];
    case 0x8D04:
        // After the last page the layout's range check returns 1 and the text stays as it is.
        psp_set_args(r[PSP_S0], r[PSP_V0] + 1);
        if (psp_call_fn_ret(psp_func_0000893C, 0x8D10)) return;
        [[fallthrough]];
    case 0x8D10:
        // v0 is not set here, so the caller gets the layout's result.
        psp_frame_leave(16, 1, 0, 4);
        psp_return();
        return;
    default:
        psp_unresumable_entry(entry);
    }
}

void psp_func_00008CF4() { psp_body_00008CF4(0x8CF4); }
void psp_at_00008D04() { psp_body_00008CF4(0x8D04); }
void psp_at_00008D10() { psp_body_00008CF4(0x8D10); }
