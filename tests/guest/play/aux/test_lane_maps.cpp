// Lane maps: set-up and shuffle with a scripted generator, the rotating
// lookups, the player map reset, the lane map lookup and the random
// selector factor.
#include "aux_kit.h"
#include "guest/system/exports.h"

#include <deque>

using namespace ak;

namespace {

constexpr uint32_t kMap = 0x09140000;
constexpr uint32_t kShared = kPsr + play_context::play_state_record::SHARED_MAP;
constexpr uint32_t kSecond = kPsr + play_context::play_state_record::SECOND_MAP;
constexpr uint32_t kPlayerMaps = kSettings + play_context::play_config_record::PLAYER_MAPS;

std::deque<uint32_t> g_script; // draws; when empty a draw gives its lower bound

struct MapFixture : Fixture {
    void SetUp() override {
        // The base set-up clears the table of answers, so it has to run before the generator's
        // answer is installed.
        Fixture::SetUp();
        g_script.clear();
        on(sys::RANDOM_RANGE, [](const rk::Call& c) {
            EXPECT_EQ(c.args[0], sys::globals::RANDOM);
            // An empty script makes both draws of a pair equal to the lower bound, so a lane is
            // exchanged with itself and the map stays as it is.
            if (g_script.empty()) return c.args[1];
            const uint32_t v = g_script.front();
            g_script.pop_front();
            return v;
        });
    }
    void style(uint32_t s) { kit::plant32(kSettings + play_context::play_config_record::PLAY_STYLE, {s}); }
};

std::vector<int32_t> map_at(uint32_t at) {
    std::vector<int32_t> out;
    for (uint32_t k = 0; k < 12; ++k) out.push_back((int32_t)w(at + 4 * k));
    return out;
}

using Map = std::vector<int32_t>;
// The three layouts the tests compare with: the identity, the identity with 4 and 5 exchanged,
// which is what a refused plain result turns into, and lanes 0..8 reversed. Entries 9..11 keep
// their place in all of them.
const Map kPlain = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
const Map kSwapped45 = {0, 1, 2, 3, 5, 4, 6, 7, 8, 9, 10, 11};
const Map kMirrored = {8, 7, 6, 5, 4, 3, 2, 1, 0, 9, 10, 11};

} // namespace

TEST_F(MapFixture, ShuffleDrawsPairsWithinTheStylesLanes) {
    const struct { uint32_t style, lo, hi; } rows[] = {{0, 0, 8}, {3, 0, 8}, {1, 1, 7}, {2, 2, 6}};
    for (const auto& r : rows) {
        rk::g_log.clear();
        style(r.style);
        // The pattern shows that the shuffle writes the plain map itself before it exchanges
        // lanes.
        kit::fill(kMap, 48, 0xEE);
        // One exchange of the first and last lane of the style, then draws
        // that exchange a lane with itself.
        g_script = {r.lo, r.hi};
        rk::call(0x87B18, {0, kMap});
        const auto draws = rk::calls_to(sys::RANDOM_RANGE);
        // A pass makes hi * hi exchanges of two draws each, based on the highest lane and not on
        // the number of lanes: 128 draws for styles 0 and 3, 98 for style 1 and 72 for style 2.
        ASSERT_EQ(draws.size(), 2 * r.hi * r.hi) << r.style;
        for (const auto& d : draws) {
            EXPECT_EQ(d.args[1], r.lo);
            EXPECT_EQ(d.args[2], r.hi);
        }
        Map want = kPlain;
        std::swap(want[r.lo], want[r.hi]);
        EXPECT_EQ(map_at(kMap), want);
    }
}

