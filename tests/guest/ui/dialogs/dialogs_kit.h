// Shared set-up of the dialogs and resource-cache tests: fake file requests
// by key, a fake file cache and load table, a fake heap with arenas and
// failing allocations, fake text-engine calls, the real run-time library
// and inline helpers, and the runtime's own message dialog and keyboard
// behind recording wrappers.
#pragma once

#include "guest/register.h"
#include "guest/ui/dialogs/canned_dialogs.h"
#include "guest/recording_kit.h"
#include "guest_kit.h"
#include "game_files.h"
#include "runtime/hle/dialogs.h"
#include "runtime/hle/game_handlers.h"
#include "guest/files/cache/exports.h"
#include "guest/files/manager/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/text/exports.h"

#include <array>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace dlg {

using namespace rk;

constexpr uint32_t kCache = UI_RESOURCE_CACHE;
constexpr uint32_t kMsg = UI_MESSAGE_DIALOG;
constexpr uint32_t kOsk = UI_KEYBOARD;
constexpr uint32_t kData = 0x08A00000; // file data the tests plant
constexpr uint32_t kNames = 0x08900000; // names and texts the tests plant

constexpr uint32_t kNidMemset = 0xA089ECA4, kNidMemcpy = 0x1839852A;
constexpr uint32_t kNidMsgInit = 0x2AD8E239, kNidMsgUpdate = 0x95FC253B, kNidMsgShutdown = 0x67AF3428,
                   kNidMsgStatus = 0x9A1C91D7, kNidMsgAbort = 0x4928BD96;
constexpr uint32_t kNidOskInit = 0xF6269B82, kNidOskUpdate = 0x4B85C861, kNidOskShutdown = 0x3DFAEBA9,
                   kNidOskStatus = 0xF3F76017;

struct Req {
    uint32_t status = 1;
    uint32_t data = 0;
    uint32_t size = 0;
    bool listed = true;
};

inline std::map<uint32_t, Req> g_reqs;         // by key
inline uint32_t g_plant_next = kNames;

inline Req* req(uint32_t key) {
    auto it = g_reqs.find(key);
    return it == g_reqs.end() || !it->second.listed ? nullptr : &it->second;
}

// Test data: a text, a name or bytes planted at the next free place.
inline uint32_t plant_bytes(const std::vector<uint8_t>& b) {
    const uint32_t at = g_plant_next;
    if (!b.empty()) kit::plant(at, b.data(), b.size());
    g_plant_next += ((uint32_t)b.size() + 16) & ~15u;
    return at;
}
inline uint32_t name(const std::string& s) {
    std::vector<uint8_t> b(s.begin(), s.end());
    b.push_back(0);
    return plant_bytes(b);
}
inline uint32_t wtext(const std::u16string& s) {
    std::vector<uint8_t> b;
    for (char16_t c : s) { b.push_back((uint8_t)c); b.push_back((uint8_t)(c >> 8)); }
    b.push_back(0); b.push_back(0);
    return plant_bytes(b);
}
inline std::u16string wstr(uint32_t at, size_t limit = 600) {
    std::u16string s;
    for (size_t i = 0; i < limit; ++i) {
        const char16_t c = (char16_t)psp_read16(at + 2 * (uint32_t)i);
        if (!c) break;
        s += c;
    }
    return s;
}

// A file under the key of its name: its bytes at the next data place.
inline uint32_t g_data_next = kData;
inline uint32_t file(const std::string& fname, const std::vector<uint8_t>& bytes, uint32_t status = 1) {
    const uint32_t at = g_data_next;
    if (!bytes.empty()) kit::plant(at, bytes.data(), bytes.size());
    g_data_next += ((uint32_t)bytes.size() + 64) & ~15u;
    const uint32_t key = kit::name_hash(fname);
    g_reqs[key] = Req{status, at, (uint32_t)bytes.size(), true};
    return key;
}

// The file cache's load table.
inline void load_table(const std::vector<std::pair<uint32_t, uint8_t>>& entries) {
    for (size_t i = 0; i < entries.size(); ++i) {
        psp_write32(files_cache::globals::FILE_CACHE_LOADS + 8 * (uint32_t)i, entries[i].first);
        psp_write32(files_cache::globals::FILE_CACHE_LOADS + 8 * (uint32_t)i + 4, entries[i].second);
    }
    psp_write32(files_cache::globals::FILE_CACHE_LOAD_COUNT, (uint32_t)entries.size());
}

