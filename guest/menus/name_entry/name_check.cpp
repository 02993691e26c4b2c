// The name check: the typed 16-bit text is converted to Shift_JIS, folded
// to one form (full-width digits and Latin letters to ASCII capitals,
// hiragana to katakana) and matched byte-wise against the module's table
// of forbidden words.
#include "guest/menus/name_entry/name_entry.h"
#include "guest/crt/exports.h"

namespace {

// Both texts live in the 528-byte frame: the converted text at sp+0, the
// folded one at sp+256, s0..s2 from sp+512, ra at sp+524.
constexpr uint32_t kFrame = 528, kText = 0, kFolded = 256, kSaveAt = 512, kRaAt = 524;
constexpr uint32_t kBuffer = 256;

// Folds the converted text into the folded buffer. The scan reads pairs
// and writes no more bytes than it read, so it stays inside the buffer as
// long as the conversion ended its text there.
void fold(uint32_t src, uint32_t dst) {
    uint32_t in = 0, out = 0;
    uint8_t reg = 0x41;
    bool ended = false;
    for (;;) {
        if (in >= kBuffer) { // no end inside the converted text
            ne_guard(NE_GUARD_FOLD_BUFFER, "a converted name without an end inside its buffer");
            break;
        }
        const uint8_t b1 = psp_read8(src + in), b2 = psp_read8(src + in + 1);
        in += 2;
        if (b1 == 0) {
            ended = true;
            break;
        }
        if (b1 == 0x82 && b2 >= 0x4F && b2 <= 0x9A) {
            if (b2 <= 0x58 || (b2 >= 0x60 && b2 <= 0x79)) reg = (uint8_t)(b2 - 0x1F);
            else if (b2 >= 0x81) reg = (uint8_t)(b2 - 0x40);
            psp_write8(dst + out++, reg);
        } else if (b1 == 0x82) {
            uint8_t k = b2;
            if (b2 >= 0x9F && b2 <= 0xDD) k = (uint8_t)(b2 - 0x5F);
            else if (b2 >= 0xDE && b2 <= 0xF1) k = (uint8_t)(b2 - 0x5E);
            psp_write8(dst + out++, 0x83);
            psp_write8(dst + out++, k);
        } else {
            psp_write8(dst + out++, b1);
            psp_write8(dst + out++, b2);
        }
        if (b2 == 0) {
            ended = true;
            break;
        }
        psp_preempt_check();
    }
    if (out < kBuffer) {
        psp_write8(dst + out, 0);
    } else if (!ended) {
        psp_write8(dst + kBuffer - 1, 0); // cut where the scan was refused
    } // else a text of 255 bytes: its last pair (c, 0) wrote the end
}

} // namespace

// a0 the screen (not read), a1 the text; v0 = 1 kept, 0 rejected.
void psp_func_0005539C() {
    constexpr uint32_t fn = 0x5539C;
    uint32_t* r = psp_cpu.gpr;
    psp_frame_enter(kFrame, 3, kSaveAt, kRaAt);
    const uint32_t sp = r[PSP_SP];
    const uint32_t text = sp + kText, folded = sp + kFolded;
    psp_set_args(text, kBuffer, r[PSP_A1]);
    if (psp_call_site(crt::WIDE_TO_MB, fn, 1)) return;
    fold(text, folded);
    uint32_t result = 1;
    for (uint32_t e = NE_WORD_TABLE;; e += 8) {
        const uint32_t word = psp_read32(e);
        if (word == 0) break;
        const int32_t kind = (int32_t)psp_read32(e + 4);
        bool match = false;
        if (kind == NE_MATCH_CONTAINS) {
            psp_set_args(folded, word);
            if (psp_call_site(crt::STRSTR, fn, 2)) return;
            match = psp_v0() != 0;
        } else if (kind == NE_MATCH_EQUALS) {
            psp_set_args(folded, word);
            if (psp_call_site(crt::STRCMP, fn, 3)) return;
            match = psp_v0() == 0;
        } else if (kind == NE_MATCH_BEGINS) {
            psp_set_args(word);
            if (psp_call_site(crt::STRLEN, fn, 4)) return;
            psp_set_args(folded, word, psp_v0());
            if (psp_call_site(crt::STRNCMP, fn, 5)) return;
            match = psp_v0() == 0;
        } else if (kind == NE_MATCH_ENDS) {
            psp_set_args(folded);
            if (psp_call_site(crt::STRLEN, fn, 6)) return;
            const int32_t lt = (int32_t)psp_v0();
            psp_set_args(word);
            if (psp_call_site(crt::STRLEN, fn, 7)) return;
            const int32_t lw = (int32_t)psp_v0();
            if (lt >= lw) {
                psp_set_args(folded + (uint32_t)(lt - lw), word);
                if (psp_call_site(crt::STRCMP, fn, 8)) return;
                match = psp_v0() == 0;
            }
        }
        if (match) {
            result = 0;
            break;
        }
        psp_preempt_check();
    }
    r[PSP_V0] = result;
    psp_frame_leave(kFrame, 3, kSaveAt, kRaAt);
    psp_return();
}

#define NE_PIECE_STUB(a) void psp_func_##a() { psp_unresumable_entry(0x##a); }
NE_CHECK_PIECES(NE_PIECE_STUB)
#undef NE_PIECE_STUB
