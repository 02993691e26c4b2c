// Frame-buffer text: short texts queued at pixel positions and painted by
// the CPU from an 8 x 8 font straight into the draw buffer, just before the
// swap shows the frame. The buffer geometry is followed through the four
// frame-buffer hooks, installed by the first call of either public routine.
// Two queues alternate with the swaps.
#include "guest/gfx/displaylist/displaylist.h"

namespace {

// A string becomes one 16-byte entry per visible character, holding x, y, the colour in buffer
// format and the glyph number. The entries go into the queue chosen by the shared queue index. The
// draw routine walks that same queue, sets pixels only where glyph bits are set, and then empties
// the queue by clearing its count. Both routines run the same one-time set-up if needed, and the
// hooks at the end supply the geometry they read. Colours are converted when queued, so the pixel
// format has to stay the same until the drawing. Loop state lives in guest registers, which lets a
// body be entered at any of its listed addresses.
constexpr uint32_t kDataPage = 0x00100000;
constexpr uint32_t kFont = 0x000F3098;       // module data: 8 bytes per glyph
constexpr uint32_t kInstallHooks = 0x000D57E0;
// 1024 entries of 16 bytes fill 0x4000 bytes exactly, so the queue size, entry size and entry
// count must change together.
constexpr uint32_t kQueueBytes = 0x4000;
constexpr uint32_t kEntrySize = 16;
constexpr int32_t kQueueEntries = 1024;
// Set in an address, this bit selects the uncached view of the same memory.
constexpr uint32_t kUncached = 0x40000000;

// Queueing frame (32): s0..s5 from sp+0, ra +24. Drawing frame (80): s0..s7
// from sp+32, fp +64, ra +68; sp+0.. the geometry.
constexpr uint32_t kQueueFrame = 32;
constexpr uint32_t kDrawFrame = 80;

// A queue index other than 0 or 1, or a count outside the queue (at most
// `limit`), would reach memory beyond the two queues.
bool queue_usable(uint32_t k, uint32_t n, int32_t limit) {
    if (k < 2 && (int32_t)n >= 0 && (int32_t)n <= limit) return true;
    gfx_refuse(GFX_REFUSE_TEXT_QUEUE, k, n);
    return false;
}

// Queue 1 starts 0x4000 bytes after queue 0. The index must have passed queue_usable first, as
// nothing is masked here.
inline uint32_t queue_addr(uint32_t k) { return GFX_TEXT_QUEUES + k * kQueueBytes; }
inline uint32_t count_addr(uint32_t k) { return GFX_TEXT_COUNTS + 4 * k; }


// Hook installation after the video-memory base is known (v0).
inline void setup_hooks_args() {
    uint32_t* const r = psp_cpu.gpr;
    psp_write32(GFX_TEXT_EDRAM_BASE, r[PSP_V0]);
    psp_write32(GFX_TEXT_QUEUE_INDEX, 0);
    // In order: the text drawing, the queue switch, the display geometry hook and the draw-buffer
    // hook.
    r[PSP_A0] = 0x000D86CC;
    r[PSP_A1] = 0x000D899C;
    r[PSP_A2] = 0x000D89B0;
    r[PSP_A3] = 0x000D89CC;
}

} // namespace

uint32_t gfx_text_refusals() { return gfx_refusals(GFX_REFUSE_TEXT_QUEUE); }

// ---- queue text: a0 x, a1 y, a2 colour, a3 string ---------------------------------

