// A font's text objects: their initial state, and their get-or-create,
// find, discard and per-frame step by key.
#include "guest/ui/dialogs/dialogs.h"
#include "guest/inline/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/text/exports.h"

namespace {

enum Width : uint8_t { W32, W16, W8 };
// One store of the initialiser. The offset is a single byte, enough for the highest row, 156, but
// a field past 255 would need a wider type. For W16 and W8 rows the value has to fit the narrower
// store.
struct Init {
    uint8_t offset;
    Width width;
    uint32_t value;
};
constexpr uint32_t kOne = 0x3F800000; // 1.0f
// Every field the initialiser stores after the arena id, but the owner.
constexpr Init kInitial[] = {
    {16, W32, 0}, {20, W32, 0}, {24, W32, 0}, {28, W32, 0},
    {32, W32, 0}, {36, W32, 0}, {40, W32, 0}, {44, W32, 0}, {48, W32, 0}, {52, W32, 0},
    {56, W32, 0}, {60, W32, 0}, {64, W32, 0}, {68, W32, 0}, {72, W32, 0}, {76, W32, 0},
    {80, W32, kOne}, {84, W32, kOne}, {88, W32, 0}, {92, W32, 0xFFFFFFFF},
    {96, W32, kOne}, {100, W32, kOne},
    {106, W8, 1}, {107, W8, 0}, {108, W16, 0}, {110, W16, 0}, {112, W16, 0},
    {116, W32, 0}, {120, W32, 0xFFFFFFFF}, {124, W16, 16}, {126, W16, 16}, {128, W16, 1}, {130, W16, 0},
    {132, W32, 0}, {136, W32, 0}, {140, W32, 0}, {144, W32, 0}, {148, W32, 0}, {152, W32, 0}, {156, W32, 0},
};

// The initialiser: s0 the object, s1 the font, s2 the arena id, in a
// 16-byte frame (s0-s2 at +0, ra at +12).
void init_body(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    // The second case can be reached by falling through or by direct entry at 0x7DA0, so it takes
    // its object, font and arena from s0 to s2 and not from C++ locals, which would be lost
    // between the two entries.
    switch (entry) {
    case 0x7D78:
        // The arguments must match those of psp_frame_leave in the second case, which undoes this
        // frame even when that case was entered on its own.
        psp_frame_enter(16, 3, 0, 12);
        r[PSP_S0] = r[PSP_A0];
        r[PSP_S1] = r[PSP_A1];
        r[PSP_S2] = r[PSP_A2];
        // The object starts with key 0 and no successor. The creator gives it a key and links it
        // only after the initialiser has returned.
        psp_write32(r[PSP_S0] + ui_text::text_object::KEY, 0);
        psp_write32(r[PSP_S0] + ui_text::text_object::NEXT, 0);
        // The site given is 0x7DA0, the address of the next case, so an unwound call can be picked
        // up there.
        if (psp_call_site(inlined::STORE_WORD, 0x7DA0, 0, {r[PSP_S0] + ui_text::text_object::FLAGS, 0, 0, 0, 0}))
            return;
        [[fallthrough]];
    case 0x7DA0: {
        const uint32_t obj = r[PSP_S0];
        psp_write16(obj + ui_text::text_object::ARENA, r[PSP_S2]);
        for (const Init& f : kInitial) {
            if (f.width == W32) psp_write32(obj + f.offset, f.value);
            else if (f.width == W16) psp_write16(obj + f.offset, f.value);
            else psp_write8(obj + f.offset, f.value);
        }
        // The owner is kept out of the table because it differs from object to object.
        psp_write32(obj + ui_text::text_object::FONT, r[PSP_S1]);
        psp_write32(obj + 176, 0);
        r[PSP_V0] = obj;
        psp_frame_leave(16, 3, 0, 12);
        psp_return();
        return;
    }
    default: psp_unresumable_entry(entry);
    }
}

} // namespace

// The ordinary entry, with the object in a0, the font in a1 and the arena id in a2.
void psp_func_00007D78() { init_body(0x7D78); }
// Entry behind the first call. It expects the frame to be open and s0 to s2 to be loaded, as the
// first case leaves them.
void psp_at_00007DA0() { init_body(0x7DA0); }

