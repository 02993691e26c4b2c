// Text tables: load, poll and parse over fake requests, lookups, unload.
#include "dialogs_kit.h"
#include "guest/files/manager/exports.h"
#include "guest/system/exports.h"

namespace {

using namespace dlg;

// Takes a text table record from construction through load, poll, parse, lookup and unload to
// destruction. A load opens a file request and keeps its key in the record; a poll asks for the
// request's status and, once it is ready, parses the data into an allocated array of key and text
// address pairs. The texts themselves stay in the file's data, so both blocks live until the
// unload. The fake requests, the allocation hook and the call log let the tests hold a request
// back, drop it or refuse memory.
constexpr uint32_t T = 0x08800000; // the record under test

class TextTables : public ::testing::Test {
protected:
    void SetUp() override {
        setup();
        // The fill makes visible which bytes the constructor leaves alone, here the two after the
        // arena halfword.
        kit::fill(T, 28, 0xCC);
        call(0x5C30, {T});
    }
    // Load the file under `fname` and poll it once.
    uint32_t load_and_poll(const std::string& fname) {
        call(0x5D40, {T, name(fname), 0});
        return call(0x5E10, {T});
    }
    // Gives the address of the text, or 0 when the key isn't in the table.
    uint32_t by_key(uint32_t key) { return call(0x61FC, {T, key}); }
};

TEST_F(TextTables, ConstructionClearsSixWordsAndSetsNoArena) {
    EXPECT_EQ(kit::bytes(T, 28), (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                          0, 0, 0, 0, 0xFF, 0xFF, 0xCC, 0xCC}));
    // The six words and the arena halfword +24, nothing around them.
    const kit::Untouched u(T, 28);
    EXPECT_EQ(call(0x5C30, {T}), T);
    EXPECT_TRUE(u.only({{0, 24}, {24, 2}}));
}

// One file per row: what the parse makes of it.
struct FileCase {
    // Serves both as the trace label and as the file's name, so each case has a request key of its
    // own.
    const char* what;
    std::vector<uint8_t> bytes;
    uint32_t count;                                  // entries parsed
    // 0 for little-endian keys, 1 for big-endian ones. The texts are read the same way in both.
    uint32_t order;                                  // stored byte-order word
    std::vector<std::pair<uint32_t, std::u16string>> found; // key -> text
    // True when the parse had to stop short of what the file claims, which raises the table data
    // guard.
    bool refused;
};

