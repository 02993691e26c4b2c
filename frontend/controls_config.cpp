// The controls record: its fixed slot table, its defaults, controls.cfg's
// reader and writer, and the readable dump.
#include "frontend/controls_config.h"
#include "frontend/settings_line.h"

#include "platform/file_replace.h"
#include "platform/regular_file.h"

#include <SDL.h>

#include <cctype>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Keeps the controls record in step with controls.cfg and prints it for people. Reading starts
// from a full set of defaults; each line is then trimmed, split at its first equals sign and
// looked up by section and key in constant tables, which pick the parser and the field to store
// into. Saving walks the same tables in order, so a key added to a table is both read and written.
// Bad entries are counted and parsing goes on; only an unreadable source gives -1, with the
// defaults left in the record.
const ControlsSlot k_controls_slots[RIVO_SLOT_COUNT] = {
    {"btn1", "White L ", 6, PSP_BTN_CROSS, PSP_BTN_LEFT},
    {"btn2", "Yellow L", 9, PSP_BTN_L, PSP_BTN_L},
    {"btn3", "Green L ", 25, PSP_BTN_LEFT, PSP_BTN_DOWN},
    {"btn4", "Blue L  ", 10, PSP_BTN_UP, PSP_BTN_UP},
    {"btn5", "Red     ", 5, PSP_BTN_CIRCLE, PSP_BTN_SQUARE},
    {"btn6", "Blue R  ", 11, PSP_BTN_DOWN, PSP_BTN_TRIANGLE},
    {"btn7", "Green R ", 17, PSP_BTN_RIGHT, PSP_BTN_CROSS},
    {"btn8", "Yellow R", 13, PSP_BTN_R, PSP_BTN_R},
    {"btn9", "White R ", 16, PSP_BTN_TRIANGLE, PSP_BTN_CIRCLE},
    {"start", "Start   ", 40, PSP_BTN_START, PSP_BTN_START},
    {"select", "Select  ", 42, PSP_BTN_SELECT, PSP_BTN_SELECT},
};

static const char k_default_device_match[] = "rivo,ri'vo,gamo2,djdao,dao,yuancon,asc";

// Every reader calls this first, so a key missing from the file keeps the value set here. Clearing
// the whole record also zeroes the tail of the device-match text, which keeps records with equal
// settings equal byte for byte.
void rivo_input_default_config(ControlsConfig* cfg) {
    if (!cfg) return;
    std::memset(cfg, 0, sizeof *cfg);
    cfg->arcade_keyboard = 1;
    cfg->arcade_hid = 1;
    cfg->arcade_hid_auto = 1;
    cfg->kbd_menu_arrows = 1;
    cfg->kbd_trad_in_gameplay = 0;
    cfg->read_live_keyconfig = 1;
    cfg->arcade_start_combo = 0;
    for (int k = 0; k < RIVO_SLOT_COUNT; ++k) {
        cfg->kbd_key[k] = k_controls_slots[k].kbd_key;
        // Slot k starts on raw button k: btn1 is b0, btn9 is b8, start is b9 and select is b10.
        cfg->hid_bind[k] = {HID_BIND_BUTTON, k};
        cfg->menu_btn[k] = k_controls_slots[k].menu_btn;
    }
    // The size counted here includes the terminator, which the copy below brings along with the
    // text.
    static_assert(sizeof k_default_device_match <= RIVO_DEVICE_MATCH_SIZE, "device match default too long");
    std::memcpy(cfg->arcade_device_match, k_default_device_match, sizeof k_default_device_match);
    cfg->audio_offset_ms = 0;
    cfg->visual_offset_ms = 0;
    cfg->key_trim_ms = 0;
    cfg->master_volume = 100;
    cfg->audio_buf_ms = 16;
    cfg->vsync = 1;
    cfg->display_mode = 0;
    cfg->active_slot = 1;
}

// ---------------------------------------------------------------------------
// Names
// ---------------------------------------------------------------------------

