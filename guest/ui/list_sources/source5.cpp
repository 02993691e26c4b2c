// List source 5, the picture source: its creation with its two files, its
// load step (record and bundle, the four replacement files, the ten
// pictures and the exchange of the files into place), and the preset id
// list that fills source 4 from the module's byte table.
#include "guest/ui/list_sources/list_sources.h"
#include "guest/data/progress/exports.h"
#include "guest/data/tables/exports.h"
#include "guest/files/cache/exports.h"
#include "guest/files/manager/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/layers/exports.h"

namespace {

constexpr uint32_t kPresetIds = 18, kPresetFrame = 0x70, kPresetSaveAt = 0x48, kPresetRaAt = 0x68;
constexpr uint32_t kNoId = 5000, kLastKnown = 86, kFirstFlag = 2017;
constexpr uint32_t kBundleArena = 0xBE;

} // namespace

// Creation: a0 = page, a1 / a2 = s16 layer and record key, a3, t0, t1, t2 =
// the cached pictures that the four replacement files take the place of.
void psp_func_00043530() {
    constexpr uint32_t fn = 0x43530;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], page = r[PSP_A0], layer = r[PSP_A1], key = r[PSP_A2];
    const uint32_t replaced[4] = {r[PSP_A3], r[PSP_T0], r[PSP_T1], r[PSP_T2]};
    if (ls_enter_arena(page, fn, 1)) return;
    if (psp_call_site(sys::HEAP_ALLOC, fn, 2, {sys::globals::HEAP, S5_SIZE, 0, 0, 0, 0})) return;
    const uint32_t s = psp_v0();
    psp_write32(page + ui_windows::menu_page::SOURCE5, s);
    if (s == 0) {
        // Without its block the source's fields would land at address 0 and
        // its files would be opened for a source the page cannot release.
        ls_guard(LS_GUARD_ALLOC, "picture source block not allocated");
        if (ls_leave_arena(page, fn, 6)) return;
        psp_return_to(ra);
        return;
    }
    psp_write16(s + S5_LAYER, 0);
    psp_write16(s + S5_KEY, 0);
    psp_write16(s + S5_SHOWN, 0xFFFF);
    psp_write32(s + S5_SHOWN_ELEMENT, 0);
    psp_write32(s + S5_PLACED, 0);
    if (psp_call_site(data_tables::OPEN_PLAY_FILES, fn, 3, {data_tables::globals::GAME_DATABASE, 0, 0, 0, 0, 0}))
        return;
    if (psp_call_site(files_manager::OPEN_ARCHIVE, fn, 4,
                      {files_manager::globals::FILE_MANAGER, LS_NAME_BUNDLE5, LS_SOURCE_ARENA, 0, 0, 0}))
        return;
    psp_write32(s + S5_BUNDLE, psp_v0());
    if (psp_call_site(files_manager::OPEN_ARCHIVE, fn, 5,
                      {files_manager::globals::FILE_MANAGER, LS_NAME_FILES5, LS_SOURCE_ARENA, 0, 0, 0}))
        return;
    psp_write32(s + S5_FILES, psp_v0());
    if (ls_leave_arena(page, fn, 6)) return;
    psp_write16(s + S5_LAYER, layer);
    psp_write16(s + S5_KEY, key);
    psp_write16(s + S5_SHOWN, 0xFFFF);
    for (uint32_t j = 0; j < 4; ++j) psp_write32(s + S5_REPLACED + 4 * j, replaced[j]);
    psp_write32(s + S5_PHASE, 0);
    psp_write32(s + S5_SHOWN_ELEMENT, 0);
    psp_write32(s + S5_PLACED, 0);
    psp_return_to(ra);
}

// Preset id list: a0 = page, a1 = 1-based table position; v0 = source 4's show.
void psp_func_00043458() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t page = r[PSP_A0], n = r[PSP_A1];
    psp_frame_enter(kPresetFrame, 8, kPresetSaveAt, kPresetRaAt);
    r[PSP_S0] = page;
    r[PSP_S1] = n - 1;
    r[PSP_S2] = 0;
    r[PSP_S3] = LS_PRESET_TABLE;
    r[PSP_S6] = data_progress::globals::PROGRESS_MODEL;
    r[PSP_S7] = r[PSP_SP];
    psp_func_000434A4();
}

// The list loop, in the frame of 0x43458: s0 page, s1 n - 1, s2 words
// written, s3 the table, s6 the progress model, s7 the list.
void psp_func_000434A4() {
    constexpr uint32_t fn = 0x434A4;
    uint32_t* r = psp_cpu.gpr;
    while (r[PSP_S2] < kPresetIds) {
        const uint32_t b = psp_read8(r[PSP_S3] + r[PSP_S1] + r[PSP_S2]);
        uint32_t id = kNoId;
        if (b != 0 && b <= kLastKnown) {
            if (psp_call_site(data_progress::TEST_FLAG, fn, 1, {r[PSP_S6], kFirstFlag + b, 0, 0, 0, 0})) return;
            id = psp_v0() != 0 ? b : 0;
        }
        psp_write32(r[PSP_S7] + 4 * r[PSP_S2], id);
        r[PSP_S2] += 1;
        psp_preempt_check();
    }
    if (psp_call_site(0x43140, fn, 2, {r[PSP_S0], r[PSP_S7], kPresetIds, 0, 0, 0})) return;
    psp_frame_leave(kPresetFrame, 8, kPresetSaveAt, kPresetRaAt);
    psp_return();
}

