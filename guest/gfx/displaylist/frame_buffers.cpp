// Frame buffers and display: the draw, display and depth buffers as offsets
// into video memory, the display firmware told which buffer to show, the
// buffer commands in the current list and the swap of draw and display
// buffer once per frame. Four hook words let another component follow every
// change (the frame-buffer text installs them).
#include "guest/gfx/displaylist/displaylist.h"

namespace {

// Guest routines run here as resumable bodies: the entry address selects a label, guest registers
// carry the state, and a set unwind flag makes a body return with its guest frame still in place
// until it is entered again at the return address given to the call. The display-mode, draw-buffer
// and depth-buffer routines fill one set of globals, the swap exchanges the draw and display
// offsets in it, and the on/off flag decides whether mode changes and swaps reach the display
// firmware. Buffers are held as offsets and become addresses when the video memory base is added.
// Changes of display mode or draw buffer are also copied into the five list contexts.
constexpr uint32_t kDataPage = 0x00100000; // the base the routines address globals from

// The pixel-format, width and address words of a draw buffer; with no list
// to write to they are refused and the caller goes on.
void append_draw_buffer(uint32_t format, uint32_t offset, uint32_t width) {
    // No global is touched here. A caller that wants swaps and later lists to use this buffer must
    // store format, offset and width itself, as the body of 0x000D5390 does and psp_func_000D5E10
    // does not.
    uint32_t words[3];
    gfx_draw_buffer_words(words, format, offset, width);
    gfx_append_current(words, 3);
}

} // namespace

// ---- display mode: a0 format, a1 width, a2 height, a3 display offset, t0 stride --

static void psp_body_000D51EC(uint32_t entry) {
    uint32_t* const r = psp_cpu.gpr;
    // Each label expects the registers that the code above it would have set. Entering at
    // set_mode, for example, needs the stride in s1 and the first firmware argument in a0, and
    // every entry but the first needs the 32-byte frame already open, since the tail pops it.
    switch (entry) {
    case 0x000D51EC: break;
    case 0x000D52B8: goto call_hook;
    case 0x000D52C0: goto after_hook;
    case 0x000D5230: goto fields;
    case 0x000D5254: goto set_mode;
    case 0x000D5264: goto after_set_mode;
    case 0x000D52A0: goto set_frame_buf;
    case 0x000D52B0: goto after_frame_buf;
    case 0x000D5280: goto tail;
    default: psp_unresumable_entry(entry);
    }
    psp_frame_enter_packed(32, 6);
    // The arguments move to saved registers because the hook and the firmware call may change a0
    // to a3 and t0. The originals stay in place too, so the hook receives the same five values as
    // this routine.
    r[PSP_S5] = r[PSP_A0];
    r[PSP_S2] = r[PSP_A1];
    r[PSP_S3] = r[PSP_A2];
    r[PSP_S4] = r[PSP_A3];
    r[PSP_S1] = r[PSP_T0];
    // The hook runs before the globals are stored, so a hook that reads them still sees the
    // previous mode. Zero means that no hook is installed.
    r[PSP_V0] = psp_read32(GFX_HOOK_DISPLAY_BUFFER);
    if (r[PSP_V0] == 0) goto fields_base;
call_hook:
    psp_call_addr_at(r[PSP_V0], 0x000D52C0);
    if (psp_cpu.unwind) return;
after_hook:
fields_base:
    r[PSP_A0] = kDataPage;
fields:
    psp_write32(GFX_DISPLAY_WIDTH, r[PSP_S2]);
    psp_write32(GFX_DISPLAY_HEIGHT, r[PSP_S3]);
    psp_write32(GFX_DISPLAY_OFFSET, r[PSP_S4]);
    // One format word serves both the display and the draw buffer, so a new display mode also
    // changes the format that later lists draw with. The draw offset is left alone.
    psp_write32(GFX_DRAW_FORMAT, r[PSP_S5]);
    r[PSP_S0] = GFX_INITIALISED;
    r[PSP_A0] = 0;
set_mode:
    // The stride is kept apart from the visible width: a buffer may show 480 pixels of a 512-pixel
    // row. Width and height are read back from the globals because set_mode can be entered
    // directly, without s2 and s3 being used.
    psp_write32(GFX_FB_WIDTH, r[PSP_S1]);
    r[PSP_A1] = psp_read32(GFX_DISPLAY_WIDTH);
    r[PSP_A2] = psp_read32(GFX_DISPLAY_HEIGHT);
    psp_call_fn_at(psp_import_000E4538, 0x000D5264);
    if (psp_cpu.unwind) return;
after_set_mode:
    // With the flag at anything but 1 the firmware is not told about the buffer. Nothing is lost,
    // since the on/off routine builds its arguments from the globals stored above.
    if (psp_read32(GFX_DISPLAY_ON) != 1) goto tail_ra;
    r[PSP_A1] = r[PSP_S1];
    r[PSP_A2] = r[PSP_S5];
    r[PSP_A3] = 1;
set_frame_buf:
    // Offsets are relative to video memory, so an offset of 0x88000 with a base of 0x04000000
    // shows the buffer at 0x04088000.
    r[PSP_A0] = psp_read32(GFX_EDRAM_BASE) + psp_read32(GFX_DISPLAY_OFFSET);
    psp_call_fn_at(psp_import_000E4540, 0x000D52B0);
    if (psp_cpu.unwind) return;
after_frame_buf:
tail_ra:
tail:
    psp_frame_leave_packed(32, 6);
    psp_return();
}

