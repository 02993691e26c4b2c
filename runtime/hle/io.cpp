/*
 * Serves the guest's file calls from folders on the host. A guest path is split into device and
 * rest, cleaned, escaped and placed under the root folder; the opened file then sits in a fixed
 * slot table, and the guest's descriptor is the slot index plus PSP_IO_FIRST_FD. Reads and writes
 * check the guest range first and pass the data through a host buffer. The slots, the root and the
 * archive list are shared state, and psp_io_init must run before the first guest call, since it
 * loads the archive list.
 */
#include "runtime/hle/io.h"
#include "platform/regular_file.h"

#include "runtime/guest.h"
#include "runtime/hle.h"
#include "runtime/hle/display.h"
#include "runtime/log.h"
#include "runtime/memory.h"
#include "runtime/threadman.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr size_t kRootMax = 511;
constexpr size_t kGuestPath = 512;   // guest path buffers: 511 characters and the NUL
constexpr size_t kSlotPath = 96;
constexpr uint32_t kDirs = 16;
constexpr size_t kStatSize = 88;

enum class LastOp : uint8_t { none, read, write };

// One open guest descriptor. It is either a host file with a stream or the raw disc device with a
// sector position, never both.
struct FileSlot {
    FILE* stream;     // nullptr for the raw disc device
    int32_t in_use;
    int32_t raw;
    uint64_t sector;  // raw disc device: current 2048-byte sector
    char guest_path[kSlotPath];
    // A C stream must be flushed or positioned between a write and a read
    // in either order; this records which one came last.
    LastOp last_op;
};

struct DirSlot {
    int32_t in_use;
    DIR* handle;
};

char g_root[kRootMax + 1] = ".";
FileSlot g_file[PSP_IO_FILES];
DirSlot g_dir[kDirs];
// Held while a stream or a sector position is used or closed. hle_Read gives up the baton during
// the host read, so another guest thread can reach the same slot meanwhile; this lock makes it
// wait.
std::mutex g_io_m;

constexpr PspDiscArchive kBuiltinArchives[PSP_IO_DISC_ARCHIVES] = {
    {"disc0:/PSP_GAME/INSDIR/DATA.TPA", 54496},
    {"disc0:/PSP_GAME/INSDIR/STREAMI.TPA", 155184},
    {"disc0:/PSP_GAME/INSDIR/STREAMS.TPA", 189024},
    {"disc0:/PSP_GAME/USRDIR/STREAMV.TPA", 469104},
};
PspDiscArchive g_disc_lba[PSP_IO_DISC_ARCHIVES];

struct Device {
    const char* prefix;
    const char* folder;
};

// Every prefix starts with a different lower-case letter; match_device relies on that to stop at
// the first row whose letter fits.
static const Device kDevices[] = {
    {"disc0:", "disc"}, {"flash0:", "flash"}, {"host0:", "host"},
    {"ms0:", "ms"},     {"umd0:", "disc"},
};

// flags go to open and stdio to fdopen, and the two must agree. Creating and truncating come from
// flags alone, because fdopen does neither, even for "w+b".
struct OpenMode {
    const char* stdio;
    int flags;
};

static const OpenMode kModeReadWriteTruncate = {"w+b", O_RDWR | O_CREAT | O_TRUNC};
static const OpenMode kModeWriteTruncate = {"wb", O_WRONLY | O_CREAT | O_TRUNC};
static const OpenMode kModeAppend = {"ab", O_WRONLY | O_CREAT | O_APPEND};
static const OpenMode kModeUpdate = {"r+b", O_RDWR};
static const OpenMode kModeRead = {"rb", O_RDONLY};

constexpr uint32_t kFlagRead = 0x0001;
constexpr uint32_t kFlagWrite = 0x0002;
constexpr uint32_t kFlagAccess = kFlagRead | kFlagWrite;
constexpr uint32_t kFlagAppend = 0x0100;
constexpr uint32_t kFlagCreate = 0x0200;
constexpr uint32_t kFlagTruncate = 0x0400;

uint32_t& reg(int r) { return psp_cpu.gpr[r]; }

// Read once: -1 until read.
int g_trace_save = -1;
int g_trace_reads = -1;

// The variable only has to exist: an empty value or "0" also switches the trace on. It is asked
// again at each call, unlike the two cached switches above.
bool trace_open_on() { return std::getenv("CORVANDEL_TRACE_IO") != nullptr; }

// ---- paths ------------------------------------------------------------------

bool host_cannot_hold(char c) { return c != 0 && std::strchr("\"*:<>?|", c) != nullptr; }

