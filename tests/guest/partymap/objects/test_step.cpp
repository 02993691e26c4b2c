// The event step: outcome per kind, the key consumed, and the sounds and
// cues that only a silent mixer lets through.
#include "objects_kit.h"
#include "guest/audio/sound/exports.h"

using namespace pmo;
using ok::kEv;

namespace {

// The three results a caller supplies. step() passes each with noise in the upper half, so a match
// means the low half came back zero-extended.
constexpr uint32_t kDefault = 0xFFFF, kPass = 0x1234, kRefuse = 0x4321;
constexpr uint32_t M1 = 0xFFFFFFFFu;

// What one step left behind: its return value, the status word, the flag byte, and the sounds and
// cues in call order.
struct Outcome {
    uint32_t result, status, flag;
    std::vector<uint32_t> effects;
    std::vector<std::array<uint32_t, 3>> cues;
};

struct Step : ok::ObjectsTest {
    // Runs one step on a fresh event. The flag byte starts at 1, so a 0 afterwards means it was
    // cleared, and the status filler tells a written 0 from no write. The status is read back from
    // the usual address even when another one is passed.
    Outcome step(uint32_t kind, uint32_t param, uint32_t dx, uint32_t dy, uint32_t status_at = ok::kStatus) {
        ok::plant_event(kind, param);
        kit::plant8(ok::kFlagByte, {1});
        kit::plant32(ok::kStatus, {0xEEEEEEEE});
        rk::g_log.clear();
        Outcome o{};
        o.result = rk::call(0x000A293C, {kEv, dx, dy, 0xAB0000 | kDefault, 0xCD0000 | kPass,
                                         0xEF0000 | kRefuse, ok::kFlagByte, status_at});
        o.status = psp_read32(ok::kStatus);
        o.flag = psp_read8(ok::kFlagByte);
        for (const rk::Call& c : rk::calls_to(audio_sound::PLAY_SYSTEM_SOUND)) {
            EXPECT_EQ(c.args[0], audio_sound::globals::BGM);
            o.effects.push_back(c.args[1]);
        }
        // The first cue argument, the avatar, is dropped here; the reaction order test checks it.
        for (const rk::Call& c : rk::calls_to(AVATAR_CUE)) o.cues.push_back({c.args[1], c.args[2], c.args[3]});
        return o;
    }
};

TEST_F(Step, OutcomePerKind) {
    struct Row {
        const char* what;
        uint32_t kind, param, dx, dy, gate, key;
        std::set<uint32_t> flags;
        uint32_t result, status, flag, key_after;
        std::vector<uint32_t> effects;
        std::vector<std::array<uint32_t, 3>> cues;
    };
    // Passing and refusing both clear the flag byte, while the default result leaves it at 1. An
    // unset block reports status 31 yet still returns the default. Keys count by their low half:
    // 0x10002 drops to 0x10001, and 0x10000 is refused as no key. The gate compares the counter's
    // low half with the parameter's low byte, so 0x10002 against 3 is refused with 28.
    const Row rows[] = {
        {"no kind", 0, 0, 1, 0, 0, 1, {}, kDefault, 0, 1, 1, {}, {}},
        {"script event", 4, 0x8000, 1, 0, 0, 1, {}, kDefault, 0, 1, 1, {}, {}},
        {"other kind", 3, 0, 1, 0, 0, 1, {}, kDefault, 0, 1, 1, {}, {}},
        {"gate bits above kind", 0x8001 + 0x1000, 0, 0, 1, 0, 0, {}, kPass, 0, 0, 0,
         {1029u}, {{1138u, 1139u, 56u}}},
        {"block unset", 23, 0x00, 0, 1, 0, 0, {}, kDefault, 31u, 1, 0, {}, {}},
        {"block set", 23, 0x20, 0, 1, 0, 0, {1828u}, kDefault, 0, 1, 0, {}, {}},
        {"passage closed", 22, 1, 0, M1, 0, 0, {}, kRefuse, 25u, 0, 0, {1030u}, {}},
        {"passage other step", 22, 1, 0, 1, 0, 0, {}, kDefault, 0, 1, 0, {}, {}},
        {"passage code 5", 22, 5, 0, M1, 0, 0, {}, kDefault, 0, 1, 0, {}, {}},
        {"lock opens", 2, 0, 1, 0, 0, 1, {}, kPass, 0, 0, 0, {1020u}, {}},
        {"lock opens high key", 2, 0, 1, 0, 0, 0x10002, {}, kPass, 0, 0, 0x10001, {1020u}, {}},
        {"lock no key", 2, 0, 1, 0, 0, 0x10000, {}, kRefuse, 25u, 0, 0x10000, {1030u}, {}},
        {"gate opens", 1, 0x0103, 1, 0, 3, 0, {}, kPass, 0, 0, 0, {1029u},
         {{1138u, 1139u, 56u}}},
        {"gate threshold 0", 1, 0x0100, 1, 0, 0, 0, {}, kPass, 0, 0, 0, {1029u},
         {{1138u, 1139u, 56u}}},
        {"gate low", 1, 3, 1, 0, 0x10002, 0, {}, kRefuse, 28u, 0, 0, {1030u},
         {{1082u, 1083u, 25u}}},
    };
    for (const Row& row : rows) {
        kit::plant32(data_progress::globals::SCRIPT_VAR_72, {row.gate});
        kit::plant32(data_progress::globals::SCRIPT_VAR_74, {row.key});
        ok::g_flags = row.flags;
        const Outcome o = step(row.kind, row.param, row.dx, row.dy);
        EXPECT_EQ(o.result, row.result) << row.what;
        EXPECT_EQ(o.status, row.status) << row.what;
        EXPECT_EQ(o.flag, row.flag) << row.what;
        EXPECT_EQ(psp_read32(data_progress::globals::SCRIPT_VAR_74), row.key_after) << row.what;
        // A gate only reads its counter; unlike the lock's key, nothing is used up.
        EXPECT_EQ(psp_read32(data_progress::globals::SCRIPT_VAR_72), row.gate) << row.what;
        EXPECT_EQ(o.effects, row.effects) << row.what;
        EXPECT_EQ(o.cues, row.cues) << row.what;
        // While a voice sounds: the same outcome, silently.
        kit::plant32(data_progress::globals::SCRIPT_VAR_74, {row.key});
        // Set back to 0 right after the step, because the next row's first run expects its sounds
        // to be heard.
        ok::g_voice = 1;
        const Outcome q = step(row.kind, row.param, row.dx, row.dy);
        ok::g_voice = 0;
        EXPECT_EQ(q.result, row.result) << row.what;
        EXPECT_EQ(q.status, row.status) << row.what;
        EXPECT_EQ(q.flag, row.flag) << row.what;
        EXPECT_EQ(psp_read32(data_progress::globals::SCRIPT_VAR_74), row.key_after) << row.what;
        EXPECT_TRUE(q.effects.empty()) << row.what;
        EXPECT_TRUE(q.cues.empty()) << row.what;
    }
}

// The cue comes before the effect, the voice is asked once, after the
// outcome is settled.
TEST_F(Step, GateReactionOrder) {
    kit::plant32(data_progress::globals::SCRIPT_VAR_72, {5});
    // Counter 5 meets threshold 2, so the gate opens. The full callee list is compared, so an
    // extra voice query or a swapped cue and effect would fail.
    step(1, 2, 1, 0);
    EXPECT_EQ(rk::callees(),
              (std::vector<uint32_t>{audio_sound::ANY_VOICE_SOUNDING, AVATAR_CUE, audio_sound::PLAY_SYSTEM_SOUND}));
    EXPECT_EQ(rk::calls_to(audio_sound::ANY_VOICE_SOUNDING)[0].args[0], audio_sound::globals::VOICE_PLAYER);
    EXPECT_EQ(rk::calls_to(AVATAR_CUE)[0].args[0], ok::kAvatar);
}

TEST_F(Step, KeyIsConsumedOnceThenRefused) {
    kit::plant32(data_progress::globals::SCRIPT_VAR_74, {1});
    EXPECT_EQ(step(2, 0, 0, 1).result, kPass);
    EXPECT_EQ(psp_read32(data_progress::globals::SCRIPT_VAR_74), 0u);
    // The key word is not planted again, so this step meets the 0 left by the first one and is
    // refused.
    const Outcome again = step(2, 0, 0, 1);
    EXPECT_EQ(again.result, kRefuse);
    EXPECT_EQ(again.status, 25u);
}

TEST_F(Step, NoStatusAddressWritesNoStatus) {
    // The passage still refuses and clears the flag byte. The filler in the status word shows that
    // only the status write was skipped.
    const Outcome o = step(22, 1, 0, M1, 0);
    EXPECT_EQ(o.result, kRefuse);
    EXPECT_EQ(o.flag, 0u);
    EXPECT_EQ(o.status, 0xEEEEEEEEu);
}

} // namespace
