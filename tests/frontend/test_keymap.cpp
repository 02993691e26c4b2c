/*
 * Checks the keyboard map that ties sixteen named actions to keys and turns held scancodes into
 * button bits, a stick direction and trigger bits. Binding lists go in through
 * psp_window_set_keymap, single bindings through psp_window_set_key, and the tests read the
 * outcome back as key names or as mapped bits. The map is shared by the whole process, so the
 * fixture resets it before each test. SDL's video subsystem has to be up first, since key names
 * are looked up through it.
 */
#include "frontend/window.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

namespace {

std::string key_of(const char* action) {
    char buf[64];
    // An unknown action is reported here but does not stop the test; the lookup then leaves an
    // empty string, so returning buf stays valid.
    EXPECT_EQ(psp_window_key_name(action, buf, sizeof buf), 0) << action;
    return buf;
}

// SDL's key names come from the keyboard's default layout, which the video
// subsystem sets up.
class Keymap : public ::testing::Test {
protected:
    void SetUp() override {
        // SDL reads this variable while it starts video, so it must be set before SDL_Init. The
        // dummy driver needs no display.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        // A fatal failure in SetUp keeps the test body from running.
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        psp_window_set_keymap(nullptr);
    }
    void TearDown() override { SDL_Quit(); }
};

struct Binding {
    const char* action;
    const char* key; // as psp_window_key_name reads it
};

struct ListCase {
    const char* list;
    // How many entries of the list were turned down, which is what psp_window_set_keymap returns.
    int refused;
    std::vector<Binding> expect;
};

void PrintTo(const ListCase& c, std::ostream* os) { *os << '"' << c.list << '"'; }

class KeymapList : public Keymap, public ::testing::WithParamInterface<ListCase> {};

TEST_P(KeymapList, RefusesAndBindsAsExpected) {
    const ListCase& c = GetParam();
    EXPECT_EQ(psp_window_set_keymap(c.list), c.refused) << c.list;
    for (const Binding& b : c.expect) EXPECT_EQ(key_of(b.action), b.key) << c.list << " / " << b.action;
}

// Binding a key that another action holds swaps the two. In "l=Up,r=Escape,select=Tab" l takes Up
// and up gets l's old q; Escape is reserved, so r keeps w and one entry counts as refused. In
// "jump=q,q" both entries fail, one for its unknown action and one for its missing '='. Empty
// entries between commas are skipped without being counted. Only the triggers may be unbound with
// "none" or an empty key.
INSTANTIATE_TEST_SUITE_P(
    Lists, KeymapList,
    ::testing::Values(
        ListCase{"cross=Escape", 1, {{"cross", "z"}}},
        ListCase{"cross=F9,circle=F11,square=F12", 3, {{"cross", "z"}, {"circle", "x"}, {"square", "a"}}},
        ListCase{"cross=F10", 0, {{"cross", "F10"}}},
        ListCase{"stick_left=none", 1, {{"stick_left", "e"}}},
        ListCase{"stick_left=", 1, {{"stick_left", "e"}}},
        ListCase{"trigger_left=T,trigger_left=none", 0, {{"trigger_left", "none"}}},
        ListCase{"trigger_right=T,trigger_right=", 0, {{"trigger_right", "none"}}},
        ListCase{"trigger_left=T", 0, {{"trigger_left", "t"}}},
        // Swap: circle takes Z, cross gets circle's old X.
        ListCase{"circle=z", 0, {{"circle", "z"}, {"cross", "x"}}},
        // Taking the key of a bound action from an unbound one leaves it unbound.
        ListCase{"trigger_left=Up", 0, {{"trigger_left", "Up"}, {"up", "none"}}},
        ListCase{"jump=q,q", 2, {{"l", "q"}}},
        ListCase{",,up=w,,", 0, {{"up", "w"}, {"r", "Up"}}},
        ListCase{"up=w,x", 1, {{"up", "w"}, {"circle", "x"}}},
        // Nothing is trimmed and action names are case-sensitive.
        ListCase{"up = w", 1, {{"up", "Up"}}},
        ListCase{"up= w", 1, {{"up", "Up"}}},
        ListCase{"UP=w", 1, {{"up", "Up"}}},
        ListCase{"cross=NoSuchKey", 1, {{"cross", "z"}}},
        // The key is everything after the first '='.
        ListCase{"cross==", 0, {{"cross", "="}}},
        ListCase{"start=Keypad Enter,select=Space", 0, {{"start", "Keypad Enter"}, {"select", "Space"}}},
        // A refused entry leaves earlier ones in place; later ones still apply.
        ListCase{"l=Up,r=Escape,select=Tab", 1, {{"l", "Up"}, {"up", "q"}, {"r", "w"}, {"select", "Tab"}}},
        ListCase{"", 0, {{"cross", "z"}}}));

TEST_F(Keymap, SetKeyResults) {
    struct Case {
        const char* action;
        const char* key;
        int result;
    };
    // 0 means bound, -1 an unknown action or unusable key, and -2 a reserved key.
    static const Case cases[] = {
        {"jump", "Escape", -1},     // unknown action before the reserved key
        {"jump", nullptr, -1},      {nullptr, "a", -1},
        {"cross", "Escape", -2},    {"cross", "F12", -2},
        {"cross", "a,b", -1},       {"cross", ",", -1},
        {"cross", nullptr, -1},     {"trigger_left", nullptr, 0},
        {"trigger_right", "none", 0}, {"up", "none", -1},
        {"cross", "NoSuchKey", -1}, {"cross", "F10", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(psp_window_set_key(c.action, c.key), c.result)
            << (c.action ? c.action : "(null)") << "=" << (c.key ? c.key : "(null)");
}

TEST_F(Keymap, ResetRestoresDefaults) {
    // Changes more than the four actions named: circle=a hands square the old x, and up=w hands r
    // the Up key. The reset has to undo those swaps too.
    EXPECT_EQ(psp_window_set_keymap("cross=F10,circle=a,up=w,trigger_left=T"), 0);
    EXPECT_EQ(psp_window_set_keymap(nullptr), 0);
    static const Binding defaults[] = {
        {"up", "Up"},        {"down", "Down"},        {"left", "Left"},       {"right", "Right"},
        {"cross", "z"},      {"circle", "x"},         {"square", "a"},        {"triangle", "s"},
        {"l", "q"},          {"r", "w"},              {"start", "Return"},    {"select", "Backspace"},
        {"stick_left", "e"}, {"stick_right", "r"},    {"trigger_left", "none"}, {"trigger_right", "none"},
    };
    for (const Binding& b : defaults) EXPECT_EQ(key_of(b.action), b.key) << b.action;
}

TEST_F(Keymap, ActionAndKeyNames) {
    EXPECT_STREQ(psp_window_action_name(0), "up");
    EXPECT_STREQ(psp_window_action_name(15), "trigger_right");
    EXPECT_EQ(psp_window_action_name(16), nullptr);
    // 16 is the first index past the last action, and ~0u is what -1 becomes as an unsigned index.
    EXPECT_EQ(psp_window_action_name(~0u), nullptr);
    EXPECT_EQ(act_index("stick_right"), 13);
    EXPECT_EQ(act_index("Stick_right"), -1);
    EXPECT_EQ(act_index(""), -1);
    EXPECT_EQ(act_index(nullptr), -1);

    // Starts with text so that the check below proves a failed lookup empties the buffer.
    char buf[8] = "junk";
    EXPECT_EQ(psp_window_key_name("jump", buf, sizeof buf), -1);
    EXPECT_STREQ(buf, "");
    // Room for three characters and the terminator. A cut name still counts as success.
    EXPECT_EQ(psp_window_key_name("start", buf, 4), 0);
    EXPECT_STREQ(buf, "Ret");
    buf[0] = 'Q';
    // With size 0 not even a terminator may be written, so the Q has to survive.
    EXPECT_EQ(psp_window_key_name("start", buf, 0), 0);
    EXPECT_EQ(buf[0], 'Q');
    EXPECT_EQ(psp_window_key_name("start", nullptr, 16), 0);
}

// A longer action text is cut to 31 characters, so it can never reach a
// real action; a key text of more than 63 characters is cut as well.
TEST_F(Keymap, OverlongTextsAreCutNotOverrun) {
    const std::string list = std::string(200, 'u') + "=w," + "cross=" + std::string(300, 'k');
    // Both entries are refused: 31 times u is no action and 63 times k is no key.
    EXPECT_EQ(psp_window_set_keymap(list.c_str()), 2);
    EXPECT_EQ(key_of("cross"), "z");
}

struct BitsCase {
    const char* list;
    std::vector<int> held; // scancodes
    int alt;
    uint32_t bits;
    // -1 is left and 1 is right; 0 means neither or both.
    int dir;
    // Trigger bits are added to what the caller already has: 4 going in with the left trigger held
    // comes out as 5.
    uint32_t trig_in;
    uint32_t trig_out;
};

void PrintTo(const BitsCase& c, std::ostream* os) {
    *os << "list=" << (c.list ? c.list : "(defaults)") << " alt=" << c.alt << " held=";
    for (int s : c.held) *os << s << ' ';
}

class KeymapBits : public Keymap, public ::testing::WithParamInterface<BitsCase> {};

TEST_P(KeymapBits, MapsHeldKeys) {
    const BitsCase& c = GetParam();
    // Stops here if an entry is refused, since the bits would then be judged against the wrong
    // map.
    ASSERT_EQ(psp_window_set_keymap(c.list), 0);
    std::vector<uint8_t> state(SDL_NUM_SCANCODES, 0);
    for (int s : c.held) state[s] = 1;
    // An impossible direction, so the check fails if the function leaves dir unwritten.
    int dir = 99;
    uint32_t trig = c.trig_in;
    EXPECT_EQ(psp_window_keymap_bits(state.data(), c.alt, &dir, &trig), c.bits);
    EXPECT_EQ(dir, c.dir);
    EXPECT_EQ(trig, c.trig_out);
    // Both outputs are optional, and leaving them out must not change the bits.
    EXPECT_EQ(psp_window_keymap_bits(state.data(), c.alt, nullptr, nullptr), c.bits);
}

// Scancode 82 is Up with 0x0010 and 29 is Z for cross with 0x4000, together 0x4010. Alt suppresses
// START only on Return and keypad Enter, so START on Space still gives 0x0008. The left trigger
// adds 1 and the right one 2, hence 3 for both.
INSTANTIATE_TEST_SUITE_P(
    States, KeymapBits,
    ::testing::Values(
        BitsCase{nullptr, {}, 0, 0, 0, 0, 0},
        BitsCase{nullptr, {82, 29}, 0, 0x4010, 0, 0, 0},
        BitsCase{nullptr, {82, 81, 80, 79, 29, 27, 4, 22, 20, 26, 40, 42}, 0, 0xF3F9, 0, 0, 0},
        BitsCase{nullptr, {40}, 0, 0x0008, 0, 0, 0},
        // Alt+Enter is the full-screen toggle, never START.
        BitsCase{nullptr, {40, 29}, 1, 0x4000, 0, 0, 0},
        BitsCase{"start=Keypad Enter", {88}, 1, 0, 0, 0, 0},
        BitsCase{"start=Space", {44}, 1, 0x0008, 0, 0, 0},
        BitsCase{nullptr, {8}, 0, 0, -1, 0, 0},
        BitsCase{nullptr, {21}, 0, 0, 1, 0, 0},
        BitsCase{nullptr, {8, 21}, 0, 0, 0, 0, 0},
        // Unbound triggers never fire, even with scancode 0 "held".
        BitsCase{nullptr, {0}, 0, 0, 0, 0, 0},
        BitsCase{"trigger_left=T,trigger_right=Y", {23}, 0, 0, 0, 4, 5},
        BitsCase{"trigger_left=T,trigger_right=Y", {23, 28}, 0, 0, 0, 0, 3},
        // A rebound stick key moves the stick, not its old action.
        BitsCase{"stick_left=Up", {82}, 0, 0, -1, 0, 0}));

TEST_F(Keymap, NullStateGivesNothing) {
    // Starts away from 0 to show that dir is reset even when there is no key state.
    int dir = 5;
    uint32_t trig = 0;
    EXPECT_EQ(psp_window_keymap_bits(nullptr, 0, &dir, &trig), 0u);
    EXPECT_EQ(dir, 0);
    EXPECT_EQ(trig, 0u);
}

} // namespace