static void psp_body_000D84E4(uint32_t entry) {
    uint32_t* const r = psp_cpu.gpr;
    switch (entry) {
    case 0x000D84E4: break;
    case 0x000D8688: goto setup;
    case 0x000D8690: goto after_edram;
    case 0x000D86C0: goto after_install;
    case 0x000D8524: goto capacity;
    case 0x000D8634: goto convert_other;
    case 0x000D866C: goto convert_5551;
    case 0x000D858C: goto tail_16;
    case 0x000D8598: goto tail_4444;
    case 0x000D85A0: goto loop_head;
    case 0x000D85B0: goto one_char;
    case 0x000D8624: goto newline;
    case 0x000D85E0: goto next_char;
    case 0x000D85EC: goto end_string;
    case 0x000D85F0: goto store_count;
    case 0x000D8600: goto tail;
    default: psp_unresumable_entry(entry);
    }
    psp_frame_enter(kQueueFrame, 6, 0, 24);
    // The arguments move to s registers because the set-up calls below may change the a registers.
    r[PSP_S4] = r[PSP_A0];
    r[PSP_S3] = r[PSP_A1];
    r[PSP_S0] = r[PSP_A2];
    r[PSP_S1] = r[PSP_A3];
    r[PSP_S2] = kDataPage;
    r[PSP_S5] = kDataPage;
    if (psp_read32(GFX_TEXT_SETUP_DONE) != 0) goto capacity;
setup:
    psp_call_fn_at(psp_import_000E4530, 0x000D8690);
    // An unwound call leaves the frame in place; the body goes on later at the address given to
    // the call.
    if (psp_cpu.unwind) return;
after_edram:
    setup_hooks_args();
    psp_call_addr_at(kInstallHooks, 0x000D86C0);
    if (psp_cpu.unwind) return;
after_install:
    // The flag is set last, once the hooks are installed, so later calls skip the set-up.
    psp_write32(GFX_TEXT_SETUP_DONE, 1);
capacity: {
    const uint32_t k = psp_read32(GFX_TEXT_QUEUE_INDEX);
    const uint32_t n = psp_read32(count_addr(k & 1));
    // A full queue drops the whole text. The index is masked to one bit to keep the count read
    // within the two counters.
    if ((int32_t)n >= kQueueEntries) goto tail;
    const uint32_t c = r[PSP_S0];
    r[PSP_A0] = psp_read32(GFX_TEXT_FORMAT);
    r[PSP_T2] = c & 0xFF;
    r[PSP_A2] = (c >> 8) & 0xFF;
    r[PSP_V1] = (c >> 16) & 0xFF;
    r[PSP_T3] = c >> 24;
    if (r[PSP_A0] != 0) goto convert_other;
    // Format 0 packs 5, 6 and 5 bits. Colour 0x00FF8040 has bytes 0x40, 0x80 and 0xFF, which
    // become 0x0008, 0x0400 and 0xF800, together 0xFC08.
    r[PSP_A2] >>= 2;
    r[PSP_V0] = (r[PSP_V1] >> 3) << 11;
    goto tail_16;
}
convert_other:
    if (r[PSP_A0] == 1) goto convert_5551;
    // Formats other than 0, 1 and 2 keep the colour as its full 32 bits.
    if (r[PSP_A0] != 2) goto walk;
    r[PSP_T2] >>= 4;
    // Format 2 keeps the top four bits of each byte: 0xFF804020 becomes 0xF842.
    r[PSP_V0] = ((r[PSP_A2] >> 4) << 4) | ((r[PSP_V1] >> 4) << 8) | ((r[PSP_T3] >> 4) << 12);
tail_4444:
    r[PSP_S0] = r[PSP_T2] | r[PSP_V0];
    goto walk;
convert_5551:
    r[PSP_A2] >>= 3;
    // Format 1 keeps five bits for each colour part and only the top bit of the fourth byte, so
    // 0x80 sets bit 15 and 0x7F leaves it clear.
    r[PSP_V0] = ((r[PSP_V1] >> 3) << 10) | ((r[PSP_T3] >> 7) << 15);
tail_16:
    // Formats 0 and 1 share this step; they differ in the width of the middle part and in the
    // upper bits prepared in v0.
    r[PSP_S0] = (r[PSP_T2] >> 3) | (r[PSP_A2] << 5) | r[PSP_V0];
walk: {
    const uint32_t k = psp_read32(GFX_TEXT_QUEUE_INDEX);
    r[PSP_T0] = psp_read32(count_addr(k & 1));
    if (!queue_usable(k, r[PSP_T0], kQueueEntries - 1)) goto tail;
    // Index 1 with three entries present gives the queue area + 0x4000 + 0x30, the first free
    // slot.
    r[PSP_A3] = queue_addr(k) + kEntrySize * r[PSP_T0];
    r[PSP_T1] = r[PSP_S4];
    r[PSP_A1] = r[PSP_S3];
    r[PSP_T4] = kDataPage;
    r[PSP_V0] = psp_read8(r[PSP_S1]);
}
loop_head:
    if (r[PSP_V0] == 0) goto end_string;
one_char:
    // A line feed takes no entry: x goes back to the start of the text and y moves down one glyph
    // height.
    if (r[PSP_V0] == 10) goto newline;
    psp_write32(r[PSP_A3], r[PSP_T1]);
    psp_write32(r[PSP_A3] + 4, r[PSP_A1]);
    psp_write32(r[PSP_A3] + 8, r[PSP_S0]);
    // The font starts at the space, so 'A', code 65, is stored as glyph 33. Codes below 32 wrap
    // within the byte, as 31 becomes 255.
    psp_write8(r[PSP_A3] + 12, (r[PSP_V0] - 32) & 0xFF);
    r[PSP_A3] += kEntrySize;
    r[PSP_T0] += 1;
    r[PSP_T1] += 8;
    // When the last slot is filled the rest of the string is dropped, and the count of 1024 is
    // stored as usual.
    if ((int32_t)r[PSP_T0] >= kQueueEntries) goto end_string;
    goto next_char;
newline:
    r[PSP_T1] = r[PSP_S4];
    r[PSP_A1] += 8;
next_char:
    r[PSP_S1] += 1;
    r[PSP_V0] = psp_read8(r[PSP_S1]);
    psp_preempt_check();
    goto loop_head;
end_string:
    r[PSP_V0] = psp_read32(GFX_TEXT_QUEUE_INDEX);
store_count:
    // The count is written once, after the walk, so the new entries become part of the queue
    // together. An empty string stores the old count again.
    psp_write32(count_addr(r[PSP_V0] & 1), r[PSP_T0]);
tail:
    psp_frame_leave(kQueueFrame, 6, 0, 24);
    psp_return();
}

