/*
 * Allocates and frees blocks in the guest range 0x08000000 to 0x0C000000, for guest kernel calls
 * and for the runtime itself, and writes the guest's printf output to the log. Each block has a
 * slot record and an entry in a list sorted by address; the space between blocks is kept as a
 * sorted list of holes. An allocation finds an address, takes a slot, and then enter_block updates
 * both lists; remove_block reverses that. psp_sysmem_init has to run before the first allocation.
 */
#include "runtime/sysmem.h"

#include "runtime/guest.h"
#include "runtime/hle.h"
#include "runtime/log.h"
#include "runtime/memory.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr uint32_t kMaxBlocks = 65536;
// The holes are the gaps between blocks, so there is at most one more hole
// than there are blocks; sizing the list for that means a split can never
// run past its end.
constexpr uint32_t kMaxHoles = kMaxBlocks + 1;
constexpr uint32_t kFirstUid = 0x10000;
constexpr uint32_t kPartitionBottom = 0x08000000;
constexpr uint32_t kPartitionTop = 0x0C000000;

constexpr uint32_t kErrNoMemory = 0x80020190;
constexpr uint32_t kErrIllegalArgument = 0x80020191;
constexpr uint32_t kErrUnknownUid = 0x800201A2;

// Freeing a block clears only used; the other fields stay until the slot is taken again, so a
// lookup must test used as well.
struct SysmemBlock {
    uint32_t uid;
    uint32_t address;
    uint32_t size;
    char name[32];
    uint32_t used;
};

SysmemBlock g_block[kMaxBlocks];
uint32_t g_block_hi;  // one past the highest slot ever used
uint32_t g_slot_hint; // every slot below it is in use
uint32_t g_next_uid = kFirstUid;

// Allocated blocks by address, so placement and overlap tests need no scan
// of the slots.
uint32_t g_oaddr[kMaxBlocks];
// Entry i of g_oaddr, g_oend and g_oslot describes one block, so the three arrays must be shifted
// together. Blocks do not overlap, so the ends are in ascending order too.
uint32_t g_oend[kMaxBlocks];
uint32_t g_oslot[kMaxBlocks];
uint32_t g_ord_n;

// Free ranges by address, [start, end).
uint32_t g_hs[kMaxHoles];
// Paired with g_hs by index. Two neighbouring holes never touch, because return_hole merges them;
// the bound on kMaxHoles depends on that.
uint32_t g_he[kMaxHoles];
uint32_t g_hn;

// Sizes and addresses are compared as 64-bit values throughout: a guest
// request near 4 GiB must fail rather than wrap round into a small block.
// Until initialisation both bounds are 0 and nothing fits.
uint64_t g_bottom;
uint64_t g_top;

// align must be a power of two, here and in round_down. With align 0x100, 0x101 rounds up to 0x200
// and down to 0x100.
uint64_t round_up(uint64_t value, uint64_t align) { return (value + align - 1) & ~(align - 1); }
uint64_t round_down(uint64_t value, uint64_t align) { return value & ~(align - 1); }

// First index in [0, n) whose value is not below the key.
uint32_t lower_bound(const uint32_t* values, uint32_t n, uint64_t key) {
    uint32_t lo = 0, hi = n;
    while (lo < hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        if (values[mid] < key) lo = mid + 1;
        else hi = mid;
    }
    // The result is n when every value is below the key, so callers check it before using it as an
    // index.
    return lo;
}

// n is the count before the insertion, and the array needs room for one more. The caller raises
// the count once, after shifting every parallel array.
void open_gap(uint32_t* values, uint32_t n, uint32_t at) {
    std::memmove(values + at + 1, values + at, (size_t)(n - at) * sizeof *values);
}
void close_gap(uint32_t* values, uint32_t n, uint32_t at) {
    std::memmove(values + at, values + at + 1, (size_t)(n - at - 1) * sizeof *values);
}

