// The display-list library, at their guest addresses.
#pragma once

#include "runtime/guest.h"

// ---- shared records ----

// ListLibraryGlobals: the library's guest globals 0x000FD1B4 to 0x000FD72B.
constexpr uint32_t GFX_GLOBALS = 0x000FD1B4;          // also the GE handlers' argument
constexpr uint32_t GFX_SIGNAL_HOOK = 0x000FD1B4;      // user signal hook, 0 = none
constexpr uint32_t GFX_FINISH_HOOK = 0x000FD1B8;      // user finish hook, 0 = none
constexpr uint32_t GFX_SIGNAL_HISTORY = 0x000FD1BC;   // 16 x u16 ring
constexpr uint32_t GFX_SIGNAL_COUNT = 0x000FD1DC;     // s32
constexpr uint32_t GFX_EVENT_FLAG = 0x000FD1E0;       // s32 event flag id, -1 = none
constexpr uint32_t GFX_INITIALISED = 0x000FD1E4;      // 0 / 1
constexpr uint32_t GFX_DEFAULTS_DONE = 0x000FD1E8;    // default words written by a list start
constexpr uint32_t GFX_DISPLAY_ON = 0x000FD1EC;
constexpr uint32_t GFX_CURRENT_KIND = 0x000FD1F0;     // s32, -1 = no list open
constexpr uint32_t GFX_CALL_CLOSE_FLAG = 0x000FD1F4;  // 1: called lists close with signal + end
constexpr uint32_t GFX_EDRAM_BASE = 0x000FD1F8;
constexpr uint32_t GFX_IMMEDIATE_ID = 0x000FD1FC;     // s32 list id of the kind-0 list
constexpr uint32_t GFX_SENT_ID = 0x000FD200;          // s32 list id of the last list sent
constexpr uint32_t GFX_CALLBACK_ID = 0x000FD204;      // s32 GE callback id
constexpr uint32_t GFX_DRAW_FORMAT = 0x000FD208;      // draw-buffer pixel format
constexpr uint32_t GFX_FB_WIDTH = 0x000FD20C;         // frame-buffer width (stride)
constexpr uint32_t GFX_DRAW_OFFSET = 0x000FD210;      // draw-buffer offset in video memory
constexpr uint32_t GFX_DISPLAY_OFFSET = 0x000FD214;
constexpr uint32_t GFX_DEPTH_OFFSET = 0x000FD218;
constexpr uint32_t GFX_DEPTH_WIDTH = 0x000FD21C;
constexpr uint32_t GFX_DISPLAY_WIDTH = 0x000FD220;
constexpr uint32_t GFX_DISPLAY_HEIGHT = 0x000FD224;
constexpr uint32_t GFX_ENABLED_STATES = 0x000FD228;   // render-state switches
constexpr uint32_t GFX_CURRENT_CONTEXT = 0x000FD22C;  // GeListContext being written, 0 = none
constexpr uint32_t GFX_CONTEXTS = 0x000FD230;         // five records, one per list kind
constexpr uint32_t GFX_CONTEXT_SIZE = 252;
constexpr uint32_t GFX_LIST_KINDS = 5;
constexpr uint32_t GFX_HOOK_PRE_SWAP = 0x000FD71C;
constexpr uint32_t GFX_HOOK_POST_SWAP = 0x000FD720;
constexpr uint32_t GFX_HOOK_DISPLAY_BUFFER = 0x000FD724;
constexpr uint32_t GFX_HOOK_DRAW_BUFFER = 0x000FD728;
constexpr uint32_t GFX_GLOBALS_END = 0x000FD72C;      // one past the block

constexpr uint32_t gfx_context_addr(uint32_t kind) { return GFX_CONTEXTS + GFX_CONTEXT_SIZE * kind; }

