// The records screen's object, list rows, entry panel and ranking.
#include "records_kit.h"
#include "guest/crt/exports.h"
#include "guest/data/progress/exports.h"
#include "guest/data/tables/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/layers/exports.h"
#include "guest/ui/screens/exports.h"
#include "guest/ui/windows/exports.h"

namespace {

using rc::Call;
using rc::kObj;
using rc::kPage;

TEST(RecordsObject, ConstructInitAndDelete) {
    for (uint32_t source : {0u, 0x99u}) {
        SCOPED_TRACE(source);
        mk::setup(guest_menus_records_table);
        rc::fakes();
        mk::g_source = source;
        psp_write32(data_progress::globals::SCRIPT_VAR_189, 7);
        // A non-zero pattern over the whole object makes a field that is skipped stand out from
        // one set to 0.
        kit::fill(kObj, RC_SIZE, 0xA5);
        {
            // The constructor writes its base and own fields only.
            kit::Untouched u(kObj, 0x2D8);
            mk::call(0x4EB50, {kObj});
            // Each pair is an offset and a size. {460, 120} is the ten list rows of 12 bytes and
            // {588, 2} the rebuild countdown. A field added to the constructor has to be added
            // here as well.
            EXPECT_TRUE(u.only({{0, 2}, {4, 4}, {8, 16}, {24, 4}, {28, 2}, {32, 4}, {460, 120}, {580, 1}, {588, 2},
                                {592, 4}, {596, 1}}));
            // And init: the header, the save word aside, +594, the profile
            // table, +724, the list rows again and the state.
            u.rearm();
            mk::call(0x4EC28, {kObj, 0x10001, mk::kLm, kPage});
            // {600, 124} is the table of 31 four-byte profile pointers, which init fills and the
            // constructor leaves alone.
            EXPECT_TRUE(u.only({{0, 2}, {4, 4}, {8, 16}, {24, 4}, {460, 120}, {594, 2}, {600, 124}, {724, 4}}));
            mk::g_log.clear();
        }
        // The same two calls run again from a fresh pattern, this time to check the values and not
        // just which bytes change.
        kit::fill(kObj, RC_SIZE, 0xA5);
        EXPECT_EQ(mk::call(0x4EB50, {kObj}), kObj);
        EXPECT_EQ(mk::w(kObj + ui_screens::menu_screen::VTABLE), 0xF70D8u);
        EXPECT_EQ(kit::bytes(kObj + RC_LIST_ROWS, 120), std::vector<uint8_t>(120, 0));
        EXPECT_EQ(psp_read8(kObj + RC_MODE), 0u);
        EXPECT_EQ(mk::h(kObj + RC_REBUILD), 0u);
        EXPECT_EQ(mk::h(kObj + RC_RETURN_MODE), 0u);
        EXPECT_EQ(psp_read8(kObj + RC_FILLED), 0u);
        // Still the pattern: the pointers are not valid between construction and init.
        EXPECT_EQ(mk::w(kObj + RC_TABLE), 0xA5A5A5A5u);
        // The constructor has already zeroed the rows, so they are dirtied again, with the sort
        // key, to prove that init clears them itself.
        kit::fill(kObj + RC_LIST_ROWS, 120, 0x5C);
        psp_write16(kObj + RC_SORT_KEY, 9);
        mk::g_log.clear();
        mk::call(0x4EC28, {kObj, 0x10001, mk::kLm, kPage});
        EXPECT_EQ(mk::w(data_progress::globals::SCRIPT_VAR_189), 1u);
        EXPECT_EQ(mk::args(mk::nth(ui_windows::CREATE_DYNAMIC_CUES, 0), 2), (std::vector<uint32_t>{kPage, 20}));
        mk::expect_bundle(RC_BUNDLE_NAME, source);
        EXPECT_EQ(mk::args(mk::nth(ui_screens::ITEM_TABLES, 0), 3), (std::vector<uint32_t>{kPage, 60, 60}));
        const std::vector<Call> logs = mk::calls_to(crt::PRINTF);
        ASSERT_EQ(logs.size(), 62u);
        for (uint32_t i = 0; i < 31; ++i) {
            EXPECT_EQ(mk::w(kObj + RC_TABLE + 4 * i), rc::profile(i));
            EXPECT_EQ(mk::args(logs[2 * i], 3), (std::vector<uint32_t>{0xE8554u, i, rc::profile(i) + 14}));
            EXPECT_EQ(mk::args(logs[2 * i + 1], 3), (std::vector<uint32_t>{0xE8568u, i, rc::profile(i)}));
        }
        // Slot 0 comes from the local profile and the other 30 from the progress data, which
        // together make the 31 table entries.
        EXPECT_EQ(mk::count(data_tables::LOCAL_PROFILE), 1u);
        EXPECT_EQ(mk::count(data_progress::PROFILE), 30u);
        EXPECT_EQ(mk::w(kObj + RC_EXIT), 0u);
        EXPECT_EQ(mk::h(kObj + RC_SORT_KEY), 0u);
        EXPECT_EQ(kit::bytes(kObj + RC_LIST_ROWS, 120), std::vector<uint8_t>(120, 0));
        EXPECT_EQ(mk::w(kObj + ui_screens::menu_screen::STEP), 0u);
    }
    mk::g_log.clear();
    // Bit 0 of the second argument decides whether the memory is released. With 2 the object is
    // only torn down, which puts another vtable in place; with 1 it goes back to the heap too.
    mk::call(0x4EBEC, {kObj, 2});
    EXPECT_EQ(mk::count(sys::HEAP_DELETE), 0u);
    EXPECT_EQ(mk::w(kObj + ui_screens::menu_screen::VTABLE), 0xF78B0u);
    mk::call(0x4EBEC, {kObj, 1});
    EXPECT_EQ(mk::count(sys::HEAP_DELETE), 1u);
    mk::call(0x4EE50, {kObj});
}

// One text call reduced to its text slot, its style and what it shows, a key or a string address.
// The page argument is dropped.
struct Drawn {
    uint32_t slot, style, what;
};
// Calls come back in the order they were made, so comparing with an expected list also checks the
// drawing order.
std::vector<Drawn> drawn(uint32_t addr) {
    std::vector<Drawn> out;
    for (const Call& c : mk::calls_to(addr)) out.push_back({c.args[1], c.args[2], c.args[3]});
    return out;
}
// EXPECT_EQ on vectors of Drawn needs this, and GoogleTest finds PrintTo by its argument type to
// make a mismatch readable.
bool operator==(const Drawn& a, const Drawn& b) { return a.slot == b.slot && a.style == b.style && a.what == b.what; }
void PrintTo(const Drawn& d, std::ostream* os) { *os << "{" << d.slot << "," << d.style << ",0x" << std::hex << d.what << "}"; }

TEST(RecordsListRows, SongRowsFollowTheCurrentSongAndWrapOnlyInTheLookup) {
    rc::world();
    rc::g_songs = 12;
    psp_write16(kObj + RC_SONG, 5);
    // Row 0 is left out because it holds the current song and profile, which the drawing reads;
    // only rows 1 to 9 take the pattern.
    kit::fill(kObj + RC_LIST_ROWS + 12, 12 * 9, 0x5C);
    mk::g_log.clear();
    mk::call(0x4EE58, {kObj});
    std::vector<Drawn> want;
    // Row 0, the current song, has style 9 and the others 7. With 12 songs from song 5, row 6
    // shows title 11 and row 7 title 0.
    for (uint32_t i = 0; i < 10; ++i) want.push_back({i, i == 0 ? 9u : 7u, rc::title((int32_t)(5 + i) % 12)});
    EXPECT_EQ(drawn(ui_screens::ITEM_TEXT_BY_KEY), want);
    for (uint32_t i = 1; i < 10; ++i) {
        // The stored index keeps counting past the end, so row 7 holds 12 although its title is
        // that of song 0.
        EXPECT_EQ(mk::sh(kObj + RC_SONG + 12 * i), (int32_t)(5 + i));
        EXPECT_EQ(mk::h(kObj + RC_PROFILE + 12 * i), 0x5C5Cu); // the profile pass's fields untouched
    }
    EXPECT_EQ(mk::count(ui_screens::ITEM_TEXT_BY_STRING), 0u);
}

TEST(RecordsListRows, ProfileRowsWrapTheCurrentProfileIntoTheList) {
    struct Row {
        int8_t mode;
        int16_t current, corrected, first;
    };
    // Out-of-range values are corrected in the object itself: -1 becomes 30 and 31 becomes 0. From
    // 25 the index is left alone, but the rows run 25 to 30 and then 0 to 3. Mode 2, with the
    // question open, draws the profile list as mode 1 does.
    const Row rows[] = {{1, -1, 30, 30}, {1, 31, 0, 0}, {1, 25, 25, 25}, {2, 3, 3, 3}, {1, 30, 30, 30}, {1, 0, 0, 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.current);
        rc::world();
        psp_write8(kObj + RC_MODE, (uint32_t)row.mode);
        psp_write16(kObj + RC_PROFILE, (uint16_t)row.current);
        kit::fill(kObj + RC_LIST_ROWS + 12, 12 * 9, 0x5C);
        psp_write16(kObj + RC_SONG, 0x4444);
        mk::g_log.clear();
        mk::call(0x4EE58, {kObj});
        EXPECT_EQ(mk::sh(kObj + RC_PROFILE), row.corrected);
        std::vector<Drawn> want;
        for (uint32_t i = 0; i < 10; ++i) {
            const uint32_t p = ((uint32_t)row.first + i) % 31;
            // Slots 2, 6, 10 and so on up to 30 have no address and show the empty text.
            want.push_back({i, 5, p % 4 == 2 ? RC_EMPTY_TEXT : rc::profile(p)});
            if (i > 0) {
                EXPECT_EQ(mk::sh(kObj + RC_PROFILE + 12 * i), (int32_t)p);
                EXPECT_EQ(mk::h(kObj + RC_SONG + 12 * i), 0x5C5Cu);
            }
        }
        EXPECT_EQ(drawn(ui_screens::ITEM_TEXT_BY_STRING), want);
        // The song index must come through a profile pass unchanged, because the song list picks
        // up from it later.
        EXPECT_EQ(mk::h(kObj + RC_SONG), 0x4444u);
        EXPECT_EQ(mk::count(ui_screens::ITEM_TEXT_BY_KEY), 0u);
    }
}

TEST(RecordsListRows, AnEmptyAddressShowsTheEmptyTextWhateverTheName) {
    rc::world();
    psp_write8(kObj + RC_MODE, 1);
    psp_write16(kObj + RC_PROFILE, 2);
    // The name is set but the address is not, so the row can only be blank if the address decides.
    rc::name(2, u"GHOST");
    mk::g_log.clear();
    mk::call(0x4EE58, {kObj});
    EXPECT_EQ(mk::nth(ui_screens::ITEM_TEXT_BY_STRING, 0).args[3], 0xE857Cu);
    EXPECT_EQ(mk::nth(ui_screens::ITEM_TEXT_BY_STRING, 1).args[3], rc::profile(3));
}

// The entry panel of profile 4 for song 7 (group 1).
TEST(RecordsPanel, SevenEntriesOfTheCurrentProfileAndTheTitle) {
    rc::world();
    // The build has to run first, since it creates the layer objects that the panel focuses for
    // each entry.
    mk::call(0x4F3C4, {kObj});
    psp_write16(kObj + RC_SONG, 7);
    psp_write16(kObj + RC_PROFILE, 4);
    for (uint32_t e = 0; e < 7; ++e) {
        // Entry 3 has its top bit set and must arrive unchanged, neither clamped nor replaced.
        psp_write32(rc::entry(4, 1, e), e == 3 ? 0x80000005u : 100 * e);
        // Counts from 0xFFF0 up have the top bit of the halfword set; a signed load would pass
        // 0xFFFFFFF0 instead of 0xFFF0.
        psp_write16(rc::entry(4, 1, e) + data_progress::profile_entry::COUNT, 0xFFF0 + e);
        psp_write8(rc::entry(4, 1, e) + data_progress::profile_entry::LEVEL, e % 5);
    }
    mk::g_log.clear();
    mk::call(0x4F030, {kObj});
    const std::vector<Call> numbers = mk::calls_to(ui_screens::ITEM_TEXT_BY_NUMBER);
    const std::vector<Call> icons = mk::calls_to(ui_layers::RESTART_CURRENT_FRAME_GROUP);
    const std::vector<Call> focus = mk::calls_to(ui_layers::FOCUS);
    ASSERT_EQ(numbers.size(), 14u);
    ASSERT_EQ(icons.size(), 7u);
    for (uint32_t e = 0; e < 7; ++e) {
        // Each entry uses two neighbouring text slots, the value in 10 + 2e and the count in 11 +
        // 2e, so entry 6 ends at slot 23.
        EXPECT_EQ(mk::args(numbers[2 * e], 6),
                  (std::vector<uint32_t>{kPage, 10 + 2 * e, 5, e == 3 ? 0x80000005u : 100 * e, 1, 6}));
        EXPECT_EQ(mk::args(numbers[2 * e + 1], 6), (std::vector<uint32_t>{kPage, 11 + 2 * e, 5, 0xFFF0 + e, 1, 4}));
        // The icon is drawn on whatever layer object is current, so each entry must focus its own
        // object before restarting the frame group with its level.
        EXPECT_EQ(focus[e].args[1], rc::kLayer + 0x100 * (50 + e) + e);
        EXPECT_EQ(mk::args(icons[e], 5), (std::vector<uint32_t>{mk::kLm, e % 5, 1, 0, 0}));
    }
    EXPECT_EQ(mk::args(mk::nth(ui_screens::ITEM_TEXT_BY_KEY, -1), 4),
              (std::vector<uint32_t>{kPage, 59, 12, rc::title(7)}));
}

// Ranking by entry 2 of song 4 (group 1): ties come in the order the
// quicksort's exchanges leave them, from the table the build's own ranking
// (every key 0) left behind, not in slot order; rank 10 has two digit
// places, and a zero value shows the empty text.
TEST(RecordsRanking, TopTenWithTies) {
    rc::world();
    mk::call(0x4F3C4, {kObj});
    psp_write16(kObj + RC_SONG, 4);
    psp_write16(kObj + RC_ENTRY, 2);
    // Pairs of slot and value. The three 50s make the tie, and the slots not named stay at 0.
    const std::pair<uint32_t, uint32_t> values[] = {{0, 50}, {3, 80}, {7, 50}, {12, 100}, {2, 50}, {30, 1}};
    for (auto [p, v] : values) psp_write32(rc::entry(p, 1, 2), v);
    // Were either of these two read by mistake, slot 5 or 6 would come first with 999.
    psp_write32(rc::entry(5, 0, 2), 999); // another group
    psp_write32(rc::entry(6, 1, 3), 999); // another entry
    mk::g_log.clear();
    mk::call(0x4F200, {kObj});
    // The bounds 0 and 30 are both inclusive and cover all 31 pointers; the last two arguments are
    // the group and the entry.
    EXPECT_EQ(mk::args(mk::nth(data_progress::SORT_PROFILES, 0), 6),
              (std::vector<uint32_t>{data_progress::globals::PROGRESS_MODEL, kObj + RC_TABLE, 0, 30, 1, 2}));
    // Slot 12 leads with 100 and slot 3 follows with 80. Slots 7, 0 and 2 share 50, slot 30 has 1,
    // and four zeros fill the ten.
    const uint32_t order[10] = {12, 3, 7, 0, 2, 30, 10, 9, 6, 4};
    const uint32_t value[10] = {100, 80, 50, 50, 50, 1, 0, 0, 0, 0};
    const std::vector<Call> numbers = mk::calls_to(ui_screens::ITEM_TEXT_BY_NUMBER);
    const std::vector<Call> names = mk::calls_to(ui_screens::ITEM_TEXT_BY_STRING);
    ASSERT_EQ(numbers.size(), 20u);
    ASSERT_EQ(names.size(), 10u);
    for (uint32_t j = 0; j < 10; ++j) {
        SCOPED_TRACE(j);
        EXPECT_EQ(mk::w(kObj + RC_TABLE + 4 * j), rc::profile(order[j]));
        // Each rank uses three text slots from 25 + 3j for rank, value and name, so the tenth ends
        // at slot 54.
        EXPECT_EQ(mk::args(numbers[2 * j], 6), (std::vector<uint32_t>{kPage, 25 + 3 * j, 5, j + 1, 1, j == 9 ? 2u : 1u}));
        EXPECT_EQ(mk::args(numbers[2 * j + 1], 6), (std::vector<uint32_t>{kPage, 26 + 3 * j, 5, value[j], 1, 6}));
        EXPECT_EQ(mk::args(names[j], 4),
                  (std::vector<uint32_t>{kPage, 27 + 3 * j, 5, value[j] ? rc::profile(order[j]) : 0xE857Cu}));
    }
}

TEST(RecordsRanking, ARecordWithAValueButNoAddressIsRanked) {
    rc::world();
    mk::call(0x4F3C4, {kObj});
    // The list rows would show the empty text for this slot. The ranking goes by the value alone,
    // so 40 puts its name in first place.
    psp_write32(rc::entry(6, 0, 0), 40); // slot 6 has no address
    mk::g_log.clear();
    mk::call(0x4F200, {kObj});
    EXPECT_EQ(mk::nth(ui_screens::ITEM_TEXT_BY_STRING, 0).args[3], rc::profile(6));
}

// No item table behind the list: no title, no panel, no ranking.
TEST(RecordsListRows, NoItemTableShowsNoTitle) {
    rc::world();
    mk::call(0x4F3C4, {kObj});
    // The songs are taken away only after the build, so it still runs with a filled list and the
    // three routines below meet the empty one.
    rc::g_songs = 0;
    mk::g_log.clear();
    for (uint32_t fn : {0x4EE58u, 0x4F030u, 0x4F200u}) mk::call(fn, {kObj});
    EXPECT_EQ(mk::count(ui_screens::ITEM_TEXT_BY_KEY) + mk::count(ui_screens::ITEM_TEXT_BY_NUMBER) + mk::count(data_progress::SORT_PROFILES),
              0u);
    EXPECT_GE(rc_guard_count(RC_GUARD_NO_SONG), 1u);
    // The failed lookup does not stop the row pass: row 1 still stores its song index, 0 + 1.
    EXPECT_EQ(mk::h(kObj + RC_SONG + 12), 1u);
}

// Each address in the module's table has to resolve to a function, or calls made by address, as in
// the tests above, would have no target.
TEST(RecordsTable, EveryRowResolves) {
    kit::setup();
    const GuestTable t = guest_menus_records_table();
    kit::expect_table_resolves(t.rows, t.count);
}

} // namespace
