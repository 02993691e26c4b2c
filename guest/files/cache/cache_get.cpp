// Getting and releasing cached files, the requests that data tables hold
// open, and the cache's per-frame step that polls them and puts the data of
// finished loads into their entries. A get never waits: a miss opens a
// request, inserts the entry around an empty object at once and lists a load
// record that the frame step finishes when the data are ready.
#include "guest/files/cache/cache.h"
#include "guest/files/manager/exports.h"
#include "guest/system/exports.h"

namespace {

constexpr uint32_t kCurrentArena = 0xFFFF;

uint32_t held_at(uint32_t cache, uint32_t i) { return cache + FC_HELD + PR_SIZE * i; }
uint32_t load_at(uint32_t cache, uint32_t i) { return cache + FC_LOADS + PR_SIZE * i; }
int32_t word(uint32_t address) { return (int32_t)psp_read32(address); }

void set_flags(uint32_t cache, uint32_t bits) { psp_write8(cache + FC_FLAGS, psp_read8(cache + FC_FLAGS) | bits); }
void clear_flags(uint32_t cache, uint32_t bits) {
    psp_write8(cache + FC_FLAGS, psp_read8(cache + FC_FLAGS) & ~bits);
}

// A query or close of the file manager's request with this key.
// Appends {key, done 0} to a record list whose count lies at `count_at`; a
// full list refuses the record rather than write past its last one. True
// when the record was listed.
bool append_record(uint32_t list, uint32_t count_at, uint32_t capacity, uint32_t key, CacheRefusal full) {
    const uint32_t n = psp_read32(count_at);
    if (n >= capacity) {
        cache_refuse(full, key, n);
        return false;
    }
    psp_write32(list + PR_SIZE * n + PR_KEY, key);
    psp_write8(list + PR_SIZE * n + PR_DONE, 0);
    psp_write32(count_at, n + 1);
    return true;
}

} // namespace

// ---- get -------------------------------------------------------------------------
// s0 the cache, s1 the name, s2 the hash, s3 the archive key.

void psp_func_0000F760() {
    uint32_t* r = psp_cpu.gpr;
    psp_frame_enter_top(32, 6);
    r[PSP_S0] = r[PSP_A0];
    r[PSP_S1] = r[PSP_A1];
    r[PSP_S2] = r[PSP_A2];
    r[PSP_S3] = r[PSP_A3];
    r[PSP_A1] = r[PSP_S2];
    psp_call_fn_at(psp_func_0000FF54, 0xF764);
    if (psp_cpu.unwind) return;
    if (const uint32_t found = r[PSP_V0]) {
        r[PSP_S2] = psp_read32(found + FCE_HASH);
        goto reference;
    }
    r[PSP_A0] = r[PSP_S0];
    r[PSP_A1] = r[PSP_S2];
    psp_call_fn_at(psp_func_0000F70C, 0xF768);
    if (psp_cpu.unwind) return;
    if (const uint32_t record = r[PSP_V0]) {
        r[PSP_S2] = psp_read32(record + PR_KEY);
        goto reference;
    }
    if (r[PSP_S3] == 0) {
        if (r[PSP_S1] == 0) {
            // A get by hash of a file that is neither cached nor loading has
            // no path to open; the load goes on as for a missing request.
            cache_refuse(CACHE_REFUSE_NO_PATH, r[PSP_S2], 0);
        } else {
            r[PSP_A0] = files_manager::globals::FILE_MANAGER;
            r[PSP_A1] = r[PSP_S1];
            r[PSP_A2] = kCurrentArena;
            r[PSP_A3] = 0;
            psp_call_addr_at(files_manager::OPEN_PATH, 0xF76C);
            if (psp_cpu.unwind) return;
            r[PSP_S2] = r[PSP_V0];
        }
    } else if (r[PSP_S1] != 0) {
        r[PSP_A0] = files_manager::globals::FILE_MANAGER;
        r[PSP_A1] = r[PSP_S1];
        r[PSP_A2] = r[PSP_S3];
        r[PSP_A3] = kCurrentArena;
        r[PSP_T0] = 0;
        psp_call_addr_at(files_manager::OPEN_MEMBER, 0xF770);
        if (psp_cpu.unwind) return;
        r[PSP_S2] = r[PSP_V0];
    } else {
        r[PSP_A0] = files_manager::globals::FILE_MANAGER;
        r[PSP_A1] = r[PSP_S2];
        r[PSP_A2] = r[PSP_S3];
        r[PSP_A3] = kCurrentArena;
        r[PSP_T0] = 0;
        r[PSP_T1] = 0;
        psp_call_addr_at(files_manager::OPEN_MEMBER_BY_HASH, 0xF774);
        if (psp_cpu.unwind) return;
        r[PSP_S2] = r[PSP_V0];
    }
    // Register the load: a jump, with this frame popped first.
    r[PSP_A0] = r[PSP_S0];
    r[PSP_A1] = r[PSP_S2];
    r[PSP_A2] = r[PSP_S3];
    psp_frame_leave_top(32, 6);
    psp_func_0000F8AC();
    return;
reference:
    r[PSP_A0] = r[PSP_S0];
    r[PSP_A1] = r[PSP_S2];
    r[PSP_A2] = 0;
    psp_call_fn_at(psp_func_00010378, 0xF778);
    if (psp_cpu.unwind) return;
    r[PSP_V0] = r[PSP_S2];
    psp_frame_leave_top(32, 6);
    psp_return();
}