TEST_F(TextTables, FilesParseInsideTheirData) {
    auto cut = [](std::vector<uint8_t> b, size_t n) { b.resize(b.size() - n); return b; };
    // The parse keeps the entries that fit inside the data and drops the rest. A stated count of 3
    // over these two records gives 2 entries, and losing the last end unit leaves 1. A count of
    // 0x20000001 times 8 bytes per entry would wrap to 8 in 32 bits, room for a single entry, so
    // the array can't be sized from the count alone.
    const std::vector<TextRecord> two = {{0x11223344, u"Start"}, {0x55667788, u"\u3042\u3044"}};
    const std::vector<FileCase> cases = {
        {"little-endian", text_table_file(two), 2, 0, {{0x11223344, u"Start"}, {0x55667788, u"\u3042\u3044"}}, false},
        {"big-endian keys, texts as they are", text_table_file(two, true), 2, 1,
         {{0x11223344, u"Start"}, {0x55667788, u"\u3042\u3044"}}, false},
        {"count 0", text_table_file({}), 0, 0, {{0x11223344, u""}}, false},
        {"same key twice: the first", text_table_file({{7, u"one"}, {7, u"two"}}), 2, 0, {{7, u"one"}}, false},
        {"empty text", text_table_file({{5, u""}, {6, u"x"}}), 2, 0, {{6, u"x"}}, false},
        {"count past the records", text_table_file(two, false, 3), 2, 0, {{0x55667788, u"\u3042\u3044"}}, true},
        {"count whose entry table wraps", text_table_file(two, false, 0x20000001), 2, 0, {{0x11223344, u"Start"}},
         true},
        {"last text without its end unit", cut(text_table_file(two), 2), 1, 0,
         {{0x11223344, u"Start"}, {0x55667788, u""}}, true},
        {"shorter than its header", {1, 0, 0, 0}, 0, 0, {{0x11223344, u""}}, true},
    };
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts afresh, so the guard count and the single allocation checked below
        // belong to this file alone.
        setup();
        call(0x5C30, {T});
        const uint32_t key = file(c.what, c.bytes);
        EXPECT_EQ(call(0x5D40, {T, name(c.what), 0}), key);
        EXPECT_EQ(call(0x5E10, {T}), 0u);
        EXPECT_EQ(w(T + TT_COUNT), c.count);
        EXPECT_EQ(w(T + TT_BYTE_ORDER), c.order);
        EXPECT_EQ(w(T + TT_PARSED), g_reqs[key].data);
        EXPECT_EQ(w(T + TT_DATA), g_reqs[key].data);
        // An empty expected text: the key is not in the table.
        for (const auto& [k, text] : c.found) {
            const uint32_t at = by_key(k);
            if (text.empty()) {
                EXPECT_EQ(at, 0u) << std::hex << k;
            } else {
                EXPECT_EQ(wstr(at), text);
            }
        }
        EXPECT_EQ(ui_dialogs_guard_count(UI_GUARD_TABLE_DATA) != 0, c.refused);
        // The entry table holds every entry written, and no more than the file can.
        ASSERT_EQ(calls_to(sys::HEAP_ALLOC).size(), 1u);
        EXPECT_GE(calls_to(sys::HEAP_ALLOC)[0].args[1], 8u * c.count);
        // An entry takes 8 bytes and needs at least one byte of file, so a huge stated count must
        // not lead to a larger request than this. The one allocation is made even when no entry
        // results.
        EXPECT_LE(calls_to(sys::HEAP_ALLOC)[0].args[1], 8u * (uint32_t)c.bytes.size());
        // Entries point into the file; the first text follows its key.
        if (c.count != 0) {
            // The 12 is an 8-byte header followed by the first record's 4-byte key.
            EXPECT_EQ(w(w(T + TT_ENTRIES) + 4), g_reqs[key].data + 12);
        }
    }
}

TEST_F(TextTables, AnEmptyTextTakesSixBytesAndItsEntryPointsAtItsEndUnit) {
    const uint32_t key = file("e", text_table_file({{5, u""}, {6, u"x"}}));
    load_and_poll("e");
    const uint32_t e = w(T + TT_ENTRIES), d = g_reqs[key].data;
    EXPECT_EQ(w(e + 4), d + 12);
    EXPECT_EQ(w(e + 8), 6u);
    // The first text is just its 2-byte end unit at +12, and the next key takes 4 bytes from +14,
    // so the second text starts at +18. Keys are therefore not always aligned to a word.
    EXPECT_EQ(w(e + 12), d + 18);
    // This lookup goes by position in the table, not by key.
    EXPECT_EQ(call(0x61E8, {T, 1}), d + 18);
    EXPECT_EQ(h(call(0x61E8, {T, 0})), 0u);
}

