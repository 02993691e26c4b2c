// The slot-6 screen's init (class-table entry 2) with the item values of
// modes 2 and 3 taken from the current progress record, the record-view
// rebuild that makes the screen's second layer manager, and the mode
// refresh after the page build.
#include "guest/menus/screen6/screen.h"
#include "guest/data/progress/exports.h"
#include "guest/inline/exports.h"
#include "guest/multiplayer/view/exports.h"
#include "guest/scenes/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/layers/exports.h"
#include "guest/ui/screens/exports.h"

namespace {

// Guest addresses double as the state names of psp_body_0004BCF8: assigning one to entry picks the
// block that the next pass of its loop runs.
constexpr uint32_t kInit = 0x4BCF8, kDispatchA = 0x4BEF8, kDispatchB = 0x4BF18, kModeOneLoop = 0x4BF28,
                   kRecordItems = 0x4BF74, kItemHead = 0x4BF88, kCommonA = 0x4C0D0, kCommonB = 0x4C0D4;
constexpr uint32_t kArmTail = 0x4C098; // reached only inside the body
// The seven arms and the record field each reads.
constexpr uint32_t kArms[7][2] = {{0x4BFD8, 72}, {0x4BFF4, 74}, {0x4C010, 70}, {0x4C02C, 24},
                                  {0x4C048, 24}, {0x4C064, 22}, {0x4C080, 58}};
// 32-byte frame: s0 (the screen) at sp+16, s1 (the item) at sp+20, ra at sp+28.
constexpr uint32_t kFrame = 32, kSaveAt = 16, kRaAt = 28;
constexpr uint32_t kBundleParam = 2000;

// The index also selects the field offset in kArms; -1 marks an address that is not one of the
// seven arms.
int arm_of(uint32_t a) {
    for (int k = 0; k < 7; ++k)
        if (kArms[k][0] == a) return k;
    return -1;
}

// Entry 6 of the current scene's class table with a1 = 0.
bool scene_entry6(uint32_t fn, uint32_t site, uint32_t* out) {
    // The class table pointer sits at scene+40 and its entries are 8 bytes: a signed 16-bit
    // adjustment of the object pointer, then the function address at +4. Entry 6 is therefore at
    // table+48. A true result tells the caller to return at once, and *out is then left unset.
    const uint32_t scene = psp_read32(shell::globals::CURRENT_SCENE);
    const uint32_t e = psp_read32(scene + 40) + 8 * 6;
    psp_set_args8(scene + psp_s16(psp_read16(e)), 0);
    if (psp_call_site(psp_read32(e + 4), fn, site)) return true;
    *out = psp_v0();
    return false;
}

} // namespace

