// The play picture pair: its init, the loader that looks the two picture
// keys up and requests their files, the texture filter of the picture
// bundle, the binder that writes the texture keys into the bundle's slots,
// and the spawn, display object, per-frame callback and hold release of
// the two placed pictures.
//
// The binder's walk is bounded: without package data it walks nothing, it
// visits at least one and at most the entry count of entries (a count above
// 32767 counts as 32767), and it stops at an entry whose length field is
// negative. The loader leaves the filter out when the layer holds no bundle.
#include "guest/play/aux/aux.h"
#include "guest/data/tables/exports.h"
#include "guest/files/cache/exports.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/play/scene/exports.h"
#include "guest/system/exports.h"

namespace {

constexpr uint32_t kPictureLayer = 36;
constexpr uint32_t kLoader = 0x00085A78;
// The loader's frame holds a copy of the game database from sp+0 and ra at sp+520, so the database
// must not grow past 520 bytes without a larger frame.
constexpr uint32_t kLoaderFrame = 528;
constexpr uint32_t kLoaderRa = 520;
constexpr uint32_t kFilterA = 0x65572950, kFilterB = 0x656540D1;
constexpr uint32_t kPictureX[2] = {54, 425};
constexpr uint32_t kPictureY = 31;
// The binder counts entries in a signed halfword, which cannot go above 32767; with a larger limit
// the counter would never reach it.
constexpr uint32_t kMaxEntries = 32767;

} // namespace

// Caches the state, setup and pool addresses and clears both picture fields. The loader and the
// binder read 0 there as "no picture", so this must run before them.
void psp_func_00085A44() {
    const uint32_t rec = psp_cpu.gpr[PSP_A0], pc = ax_context();
    psp_write32(rec + PP_STATE, pc + PC_STATE);
    psp_write32(rec + PP_SETUP, pc + PC_CONFIG);
    psp_write32(rec + PP_PICTURE0, 0);
    psp_write32(rec + PP_POOL, psp_read32(play_scene::globals::SUBOBJECT_TABLE));
    psp_write32(rec + PP_PICTURE1, 0);
    psp_return();
}

// Returns 0 for the two listed hashes and 1 for any other. The loader stores this routine's
// address in the picture bundle.
void psp_func_00085A18() {
    const uint32_t hash = psp_cpu.gpr[PSP_A0];
    psp_cpu.gpr[PSP_V0] = (hash == kFilterA || hash == kFilterB) ? 0 : 1;
    psp_return();
}

// Works in three stages: it turns up to two keys into file hashes, exchanges the hashes for what
// the file cache returns, and creates the picture bundle. The record's picture fields carry the
// hash between the first two stages.
void psp_func_00085A78() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], rec = r[PSP_A0];
    const uint32_t keys[2] = {psp_s16(r[PSP_A1]), psp_s16(r[PSP_A2])};
    r[PSP_SP] -= kLoaderFrame;
    const uint32_t sp = r[PSP_SP], db = sp;
    psp_write32(sp + kLoaderRa, ra);
    auto leave = [&] {
        r[PSP_SP] += kLoaderFrame;
        psp_return_to(ra);
    };
    // The queries are given this stack copy, and their results are read back from it.
    for (uint32_t i = 0; i < data_tables::game_database::SIZE; i += 4)
        psp_write32(db + i, psp_read32(data_tables::globals::GAME_DATABASE + i));
    uint32_t pair[2] = {0, 0};
    uint32_t site = 0;
    for (uint32_t i = 0; i < 2; ++i) {
        // A zero key ends the whole lookup, not just its own turn: with keys 0 and 5 neither
        // picture is looked up.
        if (keys[i] == 0) break;
        psp_set_args(db, 2, keys[i]);
        if (psp_call_site(data_tables::QUERY_RECORD, kLoader, ++site)) return;
        pair[i] = psp_read8(db + 204);
        uint32_t hash = psp_read32(psp_read32(db + 28) + 24);
        psp_write32(rec + PP_PICTURE0 + 4 * i, hash);
        // A zero hash from query 2 leads to a second try with query 3, whose hash is one word
        // further on. The byte at +204 is read again too, because it must belong to the query that
        // was used.
        if (hash == 0) {
            psp_set_args(db, 3, keys[i]);
            if (psp_call_site(data_tables::QUERY_RECORD, kLoader, ++site)) return;
            pair[i] = psp_read8(db + 204);
            hash = psp_read32(psp_read32(db + 28) + 28);
            psp_write32(rec + PP_PICTURE0 + 4 * i, hash);
        }
    }
    // Up to four queries may have used sites 1..4. Setting the counter here keeps the arena call
    // at site 5 however many were made.
    site = 4;
    // The file requests run with the play arena entered. The leave call below must stay paired
    // with this one, so do not add an ordinary return between them.
    psp_set_args(sys::globals::HEAP, PLAY_ARENA);
    if (psp_call_site(sys::HEAP_ENTER_ARENA, kLoader, ++site)) return;
    for (uint32_t i = 0; i < 2; ++i) {
        const uint32_t hash = psp_read32(rec + PP_PICTURE0 + 4 * i);
        if (hash == 0) continue;
        uint32_t selector;
        // A byte of 2 means the selector is already in the database copy, at +216 for the first
        // picture and +220 for the second. Otherwise a file slot is asked for.
        if (pair[i] == 2) {
            selector = psp_read32(db + 216 + 4 * i);
        } else {
            psp_set_args(db, 7);
            if (psp_call_site(data_tables::PLAY_FILE_SLOT, kLoader, 6 + 2 * i)) return;
            selector = psp_v0();
        }
        psp_set_args(files_cache::globals::FILE_CACHE, hash, selector);
        if (psp_call_site(files_cache::GET_BY_HASH, kLoader, 7 + 2 * i)) return;
        // From here the field holds what the cache returned, no longer the hash; the binder passes
        // this value on as the texture key.
        psp_write32(rec + PP_PICTURE0 + 4 * i, psp_v0());
    }
    psp_set_args(sys::globals::HEAP);
    if (psp_call_site(sys::HEAP_LEAVE_ARENA, kLoader, 10)) return;
    const uint32_t kind = psp_read8(psp_read32(rec + PP_STATE));
    uint32_t row = 0;
    // State bytes 1 and 2 use row 0. Otherwise the setup's word at +4 selects one of 16 rows of 32
    // bytes, so 5 reads at +160, and a value of 16 or more falls back to row 0.
    if (kind != 1 && kind != 2) {
        const uint32_t n = psp_read32(psp_read32(rec + PP_SETUP) + 4);
        row = n < 16 ? n : 0;
    }
    psp_set_args(gfx_bundles::globals::LAYER_TABLE, AX_PICTURE_PACKAGES + 32 * row, kPictureLayer);
    if (psp_call_site(gfx_bundles::CREATE_BUNDLE, kLoader, 11)) return;
    // The bundle is read from the layer's slot after the create call, as the filter has to be set
    // on the bundle that now occupies the layer.
    const uint32_t bundle = psp_read32(ax_layer_slot(kPictureLayer));
    if (bundle != 0) {
        psp_write32(bundle + 20, 0x00085A18);
    } else {
        ax_guard(AX_GUARD_NO_BUNDLE, "no bundle on the picture layer for the texture filter");
    }
    leave();
}