namespace {

struct ButtonName {
    uint32_t mask;
    const char* name;
};

static const ButtonName k_button_names[] = {
    {PSP_BTN_SELECT, "select"}, {PSP_BTN_START, "start"},       {PSP_BTN_UP, "up"},
    {PSP_BTN_RIGHT, "right"},   {PSP_BTN_DOWN, "down"},         {PSP_BTN_LEFT, "left"},
    {PSP_BTN_L, "l"},           {PSP_BTN_R, "r"},               {PSP_BTN_TRIANGLE, "triangle"},
    {PSP_BTN_CIRCLE, "circle"}, {PSP_BTN_CROSS, "cross"},       {PSP_BTN_SQUARE, "square"},
};

// SDL's name of a scancode, or "none" for 0, out-of-range codes and codes
// SDL has no name for.
const char* scancode_name(int32_t scancode) {
    // The range test comes before the cast because the record is plain data and may hold any
    // integer. Returning "none" rather than an empty string gives a word that parse_kbd_key reads
    // back as 0.
    if (scancode <= 0 || scancode >= SDL_NUM_SCANCODES) return "none";
    const char* name = SDL_GetScancodeName((SDL_Scancode)scancode);
    return name && name[0] ? name : "none";
}

// Kinds the reader never produces are written as "none", which reads back
// as the unbound slot the input layer already treats them as.
void fmt_hid_bind(const HidBind* bind, char* buffer, size_t size) {
    // With no room there is not even space for a terminator, so nothing is written. A null bind is
    // formatted like an unbound slot. Longer text is cut to the buffer by snprintf and still
    // terminated.
    if (!buffer || size == 0) return;
    const int32_t kind = bind ? bind->kind : HID_BIND_NONE;
    const int32_t index = bind ? bind->index : 0;
    switch (kind) {
    case HID_BIND_BUTTON: std::snprintf(buffer, size, "b%d", index); break;
    case HID_BIND_HAT_UP: std::snprintf(buffer, size, "hat_up"); break;
    case HID_BIND_HAT_DOWN: std::snprintf(buffer, size, "hat_down"); break;
    case HID_BIND_HAT_LEFT: std::snprintf(buffer, size, "hat_left"); break;
    case HID_BIND_HAT_RIGHT: std::snprintf(buffer, size, "hat_right"); break;
    case HID_BIND_AXIS_NEG: std::snprintf(buffer, size, "axis%d-", index); break;
    case HID_BIND_AXIS_POS: std::snprintf(buffer, size, "axis%d+", index); break;
    default: std::snprintf(buffer, size, "none"); break;
    }
}

} // namespace

void rivo_input_format_hid_bind(const HidBind* bind, char* buffer, size_t size) {
    fmt_hid_bind(bind, buffer, size);
}

// Only an exact single-button mask has a name: 0x0010 gives "up", while 0x0030, up and right
// together, matches no row and gives "custom".
const char* rivo_input_psp_btn_name(uint32_t mask) {
    if (mask == 0) return "none";
    for (const ButtonName& b : k_button_names)
        if (b.mask == mask) return b.name;
    return "custom";
}

bool eq_ci(const char* text, const char* word) {
    if (!text || !word) return false;
    for (; *text && *word; ++text, ++word)
        if (std::tolower((unsigned char)*text) != std::tolower((unsigned char)*word)) return false;
    // The loop stops as soon as either text ends, so this holds only when both ended together:
    // "on" against "one" leaves '\0' against 'e' and is false.
    return *text == *word;
}

// *valid is written only on failure, so the caller must set it to 1 beforehand, as apply_scalar
// does. A null valid is allowed; a bad word then looks the same as a plain 0.
int parse_bool(const char* text, int* valid) {
    static const char* const k_true[] = {"1", "true", "yes", "on"};
    static const char* const k_false[] = {"0", "false", "no", "off"};
    for (const char* w : k_true)
        if (eq_ci(text, w)) return 1;
    for (const char* w : k_false)
        if (eq_ci(text, w)) return 0;
    if (valid) *valid = 0;
    return 0;
}

// ---------------------------------------------------------------------------
// The file's layout: one table drives the reader, the writer and their order
// ---------------------------------------------------------------------------

