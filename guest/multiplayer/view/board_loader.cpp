// The board's data loader (grid file, footprint file, item file, one after
// another as each becomes ready) and its post-load step, which sets the
// item flags from the board record and stamps the footprints into both
// cell grids.
#include "guest/multiplayer/view/view.h"
#include "guest/files/manager/exports.h"
#include "guest/inline/exports.h"

MV_LOADER_PIECES(MV_UNRESUMABLE)

namespace {

constexpr uint32_t kLoad = 0xA7A1C;
// The sizes follow from the layouts read below: the footprint file is 8 header bytes, 16 size
// pairs of 4 and 16 patterns of 160, together 2632. A change to a copy routine needs the same
// change here.
constexpr uint32_t kGridBytes = 1636, kFootBytes = 2632, kItemBytes = 4484;

// A file's bytes as the FileManager holds them: only what the file has is
// copied, the rest of the block stays as the reset left it.
struct Source {
    uint32_t data, size;
};
// A value cut by the end of the file is left out whole: with 5 bytes, offset 4 fails because 6 is
// greater than 5.
void copy16(uint32_t dst, const Source& s, uint32_t off) {
    if (off + 2 <= s.size) psp_write16(dst, psp_read16(s.data + off));
}
void copy8(uint32_t dst, const Source& s, uint32_t off) {
    if (off + 1 <= s.size) psp_write8(dst, psp_read8(s.data + off));
}
void copy32(uint32_t dst, const Source& s, uint32_t off) {
    if (off + 4 <= s.size) psp_write32(dst, psp_read32(s.data + off));
}

// Waits for file k; false when it is not ready (or an unwind passed, which
// *stop tells).
bool fetch(uint32_t b, uint32_t k, uint32_t need, uint32_t site, Source* s, bool* stop) {
    *stop = true;
    // *stop is set ahead of the calls and cleared once they are through, so a false return tells a
    // stopped call from a file that is not ready yet.
    const uint32_t key = psp_read32(b + RB_FILE_KEYS + 4 * k);
    if (psp_call_site(files_manager::STATUS, kLoad, site, {files_manager::globals::FILE_MANAGER, key, 0, 0}))
        return false;
    *stop = false;
    if (psp_v0() == 0) return false;
    *stop = true;
    if (psp_call_site(files_manager::DATA, kLoad, site + 1,
                      {files_manager::globals::FILE_MANAGER, psp_read32(b + RB_FILE_KEYS + 4 * k), 0, 0}))
        return false;
    s->data = psp_v0();
    psp_write32(b + RB_FILE_DATA + 4 * k, s->data);
    if (psp_call_site(files_manager::SIZE, kLoad, site + 2,
                      {files_manager::globals::FILE_MANAGER, psp_read32(b + RB_FILE_KEYS + 4 * k), 0, 0}))
        return false;
    // A null address counts as size 0, so nothing is copied from it. A short file is reported but
    // still returns true, and the loader goes on with the bytes that are there.
    s->size = s->data == 0 ? 0 : psp_v0();
    if (s->size < need) mv_refuse(MV_REFUSE_SHORT_FILE, s->size);
    *stop = false;
    return true;
}

bool advance(uint32_t b, uint32_t site) {
    return !psp_call_site(inlined::STEP3_ADVANCE, kLoad, site, {b + RB_STEP, 0, 0, 0});
}

void copy_grid(uint32_t b, const Source& s) {
    copy16(b + RB_GRID_HEADER, s, 0);
    copy16(b + RB_GRID_HEADER + 2, s, 2);
    uint32_t off = 4;
    // The file has its cells packed row by row, while rows in the board lie RB_ROW_BYTES apart.
    for (uint32_t row = 0; row < RB_ROWS; ++row)
        for (uint32_t col = 0; col < RB_COLUMNS; ++col, off += 2) copy16(b + RB_GRID1 + RB_ROW_BYTES * row + 2 * col, s, off);
}

void copy_footprints(uint32_t b, const Source& s) {
    for (uint32_t k = 0; k < 4; ++k) copy16(b + RB_FOOT_HEADER + 2 * k, s, 2 * k);
    uint32_t off = 8;
    for (uint32_t n = 0; n < 16; ++n, off += 4) {
        copy16(b + RB_FOOT_SIZES + 4 * n, s, off);
        copy16(b + RB_FOOT_SIZES + 4 * n + 2, s, off + 2);
    }
    for (uint32_t n = 0; n < 16; ++n)
        for (uint32_t y = 0; y < 8; ++y)
            for (uint32_t x = 0; x < 10; ++x, off += 2) copy16(b + RB_FOOT_PATTERNS + 160 * n + 20 * y + 2 * x, s, off);
}

void copy_items(uint32_t b, const Source& s) {
    copy16(b + RB_ITEM_HEADER, s, 0);
    copy16(b + RB_ITEM_COUNT, s, 2);
    uint32_t off = 4;
    // In the file an item is 12 bytes of fields and 128 of name, so BI_SIZE has to be 140 for off
    // to stay in step.
    for (uint32_t i = 0; i < RB_MAX_ITEMS; ++i, off += BI_SIZE) {
        const uint32_t it = rb_item(b, i);
        copy32(it, s, off);
        copy8(it + BI_KIND, s, off + 4);
        copy8(it + BI_FOOT, s, off + 5);
        copy16(it + BI_COLUMN, s, off + 6);
        copy16(it + BI_ROW, s, off + 8);
        copy16(it + BI_DEPTH, s, off + 10);
        for (uint32_t c = 0; c < 128; ++c) copy8(it + BI_NAME + c, s, off + 12 + c);
        psp_preempt_check();
    }
}

} // namespace

