// The records screen (factory slot 2) from the menu hub, on a save that
// holds the hub's three songs and two received profiles: entries and songs
// move, the list switches to the profiles, a profile is deleted after the
// confirmation, and Cross leaves.
#include "chains/menu_hub_extra.h"
#include "chains/menu_records.h"
#include "chains/menu_screen_runs.h"
#include "chains/screens.h"
#include "chains/start_up.h"

#include "runtime/guest.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kUp = 0x10, kRight = 0x20, kDown = 0x40, kLeft = 0x80, kR = 0x200, kTriangle = 0x1000,
                   kCircle = 0x2000, kCross = 0x4000;

// The screen's record: state +8, root part B +36, the confirmation's
// choice +62, entry index +108, current song +466 and profile +468, list
// mode +580, filled slots +596, the profile table from +600.
constexpr uint32_t kState = 8, kRootB = 36, kChoice = 62, kEntry = 108, kSong = 466, kProfile = 468, kMode = 580,
                   kFilled = 596, kTable = 600;
// The save block's word of the shown list.
constexpr uint32_t kShownList = 0x00187974;
// The page manager's element bound to root part B.
constexpr uint32_t kRootBElement = 2;
// The screen's 0x2D8 bytes as one heap block, with its 16-byte header.
constexpr uint32_t kScreenBlock = 0x2E0 + 16;

bool received(uint32_t slot, const chain::ReceivedProfile& p) {
    for (uint32_t k = 0; k < 6; ++k)
        if (psp_read8(chain::profile(slot) + 14 + k) != p.address[k]) return false;
    return true;
}

// The screen opened on the hub script's page and taking input: the page,
// the screen, the heap while it runs and its root part B; false when the
// page or the screen did not come, or the screen took no input in time.
struct Opened {
    chain::PageNote page;
    uint32_t screen = 0, root = 0;
    std::vector<chain::ArenaUse> running;
};
bool open_records(chain::ChainHost& host, Opened* out) {
    if (!chain::run_to_menu_page(host)) return false;
    out->page = chain::note_page();
    if (!chain::open_screen(host)) return false;
    out->screen = chain::page_screen();
    if (!chain::run_to_screen_input(host, out->screen, chain::kFirstPhasePress - 10)) return false;
    out->running = chain::heap_use();
    out->root = psp_read32(out->screen + kRootB);
    return true;
}

// The moves of a phase, and the checks of the record in its quiet frames.
struct Phase {
    const char* what;
    std::vector<uint32_t> moves;
    std::function<void(uint32_t screen)> check;
};

TEST(MenuScreens, RecordsBrowseSwitchDeleteAndLeave) {
    const Phase phases[] = {
        {"entries and songs",
         {kRight, kLeft, kLeft, kDown},
         [](uint32_t s) {
             EXPECT_EQ((int16_t)psp_read16(s + kEntry), 6) << "1, 0, then 6: left from 0 wraps";
             EXPECT_EQ((int16_t)psp_read16(s + kSong), 1);
             EXPECT_EQ((int16_t)psp_read16(s + kSong + 12 * 9), 10) << "row 9 shows the current song + 9";
             EXPECT_EQ((int8_t)psp_read8(s + kMode), 0);
         }},
        {"the profile list",
         {kR, kDown, kDown, kUp},
         [](uint32_t s) {
             EXPECT_EQ((int8_t)psp_read8(s + kMode), 1);
             EXPECT_EQ(psp_read32(kShownList), 2u);
             EXPECT_EQ((int16_t)psp_read16(s + kProfile), 1);
         }},
        {"the confirmation",
         {kTriangle, kRight},
         [](uint32_t s) {
             EXPECT_EQ((int8_t)psp_read8(s + kMode), 2);
             EXPECT_EQ(psp_read32(kShownList), 3u);
             EXPECT_EQ((int16_t)psp_read16(s + kChoice), 0) << "opened on 1 (keep), toggled to 0 (delete)";
         }},
        {"the delete",
         {kCircle},
         [](uint32_t s) {
             EXPECT_EQ((int8_t)psp_read8(s + kMode), 1);
             EXPECT_EQ(psp_read32(kShownList), 1u);
             EXPECT_EQ((int8_t)psp_read8(s + kFilled), 1);
             EXPECT_TRUE(received(1, chain::kReceived[1])) << "slot 2's profile moved up into slot 1";
             for (uint32_t k = 0; k < 6; ++k) EXPECT_EQ(psp_read8(chain::profile(2) + 14 + k), 0u);
         }},
    };
    const chain::PhasedPad pad = chain::phased_pad_of(phases, kCross);
    const std::vector<chain::Press>& presses = pad.presses;

    chain::ChainHost host;
    chain::plant_records(host);
    // A first start writes the new save; the chain's songs and profiles go
    // into it, and the second start loads it.
    host.in_child([&] {
        host.start();
        ASSERT_TRUE(host.run_until(900, [] { return chain::in_scene(7); }));
    });
    chain::records_save(host);
    host.pad(presses);
    host.in_child([&] {
        host.start();
        Opened o;
        ASSERT_TRUE(open_records(host, &o));
        const uint32_t screen = o.screen;
        // Built: two received profiles; the ranking ordered the table by
        // entry 0 of the first song, slot 2 (700) before slot 1 (500).
        EXPECT_EQ((int8_t)psp_read8(screen + kFilled), 2);
        EXPECT_EQ(psp_read32(screen + kTable), chain::profile(2));
        EXPECT_EQ(psp_read32(screen + kTable + 4), chain::profile(1));
        EXPECT_EQ(psp_read32(kShownList), 1u) << "the init's list word";
        // The init printed, for profiles 0 to 30 in turn, a line with the
        // first format and then one with the second.
        std::string lines;
        for (int i = 0; i < 31; ++i)
            for (const char* format : {chain::kProfileLineA, chain::kProfileLineB}) {
                char line[64];
                std::snprintf(line, sizeof line, format, i);
                lines += line;
            }
        const std::string log = host.log();
        const size_t first = log.find("profile 0 ");
        EXPECT_NE(log.find(lines), std::string::npos)
            << log.substr(first == std::string::npos ? 0 : first, 200);

        chain::run_phases(host, pad, [&](size_t i) {
            SCOPED_TRACE(phases[i].what);
            ASSERT_EQ(psp_read32(screen + kState), 2u);
            phases[i].check(screen);
        });

        // Cross leaves with code 2: the flow steps back to the state below
        // and the script's page stays. The close frees the screen object
        // alone; what it built stays with the page's manager.
        ASSERT_TRUE(host.run_until(presses.back().frame + 100, [] { return chain::page_screen_closed(); }));
        chain::expect_left_to_page(host, o.page, o.running, kScreenBlock, kRootBElement, o.root, 2);
    });
}

// Square leaves from the first list with code 3, which leaves the flow
// where it stands; the save's own new block is enough for that.
TEST(MenuScreens, RecordsSquareLeavesWithCodeThree) {
    constexpr uint32_t kSquare = 0x8000;
    chain::ChainHost host;
    chain::plant_records(host);
    host.pad({{chain::kFirstPhasePress, kSquare}});
    host.in_child([&] {
        host.start();
        Opened o;
        ASSERT_TRUE(open_records(host, &o));
        ASSERT_TRUE(host.run_until(chain::kFirstPhasePress + 100, [] { return chain::page_screen_closed(); }));
        chain::expect_left_to_page(host, o.page, o.running, kScreenBlock, kRootBElement, o.root, 3);
    });
}

} // namespace
