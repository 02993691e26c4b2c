// Block copies (a block and its level table moved to new storage) and the
// release of an object's copies and prebuilt list.
#include "guest/gfx/gdata/gdata.h"
#include "guest/crt/exports.h"

namespace {

uint32_t* const r = psp_cpu.gpr;

// 16-byte frames: s0 at +0, s1 at +4, ra at +8.
constexpr uint32_t kFrame = 16, kRa = 8;

} // namespace

// ---- block copier: a0 destination, a1 block or 0 ------------------------------------
// s0 = the destination, s1 = the source. The relocation loop keeps t0 = the
// next table word of the copy, t1 = the source's end, t2 = the distance to
// the copy, t3 = the words left.

static void psp_body_000C9040(uint32_t entry) {
    uint32_t n = 0, index = 0, size = 0;
    if (entry == 0xC9040) {
        psp_frame_enter(kFrame, 2, 0, kRa);
        r[PSP_S0] = r[PSP_A0];
        r[PSP_S1] = r[PSP_A1];
        if (r[PSP_S1] == 0) {
            r[PSP_V0] = 0;
            psp_func_000C90C4();
            return;
        }
        r[PSP_A2] = psp_read32(r[PSP_S1] + IB_BLOCK_SIZE);
        psp_call_addr_at(crt::MEMCPY, 0xC9068);
        if (psp_cpu.unwind) return;
    }
    size = psp_read32(r[PSP_S1] + IB_BLOCK_SIZE);
    n = psp_read16(r[PSP_S1] + IB_FRAMES) * psp_read16(r[PSP_S1] + IB_LEVELS);
    index = psp_read32(r[PSP_S0] + IB_INDEX_OFFSET);
    if ((int32_t)n <= 0) {
        psp_func_000C90C0();
        return;
    }
    // A table that does not lie inside the copied bytes would be rewritten
    // past the destination's room.
    if ((uint64_t)index + 4ull * n > size) {
        gd_refuse(GD_REFUSE_LEVEL_TABLE, r[PSP_S1], index + 4 * n);
        psp_func_000C90C0();
        return;
    }
    r[PSP_T0] = r[PSP_S0] + index;
    r[PSP_T1] = r[PSP_S1] + size;
    r[PSP_T2] = r[PSP_S0] - r[PSP_S1];
    r[PSP_T3] = n;
    psp_func_000C9094();
}
void psp_func_000C9040() { psp_body_000C9040(0xC9040); }
void psp_at_000C9068() { psp_body_000C9040(0xC9068); }

static void psp_body_000C9094(uint32_t entry) {
    if (entry == 0xC90B8) goto test;
    for (;;) {
        {
            const uint32_t w = psp_read32(r[PSP_T0]);
            if ((int32_t)r[PSP_S1] <= (int32_t)w && (int32_t)w < (int32_t)r[PSP_T1]) psp_write32(r[PSP_T0], w + r[PSP_T2]);
            r[PSP_T0] += 4;
            r[PSP_T3] -= 1;
        }
    test:
        if ((int32_t)r[PSP_T3] <= 0) break;
        psp_preempt_check();
    }
    psp_func_000C90C0();
}
void psp_func_000C9094() { psp_body_000C9094(0xC9094); }
void psp_at_000C90B8() { psp_body_000C9094(0xC90B8); }

void psp_func_000C90C0() {
    r[PSP_V0] = r[PSP_S0];
    psp_func_000C90C4();
}
void psp_func_000C90C4() {
    psp_frame_leave(kFrame, 2, 0, kRa);
    psp_return();
}

// ---- release entry: a0 object ----------------------------------------------------

static void psp_body_000C8474(uint32_t entry) {
    if (entry == 0xC8474) {
        psp_frame_enter(16, 0, 0, 0);
        r[PSP_A1] = 0xFFFF;
        psp_call_fn_at(psp_func_000C8490, 0xC8484);
        if (psp_cpu.unwind) return;
    }
    psp_frame_leave(16, 0, 0, 0);
    psp_return();
}
void psp_func_000C8474() { psp_body_000C8474(0xC8474); }
void psp_at_000C8484() { psp_body_000C8474(0xC8484); }

// ---- release by mask: a0 object or 0, a1 mask -------------------------------------
// s0 = the object, s1 = the mask. 0xC84CC: the list test; 0xC84EC: no list
// to release.

static void psp_body_000C8490(uint32_t entry) {
    switch (entry) {
    case 0xC8490: break;
    case 0xC84C8: goto upload_freed;
    case 0xC84CC: goto list;
    case 0xC84EC: psp_func_000C84D8(); return;
    case 0xC84F4: goto list_freed;
    default: psp_unresumable_entry(entry);
    }
    if (r[PSP_A0] == 0) {
        psp_return();
        return;
    }
    psp_frame_enter(kFrame, 2, 0, kRa);
    r[PSP_S0] = r[PSP_A0];
    r[PSP_S1] = r[PSP_A1];
    if ((r[PSP_S1] & 2) == 0) goto list;
    r[PSP_A0] = psp_read32(r[PSP_S0] + GD_UPLOAD);
    if (r[PSP_A0] != 0) r[PSP_S1] |= 1;  // the list may address the copies
    psp_call_fn_at(psp_func_000C6998, 0xC84C8);
    if (psp_cpu.unwind) return;
upload_freed:
    psp_write32(r[PSP_S0] + GD_UPLOAD, 0);
list:
    if ((r[PSP_S1] & 1) == 0) {
        psp_func_000C84D8();
        return;
    }
    r[PSP_A0] = psp_read32(r[PSP_S0] + GD_LIST);
    psp_call_fn_at(psp_func_000C696C, 0xC84F4);
    if (psp_cpu.unwind) return;
list_freed:
    psp_write32(r[PSP_S0] + GD_LIST, 0);
    psp_func_000C84D8();
}
void psp_func_000C8490() { psp_body_000C8490(0xC8490); }
void psp_at_000C84C8() { psp_body_000C8490(0xC84C8); }
void psp_at_000C84CC() { psp_body_000C8490(0xC84CC); }
void psp_at_000C84EC() { psp_body_000C8490(0xC84EC); }
void psp_at_000C84F4() { psp_body_000C8490(0xC84F4); }

void psp_func_000C84D8() {
    psp_frame_leave(kFrame, 2, 0, kRa);
    psp_return();
}
