// Inline copies placed by the display-list, layer-table, lobby, play and
// data-table code: element constructors and the destructor that the array
// routines call, the lookups of a record by 16-bit id and of an entry index
// by key.
#include "guest/inline/inline.h"
#include "guest/partymap/objects/exports.h"

namespace {


const InlineRecordCtor k_record_ctors[] = {
    // MenuScreen11's twelve-byte records.
    {0x000E25DC, false, 3, {{0, INLINE_W32, 0}, {4, INLINE_W32, 0}, {8, INLINE_W32, 0}}},
    // The display-list objects' 512-byte records: only their LinkedList header.
    {0x000E2CB0, false, 4,
     {{412, INLINE_W32, 0}, {416, INLINE_W32, 0}, {420, INLINE_W32, 0}, {424, INLINE_W32, 0}}},
    // SlotSixPages' sixteen-byte records; bytes +14 and +15 are left alone.
    {0x000E433C, false, 4, {{0, INLINE_W32, 0}, {4, INLINE_W32, 0}, {8, INLINE_W32, 0}, {12, INLINE_H16, 0}}},
};

void construct(uint32_t address) {
    inline_construct_record_at(k_record_ctors, sizeof k_record_ctors / sizeof k_record_ctors[0], address);
}

// The ProgressRecord's byte ranges, cleared one call after another; each
// call returns to the entry that starts the next.
struct ClearStep {
    uint32_t ret;
    uint32_t offset;
    uint32_t length;
};
const ClearStep k_progress_clears[] = {
    {0x000E2560, 0, 22}, {0x000E2570, 24, 34}, {0x000E2580, 58, 12}, {0x000E2590, 70, 6}};
constexpr size_t kProgressClears = sizeof k_progress_clears / sizeof k_progress_clears[0];

// Record lookup by 16-bit id in a table ended by id 0, at most 1000 records.
// Set-up: t0 = the id, a3 = records looked at, a2 = byte offset, a1 = record.
struct IdLookup {
    uint32_t stride;
    psp_fn loop, miss, hit;
};
constexpr int32_t kIdLookupLimit = 1000;

void id_lookup_setup(const IdLookup& l) {
    uint32_t* const r = psp_cpu.gpr;
    r[PSP_T0] = r[PSP_A1] & 0xFFFF;
    r[PSP_A3] = 0;
    r[PSP_A2] = 0;
    r[PSP_A1] = r[PSP_A0];
    l.loop();
}

void id_lookup_loop(const IdLookup& l) {
    uint32_t* const r = psp_cpu.gpr;
    for (;;) {
        r[PSP_T1] = psp_read16(r[PSP_A1]);
        if (r[PSP_T1] == 0) {
            l.miss();
            return;
        }
        r[PSP_A3] += 1;
        if (r[PSP_T1] == r[PSP_T0]) {
            l.hit();
            return;
        }
        r[PSP_T1] = psp_slt(r[PSP_A3], (uint32_t)kIdLookupLimit);
        r[PSP_A1] += l.stride;
        r[PSP_A2] += l.stride;
        if (r[PSP_T1] == 0) {
            l.miss();
            return;
        }
        psp_preempt_check();
    }
}

void id_lookup_miss() {
    psp_cpu.gpr[PSP_V0] = 0;
    psp_return();
}

void id_lookup_hit() {
    uint32_t* const r = psp_cpu.gpr;
    r[PSP_V0] = r[PSP_A0] + r[PSP_A2];
    psp_return();
}

const IdLookup k_id_lookups[] = {
    {8, psp_func_000E2C20, psp_at_000E2C44, psp_at_000E2C4C},
    {20, psp_func_000E2C64, psp_at_000E2C88, psp_at_000E2C90},
};

} // namespace

void psp_func_000E25DC() { construct(0x000E25DC); }
void psp_func_000E2CB0() { construct(0x000E2CB0); }
void psp_func_000E433C() { construct(0x000E433C); }

// ---- ProgressRecord element constructor --------------------------------------------------

