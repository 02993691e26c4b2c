// The per-frame page refresh: restart triggers, the screen items, rolling
// counters with their tick, the picture placement, one frame of the list
// sources' image loading (a function of its own, which the refresh calls)
// and the current screen's own update.
#include "guest/ui/list_sources/list_sources.h"
#include "guest/audio/sound/exports.h"
#include "guest/data/tables/exports.h"
#include "guest/files/cache/exports.h"
#include "guest/files/manager/exports.h"
#include "guest/ui/layers/exports.h"
#include "guest/ui/screens/exports.h"
#include "guest/ui/windows/exports.h"

namespace {

// Advances one menu page by a frame, in a fixed order: pending restarts, screen items, counters,
// picture placement, image loading, then the current screen's own update. Image loading is a state
// machine spread over frames, with a state byte per entry and a BUSY word per source that lets one
// entry load at a time. A requested id moves from the REQUESTED array to the LOADING array when
// its archive is opened, and leaves LOADING once the picture is shown or the load fails. The bool
// helpers answer true when a guest call unwound, and their callers then return at once without
// writing anything more.
constexpr uint32_t fn = 0x457B8, loader_fn = 0x45A18;
constexpr uint32_t kTickFrames = 5, kRequestWait = 30;

// The image loader visits the sources in this order.
struct Visit {
    // slot is the page offset of the word that points to the source, and entries is the length of
    // that source's per-entry arrays.
    uint32_t slot, entries;
    psp_fn key, show;
    // A paired entry has two picture keys, so two files are requested and both must arrive before
    // it is shown. column1 sends every id to query column 1 instead of choosing the column by the
    // id's size.
    bool paired, column1;
};
// Source 3 comes before source 2 here, while kRows in rows.cpp runs 1, 2, 3, 4, so an index into
// one table must not be used with the other.
const Visit kVisits[4] = {
    {ui_windows::menu_page::SOURCE1, 4, psp_func_0004560C, psp_func_00044DC8, true, false},
    {ui_windows::menu_page::SOURCE3, 4, psp_func_00045708, psp_func_00045254, false, false},
    {ui_windows::menu_page::SOURCE2, 10, psp_func_00045698, psp_func_00045060, false, false},
    {ui_windows::menu_page::SOURCE4, 4, psp_func_00045778, psp_func_00045448, false, true},
};

// One trigger: when pending and its watched element has ended, the second
// restart. `site` is the first of the loop's two call sites. True on unwind.
bool trigger(uint32_t mgr, uint32_t t, uint32_t site) {
    if (psp_read32(t + ui_windows::cue_slot::PENDING) == 0) return false;
    if (psp_call_site(ui_layers::ELEMENT_SETTLED, fn, site,
                      {mgr, psp_s16(psp_read16(t + ui_windows::cue_slot::FIRST)), 0, 0, 0, 0}))
        return true;
    // Zero means the watched element is still running. PENDING stays set, so the same slot is
    // asked again on the next frame.
    if (psp_v0() == 0) return false;
    psp_set_arg_list({mgr, psp_s16(psp_read16(t + ui_windows::cue_slot::NEXT)),
                      psp_read32(t + ui_windows::cue_slot::FLAG), 0, 0, 0});
    if (psp_call_site(ui_layers::RESTART_ELEMENT, fn, site + 1)) return true;
    // Cleared only after the restart call has returned, so one arming gives one restart.
    psp_write32(t + ui_windows::cue_slot::PENDING, 0);
    return false;
}

// Moves each counter in state 2 towards its target and plays the tick sound while at least one of
// them is in that state. True on unwind.
bool counters(uint32_t page) {
    bool counting = false;
    for (uint32_t s = 0; s < ui_windows::menu_page::COUNTERS_COUNT; ++s) {
        const uint32_t c = page + ui_windows::menu_page::COUNTERS + ui_windows::number_counter::SIZE * s;
        if (psp_read32(c + ui_windows::number_counter::STATE) != 2) continue;
        counting = true;
        // FRAMES counts up to INTERVAL. With an interval of 3 it becomes 1, 2, then 3, and the
        // counter steps on the third frame; an interval of 0 or 1 steps on each frame.
        psp_write8(c + ui_windows::number_counter::FRAMES, psp_read8(c + ui_windows::number_counter::FRAMES) + 1);
        if ((int8_t)psp_read8(c + ui_windows::number_counter::INTERVAL) >
            (int8_t)psp_read8(c + ui_windows::number_counter::FRAMES))
            continue;
        psp_write8(c + ui_windows::number_counter::FRAMES, 0);
        const int32_t step = (int32_t)psp_read32(c + ui_windows::number_counter::STEP),
                      target = (int32_t)psp_read32(c + ui_windows::number_counter::TARGET);
        // The addition is done unsigned, so a sum past the 32-bit range wraps instead of being
        // undefined signed overflow.
        const int32_t shown = (int32_t)(psp_read32(c + ui_windows::number_counter::SHOWN) + (uint32_t)step);
        psp_write32(c + ui_windows::number_counter::SHOWN, (uint32_t)shown);
        // The sign of the step decides which side counts as arrived, because a step may jump over
        // the target. Shown 95 with step 10 and target 100 gives 105, which is set back to 100;
        // shown 5 with step -10 and target 0 gives -5, which is set to 0.
        const bool reached = step > 0 ? shown >= target : target >= shown;
        if (reached) {
            psp_write32(c + ui_windows::number_counter::SHOWN, (uint32_t)target);
            // State 3 takes the counter out of this loop from the next frame on. The redraw below
            // still runs now, so the exact target gets drawn.
            psp_write32(c + ui_windows::number_counter::STATE, 3);
        }
        if (psp_call_site(ui_windows::COUNTER_REDRAW, fn, 4, {page, s, 0, 0, 0, 0})) return true;
    }
    if (!counting) return false;
    // The tick has its own pace, whatever the counters' intervals are. After a sound TICK is 5,
    // five counting frames bring it to 0 and the next one plays again, so the sound comes once in
    // six counting frames.
    const int32_t tick = (int16_t)psp_read16(page + ui_windows::menu_page::TICK);
    if (tick > 0) {
        psp_write16(page + ui_windows::menu_page::TICK, (uint32_t)(tick - 1));
        return false;
    }
    if (psp_call_site(audio_sound::PLAY_SYSTEM_SOUND, fn, 5, {audio_sound::globals::BGM, LS_TICK_CUE, 0, 0, 0, 0}))
        return true;
    psp_write16(page + ui_windows::menu_page::TICK, kTickFrames);
    return false;
}

// Starts the load of entry j: the record's archive opened and marked.
bool start(uint32_t page, uint32_t src, const Visit& v, uint32_t j) {
    psp_write32(page + ui_windows::menu_page::SOURCES_LOADING, 1);
    const uint32_t requested = src + LS_REQUESTED + 4 * j;
    // With loading stopped the request is dropped before an archive is opened. BUSY has not been
    // set yet, so there is nothing to undo.
    if (psp_read32(page + ui_windows::menu_page::STOP_LOADING) != 0) {
        psp_write32(requested, 0);
        psp_write8(src + LS_LOAD_STATE + j, 2);
        return false;
    }
    // Holds back the other entries of this source until this one is shown or fails, so each path
    // that ends the load has to clear it again. Other sources have their own word.
    psp_write32(src + LS_BUSY, 1);
    const uint32_t id = psp_read32(requested);
    // Id 4000 is looked up in column 19 and id 4001 in column 20, unless the source uses column 1
    // for all ids.
    psp_set_arg_list({data_tables::globals::GAME_DATABASE, v.column1 ? 1u : (id < 4001 ? 19u : 20u), id, 0, 0, 0});
    if (psp_call_site(data_tables::QUERY_RECORD_SET, loader_fn, 1)) return true;
    const uint32_t index = psp_read32(LS_DB_INDEX);
    // The query leaves its answer in fixed words. The index must be checked against the set count
    // before it is used to address the file id table below.
    if (psp_read32(LS_DB_RECORD) == 0 || index >= psp_read32(LS_DB_SET_COUNT)) {
        // No record holds the id, so there is no data-file id to open:
        // the entry ends as after a missing archive.
        ls_guard(LS_GUARD_MISSING_ID, "list entry id without an archive record");
        psp_write32(page + ui_windows::menu_page::LOAD_FAILED, 1);
        psp_write32(requested, 0);
        psp_write8(src + LS_LOAD_STATE + j, 2);
        psp_write32(src + LS_BUSY, 0);
        return false;
    }
    // File ids are 16 bits wide, so index 3 is read at byte offset 6.
    const uint32_t number = psp_read16(psp_read32(LS_DB_FILE_IDS) + 2 * index);
    if (psp_call_site(data_tables::ACQUIRE_ARCHIVE, loader_fn, 2,
                      {data_tables::globals::GAME_DATABASE, number, 0, 0, 0, 0}))
        return true;
    const uint32_t archive = psp_v0();
    psp_write32(src + LS_ARCHIVE + 4 * j, archive);
    if (psp_call_site(files_manager::SET_EXCLUSIVE, loader_fn, 3,
                      {files_manager::globals::FILE_MANAGER, archive, 0, 0, 0, 0}))
        return true;
    // From here LOADING and ARCHIVE are both set, which is what makes image_loader call in_flight
    // for this entry. The key and show functions also find their record through the id in LOADING.
    psp_write32(src + LS_LOADING + 4 * j, id);
    psp_write32(requested, 0);
    psp_write8(src + LS_LOAD_STATE + j, 0);
    return false;
}

// Moves one opened entry on: state 0 waits for the archive, state 1 for the pictures, and state 2
// is finished. At most one state is handled per frame. True on unwind.
bool in_flight(uint32_t page, uint32_t src, const Visit& v, uint32_t j) {
    psp_write32(page + ui_windows::menu_page::SOURCES_LOADING, 1);
    const uint32_t archive = psp_read32(src + LS_ARCHIVE + 4 * j);
    const uint32_t key0 = src + LS_PICTURE_KEY + 4 * j, key1 = src + LS_PICTURE1_KEY + 4 * j;
    switch (psp_read8(src + LS_LOAD_STATE + j)) {
    case 0: {
        if (psp_call_site(data_tables::ARCHIVE_PENDING, loader_fn, 4,
                          {data_tables::globals::GAME_DATABASE, archive, 0, 0, 0, 0}))
            return true;
        if (psp_v0() != 0) return false;
        // The failure mark is looked at only once the archive is no longer pending. It and the
        // message byte are shared by all loads, so they are cleared here to keep the next load
        // from taking this failure as its own.
        if (psp_read8(LS_FM_FAILED) == 1) {
            psp_write32(page + ui_windows::menu_page::LOAD_FAILED, 1);
            psp_write32(src + LS_LOADING + 4 * j, 0);
            psp_write8(src + LS_LOAD_STATE + j, 2);
            psp_write8(LS_FM_MESSAGE, 0);
            psp_write8(LS_FM_FAILED, 0);
            psp_write32(src + LS_BUSY, 0);
            return false;
        }
        // A single entry uses call sites 5 and 6, and a paired one 7 and 8 as well. The key
        // function's answer in v0 goes straight into the cache request, so no other call may come
        // between them.
        for (uint32_t p = 0; p < (v.paired ? 2u : 1u); ++p) {
            if (psp_call_fn_site(v.key, loader_fn, 5 + 2 * p, {page, j, p, 0, 0, 0})) return true;
            psp_set_arg_list(
                {files_cache::globals::FILE_CACHE, psp_v0(), psp_read32(src + LS_ARCHIVE + 4 * j), 0, 0, 0});
            if (psp_call_site(files_cache::GET_BY_HASH, loader_fn, 6 + 2 * p)) return true;
            psp_write32(p == 0 ? key0 : key1, psp_v0());
        }
        psp_write8(src + LS_LOAD_STATE + j, 1);
        return false;
    }
    case 1: {
        const int32_t count = (int32_t)psp_read32(files_cache::globals::FILE_CACHE_LOAD_COUNT);
        if (ls_pending(psp_read32(key0), count)) return false;
        if (v.paired && ls_pending(psp_read32(key1), count)) return false;
        // The show must run before LOADING is cleared, because it selects its record by the id
        // stored there.
        if (psp_call_fn_site(v.show, loader_fn, 9, {page, j, 0, 0, 0, 0})) return true;
        psp_write32(src + LS_LOADING + 4 * j, 0);
        for (uint32_t p = 0; p < (v.paired ? 2u : 1u); ++p) {
            // Matches each GET_BY_HASH of state 0 with one release, after the show has run.
            psp_set_arg_list({files_cache::globals::FILE_CACHE, psp_read32(p == 0 ? key0 : key1), 0, 0, 0, 0});
            if (psp_call_site(files_cache::RELEASE, loader_fn, 10 + p)) return true;
        }
        psp_write8(src + LS_LOAD_STATE + j, 2);
        psp_write32(src + LS_BUSY, 0);
        return false;
    }
    // The paths that set state 2 leave LOADING at zero, so image_loader does not send a finished
    // entry here.
    default:
        return false;
    }
}

// One frame of the image loading of the four sources. True on unwind.
bool image_loader(uint32_t page) {
    for (const Visit& v : kVisits) {
        const uint32_t src = psp_read32(page + v.slot);
        if (src == 0 || psp_read32(src + LS_REQUESTED_FLAG) == 0) continue;
        const int32_t delay = (int16_t)psp_read16(src + LS_DELAY);
        // A delay of 3 runs 2, 1, 0 over three frames, and entries start on the fourth. On the
        // frame that reaches 0, idle requests already raise SOURCES_LOADING, so the page does not
        // look finished between waiting and loading.
        if (delay > 0) {
            psp_write32(page + ui_windows::menu_page::SOURCES_WAITING, 1);
            psp_write16(src + LS_DELAY, (uint32_t)(delay - 1));
            if ((int16_t)psp_read16(src + LS_DELAY) > 0) continue;
            for (uint32_t j = 0; j < v.entries; ++j) {
                if (psp_read32(src + LS_REQUESTED + 4 * j) != 0 && psp_read32(src + LS_LOADING + 4 * j) == 0 &&
                    psp_read32(src + LS_ARCHIVE + 4 * j) == 0) {
                    psp_write32(page + ui_windows::menu_page::SOURCES_LOADING, 1);
                    psp_write16(src + LS_COUNTER, kRequestWait);
                }
            }
            continue;
        }
        for (uint32_t j = 0; j < v.entries; ++j) {
            const bool idle = psp_read32(src + LS_LOADING + 4 * j) == 0 && psp_read32(src + LS_ARCHIVE + 4 * j) == 0;
            // An entry is either started or polled in one frame, not both. When a polled entry
            // finishes, BUSY falls and a later entry can start in this same pass, while an earlier
            // one waits for the next frame.
            if (psp_read32(src + LS_REQUESTED + 4 * j) != 0 && psp_read32(src + LS_BUSY) == 0 && idle) {
                if (start(page, src, v, j)) return true;
            } else if (psp_read32(src + LS_LOADING + 4 * j) != 0 && psp_read32(src + LS_ARCHIVE + 4 * j) != 0) {
                if (in_flight(page, src, v, j)) return true;
            }
            psp_preempt_check();
        }
    }
    return false;
}

} // namespace

