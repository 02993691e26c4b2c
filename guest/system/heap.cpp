// The game's heap object at 0x105BC0: 64 arena records with their backing
// records, a stack of current arenas, and the allocation and free entry
// points every other subsystem uses.
#include "guest/system/system.h"
#include "guest/register.h"
#include "guest/crt/exports.h"

namespace {

constexpr uint32_t kHeapClass = 0xF6B58;
constexpr uint32_t kHeapDestructorRecord = 0xF33E0;

uint32_t arena_record(uint32_t heap, uint32_t i) { return heap + HEAP_ARENAS + HEAP_ARENA_SIZE * i; }

// Enters refused at a full stack whose leaves are still to come. Each such
// leave pops nothing, so the caller's own entry stays on top and the
// caller's arena is current again after the pair, as after any other pair.
uint32_t g_refused_enters;
const GuestHostState k_host_state([] { g_refused_enters = 0; });

} // namespace

// ---- heap_delete: frame 32, s0-s4 at +0, ra at +28 --------------------------------
// s0 heap, s1 pointer, s2 index (counting down), s3 the record, s4 its base.
// 0x57C is the scan head, 0x5C4 / 0x5C8 step to the next lower index, 0x5D0
// is the shared epilogue.

static void psp_body_00000534(uint32_t entry) {
    uint32_t* const r = psp_cpu.gpr;
    uint32_t& heap = r[PSP_S0];
    uint32_t& ptr = r[PSP_S1];
    uint32_t& i = r[PSP_S2];
    uint32_t& arena = r[PSP_S3];
    uint32_t& base = r[PSP_S4];
    switch (entry) {
    case 0x534:
        psp_frame_enter_top(32, 5);
        if (r[PSP_A1] == 0) goto done;
        heap = r[PSP_A0];
        ptr = r[PSP_A1];
        i = psp_read32(heap + HEAP_COUNT) - 1;
        break;
    case 0x57C: break;
    case 0x584: goto base_returned;
    case 0x598: goto size_returned;
    case 0x5BC: goto done;
    case 0x5C4:
    case 0x5C8: goto next_arena;
    case 0x5D0: goto done;
    default: psp_unresumable_entry(entry);
    }
    for (;;) {
        if ((int32_t)i < 0) goto done;
        arena = arena_record(heap, i);
        r[PSP_A0] = arena;
        psp_call_fn_at(psp_func_000004C8, 0x584);
        if (psp_cpu.unwind) return;
    base_returned:
        base = r[PSP_V0];
        if (base == 0) goto next_arena;
        r[PSP_A0] = arena;
        psp_call_fn_at(psp_func_000004D0, 0x598);
        if (psp_cpu.unwind) return;
    size_returned:
        if (base <= ptr && ptr <= base + r[PSP_V0]) {
            r[PSP_A0] = arena;
            r[PSP_A1] = ptr;
            psp_call_fn_at(psp_func_00000324, 0x5BC);
            if (psp_cpu.unwind) return;
            goto done;
        }
    next_arena:
        i = i - 1;
        psp_preempt_check();
    }
done:
    psp_frame_leave_top(32, 5);
    psp_return();
}

void psp_func_00000534() { psp_body_00000534(0x534); }
void psp_func_0000057C() { psp_body_00000534(0x57C); }
void psp_at_00000584() { psp_body_00000534(0x584); }
void psp_at_00000598() { psp_body_00000534(0x598); }
void psp_at_000005BC() { psp_body_00000534(0x5BC); }
void psp_at_000005C4() { psp_body_00000534(0x5C4); }
void psp_at_000005C8() { psp_body_00000534(0x5C8); }
void psp_func_000005D0() { psp_body_00000534(0x5D0); }

// ---- heap_construct: frame 16, s0 = heap at +0, ra at +12 -------------------------

static void psp_body_000005F0(uint32_t entry) {
    uint32_t* const r = psp_cpu.gpr;
    if (entry == 0x5F0) {
        psp_frame_enter_top(16, 1);
        r[PSP_S0] = r[PSP_A0];
        psp_write32(r[PSP_A0] + 4912, kHeapClass);
        r[PSP_A0] = r[PSP_S0] + HEAP_ARENAS;
        r[PSP_A1] = HEAP_MAX_ARENAS;
        r[PSP_A2] = HEAP_ARENA_SIZE;
        r[PSP_A3] = 0x38;
        psp_call_addr_at(crt::ARRAY_CONSTRUCT, 0x624);
        if (psp_cpu.unwind) return;
    }
    // 0x624
    r[PSP_V0] = r[PSP_S0];
    psp_frame_leave_top(16, 1);
    psp_return();
}

void psp_func_000005F0() { psp_body_000005F0(0x5F0); }
void psp_at_00000624() { psp_body_000005F0(0x624); }

