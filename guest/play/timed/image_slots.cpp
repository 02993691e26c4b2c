// The image-slot patching of the play's bundles: the figure, player and
// second player pictures chosen for the play installed into the slots of
// the image records that stand for them, and the layer-37 bundle created
// with its record filter.
//
// Each patch routine walks its package's records in pieces that share one
// frame (32 bytes: s0-s6 at +0, ra at +28) and these registers: s0 = the
// owner, s1 = the pass (the figure layer index), s2 = the bundle, s3 = the
// package data, s4 = the current record, s5 = the record counter, s6 = the
// number of records to visit.
#include "guest/play/timed/timed.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/play/scene/exports.h"

namespace {

enum : uint32_t { PF_SIZE = 32, PF_SAVED = 0, PF_RA = 28, PF_SAVED_COUNT = 7 };
enum PatchRule { RULE_FIGURES, RULE_PLAYERS, RULE_SECOND_KEYS };

struct Patch {
    PatchRule rule;
    uint32_t start, pass, walk; // the pieces: entry, pass set-up (0 = in the entry), record walk
    uint32_t layer;             // the layer of the single-bundle routines
};
constexpr Patch kFigures{RULE_FIGURES, TM_PATCH_FIGURES, 0x6ED54, 0x6ED8C, 18};
constexpr Patch kPlayers{RULE_PLAYERS, TM_PATCH_PLAYERS, 0, 0x6EF08, 17};
constexpr Patch kSecondKeys{RULE_SECOND_KEYS, TM_PATCH_LAYER37, 0, 0x6F0E4, 37};
constexpr int32_t kMostRecords = 32767;

// Key K into the slot of image record R of bundle B; true when an unwind passes.
bool install(uint32_t fn, uint32_t B, uint32_t R, uint32_t K) {
    const int32_t m = tm_s16(R + gfx_bundles::element_record::ARG);
    psp_write16(R + gfx_bundles::element_record::ID, 0);
    psp_write16(R + gfx_bundles::element_record::SLOT, (uint32_t)(m - 2));
    psp_set_args(B, psp_s16(psp_read16(R + gfx_bundles::element_record::SLOT)), K);
    return psp_call_site(gfx_bundles::BIND_SLOT, fn, 2);
}

// The rule of one routine for one record; true when an unwind passes.
bool apply(const Patch& p, uint32_t R) {
    const uint32_t* r = psp_cpu.gpr;
    const uint32_t O = r[PSP_S0], B = r[PSP_S2];
    if (tm_s16(R + gfx_bundles::element_record::KIND) != 1) return false;
    const int32_t image = tm_s16(R + gfx_bundles::element_record::ARG);
    switch (p.rule) {
    case RULE_FIGURES: {
        if (image != 2 && image != 3) return false;
        const uint32_t K = psp_read32(O + OW_FIGURE_KEYS + 8 * r[PSP_S1] + (image == 3 ? 4 : 0));
        return K != 0 && install(p.walk, B, R, K);
    }
    case RULE_PLAYERS:
        if (image < 6 || image > 9) return false;
        return install(p.walk, B, R, psp_read32(O + OW_PLAYER_KEYS + 4 * (uint32_t)(image - 6)));
    case RULE_SECOND_KEYS: {
        const int32_t marker = tm_s16(R + gfx_bundles::element_record::ID);
        if (marker < 0x100 || marker > 0x103) return false;
        if (image < 2 || image > 513) {
            tm_guard(TM_GUARD_SLOT_IMAGE, "a layer-37 record with an image outside 2..513; left alone");
            return false;
        }
        const uint32_t j = (uint32_t)(marker - 0x100);
        const uint32_t K = psp_read32(psp_read32(O + OW_CONFIG) + play_context::play_config_record::PLAYERS +
                                      play_context::play_config_record::PLAYER_SIZE * j +
                                      play_context::play_player_record::SECOND_KEY);
        return install(p.walk, B, R, K);
    }
    }
    return false;
}

void patch_body(const Patch& p, uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    if (entry == p.start) {
        psp_frame_enter(PF_SIZE, PF_SAVED_COUNT, PF_SAVED, PF_RA);
        r[PSP_S0] = r[PSP_A0];
        r[PSP_S1] = 0;
        if (p.rule == RULE_FIGURES) goto outer_test;
        goto pass;
    }
    if (entry == p.pass) goto pass;
    if (entry == p.walk) goto walk;
    psp_unresumable_entry(entry);

pass: {
    const uint32_t layer = p.rule == RULE_FIGURES ? (r[PSP_S1] + p.layer) & 0xFF : p.layer;
    r[PSP_S2] = psp_read32(gfx_bundles::globals::LAYER_TABLE + 4 * layer);
    r[PSP_S3] = 0;
    if (r[PSP_S2] != 0) {
        r[PSP_A0] = r[PSP_S2];
        if (psp_call_site(gfx_bundles::PACKAGE, p.pass ? p.pass : p.start, 1)) return;
        r[PSP_S3] = psp_v0();
    }
    if (r[PSP_S2] == 0 || r[PSP_S3] == 0) {
        tm_guard(TM_GUARD_NO_PACKAGE, "a layer without bundle or package data; nothing patched");
        goto next_pass;
    }
    const int32_t n = (int32_t)psp_read32(r[PSP_S3] + gfx_bundles::package_descriptor::RECORDS);
    if (n < 1 || n > kMostRecords)
        tm_guard(TM_GUARD_RECORD_WALK, "a record count outside 1..32767; the walk is bounded");
    r[PSP_S6] = (uint32_t)(n < 1 ? 0 : n > kMostRecords ? kMostRecords : n);
    r[PSP_S4] = psp_read32(r[PSP_S3] + gfx_bundles::package_descriptor::ELEMENT_BASE) + 2;
    r[PSP_S5] = 1;
}
walk:
    while ((int32_t)r[PSP_S5] <= (int32_t)r[PSP_S6]) {
        if (apply(p, r[PSP_S4])) return;
        if (r[PSP_S5] == r[PSP_S6]) break;
        const int32_t values = tm_s16(r[PSP_S4] + gfx_bundles::element_record::ATTRS);
        if (values < 0) {
            tm_guard(TM_GUARD_RECORD_WALK, "a record with a negative length; the walk stops");
            break;
        }
        r[PSP_S4] += gfx_bundles::element_record::BYTES + 2 * (uint32_t)values;
        r[PSP_S5] = psp_s16(r[PSP_S5] + 1);
        psp_preempt_check();
    }
next_pass:
    if (p.rule == RULE_FIGURES) {
        r[PSP_S1] += 1;
    outer_test:
        if ((int32_t)r[PSP_S1] < (int32_t)psp_read32(r[PSP_S0] + OW_FIGURE_COUNT)) {
            psp_preempt_check();
            goto pass;
        }
    }
    psp_frame_leave(PF_SIZE, PF_SAVED_COUNT, PF_SAVED, PF_RA);
    psp_return();
}

} // namespace