// GeListContext: byte offsets of its 32-bit fields.
constexpr uint32_t GFX_CTX_TAG = 0;             // 4 after the default state
constexpr uint32_t GFX_CTX_START = 4;           // list start address
constexpr uint32_t GFX_CTX_WRITE = 8;           // write pointer
constexpr uint32_t GFX_CTX_SIZE = 12;           // size of the list area in bytes
constexpr uint32_t GFX_CTX_HOLD = 16;           // non-zero: no finish, no stall update
constexpr uint32_t GFX_CTX_W148 = 148;          // 100 after the default state
constexpr uint32_t GFX_CTX_W152 = 152;
constexpr uint32_t GFX_CTX_FORMAT = 156;        // copy of the draw-buffer pixel format
constexpr uint32_t GFX_CTX_DISPLAY_W = 160;
constexpr uint32_t GFX_CTX_DISPLAY_H = 164;
constexpr uint32_t GFX_CTX_SCISSOR_ON = 168;
constexpr uint32_t GFX_CTX_SCISSOR_LEFT = 172;  // s32 x4: left, top, right, bottom
constexpr uint32_t GFX_CTX_SCISSOR_TOP = 176;
constexpr uint32_t GFX_CTX_SCISSOR_RIGHT = 180;
constexpr uint32_t GFX_CTX_SCISSOR_BOTTOM = 184;
constexpr uint32_t GFX_CTX_RECT = 188;          // 4 words read by the rectangle draw
constexpr uint32_t GFX_CTX_CLEAR_COLOUR = 204;
constexpr uint32_t GFX_CTX_CLEAR_STENCIL = 208;
constexpr uint32_t GFX_CTX_CLEAR_DEPTH = 212;
constexpr uint32_t GFX_CTX_DEPTH_NEAR = 216;
constexpr uint32_t GFX_CTX_DEPTH_FAR = 220;
constexpr uint32_t GFX_CTX_DEPTH_OFFSET = 224;
constexpr uint32_t GFX_CTX_COLOUR_DOUBLE = 228;
constexpr uint32_t GFX_CTX_TEX_FUNCTION = 232;
constexpr uint32_t GFX_CTX_TEX_COMPONENT = 236;
constexpr uint32_t GFX_CTX_W240 = 240;
constexpr uint32_t GFX_CTX_W244 = 244;
constexpr uint32_t GFX_CTX_LINK = 248;          // s32 kind current when opened, -1 = free

// Module data the library reads.
constexpr uint32_t GFX_CLOSE_TABLE = 0x000F2FFC;     // 5 closing variants by kind
constexpr uint32_t GFX_SYNC_TABLE = 0x000F3010;      // synchronisation by mode
constexpr uint32_t GFX_STATE_TABLE = 0x000F3024;     // render-state switches
constexpr uint32_t GFX_LIGHT_COLOUR_TABLE = 0x000F307C;

// Result codes.
constexpr uint32_t GFX_ERR_NOT_INITIALISED = 0x80000001;
constexpr uint32_t GFX_ERR_ALREADY_INITIALISED = 0x80000020;
constexpr uint32_t GFX_ERR_BUSY = 0x80000021;
constexpr uint32_t GFX_ERR_KIND = 0x80000107;

// GE command numbers (bits 24-31 of a command word).
constexpr uint32_t GE_NOP = 0x00, GE_VADDR = 0x01, GE_IADDR = 0x02, GE_PRIM = 0x04, GE_JUMP = 0x08,
                   GE_RET = 0x0B, GE_END = 0x0C, GE_SIGNAL = 0x0E, GE_FINISH = 0x0F, GE_BASE = 0x10,
                   GE_VTYPE = 0x12, GE_FBP = 0x9C, GE_FBW = 0x9D, GE_ZBP = 0x9E, GE_ZBW = 0x9F,
                   GE_PSM = 0xD2, GE_CLEAR = 0xD3;

// Command words that carry an address: bits 24-27 of it in bits 16-19 (the
// base, buffer-width and palette-high words, with a low argument), or its low
// 24 bits.
inline uint32_t gfx_high_word(uint32_t cmd, uint32_t address, uint32_t low = 0) {
    return (cmd << 24) | (((address >> 24) & 0xF) << 16) | low;
}
inline uint32_t gfx_base_word(uint32_t address) { return gfx_high_word(GE_BASE, address); }
inline uint32_t gfx_address_word(uint32_t cmd, uint32_t address) { return (cmd << 24) | (address & 0xFFFFFF); }
// The pixel-format, width and address words of a draw buffer.
inline void gfx_draw_buffer_words(uint32_t out[3], uint32_t format, uint32_t offset, uint32_t width) {
    out[0] = (GE_PSM << 24) | format;
    out[1] = gfx_high_word(GE_FBW, offset, width);
    out[2] = gfx_address_word(GE_FBP, offset);
}

