// The graphics bundle: construction and destruction, the five load
// operations, the load state machine run once per frame, update and draw of
// its display list, release of the package and the small accessors.
//
// The load step runs in a 16-byte frame: s0 at sp+0 (the bundle), s1 at
// sp+4 (the upload flag), ra at sp+8; its two exits pop that frame. The
// animation search keeps s0 (bundle), s1 (name) and s2 (index) at sp+0,
// sp+4, sp+8 and ra at sp+12; its loop head resumes from them.
#include "guest/gfx/bundles/bundles.h"
#include "guest/crt/exports.h"
#include "guest/gfx/display/exports.h"
#include "guest/menus/screen8/exports.h"
#include "guest/system/exports.h"

void psp_func_000644DC(); void psp_func_0006455C(); void psp_func_000643B8(); void psp_func_00064434();
void psp_func_0006446C(); void psp_func_00064290(); void psp_func_000642D0();
void psp_func_00067448();

namespace {

bool clear_slots(uint32_t bundle, uint32_t ret) {
    if (psp_fw_memset(bundle + GB_SLOTS, 0, GB_SLOTS_BYTES, ret)) return false;
    return !psp_fw_memset(bundle + GB_COUNTS, 0, GB_COUNTS_BYTES, ret + 4);
}

// What a load or a release leaves behind is emptied, so that a release
// gives back only what the current load took.
bool empty_package_fields(uint32_t bundle, uint32_t ret) {
    psp_write32(bundle + GB_ELEMENTS, 0);
    psp_write32(bundle + GB_INDEX, 0);
    psp_write8(bundle + GB_UPLOAD, 0);
    return clear_slots(bundle, ret);
}

uint32_t arena_used(uint32_t arena_id, uint32_t ret) {
    if (arena_id == BD_ARENA_CURRENT) {
        if (psp_call_ret(sys::HEAP_CURRENT_ARENA, ret, {sys::globals::HEAP})) return 0;
    } else {
        if (psp_call_ret(sys::HEAP_FIND_ARENA, ret, {sys::globals::HEAP, arena_id})) return 0;
    }
    if (psp_call_ret(sys::ARENA_BYTES_USED, ret + 4, {psp_v0()})) return 0;
    return psp_v0();
}

struct LoadOp {
    uint32_t address;
    bool member;
    psp_fn opener;
};

// One load operation: plain loads take (a1 path, a2 depth, a3 request
// arena, t0 block arena), member loads (a1 archive key, a2 name, a3 depth,
// t0 request arena, t1 block arena).
void load(const LoadOp& op) {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    const uint32_t bundle = r[PSP_A0];
    const uint32_t base = op.address;
    uint32_t archive = 0, name, depth, req, block;
    if (op.member) {
        archive = r[PSP_A1]; name = r[PSP_A2]; depth = r[PSP_A3]; req = r[PSP_T0]; block = r[PSP_T1];
        if (archive == 0) {
            if (psp_call_fn_ret(psp_func_00063AEC, base + 4, {bundle, name, depth, BD_ARENA_CURRENT, BD_ARENA_CURRENT}))
                return;
            r[PSP_RA] = ra;
            psp_return();
            return;
        }
    } else {
        name = r[PSP_A1]; depth = r[PSP_A2]; req = r[PSP_A3]; block = r[PSP_T0];
    }
    req &= 0xFFFF;
    block &= 0xFFFF;
    const uint32_t arena = block == BD_ARENA_CURRENT ? req : block;
    psp_write16(bundle + GB_ARENA, (uint16_t)arena);
    if (!empty_package_fields(bundle, base + 8)) return;
    if (!op.member && name == 0) {
        // Nothing to open: the request key stays 0, which no request has,
        // so the load step ends the load as a missing package.
        bd_refuse(BD_REFUSE_NO_PATH, bundle, 0);
        psp_write16(bundle + GB_REQ_ARENA, (uint16_t)req);
        psp_write16(bundle + GB_BLOCK_ARENA, (uint16_t)arena);
        psp_write32(bundle + GB_KEY, 0);
    } else if (op.member) {
        if (psp_call_fn_ret(op.opener, base + 16, {bundle, archive, name, req, arena})) return;
    } else {
        if (psp_call_fn_ret(op.opener, base + 16, {bundle, name, req, arena})) return;
    }
    if (psp_call_ret(sys::HEAP_ALLOC_IN, base + 20, {sys::globals::HEAP, PD_SIZE, 4, arena})) return;
    const uint32_t desc = psp_v0();
    if (desc == 0) bd_refuse(BD_REFUSE_DESCRIPTOR, bundle, arena);
    psp_write32(bundle + GB_DESC, desc);
    psp_write32(bundle + GB_STATE, GB_OPENING);
    psp_write32(bundle + GB_DEPTH, depth & 0xFFFF);
    const uint32_t sys = arena_used(BD_ARENA_SYSTEM, base + 24);
    if (psp_cpu.unwind) return;
    psp_write32(bundle + GB_SYS_COST, sys);
    const uint32_t own = arena_used(arena, base + 32);
    if (psp_cpu.unwind) return;
    psp_write32(bundle + GB_ARENA_COST, own);
    r[PSP_V0] = psp_read32(bundle + GB_DESC);
    r[PSP_RA] = ra;
    psp_return();
}

} // namespace

