// Start-up and shutdown of the display-list library: the default state of
// the globals and the five list contexts, the event flag, the GE handlers,
// the module's initial list run to its end; and the installation of the
// frame-buffer hooks, which are told the current buffers at once.
#include "guest/gfx/displaylist/displaylist.h"

namespace {

// Start-up takes the video memory base, resets the globals and the context records, creates the
// event flag, registers the GE handlers, runs a first list and only then sets the initialised
// flag; a failure on the way undoes the steps already taken. Shutdown releases the flag and the
// handlers and clears the initialised flag, so start-up can run again. The bodies resume by entry
// address, so anything needed after a guest call lives in guest registers, the guest frame or the
// globals, not in C++ locals. Hook installation stores four hook words that the frame-buffer
// routines read later.
constexpr uint32_t kFlagName = 0x000F20FC;    // module data
constexpr uint32_t kInitialList = 0x000F2C34; // module data
constexpr uint32_t kDataPage = 0x00100000;

// start-up frame (48): handler record +0..+15, s0 +16, s1 +20, s2 +24,
// s3 +28, ra +32
constexpr uint32_t kStartFrame = 48;

} // namespace

// ---- start-up: v0 = 0 or an error ------------------------------------------------

static void psp_body_000D4A98(uint32_t entry) {
    uint32_t* const r = psp_cpu.gpr;
    switch (entry) {
    case 0x000D4A98: break;
    case 0x000D4AD0: goto after_edram;
    case 0x000D4AD8: goto after_defaults;
    case 0x000D4AF0: goto after_create;
    case 0x000D4B2C: goto after_set_callback;
    case 0x000D4B50: goto after_enqueue;
    case 0x000D4B68: goto after_list_sync;
    case 0x000D4B70: goto after_draw_sync;
    case 0x000D4B7C: goto epilogue;
    case 0x000D4B9C: goto enqueue_failed;
    case 0x000D4BA4: goto enqueue_failed_deleted;
    case 0x000D4BAC: goto enqueue_failed_unset;
    case 0x000D4BB8: goto store_flag_id;
    case 0x000D4BC0: goto callback_failed;
    case 0x000D4BC8: goto callback_failed_deleted;
    default: psp_unresumable_entry(entry);
    }
    {
        // The first 16 bytes of the frame are left free for the handler record, which is why the
        // saved registers start at +16.
        psp_frame_enter(kStartFrame, 4, 16, 32);
        r[PSP_S2] = kDataPage;
        r[PSP_S3] = GFX_INITIALISED;
    }
    // A second start-up changes nothing and returns an error. Results gather in v1 on every path,
    // and the epilogue moves them to v0 once the frame is gone.
    if (psp_read32(GFX_INITIALISED) != 0) {
        r[PSP_V1] = GFX_ERR_ALREADY_INITIALISED;
        goto epilogue;
    }
    psp_call_fn_at(psp_import_000E4530, 0x000D4AD0);
    if (psp_cpu.unwind) return;
after_edram:
    // Stored before the defaults call, which would overwrite v0. The defaults table has no entry
    // for this word, so the base survives the reset.
    psp_write32(GFX_EDRAM_BASE, r[PSP_V0]);
    psp_call_fn_at(psp_func_000D8380, 0x000D4AD8);
    if (psp_cpu.unwind) return;
after_defaults:
    r[PSP_A0] = kFlagName;
    r[PSP_A1] = 0x200;
    r[PSP_A2] = 1;
    r[PSP_A3] = 0;
    psp_call_fn_at(psp_import_000E4748, 0x000D4AF0);
    if (psp_cpu.unwind) return;
after_create:
    // Errors have the top bit set, so a signed test finds them: 0x80000001 is negative, while an
    // id is not. Nothing has been acquired yet, so this exit needs no clean-up.
    if ((int32_t)r[PSP_V0] < 0) {
        r[PSP_V1] = r[PSP_V0];
        goto epilogue;
    }
    // The id must be in the global block before the handlers are registered, because the signal
    // handler reads it from there whenever it runs.
    psp_write32(GFX_EVENT_FLAG, r[PSP_V0]);
    r[PSP_S1] = GFX_GLOBALS;
    {
        // The record pairs each handler's guest entry address with the argument it will get: first
        // the signal handler psp_func_000D82CC, then the finish handler psp_func_000D834C, both
        // with the global block, which they index through a1.
        const uint32_t sp = r[PSP_SP];
        psp_write32(sp + 0, 0x000D82CC);
        psp_write32(sp + 4, GFX_GLOBALS);
        psp_write32(sp + 8, 0x000D834C);
        psp_write32(sp + 12, GFX_GLOBALS);
        r[PSP_A0] = sp;
    }
    psp_call_fn_at(psp_import_000E4508, 0x000D4B2C);
    if (psp_cpu.unwind) return;
after_set_callback:
    // The result is kept in s0 because the clean-up calls overwrite v0, and the caller must get
    // this first error, not the outcome of the clean-up.
    r[PSP_S0] = r[PSP_V0];
    if ((int32_t)r[PSP_S0] < 0) goto callback_failed;
    psp_write32(GFX_CALLBACK_ID, r[PSP_V0]);
    // The same call starts a list of kind 0 later. There a1 is the write position and a2 the
    // callback id; here they are 0 and -1, as this list is complete and uses no registered id.
    r[PSP_A0] = kInitialList;
    r[PSP_A1] = 0;
    r[PSP_A2] = 0xFFFFFFFFu;
    r[PSP_A3] = 0;
    psp_call_fn_at(psp_import_000E4510, 0x000D4B50);
    if (psp_cpu.unwind) return;
after_enqueue:
    r[PSP_S0] = r[PSP_V0];
    if ((int32_t)r[PSP_S0] < 0) goto enqueue_failed;
    psp_write32(GFX_IMMEDIATE_ID, r[PSP_V0]);
    r[PSP_A0] = r[PSP_V0];
    r[PSP_A1] = 0;
    psp_call_fn_at(psp_import_000E44E0, 0x000D4B68);
    if (psp_cpu.unwind) return;
after_list_sync:
    r[PSP_A0] = 0;
    psp_call_fn_at(psp_import_000E4518, 0x000D4B70);
    if (psp_cpu.unwind) return;
after_draw_sync:
    // Set last, after both sync calls have returned. The list start tests this flag, so no list
    // can be opened through it while start-up is still under way.
    psp_write32(GFX_INITIALISED, 1);
    r[PSP_V1] = 0;
epilogue:
    psp_frame_leave(kStartFrame, 4, 16, 32);
    r[PSP_V0] = r[PSP_V1];
    psp_return();
    return;
enqueue_failed:
    // The event flag and the callback both exist at this point, so both are released. When the
    // callback registration itself fails, only the event flag is.
    r[PSP_A0] = psp_read32(GFX_EVENT_FLAG);
    psp_call_fn_at(psp_import_000E4700, 0x000D4BA4);
    if (psp_cpu.unwind) return;
enqueue_failed_deleted:
    r[PSP_A0] = psp_read32(GFX_CALLBACK_ID);
    psp_call_fn_at(psp_import_000E44E8, 0x000D4BAC);
    if (psp_cpu.unwind) return;
enqueue_failed_unset:
    psp_write32(GFX_CALLBACK_ID, 0xFFFFFFFFu);
    r[PSP_V1] = r[PSP_S0];
    // Both failure paths meet at store_flag_id with -1 in v0 and the error in v1, so the deleted
    // flag's id does not stay in the globals. The initialised flag is still 0, which allows
    // another attempt.
    r[PSP_V0] = 0xFFFFFFFFu;
store_flag_id:
    psp_write32(r[PSP_S1] + (GFX_EVENT_FLAG - GFX_GLOBALS), r[PSP_V0]);
    goto epilogue;
callback_failed:
    r[PSP_A0] = psp_read32(GFX_EVENT_FLAG);
    psp_call_fn_at(psp_import_000E4700, 0x000D4BC8);
    if (psp_cpu.unwind) return;
callback_failed_deleted:
    r[PSP_V1] = r[PSP_S0];
    r[PSP_V0] = 0xFFFFFFFFu;
    goto store_flag_id;
}

