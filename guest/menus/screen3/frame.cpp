// Menu screen 3's per-frame method: the loading steps, the intro wait, the
// choice input over the entry grid with its animation tail, and the hand-
// over to the exit states.
#include "guest/menus/screen3/screen3.h"
#include "guest/audio/sound/exports.h"
#include "guest/data/tables/exports.h"
#include "guest/flow/exports.h"
#include "guest/inline/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/layers/exports.h"
#include "guest/ui/list_sources/exports.h"
#include "guest/ui/windows/exports.h"

namespace {

// The method's 48-byte frame: the repeat and pressed words at sp+0 and
// sp+4, s0 at sp+12, s1..s4 at sp+16..28, ra at sp+32. s0 the screen, s1 = 2
// and s2 = 1 in the choice state.
constexpr uint32_t kFrame = 48, kRepeatAt = 0, kPressedAt = 4, kS0At = 12, kRaAt = 32;
// Guest addresses of the method and of its tail, each the base of the call sites in its own Ctx.
constexpr uint32_t kMethod = 0x5738C, kTail = 0x57F58;
// Progress values below 87 take the entry count from one table, 87 and above from another. kBuilt
// is a load step that no branch of loading() handles, so the build is not repeated.
constexpr uint32_t kProgressSplit = 87, kBuilt = 99;
// Screen fields of the choice state.
constexpr uint32_t kHeadB = 42, kHeadC = 44, kHeadLeave = 48, kRow0Second = 58, kRow0Third = 60,
                   kCurrentRecord = 720, kLeaveObject = 744, kSlot0Cancel = 790, kSlot0Made = 792,
                   kFirstRecord = 796, kSlot1Cancel = 816, kSlot1Made = 818, kColumnElements = 844;

// The manager and the page are read once on entry, and k is passed along by reference so that the
// calls of one frame share one sequence of sites.
struct Ctx {
    uint32_t self, lm, page;
    PspCallSites k;
};

int32_t col(const Ctx& c) { return (int16_t)psp_read16(c.self + M3S_COLUMN); }
int32_t row(const Ctx& c) { return (int16_t)psp_read16(c.self + M3S_ROW_CURSOR); }
int32_t pick(const Ctx& c) { return (int8_t)psp_read8(c.self + M3S_PICK_STAGE); }
// The signed read turns a stored 0xFF into -1, the value for a cursor at rest. This byte is not
// the halfword ui_screens::menu_screen::SETTLE, which counts the intro and exit frames.
int32_t settle(const Ctx& c) { return (int8_t)psp_read8(c.self + M3S_SETTLE); }
int32_t rows_of(const Ctx& c, int32_t column) {
    return (int16_t)psp_read16(c.self + M3S_ROW_COUNTS + 2 * (uint32_t)column);
}
uint32_t el(const Ctx& c, uint32_t off) { return psp_s16(psp_read16(c.self + off)); }

bool cue(Ctx& c, uint32_t fn) {
    psp_set_args6(flow::globals::FLOW_CONTROLLER);
    return psp_call_next(fn, c.k);
}
bool restart(Ctx& c, uint32_t off) {
    psp_set_args6(c.lm, el(c, off), 0);
    return psp_call_next(ui_layers::RESTART_ELEMENT, c.k);
}
bool update(Ctx& c, int32_t slot, int32_t row_) {
    psp_set_args6(c.self, (uint32_t)slot & 0xFFFF, (uint32_t)col(c) & 0xFFFF, (uint32_t)row_ & 0xFFFF);
    return psp_call_fn_next(psp_func_00055E64, c.k);
}
bool redraw(Ctx& c) {
    psp_set_args6(c.self, (uint32_t)row(c));
    return psp_call_fn_next(psp_func_00056460, c.k);
}
bool transition(Ctx& c, uint32_t first, uint32_t dir, uint32_t second) {
    psp_set_args6(c.page, 0, first, dir, second, 0);
    return psp_call_next(ui_windows::START_CUE, c.k);
}
bool set_state(Ctx& c, uint32_t s) {
    psp_set_args6(c.self + ui_screens::menu_screen::STEP, 0, s);
    return psp_call_next(inlined::STEP2_SET, c.k);
}
void reset_pairs() {
    psp_write16(data_progress::globals::PAIR0_ITEM, data_progress::progress_model::NO_ITEM);
    psp_write16(data_progress::globals::PAIR1_ITEM, data_progress::progress_model::NO_ITEM);
    psp_write16(data_progress::globals::PAIRS, data_progress::progress_model::PAIR_VALUE_NONE);
    psp_write16(data_progress::globals::PAIR1_VALUE, data_progress::progress_model::PAIR_VALUE_NONE);
}
// The kind of the entry under the cursor: 2 without a toggled form, else
// 1 with the toggle off and 0 with it on.
uint32_t kind_now(const Ctx& c) {
    if (psp_read32(psp_read32(c.self + kCurrentRecord) + data_tables::table436_record::FORM) != 1)
        return data_progress::progress_model::PAIR_VALUE_NONE;
    return psp_read8(c.self + M3S_TOGGLE) == 0 ? 1 : 0;
}

// Runs the return block that closes the 48-byte frame, so a caller must return right after it and
// leave the saved registers and the stack alone.
void method_return() { psp_func_00058214(); }
void to_tail(const Ctx& c) {
    psp_cpu.gpr[PSP_A1] = psp_read8(c.self + M3S_MOVED);
    psp_func_00057F58();
}

// The closing steps of a CIRCLE that ends the picking; false when the tail follows.
bool leave(Ctx& c, uint32_t state) {
    // The priority and restart calls name no object, so FOCUS on the leave object has to come
    // before them. The new state is stored here, but the exit code acts on it from the next frame
    // on.
    if (restart(c, kHeadLeave)) return true;
    psp_set_args6(c.lm, psp_read32(c.self + kLeaveObject));
    if (psp_call_next(ui_layers::FOCUS, c.k)) return true;
    psp_set_args6(c.lm, 10);
    if (psp_call_next(ui_layers::SET_CURRENT_PRIORITY, c.k)) return true;
    psp_set_args6(c.lm, 0, 0, 0);
    if (psp_call_next(ui_layers::RESTART_CURRENT, c.k)) return true;
    if (set_state(c, state)) return true;
    if (update(c, pick(c), row(c))) return true;
    return cue(c, flow::PLAY_CUE_1163);
}

// kReturn closes the frame without the tail, kToTail runs the tail, which closes the frame itself,
// and kUnwind leaves the frame untouched.
enum Next { kReturn, kToTail, kUnwind };

Next circle(Ctx& c) {
    // Circle is ignored until the cursor has settled, so a pick is made after the delayed update
    // for the row has run.
    if (settle(c) != -1) return kReturn;
    const int32_t p = pick(c);
    const uint32_t self = c.self;
    if (p == 0 && row(c) == 0) {
        // Row 0 ends the picking: at stage 0 it stores no item for both picks, at stage 1 just for
        // the second. The ways to M3_STATE_DONE thus have both ids and kinds filled in, which the
        // exit state copies out.
        psp_write32(self + M3S_PICK_IDS, data_progress::progress_model::NO_ITEM);
        psp_write32(self + M3S_PICK_IDS + 4, data_progress::progress_model::NO_ITEM);
        psp_write32(self + M3S_PICK_KINDS, 0);
        psp_write32(self + M3S_PICK_KINDS + 4, 0);
        return leave(c, M3_STATE_DONE) ? kUnwind : kToTail;
    }
    if (p == 0) {
        psp_set_args6(self, psp_s16(psp_read16(data_progress::globals::PAIR0_ITEM)));
        if (psp_call_fn_next(psp_func_00056258, c.k)) return kUnwind;
        if (psp_v0() == 0) return cue(c, flow::PLAY_CUE_1013) ? kUnwind : kReturn;
        if (update(c, 0, row(c))) return kUnwind;
        const uint32_t e = psp_s16(psp_read16(data_progress::globals::PAIR0_ITEM));
        psp_set_args6(data_tables::globals::GAME_DATABASE, e);
        if (psp_call_next(data_tables::TABLE436_RECORD, c.k)) return kUnwind;
        // Kept for stage 1, where the second pick is tested against the pairing table of this
        // first record.
        psp_write32(self + kFirstRecord, psp_v0());
        psp_write32(self + M3S_PICK_IDS, e);
        psp_write32(self + M3S_PICK_KINDS, kind_now(c));
        if (restart(c, kSlot0Made) || restart(c, kSlot1Made)) return kUnwind;
        psp_write8(self + M3S_PICK_STAGE, 1);
        if (update(c, 1, row(c)) || redraw(c) || cue(c, flow::PLAY_CUE_1001)) return kUnwind;
        return kToTail;
    }
    if (p == 1 && row(c) == 0) {
        psp_write32(self + M3S_PICK_IDS + 4, data_progress::progress_model::NO_ITEM);
        psp_write32(self + M3S_PICK_KINDS + 4, 0);
        return leave(c, M3_STATE_DONE) ? kUnwind : kToTail;
    }
    if (p == 1) {
        const uint32_t e = psp_s16(psp_read16(data_progress::globals::PAIR1_ITEM));
        psp_set_args6(self, e);
        if (psp_call_fn_next(psp_func_00056258, c.k)) return kUnwind;
        if (psp_v0() == 0) return cue(c, flow::PLAY_CUE_1013) ? kUnwind : kReturn;
        psp_set_args6(data_tables::globals::GAME_DATABASE, (uint32_t)col(c), (uint32_t)row(c));
        if (psp_call_next(data_tables::ITEM_RECORD, c.k)) return kUnwind;
        // The value looked up for the cursor's column and row indexes a table of words in the
        // first record. A value of 3 reads PAIRING + 12, and anything but 1 there refuses the
        // second pick with a cue.
        const uint32_t v = psp_s16(psp_v0());
        if (psp_read32(psp_read32(self + kFirstRecord) + data_tables::table436_record::PAIRING + 4 * v) != 1)
            return cue(c, flow::PLAY_CUE_1013) ? kUnwind : kToTail;
        psp_write32(self + M3S_PICK_IDS + 4, e);
        psp_write32(self + M3S_PICK_KINDS + 4, kind_now(c));
        return leave(c, M3_STATE_DONE) ? kUnwind : kToTail;
    }
    return kToTail;
}

Next cross(Ctx& c) {
    if (pick(c) != 0) {
        // The first update still uses the old stage as its slot, so it has to run before the stage
        // goes back to 0. The stored first id stays, but the next pick overwrites it.
        if (update(c, pick(c), 0)) return kUnwind;
        psp_write8(c.self + M3S_PICK_STAGE, 0);
        if (restart(c, kSlot0Cancel) || restart(c, kSlot1Cancel)) return kUnwind;
        psp_write16(data_progress::globals::PAIR0_ITEM, data_progress::progress_model::NO_ITEM);
        if (update(c, 0, row(c)) || redraw(c) || cue(c, flow::PLAY_CUE_1002)) return kUnwind;
        return kToTail;
    }
    reset_pairs();
    psp_set_args6(c.lm, psp_read32(c.self + kLeaveObject));
    if (psp_call_next(ui_layers::FOCUS, c.k)) return kUnwind;
    psp_set_args6(c.lm, 10);
    if (psp_call_next(ui_layers::SET_CURRENT_PRIORITY, c.k)) return kUnwind;
    psp_set_args6(c.lm, 0, 0, 0);
    if (psp_call_next(ui_layers::RESTART_CURRENT, c.k)) return kUnwind;
    if (restart(c, kHeadLeave) || set_state(c, M3_STATE_CANCEL) || cue(c, flow::PLAY_CUE_1002)) return kUnwind;
    return kReturn;
}

// A column move; `forward` RIGHT, else LEFT.
Next column_move(Ctx& c, bool forward) {
    // While the flag is set, a further column move is ignored and the frame goes on to the tail.
    if (psp_read8(c.self + M3S_MOVED) != 0) return kToTail;
    // The tail takes this down by one per pass that gets as far as its countdown. From 7 it needs
    // seven passes to reach 0, and the eighth does the delayed update and redraw.
    psp_write8(c.self + M3S_SETTLE, 7);
    psp_write8(c.self + M3S_MOVED, 1);
    const int32_t cc = col(c);
    // The 16 elements form a ring with two steps per column. Right from column 0 uses 1 and 2, and
    // from column 7 it uses 15 and 0. Left from column 3 uses 5 and 4, and from column 0 it wraps
    // to 15 and 14.
    int32_t i, j;
    if (forward) {
        i = (int16_t)(2 * cc + 1) % 16;
        j = (int16_t)(2 * cc + 2) % 16;
    } else {
        i = 2 * cc - 1 < 0 ? 15 : 2 * cc - 1;
        j = 2 * cc - 2 < 0 ? 14 : 2 * cc - 2;
    }
    if (transition(c, el(c, kColumnElements + 2 * (uint32_t)i), forward ? 0 : 1,
                   el(c, kColumnElements + 2 * (uint32_t)j)))
        return kUnwind;
    // Runs while M3S_COLUMN still holds the old column; the new one is stored after it.
    psp_set_args6(c.self, forward ? 0 : 1);
    if (psp_call_fn_next(psp_func_00056068, c.k)) return kUnwind;
    int32_t next = col(c) + (forward ? 1 : -1);
    if (forward && next >= (int32_t)M3_COLUMNS) next = 0;
    if (!forward && next < 0) next = M3_COLUMNS - 1;
    psp_write16(c.self + M3S_COLUMN, (uint32_t)next & 0xFFFF);
    psp_write16(c.self + M3S_ROW_CURSOR, 0);
    return cue(c, flow::PLAY_CUE_1004) ? kUnwind : kReturn;
}

Next choice(Ctx& c) {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t sp = r[PSP_SP];
    psp_set_args6(sp + kRepeatAt, psp_read32(sys::globals::PAD_REPEAT));
    if (psp_call_next(inlined::STORE_WORD, c.k)) return kUnwind;
    psp_set_args6(sp + kPressedAt, psp_read32(sys::globals::PAD_PRESSED));
    if (psp_call_next(inlined::STORE_WORD, c.k)) return kUnwind;
    psp_set_args6(c.page, 0);
    if (psp_call_next(ui_windows::CUE_PENDING, c.k)) return kUnwind;
    bool busy = psp_v0() != 0;
    if (!busy) {
        psp_set_args6(c.page, 0);
        if (psp_call_next(ui_windows::DYNAMIC_CUE_PENDING, c.k)) return kUnwind;
        busy = psp_v0() != 0;
    }
    // A pending cue blanks the copies in the frame, so no input is taken, but choice() still ends
    // in the tail and the countdown there can go on.
    if (busy) {
        psp_write32(sp + kRepeatAt, 0);
        psp_write32(sp + kPressedAt, 0);
    }
    const uint32_t rep = psp_read32(sp + kRepeatAt), pressed = psp_read32(sp + kPressedAt);
    // One input is handled per frame. Directions come first, in the order Right, Left, Down, Up,
    // so a button pressed together with a direction is passed over.
    if (rep & M3_PAD_RIGHT) return column_move(c, true);
    if (rep & M3_PAD_LEFT) return column_move(c, false);
    if (rep & M3_PAD_DOWN) {
        // An update still waiting for the current row is made now, because the new count of 8
        // below would otherwise replace it and skip that row.
        if (settle(c) != -1) {
            if (update(c, pick(c), row(c)) || redraw(c)) return kUnwind;
        }
        int32_t next = row(c) + 1;
        psp_write8(c.self + M3S_SETTLE, 8);
        if (next >= rows_of(c, col(c))) next = 0;
        psp_write16(c.self + M3S_ROW_CURSOR, (uint32_t)next & 0xFFFF);
        if (transition(c, el(c, kHeadC), 0, el(c, kHeadB))) return kUnwind;
        return cue(c, flow::PLAY_CUE_1004) ? kUnwind : kReturn;
    }
    if (rep & M3_PAD_UP) {
        // Up sets 0 where Down sets 8, so the tail updates the new row on its first pass through
        // the countdown. From row 0 the cursor wraps to the last row: with 5 rows, to 4.
        psp_write8(c.self + M3S_SETTLE, 0);
        int32_t next = row(c) - 1;
        if (next < 0) next = rows_of(c, col(c)) - 1;
        psp_write16(c.self + M3S_ROW_CURSOR, (uint32_t)next & 0xFFFF);
        if (transition(c, el(c, kHeadC), 1, el(c, kHeadB))) return kUnwind;
        return cue(c, flow::PLAY_CUE_1004) ? kUnwind : kReturn;
    }
    if (pressed & M3_PAD_CIRCLE) return circle(c);
    if (pressed & M3_PAD_CROSS) return cross(c);
    if (pressed & M3_PAD_SQUARE) {
        reset_pairs();
        if (set_state(c, M3_STATE_OTHER) || cue(c, flow::PLAY_CUE_1003)) return kUnwind;
        return kToTail;
    }
    if (pressed & M3_PAD_TRIANGLE) {
        // The toggle works just for records whose FORM is 1, the same test that kind_now uses
        // before it looks at the toggle.
        if (psp_read32(psp_read32(c.self + kCurrentRecord) + data_tables::table436_record::FORM) == 1) {
            psp_write8(c.self + M3S_TOGGLE, psp_read8(c.self + M3S_TOGGLE) == 0 ? 1 : 0);
            if (update(c, pick(c), row(c)) || redraw(c) || cue(c, flow::PLAY_CUE_1005)) return kUnwind;
        }
        return kToTail;
    }
    return kToTail;
}

// State 0 by its loading step; true when an unwind passes.
bool loading(Ctx& c) {
    const uint32_t self = c.self;
    // Step 0 repeats its three checks in each frame until all report 0 in the same one, then
    // requests the list file by the hash of its name. Later steps no longer poll.
    const int32_t step = (int32_t)psp_read32(self + M3S_LOAD_STEP);
    if (step == 0) {
        psp_set_args6(c.lm);
        if (psp_call_next(ui_layers::LOADING, c.k)) return true;
        if (psp_v0() != 0) return false;
        psp_set_args6(c.page);
        if (psp_call_next(ui_list_sources::SOURCE0_LOADING, c.k)) return true;
        if (psp_v0() != 0) return false;
        psp_set_args6(audio_sound::globals::VOICE_PLAYER);
        if (psp_call_next(audio_sound::UPDATE_BANKS, c.k)) return true;
        if (psp_v0() != 0) return false;
        psp_set_args6(M3_LIST_FILE_NAME, 0xFFFFFFFFu);
        if (psp_call_next(sys::NAME_HASH, c.k)) return true;
        psp_set_args6(c.page, 0, psp_v0());
        if (psp_call_next(ui_list_sources::SOURCE0_FETCH, c.k)) return true;
        psp_write32(self + M3S_LOAD_STEP, 1);
        return false;
    }
    // Lets one frame pass between the fetch and the lookup.
    if (step == 1) {
        psp_write32(self + M3S_LOAD_STEP, 2);
        return false;
    }
    // Finds the entry count for the selection as a word in the chosen record. With k = 2 it lies
    // at offset 80 for progress up to 86 and at offset 68 from 87 on.
    if (step == 2) {
        const int32_t v = (int32_t)psp_read32(self + M3S_PROGRESS);
        const uint32_t k = psp_read32(self + M3S_SELECTION);
        uint32_t n;
        psp_set_args6(data_tables::globals::GAME_DATABASE, 1, (uint32_t)v);
        if (v < (int32_t)kProgressSplit) {
            if (psp_call_next(data_tables::SELECT_TABLE132, c.k)) return true;
            n = psp_read32(psp_read32(data_tables::globals::T132_CUR) + 72 + 4 * k);
        } else {
            if (psp_call_next(data_tables::SELECT_SECOND_RECORD, c.k)) return true;
            n = psp_read32(psp_read32(data_tables::globals::SET_CHOSEN) + 60 + 4 * k);
        }
        psp_write32(self + M3S_COUNT, n);
        // Step 2 goes straight on to the build in the same frame. Entering with step 3 skips the
        // lookup and builds with the count already stored.
        psp_write32(self + M3S_LOAD_STEP, 3);
    } else if (step != 3) {
        return false;
    }
    reset_pairs();
    psp_set_args6(self);
    if (psp_call_next(M3_LAYOUT_BUILD, c.k)) return true;
    psp_write16(self + ui_screens::menu_screen::SETTLE, 3);
    psp_set_args6(self + ui_screens::menu_screen::STEP, 0);
    if (psp_call_next(inlined::STEP2_ADVANCE, c.k)) return true;
    psp_write32(self + M3S_LOAD_STEP, kBuilt);
    return false;
}

} // namespace

