// The map view reset, which points the map object at one of the six saved
// grids and puts camera and origin on a position, and the relocation of a
// key's script events onto one cell, in the saved grid and in the window.
#include "guest/partymap/objects/objects.h"
#include "guest/partymap/view/exports.h"

using namespace pmo;

// View reset: a0 = MapObject, a1 = map number, a2 = address of (x, y).
// Both return points (the refresh after a kept or a changed map) close the
// frame.
void psp_body_000A2400(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    if (entry == 0x000A2400) {
        psp_frame_enter(16, 1, 0, 4);
        r[PSP_S0] = r[PSP_A0];
        const uint32_t mo = r[PSP_S0];
        const float x = psp_read_f32(r[PSP_A2]);
        const float y = psp_read_f32(r[PSP_A2] + 4);
        const uint32_t map = r[PSP_A1] & 0xFF;
        const bool changed = psp_read8(mo + partymap_view::map_object::MAP_NUMBER) != map;
        if (changed) {
            psp_write8(mo + partymap_view::map_object::MAP_NUMBER, map);
            psp_write32(mo + partymap_view::map_object::GRID,
                        data_progress::globals::MAP_RECORDS + partymap_view::map_grid::SIZE * map);
        }
        psp_write_f32(mo + partymap_view::map_object::CAM_X, x);
        psp_write_f32(mo + partymap_view::map_object::CAM_X + 4, y);
        psp_write_f32(mo + partymap_view::map_object::ORG_X, x);
        psp_write_f32(mo + partymap_view::map_object::ORG_X + 4, y);
        r[PSP_A0] = mo;
        psp_call_addr_at(partymap_view::WINDOW_RELEASE, changed ? 0x000A2490 : 0x000A245C);
        if (psp_cpu.unwind) return;
    }
    psp_frame_leave(16, 1, 0, 4);
    psp_return();
}
void psp_func_000A2400() { psp_body_000A2400(0x000A2400); }
void psp_at_000A245C() { psp_body_000A2400(0x000A245C); }
void psp_at_000A2490() { psp_body_000A2400(0x000A2490); }

namespace {

inline uint32_t cell_code_at(uint32_t grid, uint32_t index) {
    return grid + partymap_view::map_grid::CELLS + 4 * index + 2;
}

} // namespace

