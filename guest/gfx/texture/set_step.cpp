// The texture set's per-frame step: wait for the list file, register its
// textures, wait until no texture of the registry is loading, copy the
// command stream, then run it and apply the placements to the texture
// objects every step. Beside it the system object's texture-set member,
// a list of owned sets removed one by one or all at once.
//
// The step keeps a 32-byte frame (s0-s3 at +0..+0x0C, ra at +0x10) and the
// set in s0; its pieces 0xBF3C (freeing the retired placements: s1 = the
// retired list, s2 = its head, s3 = the heap), 0xBF5C (apply, then leave)
// and 0xBF64 (the epilogue) run from it. Applying the placements keeps f20
// at +0, s0-s3 at +4..+0x10 and ra at +0x14 of its own 32-byte frame; its
// loop head 0xBCC8 runs with s0 = set, s1 = 2, s3 = placement, f20 = 1000.0
// and a1 = the placement's texture id.
#include "guest/gfx/texture/texture.h"
#include "guest/files/manager/exports.h"
#include "guest/inline/exports.h"
#include "guest/system/exports.h"

namespace {

constexpr uint32_t kStepFrame = 32, kStepRa = 16;
constexpr uint32_t kApplyFrame = 32, kApplyRa = 20;

enum : uint32_t { PL_TEXTURE = 6, PL_X = 8, PL_Y = 12, PL_Z = 16 };

void apply_leave() {
    uint32_t* r = psp_cpu.gpr;
    psp_cpu.fpr[20] = psp_read_f32(r[PSP_SP]);
    psp_frame_leave(kApplyFrame, 4, 4, kApplyRa);
    psp_return();
}

bool fm(uint32_t target, uint32_t key, uint32_t ret, uint32_t* v0 = nullptr) {
    uint32_t ignored;
    return tex_fm(target, key, ret, v0 ? v0 : &ignored);
}

} // namespace

// ---- apply the placements: a0 set ---------------------------------------------------------------------

void psp_func_0000BC90() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t set = r[PSP_A0];
    const uint32_t head = psp_read32(set + TS_ELEMENTS + LIST_HEAD);
    if (head == 0) {
        psp_return();
        return;
    }
    psp_frame_enter(kApplyFrame, 4, 4, kApplyRa);
    psp_write_f32(r[PSP_SP], psp_cpu.fpr[20]);
    r[PSP_S0] = set;
    r[PSP_S1] = 2;
    r[PSP_S3] = head;
    psp_cpu.fpr[20] = 1000.0f;
    r[PSP_A1] = psp_read16(head + PL_TEXTURE);
    psp_func_0000BCC8();
}

void psp_func_0000BCC8() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t set = r[PSP_S0];
    for (;;) {
        const uint32_t p = r[PSP_S3];
        psp_set_args(set + TS_TABLE, r[PSP_A1] & 0xFFFF);
        if (psp_call_ret(TEX_LIST_ENTRIES.find, 0xBCCC)) return;
        const uint32_t e = r[PSP_V0];
        const uint32_t rec = e != 0 ? psp_read32(e + TE_OBJECT) : 0;
        if (rec == 0) {
            tex_refuse(TEX_REFUSE_PLACEMENT, set, psp_read16(p + PL_TEXTURE));
        } else {
            psp_write_f32(rec + TO_SCREEN, psp_read_f32(p + PL_X) + psp_read_f32(set + TS_OFFSET));
            psp_write_f32(rec + TO_SCREEN + 4, psp_read_f32(p + PL_Y) + psp_read_f32(set + TS_OFFSET + 4));
            if (psp_read32(rec + TO_STATE) == r[PSP_S1]) {
                r[PSP_A0] = rec;
                if (psp_call_fn_ret(psp_func_0000A624, 0xBCD0)) return;
            }
            psp_write_f32(rec + TO_TRANSLATE + 8,
                          (psp_read_f32(p + PL_Z) + psp_read_f32(set + TS_OFFSET + 8)) / psp_cpu.fpr[20]);
            psp_write32(rec + TO_DRAW, psp_read32(set + TS_VISIBLE));
        }
        r[PSP_S3] = psp_read32(r[PSP_S3]);
        if (r[PSP_S3] == 0) break;
        r[PSP_A1] = psp_read16(r[PSP_S3] + PL_TEXTURE);
        psp_preempt_check();
    }
    apply_leave();
}

// ---- step: a0 set ------------------------------------------------------------------------------------------