// The per-frame method: a0 the screen.
void psp_func_0005738C() {
    uint32_t* r = psp_cpu.gpr;
    psp_frame_enter(kFrame, 5, kS0At, kRaAt);
    const uint32_t self = r[PSP_A0];
    r[PSP_S0] = self;
    Ctx c{self,
          psp_read32(self + ui_screens::menu_screen::LAYERS),
          psp_read32(self + ui_screens::menu_screen::PAGE),
          {kMethod, 0}};
    if (c.lm == 0) {
        method_return();
        return;
    }
    r[PSP_S2] = 1;
    const uint32_t state = psp_read32(self + ui_screens::menu_screen::STEP);
    if (state == M3_STATE_LOADING) {
        if (loading(c)) return;
        method_return();
        return;
    }
    r[PSP_S1] = 2;
    if (state == M3_STATE_INTRO) {
        // Loading leaves 3 here, so three frames store 2, 1 and 0, and the fourth gets -1 and
        // advances to the choice. The reset to 0 then matters for the exit states, which count up
        // in the same halfword and leave on their third counted frame.
        const int32_t t = (int16_t)psp_read16(self + ui_screens::menu_screen::SETTLE) - 1;
        psp_write16(self + ui_screens::menu_screen::SETTLE, (uint32_t)t & 0xFFFF);
        if (t < 0) {
            psp_write16(self + ui_screens::menu_screen::SETTLE, 0);
            psp_set_args6(c.lm, 0);
            if (psp_call_next(ui_layers::SET_FLOW_KEY, c.k)) return;
            psp_set_args6(self + ui_screens::menu_screen::STEP, 0);
            if (psp_call_next(inlined::STEP2_ADVANCE, c.k)) return;
            method_return();
            return;
        }
    } else if (state == M3_STATE_CHOICE) {
        switch (choice(c)) {
        case kUnwind: return;
        case kToTail: to_tail(c); return;
        case kReturn: method_return(); return;
        }
    }
    // The exit code takes the state from a1, which these arguments set. An intro that is still
    // counting also comes this way; it matches no exit state there, so the frame is simply closed.
    psp_set_args6(c.lm, state, 4);
    psp_func_00058068();
}

