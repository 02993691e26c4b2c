// Shared set-up of the lobby tests: the screen object, its page and layer
// manager in guest memory, the link object's job word, host records and
// peer slots as plain guest memory the tests script, a fake firmware peer
// list, and recording fakes for every callee outside the directory.
#pragma once

#include "guest/menus/lobby/lobby.h"
#include "guest/recording_kit.h"
#include "guest/register.h"
#include "guest_kit.h"
#include "guest/audio/sound/exports.h"
#include "guest/crt/exports.h"
#include "guest/data/progress/exports.h"
#include "guest/inline/exports.h"
#include "guest/multiplayer/adhoc/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/dialogs/exports.h"
#include "guest/ui/layers/exports.h"
#include "guest/ui/screens/exports.h"
#include "guest/ui/windows/exports.h"

#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace lk {

using namespace rk;
using namespace lobby;

constexpr uint32_t kObj = 0x08800000;
constexpr uint32_t kPage = 0x08810000;
constexpr uint32_t kUi = 0x08820000;
constexpr uint32_t kPartBase = 0x08A00000;
constexpr uint32_t kScene = 0x08830000;
constexpr uint32_t kSceneTable = 0x00F10000;
constexpr uint32_t kScenePackage = 0x00F10100;
constexpr uint32_t kNidMemset = 0xA089ECA4, kNidMemcpy = 0x1839852A, kNidPeerList = 0xE162CB14,
                   kNidSelectTarget = 0x5E3D4B79;

inline const std::vector<std::pair<uint32_t, std::string>> kKeyTexts = {
    {T_HOST, "lobby_host"}, {T_JOIN, "Lobby_Join"}, {EMPTY_ROW_TEXT, "LOBBY_EMPTY"}};
inline uint32_t key_of(uint32_t at) {
    for (const auto& [a, text] : kKeyTexts)
        if (a == at) return kit::name_hash(text);
    return kit::name_hash("");
}

struct Part {
    uint32_t name, tag, instance, addr;
};
inline std::vector<Part> g_parts;
inline uint32_t g_current = 0;
inline uint32_t g_loading = 0;
inline int32_t g_start_up = -1;              // the network start-up's answer
inline uint32_t g_slot_active = 0, g_row_active = 0, g_part_shown = 1, g_shown = 1, g_dialog = 0;
inline uint32_t g_frame = 0;                 // frames run by frame()
inline std::vector<uint32_t> g_frames_of;    // frame numbers of the calls, parallel to g_log
inline std::function<int32_t(uint32_t len_addr, uint32_t buffer)> g_peer_list;

inline uint32_t w(uint32_t a) { return psp_read32(a); }
inline uint32_t h(uint32_t a) { return psp_read16(a); }
inline uint32_t host(uint32_t i) {
    return multiplayer_adhoc::globals::LINK_HOSTS + multiplayer_adhoc::host_record::SIZE * i;
}

inline std::vector<uint32_t> args_of(uint32_t addr, size_t k) {
    std::vector<uint32_t> out;
    for (const Call& c : calls_to(addr)) out.push_back(c.args[k]);
    return out;
}
inline std::vector<uint32_t> cues() { return args_of(audio_sound::PLAY_SYSTEM_SOUND, 1); }
inline std::vector<uint32_t> restarted() { return args_of(ui_layers::RESTART_ELEMENT, 1); }
// Frame numbers on which `addr` was called.
inline std::vector<uint32_t> frames_of(uint32_t addr) {
    std::vector<uint32_t> out;
    for (size_t i = 0; i < g_log.size(); ++i)
        if (g_log[i].addr == addr) out.push_back(g_frames_of[i]);
    return out;
}

inline void note(uint32_t addr, std::function<uint32_t(const Call&)> fn) {
    answer(addr, [fn](const Call& c) {
        g_frames_of.resize(g_log.size(), g_frame);
        return fn(c);
    });
}
inline void quiet(uint32_t addr) {
    note(addr, [](const Call&) { return 0u; });
}
// The owner's real entry, recorded and noted like a fake: it runs on the
// guest memory the test plants.
inline void note_real(const GuestTable& table, uint32_t addr) {
    const psp_fn real = kit::real_fn(table, addr);
    kit::fake(addr, 0, [addr, real] {
        record(addr);
        g_frames_of.resize(g_log.size(), g_frame);
        real();
    });
}

// One per-frame update (the page's call), then the frame count moves on.
inline void frame() {
    rk::call(UPDATE, {kObj});
    g_frames_of.resize(g_log.size(), g_frame);
    ++g_frame;
}
inline void frames(uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) frame();
}
inline void press(uint32_t pressed, uint32_t repeat = 0) {
    psp_write32(sys::globals::PAD_PRESSED, pressed);
    psp_write32(sys::globals::PAD_REPEAT, repeat);
}

