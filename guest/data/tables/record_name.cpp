// The companion file's name for a play entry: the DataTable88 boot record
// whose word 17 (else word 18) holds the key picks a name pair of the
// record name table, the pair's first (else second) name is formatted, and
// the result is the formatted name's hash.
//
// Frame of 6352 bytes: the copy of the name table at +0, the 264-byte name
// buffer at +6080, ra at +6344.
#include "guest/data/tables/tables.h"
#include "guest/crt/exports.h"
#include "guest/system/exports.h"

namespace {

constexpr uint32_t kFn = 0x0008C9F8;
constexpr uint32_t kNameTable = 0xF4368;
constexpr uint32_t kNames = 95;
constexpr uint32_t kEntrySize = 64;
constexpr uint32_t kSecondName = 32;
constexpr uint32_t kFormat = 0xEE480;
constexpr uint32_t kBufferSize = 264;

constexpr uint32_t kCopy = 0;
constexpr uint32_t kBuffer = kNames * kEntrySize;
constexpr uint32_t kSaveRa = kBuffer + kBufferSize;
constexpr uint32_t kFrame = 6352;
static_assert(kSaveRa + 4 <= kFrame && kFrame % 16 == 0);

} // namespace

// a0 = the game database or a copy, a1 = key; v0 = the name hash.
void psp_func_0008C9F8() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], db = r[PSP_A0], key = r[PSP_A1];
    r[PSP_SP] -= kFrame;
    const uint32_t sp = r[PSP_SP];
    psp_write32(sp + kSaveRa, ra);

    if (psp_call_site(crt::MEMCPY, kFn, 1, {sp + kCopy, kNameTable, kNames * kEntrySize, 0, 0})) return;
    if (psp_call_fn_site(psp_import_000E4838, kFn, 2, {sp + kBuffer, 0, kBufferSize, 0, 0})) return;

    if (psp_call_fn_site(psp_func_0008B414, kFn, 3, {db, 17, key, 0, 0})) return;
    uint32_t i = psp_v0();
    if (i >= kNames) {
        // The table names 95 records; a later one counts as not found.
        dt_guard(DT_GUARD_NAME_INDEX, "record past the name table");
        i = 0;
    }
    if (i != 0) {
        // Bounded by the buffer: the names and the format are module data.
        psp_set_arg_list({sp + kBuffer, kBufferSize, kFormat, sp + kCopy + kEntrySize * i, 0});
        if (psp_call_site(crt::SNPRINTF, kFn, 4)) return;
    } else {
        if (psp_call_fn_site(psp_func_0008B414, kFn, 5, {db, 18, key, 0, 0})) return;
        i = psp_v0();
        if (i >= kNames) {
            dt_guard(DT_GUARD_NAME_INDEX, "record past the name table");
            i = 0;
        }
        psp_set_arg_list({sp + kBuffer, kBufferSize, kFormat, sp + kCopy + kEntrySize * i + kSecondName, 0});
        if (psp_call_site(crt::SNPRINTF, kFn, 6)) return;
    }
    if (psp_call_site(sys::NAME_HASH, kFn, 7, {sp + kBuffer, 0xFFFFFFFFu, 0, 0, 0})) return;

    r[PSP_RA] = psp_read32(sp + kSaveRa);
    r[PSP_SP] = sp + kFrame;
    psp_return();
}
