// The records screen's drawing routines: the ten list rows (songs or
// profiles), the entry panel of the current profile and the ranking.
#include "guest/menus/records/records.h"
#include "guest/data/progress/exports.h"
#include "guest/ui/layers/exports.h"
#include "guest/ui/screens/exports.h"

namespace {

// The list rows' 48-byte frame, shared by its loops and exit: s0 (the
// object), s1 (the row) and s2 from sp+16, ra at sp+44.
constexpr uint32_t kRows = 0x4EE58, kSongLoop = 0x4EEC8, kProfileLoop = 0x4EF48, kRowsExit = 0x4F004;
// The entry panel uses these same three values, so a change here moves its frame as well.
constexpr uint32_t kRowsSize = 48, kRowsSaveAt = 16, kRowsRaAt = 44;
// The entry panel's 48-byte frame: s0 object, s1 entry, s2 the song's item
// data record, from sp+16; ra at sp+44.
constexpr uint32_t kPanel = 0x4F030, kPanelLoop = 0x4F0A0;
// The ranking's 32-byte frame: s0 object, s1 rank, s2 the song's data
// record, from sp+12; ra at sp+28.
constexpr uint32_t kRank = 0x4F200, kRankLoop = 0x4F274;
// s0, s1 and s2 lie at sp+12, sp+16 and sp+20, below ra at sp+28.
constexpr uint32_t kRankSize = 32, kRankSaveAt = 12, kRankRaAt = 28;

uint32_t profile(uint32_t p) { return data_progress::globals::PROFILES + data_progress::profile_record::SIZE * p; }
// A slot is empty when every byte of its address field is zero; a single other byte makes it
// occupied. The name plays no part.
bool empty_slot(uint32_t rec) {
    for (uint32_t i = 0; i < data_progress::profile_record::ADDRESS_SIZE; ++i)
        if (psp_read8(rec + data_progress::profile_record::ADDRESS + i) != 0) return false;
    return true;
}
// Sign-extends the stored halfword: 0xFFFF comes back as 0xFFFFFFFF, which is -1 once cast to
// int32_t.
uint32_t s16at(uint32_t a) { return psp_s16(psp_read16(a)); }
uint32_t row(uint32_t obj, uint32_t base, uint32_t i) { return obj + base + RC_ROW_SIZE * i; }
// A profile holds groups of entries, and the song's record says which group is its own. With group
// 2 and entry 3 the address is rec + GROUPS + 2 * GROUP_SIZE + 3 * SIZE.
uint32_t entry_at(uint32_t rec, uint32_t data, uint32_t e) {
    return rec + data_progress::profile_record::GROUPS +
        psp_read32(data + scenes::list_record::GROUP) * data_progress::profile_record::GROUP_SIZE +
        e * data_progress::profile_entry::SIZE;
}

} // namespace

// List rows: a0 the object.
void psp_func_0004EE58() {
    uint32_t* r = psp_cpu.gpr;
    psp_frame_enter(kRowsSize, 3, kRowsSaveAt, kRowsRaAt);
    const uint32_t obj = r[PSP_S0] = r[PSP_A0];
    // The frame is entered once for both modes. Whichever loop runs ends in the shared exit, which
    // leaves it, so this function must not leave the frame itself.
    if ((int8_t)psp_read8(obj + RC_MODE) != (int8_t)RC_MODE_SONGS) {
        r[PSP_S1] = 0;
        psp_func_0004EF48();
        return;
    }
    uint32_t data = 0;
    // Row 0 shows the current song and is drawn here, apart from the loop, because its text call
    // takes 9 where the other rows take 7.
    if (rc_song(psp_read16(obj + RC_SONG), kRows, 1, data)) return;
    if (data != 0) {
        if (psp_call_site(ui_screens::ITEM_TEXT_BY_KEY, kRows, 2,
                          {psp_read32(r[PSP_S0] + ui_screens::menu_screen::PAGE), 0, 9,
                           psp_read32(data + scenes::list_record::TITLE)}))
            return;
    }
    r[PSP_S1] = 1;
    psp_func_0004EEC8();
}

