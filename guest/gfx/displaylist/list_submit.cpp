// Handing lists to the GE: a closed list queued whole at the tail or head of
// the GE queue, the stall address of the immediate list moved up to its
// write pointer, and the waits for the GE selected by mode.
#include "guest/gfx/displaylist/displaylist.h"

namespace {

constexpr uint32_t kDataPage = 0x00100000; // s0 of the list send

// list send frame (32): list-argument record at +0..+15, s0 +16, ra +20
constexpr uint32_t kSendFrame = 32;

} // namespace

// ---- list send: a0 position (1 = head), a1 list, a2, a3, t0 record words ------

static void psp_body_000D5148(uint32_t entry) {
    uint32_t* const r = psp_cpu.gpr;
    // Each case is an address where the body can be entered, including the return addresses of the
    // two queue calls. A goto skips the set-up above its label, so an entry there relies on
    // registers and the guest stack already holding what that set-up would have left.
    switch (entry) {
    case 0x000D5148: break;
    case 0x000D51B4: goto after_tail;
    case 0x000D51B8: goto result;
    case 0x000D51C8: goto epilogue;
    case 0x000D51DC: goto head;
    case 0x000D51E4: goto after_head;
    default: psp_unresumable_entry(entry);
    }
    {
        psp_frame_enter(kSendFrame, 1, 16, 20);
        // The braces close the scope of sp and position before the labels, because C++ forbids a
        // goto past an initialised local into its scope.
        const uint32_t sp = r[PSP_SP];
        // The record's first word is its own size, 16 bytes. It lives in this frame, so the
        // pointer put in a3 below is good only until the frame is left.
        psp_write32(sp + 0, 16);
        psp_write32(sp + 4, r[PSP_A2]);
        psp_write32(sp + 8, r[PSP_A3]);
        psp_write32(sp + 12, r[PSP_T0]);
        r[PSP_S0] = kDataPage;
        // Cleared before the queue call, so that nothing counted once the list is queued gets
        // wiped.
        psp_write32(GFX_SIGNAL_COUNT, 0);
        // Position is saved first because a0 is about to take the list address. The a1 of 0 is the
        // stall address: with none set, the GE may run the list to its end.
        const uint32_t position = r[PSP_A0];
        r[PSP_A0] = r[PSP_A1];
        r[PSP_A1] = 0;
        r[PSP_A3] = sp;
        // Only 1 means head; 0, 2 or a negative value all take the tail path.
        if (position == 1) goto head;
    }
    r[PSP_A2] = psp_read32(GFX_CALLBACK_ID);
    psp_call_fn_at(psp_import_000E4510, 0x000D51B4);
    // When the call unwinds, the rest must not run now. It is reached later through the entry for
    // 0x000D51B4, the resume address given to the call.
    if (psp_cpu.unwind) return;
after_tail:
    r[PSP_A0] = GFX_INITIALISED;
result:
    r[PSP_V1] = r[PSP_V0];
    // The sign separates a list id from an error. An id of 5 is stored and 0 returned; 0x80000001
    // is negative, so it is returned as it is and the id of the last successful send stays in
    // place.
    if ((int32_t)r[PSP_V0] >= 0) {
        psp_write32(GFX_SENT_ID, r[PSP_V0]);
        r[PSP_V1] = 0;
    }
epilogue:
    psp_frame_leave(kSendFrame, 1, 16, 20);
    r[PSP_V0] = r[PSP_V1];
    psp_return();
    return;
head:
    r[PSP_T3] = GFX_INITIALISED;
    r[PSP_A2] = psp_read32(GFX_CALLBACK_ID);
    psp_call_fn_at(psp_import_000E44F0, 0x000D51E4);
    if (psp_cpu.unwind) return;
after_head:
    r[PSP_A0] = GFX_INITIALISED;
    goto result;
}

// Each entry symbol passes its own address to the shared body, so a new resume point needs both a
// symbol here and a case in the switch.
void psp_func_000D5148() { psp_body_000D5148(0x000D5148); }
void psp_at_000D51B4() { psp_body_000D5148(0x000D51B4); }
void psp_func_000D51B8() { psp_body_000D5148(0x000D51B8); }
void psp_at_000D51C8() { psp_body_000D5148(0x000D51C8); }
void psp_at_000D51DC() { psp_body_000D5148(0x000D51DC); }
void psp_at_000D51E4() { psp_body_000D5148(0x000D51E4); }

// ---- stall-address update: v0 = 0 or the firmware's error ------------------------