void psp_func_000D51EC() { psp_body_000D51EC(0x000D51EC); }
void psp_at_000D52B8() { psp_body_000D51EC(0x000D52B8); }
void psp_at_000D52C0() { psp_body_000D51EC(0x000D52C0); }
void psp_func_000D5230() { psp_body_000D51EC(0x000D5230); }
void psp_at_000D5254() { psp_body_000D51EC(0x000D5254); }
void psp_at_000D5264() { psp_body_000D51EC(0x000D5264); }
void psp_at_000D52A0() { psp_body_000D51EC(0x000D52A0); }
void psp_at_000D52B0() { psp_body_000D51EC(0x000D52B0); }
void psp_func_000D5280() { psp_body_000D51EC(0x000D5280); }

// ---- swap: v0 = the new draw offset ------------------------------------------------

static void psp_body_000D52C8(uint32_t entry) {
    uint32_t* const r = psp_cpu.gpr;
    switch (entry) {
    case 0x000D52C8: break;
    case 0x000D5380: goto pre_hook;
    case 0x000D5388: goto after_pre_hook;
    case 0x000D52EC: goto exchange;
    case 0x000D5364: goto frame_buf;
    case 0x000D5378: goto after_frame_buf;
    case 0x000D5314: goto post_test;
    case 0x000D5354: goto post_hook;
    case 0x000D535C: goto after_post_hook;
    case 0x000D5320: goto draw_test;
    case 0x000D5340: goto draw_hook;
    case 0x000D534C: goto after_draw_hook;
    case 0x000D532C: goto tail;
    default: psp_unresumable_entry(entry);
    }
    psp_frame_enter_packed(16, 2);
    r[PSP_S1] = GFX_HOOK_PRE_SWAP;
    r[PSP_S0] = GFX_INITIALISED;
    // The pre-swap hook runs while both offsets still have their old values. The post-swap hook
    // below runs after the exchange and after the firmware call.
    r[PSP_V1] = psp_read32(GFX_HOOK_PRE_SWAP);
    if (r[PSP_V1] == 0) goto exchange_base;
pre_hook:
    psp_call_addr_at(r[PSP_V1], 0x000D5388);
    if (psp_cpu.unwind) return;
after_pre_hook:
exchange_base:
    r[PSP_A1] = kDataPage;
exchange:
    r[PSP_S0] = GFX_INITIALISED;
    {
        // Both offsets are read before either is written, or one would be lost. With draw 0 and
        // display 0x88000, display becomes 0, draw becomes 0x88000, and t0 keeps 0, the offset to
        // be shown next.
        const uint32_t draw = psp_read32(GFX_DRAW_OFFSET), display = psp_read32(GFX_DISPLAY_OFFSET);
        psp_write32(GFX_DISPLAY_OFFSET, draw);
        psp_write32(GFX_DRAW_OFFSET, display);
        r[PSP_T0] = draw;
    }
    // The exchange has already happened at this point, so draw and display keep alternating while
    // the display is off, and only the firmware call is left out.
    if (psp_read32(GFX_DISPLAY_ON) != 1) goto post_load;
    r[PSP_A3] = 0;
frame_buf:
    // The offset comes from t0, not from the global, so an entry at frame_buf must supply it
    // together with a3.
    r[PSP_A0] = psp_read32(GFX_EDRAM_BASE) + r[PSP_T0];
    r[PSP_A1] = psp_read32(GFX_FB_WIDTH);
    r[PSP_A2] = psp_read32(GFX_DRAW_FORMAT);
    psp_call_fn_at(psp_import_000E4540, 0x000D5378);
    if (psp_cpu.unwind) return;
after_frame_buf:
post_load:
    r[PSP_V0] = psp_read32(GFX_HOOK_POST_SWAP);
post_test:
    if (r[PSP_V0] == 0) goto draw_load;
post_hook:
    psp_call_addr_at(r[PSP_V0], 0x000D535C);
    if (psp_cpu.unwind) return;
after_post_hook:
draw_load:
    r[PSP_S0] = GFX_INITIALISED;
    // The draw-buffer hook gets format, offset and width in the same registers as when a draw
    // buffer is set, so one hook can serve both routines. Its offset is the one just swapped in.
    r[PSP_V0] = psp_read32(GFX_HOOK_DRAW_BUFFER);
draw_test:
    if (r[PSP_V0] == 0) goto result;
    r[PSP_A0] = psp_read32(GFX_DRAW_FORMAT);
draw_hook:
    r[PSP_A1] = psp_read32(GFX_DRAW_OFFSET);
    r[PSP_A2] = psp_read32(GFX_FB_WIDTH);
    psp_call_addr_at(r[PSP_V0], 0x000D534C);
    if (psp_cpu.unwind) return;
after_draw_hook:
result:
    // Read again after the hooks, so the result reflects any change they made. The swap appends no
    // command words: the new draw offset reaches the GE when the next list of kind 0 is started,
    // which builds its draw-buffer words from the globals.
    r[PSP_V0] = psp_read32(GFX_DRAW_OFFSET);
tail:
    psp_frame_leave_packed(16, 2);
    psp_return();
}