TEST_F(MapFixture, ShuffleRefusesPlainAndMirroredResults) {
    style(0);
    // Three plain passes in a row; the second and third undo the exchange
    // of 4 and 5 that the pass before left.
    g_script.assign(128, 0);
    // Each pass uses 128 draws, so this pair opens the second pass and the one pushed below opens
    // the third. The zeros between them must number 126 to keep the passes aligned.
    g_script.push_back(4);
    g_script.push_back(5);
    for (int i = 0; i < 126; ++i) g_script.push_back(0);
    g_script.push_back(4);
    g_script.push_back(5);
    rk::call(0x87B18, {0, kMap});
    // Three passes are the limit: the third result is plain as well, gets 4 and 5 exchanged and is
    // kept. A fourth pass would add another 128 draws.
    EXPECT_EQ(rk::calls_to(sys::RANDOM_RANGE).size(), 3u * 128);
    EXPECT_EQ(map_at(kMap), kSwapped45);
    // A mirrored pass is refused too; the next pass starts from the map as
    // it stands (mirrored, 4 and 5 exchanged), and that is kept.
    rk::g_log.clear();
    // Four exchanges around the middle lane 4 reverse lanes 0..8; the remaining draws of the pass
    // change nothing.
    g_script = {0, 8, 1, 7, 2, 6, 3, 5};
    rk::call(0x87B18, {0, kMap});
    EXPECT_EQ(rk::calls_to(sys::RANDOM_RANGE).size(), 2u * 128);
    EXPECT_EQ(map_at(kMap), (Map{8, 7, 6, 5, 3, 4, 2, 1, 0, 9, 10, 11}));
    // Style 2: plain within 2..6 is refused although lanes 0, 1, 7, 8 never
    // move; the second pass keeps the exchange of 4 and 5.
    rk::g_log.clear();
    style(2);
    g_script.clear();
    rk::call(0x87B18, {0, kMap});
    EXPECT_EQ(rk::calls_to(sys::RANDOM_RANGE).size(), 2u * 72);
    EXPECT_EQ(map_at(kMap), kSwapped45);
}

TEST_F(MapFixture, ADrawOutsideTheLanesExchangesNothing) {
    style(1);
    // Style 1 allows lanes 1..7. The pair (8, 1) has a bad first draw and (0, 7) too, so both are
    // dropped whole and counted once each; the third pair is exchanged.
    g_script = {8, 1, 0, 7, 1, 7};
    rk::call(0x87B18, {0, kMap});
    Map want = kPlain;
    std::swap(want[1], want[7]);
    EXPECT_EQ(map_at(kMap), want);
    EXPECT_EQ(play_aux_guard_count(AX_GUARD_LANE_DRAW), 2u);
}

TEST_F(MapFixture, SetUpByModeAndPlayState) {
    // In play states 0 and 1 mode 0 leaves the shared map plain, mode 2 mirrors it and the other
    // modes tried shuffle it. In state 3 it stays plain whatever the mode. The mirror covers lanes
    // 0..8 even in styles 1 and 2, which shuffle fewer lanes.
    const struct { uint8_t state, mode; uint32_t style; Map shared; } rows[] = {
        {0, 0, 0, kPlain},      {0, 2, 0, kMirrored}, {0, 2, 1, kMirrored}, {0, 2, 2, kMirrored},
        {0, 1, 0, kSwapped45},  {0, 3, 0, kSwapped45}, {0, 0xFF, 0, kSwapped45}, {3, 2, 0, kPlain},
        {3, 1, 0, kPlain},      {1, 2, 0, kMirrored},
    };
    for (const auto& r : rows) {
        rk::g_log.clear();
        kit::fill(kShared, 48, 0xEE);
        kit::fill(kSecond, 48, 0xEE);
        psp_write8(kPsr, r.state);
        psp_write8(kSettings + play_context::play_config_record::MODE, r.mode);
        style(r.style);
        rk::call(0x87CF0, {0x09990000});
        EXPECT_EQ(map_at(kShared), r.shared) << (int)r.state << " " << (int)r.mode << " " << r.style;
        // The second map is shuffled in all of these rows, whatever the state and mode.
        EXPECT_EQ(map_at(kSecond), kSwapped45);
        const bool shuffled = r.shared == kSwapped45;
        const uint32_t hi = r.style == 1 ? 7 : r.style == 2 ? 6 : 8;
        // Draws that give their lower bound: a plain pass, then one that keeps 4 and 5 exchanged.
        EXPECT_EQ(rk::calls_to(sys::RANDOM_RANGE).size(), (shuffled ? 2u : 1u) * 2 * 2 * hi * hi);
    }
}

