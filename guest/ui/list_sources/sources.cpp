// List sources 1 to 4: creation with the picture file request, the status
// of that file, binding entries to the elements the page focused and
// showing record ids (looked up at once, or deferred behind a placeholder
// picture until the page's image loader fetches them).
#include "guest/ui/list_sources/list_sources.h"
#include "guest/crt/exports.h"
#include "guest/data/tables/exports.h"
#include "guest/files/cache/exports.h"
#include "guest/files/manager/exports.h"
#include "guest/inline/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/layers/exports.h"

namespace {

// Carries sources 1 to 4 through one life cycle. Creation allocates a block, requests the picture
// file and sets LS_STATE to 1; status moves it to 2 once the file is ready. Binding stores the
// focused element with its part numbers, and show later turns record ids into pictures for those
// elements, either by a query at once or by storing the id, setting LS_DELAY and using a
// placeholder. Sources 2 to 4 share one path driven by LS_MEMBERS, while source 1 has paired
// entries with their own bind and show. A helper that returns true has unwound, and its caller
// must return at once.
constexpr uint32_t kPairedPlaceholderA = 0x06B03B1B, kPairedPlaceholderB = 0x06BE529C;
// Source 4 uses the first for id 0 and the second for ids from 5000 up. The preset list at 0x434A4
// produces both: 0 when the progress flag is not set, 5000 for a table byte of 0 or above 86.
constexpr uint32_t kSource4Empty = 0x72CD152A, kSource4Beyond = 0xEED3B0BB;

// The create shared by all four sources; `entries` = 0 builds the paired
// entries of source 1. True on unwind.
bool create(uint32_t page, uint32_t slot, uint32_t size, uint32_t name, uint32_t entries, uint32_t fn) {
    // A filled slot ends the call here, so creating twice neither loses the first block nor
    // requests the file again.
    if (psp_read32(page + slot) != 0) return false;
    if (psp_call_site(sys::HEAP_ALLOC, fn, 1, {sys::globals::HEAP, size, 0, 0, 0, 0})) return true;
    const uint32_t s = psp_v0();
    if (s != 0) {
        psp_write16(s + LS_ARENA_ID, LS_SOURCE_ARENA);
        for (uint32_t off : {LS_STATE, LS_FILE, LS_REQUESTED_FLAG, LS_BUSY}) psp_write32(s + off, 0);
        psp_write16(s + LS_DELAY, 0);
        psp_write16(s + LS_COUNTER, 0);
        // 0x48 bytes are 18 words, enough for the 18 entries of source 4, the longest list; the
        // shorter sources clear the same amount.
        const uint32_t clears[6][2] = {{LS_REQUESTED, 0x48}, {LS_LOADING, 0x48}, {LS_ARCHIVE, 0x48},
                                       {LS_LOADED, 0x48},    {LS_LOAD_STATE, 0x12}, {LS_PICTURE_KEY, 0x48}};
        // The six clears take call sites 2 to 7, then the constructor takes 8 or the four array
        // clears 8 to 11, which keeps them apart from the fixed numbers from 12 on.
        uint32_t site = 2;
        for (const auto& c : clears)
            if (psp_call_fn_site(psp_import_000E4838, fn, site++, {s + c[0], 0, c[1], 0, 0, 0})) return true;
        if (entries == 0) {
            psp_set_arg_list({s + LS_ENTRIES, PAIRED_ENTRIES, PE_SIZE, inlined::LIST_SOURCE_RECORD_CTOR, 0, 0});
            if (psp_call_site(crt::ARRAY_CONSTRUCT, fn, site)) return true;
        } else {
            const uint32_t arrays[4][2] = {{LS_ENTRIES, 4 * entries}, {ls_elements(entries), 4 * entries},
                                           {ls_parts(entries), 2 * entries}, {ls_pictures(entries), 4 * entries}};
            for (const auto& c : arrays)
                if (psp_call_fn_site(psp_import_000E4838, fn, site++, {s + c[0], 0, c[1], 0, 0, 0})) return true;
        }
    }
    // Written even after a failed allocation: the slot then holds 0, status keeps answering 1, and
    // bind and show return without effect.
    psp_write32(page + slot, s);
    if (s == 0) return false;
    if (ls_scene_archive(fn, 12)) return true;
    const uint32_t archive = psp_v0();
    if (ls_enter_arena(page, fn, 13)) return true;
    const uint32_t arena = psp_read16(s + LS_ARENA_ID);
    if (archive == 0)
        psp_set_arg_list({files_manager::globals::FILE_MANAGER, name, arena, 0, 0, 0});
    else
        psp_set_arg_list({files_manager::globals::FILE_MANAGER, name, archive, arena, 0, 0});
    if (psp_call_site(archive == 0 ? files_manager::OPEN_ARCHIVE : files_manager::OPEN_ARCHIVE_MEMBER, fn,
                      14)) return true;
    psp_write32(s + LS_FILE, psp_v0());
    if (ls_leave_arena(page, fn, 15)) return true;
    // Set after LS_FILE is stored, because status hands LS_FILE to the file manager whenever it
    // finds state 1.
    psp_write32(s + LS_STATE, 1);
    return false;
}

// Status: 0 once the picture file is loaded, else 1 (also without a source).
bool status(uint32_t page, uint32_t slot, uint32_t fn, uint32_t* result) {
    *result = 1;
    const uint32_t s = psp_read32(page + slot);
    if (s == 0) return false;
    if (psp_read32(s + LS_STATE) == 1) {
        if (psp_call_site(files_manager::STATUS_OR_READY, fn, 1,
                          {files_manager::globals::FILE_MANAGER, psp_read32(s + LS_FILE), 0, 0, 0, 0}))
            return true;
        if (psp_v0() == 0) return false;
        psp_write32(s + LS_STATE, 2);
    }
    *result = psp_read32(s + LS_STATE) == 2 ? 0 : 1;
    return false;
}

// The comparison is unsigned, so a negative 16-bit index, sign-extended to a value such as
// 0xFFFFFFFF, is refused just like one that is too large.
bool index_ok(uint32_t i, uint32_t n) {
    if (i < n) return true;
    ls_guard(LS_GUARD_INDEX, "list entry index or count outside the source");
    return false;
}

// Releases the picture an entry showed: the FileCache reference unless the
// picture is still loading, then the entry's shared file when it holds one.
bool release_old(uint32_t s, uint32_t i, uint32_t old, bool shared, uint32_t fn, uint32_t site) {
    // With no old picture the shared file is not looked at either. One release can use both site
    // and site + 1, so callers must leave a gap of two between their site numbers.
    if (old == 0) return false;
    if (!ls_pending(old)) {
        if (psp_call_site(files_cache::RELEASE, fn, site, {files_cache::globals::FILE_CACHE, old, 0, 0, 0, 0}))
            return true;
    }
    if (shared && psp_read32(s + LS_LOADED + 4 * i) != 0) {
        psp_set_arg_list({data_tables::globals::GAME_DATABASE, psp_read32(s + LS_ARCHIVE + 4 * i), 0, 0, 0, 0});
        if (psp_call_site(data_tables::RELEASE_ARCHIVE, fn, site + 1)) return true;
        psp_write32(s + LS_ARCHIVE + 4 * i, 0);
    }
    return false;
}

// Show of sources 2 to 4 (member index m): v0 of source 4 = 1 drawn, 0 busy.
void show(uint32_t m) {
    const LsMember& lm = LS_MEMBERS[m];
    const uint32_t fn = lm.show;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], page = r[PSP_A0], ids = r[PSP_A1];
    const int32_t n = (int32_t)psp_s16(r[PSP_A2]);
    const uint32_t s = psp_read32(page + lm.slot);
    if (s == 0) { psp_return(); return; }
    // A count equal to the entry number is valid, hence the limit of entries + 1: source 4 accepts
    // 18, while 19 reports the guard and returns 0.
    if (n > (int32_t)lm.entries && !index_ok((uint32_t)n, lm.entries + 1)) {
        if (m == 2) r[PSP_V0] = 0;
        psp_return();
        return;
    }
    const uint32_t N = lm.entries;
    const uint32_t requests = s + LS_ENTRIES, pictures = s + ls_pictures(N);
    // Read once before the loop, so a deferral made for an early entry does not make the later
    // entries of this call busy. Only a delay left by an earlier show does that.
    const bool busy = (int16_t)psp_read16(s + LS_DELAY) > 0;
    for (int32_t k = 0; k < n; ++k) {
        const uint32_t i = (uint32_t)k;
        const uint32_t id = psp_read32(ids + 4 * i);
        // Source 4 defers 87 to 4999, the others 3001 and up. Id 100 is thus looked up at once in
        // source 2 but deferred in source 4.
        const bool deferred = m == 2 ? (id >= 87 && id < 5000) : id >= 3001;
        if (deferred) {
            psp_write32(s + LS_REQUESTED_FLAG, 1);
            psp_write32(s + LS_REQUESTED + 4 * i, id);
            psp_write16(s + LS_DELAY, LS_DEFER_FRAMES);
            // The id is already stored and the delay restarted, so a busy list still remembers the
            // newest request; only the picture swap is skipped.
            if (busy) continue;
            const uint32_t old = psp_read32(pictures + 4 * i);
            if (old == lm.placeholder) continue;
            if (release_old(s, i, old, true, fn, 1)) return;
            psp_write32(requests + 4 * i, psp_read32(s + LS_FILE));
            psp_write32(s + LS_LOADED + 4 * i, 0);
            psp_write32(pictures + 4 * i, lm.placeholder);
            continue;
        }
        if (busy) continue;
        uint32_t column = 1, word = 0x40;
        // The id range selects both the query and the word holding the picture. In source 2, id
        // 999 queries 0x13 and reads word 0x44, while id 1000 queries 0x14 and reads 0x48. Source
        // 4 keeps 1 and 0x40 for each id.
        if (m == 0) column = id < 1000 ? 0x13u : 0x14u, word = id < 1000 ? 0x44 : 0x48;
        if (m == 1) column = id < 1000 ? 0x13u : 0x14u, word = id < 1000 ? 0x18 : 0x1C;
        if (psp_call_site(data_tables::QUERY_RECORD, fn, 3, {data_tables::globals::GAME_DATABASE, column, id, 0, 0, 0}))
            return;
        if (m == 2) {
            psp_write32(requests + 4 * i, psp_read32(s + LS_FILE));
            psp_write32(s + LS_REQUESTED + 4 * i, 0);
        }
        if (release_old(s, i, psp_read32(pictures + 4 * i), true, fn, 4)) return;
        uint32_t picture;
        if (m == 2 && id == 0) picture = kSource4Empty;
        else if (m == 2 && id >= 5000) picture = kSource4Beyond;
        else picture = ls_record_word(word);
        if (m != 2) psp_write32(requests + 4 * i, psp_read32(s + LS_FILE));
        if (m != 1) psp_write32(s + LS_LOADED + 4 * i, 0);
        psp_write32(pictures + 4 * i, picture);
        psp_preempt_check();
    }
    if (busy) {
        if (m == 2) r[PSP_V0] = 0;
        psp_return_to(ra);
        return;
    }
    // The four arrays run in parallel, entry i giving element, part, picture and file, so the
    // first n entries must be bound before a show. Deferred entries go in with their placeholder.
    psp_set_arg_list({psp_read32(page + ui_windows::menu_page::MANAGER), (uint32_t)n, s + ls_elements(N),
                      s + ls_parts(N), pictures, requests});
    if (psp_call_site(ui_layers::SET_OBJECT_ROW_PICTURES, fn, 6)) return;
    if (m == 2) r[PSP_V0] = 1;
    psp_return_to(ra);
}