void insert_hole(uint32_t at, uint32_t start, uint32_t end) {
    open_gap(g_hs, g_hn, at);
    open_gap(g_he, g_hn, at);
    g_hs[at] = start;
    g_he[at] = end;
    ++g_hn;
}
void erase_hole(uint32_t at) {
    close_gap(g_hs, g_hn, at);
    close_gap(g_he, g_hn, at);
    --g_hn;
}

// Top-down placement: the highest aligned start whose range touches no
// block, or 0.
uint32_t find_high(uint64_t size, uint64_t align) {
    // Tested first so that g_top - size cannot wrap below.
    if (g_top < g_bottom || size > g_top - g_bottom) return 0;
    uint64_t candidate = round_down(g_top - size, align);
    if (candidate < g_bottom) return 0;
    // Walks the blocks from the top down, moving the candidate below each one it hits. With a
    // block at 0x0BFF8000 reaching the top, a request of 0x1000 starts at 0x0BFFF000 and moves to
    // 0x0BFF7000.
    for (uint32_t i = g_ord_n; i-- > 0;) {
        // Every remaining block ends lower still, so the candidate is free.
        if (g_oend[i] <= candidate) break;
        // Rounding down can leave a block wholly above the candidate; it is no obstacle.
        if (g_oaddr[i] >= candidate + size) continue;
        // Guards the subtraction below, which is unsigned and would wrap.
        if (g_oaddr[i] <= g_bottom || g_oaddr[i] < size) return 0;
        candidate = round_down(g_oaddr[i] - size, align);
        if (candidate < g_bottom) return 0;
    }
    return (uint32_t)candidate;
}

// First fit over the holes, or 0.
uint32_t find_low(uint64_t size, uint64_t align) {
    for (uint32_t i = 0; i < g_hn; ++i) {
        // Alignment can use up part of the hole: one starting at 0x08000010 gives 0x08000100 for
        // align 0x100, and the fit is measured from there.
        const uint64_t candidate = round_up(g_hs[i], align);
        if (g_he[i] >= candidate + size) return (uint32_t)candidate;
    }
    return 0;
}

bool range_free(uint64_t address, uint64_t size) {
    if (address < g_bottom || address + size > g_top) return false;
    // The block before pos is the last to start below the range's end. As ends ascend too, no
    // earlier block can reach into the range if this one does not.
    const uint32_t pos = lower_bound(g_oaddr, g_ord_n, address + size);
    return pos == 0 || g_oend[pos - 1] <= address;
}

int take_slot() {
    for (uint32_t s = g_slot_hint; s < kMaxBlocks; ++s) {
        if (g_block[s].used) continue;
        // The hint passes the slot before it is marked used, so a slot taken here must go on to
        // enter_block.
        g_slot_hint = s + 1;
        if (g_block_hi < s + 1) g_block_hi = s + 1;
        return (int)s;
    }
    return -1;
}

// Removes [start, end) from the hole that contains it; when no single hole covers the range,
// nothing changes.
void cut_hole(uint32_t start, uint32_t end) {
    // Searching for start + 1 finds the first hole beyond start, so the one before it begins at or
    // below start.
    uint32_t i = lower_bound(g_hs, g_hn, (uint64_t)start + 1);
    if (i == 0) return;
    --i;
    if (g_he[i] < end) return;
    if (g_hs[i] == start) {
        if (g_he[i] == end) erase_hole(i);
        else g_hs[i] = end;
    } else if (g_he[i] == end) {
        g_he[i] = start;
    } else {
        // The upper part is inserted while g_he[i] still holds the old end. Cutting 0x08001000 to
        // 0x08002000 from the full partition leaves a hole below 0x08001000 and one from
        // 0x08002000 to the top.
        insert_hole(i + 1, end, g_he[i]);
        g_he[i] = start;
    }
}

