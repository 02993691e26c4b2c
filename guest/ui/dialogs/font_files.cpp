// Fonts of the cache: the record's set-up and teardown, its glyph pages in
// the file cache and its glyph-table files in the file manager.
#include "guest/ui/dialogs/dialogs.h"
#include "guest/files/cache/exports.h"
#include "guest/files/manager/exports.h"
#include "guest/inline/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/text/exports.h"

namespace {

// Returned in v0 by psp_func_000064AC when an array is full. It can't be mistaken for a page
// index, since a real one is below FONT_MAX_PAGES (10).
constexpr uint32_t kNoPage = 0xFFFFFFFF;

// Request glyph table / glyph metrics: one definition, a row each.
struct FontFile {
    uint32_t fn;
    uint32_t request;   // offset of the request hash
    uint32_t requested; // flag set once asked for
    // Picks the extra steps of the metrics row: the check for a missing name, and
    // FONT_METRICS_FILE set before the file is opened.
    bool metrics;
};
// The first value has to match the psp_func that passes the row, because it identifies the caller
// at every call site in request_file.
constexpr FontFile kTableFile = {0x65D0, FONT_TABLE_REQUEST, FONT_TABLE_REQUESTED, false};
constexpr FontFile kMetricsFile = {0x6700, FONT_METRICS_REQUEST, FONT_METRICS_REQUESTED, true};

// True means the call unwound. The caller must then return at once and leave the registers as they
// are.
bool set_flags(uint32_t font, uint32_t mask, uint32_t on, uint32_t fn, uint32_t site) {
    return psp_call_site(inlined::SET_FLAGS32, fn, site, {font + FONT_FLAGS, mask, on, 0, 0});
}

// The arguments and ra are copied to locals first, because the calls below load their own
// arguments into the same registers. The result in v0 is the request word stored in the record.
void request_file(const FontFile& f) {
    const uint32_t font = psp_cpu.gpr[PSP_A0], name = psp_cpu.gpr[PSP_A1], archive = psp_cpu.gpr[PSP_A2];
    const uint32_t ra = psp_cpu.gpr[PSP_RA];
    if (f.metrics) {
        // Without a name there is no file to wait for: the font keeps no
        // metrics and its load step never takes a metrics file.
        if (name == 0) {
            ui_guard(UI_GUARD_NO_NAME, "a glyph-metrics request without a name");
            // The answer is whatever request word the record already holds, 0 after construction.
            // Neither metrics flag has been set at this point.
            psp_cpu.gpr[PSP_V0] = psp_read32(font + f.request);
            psp_return();
            return;
        }
        if (set_flags(font, FONT_METRICS_FILE, 1, f.fn, 1)) return;
    }
    // One local serves both the enter and the leave, so the two stay paired. With 0xFFFF both are
    // skipped.
    const uint32_t arena = psp_read16(font + FONT_ARENA);
    if (ui_enter(arena, f.fn, 2)) return;
    // An archive hash of 0 means the name is opened as a path. The two calls order their arguments
    // differently: the arena comes fourth for a member and third for a path.
    if (archive != 0) {
        if (psp_call_site(files_manager::OPEN_MEMBER, f.fn, 3,
                          {files_manager::globals::FILE_MANAGER, name, archive, arena, 0}))
            return;
    } else {
        if (psp_call_site(files_manager::OPEN_PATH, f.fn, 4, {files_manager::globals::FILE_MANAGER, name, arena, 0, 0}))
            return;
    }
    // Stored before the next call, which may replace v0. For the same reason the return value is
    // read back from the record at the end.
    psp_write32(font + f.request, psp_v0());
    if (set_flags(font, f.requested, 1, f.fn, 5)) return;
    if (ui_leave_arena(arena, f.fn, 6)) return;
    psp_cpu.gpr[PSP_V0] = psp_read32(font + f.request);
    psp_return_to(ra);
}

// Close glyph-table / glyph-metrics request: a row each.
void close_request(uint32_t fn, uint32_t pair) {
    // `pair` is the offset of a request word with its data word 4 bytes on: 160 and 164 for the
    // table, 168 and 172 for the metrics. A zero data word means nothing is closed here and the
    // request word stays.
    const uint32_t font = psp_cpu.gpr[PSP_A0];
    const uint32_t ra = psp_cpu.gpr[PSP_RA];
    if (psp_read32(font + pair + 4) == 0) { psp_return(); return; }
    if (psp_call_site(files_manager::CLOSE, fn, 1,
                      {files_manager::globals::FILE_MANAGER, psp_read32(font + pair), 0, 0, 0}))
        return;
    // Zeroing both words turns a second close into an early return.
    if (psp_call_fn_site(psp_func_0000623C, fn, 2, {font, font + pair, 0, 0, 0})) return;
    psp_return_to(ra);
}

// The destructor's frame: s0 the record, s1 the flags, s2 the next object.
constexpr uint32_t kDtorFrame = 16;

} // namespace

