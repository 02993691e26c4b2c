#include "runtime/module.h"

#include "runtime/guest.h"
#include "runtime/log.h"
#include "runtime/memory.h"

#include "platform/regular_file.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr uint32_t ELF_MAGIC = 0x464C457Fu;
constexpr uint32_t PT_LOAD = 1;
constexpr uint64_t PHDR_SIZE = 32;
constexpr uint64_t MIN_FILE_SIZE = 53;
constexpr uint32_t CTOR_WINDOW = 0x10000;
// A run may reach one word past the cap; such a run is never a candidate.
constexpr uint32_t CTOR_CAP = 4096;

constexpr uint32_t BOOT_SP = 0x08F00000u;
constexpr uint32_t BOOT_K0 = 0x08800000u;

// The entry of the module last loaded, for the registration of the start-up
// code, which runs between loading and starting.
uint32_t g_module_entry;

// The file is little-endian whatever the host is.
uint32_t rd16(const uint8_t* p) { return (uint32_t)p[0] | ((uint32_t)p[1] << 8); }
uint32_t rd32(const uint8_t* p) {
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

struct Phdr {
    uint32_t type, offset, vaddr, paddr, filesz, memsz;
};

Phdr read_phdr(const uint8_t* p) {
    return Phdr{rd32(p), rd32(p + 4), rd32(p + 8), rd32(p + 12), rd32(p + 16), rd32(p + 20)};
}

// Every sum below comes from the file, so it is formed in 64 bits: a value
// near 4 GB must not wrap past the bound it is tested against.
bool file_holds(uint64_t offset, uint64_t length, uint64_t size) { return offset + length <= size; }

// The cause of the last failed load, for start-up's fatal report: the log
// that carries it is silent unless switched on.
char g_load_error[1400];

__attribute__((format(printf, 1, 2))) void load_failed(const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    psp_log_kept(g_load_error, sizeof g_load_error, format, ap);
    va_end(ap);
}

// Only the headers and the segments are read, never the whole file: a
// module file may be far larger than what it places.
bool read_at(int fd, uint64_t offset, void* out, size_t length) {
    uint8_t* p = static_cast<uint8_t*>(out);
    while (length) {
        const ssize_t got = pread(fd, p, length, (off_t)offset);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        p += got;
        offset += (uint64_t)got;
        length -= (size_t)got;
    }
    return true;
}

// Copies length bytes of the file at offset into guest memory at address,
// through a bounded buffer.
bool copy_segment(int fd, uint64_t offset, uint32_t address, uint64_t length) {
    constexpr size_t kChunk = 1u << 20;
    if (length == 0) return true;
    uint8_t* buffer = static_cast<uint8_t*>(std::malloc(length < kChunk ? (size_t)length : kChunk));
    if (!buffer) return false;
    bool ok = true;
    for (uint64_t done = 0; ok && done < length;) {
        const size_t n = length - done < kChunk ? (size_t)(length - done) : kChunk;
        ok = read_at(fd, offset + done, buffer, n) &&
             psp_mem_write_block((uint32_t)(address + done), buffer, n) == 0;
        done += n;
    }
    std::free(buffer);
    return ok;
}

// Places everything from the open file of `size` bytes.
int place_segments(const char* path, int fd, uint64_t size, uint32_t span, ModuleInfo* info) {
    uint8_t head[MIN_FILE_SIZE];
    if (!read_at(fd, 0, head, sizeof head)) {
        load_failed("corvandel: cannot read %s\n", path);
        return -1;
    }
    const uint32_t phoff = rd32(head + 28);
    if (rd32(head) != ELF_MAGIC || !file_holds(phoff, PHDR_SIZE, size)) {
        load_failed("corvandel: %s is not a decrypted ELF module\n", path);
        return -1;
    }
    const uint32_t phentsize = rd16(head + 42);
    const uint32_t phnum = rd16(head + 44);

    uint8_t raw[PHDR_SIZE];
    if (!read_at(fd, phoff, raw, sizeof raw)) {
        load_failed("corvandel: cannot read %s\n", path);
        return -1;
    }
    // The first header is the module image whatever its type says. Its end
    // in memory must lie within the region like every later segment's.
    const Phdr first = read_phdr(raw);
    const uint32_t load = first.vaddr;
    if (!file_holds(first.offset, first.filesz, size) || first.filesz > span || first.memsz > span ||
        psp_mem_map_module(load, span) != 0 || !copy_segment(fd, first.offset, load, first.filesz)) {
        load_failed("corvandel: cannot place %s at 0x%08X\n", path, load);
        return -1;
    }
    uint64_t highest = (uint64_t)load + first.memsz;

    if (phentsize >= PHDR_SIZE && phnum >= 2) {
        const uint64_t region_end = (uint64_t)load + span;
        for (uint32_t i = 1; i < phnum; ++i) {
            const uint64_t at = phoff + (uint64_t)i * phentsize;
            if (!file_holds(at, PHDR_SIZE, size) || !read_at(fd, at, raw, sizeof raw)) break;
            const Phdr ph = read_phdr(raw);
            if (ph.type != PT_LOAD) continue;
            if (ph.vaddr < load || (uint64_t)ph.vaddr + ph.memsz > region_end ||
                !file_holds(ph.offset, ph.filesz, size) || !copy_segment(fd, ph.offset, ph.vaddr, ph.filesz)) {
                load_failed("corvandel: cannot place segment %u of %s at 0x%08X\n", i, path, ph.vaddr);
                return -1;
            }
            if ((uint64_t)ph.vaddr + ph.memsz > highest) highest = (uint64_t)ph.vaddr + ph.memsz;
        }
    }

    info->load_address = load;
    info->segment0_end = load + first.filesz;
    info->highest_end = (uint32_t)highest;
    info->entry = rd32(head + 24);
    // p_paddr holds the file offset of the module-information record; its
    // guest address follows from where segment 0's file image was placed.
    info->gp = psp_read32(load - first.offset + (first.paddr & 0x7FFFFFFFu) + 32);
    return 0;
}

} // namespace

