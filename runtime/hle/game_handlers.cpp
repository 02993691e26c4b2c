#include "runtime/hle/game_handlers.h"

#include "runtime/guest.h"
#include "runtime/memory.h"
#include "runtime/sysmem.h"
#include "runtime/threadman.h"

#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

// The kernel's generic error: callers take it as "not supported here".
// Every network call fails, so the game's linked play never finds a network.
constexpr uint32_t kErrorNetwork = 0x80000001u;

constexpr uint32_t kErrorIllegalAddress = 0x80020005u;
constexpr uint32_t kErrorNoMemory = 0x80020190u;
constexpr uint32_t kErrorIllegalMemSize = 0x800200D2u;
constexpr uint32_t kErrorUnknownUid = 0x800201A2u;
constexpr uint32_t kErrorLockTimeout = 0x800201A8u;

void set_v0(uint32_t v) { psp_cpu.gpr[PSP_V0] = v; }
uint32_t arg(int reg) { return psp_cpu.gpr[reg]; }

// ---- guest ranges ----------------------------------------------------------

// Bytes from the address to the end of the stretch of its region that one
// host range backs (for VRAM the end of its 2 MB repeat); 0 when the address
// is no guest memory.
uint64_t region_rest(uint32_t address) {
    if (!psp_mem_ptr(address, 1)) return 0;
    const uint32_t a = address & 0x3FFFFFFFu;
    const PspMemFast& m = psp_mem_fast;
    if (m.module_span != 0 && a - m.module_base < m.module_span)
        return (uint64_t)m.module_base + m.module_span - a;
    if (a >= PSP_RAM_BASE && a - PSP_RAM_BASE < PSP_RAM_SIZE) return (uint64_t)PSP_RAM_BASE + PSP_RAM_SIZE - a;
    if ((a >> 24) == (PSP_VRAM_BASE >> 24)) return PSP_VRAM_SIZE - (a & (PSP_VRAM_SIZE - 1));
    return (uint64_t)PSP_SCRATCH_BASE + PSP_SCRATCH_SIZE - a;
}

// A range the game asked for that is no guest memory is dropped whole; the
// first few are logged.
int g_refused_ranges = 0;
void refuse_range(const char* function, uint32_t address, uint32_t size) {
    if (g_refused_ranges < 8)
        psp_log("corvandel: %s range 0x%08X+0x%X is not guest memory, ignored\n", function, address,
                size);
    ++g_refused_ranges;
}

// ---- lightweight mutexes ---------------------------------------------------

struct LwMutex {
    int32_t used;
    uint32_t key;   // guest address of the game's work area
    uint32_t attr;  // kept, not interpreted
    int32_t owner;  // thread uid, 0 = none
    int32_t count;  // 0 or less = free
};

constexpr int kLwMutexMax = 128;
// About five seconds of guest time at 1 ms per yield.
constexpr int kLockYields = 5001;

LwMutex g_lwm[kLwMutexMax];

int lwm_find(uint32_t key) {
    for (int i = 0; i < kLwMutexMax; ++i)
        if (g_lwm[i].used && g_lwm[i].key == key) return i;
    return -1;
}

int32_t count_arg(uint32_t value) {
    const int32_t n = (int32_t)value;
    return n < 2 ? 1 : n;
}

// ---- fixed-size pools ------------------------------------------------------

struct Fpl {
    int32_t used;
    int32_t uid;
    uint32_t base;
    uint32_t block_size;
    uint32_t block_count;
    uint8_t* in_use; // block_count bytes, 1 = taken
};

constexpr int kFplMax = 64;
constexpr uint64_t kFplMaxBytes = 0x2000000;
constexpr uint32_t kFplAttrHigh = 1u << 14;

Fpl g_fpls[kFplMax];
int32_t g_next_fpl_uid = 0x05000001;

Fpl* fpl_find(uint32_t uid) {
    for (Fpl& f : g_fpls)
        if (f.used && (uint32_t)f.uid == uid) return &f;
    return nullptr;
}

// ---- clock and font --------------------------------------------------------

bool g_rtc_based = false;
int64_t g_rtc_base_sec = 0;

