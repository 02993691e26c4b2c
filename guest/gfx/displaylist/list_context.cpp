// List contexts: opening a display list of one of five kinds, closing it,
// reserving blocks inside it, moving its write pointer, and the one-word
// append that the state writers end in. The open contexts form a stack
// through their link words; the current one receives every command word.
#include "guest/gfx/displaylist/displaylist.h"
#include "guest/register.h"

namespace {

// Opening a list pushes its kind on a stack kept in guest memory: the context's link word takes
// the previous kind, and the current kind and context globals move to the new list. Closing
// appends the end words for that kind, measures the list and pops the stack. Between the two,
// routines write words at the context's write pointer and advance it, after a check that a context
// exists. The stack changes sit between a suspend and a resume call, and the value from the first
// is handed to the second in a0. Bodies can be left at any guest call and entered again by
// address.
constexpr uint32_t kListArgRecord = 0x000F2F84; // module data, handed to the GE
constexpr uint32_t kDitherTable = 0x000F2FA0;
constexpr uint32_t kDefaultFloat = 0x000F2FE0;
constexpr uint32_t kDataPage = 0x00100000;      // s3 of the list start

// list start frame (48): s0..s4 at +0..+16, ra +20, f20 +32
constexpr uint32_t kStartFrame = 48;
// closing dispatcher and variants (16): s0 +0, s1 +4, ra +8
constexpr uint32_t kCloseFrame = 16;

// Indexed by GfxRefusal, so the order must follow that enumeration. Each text uses up the two
// values given to gfx_refuse in order, and the repeated-draw text uses only the first.
const char* const k_refusal_text[GFX_REFUSE_KINDS] = {
    "gfx: command words for list context 0x%08X at 0x%08X; refused\n",
    "gfx: list start of kind %u (area 0x%08X) outside the five list records; refused\n",
    "gfx: list start of kind %u (area 0x%08X) while that list is open; refused\n",
    "gfx: repeated draw with %d primitive words left; refused\n",
    "gfx: text queue %u with count %d outside the queues; refused\n",
};
uint32_t g_refusals[GFX_REFUSE_KINDS];
const GuestHostState k_host_state([] { for (uint32_t& n : g_refusals) n = 0; });

// The kind must be below GFX_LIST_KINDS, as nothing here checks it. The signed result lets callers
// test for -1, the mark for no earlier list.
inline int32_t link_of(uint32_t kind) { return (int32_t)psp_read32(gfx_context_addr(kind) + GFX_CTX_LINK); }

// A context opened at top level has link -1 like a free one; it is still
// open when the chain from the current kind reaches it.
bool on_open_chain(uint32_t kind) {
    // With kind 2 opened on top of kind 0, the walk goes 2, then 0, then -1, so kind 0 is found
    // although its own link is -1. Any value outside the kinds ends the walk, and the step limit
    // ends it even if damaged links form a ring.
    uint32_t k = psp_read32(GFX_CURRENT_KIND);
    for (uint32_t step = 0; step < GFX_LIST_KINDS && k < GFX_LIST_KINDS; ++step) {
        if (k == kind) return true;
        k = (uint32_t)link_of(k);
    }
    return false;
}

// Stores one word at the write pointer of ctx and advances it.
inline void put_word(uint32_t ctx, uint32_t word) {
    // Neither the context nor the room left in the list is checked, so callers must have made sure
    // of both.
    const uint32_t p = psp_read32(ctx + GFX_CTX_WRITE);
    psp_write32(p, word);
    psp_write32(ctx + GFX_CTX_WRITE, p + 4);
}

} // namespace

void gfx_refuse(GfxRefusal kind, uint32_t a, uint32_t b) {
    // Only the first refusal of each sort is logged, since a faulty caller may repeat it every
    // frame; the rest are just counted. The increment comes after the comparison, so the first
    // call sees 0.
    if (g_refusals[kind]++ == 0) psp_log(k_refusal_text[kind], a, b);
}

uint32_t gfx_refusals(GfxRefusal kind) { return g_refusals[kind]; }

