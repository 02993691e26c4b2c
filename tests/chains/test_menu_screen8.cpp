// Menu screen 8 from the menu hub: the standings after a round of four
// players, tallied on the chart, held, shown as final results and left,
// without input, with cross held and through the link message; and two
// rounds with the hold and the last round's header between them.
#include "chains/frame_runs.h"
#include "chains/menu_close_checks.h"
#include "chains/menu_screen8.h"

#include "runtime/guest.h"
#include "runtime/hle/display.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace {

// The round count (GameApp +1832); script global 57, the round's outcome
// for player slot 0; script globals 49 to 51; the progress model's byte
// +258, which the exit clears once the link message has gone.
constexpr uint32_t kRoundCount = 0x00132FB0, kOutcome = 0x00187764, kProgressByte = 0x00132928 + 258;
constexpr uint8_t kGlobal49 = 49;
// The screen's fields.
constexpr uint32_t kStep = 8, kPicture = 60, kRoundMark = 64, kRoundTitle = 68, kBadge = 72, kRowCells = 92,
                   kChartTags = 228, kSlotValues = 388, kFrameCount = 404, kLeader = 420, kTotals = 5032,
                   kRoundUnit = 5048, kStepCount = 5052, kXStep = 5056,
                   kYScale = 5060, kDots = 5064, kShownRank = 10360, kSlideLeft = 10392;
// A display object's x and y, the first and last frame of its animation;
// a sprite's colour; a child's sprite.
constexpr uint32_t kX = 484, kY = 486, kFirstFrame = 428, kLastFrame = 432, kColour = 68, kChildSprite = 320;
constexpr uint32_t kCross = 0x4000;

// Four players (record keys 1 to 4): player 0 scores 1760 + 80, player 1
// 1600 + 80 and 2000 more for its flag word 0, players 2 and 3 400 + 80
// and 840 + 80: totals 1840, 3680, 480 and 920. Their chart points climb
// 160, 320, 40 and 80 a key point; the round's last tally step shows the
// total.
constexpr int32_t kClimb[4] = {160, 320, 40, 80};
std::vector<chain::Screen8Player> four_players() {
    const int32_t base[4] = {1760, 1600, 400, 840}, flag[4] = {1, 0, 1, 1};
    std::vector<chain::Screen8Player> players;
    for (int i = 0; i < 4; ++i) {
        std::array<int32_t, 12> points{};
        for (int k = 0; k < 12; ++k) points[k] = kClimb[i] * k;
        players.push_back({(int16_t)(i + 1), base[i], 80, flag[i], points});
    }
    return players;
}

// What the standings show once the round is tallied, by player: the total
// (the tag's value and the row's seven cells), the tag's y (236 less the
// total over the leader's 3680, scaled to 115: a 32nd of the total), the
// dots' colour (R | G << 8 | B << 16 | A << 24 of the module's table) and
// the rank the row goes to.
struct Standing {
    uint32_t total, tag_y, colour, rank;
};
const Standing kStandings[4] = {
    {1840, 178, 0xFF0000FF, 1}, // 236 - 57.5, truncated
    {3680, 121, 0xFF00FF00, 0},
    {480, 221, 0xFFFF0000, 3},
    {920, 207, 0xFF00FFFF, 2}, // 236 - 28.75
};

// The picture on screen at the chain's last frame: the pixels of the
// frame at which it first showed (a chain keeps a frame's pixels each time
// the picture changes), or none.
std::vector<uint32_t> picture_now(const chain::ChainHost& host) {
    const std::vector<chain::Frame> frames = host.frames();
    for (size_t i = frames.size(); i-- > 0 && frames[i].hash == frames.back().hash;)
        if (std::vector<uint32_t> px = host.pixels(i); !px.empty()) return px;
    return {};
}

