// The file cache's entry table: the binary search by name hash, the search
// by object, the accessors by hash, and every change of which files the
// table holds (insertion with reference counting, the reference drop,
// purge, release of all, clear, construction). Entries move only as whole
// 24-byte records through the firmware's memory copy.
#include "guest/files/cache/cache.h"
#include "guest/register.h"
#include "guest/crt/exports.h"
#include "guest/gfx/gdata/exports.h"
#include "guest/inline/exports.h"
#include "guest/system/exports.h"

#include <cstdio>

namespace {

uint32_t s_refusals[CACHE_REFUSE_KINDS];
const GuestHostState k_host_state([] { for (uint32_t& n : s_refusals) n = 0; });

uint32_t entry_at(uint32_t cache, uint32_t i) { return cache + FC_ENTRY_SIZE * i; }
int32_t entry_count(uint32_t cache) { return (int32_t)psp_read32(cache + FC_ENTRY_COUNT); }

// Copies one 24-byte entry from slot `from` to slot `to` (sceKernelMemcpy).
void copy_entry(uint32_t cache, uint32_t to, uint32_t from, uint32_t ret) {
    uint32_t* r = psp_cpu.gpr;
    r[PSP_A0] = entry_at(cache, to);
    r[PSP_A1] = entry_at(cache, from);
    r[PSP_A2] = FC_ENTRY_SIZE;
    psp_call_fn_at(psp_import_000E4840, ret);
}

// Moves the entries after slot i down by one place, lowest first, from the
// current i on (i is the loop's register, so an entry at the loop head
// resumes here). False when an unwind ended it.
bool move_down(uint32_t cache, uint32_t& i, uint32_t ret) {
    while ((int32_t)i < entry_count(cache) - 1) {
        copy_entry(cache, i, i + 1, ret);
        if (psp_cpu.unwind) return false;
        i = i + 1;
        psp_preempt_check();
    }
    return true;
}

// The end of a removal: one entry fewer, the vacated slot's hash and object
// cleared, no remembered index.
void finish_removal(uint32_t cache) {
    const uint32_t n = psp_read32(cache + FC_ENTRY_COUNT) - 1;
    psp_write32(cache + FC_ENTRY_COUNT, n);
    psp_write32(entry_at(cache, n) + FCE_HASH, 0);
    psp_write32(entry_at(cache, n) + FCE_OBJECT, 0);
    psp_write32(cache + FC_LAST_INDEX, 0xFFFFFFFFu);
}

void search_call(uint32_t cache, uint32_t key, uint32_t ret) {
    psp_cpu.gpr[PSP_A0] = cache;
    psp_cpu.gpr[PSP_A1] = key;
    psp_call_fn_at(psp_func_0000FF54, ret);
}

} // namespace

void cache_refuse(CacheRefusal kind, uint32_t a, uint32_t b) {
    static const char* const what[CACHE_REFUSE_KINDS] = {
        "held list full, request 0x%08X not held (count %d)\n",
        "load list full, load of 0x%08X not listed (count %d)\n",
        "removal at index %d outside the table (count %d) refused\n",
        "open by path of 0x%08X without a name refused (archive %d)\n",
        "sprite table full, slot 0x%08X not listed (count %d)\n",
        "sprite table count 0x%08X outside the pool (%d), step refused\n",
    };
    if (s_refusals[kind]++ == 0) {
        char line[160];
        std::snprintf(line, sizeof line, what[kind], a, (int)b);
        psp_log("cache: %s", line);
    }
}

uint32_t cache_refusals(CacheRefusal kind) { return s_refusals[kind]; }

// ---- search by hash: binary search; 0xFF78 is the loop head with lo in t0,
// hi in t1 -----------------------------------------------------------------------

static void psp_body_0000FF54(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t cache = r[PSP_A0], key = r[PSP_A1];
    int32_t lo, hi;
    if (entry == 0xFF78) {
        lo = (int32_t)r[PSP_T0];
        hi = (int32_t)r[PSP_T1];
    } else {
        lo = 0;
        hi = entry_count(cache) - 1;
        if (hi < 0) {
            r[PSP_V0] = 0;
            psp_return();
            return;
        }
    }
    while (lo <= hi) {
        const int32_t mid = (int32_t)((uint32_t)lo + (uint32_t)hi) / 2;
        const uint32_t h = psp_read32(entry_at(cache, (uint32_t)mid) + FCE_HASH);
        if (h < key) lo = mid + 1;
        else if (key < h) hi = mid - 1;
        else {
            psp_write32(cache + FC_LAST_INDEX, (uint32_t)mid);
            r[PSP_V0] = entry_at(cache, (uint32_t)mid);
            psp_return();
            return;
        }
        r[PSP_T0] = (uint32_t)lo;
        r[PSP_T1] = (uint32_t)hi;
        psp_preempt_check();
    }
    r[PSP_V0] = 0;
    psp_return();
}

