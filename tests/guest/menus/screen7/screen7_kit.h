// Shared set-up of the menu screen 7 tests: the screen object, its page and
// layer manager in guest memory; the progress flag test and the formatter
// real and recorded (the flags and the two label formats planted); and
// recording fakes for every other callee outside the directory.
#pragma once

#include "guest/menus/screen7/screen7.h"
#include "guest/recording_kit.h"
#include "guest/menus/menu_real_kit.h"
#include "guest/register.h"
#include "guest_kit.h"
#include "guest/audio/sound/exports.h"
#include "guest/crt/exports.h"
#include "guest/data/progress/exports.h"
#include "guest/inline/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/layers/exports.h"
#include "guest/ui/screens/exports.h"
#include "guest/ui/windows/exports.h"

#include <map>
#include <string>
#include <vector>

namespace s7 {

using namespace rk;
using namespace screen7;

// The pad bits the handlers test: newly pressed circle, cross, triangle;
// auto-repeated up and right (back), down and left (forward).
constexpr uint32_t BTN_UP = 0x10, BTN_RIGHT = 0x20, BTN_DOWN = 0x40, BTN_LEFT = 0x80, BTN_TRIANGLE = 0x1000,
                   BTN_CIRCLE = 0x2000, BTN_CROSS = 0x4000;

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
inline std::vector<std::string> g_labels; // what each formatted label says, in order
inline std::vector<uint32_t> g_scene_answers;
inline std::map<uint32_t, uint32_t> g_priority; // part -> last draw priority given

inline uint32_t w(uint32_t a) { return psp_read32(a); }
inline std::vector<uint32_t> args_of(uint32_t addr, size_t k) {
    std::vector<uint32_t> out;
    for (const Call& c : calls_to(addr)) out.push_back(c.args[k]);
    return out;
}
inline std::vector<uint32_t> cues() { return args_of(audio_sound::PLAY_SYSTEM_SOUND, 1); }
inline const Part* part(uint32_t addr) {
    for (const Part& p : g_parts)
        if (p.addr == addr) return &p;
    return nullptr;
}

inline void quiet(uint32_t addr) {
    answer(addr, [](const Call&) { return 0u; });
}

inline void install_fakes() {
    answer(ui_layers::CREATE_IN_LAYER, [](const Call& c) {
        const uint32_t addr = kPartBase + 0x40 * (uint32_t)g_parts.size();
        g_parts.push_back({c.args[2], 0, c.args[3], 0, addr});
        return g_current = addr;
    });
    answer(ui_layers::CREATE_ATTACHED, [](const Call& c) {
        const uint32_t addr = kPartBase + 0x40 * (uint32_t)g_parts.size();
        g_parts.push_back({c.args[2], c.args[1], c.args[3], g_current, addr});
        return addr;
    });
    answer(ui_layers::FOCUS, [](const Call& c) { g_current = c.args[1]; return 0u; });
    answer(ui_layers::SET_CURRENT_PRIORITY, [](const Call& c) { g_priority[g_current] = c.args[1]; return 0u; });
    answer(ui_layers::LOADING, [](const Call&) { return g_loading; });
    answer(ui_layers::CURRENT_SETTLED, [](const Call&) { return g_part_shown; });
    answer(ui_windows::CUE_PENDING, [](const Call&) { return g_slot_active; });
    answer(ui_windows::DYNAMIC_CUE_PENDING, [](const Call&) { return g_row_active; });
    mrk::real_flag_test();
    // The formatter as the run-time library has it; what it wrote is kept.
    const psp_fn snprintf = kit::real_fn(guest_crt_table(), crt::SNPRINTF);
    kit::fake(crt::SNPRINTF, 0, [snprintf] {
        record(crt::SNPRINTF);
        const uint32_t buffer = psp_cpu.gpr[PSP_A0];
        snprintf();
        g_labels.push_back(kit::str(buffer));
    });
    answer(sys::NAME_HASH, [](const Call& c) { return kit::name_hash(kit::str(c.args[0])); });
    answer(kScenePackage, rk::from_queue(g_scene_answers));
    rk::fake_step_helpers(inlined::STEP2_SET, inlined::STEP2_ADVANCE);
    for (uint32_t a : {sys::HEAP_DELETE, ui_layers::LOAD_BUNDLE_FROM, ui_layers::LOAD_BUNDLE, ui_layers::SET_FLOW_KEY,
                       ui_layers::BIND_ELEMENT, ui_layers::RESTART_ELEMENT, ui_layers::RESTART_CURRENT,
                       ui_layers::HIDE_AND_REWIND_CURRENT, ui_layers::RESTART_CURRENT_FRAME_GROUP,
                       ui_windows::START_CUE, ui_windows::CREATE_DYNAMIC_CUES, ui_screens::ITEM_TABLES,
                       ui_screens::BIND_ANCHOR, ui_screens::ATTACH_ITEM, ui_screens::ITEM_TEXT_BY_KEY,
                       ui_screens::SCREEN_EXIT, audio_sound::PLAY_SYSTEM_SOUND})
        quiet(a);
    rk::fake_memset(kNidMemset);
}

inline void frame() { rk::call(UPDATE, {kObj}); }
inline void frames(uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) frame();
}
inline void press(uint32_t pressed, uint32_t repeat = 0) {
    psp_write32(sys::globals::PAD_PRESSED, pressed);
    psp_write32(sys::globals::PAD_REPEAT, repeat);
}
// Entry e is unlocked by progress flag 1839 + e.
inline void unlock(uint32_t entry) { mrk::plant_flag(1839 + entry); }
inline void lock_all() { mrk::clear_flags(); }

inline void setup() {
    kit::setup();
    kit::fakes().clear();
    kit::call_log().clear();
    g_log.clear();
    g_parts.clear();
    g_current = 0;
    g_loading = g_slot_active = g_row_active = 0;
    g_part_shown = 1;
    g_labels.clear();
    g_scene_answers.clear();
    g_priority.clear();
    const GuestTable t = guest_menus_screen7_table();
    ASSERT_EQ(psp_register_table(t.rows, t.count), 0);
    install_fakes();
    // The label formats are module data; these name entry e + 1 "E<e + 1>".
    kit::plant_str(0xEB438u, "E%d");
    kit::plant_str(0xEB448u, "LOCKED");
    psp_write32(shell::globals::CURRENT_SCENE, kScene);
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
    psp_write32(data_progress::globals::SCRIPT_VAR_210, remembered);
    frames(5);
    ASSERT_EQ(w(kObj + STEPS), 2u); // input
    g_log.clear();
    g_labels.clear();
}

struct Screen7 : ::testing::Test {
    void SetUp() override { setup(); }
};

} // namespace s7
