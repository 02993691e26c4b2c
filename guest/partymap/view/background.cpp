// The map background: one picture of its own bundle behind the map's
// layers, selected by id, loaded over several frames, scrolled against the
// party's move at its own rate and placed from the view position's corner.
// Every call-return point and branch target is an entry that runs on from
// the registers and the frame each function keeps.
#include "guest/partymap/view/view.h"
#include "guest/files/manager/exports.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/gfx/display/exports.h"
#include "guest/inline/exports.h"
#include "guest/system/exports.h"

using namespace mv;

namespace {

float& f(int n) { return psp_cpu.fpr[n]; }

// A background id as an index of the name and factor tables.
uint32_t background_id(uint32_t id) {
    if (id < MAP_COUNT) return id;
    build_guard(BGUARD_BACKGROUND_ID, "a background id past the six backgrounds counts as 0");
    return 0;
}

// The sprite at its 16-bit position.
void set_sprite_position(uint32_t sprite, float x, float y) {
    psp_write16(sprite + 484, psp_trunc_w_s(x));
    psp_write16(sprite + 486, psp_trunc_w_s(y));
}

// The placement of a corner in pixels.
float pixel_x(uint32_t bg, float cx) { return (cx * psp_read_f32(bg + BG_FX)) * -16.0f; }
float pixel_y(uint32_t bg, float cy) { return (psp_read_f32(bg + BG_FY) * cy) * -16.0f; }

} // namespace

// Constructor: a2 the record across the word store.
void psp_func_0009EAC8() {
    uint32_t* r = psp_cpu.gpr;
    psp_frame_enter(16, 0, 0, 0);
    r[PSP_A2] = r[PSP_A0];
    psp_set_args(r[PSP_A2] + BG_FLAGS, 0, r[PSP_A2]);
    if (psp_call_ret(inlined::STORE_WORD, 0x9EAE0)) return;
    psp_at_0009EAE0();
}
void psp_at_0009EAE0() {
    uint32_t* r = psp_cpu.gpr;
    psp_write32(r[PSP_A2] + BG_BUNDLE, 0);
    psp_write8(r[PSP_A2] + BG_ID, 0);
    r[PSP_V0] = r[PSP_A2];
    psp_frame_leave(16, 0, 0, 0);
    psp_return();
}

