// The request interface's opens: a file named by its path, or a member of an
// archive that is itself open as a request. An open does no IO: it counts
// one more user of a listed request with the same name hash, or creates one
// and leaves it in state 0 for the next step's open job. A member of an
// archive that is already in memory is resolved inside the open.
#include "guest/files/manager/manager.h"
#include "guest/inline/exports.h"
#include "guest/system/exports.h"

namespace {

constexpr uint32_t kCreate = 0x00012434;
constexpr uint32_t kMethodDispatch = 0x00010E00;
constexpr uint32_t kUnbounded = 0xFFFFFFFFu;

// A request already listed takes one more open and answers its own handle.
void reopen_listed(uint32_t found, uint32_t ra) {
    psp_write32(found + REQ_OPEN_COUNT, psp_read32(found + REQ_OPEN_COUNT) + 1);
    psp_cpu.gpr[PSP_V0] = psp_read32(found + REQ_NAME_HASH);
    psp_return_to(ra);
}

// ---- opens by path ------------------------------------------------------------------

constexpr uint32_t kModeByInstall = 0xFF; // 1 when install_entries lists the file, else 0

struct PathOpen {
    uint32_t start;
    uint32_t mode;       // kModeByInstall or a fixed path mode
    bool reuse;          // a listed request with the same hash is shared
    bool manager_arena;  // the request goes into the file manager's arena
};

// a0 FileManager, a1 path, a2 arena id; v0 the handle. Call sites: the hash
// at +4, the install lookup at +8, the request lookup at +12, creation at +16.
void open_by_path(const PathOpen& f, uint32_t kind) {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], fm = r[PSP_A0], name = r[PSP_A1];
    uint32_t arena = r[PSP_A2] & 0xFFFF;
    r[PSP_A0] = name;
    r[PSP_A1] = kUnbounded;
    psp_call_addr_at(sys::NAME_HASH, f.start + 4);
    if (psp_cpu.unwind) return;
    const uint32_t hash = r[PSP_V0];
    uint32_t mode = f.mode;
    if (mode == kModeByInstall) {
        r[PSP_A0] = fm + MGR_INSTALL_ENTRIES;
        r[PSP_A1] = hash;
        psp_call_addr_at(inlined::FILE_NAME_FIND, f.start + 8);
        if (psp_cpu.unwind) return;
        mode = r[PSP_V0] != 0 ? PATH_INSTALL : PATH_DISC;
    }
    if (f.reuse) {
        r[PSP_A0] = fm + MGR_REQUESTS;
        r[PSP_A1] = hash;
        psp_call_addr_at(inlined::FILE_REQUEST_FIND, f.start + 12);
        if (psp_cpu.unwind) return;
        if (const uint32_t found = r[PSP_V0]) {
            reopen_listed(found, ra);
            return;
        }
    }
    if (f.manager_arena) arena = psp_read16(fm + MGR_ARENA_ID);
    r[PSP_A0] = fm;
    r[PSP_A1] = hash;
    r[PSP_A2] = 0;
    r[PSP_A3] = kind;
    r[PSP_T0] = 0;
    r[PSP_T1] = name;
    r[PSP_T2] = mode;
    r[PSP_T3] = arena;
    psp_call_addr_at(kCreate, f.start + 16);
    if (psp_cpu.unwind) return;
    if (const uint32_t req = r[PSP_V0]) {
        psp_write32(req + REQ_STATE, IO_START);
    } else {
        fm_refuse(FM_REFUSE_NO_BLOCK, hash, REQ_RECORD_SIZE);
    }
    r[PSP_V0] = hash;
    psp_return_to(ra);
}

constexpr PathOpen kByPath = {0x000125C8, kModeByInstall, true, false};
constexpr PathOpen kSecondForm = {0x00012CF8, PATH_SECOND, true, false};
constexpr PathOpen kNewByPath = {0x00012B48, kModeByInstall, false, true};
constexpr PathOpen kNewSecondForm = {0x00012F84, PATH_SECOND, false, true};