bool bd_end_empty(uint32_t bundle, uint32_t ret) {
    if (!clear_slots(bundle, ret)) return false;
    const uint32_t desc = psp_read32(bundle + GB_DESC);
    if (desc != 0) {
        for (uint32_t off = 0; off < PD_SIZE; off += 4) psp_write32(desc + off, 0);
        psp_write32(desc + PD_KEY, psp_read32(bundle + GB_KEY));
    }
    psp_write32(bundle + GB_STATE, GB_LOADED);
    return true;
}

// bundle_post_construct
void psp_func_00063A28() { psp_return(); }

// bundle_construct: a0 = 0xC60 bytes; v0 = a0.
void psp_func_00063A30() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    const uint32_t bundle = r[PSP_A0];
    if (psp_call_fn_ret(psp_func_00064588, 0x00063A34, {bundle})) return;
    psp_write32(BD_STEP_AMOUNT, 32);
    psp_write32(BD_STEP_SCALE, 0x42000000u);  // 32.0
    psp_write32(BD_STEP_FACTOR, 0x3F800000u); // 1.0
    if (psp_call_ret(gfx_display::SET_SOUND_HOOK, 0x00063A38, {bundle, menus_screen8::PLAY_SOUND_CUE})) return;
    if (psp_call_fn_ret(psp_func_00063A28, 0x00063A3C, {bundle})) return;
    if (!empty_package_fields(bundle, 0x00063A40)) return;
    r[PSP_V0] = bundle;
    r[PSP_RA] = ra;
    psp_return();
}

// bundle_destroy: a0 = bundle or 0, a1 = flags.
void psp_func_00063A98() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    const uint32_t bundle = r[PSP_A0], flags = r[PSP_A1];
    if (bundle != 0) {
        if (psp_call_ret(gfx_display::DESTROY_BUNDLE_LEVEL, 0x00063A9C, {bundle, 0})) return;
        if (flags & 1) {
            if (psp_call_ret(sys::HEAP_DELETE, 0x00063AA0, {sys::globals::HEAP, bundle})) return;
        }
    }
    r[PSP_RA] = ra;
    psp_return();
}

void psp_func_00063AEC() { load({0x00063AEC, false, psp_func_00066C68}); }
void psp_func_00063BF0() { load({0x00063BF0, true, psp_func_00066CC4}); }
void psp_func_00063E34() { load({0x00063E34, true, psp_func_00066D8C}); }
void psp_func_00063F74() { load({0x00063F74, false, psp_func_00066DF8}); }
void psp_func_00064078() { load({0x00064078, true, psp_func_00066E54}); }

// bundle_update and bundle_draw.
void psp_func_000641C0() {
    const uint32_t ra = psp_cpu.gpr[PSP_RA];
    if (psp_call_ret(gfx_display::STEP_LIST, 0x000641C4)) return;
    psp_cpu.gpr[PSP_RA] = ra;
    psp_return();
}
void psp_func_000641DC() {
    const uint32_t ra = psp_cpu.gpr[PSP_RA];
    if (psp_call_ret(gfx_display::DRAW_LIST, 0x000641E0)) return;
    psp_cpu.gpr[PSP_RA] = ra;
    psp_return();
}