// The init runs as a state machine, so that a stub can enter it at a block in the middle. What
// passes between blocks therefore lives in guest registers (s0 the screen, s1 the item, a3 the
// field value) and guest memory, not in C++ locals. When a guest call reports true, the body
// returns immediately and leaves the guest frame in place.
void psp_body_0004BCF8(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    for (;;) {
        if (entry == kInit) {
            uint32_t site = 0;
            // The frame must be entered before s0 is overwritten, because it saves the caller's s0
            // and s1. This block alone enters it and the common block alone leaves it, so an entry
            // at a later block relies on a frame that already exists.
            psp_frame_enter(kFrame, 2, kSaveAt, kRaAt);
            const uint32_t s = r[PSP_S0] = r[PSP_A0];
            psp_write16(s + ui_screens::menu_screen::ARENA, (uint16_t)r[PSP_A1]);
            psp_write32(s + ui_screens::menu_screen::LAYERS, r[PSP_A2]);
            psp_write32(s + ui_screens::menu_screen::PAGE, r[PSP_A3]);
            psp_set_args8(gfx_texture::globals::CLIP_SWITCH, gfx_texture::globals::CLIP_SWITCH_BIT, 1);
            if (psp_call_site(inlined::SET_FLAGS8, kInit, ++site)) return;
            psp_write8(psp_read32(s + ui_screens::menu_screen::LAYERS) + ui_layers::ui_layer_manager::LOAD_OPTION, 1);
            // The first call decides which loader runs; the second asks again, and its answer is
            // the one passed on. The site number counts calls along the path taken: with a source
            // the bundle load is site 4 and the item tables are 5, without one they are 3 and 4.
            uint32_t source = 0;
            if (scene_entry6(kInit, ++site, &source)) return;
            if (source != 0) {
                if (scene_entry6(kInit, ++site, &source)) return;
                psp_set_args8(psp_read32(s + ui_screens::menu_screen::LAYERS), source, 0, MS6_BUNDLE_NAME, kBundleParam,
                              0);
                if (psp_call_site(ui_layers::LOAD_BUNDLE_FROM, kInit, ++site)) return;
            } else {
                psp_set_args8(psp_read32(s + ui_screens::menu_screen::LAYERS), 0, MS6_BUNDLE_NAME, kBundleParam, 0);
                if (psp_call_site(ui_layers::LOAD_BUNDLE, kInit, ++site)) return;
            }
            psp_set_args8(psp_read32(s + ui_screens::menu_screen::PAGE), 10, 10);
            if (psp_call_site(ui_screens::ITEM_TABLES, kInit, ++site)) return;
            psp_write16(s + S6_COUNTER, 0);
            const uint32_t word = psp_read32(data_progress::globals::SCRIPT_VAR_2);
            // The comparison is unsigned, so a word outside 0..3, a negative one included, leaves
            // the mode already in the screen. Later code rereads S6_MODE for that reason instead
            // of using the word.
            if (word <= 3) psp_write32(s + S6_MODE, word);
            if (psp_read32(shell::globals::CURRENT_SCENE_ID) == shell::scene_holder::SCENE_ID_HUB) {
                psp_set_args8(psp_read32(shell::globals::CURRENT_SCENE), psp_read32(s + S6_MODE) == 2 ? 1 : 0);
                if (psp_call_site(scenes::MENU_HUB_FILE_START, kInit, ++site)) return;
            }
            entry = kDispatchA;
        } else if (entry == kDispatchA || entry == kDispatchB) {
            // Both dispatch addresses behave alike. The mode is read from the screen again, so
            // this block needs nothing but s0, and a mode above 3 falls to the common block with
            // no item values loaded.
            const uint32_t s = r[PSP_S0], m = psp_read32(s + S6_MODE);
            entry = kCommonA;
            if (m == 0) {
                // Mode 0 edits one value: slot 0 holds the record index, its starting copy is the
                // same, and its count is the ring size. The other six value slots are not written
                // here, though the common block still passes them on.
                psp_set_args8(data_progress::globals::PROGRESS_MODEL);
                if (psp_call_site(data_progress::CURRENT_RECORD_INDEX, kDispatchA, 1)) return;
                psp_write16(s + S6_VALUES, (uint16_t)psp_v0());
                psp_write16(s + S6_STARTS, psp_read16(s + S6_VALUES));
                psp_write16(s + S6_COUNTS, data_progress::progress_record::RING_RECORDS);
                psp_write16(s + S6_ITEM, 0);
                for (uint32_t i = 0; i < MS6_ITEMS; ++i) psp_write32(data_progress::globals::SCRIPT_VAR_10 + 4 * i, 0);
            } else if (m == 1) {
                r[PSP_S1] = 0;
                entry = kModeOneLoop;
            } else if (m == 2 || m == 3) {
                entry = kRecordItems;
            }
        } else if (entry == kModeOneLoop) { // s1 = the next item
            // Values come from seven consecutive script words, cut to 16 bits. Item 3, for
            // example, reads the word at +12 and fills the value at screen+114, its starting copy
            // at +156 and its count at +128.
            const uint32_t s = r[PSP_S0];
            while (r[PSP_S1] < MS6_ITEMS) {
                const uint32_t i = r[PSP_S1];
                psp_write16(s + S6_VALUES + 2 * i, (uint16_t)psp_read32(data_progress::globals::SCRIPT_VAR_10 + 4 * i));
                psp_write16(s + S6_STARTS + 2 * i, psp_read16(s + S6_VALUES + 2 * i));
                // Without a choice table the item's count keeps its old contents, but its value is
                // still stored and the loop goes on.
                if (const uint32_t t = ms6_choices())
                    psp_write16(s + S6_COUNTS + 2 * i, psp_read16(t + scenes::item_catalog::LISTED + 2 * i));
                else
                    ms6_guard(MS6_GUARD_NO_CHOICES, "item counts without the scene's item choices");
                // s1 moves on before the preemption check, so at that point it already names the
                // next item, as an entry at kModeOneLoop expects.
                r[PSP_S1] = i + 1;
                psp_preempt_check();
            }
            entry = kCommonA;
        } else if (entry == kRecordItems) {
            r[PSP_S1] = 0;
            entry = kItemHead;
        } else if (entry == kItemHead) { // s1 = the item
            const uint32_t s = r[PSP_S0], i = r[PSP_S1];
            // Item 7 is past the last slot and ends the loop; this test comes before the table
            // reads so that they stay within the seven items.
            if (i >= MS6_ITEMS) {
                entry = kCommonA;
                continue;
            }
            if (const uint32_t t = ms6_choices()) {
                psp_write16(s + S6_COUNTS + 2 * i, psp_read16(t + scenes::item_catalog::LISTED + 2 * i));
                psp_write16(s + S6_SECONDS + 2 * i, psp_read16(t + scenes::item_catalog::FLAGGED + 2 * i));
            } else {
                ms6_guard(MS6_GUARD_NO_CHOICES, "item counts without the scene's item choices");
            }
            // The arm address is read from guest memory, so it may differ from the seven known
            // here. A known one runs inside this loop; another is dispatched with the frame still
            // open and s0 and s1 holding the screen and item.
            const uint32_t target = psp_read32(MS6_ARMS_TABLE + 4 * i);
            if (arm_of(target) < 0) {
                psp_dispatch(target);
                return;
            }
            entry = target;
        } else if (const int k = arm_of(entry); k >= 0) {
            // The record afresh; its field goes to the tail in a3.
            psp_set_args8(data_progress::globals::PROGRESS_MODEL);
            // The arm is chosen by address, not by item number. Two arms read the same field at
            // offset 24; what then tells their items apart is the item number in s1, which the
            // tail passes to the search.
            if (psp_call_site(data_progress::CURRENT_RECORD_INDEX, kArms[k][0], 2)) return;
            psp_set_args8(data_progress::globals::PROGRESS_MODEL, psp_v0());
            if (psp_call_site(data_progress::PROGRESS_RECORD, kArms[k][0], 5)) return;
            r[PSP_A3] = psp_read16(psp_v0() + kArms[k][1]);
            entry = kArmTail;
        } else if (entry == kArmTail) { // s1 = the item, a3 = the field value
            // The stored value is the search result for this item, not the record's field itself.
            // The starting copy is taken from the stored halfword, so both hold the same 16 bits.
            const uint32_t s = r[PSP_S0], i = r[PSP_S1];
            psp_set_args8(psp_read32(shell::globals::CURRENT_SCENE), i, 1, r[PSP_A3]);
            if (psp_call_site(scenes::CATALOG_COLUMN_SEARCH, kArmTail, 1)) return;
            psp_write16(s + S6_VALUES + 2 * i, (uint16_t)psp_v0());
            psp_write16(s + S6_STARTS + 2 * i, psp_read16(s + S6_VALUES + 2 * i));
            r[PSP_S1] = i + 1;
            psp_preempt_check();
            entry = kItemHead;
        } else { // kCommonA, kCommonB
            // All modes meet here. The view-only word is 1 in mode 2 and is written as 0
            // otherwise, which clears what an earlier run left.
            const uint32_t s = r[PSP_S0];
            psp_write32(s + S6_VIEW_ONLY, psp_read32(s + S6_MODE) == 2 ? 1 : 0);
            // Values are sign-extended, so a stored 0xFFFF reaches the list pages as -1.
            const auto v = [s](uint32_t i) { return ms6_s16(s + S6_VALUES + 2 * i); };
            psp_set_args8(s + S6_PAGES, v(0), v(1), v(2), v(3), v(4), v(5), v(6));
            if (psp_call_site(MS6_PAGES_PARAMS, kCommonB, 1)) return;
            psp_write16(s + S6_EXIT_ARG, 0);
            psp_set_args8(s + S6_STEP, 0, 0);
            if (psp_call_site(inlined::STEP2_SET, kCommonB, 2)) return;
            psp_frame_leave(kFrame, 2, kSaveAt, kRaAt);
            psp_return();
            return;
        }
    }
}

