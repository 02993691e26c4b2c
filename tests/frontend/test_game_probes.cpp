/*
 * Checks two readers of guest memory: one decides whether play is running, the other fetches one
 * button mask per play slot. Each test resets the guest through kit::setup(), plants a chain of
 * pointers and words at fixed guest addresses, calls the reader, and compares its answer and, for
 * the first, the trace line on stdout. A chain that breaks must end in a plain fallback: 0 for the
 * play question, the built-in table for the masks. Tests that touch RIVO2_TRACE_SCENE do so before
 * kit::setup(), and the planting must come after it.
 */
#include "frontend/input.h"

#include "guest_kit.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <string>

namespace {

// kScenePtr, kContextPtr and kKeyConfig are guest cells in which the tests plant pointers. The
// three Vt values are instead the words planted at scene + 40, which tell one kind of scene from
// another.
constexpr uint32_t kScenePtr = 0x1328B0;
constexpr uint32_t kContextPtr = 0x199230;
constexpr uint32_t kKeyConfig = 0xF40E8;
constexpr uint32_t kPlayVt = 0xF6F18;
constexpr uint32_t kMapVt = 0xF6D88;
constexpr uint32_t kBarPreviewVt = 0xF6F68; // the bar-range preview borrows a play context

// The planted objects sit 0x10000 bytes apart, so the largest offset used, 0x2E0 + 12 in the
// context, cannot run into a neighbour. kRamEnd is the first address past RAM, not the last one
// inside it.
constexpr uint32_t kScene = 0x08800000;
constexpr uint32_t kRecord = 0x08810000;
constexpr uint32_t kContext = 0x08820000;
constexpr uint32_t kRamEnd = 0x0C000000;

// A play scene in state 4 whose own record pointer names kRecord.
void play_scene(uint32_t state = 4, uint32_t record = kRecord) {
    // This also points kScenePtr back at kScene, so a case that wants a bad scene pointer or
    // another word at +40 must plant it after calling play_scene().
    kit::plant32(kScenePtr, {kScene});
    kit::plant32(kScene, {state});
    kit::plant32(kScene + 40, {kPlayVt});
    kit::plant32(kScene + 260, {record});
}

void play_record(uint32_t at, uint8_t quit, uint32_t pause, uint32_t phase) {
    // Quit is a single byte while pause and phase are full words. Nothing is written at +8.
    kit::plant8(at, {quit});
    kit::plant32(at + 4, {pause});
    kit::plant32(at + 12, {phase});
}

std::string trace_line(uint32_t scene, uint32_t vt, uint32_t state, uint32_t pause, uint32_t phase,
                       uint32_t quit, bool gameplay) {
    char buf[160];
    // With every number at its ten-digit maximum the line takes 122 characters, so 160 leaves
    // room. The tests compare whole strings, so spacing and the newline count too.
    std::snprintf(buf, sizeof buf, "rivo_scene: scene=0x%08X vt=0x%08X state=%u pause=%u phase=%u quit=%u => %s\n",
                  scene, vt, state, pause, phase, quit, gameplay ? "GAMEPLAY" : "MENU");
    return buf;
}

// One guest setup with its answer. The plant function runs inside the test body, after
// kit::setup(), so it always starts from the freshly prepared guest.
struct SceneCase {
    const char* name;
    std::function<void()> plant;
    int expect;
    std::string trace; // empty: nothing printed
};
// GoogleTest finds this through the argument's namespace and prints the case name in failures
// instead of the raw bytes of the struct.
void PrintTo(const SceneCase& c, std::ostream* os) { *os << c.name; }

class SceneProbe : public ::testing::TestWithParam<SceneCase> {};

TEST_P(SceneProbe, AnswersAndTracesOnce) {
    setenv("RIVO2_TRACE_SCENE", "1", 1);
    kit::setup();
    GetParam().plant();
    ::testing::internal::CaptureStdout();
    const int got = rivo_input_is_gameplay_active();
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(got, GetParam().expect);
    EXPECT_EQ(out, GetParam().trace);
    EXPECT_EQ(psp_mem_bad_access, 0u) << "the probe must not go through the counting accessors";
}

// The trace shows how far the chain was followed: fields not reached appear as 0, whatever was
// planted. Without a readable scene there is no line at all. VtableUnreadable is such a case: a
// scene at kRamEnd - 16 has its first word in RAM, but +40 lands 24 bytes past the end.
const SceneCase kSceneCases[] = {
    {"NoScene", [] {}, 0, ""},
    {"SceneUnmapped", [] { kit::plant32(kScenePtr, {0x20000000}); }, 0, ""},
    {"SceneOdd",
     [] {
         play_scene();
         play_record(kRecord, 0, 0, 2);
         kit::plant32(kScenePtr, {kScene + 2});
     },
     0, ""},
    {"VtableUnreadable", [] { kit::plant32(kScenePtr, {kRamEnd - 16}); }, 0, ""},
    {"MenuScene",
     [] {
         play_scene();
         play_record(kRecord, 0, 0, 2);
         // State 4 and a running record are already in place, so only this word can turn the
         // answer into menu. The trace then gives state=0 although 4 was planted.
         kit::plant32(kScene + 40, {kMapVt});
     },
     0, trace_line(kScene, kMapVt, 0, 0, 0, 0, false)},
    // The bar-range preview publishes a play context of its own while its
    // update runs in state 4; it is still a menu.
    {"BarPreviewScene",
     [] {
         play_scene();
         play_record(kRecord, 0, 0, 2);
         kit::plant32(kScene + 40, {kBarPreviewVt});
         kit::plant32(kContextPtr, {kContext});
         play_record(kContext + 0x2E0, 0, 0, 3);
     },
     0, trace_line(kScene, kBarPreviewVt, 0, 0, 0, 0, false)},
    {"SettingUp",
     [] {
         // The record says phase 2, yet the expected line has phase=0: outside state 4 the record
         // contributes nothing.
         play_scene(3);
         play_record(kRecord, 0, 0, 2);
     },
     0, trace_line(kScene, kPlayVt, 3, 0, 0, 0, false)},
    {"Playing",
     [] {
         play_scene();
         play_record(kRecord, 0, 0, 2);
     },
     1, trace_line(kScene, kPlayVt, 4, 0, 2, 0, true)},
    {"NotStarted",
     [] {
         play_scene();
         play_record(kRecord, 0, 0, 0);
     },
     0, trace_line(kScene, kPlayVt, 4, 0, 0, 0, false)},
    {"Paused",
     [] {
         play_scene();
         play_record(kRecord, 0, 1, 2);
     },
     0, trace_line(kScene, kPlayVt, 4, 1, 2, 0, false)},
    {"Leaving",
     [] {
         play_scene();
         play_record(kRecord, 1, 0, 2);
     },
     0, trace_line(kScene, kPlayVt, 4, 0, 2, 1, false)},
    {"RecordOfPlayContext",
     [] {
         // A zero record pointer in the scene makes the probe fall back to the record embedded in
         // the context at +0x2E0, here 0x088202E0. Phase 3 counts as playing, just as phase 2 does
         // in the Playing case.
         play_scene(4, 0);
         kit::plant32(kContextPtr, {kContext});
         play_record(kContext + 0x2E0, 0, 0, 3);
     },
     1, trace_line(kScene, kPlayVt, 4, 0, 3, 0, true)},
    {"PausedPlayContext",
     [] {
         play_scene(4, 0);
         kit::plant32(kContextPtr, {kContext});
         play_record(kContext + 0x2E0, 0, 1, 3);
     },
     0, trace_line(kScene, kPlayVt, 4, 1, 3, 0, false)},
    {"NoRecordAnywhere", [] { play_scene(4, 0); }, 0, trace_line(kScene, kPlayVt, 4, 0, 0, 0, false)},
    {"RecordUnmapped", [] { play_scene(4, 0x20000000); }, 0, trace_line(kScene, kPlayVt, 4, 0, 0, 0, false)},
    // The words an unaligned read would take say "playing": they are not read.
    {"RecordMisaligned",
     [] {
         play_scene(4, kRecord + 2);
         play_record(kRecord + 2, 0, 0, 2);
     },
     0, trace_line(kScene, kPlayVt, 4, 0, 0, 0, false)},
    // Byte and pause are inside RAM, the phase word is past its end.
    {"PhaseUnreadable",
     [] {
         // The record starts at 0x0BFFFFF8, so pause is the last word of RAM at 0x0BFFFFFC and
         // phase would be at 0x0C000004. The pause value 5 still reaches the trace, while phase
         // stays 0.
         play_scene(4, kRamEnd - 8);
         kit::plant8(kRamEnd - 8, {0});
         kit::plant32(kRamEnd - 4, {5});
     },
     0, trace_line(kScene, kPlayVt, 4, 5, 0, 0, false)},
    // A context whose record would lie past the top of the address space.
    {"ContextWrapsAround",
     [] {
         play_scene(4, 0);
         // 0xFFFFFFF0 + 0x2E0 wraps to 0x2D0 in 32 bits, a low address that must not be taken for
         // the record.
         kit::plant32(kContextPtr, {0xFFFFFFF0});
     },
     0, trace_line(kScene, kPlayVt, 4, 0, 0, 0, false)},
};
// The names become part of the test names, so they must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, SceneProbe, ::testing::ValuesIn(kSceneCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct TraceSwitch {
    const char* value; // null: unset
    bool on;
};
void PrintTo(const TraceSwitch& c, std::ostream* os) { *os << (c.value ? c.value : "(unset)"); }

