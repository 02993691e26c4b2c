// List source 0, kept inside its page: creation with its two archive
// requests (and the step's shared data file), the exchange of its three
// pictures into named cache entries, and the two members of its file group
// load (the script's group step and the source's status).
#include "guest/ui/list_sources/list_sources.h"
#include "guest/data/commands/exports.h"
#include "guest/data/tables/exports.h"
#include "guest/files/cache/exports.h"
#include "guest/files/manager/exports.h"
#include "guest/flow/exports.h"

namespace {

// Loads three pictures whose keys are kept in the page itself and exchanges them with cached ones.
// Create opens two archives, plus a shared one when the step value is 87 or more. Either group
// load is then called repeatedly: it waits for the archives, requests the three files, sets
// S0_PICTURES_HELD, and from then on only checks whether the files have arrived. Once it answers
// 0, Load exchanges the first two pictures and closes the archives, and Fetch exchanges the third.
// SOURCES marks the archives as open, which stops a second creation and tells Load whether there
// is something to close.
constexpr uint32_t kSharedStep = 87;

// Opens a file of source 0 by name, or as a member of the scene's archive.
bool open_file(uint32_t name, uint32_t archive, uint32_t fn, uint32_t site) {
    // The member form takes the containing archive before the LS_NO_ARENA argument, so the later
    // arguments move by one place. Either way the file's key comes back in v0, and the function
    // itself returns true on unwind.
    if (archive != 0)
        psp_set_arg_list({files_manager::globals::FILE_MANAGER, name, archive, LS_NO_ARENA, 0, 0});
    else
        psp_set_arg_list({files_manager::globals::FILE_MANAGER, name, LS_NO_ARENA, 0, 0, 0});
    return psp_call_site(archive != 0 ? files_manager::OPEN_ARCHIVE_MEMBER : files_manager::OPEN_ARCHIVE, fn, site);
}

// Closes both requests of an open source and gives up its shared data file
// when the step value asks for one. True on unwind.
bool close_requests(uint32_t page, uint32_t fn, uint32_t site) {
    // Only the open mark is cleared. The key words keep their old values, so they have meaning
    // only while SOURCES is set.
    psp_write32(page + ui_windows::menu_page::SOURCES, 0);
    psp_set_arg_list(
        {files_manager::globals::FILE_MANAGER, psp_read32(page + ui_windows::menu_page::S0_FILE_KEYS), 0, 0, 0, 0});
    if (psp_call_site(files_manager::CLOSE, fn, site)) return true;
    psp_set_arg_list(
        {files_manager::globals::FILE_MANAGER, psp_read32(page + ui_windows::menu_page::S0_FILE_KEY_B), 0, 0, 0, 0});
    if (psp_call_site(files_manager::CLOSE, fn, site + 1)) return true;
    if (psp_call_site(data_commands::CURRENT_STEP_KEY, fn, site + 2, {flow::globals::FLOW_CONTROLLER, 0, 0, 0, 0, 0}))
        return true;
    // Nothing stored tells whether Create took the shared file, so its test is repeated here: step
    // 86 gives up nothing, step 87 gives back S0_SHARED_FILE.
    if (psp_v0() >= kSharedStep) {
        psp_set_arg_list({data_tables::globals::GAME_DATABASE, psp_read32(page + ui_windows::menu_page::S0_SHARED_FILE),
                          0, 0, 0, 0});
        if (psp_call_site(data_tables::RELEASE_ARCHIVE, fn, site + 3)) return true;
    }
    return false;
}

// Phase 1 of the file group load: 1 while one of the three files is listed
// as loading.
uint32_t group_wait(uint32_t page) {
    // One reading of the load count serves all three checks. The first file found still loading
    // settles the answer.
    const int32_t count = (int32_t)psp_read32(files_cache::globals::FILE_CACHE_LOAD_COUNT);
    for (uint32_t k = 0; k < 3; ++k)
        if (ls_pending(psp_read32(page + ui_windows::menu_page::S0_PICTURES + 4 * k), count)) return 1;
    return 0;
}

// Asks the FileCache for the three files from their containers. True on unwind.
bool group_fetch(uint32_t page, const uint32_t names[3], const uint32_t containers[3], uint32_t fn,
                 uint32_t site) {
    // Each key is stored before the next request overwrites v0. The three requests use call sites
    // site to site + 2.
    for (uint32_t k = 0; k < 3; ++k) {
        if (psp_call_site(files_cache::GET_BY_HASH, fn, site + k,
                          {files_cache::globals::FILE_CACHE, names[k], containers[k], 0, 0, 0}))
            return true;
        psp_write32(page + ui_windows::menu_page::S0_PICTURES + 4 * k, psp_v0());
    }
    return false;
}

// Both archive requests finished (any status but 0). v0-free answer.
bool archives_ready(uint32_t page, uint32_t fn, uint32_t site, bool* ready) {
    *ready = false;
    psp_set_arg_list(
        {files_manager::globals::FILE_MANAGER, psp_read32(page + ui_windows::menu_page::S0_FILE_KEYS), 0, 0, 0, 0});
    if (psp_call_site(files_manager::STATUS_OR_READY, fn, site)) return true;
    // While the first archive is unfinished the second is not asked about, and *ready stays false.
    // The return value reports only an unwind, so callers must test both.
    if (psp_v0() == 0) return false;
    psp_set_arg_list(
        {files_manager::globals::FILE_MANAGER, psp_read32(page + ui_windows::menu_page::S0_FILE_KEY_B), 0, 0, 0, 0});
    if (psp_call_site(files_manager::STATUS_OR_READY, fn, site + 1)) return true;
    *ready = psp_v0() != 0;
    return false;
}

} // namespace