int psp_module_load(const char* path, uint32_t span, ModuleInfo* info) {
    std::memset(info, 0, sizeof *info);
    g_module_entry = 0;
    g_load_error[0] = '\0';
    bool not_regular = false;
    const int fd = rivo_open_regular_fd(path, &not_regular);
    if (fd < 0) {
        // A folder, a FIFO or a device is refused before anything is read.
        if (not_regular) load_failed("corvandel: %s is not a regular file\n", path);
        else load_failed("corvandel: cannot open %s\n", path);
        return -1;
    }
    struct stat st;
    int placed = -1;
    if (fstat(fd, &st) != 0 || (uint64_t)st.st_size < MIN_FILE_SIZE)
        load_failed("corvandel: cannot read %s\n", path);
    else
        placed = place_segments(path, fd, (uint64_t)st.st_size, span, info);
    ::close(fd);
    if (placed != 0) return -1;
    g_module_entry = info->entry;

    // Constructor tables sit among the data at the end of the image, so only
    // its last 64 KB are searched.
    const uint32_t e0 = info->segment0_end;
    const uint32_t w = (uint64_t)e0 > (uint64_t)info->load_address + CTOR_WINDOW ? e0 - CTOR_WINDOW
                                                                               : info->load_address;
    uint32_t table = 0, count = 0;
    if (psp_ctors_find(w, e0, w, e0, &table, &count) == 0) {
        info->ctor_table = table;
        info->ctor_count = count;
    }
    return 0;
}

int psp_ctors_find(uint32_t from, uint32_t to, uint32_t low, uint32_t high, uint32_t* table,
                   uint32_t* count) {
    uint32_t best_start = 0, best_len = 0;
    uint64_t p = from;
    if (p + 4 >= to) return -1;
    do {
        uint32_t n = 0;
        uint32_t stop = 0;
        bool capped = false;
        for (;;) {
            // Guest addresses wrap like the CPU's.
            stop = psp_read32((uint32_t)(p + 4ull * n));
            if (stop == 0 || (stop & 3) != 0 || stop < low || stop >= high) break;
            if (++n > CTOR_CAP) {
                capped = true;
                break;
            }
        }
        if (!capped && stop == 0 && n >= 2 && n > best_len) {
            best_start = (uint32_t)p;
            best_len = n;
        }
        p += n ? 4ull * n : 4;
    } while (p + 4 < to);
    if (best_len == 0) return -1;
    *table = best_start;
    *count = best_len;
    return 0;
}

int psp_ctors_run(uint32_t table) {
    int called = 0;
    for (uint32_t i = 0; i <= CTOR_CAP; ++i) {
        const uint32_t fn = psp_read32(table + 4 * i);
        if (fn == 0) break;
        psp_cpu.gpr[PSP_RA] = 0;
        psp_call_from_host(fn);
        ++called;
    }
    return called;
}

uint32_t psp_module_entry() { return g_module_entry; }

const char* psp_module_load_error() { return g_load_error; }

uint32_t psp_module_start(const ModuleInfo* info) {
    psp_cpu.gpr[PSP_GP] = info->gp;
    psp_cpu.gpr[PSP_SP] = BOOT_SP;
    psp_cpu.gpr[PSP_A0] = 0;
    psp_cpu.gpr[PSP_A1] = 0;
    psp_cpu.gpr[PSP_K0] = BOOT_K0;
    psp_write32(BOOT_K0 + 4, BOOT_K0 + 0x100);

    if (info->ctor_table != 0) {
        bool all_code = true;
        for (uint32_t i = 0; i < info->ctor_count; ++i) {
            if (!psp_lookup(psp_read32(info->ctor_table + 4 * i))) {
                all_code = false;
                break;
            }
        }
        if (all_code) {
            psp_ctors_run(info->ctor_table);
        } else {
            // The search is a heuristic: a run of data pointers looks the same.
            psp_log("corvandel: ignoring constructor table candidate at 0x%08X (entries are not recompiled code)\n",
                    info->ctor_table);
        }
    }

    psp_call_from_host(info->entry);
    return psp_cpu.gpr[PSP_V0];
}
