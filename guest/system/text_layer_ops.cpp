// Operations of the text layer: drawing its surfaces, entering and leaving
// its heap arena, creating a surface, and the memory and file callbacks the
// text renderer is given (allocate and free in the layer's arena; open,
// close, read and seek through the synchronous file calls).
#include "guest/system/system.h"
#include "guest/gfx/texture/exports.h"
#include "guest/inline/exports.h"

namespace {

constexpr uint32_t kHeapAlloc = 0x0000109C;
constexpr uint32_t kHeapDelete = 0x00000534;
constexpr uint32_t kHeapEnterArena = 0x000007DC;
constexpr uint32_t kHeapLeaveArena = 0x000008CC;
constexpr uint32_t kSurfaceConstruct = 0x00003898;

constexpr uint32_t kNodeSize = 12;
constexpr uint32_t kSurfaceSize = 0x480;
constexpr uint32_t kNoArena = 0xFFFF;

// Result codes of the file callbacks.
constexpr uint32_t kOpenFailed = 0x80460005;
constexpr uint32_t kCloseFailed = 0x80460006;
constexpr uint32_t kShortRead = 0x80460007;
constexpr uint32_t kSeekFailed = 0x80460008;

constexpr uint32_t kReadOnly = 1;
constexpr uint32_t kSeekSet = 0;

// A caller without a result word gets the return value only.
void store_result(uint32_t where, uint32_t code) {
    if (where == 0) {
        text_layer_refuse(TEXT_REFUSE_NULL_RESULT, code, 0);
        return;
    }
    psp_write32(where, code);
}

} // namespace

// ---- draw all: frame 16, s0 = layer, s1 = node, s2 = nodes left at +0..+8, ra at +12
// The loop function 0x3470 runs in this frame and ends at the common exit 0x3484.

static void psp_body_00003448(uint32_t entry) {
    uint32_t* const r = psp_cpu.gpr;
    if (entry == 0x3484) goto done;
    psp_frame_enter_top(16, 3);
    r[PSP_S0] = r[PSP_A0];
    if (!(psp_read32(r[PSP_S0] + TEXT_LAYER_FLAGS) & 1)) goto done;
    r[PSP_S1] = psp_read32(r[PSP_S0] + TEXT_LAYER_HEAD);
    if (r[PSP_S1] == 0) goto done;
    r[PSP_S2] = psp_read32(r[PSP_S0] + TEXT_LAYER_COUNT);
    psp_func_00003470();
    return;
done:
    psp_frame_leave_top(16, 3);
    psp_return();
}

void psp_func_00003448() { psp_body_00003448(0x3448); }
void psp_at_00003484() { psp_body_00003448(0x3484); }

static void psp_body_00003470(uint32_t entry) {
    uint32_t* const r = psp_cpu.gpr;
    if (entry == 0x3478) goto drawn;
    do {
        if (r[PSP_S2] == 0) {
            text_layer_refuse(TEXT_REFUSE_LONG_LIST, r[PSP_S0], psp_read32(r[PSP_S0] + TEXT_LAYER_COUNT));
            break;
        }
        r[PSP_A0] = psp_read32(r[PSP_S1] + TEXT_NODE_SURFACE);
        psp_call_addr_at(gfx_texture::DRAW_FONT_TEXT, 0x3478);
        if (psp_cpu.unwind) return;
    drawn:
        r[PSP_S1] = psp_read32(r[PSP_S1] + TEXT_NODE_NEXT);
        r[PSP_S2] = r[PSP_S2] - 1;
        psp_preempt_check();
    } while (r[PSP_S1] != 0);
    psp_at_00003484();
}

void psp_func_00003470() { psp_body_00003470(0x3470); }
void psp_at_00003478() { psp_body_00003470(0x3478); }

// ---- enter / leave the layer's arena: frame 16, ra at +12 ---------------------------

static void psp_body_00003494(uint32_t entry) {
    uint32_t* const r = psp_cpu.gpr;
    if (entry == 0x34B8) goto done;
    psp_frame_enter_top(16, 0);
    {
        const uint32_t id = psp_read16(r[PSP_A0] + TEXT_LAYER_ARENA);
        if (id == kNoArena) goto done;
        r[PSP_A0] = HEAP_OBJECT;
        r[PSP_A1] = id;
        psp_call_addr_at(kHeapEnterArena, 0x34B8);
        if (psp_cpu.unwind) return;
    }
done:
    psp_frame_leave_top(16, 0);
    psp_return();
}