TEST_F(MapFixture, RotatingLookupInTheSharedMap) {
    // The map is read twice: the lane's entry is moved on by one step per 300 of t, wrapped within
    // the style's lanes, and used as the index of the second read. In style 2, lane 4 at 900 moves
    // three steps past 6 and wraps to 2. At 299 no step has been made yet.
    const struct { uint32_t style, lane, t; int32_t v0; } rows[] = {
        {0, 3, 299, 3}, {0, 3, 300, 4}, {0, 8, 300, 0}, {0, 0x00010003, 300, 4}, {1, 7, 300, 1},
        {1, 1, 300, 2},  {1, 0, 0, 0},   {1, 0, 300, 1}, {2, 6, 300, 2},        {2, 4, 900, 2},
        {0, 2, 0, -1},
    };
    for (const auto& r : rows) {
        kit::plant32(kMap, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
        // Entry 2 leads to 5 by its low half, and entry 5 then answers -1 by its signed low half.
        // A single read would return 5.
        if (r.lane == 2) kit::plant32(kMap + 8, {0x00010005, 3, 4, 0x0003FFFF});
        style(r.style);
        EXPECT_EQ((int32_t)rk::call(0x87FEC, {0, r.lane, r.t, kMap, 18}), r.v0)
            << r.style << " " << r.lane << " " << r.t;
    }
}

TEST_F(MapFixture, PlayerMapsResetOnceAndRotateOverThreeEntries) {
    // Two player maps of 48 bytes lie 60 bytes apart; the pattern shows that the 12 bytes after
    // each are left alone.
    kit::fill(kPlayerMaps, 120, 0xEE);
    rk::call(0x87DF0, {0});
    for (uint32_t p = 0; p < 2; ++p) {
        EXPECT_EQ(map_at(kPlayerMaps + 60 * p), kPlain);
        EXPECT_EQ(kit::bytes(kPlayerMaps + 60 * p + 48, 12), std::vector<uint8_t>(12, 0xEE));
    }
    // The reset sets this switch, and once it is set a repeated call keeps the maps, as the
    // altered entry below shows.
    EXPECT_EQ(b(kSettings + play_context::play_config_record::SETUP_SWITCH), 1u);
    // Later initialisations leave the maps alone.
    kit::plant32(kPlayerMaps, {7});
    rk::call(0x87AD4, {0});
    rk::call(0x87DF0, {0});
    EXPECT_EQ(w(kPlayerMaps), 7u);
    // Puts the identity back, because the rotating lookups below may end on entry 0.
    kit::plant32(kPlayerMaps, {0});
    // The first read is reduced modulo 3 after adding the steps: lane 5 gives 2 at time 0 and (5 +
    // 1) mod 3 = 0 at 300. Lane 3 at 600 gives (3 + 2) mod 3 = 2.
    const struct { uint32_t lane, t, p; int32_t v0; } rows[] = {
        {5, 0, 0, 2}, {4, 0, 0, 1}, {5, 300, 0, 0}, {5, 300, 1, 0}, {3, 600, 1, 2}, {0x00010004, 0, 0, 1}};
    for (const auto& r : rows) EXPECT_EQ((int32_t)rk::call(0x880A4, {0, r.lane, r.t, 18, r.p}), r.v0);
    kit::plant32(kPlayerMaps + 60 + 4, {0x00050009});
    EXPECT_EQ(rk::call(0x880A4, {0, 1, 0, 18, 1}), 0u); // 9 mod 3 = 0
    // The same lookup now ends on a changed entry 0 and returns its signed low half, -2, which
    // confirms the second read.
    kit::plant32(kPlayerMaps + 60 + 0, {0x0001FFFE});
    EXPECT_EQ(rk::call(0x880A4, {0, 1, 0, 18, 1}), 0xFFFFFFFEu);
}

TEST_F(MapFixture, LookupChoosesTheMap) {
    // Separate ranges make the answer name its map: 100 and up is the shared one, 200 and up
    // player 0, 300 and up player 1. The first three entries of player 1 are plain so that
    // rotation can be followed there.
    for (uint32_t k = 0; k < 12; ++k) {
        kit::plant32(kShared + 4 * k, {100 + k});
        kit::plant32(kPlayerMaps + 4 * k, {200 + k});
        kit::plant32(kPlayerMaps + 60 + 4 * k, {k < 3 ? k : 300 + k});
    }
    kit::plant32(kShared + 16, {0x00010007});
    kit::plant32(kPlayerMaps + 4 * 6, {0x0001FFFF});
    kit::plant32(kShared + 8, {0x0000FFFF});
    // State 3 reads the player's own map and mode; the other states tried read the shared map and
    // shared mode. Mode 3 rotates and the other modes here are direct lookups, answered by the
    // signed low half of the entry.
    const struct { uint8_t state, shared_mode, mode0, mode1; uint32_t lane, t, p; int32_t v0; } rows[] = {
        {0, 0, 0, 0, 4, 0, 0, 7},
        {0, 0, 0, 0, 2, 0, 0, -1},
        {0, 0, 0, 0, 0x00010003, 0, 0, 103},
        {0, 0, 3, 3, 5, 0, 1, 105},      // the player is not used
        {3, 3, 0, 0, 5, 0, 1, 305},      // the shared mode is not read
        {3, 0, 0, 0, 5, 0, 0, 205},
        {3, 0, 0, 0, 6, 0, 0, -1},       // low half, signed
        {3, 0, 0, 3, 1, 300, 1, 2},      // rotating player map, step 18
        {3, 0, 0, 3, 1, 299, 1, 1},
        {1, 3, 0, 0, 3, 0, 0, 7},        // rotating shared map: 103 mod 9 = 4
    };
    for (const auto& r : rows) {
        psp_write8(kPsr, r.state);
        psp_write8(kSettings + play_context::play_config_record::MODE, r.shared_mode);
        psp_write8(kSettings + play_context::play_config_record::PLAYER_MODES, r.mode0);
        psp_write8(kSettings + play_context::play_config_record::PLAYER_MODES + 1, r.mode1);
        EXPECT_EQ((int32_t)rk::call(0x88130, {0, r.lane, r.t, r.p}), r.v0) << (int)r.state << " " << r.lane;
    }
    // Rotating shared map: entries 100+ rotate within lanes 0..8.
    for (uint32_t k = 0; k < 12; ++k) kit::plant32(kShared + 4 * k, {k});
    psp_write8(kPsr, 1);
    psp_write8(kSettings + play_context::play_config_record::MODE, 3);
    // With a plain map the step is visible: lane 3 moves to 4, and lane 8 wraps to 0.
    EXPECT_EQ(rk::call(0x88130, {0, 3, 300, 0}), 4u);
    EXPECT_EQ(rk::call(0x88130, {0, 8, 300, 0}), 0u);
}

TEST_F(MapFixture, RandomSelectorFactor) {
    // Selector rows are 16 bytes apart, and the bounds are the second and third floats of the row.
    // The 9.0 in front would show up in the call if the wrong fields were read.
    kit::plant_f32(AX_SELECTORS + 16 * 3, {9.0f, 0.5f, 1.5f});
    on(sys::RANDOM_RANGE_FLOAT, [](const rk::Call&) {
        // A float result comes back in the first float register, so the fake sets that and its
        // integer result carries nothing.
        psp_cpu.fpr[0] = 0.7f;
        return 0u;
    });
    rk::call(0x87ADC, {0, 3});
    EXPECT_EQ(psp_cpu.fpr[0], 0.7f);
    const auto c = rk::calls_to(sys::RANDOM_RANGE_FLOAT);
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0].args[0], sys::globals::RANDOM);
    EXPECT_EQ(c[0].args[1], 1u);
    EXPECT_EQ(c[0].fargs[0], 0.5f);
    EXPECT_EQ(c[0].fargs[1], 1.5f);
    // The factor is returned to the caller and the row's lower bound stays as it was, so a later
    // draw starts from the same bound.
    EXPECT_EQ(psp_read_f32(AX_SELECTORS + 16 * 3 + 4), 0.5f);
}
