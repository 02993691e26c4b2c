// Shared set-up of the tests of the timed-object owner's routines: the
// inline helpers real, firmware memset real behind a recording fake, a
// PlayContext with its records, an owner pointing at them, and recording
// fakes for the neighbours, reset for every case.
#pragma once

#include "guest/play/scene/timed_owner.h"
#include "guest/register.h"
#include "guest_kit.h"
#include "runtime/hle/game_handlers.h"
#include "guest/play/draw/exports.h"

#include <array>
#include <functional>
#include <map>
#include <vector>

namespace ok {

constexpr uint32_t kMemsetNid = 0xA089ECA4;
constexpr uint32_t kOwner = 0x08860000;
constexpr uint32_t kContext = 0x08900000;
constexpr uint32_t kFlagObject = 0x08870000; // play sub-object [6]
inline uint32_t state_record() { return kContext + PC_STATE; }
inline uint32_t config_record() { return kContext + PC_CONFIG; }

struct Call {
    uint32_t addr;
    std::array<uint32_t, 8> args;
    uint32_t ra;
};
inline std::vector<Call> g_log;
inline std::map<uint32_t, std::function<void(const Call&)>> g_effect;

inline void record(uint32_t addr) {
    Call c{addr, {}, psp_cpu.gpr[PSP_RA]};
    for (size_t i = 0; i < 8; ++i) c.args[i] = psp_cpu.gpr[kit::kArgRegs[i]];
    g_log.push_back(c);
}
inline std::vector<Call> calls_to(uint32_t addr) {
    std::vector<Call> out;
    for (const Call& c : g_log)
        if (c.addr == addr) out.push_back(c);
    return out;
}
// Scratch registers a callee may leave as it likes.
inline void clobber() {
    for (int reg : {PSP_A0, PSP_A1, PSP_A2, PSP_A3, PSP_T0, PSP_T1, PSP_T2, PSP_T3, PSP_T8, PSP_T9})
        psp_cpu.gpr[reg] = 0xDEAD0000u + (uint32_t)reg;
}
// A recording fake whose effect (if any) sets v0; v0 = 0 otherwise.
inline void fake(uint32_t addr) {
    kit::fake(addr, 0, [addr] {
        record(addr);
        const Call c = g_log.back();
        clobber();
        psp_cpu.gpr[PSP_V0] = 0;
        if (g_effect.count(addr)) g_effect[addr](c);
    });
}

// The play-flag test as the play-screen drawing has it: a0's +4 names the
// PlayStateRecord, a1 the word, a2 the mask.
inline void fake_flag_test() {
    kit::fake(play_draw::FLAGS_TEST, 0, [] {
        record(play_draw::FLAGS_TEST);
        const uint32_t R = psp_read32(psp_cpu.gpr[PSP_A0] + 4);
        const uint32_t w = psp_read32(R + PSR_FLAG_WORDS + 4 * psp_cpu.gpr[PSP_A1]);
        const uint32_t mask = psp_cpu.gpr[PSP_A2];
        clobber();
        psp_cpu.gpr[PSP_V0] = (w & mask) != 0 ? 1 : 0;
    });
}

inline void setup() {
    kit::setup();
    kit::retire_fakes();
    g_log.clear();
    g_effect.clear();
    for (GuestTable t : {guest_inline_table(), guest_play_scene2_table()}) {
        ASSERT_EQ(psp_register_table(t.rows, t.count), 0);
    }
    kit::fake_nid(kMemsetNid, 0, [] {
        record(kMemsetNid);
        hle_KernelMemset();
    });
    fake_flag_test();
    // A play: the context published, an owner set up by hand.
    kit::fill(kContext, PLAY_CONTEXT_SIZE, 0);
    psp_write32(PLAY_CONTEXT_PTR, kContext);
    kit::fill(kOwner, play_timed::timed_object_owner::SIZE, 0);
    psp_write32(kOwner + play_timed::timed_object_owner::CONTEXT, kContext);
    psp_write32(kOwner + play_timed::timed_object_owner::STATE, state_record());
    psp_write32(kOwner + play_timed::timed_object_owner::CONFIG, config_record());
    psp_write32(kOwner + play_timed::timed_object_owner::PROGRESS, data_progress::globals::PROGRESS_MODEL);
    psp_write32(kOwner + play_timed::timed_object_owner::FLAGS_OBJECT, kFlagObject);
    psp_write32(kOwner + play_timed::timed_object_owner::CONTEXT2, kContext);
    kit::fill(kFlagObject, 16, 0);
    psp_write32(kFlagObject + 4, state_record());
    psp_write32(data_progress::globals::PROGRESS_MODEL + data_progress::progress_model::FRAME_STEP, 32);
}

// A call through the dispatcher: the registers every function keeps come
// back and no unwind is left behind.
inline uint32_t call(uint32_t address, std::initializer_list<uint32_t> args = {}) {
    for (int r = PSP_S0; r <= PSP_S7; ++r) psp_cpu.gpr[r] = 0x5A000000u + (uint32_t)r;
    const kit::Preserved before = kit::preserved();
    const uint32_t v0 = kit::call(address, args);
    EXPECT_TRUE(kit::preserved() == before) << std::hex << address;
    EXPECT_EQ(psp_cpu.unwind, 0u);
    return v0;
}

class OwnerTest : public ::testing::Test {
protected:
    void SetUp() override { setup(); }
};

} // namespace ok
