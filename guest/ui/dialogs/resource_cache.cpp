// The resource cache: the lists of text tables and fonts, their loads,
// finds, polls, per-frame start and release.
#include "guest/ui/dialogs/dialogs.h"
#include "guest/inline/exports.h"
#include "guest/system/exports.h"

namespace {

// Keeps two linked lists in guest memory, text tables and fonts, and gives callers keys for them,
// with key 0 for none. The loads allocate in the cache's arena, set up the entry and append it to
// its list. After that psp_func_0000774C has to be polled until it answers 0, since its calls to
// psp_func_00006E44 are what build the fonts' glyph tables. The finds turn a key into an address,
// psp_func_000077FC releases one font and psp_func_000072A8 empties both lists. When a call helper
// returns true, the function returns at once and leaves the registers as they are.
constexpr uint32_t kNoPage = 0xFFFFFFFF;

uint32_t cache_arena(uint32_t cache) { return psp_read16(cache + RC_ARENA); }

// Font find, as every user of the cache calls it.
bool font_find(uint32_t cache, uint32_t key, uint32_t fn, uint32_t site) {
    return psp_call_fn_site(psp_func_000075FC, fn, site, {cache, key, 0, 0, 0});
}

// Add page by key / add symbol page by key: a row each. A key that names no
// font adds nothing: no page index.
void add_page_by_key(uint32_t fn, bool symbol) {
    // The arguments are copied out first because the find call loads its own into the same
    // registers.
    uint32_t* r = psp_cpu.gpr;
    const uint32_t cache = r[PSP_A0], key = r[PSP_A1], name = r[PSP_A2], archive = r[PSP_A3];
    const uint32_t ra = r[PSP_RA];
    if (font_find(cache, key, fn, 1)) return;
    const uint32_t font = psp_v0();
    if (font == 0) {
        ui_guard(UI_GUARD_NO_FONT, "a glyph page added to a font the cache does not hold");
        r[PSP_V0] = kNoPage;
        psp_return_to(ra);
        return;
    }
    // The page index that this call leaves in V0 is also the answer to the caller.
    if (psp_call_fn_site(psp_func_000064AC, fn, 2, {font, name, archive, 0, 0})) return;
    // A refused page leaves the symbol page as it was.
    if (symbol && psp_v0() != kNoPage) psp_write32(font + FONT_SYMBOL_PAGE, psp_v0());
    psp_return_to(ra);
}

} // namespace

void psp_func_00007240() {
    const uint32_t cache = psp_cpu.gpr[PSP_A0];
    psp_write16(cache + RC_ARENA, UI_NO_ARENA);
    for (uint32_t off = 4; off <= 32; off += 4) psp_write32(cache + off, 0);
    psp_cpu.gpr[PSP_V0] = cache;
    psp_return();
}

// Frees the cache record alone and does not walk the lists, so psp_func_000072A8 has to run before
// it while they still hold entries.
void psp_func_00007270() {
    const uint32_t cache = psp_cpu.gpr[PSP_A0];
    const uint32_t ra = psp_cpu.gpr[PSP_RA];
    if (cache != 0 && (psp_cpu.gpr[PSP_A1] & 1)) {
        if (psp_call_site(sys::HEAP_DELETE, 0x7270, 1, {sys::globals::HEAP, cache, 0, 0, 0})) return;
    }
    psp_return_to(ra);
}

void psp_func_000072A0() { psp_return(); }
void psp_func_000073BC() { psp_return(); }

void psp_func_000072A8() {
    constexpr uint32_t fn = 0x72A8;
    const uint32_t cache = psp_cpu.gpr[PSP_A0];
    const uint32_t ra = psp_cpu.gpr[PSP_RA];
    // The head is read anew on each turn because the body removes and destroys the entry it points
    // to; following FONT_NEXT would read a font that is gone. The loop ends only because the
    // remove call takes the head off the list.
    for (uint32_t font; (font = psp_read32(cache + RC_FONTS + inlined::linked_list::HEAD)) != 0;) {
        if (psp_call_fn_site(psp_func_0000696C, fn, 1, {font, 0, 0, 0, 0})) return;
        if (psp_call_site(inlined::CACHE_FONTS_REMOVE, fn, 2, {cache + RC_FONTS, font, 0, 0, 0})) return;
        if (psp_call_fn_site(psp_func_00006348, fn, 3, {font, 3, 0, 0, 0})) return;
        psp_preempt_check();
    }
    for (uint32_t node; (node = psp_read32(cache + RC_TABLES + inlined::linked_list::HEAD)) != 0;) {
        if (psp_call_fn_site(psp_func_00005CBC, fn, 4, {node + NODE_TABLE, 0, 0, 0, 0})) return;
        if (psp_call_site(inlined::CACHE_TABLES_REMOVE, fn, 5, {cache + RC_TABLES, node, 0, 0, 0})) return;
        // The table is a part of its node and not an allocation of its own, so bit 0, which asks
        // for freeing in this cache's own delete function, is clear here. The node is given back
        // by the heap call that follows. For a font the flag is 3 and no heap call follows.
        if (psp_call_fn_site(psp_func_00005C58, fn, 6, {node + NODE_TABLE, 2, 0, 0, 0})) return;
        if (psp_call_site(sys::HEAP_DELETE, fn, 7, {sys::globals::HEAP, node, 0, 0, 0})) return;
        psp_preempt_check();
    }
    psp_return_to(ra);
}

