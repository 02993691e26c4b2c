// One line of the front-end's settings files (controls.cfg, keymap.txt),
// read whole: a line the reader cannot hold, or one with a NUL in it, is
// one bad line, never pieces of text read as lines of their own.
#pragma once

#include <cstddef>
#include <cstdio>

// Where a comment begins: at any of `anywhere`, or at any of `first` when it
// is the first character other than white space.
struct SettingsComments {
    const char* anywhere;
    const char* first;
};

enum class SettingsLine {
    end,      // nothing more to read (or the read failed: see ferror)
    text,     // the line up to its comment is in the buffer
    too_long, // more than size - 1 characters before its comment
    nul,      // a NUL before its comment
};

// Reads the next line to its line break (the break is not kept). With
// `text` the buffer holds the characters before the line's comment,
// NUL-terminated; white space past the buffer's room is dropped, as the
// callers strip it anyway. A bad line is read to its end all the same.
SettingsLine read_settings_line(FILE* f, char* line, size_t size, const SettingsComments& comments);

// The standard-error line that says a bad line was passed over:
// "<who>: line <n> of <path> ...; passed over".
void say_settings_line_passed_over(const char* who, const char* path, int line_no, SettingsLine kind, size_t size);
