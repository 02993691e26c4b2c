// The records screen's object: constructor, destructor, init and the song
// lookup its drawing routines share.
#include "guest/menus/records/records.h"
#include "guest/register.h"
#include "guest/crt/exports.h"
#include "guest/data/progress/exports.h"
#include "guest/data/tables/exports.h"
#include "guest/inline/exports.h"
#include "guest/scenes/exports.h"
#include "guest/ui/screens/exports.h"

namespace {

uint32_t g_refused[RC_GUARD_KINDS];
GuestHostState g_state(rc_guards_reset);

// Init's 16-byte frame, which its second half pops: s0 (the object) at
// sp+0, s1 (the profile counter) at sp+4, ra at sp+12.
constexpr uint32_t kInit = 0x4EC28, kInitTail = 0x4ED64;
constexpr uint32_t kInitSize = 16, kInitSaveAt = 0, kInitRaAt = 12;

} // namespace

void rc_guard(RcGuard kind, const char* what) {
    if (g_refused[kind]++ == 0) psp_log("records: %s; step refused\n", what);
}
uint32_t rc_guard_count(RcGuard kind) { return g_refused[kind]; }
void rc_guards_reset() {
    for (uint32_t& n : g_refused) n = 0;
}

bool rc_song(uint32_t index, uint32_t fn, uint32_t site, uint32_t& data) {
    data = 0;
    if (psp_call_site(scenes::ITEM_LIST_AT, fn, site,
                      {psp_read32(shell::globals::CURRENT_SCENE), SONG_LIST, psp_s16(index)}))
        return true;
    const uint32_t item = psp_v0();
    if (item != 0) data = psp_read32(item + scenes::list_item::RECORD);
    if (data == 0) rc_guard(RC_GUARD_NO_SONG, "a song row with no item table behind it");
    return false;
}

// Constructor: a0 the new object.
void psp_func_0004EB50() {
    constexpr uint32_t fn = 0x4EB50;
    const uint32_t obj = psp_cpu.gpr[PSP_A0], ra = psp_cpu.gpr[PSP_RA];
    uint32_t site = 0;
    if (ms_base_construct(obj, fn, site)) return;
    psp_write32(obj + ui_screens::menu_screen::STEP_COUNT, 0);
    psp_write32(obj + ui_screens::menu_screen::VTABLE, RC_VTABLE);
    psp_write8(obj + RC_MODE, 0);
    psp_write16(obj + RC_REBUILD, 0);
    psp_write16(obj + RC_RETURN_MODE, 0);
    psp_write16(obj + RC_SORT_KEY, 0);
    psp_write8(obj + RC_FILLED, 0);
    psp_set_arg_list({obj + RC_LIST_ROWS, 0, RC_LIST_LENGTH * RC_ROW_SIZE});
    if (psp_call_fn_site(psp_import_000E4838, fn, ++site)) return;
    psp_cpu.gpr[PSP_V0] = obj;
    psp_return_to(ra);
}

// Deleting destructor: a0 object (may be 0), a1 flags.
void psp_func_0004EBEC() {
    const uint32_t ra = psp_cpu.gpr[PSP_RA];
    uint32_t site = 0;
    if (ms_delete(psp_cpu.gpr[PSP_A0], psp_cpu.gpr[PSP_A1], 0x4EBEC, site)) return;
    psp_return_to(ra);
}

// Init, first half: a0 object, a1 arena id, a2 layer manager, a3 page.
void psp_func_0004EC28() {
    uint32_t* r = psp_cpu.gpr;
    psp_frame_enter(kInitSize, 2, kInitSaveAt, kInitRaAt);
    const uint32_t obj = r[PSP_S0] = r[PSP_A0];
    psp_write32(data_progress::globals::SCRIPT_VAR_189, 1);
    uint32_t site = 0;
    if (ms_init_head(obj, 20, RC_BUNDLE_NAME, kInit, site)) return;
    if (psp_call_site(ui_screens::ITEM_TABLES, kInit, ++site,
                      {psp_read32(r[PSP_S0] + ui_screens::menu_screen::PAGE), 60, 60}))
        return;
    psp_write16(r[PSP_S0] + RC_SORT_KEY, 0);
    r[PSP_S1] = 0;
    psp_func_0004ED64();
}

// Init, second half (s0 the object, s1 the next profile, in the first
// half's frame): the profile table, the exit selector, the list rows and
// the state.
void psp_func_0004ED64() {
    uint32_t* r = psp_cpu.gpr;
    for (; (r[PSP_S1] & 0xFF) < data_progress::profile_record::SLOTS; r[PSP_S1] = (r[PSP_S1] + 1) & 0xFF) {
        const uint32_t i = r[PSP_S1] & 0xFF;
        if (i == 0) {
            if (psp_call_site(data_tables::LOCAL_PROFILE, kInitTail, 1, {data_progress::globals::PROGRESS_MODEL}))
                return;
        } else if (psp_call_site(data_progress::PROFILE, kInitTail, 2, {data_progress::globals::PROGRESS_MODEL, i})) {
            return;
        }
        const uint32_t rec = psp_v0();
        psp_write32(r[PSP_S0] + RC_TABLE + 4 * (r[PSP_S1] & 0xFF), rec);
        if (psp_call_site(crt::PRINTF, kInitTail, 3,
                          {RC_LOG_ADDRESS, r[PSP_S1] & 0xFF, rec + data_progress::profile_record::ADDRESS}))
            return;
        const uint32_t again = psp_read32(r[PSP_S0] + RC_TABLE + 4 * (r[PSP_S1] & 0xFF));
        if (psp_call_site(crt::PRINTF, kInitTail, 4, {RC_LOG_NAME, r[PSP_S1] & 0xFF, again})) return;
        psp_preempt_check();
    }
    const uint32_t obj = r[PSP_S0];
    psp_write32(obj + RC_EXIT, 0);
    psp_set_arg_list({obj + RC_LIST_ROWS, 0, RC_LIST_LENGTH * RC_ROW_SIZE});
    if (psp_call_fn_site(psp_import_000E4838, kInitTail, 5)) return;
    if (psp_call_site(inlined::STEP2_SET, kInitTail, 6, {r[PSP_S0] + ui_screens::menu_screen::STEP, 0, 0})) return;
    psp_frame_leave(kInitSize, 2, kInitSaveAt, kInitRaAt);
    psp_return();
}

void psp_func_0004EE50() { psp_return(); }