// Load step: a0 = page; v0 = 1 while not finished, 0 once the ten
// pictures exist and the replacement files are in place.
void psp_func_00046630() {
    constexpr uint32_t fn = 0x46630;
    const uint32_t ra = psp_cpu.gpr[PSP_RA], page = psp_cpu.gpr[PSP_A0];
    const uint32_t s = psp_read32(page + ui_windows::menu_page::SOURCE5);
    if (s == 0) { ls_result(1, ra); return; }
    const uint32_t mgr = psp_read32(page + ui_windows::menu_page::MANAGER);
    const uint32_t files = psp_read32(s + S5_FILES);
    switch (psp_read32(s + S5_PHASE)) {
    case 0: {
        if (psp_call_site(data_tables::FINISH_PLAY_FILES, fn, 1, {data_tables::globals::GAME_DATABASE, 0, 0, 0, 0, 0}))
            return;
        if (psp_v0() != 0) break;
        if (psp_call_site(files_manager::STATUS_OR_READY, fn, 2,
                          {files_manager::globals::FILE_MANAGER, psp_read32(s + S5_BUNDLE), 0, 0, 0, 0}))
            return;
        if (psp_v0() == 0) break;
        if (files != 0) {
            if (psp_call_site(files_manager::STATUS_OR_READY, fn, 3,
                              {files_manager::globals::FILE_MANAGER, files, 0, 0, 0, 0}))
                return;
            if (psp_v0() == 0) break;
        }
        const int32_t key = (int16_t)psp_read16(s + S5_KEY);
        const bool low = key < 1000;
        if (psp_call_site(data_tables::QUERY_RECORD, fn, 4,
                          {data_tables::globals::GAME_DATABASE, low ? 0x13u : 0x14u, (uint32_t)key, 0, 0, 0}))
            return;
        const uint32_t rec = psp_read32(LS_DB_RECORD);
        if (rec == 0) {
            // No table to select from: wait for one rather than read
            // through address 0.
            ls_guard(LS_GUARD_NO_RECORD, "picture source record query without a table");
            break;
        }
        if (psp_call_site(data_tables::TABLE26_TEXT, fn, 5,
                          {data_tables::globals::GAME_DATABASE, psp_read32(rec + (low ? 0x08 : 0x0C)), 0, 0, 0, 0}))
            return;
        psp_set_arg_list({mgr, psp_read32(s + S5_BUNDLE), psp_s16(psp_read16(s + S5_LAYER)), psp_v0(), kBundleArena,
                          0});
        if (psp_call_site(ui_layers::LOAD_BUNDLE_FROM, fn, 6)) return;
        if (files != 0) {
            for (uint32_t j = 0; j < 4; ++j) {
                psp_set_arg_list({files_cache::globals::FILE_CACHE, psp_read32(rec + 0x30 + 4 * j), files, 0, 0, 0});
                if (psp_call_site(files_cache::GET_BY_HASH, fn, 7 + j)) return;
                psp_write32(s + S5_PICTURES + 4 * j, psp_v0());
            }
        }
        psp_write32(s + S5_PHASE, 1);
        break;
    }
    case 1: {
        if (files != 0) {
            const int32_t count = (int32_t)psp_read32(files_cache::globals::FILE_CACHE_LOAD_COUNT);
            bool pending = false;
            for (uint32_t j = 0; j < 4 && !pending; ++j)
                pending = ls_pending(psp_read32(s + S5_PICTURES + 4 * j), count);
            if (pending) break;
        }
        psp_write32(s + S5_PHASE, 2);
        break;
    }
    case 2: {
        if (psp_call_site(ui_layers::LOADING, fn, 11, {mgr, 0, 0, 0, 0, 0})) return;
        if (psp_v0() != 0) break;
        psp_write32(mgr + ui_layers::ui_layer_manager::CREATE_MODE, 1);
        for (uint32_t i = 0; i < S5_ELEMENT_COUNT; ++i) {
            psp_set_arg_list({mgr, psp_s16(psp_read16(s + S5_LAYER)), S5_PART_NAMES[i], 0, i == 6 ? 0u : 1u, 0});
            if (psp_call_site(ui_layers::CREATE_IN_LAYER, fn, 12)) return;
            psp_write32(s + S5_ELEMENTS + 4 * i, psp_v0());
        }
        psp_write32(mgr + ui_layers::ui_layer_manager::CREATE_MODE, 0);
        int32_t k = (int16_t)psp_read16(s + S5_KEY);
        if (k >= 1000) k = (int16_t)(k - 1000);
        if (k == 29 || k == 30 || k == 85)
            for (uint32_t i = 1; i <= 6; ++i)
                psp_write32(s + S5_ELEMENTS + 4 * i, psp_read32(s + S5_ELEMENTS));
        if (files != 0) {
            for (uint32_t j = 0; j < 4; ++j) {
                const uint32_t h = psp_read32(s + S5_PICTURES + 4 * j);
                bool first = true;
                for (uint32_t e = 0; e < j; ++e)
                    if (psp_read32(s + S5_PICTURES + 4 * e) == h) first = false;
                if (first && ls_exchange(psp_read32(s + S5_REPLACED + 4 * j), h, fn, 13 + j)) return;
            }
        }
        psp_write32(s + S5_PHASE, 3);
        ls_result(0, ra);
        return;
    }
    default:
        ls_result(0, ra);
        return;
    }
    ls_result(1, ra);
}
