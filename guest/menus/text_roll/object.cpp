// The text roll screen's object: constructor, destructor, init, the element
// build that prepares the roll, and the line spawn.
#include "guest/menus/text_roll/text_roll.h"
#include "guest/register.h"
#include "guest/crt/exports.h"
#include "guest/data/progress/exports.h"
#include "guest/inline/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/dialogs/exports.h"
#include "guest/ui/layers/exports.h"
#include "guest/ui/windows/exports.h"

namespace {

// Creates the text roll object, prepares it for play and adds its lines. The constructor and init
// bring it to step 0; the element build then sets the holder, ring slot and roll position, so it
// must run before a line is spawned. A spawn fills the text request inside the object, has the
// text placed from it and writes a line record, which the per-frame method later moves and frees
// by its key. Refused steps are counted per kind.
uint32_t g_refused[TR_GUARD_KINDS];
GuestHostState g_state(tr_guards_reset);

constexpr uint32_t kBuild = 0x4DC84, kBuildLoop = 0x4DCDC, kSpawn = 0x4DB24;
// The element build's frame: s0 the object, s1 the element; ra at sp+12.
constexpr uint32_t kBuildSize = 16, kBuildSaveAt = 0, kBuildRaAt = 12;
// The line spawn's frame: the 32-byte name buffer at sp+0, s0 at sp+32, ra at sp+40.
constexpr uint32_t kSpawnSize = 48, kSpawnSaveAt = 32, kSpawnRaAt = 40;

struct LineStyle {
    uint32_t colour;
    float x;
};
// Indexed by kind - 1. Kinds 1 and 3 share a colour and differ in x.
constexpr LineStyle kStyles[5] = {{0xFF00F2FF, 240.0f}, {0xFFFFFF00, 280.0f}, {0xFF00F2FF, 200.0f},
                                  {0xFFFFFF00, 200.0f}, {0xFFFFFF00, 230.0f}};

} // namespace

void tr_guard(TrGuard kind, const char* what) {
    // The old count is tested, so just the first refusal of a kind is logged until the counts are
    // reset. kind must be below TR_GUARD_KINDS.
    if (g_refused[kind]++ == 0) psp_log("text_roll: %s; step refused\n", what);
}
uint32_t tr_guard_count(TrGuard kind) { return g_refused[kind]; }
void tr_guards_reset() {
    for (uint32_t& n : g_refused) n = 0;
}

// Constructor: a0 the new object.
void psp_func_0004D900() {
    constexpr uint32_t fn = 0x4D900;
    const uint32_t obj = psp_cpu.gpr[PSP_A0], ra = psp_cpu.gpr[PSP_RA];
    uint32_t site = 0;
    if (ms_base_construct(obj, fn, site)) return;
    psp_write32(obj + ui_screens::menu_screen::STEP_COUNT, 0);
    psp_write32(obj + ui_screens::menu_screen::VTABLE, TR_VTABLE);
    // Clears the 18 words from 132 up to the colour at 204. The 1.0 values below lie inside that
    // range and must be written after it.
    for (uint32_t at = TR_REQUEST; at < TR_REQ_COLOUR; at += 4) psp_write32(at + obj, 0);
    for (uint32_t at : {156u, 172u, 176u}) psp_write_f32(obj + at, 1.0f);
    psp_write32(obj + TR_REQ_COLOUR, 0xFFFFFFFF);
    // 30 records of 12 bytes from 208 end at 568, where the ring slot is stored; a larger count
    // would run into it.
    if (psp_call_site(crt::ARRAY_CONSTRUCT, fn, ++site,
                      {obj + TR_LINES, TR_LINE_COUNT, TR_LINE_SIZE, inlined::SCREEN11_RECORD_CTOR}))
        return;
    psp_cpu.gpr[PSP_V0] = obj;
    psp_return_to(ra);
}

// Deleting destructor: a0 object (may be 0), a1 flags.
void psp_func_0004D9E4() {
    const uint32_t ra = psp_cpu.gpr[PSP_RA];
    uint32_t site = 0;
    if (ms_delete(psp_cpu.gpr[PSP_A0], psp_cpu.gpr[PSP_A1], 0x4D9E4, site)) return;
    psp_return_to(ra);
}