// Register a load (a0 the cache, a1 the key, a2 the archive key): s0 the
// cache, s1 the key, s2 the archive key, s3 whether the record was listed.
void psp_func_0000F8AC() {
    uint32_t* r = psp_cpu.gpr;
    psp_frame_enter_top(32, 6);
    r[PSP_S0] = r[PSP_A0];
    r[PSP_S1] = r[PSP_A1];
    r[PSP_S2] = r[PSP_A2];
    psp_call_fn_at(psp_func_00010378, 0xF8B0);
    if (psp_cpu.unwind) return;
    r[PSP_S3] = append_record(r[PSP_S0] + FC_LOADS, r[PSP_S0] + FC_LOAD_COUNT, FC_MAX_LOADS, r[PSP_S1],
                              CACHE_REFUSE_LOADS_FULL)
                    ? 1
                    : 0;
    if (psp_call_ret(files_manager::STATUS_OR_NONE, 0xF8B4, {files_manager::globals::FILE_MANAGER, r[PSP_S1]})) return;
    if (r[PSP_V0] == 1) {
        if (psp_call_ret(files_manager::DATA, 0xF8B8, {files_manager::globals::FILE_MANAGER, r[PSP_S1]})) return;
        r[PSP_A0] = r[PSP_S0];
        r[PSP_A1] = r[PSP_V0];
        r[PSP_A2] = r[PSP_S1];
        psp_call_fn_at(psp_func_00010550, 0xF8BC);
        if (psp_cpu.unwind) return;
        if (psp_call_ret(files_manager::CLOSE, 0xF8C0, {files_manager::globals::FILE_MANAGER, r[PSP_S1]})) return;
        if (r[PSP_S3] != 0) {
            const uint32_t n = psp_read32(r[PSP_S0] + FC_LOAD_COUNT);
            psp_write8(load_at(r[PSP_S0], n - 1) + PR_DONE, 1);
        }
    } else if (r[PSP_V0] != 0) {
        psp_write8(files_manager::globals::FILE_MANAGER + files_manager::file_manager::MISSING_FLAG, 1);
    }
    set_flags(r[PSP_S0], FC_LOADS_BUSY);
    r[PSP_V0] = r[PSP_S1];
    psp_frame_leave_top(32, 6);
    psp_return();
}

// Get by name (a1 the name, a2 the archive key): s0 the cache, s1 the name,
// s2 the archive key.
void psp_func_0000F998() {
    uint32_t* r = psp_cpu.gpr;
    if (r[PSP_A1] == 0) {
        r[PSP_V0] = 0;
        psp_return();
        return;
    }
    psp_frame_enter_top(32, 6);
    r[PSP_S0] = r[PSP_A0];
    r[PSP_S1] = r[PSP_A1];
    r[PSP_S2] = r[PSP_A2];
    r[PSP_A0] = r[PSP_S1];
    r[PSP_A1] = 0xFFFFFFFFu;
    psp_call_addr_at(sys::NAME_HASH, 0xF99C);
    if (psp_cpu.unwind) return;
    r[PSP_A0] = r[PSP_S0];
    r[PSP_A1] = r[PSP_S1];
    r[PSP_A2] = r[PSP_V0];
    r[PSP_A3] = r[PSP_S2];
    psp_call_fn_at(psp_func_0000F760, 0xF9A0);
    if (psp_cpu.unwind) return;
    psp_frame_leave_top(32, 6);
    psp_return();
}