// The choice state's tail: s0 the screen, a1 the column-move flag as read.
void psp_func_00057F58() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t self = r[PSP_S0], moved = r[PSP_A1];
    Ctx c{self,
          psp_read32(self + ui_screens::menu_screen::LAYERS),
          psp_read32(self + ui_screens::menu_screen::PAGE),
          {kTail, 0}};
    // After a column move the grid is redrawn in each pass in which the third row element is past
    // its first frame.
    if (moved != 0) {
        psp_set_args6(c.lm, el(c, kRow0Third));
        if (psp_call_next(ui_layers::ELEMENT_PAST_FIRST_FRAME, c.k)) return;
        if (psp_v0() != 0 && redraw(c)) return;
    }
    // While this element is past its first frame, the countdown below stands still.
    psp_set_args6(c.lm, el(c, kRow0Second));
    if (psp_call_next(ui_layers::ELEMENT_PAST_FIRST_FRAME, c.k)) return;
    if (psp_v0() != 0) {
        method_return();
        return;
    }
    const int32_t k = settle(c);
    if (k > 0) {
        psp_write8(self + M3S_SETTLE, (uint32_t)(k - 1));
    } else if (k == 0) {
        // 0xFF reads back as -1, so the delayed update and redraw run once and Circle is accepted
        // from then on. At -1 neither branch applies and the tail just returns.
        psp_write8(self + M3S_SETTLE, 0xFF);
        if (update(c, pick(c), row(c)) || redraw(c)) return;
    }
    method_return();
}
