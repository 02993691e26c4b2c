// Events 0 to 3 of flow B: the set-up with its random start values and
// statics clears, the file requests, the preparation of the graphics, the
// player panel rows, the badge sprite records and the play start.
//
// A player count above four bounds the start values and the part-bundle
// layers at four. A missing pool element, display object or sprite skips the
// writes that need it.
#include "guest/play/flow_b/flow_b.h"
#include "guest/data/progress/exports.h"
#include "guest/data/tables/exports.h"
#include "guest/files/cache/exports.h"
#include "guest/files/manager/exports.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/gfx/display/exports.h"
#include "guest/gfx/texture/exports.h"
#include "guest/multiplayer/adhoc/exports.h"
#include "guest/play/context/exports.h"
#include "guest/play/controller/exports.h"
#include "guest/play/flow_a/exports.h"
#include "guest/play/lanes/exports.h"
#include "guest/play/params/exports.h"
#include "guest/play/scene/exports.h"
#include "guest/play/timed/exports.h"
#include "guest/system/exports.h"
#include "guest/play/judge/exports.h"

namespace {

// Takes flow B from set-up to a playable screen in four stages that must run in order, since each
// leaves results in the controller for the next. Event 0 stores the play state byte that later
// events branch on. Event 1 keeps its files at offsets 28 to 40 and event 2 its textures at 12 to
// 24; event 3 binds files to tables and textures to sprites. Guest calls return results in V0, so
// it must be read before the next call. When a call reports an unwind, the routine returns at
// once, without restoring the stack pointer or reaching psp_return_to.
constexpr uint32_t kSetupFrame = 512;     // the GameDatabase copy at sp + 0
// Event 2 also puts its database copy at sp + 0, so the copy has to fit in these 480 bytes.
constexpr uint32_t kPrepareFrame = 480;

// Reads the set-up pointer from the controller on each call instead of caching it. The player
// entries and the carry key are reached through it.
uint32_t roster(uint32_t ctrl) { return fb_word(ctrl, play_controller::play_controller::SETUP); }

} // namespace

// ---- event 0 -------------------------------------------------------------------------------
void psp_func_0007EB98() {
    // The 32 bytes cleared first are four slots of 8 bytes. Each player's random halfword goes to
    // +4 of its slot, so player 3 writes at 28 and a fifth player would write at 36, past the
    // cleared area; the guard stops the loop before that.
    constexpr uint32_t kFn = 0x0007EB98;
    const uint32_t ra = psp_cpu.gpr[PSP_RA], ctrl = psp_cpu.gpr[PSP_A0];
    psp_set_args(FB_EVENT_SLOTS, 0, 32);
    if (psp_call_fn_site(psp_import_000E4838, kFn, 1)) return;
    for (int32_t p = 0; p < (int32_t)fb_player_count(ctrl); ++p) {
        if (p >= 4) {
            fb_guard(FB_GUARD_PLAYERS, "a player count above four");
            break;
        }
        // The bounds travel as 32-bit register words, which is why -5760 is cast. The low half of
        // V0 is kept, enough for a signed value in this range.
        psp_set_args(sys::globals::RANDOM, (uint32_t)-5760, 5760);
        if (psp_call_site(sys::RANDOM_RANGE, kFn, 2)) return;
        psp_write16(FB_EVENT_SLOTS + 8 * (uint32_t)p + 4, (uint16_t)psp_v0());
        psp_preempt_check();
    }
    psp_return_to(ra);
}

// Makes no guest call, so it needs no saved return address and can end with psp_return. Its result
// in V0 becomes the play state in psp_func_0007EC8C.
void psp_func_0007EC30() {
    psp_cpu.gpr[PSP_V0] = psp_read8(data_progress::globals::GAME_MODE);
    psp_return();
}

// Ignores its argument registers: the block has a fixed address, so callers need not set A0 first.
void psp_func_0007EC40() {
    const uint32_t ra = psp_cpu.gpr[PSP_RA];
    psp_set_args(FB_ROWS, 0, 628);
    if (psp_call_fn_site(psp_import_000E4838, 0x0007EC40, 1)) return;
    psp_return_to(ra);
}

