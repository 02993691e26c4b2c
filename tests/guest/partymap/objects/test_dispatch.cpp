// The kind dispatch through the module's handler table, its common tail,
// and the signal, flag-block and cue handlers.
#include "objects_kit.h"
#include "guest/audio/sound/exports.h"

using namespace pmo;
using ok::kEv;

namespace {

constexpr uint32_t kTile = 0x2345, kPass = 0x0777;

struct Dispatch : ok::ObjectsTest {
    void SetUp() override {
        ok::ObjectsTest::SetUp();
        // Kind 3 signal A, 4 signal B, 5 flag block, 6..8 the cue handlers,
        // 9 the common tail, 29 signal B; the rest the common tail.
        for (uint32_t k = 3; k <= 29; ++k) kit::plant32(HANDLERS + 4 * (k - 3), {0x000A451C});
        kit::plant32(HANDLERS, {0x000A4088, 0x000A40C0, 0x000A4464, 0x000A44E4, 0x000A44F4, 0x000A4514});
        kit::plant32(HANDLERS + 4 * 26, {0x000A40C0});
    }
    uint32_t dispatch(uint32_t kind, uint32_t param, uint32_t allow = 1, uint32_t flags = 0xFFFFFFFF) {
        ok::plant_event(kind, param);
        kit::plant32(kEv + EV_FLAGS, {flags});
        kit::plant32(ok::kStatus, {0xEEEEEEEE});
        rk::g_log.clear();
        const uint32_t v0 = rk::call(0x000A3A40, {kEv, 0x100 | allow, 0x10000 | kTile, 0x10000 | kPass, 0, ok::kStatus});
        EXPECT_EQ(psp_read32(ok::kStatus), 0xEEEEEEEEu);
        return v0;
    }
    std::vector<uint32_t> effects() {
        std::vector<uint32_t> out;
        for (const rk::Call& c : rk::calls_to(audio_sound::PLAY_SYSTEM_SOUND)) out.push_back(c.args[1]);
        return out;
    }
};

TEST_F(Dispatch, KindsOutsideTheTableAnswerTheTileCode) {
    for (uint32_t kind : {0u, 1u, 2u, 30u, 0xFFFu, 0xF000u}) {
        ok::plant_event(kind, 0);
        kit::plant32(kEv + EV_FLAGS, {0xFFFFFFFF});
        const kit::Untouched u(kEv, EV_SIZE, {{EV_KIND, 4}, {EV_AVATAR, 4}, {EV_FLAGS, 4}});
        rk::call(0x000A3A40, {kEv, 1, kTile, kPass, 0, 0});
        EXPECT_TRUE(u.only({{EV_FLAGS, 4}})) << kind; // the request bits alone
        EXPECT_EQ(dispatch(kind, 0), kTile) << kind;
        EXPECT_EQ(psp_read32(kEv + EV_FLAGS), 0xFFFFFFC3u) << kind;
        EXPECT_TRUE(rk::g_log.empty()) << kind;
    }
    EXPECT_EQ(dispatch(9, 0, 1, 0x3E), kTile); // a row of the common tail
    EXPECT_EQ(psp_read32(kEv + EV_FLAGS), 0x02u);
}

TEST_F(Dispatch, SignalsRaiseTheirBitAndSoundOnlyWhenSilent) {
    struct Row { uint32_t kind, bit; };
    for (const Row& row : {Row{3, 0x08u}, Row{0x8003, 0x08u}, Row{4, 0x10u}, Row{29, 0x10u}}) {
        for (uint32_t voice : {0u, 1u}) {
            ok::g_voice = voice;
            EXPECT_EQ(dispatch(row.kind, 0, 1, 0x3F), kTile) << row.kind;
            EXPECT_EQ(psp_read32(kEv + EV_FLAGS), 0x03u | row.bit) << row.kind;
            EXPECT_EQ(effects(), voice ? std::vector<uint32_t>{} : std::vector<uint32_t>{1023u}) << row.kind;
        }
    }
}

TEST_F(Dispatch, FlagBlockPaysItsCostThenReacts) {
    struct Row { uint32_t param; std::set<uint32_t> flags; uint32_t voice; int32_t points; std::vector<uint32_t> fx; bool react; };
    const Row rows[] = {
        {0x1200, {1827u}, 0, 100, {}, false},         // flag set: nothing
        {0x1234, {}, 0, 99, {1025u}, true},          // 18 / 10 = 1; variant 0x30
        {0x1234, {}, 1, 99, {}, false},                // sounding: paid, silent
        {0x6400, {}, 0, 90, {1026u}, true},        // variant 0x00
        {0x0910, {}, 0, 100, {1024u}, true},      // cost 0; variant 0x10
        {0x1420, {}, 0, 98, {1025u}, true},          // variant 0x20
        {0xFF45, {1825u, 1826u, 1827u, 1828u}, 0, 75, {1025u}, true},
    };
    for (const Row& row : rows) {
        kit::plant32(data_progress::globals::SCRIPT_VAR_73, {100});
        ok::g_flags = row.flags;
        ok::g_voice = row.voice;
        EXPECT_EQ(dispatch(5, row.param), kTile) << std::hex << row.param;
        EXPECT_EQ((int32_t)psp_read32(data_progress::globals::SCRIPT_VAR_73), row.points) << std::hex << row.param;
        EXPECT_EQ(effects(), row.fx) << std::hex << row.param;
        const auto cues = rk::calls_to(AVATAR_CUE);
        ASSERT_EQ(cues.size(), row.react ? 1u : 0u) << std::hex << row.param;
        if (row.react) {
            EXPECT_EQ(cues[0].args[1], 1142u);
            EXPECT_EQ(cues[0].args[2], 1143u);
            EXPECT_EQ(cues[0].args[3], 58u);
        }
    }
}

// No lower bound: each dispatch of an open block drains the counter again.
TEST_F(Dispatch, FlagBlockCounterGoesBelowZero) {
    kit::plant32(data_progress::globals::SCRIPT_VAR_73, {1});
    dispatch(5, 0x1440);
    dispatch(5, 0x1440);
    EXPECT_EQ((int32_t)psp_read32(data_progress::globals::SCRIPT_VAR_73), -3); // 20 / 10 = 2 each time
}

TEST_F(Dispatch, CueHandlersFromTheTable) {
    for (auto [kind, allow, fx] : {std::tuple{6u, 1u, 1025u}, {7u, 1u, 1025u}, {7u, 0u, 1025u},
                                   {8u, 1u, 1026u}}) {
        ok::g_voice = 1; // the cues sound regardless
        EXPECT_EQ(dispatch(kind, 0, allow), kTile);
        EXPECT_EQ(effects(), std::vector<uint32_t>{fx}) << kind;
    }
    // The allow byte is the low byte only: 0x110 reads as 0x10.
    ok::plant_event(7, 0);
    rk::g_log.clear();
    rk::call(0x000A3A40, {kEv, 0x110, kTile, kPass, 0, 0});
    EXPECT_EQ(effects(), std::vector<uint32_t>{1024u});
}

} // namespace
