// The message window: its object, reset, load, still-loading test and
// destructor, opening in a frame style, the close request and state tests,
// and the figure requests of its two figure slots.
#include "guest/ui/layers/layers.h"
#include "guest/crt/exports.h"
#include "guest/data/tables/exports.h"
#include "guest/files/cache/exports.h"
#include "guest/files/manager/exports.h"
#include "guest/inline/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/dialogs/exports.h"

// Runs the message window over one guest block w, which is also passed to the layer manager's
// routines as their manager. The constructor prepares the fields, the reset sets the load step and
// the load advances it; opening, closing and figure requests do nothing until that step is above
// zero. Opening stores one of three styles and shows its frame, and closing works from the stored
// style. A figure request puts two pictures from the window's picture file into a figure, then
// raises a flag for the figure tests. The destructor releases the cached pictures before it closes
// their file.
LM_WINDOW_PIECES(LM_PIECE)

namespace {

bool construct(uint32_t at, uint32_t count, uint32_t size, uint32_t ctor, uint32_t fn, uint32_t site) {
    return psp_call_site(crt::ARRAY_CONSTRUCT, fn, site, {at, count, size, ctor, 0, 0});
}
// Makes no range check: the style must have passed style_ok, or the address falls outside the
// three records.
uint32_t style_record(uint32_t w, uint32_t style) { return w + MW_STYLES + MW_STYLE_SIZE * style; }
// The test is signed, so a negative step counts as not loaded, like zero.
bool loaded(uint32_t w) { return (int32_t)psp_read32(w + MW_LOAD_STEP) > 0; }

} // namespace

// ---- object and lifecycle ---------------------------------------------------------------

void psp_func_0003D744() {
    constexpr uint32_t fn = 0x3D744;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t w = r[PSP_A0], ra = r[PSP_RA];
    if (psp_call_fn_site(psp_func_0003A8E4, fn, 1, {w, 0, 0, 0, 0, 0})) return;
    if (psp_call_site(inlined::STORE_WORD, fn, 2, {w + MW_FLAGS, 0, 0, 0, 0, 0})) return;
    if (psp_call_fn_site(psp_import_000E4838, fn, 3, {w + MW_LOAD_STEP, 0, 8, 0, 0, 0})) return;
    if (psp_call_fn_site(psp_import_000E4838, fn, 4, {w + MW_STATE, 0, 16, 0, 0, 0})) return;
    if (construct(w + MW_LINES, 4, MW_LINE_SIZE, inlined::LAYOUT_DRAW_PARAMS_CTOR, fn, 5)) return;
    psp_write16(w + MW_FRAME_ELEMENT, 0);
    psp_write32(w + MW_NAME_OBJECT, 0);
    if (construct(w + MW_STYLES, 3, MW_STYLE_SIZE, inlined::WINDOW_RECORD92_CTOR, fn, 6)) return;
    psp_write_f32(w + MW_UNUSED_F32, 34.0f);
    if (psp_call_site(inlined::STEP2_SET, fn, 7, {w + MW_STATE, 0, 0, 0, 0, 0})) return;
    if (psp_call_fn_site(psp_import_000E4838, fn, 8, {w + MW_LINE_ENTRIES, 0, 16, 0, 0, 0})) return;
    if (psp_call_fn_site(psp_import_000E4838, fn, 9, {w + MW_LINE_WORDS, 0, 16, 0, 0, 0})) return;
    if (construct(w + MW_PAIRS, MW_FIGURE_COUNT, 4, inlined::WINDOW_RECORD4_CTOR, fn, 10)) return;
    // The lengths follow from 22 figures: 0x58 is 22 object words of 4 bytes, and 0x2C below is 22
    // marks of 2 bytes.
    if (psp_call_fn_site(psp_import_000E4838, fn, 11, {w + MW_FIGURES, 0, 0x58, 0, 0, 0})) return;
    if (psp_call_fn_site(psp_import_000E4838, fn, 12, {w + MW_MARKS, 0, 0x2C, 0, 0, 0})) return;
    psp_write32(w + MW_STYLE, 2);
    psp_write32(w + MW_PREVIOUS, 0);
    // Both slots start with record 1, which figure requests without a record id use until one with
    // an id replaces it.
    psp_write16(w + MW_SLOT_RECORD, 1);
    psp_write16(w + MW_SLOT_RECORD + 2, 1);
    r[PSP_V0] = w;
    psp_return_to(ra);
}