// Clears the controller's whole action pool. Event 0 runs it in each play state, and the opponent
// builder runs it again in state 2 before filling its blocks, so no action from before the build
// survives.
void psp_func_0007EC68() {
    const uint32_t ra = psp_cpu.gpr[PSP_RA], ctrl = psp_cpu.gpr[PSP_A0];
    psp_set_args(ctrl + FB_ACTIONS, 0, FB_ACTION_SIZE * FB_ACTION_COUNT);
    if (psp_call_fn_site(psp_import_000E4838, 0x0007EC68, 1)) return;
    psp_return_to(ra);
}

namespace {
// The label and status panel statics share one shape: four state words, four
// 76-byte draw records from +16, four element pointers from +320.
void clear_statics(uint32_t base, uint32_t fn) {
    // The host call into this helper leaves guest RA alone, so this is still the return address
    // given to the entry point that called it. It is taken before the first nested guest call,
    // which may change RA.
    const uint32_t ra = psp_cpu.gpr[PSP_RA];
    for (uint32_t n = 0; n < 4; ++n) {
        // 304 bytes are the four 76-byte records together, so one call covers them all. The index
        // n selects only the state word and the pointer cleared below: for n = 2 these are base +
        // 8 and base + FB_STATIC_POINTERS + 8.
        psp_set_args(base + FB_STATIC_RECORDS, 0, 304);
        if (psp_call_fn_site(psp_import_000E4838, fn, 1)) return;
        psp_write32(base + 4 * n, 0);
        psp_write32(base + FB_STATIC_POINTERS + 4 * n, 0);
        psp_preempt_check();
    }
    psp_return_to(ra);
}
} // namespace

// Both entry points pass their own address as fn, so the call site inside the shared helper is
// attributed to the routine that was really entered.
void psp_func_0007E344() { clear_statics(FB_LABELS, 0x0007E344); }
void psp_func_0007E760() { clear_statics(FB_PANELS, 0x0007E760); }

