// Emitting one text element: allocated in the text's arena, appended to the
// text's list, placed at the pen with the cell's box, page data and colour;
// the first element of a list also takes the pool Sprite that draws the
// whole text, set up with the text's placement and style.
//
// 96-byte frame: the page at +0, the cell-size record's address at +4, the
// copied pen at +8, the copied cell box at +20, the clip pairs at +28 and
// +36, the staging of position, offset and scale at +44; s0-s7 from +56,
// fp at +88, ra at +92. Registers: s0 = element, s1 = text object, s2 =
// heap, s3 = pen record, s4 = 0xFFFF, s5 = cell position record, s6 = cell
// box record, s7 = element for the result, fp = 1; from the rectangle call
// on s3 and s5 point to the frame's pairs.
#include "guest/ui/text/text.h"
#include "guest/files/cache/exports.h"
#include "guest/gfx/texture/exports.h"
#include "guest/inline/exports.h"
#include "guest/system/exports.h"

namespace {

// Works as a resumable state machine on the emulated registers: each case label is a guest
// address, and the body either runs on through the cases or, when a call helper reports true,
// returns and is entered again at that label. Values needed across calls therefore live in guest
// registers and the guest frame, not in C++ locals. Control goes from allocation and linking,
// through filling the element, to the Sprite set-up that only a list's first element gets. Early
// exits join the common tail, which leaves the arena and returns the element.
constexpr uint32_t kFrame = 96, kSaveAt = 56;
// The slots abut: three pen floats from 8 end at 20, two box floats end at 28, and three staged
// floats from 44 end at 56, where the saved registers begin. A fourth staged float would overwrite
// the saved s0.
enum : uint32_t { F_PAGE = 0, F_SIZE_REC = 4, F_PEN = 8, F_BOX = 20, F_CLIP_XY = 28, F_CLIP_WH = 36, F_STAGE = 44 };

// 0xFFFF, kept in s4, means the text has no arena; the enter and leave calls are then both
// skipped.
uint32_t arena(uint32_t t) { return psp_read16(t + TXO_ARENA); }

// n counts floats, not bytes: 3 copies 12 bytes.
void copy_f32(uint32_t to, uint32_t from, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) psp_write_f32(to + 4 * i, psp_read_f32(from + 4 * i));
}

} // namespace

