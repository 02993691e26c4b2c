// Opcode 238: the routines reached through a planted selector table, each
// in the handler's 16-byte frame, against fakes of the scene, the list
// source, the sound and the flow; and the leave-for-another-executable
// routine, whose idle loop after the firmware call keeps yielding.
#include "ext_kit.h"
#include "guest/audio/sound/exports.h"
#include "guest/data/tables/exports.h"
#include "guest/flow/exports.h"
#include "guest/multiplayer/draw/exports.h"
#include "guest/ui/list_sources/exports.h"

#include <atomic>
#include <csignal>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace xk;

// The firmware call that the forked child replaces with a fake, so the last test can read its
// arguments without running any firmware.
constexpr uint32_t kLoadExecNid = 0xBD2F1094;
// A made-up page address; the list source is faked, so only the pointer value handed to it
// matters.
constexpr uint32_t kPage = 0x08BD0000;

// The module's table, in an order of its own: selector i names kRoutines[i].
constexpr uint32_t kRoutines[SC_EXT_COUNT] = {
    0x389A0, 0x3896C, 0x3892C, 0x388E8, 0x3889C, 0x38864, 0x38834, 0x38800,
    0x387BC, 0x3876C, 0x386FC, 0x3869C, 0x3863C, 0x38614, 0x389D4, 0x388D0,
};
// Finds the selector by searching kRoutines, so tests can name a routine by address whatever the
// table order. For example 0x3892C gives selector 2. An unknown address records a failure but
// still returns 0, so the caller goes on and runs selector 0, which is 0x389A0.
uint32_t selector_of(uint32_t routine) {
    for (uint32_t i = 0; i < SC_EXT_COUNT; ++i)
        if (kRoutines[i] == routine) return i;
    ADD_FAILURE() << std::hex << routine;
    return 0;
}

// Fixture that plants the selector table and a voice fake before each test. Tests steer the fake
// through sounding and read back what it was given through voice_arg.
class CommandsExtended : public Ext {
protected:
    void SetUp() override {
        Ext::SetUp();
        for (uint32_t i = 0; i < SC_EXT_COUNT; ++i) psp_write32(SC_EXT_TABLE + 4 * i, kRoutines[i]);
        // The fake captures this, so a test can change sounding between runs without installing
        // the answer again. args[0] is the player, which makes args[1] the second register.
        answer(audio_sound::ANY_VOICE_SOUNDING, [this](const Call& c) {
            voice_arg = c.args[1];
            return sounding;
        });
    }
    // Runs the routine with operands 1 and 2.
    uint32_t ext(uint32_t routine, Opnd op1 = imm(0), Opnd op2 = imm(0)) {
        // The selector sits at offset 8 and the two operands at 12 and 16, each four bytes wide,
        // which makes the command 20 bytes long.
        return run_op(238, 20, {{8, 4, imm(selector_of(routine))}, {12, 4, op1}, {16, 4, op2}});
    }
    uint32_t voice_arg = 0, sounding = 0;
};

// Reads an actor's stance byte by zero-based index, while the script operands count from 1: script
// actor 18 is stance(17).
uint32_t stance(uint32_t actor) {
    return psp_read8(kMp + multiplayer_scene::multiplayer_scene::ACTORS +
                     multiplayer_scene::multiplayer_scene::ACTOR_SIZE * actor + multiplayer_draw::player_actor::STANCE);
}

TEST_F(CommandsExtended, SelectorsPastTheTableDoNothing) {
    // Snapshot of the runner from SR_CODE onwards, compared after the runs to show that a selector
    // past the table changes none of it.
    const auto runner = kit::bytes(kRunner + SR_CODE, SR_BYTES - SR_CODE);
    // 16 is the first selector past the table. 0x80000000 would pass a signed upper bound, and
    // 0x00010003 would pick entry 3 if only its low 16 bits were kept.
    for (uint32_t sel : {16u, 17u, 0xFFFFFFFFu, 0x80000000u, 0x00010003u}) {
        EXPECT_EQ(run_op(238, 20, {{8, 4, imm(sel)}, {12, 4, imm(0)}}), 0u) << sel;
        EXPECT_TRUE(g_log.empty());
        EXPECT_EQ(pc(), next_pc(20));
    }
    // The selector can also come from a variable; 0x110 is 272, again past the 16 entries.
    psp_write32(data_progress::globals::SCRIPT_VAR_0 + 4 * 1, 0x110);
    EXPECT_EQ(run_op(238, 20, {{8, 4, glob(1)}}), 0u);
    EXPECT_EQ(kit::bytes(kRunner + SR_CODE, SR_BYTES - SR_CODE), runner);
    // The common exit through the table: nothing either.
    EXPECT_EQ(ext(0x389D4), 0u);
    EXPECT_TRUE(g_log.empty());
    EXPECT_EQ(ext(0x3876C), 0u);
    EXPECT_TRUE(g_log.empty());
}

