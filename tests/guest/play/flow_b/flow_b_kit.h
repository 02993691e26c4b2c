// Shared set-up of the flow B tests: a PlayController with its PlayContext
// and sub-objects at fixed addresses, recording fakes at every neighbour
// reached by address (v0 from a per-address answer), real firmware memset,
// pools of elements, display objects and sprites behind their fakes, scripted
// random draws (or the real generator), and a small record table behind the
// GameDatabase query fake.
#pragma once

#include "guest/play/flow_b/flow_b.h"
#include "guest/register.h"
#include "guest_kit.h"
#include "guest/fake_calls.h"
#include "runtime/hle/game_handlers.h"
#include "guest/audio/sound/exports.h"
#include "guest/data/progress/exports.h"
#include "guest/data/tables/exports.h"
#include "guest/files/cache/exports.h"
#include "guest/files/manager/exports.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/gfx/display/exports.h"
#include "guest/gfx/texture/exports.h"
#include "guest/inline/exports.h"
#include "guest/multiplayer/adhoc/exports.h"
#include "guest/play/aux/exports.h"
#include "guest/play/context/exports.h"
#include "guest/play/controller/exports.h"
#include "guest/play/draw/exports.h"
#include "guest/play/flow_a/exports.h"
#include "guest/play/judge/exports.h"
#include "guest/play/lanes/exports.h"
#include "guest/play/params/exports.h"
#include "guest/play/scene/exports.h"
#include "guest/play/timed/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/dialogs/exports.h"
#include "guest/ui/text/exports.h"

#include <deque>
#include <functional>
#include <map>
#include <vector>

