// The effect spawners: each places a lane's effect picture on a layer of
// the play's layer table with an element from the module's effect tables,
// some enlarging, shrinking or randomly rescaling it, some choosing the
// placement at random or handing it to a handler named by a key.
//
// Placement returns what the layer table's move returns; where that is no
// object, the steps after the placement (scales, flags, measures) are
// skipped rather than written through address 0.
#include "guest/play/scene/scene.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/gfx/display/exports.h"
#include "guest/inline/exports.h"
#include "guest/system/exports.h"

namespace {

constexpr uint32_t kPriority = 71, kListPriority = 70;
constexpr uint32_t kHalf = 0x3F000000; // 0.5f

int32_t row_selector() { return (int32_t)psp_read32(sc_context() + play_context::play_context::CONFIG_PLAY_STYLE); }
uint32_t lane_offset(uint32_t lane) { return (uint32_t)(18 * row_selector()) + 2 * psp_s16(lane); }
// The element of group g for the current row and the lane.
uint32_t element(uint32_t g, uint32_t lane) {
    return psp_s16(psp_read16(SC_EFFECT_ELEMENTS + 72 * g + lane_offset(lane)));
}

// One layer_table_move: v0 = the placed object.
bool place(uint32_t object, uint32_t layer, uint32_t element_id, uint32_t ret, uint32_t priority = kPriority) {
    uint32_t* r = psp_cpu.gpr;
    psp_set_args(gfx_bundles::globals::LAYER_TABLE, object, layer & 0xFF, element_id);
    r[PSP_T0] = priority;
    r[PSP_T1] = 0;
    r[PSP_T2] = 0;
    return psp_call_ret(gfx_bundles::LAYER_TABLE_MOVE, ret);
}

bool scale_step(uint32_t object, float factor) {
    if (object == 0) {
        sc_guard(SC_GUARD_NO_OBJECT, "an effect placement without a display object; no rescale");
        return false;
    }
    psp_write_f32(object + gfx_display::display_object::SCALE,
                  psp_read_f32(object + gfx_display::display_object::SCALE) * factor);
    psp_write_f32(object + gfx_display::display_object::SCALE_Y,
                  psp_read_f32(object + gfx_display::display_object::SCALE_Y) * factor);
    psp_write16(object + gfx_display::display_object::FLAGS_HIGH,
                psp_read16(object + gfx_display::display_object::FLAGS_HIGH) | 1);
    return true;
}
void enlarge(uint32_t object) { scale_step(object, 1.25f); }
void shrink(uint32_t object) { scale_step(object, 0.75f); }

// B takes the size of the measure A.
void size_to(uint32_t b, uint32_t a) {
    if (a == 0 || b == 0) {
        sc_guard(SC_GUARD_NO_OBJECT, "an effect size measure without a display object; no resize");
        return;
    }
    psp_write_f32(b + gfx_display::display_object::SCALE,
                  (float)(int32_t)psp_read32(a + gfx_display::display_object::RECT1_W) /
                      (float)(int32_t)psp_read32(b + gfx_display::display_object::RECT1_W));
    psp_write_f32(b + gfx_display::display_object::SCALE_Y,
                  (float)(int32_t)psp_read32(a + gfx_display::display_object::RECT1_H) /
                      (float)(int32_t)psp_read32(b + gfx_display::display_object::RECT1_H));
}

// The play-mode layer of the linked-play modes.
uint32_t linked_layer() {
    return (psp_read32(sc_context() + play_context::play_context::STATE_FLAG_WORD2) + 18) & 0xFF;
}
bool linked_mode() {
    const uint32_t m = psp_read8(sc_context() + play_context::play_context::STATE +
                                 play_context::play_state_record::PLAY_STATE);
    return m == 1 || m == 2;
}

// A spawner with one placement and nothing after it.
void single(uint32_t layer, uint32_t group, uint32_t ret) {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    if (place(r[PSP_A0], layer, element(group, r[PSP_A1]), ret)) return;
    psp_return_to(ra);
}

} // namespace

// ---- placement with a mode: a0 object, a1 lane, a2 mode --------------------------------------
void psp_func_0006A2E4() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], object = r[PSP_A0], mode = r[PSP_A2];
    const uint32_t id = element(0, r[PSP_A1]), P = sc_context();
    if (mode == 1) {
        if (place(object, 12, id, 0x6A360)) return;
    } else if (mode == 2) {
        if (psp_read8(P + play_context::play_context::STATE + play_context::play_state_record::PLAY_STATE) == 1) {
            if (place(object, psp_read32(P + play_context::play_context::TAIL_LINK_WORD_B) + 18, id, 0x6A3B0)) return;
        } else {
            if (place(object, 18, id, 0x6A3DC)) return;
        }
        enlarge(psp_v0());
    } else {
        if (place(object, 11, id, 0x6A428)) return;
    }
    psp_return_to(ra);
}

