// The text object's own operations: clearing the element list (with the text
// Sprite the first element holds), the deleting destructor, showing or
// hiding every element at once, and the page shown.
#include "guest/ui/text/text.h"
#include "guest/files/cache/exports.h"
#include "guest/gfx/texture/exports.h"
#include "guest/inline/exports.h"
#include "guest/system/exports.h"

// ---- clear elements: a0 text object ------------------------------------------------------
//
// 32-byte frame, s0-s5 at +0, ra at +24. The walk keeps s0 = the object,
// s1 = the element in hand, s2 = its index and s3 = its successor, so every
// entry resumes from them.

namespace {
constexpr uint32_t kClearFrame = 32;
} // namespace

static void psp_body_00007E74(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    uint32_t at = entry;
    for (;;) {
        switch (at) {
        case 0x7E74:
            psp_frame_enter(kClearFrame, 6, 0, 24);
            r[PSP_S0] = r[PSP_A0];
            if (psp_read32(r[PSP_S0] + TXO_COUNT) == 0) {
                at = 0x7F04;
                continue;
            }
            r[PSP_S1] = psp_read32(r[PSP_S0] + TXO_FIRST);
            r[PSP_S2] = 0;
            [[fallthrough]];
        case 0x7EC0:
            if (r[PSP_S1] == 0) {
                // A count above the chain's length: the walk ends at the chain's end.
                txt_refuse(TXT_REFUSE_SHORT_LIST, r[PSP_S0], r[PSP_S2]);
                at = 0x7F04;
                continue;
            }
            if (psp_read32(r[PSP_S1] + TXE_OWN_SPRITE) == 0) {
                at = 0x7EE4;
                continue;
            }
            r[PSP_A0] = psp_read32(r[PSP_S1] + TXE_OWN_SPRITE);
            if (psp_call_ret(gfx_texture::SPRITE_RELEASE_TEXTURE, 0x7ED4)) return;
            [[fallthrough]];
        case 0x7ED4:
            psp_set_args(files_cache::globals::SPRITE_POOL, psp_read32(r[PSP_S1] + TXE_OWN_SPRITE));
            if (psp_call_ret(files_cache::SPRITE_FREE, 0x7EE0)) return;
            [[fallthrough]];
        case 0x7EE0:
        case 0x7EE4:
            r[PSP_S3] = psp_read32(r[PSP_S1] + TXE_NEXT);
            psp_set_args(sys::globals::HEAP, r[PSP_S1]);
            if (psp_call_ret(sys::HEAP_DELETE, 0x7EF0)) return;
            [[fallthrough]];
        case 0x7EF0:
            r[PSP_S2] = r[PSP_S2] + 1;
            r[PSP_S1] = r[PSP_S3];
            if (r[PSP_S2] < psp_read32(r[PSP_S0] + TXO_COUNT)) {
                psp_preempt_check();
                at = 0x7EC0;
                continue;
            }
            [[fallthrough]];
        case 0x7F04:
            r[PSP_A0] = r[PSP_S0] + TXO_FIRST;
            if (psp_call_ret(inlined::TEXT_OBJECT_LIST_INIT, 0x7F0C)) return;
            [[fallthrough]];
        case 0x7F0C: {
            const uint32_t t = r[PSP_S0];
            for (uint32_t off : {(uint32_t)TXO_MEASURED_H, (uint32_t)TXO_MEASURED_W, TXO_ALIGN + 8, TXO_ALIGN + 4, (uint32_t)TXO_ALIGN})
                psp_write_f32(t + off, 0.0f);
            psp_frame_leave(kClearFrame, 6, 0, 24);
            psp_return();
            return;
        }
        default:
            psp_unresumable_entry(entry);
        }
    }
}

void psp_func_00007E74() { psp_body_00007E74(0x7E74); }
void psp_at_00007F04() { psp_body_00007E74(0x7F04); }
void psp_at_00007F0C() { psp_body_00007E74(0x7F0C); }
void psp_func_00007EC0() { psp_body_00007E74(0x7EC0); }
void psp_at_00007ED4() { psp_body_00007E74(0x7ED4); }
void psp_at_00007EE0() { psp_body_00007E74(0x7EE0); }
void psp_at_00007EE4() { psp_body_00007E74(0x7EE4); }
void psp_at_00007EF0() { psp_body_00007E74(0x7EF0); }

