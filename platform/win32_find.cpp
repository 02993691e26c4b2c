/*
 * Lists the entries of one folder that match a wildcard pattern. The first call splits the
 * pattern, opens the folder and allocates a state whose address is the handle; later calls read on
 * from where the directory stream stands. A handle given out must be closed exactly once, which
 * frees both stream and state.
 */
#include "platform/win32_find.h"

#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <new>
#include <string>
#include <sys/stat.h>

namespace {

struct FindState {
    DIR* dir;
    std::string name_pattern;
};

// Reads entries until one matches; 1 with *data filled, 0 at the end.
int next_match(FindState* s, WIN32_FIND_DATAA* data) {
    for (;;) {
        const dirent* e = readdir(s->dir);
        if (!e) return 0;
        const size_t n = std::strlen(e->d_name);
        // A name the record cannot hold whole would name some other file.
        if (n >= sizeof data->cFileName) continue;
        // With flags 0 a leading dot needs no explicit match, so * also yields the dot entries;
        // letter case counts.
        if (fnmatch(s->name_pattern.c_str(), e->d_name, 0) != 0) continue;
        struct stat st;
        // Flags 0 follows links. When the target cannot be examined, as with a dangling link, the
        // entry is still reported, as NORMAL.
        const bool folder = fstatat(dirfd(s->dir), e->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
        data->dwFileAttributes = folder ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
        std::memcpy(data->cFileName, e->d_name, n + 1);
        return 1;
    }
}

} // namespace

uintptr_t FindFirstFileA(const char* pattern, WIN32_FIND_DATAA* data) {
    if (!pattern || !data) return INVALID_HANDLE_VALUE;
    const char* slash = std::strrchr(pattern, '/');
    const char* back = std::strrchr(pattern, '\\');
    // The later of the two separators splits the pattern: a/b\*.txt gives folder a/b and name
    // pattern *.txt.
    const char* sep = !slash ? back : (!back ? slash : (back > slash ? back : slash));
    std::string folder;
    const char* name_pattern = pattern;
    if (sep) {
        folder.assign(pattern, (size_t)(sep - pattern));
        if (folder.empty()) folder = "/";
        name_pattern = sep + 1;
    } else {
        folder = ".";
    }
    if (!*name_pattern) return INVALID_HANDLE_VALUE;

    FindState* s = new (std::nothrow) FindState;
    if (!s) return INVALID_HANDLE_VALUE;
    s->dir = opendir(folder.c_str());
    if (!s->dir) {
        delete s;
        return INVALID_HANDLE_VALUE;
    }
    s->name_pattern = name_pattern;
    // Without a match no handle goes out, so the state is freed here.
    if (!next_match(s, data)) {
        closedir(s->dir);
        delete s;
        return INVALID_HANDLE_VALUE;
    }
    return reinterpret_cast<uintptr_t>(s);
}

int FindNextFileA(uintptr_t handle, WIN32_FIND_DATAA* data) {
    if (handle == 0 || handle == INVALID_HANDLE_VALUE || !data) return 0;
    return next_match(reinterpret_cast<FindState*>(handle), data);
}

int FindClose(uintptr_t handle) {
    if (handle == 0 || handle == INVALID_HANDLE_VALUE) return 0;
    FindState* s = reinterpret_cast<FindState*>(handle);
    closedir(s->dir);
    delete s;
    return 1;
}