void psp_func_000D84E4() { psp_body_000D84E4(0x000D84E4); }
void psp_at_000D8688() { psp_body_000D84E4(0x000D8688); }
void psp_at_000D8690() { psp_body_000D84E4(0x000D8690); }
void psp_at_000D86C0() { psp_body_000D84E4(0x000D86C0); }
void psp_func_000D8524() { psp_body_000D84E4(0x000D8524); }
void psp_at_000D8634() { psp_body_000D84E4(0x000D8634); }
void psp_at_000D866C() { psp_body_000D84E4(0x000D866C); }
void psp_func_000D858C() { psp_body_000D84E4(0x000D858C); }
void psp_func_000D8598() { psp_body_000D84E4(0x000D8598); }
void psp_func_000D85A0() { psp_body_000D84E4(0x000D85A0); }
void psp_func_000D85B0() { psp_body_000D84E4(0x000D85B0); }
void psp_at_000D8624() { psp_body_000D84E4(0x000D8624); }
void psp_func_000D85E0() { psp_body_000D84E4(0x000D85E0); }
void psp_func_000D85EC() { psp_body_000D84E4(0x000D85EC); }
void psp_func_000D85F0() { psp_body_000D84E4(0x000D85F0); }
void psp_func_000D8600() { psp_body_000D84E4(0x000D8600); }

// ---- draw queued text (also the pre-swap hook) -----------------------------------------
//
// In the loop: s0 draw offset, s1 entries left, s2 video-memory base, s3
// stride, s4 pixel format, s5 glyph, s6 display height, s7 = 4, t9 entry,
// t8 x, t7 y, t5 row, t1 colour, t6 its bits 16-31, t2 glyph word, a3 bit
// mask, a2 column counter (7 down to 0), t0 absolute row, t4 = 3,
// t3 = 0x40000000; sp+16 display width.

