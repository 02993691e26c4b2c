// The package read loop: the element records are walked in order and every
// textured element's graphics member is opened, passed through the member
// filter and taken into the file cache, at most 50 per call; and the two
// walks over the slot table that build and free the GE-ready copies.
//
// The read step runs in a 32-byte frame: s0..s3 at sp+0..sp+12, ra at
// sp+16, with s0 the bundle, s1 the descriptor, s2 the record and s3 the
// textured records handled in this call; its record loop and its exit
// resume from them. The slot walks keep s0 (bundle) and s1 (slot) at sp+0
// and sp+4, ra at sp+8, in a 16-byte frame.
#include "guest/gfx/bundles/bundles.h"
#include "guest/files/cache/exports.h"
#include "guest/files/manager/exports.h"

void psp_func_000672AC(); void psp_func_000673E8(); void psp_func_000674E0(); void psp_func_00067540();

namespace {

void read_body(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    switch (entry) {
    case 0x0006720C: {
        const uint32_t bundle = r[PSP_A0];
        if (psp_read32(bundle + GB_FINISHED) != 0) {
            r[PSP_V0] = 0;
            psp_return();
            return;
        }
        psp_frame_enter(32, 4, 0, 16);
        r[PSP_S0] = bundle;
        r[PSP_S1] = r[PSP_A1];
        if ((int32_t)psp_read32(r[PSP_S1] + PD_RECORDS) <= 0) {
            // No record can bring the handled count to a count of 0 or
            // less: the read ends before it walks past the records.
            bd_refuse(BD_REFUSE_RECORDS, bundle, psp_read32(r[PSP_S1] + PD_RECORDS));
            psp_write32(bundle + GB_FINISHED, 1);
            goto finished;
        }
        r[PSP_S2] = psp_read32(bundle + GB_CURSOR);
        r[PSP_S3] = 0;
        goto record;
    }
    case 0x000672AC: goto record;
    case 0x000673E8: goto finished;
    default: psp_unresumable_entry(entry);
    }
record:
    for (;;) {
        const uint32_t bundle = r[PSP_S0], rec = r[PSP_S2];
        if (bd_s16(rec + ER_KIND) == (int32_t)ER_TEXTURED) {
            const int32_t m = bd_s16(rec + ER_ARG);
            const uint32_t key = psp_read32(bundle + GB_KEY);
            bool take = true;
            uint32_t k = 0;
            if (m < PK_FIRST_MEMBER || m > PK_LAST_MEMBER) {
                take = false;
            } else {
                if (psp_call_ret(files_manager::MEMBER_HASH, 0x000672B0,
                                 {files_manager::globals::FILE_MANAGER, key, (uint32_t)m}))
                    return;
                k = psp_v0();
                take = k != 0;
            }
            if (!take) {
                // Its slot would lie outside the 512, or the archive has no
                // such member: the record is passed over like a refused one.
                bd_refuse(BD_REFUSE_MEMBER, rec, (uint32_t)m);
            } else {
                if (psp_call_ret(files_manager::OPEN_MEMBER_BY_HASH, 0x000672B4,
                                 {files_manager::globals::FILE_MANAGER, k, key, BD_ARENA_CURRENT, 0, 0}))
                    return;
                const uint32_t filter = psp_read32(r[PSP_S0] + GB_FILTER);
                if (filter != 0) {
                    if (psp_call_ret(filter, 0x000672B8, {k})) return;
                    take = psp_v0() != 0;
                }
            }
            if (take) {
                const uint32_t slot = (uint32_t)(m - PK_FIRST_MEMBER);
                const uint32_t b = r[PSP_S0];
                psp_write32(b + GB_SLOTS + 4 * slot, k);
                const uint32_t count = b + GB_COUNTS + 2 * slot;
                psp_write16(count, (uint16_t)(psp_read16(count) + 1));
                if (psp_call_ret(files_cache::GET_BY_HASH, 0x000672BC,
                                 {files_cache::globals::FILE_CACHE, k, psp_read32(b + GB_KEY)}))
                    return;
                psp_write16(r[PSP_S2] + ER_SLOT, (uint16_t)slot);
            }
            r[PSP_S3] += 1;
        }
        const uint32_t b = r[PSP_S0];
        const uint32_t handled = psp_read32(b + GB_HANDLED) + 1;
        psp_write32(b + GB_HANDLED, handled);
        if (handled == psp_read32(r[PSP_S1] + PD_RECORDS)) {
            psp_write32(b + GB_FINISHED, 1);
            goto finished;
        }
        const uint32_t next = r[PSP_S2] + ER_BYTES + 2u * (uint32_t)bd_s16(r[PSP_S2] + ER_ATTRS);
        psp_write32(b + GB_CURSOR, next);
        r[PSP_S2] = next;
        if (r[PSP_S3] >= PK_READ_BUDGET) goto finished;
        psp_preempt_check();
    }
finished:
    r[PSP_V0] = 1;
    psp_frame_leave(32, 4, 0, 16);
    psp_return();
}

struct SlotWalk {
    uint32_t start, loop, target;
};
constexpr SlotWalk k_upload = {0x000674BC, 0x000674E0, files_cache::UPLOAD};
constexpr SlotWalk k_free_upload = {0x0006751C, 0x00067540, files_cache::FREE_UPLOAD};

void slot_walk(const SlotWalk& w, uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    if (entry == w.start) {
        psp_frame_enter(16, 2, 0, 8);
        r[PSP_S0] = r[PSP_A0];
        r[PSP_S1] = 0;
    } else if (entry != w.loop) {
        psp_unresumable_entry(entry);
    }
    while (r[PSP_S1] < GB_SLOT_COUNT) {
        const uint32_t key = psp_read32(r[PSP_S0] + GB_SLOTS + 4 * r[PSP_S1]);
        if (key != 0) {
            if (psp_call_ret(w.target, w.loop + 4, {files_cache::globals::FILE_CACHE, key})) return;
        }
        r[PSP_S1] += 1;
        psp_preempt_check();
    }
    psp_frame_leave(16, 2, 0, 8);
    psp_return();
}

} // namespace

// package_read_start: a0 bundle, a1 descriptor; v0 as the read step.
void psp_func_00067448() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    const uint32_t bundle = r[PSP_A0], desc = r[PSP_A1];
    if (psp_fw_memset(bundle + GB_SLOTS, 0, GB_SLOTS_BYTES, 0x0006744C)) return;
    if (psp_fw_memset(bundle + GB_COUNTS, 0, GB_COUNTS_BYTES, 0x00067450)) return;
    psp_write32(bundle + GB_HANDLED, 0);
    psp_write32(bundle + GB_FINISHED, 0);
    psp_write32(bundle + GB_CURSOR, psp_read32(desc + PD_ELEMENT_BASE) + 2);
    if (psp_call_fn_ret(psp_func_0006720C, 0x00067454, {bundle, desc})) return;
    r[PSP_RA] = ra;
    psp_return();
}

// package_read_step: v0 = 1 when this call handled records, 0 once finished.
void psp_func_0006720C() { read_body(0x0006720C); }
void psp_func_000672AC() { read_body(0x000672AC); }
void psp_func_000673E8() { read_body(0x000673E8); }

// package_upload_all and package_free_upload_all: a0 bundle.
void psp_func_000674BC() { slot_walk(k_upload, 0x000674BC); }
void psp_func_000674E0() { slot_walk(k_upload, 0x000674E0); }
void psp_func_0006751C() { slot_walk(k_free_upload, 0x0006751C); }
void psp_func_00067540() { slot_walk(k_free_upload, 0x00067540); }