// Relocation: a0 = MapObject, a1 = key, a2 = destination column, a3 =
// destination row. The pieces (row head, cell test and move with its two
// return points and loop test, next row, epilogue) are entries of one body
// that runs from s0-s7 and the frame, so a scan of any length keeps the
// host stack flat.
void psp_body_000A2244(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    uint32_t pc = entry;
    for (;;) {
        switch (pc) {
        case 0x000A2244:
            psp_frame_enter(RELOC_FRAME, 8, 0, RELOC_RA);
            r[PSP_S0] = r[PSP_A0];
            r[PSP_S1] = r[PSP_A1] & 0xFFFF;
            r[PSP_S2] = r[PSP_A2] & 0xFFFF;
            r[PSP_S3] = r[PSP_A3] & 0xFFFF;
            r[PSP_S6] = psp_read32(r[PSP_S0] + partymap_view::map_object::GRID);
            r[PSP_S4] = 0;
            pc = psp_read16(r[PSP_S6] + partymap_view::map_grid::HEIGHT) == 0 ? 0x000A23D0 : 0x000A22B4;
            break;
        case 0x000A22B4: // row head
            r[PSP_S7] = psp_read16(r[PSP_S6] + partymap_view::map_grid::WIDTH);
            r[PSP_S5] = 0;
            pc = r[PSP_S7] == 0 ? 0x000A23C0 : 0x000A22C0;
            break;
        case 0x000A22C0: { // cell test and move of (s5, s4)
            const uint32_t width = r[PSP_S7];
            const uint32_t index = r[PSP_S4] * width + r[PSP_S5];
            if (index >= partymap_view::map_grid::MAX_CELLS) {
                guard(GUARD_RELOC_CELLS, "relocation scan stops at the grid record's last cell");
                pc = 0x000A23D0;
                break;
            }
            const bool at_dest = r[PSP_S5] == r[PSP_S2] && r[PSP_S4] == r[PSP_S3];
            const uint32_t code = psp_read16(cell_code_at(r[PSP_S6], index));
            const uint32_t type = psp_read32(r[PSP_S0] + partymap_view::map_object::EVENT_TABLE) + 8 * (code % 1000);
            const bool match = (psp_read16(type) & 0xFFF) == KIND_SCRIPT && psp_read16(type + 2) == r[PSP_S1];
            pc = 0x000A23B0;
            if (at_dest || !match) break;
            const uint32_t dest = r[PSP_S3] * width + r[PSP_S2];
            if (r[PSP_S2] >= width || r[PSP_S3] >= psp_read16(r[PSP_S6] + partymap_view::map_grid::HEIGHT) ||
                dest >= partymap_view::map_grid::MAX_CELLS) {
                guard(GUARD_RELOC_DEST, "relocation destination outside the grid refused");
                break;
            }
            const uint32_t old = psp_read16(cell_code_at(r[PSP_S6], dest));
            psp_write16(cell_code_at(r[PSP_S6], dest), code);
            psp_set_args(r[PSP_S0], r[PSP_S2] & 0xFF, r[PSP_S3] & 0xFF, code);
            r[PSP_T0] = old;
            psp_call_addr_at(partymap_view::APPLY_CELL_CHANGE, 0x000A236C);
            if (psp_cpu.unwind) return;
            pc = 0x000A236C;
            break;
        }
        case 0x000A236C: { // the destination reported: clear the source
            const uint32_t index = r[PSP_S4] * r[PSP_S7] + r[PSP_S5];
            const uint32_t moved = psp_read16(cell_code_at(r[PSP_S6], r[PSP_S3] * r[PSP_S7] + r[PSP_S2]));
            psp_write16(cell_code_at(r[PSP_S6], index), 0);
            psp_set_args(r[PSP_S0], r[PSP_S5] & 0xFF, r[PSP_S4] & 0xFF, 0);
            r[PSP_T0] = moved;
            psp_call_addr_at(partymap_view::APPLY_CELL_CHANGE, 0x000A23A4);
            if (psp_cpu.unwind) return;
            pc = 0x000A23A4;
            break;
        }
        case 0x000A23A4:
        case 0x000A23B0: // loop test
            r[PSP_S5] += 1;
            pc = r[PSP_S5] < r[PSP_S7] ? 0x000A22C0 : 0x000A23C0;
            psp_preempt_check();
            break;
        case 0x000A23C0: // next row
            r[PSP_S4] += 1;
            pc = r[PSP_S4] < psp_read16(r[PSP_S6] + partymap_view::map_grid::HEIGHT) ? 0x000A22B4 : 0x000A23D0;
            psp_preempt_check();
            break;
        default: // 0x000A23D0: s0-s7 and ra back, the frame closed
            psp_frame_leave(RELOC_FRAME, 8, 0, RELOC_RA);
            psp_return();
            return;
        }
    }
}
void psp_func_000A2244() { psp_body_000A2244(0x000A2244); }
void psp_func_000A22B4() { psp_body_000A2244(0x000A22B4); }
void psp_func_000A22C0() { psp_body_000A2244(0x000A22C0); }
void psp_at_000A236C() { psp_body_000A2244(0x000A236C); }
void psp_at_000A23A4() { psp_body_000A2244(0x000A23A4); }
void psp_at_000A23B0() { psp_body_000A2244(0x000A23B0); }
void psp_func_000A23C0() { psp_body_000A2244(0x000A23C0); }
void psp_func_000A23D0() { psp_body_000A2244(0x000A23D0); }