// Add glyph page. Its 16-byte frame holds the page entry at +0, the name
// hash at +8 and ra at +12. The arrays hold ten pages: an eleventh is
// refused before anything is taken, and gives no page index.
void psp_func_000064AC() {
    constexpr uint32_t fn = 0x64AC;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t font = r[PSP_A0], name = r[PSP_A1], archive = r[PSP_A2];
    const uint32_t ra = r[PSP_RA];
    // Read before the push, so it is the position the new name takes: with three names held, the
    // page gets index 3.
    const uint32_t index = psp_read32(font + FONT_PAGE_NAME_COUNT);
    // Names and pages are separate arrays in the record, so each count is checked. Ten 4-byte
    // names fill +32 to +71 and ten 8-byte pages fill +76 to +155; one more of either would run
    // into the count behind it.
    if (index >= FONT_MAX_PAGES || psp_read32(font + FONT_PAGE_COUNT) >= FONT_MAX_PAGES) {
        ui_guard(UI_GUARD_PAGES_FULL, "an eleventh glyph page");
        r[PSP_V0] = kNoPage;
        psp_return();
        return;
    }
    // Lowered only after the refusal above, which therefore has no stack to restore.
    r[PSP_SP] -= 16;
    const uint32_t sp = r[PSP_SP];
    psp_write32(sp + 12, ra);
    if (psp_call_site(sys::NAME_HASH, fn, 1, {name, 0xFFFFFFFF, 0, 0, 0})) return;
    // The push is given an address, not a value, so the hash has to lie in guest memory.
    psp_write32(sp + 8, psp_v0());
    if (psp_call_site(inlined::FONT_PAGE_NAMES_PUSH, fn, 2, {font + FONT_PAGE_NAMES, sp + 8, 0, 0, 0})) return;
    const uint32_t arena = psp_read16(font + FONT_ARENA);
    if (ui_enter(arena, fn, 3)) return;
    // Clears both words of the page entry in the frame. Only the first is filled below, so the
    // entry is pushed with a zero second word.
    if (psp_call_fn_site(psp_func_0000623C, fn, 4, {font, sp, 0, 0, 0})) return;
    if (psp_call_site(files_cache::GET_BY_NAME, fn, 5, {files_cache::globals::FILE_CACHE, name, archive, 0, 0})) return;
    const uint32_t key = psp_v0();
    psp_write32(sp, key);
    if (psp_call_site(inlined::FONT_PAGES_PUSH, fn, 6, {font + FONT_PAGES, sp, 0, 0, 0})) return;
    if (set_flags(font, FONT_PAGES_PENDING, 1, fn, 7)) return;
    if (psp_call_site(files_cache::SET_KEEP, fn, 8, {files_cache::globals::FILE_CACHE, key, 1, 0, 0})) return;
    if (ui_leave_arena(arena, fn, 9)) return;
    r[PSP_SP] = sp + 16;
    r[PSP_V0] = index;
    psp_return_to(ra);
}