void return_hole(uint32_t start, uint32_t end) {
    if (start < g_bottom || end > g_top) return;
    // The freed range was a block, so hole n, if there is one, starts at or after its end and hole
    // n - 1 ends at or before its start.
    const uint32_t n = lower_bound(g_hs, g_hn, end);
    const bool before = n > 0 && g_he[n - 1] == start;
    const bool after = n < g_hn && g_hs[n] == end;
    // The range closed the distance between two holes, so three pieces become one and the list
    // shrinks.
    if (before && after) {
        g_he[n - 1] = g_he[n];
        erase_hole(n);
    } else if (after) {
        g_hs[n] = start;
    } else if (before) {
        g_he[n - 1] = end;
    } else {
        insert_hole(n, start, end);
    }
}

// The block must lie in a hole: every caller has just found it free.
uint32_t enter_block(int slot, uint32_t address, uint32_t size, const char* name) {
    SysmemBlock& b = g_block[slot];
    b.uid = g_next_uid++;
    b.address = address;
    b.size = size;
    std::snprintf(b.name, sizeof b.name, "%s", name);
    // One position serves all three arrays, and it must be found before any of them is shifted.
    const uint32_t pos = lower_bound(g_oaddr, g_ord_n, address);
    open_gap(g_oaddr, g_ord_n, pos);
    open_gap(g_oend, g_ord_n, pos);
    open_gap(g_oslot, g_ord_n, pos);
    g_oaddr[pos] = address;
    g_oend[pos] = address + size;
    g_oslot[pos] = (uint32_t)slot;
    ++g_ord_n;
    b.used = 1;
    cut_hole(address, address + size);
    return b.uid;
}

void remove_block(uint32_t slot) {
    SysmemBlock& b = g_block[slot];
    const uint32_t pos = lower_bound(g_oaddr, g_ord_n, b.address);
    // Confirms that the entry belongs to this slot before the lists are shifted.
    if (pos < g_ord_n && g_oslot[pos] == slot) {
        close_gap(g_oaddr, g_ord_n, pos);
        close_gap(g_oend, g_ord_n, pos);
        close_gap(g_oslot, g_ord_n, pos);
        --g_ord_n;
    }
    b.used = 0;
    // Keeps the rule that every slot below the hint is in use; otherwise take_slot would pass over
    // the freed one.
    if (slot < g_slot_hint) g_slot_hint = slot;
    return_hole(b.address, b.address + b.size);
}

int find_uid(uint32_t uid) {
    // Slots at or beyond g_block_hi have not been used since initialisation, which keeps the scan
    // short.
    for (uint32_t s = 0; s < g_block_hi; ++s) {
        if (g_block[s].used && g_block[s].uid == uid) return (int)s;
    }
    return -1;
}

enum Placement { kLow, kHigh, kAtAddress };
struct AllocType {
    Placement placement;
    bool aligned; // t0 carries the alignment
};
// Indexed by the firmware's block type.
const AllocType kAllocTypes[] = {
    {kLow, false}, {kHigh, false}, {kAtAddress, false}, {kLow, true}, {kHigh, true},
};

struct PrintfConversion {
    char letter;
    const char* host_format;
    bool is_signed;
};
// The guest's format never reaches the host's printf: each conversion is
// formatted with a fixed host format.
const PrintfConversion kConversions[] = {
    {'d', "%d", true},  {'i', "%d", true},  {'u', "%u", false},
    {'x', "%x", false}, {'X', "%X", false}, {'p', "0x%08X", false},
};
// Flags, width, precision and length modifiers, which the kernel printf
// accepts and ignores.
const char kPrintfSkipped[] = "-+ #0123456789.lhz";

// Argument k of the guest printf, counted from 1 after the format: a1-a3,
// t0-t3, then the stack words from sp+0 (the ninth argument of the call).
uint32_t printf_arg(uint32_t k) {
    static const int kRegs[] = {PSP_A1, PSP_A2, PSP_A3, PSP_T0, PSP_T1, PSP_T2, PSP_T3};
    constexpr uint32_t kInRegs = sizeof kRegs / sizeof kRegs[0];
    if (k <= kInRegs) return psp_cpu.gpr[kRegs[k - 1]];
    // The seven registers cover k = 1 to 7, so k = 8 reads sp+0 and k = 9 reads sp+4.
    return psp_read32(psp_cpu.gpr[PSP_SP] + 4 * (k - kInRegs - 1));
}

