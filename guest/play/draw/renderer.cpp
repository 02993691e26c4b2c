// The play-screen renderer's life: construction, initialisation, the load of
// its layer bundles and texture file, the release of its sprites and file,
// the count panel's small setters, and the play-flag test with the amount
// scaled by two of the flags.
//
// Load frame (512 bytes): the copy of the game database at +16, ra at +508.
#include "guest/play/draw/draw.h"
#include "guest/data/tables/exports.h"
#include "guest/files/cache/exports.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/system/exports.h"

namespace {

constexpr uint32_t kLoadRecord = 16, kLoadRa = 508, kLoadFrame = 512;
// The database copy must end before the saved return address at +508, or loading would overwrite
// it.
static_assert(kLoadRecord + data_tables::game_database::SIZE <= kLoadRa);
constexpr uint32_t kLinkedBundles = 12 * PD_BUNDLE_DESCRIPTOR;   // 0x180: the two bundles of linked play
// Linked play's two bundles take layers 0x22 and 0x23, directly after the twelve ordinary ones.
constexpr uint32_t kLinkedLayer = PD_FIRST_LAYER + 12;           // 0x22

bool linked_side(uint32_t state) { return state == 1 || state == 2; }

} // namespace

// Construction touches no field and just returns the object; psp_func_0007188C does the real
// set-up and has to run before anything reads the fields.
void psp_func_00071854() {
    psp_cpu.gpr[PSP_V0] = psp_cpu.gpr[PSP_A0];
    psp_return();
}

// Frees the block only if bit 0 of a1 is set and the pointer is not null. It releases no sprites
// or file; that is the work of psp_func_0007192C.
void psp_func_0007185C() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], self = r[PSP_A0];
    if (self != 0 && (r[PSP_A1] & 1)) {
        psp_set_args(sys::globals::HEAP, self);
        if (psp_call_site(sys::HEAP_DELETE, 0x0007185C, 1)) return;
    }
    psp_return_to(ra);
}

void psp_func_0007188C() {
    constexpr uint32_t fn = 0x0007188C;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], self = r[PSP_A0];
    // State and configuration are addresses inside the play context, while the timeline,
    // parameters and lane rows are pointers read out of the scene's slots, so those slots must be
    // filled before this runs.
    const uint32_t pc = psp_read32(PLAY_CONTEXT_PTR);
    psp_write32(self + RD_CONTEXT, pc);
    psp_write32(self + RD_STATE, pc + PC_STATE);
    psp_write32(self + RD_CONFIG, pc + PC_CONFIG);
    psp_write32(self + RD_PROGRESS, data_progress::globals::PROGRESS_MODEL);
    psp_write32(self + RD_TIMELINE, psp_read32(play_scene::globals::SUBOBJECT_SLOT_1));
    psp_write32(self + RD_PARAMETERS, psp_read32(play_scene::globals::SUBOBJECT_SLOT_7));
    psp_write32(self + RD_LANE_ROWS, psp_read32(play_scene::globals::SUBOBJECT_SLOT_2));
    if (psp_call_fn_site(psp_import_000E4838, fn, 1, {self + RD_CLEAR_A, 0, RD_CLEAR_A_BYTES, 0})) return;
    if (psp_call_fn_site(psp_import_000E4838, fn, 2, {self + RD_CLEAR_B, 0, RD_CLEAR_B_BYTES, 0})) return;
    // -1 marks the length as not measured; the mode phase pass fetches it when the value is 0 or
    // less.
    psp_write32(self + RD_ELEMENT_LENGTH, 0xFFFFFFFFu);
    // The release frees the badge only when this is not 0.
    psp_write32(self + RD_BADGE, 0);
    // The band area is otherwise first cleared when the band starts; until
    // then its sprite words would hold whatever the heap block held, and the
    // release would hand those to the sprite pool.
    for (uint32_t k = 0; k < RD_BAND_TILES; ++k) psp_write32(self + RD_BAND_SPRITE0 + RD_BAND_TILE * k, 0);
    psp_return_to(ra);
}

// Creates the twelve bundles, fetches the texture file inside the play arena, then adds two more
// bundles for linked play. The state pointer must already be set, since it decides that last step.
void psp_func_00071CE4() {
    constexpr uint32_t fn = 0x00071CE4;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t self = r[PSP_A0];
    psp_frame_enter(kLoadFrame, 0, 0, kLoadRa);
    const uint32_t sp = r[PSP_SP], rec = sp + kLoadRecord;
    // The file slot query below is given the address of this stack copy, not of the global
    // database.
    for (uint32_t i = 0; i < data_tables::game_database::SIZE; i += 4)
        psp_write32(rec + i, psp_read32(data_tables::globals::GAME_DATABASE + i));
    // Call sites are numbered in running order: 1 to 12 for the bundles, 13 to 17 for the arena
    // and file calls, 18 and 19 for linked play. Moving a call changes the numbers after it.
    uint32_t site = 1;
    for (uint32_t k = 0; k < 12; ++k) {
        psp_set_args(gfx_bundles::globals::LAYER_TABLE, PD_BUNDLE_DESCRIPTORS + PD_BUNDLE_DESCRIPTOR * k,
                     PD_FIRST_LAYER + k);
        if (psp_call_site(gfx_bundles::CREATE_BUNDLE, fn, site++)) return;
    }
    // Entering and leaving the arena must stay paired around the file calls; the bundles are
    // created outside it.
    psp_set_args(sys::globals::HEAP, PLAY_ARENA);
    if (psp_call_site(sys::HEAP_ENTER_ARENA, fn, site++)) return;
    psp_set_args(rec, 3);
    if (psp_call_site(data_tables::PLAY_FILE_SLOT, fn, site++)) return;
    // The slot just returned is still in v0 and is passed on as the third argument, so no call may
    // come between.
    psp_set_args(files_cache::globals::FILE_CACHE, PD_TEXTURE_NAME, r[PSP_V0]);
    if (psp_call_site(files_cache::GET_BY_NAME, fn, site++)) return;
    const uint32_t key = r[PSP_V0];
    psp_write32(self + RD_TEXTURE_KEY, key);
    psp_set_args(files_cache::globals::FILE_CACHE, key);
    if (psp_call_site(files_cache::DATA, fn, site++)) return;
    // Kept besides the key because the release hands the file back by this data pointer.
    psp_write32(self + RD_TEXTURE_DATA, r[PSP_V0]);
    psp_set_args(sys::globals::HEAP);
    if (psp_call_site(sys::HEAP_LEAVE_ARENA, fn, site++)) return;
    if (linked_side(psp_read8(psp_read32(self + RD_STATE) + PSR_PLAY_STATE))) {
        for (uint32_t k = 0; k < 2; ++k) {
            psp_set_args(gfx_bundles::globals::LAYER_TABLE,
                         PD_BUNDLE_DESCRIPTORS + kLinkedBundles + PD_BUNDLE_DESCRIPTOR * k, kLinkedLayer + k);
            if (psp_call_site(gfx_bundles::CREATE_BUNDLE, fn, site++)) return;
        }
    }
    psp_frame_leave(kLoadFrame, 0, 0, kLoadRa);
    psp_return();
}