// Song rows 1..9 (s0 object, s1 row).
void psp_func_0004EEC8() {
    uint32_t* r = psp_cpu.gpr;
    // The row counter lives in s1 and the object in s0, not in locals, because this loop is a
    // guest function of its own that expects its state in those registers.
    for (; r[PSP_S1] < RC_LIST_LENGTH; ++r[PSP_S1]) {
        const uint32_t obj = r[PSP_S0], i = r[PSP_S1];
        const uint32_t at = row(obj, RC_LIST_ROWS, i) + ROW_A;
        // The row keeps the song index it shows: with current song 4, row 3 stores 7. The lookup
        // then reads it back as an unsigned halfword.
        psp_write16(at, s16at(obj + RC_SONG) + i);
        uint32_t data = 0;
        if (rc_song(psp_read16(at), kSongLoop, 1, data)) return;
        // For an index without a song no text call is made, so the row's slot is left as it was.
        if (data != 0) {
            if (psp_call_site(ui_screens::ITEM_TEXT_BY_KEY, kSongLoop, 2,
                              {psp_read32(r[PSP_S0] + ui_screens::menu_screen::PAGE), r[PSP_S1], 7,
                               psp_read32(data + scenes::list_record::TITLE)}))
                return;
        }
        psp_preempt_check();
    }
    // Passes on to the shared exit with the frame still entered.
    psp_func_0004F004();
}

// Profile rows 0..9 (s0 object, s1 row); the current index wraps into 0..30.
void psp_func_0004EF48() {
    uint32_t* r = psp_cpu.gpr;
    for (; r[PSP_S1] < RC_LIST_LENGTH; ++r[PSP_S1]) {
        const uint32_t obj = r[PSP_S0], i = r[PSP_S1];
        const uint32_t at = row(obj, RC_LIST_ROWS, i) + ROW_B;
        psp_write16(at, s16at(obj + RC_PROFILE) + i);
        int32_t p = (int32_t)s16at(at);
        if (p < 0) {
            p = 30;
        } else if (p >= (int32_t)data_progress::profile_record::SLOTS) {
            // Rows past the last profile go on from the first: with the current index at SLOTS -
            // 1, row 1 gets SLOTS, which becomes 0, and row 2 gets 1.
            p %= (int32_t)data_progress::profile_record::SLOTS;
        }
        // Replaces the raw sum stored above, so the row ends up holding the index of the profile
        // it shows.
        psp_write16(at, (uint32_t)p);
        const uint32_t rec = profile((uint32_t)p);
        // The record's own address is passed as the text, since the name stands at its start. An
        // empty slot gets the placeholder text.
        if (psp_call_site(
                ui_screens::ITEM_TEXT_BY_STRING, kProfileLoop, 1,
                {psp_read32(obj + ui_screens::menu_screen::PAGE), i, 5, empty_slot(rec) ? RC_EMPTY_TEXT : rec}))
            return;
        psp_preempt_check();
    }
    psp_func_0004F004();
}

// Common end of both list loops. It relies on the stack pointer being where the list rows' entry
// left it, and restores s0 to s2 and ra from there.
void psp_func_0004F004() {
    psp_frame_leave(kRowsSize, 3, kRowsSaveAt, kRowsRaAt);
    psp_return();
}

// Entry panel: a0 the object. Without a current song it draws nothing.
void psp_func_0004F030() {
    uint32_t* r = psp_cpu.gpr;
    psp_frame_enter(kRowsSize, 3, kRowsSaveAt, kRowsRaAt);
    const uint32_t obj = r[PSP_S0] = r[PSP_A0];
    uint32_t data = 0;
    // A true result is an unwind and skips the frame exit; a missing song is an ordinary return
    // and must leave the frame, as the next branch does.
    if (rc_song(psp_read16(obj + RC_SONG), kPanel, 1, data)) return;
    if (data == 0) {
        psp_frame_leave(kRowsSize, 3, kRowsSaveAt, kRowsRaAt);
        psp_return();
        return;
    }
    // The loop and the title call after it take the song from s2, so it has to be set before going
    // on.
    r[PSP_S2] = data;
    r[PSP_S1] = 0;
    psp_func_0004F0A0();
}

