// The four boot record tables beside the boot pair (DataTable132, 212, 60
// and 436): start, finish and release of each file, and the lookups that
// leave their answer in a current-record field.
#include "guest/data/tables/tables.h"
#include "guest/files/manager/exports.h"

namespace {

enum Kind { K132, K212, K60, K436 };

// One boot file: its three routines, name, fields and record layout.
struct BootFile {
    Kind kind;
    uint32_t start, finish, release, name;
    uint32_t key, data, records, count, stride;
    uint32_t header; // file offset of the header count, 0 = none
};
constexpr BootFile kFiles[4] = {
    {K132, 0x0008BBF4, 0x0008BC6C, 0x0008BCF0, 0xEE410, DB_T132_KEY, DB_T132_DATA, DB_T132, DB_T132_COUNT, 132, 0},
    {K212, 0x0008BDBC, 0x0008BE34, 0x0008BEC0, 0xEE42C, DB_T212_KEY, DB_T212_DATA, DB_T212, DB_T212_COUNT, 212, 4},
    {K60, 0x0008C04C, 0x0008C0C4, 0x0008C19C, 0xEE448, DB_T60_KEY, DB_T60_DATA, DB_T60, DB_T60_COUNT, 60, 16},
    {K436, 0x0008C250, 0x0008C2C8, 0x0008C350, 0xEE464, DB_T436_KEY, DB_T436, DB_T436, DB_T436_COUNT, 436, 0},
};

// Opened by path, or as an entry of the archive at +188.
void start_file(const BootFile& f) {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], db = r[PSP_A0];
    const uint32_t archive = psp_read32(db + DB_ARCHIVE_KEY);
    if (archive == 0) {
        if (psp_call_site(files_manager::OPEN_PATH, f.start, 1,
                          {files_manager::globals::FILE_MANAGER, f.name, DT_CURRENT_ARENA, 0, 0}))
            return;
    } else {
        if (psp_call_site(files_manager::OPEN_MEMBER, f.start, 2,
                          {files_manager::globals::FILE_MANAGER, f.name, archive, DT_CURRENT_ARENA, 0}))
            return;
    }
    psp_write32(db + f.key, psp_v0());
    psp_return_to(ra);
}

// A header count names no more records than its file holds.
uint32_t bounded_count(uint32_t data, uint32_t size, const BootFile& f) {
    const uint32_t held = size / f.stride;
    if (held == 0) {
        if (size != 0) dt_guard(DT_GUARD_HEADER_COUNT, "a boot table file holds no whole record");
        return 0;
    }
    const uint32_t named = psp_read32(data + f.header) & 0xFFFF;
    if (named <= held) return named;
    dt_guard(DT_GUARD_HEADER_COUNT, "a boot table header counts past its file");
    return held;
}

void finish_file(const BootFile& f) {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], db = r[PSP_A0];
    if (psp_call_site(files_manager::STATUS_OR_READY, f.finish, 1,
                      {files_manager::globals::FILE_MANAGER, psp_read32(db + f.key), 0, 0, 0}))
        return;
    if (psp_v0() == 0) {
        r[PSP_V0] = 1;
        psp_return_to(ra);
        return;
    }
    if (f.kind != K436 && psp_read32(db + f.data) != 0) {
        r[PSP_V0] = 0;
        psp_return_to(ra);
        return;
    }
    if (psp_call_site(files_manager::DATA, f.finish, 2,
                      {files_manager::globals::FILE_MANAGER, psp_read32(db + f.key), 0, 0, 0}))
        return;
    const uint32_t data = psp_v0();
    psp_write32(db + f.data, data);
    psp_write32(db + f.records, data);
    if (f.kind != K132) {
        if (psp_call_site(files_manager::SIZE, f.finish, 3,
                          {files_manager::globals::FILE_MANAGER, psp_read32(db + f.key), 0, 0, 0}))
            return;
        const uint32_t size = psp_v0();
        if (data == 0 && size / f.stride != 0)
            dt_guard(DT_GUARD_EMPTY_REQUEST, "a boot table request finished without data");
        if (f.kind == K436) {
            psp_write32(db + f.count, data != 0 ? size / f.stride : 0);
        } else {
            const uint32_t n = data != 0 ? bounded_count(data, size, f) : 0;
            if (f.kind == K60) {
                psp_write32(db + DB_T60_SECTIONS, data);
                for (uint32_t k = 1; k < 8; ++k) {
                    const uint32_t at = data != 0 ? data + 60u * psp_read32(data + 60u * k + 12) : 0;
                    psp_write32(db + DB_T60_SECTIONS + 4 * k, at);
                }
            }
            psp_write16(db + f.count, n);
        }
    }
    r[PSP_V0] = 0;
    psp_return_to(ra);
}

