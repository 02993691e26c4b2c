// The ScriptRunner's constructor, initialisation, release and deleting
// destructor. Every handle the release lets go of is cleared behind it, so
// a second release (the destructor's, after the frame cycle's) does nothing.
#include "guest/script/script.h"
#include "guest/audio/sound/exports.h"
#include "guest/files/cache/exports.h"
#include "guest/files/manager/exports.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/gfx/display/exports.h"
#include "guest/inline/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/layers/exports.h"
#include "guest/ui/windows/exports.h"

namespace {

// Bases for the return labels given to the calls below, formed as base + 4 * step. The labels set
// the call sites of one routine apart.
constexpr uint32_t kCtor = 0x0002F31C, kInit = 0x0002F6A0, kRelease = 0x0002F3F8;
constexpr uint32_t kReleaseBundles = 0x0002F584, kReleaseFiles = 0x0002F5CC, kDtor = 0x0002F644;

// Frees the heap block in the word at `field` when there is one and clears
// the word; true when an unwind passes.
bool free_field(uint32_t field, uint32_t ret) {
    // The word is cleared only after the delete has returned. When an unwind passes, it still
    // holds the block.
    const uint32_t block = psp_read32(field);
    if (!block) return false;
    if (psp_call_ret(sys::HEAP_DELETE, ret, {sys::globals::HEAP, block, 0, 0, 0, 0})) return true;
    psp_write32(field, 0);
    return false;
}

// Destroys the object in the word at `field` through `destroy` with flags 3
// when there is one and clears the word.
bool destroy_field(uint32_t field, uint32_t destroy, uint32_t ret) {
    const uint32_t obj = psp_read32(field);
    if (!obj) return false;
    if (psp_call_ret(destroy, ret, {obj, 3, 0, 0, 0, 0})) return true;
    psp_write32(field, 0);
    return false;
}

} // namespace

// Takes the runner in a0 and opens a frame that it does not close. The bundle step at the end runs
// in the same frame, finds the runner in s0 and leaves the frame for both.
void psp_func_0002F31C() {
    uint32_t* r = psp_cpu.gpr;
    psp_frame_enter_packed(16, 1);
    const uint32_t R = r[PSP_A0];
    sc_s(0) = R;
    psp_write32(R + SR_VTABLE, SR_CLASS);
    for (uint32_t f : {SR_CODE_COPY, SR_CODE, SR_SIZE, SR_RUN, SR_STATUS}) psp_write32(R + f, 0);
    // No arena is chosen yet; init overwrites this with the one its caller passes.
    psp_write16(R + SR_ARENA, SC_CURRENT_ARENA);
    psp_write32(R + SR_SCRATCH, 0);
    psp_write32(R + SR_KEY, 0);
    if (psp_call_ret(inlined::STORE_WORD, kCtor + 4, {R + SR_FLAGS, 0, 0, 0, 0, 0})) return;
    for (uint32_t f : {SR_UI, SR_REC_BLOCK, SR_REC_SPRITE, SR_WINDOW, SR_PAGE}) psp_write32(R + f, 0);
    psp_write16(R + SR_H84, 0);
    psp_write16(R + SR_H86, 0);
    for (uint32_t i = 0; i < 3; ++i) psp_write8(R + SR_B88 + i, 0);
    psp_write32(R + SR_BANK, 0);
    psp_write32(R + SR_REQ_A, 0);
    psp_write32(R + SR_REQ_B, 0);
    psp_write8(R + SR_BUNDLE_COUNT, 0);
    // The 28 bytes are the record's seven words, ST_GLOBALS to ST_INSN. They end at 4 + 28 = 32,
    // exactly where SR_CODE begins.
    if (psp_call_fn_ret(psp_import_000E4838, kCtor + 8, {R + SR_THREAD, 0, 28, 0, 0, 0})) return;
    // Four key words, 304 to 319. The count must not grow, because the class word set above lies
    // at 320.
    if (psp_call_fn_ret(psp_import_000E4838, kCtor + 12, {R + SR_CACHE_KEYS, 0, 16, 0, 0, 0})) return;
    psp_func_0002F3C8();
}