// One-word append tail shared by the state writers: t0 = context, v1 = write
// pointer, v0 = command << 24, a2 = argument; stores v0 | a2 at v1, v1 + 4 at
// t0 + 8; on return a2 = v1 + 4, t1 = the word.
void psp_func_000D742C();

// Refused steps of the library; each kind is logged once ("gfx: ...") and
// counted.
enum GfxRefusal {
    GFX_REFUSE_NULL_LIST,  // command words with no current list (or write pointer 0)
    GFX_REFUSE_KIND,       // list start of a kind outside the five records
    GFX_REFUSE_OPEN_LIST,  // list start of a kind whose list is open
    GFX_REFUSE_DRAW_LOOP,  // repeated draw with a count left of 0 or below
    GFX_REFUSE_TEXT_QUEUE, // text-queue step with a queue index or count outside the queues
    GFX_REFUSE_KINDS,
};
void gfx_refuse(GfxRefusal kind, uint32_t a, uint32_t b);
uint32_t gfx_refusals(GfxRefusal kind);
// False (refused as GFX_REFUSE_NULL_LIST) when ctx or at is 0: writers test
// the context and the address they are about to store through.
bool gfx_list_writable(uint32_t ctx, uint32_t at);
// Stores one word at `at` (the write pointer the caller has read) and moves
// the write pointer of ctx past it, unless refused by gfx_list_writable.
inline void gfx_store_word_at(uint32_t ctx, uint32_t at, uint32_t word) {
    if (!gfx_list_writable(ctx, at)) return;
    psp_write32(at, word);
    psp_write32(ctx + GFX_CTX_WRITE, at + 4);
}
// The second half of the flag writers: a0 context, v1 the word; v0 = the
// context's write pointer, then a jump to their store tail (which takes a0,
// v0, v1). With no context the word is refused and the writer returns.
inline void gfx_flag_word_to_tail(psp_fn tail) {
    uint32_t* const r = psp_cpu.gpr;
    if (!gfx_list_writable(r[PSP_A0], r[PSP_A0])) {
        psp_return();
        return;
    }
    r[PSP_V0] = psp_read32(r[PSP_A0] + GFX_CTX_WRITE);
    tail();
}


// ---- list_context.cpp ----
void psp_func_000D4BD4(); void psp_func_000D4C74(); void psp_func_000D4C7C(); void psp_func_000D4C84();
void psp_func_000D4C94(); void psp_func_000D4D1C(); void psp_func_000D4D20(); void psp_func_000D4DEC();
void psp_func_000D4E28(); void psp_func_000D58C4(); void psp_func_000D4E3C(); void psp_func_000D4E9C();
void psp_func_000D4ED4(); void psp_func_000D4F30(); void psp_func_000D4F3C(); void psp_func_000D4F5C();
void psp_func_000D4FB0(); void psp_func_000D58E0(); void psp_func_000D590C(); void psp_func_000D59A0();
void psp_func_000D59DC(); void psp_func_000D7340();
void psp_at_000D4C18(); void psp_at_000D4C50(); void psp_at_000D4D44(); void psp_at_000D4D4C();
void psp_at_000D4D58(); void psp_at_000D4D60(); void psp_at_000D4D70(); void psp_at_000D4D7C();
void psp_at_000D4D88(); void psp_at_000D4DA8(); void psp_at_000D4DB8(); void psp_at_000D4DE0();
void psp_at_000D4E08(); void psp_at_000D4E10(); void psp_at_000D4E18(); void psp_at_000D4E20();
void psp_at_000D4E30(); void psp_at_000D58D4(); void psp_at_000D4ECC(); void psp_at_000D4EEC();
void psp_at_000D4F38(); void psp_at_000D4F54(); void psp_at_000D4F88(); void psp_at_000D59CC();
void psp_at_000D7378(); void psp_at_000D739C(); void psp_at_000D73AC(); void psp_at_000D73DC();