// Get by hash (a1 the hash, a2 the archive key): the get with no name.
void psp_func_0000FA10() {
    uint32_t* r = psp_cpu.gpr;
    r[PSP_A3] = r[PSP_A2];
    r[PSP_A2] = r[PSP_A1];
    r[PSP_A1] = 0;
    psp_func_0000F760();
    return;
}

// The two releases: a search (by hash or by object), then the reference drop
// of what it found, which removes the entry at the index the search left.
struct Release {
    uint32_t start;
    psp_fn search;
};
static const Release kReleaseByHash = {0xFBC4, psp_func_0000FF54};
static const Release kReleaseByObject = {0xFBFC, psp_func_0000FFE8};

static void release(const Release& k) {
    uint32_t* r = psp_cpu.gpr;
    psp_frame_enter_top(32, 6);
    r[PSP_S0] = r[PSP_A0];
    psp_call_fn_at(k.search, k.start + 4);
    if (psp_cpu.unwind) return;
    if (r[PSP_V0] != 0) {
        r[PSP_A0] = r[PSP_S0];
        r[PSP_A1] = r[PSP_V0];
        psp_call_fn_at(psp_func_00010040, k.start + 8);
        if (psp_cpu.unwind) return;
    }
    psp_frame_leave_top(32, 6);
    psp_return();
}

void psp_func_0000FBC4() { release(kReleaseByHash); }
void psp_func_0000FBFC() { release(kReleaseByObject); }

// Find a load record by key; 0xF730 is the loop head with i in t0.
static void psp_body_0000F70C(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t cache = r[PSP_A0], key = r[PSP_A1];
    uint32_t i = entry == 0xF730 ? r[PSP_T0] : 0;
    for (; (int32_t)i < word(cache + FC_LOAD_COUNT); ++i) {
        if (psp_read32(load_at(cache, i) + PR_KEY) == key) {
            r[PSP_V0] = load_at(cache, i);
            psp_return();
            return;
        }
        r[PSP_T0] = i + 1;
        psp_preempt_check();
    }
    r[PSP_V0] = 0;
    psp_return();
}

void psp_func_0000F70C() { psp_body_0000F70C(0xF70C); }
void psp_func_0000F730() { psp_body_0000F70C(0xF730); }

// ---- held requests ---------------------------------------------------------------
// The request by path and the request inside an archive differ only in their
// arguments and opens. s0 the cache, s1 the name, s2 the plain flag, s3 the
// arena id, s4 the archive key (0 by path), s5 the hash; the scan entry
// resumes with i in t0, the open-and-append entry with the state in s0-s5.

struct HeldRequest {
    uint32_t start, scan, open;
    bool in_archive;
    uint32_t open_plain, open_archive; // kind 0 and kind 1 opens
};
static const HeldRequest kRequestByPath = {0xF17C, 0xF218, 0xF260, false, files_manager::OPEN_PLAIN,
                                           files_manager::OPEN_ARCHIVE};
static const HeldRequest kRequestInArchive = {0xF30C, 0xF3B4, 0xF400, true, files_manager::OPEN_PLAIN_MEMBER,
                                              files_manager::OPEN_ARCHIVE_MEMBER};