void psp_func_0000BD58() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t s = r[PSP_A0];
    int32_t state = (int32_t)psp_read32(s + TS_STATE);
    if (state < 0 || state >= 4) {
        psp_return();
        return;
    }
    psp_frame_enter(kStepFrame, 4, 0, kStepRa);
    r[PSP_S0] = s;
    const uint32_t key = psp_read32(s + TS_KEY);
    if (state == 0) {
        uint32_t status;
        if (!fm(files_manager::STATUS, key, 0xBD5C, &status)) return;
        if (status == 0) {
            psp_frame_leave(kStepFrame, 4, 0, kStepRa);
            psp_return();
            return;
        }
        if (status != 1) {
            psp_write32(s + TS_STATE, 4);
            psp_frame_leave(kStepFrame, 4, 0, kStepRa);
            psp_return();
            return;
        }
        uint32_t size, data;
        if (!fm(files_manager::SIZE, key, 0xBD60, &size)) return;
        psp_write32(s + TS_FILE_SIZE, size);
        if (!fm(files_manager::DATA, key, 0xBD64, &data)) return;
        psp_write32(s + TS_FILE_DATA, data);
        psp_set_args(s + TS_HEADER, data, 8);
        if (psp_call_fn_ret(psp_import_000E4840, 0xBD68)) return;
        psp_set_args(s, data + 8, psp_read32(s + TS_PARAM), psp_read32(s + TS_PREFIX));
        if (psp_call_fn_ret(psp_func_0000B7F8, 0xBD6C)) return;
        if (r[PSP_V0] == 0) {
            if (!fm(files_manager::CLOSE, key, 0xBD70)) return;
            psp_frame_leave(kStepFrame, 4, 0, kStepRa);
            psp_return();
            return;
        }
        psp_write32(s + TS_STATE, 1);
        state = 1;
    }
    if (state == 1) {
        r[PSP_A0] = TEX_REGISTRY;
        if (psp_call_fn_ret(psp_func_0000B2F0, 0xBD74)) return;
        if (r[PSP_V0] != 0) {
            psp_frame_leave(kStepFrame, 4, 0, kStepRa);
            psp_return();
            return;
        }
        psp_write32(s + TS_STATE, 2);
        state = 2;
    }
    if (state == 2) {
        const uint32_t at = psp_read16(s + TS_STREAM_AT), size = psp_read32(s + TS_FILE_SIZE);
        const uint32_t n = size - at;
        uint32_t copy = 0;
        if (at <= size && !tex_heap_alloc(n, 0xBD78, &copy)) return;
        if (copy == 0) {
            // An offset past the file's end (n wraps to about 4 GiB) or no
            // room for the copy: the set fails instead of copying.
            tex_refuse(TEX_REFUSE_STREAM, s, at <= size ? n : at);
            if (!fm(files_manager::CLOSE, key, 0xBD7C)) return;
            psp_write32(s + TS_STATE, 4);
            psp_frame_leave(kStepFrame, 4, 0, kStepRa);
            psp_return();
            return;
        }
        psp_write32(s + TS_COMMANDS, copy);
        psp_set_args(copy, psp_read32(s + TS_FILE_DATA) + at, n);
        if (psp_call_fn_ret(psp_import_000E4840, 0xBD80)) return;
        psp_write32(s + TS_WAIT, 0);
        psp_write16(s + TS_CURSOR, 0);
        for (uint32_t i = 0; i < 3; ++i) psp_write_f32(s + TS_OFFSET + 4 * i, 0.0f);
        psp_write32(s + TS_VISIBLE, 1);
        if (!fm(files_manager::CLOSE, key, 0xBD84)) return;
        psp_write32(s + TS_STATE, 3);
    }
    // State 3.
    if (psp_read32(s + TS_RUNNING) == 0) {
        psp_func_0000BF5C();
        return;
    }
    if (const uint32_t wait = psp_read32(s + TS_WAIT); wait != 0) {
        psp_write32(s + TS_WAIT, wait - 1);
        psp_func_0000BF5C();
        return;
    }
    r[PSP_A0] = s;
    if (psp_call_fn_ret(psp_func_0000BB6C, 0xBD88)) return;
    r[PSP_S1] = s + TS_RETIRED;
    r[PSP_A0] = r[PSP_S1];
    r[PSP_S2] = psp_read32(s + TS_RETIRED + LIST_HEAD);
    r[PSP_S3] = sys::globals::HEAP;
    psp_func_0000BF3C();
}

void psp_func_0000BF3C() {
    uint32_t* r = psp_cpu.gpr;
    while (r[PSP_S2] != 0) {
        psp_set_args(r[PSP_S1], r[PSP_S2]);
        if (psp_call_ret(inlined::TEXTURE_SET_LIST_REMOVE, 0xBF40)) return;
        psp_set_args(r[PSP_S3], r[PSP_S2]);
        if (psp_call_ret(sys::HEAP_DELETE, 0xBF44)) return;
        r[PSP_S2] = psp_read32(r[PSP_S1] + LIST_HEAD);
        psp_preempt_check();
    }
    psp_func_0000BF5C();
}

