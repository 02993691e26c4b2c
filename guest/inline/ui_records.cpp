// Inline copies placed by the UI layer manager, the message windows and list
// widgets, the list data sources and the menu screens: the constructors of
// the records they build in arrays, find by 64-bit key and node at index on
// their lists, two accessors, and the base part of every menu screen.
#include "guest/inline/inline.h"
#include "guest/register.h"
#include "guest/crt/exports.h"
#include "guest/shell/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/screens/exports.h"

namespace {

constexpr uint32_t kBufferSize = 0x400;

uint32_t s_unallocated_buffers = 0;
uint32_t s_short_index_walks = 0;
const GuestHostState k_host_state([] { s_unallocated_buffers = 0; s_short_index_walks = 0; });

// The constructors that only store fixed values, in the order they store.
const InlineRecordCtor k_record_ctors[] = {
    // LayeredScene's two 12-byte records.
    {0x000E0988, false, 3, {{0, INLINE_W32, 0}, {4, INLINE_W32, 0}, {8, INLINE_H16, 0}}},
    // Points and colour of the drawing code's local arrays.
    {0x000E14A8, true, 8,
     {{8, INLINE_F32, 0}, {4, INLINE_F32, 0}, {0, INLINE_F32, 0}, {16, INLINE_F32, 0},
      {12, INLINE_F32, 0}, {24, INLINE_F32, 0}, {20, INLINE_F32, 0}, {28, INLINE_W32, 0xFF000000u}}},
    // MessageWindow's 4-byte records.
    {0x000E16E8, false, 2, {{2, INLINE_H16, 0}, {0, INLINE_H16, 0}}},
    // MenuPage's 48-byte records.
    {0x000E1990, false, 8,
     {{0, INLINE_W32, 0}, {4, INLINE_W32, 0}, {8, INLINE_W32, 0}, {12, INLINE_W32, 0},
      {16, INLINE_W32, 0}, {44, INLINE_B8, 6}, {45, INLINE_B8, 5}, {46, INLINE_B8, 0}}},
    // The first list-source class's 16-byte records.
    {0x000E1A58, false, 5,
     {{0, INLINE_W32, 0}, {4, INLINE_H16, 0}, {6, INLINE_H16, 0}, {8, INLINE_W32, 0}, {12, INLINE_W32, 0}}},
};

void construct(uint32_t address) {
    inline_construct_record_at(k_record_ctors, sizeof k_record_ctors / sizeof k_record_ctors[0], address);
}

} // namespace

void inline_construct_record_at(const InlineRecordCtor* ctors, size_t count, uint32_t address) {
    for (size_t i = 0; i < count; ++i)
        if (ctors[i].address == address) {
            inline_construct_record(ctors[i]);
            return;
        }
    psp_unresumable_entry(address);
}

void inline_construct_record(const InlineRecordCtor& ctor) {
    uint32_t* const r = psp_cpu.gpr;
    const uint32_t record = r[PSP_A0];
    if (ctor.f12_zero) psp_cpu.fpr[12] = 0.0f;
    for (uint32_t i = 0; i < ctor.count; ++i) {
        const InlineFieldStore& s = ctor.stores[i];
        switch (s.width) {
        case INLINE_W32: psp_write32(record + s.offset, s.value); break;
        case INLINE_H16: psp_write16(record + s.offset, s.value); break;
        case INLINE_B8: psp_write8(record + s.offset, s.value); break;
        case INLINE_F32: psp_write_f32(record + s.offset, psp_cpu.fpr[12]); break;
        }
    }
    r[PSP_V0] = record;
    psp_return();
}

uint32_t inline_unallocated_buffers() { return s_unallocated_buffers; }
uint32_t inline_short_index_walks() { return s_short_index_walks; }