// Does the set-up of event 0. The play state has to be stored before the branch below reads it,
// and the controller's link layer word before it is passed to LOCAL_PLAYER_ID. The pool, lane and
// static resets come last and do not depend on the state.
void psp_func_0007EC8C() {
    constexpr uint32_t kFn = 0x0007EC8C;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], ctrl = r[PSP_A0];
    psp_write32(ctrl + FB_LINK_LAYER_WORD, multiplayer_adhoc::globals::LINK_LAYER);
    psp_write32(ctrl + FB_RESULT_TABLE, fb_word(ctrl, play_controller::play_controller::PROGRESS) + 1672);
    psp_write32(ctrl + FB_MESSAGES, psp_read32(play_scene::globals::SUBOBJECT_SLOT_12));
    psp_set_args(ctrl);
    if (psp_call_fn_site(psp_func_0007EB98, kFn, 1)) return;
    // The mode comes back in V0. Only host-side reads lie between this call and the store below,
    // so the value is still there when it becomes the play state.
    if (psp_call_fn_site(psp_func_0007EC30, kFn, 2)) return;
    const uint32_t psr = fb_word(ctrl, play_controller::play_controller::STATE);
    psp_write8(psr + PSR_PLAY_STATE, (uint8_t)psp_v0());
    uint32_t pc = fb_context();
    psp_write32(pc + FBC_LOCAL, 0);
    psp_write32(pc + FBC_PARTICIPANTS, fb_player_count(ctrl));
    // State 2 takes its results area from the state record and keeps the defaults just written:
    // local player 0 and the controller's player count. Other states use the area 16 bytes into
    // the tail and replace both defaults with the ad hoc values.
    if (psp_read8(psr + PSR_PLAY_STATE) == 2) {
        psp_write32(FB_RESULTS_PTR, psr + FBS_RESULTS);
    } else {
        psp_write32(FB_RESULTS_PTR, fb_word(ctrl, play_controller::play_controller::TAIL) + 16);
        psp_set_args(fb_word(ctrl, FB_LINK_LAYER_WORD));
        if (psp_call_site(multiplayer_adhoc::LOCAL_PLAYER_ID, kFn, 3)) return;
        psp_write32(fb_context() + FBC_LOCAL, psp_v0());
        psp_write32(fb_context() + FBC_PARTICIPANTS, psp_read32(multiplayer_adhoc::globals::PLAYER_COUNT));
        // The stack pointer is lowered before the copy is made, so that guest calls in the loop
        // build their frames below it. The copy must stay in place until the last TABLE436_RECORD
        // call, so the frame is released after the loop.
        r[PSP_SP] -= kSetupFrame;
        const uint32_t copy = r[PSP_SP];
        fa_copy_database(copy);
        psp_write16(ctrl + FB_CANDIDATE_COUNT, 0);
        const uint32_t pm = fb_word(ctrl, play_controller::play_controller::PROGRESS);
        // Collects the ids that pass three tests: a non-negative signed byte at pm + 6480 + id, a
        // set flag numbered id + 1112, and a record whose word at +28 is 1. Id 37 tests flag 1149
        // and id 90 flag 1202. With 87 and 88 left out, 52 ids remain, so the list can reach 52
        // halfwords.
        for (uint32_t id = 37; id <= 90; ++id) {
            psp_preempt_check();
            if (id == 87 || id == 88) continue;
            if ((int8_t)psp_read8(pm + 6480 + id) < 0) continue;
            psp_set_args(pm, (id + 1112) & 0xFFFF);
            if (psp_call_site(data_progress::TEST_FLAG, kFn, 4)) return;
            if (psp_v0() == 0) continue;
            psp_set_args(copy, id);
            if (psp_call_site(data_tables::TABLE436_RECORD, kFn, 5)) return;
            if (psp_read32(psp_v0() + 28) != 1) continue;
            // The count doubles as the next free index. The id is written at the old count before
            // the count goes up, so the entries stay packed and in rising id order.
            const int32_t n = fb_s16(ctrl + FB_CANDIDATE_COUNT);
            psp_write16(ctrl + FB_CANDIDATES + 2 * (uint32_t)n, (uint16_t)id);
            psp_write16(ctrl + FB_CANDIDATE_COUNT, (uint16_t)(n + 1));
        }
        r[PSP_SP] += kSetupFrame;
    }
    pc = fb_context();
    psp_write32(pc + PC_CONFIG + play_context::play_config_record::PARAMETER_ROW, 17);
    // A play id of zero is replaced by 1; other ids are kept. In state 2 the opponent builder
    // later passes this id as the row key of its index lookup.
    if (psp_read32(pc + PC_CONFIG + play_context::play_config_record::PLAY_ID) == 0)
        psp_write32(pc + PC_CONFIG + play_context::play_config_record::PLAY_ID, 1);
    if (psp_call_fn_site(psp_func_0007EC40, kFn, 6)) return;
    psp_set_args(fb_word(ctrl, play_controller::play_controller::TIMELINE));
    if (psp_call_site(play_context::CLEAR_FLAG_BIT0, kFn, 7)) return;
    // Sizes the pool before anything here draws from it: the panel rows of event 3 take their
    // elements from this same pool.
    psp_set_args(fb_word(ctrl, play_controller::play_controller::POOL), 300);
    if (psp_call_site(play_scene::POOL_SET_ELEMENT_COUNT, kFn, 8)) return;
    psp_set_args(fb_word(ctrl, play_controller::play_controller::POOL), 64);
    if (psp_call_site(play_scene::POOL_SET_GROUP_COUNT, kFn, 9)) return;
    psp_set_args(fb_word(ctrl, play_controller::play_controller::LANE_INPUT));
    if (psp_call_site(play_lanes::CLEAR, kFn, 10)) return;
    psp_write8(fb_word(ctrl, play_controller::play_controller::STATE) + PSR_FLOW_C_STARTED, 1);
    psp_set_args(ctrl);
    if (psp_call_fn_site(psp_func_0007EC68, kFn, 11)) return;
    if (psp_call_fn_site(psp_func_0007E344, kFn, 12)) return;
    if (psp_call_fn_site(psp_func_0007E760, kFn, 13)) return;
    psp_return_to(ra);
}