void psp_func_000D4A98() { psp_body_000D4A98(0x000D4A98); }
void psp_at_000D4AD0() { psp_body_000D4A98(0x000D4AD0); }
void psp_at_000D4AD8() { psp_body_000D4A98(0x000D4AD8); }
void psp_at_000D4AF0() { psp_body_000D4A98(0x000D4AF0); }
void psp_at_000D4B2C() { psp_body_000D4A98(0x000D4B2C); }
void psp_at_000D4B50() { psp_body_000D4A98(0x000D4B50); }
void psp_at_000D4B68() { psp_body_000D4A98(0x000D4B68); }
void psp_at_000D4B70() { psp_body_000D4A98(0x000D4B70); }
void psp_func_000D4B7C() { psp_body_000D4A98(0x000D4B7C); }
void psp_at_000D4B9C() { psp_body_000D4A98(0x000D4B9C); }
void psp_at_000D4BA4() { psp_body_000D4A98(0x000D4BA4); }
void psp_at_000D4BAC() { psp_body_000D4A98(0x000D4BAC); }
void psp_func_000D4BB8() { psp_body_000D4A98(0x000D4BB8); }
void psp_at_000D4BC0() { psp_body_000D4A98(0x000D4BC0); }
void psp_at_000D4BC8() { psp_body_000D4A98(0x000D4BC8); }

