// Choice persistence (restore at initialisation, store on confirmation),
// the clearing of the entries' new-entry flags, and the detail panel of
// the entry under the cursor.
#include "guest/menus/screen1/screen1.h"
#include "guest/crt/exports.h"
#include "guest/data/commands/exports.h"
#include "guest/data/progress/exports.h"
#include "guest/data/tables/exports.h"
#include "guest/flow/exports.h"
#include "guest/inline/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/layers/exports.h"
#include "guest/ui/screens/exports.h"
#include "guest/ui/text/exports.h"

namespace {

// Moves a choice between the script variables and the screen's lists, and fills the detail panel.
// The first routine either loads a remembered id into the active list's position word, where the
// search in init.cpp later replaces it by an index, or writes the current choice back; the mode
// picks the variables. The second clears progress flags by entry id, and the third turns the
// current entry into a label and box measurements. Guest calls can ask the caller to return at
// once, which is kept apart from their answers.
uint32_t flag_word_lo() { return psp_read32(data_progress::globals::MASK64); }
uint32_t flag_word_hi() { return psp_read32(data_progress::globals::MASK64_HIGH); }

// The game-mode predicate at `fn`; true when it answers non-zero.
bool predicate(PspCallSites& s, uint32_t fn, bool* unwound) {
    *unwound = psp_call_next(fn, s);
    // False has two meanings, a predicate that said no or a call that unwound, so callers test
    // unwound before they go on to the next predicate.
    return !*unwound && psp_v0() != 0;
}

// The current entry of the active list, resolved from the remembered
// position when needed; 0 when the list has none to give.
bool current_entry(uint32_t list, PspCallSites& s, uint32_t* entry) {
    *entry = psp_read32(list + EL_CURRENT);
    // A cached entry wins over the position. The true result is reserved for an unwound call, so
    // callers must check *entry for 0 themselves.
    if (*entry != 0) return false;
    const uint32_t pos = psp_read32(list + EL_POS);
    // The compare is unsigned, so a position that is negative as a signed number also fails, as
    // does any position when the count is 0.
    if (psp_read32(list + EL_HEAD) == 0 || pos >= psp_read32(list + EL_COUNT)) {
        m1_guard(M1_GUARD_NO_ENTRY, "an empty active list has no current entry");
        return false;
    }
    psp_set_args8(list, pos);
    if (psp_call_next(inlined::COUNTED_LIST_NODE_AT, s)) return true;
    *entry = psp_v0();
    psp_write32(list + EL_CURRENT, *entry);
    return false;
}

} // namespace