static void held_request(const HeldRequest& q, uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    uint32_t& cache = r[PSP_S0];
    uint32_t& name = r[PSP_S1];
    uint32_t& plain = r[PSP_S2];
    uint32_t& arena = r[PSP_S3];
    uint32_t& archive = r[PSP_S4];
    uint32_t& hash = r[PSP_S5];
    uint32_t i = 0;
    if (entry == q.scan) {
        i = r[PSP_T0];
        goto scan;
    }
    if (entry == q.open) goto open;
    {
        const uint32_t a0 = r[PSP_A0], a1 = r[PSP_A1], a2 = r[PSP_A2], a3 = r[PSP_A3], t0 = r[PSP_T0];
        const uint32_t the_name = q.in_archive ? a2 : a1;
        if (the_name == 0) {
            r[PSP_V0] = 0;
            psp_return();
            return;
        }
        psp_frame_enter_top(32, 6);
        cache = a0;
        name = the_name;
        plain = q.in_archive ? a3 : a2;
        arena = (q.in_archive ? t0 : a3) & 0xFFFF;
        archive = q.in_archive ? a1 : 0;
    }
    r[PSP_A0] = name;
    r[PSP_A1] = 0xFFFFFFFFu;
    psp_call_addr_at(sys::NAME_HASH, q.start + 4);
    if (psp_cpu.unwind) return;
    hash = r[PSP_V0];
scan:
    for (; (int32_t)i < word(cache + FC_HELD_COUNT); ++i) {
        if (psp_read32(held_at(cache, i) + PR_KEY) == hash) {
            r[PSP_V0] = hash;
            psp_frame_leave_top(32, 6);
            psp_return();
            return;
        }
        r[PSP_T0] = i + 1;
        psp_preempt_check();
    }
open:
    r[PSP_A0] = files_manager::globals::FILE_MANAGER;
    r[PSP_A1] = name;
    if (q.in_archive) {
        r[PSP_A2] = archive;
        r[PSP_A3] = arena;
    } else {
        r[PSP_A2] = arena;
    }
    psp_call_addr_at(plain != 0 ? q.open_plain : q.open_archive, q.start + 8);
    if (psp_cpu.unwind) return;
    hash = r[PSP_V0];
    append_record(cache + FC_HELD, cache + FC_HELD_COUNT, FC_MAX_HELD, hash, CACHE_REFUSE_HELD_FULL);
    set_flags(cache, FC_HELD_BUSY);
    r[PSP_V0] = hash;
    psp_frame_leave_top(32, 6);
    psp_return();
}

void psp_func_0000F17C() { held_request(kRequestByPath, 0xF17C); }
void psp_func_0000F218() { held_request(kRequestByPath, 0xF218); }
void psp_func_0000F260() { held_request(kRequestByPath, 0xF260); }
void psp_func_0000F30C() { held_request(kRequestInArchive, 0xF30C); }
void psp_func_0000F3B4() { held_request(kRequestInArchive, 0xF3B4); }
void psp_func_0000F400() { held_request(kRequestInArchive, 0xF400); }

// Drop of a held request: s0 the cache, s1 the key, s2 i. Entries: 0xF514 the
// scan's head, 0xF534 the close and removal of record s2, 0xF5A0 the
// epilogue.
static void psp_body_0000F4B8(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    uint32_t& cache = r[PSP_S0];
    uint32_t& key = r[PSP_S1];
    uint32_t& i = r[PSP_S2];
    switch (entry) {
    case 0xF4B8: break;
    case 0xF514: goto scan;
    case 0xF534: goto close;
    case 0xF5A0: goto leave;
    default: psp_unresumable_entry(entry);
    }
    psp_frame_enter_top(32, 6);
    cache = r[PSP_A0];
    key = r[PSP_A1];
    if (psp_read8(cache + FC_FLAGS) & FC_HELD_BUSY) goto leave;
    i = 0;
scan:
    for (;;) {
        if ((int32_t)i >= word(cache + FC_HELD_COUNT)) goto leave;
        if (psp_read32(held_at(cache, i) + PR_KEY) == key) break;
        i = i + 1;
        psp_preempt_check();
    }
close:
    if (psp_call_ret(files_manager::IS_LISTED, 0xF4BC, {files_manager::globals::FILE_MANAGER, key})) return;
    if (r[PSP_V0] != 0) {
        if (psp_call_ret(files_manager::CLOSE, 0xF4C0, {files_manager::globals::FILE_MANAGER, key})) return;
    }
    {
        const uint32_t last = psp_read32(cache + FC_HELD_COUNT) - 1;
        psp_write32(held_at(cache, i), psp_read32(held_at(cache, last)));
        psp_write32(held_at(cache, i) + 4, psp_read32(held_at(cache, last) + 4));
        psp_write32(cache + FC_HELD_COUNT, last);
    }
leave:
    psp_frame_leave_top(32, 6);
    psp_return();
}

void psp_func_0000F4B8() { psp_body_0000F4B8(0xF4B8); }
void psp_func_0000F514() { psp_body_0000F4B8(0xF514); }
void psp_func_0000F534() { psp_body_0000F4B8(0xF534); }
void psp_func_0000F5A0() { psp_body_0000F4B8(0xF5A0); }

// ---- the polls and the frame step --------------------------------------------------