// ---- default state --------------------------------------------------------------------

// The globals, in the order they are stored.
struct GlobalDefault {
    uint32_t address, value;
};
// Several values work as markers. Kind -1 ends the chain of open lists, zero depth offset and
// width let the first draw-buffer call choose them, and a zero defaults-done word makes the first
// list start emit the default state. The frame-buffer width is non-zero, so a kind 0 list gets
// draw-buffer words even before a draw buffer is set.
static const GlobalDefault k_global_defaults[] = {
    {GFX_DISPLAY_WIDTH, 480}, {GFX_CURRENT_KIND, 0xFFFFFFFFu}, {GFX_DEFAULTS_DONE, 0},
    {GFX_FB_WIDTH, 480},      {GFX_DRAW_OFFSET, 0},            {GFX_DISPLAY_OFFSET, 0},
    {GFX_DEPTH_OFFSET, 0},    {GFX_DEPTH_WIDTH, 0},            {GFX_DISPLAY_ON, 0},
    {GFX_CALL_CLOSE_FLAG, 0}, {GFX_CURRENT_CONTEXT, 0},        {GFX_ENABLED_STATES, 0},
    {GFX_DRAW_FORMAT, 1},     {GFX_DISPLAY_HEIGHT, 272},
};

void psp_func_000D8380() {
    uint32_t* const r = psp_cpu.gpr;
    for (const GlobalDefault& d : k_global_defaults) psp_write32(d.address, d.value);
    // The record loop takes all its input from these registers, so each must be loaded before the
    // call. a2 runs beside a1, always GFX_CTX_LINK bytes ahead of it.
    r[PSP_A1] = GFX_CONTEXTS;
    r[PSP_A2] = GFX_CONTEXTS + GFX_CTX_LINK;
    r[PSP_V1] = 4;
    r[PSP_A3] = 1;
    r[PSP_T0] = 0xFFFFFFFFu;
    r[PSP_T1] = 0xFFFF;
    r[PSP_T2] = 272;
    r[PSP_T3] = 480;
    r[PSP_T4] = 100;
    r[PSP_T5] = 4;
    // The loop routine performs the guest return for both, so none follows here.
    psp_func_000D83F8();
}