void psp_func_00003494() { psp_body_00003494(0x3494); }
void psp_at_000034B8() { psp_body_00003494(0x34B8); }

static void psp_body_000034C4(uint32_t entry) {
    uint32_t* const r = psp_cpu.gpr;
    if (entry == 0x34E4) goto done;
    psp_frame_enter_top(16, 0);
    if (psp_read16(r[PSP_A0] + TEXT_LAYER_ARENA) == kNoArena) goto done;
    r[PSP_A0] = HEAP_OBJECT;
    psp_call_addr_at(kHeapLeaveArena, 0x34E4);
    if (psp_cpu.unwind) return;
done:
    psp_frame_leave_top(16, 0);
    psp_return();
}

void psp_func_000034C4() { psp_body_000034C4(0x34C4); }
void psp_at_000034E4() { psp_body_000034C4(0x34E4); }

// ---- create a surface: frame 32, s0 = layer, s1 = key, s2 = node, s3 = surface
// at +0..+12, ra at +28 ----------------------------------------------------------------
// 0x3544 joins after the node's clearing, 0x3584 before the surface store.

static void psp_body_000034F0(uint32_t entry) {
    uint32_t* const r = psp_cpu.gpr;
    switch (entry) {
    case 0x34F0: break;
    case 0x3528: goto node_returned;
    case 0x3544: goto node_join;
    case 0x3560: goto surface_returned;
    case 0x3580: goto constructed;
    case 0x3584: goto surface_join;
    case 0x3594: goto appended;
    default: psp_unresumable_entry(entry);
    }
    psp_frame_enter_top(32, 4);
    r[PSP_S0] = r[PSP_A0];
    r[PSP_S1] = r[PSP_A1];
    r[PSP_A0] = HEAP_OBJECT;
    r[PSP_A1] = kNodeSize;
    r[PSP_A2] = 0;
    psp_call_addr_at(kHeapAlloc, 0x3528);
    if (psp_cpu.unwind) return;
node_returned:
    r[PSP_S2] = r[PSP_V0];
    if (r[PSP_S2] != 0) {
        psp_write32(r[PSP_S2] + TEXT_NODE_NEXT, 0);
        psp_write32(r[PSP_S2] + TEXT_NODE_KEY, 0);
        psp_write32(r[PSP_S2] + TEXT_NODE_SURFACE, 0);
    }
node_join:
    // Without a node there is nothing to fill or append, and a surface
    // allocated now would have no owner.
    if (r[PSP_S2] == 0) {
        text_layer_refuse(TEXT_REFUSE_NO_NODE, r[PSP_S0], 0);
        r[PSP_V0] = 0;
        goto done;
    }
    psp_write32(r[PSP_S2] + TEXT_NODE_NEXT, 0);
    psp_write32(r[PSP_S2] + TEXT_NODE_KEY, r[PSP_S1]);
    r[PSP_A0] = HEAP_OBJECT;
    r[PSP_A1] = kSurfaceSize;
    r[PSP_A2] = 0;
    psp_call_addr_at(kHeapAlloc, 0x3560);
    if (psp_cpu.unwind) return;
surface_returned:
    r[PSP_S3] = r[PSP_V0];
    if (r[PSP_S3] == 0) goto surface_join;
    r[PSP_A0] = r[PSP_S3];
    r[PSP_A1] = psp_read32(r[PSP_S0] + TEXT_LAYER_PARAM);
    r[PSP_A2] = psp_read32(r[PSP_S0] + TEXT_LAYER_FONT);
    r[PSP_A3] = r[PSP_S0] + TEXT_LAYER_TABLE;
    psp_call_addr_at(kSurfaceConstruct, 0x3580);
    if (psp_cpu.unwind) return;
constructed:
surface_join:
    psp_write32(r[PSP_S2] + TEXT_NODE_SURFACE, r[PSP_S3]);
    r[PSP_A0] = r[PSP_S0] + TEXT_LAYER_HEAD;
    r[PSP_A1] = r[PSP_S2];
    psp_call_addr_at(inlined::TEXT_NODE_LIST_APPEND, 0x3594);
    if (psp_cpu.unwind) return;
appended:
    r[PSP_V0] = psp_read32(r[PSP_S2] + TEXT_NODE_SURFACE);
done:
    psp_frame_leave_top(32, 4);
    psp_return();
}