// Frame: s0 at sp+0, ra at sp+4; s0 = the record.
static void psp_body_000E2540(uint32_t entry) {
    uint32_t* const r = psp_cpu.gpr;
    size_t step = 0;
    if (entry == 0x000E2540) {
        psp_frame_enter_packed(16, 1);
        r[PSP_S0] = r[PSP_A0];
        psp_write16(r[PSP_S0] + 22, 0);
    } else {
        while (step < kProgressClears && k_progress_clears[step].ret != entry) ++step;
        if (step == kProgressClears) psp_unresumable_entry(entry);
        ++step;
    }
    for (; step < kProgressClears; ++step) {
        const ClearStep& c = k_progress_clears[step];
        r[PSP_A0] = r[PSP_S0] + c.offset;
        r[PSP_A1] = 0;
        r[PSP_A2] = c.length;
        psp_call_fn_at(psp_import_000E4838, c.ret);
        if (psp_cpu.unwind) return;
    }
    r[PSP_V0] = r[PSP_S0];
    psp_frame_leave_packed(16, 1);
    psp_return();
}
void psp_func_000E2540() { psp_body_000E2540(0x000E2540); }
void psp_at_000E2560() { psp_body_000E2540(0x000E2560); }
void psp_at_000E2570() { psp_body_000E2540(0x000E2570); }
void psp_at_000E2580() { psp_body_000E2540(0x000E2580); }
void psp_at_000E2590() { psp_body_000E2540(0x000E2590); }

// ---- record lookups by 16-bit id (8-byte and 20-byte records) ------------------------------

void psp_func_000E2C10() { id_lookup_setup(k_id_lookups[0]); }
void psp_func_000E2C20() { id_lookup_loop(k_id_lookups[0]); }
void psp_at_000E2C44() { id_lookup_miss(); }
void psp_at_000E2C4C() { id_lookup_hit(); }
void psp_func_000E2C54() { id_lookup_setup(k_id_lookups[1]); }
void psp_func_000E2C64() { id_lookup_loop(k_id_lookups[1]); }
void psp_at_000E2C88() { id_lookup_miss(); }
void psp_at_000E2C90() { id_lookup_hit(); }

// ---- index lookup by key in 12-byte entries ----------------------------------------------

// a0 first entry, a1 key, a2 table size in bytes. The last entry is never
// compared: its index is the answer for every key the others lack.
void psp_func_000E2CC8() {
    uint32_t* const r = psp_cpu.gpr;
    r[PSP_A3] = 12;
    psp_divu(r[PSP_A2], r[PSP_A3]);
    r[PSP_A2] = 0;
    r[PSP_V0] = psp_cpu.lo - 1;
    r[PSP_A3] = psp_slt(0, r[PSP_V0]);
    if (r[PSP_A3] == 0) {
        psp_func_000E2D04();
        return;
    }
    psp_func_000E2CE8();
}

// a0 the current entry, a2 its index, v0 the last index.
void psp_func_000E2CE8() {
    uint32_t* const r = psp_cpu.gpr;
    for (;;) {
        r[PSP_A3] = psp_read32(r[PSP_A0]);
        if (r[PSP_A3] == r[PSP_A1]) {
            psp_at_000E2D0C();
            return;
        }
        r[PSP_A2] += 1;
        r[PSP_A3] = psp_slt(r[PSP_A2], r[PSP_V0]);
        r[PSP_A0] += 12;
        if (r[PSP_A3] == 0) {
            psp_func_000E2D04();
            return;
        }
        psp_preempt_check();
    }
}

void psp_func_000E2D04() { psp_return(); }

void psp_at_000E2D0C() {
    uint32_t* const r = psp_cpu.gpr;
    r[PSP_V0] = r[PSP_A2];
    psp_return();
}

// ---- MapEventObject element constructor and destructor --------------------------------------

// Frame: s0 at sp+0, ra at sp+4; s0 = the element.
static void psp_body_000E3FF0(uint32_t entry) {
    uint32_t* const r = psp_cpu.gpr;
    if (entry == 0x000E4004) goto built;
    psp_frame_enter_packed(16, 1);
    r[PSP_S0] = r[PSP_A0];
    psp_call_addr_at(partymap_objects::EVENT_CONSTRUCT, 0x000E4004);
    if (psp_cpu.unwind) return;
built:
    r[PSP_V0] = r[PSP_S0];
    psp_frame_leave_packed(16, 1);
    psp_return();
}
void psp_func_000E3FF0() { psp_body_000E3FF0(0x000E3FF0); }
void psp_at_000E4004() { psp_body_000E3FF0(0x000E4004); }

// a0 element (0 = nothing), a1 flags (bit 0 frees). Frame: s0 at sp+0,
// s1 at sp+4, ra at sp+8; s1 = the element, s0 = the flags.
static void psp_body_000E4018(uint32_t entry) {
    static const InlineDeletingDtor k_element = {
        0x000E4018, 0, 0, 1, {{0, partymap_objects::EVENT_DELETE, 0x000E4040}, {}}, 0x000E4058};
    inline_deleting_dtor_body(k_element, entry);
}
void psp_func_000E4018() { psp_body_000E4018(0x000E4018); }
void psp_at_000E4040() { psp_body_000E4018(0x000E4040); }
void psp_at_000E4058() { psp_body_000E4018(0x000E4058); }