// Create: a0 = page.
void psp_func_00041A80() {
    constexpr uint32_t fn = 0x41A80;
    const uint32_t ra = psp_cpu.gpr[PSP_RA], page = psp_cpu.gpr[PSP_A0];
    // An open source is left untouched, so calling Create again does not open the archives twice.
    if (psp_read32(page + ui_windows::menu_page::SOURCES) != 0) {
        psp_return();
        return;
    }
    psp_write32(page + ui_windows::menu_page::SOURCES, 1);
    if (ls_scene_archive(fn, 1)) return;
    // Zero here makes open_file open the two files by name alone. It is copied at once because the
    // next calls overwrite v0.
    const uint32_t archive = psp_v0();
    // The file requests are made between entering and leaving the page's arena, so a new request
    // belongs before the matching ls_leave_arena.
    if (ls_enter_arena(page, fn, 2)) return;
    if (psp_call_site(data_commands::CURRENT_STEP_KEY, fn, 3, {flow::globals::FLOW_CONTROLLER, 0, 0, 0, 0, 0})) return;
    const uint32_t step = psp_v0();
    if (open_file(LS_NAME_A, archive, fn, 4)) return;
    psp_write32(page + ui_windows::menu_page::S0_FILE_KEYS, psp_v0());
    if (open_file(LS_NAME_B, archive, fn, 5)) return;
    psp_write32(page + ui_windows::menu_page::S0_FILE_KEY_B, psp_v0());
    // From step 87 on, the step's own record names a third data file. The query leaves an index,
    // which picks a 16-bit file number out of the id table.
    if (step >= kSharedStep) {
        if (psp_call_site(data_tables::QUERY_RECORD_SET, fn, 6,
                          {data_tables::globals::GAME_DATABASE, 1, step, 0, 0, 0}))
            return;
        const uint32_t ids = psp_read32(LS_DB_FILE_IDS);
        const uint32_t number = psp_read16(ids + 2 * psp_read32(LS_DB_INDEX));
        if (psp_call_site(data_tables::ACQUIRE_ARCHIVE, fn, 7,
                          {data_tables::globals::GAME_DATABASE, number, 0, 0, 0, 0}))
            return;
        const uint32_t shared = psp_v0();
        // Kept in the page because the status function waits on this archive and reads from it,
        // and close_requests later gives it back.
        psp_write32(page + ui_windows::menu_page::S0_SHARED_FILE, shared);
        if (psp_call_site(files_manager::SET_EXCLUSIVE, fn, 8,
                          {files_manager::globals::FILE_MANAGER, shared, 0, 0, 0, 0}))
            return;
    }
    if (ls_leave_arena(page, fn, 9)) return;
    psp_return_to(ra);
}

// Load: a0 = page, a1 / a2 = the cached pictures that pictures 1 and 2 replace.
void psp_func_00041C34() {
    constexpr uint32_t fn = 0x41C34;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], page = r[PSP_A0], p1 = r[PSP_A1], p2 = r[PSP_A2];
    // The partners are stored in the same order as the pictures they are exchanged with: the word
    // at + 0 goes with the first picture, + 4 with the second and, in the fetch below, + 8 with
    // the third.
    psp_write32(page + ui_windows::menu_page::S0_PARTNERS, p1);
    psp_write32(page + ui_windows::menu_page::S0_PARTNERS + 4, p2);
    if (ls_exchange(p1, psp_read32(page + ui_windows::menu_page::S0_PICTURES), fn, 1)) return;
    if (ls_exchange(p2, psp_read32(page + ui_windows::menu_page::S0_PICTURES + 4), fn, 2)) return;
    // The archives are closed only after both exchanges. close_requests clears SOURCES, so a
    // second Load exchanges again but closes nothing.
    if (psp_read32(page + ui_windows::menu_page::SOURCES) != 0) {
        if (close_requests(page, fn, 3)) return;
    }
    psp_return_to(ra);
}

