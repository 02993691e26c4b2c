// The records screen's delete confirmation: opening, the bounded question,
// the choice, the three ways of closing and the delete with its shift of
// the later profiles.
#include "records_kit.h"
#include "guest/crt/exports.h"
#include "guest/data/progress/exports.h"
#include "guest/flow/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/dialogs/exports.h"
#include "guest/ui/layers/exports.h"
#include "guest/ui/screens/exports.h"

namespace {

using rc::Call;
using rc::kObj;
using rc::kPage;

// The question as the screen hands it to text slot 56, copied out by the fakes below. It is copied
// during the call, because the text is built in the update's own frame and is gone once the press
// returns.
std::u16string g_question;

// The profile list on slot p, interactive, nothing pending.
void on_slot(int16_t p) {
    // The kit readies the whole screen first; the mode, profile and countdown written below then
    // override what it leaves.
    rc::interactive();
    g_question.clear();
    // Closing also writes to slot 56, with the empty text, so that address is skipped and
    // g_question keeps the last real question.
    mk::answer(ui_screens::ITEM_TEXT_BY_STRING, [](const Call& c) {
        if (c.args[1] == 56 && c.args[3] != RC_EMPTY_TEXT) g_question = rc::wstr(c.args[3], 512);
        return 0u;
    });
    psp_write8(kObj + RC_MODE, 1);
    psp_write16(kObj + RC_PROFILE, (uint16_t)p);
    // Read as signed this is -1, the idle value. A 0 would make the rebuild fall due in the frame
    // of the press itself and add its drawing to the log.
    psp_write16(kObj + RC_REBUILD, 0xFFFF);
    mk::g_log.clear();
}

TEST(RecordsDelete, NothingOpensOnTheOwnProfileOrAnEmptySlot) {
    // Slot 0 is the own profile. Slots 2 and 6 have no address, as with each p where p % 4 == 2 in
    // the kit's world.
    for (int16_t p : {0, 2, 6}) {
        SCOPED_TRACE(p);
        on_slot(p);
        rc::press(0, MS_TRIANGLE);
        EXPECT_EQ(rc::mode(), 1);
        EXPECT_TRUE(rc::cues().empty());
        EXPECT_EQ(mk::count(ui_layers::SET_ELEMENT_SHOWN), 0u);
        // Opening stores 3 here, so a 1 shows that the refused press left the list code alone.
        EXPECT_EQ(mk::w(data_progress::globals::SCRIPT_VAR_189), 1u);
    }
    // Up from slot 0 stores -1 and Down from slot 30 stores 31, and the row rebuild only later
    // wraps them to 30 and 0. Triangle pressed in that gap must not pick a profile with the raw
    // index.
    for (int16_t p : {-1, 31}) { // between a move and its rebuild
        on_slot(p);
        rc::press(0, MS_TRIANGLE);
        EXPECT_EQ(rc::mode(), 1);
        EXPECT_EQ(mk::count(ui_layers::SET_ELEMENT_SHOWN), 0u);
    }
    EXPECT_EQ(rc_guard_count(RC_GUARD_SLOT), 1u);
}

TEST(RecordsDelete, OpeningAsksWithTheProfilesName) {
    on_slot(5);
    rc::press(0, MS_TRIANGLE);
    // The last argument is the shown flag: 1 here, 0 when the question closes.
    EXPECT_EQ(mk::args(mk::nth(ui_layers::SET_ELEMENT_SHOWN, 0), 3), (std::vector<uint32_t>{mk::kLm, 0, 1}));
    // UiElement 0 is shown before the first text's name is hashed.
    std::vector<uint32_t> order;
    for (uint32_t a : mk::callees())
        if (a == ui_layers::SET_ELEMENT_SHOWN || a == sys::NAME_HASH) order.push_back(a);
    // Later hashes of the same opening are dropped, leaving the first two calls to compare. Had
    // fewer been logged, resize would pad with 0 and the comparison would fail instead of reading
    // past the end.
    order.resize(2);
    EXPECT_EQ(order, (std::vector<uint32_t>{ui_layers::SET_ELEMENT_SHOWN, sys::NAME_HASH}));
    // Slots 57 and 58 get fixed texts looked up by key, while slot 56 gets the formatted question
    // as a string. That is why the fake on the string call catches the question alone.
    EXPECT_EQ(mk::args(mk::nth(ui_screens::ITEM_TEXT_BY_KEY, 0), 4),
              (std::vector<uint32_t>{kPage, 57, 5, kit::name_hash(kit::str(RC_ASK_NAME_A))}));
    EXPECT_EQ(mk::args(mk::nth(ui_screens::ITEM_TEXT_BY_KEY, 1), 4),
              (std::vector<uint32_t>{kPage, 58, 5, kit::name_hash(kit::str(RC_ASK_NAME_B))}));
    EXPECT_EQ(
        mk::args(mk::nth(ui_dialogs::FIND_TEXT, 0), 3),
        (std::vector<uint32_t>{ui_dialogs::globals::RESOURCE_CACHE, 0, kit::name_hash(kit::str(RC_ASK_FORMAT_NAME))}));
    EXPECT_EQ(g_question, u"Delete PF?");
    // The element restarted follows the choice, 1 for choice 1 and 0 for choice 0. The question
    // opens on 1, the choice with which Circle closes without deleting.
    EXPECT_EQ(mk::args(mk::nth(ui_layers::RESTART_ELEMENT, 0), 3), (std::vector<uint32_t>{mk::kLm, 1, 0}));
    EXPECT_EQ(rc::mode(), 2);
    // The mode to go back to is saved at opening; each close below ends in mode 1 again.
    EXPECT_EQ(mk::h(kObj + RC_RETURN_MODE), 1u);
    EXPECT_EQ(mk::w(data_progress::globals::SCRIPT_VAR_189), 3u);
    EXPECT_EQ(mk::h(kObj + RC_CHOICE), 1u);
    EXPECT_EQ(rc::cues(), std::vector<uint32_t>{flow::PLAY_CUE_1006});
}

// A name of 200 units with no end inside it: the question stops at 127
// units and the update's frame is left intact (the kit checks the saved
// registers and sp).
TEST(RecordsDelete, TheQuestionIsBoundedToItsBuffer) {
    on_slot(9);
    std::u16string name;
    for (int i = 0; i < 200; ++i) name += (char16_t)(u'a' + i % 26);
    rc::name(9, name, false);
    // 200 units of two bytes take 400 bytes, so this lands directly behind the last letter. A zero
    // there would end the name and hide an unbounded read.
    psp_write16(rc::profile(9) + 400, 0x41); // more after it, still no end
    // The slot needs an address for the question to open at all, and it is set after the long name
    // so that the name cannot overwrite it.
    rc::address(9, 1);
    const uint32_t sp = psp_cpu.gpr[PSP_SP];
    // The stack grows down, so the bytes from sp upward belong to the caller. A copy running off
    // the top of the update's frame would change this pattern.
    kit::fill(sp, 64, 0xEE);
    rc::press(0, MS_TRIANGLE);
    // "Delete " is 7 units, and 7 + 120 = 127, so the closing question mark is cut as well. The
    // name is read back from the record, not taken from the local string, because setting the
    // address wrote to that record too.
    const std::u16string want = u"Delete " + rc::wstr(rc::profile(9), 120);
    EXPECT_EQ(g_question, want);
    EXPECT_EQ(g_question.size(), 127u);
    EXPECT_EQ(rc::mode(), 2);
    EXPECT_EQ(kit::bytes(sp, 64), std::vector<uint8_t>(64, 0xEE)); // nothing past the frame's top
}

TEST(RecordsDelete, AFormatThatCannotBeBoundedGivesAnEmptyQuestion) {
    // The first format is longer than the question may be even before a name goes in; the second
    // asks for two strings where the screen has one name to give.
    for (const std::u16string& format : {std::u16string(300, u'x'), std::u16string(u"%s and %s")}) {
        on_slot(5);
        for (size_t i = 0; i <= format.size(); ++i)
            psp_write16(rc::kFormat + 2 * (uint32_t)i, i < format.size() ? format[i] : 0);
        // This replaces the fake from on_slot, which ignores the empty text, so that an empty
        // question is recorded too.
        mk::answer(ui_screens::ITEM_TEXT_BY_STRING, [](const Call& c) {
            if (c.args[1] == 56) g_question = rc::wstr(c.args[3]);
            return 0u;
        });
        // on_slot leaves g_question empty, which would let the check below pass without a call.
        // From "unset", an empty result can only come from a write to slot 56.
        g_question = u"unset";
        rc::press(0, MS_TRIANGLE);
        // The format is refused before it reaches the formatter, yet the question still opens, as
        // the mode shows.
        EXPECT_EQ(mk::count(crt::SPRINTF_WIDE), 0u);
        EXPECT_EQ(g_question, u"");
        EXPECT_EQ(rc::mode(), 2);
    }
    EXPECT_EQ(rc_guard_count(RC_GUARD_QUESTION), 1u);
}

TEST(RecordsDelete, TheChoiceTogglesBothWays) {
    // With two choices both directions do the same: each button takes the choice from 1 to 0 and
    // back to 1.
    for (uint32_t button : {MS_RIGHT, MS_LEFT}) {
        on_slot(5);
        rc::press(0, MS_TRIANGLE);
        mk::g_log.clear();
        rc::press(0, button);
        EXPECT_EQ(mk::h(kObj + RC_CHOICE), 0u);
        EXPECT_EQ(mk::args(mk::nth(ui_layers::RESTART_ELEMENT, 0), 3), (std::vector<uint32_t>{mk::kLm, 0, 0}));
        rc::press(0, button);
        EXPECT_EQ(mk::h(kObj + RC_CHOICE), 1u);
        EXPECT_EQ(mk::args(mk::nth(ui_layers::RESTART_ELEMENT, 1), 3), (std::vector<uint32_t>{mk::kLm, 1, 0}));
        EXPECT_EQ(rc::cues(), (std::vector<uint32_t>{flow::PLAY_CUE_1005, flow::PLAY_CUE_1005}));
        // None of these moves the profile or switches the list while the question is open; the
        // index stays 5.
        rc::press(0, MS_DOWN | MS_UP | MS_L);
        EXPECT_EQ(rc::mode(), 2);
        EXPECT_EQ(mk::sh(kObj + RC_PROFILE), 5);
    }
}

// The three closes: the texts reset (slots 58, 60... 57, 58, 56), the mode
// back, UiElement 0 hidden, and each its own list code, cue and order.
TEST(RecordsDelete, ClosingWithoutADelete) {
    struct Row {
        uint32_t pressed, repeat, code, cue;
        std::vector<uint32_t> order;
    };
    const std::vector<uint32_t> texts = {ui_screens::ITEM_TEXT_BY_STRING, ui_screens::ITEM_TEXT_BY_STRING,
                                         ui_screens::ITEM_TEXT_BY_STRING};
    // Circle closes here without deleting because the choice is still 1. Triangle arrives through
    // the repeat word, as it does when it opens the question.
    const Row rows[] = {
        {MS_CIRCLE, 0, 1, flow::PLAY_CUE_1001,
         {ui_screens::ITEM_TEXT_BY_STRING, ui_screens::ITEM_TEXT_BY_STRING, ui_screens::ITEM_TEXT_BY_STRING, ui_layers::SET_ELEMENT_SHOWN, flow::PLAY_CUE_1001}},
        {MS_CROSS, 0, 2, flow::PLAY_CUE_1002,
         {ui_screens::ITEM_TEXT_BY_STRING, ui_screens::ITEM_TEXT_BY_STRING, ui_screens::ITEM_TEXT_BY_STRING, ui_layers::SET_ELEMENT_SHOWN, flow::PLAY_CUE_1002}},
        {0, MS_TRIANGLE, 2, flow::PLAY_CUE_1002,
         {ui_screens::ITEM_TEXT_BY_STRING, ui_screens::ITEM_TEXT_BY_STRING, ui_screens::ITEM_TEXT_BY_STRING, ui_layers::SET_ELEMENT_SHOWN, flow::PLAY_CUE_1002}},
    };
    for (const Row& row : rows) {
        // Code and repeat word together tell the rows apart: Circle traces as 10, Cross as 20 and
        // Triangle as 20 plus its button bit.
        SCOPED_TRACE(row.code * 10 + row.repeat);
        on_slot(5);
        rc::press(0, MS_TRIANGLE);
        // A countdown of 0 is due at once, so its value after the press tells whether the frame
        // reached the rebuild step: -1 if it did, 0 if the close returned first.
        psp_write16(kObj + RC_REBUILD, 0);
        mk::g_log.clear();
        // What the list code and mode are as each step runs.
        std::vector<std::pair<uint32_t, int8_t>> seen;
        // Entries arrive in call order: 0 to 2 are the texts, 3 is the hide and 4 is the cue. The
        // checks below index into that.
        for (uint32_t a : {ui_screens::ITEM_TEXT_BY_STRING, ui_layers::SET_ELEMENT_SHOWN, flow::PLAY_CUE_1001,
                           flow::PLAY_CUE_1002})
            mk::answer(a, [&seen](const Call&) {
                seen.emplace_back(mk::w(data_progress::globals::SCRIPT_VAR_189), rc::mode());
                return 0u;
            });
        rc::press(row.pressed, row.repeat);
        std::vector<uint32_t> got;
        std::vector<std::pair<uint32_t, int8_t>> head;
        for (const Call& c : mk::g_log)
            if (c.addr == ui_screens::ITEM_TEXT_BY_STRING || c.addr == ui_layers::SET_ELEMENT_SHOWN || c.addr == flow::PLAY_CUE_1001 ||
                c.addr == flow::PLAY_CUE_1002)
                got.push_back(c.addr);
        // Where the rebuild runs in the same frame it draws the list rows with the same string
        // call, so only the first five calls belong to the close.
        got.resize(5);
        EXPECT_EQ(got, row.order);
        std::vector<uint32_t> slots;
        for (size_t i = 0; i < 3; ++i) slots.push_back(mk::nth(ui_screens::ITEM_TEXT_BY_STRING, (int)i).args[1]);
        EXPECT_EQ(slots, (std::vector<uint32_t>{57, 58, 56}));
        EXPECT_EQ(mk::nth(ui_screens::ITEM_TEXT_BY_STRING, 0).args[3], 0xE857Cu);
        EXPECT_EQ(mk::args(mk::nth(ui_layers::SET_ELEMENT_SHOWN, 0), 3), (std::vector<uint32_t>{mk::kLm, 0, 0}));
        EXPECT_EQ(mk::count(data_progress::DELETE_PROFILE), 0u);
        EXPECT_EQ(rc::mode(), 1);
        EXPECT_EQ(mk::w(data_progress::globals::SCRIPT_VAR_189), row.code);
        // C1: mode and code before the hide; C2: mode before the hide, code
        // after it; C3: mode before the texts, code after the cue.
        if (row.pressed == MS_CIRCLE) {
            EXPECT_EQ(seen[0], (std::pair<uint32_t, int8_t>{3, 2}));
            EXPECT_EQ(seen[3], (std::pair<uint32_t, int8_t>{1, 1}));
        } else if (row.pressed == MS_CROSS) {
            EXPECT_EQ(seen[0], (std::pair<uint32_t, int8_t>{3, 2}));
            EXPECT_EQ(seen[3], (std::pair<uint32_t, int8_t>{3, 1}));
            EXPECT_EQ(seen[4], (std::pair<uint32_t, int8_t>{2, 1}));
        } else {
            EXPECT_EQ(seen[0], (std::pair<uint32_t, int8_t>{3, 1}));
            EXPECT_EQ(seen[4], (std::pair<uint32_t, int8_t>{3, 1}));
        }
        // Cross returns before the rebuild step; the others run it.
        EXPECT_EQ(mk::sh(kObj + RC_REBUILD), row.pressed == MS_CROSS ? 0 : -1);
    }
}

// The list code each close stores is a whole word of the script variables.
TEST(RecordsDelete, TheListCodeIsAWholeWord) {
    const std::pair<uint32_t, uint32_t> presses[] = {{MS_CIRCLE, 0}, {MS_CROSS, 0}, {0, MS_TRIANGLE}};
    const uint32_t codes[] = {1, 2, 2};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        on_slot(5);
        rc::press(0, MS_TRIANGLE);
        // A narrower store would leave part of the pattern behind; a byte store of 1, for example,
        // would read back as 0xA5A5A501.
        psp_write32(data_progress::globals::SCRIPT_VAR_189, 0xA5A5A5A5u);
        rc::press(presses[i].first, presses[i].second);
        EXPECT_EQ(mk::w(data_progress::globals::SCRIPT_VAR_189), codes[i]);
    }
}