// a0 screen, a1 restore flag (non-zero restores the remembered entry id
// into the active list's position word; 0 stores the choice).
void psp_func_00047F18() {
    constexpr uint32_t kFrame = 32, kW = 16;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], screen = r[PSP_A0];
    const bool restore = r[PSP_A1] != 0;
    const int32_t mode = (int32_t)psp_read32(screen + S1_MODE);
    const uint32_t list = psp_read32(screen + S1_ACTIVE);
    PspCallSites s{0x47F18};
    bool unwound = false;
    uint32_t chosen_entry = 0;
    uint32_t id = 0;
    if (!restore && mode != MODE_MULTI) {
        psp_set_args8(screen, 0);
        if (psp_call_fn_next(psp_func_00047E38, s)) return;
        uint32_t e = psp_v0();
        if (e == 0) e = psp_read32(list + EL_HEAD);
        if (e == 0) {
            // Nothing to choose from: the remembered words keep their values.
            m1_guard(M1_GUARD_NO_ENTRY, "a choice stored from an empty list");
            psp_return_to(ra);
            return;
        }
        // This is the entry's first id, sign-extended, the same form init.cpp compares when it
        // searches the list. The chosen id is taken from the entry in EL_CURRENT when there is
        // one, which need not be e.
        id = psp_s16(psp_read16(e + ME_IDS));
        chosen_entry = psp_read32(list + EL_CURRENT);
        if (chosen_entry == 0) chosen_entry = e;
    }
    if (mode == MODE_SINGLE && restore) {
        // Cleared up front so that it ends as 1 only when list B is offered and one of the first
        // two predicates holds.
        psp_write32(data_progress::globals::SCRIPT_VAR_189, 0);
        const uint32_t from_b = psp_read32(screen + S1_HAS_B) != 0 ? 1 : 0;
        if (predicate(s, data_commands::MODE_IS_1, &unwound)) {
            // EL_POS now holds an id, not a position, until the search in init.cpp converts it. If
            // no predicate holds, the word keeps its old value.
            psp_write32(list + EL_POS, psp_read32(data_progress::globals::SCRIPT_VAR_82));
            if (from_b) psp_write32(data_progress::globals::SCRIPT_VAR_189, 1);
        } else if (unwound) {
            return;
        } else if (predicate(s, data_commands::MODE_IS_0_3_1, &unwound)) {
            psp_write32(list + EL_POS, psp_read32(data_progress::globals::SCRIPT_VAR_191));
            if (from_b) psp_write32(data_progress::globals::SCRIPT_VAR_189, 1);
        } else if (unwound) {
            return;
        } else if (predicate(s, data_commands::MODE_IS_0_0_1,
                             &unwound) || (!unwound && predicate(s, data_commands::MODE_IS_0_0_0, &unwound))) {
            psp_write32(list + EL_POS, psp_read32(data_progress::globals::SCRIPT_VAR_190));
        }
        if (unwound) return;
    } else if (mode == MODE_SINGLE) {
        r[PSP_SP] -= kFrame;
        const uint32_t w = r[PSP_SP] + kW;
        // Works on a copy of the 64-bit flag word in guest memory, taken before SCREEN1_EXIT and
        // written back after it, so the copy replaces whatever the global holds by then. The value
        // travels in the pair a2/a3, with a1 as filler.
        psp_set_args8(w, 0, flag_word_lo(), flag_word_hi());
        if (psp_call_next(inlined::STORE64, s)) return;
        psp_set_args8(flow::globals::FLOW_CONTROLLER, m1_chosen_id(chosen_entry));
        if (psp_call_next(flow::SCREEN1_EXIT, s)) return;
        const uint32_t on = psp_read32(screen + S1_ON_B) != 0 ? 1 : 0;
        uint32_t mask = 0;
        if (predicate(s, data_commands::MODE_IS_1, &unwound)) {
            psp_write32(data_progress::globals::SCRIPT_VAR_82, id);
            mask = M1_MASK_A;
        } else if (unwound) {
            return;
        } else if (predicate(s, data_commands::MODE_IS_0_3_1, &unwound)) {
            psp_write32(data_progress::globals::SCRIPT_VAR_191, id);
            mask = M1_MASK_B;
        } else if (unwound) {
            return;
        } else if (predicate(s, data_commands::MODE_IS_0_0_1,
                             &unwound) || (!unwound && predicate(s, data_commands::MODE_IS_0_0_0, &unwound))) {
            psp_write32(data_progress::globals::SCRIPT_VAR_190, id);
        }
        if (unwound) return;
        if (mask != 0) {
            // Applies S1_ON_B to the bits of the mask. init.cpp compares the same masked bits with
            // its reference to pick the starting list.
            psp_set_args8(w, 0, psp_read32(mask), psp_read32(mask + 4), on);
            if (psp_call_next(inlined::SET_FLAGS64, s)) return;
        }
        psp_write32(data_progress::globals::MASK64, psp_read32(w));
        psp_write32(data_progress::globals::MASK64_HIGH, psp_read32(w + 4));
        r[PSP_SP] += kFrame;
    } else if (mode == MODE_MULTI && !restore) {
        // 16 bytes are eight halfwords, matching the k < 8 limit below. Restoring in this mode has
        // no branch and changes nothing.
        psp_set_args8(data_progress::globals::PM_BLOCK_10, 0, 16);
        if (psp_call_fn_next(psp_import_000E4838, s)) return;
        uint32_t k = 0;
        for (int16_t i = 0; (uint32_t)(int32_t)i < psp_read32(list + EL_COUNT); ++i) {
            psp_set_args8(list, (uint32_t)(int32_t)i);
            if (psp_call_next(inlined::COUNTED_LIST_NODE_AT, s)) return;
            const uint32_t e = psp_v0();
            if (psp_read32(e + ME_MARKS) & MARK_PICKED) {
                // Entries are stored in list order. A ninth marked one raises the guard and is
                // left out, since it would be written past the 16-byte block.
                if (k < 8) {
                    psp_write16(data_progress::globals::PM_BLOCK_10 + 2 * k, m1_chosen_id(e));
                    ++k;
                } else {
                    m1_guard(M1_GUARD_MARK_LIMIT, "more than eight marked entries");
                }
            }
            psp_preempt_check();
        }
    } else if (mode == MODE_SCRIPT && restore) {
        psp_write32(list + EL_POS, psp_read32(data_progress::globals::SCRIPT_VAR_84));
    } else if (mode == MODE_SCRIPT) {
        psp_write32(data_progress::globals::SCRIPT_VAR_84, id);
        // init.cpp reads SCRIPT_VAR_2 to pick the mode, so after this store the word holds an id
        // and has to be set again before the next initialisation.
        psp_write32(data_progress::globals::SCRIPT_VAR_2, m1_chosen_id(chosen_entry));
    }
    psp_return_to(ra);
}

