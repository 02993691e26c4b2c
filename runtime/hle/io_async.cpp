// The asynchronous file calls complete inside the call and keep their
// result per descriptor (a test can hold the reads of one file for some
// polls); the raw disc device reads the packed archives of
// the disc folder by sector number.
#include "runtime/hle/io.h"

#include "runtime/guest.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

uint64_t g_async_res[PSP_IO_FILES];

// A test's slow disc: the file whose reads are held, for how many polls,
// the polls each descriptor's last read has still to wait, and the polls
// answered so.
char g_hold_name[96];
uint32_t g_hold_polls = 0;
uint32_t g_hold_left[PSP_IO_FILES];
uint32_t g_held_polls = 0;

bool held_file(uint32_t fd) {
    const char* path = psp_io_fd_path(fd);
    if (g_hold_polls == 0 || path == nullptr) return false;
    const size_t n = std::strlen(path), m = std::strlen(g_hold_name);
    return n >= m && std::strcmp(path + n - m, g_hold_name) == 0;
}

uint32_t& reg(int r) { return psp_cpu.gpr[r]; }

bool async_fd(uint32_t fd) { return fd >= PSP_IO_FIRST_FD && fd < PSP_IO_FIRST_FD + PSP_IO_FILES; }

// The archive holding the sector: the largest start not above it, a later
// entry winning a tie. -1 when every archive starts above it.
int archive_for(uint64_t sector) {
    const PspDiscArchive* table = psp_io_disc_archives();
    int best = -1;
    for (int i = 0; i < PSP_IO_DISC_ARCHIVES; ++i) {
        if (table[i].start_sector > sector) continue;
        if (best < 0 || table[i].start_sector >= table[best].start_sector) best = i;
    }
    return best;
}

size_t read_at(int fd, uint8_t* buffer, size_t length, off_t offset) {
    size_t got = 0;
    while (got < length) {
        const ssize_t n = pread(fd, buffer + got, length - got, offset + (off_t)got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += (size_t)n;
    }
    return got;
}

} // namespace

size_t psp_io_raw_read(uint64_t* sector, uint8_t* buffer, uint32_t length) {
    const int which = archive_for(*sector);
    if (which < 0) return 0;
    const PspDiscArchive& archive = psp_io_disc_archives()[which];
    const uint64_t into = *sector - archive.start_sector;
    // A sector far past the archive start would overflow the file offset.
    if (into > (uint64_t)INT64_MAX / PSP_IO_SECTOR) return 0;
    char host[PSP_IO_HOST_PATH];
    if (psp_io_map_path(archive.guest_path, host) != 0) return 0;
    const int fd = ::open(host, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return 0;
    struct stat st;
    size_t got = 0;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
        got = read_at(fd, buffer, length, (off_t)(into * PSP_IO_SECTOR));
    ::close(fd);
    if (psp_io_trace_reads())
        psp_log("io: raw read lba %llu (+%llu in %s) %u bytes -> %zu\n", (unsigned long long)*sector,
                (unsigned long long)into, archive.guest_path, length, got);
    *sector += (got + PSP_IO_SECTOR - 1) / PSP_IO_SECTOR;
    return got;
}

void psp_io_async_reset() {
    for (uint64_t& r : g_async_res) r = 0;
    psp_io_hold_reads_for_tests(nullptr, 0);
}

void psp_io_hold_reads_for_tests(const char* name, uint32_t polls) {
    std::snprintf(g_hold_name, sizeof g_hold_name, "%s", name ? name : "");
    g_hold_polls = name && *name ? polls : 0;
    for (uint32_t& left : g_hold_left) left = 0;
    g_held_polls = 0;
}

uint32_t psp_io_held_polls_for_tests() { return g_held_polls; }

void hle_OpenAsync() {
    hle_Open();
    const uint32_t fd = reg(PSP_V0);
    if (!async_fd(fd)) return;
    g_async_res[fd - PSP_IO_FIRST_FD] = fd;
    g_hold_left[fd - PSP_IO_FIRST_FD] = 0;
}

void hle_ReadAsync() {
    const uint32_t fd = reg(PSP_A0);
    hle_Read();
    const uint32_t result = reg(PSP_V0);
    if (!async_fd(fd) || (int32_t)result < 0) return;
    g_async_res[fd - PSP_IO_FIRST_FD] = result;
    g_hold_left[fd - PSP_IO_FIRST_FD] = held_file(fd) ? g_hold_polls : 0;
    reg(PSP_V0) = 0;
}

void hle_LseekAsync() {
    const uint32_t fd = reg(PSP_A0);
    const bool open = psp_io_fd_open(fd) != 0;
    hle_Lseek();
    if (!open || reg(PSP_V0) == PSP_IO_ERR_SEEK) return;
    g_async_res[fd - PSP_IO_FIRST_FD] = ((uint64_t)reg(PSP_V1) << 32) | reg(PSP_V0);
    g_hold_left[fd - PSP_IO_FIRST_FD] = 0;
    reg(PSP_V0) = 0;
}

void hle_WaitAsync() {
    const uint32_t fd = reg(PSP_A0);
    const uint32_t out = reg(PSP_A1);
    if (!async_fd(fd)) {
        reg(PSP_V0) = PSP_IO_ERR_BAD_FD;
        return;
    }
    if (uint32_t& left = g_hold_left[fd - PSP_IO_FIRST_FD]; left > 0) {
        --left;
        ++g_held_polls;
        reg(PSP_V0) = 1;
        return;
    }
    if (out != 0) {
        const uint64_t r = g_async_res[fd - PSP_IO_FIRST_FD];
        psp_write32(out, (uint32_t)r);
        psp_write32(out + 4, (uint32_t)(r >> 32));
    }
    reg(PSP_V0) = 0;
}

void hle_Devctl() {
    const uint32_t out = reg(PSP_T0);
    if (out != 0) psp_write32(out, 1);
    reg(PSP_V0) = 0;
}