void psp_func_0003D9B0() {
    constexpr uint32_t fn = 0x3D9B0;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t w = r[PSP_A0], ra = r[PSP_RA];
    // Stored first, because the calls below load a1 with their own arguments.
    psp_write32(w + MW_KEY_BASE, r[PSP_A1]);
    if (psp_call_fn_site(psp_func_0003AAD8, fn, 1, {w, 0, 0, 0, 0, 0})) return;
    if (psp_call_fn_site(psp_func_0003AD84, fn, 2, {w, 2, 61, 0, 0, 0})) return;
    if (psp_call_fn_site(psp_func_0003B190, fn, 3, {w, 1, 0, 0, 0, 0})) return;
    if (psp_call_site(inlined::STEP1_SET, fn, 4, {w + MW_LOAD_STEP, 0, 0, 0, 0, 0})) return;
    psp_return_to(ra);
}

void psp_func_0003DA04() {
    constexpr uint32_t fn = 0x3DA04;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t w = r[PSP_A0], ra = r[PSP_RA];
    // Both depths are 16-bit: 7 gives the packages 7 and 8, and 0xFFFF gives the second one 0.
    const uint32_t depth0 = r[PSP_A1] & 0xFFFF, depth1 = (depth0 + 1) & 0xFFFF;
    const uint32_t scene = psp_read32(shell::globals::CURRENT_SCENE);
    const uint32_t vtable = scene ? psp_read32(scene + 40) : 0;
    uint32_t source = 0;
    if (vtable == 0) {
        lm_guard(LM_GUARD_NO_SCENE, "no current scene for the window's packages");
    } else {
        // A virtual call: the signed offset at +0x30 of the table adjusts the object pointer and
        // the word at +0x34 is the routine. The answer is the scene's archive, or 0.
        psp_set_arg_list({scene + psp_s16(psp_read16(vtable + 0x30)), 1, 0, 0, 0, 0});
        if (psp_call_site(psp_read32(vtable + 0x34), fn, 1)) return;
        source = psp_v0();
    }
    // With an archive, both packages and the picture file are opened from it; without one, or
    // without a scene, they are opened on their own.
    if (source != 0) {
        if (psp_call_fn_site(psp_func_0003B1E4, fn, 2, {w, source, 0, LM_WINDOW_PACKAGE0, depth0, 0})) return;
        if (psp_call_fn_site(psp_func_0003B1E4, fn, 3, {w, source, 1, LM_WINDOW_PACKAGE1, depth1, 0})) return;
        psp_set_arg_list({files_manager::globals::FILE_MANAGER, LM_WINDOW_PICTURES, source, LM_NO_ARENA, 0, 0});
        if (psp_call_site(files_manager::OPEN_PLAIN_MEMBER_IN_PLACE, fn, 4)) return;
    } else {
        if (psp_call_fn_site(psp_func_0003B300, fn, 5, {w, 0, LM_WINDOW_PACKAGE0, depth0, 0, 0})) return;
        if (psp_call_fn_site(psp_func_0003B300, fn, 6, {w, 1, LM_WINDOW_PACKAGE1, depth1, 0, 0})) return;
        if (psp_call_site(files_manager::OPEN_PLAIN_IN_PLACE, fn, 7,
                          {files_manager::globals::FILE_MANAGER, LM_WINDOW_PICTURES, LM_NO_ARENA, 0, 0, 0}))
            return;
    }
    // Both branches end with the call that opens the picture file, so v0 is its handle here; a
    // call added after either open would lose it. The handle is stored before the load step
    // advances.
    psp_write32(w + MW_PICTURES, psp_v0());
    if (psp_call_site(inlined::STEP1_ADVANCE, fn, 8, {w + MW_LOAD_STEP, 0, 0, 0, 0, 0})) return;
    psp_return_to(ra);
}