// Walks the entries of the picture package, and gives the ones meant for the two pictures their
// slot number and texture key. Run it after the loader, which fills in both the bundle and the
// keys.
void psp_func_00085D0C() {
    constexpr uint32_t kFn = 0x00085D0C;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], rec = r[PSP_A0];
    const uint32_t bundle = psp_read32(ax_layer_slot(kPictureLayer));
    psp_set_args(bundle);
    if (psp_call_site(gfx_bundles::PACKAGE, kFn, 1)) return;
    const uint32_t data = psp_v0();
    if (data == 0) {
        ax_guard(AX_GUARD_NO_PACKAGE, "no package data on the picture layer");
        psp_return_to(ra);
        return;
    }
    uint32_t count = psp_read32(data + 8);
    if (count == 0 || count > kMaxEntries) {
        ax_guard(AX_GUARD_ENTRY_COUNT, "a picture package entry count of 0 or above 32767");
        count = count == 0 ? 1 : kMaxEntries;
    }
    // The walk starts two bytes past the address stored at +16; the offsets used below are
    // relative to that point.
    uint32_t entry = psp_read32(data + 16) + 2;
    uint32_t i = 1;
    for (;;) {
        if ((int16_t)psp_read16(entry) == 1) {
            const int32_t code = (int16_t)psp_read16(entry + 8);
            // Code 2 belongs to the first picture and code 5 to the second; other codes give 2,
            // which the next test skips.
            const uint32_t which = code == 2 ? 0 : code == 5 ? 1 : 2;
            if (which < 2) {
                const uint32_t key = psp_read32(rec + PP_PICTURE0 + 4 * which);
                // A picture without a key leaves its entry unchanged.
                if (key != 0) {
                    psp_write16(entry + 6, 0);
                    // The slot is the code minus 2, so code 2 gives slot 0 and code 5 gives slot
                    // 3. The code itself at +8 is kept, so a later run recognises the entry again.
                    psp_write16(entry + 10, (uint32_t)(code - 2));
                    psp_set_args(bundle, psp_s16(psp_read16(entry + 10)), key);
                    if (psp_call_site(gfx_bundles::BIND_SLOT, kFn, 2 + which)) return;
                }
            }
        }
        // Tested before the length is read, so the last entry's length is not needed. `i` starts
        // at 1, which makes a count of 1 visit exactly one entry.
        if (i == count) break;
        const int32_t n = (int16_t)psp_read16(entry + 24);
        if (n < 0) {
            ax_guard(AX_GUARD_ENTRY_LENGTH, "a picture package entry with a negative length");
            break;
        }
        // An entry takes 26 bytes plus two for each unit of its length field: a length of 3 moves
        // on by 32 bytes.
        entry += 26 + 2 * (uint32_t)n;
        i = (uint32_t)(int32_t)(int16_t)(i + 1);
        psp_preempt_check();
    }
    psp_return_to(ra);
}

