// The exit and power callbacks: their installation through fake firmware
// handlers, the exit request, the power-event flag and its accessors.
#include "guest/register.h"
#include "guest/shell/shell.h"
#include "guest_kit.h"
#include "shell_kit.h"

#include <gtest/gtest.h>

namespace {

// Each test calls guest code by address with planted registers and memory, then checks the return
// value, the stored words and the firmware calls that came out. Those calls land in fakes that log
// their arguments and answer with results the test chose beforehand. The installers at 0x1C3D0 and
// 0x1C468 hand the firmware the entries 0x1C448 and 0x1C4F4, which other tests then call directly.
// The shared state is the two id words in the game object and the event word at SHELL_POWER_EVENT.
constexpr uint32_t NID_CREATE_CALLBACK = 0xE81CAF8F;
constexpr uint32_t NID_REGISTER_EXIT = 0x4AC57943;
constexpr uint32_t NID_EXIT_GAME = 0x05572A5F;
constexpr uint32_t NID_POWER_REGISTER = 0x04B7766E;

constexpr uint32_t kExitId = GAME_APP + GAME_EXIT_CALLBACK;
constexpr uint32_t kPowerId = GAME_APP + GAME_POWER_CALLBACK;

// The fakes capture `this` and read the result fields when they are called, so a test can change
// them for each case without installing the fakes again.
struct CallbackTest : ::testing::Test {
    uint32_t create_result = 0, register_result = 0;
    uint32_t power_id_at_create = 0; // the id word while the firmware creates
    kit::Fake* create = nullptr;
    kit::Fake* register_exit = nullptr;
    kit::Fake* register_power = nullptr;
    kit::Fake* exit_game = nullptr;

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(shell_kit::setup());
        create = &kit::fake_nid(NID_CREATE_CALLBACK, 0, [this] {
            // Sampled inside the call because the installer overwrites this word with the new id
            // as soon as the create returns.
            power_id_at_create = psp_read32(kPowerId);
            psp_cpu.gpr[PSP_V0] = create_result;
        });
        register_exit = &kit::fake_nid(NID_REGISTER_EXIT, 0, [this] { psp_cpu.gpr[PSP_V0] = register_result; });
        // Both registration fakes answer with the same field, which works because each installer
        // reaches just one of them.
        register_power = &kit::fake_nid(NID_POWER_REGISTER, 0, [this] { psp_cpu.gpr[PSP_V0] = register_result; });
        exit_game = &kit::fake_nid(NID_EXIT_GAME);
        // Eight bytes cover both id words, so a word that an installer leaves alone still reads
        // 0xEEEEEEEE.
        kit::fill(kExitId, 8, 0xEE);
    }

};

// The id is judged as a signed number: 0x80020190 has bit 31 set, so like 0 it is stored but not
// registered. The installer returns 1 only when the registration also gives a non-negative result,
// so 0x40003 answered by 0x80000001 yields 0.
TEST_F(CallbackTest, ExitCallbackIsRegisteredOnlyWithAPositiveId) {
    struct Case {
        uint32_t id, registered;
        bool registers;
        uint32_t v0;
    };
    static const Case cases[] = {
        {0x40000, 0, true, 1},
        {0x40003, 0x80000001, true, 0}, // registration refused
        {0, 0, false, 0},
        {0x80020190, 0, false, 0},      // no free callback slot
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << "id 0x" << c.id);
        // The call logs outlive a case, and the counts below hold only if each case starts with
        // empty ones.
        create->calls.clear();
        register_exit->calls.clear();
        create_result = c.id;
        register_result = c.registered;
        EXPECT_EQ(shell_kit::checked_call(0x1C3D0, {GAME_APP}), c.v0);
        ASSERT_EQ(create->calls.size(), 1u);
        EXPECT_EQ(create->calls[0].args[0], 0xE6C90u);
        EXPECT_EQ(create->calls[0].args[1], 0x1C448u);
        EXPECT_EQ(create->calls[0].args[2], 0u);
        EXPECT_EQ(psp_read32(kExitId), c.id);
        EXPECT_EQ(psp_read32(kPowerId), 0xEEEEEEEEu);
        // Fatal on a mismatch, because the next check indexes the first logged call.
        ASSERT_EQ(register_exit->calls.size(), c.registers ? 1u : 0u);
        if (c.registers) {
            EXPECT_EQ(register_exit->calls[0].args[0], c.id);
        }
    }
}

