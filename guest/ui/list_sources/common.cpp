// What every list source shares: the pending-list test, the guarded
// FileCache exchange, the record word of the last query, the scene's
// archive and the refusal counters.
#include "guest/register.h"
#include "guest/ui/list_sources/list_sources.h"
#include "guest/files/cache/exports.h"

namespace {
uint32_t g_refused[LS_GUARD_COUNT];
GuestHostState g_state(ls_reset);
} // namespace

void ls_guard(LsGuard kind, const char* what) {
    if (g_refused[kind]++ == 0) psp_log("list sources: %s; step refused\n", what);
}

uint32_t ls_guard_count(LsGuard kind) { return g_refused[kind]; }

void ls_reset() {
    for (uint32_t& n : g_refused) n = 0;
}

bool ls_pending(uint32_t key, int32_t count) {
    for (int32_t k = 0; k < count; ++k) {
        if (psp_read32(files_cache::globals::FILE_CACHE_LOADS + 8u * (uint32_t)k) == key)
            return psp_read8(files_cache::globals::FILE_CACHE_LOADS + 8u * (uint32_t)k + 4) == 0;
        psp_preempt_check();
    }
    return false;
}

bool ls_cached(uint32_t hash) {
    const int32_t n = (int32_t)psp_read32(LS_FC_COUNT);
    for (int32_t k = 0; k < n; ++k) {
        if (psp_read32(files_cache::globals::FILE_CACHE + files_cache::file_cache_entry::SIZE * (uint32_t)k) == hash)
            return true;
        psp_preempt_check();
    }
    return false;
}

bool ls_exchange(uint32_t a, uint32_t b, uint32_t fn, uint32_t site) {
    // The exchange has no path for a name the cache does not hold (a file
    // whose load failed): it would move another entry's contents.
    if (!ls_cached(a) || !ls_cached(b)) {
        ls_guard(LS_GUARD_EXCHANGE, "picture exchange with a name the file cache does not hold");
        return false;
    }
    return psp_call_site(files_cache::EXCHANGE, fn, site, {files_cache::globals::FILE_CACHE, a, b, 0, 0, 0});
}

uint32_t ls_record_word(uint32_t offset) {
    const uint32_t rec = psp_read32(LS_DB_RECORD);
    if (rec == 0) {
        ls_guard(LS_GUARD_NO_RECORD, "record query without a table");
        return 0;
    }
    return psp_read32(rec + offset);
}

bool ls_scene_archive(uint32_t fn, uint32_t site) {
    const uint32_t scene = psp_read32(shell::globals::CURRENT_SCENE);
    const uint32_t vt = psp_read32(scene + 0x28);
    const uint32_t adjust = psp_s16(psp_read16(vt + 0x30));
    const uint32_t target = psp_read32(vt + 0x34);
    return psp_call_site(target, fn, site, {scene + adjust, 1, 0, 0, 0, 0});
}

uint32_t ls_current_element(uint32_t page) {
    const uint32_t mgr = psp_read32(page + ui_windows::menu_page::MANAGER);
    const uint32_t layer_index = psp_s16(psp_read16(mgr + 0x3014));
    const uint32_t layer = psp_read32(mgr + 4 + 4 * layer_index);
    return psp_read32(layer + 0xC74);
}
