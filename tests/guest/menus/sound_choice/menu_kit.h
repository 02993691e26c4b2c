// What the menu screen tests share: guest memory with a page, a layer
// manager and a current scene whose package-source entry answers from a
// variable, recording fakes at every neighbour the screens call (0 unless
// a test answers otherwise), sceKernelMemset by NID, and frame stepping.
#pragma once

#include "guest/menus/sound_choice/screen_calls.h"
#include "guest/recording_kit.h"
#include "guest/register.h"
#include "guest_kit.h"
#include "guest/audio/sound/exports.h"
#include "guest/data/progress/exports.h"
#include "guest/data/tables/exports.h"
#include "guest/flow/exports.h"
#include "guest/inline/exports.h"
#include "guest/scenes/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/dialogs/exports.h"
#include "guest/ui/layers/exports.h"
#include "guest/ui/screens/exports.h"
#include "guest/ui/text/exports.h"
#include "guest/ui/windows/exports.h"

#include <vector>

namespace mk {

using namespace rk;

constexpr uint32_t kObj = 0x08800000;   // the screen object
constexpr uint32_t kPage = 0x08810000;
constexpr uint32_t kLm = 0x08820000;
constexpr uint32_t kScene = 0x08830000;
constexpr uint32_t kSceneVtable = 0x08831000;
constexpr uint32_t kSourceFn = 0x00070000; // the scene's class-table entry 6
constexpr uint32_t kNidMemset = 0xA089ECA4;

inline uint32_t g_source = 0; // what entry 6 answers

// Every neighbour address the screens call.
inline const std::vector<uint32_t>& neighbours() {
    static const std::vector<uint32_t> all = {
        sys::HEAP_DELETE, sys::NAME_HASH, ui_dialogs::FIND_TEXT_OBJECT, ui_dialogs::DISCARD_TEXT_OBJECT,
        ui_dialogs::CACHE_FIND_FONT, ui_dialogs::FIND_TEXT,
        ui_dialogs::PLACE_TEXT_BY_NAME, ui_text::APPLY, ui_text::SET_OFFSET, audio_sound::UPDATE_BANKS,
        audio_sound::ANY_VOICE_SOUNDING, scenes::ITEM_LIST_AT,
        scenes::ITEM_LIST_RESORT, ui_layers::SET_FLOW_KEY, ui_layers::LOAD_BUNDLE_FROM, ui_layers::LOAD_BUNDLE,
        ui_layers::LOADING, ui_layers::CREATE_IN_LAYER,
        ui_layers::CREATE_ATTACHED, ui_layers::BIND_ELEMENT, ui_layers::FOCUS, ui_layers::RESTART_ELEMENT,
        ui_layers::SET_ELEMENT_SHOWN, ui_layers::RESTART_CURRENT, ui_layers::CURRENT_SETTLED,
        ui_layers::SET_CURRENT_PRIORITY, ui_layers::RESTART_CURRENT_FRAME_GROUP, ui_windows::START_CUE,
        ui_windows::CUE_PENDING, ui_windows::CREATE_DYNAMIC_CUES, ui_windows::DYNAMIC_CUE_PENDING,
        ui_screens::ITEM_TABLES, ui_screens::BIND_ANCHOR, ui_screens::ATTACH_ITEM, ui_screens::ITEM_TEXT_BY_KEY,
        ui_screens::ITEM_TEXT_BY_STRING, ui_screens::ITEM_TEXT_BY_NUMBER,
        ui_screens::SCREEN_EXIT, data_tables::LOCAL_PROFILE, data_progress::UPDATE_FLAG_WORD64,
        data_progress::TEST_FLAG_WORD64, data_progress::PROFILE, data_progress::PROFILE_COUNT,
        data_progress::DELETE_PROFILE, data_progress::SORT_PROFILES, flow::PLAY_CUE_1001, flow::PLAY_CUE_1002,
        flow::PLAY_CUE_1003, flow::PLAY_CUE_1004,
        flow::PLAY_CUE_1005, flow::PLAY_CUE_1006, audio_sound::PLAY_SYSTEM_SOUND, inlined::STORE_WORD,
        inlined::STEP2_SET, inlined::STEP2_ADVANCE};
    return all;
}

inline void quiet(uint32_t addr) {
    answer(addr, [](const Call&) { return 0u; });
}

// The StepState setters and the word store read only their arguments: the
// inline helpers themselves run, recorded.
inline void step_state_fakes() {
    for (uint32_t a : {inlined::STEP2_SET, inlined::STEP2_ADVANCE, inlined::STORE_WORD})
        record_real(guest_inline_table(), a);
}

// Fresh memory, the directory's table registered, every neighbour quiet.
inline void setup(GuestTable (*table)()) {
    kit::setup();
    kit::fakes().clear();
    kit::call_log().clear();
    g_log.clear();
    heap_reset();
    g_source = 0;
    for (GuestTable t : {guest_inline_table(), table()})
        ASSERT_EQ(psp_register_table(t.rows, t.count), 0);
    for (uint32_t a : neighbours()) quiet(a);
    step_state_fakes();
    rk::fake_memset(kNidMemset);
    psp_write32(shell::globals::CURRENT_SCENE, kScene);
    psp_write32(kScene + shell::scene::VTABLE, kSceneVtable);
    psp_write16(kSceneVtable + shell::scene::VT_ARCHIVE_QUERY, 8); // this-adjustment
    psp_write32(kSceneVtable + shell::scene::VT_ARCHIVE_QUERY + 4, kSourceFn);
    answer(kSourceFn, [](const Call&) { return g_source; });
}

inline uint32_t w(uint32_t at) { return psp_read32(at); }
inline uint32_t h(uint32_t at) { return psp_read16(at); }
inline int32_t sh(uint32_t at) { return (int16_t)psp_read16(at); }

// Call n of those to `addr` (negative: from the end).
inline Call nth(uint32_t addr, int n) {
    const std::vector<Call> all = calls_to(addr);
    const int at = n < 0 ? (int)all.size() + n : n;
    if (at < 0 || at >= (int)all.size()) {
        ADD_FAILURE() << "no call " << n << " to 0x" << std::hex << addr;
        return Call{};
    }
    return all[(size_t)at];
}
inline size_t count(uint32_t addr) { return calls_to(addr).size(); }
inline std::vector<uint32_t> args(const Call& c, size_t n) { return {c.args.begin(), c.args.begin() + (long)n}; }

// The init's bundle start: through the scene's source or by name.
inline void expect_bundle(uint32_t name, uint32_t source) {
    const std::vector<Call> asks = calls_to(kSourceFn);
    ASSERT_EQ(asks.size(), source ? 2u : 1u);
    for (const Call& c : asks) {
        EXPECT_EQ(c.args[0], kScene + 8);
        EXPECT_EQ(c.args[1], 0u);
    }
    if (source) {
        EXPECT_EQ(count(ui_layers::LOAD_BUNDLE), 0u);
        EXPECT_EQ(args(nth(ui_layers::LOAD_BUNDLE_FROM, 0), 6), (std::vector<uint32_t>{kLm, source, 0, name, 2000, 0}));
    } else {
        EXPECT_EQ(count(ui_layers::LOAD_BUNDLE_FROM), 0u);
        EXPECT_EQ(args(nth(ui_layers::LOAD_BUNDLE, 0), 5), (std::vector<uint32_t>{kLm, 0, name, 2000, 0}));
    }
}

} // namespace mk
