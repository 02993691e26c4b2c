// Shared set-up of the named-command tests: the run-time library, the
// inline helpers, the data tables and the progress model real; firmware
// memset real behind a recording fake; recording fakes for the neighbours
// that other directories build (fader, scene change, script holder, cue,
// resource binding, host query, name hash) and for the flow controller's
// arms, which record what they find and end in the dispatcher's epilogue.
#pragma once

#include "guest/data/commands/commands.h"
#include "guest/register.h"
#include "guest/recording_kit.h"
#include "guest_kit.h"
#include "runtime/hle/game_handlers.h"
#include "guest/audio/sound/exports.h"
#include "guest/flow/exports.h"
#include "guest/multiplayer/adhoc/exports.h"
#include "guest/script/exports.h"
#include "guest/shell/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/dialogs/exports.h"

#include <array>
#include <functional>
#include <vector>

namespace ck {

// The kit keeps its own record of a call, since the arms are checked on
// s0 and the selection byte too; the junk a fake leaves is the shared one.
using rk::clobber;

constexpr uint32_t kFc = CM_FC;
constexpr uint32_t kPm = CM_PM;
constexpr uint32_t kMemsetNid = 0xA089ECA4;

struct Call {
    uint32_t addr;
    std::array<uint32_t, 8> args;
    uint32_t ra, sp, s0;
    uint32_t selection; // the flow controller's selection byte at the call
};

inline std::vector<Call> g_log;

inline std::vector<Call> calls_to(uint32_t addr) {
    std::vector<Call> out;
    for (const Call& c : g_log)
        if (c.addr == addr) out.push_back(c);
    return out;
}
inline std::vector<uint32_t> order() {
    std::vector<uint32_t> out;
    for (const Call& c : g_log) out.push_back(c.addr);
    return out;
}

inline void record(uint32_t addr) {
    const uint32_t* r = psp_cpu.gpr;
    Call c{addr, {}, r[PSP_RA], r[PSP_SP], r[PSP_S0], psp_read8(kFc + flow::flow_controller::LAYER)};
    for (size_t i = 0; i < 8; ++i) c.args[i] = r[kit::kArgRegs[i]];
    g_log.push_back(c);
}

inline void answer(uint32_t addr, std::function<uint32_t(const Call&)> fn) {
    kit::fake(addr, 0, [addr, fn] {
        record(addr);
        const Call c = g_log.back();
        const uint32_t v0 = fn(c);
        clobber();
        psp_cpu.gpr[PSP_V0] = v0;
    });
}
inline void answer(uint32_t addr, uint32_t v0 = 0) {
    answer(addr, [v0](const Call&) { return v0; });
}

// A flow-controller arm: records, then ends in the dispatcher's epilogue.
inline void arm(uint32_t addr) {
    kit::fake(addr, 0, [addr] {
        record(addr);
        psp_func_000961B0();
    });
}

inline const std::array<uint32_t, 11> kFarArms = {
    flow::ARM_PLAYERS_SCRIPT, flow::ARM_SECTION47_SCRIPT, flow::ARM_NEXT_PLAY_SCRIPT, flow::ARM_SPECIAL_SCRIPT,
    flow::ARM_RECORDS_SCRIPT,
    flow::ARM_RESTART_OTHER_SCRIPT, flow::ARM_SCRIPT_365AC168, flow::ARM_SCRIPT_BD997FF8, flow::ARM_SCRIPT_1067D82E,
    flow::ARM_INTERLUDE_SCRIPT, flow::ARM_SCRIPT_7F0F7D25};

inline void install_fakes() {
    for (uint32_t a : {sys::FADE_OUT, shell::REQUEST_SCENE, script::QUEUE_SCRIPT, script::START_SCRIPT,
                       audio_sound::BGM_REQUEST_BANK, ui_dialogs::BIND_TEXT_SLOT_BY_NAME})
        answer(a);
    answer(multiplayer_adhoc::IS_HOST, 1);
    answer(CM_NAME_HASH, [](const Call& c) { return kit::name_hash(kit::str(c.args[0])); });
    for (uint32_t a : kFarArms) arm(a);
    kit::fake_nid(kMemsetNid, 0, [] { record(kMemsetNid); hle_KernelMemset(); });
}

// Fresh memory, every fake and host-side state back to the start.
inline void setup() {
    kit::setup();
    kit::fakes().clear();
    kit::call_log().clear();
    g_log.clear();
    data_tables_reset();
    for (GuestTable t : {guest_crt_table(), guest_inline_table(), guest_data_tables_table(),
                         guest_data_progress_table(), guest_data_commands_table()})
        ASSERT_EQ(psp_register_table(t.rows, t.count), 0);
    install_fakes();
    kit::fill(kFc, 360, 0);
    kit::fill(data_progress::globals::SCRIPT_VAR_0, 1024, 0);
    kit::fill(kPm, 0x800 + 4 * STEP_BLOCK_SIZE, 0);
}

// A call through the dispatcher: callee-saved registers come back and no
// unwind is left behind.
inline uint32_t call(uint32_t address, std::initializer_list<uint32_t> args = {}) {
    for (int r = PSP_S0; r <= PSP_S7; ++r) psp_cpu.gpr[r] = 0x5A000000u + (uint32_t)r;
    psp_cpu.gpr[PSP_FP] = 0x5A0000FEu;
    for (int f = 20; f < 32; ++f) psp_cpu.fpr[f] = (float)(f * 3 + 1);
    const kit::Preserved before = kit::preserved();
    const uint32_t v0 = kit::call(address, args);
    EXPECT_TRUE(kit::preserved() == before) << std::hex << address;
    EXPECT_EQ(psp_cpu.unwind, 0u);
    return v0;
}

// Script global n at 0x187680 + 4n; the controller's step entry i at
// 0x187EA4 + 36i; the game's StageResult i at 0x133088 + 632i.
inline uint32_t sg_at(uint32_t n) { return 0x187680 + 4 * n; }
inline uint32_t sg(uint32_t n) { return psp_read32(sg_at(n)); }
inline void set_sg(uint32_t n, uint32_t v) { psp_write32(sg_at(n), v); }
inline void set_sgs(std::initializer_list<std::pair<uint32_t, uint32_t>> v) {
    for (auto [n, x] : v) set_sg(n, x);
}
inline uint32_t entry(uint32_t i) { return 0x187EA4 + 36 * i; }
inline uint32_t block(uint32_t i) { return 0x133088 + 632 * i; }

} // namespace ck