TEST_F(CommandsExtended, ActorRoutinesOnTheMultiplayerSlots) {
    kit::fill(kMp + multiplayer_scene::multiplayer_scene::ACTORS, multiplayer_scene::multiplayer_scene::ACTOR_SIZE * 18,
              0);
    // The operand is one-based, so 1 writes index 0 and 18 writes index 17, the last of the
    // cleared actors. This routine stores stance 1, the next one stance 4.
    EXPECT_EQ(ext(0x3863C, imm(1)), 0u);
    EXPECT_EQ(stance(0), 1u);
    EXPECT_EQ(ext(0x3869C, imm(2)), 0u);
    EXPECT_EQ(stance(1), 4u);
    EXPECT_EQ(ext(0x3869C, imm(18)), 0u);
    EXPECT_EQ(stance(17), 4u);
    // Slot 0 and 19, or another scene: nothing written.
    const auto actors = kit::bytes(
        kMp + multiplayer_scene::multiplayer_scene::ACTORS - multiplayer_scene::multiplayer_scene::ACTOR_SIZE,
        multiplayer_scene::multiplayer_scene::ACTOR_SIZE * 20);
    EXPECT_EQ(ext(0x3863C, imm(0)), 0u);
    EXPECT_EQ(ext(0x3863C, imm(19)), 0u);
    // All ones is refused like 0 and 19, which brings the count to three.
    EXPECT_EQ(ext(0x3869C, imm(0xFFFFFFFF)), 0u);
    EXPECT_EQ(refusals(SC_REFUSE_ACTOR), 3u);
    in_scene(shell::scene_holder::ID_PARTY_MAP);
    // The current scene still points at the same memory, so the scene id is the only thing that
    // keeps actor 3 from being written.
    psp_write32(shell::globals::CURRENT_SCENE, kMp);
    EXPECT_EQ(ext(0x3863C, imm(3)), 0u);
    EXPECT_EQ(kit::bytes(
                  kMp + multiplayer_scene::multiplayer_scene::ACTORS - multiplayer_scene::multiplayer_scene::ACTOR_SIZE,
                  multiplayer_scene::multiplayer_scene::ACTOR_SIZE * 20),
              actors);
    // The slot read: slots 0 and 18 read, 19 stores nothing.
    in_scene(shell::scene_holder::ID_MULTIPLAYER);
    // Slot records are 10 bytes apart, so slot 18 is at +180. The value 0x81 has its top bit set
    // and must come back as 0x81, not sign-extended.
    psp_write8(kMp + multiplayer_scene::multiplayer_scene::SLOTS, 0x81);
    psp_write8(kMp + multiplayer_scene::multiplayer_scene::SLOTS + 10 * 18, 0x2C);
    EXPECT_EQ(ext(0x386FC, imm(0), glob(9)), 0u);
    EXPECT_EQ(global(9), 0x81u);
    EXPECT_EQ(ext(0x386FC, imm(18), loc(2)), 0u);
    EXPECT_EQ(local(2), 0x2Cu);
    // With slot 19 the destination variable keeps the 0x81 of the earlier read instead of being
    // zeroed.
    EXPECT_EQ(ext(0x386FC, imm(19), glob(9)), 0u);
    EXPECT_EQ(global(9), 0x81u);
    // Re-selecting actors 0 and 1, in that order.
    EXPECT_EQ(ext(0x38800), 0u);
    // The two actor addresses lie 0xDD4 bytes apart, and the lower one is called first.
    expect_calls({{multiplayer_draw::ACTOR_HOLD_IDLE, {kMp + 0x3108}},
                  {multiplayer_draw::ACTOR_HOLD_IDLE, {kMp + 0x3EDC}}});
    in_scene(4);
    EXPECT_EQ(ext(0x38800), 0u);
    EXPECT_TRUE(g_log.empty());
}