// Days from a date by the calendar formula the tick counts with; day 307 is
// 0001-01-01.
int64_t tick_days(int64_t year, int64_t month, int64_t day) {
    const int64_t y = month < 3 ? year - 1 : year;
    const int64_t m = month <= 2 ? month + 12 : month;
    return y / 400 + 365 * y + y / 4 + day + (153 * m - 457) / 5 - y / 100;
}

constexpr uint64_t kTickEpochOffset = 26524800000000ull; // 307 days in microseconds
constexpr int kFontLogCalls = 5;
constexpr uint32_t kFontInfoBytes = 60;

int g_font_info_calls = 0;
int g_font_glyph_calls = 0;

} // namespace

void hle_ok() { psp_cpu.gpr[PSP_V0] = 0; }

void hle_ret_neg() { psp_cpu.gpr[PSP_V0] = kErrorNetwork; }

bool hle_guest_range_ok(uint64_t address, uint64_t length) {
    constexpr uint64_t kTop = 1ull << 32;
    if (length == 0) return address <= kTop;
    if (address >= kTop || length > kTop - address) return false;
    const uint64_t end = address + length;
    for (uint64_t p = address; p < end;) {
        const uint64_t rest = region_rest((uint32_t)p);
        if (rest == 0) return false;
        p += rest;
    }
    return true;
}

int trace_enabled(const char* name) {
    const char* v = std::getenv(name);
    return v && *v && std::strcmp(v, "0") != 0 ? 1 : 0;
}

// ---- kernel memory -----------------------------------------------------------

void hle_KernelMemset() {
    const uint32_t dest = arg(PSP_A0);
    const uint8_t value = (uint8_t)arg(PSP_A1);
    const uint32_t size = arg(PSP_A2);
    set_v0(dest);
    if (size == 0) return;
    if (void* p = psp_mem_ptr(dest, size)) {
        std::memset(p, value, size);
        psp_mem_note_write(dest, size);
        return;
    }
    // Checked whole before the first byte: a size from the game must not run
    // past the top of the address space onto low memory.
    if (!hle_guest_range_ok(dest, size)) {
        refuse_range("sceKernelMemset", dest, size);
        return;
    }
    for (uint32_t i = 0; i < size; ++i) psp_write8(dest + i, value);
}

void hle_KernelMemcpy() {
    const uint32_t dest = arg(PSP_A0);
    const uint32_t src = arg(PSP_A1);
    const uint32_t size = arg(PSP_A2);
    set_v0(dest);
    if (size == 0) return;
    void* d = psp_mem_ptr(dest, size);
    const void* s = psp_mem_ptr(src, size);
    if (d && s) {
        std::memmove(d, s, size);
        psp_mem_note_write(dest, size);
        return;
    }
    if (!hle_guest_range_ok(dest, size) || !hle_guest_range_ok(src, size)) {
        refuse_range("sceKernelMemcpy", dest, size);
        return;
    }
    for (uint32_t i = 0; i < size; ++i) psp_write8(dest + i, psp_read8(src + i));
}

// ---- lightweight mutexes -----------------------------------------------------

void hle_CreateLwMutex() {
    const uint32_t key = arg(PSP_A0);
    const int32_t initial = (int32_t)arg(PSP_A3);
    if (key == 0) {
        set_v0(kErrorIllegalAddress);
        return;
    }
    int i = lwm_find(key);
    if (i < 0) {
        for (i = 0; i < kLwMutexMax && g_lwm[i].used; ++i) {}
        if (i == kLwMutexMax) {
            set_v0(kErrorNoMemory);
            return;
        }
    }
    g_lwm[i] = LwMutex{1, key, arg(PSP_A2),
                       initial >= 1 ? (int32_t)psp_threadman_current_uid() : 0, initial};
    set_v0(0);
}

void hle_DeleteLwMutex() {
    const uint32_t key = arg(PSP_A0);
    const int i = key ? lwm_find(key) : -1;
    if (i >= 0) g_lwm[i] = LwMutex{};
    set_v0(0);
}