void psp_func_000E0988() { construct(0x000E0988); }
void psp_func_000E14A8() { construct(0x000E14A8); }
void psp_func_000E16E8() { construct(0x000E16E8); }
void psp_func_000E1990() { construct(0x000E1990); }
void psp_func_000E1A58() { construct(0x000E1A58); }

// ---- accessors ----------------------------------------------------------------

// Word-array element: a0 object, a1 index. Callers rely on a1 = 4 x index
// and a0 = object + 4 x index on return.
void psp_func_000DFCE4() {
    uint32_t* const r = psp_cpu.gpr;
    r[PSP_A1] = psp_sll(r[PSP_A1], 2);
    r[PSP_A0] = r[PSP_A0] + r[PSP_A1];
    r[PSP_V0] = psp_read32(r[PSP_A0] + 0xE4);
    psp_return();
}

// Bundle of layer 0 of the owner's MapMenu: the loaded bundle, or the layer's
// embedded one. On return a0 = the loaded bundle's word, a1 = the layer.
static void psp_body_000DFCF4(uint32_t entry) {
    uint32_t* const r = psp_cpu.gpr;
    if (entry == 0x000DFCF4) {
        const uint32_t menu = psp_read32(r[PSP_A0] + 0x15470);
        const uint32_t manager = psp_read32(menu + 0x54);
        r[PSP_A1] = psp_read32(manager + 4);
        r[PSP_A0] = psp_read32(r[PSP_A1] + 0xC64);
        r[PSP_V0] = r[PSP_A0] != 0 ? r[PSP_A0] : r[PSP_A1] + 4;
    }
    psp_return();
}
void psp_func_000DFCF4() { psp_body_000DFCF4(0x000DFCF4); }
void psp_at_000DFD1C() { psp_body_000DFCF4(0x000DFD1C); }

// ---- 32-byte buffer record ------------------------------------------------------

// The record owns a 1024-byte block from operator new, cleared on arrival.
// Frame: s0 at sp+0, ra at sp+4; s0 = the record.
static void psp_body_000E1138(uint32_t entry) {
    uint32_t* const r = psp_cpu.gpr;
    switch (entry) {
    case 0x000E1138: break;
    case 0x000E1168: goto allocated;
    case 0x000E117C: goto cleared;
    }
    psp_frame_enter_packed(16, 1);
    r[PSP_S0] = r[PSP_A0];
    psp_write32(r[PSP_S0] + 8, 0);
    psp_write32(r[PSP_S0] + 16, 0);
    psp_write32(r[PSP_S0] + 20, kBufferSize);
    psp_write32(r[PSP_S0] + 24, 0);
    psp_write8(r[PSP_S0] + 28, 0);
    r[PSP_A0] = kBufferSize;
    psp_call_addr_at(shell::OPERATOR_NEW, 0x000E1168);
    if (psp_cpu.unwind) return;
allocated:
    r[PSP_A2] = psp_read32(r[PSP_S0] + 20);
    psp_write32(r[PSP_S0] + 12, r[PSP_V0]);
    if (r[PSP_V0] == 0) {
        // No block: the record keeps +12 = 0, and there is nothing to clear.
        if (s_unallocated_buffers++ == 0)
            psp_log("inline: buffer record 0x%08X got no %u-byte block, left unallocated\n", r[PSP_S0],
                    r[PSP_A2]);
        goto cleared;
    }
    r[PSP_A0] = r[PSP_V0];
    r[PSP_A1] = 0;
    psp_call_fn_at(psp_import_000E4838, 0x000E117C);
    if (psp_cpu.unwind) return;
cleared:
    r[PSP_V0] = r[PSP_S0];
    psp_frame_leave_packed(16, 1);
    psp_return();
}
void psp_func_000E1138() { psp_body_000E1138(0x000E1138); }
void psp_at_000E1168() { psp_body_000E1138(0x000E1168); }
void psp_at_000E117C() { psp_body_000E1138(0x000E117C); }

// ---- find by 64-bit key, singly linked CountedList (link at +8) ------------------