void psp_func_000034F0() { psp_body_000034F0(0x34F0); }
void psp_at_00003528() { psp_body_000034F0(0x3528); }
void psp_at_00003544() { psp_body_000034F0(0x3544); }
void psp_at_00003560() { psp_body_000034F0(0x3560); }
void psp_at_00003580() { psp_body_000034F0(0x3580); }
void psp_at_00003584() { psp_body_000034F0(0x3584); }
void psp_at_00003594() { psp_body_000034F0(0x3594); }

// ---- allocate callback: frame 16, s0 = size, s1 = block at +0/+4, ra at +12 --------
// Each block carries its size in the word before the address handed out.

static void psp_body_00003694(uint32_t entry) {
    uint32_t* const r = psp_cpu.gpr;
    switch (entry) {
    case 0x3694: break;
    case 0x36BC: goto entered;
    case 0x36D0: goto allocated;
    case 0x36DC: goto left;
    default: psp_unresumable_entry(entry);
    }
    psp_frame_enter_top(16, 2);
    r[PSP_S0] = r[PSP_A1];
    // The size word would not fit in a request that wraps.
    if (r[PSP_S0] > 0xFFFFFFFBu) {
        text_layer_refuse(TEXT_REFUSE_ALLOC, r[PSP_S0], 0);
        r[PSP_V0] = 0;
        goto done;
    }
    r[PSP_A0] = TEXT_LAYER;
    psp_call_fn_at(psp_func_00003494, 0x36BC);
    if (psp_cpu.unwind) return;
entered:
    r[PSP_A0] = HEAP_OBJECT;
    r[PSP_A1] = r[PSP_S0] + 4;
    r[PSP_A2] = 0;
    psp_call_addr_at(kHeapAlloc, 0x36D0);
    if (psp_cpu.unwind) return;
allocated:
    r[PSP_S1] = r[PSP_V0];
    r[PSP_A0] = TEXT_LAYER;
    psp_call_fn_at(psp_func_000034C4, 0x36DC);
    if (psp_cpu.unwind) return;
left:
    if (r[PSP_S1] == 0) {
        text_layer_refuse(TEXT_REFUSE_ALLOC, r[PSP_S0], 0);
        r[PSP_V0] = 0;
        goto done;
    }
    psp_write32(r[PSP_S1], r[PSP_S0]);
    r[PSP_V0] = r[PSP_S1] + 4;
done:
    psp_frame_leave_top(16, 2);
    psp_return();
}

void psp_func_00003694() { psp_body_00003694(0x3694); }
void psp_at_000036BC() { psp_body_00003694(0x36BC); }
void psp_at_000036D0() { psp_body_00003694(0x36D0); }
void psp_at_000036DC() { psp_body_00003694(0x36DC); }

// ---- free callback: frame 16, ra at +12 ---------------------------------------------

static void psp_body_000036F8(uint32_t entry) {
    uint32_t* const r = psp_cpu.gpr;
    if (entry == 0x3710) goto done;
    psp_frame_enter_top(16, 0);
    r[PSP_A0] = HEAP_OBJECT;
    r[PSP_A1] = r[PSP_A1] - 4;
    psp_call_addr_at(kHeapDelete, 0x3710);
    if (psp_cpu.unwind) return;
done:
    psp_frame_leave_top(16, 0);
    psp_return();
}

void psp_func_000036F8() { psp_body_000036F8(0x36F8); }
void psp_at_00003710() { psp_body_000036F8(0x3710); }

// ---- open callback: frame 16, s0 = result-code address at +0, ra at +12 ------------
// 0x3760 is the success path with v0 = the descriptor.

static void psp_body_0000371C(uint32_t entry) {
    uint32_t* const r = psp_cpu.gpr;
    switch (entry) {
    case 0x371C: break;
    case 0x373C: goto opened;
    case 0x3760: goto success;
    default: psp_unresumable_entry(entry);
    }
    psp_frame_enter_top(16, 1);
    r[PSP_S0] = r[PSP_A2];
    r[PSP_A0] = r[PSP_A1];
    r[PSP_A1] = kReadOnly;
    r[PSP_A2] = 0;
    psp_call_fn_at(psp_import_sceIoOpen, 0x373C);
    if (psp_cpu.unwind) return;
opened:
    if ((int32_t)r[PSP_V0] >= 0) goto success;
    store_result(r[PSP_S0], kOpenFailed);
    r[PSP_V0] = 0;
    goto done;
success:
    store_result(r[PSP_S0], 0);
done:
    psp_frame_leave_top(16, 1);
    psp_return();
}

