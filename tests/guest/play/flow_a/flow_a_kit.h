// Shared set-up of the flow A tests: a PlayController with its records and
// sub-objects at fixed addresses, recording fakes at every neighbour reached
// by address (v0 from a per-address answer), firmware memset real, and a
// small song table behind the GameDatabase query fake.
#pragma once

#include "guest/play/flow_a/flow_a.h"
#include "guest/register.h"
#include "guest_kit.h"
#include "guest/fake_calls.h"
#include "runtime/hle/game_handlers.h"
#include "guest/audio/sound/exports.h"
#include "guest/data/commands/exports.h"
#include "guest/data/tables/exports.h"
#include "guest/files/cache/exports.h"
#include "guest/files/manager/exports.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/gfx/texture/exports.h"
#include "guest/multiplayer/adhoc/exports.h"
#include "guest/play/aux/exports.h"
#include "guest/play/context/exports.h"
#include "guest/play/controller/exports.h"
#include "guest/play/draw/exports.h"
#include "guest/play/judge/exports.h"
#include "guest/play/lanes/exports.h"
#include "guest/play/params/exports.h"
#include "guest/play/scene/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/dialogs/exports.h"
#include "guest/inline/exports.h"

#include <functional>
#include <map>
#include <vector>

namespace fk {

// The controller and the context are separate blocks, but the three addresses after them lie
// inside the context block. Filling the context in setup() therefore also clears the play state,
// the configuration and the link record, so a test plants its values after setup().
constexpr uint32_t kCtrl = 0x09100000;
constexpr uint32_t kPc = 0x09110000;
constexpr uint32_t kPsr = kPc + PC_STATE;
constexpr uint32_t kSetup = kPc + PC_CONFIG;
constexpr uint32_t kLinkRec = kPc + PC_TAIL;
constexpr uint32_t kProgress = data_progress::globals::PROGRESS_MODEL;
constexpr uint32_t kSound = play_params::globals::SOUND_EVENTS;
// These addresses serve as identities: setup() writes them into the controller but puts nothing
// behind them, and a test checks that a neighbour received the right one. A fake that has to read
// such an object needs it planted first.
constexpr uint32_t kSub1 = 0x09120000, kSub2 = 0x09121000, kPool = 0x09122000, kSub3 = 0x09123000,
                   kSub5 = 0x09124000, kSub6 = 0x09125000, kSub7 = 0x09126000, kOverlay = 0x09127000,
                   kCursor = 0x09128000, kSub11 = 0x09129000, kMessages = 0x0912A000;
constexpr uint32_t kRows = 0x09130000;     // song rows, 88 bytes each
constexpr uint32_t kPaired = 0x09138000;   // paired records, 40 bytes each
constexpr uint32_t kLink = 0x09140000;     // the PlayLink member
constexpr uint32_t kMemsetNid = 0xA089ECA4;

// Answers by address; a fake without one answers 0.
inline std::map<uint32_t, uint32_t> g_answer;
// Extra work of a fake, run after it records the call.
inline std::map<uint32_t, std::function<void()>> g_action;

// A row as a test writes it. Column c becomes the word at +4 * c, so 88 bytes take columns 0 to
// 21, and the paired record takes ten words. Columns left out read 0, and with column 0 left out
// the query reports status -1.
struct Row {
    std::map<uint32_t, uint32_t> columns;
    uint8_t kind = 1;  // 1 table A, 2 the second table
    std::vector<uint32_t> paired; // words of the paired record from +0
};
inline std::vector<Row> g_rows;
inline std::vector<std::pair<uint32_t, uint32_t>> g_queries; // (column, key) in order

// query_fake() compares keys in guest memory, not in g_rows, so a test calls this after it has
// filled g_rows. Both records are zeroed first, so nothing of an earlier table shows through in a
// row that is planted again.
inline void plant_rows() {
    for (size_t i = 0; i < g_rows.size(); ++i) {
        const uint32_t row = kRows + 88 * (uint32_t)i, paired = kPaired + 40 * (uint32_t)i;
        kit::fill(row, 88, 0);
        kit::fill(paired, 40, 0);
        for (auto [c, v] : g_rows[i].columns) kit::plant32(row + 4 * c, {v});
        for (size_t k = 0; k < g_rows[i].paired.size(); ++k) kit::plant32(paired + 4 * (uint32_t)k, {g_rows[i].paired[k]});
    }
}

// Writes its result into the query object given in a0 and does not touch v0. A key without a match
// falls back to row 0: with column 19 holding 101 in row 1 alone, key 1101 yields row 0.
inline void query_fake() {
    const uint32_t db = psp_cpu.gpr[PSP_A0], col = psp_cpu.gpr[PSP_A1], key = psp_cpu.gpr[PSP_A2];
    g_queries.push_back({col, key});
    size_t found = 0;
    for (size_t i = 0; i < g_rows.size(); ++i) {
        // The first match wins on duplicates. A key of 0 also matches a row that does not set the
        // column, because the planted row was zeroed.
        if (psp_read32(kRows + 88 * (uint32_t)i + 4 * col) == key) { found = i; break; }
    }
    // Status 0, or -1 when the row's first word is 0; the row's index, the
    // row, its paired record and the table it came from, as the query writes them.
    psp_write32(db + 20, psp_read32(kRows + 88 * (uint32_t)found) == 0 ? 0xFFFFFFFFu : 0u);
    psp_write32(db + 24, (uint32_t)found);
    psp_write32(db + 28, kRows + 88 * (uint32_t)found);
    psp_write32(db + 32, kPaired + 40 * (uint32_t)found);
    // With no rows there is no g_rows[0] to read the kind from, so table A is reported.
    psp_write8(db + 204, g_rows.empty() ? 1 : g_rows[found].kind);
}

// g_answer and g_action take effect for these addresses alone, because the fakes that look there
// are made from this list. An address used in the maps must be listed here too.
inline const uint32_t k_fakes[] = {
    sys::HEAP_DELETE, sys::HEAP_ENTER_ARENA, sys::HEAP_LEAVE_ARENA, sys::PAD_CLEAR, gfx_texture::SPRITE_SET_RECT,
    files_cache::SPRITE_FREE, files_cache::SPRITE_ALLOC,
    files_manager::OPEN_MEMBER_BY_HASH, files_manager::CLOSE, files_manager::DATA, files_manager::IS_LISTED,
    audio_sound::LOAD_BANK, audio_sound::RELEASE_BANK,
    audio_sound::CLEAR_SOUND_RECORDS, audio_sound::KEY_OFF_ALL, multiplayer_adhoc::LEAVE_GROUP,
    multiplayer_adhoc::NET_SHUTDOWN, multiplayer_adhoc::SLOT_PRESENT, multiplayer_adhoc::SLOT_OF_PLAYER,
    multiplayer_adhoc::PLAYER_PRESENT, multiplayer_adhoc::DEPARTED_PLAYERS, ui_dialogs::MSG_DIALOG_STATUS,
    ui_dialogs::NOTICE_BY_NUMBER, gfx_bundles::TRANSFORM_POINT, gfx_bundles::LAYER_TABLE_EVENT,
    gfx_bundles::CREATE_BUNDLE,
    gfx_bundles::CREATE_BUNDLE_BY_KEY, gfx_bundles::LAYER_TABLE_MOVE, play_scene::POOL_GIVE_ELEMENT,
    play_scene::POOL_EVENT, play_scene::POOL_SET_ELEMENT_COUNT, play_scene::POOL_TAKE_ELEMENT,
    play_scene::POOL_SET_GROUP_COUNT, play_scene::LOAD_PACKAGES, play_context::TIMELINE_RELEASE,
    play_context::CLEAR_FLAG_BIT0, play_context::SET_CHART, play_context::CHART_EVENTS, play_context::TIMELINE_RESET,
    play_context::UPDATE, play_context::SUMMARY_BUILD, play_draw::TEMPO_MAP_BUILD, play_draw::RENDERER_RELEASE,
    play_draw::RENDERER_LOAD, play_draw::COUNT_SIGN, play_lanes::CLEAR,
    play_lanes::KEY_GUIDE_SETUP, play_lanes::KEY_GUIDE_LOAD, play_lanes::KEY_GUIDE_RELEASE,
    play_lanes::KEY_GUIDE_UPDATE, play_controller::OVERLAY_RELEASE, play_controller::LAYER5_FILES_FETCH,
    play_controller::START_BANNER_SPAWN, play_controller::LABELS_UPDATE, play_controller::SCREEN_SETUP,
    play_controller::DRAW_STEP, play_controller::INPUT_STEP, play_controller::END_STEP, play_controller::RESULT_STEP,
    play_controller::POST_RESULT_DONE, play_controller::PLAY_UPDATE,
    play_controller::RECORD_COLUMN_LOOKUP, play_judge::SONG_START_STEP, play_judge::PAUSE_HANDLER,
    play_judge::CUE_OBJECT_STEP, play_aux::LINK_EXCHANGE_RESET, play_aux::PICTURE_PAIR_LOAD, play_aux::LINK_SEND_ALL,
    play_aux::LINK_SEND_HOST, play_aux::LINK_INSTALL_RECEIVE, play_aux::OPTION_SNAPSHOT_TAKE,
    play_aux::OPTION_SNAPSHOT_RESTORE, play_aux::THEME_LOAD, play_params::PLAY_HOOK, play_params::SOUND_CONTROL_EVENT,
    play_params::VOLUME_UPDATE, play_params::SONG_STREAM_START, play_params::STREAM_STOP, data_tables::PLAY_FILE_SLOT,
    data_tables::RECORD_SET_HAS_KEY, data_tables::PLAY_PAIR_NAME,
    data_commands::MODE_IS_0_0_3, audio_sound::BGM_REQUEST_BANK, audio_sound::BGM_RELEASE_BANK_SLOTS,
        inlined::SET_FLAGS32,
};

// The maps and rows are globals that outlive a test, and actions may hold references to a test's
// locals, so they are emptied before the fakes are made again. Memory is filled before the
// pointers are planted; the other way round the fill would wipe them.
inline void setup() {
    kit::setup();
    kit::retire_fakes();
    g_answer.clear();
    g_action.clear();
    g_rows.clear();
    g_queries.clear();
    const GuestTable t = guest_play_flow_a_table();
    ASSERT_EQ(psp_register_table(t.rows, t.count), 0);
    const GuestTable crt = guest_crt_table();
    ASSERT_EQ(psp_register_table(crt.rows, crt.count), 0);
    kit::fake_nid(kMemsetNid, 0, [] { hle_KernelMemset(); });
    for (uint32_t a : k_fakes) {
        kit::fake(a, 0, [a] {
            // The answer is looked up at call time, so a test can change it between frames. The
            // action runs after v0 is set and can replace it, which is how an answer comes to
            // depend on the arguments.
            auto it = g_answer.find(a);
            psp_cpu.gpr[PSP_V0] = it == g_answer.end() ? 0 : it->second;
            auto act = g_action.find(a);
            if (act != g_action.end()) act->second();
        });
    }
    kit::fake(data_tables::QUERY_RECORD, 0, [] { query_fake(); });
    kit::fill(kCtrl, 3840, 0);
    kit::fill(kPc, PLAY_CONTEXT_SIZE, 0);
    kit::fill(kProgress, 5100, 0);
    kit::fill(kit::kStackTop - 0x4000, 0x4000, 0xEE); // old frames below the stack pointer
    kit::plant32(kProgress + 8, {32});
    kit::plant32(PLAY_CONTEXT_PTR, {kPc});
    // The words go by position from STATE on: the pool is word 8, so it lands at +32. The zeros
    // hold places, and dropping one would shift the pointers behind it.
    kit::plant32(kCtrl + play_controller::play_controller::STATE,
                 {kPsr, kSetup, 0, FA_SLOT_AREA, kProgress, kSound, kSub1,  kSub2, kPool, kSub3, 0, kSub5, kSub7,
                  0,    0,      0, kOverlay,     kCursor,   0,      kSub11, kSub6});
}

using fake_calls::calls;
using fake_calls::call;
using fake_calls::log_of;
using fake_calls::count;
using fake_calls::arg;



} // namespace fk