// The escape of every character Windows names cannot hold. The room test
// before each character past the first keeps space for one more escape
// and the NUL. False when the whole text did not fit.
bool escape_into(const char* in, char* out, size_t capacity) {
    static const char kHex[] = "0123456789ABCDEF";
    size_t n = 0;
    for (size_t i = 0; in[i]; ++i) {
        if (i > 0 && n + 4 >= capacity) {
            out[n] = 0;
            return false;
        }
        const unsigned char c = (unsigned char)in[i];
        // Example: ':' is 0x3A, so it becomes the three characters "%3A".
        if (host_cannot_hold((char)c)) {
            out[n++] = '%';
            out[n++] = kHex[c >> 4];
            out[n++] = kHex[c & 15];
        } else {
            out[n++] = (char)c;
        }
    }
    out[n] = 0;
    return true;
}

const Device* match_device(const char* path, size_t* prefix_len) {
    // Setting bit 0x20 turns an ASCII capital into its small letter, so "MS0:/a" finds the "ms0:"
    // row and gives a prefix length of 4. An empty path gives 0x20, which matches no row.
    const char first = (char)(path[0] | 0x20);
    for (const Device& d : kDevices) {
        if (d.prefix[0] != first) continue;
        size_t i = 0;
        for (; d.prefix[i]; ++i) {
            char c = path[i];
            if (c >= 'A' && c <= 'Z') c = (char)(c + ('a' - 'A'));
            // No other row shares this first letter, so a mismatch settles it. A path shorter than
            // the prefix ends here too, at its NUL.
            if (c != d.prefix[i]) return nullptr;
        }
        *prefix_len = i;
        return &d;
    }
    return nullptr;
}

// Resolves "." and ".." by the text alone: a ".." at the top stays at the
// top, so no guest path reaches above its device folder. Empty components
// fall away; a trailing '/' is kept.
void normalise(const char* in, char* out) {
    // Example: "a/./b/../c/" grows to "a", then "a/b", falls back to "a" at the "..", and ends as
    // "a/c/". The output is never longer than the input, so a buffer of the same size is enough.
    size_t n = 0;
    const char* p = in;
    while (*p) {
        const char* end = std::strchr(p, '/');
        const size_t len = end ? (size_t)(end - p) : std::strlen(p);
        if (len == 0 || (len == 1 && p[0] == '.')) {
            // nothing to add
        } else if (len == 2 && p[0] == '.' && p[1] == '.') {
            while (n > 0 && out[n - 1] != '/') --n;
            // Also drops the '/' before the removed component; otherwise the next component would
            // be joined with two.
            if (n > 0) --n;
        } else {
            if (n > 0) out[n++] = '/';
            std::memcpy(out + n, p, len);
            n += len;
        }
        p += len;
        if (*p == '/') ++p;
    }
    const size_t in_len = (size_t)(p - in);
    // The n > 0 test keeps a path that cleans down to nothing empty, instead of turning it into
    // "/".
    if (n > 0 && in_len > 0 && in[in_len - 1] == '/') out[n++] = '/';
    out[n] = 0;
}

// The guest string at address into a path buffer; false when it does not
// end within the buffer, so a long name is never cut into a shorter one.
bool copy_guest_path(uint32_t address, char* out) {
    psp_str(address, out, kGuestPath);
    // 510 characters or fewer certainly ended inside the buffer. At 511 the text may have been
    // cut, so the guest byte at offset 511 decides: NUL means it was exactly that long.
    return std::strlen(out) < kGuestPath - 1 || psp_read8(address + (uint32_t)(kGuestPath - 1)) == 0;
}

// ---- guest ranges -------------------------------------------------------------

// Every byte of [address, address + length) lies in guest memory, possibly
// across regions. Each piece is the longest run one region holds, found by
// halving, since the memory interface only answers whole ranges.
bool guest_range_ok(uint32_t address, uint64_t length) {
    // 64 bits wide, so a range running past 0xFFFFFFFF is seen as such and does not wrap round to
    // address 0.
    uint64_t a = address;
    while (length > 0) {
        if (a > 0xFFFFFFFFull || !psp_mem_ptr((uint32_t)a, 1)) return false;
        uint64_t lo = 1, hi = length;
        while (lo < hi) {
            // Rounded up so that the search always moves: with lo 1 and hi 2, mid is 2, whereas
            // rounding down would give 1 and loop for ever.
            const uint64_t mid = lo + (hi - lo + 1) / 2;
            if (psp_mem_ptr((uint32_t)a, mid)) lo = mid;
            else hi = mid - 1;
        }
        a += lo;
        length -= lo;
    }
    return true;
}

