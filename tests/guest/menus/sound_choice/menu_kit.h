// What the menu screen tests share: guest memory with a page, a layer
// manager and a current scene whose package-source entry answers from a
// variable, recording fakes at every neighbour the screens call (0 unless
// a test answers otherwise), sceKernelMemset by NID, and frame stepping.
#pragma once

#include "guest/menus/sound_choice/screen_calls.h"
#include "guest/recording_kit.h"
#include "guest/register.h"
#include "guest_kit.h"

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
        MS_FREE, MS_NAME_HASH, MS_RES_FIND_OBJECT, MS_RES_REMOVE_OBJECT, MS_CACHE_FIND, MS_CACHE_TEXT,
        MS_DRAW_TEXT, MS_TEXT_APPLY, MS_TEXT_MOVE, MS_VOICES_LOADING, MS_VOICE_SOUNDING, MS_SCENE_SONG,
        MS_SCENE_SORT_FOLLOW, MS_LM_FLOW_KEY, MS_LM_LOAD_FROM, MS_LM_LOAD, MS_LM_LOADING, MS_LM_ROOT,
        MS_LM_CREATE, MS_LM_BIND, MS_LM_FOCUS, MS_LM_RESTART, MS_LM_SHOW, MS_LM_DISPLAY, MS_LM_DONE,
        MS_LM_PRIORITY, MS_LM_ANIMATE, MS_PAGE_CURSOR, MS_PAGE_CURSOR_ACTIVE, MS_PAGE_ROWS, MS_PAGE_ROW_BUSY,
        MS_PAGE_TEXT_SLOTS, MS_SLOT_BIND, MS_SLOT_LAYOUT, MS_SLOT_NAMED, MS_SLOT_STRING, MS_SLOT_NUMBER,
        MS_SCREEN_EXIT, MS_PROFILE_OWN, MS_FLAGS_SET, MS_FLAGS_TEST, MS_PROFILE, MS_PROFILE_COUNT,
        MS_PROFILE_DELETE, MS_PROFILE_RANK, MS_CUE_CONFIRM, MS_CUE_CANCEL, MS_CUE_CURSOR, MS_CUE_1004,
        MS_CUE_1005, MS_CUE_1006, MS_PLAY_SOUND, MS_STORE_WORD, MS_STATE_SET, MS_STATE_ADVANCE};
    return all;
}

inline void quiet(uint32_t addr) {
    answer(addr, [](const Call&) { return 0u; });
}

// The StepState setters as the inline helpers do them (two levels).
inline void step_state_fakes() {
    answer(MS_STATE_SET, [](const Call& c) {
        const uint32_t s = c.args[0], level = c.args[1];
        psp_write32(s + 4 * level, c.args[2]);
        psp_write32(s + 8 + 4 * level, 0);
        if (level == 0) {
            psp_write32(s + 4, 0);
            psp_write32(s + 12, 0);
        }
        return 0u;
    });
    answer(MS_STATE_ADVANCE, [](const Call& c) {
        const uint32_t s = c.args[0], level = c.args[1];
        psp_write32(s + 4 * level, psp_read32(s + 4 * level) + 1);
        psp_write32(s + 8 + 4 * level, 0);
        if (level == 0) {
            psp_write32(s + 4, 0);
            psp_write32(s + 12, 0);
        }
        return 0u;
    });
    answer(MS_STORE_WORD, [](const Call& c) {
        psp_write32(c.args[0], c.args[1]);
        return c.args[0];
    });
}

// Fresh memory, the directory's table registered, every neighbour quiet.
inline void setup(GuestTable (*table)()) {
    kit::setup();
    kit::fakes().clear();
    kit::call_log().clear();
    g_log.clear();
    heap_reset();
    g_source = 0;
    const GuestTable t = table();
    ASSERT_EQ(psp_register_table(t.rows, t.count), 0);
    for (uint32_t a : neighbours()) quiet(a);
    step_state_fakes();
    rk::fake_memset(kNidMemset);
    psp_write32(MS_CURRENT_SCENE, kScene);
    psp_write32(kScene + MS_SCENE_VTABLE, kSceneVtable);
    psp_write16(kSceneVtable + MS_SCENE_SOURCE_ENTRY, 8); // this-adjustment
    psp_write32(kSceneVtable + MS_SCENE_SOURCE_ENTRY + 4, kSourceFn);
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
        EXPECT_EQ(count(MS_LM_LOAD), 0u);
        EXPECT_EQ(args(nth(MS_LM_LOAD_FROM, 0), 6), (std::vector<uint32_t>{kLm, source, 0, name, 2000, 0}));
    } else {
        EXPECT_EQ(count(MS_LM_LOAD_FROM), 0u);
        EXPECT_EQ(args(nth(MS_LM_LOAD, 0), 5), (std::vector<uint32_t>{kLm, 0, name, 2000, 0}));
    }
}

} // namespace mk
