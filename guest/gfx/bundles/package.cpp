// The bundle's package part: the openers that start a load through the file
// manager, the fetch of the element and index blocks, the parser that fills
// the package descriptor, the request test and close, and the release of
// the slots' file-cache references and of the two blocks.
//
// Loops keep their state in saved registers of their own frame, so each
// registered loop piece resumes from it:
// - the name folding of the parser (48-byte frame, s0..s5 at sp+0..sp+20,
//   ra at sp+24): s0 bundle, s1 descriptor, s2 animation, s3 name,
//   s4 bytes to fold, s5 byte position;
// - the slot release (16-byte frame, s0..s2 at sp+0..sp+8, ra at sp+12):
//   s0 bundle, s1 slot, s2 references of the slot still to give back.
#include "guest/gfx/bundles/bundles.h"
#include "guest/crt/exports.h"
#include "guest/files/cache/exports.h"
#include "guest/files/manager/exports.h"
#include "guest/system/exports.h"

void psp_func_00067130(); void psp_func_0006715C(); void psp_func_00067194();
void psp_func_00067930(); void psp_func_00067948(); void psp_func_00067968();

namespace {

enum class Args { path, path_mode, member, member_mode };

// An opener: the arenas, the file manager's open, the key and its detach.
void open_package(uint32_t address, uint32_t fm_open, Args form) {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    const uint32_t bundle = r[PSP_A0];
    const bool member = form == Args::member || form == Args::member_mode;
    const uint32_t req = (member ? r[PSP_A3] : r[PSP_A2]) & 0xFFFF;
    const uint32_t block = (member ? r[PSP_T0] : r[PSP_A3]) & 0xFFFF;
    psp_write16(bundle + GB_REQ_ARENA, (uint16_t)req);
    psp_write16(bundle + GB_BLOCK_ARENA, (uint16_t)block);
    bool ok;
    switch (form) {
        case Args::path:
            ok = !psp_call_ret(fm_open, address + 4, {files_manager::globals::FILE_MANAGER, r[PSP_A1], req});
            break;
        case Args::path_mode:
            ok = !psp_call_ret(fm_open, address + 4, {files_manager::globals::FILE_MANAGER, r[PSP_A1], req, 0});
            break;
        case Args::member:
            ok = !psp_call_ret(fm_open, address + 4, {files_manager::globals::FILE_MANAGER, r[PSP_A2], r[PSP_A1], req});
            break;
        default:
            ok = !psp_call_ret(fm_open, address + 4,
                               {files_manager::globals::FILE_MANAGER, r[PSP_A2], r[PSP_A1], req, 0});
            break;
    }
    if (!ok) return;
    const uint32_t key = psp_v0();
    psp_write32(bundle + GB_KEY, key);
    if (psp_call_ret(files_manager::SET_EXCLUSIVE, address + 8, {files_manager::globals::FILE_MANAGER, key})) return;
    r[PSP_V0] = 0;
    r[PSP_RA] = ra;
    psp_return();
}

} // namespace

// package_reader_init: v0 = a0.
void psp_func_00066C2C() {
    psp_write32(psp_cpu.gpr[PSP_A0] + GB_FILTER, 0);
    psp_cpu.gpr[PSP_V0] = psp_cpu.gpr[PSP_A0];
    psp_return();
}

// package_reader_destroy: a0 = bundle or 0, a1 = flags.
void psp_func_00066C38() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    if (r[PSP_A0] != 0 && (r[PSP_A1] & 1)) {
        if (psp_call_ret(sys::HEAP_DELETE, 0x00066C3C, {sys::globals::HEAP, r[PSP_A0]})) return;
    }
    r[PSP_RA] = ra;
    psp_return();
}

void psp_func_00066C68() { open_package(0x00066C68, files_manager::OPEN_PLAIN, Args::path); }
void psp_func_00066CC4() { open_package(0x00066CC4, files_manager::OPEN_PLAIN_MEMBER, Args::member); }
void psp_func_00066D2C() { open_package(0x00066D2C, files_manager::OPEN_PATH_SECOND_FORM, Args::path_mode); }
void psp_func_00066D8C() { open_package(0x00066D8C, files_manager::OPEN_MEMBER_SECOND_FORM, Args::member_mode); }
void psp_func_00066DF8() { open_package(0x00066DF8, files_manager::OPEN_PLAIN_IN_PLACE, Args::path); }
void psp_func_00066E54() { open_package(0x00066E54, files_manager::OPEN_PLAIN_MEMBER_IN_PLACE, Args::member); }