// Copies across region borders, where no single host pointer covers the range. The caller has
// already checked the range.
void store_bytewise(uint32_t address, const uint8_t* data, size_t n) {
    for (size_t i = 0; i < n; ++i) psp_write8(address + (uint32_t)i, data[i]);
}

// ---- host files ---------------------------------------------------------------

const OpenMode& mode_for(uint32_t flags) {
    const bool both = (flags & kFlagAccess) == kFlagAccess;
    // Truncation is tested first and so wins over append. Flags 0x0602 (write, create, truncate)
    // give "wb", and 0x0603 gives "w+b".
    if (flags & kFlagTruncate) return both ? kModeReadWriteTruncate : kModeWriteTruncate;
    if (flags & kFlagAppend) return kModeAppend;
    // This mode cannot create a file. For flags 0x0203 on a missing file the open fails with
    // ENOENT, and hle_Open then makes the file in its second try.
    if (both) return kModeUpdate;
    // Writing without create or truncate (0x0002) keeps the old contents; with create (0x0202) the
    // file starts empty.
    if (flags & kFlagWrite) return (flags & kFlagCreate) ? kModeWriteTruncate : kModeUpdate;
    return kModeRead;
}

// Opens regular files only: Linux opens a folder for reading, and a FIFO
// would block the open, so the type is checked on the open descriptor
// (no block thanks to O_NONBLOCK) before the stream exists. *error gets
// errno, or EISDIR for anything that is not a regular file.
FILE* open_regular(const char* path, const OpenMode& mode, int* error) {
    const int fd = ::open(path, mode.flags | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) {
        *error = errno;
        return nullptr;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        *error = EISDIR;
        return nullptr;
    }
    // Non-blocking mode was only wanted for the open itself, so it is taken off before the stream
    // starts reading and writing.
    const int fl = fcntl(fd, F_GETFL);
    if (fl >= 0) fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
    // On success the stream owns the descriptor and fclose closes both; only the failure branch
    // has to close it by hand.
    FILE* f = fdopen(fd, mode.stdio);
    if (!f) {
        *error = errno;
        ::close(fd);
    }
    return f;
}

int free_file_slot() {
    // The lowest free slot is taken, so a closed descriptor number is soon handed out again.
    for (uint32_t i = 0; i < PSP_IO_FILES; ++i)
        if (!g_file[i].in_use) return (int)i;
    return -1;
}

// A host stream of nullptr makes the slot the raw disc device.
FileSlot& take_file_slot(int i, FILE* stream) {
    FileSlot& s = g_file[i];
    s.stream = stream;
    s.in_use = 1;
    s.raw = stream ? 0 : 1;
    s.sector = 0;
    s.last_op = LastOp::none;
    return s;
}

FileSlot* slot_of(uint32_t fd) {
    // The descriptor is unsigned, so a negative guest value becomes a huge number and fails the
    // upper test.
    if (fd < PSP_IO_FIRST_FD || fd >= PSP_IO_FIRST_FD + PSP_IO_FILES) return nullptr;
    FileSlot& s = g_file[fd - PSP_IO_FIRST_FD];
    return s.in_use ? &s : nullptr;
}

// Also runs on slots that were never opened or hold the raw device, hence the test for a stream.
// Closing flushes whatever stdio still buffers.
void clear_slot(FileSlot& s) {
    if (s.stream) std::fclose(s.stream);
    s.stream = nullptr;
    s.in_use = 0;
    s.raw = 0;
    s.last_op = LastOp::none;
}

// Switching a C stream between reading and writing needs a positioning
// call in between.
void turn_stream(FileSlot& s, LastOp next) {
    // Moves by zero bytes, so the position stays where it was. Nothing is needed when no read or
    // write has happened since the open or the last seek.
    if (s.last_op != LastOp::none && s.last_op != next) fseeko(s.stream, 0, SEEK_CUR);
    s.last_op = next;
}

// ---- disc archive start sectors -------------------------------------------------

// An unsigned decimal number that fits in 64 bits, after blanks.
bool parse_sector(const char* p, uint64_t* out) {
    while (*p == ' ' || *p == '\t') ++p;
    // strtoull would accept a sign and turn "-1" into a huge sector, so the first character must
    // be a digit.
    if (*p < '0' || *p > '9') return false;
    // strtoull reports overflow through errno but does not clear it, so an old ERANGE would make a
    // good number look too large.
    errno = 0;
    char* end = nullptr;
    const unsigned long long v = std::strtoull(p, &end, 10);
    if (errno == ERANGE) return false;
    *out = v;
    return true;
}