void psp_func_00007380() {
    const uint32_t cache = psp_cpu.gpr[PSP_A0];
    const uint32_t ra = psp_cpu.gpr[PSP_RA];
    // The next pointer is read after the call, so the step must leave the font allocated and
    // linked. Text tables have no such step.
    for (uint32_t font = psp_read32(cache + RC_FONTS + inlined::linked_list::HEAD); font != 0;
         font = psp_read32(font + FONT_NEXT)) {
        if (psp_call_fn_site(psp_func_00006470, 0x7380, 1, {font, 0, 0, 0, 0})) return;
        psp_preempt_check();
    }
    psp_return_to(ra);
}

// Text-table load. A node that does not fit is no table: key 0, nothing
// linked.
void psp_func_000073C4() {
    constexpr uint32_t fn = 0x73C4;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t cache = r[PSP_A0], name = r[PSP_A1], archive = r[PSP_A2];
    const uint32_t ra = r[PSP_RA];
    // The arena is entered before the allocation and left after both branches, so a node that did
    // not fit still leaves it.
    if (ui_enter(cache_arena(cache), fn, 1)) return;
    if (psp_call_site(sys::HEAP_ALLOC, fn, 2, {sys::globals::HEAP, NODE_SIZE, 0, 0, 0})) return;
    const uint32_t node = psp_v0();
    uint32_t key = 0;
    if (node == 0) {
        ui_guard(UI_GUARD_CACHE_ALLOC, "a text-table node did not fit");
    } else {
        // The key stays 0 until the load has answered, and finds refuse key 0.
        psp_write32(node + NODE_KEY, 0);
        if (psp_call_fn_site(psp_func_00005C30, fn, 3, {node + NODE_TABLE, 0, 0, 0, 0})) return;
        psp_write32(node + NODE_NEXT, 0);
        psp_write16(node + NODE_ARENA, cache_arena(cache));
        if (psp_call_fn_site(psp_func_00005D40, fn, 4, {node + NODE_TABLE, name, archive, 0, 0})) return;
        psp_write32(node + NODE_KEY, psp_v0());
        // Linked last, so a walk over the list does not meet a node without its table, next
        // pointer or key.
        if (psp_call_site(inlined::CACHE_TABLES_APPEND, fn, 5, {cache + RC_TABLES, node, 0, 0, 0})) return;
        key = psp_read32(node + NODE_KEY);
    }
    if (ui_leave_arena(cache_arena(cache), fn, 6)) return;
    r[PSP_V0] = key;
    psp_return_to(ra);
}

// Font load. The metrics file is asked for twice when it has a name (the
// first request is never closed), and not at all when it has none. A font
// that does not fit is no font: key 0, nothing linked.
void psp_func_000074B4() {
    constexpr uint32_t fn = 0x74B4;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t cache = r[PSP_A0], name1 = r[PSP_A1], name2 = r[PSP_A2], name3 = r[PSP_A3];
    // The fifth argument comes in T0, the register after A3 in the PSP's calling convention.
    const uint32_t archive = r[PSP_T0];
    const uint32_t ra = r[PSP_RA];
    if (ui_enter(cache_arena(cache), fn, 1)) return;
    if (psp_call_site(sys::HEAP_ALLOC, fn, 2, {sys::globals::HEAP, FONT_SIZE, 0, 0, 0})) return;
    const uint32_t font = psp_v0();
    uint32_t key = 0;
    if (font == 0) {
        ui_guard(UI_GUARD_CACHE_ALLOC, "a font did not fit");
    } else {
        if (psp_call_fn_site(psp_func_0000625C, fn, 3, {font, 0, 0, 0, 0})) return;
        // The key is the hash of the first name, which is also the name of the font's first page.
        // No search for that key is made before the append, so loading one name twice links two
        // fonts with equal keys.
        if (psp_call_site(sys::NAME_HASH, fn, 4, {name1, 0xFFFFFFFF, 0, 0, 0})) return;
        psp_write32(font + FONT_KEY, psp_v0());
        psp_write32(font + FONT_SYMBOL_PAGE, 0);
        // The font remembers the cache's arena because psp_func_00006E44 allocates the glyph table
        // there later, when the files have arrived.
        psp_write16(font + FONT_ARENA, cache_arena(cache));
        if (psp_call_fn_site(psp_func_000064AC, fn, 5, {font, name1, archive, 0, 0})) return;
        if (psp_call_fn_site(psp_func_000065D0, fn, 6, {font, name2, archive, 0, 0})) return;
        if (psp_call_fn_site(psp_func_00006700, fn, 7, {font, name3, archive, 0, 0})) return;
        if (psp_call_site(inlined::CACHE_FONTS_APPEND, fn, 8, {cache + RC_FONTS, font, 0, 0, 0})) return;
        if (name3 != 0) {
            if (psp_call_fn_site(psp_func_00006700, fn, 9, {font, name3, 0, 0, 0})) return;
        }
        key = psp_read32(font + FONT_KEY);
    }
    if (ui_leave_arena(cache_arena(cache), fn, 10)) return;
    r[PSP_V0] = key;
    psp_return_to(ra);
}