// ---- deleting destructor: a0 text object or 0, a1 flags -------------------------------------
//
// 16-byte frame, s0 = the object at +0, s1 = the flags at +4, ra at +8.

static void psp_body_00007F48(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    switch (entry) {
    case 0x7F48:
        if (r[PSP_A0] == 0) {
            psp_return();
            return;
        }
        psp_frame_enter(16, 2, 0, 8);
        r[PSP_S0] = r[PSP_A0];
        r[PSP_S1] = r[PSP_A1];
        if (psp_call_fn_ret(psp_func_00007E74, 0x7F6C)) return;
        [[fallthrough]];
    case 0x7F6C:
        if (psp_read32(r[PSP_S0] + TXO_TEXT) != 0) {
            psp_set_args(sys::globals::HEAP, psp_read32(r[PSP_S0] + TXO_TEXT));
            if (psp_call_ret(sys::HEAP_DELETE, 0x7F84)) return;
        } else {
            goto flag_test;
        }
        [[fallthrough]];
    case 0x7F84:
        psp_write32(r[PSP_S0] + TXO_TEXT, 0);
        [[fallthrough]];
    case 0x7F88:
    flag_test:
        if ((r[PSP_S1] & 1) != 0) {
            psp_set_args(sys::globals::HEAP, r[PSP_S0]);
            if (psp_call_ret(sys::HEAP_DELETE, 0x7FA0)) return;
        }
        [[fallthrough]];
    case 0x7FA0:
        psp_frame_leave(16, 2, 0, 8);
        psp_return();
        return;
    default:
        psp_unresumable_entry(entry);
    }
}

void psp_func_00007F48() { psp_body_00007F48(0x7F48); }
void psp_at_00007F6C() { psp_body_00007F48(0x7F6C); }
void psp_at_00007F84() { psp_body_00007F48(0x7F84); }
void psp_at_00007F88() { psp_body_00007F48(0x7F88); }
void psp_at_00007FA0() { psp_body_00007F48(0x7FA0); }

// ---- show or hide all: a0 text object, a1 on -----------------------------------------------
//
// 16-byte frame with ra at +12. The walk keeps the element in t0 and the
// on value in t1, which the flag setter leaves alone.

static void psp_body_00007FB4(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    uint32_t at = entry;
    for (;;) {
        switch (at) {
        case 0x7FB4:
            psp_frame_enter(16, 0, 0, 12);
            r[PSP_T0] = psp_read32(r[PSP_A0] + TXO_FIRST);
            psp_write32(r[PSP_A0] + TXO_HIDE, 0);
            r[PSP_T1] = r[PSP_A1];
            [[fallthrough]];
        case 0x7FD0:
            if (r[PSP_T0] == 0) {
                at = 0x7FFC;
                continue;
            }
            if (!txt_set_bits(r[PSP_T0] + TXE_FLAGS, TXE_VISIBLE, r[PSP_T1], 0x7FDC)) return;
            [[fallthrough]];
        case 0x7FDC:
            if (const uint32_t s = psp_read32(r[PSP_T0] + TXE_OWN_SPRITE); s != 0) {
                if (!txt_set_bits(s + gfx_texture::sprite::FLAGS, gfx_texture::sprite::FLAG_VISIBLE, r[PSP_T1], 0x7FF0))
                    return;
            }
            [[fallthrough]];
        case 0x7FF0:
            r[PSP_T0] = psp_read32(r[PSP_T0] + TXE_NEXT);
            psp_preempt_check();
            at = 0x7FD0;
            continue;
        case 0x7FFC:
            psp_frame_leave(16, 0, 0, 12);
            psp_return();
            return;
        default:
            psp_unresumable_entry(entry);
        }
    }
}

void psp_func_00007FB4() { psp_body_00007FB4(0x7FB4); }
void psp_at_00007FFC() { psp_body_00007FB4(0x7FFC); }
void psp_func_00007FD0() { psp_body_00007FB4(0x7FD0); }
void psp_at_00007FDC() { psp_body_00007FB4(0x7FDC); }
void psp_at_00007FF0() { psp_body_00007FB4(0x7FF0); }

// ---- current page: a0 text object ----------------------------------------------------------

void psp_func_00008008() {
    psp_cpu.gpr[PSP_V0] = psp_read8(psp_cpu.gpr[PSP_A0] + TXO_PAGE);
    psp_return();
}