bool gfx_list_writable(uint32_t ctx, uint32_t at) {
    // The two values are the context and the position to write at. Callers that have only a
    // context pass it twice.
    if (ctx != 0 && at != 0) return true;
    gfx_refuse(GFX_REFUSE_NULL_LIST, ctx, at);
    return false;
}

// ---- list start: a0 kind, a1 list area, a2 its size --------------------------

static void psp_body_000D4BD4(uint32_t entry) {
    uint32_t* const r = psp_cpu.gpr;
    // This local does not survive a resumed entry, so the code after each guest call works the
    // context out again from s0 or the globals.
    uint32_t ctx = 0;
    switch (entry) {
    case 0x000D4BD4: break;
    case 0x000D4C18: goto after_suspend;
    case 0x000D4C50: goto after_resume;
    case 0x000D4C74: goto queue_test;
    case 0x000D4C7C: goto kind_test;
    case 0x000D4C84: goto defaults_test;
    case 0x000D4C94: goto draw_buffer_words;
    case 0x000D4D1C: goto epilogue;
    case 0x000D4D20: goto epilogue_ra;
    case 0x000D4D44: goto dither;
    case 0x000D4D4C: goto patch;
    case 0x000D4D58: goto material;
    case 0x000D4D60: goto specular;
    case 0x000D4D70: goto tex_scale;
    case 0x000D4D7C: goto defaults_done;
    case 0x000D4D88: goto enqueue;
    case 0x000D4DA8: goto after_enqueue;
    case 0x000D4DB8: goto uncached;
    case 0x000D4DE0: goto pad_suspended;
    case 0x000D4DEC: goto pad_loop;
    case 0x000D4E08: goto pad_resume;
    case 0x000D4E10: goto after_pad_resume;
    case 0x000D4E18: goto busy;
    case 0x000D4E20: goto busy_resumed;
    case 0x000D4E28: goto fail_exit;
    case 0x000D4E30: goto not_initialised;
    default: psp_unresumable_entry(entry);
    }
    {
        psp_frame_enter(kStartFrame, 5, 0, 20);
        // f20 is saved by hand because the default float is held in it across two calls further
        // down.
        psp_write_f32(r[PSP_SP] + 32, psp_cpu.fpr[20]);
        r[PSP_S0] = r[PSP_A0];
        r[PSP_S1] = GFX_INITIALISED;
        r[PSP_S2] = r[PSP_A1];
        r[PSP_S3] = kDataPage;
        r[PSP_S4] = r[PSP_A2];
    }
    if (psp_read32(GFX_INITIALISED) == 0) goto not_initialised;
    // Checked before the kind is used to index the context records. The comparison is unsigned, so
    // negative kinds are caught as well.
    if (r[PSP_S0] >= GFX_LIST_KINDS) {
        gfx_refuse(GFX_REFUSE_KIND, r[PSP_S0], r[PSP_S2]);
        r[PSP_V1] = GFX_ERR_KIND;
        goto fail_exit;
    }
    psp_call_fn_at(psp_import_000E4830, 0x000D4C18);
    if (psp_cpu.unwind) return;
after_suspend:
    r[PSP_A0] = r[PSP_V0];
    // A link of 0 or more means that the list is open on top of another one. The first list opened
    // has link -1, just like a free one, so the chain walk below is needed to catch it.
    if (link_of(r[PSP_S0]) >= 0) goto busy;
    if (on_open_chain(r[PSP_S0])) {
        gfx_refuse(GFX_REFUSE_OPEN_LIST, r[PSP_S0], r[PSP_S2]);
        goto busy;
    }
    ctx = gfx_context_addr(r[PSP_S0]);
    // The push: the first list stores -1, and a kind 2 list opened inside kind 0 stores 0. The
    // link must be written before the current kind is replaced, or it would point to itself.
    psp_write32(ctx + GFX_CTX_LINK, psp_read32(GFX_CURRENT_KIND));
    psp_write32(GFX_CURRENT_CONTEXT, ctx);
    psp_write32(GFX_CURRENT_KIND, r[PSP_S0]);
    psp_call_fn_at(psp_import_000E4850, 0x000D4C50);
    if (psp_cpu.unwind) return;
after_resume:
    // The size first, then the write pointer and the start.
    r[PSP_T7] = gfx_context_addr(r[PSP_S0]);
    psp_write32(r[PSP_T7] + GFX_CTX_SIZE, r[PSP_S4]);
    // The subtraction is unsigned, so kinds 0 to 2 wrap to huge values and take the uncached path,
    // while 3 and 4 give 0 and 1 and write through the cached address.
    if (r[PSP_S0] - 3 >= 2) goto uncached;
    {
        const uint32_t cached = r[PSP_S2] & 0x1FFFFFFFu;
        psp_write32(r[PSP_T7] + GFX_CTX_WRITE, cached);
        psp_write32(r[PSP_T7] + GFX_CTX_START, cached);
    }
    goto queue_test;
uncached: {
    // The top three address bits are dropped and the uncached alias is chosen: 0x08900000 becomes
    // 0x48900000. Words written this way reach memory without a cache write-back.
    const uint32_t alias = (r[PSP_S2] & 0x1FFFFFFFu) + 0x40000000u;
    psp_write32(r[PSP_T7] + GFX_CTX_WRITE, alias);
    psp_write32(r[PSP_T7] + GFX_CTX_START, alias);
}
    // s2 still holds the address as the caller gave it. One that is already uncached needs no
    // padding.
    if (r[PSP_S2] & 0x40000000u) goto queue_test;
    psp_call_fn_at(psp_import_000E4830, 0x000D4DE0);
    if (psp_cpu.unwind) return;
pad_suspended:
    r[PSP_A0] = r[PSP_V0];
    r[PSP_A2] = psp_read32(GFX_CURRENT_CONTEXT);
pad_loop:
    // Pads with 0x00 words up to the next 64-byte boundary: at most 15.
    r[PSP_S1] = psp_read32(r[PSP_A2] + GFX_CTX_WRITE);
    // A write position ending in 0x34 takes three words, one ending in 0x04 takes fifteen. The
    // pointer is stored after each word, so a fresh entry at pad_loop goes on where it stopped.
    // The start address stays put, so the padding counts towards the list length.
    while (r[PSP_S1] & 0x3F) {
        psp_write32(r[PSP_S1], 0);
        r[PSP_S1] += 4;
        psp_write32(r[PSP_A2] + GFX_CTX_WRITE, r[PSP_S1]);
        psp_preempt_check();
    }
pad_resume:
    psp_call_fn_at(psp_import_000E4850, 0x000D4E10);
    if (psp_cpu.unwind) return;
after_pad_resume:
queue_test:
    r[PSP_S2] = psp_read32(GFX_CURRENT_KIND);
    r[PSP_S0] = GFX_INITIALISED;
kind_test:
    // Kind 0 is handed to the GE right away and filled while it is queued. The other kinds are
    // only built in memory here.
    if (r[PSP_S2] != 0) goto defaults_test;
    psp_write32(GFX_SIGNAL_COUNT, 0);
    r[PSP_T9] = psp_read32(GFX_CURRENT_CONTEXT);
enqueue:
    // The start address goes in with the current write position, which marks how far the list is
    // ready. They differ when padding was written.
    r[PSP_A0] = psp_read32(r[PSP_T9] + GFX_CTX_START);
    r[PSP_A1] = psp_read32(r[PSP_T9] + GFX_CTX_WRITE);
    r[PSP_A2] = psp_read32(GFX_CALLBACK_ID);
    r[PSP_A3] = kListArgRecord;
    psp_call_fn_at(psp_import_000E4510, 0x000D4DA8);
    if (psp_cpu.unwind) return;
after_enqueue:
    // This error leaves through the normal epilogue, so the context stays current and linked,
    // unlike the exits that pass fail_exit.
    if ((int32_t)r[PSP_V0] < 0) {
        r[PSP_V1] = r[PSP_V0];
        goto epilogue;
    }
    psp_write32(GFX_IMMEDIATE_ID, r[PSP_V0]);
defaults_test:
    // The default state is sent once after start-up, into whichever list is opened first, whatever
    // its kind. The five routines called below append to the current context, so the push must
    // already be done.
    if (psp_read32(GFX_DEFAULTS_DONE) != 0) goto draw_buffer_words;
    r[PSP_V0] = 0x000F0000;
dither:
    r[PSP_A0] = r[PSP_V0] + (kDitherTable & 0xFFFF);
    psp_call_fn_at(psp_func_000D5554, 0x000D4D4C);
    if (psp_cpu.unwind) return;
patch:
    r[PSP_A0] = 16;
    r[PSP_A1] = 16;
    psp_call_fn_at(psp_func_000D571C, 0x000D4D58);
    if (psp_cpu.unwind) return;
material:
    r[PSP_A0] = 7;
    psp_call_fn_at(psp_func_000D5748, 0x000D4D60);
    if (psp_cpu.unwind) return;
specular:
    // f12 carries arguments and may be changed by the call, so the value is kept in f20 and copied
    // again for the texture scale.
    psp_cpu.fpr[20] = psp_read_f32(kDefaultFloat);
    psp_cpu.fpr[12] = psp_cpu.fpr[20];
    psp_call_fn_at(psp_func_000D5770, 0x000D4D70);
    if (psp_cpu.unwind) return;
tex_scale:
    psp_cpu.fpr[12] = psp_cpu.fpr[20];
    psp_cpu.fpr[13] = psp_cpu.fpr[20];
    psp_call_fn_at(psp_func_000D579C, 0x000D4D7C);
    if (psp_cpu.unwind) return;
defaults_done:
    psp_write32(GFX_DEFAULTS_DONE, 1);
    r[PSP_S0] = GFX_INITIALISED;
draw_buffer_words:
    // A kind 0 list begins with the draw buffer taken from the globals, which is how a swap made
    // between lists reaches the GE. A frame-buffer width of 0 means that no buffer is known, and
    // the words are left out.
    if (psp_read32(GFX_CURRENT_KIND) == 0 && psp_read32(GFX_FB_WIDTH) != 0) {
        ctx = psp_read32(GFX_CURRENT_CONTEXT);
        const uint32_t format = psp_read32(GFX_DRAW_FORMAT);
        psp_write32(ctx + GFX_CTX_FORMAT, format);
        psp_write32(ctx + GFX_CTX_DISPLAY_W, psp_read32(GFX_DISPLAY_WIDTH));
        psp_write32(ctx + GFX_CTX_DISPLAY_H, psp_read32(GFX_DISPLAY_HEIGHT));
        uint32_t words[3];
        gfx_draw_buffer_words(words, format, psp_read32(GFX_DRAW_OFFSET), psp_read32(GFX_FB_WIDTH));
        for (const uint32_t w : words) put_word(ctx, w);
    }
    r[PSP_V1] = 0;
epilogue:
    r[PSP_RA] = psp_read32(r[PSP_SP] + 20);
epilogue_ra: {
    // The stack pointer is copied first and moved last, as every restore reads from the old frame.
    const uint32_t sp = r[PSP_SP];
    for (uint32_t i = 0; i < 5; ++i) r[PSP_S0 + i] = psp_read32(sp + 4 * i);
    psp_cpu.fpr[20] = psp_read_f32(sp + 32);
    r[PSP_SP] = sp + kStartFrame;
    r[PSP_V0] = r[PSP_V1];
    psp_return();
    return;
}
busy:
    // a0 still holds the value returned by the suspend call, and the resume call needs it, so
    // nothing on the way here may change that register.
    psp_call_fn_at(psp_import_000E4850, 0x000D4E20);
    if (psp_cpu.unwind) return;
busy_resumed:
    r[PSP_V1] = GFX_ERR_BUSY;
    goto fail_exit;
not_initialised:
    r[PSP_V1] = GFX_ERR_NOT_INITIALISED;
fail_exit:
    // A failed start leaves no current context, so words meant for the list that did not open are
    // refused and do not land in an outer one. The current kind and the links keep their values.
    psp_write32(GFX_CURRENT_CONTEXT, 0);
    goto epilogue;
}