// The record loop: a1 record, a2 its link word, v1 records left minus one,
// a3..t5 the default values.
void psp_func_000D83F8() {
    uint32_t* const r = psp_cpu.gpr;
    // Record offsets and the register that holds each default (0 = zero).
    struct Field {
        uint32_t offset;
        int reg;
    };
    // One register can feed several fields: a3 gives 1 to both the format and the far depth.
    // Changing a value in the caller therefore changes every field listed with that register.
    static const Field k_fields[] = {
        {GFX_CTX_TAG, PSP_T5},          {GFX_CTX_HOLD, PSP_ZERO},        {GFX_CTX_W148, PSP_T4},
        {GFX_CTX_W152, PSP_ZERO},       {GFX_CTX_FORMAT, PSP_A3},        {GFX_CTX_DISPLAY_W, PSP_T3},
        {GFX_CTX_DISPLAY_H, PSP_T2},    {GFX_CTX_SCISSOR_ON, PSP_ZERO},  {GFX_CTX_SCISSOR_LEFT, PSP_ZERO},
        {GFX_CTX_SCISSOR_TOP, PSP_ZERO}, {GFX_CTX_SCISSOR_RIGHT, PSP_ZERO},
        {GFX_CTX_SCISSOR_BOTTOM, PSP_ZERO}, {GFX_CTX_RECT + 0, PSP_ZERO}, {GFX_CTX_RECT + 4, PSP_ZERO},
        {GFX_CTX_RECT + 8, PSP_ZERO},   {GFX_CTX_RECT + 12, PSP_ZERO},   {GFX_CTX_CLEAR_COLOUR, PSP_ZERO},
        {GFX_CTX_CLEAR_STENCIL, PSP_ZERO}, {GFX_CTX_CLEAR_DEPTH, PSP_T1}, {GFX_CTX_DEPTH_NEAR, PSP_ZERO},
        {GFX_CTX_DEPTH_FAR, PSP_A3},    {GFX_CTX_DEPTH_OFFSET, PSP_ZERO}, {GFX_CTX_COLOUR_DOUBLE, PSP_ZERO},
        {GFX_CTX_TEX_FUNCTION, PSP_ZERO}, {GFX_CTX_TEX_COMPONENT, PSP_ZERO}, {GFX_CTX_W240, PSP_ZERO},
        {GFX_CTX_W244, PSP_ZERO},
    };
    do {
        for (const Field& f : k_fields) psp_write32(r[PSP_A1] + f.offset, r[f.reg]);
        // A link of -1 marks the record as not stacked on another list. Starting at 4 and tested
        // after the decrement, v1 gives five passes and leaves the loop at -1.
        psp_write32(r[PSP_A2], r[PSP_T0]);
        r[PSP_A1] += GFX_CONTEXT_SIZE;
        r[PSP_A2] += GFX_CONTEXT_SIZE;
        r[PSP_V1] -= 1;
        psp_preempt_check();
    } while ((int32_t)r[PSP_V1] >= 0);
    // With both user hooks cleared, the signal handler only records the value and sets the event
    // flag, and the finish handler does nothing, until a hook is stored.
    psp_write32(GFX_SIGNAL_HOOK, 0);
    psp_write32(GFX_FINISH_HOOK, 0);
    psp_return();
}

// ---- hook installation: a0 pre-swap, a1 post-swap, a2 display-buffer, a3 draw-buffer ----

