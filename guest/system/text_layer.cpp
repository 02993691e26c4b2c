// The text layer, the system object's member at 0x108AE0: its record, its
// constructor and destructor, the removal of one or all of its surfaces and
// the per-frame step, which installs the character conversion tables once
// their files are loaded and steps every surface.
#include "guest/system/system.h"
#include "guest/register.h"
#include "guest/crt/exports.h"
#include "guest/files/manager/exports.h"
#include "guest/inline/exports.h"

#include <cstdio>

namespace {

constexpr uint32_t kLayerClass = 0xF6BA8;
constexpr uint32_t kHeapDelete = 0x00000534;
constexpr uint32_t kSurfaceStep = 0x00003F44;

// Offset of a surface's virtual-table pointer and of the destructor's entry
// in that table ({i16 this-adjustment, u32 function}).
constexpr uint32_t kSurfaceClassAt = 1044;
constexpr uint32_t kDestructorEntry = 8;

uint64_t s_refused[TEXT_REFUSE_KINDS];
const GuestHostState k_host_state([] { for (uint64_t& n : s_refused) n = 0; });

const char* const kRefusalText[TEXT_REFUSE_KINDS] = {
    "text layer: node 0 not removed",
    "text layer: remove-all made no progress on head 0x%08X (layer 0x%08X), stopped",
    "text layer: list of layer 0x%08X holds more nodes than its count %u, walk stopped",
    "text layer: conversion table key 0 (layer 0x%08X, key %u), not polled",
    "text layer: node allocation failed (layer 0x%08X), no surface created",
    "text layer: allocation of %u bytes refused or failed",
    "text layer: result code address 0, code 0x%08X not stored",
};

} // namespace

void text_layer_refuse(TextLayerRefusal kind, uint32_t a, uint32_t b) {
    if (s_refused[kind]++ == 0) {
        char line[160];
        std::snprintf(line, sizeof line, kRefusalText[kind], a, b);
        psp_log("system: %s (reported once)\n", line);
    }
}

uint64_t text_layer_refusals(TextLayerRefusal kind) { return s_refused[kind]; }

// ---- constructor: frame 16, s0 = layer at +0, ra at +12 ---------------------------

static void psp_body_00003050(uint32_t entry) {
    uint32_t* const r = psp_cpu.gpr;
    switch (entry) {
    case 0x3050: break;
    case 0x3074: goto stored;
    default: psp_unresumable_entry(entry);
    }
    psp_frame_enter_top(16, 1);
    r[PSP_S0] = r[PSP_A0];
    psp_write32(r[PSP_S0] + TEXT_LAYER_CLASS, kLayerClass);
    r[PSP_A1] = 0;
    psp_call_addr_at(inlined::STORE_WORD, 0x3074);
    if (psp_cpu.unwind) return;
stored: {
    const uint32_t layer = r[PSP_S0];
    psp_write32(layer + TEXT_LAYER_HEAD, 0);
    psp_write32(layer + TEXT_LAYER_TAIL, 0);
    psp_write32(layer + TEXT_LAYER_CACHE, 0);
    psp_write32(layer + TEXT_LAYER_COUNT, 0);
    psp_write16(layer + TEXT_LAYER_ARENA, 0xFFFF);
    psp_write32(layer + 24, 0);
    psp_write32(layer + TEXT_LAYER_PARAM, 0);
    psp_write32(layer + TEXT_LAYER_FONT, 0);
    psp_write32(layer + TEXT_LAYER_KEY1, 0);
    psp_write32(layer + TEXT_LAYER_KEY2, 0);
    r[PSP_V0] = layer;
}
    psp_frame_leave_top(16, 1);
    psp_return();
}

void psp_func_00003050() { psp_body_00003050(0x3050); }
void psp_at_00003074() { psp_body_00003050(0x3074); }

// ---- destructor: frame 16, ra at +12 ----------------------------------------------

static void psp_body_000030B0(uint32_t entry) {
    uint32_t* const r = psp_cpu.gpr;
    switch (entry) {
    case 0x30B0: break;
    case 0x30E0: goto done;
    default: psp_unresumable_entry(entry);
    }
    psp_frame_enter_top(16, 0);
    if (r[PSP_A0] != 0) {
        psp_write32(r[PSP_A0] + TEXT_LAYER_CLASS, kLayerClass);
        if (r[PSP_A1] & 1) {
            r[PSP_A1] = r[PSP_A0];
            r[PSP_A0] = HEAP_OBJECT;
            psp_call_addr_at(kHeapDelete, 0x30E0);
            if (psp_cpu.unwind) return;
        }
    }
done:
    psp_frame_leave_top(16, 0);
    psp_return();
}

void psp_func_000030B0() { psp_body_000030B0(0x30B0); }
void psp_at_000030E0() { psp_body_000030B0(0x30E0); }

