#include "platform/file_replace.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr size_t kSuffixLen = sizeof RIVO_TEMP_SUFFIX - 1;

// errno for a target that exists and is not a regular file.
int refusal(const struct stat& st) {
    return S_ISDIR(st.st_mode) ? EISDIR : EEXIST;
}

bool check_target(const char* target) {
    struct stat st{};
    if (stat(target, &st) != 0) {
        // Nothing there (a dangling link included: the rename replaces the
        // link itself, and no special file is involved).
        if (errno == ENOENT) return true;
        return false;
    }
    if (S_ISREG(st.st_mode)) return true;
    errno = refusal(st);
    return false;
}

// The folder of a path ("." without a slash).
std::string folder_of(const char* path) {
    const char* slash = std::strrchr(path, '/');
    if (!slash) return ".";
    if (slash == path) return "/";
    return std::string(path, (size_t)(slash - path));
}

void sync_folder(const char* path) {
    const int fd = open(folder_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    // Not every file system can sync a folder; the file itself is on disk.
    (void)fsync(fd);
    close(fd);
}

void end(RivoReplace* r) {
    if (r->stream) std::fclose(r->stream);
    else if (r->fd >= 0) close(r->fd);
    r->stream = nullptr;
    r->fd = -1;
    if (r->temp[0]) unlink(r->temp);
    r->temp[0] = 0;
}

bool ends_with_suffix(const char* name) {
    const size_t n = std::strlen(name);
    return n > kSuffixLen && std::strcmp(name + n - kSuffixLen, RIVO_TEMP_SUFFIX) == 0;
}

// The missing folders on the way to the file at path: 0, or the errno of
// the first that could not be made (one that is there is no failure).
int make_parent_folders(const char* path) {
    std::string folder = path;
    const size_t last = folder.rfind('/');
    if (last == std::string::npos || last == 0) return 0;
    folder.resize(last);
    int first = 0;
    // Every level is tried even after a failure: a folder that cannot be
    // made may still be there for a file system that answers otherwise.
    for (size_t i = 1; i <= folder.size(); ++i) {
        if (i < folder.size() && folder[i] != '/') continue;
        const char keep = folder[i];
        folder[i] = 0;
        if (mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST && first == 0) first = errno;
        folder[i] = keep;
    }
    return first;
}

} // namespace

bool rivo_replaceable_target(const char* target) {
    const int saved = errno;
    const bool ok = target && target[0] && check_target(target);
    errno = saved;
    return ok;
}

int rivo_replace_open(RivoReplace* r, const char* target, int flags) {
    r->fd = -1;
    r->flags = flags;
    r->stream = nullptr;
    r->failed = false;
    r->temp[0] = 0;
    r->target[0] = 0;
    if (!target || !target[0]) {
        errno = ENOENT;
        return -1;
    }
    const size_t n = std::strlen(target);
    if (n >= sizeof r->target) {
        errno = ENAMETOOLONG;
        return -1;
    }
    const int folders = (flags & RIVO_REPLACE_FOLDERS) ? make_parent_folders(target) : 0;
    if (!check_target(target)) return -1;
    std::memcpy(r->target, target, n + 1);
    std::snprintf(r->temp, sizeof r->temp, "%s.XXXXXX%s", target, RIVO_TEMP_SUFFIX);
    const int fd = mkostemps(r->temp, (int)kSuffixLen, O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT && folders != 0) errno = folders;
        r->temp[0] = 0;
        return -1;
    }
    r->fd = fd;
    // The new file gets the mode of the one it replaces, else the usual one.
    struct stat st{};
    const mode_t mode = stat(target, &st) == 0 ? (st.st_mode & 0777) : 0644;
    if (fchmod(fd, mode) != 0) {
        const int e = errno;
        end(r);
        errno = e;
        return -1;
    }
    return 0;
}

int rivo_replace_write(RivoReplace* r, const void* data, size_t length) {
    if (r->failed || r->fd < 0) return -1;
    if (r->stream) {
        if (length > 0 && std::fwrite(data, 1, length, r->stream) != length) r->failed = true;
        return r->failed ? -1 : 0;
    }
    const char* p = static_cast<const char*>(data);
    while (length > 0) {
        const ssize_t k = ::write(r->fd, p, length);
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) {
            if (k == 0) errno = EIO;
            r->failed = true;
            return -1;
        }
        p += k;
        length -= (size_t)k;
    }
    return 0;
}

FILE* rivo_replace_stream(RivoReplace* r) {
    if (r->stream || r->fd < 0) return r->stream;
    r->stream = fdopen(r->fd, "wb");
    return r->stream;
}

int rivo_replace_finish(RivoReplace* r) {
    if (r->fd < 0) {
        end(r);
        errno = EBADF;
        return -1;
    }
    int err = 0;
    if (r->failed) err = errno ? errno : EIO;
    if (!err && r->stream && (std::fflush(r->stream) != 0 || std::ferror(r->stream))) err = errno ? errno : EIO;
    if (!err && (r->flags & RIVO_REPLACE_DURABLE) && fsync(r->fd) != 0) err = errno;
    const int closed = r->stream ? std::fclose(r->stream) : close(r->fd);
    r->stream = nullptr;
    r->fd = -1;
    if (!err && closed != 0) err = errno ? errno : EIO;
    if (err) {
        end(r);
        errno = err;
        return -1;
    }
    return 0;
}

int rivo_replace_commit(RivoReplace* r) {
    if (r->fd >= 0 && rivo_replace_finish(r) != 0) return -1;
    if (!r->temp[0]) {
        errno = EBADF;
        return -1;
    }
    int err = 0;
    // The target may have changed while the file was written.
    if (!check_target(r->target)) err = errno;
    if (!err && std::rename(r->temp, r->target) != 0) err = errno;
    if (err) {
        end(r);
        errno = err;
        return -1;
    }
    r->temp[0] = 0;
    if (r->flags & RIVO_REPLACE_DURABLE) sync_folder(r->target);
    return 0;
}

void rivo_replace_abort(RivoReplace* r) {
    const int saved = errno;
    end(r);
    errno = saved;
}

int rivo_replace_file(const char* target, const void* data, size_t length, int flags) {
    if (!data && length > 0) {
        errno = EINVAL;
        return -1;
    }
    RivoReplace r;
    if (rivo_replace_open(&r, target, flags) != 0) return -1;
    if (rivo_replace_write(&r, data, length) != 0) {
        rivo_replace_abort(&r);
        return -1;
    }
    return rivo_replace_commit(&r);
}

int rivo_remove_stale_temps(const char* folder, const char* prefix) {
    if (!folder || !folder[0]) return 0;
    DIR* d = opendir(folder);
    if (!d) return 0;
    const int dfd = dirfd(d);
    const size_t prefix_len = prefix ? std::strlen(prefix) : 0;
    int removed = 0;
    while (const dirent* e = readdir(d)) {
        const char* name = e->d_name;
        if (!ends_with_suffix(name)) continue;
        if (prefix && std::strncmp(name, prefix, prefix_len) != 0) continue;
        struct stat st{};
        // Only a regular file of that name, never a link or a folder.
        if (fstatat(dfd, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
        if (unlinkat(dfd, name, 0) == 0) ++removed;
    }
    closedir(d);
    return removed;
}

int rivo_remove_stale_temps_of(const char* target) {
    if (!target || !target[0]) return 0;
    const char* slash = std::strrchr(target, '/');
    const std::string prefix = std::string(slash ? slash + 1 : target) + ".";
    if (prefix.size() <= 1) return 0;
    return rivo_remove_stale_temps(folder_of(target).c_str(), prefix.c_str());
}
