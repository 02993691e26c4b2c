// The records screen's per-frame update: loading, the opening pause, the
// interactive state with its button actions and deferred list rebuild,
// and the leaving state with the screen exit.
#include "guest/menus/records/records.h"
#include "guest/crt/exports.h"
#include "guest/data/progress/exports.h"
#include "guest/data/tables/exports.h"
#include "guest/flow/exports.h"
#include "guest/inline/exports.h"
#include "guest/scenes/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/dialogs/exports.h"
#include "guest/ui/layers/exports.h"
#include "guest/ui/screens/exports.h"
#include "guest/ui/windows/exports.h"

namespace {

// Runs one state of the screen per call, from loading through a short pause and the interactive
// state to leaving. The object stays in s0, and the actions reach its fields through Act. An
// interactive frame runs at most one button action; actions change indices, the mode and
// RC_REBUILD, and the tail of interactive() turns a due RC_REBUILD into redraw calls. The pause
// and the leaving state both count down SETTLE, so it must be set before either is entered. When a
// call unwinds, true travels up and the update returns without popping its frame.
constexpr uint32_t kUpdate = 0x4FF0C;
// The update's frame: the auto-repeat and pressed words at sp+16 and
// sp+20, the question area at sp+32 (its first 256 bytes the question
// buffer, the rest room that keeps a formatted line inside the frame), the
// bounded copy of the profile name at sp+1056, s0 (the object) at sp+1312,
// ra at sp+1316.
constexpr uint32_t kSize = 1328, kRepeatAt = 16, kPressedAt = 20, kQuestionAt = 32, kQuestionArea = 1024,
                   kNameAt = 1056, kSaveAt = 1312, kRaAt = 1316;
// The longest question format taken, in units.
constexpr uint32_t kFormatLimit = 256;

// Sign-extends, so a stored 0xFFFF reaches a guest call as 0xFFFFFFFF, which is -1.
uint32_t s16at(uint32_t a) { return psp_s16(psp_read16(a)); }
int32_t mode_of(uint32_t obj) { return (int8_t)psp_read8(obj + RC_MODE); }

// Calls of one action, from its own range of call sites; every helper
// answers true when an unwind passes.
struct Act : PspCallSites {
    // An Act passed by value leaves the caller's counter where it was, so each action needs a
    // starting number whose range does not run into the next one.
    Act(uint32_t first) : PspCallSites{kUpdate, first} {}
    uint32_t obj() const { return psp_cpu.gpr[PSP_S0]; }
    uint32_t lm() const { return psp_read32(obj() + ui_screens::menu_screen::LAYERS); }
    uint32_t page() const { return psp_read32(obj() + ui_screens::menu_screen::PAGE); }
    bool self(psp_fn f) { return psp_call_fn_next(f, *this, {obj()}); }
    // Takes the offset of a 16-bit element number, whereas focus takes the offset of a 32-bit
    // word; swapping the two kinds of offset reads the wrong width.
    bool restart(uint32_t at) { return psp_call_next(ui_layers::RESTART_ELEMENT, *this,
                                                     {lm(), psp_read16(obj() + at), 0}); }
    bool focus(uint32_t at) { return psp_call_next(ui_layers::FOCUS, *this, {lm(), psp_read32(obj() + at)}); }
    bool animate(uint32_t a) { return psp_call_next(ui_layers::RESTART_CURRENT_FRAME_GROUP, *this,
                                                    {lm(), a, 1, 0, 0}); }
    bool hash(uint32_t name) { return psp_call_next(sys::NAME_HASH, *this, {name, 0xFFFFFFFF}); }
};

// Starts the exit and records how it was asked for: RC_EXIT is 1 for Square and 0 for Cross, which
// the leaving state turns into the exit code. Square plays its cue before the other calls, Cross
// after them.
bool leave(Act a, bool square) {
    if (square && psp_call_next(flow::PLAY_CUE_1002, a)) return true;
    if (a.focus(RC_OBJ6) || psp_call_next(ui_layers::SET_CURRENT_PRIORITY, a, {a.lm(), 30}) ||
        psp_call_next(ui_layers::RESTART_CURRENT, a, {a.lm(), 0, 0, 0}) || a.restart(RC_E5))
        return true;
    psp_write32(a.obj() + RC_EXIT, square ? 1 : 0);
    psp_write16(a.obj() + ui_screens::menu_screen::SETTLE, 3);
    if (psp_call_next(inlined::STEP2_SET, a, {a.obj() + ui_screens::menu_screen::STEP, 0, RC_LEAVING})) return true;
    return !square && psp_call_next(flow::PLAY_CUE_1002, a);
}

bool move(Act a, bool down) {
    // Down waits until no rebuild is pending (-1), so holding it cannot move the index again
    // before the rows are rebuilt. Up has no such wait.
    if (down && (int16_t)psp_read16(a.obj() + RC_REBUILD) != -1) return false;
    if (psp_call_next(ui_windows::START_CUE, a, {a.page(), 0, psp_read16(a.obj() + RC_E4), down ? 0u : 1u,
                                          psp_read16(a.obj() + RC_E3), 0}))
        return true;
    const uint32_t at = a.obj() + (mode_of(a.obj()) == 1 ? RC_PROFILE : RC_SONG);
    // The sum is cut to 16 bits, so adding 0xFFFF subtracts one: 5 becomes 4.
    psp_write16(at, psp_read16(at) + (down ? 1 : 0xFFFF));
    // The tail of interactive() takes one off in this same frame. After Down, 11 is stored as 10
    // at once and the rebuild runs eleven frames after the press; after Up, 1 becomes 0 and the
    // rebuild runs on the next frame.
    psp_write16(a.obj() + RC_REBUILD, down ? 11 : 1);
    return psp_call_next(flow::PLAY_CUE_1004, a);
}

bool switch_list(Act a) {
    // Swaps modes 0 and 1. The caller keeps the question mode out, since 2 would turn into 1 here.
    const int32_t m = (mode_of(a.obj()) + 1) % 2;
    psp_write8(a.obj() + RC_MODE, (uint32_t)m);
    if (m == 1) {
        if (a.self(psp_func_0004F030) || a.restart(RC_E7)) return true;
    } else if (a.self(psp_func_0004F200) || a.restart(RC_E6)) {
        return true;
    }
    // Zero means due now: the list is rebuilt at the end of this frame, by which time the new mode
    // must be stored.
    psp_write16(a.obj() + RC_REBUILD, 0);
    // The variable is the mode plus one, 1 for songs and 2 for profiles; open_question stores 3.
    psp_write32(data_progress::globals::SCRIPT_VAR_189, (uint32_t)m + 1);
    return psp_call_next(flow::PLAY_CUE_1003, a);
}

bool next_song(Act a, bool up) {
    // The rows list profiles in this mode, so a new song needs only the one redraw call and
    // RC_REBUILD stays as it is.
    psp_write16(a.obj() + RC_SONG, psp_read16(a.obj() + RC_SONG) + (up ? 1 : 0xFFFF));
    return a.self(psp_func_0004F030) || psp_call_next(flow::PLAY_CUE_1005, a);
}

bool next_entry(Act a, bool up) {
    // Wraps within 0..6: Right from 6 gives 0, and Left from 0 gives 6.
    int32_t e = (int16_t)psp_read16(a.obj() + RC_ENTRY) + (up ? 1 : -1);
    if (up && e >= (int32_t)RC_ENTRIES) e = 0;
    if (!up && e < 0) e = RC_ENTRIES - 1;
    psp_write16(a.obj() + RC_ENTRY, (uint32_t)e);
    return a.focus(RC_OBJ31) || a.animate(s16at(a.obj() + RC_ENTRY)) || a.self(psp_func_0004F200) ||
           psp_call_next(flow::PLAY_CUE_1005, a);
}

bool toggle(Act a, bool up) {
    int32_t c = (int16_t)psp_read16(a.obj() + RC_CHOICE);
    // Choice 0 deletes and 1 keeps. Both directions swap them: Right from 1 gives 2 % 2 = 0, Left
    // from 0 gives -1 and so 1.
    c = up ? (c + 1) % 2 : (c - 1 < 0 ? 1 : c - 1);
    psp_write16(a.obj() + RC_CHOICE, (uint32_t)c);
    return a.restart(c == 0 ? RC_E0 : RC_E1) || psp_call_next(flow::PLAY_CUE_1005, a);
}

uint32_t profile(uint32_t p) { return data_progress::globals::PROFILES + data_progress::profile_record::SIZE * p; }
// A slot is empty when all its address bytes are 0; the name is not looked at.
bool empty_slot(uint32_t rec) {
    for (uint32_t i = 0; i < data_progress::profile_record::ADDRESS_SIZE; ++i)
        if (psp_read8(rec + data_progress::profile_record::ADDRESS + i) != 0) return false;
    return true;
}

// The question into the question buffer, never past its 128 units: the
// name goes in as a copy of at most 127 units, a format with one value is
// printed into the question area, and the buffer's last unit is a 0. A
// format that is missing, longer than the limit or asks for more than one
// value gives an empty question.
bool question(Act& a, uint32_t format, uint32_t rec) {
    const uint32_t sp = psp_cpu.gpr[PSP_SP], q = sp + kQuestionAt;
    uint32_t length = 0, values = 0;
    bool ok = format != 0;
    for (; ok && length < kFormatLimit && psp_read16(format + 2 * length) != 0; ++length) {
        if (psp_read16(format + 2 * length) == '%') {
            // A doubled percent sign takes no value, so both units are stepped over: "%s 5%%"
            // counts one value. A percent sign in last place counts as a value, and the scan then
            // stops on the 0.
            if (psp_read16(format + 2 * length + 2) == '%') {
                ++length;
            } else {
                ++values;
            }
        }
    }
    // Without a 0 in its first 256 units a format arrives here with a length of 256 or 257 and is
    // refused. The longest one taken has 255 units; with a 127-unit name for a plain %s the line
    // stays below 382 of the area's 512 units.
    ok = ok && length < kFormatLimit && values <= 1;
    static_assert(kFormatLimit + RC_QUESTION_UNITS < kQuestionArea / 2, "the question area holds any line taken");
    if (!ok) {
        rc_guard(RC_GUARD_QUESTION, "a question format that cannot be bounded");
        // This is no unwind: false lets open_question carry on and ask with an empty text.
        psp_write16(q, 0);
        return false;
    }
    uint32_t n = 0;
    // Stops at n = 127 at the latest, which leaves a unit for the 0. That unit lies at sp+1310,
    // just below the saved s0.
    for (; n + 1 < RC_QUESTION_UNITS; ++n) {
        const uint32_t u = psp_read16(rec + 2 * n);
        if (u == 0) break;
        psp_write16(sp + kNameAt + 2 * n, u);
    }
    psp_write16(sp + kNameAt + 2 * n, 0);
    if (psp_call_next(crt::SPRINTF_WIDE, a, {q, format, sp + kNameAt})) return true;
    psp_write16(psp_cpu.gpr[PSP_SP] + kQuestionAt + 2 * (RC_QUESTION_UNITS - 1), 0);
    return false;
}

bool open_question(Act a) {
    const int32_t p = (int16_t)psp_read16(a.obj() + RC_PROFILE);
    if (p < 0 || p >= (int32_t)data_progress::profile_record::SLOTS) {
        rc_guard(RC_GUARD_SLOT, "a profile slot outside 0..30");
        return false;
    }
    const uint32_t rec = profile((uint32_t)p);
    // Slot 0 is the local profile and is never offered for deletion. It and an empty slot leave
    // the list as it was, without a cue or a guard count.
    if (empty_slot(rec) || p == 0) return false;
    if (psp_call_next(ui_layers::SET_ELEMENT_SHOWN, a, {a.lm(), psp_read16(a.obj() + RC_E0), 1})) return true;
    // The hash is left in v0, which the next guest call may overwrite, so the lookup after it must
    // take it at once.
    if (a.hash(RC_ASK_NAME_A)) return true;
    if (psp_call_next(ui_screens::ITEM_TEXT_BY_KEY, a,
                      {a.page(), s16at(a.obj() + RC_ASK_SLOTS + 2), 5, psp_v0()})) return true;
    if (a.hash(RC_ASK_NAME_B)) return true;
    if (psp_call_next(ui_screens::ITEM_TEXT_BY_KEY, a,
                      {a.page(), s16at(a.obj() + RC_ASK_SLOTS + 4), 5, psp_v0()})) return true;
    if (a.hash(RC_ASK_FORMAT_NAME)) return true;
    if (psp_call_next(ui_dialogs::FIND_TEXT, a, {ui_dialogs::globals::RESOURCE_CACHE, 0, psp_v0()})) return true;
    // The Act goes in by reference, so the site number used for printing is not used again by the
    // calls below.
    if (question(a, psp_v0(), rec)) return true;
    if (psp_call_next(ui_screens::ITEM_TEXT_BY_STRING, a,
                      {a.page(), s16at(a.obj() + RC_ASK_SLOTS), 5, psp_cpu.gpr[PSP_SP] + kQuestionAt}))
        return true;
    if (a.restart(RC_E1)) return true;
    const uint32_t obj = a.obj();
    // The old mode must be saved before RC_MODE is overwritten, because closing restores it from
    // here. Both are written after the text calls, so an unwind in those leaves the list mode in
    // force.
    psp_write16(obj + RC_RETURN_MODE, (uint32_t)mode_of(obj));
    psp_write8(obj + RC_MODE, RC_MODE_ASK);
    psp_write32(data_progress::globals::SCRIPT_VAR_189, 3);
    // Keep is preselected, in line with the RC_E1 restart above, so pressing Circle straight away
    // deletes nothing.
    psp_write16(obj + RC_CHOICE, 1);
    return psp_call_next(flow::PLAY_CUE_1006, a);
}

// The three forms of closing the question.
enum Close { kAnswered, kCross, kTriangle };
// Each form clears the three texts, restores the saved mode and hides the question; they differ in
// the order of these steps, the cue and the script variable.
bool close_question(Act a, Close form) {
    auto texts = [&] {
        for (uint32_t at : {RC_ASK_SLOTS + 2, RC_ASK_SLOTS + 4, RC_ASK_SLOTS + 0})
            if (psp_call_next(ui_screens::ITEM_TEXT_BY_STRING, a,
                              {a.page(), s16at(a.obj() + at), 5, RC_EMPTY_TEXT})) return true;
        return false;
    };
    auto mode = [&] { psp_write8(a.obj() + RC_MODE, psp_read16(a.obj() + RC_RETURN_MODE) & 0xFF); };
    auto hide = [&] { return psp_call_next(ui_layers::SET_ELEMENT_SHOWN, a,
                                           {a.lm(), psp_read16(a.obj() + RC_E0), 0}); };
    switch (form) {
    case kAnswered:
        if (texts()) return true;
        mode();
        psp_write32(data_progress::globals::SCRIPT_VAR_189, s16at(a.obj() + RC_RETURN_MODE));
        return hide() || psp_call_next(flow::PLAY_CUE_1001, a);
    case kCross:
        if (texts()) return true;
        mode();
        if (hide()) return true;
        // This is the value switch_list stores for the profile list, the only mode from which
        // interactive() opens the question.
        psp_write32(data_progress::globals::SCRIPT_VAR_189, 2);
        return psp_call_next(flow::PLAY_CUE_1002, a);
    case kTriangle:
        mode();
        if (texts() || hide() || psp_call_next(flow::PLAY_CUE_1002, a)) return true;
        psp_write32(data_progress::globals::SCRIPT_VAR_189, 2);
        return false;
    }
    return false;
}

// The answer: keep, or delete the profile and redraw the counter, the
// table and the list. Only slots 1..30 reach the delete routine.
bool answer(Act a) {
    if ((int16_t)psp_read16(a.obj() + RC_CHOICE) != 0) return close_question(a, kAnswered);
    const int32_t p = (int16_t)psp_read16(a.obj() + RC_PROFILE);
    if (p >= 1 && p < (int32_t)data_progress::profile_record::SLOTS) {
        if (psp_call_next(data_progress::DELETE_PROFILE, a, {data_progress::globals::PROGRESS_MODEL, (uint32_t)p}))
            return true;
    } else {
        // A refused slot skips only the deletion; the refresh below still runs and the question
        // still closes.
        rc_guard(RC_GUARD_SLOT, "a profile slot outside 1..30 to delete");
    }
    if (psp_call_next(data_progress::PROFILE_COUNT, a, {data_progress::globals::PROGRESS_MODEL})) return true;
    psp_write8(a.obj() + RC_FILLED, psp_v0() & 0xFF);
    for (uint32_t i = 0; i < 4; ++i) {
        const int32_t n = (int8_t)psp_read8(a.obj() + RC_FILLED);
        // The first two digits are fixed and the others are the ones and tens of the count: 17
        // profiles give 0, 3, 7 and 1.
        const int32_t digit[4] = {0, 3, n % 10, n / 10};
        if (a.focus(RC_DIGITS + 4 * i) || a.animate((uint32_t)digit[i])) return true;
    }
    // Two site numbers are set aside so that the loop's passes reuse them; moving a.site past them
    // keeps the later calls apart.
    const uint32_t own = a.site + 1, other = a.site + 2;
    a.site += 2;
    for (uint32_t i = 0; i < data_progress::profile_record::SLOTS; ++i) {
        if (i == 0 ? psp_call_site(data_tables::LOCAL_PROFILE, kUpdate, own, {data_progress::globals::PROGRESS_MODEL})
                   : psp_call_site(data_progress::PROFILE, kUpdate, other, {data_progress::globals::PROGRESS_MODEL, i}))
            return true;
        psp_write32(a.obj() + RC_TABLE + 4 * i, psp_v0());
    }
    return a.self(psp_func_0004EE58) || a.self(psp_func_0004F030) || close_question(a, kAnswered);
}

// One frame of the interactive state; true when the update is to return
// at once (an unwind, or the Cross action).
bool interactive() {
    uint32_t* r = psp_cpu.gpr;
    Act a{20};
    psp_write32(r[PSP_SP] + kRepeatAt, psp_read32(sys::globals::PAD_REPEAT));
    psp_write32(r[PSP_SP] + kPressedAt, psp_read32(sys::globals::PAD_PRESSED));
    if (psp_call_next(ui_windows::CUE_PENDING, a, {a.page(), 0})) return true;
    bool idle = psp_v0() != 0;
    if (!idle) {
        if (psp_call_next(ui_windows::DYNAMIC_CUE_PENDING, a, {a.page(), 0})) return true;
        idle = psp_v0() != 0;
    }
    // Input is dropped, not queued, while either check answers non-zero, but the rebuild countdown
    // below still runs.
    if (idle) {
        psp_write32(r[PSP_SP] + kRepeatAt, 0);
        psp_write32(r[PSP_SP] + kPressedAt, 0);
    }
    const uint32_t repeat = psp_read32(r[PSP_SP] + kRepeatAt), pressed = psp_read32(r[PSP_SP] + kPressedAt);
    const int32_t m = mode_of(a.obj());
    const bool ask = m == (int32_t)RC_MODE_ASK;
    bool unwound = false;
    // The first matching branch takes the frame even if it does nothing, so Circle over a list
    // masks a held Down. Circle, Cross and Square use the pressed word; the directions and
    // Triangle use the repeat word.
    if (pressed & MS_CIRCLE) {
        if (ask) unwound = answer(Act{100});
    } else if (pressed & MS_CROSS) {
        // Cross answers true even without an unwind, which skips the rebuild for this frame.
        return ask ? close_question(Act{200}, kCross) || true : leave(Act{220}, false) || true;
    } else if (repeat & MS_DOWN) {
        if (!ask) unwound = move(Act{240}, true);
    } else if (repeat & MS_UP) {
        if (!ask) unwound = move(Act{260}, false);
    } else if (repeat & (MS_R | MS_L)) {
        if (!ask) unwound = switch_list(Act{280});
    } else if (repeat & (MS_RIGHT | MS_LEFT)) {
        const bool up = (repeat & MS_RIGHT) != 0;
        unwound = m == 0 ? next_entry(Act{up ? 300u : 320u}, up)
                  : m == 1 ? next_song(Act{up ? 340u : 360u}, up)
                  : ask    ? toggle(Act{up ? 380u : 400u}, up)
                           : false;
    } else if (repeat & MS_TRIANGLE) {
        if (m == 1) unwound = open_question(Act{420});
        else if (ask) unwound = close_question(Act{460}, kTriangle);
    } else if (pressed & MS_SQUARE) {
        unwound = leave(Act{480}, true);
    }
    if (unwound) return true;
    // The deferred rebuild of the list and the panel.
    Act b{500};
    // Above 0 it counts the frames left, 0 means rebuild now, and -1 means nothing is pending.
    const int16_t c = (int16_t)psp_read16(b.obj() + RC_REBUILD);
    if (c > 0) {
        psp_write16(b.obj() + RC_REBUILD, (uint32_t)(c - 1));
    } else if (c == 0) {
        if (b.self(psp_func_0004EE58)) return true;
        // The mode is read afresh because the action above may have changed it. While the question
        // is open neither of these two calls runs.
        if (mode_of(b.obj()) == 1 && b.self(psp_func_0004F030)) return true;
        if (mode_of(b.obj()) == 0 && b.self(psp_func_0004F200)) return true;
        // Written last, so -1 stands for a rebuild whose calls all went through; it also lets Down
        // move again.
        psp_write16(b.obj() + RC_REBUILD, 0xFFFF);
    }
    return false;
}

} // namespace