// Reads lines of a guest path, blanks and a sector number, with '#' starting a comment. Only
// archives already in g_disc_lba can be changed; without the file, or for paths it does not name,
// the present sectors stay.
void load_disc_lba(const char* folder) {
    // The root holds at most 511 characters and "/disc_lba.txt" adds 13, so the name always fits.
    char path[600];
    const int n = std::snprintf(path, sizeof path, "%s/disc_lba.txt", folder);
    if (n < 0 || (size_t)n >= sizeof path) return;
    FILE* f = rivo_open_user_file(path, "r", "disc sector list");
    if (!f) return;
    char line[400];
    while (std::fgets(line, sizeof line, f)) {
        if (char* hash = std::strchr(line, '#')) *hash = 0;
        char* p = line;
        while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') ++p;
        char* word = p;
        while (*p && *p != ' ' && *p != '\t' && *p != '\r' && *p != '\n') ++p;
        const size_t word_len = (size_t)(p - word);
        if (word_len == 0 || word_len > 299) continue;
        uint64_t sector = 0;
        if (!parse_sector(p, &sector)) continue;
        for (PspDiscArchive& a : g_disc_lba) {
            // The word is not NUL-terminated, so length and bytes are compared separately. The
            // match is exact, including upper and lower case.
            if (std::strlen(a.guest_path) == word_len && std::memcmp(a.guest_path, word, word_len) == 0)
                a.start_sector = sector;
        }
    }
    std::fclose(f);
}

// ---- status record ----------------------------------------------------------------

void put16(uint8_t* p, uint32_t v) {
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}
// Low byte first whatever the host's byte order: 0x12345678 is stored as 78 56 34 12.
void put32(uint8_t* p, uint32_t v) {
    put16(p, v);
    put16(p + 2, v >> 16);
}

// Writes a 16-byte UTC date: six 16-bit fields and a 32-bit microsecond count that is always 0. If
// the time cannot be converted the bytes are left alone, which in hle_Getstat means zero.
void put_date(uint8_t* p, time_t t) {
    struct tm tm;
    if (!gmtime_r(&t, &tm)) return;
    // The C library counts years from 1900 and months from 0, so 100 becomes 2000 and month 0
    // becomes 1.
    put16(p + 0, (uint32_t)(tm.tm_year + 1900));
    put16(p + 2, (uint32_t)(tm.tm_mon + 1));
    put16(p + 4, (uint32_t)tm.tm_mday);
    put16(p + 6, (uint32_t)tm.tm_hour);
    put16(p + 8, (uint32_t)tm.tm_min);
    put16(p + 10, (uint32_t)tm.tm_sec);
    put32(p + 12, 0);
}

uint32_t stat_error(int e) {
    // ENOTDIR means that a component in the middle of the path is a file, so the name asked for
    // cannot exist either.
    if (e == ENOENT || e == ENOTDIR) return PSP_IO_ERR_NOT_FOUND;
    if (e == EACCES) return PSP_IO_ERR_ACCESS;
    return PSP_IO_ERR_IO;
}

struct Registration {
    uint32_t nid;
    const char* function;
    PspHleHandler handler;
};

static const Registration kRegistrations[] = {
    {0x109F50BC, "sceIoOpen", hle_Open},
    {0x89AA9906, "sceIoOpenAsync", hle_OpenAsync},
    {0x810C4BC3, "sceIoClose", hle_Close},
    {0x6A638D83, "sceIoRead", hle_Read},
    {0xA0B5A7C2, "sceIoReadAsync", hle_ReadAsync},
    {0x42EC03AC, "sceIoWrite", hle_Write},
    {0x27EB27B8, "sceIoLseek", hle_Lseek},
    {0x71B19E77, "sceIoLseekAsync", hle_LseekAsync},
    {0x3251EA56, "sceIoPollAsync", hle_WaitAsync},
    {0xACE946E8, "sceIoGetstat", hle_Getstat},
    {0x54F5FB11, "sceIoDevctl", hle_Devctl},
    {0xB29DDF9C, "sceIoDopen", hle_Dopen},
    {0xEB092469, "sceIoDclose", hle_Dclose},
};

} // namespace

// ---- host interface ------------------------------------------------------------------