// ---- heap_destroy: frame 16, s0 heap, s1 flags at +0, ra at +12 -------------------

static void psp_body_00000638(uint32_t entry) {
    uint32_t* const r = psp_cpu.gpr;
    switch (entry) {
    case 0x638:
        if (r[PSP_A0] == 0) {
            psp_return();
            return;
        }
        psp_frame_enter_top(16, 2);
        r[PSP_S0] = r[PSP_A0];
        r[PSP_S1] = r[PSP_A1];
        psp_write32(r[PSP_A0] + 4912, kHeapClass);
        r[PSP_A0] = r[PSP_S0] + HEAP_ARENAS;
        r[PSP_A1] = HEAP_MAX_ARENAS;
        r[PSP_A2] = HEAP_ARENA_SIZE;
        r[PSP_A3] = 0x64;
        r[PSP_T0] = 0; // the records live in the heap: nothing to free
        r[PSP_T1] = 0;
        psp_call_addr_at(crt::ARRAY_DESTROY, 0x680);
        if (psp_cpu.unwind) return;
        [[fallthrough]];
    case 0x680:
        if (r[PSP_S1] & 1) {
            r[PSP_A0] = HEAP_OBJECT;
            r[PSP_A1] = r[PSP_S0];
            psp_call_fn_at(psp_func_00000534, 0x698);
            if (psp_cpu.unwind) return;
        }
        [[fallthrough]];
    case 0x698:
        psp_frame_leave_top(16, 2);
        psp_return();
        return;
    default: psp_unresumable_entry(entry);
    }
}

void psp_func_00000638() { psp_body_00000638(0x638); }
void psp_at_00000680() { psp_body_00000638(0x680); }
void psp_at_00000698() { psp_body_00000638(0x698); }

// ---- heap_find_arena (leaf): t0 id, t1 index ---------------------------------------
// 0x7B4 is the scan head, 0x7CC answers 0, 0x7D4 returns v0 as found.

static void psp_body_00000798(uint32_t entry) {
    uint32_t* const r = psp_cpu.gpr;
    uint32_t& id = r[PSP_T0];
    uint32_t& i = r[PSP_T1];
    switch (entry) {
    case 0x798:
        id = r[PSP_A1] & 0xFFFF;
        i = 0;
        break;
    case 0x7B4: break;
    case 0x7CC: goto not_found;
    case 0x7D4: goto found;
    default: psp_unresumable_entry(entry);
    }
    for (;;) {
        if (i >= psp_read32(r[PSP_A0] + HEAP_COUNT)) goto not_found;
        r[PSP_V0] = arena_record(r[PSP_A0], i);
        if (psp_read16(r[PSP_V0] + 46) == id) goto found;
        i = i + 1;
        psp_preempt_check();
    }
not_found:
    r[PSP_V0] = 0;
found:
    psp_return();
}

void psp_func_00000798() { psp_body_00000798(0x798); }
void psp_func_000007B4() { psp_body_00000798(0x7B4); }
void psp_at_000007CC() { psp_body_00000798(0x7CC); }
void psp_at_000007D4() { psp_body_00000798(0x7D4); }

// ---- heap_enter_arena: frame 16, s0 = heap at +0, ra at +12 -----------------------

static void psp_body_000007DC(uint32_t entry) {
    uint32_t* const r = psp_cpu.gpr;
    if (entry == 0x7DC) {
        psp_frame_enter_top(16, 1);
        r[PSP_S0] = r[PSP_A0];
        psp_call_fn_at(psp_func_00000798, 0x7F0);
        if (psp_cpu.unwind) return;
    }
    // 0x7F0
    const uint32_t heap = r[PSP_S0];
    const uint32_t depth = psp_read8(heap + HEAP_DEPTH);
    if (depth >= HEAP_STACK_ENTRIES) {
        heap_refuse(HEAP_REFUSE_STACK_FULL, r[PSP_V0], depth);
        g_refused_enters = g_refused_enters + 1;
        r[PSP_V0] = 0;
    } else {
        psp_write32(heap + HEAP_STACK + 4 * depth, r[PSP_V0]);
        psp_write8(heap + HEAP_DEPTH, (depth + 1) & 0xFF);
    }
    psp_frame_leave_top(16, 1);
    psp_return();
}

void psp_func_000007DC() { psp_body_000007DC(0x7DC); }
void psp_at_000007F0() { psp_body_000007DC(0x7F0); }

// ---- heap_init: frame 32, s0-s4 at +0, ra at +28 ----------------------------------
// s0 heap, s1 default size and then the video base, s2 video offset, s3 the
// video arena's slot, s4 the fourth argument.