// ---- event 1 -------------------------------------------------------------------------------
void psp_func_0007EED8() {
    constexpr uint32_t kFn = 0x0007EED8;
    // Each pair is a member hash and the controller offset that receives the opened file. The
    // offsets must agree with the table bindings, which read 28, 32, 36 and 40.
    static constexpr uint32_t kFiles[4][2] = {
        {0x26BAA570, 28}, {0xCCFB4C6A, 32}, {0x0A3946C3, 36}, {0x02267CDA, 40}};
    const uint32_t ra = psp_cpu.gpr[PSP_RA], ctrl = psp_cpu.gpr[PSP_A0];
    psp_set_args(data_tables::globals::GAME_DATABASE, 5);
    if (psp_call_site(data_tables::PLAY_FILE_SLOT, kFn, 1)) return;
    const uint32_t archive = psp_v0();
    // State 2 opens all four files; other states start at index 3 and open only the one kept at
    // offset 40. This matches event 3, which binds offset 40 in each state but runs the builder,
    // the reader of 28, 32 and 36, in state 2 alone.
    const uint32_t first = psp_read8(fb_word(ctrl, play_controller::play_controller::STATE) + PSR_PLAY_STATE) == 2 ? 0
                                                                                                                   : 3;
    for (uint32_t f = first; f < 4; ++f) {
        if (psp_call_site(files_manager::OPEN_MEMBER_BY_HASH, kFn, 2,
                          {files_manager::globals::FILE_MANAGER, kFiles[f][0], archive, 0xFFFF, 0, 0, 0}))
            return;
        psp_write32(ctrl + kFiles[f][1], psp_v0());
    }
    psp_return_to(ra);
}

// Sets no arguments: the controller is still in A0 from the caller, and psp_func_0007EED8 reads it
// there.
void psp_func_0007F000() {
    const uint32_t ra = psp_cpu.gpr[PSP_RA];
    if (psp_call_fn_site(psp_func_0007EED8, 0x0007F000, 1)) return;
    psp_return_to(ra);
}

// ---- event 2 -------------------------------------------------------------------------------
void psp_func_0007F01C() {
    constexpr uint32_t kFn = 0x0007F01C;
    static constexpr uint32_t kTextures[4] = {0xE361D22E, 0xE36FE9AF, 0xE37E0130, 0xE38C18B1};
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], ctrl = r[PSP_A0];
    const uint32_t sound = fb_word(ctrl, play_controller::play_controller::SOUND_EVENTS);
    psp_write32(sound + 16, 1);
    psp_set_args(sound);
    if (psp_call_site(play_params::PLAY_HOOK, kFn, 1)) return;
    psp_set_args(ctrl);
    if (psp_call_site(play_flow_a::LOAD_SHARED_PARTS, kFn, 2)) return;
    if (psp_call_site(play_timed::CREATE_LAYER37, kFn, 3)) return;
    r[PSP_SP] -= kPrepareFrame;
    const uint32_t copy = r[PSP_SP];
    fa_copy_database(copy);
    // The textures land at offsets 12, 16, 20 and 24, just below the file words of event 1. The
    // badge set-up in event 3 reads them back by the same 12 + 4 * index, so the order of the
    // hashes decides which badge gets which texture.
    for (uint32_t t = 0; t < 4; ++t) {
        psp_set_args(copy, 3);
        if (psp_call_site(data_tables::PLAY_FILE_SLOT, kFn, 4)) return;
        psp_set_args(files_cache::globals::FILE_CACHE, kTextures[t], psp_v0());
        if (psp_call_site(files_cache::GET_BY_HASH, kFn, 5)) return;
        psp_write32(ctrl + 12 + 4 * t, psp_v0());
    }
    // Only state 1 asks the ad hoc layer who is local. In the other states player 0 counts as the
    // local one and is the one skipped below.
    uint32_t local = 0;
    if (psp_read8(fb_word(ctrl, play_controller::play_controller::STATE) + PSR_PLAY_STATE) == 1) {
        if (psp_call_site(multiplayer_adhoc::LOCAL_PLAYER_ID, kFn, 6)) return;
        local = psp_v0();
    }
    // Counts the bundles created, not the players, so the layers stay consecutive from 8 whoever
    // is skipped. With local = 2, players 0, 1 and 3 get layers 8, 9 and 10.
    uint32_t k = 0;
    for (int32_t i = 0; i < (int32_t)fb_player_count(ctrl); ++i) {
        psp_preempt_check();
        if (i >= 4) {
            fb_guard(FB_GUARD_PLAYERS, "a player count above four");
            break;
        }
        if ((uint32_t)i == local) continue;
        const uint32_t entry = roster(ctrl) + play_context::play_config_record::PLAYERS +
            play_context::play_config_record::PLAYER_SIZE * (uint32_t)i;
        const uint32_t key = psp_read32(entry);
        psp_set_args(copy, 19, key);
        if (psp_call_site(data_tables::QUERY_RECORD, kFn, 7)) return;
        // The value comes from the record found through column 19. When it is zero, the same key
        // is tried through column 20 and the word at +20 is used instead. Each query goes through
        // the same copy, so its record pointer at +28 must be read again.
        uint32_t value = psp_read32(psp_read32(copy + 28) + 16);
        if (value == 0) {
            psp_set_args(copy, 20, key);
            if (psp_call_site(data_tables::QUERY_RECORD, kFn, 8)) return;
            value = psp_read32(psp_read32(copy + 28) + 20);
        }
        // The layer is also recorded in the player's entry, so it can be found from there later.
        // The skipped local player's entry is not written here.
        psp_write16(entry + play_context::play_config_record::PLAYER_LAYER, (uint16_t)(k + 8));
        psp_set_args(gfx_bundles::globals::LAYER_TABLE, value, (k + 8) & 0xFF);
        if (psp_call_site(gfx_bundles::CREATE_BUNDLE_BY_KEY, kFn, 9)) return;
        k = (k + 1) & 0xFF;
    }
    r[PSP_SP] += kPrepareFrame;
    psp_set_args(ctrl);
    if (psp_call_site(play_flow_a::OPEN_CHART_FILE, kFn, 10)) return;
    psp_return_to(ra);
}