void psp_func_0000FF54() { psp_body_0000FF54(0xFF54); }
void psp_func_0000FF78() { psp_body_0000FF54(0xFF78); }

// ---- search by object: first match from index 0; 0x10008 is the loop head
// with i in t0 ---------------------------------------------------------------------

static void psp_body_0000FFE8(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t cache = r[PSP_A0], object = r[PSP_A1];
    uint32_t i = 0;
    if (entry == 0x10008) {
        i = r[PSP_T0];
    } else if (entry_count(cache) <= 0) {
        r[PSP_V0] = 0;
        psp_return();
        return;
    }
    for (; (int32_t)i < entry_count(cache); ++i) {
        if (psp_read32(entry_at(cache, i) + FCE_OBJECT) == object) {
            psp_write32(cache + FC_LAST_INDEX, i);
            r[PSP_V0] = entry_at(cache, i);
            psp_return();
            return;
        }
        r[PSP_T0] = i + 1;
        psp_preempt_check();
    }
    r[PSP_V0] = 0;
    psp_return();
}

void psp_func_0000FFE8() { psp_body_0000FFE8(0xFFE8); }
void psp_func_00010008() { psp_body_0000FFE8(0x10008); }

// ---- accessors by hash ---------------------------------------------------------

// Keep setter by hash: s0 the cache, s1 the value.
void psp_func_0000FC50() {
    uint32_t* r = psp_cpu.gpr;
    psp_frame_enter_top(32, 6);
    r[PSP_S0] = r[PSP_A0];
    r[PSP_S1] = r[PSP_A2];
    search_call(r[PSP_A0], r[PSP_A1], 0xFC54);
    if (psp_cpu.unwind) return;
    r[PSP_S2] = r[PSP_V0];
    r[PSP_A0] = r[PSP_S0];
    r[PSP_A1] = r[PSP_S2];
    r[PSP_A2] = r[PSP_S1];
    psp_call_fn_at(psp_func_000105C8, 0xFC58);
    if (psp_cpu.unwind) return;
    r[PSP_V0] = r[PSP_S2];
    psp_frame_leave_top(32, 6);
    psp_return();
}

void psp_func_000105C8() {
    uint32_t* r = psp_cpu.gpr;
    if (r[PSP_A1] != 0) psp_write32(r[PSP_A1] + FCE_KEEP, r[PSP_A2]);
    psp_return();
}

// The object, width and height getters: a hash that is not cached answers 0.
struct FieldGetter {
    uint32_t start;
    uint32_t field;
};
static const FieldGetter kObjectGetter = {0xFC98, FCE_OBJECT};
static const FieldGetter kWidthGetter = {0x105D8, FCE_WIDTH};
static const FieldGetter kHeightGetter = {0x105F8, FCE_HEIGHT};

static void get_field(const FieldGetter& g) {
    uint32_t* r = psp_cpu.gpr;
    psp_frame_enter_top(32, 6);
    search_call(r[PSP_A0], r[PSP_A1], g.start + 4);
    if (psp_cpu.unwind) return;
    r[PSP_V0] = r[PSP_V0] ? psp_read32(r[PSP_V0] + g.field) : 0;
    psp_frame_leave_top(32, 6);
    psp_return();
}

void psp_func_0000FC98() { get_field(kObjectGetter); }
void psp_func_000105D8() { get_field(kWidthGetter); }
void psp_func_000105F8() { get_field(kHeightGetter); }

// Size into two words at a1 (width first); s0 the words. An uncached hash
// writes nothing.
void psp_func_00010618() {
    uint32_t* r = psp_cpu.gpr;
    psp_frame_enter_top(32, 6);
    r[PSP_S0] = r[PSP_A1];
    search_call(r[PSP_A0], r[PSP_A2], 0x1061C);
    if (psp_cpu.unwind) return;
    if (const uint32_t e = r[PSP_V0]) {
        psp_write32(r[PSP_S0], psp_read32(e + FCE_WIDTH));
        psp_write32(r[PSP_S0] + 4, psp_read32(e + FCE_HEIGHT));
    }
    psp_frame_leave_top(32, 6);
    psp_return();
}

