// Text composition: a new text goes into a text object. The object is reset
// and given the caller's box; the text is copied into the object's own
// block with substitutions expanded, colour tags in one form and a page
// break inserted wherever the next cell no longer fits, and the first page
// is laid out on the way.
//
// 144-byte frame: the fallback text at +20, pen +32, cell box +44, cell
// position +52, cell size +56, i +60, the parser's output word +64, j +68,
// the text composed +72, its length +76; f20, f22, f24 at +80, s0-s7 from
// +92, fp +124, ra +128. Registers: s4 = text object, s0 = units written,
// s1 = their byte offset, s3 = the unit in hand, fp = &pen, s7 = &cell box,
// s2 = the heap, then the index where the element began, the cell's page or
// the colour kept around an icon; s5 = the caller's box record, then the
// substitution string; s6 = the caller's text, then the substitution's
// length or the icon's page; f20, f22 = the glyph scale, f24 = 0.0.
#include "guest/ui/text/text.h"
#include "guest/crt/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/dialogs/exports.h"

namespace {

constexpr uint32_t kFrame = 144;
// Locals sit in guest memory, not in C++ variables, for two reasons: the callees get the addresses
// of the pen, the boxes and the indices, and a run resumed at a later case finds them again.
enum : uint32_t {
    F_FALLBACK = 20, F_PEN = 32, F_BOX = 44, F_CELL_POS = 52, F_CELL_SIZE = 56, F_I = 60, F_OUT = 64,
    F_J = 68, F_TEXT = 72, F_LENGTH = 76, F_F20 = 80, F_SAVE = 92, F_FP = 124, F_RA = 128,
};
// A text of exactly 512 units is still composed; a longer one is replaced as a whole by the
// fallback, not cut short.
constexpr uint32_t kMaxLength = 512;
// This room takes what composing adds: page breaks of four units each and substitution strings
// longer than their tags. The allocation writes the same slack as a literal 512 bytes, so the two
// must change together.
constexpr uint32_t kSlack = 256; // units of room past the text's length
constexpr uint32_t kMaxSubstitution = 30;
constexpr uint32_t kPageWrap = 21;
// Three full stops, the end marker and the terminating zero; used for a null text and for one that
// is too long.
constexpr uint16_t kFallback[5] = {0x002E, 0x002E, 0x002E, TXT_END_MARKER, 0x0000};
// The units spell <PS>, the same four whether the break comes from the source text or from a cell
// that does not fit.
constexpr uint16_t kPageBreak[4] = {0x003C, 0x0050, 0x0053, 0x003E};

uint32_t* r = psp_cpu.gpr;
uint32_t sp() { return r[PSP_SP]; }
uint32_t frame(uint32_t off) { return psp_read32(sp() + off); }
void set_frame(uint32_t off, uint32_t v) { psp_write32(sp() + off, v); }

// f20, f22, f24 and s0-s7 are saved before the body loads its own values into them, since the
// caller expects them unchanged. Only the even float registers are stored, hence the step of two.
void enter() {
    r[PSP_SP] -= kFrame;
    for (int i = 0; i < 3; ++i) psp_write_f32(sp() + F_F20 + 4 * (uint32_t)i, psp_cpu.fpr[20 + 2 * i]);
    for (int i = 0; i < 8; ++i) psp_write32(sp() + F_SAVE + 4 * (uint32_t)i, r[PSP_S0 + i]);
    psp_write32(sp() + F_FP, r[PSP_FP]);
    psp_write32(sp() + F_RA, r[PSP_RA]);
}
// Everything is read relative to the lowered stack pointer, so sp must be raised last. ra has to
// be back before the psp_return that follows.
void leave() {
    for (int i = 0; i < 3; ++i) psp_cpu.fpr[20 + 2 * i] = psp_read_f32(sp() + F_F20 + 4 * (uint32_t)i);
    for (int i = 0; i < 8; ++i) r[PSP_S0 + i] = psp_read32(sp() + F_SAVE + 4 * (uint32_t)i);
    r[PSP_FP] = psp_read32(sp() + F_FP);
    r[PSP_RA] = psp_read32(sp() + F_RA);
    r[PSP_SP] += kFrame;
}

uint32_t obj() { return r[PSP_S4]; }

// Room for n more units in the block (the text's length + 256).
bool room(uint32_t n) {
    // The block holds length + 256 units: a text of 10 units gets 532 bytes, or 266 units, so with
    // 264 written room(2) passes and room(3) refuses. Callers ask before they write, because put
    // itself checks nothing, and a refusal ends the composition with what is already there.
    if (r[PSP_S0] + n <= frame(F_LENGTH) + kSlack) return true;
    txt_refuse(TXT_REFUSE_FULL, obj(), r[PSP_S0]);
    return false;
}
// s0 counts units and s1 bytes; they must move together so that s1 stays twice s0.
void put(uint32_t unit) {
    psp_write16(psp_read32(obj() + TXO_TEXT) + r[PSP_S1], unit);
    r[PSP_S0] += 1;
    r[PSP_S1] += 2;
}
// Needs four units of room, checked by the caller. The pen is not touched here: the placement
// check has already zeroed it when a cell did not fit, and an explicit break zeroes it itself.
void put_page_break() {
    for (uint16_t u : kPageBreak) put(u);
    psp_write8(obj() + TXO_PAGES, psp_read8(obj() + TXO_PAGES) + 1);
}
// The page count starts at 1 and grows with each break, so this turns false at the first one. From
// then on units are still written and measured for further breaks, but no cells are emitted.
bool first_page() { return psp_read8(obj() + TXO_PAGES) == 1; }
bool coloured() { return psp_read32(obj() + TXO_COLOUR) != psp_read32(obj() + TXO_BASE_COLOUR); }
// Adds the first float of the cell box, the advance, to the pen's x; y moves only in the placement
// check.
void advance_pen() {
    const uint32_t pen = r[PSP_FP];
    psp_write_f32(pen, psp_read_f32(pen) + psp_read_f32(r[PSP_S7]));
}
// The cell functions take a fifth argument in t0, the place for the cell's size.
void cell_args(uint32_t code) {
    psp_set_args(obj(), code, r[PSP_S7], sp() + F_CELL_POS);
    r[PSP_T0] = sp() + F_CELL_SIZE;
}
void check_args() { psp_set_args(obj(), 0, r[PSP_FP], r[PSP_S7]); }
void emit_args(uint32_t page) {
    psp_set_args(obj(), page, r[PSP_FP], r[PSP_S7]);
    r[PSP_T0] = sp() + F_CELL_POS;
    r[PSP_T1] = sp() + F_CELL_SIZE;
}
// The parser gets the address of the index, i or j, and the loops read it back from the frame
// afterwards, so any move it makes over a longer tag takes effect.
void parse_args(uint32_t text, uint32_t pos_at) {
    psp_set_args(obj(), 0, text, sp() + pos_at);
    r[PSP_T0] = r[PSP_FP];
    r[PSP_T1] = r[PSP_S7];
    r[PSP_T2] = sp() + F_OUT;
}
uint32_t text_unit(uint32_t i) { return psp_read16(frame(F_TEXT) + 2 * i); }

} // namespace