// ---- player panel rows -------------------------------------------------------------------------
namespace {
// A new display object on layer 37; 0 when the layer gave none.
bool new_object(uint32_t element, uint32_t key, uint32_t fn, uint32_t site) {
    // The bool says only whether an unwind passed. The object is left in V0, so a false result
    // still has to be followed by a test for zero.
    return psp_call_site(gfx_bundles::LAYER_TABLE_MOVE, fn, site,
                         {gfx_bundles::globals::LAYER_TABLE, 0, 37, element, key, 0, 0});
}
} // namespace

// Builds one player's row: a panel, a tag for players who are not local, then a status overlay
// linked to the panel. Object keys come in steps of five per player: 5 * i + 37 for the tag, + 38
// for the overlay and + 39 for the panel. Player 0 uses 37 to 39 and player 1 uses 42 to 44, so
// rows do not collide.
void psp_func_0007F254() {
    constexpr uint32_t kFn = 0x0007F254;
    constexpr uint32_t kFrame = 16; // locator at +0
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], ctrl = r[PSP_A0], i = r[PSP_A1];
    r[PSP_SP] -= kFrame;
    const uint32_t loc = r[PSP_SP];
    // Zeroed because the position query is skipped when there is no panel. The offsets below then
    // still work from a defined origin: the text goes to (-48, -8) and the overlay to (4, 6).
    psp_write16(loc, 0);
    psp_write16(loc + 2, 0);
    uint32_t local = 0;
    if (psp_read8(fb_word(ctrl, play_controller::play_controller::STATE) + PSR_PLAY_STATE) == 1) {
        if (psp_call_site(multiplayer_adhoc::LOCAL_PLAYER_ID, kFn, 1)) return;
        local = psp_v0();
    }
    // 148 is 4 * 37, the word for layer 37, on which new_object creates its objects.
    const uint32_t bundle = psp_read32(gfx_bundles::globals::LAYER_TABLE + 148);
    uint32_t prev = 0;
    psp_set_args(fb_word(ctrl, play_controller::play_controller::POOL));
    if (psp_call_site(play_scene::POOL_TAKE_ELEMENT, kFn, 2)) return;
    const uint32_t p = psp_v0();
    if (p == 0) fb_guard(FB_GUARD_MISSING, "no pool element for a panel");
    if (p != 0) {
        psp_write32(p + 8, play_judge::STANDINGS_PANEL_ROUTINE);
        const bool is_local = i == local;
        const uint32_t element = psp_s16(psp_read16((is_local ? FB_LOCAL_PANELS : FB_OTHER_PANELS) + 2 * i));
        if (new_object(element, 5 * i + 39, kFn, 3)) return;
        const uint32_t panel = psp_v0();
        // This byte is tested again below: zero means another player's panel, which gets a tag.
        psp_write8(p + 12, is_local ? 1 : 0);
        if (panel != 0) {
            psp_write16(panel + 124, 0x201);
            psp_write16(panel + 64, 64);
            psp_write16(panel + 70, 0);
            psp_write16(panel + 484, 373);
            // Rows are 56 apart and start at 1, so players 0 to 3 sit at 1, 57, 113 and 169.
            psp_write16(panel + 486, (uint16_t)(56 * i + 1));
        } else {
            fb_guard(FB_GUARD_MISSING, "no display object for a panel");
        }
        psp_write32(p + 4, panel);
        psp_write32(p + 24, 0);
        psp_write32(p + 20, 0);
        psp_write8(p + 13, (uint8_t)i);
        psp_write8(p + 14, (uint8_t)i);
        // The element keeps its own copy of the row position. Without a panel the same formula
        // supplies it, so the field is filled either way.
        psp_write16(p + 16, panel != 0 ? psp_read16(panel + 486) : (uint16_t)(56 * i + 1));
        prev = p;
        psp_write32(p + 28, 0);
        if (psp_read8(p + 12) == 0) {
            psp_set_args(fb_word(ctrl, play_controller::play_controller::POOL));
            if (psp_call_site(play_scene::POOL_TAKE_ELEMENT, kFn, 4)) return;
            const uint32_t t = psp_v0();
            // Element and object can be missing independently. The link from the panel at +24 is
            // made only for a real element; otherwise it keeps the zero written above. The object
            // is requested in both cases.
            if (t != 0) {
                psp_write32(t + 8, 0);
                psp_write32(p + 24, t);
            } else {
                fb_guard(FB_GUARD_MISSING, "no pool element for a tag");
            }
            if (new_object(11, 5 * i + 37, kFn, 5)) return;
            const uint32_t tag = psp_v0();
            if (tag != 0) psp_write16(tag + 124, 0x201);
            if (t != 0) psp_write32(t + 4, tag);
        }
        if (panel != 0) {
            // The position found is left in loc on the guest stack, so the frame has to stay in
            // place until the overlay has read it too.
            if (psp_call_site(gfx_display::LABELLED_CHILD_POSITION, kFn, 6, {bundle, panel, 408, loc, 1, 0, 0})) return;
        }
        // The halfwords are sign-extended before the offsets are subtracted, so positions left of
        // or above the origin stay negative.
        psp_set_args(i, psp_s16(psp_read16(loc)) - 48, psp_s16(psp_read16(loc + 2)) - 8, 5 * i);
        if (psp_call_fn_site(psp_func_0007E3CC, kFn, 7)) return;
    }
    psp_set_args(fb_word(ctrl, play_controller::play_controller::POOL));
    if (psp_call_site(play_scene::POOL_TAKE_ELEMENT, kFn, 8)) return;
    const uint32_t o = psp_v0();
    if (o == 0) fb_guard(FB_GUARD_MISSING, "no pool element for an overlay");
    if (o != 0) {
        if (new_object(0, 5 * i + 38, kFn, 9)) return;
        const uint32_t overlay = psp_v0();
        psp_write32(o + 8, play_judge::STATUS_BADGE_ROUTINE);
        psp_write32(o + 4, overlay);
        // Links the overlay's element to the panel's element, or to zero when the pool gave none.
        // The overlay is built even then.
        psp_write32(o + 20, prev);
        psp_write8(o + 13, (uint8_t)i);
        if (overlay != 0) {
            psp_write16(overlay + 124, 3);
            psp_write16(overlay + 64, 64);
            psp_write32(overlay + 112, prev != 0 ? psp_read32(prev + 4) : 0);
            psp_write16(overlay + 484, (uint16_t)(psp_s16(psp_read16(loc)) + 4));
            psp_write16(overlay + 486, (uint16_t)(psp_s16(psp_read16(loc + 2)) + 6));
            psp_set_args(bundle, overlay, 0);
            if (psp_call_site(gfx_display::UPDATE_OBJECT, kFn, 10)) return;
            // The update has to come first: +432 takes the value that +436 holds afterwards. The
            // bits 0x420 are then or-ed into a fresh read of the flags, so what the update left
            // there is kept.
            psp_write32(overlay + 432, psp_read32(overlay + 436));
            psp_write16(overlay + 124, psp_read16(overlay + 124) | 0x420);
        } else {
            fb_guard(FB_GUARD_MISSING, "no display object for an overlay");
        }
    }
    r[PSP_SP] += kFrame;
    psp_return_to(ra);
}