// Init: a0 object, a1 arena id, a2 layer manager, a3 page.
void psp_func_0004DA20() {
    constexpr uint32_t fn = 0x4DA20;
    const uint32_t obj = psp_cpu.gpr[PSP_A0], ra = psp_cpu.gpr[PSP_RA];
    uint32_t site = 0;
    if (ms_init_head(obj, TR_ROWS, TR_BUNDLE_NAME, fn, site)) return;
    // From step 0 the per-frame method waits for loading and then runs the element build.
    if (psp_call_site(inlined::STEP2_SET, fn, ++site, {obj + ui_screens::menu_screen::STEP, 0, 0})) return;
    psp_return_to(ra);
}

void psp_func_0004DB1C() { psp_return(); }

// Line spawn: a0 object, a1 line kind, a2 line number. With no text holder
// the line is kept in its record but nothing is drawn for it.
void psp_func_0004DB24() {
    uint32_t* r = psp_cpu.gpr;
    psp_frame_enter(kSpawnSize, 1, kSpawnSaveAt, kSpawnRaAt);
    const uint32_t obj = r[PSP_S0] = r[PSP_A0], kind = r[PSP_A1], number = r[PSP_A2];
    psp_write32(r[PSP_SP] + kSpawnSaveAt + 4, kind); // kept across the calls
    // Another kind keeps the colour and x of the line before it; on the very first line those are
    // the constructor's 0xFFFFFFFF and 0.
    if (kind >= 1 && kind <= 5) {
        psp_write32(obj + TR_REQ_COLOUR, kStyles[kind - 1].colour);
        psp_write_f32(obj + TR_REQ_X, kStyles[kind - 1].x);
    }
    if (psp_call_site(crt::SNPRINTF, kSpawn, 1, {r[PSP_SP], TR_NAME_BUFFER, TR_NAME_FORMAT, number})) return;
    if (psp_call_site(sys::NAME_HASH, kSpawn, 2, {r[PSP_SP], 0xFFFFFFFF})) return;
    psp_write32(r[PSP_S0] + TR_REQ_NAME, psp_v0());
    uint32_t slot = psp_read32(r[PSP_S0] + TR_RING);
    if (slot >= TR_LINE_COUNT) {
        tr_guard(TR_GUARD_RING, "a ring slot outside the line ring");
        psp_write32(r[PSP_S0] + TR_RING, slot = 0);
    }
    // Keys are slot + 1, so 1 to 30, because a key of 0 marks a free record.
    psp_write32(r[PSP_S0] + TR_REQ_TEXT_KEY, slot + 1);
    if (psp_read32(r[PSP_S0] + TR_HOLDER) != 0) {
        if (psp_call_site(ui_dialogs::PLACE_TEXT_BY_NAME, kSpawn, 3,
                          {ui_dialogs::globals::RESOURCE_CACHE, r[PSP_S0] + TR_REQUEST}))
            return;
    } else {
        tr_guard(TR_GUARD_NO_TEXT, "a line without a text holder");
    }
    const uint32_t me = r[PSP_S0];
    slot = psp_read32(me + TR_RING);
    if (slot >= TR_LINE_COUNT) slot = 0;
    const uint32_t rec = me + TR_LINES + TR_LINE_SIZE * slot;
    psp_write32(rec + TR_LINE_KIND, psp_read32(r[PSP_SP] + kSpawnSaveAt + 4));
    // The fraction is dropped: a roll of 20.04 is stored as 20, so the line's first offset is
    // -0.04.
    psp_write32(rec + TR_LINE_SPAWN, psp_trunc_w_s(psp_read_f32(me + TR_ROLL)));
    psp_write32(rec + TR_LINE_KEY, slot + 1);
    // Slot 29 wraps to 0. Lines come at most every 20 units and go after 288, so about 15 are live
    // and a slot is free again well before its next turn.
    psp_write32(me + TR_RING, slot + 1 >= TR_LINE_COUNT ? 0 : slot + 1);
    psp_frame_leave(kSpawnSize, 1, kSpawnSaveAt, kSpawnRaAt);
    psp_return();
}