// Exchange of two entries' contents: a jump into its body.
void psp_func_0000FDDC() {
    psp_func_000106B8();
    return;
}

// s0 the cache, s1 hash B, s2 entry A. Each entry keeps its own hash; a hash
// that is not cached leaves both entries alone.
void psp_func_000106B8() {
    uint32_t* r = psp_cpu.gpr;
    psp_frame_enter_top(32, 6);
    r[PSP_S0] = r[PSP_A0];
    r[PSP_S1] = r[PSP_A2];
    search_call(r[PSP_A0], r[PSP_A1], 0x106BC);
    if (psp_cpu.unwind) return;
    r[PSP_S2] = r[PSP_V0];
    search_call(r[PSP_S0], r[PSP_S1], 0x106C0);
    if (psp_cpu.unwind) return;
    const uint32_t a = r[PSP_S2], b = r[PSP_V0];
    if (a != 0 && b != 0) {
        for (uint32_t off = FCE_OBJECT; off <= FCE_KEEP; off += 4) {
            const uint32_t x = psp_read32(a + off);
            psp_write32(a + off, psp_read32(b + off));
            psp_write32(b + off, x);
        }
    }
    psp_frame_leave_top(32, 6);
    psp_return();
}

// ---- insertion or new reference -------------------------------------------------
// s0 the cache, s1 the hash, s2 the archive key, s3 the new object, s4 the
// position scan's index (then the position p), s5 the move loop's index.
// 0x10478 is the position scan's head, 0x104C4 the move loop's head.

static void psp_body_00010378(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    uint32_t& cache = r[PSP_S0];
    uint32_t& hash = r[PSP_S1];
    uint32_t& archive = r[PSP_S2];
    uint32_t& object = r[PSP_S3];
    uint32_t& p = r[PSP_S4];
    uint32_t& i = r[PSP_S5];
    switch (entry) {
    case 0x10378: break;
    case 0x10478: goto scan;
    case 0x104C4: goto move;
    default: psp_unresumable_entry(entry);
    }
    psp_frame_enter_top(32, 6);
    cache = r[PSP_A0];
    hash = r[PSP_A1];
    archive = r[PSP_A2];
    search_call(cache, hash, 0x1037C);
    if (psp_cpu.unwind) return;
    if (const uint32_t found = r[PSP_V0]) {
        const uint32_t obj = psp_read32(found + FCE_OBJECT);
        psp_write32(obj, psp_read32(obj) + 1);
        r[PSP_V0] = found;
        psp_frame_leave_top(32, 6);
        psp_return();
        return;
    }
    if (entry_count(cache) >= (int32_t)FC_MAX_ENTRIES) {
        r[PSP_V0] = 0;
        psp_frame_leave_top(32, 6);
        psp_return();
        return;
    }
    r[PSP_A0] = 0;
    psp_call_addr_at(gfx_gdata::CREATE, 0x10380);
    if (psp_cpu.unwind) return;
    object = r[PSP_V0];
    if (object == 0) {
        psp_frame_leave_top(32, 6);
        psp_return();
        return;
    }
    p = 0;
scan:
    while ((int32_t)p < entry_count(cache) && psp_read32(entry_at(cache, p) + FCE_HASH) <= hash) {
        p = p + 1;
        psp_preempt_check();
    }
    if (entry_count(cache) <= 0) p = 0;
    i = (uint32_t)(entry_count(cache) - 1);
move:
    while ((int32_t)i >= (int32_t)p) {
        copy_entry(cache, i + 1, i, 0x10384);
        if (psp_cpu.unwind) return;
        i = i - 1;
        psp_preempt_check();
    }
    {
        const uint32_t slot = entry_at(cache, p);
        psp_write32(slot + FCE_HASH, hash);
        psp_write32(slot + FCE_OBJECT, object);
        psp_write32(slot + FCE_ARCHIVE_KEY, archive);
        psp_write32(slot + FCE_KEEP, 0);
        psp_write32(object, 1);
        psp_write32(cache + FC_ENTRY_COUNT, psp_read32(cache + FC_ENTRY_COUNT) + 1);
        r[PSP_V0] = slot;
    }
    psp_frame_leave_top(32, 6);
    psp_return();
}

void psp_func_00010378() { psp_body_00010378(0x10378); }
void psp_func_00010478() { psp_body_00010378(0x10478); }
void psp_func_000104C4() { psp_body_00010378(0x104C4); }

