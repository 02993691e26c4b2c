// Two element extension handler pairs, reached only through the handler
// table in the game's data: the slot extension (elements with id 0x40A take
// their texture slot from an 8-byte record) and the object extension
// (elements whose id has bit 0x800 draw nothing themselves and resolve an
// object through the global object table); and the two transform helpers
// of the display objects.
//
// transform_point works in a 48-byte frame: the input vector at sp+0, the
// product at sp+16, s0 (output point) at sp+32, s1 (transform) at sp+36,
// ra at sp+40.
#include "guest/gfx/bundles/bundles.h"
#include "guest/gfx/displaylist/exports.h"
#include "guest/inline/exports.h"

// extension_object_lookup: a0 = object index (low 16 bits).
void psp_func_0006907C() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t table = psp_read32(BD_OBJECT_TABLE);
    r[PSP_V0] = table == 0 ? 0 : psp_read32(table + 4 * (r[PSP_A0] & 0xFFFF));
    psp_return();
}

// slot_extension_create: a0 element instance, a1 extension pair.
void psp_func_000690A4() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    const uint32_t rec = psp_read32(r[PSP_A0] + gfx_display::child_element::RECORD);
    const uint32_t table = psp_read32(r[PSP_A1] + 4);
    uint32_t result = 0;
    if (bd_s16(rec + ER_ID) == (int32_t)XT_SLOT_ID) {
        if (bd_s16(rec + ER_KIND) == (int32_t)ER_NESTED) {
            result = table;
        } else {
            if (psp_call_ret(inlined::FIND_RECORD8_BY_ID, 0x000690A8, {table, psp_read16(rec + ER_ARG)})) return;
            result = psp_v0();
        }
    }
    r[PSP_V0] = result;
    r[PSP_RA] = ra;
    psp_return();
}

// slot_extension_draw: a0 element instance, a1 draw record; v0 = 0.
void psp_func_0006910C() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ext = psp_read32(r[PSP_A0] + gfx_display::child_element::HANDLER);
    psp_write16(r[PSP_A1] + gfx_display::element_draw_record::TEXTURE, psp_read16(ext + XR_SLOT));
    r[PSP_V0] = 0;
    psp_return();
}

// object_extension_create: a0 element instance, a1 extension pair.
void psp_func_00069120() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    const uint32_t id = psp_read16(psp_read32(r[PSP_A0] + gfx_display::child_element::RECORD) + ER_ID);
    uint32_t result = 0;
    if (id & XT_OBJECT_BIT) {
        if (psp_call_ret(inlined::FIND_RECORD20_BY_ID, 0x00069124, {psp_read32(r[PSP_A1] + 4), id})) return;
        result = psp_v0();
    }
    r[PSP_V0] = result;
    r[PSP_RA] = ra;
    psp_return();
}

// object_extension_draw: v0 = 1 (the normal draw is skipped).
void psp_func_00069168() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    const uint32_t ext = psp_read32(r[PSP_A0] + gfx_display::child_element::HANDLER);
    if (ext != 0 && psp_read32(ext + XR_OBJECT) == 0) {
        const uint32_t index = psp_read16(ext + XR_OBJECT_INDEX);
        if (index != 0) {
            if (psp_call_fn_ret(psp_func_0006907C, 0x0006916C, {index})) return;
            psp_write32(ext + XR_OBJECT, psp_v0());
        }
    }
    r[PSP_V0] = 1;
    r[PSP_RA] = ra;
    psp_return();
}

// transform_reset: a0 record beginning with a transform; v0 = a0.
void psp_func_00068EC8() {
    const uint32_t ra = psp_cpu.gpr[PSP_RA];
    if (psp_call_ret(gfx_displaylist::MAT4_IDENTITY, 0x00068ECC)) return;
    psp_cpu.gpr[PSP_RA] = ra;
    psp_return();
}

// transform_point: a0 output point, a1 transform, a2 input point.
void psp_func_00068F84() {
    uint32_t* r = psp_cpu.gpr;
    psp_frame_enter(48, 2, 32, 40);
    r[PSP_S0] = r[PSP_A0];
    r[PSP_S1] = r[PSP_A1];
    const uint32_t sp = r[PSP_SP];
    if (psp_fw_memcpy(sp, r[PSP_A2], 12, 0x00068F88)) return;
    psp_write32(sp + 12, 0x3F800000u); // w = 1.0
    if (psp_call_ret(gfx_displaylist::MAT4_TRANSFORM, 0x00068F8C, {sp + 16, r[PSP_S1], sp})) return;
    for (uint32_t i = 0; i < 3; ++i) psp_write32(r[PSP_S0] + 4 * i, psp_read32(sp + 16 + 4 * i));
    psp_frame_leave(48, 2, 32, 40);
    psp_return();
}