namespace fb {

// The regions are spaced so that no object the fakes hand out can reach its neighbour. The
// controller has 64 KiB before the play context, and kPsr and kRoster are offsets inside that
// context rather than objects of their own, so clearing the context clears both.
constexpr uint32_t kCtrl = 0x09100000;
constexpr uint32_t kPc = 0x09110000;
constexpr uint32_t kPsr = kPc + PC_STATE;
constexpr uint32_t kRoster = kPc + PC_CONFIG;
constexpr uint32_t kProgress = data_progress::globals::PROGRESS_MODEL;
constexpr uint32_t kSound = play_params::globals::SOUND_EVENTS;
constexpr uint32_t kSub1 = 0x09120000, kPool = 0x09122000, kSub3 = 0x09123000, kSub4 = 0x09124000,
                   kSub5 = 0x09125000, kSub6 = 0x09126000, kTexts = 0x09127000, kCursor = 0x09128000,
                   kSongRecord = 0x09129000, kDataRecord = 0x0912A000, kHolder = 0x0912B000,
                   kNumberOwner = 0x0912C000;
// These three regions are consumed upwards by the allocation fakes. With the budget of 1000 that
// setup gives, the largest use is 1000 * 512 = 512000 bytes of display objects, well inside the
// 0x100000 bytes before the next region. Raise the budget or an object size only with that limit
// in mind.
constexpr uint32_t kElements = 0x09200000;  // 84-byte pool elements
constexpr uint32_t kObjects = 0x09300000;   // 512-byte display objects
constexpr uint32_t kSprites = 0x09400000;   // 188-byte sprites
constexpr uint32_t kRows = 0x09500000;      // 88-byte records
constexpr uint32_t kTables = 0x09600000;    // file data
constexpr uint32_t kMemsetNid = 0xA089ECA4;

// Answers and actions are keyed by the guest address of the faked function. An address without an
// answer returns 0. Both maps are read when the call happens, so a test may fill them after setup.
inline std::map<uint32_t, uint32_t> g_answer;
inline std::map<uint32_t, std::function<void()>> g_action;
// Consumed from the front, one value a draw. When the queue is empty the fake answers the low
// bound, and a scripted value is passed on as it is, without being held to the requested range.
inline std::deque<uint32_t> g_draws;                          // scripted random results
inline std::vector<std::pair<int32_t, int32_t>> g_ranges;     // (lo, hi) of each draw
// Setting one of these to 0 in a test makes the matching fake answer a null pointer, which is how
// running out is simulated.
inline uint32_t g_elements_left, g_objects_left, g_sprites_left;
inline uint32_t g_next_element, g_next_object, g_next_sprite;

// The map key is a word index, not a byte offset. A record has 88 / 4 = 22 words, so keys run from
// 0 to 21; a higher key would write into the next record.
struct Row {
    std::map<uint32_t, uint32_t> columns;
    uint32_t word0 = 1;
};
inline std::vector<Row> g_rows;
inline std::vector<std::pair<uint32_t, uint32_t>> g_queries;

// Copies g_rows to guest memory, where the query fake looks. Changing g_rows afterwards has no
// effect on the stored columns until this runs again.
inline void plant_rows() {
    for (size_t i = 0; i < g_rows.size(); ++i) {
        const uint32_t row = kRows + 88 * (uint32_t)i;
        kit::fill(row, 88, 0);
        for (auto [c, v] : g_rows[i].columns) kit::plant32(row + 4 * c, {v});
        // Written last, so word0 wins over an entry for column 0. A row with word0 = 0 is still
        // found by its key but is reported with status -1.
        kit::plant32(row, {g_rows[i].word0});
    }
}

// The query as the database answers it: the first row whose column equals
// the key, else row 0; status -1 when that row's word 0 is 0; table kind 1.
inline void query_fake() {
    const uint32_t db = psp_cpu.gpr[PSP_A0], col = psp_cpu.gpr[PSP_A1], key = psp_cpu.gpr[PSP_A2];
    g_queries.push_back({col, key});
    // A miss leaves row 0 selected, so the caller cannot tell it from a hit on row 0 by index or
    // status. With no rows planted, the memory at kRows decides the status.
    uint32_t found = 0;
    for (size_t i = 0; i < g_rows.size(); ++i)
        if (psp_read32(kRows + 88 * (uint32_t)i + 4 * col) == key) { found = (uint32_t)i; break; }
    const uint32_t row = kRows + 88 * found;
    psp_write32(db + 0x14, psp_read32(row) == 0 ? 0xFFFFFFFFu : 0u);
    psp_write32(db + 0x18, found);
    psp_write32(db + 0x1C, row);
    psp_write8(db + 0xCC, 1); // from the first table: the kit plants no second one
}

// Every address here gets the same recording fake in setup. Functions that need real behaviour,
// such as the allocators and the query, have their own fakes there instead.
inline const uint32_t k_fakes[] = {
    gfx_bundles::LAYER_TABLE_EVENT, play_params::SOUND_CONTROL_EVENT, play_scene::POOL_EVENT,
    play_controller::LABELS_UPDATE, play_judge::SONG_START_STEP, play_judge::PAUSE_HANDLER, play_context::UPDATE,
    play_controller::RESULT_STEP,
    play_judge::CUE_OBJECT_STEP, play_controller::DRAW_STEP, play_controller::INPUT_STEP, play_controller::END_STEP,
    play_lanes::KEY_GUIDE_UPDATE, gfx_texture::SPRITE_SET_RECT, files_cache::SPRITE_FREE, play_params::PLAY_HOOK,
    play_params::STREAM_STOP, play_context::TIMELINE_RELEASE, audio_sound::KEY_OFF_ALL, audio_sound::RELEASE_BANK,
    audio_sound::BGM_RELEASE_BANK_SLOTS, audio_sound::CLEAR_SOUND_RECORDS,
    files_manager::IS_LISTED, files_manager::CLOSE, play_draw::RENDERER_RELEASE, play_lanes::KEY_GUIDE_RELEASE,
    play_controller::OVERLAY_RELEASE, play_context::CLEAR_FLAG_BIT0,
    play_scene::POOL_SET_ELEMENT_COUNT, play_scene::POOL_SET_GROUP_COUNT, play_lanes::CLEAR,
    data_tables::PLAY_FILE_SLOT, files_manager::OPEN_MEMBER_BY_HASH, gfx_bundles::CREATE_BUNDLE_BY_KEY,
    play_controller::SCREEN_SETUP, play_lanes::KEY_GUIDE_SETUP, files_manager::DATA, play_draw::COUNT_SIGN,
    multiplayer_adhoc::SLOT_OF_PLAYER, play_aux::LINK_SEND_ALL,
    ui_dialogs::CACHE_FIND_FONT, ui_dialogs::FIND_TEXT_OBJECT, ui_dialogs::DISCARD_TEXT_OBJECT,
    ui_dialogs::PLACE_TEXT_BY_NAME, ui_dialogs::PLACE_TEXT, ui_text::SET_SHOWN, ui_text::SET_SCALE,
    ui_text::SET_POSITION, ui_text::APPLY, gfx_texture::SPRITE_SET_TEXTURE, files_cache::GET_BY_HASH,
    multiplayer_adhoc::LOCAL_PLAYER_ID, multiplayer_adhoc::LINK_DOWN, multiplayer_adhoc::LINK_IDLE,
    gfx_display::UPDATE_OBJECT, gfx_display::LABELLED_CHILD_POSITION, play_timed::CREATE_LAYER37,
    play_timed::PATCH_PLAYERS, play_timed::PATCH_LAYER37, play_draw::OPTION_IS_HIGH,
    play_draw::OPTION_VALUE, play_draw::CHARACTER_A_REST, play_draw::CHARACTER_B_REST, play_draw::CHARACTER_A_ACTION,
    play_draw::CHARACTER_B_ACTION, play_flow_a::LOAD_SHARED_PARTS,
    play_flow_a::OPEN_CHART_FILE, play_flow_a::QUAD_SETUP, play_flow_a::POST_RESULT_WAIT_DONE, play_flow_a::QUAD_UPDATE,
    play_flow_a::QUAD_SPRITE_FREE, play_controller::GAUGE_APPROACH_STEP,
    play_judge::LINKED_START_STEP, play_judge::GAUGE_UPDATE, play_judge::CHARGE_METER_EMPTY,
    play_aux::LINK_SEND_TO_PLAYER, play_aux::NUMBER_DISPLAY_BUILD, data_tables::TABLE436_RECORD,
    data_progress::TEST_FLAG,
    inlined::SET_FLAGS32,
};

// Brings host state, guest memory and fakes back to a known start, so a test can call it again
// midway to begin a fresh case. Anything a test put into the maps, queues or rows is lost. A
// failed ASSERT_EQ leaves just this function, not the caller.
inline void setup(bool real_random = false) {
    kit::setup();
    kit::retire_fakes();
    g_answer.clear();
    g_action.clear();
    g_draws.clear();
    g_ranges.clear();
    g_rows.clear();
    g_queries.clear();
    g_elements_left = g_objects_left = g_sprites_left = 1000;
    g_next_element = kElements;
    g_next_object = kObjects;
    g_next_sprite = kSprites;
    // Registers the functions under test, which is what lets the tests call them by guest address.
    // Their neighbours are then replaced by fakes.
    const GuestTable t = guest_play_flow_b_table();
    ASSERT_EQ(psp_register_table(t.rows, t.count), 0);
    // Clearing memory has to really happen, because the tests check freed records byte for byte.
    // This fake therefore runs the real handler.
    kit::fake_nid(kMemsetNid, 0, [] { hle_KernelMemset(); });
    for (uint32_t a : k_fakes) {
        // The address is captured by value, as the loop variable is gone by the time the fake
        // runs. v0 is set before the action, so an action can replace the answer; id_lookups
        // depends on that order.
        kit::fake(a, 0, [a] {
            auto it = g_answer.find(a);
            psp_cpu.gpr[PSP_V0] = it == g_answer.end() ? 0 : it->second;
            auto act = g_action.find(a);
            if (act != g_action.end()) act->second();
        });
    }
    kit::fake(data_tables::QUERY_RECORD, 0, [] { query_fake(); });
    // Hands out elements in address order and never reuses one. A fresh element is all zero except
    // for byte 0, which is 1.
    kit::fake(play_scene::POOL_TAKE_ELEMENT, 0, [] {
        uint32_t e = 0;
        if (g_elements_left > 0) {
            --g_elements_left;
            e = g_next_element;
            g_next_element += 84;
            kit::fill(e, 84, 0);
            psp_write8(e, 1);
        }
        psp_cpu.gpr[PSP_V0] = e;
    });
    // The move gives an old object up and always answers a fresh one.
    kit::fake(gfx_bundles::LAYER_TABLE_MOVE, 0, [] {
        uint32_t o = 0;
        if (g_objects_left > 0) {
            --g_objects_left;
            o = g_next_object;
            g_next_object += 512;
            kit::fill(o, 512, 0);
        }
        psp_cpu.gpr[PSP_V0] = o;
    });
    kit::fake(files_cache::SPRITE_ALLOC, 0, [] {
        uint32_t s = 0;
        if (g_sprites_left > 0) {
            --g_sprites_left;
            s = g_next_sprite;
            g_next_sprite += 188;
            kit::fill(s, 188, 0);
        }
        psp_cpu.gpr[PSP_V0] = s;
    });
    // The real generator starts from a fixed state, first word 12345 and the other twelve bytes
    // zero, so its draws repeat from run to run. In this mode g_draws is ignored and g_ranges
    // stays empty.
    if (real_random) {
        const GuestTable sys = guest_system_table();
        ASSERT_EQ(psp_register_table(sys.rows, sys.count), 0);
        const GuestTable crt = guest_crt_table();
        ASSERT_EQ(psp_register_table(crt.rows, crt.count), 0);
        kit::fill(sys::globals::RANDOM, 16, 0);
        kit::plant32(sys::globals::RANDOM, {12345});
    } else {
        kit::fake(sys::RANDOM_RANGE, 0, [] {
            const int32_t lo = (int32_t)psp_cpu.gpr[PSP_A1], hi = (int32_t)psp_cpu.gpr[PSP_A2];
            // The range is recorded before the value is chosen, so tests can check how many
            // candidates the code saw as well as which one it took.
            g_ranges.push_back({lo, hi});
            uint32_t v = (uint32_t)lo;
            if (!g_draws.empty()) { v = g_draws.front(); g_draws.pop_front(); }
            psp_cpu.gpr[PSP_V0] = v;
        });
    }
    // 3840 bytes cover the action pool, whose last record starts at 3768 and ends at 3808. The
    // fills come before the plants below, which would otherwise be wiped.
    kit::fill(kCtrl, 3840, 0);
    kit::fill(kPc, PLAY_CONTEXT_SIZE, 0);
    kit::fill(kProgress, 0x2000, 0);
    kit::fill(0x20AE40, 0x560, 0);
    kit::plant32(kProgress + 8, {32});
    kit::plant32(PLAY_CONTEXT_PTR, {kPc});
    kit::plant32(play_scene::globals::SUBOBJECT_SLOT_12, {kHolder});
    kit::plant32(play_scene::globals::SUBOBJECT_SLOT_10, {kNumberOwner});
    // Thirteen consecutive words starting at CONTEXT, so the order is the layout. The zeros leave
    // the fifth and ninth null. kSub4, the twelfth, is the object the gauge tests expect as first
    // argument.
    kit::plant32(kCtrl + play_controller::play_controller::CONTEXT,
                 {kPc, kPsr, kRoster, kPc + PC_TAIL, 0, kProgress, kSound, kSub1, 0, kPool, kSub3, kSub4, kSub5});
    kit::plant32(kCtrl + play_controller::play_controller::OVERLAY, {kTexts, kCursor});
    kit::plant32(kCtrl + play_controller::play_controller::RENDERER, {kSub6});
    // These lie inside the play context and must follow its fill above.
    kit::plant32(kPsr + FBS_PROGRESS, {kSongRecord});
    kit::plant32(kPsr + FBS_DATA, {kDataRecord});
    kit::plant32(FB_RESULTS_PTR, {kPsr + FBS_RESULTS});
}

using fake_calls::calls;
using fake_calls::call;
using fake_calls::log_of;
using fake_calls::count;
using fake_calls::arg;

inline void set_players(int32_t n) {
    kit::plant32(kRoster + play_context::play_config_record::LINK_WORD, {(uint32_t)n});
}
inline void set_mode(uint8_t m) { kit::plant8(kPsr + PSR_PLAY_STATE, {m}); }
inline uint32_t action(uint32_t k) { return kCtrl + FB_ACTIONS + FB_ACTION_SIZE * k; }
// Valid for sides 1 to 3. Side 0 has no block, since its list lies in the play state, and side - 1
// would wrap around for it.
inline uint32_t block(uint32_t side) { return kCtrl + FB_BLOCKS + FB_BLOCK_SIZE * (side - 1); }
// Sign-extends the halfword so that negative ids, times and counts compare directly with plain
// ints.
inline int16_t s16(uint32_t a) { return (int16_t)psp_read16(a); }

} // namespace fb