// ---- reference drop -------------------------------------------------------------
// s0 the cache, s1 the entry, s2 the removal's move index. Entries: 0x10080
// the release of the last reference, 0x100C0 the removal at last_index,
// 0x100C4 its move loop's head, 0x10100 the end of the removal, 0x1012C the
// epilogue.

static void psp_body_00010040(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    uint32_t& cache = r[PSP_S0];
    uint32_t& ent = r[PSP_S1];
    uint32_t& i = r[PSP_S2];
    switch (entry) {
    case 0x10040: break;
    case 0x10080: goto release;
    case 0x100C0: goto remove;
    case 0x100C4: goto move;
    case 0x10100: goto finish;
    case 0x1012C: goto leave;
    default: psp_unresumable_entry(entry);
    }
    psp_frame_enter_top(32, 6);
    cache = r[PSP_A0];
    ent = r[PSP_A1];
    if (ent == 0 || psp_read32(ent + FCE_OBJECT) == 0) goto leave;
    {
        const uint32_t obj = psp_read32(ent + FCE_OBJECT);
        const int32_t count = (int32_t)psp_read32(obj);
        if (count >= 2) {
            psp_write32(obj, (uint32_t)(count - 1));
            goto leave;
        }
    }
release:
    r[PSP_A0] = psp_read32(ent + FCE_OBJECT);
    psp_call_addr_at(gfx_gdata::RELEASE, 0x10044);
    if (psp_cpu.unwind) return;
    psp_write32(ent + FCE_OBJECT, 0);
remove:
    i = psp_read32(cache + FC_LAST_INDEX);
    // The removal trusts last_index from the caller's search; an index outside
    // the table would copy entries over the words before or after it.
    if ((int32_t)i < 0 || (int32_t)i >= entry_count(cache)) {
        cache_refuse(CACHE_REFUSE_BAD_INDEX, i, psp_read32(cache + FC_ENTRY_COUNT));
        goto leave;
    }
move:
    if (!move_down(cache, i, 0x10048)) return;
finish:
    finish_removal(cache);
leave:
    psp_frame_leave_top(32, 6);
    psp_return();
}

void psp_func_00010040() { psp_body_00010040(0x10040); }
void psp_func_00010080() { psp_body_00010040(0x10080); }
void psp_func_000100C0() { psp_body_00010040(0x100C0); }
void psp_func_000100C4() { psp_body_00010040(0x100C4); }
void psp_func_00010100() { psp_body_00010040(0x10100); }
void psp_func_0001012C() { psp_body_00010040(0x1012C); }

// ---- purge ------------------------------------------------------------------------

void psp_func_0000FC34() {
    psp_frame_enter_top(32, 6);
    psp_call_fn_at(psp_func_000101D8, 0xFC38);
    if (psp_cpu.unwind) return;
    psp_frame_leave_top(32, 6);
    psp_return();
}

// s0 the cache, s1 the mode, s2 the passes to make, s3 the entry looked at,
// s4 the passes made, s5 the move index. Entries: 0x10234 the pass head,
// 0x1025C the forced release of an entry's object, 0x102BC the removal of
// entry s3, 0x102E8 its move loop's head, 0x10304 the end of the removal,
// 0x1032C the end of the walk.
static void psp_body_000101D8(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    uint32_t& cache = r[PSP_S0];
    uint32_t& mode = r[PSP_S1];
    uint32_t& n = r[PSP_S2];
    uint32_t& i = r[PSP_S3];
    uint32_t& pass = r[PSP_S4];
    uint32_t& j = r[PSP_S5];
    switch (entry) {
    case 0x101D8: break;
    case 0x10234: goto pass_head;
    case 0x1025C: goto release;
    case 0x102BC: goto remove;
    case 0x102E8: goto move;
    case 0x10304: goto removed;
    case 0x1032C: goto done;
    default: psp_unresumable_entry(entry);
    }
    psp_frame_enter_top(32, 6);
    cache = r[PSP_A0];
    mode = r[PSP_A1];
    n = psp_read32(cache + FC_ENTRY_COUNT);
    if ((int32_t)n <= 0) goto done;
    i = 0;
    pass = 0;
pass_head:
    while ((int32_t)pass < (int32_t)n) {
        if (mode != 0 && psp_read32(entry_at(cache, i) + FCE_KEEP) != 0) {
            i = i + 1;
            goto next;
        }
        if (psp_read32(entry_at(cache, i) + FCE_OBJECT) == 0) goto remove;
    release:
        {
            const uint32_t obj = psp_read32(entry_at(cache, i) + FCE_OBJECT);
            psp_write32(obj, 1);
            r[PSP_A0] = obj;
        }
        psp_call_addr_at(gfx_gdata::RELEASE, 0x101DC);
        if (psp_cpu.unwind) return;
        psp_write32(entry_at(cache, i) + FCE_OBJECT, 0);
    remove:
        j = i;
    move:
        if (!move_down(cache, j, 0x101E0)) return;
    removed:
        finish_removal(cache);
    next:
        pass = pass + 1;
        psp_preempt_check();
    }
done:
    psp_write32(cache + FC_LAST_INDEX, 0xFFFFFFFFu);
    psp_frame_leave_top(32, 6);
    psp_return();
}

