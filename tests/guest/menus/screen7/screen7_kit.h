// Shared set-up of the menu screen 7 tests: the screen object, its page and
// layer manager in guest memory, progress flags as a host set, and
// recording fakes for every callee outside the directory.
#pragma once

#include "guest/menus/screen7/screen7.h"
#include "guest/recording_kit.h"
#include "guest/register.h"
#include "guest_kit.h"

#include <map>
#include <set>
#include <string>
#include <vector>

namespace s7 {

using namespace rk;
using namespace screen7;

constexpr uint32_t kObj = 0x08800000;
constexpr uint32_t kPage = 0x08810000;
constexpr uint32_t kUi = 0x08820000;
constexpr uint32_t kPartBase = 0x08A00000;
constexpr uint32_t kScene = 0x08830000;
constexpr uint32_t kSceneTable = 0x00F10000;
constexpr uint32_t kScenePackage = 0x00F10100;
constexpr uint32_t kNidMemset = 0xA089ECA4;

struct Part {
    uint32_t name, tag, instance, parent, addr;
};
inline std::vector<Part> g_parts;
inline uint32_t g_current = 0;
inline uint32_t g_loading = 0, g_slot_active = 0, g_row_active = 0, g_part_shown = 1;
inline std::set<uint32_t> g_flags;
inline std::vector<std::string> g_labels; // what each formatted label says, in order
inline std::vector<uint32_t> g_scene_answers;
inline std::map<uint32_t, uint32_t> g_priority; // part -> last draw priority given

inline uint32_t w(uint32_t a) { return psp_read32(a); }
inline std::vector<uint32_t> args_of(uint32_t addr, size_t k) {
    std::vector<uint32_t> out;
    for (const Call& c : calls_to(addr)) out.push_back(c.args[k]);
    return out;
}
inline std::vector<uint32_t> cues() { return args_of(CUE, 1); }
inline const Part* part(uint32_t addr) {
    for (const Part& p : g_parts)
        if (p.addr == addr) return &p;
    return nullptr;
}

inline void quiet(uint32_t addr) {
    answer(addr, [](const Call&) { return 0u; });
}

inline void install_fakes() {
    answer(LM_PART, [](const Call& c) {
        const uint32_t addr = kPartBase + 0x40 * (uint32_t)g_parts.size();
        g_parts.push_back({c.args[2], 0, c.args[3], 0, addr});
        return g_current = addr;
    });
    answer(LM_CHILD, [](const Call& c) {
        const uint32_t addr = kPartBase + 0x40 * (uint32_t)g_parts.size();
        g_parts.push_back({c.args[2], c.args[1], c.args[3], g_current, addr});
        return addr;
    });
    answer(LM_FOCUS, [](const Call& c) { g_current = c.args[1]; return 0u; });
    answer(LM_PRIORITY, [](const Call& c) { g_priority[g_current] = c.args[1]; return 0u; });
    answer(LM_LOADING, [](const Call&) { return g_loading; });
    answer(LM_PART_SHOWN, [](const Call&) { return g_part_shown; });
    answer(PAGE_SLOT_ACTIVE, [](const Call&) { return g_slot_active; });
    answer(PAGE_ROW_ACTIVE, [](const Call&) { return g_row_active; });
    answer(FLAG, [](const Call& c) { return g_flags.count(c.args[1]) ? 1u : 0u; });
    answer(SNPRINTF, [](const Call& c) {
        std::string s = c.args[2] == LABEL_FORMAT ? "E" + std::to_string(c.args[3])
                                                  : (c.args[2] == LOCKED_LABEL ? "LOCKED" : "?");
        kit::plant_str(c.args[0], s);
        g_labels.push_back(s);
        return (uint32_t)s.size();
    });
    answer(NAME_HASH, [](const Call& c) { return kit::name_hash(kit::str(c.args[0])); });
    answer(kScenePackage, rk::from_queue(g_scene_answers));
    rk::fake_step_helpers(STEP_SET, STEP_NEXT);
    for (uint32_t a : {FREE, LM_LOAD_PACKAGE, LM_LOAD, LM_FLOW_KEY, LM_BIND, LM_RESTART, LM_DISPLAY,
                       LM_HIDE, LM_ANIMATE, PAGE_SLOT, PAGE_ROWS, ITEMS_PREPARE, ITEM_ANCHOR, ITEM_BUILD, ITEM_KEY,
                       SCREEN_EXIT, CUE})
        quiet(a);
    rk::fake_memset(kNidMemset);
}

inline void frame() { rk::call(UPDATE, {kObj}); }
inline void frames(uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) frame();
}
inline void press(uint32_t pressed, uint32_t repeat = 0) {
    psp_write32(PAD_PRESSED, pressed);
    psp_write32(PAD_REPEAT, repeat);
}
inline void unlock(uint32_t entry) { g_flags.insert(FIRST_FLAG + entry); }

inline void setup() {
    kit::setup();
    kit::fakes().clear();
    kit::call_log().clear();
    g_log.clear();
    g_parts.clear();
    g_current = 0;
    g_loading = g_slot_active = g_row_active = 0;
    g_part_shown = 1;
    g_flags.clear();
    g_labels.clear();
    g_scene_answers.clear();
    g_priority.clear();
    const GuestTable t = guest_menus_screen7_table();
    ASSERT_EQ(psp_register_table(t.rows, t.count), 0);
    install_fakes();
    psp_write32(CURRENT_SCENE, kScene);
    psp_write32(kScene + 40, kSceneTable);
    psp_write16(kSceneTable + 48, 8);
    psp_write32(kSceneTable + 52, kScenePackage);
    kit::fill(kPage, 0x6E8, 0);
    kit::fill(kObj, SIZE, 0xC3);
    rk::call(CTOR, {kObj});
    rk::call(INIT, {kObj, 2, kUi, kPage});
    press(0);
    g_log.clear();
}

// From the first update to the first input frame (state 2).
inline void to_input(uint32_t remembered) {
    psp_write32(CHOSEN_ENTRY, remembered);
    frames(5);
    ASSERT_EQ(w(kObj + STEPS), ST_INPUT);
    g_log.clear();
    g_labels.clear();
}

struct Screen7 : ::testing::Test {
    void SetUp() override { setup(); }
};

} // namespace s7