namespace fb {

// The drawing object's id lookups: wide from 67, a mask bit per id.
inline void id_lookups() {
    g_action[play_draw::OPTION_IS_HIGH] = [] { psp_cpu.gpr[PSP_V0] = (int16_t)psp_cpu.gpr[PSP_A1] >= 67 ? 1 : 0; };
    // Call id_lookups after setup, which empties g_action. The low mask repeats every 16 ids and
    // the high one every 8: id 12 gives 1 << 12 and 0x10000 << 4, while id 28 shares the low bit,
    // as 28 & 15 is also 12. Id 0 has no bit at all.
    g_action[play_draw::OPTION_VALUE] = [] {
        const int32_t id = (int16_t)psp_cpu.gpr[PSP_A1];
        psp_cpu.gpr[PSP_V0] = id == 0 ? 0 : (psp_cpu.gpr[PSP_A2] == 0 ? 1u << (id & 15) : 0x10000u << (id & 7));
    };
}

// The pool and the four lists agree: each list's count is its length, its
// links run both ways, every record is in at most one list, every record in
// no list is free and all zero.
inline void expect_pool_consistent(const char* where) {
    // -1 means that no list holds the record. The walk below fills in the side, and the last loop
    // treats what is still -1 as free.
    std::vector<int> owner(FB_ACTION_COUNT, -1);
    for (int side = 0; side < 4; ++side) {
        const uint32_t list = fb_action_list(kCtrl, side);
        uint32_t rec = psp_read32(list + AL_FIRST), prev = 0;
        int n = 0;
        while (rec != 0 && n <= (int)FB_ACTION_COUNT) {
            // An address below the pool wraps to a huge unsigned index, so the one upper check
            // refuses both directions before owner is indexed. A link that loops back fails at the
            // owner check, because its record already has a side.
            const uint32_t k = (rec - (kCtrl + FB_ACTIONS)) / FB_ACTION_SIZE;
            ASSERT_LT(k, 48u) << where;
            ASSERT_EQ(owner[k], -1) << where;
            owner[k] = side;
            EXPECT_EQ(psp_read16(rec + PA_USED), 1) << where;
            EXPECT_EQ(psp_read32(rec + PA_PREV), prev) << where;
            prev = rec;
            rec = psp_read32(rec + PA_NEXT);
            ++n;
        }
        // After the walk prev is the last record visited, or 0 for an empty list, so an empty list
        // must also have a null tail.
        EXPECT_EQ(psp_read32(list + AL_LAST), prev) << where;
        EXPECT_EQ((int)(int16_t)psp_read16(list + AL_COUNT), n) << where << " side " << side;
    }
    // This catches leaks: a record taken but neither linked nor freed still has its used mark and
    // fails here. Tests that mark records as used by hand therefore cannot call this check.
    for (uint32_t k = 0; k < FB_ACTION_COUNT; ++k) {
        if (owner[k] == -1) {
            EXPECT_EQ(kit::bytes(action(k), 40u), std::vector<uint8_t>(40u, 0)) << where << " record " << k;
        }
    }
}

} // namespace fb