TEST_F(TextTables, PollWaitsForTheRequestAndParsesOnce) {
    const uint32_t key = file("t", text_table_file({{1, u"a"}}), 0);
    EXPECT_EQ(load_and_poll("t"), 1u);
    EXPECT_EQ(call(0x5E10, {T}), 1u);
    // While the request is pending the poll doesn't ask for its data, and the record stays
    // unparsed.
    EXPECT_TRUE(calls_to(files_manager::DATA).empty());
    EXPECT_EQ(w(T + TT_PARSED), 0u);
    g_reqs[key].status = 1;
    EXPECT_EQ(call(0x5E10, {T}), 0u);
    EXPECT_EQ(calls_to(sys::HEAP_ALLOC).size(), 1u);
    EXPECT_EQ(calls_to(sys::HEAP_ALLOC)[0].args[1], 8u);
    EXPECT_EQ(calls_to(sys::HEAP_ALLOC)[0].args[2], 0u);
    // Parsed: no second parse, but the status is asked first.
    g_reqs[key].status = 0;
    EXPECT_EQ(call(0x5E10, {T}), 1u);
    g_reqs[key].status = 1;
    g_log.clear();
    EXPECT_EQ(call(0x5E10, {T}), 0u);
    // The status is all that a poll of a parsed record asks for, so polling again costs no
    // allocation and leaves the entries in place.
    EXPECT_EQ(callees(), std::vector<uint32_t>{files_manager::STATUS_OR_READY});
}

TEST_F(TextTables, AVanishedRequestOrAFailedAllocationGivesAnEmptyTableAndDone) {
    // No data: nothing parsed, done.
    file("gone", text_table_file({{1, u"a"}}));
    call(0x5D40, {T, name("gone"), 0});
    // The table's load made the only request, so the first one in the map is the one to drop.
    g_reqs.begin()->second.listed = false;
    psp_write32(T + TT_COUNT, 0x00030003); // what an earlier table left
    // The answer is done, not pending, so a caller polling until 0 doesn't wait forever for a
    // request that no longer exists. The stale count is cleared too, or a lookup would walk
    // entries that aren't there.
    EXPECT_EQ(call(0x5E10, {T}), 0u);
    EXPECT_EQ(w(T + TT_PARSED), 0u);
    EXPECT_EQ(w(T + TT_COUNT), 0u);
    EXPECT_EQ(by_key(1), 0u);
    EXPECT_EQ(ui_dialogs_guard_count(UI_GUARD_TABLE_GONE), 1u);
    // The entries do not fit: parsed, with no entries.
    setup();
    call(0x5C30, {T});
    file("big", text_table_file({{1, u"a"}, {2, u"b"}}));
    g_alloc_ok = [](uint32_t) { return false; };
    EXPECT_EQ(load_and_poll("big"), 0u);
    // The record still counts as parsed, so the data it holds can be released by an unload.
    EXPECT_NE(w(T + TT_PARSED), 0u);
    EXPECT_EQ(w(T + TT_COUNT), 0u);
    EXPECT_EQ(w(T + TT_ENTRIES), 0u);
    EXPECT_EQ(by_key(1), 0u);
    EXPECT_EQ(ui_dialogs_guard_count(UI_GUARD_TABLE_ALLOC), 1u);
    // Unload then frees only the data.
    g_log.clear();
    call(0x5CBC, {T});
    // The entry address is 0, so there is no array to delete.
    EXPECT_EQ(calls_to(sys::HEAP_DELETE).size(), 1u);
}

TEST_F(TextTables, LoadOpensByPathOrInArchiveInsideTheArena) {
    psp_write16(T + TT_ARENA, 0x300);
    const uint32_t n = name("menu.tbl");
    EXPECT_EQ(call(0x5D40, {T, n, 0}), kit::name_hash("menu.tbl"));
    // The arena is entered before the open and left after it, so what the open allocates falls
    // inside.
    EXPECT_EQ(callees(),
              (std::vector<uint32_t>{sys::HEAP_ENTER_ARENA, files_manager::OPEN_PATH, sys::HEAP_LEAVE_ARENA}));
    const Call open = calls_to(files_manager::OPEN_PATH)[0];
    EXPECT_EQ(open.args[0], files_manager::globals::FILE_MANAGER);
    EXPECT_EQ(open.args[1], n);
    EXPECT_EQ(open.args[2], 0x300u);
    EXPECT_EQ(open.args[3], 0u);
    EXPECT_EQ(calls_to(sys::HEAP_ENTER_ARENA)[0].args[1], 0x300u);
    g_log.clear();
    psp_write16(T + TT_ARENA, 0xFFFF);
    call(0x5D40, {T, n, 0xABCD});
    // A non-zero third argument selects the open inside an archive. Arena 0xFFFF means none, so
    // there is no enter or leave around it.
    EXPECT_EQ(callees(), std::vector<uint32_t>{files_manager::OPEN_MEMBER});
    const Call in = calls_to(files_manager::OPEN_MEMBER)[0];
    EXPECT_EQ(in.args[2], 0xABCDu);
    EXPECT_EQ(in.args[3], 0xFFFFu);
    EXPECT_EQ(in.args[4], 0u);
}

