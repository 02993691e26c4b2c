// Stand-ins for the Windows folder listing (FindFirstFileA, FindNextFileA,
// FindClose) on opendir/readdir, with the Windows names and meanings the
// callers rely on and a record of our own that holds only what they read.
#pragma once

#include <cstdint>

constexpr uint32_t FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr uint32_t FILE_ATTRIBUTE_NORMAL = 0x80;
constexpr uintptr_t INVALID_HANDLE_VALUE = ~(uintptr_t)0;

// One entry of a listing.
struct WIN32_FIND_DATAA {
    uint32_t dwFileAttributes; // FILE_ATTRIBUTE_DIRECTORY for a folder, else NORMAL
    char cFileName[260];       // the entry's name, without its folder
};

// Opens a listing. The pattern is a folder, a separator ('\\' or '/') and a
// name pattern in which '*' and '?' are wildcards; "folder\\*" lists every
// entry, "." and ".." included, as Windows does. Fills *data with the first
// match and returns a handle for FindNextFileA and FindClose, or
// INVALID_HANDLE_VALUE when the folder cannot be opened, nothing matches or
// an argument is null. Symbolic links are described by their targets.
uintptr_t FindFirstFileA(const char* pattern, WIN32_FIND_DATAA* data);
// The next match: non-zero with *data filled, 0 when none is left.
int FindNextFileA(uintptr_t handle, WIN32_FIND_DATAA* data);
// Ends the listing; non-zero on success, 0 for INVALID_HANDLE_VALUE or 0.
int FindClose(uintptr_t handle);
