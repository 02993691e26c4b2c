// The allocator pairs of the chunked graphics data: each allocation goes into
// a fixed arena of the game heap; pairs 2 and 3 defer their frees to the
// arena's frame-temporary list, so data the GE may still read for a frame in
// flight outlives the free.
#include "guest/system/system.h"
#include "guest/register.h"

namespace {

constexpr uint32_t HEAP_ENTER_ARENA = 0x7DC;
constexpr uint32_t HEAP_ALLOC = 0x109C;
constexpr uint32_t HEAP_LEAVE_ARENA = 0x8CC;
constexpr uint32_t HEAP_FREE = 0x534;
constexpr uint32_t HEAP_FIND_ARENA = 0x798;
constexpr uint32_t ARENA_TRACK_BLOCK = 0x418;

struct GdataAllocShape {
    uint32_t start;
    uint32_t entered, allocated, left; // return points of the three calls
    uint32_t arena;
    uint32_t alignment;
    bool round_64; // request a multiple of 64 bytes
};

const GdataAllocShape k_alloc_shapes[] = {
    {0x29E0, 0x2A08, 0x2A18, 0x2A24, 0x100, 16, false},
    {0x2A64, 0x2A8C, 0x2AB0, 0x2ABC, 0x100, 64, true},
    {0x2B10, 0x2B38, 0x2B5C, 0x2B68, 0, 64, true},
};

void gdata_alloc_body(const GdataAllocShape& s, uint32_t entry) {
    if (entry != s.start) psp_unresumable_entry(entry);
    uint32_t* const r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    uint32_t size = r[PSP_A0];
    if (s.round_64) {
        // A signed division, as the game does it: exact for every size,
        // including those whose rounding wraps past 2^31.
        psp_div(size + 63, 64);
        size = psp_cpu.lo * 64;
    }

    r[PSP_A0] = HEAP_OBJECT;
    r[PSP_A1] = s.arena;
    psp_call_addr_at(HEAP_ENTER_ARENA, s.entered);
    if (psp_cpu.unwind) return;

    r[PSP_A0] = HEAP_OBJECT;
    r[PSP_A1] = size;
    r[PSP_A2] = s.alignment;
    psp_call_addr_at(HEAP_ALLOC, s.allocated);
    if (psp_cpu.unwind) return;
    const uint32_t block = r[PSP_V0];

    r[PSP_A0] = HEAP_OBJECT;
    psp_call_addr_at(HEAP_LEAVE_ARENA, s.left);
    if (psp_cpu.unwind) return;

    r[PSP_V0] = block;
    r[PSP_RA] = ra;
    psp_return();
}

struct GdataFreeShape {
    uint32_t start;
    uint32_t found, tracked; // return points of the two calls
    uint32_t arena;
};

const GdataFreeShape k_free_shapes[] = {
    {0x2AD4, 0x2AF4, 0x2B00, 0x100},
    {0x2B80, 0x2BA0, 0x2BAC, 0},
};

uint32_t g_missing_arena = 0;
const GuestHostState k_host_state([] { g_missing_arena = 0; });

void gdata_free_deferred_body(const GdataFreeShape& s, uint32_t entry) {
    if (entry != s.start) psp_unresumable_entry(entry);
    uint32_t* const r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    const uint32_t block = r[PSP_A0];

    r[PSP_A0] = HEAP_OBJECT;
    r[PSP_A1] = s.arena;
    psp_call_addr_at(HEAP_FIND_ARENA, s.found);
    if (psp_cpu.unwind) return;

    // Without its arena the block would be linked into a record at address
    // 0; it stays allocated instead.
    if (r[PSP_V0] == 0 && block != 0) {
        if (g_missing_arena++ == 0)
            psp_log("system: graphics-data free of 0x%08X without arena 0x%X, block kept\n", block,
                    s.arena);
        r[PSP_RA] = ra;
        psp_return();
        return;
    }
    r[PSP_A0] = r[PSP_V0];
    r[PSP_A1] = block;
    psp_call_addr_at(ARENA_TRACK_BLOCK, s.tracked);
    if (psp_cpu.unwind) return;

    r[PSP_RA] = ra;
    psp_return();
}

} // namespace

uint32_t gdata_missing_arena_frees() { return g_missing_arena; }

void psp_func_000029E0() { gdata_alloc_body(k_alloc_shapes[0], 0x29E0); }
void psp_at_00002A08() { gdata_alloc_body(k_alloc_shapes[0], 0x2A08); }
void psp_at_00002A18() { gdata_alloc_body(k_alloc_shapes[0], 0x2A18); }
void psp_at_00002A24() { gdata_alloc_body(k_alloc_shapes[0], 0x2A24); }
void psp_func_00002A64() { gdata_alloc_body(k_alloc_shapes[1], 0x2A64); }
void psp_at_00002A8C() { gdata_alloc_body(k_alloc_shapes[1], 0x2A8C); }
void psp_at_00002AB0() { gdata_alloc_body(k_alloc_shapes[1], 0x2AB0); }
void psp_at_00002ABC() { gdata_alloc_body(k_alloc_shapes[1], 0x2ABC); }
void psp_func_00002B10() { gdata_alloc_body(k_alloc_shapes[2], 0x2B10); }
void psp_at_00002B38() { gdata_alloc_body(k_alloc_shapes[2], 0x2B38); }
void psp_at_00002B5C() { gdata_alloc_body(k_alloc_shapes[2], 0x2B5C); }
void psp_at_00002B68() { gdata_alloc_body(k_alloc_shapes[2], 0x2B68); }

// ---- pair 1 free: straight back to the owning arena -----------------------------------

static void psp_body_00002A3C(uint32_t entry) {
    if (entry != 0x2A3C) psp_unresumable_entry(entry);
    uint32_t* const r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    if (r[PSP_A0] != 0) {
        r[PSP_A1] = r[PSP_A0];
        r[PSP_A0] = HEAP_OBJECT;
        psp_call_addr_at(HEAP_FREE, 0x2A58);
        if (psp_cpu.unwind) return;
        r[PSP_RA] = ra;
    }
    psp_return();
}

void psp_func_00002A3C() { psp_body_00002A3C(0x2A3C); }
void psp_at_00002A58() { psp_body_00002A3C(0x2A58); }

void psp_func_00002AD4() { gdata_free_deferred_body(k_free_shapes[0], 0x2AD4); }
void psp_at_00002AF4() { gdata_free_deferred_body(k_free_shapes[0], 0x2AF4); }
void psp_at_00002B00() { gdata_free_deferred_body(k_free_shapes[0], 0x2B00); }
void psp_func_00002B80() { gdata_free_deferred_body(k_free_shapes[1], 0x2B80); }
void psp_at_00002BA0() { gdata_free_deferred_body(k_free_shapes[1], 0x2BA0); }
void psp_at_00002BAC() { gdata_free_deferred_body(k_free_shapes[1], 0x2BAC); }
