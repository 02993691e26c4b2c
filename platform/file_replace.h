// Replacing a file whole: the new bytes go to a fresh file beside the
// target, which is renamed over the target once it is complete, so a failed
// or interrupted write leaves the old file and a reader sees either the old
// file or the new one. Every writer of the program that replaces a file
// goes through here.
//
// A target that exists and is not a regular file (a folder, a FIFO, a
// device node, a link to one of these) is refused: a rename would put a
// regular file in its place. The temporary file always carries
// RIVO_TEMP_SUFFIX, a name no user file has, so start-up can remove the
// ones an interrupted write left without touching anything else.
#pragma once

#include <cstddef>
#include <cstdio>

constexpr const char RIVO_TEMP_SUFFIX[] = ".rivo2.tmp";

// Flags of rivo_replace_open.
enum : int {
    // On disk (file and folder entry) before the call returns: for saves
    // and settings, which a crash or power loss must not leave empty.
    RIVO_REPLACE_DURABLE = 1,
    // The missing folders on the way to the target are made first. When
    // one cannot be made (a read-only memory stick), its error is the
    // open's, not the ENOENT that follows from it.
    RIVO_REPLACE_FOLDERS = 2,
};

struct RivoReplace {
    int fd = -1;
    int flags = 0;
    FILE* stream = nullptr;
    bool failed = false;
    char target[4096] = "";
    char temp[4096 + 32] = "";
};

// 1 when the path names nothing or a regular file (through links).
bool rivo_replaceable_target(const char* target);

// Creates the temporary file "<target>.XXXXXX.rivo2.tmp". 0, or -1 with
// errno set (EISDIR or EEXIST for a target that is not a regular file) and
// nothing created.
int rivo_replace_open(RivoReplace* r, const char* target, int flags);
// The bytes in order; -1 once any write failed (later ones do nothing).
int rivo_replace_write(RivoReplace* r, const void* data, size_t length);
// A standard-library stream on the temporary file, owned by r, for writers
// that format their output; null when it cannot be made.
FILE* rivo_replace_stream(RivoReplace* r);
// Completes the temporary file (flushed, on disk when durable, closed)
// without putting it in place: 0, or -1 with errno, the temporary file
// removed and r ended. r->temp names the complete file until the commit.
int rivo_replace_finish(RivoReplace* r);
// Puts the file in place (finishing it first when needed): 0, or -1 with errno of the first failure, the
// temporary file removed and the target as it was. Always ends r.
int rivo_replace_commit(RivoReplace* r);
// Ends r without touching the target; removes only the temporary file.
void rivo_replace_abort(RivoReplace* r);

// The whole file in one call, as the steps above.
int rivo_replace_file(const char* target, const void* data, size_t length, int flags);

// Removes the temporary files an interrupted write left in the folder:
// regular files whose names end in RIVO_TEMP_SUFFIX and, when prefix is not
// null, begin with it. Returns how many were removed.
int rivo_remove_stale_temps(const char* folder, const char* prefix);
// The same for the temporary files of one target ("<name>.*.rivo2.tmp"
// beside it).
int rivo_remove_stale_temps_of(const char* target);