static void psp_body_000D86CC(uint32_t entry) {
    uint32_t* const r = psp_cpu.gpr;
    switch (entry) {
    case 0x000D86CC: break;
    case 0x000D88F8: goto setup;
    case 0x000D8900: goto after_edram;
    case 0x000D8934: goto after_install;
    case 0x000D870C: goto select;
    case 0x000D8778: goto entry_test;
    case 0x000D87E8: goto row_setup;
    case 0x000D88E8: goto row_setup_later;
    case 0x000D87F4: goto row_mask;
    case 0x000D87FC: goto row_address;
    case 0x000D8834: goto pixel;
    case 0x000D88CC: goto pixel_32;
    case 0x000D8850: goto column_step;
    case 0x000D8854: goto advance;
    case 0x000D8874: goto entry_step;
    case 0x000D8878: goto next_entry;
    case 0x000D889C: goto tail;
    default: psp_unresumable_entry(entry);
    }
    psp_frame_enter(kDrawFrame, 8, 32, 68);
    // fp has its own slot, as the frame helper covers only s0 to s7 and ra.
    psp_write32(r[PSP_SP] + 64, r[PSP_FP]);
    r[PSP_S0] = kDataPage;
    if (psp_read32(GFX_TEXT_SETUP_DONE) != 0) goto select_base;
setup:
    psp_call_fn_at(psp_import_000E4530, 0x000D8900);
    if (psp_cpu.unwind) return;
after_edram:
    setup_hooks_args();
    psp_call_addr_at(kInstallHooks, 0x000D8934);
    if (psp_cpu.unwind) return;
after_install:
    psp_write32(GFX_TEXT_SETUP_DONE, 1);
select_base:
    r[PSP_S1] = kDataPage;
select: {
    const uint32_t k = psp_read32(GFX_TEXT_QUEUE_INDEX);
    const uint32_t n = psp_read32(count_addr(k & 1));
    // An empty queue ends the call before any geometry is read.
    if (n == 0) goto tail;
    if (!queue_usable(k, n, kQueueEntries)) goto tail;
    const uint32_t sp = r[PSP_SP];
    // The width goes on the stack, where the entry test reads it again for each character.
    psp_write32(sp + 16, psp_read32(GFX_TEXT_DISPLAY_W));
    r[PSP_S6] = psp_read32(GFX_TEXT_DISPLAY_H);
    r[PSP_S4] = psp_read32(GFX_TEXT_FORMAT);
    r[PSP_S0] = psp_read32(GFX_TEXT_DRAW_OFFSET);
    r[PSP_S3] = psp_read32(GFX_TEXT_FB_WIDTH);
    r[PSP_S2] = psp_read32(GFX_TEXT_EDRAM_BASE);
    psp_write32(sp + 0, r[PSP_S4]);
    psp_write32(sp + 4, r[PSP_S0]);
    psp_write32(sp + 8, r[PSP_S3]);
    r[PSP_S1] = n;
    r[PSP_S7] = 4;
    r[PSP_T4] = 3;
    r[PSP_T3] = kUncached;
    r[PSP_T9] = queue_addr(k);
}
entry_test: {
    const int32_t x = (int32_t)psp_read32(r[PSP_T9]), y = (int32_t)psp_read32(r[PSP_T9] + 4);
    const int32_t width = (int32_t)psp_read32(r[PSP_SP] + 16), height = (int32_t)r[PSP_S6];
    r[PSP_T8] = (uint32_t)x;
    r[PSP_T7] = (uint32_t)y;
    // Glyphs are drawn whole or not at all; the sums wrap as the guest's do.
    const bool inside = (int32_t)((uint32_t)y + 7) < height && y >= 0 && (int32_t)((uint32_t)x + 7) < width && x >= 0;
    // On a display 480 wide a glyph at x 472 ends at column 479 and is drawn, while one at 473 is
    // skipped. A skipped entry still counts as handled.
    if (!inside) goto entry_step;
    // Eight bytes per glyph put glyph 33 at offset 264.
    r[PSP_S5] = kFont + 8 * psp_read8(r[PSP_T9] + 12);
    r[PSP_T1] = psp_read32(r[PSP_T9] + 8);
    r[PSP_T6] = r[PSP_T1] >> 16;
    r[PSP_T5] = 0;
}
row_setup:
    // A glyph is read as two 32-bit words, rows 0 to 3 and rows 4 to 7. A word is loaded only at
    // rows 0 and 4, and the mask starts again at bit 0 with it.
    if (r[PSP_T5] != 0) goto row_setup_later;
    r[PSP_T2] = psp_read32(r[PSP_S5]);
    goto row_mask;
row_setup_later:
    // The other rows keep the loaded word and the mask, which has moved on eight bits per row. Bit
    // 0 is therefore the left pixel of the first row, and bit 8 that of the second.
    if (r[PSP_T5] != 4) goto row_address;
    r[PSP_T2] = psp_read32(r[PSP_S5] + 4);
row_mask:
    r[PSP_A3] = 1;
row_address:
    r[PSP_T0] = r[PSP_T7] + r[PSP_T5];
    r[PSP_A2] = 7;
pixel: {
    const uint32_t j = 7 - r[PSP_A2];
    const uint32_t bytes = r[PSP_S4] == r[PSP_T4] ? 4 : 2;
    // Base 0x04000000, offset 0, x 10, y 2, stride 512 and two bytes per pixel give 0x04000814 for
    // the first pixel. The mask removes the segment bits and the added bit makes it 0x44000814, so
    // the write goes past the CPU cache to memory.
    const uint32_t at = ((r[PSP_S2] + r[PSP_S0] + ((r[PSP_T8] + j) + r[PSP_T0] * r[PSP_S3]) * bytes) & 0x1FFFFFFF) |
                        r[PSP_T3];
    r[PSP_V0] = at;
    r[PSP_V1] = at;
    // A clear glyph bit leaves the pixel as it was, so text has no background of its own.
    if ((r[PSP_T2] & r[PSP_A3]) == 0) goto column_step;
    if (r[PSP_S4] == r[PSP_T4]) goto pixel_32;
    psp_write16(r[PSP_V0], r[PSP_T1] & 0xFFFF);
    goto column_step;
}
pixel_32:
    // A 32-bit pixel is stored as two halves, with the upper half of the colour at the higher
    // address.
    psp_write16(r[PSP_V1] + 2, r[PSP_T6] & 0xFFFF);
    psp_write16(r[PSP_V1], r[PSP_T1] & 0xFFFF);
column_step:
    r[PSP_A2] -= 1;
advance:
    // The mask moves on for clear and set bits alike. After the 32nd shift it is zero, which is
    // when the next row loads a new word or the glyph ends.
    r[PSP_A3] <<= 1;
    psp_preempt_check();
    // a2 is tested as signed, since it goes from 0 to -1 after the eighth column.
    if ((int32_t)r[PSP_A2] >= 0) goto pixel;
    r[PSP_T5] += 1;
    if (r[PSP_T5] < 8) goto row_setup;
entry_step:
    r[PSP_S1] -= 1;
next_entry:
    // The signed test also ends the walk when a direct entry brings a count of zero or less.
    if ((int32_t)r[PSP_S1] > 0) {
        r[PSP_T9] += kEntrySize;
        psp_preempt_check();
        goto entry_test;
    }
    // The queue is emptied only after the last entry, and the index is read again to find its
    // counter.
    psp_write32(count_addr(psp_read32(GFX_TEXT_QUEUE_INDEX) & 1), 0);
tail:
    // fp is restored first, because its slot is found through the sp that frame_leave moves.
    r[PSP_FP] = psp_read32(r[PSP_SP] + 64);
    psp_frame_leave(kDrawFrame, 8, 32, 68);
    psp_return();
}

