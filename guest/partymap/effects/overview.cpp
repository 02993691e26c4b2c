// The overlay object: construction, the three file keys, the per-update
// step that scrolls the view with the direction buttons, and the begin test.
#include "guest/partymap/effects/effects.h"
#include "guest/files/cache/exports.h"
#include "guest/inline/exports.h"
#include "guest/system/exports.h"

using namespace ovw;

// Constructor: a0 = object; v0 = the object.
void psp_func_000B1080() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    const uint32_t obj = r[PSP_A0];
    psp_set_args(obj + FLAGS, 0);
    if (psp_call_site(inlined::STORE_WORD, 0x000B1080, 1)) return;
    psp_write8(obj + PICTURE_SET, 0);
    psp_write32(obj + VCOUNT, 0);
    if (psp_call_fn_site(psp_import_000E4558, 0x000B1080, 2)) return;
    psp_write32(obj + LAST_VCOUNT, r[PSP_V0]);
    r[PSP_V0] = obj;
    psp_return_to(ra);
}

// Destructor: only the sheet's key is given back; the two pictures keep
// their cache references.
void psp_func_000B10C0() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    psp_set_args(files_cache::globals::FILE_CACHE, psp_read32(r[PSP_A0] + SHEET_KEY));
    if (psp_call_site(files_cache::RELEASE, 0x000B10C0, 1)) return;
    psp_return_to(ra);
}

// Deleting destructor: a0 = object or 0, a1 = flags (bit 0: free it).
void psp_func_000B10E4() {
    psp_release_and_delete(0x000B10E4, psp_func_000B10C0, sys::globals::HEAP, sys::HEAP_DELETE);
}

// Set-up: a0 = object, a1 = picture set (low byte), a2 = archive request.
void psp_func_000B1134() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    const uint32_t obj = r[PSP_A0];
    const uint32_t archive = r[PSP_A2];
    psp_write8(obj + PICTURE_SET, r[PSP_A1] & 0xFF);
    psp_write32(obj + ARCHIVE, archive);
    const uint32_t pair = PICTURE_PAIRS + 8u * psp_read8(obj + PICTURE_SET);
    psp_set_args(files_cache::globals::FILE_CACHE, psp_read32(pair), archive);
    if (psp_call_site(files_cache::GET_BY_NAME, 0x000B1134, 1)) return;
    psp_write32(obj + UPPER_KEY, r[PSP_V0]);
    psp_set_args(files_cache::globals::FILE_CACHE, psp_read32(pair + 4), psp_read32(obj + ARCHIVE));
    if (psp_call_site(files_cache::GET_BY_NAME, 0x000B1134, 2)) return;
    psp_write32(obj + LOWER_KEY, r[PSP_V0]);
    psp_set_args(files_cache::globals::FILE_CACHE, SHEET_NAME, psp_read32(obj + ARCHIVE));
    if (psp_call_site(files_cache::GET_BY_NAME, 0x000B1134, 3)) return;
    psp_write32(obj + SHEET_KEY, r[PSP_V0]);
    psp_set_args(obj + FLAGS, 1, 1);
    if (psp_call_site(inlined::SET_FLAGS32, 0x000B1134, 4)) return;
    psp_return_to(ra);
}

// Frame step: the move step runs unless the count went back.
void psp_func_000B1374() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    const uint32_t obj = r[PSP_A0];
    if (psp_call_fn_site(psp_import_000E4558, 0x000B1374, 1)) return;
    const uint32_t now = r[PSP_V0];
    psp_write32(obj + VCOUNT, now);
    if ((int32_t)psp_read32(obj + LAST_VCOUNT) < (int32_t)(now + 1u)) {
        r[PSP_A0] = obj;
        if (psp_call_fn_site(psp_func_000B11E4, 0x000B1374, 2)) return;
    }
    psp_write32(obj + LAST_VCOUNT, psp_read32(obj + VCOUNT));
    psp_return_to(ra);
}

namespace {

// The lower bound first, then the limit from the grid's size, so a grid
// too small for the view keeps it at the limit.
void clamp(uint32_t field, float v, float low, uint32_t size, uint32_t margin) {
    if (v < low) {
        v = low;
        psp_write_f32(field, low);
    }
    const float limit = (float)(int32_t)(size - margin);
    if (!(limit >= v)) psp_write_f32(field, limit);
}

} // namespace

// Move step: one direction per update, the first held of up, down, left,
// right; circle quickens it.
void psp_func_000B11E4() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    const uint32_t obj = r[PSP_A0];
    r[PSP_SP] -= 16;
    const uint32_t local = r[PSP_SP];
    psp_set_args(local, psp_read32(sys::globals::PAD_HELD));
    if (psp_call_site(inlined::STORE_WORD, 0x000B11E4, 1)) return;
    const uint32_t held = psp_read32(local);
    r[PSP_SP] += 16;
    float x = psp_read_f32(obj + VIEW_X);
    float y = psp_read_f32(obj + VIEW_Y);
    const uint32_t g = psp_read32(obj + GRID);
    const float step = (held & 0x2000) ? 2.0f : 0.5f;
    if (held & 0x10) {
        y = y - step;
        psp_write_f32(obj + VIEW_Y, y);
    } else if (held & 0x40) {
        y = y + step;
        psp_write_f32(obj + VIEW_Y, y);
    } else if (held & 0x80) {
        x = x - step;
        psp_write_f32(obj + VIEW_X, x);
    } else if (held & 0x20) {
        x = x + step;
        psp_write_f32(obj + VIEW_X, x);
    }
    clamp(obj + VIEW_X, x, 18.0f, psp_read16(g + partymap_view::grid_record::WIDTH), 18);
    clamp(obj + VIEW_Y, y, 11.0f, psp_read16(g + partymap_view::grid_record::HEIGHT), 11);
    psp_return_to(ra);
}

// Begin test: refused while bit 1 of the game's status byte is set.
void psp_func_000B2868() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t obj = r[PSP_A0];
    if (psp_read8(shell::globals::HOLD_FLAGS) & 2) {
        r[PSP_V0] = 0;
    } else {
        const uint32_t flags = psp_read32(obj + FLAGS);
        if (flags & 1) psp_write32(obj + FLAGS, flags & ~1u);
        r[PSP_V0] = 1;
    }
    psp_return();
}