// Held poll: 1 while held records are still loading. s0 the cache, s1 i, s2
// whether an open record was seen; 0xF678 is the loop head.
static void psp_body_0000F5C0(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    uint32_t& cache = r[PSP_S0];
    uint32_t& i = r[PSP_S1];
    uint32_t& open_seen = r[PSP_S2];
    if (entry == 0xF5C0) {
        if (!(psp_read8(r[PSP_A0] + FC_FLAGS) & FC_HELD_BUSY)) {
            r[PSP_V0] = 0;
            psp_return();
            return;
        }
        psp_frame_enter_top(32, 6);
        cache = r[PSP_A0];
        i = 0;
        open_seen = 0;
    }
    for (; (int32_t)i < word(cache + FC_HELD_COUNT); i = i + 1) {
        if (psp_read8(held_at(cache, i) + PR_DONE) == 0) {
            open_seen = 1;
            if (psp_call_ret(files_manager::STATUS_NOTE_MISSING, 0xF5C4,
                             {files_manager::globals::FILE_MANAGER, psp_read32(held_at(cache, i) + PR_KEY)}))
                return;
            if (r[PSP_V0] == 1) psp_write8(held_at(cache, i) + PR_DONE, 1);
        }
        psp_preempt_check();
    }
    if (open_seen == 1) {
        r[PSP_V0] = 1;
    } else {
        clear_flags(cache, FC_HELD_BUSY);
        r[PSP_V0] = 0;
    }
    psp_frame_leave_top(32, 6);
    psp_return();
}

void psp_func_0000F5C0() { psp_body_0000F5C0(0xF5C0); }
void psp_func_0000F678() { psp_body_0000F5C0(0xF678); }

// Load poll: s0 the cache, s1 i, s2 whether an open record was seen, s3 the
// record's key; 0xFAA0 is the loop head.
static void psp_body_0000FA34(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    uint32_t& cache = r[PSP_S0];
    uint32_t& i = r[PSP_S1];
    uint32_t& open_seen = r[PSP_S2];
    uint32_t& key = r[PSP_S3];
    if (entry == 0xFA34) {
        psp_frame_enter_top(32, 6);
        cache = r[PSP_A0];
        i = 0;
        open_seen = 0;
    }
    for (; (int32_t)i < word(cache + FC_LOAD_COUNT); i = i + 1) {
        if (psp_read8(load_at(cache, i) + PR_DONE) != 0) continue;
        open_seen = 1;
        key = psp_read32(load_at(cache, i) + PR_KEY);
        if (psp_call_ret(files_manager::STATUS_OR_NONE, 0xFA38, {files_manager::globals::FILE_MANAGER, key})) return;
        if (r[PSP_V0] == 1) {
            if (psp_call_ret(files_manager::DATA, 0xFA3C, {files_manager::globals::FILE_MANAGER, key})) return;
            r[PSP_A0] = cache;
            r[PSP_A1] = r[PSP_V0];
            r[PSP_A2] = key;
            psp_call_fn_at(psp_func_00010550, 0xFA40);
            if (psp_cpu.unwind) return;
            if (psp_call_ret(files_manager::CLOSE, 0xFA44, {files_manager::globals::FILE_MANAGER, key})) return;
            psp_write8(load_at(cache, i) + PR_DONE, 1);
        } else if (r[PSP_V0] != 0) {
            psp_write8(load_at(cache, i) + PR_DONE, 1);
        }
        psp_preempt_check();
    }
    if (open_seen != 1) {
        r[PSP_A0] = cache;
        psp_call_fn_at(psp_func_0000F0A8, 0xFA48);
        if (psp_cpu.unwind) return;
        clear_flags(cache, FC_LOADS_BUSY);
    }
    psp_frame_leave_top(32, 6);
    psp_return();
}

void psp_func_0000FA34() { psp_body_0000FA34(0xFA34); }
void psp_func_0000FAA0() { psp_body_0000FA34(0xFAA0); }

// Frame step: the loads wait while held requests are loading. s0 the cache.
void psp_func_0000FB7C() {
    uint32_t* r = psp_cpu.gpr;
    psp_frame_enter_top(32, 6);
    r[PSP_S0] = r[PSP_A0];
    psp_call_fn_at(psp_func_0000F5C0, 0xFB80);
    if (psp_cpu.unwind) return;
    if (r[PSP_V0] == 0 && (psp_read8(r[PSP_S0] + FC_FLAGS) & FC_LOADS_BUSY)) {
        r[PSP_A0] = r[PSP_S0];
        psp_call_fn_at(psp_func_0000FA34, 0xFB84);
        if (psp_cpu.unwind) return;
    }
    psp_frame_leave_top(32, 6);
    psp_return();
}
