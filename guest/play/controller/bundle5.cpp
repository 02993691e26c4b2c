// The layer-5 bundle: the song's four external files fetched into the
// overlay, the bundle re-created with an entry filter that leaves those
// files out of its package load, and the binding of the package records
// that name them.
#include "guest/play/controller/controller.h"
#include "guest/data/tables/exports.h"
#include "guest/files/cache/exports.h"
#include "guest/gfx/bundles/exports.h"

namespace {
constexpr uint32_t kFetch = 0x00079E50, kFetchLoop = 0x00079E90;
constexpr uint32_t kBind = 0x00079F48, kBindWalk = 0x00079FAC;

// Frame of the fetch: 32 bytes, s0..s6 from +0, ra at +28. The loop keeps
// the database record in s0, the overlay in s1, k in s3, the file cache in
// s4 and 4k in s6.
void psp_body_00079E50(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    if (entry == kFetch) {
        psp_frame_enter(32, 7, 0, 28);
        r[PSP_S0] = r[PSP_A1];
        r[PSP_S1] = r[PSP_A0];
        r[PSP_S3] = 0;
        r[PSP_S4] = files_cache::globals::FILE_CACHE;
        r[PSP_S5] = 2;
        r[PSP_S6] = 0;
    }
    while ((int32_t)r[PSP_S3] < 4) {
        const uint32_t db = r[PSP_S0];
        const uint32_t hash = psp_read32(psp_read32(db + data_tables::game_database::QUERY_ROW) +
                                         data_tables::song_row::FILES + 4 * r[PSP_S3]);
        uint32_t source;
        if (psp_read8(db + data_tables::game_database::QUERY_KIND) == r[PSP_S5]) {
            source = psp_read32(db + data_tables::game_database::SECOND_SOURCE);
        } else {
            psp_set_args(db, 7);
            if (psp_call_site(data_tables::PLAY_FILE_SLOT, kFetch, 1)) return;
            source = psp_v0();
        }
        psp_set_args(r[PSP_S4], hash, source);
        if (psp_call_site(files_cache::GET_BY_HASH, kFetch, 2)) return;
        psp_write32(r[PSP_S1] + OV_FILES + 4 * r[PSP_S3], psp_v0());
        r[PSP_S3] += 1;
        r[PSP_S6] = 4 * r[PSP_S3];
        psp_preempt_check();
    }
    psp_set_args(gfx_bundles::globals::LAYER_TABLE, CTL_LAYER5_DESCRIPTOR, 5);
    if (psp_call_site(gfx_bundles::CREATE_BUNDLE, kFetch, 3)) return;
    psp_write32(psp_read32(CTL_LAYER5_SLOT) + gfx_bundles::graphics_bundle::FILTER, 0x00079B3C);
    psp_frame_leave(32, 7, 0, 28);
    psp_return();
}

// Frame of the bind: 48 bytes, s0..s7 from +0, fp at +32, ra at +36. The
// walk keeps the record in s0, the layer table in s1, the overlay in s2,
// the ordinal in s4 and the package data in s5.
void psp_body_00079F48(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    if (entry == kBind) {
        psp_frame_enter(48, 8, 0, 36);
        psp_write32(r[PSP_SP] + 32, r[PSP_FP]);
        const uint32_t ov = r[PSP_A0];
        psp_set_args(psp_read32(CTL_LAYER5_SLOT));
        if (psp_call_site(gfx_bundles::PACKAGE, kBind, 1)) return;
        const uint32_t data = psp_v0();
        if (data == 0) {
            ctl_guard(CTL_GUARD_NO_PACKAGE, "a layer-5 bundle without package data");
        } else {
            r[PSP_S0] = psp_read32(data + gfx_bundles::package_descriptor::ELEMENT_BASE) + 2;
            r[PSP_S1] = gfx_bundles::globals::LAYER_TABLE;
            r[PSP_S2] = ov;
            r[PSP_S3] = r[PSP_S0];
            r[PSP_S4] = 1;
            r[PSP_S5] = data;
            r[PSP_S6] = 5;
            r[PSP_S7] = 4;
            r[PSP_FP] = 3;
            r[PSP_A0] = (uint32_t)(int32_t)(int16_t)psp_read16(r[PSP_S0] + PR_KIND);
            entry = kBindWalk;
        }
    }
    if (entry == kBindWalk) {
        const int32_t count = (int32_t)psp_read32(r[PSP_S5] + gfx_bundles::package_descriptor::RECORDS);
        if (count < 1 || count > CTL_WALK_LIMIT) {
            ctl_guard(CTL_GUARD_RECORD_COUNT, "a package record count outside 1..32767");
        } else {
            for (;;) {
                const uint32_t p = r[PSP_S0];
                const int32_t v = (int16_t)psp_read16(p + PR_VARIANT);
                if ((int16_t)psp_read16(p + PR_KIND) == 1 && v >= 2 && v <= 5) {
                    const uint32_t slot = (uint32_t)(v - 2);
                    psp_write16(p + PR_CLEARED, 0);
                    psp_write16(p + PR_SLOT, slot);
                    psp_set_args(psp_read32(r[PSP_S1] + 4 * 5), slot, psp_read32(r[PSP_S2] + OV_FILES + 4 * slot));
                    if (psp_call_site(gfx_bundles::BIND_SLOT, kBind, 2)) return;
                }
                const int32_t m = (int16_t)r[PSP_S4];
                if (m == (int32_t)psp_read32(r[PSP_S5] + gfx_bundles::package_descriptor::RECORDS)) break;
                const int32_t n = (int16_t)psp_read16(r[PSP_S0] + PR_TRAIL);
                if (n < 0) {
                    ctl_guard(CTL_GUARD_RECORD_LENGTH, "a package record with a negative length");
                    break;
                }
                r[PSP_S0] = r[PSP_S0] + PR_HEAD + 2 * (uint32_t)n;
                r[PSP_S4] = (uint32_t)(m + 1);
                psp_preempt_check();
            }
        }
    }
    r[PSP_FP] = psp_read32(r[PSP_SP] + 32);
    psp_frame_leave(48, 8, 0, 36);
    psp_return();
}
} // namespace

void psp_func_00079E50() { psp_body_00079E50(kFetch); }
void psp_func_00079E90() { psp_body_00079E50(kFetchLoop); }
void psp_func_00079F48() { psp_body_00079F48(kBind); }
void psp_func_00079FAC() { psp_body_00079F48(kBindWalk); }

void psp_func_00079B3C() {
    const uint32_t h = psp_cpu.gpr[PSP_A0];
    uint32_t keep = 1;
    for (uint32_t f : CTL_FILTER_HASHES)
        if (h == f) keep = 0;
    psp_cpu.gpr[PSP_V0] = keep;
    psp_return();
}