void psp_func_0003DB60() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t w = r[PSP_A0], ra = r[PSP_RA];
    // Below step 2 the answer is 1, still loading, without asking the file manager.
    if ((int32_t)psp_read32(w + MW_LOAD_STEP) < 2) { r[PSP_V0] = 1; psp_return(); return; }
    if (psp_call_site(files_manager::STATUS, 0x3DB60, 1,
                      {files_manager::globals::FILE_MANAGER, psp_read32(w + MW_PICTURES), 0, 0, 0, 0}))
        return;
    r[PSP_V0] = psp_v0() == 0 ? 1 : 0;
    psp_return_to(ra);
}

void psp_func_0003D884() {
    constexpr uint32_t fn = 0x3D884;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t w = r[PSP_A0], flags = r[PSP_A1], ra = r[PSP_RA];
    if (w == 0) { psp_return(); return; }
    psp_set_arg_list(
        {ui_dialogs::globals::RESOURCE_CACHE, psp_read32(w + MW_LINES + MW_LINE_SIZE + MW_LINE_CONTAINER), 0, 0, 0, 0});
    if (psp_call_site(ui_dialogs::CACHE_FIND_FONT, fn, 1)) return;
    const uint32_t container = psp_v0();
    if (container != 0) {
        for (uint32_t i = 0; i < 4; ++i) {
            if (psp_read32(w + MW_LINE_ENTRIES + 4 * i) == 0) continue;
            psp_set_arg_list({container, psp_read32(w + MW_LINES + MW_LINE_SIZE * i + MW_LINE_ENTRY), 0, 0, 0, 0});
            if (psp_call_site(ui_dialogs::DISCARD_TEXT_OBJECT, fn, 2)) return;
        }
    }
    if (psp_call_fn_site(psp_func_0003AAD8, fn, 3, {w, 0, 0, 0, 0, 0})) return;
    const uint32_t pictures = psp_read32(w + MW_PICTURES);
    if (psp_call_site(files_manager::DATA, fn, 4, {files_manager::globals::FILE_MANAGER, pictures, 0, 0, 0, 0})) return;
    if (psp_v0() == 0) {
        lm_guard(LM_GUARD_NO_PICTURES, "the pictures of a picture file whose data never came");
    } else {
        // The first hash of 0 ends the member list. The hashes are read through the open file's
        // handle, so this loop has to run before the close below.
        for (uint32_t k = 0;; ++k) {
            if (psp_call_site(files_manager::MEMBER_HASH, fn, 5,
                              {files_manager::globals::FILE_MANAGER, pictures, k, 0, 0, 0}))
                return;
            const uint32_t hash = psp_v0();
            if (hash == 0) break;
            if (psp_call_site(files_cache::RELEASE, fn, 6, {files_cache::globals::FILE_CACHE, hash, 0, 0, 0, 0}))
                return;
            psp_preempt_check();
        }
    }
    if (psp_call_site(files_manager::CLOSE, fn, 7, {files_manager::globals::FILE_MANAGER, pictures, 0, 0, 0, 0}))
        return;
    if (psp_call_fn_site(psp_func_0003AB04, fn, 8, {w, 2, 0, 0, 0, 0})) return;
    // Bit 0 of flags asks for the block itself to be freed: 3 frees it, 2 does not. This comes
    // last because the steps above still use w.
    if (flags & 1) {
        if (psp_call_site(sys::HEAP_DELETE, fn, 9, {sys::globals::HEAP, w, 0, 0, 0, 0})) return;
    }
    psp_return_to(ra);
}