// The update: a0 the object.
void psp_func_0004FF0C() {
    uint32_t* r = psp_cpu.gpr;
    psp_frame_enter(kSize, 1, kSaveAt, kRaAt);
    const uint32_t obj = r[PSP_S0] = r[PSP_A0];
    const uint32_t lm = psp_read32(obj + ui_screens::menu_screen::LAYERS);
    Act a{0};
    if (lm != 0) {
        switch (psp_read32(obj + ui_screens::menu_screen::STEP)) {
            case RC_LOADING:
                if (psp_call_next(ui_layers::LOADING, a, {lm})) return;
                // Non-zero means wait. The steps below run in the first frame that gets 0, and the
                // step then advances past them.
                if (psp_v0() != 0) break;
                if (psp_call_next(data_progress::PROFILE_COUNT, a, {data_progress::globals::PROGRESS_MODEL})) return;
                psp_write8(a.obj() + RC_FILLED, psp_v0() & 0xFF);
                if (a.self(psp_func_0004F3C4)) return;
                psp_write16(a.obj() + ui_screens::menu_screen::SETTLE, 3);
                if (psp_call_next(scenes::ITEM_LIST_RESORT, a,
                                  {psp_read32(shell::globals::CURRENT_SCENE), 1, s16at(a.obj() + RC_SORT_KEY), 1, 0}))
                    return;
                psp_write16(a.obj() + RC_SORT_KEY, psp_v0() & 0xFFFF);
                if (psp_call_next(inlined::STEP2_ADVANCE, a, {a.obj() + ui_screens::menu_screen::STEP, 0})) return;
                break;
            case RC_PAUSE: {
                // From a SETTLE of 3, three frames store 2, 1 and 0 and wait; the fourth gets -1,
                // resets the field and moves on.
                const int16_t w = (int16_t)(psp_read16(obj + ui_screens::menu_screen::SETTLE) - 1);
                psp_write16(obj + ui_screens::menu_screen::SETTLE, (uint16_t)w);
                if (w >= 0) break;
                psp_write16(obj + ui_screens::menu_screen::SETTLE, 0);
                if (psp_call_next(ui_layers::SET_FLOW_KEY, a, {lm, 0}) ||
                    psp_call_next(inlined::STEP2_ADVANCE, a, {a.obj() + ui_screens::menu_screen::STEP, 0}))
                    return;
                break;
            }
            case RC_INTERACTIVE:
                // True alone is not enough to return here: after Cross the frame must still be
                // popped, and only an unwind skips that.
                if (interactive() && psp_cpu.unwind) return;
                break;
            case RC_LEAVING: {
                Act l{600};
                if (l.focus(RC_ROOT_B) || psp_call_next(ui_layers::CURRENT_SETTLED, l, {l.lm()})) return;
                if (psp_v0() == 0) break;
                // The value before the decrement is tested: 3, 2 and 1 wait, and the fourth
                // settled frame, at 0, exits. Frames where CURRENT_SETTLED answers 0 are not
                // counted.
                const int16_t w = (int16_t)psp_read16(l.obj() + ui_screens::menu_screen::SETTLE);
                psp_write16(l.obj() + ui_screens::menu_screen::SETTLE, (uint16_t)(w - 1));
                if (w > 0) break;
                // The final state goes in before the exit, which frees the object.
                const uint32_t code = psp_read32(l.obj() + RC_EXIT) == 0 ? RC_EXIT_BACK : RC_EXIT_OTHER;
                // Fetched while the object still exists; nothing after SCREEN_EXIT may read its
                // fields.
                const uint32_t page = l.page();
                if (psp_call_next(inlined::STEP2_SET, l, {l.obj() + ui_screens::menu_screen::STEP, 0, RC_DONE})) return;
                if (psp_call_next(ui_screens::SCREEN_EXIT, l, {page, code, 0})) return;
                break;
            }
            // RC_DONE lands here, so once it is stored a further update does not ask for the exit
            // again.
            default:
                break;
        }
    }
    psp_frame_leave(kSize, 1, kSaveAt, kRaAt);
    psp_return();
}
