// Texts by name across the cache's text tables, the font text slots bound
// from them, and the placement of one text from a placement record.
#include "guest/ui/dialogs/dialogs.h"
#include "guest/inline/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/text/exports.h"

namespace {

// The text of `name` in one node's table: true on unwind.
bool search(uint32_t node, uint32_t name, uint32_t fn, uint32_t site) {
    // The callee is given the address of the table inside the node, not the node. It leaves the
    // text in v0, or 0 both for an empty table and for a name the table does not hold, so the bool
    // tells only of an unwind and callers must test v0 as well.
    return psp_call_fn_site(psp_func_000061FC, fn, site, {node + NODE_TABLE, name, 0, 0, 0});
}

// The request's font: true on unwind; v0 = the font.
bool find_font(uint32_t cache, uint32_t request, uint32_t fn, uint32_t site) {
    // The font key comes out of the request, and a key the cache does not hold shows as 0 in v0,
    // which store_slot tests later.
    return psp_call_fn_site(psp_func_000075FC, fn, site, {cache, psp_read32(request + TSR_FONT), 0, 0, 0});
}

// The slot store. A font key the cache does not hold has no slots: nothing
// is stored.
bool store_slot(uint32_t font, uint32_t request, uint32_t text, uint32_t fn, uint32_t site) {
    // False means only that nothing unwound, so both callers carry on after a missing font and
    // still set their own v0.
    if (font == 0) {
        ui_guard(UI_GUARD_NO_FONT, "a text bound to a font the cache does not hold");
        return false;
    }
    return psp_call_fn_site(psp_func_00006AF0, fn, site, {font, psp_read32(request + TSR_SLOT), text, 0, 0});
}

// The placement's 208-byte frame: the attribute block at +0, ra at +204.
constexpr uint32_t kPlaceFrame = 208;

// Serves both placement entries. With `lookup` the text comes from the table and name in the
// record; without it a2 already holds the text. A call that unwinds makes the function return at
// once with sp left lowered, while the paths that end here go through `leave`, which gives the
// frame back.
void place(uint32_t fn, bool lookup) {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t cache = r[PSP_A0], rec = r[PSP_A1];
    uint32_t text = r[PSP_A2];
    const uint32_t ra = r[PSP_RA];
    r[PSP_SP] -= kPlaceFrame;
    const uint32_t sp = r[PSP_SP];
    psp_write32(sp + 204, ra);
    auto leave = [&] {
        r[PSP_SP] = sp + kPlaceFrame;
        psp_return_to(ra);
    };
    if (psp_call_fn_site(psp_func_000075FC, fn, 1, {cache, psp_read32(rec + TP_FONT), 0, 0, 0})) return;
    const uint32_t font = psp_v0();
    if (font == 0) {
        ui_guard(UI_GUARD_NO_TEXT_OBJECT, "a text placed with a font the cache does not hold");
        leave();
        return;
    }
    // The sixteen words are collected here first and reach the guest stack only just before the
    // compose call, after the text object and the text have been found.
    uint32_t block[16];
    for (uint32_t k = 0; k < 6; ++k) block[k] = psp_read32(rec + TP_POSITION + 4 * k);
    for (uint32_t k = 0; k < 6; ++k) block[6 + k] = psp_read32(rec + TP_PAIRS + 4 * k);
    // Words 12 and 13 are 1.0f, at +48 and +52 of the block; the colour ends it at +60.
    block[12] = block[13] = 0x3F800000;
    block[14] = 0;
    block[15] = psp_read32(rec + TP_COLOUR);
    // This is a get-or-create, so the first placement under a new object key makes the object and
    // later ones reuse it. A 0 here means the heap had no room for it.
    if (psp_call_fn_site(psp_func_00006AD4, fn, 2, {font, psp_read32(rec + TP_OBJECT), 0, 0, 0})) return;
    const uint32_t obj = psp_v0();
    if (obj == 0) {
        ui_guard(UI_GUARD_NO_TEXT_OBJECT, "a text placed without a text object");
        leave();
        return;
    }
    // The lookup ends in UI_FALLBACK_TEXT when no table holds the name, so its result needs no
    // test for 0.
    if (lookup) {
        psp_set_arg_list({cache, psp_read32(rec + TP_TABLE), psp_read32(rec + TP_NAME), 0, 0});
        if (psp_call_fn_site(psp_func_0000791C, fn, 3)) return;
        text = psp_v0();
    }
    // The block fills sp + 0 to sp + 63, well below the saved ra at +204, and the compose call
    // receives sp as its address.
    for (uint32_t k = 0; k < 16; ++k) psp_write32(sp + 4 * k, block[k]);
    if (psp_call_site(ui_text::COMPOSE, fn, 4, {obj, text, sp, rec + TP_SCALE, 0})) return;
    leave();
}

} // namespace