// Its loop head (s0 object, s1 entry, s2 the song's data record).
void psp_func_0004F0A0() {
    uint32_t* r = psp_cpu.gpr;
    for (; r[PSP_S1] < RC_ENTRIES; ++r[PSP_S1]) {
        const uint32_t obj = r[PSP_S0], i = r[PSP_S1];
        // The entry's address is worked out anew before each of the three uses below, so each one
        // follows the profile index as it stands after the preceding call.
        const uint32_t rec = profile(s16at(obj + RC_PROFILE));
        const uint32_t e = entry_at(rec, r[PSP_S2], i);
        const uint32_t page = psp_read32(obj + ui_screens::menu_screen::PAGE), er = row(obj, RC_ENTRY_ROWS, i);
        // The best value is a 32-bit number shown in up to six places; the count below is a
        // halfword with four.
        if (psp_call_site(ui_screens::ITEM_TEXT_BY_NUMBER, kPanel, 2,
                          {page, s16at(er + ROW_A), 5, psp_read32(e + data_progress::profile_entry::BEST), 1, 6}))
            return;
        const uint32_t e2 = entry_at(profile(s16at(r[PSP_S0] + RC_PROFILE)), r[PSP_S2], r[PSP_S1]);
        if (psp_call_site(ui_screens::ITEM_TEXT_BY_NUMBER, kPanel, 3,
                          {psp_read32(r[PSP_S0] + ui_screens::menu_screen::PAGE),
                           s16at(row(r[PSP_S0], RC_ENTRY_ROWS, r[PSP_S1]) + ROW_B), 5,
                           psp_read16(e2 + data_progress::profile_entry::COUNT), 1, 4}))
            return;
        // The frame group call below acts on the current object, so the entry's icon must be
        // focused first.
        const uint32_t lm = psp_read32(r[PSP_S0] + ui_screens::menu_screen::LAYERS);
        if (psp_call_site(ui_layers::FOCUS, kPanel, 4,
                          {lm, psp_read32(r[PSP_S0] + RC_ICONS + RC_ICON_SIZE * r[PSP_S1])}))
            return;
        const uint32_t e3 = entry_at(profile(s16at(r[PSP_S0] + RC_PROFILE)), r[PSP_S2], r[PSP_S1]);
        // The entry's level byte picks the icon's frame group directly: level 2 starts group 2.
        if (psp_call_site(ui_layers::RESTART_CURRENT_FRAME_GROUP, kPanel, 5,
                          {psp_read32(r[PSP_S0] + ui_screens::menu_screen::LAYERS),
                           psp_read8(e3 + data_progress::profile_entry::LEVEL), 1, 0, 0}))
            return;
        psp_preempt_check();
    }
    // The title belongs to the song, not to an entry, so it is written once, after the loop, into
    // the slot the build stored.
    if (psp_call_site(ui_screens::ITEM_TEXT_BY_KEY, kPanel, 6,
                      {psp_read32(r[PSP_S0] + ui_screens::menu_screen::PAGE), s16at(r[PSP_S0] + RC_TITLE_SLOT), 12,
                       psp_read32(r[PSP_S2] + scenes::list_record::TITLE)}))
        return;
    psp_frame_leave(kRowsSize, 3, kRowsSaveAt, kRowsRaAt);
    psp_return();
}