void psp_func_0006A434() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    r[PSP_A1] = psp_s16(r[PSP_A1]);
    r[PSP_A2] = psp_read8(sc_context() + play_context::play_context::CONFIG_SPAWNER_BYTE);
    if (psp_call_fn_ret(psp_func_0006A2E4, 0x6A45C)) return;
    psp_return_to(ra);
}

void psp_func_0006A46C() { single(12, 0, 0x6A4D0); }
void psp_func_0006A9E4() { single(16, 0, 0x6AA48); }
void psp_func_0006AB64() { single(14, 0, 0x6ABC8); }

// ---- sized generic effect: a0 object, a1 lane -------------------------------------------------
void psp_func_0006A4DC() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], object = r[PSP_A0], lane = r[PSP_A1];
    if (place(0, 11, element(0, lane), 0x6A554)) return;
    const uint32_t a = psp_v0();
    if (place(object, 11, psp_s16(psp_read16(SC_EFFECT_ELEMENTS)), 0x6A578)) return;
    const uint32_t b = psp_v0();
    if (b != 0) size_to(b, a);
    psp_set_args(psp_read32(gfx_bundles::globals::LAYER_TABLE + 4 * 11), a);
    if (psp_call_ret(gfx_display::UNLINK_OBJECT, 0x6A5CC)) return;
    r[PSP_V0] = b;
    psp_return_to(ra);
}

// ---- play-mode placement: a0 object, a1 lane ------------------------------------------------------
void psp_func_0006A5E8() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], object = r[PSP_A0];
    const uint32_t id = element(0, r[PSP_A1]);
    if (linked_mode()) {
        if (place(object, linked_layer(), id, 0x6A67C)) return;
    } else if (psp_read8(sc_context() + play_context::play_context::STATE +
                         play_context::play_state_record::SUB_STATE) == 5) {
        if (place(object, 18, id, 0x6A6B4)) return;
    } else {
        if (place(object, 19, id, 0x6A6DC)) return;
    }
    enlarge(psp_v0());
    psp_return_to(ra);
}

// ---- random placement: a0 object, a1 lane -----------------------------------------------------------
//
// Frame (32 bytes): s0-s3 at +0..+12, ra at +16. The cases run in it with
// s0 = the object, s1 = 18 x row + 2 x lane, s2 = the PlayStateRecord, s3 =
// the row, and end in the tail 0x6A9C4, which returns s0.
void psp_func_0006A714() {
    uint32_t* r = psp_cpu.gpr;
    psp_frame_enter(32, 4, 0, 16);
    r[PSP_S0] = r[PSP_A0];
    r[PSP_S3] = (uint32_t)row_selector();
    r[PSP_S1] = lane_offset(r[PSP_A1]);
    r[PSP_S2] = sc_context() + play_context::play_context::STATE;
    psp_set_args(sys::globals::RANDOM, 0, 8);
    if (psp_call_ret(sys::RANDOM_RANGE, 0x6A760)) return;
    const uint32_t pick = psp_v0();
    if (pick >= 9) {
        psp_func_0006A9C4();
        return;
    }
    psp_dispatch(psp_read32(SC_RANDOM_CASES9 + 4 * pick));
}

void psp_func_0006A9C4() {
    psp_cpu.gpr[PSP_V0] = psp_cpu.gpr[PSP_S0];
    psp_frame_leave(32, 4, 0, 16);
    psp_return();
}

namespace {

// A case of a random switch: s0 placed with group g, s0 = the result.
bool random_case(uint32_t layer, uint32_t group, uint32_t ret) {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t id = psp_s16(psp_read16(SC_EFFECT_ELEMENTS + 72 * group + r[PSP_S1]));
    if (place(r[PSP_S0], layer, id, ret)) return true;
    r[PSP_S0] = psp_v0();
    return false;
}
bool case_linked() {
    const uint32_t m = psp_read8(psp_cpu.gpr[PSP_S2] + play_context::play_state_record::PLAY_STATE);
    return m == 1 || m == 2;
}

} // namespace

#define SC_CASE9(fn, layer, group, ret) \
    void psp_func_##fn() {              \
        if (random_case(layer, group, ret)) return; \
        psp_func_0006A9C4();            \
    }
