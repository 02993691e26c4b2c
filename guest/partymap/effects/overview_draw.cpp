// The overlay draw: two pictures over the whole screen, then the sheet's
// texture state and the three strip generators' sprites.
#include "guest/partymap/effects/effects.h"
#include "guest/files/cache/exports.h"
#include "guest/gfx/displaylist/exports.h"
#include "guest/gfx/gdata/exports.h"

using namespace ovw;

namespace {

struct PictureVertex {
    uint16_t u, v;
    float x, y;
};
// Texel for texel: the upper picture over rows 0-256, the lower one's 16
// rows under it.
constexpr PictureVertex k_upper[4] = {{0, 0, 0.0f, 0.0f}, {0, 256, 0.0f, 256.0f}, {480, 0, 480.0f, 0.0f}, {480, 256, 480.0f, 256.0f}};
constexpr PictureVertex k_lower[4] = {{0, 0, 0.0f, 256.0f}, {0, 16, 0.0f, 272.0f}, {480, 0, 480.0f, 256.0f}, {480, 16, 480.0f, 272.0f}};

// The z words keep what the reserved block held.
void write_strip(uint32_t block, const PictureVertex* v) {
    for (uint32_t i = 0; i < 4; ++i) {
        const uint32_t a = block + 16 * i;
        psp_write16(a, v[i].u);
        psp_write16(a + 2, v[i].v);
        psp_write_f32(a + 4, v[i].x);
        psp_write_f32(a + 8, v[i].y);
    }
}

void draw_args(uint32_t block) {
    psp_set_args(PRIM_STRIP, VTYPE, 4, 0);
    psp_cpu.gpr[PSP_T0] = block;
}

} // namespace

// Picture pass: a0 = the overlay. A failed reservation ends it there.
void psp_func_000B13BC() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    const uint32_t obj = r[PSP_A0];
    const uint32_t fn = 0x000B13BC;
    static constexpr struct {
        uint32_t key;
        const PictureVertex* v;
    } k_pictures[2] = {{UPPER_KEY, k_upper}, {LOWER_KEY, k_lower}};
    uint32_t site = 1;
    for (const auto& p : k_pictures) {
        r[PSP_A0] = BLOCK;
        if (psp_call_site(gfx_displaylist::GET_MEMORY, fn, site++)) return;
        const uint32_t block = r[PSP_V0];
        if (block == 0) break;
        psp_set_args(files_cache::globals::FILE_CACHE, psp_read32(obj + p.key));
        if (psp_call_site(files_cache::DATA, fn, site++)) return;
        r[PSP_A0] = r[PSP_V0];
        if (psp_call_site(gfx_gdata::DRAW, fn, site++)) return;
        write_strip(block, p.v);
        draw_args(block);
        if (psp_call_site(gfx_displaylist::DRAW, fn, site++)) return;
    }
    psp_return_to(ra);
}

// Overlay draw: a0 = the overlay.
void psp_func_000B2808() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    const uint32_t obj = r[PSP_A0];
    const uint32_t fn = 0x000B2808;
    r[PSP_A0] = 0xFFFFFFFF;
    if (psp_call_site(gfx_displaylist::SET_COLOUR, fn, 1)) return;
    r[PSP_A0] = obj;
    if (psp_call_fn_site(psp_func_000B13BC, fn, 2)) return;
    psp_set_args(files_cache::globals::FILE_CACHE, psp_read32(obj + SHEET_KEY));
    if (psp_call_site(files_cache::DATA, fn, 3)) return;
    r[PSP_A0] = r[PSP_V0];
    if (psp_call_site(gfx_gdata::DRAW, fn, 4)) return;
    r[PSP_A0] = obj;
    if (psp_call_fn_site(psp_func_000B188C, fn, 5)) return;
    r[PSP_A0] = obj;
    if (psp_call_fn_site(psp_func_000B1C70, fn, 6)) return;
    r[PSP_A0] = obj;
    if (psp_call_fn_site(psp_func_000B2348, fn, 7)) return;
    psp_return_to(ra);
}