void psp_func_000D86CC() { psp_body_000D86CC(0x000D86CC); }
void psp_at_000D88F8() { psp_body_000D86CC(0x000D88F8); }
void psp_at_000D8900() { psp_body_000D86CC(0x000D8900); }
void psp_at_000D8934() { psp_body_000D86CC(0x000D8934); }
void psp_func_000D870C() { psp_body_000D86CC(0x000D870C); }
void psp_func_000D8778() { psp_body_000D86CC(0x000D8778); }
void psp_func_000D87E8() { psp_body_000D86CC(0x000D87E8); }
void psp_at_000D88E8() { psp_body_000D86CC(0x000D88E8); }
void psp_func_000D87F4() { psp_body_000D86CC(0x000D87F4); }
void psp_func_000D87FC() { psp_body_000D86CC(0x000D87FC); }
void psp_func_000D8834() { psp_body_000D86CC(0x000D8834); }
void psp_at_000D88CC() { psp_body_000D86CC(0x000D88CC); }
void psp_func_000D8850() { psp_body_000D86CC(0x000D8850); }
void psp_func_000D8854() { psp_body_000D86CC(0x000D8854); }
void psp_func_000D8874() { psp_body_000D86CC(0x000D8874); }
void psp_func_000D8878() { psp_body_000D86CC(0x000D8878); }
void psp_func_000D889C() { psp_body_000D86CC(0x000D889C); }

// ---- the three geometry hooks (leaves) -------------------------------------------------

void psp_func_000D899C() {
    // Index 0 becomes 1 and any other value becomes 0, so an index out of range returns to a
    // usable one. The counts are left alone.
    psp_write32(GFX_TEXT_QUEUE_INDEX, psp_read32(GFX_TEXT_QUEUE_INDEX) == 0 ? 1 : 0);
    psp_return();
}

// a0 pixel format, a1 display width, a2 display height.
void psp_func_000D89B0() {
    const uint32_t* const r = psp_cpu.gpr;
    // The format set here decides both the colour conversion when queueing and the pixel size when
    // drawing. As a leaf, the hook needs no frame.
    psp_write32(GFX_TEXT_FORMAT, r[PSP_A0]);
    psp_write32(GFX_TEXT_DISPLAY_W, r[PSP_A1]);
    psp_write32(GFX_TEXT_DISPLAY_H, r[PSP_A2]);
    psp_return();
}

// a0 pixel format (not used), a1 draw offset, a2 stride.
void psp_func_000D89CC() {
    const uint32_t* const r = psp_cpu.gpr;
    // The offset is in bytes from the video-memory base, while the stride is in pixels and is
    // scaled by the pixel size in the drawing loop.
    psp_write32(GFX_TEXT_DRAW_OFFSET, r[PSP_A1]);
    psp_write32(GFX_TEXT_FB_WIDTH, r[PSP_A2]);
    psp_return();
}