// A state machine over guest addresses. When a call reports an unwind, the body returns with the
// guest frame still in place, and the entry named after the call's return address later continues
// at that case. Each case must therefore take what it needs from guest registers or the frame; a
// C++ local does not survive across a call. Jumps set `at` and go round the loop, while
// neighbouring steps fall through.
static void psp_body_00009C60(uint32_t entry) {
    uint32_t at = entry;
    for (;;) {
        switch (at) {
        // ---- set-up ----
        case 0x9C60:
            enter();
            psp_cpu.fpr[20] = psp_read_f32(r[PSP_A3]);
            psp_cpu.fpr[22] = psp_read_f32(r[PSP_A3] + 4);
            psp_cpu.fpr[24] = 0.0f;
            for (uint32_t i = 0; i < 5; ++i) psp_write16(sp() + F_FALLBACK + 2 * i, kFallback[i]);
            // The arguments move to saved registers because the calls that follow may overwrite
            // a0-a3.
            r[PSP_S4] = r[PSP_A0];
            r[PSP_S5] = r[PSP_A2];
            r[PSP_S6] = r[PSP_A1];
            r[PSP_S2] = sys::globals::HEAP;
            if (psp_read32(obj() + TXO_COUNT) != 0) {
                r[PSP_A0] = obj();
                if (psp_call_fn_ret(psp_func_00007E74, 0x9CEC)) return;
            }
            [[fallthrough]];
        case 0x9CEC:
            r[PSP_A0] = obj();
            if (psp_call_fn_ret(psp_func_00009BE8, 0x9CF4)) return;
            [[fallthrough]];
        case 0x9CF4:
            psp_set_args(obj(), r[PSP_S5]);
            if (psp_call_fn_ret(psp_func_00009090, 0x9D00)) return;
            [[fallthrough]];
        case 0x9D00:
            // The scale has to be in the object before the first glyph or icon cell, since both
            // cell functions read it from there to work out the advance.
            psp_write_f32(obj() + TXO_GLYPH_SCALE, psp_cpu.fpr[20]);
            psp_write_f32(obj() + TXO_GLYPH_SCALE + 4, psp_cpu.fpr[22]);
            psp_write8(obj() + TXO_PAGES, 1);
            r[PSP_A0] = r[PSP_S6] != 0 ? r[PSP_S6] : sp() + F_FALLBACK;
            [[fallthrough]];
        case 0x9D14:
            set_frame(F_TEXT, r[PSP_A0]);
            if (psp_call_ret(crt::WIDE_STRLEN, 0x9D1C)) return;
            [[fallthrough]];
        case 0x9D1C:
            set_frame(F_LENGTH, r[PSP_V0]);
            if (r[PSP_V0] <= kMaxLength) {
                at = 0x9D38;
                continue;
            }
            set_frame(F_TEXT, sp() + F_FALLBACK);
            r[PSP_A0] = sp() + F_FALLBACK;
            if (psp_call_ret(crt::WIDE_STRLEN, 0x9D34)) return;
            [[fallthrough]];
        case 0x9D34:
            set_frame(F_LENGTH, r[PSP_V0]);
            [[fallthrough]];
        case 0x9D38:
            // 0xFFFF means no arena of its own. The same test guards the leave after the
            // allocation, so enter and leave stay paired around both the delete and the new block.
            if (psp_read16(obj() + TXO_ARENA) != 0xFFFF) {
                psp_set_args(r[PSP_S2], psp_read16(obj() + TXO_ARENA));
                if (psp_call_ret(sys::HEAP_ENTER_ARENA, 0x9D4C)) return;
            }
            [[fallthrough]];
        case 0x9D4C:
            psp_write16(obj() + TXO_LENGTH, 0);
            if (psp_read32(obj() + TXO_TEXT) == 0) {
                at = 0x9D68;
                continue;
            }
            psp_set_args(r[PSP_S2], psp_read32(obj() + TXO_TEXT));
            if (psp_call_ret(sys::HEAP_DELETE, 0x9D64)) return;
            [[fallthrough]];
        case 0x9D64:
            // Cleared at once so that the object does not keep the address of a freed block while
            // the new one is requested.
            psp_write32(obj() + TXO_TEXT, 0);
            [[fallthrough]];
        case 0x9D68:
            // Two bytes for each unit plus 512, which is the length + 256 units that room()
            // allows.
            psp_set_args(r[PSP_S2], frame(F_LENGTH) * 2 + 512, 0);
            if (psp_call_ret(sys::HEAP_ALLOC, 0x9D80)) return;
            [[fallthrough]];
        case 0x9D80:
            psp_write32(obj() + TXO_TEXT, r[PSP_V0]);
            if (psp_read16(obj() + TXO_ARENA) != 0xFFFF) {
                r[PSP_A0] = r[PSP_S2];
                if (psp_call_ret(sys::HEAP_LEAVE_ARENA, 0x9D94)) return;
            }
            [[fallthrough]];
        case 0x9D94: {
            const uint32_t t = obj(), pen = sp() + F_PEN, box = sp() + F_BOX;
            for (uint32_t i = 0; i < 3; ++i) psp_write_f32(pen + 4 * i, 0.0f);
            psp_write32(sp() + F_CELL_POS, 0);
            psp_write32(sp() + F_CELL_SIZE, 0);
            // The box starts with a plain cell's advance and line height: cell width 16, spacing 2
            // and scale 0.5 give 8 + 1 = 9. A font of fixed cells writes no advance of its own and
            // relies on this value; proportional glyphs and icons overwrite it. The cell functions
            // leave the line height alone.
            const float gx = psp_cpu.fpr[20], gy = psp_cpu.fpr[22];
            const float aw = (float)psp_read16(t + TXO_CELL_W) * gx;
            const float as = (float)psp_read16(t + TXO_CHAR_SPACING) * gx;
            psp_write_f32(box, aw + as);
            const float lh = (float)psp_read16(t + TXO_CELL_H) * gy;
            const float ls = (float)psp_read16(t + TXO_LINE_SPACING) * gy;
            psp_write_f32(box + 4, lh + ls);
            // Must be set before any cell is emitted, because coloured() compares against it. This
            // is also the last use of the caller's box record, which frees s5 for the substitution
            // string.
            psp_write32(t + TXO_BASE_COLOUR, psp_read32(r[PSP_S5] + 60));
            r[PSP_FP] = pen;
            r[PSP_S7] = box;
            // Zeroed before the checks below, so that both early exits store a length of 0.
            r[PSP_S0] = 0;
            r[PSP_S1] = 0;
            set_frame(F_I, 0);
            if (psp_read32(t + TXO_TEXT) == 0) {
                // No block to compose into: the text stays empty.
                txt_refuse(TXT_REFUSE_TEXT_BLOCK, t, frame(F_LENGTH) * 2 + 512);
                at = 0xA490;
                continue;
            }
            if (frame(F_LENGTH) == 0) {
                at = 0xA490;
                continue;
            }
            r[PSP_A0] = 0;
            at = 0x9E38;
            continue;
        }

        // ---- one element of the text: a0 = i ----
        case 0x9E38:
            set_frame(F_I, r[PSP_A0]);
            // s2 keeps where the element began, as the parser may move i; the colour and icon
            // cases read their tag's units relative to it.
            r[PSP_S2] = r[PSP_A0];
            r[PSP_S3] = text_unit(r[PSP_A0]);
            // Cleared so that a parse that leaves the output word alone cannot pass on the
            // previous element's value.
            set_frame(F_OUT, 0);
            parse_args(frame(F_TEXT), F_I);
            if (psp_call_fn_ret(psp_func_00008010, 0x9E6C)) return;
            [[fallthrough]];
        case 0x9E6C:
            // Line and end units are copied as they stand, without a cell or a pen step of their
            // own here.
            if (r[PSP_V0] == TXP_LINE) {
                if (!room(1)) { at = 0xA490; continue; }
                put(r[PSP_S3]);
                at = 0xA478;
                continue;
            }
            [[fallthrough]];
        case 0x9E94:
            if (r[PSP_V0] == TXP_END) {
                if (!room(1)) { at = 0xA490; continue; }
                put(r[PSP_S3]);
                at = 0xA478;
                continue;
            }
            [[fallthrough]];
        case 0x9EB4:
            if (r[PSP_V0] != TXP_SUBSTITUTION) {
                r[PSP_A0] = r[PSP_V0];
                at = 0xA054;
                continue;
            }
            psp_set_args(psp_read32(obj() + TXO_FONT), frame(F_OUT));
            if (psp_call_ret(ui_dialogs::FONT_TEXT_SLOT, 0x9EC8)) return;
            [[fallthrough]];
        case 0x9EC8:
            r[PSP_S5] = r[PSP_V0];
            // A slot without a string, or with one that is empty or longer than 30 units, writes
            // nothing: the tag disappears from the composed text.
            if (r[PSP_S5] == 0) {
                at = 0xA478;
                continue;
            }
            r[PSP_A0] = r[PSP_S5];
            if (psp_call_ret(crt::WIDE_STRLEN, 0x9EDC)) return;
            [[fallthrough]];
        case 0x9EDC:
            r[PSP_S6] = r[PSP_V0];
            if (r[PSP_S6] == 0 || r[PSP_S6] > kMaxSubstitution) {
                at = 0xA478;
                continue;
            }
            r[PSP_A0] = 0;
            [[fallthrough]];

        // ---- the substitution string, unit j = a0 ----
        case 0x9EF8:
            set_frame(F_J, r[PSP_A0]);
            r[PSP_S3] = psp_read16(r[PSP_S5] + 2 * r[PSP_A0]);
            // The parser's result is not looked at here: the unit goes on as a glyph whatever it
            // is, so tags inside a substitution string are not expanded.
            parse_args(r[PSP_S5], F_J);
            if (psp_call_fn_ret(psp_func_00008010, 0x9F24)) return;
            [[fallthrough]];
        case 0x9F24:
            cell_args(r[PSP_S3]);
            if (psp_call_fn_ret(psp_func_0000838C, 0x9F3C)) return;
            [[fallthrough]];
        case 0x9F3C:
            r[PSP_S2] = r[PSP_V0];
            check_args();
            if (psp_call_fn_ret(psp_func_0000850C, 0x9F54)) return;
            [[fallthrough]];
        case 0x9F54:
            if (r[PSP_V0] == 1) {
                // Four units for the break and one for the character, which is put at 0xA014
                // without another check. The placement check has set the pen to 0,0, so the
                // character opens the new page.
                if (!room(5)) { at = 0xA490; continue; }
                put_page_break();
                at = 0xA014;
                continue;
            }
            [[fallthrough]];
        case 0x9FCC:
            // Asked before the cell is emitted, so that no cell appears for a unit the block
            // cannot take.
            if (!room(1)) { at = 0xA490; continue; }
            if (!first_page()) {
                at = 0xA014;
                continue;
            }
            emit_args(r[PSP_S2]);
            if (psp_call_fn_ret(psp_func_000085E4, 0x9FF4)) return;
            [[fallthrough]];
        case 0x9FF4:
            // The emitter's result is the new element's address, or 0 when there is none to mark.
            // The flag is set only when the current colour differs from the base colour.
            if (r[PSP_V0] != 0 && coloured()) {
                if (!txt_set_bits(r[PSP_V0] + TXE_FLAGS, TXE_OWN_COLOUR, 1, 0xA014)) return;
            }
            [[fallthrough]];
        case 0xA014:
            put(r[PSP_S3]);
            advance_pen();
            r[PSP_A0] = frame(F_J) + 1;
            if (r[PSP_A0] < r[PSP_S6]) {
                psp_preempt_check();
                at = 0x9EF8;
                continue;
            }
            at = 0xA478;
            continue;

        // ---- results 0 and 4-8: a0 = the result ----
        case 0xA054:
            if (r[PSP_A0] == TXP_PAGE_BREAK) {
                if (!room(4)) { at = 0xA490; continue; }
                put_page_break();
                // No placement check ran for an explicit break, so the pen goes back to the top
                // left here.
                psp_write_f32(r[PSP_FP], psp_cpu.fpr[24]);
                psp_write_f32(r[PSP_FP] + 4, psp_cpu.fpr[24]);
                at = 0xA478;
                continue;
            }
            [[fallthrough]];
        case 0xA0E0:
            if (r[PSP_A0] == TXP_PLAIN) {
                at = 0xA36C;
                continue;
            }
            [[fallthrough]];
        case 0xA14C:
            if (r[PSP_A0] == TXP_COLOUR) {
                if (!room(4)) { at = 0xA490; continue; }
                // Brings a colour tag to four units, <C, the tag's third unit and >; a longer
                // source form that begins <C3 also becomes <C3>.
                put(0x003C);
                put(0x0043);
                put(text_unit(r[PSP_S2] + 2));
                put(0x003E);
                at = 0xA478;
                continue;
            }
            [[fallthrough]];
        case 0xA1B0:
            if (r[PSP_A0] == TXP_COLOUR_END) {
                if (!room(4)) { at = 0xA490; continue; }
                // Writes </C>.
                for (uint32_t u : {0x003Cu, 0x002Fu, 0x0043u, 0x003Eu}) put(u);
                at = 0xA478;
                continue;
            }
            [[fallthrough]];
        case 0xA20C:
            if (r[PSP_A0] != TXP_ICON) {
                at = 0xA36C;
                continue;
            }
            if (!room(4)) { at = 0xA490; continue; }
            // The icon's tag is copied before its cell is checked, so a break after it asks for
            // four units, not the five of the character path.
            for (uint32_t k = 0; k < 4; ++k) put(text_unit(r[PSP_S2] + k));
            cell_args(psp_read16(obj() + TXO_ICON));
            if (psp_call_fn_ret(psp_func_000082D8, 0xA290)) return;
            [[fallthrough]];
        case 0xA290:
            r[PSP_S6] = r[PSP_V0];
            check_args();
            if (psp_call_fn_ret(psp_func_0000850C, 0xA2A8)) return;
            [[fallthrough]];
        case 0xA2A8:
            if (r[PSP_V0] == 1) {
                if (!room(4)) { at = 0xA490; continue; }
                put_page_break();
                at = 0xA358;
                continue;
            }
            [[fallthrough]];
        case 0xA310:
            if (!first_page()) {
                at = 0xA358;
                continue;
            }
            // The start index is no longer needed, so s2 can hold the text's colour while the icon
            // is emitted in its own. An icon is flagged as having its own colour without comparing
            // it to the base.
            r[PSP_S2] = psp_read32(obj() + TXO_COLOUR);
            psp_write32(obj() + TXO_COLOUR, TXT_ICON_COLOUR);
            emit_args(r[PSP_S6]);
            if (psp_call_fn_ret(psp_func_000085E4, 0xA344)) return;
            [[fallthrough]];
        case 0xA344:
            if (r[PSP_V0] != 0) {
                if (!txt_set_bits(r[PSP_V0] + TXE_FLAGS, TXE_OWN_COLOUR, 1, 0xA354)) return;
            }
            [[fallthrough]];
        case 0xA354:
            // Puts the text's colour back; without this the following characters would take the
            // icon's. Paths that emitted no icon jump past this line, because s2 then still holds
            // an index, not a colour.
            psp_write32(obj() + TXO_COLOUR, r[PSP_S2]);
            [[fallthrough]];
        case 0xA358:
            advance_pen();
            at = 0xA478;
            continue;

        // ---- the character path ----
        case 0xA36C:
        case 0xA370:
            cell_args(r[PSP_S3]);
            if (psp_call_fn_ret(psp_func_0000838C, 0xA384)) return;
            [[fallthrough]];
        case 0xA384:
            r[PSP_S2] = r[PSP_V0];
            check_args();
            if (psp_call_fn_ret(psp_func_0000850C, 0xA39C)) return;
            [[fallthrough]];
        case 0xA39C:
            if (r[PSP_V0] == 1) {
                // Room for the break and for the character written at 0xA458, as in the
                // substitution loop.
                if (!room(5)) { at = 0xA490; continue; }
                put_page_break();
                at = 0xA458;
                continue;
            }
            [[fallthrough]];
        case 0xA410:
            if (!room(1)) { at = 0xA490; continue; }
            if (!first_page()) {
                at = 0xA458;
                continue;
            }
            emit_args(r[PSP_S2]);
            if (psp_call_fn_ret(psp_func_000085E4, 0xA438)) return;
            [[fallthrough]];
        case 0xA438:
            if (r[PSP_V0] != 0 && coloured()) {
                if (!txt_set_bits(r[PSP_V0] + TXE_FLAGS, TXE_OWN_COLOUR, 1, 0xA458)) return;
            }
            [[fallthrough]];
        case 0xA458:
            put(r[PSP_S3]);
            advance_pen();
            [[fallthrough]];

        // ---- the next element: i from the frame ----
        case 0xA478:
            // i comes from the frame, where the parser may have moved it to the end of a tag;
            // adding one then gives the next element.
            r[PSP_A0] = frame(F_I);
            [[fallthrough]];
        case 0xA47C:
            r[PSP_A0] = r[PSP_A0] + 1;
            if (r[PSP_A0] < frame(F_LENGTH)) {
                psp_preempt_check();
                at = 0x9E38;
                continue;
            }
            [[fallthrough]];

        // ---- the end ----
        case 0xA490:
            // Normal ends and refusals all arrive here, so the length is what was really written,
            // at most 512 + 256 = 768 units. No terminating zero is appended; readers have to go
            // by this length.
            psp_write16(obj() + TXO_LENGTH, r[PSP_S0]);
            // 768 units hold at most 192 breaks, so the byte cannot overflow from the breaks
            // written here. A count of 20 is kept; 21 or more is stored as 1.
            if (psp_read8(obj() + TXO_PAGES) >= kPageWrap) psp_write8(obj() + TXO_PAGES, 1);
            [[fallthrough]];
        case 0xA4A8:
            leave();
            psp_return();
            return;
        default:
            psp_unresumable_entry(entry);
        }
    }
}

