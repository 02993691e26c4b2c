/*
 * Tests the controls file (reader, writer, names, dump and built-in self-tests) and the keymap
 * file. Most reader tests write a text to a temporary file, load it over a record full of garbage,
 * and compare the result with the defaults changed only where the text should change them; the
 * returned count of bad entries is checked along with it. Writer tests save a record, then check
 * the text, read it back, or both. The keymap tests start SDL's video subsystem first, load
 * bindings and ask for the key name of each action they care about. The table-driven tests keep
 * their input and expected result side by side, so a new rule usually needs just a new row.
 */
#include "frontend/controls_config.h"
#include "frontend/input.h"
#include "frontend/keymap_file.h"
#include "frontend/window.h"

#include "file_limit.h"
#include "host_files.h"
#include "temp_dir.h"
#include "printed.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// The starting point of nearly each expected record: a test changes only the fields its input
// should touch, so an unwanted change elsewhere shows too.
ControlsConfig defaults() {
    ControlsConfig cfg;
    rivo_input_default_config(&cfg);
    return cfg;
}

// Every field, one per line, so a mismatch names the field.
std::string describe(const ControlsConfig& c) {
    std::string s;
    // long long holds both the signed settings and the unsigned 32-bit button masks without
    // changing their value.
    auto add = [&s](const char* name, long long v) { s += std::string(name) + "=" + std::to_string(v) + "\n"; };
    add("arcade_keyboard", c.arcade_keyboard);
    add("arcade_hid", c.arcade_hid);
    add("arcade_hid_auto", c.arcade_hid_auto);
    add("kbd_menu_arrows", c.kbd_menu_arrows);
    add("kbd_trad_in_gameplay", c.kbd_trad_in_gameplay);
    add("read_live_keyconfig", c.read_live_keyconfig);
    add("arcade_start_combo", c.arcade_start_combo);
    // One index serves k_controls_slots and the three per-slot arrays, so the name printed here is
    // the one belonging to that position.
    for (int k = 0; k < RIVO_SLOT_COUNT; ++k) {
        const std::string slot = k_controls_slots[k].key;
        add(("kbd_key." + slot).c_str(), c.kbd_key[k]);
        add(("hid_bind.kind." + slot).c_str(), c.hid_bind[k].kind);
        add(("hid_bind.index." + slot).c_str(), c.hid_bind[k].index);
        add(("menu_btn." + slot).c_str(), c.menu_btn[k]);
    }
    // strnlen() stops at 256, so text with no terminator, such as that of a record from garbage(),
    // is not read past its end.
    s += "arcade_device_match='" + std::string(c.arcade_device_match, strnlen(c.arcade_device_match, 256)) + "'\n";
    add("audio_offset_ms", c.audio_offset_ms);
    add("visual_offset_ms", c.visual_offset_ms);
    add("key_trim_ms", c.key_trim_ms);
    add("master_volume", c.master_volume);
    add("audio_buf_ms", c.audio_buf_ms);
    add("vsync", c.vsync);
    add("display_mode", c.display_mode);
    add("active_slot", c.active_slot);
    return s;
}

// Two comparisons on purpose: the texts name the field that differs, and the byte comparison also
// catches what the text leaves out, such as leftover bytes after the end of the match text.
void expect_same(const ControlsConfig& got, const ControlsConfig& want, const std::string& context) {
    EXPECT_EQ(describe(got), describe(want)) << context;
    EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0) << context;
}

// The loader keeps the text zero-padded.
void set_match(ControlsConfig& c, const char* text) {
    // Without the clearing, the tail of the longer default text would stay behind a shorter one,
    // and the byte comparison in expect_same() would fail.
    std::memset(c.arcade_device_match, 0, sizeof c.arcade_device_match);
    // The text may have at most 255 characters, to leave room for the terminator.
    std::strcpy(c.arcade_device_match, text);
}

// A record full of values the loader must overwrite.
ControlsConfig garbage() {
    ControlsConfig c;
    // A field the loader forgets stays 0x5A5A5A5A and so cannot pass for a default.
    std::memset(&c, 0x5A, sizeof c);
    return c;
}

// Gives each test a folder of its own and the path of a controls file in it, which does not exist
// until load() or a save writes it.
class ConfigFile : public ::testing::Test {
protected:
    TempDir dir_{"rivo2_controls"};
    // Must stay declared after dir_, since members are initialised in order of declaration and
    // this one is built from the folder's path.
    std::string path_ = (dir_ / "controls.cfg").string();

    // Writes the text, fills the record with garbage and loads it. The result is the loader's own:
    // the number of bad entries, or -1 when the file cannot be read.
    int load(const std::string& text, ControlsConfig* cfg, int verbose = 0) {
        write_file(path_, text);
        *cfg = garbage();
        return rivo_input_load_config(cfg, path_.c_str(), verbose);
    }
};

// ---------------------------------------------------------------------------
// Reader
// ---------------------------------------------------------------------------

struct ParseCase {
    const char* text;
    // How many entries or lines the reader must count as bad.
    int bad;
    void (*expect)(ControlsConfig&); // turns the defaults into the record expected
};