// ---- list_submit.cpp ----
void psp_func_000D5148(); void psp_func_000D51B8(); void psp_func_000D848C(); void psp_func_000D84B8();
void psp_func_000D84C0(); void psp_func_000D5BEC(); void psp_func_000D5C18(); void psp_func_000D5C20();
void psp_func_000D5C2C(); void psp_func_000D5C34(); void psp_func_000D5C4C();
void psp_at_000D51B4(); void psp_at_000D51C8(); void psp_at_000D51DC(); void psp_at_000D51E4();
void psp_at_000D84BC(); void psp_at_000D84CC(); void psp_at_000D84D4(); void psp_at_000D5C24();
void psp_at_000D5C3C(); void psp_at_000D5C44();

// ---- state_words.cpp ----
void psp_func_000D5554(); void psp_func_000D571C(); void psp_func_000D5748(); void psp_func_000D5770();
void psp_func_000D579C();

// ---- lib_init.cpp ----
void psp_func_000D4A98(); void psp_func_000D4B7C(); void psp_func_000D4BB8(); void psp_func_000D8380();
void psp_func_000D83F8(); void psp_func_000D57E0(); void psp_func_000D584C();
void psp_at_000D4AD0(); void psp_at_000D4AD8(); void psp_at_000D4AF0(); void psp_at_000D4B2C();
void psp_at_000D4B50(); void psp_at_000D4B68(); void psp_at_000D4B70(); void psp_at_000D4B9C();
void psp_at_000D4BA4(); void psp_at_000D4BAC(); void psp_at_000D4BC0(); void psp_at_000D4BC8();
void psp_at_000D5828(); void psp_at_000D5838(); void psp_at_000D5888(); void psp_at_000D5890();
void psp_at_000D58A8();

// ---- ge_callbacks.cpp ----
void psp_func_000D82CC(); void psp_func_000D8324(); void psp_func_000D834C(); void psp_func_000D8368();
void psp_at_000D833C(); void psp_at_000D8344(); void psp_at_000D832C(); void psp_at_000D8370();
void psp_at_000D8378();

// ---- clear.cpp ----
void psp_func_000D669C(); void psp_func_000D66B0(); void psp_func_000D66C0(); void psp_func_000D66D0();
void psp_func_000D7A0C(); void psp_func_000D7A60(); void psp_func_000D7AAC(); void psp_func_000D7BE0();
void psp_func_000D7AF8(); void psp_func_000D7B78(); void psp_func_000D7C8C();
void psp_at_000D66EC(); void psp_at_000D7C30(); void psp_at_000D7C38(); void psp_at_000D7D58();
void psp_at_000D7B9C(); void psp_at_000D7B64(); void psp_at_000D7D48();

// ---- vfpu_helpers.cpp ----
void psp_func_000CD5E0(); void psp_func_000CD6B4(); void psp_func_000CD72C(); void psp_func_000CD76C();
void psp_func_000CD808(); void psp_func_000CD83C(); void psp_func_000CE304(); void psp_func_000CE4CC();
void psp_at_000CD880();

// ---- frame_buffers.cpp ----
void psp_func_000D51EC(); void psp_func_000D5230(); void psp_func_000D5280(); void psp_func_000D52C8();
void psp_func_000D52EC(); void psp_func_000D5314(); void psp_func_000D5320(); void psp_func_000D532C();
void psp_func_000D5390(); void psp_func_000D53C0(); void psp_func_000D5418(); void psp_func_000D5C74();
void psp_func_000D5CA0(); void psp_func_000D5CE4(); void psp_func_000D5D24(); void psp_func_000D5E10();
void psp_func_000D5E60();
void psp_at_000D52B8(); void psp_at_000D52C0(); void psp_at_000D5254(); void psp_at_000D5264();
void psp_at_000D52A0(); void psp_at_000D52B0(); void psp_at_000D5380(); void psp_at_000D5388();
void psp_at_000D5364(); void psp_at_000D5378(); void psp_at_000D5354(); void psp_at_000D535C();
void psp_at_000D5340(); void psp_at_000D534C(); void psp_at_000D5498(); void psp_at_000D54A0();
void psp_at_000D5474(); void psp_at_000D5478(); void psp_at_000D5480(); void psp_at_000D5CC8();
void psp_at_000D5CA8(); void psp_at_000D5D1C();

