// The font load step (pages, glyph-table files, the glyph table with its
// section indexes) and the font's ten text slots.
#include "guest/ui/dialogs/dialogs.h"
#include "guest/files/manager/exports.h"
#include "guest/inline/exports.h"
#include "guest/system/exports.h"

#include <algorithm>

namespace {

// Brings a font from started file requests to a finished glyph table, over as many calls as the
// loading takes. The step psp_func_00006E44 answers 1 while a glyph page or file is still loading
// and 0 when it has nothing left to wait for. Its progress lives in the font record (flags,
// requests, table pointer), so a caller repeats the same call until it gets 0. A true result from
// a call helper is an unwind, and the step then returns at once without setting an answer. The two
// short functions at the end write and read the font's text slots.
constexpr uint32_t fn = 0x6E44;

// True while a page key is in the file cache's load table with state 0.
bool page_pending(uint32_t key, int32_t count) {
    // A key that is not in the load table counts as not pending, so it does not hold the font
    // back. The first entry with the key decides.
    for (int32_t e = 0; e < count; ++e) {
        const uint32_t at = files_cache::globals::FILE_CACHE_LOADS + 8 * (uint32_t)e;
        if (psp_read32(at) == key) return psp_read8(at + 4) == 0;
        psp_preempt_check();
    }
    return false;
}

// The status of a request; true when it is still loading (or an unwind).
bool loading(uint32_t request, uint32_t site, bool* unwound) {
    psp_set_arg_list({files_manager::globals::FILE_MANAGER, request, 0, 0, 0});
    *unwound = psp_call_site(files_manager::STATUS_OR_READY, fn, site);
    // V0 is read only after a call that came back normally. Status 0 means still loading, and any
    // other value ends the wait.
    return *unwound || psp_v0() == 0;
}

bool fetch(uint32_t request, uint32_t site) {
    return psp_call_site(files_manager::DATA, fn, site, {files_manager::globals::FILE_MANAGER, request, 0, 0, 0});
}

// Step 9: the flags cleared, both requests closed.
bool finish(uint32_t font) {
    psp_set_arg_list({font + FONT_FLAGS, FONT_TABLE_REQUESTED | FONT_METRICS_REQUESTED, 0, 0, 0});
    if (psp_call_site(inlined::SET_FLAGS32, fn, 20)) return true;
    if (psp_call_fn_site(psp_func_0000684C, fn, 21, {font, 0, 0, 0, 0})) return true;
    return psp_call_fn_site(psp_func_00006890, fn, 22, {font, 0, 0, 0, 0});
}

} // namespace