const PrintfConversion* find_conversion(char letter) {
    for (const PrintfConversion& c : kConversions) {
        if (c.letter == letter) return &c;
    }
    return nullptr;
}

struct SysmemFunction {
    uint32_t nid;
    const char* name;
    void (*handler)();
};
const SysmemFunction kFunctions[] = {
    {0x237DBD4F, "sceKernelAllocPartitionMemory", hle_AllocPartitionMemory},
    {0xB6D61D02, "sceKernelFreePartitionMemory", hle_FreePartitionMemory},
    {0x9D9A5BA1, "sceKernelGetBlockHeadAddr", hle_GetBlockHeadAddr},
    {0xF77D77CB, "sceKernelSetCompilerVersion", hle_SetCompilerVersion},
    {0x13A5ABEF, "sceKernelPrintf", hle_Printf},
};

} // namespace

void psp_sysmem_init() {
    std::memset(g_block, 0, sizeof g_block);
    g_block_hi = 0;
    g_slot_hint = 0;
    g_next_uid = kFirstUid;
    // Setting the count to 0 empties the sorted list; its old entries are not read again.
    g_ord_n = 0;
    g_bottom = kPartitionBottom;
    g_top = kPartitionTop;
    // One hole spanning the whole partition matches the empty block list.
    g_hs[0] = kPartitionBottom;
    g_he[0] = kPartitionTop;
    g_hn = 1;
}

void psp_sysmem_register() {
    for (const SysmemFunction& f : kFunctions) {
        psp_hle_register(f.nid, "SysMemUserForUser", f.name, f.handler);
    }
}

// Allocates for the runtime itself and returns a zeroed block's address, or 0 on failure. Low
// blocks are rounded to 16 bytes and high ones to 256, and a size of 0 still takes one granule.
uint32_t psp_sysmem_alloc(uint32_t size, int high) {
    const uint64_t granule = high ? 256 : 16;
    const uint64_t rounded = size ? round_up(size, granule) : granule;
    const uint32_t address = high ? find_high(rounded, granule) : find_low(rounded, granule);
    if (address == 0) return 0;
    const int slot = take_slot();
    if (slot < 0) return 0;
    enter_block(slot, address, (uint32_t)rounded, "internal");
    if (void* p = psp_mem_ptr(address, rounded)) {
        std::memset(p, 0, (size_t)rounded);
        // The memset went through a host pointer, and such writes must be reported.
        psp_mem_note_write(address, rounded);
    }
    return address;
}

void psp_sysmem_release(uint32_t address) {
    // An address that is not the start of a block is ignored.
    const uint32_t pos = lower_bound(g_oaddr, g_ord_n, address);
    if (pos < g_ord_n && g_oaddr[pos] == address) remove_block(g_oslot[pos]);
}

void hle_AllocPartitionMemory() {
    uint32_t& v0 = psp_cpu.gpr[PSP_V0];
    const uint32_t name_address = psp_cpu.gpr[PSP_A1];
    const uint32_t type = psp_cpu.gpr[PSP_A2];
    const uint32_t request = psp_cpu.gpr[PSP_A3];
    // Read in two ways: the wanted address for type 2, the alignment for types 3 and 4. Types 0
    // and 1 do not use it.
    const uint32_t t0 = psp_cpu.gpr[PSP_T0];
    if (type >= sizeof kAllocTypes / sizeof kAllocTypes[0]) {
        v0 = kErrIllegalArgument;
        return;
    }
    const AllocType& kind = kAllocTypes[type];
    uint64_t align = 256;
    if (kind.aligned) {
        const uint64_t asked = t0 ? t0 : 256;
        // A power of two shares no bit with itself minus one. 0x180 & 0x17F is 0x100, so 0x180 is
        // refused; 0 was already replaced by 256.
        if (asked & (asked - 1)) {
            v0 = kErrIllegalArgument;
            return;
        }
        if (asked > align) align = asked;
    }
    // Rounded in 64 bits: a request of 0xFFFFFFFF becomes 0x100000000 and fails to fit instead of
    // wrapping to 0.
    const uint64_t size = request ? round_up(request, 256) : 256;
    uint32_t address = 0;
    switch (kind.placement) {
    case kLow: address = find_low(size, align); break;
    case kHigh: address = find_high(size, align); break;
    case kAtAddress: address = range_free(t0, size) ? t0 : 0; break;
    }
    // Address 0 means that nothing fitted. A slot is taken only after an address is found, so a
    // failed placement leaves the slot hint alone.
    const int slot = address ? take_slot() : -1;
    if (slot < 0) {
        v0 = kErrNoMemory;
        return;
    }
    char name[32] = "";
    if (name_address) psp_str(name_address, name, sizeof name);
    const uint32_t uid = enter_block(slot, address, (uint32_t)size, name);
    psp_log("AllocPartition -> uid 0x%X at 0x%08X size %u (ends 0x%08X)\n", uid, address,
            (uint32_t)size, address + (uint32_t)size);
    v0 = uid;
}

