// The preview's display build in one call, its range bar sprite, and the
// release steps that take it all down again. A release gives back only
// what this run made and clears what it gave back, so that the release
// state, repeated every frame when no scene change follows, frees nothing
// twice.
#include "guest/scenes/module.h"
#include "guest/data/tables/exports.h"
#include "guest/files/cache/exports.h"
#include "guest/files/manager/exports.h"
#include "guest/gfx/display/exports.h"
#include "guest/gfx/texture/exports.h"
#include "guest/inline/exports.h"
#include "guest/play/context/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/dialogs/exports.h"

#include <initializer_list>

namespace {
// Builds the bar-range preview's display in a fixed order and holds the separate steps that
// release its sprite, sheet entries, display objects, files and title text. The builder,
// psp_func_0002A330, passes the scene to one step after another, stores the number labels they
// return, and ends with the sprite step, psp_func_0002A2A4. The release steps find what to give
// back from words in the scene, where 0 means nothing is held. A true result from a call helper
// ends the running function at once, before any later store or clear.
constexpr uint32_t kBuild = 0x0002A330, kSprite = 0x0002A2A4, kFreeSprite = 0x0002A950;
constexpr uint32_t kEntries = 0x0002A8CC, kObjects = 0x0002A3F0, kFiles = 0x0002A830, kTitle = 0x0002A4C8;

// Picks the layer bundle from the object's own layer byte, so the object must still be intact when
// it is unlinked. The result is that of the call helper: on true the caller has to return without
// touching the entry.
bool unlink(uint32_t obj, uint32_t fn, uint32_t site) {
    psp_set_args(mod_layer_bundle(psp_read8(obj + gfx_display::display_object::LT_LAYER)), obj);
    return psp_call_site(gfx_display::UNLINK_OBJECT, fn, site);
}
} // namespace

// The site number goes up by one before each call: 1 to 5 for the first loop, 6 to 9 for the tempo
// and the three labels, 10 to 15 for the last loop. Adding or moving a step shifts the numbers of
// those after it.
void psp_func_0002A330() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], scene = r[PSP_A0];
    uint32_t site = 0;
    for (psp_fn f : {psp_func_00029874, psp_func_000298C4, psp_func_000299D0, psp_func_00029A9C, psp_func_00029DC0}) {
        psp_set_args(scene);
        if (psp_call_fn_site(f, kBuild, ++site)) return;
    }
    psp_set_args(scene);
    if (psp_call_site(play_context::TEMPO, kBuild, ++site)) return;
    // The tempo is taken from the return register straight away, since the next call may overwrite
    // it.
    psp_set_args(scene, 0, psp_v0());
    if (psp_call_fn_site(psp_func_00028A28, kBuild, ++site)) return;
    psp_write32(scene + MS_TEMPO_LABEL, psp_v0());
    // The bar is stored as 16 bits and is sign-extended before it is passed as a full register.
    psp_set_args(scene, 0, psp_s16(psp_read16(scene + MS_FIRST)), 3);
    if (psp_call_fn_site(psp_func_000290C0, kBuild, ++site)) return;
    psp_write32(scene + MS_FIRST_LABEL, psp_v0());
    psp_set_args(scene, 0, psp_s16(psp_read16(scene + MS_LAST)), 4);
    if (psp_call_fn_site(psp_func_00029164, kBuild, ++site)) return;
    psp_write32(scene + MS_LAST_LABEL, psp_v0());
    for (psp_fn f : {psp_func_00029E7C, psp_func_000293A8, psp_func_00029F48, psp_func_0002A06C, psp_func_00028B58,
                     psp_func_0002A2A4}) {
        psp_set_args(scene);
        if (psp_call_fn_site(f, kBuild, ++site)) return;
    }
    psp_return_to(ra);
}

void psp_func_0002A2A4() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], scene = r[PSP_A0];
    psp_set_args(sys::globals::SPRITE_POOL);
    if (psp_call_site(files_cache::SPRITE_ALLOC, kSprite, 1)) return;
    const uint32_t sprite = psp_v0();
    // Stored before the test for 0, so a failed allocation leaves 0 in the scene and
    // psp_func_0002A950 then has nothing to free.
    psp_write32(scene + MS_SPRITE, sprite);
    psp_set_args(MOD_BAR_TEXTURE, 0xFFFFFFFF);
    if (psp_call_site(sys::NAME_HASH, kSprite, 2)) return;
    if (sprite == 0) {
        mod_guard(MOD_GUARD_NO_OBJECT, "no sprite for the range bar");
    } else {
        // The return register still holds the texture name's hash here; the sprite was saved in a
        // local before that call replaced it.
        psp_set_args(sprite, psp_v0(), 0);
        if (psp_call_site(gfx_texture::SPRITE_SET_TEXTURE, kSprite, 3)) return;
        psp_write32(sprite + gfx_texture::sprite::COLOUR, 0xFFFFFFFF);
        psp_write8(sprite + gfx_texture::sprite::BLEND, 0);
        psp_set_args(sprite, 8, 1);
        if (psp_call_site(inlined::SET_FLAGS32, kSprite, 4)) return;
    }
    psp_set_args(scene);
    // Runs whether or not a sprite was obtained.
    if (psp_call_fn_site(psp_func_00028F74, kSprite, 5)) return;
    psp_return_to(ra);
}