void psp_io_init() {
    g_root[0] = 0;
    // Closes what an earlier run left open, so init can be called again without leaking streams;
    // the loop below does the same for folders.
    for (FileSlot& s : g_file) clear_slot(s);
    for (DirSlot& d : g_dir) {
        if (d.in_use && d.handle) closedir(d.handle);
        d = DirSlot{};
    }
    // Must come before load_disc_lba, which only overwrites single entries; sectors from an
    // earlier list would otherwise survive.
    std::memcpy(g_disc_lba, kBuiltinArchives, sizeof g_disc_lba);
    psp_io_async_reset();
    std::strcpy(g_root, ".");
    load_disc_lba(g_root);
}

void psp_io_reset_switches_for_tests() {
    g_trace_save = -1;
    g_trace_reads = -1;
}

void psp_io_register() {
    for (const Registration& r : kRegistrations)
        psp_hle_register(r.nid, "IoFileMgrForUser", r.function, r.handler);
}

// A null folder means the current one. On -1 the old root and the sectors stay in force.
int psp_io_set_root(const char* folder) {
    if (!folder) folder = ".";
    // A cut folder name could be another existing folder.
    if (std::strlen(folder) > kRootMax) return -1;
    std::strcpy(g_root, folder);
    load_disc_lba(g_root);
    return 0;
}

const char* psp_io_root() { return g_root; }

int psp_io_escape_name(const char* name, char* out, size_t capacity) {
    if (!out || capacity == 0) return -1;
    out[0] = 0;
    // escape_into does not test the room for the first character, so the minimum is required here:
    // an escape takes three bytes and the NUL one more.
    if (!name || !name[0] || capacity < 5) return -1;
    if (!escape_into(name, out, capacity)) {
        // Wipes the part already written, so a caller that ignores the result does not use a cut
        // name.
        out[0] = 0;
        return -1;
    }
    return 0;
}

// host_path must have room for PSP_IO_HOST_PATH bytes and is empty on failure. With root ".",
// "ms0:/PSP/../a:b" loses its prefix and slash, cleans to "a:b", escapes to "a%3Ab" and gives
// "./ms/a%3Ab".
int psp_io_map_path(const char* guest_path, char* host_path) {
    host_path[0] = 0;
    size_t skip = 0;
    const Device* dev = match_device(guest_path, &skip);
    const char* folder = dev ? dev->folder : "disc";
    const char* rest = guest_path + skip;
    while (*rest == '/' || *rest == '\\') ++rest;
    const size_t len = std::strlen(rest);
    if (len >= PSP_IO_HOST_PATH) return -1;

    char copy[PSP_IO_HOST_PATH];
    // Must happen before normalise, which splits at '/' only: a ".." between backslashes would
    // otherwise pass through as part of a name. The loop includes the NUL.
    for (size_t i = 0; i <= len; ++i) copy[i] = rest[i] == '\\' ? '/' : rest[i];
    char clean[PSP_IO_HOST_PATH];
    normalise(copy, clean);
    char escaped[PSP_IO_HOST_PATH];
    if (!escape_into(clean, escaped, sizeof escaped)) return -1;

    const int n = std::snprintf(host_path, PSP_IO_HOST_PATH, "%s/%s/%s", g_root, folder, escaped);
    if (n < 0 || (size_t)n >= PSP_IO_HOST_PATH) {
        host_path[0] = 0;
        return -1;
    }
    return 0;
}

const PspDiscArchive* psp_io_disc_archives() { return g_disc_lba; }

int psp_io_fd_open(uint32_t fd) { return slot_of(fd) != nullptr; }

// The pointer leads into the slot itself, so the text changes once the slot is reused for another
// file.
const char* psp_io_fd_path(uint32_t fd) {
    const FileSlot* s = slot_of(fd);
    return s ? s->guest_path : nullptr;
}

int psp_io_trace_reads() {
    if (g_trace_reads < 0) g_trace_reads = trace_open_on() ? 1 : 0;
    return g_trace_reads;
}

// ---- synchronous file calls ---------------------------------------------------------