SC_CASE9(0006A7A0, 13, 1, 0x6A7C8)
SC_CASE9(0006A7D0, 13, 2, 0x6A7F8)
SC_CASE9(0006A800, 13, 3, 0x6A828)
SC_CASE9(0006A830, 13, 4, 0x6A858)
SC_CASE9(0006A860, 13, 5, 0x6A888)
SC_CASE9(0006A890, 13, 6, 0x6A8B8)
SC_CASE9(0006A968, 12, 0, 0x6A990)
SC_CASE9(0006A998, 14, 0, 0x6A9C0)
#undef SC_CASE9

void psp_func_0006A8C0() {
    const bool linked = case_linked();
    if (random_case(linked ? linked_layer() : 19, 0, linked ? 0x6A90C : 0x6A934)) return;
    enlarge(psp_cpu.gpr[PSP_S0]);
    psp_func_0006A9C4();
}

// ---- random lane: a0 object -----------------------------------------------------------------------------
void psp_func_0006AA54() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], object = r[PSP_A0];
    psp_set_args(sys::globals::RANDOM, 0, 8);
    if (psp_call_ret(sys::RANDOM_RANGE, 0x6AA94)) return;
    const uint32_t pick = psp_v0();
    psp_set_args(object, psp_s16(pick));
    if (psp_call_fn_ret(psp_func_0006A434, 0x6AAA8)) return;
    const uint32_t o = psp_v0();
    if (row_selector() != 0 && ((pick & 0xFFFF) == 0 || (pick & 0xFFFF) == 8)) {
        psp_set_args(0, 4);
        if (psp_call_fn_ret(psp_func_0006A434, 0x6AAD0)) return;
        const uint32_t m = psp_v0();
        if (psp_read8(sc_context() + play_context::play_context::CONFIG_SPAWNER_BYTE) == 0) size_to(o, m);
        if (m != 0) {
            psp_set_args(psp_read32(gfx_bundles::globals::LAYER_TABLE +
                                    4 * psp_read8(m + gfx_display::display_object::LT_LAYER)),
                         m);
            if (psp_call_ret(gfx_display::UNLINK_OBJECT, 0x6AB44)) return;
        } else {
            sc_guard(SC_GUARD_NO_OBJECT, "an effect size measure without a display object; no resize");
        }
    }
    r[PSP_V0] = o;
    psp_return_to(ra);
}

// ---- kind dispatch: a0 object, a1 lane, a2 kind ----------------------------------------------------------
namespace {

// The three steps of the keyed spawners: the kind's handler, the option's
// placement, or the spawner's own layer with group g.
struct Keyed {
    uint32_t lookup_ret, handler_ret, option_ret, place_ret;
    uint32_t layer, group;
};

void keyed(const Keyed& k, uint32_t kind) {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], object = r[PSP_A0], lane = psp_s16(r[PSP_A1]);
    if (kind != 0) {
        psp_set_args(play_timed::globals::LOOKS, kind, 108);
        if (psp_call_ret(inlined::INDEX_BY_KEY, k.lookup_ret)) return;
        const uint32_t handler = psp_read32(play_timed::globals::LOOKS + 12 * psp_v0() + 4);
        psp_set_args(object, lane);
        if (psp_call_ret(handler, k.handler_ret)) return;
    } else if (psp_read8(sc_context() + play_context::play_context::CONFIG_SPAWNER_BYTE) != 0) {
        psp_set_args(object, lane);
        if (psp_call_fn_ret(psp_func_0006A434, k.option_ret)) return;
    } else {
        if (place(object, k.layer, element(k.group, lane), k.place_ret)) return;
    }
    psp_return_to(ra);
}

} // namespace

void psp_func_0006ABD4() { keyed({0x6AC14, 0x6AC34, 0x6AC5C, 0x6ACB8, 13, 1}, psp_cpu.gpr[PSP_A2]); }
void psp_func_0006B01C() {
    keyed({0x6B068, 0x6B088, 0x6B0A4, 0x6B0F4, 14, 0},
          psp_read32(sc_context() + play_context::play_context::STATE_FLAG_RECORD));
}
void psp_func_0006B130() {
    keyed({0x6B17C, 0x6B19C, 0x6B1B8, 0x6B208, 15, 0},
          psp_read32(sc_context() + play_context::play_context::STATE_FLAG_RECORD));
}

void psp_func_0006ACCC() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    r[PSP_A1] = psp_s16(r[PSP_A1]);
    r[PSP_A2] = psp_read32(sc_context() + play_context::play_context::STATE_FLAG_RECORD);
    if (psp_call_fn_ret(psp_func_0006ABD4, 0x6ACF8)) return;
    psp_return_to(ra);
}

void psp_func_0006B110() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    r[PSP_A1] = psp_s16(r[PSP_A1]);
    if (psp_call_fn_ret(psp_func_0006B01C, 0x6B124)) return;
    psp_return_to(ra);
}

