// A script of the synthetic disc drives the message window: a text with
// markup laid out on its pages, paged through and acknowledged on the pad.
#include "chains/chain_kit.h"
#include "chains/message_window.h"
#include "chains/start_up.h"

#include "runtime/guest.h"
#include "runtime/hle/display.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr uint32_t kCircle = 0x2000;

// The message's text: 'A', a coloured 'B', a line break, 'A', icon K1, 'B',
// a page break, "BA".
const char16_t kMessage[] = u"A<CB>B</C>\nA<K1>B<PS>BA\u138F";

// The window made and loaded, the message shown in form 0 and waited for,
// the window closed; the script ends once the gate opens.
game_files::Bytes message_script() {
    chain::Script s({"name1", "text1"});
    s.op(156);
    const uint32_t wait = s.here();
    s.op(157, {0});
    const uint32_t go = s.here();
    s.op(10, {0});
    s.patch(wait, (uint16_t)s.here());
    s.op(23).op(10, {(int16_t)wait});
    s.patch(go, (uint16_t)s.here());
    s.op(158, {(int16_t)s.string_at(0), (int16_t)s.string_at(1)});
    s.op(169).op(166).op(167);
    s.wait_for_global(chain::kGateGlobal, 2).op(9);
    return s.bytes();
}

// The message window of the script's runner (runner +76), or 0.
uint32_t script_window() {
    for (uint32_t i = 0; i < 4; ++i) {
        const uint32_t runner = psp_read32(0x1328CC + 4 + 4 * i);
        if (runner != 0 && psp_read32(runner + 76) != 0) return psp_read32(runner + 76);
    }
    return 0;
}
// The window's display state (+0x3028): 3 waits for the player, 0 closed.
uint32_t window_state() {
    const uint32_t w = script_window();
    return w ? psp_read32(w + 0x3028) : 0xFFFFFFFFu;
}

// One placed cell of a text object's element list: pen position, box,
// cell in the page texture, colour.
struct Cell {
    int16_t x, y, w, h;
    uint16_t u, v;
    uint32_t colour;
    bool operator==(const Cell&) const = default;
};
std::vector<Cell> cells(uint32_t text) {
    std::vector<Cell> out;
    for (uint32_t e = psp_read32(text + 16); e != 0; e = psp_read32(e + 4))
        out.push_back({(int16_t)psp_read16(e + 16), (int16_t)psp_read16(e + 18), (int16_t)psp_read16(e + 20),
                       (int16_t)psp_read16(e + 22), psp_read16(e + 28), psp_read16(e + 30), psp_read32(e + 32)});
    return out;
}

// The layout by the text engine's rules, for the font the boot archive
// holds (16 x 16 cells per page, glyph index c - 0x20 for ASCII, every
// glyph 8 texels wide, proportional) and a text object of scale 1 and
// character spacing 1: a glyph advances 8 + 1, the K1 icon 16 + 1 from
// cell (16, 0); a line is one 16-texel cell high. The message line's
// colour is the window's line colour, the colour tag B's the first
// colour target's, an icon's 0xFFFEFEFE.
Cell glyph(char16_t c, int16_t x, int16_t y, uint32_t colour) {
    const uint32_t index = (uint32_t)c - 0x20;
    return {x, y, 9, 16, (uint16_t)(16 * (index % 16)), (uint16_t)(16 * (index / 16)), colour};
}

TEST(ScriptChain, AMessageWithMarkupIsLaidOutPagedAndAcknowledged) {
    constexpr uint32_t kLine = 0xFFD6225F, kTagB = 0xFF6666FF, kIcon = 0xFFFEFEFE;
    chain::ChainHost host;
    chain::StartUpFiles files;
    files.first = message_script();
    files.shared = chain::message_window_files();
    files.texts = {{game_files::name_hash("name1"), u"AB\u138F"}, {game_files::name_hash("text1"), kMessage}};
    chain::plant_start_up(host, files);
    chain::message_window_data(host.module());
    host.in_child([&] {
        host.start();
        ASSERT_TRUE(host.run_until(1500, [] { return window_state() == 3; }));
        host.run_frames(psp_display_vblanks() + 30);
        const uint32_t w = script_window(), text = psp_read32(w + 0x3168 + 4);
        ASSERT_NE(text, 0u);
        EXPECT_EQ(psp_read8(text + 106), 2u) << "pages";
        EXPECT_EQ(psp_read8(text + 107), 0u) << "page shown";
        const std::vector<Cell> first = {glyph('A', 0, 0, kLine),
                                         glyph('B', 9, 0, kTagB),
                                         glyph('A', 0, 16, kLine),
                                         {9, 16, 17, 16, 16, 0, kIcon},
                                         glyph('B', 26, 16, kLine)};
        EXPECT_EQ(cells(text), first);
        // Circle turns the page; the second page starts at the top.
        host.press(kCircle);
        ASSERT_TRUE(host.run_until(psp_display_vblanks() + 60, [text] { return psp_read8(text + 107) == 1; }));
        const std::vector<Cell> second = {glyph('B', 0, 0, kLine), glyph('A', 9, 0, kLine)};
        EXPECT_EQ(cells(text), second);
        EXPECT_EQ(window_state(), 3u);
        // Circle on the last page acknowledges the message: the script's
        // wait ends, it closes the window and waits at its gate.
        host.press(kCircle);
        EXPECT_TRUE(host.run_until(psp_display_vblanks() + 120, [] { return window_state() == 0; }));
        psp_write32(chain::kGateWord, 2);
        EXPECT_TRUE(host.run_until(psp_display_vblanks() + 60, [] { return script_window() == 0; }))
            << "the ended script's runner releases its window";
        host.expect_no_faults();
    });
}

} // namespace
