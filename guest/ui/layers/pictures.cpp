// Pictures from files in parts of objects: rows of a list, each in a part of
// the current object or of its own object, and one picture in the object
// nested under an element's first part entry.
#include "guest/ui/layers/layers.h"
#include "guest/files/cache/exports.h"
#include "guest/gfx/display/exports.h"
#include "guest/gfx/texture/exports.h"

// Reloads sprites from archive files and keeps the display entries that show them in step. Both
// list routines walk parallel guest arrays and hand each row to row_picture, which turns the row's
// key into a part of the object, reloads that part's sprite and copies the picture's size into the
// entry. The third routine goes one object deeper and leaves the sizes alone. Guest calls can
// unwind, and a true result from one means return at once.
LM_PICTURE_PIECES(LM_PIECE)

namespace {

// Each height field lies two bytes before its width field, as 254 and 256 do, and the last two
// pairs repeat the first two 16 bytes further on.
constexpr uint32_t kFullWidth[4] = {256, 260, 272, 276};
constexpr uint32_t kFullHeight[4] = {254, 258, 270, 274};

// One row's picture in a part of `obj` (sites site..site+5 of fn). True
// when an unwind passes.
bool row_picture(uint32_t fn, uint32_t site, uint32_t m, uint32_t obj, uint32_t key, uint32_t file,
                 uint32_t archive) {
    // Key 3 asks for id 0x203; what comes back in v0 is the part number for the next call.
    if (psp_call_fn_site(psp_func_0003C630, fn, site, {m, 0x200 + psp_s16(key), 0, 0, 0, 0})) return true;
    if (psp_call_fn_site(psp_func_0003CAC4, fn, site + 1, {m, obj, psp_s16(psp_v0()), 0, 0, 0})) return true;
    const uint32_t entry = psp_v0();
    // A part with no entry or no sprite is skipped, and false lets the caller go on to its next
    // row.
    if (entry == 0 || psp_read32(entry + gfx_display::child_element::SPRITE) == 0) return false;
    psp_set_arg_list({psp_read32(entry + gfx_display::child_element::SPRITE), file, archive, 0, 0, 0});
    if (psp_call_site(gfx_texture::TEXTURE_RELOAD_BY_HASH, fn, site + 2)) return true;
    // Read after the reload, through the sprite pointer fetched again, so the lookup uses the hash
    // the sprite has now.
    const uint32_t cache_key = psp_read32(psp_read32(entry + gfx_display::child_element::SPRITE) +
                                          gfx_texture::sprite::HASH);
    if (psp_call_site(files_cache::DATA, fn, site + 3, {files_cache::globals::FILE_CACHE, cache_key, 0, 0, 0, 0}))
        return true;
    if (psp_v0() == 0) {
        lm_guard(LM_GUARD_NOT_CACHED, "the size of a picture the cache holds no data for");
        return false;
    }
    if (psp_call_site(files_cache::WIDTH, fn, site + 4, {files_cache::globals::FILE_CACHE, cache_key, 0, 0, 0, 0}))
        return true;
    const uint32_t width = psp_s16(psp_v0());
    if (psp_call_site(files_cache::HEIGHT, fn, site + 5, {files_cache::globals::FILE_CACHE, cache_key, 0, 0, 0, 0}))
        return true;
    const uint32_t height = psp_s16(psp_v0());
    // Sizes are stored times 16 in 16-bit fields: a width of 64 is written as 1024.
    for (uint32_t off : kFullWidth) psp_write16(entry + off, width * 16);
    for (uint32_t off : kFullHeight) psp_write16(entry + off, height * 16);
    return false;
}

} // namespace