// The sprite word is cleared once the sprite is back in the pool, whose
// slot may be another owner's by the next pass.
void psp_func_0002A950() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], scene = r[PSP_A0];
    const uint32_t sprite = psp_read32(scene + MS_SPRITE);
    if (sprite != 0) {
        psp_set_args(sys::globals::SPRITE_POOL, sprite);
        if (psp_call_site(files_cache::SPRITE_FREE, kFreeSprite, 1)) return;
        psp_write32(scene + MS_SPRITE, 0);
    }
    psp_return_to(ra);
}

void psp_func_0002A8CC() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], scene = r[PSP_A0];
    // Walks all 500 slots instead of trusting the stored entry count, and skips the empty ones.
    // The slots span offsets 496 to 6495, and the count itself starts at 6496.
    for (uint32_t k = 0; k < PV_COUNT; ++k) {
        const uint32_t e = mod_entry(scene, k), obj = psp_read32(e + PV_OBJECT);
        if (obj != 0) {
            if (unlink(obj, kEntries, 1)) return;
            // Cleared after the unlink, so a repeated pass skips this slot. The bar and tempo
            // fields keep their old values.
            psp_write32(e + PV_OBJECT, 0);
            psp_write16(e + PV_Y, 0);
            psp_write8(e + PV_KIND, 0);
        }
        psp_preempt_check();
    }
    psp_return_to(ra);
}

void psp_func_0002A3F0() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], scene = r[PSP_A0];
    // The twelve words run from offset 44 to 88, from MS_PLAIN_A to MS_BASELINE. The next word, at
    // 92, is a file key, so a larger count would treat keys as objects.
    for (uint32_t k = 0; k < MS_OBJECT_COUNT; ++k) {
        const uint32_t w = scene + MS_OBJECTS + 4 * k, obj = psp_read32(w);
        if (obj != 0) {
            if (unlink(obj, kObjects, 1)) return;
            psp_write32(w, 0);
        }
    }
    psp_return_to(ra);
}

// A request or key of 0 was not made in this run and is not released.
void psp_func_0002A830() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], scene = r[PSP_A0];
    const uint32_t table = psp_read32(scene + MS_BARS);
    // The table is the one psp_func_0002A654 allocated. Its word is cleared after the delete, so a
    // second pass does not free it again.
    if (table != 0) {
        psp_set_args(sys::globals::HEAP, table);
        if (psp_call_site(sys::HEAP_DELETE, kFiles, 1)) return;
        psp_write32(scene + MS_BARS, 0);
    }
    const uint32_t chart = psp_read32(scene + MS_CHART_REQ);
    if (chart != 0) {
        psp_set_args(files_manager::globals::FILE_MANAGER, chart);
        if (psp_call_site(files_manager::IS_LISTED, kFiles, 2)) return;
        // The request is closed just when the file manager still lists it; its word is cleared
        // below in either case.
        if (psp_v0() == 1) {
            psp_set_args(files_manager::globals::FILE_MANAGER, chart);
            if (psp_call_site(files_manager::CLOSE, kFiles, 3)) return;
        }
    }
    psp_write32(scene + MS_CHART_REQ, 0);
    // The same flag chose the chart's archive in psp_func_0002A510: the database's slot 1 when
    // set, the second resident file when 0.
    if (psp_read32(scene + MS_DATA_FILE) != 0) {
        psp_set_args(scene);
        if (psp_call_fn_site(psp_func_0002A808, kFiles, 4)) return;
    } else {
        const uint32_t key = psp_read32(scene + MS_FILE2);
        if (key != 0) {
            psp_set_args(files_cache::globals::FILE_CACHE, key);
            if (psp_call_site(files_cache::DROP_HELD, kFiles, 5)) return;
        }
        psp_write32(scene + MS_FILE2, 0);
    }
    psp_return_to(ra);
}

void psp_func_0002A808() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    // Works on the global game database alone and needs nothing from the scene, whose address in
    // the first argument register is replaced here.
    psp_set_args(data_tables::globals::GAME_DATABASE);
    if (psp_call_site(data_tables::CLOSE_ARCHIVE_SLOTS, 0x0002A808, 1)) return;
    psp_return_to(ra);
}

void psp_func_0002A4C8() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], scene = r[PSP_A0];
    if (psp_read32(scene + TP_OBJECT) != 0) {
        psp_set_args(ui_dialogs::globals::RESOURCE_CACHE, psp_read32(scene + TP_TEXT_SET));
        // The scene keeps the text set's key, not its address, so the set has to be looked up
        // again. It must therefore still be in the resource cache when this runs; otherwise the
        // refusal is logged and the text object is not discarded.
        if (psp_call_site(ui_dialogs::CACHE_FIND_FONT, kTitle, 1)) return;
        const uint32_t set = psp_v0();
        if (set == 0) {
            mod_guard(MOD_GUARD_NO_TEXT_SET, "the title's text set is not in the resource cache");
        } else {
            psp_set_args(set, psp_read32(scene + TP_OBJECT));
            if (psp_call_site(ui_dialogs::DISCARD_TEXT_OBJECT, kTitle, 2)) return;
        }
    }
    psp_return_to(ra);
}