static void psp_body_000D848C(uint32_t entry) {
    uint32_t* const r = psp_cpu.gpr;
    switch (entry) {
    case 0x000D848C: break;
    case 0x000D84B8: goto no_update;
    case 0x000D84BC: goto epilogue;
    case 0x000D84C0: goto epilogue_ra;
    case 0x000D84CC: goto update;
    case 0x000D84D4: goto after_update;
    default: psp_unresumable_entry(entry);
    }
    psp_frame_enter(16, 0, 0, 0);
    // The stall address is moved only when the current kind is 0 and the context's hold word is 0.
    // Otherwise the result is 0 without a call, which a caller cannot tell from a successful
    // update.
    if (psp_read32(GFX_CURRENT_KIND) != 0) goto no_update;
    {
        const uint32_t ctx = psp_read32(GFX_CURRENT_CONTEXT);
        if (psp_read32(ctx + GFX_CTX_HOLD) != 0) goto no_update;
        r[PSP_A0] = GFX_INITIALISED;
        r[PSP_A1] = psp_read32(ctx + GFX_CTX_WRITE);
    }
update:
    // An entry at this point must bring the new stall address in a1; only the list id is loaded
    // here. The GE stops at the stall address, so words appended after this call wait for the next
    // update.
    r[PSP_A0] = psp_read32(GFX_IMMEDIATE_ID);
    psp_call_fn_at(psp_import_000E4528, 0x000D84D4);
    if (psp_cpu.unwind) return;
after_update:
    r[PSP_V1] = (int32_t)r[PSP_V0] < 0 ? r[PSP_V0] : 0;
    goto epilogue;
no_update:
    r[PSP_V1] = 0;
epilogue:
    // The frame is undone by hand in two steps because 0x000D84C0 enters between them, with ra
    // already reloaded.
    r[PSP_RA] = psp_read32(r[PSP_SP]);
epilogue_ra:
    r[PSP_V0] = r[PSP_V1];
    r[PSP_SP] += 16;
    psp_return();
}

void psp_func_000D848C() { psp_body_000D848C(0x000D848C); }
void psp_func_000D84B8() { psp_body_000D848C(0x000D84B8); }
void psp_at_000D84BC() { psp_body_000D848C(0x000D84BC); }
void psp_func_000D84C0() { psp_body_000D848C(0x000D84C0); }
void psp_at_000D84CC() { psp_body_000D848C(0x000D84CC); }
void psp_at_000D84D4() { psp_body_000D848C(0x000D84D4); }

// ---- synchronisation: a0 mode 0-4, a1 wait kind -----------------------------------

static void psp_body_000D5BEC(uint32_t entry) {
    uint32_t* const r = psp_cpu.gpr;
    uint32_t target = 0;
    switch (entry) {
    case 0x000D5BEC: break;
    case 0x000D5C18: goto draw_sync;
    case 0x000D5C20: goto after_draw_sync;
    case 0x000D5C24: goto final_return;
    case 0x000D5C2C: goto no_wait;
    case 0x000D5C34: goto immediate;
    case 0x000D5C3C: goto list_sync;
    case 0x000D5C44: goto after_list_sync;
    case 0x000D5C4C: goto last_sent;
    default: psp_unresumable_entry(entry);
    }
    psp_frame_enter(16, 0, 0, 0);
    // The compare is unsigned, so a negative mode such as -1 also counts as 5 or more and returns
    // 0 without reading past the five table entries.
    if (r[PSP_A0] >= 5) {
        r[PSP_V0] = 0;
        goto final_return;
    }
    target = psp_read32(GFX_SYNC_TABLE + 4 * r[PSP_A0]);
    switch (target) {
    case 0x000D5C18: goto draw_sync;
    case 0x000D5C2C: goto no_wait;
    case 0x000D5C34: goto immediate;
    case 0x000D5C4C: goto last_sent;
    // A target outside the four labels is dispatched with the 16-byte frame still open, so that
    // code has to release it.
    default: psp_dispatch(target); return;
    }
draw_sync:
    r[PSP_A0] = r[PSP_A1];
    psp_call_fn_at(psp_import_000E4518, 0x000D5C20);
    if (psp_cpu.unwind) return;
after_draw_sync:
    r[PSP_RA] = psp_read32(r[PSP_SP]);
final_return:
    // Paths that made no call arrive here directly, since ra still holds the caller's address;
    // those that did call reload it from the stack first.
    r[PSP_SP] += 16;
    psp_return();
    return;
no_wait:
    r[PSP_V0] = 0;
    goto final_return;
immediate:
    r[PSP_A0] = psp_read32(GFX_IMMEDIATE_ID);
    goto list_sync;
last_sent:
    // This id is written by the list send only on success, so after a failed send the wait is for
    // the list before it. The wait kind stays in a1 for the call.
    r[PSP_A0] = psp_read32(GFX_SENT_ID);
list_sync:
    psp_call_fn_at(psp_import_000E44E0, 0x000D5C44);
    if (psp_cpu.unwind) return;
after_list_sync:
    r[PSP_RA] = psp_read32(r[PSP_SP]);
    goto final_return;
}

void psp_func_000D5BEC() { psp_body_000D5BEC(0x000D5BEC); }
void psp_func_000D5C18() { psp_body_000D5BEC(0x000D5C18); }
void psp_func_000D5C20() { psp_body_000D5BEC(0x000D5C20); }
void psp_at_000D5C24() { psp_body_000D5BEC(0x000D5C24); }
void psp_func_000D5C2C() { psp_body_000D5BEC(0x000D5C2C); }
void psp_func_000D5C34() { psp_body_000D5BEC(0x000D5C34); }
void psp_at_000D5C3C() { psp_body_000D5BEC(0x000D5C3C); }
void psp_at_000D5C44() { psp_body_000D5BEC(0x000D5C44); }
void psp_func_000D5C4C() { psp_body_000D5BEC(0x000D5C4C); }