TEST_F(CallbackTest, ExitCallbackAsksTheFirmwareToEndTheGame) {
    // A leftover in v0 that differs from the expected 0, which the callback therefore has to
    // produce itself.
    psp_cpu.gpr[PSP_V0] = 0x1234;
    EXPECT_EQ(shell_kit::checked_call(0x1C448, {1, 0, 0}), 0u);
    EXPECT_EQ(exit_game->calls.size(), 1u);
}

// Unlike the exit installer, this one returns 0 for success and hands a negative code back
// unchanged, whether it came from the create or from the registration. A positive answer such as 5
// is folded to 0.
TEST_F(CallbackTest, PowerCallbackInstallationClearsTheFlagAndReportsFailures) {
    struct Case {
        uint32_t id, registered;
        bool registers;
        uint32_t v0;
    };
    static const Case cases[] = {
        {0x40001, 0, true, 0},
        {0x40001, 5, true, 0},                   // a slot number: still success
        {0x40001, 0x800200D2, true, 0x800200D2}, // slot taken
        {0x80020190, 0, false, 0x80020190},      // not created
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << "id 0x" << c.id << " reg 0x" << c.registered);
        create->calls.clear();
        register_power->calls.clear();
        // Planting a non-zero event before each case shows that the flag is cleared even when the
        // create fails.
        kit::plant32(SHELL_POWER_EVENT, {SHELL_POWER_RESUMED});
        create_result = c.id;
        register_result = c.registered;
        EXPECT_EQ(shell_kit::checked_call(0x1C468, {GAME_APP}), c.v0);
        EXPECT_EQ(psp_read32(SHELL_POWER_EVENT), 0u);
        ASSERT_EQ(create->calls.size(), 1u);
        EXPECT_EQ(create->calls[0].args[0], 0xE6C9Cu);
        EXPECT_EQ(create->calls[0].args[1], 0x1C4F4u);
        EXPECT_EQ(create->calls[0].args[2], 0u);
        // The installer writes -1 to the id word before it asks for the callback. From the second
        // case on the word would otherwise still hold the previous id.
        EXPECT_EQ(power_id_at_create, 0xFFFFFFFFu);
        EXPECT_EQ(psp_read32(kPowerId), c.id);
        EXPECT_EQ(psp_read32(kExitId), 0xEEEEEEEEu);
        ASSERT_EQ(register_power->calls.size(), c.registers ? 1u : 0u);
        if (c.registers) {
            // The id is the second argument here, after a constant 0, whereas the exit
            // registration takes it first.
            EXPECT_EQ(register_power->calls[0].args[0], 0u);
            EXPECT_EQ(register_power->calls[0].args[1], c.id);
        }
    }
}

TEST_F(CallbackTest, PowerCallbackKeepsTheLatestEvent) {
    struct Case {
        uint32_t before, bits, after;
    };
    // The two bits are tested one after the other and the later store wins, so 0x00050000 writes 1
    // and then 2. 0xFFFAFFFF is the complement of 0x00050000: every other bit is set and the flag
    // stays 0.
    static const Case cases[] = {
        {0, 0x00010000, 1},
        {0, 0x00040000, 2},
        {0, 0x00050000, 2}, // both at once: the resume wins
        {1, 0x00040000, 2},
        {2, 0x00010000, 1},
        {1, 0x00000080, 1}, // other events leave the flag alone
        {2, 0x00020000, 2},
        {0, 0xFFFAFFFF, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << "bits 0x" << c.bits);
        kit::plant32(SHELL_POWER_EVENT, {c.before});
        psp_cpu.gpr[PSP_V0] = 0x1234;
        EXPECT_EQ(shell_kit::checked_call(0x1C4F4, {1, c.bits, 0}), 0u);
        EXPECT_EQ(psp_read32(SHELL_POWER_EVENT), c.after);
    }
}

