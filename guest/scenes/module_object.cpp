// The scene object: construction with its members and title panel
// defaults, the deleting destructor, and the start and leave operations
// that build and give back the play objects the preview borrows.
#include "guest/scenes/module.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/inline/exports.h"
#include "guest/play/context/exports.h"
#include "guest/play/scene/exports.h"
#include "guest/system/exports.h"

namespace {
// Manages the life of one scene object that lives in guest memory, with the object's address
// passed in a0 and its fields reached by offset. Construction sets up the two members embedded at
// MS_POOL and MS_CHART. Start allocates a play context, publishes it through PLAY_CONTEXT_PTR,
// prepares the members and seeds the shared request record; leave frees the context and clears the
// pointer again. When a guest call reports true, an unwind is passing and the function must return
// at once without further writes.
constexpr uint32_t kCtor = 0x00027E20, kDtor = 0x00027EF8, kStart = 0x00028044, kLeave = 0x0002814C;
} // namespace

// The base class table is in place while the common head is set up, and MOD_CLASS replaces it
// before the two members are constructed.
void psp_func_00027E20() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], scene = r[PSP_A0];
    psp_write32(scene + shell::scene::VTABLE, shell::scene::BASE_CLASS);
    psp_set_args(scene, 0, 20);
    if (psp_call_fn_site(psp_import_000E4838, kCtor, 1)) return;
    psp_set_args(scene + 20, 0, 20);
    if (psp_call_fn_site(psp_import_000E4838, kCtor, 2)) return;
    psp_set_args(scene, 0, 0);
    if (psp_call_site(inlined::STEP5_SET, kCtor, 3)) return;
    psp_write32(scene + shell::scene::VTABLE, MOD_CLASS);
    psp_set_args(scene + MS_POOL);
    if (psp_call_site(play_scene::POOL_CTOR, kCtor, 4)) return;
    psp_set_args(scene + MS_CHART);
    if (psp_call_site(play_context::TIMELINE_CTOR, kCtor, 5)) return;
    // The constructor does not clear the whole object, so these lists must name each field that
    // needs a value. The two float lists together cover the 14 words from 436 to 488 once each:
    // three at 1.0 and eleven at 0.0.
    for (uint32_t off : {420u, 424u, 428u, 432u}) psp_write32(scene + off, 0);
    psp_write32(scene + TP_COLOUR, 0xFFFFFFFF);
    for (uint32_t off : {444u, 460u, 464u}) psp_write_f32(scene + off, 1.0f);
    for (uint32_t off : {436u, 440u, 448u, 452u, 456u, 468u, 472u, 476u, 480u, 484u,
                         488u}) psp_write_f32(scene + off, 0.0f);
    r[PSP_V0] = scene;
    psp_return_to(ra);
}

// Takes the members down in the reverse of their construction order, then falls back to the base
// class table. A null scene is accepted and does nothing.
void psp_func_00027EF8() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], scene = r[PSP_A0], flags = r[PSP_A1];
    if (scene == 0) {
        psp_return_to(ra);
        return;
    }
    psp_write32(scene + shell::scene::VTABLE, MOD_CLASS);
    // The members lie inside the scene's own block, so they get 2, which leaves bit 0 clear; in
    // this function's own flags, bit 0 is what asks for the memory to be freed.
    psp_set_args(scene + MS_CHART, 2);
    if (psp_call_site(play_context::TIMELINE_DELETE, kDtor, 1)) return;
    psp_set_args(scene + MS_POOL, 2);
    if (psp_call_site(play_scene::POOL_DELETE, kDtor, 2)) return;
    psp_write32(scene + shell::scene::VTABLE, shell::scene::BASE_CLASS);
    // Freeing comes last because the table write above still touches the block.
    if ((flags & 1) != 0) {
        psp_set_args(sys::globals::HEAP, scene);
        if (psp_call_site(sys::HEAP_DELETE, kDtor, 3)) return;
    }
    psp_return_to(ra);
}

