// A script of the synthetic disc drives the message window: a text with
// markup laid out on its pages, paged through and acknowledged on the pad.
#include "chains/chain_kit.h"
#include "chains/message_window.h"
#include "chains/start_up.h"

#include "runtime/guest.h"
#include "runtime/hle/audio_out.h"
#include "runtime/hle/ctrl.h"
#include "runtime/hle/display.h"
#include "runtime/hle/sas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

constexpr uint32_t kCircle = 0x2000;

// The message's text: 'A', a coloured 'B', a line break, 'A', icon K1, 'B',
// a page break, "BA".
const char16_t kMessage[] = u"A<CB>B</C>\nA<K1>B<PS>BA\u138F";

// One placed cell of a text object's element list: pen position, box,
// cell in the page texture, colour (its alpha follows the window's
// opening and is left out).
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
                       (int16_t)psp_read16(e + 22), (uint16_t)psp_read16(e + 28), (uint16_t)psp_read16(e + 30),
                       psp_read32(e + 32) & 0xFFFFFF});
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
    return {x, y, 9, 16, (uint16_t)(16 * (index % 16)), (uint16_t)(16 * (index / 16)), colour & 0xFFFFFF};
}

TEST(ScriptChain, AMessageWithMarkupIsLaidOutPagedAndAcknowledged) {
    constexpr uint32_t kLine = 0xFFD6225F, kTagB = 0xFF6666FF, kIcon = 0xFFFEFEFE;
    chain::ChainHost host;
    chain::StartUpFiles files;
    files.first = chain::message_script();
    files.shared = chain::message_window_files();
    files.texts = {{game_files::name_hash("name1"), u"AB\u138F"}, {game_files::name_hash("text1"), kMessage}};
    chain::plant_start_up(host, files);
    chain::message_window_data(host.module());
    host.in_child([&] {
        host.start();
        ASSERT_TRUE(host.run_until(1500, [] { return chain::window_state() == 3; }));
        host.run_frames(psp_display_vblanks() + 30);
        const uint32_t w = chain::script_window(), text = psp_read32(w + 0x3168 + 4);
        ASSERT_NE(text, 0u);
        EXPECT_EQ(psp_read8(text + 106), 2u) << "pages";
        EXPECT_EQ(psp_read8(text + 107), 0u) << "page shown";
        const std::vector<Cell> first = {glyph('A', 0, 0, kLine),
                                         glyph('B', 9, 0, kTagB),
                                         glyph('A', 0, 16, kLine),
                                         {9, 16, 17, 16, 16, 0, kIcon & 0xFFFFFF},
                                         glyph('B', 26, 16, kLine)};
        EXPECT_EQ(cells(text), first);
        // Every frame places each portrait (nodes +0x32A8, a node's display
        // object +12, its y place +0x1E6) 20 (height - 1) down, by the
        // height of its group's character key: 1 for both groups after the
        // window's init.
        for (uint32_t i = 0; i < 22; ++i) {
            const uint32_t node = psp_read32(w + 0x32A8 + 4 * i);
            ASSERT_NE(node, 0u) << "portrait " << i;
            EXPECT_EQ((int16_t)psp_read16(psp_read32(node + 12) + 0x1E6), 20 * ((int)chain::portrait_height(1) - 1))
                << "portrait " << i;
        }
        // Circle turns the page; the second page starts at the top.
        host.press(kCircle);
        ASSERT_TRUE(host.run_until(psp_display_vblanks() + 60, [text] { return psp_read8(text + 107) == 1; }));
        const std::vector<Cell> second = {glyph('B', 0, 0, kLine), glyph('A', 9, 0, kLine)};
        EXPECT_EQ(cells(text), second);
        EXPECT_EQ(chain::window_state(), 3u);
        // Circle on the last page acknowledges the message: the script's
        // wait ends, it closes the window and waits at its gate.
        host.press(kCircle);
        EXPECT_TRUE(host.run_until(psp_display_vblanks() + 120, [] { return chain::window_state() == 0; }));
        psp_write32(chain::kGateWord, 2);
        EXPECT_TRUE(host.run_until(psp_display_vblanks() + 60, [] { return chain::script_window() == 0; }))
            << "the ended script's runner releases its window";
        host.expect_no_faults();
    });
}

// The script's choice: the second choice sets its flag, whose test goes
// into a script global; a sound cue; the flow dispatch of an exit code.
constexpr uint8_t kFlagResult = 201;
constexpr uint16_t kFlagFirst = 1700, kFlagSecond = 1701, kCue = 1003;
constexpr uint32_t kRight = 0x20;

