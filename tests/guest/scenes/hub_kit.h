// Shared set-up of the party-map, start-up and menu scene tests: the scenes'
// own table, the inline helpers and the run-time library real, memset real
// behind a recording fake, and a recording fake at every other neighbour,
// answering from a per-case table.
#pragma once

#include "guest/register.h"
#include "guest/scenes/hub.h"
#include "guest_kit.h"
#include "guest/recording_kit.h"
#include "runtime/hle/game_handlers.h"
#include "guest/audio/sound/exports.h"
#include "guest/data/progress/exports.h"
#include "guest/data/savedata/exports.h"
#include "guest/data/tables/exports.h"
#include "guest/files/cache/exports.h"
#include "guest/files/manager/exports.h"
#include "guest/flow/exports.h"
#include "guest/multiplayer/adhoc/exports.h"
#include "guest/partymap/control/exports.h"
#include "guest/partymap/objects/exports.h"
#include "guest/partymap/view/exports.h"
#include "guest/script/exports.h"
#include "guest/shell/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/dialogs/exports.h"
#include "guest/ui/text/exports.h"

#include <functional>
#include <map>
#include <vector>

namespace hk {

// The set-up below installs a handler for the memset NID alone; a case that reaches the
// device-control NID has to install its own.
constexpr uint32_t kMemsetNid = 0xA089ECA4, kDevctlNid = 0x54F5FB11;
// The default scene address of state() and set_state(). The set-up in this kit writes no fields
// there, so each case plants the ones its scene reads.
constexpr uint32_t kScene = 0x08800000;

// Answers of the fakes, by address: a fixed v0, or a function of the call.
inline std::map<uint32_t, uint32_t> g_v0;
// A function here takes precedence over a fixed value in g_v0. It runs before the argument
// registers are filled with junk, so it can read the live registers as well as the recorded call.
inline std::map<uint32_t, std::function<uint32_t(const rk::Call&)>> g_fn;

// Every neighbour the scenes reach by address.
constexpr uint32_t kNeighbours[] = {
    sys::HEAP_DELETE, sys::HEAP_ENTER_ARENA, sys::HEAP_LEAVE_ARENA, sys::HEAP_ALLOC, sys::LIST_CURSOR_CTOR,
    sys::LIST_CURSOR_DTOR, sys::LIST_CURSOR_SETUP,
    sys::LIST_CURSOR_BACK1, sys::LIST_CURSOR_FORWARD1, sys::LIST_CURSOR_BACK0, sys::LIST_CURSOR_FORWARD0,
    sys::LIST_CURSOR_SET, sys::FADE_IN, sys::FADE_OUT,
    ui_dialogs::MSG_DIALOG_ABORT, ui_dialogs::MSG_DIALOG_STATUS, ui_dialogs::MSG_DIALOG_ERROR_CODE,
    ui_dialogs::QUESTION_E569C, ui_dialogs::QUESTION_E56F4, ui_dialogs::QUESTION_E5768, ui_dialogs::QUESTION_E57C4,
    ui_dialogs::NOTICE_E5870, ui_dialogs::QUESTION_E5A40, ui_dialogs::NOTICE_E5C28, ui_dialogs::QUESTION_E5C80,
    ui_dialogs::QUESTION_E5EA4, ui_dialogs::QUESTION_YES_E5FC4, ui_dialogs::NOTICE_E6028,
    ui_dialogs::NOTICE_E59D4, ui_dialogs::NOTICE_E6118, ui_dialogs::NOTICE_E6150, ui_dialogs::MSG_DIALOG_BUTTON,
    ui_dialogs::FIND_TEXT_OBJECT, ui_dialogs::DISCARD_TEXT_OBJECT,
    ui_dialogs::CACHE_FIND_FONT, ui_dialogs::PLACE_TEXT, ui_text::APPLY, ui_text::SET_COLOUR, files_cache::PURGE,
    files_manager::OPEN_ARCHIVE_IN_PLACE, files_manager::OPEN_PLAIN_IN_PLACE,
    files_manager::CHECK_DIRECTORY, files_manager::CLOSE, files_manager::STATUS, files_manager::STATUS_OR_READY,
    files_manager::CHECK_DIRECTORY_PAIR, data_savedata::FIRMWARE_RESULT, audio_sound::UPDATE_BANKS,
    multiplayer_adhoc::NET_START,
    multiplayer_adhoc::START_AS_HOST, multiplayer_adhoc::START_AS_GUEST, multiplayer_adhoc::LEAVE_GROUP,
    multiplayer_adhoc::NET_SHUTDOWN, multiplayer_adhoc::JOIN_HOST, multiplayer_adhoc::SEND_CONTROL,
    multiplayer_adhoc::SET_PEER, multiplayer_adhoc::PEER_STATE,
    shell::BOOT_STEP, shell::COPY_PARTY_MAP_DEFAULTS, shell::WRITE_SAVE_DEFAULTS, shell::SET_SAVE_NAMES,
    data_savedata::START_FRESH_SAVE, data_savedata::START_LOAD, data_savedata::START_INSTALL,
    data_savedata::START_DELETE, shell::POWER_EVENT, data_savedata::DRIVE_REQUEST, shell::REQUEST_SCENE, N_LAYERED_CTOR,
    N_LAYERED_DTOR,
    N_LAYERED_START, N_LAYERED_RELEASE, N_LAYERED_DRAW, N_LAYERED_ITEMS, N_LAYERED_ROWS, N_LAYERED_UPDATE,
    script::START_SCRIPT, script::SCRIPT_RUNNING, script::ANY_SCRIPT_RUNNING, data_tables::PREPARE_RECORD_SET,
    data_tables::LOAD_RECORD_SET_STEP, data_tables::RELEASE_RECORD_SET, data_tables::SECOND_RECORD_COUNT,
    data_tables::SET_PLAYER_KEYS, data_progress::UPDATE_FLAG_WORD64, data_progress::SET_FLAG, data_progress::TEST_FLAG,
    data_progress::RESET_SAVE_BLOCK, data_progress::CLEAR_FLAG, data_progress::TEST_FLAG_WORD64,
    data_progress::SET_LINK_MODE, data_progress::OPEN_NOTICE, data_progress::CLOSE_NOTICE, flow::ENTER_MAP,
    flow::RUN_MAP_COMMAND, flow::ENTER_SECTION_50,
    flow::CONTINUE_FROM_SCENE, flow::START_TOPIC_SCRIPT, audio_sound::BGM_STOP, audio_sound::PLAY_SYSTEM_SOUND,
    partymap_control::MANAGER_CONSTRUCT, partymap_control::MANAGER_DELETE, partymap_control::MANAGER_SETUP,
    partymap_control::PLAY_MAP_SONG,
    partymap_control::RETURN_WALK_STEP, partymap_control::SCRIPT_WAIT_STEP, partymap_control::PLAY_STEP,
    partymap_control::MANAGER_UPDATE, partymap_control::MANAGER_DRAW, partymap_control::LOADING_STEP,
    partymap_control::MAP_SWITCH, partymap_control::REPLACEMENT_STEP,
    partymap_control::REGION_FOCUS_START, partymap_control::REGION_FOCUS_STEP, partymap_control::EFFECT_START,
    partymap_control::EFFECT_ENDED, partymap_control::TIMER_STEP, partymap_control::EFFECT_FREE,
    partymap_view::PARTY_AT_REST, partymap_view::PARTY_ON_EVENT, partymap_objects::AVATAR_DISPLAY_UPDATE,
};

// With g_v0 giving 1 and g_fn giving 5 for one address, the fake answers 5; once the g_fn entry is
// erased it answers 1, and with neither it answers 0. Both maps are searched on each call, so a
// case can change an answer halfway through.
inline void fake_neighbour(uint32_t addr) {
    rk::answer(addr, [addr](const rk::Call& c) -> uint32_t {
        // An entry is called as soon as it is found, so erase it to fall back to g_v0; storing an
        // empty function would throw when called. Using find() also keeps a lookup from adding
        // entries.
        if (auto it = g_fn.find(addr); it != g_fn.end()) return it->second(c);
        if (auto it = g_v0.find(addr); it != g_v0.end()) return it->second;
        return 0;
    });
}

// The calls a case made, without memset and the helpers it runs for real.
inline std::vector<uint32_t> order(std::initializer_list<uint32_t> skip = {}) {
    // Only fakes write to the log, so run-time library and inline helpers that run straight from
    // their registered tables do not appear in it.
    std::vector<uint32_t> out;
    for (const rk::Call& c : rk::g_log) {
        // Memset is the one real function that is logged, through its recording wrapper. It is
        // dropped here so that expected orders need not list each clearing of memory;
        // count(kMemsetNid) still finds those calls.
        bool drop = c.addr == kMemsetNid;
        for (uint32_t s : skip) drop = drop || c.addr == s;
        if (!drop) out.push_back(c.addr);
    }
    return out;
}
// Counts from the last clearing of the log, normally in setup(). To count the calls of one step
// alone, clear rk::g_log just before it.
inline size_t count(uint32_t addr) { return rk::calls_to(addr).size(); }
inline rk::Call last(uint32_t addr) {
    const auto v = rk::calls_to(addr);
    // EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a value.
    // The test is marked failed but carries on.
    EXPECT_FALSE(v.empty()) << std::hex << addr;
    // back() on an empty vector is undefined, so a call with all fields zero is returned when
    // nothing was recorded.
    return v.empty() ? rk::Call{} : v.back();
}

// Log, heap and answer maps are emptied here at the start, not after a case, so whatever the
// previous case left is gone before the new fakes can answer from it.
inline void setup() {
    kit::setup();
    kit::retire_fakes();
    rk::g_log.clear();
    rk::heap_reset();
    g_v0.clear();
    g_fn.clear();
    for (GuestTable t : {guest_crt_table(), guest_inline_table(), register_scenes_hub_table()}) {
        // A table that fails to register ends the set-up here, before the neighbours are faked;
        // GoogleTest then skips the test body.
        ASSERT_EQ(psp_register_table(t.rows, t.count), 0);
    }
    for (uint32_t a : kNeighbours) fake_neighbour(a);
    // The runtime's handler does the actual fill, because scenes depend on the cleared memory. The
    // call is recorded before the handler runs, so the log holds the registers as the caller set
    // them.
    rk::real_nid(kMemsetNid, hle_KernelMemset);
}

// Pins a state machine's jump table in module data: entry k = arms[k].
inline void plant_jumps(uint32_t table, std::initializer_list<uint32_t> arms) {
    // Entries are four bytes apart in list order: arms A, B, C land at table, table + 4 and table
    // + 8. An entry cannot be left out, so a state of no interest still needs an address to keep
    // later ones in place.
    uint32_t at = table;
    for (uint32_t a : arms) {
        kit::plant32(at, {a});
        at += 4;
    }
}

// Level 0 is the outermost step and level 1 the word after it, at scene + 4.
inline uint32_t state(uint32_t scene = kScene, uint32_t level = 0) { return psp_read32(scene + 4 * level); }
// Writes the level 0 word alone. Deeper levels and frame counts keep their values, unlike a
// step-state setter, which sends them back to 0; a case that needs those at a given value writes
// them itself.
inline void set_state(uint32_t value, uint32_t scene = kScene) { psp_write32(scene, value); }

// No TearDown is needed, because setup() resets the shared state before each test.
class HubTest : public ::testing::Test {
protected:
    void SetUp() override { setup(); }
};

} // namespace hk
