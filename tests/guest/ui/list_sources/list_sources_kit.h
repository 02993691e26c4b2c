// Shared fixture of the list source tests: a page in guest memory, a bump
// heap behind the allocation fake, scripted file manager, file cache and
// database fakes, and helpers to plant cache entries, pending-list records
// and 88-byte records.
#pragma once

#include "guest_kit.h"
#include "guest/register.h"
#include "guest/ui/list_sources/list_sources.h"
#include "guest/audio/sound/exports.h"
#include "guest/data/commands/exports.h"
#include "guest/data/progress/exports.h"
#include "guest/data/tables/exports.h"
#include "guest/files/cache/exports.h"
#include "guest/files/manager/exports.h"
#include "guest/flow/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/layers/exports.h"
#include "guest/ui/screens/exports.h"
#include "guest/ui/windows/exports.h"

#include <map>

namespace lsk {

constexpr uint32_t kPage = 0x08A00000;
constexpr uint32_t kHeap = 0x08B00000;
constexpr uint32_t kMgr = 0x08C00000;     // UiLayerManager
constexpr uint32_t kLayer = 0x08C10000;   // its layer 2
constexpr uint32_t kRecords = 0x08D00000; // 88-byte records planted by tests
constexpr uint32_t kScene = 0x08D80000;
constexpr uint32_t kIds = 0x08D90000;     // u16 data-file ids
constexpr uint32_t kMemsetNid = 0xA089ECA4;

inline uint32_t rd(uint32_t a) { return psp_read32(a); }
inline uint32_t rd16(uint32_t a) { return psp_read16(a); }
inline uint32_t rd8(uint32_t a) { return psp_read8(a); }

struct ListSourcesTest : ::testing::Test {
    uint32_t heap_next = kHeap;
    bool alloc_fails = false;
    // Database: key (column, key) -> record address; unknown keys select
    // `miss_record` with index `miss_index`.
    std::map<std::pair<uint32_t, uint32_t>, std::pair<uint32_t, uint32_t>> records;
    uint32_t miss_record = 0, miss_index = 0;
    uint32_t step_value = 1;
    uint32_t record_count = 0;
    std::map<uint32_t, uint32_t> fm_status;   // request hash -> status (default 1)
    std::map<uint32_t, uint32_t> cache_keys;  // FileCache get: hash -> key (default the hash)

