// Shared set-up of the flow controller's tests: the inline helpers real,
// firmware memset real behind a recording fake, the stack, stage and mode
// predicates, the step key and clear queries, the flag test, the player's
// link slot and the script-running query real and recorded (their state
// planted through the helpers below), the named-command dispatcher and its
// epilogue real and recorded (the call snapshots the stack it is handed;
// what the dispatched action calls stays out of the log), and recording
// fakes for every other callee: the script holder's starts, the queries of
// the named-command procedures, the database, the progress model and the
// sound calls.
#pragma once

#include "guest/flow/flow.h"
#include "guest/register.h"
#include "guest/recording_kit.h"
#include "guest_kit.h"
#include "runtime/hle/game_handlers.h"
#include "guest/audio/sound/exports.h"
#include "guest/data/commands/exports.h"
#include "guest/data/progress/exports.h"
#include "guest/data/tables/exports.h"
#include "guest/multiplayer/adhoc/exports.h"
#include "guest/scenes/exports.h"
#include "guest/script/exports.h"
#include "guest/shell/exports.h"
#include "guest/system/exports.h"

#include <array>
#include <functional>
#include <map>
#include <vector>

namespace fk {

// The kit keeps its own record of a call, since the back-ends are checked
// on the controller's stack, count and layer at the call; the junk a fake
// leaves is the shared one.
using rk::call;
using rk::clobber;

constexpr uint32_t kFc = FLOW_ADDR;
constexpr uint32_t kMemsetNid = 0xA089ECA4;
constexpr uint32_t kCallerS0 = 0x5A5A0000;

struct Call {
    uint32_t addr;
    std::array<uint32_t, 8> args;
    uint32_t ra;
    uint32_t sp;
    std::array<uint32_t, 15> stack; // the controller's stack at the call
    uint32_t count;
    uint8_t layer;
};

inline std::vector<Call> g_log;
// Above 0 while the real dispatcher runs the action of a command: its
// callees then answer without being logged.
inline int g_quiet = 0;
inline std::map<uint32_t, uint32_t> g_answer; // v0 of the answering fakes, by address

inline std::vector<Call> calls_to(uint32_t addr) {
    std::vector<Call> out;
    for (const Call& c : g_log)
        if (c.addr == addr) out.push_back(c);
    return out;
}
inline std::vector<uint32_t> order() {
    std::vector<uint32_t> out;
    for (const Call& c : g_log)
        if (c.addr != kMemsetNid) out.push_back(c.addr);
    return out;
}

inline void record(uint32_t addr) {
    if (g_quiet > 0) return;
    Call c{addr, {}, psp_cpu.gpr[PSP_RA], psp_cpu.gpr[PSP_SP], {}, psp_read32(kFc + FL_COUNT),
           (uint8_t)psp_read8(kFc + FL_LAYER)};
    for (size_t i = 0; i < 8; ++i) c.args[i] = psp_cpu.gpr[kit::kArgRegs[i]];
    for (uint32_t i = 0; i < 15; ++i) c.stack[i] = psp_read32(kFc + FL_STACK + 4 * i);
    g_log.push_back(c);
}

// A recording fake answering g_answer[addr] (0 unless set), after `effect`.
inline void answer(uint32_t addr, std::function<void(const Call&)> effect = {}) {
    kit::fake(addr, 0, [addr, effect] {
        record(addr);
        const Call c = g_log.back();
        if (effect) effect(c);
        clobber();
        psp_cpu.gpr[PSP_V0] = g_answer.count(addr) ? g_answer[addr] : 0;
    });
}

inline uint32_t gl(uint32_t k) { return psp_read32(fl_global(k)); }
inline void set_gl(uint32_t k, uint32_t v) { psp_write32(fl_global(k), v); }
inline uint32_t fw(uint32_t off) { return psp_read32(kFc + off); }
inline void set_fw(uint32_t off, uint32_t v) { psp_write32(kFc + off, v); }

// The owner's real entry, its calls recorded like a fake's.
inline void answer_real(const GuestTable& table, uint32_t addr) {
    const psp_fn real = kit::real_fn(table, addr);
    kit::fake(addr, 0, [addr, real] {
        record(addr);
        real();
    });
}

// The play-mode globals the mode predicates read (49, 50, 51 and 53).
struct Mode {
    uint32_t g49, g50, g51, g53;
};
constexpr Mode kMode1{1, 0, 0, 0}, kMode000{0, 0, 0, 0}, kMode001{0, 0, 1, 0}, kMode031{0, 3, 0, 1},
    kNoMode{0, 0, 2, 0};
inline void set_mode(const Mode& m) {
    psp_write32(fl_global(49), m.g49);
    psp_write32(fl_global(50), m.g50);
    psp_write32(fl_global(51), m.g51);
    psp_write32(fl_global(53), m.g53);
}

// ---- state the real queries read ----

// Progress flag n: bit n & 31 of the word at progress model +0x5514C +
// ((n >> 3) & 0x1FFC).
inline uint32_t flag_word(uint32_t n) { return data_progress::globals::PROGRESS_MODEL + 0x5514C + ((n >> 3) & 0x1FFC); }
inline uint32_t flag_bit(uint32_t n) { return 1u << (n & 31); }
inline void plant_flag(uint32_t n, bool on) {
    const uint32_t word = flag_word(n);
    psp_write32(word, on ? psp_read32(word) | flag_bit(n) : psp_read32(word) & ~flag_bit(n));
}

// The step key of the current step entry (+88 + 36 * (global 88 - 1), or
// entry 0) and the saved one (0x1342F8) that the saved-selection mode reads.
inline void plant_step_key(uint32_t key) {
    const int32_t n = (int32_t)psp_read32(fl_global(88));
    psp_write32(kFc + 88 + 36 * (uint32_t)(n > 0 ? n - 1 : 0), key);
    psp_write32(0x1342F8, key);
}

// The step counts as cleared with global 98 at 17 and globals 90 and 91
// set; not with global 98 at 16.
inline void plant_step_cleared(bool cleared) {
    psp_write32(fl_global(98), cleared ? 17 : 16);
    psp_write32(fl_global(90), 1);
    psp_write32(fl_global(91), 1);
}

// A script of name hash `hash` running in slot 0 of the script holder
// (runner: name hash +56, flags +60 bits 0-2), or slot 0 empty.
constexpr uint32_t kRunner = 0x02F00000;
inline void plant_running(uint32_t hash, bool running) {
    psp_write32(script::globals::SCRIPT_HOLDER + 4, running ? kRunner : 0);
    psp_write32(kRunner + 56, hash);
    psp_write32(kRunner + 60, running ? 1 : 0);
}

// Linked play (bit 2 of the controller's word) with player slot[i] in the
// link's peer slot i (player id at +12 of the 20-byte peers at +180).
inline void plant_link_slots(const std::array<uint32_t, 4>& player) {
    psp_write32(kFc, psp_read32(kFc) | 4);
    for (uint32_t i = 0; i < 4; ++i)
        psp_write32(multiplayer_adhoc::globals::ADHOC_LINK + 180 + 20 * i + 12, player[i]);
}

inline void install_fakes() {
    // The stack, stage and mode predicates read only the controller and the
    // globals, so they run as they are.
    for (uint32_t a : {data_commands::HAS_PREVIOUS_STATE, data_commands::LAST_STAGE_REACHED, data_commands::MODE_IS_1,
                       data_commands::MODE_IS_0_0_0, data_commands::MODE_IS_0_0_1, data_commands::MODE_IS_0_3_1,
                       data_commands::CURRENT_STEP_KEY, data_commands::STEP_CLEARED})
        answer_real(guest_data_commands_table(), a);
    answer_real(guest_data_progress_table(), data_progress::TEST_FLAG);
    answer_real(guest_data_tables_table(), data_tables::PLAYER_LINK_SLOT);
    answer_real(guest_script_table(), script::SCRIPT_RUNNING);
    // Linked play asks the link layer for a player's slot; unrecorded.
    kit::register_real(guest_multiplayer_adhoc_table(), multiplayer_adhoc::SLOT_OF_PLAYER);
    for (uint32_t a : {data_commands::DISPATCH_COMMAND, script::START_SCRIPT, script::QUEUE_SCRIPT,
                       data_commands::EXPORT_PLAYER_SLOTS,
                       data_commands::EXPORT_PLAY_SELECTION, data_commands::EXPORT_RECORD_FLAGS,
                       data_commands::RESET_RUN_STATE,
                       data_progress::CLEAR_FLAG, data_progress::SET_SELECTION_PAIR,
                       data_progress::UPDATE_ITEM_VALUES, data_tables::SET_PLAYER_KEYS,
                       data_tables::SET_DEFAULT_CARD_TEXTS, data_tables::QUERY_RECORD,
                       data_tables::QUERY_RECORD_SET, data_tables::SELECT_TABLE132, data_tables::SELECT_SECOND_RECORD,
                       audio_sound::PLAY_SYSTEM_SOUND, audio_sound::BGM_CHANGE_SONG, audio_sound::BGM_REQUEST_BANK,
                       scenes::FOCUS_REQUEST,
                       scenes::REBUILD_ITEM_LISTS, shell::SET_SAVE_NAMES, audio_sound::SET_VOLUME})
        answer(a);
    // The named-command dispatcher as it is: globals 188 and 189, bit 1 of
    // the controller's word and the row's layer byte change as the game has
    // them, so a test sees what its back-end's dispatch leaves behind. The
    // row's action then reaches the fakes here, unlogged.
    const GuestTable commands = guest_data_commands_table();
    const psp_fn dispatch = kit::real_fn(commands, data_commands::DISPATCH_COMMAND);
    kit::fake(data_commands::DISPATCH_COMMAND, 0, [dispatch] {
        record(data_commands::DISPATCH_COMMAND);
        ++g_quiet;
        dispatch();
        --g_quiet;
    });
    answer_real(commands, data_commands::DISPATCH_EPILOGUE);
    // The dispatcher's own queueing arms, and the fade and the scene request
    // of its scene rows.
    for (uint32_t a : {0x95F64u, 0x95F84u, 0x95FA4u, 0x95FC4u, 0x95FF0u, 0x96010u})
        kit::register_real(commands, a);
    answer(sys::FADE_OUT);
    answer(shell::REQUEST_SCENE);
    // The row procedures that only the dispatcher runs. They hand their
    // results to the next script through script globals, which these tests
    // never read, so they answer and write nothing.
    for (uint32_t a : {0x921B4u, 0x925ACu, 0x9276Cu, 0x92974u, 0x92C80u, 0x92F28u, 0x932ECu, 0x93844u, 0x93B24u,
                       data_commands::SYNC_KEY_LAYOUTS, 0x94FBCu, 0x94FE4u})
        answer(a);
    kit::fake_nid(kMemsetNid, 0, [] { record(kMemsetNid); hle_KernelMemset(); });
}

// Fresh memory, every fake and host-side state back to the start.
inline void setup() {
    kit::setup();
    kit::fakes().clear();
    kit::call_log().clear();
    g_log.clear();
    g_answer.clear();
    g_quiet = 0;
    for (GuestTable t : {guest_inline_table(), guest_flow_table()})
        ASSERT_EQ(psp_register_table(t.rows, t.count), 0);
    install_fakes();
}

inline std::vector<uint32_t> stack_entries(uint32_t n) {
    std::vector<uint32_t> out;
    for (uint32_t i = 0; i < n; ++i) out.push_back(fw(FL_STACK + 4 * i));
    return out;
}

// The one dispatch a back-end ends with: its name and the stack it saw.
inline const Call& only_dispatch() {
    static Call none{};
    const auto d = calls_to(data_commands::DISPATCH_COMMAND);
    EXPECT_EQ(d.size(), 1u);
    if (d.size() != 1) return none;
    for (const Call& c : g_log)
        if (c.addr == data_commands::DISPATCH_COMMAND) return c;
    return none;
}

} // namespace fk