namespace {

// The form decides both how a value is parsed and which function handles it: apply_slot takes the
// three slot forms, apply_scalar the four single-value ones, and each refuses the rest. Scalars
// marks a whole section and is never the form of a key.
enum class Form {
    Bool,     // parse_bool
    Text,     // arcade_device_match
    Clamp,    // integer clamped to lo..hi
    BufMs,    // integer; 10, 16 and 32 stay, anything else is 16
    KbdKey,   // slot sections from here on
    HidBind,
    MenuBtn,
    Scalars,  // a section of the keys above
};

// The pointer to member names a field without naming a record, so one constant row serves the
// reader storing into a record and the writer printing from another. lo and hi are looked at for
// Clamp only.
struct ScalarKey {
    const char* key;
    Form form;
    int32_t ControlsConfig::*field; // null for the text
    int32_t lo, hi;
};

struct Section {
    const char* name;
    Form form;              // the slot form, or Scalars
    const ScalarKey* keys;  // null for slot sections
    size_t key_count;
};

using C = ControlsConfig;

static const ScalarKey k_general_keys[] = {
    {"arcade_keyboard", Form::Bool, &C::arcade_keyboard, 0, 1},
    {"arcade_hid", Form::Bool, &C::arcade_hid, 0, 1},
    {"arcade_hid_auto", Form::Bool, &C::arcade_hid_auto, 0, 1},
    {"kbd_menu_arrows", Form::Bool, &C::kbd_menu_arrows, 0, 1},
    {"kbd_trad_in_gameplay", Form::Bool, &C::kbd_trad_in_gameplay, 0, 1},
    {"read_live_keyconfig", Form::Bool, &C::read_live_keyconfig, 0, 1},
    {"arcade_start_combo", Form::Bool, &C::arcade_start_combo, 0, 1},
    {"arcade_device_match", Form::Text, nullptr, 0, 0},
};
static const ScalarKey k_sync_keys[] = {
    {"audio_offset_ms", Form::Clamp, &C::audio_offset_ms, -150, 150},
    {"visual_offset_ms", Form::Clamp, &C::visual_offset_ms, -150, 150},
    {"key_trim_ms", Form::Clamp, &C::key_trim_ms, 0, 50},
};
static const ScalarKey k_audio_keys[] = {
    {"master_volume", Form::Clamp, &C::master_volume, 0, 100},
    {"audio_buf_ms", Form::BufMs, &C::audio_buf_ms, 0, 0},
};
static const ScalarKey k_video_keys[] = {
    {"vsync", Form::Bool, &C::vsync, 0, 1},
    {"display_mode", Form::Clamp, &C::display_mode, 0, 2},
};
static const ScalarKey k_save_keys[] = {
    {"active_slot", Form::Clamp, &C::active_slot, 1, 5},
};

// Supplies the last two initialisers of a Section, the table and its length. The argument must be
// the array itself, since sizeof on a pointer would give a wrong count.
#define RIVO_KEYS(table) table, sizeof table / sizeof table[0]
// The order here is the order of sections in the saved file. "arcade_keyboard" and "arcade_hid"
// are sections as well as keys of [general]; they don't clash because the section is matched
// before the key.
static const Section k_sections[] = {
    {"general", Form::Scalars, RIVO_KEYS(k_general_keys)},
    {"arcade_keyboard", Form::KbdKey, nullptr, 0},
    {"arcade_hid", Form::HidBind, nullptr, 0},
    {"arcade_menu", Form::MenuBtn, nullptr, 0},
    {"sync", Form::Scalars, RIVO_KEYS(k_sync_keys)},
    {"audio", Form::Scalars, RIVO_KEYS(k_audio_keys)},
    {"video", Form::Scalars, RIVO_KEYS(k_video_keys)},
    {"save", Form::Scalars, RIVO_KEYS(k_save_keys)},
};
#undef RIVO_KEYS

constexpr size_t kLineSize = 512;
// Longer section names are cut to this length. All the known names are far shorter, so a cut name
// still matches none of them.
constexpr size_t kSectionChars = 63;
constexpr size_t kMatchChars = RIVO_DEVICE_MATCH_SIZE - 1;
constexpr int32_t kDefaultBufMs = 16;

// The cast matters: isspace is undefined for negative values, which a plain char can hold for
// bytes above 127, such as those of UTF-8 text.
bool is_blank(char c) { return std::isspace((unsigned char)c) != 0; }

// Strips white space at both ends in place.
char* trim(char* s) {
    while (is_blank(*s)) ++s;
    // For a text of blanks alone, s already stands on the terminator here, so end equals s and the
    // test below keeps it from stepping back before the text.
    char* end = s + std::strlen(s);
    while (end > s && is_blank(end[-1])) --end;
    *end = '\0';
    // The result may lie past the pointer passed in, so callers must go on with the returned one.
    // It points into the same buffer and lives only as long as that does.
    return s;
}

// The leading decimal number as atoi reads it, but saturating instead of
// overflowing, so a huge number clamps to the nearer end of its range.
int32_t read_int(const char* text, int32_t lo, int32_t hi) {
    // Text without a leading number gives 0, which is then clamped like any other: "abc" for
    // active_slot (1 to 5) becomes 1. Text after the digits is ignored, so "20ms" is 20, and
    // neither case counts as a bad entry.
    const long v = std::strtol(text, nullptr, 10);
    return v < lo ? lo : v > hi ? hi : (int32_t)v;
}

// [first, last) is a non-empty run of decimal digits worth at most max.
bool read_index(const char* first, const char* last, int max, int32_t* out) {
    // An empty run is refused so that "b" or "axis+" without a number doesn't pass as index 0.
    if (first >= last) return false;
    int32_t v = 0;
    for (const char* p = first; p < last; ++p) {
        if (*p < '0' || *p > '9') return false;
        v = v * 10 + (*p - '0');
        // Checking after each digit also prevents overflow: with max 63, v is at most 63 before
        // the next digit, so it never exceeds 639. "64" goes 6, then 64, and fails; leading zeros
        // are fine, so "b07" is 7.
        if (v > max) return false;
    }
    *out = v;
    return true;
}

// Tries SDL's scancode names, then its key names, then a small built-in list. On failure *key is
// left alone, so the slot keeps its default or what an earlier line gave it.
bool parse_kbd_key(const char* value, int32_t* key) {
    if (value[0] == '\0' || eq_ci(value, "none")) {
        *key = 0;
        return true;
    }
    int s = SDL_GetScancodeFromName(value);
    if (s == SDL_SCANCODE_UNKNOWN) {
        // A key name goes through the current keyboard layout to find the physical key, so it is
        // asked only when the text is no scancode name.
        const SDL_Keycode code = SDL_GetKeyFromName(value);
        if (code != SDLK_UNKNOWN) s = SDL_GetScancodeFromKey(code);
    }
    if (s > 0 && s < SDL_NUM_SCANCODES) {
        *key = s;
        return true;
    }
    // Names SDL may not resolve without a keyboard layout.
    const unsigned char c = (unsigned char)std::tolower((unsigned char)value[0]);
    // Reading value[1] is fine because the empty text was dealt with at the top.
    if (value[1] == '\0') {
        // Scancodes follow the USB keyboard usage order, with letters running from A at 4: 'c'
        // gives 4 + 2 = 6, the default key of btn1.
        if (c >= 'a' && c <= 'z') return *key = 4 + (c - 'a'), true;
        // The digit row runs 1 to 9 and then 0, so '1' is 30, '9' is 38, and '0' needs its own
        // line with 39.
        if (c >= '1' && c <= '9') return *key = 30 + (c - '1'), true;
        if (c == '0') return *key = 39, true;
    }
    static const struct {
        const char* word;
        int32_t scancode;
    } k_words[] = {{"return", 40}, {"enter", 40}, {"backspace", 42}, {"tab", 43}, {"space", 44}};
    for (const auto& w : k_words)
        if (eq_ci(value, w.word)) return *key = w.scancode, true;
    return false;
}

// The bind is cleared before anything is parsed, so a value that fits no form leaves the slot
// unbound, whereas parse_kbd_key and parse_menu_btn leave the old value in place on failure.
bool parse_hid_bind(const char* value, HidBind* bind) {
    *bind = {HID_BIND_NONE, 0};
    if (value[0] == '\0' || eq_ci(value, "none")) return true;
    const size_t len = std::strlen(value);
    int32_t index = 0;
    // The limit of 63 matches the 64-bit word that holds button states, one bit per button.
    if ((value[0] == 'b' || value[0] == 'B') && read_index(value + 1, value + len, 63, &index)) {
        *bind = {HID_BIND_BUTTON, index};
        return true;
    }
    static const struct {
        const char* word;
        HidBindKind kind;
    } k_hats[] = {{"hat_up", HID_BIND_HAT_UP},
                  {"hat_down", HID_BIND_HAT_DOWN},
                  {"hat_left", HID_BIND_HAT_LEFT},
                  {"hat_right", HID_BIND_HAT_RIGHT}};
    for (const auto& h : k_hats)
        if (eq_ci(value, h.word)) return *bind = {h.kind, 0}, true;
    // The empty text has already returned, so len is at least 1 and this index is valid.
    const char sign = value[len - 1];
    // The sign sits after the number, so the digits lie between the four letters and the last
    // character: "axis3-" reads index 3 and the negative direction. Unlike the hat words, "axis"
    // must be in lower case.
    if (std::strncmp(value, "axis", 4) == 0 && (sign == '+' || sign == '-') &&
        read_index(value + 4, value + len - 1, 7, &index)) {
        *bind = {sign == '+' ? HID_BIND_AXIS_POS : HID_BIND_AXIS_NEG, index};
        return true;
    }
    return false;
}

// Takes one button name per slot, in the spelling rivo_input_psp_btn_name gives. An empty value is
// invalid here, though it means unbound for keys and HID binds; *mask changes only on success.
bool parse_menu_btn(const char* value, uint32_t* mask) {
    if (eq_ci(value, "none") || std::strcmp(value, "0") == 0) return *mask = 0, true;
    for (const ButtonName& b : k_button_names)
        if (eq_ci(value, b.name)) return *mask = b.mask, true;
    return false;
}

bool apply_slot(ControlsConfig* cfg, Form form, int slot, const char* value) {
    switch (form) {
    case Form::KbdKey: return parse_kbd_key(value, &cfg->kbd_key[slot]);
    case Form::HidBind: return parse_hid_bind(value, &cfg->hid_bind[slot]);
    case Form::MenuBtn: return parse_menu_btn(value, &cfg->menu_btn[slot]);
    default: return false;
    }
}

bool apply_scalar(ControlsConfig* cfg, const ScalarKey& k, const char* value) {
    switch (k.form) {
    case Form::Bool: {
        int valid = 1;
        // The result is stored before its validity is reported, so "vsync = maybe" sets the field
        // to 0 and also counts as a bad entry.
        cfg->*k.field = parse_bool(value, &valid);
        return valid != 0;
    }
    case Form::Text: {
        // Zero-padded, so equal texts give equal records.
        std::memset(cfg->arcade_device_match, 0, sizeof cfg->arcade_device_match);
        // At most 255 characters are copied into the 256 cleared bytes, so the last byte stays
        // zero and ends the text. Longer text is cut without counting as bad.
        std::memcpy(cfg->arcade_device_match, value, strnlen(value, kMatchChars));
        return true;
    }
    case Form::Clamp: cfg->*k.field = read_int(value, k.lo, k.hi); return true;
    case Form::BufMs: {
        const int32_t v = read_int(value, INT32_MIN, INT32_MAX);
        // This is not rounding to the nearest choice: 30 becomes 16, not 32.
        cfg->*k.field = v == 10 || v == 16 || v == 32 ? v : kDefaultBufMs;
        return true;
    }
    default: return false;
    }
}

// One key = value entry; false when it is an invalid entry.
bool apply_entry(ControlsConfig* cfg, const char* section, const char* key, const char* value) {
    for (const Section& s : k_sections) {
        // Before the first header the section is the empty text, which equals no name here, so
        // keys placed there end up as invalid entries.
        if (!eq_ci(section, s.name)) continue;
        if (!s.keys) {
            for (int k = 0; k < RIVO_SLOT_COUNT; ++k)
                if (eq_ci(key, k_controls_slots[k].key)) return apply_slot(cfg, s.form, k, value);
            return false;
        }
        for (size_t i = 0; i < s.key_count; ++i)
            if (eq_ci(key, s.keys[i].key)) return apply_scalar(cfg, s.keys[i], value);
        return false;
    }
    return false;
}

// The value text of one slot line of the writer.
void slot_text(const ControlsConfig* cfg, Form form, int slot, char* buffer, size_t size) {
    switch (form) {
    case Form::KbdKey: std::snprintf(buffer, size, "%s", scancode_name(cfg->kbd_key[slot])); break;
    case Form::HidBind: fmt_hid_bind(&cfg->hid_bind[slot], buffer, size); break;
    default: std::snprintf(buffer, size, "%s", rivo_input_psp_btn_name(cfg->menu_btn[slot])); break;
    }
}

// The device-match text of a record that may have lost its terminator.
int match_len(const ControlsConfig* cfg) { return (int)strnlen(cfg->arcade_device_match, kMatchChars); }

} // namespace

