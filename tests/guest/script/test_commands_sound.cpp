// Opcodes 216-229 and 237: sound banks, effects and songs through the BGM
// controller, the wait for the sound loads, progress flags and the name
// hash of a script string.
#include "ext_kit.h"
#include "guest/audio/sound/exports.h"
#include "guest/data/progress/exports.h"
#include "guest/system/exports.h"

#include <deque>

namespace {

using namespace xk;

using CommandsSound = Ext;

// Runs each row's opcode once with a single operand at byte 8 and expects exactly one call back.
// The middle number of an F is the operand's width in bytes, and the opcode hands on just that
// many bytes, zero-extended: 0xFFFF arrives as 0xFFFF and not as -1.
TEST_F(CommandsSound, OneCallWithOperandZeroCutToItsWidth) {
    // 65537 is 0x10001, so a one-byte or two-byte operand read from this variable must arrive as
    // 1, while the four-byte operand of 221 passes all of 65537. A missing cut shows up at once in
    // the rows with glob(1).
    psp_write32(data_progress::globals::SCRIPT_VAR_0 + 4 * 1, 65537);
    const struct {
        uint32_t opcode;
        F op;
        Want want;
    } rows[] = {
        {216, {8, 2, imm(0xFFFF)}, {audio_sound::BGM_REQUEST_BANK, {audio_sound::globals::BGM, 0xFFFF}}},
        {216, {8, 2, glob(1)}, {audio_sound::BGM_REQUEST_BANK, {audio_sound::globals::BGM, 1}}},
        {218, {8, 4, imm(0x12345678)}, {audio_sound::PLAY_SYSTEM_SOUND, {audio_sound::globals::BGM, 0x12345678}}},
        {221, {8, 4, glob(1)}, {audio_sound::BGM_CHANGE_SONG, {audio_sound::globals::BGM, 65537}}},
        {221, {8, 4, imm(0)}, {audio_sound::BGM_CHANGE_SONG, {audio_sound::globals::BGM, 0}}},
        {225, {8, 2, glob(1)}, {audio_sound::BGM_CHANGE_SONG, {audio_sound::globals::BGM, 1}}},
        {225, {8, 2, imm(0xFFFF)}, {audio_sound::BGM_CHANGE_SONG, {audio_sound::globals::BGM, 0xFFFF}}},
        {226, {8, 1, imm(0xFF)}, {audio_sound::BGM_STOP, {audio_sound::globals::BGM, 0xFF}}},
        {226, {8, 1, glob(1)}, {audio_sound::BGM_STOP, {audio_sound::globals::BGM, 1}}},
        {227, {8, 2, imm(40)}, {data_progress::SET_FLAG, {data_progress::globals::PROGRESS_MODEL, 40}}},
        {227, {8, 2, glob(1)}, {data_progress::SET_FLAG, {data_progress::globals::PROGRESS_MODEL, 1}}},
        {228, {8, 2, imm(0xFFFF)}, {data_progress::CLEAR_FLAG, {data_progress::globals::PROGRESS_MODEL, 0xFFFF}}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << "opcode " << r.opcode);
        EXPECT_EQ(run_op(r.opcode, 12, {r.op}), 0u);
        expect_calls({r.want});
    }
}

// The wait ends just when the bank update answers 0 and the stream state word is 0 too. Either one
// alone holds the script, and both non-zero stream values tried, 3 and 6, count as busy.
TEST_F(CommandsSound, WaitUntilBanksAndStreamSettle) {
    std::deque<uint32_t> banks;
    answer(audio_sound::UPDATE_BANKS,
           [&](const Call&) { const uint32_t v = banks.front(); banks.pop_front(); return v; });
    const struct {
        uint32_t banks, stream, want;
    } rows[] = {{1, 0, kWait}, {0, 3, kWait}, {0, 6, kWait}, {1, 3, kWait}, {0, 0, kNext}};
    for (const auto& r : rows) {
        // Holds one answer per row because the fake pops one at each call; a second update in the
        // same run would read an empty deque.
        banks = {r.banks};
        psp_write32(audio_sound::globals::STREAM_STATE, r.stream);
        EXPECT_EQ(run_op(217, 8, {}), r.want) << r.banks << " " << r.stream;
        expect_calls({{audio_sound::UPDATE_BANKS, {audio_sound::globals::VOICE_PLAYER}}}); // stepped on every call
    }
}

TEST_F(CommandsSound, SongByFileNameWithTheSoundSetting) {
    // 0x9C has its top bit set, so the expected arguments of 0x9C also prove that the volume byte
    // is read unsigned; a signed read would give 0xFFFFFF9C.
    psp_write8(data_progress::globals::SYSTEM_VOLUME, 0x9C);
    const uint32_t name = text("bgm_title.at3");
    EXPECT_EQ(run_op(224, 10, {{8, 2, imm(name)}}), 0u);
    ASSERT_EQ(g_log.size(), 1u);
    EXPECT_EQ(g_log[0].addr, audio_sound::BGM_START);
    // A string operand is an offset from the start of the script's code, so the callee must
    // receive code() + name. The one volume byte fills two arguments in a row.
    EXPECT_EQ(g_log[0].args,
              (std::array<uint32_t, 8>{audio_sound::globals::BGM, code() + name, 1, 0x9C, 0x9C, 0, 0, 0}));
    EXPECT_EQ(g_names, (std::vector<std::string>{"bgm_title.at3"}));
}

TEST_F(CommandsSound, FlagTestIntoAVariable) {
    for (uint32_t answer_v : {1u, 0u}) {
        recorder(data_progress::TEST_FLAG, answer_v);
        // The filler makes a stored 0 visible: in the round that answers 0, a variable left alone
        // would still read 0xD0D0D0D0.
        psp_write32(data_progress::globals::SCRIPT_VAR_0 + 4 * 10, 0xD0D0D0D0);
        EXPECT_EQ(run_op(229, 12, {{8, 2, imm(0xFFFF)}, {10, 1, glob(10)}}), 0u);
        expect_calls({{data_progress::TEST_FLAG, {data_progress::globals::PROGRESS_MODEL, 0xFFFF}}});
        EXPECT_EQ(global(10), answer_v);
        EXPECT_EQ(run_op(229, 12, {{8, 2, imm(5)}, {10, 1, loc(3)}}), 0u);
        EXPECT_EQ(local(3), answer_v);
        EXPECT_EQ(run_op(229, 12, {{8, 2, imm(5)}, {10, 1, imm(10)}}), 0u);
        EXPECT_EQ(global(10), answer_v);
        // Two runs precede this check, yet one call is expected, so the log describes the latest
        // run alone.
        expect_calls({{data_progress::TEST_FLAG, {data_progress::globals::PROGRESS_MODEL, 5}}});
    }
}

// The hash of "Title Screen" must equal that of "TITLE", so letter case and everything from the
// space on make no difference to it.
TEST_F(CommandsSound, NameHashOfAScriptString) {
    const uint32_t at = text("Title Screen", 0x140);
    EXPECT_EQ(run_op(237, 12, {{8, 1, glob(12)}, {10, 2, imm(at)}}), 0u);
    EXPECT_EQ(global(12), kit::name_hash("TITLE"));
    expect_calls({{sys::NAME_HASH, {code() + at, 0xFFFFFFFF}}});
    text("menu");
    // The string operand is two bytes wide, so the 0x10000 on top is cut off and the offset
    // kStrings is left, where the text "menu" was put.
    psp_write32(data_progress::globals::SCRIPT_VAR_0 + 4 * 13, 0x10000 + kStrings);
    EXPECT_EQ(run_op(237, 12, {{8, 1, imm(12)}, {10, 2, glob(13)}}), 0u);
    EXPECT_EQ(global(12), kit::name_hash("TITLE")) << "a constant destination drops the hash";
    expect_calls({{sys::NAME_HASH, {code() + kStrings, 0xFFFFFFFF}}});
}

} // namespace