game_files::Bytes choice_script() {
    chain::Script s({"name1", "ask1", "yes1", "no1"});
    chain::new_message_window(s);
    s.op(162, {(int16_t)s.string_at(0), (int16_t)s.string_at(1), (int16_t)s.string_at(2), (int16_t)s.string_at(3), 0});
    s.op(169);
    const uint32_t branch = s.here();
    s.jump_if_global(184, 8, 2, 0);
    s.op(227, {(int16_t)kFlagFirst});
    const uint32_t join = s.here();
    s.op(10, {0});
    s.patch_target(branch, (uint16_t)s.here());
    s.op(227, {(int16_t)kFlagSecond});
    s.patch(join, (uint16_t)s.here());
    s.op(229, {(int16_t)kFlagSecond, kFlagResult}, 1 << 2);
    s.op(218, {(int16_t)kCue});
    s.op(166).op(167);
    s.wait_for_global(chain::kGateGlobal, 2);
    s.op(35, {7});
    return s.bytes();
}

// The loudest sample the sound output has queued on any channel.
uint32_t output_peak() {
    uint32_t peak = 0;
    for (int ring = 0; ring < PSP_AUDIO_RINGS; ++ring) {
        PspAudioProbe probe{};
        if (psp_audio_probe(ring, &probe) == 0) peak = std::max(peak, probe.peak);
    }
    return peak;
}

// Whether either PCM block of the SoundSystem holds a sample that is not 0.
bool pcm_blocks_sound() {
    for (uint32_t at = 0x188100 + 64; at < 0x188100 + 1088 + 1024; at += 2)
        if (psp_read16(at) != 0) return true;
    return false;
}

// The FlowController (0x187E4C): its stack of state hashes from +4, the
// number above the bottom at +68.
constexpr uint32_t kFlow = 0x187E4C;
// The flow states of a restart that matched and of the title it goes on
// to.
constexpr uint32_t kRestartMatch = 0xD45E255B, kTitle = 0x666DAAE8;

// The choice answered on the pad: Right moves the highlight to the second
// choice with its cue, Circle takes it. The script branches on global 184, sets the
// second flag, tests it into a global, plays a cue, closes the window and
// hands exit code 1 to the flow, which goes on from the restart to the
// title.
TEST(ScriptChain, AChoiceOnThePadBranchesSetsAFlagAndMovesTheFlowOn) {
    chain::ChainHost host;
    chain::StartUpFiles files;
    files.first = choice_script();
    files.shared = chain::message_window_files();
    files.sounds = {{kCue}};
    files.restart_matches = true;
    files.texts = {{game_files::name_hash("name1"), u"AB\u138F"},
                   {game_files::name_hash("ask1"), u"BB\u138F"},
                   {game_files::name_hash("yes1"), u"A\u138F"},
                   {game_files::name_hash("no1"), u"B\u138F"}};
    chain::plant_start_up(host, files);
    chain::message_window_data(host.module());
    const auto flag = [](uint32_t n) { return (psp_read32(0x187A74 + 4 * (n / 32)) >> (n % 32)) & 1; };
    host.in_child([&] {
        host.start();
        ASSERT_TRUE(host.run_until(1500, [] {
            const uint32_t w = chain::script_window();
            return w != 0 && (psp_read32(w + 0x301C) & 1) != 0 && psp_read32(w + 0x3028) == 3 &&
                psp_read32(w + 0x302C) == 2;
        }));
        const uint32_t w = chain::script_window();
        // The buttons have appeared (choice sub-state 2): the choice starts on choice 1 (the flag operand 0); the layout
        // cleared global 184.
        EXPECT_EQ(psp_read32(w + 0x339C), 1u);
        EXPECT_EQ(psp_read32(0x187960), 0u);
        EXPECT_EQ(psp_read32(kFlow + 4), kRestartMatch);
        EXPECT_EQ(psp_read32(kFlow + 68), 0u);
        EXPECT_EQ(output_peak(), 0u) << "nothing has sounded yet";
        host.press(kRight);
        EXPECT_EQ(psp_read32(w + 0x339C), 2u);
        // The move's cue (sound 1003, the test's wave in bank 1) plays on a
        // SAS voice from the wave's samples, and the sound output is not
        // silent.
        const uint32_t record = 0x188948 + 24 + 28 * kCue;
        const uint32_t samples = psp_read32(record + 4) + 48;
        ASSERT_NE(psp_read32(record + 4), 0u) << "bank 1 gave sound 1003 its wave";
        int voice = -1;
        for (uint32_t v = 0; v < 32; ++v)
            if (psp_sas_voice(v).address == samples && psp_sas_voice(v).size == psp_read32(record + 12)) voice = (int)v;
        EXPECT_GE(voice, 0) << "a voice plays the wave";
        // The sound thread runs at its own pace, not the frames', and under
        // the virtual clock it outruns the host's device, whose ring is then
        // full and drops most blocks whole: the wave is mixed (the voice reads
        // on in its samples, into the game's PCM blocks) and, where a block
        // of it found room, queued on a ring.
        ASSERT_GE(voice, 0);
        EXPECT_TRUE(host.run_until(psp_display_vblanks() + 60, [voice] {
            return psp_sas_voice((uint32_t)voice).read_offset > 0 || pcm_blocks_sound() || output_peak() > 0;
        })) << "the wave reached the sound output";
        host.press(kCircle);
        ASSERT_TRUE(host.run_until(psp_display_vblanks() + 120, [] { return psp_read32(0x187960) != 0; }));
        EXPECT_EQ(psp_read32(0x187960), 2u) << "the second choice";
        ASSERT_TRUE(
            host.run_until(psp_display_vblanks() + 120, [] { return psp_read32(0x187680 + 4 * kFlagResult) == 1; }));
        EXPECT_EQ(flag(kFlagSecond), 1u);
        EXPECT_EQ(flag(kFlagFirst), 0u) << "the other branch did not run";
        EXPECT_TRUE(host.run_until(psp_display_vblanks() + 120, [w] { return psp_read32(w + 0x3028) == 0; }));
        // The exit code goes to the flow once the gate opens: the restart's
        // block pushes the title and runs it.
        psp_write32(chain::kGateWord, 2);
        ASSERT_TRUE(host.run_until(psp_display_vblanks() + 120, [] { return psp_read32(kFlow + 68) == 1; }));
        EXPECT_EQ(psp_read32(kFlow + 4), kRestartMatch);
        EXPECT_EQ(psp_read32(kFlow + 8), kTitle);
        EXPECT_TRUE(chain::in_scene(7));
        host.expect_no_faults();
    });
}