// a0 list, a2:a3 the key's low and high words. The walk keeps t0:t1 = the
// key, a0:a1 = the current node's key words, v0 = the node.
void psp_func_000E1354() {
    uint32_t* const r = psp_cpu.gpr;
    r[PSP_V0] = psp_read32(r[PSP_A0]);
    r[PSP_T1] = r[PSP_A3];
    r[PSP_T0] = r[PSP_A2];
    if (r[PSP_V0] == 0) {
        psp_func_000E1388();
        return;
    }
    r[PSP_A1] = psp_read32(r[PSP_V0] + 4);
    psp_func_000E1368();
}

static void psp_body_000E1368(uint32_t entry) {
    uint32_t* const r = psp_cpu.gpr;
    switch (entry) {
    case 0x000E1368: break;
    case 0x000E137C: goto next;
    case 0x000E1390: goto found;
    }
    for (;;) {
        r[PSP_A0] = psp_read32(r[PSP_V0]);
        if (r[PSP_A0] == r[PSP_T0] && r[PSP_A1] == r[PSP_T1]) goto found;
    next:
        r[PSP_V0] = psp_read32(r[PSP_V0] + 8);
        if (r[PSP_V0] == 0) {
            psp_func_000E1388();
            return;
        }
        r[PSP_A1] = psp_read32(r[PSP_V0] + 4);
        psp_preempt_check();
    }
found:
    psp_return();
}
void psp_func_000E1368() { psp_body_000E1368(0x000E1368); }
void psp_at_000E137C() { psp_body_000E1368(0x000E137C); }
void psp_at_000E1390() { psp_body_000E1368(0x000E1390); }

void psp_func_000E1388() {
    psp_cpu.gpr[PSP_V0] = 0;
    psp_return();
}

// ---- 40-byte and 92-byte records of the message window ----------------------------

// f12 = 1.0 and a1 = record + 4, a2 = 2 on return.
void psp_func_000E1754() {
    uint32_t* const r = psp_cpu.gpr;
    float* const f = psp_cpu.fpr;
    const uint32_t record = r[PSP_A0];
    f[12] = 0.0f;
    psp_write32(record + 0, 0);
    psp_write_f32(record + 4, f[12]);
    psp_write_f32(record + 8, f[12]);
    psp_write_f32(record + 12, f[12]);
    r[PSP_A1] = 0x3F800000u;
    f[12] = psp_u2f(r[PSP_A1]);
    psp_write16(record + 20, 0);
    psp_write_f32(record + 16, f[12]);
    psp_write32(record + 36, 0);
    r[PSP_A2] = 0;
    r[PSP_A1] = record;
    psp_func_000E1784();
}

// The two passes over the interleaved half-words: a1 = record + 2i, a2 = i.
void psp_func_000E1784() {
    uint32_t* const r = psp_cpu.gpr;
    for (;;) {
        psp_write16(r[PSP_A1] + 22, 0);
        psp_write16(r[PSP_A1] + 26, 0);
        psp_write16(r[PSP_A1] + 30, 0);
        r[PSP_A2] += 1;
        r[PSP_A3] = psp_slt(r[PSP_A2], 2);
        r[PSP_A1] += 2;
        if (r[PSP_A3] == 0) break;
        psp_preempt_check();
    }
    r[PSP_V0] = r[PSP_A0];
    psp_return();
}