// ---------------------------------------------------------------------------
// Reader, writer, dump
// ---------------------------------------------------------------------------

namespace {

// The parse of an open file or buffer named `path` in messages; closes f.
int parse_config_stream(ControlsConfig* cfg, FILE* f, const char* path, int verbose) {
    // Holds from one header to the next. Entries are applied as they come, so when a key is
    // repeated the last valid one wins.
    char section[kSectionChars + 1] = "";
    char line[kLineSize];
    int bad = 0;
    int line_no = 0;
    static const SettingsComments kComments{"#;", ""};
    for (SettingsLine kind; (kind = read_settings_line(f, line, sizeof line, kComments)) != SettingsLine::end;) {
        ++line_no;
        if (kind != SettingsLine::text) {
            ++bad;
            if (verbose) say_settings_line_passed_over("rivo_input", path, line_no, kind, sizeof line);
            continue;
        }
        char* text = trim(line);
        if (text[0] == '\0') continue;
        if (text[0] == '[') {
            char* close = std::strchr(text, ']');
            // A header without its bracket is counted and skipped, and the section in force stays,
            // so the keys below it still go to the previous section.
            if (!close) {
                ++bad;
                continue;
            }
            *close = '\0';
            // The name is trimmed in its own buffer because snprintf may not copy between
            // overlapping texts, which trimming section in place and writing it back would do.
            char name[kSectionChars + 1];
            std::snprintf(name, sizeof name, "%s", text + 1);
            std::snprintf(section, sizeof section, "%s", trim(name));
            continue;
        }
        // Splitting at the first equals sign lets the value contain more of them: "btn1 = =" has
        // the value "=".
        char* eq = std::strchr(text, '=');
        if (!eq) {
            ++bad;
            continue;
        }
        *eq = '\0';
        const char* key = trim(text);
        const char* value = trim(eq + 1);
        if (!apply_entry(cfg, section, key, value)) {
            ++bad;
            if (verbose)
                std::fprintf(stderr, "rivo_input: invalid entry at %s:%d ([%s] %s=%s)\n", path, line_no, section,
                             key, value);
        }
    }
    // A read that failed (a folder, a lost device) is an unreadable file,
    // not a clean one.
    const bool unreadable = std::ferror(f) != 0;
    std::fclose(f);
    if (unreadable) {
        // Lines read before the failure may already have changed the record, so the defaults are
        // put back to avoid returning half a file's settings.
        rivo_input_default_config(cfg);
        return -1;
    }
    if (verbose)
        std::printf("rivo2: loaded controls '%s' (arcade_kbd=%d arcade_hid=%d bad=%d)\n", path,
                    cfg->arcade_keyboard, cfg->arcade_hid, bad);
    return bad;
}

} // namespace