void psp_func_000D4BD4() { psp_body_000D4BD4(0x000D4BD4); }
void psp_at_000D4C18() { psp_body_000D4BD4(0x000D4C18); }
void psp_at_000D4C50() { psp_body_000D4BD4(0x000D4C50); }
void psp_func_000D4C74() { psp_body_000D4BD4(0x000D4C74); }
void psp_func_000D4C7C() { psp_body_000D4BD4(0x000D4C7C); }
void psp_func_000D4C84() { psp_body_000D4BD4(0x000D4C84); }
void psp_func_000D4C94() { psp_body_000D4BD4(0x000D4C94); }
void psp_func_000D4D1C() { psp_body_000D4BD4(0x000D4D1C); }
void psp_func_000D4D20() { psp_body_000D4BD4(0x000D4D20); }
void psp_at_000D4D44() { psp_body_000D4BD4(0x000D4D44); }
void psp_at_000D4D4C() { psp_body_000D4BD4(0x000D4D4C); }
void psp_at_000D4D58() { psp_body_000D4BD4(0x000D4D58); }
void psp_at_000D4D60() { psp_body_000D4BD4(0x000D4D60); }
void psp_at_000D4D70() { psp_body_000D4BD4(0x000D4D70); }
void psp_at_000D4D7C() { psp_body_000D4BD4(0x000D4D7C); }
void psp_at_000D4D88() { psp_body_000D4BD4(0x000D4D88); }
void psp_at_000D4DA8() { psp_body_000D4BD4(0x000D4DA8); }
void psp_at_000D4DB8() { psp_body_000D4BD4(0x000D4DB8); }
void psp_at_000D4DE0() { psp_body_000D4BD4(0x000D4DE0); }
void psp_func_000D4DEC() { psp_body_000D4BD4(0x000D4DEC); }
void psp_at_000D4E08() { psp_body_000D4BD4(0x000D4E08); }
void psp_at_000D4E10() { psp_body_000D4BD4(0x000D4E10); }
void psp_at_000D4E18() { psp_body_000D4BD4(0x000D4E18); }
void psp_at_000D4E20() { psp_body_000D4BD4(0x000D4E20); }
void psp_func_000D4E28() { psp_body_000D4BD4(0x000D4E28); }
void psp_at_000D4E30() { psp_body_000D4BD4(0x000D4E30); }