// Shows the text of a failing case instead of the struct's bytes.
void PrintTo(const ParseCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class ParseTable : public ConfigFile, public ::testing::WithParamInterface<ParseCase> {};

TEST_P(ParseTable, GivesTheRecordAndCount) {
    const ParseCase& c = GetParam();
    ControlsConfig cfg;
    // The text goes through a real file first, then below through the parser for text in memory;
    // both must agree on the count and on the record.
    EXPECT_EQ(load(c.text, &cfg), c.bad) << c.text;
    ControlsConfig want = defaults();
    if (c.expect) c.expect(want);
    expect_same(cfg, want, c.text);
    // The same text already in memory parses alike.
    ControlsConfig from_buffer = garbage();
    // strlen() gives the length here, so a text of this table cannot hold a NUL; those are tested
    // further down with explicit sizes.
    EXPECT_EQ(rivo_input_parse_config(&from_buffer, c.text, std::strlen(c.text), 0), c.bad) << c.text;
    expect_same(from_buffer, want, c.text);
}

using R = ControlsConfig&;
// Slots count from 0, so btn1 is index 0 and btn5 is index 4.
constexpr int kBtn1 = 0, kBtn5 = 4, kStart = RIVO_SLOT_START;

// Key numbers are SDL scancodes, where B is 5, C is 6 and X is 27. The last valid entry for a key
// wins: btn1 = x then btn1 = Foo gives 27 and one bad entry. A section may be left and opened
// again, and a header without its closing bracket counts as bad but leaves the current section in
// force, which is why master_volume = 50 still takes effect after "[general".
INSTANTIATE_TEST_SUITE_P(
    Entries, ParseTable,
    ::testing::Values(
        // Layout of the file.
        ParseCase{"", 0, nullptr},
        ParseCase{"# only\n  ; comments\n\n\t\n", 0, nullptr},
        ParseCase{"[ GENERAL ]\nARCADE_HID = No\n", 0, [](R c) { c.arcade_hid = 0; }},
        ParseCase{"[general]\narcade_hid = 0\n[Arcade_Menu]\n[general] trailing\nARCADE_HID = Yes\n", 0, nullptr},
        ParseCase{"[general]\r\narcade_hid = 0\r\nkbd_menu_arrows=0;x\r\n", 0,
                  [](R c) { c.arcade_hid = 0, c.kbd_menu_arrows = 0; }},
        ParseCase{"[arcade_keyboard]\nbtn2 = C # comment\nbtn1 = b\n", 0,
                  [](R c) { c.kbd_key[1] = 6, c.kbd_key[0] = 5; }},
        ParseCase{"[arcade_keyboard]\nbtn1 = x\nbtn1 = Foo\n", 1, [](R c) { c.kbd_key[kBtn1] = 27; }},
        ParseCase{"[arcade_keyboard]\nbtn1 = Foo\n", 1, nullptr},
        ParseCase{"btn1 = C\n[general]\n", 1, nullptr},
        ParseCase{"[nosuch]\narcade_hid = 0\n", 1, nullptr},
        ParseCase{"[general]\nnosuch = 1\n[sync]\nbtn1 = 3\n[arcade_hid]\nbtn10 = b1\n", 3, nullptr},
        ParseCase{"[general]\narcade_hid\n", 1, nullptr},
        ParseCase{"[audio]\n[general\nmaster_volume = 50\n", 1, [](R c) { c.master_volume = 50; }},
        ParseCase{"[general]\n=1\n", 1, nullptr},
        ParseCase{"[save]\nactive_slot = 2\n[sync]\nkey_trim_ms = 4\n[save]\nactive_slot = 3\n", 0,
                  [](R c) { c.active_slot = 3, c.key_trim_ms = 4; }},
        // A comment runs to the end of its line, however long.
        ParseCase{"# a very long comment ......................................................................."
                  "................................................................................................"
                  "................................................................................................"
                  "................................................................................................"
                  "................................................................................................"
                  "................................................................ = [x\n[video]\nvsync = 0\n",
                  0, [](R c) { c.vsync = 0; }},
        // [general]
        ParseCase{"[general]\narcade_keyboard = maybe\n", 1, [](R c) { c.arcade_keyboard = 0; }},
        ParseCase{"[general]\narcade_hid =\n", 1, [](R c) { c.arcade_hid = 0; }},
        ParseCase{"[general]\narcade_device_match =  1ccf:1004 , Pad=X  \n", 0,
                  [](R c) { set_match(c, "1ccf:1004 , Pad=X"); }},
        ParseCase{"[general]\narcade_device_match =\n", 0, [](R c) { set_match(c, ""); }},
        // [arcade_keyboard]: SDL's names, then the fallback words.
        ParseCase{"[arcade_keyboard]\nbtn1 = none\nbtn2 =\nstart = Keypad Enter\nselect = SPACE\n", 0,
                  [](R c) { c.kbd_key[0] = 0, c.kbd_key[1] = 0, c.kbd_key[9] = 88, c.kbd_key[10] = 44; }},
        ParseCase{"[arcade_keyboard]\nbtn1 = enter\nbtn2 = 0\nbtn3 = 7\nbtn4 = TAB\nbtn5 = backspace\n", 0,
                  [](R c) { c.kbd_key[0] = 40, c.kbd_key[1] = 39, c.kbd_key[2] = 36, c.kbd_key[3] = 43,
                            c.kbd_key[4] = 42; }},
        // [arcade_hid]: a bad value leaves the slot unbound, not as it was.
        ParseCase{"[arcade_hid]\nbtn5 = B04\n", 0, [](R c) { c.hid_bind[kBtn5] = {HID_BIND_BUTTON, 4}; }},
        ParseCase{"[arcade_hid]\nbtn5 = b63\nbtn1 = axis0-\nbtn2 = axis7+\n", 0,
                  [](R c) {
                      // 63 is the highest button accepted and 7 the highest axis; b64 and axis8-
                      // are counted as bad further down.
                      c.hid_bind[kBtn5] = {HID_BIND_BUTTON, 63};
                      c.hid_bind[0] = {HID_BIND_AXIS_NEG, 0};
                      c.hid_bind[1] = {HID_BIND_AXIS_POS, 7};
                  }},
        ParseCase{"[arcade_hid]\nbtn1 = HAT_UP\nbtn2 = hat_Down\nbtn3 = hat_left\nbtn4 = hat_right\n", 0,
                  [](R c) {
                      // The direction is in the kind, so the index of a hat binding stays 0.
                      c.hid_bind[0] = {HID_BIND_HAT_UP, 0};
                      c.hid_bind[1] = {HID_BIND_HAT_DOWN, 0};
                      c.hid_bind[2] = {HID_BIND_HAT_LEFT, 0};
                      c.hid_bind[3] = {HID_BIND_HAT_RIGHT, 0};
                  }},
        ParseCase{"[arcade_hid]\nbtn1 = NONE\nbtn2 =\n", 0,
                  [](R c) { c.hid_bind[0] = c.hid_bind[1] = {HID_BIND_NONE, 0}; }},
        ParseCase{"[arcade_hid]\nbtn5 = b64\n", 1, [](R c) { c.hid_bind[kBtn5] = {HID_BIND_NONE, 0}; }},
        ParseCase{"[arcade_hid]\nbtn5 = Axis2+\n", 1, [](R c) { c.hid_bind[kBtn5] = {HID_BIND_NONE, 0}; }},
        ParseCase{"[arcade_hid]\nbtn5 = axis8-\n", 1, [](R c) { c.hid_bind[kBtn5] = {HID_BIND_NONE, 0}; }},
        ParseCase{"[arcade_hid]\nbtn1 = b\nbtn2 = b-1\nbtn3 = b4x\nbtn4 = axis1\nbtn5 = axis1+-\nbtn6 = axis+\n",
                  6,
                  [](R c) {
                      // Six malformed values for six slots: each is counted, and each clears its
                      // own slot instead of leaving the default button there.
                      for (int k = 0; k < 6; ++k) c.hid_bind[k] = {HID_BIND_NONE, 0};
                  }},
        // [arcade_menu]: a bad value keeps the slot's mask.
        ParseCase{"[arcade_menu]\nbtn1 = custom\nbtn2 = 0\nbtn3 = none\nbtn4 = SQUARE\nbtn5 =\n", 2,
                  [](R c) { c.menu_btn[1] = 0, c.menu_btn[2] = 0, c.menu_btn[3] = PSP_BTN_SQUARE; }},
        // Numbers: clamped or mapped, never invalid.
        ParseCase{"[sync]\naudio_offset_ms = 42\nvisual_offset_ms = -999\nkey_trim_ms = abc\n", 0,
                  [](R c) { c.audio_offset_ms = 42, c.visual_offset_ms = -150; }},
        ParseCase{"[sync]\naudio_offset_ms = 151\nvisual_offset_ms = 99999999999\nkey_trim_ms = 12ms\n", 0,
                  [](R c) { c.audio_offset_ms = 150, c.visual_offset_ms = 150, c.key_trim_ms = 12; }},
        ParseCase{"[sync]\nkey_trim_ms = 51\naudio_offset_ms = -99999999999\n", 0,
                  [](R c) { c.key_trim_ms = 50, c.audio_offset_ms = -150; }},
        ParseCase{"[audio]\nmaster_volume = 101\naudio_buf_ms = 40\n", 0, [](R c) { c.master_volume = 100; }},
        ParseCase{"[audio]\nmaster_volume = -1\naudio_buf_ms = 10\n", 0,
                  [](R c) { c.master_volume = 0, c.audio_buf_ms = 10; }},
        ParseCase{"[audio]\naudio_buf_ms = 32\n", 0, [](R c) { c.audio_buf_ms = 32; }},
        ParseCase{"[audio]\naudio_buf_ms = 10\naudio_buf_ms = x\n", 0, nullptr},
        ParseCase{"[video]\nvsync = off\ndisplay_mode = 3\n", 0, [](R c) { c.vsync = 0, c.display_mode = 2; }},
        ParseCase{"[video]\nvsync = 2\ndisplay_mode = -1\n", 1, [](R c) { c.vsync = 0; }},
        ParseCase{"[video]\ndisplay_mode = 1\n", 0, [](R c) { c.display_mode = 1; }},
        ParseCase{"[save]\nactive_slot = 0\n", 0, nullptr},
        ParseCase{"[save]\nactive_slot = 9\n", 0, [](R c) { c.active_slot = 5; }},
        ParseCase{"[arcade_menu]\nstart = custom\n", 1, [](R c) { c.menu_btn[kStart] = PSP_BTN_START; }}));

// Every flag of every section takes the same words.
TEST_F(ConfigFile, EveryFlagReadsTheBooleanWords) {
    // The pointer to member lets a single loop set the expected field, so a new flag needs only
    // one row here.
    const struct {
        const char* section;
        const char* key;
        int32_t ControlsConfig::*field;
    } flags[] = {
        {"general", "arcade_keyboard", &ControlsConfig::arcade_keyboard},
        {"general", "arcade_hid", &ControlsConfig::arcade_hid},
        {"general", "arcade_hid_auto", &ControlsConfig::arcade_hid_auto},
        {"general", "kbd_menu_arrows", &ControlsConfig::kbd_menu_arrows},
        {"general", "kbd_trad_in_gameplay", &ControlsConfig::kbd_trad_in_gameplay},
        {"general", "read_live_keyconfig", &ControlsConfig::read_live_keyconfig},
        {"general", "arcade_start_combo", &ControlsConfig::arcade_start_combo},
        {"video", "vsync", &ControlsConfig::vsync},
    };
    const struct {
        const char* text;
        int value;
        // Says whether the entry is accepted. A refused word still sets the flag to 0, so value is
        // what the field must hold in either case.
        bool valid;
    } words[] = {
        {"1", 1, true},    {"TRUE", 1, true},  {"yes", 1, true},   {"On", 1, true},   {"0", 0, true},
        {"false", 0, true}, {"NO", 0, true},    {"off", 0, true},   {"maybe", 0, false}, {"", 0, false},
        {"2", 0, false},    {"yess", 0, false}, {"o", 0, false},
    };
    for (const auto& f : flags) {
        for (const auto& w : words) {
            // The flag is first set to 0 and to 1 in turn, so the word under test must really
            // store its value. With 1 first and then "maybe", the flag ends at 0 and one bad entry
            // is counted.
            for (int start : {0, 1}) {
                ControlsConfig cfg;
                const std::string text = std::string("[") + f.section + "]\n" + f.key + " = " + (start ? "1" : "0") +
                                         "\n" + f.key + " = " + w.text + "\n";
                EXPECT_EQ(load(text, &cfg), w.valid ? 0 : 1) << text;
                ControlsConfig want = defaults();
                // Only the flag under test differs from the defaults; a word that reached another
                // field would fail the comparison.
                want.*f.field = w.value;
                expect_same(cfg, want, text);
            }
        }
    }
}

// Every numeric key clamps to its own range.
TEST_F(ConfigFile, EveryNumberClampsToItsRange) {
    const struct {
        const char* section;
        const char* key;
        int32_t ControlsConfig::*field;
        // Both ends belong to the range.
        int lo, hi;
    } numbers[] = {
        {"sync", "audio_offset_ms", &ControlsConfig::audio_offset_ms, -150, 150},
        {"sync", "visual_offset_ms", &ControlsConfig::visual_offset_ms, -150, 150},
        {"sync", "key_trim_ms", &ControlsConfig::key_trim_ms, 0, 50},
        {"audio", "master_volume", &ControlsConfig::master_volume, 0, 100},
        {"video", "display_mode", &ControlsConfig::display_mode, 0, 2},
        {"save", "active_slot", &ControlsConfig::active_slot, 1, 5},
    };
    // audio_buf_ms is left out because it is not clamped: the table above has 40 falling back to
    // the default of 16.
    for (const auto& n : numbers) {
        // For key_trim_ms, with range 0 to 50, these are -1 giving 0, 0, 50, 51 giving 50, and +50
        // giving 50. A text without digits reads as 0 and is then clamped, so it gives 0 for the
        // offsets but 1 for active_slot, whose range starts at 1.
        const struct {
            std::string text;
            int expect;
        } values[] = {
            {std::to_string(n.lo - 1), n.lo}, {std::to_string(n.lo), n.lo},         {std::to_string(n.hi), n.hi},
            {std::to_string(n.hi + 1), n.hi}, {"+" + std::to_string(n.hi), n.hi}, {"nothing", std::max(n.lo, 0)},
        };
        for (const auto& v : values) {
            ControlsConfig cfg;
            const std::string text = std::string("[") + n.section + "]\n" + n.key + " = " + v.text + "\n";
            // A number out of range, or no number at all, is adjusted and not counted as bad.
            EXPECT_EQ(load(text, &cfg), 0) << text;
            ControlsConfig want = defaults();
            want.*n.field = v.expect;
            expect_same(cfg, want, text);
        }
    }
}

// Every slot key of the three slot sections reaches its own slot.
TEST_F(ConfigFile, EverySlotKeyReachesItsSlot) {
    for (int k = 0; k < RIVO_SLOT_COUNT; ++k) {
        const std::string slot = k_controls_slots[k].key;
        ControlsConfig cfg;
        // One file sets the same slot in three sections, which shows that the section decides
        // which array the key reaches. No slot has Q or b40 as its default, so a value landing in
        // the wrong slot shows in the comparison.
        const std::string text = "[arcade_keyboard]\n" + slot + " = Q\n[arcade_hid]\n" + slot +
                                 " = b40\n[arcade_menu]\n" + slot + " = Triangle\n";
        EXPECT_EQ(load(text, &cfg), 0) << text;
        ControlsConfig want = defaults();
        // 20 is the SDL scancode of Q.
        want.kbd_key[k] = 20;
        want.hid_bind[k] = {HID_BIND_BUTTON, 40};
        want.menu_btn[k] = PSP_BTN_TRIANGLE;
        expect_same(cfg, want, text);
    }
}

TEST_F(ConfigFile, EveryButtonNameReadsAsItsMask) {
    const uint32_t masks[] = {PSP_BTN_SELECT, PSP_BTN_START,    PSP_BTN_UP,     PSP_BTN_RIGHT,
                              PSP_BTN_DOWN,   PSP_BTN_LEFT,     PSP_BTN_L,      PSP_BTN_R,
                              PSP_BTN_TRIANGLE, PSP_BTN_CIRCLE, PSP_BTN_CROSS, PSP_BTN_SQUARE};
    for (uint32_t mask : masks) {
        // The name comes from the function that turns masks into names, so this fails if reader
        // and names drift apart. Upper case checks that the reader ignores case.
        std::string upper = rivo_input_psp_btn_name(mask);
        for (char& ch : upper) ch = (char)std::toupper((unsigned char)ch);
        ControlsConfig cfg;
        EXPECT_EQ(load("[arcade_menu]\nselect = " + upper + "\n", &cfg), 0) << upper;
        EXPECT_EQ(cfg.menu_btn[RIVO_SLOT_SELECT], mask) << upper;
    }
}

TEST_F(ConfigFile, DeviceMatchIsCutTo255Characters) {
    // With the key in front the line has 322 characters, well under the 511 the reader can hold,
    // so only the text field's own limit cuts it.
    const std::string value(300, 'q');
    ControlsConfig cfg;
    EXPECT_EQ(load("[general]\narcade_device_match = " + value + "\n", &cfg), 0);
    EXPECT_EQ(std::string(cfg.arcade_device_match), value.substr(0, 255));
}

TEST_F(ConfigFile, MissingFileGivesMinusOneAndTheDefaults) {
    // Starting from garbage proves that the loader fills in the defaults even when it returns -1.
    ControlsConfig cfg = garbage();
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // Verbose is on here, and still nothing may be printed: a missing controls file is no error
    // worth a message.
    EXPECT_EQ(rivo_input_load_config(&cfg, (dir_ / "absent.cfg").c_str(), 1), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    expect_same(cfg, defaults(), "missing file");
    cfg = garbage();
    // Kept apart from the missing file because on Linux a folder can be opened for reading, and it
    // is the read that fails.
    EXPECT_EQ(rivo_input_load_config(&cfg, dir_.path().c_str(), 0), -1) << "a folder is not a file";
    expect_same(cfg, defaults(), "folder");
    EXPECT_EQ(rivo_input_load_config(&cfg, nullptr, 0), -1);
    EXPECT_EQ(rivo_input_load_config(&cfg, "", 0), -1);
}

TEST_F(ConfigFile, VerboseReportsEachInvalidEntryAndTheSummary) {
    ControlsConfig cfg;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int bad = load("# header\n\nkey = before\n[general]\narcade_keyboard = maybe  # why\nno equals\n"
                         "[ Arcade_HID ]\nBtn5 = axis9+\n[general\n",
                         &cfg, 1);
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(bad, 5);
    // The messages show section, key and value as the file spells them, trimmed and without the
    // comment. Empty brackets mean that no section has been opened yet.
    EXPECT_EQ(err, "rivo_input: invalid entry at " + path_ + ":3 ([] key=before)\n" +
                       "rivo_input: invalid entry at " + path_ + ":5 ([general] arcade_keyboard=maybe)\n" +
                       "rivo_input: invalid entry at " + path_ + ":8 ([Arcade_HID] Btn5=axis9+)\n");
    // Messages about entries go to standard error and the summary to standard output. arcade_kbd
    // is 0 because the refused word "maybe" switched the flag off.
    EXPECT_EQ(out, "rivo2: loaded controls '" + path_ + "' (arcade_kbd=0 arcade_hid=1 bad=5)\n");
}

// A line is read whole, however long: one the reader cannot hold (more
// than 511 characters before its comment) or one with a NUL before its
// comment is one bad line, said and passed over, and reading goes on with
// the next line. White space and comments past the reader's room keep the
// line as it reads.
TEST_F(ConfigFile, ALineTooLongOrWithANulIsOneBadLine) {
    // Builds the message expected for an overlong line; line numbers start at 1.
    const auto too_long = [this](int line) {
        return "rivo_input: line " + std::to_string(line) + " of " + path_ +
               " is longer than 511 characters; passed over\n";
    };
    const auto nul = [this](int line) {
        return "rivo_input: line " + std::to_string(line) + " of " + path_ + " holds a NUL character; passed over\n";
    };
    // 22 + 489 characters make 511, which still fits, and 490 make 512, which does not. The longer
    // line is dropped whole, so the default match text stays.
    const std::string match = "[general]\narcade_device_match = "; // the second line's 22 characters first
    const struct {
        const char* what;
        std::string text;
        int bad;
        // Turns the defaults into the expected record; null means that the defaults must come out
        // unchanged.
        void (*expect)(ControlsConfig&);
        // Everything expected on standard error with verbose on.
        std::string err;
    } kCases[] = {
        // 2048 pieces of 511 characters, then a tail that reads as an entry.
        {"a 1 MiB line whose tail reads as an entry",
         "[general]\n" + std::string(2048 * 511, 'x') + "arcade_keyboard = 0\nkbd_menu_arrows = 0\nnosuch = 1\n", 2,
         [](R c) { c.kbd_menu_arrows = 0; },
         too_long(2) + "rivo_input: invalid entry at " + path_ + ":4 ([general] nosuch=1)\n"},
        {"511 characters", match + std::string(489, 'm') + "\n", 0,
         [](R c) { set_match(c, std::string(255, 'm').c_str()); }, ""},
        {"512 characters", match + std::string(490, 'm') + "\n[video]\nvsync = 0\n", 1, [](R c) { c.vsync = 0; },
         too_long(2)},
        {"a section header too long", "[" + std::string(600, 's') + "]\narcade_hid = 0\n", 2, nullptr,
         too_long(1) + "rivo_input: invalid entry at " + path_ + ":2 ([] arcade_hid=0)\n"},
        {"white space past the room", "[video]\nvsync = 0" + std::string(700, ' ') + "\t\r\n", 0,
         [](R c) { c.vsync = 0; }, ""},
        {"a comment past the room", "[video]\nvsync = 0" + std::string(600, ' ') + "# " + std::string(600, 'c') + "\n",
         0, [](R c) { c.vsync = 0; }, ""},
        {"a NUL in the value", "[general]\narcade_hid = 0\0junk\nkbd_menu_arrows = 0\n"s, 1,
         [](R c) { c.kbd_menu_arrows = 0; }, nul(2)},
        {"a NUL in the key", "[general]\narcade\0_hid = 0\n"s, 1, nullptr, nul(2)},
        {"a NUL on a line of its own, last", "[video]\nvsync = 0\n\0"s, 1, [](R c) { c.vsync = 0; },
         nul(3)},
        {"a NUL in a comment", "[general]\narcade_hid = 0 ; \0 x\n"s, 0, [](R c) { c.arcade_hid = 0; },
         ""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        ControlsConfig cfg;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        EXPECT_EQ(load(c.text, &cfg, 1), c.bad);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err);
        // The text is not needed, but the capture has to be ended, as googletest allows only one
        // capture of standard output at a time.
        testing::internal::GetCapturedStdout();
        ControlsConfig want = defaults();
        if (c.expect) c.expect(want);
        expect_same(cfg, want, c.what);
        // The same text in memory reads alike, and quietly without the flag.
        ControlsConfig from_buffer = garbage();
        testing::internal::CaptureStderr();
        // The length is passed from the string itself, since some of these texts hold a NUL and
        // would look shorter to strlen().
        EXPECT_EQ(rivo_input_parse_config(&from_buffer, c.text.data(), c.text.size(), 0), c.bad);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        expect_same(from_buffer, want, c.what);
    }
}

TEST_F(ConfigFile, HelpersCompareAndReadWords) {
    EXPECT_TRUE(eq_ci("GeNeRaL", "general"));
    EXPECT_TRUE(eq_ci("", ""));
    // A text that is merely the beginning of the other is not equal, whichever side is the
    // shorter.
    EXPECT_FALSE(eq_ci("general", "genera"));
    EXPECT_FALSE(eq_ci("genera", "general"));
    EXPECT_FALSE(eq_ci("general", nullptr));
    EXPECT_FALSE(eq_ci(nullptr, "general"));
    // Starts at 1 because the checks look for the flag being cleared: two good words must leave it
    // at 1, and the unknown word must turn it to 0 while the result is 0 as well.
    int valid = 1;
    EXPECT_EQ(parse_bool("YES", &valid), 1);
    EXPECT_EQ(parse_bool("Off", &valid), 0);
    EXPECT_EQ(valid, 1);
    EXPECT_EQ(parse_bool("enabled", &valid), 0);
    EXPECT_EQ(valid, 0);
}

// ---------------------------------------------------------------------------
// Writer
// ---------------------------------------------------------------------------

const char* const k_default_file =
    "# Ri'vo Tempo 2 (QKTZ04183) - Configuracao Unificada de Controles e Overlay\n"
    "\n"
    "[general]\n"
    "arcade_keyboard = 1\n"
    "arcade_hid = 1\n"
    "arcade_hid_auto = 1\n"
    "kbd_menu_arrows = 1\n"
    "kbd_trad_in_gameplay = 0\n"
    "read_live_keyconfig = 1\n"
    "arcade_start_combo = 0\n"
    "arcade_device_match = rivo,ri'vo,gamo2,djdao,dao,yuancon,asc\n"
    "\n"
    "[arcade_keyboard]\n"
    "btn1 = C\nbtn2 = F\nbtn3 = V\nbtn4 = G\nbtn5 = B\nbtn6 = H\nbtn7 = N\nbtn8 = J\nbtn9 = M\n"
    "start = Return\nselect = Backspace\n"
    "\n"
    "[arcade_hid]\n"
    "btn1 = b0\nbtn2 = b1\nbtn3 = b2\nbtn4 = b3\nbtn5 = b4\nbtn6 = b5\nbtn7 = b6\nbtn8 = b7\nbtn9 = b8\n"
    "start = b9\nselect = b10\n"
    "\n"
    "[arcade_menu]\n"
    "btn1 = cross\nbtn2 = l\nbtn3 = left\nbtn4 = up\nbtn5 = circle\nbtn6 = down\nbtn7 = right\nbtn8 = r\n"
    "btn9 = triangle\nstart = start\nselect = select\n"
    "\n"
    "[sync]\naudio_offset_ms = 0\nvisual_offset_ms = 0\nkey_trim_ms = 0\n"
    "\n"
    "[audio]\nmaster_volume = 100\naudio_buf_ms = 16\n"
    "\n"
    "[video]\nvsync = 1\ndisplay_mode = 0\n"
    "\n"
    "[save]\nactive_slot = 1\n";

TEST_F(ConfigFile, DefaultsAreWrittenAsTheFullFileAndReadBack) {
    const ControlsConfig cfg = defaults();
    ASSERT_EQ(rivo_input_save_config(&cfg, path_.c_str()), 0);
    // The whole text is compared, so a change to the order, spacing or header of the written file
    // shows here, and k_default_file has to follow it.
    EXPECT_EQ(read_file(path_), std::string(k_default_file));
    ControlsConfig back = garbage();
    // The writer's own output must load without one bad entry.
    EXPECT_EQ(rivo_input_load_config(&back, path_.c_str(), 0), 0);
    expect_same(back, cfg, "defaults");
}

TEST_F(ConfigFile, EveryFieldSurvivesWriteAndRead) {
    // The fields below are moved off their defaults, so a field missing from the writer or the
    // reader comes back as its default and is named by expect_same().
    ControlsConfig cfg = defaults();
    cfg.arcade_keyboard = 0;
    cfg.arcade_hid = 0;
    cfg.arcade_hid_auto = 0;
    cfg.kbd_menu_arrows = 0;
    cfg.kbd_trad_in_gameplay = 1;
    cfg.read_live_keyconfig = 0;
    cfg.arcade_start_combo = 1;
    // SDL scancodes, with 0 for a slot without a key. They must have names in SDL, because the
    // file stores names and not numbers.
    const int32_t keys[RIVO_SLOT_COUNT] = {20, 0, 88, 44, 30, 39, 82, 225, 58, 4, 29};
    // Covers each kind of binding and the ends of the ranges: buttons 0 and 63, axes 0 and 7.
    const HidBind binds[RIVO_SLOT_COUNT] = {
        {HID_BIND_NONE, 0},     {HID_BIND_BUTTON, 63},   {HID_BIND_HAT_UP, 0},  {HID_BIND_HAT_DOWN, 0},
        {HID_BIND_HAT_LEFT, 0}, {HID_BIND_HAT_RIGHT, 0}, {HID_BIND_AXIS_NEG, 0}, {HID_BIND_AXIS_POS, 7},
        {HID_BIND_AXIS_NEG, 1}, {HID_BIND_BUTTON, 0},    {HID_BIND_BUTTON, 40},
    };
    // Zero and ten single buttons. Only these can make the round trip, since a combination has no
    // name that the reader accepts.
    const uint32_t menu[RIVO_SLOT_COUNT] = {0,           PSP_BTN_SQUARE, PSP_BTN_CROSS,  PSP_BTN_CIRCLE,
                                            PSP_BTN_TRIANGLE, PSP_BTN_R,  PSP_BTN_L,      PSP_BTN_LEFT,
                                            PSP_BTN_DOWN, PSP_BTN_SELECT, PSP_BTN_START};
    for (int k = 0; k < RIVO_SLOT_COUNT; ++k) {
        cfg.kbd_key[k] = keys[k];
        cfg.hid_bind[k] = binds[k];
        cfg.menu_btn[k] = menu[k];
    }
    // The text holds a comma, a space and an equals sign, so it comes back whole only if the line
    // is split at its first equals sign.
    set_match(cfg, "1ccf:1004, My Pad=2");
    // Most numbers from here on sit at an end of their range, where the clamping on reading must
    // not move them.
    cfg.audio_offset_ms = -150;
    cfg.visual_offset_ms = 150;
    cfg.key_trim_ms = 50;
    cfg.master_volume = 0;
    cfg.audio_buf_ms = 32;
    cfg.vsync = 0;
    cfg.display_mode = 2;
    cfg.active_slot = 5;
    ASSERT_EQ(rivo_input_save_config(&cfg, path_.c_str()), 0);
    ControlsConfig back = garbage();
    // On failure the written file is printed, which shows at once whether the writer or the reader
    // is wrong.
    EXPECT_EQ(rivo_input_load_config(&back, path_.c_str(), 0), 0) << *read_file(path_);
    expect_same(back, cfg, *read_file(path_));

    // The same file once more from an empty match text, which writes a bare key.
    set_match(cfg, "");
    ASSERT_EQ(rivo_input_save_config(&cfg, path_.c_str()), 0);
    EXPECT_EQ(rivo_input_load_config(&back, path_.c_str(), 0), 0);
    expect_same(back, cfg, "empty match text");
}

TEST_F(ConfigFile, CustomMaskIsWrittenAsCustomAndReadBackAsTheDefault) {
    ControlsConfig cfg = defaults();
    // Two buttons in one mask have no name of their own, so the writer falls back to "custom".
    cfg.menu_btn[kStart] = PSP_BTN_START | PSP_BTN_SELECT;
    cfg.kbd_key[0] = 9999; // no SDL name
    ASSERT_EQ(rivo_input_save_config(&cfg, path_.c_str()), 0);
    const std::string text = *read_file(path_);
    EXPECT_NE(text.find("[arcade_menu]\nbtn1 = cross\n"), std::string::npos);
    EXPECT_NE(text.find("\nstart = custom\n"), std::string::npos) << text;
    EXPECT_NE(text.find("[arcade_keyboard]\nbtn1 = none\n"), std::string::npos) << text;
    ControlsConfig back;
    // The one bad entry is start = custom: the reader refuses that word and keeps the slot's
    // default. The key without a name costs no bad entry, as "none" is a valid value.
    EXPECT_EQ(rivo_input_load_config(&back, path_.c_str(), 0), 1);
    EXPECT_EQ(back.menu_btn[kStart], PSP_BTN_START);
    EXPECT_EQ(back.kbd_key[0], 0);
}

TEST_F(ConfigFile, MatchTextWithoutTerminatorIsWrittenCut) {
    ControlsConfig cfg = defaults();
    // Fills all 256 bytes, so no terminator is left for the writer to find.
    std::memset(cfg.arcade_device_match, 'z', sizeof cfg.arcade_device_match);
    ASSERT_EQ(rivo_input_save_config(&cfg, path_.c_str()), 0);
    // The blank line and the next header are part of the search text, which shows that the value
    // ends after 255 characters and nothing spills into the file behind it.
    EXPECT_NE(read_file(path_)->find("arcade_device_match = " + std::string(255, 'z') + "\n\n[arcade_keyboard]"),
              std::string::npos);
}

TEST_F(ConfigFile, SaveFailuresGiveMinusOne) {
    const ControlsConfig cfg = defaults();
    // Null record, null path and empty path are refused before a file is touched; then come a
    // folder that does not exist and a path that is itself a folder.
    EXPECT_EQ(rivo_input_save_config(nullptr, path_.c_str()), -1);
    EXPECT_EQ(rivo_input_save_config(&cfg, nullptr), -1);
    EXPECT_EQ(rivo_input_save_config(&cfg, ""), -1);
    EXPECT_EQ(rivo_input_save_config(&cfg, (dir_ / "no/such/dir.cfg").c_str()), -1);
    EXPECT_EQ(rivo_input_save_config(&cfg, dir_.path().c_str()), -1);
    // None of the failed saves above may have created the controls file.
    EXPECT_FALSE(fs::exists(path_));
    // A disk that takes the file but not its bytes: the old file stays
    // whole and no temporary file is left.
    write_file(path_, "[save]\nactive_slot = 3\n");
    // 64 bytes are far fewer than the full file needs, so a write fails partway. The save runs in
    // a child process, and its -1 travels back as exit status 255, which is read as a signed byte.
    EXPECT_EQ(with_file_size_limit(64, [&] { return rivo_input_save_config(&cfg, path_.c_str()); }), -1);
    EXPECT_EQ(read_file(path_), "[save]\nactive_slot = 3\n");
    size_t entries = 0;
    // Adds 1 for each entry other than the controls file, so a leftover temporary file makes the
    // sum non-zero.
    for (const auto& e : fs::directory_iterator(dir_.path())) entries += e.path() != path_;
    EXPECT_EQ(entries, 0u);
}

// ---------------------------------------------------------------------------
// Names and the dump
// ---------------------------------------------------------------------------

TEST(ControlsNames, ButtonNamesAndBindingTexts) {
    // A name stands for exactly one known button. 0x0009 is start and select together, while
    // 0x0400 and 0x80000000 are single bits without a name here; all three give "custom".
    const struct {
        uint32_t mask;
        const char* name;
    } buttons[] = {
        {0, "none"},          {0x0001, "select"},   {0x0008, "start"}, {0x0010, "up"},     {0x0020, "right"},
        {0x0040, "down"},     {0x0080, "left"},     {0x0100, "l"},     {0x0200, "r"},      {0x1000, "triangle"},
        {0x2000, "circle"},   {0x4000, "cross"},    {0x8000, "square"}, {0x0009, "custom"}, {0x0400, "custom"},
        {0x80000000, "custom"},
    };
    for (const auto& b : buttons) EXPECT_STREQ(rivo_input_psp_btn_name(b.mask), b.name) << b.mask;

    // The index counts only for buttons and axes, so an unbound slot with index 3 is still "none".
    // The last two kinds lie outside the known ones and also read as "none".
    const struct {
        HidBind bind;
        const char* text;
    } binds[] = {
        {{HID_BIND_NONE, 3}, "none"},       {{HID_BIND_BUTTON, 4}, "b4"},        {{HID_BIND_BUTTON, 63}, "b63"},
        {{HID_BIND_HAT_UP, 0}, "hat_up"},   {{HID_BIND_HAT_DOWN, 0}, "hat_down"}, {{HID_BIND_HAT_LEFT, 0}, "hat_left"},
        {{HID_BIND_HAT_RIGHT, 0}, "hat_right"}, {{HID_BIND_AXIS_NEG, 1}, "axis1-"}, {{HID_BIND_AXIS_POS, 7}, "axis7+"},
        {{8, 1}, "none"},                   {{-1, 1}, "none"},
    };
    for (const auto& b : binds) {
        char buf[24];
        rivo_input_format_hid_bind(&b.bind, buf, sizeof buf);
        EXPECT_STREQ(buf, b.text) << b.bind.kind;
    }
    // Four bytes hold three letters and the terminator, so "hat_right" is cut to "hat".
    char small[4] = "xyz";
    const HidBind hat{HID_BIND_HAT_RIGHT, 0};
    rivo_input_format_hid_bind(&hat, small, sizeof small);
    EXPECT_STREQ(small, "hat");
    // With size 0 nothing may be written, not even a terminator, so the earlier text stays.
    rivo_input_format_hid_bind(&hat, small, 0);
    EXPECT_STREQ(small, "hat");
}

std::string dump(const ControlsConfig& cfg) {
    char* data = nullptr;
    size_t size = 0;
    // The stream's buffer is complete only after fclose(), and it is the caller's to free.
    FILE* f = open_memstream(&data, &size);
    rivo_input_print_config(&cfg, f);
    std::fclose(f);
    std::string s(data, size);
    std::free(data);
    return s;
}

TEST(ControlsDump, ShowsTheFlagsAndOneRowPerSlot) {
    // The full text is compared, which fixes the column widths as well as the order of the slots.
    EXPECT_EQ(dump(defaults()),
              "Ri'vo Dual-Input Configuration:\n"
              "  arcade_keyboard=1  arcade_hid=1 (auto=1)  kbd_menu_arrows=1  kbd_trad_in_gameplay=0\n"
              "  arcade_device_match='rivo,ri'vo,gamo2,djdao,dao,yuancon,asc'  arcade_start_combo=0\n"
              "  Slot     Color      Kbd        HID        MenuAction   Gameplay9B\n"
              "  btn1     White L    C          b0         cross        left\n"
              "  btn2     Yellow L   F          b1         l            l\n"
              "  btn3     Green L    V          b2         left         down\n"
              "  btn4     Blue L     G          b3         up           up\n"
              "  btn5     Red        B          b4         circle       square\n"
              "  btn6     Blue R     H          b5         down         triangle\n"
              "  btn7     Green R    N          b6         right        cross\n"
              "  btn8     Yellow R   J          b7         r            r\n"
              "  btn9     White R    M          b8         triangle     circle\n"
              "  start    Start      Return     b9         start        start\n"
              "  select   Select     Backspace  b10        select       select\n");

    // A second record moves the values the first dump could not tell from fixed text: changed
    // flags, an unbound key, an axis, a combined mask and no menu action.
    ControlsConfig cfg = defaults();
    cfg.arcade_hid_auto = 0;
    cfg.kbd_trad_in_gameplay = 1;
    cfg.arcade_start_combo = 1;
    std::strcpy(cfg.arcade_device_match, "pad");
    cfg.kbd_key[0] = 0;
    cfg.hid_bind[0] = {HID_BIND_AXIS_NEG, 1};
    cfg.menu_btn[0] = 0x0009;
    cfg.kbd_key[1] = 88;
    cfg.menu_btn[1] = 0;
    const std::string text = dump(cfg);
    EXPECT_NE(text.find("  arcade_keyboard=1  arcade_hid=1 (auto=0)  kbd_menu_arrows=1  kbd_trad_in_gameplay=1\n"
                        "  arcade_device_match='pad'  arcade_start_combo=1\n"),
              std::string::npos)
        << text;
    // The menu column follows the changed mask, but the last column still says left: it does not
    // come from menu_btn.
    EXPECT_NE(text.find("  btn1     White L    none       axis1-     custom       left\n"), std::string::npos) << text;
    // "Keypad Enter" is longer than its column. The name is printed whole and pushes the rest of
    // the row to the right.
    EXPECT_NE(text.find("  btn2     Yellow L   Keypad Enter  b1         none         l\n"), std::string::npos)
        << text;
}

// ---------------------------------------------------------------------------
// --test-controls
// ---------------------------------------------------------------------------

struct SelfTestRun {
    int rc;
    std::string out;
    std::string err;
};

// A null path runs the checks on the defaults alone; otherwise the file at that path is loaded and
// its parsing is checked too.
SelfTestRun self_test(const char* path) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    SelfTestRun r;
    r.rc = rivo_input_run_self_tests(path);
    r.err = testing::internal::GetCapturedStderr();
    r.out = testing::internal::GetCapturedStdout();
    return r;
}

// The checks' texts that failed, in order.
std::vector<std::string> failures(const std::string& err) {
    // Each failure is expected as "FAIL: text (line N)" on a line of its own; only the text is
    // kept, so the tests do not depend on where a check stands in the source.
    std::vector<std::string> texts;
    size_t at = 0;
    while ((at = err.find("FAIL: ", at)) != std::string::npos) {
        // Searches for " (line " and not for a bare bracket, because a check's text may hold
        // brackets itself, as "(CFVGBHNJM)" does.
        const size_t open = err.find(" (line ", at);
        const size_t end = err.find(")\n", open);
        EXPECT_NE(end, std::string::npos) << err;
        // EXPECT only records the failure and goes on, so the loop has to be left here before
        // substr() works with a position that was not found.
        if (open == std::string::npos || end == std::string::npos) break;
        // 6 is the length of "FAIL: ".
        texts.push_back(err.substr(at + 6, open - at - 6));
        at = end;
    }
    return texts;
}

TEST(ControlsSelfTest, DefaultsPassAllChecksAndDumpTheRecord) {
    const SelfTestRun r = self_test(nullptr);
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(r.err, "");
    // Without a file there are 33 checks. The dump comes first, then a blank line and the summary.
    EXPECT_EQ(r.out, dump(defaults()) + "\nrivo_input self-tests: 33 passed, 0 failed\n");
    EXPECT_EQ(self_test("").rc, 0) << "an empty path means none";
}

struct SelfTestCase {
    const char* name;
    const char* cfg; // null: a path that does not exist
    int rc;
    const char* summary;
    // The texts of the checks that must fail, in the order they run; empty when all pass.
    std::vector<std::string> failed;
};

void PrintTo(const SelfTestCase& c, std::ostream* os) { *os << c.name; }

class SelfTestFiles : public ::testing::TestWithParam<SelfTestCase> {};

TEST_P(SelfTestFiles, FailExactlyTheChecksTheyBreak) {
    const SelfTestCase& c = GetParam();
    TempDir dir("rivo2_selftest");
    const std::string path = (dir / "controls.cfg").string();
    // With a null cfg nothing is written, so the path names a file that is not there.
    if (c.cfg) write_file(path, c.cfg);
    const SelfTestRun r = self_test(path.c_str());
    EXPECT_EQ(r.rc, c.rc);
    // The whole list is compared, so one failure too many is as wrong as one too few.
    EXPECT_EQ(failures(r.err), c.failed) << r.err;
    EXPECT_NE(r.out.find(c.summary), std::string::npos) << r.out;
}

// The check that is added when a path is given; it fails for an unknown key and for a missing file
// alike.
const char k_parse_check[] = "controls.cfg parsed cleanly with 0 invalid entries";

// With a path there are 34 checks, so passed and failed add up to 34 in each row. Rebinding btn1
// from C to Q leaves a file that parses well but breaks the four checks that press C, hence 30 and
// 4. A key the reader does not know breaks just the parsing check.
INSTANTIATE_TEST_SUITE_P(
    Variants, SelfTestFiles,
    ::testing::Values(
        SelfTestCase{"Clean", k_default_file, 0, "\nrivo_input self-tests: 34 passed, 0 failed\n", {}},
        SelfTestCase{"Btn1Rebound",
                     "[arcade_keyboard]\nbtn1 = Q\n",
                     1,
                     "rivo_input self-tests: 30 passed, 4 failed\n",
                     {"CFVGBHNJM individual lane matches 9B/7B/5B bitmask",
                      "All 9 simultaneous keys (CFVGBHNJM) pass through with zero SOCD",
                      "CFVGBHNJM maps to Ri'vo Arcade cabinet navigation in Menus",
                      "Custom in-game Key Config lane table honored seamlessly"}},
        SelfTestCase{"NoHidAuto",
                     "[general]\narcade_hid_auto = 0\n",
                     1,
                     "rivo_input self-tests: 33 passed, 1 failed\n",
                     {"Generic 12-button raw HID joystick auto-classified as Arcade HID"}},
        SelfTestCase{"UnknownKey", "[general]\nfrobnicate = 1\n", 1, "rivo_input self-tests: 33 passed, 1 failed\n",
                     {k_parse_check}},
        SelfTestCase{"MissingFile", nullptr, 1, "rivo_input self-tests: 33 passed, 1 failed\n", {k_parse_check}}),
    [](const testing::TestParamInfo<SelfTestCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// keymap.txt
// ---------------------------------------------------------------------------

std::string key_of(const char* action) {
    // Returns the name of the key now bound to the action. An action the window does not know
    // fails the test and is named in the message.
    char buf[64];
    EXPECT_EQ(psp_window_key_name(action, buf, sizeof buf), 0) << action;
    return buf;
}

// SDL's key names come from the keyboard layout the video subsystem sets up.
class KeymapFile : public ::testing::Test {
protected:
    TempDir dir_{"rivo2_keymap"};
    // Built from dir_, so it has to stay declared after it.
    std::string path_ = (dir_ / "keymap.txt").string();

    void SetUp() override {
        // Video is needed only for the key names, and the dummy driver provides it without opening
        // a window.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        psp_window_set_keymap(nullptr);
    }
    void TearDown() override { SDL_Quit(); }

    // Writes the text, loads it and returns how many entries were refused. The loader's summary is
    // always captured, to keep it out of the test log, and handed over only if out is given.
    // Standard error is left alone, so a test can capture it around this call.
    int load(const std::string& text, std::string* out = nullptr) {
        write_file(path_, text);
        testing::internal::CaptureStdout();
        const int refused = load_keymap_file(path_.c_str());
        const std::string printed = testing::internal::GetCapturedStdout();
        if (out) *out = printed;
        return refused;
    }
};

TEST_F(KeymapFile, CommentsAndBlanksAreDroppedAndEntriesJoined) {
    std::string out;
    // Shows white space before an entry, a trailing comment, a tab and a Windows line end, none of
    // which may cost an entry. Only square=e;x is refused. That differs from controls.cfg, where a
    // ';' after a value does start a comment.
    EXPECT_EQ(load("# keymap\n   ; also a comment\n\n  cross=q   # trailing\n\tcircle=w\r\n"
                   "square=e;x\ntriangle=r # ; \n",
                   &out),
              1);
    EXPECT_EQ(out, "rivo2: loaded keymap '" + path_ + "' (refused=1)\n");
    EXPECT_EQ(key_of("cross"), "q");
    EXPECT_EQ(key_of("circle"), "w");
    EXPECT_EQ(key_of("square"), "a") << "a ';' inside a line is no comment; the entry is refused";
    EXPECT_EQ(key_of("triangle"), "r");
}

TEST_F(KeymapFile, RefusedEntriesAreCountedAndTheRestApplied) {
    // Three refusals: Escape cannot be bound, bogus is no action, and the last line has no equals
    // sign. The valid line between them still counts.
    EXPECT_EQ(load("cross=Escape\nbogus=q\nl=F10\nnot an entry\n"), 3);
    // A refused entry leaves the action on its default key.
    EXPECT_EQ(key_of("cross"), "z");
    EXPECT_EQ(key_of("l"), "F10");
    // An empty file is valid and refuses nothing, yet it replaces the earlier bindings.
    EXPECT_EQ(load(""), 0);
    EXPECT_EQ(key_of("l"), "q") << "a new file starts from the defaults";
}

TEST_F(KeymapFile, LongCommentLineStaysAComment) {
    // If the long comment were read in pieces, its tail " = x" would look like an entry and be
    // refused; a count of 0 shows that it is not. The second line has its entry before the comment
    // and must keep it.
    EXPECT_EQ(load("# " + std::string(600, 'c') + " = x\ncross=q\n  start=F5  #" + std::string(400, ';') + "\n"), 0);
    EXPECT_EQ(key_of("cross"), "q");
    EXPECT_EQ(key_of("start"), "F5");
}

// A line is read whole: one longer than 255 characters before its comment,
// or with a NUL before it, is one refused line, said on standard error, and
// the next line reads as always.
TEST_F(KeymapFile, ALineTooLongOrWithANulIsOneRefusedLine) {
    // Builds the message expected on standard error for a line that is passed over.
    const auto said = [this](int line, const char* why) {
        return "rivo2: line " + std::to_string(line) + " of " + path_ + " " + why + "; passed over\n";
    };
    // An action and the key it must have after loading.
    struct Binding {
        const char* action;
        const char* key;
    };
    const char* const kLong = "is longer than 255 characters";
    const char* const kNul = "holds a NUL character";
    // In the first case the tail up=w would bind the up action if the reader took the line in
    // pieces, so up must still be on its default key. A NUL makes the line bad only before the
    // comment mark: "cross=q # " followed by a NUL still binds cross.
    const struct {
        const char* what;
        std::string text;
        int refused;
        // Only the bindings that matter to the case; an empty list checks just the count and the
        // message.
        std::vector<Binding> expect;
        std::string err;
    } kCases[] = {
        // Four pieces of 255 characters, then a tail that reads as an entry.
        {"a long line whose tail reads as an entry", std::string(4 * 255, 'x') + "up=w\ncross=q\n", 1,
         {{"up", "Up"}, {"cross", "q"}}, said(1, kLong)},
        {"256 characters", "cross=q\n" + std::string(256, 'y') + "\n", 1, {{"cross", "q"}}, said(2, kLong)},
        {"a NUL in an entry", "up=w\0junk\ncross=q\n"s, 1, {{"up", "Up"}, {"cross", "q"}},
         said(1, kNul)},
        {"a NUL before a comment mark", "  \0; c\n"s, 1, {}, said(1, kNul)},
        {"white space past the room", "  cross=q" + std::string(400, ' ') + "\r\n", 0, {{"cross", "q"}}, ""},
        {"a comment past the room", "cross=q" + std::string(300, ' ') + "# " + std::string(300, 'c') + "\n", 0,
         {{"cross", "q"}}, ""},
        {"a NUL in a comment", "cross=q # \0\n; \0\n"s, 0, {{"cross", "q"}}, ""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        // The loader has no verbose flag, so these messages are expected on each load.
        testing::internal::CaptureStderr();
        EXPECT_EQ(load(c.text), c.refused);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err);
        for (const Binding& b : c.expect) EXPECT_EQ(key_of(b.action), b.key) << b.action;
    }
}

TEST_F(KeymapFile, EntriesBeyondTheListLimitAreDroppedAndCounted) {
    // 256 entries of seven characters take 256 * 8 - 1 = 2047 characters with their commas.
    std::string text;
    // 255 entries of seven characters; the l=Right added below is the 256th and brings the joined
    // list to exactly 2047 characters.
    for (int i = 0; i < 255; ++i) text += "cross=q\n";
    EXPECT_EQ(load(text + "l=Right\n"), 0);
    EXPECT_EQ(key_of("l"), "Right") << "2047 characters still fit";
    // The list is full after l=Right, so even the short r=e finds no room. Both further entries
    // are dropped, each is counted as refused, and r and circle keep their default keys.
    EXPECT_EQ(load(text + "l=Right\nr=e\ncircle=w\n"), 2);
    EXPECT_EQ(key_of("l"), "Right");
    EXPECT_EQ(key_of("r"), "w");
    EXPECT_EQ(key_of("circle"), "x");
}

TEST_F(KeymapFile, TextInABufferBindsAsTheFileDoes) {
    // The third text is given a length because a string made from the literal alone would end at
    // the NUL. 26 characters stop just before the final newline, so it ends in an unfinished line
    // too.
    const std::string texts[] = {
        "cross=q\ncircle = w # x\n;c\nbogus=1\n",
        "start=F5",  // no final newline
        std::string("cross=q\n\0circle=w\nsquare=e\n", 26),  // a NUL makes its line a refused one
        "",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        // The file's result is the model: its count and the key of each action are noted before
        // the same text is loaded from memory.
        const int from_file = load(text);
        std::vector<std::string> keys;
        // The action names end with a null, so the loop covers new actions without a change here.
        for (unsigned i = 0; const char* action = psp_window_action_name(i); ++i) keys.push_back(key_of(action));
        testing::internal::CaptureStdout();
        EXPECT_EQ(load_keymap_text(text.data(), text.size()), from_file);
        // Ends the capture, so that the next load() in the loop can start its own.
        testing::internal::GetCapturedStdout();
        for (unsigned i = 0; const char* action = psp_window_action_name(i); ++i) EXPECT_EQ(key_of(action), keys[i]);
    }
}

TEST_F(KeymapFile, MissingFileGivesMinusOne) {
    testing::internal::CaptureStdout();
    // -1 sets an unreadable file apart from an empty one, which gives 0. Nothing is printed in
    // this case, not even the summary.
    EXPECT_EQ(load_keymap_file((dir_ / "absent.txt").c_str()), -1);
    EXPECT_EQ(load_keymap_file(nullptr), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(KeymapFile, ActiveKeymapListsEveryAction) {
    // Changes one action that has a default key and one that does not, so the list must come from
    // the active bindings and not from a fixed table.
    ASSERT_EQ(load("cross=q\ntrigger_left=t\n"), 0);
    const std::string text = printed(print_active_keymap);
    // Actions come in a fixed order and one without a key is shown as none, as trigger_right is
    // here. With the bindings from the file, cross shows q in place of z and trigger_left shows t.
    EXPECT_EQ(text,
              "Active keyboard mapping:\n"
              "  up             = Up\n"
              "  down           = Down\n"
              "  left           = Left\n"
              "  right          = Right\n"
              "  cross          = q\n"
              "  circle         = x\n"
              "  square         = a\n"
              "  triangle       = s\n"
              "  l              = z\n"
              "  r              = w\n"
              "  start          = Return\n"
              "  select         = Backspace\n"
              "  stick_left     = e\n"
              "  stick_right    = r\n"
              "  trigger_left   = t\n"
              "  trigger_right  = none\n");
}

} // namespace