class TraceEnv : public ::testing::TestWithParam<TraceSwitch> {};

TEST_P(TraceEnv, OnlyNonEmptyOtherThanZero) {
    if (GetParam().value) setenv("RIVO2_TRACE_SCENE", GetParam().value, 1);
    else unsetenv("RIVO2_TRACE_SCENE");
    kit::setup();
    play_scene();
    play_record(kRecord, 0, 0, 2);
    ::testing::internal::CaptureStdout();
    // The planted scene is the same for each value and the answer must stay 1, so the switch may
    // affect only the output.
    EXPECT_EQ(rivo_input_is_gameplay_active(), 1);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, GetParam().on ? trace_line(kScene, kPlayVt, 4, 0, 2, 0, true) : "");
}

// "00" turns the trace on: the text is compared with "0" as a whole, not converted to a number.
INSTANTIATE_TEST_SUITE_P(Values, TraceEnv,
                         ::testing::Values(TraceSwitch{nullptr, false}, TraceSwitch{"0", false},
                                           TraceSwitch{"", false}, TraceSwitch{"00", true},
                                           TraceSwitch{"1", true}));

TEST(SceneTrace, PrintsOnlyWhenSomethingShownChanges) {
    setenv("RIVO2_TRACE_SCENE", "1", 1);
    kit::setup();
    play_scene();
    play_record(kRecord, 0, 0, 2);
    ::testing::internal::CaptureStdout();
    for (int i = 0; i < 50; ++i) rivo_input_is_gameplay_active();
    kit::plant32(kRecord + 4, {1}); // paused: new line
    for (int i = 0; i < 5; ++i) rivo_input_is_gameplay_active();
    // Quit changes from 0 to 1 without causing a line of its own; the new value first shows in the
    // line printed once pause drops back to 0.
    kit::plant8(kRecord, {1}); // leaving while paused: result unchanged, no line
    for (int i = 0; i < 5; ++i) rivo_input_is_gameplay_active();
    kit::plant32(kScenePtr, {0}); // no scene: no trace at all
    rivo_input_is_gameplay_active();
    kit::plant32(kScenePtr, {kScene});
    kit::plant32(kRecord + 4, {0}); // still leaving, unpaused: new line
    rivo_input_is_gameplay_active();
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, trace_line(kScene, kPlayVt, 4, 0, 2, 0, true) + trace_line(kScene, kPlayVt, 4, 1, 2, 0, false) +
                       trace_line(kScene, kPlayVt, 4, 0, 2, 1, false));
}