// With a null cfg the file is parsed into a scratch record, which gives a caller just the count of
// bad lines. On each -1 the record holds the defaults.
int rivo_input_load_config(ControlsConfig* cfg, const char* path, int verbose) {
    ControlsConfig scratch;
    if (!cfg) cfg = &scratch;
    rivo_input_default_config(cfg);
    if (!path || !path[0]) return -1;
    FILE* f = rivo_open_user_file(path, "r", "controls file");
    if (!f) return -1;
    return parse_config_stream(cfg, f, path, verbose);
}

int rivo_input_parse_config(ControlsConfig* cfg, const char* text, size_t size, int verbose) {
    ControlsConfig scratch;
    if (!cfg) cfg = &scratch;
    rivo_input_default_config(cfg);
    // An empty buffer is a valid file with no entries, even with a null text. It is answered
    // before fmemopen, which need not accept a size of zero.
    if (size == 0) return 0;
    if (!text) return -1;
    // The cast only satisfies the signature; a stream opened with "r" doesn't write to the buffer.
    FILE* f = fmemopen(const_cast<char*>(text), size, "r");
    if (!f) return -1;
    return parse_config_stream(cfg, f, "(buffer)", verbose);
}

int rivo_input_save_config(const ControlsConfig* cfg, const char* path) {
    if (!cfg || !path || !path[0]) return -1;
    // Written beside the old file and renamed over it once on disk: a crash
    // mid-write must not leave an empty file, which would read as the
    // defaults, active profile included.
    RivoReplace out;
    // Once this succeeds, each way out must end in an abort or the commit, or the replacement
    // would be left pending.
    if (rivo_replace_open(&out, path, RIVO_REPLACE_DURABLE) != 0) return -1;
    FILE* f = rivo_replace_stream(&out);
    if (!f) {
        rivo_replace_abort(&out);
        return -1;
    }
    // A full disk or a lost device must not pass for a saved file.
    bool ok = std::fprintf(f, "# Ri'vo Tempo 2 (QKTZ04183) - Configuracao Unificada de Controles e Overlay\n") >= 0;
    // ok carries the first failure along: the && skips every later print, and the single test
    // after the loop then drops the new file instead of putting it in place.
    for (const Section& s : k_sections) {
        ok = ok && std::fprintf(f, "\n[%s]\n", s.name) >= 0;
        if (!s.keys) {
            for (int k = 0; k < RIVO_SLOT_COUNT; ++k) {
                char text[32];
                slot_text(cfg, s.form, k, text, sizeof text);
                ok = ok && std::fprintf(f, "%s = %s\n", k_controls_slots[k].key, text) >= 0;
            }
            continue;
        }
        for (size_t i = 0; i < s.key_count; ++i) {
            const ScalarKey& k = s.keys[i];
            if (k.form == Form::Text)
                ok = ok && std::fprintf(f, "%s = %.*s\n", k.key, match_len(cfg), cfg->arcade_device_match) >= 0;
            else
                ok = ok && std::fprintf(f, "%s = %d\n", k.key, cfg->*k.field) >= 0;
        }
    }
    if (!ok) {
        rivo_replace_abort(&out);
        return -1;
    }
    return rivo_replace_commit(&out);
}