// Fetch: a0 = page, a1 = s16 index (only 0 acts), a2 = the cached picture
// that picture 3 replaces.
void psp_func_00041CE4() {
    constexpr uint32_t fn = 0x41CE4;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], page = r[PSP_A0], p3 = r[PSP_A2];
    // Only the low 16 bits count, so 0x10000 acts like 0 while 1 returns without doing anything.
    if (psp_s16(r[PSP_A1]) != 0) { psp_return(); return; }
    psp_write32(page + ui_windows::menu_page::S0_PARTNERS + 8, p3);
    if (ls_exchange(p3, psp_read32(page + ui_windows::menu_page::S0_PICTURES + 8), fn, 1)) return;
    psp_return_to(ra);
}

// The script's file group load step: a0 = page; v0 = 1 until the three
// files of record 101 or 102 have arrived, then 0.
void psp_func_00044A80() {
    constexpr uint32_t fn = 0x44A80;
    const uint32_t ra = psp_cpu.gpr[PSP_RA], page = psp_cpu.gpr[PSP_A0];
    // Once the files have been requested, later calls skip the archives and only check for
    // arrival, so nothing is requested twice.
    if (psp_read32(page + ui_windows::menu_page::S0_PICTURES_HELD) != 0) {
        psp_cpu.gpr[PSP_V0] = group_wait(page);
        psp_return();
        return;
    }
    bool ready = false;
    if (archives_ready(page, fn, 1, &ready)) return;
    if (!ready) { ls_result(1, ra); return; }
    if (ls_enter_arena(page, fn, 3)) return;
    // The variable is compared as signed: 1 and negative values choose record 101, and 2 or more
    // chooses 102.
    const uint32_t key = (int32_t)psp_read32(data_progress::globals::SCRIPT_VAR_63) < 2 ? 101 : 102;
    if (psp_call_site(data_tables::QUERY_RECORD, fn, 4, {data_tables::globals::GAME_DATABASE, 0x13, key, 0, 0, 0}))
        return;
    // The names are copied out before the cache requests, while the record is still the selected
    // one.
    const uint32_t names[3] = {ls_record_word(32), ls_record_word(36), ls_record_word(64)};
    const uint32_t a = psp_read32(page + ui_windows::menu_page::S0_FILE_KEYS),
                   b = psp_read32(page + ui_windows::menu_page::S0_FILE_KEY_B);
    // The first two files are in the first archive and the third is in the second, in the same
    // order as names.
    const uint32_t containers[3] = {a, a, b};
    if (group_fetch(page, names, containers, fn, 5)) return;
    if (ls_leave_arena(page, fn, 8)) return;
    // Set only after all three requests were made. The answer is still 1, so even files that are
    // already there are reported on the next call at the earliest.
    psp_write32(page + ui_windows::menu_page::S0_PICTURES_HELD, 1);
    ls_result(1, ra);
}