static void psp_body_000085E4(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    uint32_t at = entry;
    // Forward jumps set at and continue, which dispatches again; the other cases fall through in
    // address order.
    for (;;) {
        switch (at) {
        case 0x85E4:
            txt_frame_enter(kFrame, 8, kSaveAt);
            // The page and the size record's address go to the frame because they are needed again
            // after calls and have no saved register of their own.
            psp_write32(r[PSP_SP] + F_PAGE, r[PSP_A1]);
            psp_write32(r[PSP_SP] + F_SIZE_REC, r[PSP_T1]);
            r[PSP_S1] = r[PSP_A0];
            r[PSP_S2] = sys::globals::HEAP;
            r[PSP_S3] = r[PSP_A2];
            r[PSP_S4] = 0xFFFF;
            r[PSP_S5] = r[PSP_T0];
            r[PSP_S6] = r[PSP_A3];
            // Serves both as the "on" value for the flag calls and as the count that marks a first
            // element.
            r[PSP_FP] = 1;
            if (arena(r[PSP_S1]) != r[PSP_S4]) {
                psp_set_args(r[PSP_S2], arena(r[PSP_S1]));
                if (psp_call_ret(sys::HEAP_ENTER_ARENA, 0x864C)) return;
            }
            [[fallthrough]];
        case 0x864C:
            psp_set_args(r[PSP_S2], TXE_SIZE, 0);
            if (psp_call_ret(sys::HEAP_ALLOC, 0x8660)) return;
            [[fallthrough]];
        case 0x8660:
            r[PSP_S0] = r[PSP_V0];
            r[PSP_S7] = r[PSP_V0];
            if (r[PSP_S0] == 0) {
                // No block: nothing is linked or filled; the arena entered
                // above is still left.
                txt_refuse(TXT_REFUSE_ELEMENT, r[PSP_S1], TXE_SIZE);
                // The tail at 0x88F8 tests a0, not the object, so each jump there has to load the
                // arena first.
                r[PSP_A0] = arena(r[PSP_S1]);
                at = 0x88F8;
                continue;
            }
            psp_write32(r[PSP_S0] + TXE_SPRITE, 0);
            psp_write32(r[PSP_S0] + TXE_NEXT, 0);
            psp_set_args(r[PSP_S0] + TXE_FLAGS, 0);
            if (psp_call_ret(inlined::STORE_WORD, 0x8680)) return;
            [[fallthrough]];
        case 0x8680:
            // This zero matters later: for an element that isn't the first, 0x8750 reads it back
            // and 0x8790 takes it as "no Sprite to set up".
            psp_write32(r[PSP_S0] + TXE_OWN_SPRITE, 0);
            r[PSP_A1] = r[PSP_S0];
            [[fallthrough]];
        case 0x868C:
            r[PSP_A0] = r[PSP_S1] + TXO_FIRST;
            if (psp_call_ret(inlined::TEXT_OBJECT_LIST_APPEND, 0x8698)) return;
            [[fallthrough]];
        case 0x8698:
            if (arena(r[PSP_S1]) != r[PSP_S4]) {
                r[PSP_A0] = r[PSP_S2];
                if (psp_call_ret(sys::HEAP_LEAVE_ARENA, 0x86AC)) return;
            }
            [[fallthrough]];
        case 0x86AC:
            r[PSP_A0] = arena(r[PSP_S1]);
            [[fallthrough]];
        case 0x86B0:
            // The arena was left after linking and is entered a second time here, so the Sprite
            // allocation below also runs inside it. The tail makes the matching leave.
            if (r[PSP_A0] != r[PSP_S4]) {
                psp_set_args(r[PSP_S2], arena(r[PSP_S1]));
                if (psp_call_ret(sys::HEAP_ENTER_ARENA, 0x86C0)) return;
            }
            [[fallthrough]];
        case 0x86C0: {
            const uint32_t e = r[PSP_S0], pen = r[PSP_S3], box = r[PSP_S6];
            // Fractions are cut toward zero and the low 16 bits kept: a pen x of 12.75 is stored
            // as 12, and -3.5 as -3 (0xFFFD). The Sprite later gets the uncut floats.
            psp_write16(e + TXE_X, psp_trunc_w_s(psp_read_f32(pen)));
            psp_write16(e + TXE_Y, psp_trunc_w_s(psp_read_f32(pen + 4)));
            psp_write16(e + TXE_W, psp_trunc_w_s(psp_read_f32(box)));
            psp_write16(e + TXE_H, psp_trunc_w_s(psp_read_f32(box + 4)));
            const uint32_t page = psp_read32(r[PSP_SP] + F_PAGE);
            if (page >= ui_dialogs::font_resource::MAX_PAGES) {
                // Past the font's page tables: the element has no texture.
                txt_refuse(TXT_REFUSE_PAGE, r[PSP_S1], page);
                // Takes the place of the data call's result, since 0x8724 stores v0 as the page
                // data.
                r[PSP_V0] = 0;
                at = 0x8724;
                continue;
            }
            const uint32_t font = psp_read32(r[PSP_S1] + TXO_FONT);
            // Page entries are 8 bytes apart, so page 3 is read at PAGES + 24; the names used for
            // the Sprite are 4 bytes apart.
            psp_set_args(files_cache::globals::FILE_CACHE,
                         psp_read32(font + ui_dialogs::font_resource::PAGES + 8 * page));
            if (psp_call_ret(files_cache::DATA, 0x8724)) return;
            [[fallthrough]];
        }
        case 0x8724: {
            const uint32_t e = r[PSP_S0];
            psp_write32(e + TXE_PAGE_DATA, r[PSP_V0]);
            psp_write16(e + TXE_CELL_X, psp_read16(r[PSP_S5]));
            psp_write16(e + TXE_CELL_Y, psp_read16(r[PSP_S5] + 2));
            psp_write32(e + TXE_COLOUR, psp_read32(r[PSP_S1] + TXO_COLOUR));
            if (!txt_set_bits(e + TXE_FLAGS, TXE_VISIBLE, r[PSP_FP], 0x8750)) return;
            [[fallthrough]];
        }
        case 0x8750: {
            // Relies on the append having counted this element already: a count of 1 means it is
            // the first in the list.
            if (psp_read32(r[PSP_S1] + TXO_COUNT) != r[PSP_FP]) {
                r[PSP_A0] = psp_read32(r[PSP_S0] + TXE_OWN_SPRITE);
                at = 0x8790;
                continue;
            }
            const uint32_t page = psp_read32(r[PSP_SP] + F_PAGE);
            const uint32_t font = psp_read32(r[PSP_S1] + TXO_FONT);
            // A page past the tables names no texture: the Sprite still draws the text.
            const uint32_t hash = page < ui_dialogs::font_resource::MAX_PAGES
                ? psp_read32(font + ui_dialogs::font_resource::PAGE_NAMES + 4 * page)
                : 0;
            psp_set_args(files_cache::globals::SPRITE_POOL, hash, 0);
            if (psp_call_ret(files_cache::SPRITE_ALLOC_BY_HASH, 0x8788)) return;
            [[fallthrough]];
        }
        case 0x8788:
            psp_write32(r[PSP_S0] + TXE_OWN_SPRITE, r[PSP_V0]);
            r[PSP_A0] = r[PSP_V0];
            [[fallthrough]];
        case 0x8790: {
            // Zero means either a later element or a failed Sprite allocation. Both skip the
            // set-up, and the element is still returned.
            if (r[PSP_A0] == 0) {
                r[PSP_A0] = arena(r[PSP_S1]);
                at = 0x88F8;
                continue;
            }
            const uint32_t s = r[PSP_A0];
            psp_write32(r[PSP_S0] + TXE_SPRITE, s);
            copy_f32(r[PSP_SP] + F_PEN, r[PSP_S3], 3);
            copy_f32(r[PSP_SP] + F_BOX, r[PSP_S6], 2);
            // The pen must have been copied to the frame before this, as s3 stops pointing at it.
            // s5 is free because the cell position is already in the element.
            r[PSP_S3] = r[PSP_SP] + F_CLIP_XY;
            r[PSP_S5] = r[PSP_SP] + F_CLIP_WH;
            const uint32_t size = psp_read32(r[PSP_SP] + F_SIZE_REC);
            // One word read takes both halves, so the two 16-bit fields must stay adjacent: x = 16
            // and y = 32 read as 0x00200010, split below into 16 and 32.
            const uint32_t pos = psp_read32(r[PSP_S0] + TXE_CELL_X) ; // x | y << 16
            psp_set_args(s, r[PSP_SP] + F_PEN, r[PSP_SP] + F_BOX, pos & 0xFFFF);
            r[PSP_T0] = pos >> 16;
            r[PSP_T1] = psp_read16(size);
            r[PSP_T2] = psp_read16(size + 2);
            if (psp_call_ret(gfx_texture::SPRITE_SET_RECT, 0x87E8)) return;
            [[fallthrough]];
        }
        case 0x87E8: {
            const uint32_t t = r[PSP_S1];
            copy_f32(r[PSP_S3], t + TXO_CLIP_XY, 2);
            copy_f32(r[PSP_S5], t + TXO_CLIP_WH, 2);
            psp_set_args(psp_read32(r[PSP_S0] + TXE_OWN_SPRITE), r[PSP_S3], r[PSP_S5]);
            if (psp_call_ret(gfx_texture::SPRITE_SET_CLIP, 0x881C)) return;
            [[fallthrough]];
        }
        case 0x881C: {
            const uint32_t t = r[PSP_S1], s = psp_read32(r[PSP_S0] + TXE_OWN_SPRITE);
            const uint32_t stage = r[PSP_SP] + F_STAGE;
            // One staging slot serves position, offset and scale in turn, so each must reach the
            // Sprite before the next is written.
            copy_f32(stage, t + TXO_POS, 3);
            copy_f32(s + gfx_texture::sprite::POS, stage, 3);
            // The Sprite has a single offset, so the text's offset and its alignment shift are
            // added: 10 and -24 give -14.
            for (uint32_t i = 0; i < 3; ++i)
                psp_write_f32(stage + 4 * i, psp_read_f32(t + TXO_OFFSET + 4 * i) + psp_read_f32(t + TXO_ALIGN + 4 * i));
            copy_f32(s + gfx_texture::sprite::OFFSET, stage, 3);
            copy_f32(stage, t + TXO_SCALE, 2);
            copy_f32(s + gfx_texture::sprite::SCALE_X, stage, 2);
            psp_write_f32(s + gfx_texture::sprite::ROTATION, psp_read_f32(t + TXO_ROTATION));
            psp_write32(s + gfx_texture::sprite::COLOUR, psp_read32(t + TXO_COLOUR));
            if (!txt_set_bits(s + gfx_texture::sprite::FLAGS, gfx_texture::sprite::FLAG_VISIBLE, r[PSP_FP], 0x88EC))
                return;
            [[fallthrough]];
        }
        case 0x88EC:
            // The Sprite gets the text object's address, not this element's, so it depends on the
            // text staying where it is.
            psp_write32(psp_read32(r[PSP_S0] + TXE_OWN_SPRITE) + gfx_texture::sprite::PARTS, r[PSP_S1]);
            r[PSP_A0] = arena(r[PSP_S1]);
            [[fallthrough]];
        case 0x88F8:
            if (r[PSP_A0] != r[PSP_S4]) {
                r[PSP_A0] = r[PSP_S2];
                if (psp_call_ret(sys::HEAP_LEAVE_ARENA, 0x8908)) return;
            }
            [[fallthrough]];
        case 0x8908:
            // Zero only when the allocation failed; the layout checks for that before touching the
            // flags.
            r[PSP_V0] = r[PSP_S7];
            txt_frame_leave(kFrame, 8, kSaveAt);
            psp_return();
            return;
        default:
            psp_unresumable_entry(entry);
        }
    }
}

void psp_func_000085E4() { psp_body_000085E4(0x85E4); }
// The pasted digits form both the function name and the hexadecimal entry address.
#define TXT_EMIT_AT(a) void psp_at_##a() { psp_body_000085E4(0x##a); }
// Every case label but the first has an entry here; a new resume label needs one too.
TXT_EMIT_AT(0000864C) TXT_EMIT_AT(00008660) TXT_EMIT_AT(00008680) TXT_EMIT_AT(0000868C)
TXT_EMIT_AT(00008698) TXT_EMIT_AT(000086AC) TXT_EMIT_AT(000086B0) TXT_EMIT_AT(000086C0)
TXT_EMIT_AT(00008724) TXT_EMIT_AT(00008750) TXT_EMIT_AT(00008788) TXT_EMIT_AT(00008790)
TXT_EMIT_AT(000087E8) TXT_EMIT_AT(0000881C) TXT_EMIT_AT(000088EC) TXT_EMIT_AT(000088F8)
TXT_EMIT_AT(00008908)
#undef TXT_EMIT_AT