void psp_func_0000371C() { psp_body_0000371C(0x371C); }
void psp_at_0000373C() { psp_body_0000371C(0x373C); }
void psp_at_00003760() { psp_body_0000371C(0x3760); }

// ---- close callback: frame 16, ra at +12 --------------------------------------------

static void psp_body_00003774(uint32_t entry) {
    uint32_t* const r = psp_cpu.gpr;
    switch (entry) {
    case 0x3774: break;
    case 0x3784: goto closed;
    case 0x37A4: goto failure;
    case 0x37B4: goto success;
    default: psp_unresumable_entry(entry);
    }
    psp_frame_enter_top(16, 0);
    r[PSP_A0] = r[PSP_A1];
    psp_call_fn_at(psp_import_sceIoClose, 0x3784);
    if (psp_cpu.unwind) return;
closed:
    if ((int32_t)r[PSP_V0] >= 0) goto success;
failure:
    r[PSP_V0] = kCloseFailed;
    goto done;
success:
    r[PSP_V0] = 0;
done:
    psp_frame_leave_top(16, 0);
    psp_return();
}

void psp_func_00003774() { psp_body_00003774(0x3774); }
void psp_at_00003784() { psp_body_00003774(0x3784); }
void psp_at_000037A4() { psp_body_00003774(0x37A4); }
void psp_at_000037B4() { psp_body_00003774(0x37B4); }

// ---- read callback: frame 16, s0 = element size, s1 = total, s2 = result-code
// address at +0..+8, ra at +12 ---------------------------------------------------------
// 0x3830 is the success path with v0 = the bytes read.

static void psp_body_000037C4(uint32_t entry) {
    uint32_t* const r = psp_cpu.gpr;
    switch (entry) {
    case 0x37C4: break;
    case 0x37F8: goto read_back;
    case 0x3830: goto success;
    default: psp_unresumable_entry(entry);
    }
    psp_frame_enter_top(16, 3);
    r[PSP_S0] = r[PSP_A3];
    r[PSP_S2] = r[PSP_T1];
    psp_mult(r[PSP_A3], r[PSP_T0]);
    r[PSP_S1] = psp_cpu.lo;
    r[PSP_A0] = r[PSP_A1];
    r[PSP_A1] = r[PSP_A2];
    r[PSP_A2] = r[PSP_S1];
    psp_call_fn_at(psp_import_sceIoRead, 0x37F8);
    if (psp_cpu.unwind) return;
read_back:
    if (r[PSP_V0] >= r[PSP_S1]) goto success;
    store_result(r[PSP_S2], kShortRead);
    r[PSP_V0] = 0;
    goto done;
success:
    store_result(r[PSP_S2], 0);
    // An element size of 0 gives the division helper's quotient, no trap.
    psp_divu(r[PSP_V0], r[PSP_S0]);
    r[PSP_V0] = psp_cpu.lo;
done:
    psp_frame_leave_top(16, 3);
    psp_return();
}

void psp_func_000037C4() { psp_body_000037C4(0x37C4); }
void psp_at_000037F8() { psp_body_000037C4(0x37F8); }
void psp_at_00003830() { psp_body_000037C4(0x3830); }

// ---- seek callback: frame 16, ra at +12 ---------------------------------------------

static void psp_body_00003854(uint32_t entry) {
    uint32_t* const r = psp_cpu.gpr;
    switch (entry) {
    case 0x3854: break;
    case 0x386C: goto sought;
    case 0x3888: goto success;
    default: psp_unresumable_entry(entry);
    }
    psp_frame_enter_top(16, 0);
    r[PSP_A0] = r[PSP_A1];
    r[PSP_A3] = 0;
    r[PSP_T0] = kSeekSet;
    psp_call_fn_at(psp_import_sceIoLseek, 0x386C);
    if (psp_cpu.unwind) return;
sought:
    if ((int32_t)r[PSP_V0] >= 0) goto success;
    r[PSP_V0] = kSeekFailed;
    goto done;
success:
    r[PSP_V0] = 0;
done:
    psp_frame_leave_top(16, 0);
    psp_return();
}

void psp_func_00003854() { psp_body_00003854(0x3854); }
void psp_at_0000386C() { psp_body_00003854(0x386C); }
void psp_at_00003888() { psp_body_00003854(0x3888); }