// ---- fb_text.cpp ----
// FrameTextState: the frame-buffer text's globals.
constexpr uint32_t GFX_TEXT_QUEUE_INDEX = 0x000FDB2C;  // queue being filled, 0 or 1
constexpr uint32_t GFX_TEXT_SETUP_DONE = 0x000FDB30;
constexpr uint32_t GFX_TEXT_QUEUES = 0x000FDB34;       // 2 x 1024 entries of 16 bytes
constexpr uint32_t GFX_TEXT_COUNTS = 0x00105B34;       // s32 per queue
constexpr uint32_t GFX_TEXT_EDRAM_BASE = 0x00105B3C;
constexpr uint32_t GFX_TEXT_FORMAT = 0x00105B40;
constexpr uint32_t GFX_TEXT_DRAW_OFFSET = 0x00105B44;
constexpr uint32_t GFX_TEXT_FB_WIDTH = 0x00105B48;
constexpr uint32_t GFX_TEXT_DISPLAY_W = 0x00105B4C;
constexpr uint32_t GFX_TEXT_DISPLAY_H = 0x00105B50;
// Text-queue steps refused for a queue index or count outside the queues.
uint32_t gfx_text_refusals();
void psp_func_000D84E4(); void psp_func_000D8524(); void psp_func_000D858C(); void psp_func_000D8598();
void psp_func_000D85A0(); void psp_func_000D85B0(); void psp_func_000D85E0(); void psp_func_000D85EC();
void psp_func_000D85F0(); void psp_func_000D8600(); void psp_func_000D86CC(); void psp_func_000D870C();
void psp_func_000D8778(); void psp_func_000D87E8(); void psp_func_000D87F4(); void psp_func_000D87FC();
void psp_func_000D8834(); void psp_func_000D8850(); void psp_func_000D8854(); void psp_func_000D8874();
void psp_func_000D8878(); void psp_func_000D889C(); void psp_func_000D899C(); void psp_func_000D89B0();
void psp_func_000D89CC();
void psp_at_000D8688(); void psp_at_000D8690(); void psp_at_000D86C0(); void psp_at_000D8634();
void psp_at_000D866C(); void psp_at_000D8624(); void psp_at_000D88F8(); void psp_at_000D8900();
void psp_at_000D8934(); void psp_at_000D88E8(); void psp_at_000D88CC();

// ---- render_states.cpp ----
void psp_func_000D5EB4(); void psp_func_000D5F0C(); void psp_func_000D73FC(); void psp_func_000D7600();
void psp_func_000D7424(); void psp_func_000D7440(); void psp_func_000D74E4(); void psp_func_000D74F0();
void psp_func_000D74FC(); void psp_func_000D7508(); void psp_func_000D7514(); void psp_func_000D7520();
void psp_func_000D752C(); void psp_func_000D7538(); void psp_func_000D7544(); void psp_func_000D7550();
void psp_func_000D755C(); void psp_func_000D7568(); void psp_func_000D7574(); void psp_func_000D7580();
void psp_func_000D758C(); void psp_func_000D7598(); void psp_func_000D75A4(); void psp_func_000D75B0();
void psp_func_000D744C(); void psp_func_000D748C(); void psp_func_000D75BC();
void psp_at_000D5EE4(); void psp_at_000D5F3C(); void psp_at_000D74BC(); void psp_at_000D75CC();