// The handles that the update's states create (the resident files, the
// chart request, the bank, the bar table, the data-file flag) start empty:
// the scene lies in heap memory the constructor leaves as it was, and a
// release after an early error must give back only what this run made. A
// play context that cannot be had is not written through; the update then
// leaves by its error road.
void psp_func_00028044() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], scene = r[PSP_A0];
    for (uint32_t k = 0; k < MS_OBJECT_COUNT; ++k) psp_write32(scene + MS_OBJECTS + 4 * k, 0);
    psp_set_args(scene + MS_ENTRIES, 0, PV_SIZE * PV_COUNT);
    if (psp_call_fn_site(psp_import_000E4838, kStart, 1)) return;
    psp_write16(scene + MS_ENTRY_COUNT, 0);
    for (uint32_t off : {MS_FILE1, MS_FILE2, MS_CHART_REQ, MS_BANK, MS_BARS, MS_DATA_FILE}) psp_write32(scene + off, 0);
    // Entering and leaving the arena bracket the single allocation. The null test waits until
    // after the leave call, so a failed allocation also leaves the arena.
    psp_set_args(sys::globals::HEAP, PLAY_ARENA);
    if (psp_call_site(sys::HEAP_ENTER_ARENA, kStart, 2)) return;
    psp_set_args(sys::globals::HEAP, PLAY_CONTEXT_SIZE, 0);
    if (psp_call_site(sys::HEAP_ALLOC, kStart, 3)) return;
    const uint32_t context = psp_v0();
    // Stored even when it is 0, so that later readers find a null pointer and not the address of
    // an earlier context.
    psp_write32(PLAY_CONTEXT_PTR, context);
    psp_set_args(sys::globals::HEAP);
    if (psp_call_site(sys::HEAP_LEAVE_ARENA, kStart, 4)) return;
    if (context == 0) {
        mod_guard(MOD_GUARD_NO_CONTEXT, "no play context for the preview");
    } else {
        psp_set_args(scene + MS_CHART);
        if (psp_call_site(play_context::CLEAR_HEAD, kStart, 5)) return;
        psp_set_args(scene + MS_CHART);
        if (psp_call_site(play_context::CLEAR_FLAG_BIT0, kStart, 6)) return;
    }
    psp_set_args(scene + MS_POOL);
    if (psp_call_site(play_scene::POOL_CLEAR, kStart, 7)) return;
    psp_set_args(scene + MS_POOL, 300);
    if (psp_call_site(play_scene::POOL_SET_ELEMENT_COUNT, kStart, 8)) return;
    psp_set_args(scene + MS_POOL, 64);
    if (psp_call_site(play_scene::POOL_SET_GROUP_COUNT, kStart, 9)) return;
    // Must follow the store to PLAY_CONTEXT_PTR, because the callee reads the context from there.
    psp_set_args(scene);
    if (psp_call_fn_site(psp_func_00027F70, kStart, 10)) return;
    // The range bar drawing takes 0 here to mean that there is no sprite to place.
    psp_write32(scene + MS_SPRITE, 0);
    psp_write8(files_manager::globals::FILE_MANAGER_ALT_ERROR_FLAG, 0);
    psp_write8(files_manager::globals::FILE_MANAGER_MISSING_FLAG, 0);
    psp_set_args(scene);
    if (psp_call_site(inlined::STEP5_RESET, kStart, 11)) return;
    psp_return_to(ra);
}

// Seeds the request record from the progress globals and links the scene to that record and to the
// context's state part. It also runs without a context, skipping just the writes that need one.
void psp_func_00027F70() {
    const uint32_t scene = psp_cpu.gpr[PSP_A0];
    const uint32_t context = psp_read32(PLAY_CONTEXT_PTR);
    // Adding PC_STATE to a null context would give the bare offset, so null is passed on as 0.
    psp_write32(scene + MS_STATE_RECORD, context == 0 ? 0 : context + PC_STATE);
    const uint32_t rq = data_progress::globals::PLAY_REQUEST;
    psp_write32(scene + MS_REQUEST, rq);
    psp_write16(rq + RQ_FIRST, psp_read16(data_progress::globals::MODE3_CLEAR_A));
    psp_write16(rq + RQ_LAST, psp_read16(data_progress::globals::MODE3_CLEAR_B));
    psp_write32(rq + RQ_WHOLE, psp_read32(data_progress::globals::MODE3_RESET));
    psp_write32(rq + RQ_FLAG, 1);
    if (context != 0) psp_write32(context + PC_STATE + play_context::play_state_record::SECTION_MODE, 1);
    psp_write32(rq + RQ_SONG, psp_read32(data_progress::globals::MODE3_KEY));
    // The level is sign-extended from 16 bits: 0xFFFF is stored as 0xFFFFFFFF.
    psp_write32(rq + RQ_VARIANT, psp_s16(psp_read16(data_progress::globals::MODE3_LEVEL)));
    psp_write8(scene + MS_SELECTOR, 0);
    // Starting values for the three times; committing a range overwrites them in the record and
    // leaves the script variables alone.
    psp_write32(rq + RQ_START, psp_read32(data_progress::globals::SCRIPT_VAR_215));
    psp_write32(rq + RQ_END, psp_read32(data_progress::globals::SCRIPT_VAR_216));
    psp_write32(rq + RQ_LEAD_IN, psp_read32(data_progress::globals::SCRIPT_VAR_217));
    psp_write16(rq + RQ_PART_SELECTOR, 1);
    for (uint32_t k = 0; k < 3; ++k) psp_write8(rq + RQ_ANIM_BYTES + k, 0);
    for (uint32_t off : {MS_TEMPO_LABEL, MS_FIRST_LABEL, MS_LAST_LABEL}) psp_write32(scene + off, 0);
    // A scroll value of 0 means idle, the state in which the input step reads the pad.
    psp_write8(scene + MS_SCROLL, 0);
    psp_write8(scene + MS_SCROLL_STEP, 0);
    psp_return();
}

// Works on globals alone and does not read the scene address.
void psp_func_0002814C() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    psp_set_args(gfx_bundles::globals::LAYER_TABLE);
    if (psp_call_site(gfx_bundles::LAYER_TABLE_RELEASE_ALL, kLeave, 1)) return;
    const uint32_t context = psp_read32(PLAY_CONTEXT_PTR);
    // A context that was never allocated, or was already freed, is skipped; clearing the pointer
    // after the delete keeps a second leave from freeing it twice.
    if (context != 0) {
        psp_set_args(sys::globals::HEAP, context);
        if (psp_call_site(sys::HEAP_DELETE, kLeave, 2)) return;
        psp_write32(PLAY_CONTEXT_PTR, 0);
    }
    psp_write8(files_manager::globals::FILE_MANAGER_ALT_ERROR_FLAG, 0);
    psp_write8(files_manager::globals::FILE_MANAGER_MISSING_FLAG, 0);
    psp_return_to(ra);
}