// package_fetch_blocks: v0 = the index block, 0 while the package is not ready.
void psp_func_00066EBC() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    const uint32_t bundle = r[PSP_A0];
    const uint32_t key = psp_read32(bundle + GB_KEY);
    if (psp_call_ret(files_manager::STATUS_OR_NONE, 0x00066EC0, {files_manager::globals::FILE_MANAGER, key})) return;
    uint32_t result = 0;
    if (psp_v0() == 1) {
        for (uint32_t m = 0; m < 2; ++m) {
            const uint32_t ret = 0x00066EC4 + 0x20 * m;
            if (psp_call_ret(files_manager::MEMBER_HASH, ret, {files_manager::globals::FILE_MANAGER, key, m})) return;
            const uint32_t k = psp_v0();
            if (psp_call_ret(files_manager::OPEN_MEMBER_BY_HASH, ret + 4,
                             {files_manager::globals::FILE_MANAGER, k, key, BD_ARENA_CURRENT, 0, 0}))
                return;
            if (psp_call_ret(files_manager::SIZE, ret + 8, {files_manager::globals::FILE_MANAGER, k})) return;
            const uint32_t size = psp_v0();
            if (psp_call_ret(sys::HEAP_ALLOC_IN, ret + 12,
                             {sys::globals::HEAP, size, 4, psp_read16(bundle + GB_BLOCK_ARENA)}))
                return;
            const uint32_t block = psp_v0();
            if (block == 0) {
                // No room: the block already taken goes back and the load
                // ends as a missing package.
                bd_refuse(BD_REFUSE_BLOCK, bundle, m);
                const uint32_t first = psp_read32(bundle + GB_ELEMENTS);
                if (first != 0) {
                    if (psp_call_ret(sys::HEAP_DELETE, 0x00066F04, {sys::globals::HEAP, first})) return;
                }
                psp_write32(bundle + GB_ELEMENTS, 0);
                psp_write32(bundle + GB_INDEX, 0);
                if (!bd_end_empty(bundle, 0x00066F08)) return;
                r[PSP_V0] = 0;
                r[PSP_RA] = ra;
                psp_return();
                return;
            }
            psp_write32(bundle + (m == 0 ? GB_ELEMENTS : GB_INDEX), block);
            if (psp_call_ret(files_manager::DATA, ret + 16, {files_manager::globals::FILE_MANAGER, k})) return;
            const uint32_t data = psp_v0();
            if (psp_call_ret(files_manager::SIZE, ret + 20, {files_manager::globals::FILE_MANAGER, k})) return;
            if (psp_fw_memcpy(block, data, psp_v0(), ret + 24)) return;
        }
        result = psp_read32(bundle + GB_INDEX);
    }
    r[PSP_V0] = result;
    r[PSP_RA] = ra;
    psp_return();
}

// ---- package_parse ------------------------------------------------------------------

namespace {

void parse_body(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    switch (entry) {
    case 0x00067070: {
        psp_frame_enter(48, 6, 0, 24);
        const uint32_t bundle = r[PSP_A0], desc = r[PSP_A1], header = r[PSP_A2];
        const uint32_t elements = psp_read32(bundle + GB_ELEMENTS);
        psp_write32(desc + PD_ELEMENTS, elements);
        psp_write32(desc + PD_LISTS, header + psp_read32(header + PH_LISTS));
        psp_write32(desc + PD_ELEMENT_BASE, elements + psp_read32(header + PH_ELEMENT_AREA));
        psp_write32(desc + PD_ATTR_BASE, elements + psp_read32(header + PH_ATTR_AREA));
        psp_write32(desc + PD_ENTRIES, header + psp_read32(header + PH_ENTRIES));
        psp_write32(desc + PD_SIZES, header + psp_read32(header + PH_SIZES));
        psp_write32(desc + PD_COLOUR_BASE, elements + psp_read32(header + PH_COLOUR_AREA));
        psp_write32(desc + PD_ANIMS, psp_read32(header + PH_ANIMS));
        psp_write32(desc + PD_RECORDS, psp_read32(header + PH_RECORDS));
        r[PSP_S0] = bundle;
        r[PSP_S1] = desc;
        r[PSP_S2] = 0;
        goto next_name;
    }
    case 0x00067130: goto next_name;
    case 0x0006715C: goto characters;
    case 0x00067194: goto step;
    default: psp_unresumable_entry(entry);
    }
next_name:
    if ((int32_t)r[PSP_S2] >= (int32_t)psp_read32(r[PSP_S1] + PD_ANIMS)) goto done;
    r[PSP_S3] = psp_read32(r[PSP_S1] + PD_ENTRIES) + PK_ENTRY_BYTES * r[PSP_S2];
    if (psp_call_ret(crt::STRLEN, 0x00067134, {r[PSP_S3]})) return;
    {
        int32_t len = (int32_t)(int16_t)psp_v0();
        if (len > (int32_t)PK_ENTRY_BYTES) {
            // A name with no terminator in its entry: folding stops at the
            // entry's end instead of reaching into the next one.
            bd_refuse(BD_REFUSE_NAME, r[PSP_S3], (uint32_t)len);
            len = (int32_t)PK_ENTRY_BYTES;
        }
        r[PSP_S4] = len > 0 ? (uint32_t)len : 0;
    }
    r[PSP_S5] = 0;
characters:
    while (r[PSP_S5] < r[PSP_S4]) {
        const uint32_t at = r[PSP_S3] + r[PSP_S5];
        uint8_t c = (uint8_t)psp_read8(at);
        if (psp_read8(crt::globals::CTYPE + c) & 0x01) c = (uint8_t)(c + 0x20);
        psp_write8(at, c);
        r[PSP_S5] += 1;
        psp_preempt_check();
    }
step:
    r[PSP_S2] += 1;
    psp_preempt_check();
    goto next_name;
done:
    {
        const uint32_t bundle = r[PSP_S0];
        if (psp_fw_memset(bundle + GB_SLOTS, 0, GB_SLOTS_BYTES, 0x00067138)) return;
        if (psp_fw_memset(bundle + GB_COUNTS, 0, GB_COUNTS_BYTES, 0x0006713C)) return;
        psp_write32(r[PSP_S1] + PD_KEY, psp_read32(bundle + GB_KEY));
    }
    psp_frame_leave(48, 6, 0, 24);
    psp_return();
}

} // namespace

