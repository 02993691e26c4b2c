// The linked-play lobby from the menu hub: the network never starts in
// this system, so the lobby keeps retrying its start-up, ignores the menu's
// buttons meanwhile, and cross leaves it the way the menu's cancel does.
#include "chains/linked_checks.h"
#include "chains/menu_close_checks.h"
#include "chains/menu_lobby.h"

#include "runtime/guest.h"
#include "runtime/hle/display.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The lobby's fields: the per-frame step's state, its countdown, the lobby
// phase and the menu's state, the cursor; the frame, title and option parts.
constexpr uint32_t kStep = 0x08, kCountdown = 0x1C, kPhase = 0x24, kMenuState = 0x28, kCursor = 0x124;
constexpr uint32_t kFramePart = 0x3C, kOptionPart0 = 0x4C, kOptionPart1 = 0x58, kListFramePart = 0x64;

constexpr uint32_t kDown = 0x40, kCircle = 0x2000, kCross = 0x4000;
constexpr uint64_t kOpenAt = 75, kDownAt = 150, kCircleAt = 190, kCrossAt = 230, kEnd = 400;

struct Seen {
    int32_t phase, menu_state, cursor;
    bool operator==(const Seen&) const = default;
};
void PrintTo(const Seen& s, std::ostream* os) {
    *os << "{phase " << s.phase << ", menu " << s.menu_state << ", cursor " << s.cursor << "}";
}

TEST(MenuLobby, RetriesTheNetworkUntilCrossLeaves) {
    chain::ChainHost host;
    chain::plant_lobby(host);
    host.pad({{kDownAt, kDown}, {kCircleAt, kCircle}, {kCrossAt, kCross}});
    host.in_child([&] {
        host.start();
        chain::ScreenStart start;
        ASSERT_TRUE(chain::open_noted_screen(host, kOpenAt, &start));
        const uint32_t s = start.screen;

        std::vector<uint64_t> tries;
        std::vector<Seen> seen;
        std::vector<uint32_t> parts;
        int32_t last_countdown = 0;
        uint64_t last_vblank = 0;
        uint64_t cue_at = 0;
        host.run_until(kEnd, [&] {
            if (cue_at == 0 && chain::cue_voice(chain::kLobbyCancelCue) >= 0) cue_at = psp_display_vblanks();
            if (chain::page_screen() != s) return true;
            // The lobby is read once a frame, at the vertical blank: the
            // first look at a new count is the wait's own, before the
            // game's next frame; a look after a yield of the host thread
            // may fall after the step of the frame the count does not show
            // yet.
            const uint64_t vblank = psp_display_vblanks();
            if (vblank == last_vblank) return false;
            last_vblank = vblank;
            const uint32_t step = psp_read32(s + kStep);
            const int32_t countdown = (int16_t)psp_read16(s + kCountdown);
            // A failed try sets the countdown to 60 in its own frame, the
            // one before the vertical blank that shows it.
            if (step == 1 && countdown > last_countdown && countdown <= 60)
                tries.push_back(vblank - 1 - (uint64_t)(60 - countdown));
            last_countdown = countdown;
            if (step != 2 && tries.empty()) return false;
            const Seen now{(int32_t)psp_read32(s + kPhase), (int32_t)psp_read32(s + kMenuState),
                           (int32_t)psp_read32(s + kCursor)};
            if (seen.empty() || !(seen.back() == now)) seen.push_back(now);
            parts = {psp_read32(s + kFramePart), psp_read32(s + kOptionPart0), psp_read32(s + kOptionPart1),
                     psp_read32(s + kListFramePart)};
            return false;
        });
        ASSERT_TRUE(chain::page_screen_closed());
        host.expect_no_faults();
        EXPECT_EQ(chain::exit_code_seen(), 2) << "the exit code, as the flow took it";
        // Every failed try is followed by the next one 62 frames later; the
        // last one before the cross came less than 62 frames before it.
        ASSERT_GE(tries.size(), 2u);
        for (size_t i = 1; i < tries.size(); ++i) EXPECT_EQ(tries[i] - tries[i - 1], 62u) << "try " << i;
        EXPECT_LT(kCrossAt - tries.back(), 63u);
        // Down and circle find the lobby in its start-up, which takes no
        // button: the cursor stays on the first option. Cross cancels: the
        // menu's closing wait with the cursor at -1, which ends in the exit.
        EXPECT_EQ(seen, (std::vector<Seen>{{0, 0, 0}, {1, 2, -1}}));
        // The cancel's cue sounds on a SAS voice once the press is read, and
        // not before it.
        EXPECT_GE(cue_at, kCrossAt);
        EXPECT_LT(cue_at, kCrossAt + 16);
        // The close frees the screen alone: the frame's looks (elements 0
        // to 3), the options' (4 to 7) and the list frame's (8 to 11) stay
        // bound.
        ASSERT_EQ(parts.size(), 4u);
        std::vector<uint32_t> bound(start.elements, 0u);
        for (uint32_t id = 0; id < 12; ++id) bound[id] = parts[id < 4 ? 0 : id < 6 ? 1 : id < 8 ? 2 : 3];
        EXPECT_EQ(chain::element_objects(start.ui, start.elements), bound);
        // Exit code 2 has the flow start no new runner of the screen's
        // script.
        chain::expect_script_end_releases(host, start, chain::AfterExit::nothing);
    });
}

} // namespace