void psp_func_0003D2E0() {
    constexpr uint32_t fn = 0x3D2E0;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t m = r[PSP_A0], n = r[PSP_A1], keys = r[PSP_A2], files = r[PSP_A3], archive = r[PSP_T0];
    const uint32_t ra = r[PSP_RA];
    LmCurrent c;
    if (!lm_current(m, &c)) { psp_return(); return; }
    if (psp_call_fn_site(psp_func_0003C4A0, fn, 1, {m, 0, 0, 0, 0, 0})) return;
    // An answer of 1 goes straight to the rows; otherwise the second call is asked, and its 1 ends
    // the routine with no row touched.
    if (psp_v0() != 1) {
        if (psp_call_fn_site(psp_func_0003C42C, fn, 2, {m, 0, 0, 0, 0, 0})) return;
        if (psp_v0() == 1) { psp_return_to(ra); return; }
    }
    // The count is taken as a signed 16-bit number, so 0 or 0xFFFF (-1) loads nothing.
    for (int32_t i = 0; i < (int16_t)n; i = (int16_t)(i + 1)) {
        // Looked up afresh for each row, in case the calls made for the row before changed the
        // current layer or its current object.
        const uint32_t obj = psp_read32(psp_read32(m + MGR_LAYERS + 4u * (uint32_t)(int16_t)psp_read16(m + MGR_CURRENT)) +
                                        LAYER_CURRENT);
        if (row_picture(fn, 3, m, obj, psp_read16(keys + 2u * (uint32_t)i), psp_read32(files + 4u * (uint32_t)i),
                        archive))
            return;
        psp_preempt_check();
    }
    psp_return_to(ra);
}

void psp_func_0003D460() {
    constexpr uint32_t fn = 0x3D460;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t m = r[PSP_A0], n = r[PSP_A1], objs = r[PSP_A2], keys = r[PSP_A3], files = r[PSP_T0];
    const uint32_t archives = r[PSP_T1], ra = r[PSP_RA];
    // Unlike the routine above, each row names its own object and its own archive.
    for (int32_t i = 0; i < (int16_t)n; i = (int16_t)(i + 1)) {
        const uint32_t obj = psp_read32(objs + 4u * (uint32_t)i);
        if (psp_call_fn_site(psp_func_0003BBF0, fn, 1, {m, obj, 0, 0, 0, 0})) return;
        if (row_picture(fn, 2, m, obj, psp_read16(keys + 2u * (uint32_t)i), psp_read32(files + 4u * (uint32_t)i),
                        psp_read32(archives + 4u * (uint32_t)i)))
            return;
        psp_preempt_check();
    }
    psp_return_to(ra);
}

void psp_func_0003D1E0() {
    constexpr uint32_t fn = 0x3D1E0;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t m = r[PSP_A0], id = r[PSP_A1], index = psp_s16(r[PSP_A2]), file = r[PSP_A3];
    const uint32_t archive = r[PSP_T0], ra = r[PSP_RA];
    const uint32_t d = lm_element_do(m, id);
    const uint32_t e = d ? psp_read32(m + MGR_ELEMENTS + 4u * (uint32_t)(int16_t)id) : 0;
    const uint32_t layer = e ? lm_layer(m, psp_read16(e + ELEM_LAYER)) : 0;
    // Zero covers each missing link: no display object, no element or no layer.
    if (layer == 0) { psp_return(); return; }
    if (psp_call_site(gfx_display::FIND_CHILD_BY_PART, fn, 1, {lm_bundle(layer), d, 0, 0, 0, 0})) return;
    const uint32_t first = psp_v0();
    const uint32_t nested = first ? psp_read32(first + gfx_display::child_element::NESTED) : 0;
    // A missing nested object, entry or sprite skips only the reload; the update below still runs.
    if (nested != 0) {
        if (psp_call_site(gfx_display::FIND_CHILD_BY_PART, fn, 2, {lm_bundle(layer), nested, index, 0, 0, 0})) return;
        const uint32_t entry = psp_v0();
        const uint32_t sprite = entry ? psp_read32(entry + gfx_display::child_element::SPRITE) : 0;
        if (sprite != 0) {
            if (psp_call_site(gfx_texture::TEXTURE_RELOAD_BY_HASH, fn, 3, {sprite, file, archive, 0, 0, 0})) return;
        }
    }
    if (psp_call_site(gfx_display::UPDATE_OBJECT, fn, 4,
                      {lm_bundle(layer), d, psp_read32(d + gfx_display::display_object::PARENT), 0, 0, 0}))
        return;
    psp_return_to(ra);
}