void psp_func_000065D0() { request_file(kTableFile); }
void psp_func_00006700() { request_file(kMetricsFile); }

// Frees the glyph table, then resets the count fields that describe it. The pointer is zeroed
// after the delete, so a repeated call does not free the table twice.
void psp_func_000067F4() {
    constexpr uint32_t fn = 0x67F4;
    const uint32_t font = psp_cpu.gpr[PSP_A0];
    const uint32_t ra = psp_cpu.gpr[PSP_RA];
    const uint32_t table = psp_read32(font + FONT_GLYPH_TABLE);
    if (table != 0) {
        if (psp_call_site(sys::HEAP_DELETE, fn, 1, {sys::globals::HEAP, table, 0, 0, 0})) return;
        psp_write32(font + FONT_GLYPH_TABLE, 0);
    }
    if (psp_call_fn_site(psp_func_00006248, fn, 2, {font, font + FONT_GLYPH_COUNT, 0, 0, 0})) return;
    psp_return_to(ra);
}

void psp_func_0000684C() { close_request(0x684C, FONT_TABLE_REQUEST); }
void psp_func_00006890() { close_request(0x6890, FONT_METRICS_REQUEST); }

// Releases every page by the key in the first word of its 8-byte entry; entry 2 lies at 76 + 16 =
// 92. The loop zeroes entries but leaves the count, its own bound, to the clear that follows.
void psp_func_000068D4() {
    constexpr uint32_t fn = 0x68D4;
    const uint32_t font = psp_cpu.gpr[PSP_A0];
    const uint32_t ra = psp_cpu.gpr[PSP_RA];
    for (uint32_t i = 0; i < psp_read32(font + FONT_PAGE_COUNT); ++i) {
        const uint32_t entry = font + FONT_PAGES + 8 * i;
        if (psp_call_site(files_cache::RELEASE, fn, 1, {files_cache::globals::FILE_CACHE, psp_read32(entry), 0, 0, 0}))
            return;
        if (psp_call_fn_site(psp_func_0000623C, fn, 2, {font, entry, 0, 0, 0})) return;
        psp_preempt_check();
    }
    if (psp_call_site(inlined::FONT_PAGES_CLEAR, fn, 3, {font + FONT_PAGES, 0, 0, 0, 0})) return;
    psp_return_to(ra);
}
UI_PIECE(00006914)

void psp_func_0000696C() {
    constexpr uint32_t fn = 0x696C;
    const uint32_t font = psp_cpu.gpr[PSP_A0];
    const uint32_t ra = psp_cpu.gpr[PSP_RA];
    if (psp_call_fn_site(psp_func_000067F4, fn, 1, {font, 0, 0, 0, 0})) return;
    if (psp_call_fn_site(psp_func_0000684C, fn, 2, {font, 0, 0, 0, 0})) return;
    if (psp_call_fn_site(psp_func_00006890, fn, 3, {font, 0, 0, 0, 0})) return;
    for (uint32_t obj = psp_read32(font + FONT_TEXTS + inlined::linked_list::HEAD); obj != 0;) {
        // Taken before the object is destroyed, as its link can't be relied on afterwards.
        const uint32_t next = psp_read32(obj + ui_text::text_object::NEXT);
        if (psp_call_fn_site(psp_func_0000630C, fn, 4, {font, obj, 0, 0, 0})) return;
        obj = next;
        psp_preempt_check();
    }
    if (psp_call_site(inlined::FONT_TEXTS_INIT, fn, 5, {font + FONT_TEXTS, 0, 0, 0, 0})) return;
    if (psp_call_fn_site(psp_func_000068D4, fn, 6, {font, 0, 0, 0, 0})) return;
    psp_return_to(ra);
}
UI_PIECE(000069AC)