// record_board_load_step(a0 board).
void psp_func_000A7A1C() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], b = r[PSP_A0];
    Source s{};
    bool stop = false;
    // The tests follow one another without else and each reads the step again, so one call can
    // pass through all the steps if the files are ready. A file that is not ready leaves the step
    // as it is, the later tests fail, and the next call asks again.
    if (psp_read32(b + RB_STEP) == 1) {
        if (fetch(b, 0, kGridBytes, 1, &s, &stop)) {
            copy_grid(b, s);
            if (!advance(b, 4)) return;
        } else if (stop) {
            return;
        }
    }
    if (psp_read32(b + RB_STEP) == 2) {
        if (fetch(b, 1, kFootBytes, 5, &s, &stop)) {
            copy_footprints(b, s);
            if (!advance(b, 8)) return;
        } else if (stop) {
            return;
        }
    }
    if (psp_read32(b + RB_STEP) == 3) {
        if (fetch(b, 2, kItemBytes, 9, &s, &stop)) {
            copy_items(b, s);
            if (!advance(b, 12)) return;
        } else if (stop) {
            return;
        }
    }
    // The stamps go on top of the grid copied in step 1 and need the footprints and item positions
    // of steps 2 and 3. Advancing afterwards keeps them from being made again on the next call.
    if (psp_read32(b + RB_STEP) == 4) {
        r[PSP_A0] = b;
        if (psp_call_fn_site(psp_func_000A77DC, kLoad, 13)) return;
        if (!advance(b, 14)) return;
    }
    psp_return_to(ra);
}