// package_parse: a0 bundle, a1 descriptor, a2 package header (index block).
void psp_func_00067070() { parse_body(0x00067070); }
void psp_func_00067130() { parse_body(0x00067130); }
void psp_func_0006715C() { parse_body(0x0006715C); }
void psp_func_00067194() { parse_body(0x00067194); }

// ---- request test, close and release ---------------------------------------------------

// bundle_close_package_request
void psp_func_000678D4() {
    const uint32_t ra = psp_cpu.gpr[PSP_RA];
    const uint32_t key = psp_read32(psp_cpu.gpr[PSP_A0] + GB_KEY);
    if (psp_call_ret(files_manager::CLOSE, 0x000678D8, {files_manager::globals::FILE_MANAGER, key})) return;
    psp_cpu.gpr[PSP_RA] = ra;
    psp_return();
}

namespace {

void release_body(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    switch (entry) {
    case 0x000678F8:
        psp_frame_enter(16, 3, 0, 12);
        r[PSP_S0] = r[PSP_A0];
        r[PSP_S1] = 0;
        goto slot;
    case 0x00067930: goto slot;
    case 0x00067948: goto reference;
    case 0x00067968: goto advance;
    default: psp_unresumable_entry(entry);
    }
slot:
    if (r[PSP_S1] >= GB_SLOT_COUNT) goto blocks;
    r[PSP_S2] = psp_read16(r[PSP_S0] + GB_COUNTS + 2 * r[PSP_S1]);
reference:
    while (r[PSP_S2] != 0) {
        const uint32_t key = psp_read32(r[PSP_S0] + GB_SLOTS + 4 * r[PSP_S1]);
        if (psp_call_ret(files_cache::RELEASE, 0x0006794C, {files_cache::globals::FILE_CACHE, key})) return;
        r[PSP_S2] -= 1;
        psp_preempt_check();
    }
advance:
    r[PSP_S1] += 1;
    psp_preempt_check();
    goto slot;
blocks:
    for (uint32_t field : {GB_ELEMENTS, GB_INDEX}) {
        const uint32_t block = psp_read32(r[PSP_S0] + field);
        if (block != 0) {
            if (psp_call_ret(sys::HEAP_DELETE, field == GB_ELEMENTS ? 0x0006797C : 0x00067990,
                             {sys::globals::HEAP, block}))
                return;
            psp_write32(r[PSP_S0] + field, 0);
        }
    }
    psp_frame_leave(16, 3, 0, 12);
    psp_return();
}

} // namespace

// bundle_release_package_data
void psp_func_000678F8() { release_body(0x000678F8); }
void psp_func_00067930() { release_body(0x00067930); }
void psp_func_00067948() { release_body(0x00067948); }
void psp_func_00067968() { release_body(0x00067968); }

// bundle_package_request_missing: v0 = 1 when no request has the key.
void psp_func_000679D4() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    const uint32_t key = psp_read32(r[PSP_A0] + GB_KEY);
    if (psp_call_ret(files_manager::STATUS_OR_NONE, 0x000679D8, {files_manager::globals::FILE_MANAGER, key})) return;
    uint32_t missing = 0;
    if (psp_v0() == 0xFFFFFFFFu) {
        psp_write8(files_manager::globals::FILE_MANAGER + files_manager::file_manager::MISSING_FLAG, 1);
        missing = 1;
    }
    r[PSP_V0] = missing;
    r[PSP_RA] = ra;
    psp_return();
}

// bundle_package_init: v0 = a0.
void psp_func_00067A2C() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    const uint32_t bundle = r[PSP_A0];
    if (psp_call_fn_ret(psp_func_00066C2C, 0x00067A30, {bundle})) return;
    for (uint32_t off = GB_LIST; off <= GB_DESC; off += 4) psp_write32(bundle + off, 0);
    r[PSP_V0] = bundle;
    r[PSP_RA] = ra;
    psp_return();
}