void psp_func_000D52C8() { psp_body_000D52C8(0x000D52C8); }
void psp_at_000D5380() { psp_body_000D52C8(0x000D5380); }
void psp_at_000D5388() { psp_body_000D52C8(0x000D5388); }
void psp_func_000D52EC() { psp_body_000D52C8(0x000D52EC); }
void psp_at_000D5364() { psp_body_000D52C8(0x000D5364); }
void psp_at_000D5378() { psp_body_000D52C8(0x000D5378); }
void psp_func_000D5314() { psp_body_000D52C8(0x000D5314); }
void psp_at_000D5354() { psp_body_000D52C8(0x000D5354); }
void psp_at_000D535C() { psp_body_000D52C8(0x000D535C); }
void psp_func_000D5320() { psp_body_000D52C8(0x000D5320); }
void psp_at_000D5340() { psp_body_000D52C8(0x000D5340); }
void psp_at_000D534C() { psp_body_000D52C8(0x000D534C); }
void psp_func_000D532C() { psp_body_000D52C8(0x000D532C); }

// ---- draw buffer: a0 format, a1 draw offset, a2 stride -----------------------------

static void psp_body_000D5390(uint32_t entry) {
    uint32_t* const r = psp_cpu.gpr;
    switch (entry) {
    case 0x000D5390: break;
    case 0x000D5498: goto call_hook;
    case 0x000D54A0: goto after_hook;
    case 0x000D53C0: goto words;
    case 0x000D5418: goto copies;
    case 0x000D5474: goto depth_width;
    case 0x000D5478: goto store_depth_width;
    case 0x000D5480: goto tail;
    default: psp_unresumable_entry(entry);
    }
    psp_frame_enter_packed(16, 3);
    r[PSP_S0] = r[PSP_A0];
    r[PSP_S1] = r[PSP_A1];
    r[PSP_S2] = r[PSP_A2];
    // The hook is told before any word or global changes, with a0 to a2 still as the caller passed
    // them.
    r[PSP_V0] = psp_read32(GFX_HOOK_DRAW_BUFFER);
    if (r[PSP_V0] == 0) goto words_base;
call_hook:
    psp_call_addr_at(r[PSP_V0], 0x000D54A0);
    if (psp_cpu.unwind) return;
after_hook:
words_base:
    r[PSP_T0] = kDataPage;
words:
    // Without a current list the words are refused, but the contexts and globals below are still
    // updated, so a buffer set between lists takes effect at the next start of a kind 0 list.
    append_draw_buffer(r[PSP_S0], r[PSP_S1], r[PSP_S2]);
    r[PSP_A0] = 4;
    r[PSP_A2] = GFX_INITIALISED;
    r[PSP_A3] = GFX_CONTEXTS;
copies:
    // Five contexts: the counter runs from a0 down to 0.
    for (;;) {
        psp_write32(r[PSP_A3] + GFX_CTX_DISPLAY_W, psp_read32(GFX_DISPLAY_WIDTH));
        psp_write32(r[PSP_A3] + GFX_CTX_DISPLAY_H, psp_read32(GFX_DISPLAY_HEIGHT));
        // The format comes from s0 because GFX_DRAW_FORMAT is stored only after the loop. Reading
        // the global here would copy the previous format.
        psp_write32(r[PSP_A3] + GFX_CTX_FORMAT, r[PSP_S0]);
        r[PSP_A3] += GFX_CONTEXT_SIZE;
        if ((int32_t)r[PSP_A0] <= 0) break;
        r[PSP_A0] -= 1;
        psp_preempt_check();
    }
    psp_write32(GFX_DRAW_FORMAT, r[PSP_S0]);
    psp_write32(GFX_DRAW_OFFSET, r[PSP_S1]);
    psp_write32(GFX_FB_WIDTH, r[PSP_S2]);
    // Zero counts as not chosen. The depth buffer is then placed right behind the draw buffer, at
    // four bytes a pixel whatever the format: offset 0, height 272 and stride 512 give 0x88000.
    // With a height of 0 it stays unset, and a later call can choose it.
    if (psp_read32(GFX_DEPTH_OFFSET) == 0) {
        const uint32_t height = psp_read32(GFX_DISPLAY_HEIGHT);
        if (height != 0) psp_write32(GFX_DEPTH_OFFSET, r[PSP_S1] + height * r[PSP_S2] * 4);
    }
    r[PSP_A2] = GFX_INITIALISED;
depth_width:
    // The depth width defaults to the stride under the same rule, separately from the offset. Only
    // globals are set here; the depth command words come from psp_func_000D5E60.
    r[PSP_T0] = psp_read32(GFX_DEPTH_WIDTH);
    if (r[PSP_T0] != 0) goto tail;
store_depth_width:
    psp_write32(GFX_DEPTH_WIDTH, r[PSP_S2]);
tail:
    psp_frame_leave_packed(16, 3);
    psp_return();
}