// A member with a fixed kind in a3 (or t0, t1 for the member forms below):
// the arguments go on unchanged, the arena cut to 16 bits.
void with_kind(uint32_t start, psp_fn target, uint32_t kind) {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    r[PSP_A2] &= 0xFFFF;
    r[PSP_A3] = kind;
    psp_call_fn_at(target, start + 4);
    if (psp_cpu.unwind) return;
    psp_return_to(ra);
}

// Runs `open` and marks the request it returns as read in place.
void then_in_place(uint32_t start, psp_fn open) {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], fm = r[PSP_A0];
    psp_call_fn_at(open, start + 4);
    if (psp_cpu.unwind) return;
    const uint32_t handle = r[PSP_V0];
    r[PSP_A0] = fm + MGR_REQUESTS;
    r[PSP_A1] = handle;
    psp_call_addr_at(inlined::FILE_REQUEST_FIND, start + 8);
    if (psp_cpu.unwind) return;
    if (const uint32_t req = r[PSP_V0]) psp_write32(req + REQ_IN_PLACE, 1);
    r[PSP_V0] = handle;
    psp_return_to(ra);
}

// ---- archive members ----------------------------------------------------------------

// The arguments of a member open after the archive's handle has been found.
struct MemberArgs {
    uint32_t fm, hash, archive, arena, kind, name, mode;
};

// The directory scan and the rest of a member open. Call sites: the member
// lookup at +4, creation at +8, the resolve from memory at +12.
void open_member(uint32_t start, const MemberArgs& m) {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    const uint32_t archive = m.archive;
    const uint32_t dir = archive ? psp_read32(archive + REQ_DATA) : 0;
    if (archive == 0 || dir == 0 || psp_read32(archive + REQ_STATUS) != 1) {
        // Callers open members of ready archives only; anything else would
        // read a directory that is not there.
        fm_refuse(FM_REFUSE_NO_ARCHIVE, m.hash, archive);
        r[PSP_V0] = 0;
        psp_return_to(ra);
        return;
    }
    const int32_t count = (int32_t)(int16_t)psp_read16(dir + DIR_ENTRY_COUNT);
    const uint32_t dir_bytes = psp_read32(archive + REQ_SIZE);
    uint32_t entry = 0;
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t at = DIR_ENTRIES + DIR_ENTRY_SIZE * (uint32_t)i;
        if (at + DIR_ENTRY_SIZE > dir_bytes) break; // the rest lies outside the archive's data
        if (psp_read32(dir + at + DIR_MEMBER_HASH) == m.hash) {
            entry = dir + at;
            break;
        }
        psp_preempt_check();
    }
    if (entry == 0) {
        fm_refuse(FM_REFUSE_NO_MEMBER, m.hash, archive);
        r[PSP_V0] = 0;
        psp_return_to(ra);
        return;
    }
    r[PSP_A0] = m.fm + MGR_REQUESTS;
    r[PSP_A1] = m.hash;
    psp_call_addr_at(inlined::FILE_REQUEST_FIND, start + 4);
    if (psp_cpu.unwind) return;
    if (const uint32_t found = r[PSP_V0]) {
        reopen_listed(found, ra);
        return;
    }
    r[PSP_A0] = m.fm;
    r[PSP_A1] = m.hash;
    r[PSP_A2] = psp_read32(archive + REQ_FD);
    r[PSP_A3] = m.kind;
    r[PSP_T0] = archive;
    r[PSP_T1] = m.name;
    r[PSP_T2] = m.mode;
    r[PSP_T3] = m.arena & 0xFFFF;
    psp_call_addr_at(kCreate, start + 8);
    if (psp_cpu.unwind) return;
    const uint32_t member = r[PSP_V0];
    if (member == 0) {
        fm_refuse(FM_REFUSE_NO_BLOCK, m.hash, REQ_RECORD_SIZE);
        r[PSP_V0] = m.hash;
        psp_return_to(ra);
        return;
    }
    psp_write32(member + REQ_OFFSET, psp_read32(archive + REQ_OFFSET) + psp_read32(entry + DIR_MEMBER_OFFSET));
    psp_write32(member + REQ_SIZE, psp_read32(entry + DIR_MEMBER_SIZE));
    if (psp_read32(archive + REQ_KIND) != KIND_PLAIN) {
        psp_write32(member + REQ_STATE, IO_START);
    } else {
        psp_write32(member + REQ_KIND, KIND_PLAIN);
        r[PSP_A0] = m.fm;
        r[PSP_A1] = member;
        psp_call_fn_at(psp_func_00012694, start + 12);
        if (psp_cpu.unwind) return;
    }
    r[PSP_V0] = psp_read32(member + REQ_NAME_HASH);
    psp_return_to(ra);
}

