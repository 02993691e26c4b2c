// The placement after a tile's event code changed: on a tile in view, a
// code of another definition moves the cell to a fresh event object, and a
// code that enters class 2 keeps its object but is redrawn; both rebuild
// the whole window from the map. A same-definition change is a reset.
#include "guest/partymap/view/view.h"
#include "guest/partymap/objects/exports.h"

using namespace mv;

namespace {

// 32-byte frame, s0-s5 at +0, ra at +24: s0 the map object, s1 the window
// cell, s2 the new code, s3 the old code, s4 wx, s5 wy.
constexpr uint32_t kFrame = 32;

void body(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    switch (entry) {
    case 0xA2020: {
        psp_frame_enter(kFrame, 6, 0, 24);
        const uint32_t mo = r[PSP_A0];
        r[PSP_S0] = mo;
        const int32_t wx = (int32_t)psp_trunc_w_s((float)(int32_t)(r[PSP_A1] & 0xFF) - psp_read_f32(mo + WIN_X));
        const int32_t wy = (int32_t)psp_trunc_w_s((float)(int32_t)(r[PSP_A2] & 0xFF) - psp_read_f32(mo + WIN_Y));
        r[PSP_S2] = r[PSP_A3] & 0xFFFF;
        r[PSP_S3] = r[PSP_T0] & 0xFFFF;
        r[PSP_S4] = (uint32_t)wx;
        r[PSP_S5] = (uint32_t)wy;
        if (wx < 0 || wx >= (int32_t)WIN_COLS || wy < 0 || wy >= (int32_t)WIN_ROWS) goto leave;
        r[PSP_S1] = mo + WINDOW + WIN_ROW * (uint32_t)wy + WIN_CELL * (uint32_t)wx;
        const uint32_t obj = psp_read32(r[PSP_S1] + WC_OBJECT);
        if (r[PSP_S3] % 1000 == r[PSP_S2] % 1000) {
            if (obj == 0) goto leave;
            psp_set_args(obj, r[PSP_S2]);
            psp_call_addr_at(partymap_objects::EVENT_CHANGE_NUMBER, 0xA215C);
            if (psp_cpu.unwind) return;
            goto reset_done;
        }
        if (obj != 0) {
            psp_set_args(mo, obj);
            psp_call_fn_at(psp_func_0009F5B8, 0xA20F4);
            if (psp_cpu.unwind) return;
        }
    }
        [[fallthrough]];
    case 0xA20F4:
        if (r[PSP_S2] == 0) goto rebuild;
        psp_set_args(r[PSP_S0], r[PSP_S2], psp_read32(r[PSP_S1] + WC_BASE));
        psp_call_fn_at(psp_func_0009F688, 0xA2124);
        if (psp_cpu.unwind) return;
        [[fallthrough]];
    case 0xA2124:
        if (const uint32_t obj = r[PSP_V0]; obj != 0) {
            psp_write_f32(obj + partymap_objects::map_event_object::POS_X, (float)(int32_t)r[PSP_S4]);
            psp_write_f32(obj + partymap_objects::map_event_object::POS_Y, (float)(int32_t)r[PSP_S5]);
        }
        psp_write32(r[PSP_S1] + WC_OBJECT, r[PSP_V0]);
        [[fallthrough]];
    case 0xA212C:
    rebuild:
        r[PSP_A0] = r[PSP_S0];
        psp_call_addr_at(WINDOW_RELEASE, 0xA2134);
        if (psp_cpu.unwind) return;
        [[fallthrough]];
    case 0xA2134:
        r[PSP_A0] = r[PSP_S0];
        psp_call_fn_at(psp_func_000A1554, 0xA2144);
        if (psp_cpu.unwind) return;
        [[fallthrough]];
    case 0xA2144: goto leave;
    case 0xA215C:
    reset_done:
        // Only a code that enters class 2 needs the window rebuilt.
        if (r[PSP_S3] / 10000 == 2 || r[PSP_S2] / 10000 != 2) goto leave;
        r[PSP_A0] = r[PSP_S0];
        psp_call_addr_at(WINDOW_RELEASE, 0xA2188);
        if (psp_cpu.unwind) return;
        [[fallthrough]];
    case 0xA2188:
        r[PSP_A0] = r[PSP_S0];
        psp_call_fn_at(psp_func_000A1554, 0xA2190);
        if (psp_cpu.unwind) return;
        [[fallthrough]];
    case 0xA2190:
    case 0xA2198:
    leave:
        psp_frame_leave(kFrame, 6, 0, 24);
        psp_return();
        return;
    default: psp_unresumable_entry(entry);
    }
}

} // namespace

void psp_body_000A2020(uint32_t entry) { body(entry); }
void psp_func_000A2020() { body(0xA2020); }
#define MV_PLACE_AT(a) \
    void psp_at_##a() { body(0x##a); }
MV_PLACEMENT_ENTRIES(MV_PLACE_AT)
#undef MV_PLACE_AT