inline void install_fakes() {
    auto make_part = [](uint32_t name, uint32_t tag, uint32_t instance) {
        const uint32_t addr = kPartBase + 0x40 * (uint32_t)g_parts.size();
        g_parts.push_back({name, tag, instance, addr});
        return addr;
    };
    note(ui_layers::CREATE_IN_LAYER,
         [make_part](const Call& c) { return g_current = make_part(c.args[2], 0, c.args[3]); });
    note(ui_layers::CREATE_ATTACHED, [make_part](const Call& c) { return make_part(c.args[2], c.args[1], c.args[3]); });
    note(ui_layers::FOCUS, [](const Call& c) { g_current = c.args[1]; return 0u; });
    note(ui_layers::LOADING, [](const Call&) { return g_loading; });
    note(ui_layers::CURRENT_SETTLED, [](const Call&) { return g_part_shown; });
    note(ui_layers::ELEMENT_SETTLED, [](const Call&) { return g_shown; });
    note(ui_windows::CUE_PENDING, [](const Call&) { return g_slot_active; });
    note(ui_windows::DYNAMIC_CUE_PENDING, [](const Call&) { return g_row_active; });
    note(ui_dialogs::MSG_DIALOG_STATUS, [](const Call&) { return g_dialog; });
    note(multiplayer_adhoc::NET_START, [](const Call&) { return (uint32_t)g_start_up; });
    // The link's session steps, peer table and host list, the name hash, the
    // byte compare and the progress model's link-mode byte touch only guest
    // memory the tests plant: the real entries run.
    for (uint32_t a : {multiplayer_adhoc::PEER_STATE, multiplayer_adhoc::SET_PEER, multiplayer_adhoc::START_AS_HOST,
                       multiplayer_adhoc::START_AS_GUEST, multiplayer_adhoc::JOIN_HOST,
                       multiplayer_adhoc::LEAVE_GROUP, multiplayer_adhoc::REMOVE_HOST})
        note_real(guest_multiplayer_adhoc_table(), a);
    note_real(guest_system_table(), sys::NAME_HASH);
    note_real(guest_crt_table(), crt::MEMCMP);
    note_real(guest_data_progress_table(), data_progress::SET_LINK_MODE);
    for (uint32_t a : {inlined::STEP2_SET, inlined::STEP3_SET, inlined::STEP2_ADVANCE, inlined::STEP3_ADVANCE})
        note_real(guest_inline_table(), a);
    // The firmware's target selection of a join accepts it.
    kit::fake_nid(kNidSelectTarget, 0, [] {
        rk::record(kNidSelectTarget);
        psp_cpu.gpr[PSP_V0] = 0;
    });
    note(kScenePackage, [](const Call&) { return 0u; });
    for (uint32_t a : {sys::HEAP_DELETE, ui_layers::LOAD_BUNDLE_FROM, ui_layers::LOAD_BUNDLE, ui_layers::SET_FLOW_KEY,
                       ui_layers::BIND_ELEMENT, ui_layers::RESTART_ELEMENT, ui_layers::RESTART_CURRENT,
                       ui_layers::SET_CURRENT_PRIORITY,
                       ui_layers::SET_CURRENT_SHOWN, ui_layers::RESTART_CURRENT_FRAME_GROUP, ui_windows::START_CUE,
                       ui_windows::CREATE_DYNAMIC_CUES, ui_windows::COUNTER_BUILD, ui_screens::ITEM_TABLES,
                       ui_screens::BIND_ANCHOR,
                       ui_screens::ATTACH_ITEM, ui_screens::ITEM_TEXT_BY_KEY, ui_screens::ITEM_TEXT_BY_STRING,
                       ui_screens::SCREEN_EXIT, audio_sound::PLAY_SYSTEM_SOUND, multiplayer_adhoc::NET_SHUTDOWN,
                       multiplayer_adhoc::SEND_CONTROL, ui_dialogs::NOTICE_BY_NUMBER,
                       data_progress::INSTALL_LINK_HANDLER})
        quiet(a);
    rk::fake_memset(kNidMemset);
    rk::fake_memcpy(kNidMemcpy);
    kit::fake_nid(kNidPeerList, 0, [] {
        rk::record(kNidPeerList);
        uint32_t* r = psp_cpu.gpr;
        r[PSP_V0] = g_peer_list ? (uint32_t)g_peer_list(r[PSP_A0], r[PSP_A1]) : 0x80410001u;
    });
}

