// The three strip generators: one row-major walk of the party map's grid,
// a screen rectangle per cell, a cull against the screen, and one 64-byte
// four-vertex strip reserved inside the display list per sprite. They
// differ in the cells they select and the rectangle functions they use.
//
// Each generator's pieces (entry, row continuation, cell body, end of row,
// return) run from the walk registers and the frame alone (effects.h), so
// any of them can be entered as the generator's own code enters it.
#include "guest/partymap/effects/effects.h"
#include "guest/gfx/displaylist/exports.h"

using namespace ovw;

namespace {

enum StripKind { CELLS_HIGH, CELLS_LOW, OBJECTS };

// One generator's constants. The five addresses name its pieces in the order entry, row
// continuation, cell body, end of row and return, and run() compares its current entry with them.
struct Strip {
    StripKind kind;
    uint32_t entry, cont, body, end_row, ret;
    uint32_t frame, screen, sheet, saves, fp_at, ra_at; // frame offsets
    bool f20;
};

constexpr Strip k_high = {CELLS_HIGH, 0x000B188C, 0x000B18E0, 0x000B18EC, 0x000B1A58, 0x000B1A64,
                          FRAME_SMALL, 0, 8, 16, 48, 52, false};
constexpr Strip k_low = {CELLS_LOW, 0x000B1C70, 0x000B1CC4, 0x000B1CD0, 0x000B1E40, 0x000B1E4C,
                         FRAME_SMALL, 0, 8, 16, 48, 52, false};
// The large frame puts everything 8 bytes higher than the small one because the word at sp+0
// carries the ninth argument of the object rectangle functions. The saved f20 lies at 64, just
// after ra at 60.
constexpr Strip k_objects = {OBJECTS, 0x000B2348, 0x000B23A0, 0x000B23B4, 0x000B27C8, 0x000B27D4,
                             FRAME_LARGE, 8, 16, 24, 56, 60, true};
constexpr uint32_t F20_AT = 64;

// Read afresh at each use instead of being kept in a register, so a piece entered on its own needs
// only s0 to find the grid.
uint32_t grid_of(uint32_t obj) { return psp_read32(obj + GRID); }

struct Rect {
    int32_t a, b, c, d;
};
// Four 16-bit words of the frame, read back signed or unsigned.
Rect words(uint32_t at, bool sign) {
    Rect q;
    int32_t* out[4] = {&q.a, &q.b, &q.c, &q.d};
    for (uint32_t i = 0; i < 4; ++i) {
        const uint32_t w = psp_read16(at + 2 * i);
        *out[i] = sign ? (int32_t)(int16_t)w : (int32_t)w;
    }
    return q;
}

// A cell is drawn exactly when its rectangle touches the screen, edges
// included.
bool culled(const Rect& s) { return s.a < -24 || s.b < -20 || s.c >= 505 || s.d >= 293; }

// Corners go left-top, left-bottom, right-top, right-bottom, the order in which a four-vertex
// strip forms two triangles sharing a diagonal. texels() must keep the same order or the picture
// would be twisted. Each vertex takes 16 bytes, with x at 4 and y at 8; the word at 12 is left
// alone.
void positions(uint32_t block, const Rect& s) {
    const float x[4] = {(float)s.a, (float)s.a, (float)s.c, (float)s.c};
    const float y[4] = {(float)s.b, (float)s.d, (float)s.b, (float)s.d};
    for (uint32_t i = 0; i < 4; ++i) {
        psp_write_f32(block + 16 * i + 4, x[i]);
        psp_write_f32(block + 16 * i + 8, y[i]);
    }
}
void texels(uint32_t block, uint32_t u, uint32_t v, uint32_t ue, uint32_t ve) {
    const uint32_t tu[4] = {u, u, ue, ue}, tv[4] = {v, ve, v, ve};
    for (uint32_t i = 0; i < 4; ++i) {
        psp_write16(block + 16 * i, tu[i]);
        psp_write16(block + 16 * i + 2, tv[i]);
    }
}

// Outcome of one cell: go on with the walk, end the generator (a failed
// reservation), or leave at once (an unwind passed).
enum Step { NEXT, END, UNWIND };

// Reservation for one sprite; 0 in *block ends the generator.
Step reserve(uint32_t fn, uint32_t site, uint32_t* block) {
    psp_cpu.gpr[PSP_A0] = BLOCK;
    if (psp_call_site(gfx_displaylist::GET_MEMORY, fn, site)) return UNWIND;
    *block = psp_cpu.gpr[PSP_V0];
    return *block == 0 ? END : NEXT;
}
Step draw(uint32_t block, uint32_t fn, uint32_t site) {
    psp_set_args(PRIM_STRIP, VTYPE, 4, 0);
    psp_cpu.gpr[PSP_T0] = block;
    return psp_call_site(gfx_displaylist::DRAW, fn, site) ? UNWIND : NEXT;
}
// Points t0 to t3 at four consecutive halfwords, in the order left, top, right, bottom that
// words() reads back.
void out4(uint32_t at) {
    uint32_t* r = psp_cpu.gpr;
    r[PSP_T0] = at;
    r[PSP_T1] = at + 2;
    r[PSP_T2] = at + 4;
    r[PSP_T3] = at + 6;
}

// First and second generators: the cell tests before the rectangle, the
// sheet rectangle after the reservation.
Step cell_code(const Strip& g, uint32_t cell) {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t obj = r[PSP_S0], sp = r[PSP_SP];
    const uint32_t word = psp_read16(cell);
    const uint32_t code = word & 0xFF, flags = word & 0xC000;
    // The two generators split the low byte between them: 128 to 255 here for the first, 1 to 127
    // for the second, and 0 for neither. For example, the word 0x8085 has code 133 and flags
    // 0x8000, so only the first draws it, as type 8, variant 5.
    const bool wanted = g.kind == CELLS_HIGH ? code >= 128 : code != 0 && code < 128;
    if (!wanted || flags == 0) return NEXT;
    if (g.kind == CELLS_HIGH) {
        // The two rectangle functions take their arguments differently: this one has column and
        // row in a1 and a2 with the outputs from a3 on, while the other has the code in a1, which
        // shifts everything by one register.
        psp_set_args(obj, r[PSP_S2], r[PSP_S1], sp + g.screen);
        r[PSP_T0] = sp + g.screen + 2, r[PSP_T1] = sp + g.screen + 4, r[PSP_T2] = sp + g.screen + 6;
        if (psp_call_fn_site(psp_func_000B1548, g.body, 1)) return UNWIND;
    } else {
        psp_set_args(obj, code, r[PSP_S2], r[PSP_S1]);
        out4(sp + g.screen);
        if (psp_call_fn_site(psp_func_000B1A94, g.body, 1)) return UNWIND;
    }
    // Screen words are read signed because cells left of or above the view have negative
    // coordinates; the sheet words further down are texels and are read unsigned.
    const Rect s = words(sp + g.screen, true);
    // Culling comes before the reservation, so hidden cells take no display list memory. A
    // 24-pixel cell at left -24 ends at 0 and is kept, while -25 is dropped; on the other side a
    // right edge of 504 means left 480 and is kept, while 505 is dropped.
    if (culled(s)) return NEXT;
    uint32_t block = 0;
    if (const Step st = reserve(g.body, 2, &block); st != NEXT) return st;
    positions(block, s);
    psp_set_args(obj, flags, code, sp + g.sheet);
    r[PSP_T0] = sp + g.sheet + 2, r[PSP_T1] = sp + g.sheet + 4, r[PSP_T2] = sp + g.sheet + 6;
    if (psp_call_fn_site(g.kind == CELLS_HIGH ? psp_func_000B15DC : psp_func_000B1B28, g.body, 3)) return UNWIND;
    const Rect t = words(sp + g.sheet, false);
    texels(block, (uint32_t)t.a, (uint32_t)t.b, (uint32_t)t.c, (uint32_t)t.d);
    return draw(block, g.body, 4);
}

// Third generator: the map object's sprite, then the party's marker on the
// cell where the party stood.
Step cell_object(const Strip& g, uint32_t cell) {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t obj = r[PSP_S0], sp = r[PSP_SP];
    const uint32_t code_o = psp_read16(cell + 2);
    // The second halfword packs three decimal fields: 25012 gives class 2, group 5 and index 12.
    // The index selects an 8-byte record, whose first halfword holds the kind in its low 12 bits
    // and the draw flag in bit 15.
    const uint32_t cls = code_o / 10000, group = code_o % 10000 / 1000, index = code_o % 1000;
    const uint32_t word = psp_read16(cell);
    const uint32_t code = word & 0xFF, flags = word & 0xC000;
    const uint32_t rec = psp_read32(obj + MAP_WORD) + 8 * index;
    const uint32_t kind_word = psp_read16(rec);
    const uint32_t kind = kind_word & 0xFFF, variant = psp_read16(rec + 2);
    const uint32_t column = r[PSP_S2];
    psp_set_args(obj, kind, variant, column);
    r[PSP_T0] = r[PSP_S1], r[PSP_T1] = sp + g.screen, r[PSP_T2] = sp + g.screen + 2, r[PSP_T3] = sp + g.screen + 4;
    psp_write32(sp, sp + g.screen + 6);
    if (psp_call_fn_site(psp_func_000B1E7C, g.body, 1)) return UNWIND;
    const Rect s = words(sp + g.screen, true);
    // This ends the cell for the marker too, since both sprites share the one rectangle. It is
    // therefore computed even for cells that have no object to draw.
    if (culled(s)) return NEXT;
    if (code != 0 && flags != 0 && index != 0 && (kind_word & 0x8000)) {
        psp_set_args(obj, kind, variant, cls);
        r[PSP_T0] = group, r[PSP_T1] = sp + g.sheet, r[PSP_T2] = sp + g.sheet + 2, r[PSP_T3] = sp + g.sheet + 4;
        psp_write32(sp, sp + g.sheet + 6);
        if (psp_call_fn_site(psp_func_000B1F60, g.body, 2)) return UNWIND;
        const Rect t = words(sp + g.sheet, false);
        // Both texels zero means the kind has no sprite, so nothing is reserved; the marker test
        // below still runs.
        if (t.a != 0 || t.b != 0) {
            uint32_t block = 0;
            if (const Step st = reserve(g.body, 3, &block); st != NEXT) return st;
            positions(block, s);
            texels(block, (uint32_t)t.a, (uint32_t)t.b, (uint32_t)t.c, (uint32_t)t.d);
            if (draw(block, g.body, 4) == UNWIND) return UNWIND;
        }
    }
    // f20 holds the current row as a float, set by run() whenever a row starts. The comparison is
    // exact, so a start position with a fraction matches no cell.
    if ((float)(int32_t)column == psp_read_f32(obj + START_X) && psp_cpu.fpr[20] == psp_read_f32(obj + START_Y)) {
        uint32_t block = 0;
        if (const Step st = reserve(g.body, 5, &block); st != NEXT) return st;
        positions(block, words(r[PSP_SP] + g.screen, true));
        const uint32_t u = (int32_t)psp_read32(data_progress::globals::SCRIPT_VAR_63) < 2 ? 0 : 24;
        // The marker steps through four sheet rows, one per 16 counts: a count of 40 gives frame 2
        // and v 40, and 64 wraps back to 0.
        const uint32_t v = 20u * (uint32_t)(((int32_t)psp_read32(obj + VCOUNT) / 16) % 4);
        texels(block, u, v, u + 24, v + 20);
        return draw(block, g.body, 6);
    }
    return NEXT;
}

// Works as a state machine in which entry names the next piece. s0 holds the overlay, s1 the row,
// s2 the column, s3 the width and s4 the cells visited. The loop leaves through the return piece,
// or at once on an unwind, in which case the frame stays open.
void run(const Strip& g, uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    for (;;) {
        if (entry == g.entry) {
            r[PSP_SP] -= g.frame;
            const uint32_t sp = r[PSP_SP];
            for (uint32_t i = 0; i < 8; ++i) psp_write32(sp + g.saves + 4 * i, r[PSP_S0 + i]);
            psp_write32(sp + g.fp_at, r[PSP_FP]);
            psp_write32(sp + g.ra_at, r[PSP_RA]);
            if (g.f20) psp_write_f32(sp + F20_AT, psp_cpu.fpr[20]);
            r[PSP_S0] = r[PSP_A0];
            r[PSP_S1] = 0;
            r[PSP_S4] = 0;
            if (psp_read16(grid_of(r[PSP_S0]) + partymap_view::grid_record::HEIGHT) == 0) {
                entry = g.ret;
                continue;
            }
            r[PSP_S2] = 0;
            r[PSP_S3] = psp_read16(grid_of(r[PSP_S0]) + partymap_view::grid_record::WIDTH);
            // A grid of zero width still steps through its rows in the end-of-row piece, without
            // ever entering the body.
            if (r[PSP_S3] == 0) {
                entry = g.end_row;
                continue;
            }
            if (g.f20) psp_cpu.fpr[20] = (float)(int32_t)r[PSP_S1];
            entry = g.body;
        } else if (entry == g.cont) {
            entry = (int32_t)r[PSP_S2] < (int32_t)r[PSP_S3] ? g.body : g.end_row;
        } else if (entry == g.body) {
            // A save can hold any width and height; no walk visits more cells
            // than the largest grid has.
            if (r[PSP_S4] >= partymap_view::grid_record::MAX_CELLS) {
                guard(GUARD_WALK_CELLS, "grid larger than 4096 cells; walk ended");
                entry = g.ret;
                continue;
            }
            r[PSP_S4] += 1;
            // Cells are 4 bytes each, row by row: with width 10, row 2 and column 3 give cell 23,
            // 92 bytes past CELLS.
            const uint32_t cell = grid_of(r[PSP_S0]) + partymap_view::grid_record::CELLS +
                4 * (r[PSP_S1] * r[PSP_S3] + r[PSP_S2]);
            const Step st = g.kind == OBJECTS ? cell_object(g, cell) : cell_code(g, cell);
            if (st == UNWIND) return;
            if (st == END) {
                entry = g.ret;
                continue;
            }
            // The width is reloaded after each cell, and the height at each row end, so the walk
            // follows the grid as it now stands. The column is advanced before the preemption
            // check, leaving the registers ready for the continuation.
            r[PSP_S3] = psp_read16(grid_of(r[PSP_S0]) + partymap_view::grid_record::WIDTH);
            r[PSP_S2] += 1;
            psp_preempt_check();
            entry = g.cont;
        } else if (entry == g.end_row) {
            const uint32_t height = psp_read16(grid_of(r[PSP_S0]) + partymap_view::grid_record::HEIGHT);
            r[PSP_S1] += 1;
            r[PSP_S2] = 0;
            if (!((int32_t)r[PSP_S1] < (int32_t)height)) {
                entry = g.ret;
                continue;
            }
            if ((int32_t)r[PSP_S3] > 0) {
                if (g.f20) psp_cpu.fpr[20] = (float)(int32_t)r[PSP_S1];
                entry = g.body;
            } else {
                // Rows without cells never reach the check in the body, so they make their own
                // here; entry is unchanged and the next row is tried.
                psp_preempt_check();
            }
        } else if (entry == g.ret) {
            const uint32_t sp = r[PSP_SP];
            for (uint32_t i = 0; i < 8; ++i) r[PSP_S0 + i] = psp_read32(sp + g.saves + 4 * i);
            r[PSP_FP] = psp_read32(sp + g.fp_at);
            r[PSP_RA] = psp_read32(sp + g.ra_at);
            if (g.f20) psp_cpu.fpr[20] = psp_read_f32(sp + F20_AT);
            r[PSP_SP] = sp + g.frame;
            psp_return();
            return;
        } else {
            psp_unresumable_entry(entry);
        }
    }
}

} // namespace

// Gives each piece a function of its own, named by its address, that starts run() at that piece.
// The addresses listed below must match those in the Strip constants, or run() falls through to
// its last branch.
#define OVW_HIGH(a) void psp_func_##a() { run(k_high, 0x##a); }
#define OVW_LOW(a) void psp_func_##a() { run(k_low, 0x##a); }
#define OVW_OBJECTS(a) void psp_func_##a() { run(k_objects, 0x##a); }
OVW_HIGH(000B188C) OVW_HIGH(000B18E0) OVW_HIGH(000B18EC) OVW_HIGH(000B1A58) OVW_HIGH(000B1A64)
OVW_LOW(000B1C70) OVW_LOW(000B1CC4) OVW_LOW(000B1CD0) OVW_LOW(000B1E40) OVW_LOW(000B1E4C)
OVW_OBJECTS(000B2348) OVW_OBJECTS(000B23A0) OVW_OBJECTS(000B23B4) OVW_OBJECTS(000B27C8) OVW_OBJECTS(000B27D4)
#undef OVW_HIGH
#undef OVW_LOW
#undef OVW_OBJECTS