// ---- remove one node: frame 16, s0 = layer, s1 = node at +0/+4, ra at +12 ---------
// 0x3244 is the join before the unlink, reached directly when the node has
// no surface.

static void psp_body_00003204(uint32_t entry) {
    uint32_t* const r = psp_cpu.gpr;
    switch (entry) {
    case 0x3204: break;
    case 0x3240: goto destroyed;
    case 0x3244: goto unlink;
    case 0x3250: goto unlinked;
    case 0x3264: goto done;
    default: psp_unresumable_entry(entry);
    }
    psp_frame_enter_top(16, 2);
    r[PSP_S0] = r[PSP_A0];
    r[PSP_S1] = r[PSP_A1];
    if (r[PSP_S1] == 0) {
        text_layer_refuse(TEXT_REFUSE_NULL_NODE, 0, 0);
        goto done;
    }
    {
        const uint32_t surface = psp_read32(r[PSP_S1] + TEXT_NODE_SURFACE);
        if (surface == 0) goto unlink;
        const uint32_t slot = psp_read32(surface + kSurfaceClassAt) + kDestructorEntry;
        const uint32_t adjust = (uint32_t)(int32_t)(int16_t)psp_read16(slot);
        r[PSP_A0] = surface + adjust;
        r[PSP_A1] = 3;
        psp_call_addr_at(psp_read32(slot + 4), 0x3240);
        if (psp_cpu.unwind) return;
    }
destroyed:
    psp_write32(r[PSP_S1] + TEXT_NODE_SURFACE, 0);
unlink:
    r[PSP_A0] = r[PSP_S0] + TEXT_LAYER_HEAD;
    r[PSP_A1] = r[PSP_S1];
    psp_call_addr_at(inlined::TEXT_NODE_LIST_REMOVE, 0x3250);
    if (psp_cpu.unwind) return;
unlinked:
    r[PSP_A0] = HEAP_OBJECT;
    r[PSP_A1] = r[PSP_S1];
    psp_call_addr_at(kHeapDelete, 0x3264);
    if (psp_cpu.unwind) return;
done:
    psp_frame_leave_top(16, 2);
    psp_return();
}

void psp_func_00003204() { psp_body_00003204(0x3204); }
void psp_at_00003240() { psp_body_00003204(0x3240); }
void psp_at_00003244() { psp_body_00003204(0x3244); }
void psp_at_00003250() { psp_body_00003204(0x3250); }
void psp_at_00003264() { psp_body_00003204(0x3264); }

// ---- remove all: frame 16, s0 = layer, s1 = the head just removed, ra at +12 ------
// 0x3280 builds the frame, the loop function 0x32A0 and the tail 0x32B4 run in it.

void psp_func_00003280() {
    uint32_t* const r = psp_cpu.gpr;
    psp_frame_enter_top(16, 2);
    r[PSP_S0] = r[PSP_A0];
    psp_func_000032A0();
}

static void psp_body_000032A0(uint32_t entry) {
    uint32_t* const r = psp_cpu.gpr;
    if (entry == 0x32A8) goto removed;
    for (;;) {
        r[PSP_S1] = psp_read32(r[PSP_S0] + TEXT_LAYER_HEAD);
        if (r[PSP_S1] == 0) break;
        r[PSP_A0] = r[PSP_S0];
        r[PSP_A1] = r[PSP_S1];
        psp_call_fn_at(psp_func_00003204, 0x32A8);
        if (psp_cpu.unwind) return;
    removed:
        // A head that survives its own removal would keep this loop going.
        if (psp_read32(r[PSP_S0] + TEXT_LAYER_HEAD) == r[PSP_S1]) {
            text_layer_refuse(TEXT_REFUSE_NO_PROGRESS, r[PSP_S1], r[PSP_S0]);
            break;
        }
        psp_preempt_check();
    }
    psp_func_000032B4();
}

void psp_func_000032A0() { psp_body_000032A0(0x32A0); }
void psp_at_000032A8() { psp_body_000032A0(0x32A8); }

void psp_func_000032B4() {
    psp_frame_leave_top(16, 2);
    psp_return();
}

// ---- per-frame step: frame 16, s0 = layer, s1 = first data / node, s2 = nodes left,
// ra at +12 -------------------------------------------------------------------------
// 0x3418 starts the list walk, the loop function 0x3420 runs in this frame and
// ends at the tail 0x3434.