// ---- list finish: v0 = bytes of the closed list or an error ---------------------

static void psp_body_000D58C4(uint32_t entry) {
    uint32_t* const r = psp_cpu.gpr;
    // The closing argument is 0. The other entry is the return from that call and only drops the
    // frame, so v0 passes through with the length or the error.
    if (entry == 0x000D58C4) {
        psp_frame_enter(16, 0, 0, 0);
        r[PSP_A0] = 0;
        psp_call_fn_at(psp_func_000D4E3C, 0x000D58D4);
        if (psp_cpu.unwind) return;
    }
    psp_frame_leave(16, 0, 0, 0);
    psp_return();
}

void psp_func_000D58C4() { psp_body_000D58C4(0x000D58C4); }
void psp_at_000D58D4() { psp_body_000D58C4(0x000D58D4); }

// ---- closing dispatcher and its four variants: a0 closing argument --------------

static void psp_body_000D4E3C(uint32_t entry) {
    uint32_t* const r = psp_cpu.gpr;
    uint32_t target = 0, ctx = 0;
    switch (entry) {
    case 0x000D4E3C: break;
    case 0x000D4E9C: goto finish_stall;
    case 0x000D4ECC: goto after_stall;
    case 0x000D4ED4: goto release;
    case 0x000D4EEC: goto release_suspended;
    case 0x000D4F30: goto release_resume;
    case 0x000D4F38: goto release_resumed;
    case 0x000D4F3C: goto epilogue;
    case 0x000D4F54: goto release_no_link;
    case 0x000D4F5C: goto called_list;
    case 0x000D4F88: goto called_list_signal;
    case 0x000D4FB0: goto finish_words;
    default: psp_unresumable_entry(entry);
    }
    psp_frame_enter(kCloseFrame, 2, 0, 8);
    ctx = psp_read32(GFX_CURRENT_CONTEXT);
    // Each of these three refusals returns before a word is written or the stack is touched, so
    // the list stays as it was.
    if (!gfx_list_writable(ctx, ctx)) {
        r[PSP_A1] = GFX_ERR_KIND;
        goto epilogue;
    }
    if (psp_read32(ctx + GFX_CTX_HOLD) != 0) {
        r[PSP_A1] = GFX_ERR_BUSY;
        goto epilogue;
    }
    if (psp_read32(GFX_CURRENT_KIND) >= GFX_LIST_KINDS) {
        r[PSP_A1] = GFX_ERR_KIND;
        goto epilogue;
    }
    r[PSP_S0] = kDataPage;
    // The low 16 bits go into the FINISH word, so 0x12345 arrives as 0x2345.
    r[PSP_A3] = r[PSP_A0] & 0xFFFF;
    // The table in guest memory gives a code address for each kind. The four known addresses
    // continue inside this body; another one is dispatched with this frame still open, so the
    // routine there must remove it. The range check above keeps the index within the table.
    target = psp_read32(GFX_CLOSE_TABLE + 4 * psp_read32(GFX_CURRENT_KIND));
    switch (target) {
    case 0x000D4E9C: goto finish_stall;
    case 0x000D4ED4: goto release;
    case 0x000D4F5C: goto called_list;
    case 0x000D4FB0: goto finish_words;
    default: psp_dispatch(target); return;
    }
finish_stall:
    ctx = psp_read32(GFX_CURRENT_CONTEXT);
    put_word(ctx, (GE_FINISH << 24) | r[PSP_A3]);
    put_word(ctx, GE_END << 24);
    psp_call_fn_at(psp_func_000D848C, 0x000D4ECC);
    if (psp_cpu.unwind) return;
after_stall:
    // A negative result is returned without the release, so the list remains open with its end
    // words already written.
    if ((int32_t)r[PSP_V0] < 0) {
        r[PSP_A1] = r[PSP_V0];
        goto epilogue;
    }
    goto release;
finish_words:
    ctx = psp_read32(GFX_CURRENT_CONTEXT);
    put_word(ctx, (GE_FINISH << 24) | r[PSP_A3]);
    put_word(ctx, GE_END << 24);
    goto release;
called_list:
    // A called list normally goes back to its caller with RET. With the flag at 1 it ends in a
    // signal word and END instead.
    if (psp_read32(GFX_CALL_CLOSE_FLAG) == 1) goto called_list_signal;
    put_word(psp_read32(GFX_CURRENT_CONTEXT), GE_RET << 24);
    goto release;
called_list_signal:
    ctx = psp_read32(GFX_CURRENT_CONTEXT);
    put_word(ctx, 0x0E120000u);
    put_word(ctx, GE_END << 24);
release:
    ctx = psp_read32(GFX_CURRENT_CONTEXT);
    // Measured after the closing words, so they are part of the length, along with any padding. A
    // start of 0x48900000 and a write pointer of 0x48900040 give 64. s1 keeps it across the two
    // calls.
    r[PSP_S1] = psp_read32(ctx + GFX_CTX_WRITE) - psp_read32(ctx + GFX_CTX_START);
    r[PSP_S0] = GFX_INITIALISED;
    psp_call_fn_at(psp_import_000E4830, 0x000D4EEC);
    if (psp_cpu.unwind) return;
release_suspended: {
    r[PSP_A0] = r[PSP_V0];
    const uint32_t kind = psp_read32(GFX_CURRENT_KIND);
    // The pop: the link is read before it is set back to -1. Closing kind 2 opened inside kind 0
    // makes kind 0 current again and frees kind 2 for another start.
    const int32_t prev = link_of(kind);
    psp_write32(gfx_context_addr(kind) + GFX_CTX_LINK, 0xFFFFFFFFu);
    psp_write32(GFX_CURRENT_KIND, (uint32_t)prev);
    if (prev < 0) goto release_no_link;
    psp_write32(GFX_CURRENT_CONTEXT, gfx_context_addr((uint32_t)prev));
    goto release_resume;
}
release_no_link:
    // The last list is closed, so there is nothing to write to, and later words are refused.
    psp_write32(GFX_CURRENT_CONTEXT, 0);
release_resume:
    psp_call_fn_at(psp_import_000E4850, 0x000D4F38);
    if (psp_cpu.unwind) return;
release_resumed:
    r[PSP_A1] = r[PSP_S1];
epilogue:
    psp_frame_leave(kCloseFrame, 2, 0, 8);
    r[PSP_V0] = r[PSP_A1];
    psp_return();
}

