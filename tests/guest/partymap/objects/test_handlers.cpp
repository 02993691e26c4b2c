// The warp, collectible and script handlers, reached through the kind
// dispatch: positions, map numbers, flags, statuses, requests and results.
#include "objects_kit.h"
#include "guest/audio/sound/exports.h"
#include "guest/crt/exports.h"
#include "guest/data/progress/exports.h"
#include "guest/script/exports.h"

#include <optional>

using namespace pmo;
using ok::kEv;

namespace {

// Two distinct values passed as arguments to the dispatch; comparing the result with them shows
// which of the two answers a handler chose.
constexpr uint32_t kTile = 0x2345, kPass = 0x0777;
constexpr uint32_t kWarps[7] = {0x000A3C3C, 0x000A3CE4, 0x000A3D7C, 0x000A3E18, 0x000A3EB4, 0x000A3F50, 0x000A3FEC};
constexpr uint32_t kItems[6] = {0x000A40F8, 0x000A4180, 0x000A4214, 0x000A42A8, 0x000A433C, 0x000A43D0};

struct Handlers : ok::ObjectsTest {
    uint32_t running = 0;
    void SetUp() override {
        ok::ObjectsTest::SetUp();
        // Kinds 3..9 the warps, 10..15 the collectibles, 16 fixed script,
        // 17 script event.
        for (uint32_t i = 0; i < 7; ++i) kit::plant32(HANDLERS + 4 * i, {kWarps[i]});
        // The table begins at kind 3, so a kind's word sits at index kind - 3: kind 10 at 7, kind
        // 15 at 12.
        for (uint32_t i = 0; i < 6; ++i) kit::plant32(HANDLERS + 4 * (7 + i), {kItems[i]});
        // Two neighbouring words are planted at once: index 13 serves kind 16 and index 14 serves
        // kind 17.
        kit::plant32(HANDLERS + 4 * 13, {0x000A3AAC, 0x000A3B40});
        rk::answer(data_progress::SET_FLAG, [](const rk::Call&) { return 0u; });
        rk::answer(data_progress::CLEAR_FLAG, [](const rk::Call&) { return 0u; });
        // Captures the fixture rather than a value, so a test can change `running` between
        // dispatches without registering the answer again.
        rk::answer(script::ANY_SCRIPT_RUNNING, [this](const rk::Call&) { return running; });
        rk::answer(script::START_SCRIPT, [](const rk::Call&) { return 0u; });
        ok::answer_real(guest_crt_table(), crt::SPRINTF);
        kit::plant32(data_progress::globals::SCRIPT_VAR_54, {0xEEEEEEEE, 0xEEEEEEEE, 0xEEEEEEEE});
    }
    // Plants the event first and then overwrites its map, flags and the status word, so each
    // dispatch starts from the same state. The log is cleared and the snapshot taken last, which
    // keeps the setup out of both. A status_at of 0 passes a null status pointer.
    uint32_t dispatch(uint32_t kind, uint32_t param, uint32_t allow = 1, uint32_t status_at = ok::kStatus) {
        ok::plant_event(kind, param);
        kit::plant8(kEv + EV_MAP, {9});
        // Bits 0x01 and 0x02 and the top 0x40000000 are already set, which shows that a handler
        // adds its bit to the word instead of replacing it.
        kit::plant32(kEv + EV_FLAGS, {0x40000003});
        // Planted at the usual place even when status_at is 0, so the null case can check that
        // this word stays as it was.
        kit::plant32(ok::kStatus, {0xEEEEEEEE});
        kit::plant32(data_progress::globals::SCRIPT_VAR_55, {0xEEEEEEEE});
        rk::g_log.clear();
        record.emplace(kEv, EV_SIZE, kit::Fields{{EV_MAP, 1}, {EV_KIND, 4}, {EV_AVATAR, 4}, {EV_FLAGS, 4}});
        return rk::call(0x000A3A40, {kEv, allow, kTile, kPass, 0, status_at});
    }
    std::optional<kit::Untouched> record; // the event record as the last dispatch found it
    std::vector<uint32_t> effects() {
        std::vector<uint32_t> out;
        for (const rk::Call& c : rk::calls_to(audio_sound::PLAY_SYSTEM_SOUND)) out.push_back(c.args[1]);
        return out;
    }
    // Gives the three cue arguments, or an empty vector when no cue was asked for. More than one
    // cue call fails the expectation.
    std::vector<uint32_t> cue() {
        const auto c = rk::calls_to(AVATAR_CUE);
        if (c.empty()) return {};
        EXPECT_EQ(c.size(), 1u);
        return {c[0].args[1], c[0].args[2], c[0].args[3]};
    }
};

// The parameter packs the target as two bytes, x high and y low: 0x0A03 gives (10, 3). The first
// warp kind keeps the event's map 9, while kinds 4 to 9 write maps 0 to 5.
TEST_F(Handlers, WarpsMoveThePartyAndAnswerThePassCode) {
    for (uint32_t w = 0; w < 7; ++w) {
        for (uint32_t voice : {0u, 1u}) {
            ok::g_voice = voice;
            EXPECT_EQ(dispatch(3 + w, 0x0A03), kPass) << w;
            EXPECT_EQ(psp_read_f32(kEv + EV_POS_X), 10.0f);
            EXPECT_EQ(psp_read_f32(kEv + EV_POS_Y), 3.0f);
            EXPECT_EQ(psp_read8(kEv + EV_MAP), w == 0 ? 9u : w - 1) << w;
            // The added 0x04 is the request bit that gives certain kinds their placement layer in
            // the next layout pass.
            EXPECT_EQ(psp_read32(kEv + EV_FLAGS), 0x40000003u | 0x04u);
            EXPECT_TRUE(record->only({{EV_POS_X, 8}, {EV_MAP, 1}, {EV_FLAGS, 4}})) << w;
            EXPECT_EQ(psp_read32(ok::kStatus), 27u);
            // A sounding voice suppresses the effect, but the cue below is expected with or
            // without one.
            EXPECT_EQ(effects(), voice ? std::vector<uint32_t>() : std::vector<uint32_t>(1, 1023u)) << w;
            const std::vector<uint32_t> voiced = {1153u, 1154u, 64u};
            EXPECT_EQ(cue(), w == 0 ? voiced : std::vector<uint32_t>()) << w;
        }
    }
    ok::g_voice = 0;
    // The null status pointer changes neither the result nor the move. 0xFFFF also shows that the
    // coordinate bytes are unsigned: 255, not -1.
    EXPECT_EQ(dispatch(5, 0xFFFF, 1, 0), kPass);
    EXPECT_EQ(psp_read_f32(kEv + EV_POS_X), 255.0f);
    EXPECT_EQ(psp_read_f32(kEv + EV_POS_Y), 255.0f);
    EXPECT_EQ(psp_read32(ok::kStatus), 0xEEEEEEEEu);
}

// Each group owns a run of 63 flags, so the flag is parameter + 63 * group: parameter 5 gives flag
// 5 in group 0, 68 in group 1 and 320 in group 5.
TEST_F(Handlers, CollectiblesSetTheirGroupsFlag) {
    for (uint32_t g = 0; g < 6; ++g) {
        for (uint32_t voice : {0u, 1u}) {
            ok::g_voice = voice;
            EXPECT_EQ(dispatch(10 + g, 5), kPass) << g;
            // An assertion, because the lines below index the first call and could not go on
            // without one.
            ASSERT_EQ(rk::calls_to(data_progress::SET_FLAG).size(), 1u);
            EXPECT_EQ(rk::calls_to(data_progress::SET_FLAG)[0].args[0], data_progress::globals::PROGRESS_MODEL);
            EXPECT_EQ(rk::calls_to(data_progress::SET_FLAG)[0].args[1], 5 + 63 * g) << g;
            EXPECT_EQ(psp_read16(kEv + EV_SAVED_PARAM), 5u);
            EXPECT_EQ(psp_read16(kEv + EV_SAVED_GROUP), g);
            EXPECT_EQ(psp_read32(kEv + EV_FLAGS), 0x40000003u | 0x20u);
            // The four bytes from EV_SAVED_PARAM take in both saved halfwords, the parameter and
            // the group.
            EXPECT_TRUE(record->only({{EV_SAVED_PARAM, 4}, {EV_FLAGS, 4}})) << g;
            EXPECT_EQ(psp_read32(ok::kStatus), 0xEEEEEEEEu);
            EXPECT_EQ(cue(), (std::vector<uint32_t>{1140u, 1141u, 57u}));
            EXPECT_EQ(effects(), voice ? std::vector<uint32_t>() : std::vector<uint32_t>(1, 1022u)) << g;
        }
    }
    // The parameter 0xFFFF counts as -1 here: 63 * 5 - 1 = 314, not 65850.
    dispatch(15, 0xFFFF);
    EXPECT_EQ(rk::calls_to(data_progress::SET_FLAG)[0].args[1], 314u);
}

// A start needs a nonzero allow argument and no running script. When either fails, the tile value
// comes back and the script variable and status keep their markers.
TEST_F(Handlers, FixedScriptNeedsTheAllowByteAndNoScript) {
    struct Row { uint32_t allow, running; bool starts; };
    for (const Row& row : {Row{1, 0, true}, Row{0, 0, false}, Row{1, 1, false}}) {
        running = row.running;
        ok::g_voice = 1; // never asked
        EXPECT_EQ(dispatch(16, 0x0042, row.allow), row.starts ? kPass : kTile);
        EXPECT_EQ(psp_read32(data_progress::globals::SCRIPT_VAR_55), row.starts ? 0x42u : 0xEEEEEEEEu);
        EXPECT_EQ(psp_read32(ok::kStatus), row.starts ? 24u : 0xEEEEEEEEu);
        EXPECT_EQ(rk::calls_to(script::START_SCRIPT).size(), row.starts ? 1u : 0u);
        if (row.starts) {
            // The event's parameter is not part of the script number; it reaches the script
            // through SCRIPT_VAR_55.
            EXPECT_EQ(rk::calls_to(script::START_SCRIPT)[0].args[1], 0x000F0004u);
            EXPECT_EQ(cue(), (std::vector<uint32_t>{1118u, 1119u, 43u}));
            // The effect plays although g_voice is 1, unlike the warps and collectibles, which
            // fall silent then.
            EXPECT_EQ(effects(), std::vector<uint32_t>(1, 1020u));
        } else {
            EXPECT_TRUE(effects().empty());
        }
        EXPECT_TRUE(rk::calls_to(audio_sound::ANY_VOICE_SOUNDING).empty());
    }
}

// Numbers strictly between 10000 and 30000 start a script, given the allow argument and no running
// script. The rows that clear the flag have a number outside that range, no running script, and
// the scene's state and request both at 4; the allow argument does not matter there, as the 10000
// row shows.
TEST_F(Handlers, ScriptEventByNumber) {
    struct Row {
        uint32_t number, kind, allow, running, state, requested;
        bool starts, clears;
        // The thousands and ten-thousands digits of the number: 21005 gives 1 and 2, 10001 gives 0
        // and 1.
        uint32_t digit, tens;
    };
    const Row rows[] = {
        {21005, 0x8011, 1, 0, 0, 0, true, false, 1, 2},   {10001, 0x0011, 1, 0, 0, 0, true, false, 0, 1},
        {29999, 0x8011, 1, 0, 0, 0, true, false, 9, 2},   {15000, 0x8011, 0, 0, 0, 0, false, false, 0, 0},
        {15000, 0x8011, 1, 1, 0, 0, false, false, 0, 0},  {10000, 0x8011, 0, 0, 4, 4, false, true, 0, 0},
        {30000, 0x0011, 1, 0, 4, 4, false, true, 0, 0},   {5, 0x8011, 1, 0, 4, 5, false, false, 0, 0},
        {30000, 0x8011, 1, 1, 4, 4, false, false, 0, 0},
    };
    for (const Row& row : rows) {
        running = row.running;
        kit::plant32(shell::globals::SCENE_HOLDER_LEVEL, {2});
        // The level of 2 planted above goes with the word 8 bytes in, index 2 of the holder's
        // words; the requested state has the same layout.
        kit::plant32(shell::globals::SCENE_HOLDER + 8, {row.state});
        kit::plant32(shell::globals::SCENE_HOLDER_REQUESTED + 8, {row.requested});
        kit::plant32(data_progress::globals::SCRIPT_VAR_54, {0xEEEEEEEE, 0xEEEEEEEE, 0xEEEEEEEE});
        ok::plant_event(row.kind, 0x42);
        kit::plant16(kEv + EV_NUMBER, {(uint16_t)row.number});
        // Bit 0x02 starts clear here, unlike in dispatch(), so that the handler setting it can be
        // seen.
        kit::plant32(kEv + EV_FLAGS, {0x40000000});
        rk::g_log.clear();
        // The tile value is the answer even when a script starts, in contrast to the fixed script
        // handler.
        EXPECT_EQ(rk::call(0x000A3A40, {kEv, row.allow, kTile, kPass, 0, ok::kStatus}), kTile) << row.number;
        // Kind bit 0x8000 asks for the raise whether or not a script starts; the dispatch still
        // reads 0x8011 as kind 17.
        EXPECT_EQ(psp_read32(kEv + EV_FLAGS), 0x40000000u | ((row.kind & 0x8000) ? 0x02u : 0)) << row.number;
        const auto starts = rk::calls_to(script::START_SCRIPT);
        EXPECT_EQ(starts.size(), row.starts ? 1u : 0u) << row.number;
        if (row.starts) {
            EXPECT_EQ(psp_read32(data_progress::globals::SCRIPT_VAR_55), 0x42u);
            EXPECT_EQ(psp_read32(data_progress::globals::SCRIPT_VAR_56), row.digit) << row.number;
            EXPECT_EQ(psp_read32(data_progress::globals::SCRIPT_VAR_54), row.tens) << row.number;
        } else {
            EXPECT_EQ(psp_read32(data_progress::globals::SCRIPT_VAR_55), 0xEEEEEEEEu) << row.number;
        }
        const auto clears = rk::calls_to(data_progress::CLEAR_FLAG);
        EXPECT_EQ(clears.size(), row.clears ? 1u : 0u) << row.number;
        if (row.clears) {
            EXPECT_EQ(clears[0].args[1], 643u);
        }
    }
}

} // namespace