// Pointers that lead off every region, at every step of the chain: the
// probe answers "menu" without touching anything outside guest memory.
TEST(SceneProbeHostile, WildPointersAtEveryStep) {
    unsetenv("RIVO2_TRACE_SCENE");
    kit::setup();
    ControlsConfig cfg;
    rivo_input_default_config(&cfg);
    rivo_input_update_config(&cfg);
    // Most values sit on either side of a boundary, such as 0x0BFFFFFC and kRamEnd. The first of
    // these is readable itself, but the fields behind it are not, so checking only the base
    // address would not be enough.
    static const uint32_t wild[] = {0xFFFFFFFC, 0xFFFFFFFF, 0x0BFFFFFC, kRamEnd, 0x041FFFFC, 0x04200000,
                                    0x00013FFC, 0x00014000, 0x02FFFFFC, 0x03000000, 0x80000001};
    for (uint32_t w : wild) {
        SCOPED_TRACE(w);
        kit::plant32(kScenePtr, {w});
        EXPECT_EQ(rivo_input_is_gameplay_active(), 0);
        // play_scene() also repairs kScenePtr, which moves the wild value one step down the chain.
        // The next call passes 0 as the record so that the context pointer gets followed.
        play_scene(4, w);
        EXPECT_EQ(rivo_input_is_gameplay_active(), 0);
        play_scene(4, 0);
        kit::plant32(kContextPtr, {w});
        EXPECT_EQ(rivo_input_is_gameplay_active(), 0);
        kit::plant32(kKeyConfig, {w});
        // The masks are not compared here; the call only has to return for each wild layout
        // pointer.
        uint32_t lanes[RIVO_PLAY_SLOTS];
        rivo_input_get_lane_masks(lanes);
    }
}

// ---- lane masks ---------------------------------------------------------------

constexpr uint32_t kLayout = 0x08830000;

// The fallback masks, one single bit per slot, expected whenever the guest's layout cannot be used
// in full.
const std::array<uint32_t, RIVO_PLAY_SLOTS> kBuiltIn = {0x0080, 0x0100, 0x0040, 0x0010, 0x8000,
                                                        0x1000, 0x4000, 0x0200, 0x2000};