void hle_Open() {
    const uint32_t address = reg(PSP_A0);
    const uint32_t flags = reg(PSP_A1);
    const bool trace = trace_open_on();
    if (address == 0) {
        if (trace) std::fputs("io: open (null): invalid argument\n", stderr);
        reg(PSP_V0) = PSP_IO_ERR_INVALID;
        return;
    }
    char path[kGuestPath];
    if (!copy_guest_path(address, path)) {
        reg(PSP_V0) = PSP_IO_ERR_INVALID;
        return;
    }
    // Only this lower-case spelling, alone or followed by '/', opens the raw device, whatever
    // comes after the slash. Other forms go through psp_io_map_path and end up in the disc folder.
    if (std::strncmp(path, "umd0:", 5) == 0 && (path[5] == '/' || path[5] == 0)) {
        const int i = free_file_slot();
        if (i < 0) {
            reg(PSP_V0) = PSP_IO_ERR_NO_SLOT;
            return;
        }
        take_file_slot(i, nullptr);
        reg(PSP_V0) = (uint32_t)i + PSP_IO_FIRST_FD;
        return;
    }
    if (!path[0]) {
        if (trace) std::fputs("io: open (empty): not found\n", stderr);
        reg(PSP_V0) = PSP_IO_ERR_NOT_FOUND;
        return;
    }
    char host[PSP_IO_HOST_PATH];
    if (psp_io_map_path(path, host) != 0) {
        reg(PSP_V0) = PSP_IO_ERR_INVALID;
        return;
    }
    // The slot comes first: a truncating open must not touch the file when
    // the descriptor could not be handed out anyway.
    const int i = free_file_slot();
    if (i < 0) {
        reg(PSP_V0) = PSP_IO_ERR_NO_SLOT;
        return;
    }
    int error = 0;
    FILE* f = open_regular(host, mode_for(flags), &error);
    // Only a missing file is created: retrying after any other failure
    // would truncate a file the first mode could not open.
    if (!f && (flags & kFlagCreate) && error == ENOENT) f = open_regular(host, kModeReadWriteTruncate, &error);
    if (trace)
        psp_log("io: open \"%s\" -> \"%s\" flags 0x%X: %s\n", path, host, flags, f ? "ok" : "not found");
    // Whatever the host error was, the guest is told that the file was not found.
    if (!f) {
        reg(PSP_V0) = PSP_IO_ERR_NOT_FOUND;
        return;
    }
    FileSlot& s = take_file_slot(i, f);
    // The save trace names the file by the first 95 characters.
    const size_t keep = std::min(std::strlen(path), sizeof s.guest_path - 1);
    std::memcpy(s.guest_path, path, keep);
    s.guest_path[keep] = 0;
    reg(PSP_V0) = (uint32_t)i + PSP_IO_FIRST_FD;
}

void hle_Close() {
    FileSlot* s = slot_of(reg(PSP_A0));
    if (!s) {
        reg(PSP_V0) = PSP_IO_ERR_BAD_FD;
        return;
    }
    {
        // Waits for a read that is still running on the stream without the baton, so the stream is
        // not closed under it.
        std::lock_guard<std::mutex> lock(g_io_m);
        clear_slot(*s);
    }
    reg(PSP_V0) = 0;
}

void hle_Read() {
    const uint32_t fd = reg(PSP_A0);
    const uint32_t buffer = reg(PSP_A1);
    const uint32_t size = reg(PSP_A2);
    FileSlot* s = slot_of(fd);
    if (!s) {
        reg(PSP_V0) = PSP_IO_ERR_BAD_FD;
        return;
    }
    // Tested before the size, so a null buffer is an error even when nothing is to be read.
    if (buffer == 0) {
        reg(PSP_V0) = PSP_IO_ERR_BAD_ADDRESS;
        return;
    }
    if (size == 0) {
        reg(PSP_V0) = 0;
        return;
    }
    // The size is the guest's word: it must describe guest memory before
    // it may size a host allocation.
    if (!guest_range_ok(buffer, size)) {
        reg(PSP_V0) = PSP_IO_ERR_BAD_ADDRESS;
        return;
    }
    // The host read fills this buffer and not guest memory, because other guest threads may run
    // meanwhile. The bytes are copied over once the baton is back.
    uint8_t* host = static_cast<uint8_t*>(std::malloc(size));
    if (!host) {
        reg(PSP_V0) = PSP_IO_ERR_NO_MEMORY;
        return;
    }
    const bool trace = psp_io_trace_reads() != 0;
    const bool raw = s->raw != 0;
    long position = -1;
    size_t got = 0;

    // IO lock before the baton goes, released before it comes back: a
    // baton holder waiting for the lock can then never stall this reader.
    g_io_m.lock();
    const int token = psp_threadman_host_work_begin();
    if (raw) {
        got = psp_io_raw_read(&s->sector, host, size);
    } else {
        if (trace) position = std::ftell(s->stream);
        turn_stream(*s, LastOp::read);
        // Near the end of the file this gives fewer bytes than asked for; only those are copied,
        // and their count is the guest's result.
        got = std::fread(host, 1, size, s->stream);
    }
    g_io_m.unlock();
    psp_threadman_host_work_end(token);

    if (raw) {
        store_bytewise(buffer, host, got);
    } else {
        // The block write is tried first; if it reports failure, the bytes go one at a time.
        if (psp_mem_write_block(buffer, host, got) != 0) store_bytewise(buffer, host, got);
        if (trace) psp_log("io: read fd %d at %ld size %u -> %zu\n", (int)fd, position, size, got);
    }
    std::free(host);
    reg(PSP_V0) = (uint32_t)got;
}