// bundle_load_step: a0 = bundle, a1 = upload flag; v0 = 1 once loaded.
void psp_func_000641F8() {
    uint32_t* r = psp_cpu.gpr;
    psp_frame_enter(16, 2, 0, 8);
    r[PSP_S0] = r[PSP_A0];
    r[PSP_S1] = r[PSP_A1] & 0xFF;
    const uint32_t bundle = r[PSP_S0];
    const uint32_t state = psp_read32(bundle + GB_STATE);
    if (state == GB_LOADED) { psp_func_00064290(); return; }
    if (state == GB_OPENING) {
        // A load without a descriptor (no room for it, or for a block) has
        // nothing to parse into: it ends as a missing package.
        if (psp_read32(bundle + GB_DESC) == 0) {
            if (!bd_end_empty(bundle, 0x00064230)) return;
            psp_func_00064290();
            return;
        }
        if (psp_call_fn_ret(psp_func_00066EBC, 0x000641FC, {bundle})) return;
        const uint32_t index = psp_v0();
        // The fetch ended the load itself when a block had no room.
        if (psp_read32(bundle + GB_STATE) == GB_LOADED) { psp_func_00064290(); return; }
        if (psp_call_fn_ret(psp_func_000679D4, 0x00064200, {bundle})) return;
        if (psp_v0() == 1) {
            if (!bd_end_empty(bundle, 0x00064204)) return;
            psp_func_00064290();
            return;
        }
        if (index == 0) { psp_func_000642D0(); return; }
        const uint32_t desc = psp_read32(bundle + GB_DESC);
        if (psp_call_fn_ret(psp_func_00067070, 0x0006420C, {bundle, desc, index})) return;
        if (psp_call_fn_ret(psp_func_00067448, 0x00064210, {bundle, desc})) return;
        psp_write32(bundle + GB_STATE, GB_READING);
        psp_func_000642D0();
        return;
    }
    if (state != GB_READING) { psp_func_000642D0(); return; }
    if (psp_read8(shell::globals::HOLD_FLAGS) & 0x02) {
        psp_func_000642D0();
        return;
    }
    if (psp_call_fn_ret(psp_func_0006720C, 0x00064214, {bundle, psp_read32(bundle + GB_DESC)})) return;
    if (psp_v0() != 0) { psp_func_000642D0(); return; }
    const uint32_t upload = r[PSP_S1];
    psp_write8(bundle + GB_UPLOAD, (uint8_t)upload);
    if (upload != 0) {
        if (psp_call_fn_ret(psp_func_000674BC, 0x00064218, {bundle})) return;
    }
    if (psp_call_fn_ret(psp_func_000678D4, 0x0006421C, {bundle})) return;
    const uint32_t sys = arena_used(BD_ARENA_SYSTEM, 0x00064220);
    if (psp_cpu.unwind) return;
    psp_write32(bundle + GB_SYS_COST, sys - psp_read32(bundle + GB_SYS_COST));
    const uint32_t own = arena_used(psp_read16(bundle + GB_ARENA), 0x00064228);
    if (psp_cpu.unwind) return;
    psp_write32(bundle + GB_ARENA_COST, own - psp_read32(bundle + GB_ARENA_COST));
    psp_write32(bundle + GB_STATE, GB_LOADED);
    psp_func_00064290();
}

// The load step's exits: v0 = 1 and v0 = 0.
void psp_func_00064290() {
    psp_cpu.gpr[PSP_V0] = 1;
    psp_frame_leave(16, 2, 0, 8);
    psp_return();
}
void psp_func_000642D0() {
    psp_cpu.gpr[PSP_V0] = 0;
    psp_frame_leave(16, 2, 0, 8);
    psp_return();
}

// bundle_data
void psp_func_000643B8() {
    psp_cpu.gpr[PSP_V0] = psp_read32(psp_cpu.gpr[PSP_A0] + GB_DESC);
    psp_return();
}

