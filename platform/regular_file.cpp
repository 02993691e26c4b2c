/*
 * Opens a path for reading and hands it on only when fstat on the open descriptor, not on the
 * name, shows a regular file. The three functions stack: a descriptor, a stream over it, then the
 * same stream with a message on standard error.
 */
#include "platform/regular_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

int rivo_open_regular_fd(const char* path, bool* not_regular) {
    if (not_regular) *not_regular = false;
    if (!path) {
        errno = EINVAL;
        return -1;
    }
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        if (not_regular) *not_regular = true;
        errno = EINVAL;
        return -1;
    }
    // Reads of a regular file never wait anyway; the flag goes so that the
    // stream behaves as an ordinary one.
    const int fl = fcntl(fd, F_GETFL);
    if (fl >= 0) fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
    return fd;
}

FILE* rivo_open_regular(const char* path, const char* mode, bool* not_regular) {
    const int fd = rivo_open_regular_fd(path, not_regular);
    if (fd < 0) return nullptr;
    FILE* f = fdopen(fd, mode);
    // Until fdopen succeeds the descriptor is still ours to close; afterwards fclose on the stream
    // closes it. errno is saved because close may overwrite it.
    if (!f) {
        const int e = errno;
        ::close(fd);
        errno = e;
    }
    return f;
}

FILE* rivo_open_user_file(const char* path, const char* mode, const char* what) {
    bool not_regular = false;
    FILE* f = rivo_open_regular(path, mode, &not_regular);
    if (!f && not_regular) std::fprintf(stderr, "rivo2: %s is not a regular file; %s ignored\n", path, what);
    return f;
}