// ---- the pad's words in the script's locals ------------------------------------------------

// What the pad script counts, in script globals of its own (none of the
// hub's code uses them): frames in which local 0 (held), 1 (newly pressed),
// 2 (repeat) and 3 (released) was circle alone, and the held count at the
// last frame that local 1 and local 3 showed it.
constexpr uint8_t kReady = 201, kHeldFrames = 202, kPressedFrames = 203, kRepeatFrames = 204, kReleasedFrames = 205,
                  kHeldAtPress = 206, kHeldAtRelease = 207;

// Each frame, a branch on each of the four pad locals; the script ends once
// the gate opens.
game_files::Bytes pad_locals_script() {
    chain::Script s;
    s.set_global(kReady, 1);
    const uint32_t loop = s.here();
    const auto branch = [&](uint8_t local, uint8_t counter, int copy_to) {
        const uint32_t skip = s.here();
        s.jump_if_local(local, 9, (int16_t)kCircle, 0).add_to_global(counter, 1);
        if (copy_to >= 0) s.copy_global((uint8_t)copy_to, kHeldFrames);
        s.patch_target(skip, (uint16_t)s.here());
    };
    branch(0, kHeldFrames, -1);
    branch(1, kPressedFrames, kHeldAtPress);
    branch(2, kRepeatFrames, -1);
    branch(3, kReleasedFrames, kHeldAtRelease);
    const uint32_t done = s.here();
    s.jump_if_global(chain::kGateGlobal, 8, 2, 0).op(23).op(10, {(int16_t)loop});
    s.patch_target(done, (uint16_t)s.here());
    s.op(9);
    return s.bytes();
}

// A tap of circle shorter than the pad's repeat delay, then a hold long
// enough for three repeats, set on the pad frame by frame from the game's
// own frames once the script runs (each frame's pad read takes what the
// frame before left), so that every count is exact.
constexpr uint32_t kTapFrames = 5, kHoldFrames = 40, kHoldFrom = 20;

TEST(ScriptChain, ThePadLocalsTellHeldPressedRepeatAndReleasedApart) {
    chain::ChainHost host;
    chain::plant_start_up(host, pad_locals_script());
    uint32_t frame = 0;
    bool ready = false;
    host.each_frame([&](uint64_t) {
        ready = ready || psp_read32(0x187680 + 4 * kReady) == 1;
        if (!ready) return;
        const bool down = frame < kTapFrames || (frame >= kHoldFrom && frame < kHoldFrom + kHoldFrames);
        psp_ctrl_set_ex(down ? kCircle : 0, 128, 128, 0, 0);
        ++frame;
    });
    const auto global = [](uint8_t g) { return psp_read32(0x187680 + 4 * g); };
    host.in_child([&] {
        host.start();
        ASSERT_TRUE(host.run_until(1500, [&] { return frame > kHoldFrom + kHoldFrames + 5; }));
        // The pad's rules (a repeat delay of 30 frames and an interval value
        // of 3): a press is in the repeat word on its first frame and, held,
        // again in its frames 30, 34 and 38.
        EXPECT_EQ(global(kHeldFrames), kTapFrames + kHoldFrames);
        EXPECT_EQ(global(kPressedFrames), 2u);
        EXPECT_EQ(global(kRepeatFrames), 2u + 3u);
        EXPECT_EQ(global(kReleasedFrames), 2u);
        // The second press came on the first frame after the tap's; the
        // last release on the frame after the hold's last.
        EXPECT_EQ(global(kHeldAtPress), kTapFrames + 1);
        EXPECT_EQ(global(kHeldAtRelease), kTapFrames + kHoldFrames);
        psp_write32(chain::kGateWord, 2);
        host.run_frames(psp_display_vblanks() + 10);
        host.expect_no_faults();
    });
}

} // namespace