void hle_LockLwMutex() {
    const uint32_t key = arg(PSP_A0);
    const int32_t n = count_arg(arg(PSP_A1));
    int i = key ? lwm_find(key) : -1;
    if (i < 0) {
        set_v0(0);
        return;
    }
    const int32_t me = (int32_t)psp_threadman_current_uid();
    for (int yields = 0; g_lwm[i].count > 0 && g_lwm[i].owner != me; ++yields) {
        if (yields == kLockYields) {
            set_v0(kErrorLockTimeout);
            return;
        }
        psp_threadman_yield();
        // Other threads ran: the mutex may have been deleted and its record
        // taken for another work area, so only the key still names it.
        i = lwm_find(key);
        if (i < 0) {
            set_v0(0);
            return;
        }
    }
    g_lwm[i].owner = me;
    // Wraps as the guest's 32-bit counter would.
    g_lwm[i].count = (int32_t)((uint32_t)g_lwm[i].count + (uint32_t)n);
    set_v0(0);
}

void hle_UnlockLwMutex() {
    const uint32_t key = arg(PSP_A0);
    const int32_t n = count_arg(arg(PSP_A1));
    const int i = key ? lwm_find(key) : -1;
    if (i >= 0 && g_lwm[i].count > 0) {
        LwMutex& m = g_lwm[i];
        if (n >= m.count) {
            m.owner = 0;
            m.count = 0;
        } else {
            m.count -= n;
        }
    }
    set_v0(0);
}

// ---- fixed-size pools --------------------------------------------------------

void hle_CreateFpl() {
    const uint32_t attr = arg(PSP_A2);
    const uint32_t size = arg(PSP_A3);
    const uint32_t count = arg(PSP_T0);
    if (size == 0 || count == 0) {
        set_v0(kErrorIllegalMemSize);
        return;
    }
    // In 64 bits: a block size near 4 GiB must not round to 0, nor a large
    // count wrap the pool's size to something small.
    const uint64_t block = ((uint64_t)size + 15) & ~15ull;
    const uint64_t total = block * count;
    if (total > kFplMaxBytes) {
        set_v0(kErrorNoMemory);
        return;
    }
    Fpl* f = nullptr;
    for (Fpl& slot : g_fpls)
        if (!slot.used) {
            f = &slot;
            break;
        }
    if (!f) {
        set_v0(kErrorNoMemory);
        return;
    }
    const uint32_t base = psp_sysmem_alloc((uint32_t)total, (attr & kFplAttrHigh) ? 1 : 0);
    if (base == 0) {
        set_v0(kErrorNoMemory);
        return;
    }
    uint8_t* in_use = static_cast<uint8_t*>(std::calloc(count, 1));
    if (!in_use) {
        psp_sysmem_release(base);
        set_v0(kErrorNoMemory);
        return;
    }
    *f = Fpl{1, g_next_fpl_uid++, base, (uint32_t)block, count, in_use};
    set_v0((uint32_t)f->uid);
}

void hle_DeleteFpl() {
    Fpl* f = fpl_find(arg(PSP_A0));
    if (!f) {
        set_v0(kErrorUnknownUid);
        return;
    }
    psp_sysmem_release(f->base);
    std::free(f->in_use);
    *f = Fpl{};
    set_v0(0);
}

void hle_AllocateFpl() {
    Fpl* f = fpl_find(arg(PSP_A0));
    if (!f) {
        set_v0(kErrorUnknownUid);
        return;
    }
    uint32_t i = 0;
    while (i < f->block_count && f->in_use[i]) ++i;
    // Never waits: the timeout argument has nothing to time.
    if (i == f->block_count) {
        set_v0(kErrorNoMemory);
        return;
    }
    f->in_use[i] = 1;
    const uint32_t out = arg(PSP_A1);
    if (out) psp_write32(out, f->base + i * f->block_size);
    set_v0(0);
}

void hle_FreeFpl() {
    Fpl* f = fpl_find(arg(PSP_A0));
    if (!f) {
        set_v0(kErrorUnknownUid);
        return;
    }
    const uint32_t address = arg(PSP_A1);
    const uint32_t offset = address - f->base;
    if (address >= f->base && offset / f->block_size < f->block_count && offset % f->block_size == 0) {
        f->in_use[offset / f->block_size] = 0;
        set_v0(0);
        return;
    }
    set_v0(kErrorIllegalAddress);
}

// ---- LoadExec and UMD --------------------------------------------------------

void hle_LoadExec() {
    psp_log("rivo2: sceKernelLoadExec called (not launching another module)\n");
    set_v0(0);
}

void hle_UmdActivate() { set_v0(0); }

// ---- real-time clock ---------------------------------------------------------