// These entries and those made by the macro below all start the same body at their own address. An
// entry needs a matching case, or it ends in the unresumable branch.
void psp_func_00009C60() { psp_body_00009C60(0x9C60); }
void psp_func_00009E38() { psp_body_00009C60(0x9E38); }
void psp_func_00009EF8() { psp_body_00009C60(0x9EF8); }
void psp_func_0000A054() { psp_body_00009C60(0xA054); }
void psp_func_0000A478() { psp_body_00009C60(0xA478); }
void psp_func_0000A47C() { psp_body_00009C60(0xA47C); }
// The pasted leading zeros do not matter: 0x00009CEC is the case 0x9CEC.
#define TXT_COMPOSE_AT(a) void psp_at_##a() { psp_body_00009C60(0x##a); }
TXT_COMPOSE_AT(00009CEC) TXT_COMPOSE_AT(00009CF4) TXT_COMPOSE_AT(00009D00) TXT_COMPOSE_AT(00009D14)
TXT_COMPOSE_AT(00009D1C) TXT_COMPOSE_AT(00009D34) TXT_COMPOSE_AT(00009D38) TXT_COMPOSE_AT(00009D4C)
TXT_COMPOSE_AT(00009D64) TXT_COMPOSE_AT(00009D68) TXT_COMPOSE_AT(00009D80) TXT_COMPOSE_AT(00009D94)
TXT_COMPOSE_AT(0000A490) TXT_COMPOSE_AT(0000A4A8)
TXT_COMPOSE_AT(00009E6C) TXT_COMPOSE_AT(00009E94) TXT_COMPOSE_AT(00009EB4) TXT_COMPOSE_AT(00009EC8)
TXT_COMPOSE_AT(00009EDC)
TXT_COMPOSE_AT(00009F24) TXT_COMPOSE_AT(00009F3C) TXT_COMPOSE_AT(00009F54) TXT_COMPOSE_AT(00009FCC)
TXT_COMPOSE_AT(00009FF4) TXT_COMPOSE_AT(0000A014)
TXT_COMPOSE_AT(0000A0E0) TXT_COMPOSE_AT(0000A14C) TXT_COMPOSE_AT(0000A1B0) TXT_COMPOSE_AT(0000A20C)
TXT_COMPOSE_AT(0000A290) TXT_COMPOSE_AT(0000A2A8) TXT_COMPOSE_AT(0000A310) TXT_COMPOSE_AT(0000A344)
TXT_COMPOSE_AT(0000A354) TXT_COMPOSE_AT(0000A358) TXT_COMPOSE_AT(0000A36C) TXT_COMPOSE_AT(0000A370)
TXT_COMPOSE_AT(0000A384) TXT_COMPOSE_AT(0000A39C) TXT_COMPOSE_AT(0000A410) TXT_COMPOSE_AT(0000A438)
TXT_COMPOSE_AT(0000A458)
#undef TXT_COMPOSE_AT

// ---- reset: a0 text ------------------------------------------------------------------------

void psp_func_00009BE8() {
    // Leaves the text block, the element count, the colours and the glyph scale alone; the
    // composition deals with the old block itself after this call.
    const uint32_t t = psp_cpu.gpr[PSP_A0];
    psp_write8(t + TXO_PAGES, 1);
    psp_write8(t + TXO_PAGE, 0);
    psp_write16(t + TXO_SPEED, 0);
    psp_write16(t + TXO_COUNTER, 0);
    psp_write16(t + TXO_LENGTH, 0);
    // The measured width and height must start at zero because the placement check only ever
    // raises them; a previous, larger text would otherwise still show in the extent.
    for (uint32_t off : {(uint32_t)TXO_MEASURED_H, (uint32_t)TXO_MEASURED_W, TXO_ALIGN + 8, TXO_ALIGN + 4,
                         (uint32_t)TXO_ALIGN, TXO_SCROLL + 4, (uint32_t)TXO_SCROLL})
        psp_write_f32(t + off, 0.0f);
    for (uint32_t off : {TXO_SCROLL_POS, TXO_SCROLL_PHASE, TXO_SCROLL_TIMER}) psp_write32(t + off, 0);
    psp_return();
}
