// Opening the files a user puts in place (the module, settings, texture-pack
// pictures, saves) for reading. A name can point at anything: a folder opens
// for reading on Linux, a FIFO blocks the open until a writer comes, and
// /dev/zero never ends. So the open never blocks, the open descriptor is
// checked to be a regular file, and only then is it read. Symbolic links are
// followed: a user may link a folder to a mounted disc.
#pragma once

#include <cstdio>

// A descriptor open for reading, or -1. *not_regular (when given) is set when
// the name exists but is no regular file; errno is then EINVAL, else the
// open's own errno.
int rivo_open_regular_fd(const char* path, bool* not_regular = nullptr);

// The same as a stream for reading ("r" or "rb").
FILE* rivo_open_regular(const char* path, const char* mode, bool* not_regular = nullptr);

// rivo_open_regular that also says on standard error why a name that exists
// is not read: "rivo2: <path> is not a regular file; <what> ignored".
// A missing file stays silent: most callers have defaults for that.
FILE* rivo_open_user_file(const char* path, const char* mode, const char* what);