    void SetUp() override {
        kit::setup();
        kit::retire_fakes();
        heap_next = kHeap;
        alloc_fails = false;
        records.clear();
        record_count = 0;
        miss_record = miss_index = 0;
        step_value = 1;
        fm_status.clear();
        cache_keys.clear();
        for (GuestTable t : {guest_inline_table(), guest_ui_list_sources_table()})
            ASSERT_EQ(psp_register_table(t.rows, t.count), 0);
        kit::fill(kPage, 0x6E8, 0);
        psp_write16(kPage + ui_windows::menu_page::ARENA, 0x8005);
        psp_write32(kPage + ui_windows::menu_page::MANAGER, kMgr);
        psp_write16(kMgr + 0x3014, 2);
        psp_write32(kMgr + 4 + 4 * 2, kLayer);
        psp_write32(kLayer + 0xC74, 0x0E1E0000);
        // A scene whose virtual entry +0x30 answers 0 (no archive).
        psp_write32(shell::globals::CURRENT_SCENE, kScene);
        psp_write32(kScene + 0x28, kScene + 0x100);
        psp_write16(kScene + 0x100 + 0x30, 8);
        psp_write32(kScene + 0x100 + 0x34, 0x00099000);
        kit::fake(0x00099000, 0);
        psp_write32(LS_DB_FILE_IDS, kIds);
        psp_write32(LS_DB_SET_COUNT, 100);
        kit::fake_nid(kMemsetNid, 0, [] {
            uint32_t* r = psp_cpu.gpr;
            for (uint32_t i = 0; i < r[PSP_A2]; ++i) psp_write8(r[PSP_A0] + i, r[PSP_A1]);
            r[PSP_V0] = r[PSP_A0];
        });
        kit::fake(sys::HEAP_ALLOC, 0, [this] {
            uint32_t* r = psp_cpu.gpr;
            if (alloc_fails) { r[PSP_V0] = 0; return; }
            r[PSP_V0] = heap_next;
            kit::fill(heap_next, r[PSP_A1], 0xA5); // the heap hands out dirty blocks
            heap_next += (r[PSP_A1] + 15) & ~15u;
        });
        auto query = [this] {
            uint32_t* r = psp_cpu.gpr;
            auto it = records.find({(uint32_t)(int32_t)(int16_t)r[PSP_A1], r[PSP_A2]});
            const auto hit = it != records.end() ? it->second : std::make_pair(miss_record, miss_index);
            psp_write32(LS_DB_RECORD, hit.first);
            psp_write32(LS_DB_INDEX, hit.second);
        };
        kit::fake(data_tables::QUERY_RECORD, 0, query);
        kit::fake(data_tables::QUERY_RECORD_SET, 0, query);
        kit::fake(data_commands::CURRENT_STEP_KEY, 0, [this] { psp_cpu.gpr[PSP_V0] = step_value; });
        kit::fake(files_manager::STATUS_OR_READY, 0, [this] {
            auto it = fm_status.find(psp_cpu.gpr[PSP_A1]);
            psp_cpu.gpr[PSP_V0] = it != fm_status.end() ? it->second : 1;
        });
        kit::fake(files_cache::GET_BY_HASH, 0, [this] {
            auto it = cache_keys.find(psp_cpu.gpr[PSP_A1]);
            psp_cpu.gpr[PSP_V0] = it != cache_keys.end() ? it->second : psp_cpu.gpr[PSP_A1];
        });
        // Opens answer a hash made of the name's address (and the archive).
        kit::fake(files_manager::OPEN_ARCHIVE, 0, [] { psp_cpu.gpr[PSP_V0] = 0xF0000000u | psp_cpu.gpr[PSP_A1]; });
        kit::fake(files_manager::OPEN_ARCHIVE_MEMBER, 0,
                  [] { psp_cpu.gpr[PSP_V0] = 0xE0000000u | psp_cpu.gpr[PSP_A1]; });
        kit::fake(data_tables::ACQUIRE_ARCHIVE, 0, [] { psp_cpu.gpr[PSP_V0] = 0xAC000000u | psp_cpu.gpr[PSP_A1]; });
        for (uint32_t a : {sys::HEAP_DELETE, sys::HEAP_ENTER_ARENA, sys::HEAP_LEAVE_ARENA, files_cache::RELEASE,
                           files_cache::EXCHANGE, files_manager::CLOSE,
                           files_manager::SET_EXCLUSIVE, ui_layers::FOCUS, ui_layers::SET_ROW_PICTURES,
                           ui_layers::SET_OBJECT_ROW_PICTURES, ui_layers::RESTART_ELEMENT, ui_layers::ELEMENT_SETTLED,
                           ui_layers::LOAD_BUNDLE_FROM, ui_layers::LOADING, ui_layers::CREATE_IN_LAYER,
                           ui_windows::COUNTER_REDRAW, ui_screens::REFRESH_ITEMS,
                           ui_screens::PLACE_PICTURE, data_tables::RELEASE_ARCHIVE, data_tables::ARCHIVE_PENDING,
                           data_tables::OPEN_PLAY_FILES, data_tables::FINISH_PLAY_FILES,
                           data_tables::RELEASE_PLAY_FILES, data_tables::TABLE26_TEXT, data_progress::TEST_FLAG,
                           data_commands::MODE_IS_1, data_commands::MODE_IS_0_0_1, data_commands::MODE_IS_0_3_1,
                           flow::STEP_RESOURCE_KEY, flow::STEP_PLAYER_KEY, audio_sound::PLAY_SYSTEM_SOUND})
            kit::fake(a, 0);
        kit::fake_array_construct();
        kit::call_log().clear();
    }

    // An 88-byte record that queries (column, key) select; words by offset.
    uint32_t record(uint32_t column, uint32_t key, std::initializer_list<std::pair<uint32_t, uint32_t>> words,
                    uint32_t index = 0) {
        const uint32_t at = kRecords + 88 * record_count++;
        kit::fill(at, 88, 0);
        for (auto [off, v] : words) psp_write32(at + off, v);
        records[{column, key}] = {at, index};
        return at;
    }
    // A FileCache entry for the hash (the cache keeps them sorted; the list
    // sources only look them up).
    static void cached(uint32_t hash) {
        const uint32_t n = rd(LS_FC_COUNT);
        psp_write32(files_cache::globals::FILE_CACHE + files_cache::file_cache_entry::SIZE * n, hash);
        psp_write32(LS_FC_COUNT, n + 1);
    }
    static void pending(uint32_t key, uint32_t done) {
        const uint32_t n = rd(files_cache::globals::FILE_CACHE_LOAD_COUNT);
        psp_write32(files_cache::globals::FILE_CACHE_LOADS + 8 * n, key);
        psp_write8(files_cache::globals::FILE_CACHE_LOADS + 8 * n + 4, done);
        psp_write32(files_cache::globals::FILE_CACHE_LOAD_COUNT, n + 1);
    }
    // Calls made to one fake, and the a1 (or other argument) of each.
    static std::vector<kit::FakeCall>& calls(uint32_t address) {
        auto& all = kit::fakes(); // the latest fake at an address answers it
        for (auto it = all.rbegin(); it != all.rend(); ++it)
            if (!it->retired && it->address == address && !it->firmware) return it->calls;
        static std::vector<kit::FakeCall> none;
        return none;
    }
    static std::vector<uint32_t> arg(uint32_t address, int n) {
        std::vector<uint32_t> out;
        for (const kit::FakeCall& c : calls(address)) out.push_back(c.args[n]);
        return out;
    }
    static size_t count(uint32_t address) { return calls(address).size(); }
    static std::vector<std::pair<uint32_t, uint32_t>> pairs(uint32_t address) {
        std::vector<std::pair<uint32_t, uint32_t>> out;
        for (const kit::FakeCall& c : calls(address)) out.emplace_back(c.args[1], c.args[2]);
        return out;
    }
};

} // namespace lsk