void hle_Write() {
    const uint32_t fd = reg(PSP_A0);
    const uint32_t buffer = reg(PSP_A1);
    const uint32_t size = reg(PSP_A2);
    // Descriptors 1 and 2 are the guest's standard output and error. They have no slot and go to
    // the log, so they are handled before the lookup.
    if (fd == 1 || fd == 2) {
        if (!guest_range_ok(buffer, size)) {
            reg(PSP_V0) = PSP_IO_ERR_BAD_ADDRESS;
            return;
        }
        for (uint32_t i = 0; i < size; ++i) psp_log_putc((int)psp_read8(buffer + i));
        reg(PSP_V0) = size;
        return;
    }
    FileSlot* s = slot_of(fd);
    // The raw disc device has no stream to write to.
    if (!s || s->raw) {
        reg(PSP_V0) = PSP_IO_ERR_BAD_FD;
        return;
    }
    if (!guest_range_ok(buffer, size)) {
        reg(PSP_V0) = PSP_IO_ERR_BAD_ADDRESS;
        return;
    }
    // malloc(0) may return nullptr, which would look like a lack of memory, so an empty write asks
    // for one byte.
    uint8_t* host = static_cast<uint8_t*>(std::malloc(size ? size : 1));
    if (!host) {
        reg(PSP_V0) = PSP_IO_ERR_NO_MEMORY;
        return;
    }
    if (const void* p = psp_mem_ptr(buffer, size)) std::memcpy(host, p, size);
    else
        for (uint32_t i = 0; i < size; ++i) host[i] = (uint8_t)psp_read8(buffer + i);

    if (g_trace_save < 0) {
        const char* v = std::getenv("QUORVANTIL_TRACE_SAVE");
        // Unlike the read trace, a value that is empty or begins with '0' leaves this one off.
        g_trace_save = (v && v[0] && v[0] != '0') ? 1 : 0;
    }
    size_t written = 0;
    {
        std::lock_guard<std::mutex> lock(g_io_m);
        if (g_trace_save)
            psp_log("save: write vblank=%llu \"%s\" off=%ld size=%u ra=0x%08X\n",
                    (unsigned long long)psp_display_vblanks(), s->guest_path, std::ftell(s->stream), size,
                    reg(PSP_RA));
        turn_stream(*s, LastOp::write);
        written = std::fwrite(host, 1, size, s->stream);
    }
    std::free(host);
    reg(PSP_V0) = (uint32_t)written;
}

void hle_Lseek() {
    FileSlot* s = slot_of(reg(PSP_A0));
    if (!s) {
        reg(PSP_V0) = PSP_IO_ERR_BAD_FD;
        return;
    }
    // The 64-bit offset occupies the register pair a2 (low half) and a3 (high half), so a1 is not
    // used and whence arrives in t0.
    const uint64_t offset = ((uint64_t)reg(PSP_A3) << 32) | reg(PSP_A2);
    const uint32_t whence = reg(PSP_T0);
    std::lock_guard<std::mutex> lock(g_io_m);
    if (s->raw) {
        // The raw device counts sectors, not bytes. A relative move back works by unsigned
        // wrap-around: adding 0xFFFFFFFFFFFFFFFF steps back one sector. Any other whence leaves
        // the position alone and just reports it.
        if (whence == 0) s->sector = offset;
        else if (whence == 1) s->sector += offset;
        reg(PSP_V0) = (uint32_t)s->sector;
        reg(PSP_V1) = (uint32_t)(s->sector >> 32);
        return;
    }
    const int w = whence == 1 ? SEEK_CUR : whence == 2 ? SEEK_END : SEEK_SET;
    // The seek below is itself the positioning call turn_stream would make, so the next read or
    // write needs no extra one.
    s->last_op = LastOp::none;
    off_t pos = -1;
    if (fseeko(s->stream, (off_t)(int64_t)offset, w) == 0) pos = ftello(s->stream);
    if (pos < 0) {
        reg(PSP_V0) = PSP_IO_ERR_SEEK;
        return;
    }
    // The result is split over two registers: position 0x120000000 gives v0 = 0x20000000 and v1 =
    // 1.
    reg(PSP_V0) = (uint32_t)(uint64_t)pos;
    reg(PSP_V1) = (uint32_t)((uint64_t)pos >> 32);
}