void psp_func_000D4E3C() { psp_body_000D4E3C(0x000D4E3C); }
void psp_func_000D4E9C() { psp_body_000D4E3C(0x000D4E9C); }
void psp_at_000D4ECC() { psp_body_000D4E3C(0x000D4ECC); }
void psp_func_000D4ED4() { psp_body_000D4E3C(0x000D4ED4); }
void psp_at_000D4EEC() { psp_body_000D4E3C(0x000D4EEC); }
void psp_func_000D4F30() { psp_body_000D4E3C(0x000D4F30); }
void psp_at_000D4F38() { psp_body_000D4E3C(0x000D4F38); }
void psp_func_000D4F3C() { psp_body_000D4E3C(0x000D4F3C); }
void psp_at_000D4F54() { psp_body_000D4E3C(0x000D4F54); }
void psp_func_000D4F5C() { psp_body_000D4E3C(0x000D4F5C); }
void psp_at_000D4F88() { psp_body_000D4E3C(0x000D4F88); }
void psp_func_000D4FB0() { psp_body_000D4E3C(0x000D4FB0); }

// ---- get memory: a0 size; v0 = a block inside the list that the GE skips --------

static void psp_body_000D58E0(uint32_t entry) {
    uint32_t* const r = psp_cpu.gpr;
    if (entry == 0x000D58E0) {
        r[PSP_T3] = psp_read32(GFX_CURRENT_CONTEXT);
        if (!gfx_list_writable(r[PSP_T3], r[PSP_T3])) {
            r[PSP_V0] = 0;
            psp_return();
            return;
        }
        r[PSP_T1] = psp_read32(r[PSP_T3] + GFX_CTX_WRITE);
        // Eight bytes hold the two jump words, and the size is rounded up to whole words. For size
        // 10 at 0x48900100 the block takes 12 bytes, and the list goes on at 0x48900114.
        r[PSP_T0] = r[PSP_T1] + 8 + ((r[PSP_A0] + 3) & ~3u);
        r[PSP_T4] = r[PSP_T0];
        // The jump target is split over two words. For 0x48900114, BASE carries the 8 from bits 24
        // to 27 and JUMP carries 0x900114; the uncached bit above them is dropped.
        r[PSP_T5] = (r[PSP_T0] >> 24) & 0xF;
        r[PSP_A2] = GE_BASE << 24;
        r[PSP_V0] = GE_JUMP << 24;
    }
    // 0xD590C
    psp_write32(r[PSP_T3] + GFX_CTX_WRITE, r[PSP_T4]);
    psp_write32(r[PSP_T1], r[PSP_A2] | (r[PSP_T5] << 16));
    psp_write32(r[PSP_T1] + 4, r[PSP_V0] | (r[PSP_T0] & 0xFFFFFF));
    // The block starts behind the two words, and its contents are left as they were. It belongs to
    // the list's memory, so it can be used only as long as the list is.
    r[PSP_V0] = r[PSP_T1] + 8;
    psp_return();
}

