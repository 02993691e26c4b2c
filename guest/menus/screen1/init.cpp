// The screen's initialisation: page, bundle and list sources, the mode
// from the script variable, the offer of the second list, the restored
// choice and the selection set of mode 1, then the two entry lists and the
// conversion of the remembered entry id into a list position. One guest
// routine in a 160-byte frame whose pieces continue from fp, s3..s7 and the
// frame.
#include "guest/menus/screen1/screen1.h"
#include "guest/crt/exports.h"
#include "guest/data/commands/exports.h"
#include "guest/data/progress/exports.h"
#include "guest/data/tables/exports.h"
#include "guest/inline/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/layers/exports.h"
#include "guest/ui/list_sources/exports.h"
#include "guest/ui/screens/exports.h"
#include "guest/ui/windows/exports.h"

namespace {

// Stores the screen's pointers, loads its bundle, picks the mode, fills the entry lists and places
// the cursor. Control moves by changing entry: kInit, kCatalogue, kSecond when list B is offered
// and has records, kTail, kReset, kSearch when the active list outside MODE_MULTI is not empty,
// and kEpilogue. The restore routine in choice.cpp leaves an id in EL_POS, which kSearch turns
// into an index once the lists are full. fp holds the screen until kReset, and a helper returning
// true means the body must return at once.
constexpr uint32_t kInit = 0x48AF0, kCatalogue = 0x48ECC, kSecond = 0x4944C, kTail = 0x4952C,
                   kReset = 0x49530, kSearch = 0x4955C, kEpilogue = 0x495B4;
// Layout in bytes: ten preset words at 0 to 39, the 64-bit flag copy at 40 to 47, ten empty
// markers at 56 to 95, saved registers at 120 to 159. Both ten-word arrays end right against the
// next field, so neither can grow in place.
constexpr uint32_t kFrame = 160, kSet = 0, kW = 40, kProgress = 48, kHeapAt = 52, kEmpty = 56, kListA = 96,
                   kDb = 100, kListB = 104, kSaveS = 120, kSaveFp = 152, kSaveRa = 156;
// Entry numbers run from 1 to 86, so index i stands for entry i + 1. The flag blocks starting at
// 385, 471 and 557 are 86 apart, one flag per entry in each; a larger catalogue would make them
// overlap.
constexpr uint32_t kCatalogueSize = 86;

uint32_t sp() { return psp_cpu.gpr[PSP_SP]; }
// This is the screen only until kReset hands fp to the list search, so arena(), which reads the
// screen through it, must not be called after that.
uint32_t fp() { return psp_cpu.gpr[PSP_FP]; }

bool flag(PspCallSites& s, uint32_t n, bool* set) {
    psp_set_args8(data_progress::globals::PROGRESS_MODEL, n);
    if (psp_call_next(data_progress::TEST_FLAG, s)) return true;
    *set = psp_v0() != 0;
    return false;
}
bool mark(PspCallSites& s, uint32_t node, uint32_t bit) {
    psp_set_args8(node + ME_MARKS, bit, 1);
    return psp_call_next(inlined::SET_FLAGS32, s);
}
bool arena(PspCallSites& s, bool enter) {
    // Enter and leave calls have to be paired around an allocation. A screen with M1_NO_ARENA
    // skips both.
    const uint32_t id = psp_read16(fp() + ui_screens::menu_screen::ARENA);
    if (id == M1_NO_ARENA) return false;
    psp_set_args8(sys::globals::HEAP, id);
    return psp_call_next(enter ? sys::HEAP_ENTER_ARENA : sys::HEAP_LEAVE_ARENA, s);
}
// A fresh node's header; *node = 0 when the heap had no room.
bool new_node(PspCallSites& s, uint32_t* node) {
    psp_set_args8(sys::globals::HEAP, ME_SIZE, 0);
    if (psp_call_next(sys::HEAP_ALLOC, s)) return true;
    *node = psp_v0();
    // Running out of room is not an unwound call: the result is false with *node 0, so callers
    // have to test the node as well.
    if (*node == 0) return false;
    for (uint32_t at : {ME_PREV, ME_NEXT, ME_MARKS}) {
        psp_set_args8(*node + at);
        if (psp_call_next(inlined::STORE_ZERO_WORD, s)) return true;
    }
    psp_write8(*node + ME_VARIANTS, 1);
    psp_write8(*node + ME_VARIANT, 0);
    return false;
}
void fill(uint32_t node, uint32_t a, uint32_t b, uint32_t variants) {
    // Marks are left alone, so bits set before the fill survive. Only the first id pair is
    // written; the pair at +4 and +6 is filled when entries are merged.
    psp_write16(node + ME_IDS, a);
    psp_write16(node + ME_IDS + 2, b);
    psp_write8(node + ME_VARIANT, 0);
    psp_write8(node + ME_VARIANTS, variants);
}
// Unlike the helper of the same name in choice.cpp, true means that the call unwound, and the
// answer goes to *yes.
bool predicate(PspCallSites& s, uint32_t fn, bool* yes) {
    if (psp_call_next(fn, s)) return true;
    *yes = psp_v0() != 0;
    return false;
}
// (W AND mask) differs from the reference value in either half.
bool differs(uint32_t mask) {
    for (uint32_t h = 0; h < 8; h += 4)
        if ((psp_read32(sp() + kW + h) & psp_read32(mask + h)) != psp_read32(M1_MASK_REF + h)) return true;
    return false;
}

} // namespace