// a0 screen: clears the new-entry flag of every entry of list A.
void psp_func_0004822C() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], list = r[PSP_A0] + S1_LIST_A;
    PspCallSites s{0x4822C};
    for (int16_t i = 0; (uint32_t)(int32_t)i < psp_read32(list + EL_COUNT); ++i) {
        psp_set_args8(list, (uint32_t)(int32_t)i);
        if (psp_call_next(inlined::COUNTED_LIST_NODE_AT, s)) return;
        const uint32_t v = m1_chosen_id(psp_v0()) & 0xFFFF;
        // Ids n and n + 1000 share one flag: 5 and 1005 both give 475, which init.cpp tests as 471
        // + 4 for entry 5.
        const uint32_t n = v < 1000 ? v : v - 1000;
        psp_set_args8(data_progress::globals::PROGRESS_MODEL, (470 + n) & 0xFFFF);
        if (psp_call_next(data_progress::CLEAR_FLAG, s)) return;
        psp_preempt_check();
    }
    psp_return_to(ra);
}

// a0 screen: the label and the description box of the current entry.
void psp_func_000482DC() {
    constexpr uint32_t kFrame = 160, kBuf = 16, kRect = 48, kLayout = 80;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], screen = r[PSP_A0];
    PspCallSites s{0x482DC};
    // build.cpp creates the text box only outside MODE_MULTI, so there is no panel to fill in that
    // mode.
    if ((int32_t)psp_read32(screen + S1_MODE) == MODE_MULTI) {
        psp_return_to(ra);
        return;
    }
    const uint32_t list = psp_read32(screen + S1_ACTIVE);
    uint32_t entry = 0;
    if (current_entry(list, s, &entry)) return;
    if (entry == 0) {
        psp_return_to(ra);
        return;
    }
    r[PSP_SP] -= kFrame;
    const uint32_t sp = r[PSP_SP], buf = sp + kBuf;
    const uint32_t page = psp_read32(screen + ui_screens::menu_screen::PAGE),
                   lm = psp_read32(screen + ui_screens::menu_screen::LAYERS);
    const uint32_t item = psp_s16(psp_read16(screen + S1_TEXT_SLOT));
    auto leave = [&] {
        r[PSP_SP] += kFrame;
        psp_return_to(ra);
    };
    psp_set_args8(buf, 0, 20);
    if (psp_call_fn_next(psp_import_000E4838, s)) return;
    const int32_t id = (int32_t)m1_chosen_id(entry);
    if (id < 3001) {
        int32_t n = id;
        uint32_t format = 0;
        if (id >= 1000) {
            n = (int16_t)(id - 1000);
            // Only 1028 and 1054 get the special format; plain 28 and 54 use the small one.
            // Otherwise 1005 gives n = 5 and the small format, and 101 the large one.
            if (n == 28 || n == 54) format = M1_FMT_SPECIAL;
        }
        if (format == 0) format = n < 100 ? M1_FMT_SMALL : M1_FMT_LARGE;
        psp_set_args8(buf, format, (uint32_t)n);
        if (psp_call_next(crt::SPRINTF, s)) return;
        psp_set_args8(buf, 0xFFFFFFFFu);
        if (psp_call_next(sys::NAME_HASH, s)) return;
        psp_set_args8(page, item, 5, psp_v0());
        if (psp_call_next(ui_screens::ITEM_TEXT_BY_KEY, s)) return;
    } else {
        // Ids 3001 to 4000 query with 0x13 and those from 4001 with 0x14. The record comes back
        // through the global Q_REC88, not through v0.
        psp_set_args8(data_tables::globals::GAME_DATABASE, id > 4000 ? 0x14 : 0x13, (uint32_t)id);
        if (psp_call_next(data_tables::QUERY_RECORD_SET, s)) return;
        const uint32_t rec = psp_read32(data_tables::globals::Q_REC88);
        if (rec == 0) {
            m1_guard(M1_GUARD_NO_RECORD, "a label query that found no record");
        } else {
            psp_set_args8(data_tables::globals::GAME_DATABASE, psp_read32(rec + 4), 4);
            if (psp_call_next(data_tables::ENTRY_TEXT, s)) return;
            psp_set_args8(page, item, 5, psp_v0());
            if (psp_call_next(ui_screens::ITEM_TEXT_BY_STRING, s)) return;
        }
    }
    psp_set_args8(lm, psp_read32(screen + S1_TEXT_BOX), 4);
    if (psp_call_next(ui_layers::OBJECT_PART_ENTRY, s)) return;
    const uint32_t part = psp_v0();
    // Without a part entry the box, text and scroll fields keep their previous values, although
    // the label has already been set.
    if (part == 0) {
        leave();
        return;
    }
    for (uint32_t at : {S1_BOX_W, S1_BOX_H}) {
        psp_set_args8(lm, sp + kRect, part);
        if (psp_call_next(ui_layers::PART_PLACEMENT, s)) return;
        // The floats at +20 and +24 of the placement become width and height, truncated toward
        // zero, so 7.9 gives 7.
        const uint32_t f = sp + kRect + (at == S1_BOX_W ? 20 : 24);
        psp_write32(screen + at, psp_trunc_w_s(psp_read_f32(f)));
    }
    const uint32_t text = psp_read32(psp_read32(page + ui_windows::menu_page::ITEMS + 4 * item) +
                                     ui_screens::screen_item::TEXT);
    psp_write32(screen + S1_TEXT, text);
    psp_write32(screen + S1_TEXT_W, psp_trunc_w_s(psp_read_f32(text + 132)));
    psp_write32(screen + S1_TEXT_H, psp_trunc_w_s(psp_read_f32(text + 136)));
    // Base position, then the two float pairs of the box.
    static constexpr struct { uint32_t to, from, n; } kCopies[3] = {
        {S1_BASE_POS, 0, 3}, {S1_PAIR1, 6, 2}, {S1_PAIR2, 8, 2}};
    // Each pass reads the box again and copies raw words without conversion: words 0 to 2, then 6
    // and 7 (bytes 24 to 31), then 8 and 9 (bytes 32 to 39).
    for (const auto& c : kCopies) {
        psp_set_args8(text, sp + kLayout);
        if (psp_call_next(ui_text::READ_BOX, s)) return;
        for (uint32_t k = 0; k < c.n; ++k)
            psp_write32(screen + c.to + 4 * k, psp_read32(sp + kLayout + 4 * (c.from + k)));
    }
    psp_write32(screen + S1_SCROLL, 0);
    leave();
}