TEST_F(TextTables, UnloadTouchesOnlyAParsedRecordAndDestroyFreesAsFlagged) {
    const uint32_t key = file("t", text_table_file({{1, u"a"}}));
    call(0x5D40, {T, name("t"), 0});
    const auto before = kit::bytes(T, 28);
    g_log.clear();
    call(0x5CBC, {T});
    // The request is open but nothing has been parsed, so the record owns no blocks yet and must
    // come through unchanged.
    EXPECT_TRUE(g_log.empty());
    EXPECT_EQ(kit::bytes(T, 28), before);
    call(0x5E10, {T});
    const uint32_t entries = w(T + TT_ENTRIES);
    g_log.clear();
    call(0x5CBC, {T});
    ASSERT_EQ(calls_to(sys::HEAP_DELETE).size(), 2u);
    // The entries go first, then the file data their text addresses point into.
    EXPECT_EQ(calls_to(sys::HEAP_DELETE)[0].args[1], entries);
    EXPECT_EQ(calls_to(sys::HEAP_DELETE)[1].args[1], g_reqs[key].data);
    for (uint32_t off : {TT_DATA, TT_PARSED, TT_ENTRIES, TT_COUNT}) EXPECT_EQ(w(T + off), 0u) << off;
    // The request key outlives the unload, which is why the poll below can parse the same file
    // again without another load.
    EXPECT_EQ(w(T + TT_REQUEST), key);
    // Destroy: the entry table, then the record when bit 0 is set.
    call(0x5E10, {T});
    g_log.clear();
    call(0x5C58, {T, 2});
    // Flags 2 have bit 0 clear: the entry array is freed and its address zeroed, but the record
    // stays.
    EXPECT_EQ(calls_to(sys::HEAP_DELETE).size(), 1u);
    EXPECT_EQ(w(T + TT_ENTRIES), 0u);
    g_log.clear();
    call(0x5C58, {T, 3});
    // The array is already gone and its address is 0, so this second destroy deletes the record
    // alone and doesn't free the array twice.
    ASSERT_EQ(calls_to(sys::HEAP_DELETE).size(), 1u);
    EXPECT_EQ(calls_to(sys::HEAP_DELETE)[0].args[1], T);
    g_log.clear();
    call(0x5C58, {0, 3});
    EXPECT_TRUE(g_log.empty());
}

TEST_F(TextTables, KeySearchEntersWithItsOwnState) {
    const uint32_t e = 0x08810000;
    kit::plant32(e, {4, 40, 5, 50, 4, 60});
    // The arguments are the entries, the key, the number of entries and the index to start from.
    // Starting at 1 passes over the first 4 and finds the one at index 2, giving 60.
    EXPECT_EQ(call(0x6214, {e, 4, 3, 0}), 40u);
    EXPECT_EQ(call(0x6214, {e, 4, 3, 1}), 60u);
    EXPECT_EQ(call(0x6214, {e, 9, 3, 0}), 0u);
    // Key 5 sits at index 1, outside a count of 1, so the search ends without reaching it.
    EXPECT_EQ(call(0x6214, {e, 5, 1, 0}), 0u);
}

} // namespace