TEST_F(CommandsExtended, WaitingRoutines) {
    psp_write32(kRunner + SR_PAGE, kPage);
    for (uint32_t answer_v : {1u, 0u}) {
        // An answer of 1 makes the command return status 2, which holds the script at this step;
        // an answer of 0 lets it go on with status 0.
        recorder(ui_list_sources::FILE_GROUP_LOAD_STEP, answer_v);
        EXPECT_EQ(ext(0x38614), answer_v ? 2u : 0u);
        expect_calls({{ui_list_sources::FILE_GROUP_LOAD_STEP, {kPage}}});
    }
    // Without a page the routine makes no call and returns 0 rather than 2, so a script cannot
    // wait forever on a page that does not exist. The case is counted as a refusal.
    psp_write32(kRunner + SR_PAGE, 0);
    EXPECT_EQ(ext(0x38614), 0u);
    EXPECT_TRUE(g_log.empty());
    EXPECT_EQ(refusals(SC_REFUSE_MENU_PAGE), 1u);
    for (uint32_t s : {1u, 0u}) {
        sounding = s;
        // Cleared before each run so that a value left from the previous pass cannot satisfy the
        // check below.
        voice_arg = 0;
        EXPECT_EQ(ext(0x38834), s ? 2u : 0u);
        expect_calls({{audio_sound::ANY_VOICE_SOUNDING, {audio_sound::globals::VOICE_PLAYER}}});
        EXPECT_EQ(voice_arg, 1u) << "the a1 = 1 the handler left";
    }
}

TEST_F(CommandsExtended, ScriptJumpsAlwaysOrOnlyInLinkedPlay) {
    EXPECT_EQ(ext(0x38864, imm(0x40)), 0u);
    EXPECT_EQ(pc(), 0x40u);
    // Zero is a valid target too: the operand becomes the new position as it is.
    EXPECT_EQ(ext(0x38864, imm(0)), 0u);
    EXPECT_EQ(pc(), 0u);
    // Every bit except bit 2 is set, so no other bit of the word can cause the jump. The operand
    // is a local that would be refused if it were read.
    psp_write32(flow::globals::FLOW_CONTROLLER, 0xFFFFFFFB);
    EXPECT_EQ(ext(0x389A0, loc(40)), 0u);
    EXPECT_EQ(pc(), next_pc(20));
    EXPECT_EQ(refusals(SC_REFUSE_LOCAL), 0u) << "op1 not read outside linked play";
    // Bit 2 alone is enough to take the jump.
    psp_write32(flow::globals::FLOW_CONTROLLER, 4);
    EXPECT_EQ(ext(0x389A0, imm(0x64)), 0u);
    EXPECT_EQ(pc(), 0x64u);
}

TEST_F(CommandsExtended, SettingsValuesCellAndMenuFlag) {
    recorder(flow::STEP_LEVEL_VALUE, 0xBEEF);
    EXPECT_EQ(ext(0x387BC, glob(30)), 0u);
    expect_calls({{flow::STEP_LEVEL_VALUE, {flow::globals::FLOW_CONTROLLER}}});
    EXPECT_EQ(global(30), 0xBEEFu);
    // The fill starts two bytes early, so the comparison shows exactly three option bytes cleared
    // and the bytes on both sides kept.
    kit::fill(data_progress::globals::KEY_OPTION_BYTES - 2, 8, 0x55);
    EXPECT_EQ(ext(0x3889C), 0u);
    expect_calls({{data_tables::SET_DEFAULT_KEY_LAYOUTS, {data_progress::globals::PROGRESS_MODEL}}});
    EXPECT_EQ(kit::bytes(data_progress::globals::KEY_OPTION_BYTES - 2, 8),
              (std::vector<uint8_t>{0x55, 0x55, 0, 0, 0, 0x55, 0x55, 0x55}));
    EXPECT_EQ(ext(0x388E8), 0u);
    expect_calls({{audio_sound::SET_VOLUME, {audio_sound::globals::STREAM_PLAYER, 0}}});
    // Map 0's cell (48, 40) by its width; past 4,096 cells nothing is written.
    for (auto [width, index] : {std::pair{100u, 4048u}, {49u, 40u * 49 + 48}, {1u, 88u}}) {
        kit::fill(data_progress::globals::MAP_RECORDS, data_progress::progress_model::PARTY_MAP_SIZE, 0);
        psp_write16(data_progress::globals::MAP_RECORDS + 4, width);
        EXPECT_EQ(ext(0x3892C), 0u);
        // Cells are four bytes each after an 8-byte header. The routine writes 0x3D to the second
        // halfword and leaves the first alone.
        EXPECT_EQ(psp_read16(data_progress::globals::MAP_RECORDS + 8 + 4 * index + 2), 0x3Du) << width;
        EXPECT_EQ(psp_read16(data_progress::globals::MAP_RECORDS + 8 + 4 * index), 0u);
    }
    kit::fill(data_progress::globals::MAP_RECORDS, data_progress::progress_model::PARTY_MAP_SIZE + 0x4000, 0);
    // Width 102 gives 40 * 102 + 48 = 4128, past the 4,096 cells. The cleared area reaches 0x4000
    // bytes beyond the record to catch a stray write.
    psp_write16(data_progress::globals::MAP_RECORDS + 4, 102);
    EXPECT_EQ(ext(0x3892C), 0u);
    // Puts the width back to 0 so the whole area can be compared with plain zeros.
    psp_write16(data_progress::globals::MAP_RECORDS + 4, 0);
    EXPECT_EQ(kit::bytes(data_progress::globals::MAP_RECORDS, data_progress::progress_model::PARTY_MAP_SIZE + 0x4000),
              std::vector<uint8_t>(data_progress::progress_model::PARTY_MAP_SIZE + 0x4000, 0));
    EXPECT_EQ(refusals(SC_REFUSE_CELL), 1u);
    // The map menu's byte +0x40.
    kit::fill(kMpMenu, 0x80, 0x11);
    EXPECT_EQ(ext(0x3896C), 0u);
    EXPECT_EQ(psp_read8(kMpMenu + partymap_objects::map_menu::FLAG_40), 0u);
    EXPECT_EQ(psp_read8(kMpMenu + partymap_objects::map_menu::FLAG_40 + 1), 0x11u);
    // Set to 1 so that a wrongful clear shows in the next two cases: no menu pointer, then a valid
    // pointer in another scene. Together they add one refusal.
    psp_write8(kMpMenu + partymap_objects::map_menu::FLAG_40, 1);
    psp_write32(kMp + multiplayer_scene::multiplayer_scene::MAP_MENU, 0);
    EXPECT_EQ(ext(0x3896C), 0u);
    psp_write32(kMp + multiplayer_scene::multiplayer_scene::MAP_MENU, kMpMenu);
    in_scene(shell::scene_holder::ID_PARTY_MAP);
    psp_write32(shell::globals::CURRENT_SCENE, kMp);
    EXPECT_EQ(ext(0x3896C), 0u);
    EXPECT_EQ(psp_read8(kMpMenu + partymap_objects::map_menu::FLAG_40), 1u);
    EXPECT_EQ(refusals(SC_REFUSE_MAP_MENU), 1u);
}