// Gives back the badge, the band's sprites and the texture file. It relies on initialisation
// having zeroed the sprite words, since any value other than 0 is passed to the pool.
void psp_func_0007192C() {
    constexpr uint32_t fn = 0x0007192C;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], self = r[PSP_A0];
    const uint32_t badge = psp_read32(self + RD_BADGE);
    if (badge != 0) {
        psp_set_args(sys::globals::SPRITE_POOL, badge);
        if (psp_call_site(files_cache::SPRITE_FREE, fn, 1)) return;
    }
    for (uint32_t row = 0; row < 3; ++row) {
        for (uint32_t col = 0; col < 2; ++col) {
            // Three rows 144 bytes apart with two tiles each; the call sites run from 2 at row 0,
            // column 0 to 7 at row 2, column 1.
            const uint32_t at = self + RD_BAND_SPRITE0 + 144 * row + RD_BAND_TILE * col;
            const uint32_t sprite = psp_read32(at);
            if (sprite == 0) continue;
            psp_set_args(sys::globals::SPRITE_POOL, sprite);
            if (psp_call_site(files_cache::SPRITE_FREE, fn, 2 + 2 * row + col)) return;
            // Zeroed after the free so that a second pass over the band skips this sprite.
            psp_write32(at, 0);
        }
        psp_preempt_check();
    }
    psp_set_args(files_cache::globals::FILE_CACHE, psp_read32(self + RD_TEXTURE_DATA));
    if (psp_call_site(files_cache::RELEASE_BY_OBJECT, fn, 8)) return;
    psp_return_to(ra);
}

PD_PIECE(00071D30)
PD_PIECE(00071980)
PD_PIECE(00071978)

void psp_func_00071A10() {
    psp_write32(psp_cpu.gpr[PSP_A0] + RD_PENDING, 1);
    psp_return();
}

// Drops both the request and the active value, so a pending request cannot be committed later.
void psp_func_00071A1C() {
    const uint32_t self = psp_cpu.gpr[PSP_A0];
    psp_write32(self + RD_COMMITTED, 0);
    psp_write32(self + RD_PENDING, 0);
    psp_return();
}

// Moves the pending value into the committed one. With 0 committed and 3 pending it leaves 3 and
// 0; a second call then changes nothing.
void psp_func_00071CC8() {
    const uint32_t self = psp_cpu.gpr[PSP_A0];
    psp_write32(self + RD_COMMITTED, psp_read32(self + RD_COMMITTED) + psp_read32(self + RD_PENDING));
    psp_write32(self + RD_PENDING, 0);
    psp_cpu.gpr[PSP_V0] = 0;
    psp_return();
}

void psp_func_00071AAC() {
    psp_write8(psp_cpu.gpr[PSP_A0] + RD_PASS_SWITCH, 1);
    psp_return();
}

// Answers 1 only in phase 3, the stretch in which the mode's flag preset is live.
void psp_func_00071AC0() {
    psp_cpu.gpr[PSP_V0] = psp_read8(psp_cpu.gpr[PSP_A0] + RD_MODE_PHASE) == 3 ? 1 : 0;
    psp_return();
}

// a1 picks the flag word and a2 is a bit mask; the answer is 1 if at least one of the masked bits
// is set.
void psp_func_00071A28() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t state = psp_read32(r[PSP_A0] + RD_STATE);
    const uint32_t word = psp_read32(state + PSR_FLAG_WORDS + 4 * r[PSP_A1]);
    r[PSP_V0] = (word & r[PSP_A2]) != 0 ? 1 : 0;
    psp_return();
}

void psp_func_00071A54() {
    constexpr uint32_t fn = 0x00071A54;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], self = r[PSP_A0];
    // Held in a local because setting up the flag tests overwrites a1.
    uint32_t n = r[PSP_A1];
    psp_set_args(self, 1, 0x100000);
    if (psp_call_fn_site(psp_func_00071A28, fn, 1)) return;
    if (r[PSP_V0] == 1) n *= 3;
    psp_set_args(self, 1, 0x200000);
    if (psp_call_fn_site(psp_func_00071A28, fn, 2)) return;
    // The two factors multiply: 100 becomes 300 with the first flag, 900 with the second and 2700
    // with both.
    if (r[PSP_V0] == 1) n *= 9;
    r[PSP_V0] = n;
    psp_return_to(ra);
}