// The constructor's last step in its frame: the 16 bundle entries.
void psp_func_0002F3C8() {
    const uint32_t R = sc_s(0);
    for (uint32_t i = 0; i < SR_BUNDLE_SLOTS; ++i) {
        // With a stride of 12, the last entry, 15, starts at 100 + 180 = 280 and ends at 292,
        // where SR_REQ_A begins.
        const uint32_t e = R + SR_BUNDLES + SR_BUNDLE_STRIDE * i;
        psp_write8(e + SB_BYTE, 0);
        psp_write32(e + SB_BUNDLE, 0);
        psp_write32(e + SB_OBJECT, 0);
        psp_preempt_check();
    }
    // The constructor's result is the runner itself, set here because this step ends its frame.
    psp_cpu.gpr[PSP_V0] = R;
    psp_frame_leave_packed(16, 1);
    psp_return();
}

// Takes the runner in a0, the address of the global variables in a1 and the heap arena in a2. It
// expects a constructed runner that owns nothing yet, since it overwrites the table and handle
// words without freeing them.
void psp_func_0002F6A0() {
    uint32_t* r = psp_cpu.gpr;
    psp_frame_enter_packed(16, 1);
    const uint32_t R = r[PSP_A0];
    sc_s(0) = R;
    psp_write16(R + SR_ARENA, r[PSP_A2]);
    psp_write32(R + SR_THREAD + ST_GLOBALS, r[PSP_A1]);
    // The order must match the consecutive words ST_LOCALS, ST_ARGS and ST_STACK, because the loop
    // stores block k at ST_LOCALS + 4 * k. The stack's block, k = 2, thus goes to offset 12.
    static constexpr uint32_t sizes[3] = {LOCAL_BYTES, ARG_BYTES, STACK_BYTES};
    bool missing = false;
    for (uint32_t k = 0; k < 3; ++k) {
        psp_set_arg_list({sys::globals::HEAP, sizes[k], 4, psp_read16(R + SR_ARENA), 0, 0});
        if (psp_call_ret(sys::HEAP_ALLOC_IN, kInit + 4 * (k + 1))) return;
        psp_write32(R + SR_THREAD + ST_LOCALS + 4 * k, psp_v0());
        // A failure does not stop the loop, so all three words get a fresh block or 0. The release
        // can then free those that were allocated and skip the rest.
        missing = missing || psp_v0() == 0;
    }
    psp_write32(R + SR_THREAD + ST_DEPTH, 0);
    for (uint32_t f : {SR_CODE, SR_REC_BLOCK, SR_REC_SPRITE, SR_UI}) psp_write32(R + f, 0);
    psp_write32(R + SR_RUN, RUN_RUNNING);
    psp_write32(R + SR_STATUS, 0);
    if (missing) {
        // Without its tables the script cannot run one instruction: it is
        // marked ended, so its first frame cycle releases it for the holder.
        sc_refuse(SC_REFUSE_INIT_ALLOC, R, psp_read16(R + SR_ARENA));
        psp_write32(R + SR_RUN, RUN_ENDED);
    }
    psp_frame_leave_packed(16, 1);
    psp_return();
}

// Frees what the runner owns in three steps that share one frame: this part, then the bundle
// entries, then the files. The last step closes the frame. The runner's own memory is left to the
// destructor.
void psp_func_0002F3F8() {
    uint32_t* r = psp_cpu.gpr;
    psp_frame_enter_packed(16, 2);
    const uint32_t R = r[PSP_A0];
    sc_s(0) = R;
    uint32_t site = 1;
    for (uint32_t f : {SR_THREAD + ST_LOCALS, SR_THREAD + ST_ARGS, SR_THREAD + ST_STACK, SR_CODE})
        if (free_field(R + f, kRelease + 4 * site++)) return;
    if (destroy_field(R + SR_PAGE, ui_windows::PAGE_DESTROY, kRelease + 4 * site++)) return;
    if (destroy_field(R + SR_WINDOW, ui_layers::WINDOW_DESTROY, kRelease + 4 * site++)) return;
    if (const uint32_t rec = psp_read32(R + SR_REC_BLOCK)) {
        // The block at +12 goes first, because its address is stored in the record that the next
        // call frees.
        if (free_field(rec + 12, kRelease + 4 * site++)) return;
        if (free_field(R + SR_REC_BLOCK, kRelease + 4 * site++)) return;
    }
    if (const uint32_t rec = psp_read32(R + SR_REC_SPRITE)) {
        if (const uint32_t sprite = psp_read32(rec)) {
            // The sprite goes back to its pool and not to the heap. The record's first word is
            // cleared before the record itself is freed.
            if (psp_call_ret(files_cache::SPRITE_FREE, kRelease + 4 * 20,
                             {files_cache::globals::SPRITE_POOL, sprite, 0, 0, 0, 0}))
                return;
            psp_write32(rec, 0);
        }
        if (free_field(R + SR_REC_SPRITE, kRelease + 4 * 21)) return;
    }
    if (destroy_field(R + SR_UI, ui_layers::DESTROY, kRelease + 4 * 22)) return;
    if (const uint32_t bank = psp_read32(R + SR_BANK)) {
        if (psp_call_ret(audio_sound::RELEASE_BANK, kRelease + 4 * 23,
                         {audio_sound::globals::VOICE_PLAYER, bank, 0, 0, 0, 0}))
            return;
        psp_write32(R + SR_BANK, 0);
    }
    // s1 counts the bundle entries. It is a saved guest register, so its value survives the calls
    // inside the loop.
    sc_s(1) = 0;
    psp_func_0002F584();
}