// ---- badge sprite records -------------------------------------------------------------------
void psp_func_0007F514() {
    constexpr uint32_t kFn = 0x0007F514;
    // Four coordinate pairs going round a rectangle: (0, 0), (0, 1760), (2976, 1760), (2976, 0).
    // The same numbers serve as corners and as texture coordinates, so the two match one to one.
    static constexpr int16_t kCorners[8] = {0, 0, 0, 1760, 2976, 1760, 2976, 0};
    const uint32_t ra = psp_cpu.gpr[PSP_RA], ctrl = psp_cpu.gpr[PSP_A0];
    psp_set_args(ctrl + FB_BADGE_BLOCK, 0, FB_BADGE_BLOCK_SIZE);
    if (psp_call_fn_site(psp_import_000E4838, kFn, 1)) return;
    for (uint32_t k = 0; k < 4; ++k) {
        const uint32_t rec = ctrl + FB_BADGES + FB_BADGE_SIZE * k;
        psp_write32(rec + 8, 52);
        psp_write16(rec + 4, 482);
        psp_write32(rec + SR_COLOUR, 0x40808080);
        for (uint32_t c = 0; c < 8; ++c) {
            psp_write16(rec + SR_CORNERS + 2 * c, (uint16_t)kCorners[c]);
            psp_write16(rec + SR_TEXTURE + 2 * c, (uint16_t)kCorners[c]);
        }
        psp_set_args(sys::globals::SPRITE_POOL);
        if (psp_call_site(files_cache::SPRITE_ALLOC, kFn, 2)) return;
        const uint32_t sprite = psp_v0();
        // Stored even when it is zero, so the record itself shows that it has no sprite; only the
        // texture binding is skipped.
        psp_write32(rec + SR_SPRITE, sprite);
        if (sprite == 0) {
            fb_guard(FB_GUARD_MISSING, "no sprite for a badge");
        } else {
            psp_set_args(sprite, fb_word(ctrl, 12 + 4 * k), 0);
            if (psp_call_site(gfx_texture::SPRITE_SET_TEXTURE, kFn, 3)) return;
        }
        psp_preempt_check();
    }
    // Entries are 12 bytes apart, but only the first two floats of each are written here; the
    // third word is left as it is.
    for (uint32_t j = 0; j < 4; ++j) {
        const uint32_t a = ctrl + FB_CORNERS_A + 12 * j, b = ctrl + FB_CORNERS_B + 12 * j;
        psp_write_f32(a, (float)kCorners[2 * j]);
        psp_write_f32(a + 4, (float)kCorners[2 * j + 1]);
        psp_write_f32(b, (float)kCorners[2 * j]);
        psp_write_f32(b + 4, (float)kCorners[2 * j + 1]);
    }
    // Moves the corners by 2352 and by 1296 - 512 = 784, so (2976, 1760) becomes (5328, 2544). B
    // is copied from the moved A, which leaves both arrays equal; A therefore has to be updated
    // first in each round.
    for (uint32_t j = 0; j < 4; ++j) {
        const uint32_t a = ctrl + FB_CORNERS_A + 12 * j, b = ctrl + FB_CORNERS_B + 12 * j;
        psp_write_f32(a, psp_read_f32(a) + 2352.0f);
        psp_write_f32(a + 4, (psp_read_f32(a + 4) + 1296.0f) - 512.0f);
        psp_write_f32(b, psp_read_f32(a));
        psp_write_f32(b + 4, psp_read_f32(a + 4));
    }
    // These two go into the first badge record only; the loop above does not set them for the
    // other three.
    psp_write32(ctrl + FB_BADGES + SR_SHOWN, 25);
    psp_write32(ctrl + FB_BADGES + SR_LEVEL, 960);
    psp_return_to(ra);
}