// Release: s0 the record; 16-byte frame, s0 +0, ra +4.
namespace {
void release_body(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    switch (entry) {
    case 0x9EAF8:
        psp_frame_enter(16, 1, 0, 4);
        r[PSP_S0] = r[PSP_A0];
        if (psp_read32(r[PSP_S0] + BG_BUNDLE) == 0) goto done;
        r[PSP_A0] = psp_read32(r[PSP_S0] + BG_BUNDLE);
        if (psp_call_ret(gfx_bundles::RELEASE, 0x9EB10)) return;
        [[fallthrough]];
    case 0x9EB10:
        psp_set_args(psp_read32(r[PSP_S0] + BG_BUNDLE), 3);
        if (psp_call_ret(gfx_bundles::DESTROY, 0x9EB24)) return;
        [[fallthrough]];
    case 0x9EB24:
        psp_write32(r[PSP_S0] + BG_BUNDLE, 0);
        [[fallthrough]];
    case 0x9EB28:
    done:
        psp_frame_leave(16, 1, 0, 4);
        psp_return();
        return;
    default: psp_unresumable_entry(entry);
    }
}

// Deleting destructor: s0 the flags, s1 the record; s0 +0, s1 +4, ra +8.
void dtor_body(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    switch (entry) {
    case 0x9EB38:
        psp_frame_enter(16, 2, 0, 8);
        r[PSP_S0] = r[PSP_A1];
        r[PSP_S1] = r[PSP_A0];
        if (r[PSP_S1] == 0) goto done;
        if (psp_call_fn_ret(psp_func_0009EAF8, 0x9EB5C)) return;
        [[fallthrough]];
    case 0x9EB5C:
        if (r[PSP_S0] & 1) {
            psp_set_args(sys::globals::HEAP, r[PSP_S1]);
            if (psp_call_ret(sys::HEAP_DELETE, 0x9EB74)) return;
        }
        [[fallthrough]];
    case 0x9EB74:
    done:
        psp_frame_leave(16, 2, 0, 8);
        psp_return();
        return;
    default: psp_unresumable_entry(entry);
    }
}

// Select: t0 the record + 32 across the flag calls. 0x9EBC8 is the join
// after the package hash, a0 the record.
void select_body(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    switch (entry) {
    case 0x9EB88:
        psp_frame_enter(16, 0, 0, 0);
        r[PSP_T0] = r[PSP_A0] + BG_FLAGS;
        psp_write8(r[PSP_A0] + BG_ID, background_id(r[PSP_A1] & 0xFF));
        if (r[PSP_A2] != 0) psp_write32(r[PSP_A0] + BG_HASH, r[PSP_A2]);
        [[fallthrough]];
    case 0x9EBC8:
        psp_write32(r[PSP_T0] - BG_FLAGS + BG_SPRITE, 0);
        psp_set_args(r[PSP_T0], 1, 1);
        if (psp_call_ret(inlined::SET_FLAGS32, 0x9EBA0)) return;
        [[fallthrough]];
    case 0x9EBA0:
        psp_set_args(r[PSP_T0], 2, 0);
        if (psp_call_ret(inlined::SET_FLAGS32, 0x9EBB8)) return;
        [[fallthrough]];
    case 0x9EBB8:
        psp_frame_leave(16, 0, 0, 0);
        psp_return();
        return;
    default: psp_unresumable_entry(entry);
    }
}

// Update, a leaf on a0 the record: 0x9EC00 the dx > 0 test, 0x9EC20 and
// 0x9EC40 the dy tests, 0x9EC60 the sprite, 0x9EC8C the return.
void update_body(uint32_t entry) {
    const uint32_t bg = psp_cpu.gpr[PSP_A0];
    auto move = [bg](uint32_t at, uint32_t factor, bool add) {
        const float v = psp_read_f32(bg + at), k = psp_read_f32(bg + factor);
        psp_write_f32(bg + at, add ? k + v : v - k);
    };
    switch (entry) {
    case 0x9EBD4:
        if (psp_read_f32(bg + BG_DX) < 0.0f) move(BG_X, BG_FX, true);
        [[fallthrough]];
    case 0x9EC00:
        if (psp_read_f32(bg + BG_DX) > 0.0f) move(BG_X, BG_FX, false);
        [[fallthrough]];
    case 0x9EC20:
        if (psp_read_f32(bg + BG_DY) < 0.0f) move(BG_Y, BG_FY, true);
        [[fallthrough]];
    case 0x9EC40:
        if (psp_read_f32(bg + BG_DY) > 0.0f) move(BG_Y, BG_FY, false);
        [[fallthrough]];
    case 0x9EC60:
        if (const uint32_t sprite = psp_read32(bg + BG_SPRITE); sprite != 0)
            set_sprite_position(sprite, psp_read_f32(bg + BG_X), psp_read_f32(bg + BG_Y));
        [[fallthrough]];
    case 0x9EC8C: psp_return(); return;
    default: psp_unresumable_entry(entry);
    }
}

// Step and draw: the bundle when there is one; a0 the record.
void bundle_body(uint32_t entry, uint32_t start, uint32_t target, uint32_t ret) {
    uint32_t* r = psp_cpu.gpr;
    if (entry == start) {
        psp_frame_enter(16, 0, 0, 0);
        const uint32_t bundle = psp_read32(r[PSP_A0] + BG_BUNDLE);
        if (bundle != 0) {
            r[PSP_A0] = bundle;
            if (psp_call_ret(target, ret)) return;
        }
    } else if (entry != ret) {
        psp_unresumable_entry(entry);
    }
    psp_frame_leave(16, 0, 0, 0);
    psp_return();
}

// Loader: 16-byte frame, +0 a 0 across the allocation, s0 +4, s1 +8, ra
// +12; s0 the record, s1 the new bundle and later the answer.
void loader_body(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    switch (entry) {
    case 0x9ECD8:
        psp_frame_enter(16, 2, 4, 12);
        r[PSP_S0] = r[PSP_A0];
        psp_set_args(files_manager::globals::FILE_MANAGER, psp_read32(r[PSP_S0] + BG_HASH));
        if (psp_call_ret(files_manager::STATUS, 0x9ECFC)) return;
        [[fallthrough]];
    case 0x9ECFC:
        if (r[PSP_V0] == 0) goto not_ready;
        if (psp_read32(r[PSP_S0] + BG_FLAGS) & 2) goto step;
        psp_write32(r[PSP_SP], 0);
        psp_set_args(sys::globals::HEAP, gfx_bundles::graphics_bundle::SIZE, 0);
        if (psp_call_ret(sys::HEAP_ALLOC, 0x9ED2C)) return;
        [[fallthrough]];
    case 0x9ED2C:
        r[PSP_S1] = r[PSP_V0];
        if (r[PSP_S1] == 0) {
            // Nothing to load into: no load starts, and the next call asks
            // the heap again.
            build_guard(BGUARD_NO_BUNDLE, "a picture bundle the heap could not supply is not loaded");
            goto not_ready;
        }
        r[PSP_A0] = r[PSP_S1];
        if (psp_call_ret(gfx_bundles::CONSTRUCT, 0x9ED40)) return;
        [[fallthrough]];
    case 0x9ED40:
    case 0x9ED44: {
        const uint32_t bg = r[PSP_S0];
        psp_write32(bg + BG_BUNDLE, r[PSP_S1]);
        const uint32_t id = background_id(psp_read8(bg + BG_ID));
        psp_set_args(r[PSP_S1], psp_read32(bg + BG_HASH), psp_read32(BG_NAMES + 4 * id), 0x1AC);
        r[PSP_T0] = 0x8001;
        r[PSP_T1] = 0xFFFF;
        if (psp_call_ret(gfx_bundles::LOAD_MEMBER, 0x9ED7C)) return;
    }
        [[fallthrough]];
    case 0x9ED7C:
        psp_set_args(r[PSP_S0] + BG_FLAGS, 2, 1);
        if (psp_call_ret(inlined::SET_FLAGS32, 0x9ED8C)) return;
        [[fallthrough]];
    case 0x9ED8C:
    case 0x9ED98:
    step: {
        const uint32_t bundle = psp_read32(r[PSP_S0] + BG_BUNDLE);
        if (bundle == 0) {
            // Released and not selected again: nothing to step.
            build_guard(BGUARD_NO_BUNDLE, "a picture bundle the heap could not supply is not loaded");
            goto not_ready;
        }
        psp_set_args(bundle, 0);
        if (psp_call_ret(gfx_bundles::LOAD_STEP, 0x9EDD4)) return;
    }
        [[fallthrough]];
    case 0x9EDD4:
        if (r[PSP_V0] == 0) goto not_ready;
        r[PSP_S1] = 1;
        if ((psp_read32(r[PSP_S0] + BG_FLAGS) & 1) == 0) goto done;
        psp_write32(r[PSP_S0] + BG_FLAGS, psp_read32(r[PSP_S0] + BG_FLAGS) & 0xFFFFFFFEu);
        psp_set_args(psp_read32(r[PSP_S0] + BG_BUNDLE), 0, 0, 0);
        if (psp_call_ret(gfx_display::CREATE_OBJECT, 0x9EDE8)) return;
        [[fallthrough]];
    case 0x9EDE8: {
        const uint32_t sprite = r[PSP_V0];
        psp_write32(r[PSP_S0] + BG_SPRITE, sprite);
        if (sprite == 0) {
            // No picture to set up: its fields are not written through 0.
            build_guard(BGUARD_NO_SPRITE, "a background picture that could not be made is not set up");
            goto factors;
        }
        psp_set_args(psp_read32(r[PSP_S0] + BG_BUNDLE), sprite, psp_read32(sprite + 112));
        if (psp_call_ret(gfx_display::UPDATE_OBJECT, 0x9EE24)) return;
    }
        [[fallthrough]];
    case 0x9EE24: {
        const uint32_t sprite = psp_read32(r[PSP_S0] + BG_SPRITE);
        psp_write16(sprite + 64, 40);
        psp_write16(sprite + 124, 11);
    }
    factors: {
        const uint32_t bg = r[PSP_S0], id = background_id(psp_read8(bg + BG_ID));
        psp_write32(bg + BG_FX, psp_read32(BG_FACTORS + 8 * id));
        psp_write32(bg + BG_FY, psp_read32(BG_FACTORS + 8 * id + 4));
        goto done;
    }
    case 0x9EE3C: goto done;
    default: psp_unresumable_entry(entry);
    }
not_ready:
    r[PSP_S1] = 0;
done:
    r[PSP_V0] = r[PSP_S1];
    psp_frame_leave(16, 2, 4, 12);
    psp_return();
}

// View corner, a leaf: a0 the output, a1 the record, f12/f13 the view
// position; f0 the corner's x and f1 its y as they are worked out. 0x9EE88
// clamps x to the top, 0x9EE8C starts y, 0x9EEA4 clamps y, 0x9EEBC stores,
// 0x9EED8 returns.
void corner_body(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    switch (entry) {
    case 0x9EE54:
        f(0) = 2.0f > f(12) ? 0.0f : f(12) - 2.0f;
        [[fallthrough]];
    case 0x9EE88:
        if (const float top = psp_read_f32(r[PSP_A1] + BG_W) - 4.0f; !(top > f(0))) f(0) = top - 1.0f;
        [[fallthrough]];
    case 0x9EE8C:
        f(1) = 2.0f > f(13) ? 0.0f : f(13) - 2.0f;
        [[fallthrough]];
    case 0x9EEA4:
        if (const float top = psp_read_f32(r[PSP_A1] + BG_H) - 4.0f; !(top > f(1))) f(1) = top - 1.0f;
        [[fallthrough]];
    case 0x9EEBC:
        psp_write_f32(r[PSP_A0], f(0));
        psp_write_f32(r[PSP_A0] + 4, f(1));
        [[fallthrough]];
    case 0x9EED8:
        // The constants come through a1 and a2.
        r[PSP_A1] = psp_f2u(4.0f);
        r[PSP_A2] = psp_f2u(2.0f);
        psp_return();
        return;
    default: psp_unresumable_entry(entry);
    }
}

// Offset step: 32-byte frame, the corner at +16/+20, ra at +24; a3 the record.
void offset_body(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    switch (entry) {
    case 0x9EEE4:
        psp_frame_enter(32, 0, 0, 24);
        r[PSP_A3] = r[PSP_A0];
        f(12) = psp_read_f32(r[PSP_A1]);
        f(13) = psp_read_f32(r[PSP_A1] + 4);
        psp_set_args(r[PSP_SP] + 16, r[PSP_A3], r[PSP_A2], r[PSP_A3]);
        if (psp_call_fn_ret(psp_func_0009EE54, 0x9EF04)) return;
        [[fallthrough]];
    case 0x9EF04: {
        const uint32_t bg = r[PSP_A3], sp = r[PSP_SP];
        if (const uint32_t sprite = psp_read32(bg + BG_SPRITE); sprite != 0)
            set_sprite_position(sprite, pixel_x(bg, psp_read_f32(sp + 16)), pixel_y(bg, psp_read_f32(sp + 20)));
    }
        [[fallthrough]];
    case 0x9EF74:
        psp_frame_leave(32, 0, 0, 24);
        psp_return();
        return;
    default: psp_unresumable_entry(entry);
    }
}

// Set position from view: 16-byte frame, the corner at +0/+4, ra at +8;
// a3 the record.
void position_body(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    switch (entry) {
    case 0x9EF80:
        psp_frame_enter(16, 0, 0, 8);
        r[PSP_A3] = r[PSP_A0];
        psp_set_args(r[PSP_SP], r[PSP_A3], r[PSP_A2], r[PSP_A3]);
        if (psp_call_fn_ret(psp_func_0009EE54, 0x9EF98)) return;
        [[fallthrough]];
    case 0x9EF98: {
        const uint32_t bg = r[PSP_A3], sp = r[PSP_SP];
        psp_write_f32(bg + BG_X, pixel_x(bg, psp_read_f32(sp)));
        psp_write_f32(bg + BG_Y, pixel_y(bg, psp_read_f32(sp + 4)));
        psp_frame_leave(16, 0, 0, 8);
        psp_return();
        return;
    }
    default: psp_unresumable_entry(entry);
    }
}

// Set position from a point: 16-byte frame, ra at +0.
void point_body(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    switch (entry) {
    case 0x9EFE8:
        psp_frame_enter(16, 0, 0, 0);
        f(12) = psp_read_f32(r[PSP_A1]);
        f(13) = psp_read_f32(r[PSP_A1] + 4);
        if (psp_call_fn_ret(psp_func_0009EF80, 0x9EFFC)) return;
        [[fallthrough]];
    case 0x9EFFC: {
        psp_frame_leave(16, 0, 0, 0);
        psp_return();
        return;
    }
    default: psp_unresumable_entry(entry);
    }
}

// Place: 48-byte frame, the view position's copy at +24/+28, ra at +40;
// t0 the record.
void place_body(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    switch (entry) {
    case 0x9F008: {
        psp_frame_enter(48, 0, 0, 40);
        r[PSP_T0] = r[PSP_A0];
        const uint32_t bg = r[PSP_T0], sp = r[PSP_SP];
        psp_write_f32(bg + BG_W, psp_read_f32(r[PSP_A1]));
        psp_write_f32(bg + BG_H, psp_read_f32(r[PSP_A1] + 4));
        psp_write32(sp + 24, psp_read32(r[PSP_A2]));
        psp_write32(sp + 28, psp_read32(r[PSP_A2] + 4));
        psp_set_args(bg, sp + 24);
        if (psp_call_fn_ret(psp_func_0009EFE8, 0x9F048)) return;
    }
        [[fallthrough]];
    case 0x9F048: {
        const uint32_t bg = r[PSP_T0], sprite = psp_read32(bg + BG_SPRITE);
        if (sprite == 0) goto done;
        set_sprite_position(sprite, psp_read_f32(bg + BG_X), psp_read_f32(bg + BG_Y));
        psp_set_args(psp_read32(bg + BG_BUNDLE), sprite, psp_read32(sprite + 112));
        if (psp_call_ret(gfx_display::UPDATE_OBJECT, 0x9F080)) return;
    }
        [[fallthrough]];
    case 0x9F080:
    case 0x9F08C:
    done:
        psp_frame_leave(48, 0, 0, 40);
        psp_return();
        return;
    default: psp_unresumable_entry(entry);
    }
}

} // namespace