void psp_body_00048AF0(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    for (;;) {
        switch (entry) {
        case kInit: {
            PspCallSites s{kInit};
            const uint32_t screen = r[PSP_A0], arena_id = r[PSP_A1], lm = r[PSP_A2], page = r[PSP_A3];
            r[PSP_SP] -= kFrame;
            psp_write32(sp() + kSaveFp, r[PSP_FP]);
            psp_write16(screen + ui_screens::menu_screen::ARENA, arena_id);
            psp_write32(screen + ui_screens::menu_screen::LAYERS, lm);
            psp_write32(screen + ui_screens::menu_screen::PAGE, page);
            r[PSP_FP] = screen;
            for (int i = 0; i < 8; ++i) psp_write32(sp() + kSaveS + 4 * (uint32_t)i, r[PSP_S0 + i]);
            psp_write32(sp() + kSaveRa, r[PSP_RA]);
            psp_set_args8(page, 20);
            if (psp_call_next(ui_windows::CREATE_DYNAMIC_CUES, s)) return;
            // The bundle comes from the current scene's source when it has one.
            uint32_t source = 0;
            // The scene's method is called twice: the first answer shows whether there is a
            // source, the second supplies the one used, and a 0 stops at once. The table row holds
            // a halfword offset added to the object address, and the function address at +4.
            for (int ask = 0; ask < 2; ++ask) {
                const uint32_t scene = psp_read32(shell::globals::CURRENT_SCENE);
                const uint32_t row = psp_read32(scene + 40) + 48;
                psp_set_args8(scene + psp_s16(psp_read16(row)), 0);
                if (psp_call_next(psp_read32(row + 4), s)) return;
                source = psp_v0();
                if (ask == 0) psp_write32(sp() + kHeapAt, sys::globals::HEAP);
                if (source == 0) break;
            }
            if (source == 0) psp_set_args8(lm, 0, M1_BUNDLE_NAME, 2000, 0);
            else psp_set_args8(lm, source, 0, M1_BUNDLE_NAME, 2000, 0);
            if (psp_call_next(source == 0 ? ui_layers::LOAD_BUNDLE : ui_layers::LOAD_BUNDLE_FROM, s)) return;
            psp_set_args8(page, 5, 5);
            if (psp_call_next(ui_screens::ITEM_TABLES, s)) return;
            for (uint32_t create : {ui_list_sources::SOURCE1_CREATE, ui_list_sources::SOURCE2_CREATE,
                                    ui_list_sources::SOURCE3_CREATE}) {
                psp_set_args8(page);
                if (psp_call_next(create, s)) return;
            }
            const uint32_t f = fp();
            psp_write16(f + ui_screens::menu_screen::SETTLE, 0);
            psp_write32(f + S1_LOCK, 0);
            psp_write32(f + S1_SCROLL, 0);
            psp_write32(f + S1_SAVED_BALANCE, psp_read32(data_progress::globals::SCRIPT_VAR_73));
            psp_write16(f + S1_PICKS_MAX, 8);
            psp_write16(f + S1_PICKS_LEFT, 8);
            psp_write32(f + S1_HAS_B, 0);
            psp_write32(f + S1_ON_B, 0);
            psp_write32(f + S1_ACTIVE, f + S1_LIST_A);
            // 1 gives MODE_SCRIPT, 2 MODE_MULTI and 0 MODE_SINGLE; another value leaves S1_MODE as
            // it was.
            const int32_t v = (int32_t)psp_read32(data_progress::globals::SCRIPT_VAR_2);
            if (v == 1) psp_write32(f + S1_MODE, MODE_SCRIPT);
            else if (v == 2) psp_write32(f + S1_MODE, MODE_MULTI);
            else if (v == 0) {
                psp_write32(f + S1_MODE, MODE_SINGLE);
                bool yes = false;
                bool offered = psp_read32(data_tables::globals::DB_SET_COUNT) != 0;
                if (offered) {
                    if (predicate(s, data_commands::MODE_IS_0_0_0, &yes)) return;
                    if (!yes && predicate(s, data_commands::MODE_IS_0_0_1, &yes)) return;
                    offered = !yes;
                }
                if (offered) {
                    psp_write32(fp() + S1_HAS_B, 1);
                    psp_set_args8(sp() + kW, 0, psp_read32(data_progress::globals::MASK64),
                                  psp_read32(data_progress::globals::MASK64_HIGH));
                    if (psp_call_next(inlined::STORE64, s)) return;
                    bool decided = false;
                    if (predicate(s, data_commands::MODE_IS_1, &yes)) return;
                    // List B becomes the starting list when the flag bits under the mask for the
                    // current game mode differ from the reference. S1_ACTIVE and S1_ON_B then
                    // change together, because the store in choice.cpp takes its entry from one
                    // and writes the other back into the flags.
                    if (yes && differs(M1_MASK_A)) decided = true;
                    if (predicate(s, data_commands::MODE_IS_0_3_1, &yes)) return;
                    if (yes && differs(M1_MASK_B)) decided = true;
                    if (decided) {
                        psp_write32(fp() + S1_ACTIVE, fp() + S1_LIST_B);
                        psp_write32(fp() + S1_ON_B, 1);
                    }
                }
            }
            psp_write32(sp() + kListA, fp() + S1_LIST_A);
            psp_write32(sp() + kListB, fp() + S1_LIST_B);
            psp_write32(sp() + kDb, data_tables::globals::GAME_DATABASE);
            // The restore reads the mode, S1_HAS_B and S1_ACTIVE, so it comes after they are
            // settled. The search needs the id it leaves in EL_POS, so the list initialisation
            // that follows must not change that word.
            psp_set_args8(fp(), 1);
            if (psp_call_fn_next(psp_func_00047F18, s)) return;
            for (uint32_t list : {S1_LIST_A, S1_LIST_B}) {
                psp_set_args8(fp() + list);
                if (psp_call_next(inlined::COUNTED_LIST_INIT, s)) return;
            }
            psp_write32(sp() + kSet, 0);
            psp_set_args8(sp() + kSet + 4, 0, 36);
            if (psp_call_next(crt::MEMSET, s)) return;
            uint32_t count = 0;
            if ((int32_t)psp_read32(fp() + S1_MODE) == MODE_MULTI) {
                psp_set_args8(data_tables::globals::GAME_DATABASE, 0, psp_read32(flow::globals::FLOW_CHOSEN_ID));
                if (psp_call_next(data_tables::SELECT_TABLE212, s)) return;
                const uint32_t rec = psp_read32(data_tables::globals::DB_T212_CURRENT);
                if (rec == 0) {
                    m1_guard(M1_GUARD_NO_RECORD, "no mark record was selected");
                } else {
                    count = psp_read32(rec + 36);
                    for (uint32_t k = 0; k < 10; ++k) psp_write32(sp() + kSet + 4 * k, psp_read32(rec + 44 + 4 * k));
                    psp_write16(fp() + S1_PICKS_LEFT, psp_read32(rec + 16));
                    psp_write16(fp() + S1_PICKS_MAX, psp_read32(rec + 16));
                }
            }
            psp_write32(sp() + kProgress, data_progress::globals::PROGRESS_MODEL);
            // A marker is 1 for places at or beyond the count: a count of 3 gives 0, 0, 0 and then
            // seven ones, and a count of 0 disables all ten.
            for (uint32_t k = 0; k < 10; ++k) psp_write32(sp() + kEmpty + 4 * k, count <= k ? 1 : 0);
            static constexpr int kFlagRegs[5] = {PSP_A0, PSP_A2, PSP_T0, PSP_A3, PSP_A1};
            for (uint32_t k = 0; k < 5; ++k) r[kFlagRegs[k]] = psp_read32(sp() + kEmpty + 4 * k);
            // Zero in s4, s5 and s7 means that entries 2, 1 and 23 have no node yet, which the
            // merge test relies on.
            r[PSP_S3] = r[PSP_S4] = r[PSP_S5] = r[PSP_S7] = 0;
            entry = kCatalogue;
            break;
        }
        case kCatalogue: {
            // s3 the index, s5, s4, s7 the nodes of entries 1, 2 and 23.
            PspCallSites s{kCatalogue};
            const int32_t mode = (int32_t)psp_read32(fp() + S1_MODE);
            bool failed = false;
            for (; r[PSP_S3] < kCatalogueSize; ++r[PSP_S3]) {
                const uint32_t i = r[PSP_S3], n = i + 1;
                bool set = false;
                if (flag(s, 385 + i, &set)) return;
                if (!set || n == 62) continue;
                if (mode == MODE_SINGLE && (n == 29 || n == 30 || n == 85)) continue;
                // Entries 80, 4 and 86 join the nodes of 1, 2 and 23. The lower entries must come
                // first in the scan; if one was left out, its register is 0 and the later entry
                // gets a node of its own.
                const uint32_t partner = n == 80 ? r[PSP_S5] : n == 4 ? r[PSP_S4] : n == 86 ? r[PSP_S7] : 0;
                uint32_t node = partner;
                if (partner != 0) {
                    if (n == 86) {
                        psp_write16(node + ME_IDS + 4, 86);
                        psp_write16(node + ME_IDS + 6, 1086);
                    } else {
                        // The old pair moves back before the new one takes its place, so 1, 1001
                        // becomes 80, 1080, 1, 1001. Entry 86 instead goes behind, giving 23,
                        // 1023, 86, 1086.
                        psp_write16(node + ME_IDS + 4, psp_read16(node + ME_IDS));
                        psp_write16(node + ME_IDS + 6, psp_read16(node + ME_IDS + 2));
                        psp_write16(node + ME_IDS, n);
                        psp_write16(node + ME_IDS + 2, n + 1000);
                    }
                    psp_write8(node + ME_VARIANTS, 4);
                    if (flag(s, 471 + i, &set)) return;
                    if (set && mark(s, node, MARK_NEW)) return;
                } else {
                    if (arena(s, true)) return;
                    if (new_node(s, &node)) return;
                    if (arena(s, false)) return;
                    // Tested after the arena is left, so a failed allocation does not leave it
                    // entered. The entries already listed stay, and failed also keeps the fixed
                    // entries from being added.
                    if (node == 0) {
                        m1_guard(M1_GUARD_ALLOC, "a catalogue node did not fit");
                        failed = true;
                        break;
                    }
                }
                r[PSP_S0] = node;
                // mark only adds bits, so a merged node counts as new when either of its entries
                // is.
                if (flag(s, 471 + i, &set)) return;
                if (set && mark(s, r[PSP_S0], MARK_NEW)) return;
                if (mode == MODE_MULTI) {
                    for (uint32_t k = 0; k < 10; ++k) {
                        // A preset word counts only where its marker is 0, and one match is
                        // enough, so a duplicate changes nothing.
                        if (psp_read32(sp() + kEmpty + 4 * k) == 0 && psp_read32(sp() + kSet + 4 * k) == n) {
                            if (mark(s, r[PSP_S0], MARK_PRESET)) return;
                            break;
                        }
                    }
                } else if (mode == MODE_SCRIPT) {
                    if (flag(s, 557 + i, &set)) return;
                    if (set && mark(s, r[PSP_S0], MARK_FLAGGED)) return;
                }
                // A merged node is already in the list; filling it again would overwrite its first
                // id pair and variant count, and pushing it again would link it twice.
                if (partner == 0) {
                    node = r[PSP_S0];
                    fill(node, n, n + 1000, 2);
                    psp_set_args8(data_tables::globals::GAME_DATABASE, 0x13, n);
                    if (psp_call_next(data_tables::QUERY_RECORD, s)) return;
                    const uint32_t rec = psp_read32(data_tables::globals::Q_REC88);
                    if (rec == 0) m1_guard(M1_GUARD_NO_RECORD, "no record for a catalogue entry");
                    else if (psp_read32(rec + 40) == M1_SINGLE_VARIANT_KEY) psp_write8(node + ME_VARIANTS, 1);
                    if (n == 1) r[PSP_S5] = node;
                    if (n == 2) r[PSP_S4] = node;
                    if (n == 23) r[PSP_S7] = node;
                    psp_set_args8(fp() + S1_LIST_A, node);
                    if (psp_call_next(inlined::COUNTED_LIST_PUSH_BACK, s)) return;
                }
                psp_preempt_check();
            }
            if (!failed && mode != MODE_MULTI) {
                if (arena(s, true)) return;
                // Pushed to the front, 102 before 101, so the list starts with 101, 102 and then
                // the catalogue entries. On failure the break still reaches the call that leaves
                // the arena.
                for (uint32_t id : {102u, 101u}) {
                    uint32_t node = 0;
                    if (new_node(s, &node)) return;
                    if (node == 0) {
                        m1_guard(M1_GUARD_ALLOC, "a fixed entry did not fit");
                        break;
                    }
                    fill(node, id, id + 1000, 2);
                    psp_set_args8(fp() + S1_LIST_A, node);
                    if (psp_call_next(inlined::COUNTED_LIST_PUSH_FRONT, s)) return;
                }
                if (arena(s, false)) return;
            }
            r[PSP_S7] = 1;
            entry = kTail;
            if (psp_read32(fp() + S1_HAS_B) != 0) {
                // The count is taken as a signed halfword, so 40000 reads as -25536 and stops at
                // the guard, leaving list B empty.
                const int32_t count = (int16_t)psp_read32(data_tables::globals::DB_SET_COUNT);
                if (count < 0) {
                    m1_guard(M1_GUARD_COUNT, "a negative record count");
                } else if (count != 0) {
                    r[PSP_S4] = 0;
                    r[PSP_S5] = (uint32_t)count;
                    r[PSP_S3] = 0;
                    r[PSP_S6] = 0x180000;
                    entry = kSecond;
                }
            }
            break;
        }
        case kSecond: {
            // s4 the record index, s3 its byte offset, s5 the count.
            PspCallSites s{kSecond};
            const int32_t mode = (int32_t)psp_read32(fp() + S1_MODE);
            // Index and byte offset advance together in the loop header, so a skipped record still
            // moves both; record 2 lies at offset 176.
            for (; r[PSP_S4] < r[PSP_S5]; ++r[PSP_S4], r[PSP_S3] += 88) {
                const uint32_t rec = psp_read32(data_tables::globals::DB_SET_T88) + r[PSP_S3];
                if (mode == MODE_SINGLE && (psp_read32(rec + 84) & 0x80)) continue;
                uint32_t node = 0;
                if (arena(s, true)) return;
                if (new_node(s, &node)) return;
                if (arena(s, false)) return;
                if (node == 0) break;
                const uint32_t rec2 = psp_read32(data_tables::globals::DB_SET_T88) + r[PSP_S3];
                fill(node, psp_read32(rec2 + 76), psp_read32(rec2 + 80), psp_read32(rec2 + 40) == 0 ? 1 : 2);
                psp_set_args8(fp() + S1_LIST_B, node);
                if (psp_call_next(inlined::COUNTED_LIST_PUSH_BACK, s)) return;
                psp_preempt_check();
            }
            r[PSP_S7] = 1;
            entry = kTail;
            break;
        }
        case kTail:
            r[PSP_A0] = fp() + ui_screens::menu_screen::STEP;
            entry = kReset;
            break;
        case kReset: {
            psp_set_args8(r[PSP_A0], 0, 0);
            if (psp_call_site(inlined::STEP2_SET, kReset, 1)) return;
            entry = kEpilogue;
            // The restore leaves the position word alone in MODE_MULTI, so there is no id to
            // convert.
            if ((int32_t)psp_read32(fp() + S1_MODE) == MODE_MULTI) break;
            const uint32_t list = psp_read32(fp() + S1_ACTIVE);
            const uint32_t head = psp_read32(list + EL_HEAD);
            if (head == 0) {
                psp_write32(list + EL_POS, 0);
                break;
            }
            r[PSP_A0] = head;
            r[PSP_A1] = 0;
            r[PSP_A2] = psp_read32(list + EL_POS);
            // The screen pointer is given up here, so the reads through fp() have to come before;
            // kSearch then writes the position through fp.
            r[PSP_FP] = list;
            entry = kSearch;
            break;
        }
        case kSearch: {
            // a0 the node, a1 its position, a2 the id sought, fp the list.
            uint32_t found = 0;
            // An id that is not in the list leaves found at 0, the first entry. With a list of
            // 101, 102, 1 and a remembered id of 1, the result is 2.
            for (; r[PSP_A0] != 0; r[PSP_A0] = psp_read32(r[PSP_A0] + ME_NEXT), ++r[PSP_A1]) {
                if (psp_s16(psp_read16(r[PSP_A0] + ME_IDS)) == r[PSP_A2]) {
                    found = r[PSP_A1];
                    break;
                }
                psp_preempt_check();
            }
            psp_write32(fp() + EL_POS, found);
            entry = kEpilogue;
            break;
        }
        case kEpilogue:
        default: {
            // Restores through sp only, since fp may be the screen or the list by now. An unknown
            // entry address also ends up here.
            for (int i = 0; i < 8; ++i) r[PSP_S0 + i] = psp_read32(sp() + kSaveS + 4 * (uint32_t)i);
            r[PSP_FP] = psp_read32(sp() + kSaveFp);
            r[PSP_RA] = psp_read32(sp() + kSaveRa);
            r[PSP_SP] += kFrame;
            psp_return();
            return;
        }
        }
    }
}

// Each address in M1_INIT_FUNCS gets a function that enters the shared body at that piece, with
// registers and frame taken as they stand.
#define M1_INIT_STUB(a) void psp_func_##a() { psp_body_00048AF0(0x##a); }
M1_INIT_FUNCS(M1_INIT_STUB)
#undef M1_INIT_STUB