// Construct. The 16-byte frame keeps ra at +12; the last step, 0x62E8,
// clears the text slots and leaves through this frame.
void psp_func_0000625C() {
    constexpr uint32_t fn = 0x625C;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t f = r[PSP_A0];
    r[PSP_SP] -= 16;
    psp_write32(r[PSP_SP] + 12, r[PSP_RA]);
    psp_write32(f + FONT_KEY, 0);
    psp_write32(f + FONT_NEXT, 0);
    if (psp_call_site(inlined::STORE_ZERO_WORD, fn, 1, {f + FONT_FLAGS, 0, 0, 0, 0})) return;
    // No arena yet: ui_enter and ui_leave_arena do nothing for this font until an id is stored.
    psp_write16(f + FONT_ARENA, UI_NO_ARENA);
    for (uint32_t off = 0; off < 16; off += 4) psp_write32(f + FONT_TEXTS + off, 0);
    psp_write32(f + FONT_PAGE_NAME_COUNT, 0);
    psp_write32(f + FONT_PAGE_COUNT, 0);
    psp_write32(f + FONT_GLYPH_TABLE, 0);
    psp_write32(f + FONT_SYMBOL_PAGE, 0);
    if (psp_call_site(inlined::FONT_PAGE_NAMES_CLEAR, fn, 2, {f + FONT_PAGE_NAMES, 0, 0, 0, 0})) return;
    if (psp_call_site(inlined::FONT_PAGES_CLEAR, fn, 3, {f + FONT_PAGES, 0, 0, 0, 0})) return;
    // Offsets 160, 168 and 176. Each pair is 8 bytes, so the last ends at 184, where the glyph
    // count starts.
    static constexpr uint32_t kPairs[3] = {FONT_TABLE_REQUEST, FONT_METRICS_REQUEST, FONT_AUX_REQUEST};
    for (uint32_t k = 0; k < 3; ++k) {
        if (psp_call_fn_site(psp_func_0000623C, fn, 4 + k, {f, f + kPairs[k], 0, 0, 0})) return;
    }
    if (psp_call_fn_site(psp_func_00006248, fn, 7, {f, f + FONT_GLYPH_COUNT, 0, 0, 0})) return;
    // The record goes in a0 for the slot loop and again in a2, which psp_func_000062E8 returns as
    // the constructor's v0. ra is not restored here, because that function does it.
    psp_set_arg_list({f, 0, f, 0, 0});
    psp_func_000062E8();
}

// a0 the record, a2 what to return; inside the constructor's frame.
void psp_func_000062E8() {
    uint32_t* r = psp_cpu.gpr;
    for (uint32_t k = 0; k < FONT_SLOT_COUNT; ++k) {
        psp_write32(r[PSP_A0] + FONT_SLOTS + 4 * k, 0);
        psp_preempt_check();
    }
    r[PSP_V0] = r[PSP_A2];
    // Has to be read before the stack pointer moves back up, since the offset counts from the
    // lowered one.
    r[PSP_RA] = psp_read32(r[PSP_SP] + 12);
    r[PSP_SP] += 16;
    psp_return();
}

// Takes the address of the pair in a1 and ignores a0. It serves file requests and page entries
// alike, both being two words.
void psp_func_0000623C() {
    const uint32_t pair = psp_cpu.gpr[PSP_A1];
    psp_write32(pair, 0);
    psp_write32(pair + 4, 0);
    psp_return();
}

// Callers pass the address of FONT_GLYPH_COUNT (184), so this sets the count to 0, FONT_CELLS
// (188) to 16 and FONT_BYTE_ORDER (190) to 0. The glyph table pointer at 192 is not touched.
void psp_func_00006248() {
    const uint32_t at = psp_cpu.gpr[PSP_A1];
    psp_write32(at, 0);
    psp_write16(at + 4, 16);
    psp_write16(at + 6, 0);
    psp_return();
}