void hle_Getstat() {
    const uint32_t address = reg(PSP_A0);
    const uint32_t record = reg(PSP_A1);
    if (address == 0 || record == 0 || !psp_mem_ptr(record, kStatSize)) {
        reg(PSP_V0) = PSP_IO_ERR_INVALID;
        return;
    }
    char path[kGuestPath];
    bool ended = false;
    size_t n = 0;
    // Each byte's address is checked before it is read, so a path that runs into unmapped memory
    // ends as an invalid argument.
    for (; n < kGuestPath; ++n) {
        const uint8_t* p = static_cast<const uint8_t*>(psp_mem_ptr(address + (uint32_t)n, 1));
        if (!p) break;
        path[n] = (char)*p;
        if (!*p) {
            ended = true;
            break;
        }
    }
    if (!ended || n == 0) {
        reg(PSP_V0) = PSP_IO_ERR_INVALID;
        return;
    }
    char host[PSP_IO_HOST_PATH];
    if (psp_io_map_path(path, host) != 0) {
        reg(PSP_V0) = PSP_IO_ERR_INVALID;
        return;
    }
    struct stat st;
    if (stat(host, &st) != 0) {
        reg(PSP_V0) = stat_error(errno);
        return;
    }
    const bool folder = S_ISDIR(st.st_mode);
    if (!folder && !S_ISREG(st.st_mode)) {
        reg(PSP_V0) = PSP_IO_ERR_INVALID;
        return;
    }
    // Starts as zeros, so fields that are not filled in below, such as the start sector of an
    // ordinary file, reach the guest as 0.
    uint8_t out[kStatSize] = {};
    // A type bit plus the host's nine permission bits: a regular file with mode 0644 gives 0x21A4.
    put32(out + 0, (folder ? 0x1000u : 0x2000u) | ((uint32_t)st.st_mode & 0777u));
    put32(out + 4, folder ? 0x10u : 0x20u);
    const uint64_t size = (uint64_t)st.st_size;
    put32(out + 8, (uint32_t)size);
    put32(out + 12, (uint32_t)(size >> 32));
    // Linux keeps no creation time in its status; the status-change time
    // is the nearest it has.
    put_date(out + 16, st.st_ctime);
    put_date(out + 32, st.st_atime);
    put_date(out + 48, st.st_mtime);
    for (const PspDiscArchive& a : g_disc_lba) {
        // Compares the guest's own spelling, not the mapped host path, so the same file named in
        // another way gets sector 0. The built-in 54496 is 0xD4E0 and is stored as E0 D4 00 00.
        if (std::strcmp(a.guest_path, path) != 0) continue;
        put32(out + 64, (uint32_t)a.start_sector);
        put32(out + 68, (uint32_t)(a.start_sector >> 32));
    }
    psp_mem_write_block(record, out, sizeof out);
    reg(PSP_V0) = 0;
}

void hle_Dopen() {
    char path[kGuestPath];
    if (!copy_guest_path(reg(PSP_A0), path)) {
        reg(PSP_V0) = PSP_IO_ERR_INVALID;
        return;
    }
    char host[PSP_IO_HOST_PATH];
    if (psp_io_map_path(path, host) != 0) {
        reg(PSP_V0) = PSP_IO_ERR_INVALID;
        return;
    }
    if (trace_open_on()) psp_log("io: Dopen %s\n", path);
    int i = 0;
    while (i < (int)kDirs && g_dir[i].in_use) ++i;
    if (i == (int)kDirs) {
        reg(PSP_V0) = PSP_IO_ERR_NO_SLOT;
        return;
    }
    // Opened only after a free slot is known, so no handle has to be given back when the table is
    // full.
    DIR* d = opendir(host);
    if (!d) {
        reg(PSP_V0) = PSP_IO_ERR_NOT_FOUND;
        return;
    }
    g_dir[i].in_use = 1;
    g_dir[i].handle = d;
    // Ids start at 1, so 0 is never a valid folder id.
    reg(PSP_V0) = (uint32_t)i + 1;
}

void hle_Dclose() {
    const uint32_t id = reg(PSP_A0);
    // The range tests come first and guard the index: for id 0, id - 1 would wrap to a huge
    // number.
    if (id < 1 || id > kDirs || !g_dir[id - 1].in_use) {
        reg(PSP_V0) = PSP_IO_ERR_BAD_FD;
        return;
    }
    DirSlot& d = g_dir[id - 1];
    if (d.handle) closedir(d.handle);
    // Frees the slot for the next Dopen; closing the same id again then reports a bad descriptor.
    d = DirSlot{};
    reg(PSP_V0) = 0;
}