// Finds the archive by its handle (call site +4) and jumps to `rest` with
// the handle's register holding the archive request.
void find_archive(uint32_t start, int handle_reg, psp_fn rest) {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    const uint32_t saved[4] = {r[PSP_A0], r[PSP_A1], r[PSP_A2], r[PSP_A3]};
    const uint32_t t0 = r[PSP_T0], t1 = r[PSP_T1];
    r[PSP_A0] = saved[0] + MGR_REQUESTS;
    r[PSP_A1] = r[handle_reg];
    psp_call_addr_at(inlined::FILE_REQUEST_FIND, start + 4);
    if (psp_cpu.unwind) return;
    const uint32_t archive = r[PSP_V0];
    r[PSP_A0] = saved[0];
    r[PSP_A1] = saved[1];
    r[PSP_A2] = saved[2];
    r[PSP_A3] = saved[3];
    r[PSP_T0] = t0;
    r[PSP_T1] = t1;
    r[handle_reg] = archive;
    r[PSP_RA] = ra;
    rest();
}

// Hashes the member name in a1 (call site +4) and calls `target` (call site
// +8) with the hash and the name where that form takes them.
enum class NameOrder { hash_then_name_in_t1, hash_name_archive };

void hash_member_name(uint32_t start, psp_fn target, NameOrder order) {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    const uint32_t fm = r[PSP_A0], name = r[PSP_A1], archive = r[PSP_A2], arena = r[PSP_A3], kind = r[PSP_T0];
    r[PSP_A0] = name;
    r[PSP_A1] = kUnbounded;
    psp_call_addr_at(sys::NAME_HASH, start + 4);
    if (psp_cpu.unwind) return;
    const uint32_t hash = r[PSP_V0];
    r[PSP_A0] = fm;
    r[PSP_A1] = hash;
    if (order == NameOrder::hash_then_name_in_t1) {
        r[PSP_A2] = archive;
        r[PSP_A3] = arena;
        r[PSP_T0] = kind;
        r[PSP_T1] = name;
    } else {
        r[PSP_A2] = name;
        r[PSP_A3] = archive;
        r[PSP_T0] = arena;
        r[PSP_T1] = kind;
    }
    psp_call_fn_at(target, start + 8);
    if (psp_cpu.unwind) return;
    psp_return_to(ra);
}

// A member form with a fixed kind in t0 (and no name in t1 when asked).
void member_with_kind(uint32_t start, psp_fn target, uint32_t kind, bool no_name) {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    r[PSP_T0] = kind;
    if (no_name) r[PSP_T1] = 0;
    psp_call_fn_at(target, start + 4);
    if (psp_cpu.unwind) return;
    psp_return_to(ra);
}

} // namespace

// ---- opens by path ------------------------------------------------------------------

void psp_func_000125C8() { open_by_path(kByPath, psp_cpu.gpr[PSP_A3]); }
void psp_func_00012CF8() { open_by_path(kSecondForm, psp_cpu.gpr[PSP_A3]); }
void psp_func_00012B48() { open_by_path(kNewByPath, KIND_KEEP_OPEN); }
void psp_func_00012F84() { open_by_path(kNewSecondForm, KIND_KEEP_OPEN); }