// ra is saved first because the guest calls inside create overwrite it. An unwind skips
// psp_return_to, so it is not turned into a normal return.
void member_create(uint32_t m) {
    const LsMember& lm = LS_MEMBERS[m];
    const uint32_t ra = psp_cpu.gpr[PSP_RA];
    if (create(psp_cpu.gpr[PSP_A0], lm.slot, ls_size(lm.entries), lm.name, lm.entries, lm.create)) return;
    psp_return_to(ra);
}

void member_status(uint32_t slot, uint32_t fn) {
    const uint32_t ra = psp_cpu.gpr[PSP_RA];
    uint32_t result = 1;
    if (status(psp_cpu.gpr[PSP_A0], slot, fn, &result)) return;
    ls_result(result, ra);
}

// Binds to the element focused at this moment, so the page must focus it first. A missing source
// or a refused index changes nothing and still returns normally.
void member_bind(uint32_t m) {
    const LsMember& lm = LS_MEMBERS[m];
    uint32_t* r = psp_cpu.gpr;
    const uint32_t page = r[PSP_A0], i = psp_s16(r[PSP_A1]), part = r[PSP_A2];
    const uint32_t s = psp_read32(page + lm.slot);
    if (s != 0 && index_ok(i, lm.entries)) {
        psp_write32(s + ls_elements(lm.entries) + 4 * i, ls_current_element(page));
        psp_write16(s + ls_parts(lm.entries) + 2 * i, part);
    }
    psp_return();
}

} // namespace