void psp_func_0000630C() {
    constexpr uint32_t fn = 0x630C;
    const uint32_t font = psp_cpu.gpr[PSP_A0], obj = psp_cpu.gpr[PSP_A1];
    const uint32_t ra = psp_cpu.gpr[PSP_RA];
    if (obj == 0) { psp_return(); return; }
    // Unlinked first, so the list never leads to a destroyed object.
    if (psp_call_site(inlined::FONT_TEXTS_REMOVE, fn, 1, {font + FONT_TEXTS, obj, 0, 0, 0})) return;
    if (psp_call_site(ui_text::DESTROY, fn, 2, {obj, 3, 0, 0, 0})) return;
    psp_return_to(ra);
}

namespace {

// Destroy: s0 the record, s1 the flags, s2 the next object; frame of 16
// bytes with s0-s2 at +0 and ra at +12.
void destroy_body(uint32_t entry) {
    // Control runs from 0x6348 through the loop in psp_func_00006380 to 0x6398, all in one guest
    // frame: the first opens it, the last closes it. The glyph table and pages are not handled on
    // this path; psp_func_0000696C gives those up.
    constexpr uint32_t fn = 0x6398;
    uint32_t* r = psp_cpu.gpr;
    switch (entry) {
    case 0x6348:
        if (r[PSP_A0] == 0) { psp_return(); return; }
        // Saves the caller's s0 to s2 before they are overwritten below. The arguments must match
        // those of psp_frame_leave.
        psp_frame_enter(kDtorFrame, 3, 0, 12);
        r[PSP_S0] = r[PSP_A0];
        r[PSP_S1] = r[PSP_A1];
        r[PSP_A1] = psp_read32(r[PSP_S0] + FONT_TEXTS + inlined::linked_list::HEAD);
        psp_func_00006380();
        return;
    case 0x6398: {
        static constexpr uint32_t kRequests[3] = {FONT_TABLE_REQUEST, FONT_METRICS_REQUEST, FONT_AUX_REQUEST};
        for (uint32_t k = 0; k < 3; ++k) {
            psp_set_arg_list({files_manager::globals::FILE_MANAGER, psp_read32(r[PSP_S0] + kRequests[k]), 0, 0, 0});
            // Only a request the file manager still lists is closed. The call sites number 1, 3, 5
            // for this check and 2, 4, 6 for the close, which leaves 7 for the delete.
            if (psp_call_site(files_manager::IS_LISTED, fn, 1 + 2 * k)) return;
            if (psp_v0() != 0) {
                psp_set_arg_list({files_manager::globals::FILE_MANAGER, psp_read32(r[PSP_S0] + kRequests[k]), 0, 0, 0});
                if (psp_call_site(files_manager::CLOSE, fn, 2 + 2 * k)) return;
            }
        }
        // Bit 0 alone decides: flags 1 or 3 free the record, 0 or 2 leave its memory to the
        // caller. This comes before the frame is left, while s0 still holds the record.
        if (r[PSP_S1] & 1) {
            if (psp_call_site(sys::HEAP_DELETE, fn, 7, {sys::globals::HEAP, r[PSP_S0], 0, 0, 0})) return;
        }
        psp_frame_leave(kDtorFrame, 3, 0, 12);
        psp_return();
        return;
    }
    default: psp_unresumable_entry(entry);
    }
}

} // namespace

void psp_func_00006348() { destroy_body(0x6348); }
void psp_at_00006398() { destroy_body(0x6398); }

// The destructor's text-object loop: a1 the object, s0 the record.
void psp_func_00006380() {
    constexpr uint32_t fn = 0x6380;
    uint32_t* r = psp_cpu.gpr;
    while (r[PSP_A1] != 0) {
        // The next object is kept in s2, a register preserved across calls, and read before this
        // one is destroyed.
        r[PSP_S2] = psp_read32(r[PSP_A1] + ui_text::text_object::NEXT);
        r[PSP_A0] = r[PSP_S0];
        if (psp_call_fn_site(psp_func_0000630C, fn, 1)) return;
        r[PSP_A1] = r[PSP_S2];
        psp_preempt_check();
    }
    // Reached with an empty list too, so the file requests are dealt with and the frame is left in
    // every case that does not unwind.
    psp_at_00006398();
}
