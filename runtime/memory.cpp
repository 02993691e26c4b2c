// Guest memory: host storage, address decoding, the slow accessors behind
// the inline fast path, change stamps and the write watch.
#include "runtime/memory.h"

#include "runtime/log.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <sys/mman.h>
#include <unistd.h>

PspMemFast psp_mem_fast;
PspMem psp_mem;
uint64_t psp_mem_bad_access;
PspPage psp_page_table[4u << 20];
uint16_t psp_page_slot[PSP_GUEST_PAGES];

namespace {

constexpr uint64_t HOST_BLOCK_SIZE = 0x4204000u;
constexpr uint64_t GUEST_SPACE = 0x40000000u;
constexpr uint32_t VRAM_FIRST_PAGE = 16384u;
constexpr uint32_t SCRATCH_FIRST_PAGE = 16896u;
constexpr uint64_t BAD_LOG_LIMIT = 32;

// The guest space as address space only: nothing is committed until RAM or
// the module is mapped into it.
uint8_t* reserve_guest_space() {
    void* p = mmap(nullptr, GUEST_SPACE, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    return p == MAP_FAILED ? nullptr : static_cast<uint8_t*>(p);
}

} // namespace

uint8_t* const psp_guest_base = reserve_guest_space();

namespace {

bool g_use_space = true;  // test hook: false acts as a failed reservation
uint8_t* g_block;         // RAM, VRAM and scratchpad in one allocation
bool g_block_in_space;    // g_block is mapped at guest offset 0x08000000
uint8_t* g_module;        // module block, span bytes (at least one)
bool g_module_in_space;   // g_module is mapped at guest offset g_module_base
uint32_t g_module_base;
uint32_t g_module_span;

uint8_t g_watched[PSP_PAGE_SLOTS];
uint32_t g_counters[PSP_PAGE_SLOTS];
// The page that serves each slot inline, or -1: what a stamp closes to fast
// stores. Read by any thread that stamps.
int32_t g_slot_page[PSP_PAGE_SLOTS];

uint64_t host_page() {
    static const uint64_t size = [] {
        const long s = sysconf(_SC_PAGESIZE);
        return s > 0 ? (uint64_t)s : 4096u;
    }();
    return size;
}

// Host pages covering guest offsets [from, to) of the reserved space.
struct SpaceRange {
    uint64_t from, to;
};
SpaceRange space_range(uint64_t from, uint64_t to) {
    const uint64_t hp = host_page();
    return {from / hp * hp, (to + hp - 1) / hp * hp};
}

// Zero-filled read-write storage at guest offset `from` of the reserved
// space, or nullptr. Mapping over an earlier mapping drops its pages.
uint8_t* map_space(uint64_t from, uint64_t to) {
    if (!psp_guest_base || !g_use_space) return nullptr;
    const SpaceRange r = space_range(from, to);
    if (r.to > GUEST_SPACE) return nullptr;
    void* p = mmap(psp_guest_base + r.from, r.to - r.from, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
    return p == MAP_FAILED ? nullptr : psp_guest_base + from;
}

// Gives the pages back and leaves the range reserved.
void unmap_space(uint64_t from, uint64_t to) {
    const SpaceRange r = space_range(from, to);
    mmap(psp_guest_base + r.from, r.to - r.from, PROT_NONE,
         MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED | MAP_NORESERVE, -1, 0);
}

struct WriteWatch {
    uint32_t address;
    uint32_t reports;
    bool reported;
    uint32_t last_value;
    int64_t limit = 8;
    bool always;
} g_watch;

enum class Region { none, module, ram, vram, scratch };

// Where the first byte of an access lives: `room` bytes are addressable from
// there to the end of the region (for VRAM, of the current 2 MB repeat).
struct Loc {
    Region region;
    uint8_t* base; // storage of the region, nullptr when it has none
    uint32_t off;
    uint64_t room;
};

Loc locate(uint32_t address) {
    const uint32_t a = address & 0x3FFFFFFFu;
    if (g_module_span != 0 && a >= g_module_base &&
        (uint64_t)a < (uint64_t)g_module_base + g_module_span) {
        const uint32_t d = a - g_module_base;
        return {Region::module, g_module, d, (uint64_t)g_module_span - d};
    }
    if (((a >> 26) & 0xF) == 2) {
        const uint32_t d = a - PSP_RAM_BASE;
        return {Region::ram, psp_mem.ram, d, (uint64_t)PSP_RAM_SIZE - d};
    }
    if (((a >> 24) & 0x3F) == 4) {
        const uint32_t d = a & (PSP_VRAM_SIZE - 1);
        return {Region::vram, psp_mem.vram, d, (uint64_t)PSP_VRAM_SIZE - d};
    }
    if (((a >> 14) & 0xFFFF) == 4) {
        const uint32_t d = a - PSP_SCRATCH_BASE;
        return {Region::scratch, psp_mem.scratch, d, (uint64_t)PSP_SCRATCH_SIZE - d};
    }
    return {Region::none, nullptr, 0, 0};
}

bool holds(const Loc& l, uint64_t n) {
    return l.region != Region::none && l.base != nullptr && n <= l.room;
}

// Page slot of a region offset; -1 for module offsets past the slotted pages.
int64_t page_slot(Region r, uint64_t off) {
    const uint64_t page = off >> 12;
    switch (r) {
    case Region::ram: return (int64_t)page;
    case Region::vram: return VRAM_FIRST_PAGE + (int64_t)page;
    case Region::scratch: return SCRATCH_FIRST_PAGE + (int64_t)page;
    case Region::module:
        return page < PSP_MODULE_PAGE_LIMIT ? PSP_FIRST_MODULE_PAGE + (int64_t)page : -1;
    case Region::none: break;
    }
    return -1;
}

// Counters are shared with the GE worker and the renderers: a lost
// increment only delays a change detection, so a relaxed load/store pair is
// enough and keeps the fast path free of locked instructions.
void count_write(uint32_t slot) {
    if (__atomic_load_n(&g_watched[slot], __ATOMIC_RELAXED)) {
        const uint32_t c = __atomic_load_n(&g_counters[slot], __ATOMIC_RELAXED);
        __atomic_store_n(&g_counters[slot], c + 1, __ATOMIC_RELAXED);
    }
}

// One write on every watched slot of [off, off + n) within one region.
void count_range(const Loc& l, uint64_t n) {
    const int64_t first = page_slot(l.region, l.off);
    if (first < 0) return;
    int64_t last = page_slot(l.region, l.off + (n ? n - 1 : 0));
    if (last < 0) last = PSP_FIRST_MODULE_PAGE + PSP_MODULE_PAGE_LIMIT - 1;
    for (int64_t s = first; s <= last; ++s) count_write((uint32_t)s);
}

// Closes a slot's inline page to stores, so that its writes are counted by
// the slow accessors. The fences pair a stamp (watched flag, then the
// slot's page) with a table rewrite (pages, then the watched flags): one of
// the two sees the other's store, so no watched slot keeps a fast store.
void close_to_stores(uint32_t slot) {
    const int32_t page = __atomic_load_n(&g_slot_page[slot], __ATOMIC_RELAXED);
    if (page >= 0) __atomic_store_n(&psp_page_table[page].write, 0, __ATOMIC_RELAXED);
}

void set_page(uint64_t page, uint8_t fast, uint32_t slot) {
    psp_page_table[page].read = fast;
    psp_page_slot[page] = (uint16_t)slot;
    __atomic_store_n(&psp_page_table[page].write, fast, __ATOMIC_RELAXED);
    if (fast) __atomic_store_n(&g_slot_page[slot], (int32_t)page, __ATOMIC_RELAXED);
}

// Rewrites the page table: RAM pages and the module's slotted pages are fast
// where their storage lies in the reserved space; module edge pages, VRAM,
// the scratchpad and unmapped space are slow, and every page is while a
// write watch is armed. Pages of watched slots take stores slowly.
void refresh_pages() {
    for (uint32_t s = 0; s < PSP_PAGE_SLOTS; ++s) __atomic_store_n(&g_slot_page[s], -1, __ATOMIC_RELAXED);
    for (uint64_t p = 0; p < PSP_GUEST_PAGES; ++p) set_page(p, 0, 0);
    if (g_watch.address != 0) return;
    if (g_block_in_space) {
        constexpr uint32_t first = PSP_RAM_BASE >> 12;
        for (uint32_t p = 0; p < (PSP_RAM_SIZE >> 12); ++p) set_page(first + p, 1, p);
    }
    if (g_module_span != 0 && g_module_base < GUEST_SPACE) {
        // The module wins over RAM: its pages are slow unless they are its own.
        const uint64_t end = std::min<uint64_t>((uint64_t)g_module_base + g_module_span, GUEST_SPACE);
        for (uint64_t p = g_module_base >> 12; p < (end + 0xFFF) >> 12; ++p) {
            if (psp_page_table[p].read) __atomic_store_n(&g_slot_page[psp_page_slot[p]], -1, __ATOMIC_RELAXED);
            set_page(p, 0, 0);
        }
        if (g_module_in_space && (g_module_base & 0xFFFu) == 0) {
            const uint64_t first = g_module_base >> 12;
            const uint64_t whole = std::min<uint64_t>(g_module_span >> 12, PSP_MODULE_PAGE_LIMIT);
            for (uint64_t p = 0; p < whole; ++p) set_page(first + p, 1, PSP_FIRST_MODULE_PAGE + (uint32_t)p);
        }
    }
    __atomic_thread_fence(__ATOMIC_SEQ_CST);
    for (uint32_t s = 0; s < PSP_PAGE_SLOTS; ++s)
        if (__atomic_load_n(&g_watched[s], __ATOMIC_RELAXED)) close_to_stores(s);
}

void refresh_fast() {
    PspMemFast f{};
    f.module = g_module_span ? g_module : nullptr;
    f.module_base = g_module_base;
    f.module_span = g_module_span;
    f.ram = psp_mem.ram;
    f.ram_size = psp_mem.ram ? PSP_RAM_SIZE : 0;
    f.first_module_page = PSP_FIRST_MODULE_PAGE;
    f.module_page_limit = PSP_MODULE_PAGE_LIMIT;
    f.watch = g_watch.address != 0;
    f.watched = g_watched;
    f.counters = g_counters;
    psp_mem_fast = f;
    refresh_pages();
}

void free_block() {
    if (g_block_in_space) unmap_space(PSP_RAM_BASE, PSP_RAM_BASE + HOST_BLOCK_SIZE);
    else std::free(g_block);
    g_block = nullptr;
    g_block_in_space = false;
}

void free_module() {
    if (g_module_in_space) unmap_space(g_module_base, (uint64_t)g_module_base + g_module_span);
    else std::free(g_module);
    g_module = nullptr;
    g_module_in_space = false;
}

// The module's place in the reserved space, unless it would share host
// pages with the host block (then it is a block of its own and its pages
// take the slow path).
uint8_t* map_module_space(uint32_t base, uint32_t span) {
    if (span == 0) return nullptr;
    const SpaceRange m = space_range(base, (uint64_t)base + span);
    const SpaceRange b = space_range(PSP_RAM_BASE, PSP_RAM_BASE + HOST_BLOCK_SIZE);
    if (m.from < b.to && b.from < m.to) return nullptr;
    return map_space(base, (uint64_t)base + span);
}

void bad_access(uint32_t address, bool write, uint32_t n) {
    const char* dir = write ? "write" : "read";
    const uint64_t count = __atomic_load_n(&psp_mem_bad_access, __ATOMIC_RELAXED);
    if (count == 0) {
        psp_log("\n--- first bad access: %s%u at 0x%08X (last fn 0x%08X) ---\n", dir, n * 8,
                address, psp_trace_last());
        for (int i = 0; i < 32; i += 4) {
            psp_log("  %-3s=0x%08X  %-3s=0x%08X  %-3s=0x%08X  %-3s=0x%08X\n", psp_reg_names[i],
                    psp_cpu.gpr[i], psp_reg_names[i + 1], psp_cpu.gpr[i + 1],
                    psp_reg_names[i + 2], psp_cpu.gpr[i + 2], psp_reg_names[i + 3],
                    psp_cpu.gpr[i + 3]);
        }
    }
    if (count < BAD_LOG_LIMIT)
        psp_log("corvandel: bad %s%u at 0x%08X (last fn 0x%08X)\n", dir, n * 8, address,
                psp_trace_last());
    __atomic_store_n(&psp_mem_bad_access, count + 1, __ATOMIC_RELAXED);
}

void note_watch(uint32_t address, uint64_t n) {
    const uint32_t w = g_watch.address;
    if (w == 0 || w < address || (uint64_t)w >= (uint64_t)address + n) return;
    const uint32_t value = psp_read32_slow(w);
    if (g_watch.reported && value == g_watch.last_value && !g_watch.always) return;
    g_watch.last_value = value;
    g_watch.reported = true;
    if ((int64_t)g_watch.reports++ >= g_watch.limit) return;
    char line[1024];
    int len = std::snprintf(line, sizeof line,
                            "write%u to 0x%08X (watch 0x%08X) = 0x%08X from fn 0x%08X ra 0x%08X calls",
                            (uint32_t)(n * 8), address, w, value, psp_trace_last(),
                            psp_cpu.gpr[PSP_RA]);
    for (const GuestCallFrame* f = psp_cpu.frame; f && f->ret != 0; f = f->next) {
        if (len < 0 || (size_t)len >= sizeof line - 12) break;
        len += std::snprintf(line + len, sizeof line - (size_t)len, " 0x%08X", f->ret);
    }
    psp_log("%s\n", line);
}

template <typename T>
T slow_read(uint32_t address) {
    const Loc l = locate(address);
    if (!holds(l, sizeof(T))) {
        bad_access(address, false, sizeof(T));
        return T{};
    }
    T v;
    std::memcpy(&v, l.base + l.off, sizeof(T));
    return v;
}

template <typename T>
void slow_write(uint32_t address, T value) {
    const Loc l = locate(address);
    if (!holds(l, sizeof(T))) {
        bad_access(address, true, sizeof(T));
        return;
    }
    note_watch(address, sizeof(T));
    count_range(l, sizeof(T));
    std::memcpy(l.base + l.off, &value, sizeof(T));
}

// Cuts [address, address + length) into pieces that each lie in one region
// (one VRAM repeat) and hands each piece's first and last page slot to fn.
// False when the range runs outside every region, into a region without
// storage or into module pages without a slot.
template <typename Fn>
bool walk_pages(uint32_t address, uint64_t length, Fn&& fn) {
    uint64_t a = address & 0x3FFFFFFFu;
    while (length > 0) {
        if (a > 0x3FFFFFFFu) return false;
        const Loc l = locate((uint32_t)a);
        if (l.region == Region::none || !l.base) return false;
        const uint64_t piece = std::min(length, l.room);
        const int64_t first = page_slot(l.region, l.off);
        if (first < 0) return false;
        const int64_t last = page_slot(l.region, l.off + piece - 1);
        if (last < 0) {
            fn((uint32_t)first, PSP_FIRST_MODULE_PAGE + PSP_MODULE_PAGE_LIMIT - 1);
            return false;
        }
        fn((uint32_t)first, (uint32_t)last);
        a += piece;
        length -= piece;
    }
    return true;
}

} // namespace

int psp_mem_init() {
    free_block();
    g_block = map_space(PSP_RAM_BASE, PSP_RAM_BASE + HOST_BLOCK_SIZE);
    g_block_in_space = g_block != nullptr;
    if (!g_block) g_block = static_cast<uint8_t*>(std::calloc(1, HOST_BLOCK_SIZE));
    if (g_block) {
        psp_mem = {g_block, g_block + 0x4000000u, g_block + 0x4200000u};
    } else {
        psp_mem = {};
    }
    __atomic_store_n(&psp_mem_bad_access, 0, __ATOMIC_RELAXED);
    std::memset(g_watched, 0, PSP_PAGE_SLOTS);
    std::memset(g_counters, 0, PSP_PAGE_SLOTS * sizeof *g_counters);
    refresh_fast();
    return g_block ? 0 : -1;
}

int psp_mem_map_module(uint32_t base, uint32_t span) {
    free_module();
    // Guest addresses are 30 bits wide (the upper two bits only mirror): a
    // region that does not fit below 0x40000000 could never be reached, and
    // a module placed there would load without any of its code in memory.
    if ((uint64_t)base + span > 0x40000000ull) {
        g_module_span = 0;
        refresh_fast();
        return -1;
    }
    g_module = map_module_space(base, span);
    g_module_in_space = g_module != nullptr;
    if (!g_module) g_module = static_cast<uint8_t*>(std::calloc(1, span ? span : 1));
    g_module_base = base;
    g_module_span = g_module ? span : 0;
    refresh_fast();
    return g_module ? 0 : -1;
}

void psp_mem_use_reserved_space(bool use) { g_use_space = use; }

void psp_mem_reset_for_tests() {
    g_watch = WriteWatch{};
    g_use_space = true;
    refresh_fast();
}

bool psp_mem_fast_pages() {
    for (uint32_t p = 0; p < PSP_GUEST_PAGES; ++p)
        if (psp_page_table[p].read) return true;
    return false;
}

uint32_t psp_read8_slow(uint32_t address) { return slow_read<uint8_t>(address); }
uint32_t psp_read16_slow(uint32_t address) { return slow_read<uint16_t>(address); }
uint32_t psp_read32_slow(uint32_t address) { return slow_read<uint32_t>(address); }
float psp_read_f32_slow(uint32_t address) { return slow_read<float>(address); }
void psp_write8_slow(uint32_t address, uint32_t value) { slow_write<uint8_t>(address, (uint8_t)value); }
void psp_write16_slow(uint32_t address, uint32_t value) { slow_write<uint16_t>(address, (uint16_t)value); }
void psp_write32_slow(uint32_t address, uint32_t value) { slow_write<uint32_t>(address, value); }
void psp_write_f32_slow(uint32_t address, float value) { slow_write<float>(address, value); }

void* psp_mem_ptr(uint32_t address, uint64_t length) {
    const Loc l = locate(address);
    return holds(l, length) ? l.base + l.off : nullptr;
}

int psp_mem_write_block(uint32_t address, const void* source, uint64_t length) {
    const Loc l = locate(address);
    if (!holds(l, length)) return -1;
    if (length) std::memcpy(l.base + l.off, source, length);
    count_range(l, length);
    note_watch(address, length);
    return 0;
}

void psp_mem_copy_forward(uint32_t dst, uint32_t src, uint32_t n) {
    if (n == 0) return;
    uint8_t* d = psp_mem_fast.watch ? nullptr : static_cast<uint8_t*>(psp_mem_ptr(dst, n));
    const uint8_t* s = d ? static_cast<const uint8_t*>(psp_mem_ptr(src, n)) : nullptr;
    if (!s) {
        // A range across regions, outside them, or under a watch: the byte
        // accessors report and count as every guest store does.
        for (uint32_t i = 0; i < n; ++i) psp_write8(dst + i, psp_read8(src + i));
        return;
    }
    const uintptr_t dp = reinterpret_cast<uintptr_t>(d), sp = reinterpret_cast<uintptr_t>(s);
    if (dp <= sp || dp - sp >= n) {
        // memmove gives the ascending copy's bytes when the destination does
        // not start inside the source.
        std::memmove(d, s, n);
    } else {
        // The destination starts inside the source: the bytes repeat with
        // the period d - s, so chunks from the fixed source start never
        // overlap what they read.
        uint8_t* p = d;
        uint32_t left = n;
        while (left) {
            const uint32_t c = (uint32_t)std::min<uintptr_t>(left, reinterpret_cast<uintptr_t>(p) - sp);
            std::memcpy(p, s, c);
            p += c;
            left -= c;
        }
    }
    psp_mem_note_write(dst, n);
}

void psp_mem_note_write(uint32_t address, uint64_t length) {
    if (length == 0) return;
    walk_pages(address, length, [](uint32_t first, uint32_t last) {
        for (uint32_t s = first; s <= last; ++s) count_write(s);
    });
}

uint64_t psp_mem_stamp(uint32_t address, uint64_t length) {
    if (length == 0) return UINT64_MAX;
    uint64_t sum = 0;
    const bool whole = walk_pages(address, length, [&sum](uint32_t first, uint32_t last) {
        for (uint32_t s = first; s <= last; ++s) {
            if (!__atomic_load_n(&g_watched[s], __ATOMIC_RELAXED)) {
                __atomic_store_n(&g_watched[s], 1, __ATOMIC_RELAXED);
                __atomic_thread_fence(__ATOMIC_SEQ_CST);
                close_to_stores(s);
            }
            sum += __atomic_load_n(&g_counters[s], __ATOMIC_RELAXED);
        }
    });
    return whole ? sum : UINT64_MAX;
}

void psp_mem_watch_write(uint32_t address) {
    g_watch.address = address;
    g_watch.reports = 0;
    g_watch.reported = false;
    if (const char* limit = std::getenv("QUORVANTIL_WATCH_LIMIT")) g_watch.limit = std::atoi(limit);
    g_watch.always = std::getenv("QUORVANTIL_WATCH_ALL") != nullptr;
    refresh_fast();
}