void psp_func_00012964() { with_kind(0x00012964, psp_func_000125C8, KIND_PLAIN); }
void psp_func_00012924() { with_kind(0x00012924, psp_func_000125C8, KIND_ARCHIVE); }
void psp_func_00012AE4() { with_kind(0x00012AE4, psp_func_000129A4, KIND_PLAIN); }
void psp_func_00012AA4() { with_kind(0x00012AA4, psp_func_000129A4, KIND_ARCHIVE); }
void psp_func_00012F44() { with_kind(0x00012F44, psp_func_00012CF8, KIND_ARCHIVE); }

void psp_func_000129A4() { then_in_place(0x000129A4, psp_func_000125C8); }

// ---- archive members ----------------------------------------------------------------

// a0 FileManager, a1 member hash, a2 archive handle, a3 arena, t0 kind, t1 name.
void psp_func_00012798() { find_archive(0x00012798, PSP_A2, psp_func_000127DC); }
// The same registers with a2 the archive request.
void psp_func_000127DC() {
    const uint32_t* r = psp_cpu.gpr;
    open_member(0x000127DC, {r[PSP_A0], r[PSP_A1], r[PSP_A2], r[PSP_A3], r[PSP_T0], r[PSP_T1], PATH_DISC});
}

// a0 FileManager, a1 member hash, a2 member name, a3 archive handle, t0 arena, t1 kind.
void psp_func_00012DA8() { find_archive(0x00012DA8, PSP_A3, psp_func_00012DF4); }
// The same registers with a3 the archive request.
void psp_func_00012DF4() {
    const uint32_t* r = psp_cpu.gpr;
    open_member(0x00012DF4, {r[PSP_A0], r[PSP_A1], r[PSP_A3], r[PSP_T0], r[PSP_T1], r[PSP_A2], PATH_SECOND});
}

// The member open, then the member marked as read in place. The prologue
// pushes 16 bytes (s0 at sp+0, ra at sp+12) and keeps the file manager in
// s0; the body at 0x129F4 runs on that frame.
void psp_func_000129E8() {
    uint32_t* r = psp_cpu.gpr;
    psp_frame_enter_top(16, 1);
    r[PSP_S0] = r[PSP_A0];
    psp_func_000129F4();
}
void psp_func_000129F4() {
    uint32_t* r = psp_cpu.gpr;
    psp_call_fn_at(psp_func_00012798, 0x000129F8);
    if (psp_cpu.unwind) return;
    const uint32_t handle = r[PSP_V0];
    r[PSP_A0] = r[PSP_S0] + MGR_REQUESTS;
    r[PSP_A1] = handle;
    psp_call_addr_at(inlined::FILE_REQUEST_FIND, 0x000129FC);
    if (psp_cpu.unwind) return;
    if (const uint32_t member = r[PSP_V0]) psp_write32(member + REQ_IN_PLACE, 1);
    r[PSP_V0] = handle;
    psp_frame_leave_top(16, 1);
    psp_return();
}

// a0 FileManager, a1 member name, a2 archive handle, a3 arena, t0 kind.
void psp_func_000128AC() { hash_member_name(0x000128AC, psp_func_00012798, NameOrder::hash_then_name_in_t1); }
void psp_func_00012A2C() { hash_member_name(0x00012A2C, psp_func_000129E8, NameOrder::hash_then_name_in_t1); }
void psp_func_00012ECC() { hash_member_name(0x00012ECC, psp_func_00012DA8, NameOrder::hash_name_archive); }

