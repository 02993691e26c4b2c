// Shared fixture of the character drawing tests: the directory's table with
// the real inline helpers, recording fakes for every other callee, the
// module data the code reads (class tables, mode table, name switches) and
// a scene whose file-source query the tests answer.
#pragma once

#include "guest_kit.h"
#include "guest/recording_kit.h"
#include "guest/multiplayer/draw/draw.h"
#include "guest/register.h"
#include "guest/data/progress/exports.h"
#include "guest/data/tables/exports.h"
#include "guest/files/manager/exports.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/gfx/display/exports.h"
#include "guest/gfx/texture/exports.h"
#include "guest/multiplayer/grid/exports.h"
#include "guest/multiplayer/view/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/layers/exports.h"

#include <map>

namespace dk {

constexpr uint32_t kActor = 0x08A00000;
constexpr uint32_t kMgr = 0x08A10000;
constexpr uint32_t kBoard = 0x08A20000;
constexpr uint32_t kOrigin = 0x08A30000;
constexpr uint32_t kScene = 0x08A40000;
constexpr uint32_t kSceneClass = 0x08A40100;
constexpr uint32_t kSourceFn = 0x08B00000; // the scene's file-source query
constexpr uint32_t kPoseCountFn = 0x08B00010;
constexpr uint32_t kLayerRec = 0x08A50000;
constexpr uint32_t kObjects = 0x08A60000; // display objects handed out by fakes
constexpr uint32_t kPts = 0x08A70000;

inline float rf(uint32_t a) { return psp_read_f32(a); }
inline int16_t r16(uint32_t a) { return (int16_t)psp_read16(a); }

// What the fakes answer, set by tests.
inline std::map<uint32_t, uint32_t> g_answer;     // callee -> v0
inline std::map<uint32_t, uint32_t> g_source;     // selector -> file source
inline std::vector<uint32_t> g_random;            // scripted draws, front first
inline uint32_t g_pad = 0;

inline std::vector<rk::Call> calls(uint32_t a) { return rk::calls_to(a); }
inline std::vector<int16_t> restarts() {
    std::vector<int16_t> out;
    for (const rk::Call& c : rk::calls_to(ui_layers::RESTART_ELEMENT)) out.push_back((int16_t)c.args[1]);
    return out;
}

// The movement simulation: the requested move, uncorrected, unless a test
// scripts the result.
inline bool g_step_scripted = false;
inline float g_step_x = 0, g_step_y = 0;

inline void fake_all() {
    for (uint32_t a : {sys::HEAP_DELETE, sys::HEAP_ENTER_ARENA, sys::HEAP_LEAVE_ARENA,
                       gfx_texture::TEXTURE_LOAD_BY_HASH, files_manager::CLOSE, files_manager::STATUS,
                       ui_layers::LOAD_BUNDLE_FROM, ui_layers::LOAD_BUNDLE,
                       ui_layers::LOADING, ui_layers::CREATE_IN_LAYER, ui_layers::BIND_ELEMENT, ui_layers::FOCUS,
                       ui_layers::ELEMENT_DISPLAY_OBJECT,
                       ui_layers::SET_CURRENT_PRIORITY, ui_layers::SET_CURRENT_SHOWN, ui_layers::SET_CURRENT_OFFSET,
                       ui_layers::OBJECT_DISPLAY_OBJECT, gfx_bundles::CONSTRUCT,
                       gfx_bundles::DESTROY, gfx_bundles::LOAD, gfx_bundles::LOAD_MEMBER, gfx_bundles::UPDATE,
                       gfx_bundles::DRAW,
                       gfx_bundles::LOAD_STEP, gfx_bundles::RELEASE, gfx_display::FIND_CHILD_BY_LABEL,
                       gfx_display::PART_FRAME_RANGE,
                       gfx_display::SET_FRAME_RANGE, gfx_display::PART_INDEX_OF_LABEL, gfx_display::UNLINK_OBJECT,
                       gfx_display::CLEAR_LIST, gfx_display::CREATE_OBJECT,
                       data_tables::QUERY_RECORD, data_progress::TEST_FLAG, multiplayer_view::BOARD_ACTIVATE_ZONE,
                       ui_layers::RESTART_ELEMENT})
        rk::answer(a, [a](const rk::Call&) { return g_answer.count(a) ? g_answer[a] : 0u; });
    // A request's key is the name hash of the file (or of the member of a
    // ready archive) it opens.
    for (uint32_t a : {files_manager::OPEN_PLAIN, files_manager::OPEN_PLAIN_MEMBER})
        rk::answer(a, [](const rk::Call& c) { return kit::name_hash(kit::str(c.args[1])); });
    // The layer manager's element tests run as the game has them, on the
    // elements plant_element lays out in the manager.
    for (uint32_t a : {ui_layers::ELEMENT_AT_END, ui_layers::ELEMENT_SETTLED}) {
        const psp_fn fn = kit::real_fn(guest_ui_layers_table(), a);
        kit::fake(a, 0, [a, fn] {
            rk::record(a);
            fn();
        });
    }
    rk::answer(sys::RANDOM_RANGE, [](const rk::Call&) {
        if (g_random.empty()) return 0u;
        const uint32_t v = g_random.front();
        g_random.erase(g_random.begin());
        return v;
    });
    rk::answer(kSourceFn, [](const rk::Call& c) { return g_source.count(c.args[1]) ? g_source[c.args[1]] : 0u; });
    rk::answer(kPoseCountFn, [](const rk::Call&) { return 38u; });
    rk::answer(multiplayer_grid::ACTOR_STEP, [](const rk::Call& c) {
        const uint32_t out = c.args[1], pos = c.args[2], scale = c.args[3], dir = c.args[4];
        const float x = g_step_scripted ? g_step_x : rf(pos) + rf(scale) * rf(dir);
        const float y = g_step_scripted ? g_step_y : rf(pos + 4) + rf(scale + 4) * rf(dir + 4);
        psp_write_f32(out, x);
        psp_write_f32(out + 4, y);
        psp_write_f32(out + 8, rf(pos + 8));
        return 0u;
    });
}

// An element of the manager's table (+0x1004, id-indexed; the count at
// +0x3006) with its object and display object: a clip at frame 3 of 0..4
// while running, at its end and marked finished once it has ended. An id
// with no element reads as not running: it has ended.
constexpr uint32_t kElements = 0x08B10000; // 0x300 bytes per id
inline void plant_element(int16_t id, bool ended) {
    const uint32_t e = kElements + 0x300u * (uint32_t)id, obj = e + 0x20, d = e + 0x80;
    kit::fill(e, 0x300, 0);
    psp_write32(kMgr + 0x1004 + 4u * (uint32_t)id, e);
    psp_write32(e + 20, obj); // the element's UiObject
    psp_write32(obj + 12, d);  // its DisplayObject
    psp_write32(d + gfx_display::display_object::END, 4 << 5);
    psp_write32(d + gfx_display::display_object::POS, (ended ? 4 : 3) << 5);
    psp_write16(d + gfx_display::display_object::FLAGS, ended ? gfx_display::display_object::FLAG_FINISHED : 0);
}
inline void clear_elements() { kit::fill(kMgr + 0x1004, 4 * 2048, 0); }

// The module data: class tables, the mode table in the order of the arms,
// name switches whose words run backwards (id i reaches arm 22 - i).
inline constexpr const char* kUiName = "mp_ui.bnd";
inline constexpr const char* kDataName = "mp_data.bin";
inline constexpr const char* kPackageName = "mp_pack.pkg";

inline void plant_module() {
    kit::plant_str(MPD_NAME_UI, kUiName);
    kit::plant_str(MPD_NAME_DATA, kDataName);
    kit::plant_str(MPD_NAME_PACKAGE, kPackageName);
    kit::plant32(shell::globals::CURRENT_SCENE, {kScene});
    kit::plant32(kScene + 40, {kSceneClass});
    kit::plant16(kSceneClass + 48, {0});
    kit::plant32(kSceneClass + 52, {kSourceFn});
    kit::plant16(MPD_ACTOR_CLASS + 16, {0});
    kit::plant32(MPD_ACTOR_CLASS + 20, {kPoseCountFn});
    kit::plant32(MPD_MODE_TABLE, {0xAF398, 0xAF380, 0xAF494, 0xAF49C, 0xAF4D4, 0xAF50C, 0xAF544, 0xAF578,
                                  0xAF580, 0xAF59C, 0xAF5B8, 0xAF5D4, 0xAF5F0, 0xAF608});
    static constexpr uint32_t bundle_arms[23] = {
        0xB2B80, 0xB2BA0, 0xB2BC0, 0xB2BCC, 0xB2BD8, 0xB2BE4, 0xB2BF0, 0xB2BFC, 0xB2C08, 0xB2C14, 0xB2C20, 0xB2C2C,
        0xB2C38, 0xB2C44, 0xB2C50, 0xB2C5C, 0xB2C68, 0xB2C74, 0xB2C80, 0xB2C8C, 0xB2C98, 0xB2CA4, 0xB2CB0};
    static constexpr uint32_t part_arms[23] = {
        0xB2CF0, 0xB2D10, 0xB2D30, 0xB2D3C, 0xB2D48, 0xB2D54, 0xB2D60, 0xB2D6C, 0xB2D78, 0xB2D84, 0xB2D90, 0xB2D9C,
        0xB2DA8, 0xB2DB4, 0xB2DC0, 0xB2DCC, 0xB2DD8, 0xB2DE4, 0xB2DF0, 0xB2DFC, 0xB2E08, 0xB2E14, 0xB2E20};
    for (uint32_t i = 0; i < 23; ++i) {
        kit::plant32(MPD_BUNDLE_NAMES + 4 * i, {bundle_arms[22 - i]});
        kit::plant32(MPD_PART_NAMES + 4 * i, {part_arms[22 - i]});
    }
    // The layer record of the companion's layer (index 35), bundle embedded.
    kit::plant32(kMgr + 4 + 4 * 35, {kLayerRec});
    kit::plant32(kLayerRec + 0xC64, {0});
    kit::plant16(kMgr + 0x3006, {2048}); // elements: none laid out yet
    kit::plant32(shell::globals::SCENE_HOLDER_LEVEL, {0});
    kit::plant32(shell::globals::SCENE_HOLDER, {5});
    kit::plant32(shell::globals::SCENE_HOLDER_REQUESTED, {5});
}

struct MpdTest : ::testing::Test {
    void SetUp() override {
        kit::setup();
        kit::retire_fakes();
        rk::g_log.clear();
        rk::heap_reset();
        g_answer.clear();
        g_source.clear();
        g_random.clear();
        g_pad = 0;
        g_step_scripted = false;
        for (GuestTable t : {guest_inline_table(), guest_multiplayer_draw_table()})
            ASSERT_EQ(psp_register_table(t.rows, t.count), 0);
        fake_all();
        plant_module();
    }
    // A constructed, reset actor with its element base b, layer 34, id.
    void make_actor(uint32_t id = 0, uint32_t flags = 1, uint8_t wanted = 1, uint16_t base = 100) {
        kit::fill(kActor, MPA_SIZE, 0xA5);
        rk::call(0xAE614, {kActor});
        rk::call(0xAE760, {kActor, kMgr, kBoard});
        rk::call(0xAE7A0, {kActor, id, 0, 7, wanted, 34, base, flags});
    }
    uint32_t frame() { return rk::call(0xAF620, {kActor, kOrigin}); }
    void clear_log() { rk::g_log.clear(); }
};

} // namespace dk