// bundle_find_animation: a1 = name; v0 = index or -1.
void psp_func_00064434() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t desc = psp_read32(r[PSP_A0] + GB_DESC);
    // A load that had no room for its descriptor holds no animations.
    if (desc == 0 || (int32_t)psp_read32(desc + PD_ANIMS) <= 0) {
        r[PSP_V0] = 0xFFFFFFFFu;
        psp_return();
        return;
    }
    psp_frame_enter(16, 3, 0, 12);
    r[PSP_S0] = r[PSP_A0];
    r[PSP_S1] = r[PSP_A1];
    r[PSP_S2] = 0;
    psp_func_0006446C();
}

// Its loop head: s0 bundle, s1 name, s2 index.
void psp_func_0006446C() {
    uint32_t* r = psp_cpu.gpr;
    for (;;) {
        const uint32_t desc = psp_read32(r[PSP_S0] + GB_DESC);
        const uint32_t entry = psp_read32(desc + PD_ENTRIES) + PK_ENTRY_BYTES * r[PSP_S2];
        if (psp_call_ret(crt::STRCMP, 0x00064470, {r[PSP_S1], entry})) return;
        if (psp_v0() == 0) {
            r[PSP_V0] = (uint32_t)(int32_t)(int16_t)r[PSP_S2];
            break;
        }
        const uint32_t again = psp_read32(r[PSP_S0] + GB_DESC);
        r[PSP_S2] += 1;
        if ((int32_t)r[PSP_S2] >= (int32_t)psp_read32(again + PD_ANIMS)) {
            r[PSP_V0] = 0xFFFFFFFFu;
            break;
        }
        psp_preempt_check();
    }
    psp_frame_leave(16, 3, 0, 12);
    psp_return();
}

// bundle_animation_length: a1 = animation index.
void psp_func_000644DC() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t desc = psp_read32(r[PSP_A0] + GB_DESC);
    if (desc == 0) {
        r[PSP_V0] = 0;
        psp_return();
        return;
    }
    r[PSP_A2] = r[PSP_A1];
    r[PSP_A1] = desc;
    psp_func_000676B8();
}

// bundle_release
void psp_func_000644FC() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    const uint32_t bundle = r[PSP_A0];
    if (psp_read32(bundle + GB_DESC) != 0) {
        if (psp_read8(bundle + GB_UPLOAD) != 0) {
            if (psp_call_fn_ret(psp_func_0006751C, 0x00064500, {bundle})) return;
        }
        if (psp_call_fn_ret(psp_func_000678F8, 0x00064504, {bundle})) return;
        const uint32_t desc = psp_read32(bundle + GB_DESC);
        if (desc != 0) {
            if (psp_call_ret(sys::HEAP_DELETE, 0x00064508, {sys::globals::HEAP, desc})) return;
            psp_write32(bundle + GB_DESC, 0);
        }
        if (!empty_package_fields(bundle, 0x0006450C)) return;
    }
    r[PSP_RA] = ra;
    psp_return();
}

// bundle_bind_slot: a1 = slot, a2 = file-cache key.
void psp_func_0006455C() {
    uint32_t* r = psp_cpu.gpr;
    const int32_t slot = (int32_t)(int16_t)r[PSP_A1];
    const uint32_t bundle = r[PSP_A0];
    if (slot < 0 || slot >= (int32_t)GB_SLOT_COUNT) {
        bd_refuse(BD_REFUSE_SLOT, bundle, (uint32_t)slot);
    } else {
        psp_write32(bundle + GB_SLOTS + 4u * (uint32_t)slot, r[PSP_A2]);
        const uint32_t count = bundle + GB_COUNTS + 2u * (uint32_t)slot;
        psp_write16(count, (uint16_t)(psp_read16(count) + 1));
    }
    psp_return();
}

// bundle_base_init: v0 = a0.
void psp_func_00064588() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    const uint32_t bundle = r[PSP_A0];
    if (psp_call_fn_ret(psp_func_00067A2C, 0x0006458C, {bundle})) return;
    r[PSP_V0] = bundle;
    r[PSP_RA] = ra;
    psp_return();
}