// One frame of the image loading: a0 = page. It only sets the page's load
// flags; clearing them before and after is the refresh's part.
void psp_func_00045A18() {
    // Both are saved now because the guest calls below can overwrite the registers.
    const uint32_t ra = psp_cpu.gpr[PSP_RA], page = psp_cpu.gpr[PSP_A0];
    if (image_loader(page)) return;
    psp_return_to(ra);
}

// The per-frame refresh: a0 = page.
void psp_func_000457B8() {
    const uint32_t ra = psp_cpu.gpr[PSP_RA], page = psp_cpu.gpr[PSP_A0];
    const uint32_t mgr = psp_read32(page + ui_windows::menu_page::MANAGER);
    if (mgr == 0) { psp_return(); return; }
    if (psp_read32(page + ui_windows::menu_page::SLOTS_USED) != 0) {
        for (uint32_t i = 0; i < ui_windows::menu_page::FIXED_SLOTS; ++i)
            if (trigger(mgr, page + ui_windows::menu_page::SLOTS + ui_windows::cue_slot::SIZE * i, 1)) return;
    }
    const uint32_t table = psp_read32(page + ui_windows::menu_page::DYN_SLOTS);
    if (table != 0) {
        // The count is read again on each pass, after the calls made by the trigger. It is signed,
        // so a negative value means no slots.
        for (int32_t i = 0; i < (int16_t)psp_read16(page + ui_windows::menu_page::DYN_COUNT); ++i) {
            if (trigger(mgr, table + ui_windows::cue_slot::SIZE * (uint32_t)i, 21)) return;
            psp_preempt_check();
        }
    }
    if (psp_call_site(ui_screens::REFRESH_ITEMS, fn, 3, {page, 0xFFFFFFFFu, 0, 0, 0, 0})) return;
    if (psp_read32(page + ui_windows::menu_page::COUNTING) != 0 && counters(page)) return;
    if (psp_call_site(ui_screens::PLACE_PICTURE, fn, 6, {page, 0, 0, 0, 0, 0})) return;
    // The loader only raises these flags, so clearing them first makes them describe this frame
    // alone.
    psp_write32(page + ui_windows::menu_page::SOURCES_LOADING, 0);
    psp_write32(page + ui_windows::menu_page::SOURCES_WAITING, 0);
    if (psp_call_fn_site(psp_func_00045A18, fn, 7, {page, 0, 0, 0, 0, 0})) return;
    // After a failure the page no longer reports loading, even if other entries are still on their
    // way.
    if (psp_read32(page + ui_windows::menu_page::LOAD_FAILED) != 0)
        psp_write32(page + ui_windows::menu_page::SOURCES_LOADING, 0);
    const uint32_t screen = psp_read32(page + ui_windows::menu_page::SCREEN);
    if (screen != 0) {
        // Virtual call: the table's word at 0x24 is the function, and the signed 16-bit value at
        // 0x20 is added to the object's address first. A value of -8 would pass screen - 8.
        const uint32_t vt = psp_read32(screen + 0x20);
        psp_set_arg_list({screen + psp_s16(psp_read16(vt + 0x20)), 0, 0, 0, 0, 0});
        if (psp_call_site(psp_read32(vt + 0x24), fn, 20)) return;
    }
    psp_return_to(ra);
}