void psp_func_0009EAF8() { release_body(0x9EAF8); }
void psp_at_0009EB10() { release_body(0x9EB10); }
void psp_at_0009EB24() { release_body(0x9EB24); }
void psp_at_0009EB28() { release_body(0x9EB28); }
void psp_func_0009EB38() { dtor_body(0x9EB38); }
void psp_at_0009EB5C() { dtor_body(0x9EB5C); }
void psp_at_0009EB74() { dtor_body(0x9EB74); }
void psp_func_0009EB88() { select_body(0x9EB88); }
void psp_at_0009EBA0() { select_body(0x9EBA0); }
void psp_at_0009EBB8() { select_body(0x9EBB8); }
void psp_at_0009EBC8() { select_body(0x9EBC8); }
void psp_func_0009EBD4() { update_body(0x9EBD4); }
void psp_at_0009EC00() { update_body(0x9EC00); }
void psp_at_0009EC20() { update_body(0x9EC20); }
void psp_at_0009EC40() { update_body(0x9EC40); }
void psp_at_0009EC60() { update_body(0x9EC60); }
void psp_at_0009EC8C() { update_body(0x9EC8C); }
void psp_func_0009EC94() { bundle_body(0x9EC94, 0x9EC94, gfx_bundles::UPDATE, 0x9ECA4); }
void psp_at_0009ECA4() { bundle_body(0x9ECA4, 0x9EC94, gfx_bundles::UPDATE, 0x9ECA4); }
void psp_func_0009ECB0() { bundle_body(0x9ECB0, 0x9ECB0, gfx_bundles::DRAW, 0x9ECCC); }
void psp_at_0009ECCC() { bundle_body(0x9ECCC, 0x9ECB0, gfx_bundles::DRAW, 0x9ECCC); }
void psp_func_0009ECD8() { loader_body(0x9ECD8); }
#define MV_BG_LOADER_AT(a) \
    void psp_at_##a() { loader_body(0x##a); }