// These stubs give the guest addresses host functions that enter the shared body at the matching
// block. kArmTail has none, because it needs the a3 value an arm has just loaded.
#define MS6_STUB(a) void psp_func_##a() { psp_body_0004BCF8(0x##a); }
#define MS6_STUB_AT(a) void psp_at_##a() { psp_body_0004BCF8(0x##a); }
MS6_STUB(0004BCF8) MS6_STUB(0004BF28) MS6_STUB(0004BF74) MS6_STUB(0004BF88) MS6_STUB(0004BFD8)
MS6_STUB(0004BFF4) MS6_STUB(0004C010) MS6_STUB(0004C02C) MS6_STUB(0004C048) MS6_STUB(0004C064)
MS6_STUB(0004C080) MS6_STUB(0004C0D0) MS6_STUB(0004C0D4)
MS6_STUB_AT(0004BEF8) MS6_STUB_AT(0004BF18)
#undef MS6_STUB
#undef MS6_STUB_AT

// The arms' return points after their record calls: nothing records the
// registers they would resume with.
#define MS6_UNRESUMABLE(a) void psp_at_##a() { psp_unresumable_entry(0x##a); }
MS6_UNRESUMABLE(0004BFE0) MS6_UNRESUMABLE(0004BFEC) MS6_UNRESUMABLE(0004BFFC) MS6_UNRESUMABLE(0004C008)
MS6_UNRESUMABLE(0004C018) MS6_UNRESUMABLE(0004C024) MS6_UNRESUMABLE(0004C034) MS6_UNRESUMABLE(0004C040)
MS6_UNRESUMABLE(0004C050) MS6_UNRESUMABLE(0004C05C) MS6_UNRESUMABLE(0004C06C) MS6_UNRESUMABLE(0004C078)
MS6_UNRESUMABLE(0004C088) MS6_UNRESUMABLE(0004C094)
#undef MS6_UNRESUMABLE

