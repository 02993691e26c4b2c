// The LaneInput object: its links, clear and release, the lane event raise
// and the per-side judgement marks.
#include "guest/play/lanes/lanes.h"
#include "guest/play/lanes/lanes_entries.h"
#include "guest/gfx/display/exports.h"
#include "guest/play/draw/exports.h"
#include "guest/play/scene/exports.h"

// The object has two halves: 176 bytes of running state, then ten link words. Linking fills the
// second half and clearing wipes only the first, so links outlast a clear. Release hands back what
// the state half still holds and ends with that clear. Lane events keep the strongest level per
// lane. The judgement marks use two byte pairs: one collects the highest grade, the other holds
// the last finished collection for readers.
LN_INPUT_PIECES(LN_PIECE)

void psp_func_00075080() {
    const uint32_t li = psp_cpu.gpr[PSP_A0];
    const uint32_t ctx = psp_read32(PLAY_CONTEXT_PTR);
    psp_write32(li + LI_STATE, ctx + PC_STATE);
    psp_write32(li + LI_SETTINGS, ctx + PC_CONFIG);
    psp_write32(li + LI_PROGRESS, data_progress::globals::PROGRESS_MODEL);
    psp_write32(li + LI_CONTEXT, ctx);
    psp_write32(li + LI_SUB6, psp_read32(play_subobject_slot(6)));
    psp_write32(li + LI_SUB2, psp_read32(play_subobject_slot(2)));
    psp_write32(li + LI_SUB1, psp_read32(play_subobject_slot(1)));
    psp_write32(li + LI_POOL, psp_read32(play_subobject_slot(0)));
    // This link points 4 bytes into the subobject, not at its start.
    psp_write32(li + LI_READER, psp_read32(play_subobject_slot(7)) + 4);
    psp_write32(li + LI_SUB10, psp_read32(play_subobject_slot(10)));
    psp_return();
}

void psp_func_000751D4() {
    const uint32_t li = psp_cpu.gpr[PSP_A0], ra = psp_cpu.gpr[PSP_RA];
    // The length 0xB0 equals the offset of LI_STATE, so the fill stops just before the first link.
    if (psp_call_fn_ret(psp_import_000E4838, 0x751E8, {li, 0, LI_STATE_BYTES, 0, 0, 0, 0})) return;
    psp_return_to(ra);
}

void psp_func_000752F0() {
    constexpr uint32_t fn = 0x752F0;
    const uint32_t li = psp_cpu.gpr[PSP_A0], ra = psp_cpu.gpr[PSP_RA];
    struct Run { uint32_t first, count, ret; };
    static constexpr Run runs[] = {{LI_PRESS_OBJECTS, LANES, 0x7535C},
                                   {LI_KEY_OBJECTS, LANES, 0x753A8},
                                   {LI_EFFECT_OBJECTS, 3, 0x753F8}};
    for (const Run& run : runs) {
        for (uint32_t i = 0; i < run.count; ++i) {
            const uint32_t slot = li + run.first + 4 * i;
            const uint32_t object = psp_read32(slot);
            if (object != 0) {
                if (psp_call_ret(gfx_display::UNLINK_OBJECT, run.ret,
                                 {ln_bundle_of(object), object, 0, 0, 0, 0, 0})) return;
                // Zeroed as soon as the object is unlinked, so no slot keeps a pointer to it while
                // the rest are released.
                psp_write32(slot, 0);
            }
            psp_preempt_check();
        }
    }
    for (uint32_t s = 0; s < 2; ++s) {
        const uint32_t element = psp_read32(li + LI_POPUPS + 4 * s);
        if (element != 0) {
            // The popup slots are not zeroed here. The clear at the end covers them, at offsets
            // 152 to 159.
            if (psp_call_ret(play_scene::POOL_GIVE_GROUP, 0x75430,
                             {psp_read32(li + LI_POOL), element, 0, 0, 0, 0, 0})) return;
        }
        psp_preempt_check();
    }
    // The calls above have used the argument registers, so the object is put back for the clear.
    psp_cpu.gpr[PSP_A0] = li;
    if (psp_call_fn_ret(psp_func_000751D4, fn + 4 * 4)) return;
    psp_return_to(ra);
}

void psp_func_000751F4() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t li = r[PSP_A0], i = r[PSP_A1], level = r[PSP_A2] & 0xFF, mode = r[PSP_A3] & 0xFFFF,
                   extra = r[PSP_T0] & 0xFF, ra = r[PSP_RA];
    // Callers pass 0..8; a larger offset would land in the other fields.
    if (i >= LANES) {
        ln_guard(LN_GUARD_LANE, "lane event offset above 8");
        psp_return();
        return;
    }
    if (psp_call_ret(play_draw::FLAGS_TEST, 0x75234, {psp_read32(li + LI_SUB6), 0, 0x4, 0, 0, 0, 0})) return;
    const uint32_t e = psp_read8(li + LI_EVENTS + i);
    if (psp_v0() == 0) {
        // Bit 0x80 is left out of the comparison. With 0x81 stored, level 2 gives 0x82, while
        // level 1 changes nothing and the earlier extra byte stays with its event.
        if ((e & 0x7F) < level) {
            psp_write8(li + LI_EVENTS + i, level | 0x80);
            psp_write8(li + LI_EXTRA + i, extra);
        }
    } else if (mode == 1) {
        // With the flag set the passed level is ignored. Mode 1 overwrites whatever is stored, and
        // other modes fill an empty lane only.
        psp_write8(li + LI_EVENTS + i, 4);
        psp_write8(li + LI_EXTRA + i, extra);
    } else if (e == 0) {
        psp_write8(li + LI_EVENTS + i, 0x81);
        psp_write8(li + LI_EXTRA + i, 0);
    }
    psp_return_to(ra);
}

// Keeps the highest grade of the current collection. The side has to be 0 or 1, since offset 2 is
// already the first byte of LI_STATE.
void psp_func_00075864() {
    const uint32_t li = psp_cpu.gpr[PSP_A0], side = psp_cpu.gpr[PSP_A1] & 0xFF, grade = psp_cpu.gpr[PSP_A2] & 0xFF;
    const uint32_t at = li + LI_COLLECTING + side;
    if (grade > psp_read8(at)) psp_write8(at, grade);
    psp_return();
}

// Publishes the collected grades and starts again from 0, so a side with no new mark reads 0 after
// the next latch.
void psp_func_00075D40() {
    const uint32_t li = psp_cpu.gpr[PSP_A0];
    for (uint32_t s = 0; s < 2; ++s) {
        psp_write8(li + LI_LATCHED + s, psp_read8(li + LI_COLLECTING + s));
        psp_write8(li + LI_COLLECTING + s, 0);
    }
    psp_return();
}

void psp_func_00075938() {
    psp_cpu.gpr[PSP_V0] = psp_read8(psp_cpu.gpr[PSP_A0] + LI_LATCHED + (psp_cpu.gpr[PSP_A1] & 0xFF));
    psp_return();
}

// Enters the shared routine with a2 fixed at 1 and passes the other argument registers on
// untouched. The return address goes to the stack because the call replaces it.
void psp_func_00075848() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    r[PSP_SP] -= 16;
    psp_write32(r[PSP_SP], ra);
    r[PSP_A2] = 1;
    if (psp_call_fn_ret(psp_func_00075500, 0x75858)) return;
    r[PSP_RA] = psp_read32(r[PSP_SP]);
    r[PSP_SP] += 16;
    psp_return();
}