MV_BG_LOADER_AT(0009ECFC) MV_BG_LOADER_AT(0009ED2C) MV_BG_LOADER_AT(0009ED40) MV_BG_LOADER_AT(0009ED44)
MV_BG_LOADER_AT(0009ED7C) MV_BG_LOADER_AT(0009ED8C) MV_BG_LOADER_AT(0009ED98) MV_BG_LOADER_AT(0009EDD4)
MV_BG_LOADER_AT(0009EDE8) MV_BG_LOADER_AT(0009EE24) MV_BG_LOADER_AT(0009EE3C)
#undef MV_BG_LOADER_AT
void psp_func_0009EE54() { corner_body(0x9EE54); }
void psp_at_0009EE88() { corner_body(0x9EE88); }
void psp_at_0009EE8C() { corner_body(0x9EE8C); }
void psp_at_0009EEA4() { corner_body(0x9EEA4); }
void psp_at_0009EEBC() { corner_body(0x9EEBC); }
void psp_at_0009EED8() { corner_body(0x9EED8); }
void psp_func_0009EEE4() { offset_body(0x9EEE4); }
void psp_at_0009EF04() { offset_body(0x9EF04); }
void psp_at_0009EF74() { offset_body(0x9EF74); }
void psp_func_0009EF80() { position_body(0x9EF80); }
void psp_at_0009EF98() { position_body(0x9EF98); }
void psp_func_0009EFE8() { point_body(0x9EFE8); }
void psp_at_0009EFFC() { point_body(0x9EFFC); }
void psp_func_0009F008() { place_body(0x9F008); }
void psp_at_0009F048() { place_body(0x9F048); }
void psp_at_0009F080() { place_body(0x9F080); }
void psp_at_0009F08C() { place_body(0x9F08C); }