namespace {

int32_t s16at(uint32_t a) { return (int16_t)psp_read16(a); }

// The part [lo, hi) of 0..extent whose cells land inside 0..limit - 1 when
// started at `origin`; a part cut off is reported once.
void cut(int32_t origin, int32_t extent, int32_t limit, int32_t* lo, int32_t* hi) {
    *lo = origin < 0 ? -origin : 0;
    *hi = limit - origin < extent ? limit - origin : extent;
    // With a limit of 10 and an extent of 5, origin -2 gives 2 to 5 and origin 8 gives 0 to 2. For
    // a shape wholly outside, hi is not above lo and the caller's loop does not run.
    if (*lo > 0 || *hi < extent) mv_refuse(MV_REFUSE_STAMP_CELL, (uint32_t)origin);
}

void stamp(uint32_t b, uint32_t i) {
    const uint32_t it = rb_item(b, i);
    const int32_t kind = (int8_t)psp_read8(it + BI_KIND), n = (int8_t)psp_read8(it + BI_FOOT);
    const uint32_t size = b + RB_FOOT_SIZES + 4 * (uint32_t)n;
    int32_t w = 0, h = 0;
    // An item of kind 0 leaves the first grid alone, so its size comes only from the second shape
    // below.
    if (kind != 0) { w = s16at(size); h = s16at(size + 2); }
    // From footprint 2 on, an item has a second shape five entries later, its size 20 bytes and
    // its pattern 800 bytes further: 2 goes with 7. The larger width and height are taken, so one
    // loop serves both grids.
    if (n >= 2) {
        const int32_t w2 = s16at(size + 20), h2 = s16at(size + 22);
        if (w2 > w) w = w2;
        if (h2 > h) h = h2;
    }
    if (h <= 0) return;
    const int32_t row0 = s16at(it + BI_ROW), col0 = s16at(it + BI_COLUMN);
    int32_t y0, y1, x0 = 0, x1 = 0;
    cut(row0, h, (int32_t)RB_ROWS, &y0, &y1);
    if (w > 0) cut(col0, w, (int32_t)RB_COLUMNS, &x0, &x1);
    const uint32_t pattern = b + RB_FOOT_PATTERNS + 160 * (uint32_t)n;
    for (int32_t y = y0; y < y1; ++y) {
        const uint32_t row = (uint32_t)(row0 + y);
        for (int32_t x = x0; x < x1; ++x) {
            const uint32_t col = (uint32_t)(col0 + x);
            const uint32_t at = pattern + 20 * (uint32_t)y + 2 * (uint32_t)x;
            if (kind != 0) {
                const uint32_t p = psp_read16(at);
                // A zero in the pattern leaves the cell as it is; where items overlap, the later
                // one in index order wins.
                if (p != 0) psp_write16(b + RB_GRID1 + RB_ROW_BYTES * row + 2 * col, p);
            }
            if (n >= 2) {
                const int32_t q = s16at(at + 800);
                const uint32_t cell_at = b + RB_GRID2 + RB_ROW_BYTES * row + 2 * col;
                const int32_t cell = s16at(cell_at);
                // Values below 100 overwrite whatever is there, while those from 100 up go only
                // over empty cells or others from 100 up. A cell of 5 survives 120, but 120 gives
                // way to 5.
                if (q != 0 && (q < 100 || cell == 0 || cell >= 100)) psp_write16(cell_at, (uint32_t)q);
            }
            psp_preempt_check();
        }
    }
}

} // namespace

// record_board_place_items(a0 board).
void psp_func_000A77DC() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t b = r[PSP_A0];
    r[PSP_SP] -= 16;
    const uint32_t sp = r[PSP_SP];
    for (uint32_t k = 0; k < 3; ++k) psp_write32(sp + 4 * k, r[PSP_S0 + k]);
    for (uint32_t i = 0; i < RB_MAX_ITEMS; ++i) {
        const uint32_t fa = rb_flags(b, i);
        psp_write16(fa, psp_read16(fa) & ~IF_LARGE);
        psp_write16(fa, psp_read16(fa) & ~IF_REVEAL_PENDING);
        psp_write16(fa, psp_read16(fa) & ~IF_REVEAL_PLAYING);
        const uint32_t v = psp_read16(b + RB_RECORD + 2 * i);
        if (v == 0) {
            psp_write16(fa, psp_read16(fa) & ~IF_PRESENT);
            // Slot 19 lies at byte 38, in the part of the record that the group copies leave at
            // zero, and counts as present all the same, with its reveal pending.
            if (i == 19) {
                psp_write16(fa, psp_read16(fa) | IF_REVEAL_PENDING);
                psp_write16(fa, psp_read16(fa) | IF_PRESENT);
            }
        } else if (v < 138) {
            psp_write16(fa, psp_read16(fa) | IF_PRESENT);
        } else {
            // The limit falls between 137, which gets only the present flag, and 138, which is
            // marked large as well.
            psp_write16(fa, psp_read16(fa) | IF_LARGE);
            psp_write16(fa, psp_read16(fa) | IF_PRESENT);
        }
    }
    for (uint32_t i = 0; i < RB_MAX_ITEMS; ++i) {
        if (psp_read16(rb_flags(b, i)) & IF_PRESENT) stamp(b, i);
        psp_preempt_check();
    }
    for (uint32_t k = 0; k < 3; ++k) r[PSP_S0 + k] = psp_read32(sp + 4 * k);
    r[PSP_SP] = sp + 16;
    psp_return();
}