// Record-view rebuild: a fresh second manager in the screen's arena, the
// board rebuilt onto it, scaled and filled for the mode.
void psp_func_0004BB2C() {
    constexpr uint32_t fn = 0x4BB2C;
    uint32_t* r = psp_cpu.gpr;
    // The return address and the screen are kept in host locals across the calls, so no guest
    // frame is opened here, unlike in the init body.
    const uint32_t ra = r[PSP_RA], s = r[PSP_A0];
    uint32_t site = 0;
    // The board is released before the manager it was built on is destroyed. The pointer is read
    // again after the release, so a manager cleared meanwhile is not destroyed a second time.
    if (psp_read32(s + S6_LM2) != 0) {
        psp_set_args8(s + S6_PAGES);
        if (psp_call_site(multiplayer_view::BOARD_RELEASE, fn, ++site)) return;
        if (const uint32_t old = psp_read32(s + S6_LM2)) {
            psp_set_args8(old, 3);
            if (psp_call_site(ui_layers::DESTROY, fn, ++site)) return;
            psp_write32(s + S6_LM2, 0);
        }
    }
    // An arena of 0xFFFF means none: the enter and leave calls are both skipped and the allocation
    // uses whatever arena is current.
    const bool arena = psp_read16(s + ui_screens::menu_screen::ARENA) != MS6_NO_ARENA;
    if (arena) {
        psp_set_args8(sys::globals::HEAP, psp_read16(s + ui_screens::menu_screen::ARENA));
        if (psp_call_site(sys::HEAP_ENTER_ARENA, fn, ++site)) return;
    }
    psp_set_args8(sys::globals::HEAP, ui_layers::ui_layer_manager::SIZE, 0);
    if (psp_call_site(sys::HEAP_ALLOC, fn, ++site)) return;
    const uint32_t lm2 = psp_v0();
    if (lm2 != 0) {
        psp_set_args8(lm2);
        if (psp_call_site(ui_layers::INIT, fn, ++site)) return;
    }
    // The result is stored even when it is zero, so after a failed allocation the next rebuild
    // skips the teardown.
    psp_write32(s + S6_LM2, lm2);
    // The arena is left before the failure test below, which keeps enter and leave paired on the
    // failing path too.
    if (arena) {
        psp_set_args8(sys::globals::HEAP);
        if (psp_call_site(sys::HEAP_LEAVE_ARENA, fn, ++site)) return;
    }
    // By now the old board is released and its manager gone, so a refusal leaves the screen
    // without a second manager, and scale and contents untouched.
    if (lm2 == 0) {
        ms6_guard(MS6_GUARD_NO_MANAGER, "the record view's layer manager did not fit");
        psp_return_to(ra);
        return;
    }
    psp_set_args8(lm2, 260, 800);
    if (psp_call_site(ui_layers::ALLOC_TABLES, fn, ++site)) return;
    psp_set_args8(lm2, 1);
    if (psp_call_site(ui_layers::SET_FLOW_KEY, fn, ++site)) return;
    psp_set_args8(s + S6_PAGES, lm2);
    if (psp_call_site(multiplayer_view::BOARD_REBUILD, fn, ++site)) return;
    const uint32_t m = psp_read32(s + S6_MODE);
    // The constants are float bit patterns written as plain words, the same for both axes: mode 3
    // gets 0.7 and mode 1 gets 0.36.
    const uint32_t scale = (m == 2 || m == 3) ? MS6_SCALE_WIDE : MS6_SCALE_NARROW;
    psp_write32(s + S6_BOARD_SCALE_Y, scale);
    psp_write32(s + S6_BOARD_SCALE_X, scale);
    // Mode 0 shows the record held in the current item's value slot; with item 0, as the init sets
    // it, that is the halfword at screen+108. Mode 2 passes record 0 without a lookup, and the
    // remaining modes ask for the current record.
    uint32_t record = 0;
    if (m == 0) {
        record = ms6_s16(s + S6_VALUES + 2 * ms6_s16(s + S6_ITEM));
    } else if (m != 2) {
        psp_set_args8(data_progress::globals::PROGRESS_MODEL);
        if (psp_call_site(data_progress::CURRENT_RECORD_INDEX, fn, ++site)) return;
        record = psp_s16(psp_v0());
    }
    psp_set_args8(s + S6_PAGES, record);
    if (psp_call_site(multiplayer_view::BOARD_FILL, fn, ++site)) return;
    psp_set_args8(s + S6_PAGES, 0, 0);
    if (psp_call_site(MS6_PAGES_REQUESTS, fn, ++site)) return;
    psp_set_args8(s);
    if (psp_call_fn_site(psp_func_0004B1D8, fn, ++site)) return;
    psp_return_to(ra);
}

// Mode refresh after the page build.
void psp_func_0004BA7C() {
    constexpr uint32_t fn = 0x4BA7C;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], s = r[PSP_A0], m = psp_read32(s + S6_MODE);
    // A mode above 3 makes this a plain return. Mode 2 gets the first call and nothing more, while
    // modes 0, 1 and 3 add one further step. The site numbers are fixed per call here, not counted
    // along the path.
    if (m <= 3) {
        psp_set_args8(s);
        if (psp_call_fn_site(psp_func_0004B2C4, fn, 1)) return;
        if (m == 0) {
            psp_set_args8(s);
            if (psp_call_fn_site(psp_func_0004B828, fn, 2)) return;
        } else if (m == 1 || m == 3) {
            psp_set_args8(s, 0);
            if (psp_call_fn_site(psp_func_0004B8F8, fn, 3)) return;
        }
    }
    psp_return_to(ra);
}