static void psp_body_000D57E0(uint32_t entry) {
    uint32_t* const r = psp_cpu.gpr;
    switch (entry) {
    case 0x000D57E0: break;
    case 0x000D5828: goto draw_hook;
    case 0x000D5838: goto epilogue;
    default: psp_unresumable_entry(entry);
    }
    {
        psp_frame_enter(16, 2, 0, 8);
        r[PSP_S0] = GFX_INITIALISED;
        // The draw hook moves to s1 because the first hook call may change a3. All four words are
        // stored before either hook runs, so a hook that triggers a swap already meets the new
        // set.
        r[PSP_S1] = r[PSP_A3];
        psp_write32(GFX_HOOK_PRE_SWAP, r[PSP_A0]);
        psp_write32(GFX_HOOK_DRAW_BUFFER, r[PSP_A3]);
        psp_write32(GFX_HOOK_DISPLAY_BUFFER, r[PSP_A2]);
        psp_write32(GFX_HOOK_POST_SWAP, r[PSP_A1]);
        // Taken out of a2 before the height replaces it. This hook and the draw hook are called
        // without a zero test, so the caller must pass real routines in a2 and a3; the two swap
        // hooks may be 0, as the swap tests them.
        const uint32_t hook = r[PSP_A2];
        r[PSP_A0] = psp_read32(GFX_DRAW_FORMAT);
        r[PSP_A1] = psp_read32(GFX_DISPLAY_WIDTH);
        r[PSP_A2] = psp_read32(GFX_DISPLAY_HEIGHT);
        psp_call_addr_at(hook, 0x000D5828);
        if (psp_cpu.unwind) return;
    }
draw_hook:
    // Read from the globals after the first hook returns, so the draw hook sees whatever that hook
    // changed.
    r[PSP_A0] = psp_read32(GFX_DRAW_FORMAT);
    r[PSP_A1] = psp_read32(GFX_DRAW_OFFSET);
    r[PSP_A2] = psp_read32(GFX_FB_WIDTH);
    psp_call_addr_at(r[PSP_S1], 0x000D5838);
    if (psp_cpu.unwind) return;
epilogue:
    psp_frame_leave(16, 2, 0, 8);
    psp_return();
}

void psp_func_000D57E0() { psp_body_000D57E0(0x000D57E0); }
void psp_at_000D5828() { psp_body_000D57E0(0x000D5828); }
void psp_at_000D5838() { psp_body_000D57E0(0x000D5838); }

// ---- shutdown: v0 = 0 or 0x80000001 ---------------------------------------------------

static void psp_body_000D584C(uint32_t entry) {
    uint32_t* const r = psp_cpu.gpr;
    switch (entry) {
    case 0x000D584C: break;
    case 0x000D5888: goto after_delete;
    case 0x000D5890: goto after_unset;
    case 0x000D58A8: goto epilogue;
    default: psp_unresumable_entry(entry);
    }
    psp_frame_enter(16, 3, 0, 12);
    // Here the result travels in a0, unlike start-up, which uses v1. The error is loaded first and
    // replaced by 0 only when the whole shutdown has run.
    r[PSP_A0] = GFX_ERR_NOT_INITIALISED;
    if (psp_read32(GFX_INITIALISED) == 0) goto epilogue;
    r[PSP_S0] = GFX_INITIALISED;
    r[PSP_A0] = psp_read32(GFX_EVENT_FLAG);
    psp_call_fn_at(psp_import_000E4700, 0x000D5888);
    if (psp_cpu.unwind) return;
after_delete:
    r[PSP_A0] = psp_read32(GFX_CALLBACK_ID);
    psp_call_fn_at(psp_import_000E44E8, 0x000D5890);
    if (psp_cpu.unwind) return;
after_unset:
    // The released ids become -1, and the zero context makes later command words be refused
    // instead of written to an old list. The current kind and the link words are not reset here;
    // the next start-up does that through the defaults.
    psp_write32(GFX_EVENT_FLAG, 0xFFFFFFFFu);
    psp_write32(GFX_CALLBACK_ID, 0xFFFFFFFFu);
    psp_write32(GFX_CURRENT_CONTEXT, 0);
    psp_write32(GFX_INITIALISED, 0);
    r[PSP_A0] = 0;
epilogue:
    psp_frame_leave(16, 3, 0, 12);
    r[PSP_V0] = r[PSP_A0];
    psp_return();
}

void psp_func_000D584C() { psp_body_000D584C(0x000D584C); }
void psp_at_000D5888() { psp_body_000D584C(0x000D5888); }
void psp_at_000D5890() { psp_body_000D584C(0x000D5890); }
void psp_at_000D58A8() { psp_body_000D584C(0x000D58A8); }