// ---- open, close, state tests -------------------------------------------------------------

namespace {

// Focuses a style's object and switches it; a record that has no object
// yet switches nothing.
bool focus_switch(uint32_t w, uint32_t obj, uint32_t shown, uint32_t fn, uint32_t site) {
    if (obj == 0) {
        lm_guard(LM_GUARD_NO_OBJECT, "a frame style without its objects");
        return false;
    }
    // The switch call is given no object, only w, so the focus call has to come first. The pair
    // takes two site numbers, which is why callers count sites by two.
    if (psp_call_fn_site(psp_func_0003BBF0, fn, site, {w, obj, 0, 0, 0, 0})) return true;
    return psp_call_fn_site(psp_func_0003C81C, fn, site + 1, {w, shown, 0, 0, 0, 0});
}

bool style_ok(uint32_t style) {
    if (style <= 2) return true;
    lm_guard(LM_GUARD_STYLE, "a frame style outside 0..2");
    return false;
}

} // namespace

void psp_func_0003DBC0() {
    constexpr uint32_t fn = 0x3DBC0;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t w = r[PSP_A0], s = r[PSP_A1], ra = r[PSP_RA];
    if (!loaded(w) || !style_ok(s)) { psp_return(); return; }
    const uint32_t state = psp_read32(w + MW_STATE);
    const uint32_t old = psp_read32(w + MW_STYLE);
    uint32_t previous = 0;
    // A previous frame is kept only when a window already out of state 0 changes style: going from
    // style 0 to 1 stores style 0's frame object. Opening from state 0, or again in the same
    // style, stores 0.
    if (state != 0 && old != s && style_ok(old)) previous = psp_read32(style_record(w, old) + STYLE_FRAME);
    psp_write32(w + MW_PREVIOUS, previous);
    psp_write32(w + MW_STYLE, s);
    const uint32_t rec = style_record(w, s);
    // Both choice objects are switched off before the frame is switched on, so the frame is the
    // last object focused when the element call runs.
    if (focus_switch(w, psp_read32(rec + STYLE_CHOICE_A), 0, fn, 1)) return;
    if (focus_switch(w, psp_read32(rec + STYLE_CHOICE_B), 0, fn, 3)) return;
    if (focus_switch(w, psp_read32(rec + STYLE_FRAME), 1, fn, 5)) return;
    psp_write16(w + MW_FRAME_ELEMENT, psp_read16(rec + (state == 0 ? STYLE_ELEMENT : STYLE_ELEMENT2)));
    if (psp_call_fn_site(psp_func_0003C048, fn, 7, {w, psp_s16(psp_read16(w + MW_FRAME_ELEMENT)), 0, 0, 0, 0})) return;
    if (psp_call_site(inlined::STEP2_SET, fn, 8, {w + MW_STATE, 0, 1, 0, 0, 0})) return;
    if (psp_call_site(inlined::STEP2_SET, fn, 9, {w + MW_STATE, 1, 0, 0, 0, 0})) return;
    psp_return_to(ra);
}