// The lines before the table cover only part of the record; sync, audio, video and save settings
// are not printed. The last column comes from the fixed slot table, not from cfg, so it is the
// same for any record.
void rivo_input_print_config(const ControlsConfig* cfg, FILE* out) {
    if (!cfg || !out) return;
    std::fprintf(out, "Ri'vo Dual-Input Configuration:\n");
    std::fprintf(out, "  arcade_keyboard=%d  arcade_hid=%d (auto=%d)  kbd_menu_arrows=%d  kbd_trad_in_gameplay=%d\n",
                 cfg->arcade_keyboard, cfg->arcade_hid, cfg->arcade_hid_auto, cfg->kbd_menu_arrows,
                 cfg->kbd_trad_in_gameplay);
    std::fprintf(out, "  arcade_device_match='%.*s'  arcade_start_combo=%d\n", match_len(cfg),
                 cfg->arcade_device_match, cfg->arcade_start_combo);
    std::fprintf(out, "  Slot     Color      Kbd        HID        MenuAction   Gameplay9B\n");
    for (int k = 0; k < RIVO_SLOT_COUNT; ++k) {
        const ControlsSlot& slot = k_controls_slots[k];
        char bind[24];
        // 24 bytes hold any bind, even with an index the reader would refuse: "axis-2147483648+"
        // is 16 characters plus the terminator.
        fmt_hid_bind(&cfg->hid_bind[k], bind, sizeof bind);
        std::fprintf(out, "  %-8s %-9s  %-9s  %-9s  %-11s  %s\n", slot.key, slot.label, scancode_name(cfg->kbd_key[k]),
                     bind, rivo_input_psp_btn_name(cfg->menu_btn[k]), rivo_input_psp_btn_name(slot.lane));
    }
}