void fill_psp_time(uint32_t address) {
    if (!g_rtc_based) {
        g_rtc_based = true;
        g_rtc_base_sec = (int64_t)std::time(nullptr);
    }
    if (address == 0) return;
    // One reading for both, so the microseconds belong to the second shown.
    const uint64_t now = psp_clock_us();
    const time_t t = (time_t)((int64_t)(now / 1000000) + g_rtc_base_sec);
    std::tm tm{};
    gmtime_r(&t, &tm);
    psp_write16(address + 0, (uint32_t)(tm.tm_year + 1900));
    psp_write16(address + 2, (uint32_t)(tm.tm_mon + 1));
    psp_write16(address + 4, (uint32_t)tm.tm_mday);
    psp_write16(address + 6, (uint32_t)tm.tm_hour);
    psp_write16(address + 8, (uint32_t)tm.tm_min);
    psp_write16(address + 10, (uint32_t)tm.tm_sec);
    psp_write32(address + 12, (uint32_t)(now % 1000000));
}

// The zone argument is ignored: the clock is UTC.
void hle_RtcGetCurrentClock() {
    fill_psp_time(arg(PSP_A0));
    set_v0(0);
}

void hle_RtcGetTick() {
    const uint32_t date = arg(PSP_A0);
    const uint32_t out = arg(PSP_A1);
    if (date == 0 || out == 0) {
        set_v0(kErrorIllegalAddress);
        return;
    }
    const int64_t year = psp_read16(date + 0);
    const int64_t month = psp_read16(date + 2);
    const int64_t day = psp_read16(date + 4);
    const int64_t hour = psp_read16(date + 6);
    const int64_t minute = psp_read16(date + 8);
    const int64_t second = psp_read16(date + 10);
    const uint64_t micro = psp_read32(date + 12);
    int64_t days = tick_days(year, month, day);
    // Earlier dates count as 0001-01-01 with their time of day.
    if (days < 308) days = 307;
    const uint64_t seconds = (uint64_t)(hour * 3600 + minute * 60 + second + days * 86400);
    const uint64_t tick = seconds * 1000000 + micro - kTickEpochOffset;
    psp_write32(out, (uint32_t)tick);
    psp_write32(out + 4, (uint32_t)(tick >> 32));
    set_v0(0);
}

// ---- font ----------------------------------------------------------------------

// The game draws its text with its own font code; every character reports
// the same 8x12 metrics and no glyph exists.
void hle_FontGetCharInfo() {
    const uint32_t info = arg(PSP_A2);
    if (g_font_info_calls < kFontLogCalls) {
        ++g_font_info_calls;
        psp_log("rivo2: sceFontGetCharInfo(handle=0x%X, char=0x%X, info=0x%X)\n", arg(PSP_A0),
                arg(PSP_A1), info);
    }
    if (info != 0) {
        if (void* p = psp_mem_ptr(info, kFontInfoBytes)) {
            std::memset(p, 0, kFontInfoBytes);
            psp_mem_note_write(info, kFontInfoBytes);
        }
        psp_write32(info + 0, 8);   // bitmap width
        psp_write32(info + 4, 12);  // bitmap height
        psp_write32(info + 20, 512);
    }
    set_v0(0);
}

void hle_FontGetCharGlyphImage_Clip() {
    if (g_font_glyph_calls < kFontLogCalls) {
        ++g_font_glyph_calls;
        psp_log("rivo2: sceFontGetCharGlyphImage_Clip(handle=0x%X, char=0x%X)\n", arg(PSP_A0),
                arg(PSP_A1));
    }
    set_v0(0);
}

// ---- WLAN ----------------------------------------------------------------------

void hle_WlanGetEtherAddr() {
    static const uint8_t kAddress[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
    const uint32_t out = arg(PSP_A0);
    if (out != 0)
        for (uint32_t i = 0; i < 6; ++i) psp_write8(out + i, kAddress[i]);
    set_v0(0);
}

void game_handlers_reset_for_tests() {
    g_refused_ranges = 0;
    for (LwMutex& m : g_lwm) m = LwMutex{};
    for (Fpl& f : g_fpls) {
        std::free(f.in_use);
        f = Fpl{};
    }
    g_next_fpl_uid = 0x05000001;
    g_rtc_based = false;
    g_rtc_base_sec = 0;
    g_font_info_calls = 0;
    g_font_glyph_calls = 0;
}