void psp_func_0003DE24() {
    constexpr uint32_t fn = 0x3DE24;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t w = r[PSP_A0], ra = r[PSP_RA];
    if (!loaded(w) || !style_ok(psp_read32(w + MW_STYLE))) { psp_return(); return; }
    const uint32_t rec = style_record(w, psp_read32(w + MW_STYLE));
    // Without a choice, the frame's own element is started. With one, just the two choice parts
    // are started here and MW_FRAME_ELEMENT keeps its value.
    if ((psp_read32(w + MW_FLAGS) & MWF_CHOICE) == 0) {
        psp_write16(w + MW_FRAME_ELEMENT, psp_read16(rec + STYLE_ELEMENT));
        psp_set_arg_list({w, psp_s16(psp_read16(w + MW_FRAME_ELEMENT)), 1, 0, 0, 0});
        if (psp_call_fn_site(psp_func_0003C048, fn, 1)) return;
        if (psp_call_site(inlined::STEP2_SET, fn, 2, {w + MW_STATE, 0, 5, 0, 0, 0})) return;
    } else {
        psp_write32(w + MW_ANSWER, 3);
        for (uint32_t k = 0; k < 2; ++k) {
            const uint32_t part = style_record(w, psp_read32(w + MW_STYLE)) + (k ? STYLE_CHOICE_B : STYLE_CHOICE_A);
            const uint32_t sel = psp_read32(part + CHOICE_SELECTOR);
            // The selector picks from a row of 16-bit element ids: selector 1 reads the id two
            // bytes into the row.
            psp_write16(part + CHOICE_SHOWN, psp_read16(part + CHOICE_ROW + 2 * sel));
            psp_set_arg_list({w, psp_s16(psp_read16(part + CHOICE_SHOWN)), 0, 0, 0, 0});
            if (psp_call_fn_site(psp_func_0003C048, fn, 3 + k)) return;
        }
        if (psp_call_site(inlined::STEP2_SET, fn, 5, {w + MW_STATE, 1, 3, 0, 0, 0})) return;
    }
    psp_return_to(ra);
}

namespace {
void state_test(uint32_t lo, uint32_t hi, uint32_t inside) {
    const uint32_t s = psp_read32(psp_cpu.gpr[PSP_A0] + MW_STATE);
    psp_cpu.gpr[PSP_V0] = (s >= lo && s <= hi) ? inside : 1 - inside;
    psp_return();
}
} // namespace

void psp_func_0003DF34() { state_test(0, 0, 1); }
// In state 3 this answers 1 while the test below answers 0; in state 0, and from 4 up, both answer
// 1.
void psp_func_0003DDFC() { state_test(1, 2, 0); }
void psp_func_0003DF40() { state_test(1, 3, 0); }

// ---- figures ------------------------------------------------------------------------------

void psp_func_0003DF70() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t id = psp_s16(r[PSP_A1]), out0 = r[PSP_A2], out1 = r[PSP_A3], ra = r[PSP_RA];
    if (psp_call_site(data_tables::QUERY_RECORD, 0x3DF70, 1, {data_tables::globals::GAME_DATABASE, 19, id, 0, 0, 0}))
        return;
    const uint32_t rec = psp_read32(data_tables::globals::Q_REC88);
    if (rec == 0) {
        // The two output words stay as they were, so the caller must set them beforehand;
        // figure_request zeroes them.
        lm_guard(LM_GUARD_NO_ENTRY, "a figure record the data tables do not hold");
    } else {
        psp_write32(out0, psp_read32(rec + 32));
        psp_write32(out1, psp_read32(psp_read32(data_tables::globals::Q_REC88) + 36));
    }
    psp_return_to(ra);
}