void psp_func_000D58E0() { psp_body_000D58E0(0x000D58E0); }
void psp_func_000D590C() { psp_body_000D58E0(0x000D590C); }

// ---- write-pointer query: a0 address for the room left, or 0 -------------------

static void psp_body_000D59A0(uint32_t entry) {
    uint32_t* const r = psp_cpu.gpr;
    if (entry == 0x000D59A0) {
        const uint32_t ctx = psp_read32(GFX_CURRENT_CONTEXT);
        if (!gfx_list_writable(ctx, ctx)) {
            // No list to write: no room and no place to write to.
            if (r[PSP_A0] != 0) psp_write32(r[PSP_A0], 0);
            r[PSP_V0] = 0;
            psp_return();
            return;
        }
        if (r[PSP_A0] != 0) {
            // Room is counted in bytes and includes padding in what is used: size 4096 with 64
            // bytes written leaves 4032. The subtraction is unsigned, so a pointer beyond the size
            // gives a very large number.
            const uint32_t used = psp_read32(ctx + GFX_CTX_WRITE) - psp_read32(ctx + GFX_CTX_START);
            psp_write32(r[PSP_A0], psp_read32(ctx + GFX_CTX_SIZE) - used);
        }
        r[PSP_A3] = kDataPage;
    }
    // 0xD59CC
    r[PSP_V0] = psp_read32(psp_read32(GFX_CURRENT_CONTEXT) + GFX_CTX_WRITE);
    psp_return();
}