void psp_func_000D5390() { psp_body_000D5390(0x000D5390); }
void psp_at_000D5498() { psp_body_000D5390(0x000D5498); }
void psp_at_000D54A0() { psp_body_000D5390(0x000D54A0); }
void psp_func_000D53C0() { psp_body_000D5390(0x000D53C0); }
void psp_func_000D5418() { psp_body_000D5390(0x000D5418); }
void psp_at_000D5474() { psp_body_000D5390(0x000D5474); }
void psp_at_000D5478() { psp_body_000D5390(0x000D5478); }
void psp_at_000D5480() { psp_body_000D5390(0x000D5480); }

// ---- display on/off: a0 state; v0 = the previous flag --------------------------------

static void psp_body_000D5C74(uint32_t entry) {
    uint32_t* const r = psp_cpu.gpr;
    switch (entry) {
    case 0x000D5C74: break;
    case 0x000D5CC8: goto on_args;
    case 0x000D5CA0: goto frame_buf;
    case 0x000D5CA8: goto after_frame_buf;
    default: psp_unresumable_entry(entry);
    }
    psp_frame_enter_packed(16, 2);
    r[PSP_S0] = r[PSP_A0];
    r[PSP_S1] = kDataPage;
    // Turning off passes address 0 and width 0 with the current format. Turning on rebuilds the
    // address from the globals, so modes and swaps made while the display was off are picked up.
    if (r[PSP_S0] != 0) {
        r[PSP_V1] = GFX_INITIALISED;
        goto on_args;
    }
    r[PSP_A0] = 0;
    r[PSP_A1] = 0;
    r[PSP_A2] = psp_read32(GFX_DRAW_FORMAT);
    r[PSP_A3] = 1;
    goto frame_buf;
on_args:
    r[PSP_A0] = psp_read32(GFX_EDRAM_BASE) + psp_read32(GFX_DISPLAY_OFFSET);
    r[PSP_A1] = psp_read32(GFX_FB_WIDTH);
    r[PSP_A2] = psp_read32(GFX_DRAW_FORMAT);
    r[PSP_A3] = 1;
frame_buf:
    psp_call_fn_at(psp_import_000E4540, 0x000D5CA8);
    if (psp_cpu.unwind) return;
after_frame_buf:
    // The old flag replaces the firmware's result in v0. The new flag keeps the state exactly as
    // passed, and the mode and swap routines compare it with 1, so 1 is the value that lets them
    // reach the firmware.
    r[PSP_V0] = psp_read32(GFX_DISPLAY_ON);
    psp_write32(GFX_DISPLAY_ON, r[PSP_S0]);
    psp_frame_leave_packed(16, 2);
    psp_return();
}