// Finds the object under the key in a1 by turning the font into the address of its list. The
// result of the list search stays in v0 as it is, with 0 for no match.
void psp_func_0000642C() {
    const uint32_t ra = psp_cpu.gpr[PSP_RA];
    psp_set_arg_list({psp_cpu.gpr[PSP_A0] + FONT_TEXTS, psp_cpu.gpr[PSP_A1], 0, 0, 0});
    if (psp_call_site(inlined::FONT_TEXTS_FIND, 0x642C, 1)) return;
    psp_return_to(ra);
}

// Discards by key: the object found is handed on to psp_func_0000630C together with its font. The
// result of the find is not tested here, so an unknown key reaches that function as 0.
void psp_func_00006448() {
    constexpr uint32_t fn = 0x6448;
    const uint32_t font = psp_cpu.gpr[PSP_A0];
    const uint32_t ra = psp_cpu.gpr[PSP_RA];
    if (psp_call_fn_site(psp_func_0000642C, fn, 1, {font, psp_cpu.gpr[PSP_A1], 0, 0, 0})) return;
    if (psp_call_fn_site(psp_func_0000630C, fn, 2, {font, psp_v0(), 0, 0, 0})) return;
    psp_return_to(ra);
}

// Steps each text object of the font once, in list order. The next link is read after the update
// call, so an update must leave its object allocated and linked.
void psp_func_00006470() {
    const uint32_t font = psp_cpu.gpr[PSP_A0];
    const uint32_t ra = psp_cpu.gpr[PSP_RA];
    for (uint32_t obj = psp_read32(font + FONT_TEXTS + inlined::linked_list::HEAD); obj != 0;
         obj = psp_read32(obj + ui_text::text_object::NEXT)) {
        if (psp_call_site(ui_text::UPDATE, 0x6470, 1, {obj, 0, 0, 0, 0})) return;
        psp_preempt_check();
    }
    psp_return_to(ra);
}
UI_PIECE(00006488)

// Get or create. Without a font, or without heap room for the object, there
// is no object: 0, and nothing is linked.
void psp_func_000069F8() {
    constexpr uint32_t fn = 0x69F8;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t font = r[PSP_A0], key = r[PSP_A1];
    const uint32_t ra = r[PSP_RA];
    // No guest call has run yet, so ra still belongs to the caller and the plain return is enough.
    if (font == 0) {
        ui_guard(UI_GUARD_NO_TEXT_OBJECT, "a text object of no font");
        r[PSP_V0] = 0;
        psp_return();
        return;
    }
    if (psp_call_fn_site(psp_func_0000642C, fn, 1, {font, key, 0, 0, 0})) return;
    // An existing object is returned as it stands, without being initialised again; v0 already
    // holds it.
    if (psp_v0() != 0) {
        psp_return_to(ra);
        return;
    }
    const uint32_t arena = psp_read16(font + FONT_ARENA);
    // The arena is entered only on the path that allocates, and is left again below whether or not
    // the allocation worked. An early return between the two, other than an unwind, would leave it
    // entered.
    if (ui_enter(arena, fn, 2)) return;
    if (psp_call_site(sys::HEAP_ALLOC, fn, 3, {sys::globals::HEAP, ui_text::text_object::SIZE, 0, 0, 0})) return;
    const uint32_t obj = psp_v0();
    if (obj == 0) {
        ui_guard(UI_GUARD_NO_TEXT_OBJECT, "a text object did not fit");
    } else {
        // The order matters: the initialiser sets key and next link to 0, so run after the key
        // store or the append it would erase the key or cut the list behind the object.
        if (psp_call_fn_site(psp_func_00007D78, fn, 4, {obj, font, arena, 0, 0})) return;
        psp_write32(obj + ui_text::text_object::KEY, key);
        if (psp_call_site(inlined::FONT_TEXTS_APPEND, fn, 5, {font + FONT_TEXTS, obj, 0, 0, 0})) return;
    }
    if (ui_leave_arena(arena, fn, 6)) return;
    // Leaving the arena is a call too, so v0 is set afterwards. After a failed allocation this is
    // the 0 that callers test for.
    r[PSP_V0] = obj;
    psp_return_to(ra);
}

// A second address for the same routine. Arguments and ra pass through untouched, so it returns
// straight to the caller.
void psp_func_00006AD4() { psp_func_000069F8(); }