// The status of source 0: a0 = page; v0 = 1 until its three files (chosen
// by the step value and the save mode, or the fallback files after a
// failed request) have arrived, then 0.
void psp_func_00045FA8() {
    constexpr uint32_t fn = 0x45FA8;
    const uint32_t ra = psp_cpu.gpr[PSP_RA], page = psp_cpu.gpr[PSP_A0];
    if (psp_read32(page + ui_windows::menu_page::S0_PICTURES_HELD) != 0) {
        psp_cpu.gpr[PSP_V0] = group_wait(page);
        psp_return();
        return;
    }
    bool ready = false;
    if (archives_ready(page, fn, 1, &ready)) return;
    if (!ready) { ls_result(1, ra); return; }
    if (psp_call_site(data_commands::CURRENT_STEP_KEY, fn, 3, {flow::globals::FLOW_CONTROLLER, 0, 0, 0, 0, 0})) return;
    uint32_t step = psp_v0();
    const uint32_t a = psp_read32(page + ui_windows::menu_page::S0_FILE_KEYS),
                   b = psp_read32(page + ui_windows::menu_page::S0_FILE_KEY_B);
    // The shared archive is a third thing to wait for. Steps below 87 never opened one and go
    // straight on.
    if (step >= kSharedStep) {
        if (psp_call_site(data_tables::ARCHIVE_PENDING, fn, 4,
                          {data_tables::globals::GAME_DATABASE,
                           psp_read32(page + ui_windows::menu_page::S0_SHARED_FILE), 0, 0, 0, 0}))
            return;
        if (psp_v0() != 0) { ls_result(1, ra); return; }
        // When the shared archive failed, the mark and message are cleared so that later loads do
        // not see them, and three fixed files are used instead. These come from the source's own
        // two archives, which have already finished.
        if (psp_read8(LS_FM_FAILED) == 1) {
            psp_write8(LS_FM_MESSAGE, 0);
            psp_write8(LS_FM_FAILED, 0);
            if (ls_enter_arena(page, fn, 5)) return;
            const uint32_t names[3] = {LS_FALLBACK1, LS_FALLBACK2, LS_FALLBACK3};
            const uint32_t containers[3] = {a, a, b};
            if (group_fetch(page, names, containers, fn, 6)) return;
            if (ls_leave_arena(page, fn, 9)) return;
            psp_write32(page + ui_windows::menu_page::S0_PICTURES_HELD, 1);
            ls_result(1, ra);
            return;
        }
    }
    if (ls_enter_arena(page, fn, 10)) return;
    if (psp_call_site(data_commands::CURRENT_STEP_KEY, fn, 11, {flow::globals::FLOW_CONTROLLER, 0, 0, 0, 0, 0})) return;
    step = psp_v0();
    // The modes are asked in turn, each only when the ones before it said no. The last two lead to
    // the same flow_mode branch.
    if (psp_call_site(data_commands::MODE_IS_0_0_1, fn, 12, {0, 0, 0, 0, 0, 0})) return;
    const bool entry_mode = psp_v0() != 0;
    bool flow_mode = false;
    if (!entry_mode) {
        if (psp_call_site(data_commands::MODE_IS_1, fn, 13)) return;
        flow_mode = psp_v0() != 0;
        if (!flow_mode) {
            if (psp_call_site(data_commands::MODE_IS_0_3_1, fn, 14)) return;
            flow_mode = psp_v0() != 0;
        }
    }
    uint32_t names[3];
    if (entry_mode || flow_mode) {
        if (psp_call_site(data_tables::QUERY_RECORD, fn, 15, {data_tables::globals::GAME_DATABASE, 1, step, 0, 0, 0}))
            return;
        // Taken now because the second query below replaces the selected record. The third picture
        // comes from the step's record, the first two from the record of the key in v0.
        names[2] = ls_record_word(64);
        if (entry_mode) {
            if (psp_call_site(flow::STEP_PLAYER_KEY, fn, 16)) return;
        } else {
            if (psp_call_site(flow::STEP_RESOURCE_KEY, fn, 17, {flow::globals::FLOW_CONTROLLER, 0, 0, 0, 0, 0})) return;
        }
        const uint32_t mode = psp_v0();
        // Keys below 1000 use column 0x13 with words 32 and 36, and keys from 1000 use column 0x14
        // with words 40 and 44.
        uint32_t query = data_tables::QUERY_RECORD, column = 0x13, pair = 32;
        if (mode >= 1000) column = 0x14, pair = 40;
        // Only flow_mode treats keys from 3001 apart. 2000 stays with QUERY_RECORD and column
        // 0x14; 3500 uses QUERY_RECORD_SET and goes back to column 0x13 with word 32; 4001 uses
        // QUERY_RECORD_SET with column 0x14 and word 40.
        if (flow_mode && mode >= 3001) {
            query = data_tables::QUERY_RECORD_SET;
            if (mode < 4001) column = 0x13, pair = 32;
        }
        if (psp_call_site(query, fn, 18, {data_tables::globals::GAME_DATABASE, column, mode, 0, 0, 0})) return;
        names[0] = ls_record_word(pair);
        names[1] = ls_record_word(pair + 4);
    } else {
        // In neither mode, all three names come from the step's own record. Step 86 is looked up
        // with QUERY_RECORD and step 87 with QUERY_RECORD_SET.
        if (psp_call_site(step < kSharedStep ? data_tables::QUERY_RECORD : data_tables::QUERY_RECORD_SET, fn, 19,
                          {data_tables::globals::GAME_DATABASE, 1, step, 0, 0, 0}))
            return;
        names[0] = ls_record_word(32);
        names[1] = ls_record_word(36);
        names[2] = ls_record_word(64);
    }
    // From step 87 on, all three files are taken from the shared archive. Below that its word is
    // read but not used, and the files come from the two archives as a, a, b.
    const uint32_t d = psp_read32(page + ui_windows::menu_page::S0_SHARED_FILE);
    const uint32_t near[3] = {a, a, b}, shared[3] = {d, d, d};
    if (group_fetch(page, names, step < kSharedStep ? near : shared, fn, 20)) return;
    if (ls_leave_arena(page, fn, 23)) return;
    // As in the script's load step, this sends later calls to group_wait, which gives the final 0.
    psp_write32(page + ui_windows::menu_page::S0_PICTURES_HELD, 1);
    ls_result(1, ra);
}

LS_SOURCE0_PIECES(LS_PIECE)