// ---- matrix_cmds.cpp ----
// Appends n words at the write pointer of ctx and advances it; false
// (refused as GFX_REFUSE_NULL_LIST) when ctx or its write pointer is 0.
bool gfx_append_words(uint32_t ctx, const uint32_t* words, uint32_t n);
inline bool gfx_append_word(uint32_t ctx, uint32_t word) { return gfx_append_words(ctx, &word, 1); }
// The same at the current context.
inline bool gfx_append_current(const uint32_t* words, uint32_t n) {
    return gfx_append_words(psp_read32(GFX_CURRENT_CONTEXT), words, n);
}
// A public routine that only forwards to its in-context form: a 16-byte frame
// with ra at sp+0, the first `moved` of a0-a3 moved up one register (a0-a3
// to a1-t0 by default), a0 = the current context, a call returning to
// `resume`; `entry` is the start or the resume point.
void gfx_forward_to_context(uint32_t entry, uint32_t start, uint32_t resume, psp_fn callee, int moved = 4);
// The GE's float argument: bits 8-31 of the pattern, not rounded.
inline uint32_t gfx_ge_float(float f) { return psp_f2u(f) >> 8; }
// One argument field of a state word: (register AND mask) << shift; reg -1
// marks an unused slot.
struct GfxField {
    int reg = -1;
    uint32_t shift = 0;
    uint32_t mask = 0xFFFFFFFF;
};
// The whole one-word writer: (cmd << 24) OR the fields, appended to the
// current list, then the return.
void gfx_field_writer(uint32_t cmd, const GfxField* fields, uint32_t n);
void psp_func_000D6024(); void psp_func_000D7608(); void psp_func_000D76AC(); void psp_func_000D66F8();
void psp_func_000D679C(); void psp_func_000D7D60(); void psp_func_000D7E08(); void psp_func_000D67F0();
void psp_at_000D6044(); void psp_at_000D7634(); void psp_at_000D76B4(); void psp_at_000D7738();
void psp_at_000D7748(); void psp_at_000D77EC(); void psp_at_000D67BC(); void psp_at_000D7DAC();
void psp_at_000D7E58();

// ---- colour_cmds.cpp ----
void psp_func_000D6854(); void psp_func_000D6894(); void psp_func_000D68C0(); void psp_func_000D7F88();
void psp_func_000D7F24(); void psp_func_000D8044(); void psp_func_000D80D8(); void psp_func_000D8100();
void psp_func_000D810C(); void psp_func_000D812C(); void psp_func_000D813C(); void psp_func_000D8180();
void psp_func_000D8190(); void psp_func_000D8198(); void psp_func_000D8018(); void psp_func_000D8028();
void psp_func_000D7EB4(); void psp_func_000D7EEC();
void psp_at_000D68B4(); void psp_at_000D68E0(); void psp_at_000D7FE0(); void psp_at_000D7FF8();
void psp_at_000D8010(); void psp_at_000D808C(); void psp_at_000D8038(); void psp_at_000D7EF4();
void psp_at_000D7F10();

// ---- draw.cpp ----
// Repeated-draw loops refused for a count left of 0 or below.
uint32_t gfx_draw_loop_refusals();
void psp_func_000D612C(); void psp_func_000D61FC(); void psp_func_000D62BC(); void psp_func_000D62D0();
void psp_func_000D62E4(); void psp_func_000D6400(); void psp_func_000D7870(); void psp_func_000D7954();
void psp_func_000D7958();
void psp_at_000D618C(); void psp_at_000D61B4(); void psp_at_000D61DC(); void psp_at_000D61F0();
void psp_at_000D6230(); void psp_at_000D6268(); void psp_at_000D62A0(); void psp_at_000D62D8();
void psp_at_000D636C(); void psp_at_000D638C(); void psp_at_000D63B8(); void psp_at_000D63E0();
void psp_at_000D63F4(); void psp_at_000D64A0(); void psp_at_000D64C0(); void psp_at_000D64EC();
void psp_at_000D6514(); void psp_at_000D6528(); void psp_at_000D7918(); void psp_at_000D7930();
void psp_at_000D79C4(); void psp_at_000D79D4(); void psp_at_000D79F8(); void psp_at_000D799C();

// ---- texture_cmds.cpp ----
void psp_func_000D6B58(); void psp_func_000D81DC(); void psp_func_000D6B94(); void psp_func_000D6BC0();
void psp_func_000D6C28(); void psp_func_000D6D54(); void psp_func_000D6E64(); void psp_func_000D6EA0();
void psp_at_000D6B88();

// ---- fragment_cmds.cpp ----
void psp_func_000D7078(); void psp_func_000D70B4(); void psp_func_000D713C(); void psp_func_000D8220();
void psp_func_000D7208(); void psp_func_000D82A0(); void psp_func_000D82B4();
void psp_at_000D716C(); void psp_at_000D8298(); void psp_at_000D82C4();