// The chart as the tally left it, which stays on screen to the screen's
// close, pixel by pixel where the rules fix it. A dot is the 4 x 4
// rectangle at its tag's place + (4, 4), drawn with the default texel
// under the player's colour (the module's colour row): that colour as the
// 16-bit frame buffer keeps it, opaque. The tag of
// column c stood at x = 40 + 14c, y = 236 less the value over the y scale
// (115 / 3680), truncated; a checkpoint column 2k shows chart point k
// (the climb times k), so the dots of columns 0, 2, ..., 20 lie where
// these rules put them; where two players' dots overlap, which one shows
// is left open, and only pixels of one dot are checked. The tags, 16 x 16
// of the package's one colour, stand at the last column (x 348) at their
// players' totals and cover that column's dots, which lie 8 behind them.
void expect_tallied_chart(const std::vector<uint32_t>& px) {
    ASSERT_EQ(px.size(), (size_t)PSP_DISPLAY_PIXELS) << "the frame's pixels kept";
    constexpr int kW = PSP_DISPLAY_WIDTH;
    std::vector<int> cover(px.size(), 0), owner(px.size(), -1);
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k <= 10; ++k) {
            const int x = (int)(40.0f + 14.0f * (float)(2 * k));
            const int y = (int)(236.0f - 115.0f / 3680.0f * (float)(kClimb[i] * k));
            for (int dy = 4; dy < 8; ++dy)
                for (int dx = 4; dx < 8; ++dx) {
                    const size_t at = (size_t)(y + dy) * kW + (size_t)(x + dx);
                    ++cover[at];
                    owner[at] = i;
                }
        }
    size_t checked[4] = {}, wrong = 0;
    for (size_t at = 0; at < px.size(); ++at) {
        if (cover[at] != 1) continue;
        const uint32_t want = chain::as_shown(kStandings[owner[at]].colour) | 0xFF000000u;
        ++checked[owner[at]];
        if (px[at] != want && ++wrong <= 5)
            ADD_FAILURE() << "dot of player " << owner[at] << " at (" << at % kW << ", " << at / kW << "): 0x"
                          << std::hex << px[at] << ", not 0x" << want;
    }
    EXPECT_EQ(wrong, 0u) << "dot pixels not of their player's colour";
    for (int i = 0; i < 4; ++i) EXPECT_GE(checked[i], 100u) << "pixels of player " << i << "'s dots alone";
    const uint32_t ink = chain::as_shown(chain::kScreen8PackageColour) | 0xFF000000u;
    for (int i = 0; i < 4; ++i) {
        size_t inked = 0;
        for (uint32_t y = kStandings[i].tag_y; y < kStandings[i].tag_y + 16; ++y)
            inked += (size_t)std::count(px.begin() + y * kW + 348, px.begin() + y * kW + 364, ink);
        EXPECT_EQ(inked, 256u) << "the tag of player " << i << " at (348, " << kStandings[i].tag_y << ")";
    }
}

// Each step from the tally on, with the most frames its handler counted
// (frame_count) that the chain saw.
struct Seen {
    uint32_t step, most_frames;
    bool operator==(const Seen&) const = default;
};
void PrintTo(const Seen& s, std::ostream* os) { *os << "{step " << s.step << ", counted " << s.most_frames << "}"; }

struct PadCase {
    const char* name;
    std::vector<chain::Press> presses;
    uint32_t global51; // with globals 49 and 50 at 0: 1 has the exit show the link message first
    std::vector<Seen> seen; // from the tally step on, until the screen has gone
};

// The screen opens at frame 75 and reaches the tally step some 37 frames
// later (its files, 30 frames of entry wait, the rows); cross is held from
// frame 100 until the screen has gone. A tally step comes at the fifth
// call, the second with cross held; the hold ends in its 61st call, the
// first with cross; the exit wait leaves in its 181st call, the first
// with cross. The final results step lasts a frame: the banner's sequence
// 898 is a single frame. With global 51 at 1 and no link up, the exit
// waits for the message dialog (step 10, which keeps the exit wait's one
// counted frame), which the stand-in closes with its first button.
const PadCase kCases[] = {
    {"WithoutInput", {}, 0, {{5, 4}, {6, 60}, {7, 0}, {8, 180}}},
    {"CrossHeld", {{100, kCross, 80}}, 0, {{5, 1}, {6, 0}, {7, 0}, {8, 0}}},
    {"CrossHeldWithTheLinkMessage", {{100, kCross, 80}}, 1, {{5, 1}, {6, 0}, {7, 0}, {8, 0}, {10, 1}}},
};
void PrintTo(const PadCase& c, std::ostream* os) { *os << c.name; }