// Text find: the preferred table first, then every table under another key.
void psp_func_0000791C() {
    constexpr uint32_t fn = 0x791C;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t cache = r[PSP_A0], preferred = r[PSP_A1], name = r[PSP_A2];
    const uint32_t ra = r[PSP_RA];
    // A preferred key with no table is not an error: v0 is 0 and the search goes straight to the
    // walk over all tables.
    if (psp_call_site(inlined::CACHE_TABLES_FIND, fn, 1, {cache + RC_TABLES, preferred, 0, 0, 0})) return;
    const uint32_t first = psp_v0();
    if (first != 0) {
        if (search(first, name, fn, 2)) return;
        if (psp_v0() != 0) {
            psp_return_to(ra);
            return;
        }
    }
    for (uint32_t node = psp_read32(cache + RC_TABLES + inlined::linked_list::HEAD); node != 0;
         node = psp_read32(node + NODE_NEXT)) {
        // Nodes under the preferred key are passed over because that table has already been
        // searched. The rest are tried in list order, so when two tables hold the name, the one
        // nearer the head wins.
        if (psp_read32(node + NODE_KEY) != preferred) {
            if (search(node, name, fn, 3)) return;
            if (psp_v0() != 0) {
                psp_return_to(ra);
                return;
            }
        }
        psp_preempt_check();
    }
    // A name found nowhere still yields a text, so callers never receive 0 from here.
    r[PSP_V0] = UI_FALLBACK_TEXT;
    psp_return_to(ra);
}

// Drops the table loaded under `key`: its contents are released, the node is unlinked, and then
// the node is freed. Key 0 is refused at the door because it is the value a node takes while it is
// being dropped. An unknown key changes nothing.
void psp_func_00007880() {
    constexpr uint32_t fn = 0x7880;
    const uint32_t cache = psp_cpu.gpr[PSP_A0], key = psp_cpu.gpr[PSP_A1];
    const uint32_t ra = psp_cpu.gpr[PSP_RA];
    if (key == 0) { psp_return(); return; }
    for (uint32_t node = psp_read32(cache + RC_TABLES + inlined::linked_list::HEAD); node != 0;
         node = psp_read32(node + NODE_NEXT)) {
        if (psp_read32(node + NODE_KEY) == key) {
            // The key is cleared before the first call, so a search for it no longer matches this
            // node while it is still linked.
            psp_write32(node + NODE_KEY, 0);
            psp_write16(node + NODE_ARENA, UI_NO_ARENA);
            if (psp_call_fn_site(psp_func_00005CBC, fn, 1, {node + NODE_TABLE, 0, 0, 0, 0})) return;
            if (psp_call_site(inlined::CACHE_TABLES_REMOVE, fn, 2, {cache + RC_TABLES, node, 0, 0, 0})) return;
            // Flags 2 has bit 0 clear, so the table's entries would be freed but not the table
            // itself. The table lies inside the node, and the heap delete below frees both
            // together.
            if (psp_call_fn_site(psp_func_00005C58, fn, 3, {node + NODE_TABLE, 2, 0, 0, 0})) return;
            if (psp_call_site(sys::HEAP_DELETE, fn, 4, {sys::globals::HEAP, node, 0, 0, 0})) return;
            // The walk must stop here, since the loop step would read the next link out of the
            // freed node.
            break;
        }
        psp_preempt_check();
    }
    psp_return_to(ra);
}
// The registration table expands the same list with UI_ROW, so a change to the list takes effect
// in both places.
UI_LOOKUP_PIECES(UI_PIECE)

void psp_func_00007C78() {
    constexpr uint32_t fn = 0x7C78;
    const uint32_t cache = psp_cpu.gpr[PSP_A0], request = psp_cpu.gpr[PSP_A1];
    const uint32_t ra = psp_cpu.gpr[PSP_RA];
    // Binds a text by name to a font slot and returns the text. A missing font does not stop the
    // lookup: the text is still found and returned, only the slot store is left out.
    if (find_font(cache, request, fn, 1)) return;
    const uint32_t font = psp_v0();
    psp_set_arg_list({cache, psp_read32(request + TSR_TABLE), psp_read32(request + TSR_NAME), 0, 0});
    if (psp_call_fn_site(psp_func_0000791C, fn, 2)) return;
    const uint32_t text = psp_v0();
    if (store_slot(font, request, text, fn, 3)) return;
    // Set again because the slot store leaves its own result in v0.
    psp_cpu.gpr[PSP_V0] = text;
    psp_return_to(ra);
}

// Binds the text the caller passes in a2, with no lookup, and returns the font instead of the
// text. The result is therefore 0 when the cache does not hold the font, which tells the caller
// that nothing was bound.
void psp_func_00007CD4() {
    constexpr uint32_t fn = 0x7CD4;
    const uint32_t cache = psp_cpu.gpr[PSP_A0], request = psp_cpu.gpr[PSP_A1], text = psp_cpu.gpr[PSP_A2];
    const uint32_t ra = psp_cpu.gpr[PSP_RA];
    if (find_font(cache, request, fn, 1)) return;
    const uint32_t font = psp_v0();
    if (store_slot(font, request, text, fn, 2)) return;
    psp_cpu.gpr[PSP_V0] = font;
    psp_return_to(ra);
}

void psp_func_000079DC() { place(0x79DC, true); }
// Here a2 carries the text, and the table and name of the record are not read.
void psp_func_00007B34() { place(0x7B34, false); }
