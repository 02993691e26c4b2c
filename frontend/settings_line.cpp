/*
 * Reads settings text one character at a time, cutting each line at its comment and sorting it
 * into a kind, so a caller can report a bad line and carry on with the next.
 */
#include "frontend/settings_line.h"

#include <cctype>
#include <cstring>

SettingsLine read_settings_line(FILE* f, char* line, size_t size, const SettingsComments& comments) {
    size_t n = 0;
    bool any = false, in_comment = false, started = false, overflow = false, nul = false;
    int c;
    while ((c = std::getc(f)) != EOF) {
        any = true;
        if (c == '\n') break;
        if (in_comment) continue;
        const bool blank = std::isspace(c) != 0;
        // strchr also matches the terminating NUL, so without the zero test a NUL byte would pass
        // for a comment start.
        if (c != 0 && (std::strchr(comments.anywhere, c) || (!started && !blank && std::strchr(comments.first, c)))) {
            in_comment = true;
            continue;
        }
        started = started || !blank;
        // With size 4, "abcd" stores "abc" and the d sets overflow.
        if (c == 0) nul = true;
        else if (n + 1 < size) line[n++] = (char)c;
        else if (!blank) overflow = true;
    }
    if (size > 0) line[n] = '\0';
    // An empty line still counts as read, because its line break sets any.
    if (!any) return SettingsLine::end;
    if (nul) return SettingsLine::nul;
    return overflow ? SettingsLine::too_long : SettingsLine::text;
}

void say_settings_line_passed_over(const char* who, const char* path, int line_no, SettingsLine kind, size_t size) {
    if (kind == SettingsLine::too_long)
        std::fprintf(stderr, "%s: line %d of %s is longer than %zu characters; passed over\n", who, line_no, path,
                     size - 1);
    else if (kind == SettingsLine::nul)
        std::fprintf(stderr, "%s: line %d of %s holds a NUL character; passed over\n", who, line_no, path);
}