// The glyph table is built only inside both files' data (their sizes from
// the file manager): a count past the codes or metrics there is cut to
// them. A file without data, or a table that does not fit, leaves a font
// without glyphs, which is complete: the step answers 0.
void psp_func_00006E44() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t font = r[PSP_A0];
    // Nested calls use the same register file, so the font and the return address are kept in
    // locals before the first of them.
    const uint32_t ra = r[PSP_RA];
    auto answer = [&](uint32_t v) {
        r[PSP_V0] = v;
        psp_return_to(ra);
    };
    uint32_t flags = psp_read32(font + FONT_FLAGS);
    if (flags & FONT_PAGES_PENDING) {
        const int32_t count = (int32_t)psp_read32(files_cache::globals::FILE_CACHE_LOAD_COUNT);
        // One pending page is enough to answer 1. The next call starts again from the first page,
        // and the flag is cleared only after a pass that finds none pending.
        for (uint32_t i = 0; i < psp_read32(font + FONT_PAGE_COUNT); ++i) {
            if (page_pending(psp_read32(font + FONT_PAGES + 8 * i), count)) {
                answer(1);
                return;
            }
            psp_preempt_check();
        }
        if (psp_call_site(inlined::SET_FLAGS32, fn, 1, {font + FONT_FLAGS, FONT_PAGES_PENDING, 0, 0, 0})) return;
    }
    bool unwound = false;
    if (loading(psp_read32(font + FONT_TABLE_REQUEST), 2, &unwound)) {
        if (!unwound) answer(1);
        return;
    }
    // Read again because the page step above may have changed the flags.
    flags = psp_read32(font + FONT_FLAGS);
    const bool metrics = (flags & FONT_METRICS_FILE) != 0;
    if (metrics && loading(psp_read32(font + FONT_METRICS_REQUEST), 3, &unwound)) {
        if (!unwound) answer(1);
        return;
    }
    // A table from an earlier call is kept, so polling a finished font neither allocates nor reads
    // the files again.
    if (psp_read32(font + FONT_GLYPH_TABLE) != 0) {
        answer(0);
        return;
    }
    if (fetch(psp_read32(font + FONT_TABLE_REQUEST), 4)) return;
    const uint32_t d = psp_v0();
    psp_write32(font + FONT_TABLE_DATA, d);
    uint32_t m = 0;
    if (metrics) {
        if (fetch(psp_read32(font + FONT_METRICS_REQUEST), 5)) return;
        m = psp_v0();
        psp_write32(font + FONT_METRICS_DATA, m);
    }
    // Room in the files, counted in glyphs.
    uint64_t room = 0;
    if (d != 0 && (!metrics || m != 0)) {
        if (psp_call_site(files_manager::SIZE, fn, 6,
                          {files_manager::globals::FILE_MANAGER, psp_read32(font + FONT_TABLE_REQUEST), 0, 0, 0}))
            return;
        const uint32_t size = psp_v0();
        // The table file is an 8-byte header and then 2 bytes for each glyph: 208 bytes have room
        // for 100.
        room = size >= 8 ? (size - 8) / 2 : 0;
        if (size < 8) room = UINT64_MAX; // no header at all: no glyphs
        if (metrics && room != UINT64_MAX) {
            psp_set_arg_list({files_manager::globals::FILE_MANAGER, psp_read32(font + FONT_METRICS_REQUEST), 0, 0, 0});
            if (psp_call_site(files_manager::SIZE, fn, 7)) return;
            const uint32_t msize = psp_v0();
            // The metrics file has the same header size but 4 bytes for each glyph: 328 bytes have
            // room for 80, which then replaces the 100 above. A file shorter than its header gives
            // room 0, which cuts the count to 0 and is not the no-data mark UINT64_MAX.
            const uint64_t mroom = msize >= 8 ? (msize - 8) / 4 : 0;
            if (mroom < room) room = mroom;
        }
    } else {
        room = UINT64_MAX;
    }
    if (room == UINT64_MAX) {
        ui_guard(UI_GUARD_GLYPH_FILES, "a font's glyph-table or metrics file is missing");
        psp_write32(font + FONT_GLYPH_COUNT, 0);
        if (finish(font)) return;
        answer(0);
        return;
    }
    // The header.
    uint32_t count, cells, order;
    // Zero reads the same in both byte orders, so this halfword can be tested before the order is
    // known. Any other value means that the three header fields have to be swapped.
    if (psp_read16(d + 6) == 0) {
        count = psp_read32(d);
        cells = psp_read16(d + 4);
        order = 0;
    } else {
        if (psp_call_site(inlined::BYTE_SWAP32_A, fn, 8, {psp_read32(d), 0, 0, 0, 0})) return;
        count = psp_v0();
        if (psp_call_site(inlined::BYTE_SWAP16, fn, 9, {psp_read16(d + 4), 0, 0, 0, 0})) return;
        cells = psp_v0();
        if (psp_call_site(inlined::BYTE_SWAP16, fn, 10, {psp_read16(d + 6), 0, 0, 0, 0})) return;
        order = psp_v0();
    }
    // The count comes from the file, so it is held to the room found above. The second test keeps
    // count * GLYPH_SIZE within 32 bits, or the allocation below would wrap to a small size while
    // the loop still wrote count entries.
    if (count > room || (uint64_t)count * GLYPH_SIZE > 0xFFFFFFFFu) {
        ui_guard(UI_GUARD_GLYPH_FILES, "a glyph count past its files");
        count = (uint32_t)std::min<uint64_t>(room, 0xFFFFFFFFu / GLYPH_SIZE);
    }
    psp_write32(font + FONT_GLYPH_COUNT, count);
    psp_write16(font + FONT_CELLS, cells);
    psp_write16(font + FONT_BYTE_ORDER, order);
    const uint32_t arena = psp_read16(font + FONT_ARENA);
    // The font's arena is entered just for this allocation and left again before the result is
    // tested, so the failure path leaves it too.
    if (ui_enter(arena, fn, 11)) return;
    if (psp_call_site(sys::HEAP_ALLOC, fn, 12, {sys::globals::HEAP, count * GLYPH_SIZE, 0, 0, 0})) return;
    const uint32_t table = psp_v0();
    psp_write32(font + FONT_GLYPH_TABLE, table);
    if (ui_leave_arena(arena, fn, 13)) return;
    // In the glyph loop 0 means that a section has no first entry yet, so the fields must be
    // cleared before it. Clearing them ahead of the table test also leaves no old indexes in a
    // font whose allocation failed.
    for (uint32_t off = FONT_HIRAGANA; off <= FONT_FALLBACK; off += 4) psp_write32(font + off, 0);
    if (table == 0) {
        if (count != 0) ui_guard(UI_GUARD_GLYPH_ALLOC, "a glyph table did not fit");
        psp_write32(font + FONT_GLYPH_COUNT, 0);
        if (finish(font)) return;
        answer(0);
        return;
    }
    // The glyph loop.
    struct Section {
        uint32_t field, low, high;
    };
    // A glyph fills at most one field, the first in this order that is still 0 and whose range
    // holds its code. 0xFFE1 stands first because it also lies in the kanji and full-width ranges.
    // With 0x4E00 at entry 300 and 0x4E8C at 301, the kanji field takes 300 and entry 301 changes
    // nothing. ui_glyph_lookup adds code offsets to the kana and full-width indexes: with 0x3041
    // at entry 100 it reads 0x3045 from entry 104.
    static constexpr Section kSections[5] = {
        {FONT_FALLBACK, 0xFFE1, 0xFFE1}, {FONT_HIRAGANA, 0x3041, 0x3041}, {FONT_KATAKANA, 0x30A1, 0x30A1},
        {FONT_KANJI, 0x4E00, 0xFFFF},    {FONT_FULLWIDTH, 0xFF01, 0xFFFF},
    };
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t e = table + GLYPH_SIZE * i;
        const uint32_t u = psp_read16(d + 8 + 2 * i);
        psp_write16(e + GLYPH_CODE, u);
        for (const Section& s : kSections) {
            if (psp_read32(font + s.field) == 0 && u >= s.low && u <= s.high) {
                psp_write32(font + s.field, i);
                break;
            }
        }
        psp_write32(e + GLYPH_INDEX, i);
        if (metrics) {
            // For glyph 3 the x is at m + 20 and the width at m + 22.
            psp_write16(e + GLYPH_X, psp_read16(m + 8 + 4 * i));
            psp_write16(e + GLYPH_WIDTH, psp_read16(m + 10 + 4 * i));
        } else {
            psp_write16(e + GLYPH_X, 0);
            psp_write16(e + GLYPH_WIDTH, 0);
        }
        psp_preempt_check();
    }
    // The requests are closed only now because the loop reads through d and m, which point into
    // the files' data.
    if (finish(font)) return;
    answer(0);
}
UI_FONT_LOAD_PIECES(UI_PIECE)

// The ten slots: a k of 10 or more, taken unsigned, names no slot.
void psp_func_00006AF0() {
    const uint32_t font = psp_cpu.gpr[PSP_A0], k = psp_cpu.gpr[PSP_A1];
    if (k >= FONT_SLOT_COUNT) {
        ui_guard(UI_GUARD_SLOT, "a text slot of 10 or more");
    } else {
        psp_write32(font + FONT_SLOTS + 4 * k, psp_cpu.gpr[PSP_A2]);
    }
    psp_return();
}

// An index outside the slots reads slot 9 and logs nothing, so 12 and -1 both give slot 9, while
// the store above drops them.
void psp_func_00006B00() {
    const uint32_t font = psp_cpu.gpr[PSP_A0];
    uint32_t k = psp_cpu.gpr[PSP_A1];
    if (k >= FONT_SLOT_COUNT) k = 9;
    psp_cpu.gpr[PSP_V0] = psp_read32(font + FONT_SLOTS + 4 * k);
    psp_return();
}