void psp_func_000D59A0() { psp_body_000D59A0(0x000D59A0); }
void psp_at_000D59CC() { psp_body_000D59A0(0x000D59CC); }

// ---- write-pointer set: a0 new write pointer ------------------------------------

void psp_func_000D59DC() {
    const uint32_t ctx = psp_read32(GFX_CURRENT_CONTEXT);
    // The address is stored as given, without alignment or a change to the uncached alias. Closing
    // subtracts the start from it, so it should be based on the pointer the query returned.
    if (gfx_list_writable(ctx, ctx)) psp_write32(ctx + GFX_CTX_WRITE, psp_cpu.gpr[PSP_A0]);
    psp_return();
}

// ---- list-control words: a0 context, a1 control kind 1-3, a2 value --------------

static void psp_body_000D7340(uint32_t entry) {
    uint32_t* const r = psp_cpu.gpr;
    switch (entry) {
    case 0x000D7340: break;
    case 0x000D7378: goto kind1;
    case 0x000D739C: goto kind3_test;
    case 0x000D73AC: goto kind3;
    case 0x000D73DC: goto kind2;
    default: psp_unresumable_entry(entry);
    }
    // The context moves to t0 because a0 is reused below for the constant 3 that kind3_test
    // compares with.
    r[PSP_T0] = r[PSP_A0];
    r[PSP_A2] &= 0xFFFF;
    if (!gfx_list_writable(r[PSP_T0], r[PSP_T0])) goto done;
    r[PSP_T1] = psp_read32(r[PSP_T0] + GFX_CTX_WRITE);
    if (r[PSP_A1] == 1) goto kind1;
    if (r[PSP_A1] == 2) {
        r[PSP_V1] = 0x0E020000u | r[PSP_A2];
        goto kind2;
    }
    r[PSP_A0] = 3;
kind3_test:
    // Control kinds other than 1, 2 and 3 end here with nothing written.
    if (r[PSP_A1] != r[PSP_A0]) goto done;
    r[PSP_A3] = GE_END << 24;
kind3:
    // Kind 3 needs four words in this order: signal, END, FINISH, END. Value 5 makes the first one
    // 0x0E030005. Kinds 1 and 2 stop after their signal and one END.
    put_word(r[PSP_T0], 0x0E030000u | r[PSP_A2]);
    put_word(r[PSP_T0], r[PSP_A3]);
    put_word(r[PSP_T0], GE_FINISH << 24);
    put_word(r[PSP_T0], r[PSP_A3]);
    goto done;
kind1:
    put_word(r[PSP_T0], 0x0E010000u | r[PSP_A2]);
    put_word(r[PSP_T0], GE_END << 24);
    goto done;
kind2:
    put_word(r[PSP_T0], r[PSP_V1]);
    put_word(r[PSP_T0], GE_END << 24);
done:
    psp_return();
}

void psp_func_000D7340() { psp_body_000D7340(0x000D7340); }
void psp_at_000D7378() { psp_body_000D7340(0x000D7378); }
void psp_at_000D739C() { psp_body_000D7340(0x000D739C); }
void psp_at_000D73AC() { psp_body_000D7340(0x000D73AC); }
void psp_at_000D73DC() { psp_body_000D7340(0x000D73DC); }

// ---- one-word append: t0 context, v1 write pointer, v0 command << 24, a2 arg ----

void psp_func_000D742C() {
    uint32_t* const r = psp_cpu.gpr;
    // The argument is merged before a2 is reused for the next write position. It is not masked, so
    // it must fit in 24 bits, or it would alter the command byte above it.
    r[PSP_T1] = r[PSP_V0] | r[PSP_A2];
    r[PSP_A2] = r[PSP_V1] + 4;
    gfx_store_word_at(r[PSP_T0], r[PSP_V1], r[PSP_T1]);
    psp_return();
}