static void psp_body_00000814(uint32_t entry) {
    uint32_t* const r = psp_cpu.gpr;
    uint32_t& heap = r[PSP_S0];
    switch (entry) {
    case 0x814:
        psp_frame_enter_top(32, 5);
        heap = r[PSP_A0];
        r[PSP_S1] = r[PSP_A1];
        r[PSP_S2] = r[PSP_A2];
        r[PSP_S4] = r[PSP_A3];
        psp_write32(heap + HEAP_COUNT, 0);
        r[PSP_A1] = 1;
        r[PSP_A2] = r[PSP_S1];
        psp_call_fn_at(psp_func_000006AC, 0x84C);
        if (psp_cpu.unwind) return;
        [[fallthrough]];
    case 0x84C:
        psp_write8(heap + HEAP_DEPTH, 0);
        g_refused_enters = 0;
        r[PSP_A0] = heap;
        r[PSP_A1] = 1;
        psp_call_fn_at(psp_func_000007DC, 0x85C);
        if (psp_cpu.unwind) return;
        [[fallthrough]];
    case 0x85C:
        r[PSP_S3] = psp_read32(heap + HEAP_COUNT);
        psp_write32(heap + HEAP_COUNT, r[PSP_S3] + 1);
        psp_call_fn_at(psp_import_000E4530, 0x888);
        if (psp_cpu.unwind) return;
        [[fallthrough]];
    case 0x888:
        r[PSP_S1] = r[PSP_V0] + r[PSP_S2];
        psp_call_fn_at(psp_import_sceGeEdramGetSize, 0x890);
        if (psp_cpu.unwind) return;
        [[fallthrough]];
    case 0x890:
        r[PSP_T0] = r[PSP_V0] - r[PSP_S2];
        r[PSP_A0] = arena_record(heap, r[PSP_S3]);
        r[PSP_A1] = 0xFFFF;
        r[PSP_A2] = 0;
        r[PSP_A3] = r[PSP_S1];
        r[PSP_T1] = r[PSP_S4];
        psp_call_fn_at(psp_func_000000A0, 0x8AC);
        if (psp_cpu.unwind) return;
        [[fallthrough]];
    case 0x8AC:
        psp_frame_leave_top(32, 5);
        psp_return();
        return;
    default: psp_unresumable_entry(entry);
    }
}

void psp_func_00000814() { psp_body_00000814(0x814); }
void psp_at_0000084C() { psp_body_00000814(0x84C); }
void psp_at_0000085C() { psp_body_00000814(0x85C); }
void psp_at_00000888() { psp_body_00000814(0x888); }
void psp_at_00000890() { psp_body_00000814(0x890); }
void psp_at_000008AC() { psp_body_00000814(0x8AC); }

// ---- heap_leave_arena and heap_current_arena (leaves) ------------------------------

void psp_func_000008CC() {
    const uint32_t heap = psp_cpu.gpr[PSP_A0];
    const uint32_t depth = psp_read8(heap + HEAP_DEPTH);
    if (g_refused_enters != 0) {
        g_refused_enters = g_refused_enters - 1; // the leave of a refused enter
    } else if (depth == 0) {
        heap_refuse(HEAP_REFUSE_STACK_EMPTY, heap, 0);
    } else {
        psp_write8(heap + HEAP_DEPTH, depth - 1);
        psp_write32(heap + HEAP_STACK + 4 * (depth - 1), 0);
    }
    psp_return();
}

static void psp_body_00000AF4(uint32_t entry) {
    uint32_t* const r = psp_cpu.gpr;
    if (entry == 0xAF4) {
        const uint32_t depth = psp_read8(r[PSP_A0] + HEAP_DEPTH);
        if (depth != 0) {
            // A depth past the stack (written by no heap function) reads as
            // an empty stack rather than the words beyond it.
            r[PSP_V0] = depth <= HEAP_STACK_ENTRIES ? psp_read32(r[PSP_A0] + HEAP_STACK + 4 * (depth - 1)) : 0;
            psp_return();
            return;
        }
    }
    // 0xB0C
    r[PSP_V0] = 0;
    psp_return();
}

void psp_func_00000AF4() { psp_body_00000AF4(0xAF4); }
void psp_at_00000B0C() { psp_body_00000AF4(0xB0C); }

// ---- heap_alloc_in: frame 16, s0 size, s1 alignment at +0, ra at +12 ---------------
// 0xB48 looks the id (a3) up, 0xB54 allocates in the record in v0.