struct LaneCase {
    const char* name;
    int live;
    uint32_t layout_ptr;
    std::array<uint32_t, RIVO_PLAY_SLOTS> words;
    std::array<uint32_t, RIVO_PLAY_SLOTS> expect;
};
void PrintTo(const LaneCase& c, std::ostream* os) { *os << c.name; }

// Each of these words names a different button than the built-in table.
constexpr std::array<uint32_t, RIVO_PLAY_SLOTS> kGameLayout = {0x8020, 0x4000, 0x100040, 0x0010, 0x0080,
                                                               0x0100, 0x0200, 0x1000, 0x6000};
// Each layout word is reduced to one button: 0x8020 gives 0x8000, 0x100040 drops its high bit and
// gives 0x0040, and 0x6000 gives 0x2000 rather than 0x4000.
constexpr std::array<uint32_t, RIVO_PLAY_SLOTS> kGameLanes = {0x8000, 0x4000, 0x0040, 0x0010, 0x0080,
                                                              0x0100, 0x0200, 0x1000, 0x2000};

// Works on a copy, so kGameLayout stays intact. The index is not checked and must be below
// RIVO_PLAY_SLOTS.
std::array<uint32_t, RIVO_PLAY_SLOTS> with_word(int i, uint32_t w) {
    auto words = kGameLayout;
    words[i] = w;
    return words;
}

class LaneMasks : public ::testing::TestWithParam<LaneCase> {};

TEST_P(LaneMasks, TakesTheGameLayoutWholeOrNotAtAll) {
    kit::setup();
    ControlsConfig cfg;
    rivo_input_default_config(&cfg);
    cfg.read_live_keyconfig = GetParam().live;
    rivo_input_update_config(&cfg);
    kit::plant32(kKeyConfig, {GetParam().layout_ptr});
    for (int i = 0; i < RIVO_PLAY_SLOTS; ++i) {
        // The words are planted at kLayout even when the case's pointer is bad or the live switch
        // is off, so a fallback there cannot be blamed on an empty layout.
        const uint32_t at = kLayout + 4u * (uint32_t)i;
        kit::plant32(at, {GetParam().words[(size_t)i]});
    }
    std::array<uint32_t, RIVO_PLAY_SLOTS> lanes;
    // The filler matches no expected mask, so a slot left unwritten fails the comparison.
    lanes.fill(0xDEADBEEF);
    rivo_input_get_lane_masks(lanes.data());
    EXPECT_EQ(lanes, GetParam().expect);
}

// One word that yields no button, such as 0x0C00 in slot 4, discards the other eight as well. In
// the last case 0x8040 has 0x8000 without 0x20, so it resolves to 0x0040; slot 2 has that mask
// too, and duplicates are accepted.
const LaneCase kLaneCases[] = {
    {"GameLayout", 1, kLayout, kGameLayout, kGameLanes},
    {"LiveKeyconfigOff", 0, kLayout, kGameLayout, kBuiltIn},
    {"LayoutPointerZero", 1, 0, kGameLayout, kBuiltIn},
    {"LayoutPointerOdd", 1, kLayout + 2, kGameLayout, kBuiltIn},
    {"LayoutPointerUnmapped", 1, 0x20000000, kGameLayout, kBuiltIn},
    {"OnlyMaskedOutBits", 1, kLayout, with_word(4, 0x0C00), kBuiltIn},
    {"SixthWordZero", 1, kLayout, with_word(5, 0), kBuiltIn},
    {"OnlyExtraBits", 1, kLayout, with_word(8, 0x00D00000), kBuiltIn},
    {"SquareNeedsBothBits", 1, kLayout, with_word(0, 0x8040),
     {0x0040, 0x4000, 0x0040, 0x0010, 0x0080, 0x0100, 0x0200, 0x1000, 0x2000}},
};
INSTANTIATE_TEST_SUITE_P(Cases, LaneMasks, ::testing::ValuesIn(kLaneCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LaneMasksEdge, LayoutRunningPastTheEndOfRam) {
    kit::setup();
    ControlsConfig cfg;
    rivo_input_default_config(&cfg);
    rivo_input_update_config(&cfg);
    const uint32_t layout = kRamEnd - 32; // eight words fit, the ninth does not
    kit::plant32(kKeyConfig, {layout});
    // 0x4000 is a word the layout accepts, so the eight readable slots are good and only the
    // ninth, at kRamEnd itself, forces the built-in table.
    for (int i = 0; i < 8; ++i) kit::plant32(layout + 4u * (uint32_t)i, {0x4000});
    std::array<uint32_t, RIVO_PLAY_SLOTS> lanes;
    rivo_input_get_lane_masks(lanes.data());
    EXPECT_EQ(lanes, kBuiltIn);
    // A null output array must be tolerated, and neither call may raise the bad-access count.
    rivo_input_get_lane_masks(nullptr);
    EXPECT_EQ(psp_mem_bad_access, 0u);
}

} // namespace