// Creates the display object of one picture and returns it in v0, or 0 if there is none. A zero
// low half of a1 means the first picture, with element 2 at x 54; anything else means the second,
// with element 3 at x 425.
void psp_func_00085E50() {
    constexpr uint32_t kFn = 0x00085E50;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    const uint32_t second = (int16_t)r[PSP_A1] != 0 ? 1 : 0;
    if (psp_call_site(gfx_bundles::LAYER_TABLE_MOVE, kFn, 1,
                      {gfx_bundles::globals::LAYER_TABLE, 0, kPictureLayer, 2 + second, 49, 0, 0, 0}))
        return;
    const uint32_t d = psp_v0();
    if (d != 0) {
        const int32_t x = (int32_t)psp_read32(d + gfx_display::display_object::RECT1_W),
                      y = (int32_t)psp_read32(d + gfx_display::display_object::RECT1_H);
        psp_write16(d + gfx_display::display_object::FLAGS, 7);
        // The pivot is the rectangle's size divided by 32, so a width of 1280 gives 40.
        psp_write16(d + gfx_display::display_object::PIVOT, (uint32_t)psp_quot(x, 32));
        psp_write16(d + gfx_display::display_object::PIVOT_Y, (uint32_t)psp_quot(y, 32));
        psp_write16(d + gfx_display::display_object::PLACE, kPictureX[second]);
        psp_write16(d + gfx_display::display_object::PLACE_Y, kPictureY);
        psp_write16(d + gfx_display::display_object::VALUE, 62);
    }
    r[PSP_V0] = d;
    psp_return_to(ra);
}

// Takes an element from the pool and attaches a picture to it. The element comes first, so an
// empty pool returns 0 before a display object is made. If the object is missing, the element is
// still returned, without one.
void psp_func_00085F14() {
    constexpr uint32_t kFn = 0x00085F14;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], rec = r[PSP_A0], index = psp_s16(r[PSP_A1]);
    psp_set_args(psp_read32(rec + PP_POOL));
    if (psp_call_site(play_scene::POOL_TAKE_ELEMENT, kFn, 1)) return;
    const uint32_t el = psp_v0();
    if (el == 0) {
        r[PSP_V0] = 0;
        psp_return_to(ra);
        return;
    }
    psp_set_args(rec, index);
    if (psp_call_fn_site(psp_func_00085E50, kFn, 2)) return;
    const uint32_t d = psp_v0();
    if (d != 0) {
        psp_write32(el + play_scene::element_pool::EL_OBJECT, d);
        // The picture starts on hold; psp_func_000859A0 lifts the hold later.
        psp_write16(d + gfx_display::display_object::FLAGS,
                    psp_read16(d + gfx_display::display_object::FLAGS) | gfx_display::display_object::FLAG_NO_STEP);
    }
    // In state 3 no callback is installed, so the hold is not lifted by this route.
    if (psp_read8(psp_read32(rec + PP_STATE)) != 3) psp_write32(el + play_scene::element_pool::EL_UPDATE, 0x000859F0);
    r[PSP_V0] = el;
    psp_return_to(ra);
}

// The callback receives the element alone; the picture record comes from subobject slot 11 and the
// element moves to a1.
void psp_func_000859F0() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    psp_set_args(psp_read32(play_scene::globals::SUBOBJECT_SLOT_11), r[PSP_A0]);
    if (psp_call_fn_site(psp_func_000859A0, 0x000859F0, 1)) return;
    psp_return_to(ra);
}

// Releases the hold once bit 1 of the fader word is clear; until then the picture stays as it is.
void psp_func_000859A0() {
    const uint32_t el = psp_cpu.gpr[PSP_A1];
    if ((psp_read32(sys::globals::FADER) & 2) == 0) {
        const uint32_t d = psp_read32(el + play_scene::element_pool::EL_OBJECT);
        if (d != 0) {
            psp_write16(
                d + gfx_display::display_object::FLAGS,
                psp_read16(d + gfx_display::display_object::FLAGS) & ~gfx_display::display_object::FLAG_NO_STEP);
            // The flags are read again after the hold is lifted. A finished picture gets the hold
            // straight back, so it stays on its last state, while an unfinished one is left free
            // to step.
            const uint32_t f = psp_read16(d + gfx_display::display_object::FLAGS);
            if (f & gfx_display::display_object::FLAG_FINISHED)
                psp_write16(d + gfx_display::display_object::FLAGS, f | gfx_display::display_object::FLAG_NO_STEP);
        }
    }
    psp_return();
}

AX_PIECE(00085AEC)
AX_PIECE(00085B2C)
AX_PIECE(00085D70)