// Element build (a0 object) and its loop head (s0 object, s1 the element).
void psp_body_0004DC84(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    if (entry == kBuild) {
        psp_frame_enter(kBuildSize, 2, kBuildSaveAt, kBuildRaAt);
        const uint32_t obj = r[PSP_S0] = r[PSP_A0];
        if (psp_call_site(ui_layers::CREATE_IN_LAYER, kBuild, 1,
                          {psp_read32(obj + ui_screens::menu_screen::LAYERS), 0, TR_PART_NAME, 0, 1}))
            return;
        psp_write32(r[PSP_S0] + TR_ROOT, psp_v0());
        if (psp_call_site(ui_layers::SET_CURRENT_PRIORITY, kBuild, 2,
                          {psp_read32(r[PSP_S0] + ui_screens::menu_screen::LAYERS), 50}))
            return;
        r[PSP_S1] = 0;
    } else if (entry != kBuildLoop) {
        psp_unresumable_entry(entry);
    }
    // Each picture has two elements, so 38 serve 19 pictures. Element 5, for example, is stored at
    // offset 50 and bound with 5, 6 and 1.
    for (; r[PSP_S1] < TR_PICTURE_ELEMENTS; ++r[PSP_S1]) {
        const uint32_t i = r[PSP_S1];
        psp_write16(r[PSP_S0] + TR_PICTURES + 2 * i, i);
        if (psp_call_site(ui_layers::BIND_ELEMENT, kBuild, 3,
                          {psp_read32(r[PSP_S0] + ui_screens::menu_screen::LAYERS), i, i + 1, i & 1, 1}))
            return;
        psp_preempt_check();
    }
    uint32_t obj = r[PSP_S0];
    // Picture 0 starts here from elements 0 and 1, so the table must be filled first; the
    // per-frame method starts the later pictures.
    if (psp_call_site(ui_windows::START_CUE, kBuild, 4,
                      {psp_read32(obj + ui_screens::menu_screen::PAGE), 0, psp_s16(psp_read16(obj + TR_PICTURES)), 0,
                       psp_s16(psp_read16(obj + TR_PICTURES + 2)), 0}))
        return;
    obj = r[PSP_S0];
    // An integer 0 is also the bit pattern of 0.0f, which the roll position needs.
    for (uint32_t at : {TR_PICTURE, TR_PICTURE_TIMER, TR_RING, TR_ROLL, TR_SEQ_INDEX, TR_LINE_NUMBER})
        psp_write32(obj + at, 0);
    if (psp_call_site(ui_dialogs::CACHE_FIND_FONT, kBuild, 5,
                      {ui_dialogs::globals::RESOURCE_CACHE, psp_read32(shell::globals::BOOT_GROUP)}))
        return;
    obj = r[PSP_S0];
    // The holder may be 0; the spawn and the per-frame method test for that.
    psp_write32(obj + TR_HOLDER, psp_v0());
    psp_write32(obj + TR_REQ_HOLDER_KEY, psp_read32(shell::globals::BOOT_GROUP));
    // The y is set once for all lines, as a spawn changes just the name, key, x and colour. 272 is
    // the height of the PSP screen.
    psp_write_f32(obj + TR_REQ_Y, TR_SPAWN_Y);
    psp_write_f32(obj + 180, 0.0f);
    psp_write_f32(obj + 184, 8.0f);
    psp_write_f32(obj + 188, 480.0f);
    psp_write_f32(obj + 192, 256.0f);
    // This update is made while the roll is being prepared, so a later skip makes no difference to
    // it.
    if (psp_call_site(data_progress::UPDATE_FLAG_WORD64, kBuild, 6,
                      {data_progress::globals::PROGRESS_MODEL, 0, psp_read32(TR_MASK_LO), psp_read32(TR_MASK_HI), 1}))
        return;
    psp_frame_leave(kBuildSize, 2, kBuildSaveAt, kBuildRaAt);
    psp_return();
}
void psp_func_0004DC84() { psp_body_0004DC84(kBuild); }
void psp_at_0004DCDC() { psp_body_0004DC84(kBuildLoop); }