static void psp_body_00003384(uint32_t entry) {
    uint32_t* const r = psp_cpu.gpr;
    switch (entry) {
    case 0x3384: break;
    case 0x33C0: goto first_status;
    case 0x33D4: goto second_status;
    case 0x33E8: goto first_data;
    case 0x33F8: goto second_data;
    case 0x3404: goto installed;
    case 0x3414:
    case 0x3418: goto walk;
    case 0x3434: goto done;
    default: psp_unresumable_entry(entry);
    }
    psp_frame_enter_top(16, 3);
    r[PSP_S0] = r[PSP_A0];
    {
        const uint32_t flags = psp_read32(r[PSP_S0] + TEXT_LAYER_FLAGS);
        if (!(flags & 1)) goto done;
        if (flags & 2) goto walk;
    }
    // Key 0 names no request, and the status query expects one to exist:
    // that poll is skipped and reads as not ready, so nothing is installed
    // while either key is 0.
    if (psp_read32(r[PSP_S0] + TEXT_LAYER_KEY1) == 0) {
        text_layer_refuse(TEXT_REFUSE_NO_KEY, r[PSP_S0], 1);
        goto walk;
    }
    r[PSP_A0] = files_manager::globals::FILE_MANAGER;
    r[PSP_A1] = psp_read32(r[PSP_S0] + TEXT_LAYER_KEY1);
    psp_call_addr_at(files_manager::STATUS, 0x33C0);
    if (psp_cpu.unwind) return;
first_status:
    if (r[PSP_V0] == 0) goto walk;
    if (psp_read32(r[PSP_S0] + TEXT_LAYER_KEY2) == 0) {
        text_layer_refuse(TEXT_REFUSE_NO_KEY, r[PSP_S0], 2);
        goto walk;
    }
    r[PSP_A0] = files_manager::globals::FILE_MANAGER;
    r[PSP_A1] = psp_read32(r[PSP_S0] + TEXT_LAYER_KEY2);
    psp_call_addr_at(files_manager::STATUS, 0x33D4);
    if (psp_cpu.unwind) return;
second_status:
    if (r[PSP_V0] == 0) goto walk;
    r[PSP_A0] = files_manager::globals::FILE_MANAGER;
    r[PSP_A1] = psp_read32(r[PSP_S0] + TEXT_LAYER_KEY1);
    psp_call_addr_at(files_manager::DATA, 0x33E8);
    if (psp_cpu.unwind) return;
first_data:
    r[PSP_S1] = r[PSP_V0];
    r[PSP_A0] = files_manager::globals::FILE_MANAGER;
    r[PSP_A1] = psp_read32(r[PSP_S0] + TEXT_LAYER_KEY2);
    psp_call_addr_at(files_manager::DATA, 0x33F8);
    if (psp_cpu.unwind) return;
second_data:
    r[PSP_A0] = r[PSP_S1];
    r[PSP_A1] = r[PSP_V0];
    psp_call_addr_at(crt::INSTALL_CONVERSION, 0x3404);
    if (psp_cpu.unwind) return;
installed:
    r[PSP_A0] = r[PSP_S0] + TEXT_LAYER_FLAGS;
    r[PSP_A1] = 2;
    r[PSP_A2] = 1;
    psp_call_addr_at(inlined::SET_FLAGS32, 0x3414);
    if (psp_cpu.unwind) return;
walk:
    r[PSP_S1] = psp_read32(r[PSP_S0] + TEXT_LAYER_HEAD);
    r[PSP_S2] = psp_read32(r[PSP_S0] + TEXT_LAYER_COUNT);
    psp_func_00003420();
    return;
done:
    psp_frame_leave_top(16, 3);
    psp_return();
}

void psp_func_00003384() { psp_body_00003384(0x3384); }
void psp_at_000033C0() { psp_body_00003384(0x33C0); }
void psp_at_000033D4() { psp_body_00003384(0x33D4); }
void psp_at_000033E8() { psp_body_00003384(0x33E8); }
void psp_at_000033F8() { psp_body_00003384(0x33F8); }
void psp_at_00003404() { psp_body_00003384(0x3404); }
void psp_at_00003414() { psp_body_00003384(0x3414); }
void psp_at_00003418() { psp_body_00003384(0x3418); }
void psp_at_00003434() { psp_body_00003384(0x3434); }

// The walk: s1 = node, s2 = nodes the count still allows.
static void psp_body_00003420(uint32_t entry) {
    uint32_t* const r = psp_cpu.gpr;
    if (entry == 0x3428) goto stepped;
    while (r[PSP_S1] != 0) {
        if (r[PSP_S2] == 0) {
            text_layer_refuse(TEXT_REFUSE_LONG_LIST, r[PSP_S0], psp_read32(r[PSP_S0] + TEXT_LAYER_COUNT));
            break;
        }
        r[PSP_A0] = psp_read32(r[PSP_S1] + TEXT_NODE_SURFACE);
        psp_call_addr_at(kSurfaceStep, 0x3428);
        if (psp_cpu.unwind) return;
    stepped:
        r[PSP_S1] = psp_read32(r[PSP_S1] + TEXT_NODE_NEXT);
        r[PSP_S2] = r[PSP_S2] - 1;
        psp_preempt_check();
    }
    psp_at_00003434();
}

void psp_func_00003420() { psp_body_00003420(0x3420); }
void psp_at_00003428() { psp_body_00003420(0x3428); }