// The firmware's peer list: records at the given buffer offsets chained in
// order, each with the given MAC (6 bytes from `mac`).
inline void peers(std::vector<std::pair<uint32_t, const uint8_t*>> recs) {
    g_peer_list = [recs](uint32_t len, uint32_t buffer) {
        for (size_t i = 0; i < recs.size(); ++i) {
            const uint32_t at = buffer + recs[i].first;
            psp_write32(at + PEER_NEXT, i + 1 < recs.size() ? buffer + recs[i + 1].first : 0);
            for (uint32_t k = 0; k < 6; ++k) psp_write8(at + PEER_MAC + k, recs[i].second[k]);
        }
        psp_write32(len, (uint32_t)recs.size() * PEER_RECORD_SIZE);
        return 0;
    };
}
// Host record i: state, MAC, name, open word, players and the two values.
inline void host_record(uint32_t i, uint32_t state, const uint8_t* mac, const char* name, uint32_t open,
                        uint16_t players = 1, uint32_t a = 0, uint32_t b = 0) {
    const uint32_t at = host(i);
    kit::fill(at, multiplayer_adhoc::host_record::SIZE, 0);
    psp_write32(at + multiplayer_adhoc::host_record::STATE, state);
    for (uint32_t k = 0; k < 6; ++k) psp_write8(at + multiplayer_adhoc::host_record::MAC + k, mac[k]);
    kit::plant_str(at + multiplayer_adhoc::host_record::HELLO, name);
    psp_write32(at + multiplayer_adhoc::host_record::HELLO_HOST_STATE, open);
    psp_write16(at + multiplayer_adhoc::host_record::HELLO_MEMBER_COUNT, players);
    psp_write32(at + multiplayer_adhoc::host_record::HELLO_VALUE_A, a);
    psp_write32(at + multiplayer_adhoc::host_record::HELLO_VALUE_B, b);
}

inline void setup() {
    kit::setup();
    kit::fakes().clear();
    kit::call_log().clear();
    g_log.clear();
    g_frames_of.clear();
    g_parts.clear();
    g_current = 0;
    g_loading = 0;
    g_start_up = -1;
    g_slot_active = g_row_active = g_dialog = 0;
    g_part_shown = g_shown = 1;
    g_frame = 0;
    g_peer_list = nullptr;
    const GuestTable t = guest_menus_lobby_table();
    ASSERT_EQ(psp_register_table(t.rows, t.count), 0);
    install_fakes();
    // Texts of the module's own at the keys' addresses, so each key is the
    // name hash of a text of its own.
    for (const auto& [at, text] : kKeyTexts) kit::plant_str(at, text);
    rk::plant_case_table();
    psp_write32(shell::globals::CURRENT_SCENE, kScene);
    psp_write32(kScene + 40, kSceneTable);
    psp_write16(kSceneTable + 48, 8);
    psp_write32(kSceneTable + 52, kScenePackage);
    // The host list's state table: the six handlers, the rest returning.
    for (uint32_t s = 0; s < LIST_STATES; ++s) psp_write32(LIST_STATE_TABLE + 4 * s, LIST_RETURN);
    psp_write32(LIST_STATE_TABLE + 4 * LIST_OPEN, LIST_OPEN_FN);
    psp_write32(LIST_STATE_TABLE + 4 * LIST_BROWSE, LIST_BROWSE_FN);
    psp_write32(LIST_STATE_TABLE + 4 * LIST_SCROLL, LIST_SCROLL_FN);
    psp_write32(LIST_STATE_TABLE + 4 * LIST_CLOSE, LIST_CLOSE_FN);
    psp_write32(LIST_STATE_TABLE + 4 * LIST_LEAVE_WAIT, LIST_LEAVE_WAIT_FN);
    psp_write32(LIST_STATE_TABLE + 4 * LIST_JOIN_WAIT, LIST_JOIN_WAIT_FN);
    kit::fill(kPage, 0x6E8, 0);
    psp_write32(kPage + 4, kUi);
    kit::fill(kObj, SIZE, 0xC3);
    rk::call(CTOR, {kObj});
    rk::call(INIT, {kObj, 2, kUi, kPage});
    press(0);
    g_log.clear();
    g_frames_of.clear();
}

// The lobby from its first frame up to the lobby menu's choice (state 1),
// the start-up answering 0.
inline void to_menu() {
    g_start_up = 0;
    frames(6);  // build, four delay frames, the start-up
    frame();    // the menu opens
    ASSERT_EQ(w(kObj + PHASE), 1u);
    ASSERT_EQ(w(kObj + MENU_STATE), 1u);
    g_log.clear();
    g_frames_of.clear();
}

struct Lobby : ::testing::Test {
    void SetUp() override { setup(); }
};

} // namespace lk