// ---- source 1: paired pictures -------------------------------------------------------
void psp_func_00041D3C() {
    const uint32_t ra = psp_cpu.gpr[PSP_RA];
    if (create(psp_cpu.gpr[PSP_A0], ui_windows::menu_page::SOURCE1, PAIRED_SIZE, LS_NAME_A, 0, 0x41D3C)) return;
    psp_return_to(ra);
}
void psp_func_00041F14() { member_status(ui_windows::menu_page::SOURCE1, 0x41F14); }

// Bind: a0 = page, a1 = s16 entry, a2 / a3 = s16 part numbers A and B.
void psp_func_00041FA8() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t page = r[PSP_A0], i = psp_s16(r[PSP_A1]);
    const uint32_t s = psp_read32(page + ui_windows::menu_page::SOURCE1);
    if (s != 0 && index_ok(i, PAIRED_ENTRIES)) {
        const uint32_t e = s + LS_ENTRIES + PE_SIZE * i;
        psp_write32(e + PE_ELEMENT, ls_current_element(page));
        psp_write16(e + PE_PART_A, r[PSP_A2]);
        psp_write16(e + PE_PART_B, r[PSP_A3]);
    }
    psp_return();
}

// Show: a0 = page, a1 = s16 entry, a2 = s16 id; refreshes that entry's element.
void psp_func_00042004() {
    constexpr uint32_t fn = 0x42004;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], page = r[PSP_A0], i = psp_s16(r[PSP_A1]);
    const int32_t id = (int32_t)psp_s16(r[PSP_A2]);
    const uint32_t s = psp_read32(page + ui_windows::menu_page::SOURCE1);
    if (s == 0 || !index_ok(i, PAIRED_ENTRIES)) { psp_return(); return; }
    const uint32_t e = s + LS_ENTRIES + PE_SIZE * i;
    const bool busy = (int16_t)psp_read16(s + LS_DELAY) > 0;
    uint32_t a = kPairedPlaceholderA, b = kPairedPlaceholderB;
    bool looked_up = false;
    if (id >= 3001) {
        psp_write32(s + LS_REQUESTED_FLAG, 1);
        psp_write32(s + LS_REQUESTED + 4 * i, (uint32_t)id);
        psp_write16(s + LS_DELAY, LS_DEFER_FRAMES);
        // Testing picture A is enough, because A and B are always written together below.
        if (busy || psp_read32(e + PE_PICTURE_A) == kPairedPlaceholderA) { psp_return_to(ra); return; }
    } else {
        // Unlike a deferred id, an id to look up is not stored while the delay runs.
        if (busy) { psp_return(); return; }
        if (psp_call_site(data_tables::QUERY_RECORD, fn, 1,
                          {data_tables::globals::GAME_DATABASE, id < 1000 ? 0x13u : 0x14u, (uint32_t)id, 0, 0, 0}))
            return;
        looked_up = true;
    }
    const uint32_t old_a = psp_read32(e + PE_PICTURE_A), old_b = psp_read32(e + PE_PICTURE_B);
    // LS_ARCHIVE holds one shared file per entry, not per picture, so only the release of B gives
    // it back, after A has been dealt with.
    if (release_old(s, i, old_a, false, fn, 2)) return;
    if (release_old(s, i, old_b, true, fn, 4)) return;
    if (looked_up) {
        // The pair sits in adjacent words: id 500 reads 0x20 and 0x24, id 1200 reads 0x28 and
        // 0x2C.
        const uint32_t word = id < 1000 ? 0x20 : 0x28;
        a = ls_record_word(word);
        b = ls_record_word(word + 4);
    }
    psp_write32(s + LS_LOADED + 4 * i, 0);
    psp_write32(e + PE_PICTURE_A, a);
    psp_write32(e + PE_PICTURE_B, b);
    // The row call below takes no element and works on the focused one, so the focus must come
    // first. Its count of 2 reads parts and pictures as arrays starting at A, so B must directly
    // follow A in the entry.
    psp_set_arg_list({psp_read32(page + ui_windows::menu_page::MANAGER), psp_read32(e + PE_ELEMENT), 0, 0, 0, 0});
    if (psp_call_site(ui_layers::FOCUS, fn, 6)) return;
    psp_set_arg_list({psp_read32(page + ui_windows::menu_page::MANAGER), 2, e + PE_PART_A, e + PE_PICTURE_A,
                      psp_read32(s + LS_FILE), 0});
    if (psp_call_site(ui_layers::SET_ROW_PICTURES, fn, 7)) return;
    psp_return_to(ra);
}

// ---- sources 2, 3 and 4 ------------------------------------------------------------------
void psp_func_00042320() { member_create(0); }
// The index given to create, bind and show counts from source 2, so 0 is source 2 and 2 is source
// 4; status takes the page slot instead.
void psp_func_00042520() { member_status(ui_windows::menu_page::SOURCE2, 0x42520); }
void psp_func_000425B4() { member_bind(0); }
void psp_func_00042600() { show(0); }
void psp_at_0004286C() { psp_unresumable_entry(0x4286C); }
void psp_func_000428C4() { member_create(1); }
void psp_func_00042AC4() { member_status(ui_windows::menu_page::SOURCE3, 0x42AC4); }
void psp_func_00042B58() { member_bind(1); }
void psp_func_00042BA4() { show(1); }
void psp_func_00042E60() { member_create(2); }
void psp_func_00043060() { member_status(ui_windows::menu_page::SOURCE4, 0x43060); }
void psp_func_000430F4() { member_bind(2); }
void psp_func_00043140() { show(2); }

LS_SOURCE_PIECES(LS_PIECE)
