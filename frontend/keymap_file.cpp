// keymap.txt: comment lines and end-of-line comments are dropped, the
// entries joined into one list for the window's keymap.
#include "frontend/keymap_file.h"

#include "frontend/settings_line.h"
#include "frontend/window.h"
#include "platform/regular_file.h"

#include <cctype>
#include <cstring>

namespace {

constexpr size_t kLineSize = 256;
constexpr size_t kListSize = 2048;
constexpr size_t kKeyNameSize = 64;

bool is_blank(char c) { return std::isspace((unsigned char)c) != 0; }

} // namespace

namespace {

// The parse of an open file or buffer named `path` in the message; closes f.
int parse_keymap_stream(FILE* f, const char* path) {
    char list[kListSize] = "";
    size_t used = 0;
    int dropped = 0;
    char line[kLineSize];
    int line_no = 0;
    static const SettingsComments kComments{"#", ";"};
    for (SettingsLine kind; (kind = read_settings_line(f, line, sizeof line, kComments)) != SettingsLine::end;) {
        ++line_no;
        if (kind != SettingsLine::text) {
            ++dropped;
            say_settings_line_passed_over("rivo2", path, line_no, kind, sizeof line);
            continue;
        }
        char* text = line;
        while (is_blank(*text)) ++text;
        size_t n = std::strlen(text);
        while (n > 0 && is_blank(text[n - 1])) --n;
        if (n == 0) continue;
        const size_t need = n + (used > 0 ? 1 : 0);
        // An entry that does not fit is not applied; say so in the count.
        if (used + need > kListSize - 1) {
            ++dropped;
            continue;
        }
        if (used > 0) list[used++] = ',';
        std::memcpy(list + used, text, n);
        used += n;
        list[used] = '\0';
    }
    std::fclose(f);
    const int refused = psp_window_set_keymap(list) + dropped;
    std::printf("rivo2: loaded keymap '%s' (refused=%d)\n", path, refused);
    return refused;
}

} // namespace

int load_keymap_file(const char* path) {
    if (!path) return -1;
    FILE* f = rivo_open_user_file(path, "r", "keymap");
    if (!f) return -1;
    return parse_keymap_stream(f, path);
}

int load_keymap_text(const char* text, size_t size) {
    if (size == 0) return psp_window_set_keymap("");
    if (!text) return -1;
    FILE* f = fmemopen(const_cast<char*>(text), size, "r");
    if (!f) return -1;
    return parse_keymap_stream(f, "(buffer)");
}

void print_active_keymap(FILE* file) {
    if (!file) return;
    std::fprintf(file, "Active keyboard mapping:\n");
    for (unsigned i = 0; const char* action = psp_window_action_name(i); ++i) {
        char key[kKeyNameSize];
        psp_window_key_name(action, key, sizeof key);
        std::fprintf(file, "  %-14s = %s\n", action, key);
    }
}