void psp_func_0000BF5C() {
    uint32_t* r = psp_cpu.gpr;
    r[PSP_A0] = r[PSP_S0];
    if (psp_call_fn_ret(psp_func_0000BC90, 0xBF60)) return;
    psp_func_0000BF64();
}

void psp_func_0000BF64() {
    psp_frame_leave(kStepFrame, 4, 0, kStepRa);
    psp_return();
}

// ---- the texture-set member ----------------------------------------------------------------------------

void psp_func_0000BFA0() {
    const uint32_t m = psp_cpu.gpr[PSP_A0];
    psp_write32(m + TM_VTABLE, TM_CLASS);
    for (uint32_t i = 0; i < 4; ++i) psp_write32(m + TM_LIST + 4 * i, 0);
    psp_cpu.gpr[PSP_V0] = m;
    psp_return();
}

void psp_func_0000BFC4() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t m = r[PSP_A0], flags = r[PSP_A1];
    if (m == 0) {
        psp_return();
        return;
    }
    psp_write32(m + TM_VTABLE, TM_CLASS);
    if ((flags & 1) != 0) {
        psp_frame_enter(16, 0, 0, 12);
        if (!tex_heap_free(m, 0xBFC8)) return;
        psp_frame_leave(16, 0, 0, 12);
    }
    psp_return();
}

void psp_func_0000C000() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t m = r[PSP_A0], size = r[PSP_A2];
    psp_write16(m + TM_ARENA, r[PSP_A1]);
    const uint32_t id = psp_read16(m + TM_ARENA);
    psp_frame_enter(16, 0, 0, 12);
    if (id != 0xFFFF) {
        psp_set_args(sys::globals::HEAP, id, size);
        if (psp_call_ret(sys::HEAP_CREATE_POOL_ARENA, 0xC004)) return;
    }
    psp_write32(m + TM_WORD, 0);
    psp_write32(m + TM_ON, 1);
    psp_frame_leave(16, 0, 0, 12);
    psp_return();
}

// Remove: a0 member, a1 node. A node without a set is unlinked and freed
// without a release, so nothing is read through address 0.
void psp_func_0000C054() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t m = r[PSP_A0], node = r[PSP_A1];
    psp_frame_enter(16, 0, 0, 12);
    const uint32_t set = node != 0 ? psp_read32(node + TSN_SET) : 0;
    if (set == 0) {
        tex_refuse(TEX_REFUSE_NO_SET, node, 0);
    } else {
        r[PSP_A0] = set;
        if (psp_call_fn_ret(psp_func_0000B594, 0xC058)) return;
        const uint32_t vt = psp_read32(set + TS_VTABLE);
        const uint32_t adjust = (uint32_t)(int32_t)(int16_t)psp_read16(vt + 8);
        psp_set_args(set + adjust, 3);
        if (psp_call_ret(psp_read32(vt + 12), 0xC05C)) return;
        psp_write32(node + TSN_SET, 0);
    }
    psp_set_args(m + TM_LIST, node);
    if (psp_call_ret(inlined::TEXTURE_SET_LIST_REMOVE, 0xC060)) return;
    if (node != 0 && !tex_heap_free(node, 0xC064)) return;
    psp_frame_leave(16, 0, 0, 12);
    psp_return();
}

// Clear: a0 member. 16-byte frame, s0 at +0, ra at +4.
void psp_func_0000C0DC() {
    uint32_t* r = psp_cpu.gpr;
    psp_frame_enter(16, 1, 0, 4);
    r[PSP_S0] = r[PSP_A0];
    r[PSP_A1] = psp_read32(r[PSP_S0] + TM_LIST + LIST_HEAD);
    psp_func_0000C0FC();
}

void psp_func_0000C0FC() {
    uint32_t* r = psp_cpu.gpr;
    while (r[PSP_A1] != 0) {
        r[PSP_A0] = r[PSP_S0];
        if (psp_call_fn_ret(psp_func_0000C054, 0xC100)) return;
        r[PSP_A1] = psp_read32(r[PSP_S0] + TM_LIST + LIST_HEAD);
        psp_preempt_check();
    }
    psp_func_0000C110();
}

void psp_func_0000C110() {
    psp_frame_leave(16, 1, 0, 4);
    psp_return();
}

// Pending: a1 node; v0 = 1 while its set is not loaded.
void psp_func_0000C2B8() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t node = r[PSP_A1];
    psp_frame_enter(16, 0, 0, 12);
    r[PSP_A0] = psp_read32(node + TSN_SET);
    if (psp_call_fn_ret(psp_func_0000B788, 0xC2BC)) return;
    psp_frame_leave(16, 0, 0, 12);
    psp_return();
}