void hle_FreePartitionMemory() {
    const int slot = find_uid(psp_cpu.gpr[PSP_A0]);
    if (slot < 0) {
        psp_cpu.gpr[PSP_V0] = kErrUnknownUid;
        return;
    }
    remove_block((uint32_t)slot);
    psp_cpu.gpr[PSP_V0] = 0;
}

void hle_GetBlockHeadAddr() {
    const uint32_t uid = psp_cpu.gpr[PSP_A0];
    const int slot = find_uid(uid);
    // An unknown uid yields address 0, not an error code.
    const uint32_t address = slot >= 0 ? g_block[slot].address : 0;
    const uint32_t size = slot >= 0 ? g_block[slot].size : 0;
    psp_log("GetBlockHeadAddr(uid=0x%X) -> 0x%08X (size %u, ends 0x%08X)\n", uid, address, size,
            address + size);
    psp_cpu.gpr[PSP_V0] = address;
}

void hle_SetCompilerVersion() { psp_cpu.gpr[PSP_V0] = 0; }

void hle_Printf() {
    char format[256] = "";
    const uint32_t format_address = psp_cpu.gpr[PSP_A0];
    if (format_address) psp_str(format_address, format, sizeof format);
    uint32_t k = 0; // arguments consumed
    const char* p = format;
    while (*p) {
        if (*p != '%') {
            psp_log_putc((unsigned char)*p++);
            continue;
        }
        // Remembers where the modifiers begin. The skipping loop tests for the terminator itself,
        // because strchr would also match it and run past the end.
        const char* after_percent = ++p;
        while (*p && std::strchr(kPrintfSkipped, *p)) ++p;
        if (!*p) {
            // A format ending in modifiers, such as "%5", prints a bare percent sign; one ending
            // in "%" alone prints nothing for it.
            if (p != after_percent) psp_log_putc('%');
            break;
        }
        const char letter = *p++;
        if (letter == '%') {
            psp_log_putc('%');
        } else if (letter == 'c') {
            psp_log_putc((int)(printf_arg(++k) & 0xFF));
        } else if (letter == 's') {
            // The argument is consumed even when the pointer is null and nothing is printed, so
            // later conversions stay in step.
            const uint32_t text_address = printf_arg(++k);
            if (text_address) {
                char text[256];
                psp_log_puts(psp_str(text_address, text, sizeof text));
            }
        } else if (const PrintfConversion* c = find_conversion(letter)) {
            const uint32_t value = printf_arg(++k);
            char out[16];
            if (c->is_signed) std::snprintf(out, sizeof out, c->host_format, (int)value);
            else std::snprintf(out, sizeof out, c->host_format, value);
            psp_log_puts(out);
        } else {
            // An unknown letter is echoed with its percent sign and consumes no argument; skipped
            // modifiers are lost, so "%5q" prints "%q".
            psp_log_putc('%');
            psp_log_putc((unsigned char)letter);
        }
    }
    psp_cpu.gpr[PSP_V0] = 0;
}