void psp_func_000075FC() {
    const uint32_t cache = psp_cpu.gpr[PSP_A0], key = psp_cpu.gpr[PSP_A1];
    const uint32_t ra = psp_cpu.gpr[PSP_RA];
    // A failed load answers key 0, so a caller can pass its result on untested and get no font.
    // The list is not searched.
    if (key == 0) {
        psp_cpu.gpr[PSP_V0] = 0;
        psp_return();
        return;
    }
    if (psp_call_site(inlined::CACHE_FONTS_FIND, 0x75FC, 1, {cache + RC_FONTS, key, 0, 0, 0})) return;
    psp_return_to(ra);
}

void psp_func_000076B0() {
    const uint32_t cache = psp_cpu.gpr[PSP_A0], key = psp_cpu.gpr[PSP_A1];
    const uint32_t ra = psp_cpu.gpr[PSP_RA];
    if (key == 0) {
        psp_cpu.gpr[PSP_V0] = 0;
        psp_return();
        return;
    }
    if (psp_call_site(inlined::CACHE_TABLES_FIND, 0x76B0, 1, {cache + RC_TABLES, key, 0, 0, 0})) return;
    const uint32_t node = psp_v0();
    // The find gives the node, while callers work with the table inside it. Zero is tested first
    // because 0 + NODE_TABLE would look like a table.
    psp_cpu.gpr[PSP_V0] = node != 0 ? node + NODE_TABLE : 0;
    psp_return_to(ra);
}

void psp_func_00007648() { add_page_by_key(0x7648, false); }
void psp_func_00007674() { add_page_by_key(0x7674, true); }

// Answers 1 at the first entry that is still loading and does not look at those behind it. With
// three fonts of which the second is loading, the third gets its step only in a later poll. Text
// tables come first, so no font advances while one of them is pending.
void psp_func_0000774C() {
    constexpr uint32_t fn = 0x774C;
    const uint32_t cache = psp_cpu.gpr[PSP_A0];
    const uint32_t ra = psp_cpu.gpr[PSP_RA];
    for (uint32_t node = psp_read32(cache + RC_TABLES + inlined::linked_list::HEAD); node != 0;
         node = psp_read32(node + NODE_NEXT)) {
        if (psp_call_fn_site(psp_func_00005E10, fn, 1, {node + NODE_TABLE, 0, 0, 0, 0})) return;
        if (psp_v0() != 0) {
            psp_cpu.gpr[PSP_V0] = 1;
            psp_return_to(ra);
            return;
        }
        psp_preempt_check();
    }
    for (uint32_t font = psp_read32(cache + RC_FONTS + inlined::linked_list::HEAD); font != 0;
         font = psp_read32(font + FONT_NEXT)) {
        // This call does work as well as asking: it builds the glyph table once the font's files
        // are there.
        if (psp_call_fn_site(psp_func_00006E44, fn, 2, {font, 0, 0, 0, 0})) return;
        if (psp_v0() != 0) {
            psp_cpu.gpr[PSP_V0] = 1;
            psp_return_to(ra);
            return;
        }
        psp_preempt_check();
    }
    psp_cpu.gpr[PSP_V0] = 0;
    psp_return_to(ra);
}

void psp_func_000077FC() {
    constexpr uint32_t fn = 0x77FC;
    const uint32_t cache = psp_cpu.gpr[PSP_A0], key = psp_cpu.gpr[PSP_A1];
    const uint32_t ra = psp_cpu.gpr[PSP_RA];
    if (key == 0) { psp_return(); return; }
    for (uint32_t font = psp_read32(cache + RC_FONTS + inlined::linked_list::HEAD); font != 0;
         font = psp_read32(font + FONT_NEXT)) {
        // Only the first font with the key is released, and a key that no font has changes
        // nothing. The steps keep the order of the full release: contents, then list, then the
        // font itself.
        if (psp_read32(font + FONT_KEY) == key) {
            if (psp_call_fn_site(psp_func_0000696C, fn, 1, {font, 0, 0, 0, 0})) return;
            if (psp_call_site(inlined::CACHE_FONTS_REMOVE, fn, 2, {cache + RC_FONTS, font, 0, 0, 0})) return;
            if (psp_call_fn_site(psp_func_00006348, fn, 3, {font, 3, 0, 0, 0})) return;
            // The font is gone at this point, so the loop must end before its FONT_NEXT is read.
            break;
        }
        psp_preempt_check();
    }
    psp_return_to(ra);
}
UI_CACHE_PIECES(UI_PIECE)
