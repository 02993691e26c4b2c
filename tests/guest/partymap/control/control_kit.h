// Shared fixture of the party map control tests: a controller block, its
// four members, a grid record in the save block's first map record, and
// recording fakes of every callee the controller and the loader reach.
#pragma once

#include "guest_kit.h"
#include "guest/recording_kit.h"
#include "guest/partymap/control/control.h"
#include "guest/register.h"
#include "guest/audio/sound/exports.h"
#include "guest/files/manager/exports.h"
#include "guest/inline/exports.h"
#include "guest/partymap/objects/exports.h"
#include "guest/partymap/view/exports.h"
#include "guest/script/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/layers/exports.h"
#include "guest/data/progress/exports.h"

#include <set>
#include <vector>

namespace ck {

// Guest memory is laid out at the fixed addresses below, and fakes read their answers from the g_
// globals at the moment of each call. A test can therefore change a global after set-up and steer
// the next call without installing a new fake. ControlTest::SetUp joins the two halves: it puts
// the globals back to their defaults, installs fakes() and walk_fakes(), then plants the scene and
// calls controller(), which links the four members and ends with grid(). Tests call the guest
// routines afterwards and read rk::g_log and guest memory for the result.
constexpr uint32_t kCtrl = 0x08A00000;
constexpr uint32_t kBg = 0x08A01000;
constexpr uint32_t kUi = 0x08A02000;
constexpr uint32_t kAvatar = 0x08A06000;
constexpr uint32_t kAvatarVt = 0x08A06800;
constexpr uint32_t kAvatarDelete = 0x000A4B00; // the avatar's deleting destructor
constexpr uint32_t kMapObj = 0x08A10000;
constexpr uint32_t kScene = 0x08A20000;
constexpr uint32_t kSceneVt = 0x08A20800;
// The keys differ so that the STATUS fake can tell which file is asked about; for a key other than
// these two it answers 0.
constexpr uint32_t kMapKey = 0x11110001, kSharedKey = 0x22220002;

// Readiness of file keys and of the three member loaders.
inline bool g_map_file_ready = true, g_shared_ready = true;
// The load-step fakes return these words unchanged, so 0 keeps a member loading and the default 1
// finishes it on the first call.
inline uint32_t g_bg_done = 1, g_mo_done = 1, g_av_done = 1;

// The walking fakes: a camera that arrives `g_scroll_frames` calls after each
// follow, passability by the map's own test of the grid, the event test's
// answer and motion value, the waits.
inline uint32_t g_scroll_frames = 0, g_scroll_left = 0;
inline uint32_t g_event_ok = 1, g_event_motion = 0, g_examine_motion = 0;
inline uint32_t g_gliding = 0, g_scripts = 0, g_busy = 0;
inline uint32_t g_vcount = 0;
inline uint32_t g_vcount_step = 0; // added after each read
inline uint32_t g_move_flags_set = 0, g_move_flags_clear = 0; // the movement step's effect on the map flags
inline std::set<uint32_t> g_flags; // progress flags set

// The globals outlive a test, so SetUp calls this to keep one walk's settings out of the next. The
// readiness and loader globals are not covered here; SetUp resets those itself.
inline void reset_walk() {
    g_scroll_frames = g_scroll_left = 0;
    g_event_ok = 1, g_event_motion = g_examine_motion = 0;
    g_gliding = g_scripts = g_busy = 0;
    g_vcount = g_vcount_step = 0;
    g_move_flags_set = g_move_flags_clear = 0;
    g_flags.clear();
}

inline void walk_fakes() {
    using namespace pmc;
    rk::answer(inlined::STORE_WORD, [](const rk::Call& c) {
        psp_write32(c.args[0], c.args[1]);
        return c.args[0];
    });
    rk::answer(partymap_view::CAMERA_FOLLOW, [](const rk::Call& c) {
        // The camera takes the target position at once; only the pending answer is delayed. With
        // g_scroll_frames at 2, the next three polls answer 1, 1, 0, and another follow restarts
        // the count.
        psp_write32(c.args[0] + partymap_view::map_object::CAM_X, psp_read32(c.args[1]));
        psp_write32(c.args[0] + partymap_view::map_object::CAM_Y, psp_read32(c.args[1] + 4));
        g_scroll_left = g_scroll_frames;
        return 0u;
    });
    rk::answer(partymap_view::MAP_SCROLL_PENDING, [](const rk::Call&) {
        if (g_scroll_left == 0) return 0u;
        --g_scroll_left;
        return 1u;
    });
    // Passability is the map's own test on the planted grid, recorded; its
    // gates ask the progress flags in g_flags.
    const psp_fn step_open = kit::real_fn(guest_partymap_view_table(), partymap_view::PARTY_STEP_OPEN);
    // step_open was fetched before this fake took over the address, so calling it runs the real
    // test and does not come back here. The call is recorded first and then carried out.
    kit::fake(partymap_view::PARTY_STEP_OPEN, 0, [step_open] {
        rk::record(partymap_view::PARTY_STEP_OPEN);
        step_open();
    });
    // Only the low 16 bits name the flag: a query for 0x10005 looks up 5 in g_flags.
    rk::answer(data_progress::TEST_FLAG, [](const rk::Call& c) { return g_flags.count(c.args[1] & 0xFFFF) ? 1u : 0u; });
    rk::answer(partymap_view::TILE_EVENT_TRIGGER, [](const rk::Call& c) {
        // A zero motion leaves the caller's word as it was, so a test can see whether the caller
        // prepared it. The activate fake below differs: it stores its motion even when that is 0.
        if (g_event_motion) psp_write32(c.args[1], g_event_motion);
        return g_event_ok;
    });
    rk::answer(partymap_view::TILE_EVENT_ACTIVATE, [](const rk::Call& c) {
        psp_write32(c.args[1], g_examine_motion);
        return 0u;
    });
    rk::answer(partymap_view::PARTY_MOVEMENT_STEP, [](const rk::Call& c) {
        const uint32_t f = psp_read32(c.args[0] + partymap_view::map_object::FLAGS);
        // Clearing comes after setting, so a bit in both masks ends up clear. Flags 0x1 with set
        // 0x6 and clear 0x4 become 0x3.
        psp_write32(c.args[0] + partymap_view::map_object::FLAGS, (f | g_move_flags_set) & ~g_move_flags_clear);
        return 0u;
    });
    rk::answer(partymap_objects::AVATAR_MOVING, [](const rk::Call&) { return g_gliding; });
    rk::answer(script::ANY_SCRIPT_RUNNING, [](const rk::Call&) { return g_scripts; });
    rk::answer(partymap_objects::AVATAR_SINGLE_MOTION, [](const rk::Call&) { return g_busy; });
    for (uint32_t a : {partymap_view::BACKGROUND_SCROLL_STEP,
                       partymap_objects::AVATAR_STEP_WITH_CUE}) rk::answer(a, [](const rk::Call&) { return 0u; });
    // The read returns the count before the step is added: from 10 with a step of 3, successive
    // reads give 10, 13, 16. A nonzero step lets a loop that waits on the count finish.
    rk::answer_nid(0x9C6EAAD7, [](const rk::Call&) {
        const uint32_t v = g_vcount;
        g_vcount += g_vcount_step;
        return v;
    });
}

inline void fakes() {
    using namespace pmc;
    // These callees only need to be seen in the log. Returning the first argument gives a
    // constructor's caller the object address it passed in.
    for (uint32_t a : {ui_layers::INIT, ui_layers::DESTROY, ui_layers::ALLOC_TABLES, ui_layers::UPDATE, ui_layers::DRAW,
                       audio_sound::PLAY_SYSTEM_SOUND, partymap_view::BACKGROUND_CONSTRUCT,
                       partymap_view::BACKGROUND_DELETE, partymap_view::BACKGROUND_SELECT,
                       partymap_view::BACKGROUND_BUNDLE_STEP, partymap_view::BACKGROUND_DRAW,
                       partymap_view::BACKGROUND_PLACE, partymap_view::MAP_CONSTRUCT, partymap_view::MAP_DELETE,
                       partymap_view::MAP_LOAD, partymap_view::MAP_UPDATE, partymap_view::MAP_DRAW,
                       partymap_view::CAMERA_MOVE,
                       partymap_objects::AVATAR_CONSTRUCT, partymap_objects::AVATAR_SET_LAYERS,
                       partymap_objects::AVATAR_LOAD, partymap_objects::AVATAR_DRAW, partymap_objects::AVATAR_PLACE,
                       sys::HEAP_DELETE, kAvatarDelete, partymap_view::WINDOW_RELEASE, ui_layers::SET_CURRENT_SHOWN,
                       partymap_view::BACKGROUND_RELEASE, partymap_objects::RESET_MAP_VIEW,
                       partymap_view::BACKGROUND_OFFSET, partymap_view::MAP_PAN, partymap_view::GATE_REVEAL,
                       partymap_objects::AVATAR_SHIFT})
        rk::answer(a, [](const rk::Call& c) { return c.args[0]; });
    rk::answer(files_manager::STATUS, [](const rk::Call& c) {
        // The two ready answers, 1 and 7, are different nonzero values, and a file that is not
        // ready answers 0.
        if (c.args[1] == kMapKey) return g_map_file_ready ? 1u : 0u;
        if (c.args[1] == kSharedKey) return g_shared_ready ? 7u : 0u;
        return 0u;
    });
    rk::answer(inlined::INDEXED_WORD, [](const rk::Call&) { return kSharedKey; });
    rk::answer(partymap_view::BACKGROUND_LOAD_STEP, [](const rk::Call&) { return g_bg_done; });
    rk::answer(partymap_view::MAP_BUILD_STEP, [](const rk::Call&) { return g_mo_done; });
    rk::answer(partymap_objects::AVATAR_UPDATE, [](const rk::Call&) { return g_av_done; });
    // The shared helpers as they behave.
    rk::answer(inlined::STORE_ZERO_WORD, [](const rk::Call& c) {
        psp_write32(c.args[0], 0);
        return c.args[0];
    });
    rk::answer(inlined::SET_FLAGS32, [](const rk::Call& c) {
        const uint32_t w = psp_read32(c.args[0]);
        // A nonzero third argument sets the mask bits and zero clears them: word 0x3 with mask 0x2
        // and 0 becomes 0x1.
        psp_write32(c.args[0], c.args[2] ? w | c.args[1] : w & ~c.args[1]);
        return 0u;
    });
}

// An 8 x 6 grid of attribute-0 cells.
inline void grid(uint32_t w = 8, uint32_t h = 6) {
    // Clears the 8 header bytes and 4,096 cells of 4 bytes, whatever size is asked for, so cells
    // planted for an earlier grid do not survive.
    kit::fill(data_progress::globals::MAP_RECORDS, 8 + 4 * 4096, 0);
    kit::plant16(data_progress::globals::MAP_RECORDS + partymap_view::map_grid::WIDTH, {(uint16_t)w, (uint16_t)h});
    kit::plant32(kMapObj + partymap_view::map_object::GRID, {data_progress::globals::MAP_RECORDS});
}
inline void cell(uint32_t col, uint32_t row, uint16_t word, uint32_t w = 8) {
    // Cells run row by row after the 8-byte header, and the word fills the first half of its
    // 4-byte cell. Cell (4, 2) in a grid 8 wide is index 20, at offset 88. The width must match
    // the one given to grid(), or the word lands in another cell.
    kit::plant16(data_progress::globals::MAP_RECORDS + 8 + 4 * (row * w + col), {word});
}

// A controller as its set-up leaves it, with the four members in place.
inline void controller() {
    using namespace pmc;
    kit::fill(kCtrl, CTRL_SIZE, 0);
    kit::plant32(kCtrl + MAP_FILE_KEY, {kMapKey});
    kit::plant32(kCtrl + FLAGS, {LOAD_PENDING});
    // Four neighbouring slots are filled in one go, so the order of this list must follow the
    // layout: layers, background, map object, avatar.
    kit::plant32(kCtrl + UI_LAYERS, {kUi, kBg, kMapObj, kAvatar});
    kit::fill(kMapObj, partymap_view::map_object::SIZE, 0);
    kit::fill(kAvatar, partymap_objects::party_avatar::SIZE, 0);
    kit::plant32(kAvatar + partymap_objects::party_avatar::VTABLE, {kAvatarVt});
    // Vtable entries take 8 bytes, so entry 1 has its this-adjustment at +8 and its function at
    // +12. The adjustment of -8 is deliberately not zero: a delete that ignored it would pass
    // kAvatar instead of kAvatar - 8.
    kit::plant16(kAvatarVt + 8, {(uint16_t)-8});
    kit::plant32(kAvatarVt + 12, {kAvatarDelete});
    // Must follow the clearing of the map object, which would otherwise wipe the grid pointer
    // planted here.
    grid();
}

struct ControlTest : ::testing::Test {
    void SetUp() override {
        kit::setup();
        kit::retire_fakes();
        rk::g_log.clear();
        rk::heap_reset();
        g_map_file_ready = g_shared_ready = true;
        g_bg_done = g_mo_done = g_av_done = 1;
        const GuestTable t = guest_partymap_control_table();
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without
        // the registered routines.
        ASSERT_EQ(psp_register_table(t.rows, t.count), 0);
        reset_walk();
        fakes();
        walk_fakes();
        rk::fake_heap({0x0000F000, 0x0000F004, sys::HEAP_ALLOC, 0, 0xFFFF});
        kit::plant32(shell::globals::CURRENT_SCENE, {kScene});
        kit::plant32(kScene + shell::scene::VTABLE, {kSceneVt});
        // Entry 6 of the scene's vtable, at 6 * 8 = 48, adjusts the pointer by 4 and leads to the
        // INDEXED_WORD fake, so a call through it yields kSharedKey.
        kit::plant16(kSceneVt + 48, {4});
        kit::plant32(kSceneVt + 52, {inlined::INDEXED_WORD});
        controller();
    }
};

inline float f32(uint32_t a) { return psp_read_f32(a); }

} // namespace ck