// Frame: s0 at sp+0, ra at sp+4; s0 = the record.
static void psp_body_000E17A8(uint32_t entry) {
    uint32_t* const r = psp_cpu.gpr;
    if (entry == 0x000E17D4) goto built;
    psp_frame_enter_packed(16, 1);
    r[PSP_S0] = r[PSP_A0];
    psp_write32(r[PSP_S0] + 0, 0);
    r[PSP_A0] = r[PSP_S0] + 4;
    r[PSP_A1] = 2;
    r[PSP_A2] = 40;
    r[PSP_A3] = 0x000E1754;
    psp_call_addr_at(crt::ARRAY_CONSTRUCT, 0x000E17D4);
    if (psp_cpu.unwind) return;
built:
    psp_write16(r[PSP_S0] + 84, 0);
    psp_write16(r[PSP_S0] + 86, 0);
    psp_write16(r[PSP_S0] + 88, 0);
    r[PSP_V0] = r[PSP_S0];
    psp_frame_leave_packed(16, 1);
    psp_return();
}
void psp_func_000E17A8() { psp_body_000E17A8(0x000E17A8); }
void psp_at_000E17D4() { psp_body_000E17A8(0x000E17D4); }

// ---- the list widget's 12-byte row record -------------------------------------------

// Frame: s0 at sp+0, ra at sp+4; s0 = the record.
static void psp_body_000E19C0(uint32_t entry) {
    uint32_t* const r = psp_cpu.gpr;
    if (entry == 0x000E19E4) goto cleared;
    psp_frame_enter_packed(16, 1);
    r[PSP_S0] = r[PSP_A0];
    psp_write32(r[PSP_S0] + 4, 0);
    psp_write32(r[PSP_S0] + 8, 0);
    r[PSP_A1] = 0;
    r[PSP_A2] = 4;
    psp_call_fn_at(psp_import_000E4838, 0x000E19E4);
    if (psp_cpu.unwind) return;
cleared:
    r[PSP_V0] = r[PSP_S0];
    psp_frame_leave_packed(16, 1);
    psp_return();
}
void psp_func_000E19C0() { psp_body_000E19C0(0x000E19C0); }
void psp_at_000E19E4() { psp_body_000E19C0(0x000E19E4); }

// ---- MenuScreen base ----------------------------------------------------------------

// Destructor: a0 object (0 = nothing), a1 flags (bit 0 frees). Frame: ra at sp+0.
static void psp_body_000E2058(uint32_t entry) {
    inline_table_dtor_body(InlineTableDtor{0x000E2058, ui_screens::menu_screen::BASE_CLASS_TABLE, 32, 0x000E2088},
                           entry);
}
void psp_func_000E2058() { psp_body_000E2058(0x000E2058); }
void psp_at_000E2088() { psp_body_000E2058(0x000E2088); }

// Init: a0 screen, a1 arena id, a2 the page's word +4, a3 the owning MenuPage.
void psp_func_000E2094() {
    uint32_t* const r = psp_cpu.gpr;
    psp_write16(r[PSP_A0] + 0, r[PSP_A1]);
    psp_write32(r[PSP_A0] + 4, r[PSP_A2]);
    psp_write32(r[PSP_A0] + 24, r[PSP_A3]);
    psp_return();
}

void psp_func_000E20A8() { psp_return(); }

// ---- node at index: head at +0, next node at +4 ----------------------------------------

void psp_func_000E2194() {
    uint32_t* const r = psp_cpu.gpr;
    r[PSP_V0] = psp_read32(r[PSP_A0]);
    if (r[PSP_A1] == 0) {
        psp_func_000E21A8();
        return;
    }
    psp_func_000E219C();
}

// a1 the steps left, v0 the node reached.
void psp_func_000E219C() {
    uint32_t* const r = psp_cpu.gpr;
    for (;;) {
        if (r[PSP_V0] == 0) {
            // Past the last node: following address 0 would read module data
            // as a node, for as many steps as the index asks.
            if (s_short_index_walks++ == 0)
                psp_log("inline: node at index ran off its list with %u steps left\n", r[PSP_A1]);
            break;
        }
        r[PSP_A1] -= 1;
        r[PSP_V0] = psp_read32(r[PSP_V0] + 4);
        if (r[PSP_A1] == 0) break;
        psp_preempt_check();
    }
    psp_func_000E21A8();
}

void psp_func_000E21A8() { psp_return(); }