class MenuScreen8 : public testing::TestWithParam<PadCase> {};

TEST_P(MenuScreen8, TalliesHoldsShowsTheFinalResultsAndCloses) {
    const PadCase& pc = GetParam();
    chain::ChainHost host;
    // The hub's script sets globals 49 and 50 to 0 and 51 to the case's.
    chain::plant_screen8(host, [&pc](chain::Script& s) {
        s.set_global(kGlobal49, 0).set_global(kGlobal49 + 1, 0).set_global(kGlobal49 + 2, (int16_t)pc.global51);
    });
    host.pad(pc.presses);
    host.keep_pixels([last = uint64_t{0}](size_t, const chain::Frame& f) mutable {
        return std::exchange(last, f.hash) != f.hash;
    });
    host.in_child([&] {
        host.start();
        ASSERT_TRUE(chain::run_to_menu_page(host));
        chain::plant_screen8_round(four_players());
        // The link-play byte a host's lobby leaves once its link has opened,
        // which never happens in this system: the test writes it.
        psp_write8(kProgressByte, 1);
        chain::ScreenStart start;
        ASSERT_TRUE(chain::open_noted_screen(host, 75, &start));
        const uint32_t s = start.screen;
        // The set-up counts the round shown, takes U from the unit table's
        // row of round count 1 (2: 11 U + 1 steps), tallies the totals,
        // finds the leader and scales the chart: x 28 / U / n, y (160 - 15
        // (4 - n)) over the leader's total.
        EXPECT_EQ(psp_read32(kRoundCount), 1u);
        EXPECT_EQ(psp_read32(s + kRoundUnit), 2u);
        EXPECT_EQ(psp_read32(s + kStepCount), 23u);
        for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(psp_read32(s + kTotals + 4 * i), kStandings[i].total) << i;
        EXPECT_EQ(psp_read32(s + kLeader), 1u);
        EXPECT_EQ(psp_read_f32(s + kXStep), 14.0f);
        EXPECT_EQ(psp_read_f32(s + kYScale), 115.0f / 3680.0f);
        // One player ahead of slot 0: the round counts as passed.
        EXPECT_EQ(psp_read32(kOutcome), 1u);

        ASSERT_TRUE(host.run_until(200, [&] { return psp_read32(s + kStep) == 5; }));
        std::vector<Seen> seen{{5, 0}};
        bool tallied = false, ranked = false;
        host.run_until(psp_display_vblanks() + 600, [&] {
            if (chain::page_screen() != s) {
                // The last picture of the screen, still on show.
                expect_tallied_chart(picture_now(host));
                return true;
            }
            const uint32_t step = psp_read32(s + kStep), counted = psp_read32(s + kFrameCount);
            if (step != seen.back().step) seen.push_back({step, 0});
            seen.back().most_frames = std::max(seen.back().most_frames, counted);
            if (step != 5 && !tallied) {
                tallied = true;
                // The round's last tally step (22) has drawn every tag at
                // x 40 + 14 * 22; the rows' cells show the totals, a dot
                // of the player's colour marks each of the 23 steps, and
                // the badge sits beside the tag of player 1, whose flag
                // word is 0.
                for (uint32_t i = 0; i < 4; ++i) {
                    const Standing& st = kStandings[i];
                    const uint32_t tag = psp_read32(s + kChartTags + 4 * i);
                    EXPECT_EQ(psp_read16(tag + kX), 348u) << i;
                    EXPECT_EQ(psp_read16(tag + kY), st.tag_y) << i;
                    EXPECT_EQ(psp_read32(s + kSlotValues + 4 * i), st.total) << i;
                    for (uint32_t k = 0, v = st.total; k < 7; ++k, v /= 10) {
                        const uint32_t cell = psp_read32(s + kRowCells + 28 * i + 4 * (6 - k));
                        EXPECT_EQ(psp_read32(cell + kFirstFrame), 128 * (v % 10)) << i << " " << k;
                    }
                    for (uint32_t col = 0; col < 23; ++col) {
                        const uint32_t dot = psp_read32(s + kDots + 1152 * i + 4 * col);
                        EXPECT_NE(dot, 0u) << i << " " << col;
                        if (dot != 0) { EXPECT_EQ(psp_read32(dot + kColour), st.colour) << i << " " << col; }
                    }
                    EXPECT_EQ(psp_read32(s + kDots + 1152 * i + 4 * 23), 0u) << i;
                }
                const uint32_t badge = psp_read32(s + kBadge);
                EXPECT_EQ(psp_read16(badge + kX), 300u);
                EXPECT_EQ(psp_read16(badge + kY), 67u);
            }
            if (!ranked && ((step == 6 && counted > 0) || step > 6)) {
                // The first frame after the tally re-sorts the rows by
                // their totals; every row changes rank and is one frame
                // into its seven-frame slide.
                ranked = true;
                for (uint32_t i = 0; i < 4; ++i) {
                    EXPECT_EQ(psp_read32(s + kShownRank + 4 * i), kStandings[i].rank) << i;
                    EXPECT_EQ(psp_read32(s + kSlideLeft + 4 * i), 6u) << i;
                }
            }
            return false;
        });
        EXPECT_EQ(seen, pc.seen);
        ASSERT_TRUE(chain::page_screen_closed());
        host.expect_no_faults();
        // The exit wait takes the round back off.
        EXPECT_EQ(psp_read32(kRoundCount), 0u);
        EXPECT_EQ(psp_read8(kProgressByte), pc.global51 == 1 ? 0u : 1u);
        // The screen binds nothing to the page's manager.
        EXPECT_EQ(chain::element_objects(start.ui, start.elements), std::vector<uint32_t>(start.elements, 0u));
        // Exit code 1 has the flow start the hub's script again.
        chain::expect_script_end_releases(host, start, chain::AfterExit::script_again);
    });
}