// The firmware call with the module's path, then an idle loop that never
// returns and lets the thread yield at every pass: a forked child shows it
// taking the preemption requests a helper thread raises, again and again.
TEST_F(CommandsExtended, LeaveForAnotherExecutableThenIdleYielding) {
    // The pipe carries three words from the child: the two arguments of the firmware call, then
    // 0x600D once the helper has finished.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(fds[0]);
        // If the loop never takes a request, the helper spins forever too. The alarm then kills
        // the child, and the exit check in the parent fails instead of the test hanging.
        alarm(20);
        const int out = fds[1];
        kit::fake_nid(kLoadExecNid, 0, [out] {
            const uint32_t args[2] = {psp_cpu.gpr[PSP_A0], psp_cpu.gpr[PSP_A1]};
            (void)!write(out, args, sizeof args);
        });
        // The helper raises a request and waits until the guest thread clears it, five times over,
        // so one yield is not enough. It is detached because the main thread never gets to join
        // it.
        std::thread([out] {
            for (uint32_t taken = 0; taken < 5; ++taken) {
                psp_preempt_req.store(1);
                while (psp_preempt_req.load() != 0) std::this_thread::yield();
            }
            const uint32_t done = 0x600D;
            (void)!write(out, &done, sizeof done);
            // Ends the whole process, including the main thread still in the idle loop, without
            // running the test framework's exit handlers in the child.
            _exit(0);
        }).detach();
        run_op(238, 20, {{8, 4, imm(selector_of(0x388D0))}});
        _exit(3); // the loop came back
    }
    // The parent must drop its own write end, or the read loop would never see end of file if the
    // child died early.
    close(fds[1]);
    uint32_t got[3] = {};
    size_t have = 0;
    while (have < sizeof got) {
        // A pipe may deliver fewer bytes than asked for, so reads continue until all 12 have come;
        // end of file or an error stops the loop and fails the size check below.
        const ssize_t n = read(fds[0], reinterpret_cast<char*>(got) + have, sizeof got - have);
        if (n <= 0) break;
        have += (size_t)n;
    }
    close(fds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Exit code 3 would mean the routine returned, and a signal would mean the alarm fired.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    ASSERT_EQ(have, sizeof got);
    EXPECT_EQ(got[0], SC_EXEC_PATH);
    EXPECT_EQ(got[1], 0u);
    EXPECT_EQ(got[2], 0x600Du);
}

} // namespace