// Ranking: a0 the object. Without a current song it draws nothing.
void psp_func_0004F200() {
    uint32_t* r = psp_cpu.gpr;
    psp_frame_enter(kRankSize, 3, kRankSaveAt, kRankRaAt);
    const uint32_t obj = r[PSP_S0] = r[PSP_A0];
    uint32_t data = 0;
    if (rc_song(psp_read16(obj + RC_SONG), kRank, 1, data)) return;
    if (data == 0) {
        psp_frame_leave(kRankSize, 3, kRankSaveAt, kRankRaAt);
        psp_return();
        return;
    }
    r[PSP_S2] = data;
    // Fills RC_TABLE with profile record addresses in ranking order for this song's group and the
    // current entry. The loop reads the table by rank, so the sort must come first.
    if (psp_call_site(data_progress::SORT_PROFILES, kRank, 2,
                      {data_progress::globals::PROGRESS_MODEL, r[PSP_S0] + RC_TABLE, 0, 30,
                       psp_read32(data + scenes::list_record::GROUP), s16at(r[PSP_S0] + RC_ENTRY)}))
        return;
    // s1 counts ranks from 1, the number shown; rows and table places count from 0, hence the - 1
    // throughout the loop.
    r[PSP_S1] = 1;
    psp_func_0004F274();
}

// Its loop head (s0 object, s1 rank 1..10, s2 the song's data record).
void psp_func_0004F274() {
    uint32_t* r = psp_cpu.gpr;
    for (; r[PSP_S1] <= RC_LIST_LENGTH; ++r[PSP_S1]) {
        const uint32_t j = r[PSP_S1] - 1;
        const uint32_t rr = row(r[PSP_S0], RC_RANK_ROWS, j);
        // Rank 9 takes one place, rank 10 two.
        const uint32_t places = r[PSP_S1] < 10 ? 1 : 2;
        if (psp_call_site(
                ui_screens::ITEM_TEXT_BY_NUMBER, kRank, 3,
                {psp_read32(r[PSP_S0] + ui_screens::menu_screen::PAGE), s16at(rr + ROW_A), 5, r[PSP_S1], 1, places}))
            return;
        // Yields the address of the best value, not the value; it is read when the arguments of
        // the next call are put together.
        const uint32_t best = [&] {
            const uint32_t rec = psp_read32(r[PSP_S0] + RC_TABLE + 4 * (r[PSP_S1] - 1));
            return entry_at(rec, r[PSP_S2], s16at(r[PSP_S0] + RC_ENTRY)) + data_progress::profile_entry::BEST;
        }();
        const uint32_t rr2 = row(r[PSP_S0], RC_RANK_ROWS, r[PSP_S1] - 1);
        if (psp_call_site(
                ui_screens::ITEM_TEXT_BY_NUMBER, kRank, 4,
                {psp_read32(r[PSP_S0] + ui_screens::menu_screen::PAGE), s16at(rr2 + ROW_B), 5, psp_read32(best), 1, 6}))
            return;
        // Looked up again after the calls above, from the same table place, to decide on the name.
        const uint32_t rec = psp_read32(r[PSP_S0] + RC_TABLE + 4 * (r[PSP_S1] - 1));
        const uint32_t value = psp_read32(entry_at(rec, r[PSP_S2], s16at(r[PSP_S0] + RC_ENTRY)) +
                                          data_progress::profile_entry::BEST);
        const uint32_t rr3 = row(r[PSP_S0], RC_RANK_ROWS, r[PSP_S1] - 1);
        // A profile without a score still takes up a rank and shows its 0, but the placeholder
        // stands in for its name.
        if (psp_call_site(ui_screens::ITEM_TEXT_BY_STRING, kRank, 5,
                          {psp_read32(r[PSP_S0] + ui_screens::menu_screen::PAGE), s16at(rr3 + ROW_C), 5,
                           value == 0 ? RC_EMPTY_TEXT : rec}))
            return;
        psp_preempt_check();
    }
    // Restores the caller's s0 to s2, which the build depends on when it calls this routine in the
    // middle of its pass.
    psp_frame_leave(kRankSize, 3, kRankSaveAt, kRankRaAt);
    psp_return();
}