void psp_func_000D5C74() { psp_body_000D5C74(0x000D5C74); }
void psp_at_000D5CC8() { psp_body_000D5C74(0x000D5CC8); }
void psp_func_000D5CA0() { psp_body_000D5C74(0x000D5CA0); }
void psp_at_000D5CA8() { psp_body_000D5C74(0x000D5CA8); }

// ---- display buffer: a0 width, a1 height, a2 display offset, a3 stride -------------

static void psp_body_000D5CE4(uint32_t entry) {
    uint32_t* const r = psp_cpu.gpr;
    switch (entry) {
    case 0x000D5CE4: break;
    case 0x000D5D1C: goto after_mode;
    case 0x000D5D24: goto copies;
    default: psp_unresumable_entry(entry);
    }
    psp_frame_enter_packed(16, 1);
    r[PSP_S0] = GFX_INITIALISED;
    // The arguments shift up one register, last one first, so that none is overwritten before it
    // is copied: 480, 272, 0x88000, 512 become format, 480, 272, 0x88000, 512, as the display-mode
    // routine expects.
    r[PSP_T0] = r[PSP_A3];
    r[PSP_A3] = r[PSP_A2];
    r[PSP_A2] = r[PSP_A1];
    r[PSP_A1] = r[PSP_A0];
    r[PSP_A0] = psp_read32(GFX_DRAW_FORMAT);
    psp_call_fn_at(psp_func_000D51EC, 0x000D5D1C);
    if (psp_cpu.unwind) return;
after_mode:
    // The copies must follow the mode call, which stores the new size in the globals they read.
    // The counter 4 is tested after the writes, so five records are filled.
    r[PSP_A1] = GFX_CONTEXTS;
    r[PSP_A2] = 4;
copies:
    for (;;) {
        psp_write32(r[PSP_A1] + GFX_CTX_FORMAT, psp_read32(GFX_DRAW_FORMAT));
        psp_write32(r[PSP_A1] + GFX_CTX_DISPLAY_W, psp_read32(GFX_DISPLAY_WIDTH));
        psp_write32(r[PSP_A1] + GFX_CTX_DISPLAY_H, psp_read32(GFX_DISPLAY_HEIGHT));
        r[PSP_A1] += GFX_CONTEXT_SIZE;
        if ((int32_t)r[PSP_A2] <= 0) break;
        r[PSP_A2] -= 1;
        psp_preempt_check();
    }
    psp_frame_leave_packed(16, 1);
    psp_return();
}

void psp_func_000D5CE4() { psp_body_000D5CE4(0x000D5CE4); }
void psp_at_000D5D1C() { psp_body_000D5CE4(0x000D5D1C); }
void psp_func_000D5D24() { psp_body_000D5CE4(0x000D5D24); }

// ---- draw-buffer words only: a0 format, a1 offset, a2 stride (leaf) -----------------

void psp_func_000D5E10() {
    const uint32_t* const r = psp_cpu.gpr;
    // Drawing moves to this buffer without any hook, global or context being told. The swap
    // ignores it, and the next start of a kind 0 list points the GE back at the buffer held in the
    // globals.
    append_draw_buffer(r[PSP_A0], r[PSP_A1], r[PSP_A2]);
    psp_return();
}

// ---- depth buffer: a0 depth offset, a1 depth width (leaf) ---------------------------

void psp_func_000D5E60() {
    const uint32_t* const r = psp_cpu.gpr;
    const uint32_t offset = r[PSP_A0], width = r[PSP_A1];
    const uint32_t words[2] = {gfx_high_word(GE_ZBW, offset, width), gfx_address_word(GE_ZBP, offset)};
    gfx_append_current(words, 2);
    // Stored even when no list took the words. Non-zero values here also keep the draw-buffer
    // routine from choosing its own depth offset and width.
    psp_write32(GFX_DEPTH_WIDTH, width);
    psp_write32(GFX_DEPTH_OFFSET, offset);
    psp_return();
}