void release_file(const BootFile& f) {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], db = r[PSP_A0];
    if (psp_call_site(files_manager::IS_LISTED, f.release, 1,
                      {files_manager::globals::FILE_MANAGER, psp_read32(db + f.key), 0, 0, 0}))
        return;
    if (psp_v0() != 0) {
        if (psp_call_site(files_manager::CLOSE, f.release, 2,
                          {files_manager::globals::FILE_MANAGER, psp_read32(db + f.key), 0, 0, 0}))
            return;
    }
    psp_return_to(ra);
}

// One lookup: its table, count, record size, first record tested and
// current-record field.
struct Lookup {
    uint32_t records, count, stride, first, current;
};
constexpr Lookup kLook132 = {DB_T132, DB_T132_COUNT, 132, 1, DB_T132_CUR};
constexpr Lookup kLook212 = {DB_T212, DB_T212_COUNT, 212, 0, DB_T212_CUR};
constexpr Lookup kLook60 = {DB_T60, DB_T60_COUNT, 60, 1, DB_T60_CUR};

// a1 = word column (s16), a2 = value; v0 = the first matching index from
// the first tested one, else 0, and the current record = record v0.
void lookup(const Lookup& l) {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t db = r[PSP_A0], column = psp_s16(r[PSP_A1]), value = r[PSP_A2];
    const int32_t n = (int16_t)psp_read16(db + l.count);
    const uint32_t table = psp_read32(db + l.records);
    uint32_t found = 0;
    if (table == 0 && n > (int32_t)l.first) {
        // The fixed DataTable132 count stands before its file is in.
        dt_guard(DT_GUARD_NO_TABLE, "boot table lookup before its file is in");
    } else {
        for (int32_t i = (int32_t)l.first; i < n; ++i) {
            if (psp_read32(table + l.stride * (uint32_t)i + 4u * column) == value) {
                found = (uint32_t)i;
                break;
            }
            psp_preempt_check();
        }
    }
    psp_write32(db + l.current, table + l.stride * found);
    r[PSP_V0] = found;
    psp_return();
}

} // namespace

void psp_func_0008BBF4() { start_file(kFiles[K132]); }
void psp_func_0008BC6C() { finish_file(kFiles[K132]); }
void psp_func_0008BCF0() { release_file(kFiles[K132]); }
void psp_func_0008BDBC() { start_file(kFiles[K212]); }
void psp_func_0008BE34() { finish_file(kFiles[K212]); }
void psp_func_0008BEC0() { release_file(kFiles[K212]); }
void psp_func_0008C04C() { start_file(kFiles[K60]); }
void psp_func_0008C0C4() { finish_file(kFiles[K60]); }
void psp_func_0008C19C() { release_file(kFiles[K60]); }
void psp_func_0008C250() { start_file(kFiles[K436]); }
void psp_func_0008C2C8() { finish_file(kFiles[K436]); }
void psp_func_0008C350() { release_file(kFiles[K436]); }

void psp_func_0008BD50() { lookup(kLook132); }
void psp_func_0008BF20() { lookup(kLook212); }
void psp_func_0008C1EC() { lookup(kLook60); }

// Record group a1 of DataTable212: records 3g-2, 3g-1 and 3g, as many as
// the first record's word 1 says; group 0, and records past the table,
// give 0.
void psp_func_0008BF90() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t db = r[PSP_A0], g = r[PSP_A1];
    const uint32_t records = psp_read32(db + DB_T212);
    const int64_t n = (int16_t)psp_read16(db + DB_T212_COUNT);
    uint32_t at[3] = {0, 0, 0};
    if (g != 0) {
        const int64_t first = 3 * (int64_t)g - 2;
        for (uint32_t k = 0; k < 3; ++k) {
            if (first + k < n) at[k] = records + 212u * (3u * g - 2u + k);
            else dt_guard(DT_GUARD_GROUP, "record group past the DataTable212 table");
        }
        if (first < n) {
            const uint32_t m = psp_read32(at[0] + 4);
            if (m < 2) at[1] = 0;
            if (m < 3) at[2] = 0;
        }
    }
    for (uint32_t k = 0; k < 3; ++k) psp_write32(db + DB_GROUP + 4 * k, at[k]);
    psp_return();
}

void psp_func_0008BD40() {
    psp_cpu.gpr[PSP_V0] = psp_read32(psp_cpu.gpr[PSP_A0] + DB_T132);
    psp_return();
}

void psp_func_0008BD48() {
    psp_cpu.gpr[PSP_V0] = psp_s16(psp_read16(psp_cpu.gpr[PSP_A0] + DB_T132_COUNT));
    psp_return();
}

// Address of DataTable436 record a1.
void psp_func_0008C3A0() {
    uint32_t* r = psp_cpu.gpr;
    r[PSP_V0] = psp_read32(r[PSP_A0] + DB_T436) + 436u * r[PSP_A1];
    psp_return();
}
