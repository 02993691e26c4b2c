// A worst-case menu page refresh: 16 fixed and 44 dynamic restart triggers
// whose elements never end, 60 screen items, 20 counting slots, four list
// sources each with a picture still loading behind a 1,024-entry pending
// list (the key listed last, so every test walks the whole list) and their
// other entries waiting. The callees of other directories are minimal host
// functions at their guest addresses. The budget is 1 % of a 59.94 Hz frame
// (166.8 us).
#include "guest/register.h"
#include "guest/ui/list_sources/list_sources.h"
#include "runtime/memory.h"
#include "guest/audio/sound/exports.h"
#include "guest/data/tables/exports.h"
#include "guest/files/cache/exports.h"
#include "guest/files/manager/exports.h"
#include "guest/ui/layers/exports.h"
#include "guest/ui/screens/exports.h"
#include "guest/ui/windows/exports.h"

#include <benchmark/benchmark.h>

namespace {

constexpr uint32_t kPage = 0x08A00000, kHeap = 0x08B00000, kMgr = 0x08C00000, kItems = 0x08C80000,
                   kTable = 0x08C90000;

void answer_zero() {
    psp_cpu.gpr[PSP_V0] = 0;
    psp_return();
}

// The screen items' update: touches each of the page's 60 item pointers.
void items_update() {
    uint32_t sum = 0;
    for (uint32_t i = 0; i < 60; ++i) sum += psp_read32(kPage + 228 + 4 * i);
    psp_cpu.gpr[PSP_V0] = sum;
    psp_return();
}

bool guest_ready() {
    static const bool ready = [] {
        if (psp_mem_init() != 0 || psp_mem_map_module(0, 0x3000000) != 0) return false;
        psp_cpu_reset();
        psp_cpu.gpr[PSP_SP] = 0x08F00000;
        const GuestTable t = guest_ui_list_sources_table();
        if (psp_register_table(t.rows, t.count) != 0) return false;
        for (uint32_t a : {ui_layers::ELEMENT_SETTLED, ui_layers::RESTART_ELEMENT, ui_windows::COUNTER_REDRAW,
                           audio_sound::PLAY_SYSTEM_SOUND, ui_screens::PLACE_PICTURE, data_tables::QUERY_RECORD_SET,
                           data_tables::ARCHIVE_PENDING, files_cache::GET_BY_HASH, files_cache::RELEASE,
                           data_tables::RELEASE_ARCHIVE, ui_layers::SET_OBJECT_ROW_PICTURES, ui_layers::FOCUS,
                           ui_layers::SET_ROW_PICTURES, data_tables::ACQUIRE_ARCHIVE, files_manager::SET_EXCLUSIVE})
            psp_register(a, answer_zero);
        psp_register(ui_screens::REFRESH_ITEMS, items_update);
        psp_write32(files_cache::globals::FILE_CACHE_LOAD_COUNT, 1024);
        for (uint32_t k = 0; k < 1024; ++k) {
            psp_write32(files_cache::globals::FILE_CACHE_LOADS + 8 * k, 0x10000 + k);
            psp_write8(files_cache::globals::FILE_CACHE_LOADS + 8 * k + 4, 1);
        }
        psp_write8(files_cache::globals::FILE_CACHE_LOADS + 8 * 1023 + 4, 0); // the last one is still loading
        psp_write32(kPage + ui_windows::menu_page::MANAGER, kMgr);
        for (uint32_t i = 0; i < 60; ++i) psp_write32(kPage + 228 + 4 * i, kItems + 128 * i);
        psp_write32(kPage + ui_windows::menu_page::SLOTS_USED, 1);
        for (uint32_t i = 0; i < 16; ++i) psp_write32(kPage + ui_windows::menu_page::SLOTS + 12 * i + 8, 1);
        psp_write32(kPage + ui_windows::menu_page::DYN_SLOTS, kTable);
        psp_write16(kPage + ui_windows::menu_page::DYN_COUNT, 44);
        for (uint32_t i = 0; i < 44; ++i) psp_write32(kTable + 12 * i + 8, 1);
        psp_write32(kPage + ui_windows::menu_page::COUNTING, 1);
        const uint32_t slots[4] = {ui_windows::menu_page::SOURCE1, ui_windows::menu_page::SOURCE2,
                                   ui_windows::menu_page::SOURCE3, ui_windows::menu_page::SOURCE4};
        for (uint32_t k = 0; k < 4; ++k) {
            const uint32_t s = kHeap + 0x400 * k;
            psp_write32(kPage + slots[k], s);
            psp_write32(s + LS_REQUESTED_FLAG, 1);
            psp_write32(s + LS_BUSY, 1);
            for (uint32_t j = 0; j < 10; ++j) psp_write32(s + LS_REQUESTED + 4 * j, 3001 + j);
            psp_write32(s + LS_LOADING, 3000);
            psp_write32(s + LS_ARCHIVE, 0xAC000000);
            psp_write32(s + LS_PICTURE_KEY, 0x10000 + 1023);
            psp_write32(s + LS_PICTURE1_KEY, 0x10000 + 1023);
            psp_write8(s + LS_LOAD_STATE, 1);
        }
        return true;
    }();
    return ready;
}

void BM_WorstCasePageRefresh(benchmark::State& state) {
    if (!guest_ready()) {
        state.SkipWithError("guest memory");
        return;
    }
    for (auto _ : state) {
        // Twenty slots counting for ever: step 0 above the target.
        for (uint32_t s = 0; s < 20; ++s) {
            const uint32_t c = kPage + ui_windows::menu_page::COUNTERS + ui_windows::number_counter::SIZE * s;
            psp_write32(c + ui_windows::number_counter::STATE, 2);
            psp_write32(c + ui_windows::number_counter::TARGET, 0);
            psp_write32(c + ui_windows::number_counter::SHOWN, 9);
            psp_write32(c + ui_windows::number_counter::STEP, 0);
        }
        psp_cpu.gpr[PSP_A0] = kPage;
        psp_cpu.gpr[PSP_RA] = 0;
        psp_call_from_host(0x457B8);
        benchmark::DoNotOptimize(psp_read32(kPage + ui_windows::menu_page::SOURCES_LOADING));
    }
    state.counters["budget_us"] = 1e6 / 59.94 / 100;
}
BENCHMARK(BM_WorstCasePageRefresh)->Unit(benchmark::kMicrosecond);

} // namespace