// The read at 0x1C530 is repeated because a read that consumed the event would give 0 the second
// time.
TEST_F(CallbackTest, ReadingTheFlagLeavesItAndOnlyClearingResetsIt) {
    kit::plant32(SHELL_POWER_EVENT, {SHELL_POWER_SUSPEND});
    EXPECT_EQ(shell_kit::checked_call(0x1C530, {}), 1u);
    EXPECT_EQ(shell_kit::checked_call(0x1C530, {}), 1u);
    shell_kit::checked_call(0x1C53C, {});
    EXPECT_EQ(psp_read32(SHELL_POWER_EVENT), 0u);
    EXPECT_EQ(shell_kit::checked_call(0x1C530, {}), 0u);
}

// Further entries continue from the registers and the 16-byte frame the
// function laid out: s0 at sp+0, ra at sp+4 (ra at sp+0 without s0).
TEST_F(CallbackTest, FurtherEntriesContinueFromRegistersAndFrame) {
    struct Case {
        uint32_t entry;
        uint32_t v0;
        bool saves_s0;
        uint32_t want_v0;
        uint32_t exit_registrations;
    };
    // The entry fixes what v0 means. At 0x1C3F8 it is the create's result, so 0x40005 is stored,
    // registered once and answered with 1; at 0x1C418 it is the registration's result, so
    // 0x80000000 gives 0 with no further call.
    static const Case cases[] = {
        {0x1C3F8, 0x40005, true, 1, 1},          // after the create: register it
        {0x1C3F8, 0, true, 0, 0},
        {0x1C418, 0x80000000, true, 0, 0},      // after the registration
        {0x1C418, 0, true, 1, 0},
        {0x1C434, 7, true, 0, 0},
        {0x1C458, 7, false, 0, 0},
        {0x1C4B8, 3, true, 0, 0},
        {0x1C4D4, 0x80020190, true, 0x80020190, 0},
        {0x1C4E4, 0x800201A2, true, 0x800201A2, 0},
    };
    constexpr uint32_t kFrame = kit::kStackTop - 16;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << "entry 0x" << c.entry << " v0 0x" << c.v0);
        register_exit->calls.clear();
        register_result = 0;
        kit::plant32(SHELL_POWER_EVENT, {0});
        // The saved s0 differs from the live GAME_APP, so finding 0x5A5A0000 afterwards proves
        // that the epilogue reloaded it from the frame.
        kit::plant32(kFrame, c.saves_s0 ? std::initializer_list<uint32_t>{0x5A5A0000, 0} : std::initializer_list<uint32_t>{0});
        psp_cpu.gpr[PSP_SP] = kFrame;
        psp_cpu.gpr[PSP_S0] = GAME_APP;
        psp_cpu.gpr[PSP_V0] = c.v0;
        EXPECT_EQ(kit::call(c.entry), c.want_v0);
        EXPECT_EQ(kit::reg(PSP_SP), kit::kStackTop);
        EXPECT_EQ(kit::reg(PSP_RA), 0u);
        if (c.saves_s0) {
            EXPECT_EQ(kit::reg(PSP_S0), 0x5A5A0000u);
        }
        EXPECT_EQ(register_exit->calls.size(), c.exit_registrations);
        // Of the entries listed, this one lies before the store of the exit id, so v0 must end up
        // in that word.
        if (c.entry == 0x1C3F8) {
            EXPECT_EQ(psp_read32(kExitId), c.v0);
        }
    }
    // The power callback's second test finds its mask in a0.
    psp_cpu.gpr[PSP_SP] = kit::kStackTop;
    // 0x40000 & 0x50000 is non-zero, so 2 is stored. The entry at 0x1C528 lies past that store and
    // leaves the planted 1 alone, although its arguments would match too.
    EXPECT_EQ(kit::call(0x1C514, {0x40000, 0x50000}), 0u);
    EXPECT_EQ(psp_read32(SHELL_POWER_EVENT), 2u);
    kit::plant32(SHELL_POWER_EVENT, {1});
    EXPECT_EQ(kit::call(0x1C528, {0x40000, 0x40000}), 0u);
    EXPECT_EQ(psp_read32(SHELL_POWER_EVENT), 1u);
}

} // namespace