// ---- event 3 -------------------------------------------------------------------------------
void psp_func_0007FC0C() {
    constexpr uint32_t kFn = 0x0007FC0C;
    const uint32_t ra = psp_cpu.gpr[PSP_RA], ctrl = psp_cpu.gpr[PSP_A0];
    psp_set_args(ctrl);
    if (psp_call_site(play_controller::SCREEN_SETUP, kFn, 1)) return;
    psp_set_args(fb_word(ctrl, play_controller::play_controller::OWNER));
    if (psp_call_site(play_timed::PATCH_PLAYERS, kFn, 2)) return;
    psp_set_args(fb_word(ctrl, play_controller::play_controller::OWNER));
    if (psp_call_site(play_timed::PATCH_LAYER37, kFn, 3)) return;
    // Key 60 cannot clash with a panel row: row keys are 5 * i + 37, 38 or 39, so none is a
    // multiple of five.
    if (new_object(10, 60, kFn, 4)) return;
    const uint32_t marker = psp_v0();
    if (marker != 0) {
        psp_write16(marker + 124, 1);
        psp_write16(marker + 64, 64);
        psp_write16(marker + 70, 0);
        psp_write16(marker + 484, 360);
        psp_write16(marker + 486, 216);
    } else {
        fb_guard(FB_GUARD_MISSING, "no marker object");
    }
    // Written in both cases, so a missing marker leaves zero in the state record and not an older
    // pointer.
    psp_write32(fb_word(ctrl, play_controller::play_controller::STATE) + play_context::play_state_record::GAUGE_ELEMENT,
                marker);
    for (int32_t i = 0; i < (int32_t)fb_player_count(ctrl); ++i) {
        psp_set_args(ctrl, (uint32_t)i);
        if (psp_call_fn_site(psp_func_0007F254, kFn, 5)) return;
        psp_preempt_check();
    }
    psp_set_args(fb_word(ctrl, play_controller::play_controller::SUB9));
    if (psp_call_site(play_lanes::KEY_GUIDE_SETUP, kFn, 6)) return;
    // Comes after KEY_GUIDE_SETUP so that these writes have the last word. Bit 0 of the byte at
    // +28 is set without touching its other bits.
    if (psp_read32(data_progress::globals::SCRIPT_VAR_132) == 0) {
        const uint32_t lanes = fb_word(ctrl, play_controller::play_controller::SUB9);
        psp_write8(lanes + 24, 0);
        psp_write8(lanes + 28, psp_read8(lanes + 28) | 1);
    }
    const uint32_t key = psp_read32(roster(ctrl) + play_context::play_config_record::CARRY);
    const uint32_t pm = fb_word(ctrl, play_controller::play_controller::PROGRESS),
                   psr = fb_word(ctrl, play_controller::play_controller::STATE);
    // There are three cases. A zero key clears the stored key at pm + 80, a key equal to the
    // stored one leaves the gauges alone, and a different key loads them from the four signed
    // halfwords at pm + 70 to 76. GAUGE and GAUGE_SHOWN get the same values, so they start out
    // equal.
    if (key == 0) {
        psp_write32(pm + 80, 0);
    } else if (key != psp_read32(pm + 80)) {
        for (uint32_t k = 0; k < 4; ++k) {
            psp_write32(psr + play_context::play_state_record::GAUGE + 4 * k, psp_s16(psp_read16(pm + 70 + 2 * k)));
            psp_write32(psr + play_context::play_state_record::GAUGE_SHOWN + 4 * k,
                        psp_s16(psp_read16(pm + 70 + 2 * k)));
        }
    }
    psp_set_args(ctrl);
    if (psp_call_fn_site(psp_func_0007F514, kFn, 7)) return;
    psp_set_args(ctrl);
    if (psp_call_site(play_flow_a::QUAD_SETUP, kFn, 8)) return;
    psp_set_args(ctrl);
    if (psp_call_fn_site(psp_func_0007F738, kFn, 9)) return;
    // The builder needs the files at 28, 32 and 36, which event 1 opens only in state 2, so this
    // test has to stay in step with the one there.
    if (psp_read8(fb_word(ctrl, play_controller::play_controller::STATE) + PSR_PLAY_STATE) == 2) {
        psp_set_args(ctrl);
        if (psp_call_fn_site(psp_func_0007FB5C, kFn, 10)) return;
    }
    psp_return_to(ra);
}