void psp_func_000101D8() { psp_body_000101D8(0x101D8); }
void psp_func_00010234() { psp_body_000101D8(0x10234); }
void psp_func_0001025C() { psp_body_000101D8(0x1025C); }
void psp_func_000102BC() { psp_body_000101D8(0x102BC); }
void psp_func_000102E8() { psp_body_000101D8(0x102E8); }
void psp_func_00010304() { psp_body_000101D8(0x10304); }
void psp_func_0001032C() { psp_body_000101D8(0x1032C); }

// ---- release of all files: s0 the cache, s1 i; 0xFEF0 the loop head, 0xFF24
// the end ---------------------------------------------------------------------------

static void psp_body_0000FEAC(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    uint32_t& cache = r[PSP_S0];
    uint32_t& i = r[PSP_S1];
    switch (entry) {
    case 0xFEAC: break;
    case 0xFEF0: goto loop;
    case 0xFF24: goto done;
    default: psp_unresumable_entry(entry);
    }
    psp_frame_enter_top(32, 6);
    cache = r[PSP_A0];
    i = 0;
loop:
    while ((int32_t)i < entry_count(cache)) {
        if (const uint32_t obj = psp_read32(entry_at(cache, i) + FCE_OBJECT)) {
            psp_write32(obj, 1);
            r[PSP_A0] = obj;
            psp_call_addr_at(gfx_gdata::RELEASE, 0xFEB0);
            if (psp_cpu.unwind) return;
            psp_write32(entry_at(cache, i) + FCE_OBJECT, 0);
        }
        i = i + 1;
        psp_preempt_check();
    }
done:
    psp_write32(cache + FC_ENTRY_COUNT, 0);
    psp_write32(cache + FC_LAST_INDEX, 0xFFFFFFFFu);
    psp_frame_leave_top(32, 6);
    psp_return();
}

void psp_func_0000FEAC() { psp_body_0000FEAC(0xFEAC); }
void psp_func_0000FEF0() { psp_body_0000FEAC(0xFEF0); }
void psp_func_0000FF24() { psp_body_0000FEAC(0xFF24); }

// ---- clear, construction, destruction ------------------------------------------

void psp_func_0000FE8C() {
    const uint32_t cache = psp_cpu.gpr[PSP_A0];
    psp_write32(cache + FC_ENTRY_COUNT, 0);
    psp_write32(cache + FC_LAST_INDEX, 0xFFFFFFFFu);
    psp_return();
}

// s0 the table.
void psp_func_0000FE24() {
    uint32_t* r = psp_cpu.gpr;
    psp_frame_enter_top(32, 6);
    r[PSP_S0] = r[PSP_A0];
    r[PSP_A1] = FC_MAX_ENTRIES;
    r[PSP_A2] = FC_ENTRY_SIZE;
    r[PSP_A3] = inlined::CLEAR_WORDS_12_16;
    psp_call_addr_at(crt::ARRAY_CONSTRUCT, 0xFE28);
    if (psp_cpu.unwind) return;
    r[PSP_V0] = r[PSP_S0];
    psp_frame_leave_top(32, 6);
    psp_return();
}

void psp_func_0000FE5C() {
    uint32_t* r = psp_cpu.gpr;
    psp_frame_enter_top(32, 6);
    if (r[PSP_A0] != 0 && (r[PSP_A1] & 1)) {
        r[PSP_A1] = r[PSP_A0];
        r[PSP_A0] = sys::globals::HEAP;
        psp_call_addr_at(sys::HEAP_DELETE, 0xFE60);
        if (psp_cpu.unwind) return;
    }
    psp_frame_leave_top(32, 6);
    psp_return();
}