namespace {

// The fixed facts of one guest entry, so that six entries can share figure_request; fn identifies
// the entry at its call sites.
struct FigureRequest {
    uint32_t fn;
    uint32_t slot;    // 0 = A (even figures), 1 = B (odd figures)
    bool new_record;  // takes a record id in a1 and the index in a2
    uint32_t bit;
};

void figure_request(const FigureRequest& q) {
    const uint32_t fn = q.fn;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t w = r[PSP_A0], ra = r[PSP_RA];
    const uint32_t index = (q.new_record ? r[PSP_A2] : r[PSP_A1]) & 0xFFFF;
    if (!loaded(w)) { psp_return(); return; }
    // Index 5 passes for slot B and is refused for slot A. The check stands before the first
    // write, so a refused request leaves the slot fields unchanged.
    if (index >= MW_FIGURE_COUNT || (index & 1) != q.slot) {
        lm_guard(LM_GUARD_FIGURE, "a figure index outside 0..21 or of the other slot");
        psp_return();
        return;
    }
    // The slot fields are pairs of 16-bit values, so slot B lies 2 bytes after slot A.
    const uint32_t slot = 2 * q.slot;
    psp_write16(w + MW_SLOT_INDEX + slot, index);
    if (q.new_record) psp_write16(w + MW_SLOT_RECORD + slot, r[PSP_A1]);
    psp_write16(w + MW_SLOT_ELEMENT + slot, index + MW_FIGURE_ELEMENT_BASE);
    const uint32_t i = (uint32_t)(int16_t)psp_read16(w + MW_SLOT_INDEX + slot);
    if (focus_switch(w, psp_read32(w + MW_FIGURES + 4 * i), 1, fn, 1)) return;
    psp_set_arg_list({w, psp_s16(psp_read16(w + MW_SLOT_ELEMENT + slot)), 0, 0, 0, 0});
    if (psp_call_fn_site(psp_func_0003C048, fn, 3)) return;
    // The record lookup writes its two results through guest addresses, so they need guest memory:
    // 16 bytes of the guest stack are taken here and given back after the loop.
    r[PSP_SP] -= 16;
    const uint32_t pics = r[PSP_SP];
    psp_write32(pics, 0);
    psp_write32(pics + 4, 0);
    psp_set_arg_list({w, psp_s16(psp_read16(w + MW_SLOT_RECORD + slot)), pics, pics + 4, 0, 0});
    if (psp_call_fn_site(psp_func_0003DF70, fn, 4)) return;
    // The record's first word goes to part 0 and its second to part 1, both with the window's
    // picture file as the archive.
    for (uint32_t part = 0; part < 2; ++part) {
        psp_set_arg_list({w, psp_s16(psp_read16(w + MW_SLOT_ELEMENT + slot)), part, psp_read32(pics + 4 * part),
                          psp_read32(w + MW_PICTURES), 0});
        if (psp_call_fn_site(psp_func_0003D1E0, fn, 5 + part)) return;
    }
    r[PSP_SP] += 16;
    // Mark and flag are set only after both picture calls have returned, so an unwind on the way
    // does not raise the flag.
    psp_write16(w + MW_MARKS + 2 * i, 1);
    psp_write32(w + MW_FLAGS, psp_read32(w + MW_FLAGS) | q.bit);
    psp_return_to(ra);
}

// The wrappers below pick rows by position, so the order has to match theirs. Every row has its
// own bit, which lets the tests tell requests apart.
constexpr FigureRequest kRequests[6] = {
    {0x3DFD0, 0, true, 0x8},  {0x3E0C0, 0, false, 0x10}, {0x3E1AC, 0, false, 0x20},
    {0x3E298, 1, true, 0x40}, {0x3E388, 1, false, 0x80}, {0x3E474, 1, false, 0x100},
};

// Answers 1 when the window is not loaded or none of the bits is set; a single set bit is enough
// for 0.
void figure_test(uint32_t bits) {
    const uint32_t w = psp_cpu.gpr[PSP_A0];
    psp_cpu.gpr[PSP_V0] = (!loaded(w) || (psp_read32(w + MW_FLAGS) & bits) == 0) ? 1 : 0;
    psp_return();
}

} // namespace

void psp_func_0003DFD0() { figure_request(kRequests[0]); }
void psp_func_0003E0C0() { figure_request(kRequests[1]); }
void psp_func_0003E1AC() { figure_request(kRequests[2]); }
void psp_func_0003E298() { figure_request(kRequests[3]); }
void psp_func_0003E388() { figure_request(kRequests[4]); }
void psp_func_0003E474() { figure_request(kRequests[5]); }
// Covers the requests that bring a record id, one for each slot; the test below covers the second
// request of each slot.
void psp_func_0003E5A0() { figure_test(0x8 | 0x40); }
void psp_func_0003E560() { figure_test(0x10 | 0x80); }