static void psp_body_00000B14(uint32_t entry) {
    uint32_t* const r = psp_cpu.gpr;
    switch (entry) {
    case 0xB14:
        psp_frame_enter_top(16, 2);
        r[PSP_S0] = r[PSP_A1];
        r[PSP_S1] = r[PSP_A2];
        r[PSP_A0] = HEAP_OBJECT;
        if ((r[PSP_A3] & 0xFFFF) != 0xFFFF) goto find;
        psp_call_fn_at(psp_func_00000AF4, 0xB40);
        if (psp_cpu.unwind) return;
        goto alloc;
    case 0xB40: goto alloc;
    case 0xB48: goto find;
    case 0xB50:
    case 0xB54: goto alloc;
    case 0xB60: goto done;
    default: psp_unresumable_entry(entry);
    }
find:
    r[PSP_A0] = HEAP_OBJECT;
    r[PSP_A1] = r[PSP_A3] & 0xFFFF;
    psp_call_fn_at(psp_func_00000798, 0xB50);
    if (psp_cpu.unwind) return;
alloc:
    r[PSP_A0] = r[PSP_V0];
    r[PSP_A1] = r[PSP_S0];
    r[PSP_A2] = r[PSP_S1];
    psp_call_fn_at(psp_func_00000234, 0xB60);
    if (psp_cpu.unwind) return;
done:
    psp_frame_leave_top(16, 2);
    psp_return();
}

void psp_func_00000B14() { psp_body_00000B14(0xB14); }
void psp_at_00000B40() { psp_body_00000B14(0xB40); }
void psp_at_00000B48() { psp_body_00000B14(0xB48); }
void psp_at_00000B50() { psp_body_00000B14(0xB50); }
void psp_at_00000B54() { psp_body_00000B14(0xB54); }
void psp_at_00000B60() { psp_body_00000B14(0xB60); }

// ---- heap_alloc and heap_alloc_arena0: frame 16, s0 size, s1 alignment, ra at +12 --
// One shape, two lookups and two allocators.

namespace {

struct HeapAllocShape {
    uint32_t start, looked_up, allocated;
    psp_fn lookup;      // a0 = heap, a1 = id -> v0 = record
    uint32_t id;
    psp_fn allocate;
};

const HeapAllocShape k_alloc_shapes[] = {
    {0x109C, 0x10B4, 0x10C0, psp_func_00000AF4, 0, psp_func_00000234},
    {0x10CC, 0x10EC, 0x10FC, psp_func_00000798, 0, psp_func_00000308},
};

void heap_alloc_body(const HeapAllocShape& s, uint32_t entry) {
    uint32_t* const r = psp_cpu.gpr;
    if (entry == s.start) {
        psp_frame_enter_top(16, 2);
        r[PSP_S0] = r[PSP_A1];
        r[PSP_S1] = r[PSP_A2];
        r[PSP_A0] = HEAP_OBJECT;
        r[PSP_A1] = s.id;
        psp_call_fn_at(s.lookup, s.looked_up);
        if (psp_cpu.unwind) return;
        entry = s.looked_up;
    }
    if (entry == s.looked_up) {
        r[PSP_A0] = r[PSP_V0];
        r[PSP_A1] = r[PSP_S0];
        r[PSP_A2] = r[PSP_S1];
        psp_call_fn_at(s.allocate, s.allocated);
        if (psp_cpu.unwind) return;
    }
    psp_frame_leave_top(16, 2);
    psp_return();
}

} // namespace

void psp_func_0000109C() { heap_alloc_body(k_alloc_shapes[0], 0x109C); }
void psp_at_000010B4() { heap_alloc_body(k_alloc_shapes[0], 0x10B4); }
void psp_at_000010C0() { heap_alloc_body(k_alloc_shapes[0], 0x10C0); }
void psp_func_000010CC() { heap_alloc_body(k_alloc_shapes[1], 0x10CC); }
void psp_at_000010EC() { heap_alloc_body(k_alloc_shapes[1], 0x10EC); }
void psp_at_000010FC() { heap_alloc_body(k_alloc_shapes[1], 0x10FC); }

// ---- heap_static_init: frame 16, ra at +12 ----------------------------------------

static void psp_body_00001108(uint32_t entry) {
    uint32_t* const r = psp_cpu.gpr;
    switch (entry) {
    case 0x1108:
        psp_frame_enter_top(16, 0);
        r[PSP_A0] = HEAP_OBJECT;
        psp_call_fn_at(psp_func_000005F0, 0x111C);
        if (psp_cpu.unwind) return;
        [[fallthrough]];
    case 0x111C:
        r[PSP_A0] = kHeapDestructorRecord;
        psp_call_addr_at(crt::REGISTER_STATIC_DTOR, 0x1128);
        if (psp_cpu.unwind) return;
        [[fallthrough]];
    case 0x1128:
        psp_frame_leave_top(16, 0);
        psp_return();
        return;
    default: psp_unresumable_entry(entry);
    }
}

void psp_func_00001108() { psp_body_00001108(0x1108); }
void psp_at_0000111C() { psp_body_00001108(0x111C); }
void psp_at_00001128() { psp_body_00001108(0x1128); }