// The release's bundle entries, in its frame: s0 = the runner, s1 = entry.
void psp_func_0002F584() {
    const uint32_t R = sc_s(0);
    // The count is read on each pass and is not reset by the release. A second release walks the
    // same entries again but finds their bundle words at 0.
    while (sc_s(1) < psp_read8(R + SR_BUNDLE_COUNT)) {
        const uint32_t e = R + SR_BUNDLES + SR_BUNDLE_STRIDE * sc_s(1);
        if (const uint32_t bundle = psp_read32(e + SB_BUNDLE)) {
            // The object is unlinked while its bundle still exists, and the bundle is released
            // only afterwards. Both calls use the bundle's address.
            if (psp_call_ret(gfx_display::UNLINK_OBJECT, 0x0002F5C0,
                             {bundle, psp_read32(e + SB_OBJECT), 0, 0, 0, 0})) return;
            psp_write32(e + SB_OBJECT, 0);
            if (psp_call_ret(gfx_bundles::RELEASE, kReleaseBundles + 4, {bundle, 0, 0, 0, 0, 0})) return;
            psp_write32(e + SB_BUNDLE, 0);
        }
        ++sc_s(1);
        psp_preempt_check();
    }
    psp_func_0002F5CC();
}

// The release's files, in its frame: resident files, then the requests.
void psp_func_0002F5CC() {
    const uint32_t R = sc_s(0);
    for (uint32_t k = 0; k < 4; ++k) {
        const uint32_t field = R + SR_CACHE_KEYS + 4 * k;
        // A key of 0 marks an unused place. Each key is cleared once its release returns, so it is
        // given back just once.
        if (const uint32_t key = psp_read32(field)) {
            if (psp_call_ret(files_cache::RELEASE, kReleaseFiles + 4 * (k + 1),
                             {files_cache::globals::FILE_CACHE, key, 0, 0, 0, 0}))
                return;
            psp_write32(field, 0);
        }
    }
    for (uint32_t k = 0; k < 2; ++k) {
        // k = 0 picks SR_REQ_A and k = 1 picks SR_REQ_B, with the return labels at +20 and +24
        // following the four used above.
        const uint32_t field = R + (k ? SR_REQ_B : SR_REQ_A);
        if (const uint32_t key = psp_read32(field)) {
            if (psp_call_ret(files_manager::CLOSE, kReleaseFiles + 4 * (k + 5),
                             {files_manager::globals::FILE_MANAGER, key, 0, 0, 0, 0}))
                return;
            psp_write32(field, 0);
        }
    }
    // Closes the frame opened at the start of the release. Its size and register count must stay
    // the same as there.
    psp_frame_leave_packed(16, 2);
    psp_return();
}

// Takes the runner in a0 and flags in a1. A runner of 0 returns before a frame is opened.
void psp_func_0002F644() {
    uint32_t* r = psp_cpu.gpr;
    if (r[PSP_A0] == 0) {
        psp_return();
        return;
    }
    psp_frame_enter_packed(16, 2);
    // Both arguments move to saved registers, because the release call loads its own a0 and a1 and
    // the flags are needed after it.
    sc_s(0) = r[PSP_A0];
    sc_s(1) = r[PSP_A1];
    psp_write32(sc_s(0) + SR_VTABLE, SR_CLASS);
    if (psp_call_fn_ret(psp_func_0002F3F8, kDtor + 4, {sc_s(0), 0, 0, 0, 0, 0})) return;
    // Bit 0 decides whether the runner's memory is freed too. Flags of 3 or 1 free it, while 2 or
    // 0 only release what it holds.
    if (sc_s(1) & 1) {
        if (psp_call_ret(sys::HEAP_DELETE, kDtor + 8, {sys::globals::HEAP, sc_s(0), 0, 0, 0, 0})) return;
    }
    psp_frame_leave_packed(16, 2);
    psp_return();
}