void psp_func_00012984() { member_with_kind(0x00012984, psp_func_000128AC, KIND_PLAIN, false); }
void psp_func_00012944() { member_with_kind(0x00012944, psp_func_000128AC, KIND_ARCHIVE, false); }
void psp_func_00012B04() { member_with_kind(0x00012B04, psp_func_00012A2C, KIND_PLAIN, false); }
// a1 member hash: no name, so the member gets the default name.
void psp_func_00012B24() { member_with_kind(0x00012B24, psp_func_000129E8, KIND_PLAIN, true); }

// Resolve a member from its archive's bytes in memory (a0 FileManager, a1
// the member, whose parent is an archive loaded whole).
void psp_func_00012694() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], fm = r[PSP_A0], member = r[PSP_A1];
    const uint32_t archive = psp_read32(member + REQ_PARENT);
    const uint32_t rel = psp_read32(member + REQ_OFFSET) - psp_read32(archive + REQ_OFFSET);
    const uint32_t archive_bytes = psp_read32(archive + REQ_SIZE);
    const uint32_t p = psp_read32(archive + REQ_DATA) + rel;
    if (rel > archive_bytes || archive_bytes - rel < PACK_HEADER_SIZE) {
        // The directory places the member outside the archive's data: ready
        // with nothing, rather than data read from beyond the block.
        fm_refuse(FM_REFUSE_MEMBER_OUTSIDE, psp_read32(member + REQ_NAME_HASH), rel);
        psp_write32(member + REQ_DATA, 0);
        psp_write32(member + REQ_SIZE, 0);
        psp_write32(member + REQ_DATA_BORROWED, 1);
    } else {
        psp_write32(member + REQ_DATA, p);
        psp_write32(member + REQ_SIZE, psp_read32(p + PACK_UNPACKED_SIZE));
        psp_write32(member + REQ_DATA_BORROWED, 1);
        if ((int8_t)psp_read8(p + PACK_METHOD) != 0) {
            r[PSP_A0] = fm;
            r[PSP_A1] = member;
            psp_call_addr_at(kMethodDispatch, 0x00012698);
            if (psp_cpu.unwind) return;
            if (const uint32_t out = r[PSP_V0]) {
                psp_write32(member + REQ_DATA, out);
                psp_write32(member + REQ_DATA_BORROWED, 0);
            }
        } else {
            const uint32_t avail = archive_bytes - rel - PACK_HEADER_SIZE;
            uint32_t size = psp_read32(member + REQ_SIZE);
            if (size > avail) {
                fm_refuse(FM_REFUSE_MEMBER_SHORT, psp_read32(member + REQ_NAME_HASH), size);
                size = avail;
                psp_write32(member + REQ_SIZE, size);
            }
            const uint32_t member_arena = psp_read16(member + REQ_ARENA_ID);
            const uint32_t archive_arena = psp_read16(archive + REQ_ARENA_ID);
            uint32_t block = 0;
            if ((member_arena == 0) != (archive_arena == 0)) {
                r[PSP_A0] = sys::globals::HEAP;
                r[PSP_A1] = size;
                r[PSP_A2] = 64;
                r[PSP_A3] = member_arena;
                psp_call_addr_at(sys::HEAP_ALLOC_IN, 0x0001269C);
                if (psp_cpu.unwind) return;
                block = r[PSP_V0];
                if (block == 0) fm_refuse(FM_REFUSE_NO_BLOCK, psp_read32(member + REQ_NAME_HASH), size);
            }
            if (block != 0) {
                r[PSP_A0] = block;
                r[PSP_A1] = p + PACK_HEADER_SIZE;
                r[PSP_A2] = size;
                psp_call_fn_at(psp_import_000E4840, 0x000126A0); // sceKernelMemcpy
                if (psp_cpu.unwind) return;
                psp_write32(member + REQ_DATA, block);
                psp_write32(member + REQ_DATA_BORROWED, 0);
            } else {
                psp_write32(member + REQ_DATA, p + PACK_HEADER_SIZE);
            }
        }
    }
    psp_write32(member + REQ_STATUS, 1);
    psp_write32(member + REQ_STATE, IO_IDLE);
    psp_return_to(ra);
}