// A child of a display object by its part number (the child list at +412,
// linked at +220, the part at +294), or 0.
uint32_t child(uint32_t object, uint16_t part) {
    for (uint32_t e = psp_read32(object + 412); e != 0; e = psp_read32(e + 220))
        if (psp_read16(e + 294) == part) return e;
    return 0;
}

// Two rounds of the same results: player 0 scores 960 + 80, player 1 80
// and 2000 for its flag word 0, players 2 and 3 400 + 80 and 840 + 80 a
// round. After the first round the totals are 1040, 2080, 480 and 920,
// after the second twice that; the leader's 4160 scales the chart's 160 -
// 15 (4 - 2) = 130 to a 32nd a point, and with the unit table's U of round
// count 2 (4: 45 steps a round) a tally step is 28 / U / n = 3.5 pixels
// wide.
TEST(MenuScreen8Rounds, HoldsBetweenTheRoundsAndSetsUpTheLastOnesHeader) {
    chain::ChainHost host;
    chain::plant_screen8(host);
    host.pad({{100, kCross, 150}});
    host.in_child([&] {
        host.start();
        ASSERT_TRUE(chain::run_to_menu_page(host));
        const int32_t base[4] = {960, 0, 400, 840}, flag[4] = {1, 0, 1, 1};
        std::vector<chain::Screen8Player> players;
        for (int i = 0; i < 4; ++i) {
            std::array<int32_t, 12> points{};
            for (int k = 0; k < 12; ++k) points[k] = 40 * k;
            players.push_back({(int16_t)(i + 1), base[i], 80, flag[i], points});
        }
        // A round played before: the screen shows the second. The rounds'
        // keys 0 and 2 give them the pictures of records 0 (no record has
        // key 0) and 1; the second round's mark is 5.
        // The round count a linked play's first round leaves (see
        // plant_screen8_round).
        psp_write32(kRoundCount, 1);
        chain::plant_screen8_round(players, 0, 0, 0);
        chain::plant_screen8_round(players, 1, 2, 5);
        chain::ScreenStart start;
        ASSERT_TRUE(chain::open_noted_screen(host, 75, &start));
        const uint32_t s = start.screen;
        EXPECT_EQ(psp_read32(kRoundCount), 2u);
        EXPECT_EQ(psp_read32(s + kRoundUnit), 4u);
        EXPECT_EQ(psp_read32(s + kStepCount), 45u);
        EXPECT_EQ(psp_read32(s + kTotals + 4), 4160u);
        EXPECT_EQ(psp_read32(s + kLeader), 1u);
        EXPECT_EQ(psp_read_f32(s + kXStep), 3.5f);
        EXPECT_EQ(psp_read_f32(s + kYScale), 1.0f / 32.0f);

        // Each round's last tally step puts the tags at the page's origin
        // of round count 2 (44, then 64) + 3.5 * 44 and the badge beside
        // player 1's tag.
        struct RoundEnd {
            uint16_t x, y[4];
        };
        const RoundEnd kEnds[2] = {{198, {203, 171, 221, 207}}, {218, {171, 106, 206, 178}}};
        ASSERT_TRUE(host.run_until(200, [&] { return psp_read32(s + kStep) == 5; }));
        std::vector<uint32_t> steps{5};
        uint32_t ends = 0;
        bool header = false;
        host.run_until(psp_display_vblanks() + 600, [&] {
            if (chain::page_screen() != s) return true;
            const uint32_t step = psp_read32(s + kStep);
            if (step == steps.back()) return false;
            steps.push_back(step);
            if (step == 6 && ends < 2) {
                const RoundEnd& e = kEnds[ends++];
                for (uint32_t i = 0; i < 4; ++i) {
                    const uint32_t tag = psp_read32(s + kChartTags + 4 * i);
                    EXPECT_EQ(psp_read16(tag + kX), e.x) << ends << " " << i;
                    EXPECT_EQ(psp_read16(tag + kY), e.y[i]) << ends << " " << i;
                }
                const uint32_t badge = psp_read32(s + kBadge);
                EXPECT_EQ(psp_read16(badge + kX), e.x - 48u) << ends;
                EXPECT_EQ(psp_read16(badge + kY), e.y[1] - 54u) << ends;
            }
            if (step == 5 && !header) {
                // The hold before the last round: its title plays frames
                // 90 to 119 (k 3), its mark frames 20 to 22, and the
                // picture shows the round's own.
                header = true;
                const uint32_t title = psp_read32(s + kRoundTitle), mark = psp_read32(s + kRoundMark);
                EXPECT_EQ(psp_read32(title + kFirstFrame), 2880u);
                EXPECT_EQ(psp_read32(title + kLastFrame), 3808u);
                EXPECT_EQ(psp_read32(mark + kFirstFrame), 640u);
                EXPECT_EQ(psp_read32(mark + kLastFrame), 704u);
                const uint32_t part = child(psp_read32(s + kPicture), 0);
                EXPECT_NE(part, 0u);
                if (part != 0) {
                    EXPECT_EQ(psp_read32(psp_read32(part + kChildSprite) + 4),
                              game_files::name_hash(chain::screen8_round_picture(1)));
                }
            }
            return false;
        });
        EXPECT_EQ(steps, (std::vector<uint32_t>{5, 6, 5, 6, 7, 8}));
        EXPECT_EQ(ends, 2u);
        EXPECT_TRUE(header);
        ASSERT_TRUE(chain::page_screen_closed());
        host.expect_no_faults();
        EXPECT_EQ(psp_read32(kRoundCount), 1u);
        chain::expect_script_end_releases(host, start, chain::AfterExit::script_again);
    });
}

INSTANTIATE_TEST_SUITE_P(Standings, MenuScreen8, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<PadCase>& i) { return std::string(i.param.name); });

} // namespace