void psp_func_0006ECFC() { patch_body(kFigures, TM_PATCH_FIGURES); }
void psp_func_0006ED54() { patch_body(kFigures, 0x6ED54); }
void psp_func_0006ED8C() { patch_body(kFigures, 0x6ED8C); }
void psp_func_0006EEA4() { patch_body(kPlayers, TM_PATCH_PLAYERS); }
void psp_func_0006EF08() { patch_body(kPlayers, 0x6EF08); }
void psp_func_0006F080() { patch_body(kSecondKeys, TM_PATCH_LAYER37); }
void psp_func_0006F0E4() { patch_body(kSecondKeys, 0x6F0E4); }

// ---- the layer-37 bundle with its record filter ----
void psp_func_0006F038() {
    const uint32_t ra = psp_cpu.gpr[PSP_RA];
    psp_set_args(gfx_bundles::globals::LAYER_TABLE, TM_LAYER37_NAME, 0x25);
    if (psp_call_site(gfx_bundles::CREATE_BUNDLE, TM_CREATE_LAYER37, 1)) return;
    const uint32_t B = psp_read32(gfx_bundles::globals::LAYER_TABLE + 4 * 37);
    if (B != 0)
        psp_write32(B + gfx_bundles::graphics_bundle::FILTER, play_scene::LAYER37_FILTER);
    else tm_guard(TM_GUARD_NO_PACKAGE, "no layer-37 bundle to give its filter");
    psp_return_to(ra);
}