// ---- random placement with random size: a0 object, a1 lane ---------------------------------------------
//
// Frame (48 bytes): s0-s4 at +0..+16, ra at +20, f20 at +24, f22 at +28. The
// cases run in it with s0-s3 as in the nine-case switch and s4 = the
// random generator, and continue at the rescale 0x6AFA4 with a1 = the bits
// of its lower bound.
void psp_func_0006AD0C() {
    uint32_t* r = psp_cpu.gpr;
    psp_frame_enter(48, 5, 0, 20);
    psp_write_f32(r[PSP_SP] + 24, psp_cpu.fpr[20]);
    psp_write_f32(r[PSP_SP] + 28, psp_cpu.fpr[22]);
    r[PSP_S0] = r[PSP_A0];
    r[PSP_S3] = (uint32_t)row_selector();
    r[PSP_S1] = lane_offset(r[PSP_A1]);
    r[PSP_S2] = sc_context() + play_context::play_context::STATE;
    r[PSP_S4] = sys::globals::RANDOM;
    psp_set_args(sys::globals::RANDOM, 0, 7);
    if (psp_call_ret(sys::RANDOM_RANGE, 0x6AD68)) return;
    const uint32_t pick = psp_v0();
    if (pick >= 8) {
        psp_func_0006AFA0();
        return;
    }
    psp_dispatch(psp_read32(SC_RANDOM_CASES8 + 4 * pick));
}

void psp_func_0006AFA0() {
    psp_cpu.gpr[PSP_A1] = kHalf;
    psp_func_0006AFA4();
}

void psp_func_0006AFA4() {
    uint32_t* r = psp_cpu.gpr;
    psp_cpu.fpr[20] = psp_u2f(r[PSP_A1]);
    psp_cpu.fpr[22] = 2.0f;
    const uint32_t rets[2] = {0x6AFC4, 0x6AFE4};
    const uint32_t fields[2] = {gfx_display::display_object::SCALE, gfx_display::display_object::SCALE_Y};
    for (int i = 0; i < 2; ++i) {
        psp_set_args(r[PSP_S4], 1);
        psp_cpu.fpr[12] = psp_cpu.fpr[20];
        psp_cpu.fpr[13] = psp_cpu.fpr[22];
        if (psp_call_ret(sys::RANDOM_RANGE_FLOAT, rets[i])) return;
        const uint32_t o = r[PSP_S0];
        if (o != 0) {
            psp_write_f32(o + fields[i], psp_read_f32(o + fields[i]) * psp_cpu.fpr[0]);
        } else if (i == 0) {
            sc_guard(SC_GUARD_NO_OBJECT, "an effect placement without a display object; no rescale");
        }
    }
    r[PSP_V0] = r[PSP_S0];
    const uint32_t sp = r[PSP_SP];
    psp_cpu.fpr[20] = psp_read_f32(sp + 24);
    psp_cpu.fpr[22] = psp_read_f32(sp + 28);
    psp_frame_leave(48, 5, 0, 20);
    psp_return();
}

#define SC_CASE8(fn, layer, group, ret)             \
    void psp_func_##fn() {                          \
        if (random_case(layer, group, ret)) return; \
        psp_cpu.gpr[PSP_A1] = kHalf;                \
        psp_func_0006AFA4();                        \
    }
SC_CASE8(0006ADAC, 13, 2, 0x6ADD4)
SC_CASE8(0006ADDC, 13, 3, 0x6AE04)
SC_CASE8(0006AE0C, 13, 4, 0x6AE34)
SC_CASE8(0006AE3C, 13, 5, 0x6AE64)
SC_CASE8(0006AE6C, 13, 6, 0x6AE94)
SC_CASE8(0006AF44, 12, 0, 0x6AF6C)
SC_CASE8(0006AF74, 14, 0, 0x6AF9C)
#undef SC_CASE8

void psp_func_0006AE9C() {
    const bool linked = case_linked();
    if (random_case(linked ? linked_layer() : 19, 0, linked ? 0x6AEE8 : 0x6AF10)) return;
    shrink(psp_cpu.gpr[PSP_S0]);
    psp_cpu.gpr[PSP_A1] = kHalf;
    psp_func_0006AFA4();
}

// ---- listed element: a0 object, a1 index ------------------------------------------------------------------
void psp_func_0006B224() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    const uint32_t id = psp_s16(psp_read16(SC_EFFECT_LIST + 2 * psp_s16(r[PSP_A1])));
    if (place(r[PSP_A0], 17, id, 0x6B268, kListPriority)) return;
    psp_return_to(ra);
}