inline void install_fakes() {
    auto open = [](const Call& c) { return kit::name_hash(kit::str(c.args[1])); };
    answer(files_manager::OPEN_MEMBER, open);
    answer(files_manager::OPEN_PATH, open);
    answer(files_manager::STATUS_OR_READY, [](const Call& c) { Req* r = req(c.args[1]); return r ? r->status : 1u; });
    answer(files_manager::DATA,
           [](const Call& c) { Req* r = req(c.args[1]); return r && r->status == 1 ? r->data : 0u; });
    answer(files_manager::SIZE, [](const Call& c) { Req* r = req(c.args[1]); return r ? r->size : 0u; });
    answer(files_manager::IS_LISTED, [](const Call& c) { return req(c.args[1]) ? 1u : 0u; });
    answer(files_manager::CLOSE, [](const Call& c) {
        if (Req* r = req(c.args[1])) r->listed = false;
        return 0u;
    });
    answer(sys::HEAP_CREATE_POOL_ARENA, [](const Call&) { return 0u; });
    fake_heap({sys::HEAP_ENTER_ARENA, sys::HEAP_LEAVE_ARENA, sys::HEAP_ALLOC, 1, 0xFFFF});
    answer(sys::HEAP_DELETE, [](const Call&) { return 0u; });
    // The system layer's own name hash over the planted case table, recorded.
    plant_case_table();
    kit::fake(sys::NAME_HASH, 0, [real = kit::real_fn(guest_system_table(), sys::NAME_HASH)] {
        record(sys::NAME_HASH);
        real();
    });
    answer(files_cache::GET_BY_NAME,
           [](const Call& c) { return c.args[1] ? kit::name_hash(kit::str(c.args[1])) : 0u; });
    answer(files_cache::SET_KEEP, [](const Call&) { return 0u; });
    answer(files_cache::RELEASE, [](const Call&) { return 0u; });
    answer(ui_text::DESTROY, [](const Call&) { return 0u; });
    answer(ui_text::UPDATE, [](const Call&) { return 0u; });
    answer(ui_text::COMPOSE, [](const Call&) { return 0u; });
    real_nid(kNidMemset, hle_KernelMemset);
    real_nid(kNidMemcpy, hle_KernelMemcpy);
    real_nid(kNidMsgInit, hle_MsgDialogInitStart);
    real_nid(kNidMsgUpdate, hle_MsgDialogUpdate);
    real_nid(kNidMsgShutdown, hle_MsgDialogShutdownStart);
    real_nid(kNidMsgStatus, hle_MsgDialogGetStatus);
    real_nid(kNidMsgAbort, hle_MsgDialogAbort);
    real_nid(kNidOskInit, hle_OskInitStart);
    real_nid(kNidOskUpdate, hle_OskUpdate);
    real_nid(kNidOskShutdown, hle_OskShutdownStart);
    real_nid(kNidOskStatus, hle_OskGetStatus);
}

// Fresh memory, the real crt, inline helpers and this directory, everything
// else faked; both firmware dialogs idle.
inline void setup() {
    kit::setup();
    kit::fakes().clear();
    kit::call_log().clear();
    g_log.clear();
    g_reqs.clear();
    heap_reset();
    g_plant_next = kNames;
    g_data_next = kData;
    for (GuestTable t : {guest_crt_table(), guest_inline_table(), guest_ui_dialogs_table()})
        ASSERT_EQ(psp_register_table(t.rows, t.count), 0);
    install_fakes();
    // The runtime keeps each dialog's status across cases: shut both down
    // and read the 4 away.
    hle_MsgDialogShutdownStart();
    hle_MsgDialogGetStatus();
    hle_OskShutdownStart();
    hle_OskGetStatus();
    g_log.clear();
}

inline uint32_t w(uint32_t at) { return psp_read32(at); }
inline uint32_t h(uint32_t at) { return psp_read16(at); }

// ---- file images -------------------------------------------------------------
using game_files::glyph_file;
using game_files::metrics_file;
using game_files::put16;
using game_files::put16be;
using game_files::put32;
using game_files::put32be;
using game_files::text_table_file;
using game_files::TextRecord;

// The codes of a complete font: ASCII 0x20-0x7A, then the given symbols,
// hiragana, katakana, kanji and full-width forms, ascending.
inline std::vector<uint16_t> full_codes(std::vector<uint16_t> kanji = {0x4E00, 0x4E8C, 0x65E5}) {
    std::vector<uint16_t> c;
    for (uint16_t u = 0x20; u <= 0x7E; ++u) c.push_back(u);
    c.push_back(0x3001);
    for (uint16_t u = 0x3041; u <= 0x3093; ++u) c.push_back(u);
    for (uint16_t u = 0x30A1; u <= 0x30F6; ++u) c.push_back(u);
    c.push_back(0x30FC);
    for (uint16_t k : kanji) c.push_back(k);
    for (uint16_t u = 0xFF01; u <= 0xFF5A; ++u) c.push_back(u);
    c.push_back(0xFFE1);
    return c;
}

} // namespace dlg