// The delete of slot p moves slots p+1..30 up one, clears slot 30, and
// redraws the counter, the table, the rows and the panel; slot 30 itself
// and a slot outside 1..30 (refused) are the edges.
TEST(RecordsDelete, DeleteShiftsTheLaterProfiles) {
    // The first slot that can be deleted, one in the middle, and the last, where nothing is left
    // to shift and only the clearing happens.
    for (int16_t p : {1, 5, 30}) {
        SCOPED_TRACE(p);
        on_slot(p);
        // Slot 30 has no address by default. Giving it one makes it deletable and raises the
        // filled count from 22 to 23.
        rc::address(30, 0x31);
        // A different value in each slot makes a wrong shift visible: after deleting slot 5, slot
        // 5 must hold 1006.
        for (uint32_t k = 0; k < 31; ++k) psp_write32(rc::entry(k, 1, 1), 1000 + k);
        std::vector<std::vector<uint8_t>> before;
        for (uint32_t k = 0; k < 31; ++k)
            before.push_back(kit::bytes(rc::profile(k), data_progress::profile_record::SIZE));
        rc::press(0, MS_TRIANGLE);
        // The choice opens on 1; moving it to 0 is what makes the Circle below delete.
        rc::press(0, MS_RIGHT);
        // All 31 pointers are spoiled, so the later check passes only if the delete fills the
        // table again.
        kit::fill(kObj + RC_TABLE, 124, 0x11);
        mk::g_log.clear();
        rc::press(MS_CIRCLE, 0);
        EXPECT_EQ(mk::args(mk::nth(data_progress::DELETE_PROFILE, 0), 2),
                  (std::vector<uint32_t>{data_progress::globals::PROGRESS_MODEL, (uint32_t)p}));
        for (uint32_t k = 0; k < 31; ++k) {
            // With p = 5, slots 0 to 4 stay, slots 5 to 29 take their successor's whole record,
            // and slot 30 becomes zeros.
            const std::vector<uint8_t> want = k < (uint32_t)p ? before[k]
                : k < 30                                      ? before[k + 1]
                         : std::vector<uint8_t>(data_progress::profile_record::SIZE, 0);
            EXPECT_EQ(kit::bytes(rc::profile(k), data_progress::profile_record::SIZE), want) << k;
        }
        EXPECT_EQ(psp_read8(kObj + RC_FILLED), 22u); // 23 filled before the delete
        std::vector<uint32_t> digits;
        for (const Call& c : mk::calls_to(ui_layers::RESTART_CURRENT_FRAME_GROUP)) digits.push_back(c.args[1]);
        // The panel redrawn in the same press restarts frame groups too, so only the first four
        // calls, the counter's, are kept.
        digits.resize(4);
        EXPECT_EQ(digits, (std::vector<uint32_t>{0, 3, 2, 2}));
        // The records move, not the pointers: entry i points at slot i again, whatever order a
        // ranking had left.
        for (uint32_t i = 0; i < 31; ++i) {
            EXPECT_EQ(mk::w(kObj + RC_TABLE + 4 * i), rc::profile(i));
        }
        EXPECT_EQ(rc::mode(), 1);
        EXPECT_EQ(mk::w(data_progress::globals::SCRIPT_VAR_189), 1u);
        EXPECT_EQ(rc::cues(), std::vector<uint32_t>{flow::PLAY_CUE_1001});
        EXPECT_EQ(mk::nth(ui_screens::ITEM_TEXT_BY_STRING, 0).args[1], 0u); // the rows, then the panel
        EXPECT_EQ(mk::nth(ui_screens::ITEM_TEXT_BY_NUMBER, 0).args[1], 10u);
        EXPECT_EQ(rc_guard_count(RC_GUARD_SLOT), 0u);
    }
    on_slot(7);
    rc::press(0, MS_TRIANGLE);
    rc::press(0, MS_LEFT);
    // Opening refuses slot 31, so the index is changed after the question is up. Circle must then
    // check the slot again: nothing is deleted, the guard counts it, and the question still
    // closes.
    psp_write16(kObj + RC_PROFILE, 31);
    rc::press(MS_CIRCLE, 0);
    EXPECT_EQ(mk::count(data_progress::DELETE_PROFILE), 0u);
    EXPECT_EQ(rc_guard_count(RC_GUARD_SLOT), 1u);
    EXPECT_EQ(rc::mode(), 1);
}

} // namespace
